// The whole chain (deck -> pitch -> mixer -> EQ -> limiter -> 16 bit) rendered
// offline on the virtual clock; every check is on the output samples.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

#include "engine/Engine.h"
#include "kit/VirtualClock.h"
#include "tests/support/CaseNames.h"
#include "tests/support/Commands.h"
#include "tests/support/Fixtures.h"

namespace {

// Files are written at this rate and every ms-to-frame expectation uses it, so one output frame
// stands for one song frame whenever the pitch is at 0.
constexpr int kRate = 44100;
// The mixer's block in frames, about 5.8 ms. Halts and seeks are expected to ramp over exactly one
// such block, so the ramp checks below are all in units of it.
constexpr int kBlock = 256;

// Rounds down: 7 ms is 308.7 frames and gives 308.
int64_t msToFrames(int64_t ms) { return ms * kRate / 1000; }
// The first frame at or after ms: where a seek to ms lands.
int64_t seekFrame(int64_t ms) { return (ms * kRate + 999) / 1000; }

// An offline engine capturing to memory, the output open and started, and
// the mixer's notifications recorded.
struct Rig {
    // Members are destroyed in reverse order, so the engine goes before the clock it was created
    // with.
    kit::VirtualClock clock;
    std::unique_ptr<engine::Engine> eng;
    // Input indexes in the order their notifications arrived, repeats included, so a test can
    // check order and count with one comparison.
    std::vector<int> finished;

