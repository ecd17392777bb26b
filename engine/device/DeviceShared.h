#pragma once
// What the device engine's jobs share across their threads: the player's
// (DeviceEngine, the coordinator, and CommandClock), the producer's
// (Producer) and the output's callback (DeviceSink). The ring, the command
// clock's stamp and the flags, each with the thread that writes it.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <semaphore>

#include "engine/Spsc.h"
#include "engine/StampedCount.h"
#include "engine/output/Output.h"

namespace engine {

constexpr int64_t kRingFrames = 16384;
// No callback for this long while the output runs: the server is not taking
// sound (frozen), so nothing waits for the output meanwhile.
constexpr auto kStalledAfter = std::chrono::milliseconds(200);

struct DeviceShared {
    FrameRing frames{kRingFrames};
    // Player thread.
    std::atomic<bool> quit{false};
    std::atomic<bool> rendering{false};  // the producer fills the ring
    std::atomic<bool> playing{false};    // the callback takes from it (set by the producer as it starts the output)
    std::atomic<bool> paused{false};
    std::atomic<int64_t> targetFill{2048};
    std::atomic<int64_t> periodFrames{2560};  // the callback's period, for the producer
    // A start the producer carries out once the first fill is queued, so
    // that the player's thread does not wait for it; taken back (null) by a
    // stop. The producer starts it only inside a top-up (toppingUp), which a
    // stop waits out.
    std::atomic<Output*> startOutput{nullptr};
    std::atomic<int64_t> startByNs{0};  // at the latest (a loader behind): steady_clock ns
    // A stop waiting for the callback to take its ramp out (its number; 0
    // none), and the chunks ending paused that make the ramp heard.
    std::atomic<uint64_t> stopAsked{0};
    std::atomic<int> stopChunks{1};
    // Producer thread.
    std::atomic<bool> idle{false};       // the producer rests: nothing plays and the tail is out
    std::atomic<bool> toppingUp{false};  // the producer is between its check of rendering and its last push
    std::counting_semaphore<1 << 30> wake{0};
    // The callback.
    std::atomic<int> pausedChunks{0};  // chunks in a row that ended paused
    std::atomic<int64_t> framesOut{0};
    std::atomic<int64_t> underruns{0};
    // Frames between the end of the last feed and the one heard then (the output's figure).
    std::atomic<int64_t> behind{2560};
    // The command clock: frames the callback has taken and when (ns; 0 none
    // since the device started).
    StampedCount clock;
    // A cut: the player's thread gives its id and frame (-1: where the producer
    // applies it), the producer the frame it applied it at, both for the callback.
    std::atomic<uint64_t> cutId{0};
    std::atomic<int64_t> cutFrame{-1};
    std::atomic<uint64_t> cutDoneId{0};
    std::atomic<int64_t> cutDoneFrame{0};
    // The output the producer holds at rest and watches, and its opening (player thread).
    std::atomic<Output*> live{nullptr};
    std::atomic<uint64_t> liveGeneration{0};
    std::atomic<bool> changed{false};  // the output told a change (its own thread)
    std::atomic<bool> lost{false};     // the output takes nothing: lost, or failed (producer)

    // Device callback only: the frames taken so far, once this chunk's are, and when.
    void stamp(int64_t popped) {
        clock.publish(popped, std::chrono::duration_cast<std::chrono::nanoseconds>(
                                  std::chrono::steady_clock::now().time_since_epoch())
                                  .count());
    }
    // Player thread, while the callback is out: the device's frame count starts again.
    void resetClock() { clock.publish(0, 0); }
    // Any thread: whether a stamp taken at stampNs is too old for the output to be running.
    static bool stalled(int64_t stampNs, std::chrono::steady_clock::time_point now) {
        const int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
        return ns - stampNs > std::chrono::nanoseconds(kStalledAfter).count();
    }
    // The output takes no frames: lost, failed, or its server not answering.
    static bool takesNothing(Output::State s) {
        return s == Output::State::Lost || s == Output::State::Failed || s == Output::State::Frozen;
    }
};

}  // namespace engine
