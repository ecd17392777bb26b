#include "app/desktop/Mpris.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <filesystem>

#include "app/desktop/SongNames.h"
#include "player/mixing/Mixing.h"
#include "player/playlist/Playlist.h"
#include "player/shell/Painel.h"
#include "player/shell/WaysIn.h"
#include "player/transport/Transport.h"

namespace desktop {

namespace {
constexpr const char* kRootInterface = "org.mpris.MediaPlayer2";
constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";
const char* const kNoTrack = "/org/mpris/MediaPlayer2/TrackList/NoTrack";

const QString kTrackPrefix = QStringLiteral("/org/corvane/track/");

QDBusObjectPath trackPath(uint32_t id) {
    return QDBusObjectPath(id == 0 ? QString(kNoTrack) : kTrackPrefix + QString::number(id));
}

// The id in a track's path; 0 for any other path.
uint32_t idOfPath(const QDBusObjectPath& path) {
    const QString s = path.path();
    if (!s.startsWith(kTrackPrefix)) return 0;
    bool ok = false;
    uint32_t id = s.mid(kTrackPrefix.size()).toUInt(&ok);
    return ok ? id : 0;
}

bool hasScheme(const std::string& s) {
    size_t colon = s.find(':');
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
    return std::all_of(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    });
}

bool isFileUri(const std::string& s) { return s.size() > 5 && hasScheme(s) && s.compare(0, 5, "file:") == 0; }

std::string currentFolder() {
    std::error_code ec;
    return std::filesystem::current_path(ec).string();
}
}  // namespace

// The songs the probe reads (MP3, WAV, FLAC, Ogg Vorbis, Opus) and the
// playlists the reader reads (M3L, M3U, M3U8, PLS); the desktop entry lists
// the same, which a test holds it to.
QStringList supportedMimeTypes() {
    return {
        QStringLiteral("audio/mpeg"),       QStringLiteral("audio/x-wav"),        QStringLiteral("audio/wav"),
        QStringLiteral("audio/flac"),       QStringLiteral("audio/ogg"),          QStringLiteral("audio/x-vorbis+ogg"),
        QStringLiteral("audio/x-opus+ogg"), QStringLiteral("audio/x-mpegurl"),    QStringLiteral("audio/mpegurl"),
        QStringLiteral("audio/x-scpls"),    QStringLiteral("audio/x-corvane-m3l")};
}

// Open takes absolute paths and file:// URIs; the desktop entry's %F hands it files.
QStringList supportedUriSchemes() { return {QStringLiteral("file")}; }

// Local files only: a URI of another scheme names nothing this player can read.
std::vector<std::string> localPaths(const std::vector<std::string>& items) {
    std::vector<std::string> out;
    for (const std::string& s : items) {
        if (s.empty()) continue;
        if (hasScheme(s) && s.find(':') == s.find("://")) {
            if (std::string path = isFileUri(s) ? player::fileUrlPath(s) : std::string(); !path.empty())
                out.push_back(path);
            continue;
        }
        // As bytes: a name that is not UTF-8 is still the file's own.
        std::filesystem::path p = s[0] == '/' ? std::filesystem::path(s) : std::filesystem::path(currentFolder()) / s;
        std::string clean = p.lexically_normal().string();
        if (clean.size() > 1 && clean.back() == '/') clean.pop_back();
        out.push_back(clean);
    }
    return out;
}

MprisPlayer::MprisPlayer(player::Painel& p, QObject* parent) : QObject(parent), p_(p) {
    // The buttons' pictures and colours carry the transport state; the
    // labels and the list the song; the wheel the volume.
    for (kit::Control* c : std::initializer_list<kit::Control*>{&p.PLAY, &p.PAUSE, &p.STOPBtn, &p.NextBtn, &p.SongLabel,
                                                                &p.LblTempTot, &p.Volume, &p.PlayList, &p.SliderP})
        watches_.emplace_back(c, c->watch([this] { scheduleSync(); }));
    // The mirror is emptied only when a playlist file replaces the list (a
    // move rebuilds PlayList, not it; a removal empties it only of its last row).
    watches_.emplace_back(&p.ListAux2, p.ListAux2.watch([this] {
        if (p_.ListAux2.listCount() == 0) reloaded_ = true;
        scheduleSync();
    }));
    // A release of the position slider is a seek, whoever made it: the window,
    // a key or the bus.
    // Its ticks also carry the playing song past the 3 s where Previous
    // stops going back a row.
    watches_.emplace_back(&p.Slider1, p.Slider1.watch([this] {
        bool pressed = p_.Slider1.pressed();
        if (sliderHeld_ && !pressed) emit seeked(position());
        sliderHeld_ = pressed;
        scheduleSync();
    }));
    syncTracks();
    announced_ = snapshot();
}

