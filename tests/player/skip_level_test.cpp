// Skip silence and levelling, heard in the rendered output of the whole player
// on the virtual clock, with analyses the test gives as the background pass would.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <filesystem>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "kit/Analysis.h"
#include "player/mixing/Mixing.h"
#include "player/shell/StateColors.h"
#include "player/transport/Transport.h"
#include "tests/player/MixSignals.h"
#include "tests/player/PlayerRig.h"
#include "tests/support/CaseNames.h"

using namespace testing_support;

namespace {

// Analyses found at once, as from a warm cache.
struct GivenAnalyses : kit::AnalysisSource {
    std::map<std::string, kit::SongAnalysis> known;
    std::vector<std::string> wanted;
    void want(const std::vector<std::string>& paths) override {
        wanted.insert(wanted.end(), paths.begin(), paths.end());
    }
    const kit::SongAnalysis* find(const std::string& path) const override {
        auto it = known.find(path);
        return it == known.end() ? nullptr : &it->second;
    }
};

// A part of a song: `ms` of a cosine at hz (0: silence), its amplitude going
// linearly from `from` to `to`.
struct Part {
    int ms;
    double hz;
    double from, to;
};

// A song of parts whose every 16-bit sample the test knows, and where its sound is.
struct PartSong {
    ToneSong tone;
    double soundStartMs = 0, soundEndMs = 0;
};

PartSong partSong(const fixtures::TempDir& dir, const std::string& name, const std::vector<Part>& parts) {
    PartSong s;
    s.tone.path = dir.file(name);
    std::vector<int16_t> stereo;
    int64_t at = 0;
    bool sounded = false;
    for (const Part& part : parts) {
        const int64_t frames = int64_t{part.ms} * kMixRate / 1000;
        if (part.hz > 0 && !sounded) s.soundStartMs = framesToMs(at), sounded = true;
        for (int64_t n = 0; n < frames; ++n) {
            double a = part.from + (part.to - part.from) * static_cast<double>(n) / static_cast<double>(frames);
            double v = part.hz > 0 ? a * 32767 * std::cos(2 * std::numbers::pi * part.hz * n / kMixRate) : 0.0;
            auto q = static_cast<int16_t>(std::lround(v));
            s.tone.mono.push_back(q);
            stereo.push_back(q);
            stereo.push_back(q);
        }
        at += frames;
        if (part.hz > 0) s.soundEndMs = framesToMs(at);
        s.tone.ms += part.ms;
    }
    fixtures::writeWav16(s.tone.path, stereo, 2, kMixRate);
    return s;
}

kit::SongAnalysis boundsOf(const PartSong& s) {
    kit::SongAnalysis a;
    a.soundStartMs = s.soundStartMs;
    a.soundEndMs = s.soundEndMs;
    a.lengthMs = s.tone.ms;
    return a;
}

kit::LEDX& ledFor(player::Painel& p, int ms) {
    return ms == 280 ? p.AMLedOff : ms == 1000 ? p.AMLed1 : ms == 2500 ? p.AMLed2 : p.AMLed3;
}

bool stoppedByItself(PlayerRig& rig, int64_t maxMs) {
    return rig.clock.advanceUntil([&] { return rig.painel.MixTimer.interval() == 0; }, maxMs);
}

// First frame at or after `from` where the output differs from the placed songs by more than `tolerance`.
int64_t departure(const std::vector<int16_t>& out, const std::vector<Placed>& placed, int64_t from, int tolerance) {
    for (int64_t n = from; n < static_cast<int64_t>(out.size()); ++n)
        if (std::abs(out[static_cast<size_t>(n)] - modelAt(placed, n)) > tolerance) return n;
    return -1;
}

int64_t msToFrames(double ms) { return std::llround(ms * kMixRate / 1000.0); }

// Silent heads and tails, a fade-out tail that ends in silence, and a hidden
// track after seconds of silence at the end of the playlist.
std::vector<PartSong> silentEdgedSongs(const fixtures::TempDir& dir) {
    return {partSong(dir, "a.wav", {{1000, 0, 0, 0}, {6000, 440, 0.3, 0.3}, {3000, 0, 0, 0}}),
            partSong(dir, "b.wav", {{500, 0, 0, 0}, {6500, 660, 0.3, 0.3}, {1500, 660, 0.3, 0.0}, {2000, 0, 0, 0}}),
            partSong(dir, "c.wav",
                     {{300, 0, 0, 0}, {3000, 990, 0.3, 0.3}, {3000, 0, 0, 0}, {1500, 550, 0.3, 0.3}, {1000, 0, 0, 0}})};
}

// The songs' bounds, as their analyses.
void giveBounds(GivenAnalyses& analyses, const std::vector<PartSong>& songs) {
    for (const PartSong& s : songs) analyses.known[s.tone.path] = boundsOf(s);
}

// The songs in the playlist; false when one was refused.
bool listAll(player::Painel& p, const std::vector<PartSong>& songs) {
    for (const PartSong& s : songs)
        if (!addSong(p, s.tone.path)) return false;
    return true;
}

// The silent-edged songs, analysed, in a player with skip silence on.
struct SkipSilenceRig {
    fixtures::TempDir dir;
    std::vector<PartSong> songs = silentEdgedSongs(dir);
    GivenAnalyses analyses;
    PlayerRig rig{"", "12:34", &analyses};
    player::Painel& p = rig.painel;
    SkipSilenceRig() {
        giveBounds(analyses, songs);
        p.Options.skipSilence = true;
    }
};

struct MixCase {
    int mixTime;
};
std::string caseName(const MixCase& c) { return std::to_string(c.mixTime); }
void PrintTo(const MixCase& c, std::ostream* os) { *os << caseName(c); }

class SkipSilence : public ::testing::TestWithParam<MixCase> {};

TEST_P(SkipSilence, EachSongsFirstSoundComesTheMixTimeBeforeTheLastSoundOfTheOneBefore) {
    const int mix = GetParam().mixTime;
    SkipSilenceRig r;
    auto& rig = r.rig;
    auto& p = r.p;
    const auto& songs = r.songs;
    ASSERT_TRUE(listAll(p, songs));
    ledFor(p, mix).userClick();
    p.PLAY.userClick();
    // The read-outs stay the file's: its length, and the position inside it.
    ASSERT_TRUE(rig.clock.advanceUntil([&] { return p.CurrentSong == 2 && !p.MixStarted; }, 20000));
    rig.clock.advance(300);
    EXPECT_EQ(p.LblTempTot.caption(), player::durationText(songs[1].tone.ms));
    EXPECT_EQ(p.Slider1.maxValue(), songs[1].tone.ms);
    ASSERT_TRUE(stoppedByItself(rig, 40000));

    auto out = leftChannel(rig.out());
    // Each song's first sound is the first frame the songs before it do not
    // explain; its start ramps in over a block, so the model holds from the next one.
    constexpr int kRamp = 2 * 256;
    std::vector<Placed> placed;
    std::vector<int64_t> firstSound;
    int64_t from = 0;
    for (auto& s : songs) {
        int64_t n = departure(out, placed, from, 0);
        ASSERT_GE(n, 0) << s.tone.path << " never sounded";
        firstSound.push_back(n);
        placed.push_back({&s.tone, n - msToFrames(s.soundStartMs)});
        from = n + kRamp;
    }
    EXPECT_LE(framesToMs(firstSound[0]), 11.0) << "the first song did not start at its first sound";
    for (size_t k = 1; k < songs.size(); ++k) {
        const double lastSound = framesToMs(placed[k - 1].onset) + songs[k - 1].soundEndMs;
        const double overlap = lastSound - framesToMs(firstSound[k]);
        EXPECT_NEAR(overlap, mix, 10.5) << "song " << k + 1;
    }
    // Apart from the ramps in, the output is the songs where they were
    // placed: nothing cut, the fade-out tail whole, the hidden track heard.
    for (size_t k = 0; k < placed.size(); ++k) {
        const int64_t end = k + 1 < placed.size() ? firstSound[k + 1] : static_cast<int64_t>(out.size());
        EXPECT_EQ(departure(std::vector<int16_t>(out.begin(), out.begin() + end), placed, firstSound[k] + kRamp, 64),
                  -1)
            << "song " << k + 1;
    }
    const double lastSound = framesToMs(placed.back().onset) + songs.back().soundEndMs;
    EXPECT_GE(framesToMs(static_cast<int64_t>(out.size())), lastSound) << "the hidden track was cut";
    // Its end is its last sound and 20 ms, faded over 10 ms, found on a 10 ms tick.
    EXPECT_LE(framesToMs(static_cast<int64_t>(out.size())), lastSound + 50.0)
        << "the playlist ran on into the last song's silence";
    EXPECT_LE(longestQuietRun(out, firstSound[0], msToFrames(framesToMs(placed[2].onset) + 3300)), kMixRate / 2000)
        << "silence between songs";
}

INSTANTIATE_TEST_SUITE_P(MixTimes, SkipSilence,
                         ::testing::Values(MixCase{280}, MixCase{1000}, MixCase{2500}, MixCase{3500}),
                         fixtures::ByCaseName());

// Off, the analyses change nothing: the same clicks give the same samples.
TEST(SkipSilence, OffEveryOptionLeavesTheOutputAsWithoutAnalyses) {
    fixtures::TempDir dir;
    auto songs = silentEdgedSongs(dir);
    GivenAnalyses analyses;
    giveBounds(analyses, songs);
    for (auto& s : songs) {
        analyses.known[s.tone.path].loudnessLufs = -30.0;
        analyses.known[s.tone.path].truePeakDbtp = -10.0;
    }
    auto render = [&](kit::AnalysisSource* a) {
        PlayerRig rig("", "12:34", a);
        auto& p = rig.painel;
        EXPECT_TRUE(listAll(p, songs));
        p.AMLed1.userClick();
        p.PLAY.userClick();
        rig.clock.advance(4000);
        p.NextBtn.userClick();
        EXPECT_TRUE(stoppedByItself(rig, 40000));
        return rig.out();
    };
    const auto without = render(nullptr);
    const auto with = render(&analyses);
    ASSERT_EQ(with.size(), without.size());
    EXPECT_TRUE(with == without);
}

// Next starts the next song at its first sound too.
TEST(SkipSilence, NextStartsTheNextSongAtItsFirstSound) {
    SkipSilenceRig r;
    auto& rig = r.rig;
    auto& p = r.p;
    const auto& songs = r.songs;
    ASSERT_TRUE(listAll(p, songs));
    p.PLAY.userClick();
    rig.clock.advance(2000);
    const int64_t pressed = static_cast<int64_t>(rig.out().size() / 2);
    p.NextBtn.userClick();
    rig.clock.advance(1000);
    auto out = leftChannel(rig.out());
    // The first song fades over 4 s, so B is found by its own frequency.
    std::vector<double> x(out.begin(), out.end());
    const int64_t window = 2048;
    const double soon = toneAmplitude(x, pressed + msToFrames(15), window, 660) / 32767;
    EXPECT_GT(soon, 0.2) << "Next did not start B at its first sound";
    EXPECT_EQ(p.CurrentSong, 2);
    EXPECT_GE(p.AudioFile[p.idleDeck()]->position(), songs[1].soundStartMs);
}

// A song as short as the mix time is within the mix time of its end as soon
// as it starts, so the song after it is chained behind the deck that frees
// first and starts on the frame that deck runs out: at its first sound too.
TEST(SkipSilence, ASongChainedAfterAShortOneStartsAtItsFirstSound) {
    fixtures::TempDir dir;
    std::vector<PartSong> songs{partSong(dir, "a.wav", {{500, 0, 0, 0}, {5000, 440, 0.3, 0.3}, {2000, 0, 0, 0}}),
                                partSong(dir, "b.wav", {{1000, 660, 0.3, 0.3}}),
                                partSong(dir, "c.wav", {{800, 0, 0, 0}, {3000, 990, 0.3, 0.3}, {500, 0, 0, 0}})};
    GivenAnalyses analyses;
    for (auto& s : songs) analyses.known[s.tone.path] = boundsOf(s);
    PlayerRig rig("", "12:34", &analyses);
    auto& p = rig.painel;
    p.Options.skipSilence = true;
    for (auto& s : songs) ASSERT_TRUE(addSong(p, s.tone.path));
    p.AMLed1.userClick();
    p.PLAY.userClick();
    ASSERT_TRUE(rig.clock.advanceUntil([&] { return p.ChainedDeck >= 0; }, 6000)) << "c was never chained";
    ASSERT_TRUE(stoppedByItself(rig, 20000));
    auto out = leftChannel(rig.out());
    std::vector<Placed> placed{{&songs[0].tone, -msToFrames(500)}};
    const int64_t b = departure(out, placed, msToFrames(1000), 0);
    ASSERT_GE(b, 0);
    EXPECT_NEAR(framesToMs(b), 4000, 10.5);
    placed.push_back({&songs[1].tone, b});
    const int64_t c = departure(out, placed, b + 2 * 256, 0);
    ASSERT_GE(c, 0) << "c never sounded";
    EXPECT_EQ(c, b + static_cast<int64_t>(songs[1].tone.mono.size())) << "c's first sound is not where b ran out";
    placed.push_back({&songs[2].tone, c - msToFrames(songs[2].soundStartMs)});
    EXPECT_EQ(departure(out, placed, c, 64), -1);
    EXPECT_LE(longestQuietRun(out, 0, c + msToFrames(2900)), kMixRate / 2000) << "silence between the songs";
}

// A song not yet analysed plays as it always has: from its first frame, the overlap from its file end.
TEST(SkipSilence, ASongNotYetAnalysedPlaysFromItsFirstFrameAndMixesAtItsEnd) {
    fixtures::TempDir dir;
    std::vector<ToneSong> songs{toneSong(dir, "a.wav", 5000, 440), toneSong(dir, "b.wav", 4000, 660)};
    GivenAnalyses analyses;
    PlayerRig rig("", "12:34", &analyses);
    auto& p = rig.painel;
    p.Options.skipSilence = true;
    p.Options.level = player::Levelling::BySong;
    for (auto& s : songs) ASSERT_TRUE(addSong(p, s.path));
    p.AMLed1.userClick();
    p.PLAY.userClick();
    ASSERT_TRUE(stoppedByItself(rig, 20000));
    auto out = leftChannel(rig.out());
    auto onsets = findOnsets(out, songs);
    ASSERT_EQ(onsets.size(), 2u);
    EXPECT_NEAR(framesToMs(onsets[1]), 4000, 11.0);
    std::vector<Placed> placed{{&songs[0], 0}, {&songs[1], onsets[1]}};
    EXPECT_EQ(firstDeparture(out, placed, 0), -1);
    EXPECT_FALSE(analyses.wanted.empty()) << "the songs were never asked for";
}

// ---- Levelling

// A steady cosine's loudness as the test reckons it: its power on both
// channels (K-weighting is about flat at 1 kHz).
double toneLufs(double amplitude) { return 20.0 * std::log10(amplitude); }

struct LevelCase {
    const char* name;
    player::Levelling level;
    double preampDb;
    bool sameAlbum;
    // Whether the overlap is measured: two songs at the ceiling sum past full scale.
    bool inOverlap;
    // Expected amplitudes of the two songs in the output.
    double quietOut, loudOut;
};
std::string caseName(const LevelCase& c) { return c.name; }
void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.name; }

