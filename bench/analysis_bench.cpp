// The song analysis' cost, on a 4-minute MP3 (lame, 128 kbit/s, a chord over
// noise so the encoder has music's work):
//   AnalyseFile4Min     one decoding pass with bounds and R128, per song
//                       (divide by 4 for the cost per minute of music)
//   AnalysisShelf200    200 such songs (hard links: 200 paths, one file) from
//                       want() to the last found, a fresh cache folder, one
//                       worker per core. Goal: under 30 s on 8 cores.
// Wall time; the file stays in the page cache between runs.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "engine/analysis/Analyse.h"
#include "engine/analysis/AnalysisShelf.h"
#include "kit/VirtualClock.h"
#include "tests/support/Fixtures.h"

namespace {

struct Songs {
    fixtures::TempDir dir;
    std::string mp3;
    std::vector<std::string> paths;
    bool ok = false;
    Songs() {
        constexpr int rate = 44100;
        const int64_t frames = int64_t{rate} * 240;
        std::vector<float> s = fixtures::noise(frames, 2, 3, 0.05f);
        for (int64_t i = 0; i < frames; ++i)
            for (double hz : {220.0, 277.2, 329.6}) {
                const float v = static_cast<float>(0.2 * std::sin(2 * std::numbers::pi * hz * i / rate));
                s[static_cast<size_t>(2 * i)] += v;
                s[static_cast<size_t>(2 * i + 1)] += v;
            }
        const std::string wav = dir.file("song.wav");
        mp3 = dir.file("song.mp3");
        ok = fixtures::writeWav(wav, s, 2, rate) && fixtures::lameEncode(wav, mp3, "-b 128");
        std::filesystem::remove(wav);
        for (int i = 0; ok && i < 200; ++i) {
            paths.push_back(dir.file("s" + std::to_string(i) + ".mp3"));
            ok = ::link(mp3.c_str(), paths.back().c_str()) == 0;
        }
    }
};

Songs& songs() {
    static Songs s;
    return s;
}

bool save(const std::string& path, const std::string& bytes) {
    fixtures::writeBytes(path, bytes);
    return true;
}

void BM_AnalyseFile4Min(benchmark::State& state) {
    if (!songs().ok) return state.SkipWithError("lame could not make the song");
    for (auto _ : state) benchmark::DoNotOptimize(engine::analyseFile(songs().mp3));
}
BENCHMARK(BM_AnalyseFile4Min)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AnalysisShelf200(benchmark::State& state) {
    if (!songs().ok) return state.SkipWithError("lame could not make the song");
    const std::string cache = songs().dir.file("cache");
    int run = 0;
    for (auto _ : state) {
        kit::VirtualClock clock;
        engine::AnalysisShelf shelf(clock, cache + std::to_string(run++), save);
        shelf.want(songs().paths);
        for (;;) {
            bool all = true;
            for (const std::string& p : songs().paths) all = all && shelf.find(p);
            if (all) break;
            clock.advance(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    state.counters["workers"] = std::thread::hardware_concurrency();
}

BENCHMARK(BM_AnalysisShelf200)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace
