// The DSP stages judged on rendered sound: frequencies, lengths, gains,
// sample-to-sample jumps and exact equality where the stage must be transparent.
#include <fftw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "engine/dsp/GraphicEq.h"
#include "engine/dsp/Limiter.h"
#include "engine/dsp/PitchStage.h"
#include "tests/support/CaseNames.h"

namespace {

using engine::GraphicEq;
using engine::Limiter;
using engine::PitchStage;

constexpr int kRate = 44100;
using Frames = std::vector<float>;  // interleaved stereo

Frames sine(double hz, int64_t frames, double amp = 0.5, double phase = 0.0) {
    Frames out(2 * frames);
    for (int64_t i = 0; i < frames; ++i) {
        double v = amp * std::sin(2.0 * M_PI * hz * i / kRate + phase);
        out[2 * i] = static_cast<float>(v);
        out[2 * i + 1] = static_cast<float>(v);
    }
    return out;
}

Frames noise(int64_t frames, double amp, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-amp, amp);
    Frames out(2 * frames);
    for (float& v : out) v = static_cast<float>(u(rng));
    return out;
}

int64_t frameCount(const Frames& f) { return static_cast<int64_t>(f.size() / 2); }

// Frequency of the left channel between two frames from its upward zero crossings.
double measureHz(const Frames& f, int64_t from, int64_t to) {
    double first = -1, last = -1;
    int crossings = 0;
    for (int64_t i = from + 1; i < to; ++i) {
        float a = f[2 * (i - 1)], b = f[2 * i];
        if (a < 0.0f && b >= 0.0f) {
            double t = (i - 1) + a / (a - b);
            if (first < 0) first = t;
            last = t;
            ++crossings;
        }
    }
    if (crossings < 2) return 0.0;
    return (crossings - 1) * kRate / (last - first);
}

double rms(const Frames& f, int64_t from, int64_t to, int channel = 0) {
    double s = 0;
    for (int64_t i = from; i < to; ++i) s += double(f[2 * i + channel]) * f[2 * i + channel];
    return std::sqrt(s / double(to - from));
}

double maxStep(const Frames& f, int64_t from, int64_t to) {
    double m = 0;
    for (int64_t i = std::max<int64_t>(from, 1); i < to; ++i)
        for (int ch = 0; ch < 2; ++ch) m = std::max(m, double(std::fabs(f[2 * i + ch] - f[2 * (i - 1) + ch])));
    return m;
}

// A source that hands out a prepared signal and counts what it gave.
struct Feed {
    Frames data;
    int64_t pos = 0;
    PitchStage::Source source() {
        return [this](float* out, int64_t frames) {
            int64_t n = std::min(frames, frameCount(data) - pos);
            std::copy(data.begin() + 2 * pos, data.begin() + 2 * (pos + n), out);
            pos += n;
            return n;
        };
    }
};

// Pulls everything, `block` frames at a time; `onBlock(framesSoFar)` may change the amount.
template <typename F>
Frames pullAll(PitchStage& p, Feed& feed, int64_t block, F onBlock) {
    Frames out;
    Frames buf(2 * block);
    auto src = feed.source();
    for (;;) {
        onBlock(frameCount(out));
        int64_t got = p.pull(buf.data(), block, src);
        out.insert(out.end(), buf.begin(), buf.begin() + 2 * got);
        if (got < block) break;
    }
    return out;
}

Frames pullAll(PitchStage& p, Feed& feed, int64_t block) {
    return pullAll(p, feed, block, [](int64_t) {});
}

// ---------------------------------------------------------------- PitchStage

TEST(PitchStage, AmountZeroIsBitIdenticalWhateverTheBlockSize) {
    for (int64_t block : {1, 37, 4096, 10000}) {
        Feed feed{noise(30000, 0.9, 7)};
        PitchStage p;
        Frames out;
        Frames buf(2 * block);
        auto src = feed.source();
        for (;;) {
            int64_t got = p.pull(buf.data(), block, src);
            EXPECT_EQ(p.heldSourceFrames(), 0);
            out.insert(out.end(), buf.begin(), buf.begin() + 2 * got);
            if (got < block) break;
        }
        EXPECT_EQ(out, feed.data) << "block " << block;
    }
}

struct SpeedCase {
    float amount;
    double expectHz;
};

class PitchSpeed : public testing::TestWithParam<SpeedCase> {};

TEST_P(PitchSpeed, ShiftsFrequencyAndLengthTogether) {
    const SpeedCase c = GetParam();
    const int64_t length = 3 * kRate;
    Feed feed{sine(440.0, length)};
    PitchStage p;
    p.setAmount(c.amount);
    Frames out = pullAll(p, feed, 1000);
    double speed = 1.0 + c.amount / 100.0;
    EXPECT_NEAR(double(frameCount(out)), length / speed, 3.0);
    int64_t n = frameCount(out);
    EXPECT_NEAR(measureHz(out, n / 4, 3 * n / 4), c.expectHz, 0.5);
    // The tone keeps its level: the resampler passes it whole.
    EXPECT_NEAR(rms(out, n / 4, 3 * n / 4), 0.5 / std::sqrt(2.0), 0.005);
    EXPECT_EQ(feed.pos, length);
    EXPECT_EQ(p.heldSourceFrames(), 0);
}

std::string caseName(const SpeedCase& c) { return fixtures::signedName(c.amount); }
void PrintTo(const SpeedCase& c, std::ostream* os) { *os << caseName(c); }

INSTANTIATE_TEST_SUITE_P(Amounts, PitchSpeed,
                         testing::Values(SpeedCase{10.0f, 484.0}, SpeedCase{-20.0f, 352.0}, SpeedCase{5.0f, 462.0},
                                         SpeedCase{20.0f, 528.0}),
                         fixtures::ByCaseName());

