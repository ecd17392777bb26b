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

    DeviceShared& s_;
    Core& core_;
    Events events_;
    uint64_t reportedGeneration_ = 0;
    Output::State reportedState_ = Output::State::Closed;
    std::thread thread_;
};

}  // namespace engine
