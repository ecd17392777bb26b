#pragma once
// A deterministic event loop on simulated time. Time moves only when a test or
// the offline renderer advances it; timers fire and posted events run in order.
// Drivers (the offline output) are called as time moves, before the timers due
// at the new time, so sound is rendered up to "now" when a tick reads a position.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "kit/EventLoop.h"

namespace kit {

class VirtualClock : public EventLoop {
public:
    using Driver = std::function<void(int64_t nowMs)>;

    void post(std::function<void()> fn) override;
    int64_t nowMs() const override { return now_; }
    TimerId startTimer(int intervalMs, std::function<void()> tick) override;
    void stopTimer(TimerId id) override;
    // Raised wake-ups run before the posted events, at the same points.
    std::unique_ptr<Wakeup> addWakeup(std::function<void()> handler) override;
    bool deferTimer(TimerId id, int64_t dueMs) override;
    // Runs after every millisecond's events and timers, and when a test's own
    // calls between advances are done (at the start of an advance).
    bool setIdleHandler(std::function<void()> fn) override;

    // Registers a driver; the returned id removes it.
    int addDriver(Driver d);
    void removeDriver(int id);

    // Runs posted events, then advances one millisecond at a time for ms milliseconds.
    void advance(int64_t ms);
    // Advances until pred() holds (checked after every millisecond) or maxMs pass.
    // Returns whether pred() held.
    bool advanceUntil(const std::function<bool()>& pred, int64_t maxMs);
    // Runs every posted event (and those they post) without moving time.
    void runPosted();

private:
    struct Timer {
        int intervalMs;
        int64_t due;
        std::function<void()> tick;
    };
    void step();
    bool runWakeups();
    struct Watched;
    class Bell;

    void idle();
    int64_t now_ = 0;
    std::function<void()> idle_;
    TimerId nextTimer_ = 1;
    std::map<TimerId, Timer> timers_;
    int nextDriver_ = 1;
    // In order of adding; a removed driver is emptied and dropped after the step.
    std::vector<std::pair<int, Driver>> drivers_;
    bool driversRemoved_ = false;
    std::mutex postMutex_;
    std::deque<std::function<void()>> posted_;
    std::vector<Watched*> wakeups_;  // loop thread
};

}  // namespace kit