struct ChangeCase {
    float from, to;
};

class PitchChange : public testing::TestWithParam<ChangeCase> {};

TEST_P(PitchChange, NoClickNoGap) {
    const ChangeCase c = GetParam();
    const double amp = 0.5;
    Feed feed{sine(440.0, 4 * kRate, amp)};
    PitchStage p;
    p.setAmount(c.from);
    const int64_t changeAt = kRate;
    Frames out = pullAll(p, feed, 512, [&](int64_t done) {
        if (done >= changeAt) p.setAmount(c.to);
    });
    int64_t n = frameCount(out);
    double fastest = 1.0 + std::max(c.from, c.to) / 100.0;
    double slope = 2.0 * M_PI * 440.0 * fastest * amp / kRate;
    EXPECT_LT(maxStep(out, 0, n), 1.2 * slope);
    // Every 5 ms window carries the tone at its level (no gap, no dip).
    const int64_t window = kRate / 200;
    double expect = amp / std::sqrt(2.0);
    for (int64_t w = window; w + window < n - window; w += window / 2) {
        double r = rms(out, w, w + window);
        ASSERT_GT(r, 0.9 * expect) << "window at " << w;
        ASSERT_LT(r, 1.1 * expect) << "window at " << w;
    }
    // Settled on the new speed afterwards.
    int64_t settled = changeAt + kRate / 2;
    EXPECT_NEAR(measureHz(out, settled, std::min(n, settled + kRate)), 440.0 * (1.0 + c.to / 100.0), 0.5);
}

std::string caseName(const ChangeCase& c) { return fixtures::signedName(c.from) + "To" + fixtures::signedName(c.to); }
void PrintTo(const ChangeCase& c, std::ostream* os) { *os << caseName(c); }

INSTANTIATE_TEST_SUITE_P(Changes, PitchChange,
                         testing::Values(ChangeCase{0, 10}, ChangeCase{10, 0}, ChangeCase{5, -5}, ChangeCase{-20, 20},
                                         ChangeCase{0, -20}),
                         fixtures::ByCaseName());

// Consumed minus held is the song position of what the stage has given,
// across glides and the switches in and out of the direct path. The source
// is a slow ramp on the left, so each output sample tells which source time it
// came from; the right is constant, to take out the resampler's DC gain.
TEST(PitchStage, ConsumedMinusHeldIsThePositionOfTheOutput) {
    const int64_t length = 6 * kRate;
    const double slope = 1.0 / length;
    Feed feed{Frames(2 * length)};
    for (int64_t i = 0; i < length; ++i) {
        feed.data[2 * i] = float(i * slope);
        feed.data[2 * i + 1] = 0.5f;
    }
    PitchStage p;
    auto src = feed.source();
    const std::vector<float> amounts = {0, 10, -5, 0, 20, 0};
    Frames buf(2 * 700);
    double worst = 0;
    for (float a : amounts) {
        p.setAmount(a);
        for (int k = 0; k < 50; ++k) {
            int64_t got = p.pull(buf.data(), 700, src);
            ASSERT_EQ(got, 700);
            // Source time of the next output frame, from the last frame given.
            double dcGain = buf[2 * (got - 1) + 1] / 0.5;
            double last = buf[2 * (got - 1)] / dcGain / slope;
            double reported = double(feed.pos - p.heldSourceFrames());
            worst = std::max(worst, std::fabs(reported - (last + 1.0 + a / 100.0)));
        }
    }
    EXPECT_LT(worst, 3.0);
    // Back at 0: the frames read ahead have been given out, nothing is held.
    EXPECT_EQ(p.heldSourceFrames(), 0);
}

TEST(PitchStage, ResetForgetsHeldFramesAndStartsTheNextSourceClean) {
    Feed first{sine(440.0, kRate)};
    PitchStage p;
    p.setAmount(10);
    Frames buf(2 * 1000);
    auto src1 = first.source();
    p.pull(buf.data(), 1000, src1);
    EXPECT_GT(p.heldSourceFrames(), 0);
    p.reset();
    EXPECT_EQ(p.heldSourceFrames(), 0);
    p.setAmount(0);
    Feed second{noise(5000, 0.5, 3)};
    Frames out = pullAll(p, second, 999);
    EXPECT_EQ(out, second.data);
}

TEST(PitchStage, EmptySourceGivesNothing) {
    Feed feed{Frames{}};
    PitchStage p;
    p.setAmount(10);
    Frames buf(2 * 64);
    auto src = feed.source();
    EXPECT_EQ(p.pull(buf.data(), 64, src), 0);
    EXPECT_EQ(p.pull(buf.data(), 64, src), 0);
    EXPECT_EQ(p.heldSourceFrames(), 0);
}

// ------------------------------------------------ PitchStage, spectral purity

