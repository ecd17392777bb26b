// The offline engine's worker: whatever its timing, the output, the deck
// positions and the notifications are those of a render on one thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "engine/EngineBase.h"
#include "engine/OfflinePipeline.h"
#include "engine/Pcm16.h"
#include "kit/VirtualClock.h"
#include "tests/support/Fixtures.h"

namespace {

// Checks that the offline engine gives the same result whatever its worker's timing. The float to
// 16-bit conversion is first held against a one-sample-at-a-time reference. Then one fixed script
// of player actions is rendered on virtual time, once with a queue of zero blocks as the reference
// and once with the queue and delays under test, and the logged events, frame count, samples and
// WAV bytes must be equal. A last test gives an offline and a device engine the same equalizer
// calls and compares what they read back.
constexpr int kRate = 44100;

// The conversion written out one sample at a time: what every wide step must give.
int16_t pcm16Reference(float x) {
    // NaN goes first: it would pass through the clamp unchanged, and casting it to an integer is
    // undefined.
    if (std::isnan(x)) return 0;
    // Clamping before the cast keeps infinities and huge values in range. The range is lopsided:
    // -1.0 gives exactly -32768, while 1.0 would give 32768 and is held at 32767.
    const double v = std::clamp(static_cast<double>(x) * 32768.0, -32768.0, 32767.0);
    return static_cast<int16_t>(std::nearbyint(v));  // the default rounding: to nearest, ties to even
}

TEST(Pcm16, MatchesAOneSampleAtATimeReferenceForEveryKindOfInput) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float lsb = 1.0f / 32768.0f;
    // The halves of a step test the ties: 0.5 goes to 0, while 1.5 and 2.5 both go to 2. Just
    // under full scale, 32767.5 is clamped to 32767 and 32766.5 rounds to 32766.
    std::vector<float> in = {0.0f,
                             -0.0f,
                             0.5f * lsb,
                             1.5f * lsb,
                             2.5f * lsb,
                             -0.5f * lsb,
                             -1.5f * lsb,
                             1.0f,
                             -1.0f,
                             1.0f - 0.5f * lsb,
                             1.0f - 1.5f * lsb,
                             -1.0f - lsb,
                             1.0000001f,
                             1e30f,
                             -1e30f,
                             inf,
                             -inf,
                             nan,
                             -nan,
                             1e-40f,
                             -1e-40f,
                             0.3f,
                             -0.7f};
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> wide(-2.0f, 2.0f);
    // Values up to twice full scale, so about half of them are clamped. The fixed seed repeats the
    // same inputs on each run.
    for (int i = 0; i < 4000; ++i) in.push_back(wide(rng));
    // Every length up to 19 starting anywhere in the first 8: the wide part and the tail.
    for (size_t from = 0; from < 8; ++from) {
        for (size_t n = 0; n <= 19; ++n) {
            // Both buffers start at 7, so an output sample the conversion leaves unwritten shows
            // up as a 7 where another value is expected.
            std::vector<int16_t> want(n, 7), got(n, 7);
            for (size_t i = 0; i < n; ++i) want[i] = pcm16Reference(in[from + i]);
            engine::toPcm16(in.data() + from, got.data(), static_cast<int64_t>(n));
            ASSERT_EQ(got, want) << "from " << from << ", " << n << " samples";
        }
    }
    std::vector<int16_t> want(in.size()), got(in.size());
    for (size_t i = 0; i < in.size(); ++i) want[i] = pcm16Reference(in[i]);
    engine::toPcm16(in.data(), got.data(), static_cast<int64_t>(in.size()));
    for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(got[i], want[i]) << "input " << in[i];
}

// Neighbouring edges bound a band, so sixteen edges make fifteen bands; band 3 runs from 130 to
// 260.
const double kEdges[16] = {0, 32, 64, 130, 260, 470, 540, 630, 1200, 2500, 4000, 5400, 6300, 8300, 12000, 20000};

struct Render {
    std::vector<int16_t> pcm;
    std::string file;
    int64_t framesOut = 0;
    std::vector<std::string> events;  // notifications, positions, gains, tap sums, each with its time
};

