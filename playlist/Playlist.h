#pragma once
// Playlist: row texts, the song table operations, files, reordering, removal.
#include <cstdint>
#include <string>

namespace player {
class Painel;

void wirePlaylist(Painel& p);

// "07 - /music/a.mp3": the number (two digits below 10), " - ", the path.
std::string EntryText(int16_t number, const std::string& path);
// The text from its sixth character on, blanks at both ends removed.
std::string EntryPath(const std::string& text);
// Appends an accepted song: row text of `shown`, slot with `path` and `length`.
void appendSong(Painel& p, const std::string& shown, const std::string& path, int32_t length);
// Gives every row its current number again (after a removal).
void renumber(Painel& p);
// Refills PlayList from ListAux2 (after a move).
void rebuildFromMirror(Painel& p);

}  // namespace player
