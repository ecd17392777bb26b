// A song file on any bytes played on a deck of the offline engine, the way the
// player plays it: decode, the pitch stage's rate conversion and varispeed,
// a seek, the mix and the output. The last byte picks the pitch amount.
#include <algorithm>
#include <cstdlib>

#include "InputFile.h"
#include "engine/Engine.h"
#include "kit/VirtualClock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzing::InputFile file;
    const std::string& path = file.hold(data, size);
    kit::VirtualClock clock;
    auto engine = engine::Engine::createOffline(clock, {"", true});
    bool finished = false;
    engine->waveMixer().onInputFinished = [&](int) { finished = true; };
    engine->waveOut().open();
    engine->waveOut().start();
    kit::AudioFile& deck = engine->audioFile(0);
    deck.setFileName(path);
    if (deck.fileName().empty()) return 0;
    const int32_t length = deck.duration();
    if (length < 0) std::abort();
    const float pitch = size > 0 ? static_cast<float>(data[size - 1] % 41) - 20.0f : 0.0f;
    engine->pitch(0).setAmount(pitch);
    engine->waveMixer().setInputStopped(0, false);
    // A tiny file may claim hours; half a second of sound, a seek and the end are enough.
    clock.advance(300);
    deck.setPosition(std::max(0, length - 200));
    clock.advanceUntil([&] { return finished; }, 1500);
    const int32_t at = deck.position();
    if (at < 0 || at > length) std::abort();
    return 0;
}