class Levelling : public ::testing::TestWithParam<LevelCase> {};

constexpr double kLoud = 0.5, kQuiet = kLoud / 3.98107;  // 12 dB apart
const double kTarget = std::pow(10.0, -18.0 / 20.0);
const double kCeiling = std::pow(10.0, -1.0 / 20.0);

TEST_P(Levelling, EachSongIsHeardAtItsOwnGainEvenInTheOverlap) {
    const LevelCase& c = GetParam();
    fixtures::TempDir dir;
    auto quiet = partSong(dir, "quiet.wav", {{8000, 1000, kQuiet, kQuiet}});
    auto loud = partSong(dir, "loud.wav", {{8000, 1500, kLoud, kLoud}});
    GivenAnalyses analyses;
    for (auto* s : {&quiet, &loud}) {
        kit::SongAnalysis a = boundsOf(*s);
        double amp = s == &quiet ? kQuiet : kLoud;
        a.loudnessLufs = toneLufs(amp);
        a.truePeakDbtp = 20.0 * std::log10(amp);
        a.album = c.sameAlbum || s == &quiet ? "One" : "Two";
        analyses.known[s->tone.path] = a;
    }
    PlayerRig rig("", "12:34", &analyses);
    auto& p = rig.painel;
    p.Options.level = c.level;
    p.Options.preampDb = c.preampDb;
    ASSERT_TRUE(addSong(p, quiet.tone.path));
    ASSERT_TRUE(addSong(p, loud.tone.path));
    p.AMLed3.userClick();
    p.PLAY.userClick();
    ASSERT_TRUE(stoppedByItself(rig, 30000));
    auto left = leftChannel(rig.out());
    std::vector<double> x(left.begin(), left.end());
    for (double& v : x) v /= 32767.0;
    const int64_t window = 8192;
    // Alone, then together in the 3.5 s overlap (from 4.5 s to 8 s), then alone.
    const int64_t aloneQuiet = msToFrames(1000), overlap = msToFrames(5500), aloneLoud = msToFrames(9000);
    const double tol = std::pow(10.0, 0.5 / 20.0);  // 0.5 dB
    std::vector<int64_t> quietAt{aloneQuiet}, loudAt{aloneLoud};
    if (c.inOverlap) quietAt.push_back(overlap), loudAt.push_back(overlap);
    for (int64_t at : quietAt) {
        double a = toneAmplitude(x, at, window, 1000);
        EXPECT_GT(a, c.quietOut / tol) << "quiet song at " << framesToMs(at) << " ms";
        EXPECT_LT(a, c.quietOut * tol) << "quiet song at " << framesToMs(at) << " ms";
    }
    for (int64_t at : loudAt) {
        double a = toneAmplitude(x, at, window, 1500);
        EXPECT_GT(a, c.loudOut / tol) << "loud song at " << framesToMs(at) << " ms";
        EXPECT_LT(a, c.loudOut * tol) << "loud song at " << framesToMs(at) << " ms";
    }
    // No sample over the ceiling the gain keeps to, overlap aside (two songs summed).
    double peakAlone = 0;
    for (int64_t n = 0; n < static_cast<int64_t>(x.size()); ++n)
        if (n < msToFrames(4400) || n > msToFrames(8100)) peakAlone = std::max(peakAlone, std::abs(x[size_t(n)]));
    EXPECT_LE(peakAlone, std::max(kCeiling, kLoud) + 1e-3);
}

