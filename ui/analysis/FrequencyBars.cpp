/*
 * Takes stereo samples to a drawable spectrum in stages: an amplitude for each bin, a height on a
 * dB or linear scale, a fall towards newer heights, peak markers, and the bins behind each picture
 * column. The analyser keeps its window and buffers from call to call. Decay and peak hold store
 * nothing themselves: their state lives in vectors the caller passes back each time, and a change
 * in the number of values restarts it.
 */
#include "ui/analysis/FrequencyBars.h"

#include <algorithm>
#include <cmath>

namespace analysis {

// The result refers to a member that the next call overwrites, so copy it if it must last longer.
const std::vector<float>& SpectrumAnalyser::analyse(const float* stereo, int frames, int n, WindowKind window) {
    n = Fft::nearestLength(n);
    if (n != n_ || window != kind_ || window_.empty()) {
        n_ = n;
        kind_ = window;
        window_ = makeWindow(window, n);
        double sum = coherentSum(window_);
        // A full-scale sine at a bin centre comes out of the FFT with magnitude sum / 2, hence 2 /
        // sum. A rectangular window of 64 points gives 32, scaled by 1/32 to 1.
        scale_ = sum > 0 ? 2.0 / sum : 0.0;
    }
    const int bins = n / 2 + 1;
    power_.assign(static_cast<size_t>(bins), 0.0);
    amplitude_.assign(static_cast<size_t>(bins), 0.0f);
    frames = std::max(0, frames);
    int blocks = std::clamp(frames / n, 1, 32);
    // With n = 512, 1000 frames give one block starting at frame 488; 300 frames start at -212, so
    // the first 212 points are zeros.
    int64_t start = static_cast<int64_t>(frames) - static_cast<int64_t>(blocks) * n;  // may be < 0: padded
    float* in = fft_.input(n);
    for (int b = 0; b < blocks; ++b) {
        for (int ch = 0; ch < 2; ++ch) {
            for (int i = 0; i < n; ++i) {
                int64_t f = start + static_cast<int64_t>(b) * n + i;
                in[i] = f >= 0 ? stereo[2 * f + ch] * window_[static_cast<size_t>(i)] : 0.0f;
            }
            const std::complex<float>* out = fft_.transform(n);
            for (int k = 0; k < bins; ++k) power_[static_cast<size_t>(k)] += std::norm(out[k]);
        }
    }
    // The mean runs over both channels, so a tone present in only one of them reads about 0.707 of
    // its amplitude.
    double per = 1.0 / (2.0 * blocks);
    for (int k = 0; k < bins; ++k) {
        // DC and Nyquist have no mirror image to fold in.
        double s = (k == 0 || k == n / 2) ? scale_ / 2.0 : scale_;
        amplitude_[static_cast<size_t>(k)] = static_cast<float>(std::sqrt(power_[static_cast<size_t>(k)] * per) * s);
    }
    return amplitude_;
}

double HeightScale::height(float amplitude) const {
    double zoom = std::max(0, verticalScale) / 40.0;
    if (logAmp) {
        // 20 log10 a = 6.0206 log2 a; log2 in float is the cheaper call, a bin at a time.
        double db = 6.0205999f * std::log2(std::max(1e-12f, amplitude)) + gainDb;
        return std::max(0.0, (db + kRangeDb) / kRangeDb * zoom);
    }
    return std::max(0.0, amplitude / kLinearTop * std::pow(10.0, gainDb / 20.0) * zoom);
}

void HeightScale::heights(const std::vector<float>& amplitudes, std::vector<float>& out) const {
    out.resize(amplitudes.size());
    if (logAmp) {
        for (size_t k = 0; k < amplitudes.size(); ++k) out[k] = static_cast<float>(height(amplitudes[k]));
        return;
    }
    // This repeats the linear formula of height(); change both together or the two will disagree.
    const double zoom = std::max(0, verticalScale) / 40.0, gain = std::pow(10.0, gainDb / 20.0);
    for (size_t k = 0; k < amplitudes.size(); ++k)
        out[k] = static_cast<float>(std::max(0.0, amplitudes[k] / kLinearTop * gain * zoom));
}

void Decay::apply(const std::vector<float>& target, double seconds, std::vector<float>& shown) const {
    if (shown.size() != target.size() || mode == DecayMode::None) {
        shown = target;
        return;
    }
    seconds = std::max(0.0, seconds);
    float step = static_cast<float>(std::max(0.0, speed) * seconds);
    // Multiplying by an exponential of the elapsed time makes the fall independent of the call
    // rate: two steps of 0.5 s equal one of 1 s.
    float factor = static_cast<float>(std::exp(-std::max(0.0, speed) * seconds));
    for (size_t i = 0; i < target.size(); ++i) {
        float t = target[i], s = shown[i];
        switch (mode) {
            case DecayMode::Step:
                s = std::max(t, s - step);
                break;
            case DecayMode::Exponential:
                s = std::max(t, s * factor);
                break;
            case DecayMode::Uniform:
                // The min and max stop the step at the target, so a value closer than one step
                // lands on it instead of swinging around it.
                s = t > s ? std::min(t, s + step) : std::max(t, s - step);
                break;
            case DecayMode::None:
                s = t;
                break;
        }
        shown[i] = s;
    }
}

void PeakHold::apply(const std::vector<float>& values, double seconds, std::vector<float>& peaks,
                     std::vector<float>& held) const {
    if (peaks.size() != values.size() || held.size() != values.size()) {
        peaks = values;
        held.assign(values.size(), static_cast<float>(hold));
        return;
    }
    seconds = std::max(0.0, seconds);
    for (size_t i = 0; i < values.size(); ++i) {
        if (values[i] >= peaks[i]) {
            peaks[i] = values[i];
            held[i] = static_cast<float>(hold);
            continue;
        }
        // The part of this step past the end of the hold is spent falling.
        double falling = std::max(0.0, seconds - held[i]);
        // The falling time above needs the old hold, so this comes after it. With 0.1 s held and a
        // step of 0.25 s, the hold ends at 0 and the marker falls for 0.15 s.
        held[i] = static_cast<float>(std::max(0.0, held[i] - seconds));
        peaks[i] = std::max(values[i], static_cast<float>(peaks[i] - std::max(0.0, fall) * falling));
    }
}

namespace {
// Axis coordinate u in bins: bin k covers [k - 0.5, k + 0.5); the full axis is [0.5, n/2 + 0.5).
struct Window {
    double start, span;
};
// For n = 64, zoom 2 and 1000 Hz, ref is about 1.45 bins, span is 16 and start about 0.98.
// Clamping ref to the full axis keeps the zoomed range inside it.
Window visible(const FrequencyAxis& a) {
    double full = a.n / 2.0, lo = 0.5;
    double z = std::clamp(a.zoom, 1, 1 << 16);
    double ref = std::clamp(a.refHz * a.n / kSampleRate, lo, lo + full);
    double span = full / z;
    // ref keeps its place: (ref - start) / span == (ref - lo) / full.
    double start = ref - (ref - lo) / z;
    return {start, span};
}
}  // namespace

// With n = 64, width 8 and zoom 1, column 0 covers 0.5 to 4.5 and shows bins 1 to 4. The final
// clamps keep DC out and the last bin at n / 2.
std::vector<FrequencyAxis::Span> FrequencyAxis::columns() const {
    int w = std::max(1, width);
    Window v = visible(*this);
    std::vector<Span> out(static_cast<size_t>(w));
    int top = std::max(1, n / 2);
    for (int x = 0; x < w; ++x) {
        double u0 = v.start + v.span * x / w, u1 = v.start + v.span * (x + 1) / w;
        // The bins whose centres fall in the column; a column narrower than a
        // bin shows the bin under its middle.
        int first = static_cast<int>(std::ceil(u0));
        int last = static_cast<int>(std::ceil(u1)) - 1;
        if (last < first) first = last = static_cast<int>(std::lround((u0 + u1) / 2));
        first = std::clamp(first, 1, top);
        last = std::clamp(last, first, top);
        out[static_cast<size_t>(x)] = {first, last};
    }
    return out;
}

double FrequencyAxis::columnOf(double hz) const {
    Window v = visible(*this);
    return (hz * n / kSampleRate - v.start) / v.span * std::max(1, width);
}

// At zoom 1 this is half a bin, not 0: about 344.5 Hz for n = 64.
double FrequencyAxis::lowHz() const { return visible(*this).start * kSampleRate / n; }

double FrequencyAxis::highHz() const {
    Window v = visible(*this);
    return (v.start + v.span) * kSampleRate / n;
}

}  // namespace analysis
