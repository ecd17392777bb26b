// The playlist reader on any bytes: it either refuses the file or returns at
// most 201 songs, none longer than the file and its folder, none holding a
// NUL (a line end comes only from a file:// escape, and is the name's own).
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
        // A relative entry gains the playlist's folder in front.
        if (line.size() > size + file.path().size()) std::abort();
        if (line.find('\0') != std::string::npos) std::abort();
        // What the playlist shows for the line when it is not UTF-8.
        (void)player::fromFileText(line);
    }
    return 0;
}