MprisPlayer::~MprisPlayer() {
    for (auto& [c, id] : watches_) c->unwatch(id);
}

void MprisPlayer::scheduleSync() {
    if (pending_) return;
    pending_ = true;
    QTimer::singleShot(0, this, [this] { sync(); });
}

void MprisPlayer::play() { player::remotePlay(p_); }
void MprisPlayer::pause() { player::remotePause(p_); }
void MprisPlayer::playPause() { player::remotePlayPause(p_); }
void MprisPlayer::stop() { player::remoteStop(p_); }
void MprisPlayer::next() { player::remoteNext(p_); }
void MprisPlayer::previous() { player::remotePrevious(p_); }

void MprisPlayer::seek(qlonglong offsetUs) {
    if (!canSeek()) return;
    player::seekBy(p_, static_cast<int32_t>(std::clamp<qlonglong>(offsetUs / 1000, -INT32_MAX, INT32_MAX)));
}

void MprisPlayer::setPosition(const QDBusObjectPath& track, qlonglong us) {
    syncTracks();
    int song = player::reportedSong(p_);
    // A position for another track, or outside this one, is ignored.
    if (!canSeek() || song == 0 || track != trackId(song - 1) || us < 0 ||
        us > qlonglong{p_.Songs[static_cast<size_t>(song)].Length} * 1000)
        return;
    player::seekTo(p_, static_cast<int32_t>(us / 1000));
}

QString MprisPlayer::playbackStatus() const {
    switch (player::playbackStatus(p_)) {
        case player::PlaybackStatus::Playing:
            return QStringLiteral("Playing");
        case player::PlaybackStatus::Paused:
            return QStringLiteral("Paused");
        case player::PlaybackStatus::Stopped:
            break;
    }
    return QStringLiteral("Stopped");
}

QDBusObjectPath MprisPlayer::trackId(int row) const { return trackPath(ids_.idOf(row)); }

QDBusObjectPath MprisPlayer::currentTrack() const {
    int song = player::reportedSong(p_);
    return song == 0 ? trackPath(0) : trackId(song - 1);
}

QVariantMap MprisPlayer::trackMetadata(int row) const {
    QVariantMap m;
    m[QStringLiteral("mpris:trackid")] = QVariant::fromValue(trackId(row));
    if (row < 0 || row >= p_.SongCount) return m;
    const player::SongInfo& s = p_.Songs[static_cast<size_t>(row + 1)];
    addSongNames(m, s.Path, tags_);
    // From the name's bytes: a name that is not UTF-8 is still told whole.
    m[QStringLiteral("xesam:url")] = QString::fromStdString(player::fileUrlOf(s.Path));
    m[QStringLiteral("mpris:length")] = qlonglong{s.Length} * 1000;
    return m;
}

QVariantMap MprisPlayer::metadata() {
    syncTracks();
    int song = player::reportedSong(p_);
    return trackMetadata(song - 1);
}

double MprisPlayer::volume() const { return static_cast<double>(p_.Volume.value()) / p_.Volume.maxValue; }

void MprisPlayer::setVolume(double v) {
    if (!std::isfinite(v)) return;
    player::turnVolume(p_, static_cast<int32_t>(std::lround(std::clamp(v, 0.0, 1.0) * p_.Volume.maxValue)));
}

qlonglong MprisPlayer::position() const { return qlonglong{player::playingPosition(p_)} * 1000; }

double MprisPlayer::rate() const { return player::playingRate(p_); }
double MprisPlayer::minimumRate() const { return 1.0 + p_.SliderP.minValue() / 100.0; }
double MprisPlayer::maximumRate() const { return 1.0 + p_.SliderP.maxValue() / 100.0; }