// Album: the two songs' energy over their lengths, -18 LUFS as a whole.
const double kAlbumGain = kTarget / std::sqrt((kQuiet * kQuiet + kLoud * kLoud) / 2);

INSTANTIATE_TEST_SUITE_P(
    Modes, Levelling,
    ::testing::Values(
        LevelCase{"Off", player::Levelling::Off, 0, false, true, kQuiet, kLoud},
        LevelCase{"BySong", player::Levelling::BySong, 0, false, true, kTarget, kTarget},
        LevelCase{"BySongPreampUp6", player::Levelling::BySong, 6, false, true, kTarget * 1.99526, kTarget * 1.99526},
        // +20 dB would put the quiet song's peak at +2.6 dBTP: it stops at -1 dBTP, both songs alike.
        LevelCase{"BySongPeakCapped", player::Levelling::BySong, 20, false, false, kCeiling, kCeiling},
        LevelCase{"ByAlbumOneAlbum", player::Levelling::ByAlbum, 0, true, true, kQuiet* kAlbumGain, kLoud* kAlbumGain},
        LevelCase{"ByAlbumTwoAlbums", player::Levelling::ByAlbum, 0, false, true, kTarget, kTarget}),
    fixtures::ByCaseName());

// Tags first: the file's track gain and peak before the analysis.
TEST(Levelling, TheFilesReplayGainTagComesBeforeTheAnalysis) {
    fixtures::TempDir dir;
    auto song = partSong(dir, "tagged.wav", {{3000, 1000, 0.25, 0.25}});
    GivenAnalyses analyses;
    kit::SongAnalysis a = boundsOf(song);
    a.loudnessLufs = -40.0;  // the analysis would raise it a lot
    a.truePeakDbtp = -12.0;
    a.tagTrackGainDb = -6.0;
    a.tagTrackPeak = 0.25;
    analyses.known[song.tone.path] = a;
    for (bool tagsFirst : {true, false}) {
        PlayerRig rig("", "12:34", &analyses);
        auto& p = rig.painel;
        p.Options.level = player::Levelling::BySong;
        p.Options.tagsFirst = tagsFirst;
        ASSERT_TRUE(addSong(p, song.tone.path));
        p.PLAY.userClick();
        rig.clock.advance(1000);
        auto left = leftChannel(rig.out());
        std::vector<double> x(left.begin(), left.end());
        for (double& v : x) v /= 32767.0;
        const double heard = toneAmplitude(x, msToFrames(500), 8192, 1000);
        // Tags: -6 dB. Analysis: +22 dB wanted, held to -1 dBTP (+11 dB).
        const double expected = tagsFirst ? 0.25 * std::pow(10.0, -6.0 / 20) : kCeiling;
        EXPECT_NEAR(20 * std::log10(heard / expected), 0.0, 0.2) << (tagsFirst ? "tags first" : "analysis");
    }
}

}  // namespace