// Three seconds of two loud songs with everything that crosses to the worker
// happening between blocks: gains changed (twice in one millisecond, too),
// the output paused and resumed, a seek, a second song over the first so the
// limiter works, a fade-out, the display tap read as it goes.
Render renderScript(const std::string& a, const std::string& b, const std::string& wav, engine::OfflinePipeline pipe) {
    kit::VirtualClock clock;
    auto eng = engine::createOfflineEngine(clock, {wav, true}, std::move(pipe));
    Render r;
    // Events carry the virtual clock's time, not real time, so a sleeping worker cannot change the
    // stamps by itself.
    auto log = [&](const std::string& s) { r.events.push_back(std::to_string(clock.nowMs()) + " " + s); };
    eng->waveMixer().onInputFinished = [&](int i) { log("finished " + std::to_string(i)); };
    kit::EqualizerFilters& eq = eng->eq().filters();
    for (int i = 0; i < 15; ++i) eq.add(kEdges[i], kEdges[i + 1], 0);
    kit::Connector& tap = eng->connector();
    eng->waveOut().open();
    eng->waveOut().start();
    eng->audioFile(0).setFileName(a);
    eng->waveMixer().setInputStopped(0, false);
    std::vector<float> seen(2 * 300);
    // Each turn makes its changes, logs, and only then advances the clock by 1 ms, so both renders
    // see an action at the same simulated moment.
    for (int ms = 0; ms < 3000; ++ms) {
        switch (ms) {
            case 100:
                // Signs alternate from band to band: band 0 gets 4.0, band 1 gets -5.25, band 14
                // gets 7.5.
                for (int i = 0; i < 15; ++i) eq.item(i).setGain(i % 2 ? -5.0 - i * 0.25 : 4.0 + i * 0.25);
                break;
            case 200:
                tap.setControl(kit::Connector::OscopeSlot, "Oscope");
                break;
            case 400:
                eq.item(3).setGain(9);
                eq.item(3).setGain(-9);
                eq.item(7).setGain(20);  // clamped
                break;
            case 600:
                eng->waveOut().pause();
                break;
            case 700:
                eng->waveOut().resume();
                break;
            case 800:
                eng->audioFile(1).setFileName(b);
                eng->waveMixer().setInputStopped(1, false);
                break;
            case 1200:
                eng->audioFile(0).setPosition(300);
                break;
            case 1500:
                for (int i = 0; i < 15; ++i) eq.item(i).setGain(0);
                break;
            case 1800:
                eng->audioFile(1).endAfter(300);
                break;
            case 2300:
                eq.item(0).setGain(6);
                break;
        }
        if (ms % 10 == 0) {
            log("pos " + std::to_string(eng->audioFile(0).position()) + " " +
                std::to_string(eng->audioFile(1).position()) + " gain3 " + std::to_string(eq.item(3).gain()) +
                " gain7 " + std::to_string(eq.item(7).gain()));
        }
        // Reads at 25, 75, 125 and so on, including some before the tap's slot is set at 200.
        if (ms % 50 == 25) {
            int n = tap.latest(seen.data(), 300);
            double sum = 0;
            // Weighting by place makes the sum depend on order: 0.5 then 0.1 gives 0.7, but
            // swapped they give 1.1.
            for (int k = 0; k < 2 * n; ++k) sum += seen[static_cast<size_t>(k)] * (k + 1);
            log("tap " + std::to_string(n) + " " + std::to_string(sum));
        }
        clock.advance(1);
    }
    EXPECT_TRUE(eng->finishOutput());
    r.pcm = eng->captured();
    r.framesOut = eng->framesOut();
    // The engine goes before the file is read, so anything its teardown writes is in the
    // comparison. Its callback also refers to locals of this function.
    eng.reset();
    r.file = fixtures::readBytes(wav);
    return r;
}

// With 200 and 1 the worker sleeps 200 microseconds before each block; with 3000 and 64 it sleeps
// 3 ms before blocks 64, 128 and so on. With a sleep of 0 no hook is installed.
struct Timing {
    const char* name;
    int queueBlocks;
    int sleepMicros;  // the worker's pause before a block
    int every;        // ... every this many blocks
};

void PrintTo(const Timing& t, std::ostream* os) { *os << t.name; }

class PipelineTimings : public ::testing::TestWithParam<Timing> {};

