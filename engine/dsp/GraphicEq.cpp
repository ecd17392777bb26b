#include "engine/dsp/GraphicEq.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/dsp/EqDesign.h"

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace engine {

using eqdesign::Biquad;
using eqdesign::Peak;

namespace {

constexpr int kMaxBands = 32;
constexpr double kMaxGainDb = 12.0;
// Each filter is twice as wide as its band: the sum of neighbours then stays
// flat between centres (within about 1 dB) when the sliders are level.
constexpr double kWidthFactor = 1.0 / 0.6;
constexpr int kSubBlock = 32;     // coefficients move every 32 frames while gliding
constexpr int kChunk = 256;       // frames filtered at a time when steady
constexpr int kGlideBlocks = 20;  // 640 frames, ~15 ms from old gains to new
// Below this the filters' leftover ringing is inaudible, so the bypass may take over.
constexpr double kSettledResidual = 1e-7;

// Flushes denormals while the filters run (a decaying tail in silence would
// otherwise crawl through subnormal arithmetic).
class DenormalGuard {
public:
#if defined(__SSE2__)
    DenormalGuard() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | 0x8040); }
    ~DenormalGuard() { _mm_setcsr(saved_); }

private:
    unsigned saved_;
#endif
};

// What the audio thread needs to run the filters.
struct Design {
    int count = 0;
    std::array<Peak, kMaxBands> peaks{};
    std::array<double, kMaxBands> gainDb{};
};

// {left, right}: both channels go through every filter together.
typedef double Pair __attribute__((vector_size(16)));

