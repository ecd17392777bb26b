/*
 * Puts into words why a file was refused, by examining that file again. For a song the file system
 * is asked first and a fixed phrase stands in when it has no objection; for a playlist the reader
 * runs once more and its own message is passed on.
 */
#include "player/transport/Refusal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "kit/Translate.h"
#include "player/playlist/Playlist.h"

namespace player {

std::string fileProblem(const std::string& path) {
    struct stat st {};
    // stat follows symbolic links, so the checks below judge the link's target.
    if (::stat(path.c_str(), &st) != 0) return std::strerror(errno);
    if (S_ISDIR(st.st_mode)) return kit::translate("Reason", "a folder");
    if (!S_ISREG(st.st_mode)) return kit::translate("Reason", "not a regular file");
    if (st.st_size == 0) return kit::translate("Reason", "empty");
    if (::access(path.c_str(), R_OK) != 0) return std::strerror(errno);
    return {};
}

std::string whySongRefused(const std::string& path) {
    std::string problem = fileProblem(path);
    return problem.empty() ? kit::translate("Reason", "not audio") : problem;
}

std::string whyPlaylistRefused(const std::string& path) {
    std::vector<std::string> lines;
    std::string why;
    if (readPlaylistFile(path, lines, &why)) return kit::translate("Reason", "not a playlist");
    return why;
}

}  // namespace player
