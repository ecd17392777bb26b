// The whole player on the real-time path: Painel with the device engine
// through SDL's disk driver (a device paced by the wall clock, written to a
// file), its timers on a loop that follows the wall clock. The auto-mix's
// overlaps come out as long as on the virtual clock, and Next starts the new
// song at the very frame the old one begins to fade.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "engine/Engine.h"
#include "kit/VirtualClock.h"
#include "player/shell/Painel.h"
#include "tests/player/MixSignals.h"
#include "tests/support/CaseNames.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Timing.h"

using namespace testing_support;
using namespace std::chrono_literals;

namespace {

// A song on one channel only, never zero there, so where it plays can be read
// off the output; `base` tells the songs on the same channel apart.
std::string oneSided(const fixtures::TempDir& dir, const std::string& name, int ms, int channel, int base) {
    const int64_t frames = int64_t{ms} * kMixRate / 1000;
    std::vector<int16_t> s(static_cast<size_t>(frames) * 2, 0);
    for (int64_t n = 0; n < frames; ++n) s[2 * n + channel] = static_cast<int16_t>(base + n % 97);
    std::string path = dir.file(name);
    fixtures::writeWav16(path, s, 2, kMixRate);
    return path;
}

using fixtures::timingCheckable;

// The player on the device engine, its loop moved on with the wall clock as a
// window's would be; what the device played is read back from the disk driver's file.
// Whether the machine was busy while it played goes to `take`.
class LivePlayer {
public:
    LivePlayer(int bufferPosition, fixtures::Take& take) : take_(take) {
        raw_ = out_.file("out.raw");
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", raw_.c_str(), 1);
        engine_ = engine::Engine::createDevice(loop_, engine::OutputChoice::Sdl);
        painel_ =
            std::make_unique<player::Painel>(player::PainelHost{loop_, *engine_, nullptr, "", [] { return "12:34"; }});
        painel_->load();
        if (bufferPosition != painel_->BufferSwitch.position()) painel_->BufferSwitch.userClick(bufferPosition);
        start_ = std::chrono::steady_clock::now();
    }
    ~LivePlayer() {
        noteTheMachine();
        painel_.reset();
        engine_.reset();
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
    }
    player::Painel& p() { return *painel_; }
    engine::Engine& engine() { return *engine_; }

    // Lists the song, presses PLAY and lets it play for ms; false if the song was refused.
    bool playFor(const std::string& song, int64_t ms) {
        if (!addSong(*painel_, song)) return false;
        painel_->PLAY.userClick();
        pump(ms);
        return true;
    }

    // Runs the loop's timers and events on time until pred() holds or maxMs pass.
    bool pumpUntil(const std::function<bool()>& pred, int64_t maxMs) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
        while (std::chrono::steady_clock::now() < until) {
            const auto asleep = std::chrono::steady_clock::now();
            std::this_thread::sleep_for(200us);
            stalledMs_ = std::max(
                stalledMs_,
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - asleep - 200us).count());
            int64_t wall =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_)
                    .count();
            if (wall > loop_.nowMs()) loop_.advance(wall - loop_.nowMs());
            loop_.runPosted();
            if (pred()) return true;
        }
        return false;
    }
    void pump(int64_t ms) {
        pumpUntil([] { return false; }, ms);
    }
    // What the device has been given so far, in frames (what its driver has
    // written out: up to a stdio buffer behind).
    int64_t framesWritten() const {
        std::error_code e;
        auto bytes = std::filesystem::file_size(raw_, e);
        return e ? 0 : static_cast<int64_t>(bytes / 4);
    }
    // Closes the device and gives back what it played, interleaved stereo.
    std::vector<int16_t> played() {
        noteTheMachine();
        painel_->unload();
        return fixtures::readPcm16(raw_);
    }
    // Runs the loop ms more, then gives back what the device played, with no
    // underrun expected; where timing is not checkable the test is marked
    // skipped instead (the caller returns on unchecked()).
    std::vector<int16_t> playedOnTime(int64_t ms) {
        pump(ms);
        const int64_t underruns = engine_->underruns();
        std::vector<int16_t> pcm = played();
        std::string why;
        unchecked_ = !timingCheckable(why);
        if (!unchecked_)
            EXPECT_EQ(underruns, 0);
        else
            [&] { GTEST_SKIP() << why; }();  // GTEST_SKIP returns from where it stands
        return pcm;
    }
    bool unchecked() const { return unchecked_; }

