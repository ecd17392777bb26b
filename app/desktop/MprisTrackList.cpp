// org.mpris.MediaPlayer2.TrackList: the playlist as the desktop sees it. It
// cannot be edited from the bus (CanEditTracks false); every edit made in the
// window is announced with TrackAdded, TrackRemoved or TrackListReplaced.
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>

#include "app/desktop/Mpris.h"
#include "app/desktop/SongNames.h"
#include "player/playlist/Playlist.h"
#include "player/shell/Painel.h"
#include "player/shell/WaysIn.h"
#include "player/transport/Transport.h"

namespace desktop {

namespace {
// The path MPRIS reserves for "no track"; it stands for id 0 in everything sent from here.
const char* const kNoTrack = "/org/mpris/MediaPlayer2/TrackList/NoTrack";

// Written by trackPath and parsed by idOfPath, so both sides must keep using this one prefix.
const QString kTrackPrefix = QStringLiteral("/org/corvane/track/");

// Id 0 is kept for no track; for instance 7 becomes /org/corvane/track/7.
QDBusObjectPath trackPath(uint32_t id) {
    return QDBusObjectPath(id == 0 ? QString(kNoTrack) : kTrackPrefix + QString::number(id));
}

// The id in a track's path; 0 for any other path.
uint32_t idOfPath(const QDBusObjectPath& path) {
    // The path comes from a client and may be anything. The rest after the prefix must be a whole
    // unsigned number: "12" gives 12, while "12x" or a number too large for 32 bits makes toUInt
    // fail and gives 0, the same as a foreign path.
    const QString s = path.path();
    if (!s.startsWith(kTrackPrefix)) return 0;
    bool ok = false;
    uint32_t id = s.mid(kTrackPrefix.size()).toUInt(&ok);
    return ok ? id : 0;
}
}  // namespace

QDBusObjectPath MprisPlayer::trackId(int row) const { return trackPath(ids_.idOf(row)); }

// reportedSong counts songs from 1 and uses 0 for none, while rows count from 0: song 3 is row 2.
QDBusObjectPath MprisPlayer::currentTrack() const {
    int song = player::reportedSong(p_);
    return song == 0 ? trackPath(0) : trackId(song - 1);
}

// Used for both GetTracksMetadata and TrackAdded, so a track is described alike in each. It does
// not sync the ids first; callers do that.
QVariantMap MprisPlayer::trackMetadata(int row) const {
    QVariantMap m;
    m[QStringLiteral("mpris:trackid")] = QVariant::fromValue(trackId(row));
    // Guards the index below. A row outside the table yields a map holding the track id alone.
    if (row < 0 || row >= p_.SongCount) return m;
    // Songs is filled from index 1, so row 0 is Songs[1].
    const player::SongInfo& s = p_.Songs[static_cast<size_t>(row + 1)];
    addSongNames(m, s.Path, tags_);
    // From the name's bytes: a name that is not UTF-8 is still told whole.
    m[QStringLiteral("xesam:url")] = QString::fromStdString(player::fileUrlOf(s.Path));
    // MPRIS wants microseconds and Length is in milliseconds. It is widened before multiplying: an
    // hour is 3600000 ms, and its 3600000000 us would not fit a 32-bit int.
    m[QStringLiteral("mpris:length")] = qlonglong{s.Length} * 1000;
    return m;
}

QList<QDBusObjectPath> MprisPlayer::tracks() {
    // Ids are brought up to date before they are read, so the answer matches the playlist as it is
    // now. Edits found on the way are announced before the reply goes out.
    syncTracks();
    QList<QDBusObjectPath> out;
    for (uint32_t id : ids_.ids()) out << trackPath(id);
    return out;
}

// The answer follows the order of the request, and an id asked for twice is described twice. As
// unknown ids are skipped, the result can be shorter than the request; clients must match by
// mpris:trackid, not by position.
QList<QVariantMap> MprisPlayer::tracksMetadata(const QList<QDBusObjectPath>& ids) {
    syncTracks();
    QList<QVariantMap> out;
    for (const QDBusObjectPath& id : ids)
        if (int row = ids_.rowOf(idOfPath(id)); row >= 0) out << trackMetadata(row);
    return out;
}

// A client may hold an id from an older list. After the sync such an id has no row and the call
// does nothing, rather than starting whichever song now sits there. Row 4 is passed on as song 5.
void MprisPlayer::goTo(const QDBusObjectPath& id) {
    syncTracks();
    if (int row = ids_.rowOf(idOfPath(id)); row >= 0) player::remoteGoTo(p_, static_cast<int16_t>(row + 1));
}

// Safe to call often: without edits it returns before any signal. Tags are not compared, only
// paths, so newly read titles are not announced from here.
void MprisPlayer::syncTracks() {
    std::vector<std::string> paths;
    // Takes at most 200 songs, from index 1 on, so a path's place in the vector is its row.
    for (int i = 1; i <= p_.SongCount && i <= 200; ++i) paths.push_back(p_.Songs[static_cast<size_t>(i)].Path);
    const std::vector<TrackIds::Edit> edits = ids_.update(paths, reloaded_);
    // The flag counts for a single update. It is cleared before the early return and before
    // signals are emitted, so a later sync does not treat its edits as a reload.
    reloaded_ = false;
    if (edits.empty()) return;
    // ids_ already holds the final list while the edits are sent in their given order, so the rows
    // and ids looked up below are those after the last edit, not those between two edits.
    for (const TrackIds::Edit& e : edits) {
        switch (e.kind) {
            case TrackIds::Edit::Removed:
                emit trackRemoved(trackPath(e.id));
                break;
            case TrackIds::Edit::Added:
                // An `after` of 0 is sent as the NoTrack path, as no entry stands before the new
                // one.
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
    // Sent once after the whole batch, however many edits it had.
    emit tracksChanged();
}

// Relays calls to MprisPlayer and its signals back to the bus. The introspection text is fixed, so
// it must be kept in step with the members below by hand.
class TrackListAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.TrackList")
    // Written out for the annotations: Tracks is announced as invalidated, its
    // edits by the signals.
    Q_CLASSINFO("D-Bus Introspection",
                "  <interface name=\"org.mpris.MediaPlayer2.TrackList\">\n"
                "    <method name=\"GetTracksMetadata\">\n"
                "      <arg name=\"TrackIds\" type=\"ao\" direction=\"in\"/>\n"
                "      <arg name=\"Metadata\" type=\"aa{sv}\" direction=\"out\"/>\n"
                "      <annotation name=\"org.qtproject.QtDBus.QtTypeName.Out0\" value=\"QList&lt;QVariantMap&gt;\"/>\n"
                "    </method>\n"
                "    <method name=\"AddTrack\">\n"
                "      <arg name=\"Uri\" type=\"s\" direction=\"in\"/>\n"
                "      <arg name=\"AfterTrack\" type=\"o\" direction=\"in\"/>\n"
                "      <arg name=\"SetAsCurrent\" type=\"b\" direction=\"in\"/>\n"
                "    </method>\n"
                "    <method name=\"RemoveTrack\"><arg name=\"TrackId\" type=\"o\" direction=\"in\"/></method>\n"
                "    <method name=\"GoTo\"><arg name=\"TrackId\" type=\"o\" direction=\"in\"/></method>\n"
                "    <signal name=\"TrackListReplaced\">\n"
                "      <arg name=\"Tracks\" type=\"ao\"/>\n"
                "      <arg name=\"CurrentTrack\" type=\"o\"/>\n"
                "    </signal>\n"
                "    <signal name=\"TrackAdded\">\n"
                "      <arg name=\"Metadata\" type=\"a{sv}\"/>\n"
                "      <arg name=\"AfterTrack\" type=\"o\"/>\n"
                "      <annotation name=\"org.qtproject.QtDBus.QtTypeName.Out0\" value=\"QVariantMap\"/>\n"
                "    </signal>\n"
                "    <signal name=\"TrackRemoved\"><arg name=\"TrackId\" type=\"o\"/></signal>\n"
                "    <property name=\"Tracks\" type=\"ao\" access=\"read\">\n"
                "      <annotation name=\"org.freedesktop.DBus.Property.EmitsChangedSignal\" value=\"invalidates\"/>\n"
                "    </property>\n"
                "    <property name=\"CanEditTracks\" type=\"b\" access=\"read\">\n"
                "      <annotation name=\"org.freedesktop.DBus.Property.EmitsChangedSignal\" value=\"const\"/>\n"
                "    </property>\n"
                "  </interface>\n")
    Q_PROPERTY(QList<QDBusObjectPath> Tracks READ tracks)
    Q_PROPERTY(bool CanEditTracks READ no)
public:
    explicit TrackListAdaptor(MprisPlayer* p) : QDBusAbstractAdaptor(p), p_(p) {
        connect(p, &MprisPlayer::trackListReplaced, this, &TrackListAdaptor::TrackListReplaced);
        connect(p, &MprisPlayer::trackAdded, this, &TrackListAdaptor::TrackAdded);
        connect(p, &MprisPlayer::trackRemoved, this, &TrackListAdaptor::TrackRemoved);
    }
    // Reading the property goes through MprisPlayer::tracks(), which syncs first; a mere read can
    // therefore send edit signals.
    QList<QDBusObjectPath> tracks() const { return p_->tracks(); }
    bool no() const { return false; }
public slots:
    QList<QVariantMap> GetTracksMetadata(const QList<QDBusObjectPath>& TrackIds) {
        return p_->tracksMetadata(TrackIds);
    }
    // CanEditTracks is false: these change nothing.
    void AddTrack(const QString&, const QDBusObjectPath&, bool) {}
    void RemoveTrack(const QDBusObjectPath&) {}
    void GoTo(const QDBusObjectPath& TrackId) { p_->goTo(TrackId); }
signals:
    void TrackListReplaced(const QList<QDBusObjectPath>& Tracks, const QDBusObjectPath& CurrentTrack);
    void TrackAdded(const QVariantMap& Metadata, const QDBusObjectPath& AfterTrack);
    void TrackRemoved(const QDBusObjectPath& TrackId);

private:
    MprisPlayer* p_;
};

void addTrackListAdaptor(MprisPlayer& player) {
    // QtDBus can only marshal a list of maps (aa{sv}) once its type is registered, and
    // GetTracksMetadata returns one. This has to be done before the object is exported.
    qDBusRegisterMetaType<QList<QVariantMap>>();
    new TrackListAdaptor(&player);
    QObject::connect(&player, &MprisPlayer::tracksChanged, &player, [] {
        QDBusMessage signal = QDBusMessage::createSignal(kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                         QStringLiteral("PropertiesChanged"));
        // Tracks is named in the invalidated list with no value in the map, matching the
        // "invalidates" annotation; clients that want the list read it again.
        signal << QString(kTrackListInterface) << QVariantMap() << QStringList{QStringLiteral("Tracks")};
        QDBusConnection::sessionBus().send(signal);
    });
}

}  // namespace desktop

#include "MprisTrackList.moc"
