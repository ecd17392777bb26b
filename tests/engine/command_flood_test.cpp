// A burst of transport commands, as a media-key daemon gone wrong or a script
// sends them: the player's thread never waits for the audio side (the output
// playing, paused or with nothing playing), and once the burst is over the
// sound is what the last commands asked for.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/Engine.h"
#include "kit/VirtualClock.h"
#include "tests/support/CaseNames.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Timing.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
constexpr int kRate = 44100;
constexpr int kCodeBase = 1000, kCodeStep = 16;

// Song A sounds only on the left, B only on the right; each sample says which
// stretch of sixteen frames of its song it is in, so the output shows what
// plays and from where. Both decks together stay below full scale, so the
// limiter never holds the level down after the burst.
struct CodedSongs {
    fixtures::TempDir dir;
    std::string a = dir.file("a.wav"), b = dir.file("b.wav");
    // At 96 kHz a deck reads from a ring of another size: loads that a burst
    // merges must still bring the ring each one was planned with.
    std::string c = dir.file("c96.wav");
    explicit CodedSongs(int64_t frames) {
        std::vector<int16_t> sa(static_cast<size_t>(frames) * 2, 0), sb(sa.size(), 0);
        for (int64_t n = 0; n < frames; ++n) {
            sa[2 * n] = static_cast<int16_t>(kCodeBase + n / kCodeStep);
            sb[2 * n + 1] = static_cast<int16_t>(kCodeBase + n / kCodeStep);
        }
        fixtures::writeWav16(a, sa, 2, kRate);
        fixtures::writeWav16(b, sb, 2, kRate);
        fixtures::writeWav16(c, std::vector<int16_t>(static_cast<size_t>(frames) * 4, 3000), 2, 96000);
    }
};

// StopStart: the window's Stop and Play, which stop and start the output with the decks.
enum class Output { Playing, Paused, Stopped, StopStart };
enum class Kind { Device, VirtualClock };

struct FloodCase {
    Kind kind;
    Output output;
};
std::string caseName(const FloodCase& c) {
    const char* out = c.output == Output::Playing   ? "Playing"
                      : c.output == Output::Paused  ? "Paused"
                      : c.output == Output::Stopped ? "Stopped"
                                                    : "StopStart";
    return std::string(c.kind == Kind::Device ? "Device" : "VirtualClock") + out;
}
void PrintTo(const FloodCase& c, std::ostream* os) { *os << caseName(c); }

struct FloodResult {
    bool done = false;
    Clock::duration longest{};
    int commands = 0;
    bool stopped0 = true, stopped1 = false;
    int32_t position = 0;  // deck 0, ms, after the last commands have played a while
    std::vector<int16_t> pcm;
    int64_t underruns = 0;
};

#if defined(__SANITIZE_THREAD__)
constexpr int kCalls = 4000;  // ten times slower: such a run is for its races
#else
constexpr int kCalls = 20000;
#endif
// The longest a command may take. Under AddressSanitizer on a loaded machine 34 ms was seen.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr double kBoundMs = 50.0;
#else
constexpr double kBoundMs = 20.0;
#endif
constexpr int32_t kLastSeekMs = 1500;
constexpr auto kPlayAfter = 400ms;

