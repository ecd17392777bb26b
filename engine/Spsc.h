#pragma once
// Single-producer/single-consumer queues, lock free and allocation free after
// construction. One thread pushes, one thread pops; neither ever blocks.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace engine {

// A queue of whole items (commands, pointers).
template <class T>
class SpscQueue {
public:
    explicit SpscQueue(size_t capacity) : items_(capacity + 1) {}

    // Producer thread only.
    bool push(const T& item) {
        size_t w = write_.load(std::memory_order_relaxed);
        size_t next = (w + 1) % items_.size();
        if (next == read_.load(std::memory_order_acquire)) return false;
        items_[w] = item;
        write_.store(next, std::memory_order_release);
        return true;
    }
    // Producer thread only: whether a push would succeed now.
    bool hasRoom() const {
        size_t next = (write_.load(std::memory_order_relaxed) + 1) % items_.size();
        return next != read_.load(std::memory_order_acquire);
    }
    // Consumer thread only: the oldest item, left in the queue; null when empty.
    const T* front() const {
        size_t r = read_.load(std::memory_order_relaxed);
        if (r == write_.load(std::memory_order_acquire)) return nullptr;
        return &items_[r];
    }
    // Consumer thread only.
    bool pop(T& item) {
        size_t r = read_.load(std::memory_order_relaxed);
        if (r == write_.load(std::memory_order_acquire)) return false;
        item = items_[r];
        read_.store((r + 1) % items_.size(), std::memory_order_release);
        return true;
    }

private:
    std::vector<T> items_;
    std::atomic<size_t> write_{0};
    std::atomic<size_t> read_{0};
};

// Interleaved stereo float frames between the producer and the device callback.
class FrameRing {
public:
    explicit FrameRing(int64_t capacityFrames)
        : data_(static_cast<size_t>(capacityFrames) * 2), capacity_(capacityFrames) {}

    int64_t capacity() const { return capacity_; }
    // Either side: frames waiting (a snapshot).
    int64_t fill() const { return write_.load(std::memory_order_acquire) - read_.load(std::memory_order_acquire); }

    // Producer thread only. Returns frames written (all or none of what fits).
    int64_t push(const float* stereo, int64_t frames) {
        int64_t w = write_.load(std::memory_order_relaxed);
        int64_t space = capacity_ - (w - read_.load(std::memory_order_acquire));
        if (frames > space) frames = space;
        copyIn(w, stereo, frames);
        write_.store(w + frames, std::memory_order_release);
        return frames;
    }
    // Consumer thread only. Returns frames read.
    int64_t pop(float* stereo, int64_t frames) {
        int64_t r = read_.load(std::memory_order_relaxed);
        int64_t avail = write_.load(std::memory_order_acquire) - r;
        if (frames > avail) frames = avail;
        copyOut(r, stereo, frames);
        read_.store(r + frames, std::memory_order_release);
        return frames;
    }
    // Consumer thread only: passes over up to `frames` frames unread. Returns frames passed.
    int64_t skip(int64_t frames) {
        int64_t r = read_.load(std::memory_order_relaxed);
        int64_t avail = write_.load(std::memory_order_acquire) - r;
        if (frames > avail) frames = avail;
        read_.store(r + frames, std::memory_order_release);
        return frames;
    }
    // Consumer thread only: frames taken so far (the index the producer's pushes count on from).
    int64_t popped() const { return read_.load(std::memory_order_relaxed); }
    // Consumer side only (or while the consumer is known to be idle): drops everything queued.
    void clear() { read_.store(write_.load(std::memory_order_acquire), std::memory_order_release); }

private:
    void copyIn(int64_t at, const float* src, int64_t frames) {
        int64_t pos = at % capacity_;
        int64_t first = frames < capacity_ - pos ? frames : capacity_ - pos;
        std::memcpy(&data_[pos * 2], src, static_cast<size_t>(first) * 2 * sizeof(float));
        std::memcpy(&data_[0], src + first * 2, static_cast<size_t>(frames - first) * 2 * sizeof(float));
    }
    void copyOut(int64_t at, float* dst, int64_t frames) {
        int64_t pos = at % capacity_;
        int64_t first = frames < capacity_ - pos ? frames : capacity_ - pos;
        std::memcpy(dst, &data_[pos * 2], static_cast<size_t>(first) * 2 * sizeof(float));
        std::memcpy(dst + first * 2, &data_[0], static_cast<size_t>(frames - first) * 2 * sizeof(float));
    }

    std::vector<float> data_;
    int64_t capacity_;
    alignas(64) std::atomic<int64_t> write_{0};
    alignas(64) std::atomic<int64_t> read_{0};
};

}  // namespace engine
