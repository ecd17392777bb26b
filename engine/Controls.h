#pragma once
// The kit components as the player sees them. Every kit member runs on the
// player's thread; they reach the render side through the Core's commands.
#include <array>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Core.h"
#include "engine/StampedCount.h"
#include "engine/decode/ProbeBatch.h"
#include "engine/dsp/GraphicEq.h"
#include "kit/Audio.h"

namespace engine {

class DeckFile final : public kit::AudioFile {
public:
    DeckFile(Core& core, int deck) : core_(core), deck_(deck) {}
    void setFileName(const std::string& path) override;
    std::string fileName() const override {
        settle();
        return name_;
    }
    int32_t duration() const override {
        settle();
        return duration_;
    }
    int32_t length() const override;
    bool setNextFileName(const std::string& path, int32_t fromMs) override;
    int32_t position() const override;
    int32_t heardPosition() const override;
    void setPosition(int32_t ms) override;
    void endAfter(int32_t ms) override;
    void setWrap(std::function<std::unique_ptr<Decoder>(std::unique_ptr<Decoder>)> wrap) { wrap_ = std::move(wrap); }

private:
    Core& core_;
    int deck_;
    std::function<std::unique_ptr<Decoder>(std::unique_ptr<Decoder>)> wrap_;
    struct Song {
        std::string name;
        int32_t duration = 0;
        int64_t lengthFrames = 0;  // at rate, the song's own
        int rate = kRate;
    };
    // The chained song, once it plays, becomes the deck's.
    void settle() const;
    std::unique_ptr<Decoder> open(const std::string& path, Song& song) const;
    mutable std::string name_;
    mutable int32_t duration_ = 0;
    mutable int64_t lengthFrames_ = 0;  // at rate_, the song's own
    mutable int rate_ = kRate;
    mutable bool chained_ = false;
    Song next_;
};

// TempFile: opens a file only to learn whether it plays and how long it is.
// Paths the player announces are probed ahead, several at once (ProbeBatch).
class ProbeFile final : public kit::AudioFile {
public:
    ProbeFile();
    ~ProbeFile() override;
    void setFileName(const std::string& path) override;
    std::string fileName() const override { return name_; }
    int32_t duration() const override { return duration_; }
    int32_t position() const override { return 0; }
    void setPosition(int32_t) override {}
    void endAfter(int32_t) override {}
    void beginReadAhead(const std::vector<std::string>& paths) override;
    void endReadAhead() override;

private:
    std::string name_;
    int32_t duration_ = 0;
    std::vector<std::unique_ptr<ProbeBatch>> batches_;  // innermost last; null for an empty list
};

class PitchControl final : public kit::Pitch {
public:
    explicit PitchControl(PitchStage& stage) : stage_(stage) {}
    void setAmount(float amount) override { stage_.setAmount(amount); }
    float amount() const override { return stage_.amount(); }

private:
    PitchStage& stage_;
};

class MixerControl final : public kit::WaveMixer {
public:
    explicit MixerControl(Core& core) : core_(core) {}
    bool inputStopped(int input) const override;
    void setInputStopped(int input, bool stopped) override;
    int32_t volume() const override { return core_.volume(); }
    void setVolume(int32_t v) override;
    void setInputGain(int input, float gain) override { core_.setLevel(input, gain); }

private:
    Core& core_;
};

class RingInfo final : public kit::RingBuffer {
public:
    int bufferSize() const override { return 5120; }
};

class EqControl final : public kit::Equalizer, private kit::EqualizerFilters {
public:
    explicit EqControl(GraphicEq& eq) : eq_(eq) {}
    kit::EqualizerFilters& filters() override { return *this; }
    int sampleRate() const override { return 44100; }

private:
    class Band final : public kit::EqualizerBand {
    public:
        Band(GraphicEq& eq, int index) : eq_(eq), index_(index) {}
        double gain() const override { return eq_.gain(index_); }
        void setGain(double db) override { eq_.setGain(index_, db); }

    private:
        GraphicEq& eq_;
        int index_;
    };
    void add(double lowHz, double highHz, double gainDb) override;
    kit::EqualizerBand& item(int i) override;
    int count() const override { return static_cast<int>(bands_.size()); }

    class NoBand final : public kit::EqualizerBand {
    public:
        double gain() const override { return 0.0; }
        void setGain(double) override {}
    };
    GraphicEq& eq_;
    std::deque<Band> bands_;
    NoBand none_;
};

// MMConnectorX: the display tap. The sink writes what is heard; displays read
// the frames being heard now. Lock free on both sides.
class Tap final : public kit::Connector {
public:
    Tap();
    void setControl(Slot slot, const std::string& name) override;
    std::string control(Slot slot) const override;
    // Any thread, lock free. With a latency set, the copy ends that many frames
    // before the last write, moved on by the time since it (so the pictures run
    // smoothly between device callbacks); without one, at the last write.
    Heard heard(float* out, int frames) const override;

    // Sink thread only (device callback or offline sink). Skips all work when
    // no display is attached.
    void write(const float* stereo, int64_t frames);
    // Any thread: frames between a write and its being heard (the device's
    // buffers); 0, the offline sink's, reads up to the last write.
    void setLatency(int64_t frames) { latency_.store(frames, std::memory_order_relaxed); }

    static constexpr int64_t kCapacity = 32768;

private:
    void writePiece(const float* stereo, int64_t frames);
    std::array<std::string, SlotCount> names_;
    std::atomic<bool> attached_{false};
    std::unique_ptr<std::atomic<float>[]> data_;
    // The end of the piece being written, published before its samples: a copy
    // that reaches back past it minus the capacity may hold overwritten frames.
    std::atomic<int64_t> writing_{0};
    // The end of the last whole write and when it ended.
    StampedCount written_;
    std::atomic<int64_t> latency_{0};
};

}  // namespace engine
