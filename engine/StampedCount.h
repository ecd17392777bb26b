#pragma once
// A count and the time it was reached, published by one thread at a time and
// read whole by any other without a lock: a sequence number, odd while the
// writer is in the middle of a publish, tells a reader to try again.
#include <atomic>
#include <cstdint>
#include <optional>

namespace engine {

class StampedCount {
public:
    struct Stamp {
        int64_t count = 0;
        int64_t ns = 0;
        // How far this publish moved the count from the one before.
        int64_t step = 0;
    };

    // Writer only (one thread at a time).
    void publish(int64_t count, int64_t ns) {
        const int64_t step = count - count_.load(std::memory_order_relaxed);
        const uint64_t s = seq_.load(std::memory_order_relaxed);
        seq_.store(s + 1, std::memory_order_relaxed);
        // A reader that sees any of the stores below sees the odd number too.
        std::atomic_thread_fence(std::memory_order_release);
        count_.store(count, std::memory_order_relaxed);
        ns_.store(ns, std::memory_order_relaxed);
        step_.store(step, std::memory_order_relaxed);
        seq_.store(s + 2, std::memory_order_release);
    }

    // Any thread: the last publish whole, or none if the writer was in the
    // middle of one at every try (it was stalled there).
    std::optional<Stamp> read() const {
        for (int tries = 0; tries < kTries; ++tries) {
            const uint64_t s1 = seq_.load(std::memory_order_acquire);
            Stamp stamp{count_.load(std::memory_order_relaxed), ns_.load(std::memory_order_relaxed),
                        step_.load(std::memory_order_relaxed)};
            // The loads above come before the second look at the number.
            std::atomic_thread_fence(std::memory_order_acquire);
            if ((s1 & 1) == 0 && seq_.load(std::memory_order_relaxed) == s1) return stamp;
        }
        return std::nullopt;
    }

private:
    static constexpr int kTries = 64;
    std::atomic<uint64_t> seq_{0};
    std::atomic<int64_t> count_{0};
    std::atomic<int64_t> ns_{0};
    std::atomic<int64_t> step_{0};
};

}  // namespace engine
