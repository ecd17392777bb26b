#include "engine/Core.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

namespace engine {

namespace {
constexpr size_t kCommandCapacity = 256;
}

Core::Core(std::function<void(int input)> finished) : finished_(std::move(finished)), commands_(kCommandCapacity) {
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
    while (commands_.pop(c)) {
        delete c.decoder;
        ReadAhead::freeRing(c.ring);
    }
}

// ---- player thread ----

void Core::submit(const Command& c) {
    if (synchronous_) {
        // The player's thread is the render thread: apply in order, now.
        // A loader that is many requests behind drains them all at once.
        while (!decks_[0].reader.hasRoom() || !decks_[1].reader.hasRoom())
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        apply(c);
        return;
    }
    while (!commands_.push(c)) {
        // The producer drains the queue every few milliseconds; a full queue means a burst.
        if (kick_) kick_();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (kick_) kick_();
}

void Core::setSource(int deck, std::unique_ptr<Decoder> decoder) {
    Deck& d = decks_[deck];
    // The kernels for this rate are built here, never on the render thread.
    if (decoder) PitchStage::prepare(decoder->rate());
    // So is a read-ahead ring for a rate of another size.
    ReadAhead::Ring* ring = decoder ? d.reader.ringFor(decoder->rate()) : nullptr;
    d.lastSeq = ++seq_;
    d.expectedPosition = 0;
    submit(Command{Op::SetSource, deck, decoder.release(), 0, d.lastSeq, ring});
}

void Core::seek(int deck, int64_t frame) {
    Deck& d = decks_[deck];
    d.lastSeq = ++seq_;
    d.expectedPosition = std::max<int64_t>(frame, 0);
    submit(Command{Op::Seek, deck, nullptr, d.expectedPosition, d.lastSeq});
}

void Core::endAfter(int deck, int64_t frames) { submit(Command{Op::EndAfter, deck, nullptr, frames, ++seq_}); }

void Core::setStopped(int deck, bool stopped) {
    Deck& d = decks_[deck];
    d.stoppedFlag = stopped;
    if (stopped) {
        submit(Command{Op::Halt, deck, nullptr, 0, ++seq_});
    } else {
        ++d.playerRun;
        submit(Command{Op::Start, deck, nullptr, static_cast<int64_t>(d.playerRun), ++seq_});
    }
}

bool Core::stopped(int deck) const {
    const Deck& d = decks_[deck];
    return d.stoppedFlag || d.finishedRun.load(std::memory_order_acquire) >= d.playerRun;
}

int64_t Core::positionFrames(int deck) const {
    const Deck& d = decks_[deck];
    // Until the render thread has taken the last load or seek, report where it will be.
    if (d.applied.load(std::memory_order_acquire) < d.lastSeq) return d.expectedPosition;
    return d.position.load(std::memory_order_acquire);
}

// ---- render thread ----

void Core::applyCommands() {
    Command c;
    // A command makes at most one loader request: take one only when both have room.
    while (decks_[0].reader.hasRoom() && decks_[1].reader.hasRoom() && commands_.pop(c)) apply(c);
}

void Core::publish(Deck& d, uint64_t seq) {
    int64_t pos = d.hasSource ? d.readFrame - d.pitch.heldSourceFrames() : 0;
    d.position.store(std::max<int64_t>(pos, 0), std::memory_order_release);
    if (seq) d.applied.store(seq, std::memory_order_release);
}

bool Core::atSongStart(const Deck& d) const { return d.readFrame == 0 && d.pitch.heldSourceFrames() == 0; }

void Core::doSeek(Deck& d, int64_t frame, uint64_t seq) {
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
            d.sourceEnded = !d.hasSource;
            d.pendingSeek = -1;
            d.fadeLength = 0;
            d.fadeDone = 0;
            // A new song played from its first frame needs no ramp.
            if (d.run == Run::Playing) d.gain = 1.0f;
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
            }
            d.run = Run::Playing;
            break;
        case Op::Halt:
            if (d.run == Run::Playing) d.run = Run::Halting;
            break;
    }
}

