#include "engine/dsp/GraphicEq.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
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
constexpr int kSubBlock = 32;      // coefficients move every 32 frames
constexpr int kGlideBlocks = 20;   // 640 frames, ~15 ms from old gains to new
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

struct FilterState {
    // DF1 history, [channel]: x[n-1], x[n-2], y[n-1], y[n-2].
    double x1[2] = {0, 0}, x2[2] = {0, 0}, y1[2] = {0, 0}, y2[2] = {0, 0};
};

void runBiquad(const Biquad& c, FilterState& s, double* work, int frames) {
    // Both channels in one pass: two independent recursions keep the FPU busy.
    double x1l = s.x1[0], x2l = s.x2[0], y1l = s.y1[0], y2l = s.y2[0];
    double x1r = s.x1[1], x2r = s.x2[1], y1r = s.y1[1], y2r = s.y2[1];
    for (int i = 0; i < frames; ++i) {
        double xl = work[2 * i], xr = work[2 * i + 1];
        double yl = c.b0 * xl + c.b1 * x1l + c.b2 * x2l - c.a1 * y1l - c.a2 * y2l;
        double yr = c.b0 * xr + c.b1 * x1r + c.b2 * x2r - c.a1 * y1r - c.a2 * y2r;
        x2l = x1l;
        x1l = xl;
        y2l = y1l;
        y1l = yl;
        x2r = x1r;
        x1r = xr;
        y2r = y1r;
        y1r = yr;
        work[2 * i] = yl;
        work[2 * i + 1] = yr;
    }
    s.x1[0] = x1l;
    s.x2[0] = x2l;
    s.y1[0] = y1l;
    s.y2[0] = y2l;
    s.x1[1] = x1r;
    s.x2[1] = x2r;
    s.y1[1] = y1r;
    s.y2[1] = y2r;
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
    std::array<Biquad, kMaxBands> coef{};
    std::array<FilterState, kMaxBands> state{};
    bool active = false;
    float lastIn[4] = {0, 0, 0, 0};  // the last two input frames, L R L R (older first)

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
            state[j] = identityState();
        }
        count = d.count;
        for (int j = 0; j < count; ++j) {
            peaks[j] = d.peaks[j];
            target[j] = d.gainDb[j];
            step[j] = (target[j] - current[j]) / kGlideBlocks;
            coef[j] = eqdesign::peakingBiquad(peaks[j], current[j]);
        }
        glideLeft = kGlideBlocks;
    }

    // A filter at 0 dB that has been running on the recent input.
    FilterState identityState() const {
        FilterState s;
        for (int ch = 0; ch < 2; ++ch) {
            s.x1[ch] = s.y1[ch] = lastIn[2 + ch];
            s.x2[ch] = s.y2[ch] = lastIn[ch];
        }
        return s;
    }

    bool targetFlat() const {
        for (int j = 0; j < count; ++j)
            if (target[j] != 0.0) return false;
        return true;
    }

    void rememberInput(const float* stereo, int frames) {
        if (frames >= 2) {
            std::copy(stereo + 2 * (frames - 2), stereo + 2 * frames, lastIn);
        } else if (frames == 1) {
            lastIn[0] = lastIn[2];
            lastIn[1] = lastIn[3];
            lastIn[2] = stereo[0];
            lastIn[3] = stereo[1];
        }
    }

    void process(float* stereo, int64_t frames) {
        DenormalGuard guard;
        takeDesign();
        int64_t done = 0;
        while (done < frames) {
            int n = static_cast<int>(std::min<int64_t>(kSubBlock, frames - done));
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
                for (int j = 0; j < count; ++j) state[j] = identityState();
            }
            if (glideLeft > 0) {
                --glideLeft;
                for (int j = 0; j < count; ++j) {
                    current[j] = glideLeft == 0 ? target[j] : current[j] + step[j];
                    coef[j] = eqdesign::peakingBiquad(peaks[j], current[j]);
                }
            }
            double work[2 * kSubBlock];
            for (int i = 0; i < 2 * n; ++i) work[i] = x[i];
            for (int j = 0; j < count; ++j) runBiquad(coef[j], state[j], work, n);
            if (!std::isfinite(state[count - 1].y1[0] + state[count - 1].y1[1])) {
                // A NaN or infinity came in: drop it and start the filters afresh
                // rather than ringing it forever.
                for (int j = 0; j < count; ++j) state[j] = FilterState{};
                for (int i = 0; i < 2 * n; ++i) work[i] = 0.0;
            }
            if (glideLeft == 0 && targetFlat()) {
                // All filters are at 0 dB: once their ringing has died away,
                // hand the signal back untouched.
                double residual = 0.0;
                for (int i = 0; i < 2 * n; ++i) residual = std::max(residual, std::fabs(work[i] - x[i]));
                if (residual < kSettledResidual) {
                    active = false;
                    rememberInput(x, n);
                    continue;
                }
            }
            rememberInput(x, n);
            for (int i = 0; i < 2 * n; ++i) x[i] = static_cast<float>(work[i]);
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

}  // namespace engine
