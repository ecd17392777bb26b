// The displays' signal processing on generated signals, without Qt.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "ui/analysis/FrequencyBars.h"
#include "ui/analysis/Meters.h"
#include "ui/analysis/Windows.h"

namespace analysis {
// gtest finds it beside the type, also inside the (length, window) tuples.
void PrintTo(WindowKind w, std::ostream* os);
}  // namespace analysis

namespace {

using analysis::WindowKind;
constexpr double kPi = std::numbers::pi;
constexpr double kRate = 44100.0;

const char* windowName(WindowKind w) {
    // Indexed by the enumerator's value, so the order here has to follow the declaration of
    // WindowKind.
    static const char* names[] = {"Rectangular", "Hamming", "Hann", "Blackman", "Gaussian", "Welch", "Parzen"};
    return names[static_cast<int>(w)];
}

// Writes the same sine into both channels, interleaved, so the result holds 2 * frames floats. The
// phase is in radians at frame 0.
std::vector<float> stereoSine(double hz, double amplitude, int frames, double phase = 0.0) {
    std::vector<float> s(static_cast<size_t>(2 * frames));
    for (int i = 0; i < frames; ++i) {
        float v = static_cast<float>(amplitude * std::sin(2 * kPi * hz * i / kRate + phase));
        s[2 * i] = s[2 * i + 1] = v;
    }
    return s;
}

// ---- A tone lands in its bin, at its amplitude, for every length and window.

class ToneInItsBin : public ::testing::TestWithParam<std::tuple<int, WindowKind>> {};

TEST_P(ToneInItsBin, PeaksAtTheToneAndReadsItsAmplitude) {
    auto [n, window] = GetParam();
    analysis::SpectrumAnalyser a;
    // A bin off the middle, a sine centred on it; a few blocks so they average.
    int k = std::max(1, n / 2 - n / 8 - 1);
    // k * kRate / n makes exactly k cycles in n frames. For n = 8, k is 4 - 1 - 1 = 2; for n =
    // 2048 it is 1024 - 256 - 1 = 767.
    auto s = stereoSine(k * kRate / n, 0.5, 4 * n);
    const auto& amp = a.analyse(s.data(), 4 * n, n, window);
    // A real signal of n samples has n / 2 + 1 distinct bins, from 0 Hz up to half the sample
    // rate.
    ASSERT_EQ(static_cast<int>(amp.size()), n / 2 + 1);
    // The search starts at bin 1, so a constant offset in bin 0 could not be taken for the tone.
    int best = 1;
    for (int b = 1; b <= n / 2; ++b)
        if (amp[b] > amp[best]) best = b;
    EXPECT_EQ(best, k);
    // Bin-centred: the window's own leakage of the mirror image is all that differs.
    EXPECT_NEAR(amp[k], 0.5, n >= 32 ? 0.01 : 0.06);
}

// Nine lengths by seven windows, 63 cases.
INSTANTIATE_TEST_SUITE_P(AllLengthsAndWindows, ToneInItsBin,
                         ::testing::Combine(::testing::Values(8, 16, 32, 64, 128, 256, 512, 1024, 2048),
                                            ::testing::Values(WindowKind::Rectangular, WindowKind::Hamming,
                                                              WindowKind::Hann, WindowKind::Blackman,
                                                              WindowKind::Gaussian, WindowKind::Welch,
                                                              WindowKind::Parzen)),
                         [](const auto& info) {
                             // gtest allows only letters, digits and underscores in these names,
                             // which gives for instance Hann_256.
                             return std::string(windowName(std::get<1>(info.param))) + "_" +
                                    std::to_string(std::get<0>(info.param));
                         });

TEST(Spectrum, AToneBetweenBinsStillPeaksBesideIt) {
    analysis::SpectrumAnalyser a;
    // The tone lies 0.37 of a bin above bin 10 and 0.63 below bin 11, so bin 10 has to be the
    // higher of the two.
    auto s = stereoSine(10.37 * kRate / 256, 0.5, 256);
    const auto& amp = a.analyse(s.data(), 256, 256, WindowKind::Hann);
    int best = 1;
    for (int b = 1; b <= 128; ++b)
        if (amp[b] > amp[best]) best = b;
    EXPECT_EQ(best, 10);
}

TEST(Spectrum, FewerFramesThanTheLengthArePaddedNotRead) {
    analysis::SpectrumAnalyser a;
    // The buffer holds just 10 stereo frames; an analyser that read all 2048 would run past its
    // end.
    std::vector<float> s(2 * 10, 0.25f);
    const auto& amp = a.analyse(s.data(), 10, 2048, WindowKind::Rectangular);
    EXPECT_EQ(amp.size(), 1025u);
    // The constant 0.25 puts its energy around bin 0, so a zero there would mean the 10 frames
    // were lost.
    EXPECT_GT(amp[0], 0.0f);
}

// ---- Each window's highest sidelobe, against the textbook level (Harris 1978;
// for the Gaussian of alpha 2.5 his table rounds to -42, the transform itself
// gives -43.2).

struct Sidelobe {
    WindowKind window;
    // Height of the highest sidelobe relative to the main lobe's peak, hence negative.
    double db;
};

class WindowSidelobe : public ::testing::TestWithParam<Sidelobe> {};

TEST_P(WindowSidelobe, IsWithinOneDecibelOfTheTextbook) {
    const int n = 256, fine = 64;  // the window's transform sampled 64 times per bin
    auto w = analysis::makeWindow(GetParam().window, n);
    // Sums the window's Fourier transform directly at a fractional bin. Whole bins would not do:
    // the rectangular window has its zeros there and its sidelobe peaks in between.
    auto mag = [&](double bin) {
        std::complex<double> acc;
        for (int k = 0; k < n; ++k) acc += static_cast<double>(w[k]) * std::polar(1.0, -2 * kPi * bin * k / n);
        return std::abs(acc);
    };
    double peak = mag(0);
    // Out past the main lobe's first null, then the highest lobe up to 20 bins out.
    int i = 1;
    // Follows the main lobe down until the magnitude rises again, which leaves i just past the
    // first minimum. The rectangular window has its first zero at bin 1, step 64, so the walk ends
    // at i = 65. The loop has no other end: it relies on the spectrum rising somewhere.
    double prev = mag(0);
    for (;; ++i) {
        double m = mag(i / double(fine));
        if (m > prev) break;
        prev = m;
    }
    double side = 0;
    for (; i < 20 * fine; ++i) side = std::max(side, mag(i / double(fine)));
    // A ratio of amplitudes, so the factor is 20: the rectangular window's side / peak of about
    // 0.217 gives -13.3 dB.
    double db = 20 * std::log10(side / peak);
    EXPECT_NEAR(db, GetParam().db, 1.0);
}

// gtest finds this through the argument's type and prints the window's name for a failing case
// instead of the raw bytes.
void PrintTo(const Sidelobe& s, std::ostream* os) { *os << windowName(s.window); }

INSTANTIATE_TEST_SUITE_P(Textbook, WindowSidelobe,
                         ::testing::Values(Sidelobe{WindowKind::Rectangular, -13.3},
                                           Sidelobe{WindowKind::Hamming, -42.7}, Sidelobe{WindowKind::Hann, -31.5},
                                           Sidelobe{WindowKind::Blackman, -58.1}, Sidelobe{WindowKind::Gaussian, -43.2},
                                           Sidelobe{WindowKind::Welch, -21.3}, Sidelobe{WindowKind::Parzen, -53.0}),
                         [](const auto& info) { return std::string(windowName(info.param.window)); });

// ---- Heights.

TEST(HeightScale, DecibelsSpanSixtyBelowFullScaleAndTheYScaleZooms) {
    // In decibels the height is (dB + 60) / 60, times the vertical scale over 40. An amplitude of
    // 0.0316228 is -30 dB and gives 0.5 at scale 40.
    analysis::HeightScale h{true, 0.0, 40};
    EXPECT_NEAR(h.height(1.0f), 1.0, 1e-9);
    EXPECT_NEAR(h.height(0.001f), 0.0, 1e-6);
    EXPECT_NEAR(h.height(0.0316228f), 0.5, 1e-4);
    h.gainDb = 6;
    // 0.5 is -6.02 dB, so 6 dB of gain leaves it 0.02 dB short of the top; the tolerance covers
    // that.
    EXPECT_NEAR(h.height(0.5f), 1.0, 0.002) << "6 dB of gain lifts half scale to the top";
    h = {true, 0.0, 80};
    EXPECT_NEAR(h.height(0.0316228f), 1.0, 1e-4);
    // Without decibels the height is the amplitude times 8 at scale 40: 0.125 reaches 1.
    h = {false, 0.0, 40};
    EXPECT_NEAR(h.height(0.125f), 1.0, 1e-6);
    EXPECT_NEAR(h.height(0.0625f), 0.5, 1e-6) << "linear";
    h.verticalScale = 160;
    // 0.0625 * 8 * 160 / 40 = 2: heights above 1 are not cut off here.
    EXPECT_NEAR(h.height(0.0625f), 2.0, 1e-6);
    EXPECT_EQ(h.height(0.0f), 0.0);
}

TEST(HeightScale, AllBinsAtOnceAreEachBinsHeight) {
    // Covers zero, whose logarithm is not finite, a value far below the 60 dB range and one above
    // full scale.
    const std::vector<float> amp = {0.0f, 1e-7f, 0.001f, 0.0625f, 0.125f, 0.7f, 1.0f, 3.0f};
    for (analysis::HeightScale h : {analysis::HeightScale{true, 6.0, 40}, analysis::HeightScale{false, 9.0, 57},
                                    analysis::HeightScale{false, 0.0, 0}}) {
        // Starts with the wrong size and with -1 in it, so heights has to resize the vector and
        // overwrite what it held.
        std::vector<float> out(3, -1.0f);
        h.heights(amp, out);
        ASSERT_EQ(out.size(), amp.size());
        // Compared exactly, not within a tolerance: the way for many bins must round to the same
        // float as the one for a single bin.
        for (size_t k = 0; k < amp.size(); ++k) EXPECT_EQ(out[k], static_cast<float>(h.height(amp[k]))) << k;
    }
}

// ---- Decay modes over time.

struct DecayCase {
    const char* name;
    analysis::DecayMode mode;
    // The value shown at the start, and the new value that is then fed unchanged for the whole
    // time.
    float from, to;
    double seconds;
    float expected;
};

class DecayOverTime : public ::testing::TestWithParam<DecayCase> {};

TEST_P(DecayOverTime, MovesAsItsModeSays) {
    const DecayCase& c = GetParam();
    // The 2.0 is the speed per second: a steady fall loses 0.5 in 0.25 s, and the exponential one
    // shrinks by exp(-2 * 0.5) in half a second.
    analysis::Decay d{c.mode, 2.0};
    std::vector<float> shown{c.from};
    // In frames of 10 ms: the result must not depend on how time is cut.
    int steps = static_cast<int>(std::lround(c.seconds / 0.01));
    // The step count is rounded because seconds / 0.01 can come out just below a whole number, and
    // a plain cast would then drop a step.
    for (int i = 0; i < steps; ++i) d.apply({c.to}, 0.01, shown);
    EXPECT_NEAR(shown[0], c.expected, 1e-4);
    // The same time in a single call has to land on the same value as the many short ones.
    std::vector<float> once{c.from};
    d.apply({c.to}, c.seconds, once);
    EXPECT_NEAR(once[0], c.expected, 1e-4);
}

void PrintTo(const DecayCase& c, std::ostream* os) { *os << c.name; }

using analysis::DecayMode;
// Step and Exponential jump up at once and only fall gradually, while Uniform is limited both
// ways. In StepStopsAtTheNewValue one second at speed 2 could fall by 2, so the value has to stop
// at 0.3.
INSTANTIATE_TEST_SUITE_P(
    Modes, DecayOverTime,
    ::testing::Values(DecayCase{"NoneFallsAtOnce", DecayMode::None, 1.0f, 0.0f, 0.01, 0.0f},
                      DecayCase{"StepRisesAtOnce", DecayMode::Step, 0.0f, 0.9f, 0.01, 0.9f},
                      DecayCase{"StepFallsSteadily", DecayMode::Step, 1.0f, 0.0f, 0.25, 0.5f},
                      DecayCase{"StepStopsAtTheNewValue", DecayMode::Step, 1.0f, 0.3f, 1.0, 0.3f},
                      DecayCase{"ExponentialRisesAtOnce", DecayMode::Exponential, 0.1f, 0.8f, 0.01, 0.8f},
                      DecayCase{"ExponentialFallsByAFactor", DecayMode::Exponential, 1.0f, 0.0f, 0.5,
                                static_cast<float>(std::exp(-1.0))},
                      DecayCase{"UniformRisesSteadily", DecayMode::Uniform, 0.0f, 1.0f, 0.25, 0.5f},
                      DecayCase{"UniformFallsSteadily", DecayMode::Uniform, 1.0f, 0.0f, 0.1, 0.8f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PeakHold, HoldsThenFallsAndIsPushedUpAgain) {
    // A hold of 0.5 s, then a fall of 1.0 per second.
    analysis::PeakHold p{0.5, 1.0};
    std::vector<float> peaks, held;
    // The vectors arrive empty; this first call, with no time passing, sets the peak to 0.8.
    p.apply({0.8f}, 0.0, peaks, held);
    // Feeds v in steps of 10 ms. The peak and its hold time live in the two vectors, so each run
    // goes on where the last one ended.
    auto run = [&](float v, double seconds) {
        for (int i = 0; i < static_cast<int>(std::lround(seconds / 0.01)); ++i) p.apply({v}, 0.01, peaks, held);
        return peaks[0];
    };
    EXPECT_FLOAT_EQ(run(0.0f, 0.4), 0.8f) << "held";
    EXPECT_NEAR(run(0.0f, 0.2), 0.7f, 1e-4) << "falling 0.1 s after the hold";
    // Another 0.3 s of falling takes 0.7 to 0.4; the new value of 0.2 is still below the peak and
    // does not touch it.
    EXPECT_NEAR(run(0.2f, 0.3), 0.4f, 1e-4);
    EXPECT_NEAR(run(0.2f, 1.0), 0.2f, 1e-6) << "never below the value";
    EXPECT_NEAR(run(0.6f, 0.3), 0.6f, 1e-6) << "pushed up, held again";
    analysis::PeakHold still{0.1, 0.0};
    // Emptied so that the next peak starts from 0.5. The 0.6 left from before would stay for good
    // at a fall speed of 0.
    peaks.clear();
    still.apply({0.5f}, 0.0, peaks, held);
    // Five seconds in all, far beyond the hold of 0.1 s.
    for (int i = 0; i < 100; ++i) still.apply({0.0f}, 0.05, peaks, held);
    EXPECT_FLOAT_EQ(peaks[0], 0.5f) << "a fall speed of 0 keeps the highest value";
}

// ---- The frequency axis.

TEST(FrequencyAxis, AtZoomOneEveryBinHasItsColumnsInOrder) {
    analysis::FrequencyAxis a{64, 331, 1, 1000};
    auto cols = a.columns();
    // The axis begins at bin 1; bin 0, the constant part, gets no column.
    EXPECT_EQ(cols.front().first, 1);
    EXPECT_EQ(cols.back().last, 32);
    // 32 bins over 331 columns: neighbouring columns may show the same bin, so the order is only
    // required not to go back.
    for (size_t x = 1; x < cols.size(); ++x) EXPECT_LE(cols[x - 1].first, cols[x].first);
    analysis::FrequencyAxis fine{2048, 331, 1, 1000};
    auto many = fine.columns();
    // With 1024 bins over 331 columns a column covers several bins, and each has to begin right
    // after the one before it ends.
    for (size_t x = 1; x < many.size(); ++x) EXPECT_EQ(many[x].first, many[x - 1].last + 1) << "no bin left out";
}

TEST(FrequencyAxis, ZoomKeepsTheReferenceFrequencyInPlace) {
    // 22050 Hz is the upper end of the axis, the edge case for zooming around a point.
    for (double ref : {50.0, 1000.0, 5000.0, 22050.0}) {
        analysis::FrequencyAxis a{1024, 331, 1, ref};
        double at1 = a.columnOf(ref);
        for (int z : {2, 4, 16}) {
            a.zoom = z;
            EXPECT_NEAR(a.columnOf(ref), at1, 1e-6) << ref << " Hz at zoom " << z;
            // The visible span shrinks with the zoom: 22050 Hz at zoom 1, 1378.125 Hz at zoom 16.
            EXPECT_NEAR(a.highHz() - a.lowHz(), kRate / 2 / z, 1e-6);
        }
    }
}

// ---- The VU needle.

TEST(VuMeter, AZeroVuSineReaches99PercentIn300MsAndOvershootsAboutOnePercent) {
    const double gain = -5;
    analysis::VuMeter vu(gain);
    // The amplitude makes up for the meter's gain: -5 dB needs a tone 10^(5/20), about 1.78, times
    // the reference peak to read 0 VU.
    double amplitude = analysis::VuMeter::kReferencePeak * std::pow(10.0, -gain / 20);
    auto s = stereoSine(1000, amplitude, 3 * 44100);
    double reached = -1, highest = 0;
    for (int ms = 0; ms < 3000; ++ms) {
        // Consecutive pieces of one tone, with no jump in phase between calls. 3000 pieces of 44
        // frames use 132000 of the 132300 made.
        vu.feed(s.data() + 2 * 44 * ms + 0, 44, 2);
        // Time is counted in frames, as 44 frames last 0.998 ms and not a full millisecond.
        double t = (ms + 1) * 44 / kRate;
        // Keeps only the first crossing; the swing back after the overshoot must not move it.
        if (reached < 0 && vu.deflection() >= 0.99) reached = t;
        highest = std::max(highest, vu.deflection());
    }
    EXPECT_NEAR(reached, 0.300, 0.030);
    EXPECT_GE(highest, 1.005);
    EXPECT_LE(highest, 1.015);
    EXPECT_NEAR(vu.vu(), 0.0, 0.05) << "settles at 0 VU";
}

TEST(VuMeter, ReadsMinusSixVuForHalfTheLevelAndRestsAtZero) {
    analysis::VuMeter vu(0);
    auto s = stereoSine(440, analysis::VuMeter::kReferencePeak / 2, 2 * 44100);
    vu.feed(s.data(), 2 * 44100, 2);
    // Half the amplitude is 20 * log10(0.5) = -6.02 dB, read after two seconds so that the needle
    // has settled.
    EXPECT_NEAR(vu.vu(), -6.02, 0.1);
    std::vector<float> silence(2 * 44100, 0.0f);
    vu.feed(silence.data(), 44100, 2);
    EXPECT_LT(vu.deflection(), 0.001);
}

// ---- The level bar.

TEST(PeakLevel, AttacksWithinTenMillisecondsAndFallsSteadily) {
    analysis::PeakLevel level(-3, 13.5);
    std::vector<float> silence(2 * 441, 0.0f);
    // Silence first, so the attack is measured from the bottom of the scale.
    level.feed(silence.data(), 441, 2, 0.01);
    EXPECT_LT(level.db(), -80);
    auto s = stereoSine(1000, 0.5, 441);
    // -6.02 dB for the amplitude of 0.5 and -3 dB of gain: about -9.02 dB.
    double target = 20 * std::log10(0.5) - 3;
    double t = 0;
    // At most ten blocks of 44 frames, 440 of the 441 made. A level still short by then fails the
    // check on its value below.
    for (int block = 0; block < 10 && level.db() < target - 0.5; ++block) {
        level.feed(s.data() + 2 * 44 * block, 44, 2, 44 / kRate);
        t += 44 / kRate;
    }
    EXPECT_LE(t, 0.010);
    EXPECT_NEAR(level.db(), target, 0.5);
    double start = level.db();
    for (int i = 0; i < 50; ++i) level.feed(silence.data(), 441, 2, 0.01);
    // 50 blocks of 10 ms are half a second, a fall of 6.75 dB from wherever the attack ended.
    EXPECT_NEAR(level.db(), start - 0.5 * 13.5, 0.01) << "half a second at 13.5 dB a second";
}

// ---- The scope's trigger.

TEST(ScopeTrigger, HoldsTheToneStillFromFrameToFrame) {
    // A fixed seed, so the noise is the same in each run.
    std::mt19937 rng(3);
    std::normal_distribution<float> noise(0.0f, 0.01f);
    const double hz = 441.37;  // a period of 99.9 samples: no whole number of samples
    const int frames = 1024, width = 331;
    auto s = stereoSine(hz, 0.6, 44100);
    for (auto& v : s) v += noise(rng);
    // Takes the 1024 frames that end at `end`, finds the trigger in them and returns the left
    // channel j samples after it. The trigger lies between samples, so the value is interpolated
    // linearly between two frames.
    auto traceAt = [&](int end, double j) {
        const float* w = s.data() + 2 * (end - frames);
        double t = analysis::risingTrigger(w, frames, 2, width, 0.05f);
        EXPECT_GE(t, 0.0);
        double x = t + j;
        int i = static_cast<int>(x);
        double f = x - i;
        return w[2 * i] * (1 - f) + w[2 * (i + 1)] * f;
    };
    // Frames 735 samples apart (60 a second) show the same wave at the same place.
    for (int end = 2000; end < 40000; end += 735) {
        for (double j : {0.0, 25.0, 50.0, 200.0}) {
            // The trigger sits on a rising zero crossing, so the wave j samples later is a sine
            // started at phase 0. With j = 25, about a quarter of the period, that is close to the
            // full 0.6.
            double expected = 0.6 * std::sin(2 * kPi * hz * j / kRate);
            EXPECT_NEAR(traceAt(end, j), expected, 0.05) << "end " << end << " sample " << j;
        }
    }
}

TEST(ScopeTrigger, RunsFreeWithoutACrossing) {
    std::vector<float> flat(2 * 1024, 0.3f);
    // A constant 0.3 never crosses upwards, and -1 is the answer for no trigger.
    EXPECT_EQ(analysis::risingTrigger(flat.data(), 1024, 2, 331, 0.05f), -1.0);
    // 100 frames cannot fill a trace 331 wide, which gives the same answer.
    EXPECT_EQ(analysis::risingTrigger(flat.data(), 100, 2, 331, 0.05f), -1.0);
}

}  // namespace

// Declared at the top, where the tests need it, but defined here because it uses windowName.
void analysis::PrintTo(WindowKind w, std::ostream* os) { *os << windowName(w); }
