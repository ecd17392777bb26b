#pragma once
// Shared by the decoder tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/decode/Decoder.h"

namespace decode_tests {

// Decodes to the end in odd-sized reads, and checks that the end stays the end.
inline std::vector<float> decodeAll(engine::Decoder& d) {
    std::vector<float> out;
    std::vector<float> buf(2 * 1237);
    for (;;) {
        const int64_t n = d.read(buf.data(), 1237);
        if (n <= 0) break;
        out.insert(out.end(), buf.begin(), buf.begin() + 2 * n);
    }
    EXPECT_EQ(d.read(buf.data(), 1237), 0);
    return out;
}

inline int64_t framesOf(const std::vector<float>& stereo) { return static_cast<int64_t>(stereo.size() / 2); }

}  // namespace decode_tests