Pair loadPair(const double* p) {
    Pair v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

Pair loadPair(const float* p) { return Pair{p[0], p[1]}; }

void storePair(double* p, Pair v) { std::memcpy(p, &v, sizeof v); }

void storePair(float* p, Pair v) {
    p[0] = static_cast<float>(v[0]);
    p[1] = static_cast<float>(v[1]);
}

// A peaking biquad has b1 == a1 and b2 - a2 == 1 - b0, so it is
// 1 + k (1 - z^-2) / (1 + a1 z^-1 + a2 z^-2): the input plus a band-pass v,
// with k = b0 - 1. Three multiplies, a 6-cycle recursion, and exact
// pass-through at 0 dB (k == 0, v at rest). v is in output units, so moving
// the coefficients mid-signal gives no step (direct form II's state is ~1e5
// times the signal in the lowest band, and clicks).
struct Coef {
    Pair a1{0, 0}, a2{0, 0}, k{0, 0};
};

Coef packCoef(const Biquad& q) {
    double k = q.b0 - 1.0;
    return Coef{Pair{q.a1, q.a1}, Pair{q.a2, q.a2}, Pair{k, k}};
}

// What one filter hands the next: its output, and that minus the output two
// frames back (the next band-pass's input), so no filter keeps an input history.
struct Signal {
    Pair x{0, 0}, d{0, 0};
};

struct State {
    Pair v1{0, 0}, v2{0, 0};
};

inline Signal peakStep(const Coef& c, State& s, const Signal& in) {
    Pair v = (c.k * in.d - c.a2 * s.v2) - c.a1 * s.v1;
    Signal out{in.x + v, in.d + (v - s.v2)};
    s.v2 = s.v1;
    s.v1 = v;
    return out;
}

// The cascade's input frame x as a Signal; h: the two frames before it, older first.
inline Signal nextInput(Pair x, Pair* h) {
    Signal in{x, x - h[0]};
    h[0] = h[1];
    h[1] = x;
    return in;
}

// G filters of the cascade over n frames from src to dst (interleaved; may be
// the same buffer). in: the two input frames before these, older first; left
// at the last two.
// One recursion alone is latency-bound, so the filters run as a wavefront:
// in each step filter k works on frame t - k, and the G steps are independent.
// Every sample comes out exactly as filter-by-filter processing would give it.
template <int G, typename Src, typename Dst>
void runGroup(const Coef* coef, State* state, const Src* src, Dst* dst, int n, Pair* in) {
    State s[G];
    Signal y[G];  // filter k's latest output, the input of filter k + 1
    Pair h[2] = {in[0], in[1]};
    for (int k = 0; k < G; ++k) s[k] = state[k];
    if (n < G) {
        // Too short to fill the wavefront: frame by frame.
        for (int t = 0; t < n; ++t) {
            y[0] = peakStep(coef[0], s[0], nextInput(loadPair(src + 2 * t), h));
            for (int k = 1; k < G; ++k) y[k] = peakStep(coef[k], s[k], y[k - 1]);
            storePair(dst + 2 * t, y[G - 1].x);
        }
    } else {
        // Filter k > 0 takes filter k-1's output of the step before, so run k descending.
        auto inner = [&](int k) { y[k] = peakStep(coef[k], s[k], y[k - 1]); };
        auto first = [&](int t) { y[0] = peakStep(coef[0], s[0], nextInput(loadPair(src + 2 * t), h)); };
        // Filling the wavefront: at step t filters t..0 are under way.
#pragma GCC unroll 8
        for (int t = 0; t < G - 1; ++t) {
#pragma GCC unroll 8
            for (int k = G - 1; k > 0; --k)
                if (k <= t) inner(k);
            first(t);
        }
        // Frame t - G + 1 is written after frame t is read: in place is safe.
        for (int t = G - 1; t < n; ++t) {
#pragma GCC unroll 8
            for (int k = G - 1; k > 0; --k) inner(k);
            first(t);
            storePair(dst + 2 * (t - (G - 1)), y[G - 1].x);
        }
        // Draining: filter 0 is done, the later ones catch up.
#pragma GCC unroll 8
        for (int e = 1; e < G; ++e) {
#pragma GCC unroll 8
            for (int k = G - 1; k > 0; --k)
                if (k >= e) inner(k);
            storePair(dst + 2 * (n - G + e), y[G - 1].x);
        }
    }
    for (int k = 0; k < G; ++k) state[k] = s[k];
    in[0] = h[0];
    in[1] = h[1];
}

constexpr int kGroup = 3;

template <typename Src, typename Dst>
void runGroupOf(int size, const Coef* coef, State* state, const Src* src, Dst* dst, int n, Pair* in) {
    switch (size) {
        case 1:
            runGroup<1>(coef, state, src, dst, n, in);
            break;
        case 2:
            runGroup<2>(coef, state, src, dst, n, in);
            break;
        default:
            runGroup<kGroup>(coef, state, src, dst, n, in);
            break;
    }
}

// Filters in groups of kGroup; inHist[g] is group g's input history. The first
// group reads the floats, the last writes them, the ones between run on work.
void runCascade(const Coef* coef, State* state, Pair (*inHist)[2], int count, float* x, double* work, int n) {
    if (count <= kGroup) {
        runGroupOf(count, coef, state, x, x, n, inHist[0]);
        return;
    }
    runGroupOf(kGroup, coef, state, x, work, n, inHist[0]);
    int j = kGroup;
    for (; count - j > kGroup; j += kGroup) runGroupOf(kGroup, coef + j, state + j, work, work, n, inHist[j / kGroup]);
    runGroupOf(count - j, coef + j, state + j, work, x, n, inHist[j / kGroup]);
}

}  // namespace

struct GraphicEq::Impl {
    int rate;

    // Player thread.
    struct Band {
        double low, high, centre, slider;
        Peak peak;
    };
    std::vector<Band> bands;
    std::vector<double> filterGains;
    int writeSlot = 0;

    // Hand-off: triple buffer, the middle slot index plus a "fresh" bit.
    static constexpr int kFresh = 4;
    std::array<Design, 3> slots{};
    std::atomic<int> middle{1};

    // Audio thread.
    int readSlot = 2;
    int count = 0;
    std::array<Peak, kMaxBands> peaks{};
    std::array<double, kMaxBands> current{};
    std::array<double, kMaxBands> target{};
    std::array<double, kMaxBands> step{};
    int glideLeft = 0;
    std::array<Coef, kMaxBands> coef{};
    std::array<State, kMaxBands> state{};
    // Each group's last two input frames, older first.
    Pair inHist[(kMaxBands + kGroup - 1) / kGroup][2]{};
    bool active = false;

