#include "player/transport/Refusal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "player/shell/Text.h"

namespace player {

std::string fileProblem(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::strerror(errno);
    if (S_ISDIR(st.st_mode)) return "a folder";
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    if (st.st_size == 0) return "empty";
    if (::access(path.c_str(), R_OK) != 0) return std::strerror(errno);
    return {};
}

std::string whySongRefused(const std::string& path) {
    std::string problem = fileProblem(path);
    return problem.empty() ? "not audio" : problem;
}

std::string whyPlaylistRefused(const std::string& path) {
    std::string why;
    int fd = openRegularFile(path, &why);
    if (fd < 0) return why;
    size_t lines = 0, line = 0;
    bool blank = true;
    char buf[8192];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) {
        for (ssize_t i = 0; i < n; ++i) {
            char c = buf[i];
            if (c == '\0') {
                ::close(fd);
                return "not text";
            }
            if (c == '\n' || c == '\r') {
                lines += !blank;
                blank = true;
                line = 0;
            } else {
                blank = blank && (c == ' ' || c == '\t');
                if (++line > 64 * 1024) {
                    ::close(fd);
                    return "a line too long for a path";
                }
            }
        }
    }
    ::close(fd);
    lines += !blank;
    if (n < 0) return std::strerror(errno);
    if (lines > 201) return "over 201 lines";
    return "not a playlist";
}

}  // namespace player
