#include "kit/HiTimer.h"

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
    if (enabled_ && interval_ > 0)
        id_ = loop_.startTimer(interval_, [this] {
            if (onTick) onTick();
        });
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