// ---- The options' own file beside TP.inf

struct OptionsFileCase {
    const char* name;
    const char* text;  // nullptr: no file
    bool skipSilence;
    player::Levelling level;
    double preampDb;
};
std::string caseName(const OptionsFileCase& c) { return c.name; }
void PrintTo(const OptionsFileCase& c, std::ostream* os) { *os << c.name; }

class OptionsFile : public ::testing::TestWithParam<OptionsFileCase> {};

TEST_P(OptionsFile, IsReadAsFarAsItMakesSenseAndWrittenBackBesideAnUnchangedTPinf) {
    const OptionsFileCase& c = GetParam();
    fixtures::TempDir dir;
    const std::string tp = dir.file("TP.inf");
    {
        PlayerRig first(tp);  // writes a TP.inf of the design values
        first.painel.unload();
    }
    const std::string tpBefore = fixtures::readBytes(tp);
    if (c.text)
        fixtures::writeBytes(dir.file("Mix.inf"), c.text);
    else
        std::filesystem::remove(dir.file("Mix.inf"));
    PlayerRig rig(tp);
    auto& p = rig.painel;
    EXPECT_EQ(p.Options.skipSilence, c.skipSilence);
    EXPECT_EQ(p.Options.level, c.level);
    EXPECT_DOUBLE_EQ(p.Options.preampDb, c.preampDb);
    ASSERT_TRUE(p.unload().ok);
    EXPECT_EQ(fixtures::readBytes(tp), tpBefore) << "TP.inf changed";
    // What was written reads back the same.
    PlayerRig again(tp);
    EXPECT_EQ(again.painel.Options.skipSilence, c.skipSilence);
    EXPECT_EQ(again.painel.Options.level, c.level);
    EXPECT_DOUBLE_EQ(again.painel.Options.preampDb, c.preampDb);
}

