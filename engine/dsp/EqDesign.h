#pragma once
// Peaking-biquad design for the graphic equalizer: the filters' own gains are
// solved so that the cascade hits every slider at every band centre.
#include <array>
#include <vector>

namespace engine::eqdesign {

struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};

// A peaking filter's fixed part: where it sits and how wide it is.
struct Peak {
    double cosW = 1.0;
    double alpha = 0.0;
};

// Width in octaves between the half-gain (dB) points.
Peak makePeak(double centreHz, double octaves, int sampleRate);
Biquad peakingBiquad(const Peak& p, double gainDb);
// |H| in dB of a peaking filter with gain gainDb at angular frequency w (rad/sample).
double peakResponseDb(const Peak& p, double gainDb, double w);

// Filter gains (dB) so the cascade's response at each centre w[i] equals
// target[i]. Newton iteration in the dB domain; peaks.size() == w.size().
std::vector<double> solveGains(const std::vector<Peak>& peaks, const std::vector<double>& w,
                               const std::vector<double>& target);

}  // namespace engine::eqdesign
