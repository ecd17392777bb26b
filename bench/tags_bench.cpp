// Reading 200 songs' tags: 100 MP3s (ID3v2 with a 64 kB PNG cover) and 100
// FLACs (Vorbis comments), 30 s each.
//   ReadTags      TagLib's read of one file's names and cover, per file
//   TagShelf200   the window's worker from want() to the last song found,
//                 covers written to a fresh cache folder
// Wall time; the files stay in the page cache between runs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/tags/TagReader.h"
#include "engine/tags/TagShelf.h"
#include "kit/VirtualClock.h"
#include "tests/support/Fixtures.h"

namespace {

struct TagFiles {
    fixtures::TempDir dir;
    std::vector<std::string> paths;
    bool ok = false;
    TagFiles() {
        const std::string wav = dir.file("song.wav"), cover = dir.file("cover.png");
        ok = fixtures::writeWav(wav, fixtures::tone(44100 * 30, 2, 44100, 440.0, 0.3f), 2, 44100);
        // A PNG signature and 64 kB behind it: TagLib copies the bytes, it never decodes them.
        fixtures::writeBytes(cover, std::string("\x89PNG\r\n\x1a\n", 8) + std::string(65536, 'p'));
        const std::string mp3 = dir.file("first.mp3"), flac = dir.file("first.flac");
        ok = ok && fixtures::lameEncode(wav, mp3, "--tt Title --ta Artist --tl Album --ti " + cover);
        ok = ok && std::system(("flac -s -f -T TITLE=Title -T ARTIST=Artist -T ALBUM=Album -o " + flac + " " + wav +
                                " >/dev/null 2>&1")
                                   .c_str()) == 0;
        for (int i = 0; ok && i < 200; ++i) {
            const std::string copy = dir.file("song" + std::to_string(i) + (i % 2 ? ".flac" : ".mp3"));
            std::filesystem::copy_file(i % 2 ? flac : mp3, copy);
            paths.push_back(copy);
        }
    }
};

const TagFiles& tagFiles() {
    static const TagFiles f;
    return f;
}

void BM_ReadTags(benchmark::State& state) {
    const TagFiles& f = tagFiles();
    if (!f.ok) return state.SkipWithError("could not make the songs");
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(engine::readTags(f.paths[i++ % f.paths.size()]));
}
BENCHMARK(BM_ReadTags)->Unit(benchmark::kMicrosecond);

void BM_TagShelf200(benchmark::State& state) {
    const TagFiles& f = tagFiles();
    if (!f.ok) return state.SkipWithError("could not make the songs");
    for (auto _ : state) {
        fixtures::TempDir cache;
        kit::VirtualClock clock;
        const auto start = std::chrono::steady_clock::now();
        engine::TagShelf shelf(clock, cache.path());
        shelf.want(f.paths);
        while (!shelf.find(f.paths.back())) {
            clock.advance(1);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_TagShelf200)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace
