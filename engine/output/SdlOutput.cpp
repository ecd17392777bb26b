// The SDL2 output: a pull callback on SDL's audio thread. SDL cannot pause a
// device without its thread waking 85-220 times a second, so the engine closes
// it after a while at rest; reopening costs up to a second.
#include <SDL.h>

#include <atomic>
#include <thread>

#include "engine/output/Output.h"

namespace engine {

namespace {

constexpr int kRate = 44100;

class SdlOutput final : public Output {
public:
    explicit SdlOutput(OutputSink& sink) : sink_(sink) {}
    ~SdlOutput() override {
        close();
        if (up_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    const char* name() const override { return "SDL2"; }

    bool open(int frames) override {
        if (dev_) return true;
        if (!up_) {
            SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
            up_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
            if (!up_) {
                error_ = std::string("SDL audio: ") + SDL_GetError();
                state_.store(State::Failed);
                return false;
            }
        }
        SDL_AudioSpec want{}, have{};
        want.freq = kRate;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        // SDL gives the sound server one period and no more: the device's
        // period is what it holds.
        want.samples = static_cast<Uint16>(frames);
        want.callback = &SdlOutput::callback;
        want.userdata = this;
        dev_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (!dev_) {
            error_ = std::string("SDL audio (") + (SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "none") +
                     "): " + SDL_GetError();
            state_.store(State::Failed);
            return false;
        }
        period_ = have.samples > 0 ? have.samples : frames;
        watched_.store(dev_);
        state_.store(State::Ready);
        return true;
    }

    void close() override {
        if (!dev_) return;
        SDL_PauseAudioDevice(dev_, 1);  // returns once the callback is out
        // Both sides sequentially consistent: state() sees 0 or we wait for it.
        watched_.store(0);
        while (watching_.load()) std::this_thread::yield();
        SDL_CloseAudioDevice(dev_);
        dev_ = 0;
        state_.store(State::Closed);
    }

    void run(bool on) override {
        if (dev_) SDL_PauseAudioDevice(dev_, on ? 0 : 1);  // pausing returns once the callback is out
    }

    int period() const override { return period_; }
    // A period is heard after the one the device plays and the one its server holds.
    int64_t latencyFrames() const override { return 2 * static_cast<int64_t>(period_); }
    bool holdsAtRest() const override { return false; }
    void rest(bool) override {}
    bool tellsChanges() const override { return false; }

    // A device SDL has stopped on its own (its server gone) reads as lost.
    State state() const override {
        // close() waits while watching_ is set, so the id stays open for the query.
        watching_.store(true);
        SDL_AudioDeviceID id = watched_.load();
        bool lost = id && SDL_GetAudioDeviceStatus(id) == SDL_AUDIO_STOPPED;
        watching_.store(false);
        return lost ? State::Lost : state_.load();
    }
    std::string error() const override {
        return state_.load() == State::Failed ? error_ : "the sound device stopped (SDL2)";
    }

private:
    static void callback(void* self, Uint8* stream, int len) {
        static_cast<SdlOutput*>(self)->sink_.feed(reinterpret_cast<int16_t*>(stream), len / 4);
    }

    OutputSink& sink_;
    bool up_ = false;
    SDL_AudioDeviceID dev_ = 0;  // player thread
    int period_ = 2560;
    std::atomic<State> state_{State::Closed};
    mutable std::atomic<SDL_AudioDeviceID> watched_{0};
    mutable std::atomic<bool> watching_{false};
    std::string error_;
};

}  // namespace

std::unique_ptr<Output> makeSdlOutput(OutputSink& sink) { return std::make_unique<SdlOutput>(sink); }

}  // namespace engine
