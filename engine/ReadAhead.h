#pragma once
// A deck's read-ahead: a loader thread of its own reads and decodes the deck's
// file into a ring of chunks, about 1.5 s ahead of the mixer, so that the
// render thread only copies memory. Loads and seeks reach the loader as
// requests tagged with an epoch (the command's sequence number); every chunk
// carries the epoch it was decoded for and the render side skips older ones,
// so after a seek or a load nothing stale is ever played.
//
// Frames are the decoder's own (whatever read() gives); resampling and pitch
// come after this, in the deck's pitch stage. The ring is sized in time: a
// song at another rate comes with a ring of its own, made on the player's
// thread and handed over with the load, so nothing is allocated while rendering.
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "engine/Futex.h"
#include "engine/Spsc.h"
#include "engine/decode/Decoder.h"

namespace engine {

class ReadAhead {
public:
    static constexpr int64_t kChunkFrames = 2048;  // 16 KiB of stereo float
    static constexpr int64_t kAheadMs = 1500;
    static constexpr int kMaxRate = 768000;  // the decoders refuse more
    static constexpr size_t kRequests = 64;
    // A song's end is made known this far ahead of the render: live, with the
    // ring full, the loader has seen it by then; offline the render waits for
    // the loader to see that far, and the rest of the ring (at least
    // kNoticeSlack chunks) lets the loader decode on meanwhile.
    static constexpr int64_t kNoticeMs = 1100;
    static constexpr uint32_t kNoticeSlack = 3;
    static int64_t noticeFrames(int rate);

    // Chunks that hold about kAheadMs at `rate` (clamped to 1 Hz..kMaxRate),
    // with room for the notice and its slack: 32 at 44.1 kHz (512 KiB), 70 at 96 kHz
    // (1.1 MiB), 141 at 192 kHz (2.2 MiB), 563 at 768 kHz (8.8 MiB); 8 (2 s) at 8 kHz.
    static uint32_t chunksFor(int rate);

    // The chunks, their counters and their samples: one per rate in use.
    struct Ring;
    static void freeRing(Ring* ring);

    // Player thread (the engine's construction): starts the loader thread with a ring for 44.1 kHz.
    ReadAhead();
    // Player thread: stops the loader and frees its decoder, its ring and any request still queued.
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Player thread: the ring the next load, of a song at `rate`, must bring;
    // nullptr when the ring of the load planned before is already that size.
    // Every ring returned goes to load() (or freeRing()), in the order planned.
    Ring* ringFor(int rate);

    // Any thread: the loader raises its own priority (the device's decks; not offline).
    void raisePriority();

    // Render thread: room for one more request. The core takes a command only
    // when every deck has room, so the requests below never fail.
    bool hasRoom() const { return requests_.hasRoom(); }
    // Render thread: the loader reads `decoder` (nullptr: none) from its
    // start; it owns the decoder from here and frees it on its own thread.
    // With a `ring` (from ringFor), the deck reads from it from now on and the
    // loader frees the old one when it takes the request.
    void load(uint64_t epoch, Decoder* decoder, Ring* ring = nullptr);
    // Render thread: the loader goes on from `frame`.
    void seek(uint64_t epoch, int64_t frame);
    // Player thread: a song at `rate` can follow the one read now in the same ring.
    bool sameRing(int rate) const { return chunksFor(rate) == plannedChunks_; }
    // Render thread: once the song of epoch `after` is decoded to its end, the
    // loader goes on with `decoder` (nullptr: nothing) from its frame `from` as epoch `epoch`, in
    // the same ring, so it is read ahead while the song before it still plays.
    // A later load, seek or follow supersedes it.
    void follow(uint64_t epoch, uint64_t after, Decoder* decoder, int64_t from = 0);
    // Render thread: the song before has been read to its end; what is read
    // from here on is the followed song's, from its frame `from`.
    void takeFollow(int64_t from = 0);
    // Any thread: the frame where the song of load `loadEpoch` really ends
    // (its file's end, or a tail that does not decode); -1 until the render
    // is within the notice of it. Offline the render waits for the loader to
    // see that far, so the moment it is known never depends on thread timing.
    int64_t knownEnd(uint64_t loadEpoch) const;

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
    struct Request {
        bool load = false;
        bool follow = false;
        uint64_t after = 0;  // a follow: the epoch it comes after
        uint64_t epoch = 0;
        Decoder* decoder = nullptr;
        Ring* ring = nullptr;
        int64_t frame = 0;
    };

    void run();
    // Render thread: a load or seek reads on from `frame`.
    void restart(int64_t frame);
    // Render thread, after a read: makes the end known once it is within the notice.
    void noticeEnd(uint64_t epoch, bool wait);
    void wakeLoader();
    // Render thread: pops the front chunk.
    void popFront(uint64_t r);
    // Render thread: skips chunks before `w` of epochs before `epoch`; returns the read index.
    uint64_t dropStale(uint64_t epoch, uint64_t w);

    SpscQueue<Request> requests_;
    alignas(64) Futex filled_;  // bumped on every chunk written (the offline wait)
    alignas(64) Futex wake_;    // bumped on every request and every freed chunk
    // Render -> any thread: the end noticed, and the load it belongs to (0 while it is written).
    std::atomic<uint64_t> endLoad_{0};
    std::atomic<int64_t> endFrame_{-1};
    std::atomic<bool> quit_{false};
    std::atomic<bool> raise_{false};
    // Player thread.
    uint32_t plannedChunks_ = 0;  // the ring size the last planned load leaves
    // Render thread.
    Ring* ring_ = nullptr;     // the ring it reads: the loader's, or one on its way to it
    int64_t offset_ = 0;       // frames of the front chunk already read
    uint64_t endedEpoch_ = 0;  // its last chunk has been read (epochs start at 1)
    uint64_t loadEpoch_ = 0;   // the song read
    int64_t notice_ = 0;       // its end's notice, in its frames
    int64_t readFrame_ = 0;    // the song's frame read next
    bool endNoticed_ = false;
    uint64_t followEpoch_ = 0;
    int64_t followNotice_ = 0;
    // Loader thread.
    Ring* loaderRing_ = nullptr;  // owned
    std::unique_ptr<Decoder> decoder_;
    uint64_t epoch_ = 0;
    std::unique_ptr<Decoder> next_;  // a follow waiting for the end of epoch_
    uint64_t nextEpoch_ = 0;
    int64_t nextFrom_ = 0;
    bool hasNext_ = false;
    bool done_ = true;     // nothing more to decode for epoch_
    bool failed_ = false;  // the last seek failed
    bool raised_ = false;
    std::thread loader_;
};

}  // namespace engine