private:
    void noteTheMachine() {
        if (take_.heldUp.empty())
            take_.heldUp = fixtures::busyMachine(
                stalledMs_ > 5.0 ? "a 0.2 ms sleep of the loop took " + std::to_string(stalledMs_) + " ms" : "");
    }

    fixtures::Take& take_;
    double stalledMs_ = 0;
    bool unchecked_ = false;
    fixtures::TempDir out_;
    std::string raw_;
    kit::VirtualClock loop_;
    std::unique_ptr<engine::Engine> engine_;
    std::unique_ptr<player::Painel> painel_;
    std::chrono::steady_clock::time_point start_;
};

struct LiveCase {
    int mixTime;
    int buffer;  // BufferSwitch position: 0 Buf1, 1 Buf2
};

class LiveAutoMix : public ::testing::TestWithParam<LiveCase> {};

kit::LEDX& ledFor(player::Painel& p, int ms) { return ms == 280 ? p.AMLedOff : ms == 1000 ? p.AMLed1 : p.AMLed2; }

// A on the left, B on the right, C on the left again; B is long enough that A
// has ended before C starts, so each overlap is read off the channels.
TEST_P(LiveAutoMix, EachOverlapIsTheMixTimeWithinOneTick) {
    fixtures::onAQuietMachine([&](fixtures::Take& take) {
        const auto [mix, buffer] = GetParam();
        fixtures::TempDir dir;
        const int msA = 3000, msB = 2 * mix + 1500, msC = mix + 800;
        const std::string a = oneSided(dir, "a.wav", msA, 0, 1000), b = oneSided(dir, "b.wav", msB, 1, 2000),
                          c = oneSided(dir, "c.wav", msC, 0, 5000);
        LivePlayer live(buffer, take);
        auto& p = live.p();
        for (const auto& s : {a, b, c}) ASSERT_TRUE(addSong(p, s));
        ledFor(p, mix).userClick();
        ASSERT_EQ(p.MixTime, mix);
        p.PLAY.userClick();
        ASSERT_TRUE(live.pumpUntil([&] { return p.MixTimer.interval() == 0; }, msA + msB + msC + 5000));
        const std::vector<int16_t> pcm = live.playedOnTime(400);  // the cushion and the device's buffers play out
        if (live.unchecked()) return;

        const int64_t frames = static_cast<int64_t>(pcm.size()) / 2;
        auto at = [&](int64_t n, int ch) { return pcm[static_cast<size_t>(2 * n + ch)]; };
        int64_t onsetB = -1, lastB = -1;
        for (int64_t n = 0; n < frames; ++n)
            if (at(n, 1) != 0) {
                if (onsetB < 0) onsetB = n;
                lastB = n;
            }
        ASSERT_GE(onsetB, 0) << "B never played";
        int64_t lastA = -1, onsetC = -1;
        for (int64_t n = 0; n < frames; ++n)
            if (at(n, 0) != 0) {
                if (n <= lastB && (lastA < 0 || n == lastA + 1) && onsetC < 0)
                    lastA = n;
                else if (onsetC < 0 && n > lastA + 1)
                    onsetC = n;
            }
        ASSERT_GE(lastA, 0) << "A never played";
        ASSERT_GE(onsetC, 0) << "C never played";
        const double overlapAB = framesToMs(lastA - onsetB + 1), overlapBC = framesToMs(lastB - onsetC + 1);
        RecordProperty("overlaps_ms", std::to_string(overlapAB) + " " + std::to_string(overlapBC));
        // The trigger fires on the first tick past the song's length less the mix
        // time: an overlap of at most the mix time, and less by at most a tick.
        for (double overlap : {overlapAB, overlapBC}) {
            EXPECT_GT(overlap, mix - 11.0) << "overlaps " << overlapAB << " and " << overlapBC << " ms";
            EXPECT_LE(overlap, mix + 1.0) << "overlaps " << overlapAB << " and " << overlapBC << " ms";
        }
    });
}

