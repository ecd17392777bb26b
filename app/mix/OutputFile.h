#pragma once
// The file the mix goes to: written whole beside the output and renamed over
// it, so a failed or interrupted render leaves the old file as it was.
#include <sys/stat.h>

#include <csignal>
#include <string>

#include "player/shell/Text.h"

namespace mix {

// A ReplacingFile whose temporary file is removed unless it was renamed into
// place; also on SIGINT and SIGTERM, from the signal handler itself, while one
// is live (one at a time in a process).
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile() { discard(); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // A new file beside the one `given` names (or will name); false with the
    // reason when none can be made, or `given` is no regular file or new name.
    bool create(const std::string& given, std::string& why);
    // The temporary file the render writes.
    const std::string& path() const { return file_.temporaryPath(); }
    // Whether `path` is the file the mix replaces (through a link, its
    // target): an input that would be read while it is being replaced.
    bool replaces(const std::string& path) const;
    // Flushes the finished file to disk and renames it over the target.
    bool commit(std::string& why);
    void discard();

private:
    void restoreHandlers();

    player::ReplacingFile file_;
    struct stat target_ {};
    bool targetExists_ = false;
    struct sigaction oldInt_ {
    }, oldTerm_{};
    bool handlers_ = false;
};

}  // namespace mix
