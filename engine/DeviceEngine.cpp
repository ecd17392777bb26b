// The device sink: a producer thread renders the core into a short ring; the
// output's callback (engine/output: PulseAudio, or SDL2 without a server)
// takes from it, runs the equalizer and limiter, and outputs.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <semaphore>
#include <thread>
#include <utility>
#include <vector>

#include "engine/EngineBase.h"
#include "engine/SinkState.h"
#include "engine/StampedCount.h"
#include "engine/ThreadPriority.h"
#include "engine/output/Output.h"

namespace engine {

namespace {

constexpr int64_t kRingFrames = 16384;
// Silence rendered after both decks halt before the producer rests: flushes
// the equalizer and limiter, so nothing of a song is left in them.
constexpr int kTailBlocks = 16;
constexpr auto kIdleWake = std::chrono::milliseconds(250);
// Silent this long, a device that cannot rest without waking (SDL) is closed
// until something plays.
constexpr auto kSuspendAfter = std::chrono::seconds(3);
// No callback for this long while the output runs: the server is not taking
// sound (frozen), so nothing waits for the output meanwhile.
constexpr auto kStalledAfter = std::chrono::milliseconds(200);

class DeviceEngine;

class DeviceOut final : public kit::WaveOut {
public:
    explicit DeviceOut(DeviceEngine& engine) : engine_(engine) {}
    void open() override;
    void start() override;
    void pause() override;
    void resume() override;
    void stop() override;
    void close() override;
    int bufferSize() const override { return bufferBytes_; }
    void setBufferSize(int bytes) override { bufferBytes_ = bytes == 10240 ? 10240 : 5120; }
    int numBuffers() const override { return 20; }
    bool available() override;

private:
    DeviceEngine& engine_;
    int bufferBytes_ = 5120;
};

class DeviceEngine final : public EngineBase, private OutputSink, private ChunkSource {
public:
    DeviceEngine(kit::EventLoop& loop, OutputChoice choice)
        : EngineBase(loop), out_(*this), frames_(kRingFrames), choice_(choice) {
        // The server is asked at once, so that it has answered by the first open.
        if (choice_ != OutputChoice::Sdl) pulse_ = makePulseOutput(*this);
        core_.setKick([this] { kick(); });
        core_.setCommandClock([this] { return commandFrame(); });
        // Producer thread: the cut has taken effect at `frame`.
        core_.setCutDone([this](uint64_t id, int64_t frame) {
            cutDoneFrame_.store(frame, std::memory_order_relaxed);
            cutDoneId_.store(id, std::memory_order_release);
        });
        // Commands that found the queue full go to the producer once it has taken some.
        room_ = loop.addWakeup([this] { core_.flushStaged(); });
        core_.setRoomCall([this] { room_->raise(); });
        core_.raiseLoaderPriority();
        producer_ = std::thread([this] { produce(); });
    }

    ~DeviceEngine() override {
        closeDevice();
        quit_.store(true);
        wake_.release();
        producer_.join();
        // Before what their callbacks use.
        pulse_.reset();
        sdl_.reset();
    }

    kit::WaveOut& waveOut() override { return out_; }
    const std::vector<int16_t>& captured() const override { return none_; }
    bool finishOutput() override { return true; }
    int64_t framesOut() const override { return framesOut_.load(); }
    int64_t underruns() const override { return underruns_.load(); }

    // Player thread only, from DeviceOut.
    void openDevice(int bufferBytes) {
        if (open_) return;
        suspended_ = false;
        openBytes_ = bufferBytes;
        if (!openOutput(bufferBytes)) {
            // No output at all: the player is told (and says so), and the next Play tries again.
            failed_ = true;
            std::fprintf(stderr, "corvane: no sound output: %s\n", why_.c_str());
            postDeviceFailed(out_);
            return;
        }
        failed_ = false;
        underruns_.store(0);
    }

    // Player thread, from DeviceOut: a failed output is opened and started
    // again; false while none can be.
    bool retryOutput() {
        if (!failed_ || open_ || suspended_) return true;
        openDevice(openBytes_);
        if (!open_) return false;
        std::fprintf(stderr, "corvane: sound output: %s\n", output_->name());
        startDevice();
        return true;
    }

