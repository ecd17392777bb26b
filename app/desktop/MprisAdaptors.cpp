// The bus's names for the player's operations: org.mpris.MediaPlayer2, its
// Player and the door a second start hands its files through.
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>

#include "app/desktop/Mpris.h"
#include "app/desktop/Uris.h"

namespace desktop {

namespace {
// Opens the items, or answers the call with an error naming the relative ones.
bool openOrRefuse(MprisPlayer& player, const QStringList& items, const QDBusMessage& message) {
    // Filled by open() when it refuses, so it is read only on the false path. One relative item
    // refuses the whole call: with "/a.flac" and "b.flac", neither is opened and the error names
    // "b.flac".
    QStringList refused;
    if (player.open(items, &refused)) return true;
    // Tells QtDBus not to send its own empty reply when the slot returns. Without it the caller
    // would get a plain success for a call that opened nothing, next to the error sent below.
    message.setDelayedReply(true);
    // The error is built from the incoming message, so it carries that call's serial and sender
    // and reaches the caller that is waiting for it.
    QDBusConnection::sessionBus().send(message.createErrorReply(
        QDBusError::InvalidArgs,
        QStringLiteral("relative paths are refused (give absolute paths or file:// URIs): ") + refused.join(", ")));
    // Lets OpenUri stop here, so that a refused call does not start playback.
    return false;
}
}  // namespace

// Answers for the application as a whole rather than for playback. Like the other adaptors it is
// made on the heap as a child of the MprisPlayer, which deletes it; the plain pointer p_ therefore
// needs no owner here and stays valid as long as the adaptor does.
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
    // Shared by the three flags above, which are constants: they do not depend on whether onRaise
    // or onQuit has been set.
    bool yes() const { return true; }
    QString identity() const { return QStringLiteral("Corvane"); }
    QString desktopEntry() const { return QStringLiteral(CORVANE_DESKTOP_ID); }
    QStringList schemes() const { return supportedUriSchemes(); }
    QStringList mimeTypes() const { return supportedMimeTypes(); }
public slots:
    void Raise() {
        // Calling an empty std::function throws std::bad_function_call, so without the check a
        // Raise from the bus before the callback is set would throw out of the slot.
        if (p_->onRaise) p_->onRaise();
    }
    void Quit() {
        if (p_->onQuit) p_->onQuit();
    }

private:
    MprisPlayer* p_;
};

// Holds no state of its own: reads, writes and calls go straight to MprisPlayer. The introspection
// text is written by hand, so QtDBus does not generate it from the members below; a property, slot
// or signal added or changed here has to be changed in that text as well, or clients are told of
// an interface that differs from the one answering.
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
        // Relays the player's signal to the adaptor's own, which QtDBus sends on the bus as
        // Seeked. Property changes do not pass this way; exportOnBus sends those.
        connect(p, &MprisPlayer::seeked, this, &PlayerAdaptor::Seeked);
    }
    QString playbackStatus() const { return p_->playbackStatus(); }
    double rate() const { return p_->rate(); }
    void setRate(double r) { p_->setRate(r); }
    double minimumRate() const { return p_->minimumRate(); }
    double maximumRate() const { return p_->maximumRate(); }
    bool yes() const { return true; }
    // Not a plain read for the player: MprisPlayer::metadata() is not const and is reached through
    // the pointer, whose target stays mutable in a const method.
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
    // QtDBus fills in the trailing QDBusMessage itself; it is not part of the D-Bus signature, so
    // callers pass the Uri alone. It is taken here only to be able to answer with an error.
    void OpenUri(const QString& Uri, const QDBusMessage& message) {
        // Read before opening, so the choice rests on the state the caller found and not on what
        // opening may do to it.
        bool stopped = p_->playbackStatus() == QStringLiteral("Stopped");
        if (!openOrRefuse(*p_, {Uri}, message)) return;
        // Only a stopped player is started. While Playing or Paused, the item is added and the
        // playback state is not touched from here, so a paused song stays paused.
        if (stopped) p_->play();
    }
signals:
    void Seeked(qlonglong Position);

private:
    MprisPlayer* p_;
};

// Takes a whole list in one call, unlike OpenUri, and does not start playback afterwards, even
// when the player is stopped.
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

// Must run once per player: each call would add another set of adaptors and another
// PropertiesChanged connection.
bool exportOnBus(MprisPlayer& player) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Checked before anything is made, so without a bus the player is left with no adaptors.
    if (!bus.isConnected()) return false;
    // The adaptors are children of the player, which is why the pointers are not kept. They are
    // made before registerObject so that the object has all its interfaces from the first call
    // that can reach it.
    new RootAdaptor(&player);
    new PlayerAdaptor(&player);
    new OpenAdaptor(&player);
    addTrackListAdaptor(player);
    // With its default options registerObject exports the adaptors and not MprisPlayer's own slots
    // and signals. It fails when something else already sits at this path on the connection.
    if (!bus.registerObject(kObjectPath, &player)) return false;
    // QtDBus does not announce property changes of an adaptor by itself, so the standard signal is
    // put together by hand. With the player as context object, the connection ends when the player
    // is destroyed.
    QObject::connect(
        &player, &MprisPlayer::propertiesChanged, &player, [](const QString& interface, const QVariantMap& changed) {
            QDBusMessage signal = QDBusMessage::createSignal(
                kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
            // The third argument lists properties invalidated without a value. It is empty here
            // but must be sent, since the signal's signature is sa{sv}as and clients match on it.
            signal << interface << changed << QStringList();
            QDBusConnection::sessionBus().send(signal);
        });
    return true;
}

}  // namespace desktop

#include "MprisAdaptors.moc"
