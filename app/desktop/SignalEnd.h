#pragma once
// SIGTERM and SIGINT (a session ending, `kill`, Ctrl-C) end the player as
// closing its window does: the window's thread stops the output and writes
// TP.inf. They are taken on a thread of their own, not in a handler, so that
// taking one needs nothing of the window's loop; should the loop not close
// the window within a limit (a handler that never returns), that thread writes
// the settings the window last put aside and ends the process itself.
#include <functional>
#include <memory>
#include <string>

class QSocketNotifier;

namespace desktop {

class SignalEnd {
public:
    // Main thread, first thing, before any other thread starts: blocks the
    // signals, which every thread started later inherits; until a SignalEnd
    // takes them they wait.
    static void blockSignals();

    // Main thread, with the Qt application made: the signals are taken from
    // now on. Until attach() one ends the process at once (nothing to save).
    SignalEnd();
    ~SignalEnd();
    SignalEnd(const SignalEnd&) = delete;
    SignalEnd& operator=(const SignalEnd&) = delete;

    // Window thread, once the settings are read: `close` closes the window (it
    // runs on the window's thread); the fallback writes `settingsPath` (none
    // when empty) with the text last given to keep().
    void attach(std::function<void()> close, std::string settingsPath);
    // Window thread: the settings as the window would write them now.
    void keep(std::string settingsText);
    // Window thread: the window's close has written the settings (or tried to).
    void saved();

    struct State;

private:
    // Window thread: closes the window once no dialog's loop is running.
    void closeWindow();

    std::shared_ptr<State> state_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::function<void()> close_;
};

}  // namespace desktop
