/*
 * Turns slider targets in dB into filter gains for a cascade of overlapping peaking filters.
 * makePeak fixes a filter's place and width once; peakingBiquad and peakResponseDb both combine
 * that with a gain, one for the coefficients, the other for the level at a frequency. solveGains
 * evaluates peakResponseDb repeatedly and corrects its guess through solveLinear. Nothing is kept
 * between calls, but solveGains allocates vectors.
 */
#include "engine/dsp/EqDesign.h"

#include <algorithm>
#include <cmath>

namespace engine::eqdesign {

namespace {

constexpr double kMaxFilterGainDb = 40.0;

double sumSquares(const std::vector<double>& v) {
    double s = 0;
    for (double x : v) s += x * x;
    return s;
}

// Solves a x = b in place (a is n x n, row-major); false if singular.
bool solveLinear(std::vector<double>& a, std::vector<double>& b, int n) {
    for (int col = 0; col < n; ++col) {
        int pivot = col;
        for (int r = col + 1; r < n; ++r)
            if (std::fabs(a[r * n + col]) > std::fabs(a[pivot * n + col])) pivot = r;
        // The pivot is the largest entry left in the column, so a tiny one means no usable row
        // remains. On false, a and b are left half reduced.
        if (std::fabs(a[pivot * n + col]) < 1e-12) return false;
        if (pivot != col) {
            for (int c = 0; c < n; ++c) std::swap(a[col * n + c], a[pivot * n + c]);
            std::swap(b[col], b[pivot]);
        }
        for (int r = col + 1; r < n; ++r) {
            double f = a[r * n + col] / a[col * n + col];
            if (f == 0.0) continue;
            for (int c = col; c < n; ++c) a[r * n + c] -= f * a[col * n + c];
            b[r] -= f * b[col];
        }
    }
    // Back substitution from the last row up: b[c] for c > r already holds solved unknowns.
    for (int r = n - 1; r >= 0; --r) {
        double s = b[r];
        for (int c = r + 1; c < n; ++c) s -= a[r * n + c] * b[c];
        b[r] = s / a[r * n + r];
    }
    return true;
}

}  // namespace

// centreHz must lie strictly between 0 and half the sample rate, because sin(w0) is a divisor.
Peak makePeak(double centreHz, double octaves, int sampleRate) {
    double w0 = 2.0 * M_PI * centreHz / sampleRate;
    // Bandwidth form of the cookbook peak: w0 / sin(w0) undoes the bilinear
    // transform's squeeze near Nyquist, so the top bands keep their width.
    double alpha = std::sin(w0) * std::sinh(std::log(2.0) / 2.0 * octaves * w0 / std::sin(w0));
    return Peak{std::cos(w0), alpha};
}

// Dividing by 40 makes a the square root of the centre's amplitude gain: 12 dB gives a of about
// 1.995, and a * a is about 3.98, which is 12 dB again. At 0 dB, a is 1 and numerator equals
// denominator.
Biquad peakingBiquad(const Peak& p, double gainDb) {
    double a = std::pow(10.0, gainDb / 40.0);
    double a0 = 1.0 + p.alpha / a;
    Biquad q;
    q.b0 = (1.0 + p.alpha * a) / a0;
    q.b1 = -2.0 * p.cosW / a0;
    q.b2 = (1.0 - p.alpha * a) / a0;
    q.a1 = q.b1;
    q.a2 = (1.0 - p.alpha / a) / a0;
    return q;
}

double peakResponseDb(const Peak& p, double gainDb, double w) {
    double a = std::pow(10.0, gainDb / 40.0);
    double c1 = std::cos(w), c2 = std::cos(2.0 * w);
    // Squared magnitude of x0 + x1 z^-1 + x2 z^-2 on the unit circle. The common a0 cancels in num
    // / den, so it is left out.
    auto power = [&](double x0, double x1, double x2) {
        return x0 * x0 + x1 * x1 + x2 * x2 + 2.0 * (x0 * x1 + x1 * x2) * c1 + 2.0 * x0 * x2 * c2;
    };
    double num = power(1.0 + p.alpha * a, -2.0 * p.cosW, 1.0 - p.alpha * a);
    double den = power(1.0 + p.alpha / a, -2.0 * p.cosW, 1.0 - p.alpha / a);
    return 10.0 * std::log10(num / den);
}

std::vector<double> solveGains(const std::vector<Peak>& peaks, const std::vector<double>& w,
                               const std::vector<double>& target) {
    const int n = static_cast<int>(peaks.size());
    std::vector<double> g(target);
    auto residual = [&](const std::vector<double>& gains) {
        std::vector<double> r(n);
        for (int i = 0; i < n; ++i) {
            double sum = 0;
            for (int j = 0; j < n; ++j) sum += peakResponseDb(peaks[j], gains[j], w[i]);
            r[i] = target[i] - sum;
        }
        return r;
    };
    std::vector<double> r = residual(g);
    std::vector<double> jac(static_cast<size_t>(n) * n);
    for (int iter = 0; iter < 30 && sumSquares(r) > 1e-12; ++iter) {
        constexpr double h = 1e-3;
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
                jac[i * n + j] =
                    (peakResponseDb(peaks[j], g[j] + h, w[i]) - peakResponseDb(peaks[j], g[j] - h, w[i])) / (2.0 * h);
        // solveLinear overwrites both arguments: stepDb enters as the residual and leaves as the
        // gain change, while jac is rebuilt each round.
        std::vector<double> stepDb(r);
        if (!solveLinear(jac, stepDb, n)) break;
        // Damped step: accept the first fraction that lowers the error.
        double before = sumSquares(r);
        bool improved = false;
        // Tries 1, 1/2, down to 1/512; a NaN error fails the comparison and is refused.
        for (double f = 1.0; f > 1e-3; f *= 0.5) {
            std::vector<double> trial(g);
            for (int j = 0; j < n; ++j)
                trial[j] = std::clamp(g[j] + f * stepDb[j], -kMaxFilterGainDb, kMaxFilterGainDb);
            std::vector<double> rt = residual(trial);
            if (sumSquares(rt) < before) {
                g = trial;
                r = rt;
                improved = true;
                break;
            }
        }
        if (!improved) break;
    }
    // Without convergence this is the best guess so far, not an error.
    return g;
}

}  // namespace engine::eqdesign
