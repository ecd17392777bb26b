// A song's analysis: where its sound starts and ends (silent heads and tails,
// a fade, a hidden track after a long gap, hiss and clicks that are not
// music), its loudness and true peak against the EBU's reference tones, the
// ReplayGain values each tag kind carries, and damaged files measured as far
// as they decode.
#include <ebur128.h>
#include <gtest/gtest.h>
#include <taglib/apetag.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/relativevolumeframe.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tpropertymap.h>
#include <taglib/vorbisfile.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "engine/analysis/Analyse.h"
#include "engine/analysis/TruePeak.h"
#include "tests/support/CaseNames.h"
#include "tests/support/Fixtures.h"

namespace {

// Builds signals whose start, end, level and peak follow from arithmetic, writes them to a
// temporary folder and compares what engine::analyseFile reports with those figures. Song supplies
// the samples for the bounds, most loudness figures and the cut and garbled MP3s. The tag tests
// encode a plain tone, let a table entry's function edit the finished file's tags, and then
// analyse it. One test works without files: it feeds the same buffers to engine::TruePeak and to
// libebur128 and compares the peaks. Tests that need an MP3 encoded are skipped when lame is
// missing.
constexpr int kRate = 44100;

// A song built piece by piece, stereo.
class Song {
public:
    explicit Song(int rate = kRate) : rate_(rate) {}
    Song& silence(double ms) {
        return add(ms, [](double) { return 0.0; });
    }
    // The level is the sine's peak, not its RMS: -20 dBFS gives an amplitude of 0.1. The piece
    // starts at phase zero, because add counts t from the piece's own start.
    Song& tone(double ms, double dbfs, double hz = 440.0) {
        const double a = std::pow(10.0, dbfs / 20.0);
        return add(ms, [=](double t) { return a * std::sin(2 * std::numbers::pi * hz * t); });
    }
    // A tone whose level falls evenly in dB.
    Song& fade(double ms, double fromDbfs, double toDbfs, double hz = 440.0) {
        // In seconds, the unit in which add hands over the time.
        const double s = ms / 1000.0;
        return add(ms, [=](double t) {
            // The level is interpolated in dB before it becomes an amplitude. From -6 to -96 over
            // 3000 ms it drops 30 dB a second, so 1.7 s into the fade it stands at -57 dBFS.
            return std::pow(10.0, (fromDbfs + (toDbfs - fromDbfs) * t / s) / 20.0) *
                   std::sin(2 * std::numbers::pi * hz * t);
        });
    }
    // Uniform noise of this RMS level.
    Song& hiss(double ms, double rmsDbfs) {
        // Values spread evenly between -a and a have an RMS of a / sqrt(3), so the limit is raised
        // by that factor: -70 dBFS RMS needs an a of about 0.00055.
        const float a = static_cast<float>(std::pow(10.0, rmsDbfs / 20.0) * std::sqrt(3.0));
        const std::vector<float> n = fixtures::noise(frames(ms), 1, 7, a);
        size_t i = 0;
        // Ignores the time and steps through the noise by reference. This works because add calls
        // it once per frame, in order, and returns before n and i go out of scope; both sides
        // count with frames(ms), so the index fits the noise asked for.
        return add(ms, [&](double) { return n[i++]; });
    }
    // One sample at this value, `ms` into the song so far.
    Song& click(double ms, float value) {
        // The time counts from the start of the song, not of the last piece, and becomes an index
        // into interleaved samples: 400 ms at 44100 Hz is frame 17640, index 35280.
        const size_t at = static_cast<size_t>(2 * (frames(ms)));
        // Overwrites both channels of a frame that is already there, so the song keeps its length.
        // A time past the end changes nothing.
        if (at + 1 < samples_.size()) samples_[at] = samples_[at + 1] = value;
        return *this;
    }
    const std::vector<float>& samples() const { return samples_; }
    int rate() const { return rate_; }

private:
    // Rounds to the nearest frame, each piece by itself: 700 ms at 44100 Hz is 30870 frames.
    int64_t frames(double ms) const { return std::llround(ms * rate_ / 1000.0); }
    // Calls `at` once per frame with the seconds since this piece began, and stores the value for
    // left and right alike. Returning the song lets pieces be chained.
    Song& add(double ms, const std::function<double(double)>& at) {
        for (int64_t n = 0, count = frames(ms); n < count; ++n) {
            const auto v = static_cast<float>(at(static_cast<double>(n) / rate_));
            samples_.push_back(v);
            samples_.push_back(v);
        }
        return *this;
    }
    int rate_;
    // Interleaved left and right, so the number of frames is half the size.
    std::vector<float> samples_;
};

// One song and the bounds expected of it, in milliseconds from the start of the file. The song is
// held as a function, so its samples are built when its test runs and not while the table is
// initialised.
struct BoundsCase {
    std::string name;
    std::function<Song()> song;
    double startMs, endMs, toleranceMs;
};
// GoogleTest finds this by argument-dependent lookup and prints the name in place of the struct's
// bytes.
void PrintTo(const BoundsCase& c, std::ostream* os) { *os << c.name; }
std::string caseName(const BoundsCase& c) { return c.name; }

// The expected bounds are sums of the pieces' lengths: 700 ms of silence and 2000 ms of tone end
// at 2700. The quiet ending's tone at -52 dBFS has an RMS of -55, above the -60 level, while both
// hisses lie below it. The click of 0.015 peaks near -36 dBFS, so it shows that one loud sample is
// not enough. The fade's 15 ms of tolerance is 0.45 dB at its 30 dB a second.
const BoundsCase kBounds[] = {
    {"SilentHeadAndTail", [] { return Song().silence(700).tone(2000, -12).silence(1500); }, 700, 2700, 0.1},
    {"SoundThroughout", [] { return Song().tone(1500, -20); }, 0, 1500, 0.1},
    // The tone's RMS is 3 dB under its peak: it meets -60 dBFS RMS where the fade reaches -57 dBFS.
    {"FadeOutTail", [] { return Song().tone(2000, -6).fade(3000, -6, -96).silence(500); }, 0, 3700, 15},
    // The sound after the gap is part of the song.
    {"HiddenTrackAfterLongSilence", [] { return Song().tone(2000, -10).silence(6000).tone(1000, -20).silence(300); }, 0,
     9000, 0.1},
    {"QuietEndingIsSound", [] { return Song().tone(1000, -10).tone(1000, -52).silence(800); }, 0, 2000, 0.2},
    {"HissUnderTheLevelIsSilence", [] { return Song().hiss(900, -70).tone(1000, -10).hiss(1200, -66); }, 900, 1900,
     0.1},
    {"LoneClickIsSilence", [] { return Song().silence(1000).click(400, 0.015f).tone(1000, -10).silence(200); }, 1000,
     2000, 0.1},
    {"HeadAtAnotherRate", [] { return Song(48000).silence(1250).tone(1000, -30).silence(250); }, 1250, 2250, 0.1},
};

class SoundBounds : public ::testing::TestWithParam<BoundsCase> {};

TEST_P(SoundBounds, StartAndEndWhereTheListenerHearsThem) {
    const BoundsCase& c = GetParam();
    fixtures::TempDir dir;
    const Song song = c.song();
    const std::string path = dir.file("song.wav");
    // Float samples are stored without rounding to integers, so hiss as low as -70 dBFS reaches
    // the analysis at its own level.
    ASSERT_TRUE(fixtures::writeWav(path, song.samples(), 2, song.rate(), {fixtures::SampleFormat::Float}));
    const kit::SongAnalysis a = engine::analyseFile(path);
    // Stops here when no bounds were found, as the positions compared below would mean nothing.
    ASSERT_TRUE(a.hasSoundBounds());
    EXPECT_NEAR(a.soundStartMs, c.startMs, c.toleranceMs);
    EXPECT_NEAR(a.soundEndMs, c.endMs, c.toleranceMs);
    // The integer division by 2 comes first and gives whole frames. The tolerance of 0.01 ms is
    // under half a frame at either rate, so a length one frame off fails.
    EXPECT_NEAR(a.lengthMs, song.samples().size() / 2 * 1000.0 / song.rate(), 0.01);
}

INSTANTIATE_TEST_SUITE_P(Songs, SoundBounds, ::testing::ValuesIn(kBounds), fixtures::ByCaseName());

// Through the MP3 decoder's exact length, the bounds stay within a window.
TEST(SoundBoundsMp3, SilentHeadAndTailFoundThroughLame) {
    if (!fixtures::haveLame()) GTEST_SKIP() << "lame not installed";
    fixtures::TempDir dir;
    const Song song = Song().silence(700).tone(2000, -12).silence(1500);
    ASSERT_TRUE(fixtures::writeWav(dir.file("s.wav"), song.samples(), 2, kRate));
    ASSERT_TRUE(fixtures::lameEncode(dir.file("s.wav"), dir.file("s.mp3"), "-b 192"));
    const kit::SongAnalysis a = engine::analyseFile(dir.file("s.mp3"));
    // MP3 coding blurs the edges of a sound, hence a wider tolerance than for WAV. It is still
    // less than one MP3 frame, 1152 samples or about 26 ms, so bounds shifted by a whole frame
    // fail.
    EXPECT_NEAR(a.soundStartMs, 700, 10);
    EXPECT_NEAR(a.soundEndMs, 2700, 10);
    // 700 + 2000 + 1500 ms. The encoder adds delay and padding around the sound; a length that
    // counted them would miss this by more than 1 ms.
    EXPECT_NEAR(a.lengthMs, 4200, 1);
    // A 440 Hz tone weighs 0.7 dB under its level; lame's encoding takes a little more.
    EXPECT_NEAR(a.loudnessLufs, -13.2, 0.5);
}

TEST(SoundBoundsSilence, ASongSilentThroughoutHasNoBoundsNorLoudness) {
    fixtures::TempDir dir;
    // The hiss keeps the file from being all zeros, and at -75 dBFS RMS it lies 15 dB under the
    // level that counts as sound.
    const Song song = Song().silence(3000).hiss(1000, -75);
    ASSERT_TRUE(fixtures::writeWav(dir.file("s.wav"), song.samples(), 2, kRate, {fixtures::SampleFormat::Float}));
    const kit::SongAnalysis a = engine::analyseFile(dir.file("s.wav"));
    EXPECT_FALSE(a.hasSoundBounds());
    EXPECT_FALSE(a.hasLoudness());
    // The hiss does have a peak, but a song without sound reports NaN and not a very low figure.
    EXPECT_TRUE(std::isnan(a.truePeakDbtp));
    // The length does not depend on finding sound: 3000 + 1000 ms.
    EXPECT_NEAR(a.lengthMs, 4000, 0.01);
}

// Writes the song to a folder of its own and analyses it, as mono when channels is 1. A failed
// write returns a default result, because GoogleTest's ASSERT macros cannot be used in a function
// that returns a value.
kit::SongAnalysis analyse(const Song& song, int channels = 2) {
    fixtures::TempDir dir;
    std::vector<float> samples = song.samples();
    // Packs the left channel into the front half in place. Reading at 2 * i is never behind
    // writing at i, so no sample is overwritten before it has been read.
    if (channels == 1)
        for (size_t i = 0; i < samples.size() / 2; ++i) samples[i] = samples[2 * i];
    // Leaves stereo as it is and cuts mono to the packed half: 8 samples become 4.
    samples.resize(samples.size() / 2 * static_cast<size_t>(channels));
    if (!fixtures::writeWav(dir.file("s.wav"), samples, channels, song.rate(), {fixtures::SampleFormat::Float}))
        return {};
    return engine::analyseFile(dir.file("s.wav"));
}

// The EBU's own check: a 1 kHz sine at -23 dBFS on both channels is -23 LUFS.
TEST(Loudness, ReferenceToneMeasuresAsTheEbuGivesIt) {
    // Each channel's sine has an RMS 3 dB under its peak, -26 dBFS, and summing the power of two
    // equal channels adds the 3 dB back.
    const kit::SongAnalysis a = analyse(Song().tone(20000, -23, 1000));
    EXPECT_NEAR(a.loudnessLufs, -23.0, 0.1);
    EXPECT_NEAR(a.truePeakDbtp, -23.0, 0.1);
}

TEST(Loudness, TwoSongsTwelveDecibelsApartMeasureSo) {
    // The three tones keep their distances from one another whatever db is, so loudness gating
    // relative to the song's own level treats both versions alike and the 12 dB between -8 and -20
    // survive. The loudest part, db + 2, reaches -6 dBFS and does not clip.
    auto music = [](double db) {
        return Song().silence(500).tone(3000, db, 220).tone(2000, db - 6, 660).tone(3000, db + 2, 110).silence(900);
    };
    const kit::SongAnalysis loud = analyse(music(-8)), quiet = analyse(music(-20));
    ASSERT_TRUE(loud.hasLoudness() && quiet.hasLoudness());
    EXPECT_NEAR(loud.loudnessLufs - quiet.loudnessLufs, 12.0, 0.05);
}

// A sine at a quarter of the rate sampled 45 degrees off its peaks: every
// sample is 3 dB under the wave's true peak.
TEST(Loudness, TruePeakSeesBetweenTheSamples) {
    Song song;
    const double a = std::pow(10.0, -6.0 / 20.0);
    std::vector<float> s;
    for (int n = 0; n < 3 * kRate; ++n) {
        // The values run a * 0.707, a * 0.707, -a * 0.707, -a * 0.707 and repeat, so the samples
        // peak at -9 dBFS while the wave reaches -6. A plain sample peak would miss the
        // expectation by 3 dB.
        const auto v = static_cast<float>(a * std::sin(std::numbers::pi / 2 * n + std::numbers::pi / 4));
        s.push_back(v);
        s.push_back(v);
    }
    fixtures::TempDir dir;
    ASSERT_TRUE(fixtures::writeWav(dir.file("s.wav"), s, 2, kRate, {fixtures::SampleFormat::Float}));
    const kit::SongAnalysis r = engine::analyseFile(dir.file("s.wav"));
    EXPECT_NEAR(r.truePeakDbtp, -6.0, 0.3);
}

// The peak found looking only near the loudest samples is libebur128's, which
// oversamples every frame: on noise, on music-like chords, on a square wave's
// ringing and on a signal that grows louder to its end, fed in odd pieces.
TEST(Loudness, TruePeakIsLibebur128sOwn) {
    struct Signal {
        const char* name;
        int rate;
        // Gives the sample for an absolute frame number and a channel, so the wave runs on
        // unbroken from one piece to the next.
        std::function<double(int64_t, int)> at;
    };
    // The square flips every 7 frames and its samples stay at 0.7 in size, so a higher peak can
    // lie only between them. The growing sine sits just under a quarter of its rate, which lets
    // the samples drift against its peaks; the pieces add up to 272893 frames, so its level ends
    // near 0.91.
    const Signal signals[] = {
        {"noise", 44100,
         [](int64_t n, int c) { return 0.4 * std::sin(n * 12.9898 + c * 78.233) * std::cos(n * 0.37); }},
        {"chord", 48000,
         [](int64_t n, int c) {
             double t = n / 48000.0;
             return 0.3 * std::sin(2 * std::numbers::pi * 220 * t) +
                    0.3 * std::sin(2 * std::numbers::pi * 277.2 * t + c) +
                    0.3 * std::sin(2 * std::numbers::pi * 9970 * t);
         }},
        {"square", 44100, [](int64_t n, int) { return (n / 7) % 2 ? 0.7 : -0.7; }},
        {"growing", 96000,
         [](int64_t n, int c) { return (n / 300000.0) * std::sin(2 * std::numbers::pi * 23990 / 96000.0 * n + c); }},
    };
    for (const Signal& s : signals) {
        ebur128_state* st = ebur128_init(2, static_cast<unsigned long>(s.rate), EBUR128_MODE_TRUE_PEAK);
        ASSERT_NE(st, nullptr);
        // Made anew for each signal, like libebur128's state, so no peak or history carries over
        // from the one before.
        engine::TruePeak ours(s.rate);
        std::vector<float> buf;
        int64_t n = 0;
        // Pieces of 1 and 3 frames make both meters carry their history from call to call, since
        // the peak between two samples depends on their neighbours in other pieces.
        for (int64_t piece : {1, 3, 1000, 7, 44100, 5, 150000, 77777}) {
            buf.clear();
            // n is not reset between pieces; it is the frame number within the whole signal.
            for (int64_t i = 0; i < piece; ++i, ++n)
                for (int c = 0; c < 2; ++c) buf.push_back(static_cast<float>(s.at(n, c)));
            ebur128_add_frames_float(st, buf.data(), static_cast<size_t>(piece));
            ours.add(buf.data(), piece);
        }
        // libebur128 gives a peak per channel and ours.peak() a single one, so the larger of the
        // two channels is compared.
        double theirs = 0.0;
        for (unsigned c = 0; c < 2; ++c) {
            double p = 0.0;
            ASSERT_EQ(ebur128_true_peak(st, c, &p), EBUR128_SUCCESS);
            theirs = std::max(theirs, p);
        }
        ebur128_destroy(&st);
        // Compared in dB, where 0.01 is a difference of about 0.1 % in amplitude.
        EXPECT_NEAR(20 * std::log10(ours.peak()), 20 * std::log10(theirs), 0.01) << s.name;
    }
}

// A mono song plays on both speakers, and is measured as it is heard.
TEST(Loudness, MonoMeasuresAsPlayedOnBothSides) {
    // Counted once, a single channel's -23 dBFS sine would measure -26 LUFS; counted for both
    // speakers it gives -23.
    EXPECT_NEAR(analyse(Song().tone(10000, -23, 1000), 1).loudnessLufs, -23.0, 0.1);
}

// --- ReplayGain tags --------------------------------------------------------

void setTxxx(TagLib::ID3v2::Tag* tag, const char* key, const char* value) {
    // The tag takes ownership of the frame in addFrame and deletes it, so nothing here does.
    auto* f = new TagLib::ID3v2::UserTextIdentificationFrame(TagLib::String::UTF8);
    f->setDescription(key);
    f->setText(value);
    tag->addFrame(f);
}

// A kind of tag and what the analysis should read from it. Gains are in dB and peaks are linear,
// with 1.0 as full scale; NAN stands for a value that must be absent, an empty album for no album
// name.
struct TagCase {
    std::string name;
    std::string extension;
    // Edits the tags of an already encoded song in place.
    std::function<void(const std::string& path)> tag;
    double trackGain, trackPeak, albumGain, albumPeak;
    std::string album;
};
void PrintTo(const TagCase& c, std::ostream* os) { *os << c.name; }
std::string caseName(const TagCase& c) { return c.name; }

// Takes track gain, track peak, album gain and album peak as raw text, so a case can also pass
// text that is no number. The album name is the same for each caller.
TagLib::PropertyMap gains(const char* tg, const char* tp, const char* ag, const char* ap) {
    TagLib::PropertyMap m;
    m["REPLAYGAIN_TRACK_GAIN"] = TagLib::StringList(tg);
    m["REPLAYGAIN_TRACK_PEAK"] = TagLib::StringList(tp);
    m["REPLAYGAIN_ALBUM_GAIN"] = TagLib::StringList(ag);
    m["REPLAYGAIN_ALBUM_PEAK"] = TagLib::StringList(ap);
    m["ALBUM"] = TagLib::StringList("First Light");
    return m;
}

const TagCase kTags[] = {
    {"Id3v2Txxx", "mp3",
     [](const std::string& p) {
         TagLib::MPEG::File f(p.c_str());
         TagLib::ID3v2::Tag* t = f.ID3v2Tag(true);
         t->setAlbum("First Light");
         setTxxx(t, "REPLAYGAIN_TRACK_GAIN", "-6.50 dB");
         setTxxx(t, "REPLAYGAIN_TRACK_PEAK", "0.988525");
         // Written in lower case on purpose of the check: the key has to be recognised whatever
         // its case.
         setTxxx(t, "replaygain_album_gain", "+1.25 dB");
         setTxxx(t, "REPLAYGAIN_ALBUM_PEAK", "1.000000");
         f.save(TagLib::MPEG::File::ID3v2);
     },
     -6.5, 0.988525, 1.25, 1.0, "First Light"},
    // mp3gain's tags, behind an ID3v2 tag that has only the names.
    {"ApeBesideId3v2", "mp3",
     [](const std::string& p) {
         TagLib::MPEG::File f(p.c_str());
         f.ID3v2Tag(true)->setAlbum("First Light");
         f.APETag(true)->setProperties(gains("-3.10 dB", "0.5", "-2.00 dB", "0.75"));
         // Both kinds are named, as save writes just the tags it is told to.
         f.save(TagLib::MPEG::File::ID3v2 | TagLib::MPEG::File::APE);
     },
     -3.1, 0.5, -2.0, 0.75, "First Light"},
    {"Id3v2Rva2", "mp3",
     [](const std::string& p) {
         TagLib::MPEG::File f(p.c_str());
         TagLib::ID3v2::Tag* t = f.ID3v2Tag(true);
         // The frame's identification tells track from album. No peak is set on either frame, so
         // the case expects NAN for both peaks.
         for (auto [id, db] : {std::pair{"track", -3.5f}, std::pair{"album", -4.0f}}) {
             auto* r = new TagLib::ID3v2::RelativeVolumeFrame();
             r->setIdentification(id);
             r->setVolumeAdjustment(db, TagLib::ID3v2::RelativeVolumeFrame::MasterVolume);
             t->addFrame(r);
         }
         f.save(TagLib::MPEG::File::ID3v2);
     },
     -3.5, NAN, -4.0, NAN, ""},
    {"FlacComments", "flac",
     [](const std::string& p) {
         TagLib::FLAC::File f(p.c_str());
         f.xiphComment(true)->setProperties(gains("2.04 dB", "0.25", "1.5 dB", "0.3"));
         f.save();
     },
     2.04, 0.25, 1.5, 0.3, "First Light"},
    {"VorbisComments", "ogg",
     [](const std::string& p) {
         TagLib::Ogg::Vorbis::File f(p.c_str());
         // Both peaks are above 1.0, which a lossy decode can reach, and must come back without
         // being clamped.
         f.tag()->setProperties(gains("-9.99 dB", "1.2", "-8 dB", "1.3"));
         f.save();
     },
     -9.99, 1.2, -8.0, 1.3, "First Light"},
    // Q7.8 dB towards -23 LUFS: -2560 is -10 dB there, -5 dB towards ReplayGain's -18.
    {"OpusR128", "opus",
     [](const std::string& p) {
         TagLib::Ogg::Opus::File f(p.c_str());
         TagLib::PropertyMap m;
         m["R128_TRACK_GAIN"] = TagLib::StringList("-2560");
         // 512 / 256 is +2 dB towards -23 LUFS, and the 5 dB up to -18 make it 7. These tags have
         // no peak, hence the NANs.
         m["R128_ALBUM_GAIN"] = TagLib::StringList("512");
         f.tag()->setProperties(m);
         f.save();
     },
     -5.0, NAN, 7.0, NAN, ""},
    // Values no scanner writes are no values.
    {"BrokenValues", "flac",
     [](const std::string& p) {
         TagLib::FLAC::File f(p.c_str());
         // A word, a negative peak, a number too large for a double and a decimal comma: the four
         // fields have to come back as NaN while the album name beside them is still read.
         f.xiphComment(true)->setProperties(gains("loud", "-1", "1e999 dB", "0,5"));
         f.save();
     },
     NAN, NAN, NAN, NAN, "First Light"},
    {"NoTags", "flac", [](const std::string&) {}, NAN, NAN, NAN, NAN, ""},
};

class GainTags : public ::testing::TestWithParam<TagCase> {};

// NaN is tested apart because a comparison with it is false, so EXPECT_NEAR would fail even when
// both values are NaN.
void expectSame(double got, double want) {
    if (std::isnan(want))
        EXPECT_TRUE(std::isnan(got)) << got;
    else
        EXPECT_NEAR(got, want, 1e-3);
}

TEST_P(GainTags, ReadAsTheScannerWroteThem) {
    const TagCase& c = GetParam();
    fixtures::TempDir dir;
    const std::vector<float> tone = fixtures::tone(kRate, 2, 48000, 440.0, 0.25f);
    const std::string path = dir.file("song." + c.extension);
    if (c.extension == "mp3") {
        if (!fixtures::haveLame()) GTEST_SKIP() << "lame not installed";
        ASSERT_TRUE(fixtures::writeWav(dir.file("t.wav"), tone, 2, 48000));
        ASSERT_TRUE(fixtures::lameEncode(dir.file("t.wav"), path, ""));
    } else {
        const auto codec = c.extension == "flac"  ? fixtures::Codec::Flac16
                           : c.extension == "ogg" ? fixtures::Codec::Vorbis
                                                  : fixtures::Codec::Opus;
        ASSERT_TRUE(fixtures::writeEncoded(path, tone, 2, 48000, codec));
    }
    // Tagged after encoding, so the encoder has no say in what the tags hold.
    c.tag(path);
    const kit::SongAnalysis a = engine::analyseFile(path);
    expectSame(a.tagTrackGainDb, c.trackGain);
    expectSame(a.tagTrackPeak, c.trackPeak);
    expectSame(a.tagAlbumGainDb, c.albumGain);
    expectSame(a.tagAlbumPeak, c.albumPeak);
    EXPECT_EQ(a.album, c.album);
    // The sound is measured beside the tags.
    EXPECT_TRUE(a.hasLoudness());
}

INSTANTIATE_TEST_SUITE_P(Kinds, GainTags, ::testing::ValuesIn(kTags), fixtures::ByCaseName());

// --- Damage -----------------------------------------------------------------

TEST(DamagedSongs, MeasuredAsFarAsTheyDecode) {
    if (!fixtures::haveLame()) GTEST_SKIP() << "lame not installed";
    fixtures::TempDir dir;
    const Song song = Song().silence(300).tone(5000, -14).silence(700);
    ASSERT_TRUE(fixtures::writeWav(dir.file("s.wav"), song.samples(), 2, kRate));
    ASSERT_TRUE(fixtures::lameEncode(dir.file("s.wav"), dir.file("s.mp3"), "-b 128"));
    const std::string whole = fixtures::readBytes(dir.file("s.mp3"));
    // Cut in the middle of the tone, then garbage where the frames were.
    fixtures::writeBytes(dir.file("cut.mp3"), whole.substr(0, whole.size() / 2));
    std::string garbled = whole;
    // At 128 kbit/s a millisecond takes 16 bytes, so 4000 bytes are about 250 ms. They begin a
    // third of the way through the 6 s song, inside the tone.
    for (size_t i = whole.size() / 3; i < whole.size() / 3 + 4000 && i < garbled.size(); ++i)
        garbled[i] = static_cast<char>(i * 37 + 11);
    fixtures::writeBytes(dir.file("garbled.mp3"), garbled);
    const kit::SongAnalysis intact = engine::analyseFile(dir.file("s.mp3"));
    for (const char* name : {"cut.mp3", "garbled.mp3"}) {
        SCOPED_TRACE(name);
        const kit::SongAnalysis a = engine::analyseFile(dir.file(name));
        // Both kinds of damage lie well after the 300 ms head, so the start must match the intact
        // file's.
        EXPECT_NEAR(a.soundStartMs, intact.soundStartMs, 1);
        // A loose floor: the cut falls near 3 s and the garbage begins near 2 s, so at least the
        // sound before them has to count.
        EXPECT_GT(a.soundEndMs, 1500);
        EXPECT_LE(a.soundEndMs, a.lengthMs);
        // The slack of 30 ms is a little more than one MP3 frame.
        EXPECT_LE(a.lengthMs, intact.lengthMs + 30);
        // The tone is steady, so losing part of it hardly moves the loudness.
        EXPECT_NEAR(a.loudnessLufs, intact.loudnessLufs, 0.5);
    }
}

TEST(DamagedSongs, WhatIsNoSongGivesNothingAndNoCrash) {
    fixtures::TempDir dir;
    // No byte here is 0xff, so there is no MPEG frame sync to be found.
    fixtures::writeBytes(dir.file("noise.mp3"), std::string(20000, '\x5a'));
    fixtures::writeBytes(dir.file("empty.wav"), "");
    // A WAV header that promises an hour of sound over a few frames.
    std::string wav = "RIFF\xff\xff\xff\x7fWAVEfmt ";
    // The lengths are passed explicitly because the zero bytes would otherwise end the string:
    // here 4 bytes of chunk size and 16 of format fields.
    wav += std::string("\x10\0\0\0\x01\0\x02\0\x44\xac\0\0\x10\xb1\x02\0\x04\0\x10\0", 20);
    // 400 bytes at 4 bytes a frame are 100 frames, about 2.3 ms at 44100 Hz, far below the 100 ms
    // allowed.
    wav += std::string("data\xff\xff\xff\x7f", 8) + std::string(400, '\x20');
    fixtures::writeBytes(dir.file("promise.wav"), wav);
    // The last name is not written above, so it covers a file that cannot be opened.
    for (const char* name : {"noise.mp3", "empty.wav", "promise.wav", "missing.flac"}) {
        SCOPED_TRACE(name);
        const kit::SongAnalysis a = engine::analyseFile(dir.file(name));
        EXPECT_LT(a.lengthMs, 100);
        EXPECT_FALSE(a.hasLoudness());
    }
}

}  // namespace
