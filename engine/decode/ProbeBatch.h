#pragma once
// Probes a list of files ahead of the player, several at once, so that adding
// 200 songs takes about as long as the slowest few rather than all of them in
// turn. Each result is exactly what probeDurationMs gives for that path.
//
// Thread contract: construction, result() and destruction on one thread (the
// player's); the workers only run the probe and hand results back under a lock.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace engine {

class ProbeBatch {
public:
    struct Result {
        bool accepted = false;
        int32_t durationMs = 0;
    };

    // Starts probing from the first path on (duplicates once), on up to
    // `threads` workers (0: one per core, at most 8).
    explicit ProbeBatch(const std::vector<std::string>& paths, int threads = 0);
    // Stops handing out paths and waits for the probes under way.
    ~ProbeBatch();
    ProbeBatch(const ProbeBatch&) = delete;
    ProbeBatch& operator=(const ProbeBatch&) = delete;

    // One probe, on the calling thread.
    static Result probe(const std::string& path);

    bool contains(const std::string& path) const { return index_.count(path) > 0; }
    // The path's result, waiting for it if need be; nullopt for a path not in the list.
    std::optional<Result> result(const std::string& path);

private:
    void work();
    // Claims the next unprobed path; false when none is left or the batch stops.
    bool claim(size_t& i);

    std::vector<std::string> paths_;
    std::unordered_map<std::string, size_t> index_;
    std::vector<Result> results_;
    std::vector<char> done_;     // per path, under mutex_
    std::vector<char> claimed_;  // per path, under mutex_
    size_t next_ = 0;            // under mutex_
    bool stopping_ = false;      // under mutex_
    std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<std::thread> workers_;
};

}  // namespace engine
