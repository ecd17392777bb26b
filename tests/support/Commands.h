#pragma once
// The programs as a user runs them: a command line through the shell, what it
// printed and how it ended.
#include <string>

namespace fixtures {

struct Ran {
    int status = -1;  // the exit status; -1 when it did not exit (a signal)
    std::string out, err;
};

// A path in single quotes for the shell (the tests' paths hold no quote).
std::string quote(const std::string& s);

// Runs `command` with sh, collecting its standard output; its standard error
// goes to errPath and is read back.
Ran runCommand(const std::string& command, const std::string& errPath);

}  // namespace fixtures