std::string caseName(const LiveCase& c) { return std::to_string(c.mixTime) + (c.buffer ? "AtBuf2" : "AtBuf1"); }
void PrintTo(const LiveCase& c, std::ostream* os) { *os << caseName(c); }

INSTANTIATE_TEST_SUITE_P(MixTimes, LiveAutoMix,
                         ::testing::Values(LiveCase{280, 0}, LiveCase{2500, 0}, LiveCase{280, 1}),
                         fixtures::ByCaseName());

// A song as long as the mix time: the song after it starts on the frame the
// first deck frees, as corvane-mix plays it, with no silent frame before it.
// A and C on the left, B on the right; A frees first, so C follows A on the left.
class LiveShortSong : public ::testing::TestWithParam<LiveCase> {};

TEST_P(LiveShortSong, TheSongAfterItStartsAsTheFirstDeckFreesWithNoSilence) {
    fixtures::onAQuietMachine([&](fixtures::Take& take) {
        const auto [mix, buffer] = GetParam();
        fixtures::TempDir dir;
        const int msA = 3000, msB = mix, msC = 1500;
        const std::string a = oneSided(dir, "a.wav", msA, 0, 1000), b = oneSided(dir, "b.wav", msB, 1, 2000),
                          c = oneSided(dir, "c.wav", msC, 0, 5000);
        LivePlayer live(buffer, take);
        auto& p = live.p();
        for (const auto& s : {a, b, c}) ASSERT_TRUE(addSong(p, s));
        ledFor(p, mix).userClick();
        p.PLAY.userClick();
        ASSERT_TRUE(live.pumpUntil([&] { return p.MixTimer.interval() == 0; }, msA + msC + 5000));
        const std::vector<int16_t> pcm = live.playedOnTime(400);
        if (live.unchecked()) return;

        const int64_t frames = static_cast<int64_t>(pcm.size()) / 2;
        auto at = [&](int64_t n, int ch) { return pcm[static_cast<size_t>(2 * n + ch)]; };
        int64_t first = -1, onsetB = -1, lastB = -1, onsetC = -1, lastC = -1;
        for (int64_t n = 0; n < frames; ++n) {
            if (first < 0 && (at(n, 0) != 0 || at(n, 1) != 0)) first = n;
            if (at(n, 1) != 0) {
                if (onsetB < 0) onsetB = n;
                lastB = n;
            }
            if (at(n, 0) >= 5000) {
                if (onsetC < 0) onsetC = n;
                lastC = n;
            }
        }
        ASSERT_GE(first, 0);
        ASSERT_GE(onsetB, 0) << "B never played";
        ASSERT_GE(onsetC, 0) << "C never played";
        int64_t silent = 0;
        for (int64_t n = first; n <= lastC; ++n) silent += at(n, 0) == 0 && at(n, 1) == 0;
        const int64_t endA = onsetC;  // C follows A on the left: A's last frame is just before
        RecordProperty("c_after_b_ms", std::to_string(framesToMs(onsetC - onsetB)));
        EXPECT_EQ(silent, 0) << framesToMs(silent) << " ms of silence in the mix";
        // As offline: C on the frame the first deck frees, within a tick of B's end.
        EXPECT_LE(framesToMs(std::abs(onsetC - (lastB + 1))), 11.0)
            << "B ends " << framesToMs(lastB + 1 - onsetC) << " ms after C starts";
        EXPECT_NEAR(framesToMs(endA - onsetB), mix, 11.0);
        EXPECT_NEAR(framesToMs(lastC + 1 - onsetC), msC, 1.0) << "C did not play whole";
    });
}

INSTANTIATE_TEST_SUITE_P(MixTimes, LiveShortSong,
                         ::testing::Values(LiveCase{1000, 0}, LiveCase{1000, 1}, LiveCase{280, 0}),
                         fixtures::ByCaseName());

