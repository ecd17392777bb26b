#pragma once
// What the device and offline engines share: the core, the equalizer and
// limiter after it, the display tap, and the kit components over them.
#include <algorithm>
#include <memory>

#include "engine/Controls.h"
#include "engine/Core.h"
#include "engine/Engine.h"
#include "engine/PostChain.h"
#include "engine/dsp/GraphicEq.h"
#include "engine/dsp/Limiter.h"

namespace engine {

class EngineBase : public Engine {
public:
    explicit EngineBase(kit::EventLoop& loop)
        : loop_(loop),
          alive_(std::make_shared<bool>(true)),
          core_([this](int input) { postFinished(input); }),
          decks_{DeckFile(core_, 0), DeckFile(core_, 1)},
          pitches_{PitchControl(core_.pitch(0)), PitchControl(core_.pitch(1))},
          mixer_(core_),
          eqControl_(eq_),
          notes_(kNotes),
          wakeup_(loop.addWakeup([this] { drainNotes(); })) {}

    kit::AudioFile& audioFile(int deck) override { return decks_[deck == 1 ? 1 : 0]; }
    kit::AudioFile& tempFile() override { return probe_; }
    kit::Pitch& pitch(int deck) override { return pitches_[deck == 1 ? 1 : 0]; }
    kit::WaveMixer& waveMixer() override { return mixer_; }
    kit::RingBuffer& ringBuffer() override { return ring_; }
    kit::Equalizer& eq() override { return eqControl_; }
    kit::Connector& connector() override { return tap_; }
    int64_t starvedBlocks() const override { return core_.starvedBlocks(); }
    void wrapDecoders(DecoderWrap wrap) override {
        for (auto& d : decks_) d.setWrap(wrap);
    }

protected:
    // A notification on its way from the audio side to the player's thread.
    struct Note {
        enum class Kind : uint8_t { Finished, DeviceChanged, DeviceIdle, DeviceStopped };
        Kind kind = Kind::Finished;
        int input = 0;
        uint64_t generation = 0;  // DeviceChanged, DeviceIdle: which opening of the device; DeviceStopped: which stop
    };
    static constexpr size_t kNotes = 256;

    // Render thread only (the producer, or the loop's thread offline): through
    // the lock-free queue and the loop's wake-up; no lock, no allocation.
    void notify(const Note& n) {
        // Full only if the loop has not run for 256 notifications; then one is lost.
        if (notes_.push(n)) wakeup_->raise();
    }
    void postFinished(int input) { notify(Note{Note::Kind::Finished, input, 0}); }
    // Loop thread: the state of the device opened as `generation` changed (lost, back, failed).
    virtual void deviceChanged(uint64_t /*generation*/) {}
    // Loop thread: the device opened as `generation` has had nothing to play for a while.
    virtual void deviceIdle(uint64_t /*generation*/) {}
    // Loop thread: the output has taken the ramp out of the stop numbered `stop`.
    virtual void deviceStopped(uint64_t /*stop*/) {}

    // Player thread only: the output's failure, reported as an event.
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
    PostChain chain_{eq_, limiter_, tap_};
    DeckFile decks_[kDecks];
    ProbeFile probe_;
    PitchControl pitches_[kDecks];
    MixerControl mixer_;
    RingInfo ring_;
    EqControl eqControl_;

private:
    // Loop thread: the wake-up's handler.
    void drainNotes() {
        Note n;
        while (notes_.pop(n)) {
            if (n.kind == Note::Kind::Finished) {
                if (mixer_.onInputFinished) mixer_.onInputFinished(n.input);
            } else if (n.kind == Note::Kind::DeviceChanged) {
                deviceChanged(n.generation);
            } else if (n.kind == Note::Kind::DeviceIdle) {
                deviceIdle(n.generation);
            } else {
                deviceStopped(n.generation);
            }
        }
    }

    SpscQueue<Note> notes_;
    std::unique_ptr<kit::Wakeup> wakeup_;
};

}  // namespace engine