double besselI0(double x) {
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 100 && term > sum * 1e-18; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

// Magnitude spectrum of the left channel under a Kaiser window whose sidelobes
// sit far below what is measured; a sine of amplitude A peaks at about A.
class Spectrum {
public:
    explicit Spectrum(int size, double beta) : n_(size), window_(size) {
        in_ = fftwf_alloc_real(n_);
        out_ = fftwf_alloc_complex(n_ / 2 + 1);
        plan_ = fftwf_plan_dft_r2c_1d(n_, in_, out_, FFTW_ESTIMATE);
        double sum = 0, squares = 0;
        for (int i = 0; i < n_; ++i) {
            double x = 2.0 * i / (n_ - 1) - 1.0;
            window_[i] = besselI0(beta * std::sqrt(std::max(0.0, 1.0 - x * x))) / besselI0(beta);
            sum += window_[i];
            squares += window_[i] * window_[i];
        }
        scale_ = 2.0 / sum;
        unitPower_ = n_ * squares / (sum * sum);
    }
    ~Spectrum() {
        fftwf_destroy_plan(plan_);
        fftwf_free(in_);
        fftwf_free(out_);
    }
    std::vector<double> of(const Frames& f, int64_t from) {
        for (int i = 0; i < n_; ++i) in_[i] = static_cast<float>(f[2 * (from + i)] * window_[i]);
        fftwf_execute(plan_);
        std::vector<double> mag(n_ / 2 + 1);
        for (int i = 0; i <= n_ / 2; ++i) mag[i] = std::hypot(out_[i][0], out_[i][1]) * scale_;
        return mag;
    }
    double binHz() const { return double(kRate) / n_; }
    // Amplitude of a sine from the power summed over its lobe.
    double amplitude(double lobePower) const { return std::sqrt(lobePower / unitPower_); }

private:
    int n_;
    std::vector<double> window_;
    float* in_;
    fftwf_complex* out_;
    fftwf_plan plan_;
    double scale_, unitPower_;
};

double dB(double ratio) { return 20.0 * std::log10(ratio + 1e-30); }

struct Purity {
    double thdn;      // dB: power outside the tone's lobe against the tone
    double spurious;  // dB: the highest peak outside the lobe against the tone's peak
    double level;     // the tone's amplitude
};

// The strongest tone in 32768 frames from `from`, and everything else.
Purity purity(const Frames& f, int64_t from) {
    Spectrum spectrum(32768, 14.0);
    std::vector<double> mag = spectrum.of(f, from);
    const int peak = int(std::max_element(mag.begin() + 2, mag.end()) - mag.begin());
    const int lobe = 8;  // the window's main lobe is under 5 bins either side
    double tone = 0, rest = 0, worst = 0;
    for (int i = 0; i < int(mag.size()); ++i) {
        if (std::abs(i - peak) <= lobe) {
            tone += mag[i] * mag[i];
        } else {
            rest += mag[i] * mag[i];
            worst = std::max(worst, mag[i]);
        }
    }
    return {10.0 * std::log10(rest / tone), dB(worst / mag[peak]), spectrum.amplitude(tone)};
}

Frames render(const Frames& in, float amount) {
    Feed feed{in};
    PitchStage p;
    p.setAmount(amount);
    return pullAll(p, feed, 512);
}

Frames logSweep(double f0, double f1, int64_t frames, double amp) {
    Frames out(2 * frames);
    const double k = std::log(f1 / f0) / double(frames);
    for (int64_t i = 0; i < frames; ++i) {
        double phase = 2.0 * M_PI * f0 / kRate * (std::exp(k * double(i)) - 1.0) / k;
        out[2 * i] = out[2 * i + 1] = static_cast<float>(amp * std::sin(phase));
    }
    return out;
}

struct ToneCase {
    double hz;
    float amount;
    double maxThdn, maxSpurious;  // dB
    double maxLevelError;         // dB; where the tone is well inside the passband
};

void PrintTo(const ToneCase& c, std::ostream* os) { *os << c.hz << " Hz at " << c.amount; }

class PitchPurity : public testing::TestWithParam<ToneCase> {};

// libsamplerate's SINC_FASTEST, which this stage used before, measured the same
// way: 1 kHz at +5 -111 dB THD+N, -120 dB highest spur; at -20 -113 / -121;
// 15 kHz at +20 -94 / -94.
TEST_P(PitchPurity, ASineComesOutAsOneCleanSine) {
    const ToneCase c = GetParam();
    const double amp = 0.5;
    Frames out = render(sine(c.hz, 2 * kRate, amp), c.amount);
    Purity r = purity(out, kRate / 4);
    EXPECT_LT(r.thdn, c.maxThdn);
    EXPECT_LT(r.spurious, c.maxSpurious);
    if (c.maxLevelError > 0) {
        EXPECT_NEAR(dB(r.level / amp), 0.0, c.maxLevelError);
    }
}

INSTANTIATE_TEST_SUITE_P(Tones, PitchPurity,
                         testing::Values(ToneCase{1000, 5.0f, -90, -90, 0.01}, ToneCase{1000, -20.0f, -90, -90, 0.01},
                                         ToneCase{1000, 20.0f, -90, -90, 0.01},
                                         // 18 kHz out; its image at 29.1 kHz would fold down to 9.2 kHz.
                                         ToneCase{15000, 20.0f, -80, -80, 0},
                                         // 70 % of the lower Nyquist, in and out: still flat.
                                         ToneCase{14700, 5.0f, -90, -90, 0.1}, ToneCase{15435, -20.0f, -90, -90, 0.1},
                                         ToneCase{12862, 20.0f, -90, -90, 0.1}),
                         [](const auto& i) {
                             return fixtures::numberName(i.param.hz) + "HzAt" + fixtures::signedName(i.param.amount);
                         });

struct SweepCase {
    float amount;
    double maxSpurious;  // dB against a tone of the sweep's amplitude
};

void PrintTo(const SweepCase& c, std::ostream* os) { *os << "amount " << c.amount; }

class PitchSweep : public testing::TestWithParam<SweepCase> {};

// A sweep 20 Hz - 20 kHz, short FFT frames along it; in each frame anything
// away from where the tone should be is an image or an alias (above the output
// Nyquist there is no tone, so all of it counts). The limits are what
// libsamplerate's SINC_FASTEST scores here.
TEST_P(PitchSweep, NothingButTheToneAlongASweep) {
    const SweepCase c = GetParam();
    const double amp = 0.5, f0 = 20, f1 = 20000;
    const int64_t length = 8 * kRate;
    const double speed = 1.0 + c.amount / 100.0;
    Frames out = render(logSweep(f0, f1, length, amp), c.amount);
    auto hzAt = [&](double t) { return speed * f0 * std::exp(t / double(length) * std::log(f1 / f0)); };
    const int n = 2048, lobe = 9;
    Spectrum spectrum(n, 20.0);
    double worst = 0;
    double worstAt = 0;
    for (int64_t from = 4 * n; (from + n) * speed < double(length); from += n / 4) {
        std::vector<double> mag = spectrum.of(out, from);
        int lo = int(std::floor(hzAt(from * speed) / spectrum.binHz())) - lobe;
        int hi = int(std::ceil(hzAt((from + n) * speed) / spectrum.binHz())) + lobe;
        for (int i = 0; i < int(mag.size()); ++i) {
            if ((i < lo || i > hi) && mag[i] > worst) {
                worst = mag[i];
                worstAt = i * spectrum.binHz();
            }
        }
    }
    EXPECT_LT(dB(worst / amp), c.maxSpurious) << "at " << worstAt << " Hz";
}

INSTANTIATE_TEST_SUITE_P(Amounts, PitchSweep,
                         testing::Values(SweepCase{5.0f, -105.7}, SweepCase{-20.0f, -101.6}, SweepCase{20.0f, -98.2}),
                         [](const auto& i) { return fixtures::signedName(i.param.amount); });

// ------------------------------------------- PitchStage, songs at other rates

// A tone sampled at `rate` (the song's own), both channels.
Frames sineAt(int rate, double hz, int64_t frames, double amp) {
    Frames out(2 * frames);
    for (int64_t i = 0; i < frames; ++i) {
        double v = amp * std::sin(2.0 * M_PI * hz * double(i) / rate);
        out[2 * i] = out[2 * i + 1] = static_cast<float>(v);
    }
    return out;
}

Frames renderAt(const Frames& in, int rate, float amount, int64_t block = 512) {
    Feed feed{in};
    PitchStage::prepare(rate);
    PitchStage p;
    p.reset(rate);
    p.setAmount(amount);
    return pullAll(p, feed, block);
}

double speedOf(float amount) { return 1.0 + amount / 100.0; }

// Where a tone at `hz` in the song still has to pass flat: 70 % of the lower
// of the song's Nyquist and the output's (seen from the song at this speed).
double flatLimitHz(int rate, float amount) { return 0.7 * std::min(rate / 2.0, kRate / 2.0 / speedOf(amount)); }

struct RateCase {
    int rate;
    float amount;
};

void PrintTo(const RateCase& c, std::ostream* os) { *os << c.rate << " Hz at " << c.amount; }

std::string rateName(const testing::TestParamInfo<RateCase>& i) {
    std::string a = i.param.amount > 0   ? "Plus" + std::to_string(int(i.param.amount))
                    : i.param.amount < 0 ? "Minus" + std::to_string(int(-i.param.amount))
                                         : "Zero";
    return "From" + std::to_string(i.param.rate) + a;
}

std::vector<RateCase> rateCases() {
    std::vector<RateCase> v;
    for (int rate : {8000, 11025, 22050, 32000, 48000, 88200, 96000})
        for (float amount : {0.0f, 20.0f, -20.0f}) v.push_back({rate, amount});
    return v;
}

class RateConversion : public testing::TestWithParam<RateCase> {};

// The song lasts its own length divided by the speed, to the frame, and every
// frame of it is taken; nothing is held at the end.
TEST_P(RateConversion, LengthIsTheSongsOwnOverTheSpeed) {
    const RateCase c = GetParam();
    const int64_t frames = c.rate * 2 + 17;
    Feed feed{sineAt(c.rate, 440.0, frames, 0.5)};
    PitchStage::prepare(c.rate);
    PitchStage p;
    p.reset(c.rate);
    p.setAmount(c.amount);
    Frames out = pullAll(p, feed, 777);
    const double expect = double(frames) * kRate / c.rate / speedOf(c.amount);
    EXPECT_NEAR(double(frameCount(out)), expect, 1.0);
    EXPECT_EQ(feed.pos, frames);
    EXPECT_EQ(p.heldSourceFrames(), 0);
    int64_t n = frameCount(out);
    EXPECT_NEAR(measureHz(out, n / 4, 3 * n / 4), 440.0 * speedOf(c.amount), 0.5);
}

// 1 kHz, and a tone at the top of the flat band, each come out as one clean
// sine at its level: no images of the song's rate, no aliases of the output's.
TEST_P(RateConversion, ATonePassesCleanAndFlat) {
    const RateCase c = GetParam();
    const double amp = 0.5;
    for (double hz : {1000.0, flatLimitHz(c.rate, c.amount)}) {
        SCOPED_TRACE(hz);
        Frames out = renderAt(sineAt(c.rate, hz, c.rate * 2, amp), c.rate, c.amount);
        Purity r = purity(out, kRate / 4);
        EXPECT_LT(r.thdn, -90);
        EXPECT_LT(r.spurious, -90);
        EXPECT_NEAR(dB(r.level / amp), 0.0, hz == 1000.0 ? 0.01 : 0.1);
    }
}

// A sweep over the song's whole band (to 95 % of its Nyquist): in each short
// frame anything away from where the tone should be is an image or an alias;
// above the output's Nyquist there is no tone, so all of it counts. The bar is
// the one the 44.1 kHz sweeps meet at +20.
TEST_P(RateConversion, NothingButTheToneAlongASweep) {
    const RateCase c = GetParam();
    const double amp = 0.5, f0 = 20, f1 = 0.95 * c.rate / 2;
    const int64_t length = 4 * int64_t{c.rate};
    const double speed = speedOf(c.amount), step = double(c.rate) / kRate * speed;
    Frames in(2 * length);
    const double k = std::log(f1 / f0) / double(length);
    for (int64_t i = 0; i < length; ++i) {
        double phase = 2.0 * M_PI * f0 / c.rate * (std::exp(k * double(i)) - 1.0) / k;
        in[2 * i] = in[2 * i + 1] = static_cast<float>(amp * std::sin(phase));
    }
    Frames out = renderAt(in, c.rate, c.amount);
    // The tone's frequency in the output at output frame t.
    auto hzAt = [&](double t) { return speed * f0 * std::exp(k * t * step); };
    const int n = 2048, lobe = 9;
    Spectrum spectrum(n, 20.0);
    double worst = 0, worstAt = 0;
    for (int64_t from = 4 * n; (from + n) * step < double(length); from += n / 4) {
        std::vector<double> mag = spectrum.of(out, from);
        int lo = int(std::floor(hzAt(double(from)) / spectrum.binHz())) - lobe;
        int hi = int(std::ceil(hzAt(double(from + n)) / spectrum.binHz())) + lobe;
        for (int i = 0; i < int(mag.size()); ++i) {
            if ((i < lo || i > hi) && mag[i] > worst) {
                worst = mag[i];
                worstAt = i * spectrum.binHz();
            }
        }
    }
    EXPECT_LT(dB(worst / amp), -98.2) << "at " << worstAt << " Hz";
}

INSTANTIATE_TEST_SUITE_P(Rates, RateConversion, testing::ValuesIn(rateCases()), rateName);

// A tone the output cannot carry (above its Nyquist at this speed) leaves
// nothing behind, rather than folding down into the audible band.
TEST(RateConversion, ToneAboveTheOutputNyquistLeavesSilence) {
    struct Case {
        int rate;
        float amount;
        double hz;
    };
    for (const Case& c : {Case{48000, 0, 23000}, Case{48000, 20, 19500}, Case{96000, 0, 30000}, Case{96000, -20, 40000},
                          Case{88200, 20, 25000}}) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz at " << c.amount << ": " << c.hz);
        ASSERT_GT(c.hz * speedOf(c.amount), kRate / 2.0);
        Frames out = renderAt(sineAt(c.rate, c.hz, c.rate, 0.5), c.rate, c.amount);
        const int64_t n = frameCount(out);
        EXPECT_LT(dB(rms(out, n / 4, 3 * n / 4) / 0.5), -100.0);
    }
}

