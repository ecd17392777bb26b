// The core with a command clock, rendered on the test's thread: each command
// takes effect at the very output frame the clock gave when it was given,
// inside a block if need be, and a playing deck's position is read at that frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

#include "engine/Core.h"
#include "engine/decode/Decoder.h"
#include "tests/support/Fixtures.h"

namespace {

constexpr int kRate = 44100;
constexpr float kA = 0.5f, kB = 0.25f;  // song A: kA on the left; song B: kB on the right

struct ClockRig {
    fixtures::TempDir dir;
    int64_t clock = -1;  // what the command clock answers: -1 at once
    engine::Core core{[](int) {}};
    std::vector<float> out;  // interleaved stereo, from frame 0

    ClockRig() {
        core.setCommandClock([this] { return clock; });
        std::vector<int16_t> a(2 * 3 * kRate, 0), b(2 * 3 * kRate, 0);
        for (size_t n = 0; n < a.size(); n += 2) a[n] = static_cast<int16_t>(kA * 32768);
        for (size_t n = 1; n < b.size(); n += 2) b[n] = static_cast<int16_t>(kB * 32768);
        fixtures::writeWav16(dir.file("a.wav"), a, 2, kRate);
        fixtures::writeWav16(dir.file("b.wav"), b, 2, kRate);
        core.setSource(0, engine::Decoder::open(dir.file("a.wav")));
        core.setSource(1, engine::Decoder::open(dir.file("b.wav")));
        // The loads reach the loaders (this thread is the render thread), which
        // have decoded well ahead before anything renders.
        core.applyCommands(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    void renderTo(int64_t frames) {
        float block[2 * engine::kBlockFrames];
        while (static_cast<int64_t>(out.size()) / 2 < frames) {
            core.render(block, engine::kBlockFrames);
            out.insert(out.end(), block, block + 2 * engine::kBlockFrames);
        }
    }
    float left(int64_t n) const { return out[static_cast<size_t>(2 * n)]; }
    float right(int64_t n) const { return out[static_cast<size_t>(2 * n + 1)]; }
    int64_t firstRight() const {
        for (int64_t n = 0; n < static_cast<int64_t>(out.size()) / 2; ++n)
            if (right(n) != 0.0f) return n;
        return -1;
    }
};

class CommandFrames : public ::testing::TestWithParam<int64_t> {};

// A started at once; then, with the clock at F, B starts and A fades out over
// a second (Next's pair): B's first sample and A's fade are both at F.
TEST_P(CommandFrames, StartAndEndAfterGivenTogetherTakeEffectAtTheirFrame) {
    const int64_t f = GetParam();
    ClockRig rig;
    rig.core.setStopped(0, false);
    rig.renderTo(512);
    rig.clock = f;
    rig.core.setStopped(1, false);
    rig.core.endAfter(0, kRate);
    rig.renderTo(f + kRate + 1024);
    EXPECT_EQ(rig.firstRight(), f);
    EXPECT_EQ(rig.right(f), kB) << "a song from its first frame starts without a ramp";
    EXPECT_EQ(rig.left(f - 1), kA);
    for (int64_t t = 0; t < kRate; t += 37) {
        float g = static_cast<float>(std::cos(std::numbers::pi / 2 * static_cast<double>(t) / kRate));
        ASSERT_NEAR(rig.left(f + t), kA * g, 1e-6) << "frame " << t << " of the fade";
    }
    EXPECT_EQ(rig.left(f + kRate), 0.0f);
    EXPECT_EQ(rig.core.starvedBlocks(), 0);
}

// Inside a block, at its first frame, and at its last.
INSTANTIATE_TEST_SUITE_P(Frames, CommandFrames, ::testing::Values(1077, 1280, 1535),
                         [](const auto& info) { return "At" + std::to_string(info.param); });

// A halt inside a block: nothing changes before its frame, and the ramp to
// silence is at least a block long (a split block never shortens it).
TEST(CommandFrames, AHaltInsideABlockRampsOverAtLeastABlockFromItsFrame) {
    for (int64_t f : {2048 + 1, 2048 + 128, 2048 + 255}) {
        SCOPED_TRACE(f);
        ClockRig rig;
        rig.core.setStopped(0, false);
        rig.renderTo(1024);
        rig.clock = f;
        rig.core.setStopped(0, true);
        rig.renderTo(f + 2048);
        for (int64_t n = 0; n < f; ++n) ASSERT_EQ(rig.left(n), kA) << n;
        int64_t silentFrom = -1;
        for (int64_t n = f; n < f + 2048 && silentFrom < 0; ++n) {
            ASSERT_LE(rig.left(n), rig.left(n - 1)) << "the ramp only goes down";
            if (rig.left(n) == 0.0f) silentFrom = n;
        }
        ASSERT_GE(silentFrom, 0);
        EXPECT_GE(silentFrom - f, engine::kBlockFrames - 1);
        EXPECT_LT(rig.left(f + 64), kA * 0.9f) << "the ramp begins at the halt's frame";
        EXPECT_TRUE(rig.core.silent());
    }
}

// A frame already rendered past applies at the next frame rendered, and
// commands keep their order: a start queued behind a later one waits for it.
TEST(CommandFrames, AFramePassedAppliesAtOnceAndTheOrderIsKept) {
    ClockRig rig;
    rig.core.setStopped(0, false);
    rig.renderTo(2048);
    rig.clock = 100;  // long past
    rig.core.setStopped(1, false);
    rig.renderTo(4096);
    EXPECT_EQ(rig.firstRight(), 2048);

    ClockRig two;
    two.clock = 3000;
    two.core.setStopped(0, false);
    two.clock = 1000;  // behind the start before it: it waits for that one
    two.core.setStopped(1, false);
    two.renderTo(4096);
    EXPECT_EQ(two.firstRight(), 3000);
    EXPECT_EQ(two.left(2999), 0.0f);
    EXPECT_EQ(two.left(3000), kA);
}

// A playing deck reads where it will be at the clock's frame, not where the
// render has got to; a halted one where it stands; a seek not yet taken, its target.
TEST(CommandFrames, APlayingDecksPositionIsReadAtTheClocksFrame) {
    ClockRig rig;
    rig.core.setStopped(0, false);
    rig.renderTo(4096);
    rig.clock = -1;
    EXPECT_EQ(rig.core.positionFrames(0), 4096);
    rig.clock = 4096 + 3000;
    EXPECT_EQ(rig.core.positionFrames(0), 4096 + 3000);
    rig.clock = 4096 + 10;
    EXPECT_EQ(rig.core.positionFrames(0), 4096 + 3000) << "never backwards while it plays";
    EXPECT_EQ(rig.core.positionFrames(1), 0);
    rig.clock = 4096 + 9 * kRate;
    EXPECT_EQ(rig.core.positionFrames(0), 3 * kRate) << "never past the song's end";
    rig.clock = 8192;
    rig.core.seek(0, kRate);
    EXPECT_EQ(rig.core.positionFrames(0), kRate);
    rig.renderTo(8192 + 4 * engine::kBlockFrames);
    rig.clock = 20000;
    EXPECT_GE(rig.core.positionFrames(0), kRate) << "from the seek's place on";
    EXPECT_LE(rig.core.positionFrames(0), kRate + 20000 - 8192);
}

// The read-outs' position: where the song is at the frame being heard, behind
// the render by what the output still holds; a seek reads as its place until
// its frames are heard; with no heard frame known, as the position.
TEST(CommandFrames, TheHeardPositionIsThePositionAtTheHeardFrame) {
    ClockRig rig;
    int64_t heard = -1;
    rig.core.setHeardClock([&] { return heard; });
    rig.core.setStopped(0, false);
    rig.renderTo(8192);
    EXPECT_EQ(rig.core.heardPositionFrames(0), rig.core.positionFrames(0));
    heard = 8192 - 3000;
    EXPECT_EQ(rig.core.heardPositionFrames(0), 8192 - 3000);
    EXPECT_EQ(rig.core.positionFrames(0), 8192) << "the commands' position stays the render's";
    heard = 8192 - 3100;
    EXPECT_EQ(rig.core.heardPositionFrames(0), 8192 - 3000) << "never backwards while it plays";
    heard = 8192 + 500;  // the render is behind: all it gave is heard, and the song goes on
    EXPECT_EQ(rig.core.heardPositionFrames(0), 8192 + 500);
    EXPECT_EQ(rig.core.heardPositionFrames(1), 0) << "a halted deck where it stands";
    rig.core.seek(0, kRate);
    EXPECT_EQ(rig.core.heardPositionFrames(0), kRate) << "a seek not yet taken: its target";
    // Rendered on until the loader has served the seek and the song goes on from there.
    for (int k = 0; k < 400 && rig.core.positionFrames(0) <= kRate; ++k) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        rig.renderTo(static_cast<int64_t>(rig.out.size()) / 2 + engine::kBlockFrames);
    }
    heard = 8192 + 100;
    EXPECT_EQ(rig.core.heardPositionFrames(0), kRate) << "the frames from before the seek read as its place";
    heard = static_cast<int64_t>(rig.out.size()) / 2;
    EXPECT_EQ(rig.core.heardPositionFrames(0), rig.core.positionFrames(0));
    EXPECT_GT(rig.core.heardPositionFrames(0), kRate);
}

}  // namespace

namespace {

// Each deck's levelling gain: a halted deck takes it at once, a sounding one
// glides to it over kLevelRampFrames, the other deck untouched.
TEST(DeckLevel, EachDeckHasItsOwnGainAndASoundingOneGlidesToIt) {
    ClockRig rig;
    rig.core.setLevel(0, 0.5f);  // halted: from its first frame
    rig.core.setStopped(0, false);
    rig.core.setStopped(1, false);
    rig.renderTo(4 * engine::kBlockFrames);
    EXPECT_FLOAT_EQ(rig.left(10), kA * 0.5f);
    EXPECT_FLOAT_EQ(rig.right(10), kB);
    const int64_t from = static_cast<int64_t>(rig.out.size()) / 2;
    rig.core.setLevel(1, 2.0f);
    rig.renderTo(from + engine::Core::kLevelRampFrames + 4 * engine::kBlockFrames);
    float step = 0.0f;
    for (int64_t n = from; n < from + engine::Core::kLevelRampFrames + 2; ++n)
        step = std::max(step, std::fabs(rig.right(n + 1) - rig.right(n)));
    EXPECT_LT(step, kB * 2.0f / 400.0f) << "the gain jumped";
    EXPECT_FLOAT_EQ(rig.right(from + engine::Core::kLevelRampFrames + 10), kB * 2.0f);
    EXPECT_FLOAT_EQ(rig.left(from + engine::Core::kLevelRampFrames + 10), kA * 0.5f);
    // Bad gains are ignored.
    rig.core.setLevel(0, NAN);
    rig.core.setLevel(0, -1.0f);
    const int64_t later = static_cast<int64_t>(rig.out.size()) / 2;
    rig.renderTo(later + 4 * engine::kBlockFrames);
    EXPECT_FLOAT_EQ(rig.left(later + 100), kA * 0.5f);
}

}  // namespace
