#pragma once
// Playlist: row texts, the song table operations, files, reordering, removal.
#include <cstdint>
#include <string>
#include <vector>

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

// Reads the non-empty lines of an M3L file, blanks at both ends and enclosing
// quotes removed, as bytes. False when the file cannot be read, is not text,
// or has more than 201 lines: then nothing is loaded.
bool readPlaylistFile(const std::string& path, std::vector<std::string>& out);
// Tries a playlist line on the probe (UTF-8, the 8-bit code page, the bytes as
// they are). Returns the text the row shows; empty when the probe refused it.
std::string probeLine(Painel& p, const std::string& line);
// Whether a path names a playlist file (by its extension) rather than a song.
bool isPlaylistFile(const std::string& path);

}  // namespace player
