/*
 * Runs a shell command through popen, taking its standard output from the pipe and its standard
 * error by way of a file.
 */
#include "tests/support/Commands.h"

#include <sys/wait.h>

#include <cstdio>

#include "tests/support/Fixtures.h"

namespace fixtures {

std::string quote(const std::string& s) { return "'" + s + "'"; }

Ran runCommand(const std::string& command, const std::string& errPath) {
    Ran r;
    FILE* p = ::popen((command + " 2>" + quote(errPath)).c_str(), "r");
    if (!p) return r;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
    const int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    // Read only after pclose has waited for the shell to end.
    r.err = readBytes(errPath);
    return r;
}

}  // namespace fixtures
