/*
 * Runs real FFTs through one input and one output buffer shared by plans of every length. A caller
 * fills the buffer from input(), then transform() picks the plan by length and overwrites the bins
 * of the call before.
 */
#include "ui/analysis/Fft.h"

#include <fftw3.h>

#include <array>
#include <cstdlib>

namespace analysis {

namespace {
// Counts doublings from the shortest length: 8 gives 0, 64 gives 3, 2048 gives 8, the last slot.
int slotOf(int n) {
    int slot = 0;
    for (int p = Fft::kMinLength; p < n; p *= 2) ++slot;
    return slot;
}
constexpr int kSlots = 9;  // 8 .. 2048
}  // namespace

struct Fft::Plans {
    float* in = nullptr;
    fftwf_complex* out = nullptr;
    std::array<fftwf_plan, kSlots> plan{};
};

Fft::Fft() : plans_(std::make_unique<Plans>()) {
    plans_->in = fftwf_alloc_real(kMaxLength);
    plans_->out = fftwf_alloc_complex(kMaxLength / 2 + 1);
    if (!plans_->in || !plans_->out) std::abort();
    for (int s = 0, n = kMinLength; s < kSlots; ++s, n *= 2)
        plans_->plan[s] = fftwf_plan_dft_r2c_1d(n, plans_->in, plans_->out, FFTW_ESTIMATE);
}

Fft::~Fft() {
    for (fftwf_plan p : plans_->plan)
        if (p) fftwf_destroy_plan(p);
    fftwf_free(plans_->in);
    fftwf_free(plans_->out);
}

int Fft::nearestLength(long n) {
    long best = kMinLength;
    // The <= sends ties up: 12 is 4 away from both 8 and 16 and becomes 16.
    for (long p = kMinLength; p <= kMaxLength; p *= 2)
        if (std::labs(n - p) <= std::labs(n - best)) best = p;
    return static_cast<int>(best);
}

float* Fft::input(int) { return plans_->in; }

const std::complex<float>* Fft::transform(int n) {
    fftwf_execute(plans_->plan[slotOf(nearestLength(n))]);
    return reinterpret_cast<const std::complex<float>*>(plans_->out);
}

}  // namespace analysis