// Next: the old song's four-second fade and the new song's first sample begin
// at the same frame. A is full-scale-ish DC on the left, so the fade's curve
// (equal power, cos over a quarter turn) pins down the frame it began at.
TEST(LiveNext, TheNewSongStartsAtTheFrameTheOldOneBeginsToFade) {
    fixtures::onAQuietMachine([&](fixtures::Take& take) {
        fixtures::TempDir dir;
        const int64_t framesA = 8 * kMixRate;
        std::vector<int16_t> sa(static_cast<size_t>(framesA) * 2, 0);
        for (int64_t n = 0; n < framesA; ++n) sa[2 * n] = 30000;
        const std::string a = dir.file("a.wav");
        fixtures::writeWav16(a, sa, 2, kMixRate);
        const std::string b = oneSided(dir, "b.wav", 1500, 1, 2000);
        LivePlayer live(0, take);
        auto& p = live.p();
        ASSERT_TRUE(addSong(p, a));
        ASSERT_TRUE(addSong(p, b));
        p.PLAY.userClick();
        live.pump(1200);
        p.NextBtn.userClick();
        ASSERT_TRUE(live.pumpUntil([&] { return p.MixTimer.interval() == 0; }, 10000));
        live.pump(400);
        const std::vector<int16_t> pcm = live.played();
        const int64_t frames = static_cast<int64_t>(pcm.size()) / 2;
        int64_t onsetB = -1;
        for (int64_t n = 0; n < frames && onsetB < 0; ++n)
            if (pcm[static_cast<size_t>(2 * n + 1)] != 0) onsetB = n;
        ASSERT_GE(onsetB, 0) << "B never played";
        // The fade as the mixer makes it, by frames since it began.
        const int64_t span = 2 * kMixRate, reach = 3000;
        const double fade = 4.0 * kMixRate;
        const float level = 30000.0f / 32768.0f;
        std::vector<int> model(static_cast<size_t>(span + 2 * reach));
        for (int64_t t = 0; t < static_cast<int64_t>(model.size()); ++t) {
            float g = static_cast<float>(std::cos(std::numbers::pi / 2 * static_cast<double>(t) / fade));
            model[static_cast<size_t>(t)] = static_cast<int>(std::lrintf(level * g * 32768.0f));
        }
        auto expected = [&](int64_t n, int64_t f) { return n < f ? 30000 : model[static_cast<size_t>(n - f)]; };
        ASSERT_LT(onsetB + reach + span, frames);
        int64_t best = -1;
        double bestError = 1e300;
        for (int64_t f = onsetB - reach; f <= onsetB + reach; ++f) {
            double e = 0;
            for (int64_t n = onsetB - reach; n < onsetB + span && e < bestError; ++n)
                e += std::abs(pcm[static_cast<size_t>(2 * n)] - expected(n, f));
            if (e < bestError) {
                bestError = e;
                best = f;
            }
        }
        EXPECT_EQ(best, onsetB) << "the fade began " << best - onsetB << " frames from B's first sample";
        EXPECT_LE(bestError / static_cast<double>(span + reach), 0.5) << "the old song is not the fade expected";
    });
}

// A song for STOP: a 440 Hz sine on the left (where a click would show as a
// jump) and on the right a pattern never zero (where every frame says which
// of the song's frames it is).
std::string stopSong(const fixtures::TempDir& dir, int ms) {
    const int64_t frames = int64_t{ms} * kMixRate / 1000;
    std::vector<int16_t> s(static_cast<size_t>(frames) * 2, 0);
    for (int64_t n = 0; n < frames; ++n) {
        s[2 * n] = static_cast<int16_t>(std::lround(16000 * std::sin(2 * std::numbers::pi * 440 * n / kMixRate)));
        s[2 * n + 1] = static_cast<int16_t>(3000 + n % 97);
    }
    std::string path = dir.file("tone.wav");
    fixtures::writeWav16(path, s, 2, kMixRate);
    return path;
}

struct StopCase {
    int buffer;       // BufferSwitch position: 0 Buf1, 1 Buf2
    int playAfterMs;  // PLAY again this long after STOP; -1: not
};