    Rig() {
        eng = engine::Engine::createOffline(clock, {"", true});
        // The callback holds this Rig's address, so a Rig has to stay where it was built; the
        // tests keep it as a plain local.
        eng->waveMixer().onInputFinished = [this](int i) { finished.push_back(i); };
        eng->waveOut().open();
        eng->waveOut().start();
    }
    kit::AudioFile& deck(int i) { return eng->audioFile(i); }
    kit::WaveMixer& mixer() { return eng->waveMixer(); }
    // Channel c of the output, as ints.
    std::vector<int> channel(int c) const {
        // Captured samples are interleaved stereo, so c must be 0 or 1. Widening to int lets the
        // tests subtract neighbours and take absolute values without 16-bit overflow.
        const auto& pcm = eng->captured();
        std::vector<int> out(pcm.size() / 2);
        for (size_t i = 0; i < out.size(); ++i) out[i] = pcm[2 * i + static_cast<size_t>(c)];
        return out;
    }
    // Mixer frames rendered so far, for an output started at time 0 and never
    // paused: whole blocks up to now.
    int64_t mixed() const { return clock.nowMs() * kRate / 1000 / kBlock * kBlock; }
    // The count is the total since the Rig was built, not the number still to come; a test that
    // has already seen three notifications passes 4 to wait for the next.
    bool runUntilFinished(int count, int64_t maxMs) {
        return clock.advanceUntil([&] { return static_cast<int>(finished.size()) >= count; }, maxMs);
    }
};

// A sawtooth whose every sample names its frame (mod 30000), R the negation of L.
int16_t codeOf(int64_t frame) { return static_cast<int16_t>(frame % 30000 - 15000); }
std::vector<int16_t> codedSamples(int64_t frames) {
    std::vector<int16_t> s(static_cast<size_t>(frames) * 2);
    for (int64_t n = 0; n < frames; ++n) {
        s[2 * n] = codeOf(n);
        s[2 * n + 1] = static_cast<int16_t>(-codeOf(n));
    }
    return s;
}

// The amplitude is a fraction of full scale and must not exceed 1, or the cast to 16 bits would
// overflow; 0.8 peaks at about 26214. Both channels carry the same sine, starting at phase zero.
std::vector<int16_t> tone16(int64_t frames, double hz, double amplitude) {
    std::vector<int16_t> s(static_cast<size_t>(frames) * 2);
    for (int64_t n = 0; n < frames; ++n) {
        double v = amplitude * 32767.0 * std::sin(2 * std::numbers::pi * hz * static_cast<double>(n) / kRate);
        s[2 * n] = s[2 * n + 1] = static_cast<int16_t>(std::lround(v));
    }
    return s;
}

double rms(const std::vector<int>& x, int64_t from, int64_t frames) {
    double sum = 0;
    // A window reaching past the end is cut short and averaged over the frames it really has; an
    // empty one gives 0 instead of dividing by zero. A negative start is not caught, so callers
    // must leave enough output before the window.
    int64_t to = std::min<int64_t>(from + frames, static_cast<int64_t>(x.size()));
    for (int64_t i = from; i < to; ++i) sum += static_cast<double>(x[i]) * x[i];
    return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0.0;
}

// Frequency from rising zero crossings, interpolated, over [from, from + frames).
double frequency(const std::vector<int>& x, int64_t from, int64_t frames) {
    // Negative means no crossing seen yet, which works because crossing times are never below
    // zero.
    double first = -1, last = -1;
    int count = 0;
    for (int64_t i = from + 1; i < from + frames && i < static_cast<int64_t>(x.size()); ++i) {
        if (x[i - 1] < 0 && x[i] >= 0) {
            // The crossing is placed where the straight line between the two samples meets zero:
            // from -30 to 10 it lies 30/40 = 0.75 of a frame after the earlier one. The condition
            // above keeps the divisor positive.
            double t = static_cast<double>(i - 1) + static_cast<double>(-x[i - 1]) / (x[i] - x[i - 1]);
            // The first crossing only opens the measurement, so count holds whole periods, not
            // crossings. Counting it too would read one period too many.
            if (first < 0)
                first = t;
            else
                ++count;
            last = t;
        }
    }
    return count > 0 ? count * kRate / (last - first) : 0.0;
}

// Gives -1 for silence, so adding 1 to the result is the sounding length in every case, 0
// included.
int64_t lastNonZero(const std::vector<int>& x) {
    for (int64_t i = static_cast<int64_t>(x.size()) - 1; i >= 0; --i)
        if (x[i] != 0) return i;
    return -1;
}
// The start index lets a caller skip sound it already knows about and find where the next stretch
// begins; -1 means there is none.
int64_t firstNonZero(const std::vector<int>& x, int64_t from = 0) {
    for (int64_t i = from; i < static_cast<int64_t>(x.size()); ++i)
        if (x[i] != 0) return i;
    return -1;
}

// GoogleTest builds a new fixture object for each test, so each gets its own temporary directory
// and file names can repeat between tests.
class Chain : public ::testing::Test {
protected:
    std::string wav16(const std::string& name, const std::vector<int16_t>& samples) {
        std::string path = dir.file(name);
        // An ASSERT would not compile here: it returns without a value, and this method returns a
        // string.
        EXPECT_TRUE(fixtures::writeWav16(path, samples, 2, kRate));
        return path;
    }
    fixtures::TempDir dir;
};

// ---- bit identity and the limiter ----

class BitIdentity : public Chain, public ::testing::WithParamInterface<int> {};

TEST_P(BitIdentity, SongComesOutUnchangedAndAligned) {
    const int deck = GetParam();
    // 44877 frames is 175 blocks and 77 frames over, so the song ends inside a block and the rest
    // of that block has to come out as zeros.
    auto samples = fixtures::noise16(kRate + 777, 2, 11);
    Rig rig;
    rig.deck(deck).setFileName(wav16("n.wav", samples));
    rig.mixer().setInputStopped(deck, false);
    ASSERT_TRUE(rig.runUntilFinished(1, 5000));
    // Runs on past the notification so that there is output after the song for the second loop to
    // check.
    rig.clock.advance(50);
    ASSERT_TRUE(rig.eng->finishOutput());
    const auto& out = rig.eng->captured();
    ASSERT_GE(out.size(), samples.size());
    // Equality from output frame 0 also rules out any latency and any ramp when a song starts from
    // its first frame.
    for (size_t i = 0; i < samples.size(); ++i)
        ASSERT_EQ(out[i], samples[i]) << "sample " << i << " (frame " << i / 2 << ")";
    for (size_t i = samples.size(); i < out.size(); ++i) ASSERT_EQ(out[i], 0) << "after the song, sample " << i;
    EXPECT_EQ(rig.finished, std::vector<int>{deck});
    EXPECT_TRUE(rig.mixer().inputStopped(deck));
}

INSTANTIATE_TEST_SUITE_P(EitherDeck, BitIdentity, ::testing::Values(0, 1),
                         [](const auto& i) { return "Deck" + std::to_string(i.param); });

TEST_F(Chain, TwoLoudSongsAreLimitedNeverWrapped) {
    // Each at 80 % of full scale, in phase: the sum would reach 160 %.
    auto a = tone16(kRate, 200, 0.8);
    Rig rig;
    rig.deck(0).setFileName(wav16("a.wav", a));
    rig.deck(1).setFileName(wav16("b.wav", a));
    rig.mixer().setInputStopped(0, false);
    rig.mixer().setInputStopped(1, false);
    ASSERT_TRUE(rig.runUntilFinished(2, 5000));
    rig.eng->finishOutput();
    auto left = rig.channel(0);
    ASSERT_GE(left.size(), a.size() / 2);
    int peak = 0;
    for (size_t n = 0; n < a.size() / 2; ++n) {
        int src = a[2 * n];
        peak = std::max(peak, std::abs(left[n]));
        ASSERT_LE(left[n], 32767);
        // Wrapping would flip the sign at the peaks.
        if (std::abs(src) > 8000) {
            ASSERT_EQ(left[n] > 0, src > 0) << "frame " << n;
        }
    }
    EXPECT_GT(peak, 30000) << "limited, not muted";
}

// ---- input stopped, finishing ----

TEST_F(Chain, HaltMidSongThenResumeContinuesWhereItWas) {
    const int64_t frames = 2 * kRate;
    Rig rig;
    rig.deck(0).setFileName(wav16("c.wav", codedSamples(frames)));
    rig.mixer().setInputStopped(0, false);
    rig.clock.advance(500);
    rig.mixer().setInputStopped(0, true);
    EXPECT_TRUE(rig.mixer().inputStopped(0));
    const int64_t haltedAt = rig.mixed();
    // Longer than one block, so the ramp-down block has been rendered before the position is read.
    // Reading it straight after the halt could catch the deck still moving.
    rig.clock.advance(10);
    const int32_t posHalted = rig.deck(0).position();
    rig.clock.advance(300);
    EXPECT_EQ(rig.deck(0).position(), posHalted) << "a halted deck does not move";
    EXPECT_TRUE(rig.finished.empty()) << "halting is not finishing";
    rig.mixer().setInputStopped(0, false);
    EXPECT_FALSE(rig.mixer().inputStopped(0));
    ASSERT_TRUE(rig.runUntilFinished(1, 5000));
    EXPECT_TRUE(rig.mixer().inputStopped(0)) << "reads true after the run-out";
    rig.clock.advance(100);
    rig.eng->finishOutput();

    auto left = rig.channel(0);
    // Up to the halt the song plays exactly; then one ramp block, then silence.
    for (int64_t n = 0; n < haltedAt; ++n) ASSERT_EQ(left[n], codeOf(n)) << n;
    // The halt takes effect at the next block boundary: haltedAt is 22016, the ramp fills that
    // block, and silence starts at 22272.
    const int64_t silenceFrom = haltedAt + kBlock;
    for (int64_t n = haltedAt; n < silenceFrom; ++n) {
        ASSERT_LE(std::abs(left[n]), std::abs(codeOf(n))) << "ramp down " << n;
        // A ramp may scale a sample down to 0 but must not flip its sign. The codes in both ramp
        // blocks run from 7016 to 7527, so no zero here comes from the song itself.
        ASSERT_TRUE(left[n] == 0 || (left[n] > 0) == (codeOf(n) > 0)) << n;
    }
    int64_t resumedAt = firstNonZero(left, silenceFrom);
    // The halt lasted 310 ms; asking for 250 leaves room for block rounding and the ramp.
    ASSERT_GT(resumedAt, silenceFrom + msToFrames(250));
    // Every song frame heard exactly once: the ramp-in block continues at the
    // frame after the ramp-down block, then full level.
    const int64_t songFrame = silenceFrom;
    for (int64_t k = 0; k < kBlock; ++k) {
        int src = codeOf(songFrame + k), got = left[resumedAt + k];
        ASSERT_LE(std::abs(got), std::abs(src)) << k;
        ASSERT_TRUE(got == 0 || (got > 0) == (src > 0)) << k;
    }
    const int64_t fullFrom = resumedAt + kBlock;
    for (int64_t k = 0; songFrame + kBlock + k < frames; ++k)
        ASSERT_EQ(left[fullFrom + k], codeOf(songFrame + kBlock + k)) << "song frame " << songFrame + kBlock + k;
    // The song's last frame, 88199, has code 13199, so its end shows up as the last non-zero
    // sample. An end that is late or early means frames were repeated or lost during the halt.
    EXPECT_EQ(lastNonZero(left) + 1, fullFrom + frames - songFrame - kBlock);
    EXPECT_EQ(rig.finished, std::vector<int>{0}) << "exactly one notification";
}

TEST_F(Chain, FinishIsReportedOncePerRunOutWithTheInputsIndex) {
    Rig rig;
    std::string a = wav16("a.wav", tone16(kRate / 2, 440, 0.3));
    std::string b = wav16("b.wav", tone16(kRate, 440, 0.3));
    rig.deck(0).setFileName(a);
    rig.deck(1).setFileName(b);
    // Deck 1 starts first but holds the longer song, so the notifications must follow the order of
    // running out, not of starting.
    rig.mixer().setInputStopped(1, false);
    rig.mixer().setInputStopped(0, false);
    ASSERT_TRUE(rig.runUntilFinished(1, 3000));
    EXPECT_EQ(rig.finished, std::vector<int>{0});
    EXPECT_TRUE(rig.mixer().inputStopped(0));
    EXPECT_FALSE(rig.mixer().inputStopped(1));
    ASSERT_TRUE(rig.runUntilFinished(2, 3000));
    // A second of extra time would expose a notification being repeated for a deck that stays at
    // its end.
    rig.clock.advance(1000);
    EXPECT_EQ(rig.finished, (std::vector<int>{0, 1}));
    // Starting a deck whose song has run out finishes again, once.
    rig.mixer().setInputStopped(0, false);
    rig.clock.advance(100);
    EXPECT_EQ(rig.finished, (std::vector<int>{0, 1, 0}));
    // A new file rewinds the deck and plays it whole.
    rig.deck(0).setFileName(a);
    EXPECT_EQ(rig.deck(0).position(), 0);
    rig.mixer().setInputStopped(0, false);
    rig.clock.advance(200);
    EXPECT_GT(rig.deck(0).position(), 150);
    // The fourth notification overall; three have been recorded already.
    ASSERT_TRUE(rig.runUntilFinished(4, 3000));
    EXPECT_EQ(rig.finished.back(), 0);
}

TEST_F(Chain, RefusedFileReadsBackEmptyAndItsInputFinishesAtOnce) {
    // The name ends in .wav but the content is text, so the refusal has to come from the content.
    std::string text = dir.file("notes.wav");
    fixtures::writeBytes(text, "this is not audio at all");
    Rig rig;
    rig.deck(1).setFileName(text);
    EXPECT_EQ(rig.deck(1).fileName(), "");
    EXPECT_EQ(rig.deck(1).duration(), 0);
    rig.mixer().setInputStopped(1, false);
    rig.clock.advance(50);
    EXPECT_EQ(rig.finished, std::vector<int>{1});
    EXPECT_TRUE(rig.mixer().inputStopped(1));
}

// ---- fades, seeks, pause ----

TEST_F(Chain, EndAfterFadesWithEqualPowerAndFinishesOnTime) {
    const double amp = 0.5;
    Rig rig;
    // Five seconds long, so a finish about two seconds in can only come from endAfter and not from
    // the song's own end.
    rig.deck(0).setFileName(wav16("t.wav", tone16(5 * kRate, 441, amp)));
    rig.mixer().setInputStopped(0, false);
    rig.clock.advance(1000);
    rig.deck(0).endAfter(1000);
    const int64_t fadeFrom = rig.mixed();  // the next block fades
    const int64_t calledAt = rig.clock.nowMs();
    ASSERT_TRUE(rig.runUntilFinished(1, 3000));
    const int64_t finishedAt = rig.clock.nowMs();
    rig.clock.advance(200);
    rig.eng->finishOutput();
    auto left = rig.channel(0);

    const int64_t fade = kRate;  // 1000 ms
    const double full = rms(left, fadeFrom - 4410, 4410);
    // A sine's RMS is its peak over the square root of 2, here about 11585. This confirms the
    // reference level before the fade is measured against it.
    EXPECT_NEAR(full, amp * 32767 / std::sqrt(2.0), 20);
    // A 441 Hz tone: 500-frame windows hold five whole periods.
    double prev = full * 1.001;
    for (int64_t w = fadeFrom; w + 500 <= fadeFrom + fade; w += 500) {
        double r = rms(left, w, 500);
        ASSERT_LE(r, prev + 1.0) << "the level only falls, window at " << w - fadeFrom;
        prev = r;
    }
    // The window is centred on the midpoint. An equal-power fade follows a cosine, and cos(pi/4) =
    // 0.707 is -3.01 dB; a linear fade would read about -6 dB.
    const double mid = 20 * std::log10(rms(left, fadeFrom + fade / 2 - 250, 500) / full);
    EXPECT_NEAR(mid, -3.01, 0.3) << "equal power: -3 dB half way";
    const double quarter = 20 * std::log10(rms(left, fadeFrom + fade / 4 - 250, 500) / full);
    // A quarter of the way in, the gain is cos(pi/8) = 0.924, about -0.69 dB. Together with the
    // midpoint this pins the shape of the curve, not just one value.
    EXPECT_NEAR(quarter, 20 * std::log10(std::cos(std::numbers::pi / 8)), 0.3);
    EXPECT_NEAR(static_cast<double>(lastNonZero(left)), static_cast<double>(fadeFrom + fade), kBlock);
    // Two blocks last about 11.6 ms, so the tolerance covers block rounding at both ends of the
    // fade.
    EXPECT_NEAR(static_cast<double>(finishedAt - calledAt), 1000.0, 12.0);
    EXPECT_EQ(rig.finished, std::vector<int>{0});
}

struct SeekCase {
    const char* name;
    bool whilePlaying;
    int32_t toMs;
};

class Seek : public Chain, public ::testing::WithParamInterface<SeekCase> {};

TEST_P(Seek, OutputContinuesFromTheExactFrame) {
    const SeekCase c = GetParam();
    const int64_t frames = 3 * kRate;
    Rig rig;
    rig.deck(0).setFileName(wav16("c.wav", codedSamples(frames)));
    if (c.whilePlaying) {
        rig.mixer().setInputStopped(0, false);
        rig.clock.advance(500);
    }
    const int64_t seekAt = rig.mixed();
    rig.deck(0).setPosition(c.toMs);
    // The new position must read back at once, before any block has been rendered from it.
    EXPECT_EQ(rig.deck(0).position(), c.toMs);
    if (!c.whilePlaying) rig.mixer().setInputStopped(0, false);
    rig.clock.advance(200);
    rig.eng->finishOutput();
    auto left = rig.channel(0);
    const int64_t target = seekFrame(c.toMs);
    // When playing, the old place fades out over one block; the new one fades
    // in over the next (the song does not restart from its first frame).
    const int64_t fadeIn = seekAt + (c.whilePlaying ? kBlock : 0);
    for (int64_t k = 0; k < kBlock; ++k) {
        int src = codeOf(target + k), got = left[fadeIn + k];
        ASSERT_LE(std::abs(got), std::abs(src)) << k;
        ASSERT_TRUE(got == 0 || (got > 0) == (src > 0)) << k;
    }
    // Three blocks at full level, compared exactly: a seek one frame off would shift every code by
    // 1.
    for (int64_t k = kBlock; k < 4 * kBlock; ++k)
        ASSERT_EQ(left[fadeIn + k], codeOf(target + k)) << "output frame " << fadeIn + k;
    EXPECT_GT(rig.deck(0).position(), c.toMs + 150);
}

// GoogleTest finds this through the type's namespace; without it a failing case would be printed
// as raw bytes.
void PrintTo(const SeekCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Cases, Seek,
                         ::testing::Values(SeekCase{"Halted", false, 1234}, SeekCase{"Playing", true, 2000},
                                           SeekCase{"PlayingBackToStart", true, 0}, SeekCase{"HaltedOddMs", false, 7}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Chain, PauseIsQuickAndClickFreeAndResumeGoesOn) {
    const double amp = 0.5, hz = 1000;
    Rig rig;
    rig.deck(0).setFileName(wav16("t.wav", tone16(4 * kRate, hz, amp)));
    rig.mixer().setInputStopped(0, false);
    // Not a whole number of blocks, so the pause arrives partway through one.
    rig.clock.advance(1003);
    const int64_t pausedAt = rig.mixed();
    const int32_t posAtPause = rig.deck(0).position();
    rig.eng->waveOut().pause();
    rig.clock.advance(500);
    // The tolerance is a little over one block, since the block under way may still move the
    // position.
    EXPECT_NEAR(rig.deck(0).position(), posAtPause, 7) << "paused: the song holds still";
    // The same arithmetic as mixed(), but for another quantity: mixer frames stand still during
    // the pause, while the captured output goes on with silence, so here elapsed time gives the
    // output frame.
    const int64_t resumedAt = rig.clock.nowMs() * kRate / 1000 / kBlock * kBlock;
    rig.eng->waveOut().resume();
    rig.clock.advance(500);
    rig.eng->finishOutput();
    auto left = rig.channel(0);
    // The file's timeline is elapsed time, silence included.
    EXPECT_NEAR(static_cast<double>(left.size()), 2003.0 * kRate / 1000, kBlock + 80);
    // A quarter of the output buffer, in frames; the pause and the resume may each take up to this
    // long to be heard.
    const int period = rig.eng->waveOut().bufferSize() / 4;
    // Silent from one period after the pause until the resume; sound again
    // within a period of it.
    for (int64_t n = pausedAt + period; n < resumedAt - period; ++n)
        ASSERT_EQ(left[n], 0) << "paused within a period, " << n;
    const int64_t back = firstNonZero(left, pausedAt + period);
    EXPECT_GE(back, resumedAt - period);
    EXPECT_LE(back, resumedAt + period);
    // The steepest step between neighbours in a 1000 Hz sine at half scale, about 2334. Cutting
    // off at a peak would jump by about 16383, so a click stands out clearly.
    const double slope = 2 * std::numbers::pi * hz / kRate * amp * 32767;
    int worst = 0;
    for (size_t n = 1; n < left.size(); ++n) worst = std::max(worst, std::abs(left[n] - left[n - 1]));
    EXPECT_LE(worst, slope + 60) << "no click";
    EXPECT_GT(rms(left, back + 2000, 4410), 0.9 * amp * 32767 / std::sqrt(2.0)) << "playing again";
}

// ---- pitch and volume ----

struct PitchCase {
    // Percent of speed change: 10 turns 440 Hz into 484 Hz, and -10 turns it into 396.
    float amount;
    double hz;
};
class PitchTone : public Chain, public ::testing::WithParamInterface<PitchCase> {};

TEST_P(PitchTone, ToneComesOutAtTheVariedSpeed) {
    const PitchCase c = GetParam();
    Rig rig;
    rig.deck(0).setFileName(wav16("t.wav", tone16(3 * kRate, 440, 0.5)));
    rig.eng->pitch(0).setAmount(c.amount);
    EXPECT_FLOAT_EQ(rig.eng->pitch(0).amount(), c.amount);
    rig.mixer().setInputStopped(0, false);
    ASSERT_TRUE(rig.runUntilFinished(1, 5000));
    rig.eng->finishOutput();
    auto left = rig.channel(0);
    // Measures from 0.5 s to 1.5 s, which lies inside even the shortest output: at +20 % the 3 s
    // song lasts 2.5 s.
    EXPECT_NEAR(frequency(left, kRate / 2, kRate), c.hz, 0.5);
    // Varispeed: the song is over in its length divided by the speed.
    double expectEnd = 3.0 * kRate / (1 + c.amount / 100);
    EXPECT_NEAR(static_cast<double>(lastNonZero(left)), expectEnd, 600);
}

// Test names may hold only letters, digits and underscores, so a raw "-10" could not be used as a
// case name.
std::string caseName(const PitchCase& c) { return fixtures::signedName(c.amount); }
void PrintTo(const PitchCase& c, std::ostream* os) { *os << caseName(c); }

INSTANTIATE_TEST_SUITE_P(Amounts, PitchTone,
                         ::testing::Values(PitchCase{10.0f, 484.0}, PitchCase{-10.0f, 396.0}, PitchCase{0.0f, 440.0},
                                           PitchCase{20.0f, 528.0}),
                         fixtures::ByCaseName());

struct VolumeCase {
    // 32768 is unity gain and the scale is linear, so 16384 halves the level.
    int32_t volume;
    double gain;
};
class Volume : public Chain, public ::testing::WithParamInterface<VolumeCase> {};

TEST_P(Volume, MasterVolumeScalesTheOutput) {
    const VolumeCase c = GetParam();
    Rig rig;
    rig.deck(0).setFileName(wav16("t.wav", tone16(2 * kRate, 441, 0.5)));
    rig.mixer().setInputStopped(0, false);
    rig.clock.advance(300);
    const int64_t changedAt = rig.mixed();
    rig.mixer().setVolume(c.volume);
    EXPECT_EQ(rig.mixer().volume(), c.volume);
    // The 2 s song is still playing when the output is read, so both RMS windows lie on steady
    // tone and the ratio shows the volume alone.
    rig.clock.advance(500);
    auto left = rig.channel(0);
    const double before = rms(left, changedAt - 4410, 4410);
    const double after = rms(left, changedAt + 441, 4410);  // past the ramp
    EXPECT_NEAR(after / before, c.gain, 0.003);
    int worst = 0;
    for (size_t n = 1; n < left.size(); ++n) worst = std::max(worst, std::abs(left[n] - left[n - 1]));
    // The limit is the full-level tone's own steepest step, about 1029, plus 60. A volume drop
    // applied in one step near a peak would exceed it.
    EXPECT_LE(worst, 2 * std::numbers::pi * 441 / kRate * 0.5 * 32767 + 60) << "the change is smoothed";
}

std::string caseName(const VolumeCase& c) { return "Volume" + std::to_string(c.volume); }
void PrintTo(const VolumeCase& c, std::ostream* os) { *os << caseName(c); }

INSTANTIATE_TEST_SUITE_P(Levels, Volume,
                         ::testing::Values(VolumeCase{16384, 0.5}, VolumeCase{8192, 0.25}, VolumeCase{0, 0.0},
                                           VolumeCase{32768, 1.0}),
                         fixtures::ByCaseName());

// ---- broken files mid-play ----

struct BreakCase {
    const char* name;
    bool truncate;  // else delete
};
class BrokenMidPlay : public Chain, public ::testing::WithParamInterface<BreakCase> {};

TEST_P(BrokenMidPlay, SongEndsAndReportsFinished) {
    const BreakCase c = GetParam();
    std::string path = wav16("t.wav", tone16(6 * kRate, 441, 0.5));
    Rig rig;
    rig.deck(0).setFileName(path);
    rig.mixer().setInputStopped(0, false);
    rig.clock.advance(1000);
    if (c.truncate)
        ASSERT_EQ(::truncate(path.c_str(), 44 + 2 * 4 * kRate), 0);  // keeps 2 s
    else
        ASSERT_EQ(std::remove(path.c_str()), 0);
    // The limit covers the 5 s still left of the song, because on POSIX systems a deleted file
    // stays readable through a handle that is already open.
    ASSERT_TRUE(rig.runUntilFinished(1, 8000));
    EXPECT_EQ(rig.finished, std::vector<int>{0});
    EXPECT_TRUE(rig.mixer().inputStopped(0));
    if (c.truncate) {
        EXPECT_LT(rig.clock.nowMs(), 3000) << "ends where the file now ends";
    }
    rig.clock.advance(500);
    EXPECT_EQ(rig.finished.size(), 1u);
}

void PrintTo(const BreakCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Ways, BrokenMidPlay,
                         ::testing::Values(BreakCase{"Truncated", true}, BreakCase{"Deleted", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the overlap the auto-mix starts ----

class Overlap : public Chain, public ::testing::WithParamInterface<int> {};

TEST_P(Overlap, SecondSongStartsMixTimeBeforeTheFirstEnds) {
    const int mixMs = GetParam();
    // Song A only on the left, song B only on the right, never zero, so both
    // edges can be read off the output.
    const int64_t lenA = 6 * kRate + 123, lenB = 4 * kRate;
    std::vector<int16_t> a(static_cast<size_t>(lenA) * 2, 0), b(static_cast<size_t>(lenB) * 2, 0);
    for (int64_t n = 0; n < lenA; ++n) a[2 * n] = static_cast<int16_t>(1000 + n % 97);
    for (int64_t n = 0; n < lenB; ++n) b[2 * n + 1] = static_cast<int16_t>(-2000 - n % 89);
    Rig rig;
    rig.deck(0).setFileName(wav16("a.wav", a));
    rig.deck(1).setFileName(wav16("b.wav", b));
    rig.mixer().setInputStopped(1, true);
    rig.mixer().setInputStopped(0, false);
    // The auto-mix: every 10 ms, start the other deck once past length - mix time.
    bool started = false;
    int32_t posAtTrigger = 0;
    rig.clock.startTimer(10, [&] {
        // The position condition stays true after the trigger, so the flag is what limits this to
        // one start. Without it deck 1 would be started again after running out and finish a
        // second time.
        if (!started && rig.deck(0).position() > rig.deck(0).duration() - mixMs) {
            posAtTrigger = rig.deck(0).position();
            rig.mixer().setInputStopped(1, false);
            started = true;
        }
    });
    ASSERT_TRUE(rig.runUntilFinished(2, 15000));
    rig.eng->finishOutput();
    auto left = rig.channel(0), right = rig.channel(1);
    const int64_t lastA = lastNonZero(left), onsetB = firstNonZero(right);
    ASSERT_EQ(lastA, lenA - 1) << "song A whole and aligned";
    const int64_t overlap = lastA + 1 - onsetB;
    RecordProperty("overlap_frames", static_cast<int>(overlap));
    // Exact against the position the tick read (ms rounding only)...
    const int64_t told = msToFrames(rig.deck(0).duration() - posAtTrigger);
    // Position and duration are each whole milliseconds, so each can be off by up to 44.1 frames.
    EXPECT_NEAR(static_cast<double>(overlap), static_cast<double>(told), 2 * 44.1 + 1);
    // ...so the overlap is the mix time, short by at most one tick and one block.
    const int64_t want = msToFrames(mixMs);
    EXPECT_LE(overlap, want + kBlock);
    // A 10 ms tick is 441 frames. For a 1000 ms mix the overlap must therefore lie between 43403
    // and 44356 frames.
    EXPECT_GE(overlap, want - 441 - kBlock);
    // Song B plays whole from its first sample.
    for (int64_t n = 0; n < lenB; ++n) ASSERT_EQ(right[onsetB + n], b[2 * n + 1]) << n;
    EXPECT_EQ(rig.finished, (std::vector<int>{0, 1}));
}

INSTANTIATE_TEST_SUITE_P(MixTimes, Overlap, ::testing::Values(280, 1000, 2500, 3500),
                         [](const auto& i) { return std::to_string(i.param) + "ms"; });

// ---- probe and deck agree; the display tap ----

TEST_F(Chain, ProbeAndDeckReportTheSameLength) {
    Rig rig;
    // Chosen around the rounding of whole milliseconds: 1 frame reads 0 ms, 44099 reads 999, 44100
    // reads 1000 and 123457 reads 2799.
    for (int64_t frames : {int64_t{1}, int64_t{44099}, int64_t{44100}, int64_t{123457}}) {
        std::string path = wav16("l" + std::to_string(frames) + ".wav", tone16(frames, 300, 0.1));
        rig.eng->tempFile().setFileName(path);
        rig.deck(0).setFileName(path);
        EXPECT_EQ(rig.eng->tempFile().fileName(), path);
        EXPECT_EQ(rig.eng->tempFile().duration(), frames * 1000 / kRate);
        EXPECT_EQ(rig.deck(0).duration(), rig.eng->tempFile().duration());
    }
    // Follows a successful probe in the same object, so name and length must be cleared and not
    // left over from the last good file.
    rig.eng->tempFile().setFileName(dir.file("missing.wav"));
    EXPECT_EQ(rig.eng->tempFile().fileName(), "");
    EXPECT_EQ(rig.eng->tempFile().duration(), 0);
}

TEST_F(Chain, TapGivesTheLatestHeardFramesOnlyWhenAttached) {
    Rig rig;
    auto song = codedSamples(kRate);
    rig.deck(0).setFileName(wav16("c.wav", song));
    rig.mixer().setInputStopped(0, false);
    auto& tap = rig.eng->connector();
    std::vector<float> buf(2 * 512, 7.0f);
    rig.clock.advance(100);
    EXPECT_EQ(tap.latest(buf.data(), 512), 0) << "nothing attached, nothing copied";
    tap.setControl(kit::Connector::OscopeSlot, "Oscope");
    EXPECT_EQ(tap.control(kit::Connector::OscopeSlot), "Oscope");
    rig.clock.advance(100);
    ASSERT_EQ(tap.latest(buf.data(), 512), 512);
    // The song started at output frame 0 and never paused, so output frame numbers are song frame
    // numbers and the last 512 captured frames have known codes.
    const int64_t end = static_cast<int64_t>(rig.eng->captured().size() / 2);
    for (int k = 0; k < 512; ++k)
        ASSERT_FLOAT_EQ(buf[2 * k] * 32768.0f, static_cast<float>(codeOf(end - 512 + k))) << k;
    tap.setControl(kit::Connector::OscopeSlot, "");
    EXPECT_EQ(tap.latest(buf.data(), 512), 0);
}

// ---- corvane-mix --probe ----

fixtures::Ran runMix(const std::string& args) {
    // The arguments are joined on as plain text, so callers have to quote paths themselves.
    return fixtures::runCommand(std::string(CORVANE_MIX_BIN) + " " + args, "/dev/null");
}

TEST_F(Chain, ProbeCommandPrintsLengthsAndRefusals) {
    // 88641 frames at 44100 Hz is exactly 2010 ms, the figure expected below for both the WAV and
    // the MP3.
    std::string good = wav16("good.wav", tone16(88200 + 441, 440, 0.3));
    std::string empty = dir.file("empty.wav"), text = dir.file("text.mp3"), junk = dir.file("junk.wav");
    fixtures::writeBytes(empty, "");
    fixtures::writeBytes(text, "hello, this is text\n");
    std::string header = fixtures::readBytes(good).substr(0, 60);  // header, hardly any data
    // Opens like a real WAV file, but the size and every field of its format chunk are 0xff bytes,
    // so a parser that believed them would run far past the end.
    fixtures::writeBytes(junk, std::string("RIFF\xff\xff\xff\x7fWAVEfmt ", 16) + std::string(64, '\xff'));
    std::string cut = dir.file("cut.wav");
    fixtures::writeBytes(cut, header);
    // The cut file goes last because its result may vary; everything before it can then be
    // compared as one fixed prefix.
    std::vector<std::string> args = {good, empty, text, junk, dir.file("missing.wav"), dir.path(), cut};
    std::string expected = "2010\t" + good + "\nrejected\t" + empty + "\nrejected\t" + text + "\nrejected\t" + junk +
                           "\nrejected\t" + dir.file("missing.wav") + "\nrejected\t" + dir.path() + "\n";
    std::string line;
    for (auto& a : args) line += "'" + a + "' ";
    fixtures::Ran r = runMix("--probe " + line);
    EXPECT_EQ(r.status, 0);
    // The header-only file may be refused or accepted as a few frames; it never crashes.
    ASSERT_EQ(r.out.substr(0, expected.size()), expected);
    std::string rest = r.out.substr(expected.size());
    // 60 bytes leave 16 after the header, which is 4 frames or 0.09 ms, so an accepted file prints
    // 0.
    EXPECT_TRUE(rest == "rejected\t" + cut + "\n" || rest == "0\t" + cut + "\n") << rest;

    // The MP3 part runs only where the encoder is available. MP3 encoding pads the start and end,
    // so an equal length shows that the padding is left out of the count.
    if (fixtures::haveLame()) {
        std::string mp3 = dir.file("good.mp3");
        ASSERT_TRUE(fixtures::lameEncode(good, mp3, "-b 128"));
        fixtures::Ran m = runMix("--probe '" + mp3 + "'");
        EXPECT_EQ(m.status, 0);
        EXPECT_EQ(m.out, "2010\t" + mp3 + "\n") << "gapless: the MP3 is as long as its WAV";
    }
}

TEST_F(Chain, MixCommandWithoutAValidCommandLinePrintsUsage) {
    // In turn: no arguments, a probe without files, an unknown option, and an option lacking its
    // value.
    for (const char* args : {"", "--probe", "--bogus", "-o"}) {
        fixtures::Ran r = runMix(args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_EQ(r.out, "") << "usage goes to stderr";
    }
}

}  // namespace
