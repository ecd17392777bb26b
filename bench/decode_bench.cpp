// Decode speed in multiples of real time on one core: our MP3 and WAV paths
// (44.1 and 48 kHz; the rate is converted later, in the pitch stage), the
// mpg123 command line on the same MP3, FLAC, Ogg Vorbis and Opus, and the time
// an Ogg seek takes (it decodes its way from well before the target).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/decode/Decoder.h"
#include "tests/support/Fixtures.h"

namespace {

constexpr int kSeconds = 180;
using Clock = std::chrono::steady_clock;

// The WAV and MP3 songs, made in the constructor and removed with their folder in the destructor.
// `dir` has to stay the first member, because the paths after it are initialised from it.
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
        // With an error_code, a folder that cannot be removed does not throw out of the
        // destructor.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // Mixes a 440 Hz tone into noise, sample by sample over both interleaved channels: at 48000
    // that is 8,640,000 frames, or 17,280,000 floats.
    static bool make(const std::string& path, int rate) {
        const int64_t frames = int64_t{rate} * kSeconds;
        auto signal = fixtures::noise(frames, 2, 1, 0.1f);
        const auto t = fixtures::tone(frames, 2, rate, 440.0, 0.4f);
        for (size_t i = 0; i < signal.size(); ++i) signal[i] += t[i];
        return fixtures::writeWav(path, signal, 2, rate);
    }
};

// Built on the first call, so the cost of making the songs falls on whichever benchmark asks
// first, outside its timed loop.
const Files& files() {
    static const Files f;
    return f;
}

void report(benchmark::State& state, double audioSeconds, double wallSeconds) {
    // Both sums run over all iterations: two passes over a 180 s song taking 1 s in total give
    // 360.
    state.counters["x_realtime"] = wallSeconds > 0 ? audioSeconds / wallSeconds : 0.0;
}

// Times opening the file together with reading it to the end, since each iteration starts with a
// new decoder.
void decodeFile(benchmark::State& state, const std::string& path) {
    if (!files().ok) {
        state.SkipWithError("could not make the fixtures (is lame installed?)");
        return;
    }
    // 4096 frames of two channels; read() counts in frames, the buffer in floats.
    std::vector<float> buf(2 * 4096);
    double audio = 0;
    double wall = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        auto d = engine::Decoder::open(path);
        if (!d) {
            state.SkipWithError("refused");
            // The library wants the loop left at once after SkipWithError, hence a return here and
            // in the other loops.
            return;
        }
        int64_t total = 0;
        for (int64_t n; (n = d->read(buf.data(), 4096)) > 0;) total += n;
        benchmark::DoNotOptimize(buf.data());
        wall += std::chrono::duration<double>(Clock::now() - t0).count();
        // Divided by the file's own rate, so the 44.1 and 48 kHz songs both count as their playing
        // time.
        audio += static_cast<double>(total) / d->rate();
    }
    report(state, audio, wall);
}

void BM_DecodeMp3(benchmark::State& state) { decodeFile(state, files().mp3); }
void BM_DecodeWav16(benchmark::State& state) { decodeFile(state, files().wav); }
void BM_DecodeWav48k(benchmark::State& state) { decodeFile(state, files().wav48); }

// The same signal in the formats libsndfile compresses, made on first use.
struct Encoded {
    // A folder apart from the one Files uses, as each destructor deletes its whole folder.
    std::string dir = (std::filesystem::temp_directory_path() / "corvane-decode-bench-enc").string();
    std::string flac = dir + "/song.flac";
    std::string ogg = dir + "/song.ogg";
    std::string opus = dir + "/song.opus";
    bool ok = false;

    Encoded() {
        std::filesystem::create_directories(dir);
        // Opus has no 44.1 kHz mode, so its song is made at 48000.
        ok = make(flac, engine::kRate, fixtures::Codec::Flac16) && make(ogg, engine::kRate, fixtures::Codec::Vorbis) &&
             make(opus, 48000, fixtures::Codec::Opus);
    }
    ~Encoded() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    static bool make(const std::string& path, int rate, fixtures::Codec codec) {
        const int64_t frames = int64_t{rate} * kSeconds;
        auto signal = fixtures::noise(frames, 2, 1, 0.1f);
        const auto t = fixtures::tone(frames, 2, rate, 440.0, 0.4f);
        for (size_t i = 0; i < signal.size(); ++i) signal[i] += t[i];
        return fixtures::writeEncoded(path, signal, 2, rate, codec);
    }
};

const Encoded& encoded() {
    static const Encoded e;
    return e;
}

// Takes a pointer to member so that the fixtures are checked before a path is used. decodeFile()
// checks files() too, so these benchmarks build both sets.
void decodeEncoded(benchmark::State& state, const std::string Encoded::*file) {
    if (!encoded().ok) {
        state.SkipWithError("could not make the fixtures");
        return;
    }
    decodeFile(state, encoded().*file);
}

void BM_DecodeFlac(benchmark::State& state) { decodeEncoded(state, &Encoded::flac); }
void BM_DecodeVorbis(benchmark::State& state) { decodeEncoded(state, &Encoded::ogg); }
void BM_DecodeOpus(benchmark::State& state) { decodeEncoded(state, &Encoded::opus); }

// Milliseconds per seek to a random place, and reading one block there.
void seekIn(benchmark::State& state, const std::string Encoded::*file) {
    if (!encoded().ok) {
        state.SkipWithError("could not make the fixtures");
        return;
    }
    // Opened once, ahead of the loop, which leaves only the seek and the read in the measured
    // time.
    auto d = engine::Decoder::open(encoded().*file);
    if (!d) {
        state.SkipWithError("refused");
        return;
    }
    // The fixed seed gives the same sequence of targets in every run.
    std::mt19937 rng(5);
    // Both bounds are inclusive, so the last target is the final frame, where there is still one
    // frame to read.
    std::uniform_int_distribution<int64_t> at(0, d->lengthFrames() - 1);
    std::vector<float> buf(2 * 4096);
    for (auto _ : state) {
        // Every target lies inside the song, so reading no frames counts as a failure just as a
        // refused seek does.
        if (!d->seek(at(rng)) || d->read(buf.data(), 4096) <= 0) {
            state.SkipWithError("seek failed");
            return;
        }
        benchmark::DoNotOptimize(buf.data());
    }
}

void BM_SeekVorbis(benchmark::State& state) { seekIn(state, &Encoded::ogg); }
void BM_SeekOpus(benchmark::State& state) { seekIn(state, &Encoded::opus); }
void BM_SeekFlac(benchmark::State& state) { seekIn(state, &Encoded::flac); }

void BM_Mpg123CommandLine(benchmark::State& state) {
    if (!files().ok) {
        state.SkipWithError("could not make the fixtures");
        return;
    }
    // The quotes keep a temporary folder with spaces in its name in one argument.
    const std::string cmd = "mpg123 -q -w /dev/null '" + files().mp3 + "'";
    double audio = 0;
    double wall = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        // The time includes starting the shell and the program, not just decoding.
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError("mpg123 failed");
            return;
        }
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        // The benchmark is registered with UseManualTime, so its reported time comes from this
        // call; `wall` is summed separately for x_realtime.
        state.SetIterationTime(s);
        wall += s;
        // The command hands back no frame count, so the song's nominal length stands in for it.
        audio += kSeconds;
    }
    report(state, audio, wall);
}

BENCHMARK(BM_DecodeMp3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Mpg123CommandLine)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_DecodeWav16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeWav48k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeFlac)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeVorbis)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeOpus)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SeekFlac)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SeekVorbis)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SeekOpus)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
