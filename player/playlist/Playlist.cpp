/*
 * Builds numbered row texts and takes them apart again, so that the rows of PlayList and ListAux2
 * can get new numbers; Songs is written only when a song is appended.
 */
#include "player/playlist/Playlist.h"

#include "player/shell/Painel.h"
#include "player/shell/Text.h"

namespace player {

void wireSelection(Painel& p);
void wirePlaylistFiles(Painel& p);
void wireReordering(Painel& p);

void wirePlaylist(Painel& p) {
    wireSelection(p);
    wirePlaylistFiles(p);
    wireReordering(p);
}

std::string EntryText(int16_t number, const std::string& path) {
    std::string prefix = number <= 9 ? "0" + std::to_string(number) : std::to_string(number);
    return prefix + " - " + path;
}

std::string EntryPath(const std::string& text) {
    // "07 - " is five characters; "100 - " is six, and the trim removes the blank left over.
    if (text.size() <= 5) return {};
    return trimSpaces(text.substr(5));
}

void appendSong(Painel& p, const std::string& shown, const std::string& path, int32_t length) {
    // Counted first, so the first song gets number and slot 1; the limit of 200 is the caller's to
    // check.
    p.SongCount = static_cast<int16_t>(p.SongCount + 1);
    std::string row = EntryText(p.SongCount, shown);
    p.PlayList.addItem(row);
    p.ListAux2.addItem(row);
    p.Songs[p.SongCount].Path = path;
    p.Songs[p.SongCount].Length = length;
}

void renumber(Painel& p) {
    for (int i = 0; i < p.PlayList.listCount(); ++i) {
        p.PlayList.setList(i, EntryText(static_cast<int16_t>(i + 1), EntryPath(p.PlayList.list(i))));
        p.ListAux2.setList(i, EntryText(static_cast<int16_t>(i + 1), EntryPath(p.PlayList.list(i))));
    }
}

// ListAux2 keeps its old numbers: a row "03 - b" moved to the top becomes "01 - b" in PlayList
// only.
void rebuildFromMirror(Painel& p) {
    p.PlayList.clear();
    for (int i = 0; i < p.ListAux2.listCount(); ++i)
        p.PlayList.addItem(EntryText(static_cast<int16_t>(i + 1), EntryPath(p.ListAux2.list(i))));
}

}  // namespace player
