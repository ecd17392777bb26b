#pragma once
// Real FFTs of the analyser's lengths (powers of two, 8..2048) on FFTW, single
// precision. Every plan is made when the object is made, never while painting.
// One thread: FFTW's planner is not thread safe.
#include <complex>
#include <memory>
#include <vector>

namespace analysis {

class Fft {
public:
    static constexpr int kMinLength = 8, kMaxLength = 2048;
    Fft();
    ~Fft();
    Fft(const Fft&) = delete;
    Fft& operator=(const Fft&) = delete;

    // The power of two in 8..2048 nearest to n (ties go up).
    static int nearestLength(long n);

    // Transforms n real points (a length this takes) into n/2 + 1 bins.
    // in and out are the object's own buffers, valid until the next call.
    float* input(int n);
    const std::complex<float>* transform(int n);

private:
    struct Plans;
    std::unique_ptr<Plans> plans_;
};

}  // namespace analysis
