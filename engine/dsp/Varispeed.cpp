#include "engine/dsp/Varispeed.h"

#include <algorithm>
#include <cmath>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace engine {

namespace {

constexpr int kPhases = 512;      // kernel rows per source frame; taps between rows are interpolated
constexpr int kBaseTaps = 48;     // at speed <= 1; more as the cutoff comes down
constexpr double kAtten = 110.0;  // stopband, dB (sets the Kaiser beta and the transition width)
constexpr double kBankStep = 0.02;
constexpr int kBanks = 11;  // speeds up to 1.00, 1.02, ..., 1.20

double besselI0(double x) {
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 100; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
        if (term < sum * 1e-18) break;
    }
    return sum;
}

// Taps go in groups of 8 as 0 1 4 5 2 3 6 7, so that duplicating the low and
// high pairs of each half lines them up with interleaved stereo frames.
constexpr int kPerm[8] = {0, 1, 4, 5, 2, 3, 6, 7};

}  // namespace

struct Varispeed::Bank {
    int taps = 0;
    int half = 0;
    // kPhases rows; each row per group of 8 taps: 8 taps, then 8 slopes to the next row.
    std::vector<float> rows;
};

namespace {

std::vector<Varispeed::Bank>* buildBanks() {
    auto* banks = new std::vector<Varispeed::Bank>(kBanks);
    const double beta = 0.1102 * (kAtten - 8.7);
    const double i0beta = besselI0(beta);
    for (int j = 0; j < kBanks; ++j) {
        Varispeed::Bank& b = (*banks)[j];
        const double scale = 1.0 / (1.0 + j * kBankStep);  // output Nyquist over input Nyquist
        int taps = static_cast<int>(std::ceil(kBaseTaps / scale / 8.0)) * 8;
        taps = std::min(taps, 2 * Varispeed::kReach);
        b.taps = taps;
        b.half = taps / 2;
        // Stopband from the output's Nyquist up; the passband ends a Kaiser transition below it.
        const double transition = (kAtten - 7.95) / (2.285 * (taps - 1) * M_PI);
        const double cutoff = scale - 0.5 * transition;
        const double reach = b.half;
        std::vector<double> proto(static_cast<size_t>(kPhases + 1) * taps);
        for (int p = 0; p <= kPhases; ++p) {
            double* row = &proto[static_cast<size_t>(p) * taps];
            const double frac = static_cast<double>(p) / kPhases;
            double sum = 0.0;
            for (int k = 0; k < taps; ++k) {
                double x = (k - b.half + 1) - frac;
                double r = x / reach;
                double w = r * r < 1.0 ? besselI0(beta * std::sqrt(1.0 - r * r)) / i0beta : 0.0;
                double s = std::fabs(x) < 1e-12 ? cutoff : std::sin(M_PI * cutoff * x) / (M_PI * x);
                row[k] = s * w;
                sum += row[k];
            }
            // Every phase passes DC at exactly 1, so slow signals see no phase-dependent ripple.
            for (int k = 0; k < taps; ++k) row[k] /= sum;
        }
        b.rows.resize(static_cast<size_t>(kPhases) * 2 * taps);
        for (int p = 0; p < kPhases; ++p) {
            const double* row = &proto[static_cast<size_t>(p) * taps];
            const double* next = row + taps;
            float* dst = &b.rows[static_cast<size_t>(p) * 2 * taps];
            for (int g = 0; g < taps; g += 8) {
                for (int q = 0; q < 8; ++q) {
                    int k = g + kPerm[q];
                    dst[2 * g + q] = static_cast<float>(row[k]);
                    dst[2 * g + 8 + q] = static_cast<float>(next[k] - row[k]);
                }
            }
        }
    }
    return banks;
}

// Built once and kept for the life of the process.
const Varispeed::Bank* sharedBanks() {
    static const std::vector<Varispeed::Bank>* banks = buildBanks();
    return banks->data();
}

// One output frame: sum over the taps of (row + w * slope) times the frames at x.
inline void dotSse(const float* row, float w, const float* x, int taps, float* out) {
#if defined(__SSE2__)
    const __m128 vw = _mm_set1_ps(w);
    __m128 a0 = _mm_setzero_ps(), a1 = _mm_setzero_ps(), a2 = _mm_setzero_ps(), a3 = _mm_setzero_ps();
    for (int g = 0; g < taps; g += 8, row += 16, x += 16) {
        // h = taps 0 1 4 5 | 2 3 6 7 of this group
        __m128 lo = _mm_add_ps(_mm_loadu_ps(row), _mm_mul_ps(vw, _mm_loadu_ps(row + 8)));
        __m128 hi = _mm_add_ps(_mm_loadu_ps(row + 4), _mm_mul_ps(vw, _mm_loadu_ps(row + 12)));
        a0 = _mm_add_ps(a0, _mm_mul_ps(_mm_unpacklo_ps(lo, lo), _mm_loadu_ps(x)));       // frames 0 1
        a1 = _mm_add_ps(a1, _mm_mul_ps(_mm_unpacklo_ps(hi, hi), _mm_loadu_ps(x + 4)));   // frames 2 3
        a2 = _mm_add_ps(a2, _mm_mul_ps(_mm_unpackhi_ps(lo, lo), _mm_loadu_ps(x + 8)));   // frames 4 5
        a3 = _mm_add_ps(a3, _mm_mul_ps(_mm_unpackhi_ps(hi, hi), _mm_loadu_ps(x + 12)));  // frames 6 7
    }
    __m128 a = _mm_add_ps(_mm_add_ps(a0, a1), _mm_add_ps(a2, a3));  // L R L R
    a = _mm_add_ps(a, _mm_movehl_ps(a, a));
    _mm_storel_pi(reinterpret_cast<__m64*>(out), a);
#else
    float l = 0.0f, r = 0.0f;
    for (int g = 0; g < taps; g += 8, row += 16, x += 16) {
        for (int q = 0; q < 8; ++q) {
            float h = row[q] + w * row[8 + q];
            int k = kPerm[q];
            l += h * x[2 * k];
            r += h * x[2 * k + 1];
        }
    }
    out[0] = l;
    out[1] = r;
#endif
}

// The bank for a speed: the first whose design speed is at or above it.
inline int bankFor(double speed) {
    if (!(speed > 1.0)) return 0;
    double x = (speed - 1.0) / kBankStep - 1e-9;
    int j = static_cast<int>(x);
    j += x > j;
    return j < kBanks ? j : kBanks - 1;
}

template <typename Dot>
[[gnu::always_inline]] inline int renderFrames(const Varispeed::Bank* banks, float* out, int n, const float* in,
                                               double* time, double speed, double ramp, double limit, Dot dot) {
    const double start = std::floor(*time);
    int64_t whole = static_cast<int64_t>(start);
    double frac = *time - start;  // stays in [0, 1): only whole frames are moved out of it
    const Varispeed::Bank* bank = &banks[bankFor(speed)];
    int k = 0;
    double s = speed;  // a running sum, not speed + k * ramp, so no path fuses it differently
    for (; k < n && static_cast<double>(whole) + frac < limit; ++k, s += ramp) {
        if (ramp != 0.0) bank = &banks[bankFor(s)];
        const double ph = frac * kPhases;
        const int p = static_cast<int>(ph);
        const float* row = bank->rows.data() + static_cast<size_t>(p) * 2 * bank->taps;
        dot(row, static_cast<float>(ph - p), in + 2 * (whole - bank->half + 1), bank->taps, out + 2 * k);
        frac += s;
        const int step = static_cast<int>(frac);
        whole += step;
        frac -= step;
    }
    *time = static_cast<double>(whole) + frac;
    return k;
}

#if defined(__x86_64__) || defined(__i386__)
// The same with 8 taps per step and fused multiply-adds, where the CPU has them.
__attribute__((target("avx2,fma"))) inline void dotAvx(const float* row, float w, const float* x, int taps,
                                                       float* out) {
    const __m256 vw = _mm256_set1_ps(w);
    __m256 a0 = _mm256_setzero_ps(), a1 = _mm256_setzero_ps();
    for (int g = 0; g < taps; g += 8, row += 16, x += 16) {
        __m256 h = _mm256_fmadd_ps(vw, _mm256_loadu_ps(row + 8), _mm256_loadu_ps(row));  // taps 0 1 4 5 2 3 6 7
        a0 = _mm256_fmadd_ps(_mm256_unpacklo_ps(h, h), _mm256_loadu_ps(x), a0);          // frames 0 1 | 2 3
        a1 = _mm256_fmadd_ps(_mm256_unpackhi_ps(h, h), _mm256_loadu_ps(x + 8), a1);      // frames 4 5 | 6 7
    }
    __m256 a8 = _mm256_add_ps(a0, a1);
    __m128 a = _mm_add_ps(_mm256_castps256_ps128(a8), _mm256_extractf128_ps(a8, 1));  // L R L R
    a = _mm_add_ps(a, _mm_movehl_ps(a, a));
    _mm_storel_pi(reinterpret_cast<__m64*>(out), a);
}

__attribute__((target("avx2,fma"))) int renderAvx(const Varispeed::Bank* banks, float* out, int n, const float* in,
                                                  double* time, double speed, double ramp, double limit) {
    return renderFrames(
        banks, out, n, in, time, speed, ramp, limit,
        [](const float* row, float w, const float* x, int taps, float* o)
            __attribute__((target("avx2,fma"))) { dotAvx(row, w, x, taps, o); });
}

bool useAvx() {
    static const bool yes = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return yes;
}
#endif

}  // namespace

Varispeed::Varispeed() : banks_(sharedBanks()) {}

int64_t Varispeed::lookAhead(int n, double maxSpeed) {
    return static_cast<int64_t>(std::ceil(n * std::max(maxSpeed, 0.0))) + kReach + 1;
}

int Varispeed::render(float* out, int n, const float* in, double* time, double speed, double ramp, double limit) const {
#if defined(__x86_64__) || defined(__i386__)
    if (useAvx()) return renderAvx(banks_, out, n, in, time, speed, ramp, limit);
#endif
    return renderFrames(
        banks_, out, n, in, time, speed, ramp, limit,
        [](const float* row, float w, const float* x, int taps, float* o) { dotSse(row, w, x, taps, o); });
}

}  // namespace engine
