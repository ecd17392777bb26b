// FLAC, Ogg Vorbis and Opus: exact lengths, the written
// signal in its place, seeks, the speaker order, broken files.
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
using engine::kRate;
using fixtures::Codec;

namespace {

using decode_tests::decodeAll;
using decode_tests::framesOf;

// Two tones that exist at every rate, so a 48 kHz song can be compared with
// the same signal made at 44.1 kHz; their sum has no period a lag could hide in.
std::vector<float> twoTones(int64_t frames, int channels, int rate) {
    std::vector<float> out(static_cast<size_t>(frames * channels));
    for (int64_t n = 0; n < frames; ++n) {
        const double t = static_cast<double>(n) / rate;
        const auto v = static_cast<float>(0.25 * std::sin(2 * std::numbers::pi * 441.0 * t) +
                                          0.15 * std::sin(2 * std::numbers::pi * 1234.5 * t));
        for (int c = 0; c < channels; ++c) out[static_cast<size_t>(n * channels + c)] = v;
    }
    return out;
}

// The lag (in frames, within +-limit) at which `got`'s left channel best matches `want`'s.
int bestLag(const std::vector<float>& got, const std::vector<float>& want, int limit) {
    const int64_t frames = std::min(framesOf(got), framesOf(want));
    int best = 0;
    double bestError = 1e300;
    for (int lag = -limit; lag <= limit; ++lag) {
        double e = 0;
        for (int64_t n = 2000; n < frames - 2000; n += 3) {
            const double d = got[static_cast<size_t>(2 * (n + lag))] - want[static_cast<size_t>(2 * n)];
            e += d * d;
        }
        if (e < bestError) {
            bestError = e;
            best = lag;
        }
    }
    return best;
}

double snrDb(const std::vector<float>& got, const std::vector<float>& want) {
    const int64_t frames = std::min(framesOf(got), framesOf(want));
    double s = 0, e = 0;
    for (int64_t i = 2 * 1000; i < 2 * (frames - 1000); ++i) {
        const double d = got[static_cast<size_t>(i)] - want[static_cast<size_t>(i)];
        s += want[static_cast<size_t>(i)] * want[static_cast<size_t>(i)];
        e += d * d;
    }
    return 10 * std::log10(s / std::max(e, 1e-30));
}

struct CodecCase {
    const char* name;
    Codec codec;
    const char* extension;
    int rate;
    int channels;
    int64_t frames;
    double minSnrDb;  // the written signal against what decodes
};

void PrintTo(const CodecCase& c, std::ostream* os) { *os << c.name; }

const CodecCase kCodecCases[] = {
    {"Flac16", Codec::Flac16, "flac", 44100, 2, 44100 * 3 / 2 + 7, 80},
    {"Flac24At48k", Codec::Flac24, "flac", 48000, 2, 48000 + 13, 80},
    {"FlacMono22k", Codec::Flac16, "flac", 22050, 1, 22050 * 2 + 1, 70},
    {"Vorbis", Codec::Vorbis, "ogg", 44100, 2, 44100 * 3 / 2 + 7, 20},
    {"VorbisMono", Codec::Vorbis, "ogg", 44100, 1, 44100 + 999, 20},
    {"VorbisAt48k", Codec::Vorbis, "ogg", 48000, 2, 48000 + 1, 20},
    {"VorbisLong", Codec::Vorbis, "ogg", 44100, 2, 441000, 20},
    {"VorbisShort", Codec::Vorbis, "ogg", 44100, 2, 300, 0},
    {"Opus", Codec::Opus, "opus", 48000, 2, 48000 * 3 / 2 + 7, 20},
    {"OpusMono", Codec::Opus, "opus", 48000, 1, 48000 + 5, 20},
    {"OpusAt24k", Codec::Opus, "opus", 24000, 2, 24000 * 2 + 3, 15},
    {"OpusShort", Codec::Opus, "opus", 48000, 2, 100, 0},
};

class Codecs : public ::testing::TestWithParam<CodecCase> {
protected:
    fixtures::TempDir dir;
    std::string write(const CodecCase& c) {
        const std::string path = dir.file(std::string(c.name) + "." + c.extension);
        EXPECT_TRUE(fixtures::writeEncoded(path, twoTones(c.frames, c.channels, c.rate), c.channels, c.rate, c.codec));
        return path;
    }
};

TEST_P(Codecs, LengthIsExactToTheSampleAndTheSignalIsInPlace) {
    const CodecCase& c = GetParam();
    const std::string path = write(c);
    auto d = Decoder::open(path);
    ASSERT_TRUE(d);
    // Frames at the file's own rate (Opus always decodes at 48 kHz, whatever rate it
    // was made from); the deck's pitch stage converts the rate.
    const int rate = c.codec == Codec::Opus ? 48000 : c.rate;
    EXPECT_EQ(d->rate(), rate);
    const int64_t length = c.frames * rate / c.rate;
    EXPECT_EQ(d->lengthFrames(), length);
    EXPECT_EQ(d->durationMs(), static_cast<int32_t>(c.frames * 1000 / c.rate));
    EXPECT_EQ(engine::probeDurationMs(path), d->durationMs());
    const auto out = decodeAll(*d);
    EXPECT_EQ(framesOf(out), length);
    EXPECT_FALSE(d->failed());
    if (c.minSnrDb <= 0) return;  // too short to measure
    // Lossy codecs too: not a sample early or late (Opus' pre-skip is taken off).
    const auto want = twoTones(length, 2, rate);
    EXPECT_EQ(bestLag(out, want, 60), 0);
    EXPECT_GT(snrDb(out, want), c.minSnrDb);
}

TEST_P(Codecs, SeekLandsOnTheSameSamplesAsAStraightDecode) {
    const CodecCase& c = GetParam();
    auto d = Decoder::open(write(c));
    ASSERT_TRUE(d);
    const auto full = decodeAll(*d);
    const int64_t len = framesOf(full);
    for (const int64_t target :
         {int64_t{0}, int64_t{1}, int64_t{4095}, len / 3, len / 2 + 17, len - 5000, len - 2000, len - 10, len}) {
        if (target < 0 || target > len) continue;  // a short song has not all of them
        SCOPED_TRACE(target);
        ASSERT_TRUE(d->seek(target));
        EXPECT_EQ(d->position(), target);
        std::vector<float> buf(2 * 3000);
        const int64_t n = d->read(buf.data(), 3000);
        ASSERT_EQ(n, std::min<int64_t>(3000, len - target));
        float worst = 0.0f;
        for (int64_t i = 0; i < 2 * n; ++i)
            worst = std::max(worst, std::fabs(buf[static_cast<size_t>(i)] - full[static_cast<size_t>(2 * target + i)]));
        EXPECT_EQ(worst, 0.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, Codecs, ::testing::ValuesIn(kCodecCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Formats, Flac16DecodesBitExact) {
    fixtures::TempDir dir;
    const std::string path = dir.file("exact.flac");
    const auto samples = fixtures::noise16(30011, 2, 5);
    ASSERT_TRUE(fixtures::writeFlac16(path, samples, 2, kRate));
    auto d = Decoder::open(path);
    ASSERT_TRUE(d);
    const auto out = decodeAll(*d);
    ASSERT_EQ(out.size(), samples.size());
    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i] * 32768.0f, static_cast<float>(samples[i])) << i;
}

// Ogg files keep Vorbis' speaker order (L C R RL RR LFE for 5.1), FLAC WAV's
// (L R C LFE RL RR): one channel at a time must land on its own side.
TEST(Formats, SurroundChannelsGoToTheirSideInEachFormatsOrder) {
    struct Case {
        const char* name;
        Codec codec;
        const char* extension;
        int rate;
        int channel;
        double left, right;  // expected level on each side, relative to the channel's
    };
    const double side = std::sqrt(0.5);
    // 5.1 scaled so that every channel at full scale cannot clip: 1 + 0.707 + 0.707 per side.
    const double norm = 1 + 2 * side;
    const Case cases[] = {
        {"VorbisCentre", Codec::Vorbis, "ogg", 44100, 1, side / norm, side / norm},
        {"VorbisFrontRight", Codec::Vorbis, "ogg", 44100, 2, 0, 1 / norm},
        {"VorbisRearLeft", Codec::Vorbis, "ogg", 44100, 3, side / norm, 0},
        {"VorbisLfe", Codec::Vorbis, "ogg", 44100, 5, 0, 0},
        {"OpusCentre", Codec::Opus, "opus", 48000, 1, side / norm, side / norm},
        {"OpusFrontRight", Codec::Opus, "opus", 48000, 2, 0, 1 / norm},
        {"FlacCentre", Codec::Flac16, "flac", 44100, 2, side / norm, side / norm},
        {"FlacFrontRight", Codec::Flac16, "flac", 44100, 1, 0, 1 / norm},
        {"FlacLfe", Codec::Flac16, "flac", 44100, 3, 0, 0},
    };
    fixtures::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int64_t frames = c.rate;
        const auto mono = twoTones(frames, 1, c.rate);
        std::vector<float> six(static_cast<size_t>(frames * 6), 0.0f);
        for (int64_t n = 0; n < frames; ++n) six[static_cast<size_t>(n * 6 + c.channel)] = mono[static_cast<size_t>(n)];
        const std::string path = dir.file(std::string(c.name) + "." + c.extension);
        ASSERT_TRUE(fixtures::writeEncoded(path, six, 6, c.rate, c.codec));
        auto d = Decoder::open(path);
        ASSERT_TRUE(d);
        const auto out = decodeAll(*d);
        double l = 0, r = 0, ref = 0;
        const auto want = twoTones(framesOf(out), 1, c.rate);
        for (int64_t n = 2000; n < framesOf(out) - 2000; ++n) {
            l += out[static_cast<size_t>(2 * n)] * out[static_cast<size_t>(2 * n)];
            r += out[static_cast<size_t>(2 * n + 1)] * out[static_cast<size_t>(2 * n + 1)];
            ref += want[static_cast<size_t>(n)] * want[static_cast<size_t>(n)];
        }
        EXPECT_NEAR(std::sqrt(l / ref), c.left, 0.03);
        EXPECT_NEAR(std::sqrt(r / ref), c.right, 0.03);
    }
}

// A cut or damaged file is refused or plays as far as it decodes, and says so.
TEST(Formats, CutAndDamagedFilesNeverCrashAndKeepTheirWord) {
    fixtures::TempDir dir;
    struct Case {
        Codec codec;
        const char* extension;
        int rate;
    };
    for (const Case& c :
         {Case{Codec::Flac16, "flac", 44100}, Case{Codec::Vorbis, "ogg", 44100}, Case{Codec::Opus, "opus", 48000}}) {
        const std::string good = dir.file(std::string("good.") + c.extension);
        ASSERT_TRUE(fixtures::writeEncoded(good, fixtures::noise(c.rate * 2, 2, 3, 0.5f), 2, c.rate, c.codec));
        const std::string bytes = fixtures::readBytes(good);
        std::vector<std::pair<std::string, std::string>> variants;
        for (size_t cut : {size_t{4}, size_t{40}, bytes.size() / 3, bytes.size() - 1})
            variants.push_back({"cut at " + std::to_string(cut), bytes.substr(0, cut)});
        for (size_t at : {bytes.size() / 5, bytes.size() / 2, bytes.size() * 9 / 10}) {
            std::string damaged = bytes;
            for (size_t i = at; i < std::min(at + 200, damaged.size()); ++i) damaged[i] = static_cast<char>(i * 37);
            variants.push_back({"damaged at " + std::to_string(at), damaged});
        }
        for (const auto& [name, data] : variants) {
            SCOPED_TRACE(std::string(c.extension) + ", " + name);
            const std::string path = dir.file(std::string("bad.") + c.extension);
            fixtures::writeBytes(path, data);
            auto d = Decoder::open(path);
            if (!d) continue;
            const auto out = decodeAll(*d);
            EXPECT_LE(framesOf(out), d->lengthFrames());
            if (framesOf(out) < d->lengthFrames()) {
                EXPECT_TRUE(d->failed());
            }
            for (float v : out) ASSERT_TRUE(std::isfinite(v));
        }
    }
}

}  // namespace

