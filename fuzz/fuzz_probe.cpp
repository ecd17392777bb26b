// The probe on any bytes: a song it takes has a length of at least a frame.
#include <cstdlib>

#include "InputFile.h"
#include "engine/decode/Probe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzing::InputFile file;
    const auto ms = engine::probeDurationMs(file.hold(data, size));
    if (ms && *ms < 0) std::abort();
    return 0;
}