    // Player thread: the output for the buffer size, not running: PulseAudio
    // where a server answers, else SDL2.
    bool openOutput(int bufferBytes) {
        // The device holds two of the output's buffers: one 5,120-byte buffer
        // (29 ms) is less than a loaded desktop's server is sometimes late.
        const int frames = 2 * bufferBytes / 4;
        Output* o = nullptr;
        why_.clear();
        if (pulse_) {
            if (pulse_->open(frames))
                o = pulse_.get();
            else
                why_ = pulse_->error();
        }
        if (!o && choice_ != OutputChoice::Pulse) {
            if (!sdl_) sdl_ = makeSdlOutput(*this);
            if (sdl_->open(frames))
                o = sdl_.get();
            else
                why_ += (why_.empty() ? "" : "; ") + sdl_->error();
        }
        if (!o) return false;
        output_ = o;
        open_ = true;
        // Running until a second of rest has passed: a server's sink, which may
        // run far ahead while nothing plays, catches up with the new stream meanwhile.
        o->rest(false);
        period_ = o->period();
        tap_.setLatency(o->latencyFrames());
        behind_.store(o->latencyFrames());
        scratch_.assign(static_cast<size_t>(period_) * 2, 0.0f);
        targetFill_.store(std::min<int64_t>(cushionFrames(period_), kRingFrames - kBlockFrames));
        periodFrames_.store(period_);
        sink_.reset(cutId_.load(), false);
        frames_.clear();
        resetClock();
        ++generation_;
        // What the player was told of the output's trouble holds over a
        // reopen (the buffer switch during a freeze): the producer looks at
        // the output now and tells what changed, the server's return too.
        lost_.store(takesNothing(o->state()));
        live_.store(o);
        liveGeneration_.store(generation_);
        outputChanged();
        return true;
    }

    // Player thread: the callback is out and the device given up.
    void closeOutput() {
        output_->close();
        open_ = false;
    }

    // Loop thread: nothing has played for a while; the device (and the sound
    // server's stream) is closed until something plays again, so an idle
    // player wakes up nobody.
    void deviceIdle(uint64_t gen) override {
        if (!open_ || gen != generation_ || !playing_.load() || !idle_.load() || output_->holdsAtRest()) return;
        // A start the producer has not taken yet is not idle.
        if (!core_.stopped(0) || !core_.stopped(1)) return;
        closeOutput();
        suspended_ = true;
    }

    // Player thread, before a command reaches the producer: reopens a device
    // closed for idling. A device that cannot come back is reported as lost.
    void resume() {
        if (!suspended_) return;
        suspended_ = false;
        // The reopen clears the ring: a producer awake on its own may have
        // taken a command already and be pushing into it.
        const bool rendering = rendering_.exchange(false);
        while (toppingUp_.load()) std::this_thread::yield();
        const bool opened = openOutput(openBytes_);
        rendering_.store(rendering);
        if (!opened) {
            playing_.store(false);
            failed_ = true;
            std::fprintf(stderr, "corvane: no sound output: %s\n", why_.c_str());
            postDeviceFailed(out_);
            return;
        }
        output_->run(true);
    }

    // The output starts once the handler has given all its commands: what it
    // does after Start (the buffer switch stops the player) is never heard.
    void startDevice() {
        resume();
        if (!open_) return;
        paused_.store(false);
        if (startPending_) return;
        startPending_ = true;
        afterHandler();
    }

    // The producer holds the output at once (a stream is corked once the
    // fade-out is heard) and lets it go on resume.
    void pauseDevice(bool on) {
        if (!open_ && !suspended_) return;
        paused_.store(on);
        wake_.release();
    }

    // Nothing given to the output before a stop is heard after it: the ring,
    // and what the equalizer and limiter hold (the limiter's delay would bring
    // its last frames back at the next start), are dropped.
    void stopDevice() {
        startPending_ = false;
        if (suspended_) {
            // Closed for idling: stopped as it is; Start reopens it.
            playing_.store(false);
            rendering_.store(false);
            paused_.store(false);
            return;
        }
        if (!open_) return;
        const bool sounding = playing_.load() && !idle_.load();
        if (sounding) fadeOut();
        playing_.store(false);
        // Both sequentially consistent: the producer sees this before its next
        // top-up, or is in one and we wait, so it pushes nothing after the clear.
        rendering_.store(false);
        while (toppingUp_.load()) std::this_thread::yield();
        output_->run(false);  // returns once the callback is out
        frames_.clear();
        resetClock();
        paused_.store(false);
        // Sound cut off here does not come back mid-wave: the next frames fade in.
        sink_.reset(cutId_.load(), sounding);
        chain_.reset();
    }

