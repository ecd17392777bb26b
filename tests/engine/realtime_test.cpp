// The engine's thread crossings under load: the lock-free queues, rings and
// stamped count with two threads, the read-ahead with loads and seeks racing its loader, the
// equalizer's hand-off while gains change, and whole renders with decoders
// that stall on purpose (offline byte for byte; through a real-time device
// with no underrun).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/Core.h"
#include "engine/Engine.h"
#include "engine/Futex.h"
#include "engine/ReadAhead.h"
#include "engine/Spsc.h"
#include "engine/StampedCount.h"
#include "engine/decode/Decoder.h"
#include "engine/dsp/GraphicEq.h"
#include "kit/VirtualClock.h"
#include "tests/support/CaseNames.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Timing.h"

namespace {

using namespace std::chrono_literals;
constexpr int kRate = 44100;
constexpr int kRounds = 100000;

// Which side of a two-thread test runs ahead: the producer (the queue is
// mostly full, the writer wraps onto the reader) or the consumer (mostly
// empty, the reader catches the writer).
enum class Ahead { Producer, Consumer };
std::string caseName(Ahead a) { return a == Ahead::Producer ? "ProducerAhead" : "ConsumerAhead"; }
void PrintTo(Ahead a, std::ostream* os) { *os << caseName(a); }
// The slower side pauses now and then.
void dawdle(std::mt19937& rng) {
    if (rng() % 64 == 0) std::this_thread::sleep_for(std::chrono::microseconds(rng() % 50));
}

class SpscStress : public testing::TestWithParam<Ahead> {};

TEST_P(SpscStress, QueueHandsOverEveryItemOnceInOrder) {
    engine::SpscQueue<uint64_t> q(15);
    const bool producerSlow = GetParam() == Ahead::Consumer;
    std::thread producer([&] {
        std::mt19937 rng(1);
        for (uint64_t seq = 0; seq < kRounds;) {
            if (q.push(seq)) ++seq;
            if (producerSlow) dawdle(rng);
        }
    });
    std::mt19937 rng(2);
    uint64_t expect = 0, item = 0;
    while (expect < kRounds) {
        if (q.pop(item)) {
            ASSERT_EQ(item, expect);
            ++expect;
        }
        if (!producerSlow) dawdle(rng);
    }
    producer.join();
    EXPECT_FALSE(q.pop(item));
}

TEST_P(SpscStress, FrameRingCarriesEveryFrameOnceInOrder) {
    // 61 frames: pushes and pops of 1..37 frames straddle the end of the buffer in every way.
    engine::FrameRing ring(61);
    int64_t sent = 0;
    const bool producerSlow = GetParam() == Ahead::Consumer;
    auto code = [](int64_t f) { return static_cast<float>(f % (1 << 22)); };
    std::thread producer([&] {
        std::mt19937 rng(3);
        std::vector<float> buf(2 * 37);
        int64_t next = 0;
        for (int round = 0; round < kRounds; ++round) {
            int64_t n = 1 + rng() % 37;
            for (int64_t k = 0; k < n; ++k) {
                buf[2 * k] = code(next + k);
                buf[2 * k + 1] = -code(next + k);
            }
            // What does not fit now goes in the next try (the ring takes what fits).
            for (int64_t put = 0; put < n;) put += ring.push(buf.data() + 2 * put, n - put);
            next += n;
            if (producerSlow) dawdle(rng);
        }
        sent = next;
        buf[0] = -1.0f;  // end marker: one frame of (-1, 1)
        buf[1] = 1.0f;
        while (ring.push(buf.data(), 1) == 0) std::this_thread::yield();
    });
    std::mt19937 rng(4);
    std::vector<float> buf(2 * 37);
    int64_t expect = 0;
    for (bool done = false; !done;) {
        int64_t got = ring.pop(buf.data(), 1 + rng() % 37);
        for (int64_t k = 0; k < got && !done; ++k) {
            if (buf[2 * k] == -1.0f && buf[2 * k + 1] == 1.0f) {
                done = true;
                break;
            }
            ASSERT_EQ(buf[2 * k], code(expect)) << "frame " << expect;
            ASSERT_EQ(buf[2 * k + 1], -code(expect)) << "frame " << expect;
            ++expect;
        }
        if (!producerSlow) dawdle(rng);
    }
    producer.join();
    EXPECT_EQ(expect, sent);
    EXPECT_EQ(ring.fill(), 0);
}

INSTANTIATE_TEST_SUITE_P(Sides, SpscStress, testing::Values(Ahead::Producer, Ahead::Consumer), fixtures::ByCaseName());

// The writer publishes counts that move by 1..37 with a time made of the count
// and the step, until the reader has read as many rounds whole: a read that
// mixes two publishes cannot match.
class StampStress : public testing::TestWithParam<Ahead> {};

TEST_P(StampStress, EveryReadIsOnePublishWhole) {
    engine::StampedCount stamp;
    const bool writerSlow = GetParam() == Ahead::Consumer;
    auto timeOf = [](int64_t count, int64_t step) { return count * 64 + step; };
    std::atomic<bool> readerDone{false};
    int64_t last = 0;
    std::thread writer([&] {
        std::mt19937 rng(5);
        int64_t count = 0;
        for (int64_t round = 0; round < kRounds || !readerDone.load(std::memory_order_relaxed); ++round) {
            const int64_t step = 1 + rng() % 37;
            count += step;
            stamp.publish(count, timeOf(count, step));
            if (writerSlow) dawdle(rng);
        }
        last = count;
    });
    std::mt19937 rng(6);
    int64_t seen = 0, whole = 0, mixed = 0, back = 0;
    std::string firstMixed;
    while (whole < kRounds) {
        const auto s = stamp.read();
        if (!s || s->count == 0) continue;  // the writer stalled in a publish, or has made none yet
        ++whole;
        const bool ok = s->ns == timeOf(s->count, s->step) && s->step >= 1 && s->step <= 37;
        if (!ok && mixed++ == 0)
            firstMixed = std::to_string(s->count) + " " + std::to_string(s->ns) + " " + std::to_string(s->step);
        if (s->count < seen) ++back;
        seen = std::max(seen, s->count);
        if (!writerSlow) dawdle(rng);
    }
    readerDone.store(true, std::memory_order_relaxed);
    writer.join();
    EXPECT_EQ(mixed, 0) << "the first (count, ns, step): " << firstMixed;
    EXPECT_EQ(back, 0) << "reads that went back";
    const auto s = stamp.read();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->count, last);
    EXPECT_EQ(s->ns, timeOf(last, s->step));
}

