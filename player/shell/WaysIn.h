#pragma once
// The desktop's ways into the player beside the window's own controls: the
// keyboard, the media keys and the desktop's sound widget. Every command
// presses the window's own buttons and moves its own slider and wheel, so the
// handlers behind them do the work and everything they update follows.
#include <cstdint>

namespace player {
class Painel;

enum class PlaybackStatus { Stopped, Playing, Paused };
// Playing from Play to Stop; paused while PAUSE is held down in that time.
PlaybackStatus playbackStatus(const Painel& p);

// Play: starts the selected song when stopped, and lets a paused output go on.
// A song that already plays is not restarted.
void remotePlay(Painel& p);
// Pause: holds the output while a song plays.
void remotePause(Painel& p);
// Pause while a song is heard, Play otherwise.
void remotePlayPause(Painel& p);
void remoteStop(Painel& p);
// Next while a song plays (stopped, there is no preloaded song to start).
void remoteNext(Painel& p);
// Previous: the row before in the first 3 s of the playing song, else the
// song from its start (the mixing's previousSong).
void remotePrevious(Painel& p);
// Starts the song of that slot: playing or paused at once, as Next starts the
// next one; stopped, its row is selected and played. False when nothing was done.
bool remoteGoTo(Painel& p, int16_t song);

// Where the song reported is, in ms (during an overlap the incoming one's);
// 0 when stopped.
int32_t playingPosition(const Painel& p);
// How fast that song's own time runs: 1 + pitch / 100, as on a turntable.
double playingRate(const Painel& p);
// Seeks through the position slider, as a press, a move and a release.
void seekTo(Painel& p, int32_t ms);
void seekBy(Painel& p, int32_t deltaMs);
// Turns the volume wheel as the user would (0..32768).
void turnVolume(Painel& p, int32_t value);
// Sets the pitch slider (clamped to its range) as the reset button does: the
// playing deck takes it, and the read-out shows it for 1.5 s.
void setPitch(Painel& p, int32_t value);

// The song the desktop is told about: the one playing, or else the one Play
// would start; 0 with an empty playlist.
int16_t reportedSong(const Painel& p);

// Seeking steps of the arrow keys.
constexpr int32_t kKeySeekMs = 5000;

// Space, the media keys, N or Ctrl+Right, Left and Right, Ctrl+O.
void wireWaysIn(Painel& p);

}  // namespace player