namespace {

TEST(Formats, AFlacBehindAnId3TagOpens) {
    fixtures::TempDir dir;
    const std::string plain = dir.file("plain.flac");
    const auto samples = fixtures::noise16(10007, 2, 9);
    ASSERT_TRUE(fixtures::writeFlac16(plain, samples, 2, kRate));
    // ID3v2.3 with one TIT2 frame; the size is syncsafe (7 bits a byte).
    const std::string frame = std::string("TIT2\0\0\0\x05\0\0\x03Seed", 15);
    const std::string tag = std::string("ID3\x03\0\0\0\0\0", 9) + static_cast<char>(frame.size()) + frame;
    const std::string tagged = dir.file("tagged.flac");
    fixtures::writeBytes(tagged, tag + fixtures::readBytes(plain));
    auto d = Decoder::open(tagged);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->lengthFrames(), 10007);
    const auto out = decodeAll(*d);
    ASSERT_EQ(out.size(), samples.size());
    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i] * 32768.0f, static_cast<float>(samples[i])) << i;
}

}  // namespace

namespace {

// A FLAC stream that gives no sample count and an Ogg file cut before its last
// page: libsndfile knows no length, so the decoder counts the frames.
TEST(Formats, ASongWithoutALengthIsCountedAndSeeks) {
    fixtures::TempDir dir;
    const std::string flac = dir.file("streamed.flac");
    ASSERT_TRUE(fixtures::writeFlac16(flac, fixtures::noise16(50021, 2, 4), 2, kRate));
    std::string bytes = fixtures::readBytes(flac);
    // STREAMINFO's 36-bit total sample count: the low nibble of byte 21 and bytes 22..25.
    bytes[21] = static_cast<char>(bytes[21] & 0xF0);
    for (int i = 22; i < 26; ++i) bytes[i] = 0;
    fixtures::writeBytes(flac, bytes);
    const std::string full = dir.file("full.ogg");
    ASSERT_TRUE(fixtures::writeEncoded(full, twoTones(5 * kRate, 2, kRate), 2, kRate, Codec::Vorbis));
    const std::string ogg = dir.file("cut.ogg");
    const std::string oggBytes = fixtures::readBytes(full);
    fixtures::writeBytes(ogg, oggBytes.substr(0, oggBytes.size() * 2 / 3));

    for (const auto& [path, exact] : {std::pair{flac, int64_t{50021}}, std::pair{ogg, int64_t{-1}}}) {
        SCOPED_TRACE(path);
        auto d = Decoder::open(path);
        ASSERT_TRUE(d);
        const int64_t len = d->lengthFrames();
        if (exact > 0) {
            EXPECT_EQ(len, exact);
        }
        EXPECT_GT(len, kRate);
        EXPECT_EQ(d->durationMs(), static_cast<int32_t>(len * 1000 / kRate));
        const auto all = decodeAll(*d);
        EXPECT_EQ(framesOf(all), len);
        EXPECT_FALSE(d->failed());
        for (const int64_t target : {int64_t{0}, len / 2, len - 100}) {
            SCOPED_TRACE(target);
            ASSERT_TRUE(d->seek(target));
            std::vector<float> buf(2 * 100);
            ASSERT_EQ(d->read(buf.data(), 100), 100);
            for (int i = 0; i < 200; ++i) ASSERT_EQ(buf[i], all[static_cast<size_t>(2 * target + i)]) << i;
        }
    }
}

}  // namespace
