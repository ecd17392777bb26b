#pragma once
// A song's true peak (the largest value of its 4x oversampled signal, as
// EBU R128 reads it), at a fraction of the cost of oversampling it all.
//
// The same interpolation as libebur128's true-peak mode (49 taps of a
// Hann-windowed sinc at 4x below 96 kHz, 2x up to 192 kHz, none above),
// evaluated only between samples within 6 dB of the largest sample so far:
// music's values between its samples rise 1 to 3 dB over their neighbours,
// so the ones further down never make the peak. libebur128 oversamples
// every frame, which was four fifths of the whole analysis' time.
//
// Thread contract: one object per thread.
#include <array>
#include <cstdint>
#include <vector>

namespace engine {

class TruePeak {
public:
    explicit TruePeak(int rate);
    // Interleaved stereo frames, in order.
    void add(const float* stereo, int64_t frames);
    // The largest value so far, linear (1.0 is full scale): never under the
    // sample peak.
    double peak() const { return peak_; }

    static constexpr int kTaps = 49;

private:
    int factor_;
    // Samples on each side of a point between two that its value depends on.
    int support_;
    // coefficients_[k - 1][q]: the weight of sample m - support_ + 1 + q in
    // the value at m + k / factor_.
    std::vector<std::vector<float>> coefficients_;
    // The frames not yet evaluated (their right-hand support had not come),
    // and the ones before them the interpolation needs, de-interleaved.
    std::array<std::vector<float>, 2> history_;
    std::array<std::vector<float>, 2> work_;
    double peak_ = 0.0;
};

}  // namespace engine