void MprisPlayer::setRate(double r) {
    // A rate of 0 asks for a pause; a backward or unknown one is nothing this player does.
    if (!std::isfinite(r) || r < 0) return;
    if (r == 0) {
        pause();
        return;
    }
    r = std::clamp(r, minimumRate(), maximumRate());
    player::setPitch(p_, static_cast<int32_t>(std::lround((r - 1.0) * 100.0)));
}

bool MprisPlayer::canPlay() const { return p_.SongCount > 0; }
bool MprisPlayer::canPause() const { return p_.SongCount > 0; }
bool MprisPlayer::canSeek() const { return player::playbackStatus(p_) != player::PlaybackStatus::Stopped; }
bool MprisPlayer::canGoNext() const { return player::canGoNext(p_); }
bool MprisPlayer::canGoPrevious() const { return player::canGoPrevious(p_); }

QList<QDBusObjectPath> MprisPlayer::tracks() {
    syncTracks();
    QList<QDBusObjectPath> out;
    for (uint32_t id : ids_.ids()) out << trackPath(id);
    return out;
}

QList<QVariantMap> MprisPlayer::tracksMetadata(const QList<QDBusObjectPath>& ids) {
    syncTracks();
    QList<QVariantMap> out;
    for (const QDBusObjectPath& id : ids)
        if (int row = ids_.rowOf(idOfPath(id)); row >= 0) out << trackMetadata(row);
    return out;
}

void MprisPlayer::goTo(const QDBusObjectPath& id) {
    syncTracks();
    if (int row = ids_.rowOf(idOfPath(id)); row >= 0) player::remoteGoTo(p_, static_cast<int16_t>(row + 1));
}

void MprisPlayer::syncTracks() {
    std::vector<std::string> paths;
    for (int i = 1; i <= p_.SongCount && i <= 200; ++i) paths.push_back(p_.Songs[static_cast<size_t>(i)].Path);
    const std::vector<TrackIds::Edit> edits = ids_.update(paths, reloaded_);
    reloaded_ = false;
    if (edits.empty()) return;
    for (const TrackIds::Edit& e : edits) {
        switch (e.kind) {
            case TrackIds::Edit::Removed:
                emit trackRemoved(trackPath(e.id));
                break;
            case TrackIds::Edit::Added:
                emit trackAdded(trackMetadata(ids_.rowOf(e.id)), trackPath(e.after));
                break;
            case TrackIds::Edit::Replaced: {
                QList<QDBusObjectPath> all;
                for (uint32_t id : ids_.ids()) all << trackPath(id);
                emit trackListReplaced(all, currentTrack());
                break;
            }
        }
    }
    emit tracksChanged();
}

bool MprisPlayer::open(const QStringList& items, QStringList* refused) {
    std::vector<std::string> paths;
    QStringList relative;
    for (const QString& item : items) {
        const std::string s = item.toStdString();
        if (s.empty()) continue;
        if (s[0] == '/') {
            paths.push_back(s);
        } else if (isFileUri(s)) {
            if (std::string path = player::fileUrlPath(s); !path.empty()) paths.push_back(path);
        } else if (!hasScheme(s)) {
            relative << item;
        }
    }
    if (!relative.isEmpty()) {
        if (refused) *refused = relative;
        return false;
    }
    player::OpenPaths(p_, paths);
    if (onRaise) onRaise();
    return true;
}

QVariantMap MprisPlayer::snapshot() {
    return {{QStringLiteral("PlaybackStatus"), playbackStatus()},
            {QStringLiteral("Metadata"), metadata()},
            {QStringLiteral("Volume"), volume()},
            {QStringLiteral("Rate"), rate()},
            {QStringLiteral("CanPlay"), canPlay()},
            {QStringLiteral("CanPause"), canPause()},
            {QStringLiteral("CanSeek"), canSeek()},
            {QStringLiteral("CanGoNext"), canGoNext()},
            {QStringLiteral("CanGoPrevious"), canGoPrevious()}};
}

void MprisPlayer::sync() {
    pending_ = false;
    syncTracks();
    QVariantMap now = snapshot(), changed;
    for (auto it = now.cbegin(); it != now.cend(); ++it)
        if (announced_.value(it.key()) != it.value()) changed.insert(it.key(), it.value());
    announced_ = now;
    if (!changed.isEmpty()) emit propertiesChanged(kPlayerInterface, changed);
}

