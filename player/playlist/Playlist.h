#pragma once
// Playlist: row texts, the song table operations, files, reordering, removal.
#include <cstdint>
#include <string>
#include <string_view>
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

// Reads the songs of a playlist file, M3L, M3U, M3U8 or PLS, told apart by the
// first line (#EXTM3U, [playlist]) or else by the name's extension: for M3L
// each non-empty line, for M3U each line but comments (#EXTINF and the like),
// for PLS each FileN= entry; blanks at both ends and enclosing quotes removed,
// as bytes. Entries come out as paths: file:// URLs decoded and relative paths
// put in the playlist's folder. False when the file cannot be read, is not
// text, is larger than kMaxPlaylistBytes or names more than 201 songs: then
// nothing is loaded, and `why` (when given) says which.
bool readPlaylistFile(const std::string& path, std::vector<std::string>& out, std::string* why = nullptr);
// No playlist of 201 songs comes near this (201 paths of the most a path can
// be, 4 KB, are 0.8 MB; a real one is tens of KB); a larger file is refused
// before it is read, so that reading one stays short even from a slow disk.
constexpr long long kMaxPlaylistBytes = 1 << 20;
// The `why` readPlaylistFile gives for a file over kMaxPlaylistBytes.
std::string playlistTooLargeReason();

enum class PlaylistFormat { M3l, M3u, Pls };
// The format a playlist's name suggests: .m3u and .m3u8 M3U, .pls PLS, else M3L.
PlaylistFormat playlistFormatOf(const std::string& path);
// The local path of a file:/// (or file://localhost/) URL, percent escapes
// decoded (the bytes of the name, UTF-8 or not); empty for another host or an
// escaped NUL.
std::string fileUrlPath(const std::string& url);
// The file:/// URL of an absolute path: every byte but letters, digits, "-._~"
// and "/" percent-escaped, so any name (line ends, blanks, bytes that are not
// UTF-8) travels as plain ASCII.
std::string fileUrlOf(const std::string& absolutePath);

// Playlist text fed in pieces of any size, as readPlaylistFile reads it; it
// touches no file. `format` is the name's guess, which the first line may
// correct; `folder` is where relative entries are (empty: they stay relative).
class PlaylistReader {
public:
    PlaylistReader(PlaylistFormat format, std::string folder);
    // False once the text is no playlist: a NUL byte, a line over 64 KB, or
    // more than 201 songs.
    bool feed(std::string_view bytes);
    // The songs in playlist order; false when feeding failed. Use once.
    bool finish(std::vector<std::string>& out);
    // Why feeding failed, in a few words ("not text", "over 201 lines").
    const std::string& why() const { return why_; }

private:
    struct Item {
        int64_t number;  // PLS FileN; 0 elsewhere
        std::string text;
    };
    bool endLine();
    bool fail(const std::string& why);
    std::string resolve(const std::string& item) const;

    PlaylistFormat format_;
    std::string folder_;
    std::string line_;
    std::vector<Item> items_;
    std::string why_;
    bool atStart_ = true;
    bool lastWasCr_ = false;
    bool failed_ = false;
};
// The same on a whole text at once.
bool parsePlaylist(std::string_view bytes, PlaylistFormat format, const std::string& folder,
                   std::vector<std::string>& out);
// How an M3L file carries a path: " PATH" as every version wrote it, or, for a
// name that line would not give back whole (a line end in it, blanks or tabs
// at either end, enclosing quotes, a leading "file:/"), " file:///..." with
// percent escapes. Empty for a relative path that needs the URL form.
std::string m3lLineOf(const std::string& path);
// Tries a playlist line on the probe (UTF-8, the 8-bit code page, the bytes as
// they are). Returns the text the row shows; empty when the probe refused it.
std::string probeLine(Painel& p, const std::string& line);
// Every path probeLine may try for these lines, in the order it tries them: what
// the probe can read ahead.
std::vector<std::string> probeCandidates(const std::vector<std::string>& lines);
// Whether a path names a playlist file (by its extension) rather than a song.
bool isPlaylistFile(const std::string& path);

}  // namespace player
