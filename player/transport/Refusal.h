#pragma once
// Why the player's ways in refused a file, in a few words for standard error
// ("No such file or directory", "a folder", "not audio", "over 201 lines").
#include <string>

namespace player {

// What the file system says against a song file: empty for a readable,
// non-empty regular file.
std::string fileProblem(const std::string& path);
// Why the probe refused a song: its file problem, else "not audio".
std::string whySongRefused(const std::string& path);
// Why the playlist reader loaded nothing from a playlist file.
std::string whyPlaylistRefused(const std::string& path);

}  // namespace player
