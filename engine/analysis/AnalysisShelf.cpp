/*
 * Measures songs on background workers and hands each result on as text to be saved, so that a
 * song with the same path, size and modification time can be read back instead of decoded again. A
 * path goes from want() through the shelf's queue to analyse() on a worker, which tries the cache
 * file first and decodes only on a miss; find() then gives the result on the loop's thread. The
 * file's name is only a hash, so the text repeats path, size and time, and a collision counts as a
 * miss. cacheText() and fromCacheText() must list the same fields in the same order.
 */
#include "engine/analysis/AnalysisShelf.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "engine/analysis/Analyse.h"

namespace engine {

namespace {

// Raised whenever what analyseFile finds changes, so older files are measured again.
constexpr const char* kHeader = "corvane-analysis 1";
// Hex doubles the path, so one of 4096 bytes takes 8192 characters here; a cache file over the
// limit counts as a miss.
constexpr size_t kMaxCacheBytes = 64 * 1024;
constexpr unsigned kMaxWorkers = 16;

// Takes the running hash and returns it, so that calls chain over several fields; the product
// wraps at 64 bits.
uint64_t fnv1a(uint64_t h, const void* data, size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
    return h;
}

// Keeps a newline in a path or album name from breaking the line format: "a" and a newline become
// "610a". The loop's unsigned char matters, as a negative char would index outside the digits.
std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * bytes.size());
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::optional<std::string> unhex(std::string_view s) {
    if (s.size() % 2) return std::nullopt;
    std::string out;
    out.reserve(s.size() / 2);
    for (size_t i = 0; i < s.size(); i += 2) {
        unsigned v = 0;
        // from_chars stops at the first character that is no digit: "4g" reads as 4 with end one
        // short, which the next line refuses.
        auto [end, ec] = std::from_chars(s.data() + i, s.data() + i + 2, v, 16);
        if (ec != std::errc() || end != s.data() + i + 2) return std::nullopt;
        out += static_cast<char>(v);
    }
    return out;
}

// Shortest text that reads back as the same double, whatever the locale; NaN as "nan".
std::string number(double v) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, end) : "nan";
}

// The whole text must be the number. On false `out` may have changed all the same: "12x" leaves 12
// in an integer.
template <typename T>
bool parse(std::string_view s, T& out) {
    if (s.empty()) return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

bool makeFolders(const std::string& folder) {
    // Makes each parent in turn: "/a/b" gives "/a", then "/a/b". Starting at 1 steps over the
    // root's slash.
    for (size_t at = 1; at <= folder.size(); ++at) {
        if (at != folder.size() && folder[at] != '/') continue;
        if (::mkdir(folder.substr(0, at).c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    // mkdir reports EEXIST for a plain file of that name too, so the end result is checked.
    struct stat st {};
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A regular file's bytes, up to `limit`; nullopt for anything else.
std::optional<std::string> readSmallFile(const std::string& path, size_t limit) {
    // O_NONBLOCK keeps the open from waiting on a FIFO without a writer, and O_NOFOLLOW refuses a
    // symbolic link as the last part of the path.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> out;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<size_t>(st.st_size) <= limit) {
        std::string bytes(static_cast<size_t>(st.st_size), '\0');
        size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        // A file that shrank after fstat, or a failed read, leaves got short and gives nullopt,
        // not a part of the text.
        if (got == bytes.size()) out = std::move(bytes);
    }
    ::close(fd);
    return out;
}

struct FileKey {
    int64_t size = 0, mtimeNs = 0;
    bool operator==(const FileKey&) const = default;
};

// Follows symbolic links, so the key is that of the target. Without a key nothing is cached.
std::optional<FileKey> keyOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return FileKey{st.st_size, int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec};
}

std::string cacheFileOf(const std::string& folder, const std::string& path, const FileKey& key) {
    uint64_t h = 0xcbf29ce484222325ull;
    h = fnv1a(h, path.data(), path.size() + 1);  // the NUL keeps path and size apart
    h = fnv1a(h, &key.size, sizeof key.size);
    h = fnv1a(h, &key.mtimeNs, sizeof key.mtimeNs);
    // The slash, 16 digits, ".txt" and the NUL take 22 bytes.
    char name[32];
    std::snprintf(name, sizeof name, "/%016" PRIx64 ".txt", h);
    return folder + name;
}

// Zero asks for one worker per core, and hardware_concurrency() may itself return 0 when it can't
// tell. The cap holds for both: 32 gives 16.
unsigned workerCount(unsigned asked) {
    if (asked == 0) asked = std::max(1u, std::thread::hardware_concurrency());
    return std::min(asked, kMaxWorkers);
}

}  // namespace

// A relative or empty variable is passed over; with neither usable the result is empty, which as
// the shelf's folder turns caching off.
std::string analysisCacheFolder() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache && cache[0] == '/') return std::string(cache) + "/corvane/analysis";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.cache/corvane/analysis";
    return {};
}