INSTANTIATE_TEST_SUITE_P(Sides, StampStress, testing::Values(Ahead::Producer, Ahead::Consumer), fixtures::ByCaseName());

// Two threads hand a turn back and forth through two futex counters, each
// sleeping until the other has moved: a lost wake-up would hang here.
TEST(FutexStress, PingPongNeverLosesAWakeUp) {
    constexpr uint32_t kTurns = 30000;
    engine::Futex ping, pong;
    std::thread other([&] {
        std::mt19937 rng(11);
        for (uint32_t k = 0; k < kTurns; ++k) {
            ping.wait(k);
            pong.store(k + 1, std::memory_order_release);
            pong.notify();
            dawdle(rng);
        }
    });
    std::mt19937 rng(12);
    for (uint32_t k = 0; k < kTurns; ++k) {
        ping.store(k + 1, std::memory_order_release);
        ping.notify();
        pong.wait(k);
        dawdle(rng);
    }
    other.join();
    EXPECT_EQ(pong.load(), kTurns);
}

// A decoder whose frame n is (n, -n), exact in float; it may stall. How far
// it has decoded can be read from any thread.
class CodedDecoder final : public engine::Decoder {
public:
    CodedDecoder(int64_t length, uint32_t seed, int stallOneIn, int rate = kRate)
        : length_(length), rng_(seed), stallOneIn_(stallOneIn), rate_(rate) {}
    int rate() const override { return rate_; }
    int64_t lengthFrames() const override { return length_; }
    int32_t durationMs() const override { return static_cast<int32_t>(length_ * 1000 / rate_); }
    int64_t read(float* stereo, int64_t frames) override {
        stall();
        const int64_t pos = pos_.load(std::memory_order_relaxed);
        int64_t n = std::clamp<int64_t>(length_ - pos, 0, frames);
        for (int64_t k = 0; k < n; ++k) {
            stereo[2 * k] = static_cast<float>(pos + k);
            stereo[2 * k + 1] = -static_cast<float>(pos + k);
        }
        pos_.store(pos + n, std::memory_order_relaxed);
        return n;
    }
    bool seek(int64_t frame) override {
        stall();
        pos_.store(std::clamp<int64_t>(frame, 0, length_), std::memory_order_relaxed);
        return true;
    }
    int64_t position() const override { return pos_.load(std::memory_order_relaxed); }
    bool failed() const override { return false; }

private:
    void stall() {
        if (stallOneIn_ > 0 && rng_() % static_cast<uint32_t>(stallOneIn_) == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(rng_() % 500));
    }
    int64_t length_;
    std::atomic<int64_t> pos_{0};
    std::mt19937 rng_;
    int stallOneIn_;
    int rate_;
};

// Reads `frames` of `epoch`, checking every frame is the next one expected.
// Returns frames read; `failure` is set at the first wrong frame.
int64_t readChecked(engine::ReadAhead& ra, uint64_t epoch, int64_t& expect, int64_t frames, bool wait,
                    std::vector<float>& buf, std::string& failure) {
    buf.resize(static_cast<size_t>(2 * frames));
    int64_t got = ra.read(epoch, buf.data(), frames, wait);
    for (int64_t k = 0; k < got; ++k) {
        if (buf[2 * k] != static_cast<float>(expect) || buf[2 * k + 1] != -static_cast<float>(expect)) {
            failure = "epoch " + std::to_string(epoch) + ": frame " + std::to_string(expect) + " read as " +
                      std::to_string(buf[2 * k]);
            return k;
        }
        ++expect;
    }
    return got;
}

class ReadAheadStress : public testing::TestWithParam<Ahead> {};

// A whole song through the ring in reads of every size: every frame once, in
// order, the end exactly at the length. Waiting reads (offline) with the
// loader ahead; polling reads (the device's render) with a loader that stalls.
TEST_P(ReadAheadStress, SongComesThroughWholeAndEndsAtItsLength) {
    const bool wait = GetParam() == Ahead::Producer;
    const int64_t length = 5'000'000 + 77;
    engine::ReadAhead ra;
    ra.load(1, new CodedDecoder(length, 5, wait ? 0 : 50));
    std::mt19937 rng(6);
    std::vector<float> buf;
    std::string failure;
    int64_t expect = 0;
    for (int round = 0; expect < length; ++round) {
        ASSERT_LT(round, 50 * kRounds) << "stuck at frame " << expect;
        int64_t n = 1 + rng() % 200;
        int64_t got = readChecked(ra, 1, expect, n, wait, buf, failure);
        ASSERT_TRUE(failure.empty()) << failure;
        if (wait) {
            ASSERT_EQ(got, std::min(n, length - (expect - got)));
        }
        if (!wait && got < n && expect < length) {
            EXPECT_FALSE(ra.ready(1, 1).end) << "the end announced at frame " << expect;
            std::this_thread::sleep_for(20us);
        }
    }
    EXPECT_TRUE(ra.ready(1, 1 << 20).end);
    EXPECT_EQ(ra.read(1, buf.data(), 10, wait), 0);
}

