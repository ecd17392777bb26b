// mpris_flood CALLS SEED [IN_FLIGHT] [LIMIT_MS] [KIND]: sends CALLS random MPRIS
// transport calls (PlayPause, Stop, Play, Next, Seek, SetPosition, and now and
// then a Metadata read for the track id; only KIND when given) to the player on the session bus,
// keeping IN_FLIGHT of them sent and not yet answered (a media-key daemon gone
// wrong does not wait for replies). The player answers them one after another;
// a call's turn begins when it is sent or when the call before it is answered,
// whichever is later, and its answer time is from there to its reply. Prints
// the figures; exits 1 when a call fails (no reply) or one answer took longer
// than LIMIT_MS (100; 0 holds none).
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {
const QString kService = QStringLiteral("org.mpris.MediaPlayer2.corvane");
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
// A call not answered in this long is a player that has stopped answering: the burst ends there.
constexpr int kNoAnswerMs = 10'000;

struct Flood {
    long calls = 0, inFlight = 0, limitMs = 0;
    QString only;
    std::mt19937 rng;
    QDBusConnection bus = QDBusConnection::sessionBus();
    QElapsedTimer clock;
    long sent = 0, answered = 0, failed = 0, over = 0;
    qint64 lastReplyNs = 0;
    std::vector<qint64> answers;  // ns
    QDBusObjectPath track{QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack")};

    QDBusMessage next() {
        if (sent % 100 == 0) {
            QDBusMessage m = QDBusMessage::createMethodCall(
                kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
            m << kPlayer << QStringLiteral("Metadata");
            return m;
        }
        static const char* const kinds[] = {"PlayPause", "Stop", "Play", "Next", "Seek", "SetPosition"};
        const QString kind = only.isEmpty() ? QString::fromLatin1(kinds[rng() % 6]) : only;
        QDBusMessage m = QDBusMessage::createMethodCall(kService, kPath, kPlayer, kind);
        if (kind == QLatin1String("Seek"))
            m << qlonglong(static_cast<long>(rng() % 20'000'000) - 10'000'000);
        else if (kind == QLatin1String("SetPosition"))
            m << QVariant::fromValue(track) << qlonglong(rng() % 15'000'000);
        return m;
    }

    void send() {
        while (sent < calls && sent - answered < inFlight) {
            const qint64 at = clock.nsecsElapsed();
            const bool metadata = sent % 100 == 0;
            QDBusPendingCall call = bus.asyncCall(next(), kNoAnswerMs);
            ++sent;
            auto* w = new QDBusPendingCallWatcher(call);
            QObject::connect(w, &QDBusPendingCallWatcher::finished, [this, w, at, metadata] {
                const qint64 now = clock.nsecsElapsed();
                const qint64 answer = now - std::max(at, lastReplyNs);
                lastReplyNs = now;
                answers.push_back(answer);
                if (limitMs > 0 && answer > limitMs * 1'000'000) ++over;
                if (w->isError()) {
                    if (++failed <= 5) std::fprintf(stderr, "call failed: %s\n", qPrintable(w->error().message()));
                } else if (metadata) {
                    const QList<QVariant> args = w->reply().arguments();
                    const QVariantMap m = args.isEmpty()
                                              ? QVariantMap()
                                              : qdbus_cast<QVariantMap>(args[0].value<QDBusVariant>().variant());
                    const QVariant id = m.value(QStringLiteral("mpris:trackid"));
                    if (id.canConvert<QDBusObjectPath>()) track = id.value<QDBusObjectPath>();
                }
                w->deleteLater();
                ++answered;
                if (answered == calls || failed > 0)
                    QCoreApplication::quit();
                else
                    send();
            });
        }
    }
};
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fputs("usage: mpris_flood CALLS SEED [IN_FLIGHT] [LIMIT_MS] [KIND]\n", stderr);
        return 2;
    }
    Flood f;
    f.calls = std::atol(argv[1]);
    f.rng.seed(static_cast<unsigned>(std::atol(argv[2])));
    f.inFlight = argc > 3 ? std::atol(argv[3]) : 1000;
    f.limitMs = argc > 4 ? std::atol(argv[4]) : 100;
    if (argc > 5) f.only = QString::fromLatin1(argv[5]);
    if (!f.bus.isConnected()) {
        std::fputs("no session bus\n", stderr);
        return 1;
    }
    f.clock.start();
    f.send();
    if (f.calls > 0) app.exec();
    std::vector<qint64> a = f.answers;
    std::sort(a.begin(), a.end());
    auto pct = [&](double p) { return a.empty() ? 0.0 : a[static_cast<size_t>(p * (a.size() - 1))] / 1e6; };
    std::printf("%ld calls in %.1f s, %ld failed; answer ms: median %.3f, 99.9%% %.3f, worst %.3f; %ld over %ld ms\n",
                f.answered, f.clock.nsecsElapsed() / 1e9, f.failed, pct(0.5), pct(0.999), pct(1.0), f.over, f.limitMs);
    return f.failed == 0 && f.over == 0 ? 0 : 1;
}
