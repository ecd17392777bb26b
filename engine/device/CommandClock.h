#pragma once
// The device engine's command clock, on the player's thread: the output frame
// at which a command given now takes effect, from the frames the callback has
// taken and when.
#include <chrono>
#include <cstdint>
#include <optional>

#include "engine/device/DeviceShared.h"

namespace engine {

class CommandClock {
public:
    explicit CommandClock(const DeviceShared& shared) : s_(shared) {}

    // The frame latched by the handler that is running, if one has asked.
    std::optional<int64_t> latched() const;
    // The frame for a command given now, or -1 for at once (nothing plays or
    // the producer rests, the device is stopped, paused or closed for idling
    // (`running` false): nothing is queued ahead of it). It moves with the
    // frames the device takes, smoothly between its callbacks (as the sound is
    // heard: on while the server plays what it holds, should a callback be
    // late), a block past the most the ring can hold, so it is never behind
    // the producer's render head. Latched: it stays the same for the rest of
    // the handler, so commands given together (Next) take effect together.
    int64_t latch(bool running);
    // Once the handler has returned to the loop.
    void unlatch() { latched_ = false; }
    // The last frame latched (the handler's, while it runs).
    int64_t lastFrame() const { return latchedFrame_; }
    // The frame being heard now, or -1 while the device is stopped or closed
    // (`running` false). The last frame the callback took is heard the
    // server's latency after it took it; paused, all it took has been heard;
    // before the first callback, nothing queued is yet.
    int64_t heard(bool running) const;
    // Whether the callback has run lately (the clock's stamp is fresh).
    bool flowing() const;

private:
    const DeviceShared& s_;
    bool latched_ = false;
    std::chrono::steady_clock::time_point latchedAt_;
    int64_t latchedFrame_ = -1;
};

}  // namespace engine
