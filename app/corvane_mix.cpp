// corvane-mix: the player's engine on the command line.
//   corvane-mix --probe INPUT...   prints each input's length as the player's probe sees it.
//   corvane-mix [options] -o OUT.wav INPUT...   renders the auto-mix of the inputs.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/mix/MixRenderer.h"

#include "engine/Engine.h"
#include "kit/VirtualClock.h"

namespace {

int usage() {
    std::fputs(
        "usage: corvane-mix [--settings FILE] [--mix-time MS] [--pitch V] [--next-at SECONDS]... -o OUT.wav INPUT...\n"
        "       corvane-mix --probe INPUT...\n",
        stderr);
    return 2;
}

// Opens each input in the probe, exactly as the player adds a song.
int probe(int argc, char** argv) {
    kit::VirtualClock clock;
    auto engine = engine::Engine::createOffline(clock, {});
    kit::AudioFile& probe = engine->tempFile();
    kit::ReadAheadScope ahead(probe, std::vector<std::string>(argv + 2, argv + argc));
    for (int i = 2; i < argc; ++i) {
        std::string path = argv[i];
        probe.setFileName(path);
        if (probe.fileName().empty())
            std::printf("rejected\t%s\n", path.c_str());
        else
            std::printf("%d\t%s\n", probe.duration(), path.c_str());
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--probe") == 0) return probe(argc, argv);
    if (argc < 2) return usage();
    return mix::run(std::vector<std::string>(argv + 1, argv + argc), stdout, stderr);
}
