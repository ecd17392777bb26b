/*
 * Runs the decoder and the duration probe on audio files generated on the spot and checks the
 * results against the signal that was written. The usual path is to write a WAV (or turn one into
 * an MP3 with lame), open it with Decoder, drain it with decodeAll, then compare lengths, samples
 * and the failure flag. Output is interleaved stereo whatever the file's channel count, so frame i
 * sits at floats 2*i and 2*i+1. Seek tests use an earlier full decode of the same file as their
 * reference. For damaged files the rule is that a decoder either delivers exactly lengthFrames()
 * or reports failed().
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/resource.h>
#include <algorithm>
#include <cmath>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/decode/Decoder.h"
#include "engine/decode/Probe.h"
#include "tests/engine/DecodeAll.h"
#include "tests/support/Fixtures.h"

using engine::Decoder;
using engine::kRate;
using fixtures::SampleFormat;

namespace {

using decode_tests::decodeAll;
using decode_tests::framesOf;

// Rounds down, and multiplies in 64 bits before narrowing. 30001 frames at 44100 give 30001000 /
// 44100 = 680.29, so 680; a single frame at 96000 gives 0.
int32_t floorMs(int64_t frames, int rate) { return static_cast<int32_t>(frames * 1000 / rate); }

// n counts floats, not frames, so callers pass twice the frame count. With n at 0 the result is 0
// and the comparison passes, which seeks to the very end rely on.
float maxDiff(const float* a, const float* b, size_t n) {
    float m = 0.0f;
    for (size_t i = 0; i < n; ++i) m = std::max(m, std::fabs(a[i] - b[i]));
    return m;
}

// gtest builds a new fixture for each test, so file names need to be unique only within one test.
// Writing a name again inside a test replaces the earlier file.
class DecodeTest : public ::testing::Test {
protected:
    fixtures::TempDir dir;

    // An MP3 made by lame from `frames` frames of tone plus noise; returns its path.
    std::string mp3From(const std::string& name, int rate, int channels, int64_t frames, const std::string& args) {
        const std::string wav = dir.file(name + ".wav");
        auto signal = fixtures::noise(frames, channels, 7, 0.2f);
        const auto t = fixtures::tone(frames, channels, rate, 440.0, 0.3f);
        // Both signals are interleaved with the same frame and channel counts, so they can be
        // added element by element.
        for (size_t i = 0; i < signal.size(); ++i) signal[i] += t[i];
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and this
        // method returns a string. After a failed write or encode the caller still gets the path
        // and goes on.
        EXPECT_TRUE(fixtures::writeWav(wav, signal, channels, rate));
        const std::string mp3 = dir.file(name + ".mp3");
        EXPECT_TRUE(fixtures::lameEncode(wav, mp3, args)) << args;
        return mp3;
    }
};

TEST_F(DecodeTest, WavSampleFormatsDecodeToTheWrittenSignal) {
    struct Case {
        const char* name;
        SampleFormat format;
        bool extensible;
        bool infoChunk;
        int channels;
        // Largest error allowed on one sample, with full scale at 1.0. For 8, 16 and 24 bits it is
        // one step of the format, such as 1/32768 for 16 bits. Float files must come back exactly,
        // and 32-bit and double files get only about the rounding of a float.
        float tolerance;
    };
    const Case cases[] = {
        {"pcm16", SampleFormat::Pcm16, false, false, 2, 1.0f / 32768},
        {"pcm8", SampleFormat::Pcm8, false, false, 2, 1.0f / 128},
        {"pcm24", SampleFormat::Pcm24, false, false, 2, 1.0f / 8388608},
        {"pcm32", SampleFormat::Pcm32, false, false, 2, 1e-7f},
        {"float", SampleFormat::Float, false, false, 2, 0.0f},
        {"double", SampleFormat::Double, false, false, 2, 1e-7f},
        {"extensible pcm24", SampleFormat::Pcm24, true, false, 2, 1.0f / 8388608},
        {"extensible float", SampleFormat::Float, true, false, 2, 0.0f},
        {"list chunk", SampleFormat::Pcm16, false, true, 2, 1.0f / 32768},
        {"mono", SampleFormat::Pcm16, false, false, 1, 1.0f / 32768},
    };
    // 30001 frames last 680.29 ms, so the duration checks also show that the fraction is dropped.
    const int64_t frames = 30001;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto signal = fixtures::tone(frames, c.channels, kRate, 440.0, 0.5f);
        const std::string path = dir.file(std::string(c.name) + ".wav");
        ASSERT_TRUE(fixtures::writeWav(path, signal, c.channels, kRate, {c.format, c.extensible, c.infoChunk}));
        auto d = Decoder::open(path);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->lengthFrames(), frames);
        EXPECT_EQ(d->durationMs(), floorMs(frames, kRate));
        // The probe returns an optional; an empty one compares unequal to the number, so a refusal
        // fails here too.
        EXPECT_EQ(engine::probeDurationMs(path), floorMs(frames, kRate));
        const auto out = decodeAll(*d);
        // Must stop the test on a mismatch, since the loop below indexes out up to 2 * frames.
        ASSERT_EQ(framesOf(out), frames);
        EXPECT_FALSE(d->failed());
        float worst = 0.0f;
        for (int64_t i = 0; i < frames; ++i) {
            for (int ch = 0; ch < 2; ++ch) {
                // A mono file has one sample per frame and both output sides must carry it: frame
                // 5 is signal[5], compared with out[10] and out[11]. For stereo, the index is 2 *
                // i + ch on both sides.
                const float want = signal[static_cast<size_t>(i * c.channels + (c.channels == 1 ? 0 : ch))];
                worst = std::max(worst, std::fabs(out[static_cast<size_t>(2 * i + ch)] - want));
            }
        }
        EXPECT_LE(worst, c.tolerance);
    }
}

TEST_F(DecodeTest, Pcm16At44100DecodesBitExact) {
    const auto samples = fixtures::noise16(40000, 2, 3);
    // Four stereo frames that put both ends of the 16-bit range on each side, then the values
    // around zero. They catch clipping or a wrong divisor that noise might miss.
    std::vector<int16_t> extremes = {-32768, 32767, 32767, -32768, 0, -1, 1, 0};
    std::vector<int16_t> all = extremes;
    all.insert(all.end(), samples.begin(), samples.end());
    const std::string path = dir.file("exact.wav");
    ASSERT_TRUE(fixtures::writeWav16(path, all, 2, kRate));
    auto d = Decoder::open(path);
    ASSERT_TRUE(d);
    const auto out = decodeAll(*d);
    ASSERT_EQ(out.size(), all.size());
    size_t mismatches = 0;
    // Exact comparison is sound because dividing by 32768, a power of two, loses nothing in a
    // float: -32768 becomes -1.0 and 32767 becomes 0.999969. Counting the mismatches gives one
    // failure with a number instead of one per sample.
    for (size_t i = 0; i < all.size(); ++i) mismatches += out[i] != static_cast<float>(all[i]) / 32768.0f;
    EXPECT_EQ(mismatches, 0u);
}

TEST_F(DecodeTest, SurroundChannelsMixToTheMatchingStereoSide) {
    // WAV order without a channel mask: FL FR FC LFE BL BR.
    struct Case {
        int driven;
        bool left;
        bool right;
    };
    // Front and back channels go to their own side, the centre (2) to both, and the LFE channel
    // (3) to neither.
    const Case cases[] = {{0, true, false},  {1, false, true}, {2, true, true},
                          {3, false, false}, {4, true, false}, {5, false, true}};
    const int64_t frames = 8000;
    const auto t = fixtures::tone(frames, 1, kRate, 1000.0, 0.8f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.driven);
        std::vector<float> six(static_cast<size_t>(frames * 6), 0.0f);
        // Only the driven channel carries the tone and the other five stay zero, so whatever is
        // heard on a side came from that channel.
        for (int64_t i = 0; i < frames; ++i) six[static_cast<size_t>(i * 6 + c.driven)] = t[static_cast<size_t>(i)];
        const std::string path = dir.file("six" + std::to_string(c.driven) + ".wav");
        ASSERT_TRUE(fixtures::writeWav(path, six, 6, kRate, {SampleFormat::Float, false, false}));
        auto d = Decoder::open(path);
        ASSERT_TRUE(d);
        const auto out = decodeAll(*d);
        ASSERT_EQ(framesOf(out), frames);
        float peakL = 0.0f;
        float peakR = 0.0f;
        for (int64_t i = 0; i < frames; ++i) {
            peakL = std::max(peakL, std::fabs(out[static_cast<size_t>(2 * i)]));
            peakR = std::max(peakR, std::fabs(out[static_cast<size_t>(2 * i + 1)]));
        }
        // The 0.05 threshold only separates present from absent; the exact mixing gain is left
        // open. The checks below add that the mix is no louder than the 0.8 input and that the
        // centre is equally loud on both sides.
        EXPECT_EQ(peakL > 0.05f, c.left) << peakL;
        EXPECT_EQ(peakR > 0.05f, c.right) << peakR;
        EXPECT_LE(std::max(peakL, peakR), 0.8f);
        if (c.left && c.right) {
            EXPECT_FLOAT_EQ(peakL, peakR);
        }
    }
}

// The rate is converted in the pitch stage: the decoder hands out the file's
// own frames, every one of them, at the file's rate.
TEST_F(DecodeTest, OtherRatesDecodeAtTheirOwnRateWithEveryFrame) {
    for (const int rate : {48000, 22050, 32000, 96000, 8000}) {
        SCOPED_TRACE(rate);
        // One and a half seconds plus 7 frames, so the length is not a round one: 72007 at 48000,
        // 33082 at 22050. A decoder that lost or padded a few frames would show it.
        const int64_t frames = rate * 3 / 2 + 7;
        const std::string path = dir.file("rate" + std::to_string(rate) + ".wav");
        const auto signal = fixtures::tone(frames, 2, rate, 1000.0);
        ASSERT_TRUE(fixtures::writeWav(path, signal, 2, rate));
        auto d = Decoder::open(path);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->rate(), rate);
        EXPECT_EQ(d->lengthFrames(), frames);
        EXPECT_EQ(d->durationMs(), floorMs(frames, rate));
        const auto out = decodeAll(*d);
        // Equal sizes are required before maxDiff, which reads both arrays up to the same count.
        ASSERT_EQ(out.size(), signal.size());
        // The fixture is stored at 16 bits.
        EXPECT_LE(maxDiff(out.data(), signal.data(), out.size()), 1.0f / 32768);
        EXPECT_FALSE(d->failed());
    }
}

TEST_F(DecodeTest, SeekLandsOnTheSameSamplesAsAStraightDecode) {
    struct Case {
        const char* name;
        int rate;
        float tolerance;
    };
    // The tolerance is zero at each rate: after a seek, a WAV must give the very floats of the
    // straight decode.
    const Case cases[] = {{"44100", kRate, 0.0f}, {"48000", 48000, 0.0f}, {"22050", 22050, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(std::string("seek") + c.name + ".wav");
        const int64_t frames = 50000;
        ASSERT_TRUE(fixtures::writeWav16(path, fixtures::noise16(frames, 2, 11), 2, c.rate));
        auto d = Decoder::open(path);
        ASSERT_TRUE(d);
        const auto full = decodeAll(*d);
        const int64_t len = framesOf(full);
        // The targets cover the start, both sides of 4096, a spot in the middle, a short read of
        // 10 frames, the exact end and a point beyond it.
        for (const int64_t target :
             {int64_t{0}, int64_t{1}, int64_t{4095}, int64_t{4096}, int64_t{31337}, len - 10, len, len + 5000}) {
            SCOPED_TRACE(target);
            ASSERT_TRUE(d->seek(target));
            // Seeking past the end succeeds and stops at the end: with 50000 frames, target 55000
            // gives position 50000, and the read that follows returns 0.
            const int64_t at = std::min(target, len);
            EXPECT_EQ(d->position(), at);
            std::vector<float> buf(2 * 777);
            const int64_t n = d->read(buf.data(), 777);
            // Reads come up short only at the end. From len - 10 a request for 777 frames returns
            // 10, and the position then moves by those 10.
            ASSERT_EQ(n, std::min<int64_t>(777, len - at));
            EXPECT_LE(maxDiff(buf.data(), full.data() + 2 * at, static_cast<size_t>(2 * n)), c.tolerance);
            EXPECT_EQ(d->position(), at + n);
        }
    }
}

TEST_F(DecodeTest, Mp3LengthsAreGaplessExact) {
    if (!fixtures::haveLame()) GTEST_SKIP() << "lame not installed";
    struct Case {
        const char* name;
        int rate;
        int channels;
        const char* args;
    };
    // The --resample values repeat the input's own rate, so that lame does not choose a lower one
    // for the bitrate and the frame counts stay comparable.
    const Case cases[] = {
        {"cbr128", 44100, 2, "-b 128"},
        {"vbr-v2", 44100, 2, "-V2"},
        {"mono", 44100, 1, "-m m -b 96"},
        {"mpeg1-48k", 48000, 2, "-V5 --resample 48"},
        {"mpeg1-32k", 32000, 2, "-V5 --resample 32"},
        {"mpeg2-24k", 24000, 2, "-b 64 --resample 24"},
        {"mpeg2-22k", 22050, 2, "-b 64 --resample 22.05"},
        {"mpeg2-16k", 16000, 2, "-b 64 --resample 16"},
        {"mpeg25-12k", 12000, 2, "-b 64 --resample 12"},
        {"mpeg25-11k", 11025, 2, "-b 64 --resample 11.025"},
        {"mpeg25-8k", 8000, 1, "-b 64 --resample 8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 1.2 seconds plus 13 frames, 52933 at 44100, which is not a multiple of the 1152 or 576
        // samples an MP3 frame holds. The length can therefore only match if the encoder's delay
        // and padding are trimmed away.
        const int64_t frames = c.rate * 6 / 5 + 13;
        const std::string path = mp3From(c.name, c.rate, c.channels, frames, c.args);
        EXPECT_EQ(engine::probeDurationMs(path), floorMs(frames, c.rate));
        auto d = Decoder::open(path);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->durationMs(), floorMs(frames, c.rate));
        EXPECT_EQ(d->rate(), c.rate);
        EXPECT_EQ(d->lengthFrames(), frames);
        const auto out = decodeAll(*d);
        EXPECT_EQ(framesOf(out), d->lengthFrames());
        EXPECT_FALSE(d->failed());
    }
}

TEST_F(DecodeTest, HeaderlessVbrIsMeasuredByAFrameScan) {
    if (!fixtures::haveLame()) GTEST_SKIP() << "lame not installed";
    const int64_t frames = 100001;
    const std::string tagged = mp3From("tagged", kRate, 2, frames, "-V2");
    // The same signal and quality as the tagged file; -t keeps lame from writing its tag, so the
    // two differ in what the decoder knows about trimming.
    const std::string bare = mp3From("bare", kRate, 2, frames, "-V2 -t");
    auto t = Decoder::open(tagged);
    auto b = Decoder::open(bare);
    ASSERT_TRUE(t && b);
    const auto withTag = decodeAll(*t);
    const auto without = decodeAll(*b);
    // The scan's length is what decoding delivers, to the sample.
    EXPECT_EQ(framesOf(without), b->lengthFrames());
    EXPECT_EQ(b->durationMs(), floorMs(b->lengthFrames(), kRate));
    EXPECT_FALSE(b->failed());
    // Without the LAME tag nothing says how much to trim: whole frames, starting
    // with lame's 576-sample delay plus the decoder's 529.
    const int64_t lead = 576 + 529;
    // With the two bounds below, this leaves a single possible length. 100001 + 1105 is 101106,
    // and the only multiple of 1152 from there up to 102258 is 88 * 1152 = 101376.
    EXPECT_EQ(b->lengthFrames() % 1152, 0);
    EXPECT_GE(b->lengthFrames(), frames + lead);
    EXPECT_LT(b->lengthFrames(), frames + lead + 1152);
    ASSERT_EQ(framesOf(withTag), frames);
    // Skipping the 1105 lead frames, 2210 floats, lines the untrimmed decode up with the trimmed
    // one, which proves that the tag changes the trimming and not the sound.
    EXPECT_LE(maxDiff(withTag.data(), without.data() + 2 * lead, static_cast<size_t>(2 * frames)), 1e-6f);
}

TEST_F(DecodeTest, Mp3SeekMatchesAFullDecode) {
    if (!fixtures::haveLame()) GTEST_SKIP() << "lame not installed";
    struct Case {
        const char* name;
        int rate;
        const char* args;
        float tolerance;
    };
    const Case cases[] = {
        {"vbr", kRate, "-V2", 1e-6f},
        {"cbr", kRate, "-b 128", 1e-6f},
        {"bare", kRate, "-V2 -t", 1e-6f},
        {"mpeg2", 22050, "-b 64 --resample 22.05", 1e-6f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Long enough at every rate for the farthest target.
        const std::string path = mp3From(std::string("seek-") + c.name, c.rate, 2, 2 * kRate, c.args);
        auto d = Decoder::open(path);
        ASSERT_TRUE(d);
        const auto full = decodeAll(*d);
        const int64_t len = framesOf(full);
        // 1151 and 1152 lie on the two sides of an MP3 frame's length. Going to 0 last makes it a
        // long seek backwards, from near the end of the song.
        for (const int64_t target :
             {int64_t{1}, int64_t{1151}, int64_t{1152}, int64_t{20000}, int64_t{77777}, len - 300, int64_t{0}}) {
            SCOPED_TRACE(target);
            ASSERT_TRUE(d->seek(target));
            EXPECT_EQ(d->position(), target);
            std::vector<float> buf(2 * 1000);
            const int64_t n = d->read(buf.data(), 1000);
            ASSERT_EQ(n, std::min<int64_t>(1000, len - target));
            // An MP3 frame depends on the ones before it, through the overlap between frames and
            // the bit reservoir. A seek that started decoding right at the target would differ
            // from the full decode here.
            EXPECT_LE(maxDiff(buf.data(), full.data() + 2 * target, static_cast<size_t>(2 * n)), c.tolerance);
        }
    }
}

TEST_F(DecodeTest, BrokenInputsAreRefused) {
    std::mt19937 rng(5);
    std::string random(20000, '\0');
    for (auto& ch : random) ch = static_cast<char>(rng());
    std::string text;
    while (text.size() < 20000) text += "Lorem ipsum dolor sit amet, consectetur adipiscing elit.\n";

    const std::string good = dir.file("good.wav");
    ASSERT_TRUE(fixtures::writeWav(good, fixtures::tone(1000, 2, kRate, 440.0), 2, kRate));
    const std::string wav = fixtures::readBytes(good);
    // Fixes the layout that the edits below count on: with the fmt chunk at byte 12 its body
    // starts at 20, and the channel count takes bytes 22 and 23.
    ASSERT_EQ(wav.substr(12, 4), "fmt ");
    std::string noChannels = wav;
    noChannels[22] = noChannels[23] = '\0';
    const std::string emptyWav = dir.file("zero-frames.wav");
    ASSERT_TRUE(fixtures::writeWav(emptyWav, {}, 2, kRate));
    // One frame at a high rate is a song of that one frame, as it is at 44.1 kHz.
    const std::string oneFrameAt96k = dir.file("one-frame-96k.wav");
    ASSERT_TRUE(fixtures::writeWav(oneFrameAt96k, fixtures::tone(1, 2, 96000, 440.0), 2, 96000));
    {
        auto d = Decoder::open(oneFrameAt96k);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->lengthFrames(), 1);
        // A duration that rounds down to 0 ms is no reason to refuse: 1 * 1000 / 96000 is 0, yet
        // the frame is there and decodes to two floats.
        EXPECT_EQ(d->durationMs(), 0);
        EXPECT_EQ(decodeAll(*d).size(), 2u);
    }

    struct Case {
        const char* name;
        std::string bytes;
    };
    // The WAV cut at 30 bytes ends inside its fmt chunk. The ID3 entry passes its length of 10
    // because the literal holds zero bytes; its size field, seven bits to a byte, reads 2 * 128 =
    // 256, exactly the zeros that follow, so no audio comes after the tag.
    const Case files[] = {
        {"empty.mp3", ""},
        {"empty.wav", ""},
        {"random.mp3", random},
        {"random.wav", random},
        {"text.mp3", text},
        {"truncated-header.wav", wav.substr(0, 30)},
        {"riff-then-junk.wav", "RIFF\x10\0\0\0WAVE" + random},
        {"zero-channels.wav", noChannels},
        {"id3-only.mp3", std::string("ID3\x04\0\0\0\0\x02\0", 10) + std::string(256, '\0')},
        {"sync-bytes.mp3", std::string(4096, '\xff')},
    };
    // Paths that are refused without any damaged content: a valid WAV of no frames, a directory, a
    // file that does not exist and a device that reads as empty.
    std::vector<std::string> paths = {emptyWav, dir.path(), dir.file("missing.mp3"), "/dev/null"};
    for (const Case& f : files) {
        fixtures::writeBytes(dir.file(f.name), f.bytes);
        paths.push_back(dir.file(f.name));
    }
    for (const auto& p : paths) {
        SCOPED_TRACE(p);
        // Opening and probing must agree, so that a file which cannot be played does not get a
        // duration either.
        EXPECT_FALSE(Decoder::open(p));
        EXPECT_FALSE(engine::probeDurationMs(p).has_value());
    }
}

TEST_F(DecodeTest, WavClaimingMoreDataThanItHoldsStaysHonest) {
    const std::string path = dir.file("huge.wav");
    ASSERT_TRUE(fixtures::writeWav(path, fixtures::tone(1000, 2, kRate, 440.0), 2, kRate));
    std::string bytes = fixtures::readBytes(path);
    const size_t data = bytes.find("data");
    ASSERT_NE(data, std::string::npos);
    // Overwrites the RIFF size at byte 4 and the data chunk's size just after its name. The bytes
    // are little-endian 0x7FFFFFF0, nearly 2 GiB, for a file that holds 1000 frames.
    for (const size_t at : {size_t{4}, data + 4}) bytes.replace(at, 4, "\xf0\xff\xff\x7f");
    fixtures::writeBytes(path, bytes);
    auto d = Decoder::open(path);
    if (!d) return;  // refusing is fine
    const auto out = decodeAll(*d);
    EXPECT_LE(framesOf(out), 1000);
    // Either the length was corrected to what the file holds, or the shortfall is reported as a
    // failure. Ending early without a word is what this rules out.
    EXPECT_TRUE(framesOf(out) == d->lengthFrames() || d->failed());
}

TEST_F(DecodeTest, TruncatedMp3PlaysAsFarAsItDecodes) {
    if (!fixtures::haveLame()) GTEST_SKIP() << "lame not installed";
    for (const char* args : {"-V2", "-b 128", "-V2 -t"}) {
        const std::string path = mp3From("whole", kRate, 2, 100001, args);
        auto whole = Decoder::open(path);
        ASSERT_TRUE(whole);
        const auto full = decodeAll(*whole);
        const std::string bytes = fixtures::readBytes(path);
        // The cuts range from half the file down to its first fiftieth. The file names are reused
        // on each turn, so every cut replaces the one before.
        for (const double part : {0.5, 0.33, 0.02}) {
            SCOPED_TRACE(std::string(args) + " cut at " + std::to_string(part));
            const std::string cut = dir.file("cut.mp3");
            fixtures::writeBytes(cut, bytes.substr(0, static_cast<size_t>(static_cast<double>(bytes.size()) * part)));
            auto d = Decoder::open(cut);
            if (!d) continue;  // refusing is fine, crashing is not
            const auto out = decodeAll(*d);
            EXPECT_TRUE(framesOf(out) == d->lengthFrames() || d->failed());
            EXPECT_EQ(d->durationMs(), floorMs(d->lengthFrames(), kRate));
            // The comparison below reads full as far as out goes, so a decode longer than the
            // whole song has to stop the test first.
            ASSERT_LE(framesOf(out), framesOf(full));
            // Same gapless start as the whole file, up to the damaged last frame.
            const int64_t same = std::max<int64_t>(0, framesOf(out) - 1152);
            EXPECT_LE(maxDiff(out.data(), full.data(), static_cast<size_t>(2 * same)), 1e-6f);
        }
    }
}

TEST_F(DecodeTest, FileCutWhilePlayingEndsWithAFailure) {
    const std::string wav = dir.file("playing.wav");
    ASSERT_TRUE(fixtures::writeWav(wav, fixtures::tone(200000, 2, kRate, 440.0), 2, kRate));
    std::vector<std::string> paths = {wav};
    if (fixtures::haveLame()) paths.push_back(mp3From("playing", kRate, 2, 200000, "-b 128"));
    for (const auto& path : paths) {
        SCOPED_TRACE(path);
        auto d = Decoder::open(path);
        ASSERT_TRUE(d);
        std::vector<float> buf(2 * 50000);
        ASSERT_EQ(d->read(buf.data(), 50000), 50000);
        // Shortens the file in place, so the open decoder sees the cut. Two fifths of the WAV is
        // about 80000 of its 200000 frames: beyond the 50000 already read, so playing goes on for
        // a while, but well short of the end.
        ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(std::filesystem::file_size(path) * 2 / 5)), 0);
        int64_t total = 50000;
        for (int64_t n; (n = d->read(buf.data(), 50000)) > 0;) total += n;
        EXPECT_LT(total, d->lengthFrames());
        EXPECT_GT(total, 50000);
        EXPECT_TRUE(d->failed());
        // The failure is final: later reads give nothing, and even a seek back to the start, whose
        // data is still there, is refused.
        EXPECT_EQ(d->read(buf.data(), 100), 0);
        EXPECT_FALSE(d->seek(0));
    }
}

TEST_F(DecodeTest, CorruptedFilesNeverCrashAndKeepTheirWord) {
    std::vector<std::string> originals;
    const std::string wav = dir.file("orig.wav");
    ASSERT_TRUE(fixtures::writeWav(wav, fixtures::tone(20000, 2, 48000, 440.0), 2, 48000));
    originals.push_back(wav);
    if (fixtures::haveLame()) {
        originals.push_back(mp3From("orig-vbr", kRate, 2, 40000, "-V2"));
        originals.push_back(mp3From("orig-mpeg2", 22050, 1, 20000, "-b 64 --resample 22.05"));
    }
    // A fixed seed makes the damage the same on every run. The generator runs on across files and
    // variants, so adding a file or a draw changes the damage of all that follow.
    std::mt19937 rng(17);
    for (const auto& original : originals) {
        const std::string bytes = fixtures::readBytes(original);
        for (int variant = 0; variant < 40; ++variant) {
            SCOPED_TRACE(original + " variant " + std::to_string(variant));
            std::string broken = bytes;
            // Damage concentrated on the headers, where parsers trust the most.
            for (int i = 0; i < 12; ++i) {
                // Odd turns hit any byte and even turns one of the first 600, so six of the twelve
                // hits land near the start.
                const size_t at = (i % 2 ? rng() % broken.size() : rng() % std::min<size_t>(broken.size(), 600));
                broken[at] = static_cast<char>(rng());
            }
            // Every third variant, 14 of the 40, is also cut at a random length, which may be
            // zero.
            if (variant % 3 == 0) broken.resize(rng() % broken.size());
            const std::string path = dir.file("broken");
            fixtures::writeBytes(path, broken);
            auto d = Decoder::open(path);
            if (!d) continue;
            const auto out = decodeAll(*d);
            EXPECT_TRUE(framesOf(out) == d->lengthFrames() || d->failed());
            // A decoder that reported no failure must still be able to seek to the middle. The
            // read after it is only there to run the code, so its result is not checked.
            if (!d->failed()) {
                ASSERT_TRUE(d->seek(d->lengthFrames() / 2));
                std::vector<float> buf(2 * 256);
                d->read(buf.data(), 256);
            }
        }
    }
}

}  // namespace

// One damaged byte in the Info frame's frame count must not make a 1 s song
// last for weeks: the probe counts the frames instead, and agrees with decoding.
TEST_F(DecodeTest, AFrameCountTheFileCannotHoldIsNotBelieved) {
    if (!fixtures::haveLame()) GTEST_SKIP() << "lame not installed";
    struct Case {
        const char* name;
        const char* args;
    };
    const Case cases[] = {{"cbr", "-b 128"}, {"vbr", "-V2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = mp3From(std::string("count-") + c.name, kRate, 2, kRate, c.args);
        auto clean = Decoder::open(path);
        ASSERT_TRUE(clean);
        std::string bytes = fixtures::readBytes(path);
        // lame names its tag Info in constant bitrate files and Xing in variable ones; the fields
        // behind the name are laid out alike.
        size_t tag = bytes.find("Info");
        if (tag == std::string::npos) tag = bytes.find("Xing");
        ASSERT_NE(tag, std::string::npos);
        // Four bytes of flags follow the four-letter name, and the lowest bit of the last one says
        // that a frame count comes next, at tag + 8, high byte first. Setting that byte to 0x7f
        // claims over two billion frames.
        ASSERT_TRUE(bytes[tag + 7] & 1) << "the tag has a frame count";
        bytes[tag + 8] = '\x7f';  // the count's top byte
        const std::string damaged = dir.file(std::string("damaged-") + c.name + ".mp3");
        fixtures::writeBytes(damaged, bytes);
        auto d = Decoder::open(damaged);
        ASSERT_TRUE(d);
        // The allowance is a little more than two MP3 frames of 26 ms each, since a counted length
        // need not be trimmed as finely as a tagged one.
        EXPECT_NEAR(d->durationMs(), 1000, 60);
        EXPECT_EQ(framesOf(decodeAll(*d)), d->lengthFrames());
        EXPECT_FALSE(d->failed());
        EXPECT_EQ(engine::probeDurationMs(damaged), d->durationMs());
    }
}

// libsndfile's own open stops at 1,024 bytes of path; MP3s there always loaded.
TEST_F(DecodeTest, AWavWhosePathIsLongerThanAKilobyteOpens) {
    std::string folder = dir.path();
    // Each turn adds 201 characters and creates that one level, because create_directory does not
    // make missing parents. A single name of such length would go over the file system's limit of
    // 255.
    while (folder.size() < 1100) {
        folder += "/" + std::string(200, 'd');
        std::filesystem::create_directory(folder);
    }
    const std::string path = folder + "/song.wav";
    ASSERT_GE(path.size(), 1024u);
    // Written where libsndfile can, then moved there.
    ASSERT_TRUE(fixtures::writeWav(dir.file("short.wav"), fixtures::tone(4410, 2, kRate, 440.0), 2, kRate));
    std::filesystem::rename(dir.file("short.wav"), path);
    auto d = Decoder::open(path);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->lengthFrames(), 4410);
    EXPECT_EQ(framesOf(decodeAll(*d)), 4410);
    EXPECT_EQ(engine::probeDurationMs(path), 100);
}

// Nothing uses the tags: a 100 MB one must cost no memory to speak of.
TEST_F(DecodeTest, AHundredMegabyteTagIsSkippedUnread) {
    if (!fixtures::haveLame()) GTEST_SKIP() << "lame not installed";
    const std::string song = fixtures::readBytes(mp3From("tagless", kRate, 2, kRate, "-b 128"));
    const int64_t body = 100 << 20;
    std::string header = "ID3\x03";
    header += std::string(2, '\0');  // revision, flags
    // An ID3 size is stored seven bits to a byte, highest first, with the top bit clear. 100 << 20
    // is 50 << 21, so the four bytes are 50, 0, 0, 0.
    for (int shift : {21, 14, 7, 0}) header.push_back(static_cast<char>((body >> shift) & 0x7F));
    const std::string path = dir.file("tagged.mp3");
    fixtures::writeBytes(path, header);
    {
        // A sparse tag of zero bytes: padding, as far as a reader can tell.
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        // The size in the tag leaves out its own 10-byte header, hence the 10. Writing past the
        // end leaves a hole that reads as zeros and takes hardly any disk space.
        f.seekp(10 + body);
        f.write(song.data(), static_cast<std::streamsize>(song.size()));
    }
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    auto d = Decoder::open(path);
    ASSERT_TRUE(d);
    const auto out = decodeAll(*d);
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    EXPECT_EQ(framesOf(out), d->lengthFrames());
    EXPECT_NEAR(d->durationMs(), 1000, 30);
    // ru_maxrss is the peak so far, in kilobytes on Linux, so the difference shows by how much
    // opening and decoding raised it. Loading the 100 MB tag would go far beyond the 32 MB
    // allowed.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 32 * 1024) << "kilobytes";
}

// A header may claim any length; what the file holds is what plays.
TEST_F(DecodeTest, AWavHeaderClaimingTerabytesPlaysWhatTheFileHolds) {
    auto le32 = [](uint32_t v) {
        std::string s(4, '\0');
        for (int k = 0; k < 4; ++k) s[static_cast<size_t>(k)] = static_cast<char>((v >> (8 * k)) & 0xFF);
        return s;
    };
    auto le64 = [&](uint64_t v) { return le32(static_cast<uint32_t>(v)) + le32(static_cast<uint32_t>(v >> 32)); };
    // The 16-byte body in order: format 1 (PCM), 2 channels, 44100 frames and 176400 bytes a
    // second, 4 bytes a frame, 16 bits a sample. The short strings pass their length because they
    // contain zero bytes.
    const std::string fmt = std::string("fmt ") + le32(16) + std::string("\x01\x00\x02\x00", 4) + le32(44100) +
                            le32(44100 * 4) + std::string("\x04\x00\x10\x00", 4);
    const std::string second(44100 * 4, '\x01');  // one second of frames
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The first data size stands for about a billion frames. In RF64 the 32-bit sizes are all ones
    // and the real ones sit in ds64: 2^42 bytes for the file, 2^40 for the data and 2^38 frames,
    // at 4 bytes each, then an empty table, 28 bytes in all.
    const Case cases[] = {
        {"RIFF claiming 4 GB", "RIFF" + le32(0xFFFFFFF0u) + "WAVE" + fmt + "data" + le32(0xFFFFFFE0u) + second},
        {"RF64 claiming a terabyte", "RF64" + le32(0xFFFFFFFFu) + "WAVE" + "ds64" + le32(28) + le64(uint64_t{1} << 42) +
                                         le64(uint64_t{1} << 40) + le64(uint64_t{1} << 38) + le32(0) + fmt + "data" +
                                         le32(0xFFFFFFFFu) + second},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("claim.wav");
        fixtures::writeBytes(path, c.bytes);
        auto d = Decoder::open(path);
        ASSERT_TRUE(d);
        // Both claims must shrink to the 176400 bytes really there: 44100 frames, or 1000 ms. The
        // length has to be right before anything is decoded, not only once the data runs out.
        EXPECT_EQ(d->lengthFrames(), 44100);
        EXPECT_EQ(d->durationMs(), 1000);
        EXPECT_EQ(framesOf(decodeAll(*d)), 44100);
    }
}