// Consumed minus held is the song position of what has been given at any
// rate, through glides (the left is a ramp that tells its source time).
TEST(RateConversion, ConsumedMinusHeldIsThePositionAtTheSongsRate) {
    for (int rate : {22050, 48000, 96000}) {
        SCOPED_TRACE(rate);
        const int64_t length = 6 * int64_t{rate};
        const double slope = 1.0 / length;
        Feed feed{Frames(2 * length)};
        for (int64_t i = 0; i < length; ++i) {
            feed.data[2 * i] = float(i * slope);
            feed.data[2 * i + 1] = 0.5f;
        }
        PitchStage::prepare(rate);
        PitchStage p;
        p.reset(rate);
        auto src = feed.source();
        Frames buf(2 * 700);
        double worst = 0;
        for (float a : {0.0f, 10.0f, -5.0f, 0.0f, 20.0f}) {
            p.setAmount(a);
            for (int k = 0; k < 30; ++k) {
                int64_t got = p.pull(buf.data(), 700, src);
                ASSERT_EQ(got, 700);
                double dcGain = buf[2 * (got - 1) + 1] / 0.5;
                double last = buf[2 * (got - 1)] / dcGain / slope;
                double reported = double(feed.pos - p.heldSourceFrames());
                worst = std::max(worst, std::fabs(reported - (last + double(rate) / kRate * speedOf(a))));
            }
        }
        EXPECT_LT(worst, 3.0);
    }
}

