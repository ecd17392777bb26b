// The whole chain against decoding alone and against sox and mpg123 on the
// same two 60 s MP3s, in multiples of real time on one core.
//   ChainDecode     both songs decoded
//   ChainDecodePitch  both decoded through the varispeed at +5
//   ChainWhole/5    two decks overlapping all the way, pitch +5, 15 EQ bands
//                   set, limiter, 16-bit output (offline engine, no file)
//   ChainWhole/0    the same at pitch 0, the player's default
//   ChainSoxMix     sox -m a.mp3 b.mp3 -n speed 1.05 equalizer x15
//   ChainSoxMixNoSpeed  the same without speed, against ChainWhole/0
//   ChainSoxOne     sox a.mp3 -n speed 1.05 equalizer x15 (one song)
//   ChainMpg123     mpg123 -q -s on both songs
// x_realtime is output seconds per wall second; for the two-song cases one
// second of output holds one second of each song.
// DeviceUnderruns60s plays 60 s through the real device at Buf1 and counts
// underruns; it runs only with CORVANE_DEVICE_RUN=1 (bench/device_underruns.sh).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/Engine.h"
#include "engine/decode/Decoder.h"
#include "engine/dsp/PitchStage.h"
#include "kit/VirtualClock.h"
#include "tests/support/Fixtures.h"

namespace {

constexpr int kSongSeconds = 60;
using Clock = std::chrono::steady_clock;

// 15 bands, two thirds of an octave apart from 25 Hz, every gain set.
struct Band {
    double low, high, centre, gain;
};
std::vector<Band> bands() {
    std::vector<Band> b;
    double centre = 25.0;
    const double half = std::pow(2.0, 1.0 / 3.0);
    for (int i = 0; i < 15; ++i) {
        b.push_back({centre / half, centre * half, centre, (i % 2 ? -4.0 : 3.0) + i * 0.2});
        centre *= half * half;
    }
    return b;
}

struct Songs {
    std::string dir = (std::filesystem::temp_directory_path() / "corvane-chain-bench").string();
    std::string a = dir + "/a.mp3", b = dir + "/b.mp3";
    bool ok = false;
    Songs() {
        std::filesystem::create_directories(dir);
        ok = make(dir + "/a.wav", a, 440.0, 1) && make(dir + "/b.wav", b, 660.0, 2);
    }
    ~Songs() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    static bool make(const std::string& wav, const std::string& mp3, double hz, uint32_t seed) {
        const int64_t frames = int64_t{engine::kRate} * kSongSeconds;
        auto s = fixtures::noise(frames, 2, seed, 0.1f);
        auto t = fixtures::tone(frames, 2, engine::kRate, hz, 0.4f);
        for (size_t i = 0; i < s.size(); ++i) s[i] += t[i];
        return fixtures::writeWav(wav, s, 2, engine::kRate) && fixtures::lameEncode(wav, mp3, "-V2");
    }
};

const Songs& songs() {
    static const Songs s;
    return s;
}

void report(benchmark::State& state, double audioSeconds, double wallSeconds) {
    state.counters["x_realtime"] = wallSeconds > 0 ? audioSeconds / wallSeconds : 0.0;
}

bool ready(benchmark::State& state) {
    if (!songs().ok) state.SkipWithError("could not make the MP3s (is lame installed?)");
    return songs().ok;
}

// Decodes one song, through the varispeed when amount != 0. Returns output frames.
int64_t decodeSong(const std::string& path, float amount) {
    auto d = engine::Decoder::open(path);
    if (!d) return 0;
    std::vector<float> buf(2 * 256);
    int64_t total = 0;
    if (amount == 0.0f) {
        for (int64_t n; (n = d->read(buf.data(), 256)) > 0;) total += n;
    } else {
        engine::PitchStage pitch;
        pitch.setAmount(amount);
        engine::PitchStage::Source src = [&](float* s, int64_t f) { return d->read(s, f); };
        for (int64_t n; (n = pitch.pull(buf.data(), 256, src)) > 0;) total += n;
    }
    benchmark::DoNotOptimize(buf.data());
    return total;
}

void decodeBoth(benchmark::State& state, float amount) {
    if (!ready(state)) return;
    double wall = 0, audio = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        int64_t frames = decodeSong(songs().a, amount);
        decodeSong(songs().b, amount);
        wall += std::chrono::duration<double>(Clock::now() - t0).count();
        audio += static_cast<double>(frames) / engine::kRate;
    }
    report(state, audio, wall);
}

void BM_ChainDecode(benchmark::State& state) { decodeBoth(state, 0.0f); }
void BM_ChainDecodePitch(benchmark::State& state) { decodeBoth(state, 5.0f); }

