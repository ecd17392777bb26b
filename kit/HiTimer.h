#pragma once
// MMHiTimerX and the host timer: an interval timer on the event loop.
// Interval 0 means no ticks; Enabled false means no ticks. Changing either
// restarts the count from now, as a user of the timer expects.
#include <cstdint>
#include <functional>
#include <string>

#include "kit/EventLoop.h"

namespace kit {

class HiTimer {
public:
    HiTimer(EventLoop& loop, int intervalMs, bool enabled);
    ~HiTimer();
    HiTimer(const HiTimer&) = delete;
    HiTimer& operator=(const HiTimer&) = delete;

    int interval() const { return interval_; }
    void setInterval(int ms);
    bool enabled() const { return enabled_; }
    void setEnabled(bool on);

    std::function<void()> onTick;

    // While it runs: no tick before ms, the first one then on the timer's own
    // grid (so a deferred tick comes exactly when an undeferred one would have);
    // EventLoop::kNever holds the ticks. Where the loop cannot defer, it ticks on.
    void deferTo(int64_t ms);
    // Ticks again from the next one on the grid.
    void wake() { deferTo(0); }

private:
    void restart();
    int64_t gridAfter(int64_t ms) const;  // the first grid time after ms
    EventLoop& loop_;
    int interval_;
    bool enabled_;
    EventLoop::TimerId id_ = 0;
    int64_t origin_ = 0;  // when the grid started
    int64_t due_ = 0;     // the next tick's time
};

// MMHelperX.
class Helper {
public:
    // "m:ss.mmm" below an hour ("3:25.500"), "h:mm:ss.mmm" from an hour on.
    static std::string timeText(int32_t ms);
};

}  // namespace kit