TEST_P(PipelineTimings, RenderIsTheSameAsOnOneThread) {
    fixtures::TempDir dir;
    // Tone and noise together come close to full scale, so two songs at once can exceed it. The
    // frequency also seeds the noise, which keeps the songs different.
    auto tone = [&](const std::string& name, double hz, int64_t frames) {
        std::string path = dir.file(name);
        auto s = fixtures::tone(frames, 2, kRate, hz, 0.7f);
        auto n = fixtures::noise(frames, 2, static_cast<uint32_t>(hz), 0.2f);
        for (size_t i = 0; i < s.size(); ++i) s[i] += n[i];
        EXPECT_TRUE(fixtures::writeWav(path, s, 2, kRate));
        return path;
    };
    const std::string a = tone("a.wav", 220, kRate * 3 / 2), b = tone("b.wav", 330, kRate * 2);

    const Render ref = renderScript(a, b, dir.file("ref.wav"), {0, {}});
    // The reference is checked first, since two empty or quiet renders would match and prove
    // nothing.
    ASSERT_GT(ref.framesOut, 2 * kRate);
    ASSERT_EQ(static_cast<int64_t>(ref.pcm.size()), 2 * ref.framesOut);
    int peak = 0;
    for (int16_t s : ref.pcm) peak = std::max(peak, std::abs(static_cast<int>(s)));
    ASSERT_GT(peak, 30000) << "the script should drive the limiter";

    const Timing t = GetParam();
    // The hook holds this counter by reference; it outlives the engine, which renderScript
    // destroys before returning.
    int blocks = 0;
    engine::OfflinePipeline pipe{t.queueBlocks, {}};
    if (t.sleepMicros > 0) {
        pipe.beforeBlock = [&blocks, t] {
            if (++blocks % t.every == 0) std::this_thread::sleep_for(std::chrono::microseconds(t.sleepMicros));
        };
    }
    const Render got = renderScript(a, b, dir.file("got.wav"), std::move(pipe));
    EXPECT_EQ(got.events, ref.events);
    EXPECT_EQ(got.framesOut, ref.framesOut);
    ASSERT_EQ(got.pcm.size(), ref.pcm.size());
    for (size_t i = 0; i < ref.pcm.size(); ++i) ASSERT_EQ(got.pcm[i], ref.pcm[i]) << "sample " << i;
    // A plain truth check keeps a mismatch from printing two whole binary files.
    EXPECT_TRUE(got.file == ref.file) << "the WAV files differ";
}

INSTANTIATE_TEST_SUITE_P(Workers, PipelineTimings,
                         ::testing::Values(Timing{"OneBlockSlowWorker", 1, 200, 1},
                                           Timing{"ThreeBlocksSlowWorker", 3, 50, 1},
                                           Timing{"DefaultQueue", engine::OfflinePipeline{}.queueBlocks, 0, 1},
                                           Timing{"LongQueueStalls", 4096, 3000, 64}),
                         [](const auto& info) { return std::string(info.param.name); });

// The player reads gains back at once, as the device engine's equalizer gives them.
TEST(PipelinedEq, ReadsBackLikeTheDeviceEngine) {
    kit::VirtualClock clock;
    auto offline = engine::Engine::createOffline(clock, {});
    auto device = engine::Engine::createDevice(clock, engine::OutputChoice::Sdl);
    // Both engines get identical calls, and the device's answers serve as the expected values, so
    // no limits are written here.
    for (engine::Engine* e : {offline.get(), device.get()}) {
        kit::EqualizerFilters& f = e->eq().filters();
        f.add(0, 32, 3);
        f.add(32, 64, 40);   // clamped
        f.add(500, 100, 2);  // edges the wrong way round
        f.add(12000, 30000, -2);
        f.item(0).setGain(-13);
        f.item(1).setGain(std::nan(""));
        f.item(2).setGain(5);
        f.item(9).setGain(5);  // no such band
    }
    kit::EqualizerFilters& o = offline->eq().filters();
    kit::EqualizerFilters& d = device->eq().filters();
    ASSERT_EQ(o.count(), d.count());
    // Runs from one below the first band to one past the last, so reads outside the range must
    // agree too. A gain read back as NaN would fail, because NaN never equals itself.
    for (int i = -1; i <= o.count(); ++i) EXPECT_EQ(o.item(i).gain(), d.item(i).gain()) << "band " << i;
    EXPECT_EQ(offline->eq().sampleRate(), device->eq().sampleRate());
}

}  // namespace
