#pragma once
// What a song's own tags name it: title, artist, album and its cover. Read in
// the background; the window's side only looks them up.
#include <functional>
#include <string>
#include <vector>

namespace kit {

struct SongTags {
    std::string title, artist, album;  // UTF-8, empty when the file has none
    std::string artPath;               // the embedded cover written to the cache, or empty
    bool named() const { return !title.empty() || !artist.empty() || !album.empty(); }
};

class TagSource {
public:
    virtual ~TagSource() = default;
    // Loop thread. Has these paths' tags read in the background, in order,
    // each path once; it never waits for a read.
    virtual void want(const std::vector<std::string>& paths) = 0;
    // Loop thread: the tags read from the path, nullptr until they are (or
    // when it was never wanted).
    virtual const SongTags* find(const std::string& path) const = 0;
    // Loop thread: runs once newly read tags can be found.
    std::function<void()> onRead;
};

}  // namespace kit
