// The playlist reader on any bytes: it either refuses the file or returns at
// most 201 songs, none longer than the file and its folder, none holding a
// line end or a NUL.
#include <cstdlib>

#include "InputFile.h"
#include "player/playlist/Playlist.h"
#include "player/shell/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzing::InputFile file;
    std::vector<std::string> lines;
    if (!player::readPlaylistFile(file.hold(data, size), lines)) return 0;
    if (lines.size() > 201) std::abort();
    for (const std::string& line : lines) {
        // An M3U or PLS entry may gain the playlist's folder in front.
        if (line.size() > size + file.path().size()) std::abort();
        if (line.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) std::abort();
        // What the playlist shows for the line when it is not UTF-8.
        (void)player::fromFileText(line);
    }
    return 0;
}
