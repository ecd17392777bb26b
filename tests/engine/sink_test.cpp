// The sink's state machine and the chain after the mixer, as both engines run
// them: chunks of a coded song taken from a source, through the equalizer and
// limiter, to 16 bit; every check is on the samples that come out. And the
// device's callback driving the machine while the player's thread gives it
// commands in every order (a run for ThreadSanitizer too).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/Controls.h"
#include "engine/Engine.h"
#include "engine/SinkState.h"
#include "engine/dsp/GraphicEq.h"
#include "engine/dsp/Limiter.h"
#include "kit/VirtualClock.h"
#include "tests/support/CaseNames.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Timing.h"

namespace {

using engine::ChunkPlan;
using engine::SinkEvent;
using engine::SinkState;

constexpr int kRate = 44100;
constexpr int kAmp = 16000;

// The song: left a 440 Hz sine (a click shows as a jump), right the frame's
// number (mod 30000, from 1000), so what comes out says which frame it was.
float leftOf(int64_t f) { return kAmp * static_cast<float>(std::sin(2 * std::numbers::pi * 440 * f / kRate)) / 32768; }
float rightOf(int64_t f) { return static_cast<float>(1000 + f % 30000) / 32768; }

// A ring as the device's: frames queued up to `queued`, a cut at a frame that
// the producer reports done once `cutDone` is set, the decks silent from it on.
class Song final : public engine::ChunkSource {
public:
    int64_t take(float* stereo, int64_t frames) override {
        const int64_t got = std::clamp<int64_t>(queued - next, 0, frames);
        for (int64_t k = 0; k < got; ++k) {
            const bool halted = cutAt >= 0 && next + k >= cutAt;
            stereo[2 * k] = halted ? 0.0f : leftOf(next + k);
            stereo[2 * k + 1] = halted ? 0.0f : rightOf(next + k);
        }
        next += got;
        return got;
    }
    int64_t beforeCut(int64_t most) override { return cutAt >= 0 ? std::clamp<int64_t>(cutAt - next, 0, most) : most; }
    bool passCut() override {
        const int64_t until = cutDone ? cutAt : queued;
        next = std::max(next, std::min(until, queued));
        return cutDone && next >= cutAt;
    }
    void shortOf() override { ++underruns; }

    int64_t next = 0;
    int64_t queued = 1 << 30;
    int64_t cutAt = -1;
    bool cutDone = false;
    int underruns = 0;
};

// The machine and the chain in a row, as the device's callback has them.
struct Sink {
    engine::GraphicEq eq{kRate};
    engine::Limiter limiter{kRate};
    engine::Tap tap;
    engine::PostChain chain{eq, limiter, tap};
    engine::SinkMachine machine;
    engine::SinkInputs in;
    Song song;
    std::vector<int16_t> out;

