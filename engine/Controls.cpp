/*
 * Turns the player's calls into work for the Core, the probes, the equalizer and the display tap.
 * DeckFile opens a decoder, hands it to the Core and keeps the song's name, length and rate. The
 * facts of a chained song wait in next_ until settle() learns from the Core that it plays.
 * ProbeFile answers from batches probed ahead, or probes on the spot. Tap carries samples from the
 * sink to displays through a ring of atomics, and readers check after copying that nothing was
 * overwritten.
 */
#include "engine/Controls.h"

#include <algorithm>
#include <chrono>

namespace engine {

namespace {
std::unique_ptr<Decoder> openQuietly(const std::string& path) {
    if (path.empty()) return nullptr;
    try {
        return Decoder::open(path);
    } catch (...) {
        return nullptr;  // a broken file is refused, never fatal
    }
}
}  // namespace

// Fills song on failure too: no name, zero lengths and kRate, so no facts of an earlier song
// linger.
std::unique_ptr<Decoder> DeckFile::open(const std::string& path, Song& song) const {
    std::unique_ptr<Decoder> dec = openQuietly(path);
    // Wrapped before the facts are read, so length and rate are those the wrapper reports.
    if (dec && wrap_) dec = wrap_(std::move(dec));
    song.name = dec ? path : std::string();
    song.duration = dec ? dec->durationMs() : 0;
    song.lengthFrames = dec ? dec->lengthFrames() : 0;
    song.rate = dec ? dec->rate() : kRate;
    return dec;
}

// Needs no settle(): every fact is replaced, and the Core forgets its chain on a load. A refused
// path still reaches the Core, as a null decoder.
void DeckFile::setFileName(const std::string& path) {
    Song song;
    std::unique_ptr<Decoder> dec = open(path, song);
    name_ = song.name;
    duration_ = song.duration;
    lengthFrames_ = song.lengthFrames;
    rate_ = song.rate;
    chained_ = false;
    core_.setSource(deck_, std::move(dec));
}

bool DeckFile::setNextFileName(const std::string& path, int32_t fromMs) {
    // Must precede open(), which overwrites next_: if the earlier chained song already plays, its
    // facts are taken over first.
    settle();
    chained_ = false;
    if (path.empty()) {
        core_.unchain(deck_);
        return true;
    }
    std::unique_ptr<Decoder> dec = open(path, next_);
    // Converted at the next song's rate, which may differ from rate_. A start past the end becomes
    // the end.
    const int64_t from = dec ? std::min(firstFrameAtMs(std::max(fromMs, 0), next_.rate), next_.lengthFrames) : 0;
    // The Core refuses a song whose rate needs another ring size. The earlier chain is then
    // dropped as well, and with chained_ false the facts left in next_ are not used.
    if (!dec || !core_.chain(deck_, std::move(dec), from)) {
        core_.unchain(deck_);
        return false;
    }
    chained_ = true;
    return true;
}

// takeChain() says true once per chained song, so the facts move over exactly then. Readers call
// this first, so that name, length and position belong to the same song.
void DeckFile::settle() const {
    if (!chained_ || !core_.takeChain(deck_)) return;
    chained_ = false;
    name_ = next_.name;
    duration_ = next_.duration;
    lengthFrames_ = next_.lengthFrames;
    rate_ = next_.rate;
}

int32_t DeckFile::length() const {
    settle();
    const int64_t end = core_.knownEndFrames(deck_);
    // The earlier end wins: with a duration of 200000 ms and a known end at 100000 ms, the length
    // is 100000.
    return end < 0 ? duration_ : std::min(duration_, framesToMs(end, rate_));
}

int32_t DeckFile::position() const {
    settle();
    return framesToMs(core_.positionFrames(deck_), rate_);
}

int32_t DeckFile::heardPosition() const {
    settle();
    return framesToMs(core_.heardPositionFrames(deck_), rate_);
}

void DeckFile::setPosition(int32_t ms) {
    settle();
    // The Core drops its chain on a seek, so the flag goes with it.
    chained_ = false;
    // The first frame at or after ms, so position() reads back ms.
    int64_t frame = firstFrameAtMs(std::max(ms, 0), rate_);
    core_.seek(deck_, std::clamp<int64_t>(frame, 0, lengthFrames_));
}

// The fade runs in output time, whatever the song's rate and speed.
void DeckFile::endAfter(int32_t ms) { core_.endAfter(deck_, msToFrames(std::max(ms, 0), kRate)); }

ProbeFile::ProbeFile() = default;
ProbeFile::~ProbeFile() = default;

void ProbeFile::setFileName(const std::string& path) {
    std::optional<ProbeBatch::Result> r;
    // The innermost batch is asked first; null entries are skipped.
    for (auto it = batches_.rbegin(); it != batches_.rend() && !r; ++it) {
        if (*it) r = (*it)->result(path);
    }
    if (!r) r = ProbeBatch::probe(path);
    name_ = r->accepted ? path : std::string();
    duration_ = r->accepted ? r->durationMs : 0;
}

void ProbeFile::beginReadAhead(const std::vector<std::string>& paths) {
    // One file gains nothing from a thread.
    std::unique_ptr<ProbeBatch> batch;
    if (paths.size() > 1) {
        try {
            batch = std::make_unique<ProbeBatch>(paths);
        } catch (...) {
            // Without a batch every path is opened when it is set.
        }
    }
    // Pushed even when null, so that each endReadAhead() removes the entry of its own begin.
    batches_.push_back(std::move(batch));
}

void ProbeFile::endReadAhead() {
    if (!batches_.empty()) batches_.pop_back();
}

bool MixerControl::inputStopped(int input) const {
    // The Core indexes its decks unchecked, so the range is kept here; an unknown input reads as
    // stopped.
    if (input < 0 || input >= kDecks) return true;
    return core_.stopped(input);
}

void MixerControl::setInputStopped(int input, bool stopped) {
    if (input < 0 || input >= kDecks) return;
    core_.setStopped(input, stopped);
}

void MixerControl::setVolume(int32_t v) { core_.setVolume(std::clamp<int32_t>(v, 0, 32768)); }

void EqControl::add(double lowHz, double highHz, double gainDb) {
    int index = eq_.addBand(lowHz, highHz, gainDb);
    // A deque, because references handed out by item() must survive later adds.
    bands_.emplace_back(eq_, index);
}

kit::EqualizerBand& EqControl::item(int i) {
    if (i < 0 || i >= count()) return none_;
    return bands_[static_cast<size_t>(i)];
}

Tap::Tap() : data_(new std::atomic<float>[kCapacity * 2]) {
    for (int64_t i = 0; i < kCapacity * 2; ++i) data_[i].store(0.0f, std::memory_order_relaxed);
}

void Tap::setControl(Slot slot, const std::string& name) {
    if (slot < 0 || slot >= SlotCount) return;
    names_[slot] = name;
    bool any = std::any_of(names_.begin(), names_.end(), [](const std::string& n) { return !n.empty(); });
    attached_.store(any, std::memory_order_release);
}

std::string Tap::control(Slot slot) const {
    if (slot < 0 || slot >= SlotCount) return {};
    return names_[slot];
}

void Tap::write(const float* stereo, int64_t frames) {
    if (!attached_.load(std::memory_order_acquire) || frames <= 0) return;
    // Only the last capacity's worth can be kept; pieces of a quarter of it
    // leave readers room to finish a copy.
    if (frames > kCapacity) {
        // Keeps the newest frames: of 40000, the first 7232 are skipped and 32768 go out in four
        // pieces of 8192.
        stereo += 2 * (frames - kCapacity);
        frames = kCapacity;
    }
    for (int64_t done = 0; done < frames;) {
        int64_t n = std::min(frames - done, kCapacity / 4);
        writePiece(stereo + 2 * done, n);
        done += n;
    }
    int64_t now =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    // Its step, the frames just written, is as far as a reader runs on past it.
    written_.publish(writing_.load(std::memory_order_relaxed), now);
}

void Tap::writePiece(const float* stereo, int64_t frames) {
    int64_t w = writing_.load(std::memory_order_relaxed);
    writing_.store(w + frames, std::memory_order_relaxed);
    // Orders the store above before the samples: a reader that sees any of them sees it too.
    std::atomic_thread_fence(std::memory_order_release);
    for (int64_t i = 0; i < frames; ++i) {
        // Frames wrap round the ring: frame 32770 lands in slot 2, floats 4 and 5.
        int64_t at = ((w + i) % kCapacity) * 2;
        data_[at].store(stereo[2 * i], std::memory_order_relaxed);
        data_[at + 1].store(stereo[2 * i + 1], std::memory_order_relaxed);
    }
}

kit::Connector::Heard Tap::heard(float* out, int frames) const {
    if (!attached_.load(std::memory_order_acquire) || frames <= 0) return {};
    // Half the ring at most, so a copy ending at the last write survives two more full pieces.
    frames = static_cast<int>(std::min<int64_t>(frames, kCapacity / 2));
    const std::optional<StampedCount::Stamp> written = written_.read();
    if (!written) return {};
    const int64_t w = written->count;
    int64_t end = w;
    if (int64_t latency = latency_.load(std::memory_order_relaxed); latency > 0) {
        int64_t now =
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count();
        // Capped at one write's step, so the picture stops when the writer stalls.
        int64_t moved = std::clamp<int64_t>((now - written->ns) * kRate / 1'000'000'000, 0, written->step);
        // With w 10000, latency 3000 and moved 500, the copy ends at 7500. Until enough is
        // written, end is 0 and nothing is copied.
        end = std::clamp<int64_t>(w - latency + moved, 0, w);
    }
    int64_t n = std::min<int64_t>(frames, end);
    int64_t from = end - n;
    for (int64_t i = 0; i < n; ++i) {
        int64_t at = ((from + i) % kCapacity) * 2;
        out[2 * i] = data_[at].load(std::memory_order_relaxed);
        out[2 * i + 1] = data_[at + 1].load(std::memory_order_relaxed);
    }
    // Every sample above was read before this point; if the writer has begun a
    // piece that reaches one of their slots, the copy is refused.
    std::atomic_thread_fence(std::memory_order_acquire);
    // Frame 1000 shares its slot with frame 33768, so the copy fails once writing_ reaches 33769.
    // The caller gets no frames but still the end.
    if (writing_.load(std::memory_order_relaxed) - from > kCapacity) return {0, end};
    return {static_cast<int>(n), end};
}

}  // namespace engine
