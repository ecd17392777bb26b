#pragma once
// Whether a test that plays in real time can hold it to its timing here.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace fixtures {

// False, with why, under ThreadSanitizer (ten times slower: such a run is for
// its races) or on a machine with more runnable threads than cores, which
// starve any thread of normal priority (a loaded desktop has about one a core).
inline bool timingCheckable(std::string& why) {
#if defined(__SANITIZE_THREAD__)
    why = "timing not checked under ThreadSanitizer";
    return false;
#endif
    double load[1] = {0};
    if (getloadavg(load, 1) == 1 && load[0] > 1.5 * std::thread::hardware_concurrency()) {
        why = "load average " + std::to_string(load[0]) + " on " + std::to_string(std::thread::hardware_concurrency()) +
              " cores: timing not checked";
        return false;
    }
    return true;
}

// Why the machine may have kept a real-time take's threads from the CPU: a
// load average above one runnable thread a core, or what the take saw itself
// (`seen`, when not empty: a sleep that overran, a thread kept waiting).
// Empty when neither: a failure then is the player's.
inline std::string busyMachine(const std::string& seen = "") {
    std::string why = seen;
    double load[1] = {0};
    const unsigned cores = std::thread::hardware_concurrency();
    if (getloadavg(load, 1) == 1 && load[0] > cores)
        why += (why.empty() ? "" : ", ") +
               ("load average " + std::to_string(load[0]) + " on " + std::to_string(cores) + " cores");
    return why;
}

// How long the calling thread has waited, runnable, for a CPU (the
// scheduler's run delay), in ms; 0 where the kernel does not say.
inline double runQueueWaitMs() {
    std::ifstream f("/proc/thread-self/schedstat");
    double runNs = 0, waitNs = 0;
    return f >> runNs >> waitNs ? waitNs / 1e6 : 0.0;
}

// What a take saw of the machine: set heldUp (busyMachine()) once it has played.
struct Take {
    std::string heldUp;
};

// Runs a real-time check as up to three takes. A take that fails while the
// machine was busy (Take::heldUp) is taken again; on a quiet machine the
// first take's verdict stands, failures and all. Busy in every failed take,
// the test is skipped with why: it can only be judged on a quieter machine.
inline void onAQuietMachine(const std::function<void(Take&)>& take) {
    for (int n = 1;; ++n) {
        Take t;
        ::testing::TestPartResultArray results;
        {
            ::testing::ScopedFakeTestPartResultReporter reporter(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
            take(t);
        }
        std::string failure;
        for (int i = 0; i < results.size() && failure.empty(); ++i)
            if (results.GetTestPartResult(i).failed()) failure = results.GetTestPartResult(i).summary();
        if (!failure.empty() && !t.heldUp.empty()) {
            ::testing::Test::RecordProperty("busy_take_" + std::to_string(n), t.heldUp);
            if (n < 3) continue;
            GTEST_SKIP() << "failed in three takes, each on a busy machine (" << t.heldUp << "); the last: " << failure;
        }
        for (int i = 0; i < results.size(); ++i) {
            const ::testing::TestPartResult& r = results.GetTestPartResult(i);
            GTEST_MESSAGE_AT_(r.file_name() ? r.file_name() : "", r.line_number(), r.message(), r.type());
        }
        return;
    }
}

}  // namespace fixtures
