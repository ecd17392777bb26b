#include <string>
#include <vector>

#include "kit/Translate.h"
#include "player/playlist/Playlist.h"
#include "player/shell/Painel.h"
#include "player/shell/Text.h"
#include "player/transport/Transport.h"

namespace player {

namespace {
// The designed filter first; the formats libsndfile adds come after it.
std::string songFilter() {
    return kit::translate("File filter", "MP3 and Wave Files (MP3 / WAV)") + "|*.mp3;*.wav|" +
           kit::translate("File filter", "FLAC, Ogg and Opus Files (FLAC / OGG / OPUS)") + "|*.flac;*.ogg;*.oga;*.opus";
}
// SelectedNames has slots 0..200: a 202nd name ends the operation.
constexpr size_t kMaxNames = 201;
constexpr int16_t kMaxSongs = 200;

enum class Added { Accepted, Refused, Full };

// Probes one file and appends it when the probe accepts it.
Added addFile(Painel& p, const std::string& path) {
    if (p.SongCount >= kMaxSongs) return Added::Full;
    p.TempFile.setFileName(path);
    std::string accepted = p.TempFile.fileName();
    if (accepted.empty()) return Added::Refused;
    appendSong(p, accepted, accepted, p.TempFile.duration());
    return Added::Accepted;
}

// The songs of a playlist file, appended as Open appends them; a file the
// reader refuses adds nothing.
Added addPlaylist(Painel& p, const std::string& path, Appended& r) {
    std::vector<std::string> lines;
    if (!readPlaylistFile(path, lines)) return Added::Refused;
    kit::ReadAheadScope ahead(p.TempFile, probeCandidates(lines));
    for (const std::string& line : lines) {
        std::string shown = probeLine(p, line);
        if (shown.empty()) {
            r.refused.push_back(line);
            continue;
        }
        if (p.SongCount >= kMaxSongs) return Added::Full;
        appendSong(p, shown, p.TempFile.fileName(), p.TempFile.duration());
        ++r.added;
    }
    return Added::Accepted;
}

void loadSongs(Painel& p) {
    p.CommonDialog.initDir = p.LastFolder;
    p.CommonDialog.filter = songFilter();
    p.CommonDialog.multiSelect = true;
    if (!p.CommonDialog.showOpen()) return;
    const std::string selection = p.CommonDialog.fileName;

    auto slash = selection.find_last_of('/');
    if (selection.empty() || slash == std::string::npos) return;
    p.LastFolder = selection.substr(0, slash);

    auto split = selection.find('\0');
    if (split == std::string::npos) {
        Appended r = AppendPaths(p, {selection});
        if (r.full) {
            if (r.added > 0) p.NextLoaded = false;
            return;
        }
        if (p.SongCount == 1) {
            ShowSongName(p, p.Songs[1].Path);
            p.LblTempTot.setCaption(durationText(p.Songs[1].Length));
        }
        p.NextLoaded = false;
        return;
    }

    p.LastFolder = selection.substr(0, split);
    std::vector<std::string> names;
    for (size_t start = split + 1; start < selection.size();) {
        auto end = selection.find('\0', start);
        if (end == std::string::npos) end = selection.size();
        if (names.size() == kMaxNames) return;
        names.push_back(selection.substr(start, end - start));
        start = end + 1;
    }
    // Added in reverse of the dialog's order: its first name becomes the last entry.
    std::vector<std::string> paths;
    for (size_t i = names.size(); i-- > 0;) paths.push_back(p.LastFolder + "/" + names[i]);
    Appended r = AppendPaths(p, paths);
    if (r.full) {
        // The table is full; what was added still has to be preloaded.
        if (r.added > 0) p.NextLoaded = false;
        return;
    }
    // A selection that was refused as a whole leaves an empty display alone.
    if (!names.empty() && p.SongCount > 0) {
        ShowSongName(p, names[0]);
        p.LblTempTot.setCaption(durationText(p.Songs[1].Length));
    }
    p.NextLoaded = false;
}
}  // namespace

Appended AppendPaths(Painel& p, const std::vector<std::string>& paths) {
    Appended r;
    // The probe opens the songs ahead, several at once; they are still added one by one, in order.
    std::vector<std::string> songs;
    for (const std::string& path : paths)
        if (!isPlaylistFile(path)) songs.push_back(path);
    kit::ReadAheadScope ahead(p.TempFile, songs);
    for (const std::string& path : paths) {
        Added a;
        if (isPlaylistFile(path)) {
            a = addPlaylist(p, path, r);
        } else {
            a = addFile(p, path);
            if (a == Added::Accepted) ++r.added;
        }
        if (a == Added::Refused) r.refused.push_back(path);
        if (a == Added::Full) {
            r.full = true;
            break;
        }
    }
    return r;
}

int OpenPaths(Painel& p, const std::vector<std::string>& paths, Appended* result) {
    const int16_t before = p.SongCount;
    Appended r = AppendPaths(p, paths);
    if (result) *result = r;
    if (!paths.empty() && !folderOf(paths.back()).empty()) p.LastFolder = folderOf(paths.back());
    if (r.added == 0) return 0;
    if (before == 0) {
        ShowSongName(p, p.Songs[1].Path);
        p.LblTempTot.setCaption(durationText(p.Songs[1].Length));
    }
    // While a song plays the selection is the playing position: moving it
    // would change what the auto-mix plays next.
    if (p.MixTimer.interval() == 0) p.PlayList.setListIndex(before);
    p.NextLoaded = false;
    return r.added;
}

// LoadSong: songs from the open dialog, probed and appended.
void wireSongLoading(Painel& p) {
    p.LoadSong.onClick = [&p] { loadSongs(p); };
    // The button looks pressed while it is held.
    p.LoadSong.onMouseDown = [&p] { p.LoadSong.setBackColor(0x00E0E0E0); };
    p.LoadSong.onMouseUp = [&p] { p.LoadSong.setBackColor(0x00808080); };
}

}  // namespace player
