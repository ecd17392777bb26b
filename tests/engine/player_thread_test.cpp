// The engine's calls on the window's thread never wait for the audio side:
// Play (the output's start and a deck's, with a loader slow to begin), Pause,
// resume, Stop, a halt, a seek, the volume and the equalizer, each given many
// times while the song plays, each back within 1 ms. On the device engine
// (SDL's disk driver: a real callback thread, no server) and on the virtual
// clock's.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/Engine.h"
#include "engine/decode/Decoder.h"
#include "kit/VirtualClock.h"
#include "tests/support/CaseNames.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Timing.h"

namespace {

using namespace std::chrono_literals;
constexpr int kRate = 44100;
constexpr double kBoundMs = 1.0;

// A decoder slow to give its first chunks, as a cold disk is: the output's
// first fill waits for it.
class SlowStart final : public engine::Decoder {
public:
    explicit SlowStart(std::unique_ptr<engine::Decoder> inner) : inner_(std::move(inner)) {}
    int rate() const override { return inner_->rate(); }
    int64_t lengthFrames() const override { return inner_->lengthFrames(); }
    int32_t durationMs() const override { return inner_->durationMs(); }
    int64_t read(float* stereo, int64_t frames) override {
        if (++reads_ <= 3) std::this_thread::sleep_for(20ms);
        return inner_->read(stereo, frames);
    }
    bool seek(int64_t frame) override { return inner_->seek(frame); }
    int64_t position() const override { return inner_->position(); }
    bool failed() const override { return inner_->failed(); }

private:
    std::unique_ptr<engine::Decoder> inner_;
    int reads_ = 0;
};

enum class Kind { Device, VirtualClock };
std::string caseName(Kind k) { return k == Kind::Device ? "Device" : "VirtualClock"; }
void PrintTo(Kind k, std::ostream* os) { *os << caseName(k); }

class PlayerThread : public testing::TestWithParam<Kind> {};

TEST_P(PlayerThread, NoCallWaitsForTheAudioSide) {
    const bool device = GetParam() == Kind::Device;
    fixtures::TempDir dir;
    const std::string song = dir.file("noise.wav");
    ASSERT_TRUE(fixtures::writeWav16(song, fixtures::noise16(20 * kRate, 2, 3), 2, kRate));
    const std::string raw = dir.file("out.raw");
    if (device) {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    }
    // Under ThreadSanitizer the calls run for its races, not their time.
    std::string why;
    const bool checkable = fixtures::timingCheckable(why);
    fixtures::onAQuietMachine([&](fixtures::Take& take) {
        kit::VirtualClock clock;
        auto eng = device ? engine::Engine::createDevice(clock, engine::OutputChoice::Sdl)
                          : engine::Engine::createOffline(clock, {"", false});
        // The longest each call took, less what the thread waited for a CPU meanwhile.
        std::map<std::string, double> longest;
        double overslept = 0;
        auto timed = [&](const std::string& name, const std::function<void()>& call) {
            const double queued = fixtures::runQueueWaitMs();
            const auto t0 = std::chrono::steady_clock::now();
            call();
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            longest[name] = std::max(longest[name], ms - (fixtures::runQueueWaitMs() - queued));
        };
        // Time goes on between the calls: real on the device, simulated
        // offline. What the engine posts to the loop (the end of a handler:
        // the output's start, a cut) runs on the window's thread too.
        auto pass = [&](std::chrono::milliseconds t) {
            if (!device) {
                clock.advance(t.count());
                return;
            }
            for (auto until = std::chrono::steady_clock::now() + t; std::chrono::steady_clock::now() < until;) {
                const auto slept = std::chrono::steady_clock::now();
                std::this_thread::sleep_for(2ms);
                overslept = std::max(
                    overslept,
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - slept - 2ms).count());
                timed("posted", [&] { clock.runPosted(); });
            }
        };
        eng->wrapDecoders([](std::unique_ptr<engine::Decoder> d) -> std::unique_ptr<engine::Decoder> {
            return std::make_unique<SlowStart>(std::move(d));
        });
        auto& out = eng->waveOut();
        out.setBufferSize(5120);
        out.open();
        eng->audioFile(0).setFileName(song);
        eng->eq().filters().add(500, 1000, 0);
        timed("start", [&] { out.start(); });
        timed("play", [&] { eng->waveMixer().setInputStopped(0, false); });
        pass(300ms);
        for (int round = 0; round < 20; ++round) {
            timed("pause", [&] { out.pause(); });
            pass(20ms);
            timed("resume", [&] { out.resume(); });
            pass(20ms);
            timed("seek", [&] { eng->audioFile(0).setPosition(1000 + 500 * round); });
            timed("volume", [&] { eng->waveMixer().setVolume(16384 + 500 * round); });
            timed("eq", [&] { eng->eq().filters().item(0).setGain(round % 2 ? 6.0 : -6.0); });
            pass(10ms);
            timed("halt", [&] { eng->waveMixer().setInputStopped(0, true); });
            pass(20ms);
            // Play again: the deck and the output's start in one handler.
            timed("play again", [&] {
                eng->waveMixer().setInputStopped(0, false);
                out.start();
            });
            pass(30ms);
            if (round % 4 == 3) {
                // Stop as the window's does: the deck halted and the output stopped; Play a while after.
                timed("stop", [&] {
                    eng->waveMixer().setInputStopped(0, true);
                    out.stop();
                });
                pass(150ms);
                timed("play after stop", [&] {
                    eng->waveMixer().setInputStopped(0, false);
                    out.start();
                });
                pass(30ms);
            }
        }
        // A 2 ms sleep that overran by a millisecond: the machine kept this
        // thread waiting, and a call's time says nothing of the engine then.
        take.heldUp = fixtures::busyMachine(
            overslept > 1.0 ? "a 2 ms sleep took " + std::to_string(2.0 + overslept) + " ms" : "");
        out.stop();
        out.close();
        if (!checkable) return;
        for (const auto& [name, ms] : longest) {
            RecordProperty(name + "_ms", std::to_string(ms));
            EXPECT_LT(ms, kBoundMs) << name << " held the window's thread " << ms << " ms";
        }
    });
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    if (!checkable) GTEST_SKIP() << why;
}

INSTANTIATE_TEST_SUITE_P(Engines, PlayerThread, testing::Values(Kind::Device, Kind::VirtualClock),
                         [](const auto& i) { return caseName(i.param); });

}  // namespace
