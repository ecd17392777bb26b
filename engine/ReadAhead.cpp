#include "engine/ReadAhead.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/ThreadPriority.h"

namespace engine {

struct ReadAhead::Ring {
    struct Chunk {
        uint64_t epoch = 0;
        int64_t frames = 0;
        bool last = false;  // nothing follows in this epoch
    };

    explicit Ring(uint32_t n) : count(n), chunks(n), samples(new float[static_cast<size_t>(n) * kChunkFrames * 2]) {}
    // Not zeroed: the loader writes a chunk before the render side may read
    // it, and the pages are first touched on the loader's thread.
    float* data(uint64_t k) { return samples.get() + (k % count) * kChunkFrames * 2; }
    Chunk& chunk(uint64_t k) { return chunks[k % count]; }

    const uint32_t count;
    std::vector<Chunk> chunks;
    std::unique_ptr<float[]> samples;
    // Chunk counters, 64 bits: they never wrap.
    alignas(64) std::atomic<uint64_t> written{0};
    alignas(64) std::atomic<uint64_t> read{0};
};

uint32_t ReadAhead::chunksFor(int rate) {
    const int64_t r = std::clamp(rate, 1, kMaxRate);
    const int64_t ahead = (r * kAheadMs / 1000 + kChunkFrames / 2) / kChunkFrames;
    const int64_t notice = (noticeFrames(rate) + kChunkFrames - 1) / kChunkFrames + kNoticeSlack;
    return static_cast<uint32_t>(std::max(ahead, notice));
}

int64_t ReadAhead::noticeFrames(int rate) { return int64_t{std::clamp(rate, 1, kMaxRate)} * kNoticeMs / 1000; }

void ReadAhead::freeRing(Ring* ring) { delete ring; }

ReadAhead::ReadAhead() : requests_(kRequests) {
    plannedChunks_ = chunksFor(44100);
    ring_ = loaderRing_ = new Ring(plannedChunks_);
    loader_ = std::thread([this] { run(); });
}

ReadAhead::~ReadAhead() {
    quit_.store(true, std::memory_order_release);
    wakeLoader();
    loader_.join();
    // The loader is gone: its side of the request queue is ours now.
    Request rq;
    while (requests_.pop(rq)) {
        delete rq.decoder;
        delete rq.ring;
    }
    delete loaderRing_;
}

void ReadAhead::wakeLoader() {
    wake_.fetch_add(1, std::memory_order_release);
    wake_.notify();  // a system call only when the loader sleeps
}

void ReadAhead::raisePriority() {
    raise_.store(true, std::memory_order_release);
    wakeLoader();
}

// ---- player thread ----

ReadAhead::Ring* ReadAhead::ringFor(int rate) {
    const uint32_t n = chunksFor(rate);
    if (n == plannedChunks_) return nullptr;
    plannedChunks_ = n;
    return new Ring(n);
}

// ---- render thread ----

void ReadAhead::load(uint64_t epoch, Decoder* decoder, Ring* ring) {
    if (ring) {
        // Every chunk of the old ring is older than this load: the render side
        // is done with it before the loader, which frees it, takes the request.
        ring_ = ring;
        offset_ = 0;
    }
    loadEpoch_ = epoch;
    // Read before the loader owns the decoder; never more than the ring leaves room for.
    notice_ =
        std::min(decoder ? noticeFrames(decoder->rate()) : 0, int64_t{ring_->count - kNoticeSlack} * kChunkFrames);
    restart(0);
    while (!requests_.push(Request{true, false, 0, epoch, decoder, ring, 0}))
        std::this_thread::yield();  // never: see hasRoom
    wakeLoader();
}

void ReadAhead::restart(int64_t frame) {
    readFrame_ = frame;
    // Noticed again from the new place (an end that was only a failed seek is forgotten).
    endNoticed_ = false;
    endLoad_.store(0, std::memory_order_release);
}

void ReadAhead::seek(uint64_t epoch, int64_t frame) {
    restart(frame);
    while (!requests_.push(Request{false, false, 0, epoch, nullptr, nullptr, frame})) std::this_thread::yield();
    wakeLoader();
}

void ReadAhead::follow(uint64_t epoch, uint64_t after, Decoder* decoder, int64_t from) {
    followEpoch_ = epoch;
    followNotice_ =
        std::min(decoder ? noticeFrames(decoder->rate()) : 0, int64_t{ring_->count - kNoticeSlack} * kChunkFrames);
    Request rq{false, true, after, epoch, decoder, nullptr, from};
    while (!requests_.push(rq)) std::this_thread::yield();  // never: see hasRoom
    wakeLoader();
}

void ReadAhead::takeFollow(int64_t from) {
    loadEpoch_ = followEpoch_;
    notice_ = followNotice_;
    restart(from);
}

int64_t ReadAhead::knownEnd(uint64_t loadEpoch) const {
    if (endLoad_.load(std::memory_order_acquire) != loadEpoch) return -1;
    const int64_t frame = endFrame_.load(std::memory_order_acquire);
    // Still the same load: the frame was written for it.
    return endLoad_.load(std::memory_order_acquire) == loadEpoch ? frame : -1;
}

void ReadAhead::popFront(uint64_t r) {
    offset_ = 0;
    ring_->read.store(r + 1, std::memory_order_release);
    // The loader fills several chunks a wake-up: woken once a sixteenth of the ring is free, not for each
    // chunk taken (the read-ahead dips from 1.5 s to about 1.4 s meanwhile).
    const uint64_t queued = ring_->written.load(std::memory_order_acquire) - (r + 1);
    if (ring_->count - queued >= std::max<uint32_t>(1, ring_->count / 16)) wakeLoader();
}

uint64_t ReadAhead::dropStale(uint64_t epoch, uint64_t w) {
    uint64_t r = ring_->read.load(std::memory_order_relaxed);
    bool dropped = false;
    while (r != w && ring_->chunk(r).epoch < epoch) {
        ++r;
        dropped = true;
    }
    if (dropped) popFront(r - 1);
    return r;
}

ReadAhead::Ready ReadAhead::ready(uint64_t epoch, int64_t enough) {
    Ready out;
    // One snapshot of the writer for both: a chunk written after it could be stale.
    const uint64_t w = ring_->written.load(std::memory_order_acquire);
    const uint64_t r = dropStale(epoch, w);
    if (endedEpoch_ == epoch) {
        out.end = true;
        return out;
    }
    for (uint64_t k = r; k != w && out.frames < enough; ++k) {
        const Ring::Chunk& c = ring_->chunk(k);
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
        // Taken before the writer's counter, so a chunk written after that load wakes the wait.
        const uint32_t seen = filled_.load(std::memory_order_acquire);
        const uint64_t w = ring_->written.load(std::memory_order_acquire);
        const uint64_t r = dropStale(epoch, w);
        if (r == w) {
            if (!wait) break;
            filled_.wait(seen);
            continue;
        }
        const Ring::Chunk& c = ring_->chunk(r);
        const int64_t n = std::min(frames - got, c.frames - offset_);
        std::memcpy(stereo + 2 * got, ring_->data(r) + 2 * offset_, sizeof(float) * 2 * static_cast<size_t>(n));
        got += n;
        offset_ += n;
        readFrame_ += n;
        if (offset_ == c.frames) {
            if (c.last) {
                endedEpoch_ = epoch;
            }
            popFront(r);
        }
    }
    if (!endNoticed_) noticeEnd(epoch, wait);
    return got;
}

void ReadAhead::noticeEnd(uint64_t epoch, bool wait) {
    const int64_t notice = notice_;
    for (;;) {
        const uint32_t seen = filled_.load(std::memory_order_acquire);
        const Ready r = ready(epoch, notice + 1);
        if (r.end && r.frames <= notice) {
            const int64_t end = readFrame_ + r.frames;
            endLoad_.store(0, std::memory_order_release);
            endFrame_.store(end, std::memory_order_release);
            endLoad_.store(loadEpoch_, std::memory_order_release);
            endNoticed_ = true;
            return;
        }
        // Decoded past the notice without an end, or (playing live) not decoded that far yet.
        if (r.frames > notice || !wait) return;
        filled_.wait(seen);
    }
}

// ---- loader thread ----

void ReadAhead::run() {
    nameThread("loader");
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
            if (rq.follow) {
                if (epoch_ == rq.after) {
                    // Waits for the end of the song it follows.
                    next_.reset(rq.decoder);
                    nextEpoch_ = rq.epoch;
                    nextFrom_ = rq.frame;
                    hasNext_ = next_ != nullptr;
                    continue;
                }
                // The loader is past that song already (on a follow since replaced): go on with this one.
                hasNext_ = false;
                next_.reset();
                decoder_.reset(rq.decoder);
                epoch_ = rq.epoch;
                done_ = decoder_ == nullptr;
                failed_ = false;
                seekNow = rq.frame > 0;
                seekTo = rq.frame;
                continue;
            }
            hasNext_ = false;
            next_.reset();
            if (rq.load) {
                decoder_.reset(rq.decoder);
                if (rq.ring) {
                    delete loaderRing_;
                    loaderRing_ = rq.ring;
                }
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
        if (done_ && hasNext_) {
            decoder_ = std::move(next_);
            epoch_ = nextEpoch_;
            done_ = decoder_ == nullptr;
            failed_ = false;
            hasNext_ = false;
            if (decoder_ && nextFrom_ > 0 && !decoder_->seek(nextFrom_)) failed_ = true;
        }

        Ring& ring = *loaderRing_;
        const uint64_t w = ring.written.load(std::memory_order_relaxed);
        if (!done_ && w - ring.read.load(std::memory_order_acquire) < ring.count) {
            Ring::Chunk& c = ring.chunk(w);
            c.epoch = epoch_;
            // A failed seek or read ends the song here, as reading on from the decoder would.
            c.frames = failed_ ? 0 : std::max<int64_t>(0, decoder_->read(ring.data(w), kChunkFrames));
            c.last = failed_ || c.frames < kChunkFrames;
            done_ = c.last;
            ring.written.store(w + 1, std::memory_order_release);
            filled_.fetch_add(1, std::memory_order_release);
            filled_.notify();
            continue;
        }
        wake_.wait(seen);
    }
}

}  // namespace engine