// However the deck pulls, the same frames come out: blocks of any size, at
// any rate and amount, give the same samples to the bit.
TEST(RateConversion, TheOutputDoesNotDependOnTheBlockSize) {
    for (auto [rate, amount] : {std::pair{48000, 0.0f}, std::pair{44100, 7.0f}, std::pair{22050, -13.0f}}) {
        SCOPED_TRACE(testing::Message() << rate << " Hz at " << amount);
        Frames in = noise(rate, 0.5, 9);
        Frames first;
        for (int64_t block : {1, 2, 37, 512, 4096}) {
            Frames out = renderAt(in, rate, amount, block);
            if (first.empty()) {
                first = out;
                continue;
            }
            ASSERT_EQ(out, first) << "blocks of " << block;
        }
    }
}

// After a song at another rate, a 44.1 kHz song at amount 0 is bit-transparent again.
TEST(RateConversion, BackAt44100TheStageIsTransparentAgain) {
    PitchStage::prepare(48000);
    PitchStage p;
    p.reset(48000);
    Feed first{noise(20000, 0.5, 4)};
    Frames buf(2 * 1000);
    auto src1 = first.source();
    p.pull(buf.data(), 1000, src1);
    p.reset(kRate);
    Feed second{noise(30000, 0.5, 5)};
    EXPECT_EQ(pullAll(p, second, 999), second.data);
}

// ---------------------------------------------------------------- GraphicEq

const double kEdges[16] = {0, 32, 64, 130, 260, 470, 540, 630, 1200, 2500, 4000, 5400, 6300, 8300, 12000, 20000};

