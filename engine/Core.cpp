// The core's player-thread side: commands queued (or staged while the
// queue is full), positions and states read back. The render thread's side
// is in CoreRender.cpp.
#include "engine/Core.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <numbers>
#include <thread>

namespace engine {

namespace {
constexpr size_t kCommandCapacity = 256;
// Offline: commands given between two blocks are kept as they are up to this many.
constexpr size_t kMergeAfter = 64;
}  // namespace

Core::Core(std::function<void(int input)> finished) : finished_(std::move(finished)), commands_(kCommandCapacity) {
    staged_.reserve(16);
    for (auto& d : decks_) {
        d.source = [this, &d](float* stereo, int64_t frames) -> int64_t {
            if (!d.hasSource || d.sourceEnded) return 0;
            int64_t got = d.reader.read(d.epoch, stereo, frames, synchronous_);
            d.readFrame += got;
            return got;
        };
    }
}

Core::~Core() {
    Command c;
    while (commands_.pop(c)) release(c);
    for (Command& s : staged_) release(s);
}

void Core::release(Command& c) {
    delete c.decoder;
    c.decoder = nullptr;
    ReadAhead::freeRing(c.ring);
    c.ring = nullptr;
}

// ---- player thread ----

void Core::submit(Command c) {
    if (synchronous_) {
        // The player's thread is the render thread: the commands apply in
        // order before the next block, where reading waits for the loaders
        // anyway; nothing given between two blocks is heard before it. A
        // burst between two blocks is merged past a few dozen commands.
        if (staged_.size() < kMergeAfter)
            staged_.push_back(c);
        else
            stage(c);
        return;
    }
    c.at = clock_ ? std::max<int64_t>(clock_(), 0) : 0;
    // Never a wait for the render thread: a burst that fills the queue (a
    // desktop's media keys gone wrong) waits here, merged, until it has room.
    if (!staged_.empty()) flushStaged();
    if (staged_.empty() && commands_.push(c)) {
        if (kick_) kick_();
        return;
    }
    stage(c);
    stagedWaiting_.store(true);
    // Against the render thread's pop and look at stagedWaiting_: either it
    // sees the flag and calls room_, or the push below finds its room.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    flushStaged();
    if (kick_) kick_();
}

bool Core::flushStaged() {
    size_t n = 0;
    while (n < staged_.size() && commands_.push(staged_[n])) ++n;
    staged_.erase(staged_.begin(), staged_.begin() + static_cast<std::ptrdiff_t>(n));
    if (staged_.empty()) stagedWaiting_.store(false);
    if (n > 0 && kick_) kick_();
    return !staged_.empty();
}

// What a waiting command leaves after it is the state the player asked for:
// an older load, seek, end-after, start or halt of the same deck that is
// still waiting is superseded by it and never reaches the render thread. A
// start or halt is merged only with one on the same side of a cut, which
// silences what was halted before it; a cut supersedes the one before.
void Core::stage(Command c) {
    const auto sameDeck = [&c](const Command& s) { return s.deck == c.deck && s.op != Op::Cut; };
    const auto isRun = [](const Command& s) { return s.op == Op::Start || s.op == Op::Halt; };
    auto drop = [this](auto superseded) {
        std::erase_if(staged_, [&](Command& s) {
            if (!superseded(s)) return false;
            release(s);
            return true;
        });
    };
    switch (c.op) {
        case Op::SetSource:
            for (Command& s : staged_) {
                // The ring planned with the superseded load is the size this one reads from.
                if (sameDeck(s) && s.op == Op::SetSource && !c.ring) std::swap(c.ring, s.ring);
            }
            drop([&](const Command& s) {
                return sameDeck(s) && (s.op == Op::SetSource || s.op == Op::Seek || s.op == Op::EndAfter);
            });
            break;
        case Op::Seek:
            drop([&](const Command& s) { return sameDeck(s) && (s.op == Op::Seek || s.op == Op::EndAfter); });
            break;
        case Op::EndAfter:
            drop([&](const Command& s) { return sameDeck(s) && s.op == Op::EndAfter; });
            break;
        case Op::Level:
            drop([&](const Command& s) { return sameDeck(s) && s.op == Op::Level; });
            break;
        case Op::Chain:
            // A later chain, or its cancel, replaces the song waiting to follow.
            drop([&](const Command& s) { return sameDeck(s) && s.op == Op::Chain; });
            break;
        case Op::Start:
        case Op::Halt: {
            size_t from = 0;
            for (size_t i = 0; i < staged_.size(); ++i)
                if (staged_[i].op == Op::Cut) from = i + 1;
            const auto afterCut = staged_.begin() + static_cast<std::ptrdiff_t>(from);
            staged_.erase(
                std::remove_if(afterCut, staged_.end(), [&](const Command& s) { return sameDeck(s) && isRun(s); }),
                staged_.end());
            break;
        }
        case Op::Cut: {
            drop([](const Command& s) { return s.op == Op::Cut; });
            // With the older cut gone, a deck keeps only its last start or halt.
            for (int deck = 0; deck < kDecks; ++deck) {
                bool later = false;
                for (size_t i = staged_.size(); i-- > 0;) {
                    if (staged_[i].deck != deck || !isRun(staged_[i])) continue;
                    if (later) staged_.erase(staged_.begin() + static_cast<std::ptrdiff_t>(i));
                    later = true;
                }
            }
            break;
        }
    }
    staged_.push_back(c);
}

void Core::setSource(int deck, std::unique_ptr<Decoder> decoder) {
    Deck& d = decks_[deck];
    // The kernels for this rate are built here, never on the render thread.
    if (decoder) PitchStage::prepare(decoder->rate());
    // So is a read-ahead ring for a rate of another size.
    ReadAhead::Ring* ring = decoder ? d.reader.ringFor(decoder->rate()) : nullptr;
    d.sourceRate = decoder ? decoder->rate() : kRate;
    d.lengthFrames = decoder ? decoder->lengthFrames() : 0;
    d.chainSeq = 0;
    d.lastSeq = ++seq_;
    d.loadSeq = d.lastSeq;
    d.expectedPosition = 0;
    submit(Command{Op::SetSource, deck, decoder.release(), 0, d.lastSeq, ring});
}

void Core::seek(int deck, int64_t frame) {
    Deck& d = decks_[deck];
    d.chainSeq = 0;
    d.lastSeq = ++seq_;
    d.expectedPosition = std::max<int64_t>(frame, 0);
    submit(Command{Op::Seek, deck, nullptr, d.expectedPosition, d.lastSeq});
}

void Core::endAfter(int deck, int64_t frames) { submit(Command{Op::EndAfter, deck, nullptr, frames, ++seq_}); }

void Core::setLevel(int deck, float gain) {
    if (deck < 0 || deck >= kDecks || !std::isfinite(gain) || gain < 0.0f) return;
    int64_t bits = 0;
    std::memcpy(&bits, &gain, sizeof gain);
    submit(Command{Op::Level, deck, nullptr, bits, ++seq_});
}

void Core::setStopped(int deck, bool stopped) {
    Deck& d = decks_[deck];
    if (stopped && !this->stopped(deck)) haltedRunning_ = true;
    d.stoppedFlag = stopped;
    if (stopped) {
        d.chainSeq = 0;  // the halt drops a chained song
        submit(Command{Op::Halt, deck, nullptr, 0, ++seq_});
    } else {
        ++d.playerRun;
        submit(Command{Op::Start, deck, nullptr, static_cast<int64_t>(d.playerRun), ++seq_});
    }
}

bool Core::chain(int deck, std::unique_ptr<Decoder> decoder, int64_t from) {
    Deck& d = decks_[deck];
    if (!decoder || !d.reader.sameRing(decoder->rate())) return false;
    PitchStage::prepare(decoder->rate());
    d.chainSeq = ++seq_;
    d.chainLength = decoder->lengthFrames();
    d.chainRate = decoder->rate();
    d.chainFrom = std::clamp<int64_t>(from, 0, std::max<int64_t>(0, d.chainLength));
    // The chained song is the deck's next run: the deck reads stopped only once it has run out too.
    ++d.playerRun;
    Command c{Op::Chain, deck, decoder.release(), static_cast<int64_t>(d.playerRun), d.chainSeq};
    c.from = d.chainFrom;
    submit(c);
    return true;
}

void Core::unchain(int deck) {
    Deck& d = decks_[deck];
    if (d.chainSeq == 0) return;
    d.chainSeq = 0;
    // The chain's run stays the deck's, even if the cancel replaces the chain before it was applied.
    submit(Command{Op::Chain, deck, nullptr, static_cast<int64_t>(d.playerRun), ++seq_});
}

bool Core::takeChain(int deck) {
    Deck& d = decks_[deck];
    if (d.chainSeq == 0 || d.chainTaken.load(std::memory_order_acquire) != d.chainSeq) return false;
    d.loadSeq = d.lastSeq = d.chainSeq;
    d.lengthFrames = d.chainLength;
    d.sourceRate = d.chainRate;
    d.expectedPosition = d.chainFrom;
    d.chainSeq = 0;
    return true;
}

bool Core::takeSilenced() {
    bool halted = haltedRunning_;
    haltedRunning_ = false;
    return halted && stopped(0) && stopped(1);
}

void Core::cut(uint64_t id) { submit(Command{Op::Cut, 0, nullptr, static_cast<int64_t>(id), ++seq_}); }

bool Core::stopped(int deck) const {
    const Deck& d = decks_[deck];
    return d.stoppedFlag || d.finishedRun.load(std::memory_order_acquire) >= d.playerRun;
}

int64_t Core::positionFrames(int deck) const {
    const Deck& d = decks_[deck];
    // Until the render thread has taken the last load or seek, report where it will be.
    if (d.applied.load(std::memory_order_acquire) < d.lastSeq) return d.expectedPosition;
    int64_t pos = 0, at = 0;
    bool moving = false;
    readTrack(d, pos, at, moving);
    // A moving deck is read where it will be at the frame a command given now
    // takes effect, so a command that depends on the position lands exactly there.
    int64_t frame = moving && clock_ ? clock_() : -1;
    if (frame > at) {
        double step = PitchStage::sourceStep(d.sourceRate, d.pitch.amount());
        int64_t ahead = std::llround(static_cast<double>(frame - at) * step);
        pos += ahead;
        // Never past the song's end (a file cut short ends where its read-ahead found the end).
        int64_t end = d.reader.knownEnd(d.loadSeq);
        if (end < 0 || (d.lengthFrames > 0 && d.lengthFrames < end)) end = d.lengthFrames;
        if (end > 0) pos = std::max(std::min(pos, end), pos - ahead);
    }
    // Never backwards while it plays (the guess runs a frame or so ahead of the render now and then).
    if (moving && d.shownSeq == d.lastSeq) pos = std::max(pos, d.shown);
    d.shown = pos;
    d.shownSeq = d.lastSeq;
    return pos;
}

int64_t Core::heardPositionFrames(int deck) const {
    const Deck& d = decks_[deck];
    const int64_t heard = heardClock_ ? heardClock_() : -1;
    if (heard < 0 || d.applied.load(std::memory_order_acquire) < d.lastSeq) return positionFrames(deck);
    int64_t pos = 0, at = 0;
    bool moving = false;
    readTrack(d, pos, at, moving);
    const double step = PitchStage::sourceStep(d.sourceRate, d.pitch.amount());
    if (heard < at) {
        // What is queued and in the server: the frames heard are still from
        // before; those from before the last load or seek read as its place.
        pos = std::max<int64_t>(pos - std::llround(static_cast<double>(at - heard) * step), d.expectedPosition);
    } else if (moving) {
        int64_t end = d.reader.knownEnd(d.loadSeq);
        if (end < 0 || (d.lengthFrames > 0 && d.lengthFrames < end)) end = d.lengthFrames;
        pos += static_cast<int64_t>(std::llround(static_cast<double>(heard - at) * step));
        if (end > 0) pos = std::min(pos, end);
    }
    if (moving && d.heardShownSeq == d.lastSeq) pos = std::max(pos, d.heardShown);
    d.heardShown = pos;
    d.heardShownSeq = d.lastSeq;
    return pos;
}

void Core::readTrack(const Deck& d, int64_t& pos, int64_t& at, bool& moving) {
    for (int tries = 0;; ++tries) {
        uint64_t s1 = d.trackSeq.load(std::memory_order_acquire);
        pos = d.position.load(std::memory_order_relaxed);
        at = d.positionAt.load(std::memory_order_relaxed);
        moving = d.moving.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if ((s1 & 1) == 0 && d.trackSeq.load(std::memory_order_relaxed) == s1) return;
        if (tries == 64) {
            moving = false;  // the render thread keeps writing: take the position alone
            return;
        }
        std::this_thread::yield();
    }
}

}  // namespace engine
