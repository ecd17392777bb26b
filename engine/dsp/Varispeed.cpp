#include "engine/dsp/Varispeed.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <mutex>
#include <type_traits>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace engine {

namespace {

constexpr int kPhases = 512;      // kernel rows per source frame at step <= 2; taps between rows are interpolated
constexpr int kBaseTaps = 48;     // at step <= 1; more as the cutoff comes down
constexpr double kAtten = 110.0;  // stopband, dB (sets the Kaiser beta and the transition width)
constexpr double kBankRatio = 1.02;
// Bank 0 serves steps up to 1; bank j steps in (1.02^(j-1), 1.02^j].
constexpr int kBanks = 155;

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
    int phases = 0;
    double lo = 0.0;  // the steps this bank serves: (lo, hi]
    double hi = 0.0;
    // `phases` rows; each row per group of 8 taps: 8 taps, then 8 slopes to the next row.
    std::vector<float> rows;
};

namespace {

// Upper step of each bank, computed once so that every lookup agrees on the edges.
const std::array<double, kBanks>& bankTops() {
    static const std::array<double, kBanks> tops = [] {
        std::array<double, kBanks> t{};
        for (int j = 0; j < kBanks; ++j) t[j] = std::pow(kBankRatio, j);
        return t;
    }();
    return tops;
}

int tapsFor(int j) {
    if (j == 0) return kBaseTaps;
    return static_cast<int>(std::ceil(kBaseTaps * bankTops()[j] / 8.0)) * 8;
}

// The bank that serves a step: the first whose top is at or above it.
int bankIndex(double step) {
    if (!(step > 1.0)) return 0;
    const auto& tops = bankTops();
    int j = static_cast<int>(std::ceil(std::log(step) / std::log(kBankRatio)));
    j = std::clamp(j, 1, kBanks - 1);
    while (j > 1 && step <= tops[j - 1]) --j;
    while (j < kBanks - 1 && step > tops[j]) ++j;
    return j;
}

Varispeed::Bank* buildBank(int j) {
    auto* b = new Varispeed::Bank;
    const double beta = 0.1102 * (kAtten - 8.7);
    const double i0beta = besselI0(beta);
    const double top = bankTops()[j];
    const double scale = 1.0 / top;  // output Nyquist over input Nyquist
    const int taps = tapsFor(j);
    b->taps = taps;
    b->half = taps / 2;
    b->lo = j == 0 ? -1.0 : bankTops()[j - 1];
    b->hi = j == 0 ? 1.0 : top;
    // The kernel gets smoother as the cutoff comes down, so fewer rows keep the
    // same interpolation error: rows times step stays at least kPhases.
    int phases = kPhases;
    for (double s = top; s >= 2.0 && phases > 32; s /= 2.0) phases /= 2;
    b->phases = phases;
    // Stopband from the output's Nyquist up; the passband ends a Kaiser transition below it.
    const double transition = (kAtten - 7.95) / (2.285 * (taps - 1) * M_PI);
    const double cutoff = std::min(scale, 1.0) - 0.5 * transition;
    const double reach = b->half;
    std::vector<double> proto(static_cast<size_t>(phases + 1) * taps);
    for (int p = 0; p <= phases; ++p) {
        double* row = &proto[static_cast<size_t>(p) * taps];
        const double frac = static_cast<double>(p) / phases;
        double sum = 0.0;
        for (int k = 0; k < taps; ++k) {
            double x = (k - b->half + 1) - frac;
            double r = x / reach;
            double w = r * r < 1.0 ? besselI0(beta * std::sqrt(1.0 - r * r)) / i0beta : 0.0;
            double s = std::fabs(x) < 1e-12 ? cutoff : std::sin(M_PI * cutoff * x) / (M_PI * x);
            row[k] = s * w;
            sum += row[k];
        }
        // Every phase passes DC at exactly 1, so slow signals see no phase-dependent ripple.
        for (int k = 0; k < taps; ++k) row[k] /= sum;
    }
    b->rows.resize(static_cast<size_t>(phases) * 2 * taps);
    for (int p = 0; p < phases; ++p) {
        const double* row = &proto[static_cast<size_t>(p) * taps];
        const double* next = row + taps;
        float* dst = &b->rows[static_cast<size_t>(p) * 2 * taps];
        for (int g = 0; g < taps; g += 8) {
            for (int q = 0; q < 8; ++q) {
                int k = g + kPerm[q];
                dst[2 * g + q] = static_cast<float>(row[k]);
                dst[2 * g + 8 + q] = static_cast<float>(next[k] - row[k]);
            }
        }
    }
    return b;
}

// Built on demand, never freed: the audio thread reads them without a lock.
std::array<std::atomic<const Varispeed::Bank*>, kBanks> gBanks{};
std::mutex gBuild;

// Audio side: the bank for a step, or the nearest smaller one that exists.
inline const Varispeed::Bank* bankFor(double step) {
    for (int j = bankIndex(step); j > 0; --j) {
        if (const Varispeed::Bank* b = gBanks[j].load(std::memory_order_acquire)) return b;
    }
    return gBanks[0].load(std::memory_order_acquire);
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

// Frames one at a time with `dot`; at a steady step two at a time with `dot2`
// (when given), which must give each frame exactly what `dot` gives it.
template <typename Dot, typename Dot2>
[[gnu::always_inline]] inline int renderFrames(float* out, int n, const float* in, int64_t* atWhole, double* atFrac,
                                               double step, double ramp, double limit, Dot dot, Dot2 dot2) {
    int64_t whole = *atWhole;
    double frac = *atFrac;  // stays in [0, 1): only whole frames are moved out of it
    const Varispeed::Bank* bank = bankFor(step);
    int k = 0;
    double s = step;  // a running sum, not step + k * ramp, so no path fuses it differently
    auto advance = [&] {
        frac += s;
        const int64_t jump = static_cast<int64_t>(frac);
        whole += jump;
        frac -= static_cast<double>(jump);
    };
    if constexpr (!std::is_same_v<Dot2, std::nullptr_t>) {
        if (ramp == 0.0) {
            const int taps = bank->taps;
            const size_t rowFloats = static_cast<size_t>(2) * taps;
            for (; k + 1 < n; k += 2) {
                // The second frame's time is the first's plus the step, so both are checked first.
                double f1 = frac + s;
                const int64_t j1 = static_cast<int64_t>(f1);
                const int64_t w1 = whole + j1;
                f1 -= static_cast<double>(j1);
                if (!(static_cast<double>(w1) + f1 < limit)) break;
                const double ph0 = frac * bank->phases, ph1 = f1 * bank->phases;
                const int p0 = static_cast<int>(ph0), p1 = static_cast<int>(ph1);
                dot2(bank->rows.data() + p0 * rowFloats, static_cast<float>(ph0 - p0),
                     in + 2 * (whole - bank->half + 1), bank->rows.data() + p1 * rowFloats,
                     static_cast<float>(ph1 - p1), in + 2 * (w1 - bank->half + 1), taps, out + 2 * k);
                whole = w1;
                frac = f1;
                advance();
            }
        }
    }
    for (; k < n && static_cast<double>(whole) + frac < limit; ++k, s += ramp) {
        if (ramp != 0.0 && !(s > bank->lo && s <= bank->hi)) bank = bankFor(s);
        const double ph = frac * bank->phases;
        const int p = static_cast<int>(ph);
        const float* row = bank->rows.data() + static_cast<size_t>(p) * 2 * bank->taps;
        dot(row, static_cast<float>(ph - p), in + 2 * (whole - bank->half + 1), bank->taps, out + 2 * k);
        advance();
    }
    *atWhole = whole;
    *atFrac = frac;
    return k;
}

#if defined(__x86_64__) || defined(__i386__)
// The same with 8 taps per step and fused multiply-adds, where the CPU has them.
// Each frame sums in two chains, group after group, then folds the halves.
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

// Two output frames at once, each summed exactly as dotAvx sums it: four
// independent chains keep the multiply-adds busy, and one fold serves both.
__attribute__((target("avx2,fma"))) inline void dot2Avx(const float* rowA, float wA, const float* xA, const float* rowB,
                                                        float wB, const float* xB, int taps, float* out) {
    const __m256 vwA = _mm256_set1_ps(wA), vwB = _mm256_set1_ps(wB);
    __m256 a0 = _mm256_setzero_ps(), a1 = _mm256_setzero_ps(), b0 = _mm256_setzero_ps(), b1 = _mm256_setzero_ps();
    for (int g = 0; g < taps; g += 8, rowA += 16, xA += 16, rowB += 16, xB += 16) {
        __m256 hA = _mm256_fmadd_ps(vwA, _mm256_loadu_ps(rowA + 8), _mm256_loadu_ps(rowA));
        __m256 hB = _mm256_fmadd_ps(vwB, _mm256_loadu_ps(rowB + 8), _mm256_loadu_ps(rowB));
        a0 = _mm256_fmadd_ps(_mm256_unpacklo_ps(hA, hA), _mm256_loadu_ps(xA), a0);
        b0 = _mm256_fmadd_ps(_mm256_unpacklo_ps(hB, hB), _mm256_loadu_ps(xB), b0);
        a1 = _mm256_fmadd_ps(_mm256_unpackhi_ps(hA, hA), _mm256_loadu_ps(xA + 8), a1);
        b1 = _mm256_fmadd_ps(_mm256_unpackhi_ps(hB, hB), _mm256_loadu_ps(xB + 8), b1);
    }
    const __m256 sA = _mm256_add_ps(a0, a1), sB = _mm256_add_ps(b0, b1);
    // [A low half, B low half] + [A high half, B high half]: each lane as dotAvx adds it.
    __m256 v = _mm256_add_ps(_mm256_permute2f128_ps(sA, sB, 0x20), _mm256_permute2f128_ps(sA, sB, 0x31));
    v = _mm256_add_ps(v, _mm256_permute_ps(v, _MM_SHUFFLE(3, 2, 3, 2)));
    _mm_storel_pi(reinterpret_cast<__m64*>(out), _mm256_castps256_ps128(v));
    _mm_storel_pi(reinterpret_cast<__m64*>(out + 2), _mm256_extractf128_ps(v, 1));
}

__attribute__((target("avx2,fma"))) int renderAvx(float* out, int n, const float* in, int64_t* whole, double* frac,
                                                  double step, double ramp, double limit) {
    return renderFrames(
        out, n, in, whole, frac, step, ramp, limit,
        [](const float* row, float w, const float* x, int taps, float* o)
            __attribute__((target("avx2,fma"))) { dotAvx(row, w, x, taps, o); },
        [](const float* rA, float wA, const float* xA, const float* rB, float wB, const float* xB, int taps, float* o)
            __attribute__((target("avx2,fma"))) { dot2Avx(rA, wA, xA, rB, wB, xB, taps, o); });
}

bool useAvx() {
    static const bool yes = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return yes;
}
#endif

}  // namespace

// The banks a 44.1 kHz song needs at any pitch, so a default stage is ready at once.
Varispeed::Varispeed() { prepare(0.8, 1.2); }

void Varispeed::prepare(double minStep, double maxStep) {
    minStep = std::clamp(minStep, 0.0, kMaxStep);
    maxStep = std::clamp(maxStep, minStep, kMaxStep);
    const int from = bankIndex(minStep), to = bankIndex(maxStep);
    if (gBanks[from].load(std::memory_order_acquire) && gBanks[to].load(std::memory_order_acquire)) {
        bool all = true;
        for (int j = from; j <= to && all; ++j) all = gBanks[j].load(std::memory_order_acquire) != nullptr;
        if (all) return;
    }
    std::lock_guard<std::mutex> lock(gBuild);
    // Bank 0 is the fallback of every other one.
    if (!gBanks[0].load(std::memory_order_acquire)) gBanks[0].store(buildBank(0), std::memory_order_release);
    for (int j = from; j <= to; ++j) {
        if (!gBanks[j].load(std::memory_order_acquire)) gBanks[j].store(buildBank(j), std::memory_order_release);
    }
}

int Varispeed::reach(double step) { return bankFor(step)->half; }

int64_t Varispeed::lookAhead(int n, double maxStep) {
    return static_cast<int64_t>(std::ceil(n * std::max(maxStep, 0.0))) + reach(maxStep) + 1;
}

int Varispeed::render(float* out, int n, const float* in, int64_t* whole, double* frac, double step, double ramp,
                      double limit) const {
    if (!(*frac >= 0.0 && *frac < 1.0)) {
        // Keep the fraction in [0, 1), moving whole frames into the count.
        const double f = std::floor(*frac);
        *whole += static_cast<int64_t>(f);
        *frac -= f;
    }
#if defined(__x86_64__) || defined(__i386__)
    if (useAvx()) return renderAvx(out, n, in, whole, frac, step, ramp, limit);
#endif
    return renderFrames(
        out, n, in, whole, frac, step, ramp, limit,
        [](const float* row, float w, const float* x, int taps, float* o) { dotSse(row, w, x, taps, o); }, nullptr);
}

}  // namespace engine
