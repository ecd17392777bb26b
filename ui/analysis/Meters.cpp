#include "ui/analysis/Meters.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace analysis {

namespace {
// The movement: y'' + 2 zeta w y' + w^2 y = w^2 u; zeta from a 1 % overshoot,
// w so that the first crossing of 99 % comes at 300 ms.
constexpr double kZeta = 0.8260850546;
constexpr double kOmega = 13.972504;
}  // namespace

VuMeter::VuMeter(double gainDb, double rate) {
    // Exact discretisation of the movement over one sample with the input held.
    double T = 1.0 / rate, z = kZeta, w = kOmega;
    double wd = w * std::sqrt(1.0 - z * z), e = std::exp(-z * w * T);
    double c = std::cos(wd * T), s = std::sin(wd * T);
    a11_ = e * (c + z * w / wd * s);
    a12_ = e * s / wd;
    a21_ = -e * w * w / wd * s;
    a22_ = e * (c - z * w / wd * s);
    b1_ = 1.0 - a11_;
    b2_ = -a21_;
    // A sine of the reference peak averages 2 / pi of it once rectified.
    inputScale_ = std::pow(10.0, gainDb / 20.0) / (kReferencePeak * 2.0 / std::numbers::pi);
}

void VuMeter::feed(const float* samples, int count, int stride) {
    double y = y_, v = v_;
    for (int i = 0; i < count; ++i) {
        double u = std::abs(static_cast<double>(samples[static_cast<size_t>(i) * stride])) * inputScale_;
        double ny = a11_ * y + a12_ * v + b1_ * u;
        double nv = a21_ * y + a22_ * v + b2_ * u;
        y = ny;
        v = nv;
    }
    // Denormals at rest would slow the loop for nothing.
    y_ = std::abs(y) < 1e-12 ? 0.0 : y;
    v_ = std::abs(v) < 1e-12 ? 0.0 : v;
}

double VuMeter::vu() const { return y_ > 0 ? 20.0 * std::log10(y_) : -std::numeric_limits<double>::infinity(); }

void PeakLevel::feed(const float* samples, int count, int stride, double seconds) {
    float peak = 0.0f;
    for (int i = 0; i < count; ++i) peak = std::max(peak, std::abs(samples[static_cast<size_t>(i) * stride]));
    double now = peak > 0 ? 20.0 * std::log10(peak) + gainDb_ : floor_;
    db_ = std::max({now, db_ - fall_ * std::max(0.0, seconds), floor_});
}

double risingTrigger(const float* samples, int count, int stride, int width, float hysteresis) {
    auto at = [&](int i) { return samples[static_cast<size_t>(i) * stride]; };
    int last = count - width;
    if (last < 1) return -1.0;
    // Walk back from the latest start to the first sample below -hysteresis
    // before a crossing; the crossing after it is the trigger.
    int crossing = -1;
    for (int i = last; i >= 1; --i) {
        if (at(i - 1) < 0.0f && at(i) >= 0.0f) crossing = crossing < 0 ? i : crossing;
        if (crossing >= 0 && at(i - 1) <= -hysteresis) {
            float a = at(crossing - 1), b = at(crossing);
            return (crossing - 1) + a / (a - b);
        }
        // A crossing not armed by a dip below -hysteresis before it is noise: look for an earlier one.
        if (crossing >= 0 && at(i - 1) >= hysteresis) crossing = -1;
    }
    return -1.0;
}

}  // namespace analysis
