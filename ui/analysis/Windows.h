#pragma once
// The analyser's window functions, each its textbook (DFT-even) definition.
#include <vector>

namespace analysis {

// In the order of the analyser's Window switch.
enum class WindowKind { Rectangular, Hamming, Hann, Blackman, Gaussian, Welch, Parzen };

// The window of n points, w(k) for k = 0..n-1, periodic in n (its point n
// would equal its point 0), as spectral analysis uses it. A kind out of range
// gives the rectangular window.
std::vector<float> makeWindow(WindowKind kind, int n);

// Sum of the points: a full-scale sine at a bin centre gives |X| = sum / 2.
double coherentSum(const std::vector<float>& w);

}  // namespace analysis
