// org.mpris.MediaPlayer2.TrackList: the playlist as the desktop sees it. It
// cannot be edited from the bus (CanEditTracks false); every edit made in the
// window is announced with TrackAdded, TrackRemoved or TrackListReplaced.
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>

#include "app/desktop/Mpris.h"

namespace desktop {

// Puts the interface on the bus as an adaptor attached to MprisPlayer: reads and calls go to the
// player, and the player's signals are passed on under this interface's name. The introspection
// text is written by hand, so a change to a slot, signal or property below has to be made there
// too, with the same names and matching D-Bus types.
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
    // The player is the adaptor's QObject parent, so it deletes the adaptor and p_ needs no
    // ownership of its own. Each connection joins signal to signal: when the player emits, the
    // adaptor emits the same arguments and QtDBus sends them to the bus.
    explicit TrackListAdaptor(MprisPlayer* p) : QDBusAbstractAdaptor(p), p_(p) {
        connect(p, &MprisPlayer::trackListReplaced, this, &TrackListAdaptor::TrackListReplaced);
        connect(p, &MprisPlayer::trackAdded, this, &TrackListAdaptor::TrackAdded);
        connect(p, &MprisPlayer::trackRemoved, this, &TrackListAdaptor::TrackRemoved);
    }
    QList<QDBusObjectPath> tracks() const { return p_->tracks(); }
    // Backs CanEditTracks, which is annotated as const, so clients may cache the answer and it
    // must not change at run time.
    bool no() const { return false; }
public slots:
    QList<QVariantMap> GetTracksMetadata(const QList<QDBusObjectPath>& TrackIds) {
        return p_->tracksMetadata(TrackIds);
    }
    // CanEditTracks is false: these change nothing.
    void AddTrack(const QString&, const QDBusObjectPath&, bool) {}
    void RemoveTrack(const QDBusObjectPath&) {}
    // Choosing a track is not an edit, so this call is forwarded although CanEditTracks is false.
    void GoTo(const QDBusObjectPath& TrackId) { p_->goTo(TrackId); }
signals:
    void TrackListReplaced(const QList<QDBusObjectPath>& Tracks, const QDBusObjectPath& CurrentTrack);
    void TrackAdded(const QVariantMap& Metadata, const QDBusObjectPath& AfterTrack);
    void TrackRemoved(const QDBusObjectPath& TrackId);

private:
    MprisPlayer* p_;
};

void addTrackListAdaptor(MprisPlayer& player) {
    // QtDBus has no built-in marshalling for a list of maps, so the type is registered before
    // GetTracksMetadata has to return one.
    qDBusRegisterMetaType<QList<QVariantMap>>();
    new TrackListAdaptor(&player);
    // QtDBus does not send PropertiesChanged for an adaptor's properties by itself, so the message
    // is built here. Passing the player as context ends the connection when it is destroyed.
    QObject::connect(&player, &MprisPlayer::tracksChanged, &player, [] {
        QDBusMessage signal = QDBusMessage::createSignal(kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                         QStringLiteral("PropertiesChanged"));
        // The arguments are the interface, the changed values and the invalidated names. The map
        // stays empty and Tracks is only named, matching its annotation, so a client reads the
        // list again when it wants it.
        signal << QString(kTrackListInterface) << QVariantMap() << QStringList{QStringLiteral("Tracks")};
        QDBusConnection::sessionBus().send(signal);
    });
}

}  // namespace desktop

#include "TrackListAdaptor.moc"
