// What the player takes from the desktop: local files, as paths or file://
// URIs, of the kinds Open reads.
#include "app/desktop/Uris.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "player/playlist/Playlist.h"

namespace desktop {

bool hasScheme(const std::string& s) {
    size_t colon = s.find(':');
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
    return std::all_of(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    });
}

bool isFileUri(const std::string& s) { return s.size() > 5 && hasScheme(s) && s.compare(0, 5, "file:") == 0; }

namespace {
std::string currentFolder() {
    std::error_code ec;
    return std::filesystem::current_path(ec).string();
}
}  // namespace

// The songs the probe reads (MP3, WAV, FLAC, Ogg Vorbis, Opus) and the
// playlists the reader reads (M3L, M3U, M3U8, PLS); the desktop entry lists
// the same, which a test holds it to.
QStringList supportedMimeTypes() {
    return {
        QStringLiteral("audio/mpeg"),       QStringLiteral("audio/x-wav"),        QStringLiteral("audio/wav"),
        QStringLiteral("audio/flac"),       QStringLiteral("audio/ogg"),          QStringLiteral("audio/x-vorbis+ogg"),
        QStringLiteral("audio/x-opus+ogg"), QStringLiteral("audio/x-mpegurl"),    QStringLiteral("audio/mpegurl"),
        QStringLiteral("audio/x-scpls"),    QStringLiteral("audio/x-corvane-m3l")};
}

// Open takes absolute paths and file:// URIs; the desktop entry's %F hands it files.
QStringList supportedUriSchemes() { return {QStringLiteral("file")}; }

// Local files only: a URI of another scheme names nothing this player can read.
std::vector<std::string> localPaths(const std::vector<std::string>& items) {
    std::vector<std::string> out;
    for (const std::string& s : items) {
        if (s.empty()) continue;
        if (hasScheme(s) && s.find(':') == s.find("://")) {
            if (std::string path = isFileUri(s) ? player::fileUrlPath(s) : std::string(); !path.empty())
                out.push_back(path);
            continue;
        }
        // As bytes: a name that is not UTF-8 is still the file's own.
        std::filesystem::path p = s[0] == '/' ? std::filesystem::path(s) : std::filesystem::path(currentFolder()) / s;
        std::string clean = p.lexically_normal().string();
        if (clean.size() > 1 && clean.back() == '/') clean.pop_back();
        out.push_back(clean);
    }
    return out;
}

}  // namespace desktop
