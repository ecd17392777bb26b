#include "player/shell/Text.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kit/Translate.h"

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
std::string kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return kit::translate("Reason", "a folder");
    if (S_ISFIFO(mode)) return kit::translate("Reason", "a FIFO");
    if (S_ISCHR(mode) || S_ISBLK(mode)) return kit::translate("Reason", "a device");
    if (S_ISSOCK(mode)) return kit::translate("Reason", "a socket");
    return kit::translate("Reason", "not a regular file");
}

SaveResult failed(std::string why) { return SaveResult{false, std::move(why)}; }
SaveResult failedErrno() { return failed(std::strerror(errno)); }

// What a save of `given` replaces: the file itself, the regular file a link
// names (settings kept with the user's other dotfiles stay a link), or a new
// name; *old is filled and *exists set when there is a file. Anything else is refused.
SaveResult resolveTarget(const std::string& given, std::string& target, struct stat* old, bool* exists) {
    if (exists) *exists = false;
    struct stat st {};
    if (::lstat(given.c_str(), &st) != 0) {
        if (errno != ENOENT) return failedErrno();
        target = given;
        return SaveResult{true, {}};
    }
    if (S_ISREG(st.st_mode)) {
        target = given;
        if (old) *old = st;
        if (exists) *exists = true;
        return SaveResult{true, {}};
    }
    if (!S_ISLNK(st.st_mode)) {
        // Kept as the readers say it.
        return failed(S_ISDIR(st.st_mode) ? kit::translate("Reason", "a folder")
                                          : kit::translate("Reason", "not a regular file"));
    }
    if (::stat(given.c_str(), &st) != 0)
        return failed(errno == ENOENT ? kit::translate("Reason", "a link to nothing") : std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        return failed(kit::withArgs(kit::translate("Reason", "a link to %1"), {kindOf(st.st_mode)}));
    char* real = ::realpath(given.c_str(), nullptr);
    if (!real) return failedErrno();
    target = real;
    std::free(real);
    if (old) *old = st;
    if (exists) *exists = true;
    return SaveResult{true, {}};
}

// Six characters after the mark, as mkstemp gives them (removeStaleTemporaries knows the form).
std::string randomSuffix() {
    static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::atomic<uint64_t> counter{0};
    uint64_t v = (static_cast<uint64_t>(::getpid()) << 40) ^
                 static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                 (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
    std::string s(6, 'A');
    for (char& c : s) {
        v = v * 6364136223846793005ull + 1442695040888963407ull;
        c = kChars[(v >> 33) % (sizeof kChars - 1)];
    }
    return s;
}
}  // namespace

ReplacingFile::~ReplacingFile() { discard(); }

SaveResult ReplacingFile::open(const std::string& path) {
    discard();
    struct stat old {};
    bool replacing = false;
    std::string target;
    if (SaveResult r = resolveTarget(path, target, &old, &replacing); !r) return r;
    // A new file is made as any other: 0666 less the umask. A replacement
    // stays private until commit() gives it the old file's mode (a writer
    // that opens it by name could not, were that mode read-only).
    const mode_t mode = replacing ? 0600 : 0666;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string tmp = target + kTempMark + randomSuffix();
        int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return failedErrno();
        fd_ = fd;
        tmp_ = std::move(tmp);
        target_ = std::move(target);
        replacing_ = replacing;
        oldUid_ = old.st_uid;
        oldGid_ = old.st_gid;
        oldMode_ = old.st_mode & 07777;
        return SaveResult{true, {}};
    }
    return failed(std::strerror(EEXIST));
}

SaveResult ReplacingFile::write(const std::string& bytes) {
    if (fd_ < 0) return failed(std::strerror(EBADF));
    const char* data = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t w = ::write(fd_, data, left);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return failedErrno();
        if (w == 0) return failed(std::strerror(ENOSPC));
        data += w;
        left -= static_cast<size_t>(w);
    }
    return SaveResult{true, {}};
}

SaveResult ReplacingFile::commit() {
    if (fd_ < 0) return failed(std::strerror(EBADF));
    // On disk before the rename, so a power cut leaves the old file or the new one whole
    // (also what another writer put into the temporary file through its own descriptor).
    if (replacing_) {
        // Owner first (a change of owner clears set-id bits). Where the
        // system allows neither, the file is this user's, as a new one would be.
        const bool other = oldUid_ != ::geteuid() || oldGid_ != ::getegid();
        if (other && ::fchown(fd_, oldUid_, oldGid_) != 0 && ::fchown(fd_, static_cast<uid_t>(-1), oldGid_) != 0) {
        }
        ::fchmod(fd_, oldMode_);
    }
    SaveResult r{true, {}};
    if (::fsync(fd_) != 0) r = failedErrno();
    if (::close(fd_) != 0 && r) r = failedErrno();
    fd_ = -1;
    if (r && std::rename(tmp_.c_str(), target_.c_str()) != 0) r = failedErrno();
    if (!r) {
        discard();
        return r;
    }
    tmp_.clear();
    // And the rename itself on disk.
    syncFolderOf(target_);
    return r;
}

void ReplacingFile::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!tmp_.empty()) ::unlink(tmp_.c_str());
    tmp_.clear();
}

SaveResult writeFileReplacing(const std::string& path, const std::string& content) {
    ReplacingFile file;
    SaveResult r = file.open(path);
    if (r) r = file.write(content);
    if (r) r = file.commit();
    return r;
}

void removeStaleTemporaries(const std::string& given) {
    std::string path;
    if (!resolveTarget(given, path, nullptr, nullptr)) return;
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

RegularFile::RegularFile(const std::string& path) {
    // Non-blocking, so that a FIFO or a device cannot hold the open.
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) {
        why_ = std::strerror(errno);
        return;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        why_ =
            S_ISDIR(st.st_mode) ? kit::translate("Reason", "a folder") : kit::translate("Reason", "not a regular file");
        ::close(fd_);
        fd_ = -1;
        return;
    }
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
}

RegularFile::~RegularFile() {
    if (stream_)
        std::fclose(stream_);  // closes fd_ too
    else if (fd_ >= 0)
        ::close(fd_);
}

std::FILE* RegularFile::stream() {
    if (!stream_ && fd_ >= 0) stream_ = ::fdopen(fd_, "rb");
    return stream_;
}

}  // namespace player
