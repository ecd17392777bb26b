#include "engine/device/DeviceSink.h"

#include <algorithm>

namespace engine {

void DeviceSink::fill(int16_t* out, int frames) {
    while (frames > 0) {
        int n = std::min(frames, period_);
        chunk(out, n);
        out += 2 * n;
        frames -= n;
    }
}

void DeviceSink::chunk(int16_t* out, int n) {
    float* buf = scratch_.data();
    const bool playing = s_.playing.load(std::memory_order_relaxed);
    // The volume is taken here rather than where the producer renders: a
    // change is heard within this chunk, not a cushion later.
    const SinkInputs in{playing, s_.paused.load(std::memory_order_relaxed), s_.cutId.load(std::memory_order_acquire),
                        static_cast<float>(core_.volume()) / 32768.0f};
    const ChunkPlan plan = machine_.take(*this, buf, n, in);
    chain_.run(plan, buf);
    const int heard = plan.heard();
    if (heard > 0) chain_.emit(buf, out, heard);
    std::fill(out + 2 * heard, out + 2 * n, int16_t{0});
    if (playing) s_.framesOut.fetch_add(n, std::memory_order_relaxed);
    // Chunks in a row that ended paused (the first holds the fade-out).
    s_.pausedChunks.store(plan.endsPaused ? s_.pausedChunks.load(std::memory_order_relaxed) + 1 : 0,
                          std::memory_order_release);
    // A stop waits for its ramp out: the producer looks and tells.
    if (plan.endsPaused && s_.stopAsked.load(std::memory_order_relaxed) != 0) s_.wake.release();
}

// Each frame is stamped on the command clock before it leaves the ring: the
// clock is never behind what the producer may refill.
int64_t DeviceSink::take(float* stereo, int64_t frames) {
    s_.stamp(s_.frames.popped() + frames);
    return s_.frames.pop(stereo, frames);
}

int64_t DeviceSink::beforeCut(int64_t most) {
    const int64_t at = s_.cutFrame.load(std::memory_order_relaxed);
    return at >= 0 ? std::clamp<int64_t>(at - s_.frames.popped(), 0, most) : most;
}

// Passes over the queued frames from before the cut's frame (where the
// producer applied it, once it says). True once past them. A cut at no given
// frame is where the producer takes it, so until it has, all that is queued
// is from before it and goes: kept, it would hold a full ring that the
// producer needs emptied to reach the cut's command.
bool DeviceSink::passCut() {
    const int64_t popped = s_.frames.popped();
    // Counted before the look at the cut: the producer takes a cut before
    // it renders on, so with the cut not taken these frames all precede it.
    const int64_t queued = s_.frames.fill();
    const bool applied = s_.cutDoneId.load(std::memory_order_acquire) == machine_.cutSeen();
    const int64_t frame = s_.cutFrame.load(std::memory_order_relaxed);
    const int64_t until = applied     ? s_.cutDoneFrame.load(std::memory_order_relaxed)
                          : frame < 0 ? popped + queued
                                      : frame;
    if (popped < until) {
        const int64_t ready = std::min(until - popped, queued);
        s_.stamp(popped + ready);
        s_.frames.skip(ready);
    } else {
        s_.stamp(popped);
    }
    return applied && s_.frames.popped() >= until;
}

// Resting with nothing to play is silence, not an underrun.
void DeviceSink::shortOf() {
    if (!s_.idle.load(std::memory_order_acquire)) s_.underruns.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace engine
