#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "player/playlist/Playlist.h"
#include "player/shell/Painel.h"
#include "player/shell/Text.h"

namespace player {

namespace {
const char* const kPlaylistFilter = "PlayList Files (M3L)|*.m3l";
constexpr int kMaxSavedRows = 200;
constexpr size_t kMaxReadLines = 201;
// No path is this long: a longer line means the file is not a playlist.
constexpr size_t kMaxLineBytes = 64 * 1024;

std::string trimBlanks(const std::string& s) {
    auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

}  // namespace

// Reads the non-empty lines of an M3L file, blanks at both ends and enclosing
// quotes removed, as they stand in the file (bytes). LF, CRLF or CR end a line.
// False when the file cannot be read, is not text, or has too many lines.
bool readPlaylistFile(const std::string& path, std::vector<std::string>& out) {
    // Only a regular file: a FIFO would hold the open for ever.
    int fd = openRegularFile(path);
    if (fd < 0) return false;
    std::unique_ptr<FILE, int (*)(FILE*)> file(::fdopen(fd, "rb"), &std::fclose);
    if (!file) {
        ::close(fd);
        return false;
    }
    std::vector<std::string> lines;
    std::string line;
    bool atStart = true;
    auto endLine = [&]() {
        if (atStart && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);  // UTF-8 byte order mark
        atStart = false;
        std::string item = trimBlanks(line);
        line.clear();
        if (item.empty()) return true;
        if (item.size() >= 2 && item.front() == '"' && item.back() == '"') item = item.substr(1, item.size() - 2);
        lines.push_back(std::move(item));
        return lines.size() <= kMaxReadLines;
    };
    char buf[8192];
    bool lastWasCr = false;
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, file.get())) > 0) {
        for (size_t i = 0; i < n; ++i) {
            char c = buf[i];
            if (c == '\0') return false;
            if (c == '\n' && lastWasCr) {
                lastWasCr = false;
                continue;
            }
            lastWasCr = c == '\r';
            if (c == '\n' || c == '\r') {
                if (!endLine()) return false;
            } else {
                line.push_back(c);
                if (line.size() > kMaxLineBytes) return false;
            }
        }
    }
    if (std::ferror(file.get())) return false;
    if (!line.empty() && !endLine()) return false;
    out = std::move(lines);
    return true;
}

// Tries a line on the probe: as UTF-8, or in the 8-bit code page when it is not
// valid UTF-8, and then as the bytes themselves (a file name in a legacy
// encoding). Returns the text the row shows, empty when the probe refused it.
std::string probeLine(Painel& p, const std::string& line) {
    std::vector<std::string> candidates{fromFileText(line)};
    if (candidates[0] != line) candidates.push_back(line);
    for (const std::string& c : candidates) {
        p.TempFile.setFileName(c);
        if (!p.TempFile.fileName().empty()) return c;
    }
    return {};
}

bool isPlaylistFile(const std::string& path) {
    std::string name = fileNameOf(path);
    auto dot = name.find_last_of('.');
    if (dot == std::string::npos) return false;
    std::string ext;
    for (char c : name.substr(dot + 1)) ext.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    return ext == "m3l" || ext == "m3u" || ext == "m3u8" || ext == "pls";
}

namespace {

void savePlaylist(Painel& p) {
    p.CommonDialog.filter = kPlaylistFilter;
    p.CommonDialog.multiSelect = false;
    if (!p.CommonDialog.showSave()) return;
    std::string text;
    for (int i = 0; i < kMaxSavedRows && i < p.PlayList.listCount(); ++i)
        text += " " + EntryPath(p.PlayList.list(i)) + "\r\n";
    // A failed save keeps the old file; it shows no message.
    writeFileReplacing(p.CommonDialog.fileName, text);
}

void openPlaylist(Painel& p) {
    p.CommonDialog.initDir = p.LastFolder;
    p.CommonDialog.filter = kPlaylistFilter;
    p.CommonDialog.multiSelect = false;
    if (!p.CommonDialog.showOpen()) return;
    const std::string name = p.CommonDialog.fileName;
    if (name.find('/') != std::string::npos) p.LastFolder = folderOf(name);

    // The playlist is emptied only once the whole file has been read.
    std::vector<std::string> lines;
    if (!readPlaylistFile(name, lines)) return;
    p.PlayList.clear();
    p.ListAux2.clear();
    p.SongCount = 0;
    for (const std::string& line : lines) {
        std::string shown = probeLine(p, line);
        if (shown.empty()) continue;
        if (p.SongCount >= 200) break;
        appendSong(p, shown, p.TempFile.fileName(), p.TempFile.duration());
    }
}
}  // namespace

// M3L files: SaveList and LoadList.
void wirePlaylistFiles(Painel& p) {
    p.SaveList.onClick = [&p] { savePlaylist(p); };
    p.LoadList.onClick = [&p] { openPlaylist(p); };
}

}  // namespace player
