#pragma once
// MPRIS 2 on the session bus (org.mpris.MediaPlayer2.corvane), and the door
// a second start hands its files through. Every method presses the window's
// own buttons and moves its own slider and wheel (player/shell/WaysIn), so the
// auto-mix, the LEDs and the buttons' colours follow as after a click.
//
// GUI (player loop) thread only: D-Bus calls arrive on the Qt loop.
#include <QDBusObjectPath>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "kit/Controls.h"

namespace player {
class Painel;
}

namespace desktop {

constexpr const char* kServiceName = "org.mpris.MediaPlayer2.corvane";
constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";
constexpr const char* kOpenInterface = "org.corvane.Corvane";

// What the bus sees of the player; the adaptors forward to it.
class MprisPlayer : public QObject {
    Q_OBJECT
public:
    explicit MprisPlayer(player::Painel& p, QObject* parent = nullptr);
    ~MprisPlayer() override;

    std::function<void()> onRaise, onQuit;

    // org.mpris.MediaPlayer2.Player
    void play();
    void pause();
    void playPause();
    void stop();
    void next();
    void seek(qlonglong offsetUs);
    void setPosition(const QDBusObjectPath& track, qlonglong us);
    QString playbackStatus() const;
    QVariantMap metadata() const;
    double volume() const;
    void setVolume(double v);
    qlonglong position() const;
    // The pitch moves the song's time: 0.8..1.2.
    double rate() const;
    bool canPlay() const;
    bool canPause() const;
    bool canSeek() const;
    bool canGoNext() const;

    // org.corvane.Corvane: songs and playlist files, appended as on the
    // command line; the window is raised. Items are absolute paths or file://
    // URIs (their escapes give the name's bytes, UTF-8 or not); URIs of other
    // schemes are left out. A relative path would be taken in this player's
    // folder, not the caller's: when any item is one, nothing is opened, the
    // call is refused (false) and `refused` lists them.
    bool open(const QStringList& items, QStringList* refused = nullptr);

    // Compares with what was last announced and announces what changed.
    void sync();

signals:
    void propertiesChanged(const QString& interface, const QVariantMap& changed);
    void seeked(qlonglong us);

private:
    QVariantMap snapshot() const;
    void scheduleSync();
    player::Painel& p_;
    std::vector<std::pair<kit::Control*, int>> watches_;
    QVariantMap announced_;
    bool pending_ = false;
    bool sliderHeld_ = false;
};

// Absolute local paths of command-line items, as the bytes of the names:
// file:// URIs are turned into paths, other schemes dropped, relative paths
// made absolute in the current folder ("." and ".." taken out).
std::vector<std::string> localPaths(const std::vector<std::string>& items);

// Puts `player` on the session bus under kObjectPath with its adaptors.
// False without a bus: the player then runs as before, silently.
bool exportOnBus(MprisPlayer& player);

// Claims the service name. False when another player holds it.
enum class Claim { Owner, Taken, NoBus };
Claim claimServiceName();
// Hands paths (absolute) to the player that holds the name, as file:// URIs
// so that any name travels whole; true when it took them.
bool handOver(const std::vector<std::string>& paths);

}  // namespace desktop