INSTANTIATE_TEST_SUITE_P(
    Files, OptionsFile,
    ::testing::Values(OptionsFileCase{"Missing", nullptr, false, player::Levelling::Off, 0},
                      OptionsFileCase{"AllSet", "skip-silence=1\nlevel=album\npreamp=-3.5\ntags-first=1\n", true,
                                      player::Levelling::ByAlbum, -3.5},
                      OptionsFileCase{"CrLfAndNoLastNewline", "level=song\r\nskip-silence=1", true,
                                      player::Levelling::BySong, 0},
                      OptionsFileCase{"DamagedLinesKeepTheirDefaults",
                                      "skip-silence=yes\nlevel=loud\npreamp=99\n\x01\xff=\nlevel=song\n", false,
                                      player::Levelling::BySong, 0},
                      OptionsFileCase{"Binary",
                                      "\x7f"
                                      "ELF\x02\x01\x01\0\0\0",
                                      false, player::Levelling::Off, 0}),
    fixtures::ByCaseName());

// ---- The option LEDs of the settings section

namespace {

// The index of the one lit LED of a row, -1 when none or more are.
int litIndex(const std::deque<kit::LEDX>& leds) {
    int lit = -1, count = 0;
    for (size_t k = 0; k < leds.size(); ++k)
        if (leds[k].ledColor() == player::kOptionLedLit) lit = static_cast<int>(k), ++count;
    return count == 1 ? lit : -1;
}

bool lit(const kit::LEDX& led) { return led.ledColor() == player::kOptionLedLit; }

}  // namespace