// ---- The adaptors: the bus's names for the core's operations.

namespace {
// Opens the items, or answers the call with an error naming the relative ones.
bool openOrRefuse(MprisPlayer& player, const QStringList& items, const QDBusMessage& message) {
    QStringList refused;
    if (player.open(items, &refused)) return true;
    message.setDelayedReply(true);
    QDBusConnection::sessionBus().send(message.createErrorReply(
        QDBusError::InvalidArgs,
        QStringLiteral("relative paths are refused (give absolute paths or file:// URIs): ") + refused.join(", ")));
    return false;
}
}  // namespace

class RootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ yes)
    Q_PROPERTY(bool CanRaise READ yes)
    Q_PROPERTY(bool HasTrackList READ yes)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ schemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ mimeTypes)
public:
    explicit RootAdaptor(MprisPlayer* p) : QDBusAbstractAdaptor(p), p_(p) {}
    bool yes() const { return true; }
    QString identity() const { return QStringLiteral("Corvane"); }
    QString desktopEntry() const { return QStringLiteral(CORVANE_DESKTOP_ID); }
    QStringList schemes() const { return supportedUriSchemes(); }
    QStringList mimeTypes() const { return supportedMimeTypes(); }
public slots:
    void Raise() {
        if (p_->onRaise) p_->onRaise();
    }
    void Quit() {
        if (p_->onQuit) p_->onQuit();
    }

private:
    MprisPlayer* p_;
};

class PlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    // Written out for the annotations: Position moves by itself and is never
    // announced (a client reads it, and follows Rate and Seeked between reads).
    Q_CLASSINFO("D-Bus Introspection",
                "  <interface name=\"org.mpris.MediaPlayer2.Player\">\n"
                "    <method name=\"Next\"/>\n"
                "    <method name=\"Previous\"/>\n"
                "    <method name=\"Pause\"/>\n"
                "    <method name=\"PlayPause\"/>\n"
                "    <method name=\"Stop\"/>\n"
                "    <method name=\"Play\"/>\n"
                "    <method name=\"Seek\"><arg name=\"Offset\" type=\"x\" direction=\"in\"/></method>\n"
                "    <method name=\"SetPosition\">\n"
                "      <arg name=\"TrackId\" type=\"o\" direction=\"in\"/>\n"
                "      <arg name=\"Position\" type=\"x\" direction=\"in\"/>\n"
                "    </method>\n"
                "    <method name=\"OpenUri\"><arg name=\"Uri\" type=\"s\" direction=\"in\"/></method>\n"
                "    <signal name=\"Seeked\"><arg name=\"Position\" type=\"x\"/></signal>\n"
                "    <property name=\"PlaybackStatus\" type=\"s\" access=\"read\"/>\n"
                "    <property name=\"Rate\" type=\"d\" access=\"readwrite\"/>\n"
                "    <property name=\"Metadata\" type=\"a{sv}\" access=\"read\">\n"
                "      <annotation name=\"org.qtproject.QtDBus.QtTypeName\" value=\"QVariantMap\"/>\n"
                "    </property>\n"
                "    <property name=\"Volume\" type=\"d\" access=\"readwrite\"/>\n"
                "    <property name=\"Position\" type=\"x\" access=\"read\">\n"
                "      <annotation name=\"org.freedesktop.DBus.Property.EmitsChangedSignal\" value=\"false\"/>\n"
                "    </property>\n"
                "    <property name=\"MinimumRate\" type=\"d\" access=\"read\"/>\n"
                "    <property name=\"MaximumRate\" type=\"d\" access=\"read\"/>\n"
                "    <property name=\"CanGoNext\" type=\"b\" access=\"read\"/>\n"
                "    <property name=\"CanGoPrevious\" type=\"b\" access=\"read\"/>\n"
                "    <property name=\"CanPlay\" type=\"b\" access=\"read\"/>\n"
                "    <property name=\"CanPause\" type=\"b\" access=\"read\"/>\n"
                "    <property name=\"CanSeek\" type=\"b\" access=\"read\"/>\n"
                "    <property name=\"CanControl\" type=\"b\" access=\"read\">\n"
                "      <annotation name=\"org.freedesktop.DBus.Property.EmitsChangedSignal\" value=\"const\"/>\n"
                "    </property>\n"
                "  </interface>\n")
    // No LoopStatus and no Shuffle: the playlist plays once, in order.
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(double MinimumRate READ minimumRate)
    Q_PROPERTY(double MaximumRate READ maximumRate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
    Q_PROPERTY(bool CanPlay READ canPlay)
    Q_PROPERTY(bool CanPause READ canPause)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ yes)
