#pragma once
// Stereo float sample-rate conversion to 44,100 Hz with libsamplerate.
#include <cstdint>
#include <memory>

namespace engine::decode {

class Resampler {
public:
    // nullptr when libsamplerate cannot convert from this rate.
    static std::unique_ptr<Resampler> create(int fromRate);
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    double ratio() const { return ratio_; }
    // Converts input frames; the counts used and generated come back. With
    // `last` set the filter's tail is flushed after the input.
    bool process(const float* in, int64_t inFrames, float* out, int64_t outFrames, bool last, int64_t& used,
                 int64_t& generated);
    void reset();

private:
    explicit Resampler(void* state, double ratio) : state_(state), ratio_(ratio) {}
    void* state_;
    double ratio_;
};

}  // namespace engine::decode
