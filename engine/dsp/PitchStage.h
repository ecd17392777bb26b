#pragma once
// Varispeed between a deck's reader and the mixer: amount a plays at speed
// 1 + a/100, pitch and tempo together (engine::Varispeed). Bit-transparent at
// 0; amount changes glide, never click.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace engine {

class PitchStage {
public:
    // Pulls source frames (stereo float, interleaved); returns frames given, 0 at the end.
    using Source = std::function<int64_t(float* stereo, int64_t frames)>;

    // Player thread (builds the resampler's shared kernels the first time).
    PitchStage();
    ~PitchStage();

    // Player thread: the amount takes effect at the next pull.
    void setAmount(float amount);
    float amount() const;

    // Audio thread: fills up to `frames` output frames from src. Returns fewer
    // only when the source has run out and everything held has been given.
    int64_t pull(float* out, int64_t frames, const Source& src);
    // Audio thread: forget held frames (after a seek or a new file).
    void reset();
    // Audio thread: source frames taken but not yet heard through pull, so the
    // deck can report the song position of what it has given.
    int64_t heldSourceFrames() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::atomic<float> amount_{0.0f};
};

}  // namespace engine
