/*
 * Computes window shapes point by point and the sum that the spectrum analyser uses to undo a
 * window's effect on amplitude.
 */
#include "ui/analysis/Windows.h"

#include <cmath>
#include <numbers>

namespace analysis {

// A length of zero or less gives an empty window.
std::vector<float> makeWindow(WindowKind kind, int n) {
    std::vector<float> w(static_cast<size_t>(std::max(0, n)), 1.0f);
    const double pi = std::numbers::pi;
    for (int k = 0; k < n; ++k) {
        // Dividing by n rather than n - 1 makes the window periodic, with its peak exactly at n /
        // 2: a Hann window of 8 points is 0 at k = 0, 1 at 4 and about 0.146 at 7.
        double phase = 2.0 * pi * k / n;
        // x runs over [-1, 1) across the window, 0 at its centre.
        double x = (k - n / 2.0) / (n / 2.0);
        double v = 1.0;
        switch (kind) {
            case WindowKind::Rectangular:
                break;
            case WindowKind::Hamming:
                v = 0.54 - 0.46 * std::cos(phase);
                break;
            case WindowKind::Hann:
                v = 0.5 - 0.5 * std::cos(phase);
                break;
            case WindowKind::Blackman:
                v = 0.42 - 0.5 * std::cos(phase) + 0.08 * std::cos(2.0 * phase);
                break;
            case WindowKind::Gaussian:
                // alpha 2.5: the edges at 2.5 standard deviations.
                v = std::exp(-0.5 * (2.5 * x) * (2.5 * x));
                break;
            case WindowKind::Welch:
                v = 1.0 - x * x;
                break;
            case WindowKind::Parzen: {
                // de la Vallée Poussin: the cubic B-spline.
                double a = std::abs(x);
                // Both pieces give 0.25 at a = 0.5, so the curve has no jump there.
                v = a <= 0.5 ? 1.0 - 6.0 * a * a * (1.0 - a) : 2.0 * (1.0 - a) * (1.0 - a) * (1.0 - a);
                break;
            }
        }
        w[static_cast<size_t>(k)] = static_cast<float>(v);
    }
    return w;
}

// An empty window sums to 0, which the analyser checks before dividing.
double coherentSum(const std::vector<float>& w) {
    double s = 0.0;
    for (float v : w) s += v;
    return s;
}

}  // namespace analysis
