#pragma once
// Ids for the playlist's entries as the desktop sees them: each entry keeps
// its id while rows around it are added, removed or moved, and two entries of
// the same file have two. The player's rows carry no identity of their own,
// so the ids follow the list from one state to the next: what stayed in order
// keeps its id, a file that left one place and appears in another was moved.
//
// GUI (player loop) thread only.
#include <cstdint>
#include <string>
#include <vector>

namespace desktop {

class TrackIds {
public:
    struct Edit {
        enum Kind { Added, Removed, Replaced } kind;
        uint32_t id = 0;     // Added, Removed: the entry's
        uint32_t after = 0;  // Added: the entry now before it; 0 at the start
    };
    // Takes the playlist as it is now, the songs' paths in row order.
    // `reloaded`: the list was emptied and filled again since the last update
    // (a playlist file opened), so its entries are all new. Returns the edits
    // that turn the last list into this one, in order: removals first, then
    // additions, each after an entry already in place; or one Replaced.
    std::vector<Edit> update(const std::vector<std::string>& paths, bool reloaded);

    const std::vector<uint32_t>& ids() const { return ids_; }
    // The id of row `row` (0-based); 0 outside the list.
    uint32_t idOf(int row) const;
    // The row of an id; -1 when no entry has it.
    int rowOf(uint32_t id) const;

private:
    std::vector<std::string> paths_;
    std::vector<uint32_t> ids_;
    uint32_t next_ = 1;
};

}  // namespace desktop