TEST(OptionLeds, ClicksSetTheOptionsAndMixInfKeepsThemForTheNextStart) {
    fixtures::TempDir dir;
    const std::string tp = dir.file("TP.inf");
    {
        PlayerRig rig(tp);
        auto& p = rig.painel;
        EXPECT_FALSE(lit(p.SkipSilenceLed));
        EXPECT_EQ(litIndex(p.LevelLed), 0);
        EXPECT_EQ(litIndex(p.PreampLed), 2);  // 0 dB
        p.SkipSilenceLed.userClick();
        p.LevelLed[2].userClick();
        p.PreampLed[4].userClick();
        EXPECT_TRUE(p.Options.skipSilence);
        EXPECT_EQ(p.Options.level, player::Levelling::ByAlbum);
        EXPECT_EQ(p.Options.preampDb, 6.0);
        EXPECT_TRUE(lit(p.SkipSilenceLed));
        EXPECT_EQ(litIndex(p.LevelLed), 2);
        EXPECT_EQ(litIndex(p.PreampLed), 4);
        ASSERT_TRUE(p.unload().ok);
    }
    EXPECT_EQ(fixtures::readBytes(dir.file("Mix.inf")), "skip-silence=1\nlevel=album\npreamp=6.0\ntags-first=1\n");
    {
        PlayerRig again(tp);
        auto& p = again.painel;
        EXPECT_TRUE(lit(p.SkipSilenceLed));
        EXPECT_EQ(litIndex(p.LevelLed), 2);
        EXPECT_EQ(litIndex(p.PreampLed), 4);
        // A second click turns skip silence off; a lit level or step clicked again stays.
        p.SkipSilenceLed.userClick();
        p.LevelLed[2].userClick();
        EXPECT_FALSE(p.Options.skipSilence);
        EXPECT_FALSE(lit(p.SkipSilenceLed));
        EXPECT_EQ(p.Options.level, player::Levelling::ByAlbum);
        ASSERT_TRUE(p.unload().ok);
    }
    // A pre-amp written between the steps lights none, and is kept until a step is clicked.
    fixtures::writeBytes(dir.file("Mix.inf"), "level=song\npreamp=-3.5\n");
    PlayerRig third(tp);
    auto& p = third.painel;
    EXPECT_EQ(litIndex(p.LevelLed), 1);
    EXPECT_EQ(litIndex(p.PreampLed), -1);
    EXPECT_FALSE(lit(p.PreampLed[1]));
    ASSERT_TRUE(p.unload().ok);
    EXPECT_EQ(fixtures::readBytes(dir.file("Mix.inf")), "skip-silence=0\nlevel=song\npreamp=-3.5\ntags-first=1\n");
}