class LiveStop : public ::testing::TestWithParam<StopCase> {};

// STOP falls silent within a device period and the ramp of the frame the
// device was being given (it used to take the cushion, 0.18 s at Buf1 and 0.32 s
// at Buf2), without a jump; PLAY right after plays the song from its first frame.
TEST_P(LiveStop, FallsSilentWithinAPeriodWithoutAClickAndPlayStartsTheSongWhole) {
    fixtures::onAQuietMachine([&](fixtures::Take& take) {
        const auto [buffer, playAfter] = GetParam();
        fixtures::TempDir dir;
        const std::string song = stopSong(dir, 6000);
        LivePlayer live(buffer, take);
        auto& p = live.p();
        ASSERT_TRUE(live.playFor(song, 1500));
        // What the device had been given once the handler had run: a slow loop (a
        // sanitizer build) must not count the handler's own time against the output.
        p.STOPBtn.userClick();
        const int64_t given = live.framesWritten();
        if (playAfter >= 0) {
            live.pump(playAfter);
            p.PLAY.userClick();
        }
        const std::vector<int16_t> pcm = live.playedOnTime(playAfter >= 0 ? 1500 : 800);
        if (live.unchecked()) return;

        const int64_t frames = static_cast<int64_t>(pcm.size()) / 2;
        auto at = [&](int64_t n, int ch) { return static_cast<int>(pcm[static_cast<size_t>(2 * n + ch)]); };
        int64_t onset = -1;
        for (int64_t n = 0; n < frames && onset < 0; ++n)
            if (at(n, 1) != 0) onset = n;
        ASSERT_GE(onset, 0) << "the song never played";
        ASSERT_LT(onset, given) << "the song had not begun when STOP was pressed";
        // The first run: to the first silent frame on the right.
        int64_t end = onset;
        while (end < frames && at(end, 1) != 0) ++end;
        const int64_t period = buffer == 0 ? 2560 : 5120;
        // The tone's last frame above -90 dBFS (|sample| > 1), before any second run.
        int64_t second = end;
        while (second < frames && at(second, 1) == 0) ++second;
        int64_t lastLoud = -1;
        for (int64_t n = onset; n < second; ++n)
            if (std::abs(at(n, 0)) > 1) lastLoud = n;
        RecordProperty("stop_to_silence_ms", std::to_string(framesToMs(lastLoud + 1 - given)));
        EXPECT_LE(lastLoud + 1 - given, period + 256)
            << "silent " << framesToMs(lastLoud + 1 - given) << " ms after the frame given at STOP";
        EXPECT_GT(lastLoud, given - period) << "the song stopped before STOP";
        // No click: a 440 Hz sine of 16,000 moves at most 1,003 a frame; the ramp adds a little.
        int maxStep = 0;
        for (int64_t n = onset + 1; n < second; ++n) maxStep = std::max(maxStep, std::abs(at(n, 0) - at(n - 1, 0)));
        EXPECT_LE(maxStep, 1200) << "a jump of " << maxStep << " in the left channel";
        // Up to the ramp the song is whole.
        for (int64_t n = onset; n < lastLoud - 300; ++n) ASSERT_EQ(at(n, 1), 3000 + (n - onset) % 97) << n - onset;

        if (playAfter < 0) {
            for (int64_t n = second; n < frames; ++n) ASSERT_LE(std::abs(at(n, 0)), 1) << "sound after STOP at " << n;
            return;
        }
        ASSERT_LT(second, frames) << "PLAY after STOP played nothing";
        ASSERT_LE(second + kMixRate, frames);
        for (int64_t k = 0; k < kMixRate; ++k) {
            ASSERT_EQ(at(second + k, 1), 3000 + k % 97)
                << "the song played again is not whole from its start, frame " << k;
            ASSERT_EQ(at(second + k, 0),
                      std::lround(16000 * std::sin(2 * std::numbers::pi * 440 * static_cast<double>(k) / kMixRate)))
                << k;
        }
    });
}

