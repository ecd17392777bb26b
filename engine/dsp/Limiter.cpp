#include "engine/dsp/Limiter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine {

namespace {

constexpr int kDelay = 64;         // look-ahead, ~1.5 ms
constexpr int kHold = kDelay + 1;  // a peak's gain is held over every frame that can see it
constexpr int kBox = 33;           // two moving averages of 33: together they span kHold
constexpr double kReleaseSeconds = 0.06;
// Gain this close to 1 snaps to exactly 1 so the limiter goes transparent again.
constexpr double kSnap = 1e-5;
// After this many frames without reduction every stage holds exactly 1.
constexpr int kCalmFrames = kHold + 2 * kBox;
// Frames worked on at a time: each stage runs as its own loop over them.
constexpr int kChunk = 256;

static_assert(kHold == 65, "the hold is a 64-frame doubling min plus one more frame");

// Two doubles: one SSE2 (or NEON) register.
typedef double Lanes __attribute__((vector_size(16)));

// The tail sums run this many lanes side by side, enough independent adds to
// keep the adders busy; the rings carry that many zeros after their last slot.
constexpr int kBundle = 12;
constexpr int kSumLanes = kBundle * ((kBox + kBundle - 1) / kBundle);
constexpr int kPaddedBox = kBox + kBundle;

float finiteOrZero(float v) { return std::isfinite(v) ? v : 0.0f; }

float peakOf(float l, float r) { return std::max(std::fabs(l), std::fabs(r)); }

// Only finite peaks over full scale ask for less than unity (an inf comes out as 0 anyway).
bool overFullScale(float peak) { return peak > 1.0f && peak < INFINITY; }

// The vector code below does per lane exactly what the scalar code does, so
// the bits come out the same either way.

// peak[i] for frames [0, n) of interleaved x; true if any is over full scale.
bool peaks(float* peak, const float* x, int n) {
    int i = 0;
    bool over = false;
#if defined(__SSE2__)
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 one = _mm_set1_ps(1.0f), inf = _mm_set1_ps(INFINITY);
    __m128 any = _mm_setzero_ps();
    for (; i + 4 <= n; i += 4) {
        const __m128 a = _mm_loadu_ps(x + 2 * i), b = _mm_loadu_ps(x + 2 * i + 4);
        const __m128 l = _mm_and_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)), absMask);
        const __m128 r = _mm_and_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)), absMask);
        const __m128 p = _mm_max_ps(r, l);  // std::max(l, r), NaN in l or r included
        _mm_storeu_ps(peak + i, p);
        any = _mm_or_ps(any, _mm_and_ps(_mm_cmpgt_ps(p, one), _mm_cmplt_ps(p, inf)));
    }
    over = _mm_movemask_ps(any) != 0;
#endif
    for (; i < n; ++i) {
        peak[i] = peakOf(x[2 * i], x[2 * i + 1]);
        over |= overFullScale(peak[i]);
    }
    return over;
}

// out[i] = min(a[i], b[i]).
void minOf(double* out, const double* a, const double* b, int n) {
    int i = 0;
    for (; i + 2 <= n; i += 2) {
        Lanes x, y;
        std::memcpy(&x, a + i, sizeof x);
        std::memcpy(&y, b + i, sizeof y);
        const Lanes m = y < x ? y : x;
        std::memcpy(out + i, &m, sizeof m);
    }
    for (; i < n; ++i) out[i] = std::min(a[i], b[i]);
}

// out[i] = in[i] / kBox.
void divideByBox(double* out, const double* in, int n) {
    int i = 0;
    for (; i + 2 <= n; i += 2) {
        Lanes v;
        std::memcpy(&v, in + i, sizeof v);
        v /= double(kBox);
        std::memcpy(out + i, &v, sizeof v);
    }
    for (; i < n; ++i) out[i] = in[i] / kBox;
}

// sums[t] += ring[j] for each j from p0 + t + 1 to kBox - 1, in that
// order: the rest of the slot-order sum for the frame written at slot
// p0 + t. Each lane walks its own run of slots; past the last slot it adds
// the padding's zeros, which leave its (positive) sum as it is. Lanes from
// seg up are scratch.
void addOlderSlots(double* sums, int seg, const double* ring, int p0) {
    for (int first = 0; first < seg; first += kBundle) {
        Lanes acc[kBundle / 2];
        std::memcpy(acc, sums + first, sizeof acc);
        const double* from = ring + p0 + first + 1;
        for (int k = 0, steps = kBox - 1 - p0 - first; k < steps; ++k) {
#pragma GCC unroll 8
            for (int g = 0; g < kBundle / 2; ++g) {
                Lanes v;
                std::memcpy(&v, from + k + 2 * g, sizeof v);
                acc[g] += v;
            }
        }
        std::memcpy(sums + first, acc, sizeof acc);
    }
}

