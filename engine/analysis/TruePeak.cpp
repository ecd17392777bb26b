#include "engine/analysis/TruePeak.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine {

namespace {
// Values between samples rise this much over their two neighbours at most,
// in music; the points beside quieter samples are not looked at.
constexpr double kLookBelowPeak = 0.5;  // -6 dB
}  // namespace

TruePeak::TruePeak(int rate) : factor_(rate < 96000 ? 4 : rate < 192000 ? 2 : 1), support_((kTaps - 1) / 2 / factor_) {
    // h[j], j = 0..kTaps-1: a sinc at the output rate under a Hann window.
    std::vector<double> h(kTaps);
    for (int j = 0; j < kTaps; ++j) {
        const double m = j - (kTaps - 1) / 2.0;
        const double x = m * std::numbers::pi / factor_;
        const double sinc = std::fabs(m) < 1e-12 ? 1.0 : std::sin(x) / x;
        h[static_cast<size_t>(j)] = sinc * 0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * j / (kTaps - 1)));
    }
    for (int k = 1; k < factor_; ++k) {
        std::vector<float>& c = coefficients_.emplace_back(static_cast<size_t>(2 * support_));
        for (int q = 0; q < 2 * support_; ++q)
            c[static_cast<size_t>(q)] =
                static_cast<float>(h[static_cast<size_t>(factor_ * (2 * support_ - 1 - q) + k)]);
    }
    // Silence before the song, as a filter starts.
    for (auto& h : history_) h.assign(static_cast<size_t>(std::max(0, support_ - 1)), 0.0f);
}

void TruePeak::add(const float* stereo, int64_t frames) {
    if (frames <= 0) return;
    float largest = 0.0f;
    for (int64_t i = 0; i < 2 * frames; ++i) largest = std::max(largest, std::fabs(stereo[i]));
    peak_ = std::max(peak_, static_cast<double>(largest));
    if (factor_ == 1) return;
    const int s = support_;
    for (int ch = 0; ch < 2; ++ch) {
        std::vector<float>& b = work_[static_cast<size_t>(ch)];
        std::vector<float>& kept = history_[static_cast<size_t>(ch)];
        b.assign(kept.begin(), kept.end());
        for (int64_t i = 0; i < frames; ++i) b.push_back(stereo[2 * i + ch]);
        const int64_t length = static_cast<int64_t>(b.size());
        // The points between samples p and p + 1 whose whole support has come.
        const int64_t first = s - 1, last = length - 1 - s;
        for (int64_t p = first; p <= last; ++p) {
            const float floor = static_cast<float>(peak_ * kLookBelowPeak);
            if (std::fabs(b[static_cast<size_t>(p)]) < floor && std::fabs(b[static_cast<size_t>(p + 1)]) < floor)
                continue;
            const float* x = b.data() + (p - s + 1);
            for (const std::vector<float>& c : coefficients_) {
                float y = 0.0f;
                for (int q = 0; q < 2 * s; ++q) y += c[static_cast<size_t>(q)] * x[q];
                peak_ = std::max(peak_, static_cast<double>(std::fabs(y)));
            }
        }
        const int64_t next = std::max<int64_t>(first, last + 1);
        kept.assign(b.begin() + (next - (s - 1)), b.end());
    }
}

}  // namespace engine
