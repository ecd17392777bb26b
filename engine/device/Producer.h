#pragma once
// The device engine's producer: its own thread renders the core into the
// ring ahead of the output's callback, applies the player's commands, rests
// while nothing plays, and watches the output's state.
#include <cstdint>
#include <functional>
#include <thread>

#include "engine/Core.h"
#include "engine/device/DeviceShared.h"

namespace engine {

class Producer {
public:
    // Called on the producer's thread, lock free (the owner posts them on):
    // the output opened as `generation` changed its state (lost, back,
    // failed), or has had nothing to play for a while.
    struct Events {
        std::function<void(uint64_t generation)> changed;
        std::function<void(uint64_t generation)> idle;
        // The stop numbered `stop` has had its ramp out taken (or the output
        // took nothing for a while).
        std::function<void(uint64_t stop)> stopped;
    };

    Producer(DeviceShared& shared, Core& core, Events events) : s_(shared), core_(core), events_(std::move(events)) {}
    ~Producer();
    Producer(const Producer&) = delete;
    Producer& operator=(const Producer&) = delete;

    // Player thread: once the core's callbacks are set.
    void start();
    // Player thread: the thread ends (before what it uses goes).
    void stop();

private:
    void run();
    // The output is paused (or lost, or frozen) and takes no frames from the
    // ring, so a command waiting for a frame past it would wait until the output goes on.
    bool outputHeld() const;
    // The output's state, told when it changes.
    void watch(Output* o);
    // A start the player's thread asked for, once the first fill is queued.
    void startOutput(bool resting);
    // A stop's ramp out taken: told. The longest to wait for the next look.
    std::chrono::steady_clock::duration watchStop(std::chrono::steady_clock::time_point now);

    DeviceShared& s_;
    Core& core_;
    Events events_;
    uint64_t reportedGeneration_ = 0;
    Output::State reportedState_ = Output::State::Closed;
    uint64_t stopSeen_ = 0, stopTold_ = 0;
    std::chrono::steady_clock::time_point stopSince_;
    std::thread thread_;
};

}  // namespace engine