std::string caseName(const StopCase& c) {
    return std::string(c.buffer ? "Buf2" : "Buf1") +
           (c.playAfterMs < 0 ? "" : "PlayAfter" + std::to_string(c.playAfterMs) + "ms");
}
void PrintTo(const StopCase& c, std::ostream* os) { *os << caseName(c); }

INSTANTIATE_TEST_SUITE_P(Buffers, LiveStop,
                         ::testing::Values(StopCase{0, -1}, StopCase{1, -1}, StopCase{0, 20}, StopCase{1, 20},
                                           StopCase{0, 120}),
                         fixtures::ByCaseName());

// PAUSE and STOP together, in either order, at Buf1: once the sound has ramped
// out nothing of the song is heard again, not when the output resumes either
// (the song queued ahead of the device used to play on then).
enum class Order { StopThenPause, PauseThenStop };

class LiveStopPaused : public ::testing::TestWithParam<Order> {};

TEST_P(LiveStopPaused, NothingOfTheSongIsHeardAfterResuming) {
    fixtures::onAQuietMachine([&](fixtures::Take& take) {
        const bool pauseFirst = GetParam() == Order::PauseThenStop;
        fixtures::TempDir dir;
        const std::string song = stopSong(dir, 6000);
        LivePlayer live(0, take);
        auto& p = live.p();
        ASSERT_TRUE(live.playFor(song, 1500));
        int64_t given = 0;
        if (pauseFirst) {
            p.PAUSE.userClick();
            given = live.framesWritten();
            live.pump(300);
            p.STOPBtn.userClick();
        } else {
            p.STOPBtn.userClick();
            given = live.framesWritten();
            live.pump(10);
            p.PAUSE.userClick();
        }
        live.pump(300);
        p.PAUSE.userClick();  // resumes
        live.pump(800);
        const std::vector<int16_t> pcm = live.played();
        std::string why;
        if (!timingCheckable(why)) GTEST_SKIP() << why;
        const int64_t frames = static_cast<int64_t>(pcm.size()) / 2;
        int64_t lastLoud = -1;
        for (int64_t n = 0; n < frames; ++n)
            if (std::abs(pcm[static_cast<size_t>(2 * n)]) > 1 || std::abs(pcm[static_cast<size_t>(2 * n + 1)]) > 1)
                lastLoud = n;
        ASSERT_GE(lastLoud, 0) << "the song never played";
        EXPECT_LE(lastLoud + 1 - given, 2560 + 256)
            << "sound " << framesToMs(lastLoud + 1 - given) << " ms after the frame given at the first press";
    });
}

std::string caseName(Order o) { return o == Order::PauseThenStop ? "PauseThenStop" : "StopThenPause"; }
void PrintTo(Order o, std::ostream* os) { *os << caseName(o); }

INSTANTIATE_TEST_SUITE_P(Orders, LiveStopPaused, ::testing::Values(Order::StopThenPause, Order::PauseThenStop),
                         fixtures::ByCaseName());

}  // namespace

