// The M3L reader on any bytes: it either refuses the file or returns at most
// 201 lines, none longer than the file, none holding a line end or a NUL.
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
        if (line.size() > size) std::abort();
        if (line.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) std::abort();
        // What the playlist shows for the line when it is not UTF-8.
        (void)player::fromFileText(line);
    }
    return 0;
}
