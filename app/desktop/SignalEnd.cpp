#include "app/desktop/SignalEnd.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include "player/shell/Text.h"

namespace desktop {

namespace {
// How long the window's loop has to close the window after a signal; then the
// settings it last put aside are written from the signals' thread.
constexpr auto kCloseWithin = std::chrono::seconds(2);
// Once the settings are written, how long the process may take to end by itself.
constexpr auto kExitWithin = std::chrono::seconds(3);

sigset_t endSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}
}  // namespace

struct SignalEnd::State {
    std::mutex mutex;
    bool attached = false;  // a window to close, and settings to write
    bool gone = false;      // the SignalEnd and its notifier are gone
    std::string path, text;
    std::atomic<bool> saved{false};
    int pipe[2] = {-1, -1};
};

namespace {

// Signals' thread: the window did not close in time (or went without
// closing): the settings it last put aside are written from here.
[[noreturn]] void endFromHere(SignalEnd::State& s, int sig) {
    std::string path, text;
    bool attached = false;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        path = s.path;
        text = s.text;
        attached = s.attached;
    }
    if (attached && !s.saved.load() && !path.empty() && !text.empty()) {
        const player::SaveResult r = player::writeFileReplacing(path, text);
        if (r)
            std::fputs("corvane: the window did not answer; the settings it last had are saved\n", stderr);
        else
            std::fprintf(stderr, "corvane: the window did not answer; the settings could not be saved: %s\n",
                         r.why.c_str());
    }
    ::_exit(128 + sig);
}

// Signals' thread: waits up to `limit` for `done()`, taking further signals
// meanwhile. False when a second signal came first (or the time ran out).
template <class Done>
bool waitFor(std::chrono::milliseconds limit, Done done, int& sig) {
    const sigset_t set = endSignals();
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        const timespec slice{0, 50'000'000};
        siginfo_t info;
        if (const int got = ::sigtimedwait(&set, &info, &slice); got > 0) {
            sig = got;
            return false;
        }
    }
    return true;
}

void takeSignals(std::shared_ptr<SignalEnd::State> s) {
    const sigset_t set = endSignals();
    int sig = 0;
    while (::sigwait(&set, &sig) != 0) {
    }
    if (!s->saved.load()) {
        bool closable = false;
        {
            std::lock_guard<std::mutex> lock(s->mutex);
            closable = s->attached && !s->gone;
        }
        if (!closable) endFromHere(*s, sig);
        // The window's loop closes the window, as the user would.
        const char c = 1;
        if (::write(s->pipe[1], &c, 1) != 1) endFromHere(*s, sig);
        if (!waitFor(
                kCloseWithin, [&] { return s->saved.load(); }, sig))
            endFromHere(*s, sig);
    }
    // Saved: the process ends by itself, or here once the time is up or at a second signal.
    waitFor(
        kExitWithin, [] { return false; }, sig);
    ::_exit(0);
}

}  // namespace

void SignalEnd::blockSignals() {
    const sigset_t set = endSignals();
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

SignalEnd::SignalEnd() : state_(std::make_shared<State>()) {
    blockSignals();
    if (::pipe(state_->pipe) != 0) state_->pipe[0] = state_->pipe[1] = -1;
    std::thread([s = state_] { takeSignals(s); }).detach();
}

SignalEnd::~SignalEnd() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->gone = true;
    notifier_.reset();
}

void SignalEnd::attach(std::function<void()> close, std::string settingsPath) {
    close_ = std::move(close);
    if (state_->pipe[0] >= 0) {
        notifier_ = std::make_unique<QSocketNotifier>(state_->pipe[0], QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
            char c;
            [[maybe_unused]] auto n = ::read(state_->pipe[0], &c, 1);
            closeWindow();
        });
    }
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->path = std::move(settingsPath);
    state_->attached = state_->pipe[0] >= 0;
}

void SignalEnd::closeWindow() {
    // Not from inside a dialog's loop (its handler would go on after the
    // unload): the dialog closes first, and its handler returns.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->close();
        QTimer::singleShot(50, notifier_.get(), [this] { closeWindow(); });
        return;
    }
    if (close_) close_();
}

void SignalEnd::keep(std::string settingsText) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->text != settingsText) state_->text = std::move(settingsText);
}

void SignalEnd::saved() { state_->saved.store(true); }

}  // namespace desktop
