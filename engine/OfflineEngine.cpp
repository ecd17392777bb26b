// The offline sink: renders as the virtual clock moves, into a WAV file and/or
// memory. Everything runs on the loop's thread, so it is deterministic.
#include <sndfile.h>

#include <array>

#include "engine/EngineBase.h"

namespace engine {

namespace {

class OfflineOut final : public kit::WaveOut {
public:
    void open() override { opened = true; openRequested = true; }
    void start() override {
        if (opened) started = true;
    }
    void pause() override {
        if (started) paused = true;
    }
    void resume() override { paused = false; }
    void stop() override {
        started = false;
        paused = false;
    }
    void close() override {
        stop();
        opened = false;
    }
    int bufferSize() const override { return bufferBytes; }
    void setBufferSize(int bytes) override { bufferBytes = bytes == 10240 ? 10240 : 5120; }
    int numBuffers() const override { return 20; }

    bool running() const { return opened && started; }

    bool opened = false;
    bool started = false;
    bool paused = false;
    bool openRequested = false;
    int bufferBytes = 5120;
};

class OfflineEngine final : public EngineBase {
public:
    OfflineEngine(kit::VirtualClock& clock, OfflineOptions options)
        : EngineBase(clock), clock_(clock), options_(std::move(options)) {
        core_.setSynchronous(true);
        if (!options_.wavPath.empty()) {
            SF_INFO info{};
            info.samplerate = kRate;
            info.channels = 2;
            info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
            file_ = sf_open(options_.wavPath.c_str(), SFM_WRITE, &info);
            fileOk_ = file_ != nullptr;
        }
        driver_ = clock_.addDriver([this](int64_t nowMs) { drive(nowMs); });
    }

    ~OfflineEngine() override {
        clock_.removeDriver(driver_);
        finishOutput();
    }

    kit::WaveOut& waveOut() override { return out_; }
    const std::vector<int16_t>& captured() const override { return captured_; }
    int64_t framesOut() const override { return framesOut_; }
    int64_t underruns() const override { return 0; }

    bool finishOutput() override {
        if (finished_) return fileOk_;
        finished_ = true;
        // What the equalizer and limiter still hold comes out behind silence.
        int64_t tail = latency();
        while (tail > 0) {
            int n = static_cast<int>(std::min<int64_t>(tail, kBlockFrames));
            block_.fill(0.0f);
            eq_.process(block_.data(), n);
            limiter_.process(block_.data(), n);
            emitTrimmed(n);
            tail -= n;
        }
        if (file_) {
            if (sf_close(file_) != 0) fileOk_ = false;
            file_ = nullptr;
        }
        return fileOk_;
    }

private:
    int64_t latency() {
        if (latency_ < 0) {
            latency_ = eq_.latencyFrames() + limiter_.latencyFrames();
            trimLeft_ = latency_;
        }
        return latency_;
    }

    // Loop thread: called every simulated millisecond before the timers.
    void drive(int64_t nowMs) {
        if (out_.openRequested) {
            out_.openRequested = false;
            if (!options_.wavPath.empty() && !fileOk_) postDeviceFailed(out_);
        }
        int64_t target = nowMs * kRate / 1000;
        if (!out_.running() || finished_) {
            // Nothing renders; keep the block grid on the clock's timeline.
            gridFrame_ = target - target % kBlockFrames;
            return;
        }
        while (gridFrame_ + kBlockFrames <= target) {
            renderBlock();
            gridFrame_ += kBlockFrames;
        }
    }

    void renderBlock() {
        latency();
        if (out_.paused && pause_ == PauseState::Running) pause_ = PauseState::FadingOut;
        if (!out_.paused && (pause_ == PauseState::Paused || pause_ == PauseState::FadingOut))
            pause_ = pause_ == PauseState::Paused ? PauseState::FadingIn : PauseState::Running;
        if (pause_ == PauseState::Paused) {
            // Paused: the file's timeline goes on in silence; the chain holds still.
            block_.fill(0.0f);
            emit(block_.data(), kBlockFrames);
            return;
        }
        core_.render(block_.data(), kBlockFrames);
        eq_.process(block_.data(), kBlockFrames);
        limiter_.process(block_.data(), kBlockFrames);
        if (pause_ == PauseState::FadingOut) {
            rampGain(block_.data(), kBlockFrames, 1.0f, 0.0f);
            pause_ = PauseState::Paused;
        } else if (pause_ == PauseState::FadingIn) {
            rampGain(block_.data(), kBlockFrames, 0.0f, 1.0f);
            pause_ = PauseState::Running;
        }
        emitTrimmed(kBlockFrames);
    }

    // Drops the chain's first latency frames so output frame n is mixer frame n.
    void emitTrimmed(int frames) {
        int drop = static_cast<int>(std::min<int64_t>(trimLeft_, frames));
        trimLeft_ -= drop;
        emit(block_.data() + 2 * drop, frames - drop);
    }

    void emit(const float* stereo, int frames) {
        if (frames <= 0) return;
        tap_.write(stereo, frames);
        toPcm16(stereo, pcm_.data(), 2 * frames);
        if (options_.capture) captured_.insert(captured_.end(), pcm_.begin(), pcm_.begin() + 2 * frames);
        if (file_ && sf_writef_short(file_, pcm_.data(), frames) != frames) fileOk_ = false;
        framesOut_ += frames;
    }

    kit::VirtualClock& clock_;
    OfflineOptions options_;
    OfflineOut out_;
    int driver_ = 0;
    SNDFILE* file_ = nullptr;
    bool fileOk_ = true;
    bool finished_ = false;
    int64_t gridFrame_ = 0;
    int64_t latency_ = -1;
    int64_t trimLeft_ = 0;
    PauseState pause_ = PauseState::Running;
    std::array<float, kBlockFrames * 2> block_{};
    std::array<int16_t, kBlockFrames * 2> pcm_{};
    std::vector<int16_t> captured_;
    int64_t framesOut_ = 0;
};

}  // namespace

std::unique_ptr<Engine> Engine::createOffline(kit::VirtualClock& clock, OfflineOptions options) {
    return std::make_unique<OfflineEngine>(clock, std::move(options));
}

}  // namespace engine