namespace {

// A song whose right channel says which of its frames each one is (2000 plus
// the frame, up to 20,000 frames, then again), with a 440 Hz sine on the left.
constexpr int kCodeBase = 2000, kCodeSpan = 20000;

std::string codedSong(const fixtures::TempDir& dir, int ms) {
    const int64_t frames = int64_t{ms} * kMixRate / 1000;
    std::vector<int16_t> s(static_cast<size_t>(frames) * 2, 0);
    for (int64_t n = 0; n < frames; ++n) {
        s[2 * n] = static_cast<int16_t>(std::lround(16000 * std::sin(2 * std::numbers::pi * 440 * n / kMixRate)));
        s[2 * n + 1] = static_cast<int16_t>(kCodeBase + n % kCodeSpan);
    }
    std::string path = dir.file("coded.wav");
    fixtures::writeWav16(path, s, 2, kMixRate);
    return path;
}

enum class Before { Playing, Paused, Stopped, StoppedIdle };

struct SwitchCase {
    int from;  // BufferSwitch position moved from: 0 Buf1, 1 Buf2
    Before before;
};

std::string beforeName(Before b) {
    switch (b) {
        case Before::Playing:
            return "Playing";
        case Before::Paused:
            return "Paused";
        case Before::Stopped:
            return "Stopped";
        case Before::StoppedIdle:
            return "StoppedIdle";
    }
    return "";
}

class LiveBufferSwitch : public ::testing::TestWithParam<SwitchCase> {};

// The buffer switch closes and reopens the device and stops the player: from
// the reopen on nothing is heard until PLAY, not a frame of what was queued,
// held in the equalizer and limiter, or rendered for the decks before the
// handler halted them; PLAY then starts the song whole from its first frame.
TEST_P(LiveBufferSwitch, NothingFromBeforeIsHeardAfterTheReopenAndPlayStartsClean) {
    fixtures::onAQuietMachine([&](fixtures::Take& take) {
        const auto [from, before] = GetParam();
        fixtures::TempDir dir;
        const std::string song = codedSong(dir, 8000);
        LivePlayer live(from, take);
        auto& p = live.p();
        ASSERT_TRUE(live.playFor(song, 1500));
        if (before == Before::Paused) p.PAUSE.userClick();
        if (before == Before::Stopped || before == Before::StoppedIdle) p.STOPBtn.userClick();
        if (before != Before::Playing) live.pump(before == Before::StoppedIdle ? 3800 : 300);
        // The disk driver starts its file afresh when the device opens: from here
        // on it holds only what the reopened device played.
        p.BufferSwitch.userClick(1 - from);
        ASSERT_EQ(p.WaveOut.bufferSize(), from == 0 ? 10240 : 5120);
        ASSERT_EQ(p.MixTimer.interval(), 0) << "the switch stops the player";
        live.pump(1000);
        const int64_t beforePlay = live.framesWritten();
        p.PLAY.userClick();
        live.pump(1500);
        const std::vector<int16_t> pcm = live.played();
        const int64_t frames = static_cast<int64_t>(pcm.size()) / 2;
        auto at = [&](int64_t n, int ch) { return static_cast<int>(pcm[static_cast<size_t>(2 * n + ch)]); };
        ASSERT_GT(beforePlay, 0) << "the reopened device played nothing";

        int64_t first = -1;
        for (int64_t n = 0; n < frames && first < 0; ++n)
            if (at(n, 0) != 0 || at(n, 1) != 0) first = n;
        ASSERT_GE(first, 0) << "PLAY after the switch played nothing";
        ASSERT_GE(first, beforePlay) << "sound " << framesToMs(first) << " ms after the reopen, before PLAY: ("
                                     << at(first, 0) << ", " << at(first, 1) << "), the right channel of song frame "
                                     << at(first, 1) - kCodeBase << " (mod " << kCodeSpan << ")";
        // The first sound is the song's first frame, and the song goes on whole.
        ASSERT_EQ(at(first, 1), kCodeBase) << "the first sound is song frame " << at(first, 1) - kCodeBase;
        std::string why;
        if (!timingCheckable(why)) GTEST_SKIP() << why;
        ASSERT_LE(first + kMixRate, frames);
        for (int64_t k = 0; k < kMixRate; ++k) {
            ASSERT_EQ(at(first + k, 1), kCodeBase + k % kCodeSpan) << "song frame " << k;
            ASSERT_EQ(at(first + k, 0),
                      std::lround(16000 * std::sin(2 * std::numbers::pi * 440 * static_cast<double>(k) / kMixRate)))
                << "song frame " << k;
        }
    });
}

std::string caseName(const SwitchCase& c) {
    return std::string(c.from ? "Buf2ToBuf1" : "Buf1ToBuf2") + "While" + beforeName(c.before);
}
void PrintTo(const SwitchCase& c, std::ostream* os) { *os << caseName(c); }

INSTANTIATE_TEST_SUITE_P(States, LiveBufferSwitch,
                         ::testing::Values(SwitchCase{0, Before::Playing}, SwitchCase{1, Before::Playing},
                                           SwitchCase{0, Before::Paused}, SwitchCase{1, Before::Paused},
                                           SwitchCase{0, Before::Stopped}, SwitchCase{1, Before::StoppedIdle}),
                         fixtures::ByCaseName());

}  // namespace
