#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kit/Translate.h"
#include "player/playlist/Playlist.h"
#include "player/shell/Painel.h"
#include "player/shell/Text.h"

namespace player {

namespace {
std::string playlistFilter() { return kit::translate("File filter", "PlayList Files (M3L)") + "|*.m3l"; }
// Open also takes the playlists of other players; Save writes M3L only.
std::string openFilter() {
    return playlistFilter() + "|" + kit::translate("File filter", "Other PlayList Files (M3U / M3U8 / PLS)") +
           "|*.m3u;*.m3u8;*.pls";
}
constexpr int kMaxSavedRows = 200;
}  // namespace

std::string playlistTooLargeReason() {
    return kit::withArgs(kit::translate("Reason", "larger than %1 MB"), {std::to_string(kMaxPlaylistBytes >> 20)});
}

bool readPlaylistFile(const std::string& path, std::vector<std::string>& out, std::string* why) {
    auto refuse = [why](std::string reason) {
        if (why) *why = std::move(reason);
        return false;
    };
    // Only a regular file: a FIFO would hold the open for ever.
    RegularFile file(path);
    if (!file) return refuse(file.why());
    const int fd = file.fd();
    // Read on the window's thread, so bounded: a file of that size is read in a
    // few milliseconds, and a larger one is no playlist of 201 songs.
    const std::string tooLarge = playlistTooLargeReason();
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > kMaxPlaylistBytes) return refuse(tooLarge);
    // The folder with its trailing "/", so that a playlist at the root works too.
    auto slash = path.find_last_of('/');
    PlaylistReader reader(playlistFormatOf(path), slash == std::string::npos ? "" : path.substr(0, slash + 1));
    std::vector<char> buf(64 * 1024);
    long long total = 0;
    for (;;) {
        ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return refuse(std::strerror(errno));
        if (n == 0) break;
        // A file that grows while it is read is held to the same bound.
        if ((total += n) > kMaxPlaylistBytes) return refuse(tooLarge);
        if (!reader.feed(std::string_view(buf.data(), static_cast<size_t>(n)))) return refuse(reader.why());
    }
    if (!reader.finish(out)) return refuse(reader.why());
    return true;
}

// Tries a line on the probe: as the bytes themselves (the exact name, UTF-8 or
// a file name in a legacy encoding), then, when they are not valid UTF-8, in
// the 8-bit code page (a list written elsewhere for a file now named in UTF-8).
// Returns the text the row shows, empty when the probe refused it.
namespace {
std::vector<std::string> candidatesOf(const std::string& line) {
    std::vector<std::string> candidates{line};
    std::string converted = fromFileText(line);
    if (converted != line) candidates.push_back(std::move(converted));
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
    p.CommonDialog.filter = playlistFilter();
    p.CommonDialog.multiSelect = false;
    if (!p.CommonDialog.showSave()) return;
    const std::string file = p.CommonDialog.fileName;
    std::string text, uncarried;
    for (int i = 0; i < kMaxSavedRows && i < p.PlayList.listCount(); ++i) {
        // The row's path part has lost blanks at its ends; the song's slot has
        // the name the probe opened, which is what reads back.
        std::string path = EntryPath(p.PlayList.list(i));
        const std::string& exact = p.Songs[static_cast<size_t>(i + 1)].Path;
        if (trimSpaces(exact) == path) path = exact;
        std::string line = m3lLineOf(path);
        if (line.empty())
            uncarried += (uncarried.empty() ? "" : ", ") + path;
        else
            text += line + "\r\n";
    }
    // A list that would read back without some of its songs is not written.
    if (!uncarried.empty()) {
        p.tell(kit::withArgs(kit::translate("Message",
                                            "The playlist could not be saved to %1: a relative name with a "
                                            "line end, or blanks or quotes at its ends, cannot be written: %2."),
                             {file, uncarried}));
        return;
    }
    // What an earlier save of this file left when it was killed goes first.
    removeStaleTemporaries(file);
    // A failed save keeps the old file, and says why.
    if (SaveResult saved = writeFileReplacing(file, text); !saved)
        p.tell(
            kit::withArgs(kit::translate("Message", "The playlist could not be saved to %1: %2."), {file, saved.why}));
}

void openPlaylist(Painel& p) {
    p.CommonDialog.initDir = p.LastFolder;
    p.CommonDialog.filter = openFilter();
    p.CommonDialog.multiSelect = false;
    if (!p.CommonDialog.showOpen()) return;
    const std::string name = p.CommonDialog.fileName;
    if (name.find('/') != std::string::npos) p.LastFolder = folderOf(name);

    // The playlist is emptied only once the whole file has been read.
    std::vector<std::string> lines;
    std::string why;
    if (!readPlaylistFile(name, lines, &why)) {
        // A failed Open stays quiet, as the player's file operations do; only
        // the size bound speaks, since a long file that is no playlist would
        // otherwise look like one the player lost.
        if (why == playlistTooLargeReason())
            p.tell(kit::withArgs(kit::translate("Message", "The playlist %1 was not opened: %2."), {name, why}));
        return;
    }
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
