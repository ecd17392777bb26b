#pragma once
// The engine's core: two decks (read-ahead -> pitch -> mixer input) summed,
// pulled by render() in blocks of at most kBlockFrames.
// Rendering has no thread of its own: the device's producer thread or the
// offline sink drives it; each deck's loader thread decodes ahead of it. The
// player's thread talks to it through a command queue and reads positions and
// states back through atomics.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/ReadAhead.h"
#include "engine/Spsc.h"
#include "engine/decode/Decoder.h"
#include "engine/dsp/PitchStage.h"

namespace engine {

constexpr int kBlockFrames = 256;
constexpr int kDecks = 2;

class Core {
public:
    // finished(input) is called on the render thread once per run-out; the
    // owner posts it to the event loop.
    explicit Core(std::function<void(int input)> finished);
    ~Core();
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

    // Player thread: when the render thread is the player's own (offline),
    // commands are applied as the next block begins, never waited for.
    void setSynchronous(bool on) { synchronous_ = on; }
    // Player thread, before any command: called after each command is queued,
    // to wake a resting render thread.
    void setKick(std::function<void()> kick) { kick_ = std::move(kick); }
    // Player thread, before any command: the output frame (counted as render
    // counts its frames) at which a command given now takes effect, or -1 for at
    // once. Commands then wait in the queue for that frame, and positions are
    // read at it. Without a clock (offline) every command applies at once.
    void setCommandClock(std::function<int64_t()> clock) { clock_ = std::move(clock); }
    // Player thread, before any command: the output frame being heard now (what
    // is queued and in the sound server is behind the render), or -1 when not
    // known. Without one (offline) what is rendered is heard.
    void setHeardClock(std::function<int64_t()> clock) { heardClock_ = std::move(clock); }
    // Player thread, before any command: called on the render thread (lock
    // free) when it has taken commands while others wait on the player's side
    // for room in the queue; the owner then has the player's thread call
    // flushStaged().
    void setRoomCall(std::function<void()> room) { room_ = std::move(room); }
    // Player thread: hands the commands that found the queue full to the
    // render thread, as many as fit now. True when some still wait.
    bool flushStaged();
    // Player thread, before any command: cut(id) reports on the render thread
    // the frame it took effect at (render's count), with its id.
    void setCutDone(std::function<void(uint64_t id, int64_t frame)> done) { cutDone_ = std::move(done); }
    // Player thread: the loaders run at the audio threads' priority (the device).
    void raiseLoaderPriority() {
        for (auto& d : decks_) d.reader.raisePriority();
    }

