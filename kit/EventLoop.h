#pragma once
// The loop every handler of the player runs on. Handlers run one at a time on
// the loop's thread; audio components post their notifications to it.
#include <cstdint>
#include <functional>
#include <memory>

namespace kit {

// A wake-up the loop watches, for threads that must not lock or allocate.
class Wakeup {
public:
    virtual ~Wakeup() = default;
    // Any thread: lock free, no allocation. The handler runs on the loop's
    // thread soon after; raises before it runs merge into one run.
    virtual void raise() = 0;
};

class EventLoop {
public:
    using TimerId = int;
    virtual ~EventLoop() = default;

    // Thread safe: may be called from any thread; fn runs later on the loop's thread.
    virtual void post(std::function<void()> fn) = 0;
    // Milliseconds since the loop was created (simulated on the virtual clock).
    virtual int64_t nowMs() const = 0;
    // Repeating timer, first tick intervalMs from now, then every intervalMs
    // without drift. Loop thread only.
    virtual TimerId startTimer(int intervalMs, std::function<void()> tick) = 0;
    virtual void stopTimer(TimerId id) = 0;
    // Loop thread only: a wake-up whose raises run `handler` on the loop's
    // thread. Destroy it on the loop's thread, before the loop.
    virtual std::unique_ptr<Wakeup> addWakeup(std::function<void()> handler) = 0;

    // Loop thread only: the next tick of a running timer comes at dueMs
    // (kNever: none until deferred again), and from there every interval.
    // False where the loop cannot: its ticks go on as they were.
    static constexpr int64_t kNever = INT64_MAX;
    virtual bool deferTimer(TimerId id, int64_t dueMs) {
        (void)id;
        (void)dueMs;
        return false;
    }
    // Loop thread only: fn runs each time the loop has handled what woke it,
    // before it waits again. False where the loop cannot.
    virtual bool setIdleHandler(std::function<void()> fn) {
        (void)fn;
        return false;
    }
};

}  // namespace kit