// The burst, then the last commands (B on deck 0 from 1.5 s, deck 1 halted,
// the output running) and a while of play. Runs on the player's thread.
FloodResult flood(const FloodCase& c, const CodedSongs& songs, const std::string& raw) {
    FloodResult r;
    kit::VirtualClock clock;  // the device engine's loop; the offline engine's time too
    std::unique_ptr<engine::Engine> eng = c.kind == Kind::Device
                                              ? engine::Engine::createDevice(clock, engine::OutputChoice::Sdl)
                                              : engine::Engine::createOffline(clock, {"", true});
    auto& out = eng->waveOut();
    auto& mixer = eng->waveMixer();
    out.setBufferSize(5120);
    out.open();
    out.start();
    // Between two calls the loop runs what they posted (a handler's end), and
    // time goes on: in real time on the device, a millisecond every ten calls offline.
    int calls = 0;
    auto handlerDone = [&] {
        if (c.kind == Kind::VirtualClock && ++calls % 10 == 0)
            clock.advance(1);
        else
            clock.runPosted();
    };
    auto timed = [&](auto&& command) {
        const auto t0 = Clock::now();
        command();
        r.longest = std::max(r.longest, Clock::now() - t0);
        ++r.commands;
    };
    eng->audioFile(0).setFileName(songs.a);
    eng->audioFile(1).setFileName(songs.b);
    if (c.output != Output::Stopped) mixer.setInputStopped(0, false);
    handlerDone();
    std::this_thread::sleep_for(c.kind == Kind::Device ? 300ms : 0ms);
    clock.advance(c.kind == Kind::VirtualClock ? 300 : 0);
    bool paused = c.output == Output::Paused;
    if (paused) out.pause();
    handlerDone();
    const bool stopStart = c.output == Output::StopStart;

    // Stopping the output waits for its ramp out (a period or two), so that burst is shorter.
    const int callCount = stopStart ? kCalls / 8 : kCalls;
    std::mt19937 rng(18);
    for (int i = 0; i < callCount; ++i) {
        const int deck = static_cast<int>(rng() % 2);
        switch (rng() % 7) {
            case 0:  // PlayPause: the output itself, while it plays
                if (c.output != Output::Playing && !stopStart) break;
                paused = !paused;
                timed([&] { paused ? out.pause() : out.resume(); });
                break;
            case 1:  // Stop
                timed([&] {
                    mixer.setInputStopped(0, true);
                    mixer.setInputStopped(1, true);
                    if (stopStart) out.stop();
                });
                break;
            case 2:  // Play: the song from its start on deck 0 (opening it is the window's own work)
                timed([&] {
                    mixer.setInputStopped(0, true);
                    mixer.setInputStopped(1, true);
                });
                eng->audioFile(0).setFileName(rng() % 3 == 0 ? songs.c : rng() % 2 ? songs.a : songs.b);
                timed([&] {
                    mixer.setInputStopped(0, false);
                    if (stopStart) {
                        out.start();
                        paused = false;
                    }
                });
                break;
            case 3:  // Next: the playing deck fades out, the other starts
                timed([&] {
                    eng->audioFile(deck).endAfter(static_cast<int32_t>(rng() % 4000));
                    mixer.setInputStopped(1 - deck, false);
                });
                break;
            default:  // Seek, SetPosition
                timed([&] { eng->audioFile(deck).setPosition(static_cast<int32_t>(rng() % 5000)); });
                break;
        }
        handlerDone();
    }
    // The last commands, in one handler (the window's Stop, then its Play).
    timed([&] {
        mixer.setInputStopped(0, true);
        mixer.setInputStopped(1, true);
        if (stopStart) out.stop();
    });
    if (stopStart) handlerDone();
    eng->audioFile(0).setFileName(songs.b);
    timed([&] {
        eng->audioFile(0).setPosition(kLastSeekMs);
        mixer.setInputStopped(0, false);
        if (stopStart)
            out.start();
        else if (paused)
            out.resume();
    });
    handlerDone();
    if (c.kind == Kind::Device) {
        for (auto until = Clock::now() + kPlayAfter; Clock::now() < until;) {
            std::this_thread::sleep_for(5ms);
            clock.runPosted();
        }
    } else {
        clock.advance(kPlayAfter.count());
    }
    r.stopped0 = mixer.inputStopped(0);
    r.stopped1 = mixer.inputStopped(1);
    r.position = eng->audioFile(0).position();
    r.underruns = eng->underruns();
    out.stop();
    out.close();
    if (c.kind == Kind::VirtualClock) r.pcm = eng->captured();
    eng.reset();
    if (c.kind == Kind::Device) r.pcm = fixtures::readPcm16(raw);
    r.done = true;
    return r;
}

