// corvane-mix against sox on the same job, in the same run: two three-minute
// MP3s joined with a 2.5 s overlap, all fifteen equalizer bands non-zero,
// written to a 16-bit WAV.
//   MixCorvane   corvane-mix --settings TP.inf -o out.wav a.mp3 b.mp3
//   MixSox       sox a.mp3 b.mp3 out.wav splice -q 178.75,1.25 equalizer x15
//   MixBoth      one of each per iteration; speedup = sox time / corvane-mix time
// x_realtime is seconds of output per wall second.
// CORVANE_BENCH_KEEP=1 leaves the files in $TMPDIR/corvane-mix-bench for timing by hand.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kit/NullAudio.h"
#include "kit/VirtualClock.h"
#include "player/shell/Painel.h"
#include "player/shell/Settings.h"
#include "tests/support/Fixtures.h"

namespace {

constexpr int kMixSongSeconds = 180;
constexpr int kMixRate = 44100;
const int kGains[15] = {3, -4, 5, -6, 6, -3, 4, -5, 6, -6, 3, -4, 5, -3, 4};
const double kEdges[16] = {0, 32, 64, 130, 260, 470, 540, 630, 1200, 2500, 4000, 5400, 6300, 8300, 12000, 20000};
using MixClock = std::chrono::steady_clock;

struct MixFiles {
    std::string dir = (std::filesystem::temp_directory_path() / "corvane-mix-bench").string();
    std::string a = dir + "/a.mp3", b = dir + "/b.mp3", settings = dir + "/TP.inf";
    std::string out = dir + "/corvane.wav", soxOut = dir + "/sox.wav";
    bool ok = false;
    MixFiles() {
        std::filesystem::create_directories(dir);
        ok = make(dir + "/a.wav", a, 440.0, 1) && make(dir + "/b.wav", b, 660.0, 2) && writeSettings();
    }
    ~MixFiles() {
        if (std::getenv("CORVANE_BENCH_KEEP")) return;
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    static bool make(const std::string& wav, const std::string& mp3, double hz, uint32_t seed) {
        const int64_t frames = int64_t{kMixRate} * kMixSongSeconds;
        auto s = fixtures::noise(frames, 2, seed, 0.1f);
        auto t = fixtures::tone(frames, 2, kMixRate, hz, 0.3f);
        for (size_t i = 0; i < s.size(); ++i) s[i] += t[i];
        return fixtures::writeWav(wav, s, 2, kMixRate) && fixtures::lameEncode(wav, mp3, "-V2");
    }
    // TP.inf as the player writes it, with the gains on the fifteen sliders.
    bool writeSettings() const {
        kit::VirtualClock clock;
        kit::NullAudio audio;
        player::Painel p(player::PainelHost{clock, audio, nullptr, "", [] { return std::string("00:00"); }});
        p.load();
        for (int i = 0; i < 15; ++i) p.sl0[i].setValue(kGains[i]);
        fixtures::writeBytes(settings, player::settingsText(p));
        return std::filesystem::exists(settings);
    }
};

const MixFiles& mixFiles() {
    static const MixFiles f;
    return f;
}

std::string corvaneCommand() {
    const auto& f = mixFiles();
    return std::string(CORVANE_MIX_BIN) + " --mix-time 2500 --settings '" + f.settings + "' -o '" + f.out + "' '" +
           f.a + "' '" + f.b + "' > /dev/null";
}

// The same bands at their centres (one octave wide), the same overlap: splice
// at 2.5 s before the first song's end with 1.25 s either side, quarter-sine.
std::string soxCommand() {
    const auto& f = mixFiles();
    std::string cmd = "sox -q '" + f.a + "' '" + f.b + "' -b 16 '" + f.soxOut + "' splice -q " +
                      std::to_string(kMixSongSeconds - 1.25) + ",1.25";
    for (int i = 0; i < 15; ++i) {
        double centre = std::sqrt((i == 0 ? kEdges[1] / 2 : kEdges[i]) * kEdges[i + 1]);
        cmd += " equalizer " + std::to_string(centre) + " 1o " + std::to_string(kGains[i]);
    }
    return cmd;
}

double timed(const std::string& cmd) {
    const auto t0 = MixClock::now();
    if (std::system(cmd.c_str()) != 0) return -1;
    return std::chrono::duration<double>(MixClock::now() - t0).count();
}

constexpr double kOutputSeconds = 2.0 * kMixSongSeconds - 2.5;

void runOne(benchmark::State& state, const std::string& cmd) {
    if (!mixFiles().ok) {
        state.SkipWithError("could not make the MP3s (is lame installed?)");
        return;
    }
    double wall = 0;
    for (auto _ : state) {
        double s = timed(cmd);
        if (s < 0) {
            state.SkipWithError(("failed: " + cmd).c_str());
            return;
        }
        state.SetIterationTime(s);
        wall += s;
    }
    state.counters["x_realtime"] = kOutputSeconds * static_cast<double>(state.iterations()) / wall;
}

void BM_MixCorvane(benchmark::State& state) { runOne(state, corvaneCommand()); }
void BM_MixSox(benchmark::State& state) { runOne(state, soxCommand()); }

void BM_MixBoth(benchmark::State& state) {
    if (!mixFiles().ok) {
        state.SkipWithError("could not make the MP3s (is lame installed?)");
        return;
    }
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        double a = timed(corvaneCommand()), b = timed(soxCommand());
        if (a < 0 || b < 0) {
            state.SkipWithError("a command failed");
            return;
        }
        state.SetIterationTime(a + b);
        ours += a;
        theirs += b;
    }
    auto n = static_cast<double>(state.iterations());
    state.counters["corvane_s"] = ours / n;
    state.counters["sox_s"] = theirs / n;
    state.counters["speedup"] = theirs / ours;
}

}  // namespace

BENCHMARK(BM_MixCorvane)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_MixSox)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_MixBoth)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