struct SwitchCase {
    const char* name;
    bool skipAtPlay;  // skip silence when Play is pressed; its LED is clicked 2 s later
    // Where B's first sound is heard, in output ms.
    double expectedMs;
};
std::string caseName(const SwitchCase& c) { return c.name; }
void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.name; }

class SkipSilenceSwitched : public ::testing::TestWithParam<SwitchCase> {};

// A (0.5 s silent, 5 s of sound, 3 s silent) then B (0.7 s silent head), 1 s
// mix. Switched on while A plays, B's first sound comes 1 s before A's last
// (4.5 s into the output); switched off, B starts from its first frame 1 s
// before A's file ends (A started at its first sound: 7 s), its sound 0.7 s later.
TEST_P(SkipSilenceSwitched, WhilePlayingTheNextTransitionFollowsTheLed) {
    const SwitchCase& c = GetParam();
    fixtures::TempDir dir;
    std::vector<PartSong> songs{partSong(dir, "a.wav", {{500, 0, 0, 0}, {5000, 440, 0.3, 0.3}, {3000, 0, 0, 0}}),
                                partSong(dir, "b.wav", {{700, 0, 0, 0}, {3000, 660, 0.3, 0.3}, {500, 0, 0, 0}})};
    GivenAnalyses analyses;
    for (auto& s : songs) analyses.known[s.tone.path] = boundsOf(s);
    PlayerRig rig("", "12:34", &analyses);
    auto& p = rig.painel;
    p.Options.skipSilence = c.skipAtPlay;
    for (auto& s : songs) ASSERT_TRUE(addSong(p, s.tone.path));
    p.AMLed1.userClick();
    p.PLAY.userClick();
    rig.clock.advance(2000);
    ASSERT_TRUE(p.NextLoaded) << "B is held on the idle deck before the click";
    p.SkipSilenceLed.userClick();
    EXPECT_EQ(p.Options.skipSilence, !c.skipAtPlay);
    ASSERT_TRUE(stoppedByItself(rig, 20000));
    auto out = leftChannel(rig.out());
    const int64_t aOnset = c.skipAtPlay ? -msToFrames(500) : 0;
    std::vector<Placed> placed{{&songs[0].tone, aOnset}};
    const int64_t b = departure(out, placed, msToFrames(2500), 0);
    ASSERT_GE(b, 0) << "B never sounded";
    EXPECT_NEAR(framesToMs(b), c.expectedMs, 10.5);
    // B plays whole from there: nothing of its sound cut.
    placed.push_back({&songs[1].tone, b - msToFrames(songs[1].soundStartMs)});
    EXPECT_EQ(departure(out, placed, b + 2 * 256, 64), -1);
}