// out[i] = the gain that brings peak[i] to full scale, or 1.
void neededGains(double* out, const float* peak, int n) {
    int i = 0;
#if defined(__SSE2__)
    const __m128d one = _mm_set1_pd(1.0), inf = _mm_set1_pd(INFINITY);
    for (; i + 2 <= n; i += 2) {
        const __m128d p = _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(peak + i))));
        const __m128d over = _mm_and_pd(_mm_cmpgt_pd(p, one), _mm_cmplt_pd(p, inf));
        _mm_storeu_pd(out + i, _mm_or_pd(_mm_and_pd(over, _mm_div_pd(one, p)), _mm_andnot_pd(over, one)));
    }
#endif
    for (; i < n; ++i) out[i] = overFullScale(peak[i]) ? 1.0 / peak[i] : 1.0;
}

// x = the delayed frames (non-finite samples as 0) times their gains, clamped
// to full scale. The clamp only ever removes rounding (an ulp or so), never
// shape; at gain 1 it changes nothing, those frames being within full scale.
void outputTail(float* x, const float* delayed, const double* g, int i, int n) {
    for (; i < n; ++i)
        for (int c = 0; c < 2; ++c)
            x[2 * i + c] = static_cast<float>(std::clamp(finiteOrZero(delayed[2 * i + c]) * g[i], -1.0, 1.0));
}

void output(float* x, const float* delayed, const double* g, int n) {
    int i = 0;
#if defined(__SSE2__)
    const __m128 zero = _mm_setzero_ps();
    const __m128d lo = _mm_set1_pd(-1.0), hi = _mm_set1_pd(1.0);
    for (; i + 2 <= n; i += 2) {
        __m128 v = _mm_loadu_ps(delayed + 2 * i);
        v = _mm_and_ps(v, _mm_cmpeq_ps(_mm_sub_ps(v, v), zero));  // inf - inf and NaN are NaN
        __m128d a = _mm_mul_pd(_mm_cvtps_pd(v), _mm_set1_pd(g[i]));
        __m128d b = _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(v, v)), _mm_set1_pd(g[i + 1]));
        a = _mm_min_pd(_mm_max_pd(a, lo), hi);
        b = _mm_min_pd(_mm_max_pd(b, lo), hi);
        _mm_storeu_ps(x + 2 * i, _mm_movelh_ps(_mm_cvtpd_ps(a), _mm_cvtpd_ps(b)));
    }
#endif
    outputTail(x, delayed, g, i, n);
}

}  // namespace

// The gain path keeps the arithmetic of the obvious frame-by-frame version
// (hold min, release, two box averages summed slot 0..32 of their rings),
// only reordered so that each stage is a loop over the chunk: the rounding,
// and so every output sample, is the same.
struct Limiter::Impl {
    // The last kDelay input frames (oldest first), then the chunk's input.
    std::array<float, 2 * (kDelay + kChunk)> line{};
    std::array<float, kChunk> peak{};
    // Gain each of the last kDelay frames asked for, then the chunk's.
    std::array<double, kDelay + kChunk> needed{};
    std::array<double, kDelay + kChunk> minA{}, minB{};
    std::array<double, kChunk> hold{};
    // Frames of the chunk that went through the gain path: where, their
    // release, its running slot-order sum, and their gain.
    std::array<int, kChunk> activeAt{};
    std::array<double, kChunk> released{}, head{}, gain{};
    std::array<double, kChunk> frameGain{};
    std::array<double, kSumLanes> sum1{}, sum2{};
    std::array<double, kPaddedBox> box1{};
    std::array<double, kPaddedBox> box2{};
    int boxPos = 0;
    // Slots [0, boxPos) of each ring summed in slot order, as the full sum starts.
    double head1 = 0.0, head2 = 0.0;
    double release = 1.0;
    double releaseCoef;
    int calm = kCalmFrames;

    explicit Impl(int rate) : releaseCoef(std::exp(-1.0 / (kReleaseSeconds * (rate > 0 ? rate : 44100)))) { reset(); }

    void reset() {
        line.fill(0.0f);
        needed.fill(1.0);
        std::fill(box1.begin(), box1.begin() + kBox, 1.0);
        std::fill(box2.begin(), box2.begin() + kBox, 1.0);
        boxPos = 0;
        head1 = head2 = 0.0;
        release = 1.0;
        calm = kCalmFrames;
    }