    explicit Impl(int sampleRate) : rate(sampleRate > 0 ? sampleRate : 44100) {
        bands.reserve(kMaxBands);
        filterGains.reserve(kMaxBands);
    }

    // Player thread: re-solve the filter gains and hand them to the audio thread.
    void publish() {
        std::vector<Peak> ps;
        std::vector<double> w, targets;
        for (const Band& b : bands) {
            ps.push_back(b.peak);
            w.push_back(2.0 * M_PI * b.centre / rate);
            targets.push_back(b.slider);
        }
        bool flat = std::all_of(targets.begin(), targets.end(), [](double g) { return g == 0.0; });
        filterGains = flat ? std::vector<double>(bands.size(), 0.0) : eqdesign::solveGains(ps, w, targets);
        Design& d = slots[writeSlot];
        d.count = static_cast<int>(bands.size());
        for (int j = 0; j < d.count; ++j) {
            d.peaks[j] = ps[j];
            d.gainDb[j] = filterGains[j];
        }
        writeSlot = middle.exchange(writeSlot | kFresh, std::memory_order_acq_rel) & 3;
    }

    // Audio thread.
    void takeDesign() {
        if (!(middle.load(std::memory_order_acquire) & kFresh)) return;
        readSlot = middle.exchange(readSlot, std::memory_order_acq_rel) & 3;
        const Design& d = slots[readSlot];
        for (int j = count; j < d.count; ++j) {
            current[j] = 0.0;
            state[j] = State{};
            startFilter(j);
        }
        count = d.count;
        for (int j = 0; j < count; ++j) {
            peaks[j] = d.peaks[j];
            target[j] = d.gainDb[j];
            step[j] = (target[j] - current[j]) / kGlideBlocks;
            coef[j] = packCoef(eqdesign::peakingBiquad(peaks[j], current[j]));
        }
        glideLeft = kGlideBlocks;
    }

    // Filter j at 0 dB as if it had always been passing the recent input
    // (inHist[0] while bypassed; approximately so behind active filters).
    void startFilter(int j) {
        const Pair* in = inHist[0];
        if (j % kGroup == 0) {
            inHist[j / kGroup][0] = in[0];
            inHist[j / kGroup][1] = in[1];
        }
        state[j] = State{};
    }

    void rememberInput(const float* stereo, int frames) {
        Pair* h = inHist[0];
        if (frames >= 2) {
            h[0] = Pair{stereo[2 * frames - 4], stereo[2 * frames - 3]};
            h[1] = Pair{stereo[2 * frames - 2], stereo[2 * frames - 1]};
        } else if (frames == 1) {
            h[0] = h[1];
            h[1] = Pair{stereo[0], stereo[1]};
        }
    }

    bool targetFlat() const {
        for (int j = 0; j < count; ++j)
            if (target[j] != 0.0) return false;
        return true;
    }

    void process(float* stereo, int64_t frames) {
        DenormalGuard guard;
        takeDesign();
        int64_t done = 0;
        while (done < frames) {
            // Coefficients move only while gliding, every kSubBlock frames.
            int most = glideLeft > 0 ? kSubBlock : kChunk;
            int n = static_cast<int>(std::min<int64_t>(most, frames - done));
            float* x = stereo + 2 * done;
            done += n;
            if (!active) {
                // Bypassed filters sit at 0 dB, so flat targets leave nothing to do.
                if (count == 0 || targetFlat()) {
                    glideLeft = 0;
                    rememberInput(x, n);
                    continue;
                }
                active = true;
                for (int j = 0; j < count; ++j) startFilter(j);
            }
            if (glideLeft > 0) {
                --glideLeft;
                for (int j = 0; j < count; ++j) {
                    current[j] = glideLeft == 0 ? target[j] : current[j] + step[j];
                    coef[j] = packCoef(eqdesign::peakingBiquad(peaks[j], current[j]));
                }
            }
            alignas(16) double work[2 * kChunk];
            // While settling to all-flat the output is compared with the input.
            bool settling = glideLeft == 0 && targetFlat();
            float original[2 * kChunk];
            if (settling) std::copy(x, x + 2 * n, original);
            runCascade(coef.data(), state.data(), inHist, count, x, work, n);
            if (!std::isfinite(x[2 * n - 2] + x[2 * n - 1]) ||
                !std::isfinite(state[count - 1].v1[0] + state[count - 1].v1[1])) {
                // A NaN or infinity came in: drop it and start the filters afresh
                // rather than ringing it forever.
                state.fill(State{});
                for (auto& h : inHist) h[0] = h[1] = Pair{0, 0};
                std::fill(x, x + 2 * n, 0.0f);
            }
            if (settling) {
                // All filters are at 0 dB (exact pass-through, k == 0): once their
                // band-pass ringing has died away, hand the signal back untouched.
                double residual = 0.0;
                for (int i = 0; i < 2 * n; ++i) residual = std::max(residual, std::fabs(double(x[i]) - original[i]));
                if (residual < kSettledResidual) {
                    std::copy(original, original + 2 * n, x);
                    active = false;
                }
            }
        }
    }
};

