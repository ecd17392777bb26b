#include "engine/decode/Mp3Sniff.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace engine::decode {
namespace {

// How far past the ID3v2 tag the first frame may start (junk, padding).
constexpr int64_t kSearchBytes = 64 * 1024;
constexpr int64_t kMaxFrameBytes = 2881;
// Consecutive frames that must agree before the content counts as MPEG audio;
// one random false sync is likely in 64 KiB, three in a row are not.
constexpr int kFramesToAgree = 3;

class File {
public:
    explicit File(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~File() {
        if (fd_ >= 0) ::close(fd_);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    bool ok() const { return fd_ >= 0; }

    // Bytes read at `offset`, fewer at the end of the file.
    std::vector<unsigned char> read(int64_t offset, int64_t bytes) const {
        std::vector<unsigned char> buf(static_cast<size_t>(bytes));
        size_t have = 0;
        while (have < buf.size()) {
            const ssize_t n = ::pread(fd_, buf.data() + have, buf.size() - have,
                                      static_cast<off_t>(offset) + static_cast<off_t>(have));
            if (n <= 0) break;
            have += static_cast<size_t>(n);
        }
        buf.resize(have);
        return buf;
    }

private:
    int fd_;
};

uint32_t bigEndian32(const unsigned char* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// Size of the ID3v2 tags at the start (there may be several), 0 without one.
int64_t id3v2Size(const File& file, int64_t fileSize) {
    int64_t offset = 0;
    for (int tags = 0; tags < 8; ++tags) {
        const auto h = file.read(offset, 10);
        if (h.size() < 10 || std::memcmp(h.data(), "ID3", 3) != 0) break;
        if (h[3] == 0xFF || h[4] == 0xFF || ((h[6] | h[7] | h[8] | h[9]) & 0x80)) break;
        const int64_t body = (int64_t{h[6]} << 21) | (int64_t{h[7]} << 14) | (int64_t{h[8]} << 7) | int64_t{h[9]};
        const bool footer = (h[5] & 0x10) != 0;
        const int64_t next = offset + 10 + body + (footer ? 10 : 0);
        if (next > fileSize) break;
        offset = next;
    }
    return offset;
}

bool sameStream(const FrameHeader& a, const FrameHeader& b) {
    return a.version == b.version && a.layer == b.layer && a.rate == b.rate && a.channels == b.channels;
}

bool isTrailer(const unsigned char* p, size_t left) {
    return (left >= 3 && std::memcmp(p, "TAG", 3) == 0) || (left >= 8 && std::memcmp(p, "APETAGEX", 8) == 0);
}

// Does a run of agreeing frames start at buf[at]? A short file may end the run early.
bool frameRunAt(const std::vector<unsigned char>& buf, size_t at, bool bufferIsFileEnd, FrameHeader& first) {
    const auto head = parseFrameHeader(buf.data() + at);
    if (!head) return false;
    first = *head;
    size_t pos = at + static_cast<size_t>(head->bytes);
    for (int agreed = 1; agreed < kFramesToAgree; ++agreed) {
        if (pos + 4 > buf.size()) return bufferIsFileEnd && pos <= buf.size();
        if (isTrailer(buf.data() + pos, buf.size() - pos)) return bufferIsFileEnd;
        const auto next = parseFrameHeader(buf.data() + pos);
        if (!next || !sameStream(*head, *next)) return false;
        pos += static_cast<size_t>(next->bytes);
    }
    return true;
}

struct InfoFrame {
    std::optional<int64_t> frames;
    std::optional<int64_t> bytes;
    std::optional<int> encoderDelay;
};

// The Xing/Info header's stream size and the LAME tag's encoder delay.
InfoFrame infoFrame(const std::vector<unsigned char>& buf, size_t at, const FrameHeader& h) {
    InfoFrame info;
    if (h.layer != 3) return info;
    const size_t side = h.version == 10 ? (h.channels == 1 ? 17 : 32) : (h.channels == 1 ? 9 : 17);
    const size_t end = std::min(buf.size(), at + static_cast<size_t>(h.bytes));
    size_t p = at + 4 + side;
    if (p + 8 > end) return info;
    if (std::memcmp(buf.data() + p, "Xing", 4) != 0 && std::memcmp(buf.data() + p, "Info", 4) != 0) return info;
    const uint32_t flags = bigEndian32(buf.data() + p + 4);
    p += 8;
    if (flags & 1) {
        if (p + 4 > end) return info;
        info.frames = bigEndian32(buf.data() + p);
        p += 4;
    }
    if (flags & 2) {
        if (p + 4 > end) return info;
        info.bytes = bigEndian32(buf.data() + p);
        p += 4;
    }
    if (flags & 4) p += 100;
    if (flags & 8) p += 4;
    // LAME tag: 9 bytes of encoder name, 12 more, then 12 bits delay, 12 bits padding.
    if (p + 24 <= end) info.encoderDelay = (buf[p + 21] << 4) | (buf[p + 22] >> 4);
    return info;
}

// The smallest frame this stream can have: the lowest bitrate, no padding.
int64_t smallestFrameBytes(const FrameHeader& h) {
    const int kbps = h.version == 10 ? 32 : 8;
    const int64_t bitrate = int64_t{h.layer == 1 && h.version != 10 ? 32 : kbps} * 1000;
    if (h.layer == 1) return std::max<int64_t>(4, 12 * bitrate / h.rate * 4);
    if (h.layer == 3 && h.version != 10) return std::max<int64_t>(4, 72 * bitrate / h.rate);
    return std::max<int64_t>(4, 144 * bitrate / h.rate);
}

}  // namespace

std::optional<FrameHeader> parseFrameHeader(const unsigned char* p) {
    static constexpr int kBitrates[2][3][16] = {
        {
            // MPEG-1, layers I, II, III
            {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
            {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
            {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
        },
        {
            // MPEG-2 and 2.5
            {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
            {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
            {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
        },
    };
    static constexpr int kRates[3] = {44100, 48000, 32000};

    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return std::nullopt;
    const int versionBits = (p[1] >> 3) & 3;
    const int layerBits = (p[1] >> 1) & 3;
    const int bitrateIndex = p[2] >> 4;
    const int rateIndex = (p[2] >> 2) & 3;
    if (versionBits == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) {
        return std::nullopt;  // reserved values, or free format (no frame size to check)
    }
    if ((p[3] & 3) == 2) return std::nullopt;  // reserved emphasis

    FrameHeader h;
    h.version = versionBits == 3 ? 10 : versionBits == 2 ? 20 : 25;
    h.layer = 4 - layerBits;
    h.rate = kRates[rateIndex] / (h.version == 10 ? 1 : h.version == 20 ? 2 : 4);
    h.channels = (p[3] >> 6) == 3 ? 1 : 2;
    const int kbps = kBitrates[h.version == 10 ? 0 : 1][h.layer - 1][bitrateIndex];
    const int padding = (p[2] >> 1) & 1;
    const int bitrate = kbps * 1000;
    if (h.layer == 1) {
        h.bytes = (12 * bitrate / h.rate + padding) * 4;
    } else if (h.layer == 3 && h.version != 10) {
        h.bytes = 72 * bitrate / h.rate + padding;
    } else {
        h.bytes = 144 * bitrate / h.rate + padding;
    }
    if (h.bytes < 4) return std::nullopt;
    return h;
}

std::optional<Mp3Stream> sniffMp3(const std::string& path, int64_t fileSize) {
    File file(path);
    if (!file.ok() || fileSize < 4) return std::nullopt;
    const int64_t start = id3v2Size(file, fileSize);
    const int64_t want = kSearchBytes + kFramesToAgree * kMaxFrameBytes;
    const auto buf = file.read(start, want);
    const bool bufferIsFileEnd = start + static_cast<int64_t>(buf.size()) >= fileSize;
    const size_t last = std::min<size_t>(buf.size(), static_cast<size_t>(kSearchBytes));
    for (size_t at = 0; at + 4 <= last; ++at) {
        FrameHeader head;
        if (buf[at] != 0xFF || !frameRunAt(buf, at, bufferIsFileEnd, head)) continue;
        Mp3Stream s;
        s.firstFrame = start + static_cast<int64_t>(at);
        s.rate = head.rate;
        s.channels = head.channels;
        s.layer = head.layer;
        const InfoFrame info = infoFrame(buf, at, head);
        if (info.bytes) s.truncated = fileSize - s.firstFrame < *info.bytes;
        // A frame count the file cannot hold even at the lowest bitrate is
        // damaged: the length comes from counting the frames instead.
        if (info.frames && *info.frames > (fileSize - s.firstFrame) / smallestFrameBytes(head) + 1) s.truncated = true;
        s.encoderDelay = info.encoderDelay;
        return s;
    }
    return std::nullopt;
}

}  // namespace engine::decode
