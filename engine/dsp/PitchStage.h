#pragma once
// Between a deck's reader and the mixer: converts the song's own rate to the
// output's 44,100 Hz and plays it varispeed, amount a at speed 1 + a/100, pitch
// and tempo together, in one resampling pass (engine::Varispeed). A 44.1 kHz
// song at amount 0 passes bit-transparent; amount changes glide, never click.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace engine {

class PitchStage {
public:
    static constexpr int kOutputRate = 44100;
    // The source rates it converts; others are clamped into this range.
    static constexpr int kMinRate = 1000;
    static constexpr int kMaxRate = 768000;

    // Pulls source frames (stereo float, interleaved, at the source's rate);
    // returns frames given, 0 at the end.
    using Source = std::function<int64_t(float* stereo, int64_t frames)>;

    // Player thread (builds the resampler's shared kernels the first time).
    PitchStage();
    ~PitchStage();

    // Any thread but the audio one: builds the kernels a source at this rate
    // needs at every amount, the first time the rate is seen (a few ms each).
    static void prepare(int sourceRate);

    // Player thread: the amount takes effect at the next pull.
    void setAmount(float amount);
    float amount() const;
    // Any thread: source frames per output frame for a source at this rate
    // played at this amount, once any glide is over.
    static double sourceStep(int sourceRate, float amount);

    // Audio thread: fills up to `frames` output frames from src. Returns fewer
    // only when the source has run out and everything held has been given.
    int64_t pull(float* out, int64_t frames, const Source& src);
    // Audio thread: forget held frames (after a seek), keeping the source rate.
    void reset();
    // Audio thread: forget held frames; the next source plays at this rate
    // (prepare it first, or a smaller kernel is used).
    void reset(int sourceRate);
    // Audio thread: source frames taken but not yet heard through pull, so the
    // deck can report the song position of what it has given.
    int64_t heldSourceFrames() const;
    // Audio thread: the rate of the source it plays.
    int sourceRate() const { return sourceRate_; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::atomic<float> amount_{0.0f};
    int sourceRate_ = kOutputRate;
};

}  // namespace engine
