// A damaged FLAC, Ogg Vorbis or Opus file plays on past the damage: the frame
// or page that cannot be decoded is left silent, everything after it plays in
// its own place, the length stays that of the whole song, and seeks after the
// damage land where they land in the undamaged file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "engine/decode/Decoder.h"
#include "engine/decode/Probe.h"
#include "tests/engine/DecodeAll.h"
#include "tests/support/Fixtures.h"

using engine::Decoder;
using fixtures::Codec;

namespace {

using decode_tests::decodeAll;
using decode_tests::framesOf;

constexpr int64_t kWindow = 1024;

// Tones whose mix changes over the song, so a window in the wrong place does not match.
std::vector<float> song(int64_t frames, int rate) {
    std::vector<float> out(static_cast<size_t>(2 * frames));
    for (int64_t n = 0; n < frames; ++n) {
        const double t = static_cast<double>(n) / rate;
        const double sweep = 0.5 + 0.5 * std::sin(2 * std::numbers::pi * 0.7 * t);
        const auto v = static_cast<float>(0.3 * sweep * std::sin(2 * std::numbers::pi * 441.0 * t) +
                                          0.2 * (1 - sweep) * std::sin(2 * std::numbers::pi * 1234.5 * t));
        out[static_cast<size_t>(2 * n)] = out[static_cast<size_t>(2 * n + 1)] = v;
    }
    return out;
}

// Per window of the song: does `got` hold what `want` holds there?
std::vector<bool> windowsThatPlay(const std::vector<float>& got, const std::vector<float>& want) {
    std::vector<bool> plays;
    for (int64_t at = 0; at + kWindow <= framesOf(want); at += kWindow) {
        double signal = 0, error = 0;
        for (int64_t i = 2 * at; i < 2 * (at + kWindow); ++i) {
            const double w = want[static_cast<size_t>(i)];
            const double g = i < static_cast<int64_t>(got.size()) ? got[static_cast<size_t>(i)] : 0.0;
            signal += w * w;
            error += (g - w) * (g - w);
        }
        plays.push_back(error < 0.05 * signal);
    }
    return plays;
}

enum class Damage { FlipByte, BreakFrameStart, Burst };

struct DamageCase {
    const char* name;
    Codec codec;
    const char* extension;
    int rate;
    Damage damage;
    double where;  // fraction of the file's bytes
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

std::string damaged(const std::string& bytes, const DamageCase& c) {
    std::string out = bytes;
    const auto at = static_cast<size_t>(c.where * static_cast<double>(bytes.size()));
    switch (c.damage) {
        case Damage::FlipByte:
            out[at] = static_cast<char>(out[at] ^ 0x5A);
            break;
        case Damage::BreakFrameStart:
            EXPECT_TRUE(fixtures::breakFrameStart(out, at, c.codec)) << "no frame starts after byte " << at;
            break;
        case Damage::Burst:
            for (size_t i = at; i < std::min(at + 300, out.size()); ++i) out[i] = static_cast<char>(i * 37 + 11);
            break;
    }
    return out;
}

const DamageCase kCases[] = {
    {"FlacByteAt40", Codec::Flac16, "flac", 44100, Damage::FlipByte, 0.4},
    {"FlacByteAt70", Codec::Flac16, "flac", 44100, Damage::FlipByte, 0.7},
    {"FlacFrameStartAt30", Codec::Flac16, "flac", 44100, Damage::BreakFrameStart, 0.3},
    {"FlacFrameStartAt60", Codec::Flac16, "flac", 44100, Damage::BreakFrameStart, 0.6},
    {"FlacBurstAt50", Codec::Flac16, "flac", 44100, Damage::Burst, 0.5},
    {"VorbisByteAt50", Codec::Vorbis, "ogg", 44100, Damage::FlipByte, 0.5},
    {"VorbisByteAt70", Codec::Vorbis, "ogg", 44100, Damage::FlipByte, 0.7},
    {"VorbisPageStartAt60", Codec::Vorbis, "ogg", 44100, Damage::BreakFrameStart, 0.6},
    {"VorbisBurstAt50", Codec::Vorbis, "ogg", 44100, Damage::Burst, 0.5},
    {"OpusByteAt40", Codec::Opus, "opus", 48000, Damage::FlipByte, 0.4},
    {"OpusByteAt70", Codec::Opus, "opus", 48000, Damage::FlipByte, 0.7},
    {"OpusPageStartAt50", Codec::Opus, "opus", 48000, Damage::BreakFrameStart, 0.5},
    {"OpusBurstAt60", Codec::Opus, "opus", 48000, Damage::Burst, 0.6},
};

class DamagedFiles : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedFiles, PlayOnPastTheDamageInPlaceAndToTheirFullLength) {
    const DamageCase& c = GetParam();
    fixtures::TempDir dir;
    const std::string good = dir.file(std::string("good.") + c.extension);
    ASSERT_TRUE(fixtures::writeEncoded(good, song(15 * c.rate, c.rate), 2, c.rate, c.codec));
    const std::string bad = dir.file(std::string("bad.") + c.extension);
    fixtures::writeBytes(bad, damaged(fixtures::readBytes(good), c));

