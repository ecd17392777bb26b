// Decode speed in multiples of real time on one core: our MP3 and WAV paths
// (44.1 and 48 kHz; the rate is converted later, in the pitch stage), and the
// mpg123 command line on the same MP3.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/decode/Decoder.h"
#include "tests/support/Fixtures.h"

namespace {

constexpr int kSeconds = 180;
using Clock = std::chrono::steady_clock;

struct Files {
    std::string dir = (std::filesystem::temp_directory_path() / "corvane-decode-bench").string();
    std::string wav = dir + "/song.wav";
    std::string wav48 = dir + "/song48.wav";
    std::string mp3 = dir + "/song.mp3";
    bool ok = false;

    Files() {
        std::filesystem::create_directories(dir);
        ok = make(wav, engine::kRate) && make(wav48, 48000) && fixtures::lameEncode(wav, mp3, "-V2");
    }
    ~Files() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    static bool make(const std::string& path, int rate) {
        const int64_t frames = int64_t{rate} * kSeconds;
        auto signal = fixtures::noise(frames, 2, 1, 0.1f);
        const auto t = fixtures::tone(frames, 2, rate, 440.0, 0.4f);
        for (size_t i = 0; i < signal.size(); ++i) signal[i] += t[i];
        return fixtures::writeWav(path, signal, 2, rate);
    }
};

const Files& files() {
    static const Files f;
    return f;
}

void report(benchmark::State& state, double audioSeconds, double wallSeconds) {
    state.counters["x_realtime"] = wallSeconds > 0 ? audioSeconds / wallSeconds : 0.0;
}

void decodeFile(benchmark::State& state, const std::string& path) {
    if (!files().ok) {
        state.SkipWithError("could not make the fixtures (is lame installed?)");
        return;
    }
    std::vector<float> buf(2 * 4096);
    double audio = 0;
    double wall = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        auto d = engine::Decoder::open(path);
        if (!d) {
            state.SkipWithError("refused");
            return;
        }
        int64_t total = 0;
        for (int64_t n; (n = d->read(buf.data(), 4096)) > 0;) total += n;
        benchmark::DoNotOptimize(buf.data());
        wall += std::chrono::duration<double>(Clock::now() - t0).count();
        audio += static_cast<double>(total) / d->rate();
    }
    report(state, audio, wall);
}

void BM_DecodeMp3(benchmark::State& state) { decodeFile(state, files().mp3); }
void BM_DecodeWav16(benchmark::State& state) { decodeFile(state, files().wav); }
void BM_DecodeWav48k(benchmark::State& state) { decodeFile(state, files().wav48); }

void BM_Mpg123CommandLine(benchmark::State& state) {
    if (!files().ok) {
        state.SkipWithError("could not make the fixtures");
        return;
    }
    const std::string cmd = "mpg123 -q -w /dev/null '" + files().mp3 + "'";
    double audio = 0;
    double wall = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError("mpg123 failed");
            return;
        }
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(s);
        wall += s;
        audio += kSeconds;
    }
    report(state, audio, wall);
}

BENCHMARK(BM_DecodeMp3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Mpg123CommandLine)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_DecodeWav16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeWav48k)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
