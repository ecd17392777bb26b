#pragma once
// Songs' tags, read on a worker of their own as the playlist grows, so the
// window's thread never opens a file for a name and a song's start never
// waits for one. Covers go to the cache folder as they are read.
//
// Thread contract: construction, want(), find() and destruction on the
// loop's thread; the worker only reads files and hands results back under a
// lock, raising a wake-up the loop drains.
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "kit/EventLoop.h"
#include "kit/Tags.h"

namespace engine {

class TagShelf final : public kit::TagSource {
public:
    // Covers are written into `coverFolder`; empty: none are.
    TagShelf(kit::EventLoop& loop, std::string coverFolder);
    // Stops after the read under way.
    ~TagShelf() override;
    TagShelf(const TagShelf&) = delete;
    TagShelf& operator=(const TagShelf&) = delete;

    void want(const std::vector<std::string>& paths) override;
    const kit::SongTags* find(const std::string& path) const override;

private:
    void work();
    void drain();

    std::string coverFolder_;
    std::unordered_map<std::string, kit::SongTags> known_;     // loop thread
    std::unordered_set<std::string> asked_;                    // loop thread
    std::deque<std::string> queue_;                            // under mutex_
    std::vector<std::pair<std::string, kit::SongTags>> done_;  // under mutex_
    bool stopping_ = false;                                    // under mutex_
    std::mutex mutex_;
    std::condition_variable wake_;
    std::unique_ptr<kit::Wakeup> ready_;
    std::thread worker_;
};

}  // namespace engine
