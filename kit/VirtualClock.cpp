/*
 * Runs an event loop on simulated time, which moves only through advance and advanceUntil, a
 * millisecond per step. A step calls the drivers, drains wake-ups and posted work, runs the due
 * timers with another drain after each tick, and ends with the idle handler. Other threads may
 * post, under the mutex, or raise a wake-up through its atomic flag; everything else is unguarded
 * and belongs to the thread that advances the clock.
 */
#include "kit/VirtualClock.h"

#include <algorithm>
#include <atomic>

namespace kit {

struct VirtualClock::Watched {
    std::atomic<bool> raised{false};
    std::function<void()> handler;
};

class VirtualClock::Bell final : public Wakeup {
public:
    Bell(VirtualClock& clock, std::function<void()> handler) : clock_(clock) {
        watched_.handler = std::move(handler);
        // The clock holds a bare pointer into this object, so the destructor takes it out again
        // and the clock has to outlive the wake-up.
        clock_.wakeups_.push_back(&watched_);
    }
    ~Bell() override { std::erase(clock_.wakeups_, &watched_); }
    void raise() override { watched_.raised.store(true, std::memory_order_release); }

private:
    VirtualClock& clock_;
    Watched watched_;
};

std::unique_ptr<Wakeup> VirtualClock::addWakeup(std::function<void()> handler) {
    return std::make_unique<Bell>(*this, std::move(handler));
}

bool VirtualClock::runWakeups() {
    bool ran = false;
    // By index: a handler may add or remove wake-ups.
    for (size_t k = 0; k < wakeups_.size(); ++k) {
        Watched* w = wakeups_[k];
        // Cleared before the handler runs, so a raise during the handler brings another run
        // instead of being lost.
        if (!w->raised.exchange(false, std::memory_order_acq_rel)) continue;
        auto handler = w->handler;  // the handler may destroy its wake-up
        handler();
        ran = true;
    }
    return ran;
}

void VirtualClock::post(std::function<void()> fn) {
    std::lock_guard<std::mutex> lock(postMutex_);
    posted_.push_back(std::move(fn));
}

EventLoop::TimerId VirtualClock::startTimer(int intervalMs, std::function<void()> tick) {
    if (intervalMs < 1) intervalMs = 1;
    TimerId id = nextTimer_++;
    timers_[id] = Timer{intervalMs, now_ + intervalMs, std::move(tick)};
    return id;
}

void VirtualClock::stopTimer(TimerId id) { timers_.erase(id); }

bool VirtualClock::deferTimer(TimerId id, int64_t dueMs) {
    auto it = timers_.find(id);
    // At the earliest the next step, even for a time already past. An unknown id is ignored.
    if (it != timers_.end()) it->second.due = std::max(dueMs, now_ + 1);
    return true;
}

bool VirtualClock::setIdleHandler(std::function<void()> fn) {
    idle_ = std::move(fn);
    return true;
}

void VirtualClock::idle() {
    if (!idle_) return;
    auto fn = idle_;  // the handler may replace itself
    fn();
    runPosted();
}

int VirtualClock::addDriver(Driver d) {
    int id = nextDriver_++;
    drivers_.emplace_back(id, std::move(d));
    return id;
}

void VirtualClock::removeDriver(int id) {
    for (auto& [k, d] : drivers_)
        if (k == id) {
            // Only emptied here: erasing would shift the entries under the index loop in step(),
            // which sweeps them out afterwards.
            d = nullptr;
            driversRemoved_ = true;
        }
}

void VirtualClock::runPosted() {
    for (;;) {
        while (runWakeups()) {
        }
        std::function<void()> fn;
        {
            // The lock ends before fn runs, so fn can itself call post without a deadlock.
            std::lock_guard<std::mutex> lock(postMutex_);
            if (posted_.empty()) return;
            fn = std::move(posted_.front());
            posted_.pop_front();
        }
        fn();
    }
}

void VirtualClock::step() {
    ++now_;
    // By index: a driver may add or remove drivers while it runs.
    for (size_t k = 0; k < drivers_.size(); ++k)
        if (drivers_[k].second) {
            Driver d = drivers_[k].second;  // safe if it removes itself
            d(now_);
        }
    if (driversRemoved_) {
        std::erase_if(drivers_, [](auto& e) { return !e.second; });
        driversRemoved_ = false;
    }
    runPosted();
    // Timers due now, in the order they were started; a tick may stop or start timers.
    std::vector<TimerId> due;
    for (auto& [id, t] : timers_)
        if (t.due <= now_) due.push_back(id);
    for (TimerId id : due) {
        auto it = timers_.find(id);
        // Checked again because an earlier tick in this step may have stopped or deferred this
        // timer.
        if (it == timers_.end() || it->second.due > now_) continue;
        // Counted from the due time, so there is no drift, and set before the tick, so a
        // deferTimer made inside it is not overwritten.
        it->second.due += it->second.intervalMs;
        auto tick = it->second.tick;  // the tick may stop its own timer
        tick();
        runPosted();
    }
    idle();
}

void VirtualClock::advance(int64_t ms) {
    runPosted();
    idle();
    for (int64_t i = 0; i < ms; ++i) step();
}

bool VirtualClock::advanceUntil(const std::function<bool()>& pred, int64_t maxMs) {
    runPosted();
    idle();
    // Tested before time moves, so a condition already met costs no step.
    if (pred()) return true;
    for (int64_t i = 0; i < maxMs; ++i) {
        step();
        if (pred()) return true;
    }
    return false;
}

}  // namespace kit
