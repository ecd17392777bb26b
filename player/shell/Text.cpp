#include "player/shell/Text.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace player {

bool isValidUtf8(const std::string& s) {
    size_t i = 0, n = s.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (len == 0 || i + len > n) return false;
        uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        for (int k = 1; k < len; ++k) {
            unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d >> 6) != 0x2) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        static const uint32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

namespace {
void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Windows-1252 0x80..0x9F; the rest of the upper half is Latin-1.
const uint16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
}  // namespace

std::string fromFileText(const std::string& bytes) {
    if (isValidUtf8(bytes)) return bytes;
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        uint32_t cp = c < 0x80 ? c : c < 0xA0 ? kCp1252High[c - 0x80] : c;
        appendUtf8(out, cp);
    }
    return out;
}

std::string upperCase(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 'a' && c <= 'z') {
            out.push_back(static_cast<char>(c - 32));
        } else if (c == 0xC3 && i + 1 < s.size()) {
            // Latin-1 letters U+00E0..U+00FE (but U+00F7) have capitals 0x20 lower.
            unsigned char d = static_cast<unsigned char>(s[i + 1]);
            out.push_back(static_cast<char>(c));
            out.push_back(static_cast<char>(d >= 0xA0 && d <= 0xBE && d != 0xB7 ? d - 0x20 : d));
            ++i;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

size_t charCount(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::string trimSpaces(const std::string& s) {
    auto b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

std::string fileNameOf(const std::string& path) {
    auto k = path.find_last_of('/');
    return k == std::string::npos ? path : path.substr(k + 1);
}

std::string folderOf(const std::string& path) {
    auto k = path.find_last_of('/');
    return k == std::string::npos ? std::string() : path.substr(0, k);
}

namespace {
constexpr const char* kTempMark = ".tmp-";

std::string folderForSync(const std::string& path) {
    std::string dir = folderOf(path);
    if (path.find('/') == std::string::npos) return ".";
    return dir.empty() ? std::string("/") : dir;
}
}  // namespace

bool syncFolderOf(const std::string& path) {
    int dir = ::open(folderForSync(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
    bool ok = ::fsync(dir) == 0 || errno == EINVAL;  // some file systems cannot sync a folder
    ::close(dir);
    return ok;
}

namespace {
// A link to the file (settings kept with the user's other dotfiles) stays a
// link: the file it names is the one replaced, and its temporaries lie beside it.
std::string replacedPath(const std::string& given) {
    struct stat link {};
    if (::lstat(given.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return given;
    char* real = ::realpath(given.c_str(), nullptr);
    if (!real) return given;
    std::string path = real;
    std::free(real);
    return path;
}
}  // namespace

bool writeFileReplacing(const std::string& given, const std::string& content) {
    const std::string path = replacedPath(given);
    std::string tmp = path + kTempMark + "XXXXXX";
    int fd = mkstemp(tmp.data());
    if (fd < 0) return false;
    const char* data = content.data();
    size_t left = content.size();
    bool ok = true;
    while (left > 0) {
        ssize_t w = ::write(fd, data, left);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            ok = false;
            break;
        }
        data += w;
        left -= static_cast<size_t>(w);
    }
    // On disk before the rename, so a power cut leaves the old file or the new one whole.
    if (ok && ::fsync(fd) != 0) ok = false;
    // The file keeps the usual permissions of a user's document.
    if (ok) ::fchmod(fd, 0644);
    if (::close(fd) != 0) ok = false;
    if (ok && std::rename(tmp.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) std::remove(tmp.c_str());
    // And the rename itself on disk.
    if (ok) syncFolderOf(path);
    return ok;
}

void removeStaleTemporaries(const std::string& given) {
    const std::string path = replacedPath(given);
    const std::string dir = folderForSync(path);
    const std::string prefix = fileNameOf(path) + kTempMark;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        // Only the names mkstemp gives our own writer: the prefix and six characters.
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
        struct stat st {};
        if (::fstatat(::dirfd(d), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
        ::unlinkat(::dirfd(d), name.c_str(), 0);
    }
    ::closedir(d);
}

int openRegularFile(const std::string& path, std::string* why) {
    // Non-blocking, so that a FIFO or a device cannot hold the open.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (why) *why = std::strerror(errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (why) *why = S_ISDIR(st.st_mode) ? "a folder" : "not a regular file";
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

}  // namespace player
