/*
 * Opens the file with Decoder only to read its length; a failed open becomes nullopt.
 */
#include "engine/decode/Probe.h"

#include "engine/decode/Decoder.h"

namespace engine {

std::optional<int32_t> probeDurationMs(const std::string& path) {
    const auto decoder = Decoder::open(path);
    if (!decoder) return std::nullopt;
    return decoder->durationMs();
}

}  // namespace engine
