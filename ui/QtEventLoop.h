#pragma once
// The player's event loop on the Qt GUI thread.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "kit/EventLoop.h"

class QObject;
class QTimer;

namespace ui {

class QtEventLoop : public kit::EventLoop {
public:
    QtEventLoop();
    ~QtEventLoop() override;
    QtEventLoop(const QtEventLoop&) = delete;
    QtEventLoop& operator=(const QtEventLoop&) = delete;

    // Any thread: queued to the GUI thread, run in posting order.
    void post(std::function<void()> fn) override;
    int64_t nowMs() const override;
    // GUI thread only. Ticks are due at start + k * interval, so late ticks do not push later ones.
    TimerId startTimer(int intervalMs, std::function<void()> tick) override;
    void stopTimer(TimerId id) override;
    // GUI thread only: an eventfd the loop watches; raise() writes to it.
    std::unique_ptr<kit::Wakeup> addWakeup(std::function<void()> handler) override;
    bool deferTimer(TimerId id, int64_t dueMs) override;
    // On the dispatcher's aboutToBlock: after the handlers of each wake-up.
    bool setIdleHandler(std::function<void()> fn) override;

private:
    struct Timer {
        QTimer* timer = nullptr;
        int intervalMs = 1;
        int64_t startMs = 0;
        int64_t fired = 0;
        enum { Repeating, CatchingUp, Resuming, Held } mode = Repeating;
        std::function<void()> tick;
    };
    void fire(TimerId id);
    void schedule(Timer& t);

    std::unique_ptr<QObject> context_;
    std::chrono::steady_clock::time_point start_;
    TimerId nextId_ = 1;
    std::map<TimerId, Timer> timers_;
    std::function<void()> idle_;
    bool idleConnected_ = false;
};

}  // namespace ui