// Seeks and loads racing the loader: after each, the first frame read is the
// target and nothing of an earlier epoch ever comes out.
TEST_P(ReadAheadStress, AfterEverySeekOrLoadOnlyTheNewPlaceIsRead) {
    const bool wait = GetParam() == Ahead::Producer;
    engine::ReadAhead ra;
    std::mt19937 rng(7);
    std::vector<float> buf;
    std::string failure;
    uint64_t epoch = 1;
    int64_t length = 300000, expect = 0;
    ra.load(epoch, new CodedDecoder(length, 8, 4));
    int reads = 0;
    for (int change = 0; change < 3000; ++change) {
        // A few reads at this place, then a new one.
        for (int k = 1 + static_cast<int>(rng() % 5); k > 0; --k, ++reads) {
            readChecked(ra, epoch, expect, 1 + rng() % 3000, wait, buf, failure);
            ASSERT_TRUE(failure.empty()) << failure;
            if (!wait) std::this_thread::sleep_for(std::chrono::microseconds(rng() % 300));
        }
        ++epoch;
        while (!ra.hasRoom()) std::this_thread::yield();
        if (rng() % 8 == 0) {
            // Songs at rates of other ring sizes: the ring changes under both threads.
            constexpr int kRates[] = {8000, 44100, 48000, 96000, 192000};
            const int rate = kRates[rng() % 5];
            length = 1000 + rng() % 300000;
            ra.load(epoch, new CodedDecoder(length, static_cast<uint32_t>(epoch), 4, rate), ra.ringFor(rate));
            expect = 0;
        } else {
            expect = rng() % (length + 1);
            ra.seek(epoch, expect);
        }
    }
    EXPECT_GT(reads, 3000);
}

INSTANTIATE_TEST_SUITE_P(Sides, ReadAheadStress, testing::Values(Ahead::Producer, Ahead::Consumer),
                         fixtures::ByCaseName());

// Offline, a song's end is known from the moment the render is within the
// notice of it, exactly, whatever the loader's timing; a seek forgets it until
// the notice comes round again, and a new song starts with it unknown.
TEST(ReadAheadEnd, IsKnownExactlyFromTheNoticeOnAndOnlyThen) {
    using engine::ReadAhead;
    const int64_t notice = ReadAhead::noticeFrames(kRate);
    const int64_t length = 300000 + 77;
    ReadAhead ra;
    ra.load(1, new CodedDecoder(length, 13, 4));
    std::vector<float> buf(2 * 1000);
    auto playTo = [&](uint64_t epoch, int64_t from, int64_t to) {
        for (int64_t at = from; at < to;) {
            at += ra.read(epoch, buf.data(), std::min<int64_t>(1000, to - at), true);
            ASSERT_EQ(ra.knownEnd(1), at >= length - notice ? length : -1) << "at frame " << at;
        }
    };
    playTo(1, 0, length);
    ra.seek(2, 1000);
    playTo(2, 1000, 100000);
    ra.seek(3, length - notice / 2);
    ra.read(3, buf.data(), 1, true);
    EXPECT_EQ(ra.knownEnd(1), length);
    // A song shorter than the notice: known at its first frame.
    ra.load(4, new CodedDecoder(5000, 14, 0));
    EXPECT_EQ(ra.knownEnd(1), -1);
    ra.read(4, buf.data(), 1, true);
    EXPECT_EQ(ra.knownEnd(4), 5000);
}

// A playing deck keeps about 1.5 s of its song decoded ahead of what it has
// played, whatever the song's rate.
TEST(ReadAheadDepth, APlayingDeckHoldsAboutOneAndAHalfSecondsAheadAtEveryRate) {
    struct Case {
        int rate;
        int minMs, maxMs;
    };
    // The loader tops the ring up once a sixteenth of it is free, so it can be
    // that much short; at 8 kHz a chunk is a quarter second, and the ring
    // keeps room for the end's notice and its slack: 2 s.
    const Case cases[] = {{8000, 1750, 2100},  {44100, 1380, 1600},  {48000, 1380, 1600},
                          {96000, 1400, 1600}, {192000, 1400, 1600}, {768000, 1400, 1600}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        engine::Core core([](int) {});
        auto owned = std::make_unique<CodedDecoder>(int64_t{c.rate} * 60, 1, 0, c.rate);
        CodedDecoder* dec = owned.get();  // the deck's loader owns it until the core goes
        core.setSource(0, std::move(owned));
        core.setStopped(0, false);
        std::vector<float> out(2 * engine::kBlockFrames);
        // Play until the deck has sounded for a while (the loader may still be at its start).
        for (int k = 0; k < 100000 && core.positionFrames(0) < c.rate / 10; ++k) {
            core.applyCommands();
            core.render(out.data(), engine::kBlockFrames);
            std::this_thread::sleep_for(100us);
        }
        ASSERT_GE(core.positionFrames(0), c.rate / 10);
        // Then let the loader fill the ring: it stops when the ring is full.
        int64_t decoded = -1;
        for (int still = 0; still < 100;) {
            std::this_thread::sleep_for(2ms);
            const int64_t now = dec->position();
            still = now == decoded ? still + 1 : 0;
            decoded = now;
        }
        const int64_t aheadMs = (decoded - core.positionFrames(0)) * 1000 / c.rate;
        EXPECT_GE(aheadMs, c.minMs);
        EXPECT_LE(aheadMs, c.maxMs);
    }
}

constexpr int kHigh = 768000;  // the highest rate a decoder gives
constexpr int64_t kGatedLength = int64_t{kHigh} * 10;
// Gives frames up to `open_`, then holds the loader until more are let through.
class GatedDecoder final : public engine::Decoder {
public:
    explicit GatedDecoder(std::atomic<int64_t>& open) : open_(open) {}
    int rate() const override { return kHigh; }
    int64_t lengthFrames() const override { return kGatedLength; }
    int32_t durationMs() const override { return static_cast<int32_t>(kGatedLength * 1000 / kHigh); }
    int64_t read(float* stereo, int64_t frames) override {
        for (int i = 0; i < 5000 && pos_ >= open_.load(); ++i) std::this_thread::sleep_for(1ms);
        const int64_t n = std::clamp<int64_t>(std::min(kGatedLength, open_.load()) - pos_, 0, frames);
        std::fill(stereo, stereo + 2 * n, 0.25f);
        pos_ += n;
        return n;
    }
    bool seek(int64_t frame) override {
        pos_ = frame;
        return true;
    }
    int64_t position() const override { return pos_; }
    bool failed() const override { return false; }

private:
    std::atomic<int64_t>& open_;
    int64_t pos_ = 0;
};

