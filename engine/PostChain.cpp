/*
 * Works in place on interleaved stereo: a chunk passes the volume, a cut's ramp, the equalizer and
 * limiter, then a pause's or resume's ramp, and emit converts it separately. Between chunks,
 * silentLast_ decides whether a volume change jumps or ramps, and empty_ whether a resume's ramp
 * must allow for the chain's delay.
 */
#include "engine/PostChain.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/Pcm16.h"

namespace engine {

void rampGain(float* stereo, int64_t frames, float from, float to) {
    for (int64_t k = 0; k < frames; ++k) {
        // Counting from k + 1 puts the last frame exactly on `to`: over 4 frames from 0 to 1 the
        // gains are about 0.15, 0.5, 0.85 and 1.
        double t = static_cast<double>(k + 1) / static_cast<double>(frames);
        float s = static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * t));
        float g = from + (to - from) * s;
        stereo[2 * k] *= g;
        stereo[2 * k + 1] *= g;
    }
}

void PostChain::run(const ChunkPlan& plan, float* stereo) {
    const int n = plan.processed;
    if (plan.flush) {
        runSilence(stereo, n);
        silentLast_ = true;
        return;
    }
    if (n <= 0) {
        silentLast_ = true;
        return;
    }
    applyVolume(stereo, n, plan.volume);
    if (plan.cutRamp > 0) rampGain(stereo, plan.cutRamp, 1.0f, 0.0f);
    eq_.process(stereo, n);
    limiter_.process(stereo, n);
    if (plan.ramp == ChunkPlan::Ramp::Out)
        rampGain(stereo + 2 * plan.rampAt, plan.rampLen, 1.0f, 0.0f);
    else if (plan.ramp == ChunkPlan::Ramp::In)
        rampIn(stereo, plan);
    // Cleared only after rampIn has read it, or the first ramp after a reset would miss the delay.
    empty_ = false;
}

void PostChain::rampIn(float* stereo, const ChunkPlan& plan) {
    // Emptied (a stop), the chain gives its delay's worth of silence before
    // the first frame: the ramp starts with that frame, not mid-wave after it.
    int at = plan.rampAt;
    if (empty_) at += static_cast<int>(eq_.latencyFrames() + limiter_.latencyFrames());
    // A ramp that would overrun the chunk is shortened, so it still reaches full gain: with rampAt
    // 0, a delay of 100, rampLen 256 and 300 processed frames, it takes 200.
    const int len = std::min(plan.rampLen, plan.processed - at);
    if (len > 0) rampGain(stereo + 2 * at, len, 0.0f, 1.0f);
}

void PostChain::runSilence(float* stereo, int frames) {
    std::fill(stereo, stereo + 2 * frames, 0.0f);
    eq_.process(stereo, frames);
    limiter_.process(stereo, frames);
}

void PostChain::emit(const float* stereo, int16_t* out, int frames) {
    tap_.write(stereo, frames);
    toPcm16(stereo, out, 2 * frames);
}

void PostChain::reset() {
    eq_.reset();
    limiter_.reset();
    silentLast_ = true;
    empty_ = true;
}

void PostChain::applyVolume(float* stereo, int frames, float target) {
    const bool silent = std::all_of(stereo, stereo + 2 * frames, [](float s) { return s == 0.0f; });
    // silentLast_ still describes the previous chunk here, so it must be read before the next line
    // updates it.
    if (silentLast_) gain_ = target;
    silentLast_ = silent;
    if (gain_ == target && target == 1.0f) return;
    const float from = gain_;
    // From 1.0 to 0.5 over 512 frames, the first 256 ramp (frame 127 gets 0.75) and the rest take
    // 0.5; a shorter chunk completes the whole change within itself.
    const int ramp = gain_ == target ? 0 : std::min(frames, kRampFrames);
    for (int k = 0; k < ramp; ++k) {
        const float g = from + (target - from) * static_cast<float>(k + 1) / static_cast<float>(ramp);
        stereo[2 * k] *= g;
        stereo[2 * k + 1] *= g;
    }
    for (int k = 2 * ramp; k < 2 * frames; ++k) stereo[k] *= target;
    gain_ = target;
}

}  // namespace engine
