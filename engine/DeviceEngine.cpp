// The device engine, the coordinator of its jobs on the player's thread: the
// output's life (open, reopen, closed for idling, failure; engine/output has
// a backend per sound system), the producer (device/Producer: renders the
// core into a short ring), the callback's side (device/DeviceSink: the sink's
// state machine and the chain after the mixer) and the command clock
// (device/CommandClock).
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
#include "engine/device/CommandClock.h"
#include "engine/device/DeviceShared.h"
#include "engine/device/DeviceSink.h"
#include "engine/device/Producer.h"
#include "engine/output/Output.h"

namespace engine {

namespace {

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

class DeviceEngine final : public EngineBase, private OutputSink {
public:
    DeviceEngine(kit::EventLoop& loop, OutputChoice choice)
        : EngineBase(loop),
          out_(*this),
          producer_(s_, core_,
                    {[this](uint64_t gen) {
                         notify(Note{Note::Kind::DeviceChanged, 0, gen});
                     },
                     [this](uint64_t gen) {
                         notify(Note{Note::Kind::DeviceIdle, 0, gen});
                     },
                     [this](uint64_t stop) {
                         notify(Note{Note::Kind::DeviceStopped, 0, stop});
                     }}),
          choice_(choice) {
        // The server is asked at once, so that it has answered by the first open.
        if (choice_ != OutputChoice::Sdl) pulse_ = makePulseOutput(*this);
        core_.setKick([this] { kick(); });
        core_.setCommandClock([this] { return commandFrame(); });
        core_.setHeardClock([this] { return clock_.heard(open_ && !suspended_); });
        // Producer thread: the cut has taken effect at `frame`.
        core_.setCutDone([this](uint64_t id, int64_t frame) {
            s_.cutDoneFrame.store(frame, std::memory_order_relaxed);
            s_.cutDoneId.store(id, std::memory_order_release);
        });
        // Commands that found the queue full go to the producer once it has taken some.
        room_ = loop.addWakeup([this] { core_.flushStaged(); });
        core_.setRoomCall([this] { room_->raise(); });
        core_.raiseLoaderPriority();
        producer_.start();
    }

    ~DeviceEngine() override {
        closeDevice();
        producer_.stop();
        // Before what their callbacks use.
        pulse_.reset();
        sdl_.reset();
    }

    kit::WaveOut& waveOut() override { return out_; }
    const std::vector<int16_t>& captured() const override { return none_; }
    bool finishOutput() override { return true; }
    int64_t framesOut() const override { return s_.framesOut.load(); }
    int64_t underruns() const override { return s_.underruns.load(); }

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
        s_.underruns.store(0);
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
        s_.behind.store(o->latencyFrames());
        sink_.setPeriod(period_);
        s_.targetFill.store(std::min<int64_t>(cushionFrames(period_), kRingFrames - kBlockFrames));
        s_.periodFrames.store(period_);
        sink_.reset(false);
        s_.frames.clear();
        s_.resetClock();
        ++generation_;
        // What the player was told of the output's trouble holds over a
        // reopen (the buffer switch during a freeze): the producer looks at
        // the output now and tells what changed, the server's return too.
        s_.lost.store(DeviceShared::takesNothing(o->state()));
        s_.live.store(o);
        s_.liveGeneration.store(generation_);
        outputChanged();
        return true;
    }

    // Player thread: the callback is out and the device given up.
    void closeOutput() {
        takeBackStart();
        while (s_.toppingUp.load()) std::this_thread::yield();
        output_->close();
        open_ = false;
    }