// A 768 kHz song takes more than 4,096 source frames a block at its fastest:
// with only that much decoded the deck must wait for its loader, not take what
// is there and read the short pull as the song's end.
TEST(ReadAheadDepth, AHighRateDeckWhoseLoaderIsHeldWaitsInsteadOfEnding) {
    std::atomic<int64_t> open{2 * engine::ReadAhead::kChunkFrames};
    std::atomic<int> finished{0};
    {
        engine::Core core([&](int) { finished.fetch_add(1); });
        core.pitch(0).setAmount(20.0f);
        core.setSource(0, std::make_unique<GatedDecoder>(open));
        core.setStopped(0, false);
        std::vector<float> out(2 * engine::kBlockFrames);
        auto play = [&](int blocks) {
            for (int k = 0; k < blocks; ++k) {
                core.applyCommands();
                core.render(out.data(), engine::kBlockFrames);
                std::this_thread::sleep_for(200us);
            }
        };
        play(200);
        EXPECT_EQ(finished.load(), 0) << "two chunks decoded is not the song's end";
        EXPECT_FALSE(core.stopped(0));
        open.store(int64_t{kHigh} * 10);
        play(400);
        EXPECT_EQ(finished.load(), 0);
        EXPECT_GT(core.positionFrames(0), 4 * engine::ReadAhead::kChunkFrames) << "the deck plays on once decoded";
        open.store(int64_t{kHigh} * 10);
    }
}

// ---- the equalizer's hand-off ----

constexpr double kEdges[16] = {0, 40, 80, 160, 300, 500, 800, 1200, 2000, 3000, 5000, 7000, 9000, 12000, 16000, 20000};

