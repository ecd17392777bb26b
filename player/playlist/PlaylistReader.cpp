// Playlist text: M3L as the player writes it, and M3U, M3U8 and PLS from other
// players. The reader knows no files, so it can be fed any bytes.
#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "kit/Translate.h"
#include "player/playlist/Playlist.h"
#include "player/shell/Text.h"

namespace player {

namespace {

// Limits of an M3L file, kept for every format: a song of the playlist is one
// item, and a file with more items than this is not loaded at all.
constexpr size_t kMaxItems = 201;
// No path is this long: a longer line means the file is not a playlist.
constexpr size_t kMaxLineBytes = 64 * 1024;

std::string trimBlanks(std::string_view s) {
    auto b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) return {};
    return std::string(s.substr(b, s.find_last_not_of(" \t") - b + 1));
}

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

bool endsWithNoCase(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && startsWithNoCase(s.substr(s.size() - suffix.size()), suffix);
}

bool isAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "scheme://" at the start: a URL, not a relative path.
bool hasUrlScheme(std::string_view s) {
    size_t k = s.find("://");
    if (k == std::string_view::npos || k == 0) return false;
    if (!std::isalpha(static_cast<unsigned char>(s[0]))) return false;
    return std::all_of(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(k), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    });
}

}  // namespace

PlaylistFormat playlistFormatOf(const std::string& path) {
    if (endsWithNoCase(path, ".m3u") || endsWithNoCase(path, ".m3u8")) return PlaylistFormat::M3u;
    if (endsWithNoCase(path, ".pls")) return PlaylistFormat::Pls;
    return PlaylistFormat::M3l;
}

std::string fileUrlPath(const std::string& url) {
    if (!startsWithNoCase(url, "file:/")) return {};
    std::string_view rest = std::string_view(url).substr(5);
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        // Only this machine's files: no host, or "localhost".
        size_t slash = rest.find('/');
        if (slash == std::string_view::npos) return {};
        std::string_view host = rest.substr(0, slash);
        if (!host.empty() && !(host.size() == 9 && startsWithNoCase(host, "localhost"))) return {};
        rest.remove_prefix(slash);
    }
    // A query or fragment is no part of a file's name.
    rest = rest.substr(0, std::min(rest.find('?'), rest.find('#')));
    std::string path;
    path.reserve(rest.size());
    for (size_t i = 0; i < rest.size(); ++i) {
        int hi = 0, lo = 0;
        if (rest[i] == '%' && i + 2 < rest.size() && (hi = hexValue(rest[i + 1])) >= 0 &&
            (lo = hexValue(rest[i + 2])) >= 0) {
            char c = static_cast<char>(hi * 16 + lo);
            // An escaped NUL would cut the name short and name another file.
            // Line ends are a name's own: an M3L save carries them escaped.
            if (c == '\0') return {};
            path.push_back(c);
            i += 2;
        } else {
            path.push_back(rest[i]);
        }
    }
    return path;
}

std::string fileUrlOf(const std::string& path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string url = "file://";
    url.reserve(url.size() + path.size() * 3);
    for (unsigned char c : path) {
        if (std::isalnum(c) && c < 0x80) {
            url.push_back(static_cast<char>(c));
        } else if (c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            url.push_back(static_cast<char>(c));
        } else {
            url.push_back('%');
            url.push_back(hex[c >> 4]);
            url.push_back(hex[c & 0xF]);
        }
    }
    return url;
}

std::string m3lLineOf(const std::string& path) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    const bool plain = !path.empty() && path.find_first_of("\r\n") == std::string::npos && !blank(path.front()) &&
                       !blank(path.back()) && !(path.size() >= 2 && path.front() == '"' && path.back() == '"') &&
                       !startsWithNoCase(path, "file:/");
    if (plain) return " " + path;
    if (path.empty() || path[0] != '/') return {};
    return " " + fileUrlOf(path);
}

PlaylistReader::PlaylistReader(PlaylistFormat format, std::string folder)
    : format_(format), folder_(std::move(folder)) {
    if (!folder_.empty() && folder_.back() != '/') folder_.push_back('/');
}

