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

bool Core::chain(int deck, std::unique_ptr<Decoder> decoder) {
    Deck& d = decks_[deck];
    if (!decoder || !d.reader.sameRing(decoder->rate())) return false;
    PitchStage::prepare(decoder->rate());
    d.chainSeq = ++seq_;
    d.chainLength = decoder->lengthFrames();
    d.chainRate = decoder->rate();
    // The chained song is the deck's next run: the deck reads stopped only once it has run out too.
    ++d.playerRun;
    submit(Command{Op::Chain, deck, decoder.release(), static_cast<int64_t>(d.playerRun), d.chainSeq});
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
    d.expectedPosition = 0;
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
    for (int tries = 0;; ++tries) {
        uint64_t s1 = d.trackSeq.load(std::memory_order_acquire);
        pos = d.position.load(std::memory_order_relaxed);
        at = d.positionAt.load(std::memory_order_relaxed);
        moving = d.moving.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if ((s1 & 1) == 0 && d.trackSeq.load(std::memory_order_relaxed) == s1) break;
        if (tries == 64) {
            moving = false;  // the render thread keeps writing: take the position alone
            break;
        }
        std::this_thread::yield();
    }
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

// ---- render thread ----

void Core::applyCommands(bool evenAhead) {
    Command c;
    bool took = false;
    // A command makes at most one loader request: take one only when both have room.
    for (const Command* f; (f = commands_.front()) && (evenAhead || f->at <= head_) && decks_[0].reader.hasRoom() &&
                           decks_[1].reader.hasRoom();) {
        commands_.pop(c);
        apply(c);
        took = true;
    }
    // Room now for commands the player's thread holds: it is told, lock free.
    if (took && room_) {
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (stagedWaiting_.load()) room_();
    }
}

void Core::applyDue() {
    if (!synchronous_) applyCommands(false);
}

void Core::publish(Deck& d, uint64_t seq, bool held) {
    int64_t pos = d.hasSource ? d.readFrame - d.pitch.heldSourceFrames() : 0;
    bool moving = !held && d.run != Run::Halted && d.hasSource && !d.sourceEnded;
    uint64_t s = d.trackSeq.load(std::memory_order_relaxed);
    d.trackSeq.store(s + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    d.position.store(std::max<int64_t>(pos, 0), std::memory_order_relaxed);
    d.positionAt.store(head_, std::memory_order_relaxed);
    d.moving.store(moving, std::memory_order_relaxed);
    d.trackSeq.store(s + 2, std::memory_order_release);
    if (seq) d.applied.store(seq, std::memory_order_release);
}

bool Core::atSongStart(const Deck& d) const { return d.readFrame == 0 && d.pitch.heldSourceFrames() == 0; }

void Core::dropChain(Deck& d) {
    if (d.nextSeq == 0) return;
    d.nextSeq = 0;
    d.reader.follow(d.epoch, d.epoch, nullptr);
}

void Core::takeNext(Deck& d) {
    d.epoch = d.nextSeq;
    d.nextSeq = 0;
    d.readFrame = 0;
    d.epochStart = 0;
    d.pitch.reset(d.nextRate);
    d.reader.takeFollow();
    d.sourceEnded = false;
    d.gain = 1.0f;
    d.rampLen = 0;
}

void Core::doSeek(Deck& d, int64_t frame, uint64_t seq) {
    d.nextSeq = 0;  // the loader's seek drops the follow
    if (d.hasSource) {
        d.epoch = seq;
        d.readFrame = frame;
        d.epochStart = frame;
        d.reader.seek(seq, frame);
    }
    d.pitch.reset();
    d.sourceEnded = !d.hasSource;
    d.fadeLength = 0;
    d.fadeDone = 0;
}

void Core::apply(const Command& c) {
    Deck& d = decks_[c.deck];
    switch (c.op) {
        case Op::SetSource:
            // The loader takes the decoder, and frees the old one on its own thread.
            d.epoch = c.seq;
            d.hasSource = c.decoder != nullptr;
            d.readFrame = 0;
            d.epochStart = 0;
            // The rate is read before the loader owns the decoder.
            d.pitch.reset(c.decoder ? c.decoder->rate() : kRate);
            d.reader.load(c.seq, c.decoder, c.ring);
            d.nextSeq = 0;  // the loader's load drops the follow
            d.sourceEnded = !d.hasSource;
            d.pendingSeek = -1;
            d.fadeLength = 0;
            d.fadeDone = 0;
            // A new song played from its first frame needs no ramp.
            if (d.run == Run::Playing) {
                d.gain = 1.0f;
                d.rampLen = 0;
            }
            publish(d, c.seq);
            break;
        case Op::Seek:
            if (d.run != Run::Halted && d.gain > 0.0f) {
                // Fade the old place out over one block, then jump and fade in.
                d.pendingSeek = c.value;
                d.pendingSeq = c.seq;
            } else {
                doSeek(d, c.value, c.seq);
                d.pendingSeek = -1;
                publish(d, c.seq);
            }
            break;
        case Op::EndAfter:
            d.fadeLength = std::max<int64_t>(c.value, kBlockFrames);
            d.fadeDone = 0;
            break;
        case Op::Start:
            d.runId = static_cast<uint64_t>(c.value);
            if (d.run == Run::Halted) {
                d.gain = d.hasSource && atSongStart(d) ? 1.0f : 0.0f;
                d.rampLen = 0;
            }
            d.run = Run::Playing;
            publish(d, 0);
            break;
        case Op::Halt:
            if (d.run == Run::Playing) d.run = Run::Halting;
            dropChain(d);
            break;
        case Op::Chain:
            if (!c.decoder) {
                dropChain(d);
                d.runId = static_cast<uint64_t>(c.value);
                // Ran out already: it reads stopped under the run the player counts now.
                if (d.run == Run::Halted) d.finishedRun.store(d.runId, std::memory_order_release);
            } else if (d.run == Run::Playing && d.hasSource && !d.sourceEnded && d.pendingSeek < 0) {
                d.nextSeq = c.seq;
                d.nextRate = c.decoder->rate();
                d.runId = static_cast<uint64_t>(c.value);
                d.reader.follow(c.seq, d.epoch, c.decoder);
            } else {
                // The deck has run out already (or is halting): the song is
                // loaded now, and starts now unless the player halted the deck.
                const bool start = d.run == Run::Halted;
                apply(Command{Op::SetSource, c.deck, c.decoder, 0, c.seq, nullptr});
                if (start) apply(Command{Op::Start, c.deck, nullptr, c.value, c.seq});
                d.chainTaken.store(c.seq, std::memory_order_release);
            }
            break;
        case Op::Level: {
            float to = 1.0f;
            std::memcpy(&to, &c.value, sizeof to);
            d.levelTo = to;
            // A deck not heard takes it at once; one heard glides, so the change never clicks.
            if (d.run == Run::Halted) d.level = to;
            d.levelStep = (to - d.level) / static_cast<float>(kLevelRampFrames);
            break;
        }
        case Op::Cut:
            for (Deck& h : decks_) {
                if (h.run != Run::Halting) continue;
                h.run = Run::Halted;
                h.gain = 0.0f;
                h.rampLen = 0;
                uint64_t seq = 0;
                if (h.pendingSeek >= 0) {
                    doSeek(h, h.pendingSeek, h.pendingSeq);
                    h.pendingSeek = -1;
                    seq = h.pendingSeq;
                }
                publish(h, seq);
            }
            if (cutDone_) cutDone_(static_cast<uint64_t>(c.value), head_);
            break;
    }
}

void Core::applyGiven() {
    for (const Command& c : staged_) {
        // A loader that is many requests behind drains them all at once.
        while (!decks_[0].reader.hasRoom() || !decks_[1].reader.hasRoom())
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        apply(c);
    }
    staged_.clear();
}

void Core::render(float* out, int frames) {
    if (synchronous_) applyGiven();
    frames = std::clamp(frames, 0, kBlockFrames);
    std::fill(out, out + 2 * frames, 0.0f);
    applyDue();
    for (int done = 0; done < frames;) {
        int n = frames - done;
        // A command due inside the block splits it at its frame.
        if (const Command* c = synchronous_ ? nullptr : commands_.front(); c && c->at > head_ && c->at < head_ + n)
            n = static_cast<int>(c->at - head_);
        renderPart(out + 2 * done, n, done, frames);
        done += n;
        applyDue();
    }
}

// Frames [offset, offset + frames) of a block of blockFrames.
void Core::renderPart(float* out, int frames, int offset, int blockFrames) {
    head_ += frames;  // what is published below belongs to the end of this part
    for (int i = 0; i < kDecks; ++i) {
        Deck& d = decks_[i];
        if (d.run == Run::Halted) {
            d.reader.ready(d.epoch, 0);  // lets the loader reuse stale chunks
            continue;
        }
        uint64_t seq = 0;
        if (!synchronous_ && d.hasSource && !d.sourceEnded && !ready(d)) {
            // The loader is behind (a load or seek not yet done, a stalled disk):
            // this deck is silent for the part and its position holds.
            if (d.readFrame != d.epochStart && offset == 0) starved_.fetch_add(1, std::memory_order_relaxed);
            if (!atSongStart(d)) {
                d.gain = 0.0f;  // comes back with a ramp
                d.rampLen = 0;
            }
            if (d.run == Run::Halting) {
                d.run = Run::Halted;
                d.gain = 0.0f;
                d.rampLen = 0;
            } else if (d.pendingSeek >= 0) {
                doSeek(d, d.pendingSeek, d.pendingSeq);
                d.pendingSeek = -1;
                seq = d.pendingSeq;
            }
            publish(d, seq, true);
            continue;
        }
        float* buf = scratch_.data();
        int64_t got = d.pitch.pull(buf, frames, d.source);
        if (got < 0) got = 0;
        uint64_t chained = 0;
        if (got < frames && d.nextSeq != 0 && d.run == Run::Playing && d.pendingSeek < 0 && d.fadeLength == 0) {
            // The song ran out and the chained one goes on from the next frame.
            chained = d.nextSeq;
            takeNext(d);
            // A loader behind leaves the rest silent; the song then starts from its first frame.
            if (synchronous_ || ready(d))
                got += std::max<int64_t>(0, d.pitch.pull(buf + 2 * got, frames - got, d.source));
            seq = chained;
        }
        std::fill(buf + 2 * got, buf + 2 * frames, 0.0f);
        mixDeck(d, buf, out, frames, offset, blockFrames);

        bool rampDone = d.rampLen == 0;
        bool fadeEnded = false;
        if (d.fadeLength > 0) {
            d.fadeDone += frames;
            if (d.fadeDone >= d.fadeLength) {
                fadeEnded = true;
                d.sourceEnded = true;
            }
        }
        bool ranOut = (got < frames && chained == 0) || fadeEnded;

        if (d.pendingSeek >= 0 && (rampDone || ranOut)) {
            doSeek(d, d.pendingSeek, d.pendingSeq);
            d.pendingSeek = -1;
            seq = d.pendingSeq;
            ranOut = false;
        }
        bool finished = false;
        if (d.run == Run::Halting && (rampDone || ranOut)) {
            // Halted by the player: a run-out during the ramp is not reported.
            d.run = Run::Halted;
            d.gain = 0.0f;
            d.rampLen = 0;
        } else if (ranOut && d.run != Run::Halting) {
            d.run = Run::Halted;
            d.gain = 0.0f;
            d.rampLen = 0;
            finished = true;
        }
        publish(d, seq);
        if (finished) {
            d.finishedRun.store(d.runId, std::memory_order_release);
            finish(i);
        }
        if (chained != 0) {
            d.chainTaken.store(chained, std::memory_order_release);
            finish(i);  // for the song that ran out; the deck plays on
        }
    }
}

// Adds one deck's part to the mix through its ramp and its end-after fade.
void Core::mixDeck(Deck& d, const float* buf, float* out, int frames, int offset, int blockFrames) {
    bool fadingOut = d.run == Run::Halting || d.pendingSeek >= 0;
    float target = fadingOut ? 0.0f : 1.0f;
    if (d.rampLen > 0 ? d.rampTo != target : d.gain != target) {
        // From where the gain stands. Begun inside a block, the ramp runs to the
        // end of the next one, so a split block never makes it shorter than a block.
        d.rampFrom = d.gain;
        d.rampTo = target;
        d.rampPos = 0;
        d.rampLen = offset == 0 ? blockFrames : blockFrames - offset + kBlockFrames;
    }
    bool fading = d.fadeLength > 0;
    if (d.rampLen == 0 && d.gain == 1.0f && !fading && d.level == 1.0f && d.levelTo == 1.0f) {
        for (int k = 0; k < 2 * frames; ++k) out[k] += buf[k];
        return;
    }
    for (int k = 0; k < frames; ++k) {
        if (d.level != d.levelTo) {
            d.level += d.levelStep;
            if ((d.levelStep > 0.0f) == (d.level > d.levelTo)) d.level = d.levelTo;
        }
        float g = d.gain * d.level;
        if (d.rampLen > 0) {
            if (d.rampPos < d.rampLen) ++d.rampPos;
            g = d.rampFrom + (d.rampTo - d.rampFrom) * static_cast<float>(d.rampPos) / static_cast<float>(d.rampLen);
        }
        if (fading) {
            int64_t at = d.fadeDone + k;
            // Equal power: cos over a quarter turn.
            g *= at >= d.fadeLength ? 0.0f
                                    : static_cast<float>(std::cos(std::numbers::pi / 2 * static_cast<double>(at) /
                                                                  static_cast<double>(d.fadeLength)));
        }
        out[2 * k] += buf[2 * k] * g;
        out[2 * k + 1] += buf[2 * k + 1] * g;
    }
    if (d.rampLen > 0) {
        if (d.rampPos >= d.rampLen) {
            d.gain = d.rampTo;
            d.rampLen = 0;
        } else {
            d.gain =
                d.rampFrom + (d.rampTo - d.rampFrom) * static_cast<float>(d.rampPos) / static_cast<float>(d.rampLen);
        }
    }
}

bool Core::waitingForLoader() {
    if (synchronous_) return false;
    for (Deck& d : decks_)
        if (d.run == Run::Playing && d.hasSource && !d.sourceEnded && d.pendingSeek < 0 && !ready(d)) return true;
    return false;
}

bool Core::ready(Deck& d) {
    // Source frames one block can take at the fastest speed, with the
    // resampler's look-ahead: a pull that found less would read as the song's
    // end. At least what songs up to 88.2 kHz have always been given.
    const double most = std::ceil(kBlockFrames * PitchStage::sourceStep(d.pitch.sourceRate(), 20.0f));
    const int64_t enough = std::max<int64_t>(8 * kBlockFrames, static_cast<int64_t>(most)) + 2048;
    ReadAhead::Ready r = d.reader.ready(d.epoch, enough);
    return r.end || r.frames >= enough;
}

void Core::finish(int index) {
    if (finished_) finished_(index);
}

}  // namespace engine