    // Loop thread: nothing has played for a while; the device (and the sound
    // server's stream) is closed until something plays again, so an idle
    // player wakes up nobody.
    void deviceIdle(uint64_t gen) override {
        if (!open_ || gen != generation_ || stopping_ || !s_.playing.load() || !s_.idle.load() ||
            output_->holdsAtRest())
            return;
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
        takeBackStart();
        const bool rendering = s_.rendering.exchange(false);
        while (s_.toppingUp.load()) std::this_thread::yield();
        const bool opened = openOutput(openBytes_);
        s_.rendering.store(rendering);
        if (!opened) {
            s_.playing.store(false);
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
        stopNow();
        resume();
        if (!open_) return;
        s_.paused.store(false);
        if (startPending_) return;
        startPending_ = true;
        afterHandler();
    }

    // The producer holds the output at once (a stream is corked once the
    // fade-out is heard) and lets it go on resume.
    void pauseDevice(bool on) {
        if ((!open_ && !suspended_) || stopping_) return;
        s_.paused.store(on);
        s_.wake.release();
    }

    // Nothing given to the output before a stop is heard after it: the ring,
    // and what the equalizer and limiter hold (the limiter's delay would bring
    // its last frames back at the next start), are dropped.
    void stopDevice() {
        startPending_ = false;
        takeBackStart();
        if (suspended_) {
            // Closed for idling: stopped as it is; Start reopens it.
            s_.playing.store(false);
            s_.rendering.store(false);
            s_.paused.store(false);
            return;
        }
        if (!open_ || stopping_) return;
        const bool sounding = s_.playing.load() && !s_.idle.load();
        const int chunks = output_->holdsAtRest() ? 1 : 2;
        if (sounding && !(s_.paused.load() && s_.pausedChunks.load() >= chunks) && clock_.flowing()) {
            // The callback ramps the sound out as for a pause, and the stop is
            // finished once it has (deviceStopped): this thread goes on.
            if (!s_.paused.exchange(true)) s_.pausedChunks.store(0);
            s_.rendering.store(false);
            stopping_ = ++stops_;
            s_.stopChunks.store(chunks);
            s_.stopAsked.store(stopping_);
            s_.wake.release();
            return;
        }
        s_.paused.store(true);  // what may still be taken (an output that took nothing lately) is silence
        finishStop(sounding);
    }

    // Loop thread: the ramp out of the stop numbered `stop` has been taken.
    void deviceStopped(uint64_t stop) override {
        if (stop != 0 && stop == stopping_) finishStop(true);
    }

    // Player thread: a stop still waiting for its ramp out is finished now
    // (the output plays again, or closes), once the ramp is taken: a wait of
    // a period or two at most, only for a Play or a close right after Stop.
    void stopNow() {
        if (!stopping_) return;
        fadeOut();
        finishStop(true);
    }

    // Player thread: the rest of a stop, the ramp out taken.
    void finishStop(bool sounding) {
        stopping_ = 0;
        s_.stopAsked.store(0);
        s_.playing.store(false);
        // Both sequentially consistent: the producer sees this before its next
        // top-up, or is in one and we wait, so it pushes nothing after the clear.
        s_.rendering.store(false);
        while (s_.toppingUp.load()) std::this_thread::yield();
        s_.playing.store(false);  // a start the producer made meanwhile
        output_->run(false);      // returns once the callback is out
        s_.frames.clear();
        s_.resetClock();
        s_.paused.store(false);
        // Sound cut off here does not come back mid-wave: the next frames fade in.
        sink_.reset(sounding);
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
        if (s_.paused.load() && s_.pausedChunks.load() >= chunks) return;  // faded out already
        if (!s_.paused.exchange(true)) s_.pausedChunks.store(0);
        if (!clock_.flowing()) return;
        // A stream asks for a period at a time: its callback is due within one.
        const auto slack = std::chrono::milliseconds(chunks == 1 ? 20 : 50);
        const auto until = std::chrono::steady_clock::now() + slack +
                           std::chrono::microseconds(int64_t{period_} * (chunks == 1 ? 1 : 3) * 1'000'000 / kRate);
        while (s_.pausedChunks.load() < chunks && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    void closeDevice() {
        suspended_ = false;
        if (!open_) return;
        stopNow();
        stopDevice();
        closeOutput();
    }

private:
    // What the producer keeps queued ahead of the device: the period the
    // callback takes at once and 100 ms more for the producer's wake-ups, which
    // on a desktop with every core busy are now and then that late; and at
    // least two periods, as the sound server may ask for two back to back.
    static int64_t cushionFrames(int period) { return std::max<int64_t>(2 * period, period + kRate / 10); }

    // Player thread: the command clock's frame, latched for the rest of the handler.
    int64_t commandFrame() {
        if (auto frame = clock_.latched()) return *frame;
        const int64_t frame = clock_.latch(open_ && !suspended_);
        afterHandler();
        return frame;
    }

    // Player thread: endHandler once the handler that is running has returned.
    void afterHandler() {
        std::weak_ptr<bool> alive = alive_;
        loop_.post([alive, this] {
            if (!alive.lock()) return;
            endHandler();
            clock_.unlatch();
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
        if (core_.takeSilenced() && open_ && !suspended_ && !stopping_ &&
            (starting || (s_.playing.load() && !s_.idle.load()))) {
            const uint64_t id = s_.cutId.load(std::memory_order_relaxed) + 1;
            s_.cutFrame.store(starting ? -1 : clock_.lastFrame(), std::memory_order_relaxed);
            s_.cutId.store(id, std::memory_order_release);
            core_.cut(id);
        }
        if (starting && open_) beginOutput();
    }

    // Player thread: the producer fills the ring before the first callback
    // and then starts the output; this thread goes on meanwhile.
    void beginOutput() {
        s_.rendering.store(true);
        const auto by = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        s_.startByNs.store(std::chrono::duration_cast<std::chrono::nanoseconds>(by.time_since_epoch()).count());
        s_.startOutput.store(output_);
        kick();
    }

    // Player thread: a start the producer has not carried out yet is taken
    // back; one under way is over once the producer's top-up is.
    void takeBackStart() { s_.startOutput.store(nullptr); }

    // Player thread: wakes a resting producer (commands are waiting, or the
    // device started), reopening the device first if it was closed for idling.
    void kick() {
        resume();
        s_.wake.release();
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

    // Output thread: a stream's state changed; the producer looks.
    void outputChanged() override {
        s_.changed.store(true);
        s_.wake.release();
    }

    // Device callback only.
    void feed(int16_t* out, int frames) override { sink_.fill(out, frames); }

    // Output thread, after a feed: the server's own figure for what is heard.
    void heardBehind(int64_t frames) override {
        s_.behind.store(frames, std::memory_order_relaxed);
        tap_.setLatency(frames);
    }

    DeviceOut out_;
    DeviceShared s_;
    DeviceSink sink_{s_, chain_, core_};
    CommandClock clock_{s_};
    Producer producer_;
    std::unique_ptr<kit::Wakeup> room_;
    // Player thread.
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
    uint64_t stopping_ = 0;      // a stop waiting for the callback's ramp out (its number)
    uint64_t stops_ = 0;
    int openBytes_ = 5120;
    uint64_t generation_ = 0;
    int period_ = 1280;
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
