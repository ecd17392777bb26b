#include "ui/QtEventLoop.h"

#include <sys/eventfd.h>
#include <unistd.h>
#include <QAbstractEventDispatcher>
#include <QMetaObject>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>

namespace ui {

namespace {
// Behind by more than this, a timer drops the missed ticks instead of firing them back to back.
constexpr int64_t kMaxCatchUpMs = 1000;
class EventFdWakeup final : public kit::Wakeup {
public:
    explicit EventFdWakeup(std::function<void()> handler) : handler_(std::move(handler)) {
        fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (fd_ < 0) return;
        notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] {
            uint64_t count = 0;
            if (::read(fd_, &count, sizeof count) != sizeof count) return;
            auto handler = handler_;  // the handler may destroy this wake-up
            handler();
        });
    }
    ~EventFdWakeup() override {
        notifier_.reset();
        if (fd_ >= 0) ::close(fd_);
    }
    // Any thread: one write(2) to a counter; it never blocks (the counter cannot fill).
    void raise() override {
        if (fd_ < 0) return;
        const uint64_t one = 1;
        ssize_t n = ::write(fd_, &one, sizeof one);
        (void)n;
    }

private:
    std::function<void()> handler_;
    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace

QtEventLoop::QtEventLoop() : context_(std::make_unique<QObject>()), start_(std::chrono::steady_clock::now()) {}

QtEventLoop::~QtEventLoop() {
    timers_.clear();
    context_.reset();  // deletes the QTimers and drops events still queued
}

void QtEventLoop::post(std::function<void()> fn) {
    QMetaObject::invokeMethod(
        context_.get(), [fn = std::move(fn)] { fn(); }, Qt::QueuedConnection);
}

int64_t QtEventLoop::nowMs() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now() - start_).count();
}

kit::EventLoop::TimerId QtEventLoop::startTimer(int intervalMs, std::function<void()> tick) {
    TimerId id = nextId_++;
    Timer& t = timers_[id];
    t.intervalMs = std::max(1, intervalMs);
    t.startMs = nowMs();
    t.tick = std::move(tick);
    t.timer = new QTimer(context_.get());
    // A repeating precise QTimer keeps to its grid while a tick is less than an
    // interval late, without the cost of starting a timer for each tick.
    t.timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(t.timer, &QTimer::timeout, context_.get(), [this, id] { fire(id); });
    t.timer->start(t.intervalMs);
    return id;
}

void QtEventLoop::stopTimer(TimerId id) {
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    it->second.timer->stop();
    it->second.timer->deleteLater();  // may be inside its own timeout
    timers_.erase(it);
}

bool QtEventLoop::deferTimer(TimerId id, int64_t dueMs) {
    auto it = timers_.find(id);
    if (it == timers_.end()) return true;
    Timer& t = it->second;
    if (dueMs == kNever) {
        t.mode = Timer::Held;
        t.timer->stop();
        return true;
    }
    // The deferred tick is the grid's new start: fire() counts on from it.
    const int64_t now = nowMs();
    t.startMs = std::max(dueMs, now) - t.intervalMs;
    t.fired = 0;
    t.mode = Timer::Resuming;
    t.timer->setSingleShot(true);
    t.timer->start(static_cast<int>(std::min<int64_t>(std::max<int64_t>(dueMs - now, 0), INT32_MAX)));
    return true;
}

bool QtEventLoop::setIdleHandler(std::function<void()> fn) {
    auto* dispatcher = QAbstractEventDispatcher::instance(context_->thread());
    if (!dispatcher) return false;
    idle_ = std::move(fn);
    if (!idleConnected_) {
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, context_.get(), [this] {
            if (idle_) idle_();
        });
        idleConnected_ = true;
    }
    return true;
}

std::unique_ptr<kit::Wakeup> QtEventLoop::addWakeup(std::function<void()> handler) {
    return std::make_unique<EventFdWakeup>(std::move(handler));
}

void QtEventLoop::fire(TimerId id) {
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    ++it->second.fired;
    auto tick = it->second.tick;  // the tick may stop or restart this timer
    tick();
    it = timers_.find(id);
    if (it != timers_.end()) schedule(it->second);
}

// A repeating timer late by a whole interval or more runs the missed ticks one
// after another on single shots, then one more to the next tick's time; from
// that tick on it repeats again.
void QtEventLoop::schedule(Timer& t) {
    int64_t now = nowMs();
    int64_t due = t.startMs + (t.fired + 1) * t.intervalMs;
    if (t.mode == Timer::Repeating && now < due) return;
    if (now - due > kMaxCatchUpMs) {
        t.fired = (now - t.startMs) / t.intervalMs;
        due = t.startMs + (t.fired + 1) * t.intervalMs;
    }
    if (now >= due) {
        t.mode = Timer::CatchingUp;
        t.timer->setSingleShot(true);
        t.timer->start(0);
    } else if (t.mode == Timer::CatchingUp) {
        t.mode = Timer::Resuming;
        t.timer->start(static_cast<int>(due - now));
    } else {  // the single shot came on time
        t.mode = Timer::Repeating;
        t.timer->setSingleShot(false);
        t.timer->start(t.intervalMs);
    }
}

}  // namespace ui
