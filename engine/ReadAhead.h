#pragma once
// A deck's read-ahead: a loader thread of its own reads and decodes the deck's
// file into a ring of chunks, about 1.5 s ahead of the mixer, so that the
// render thread only copies memory. Loads and seeks reach the loader as
// requests tagged with an epoch (the command's sequence number); every chunk
// carries the epoch it was decoded for and the render side skips older ones,
// so after a seek or a load nothing stale is ever played.
//
// Frames are the decoder's own (whatever read() gives); resampling and pitch
// come after this, in the deck's pitch stage.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "engine/Spsc.h"
#include "engine/decode/Decoder.h"

namespace engine {

class ReadAhead {
public:
    static constexpr int64_t kChunkFrames = 2048;
    static constexpr uint32_t kChunks = 32;  // 64 Ki frames: 1.49 s at 44.1 kHz
    static constexpr size_t kRequests = 64;

    // Player thread (the engine's construction): starts the loader thread.
    ReadAhead();
    // Player thread: stops the loader and frees its decoder and any request still queued.
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Any thread: the loader raises its own priority (the device's decks; not offline).
    void raisePriority();

    // Render thread: room for one more request. The core takes a command only
    // when every deck has room, so the requests below never fail.
    bool hasRoom() const { return requests_.hasRoom(); }
    // Render thread: the loader reads `decoder` (nullptr: none) from its
    // start; it owns the decoder from here and frees it on its own thread.
    void load(uint64_t epoch, Decoder* decoder);
    // Render thread: the loader goes on from `frame`.
    void seek(uint64_t epoch, int64_t frame);

    struct Ready {
        int64_t frames = 0;  // decoded for the epoch and not yet read (counted up to `enough`)
        bool end = false;    // the song's end (or a read error) is among them
    };
    // Render thread, never blocks: what is ready for `epoch`; drops older chunks.
    Ready ready(uint64_t epoch, int64_t enough);
    // Render thread: copies up to `frames` frames of `epoch`. Returns fewer only
    // at the end of the song, or, without `wait`, when the loader is behind.
    // With `wait` (offline, where the loop's thread renders) it waits for the
    // loader, so what is read never depends on the loader's timing.
    int64_t read(uint64_t epoch, float* stereo, int64_t frames, bool wait);

private:
    struct Chunk {
        uint64_t epoch = 0;
        int64_t frames = 0;
        bool last = false;  // nothing follows in this epoch
        std::array<float, kChunkFrames * 2> samples{};
    };
    struct Request {
        bool load = false;
        uint64_t epoch = 0;
        Decoder* decoder = nullptr;
        int64_t frame = 0;
    };

    void run();
    void wakeLoader();
    // Render thread: pops the front chunk.
    void popFront(uint32_t r);
    // Render thread: skips chunks before `w` of epochs before `epoch`; returns the read index.
    uint32_t dropStale(uint64_t epoch, uint32_t w);

    std::vector<Chunk> chunks_;
    SpscQueue<Request> requests_;
    // Chunk counters; they wrap at 2^32 (differences stay right). 32 bits, so
    // that waiting on them is a bare futex.
    alignas(64) std::atomic<uint32_t> written_{0};
    alignas(64) std::atomic<uint32_t> read_{0};
    alignas(64) std::atomic<uint32_t> wake_{0};  // bumped on every request and every freed chunk
    std::atomic<bool> quit_{false};
    std::atomic<bool> raise_{false};
    // Render thread.
    int64_t offset_ = 0;       // frames of the front chunk already read
    uint64_t endedEpoch_ = 0;  // its last chunk has been read (epochs start at 1)
    // Loader thread.
    std::unique_ptr<Decoder> decoder_;
    uint64_t epoch_ = 0;
    bool done_ = true;     // nothing more to decode for epoch_
    bool failed_ = false;  // the last seek failed
    bool raised_ = false;
    std::thread loader_;
};

}  // namespace engine
