#pragma once
// The sink's side of the output: what each chunk the output takes holds
// (which frames, which ramps), as one state machine shared by the device's
// callback and the offline sink. The player's commands reach it as inputs
// (playing, paused, the last cut); the chain after the mixer (PostChain.h)
// then runs the chunk.
#include <cstdint>

#include "engine/PostChain.h"

namespace engine {

// The legal states; next() holds every transition.
enum class SinkState : uint8_t {
    Running,           // frames go out as they come
    Paused,            // the ramp out has been heard; silent, taking nothing
    FadingIn,          // the next frames taken ramp in: after a pause, or a stop that cut the sound off
    Dropping,          // passing over the frames from before a cut; Running once past them
    DroppingToFadeIn,  // the same with nothing heard to ramp out; FadingIn once past them
    PausedCut,         // paused with a cut taken up: passes over its frames once resumed, then fades in
};

enum class SinkEvent : uint8_t {
    Pause,    // a pause's ramp out is heard, or nothing was heard that needs one
    Resume,   // the player resumed
    Cut,      // a new cut is taken up (after the ramp out of what was heard, if any)
    Passed,   // the frames from before the cut are passed over
    FadedIn,  // the first frames after a pause or stop have ramped in
};

// Every transition, in one place. Pairs not listed leave the state as it is.
//   Running          --Pause--> Paused      --Cut--> Dropping
//   Paused           --Resume-> FadingIn    --Cut--> PausedCut
//   FadingIn         --Pause--> Paused      --Cut--> DroppingToFadeIn  --FadedIn--> Running
//   Dropping         --Pause--> PausedCut   --Passed--> Running
//   DroppingToFadeIn --Pause--> PausedCut   --Passed--> FadingIn
//   PausedCut        --Resume-> DroppingToFadeIn        --Passed--> Paused
constexpr SinkState next(SinkState s, SinkEvent e) {
    using S = SinkState;
    using E = SinkEvent;
    switch (s) {
        case S::Running:
            return e == E::Pause ? S::Paused : e == E::Cut ? S::Dropping : s;
        case S::Paused:
            return e == E::Resume ? S::FadingIn : e == E::Cut ? S::PausedCut : s;
        case S::FadingIn:
            return e == E::Pause ? S::Paused : e == E::Cut ? S::DroppingToFadeIn : e == E::FadedIn ? S::Running : s;
        case S::Dropping:
            return e == E::Pause ? S::PausedCut : e == E::Passed ? S::Running : s;
        case S::DroppingToFadeIn:
            return e == E::Pause ? S::PausedCut : e == E::Passed ? S::FadingIn : s;
        case S::PausedCut:
            return e == E::Resume ? S::DroppingToFadeIn : e == E::Passed ? S::Paused : s;
    }
    return s;
}

constexpr bool isPaused(SinkState s) { return s == SinkState::Paused || s == SinkState::PausedCut; }
constexpr bool isDropping(SinkState s) {
    return s == SinkState::Dropping || s == SinkState::DroppingToFadeIn || s == SinkState::PausedCut;
}

// Where a chunk's frames come from: the device's ring, or the core rendering
// the offline block. Called on the sink's thread only.
class ChunkSource {
public:
    // Up to `frames` frames into `stereo`; how many there were.
    virtual int64_t take(float* stereo, int64_t frames) = 0;
    // A cut just taken up: of the next `most` frames, how many come before its frame.
    virtual int64_t beforeCut(int64_t most) { return most; }
    // Passes over the frames from before the cut; true once past them all.
    virtual bool passCut() { return true; }
    // The chunk takes nothing from the source.
    virtual void still() {}
    // take() had fewer frames than a chunk that sounds asked for.
    virtual void shortOf() {}

protected:
    ~ChunkSource() = default;
};

// What the player's side has asked for, as the chunk begins.
struct SinkInputs {
    bool playing = true;
    bool paused = false;
    uint64_t cut = 0;  // the last cut given (ids count up)
    float volume = 1.0f;
};

class SinkMachine {
public:
    // The sink's thread: the next chunk of `frames`, its frames taken from
    // `src` into `stereo` (the rest of [0, plan.processed) zeroed).
    ChunkPlan take(ChunkSource& src, float* stereo, int frames, const SinkInputs& in);

    SinkState state() const { return state_; }
    // The last cut taken up.
    uint64_t cutSeen() const { return cutSeen_; }
    // While no chunk is taken (the output stopped or not yet running): a cut
    // under way is forgotten with what is queued; after a stop that cut the
    // sound off (fadeIn), the first frames played ramp in.
    void reset(uint64_t cut, bool fadeIn);

private:
    void on(SinkEvent e) { state_ = next(state_, e); }

    SinkState state_ = SinkState::Running;
    uint64_t cutSeen_ = 0;
};

}  // namespace engine
