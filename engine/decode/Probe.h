#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace engine {

// A song's length in whole milliseconds, nullopt when the decoder refuses the file.
std::optional<int32_t> probeDurationMs(const std::string& path);

}  // namespace engine