void addPlayerBands(GraphicEq& eq) {
    for (int i = 0; i < 15; ++i) eq.addBand(kEdges[i], kEdges[i + 1], 0.0);
}

// Steady-state gain of a sine at hz through eq, from rendered sound.
double renderedGainDb(GraphicEq& eq, double hz) {
    const int64_t settle = kRate, measure = kRate;
    Frames x = sine(hz, settle + measure, 0.1);
    Frames y = x;
    eq.process(y.data(), frameCount(y));
    return 20.0 * std::log10(rms(y, settle, settle + measure) / rms(x, settle, settle + measure));
}

struct EqSetting {
    const char* name;
    std::vector<double> gains;
};

std::vector<EqSetting> eqSettings() {
    std::vector<EqSetting> s;
    static const char* single[15] = {"band0", "band1", "band2",  "band3",  "band4",  "band5",  "band6", "band7",
                                     "band8", "band9", "band10", "band11", "band12", "band13", "band14"};
    for (int b = 0; b < 15; ++b) {
        std::vector<double> g(15, 0.0);
        g[b] = 12.0;
        s.push_back({single[b], g});
    }
    s.push_back({"allPlus6", std::vector<double>(15, 6.0)});
    s.push_back({"allMinus12", std::vector<double>(15, -12.0)});
    std::vector<double> alt(15), altNeg(15);
    for (int i = 0; i < 15; ++i) {
        alt[i] = i % 2 ? -6.0 : 6.0;
        altNeg[i] = -alt[i];
    }
    s.push_back({"alternatingPlusFirst", alt});
    s.push_back({"alternatingMinusFirst", altNeg});
    std::mt19937 rng(2024);
    std::uniform_real_distribution<double> u(-12.0, 12.0);
    static const char* randomNames[3] = {"random1", "random2", "random3"};
    for (const char* name : randomNames) {
        std::vector<double> g(15);
        for (double& v : g) v = std::round(u(rng) * 2.0) / 2.0;
        s.push_back({name, g});
    }
    return s;
}

class EqCentres : public testing::TestWithParam<EqSetting> {};

TEST_P(EqCentres, EveryBandCentreSitsWithinOneDbOfItsSlider) {
    const EqSetting& s = GetParam();
    GraphicEq eq;
    addPlayerBands(eq);
    for (int b = 0; b < 15; ++b) eq.setGain(b, s.gains[b]);
    double worst = 0;
    for (int b = 0; b < 15; ++b) {
        double measured = renderedGainDb(eq, eq.centreHz(b));
        EXPECT_NEAR(measured, s.gains[b], 1.0) << "band " << b << " at " << eq.centreHz(b) << " Hz";
        // The design function describes what is rendered.
        EXPECT_NEAR(eq.responseDb(eq.centreHz(b)), measured, 0.05) << "band " << b;
        worst = std::max(worst, std::fabs(measured - s.gains[b]));
    }
    RecordProperty("worstCentreErrorDb", std::to_string(worst));
}

void PrintTo(const EqSetting& s, std::ostream* os) { *os << s.name; }

INSTANTIATE_TEST_SUITE_P(Settings, EqCentres, testing::ValuesIn(eqSettings()),
                         [](const testing::TestParamInfo<EqSetting>& i) { return i.param.name; });

TEST(GraphicEq, CentresAreGeometricMeansOfTheEdges) {
    GraphicEq eq;
    addPlayerBands(eq);
    ASSERT_EQ(eq.bandCount(), 15);
    EXPECT_NEAR(eq.centreHz(0), std::sqrt(16.0 * 32.0), 1e-9);
    EXPECT_NEAR(eq.centreHz(5), std::sqrt(470.0 * 540.0), 1e-9);
    EXPECT_NEAR(eq.centreHz(14), std::sqrt(12000.0 * 20000.0), 1e-9);
    EXPECT_EQ(eq.latencyFrames(), 0);
}

// Level sliders give a level curve between the centres too, not a comb.
TEST(GraphicEq, LevelSlidersGiveAFlatCurveBetweenCentres) {
    for (double level : {6.0, -12.0}) {
        GraphicEq eq;
        addPlayerBands(eq);
        for (int b = 0; b < 15; ++b) eq.setGain(b, level);
        for (double hz = 30.0; hz < 15000.0; hz *= 1.1)
            EXPECT_NEAR(eq.responseDb(hz), level, 0.15 * std::fabs(level)) << hz << " Hz";
        for (double hz : {100.0, 700.0, 3000.0, 11000.0})
            EXPECT_NEAR(renderedGainDb(eq, hz), level, 0.15 * std::fabs(level));
    }
}

TEST(GraphicEq, AllZeroIsBitIdenticalAlsoAfterAnExcursion) {
    GraphicEq eq;
    addPlayerBands(eq);
    Frames x = noise(kRate, 0.8, 11);
    Frames y = x;
    eq.process(y.data(), frameCount(y));
    EXPECT_EQ(y, x);

    // Up and back down: once the filters have rung out the signal is untouched again.
    eq.setGain(0, 9.0);
    eq.setGain(6, -7.0);
    Frames scratch = noise(kRate / 2, 0.8, 12);
    eq.process(scratch.data(), frameCount(scratch));
    eq.setGain(0, 0.0);
    eq.setGain(6, 0.0);
    Frames tail = noise(kRate, 0.8, 13);
    Frames tailOut = tail;
    eq.process(tailOut.data(), frameCount(tailOut));
    Frames later = noise(kRate, 0.8, 14);
    Frames laterOut = later;
    eq.process(laterOut.data(), frameCount(laterOut));
    EXPECT_EQ(laterOut, later);
}