    // Player thread only. Positions and seeks are in the deck's source frames
    // (at its decoder's rate); endAfter is in output frames.
    void setSource(int deck, std::unique_ptr<Decoder> decoder);
    void seek(int deck, int64_t frame);
    void endAfter(int deck, int64_t frames);
    void setStopped(int deck, bool stopped);
    // Player thread: `decoder` plays on `deck` from frame `from` the moment
    // the deck's song runs out, with no command to wait for, its input going on
    // (finished is still called for the song that ran out). Read ahead in the
    // deck's ring meanwhile. False (and nothing queued) when the ring would need
    // another size. Should the deck have run out before this takes effect, the
    // song starts then. A later load or seek of the deck, a halt, or unchain,
    // drops it.
    bool chain(int deck, std::unique_ptr<Decoder> decoder, int64_t from = 0);
    void unchain(int deck);
    // Player thread: true once the song chained last plays (from then on
    // positions and the known end are its own), for one call.
    bool takeChain(int deck);
    bool stopped(int deck) const;
    // Player thread: whether a deck that was running has been halted since the
    // last call, leaving both decks stopped (STOP, not one deck of two).
    bool takeSilenced();
    // Player thread: decks still ramping out of a halt go quiet at once when
    // this command takes effect: the output has ramped the sound out already
    // and drops what comes before that frame. Reported through setCutDone.
    void cut(uint64_t id);
    int64_t positionFrames(int deck) const;
    // Player thread: where the deck's song is heard now (the read-outs): the
    // position at the heard frame, never before the last load's or seek's place.
    int64_t heardPositionFrames(int deck) const;
    // Where the deck's song really ends, in its source frames, from 1.1 s
    // before it on (the read-ahead's notice); -1 until then.
    int64_t knownEndFrames(int deck) const { return decks_[deck].reader.knownEnd(decks_[deck].loadSeq); }
    // The master volume, 0..32768: kept here, applied by the chain after the
    // mixer (PostChain), so that a change is heard within one buffer.
    void setVolume(int32_t v) { volume_.store(v, std::memory_order_relaxed); }
    // Player thread: the deck's own gain (linear), before the mixer, in order
    // with the other commands. A sounding deck moves to it over kLevelRampFrames;
    // a halted one takes it at once.
    void setLevel(int deck, float gain);
    static constexpr int kLevelRampFrames = 960;
    int32_t volume() const { return volume_.load(std::memory_order_relaxed); }
    PitchStage& pitch(int deck) { return decks_[deck].pitch; }
    // Any thread: blocks a playing deck sat silent in mid-song because its
    // loader was behind (waiting for a load or seek to be decoded is not counted).
    int64_t starvedBlocks() const { return starved_.load(std::memory_order_relaxed); }

    // Render thread only: applies the queued commands whose frame has come (all
    // of them with evenAhead: a render thread that rests reaches no frame).
    void applyCommands(bool evenAhead = false);
    // Render thread only: whether commands wait in the queue.
    bool commandsWaiting() const { return commands_.front() != nullptr; }
    // Render thread only: mixes `frames` (<= kBlockFrames) stereo frames into
    // out, applying each queued command at its frame (the block is split
    // there). Never blocks, allocates or touches a file, except offline
    // (synchronous), where a deck's read waits for its loader so that the
    // output never depends on the loader's timing.
    void render(float* out, int frames);
    // Render thread only: both decks are halted, so render gives silence.
    bool silent() const { return decks_[0].run == Run::Halted && decks_[1].run == Run::Halted; }
    // Render thread: a playing deck's loader has not decoded a block's worth
    // ahead (a load or seek not yet served, or the first chunks of the new place
    // only). Rendering now would play silence for it.
    bool waitingForLoader();

private:
    enum class Op { SetSource, Seek, EndAfter, Start, Halt, Cut, Chain, Level };
    struct Command {
        Op op = Op::Halt;
        int deck = 0;
        Decoder* decoder = nullptr;
        int64_t value = 0;
        uint64_t seq = 0;
        ReadAhead::Ring* ring = nullptr;  // a load's ring, when its rate needs another size
        int64_t at = 0;                   // output frame it takes effect at; 0: at once
        int64_t from = 0;                 // a chain: the song's frame it starts at
    };
    enum class Run { Halted, Playing, Halting };