    auto clean = Decoder::open(good);
    ASSERT_TRUE(clean);
    const auto want = decodeAll(*clean);
    auto d = Decoder::open(bad);
    ASSERT_TRUE(d);
    // The same length as the undamaged song, for the probe and the deck alike.
    EXPECT_EQ(d->lengthFrames(), clean->lengthFrames());
    EXPECT_EQ(engine::probeDurationMs(bad), clean->durationMs());
    const auto got = decodeAll(*d);
    EXPECT_EQ(framesOf(got), framesOf(want));
    EXPECT_FALSE(d->failed());
    for (float v : got) ASSERT_TRUE(std::isfinite(v));

    const auto plays = windowsThatPlay(got, want);
    const auto playing = std::count(plays.begin(), plays.end(), true);
    EXPECT_GE(static_cast<double>(playing), 0.9 * static_cast<double>(plays.size()))
        << playing << " of " << plays.size() << " windows play";
    // Everything from a little after the damage on is there, at its own time.
    const size_t after = static_cast<size_t>((c.where + 0.15) * static_cast<double>(plays.size()));
    for (size_t w = after; w < plays.size(); ++w) EXPECT_TRUE(plays[w]) << "window " << w << " of " << plays.size();

    // A seek past the damage lands on the undamaged file's samples.
    const int64_t target = framesOf(want) * 9 / 10;
    ASSERT_TRUE(d->seek(target));
    EXPECT_EQ(d->position(), target);
    std::vector<float> buf(2 * 3000);
    ASSERT_EQ(d->read(buf.data(), 3000), 3000);
    for (int64_t i = 0; i < 2 * 3000; ++i)
        ASSERT_NEAR(buf[static_cast<size_t>(i)], want[static_cast<size_t>(2 * target + i)], 1e-4) << i;
}

INSTANTIATE_TEST_SUITE_P(Formats, DamagedFiles, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// FLAC's frame header checksum (polynomial x^8 + x^2 + x + 1).
char crc8(const std::string& bytes, size_t at, size_t size) {
    uint8_t crc = 0;
    for (size_t i = at; i < at + size; ++i) {
        crc ^= static_cast<uint8_t>(bytes[i]);
        for (int bit = 0; bit < 8; ++bit) crc = static_cast<uint8_t>(crc & 0x80 ? (crc << 1) ^ 0x07 : crc << 1);
    }
    return static_cast<char>(crc);
}

// Where frame `number` (below 128) starts: its sync code, its one-byte number and
// a good header checksum.
size_t flacFrame(const std::string& bytes, int number) {
    for (size_t at = 0; (at = bytes.find(std::string("\xFF\xF8", 2), at + 1)) != std::string::npos;)
        if (at + 6 < bytes.size() && bytes[at + 4] == static_cast<char>(number) && crc8(bytes, at, 5) == bytes[at + 5])
            return at;
    return std::string::npos;
}

// A frame in the wrong place (a bad splice, or damage that passes the header's
// 8-bit checksum) must not make the song jump: a frame out of sequence counts
// only once the frame after it continues it.
TEST(DamagedFlac, AFrameOutOfSequenceDoesNotMoveTheSong) {
    fixtures::TempDir dir;
    const std::string good = dir.file("good.flac");
    ASSERT_TRUE(fixtures::writeEncoded(good, song(15 * 44100, 44100), 2, 44100, Codec::Flac16));
    const std::string bytes = fixtures::readBytes(good);
    // Frame 100 of 161, whole and sound, put again between frames 39 and 40.
    const size_t at40 = flacFrame(bytes, 40), at100 = flacFrame(bytes, 100), at101 = flacFrame(bytes, 101);
    ASSERT_TRUE(at40 != std::string::npos && at100 != std::string::npos && at101 != std::string::npos);
    std::string bad = bytes;
    bad.insert(at40, bytes.substr(at100, at101 - at100));
    const std::string path = dir.file("bad.flac");
    fixtures::writeBytes(path, bad);

    auto clean = Decoder::open(good);
    auto d = Decoder::open(path);
    ASSERT_TRUE(clean && d);
    const auto want = decodeAll(*clean);
    const auto got = decodeAll(*d);
    EXPECT_EQ(framesOf(got), framesOf(want));
    // Nothing was lost: the whole song plays, each frame in its place, the stray one nowhere.
    const auto plays = windowsThatPlay(got, want);
    EXPECT_EQ(std::count(plays.begin(), plays.end(), true), static_cast<std::ptrdiff_t>(plays.size()));
}

}  // namespace