    // Player thread: the sound ramps out as for a pause before the device
    // stops. SDL hands a chunk to the sound server after the callback returns
    // and drops what it has not handed over when the device closes, so this
    // waits for the callback after the ramp's (two periods at most); a stream
    // has the ramp once its own callback is done. An output that takes
    // nothing now (a server lost or frozen) is not waited for.
    void fadeOut() {
        const int chunks = output_->holdsAtRest() ? 1 : 2;
        if (paused_.load() && pausedChunks_.load() >= chunks) return;  // faded out already
        pausedChunks_.store(0);
        paused_.store(true);
        if (!outputFlowing()) return;
        // A stream asks for a period at a time: its callback is due within one.
        const auto slack = std::chrono::milliseconds(chunks == 1 ? 20 : 50);
        const auto until = std::chrono::steady_clock::now() + slack +
                           std::chrono::microseconds(int64_t{period_} * (chunks == 1 ? 1 : 3) * 1'000'000 / kRate);
        while (pausedChunks_.load() < chunks && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    void closeDevice() {
        suspended_ = false;
        if (!open_) return;
        stopDevice();
        closeOutput();
    }

private:
    // What the producer keeps queued ahead of the device: the period the
    // callback takes at once and 100 ms more for the producer's wake-ups, which
    // on a desktop with every core busy are now and then that late; and at
    // least two periods, as the sound server may ask for two back to back.
    static int64_t cushionFrames(int period) { return std::max<int64_t>(2 * period, period + kRate / 10); }

    // Player thread: the output frame at which a command given now takes
    // effect, or -1 for at once (nothing plays or the producer rests, the device
    // is stopped, paused or closed for idling: nothing is queued ahead of it).
    // It moves with the frames the device takes, smoothly between its callbacks
    // (as the sound is heard: on while the server plays what it holds, should a
    // callback be late), a block past the most the ring can hold, so it is
    // never behind the producer's render head, and it stays the same for the rest of the handler
    // that first asks: commands given together (Next) take effect together.
    int64_t commandFrame() {
        auto now = std::chrono::steady_clock::now();
        if (latched_ && now - latchedAt_ < std::chrono::seconds(1)) return latchedFrame_;
        int64_t frame = -1;
        if (open_ && !suspended_ && playing_.load() && !paused_.load() && !idle_.load() && !lost_.load()) {
            if (auto stamp = clock_.read(); stamp && stamp->ns > 0 && !stalled(stamp->ns, now)) {
                int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
                const int64_t held = std::max(periodFrames_.load(), behind_.load(std::memory_order_relaxed));
                int64_t moved = std::clamp<int64_t>((ns - stamp->ns) * kRate / 1'000'000'000, 0, held);
                frame = stamp->count + moved + targetFill_.load() + kBlockFrames;
            }
        }
        latched_ = true;
        latchedAt_ = now;
        latchedFrame_ = frame;
        afterHandler();
        return frame;
    }

    // Player thread: endHandler once the handler that is running has returned.
    void afterHandler() {
        std::weak_ptr<bool> alive = alive_;
        loop_.post([alive, this] {
            if (!alive.lock()) return;
            endHandler();
            latched_ = false;
        });
    }

    // Player thread, once a handler's commands are all given (the frame still
    // latched): a handler that left both decks halted while sound is queued
    // (STOP) has the output ramp the sound out now, rather than a cushion
    // later, and drop what is queued from before the halt's frame; the halted
    // decks go quiet at that frame at once (the output's ramp stands for theirs).
    // A handler that started the output cuts what it halted before starting
    // it, so that none of those decks' next frames is heard (the callback
    // passes over any the producer renders before it takes the cut).
    void endHandler() {
        const bool starting = std::exchange(startPending_, false);
        if (core_.takeSilenced() && open_ && !suspended_ && (starting || (playing_.load() && !idle_.load()))) {
            const uint64_t id = cutId_.load(std::memory_order_relaxed) + 1;
            cutFrame_.store(starting ? -1 : latchedFrame_, std::memory_order_relaxed);
            cutId_.store(id, std::memory_order_release);
            core_.cut(id);
        }
        if (starting && open_) beginOutput();
    }

    // Player thread: the producer fills the ring before the first callback
    // (it stops a block short of the target: one more would pass it).
    void beginOutput() {
        rendering_.store(true);
        kick();
        for (int i = 0; i < 200 && frames_.fill() + kBlockFrames <= targetFill_.load() && !idle_.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        playing_.store(true);
        output_->run(true);
    }

    // Player thread: whether the callback has run lately (the clock's stamp is fresh).
    bool outputFlowing() {
        if (lost_.load()) return false;
        auto stamp = clock_.read();
        return !stamp || stamp->ns == 0 || !stalled(stamp->ns, std::chrono::steady_clock::now());
    }
    static bool stalled(int64_t stampNs, std::chrono::steady_clock::time_point now) {
        const int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
        return ns - stampNs > std::chrono::nanoseconds(kStalledAfter).count();
    }

    // Player thread, while the callback is out: the device's frame count starts again.
    void resetClock() { clock_.publish(0, 0); }

    // Device callback only: the frames taken so far, once this chunk's are, and when.
    void stampClock(int64_t popped) {
        clock_.publish(popped, std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
    }

    // Player thread: wakes a resting producer (commands are waiting, or the
    // device started), reopening the device first if it was closed for idling.
    void kick() {
        resume();
        wake_.release();
    }

    // Producer thread: applies the player's commands and keeps the ring topped
    // up. It sleeps about a device period between top-ups, and rests while
    // nothing plays or the output is paused: woken by commands, and by an
    // output that tells its changes (else every 250 ms to watch it). An output
    // that can rest without waking (a corked stream) is held from then on (it
    // corks once what it was given is heard), and let go on resume or once the
    // first frames of new sound are queued.
    void produce() {
        nameThread("producer");
        raiseAudioThreadPriority();
        std::array<float, kBlockFrames * 2> block{};
        auto lastWatch = std::chrono::steady_clock::now();
        int silentBlocks = 0;
        auto restSince = lastWatch;
        bool idleReported = false, held = false, heldPaused = false;
        uint64_t heldGeneration = 0;
        while (!quit_.load()) {
            toppingUp_.store(true);
            bool rest = !rendering_.load();
            // Resting, with the output paused or lost, the render head reaches
            // no frame: waiting commands apply now.
            core_.applyCommands(rest || silentBlocks >= kTailBlocks || outputHeld());
            bool waiting = false, sounded = false;
            if (!rest) {
                if (!core_.silent()) silentBlocks = 0;
                bool rendered = false;
                while (silentBlocks < kTailBlocks && frames_.fill() + kBlockFrames <= targetFill_.load() &&
                       rendering_.load(std::memory_order_relaxed)) {
                    // A seek or load the loader is about to serve: with a period
                    // still queued, or before the output takes any (the first
                    // fill, which beginOutput waits for), wait a moment rather
                    // than render a hole into the song's first frames.
                    const bool taking = playing_.load(std::memory_order_relaxed);
                    if ((!taking || frames_.fill() > periodFrames_.load() + kBlockFrames) && core_.waitingForLoader()) {
                        waiting = true;
                        break;
                    }
                    core_.render(block.data(), kBlockFrames);
                    frames_.push(block.data(), kBlockFrames);
                    rendered = true;
                    silentBlocks = core_.silent() ? silentBlocks + 1 : 0;
                    sounded = sounded || silentBlocks == 0;
                }
                // Out of rest only with the cushion full again.
                if (rendered) idle_.store(false);
                if (silentBlocks >= kTailBlocks) {
                    if (!idle_.exchange(true)) restSince = std::chrono::steady_clock::now();
                    rest = true;
                    if (!idleReported && std::chrono::steady_clock::now() - restSince > kSuspendAfter) {
                        idleReported = true;
                        notify(Note{Note::Kind::DeviceIdle, 0, liveGeneration_.load()});
                    }
                } else {
                    idleReported = false;
                }
            }
            toppingUp_.store(false);
            auto now = std::chrono::steady_clock::now();
            Output* o = live_.load();
            const bool tells = o && o->tellsChanges();
            if (tells ? changed_.exchange(false) : now - lastWatch > std::chrono::milliseconds(rest ? 200 : 50)) {
                lastWatch = now;
                watchDevice(o);
            }
            // Paused, the ring is not taken from: nothing to top up until resume.
            const bool paused = paused_.load();
            if (o && o->holdsAtRest()) {
                if (const uint64_t gen = liveGeneration_.load(); gen != heldGeneration) {
                    heldGeneration = gen;  // a new opening starts running
                    held = false;
                }
                if (rest || paused) {
                    if (!held) o->rest(true);
                    held = true;
                    heldPaused = !rest;
                } else if (held && (sounded || heldPaused)) {
                    o->rest(false);
                    held = false;
                }
            }
            if (rest || paused) {
                // Closed for idling, there is no device to watch either; commands
                // still waiting (the loader had no room) are taken in a moment. A
                // held stream wakes nobody.
                const auto wait = core_.commandsWaiting() ? std::chrono::milliseconds(1)
                                  : tells                 ? std::chrono::hours(1)
                                  : o                     ? kIdleWake
                                                          : std::chrono::milliseconds(2000);
                if (wake_.try_acquire_for(wait))
                    while (wake_.try_acquire()) {
                    }
                continue;
            }
            // Until the device has taken about a period (it takes a period at a time, so an earlier
            // wake-up finds nothing to do), but no longer than what would be left should it take two
            // at once lasts, and at least as long as 20 ms; 1 ms while a loader catches up.
            const int64_t period = periodFrames_.load(), fill = frames_.fill();
            const int64_t spare = fill + kBlockFrames - targetFill_.load() + period;
            const int64_t longest = std::max<int64_t>(kRate / 50, std::min(period, fill - 2 * period));
            auto wait = std::chrono::microseconds(
                waiting ? 1000 : std::clamp<int64_t>(spare, kRate / 1000, longest) * 1000000 / kRate);
            if (wake_.try_acquire_for(wait))
                while (wake_.try_acquire()) {
                }
        }
    }

    // Producer thread: the output is paused (or lost, or frozen) and takes no
    // frames from the ring, so a command waiting for a frame past it would
    // wait until the output goes on.
    bool outputHeld() const {
        if ((paused_.load() && pausedChunks_.load() > 0) || lost_.load()) return true;
        auto stamp = clock_.read();
        return stamp && stamp->ns > 0 && stalled(stamp->ns, std::chrono::steady_clock::now());
    }

    // Producer thread: the output's state, told to the player's thread when it changes.
    void watchDevice(Output* o) {
        if (!o) return;
        const uint64_t gen = liveGeneration_.load();
        const Output::State state = o->state();
        if (gen == reportedGeneration_ && state == reportedState_) return;
        reportedGeneration_ = gen;
        reportedState_ = state;
        // While lost (or frozen) nothing reaches a frame: commands apply at once.
        lost_.store(takesNothing(state));
        notify(Note{Note::Kind::DeviceChanged, 0, gen});
    }

    // Loop thread: a lost output that cannot come back by itself (SDL's) is
    // reported as failed, and the player closes it; a stream's loss is shown
    // until the server is back.
    void deviceChanged(uint64_t gen) override {
        // Stale if the player has closed or reopened the device meanwhile.
        if (!open_ || gen != generation_) return;
        switch (output_->state()) {
            case Output::State::Ready:
                if (told_ == kit::OutputTrouble::None) return;
                std::fprintf(stderr, "corvane: the sound server %s (%s)\n",
                             told_ == kit::OutputTrouble::Lost ? "is back" : "answers again", output_->name());
                tellTrouble(kit::OutputTrouble::None);
                return;
            case Output::State::Frozen:
                if (told_ == kit::OutputTrouble::Frozen) return;
                std::fprintf(stderr, "corvane: %s\n", output_->error().c_str());
                tellTrouble(kit::OutputTrouble::Frozen);
                return;
            case Output::State::Lost:
                if (output_->holdsAtRest()) {
                    if (told_ == kit::OutputTrouble::Lost) return;
                    std::fprintf(stderr, "corvane: %s\n", output_->error().c_str());
                    tellTrouble(kit::OutputTrouble::Lost);
                    return;
                }
                [[fallthrough]];
            case Output::State::Failed:
                failed_ = true;
                std::fprintf(stderr, "corvane: no sound output: %s\n", output_->error().c_str());
                if (out_.onDeviceFailed) out_.onDeviceFailed();
                return;
            default:
                return;
        }
    }

    void tellTrouble(kit::OutputTrouble t) {
        told_ = t;
        if (out_.onTrouble) out_.onTrouble(t);
    }

    // The output takes no frames: lost, failed, or its server not answering.
    static bool takesNothing(Output::State s) {
        return s == Output::State::Lost || s == Output::State::Failed || s == Output::State::Frozen;
    }

    // Output thread: a stream's state changed; the producer looks.
    void outputChanged() override {
        changed_.store(true);
        wake_.release();
    }

    void feed(int16_t* out, int frames) override { fill(out, frames); }

    // Output thread, after a feed: the server's own figure for what is heard.
    void heardBehind(int64_t frames) override {
        behind_.store(frames, std::memory_order_relaxed);
        tap_.setLatency(frames);
    }

    // Device callback only: no locks, no allocation, no I/O.
    void fill(int16_t* out, int frames) {
        while (frames > 0) {
            int n = std::min(frames, period_);
            chunk(out, n);
            out += 2 * n;
            frames -= n;
        }
    }

    void chunk(int16_t* out, int n) {
        float* buf = scratch_.data();
        const bool playing = playing_.load(std::memory_order_relaxed);
        // The volume is taken here rather than where the producer renders: a
        // change is heard within this chunk, not a cushion later.
        const SinkInputs in{playing, paused_.load(std::memory_order_relaxed), cutId_.load(std::memory_order_acquire),
                            static_cast<float>(core_.volume()) / 32768.0f};
        const ChunkPlan plan = sink_.take(*this, buf, n, in);
        chain_.run(plan, buf);
        const int heard = plan.heard();
        if (heard > 0) chain_.emit(buf, out, heard);
        std::fill(out + 2 * heard, out + 2 * n, int16_t{0});
        if (playing) framesOut_.fetch_add(n, std::memory_order_relaxed);
        countPaused(plan.endsPaused);
    }

    // Device callback only, for the sink's state machine: the ring's frames.
    // Each is stamped on the command clock before it leaves the ring: the
    // clock is never behind what the producer may refill.
    int64_t take(float* stereo, int64_t frames) override {
        stampClock(frames_.popped() + frames);
        return frames_.pop(stereo, frames);
    }
    int64_t beforeCut(int64_t most) override {
        const int64_t at = cutFrame_.load(std::memory_order_relaxed);
        return at >= 0 ? std::clamp<int64_t>(at - frames_.popped(), 0, most) : most;
    }
    bool passCut() override { return dropBeforeCut(); }
    void still() override { stampClock(frames_.popped()); }
    // Resting with nothing to play is silence, not an underrun.
    void shortOf() override {
        if (!idle_.load(std::memory_order_acquire)) underruns_.fetch_add(1, std::memory_order_relaxed);
    }

    // Device callback only: chunks in a row that ended paused (the first holds the fade-out).
    void countPaused(bool paused) {
        pausedChunks_.store(paused ? pausedChunks_.load(std::memory_order_relaxed) + 1 : 0, std::memory_order_release);
    }

    // Device callback only: passes over the queued frames from before the
    // cut's frame (where the producer applied it, once it says). True once past them.
    // A cut at no given frame is where the producer takes it, so until it has,
    // all that is queued is from before it and goes: kept, it would hold a
    // full ring that the producer needs emptied to reach the cut's command.
    bool dropBeforeCut() {
        const int64_t popped = frames_.popped();
        // Counted before the look at the cut: the producer takes a cut before
        // it renders on, so with the cut not taken these frames all precede it.
        const int64_t queued = frames_.fill();
        const bool applied = cutDoneId_.load(std::memory_order_acquire) == sink_.cutSeen();
        const int64_t frame = cutFrame_.load(std::memory_order_relaxed);
        const int64_t until = applied     ? cutDoneFrame_.load(std::memory_order_relaxed)
                              : frame < 0 ? popped + queued
                                          : frame;
        if (popped < until) {
            const int64_t ready = std::min(until - popped, queued);
            stampClock(popped + ready);
            frames_.skip(ready);
        } else {
            stampClock(popped);
        }
        return applied && frames_.popped() >= until;
    }

    DeviceOut out_;
    FrameRing frames_;
    std::unique_ptr<kit::Wakeup> room_;
    std::thread producer_;
    std::atomic<bool> quit_{false};
    std::atomic<bool> rendering_{false};  // the producer fills the ring
    std::atomic<bool> playing_{false};    // the callback takes from it
    std::atomic<bool> paused_{false};
    std::atomic<bool> idle_{false};       // the producer rests: nothing plays and the tail is out
    std::atomic<bool> toppingUp_{false};  // the producer is between its check of rendering_ and its last push
    std::atomic<int> pausedChunks_{0};    // the callback's chunks in a row that ended paused
    std::counting_semaphore<1 << 30> wake_{0};
    std::atomic<int64_t> targetFill_{2048};
    std::atomic<int64_t> periodFrames_{2560};  // period_, for the producer
    std::atomic<int64_t> framesOut_{0};
    std::atomic<int64_t> underruns_{0};
    // Frames between the end of the last feed and the one heard then (the output's figure).
    std::atomic<int64_t> behind_{2560};
    // The command clock: frames the callback has taken and when (ns; 0 none
    // since the device started).
    StampedCount clock_;
    // A cut: the player's thread gives its id and frame (-1: where the producer
    // applies it), the producer the frame it applied it at, both for the callback.
    std::atomic<uint64_t> cutId_{0};
    std::atomic<int64_t> cutFrame_{-1};
    std::atomic<uint64_t> cutDoneId_{0};
    std::atomic<int64_t> cutDoneFrame_{0};
    // The output the producer holds at rest and watches, and its opening.
    std::atomic<Output*> live_{nullptr};
    std::atomic<uint64_t> liveGeneration_{0};
    std::atomic<bool> changed_{false};  // the output told a change
    std::atomic<bool> lost_{false};     // the output takes nothing: lost, or failed
    uint64_t reportedGeneration_ = 0;   // producer thread
    Output::State reportedState_ = Output::State::Closed;
    // Player thread.
    bool latched_ = false;  // commandFrame's answer, until the handler returns to the loop
    std::chrono::steady_clock::time_point latchedAt_;
    int64_t latchedFrame_ = -1;
    OutputChoice choice_;
    std::unique_ptr<Output> pulse_, sdl_;
    Output* output_ = nullptr;  // the one opened last
    bool open_ = false;
    bool failed_ = false;  // no output could be opened, or it failed: Play tries again
    // What the player was told is wrong with the output, until it is told otherwise.
    kit::OutputTrouble told_ = kit::OutputTrouble::None;
    std::string why_;
    bool suspended_ = false;     // closed for idling; the player sees it open and started
    bool startPending_ = false;  // started, to run once the handler is done
    int openBytes_ = 5120;
    uint64_t generation_ = 0;
    // Callback state, set up while the device is closed or paused.
    int period_ = 1280;
    std::vector<float> scratch_;
    SinkMachine sink_;
    std::vector<int16_t> none_;
};

void DeviceOut::open() { engine_.openDevice(bufferBytes_); }
void DeviceOut::start() { engine_.startDevice(); }
void DeviceOut::pause() { engine_.pauseDevice(true); }
void DeviceOut::resume() { engine_.pauseDevice(false); }
void DeviceOut::stop() { engine_.stopDevice(); }
void DeviceOut::close() { engine_.closeDevice(); }
bool DeviceOut::available() { return engine_.retryOutput(); }

}  // namespace

std::unique_ptr<Engine> Engine::createDevice(kit::EventLoop& loop, OutputChoice choice) {
    if (choice == OutputChoice::Auto) {
        const char* chosen = std::getenv("CORVANE_OUTPUT");
        if (chosen && std::strcmp(chosen, "sdl") == 0) choice = OutputChoice::Sdl;
        if (chosen && std::strcmp(chosen, "pulse") == 0) choice = OutputChoice::Pulse;
    }
    return std::make_unique<DeviceEngine>(loop, choice);
}

}  // namespace engine
