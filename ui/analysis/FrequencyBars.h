#pragma once
// What the spectrum analyser computes between the tap and the picture: the
// amplitude spectrum, the heights it stands at, their fall, the peak markers,
// and which bins each column of the picture shows.
#include <vector>

#include "ui/analysis/Fft.h"
#include "ui/analysis/Windows.h"

namespace analysis {

constexpr double kSampleRate = 44100.0;

class SpectrumAnalyser {
public:
    // Amplitude spectrum of interleaved stereo frames with an n-point FFT: the
    // power of both channels averaged over as many whole blocks of n frames as
    // fit (the newest; at most 32, at least one, zero-padded at the front when
    // fewer than n frames are given). Bins 0..n/2; a full-scale sine at a bin
    // centre reads 1 there, whatever the window.
    const std::vector<float>& analyse(const float* stereo, int frames, int n, WindowKind window);
    int length() const { return n_; }

private:
    Fft fft_;
    int n_ = 0;
    WindowKind kind_ = WindowKind::Rectangular;
    std::vector<float> window_;
    double scale_ = 1.0;
    std::vector<double> power_;
    std::vector<float> amplitude_;
};

// How amplitudes become heights, 0 at the floor and 1 at the top of the picture.
struct HeightScale {
    bool logAmp = true;
    double gainDb = 6.0;
    // Vertical zoom: heights times verticalScale / 40.
    int verticalScale = 40;
    // The dB scale spans this far below full scale at verticalScale 40.
    static constexpr double kRangeDb = 60.0;
    // The linear scale reaches the top with this amplitude at verticalScale 40:
    // a single bin of music seldom comes near full scale.
    static constexpr double kLinearTop = 0.125;
    double height(float amplitude) const;
    // Every bin's height; the linear scale's gain is worked out once, not per bin.
    void heights(const std::vector<float>& amplitudes, std::vector<float>& out) const;
};

enum class DecayMode { None, Step, Exponential, Uniform };

// How shown values follow new ones over time.
//  None: at once.  Step: up at once, down at `speed` heights a second.
//  Exponential: up at once, down by e^-(speed * seconds) of the height.
//  Uniform: up and down alike, at `speed` heights a second.
struct Decay {
    DecayMode mode = DecayMode::Step;
    double speed = 1.0;
    void apply(const std::vector<float>& target, double seconds, std::vector<float>& shown) const;
};

// Peak markers: a marker jumps to a value above it, holds `hold` seconds,
// then falls at `fall` heights a second (0: stays until pushed up).
struct PeakHold {
    double hold = 0.6, fall = 1.0;
    void apply(const std::vector<float>& values, double seconds, std::vector<float>& peaks,
               std::vector<float>& held) const;
};

// The frequency axis: which bins each of `width` columns shows. Bin k (1..n/2)
// is centred on k * rate / n; at zoom 1 the columns span all n/2 bins. A zoom z
// shows 1/z of that span, placed so the reference frequency stays where it
// stands at zoom 1.
struct FrequencyAxis {
    int n = 64, width = 1, zoom = 1;
    double refHz = 1000.0;
    // Bins [first, last] of column x; first > last never (at least one bin).
    struct Span {
        int first, last;
    };
    std::vector<Span> columns() const;
    // The column where a frequency stands, possibly outside 0..width-1.
    double columnOf(double hz) const;
    // The lowest and highest frequency shown.
    double lowHz() const;
    double highHz() const;
};

}  // namespace analysis