std::string cacheText(const std::string& path, int64_t size, int64_t mtimeNs, const kit::SongAnalysis& a) {
    std::string t = std::string(kHeader) + "\n";
    t += "path " + hex(path) + "\n";
    t += "size " + std::to_string(size) + "\n";
    t += "mtime " + std::to_string(mtimeNs) + "\n";
    t += "start " + number(a.soundStartMs) + "\n";
    t += "end " + number(a.soundEndMs) + "\n";
    t += "length " + number(a.lengthMs) + "\n";
    t += "loudness " + number(a.loudnessLufs) + "\n";
    t += "true-peak " + number(a.truePeakDbtp) + "\n";
    t += "tag-track-gain " + number(a.tagTrackGainDb) + "\n";
    t += "tag-track-peak " + number(a.tagTrackPeak) + "\n";
    t += "tag-album-gain " + number(a.tagAlbumGainDb) + "\n";
    t += "tag-album-peak " + number(a.tagAlbumPeak) + "\n";
    t += "album " + hex(a.album) + "\n";
    return t;
}

std::optional<kit::SongAnalysis> fromCacheText(const std::string& text, const std::string& path, int64_t size,
                                               int64_t mtimeNs) {
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != kHeader) return std::nullopt;
    // Every field, in this order, each once: anything else is a damaged file.
    auto field = [&](const char* key) -> std::optional<std::string> {
        // getline sets eof when no newline ends the line, so an album cut from "6162" to "61" is
        // refused, not read as a shorter name.
        if (!std::getline(in, line) || in.eof()) return std::nullopt;  // the last line too ends in a newline
        const std::string prefix = std::string(key) + " ";
        if (line.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
        return line.substr(prefix.size());
    };
    auto integer = [&](const char* key, int64_t want) {
        auto v = field(key);
        int64_t n = 0;
        return v && parse(*v, n) && n == want;
    };
    // NaN must be refused for the times, since every comparison in the range check below would be
    // false for it and let it through. `into` changes only on success.
    auto real = [&](const char* key, double& into, bool mayBeNan) {
        auto v = field(key);
        double d = 0.0;
        if (!v || !parse(*v, d) || std::isinf(d) || (std::isnan(d) && !mayBeNan)) return false;
        into = d;
        return true;
    };
    auto p = field("path");
    // Broken hex gives nullopt, which never equals the path, so it is refused here as well.
    if (!p || unhex(*p) != path) return std::nullopt;
    if (!integer("size", size) || !integer("mtime", mtimeNs)) return std::nullopt;
    kit::SongAnalysis a;
    if (!real("start", a.soundStartMs, false) || !real("end", a.soundEndMs, false) ||
        !real("length", a.lengthMs, false) || !real("loudness", a.loudnessLufs, true) ||
        !real("true-peak", a.truePeakDbtp, true) || !real("tag-track-gain", a.tagTrackGainDb, true) ||
        !real("tag-track-peak", a.tagTrackPeak, true) || !real("tag-album-gain", a.tagAlbumGainDb, true) ||
        !real("tag-album-peak", a.tagAlbumPeak, true))
        return std::nullopt;
    // The end may pass the length by up to 1 ms: with a length of 1000, 1000.5 is accepted and
    // 1001.5 is not.
    if (a.soundStartMs < 0 || a.soundEndMs < 0 || a.lengthMs < 0 || a.soundEndMs > a.lengthMs + 1.0)
        return std::nullopt;
    auto album = field("album");
    if (!album) return std::nullopt;
    auto name = unhex(*album);
    if (!name) return std::nullopt;
    a.album = std::move(*name);
    if (std::getline(in, line)) return std::nullopt;  // more than was written
    return a;
}

// Music is measured with what the desktop leaves over: never ahead of the
// window, the sound server or a build.
AnalysisShelf::AnalysisShelf(kit::EventLoop& loop, std::string cacheFolder, Save save, unsigned workers)
    : folder_(std::move(cacheFolder)),
      save_(std::move(save)),
      shelf_(
          loop, {.name = "analysis", .count = workerCount(workers), .idle = true},
          [this](const std::string& path, const std::atomic<bool>& stopping) { return analyse(path, stopping); },
          [this] {
              // Looked up at each call, so the handler may be set after construction. One call can
              // stand for several results.
              if (onAnalysed) onAnalysed();
          }) {}

// The shelf never forgets a path it was asked for, so a song changed later is not measured again
// while this shelf lives.
void AnalysisShelf::want(const std::vector<std::string>& paths) { shelf_.want(paths); }

const kit::SongAnalysis* AnalysisShelf::find(const std::string& path) const { return shelf_.find(path); }

// Runs on the workers, several at once if there are more than one, so save_ can be called from
// different threads at the same time.
kit::SongAnalysis AnalysisShelf::analyse(const std::string& path, const std::atomic<bool>& stopping) {
    const std::optional<FileKey> key = keyOf(path);
    // An empty name means no caching; a name that isn't empty also proves that key holds a value
    // for the uses below.
    const std::string cacheFile = key && !folder_.empty() ? cacheFileOf(folder_, path, *key) : std::string();
    if (!cacheFile.empty())
        if (auto text = readSmallFile(cacheFile, kMaxCacheBytes))
            if (auto a = fromCacheText(*text, path, key->size, key->mtimeNs)) return *a;
    // Once stopping is set this may hold only part of the song, so the check below keeps it from
    // being saved as a full result.
    kit::SongAnalysis a = analyseFile(path, &stopping);
    // Kept only when the file stayed as it was while it was decoded.
    if (!cacheFile.empty() && save_ && !stopping && keyOf(path) == key && makeFolders(folder_))
        save_(cacheFile, cacheText(path, key->size, key->mtimeNs, a));
    return a;
}

}  // namespace engine