// Sliders move on this thread while another filters: after every block the
// filter gains the audio side holds are one whole design the player made, no
// older than the one before, and the output stays finite and bounded.
TEST(EqHandOff, EveryBlockUsesOneWholeDesignAndTheOutputStaysBounded) {
    engine::GraphicEq eq, reference;
    for (int i = 0; i < 15; ++i) {
        eq.addBand(kEdges[i], kEdges[i + 1], 0.0);
        reference.addBand(kEdges[i], kEdges[i + 1], 0.0);
    }
    // The moves, and each design they give (worked out on one thread).
    std::vector<std::pair<int, double>> moves;
    const double levels[] = {12.0, -12.0, 5.0, 0.0, -7.5};
    for (int cycle = 0; cycle < 40; ++cycle)
        for (int b = 0; b < 15; ++b) moves.emplace_back(cycle % 2 ? 14 - b : b, levels[(cycle + b) % 5]);
    std::vector<std::vector<double>> designs;
    designs.push_back(std::vector<double>(15, 0.0));
    for (auto [band, db] : moves) {
        reference.setGain(band, db);
        std::vector<double> d(15);
        for (int j = 0; j < 15; ++j) d[j] = reference.designedFilterDb(j);
        designs.push_back(d);
    }

    std::atomic<bool> stop{false};
    std::atomic<int64_t> blocks{0};
    // Each design the blocks used, in order, a run of blocks on the same one
    // kept once: however long the moves take, this holds at most every design.
    std::vector<std::vector<double>> taken;
    double peak = 0;
    bool finite = true;
    std::thread audio([&] {
        std::mt19937 rng(10);
        std::uniform_real_distribution<float> u(-0.3f, 0.3f);
        std::vector<float> buf(2 * 256);
        for (; !stop.load(); blocks.fetch_add(1)) {
            for (float& x : buf) x = u(rng);
            eq.process(buf.data(), 256);
            for (float y : buf) {
                finite = finite && std::isfinite(y);
                peak = std::max(peak, static_cast<double>(std::fabs(y)));
            }
            if (eq.takenCount() == 15) {
                std::vector<double> d(15);
                for (int j = 0; j < 15; ++j) d[j] = eq.takenFilterDb(j);
                if (taken.empty() || d != taken.back()) taken.push_back(std::move(d));
            }
        }
    });
    for (auto [band, db] : moves) {
        eq.setGain(band, db);
        std::this_thread::sleep_for(std::chrono::microseconds(band * 7));
    }
    // Two blocks begun after the last move have taken it, however long a busy
    // machine keeps the audio thread waiting (it used to get a fixed 20 ms).
    const int64_t afterLastMove = blocks.load();
    for (auto until = std::chrono::steady_clock::now() + 30s;
         blocks.load() < afterLastMove + 3 && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(1ms);
    stop = true;
    audio.join();

    ASSERT_FALSE(taken.empty());
    size_t at = 0;
    for (size_t k = 0; k < taken.size(); ++k) {
        size_t i = at;
        while (i < designs.size() && designs[i] != taken[k]) ++i;
        ASSERT_LT(i, designs.size()) << "taken design " << k << " holds gains no single design had (a torn read), "
                                     << "or is older than the one taken before it";
        at = i;
    }
    EXPECT_EQ(taken.back(), designs.back()) << "the last design arrived";
    EXPECT_TRUE(finite);
    EXPECT_LT(peak, 0.3 * 4.0 * 4.0);  // +12 dB at most, with the bands' overlap
}

// ---- whole renders with stalling decoders ----

// Passes a real decoder through, stalling on every `every`-th read (cycling
// through 50, 100 and 200 ms) and on every seek (200 ms).
class StallingDecoder final : public engine::Decoder {
public:
    StallingDecoder(std::unique_ptr<engine::Decoder> inner, int every, std::atomic<int>* stalls)
        : inner_(std::move(inner)), every_(every), stalls_(stalls) {}
    int rate() const override { return inner_->rate(); }
    int64_t lengthFrames() const override { return inner_->lengthFrames(); }
    int32_t durationMs() const override { return inner_->durationMs(); }
    int64_t read(float* stereo, int64_t frames) override {
        if (++reads_ % every_ == 0) stall(kStallsMs[(reads_ / every_) % 3]);
        return inner_->read(stereo, frames);
    }
    bool seek(int64_t frame) override {
        stall(200);
        return inner_->seek(frame);
    }
    int64_t position() const override { return inner_->position(); }
    bool failed() const override { return inner_->failed(); }

private:
    static constexpr int kStallsMs[3] = {50, 100, 200};
    void stall(int ms) {
        stalls_->fetch_add(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    std::unique_ptr<engine::Decoder> inner_;
    int every_;
    int reads_ = 0;
    std::atomic<int>* stalls_;
};

// Song A only on the left, song B only on the right, never zero.
struct TwoSongs {
    fixtures::TempDir dir;
    std::string a, b;
    std::vector<int16_t> samplesA, samplesB;
    TwoSongs(int64_t lenA, int64_t lenB) {
        samplesA.assign(static_cast<size_t>(lenA) * 2, 0);
        samplesB.assign(static_cast<size_t>(lenB) * 2, 0);
        for (int64_t n = 0; n < lenA; ++n) samplesA[2 * n] = static_cast<int16_t>(1000 + n % 97);
        for (int64_t n = 0; n < lenB; ++n) samplesB[2 * n + 1] = static_cast<int16_t>(-2000 - n % 89);
        a = dir.file("a.wav");
        b = dir.file("b.wav");
        fixtures::writeWav16(a, samplesA, 2, kRate);
        fixtures::writeWav16(b, samplesB, 2, kRate);
    }
};

struct OfflineRun {
    std::vector<int16_t> pcm;
    std::vector<int> finished;
    int32_t posAtSeek = 0, posAtTrigger = 0;
    int stalls = 0;
};

// An overlap as the auto-mix starts it, with a seek in song A first.
OfflineRun renderOverlap(const TwoSongs& songs, int stallEvery) {
    OfflineRun run;
    std::atomic<int> stalls{0};
    kit::VirtualClock clock;
    auto eng = engine::Engine::createOffline(clock, {"", true});
    if (stallEvery > 0)
        eng->wrapDecoders([&](std::unique_ptr<engine::Decoder> d) -> std::unique_ptr<engine::Decoder> {
            return std::make_unique<StallingDecoder>(std::move(d), stallEvery, &stalls);
        });
    eng->waveMixer().onInputFinished = [&](int i) { run.finished.push_back(i); };
    eng->waveOut().open();
    eng->waveOut().start();
    auto& deckA = eng->audioFile(0);
    deckA.setFileName(songs.a);
    eng->audioFile(1).setFileName(songs.b);
    eng->waveMixer().setInputStopped(1, true);
    eng->waveMixer().setInputStopped(0, false);
    clock.advance(700);
    deckA.setPosition(2500);
    clock.advance(1);
    run.posAtSeek = deckA.position();
    bool started = false;
    clock.startTimer(10, [&] {
        if (!started && deckA.position() > deckA.duration() - 1000) {
            run.posAtTrigger = deckA.position();
            eng->waveMixer().setInputStopped(1, false);
            started = true;
        }
    });
    clock.advanceUntil([&] { return run.finished.size() >= 2; }, 20000);
    eng->finishOutput();
    run.pcm = eng->captured();
    run.stalls = stalls.load();
    return run;
}

TEST(StallingDecoder, OfflineRenderIsByteForByteTheSameAsWithoutStalls) {
    TwoSongs songs(5 * kRate + 321, 3 * kRate);
    OfflineRun clean = renderOverlap(songs, 0);
    OfflineRun slow = renderOverlap(songs, 12);
    EXPECT_GE(slow.stalls, 8);
    ASSERT_EQ(clean.finished, (std::vector<int>{0, 1}));
    EXPECT_EQ(slow.finished, clean.finished);
    EXPECT_EQ(slow.posAtSeek, clean.posAtSeek);
    EXPECT_EQ(slow.posAtTrigger, clean.posAtTrigger);
    ASSERT_EQ(slow.pcm.size(), clean.pcm.size());
    EXPECT_TRUE(slow.pcm == clean.pcm) << "the stalls changed the output";
    // And the clean render is the songs themselves: A from the seek target to
    // its end (after the one-block fade-in at the new place), B whole from its onset.
    int64_t lastA = -1, onsetB = -1;
    for (int64_t i = 0; i < static_cast<int64_t>(clean.pcm.size()) / 2; ++i) {
        if (clean.pcm[2 * i] != 0) lastA = i;
        if (onsetB < 0 && clean.pcm[2 * i + 1] != 0) onsetB = i;
    }
    const int64_t lenA = static_cast<int64_t>(songs.samplesA.size()) / 2;
    const int64_t seekTo = (2500LL * kRate + 999) / 1000;
    for (int64_t j = 0; j < lenA - seekTo - 256; ++j)
        ASSERT_EQ(clean.pcm[2 * (lastA - j)], songs.samplesA[2 * (lenA - 1 - j)]) << j;
    for (int64_t n = 0; n < static_cast<int64_t>(songs.samplesB.size()) / 2; ++n)
        ASSERT_EQ(clean.pcm[2 * (onsetB + n) + 1], songs.samplesB[2 * n + 1]) << n;
}

// The real-time path through SDL's disk driver (a device paced by the clock,
// written to a file): at Buf1, song A's decoder stalls 200 ms every 2 s of
// audio and both decks overlap; nothing underruns and both songs reach the
// "device" whole, without a gap.
TEST(StallingDecoder, RealTimeDeviceAtBuf1PlaysThroughStallsWithoutAGap) {
    TwoSongs songs(4 * kRate, 3 * kRate);
    fixtures::TempDir out;
    const std::string raw = out.file("out.raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    std::atomic<int> stalls{0};
    kit::VirtualClock loop;  // notifications only; time is real here
    std::vector<int> finished;
    int64_t underruns = -1, starved = -1;
    {
        auto eng = engine::Engine::createDevice(loop, engine::OutputChoice::Sdl);
        // 2048-frame chunks: every 43rd read is about 2 s of audio apart.
        eng->wrapDecoders([&](std::unique_ptr<engine::Decoder> d) -> std::unique_ptr<engine::Decoder> {
            return std::make_unique<StallingDecoder>(std::move(d), 43, &stalls);
        });
        eng->waveMixer().onInputFinished = [&](int i) { finished.push_back(i); };
        eng->waveOut().setBufferSize(5120);
        eng->waveOut().open();
        eng->waveOut().start();
        auto& deckA = eng->audioFile(0);
        deckA.setFileName(songs.a);
        eng->audioFile(1).setFileName(songs.b);
        eng->waveMixer().setInputStopped(1, true);
        eng->waveMixer().setInputStopped(0, false);
        bool started = false;
        auto until = std::chrono::steady_clock::now() + 15s;
        while (finished.size() < 2 && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(10ms);
            loop.runPosted();
            if (!started && deckA.position() > deckA.duration() - 1500) {
                eng->waveMixer().setInputStopped(1, false);
                started = true;
            }
        }
        std::this_thread::sleep_for(300ms);  // the cushion and the device's buffer play out
        underruns = eng->underruns();
        starved = eng->starvedBlocks();
        eng->waveOut().stop();
        eng->waveOut().close();
    }
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    ASSERT_EQ(finished, (std::vector<int>{0, 1}));
    EXPECT_GE(stalls.load(), 2);
    if (std::string why; !fixtures::timingCheckable(why))
        GTEST_SKIP() << why << " (underruns " << underruns << ", starved blocks " << starved << ")";
    EXPECT_EQ(underruns, 0);
    EXPECT_EQ(starved, 0);

    const std::vector<int16_t> pcm = fixtures::readPcm16(raw);
    // Each song, sample for sample, from its first sound on: a gap or a drop would shift or zero it.
    auto heardWhole = [&](int channel, const std::vector<int16_t>& song) {
        int64_t onset = -1;
        for (int64_t i = 0; i < static_cast<int64_t>(pcm.size()) / 2 && onset < 0; ++i)
            if (pcm[2 * i + channel] != 0) onset = i;
        if (onset < 0) return std::string("never heard");
        const int64_t frames = static_cast<int64_t>(song.size()) / 2;
        if (onset + frames > static_cast<int64_t>(pcm.size()) / 2) return std::string("cut short");
        for (int64_t n = 0; n < frames; ++n)
            if (pcm[2 * (onset + n) + channel] != song[2 * n + channel])
                return "differs at frame " + std::to_string(n) + " of " + std::to_string(frames);
        return std::string();
    };
    EXPECT_EQ(heardWhole(0, songs.samplesA), "");
    EXPECT_EQ(heardWhole(1, songs.samplesB), "");
}

// Passes a real decoder through, its third and fourth reads late by 30 ms:
// a loader that has decoded the song's first chunks only when it starts.
class LateAfterFirstChunks final : public engine::Decoder {
public:
    explicit LateAfterFirstChunks(std::unique_ptr<engine::Decoder> inner) : inner_(std::move(inner)) {}
    int rate() const override { return inner_->rate(); }
    int64_t lengthFrames() const override { return inner_->lengthFrames(); }
    int32_t durationMs() const override { return inner_->durationMs(); }
    int64_t read(float* stereo, int64_t frames) override {
        if (++reads_ == 3 || reads_ == 4) std::this_thread::sleep_for(30ms);
        return inner_->read(stereo, frames);
    }
    bool seek(int64_t frame) override { return inner_->seek(frame); }
    int64_t position() const override { return inner_->position(); }
    bool failed() const override { return inner_->failed(); }

private:
    std::unique_ptr<engine::Decoder> inner_;
    int reads_ = 0;
};

// Play with the song's loader a little behind after its first chunks: the
// output has taken nothing yet, so the producer waits for the loader rather
// than render a hole just after the song's first frames.
TEST(StallingDecoder, ALoaderLateAtTheStartLeavesNoHoleInTheSongsFirstFrames) {
    TwoSongs songs(kRate, kRate);
    fixtures::TempDir out;
    const std::string raw = out.file("out.raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    kit::VirtualClock loop;
    std::vector<int> finished;
    int64_t starved = -1;
    {
        auto eng = engine::Engine::createDevice(loop, engine::OutputChoice::Sdl);
        eng->wrapDecoders([&](std::unique_ptr<engine::Decoder> d) -> std::unique_ptr<engine::Decoder> {
            return std::make_unique<LateAfterFirstChunks>(std::move(d));
        });
        eng->waveMixer().onInputFinished = [&](int i) { finished.push_back(i); };
        eng->waveOut().setBufferSize(5120);
        eng->waveOut().open();
        eng->audioFile(0).setFileName(songs.a);
        eng->waveMixer().setInputStopped(0, false);
        eng->waveOut().start();
        for (auto until = std::chrono::steady_clock::now() + 5s;
             finished.empty() && std::chrono::steady_clock::now() < until;) {
            std::this_thread::sleep_for(10ms);
            loop.runPosted();
        }
        std::this_thread::sleep_for(300ms);
        starved = eng->starvedBlocks();
        eng->waveOut().stop();
        eng->waveOut().close();
    }
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    ASSERT_EQ(finished, (std::vector<int>{0}));
    // beginOutput waits 200 ms for the first fill: far slower threads outlast it.
    if (std::string why; !fixtures::timingCheckable(why)) GTEST_SKIP() << why << " (starved blocks " << starved << ")";
    EXPECT_EQ(starved, 0);
    const std::vector<int16_t> pcm = fixtures::readPcm16(raw);
    int64_t onset = -1;
    for (int64_t i = 0; i < static_cast<int64_t>(pcm.size()) / 2 && onset < 0; ++i)
        if (pcm[2 * i] != 0) onset = i;
    ASSERT_GE(onset, 0) << "never heard";
    const int64_t frames = static_cast<int64_t>(songs.samplesA.size()) / 2;
    ASSERT_LE(onset + frames, static_cast<int64_t>(pcm.size()) / 2) << "cut short";
    // The deck's start ramp aside, every frame as the song has it.
    int64_t differs = -1;
    for (int64_t n = 512; n < frames && differs < 0; ++n)
        if (pcm[2 * (onset + n)] != songs.samplesA[2 * n]) differs = n;
    EXPECT_EQ(differs, -1) << "the song differs from frame " << differs << " on";
}

}  // namespace

namespace {

// Nothing to play for a few seconds: the device closes (no more frames go
// out), and the next Play opens it again and the song plays whole.
TEST(IdleDevice, ClosesWhileNothingPlaysAndPlayOpensItAgain) {
    TwoSongs songs(kRate, kRate);
    fixtures::TempDir out;
    const std::string raw = out.file("out.raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    kit::VirtualClock loop;
    std::vector<int> finished;
    bool failed = false;
    int64_t idleA = 0, idleB = 0;
    {
        auto eng = engine::Engine::createDevice(loop, engine::OutputChoice::Sdl);
        eng->waveMixer().onInputFinished = [&](int i) { finished.push_back(i); };
        eng->waveOut().onDeviceFailed = [&] { failed = true; };
        eng->waveOut().open();
        eng->waveOut().start();
        auto pump = [&](std::chrono::milliseconds t) {
            for (auto until = std::chrono::steady_clock::now() + t; std::chrono::steady_clock::now() < until;) {
                std::this_thread::sleep_for(10ms);
                loop.runPosted();
            }
        };
        pump(4500ms);
        idleA = eng->framesOut();
        pump(500ms);
        idleB = eng->framesOut();
        eng->audioFile(0).setFileName(songs.a);
        eng->waveMixer().setInputStopped(0, false);
        for (int i = 0; i < 300 && finished.empty(); ++i) pump(10ms);
        pump(400ms);
        eng->waveOut().close();
    }
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    EXPECT_GT(idleA, 0) << "the device ran at first";
    EXPECT_EQ(idleB, idleA) << "the device still ran after seconds of nothing to play";
    EXPECT_FALSE(failed);
    ASSERT_EQ(finished, std::vector<int>{0});
    const std::vector<int16_t> pcm = fixtures::readPcm16(raw);
    int64_t onset = -1;
    for (int64_t i = 0; i < static_cast<int64_t>(pcm.size()) / 2 && onset < 0; ++i)
        if (pcm[2 * i] != 0) onset = i;
    ASSERT_GE(onset, 0) << "the song never reached the device";
    ASSERT_LE(onset + kRate, static_cast<int64_t>(pcm.size()) / 2) << "cut short";
    for (int64_t n = 0; n < kRate; ++n) ASSERT_EQ(pcm[2 * (onset + n)], songs.samplesA[2 * n]) << n;
}

}  // namespace

namespace {

// The longest run of zero frames in one channel of a raw 16-bit stereo file,
// between its first and its last sound.
int64_t longestSilence(const std::string& raw, int channel) {
    const std::vector<int16_t> pcm = fixtures::readPcm16(raw);
    const int64_t frames = static_cast<int64_t>(pcm.size()) / 2;
    int64_t first = -1, last = -1;
    for (int64_t i = 0; i < frames; ++i)
        if (pcm[2 * i + channel] != 0) {
            if (first < 0) first = i;
            last = i;
        }
    int64_t longest = 0, run = 0;
    for (int64_t i = first; first >= 0 && i <= last; ++i) {
        run = pcm[2 * i + channel] == 0 ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return first < 0 ? -1 : longest;
}

}  // namespace

// Seeking while playing, through the real-time path: the old place fades out
// and the new one fades in with no hole between them while the loader decodes
// the new place (the producer waits for it instead of rendering silence).
TEST(RealTimeSeek, SeeksWhilePlayingLeaveNoHole) {
    TwoSongs songs(8 * kRate, kRate);
    fixtures::TempDir out;
    const std::string raw = out.file("out.raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    kit::VirtualClock loop;  // notifications only; time is real here
    int64_t underruns = -1;
    {
        auto eng = engine::Engine::createDevice(loop, engine::OutputChoice::Sdl);
        eng->waveOut().setBufferSize(5120);
        eng->waveOut().open();
        eng->waveOut().start();
        auto& deck = eng->audioFile(0);
        deck.setFileName(songs.a);
        eng->waveMixer().setInputStopped(0, false);
        for (int32_t to : {3000, 1000, 5000, 2500, 6000}) {
            for (int i = 0; i < 40; ++i) {
                std::this_thread::sleep_for(10ms);
                loop.runPosted();
            }
            deck.setPosition(to);
        }
        std::this_thread::sleep_for(400ms);
        underruns = eng->underruns();
        eng->waveOut().stop();
        eng->waveOut().close();
    }
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    if (std::string why; !fixtures::timingCheckable(why)) GTEST_SKIP() << why;
    EXPECT_EQ(underruns, 0);
    // The seek ramps pass through zero for a frame or two; a hole would be a
    // producer's top-up long (hundreds of frames).
    EXPECT_LT(longestSilence(raw, 0), 32);
}

namespace {

// The device closed and opened again with another buffer size while a song
// plays, as the buffer switch does. The song's right channel says which of its
// frames each one is, the left is a 440 Hz sine (where a click shows as a jump).
// The sound stops without a click, and nothing given to the device before the
// stop is heard after the reopen.
constexpr int kCodeBase = 2000, kCodeSpan = 28000;

struct ReopenCase {
    const char* name;
    bool haltInHandler;  // the handler halts the deck after Start (the buffer switch stops the player)
};

class DeviceReopen : public testing::TestWithParam<ReopenCase> {};

TEST_P(DeviceReopen, NothingGivenBeforeComesBackAndTheSoundStopsAndGoesOnWithoutAClick) {
    const bool halt = GetParam().haltInHandler;
    fixtures::TempDir dir;
    const int64_t songFrames = 8 * kRate;
    std::vector<int16_t> s(static_cast<size_t>(songFrames) * 2);
    for (int64_t n = 0; n < songFrames; ++n) {
        s[2 * n] = static_cast<int16_t>(std::lround(16000 * std::sin(2 * M_PI * 440 * n / kRate)));
        s[2 * n + 1] = static_cast<int16_t>(kCodeBase + n % kCodeSpan);
    }
    const std::string song = dir.file("coded.wav");
    ASSERT_TRUE(fixtures::writeWav16(song, s, 2, kRate));
    const std::string raw = dir.file("out.raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    kit::VirtualClock loop;  // notifications only; time is real here
    auto pump = [&](std::chrono::milliseconds t) {
        for (auto until = std::chrono::steady_clock::now() + t; std::chrono::steady_clock::now() < until;) {
            std::this_thread::sleep_for(5ms);
            loop.runPosted();
        }
    };
    std::vector<int16_t> first, second;
    {
        auto eng = engine::Engine::createDevice(loop, engine::OutputChoice::Sdl);
        eng->waveOut().setBufferSize(5120);
        eng->waveOut().open();
        eng->waveOut().start();
        eng->audioFile(0).setFileName(song);
        eng->waveMixer().setInputStopped(0, false);
        pump(1200ms);
        eng->waveOut().stop();
        eng->waveOut().close();
        first = fixtures::readPcm16(raw);  // closed, so all of it; the next open starts the file afresh
        eng->waveOut().setBufferSize(10240);
        eng->waveOut().open();
        eng->waveOut().start();
        // A handler slow to go on: the device has asked for more than a period meanwhile.
        std::this_thread::sleep_for(300ms);
        if (halt) eng->waveMixer().setInputStopped(0, true);
        pump(1000ms);
        eng->waveOut().stop();
        eng->waveOut().close();
        second = fixtures::readPcm16(raw);
    }
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");

    // The first opening's sound ends in a ramp (a pause's, 256 frames), not a jump.
    int64_t end = -1;
    for (int64_t n = 0; n < static_cast<int64_t>(first.size()) / 2; ++n)
        if (first[static_cast<size_t>(2 * n)] != 0 || first[static_cast<size_t>(2 * n + 1)] != 0) end = n + 1;
    ASSERT_GE(end, kRate / 2) << "the song did not play before the reopen";
    for (int64_t n = end - 400; n <= end; ++n) {
        const size_t i = static_cast<size_t>(2 * n);
        ASSERT_LE(std::abs(first[i] - first[i - 2]), 1100)
            << "a jump where the sound stopped, " << end - n << " frames before its end";
        ASSERT_LE(std::abs(first[i + 1] - first[i - 1]), 400)
            << "a jump where the sound stopped, " << end - n << " frames before its end";
    }
    // The last song frame the first opening played: ahead of the ramp the frames are whole.
    const int64_t last = first[static_cast<size_t>(2 * (end - 300) + 1)] - kCodeBase + 300;
    const int64_t frames = static_cast<int64_t>(second.size()) / 2;
    auto at = [&](int64_t n, int ch) { return static_cast<int>(second[static_cast<size_t>(2 * n + ch)]); };
    int64_t onset = -1;
    for (int64_t n = 0; n < frames && onset < 0; ++n)
        if (at(n, 0) != 0 || at(n, 1) != 0) onset = n;
    if (halt) {
        if (onset < 0) return;
        int64_t sounding = 0, loudest = onset;
        for (int64_t n = onset; n < frames; ++n) {
            sounding += at(n, 0) != 0 || at(n, 1) != 0;
            if (std::abs(at(n, 1)) > std::abs(at(loudest, 1))) loudest = n;
        }
        ADD_FAILURE() << sounding << " frames of sound after the reopen, from frame " << onset << "; the loudest ("
                      << at(loudest, 0) << ", " << at(loudest, 1) << ") reads as song frame "
                      << at(loudest, 1) - kCodeBase << "; the last played before the reopen was " << last;
        return;
    }
    ASSERT_GE(onset, 0) << "the song did not go on after the reopen";
    // It goes on from a frame never given to the output before: past the last
    // one played, the limiter's look-ahead (64 frames) behind it and what was
    // queued for the device (at least a block of the cushion).
    const int64_t settled = onset + 300;
    ASSERT_LT(settled + kRate / 2, frames);
    const int64_t resumedAt = (at(settled, 1) - kCodeBase - 300 + kCodeSpan) % kCodeSpan;
    const int64_t ahead = (resumedAt - last % kCodeSpan + kCodeSpan) % kCodeSpan;
    RecordProperty("frames_skipped", static_cast<int>(ahead));
    EXPECT_GT(ahead, 64 + 256) << "the output went on at song frame " << resumedAt << ", " << ahead
                               << " after the last played before the reopen";
    // From silence: no jump on the way in (the sine moves at most 1,003 a frame).
    // The device's first period comes from a full ring, so no underrun is in it.
    int maxStep = 0;
    for (int64_t n = 1; n < settled; ++n) maxStep = std::max(maxStep, std::abs(at(n, 0) - at(n - 1, 0)));
    EXPECT_LE(maxStep, 1100) << "a jump of " << maxStep << " where the sound comes back";
    if (std::string why; !fixtures::timingCheckable(why)) GTEST_SKIP() << why;
    for (int64_t n = settled; n < settled + kRate / 2; ++n)
        ASSERT_EQ((at(n, 1) - at(n - 1, 1) + kCodeSpan) % kCodeSpan, 1) << "the song is not whole after " << n;
}

void PrintTo(const ReopenCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Handlers, DeviceReopen,
                         testing::Values(ReopenCase{"HaltsAfterStart", true}, ReopenCase{"PlaysOn", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
