#pragma once
// Recognises MPEG audio by its content: a run of consistent frame headers
// near the start of the file (after an ID3v2 tag), never by the file's name.
#include <cstdint>
#include <optional>
#include <string>

namespace engine::decode {

struct Mp3Stream {
    int64_t firstFrame = 0;  // byte offset of the first frame header
    int rate = 0;
    int channels = 0;
    int layer = 0;
    // The Xing/Info header claims more bytes than the file has left, or more
    // frames than it can hold: its length is not to be trusted.
    bool truncated = false;
    // Encoder delay from the LAME tag, when there is one.
    std::optional<int> encoderDelay;
};

struct FrameHeader {
    int version = 0;  // 10 = MPEG-1, 20 = MPEG-2, 25 = MPEG-2.5
    int layer = 0;
    int rate = 0;
    int channels = 0;
    int bytes = 0;  // whole frame, header included
};

std::optional<FrameHeader> parseFrameHeader(const unsigned char* p);
std::optional<Mp3Stream> sniffMp3(const std::string& path, int64_t fileSize);

}  // namespace engine::decode