class CommandFlood : public testing::TestWithParam<FloodCase> {};

TEST_P(CommandFlood, ThePlayersThreadNeverWaitsAndTheLastCommandsAreHeard) {
    const FloodCase c = GetParam();
    CodedSongs songs(5 * kRate);
    fixtures::TempDir dir;
    const std::string raw = dir.file("out.raw");
    if (c.kind == Kind::Device) {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    }
    // A player's thread stuck for good would hold the whole run: it is watched from here.
    std::packaged_task<FloodResult()> task([&] { return flood(c, songs, raw); });
    std::future<FloodResult> result = task.get_future();
    std::thread player(std::move(task));
    if (result.wait_for(180s) != std::future_status::ready) {
        ADD_FAILURE() << caseName(c) << ": the player's thread is stuck in a command";
        std::fflush(stdout);
        std::_Exit(1);
    }
    player.join();
    const FloodResult r = result.get();
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    const double longestMs = std::chrono::duration<double, std::milli>(r.longest).count();
    std::printf("%s: %d commands, the longest took %.3f ms\n", caseName(c).c_str(), r.commands, longestMs);

    // As the last commands left it: B on deck 0 from 1.5 s, deck 1 halted.
    EXPECT_FALSE(r.stopped0);
    EXPECT_TRUE(r.stopped1);
    const int32_t played = r.position - kLastSeekMs;
    EXPECT_GT(played, 0);
    // On the device, read where a command given now would land: up to a cushion ahead.
    EXPECT_LE(played, kPlayAfter.count() + (c.kind == Kind::Device ? 300 : 0));
    // The 100 ms before the output's end (and the ramp out of the stop at the
    // end): B alone, frame after frame, from past the seek.
    const int64_t frames = static_cast<int64_t>(r.pcm.size()) / 2, tail = kRate / 10;
    int64_t last = frames - 1;
    while (last >= 0 && r.pcm[2 * last] == 0 && r.pcm[2 * last + 1] == 0) --last;
    const int64_t end = last - 300;
    ASSERT_GT(end, tail) << "nothing was heard";
    int64_t wrong = 0, jumps = 0;
    for (int64_t i = end - tail; i < end; ++i) {
        if (r.pcm[2 * i] != 0 || r.pcm[2 * i + 1] < kCodeBase) ++wrong;
        if (r.pcm[2 * i + 1] != r.pcm[2 * (i - kCodeStep) + 1] + 1) ++jumps;
    }
    EXPECT_EQ(wrong, 0) << "the end of the output is not song B alone";
    EXPECT_EQ(jumps, 0) << "song B does not play on frame after frame";
    const int64_t at = int64_t{r.pcm[2 * end + 1] - kCodeBase} * kCodeStep;
    EXPECT_GT(at, int64_t{kLastSeekMs} * kRate / 1000) << "B plays from before the last seek";

    // The output's stop waits for its ramp out on purpose.
    if (c.output == Output::StopStart) return;
    if (std::string why; !fixtures::timingCheckable(why)) GTEST_SKIP() << why;
    // Giving a command is a few microseconds; a wait for the audio side would be
    // a device period (58 ms here) or more. A generous bound, for a busy machine.
    EXPECT_LT(longestMs, kBoundMs) << "a command waited for the audio side";
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, CommandFlood,
    testing::Values(FloodCase{Kind::Device, Output::Playing}, FloodCase{Kind::Device, Output::Paused},
                    FloodCase{Kind::Device, Output::Stopped}, FloodCase{Kind::Device, Output::StopStart},
                    FloodCase{Kind::VirtualClock, Output::Playing}, FloodCase{Kind::VirtualClock, Output::Paused},
                    FloodCase{Kind::VirtualClock, Output::Stopped}, FloodCase{Kind::VirtualClock, Output::StopStart}),
    fixtures::ByCaseName());

}  // namespace
