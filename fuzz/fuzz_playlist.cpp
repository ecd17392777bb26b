// The playlist text reader (M3L, M3U, M3U8, PLS) on any bytes. The first byte
// picks the format the name would suggest, the second how the text is cut
// into pieces: fed whole or in pieces it must give the same songs, at most
// 201 of them, none holding a NUL (a line end only from a file:// escape).
// Each absolute song, as an M3L save writes it, reads back as itself.
#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "player/playlist/Playlist.h"
#include "player/shell/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const player::PlaylistFormat formats[] = {player::PlaylistFormat::M3l, player::PlaylistFormat::M3u,
                                              player::PlaylistFormat::Pls};
    const auto format = formats[data[0] % 3];
    const size_t piece = 1 + data[1];
    const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
    const std::string folder = data[0] & 0x80 ? "" : "/music/lists";

    std::vector<std::string> whole;
    const bool wholeOk = player::parsePlaylist(text, format, folder, whole);

    player::PlaylistReader reader(format, folder);
    bool fed = true;
    for (size_t at = 0; at < text.size() && fed; at += piece) fed = reader.feed(text.substr(at, piece));
    std::vector<std::string> pieces;
    const bool piecesOk = fed && reader.finish(pieces);

    if (wholeOk != piecesOk) std::abort();
    if (!wholeOk) return 0;
    if (whole != pieces || whole.size() > 201) std::abort();
    for (const std::string& song : whole) {
        if (song.find('\0') != std::string::npos) std::abort();
        (void)player::fromFileText(song);
        // Songs a save writes are absolute (the reader puts relative ones in the folder).
        if (song[0] != '/') continue;
        std::vector<std::string> back;
        if (!player::parsePlaylist(player::m3lLineOf(song) + "\r\n", player::PlaylistFormat::M3l, "/elsewhere", back))
            std::abort();
        if (back != std::vector<std::string>{song}) std::abort();
    }
    return 0;
}
