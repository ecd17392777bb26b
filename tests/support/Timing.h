#pragma once
// Whether a test that plays in real time can hold it to its timing here.
#include <cstdlib>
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

}  // namespace fixtures
