/*
 * Keeps one repeating timer on the event loop, with its ticks on a grid counted from the last
 * restart. The setters stop that timer and begin a new grid, while deferTo only moves the next
 * tick along the existing one; due_ remembers that tick, so asking for the same time again does
 * nothing.
 */
#include "kit/HiTimer.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace kit {

HiTimer::HiTimer(EventLoop& loop, int intervalMs, bool enabled)
    : loop_(loop), interval_(intervalMs), enabled_(enabled) {
    restart();
}

HiTimer::~HiTimer() {
    if (id_) loop_.stopTimer(id_);
}

void HiTimer::setInterval(int ms) {
    interval_ = ms;
    restart();
}

void HiTimer::setEnabled(bool on) {
    enabled_ = on;
    restart();
}

void HiTimer::restart() {
    if (id_) loop_.stopTimer(id_);
    id_ = 0;
    if (enabled_ && interval_ > 0) {
        origin_ = loop_.nowMs();
        due_ = origin_ + interval_;
        id_ = loop_.startTimer(interval_, [this] {
            // Moved on before onTick runs, so a deferTo called in the handler compares with the
            // coming tick.
            due_ = gridAfter(loop_.nowMs());
            if (onTick) onTick();
        });
    }
}

// Strictly after ms: with origin 0 and interval 40, both 80 and 119 give 120.
int64_t HiTimer::gridAfter(int64_t ms) const { return origin_ + ((ms - origin_) / interval_ + 1) * interval_; }

void HiTimer::deferTo(int64_t ms) {
    if (!id_) return;
    int64_t due = EventLoop::kNever;
    if (ms != EventLoop::kNever) {
        // The first grid time after now, at or after ms.
        due = gridAfter(std::max(ms - 1, loop_.nowMs()));
    }
    if (due == due_) return;
    if (loop_.deferTimer(id_, due)) due_ = due;
}

std::string Helper::timeText(int32_t ms) {
    if (ms < 0) ms = 0;
    int32_t h = ms / 3600000, m = ms / 60000 % 60, s = ms / 1000 % 60, f = ms % 1000;
    char buf[32];
    if (h > 0)
        std::snprintf(buf, sizeof buf, "%d:%02d:%02d.%03d", h, m, s, f);
    else
        std::snprintf(buf, sizeof buf, "%d:%02d.%03d", m, s, f);
    return buf;
}

}  // namespace kit
