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
// Open also takes the playlists of other players; Save writes M3L only.
const char* const kOpenFilter = "PlayList Files (M3L)|*.m3l|Other PlayList Files (M3U / M3U8 / PLS)|*.m3u;*.m3u8;*.pls";
constexpr int kMaxSavedRows = 200;
}  // namespace

bool readPlaylistFile(const std::string& path, std::vector<std::string>& out) {
    // Only a regular file: a FIFO would hold the open for ever.
    int fd = openRegularFile(path);
    if (fd < 0) return false;
    std::unique_ptr<FILE, int (*)(FILE*)> file(::fdopen(fd, "rb"), &std::fclose);
    if (!file) {
        ::close(fd);
        return false;
    }
    // The folder with its trailing "/", so that a playlist at the root works too.
    auto slash = path.find_last_of('/');
    PlaylistReader reader(playlistFormatOf(path), slash == std::string::npos ? "" : path.substr(0, slash + 1));
    char buf[8192];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, file.get())) > 0)
        if (!reader.feed(std::string_view(buf, n))) return false;
    if (std::ferror(file.get())) return false;
    return reader.finish(out);
}

// Tries a line on the probe: as UTF-8, or in the 8-bit code page when it is not
// valid UTF-8, and then as the bytes themselves (a file name in a legacy
// encoding). Returns the text the row shows, empty when the probe refused it.
namespace {
std::vector<std::string> candidatesOf(const std::string& line) {
    std::vector<std::string> candidates{fromFileText(line)};
    if (candidates[0] != line) candidates.push_back(line);
    return candidates;
}
}  // namespace

std::string probeLine(Painel& p, const std::string& line) {
    for (const std::string& c : candidatesOf(line)) {
        p.TempFile.setFileName(c);
        if (!p.TempFile.fileName().empty()) return c;
    }
    return {};
}

std::vector<std::string> probeCandidates(const std::vector<std::string>& lines) {
    std::vector<std::string> all;
    for (const std::string& line : lines)
        for (std::string& c : candidatesOf(line)) all.push_back(std::move(c));
    return all;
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
    // What an earlier save of this file left when it was killed goes first.
    removeStaleTemporaries(p.CommonDialog.fileName);
    // A failed save keeps the old file; it shows no message.
    writeFileReplacing(p.CommonDialog.fileName, text);
}

void openPlaylist(Painel& p) {
    p.CommonDialog.initDir = p.LastFolder;
    p.CommonDialog.filter = kOpenFilter;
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
    kit::ReadAheadScope ahead(p.TempFile, probeCandidates(lines));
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
