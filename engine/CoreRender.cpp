// The core's render thread side: the commands applied at their frames, the
// decks rendered and mixed block by block. The player's side is in Core.cpp.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

#include "engine/Core.h"

namespace engine {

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
    d.readFrame = d.nextFrom;
    d.epochStart = d.nextFrom;
    d.pitch.reset(d.nextRate);
    d.reader.takeFollow(d.nextFrom);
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
                d.nextFrom = c.from;
                d.runId = static_cast<uint64_t>(c.value);
                d.reader.follow(c.seq, d.epoch, c.decoder, c.from);
            } else {
                // The deck has run out already (or is halting): the song is
                // loaded now, and starts now unless the player halted the deck.
                const bool start = d.run == Run::Halted;
                apply(Command{Op::SetSource, c.deck, c.decoder, 0, c.seq, nullptr});
                if (c.from > 0) {
                    doSeek(d, c.from, c.seq);
                    publish(d, c.seq);
                }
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
            // A loader behind leaves the rest silent; the song then starts at its starting frame.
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