INSTANTIATE_TEST_SUITE_P(OnAndOff, SkipSilenceSwitched,
                         ::testing::Values(SwitchCase{"SwitchedOn", false, 4500},
                                           SwitchCase{"SwitchedOff", true, 7700}),
                         fixtures::ByCaseName());

// Levelling switched on while the quiet song plays: it plays on as it was,
// the loud one after it comes at the target.
TEST(OptionLeds, LevellingSwitchedOnIsHeardFromTheNextSong) {
    fixtures::TempDir dir;
    auto quiet = partSong(dir, "quiet.wav", {{6000, 1000, kQuiet, kQuiet}});
    auto loud = partSong(dir, "loud.wav", {{6000, 1500, kLoud, kLoud}});
    GivenAnalyses analyses;
    for (auto* s : {&quiet, &loud}) {
        kit::SongAnalysis a = boundsOf(*s);
        const double amp = s == &quiet ? kQuiet : kLoud;
        a.loudnessLufs = toneLufs(amp);
        a.truePeakDbtp = 20.0 * std::log10(amp);
        analyses.known[s->tone.path] = a;
    }
    PlayerRig rig("", "12:34", &analyses);
    auto& p = rig.painel;
    ASSERT_TRUE(addSong(p, quiet.tone.path));
    ASSERT_TRUE(addSong(p, loud.tone.path));
    p.AMLed1.userClick();
    p.PLAY.userClick();
    rig.clock.advance(1500);
    p.LevelLed[1].userClick();
    ASSERT_TRUE(stoppedByItself(rig, 20000));
    auto left = leftChannel(rig.out());
    std::vector<double> x(left.begin(), left.end());
    for (double& v : x) v /= 32767.0;
    const double tol = std::pow(10.0, 0.5 / 20.0);
    const double quietHeard = toneAmplitude(x, msToFrames(3500), 8192, 1000);
    const double loudHeard = toneAmplitude(x, msToFrames(8000), 8192, 1500);
    EXPECT_NEAR(quietHeard / kQuiet, 1.0, tol - 1.0) << "the playing song changed";
    EXPECT_NEAR(loudHeard / kTarget, 1.0, tol - 1.0) << "the next song was not levelled";
}
