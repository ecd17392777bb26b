#pragma once
// The loop every handler of the player runs on. Handlers run one at a time on
// the loop's thread; audio components post their notifications to it.
#include <cstdint>
#include <functional>

namespace kit {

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
};

}  // namespace kit
