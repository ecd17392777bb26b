#include "engine/tags/TagShelf.h"

#include "engine/ThreadPriority.h"
#include "engine/tags/TagReader.h"

namespace engine {

TagShelf::TagShelf(kit::EventLoop& loop, std::string coverFolder) : coverFolder_(std::move(coverFolder)) {
    ready_ = loop.addWakeup([this] { drain(); });
    worker_ = std::thread([this] { work(); });
}

TagShelf::~TagShelf() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    worker_.join();
    ready_.reset();
}

void TagShelf::want(const std::vector<std::string>& paths) {
    bool added = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const std::string& p : paths) {
            if (p.empty() || !asked_.insert(p).second) continue;
            queue_.push_back(p);
            added = true;
        }
    }
    if (added) wake_.notify_one();
}

const kit::SongTags* TagShelf::find(const std::string& path) const {
    auto it = known_.find(path);
    return it == known_.end() ? nullptr : &it->second;
}

void TagShelf::work() {
    nameThread("tags");
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        std::string path = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        ReadTags read = readTags(path);
        read.tags.artPath = storeCover(coverFolder_, path, read);
        lock.lock();
        done_.emplace_back(std::move(path), std::move(read.tags));
        ready_->raise();
    }
}

void TagShelf::drain() {
    std::vector<std::pair<std::string, kit::SongTags>> done;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        done.swap(done_);
    }
    if (done.empty()) return;
    for (auto& [path, tags] : done) known_[path] = std::move(tags);
    if (onRead) onRead();
}

}  // namespace engine
