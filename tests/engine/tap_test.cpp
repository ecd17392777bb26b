// The display tap: every copy a reader accepts is whole and in order, even
// while the writer laps it; the heard position trails the writes by the
// device's latency and moves on with the clock between them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "engine/Controls.h"

namespace {

// Frame f carries f in the left channel and -f in the right (exact in float below 2^24).
void ramp(std::vector<float>& buf, int64_t first, int64_t frames) {
    // Two samples per frame, left then right. Resizing lets a caller reuse one buffer for pieces
    // of different sizes.
    buf.resize(static_cast<size_t>(2 * frames));
    for (int64_t i = 0; i < frames; ++i) {
        buf[2 * i] = static_cast<float>(first + i);
        buf[2 * i + 1] = -static_cast<float>(first + i);
    }
}

// Writes the same 64 frames before and after a display is attached. The first write must leave no
// trace, so the end afterwards is 64 and not 128.
TEST(Tap, CopiesNothingWhileNoDisplayIsAttached) {
    engine::Tap tap;
    std::vector<float> in, out(2 * 64);
    ramp(in, 0, 64);
    tap.write(in.data(), 64);
    EXPECT_EQ(tap.heard(out.data(), 64).frames, 0);
    tap.setControl(kit::Connector::OscopeSlot, "MMOscopeX1");
    tap.write(in.data(), 64);
    auto h = tap.heard(out.data(), 64);
    EXPECT_EQ(h.frames, 64);
    EXPECT_EQ(h.end, 64) << "only what was written while attached counts";
}

TEST(Tap, AReaderUnderALappingWriterGetsWholeCopiesOrNone) {
    engine::Tap tap;
    // Attached before the writer starts, since writes without a display are dropped.
    tap.setControl(kit::Connector::SpectrumSlot, "MMSpectrum1");
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        std::mt19937 rng(7);
        // Uneven pieces make the writer's position fall at changing places in the tap's buffer.
        std::uniform_int_distribution<int64_t> size(1, 3000);
        std::vector<float> buf;
        int64_t at = 0;
        // Below 2^24 so every frame number is exact in a float.
        while (!stop.load() && at < (1 << 23)) {
            int64_t n = size(rng);
            ramp(buf, at, n);
            tap.write(buf.data(), n);
            at += n;
            std::this_thread::yield();
        }
        // The writer has reached its last frame number, and this ends the reader's loop too.
        stop.store(true);
    });
    std::vector<float> out(2 * engine::Tap::kCapacity);
    int accepted = 0, refused = 0, torn = 0;
    int64_t lastEnd = 0;
    while (!stop.load()) {
        // Runs through request sizes from 1 to half the capacity as copies are accepted.
        int want = 1 + accepted % static_cast<int>(engine::Tap::kCapacity / 2);
        auto h = tap.heard(out.data(), want);
        // A refused copy is allowed under a lapping writer; a mixed one is not.
        if (h.frames == 0) {
            ++refused;
            continue;
        }
        ++accepted;
        EXPECT_GE(h.end, lastEnd) << "the heard position never goes back";
        lastEnd = h.end;
        // Fewer frames than asked for may come back only while fewer have been heard.
        EXPECT_EQ(h.frames, std::min<int64_t>(want, h.end));
        for (int i = 0; i < h.frames; ++i) {
            // The end is one past the last frame copied: with an end of 100 and 10 frames, the
            // copy holds 90 to 99.
            float f = static_cast<float>(h.end - h.frames + i);
            if (out[2 * i] != f || out[2 * i + 1] != -f) {
                ++torn;
                break;
            }
        }
    }
    writer.join();
    EXPECT_EQ(torn, 0) << accepted << " accepted, " << refused << " refused";
    // Without this, a tap that refused each request would pass.
    EXPECT_GT(accepted, 100);
}

TEST(Tap, TheHeardPositionTrailsTheWritesByTheLatencyAndFollowsTheClock) {
    engine::Tap tap;
    tap.setControl(kit::Connector::Meter1Slot, "MMMeterX1");
    // In frames: after 4096 are written, the heard position starts at 4096 - 2000 = 2096.
    tap.setLatency(2000);
    std::vector<float> in, out(2 * 512);
    ramp(in, 0, 4096);
    tap.write(in.data(), 4096);
    auto h = tap.heard(out.data(), 512);
    EXPECT_GE(h.end, 2096);
    EXPECT_LT(h.end, 2096 + 441) << "within 10 ms of the write";
    EXPECT_EQ(out[2 * 511], static_cast<float>(h.end - 1)) << "the copy ends at the heard frame";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The sleep lasts at least 20 ms, which is 882 frames at 44100 Hz.
    EXPECT_GE(tap.heard(out.data(), 512).end, 2096 + 882);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The 2000 frames of latency last about 45 ms, so after 120 ms the clock alone would have run
    // past the end.
    EXPECT_EQ(tap.heard(out.data(), 512).end, 4096) << "never past what was written";

    tap.setLatency(0);
    EXPECT_EQ(tap.heard(out.data(), 512).end, 4096) << "offline: the last write is being heard";
}

}  // namespace