struct JumpCase {
    int band;
    double from, to;
};

class EqJump : public testing::TestWithParam<JumpCase> {};

TEST_P(EqJump, SliderJumpDoesNotClick) {
    const JumpCase c = GetParam();
    GraphicEq eq;
    addPlayerBands(eq);
    eq.setGain(c.band, c.from);
    double hz = eq.centreHz(c.band);
    const double amp = 0.2;
    Frames x = sine(hz, 2 * kRate, amp);
    Frames y = x;
    const int64_t half = kRate, block = 245;  // 180 blocks to the jump
    for (int64_t i = 0; i < frameCount(y); i += block) {
        if (i == half) eq.setGain(c.band, c.to);
        eq.process(y.data() + 2 * i, std::min(block, frameCount(y) - i));
    }
    double louder = amp * std::pow(10.0, std::max(c.from, c.to) / 20.0);
    double slope = 2.0 * M_PI * hz * louder / kRate;
    EXPECT_LT(maxStep(y, half - kRate / 2, frameCount(y)), 1.1 * slope + 1e-4);
    EXPECT_NEAR(20.0 * std::log10(rms(y, half + kRate / 2, 2 * kRate) / (amp / std::sqrt(2.0))), c.to, 1.0);
}

std::string caseName(const JumpCase& c) {
    return "Band" + std::to_string(c.band) + "From" + fixtures::signedName(c.from) + "To" + fixtures::signedName(c.to);
}
void PrintTo(const JumpCase& c, std::ostream* os) { *os << caseName(c); }

INSTANTIATE_TEST_SUITE_P(Jumps, EqJump,
                         testing::Values(JumpCase{7, 0, 12}, JumpCase{7, 12, 0}, JumpCase{0, 0, 12}, JumpCase{5, 0, 12},
                                         JumpCase{5, -12, 12}, JumpCase{14, 0, 12}),
                         fixtures::ByCaseName());

// Sliders moving on the player thread while the audio thread filters: the
// last setting is what ends up rendered.
TEST(GraphicEq, GainChangesFromAnotherThreadLandWhole) {
    GraphicEq eq;
    addPlayerBands(eq);
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        const Frames input = noise(512, 0.3, 5);
        Frames buf;
        while (!stop.load()) {
            buf = input;
            eq.process(buf.data(), 512);
        }
    });
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> u(-12.0, 12.0);
    for (int k = 0; k < 200; ++k) eq.setGain(k % 15, u(rng));
    std::vector<double> last(15);
    for (int b = 0; b < 15; ++b) {
        last[b] = (b % 3) * 4.0 - 4.0;
        eq.setGain(b, last[b]);
    }
    stop = true;
    audio.join();
    for (int b : {0, 4, 9, 14}) EXPECT_NEAR(renderedGainDb(eq, eq.centreHz(b)), last[b], 1.0);
}

TEST(GraphicEq, BadBandsAndGainsAreRefused) {
    GraphicEq eq;
    EXPECT_EQ(eq.addBand(500, 100, 0), -1);
    EXPECT_EQ(eq.addBand(std::nan(""), 100, 0), -1);
    int b = eq.addBand(100, 200, 30.0);
    ASSERT_EQ(b, 0);
    EXPECT_EQ(eq.gain(b), 12.0);
    eq.setGain(b, std::nan(""));
    EXPECT_EQ(eq.gain(b), 12.0);
    eq.setGain(7, 3.0);  // no such band
    EXPECT_EQ(eq.bandCount(), 1);
}

// ---------------------------------------------------------------- Limiter

TEST(Limiter, WithinFullScaleItIsAPureDelay) {
    Limiter lim;
    const int d = lim.latencyFrames();
    ASSERT_GT(d, 0);
    Frames x = noise(20000, 1.0, 21);
    x[2 * 5000] = 1.0f;
    x[2 * 5001 + 1] = -1.0f;
    Frames y = x;
    for (int64_t i = 0; i < frameCount(y); i += 333)
        lim.process(y.data() + 2 * i, std::min<int64_t>(333, frameCount(y) - i));
    for (int64_t i = 0; i < d; ++i) ASSERT_EQ(y[2 * i], 0.0f);
    EXPECT_TRUE(std::equal(x.begin(), x.end() - 2 * d, y.begin() + 2 * d));
}

TEST(Limiter, TwoFullScaleSinesStayUnderFullScaleAndRecover) {
    Limiter lim;
    const int d = lim.latencyFrames();
    const int64_t loud = kRate, quiet = 3 * kRate;
    Frames x(2 * (loud + quiet));
    for (int64_t i = 0; i < loud + quiet; ++i) {
        double t = double(i) / kRate;
        double v = i < loud ? std::sin(2 * M_PI * 440 * t) + std::sin(2 * M_PI * 554 * t + 0.3)
                            : 0.5 * std::sin(2 * M_PI * 440 * t);
        x[2 * i] = float(v);
        x[2 * i + 1] = float(-0.9 * v);
    }
    Frames y = x;
    lim.process(y.data(), frameCount(y));
    float peak = 0;
    for (float v : y) peak = std::max(peak, std::fabs(v));
    EXPECT_LE(peak, 1.0f);
    EXPECT_GT(peak, 0.99f);  // limited, not ducked

    int longestTop = 0, run = 0;
    double worstGainStep = 0, prevGain = -1.0;
    for (int64_t i = d; i < frameCount(y); ++i) {
        float in = x[2 * (i - d)], out = y[2 * i];
        // Never wrapped: same sign, never louder than the input.
        ASSERT_GE(double(in) * out, 0.0) << i;
        ASSERT_LE(std::fabs(out), std::fabs(in)) << i;
        run = std::fabs(out) > 0.999f ? run + 1 : 0;
        longestTop = std::max(longestTop, run);
        if (std::fabs(in) > 0.2f) {
            double g = out / in;
            if (prevGain >= 0) worstGainStep = std::max(worstGainStep, std::fabs(g - prevGain));
            prevGain = g;
        }
    }
    EXPECT_LE(longestTop, 2);        // no flat tops
    EXPECT_LT(worstGainStep, 0.03);  // the gain moves smoothly
    // Level back within 0.1 dB 300 ms after the loud part, and exactly the
    // input (delayed) a second later.
    int64_t back = loud + d + kRate * 3 / 10;
    double ratio = rms(y, back, back + kRate / 10) / rms(x, back - d, back - d + kRate / 10);
    EXPECT_NEAR(20 * std::log10(ratio), 0.0, 0.1);
    int64_t exact = loud + 3 * kRate / 2;
    EXPECT_TRUE(std::equal(x.begin() + 2 * (exact - d), x.end() - 2 * d, y.begin() + 2 * exact));
}

