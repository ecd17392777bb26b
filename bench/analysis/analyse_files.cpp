// Prints each file's analysis, one line a file, tab-separated:
//   path  loudness(LUFS)  true-peak(dBTP)  sound-start(ms)  sound-end(ms)  length(ms)  seconds-taken
// for bench/analysis_check.sh, which holds the loudness to ffmpeg's.
#include <chrono>
#include <cstdio>

#include "engine/analysis/Analyse.h"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        const kit::SongAnalysis a = engine::analyseFile(argv[i]);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::printf("%s\t%.3f\t%.2f\t%.1f\t%.1f\t%.1f\t%.4f\n", argv[i], a.loudnessLufs, a.truePeakDbtp, a.soundStartMs,
                    a.soundEndMs, a.lengthMs, s);
    }
    return 0;
}
