// TP.inf on any bytes: the player starts from it without fault, and what it
// would write at shutdown reads back to the same settings.
#include <cstdio>
#include <cstdlib>

#include "InputFile.h"
#include "kit/NullAudio.h"
#include "kit/VirtualClock.h"
#include "player/shell/Painel.h"
#include "player/shell/Settings.h"

namespace {

std::string startAndSave(const std::string& path) {
    kit::VirtualClock clock;
    kit::NullAudio audio;
    player::Painel painel(player::PainelHost{clock, audio, nullptr, path, [] { return std::string("12:34"); }});
    painel.load();
    clock.runPosted();
    return player::settingsText(painel);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzing::InputFile file;
    const std::string first = startAndSave(file.hold(data, size));
    const std::string second = startAndSave(file.hold(reinterpret_cast<const uint8_t*>(first.data()), first.size()));
    if (first != second) {
        std::fprintf(stderr, "settings changed on a round trip:\n%s\n--- read back as ---\n%s\n", first.c_str(),
                     second.c_str());
        std::abort();
    }
    return 0;
}