// Loud bursts of every length (one frame to a second) between quiet
// stretches, some too short for the limiter to settle, with stray NaN: the
// same samples whatever blocks the stream comes in, never above full scale,
// and a pure delay again once things are quiet.
TEST(Limiter, HowTheStreamIsCutChangesNothing) {
    const int64_t total = 3 * kRate;
    Frames x = noise(total, 0.3, 5);
    Frames tone = sine(997, total, 1.0);
    const struct {
        int64_t at, len;
        float gain;
    } bursts[] = {{1000, 1, 3.0f},   {1100, 2, 1.5f},    {1300, 40, 2.0f},     {1400, 70, 1.1f},
                  {1500, 300, 6.0f}, {9000, 5000, 1.8f}, {20000, kRate, 2.5f}, {70000, 3, 40.0f}};
    for (const auto& b : bursts)
        for (int64_t i = b.at; i < b.at + b.len; ++i) {
            x[2 * i] = b.gain * tone[2 * i];
            x[2 * i + 1] = -0.7f * b.gain * tone[2 * i];
        }
    x[2 * 25000 + 1] = std::nanf("");

    Limiter whole;
    Frames ref = x;
    whole.process(ref.data(), frameCount(ref));
    for (float v : ref) ASSERT_LE(std::fabs(v), 1.0f);
    const int d = whole.latencyFrames();
    const int64_t quiet = 70000 + kRate;  // the release long over
    EXPECT_TRUE(std::equal(x.begin() + 2 * (quiet - d), x.end() - 2 * d, ref.begin() + 2 * quiet));

    for (int64_t block : {1, 7, 64, 255, 256, 257, 1000, 4096}) {
        Limiter lim;
        Frames y = x;
        for (int64_t i = 0; i < total; i += block) lim.process(y.data() + 2 * i, std::min(block, total - i));
        ASSERT_TRUE(std::equal(y.begin(), y.end(), ref.begin())) << "blocks of " << block;
    }
}

// The gain reaches full scale on its own; the output clamp only ever takes off
// rounding. With the right channel exactly half the left, an untouched frame
// keeps right * 2 == left bit for bit (halving is exact in float), while a
// left sample the clamp cut to full scale breaks it. A gain released one
// frame early, before the frame that needed it has left the delay, comes out
// only a few ulps over full scale on that frame's peak sample: this sees it.
TEST(Limiter, OnlyRoundingEverReachesTheClamp) {
    const int64_t total = kRate;
    const Frames tone = sine(997, total, 2.5), low = sine(61, total, 2.5), hiss = noise(total, 2.5, 9);
    const struct {
        const char* name;
        const Frames& loud;
    } signals[] = {{"997 Hz", tone}, {"61 Hz", low}, {"noise", hiss}};
    for (const auto& s : signals) {
        Frames x = noise(total, 0.2, 3);
        // Bursts shorter than the delay, about one box, several holds, and long.
        const struct {
            int64_t at, len;
        } bursts[] = {{2000, 9}, {4000, 33}, {6000, 65}, {9000, 200}, {12000, 2000}, {20000, 12000}};
        for (const auto& b : bursts)
            for (int64_t i = b.at; i < b.at + b.len; ++i) x[2 * i] = s.loud[2 * i];
        for (int64_t i = 0; i < total; ++i) x[2 * i + 1] = 0.5f * x[2 * i];
        Limiter lim;
        Frames y = x;
        lim.process(y.data(), total);
        int64_t clamped = 0, first = -1;
        float top = 0.0f;
        for (int64_t i = 0; i < total; ++i) {
            top = std::max(top, std::fabs(y[2 * i]));
            if (2.0f * y[2 * i + 1] != y[2 * i]) {
                if (first < 0) first = i;
                ++clamped;
            }
        }
        EXPECT_EQ(clamped, 0) << s.name << ": first at frame " << first;
        EXPECT_GT(top, 0.99f) << s.name << ": limited, not ducked";
    }
}

TEST(Limiter, NonFiniteSamplesComeOutSilent) {
    Limiter lim;
    const int d = lim.latencyFrames();
    Frames x = sine(440, 4000, 0.5);
    x[2 * 100] = std::nanf("");
    x[2 * 101 + 1] = INFINITY;
    Frames y = x;
    lim.process(y.data(), frameCount(y));
    for (float v : y) ASSERT_TRUE(std::isfinite(v));
    EXPECT_EQ(y[2 * (100 + d)], 0.0f);
    EXPECT_EQ(y[2 * (101 + d) + 1], 0.0f);
    EXPECT_EQ(y[2 * (500 + d)], x[2 * 500]);
}

}  // namespace