void Core::render(float* out, int frames) {
    frames = std::clamp(frames, 0, kBlockFrames);
    std::fill(out, out + 2 * frames, 0.0f);
    bool sounding = false;
    for (int i = 0; i < kDecks; ++i) {
        Deck& d = decks_[i];
        sounding = sounding || d.run != Run::Halted;
        if (d.run == Run::Halted) {
            d.reader.ready(d.epoch, 0);  // lets the loader reuse stale chunks
            continue;
        }
        if (!synchronous_ && d.hasSource && !d.sourceEnded && !ready(d)) {
            // The loader is behind (a load or seek not yet done, a stalled disk):
            // this deck is silent for the block and its position holds.
            if (d.readFrame != d.epochStart) starved_.fetch_add(1, std::memory_order_relaxed);
            if (!atSongStart(d)) d.gain = 0.0f;  // comes back with a ramp
            if (d.run == Run::Halting) {
                d.run = Run::Halted;
                d.gain = 0.0f;
            } else if (d.pendingSeek >= 0) {
                doSeek(d, d.pendingSeek, d.pendingSeq);
                d.pendingSeek = -1;
                publish(d, d.pendingSeq);
            }
            continue;
        }
        float* buf = scratch_.data();
        int64_t got = d.pitch.pull(buf, frames, d.source);
        if (got < 0) got = 0;
        std::fill(buf + 2 * got, buf + 2 * frames, 0.0f);

        bool fadingOut = d.run == Run::Halting || d.pendingSeek >= 0;
        float g0 = d.gain, g1 = fadingOut ? 0.0f : 1.0f;
        bool fading = d.fadeLength > 0;
        if (g0 == 1.0f && g1 == 1.0f && !fading) {
            for (int k = 0; k < 2 * frames; ++k) out[k] += buf[k];
        } else {
            for (int k = 0; k < frames; ++k) {
                float g = g0 + (g1 - g0) * static_cast<float>(k + 1) / static_cast<float>(frames);
                if (fading) {
                    int64_t at = d.fadeDone + k;
                    // Equal power: cos over a quarter turn.
                    g *= at >= d.fadeLength
                             ? 0.0f
                             : static_cast<float>(std::cos(std::numbers::pi / 2 * static_cast<double>(at) /
                                                           static_cast<double>(d.fadeLength)));
                }
                out[2 * k] += buf[2 * k] * g;
                out[2 * k + 1] += buf[2 * k + 1] * g;
            }
        }
        d.gain = g1;
        bool fadeEnded = false;
        if (fading) {
            d.fadeDone += frames;
            if (d.fadeDone >= d.fadeLength) {
                fadeEnded = true;
                d.sourceEnded = true;
            }
        }
        bool ranOut = got < frames || fadeEnded;

        if (d.pendingSeek >= 0) {
            doSeek(d, d.pendingSeek, d.pendingSeq);
            d.pendingSeek = -1;
            publish(d, d.pendingSeq);
            ranOut = false;
        } else {
            publish(d, 0);
        }

        if (d.run == Run::Halting) {
            // Halted by the player: a run-out during the ramp is not reported.
            d.run = Run::Halted;
            d.gain = 0.0f;
        } else if (ranOut) {
            d.run = Run::Halted;
            d.gain = 0.0f;
            d.finishedRun.store(d.runId, std::memory_order_release);
            finish(i);
        }
    }

    float target = static_cast<float>(volume_.load(std::memory_order_relaxed)) / 32768.0f;
    // After silence (and before the first block) the volume is where it is set:
    // a ramp is only for a change heard while sound goes on, so the first song
    // does not start from full level whatever the setting.
    if (!soundedLast_) volumeGain_ = target;
    soundedLast_ = sounding;
    if (volumeGain_ != target || target != 1.0f) {
        float v0 = volumeGain_;
        for (int k = 0; k < frames; ++k) {
            float g = v0 + (target - v0) * static_cast<float>(k + 1) / static_cast<float>(frames);
            out[2 * k] *= g;
            out[2 * k + 1] *= g;
        }
        volumeGain_ = target;
    }
}

bool Core::waitingForLoader() {
    if (synchronous_) return false;
    for (Deck& d : decks_)
        if (d.run == Run::Playing && d.hasSource && !d.sourceEnded && d.pendingSeek < 0 &&
            d.readFrame == d.epochStart && !ready(d))
            return true;
    return false;
}

bool Core::ready(Deck& d) {
    // Source frames one block can take, with room for any rate and speed and
    // the resampler's look-ahead.
    constexpr int64_t kEnough = 8 * kBlockFrames + 2048;
    ReadAhead::Ready r = d.reader.ready(d.epoch, kEnough);
    return r.end || r.frames >= kEnough;
}

void Core::finish(int index) {
    if (finished_) finished_(index);
}

}  // namespace engine
