#pragma once
// The headless renderer behind corvane-mix: the player on the virtual clock
// with the offline output instead of the device.
//
// Everything here runs on one thread, the virtual clock's: the engine renders
// inside the clock's steps and the player's handlers run between them.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "kit/Audio.h"
#include "kit/VirtualClock.h"
#include "player/shell/Painel.h"

namespace mix {

struct Options {
    std::string settingsPath;  // empty: the design values
    int mixTime = 0;           // 0: as the settings have it
    std::optional<int> pitch;
    std::vector<double> nextAt;  // seconds of output, ascending
    std::string outPath;
    std::vector<std::string> inputs;
};

// Parses the arguments after the program name. On a usage error returns false
// and sets error to a one-line message.
bool parseArgs(const std::vector<std::string>& args, Options& options, std::string& error);

struct TrackStart {
    int64_t ms = 0;  // time in the mix
    std::string path;
};

// "h:mm:ss.mmm".
std::string mixTimeText(int64_t ms);

// The M3L lines exactly as the player reads them (blanks and enclosing quotes
// dropped, empty lines skipped); ok is false when the player would load nothing.
std::vector<std::string> readPlaylistFile(const std::string& path, bool& ok);

class RecordingMixer;

// The player with the offline engine; the window is never shown.
class MixSession {
public:
    MixSession(const std::string& settingsPath, engine::OfflineOptions output);
    ~MixSession();
    MixSession(const MixSession&) = delete;
    MixSession& operator=(const MixSession&) = delete;

    // Adds a song as the SONG button adds one file, or an M3L's songs in order.
    // Returns the paths the probe refused (or the playlist file itself when it
    // cannot be read).
    std::vector<std::string> addInput(const std::string& path);
    // As a click on the auto-mix LED of that time (280, 1000, 2500, 3500).
    void chooseMixTime(int ms);
    // The whole render at 1 + v/100: the slider moved as the user would, and
    // both decks' pitch stages given the amount, so every song plays at it.
    void setPitch(int v);
    // Presses Play with nothing selected.
    void play();
    // Whether the player has stopped by itself after Play.
    bool stopped() const;
    // Advances the clock by ms, or until the player stops.
    void advance(int64_t ms);

    player::Painel& painel() { return *painel_; }
    kit::VirtualClock& clock() { return clock_; }
    engine::Engine& output() { return *engine_; }
    // Every song start so far, in order.
    const std::vector<TrackStart>& tracklist() const;
    // Rough length of the whole mix, for progress.
    int64_t expectedMs() const;
    // A bound no render of these songs can pass, at the speed of the slower deck.
    int64_t longestMs() const;

private:
    kit::VirtualClock clock_;
    std::unique_ptr<engine::Engine> engine_;
    std::unique_ptr<kit::AudioChain> chain_;
    RecordingMixer* mixer_ = nullptr;
    std::unique_ptr<player::Painel> painel_;
    bool played_ = false;
};

// The whole command (everything but --probe). Returns the exit status.
int run(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

}  // namespace mix
