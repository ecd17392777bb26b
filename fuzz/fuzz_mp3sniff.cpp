// The MP3 sniffer on any bytes: a stream it finds starts inside the file, at a
// frame header that parses, with a rate and channel count the decoder takes.
#include <cstdlib>

#include "InputFile.h"
#include "engine/decode/Mp3Sniff.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzing::InputFile file;
    if (size >= 4) {
        if (auto h = engine::decode::parseFrameHeader(data)) {
            if (h->bytes < 4 || h->rate <= 0 || (h->channels != 1 && h->channels != 2)) std::abort();
        }
    }
    const auto stream = engine::decode::sniffMp3(file.hold(data, size), static_cast<int64_t>(size));
    if (!stream) return 0;
    if (stream->firstFrame < 0 || stream->firstFrame + 4 > static_cast<int64_t>(size)) std::abort();
    const auto h = engine::decode::parseFrameHeader(data + stream->firstFrame);
    if (!h || h->rate != stream->rate || h->channels != stream->channels || h->layer != stream->layer) std::abort();
    if (stream->encoderDelay && *stream->encoderDelay < 0) std::abort();
    return 0;
}
