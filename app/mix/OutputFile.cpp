/*
 * Keeps the render's temporary file from outliving an interrupted run. create() opens the file,
 * copies its path into a static buffer, raises the flag and then installs the signal handlers.
 * commit() and discard() lower the flag and put the previous handlers back.
 */
#include "app/mix/OutputFile.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace mix {

namespace {

// What the signal handler may touch: a fixed buffer and a flag.
char gTempPath[8192];
volatile sig_atomic_t gTempLive = 0;

extern "C" void onSignal(int sig) {
    if (gTempLive) ::unlink(gTempPath);
    ::_exit(128 + sig);
}

}  // namespace

bool OutputFile::create(const std::string& given, std::string& why) {
    player::SaveResult r = file_.open(given);
    // The copy needs room for the terminating zero as well: a path of 8191 characters passes, one
    // of 8192 fails.
    if (r && file_.temporaryPath().size() >= sizeof gTempPath) r = {false, std::strerror(ENAMETOOLONG)};
    if (!r) {
        file_.discard();
        why = r.why;
        return false;
    }
    std::memcpy(gTempPath, file_.temporaryPath().c_str(), file_.temporaryPath().size() + 1);
    gTempLive = 1;
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, &oldInt_);
    ::sigaction(SIGTERM, &sa, &oldTerm_);
    handlers_ = true;
    targetExists_ = ::stat(file_.target().c_str(), &target_) == 0;
    return true;
}

bool OutputFile::replaces(const std::string& path) const {
    struct stat st {};
    return targetExists_ && ::stat(path.c_str(), &st) == 0 && st.st_dev == target_.st_dev &&
           st.st_ino == target_.st_ino;
}

bool OutputFile::commit(std::string& why) {
    player::SaveResult r = file_.commit();
    // Lowered only after the commit, so a signal during the flush still removes the temporary
    // file.
    gTempLive = 0;
    restoreHandlers();
    if (!r) why = r.why;
    return r.ok;
}

void OutputFile::discard() {
    gTempLive = 0;
    file_.discard();
    restoreHandlers();
}

void OutputFile::restoreHandlers() {
    // The destructor calls discard() after a commit too; by then there is nothing left to restore.
    if (!handlers_) return;
    ::sigaction(SIGINT, &oldInt_, nullptr);
    ::sigaction(SIGTERM, &oldTerm_, nullptr);
    handlers_ = false;
}

}  // namespace mix
