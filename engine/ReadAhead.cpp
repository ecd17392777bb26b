#include "engine/ReadAhead.h"

#include <algorithm>
#include <cstring>

#include "engine/ThreadPriority.h"

namespace engine {

ReadAhead::ReadAhead() : chunks_(kChunks), requests_(kRequests) {
    loader_ = std::thread([this] { run(); });
}

ReadAhead::~ReadAhead() {
    quit_.store(true, std::memory_order_release);
    wakeLoader();
    loader_.join();
    // The loader is gone: its side of the request queue is ours now.
    Request rq;
    while (requests_.pop(rq)) delete rq.decoder;
}

void ReadAhead::wakeLoader() {
    wake_.fetch_add(1, std::memory_order_release);
    wake_.notify_one();  // a futex wake, and only when the loader sleeps: no lock
}

void ReadAhead::raisePriority() {
    raise_.store(true, std::memory_order_release);
    wakeLoader();
}

// ---- render thread ----

void ReadAhead::load(uint64_t epoch, Decoder* decoder) {
    while (!requests_.push(Request{true, epoch, decoder, 0})) std::this_thread::yield();  // never: see hasRoom
    wakeLoader();
}

void ReadAhead::seek(uint64_t epoch, int64_t frame) {
    while (!requests_.push(Request{false, epoch, nullptr, frame})) std::this_thread::yield();
    wakeLoader();
}

void ReadAhead::popFront(uint32_t r) {
    offset_ = 0;
    read_.store(r + 1, std::memory_order_release);
    wakeLoader();
}

uint32_t ReadAhead::dropStale(uint64_t epoch, uint32_t w) {
    uint32_t r = read_.load(std::memory_order_relaxed);
    bool dropped = false;
    while (r != w && chunks_[r % kChunks].epoch < epoch) {
        ++r;
        dropped = true;
    }
    if (dropped) popFront(r - 1);
    return r;
}

ReadAhead::Ready ReadAhead::ready(uint64_t epoch, int64_t enough) {
    Ready out;
    // One snapshot of the writer for both: a chunk written after it could be stale.
    const uint32_t w = written_.load(std::memory_order_acquire);
    const uint32_t r = dropStale(epoch, w);
    if (endedEpoch_ == epoch) {
        out.end = true;
        return out;
    }
    for (uint32_t k = r; k != w && out.frames < enough; ++k) {
        const Chunk& c = chunks_[k % kChunks];
        out.frames += c.frames - (k == r ? offset_ : 0);
        if (c.last) {
            out.end = true;
            break;
        }
    }
    return out;
}

int64_t ReadAhead::read(uint64_t epoch, float* stereo, int64_t frames, bool wait) {
    int64_t got = 0;
    while (got < frames) {
        if (endedEpoch_ == epoch) break;
        const uint32_t w = written_.load(std::memory_order_acquire);
        const uint32_t r = dropStale(epoch, w);
        if (r == w) {
            if (!wait) break;
            written_.wait(w, std::memory_order_acquire);
            continue;
        }
        const Chunk& c = chunks_[r % kChunks];
        const int64_t n = std::min(frames - got, c.frames - offset_);
        std::memcpy(stereo + 2 * got, c.samples.data() + 2 * offset_, sizeof(float) * 2 * static_cast<size_t>(n));
        got += n;
        offset_ += n;
        if (offset_ == c.frames) {
            if (c.last) {
                endedEpoch_ = epoch;
            }
            popFront(r);
        }
    }
    return got;
}

// ---- loader thread ----

void ReadAhead::run() {
    for (;;) {
        const uint32_t seen = wake_.load(std::memory_order_acquire);
        if (quit_.load(std::memory_order_acquire)) return;
        if (!raised_ && raise_.load(std::memory_order_acquire)) {
            raiseAudioThreadPriority();
            raised_ = true;
        }

        // Every request supersedes the ones before it: take loads in order
        // (each frees the decoder before it) and seek only to the last target.
        Request rq;
        bool seekNow = false;
        int64_t seekTo = 0;
        while (requests_.pop(rq)) {
            if (rq.load) {
                decoder_.reset(rq.decoder);
                seekNow = false;
            } else {
                seekNow = true;
                seekTo = rq.frame;
            }
            epoch_ = rq.epoch;
            done_ = decoder_ == nullptr;
            failed_ = false;
        }
        if (seekNow && decoder_ && !decoder_->seek(seekTo)) failed_ = true;

        const uint32_t w = written_.load(std::memory_order_relaxed);
        if (!done_ && w - read_.load(std::memory_order_acquire) < kChunks) {
            Chunk& c = chunks_[w % kChunks];
            c.epoch = epoch_;
            // A failed seek or read ends the song here, as reading on from the decoder would.
            c.frames = failed_ ? 0 : std::max<int64_t>(0, decoder_->read(c.samples.data(), kChunkFrames));
            c.last = failed_ || c.frames < kChunkFrames;
            done_ = c.last;
            written_.store(w + 1, std::memory_order_release);
            written_.notify_one();
            continue;
        }
        wake_.wait(seen, std::memory_order_acquire);
    }
}

}  // namespace engine