void BM_ChainWhole(benchmark::State& state) {
    if (!ready(state)) return;
    const float amount = static_cast<float>(state.range(0));
    double wall = 0, audio = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        kit::VirtualClock clock;
        auto eng = engine::Engine::createOffline(clock, {});
        for (const Band& b : bands()) eng->eq().filters().add(b.low, b.high, b.gain);
        int finished = 0;
        eng->waveMixer().onInputFinished = [&](int) { ++finished; };
        eng->audioFile(0).setFileName(songs().a);
        eng->audioFile(1).setFileName(songs().b);
        eng->pitch(0).setAmount(amount);
        eng->pitch(1).setAmount(amount);
        eng->waveOut().open();
        eng->waveOut().start();
        eng->waveMixer().setInputStopped(0, false);
        eng->waveMixer().setInputStopped(1, false);
        clock.advanceUntil([&] { return finished == 2; }, 2 * kSongSeconds * 1000);
        eng->finishOutput();
        wall += std::chrono::duration<double>(Clock::now() - t0).count();
        audio += static_cast<double>(eng->framesOut()) / engine::kRate;
    }
    report(state, audio, wall);
}

void runCommand(benchmark::State& state, const std::string& cmd, double audioPerRun) {
    if (!ready(state)) return;
    double wall = 0, audio = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError(("failed: " + cmd).c_str());
            return;
        }
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(s);
        wall += s;
        audio += audioPerRun;
    }
    report(state, audio, wall);
}

std::string soxEffects(bool speed = true) {
    std::string e = speed ? " speed 1.05" : "";
    for (const Band& b : bands()) e += " equalizer " + std::to_string(b.centre) + " 0.67o " + std::to_string(b.gain);
    return e;
}

void BM_ChainSoxMix(benchmark::State& state) {
    runCommand(state, "sox -q -m '" + songs().a + "' '" + songs().b + "' -n" + soxEffects(), kSongSeconds / 1.05);
}
void BM_ChainSoxMixNoSpeed(benchmark::State& state) {
    runCommand(state, "sox -q -m '" + songs().a + "' '" + songs().b + "' -n" + soxEffects(false), kSongSeconds);
}
void BM_ChainSoxOne(benchmark::State& state) {
    runCommand(state, "sox -q '" + songs().a + "' -n" + soxEffects(), kSongSeconds / 1.05);
}
void BM_ChainMpg123(benchmark::State& state) {
    runCommand(state, "mpg123 -q -s '" + songs().a + "' > /dev/null && mpg123 -q -s '" + songs().b + "' > /dev/null",
               kSongSeconds);
}

// Real time, real device: 60 s of two decks at Buf1, underruns counted.
void BM_DeviceUnderruns60s(benchmark::State& state) {
    const char* on = std::getenv("CORVANE_DEVICE_RUN");
    if (!on || std::string(on) != "1") {
        state.SkipWithError("set CORVANE_DEVICE_RUN=1 (see bench/device_underruns.sh)");
        return;
    }
    if (!ready(state)) return;
    for (auto _ : state) {
        kit::VirtualClock loop;  // only the loop the engine posts to
        auto eng = engine::Engine::createDevice(loop);
        bool failed = false;
        eng->waveOut().onDeviceFailed = [&] { failed = true; };
        eng->waveOut().setBufferSize(5120);
        for (const Band& b : bands()) eng->eq().filters().add(b.low, b.high, b.gain);
        eng->audioFile(0).setFileName(songs().a);
        eng->audioFile(1).setFileName(songs().b);
        eng->pitch(0).setAmount(5.0f);
        eng->waveOut().open();
        eng->waveOut().start();
        eng->waveMixer().setInputStopped(0, false);
        eng->waveMixer().setInputStopped(1, false);
        const auto t0 = Clock::now();
        while (Clock::now() - t0 < std::chrono::seconds(60)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            loop.runPosted();
            // Keep both decks going for the whole minute.
            for (int d = 0; d < 2; ++d)
                if (eng->waveMixer().inputStopped(d)) {
                    eng->audioFile(d).setFileName(d ? songs().b : songs().a);
                    eng->waveMixer().setInputStopped(d, false);
                }
        }
        state.counters["underruns"] = static_cast<double>(eng->underruns());
        state.counters["seconds_out"] = static_cast<double>(eng->framesOut()) / engine::kRate;
        state.counters["device_failed"] = failed ? 1 : 0;
        eng->waveOut().stop();
        eng->waveOut().close();
    }
}

BENCHMARK(BM_ChainDecode)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ChainDecodePitch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ChainWhole)->Arg(5)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ChainSoxMix)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(BM_ChainSoxMixNoSpeed)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(BM_ChainSoxOne)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(BM_ChainMpg123)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_DeviceUnderruns60s)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace
