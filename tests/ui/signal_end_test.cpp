// SIGTERM (a session ending, kill) ends the player with its settings written:
// through the window's loop when it is free, from the signals' own thread when
// the loop does not get to it (a handler that never returns).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <string>

#include "app/desktop/SignalEnd.h"
#include "player/shell/Text.h"
#include "tests/support/CaseNames.h"
#include "tests/support/Fixtures.h"

namespace {

enum class Loop { NotAttached, Free, Stuck };

struct SignalCase {
    const char* name;
    Loop loop;
    int status;            // the process's exit status
    const char* settings;  // what the settings file holds after; empty: none
};
std::string caseName(const SignalCase& c) { return c.name; }
void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class SignalEndTest : public testing::TestWithParam<SignalCase> {};

// Runs in the death test's child (forked: it is the only thread, as corvane's
// main thread is when it blocks the signals).
[[noreturn]] void endBySignal(const SignalCase& c, const std::string& path) {
    desktop::SignalEnd::blockSignals();
    desktop::SignalEnd end;
    if (c.loop != Loop::NotAttached) {
        end.attach(
            [&] {
                if (c.loop == Loop::Stuck)
                    for (;;) ::pause();
                player::writeFileReplacing(path, "as the window closed\n");
                end.saved();
                QCoreApplication::quit();
            },
            path);
        end.keep("as the window last put aside\n");
    }
    ::kill(::getpid(), SIGTERM);
    QCoreApplication::exec();
    // Left as the window closed it (Qt's own teardown is not what is tested).
    ::_exit(0);
}

TEST_P(SignalEndTest, EndsTheProcessWithTheSettingsWritten) {
    const SignalCase c = GetParam();
    fixtures::TempDir dir;
    const std::string path = dir.file("TP.inf");
    EXPECT_EXIT(endBySignal(c, path), testing::ExitedWithCode(c.status), "");
    EXPECT_EQ(fixtures::readBytes(path), c.settings);
}

INSTANTIATE_TEST_SUITE_P(Loops, SignalEndTest,
                         testing::Values(SignalCase{"BeforeTheWindowIsUp", Loop::NotAttached, 128 + SIGTERM, ""},
                                         SignalCase{"LoopFree", Loop::Free, 0, "as the window closed\n"},
                                         SignalCase{"LoopStuck", Loop::Stuck, 128 + SIGTERM,
                                                    "as the window last put aside\n"}),
                         fixtures::ByCaseName());

}  // namespace
