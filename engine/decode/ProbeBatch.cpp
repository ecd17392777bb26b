/*
 * Spreads duration probes over a few worker threads while the owning thread asks for results in
 * any order. The constructor fills the path list and its index before the first worker starts, and
 * neither changes afterwards, so both are read without the lock. Marking a path claimed under the
 * mutex decides who probes it, a worker or result() itself; the done mark says its result can be
 * read.
 */
#include "engine/decode/ProbeBatch.h"

#include <algorithm>

#include "engine/ThreadPriority.h"
#include "engine/decode/Probe.h"

namespace engine {

namespace {
// Past this, more threads only queue on the disk.
constexpr int kMaxThreads = 8;
}  // namespace

ProbeBatch::Result ProbeBatch::probe(const std::string& path) {
    if (path.empty()) return {};
    try {
        std::optional<int32_t> ms = probeDurationMs(path);
        return {ms.has_value(), ms.value_or(0)};
    } catch (...) {
        return {};  // a broken file is refused, never fatal
    }
}

ProbeBatch::ProbeBatch(const std::vector<std::string>& paths, int threads) {
    for (const std::string& p : paths) {
        // For a, b, a the third emplace fails, so paths_ holds a, b and the index keeps 0 and 1.
        if (index_.emplace(p, paths_.size()).second) paths_.push_back(p);
    }
    results_.resize(paths_.size());
    done_.assign(paths_.size(), 0);
    claimed_.assign(paths_.size(), 0);
    if (threads <= 0) threads = static_cast<int>(std::max(std::thread::hardware_concurrency(), 1u));
    threads = std::min<int>({threads, kMaxThreads, static_cast<int>(paths_.size())});
    for (int t = 0; t < threads; ++t) {
        try {
            workers_.emplace_back([this] { work(); });
        } catch (...) {
            break;  // no more threads to be had: result() probes what is left itself
        }
    }
}

ProbeBatch::~ProbeBatch() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    // Joined with the mutex free, since a worker finishing its probe needs it to store the result
    // and to see stopping_.
    for (std::thread& t : workers_) t.join();
}

bool ProbeBatch::claim(size_t& i) {
    std::lock_guard<std::mutex> lock(mutex_);
    while (next_ < paths_.size() && claimed_[next_]) ++next_;
    if (stopping_ || next_ == paths_.size()) return false;
    i = next_++;
    claimed_[i] = 1;
    return true;
}

void ProbeBatch::work() {
    nameThread("probe");
    size_t i = 0;
    while (claim(i)) {
        Result r = probe(paths_[i]);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            results_[i] = r;
            done_[i] = 1;
        }
        ready_.notify_all();
    }
}

std::optional<ProbeBatch::Result> ProbeBatch::result(const std::string& path) {
    auto it = index_.find(path);
    if (it == index_.end()) return std::nullopt;
    const size_t i = it->second;
    std::unique_lock<std::mutex> lock(mutex_);
    if (!claimed_[i]) {
        // Not started yet: probe it here rather than wait for a worker to reach it.
        claimed_[i] = 1;
        // The claim is already marked, so no worker takes this path while the lock is off during
        // the slow probe.
        lock.unlock();
        Result r = probe(paths_[i]);
        lock.lock();
        results_[i] = r;
        done_[i] = 1;
        return r;
    }
    ready_.wait(lock, [&] { return done_[i] != 0; });
    return results_[i];
}

}  // namespace engine
