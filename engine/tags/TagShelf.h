#pragma once
// Songs' tags, read on a worker of their own as the playlist grows, so the
// window's thread never opens a file for a name and a song's start never
// waits for one. Covers go to the cache folder as they are read.
//
// Thread contract: construction, want(), find() and destruction on the
// loop's thread; the worker only reads files (WorkShelf).
#include <string>
#include <vector>

#include "engine/WorkShelf.h"
#include "kit/EventLoop.h"
#include "kit/Tags.h"

namespace engine {

class TagShelf final : public kit::TagSource {
public:
    // Covers are written into `coverFolder`; empty: none are.
    TagShelf(kit::EventLoop& loop, std::string coverFolder);
    // Stops after the read under way.
    ~TagShelf() override = default;
    TagShelf(const TagShelf&) = delete;
    TagShelf& operator=(const TagShelf&) = delete;

    void want(const std::vector<std::string>& paths) override;
    const kit::SongTags* find(const std::string& path) const override;

private:
    std::string coverFolder_;
    WorkShelf<kit::SongTags> shelf_;  // last: its worker reads coverFolder_
};

}  // namespace engine
