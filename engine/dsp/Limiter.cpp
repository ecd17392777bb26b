#include "engine/dsp/Limiter.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace engine {

namespace {

constexpr int kDelay = 64;             // look-ahead, ~1.5 ms
constexpr int kHold = kDelay + 1;      // a peak's gain is held over every frame that can see it
constexpr int kBox = 33;               // two moving averages of 33: together they span kHold
constexpr double kReleaseSeconds = 0.06;
// Gain this close to 1 snaps to exactly 1 so the limiter goes transparent again.
constexpr double kSnap = 1e-5;
// After this many frames without reduction every stage holds exactly 1.
constexpr int kCalmFrames = kHold + 2 * kBox;

float finiteOrZero(float v) { return std::isfinite(v) ? v : 0.0f; }

}  // namespace

struct Limiter::Impl {
    std::array<float, 2 * kDelay> delay{};
    int delayPos = 0;
    std::array<double, kHold> hold{};
    int holdPos = 0;
    std::array<double, kBox> box1{};
    std::array<double, kBox> box2{};
    int boxPos = 0;
    double release = 1.0;
    double releaseCoef;
    int calm = kCalmFrames;

    explicit Impl(int rate) : releaseCoef(std::exp(-1.0 / (kReleaseSeconds * (rate > 0 ? rate : 44100)))) {
        reset();
    }

    void reset() {
        delay.fill(0.0f);
        hold.fill(1.0);
        box1.fill(1.0);
        box2.fill(1.0);
        delayPos = holdPos = boxPos = 0;
        release = 1.0;
        calm = kCalmFrames;
    }

    // Gain for the frame leaving the delay now, given the peak entering it.
    // Mathematically the two averages only see held values that are no larger
    // than 1/peak for every frame within reach, so the delayed peak comes out
    // at or under full scale.
    double gainFor(double needed) {
        hold[holdPos] = needed;
        holdPos = holdPos + 1 == kHold ? 0 : holdPos + 1;
        double h = *std::min_element(hold.begin(), hold.end());
        double r = 1.0 - (1.0 - release) * releaseCoef;
        if (1.0 - r < kSnap) r = 1.0;
        release = std::min(h, r);
        box1[boxPos] = release;
        double s1 = 0.0;
        for (double v : box1) s1 += v;
        box2[boxPos] = s1 / kBox;
        double s2 = 0.0;
        for (double v : box2) s2 += v;
        boxPos = boxPos + 1 == kBox ? 0 : boxPos + 1;
        return s2 / kBox;
    }

    void process(float* x, int64_t frames) {
        for (int64_t i = 0; i < frames; ++i) {
            float l = x[2 * i], r = x[2 * i + 1];
            float* slot = &delay[2 * delayPos];
            float outL = finiteOrZero(slot[0]), outR = finiteOrZero(slot[1]);
            slot[0] = l;
            slot[1] = r;
            delayPos = delayPos + 1 == kDelay ? 0 : delayPos + 1;

            float peak = std::max(std::fabs(l), std::fabs(r));
            double needed = (peak > 1.0f && std::isfinite(peak)) ? 1.0 / peak : 1.0;
            if (needed == 1.0 && calm >= kCalmFrames) {
                x[2 * i] = outL;
                x[2 * i + 1] = outR;
                continue;
            }
            double g = gainFor(needed);
            calm = (needed < 1.0 || release < 1.0) ? 0 : calm + 1;
            if (g == 1.0) {
                x[2 * i] = outL;
                x[2 * i + 1] = outR;
            } else {
                // The clamp only ever removes rounding (an ulp or so), never shape.
                x[2 * i] = static_cast<float>(std::clamp(outL * g, -1.0, 1.0));
                x[2 * i + 1] = static_cast<float>(std::clamp(outR * g, -1.0, 1.0));
            }
        }
    }
};

Limiter::Limiter(int sampleRate) : impl_(std::make_unique<Impl>(sampleRate)) {}
Limiter::~Limiter() = default;

void Limiter::process(float* stereo, int64_t frames) { impl_->process(stereo, frames); }

int Limiter::latencyFrames() const { return kDelay; }

void Limiter::reset() { impl_->reset(); }

}  // namespace engine
