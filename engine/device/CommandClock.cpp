/*
 * Estimates output frames from the count and time the callback last stamped, adding the frames
 * elapsed since. latch() looks ahead to where a new command lands and remembers the answer;
 * heard() looks back by the output's latency to what is sounding.
 */
#include "engine/device/CommandClock.h"

#include <algorithm>

#include "engine/Core.h"

namespace engine {

// A latch older than a second is ignored even without unlatch(). A latched -1 still comes back as
// a value, not as nullopt.
std::optional<int64_t> CommandClock::latched() const {
    if (latched_ && std::chrono::steady_clock::now() - latchedAt_ < std::chrono::seconds(1)) return latchedFrame_;
    return std::nullopt;
}

int64_t CommandClock::latch(bool running) {
    auto now = std::chrono::steady_clock::now();
    int64_t frame = -1;
    if (running && s_.playing.load() && !s_.paused.load() && !s_.idle.load() && !s_.lost.load()) {
        if (auto stamp = s_.clock.read(); stamp && stamp->ns > 0 && !DeviceShared::stalled(stamp->ns, now)) {
            int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
            const int64_t held = std::max(s_.periodFrames.load(), s_.behind.load(std::memory_order_relaxed));
            int64_t moved = std::clamp<int64_t>((ns - stamp->ns) * kRate / 1'000'000'000, 0, held);
            // With 10,000 frames taken 10 ms ago and a target of 2,048: 10,000 + 441 + 2,048, plus
            // one block.
            frame = stamp->count + moved + s_.targetFill.load() + kBlockFrames;
        }
    }
    latched_ = true;
    latchedAt_ = now;
    latchedFrame_ = frame;
    return frame;
}

int64_t CommandClock::heard(bool running) const {
    if (!running || !s_.playing.load()) return -1;
    const auto stamp = s_.clock.read();
    if (!stamp) return -1;
    if (stamp->ns == 0) return s_.frames.popped();
    if (s_.paused.load() && s_.pausedChunks.load() > 0) return stamp->count;
    const int64_t ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    const int64_t behind = s_.behind.load(std::memory_order_relaxed);
    const int64_t moved = std::clamp<int64_t>((ns - stamp->ns) * kRate / 1'000'000'000, 0, behind);
    // With 10,000 frames taken 10 ms ago and 2,560 behind: 10,000 - 2,560 + 441 = 7,881.
    return stamp->count - behind + moved;
}

bool CommandClock::flowing() const {
    if (s_.lost.load()) return false;
    auto stamp = s_.clock.read();
    return !stamp || stamp->ns == 0 || !DeviceShared::stalled(stamp->ns, std::chrono::steady_clock::now());
}

}  // namespace engine