bool PlaylistReader::feed(std::string_view bytes) {
    if (failed_) return false;
    const char* c = bytes.data();
    const char* const end = c + bytes.size();
    while (c < end) {
        // A run of the line's own bytes is taken whole: a file of long
        // comment lines is read at the speed of the scan.
        const char* run = c;
        while (run < end && *run != '\n' && *run != '\r' && *run != '\0') ++run;
        if (run > c) {
            lastWasCr_ = false;
            if (line_.size() + static_cast<size_t>(run - c) > kMaxLineBytes)
                return fail(kit::translate("Reason", "a line too long for a path"));
            line_.append(c, run);
            c = run;
            continue;
        }
        const char ch = *c++;
        if (ch == '\0') return fail(kit::translate("Reason", "not text"));
        if (ch == '\n' && lastWasCr_) {
            lastWasCr_ = false;
            continue;
        }
        lastWasCr_ = ch == '\r';
        if (!endLine())
            return fail(format_ == PlaylistFormat::M3l ? kit::translate("Reason", "over 201 lines")
                                                       : kit::translate("Reason", "over 201 songs"));
    }
    return true;
}

bool PlaylistReader::finish(std::vector<std::string>& out) {
    if (failed_) return false;
    if (!line_.empty() && !endLine())
        return fail(format_ == PlaylistFormat::M3l ? kit::translate("Reason", "over 201 lines")
                                                   : kit::translate("Reason", "over 201 songs"));
    failed_ = true;  // one use
    // PLS numbers its entries; equal numbers keep the file's order.
    std::stable_sort(items_.begin(), items_.end(), [](const Item& a, const Item& b) { return a.number < b.number; });
    out.clear();
    for (Item& item : items_)
        if (!item.text.empty()) out.push_back(std::move(item.text));
    return true;
}

bool PlaylistReader::fail(const std::string& why) {
    if (!failed_) why_ = why;
    failed_ = true;
    return false;
}

bool PlaylistReader::endLine() {
    if (atStart_ && line_.rfind("\xEF\xBB\xBF", 0) == 0) line_.erase(0, 3);  // UTF-8 byte order mark
    std::string item = trimBlanks(line_);
    line_.clear();
    if (item.empty()) return true;
    // The first line names the format whatever the file is called.
    if (atStart_) {
        if (startsWithNoCase(item, "#EXTM3U")) format_ = PlaylistFormat::M3u;
        if (startsWithNoCase(item, "[playlist]")) format_ = PlaylistFormat::Pls;
    }
    atStart_ = false;
    int64_t number = 0;
    switch (format_) {
        case PlaylistFormat::M3l:
            break;
        case PlaylistFormat::M3u:
            // #EXTM3U, #EXTINF and every other comment or directive.
            if (item[0] == '#') return true;
            break;
        case PlaylistFormat::Pls: {
            // FileN=... ; titles, lengths, the entry count and sections are not songs.
            size_t eq = item.find('=');
            if (eq == std::string::npos || !startsWithNoCase(item, "file")) return true;
            std::string key = trimBlanks(std::string_view(item).substr(4, eq - 4));
            if (key.empty() || key.size() > 9 ||
                !std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; }))
                return true;
            number = std::stoll(key);
            item = trimBlanks(std::string_view(item).substr(eq + 1));
            if (item.empty()) return true;
            break;
        }
    }
    if (item.size() >= 2 && item.front() == '"' && item.back() == '"') item = item.substr(1, item.size() - 2);
    if (items_.size() == kMaxItems) return false;
    items_.push_back({number, resolve(item)});
    return true;
}

// A song of a playlist as a path: file:// URLs decoded, a relative path put in
// the playlist's folder, as the playlist's own author meant it wherever the
// player runs from. Empty when it cannot name a local file.
std::string PlaylistReader::resolve(const std::string& item) const {
    if (startsWithNoCase(item, "file:/")) return fileUrlPath(item);
    // Other URLs (streams) are no files: left as they stand, the probe refuses them.
    if (item[0] == '/' || hasUrlScheme(item) || folder_.empty()) return item;
    std::string_view rel = item;
    while (rel.substr(0, 2) == "./") rel.remove_prefix(2);
    // A line in the 8-bit code page joined to a UTF-8 folder would be neither;
    // the line is converted on its own so that the folder stays as it is.
    if (!isAscii(folder_) && !isValidUtf8(std::string(rel))) return folder_ + fromFileText(std::string(rel));
    return folder_ + std::string(rel);
}

bool parsePlaylist(std::string_view bytes, PlaylistFormat format, const std::string& folder,
                   std::vector<std::string>& out) {
    PlaylistReader reader(format, folder);
    return reader.feed(bytes) && reader.finish(out);
}

}  // namespace player
