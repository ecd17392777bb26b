/*
 * Joins readTags() and storeCover() into the one job that the shelf's worker runs for each path.
 */
#include "engine/tags/TagShelf.h"

#include "engine/tags/TagReader.h"

namespace engine {

TagShelf::TagShelf(kit::EventLoop& loop, std::string coverFolder)
    : coverFolder_(std::move(coverFolder)),
      shelf_(
          loop, {.name = "tags"},
          [this](const std::string& path, const std::atomic<bool>&) {
              ReadTags read = readTags(path);
              read.tags.artPath = storeCover(coverFolder_, path, read);
              // A member of a local is not moved by a plain return.
              return std::move(read.tags);
          },
          [this] {
              // Tested at each call, so onRead may be set after construction.
              if (onRead) onRead();
          }) {}

void TagShelf::want(const std::vector<std::string>& paths) { shelf_.want(paths); }

const kit::SongTags* TagShelf::find(const std::string& path) const { return shelf_.find(path); }

}  // namespace engine
