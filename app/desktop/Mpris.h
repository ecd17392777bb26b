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

#include "app/desktop/TrackIds.h"
#include "app/desktop/Uris.h"
#include "kit/Control.h"
#include "kit/Tags.h"

namespace player {
class Painel;
}

namespace desktop {

constexpr const char* kServiceName = "org.mpris.MediaPlayer2.corvane";
constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";
constexpr const char* kOpenInterface = "org.corvane.Corvane";
constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";
constexpr const char* kTrackListInterface = "org.mpris.MediaPlayer2.TrackList";

// What the bus sees of the player; the adaptors forward to it.
class MprisPlayer : public QObject {
    Q_OBJECT
public:
    explicit MprisPlayer(player::Painel& p, QObject* parent = nullptr);
    ~MprisPlayer() override;

    std::function<void()> onRaise, onQuit;
    // Where the tracks' titles, artists, albums and covers come from; without
    // it (or until a song's tags are read) a track is named by its file.
    void setTags(const kit::TagSource* tags) { tags_ = tags; }

    // org.mpris.MediaPlayer2.Player
    void play();
    void pause();
    void playPause();
    void stop();
    void next();
    void previous();
    void seek(qlonglong offsetUs);
    void setPosition(const QDBusObjectPath& track, qlonglong us);
    QString playbackStatus() const;
    QVariantMap metadata();
    double volume() const;
    void setVolume(double v);
    qlonglong position() const;
    // The pitch moves the song's time: 1 + V/100 for the pitch slider's V
    // (0.8..1.2). Setting it moves the slider to the nearest V; 0 pauses.
    double rate() const;
    void setRate(double r);
    double minimumRate() const;
    double maximumRate() const;
    bool canPlay() const;
    bool canPause() const;
    bool canSeek() const;
    bool canGoNext() const;
    bool canGoPrevious() const;

    // org.mpris.MediaPlayer2.TrackList: the playlist in row order, each entry
    // under an id of its own (TrackIds).
    QList<QDBusObjectPath> tracks();
    // Unknown ids are left out.
    QList<QVariantMap> tracksMetadata(const QList<QDBusObjectPath>& ids);
    // That entry's song starts as Next would start it (player::remoteGoTo).
    void goTo(const QDBusObjectPath& id);

    // org.corvane.Corvane: songs and playlist files, appended as on the
    // command line; the window is raised. Items are absolute paths or file://
    // URIs (their escapes give the name's bytes, UTF-8 or not); URIs of other
    // schemes are left out. A relative path would be taken in this player's
    // folder, not the caller's: when any item is one, nothing is opened, the
    // call is refused (false) and `refused` lists them.
    bool open(const QStringList& items, QStringList* refused = nullptr);

    // Compares with what was last announced and announces what changed.
    void sync();
    // Brings the track ids in line with the playlist and announces its edits.
    void syncTracks();

signals:
    void propertiesChanged(const QString& interface, const QVariantMap& changed);
    void seeked(qlonglong us);
    void trackListReplaced(const QList<QDBusObjectPath>& tracks, const QDBusObjectPath& current);
    void trackAdded(const QVariantMap& metadata, const QDBusObjectPath& after);
    void trackRemoved(const QDBusObjectPath& id);
    // Tracks changed (announced as invalidated, without its value).
    void tracksChanged();

private:
    QVariantMap snapshot();
    QVariantMap trackMetadata(int row) const;
    QDBusObjectPath trackId(int row) const;
    QDBusObjectPath currentTrack() const;
    void scheduleSync();
    player::Painel& p_;
    std::vector<std::pair<kit::Control*, int>> watches_;
    QVariantMap announced_;
    bool pending_ = false;
    bool sliderHeld_ = false;
    TrackIds ids_;
    const kit::TagSource* tags_ = nullptr;
    bool reloaded_ = false;
};

// The TrackList adaptor, on `player` (MprisTrackList.cpp).
void addTrackListAdaptor(MprisPlayer& player);

// Puts `player` on the session bus under kObjectPath with its adaptors
// (MprisAdaptors.cpp). False without a bus: the player then runs as before, silently.
bool exportOnBus(MprisPlayer& player);

// The service name (BusName.cpp). Claims it. False when another player holds it.
enum class Claim { Owner, Taken, NoBus };
Claim claimServiceName();
// Gives the name and the player's object up, at once: a start from now on
// becomes the player instead of handing its files to one on its way out.
void releaseServiceName();
// Hands paths (absolute) to the player that holds the name, as file:// URIs
// so that any name travels whole; true when it took them.
bool handOver(const std::vector<std::string>& paths);

}  // namespace desktop