    struct Deck {
        ReadAhead reader;
        // Render thread state.
        bool hasSource = false;
        uint64_t epoch = 0;      // the load or seek whose frames the deck plays
        int64_t readFrame = 0;   // next frame the pitch stage gets
        int64_t epochStart = 0;  // readFrame when the epoch began
        PitchStage pitch;
        PitchStage::Source source;
        bool sourceEnded = false;
        Run run = Run::Halted;
        // Start/halt/seek ramp: gain is where it stands; a ramp runs rampLen
        // frames from rampFrom to rampTo and may span blocks.
        float gain = 0.0f;
        float rampFrom = 0.0f, rampTo = 0.0f;
        int rampLen = 0, rampPos = 0;  // rampLen 0: none
        int64_t pendingSeek = -1;      // seek after the fade-out block
        // The levelling gain, moving by levelStep a frame towards levelTo.
        float level = 1.0f, levelTo = 1.0f, levelStep = 0.0f;
        uint64_t pendingSeq = 0;
        int64_t fadeLength = 0;  // endAfter, in mixer frames; 0 = none
        int64_t fadeDone = 0;
        uint64_t runId = 0;
        uint64_t nextSeq = 0;  // a chained song waiting for this one's end; 0: none
        int nextRate = kRate;
        int64_t nextFrom = 0;  // and the frame it starts at
        // Crossing threads. The position, the output frame it belongs to and
        // whether it moves on from there, under a sequence count (odd while
        // they change): written by the render thread, read together by the player's.
        std::atomic<uint64_t> trackSeq{0};
        std::atomic<int64_t> position{0};
        std::atomic<int64_t> positionAt{0};
        std::atomic<bool> moving{false};
        std::atomic<uint64_t> applied{0};      // last command seq reflected in position
        std::atomic<uint64_t> finishedRun{0};  // run id that ran out
        std::atomic<uint64_t> chainTaken{0};   // the chained song (its seq) plays
        // Player thread state.
        uint64_t lastSeq = 0;  // last position-changing command
        uint64_t loadSeq = 0;  // the last load
        int64_t expectedPosition = 0;
        int sourceRate = kRate;
        int64_t lengthFrames = 0;
        mutable int64_t shown = 0;  // the last position read, and for which command
        mutable uint64_t shownSeq = ~uint64_t{0};
        mutable int64_t heardShown = 0;  // the same for the heard position
        mutable uint64_t heardShownSeq = ~uint64_t{0};
        bool stoppedFlag = true;
        uint64_t playerRun = 0;
        uint64_t chainSeq = 0;  // chained, not yet known to play
        int64_t chainLength = 0;
        int chainRate = kRate;
        int64_t chainFrom = 0;
    };

    void submit(Command c);
    // Player thread: keeps c until the queue has room, merged with the waiting
    // commands it supersedes, so that no more than a few ever wait.
    void stage(Command c);
    static void release(Command& c);
    void apply(const Command& c);
    void doSeek(Deck& d, int64_t frame, uint64_t seq);
    void dropChain(Deck& d);
    // The chained song takes over the deck, from its starting frame.
    void takeNext(Deck& d);
    bool atSongStart(const Deck& d) const;
    bool ready(Deck& d);
    // held: the deck waits for its loader, so its position stays where it is.
    void publish(Deck& d, uint64_t seq, bool held = false);
    // Player thread: the deck's last published position, the output frame it
    // belongs to and whether it moves on from there.
    static void readTrack(const Deck& d, int64_t& pos, int64_t& at, bool& moving);
    void applyDue();
    // Render thread, offline: applies the commands given since the last block.
    void applyGiven();
    void renderPart(float* out, int frames, int offset, int blockFrames);
    void mixDeck(Deck& d, const float* buf, float* out, int frames, int offset, int blockFrames);
    void finish(int index);

    std::function<void(int)> finished_;
    std::function<void()> kick_;
    std::function<int64_t()> clock_;
    std::function<int64_t()> heardClock_;
    std::function<void(uint64_t, int64_t)> cutDone_;
    std::function<void()> room_;
    bool haltedRunning_ = false;  // player thread: since takeSilenced last looked
    int64_t head_ = 0;            // render thread: frames rendered
    std::array<Deck, kDecks> decks_;
    SpscQueue<Command> commands_;
    // Player thread: commands that found the queue full, in order, merged
    // (at most one load, seek and end-after per deck, a start or halt per
    // deck on each side of the one cut). Offline, the commands given since
    // the last block.
    std::vector<Command> staged_;
    std::atomic<bool> stagedWaiting_{false};  // staged_ is not empty
    std::atomic<int32_t> volume_{32768};
    uint64_t seq_ = 0;
    bool synchronous_ = false;
    std::atomic<int64_t> starved_{0};
    std::array<float, kBlockFrames * 2> scratch_{};
};

}  // namespace engine
