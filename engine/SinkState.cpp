#include "engine/SinkState.h"

#include <algorithm>

namespace engine {

ChunkPlan SinkMachine::take(ChunkSource& src, float* stereo, int n, const SinkInputs& in) {
    ChunkPlan p;
    p.frames = n;
    p.volume = in.volume;
    const bool freshCut = in.cut != cutSeen_;
    cutSeen_ = in.cut;
    if (!in.playing || (in.paused && isPaused(state_))) {
        // Nothing is heard now: a cut only drops, once the output sounds
        // again; the equalizer and limiter let go of what they hold.
        if (freshCut) {
            on(SinkEvent::Cut);
            p.flush = true;
            p.processed = n;
        }
        src.still();
        p.endsPaused = in.paused;
        return p;
    }
    if (!in.paused) on(SinkEvent::Resume);
    // The pause's ramp out is in this chunk, unless nothing heard needs one.
    bool fadeOut = in.paused;
    if (fadeOut && state_ == SinkState::FadingIn) {
        on(SinkEvent::Pause);
        fadeOut = false;
    }
    bool took = false;
    int done = 0;
    if (freshCut) {
        if (state_ == SinkState::Running) {
            // What is heard ramps out over the frames from before the cut.
            const int want = static_cast<int>(std::min<int64_t>(n, src.beforeCut(kRampFrames)));
            done = static_cast<int>(src.take(stereo, want));
            took = true;
            p.cutRamp = done;
            if (fadeOut) {
                on(SinkEvent::Pause);  // a pause at the same time has its ramp in this one
                fadeOut = false;
            }
        }
        on(SinkEvent::Cut);
    }
    const bool dropped = isDropping(state_);
    if (dropped) {
        took = true;
        if (src.passCut()) on(SinkEvent::Passed);
    }
    if (fadeOut && isDropping(state_)) {
        on(SinkEvent::Pause);  // silent already
        fadeOut = false;
    }
    int want = 0;
    if (!isDropping(state_) && !isPaused(state_)) {
        want = fadeOut ? std::min(n - done, kRampFrames) : n - done;
        const int64_t got = want > 0 ? src.take(stereo + 2 * done, want) : 0;
        took = took || want > 0;
        if (got < want) {
            // The ring refilling past a cut's frames is no shortfall.
            if (!dropped) src.shortOf();
            std::fill(stereo + 2 * (done + got), stereo + 2 * (done + want), 0.0f);
        }
        if (want > 0 && fadeOut) {
            p.ramp = ChunkPlan::Ramp::Out;
            p.rampAt = done;
            p.rampLen = want;
            on(SinkEvent::Pause);
        } else if (want > 0 && state_ == SinkState::FadingIn) {
            p.ramp = ChunkPlan::Ramp::In;
            p.rampAt = done;
            p.rampLen = std::min(want, kRampFrames);
            on(SinkEvent::FadedIn);
        }
    }
    // While a cut drops, the silence after its ramp goes through the
    // equalizer and limiter too, so that they empty.
    p.processed = dropped || isDropping(state_) ? n : done + want;
    std::fill(stereo + 2 * (done + want), stereo + 2 * p.processed, 0.0f);
    if (!took) src.still();
    p.endsPaused = isPaused(state_);
    return p;
}

void SinkMachine::reset(uint64_t cut, bool fadeIn) {
    cutSeen_ = cut;
    const bool fading = state_ == SinkState::FadingIn || state_ == SinkState::DroppingToFadeIn;
    state_ = fadeIn || fading ? SinkState::FadingIn : SinkState::Running;
}

}  // namespace engine
