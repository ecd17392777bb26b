// The device sink: a producer thread renders the core into a short ring; SDL's
// pull callback takes from it, runs the equalizer and limiter, and outputs.
#include <SDL.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/EngineBase.h"

namespace engine {

namespace {

constexpr int64_t kRingFrames = 8192;  // > 2 periods of Buf2 plus a block
constexpr int kRampFrames = 256;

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

private:
    DeviceEngine& engine_;
    int bufferBytes_ = 5120;
};

class DeviceEngine final : public EngineBase {
public:
    explicit DeviceEngine(kit::EventLoop& loop) : EngineBase(loop), out_(*this), frames_(kRingFrames) {
        producer_ = std::thread([this] { produce(); });
    }

    ~DeviceEngine() override {
        closeDevice();
        quit_.store(true);
        producer_.join();
        if (sdlUp_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    kit::WaveOut& waveOut() override { return out_; }
    const std::vector<int16_t>& captured() const override { return none_; }
    bool finishOutput() override { return true; }
    int64_t framesOut() const override { return framesOut_.load(); }
    int64_t underruns() const override { return underruns_.load(); }

    // Player thread only, from DeviceOut.
    void openDevice(int bufferBytes) {
        if (dev_) return;
        if (!sdlUp_) {
            SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
            sdlUp_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        }
        SDL_AudioSpec want{}, have{};
        want.freq = kRate;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = static_cast<Uint16>(bufferBytes / 4);
        want.callback = &DeviceEngine::callback;
        want.userdata = this;
        if (sdlUp_) {
            std::lock_guard<std::mutex> lock(deviceMutex_);
            dev_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        }
        if (!dev_) {
            // No device: the player goes on, silently.
            postDeviceFailed(out_);
            return;
        }
        period_ = have.samples > 0 ? have.samples : bufferBytes / 4;
        scratch_.assign(static_cast<size_t>(period_) * 2, 0.0f);
        targetFill_.store(std::min<int64_t>(2 * period_, kRingFrames - kBlockFrames));
        underruns_.store(0);
        pause_ = PauseState::Running;
        frames_.clear();
        ++generation_;
        watched_.store(dev_);
        watchedGeneration_.store(generation_);
    }

    void startDevice() {
        if (!dev_) return;
        paused_.store(false);
        rendering_.store(true);
        // Let the producer fill the ring before the first callback.
        for (int i = 0; i < 200 && frames_.fill() < targetFill_.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        playing_.store(true);
        SDL_PauseAudioDevice(dev_, 0);
    }

    void pauseDevice(bool on) {
        if (dev_) paused_.store(on);
    }

    void stopDevice() {
        if (!dev_) return;
        playing_.store(false);
        rendering_.store(false);
        SDL_PauseAudioDevice(dev_, 1);  // returns once the callback is out
        frames_.clear();
        paused_.store(false);
        pause_ = PauseState::Running;
    }

    void closeDevice() {
        if (!dev_) return;
        stopDevice();
        {
            std::lock_guard<std::mutex> lock(deviceMutex_);
            watched_.store(0);
            SDL_CloseAudioDevice(dev_);
        }
        dev_ = 0;
    }

private:
    // Producer thread: applies the player's commands and keeps the ring topped up.
    void produce() {
        std::array<float, kBlockFrames * 2> block{};
        auto lastWatch = std::chrono::steady_clock::now();
        while (!quit_.load()) {
            core_.applyCommands();
            if (rendering_.load()) {
                while (frames_.fill() + kBlockFrames <= targetFill_.load()) {
                    core_.render(block.data(), kBlockFrames);
                    frames_.push(block.data(), kBlockFrames);
                    core_.applyCommands();
                }
            }
            auto now = std::chrono::steady_clock::now();
            if (now - lastWatch > std::chrono::milliseconds(50)) {
                lastWatch = now;
                watchDevice();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Producer thread: a lost device reads as stopped.
    void watchDevice() {
        // SDL frees a device as it closes it; the query must not run meanwhile.
        std::lock_guard<std::mutex> lock(deviceMutex_);
        SDL_AudioDeviceID id = watched_.load();
        uint64_t gen = watchedGeneration_.load();
        if (!id || reportedGeneration_ == gen) return;
        if (SDL_GetAudioDeviceStatus(id) != SDL_AUDIO_STOPPED) return;
        reportedGeneration_ = gen;
        std::weak_ptr<bool> alive = alive_;
        loop_.post([alive, this, gen] {
            // Stale if the player has closed or reopened the device meanwhile.
            if (!alive.lock() || !dev_ || gen != generation_) return;
            if (out_.onDeviceFailed) out_.onDeviceFailed();
        });
    }

    static void callback(void* self, Uint8* stream, int len) {
        static_cast<DeviceEngine*>(self)->fill(reinterpret_cast<int16_t*>(stream), len / 4);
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
        bool paused = paused_.load(std::memory_order_relaxed);
        if (!playing_.load(std::memory_order_relaxed) || (paused && pause_ == PauseState::Paused)) {
            std::fill(out, out + 2 * n, int16_t{0});
            if (playing_.load(std::memory_order_relaxed)) framesOut_.fetch_add(n, std::memory_order_relaxed);
            return;
        }
        if (paused)
            pause_ = PauseState::FadingOut;
        else if (pause_ == PauseState::Paused)
            pause_ = PauseState::FadingIn;

        int want = pause_ == PauseState::FadingOut ? std::min(n, kRampFrames) : n;
        int64_t got = frames_.pop(buf, want);
        if (got < want) {
            underruns_.fetch_add(1, std::memory_order_relaxed);
            std::fill(buf + 2 * got, buf + 2 * want, 0.0f);
        }
        eq_.process(buf, want);
        limiter_.process(buf, want);
        if (pause_ == PauseState::FadingOut) {
            rampGain(buf, want, 1.0f, 0.0f);
            pause_ = PauseState::Paused;
        } else if (pause_ == PauseState::FadingIn) {
            rampGain(buf, std::min(want, kRampFrames), 0.0f, 1.0f);
            pause_ = PauseState::Running;
        }
        tap_.write(buf, want);
        toPcm16(buf, out, 2 * want);
        std::fill(out + 2 * want, out + 2 * n, int16_t{0});
        framesOut_.fetch_add(n, std::memory_order_relaxed);
    }

    DeviceOut out_;
    FrameRing frames_;
    std::thread producer_;
    std::atomic<bool> quit_{false};
    std::atomic<bool> rendering_{false};  // the producer fills the ring
    std::atomic<bool> playing_{false};    // the callback takes from it
    std::atomic<bool> paused_{false};
    std::atomic<int64_t> targetFill_{2048};
    std::atomic<int64_t> framesOut_{0};
    std::atomic<int64_t> underruns_{0};
    std::atomic<SDL_AudioDeviceID> watched_{0};
    std::atomic<uint64_t> watchedGeneration_{0};
    uint64_t reportedGeneration_ = 0;  // producer thread
    // Player thread (open, close) and producer thread (status): never the callback.
    std::mutex deviceMutex_;
    // Player thread.
    SDL_AudioDeviceID dev_ = 0;
    uint64_t generation_ = 0;
    bool sdlUp_ = false;
    // Callback state, set up while the device is closed or paused.
    int period_ = 1280;
    std::vector<float> scratch_;
    PauseState pause_ = PauseState::Running;
    std::vector<int16_t> none_;
};

void DeviceOut::open() { engine_.openDevice(bufferBytes_); }
void DeviceOut::start() { engine_.startDevice(); }
void DeviceOut::pause() { engine_.pauseDevice(true); }
void DeviceOut::resume() { engine_.pauseDevice(false); }
void DeviceOut::stop() { engine_.stopDevice(); }
void DeviceOut::close() { engine_.closeDevice(); }

}  // namespace

std::unique_ptr<Engine> Engine::createDevice(kit::EventLoop& loop) { return std::make_unique<DeviceEngine>(loop); }

}  // namespace engine
