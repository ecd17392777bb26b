#pragma once
// A result per path, made on worker threads as the loop asks for paths and
// kept for the loop to find: the queue the tag reader and the song analysis
// share. Each path is made once, in the order asked.
//
// Thread contract: construction, want(), find() and destruction on the loop's
// thread; the workers call `make` and hand its results back under a lock,
// raising a wake-up whose drain runs `onDone` on the loop's thread.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/ThreadPriority.h"
#include "kit/EventLoop.h"

namespace engine {

template <typename Result>
class WorkShelf {
public:
    // Runs on a worker; `stopping` turns true when the shelf goes, and a
    // result made after it is dropped, so `make` may give up half way.
    using Make = std::function<Result(const std::string& path, const std::atomic<bool>& stopping)>;
    struct Workers {
        const char* name = "worker";  // the threads' name, for top -H and perf
        unsigned count = 1;
        bool idle = false;  // at idle priority: only what the desktop leaves over
    };

    WorkShelf(kit::EventLoop& loop, Workers w, Make make, std::function<void()> onDone)
        : make_(std::move(make)), onDone_(std::move(onDone)) {
        ready_ = loop.addWakeup([this] { drain(); });
        for (unsigned i = 0; i < std::max(1u, w.count); ++i) workers_.emplace_back([this, w] { work(w); });
    }
    // Stops after the results under way, which are dropped.
    ~WorkShelf() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : workers_) t.join();
        ready_.reset();
    }
    WorkShelf(const WorkShelf&) = delete;
    WorkShelf& operator=(const WorkShelf&) = delete;

    // Paths not asked for before join the queue; empty ones are left out.
    void want(const std::vector<std::string>& paths) {
        size_t added = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (const std::string& p : paths) {
                if (p.empty() || !asked_.insert(p).second) continue;
                queue_.push_back(p);
                ++added;
            }
        }
        if (added == 1)
            wake_.notify_one();
        else if (added > 1)
            wake_.notify_all();
    }

    // Null until the path's result is back.
    const Result* find(const std::string& path) const {
        auto it = known_.find(path);
        return it == known_.end() ? nullptr : &it->second;
    }

private:
    void work(const Workers& w) {
        nameThread(w.name);
        if (w.idle) lowerToIdlePriority();
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            std::string path = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            Result r = make_(path, stopping_);
            lock.lock();
            if (stopping_) return;  // given up half way: not a result
            done_.emplace_back(std::move(path), std::move(r));
            ready_->raise();
        }
    }

    void drain() {
        std::vector<std::pair<std::string, Result>> done;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done.swap(done_);
        }
        if (done.empty()) return;
        for (auto& [path, r] : done) known_[path] = std::move(r);
        if (onDone_) onDone_();
    }

    Make make_;
    std::function<void()> onDone_;
    std::unordered_map<std::string, Result> known_;     // loop thread
    std::unordered_set<std::string> asked_;             // loop thread
    std::deque<std::string> queue_;                     // under mutex_
    std::vector<std::pair<std::string, Result>> done_;  // under mutex_
    std::atomic<bool> stopping_{false};                 // set under mutex_
    std::mutex mutex_;
    std::condition_variable wake_;
    std::unique_ptr<kit::Wakeup> ready_;
    std::vector<std::thread> workers_;
};

}  // namespace engine
