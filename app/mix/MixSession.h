#pragma once
// The player behind corvane-mix: on the virtual clock, with the offline output
// instead of the device; the window is never shown.
//
// Everything here runs on one thread, the virtual clock's: the engine renders
// inside the clock's steps and the player's handlers run between them.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "kit/Analysis.h"
#include "kit/Audio.h"
#include "kit/VirtualClock.h"
#include "player/shell/Painel.h"
#include "player/transport/Transport.h"

namespace mix {

struct TrackStart {
    int64_t ms = 0;  // time in the mix
    std::string path;
};

// "h:mm:ss.mmm".
std::string mixTimeText(int64_t ms);

class RecordingMixer;

// Analyses each song when the player first asks, on the spot: the render's
// clock waits for nothing, so the mix comes out the same every time.
class AnalyseOnAsk final : public kit::AnalysisSource {
public:
    using Analyser = std::function<kit::SongAnalysis(const std::string& path)>;
    void setAnalyser(Analyser a) { analyse_ = std::move(a); }
    void want(const std::vector<std::string>& paths) override;
    const kit::SongAnalysis* find(const std::string& path) const override;

private:
    Analyser analyse_;
    std::map<std::string, kit::SongAnalysis> known_;
};

class MixSession {
public:
    MixSession(const std::string& settingsPath, engine::OfflineOptions output);
    ~MixSession();
    MixSession(const MixSession&) = delete;
    MixSession& operator=(const MixSession&) = delete;

    // Adds a song as the SONG button adds one file, or an M3L's songs in order.
    player::Appended addInput(const std::string& path);
    // As a click on the auto-mix LED of that time (280, 1000, 2500, 3500).
    void chooseMixTime(int ms);
    // The whole render at 1 + v/100: the slider moved as the user would, and
    // both decks' pitch stages given the amount, so every song plays at it.
    void setPitch(int v);
    // Skip silence and levelling for the render, each song analysed by `analyse`.
    void setSongOptions(const player::SongOptions& options, AnalyseOnAsk::Analyser analyse);
    // Presses Play with nothing selected.
    void play();
    // Whether the player has stopped by itself after Play.
    bool stopped() const;
    // Advances the clock by ms, or until the player stops.
    void advance(int64_t ms);
    // After play(): advances until the player stops, pressing Next at each of
    // `nextAt` (seconds of output, ascending), and calls afterStep after each
    // step. False when the player has not stopped by `limitMs`, or neither
    // deck has played for 3 s: it is not going to.
    bool playThrough(const std::vector<double>& nextAt, int64_t limitMs, const std::function<void()>& afterStep);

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
    AnalyseOnAsk analyses_;
    std::unique_ptr<engine::Engine> engine_;
    std::unique_ptr<kit::AudioChain> chain_;
    RecordingMixer* mixer_ = nullptr;
    std::unique_ptr<player::Painel> painel_;
    bool played_ = false;
};

}  // namespace mix