public:
    explicit PlayerAdaptor(MprisPlayer* p) : QDBusAbstractAdaptor(p), p_(p) {
        connect(p, &MprisPlayer::seeked, this, &PlayerAdaptor::Seeked);
    }
    QString playbackStatus() const { return p_->playbackStatus(); }
    double rate() const { return p_->rate(); }
    void setRate(double r) { p_->setRate(r); }
    double minimumRate() const { return p_->minimumRate(); }
    double maximumRate() const { return p_->maximumRate(); }
    bool yes() const { return true; }
    QVariantMap metadata() const { return p_->metadata(); }
    double volume() const { return p_->volume(); }
    void setVolume(double v) { p_->setVolume(v); }
    qlonglong position() const { return p_->position(); }
    bool canGoNext() const { return p_->canGoNext(); }
    bool canGoPrevious() const { return p_->canGoPrevious(); }
    bool canPlay() const { return p_->canPlay(); }
    bool canPause() const { return p_->canPause(); }
    bool canSeek() const { return p_->canSeek(); }
public slots:
    void Play() { p_->play(); }
    void Pause() { p_->pause(); }
    void PlayPause() { p_->playPause(); }
    void Stop() { p_->stop(); }
    void Next() { p_->next(); }
    void Previous() { p_->previous(); }
    void Seek(qlonglong Offset) { p_->seek(Offset); }
    void SetPosition(const QDBusObjectPath& TrackId, qlonglong Position) { p_->setPosition(TrackId, Position); }
    void OpenUri(const QString& Uri, const QDBusMessage& message) {
        bool stopped = p_->playbackStatus() == QStringLiteral("Stopped");
        if (!openOrRefuse(*p_, {Uri}, message)) return;
        if (stopped) p_->play();
    }
signals:
    void Seeked(qlonglong Position);

private:
    MprisPlayer* p_;
};

class OpenAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.corvane.Corvane")
public:
    explicit OpenAdaptor(MprisPlayer* p) : QDBusAbstractAdaptor(p), p_(p) {}
public slots:
    void Open(const QStringList& paths, const QDBusMessage& message) { openOrRefuse(*p_, paths, message); }

private:
    MprisPlayer* p_;
};

bool exportOnBus(MprisPlayer& player) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    new RootAdaptor(&player);
    new PlayerAdaptor(&player);
    new OpenAdaptor(&player);
    addTrackListAdaptor(player);
    if (!bus.registerObject(kObjectPath, &player)) return false;
    QObject::connect(
        &player, &MprisPlayer::propertiesChanged, &player, [](const QString& interface, const QVariantMap& changed) {
            QDBusMessage signal = QDBusMessage::createSignal(
                kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
            signal << interface << changed << QStringList();
            QDBusConnection::sessionBus().send(signal);
        });
    return true;
}

Claim claimServiceName() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return Claim::NoBus;
    auto reply = bus.interface()->registerService(kServiceName, QDBusConnectionInterface::DontQueueService,
                                                  QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid()) return Claim::NoBus;
    return reply.value() == QDBusConnectionInterface::ServiceRegistered ? Claim::Owner : Claim::Taken;
}

void releaseServiceName() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return;
    bus.unregisterObject(kObjectPath);
    bus.interface()->unregisterService(kServiceName);
}

bool handOver(const std::vector<std::string>& paths) {
    QStringList uris;
    for (const std::string& path : paths) uris << QString::fromStdString(player::fileUrlOf(path));
    QDBusMessage call = QDBusMessage::createMethodCall(kServiceName, kObjectPath, kOpenInterface, "Open");
    call << uris;
    // A player that does not answer within seconds is not one to hand files to.
    QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

}  // namespace desktop

#include "Mpris.moc"