    void chunks(int count, int n = 1024) {
        std::vector<float> buf(2 * static_cast<size_t>(n));
        std::vector<int16_t> pcm(2 * static_cast<size_t>(n));
        for (int c = 0; c < count; ++c) {
            const ChunkPlan plan = machine.take(song, buf.data(), n, in);
            chain.run(plan, buf.data());
            std::fill(pcm.begin(), pcm.end(), int16_t{0});
            chain.emit(buf.data(), pcm.data(), plan.heard());
            out.insert(out.end(), pcm.begin(), pcm.end());
        }
    }
    int64_t frames() const { return static_cast<int64_t>(out.size()) / 2; }
    int left(int64_t n) const { return out[static_cast<size_t>(2 * n)]; }
    int right(int64_t n) const { return out[static_cast<size_t>(2 * n + 1)]; }
    // The song frame output frame n holds, when whole (the limiter delays it).
    int64_t songFrame(int64_t n) const { return right(n) - 1000; }
};

// The largest step from one frame to the next on the left: a 440 Hz sine of
// 16,000 moves at most 1,003; a ramp adds a little, a click far more.
int maxStep(const Sink& s) {
    int most = 0;
    for (int64_t n = 1; n < s.frames(); ++n) most = std::max(most, std::abs(s.left(n) - s.left(n - 1)));
    return most;
}

int64_t lastSound(const Sink& s, int64_t from, int64_t to) {
    int64_t last = -1;
    for (int64_t n = from; n < to; ++n)
        if (s.left(n) != 0 || s.right(n) != 0) last = n;
    return last;
}

TEST(SinkState, EveryStateHasItsWayOutAndNoEventLeadsAnywhereElse) {
    using S = SinkState;
    using E = SinkEvent;
    struct Row {
        S from;
        E event;
        S to;
    };
    const Row rows[] = {
        {S::Running, E::Pause, S::Paused},
        {S::Running, E::Cut, S::Dropping},
        {S::Paused, E::Resume, S::FadingIn},
        {S::Paused, E::Cut, S::PausedCut},
        {S::FadingIn, E::Pause, S::Paused},
        {S::FadingIn, E::Cut, S::DroppingToFadeIn},
        {S::FadingIn, E::FadedIn, S::Running},
        {S::Dropping, E::Pause, S::PausedCut},
        {S::Dropping, E::Passed, S::Running},
        {S::DroppingToFadeIn, E::Pause, S::PausedCut},
        {S::DroppingToFadeIn, E::Passed, S::FadingIn},
        {S::PausedCut, E::Resume, S::DroppingToFadeIn},
        {S::PausedCut, E::Passed, S::Paused},
    };
    const S states[] = {S::Running, S::Paused, S::FadingIn, S::Dropping, S::DroppingToFadeIn, S::PausedCut};
    const E events[] = {E::Pause, E::Resume, E::Cut, E::Passed, E::FadedIn};
    for (S s : states) {
        for (E e : events) {
            S want = s;
            for (const Row& r : rows)
                if (r.from == s && r.event == e) want = r.to;
            EXPECT_EQ(engine::next(s, e), want) << "state " << static_cast<int>(s) << ", event " << static_cast<int>(e);
        }
    }
}

TEST(SinkChain, PauseRampsOutTakesNothingAndResumeRampsInFromTheNextFrame) {
    Sink s;
    s.chunks(8);
    const int64_t pausedAt = s.frames();
    const int64_t takenAtPause = s.song.next;
    s.in.paused = true;
    s.chunks(6);
    EXPECT_EQ(s.song.next, takenAtPause + engine::kRampFrames) << "paused: only the ramp's frames are taken";
    EXPECT_LE(lastSound(s, pausedAt, s.frames()), pausedAt + engine::kRampFrames) << "silent after the ramp";
    EXPECT_TRUE(engine::isPaused(s.machine.state()));
    const int64_t resumedAt = s.frames();
    s.in.paused = false;
    s.chunks(8);
    EXPECT_EQ(s.machine.state(), SinkState::Running);
    // Past the ramp in, the song goes on whole from where the pause left it.
    const int64_t settled = resumedAt + 2 * engine::kRampFrames;
    const int64_t first = s.songFrame(settled) - (settled - resumedAt);
    EXPECT_LE(std::abs(first - (takenAtPause + engine::kRampFrames)), 64) << "limiter delay aside";
    for (int64_t n = settled + 1; n < s.frames(); ++n) ASSERT_EQ(s.songFrame(n), s.songFrame(n - 1) + 1) << n;
    EXPECT_LE(maxStep(s), 1100) << "no click at the pause or the resume";
}

TEST(SinkChain, ACutRampsOutWhatPrecedesItsFrameAndDropsTheRestUntilTheCutIsDone) {
    Sink s;
    s.chunks(4);
    const int64_t cutFrom = s.frames();
    // The cut takes effect 1,000 frames into what is queued, 3,000 of them in the ring:
    // the ramp's 256 are heard, the rest up to the cut's frame never.
    s.song.cutAt = s.song.next + 1000;
    s.song.queued = s.song.next + 3000;
    s.in.cut = 1;
    s.chunks(1);
    EXPECT_EQ(s.machine.state(), SinkState::Dropping) << "the producer has not said the cut is done";
    s.song.cutDone = true;
    s.song.queued = 1 << 30;
    s.chunks(4);
    EXPECT_LE(lastSound(s, cutFrom, s.frames()), cutFrom + engine::kRampFrames + 64)
        << "silent after the ramp (the limiter's delay aside)";
    EXPECT_EQ(s.machine.state(), SinkState::Running);
    EXPECT_EQ(s.song.underruns, 0) << "the ring refilling past a cut is no underrun";
    EXPECT_LE(maxStep(s), 1100) << "no click at the cut";
}

TEST(SinkChain, AfterAStopThatCutTheSoundOffTheFirstFramesRampIn) {
    Sink s;
    s.chunks(4);
    // Stopped mid-song (the output's ramp out cut short): the chain is emptied.
    s.chain.reset();
    s.machine.reset(0, true);
    const int64_t from = s.frames();
    s.chunks(4);
    int64_t onset = -1;
    for (int64_t n = from; n < s.frames() && onset < 0; ++n)
        if (s.left(n) != 0) onset = n;
    ASSERT_GE(onset, 0);
    int most = 0;
    for (int64_t n = from + 1; n < s.frames(); ++n) most = std::max(most, std::abs(s.left(n) - s.left(n - 1)));
    EXPECT_LE(most, 1100) << "a jump of " << most << " where the sound comes back";
    EXPECT_EQ(s.machine.state(), SinkState::Running);
}

TEST(SinkChain, APauseDuringACutsDropIsHeardNoMoreAndResumeFadesIn) {
    Sink s;
    s.chunks(4);
    s.song.cutAt = s.song.next + 50;
    s.song.queued = s.song.next + 2000;
    s.in.cut = 1;
    s.chunks(1);
    s.in.paused = true;
    s.chunks(2);
    EXPECT_EQ(s.machine.state(), SinkState::PausedCut);
    s.song.cutDone = true;
    s.song.queued = 1 << 30;
    s.song.next = std::max(s.song.next, s.song.cutAt);
    s.in.paused = false;
    s.chunks(4);
    EXPECT_EQ(s.machine.state(), SinkState::Running);
    EXPECT_LE(maxStep(s), 1100) << "no click through cut, pause and resume";
}

struct VolumeCase {
    const char* name;
    float from, to;
};

std::string caseName(const VolumeCase& c) { return c.name; }
void PrintTo(const VolumeCase& c, std::ostream* os) { *os << caseName(c); }

class SinkVolume : public testing::TestWithParam<VolumeCase> {};

// The master volume moves within the chunk it is set in, smoothly, while sound goes on.
TEST_P(SinkVolume, IsHeardInTheChunkItIsSetInWithoutAJump) {
    const VolumeCase c = GetParam();
    Sink s;
    s.in.volume = c.from;
    s.chunks(8);
    const int64_t at = s.frames();
    s.in.volume = c.to;
    s.chunks(4);
    auto peak = [&](int64_t from, int64_t frames) {
        int most = 0;
        for (int64_t n = from; n < from + frames; ++n) most = std::max(most, std::abs(s.left(n)));
        return most;
    };
    // 440 Hz repeats within 101 frames: a peak over 200 is the sine's.
    const double before = peak(at - 400, 200), after = peak(at + 400, 200);
    EXPECT_NEAR(after, before * c.to / c.from, 0.01 * kAmp + 2);
    EXPECT_LE(maxStep(s), 1100);
}

INSTANTIATE_TEST_SUITE_P(Changes, SinkVolume,
                         testing::Values(VolumeCase{"Halved", 1.0f, 0.5f}, VolumeCase{"Doubled", 0.4f, 0.8f},
                                         VolumeCase{"AlmostOff", 0.8f, 0.02f}),
                         fixtures::ByCaseName());

// Pause and resume, a deck halted (a cut) and started again, seeks and
// volume changes, in a random order and at random moments, from the player's
// thread while the device's callback takes chunks on its own: the sound never
// jumps, and once the commands end it plays on. Not in the mix: a stop, which
// waits for the callback's ramp no longer than a few periods (a loaded
// machine cuts it short; LiveStop and DeviceReopen test it), and a deck
// halted and started again in one handler, which comes back without a ramp.
TEST(SinkStress, CommandsInAnyOrderAgainstTheCallbackNeverClick) {
    using namespace std::chrono_literals;
    fixtures::TempDir dir;
    const int64_t songFrames = 20 * kRate;
    std::vector<int16_t> samples(static_cast<size_t>(songFrames) * 2);
    for (int64_t n = 0; n < songFrames; ++n) {
        samples[static_cast<size_t>(2 * n)] = static_cast<int16_t>(std::lround(32768 * leftOf(n)));
        samples[static_cast<size_t>(2 * n + 1)] = samples[static_cast<size_t>(2 * n)];
    }
    const std::string song = dir.file("sine.wav");
    ASSERT_TRUE(fixtures::writeWav16(song, samples, 2, kRate));
    const std::string raw = dir.file("out.raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    kit::VirtualClock loop;  // the player's thread's posted calls; time is real here
    auto pump = [&](std::chrono::milliseconds t) {
        for (auto until = std::chrono::steady_clock::now() + t; std::chrono::steady_clock::now() < until;) {
            std::this_thread::sleep_for(2ms);
            loop.runPosted();
        }
    };
    int64_t underruns = 0, starved = 0;
    {
        auto eng = engine::Engine::createDevice(loop, engine::OutputChoice::Sdl);
        eng->waveOut().setBufferSize(5120);
        eng->waveOut().open();
        eng->waveOut().start();
        eng->audioFile(0).setFileName(song);
        eng->waveMixer().setInputStopped(0, false);
        pump(300ms);
        std::mt19937 rng(17);
        bool paused = false, halted = false;
        for (int i = 0; i < 120; ++i) {
            switch (rng() % 5) {
                case 0:
                    paused ? eng->waveOut().resume() : eng->waveOut().pause();
                    paused = !paused;
                    break;
                case 1:
                    eng->waveMixer().setInputStopped(0, !halted);
                    halted = !halted;
                    break;
                case 2:
                    eng->audioFile(0).setPosition(static_cast<int32_t>(rng() % 15000));
                    break;
                case 3:
                    eng->waveMixer().setVolume(static_cast<int32_t>(8192 + rng() % 24577));
                    break;
                default:
                    break;
            }
            pump(std::chrono::milliseconds(rng() % 25));
        }
        if (paused) eng->waveOut().resume();
        if (halted) eng->waveMixer().setInputStopped(0, false);
        pump(600ms);
        underruns = eng->underruns();
        starved = eng->starvedBlocks();
        eng->waveOut().stop();
        eng->waveOut().close();
    }
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    const std::vector<int16_t> pcm = fixtures::readPcm16(raw);
    const int64_t frames = static_cast<int64_t>(pcm.size()) / 2;
    ASSERT_GT(frames, kRate);
    int64_t lastSound = -1;
    for (int64_t n = frames - kRate / 2; n < frames; ++n)
        if (pcm[static_cast<size_t>(2 * n)] != 0) lastSound = n;
    EXPECT_GE(lastSound, 0) << "silent once the commands ended";
    // A gap the machine left (an underrun, a loader behind after a seek) is a
    // jump too: with one, the run says nothing of clicks.
    if (std::string why; !fixtures::timingCheckable(why)) GTEST_SKIP() << why;
    if (underruns > 0 || starved > 0)
        GTEST_SKIP() << underruns << " underruns, " << starved << " starved blocks: a loaded machine";
    int worst = 0;
    int64_t worstAt = 0;
    for (int64_t n = 1; n < frames; ++n) {
        const int step = std::abs(pcm[static_cast<size_t>(2 * n)] - pcm[static_cast<size_t>(2 * n - 2)]);
        if (step > worst) {
            worst = step;
            worstAt = n;
        }
    }
    EXPECT_LE(worst, 1200) << "a jump of " << worst << " at output frame " << worstAt;
}

}  // namespace
