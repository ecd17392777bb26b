// Open and decode on any bytes (MP3, WAV, FLAC, Ogg): reads never overrun, a song
// delivers no more than its length, and a seek lands where asked. A float WAV
// may hold NaN or infinity; the EQ and the limiter deal with those.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "InputFile.h"
#include "engine/decode/Decoder.h"

namespace {

// A few seconds of sound are enough to reach every decoding path; a tiny file
// may claim hours (a WAV at 1 Hz resampled to 44,100), which is not a fault.
constexpr int64_t kMaxFrames = 4 * engine::kRate;
constexpr int64_t kBlock = 1500;  // not a power of two, so blocks cut frames unevenly

int64_t drain(engine::Decoder& d, std::vector<float>& buf, int64_t limit) {
    int64_t total = 0;
    while (total < limit) {
        const int64_t want = std::min(kBlock, limit - total);
        std::fill(buf.begin(), buf.end(), 7.0f);
        const int64_t got = d.read(buf.data(), want);
        if (got < 0 || got > want) std::abort();
        // Nothing past what was asked for is touched.
        for (int64_t i = 2 * want; i < static_cast<int64_t>(buf.size()); ++i)
            if (buf[i] != 7.0f) std::abort();
        total += got;
        if (got < want) break;
    }
    return total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzing::InputFile file;
    auto decoder = engine::Decoder::open(file.hold(data, size));
    if (!decoder) return 0;
    const int64_t length = decoder->lengthFrames();
    if (length <= 0 || decoder->durationMs() < 0 || decoder->position() != 0) std::abort();
    std::vector<float> buf(2 * kBlock + 64);
    const int64_t got = drain(*decoder, buf, std::min(length, kMaxFrames));
    if (got > length || decoder->position() != got) std::abort();
    if (got < std::min(length, kMaxFrames) && !decoder->failed()) std::abort();
    // Seeks chosen by the input's last bytes, then a short read from there.
    uint32_t pick = size >= 4 ? (uint32_t{data[size - 1]} << 8 | data[size - 2]) : 0;
    for (int64_t target : {int64_t{0}, length / 2, static_cast<int64_t>(pick) * length / 65536, length - 1, length}) {
        if (decoder->failed()) break;
        if (!decoder->seek(target)) continue;
        if (decoder->position() != target) std::abort();
        drain(*decoder, buf, std::min<int64_t>(length - target, 2 * kBlock));
    }
    return 0;
}
