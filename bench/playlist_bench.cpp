// Reading playlist files on the window's thread, which must stay free:
//   PlaylistRead/Comments   an M3U of comment lines as large as a playlist may
//                           be (1 MB), then one song: the longest read there is
//   PlaylistRead/Songs      an M3L of 201 songs with 200-byte paths
//   PlaylistRead/TooLarge   a 504 MB file of comment lines, refused by its size
// Wall time per iteration through readPlaylistFile; the files stay in the page
// cache between runs.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "player/playlist/Playlist.h"
#include "tests/support/Fixtures.h"

namespace {

std::string commentLines(long long bytes) {
    std::string line =
        "#EXTINF:215,A comment line of a playlist written by another player, far longer than most"
        " ever are, padded out to a hundred and twenty-eight bytes\n";
    line.resize(128, '.');
    line.back() = '\n';
    std::string text;
    text.reserve(static_cast<size_t>(bytes));
    while (static_cast<long long>(text.size() + line.size()) <= bytes) text += line;
    return text;
}

void PlaylistRead(benchmark::State& state) {
    fixtures::TempDir dir;
    std::string path;
    switch (state.range(0)) {
        case 0:
            path = dir.file("comments.m3u");
            fixtures::writeBytes(path, commentLines(player::kMaxPlaylistBytes - 64) + "/music/song.mp3\n");
            state.SetLabel("Comments");
            break;
        case 1: {
            std::string text;
            for (int i = 0; i < 201; ++i) text += " /music/" + std::string(192, 'a') + std::to_string(i) + ".mp3\r\n";
            path = dir.file("songs.m3l");
            fixtures::writeBytes(path, text);
            state.SetLabel("Songs");
            break;
        }
        default:
            // Sparse: the size is what is refused, the bytes need not be written.
            path = dir.file("huge.m3u");
            fixtures::writeBytes(path, "#EXTM3U\n");
            std::filesystem::resize_file(path, 504ull << 20);
            state.SetLabel("TooLarge");
            break;
    }
    std::vector<std::string> out;
    for (auto _ : state) {
        bool ok = player::readPlaylistFile(path, out);
        benchmark::DoNotOptimize(ok);
    }
}
BENCHMARK(PlaylistRead)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
