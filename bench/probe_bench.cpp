// Probing 200 MP3s of 200 s each, 50 of every kind: CBR with its Info header,
// CBR without, VBR with its Xing header, VBR without (those two are measured
// by a frame scan).
//   ProbeSongDialog/1  the SONG dialog adding all 200 to an empty playlist, the
//                      probe reading ahead on one worker per core
//   ProbeSongDialog/0  the same, each file probed as it is added
//   ProbeCorvaneMix    corvane-mix --probe on the 200 files
//   Ffprobe            ffprobe on each file in turn (skipped without ffprobe)
// Wall time per iteration; the files stay in the page cache between runs.
// CORVANE_BENCH_KEEP=1 leaves them in $TMPDIR/corvane-probe-bench.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "kit/VirtualClock.h"
#include "player/shell/Painel.h"
#include "tests/player/PlayerRig.h"
#include "tests/player/SequentialProbe.h"
#include "tests/support/Fixtures.h"

namespace {

constexpr int kProbeSongSeconds = 200;
constexpr int kCopies = 50;
using ProbeClock = std::chrono::steady_clock;

struct ProbeFiles {
    std::string dir = (std::filesystem::temp_directory_path() / "corvane-probe-bench").string();
    std::vector<std::string> paths;
    bool ok = false;
    ProbeFiles() {
        std::filesystem::create_directories(dir);
        const std::string wav = dir + "/song.wav";
        const int64_t frames = int64_t{44100} * kProbeSongSeconds;
        auto s = fixtures::noise(frames, 2, 5, 0.1f);
        auto t = fixtures::tone(frames, 2, 44100, 440.0, 0.3f);
        for (size_t i = 0; i < s.size(); ++i) s[i] += t[i];
        ok = fixtures::writeWav(wav, s, 2, 44100);
        const std::pair<const char*, const char*> kinds[] = {
            {"cbr", "-b 128"}, {"cbr-bare", "-b 128 -t"}, {"vbr", "-V2"}, {"vbr-bare", "-V2 -t"}};
        for (const auto& [name, args] : kinds) {
            const std::string first = dir + "/" + name + ".mp3";
            ok = ok && fixtures::lameEncode(wav, first, args);
            for (int i = 0; ok && i < kCopies; ++i) {
                std::string copy = dir + "/" + name + "-" + std::to_string(i) + ".mp3";
                std::error_code ec;
                std::filesystem::copy_file(first, copy, std::filesystem::copy_options::overwrite_existing, ec);
                ok = !ec;
                paths.push_back(copy);
            }
        }
    }
    ~ProbeFiles() {
        if (std::getenv("CORVANE_BENCH_KEEP")) return;
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

const ProbeFiles& probeFiles() {
    static const ProbeFiles f;
    return f;
}

void BM_ProbeSongDialog(benchmark::State& state) {
    const ProbeFiles& f = probeFiles();
    if (!f.ok) {
        state.SkipWithError("could not make the files (is lame installed?)");
        return;
    }
    const bool ahead = state.range(0) != 0;
    for (auto _ : state) {
        kit::VirtualClock clock;
        testing_support::ScriptedChooser chooser;
        auto eng = engine::Engine::createOffline(clock, engine::OfflineOptions{"", false});
        testing_support::SequentialChain oneByOne(*eng);
        player::Painel p(player::PainelHost{clock, ahead ? static_cast<kit::AudioChain&>(*eng) : oneByOne, &chooser, "",
                                            [] { return std::string("00:00"); }});
        p.load();
        chooser.answers.push_back(f.paths);
        const auto t0 = ProbeClock::now();
        p.LoadSong.userClick();
        state.SetIterationTime(std::chrono::duration<double>(ProbeClock::now() - t0).count());
        if (p.SongCount != 200) {
            state.SkipWithError("not every song was added");
            return;
        }
    }
    state.SetLabel(ahead ? "read ahead" : "one at a time");
}

void runEach(benchmark::State& state, const std::string& cmd) {
    if (!probeFiles().ok) {
        state.SkipWithError("could not make the files");
        return;
    }
    for (auto _ : state) {
        const auto t0 = ProbeClock::now();
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError(("failed: " + cmd).c_str());
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(ProbeClock::now() - t0).count());
    }
}

void BM_ProbeCorvaneMix(benchmark::State& state) {
    std::string cmd = std::string(CORVANE_MIX_BIN) + " --probe";
    for (const auto& p : probeFiles().paths) cmd += " '" + p + "'";
    runEach(state, cmd + " >/dev/null");
}

void BM_Ffprobe(benchmark::State& state) {
    if (std::system("command -v ffprobe >/dev/null 2>&1") != 0) {
        state.SkipWithError("ffprobe not installed");
        return;
    }
    std::string cmd = "for f in";
    for (const auto& p : probeFiles().paths) cmd += " '" + p + "'";
    runEach(state, cmd + "; do ffprobe -v error -show_entries format=duration -of csv=p=0 \"$f\"; done >/dev/null");
}

BENCHMARK(BM_ProbeSongDialog)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_ProbeCorvaneMix)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_Ffprobe)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

}  // namespace