GraphicEq::GraphicEq(int sampleRate) : impl_(std::make_unique<Impl>(sampleRate)) {}
GraphicEq::~GraphicEq() = default;

int GraphicEq::addBand(double lowHz, double highHz, double gainDb) {
    Impl& m = *impl_;
    double nyquist = m.rate / 2.0;
    if (!(highHz > 0.0) || !(lowHz < highHz) || static_cast<int>(m.bands.size()) >= kMaxBands) return -1;
    double high = std::min(highHz, nyquist * 0.95);
    double low = lowHz > 0.0 ? std::min(lowHz, high * 0.99) : high / 2.0;
    Impl::Band b;
    b.low = low;
    b.high = high;
    b.centre = std::sqrt(low * high);
    b.slider = std::isfinite(gainDb) ? std::clamp(gainDb, -kMaxGainDb, kMaxGainDb) : 0.0;
    b.peak = eqdesign::makePeak(b.centre, std::log2(high / low) * kWidthFactor, m.rate);
    m.bands.push_back(b);
    m.publish();
    return static_cast<int>(m.bands.size()) - 1;
}

void GraphicEq::setGain(int band, double gainDb) {
    Impl& m = *impl_;
    if (band < 0 || band >= static_cast<int>(m.bands.size()) || !std::isfinite(gainDb)) return;
    double g = std::clamp(gainDb, -kMaxGainDb, kMaxGainDb);
    if (g == m.bands[band].slider) return;
    m.bands[band].slider = g;
    m.publish();
}

double GraphicEq::gain(int band) const {
    if (band < 0 || band >= bandCount()) return 0.0;
    return impl_->bands[band].slider;
}

int GraphicEq::bandCount() const { return static_cast<int>(impl_->bands.size()); }

double GraphicEq::designedFilterDb(int band) const {
    if (band < 0 || band >= static_cast<int>(impl_->filterGains.size())) return 0.0;
    return impl_->filterGains[band];
}

double GraphicEq::takenFilterDb(int band) const {
    if (band < 0 || band >= impl_->count) return 0.0;
    return impl_->target[band];
}

int GraphicEq::takenCount() const { return impl_->count; }

double GraphicEq::centreHz(int band) const {
    if (band < 0 || band >= bandCount()) return 0.0;
    return impl_->bands[band].centre;
}

double GraphicEq::responseDb(double hz) const {
    const Impl& m = *impl_;
    double w = 2.0 * M_PI * hz / m.rate;
    double sum = 0.0;
    for (size_t j = 0; j < m.bands.size(); ++j) sum += eqdesign::peakResponseDb(m.bands[j].peak, m.filterGains[j], w);
    return sum;
}

void GraphicEq::process(float* stereo, int64_t frames) { impl_->process(stereo, frames); }

int GraphicEq::latencyFrames() const { return 0; }

void GraphicEq::reset() {
    impl_->state.fill(State{});
    for (auto& h : impl_->inHist) h[0] = h[1] = Pair{0, 0};
}

}  // namespace engine
