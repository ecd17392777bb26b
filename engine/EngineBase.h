#pragma once
// What the device and offline engines share: the core, the equalizer and
// limiter after it, the display tap, and the kit components over them.
#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "engine/Controls.h"
#include "engine/Core.h"
#include "engine/Engine.h"
#include "engine/dsp/GraphicEq.h"
#include "engine/dsp/Limiter.h"

namespace engine {

// Float to 16 bit: round to nearest, clamp at full scale. 1.0 * 32768 clamps to 32767.
inline void toPcm16(const float* in, int16_t* out, int64_t samples) {
    for (int64_t i = 0; i < samples; ++i) {
        float v = std::clamp(in[i] * 32768.0f, -32768.0f, 32767.0f);
        out[i] = static_cast<int16_t>(std::lrintf(v));
    }
}

// Raised-cosine gain across a run of frames, from `from` to `to` (0 or 1),
// for pausing and resuming the output without a click.
inline void rampGain(float* stereo, int64_t frames, float from, float to) {
    for (int64_t k = 0; k < frames; ++k) {
        double t = static_cast<double>(k + 1) / static_cast<double>(frames);
        float s = static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * t));
        float g = from + (to - from) * s;
        stereo[2 * k] *= g;
        stereo[2 * k + 1] *= g;
    }
}

// The output's pause state as the sink sees it.
enum class PauseState { Running, FadingOut, Paused, FadingIn };

class EngineBase : public Engine {
public:
    explicit EngineBase(kit::EventLoop& loop)
        : loop_(loop),
          alive_(std::make_shared<bool>(true)),
          core_([this](int input) { postFinished(input); }),
          decks_{DeckFile(core_, 0), DeckFile(core_, 1)},
          pitches_{PitchControl(core_.pitch(0)), PitchControl(core_.pitch(1))},
          mixer_(core_),
          eqControl_(eq_) {}

    kit::AudioFile& audioFile(int deck) override { return decks_[deck == 1 ? 1 : 0]; }
    kit::AudioFile& tempFile() override { return probe_; }
    kit::Pitch& pitch(int deck) override { return pitches_[deck == 1 ? 1 : 0]; }
    kit::WaveMixer& waveMixer() override { return mixer_; }
    kit::RingBuffer& ringBuffer() override { return ring_; }
    kit::Equalizer& eq() override { return eqControl_; }
    kit::Connector& connector() override { return tap_; }

protected:
    // Render thread: the mixer's notification goes to the loop; it is dropped
    // if the engine is gone by the time it runs.
    void postFinished(int input) {
        std::weak_ptr<bool> alive = alive_;
        loop_.post([alive, this, input] {
            if (alive.lock() && mixer_.onInputFinished) mixer_.onInputFinished(input);
        });
    }
    // Any thread: the same for the output's failure.
    void postDeviceFailed(kit::WaveOut& out) {
        std::weak_ptr<bool> alive = alive_;
        loop_.post([alive, &out] {
            if (alive.lock() && out.onDeviceFailed) out.onDeviceFailed();
        });
    }

    kit::EventLoop& loop_;
    std::shared_ptr<bool> alive_;
    Core core_;
    GraphicEq eq_{44100};
    Limiter limiter_{44100};
    Tap tap_;
    DeckFile decks_[kDecks];
    ProbeFile probe_;
    PitchControl pitches_[kDecks];
    MixerControl mixer_;
    RingInfo ring_;
    EqControl eqControl_;
};

}  // namespace engine