    // hold[i] = min(needed[i .. i + kDelay]): the smallest gain asked for by
    // any frame that frame i will see while in the delay.
    void holdMin(int n) {
        const int len = kDelay + n;
        const double* src = needed.data();
        double* dst = minA.data();
        double* other = minB.data();
        for (int span = 1; span < kDelay; span *= 2) {
            // dst[i] = min over [i, i + 2 * span)
            minOf(dst, src, src + span, len - 2 * span + 1);
            src = dst;
            std::swap(dst, other);
        }
        minOf(hold.data(), src, needed.data() + kDelay, n);
    }

    // The release, the one serial step; frames while calm skip it. Also sums
    // each released value onto the slots before it in the first ring. Returns
    // how many frames took the gain path.
    int releaseGains(int n) {
        int m = 0;
        double rel = release, h = head1;
        int quiet = calm, pos = boxPos;
        for (int i = 0; i < n; ++i) {
            const double need = needed[kDelay + i];
            if (need == 1.0 && quiet >= kCalmFrames) continue;
            const double r = 1.0 - (1.0 - rel) * releaseCoef;
            // A snapped release is 1, and min(hold, 1) is the hold.
            rel = 1.0 - r < kSnap ? hold[i] : std::min(hold[i], r);
            quiet = (need < 1.0 || rel < 1.0) ? 0 : quiet + 1;
            activeAt[m] = i;
            released[m] = rel;
            head[m] = h += rel;
            ++m;
            if (++pos == kBox) {
                pos = 0;
                h = 0.0;
            }
        }
        release = rel;
        calm = quiet;
        return m;
    }

    // The two moving averages over the released values of m gain-path frames.
    // Each frame's sum is slots 0..boxPos (this cycle, a running head)
    // followed by slots boxPos+1..32 still holding the previous cycle.
    void boxAverages(int m) {
        double* s1 = sum1.data();
        double* s2 = sum2.data();
        for (int done = 0; done < m;) {
            const int p0 = boxPos;
            const int seg = std::min(m - done, kBox - p0);
            std::memcpy(s1, head.data() + done, sizeof(double) * size_t(seg));
            addOlderSlots(s1, seg, box1.data(), p0);
            divideByBox(s1, s1, seg);
            double h = head2;
            for (int t = 0; t < seg; ++t) s2[t] = h += s1[t];
            addOlderSlots(s2, seg, box2.data(), p0);
            divideByBox(gain.data() + done, s2, seg);
            std::memcpy(box1.data() + p0, released.data() + done, sizeof(double) * size_t(seg));
            std::memcpy(box2.data() + p0, s1, sizeof(double) * size_t(seg));
            boxPos = p0 + seg;
            head1 = head[done + seg - 1];
            head2 = h;
            if (boxPos == kBox) {
                boxPos = 0;
                head1 = head2 = 0.0;
            }
            done += seg;
        }
    }

    void processChunk(float* x, int n) {
        float* in = line.data() + 2 * kDelay;
        std::memcpy(in, x, sizeof(float) * 2 * size_t(n));
        if (!peaks(peak.data(), in, n) && calm >= kCalmFrames) {
            // Nothing to limit and nothing left over: a plain delay. Calm means
            // the last kCalmFrames frames asked for 1, so needed's history is all 1.
            for (int i = 0; i < 2 * n; ++i) x[i] = finiteOrZero(line[i]);
        } else {
            neededGains(needed.data() + kDelay, peak.data(), n);
            holdMin(n);
            const int m = releaseGains(n);
            boxAverages(m);
            if (m == n) {
                output(x, line.data(), gain.data(), n);
            } else {
                std::fill(frameGain.begin(), frameGain.begin() + n, 1.0);
                for (int a = 0; a < m; ++a) frameGain[activeAt[a]] = gain[a];
                output(x, line.data(), frameGain.data(), n);
            }
            std::memmove(needed.data(), needed.data() + n, sizeof(double) * kDelay);
        }
        std::memmove(line.data(), line.data() + 2 * n, sizeof(float) * 2 * kDelay);
    }

    void process(float* x, int64_t frames) {
        for (int64_t done = 0; done < frames;) {
            const int n = int(std::min<int64_t>(kChunk, frames - done));
            processChunk(x + 2 * done, n);
            done += n;
        }
    }
};

Limiter::Limiter(int sampleRate) : impl_(std::make_unique<Impl>(sampleRate)) {}
Limiter::~Limiter() = default;

void Limiter::process(float* stereo, int64_t frames) { impl_->process(stereo, frames); }

int Limiter::latencyFrames() const { return kDelay; }

void Limiter::reset() { impl_->reset(); }

}  // namespace engine
