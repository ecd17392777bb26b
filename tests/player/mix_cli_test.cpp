// corvane-mix as a user runs it: the command line, the tracklist, the exit
// status, and the sound in the WAV file it writes.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "player/shell/Settings.h"
#include "tests/player/MixSignals.h"
#include "tests/player/PlayerRig.h"
#include "tests/support/CaseNames.h"
#include "tests/support/Commands.h"

using namespace testing_support;

namespace {

using fixtures::quote;
using MixRun = fixtures::Ran;

// The arguments are one command-line string, so paths have to go through quote first. The error
// output lands in stderr.txt inside the test's own folder, which is why the folder listings
// further down count that file.
MixRun corvaneMix(const fixtures::TempDir& dir, const std::string& args) {
    return fixtures::runCommand(std::string(CORVANE_MIX_BIN) + " " + args, dir.file("stderr.txt"));
}

// Samples are interleaved as in the file; a rate of 0 with no samples means that the file could
// not be opened.
struct Wav {
    int rate = 0, channels = 0, format = 0;
    std::vector<int16_t> samples;
};

// A file that does not open gives an empty Wav instead of a failure here, so callers have to check
// the size or the rate before they index the samples.
Wav readWav(const std::string& path) {
    Wav w;
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return w;
    w.rate = info.samplerate;
    w.channels = info.channels;
    w.format = info.format;
    // The buffer is sized in samples, while sf_readf_short counts frames: a stereo file needs two
    // samples for each frame asked for.
    w.samples.resize(static_cast<size_t>(info.frames * info.channels));
    sf_readf_short(f, w.samples.data(), info.frames);
    sf_close(f);
    return w;
}

// A final newline adds no empty entry and empty text gives an empty list, so a size of 1 means
// exactly one line was printed. Blank lines between others do count.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> v;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
}

// "h:mm:ss.mmm name" -> ms
int64_t lineMs(const std::string& line) {
    int h = 0, m = 0, s = 0, ms = 0;
    // All four numbers must be there, otherwise -1, a time no real line can have. "0:01:02.500
    // b.wav" gives 62500. The part after the dot is read as a whole number, so it has to be
    // written with three digits: ".5" would count as 5 ms.
    if (std::sscanf(line.c_str(), "%d:%d:%d.%d", &h, &m, &s, &ms) != 4) return -1;
    return ((int64_t{h} * 60 + m) * 60 + s) * 1000 + ms;
}

// Cuts at the first space only, so a file name with spaces in it stays whole. A line without a
// space gives an empty name.
std::string lineName(const std::string& line) {
    auto k = line.find(' ');
    return k == std::string::npos ? "" : line.substr(k + 1);
}

// A TP.inf as the player writes it, with these equalizer gains.
std::string settingsWithGains(const fixtures::TempDir& dir, const std::vector<int>& gains) {
    // The text comes from the player's own settingsText, not from a copy of the format kept here,
    // so these tests follow the format when it changes. The gains must number at least 15, one for
    // each slider.
    PlayerRig rig;
    for (int i = 0; i < 15; ++i) rig.painel.sl0[i].setValue(gains[static_cast<size_t>(i)]);
    std::string path = dir.file("TP.inf");
    fixtures::writeBytes(path, player::settingsText(rig.painel));
    return path;
}

TEST(MixCommand, RendersTheAutoMixAndListsEachSongStart) {
    fixtures::TempDir dir;
    std::vector<ToneSong> songs{toneSong(dir, "a.wav", 10000, 440), toneSong(dir, "b.wav", 8000, 660),
                                toneSong(dir, "c.wav", 12000, 990)};
    std::string broken = dir.file("broken.mp3");
    fixtures::writeBytes(broken, "not a song");
    std::string out = dir.file("mix.wav");
    MixRun r = corvaneMix(dir, "-o " + quote(out) + " " + quote(songs[0].path) + " " + quote(broken) + " " +
                                   quote(songs[1].path) + " " + quote(songs[2].path));
    ASSERT_EQ(r.status, 0) << r.err;
    // A refused input does not fail the run: the exit status is 0, the refusal is reported on the
    // error output, and the tracklist holds the other three songs only.
    EXPECT_NE(r.err.find(broken), std::string::npos) << "the refused file is named";
    auto list = lines(r.out);
    ASSERT_EQ(list.size(), 3u) << r.out;
    EXPECT_EQ(list[0], "0:00:00.000 a.wav");
    EXPECT_EQ(lineName(list[1]), "b.wav");
    EXPECT_EQ(lineName(list[2]), "c.wav");
    // No mix time is given, and the expected starts correspond to 2500 ms: 10000 - 2500 = 7500 for
    // the second song, then 7500 + 8000 - 2500 = 13000 for the third. The second tolerance is
    // wider because the lateness of two change-overs adds up.
    EXPECT_NEAR(static_cast<double>(lineMs(list[1])), 7500, 10);
    EXPECT_NEAR(static_cast<double>(lineMs(list[2])), 13000, 15);

    Wav w = readWav(out);
    EXPECT_EQ(w.rate, 44100);
    EXPECT_EQ(w.channels, 2);
    EXPECT_EQ(w.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16);
    auto mono = leftChannel(w.samples);
    auto onsets = findOnsets(mono, songs);
    ASSERT_EQ(onsets.size(), 3u);
    // The songs are laid where they were found in the sound, not where the tracklist puts them.
    // The content check therefore does not depend on the printed times, which are compared with
    // the onsets separately below.
    std::vector<Placed> placed{{&songs[0], 0}, {&songs[1], onsets[1]}, {&songs[2], onsets[2]}};
    EXPECT_EQ(firstDeparture(mono, placed, 0), -1);
    int64_t end = onsets[2] + static_cast<int64_t>(songs[2].mono.size());
    EXPECT_GE(static_cast<int64_t>(mono.size()), end);
    EXPECT_LE(static_cast<int64_t>(mono.size()), end + kMixRate / 2) << "ends when the last song has";
    // The tracklist tells where the songs are heard, to within a tick.
    EXPECT_NEAR(framesToMs(onsets[1]), static_cast<double>(lineMs(list[1])), 10);
    EXPECT_NEAR(framesToMs(onsets[2]), static_cast<double>(lineMs(list[2])), 10);
}

TEST(MixCommand, PlaylistFilesAppendTheirSongsInOrder) {
    fixtures::TempDir dir;
    auto a = toneSong(dir, "a.wav", 3000, 440), b = toneSong(dir, "b.wav", 3000, 660),
         c = toneSong(dir, "c.wav", 3000, 990);
    std::string m3l = dir.file("set.M3L");
    // One playlist holds the awkward forms together: an upper-case extension, CRLF line ends,
    // leading spaces, an empty line, a quoted path and a file that does not exist. It names c
    // before b, so sorting by name would show up as a wrong order.
    fixtures::writeBytes(m3l, " " + c.path + "\r\n\r\n \"" + b.path + "\"\r\n " + dir.file("gone.wav") + "\r\n");
    MixRun r =
        corvaneMix(dir, "--mix-time 1000 -o " + quote(dir.file("mix.wav")) + " " + quote(a.path) + " " + quote(m3l));
    ASSERT_EQ(r.status, 0) << r.err;
    auto list = lines(r.out);
    ASSERT_EQ(list.size(), 3u) << r.out;
    EXPECT_EQ(lineName(list[0]), "a.wav");
    EXPECT_EQ(lineName(list[1]), "c.wav");
    EXPECT_EQ(lineName(list[2]), "b.wav");
    // 3000 ms of song less the 1000 ms mix time.
    EXPECT_NEAR(static_cast<double>(lineMs(list[1])), 2000, 10);
    EXPECT_NE(r.err.find("gone.wav"), std::string::npos);
}

TEST(MixCommand, NextAtAndPitchActAsTheUserWould) {
    fixtures::TempDir dir;
    auto a = toneSong(dir, "a.wav", 10000, 440), b = toneSong(dir, "b.wav", 10000, 660);
    MixRun next =
        corvaneMix(dir, "--next-at 2 -o " + quote(dir.file("n.wav")) + " " + quote(a.path) + " " + quote(b.path));
    ASSERT_EQ(next.status, 0) << next.err;
    auto list = lines(next.out);
    ASSERT_EQ(list.size(), 2u);
    // The option is in seconds and the tracklist in milliseconds. Without it the change-over would
    // come at about 7500, as the 10 s song in the first test shows.
    EXPECT_NEAR(static_cast<double>(lineMs(list[1])), 2000, 10);
    // The first song at +10 %: its 7.5 s mark comes after 7500 / 1.1 ms.
    MixRun pitched =
        corvaneMix(dir, "--pitch 10 -o " + quote(dir.file("p.wav")) + " " + quote(a.path) + " " + quote(b.path));
    ASSERT_EQ(pitched.status, 0) << pitched.err;
    list = lines(pitched.out);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_NEAR(static_cast<double>(lineMs(list[1])), 7500 / 1.1, 15);
}

// A tone's frequency over a stretch of the output, from its rising zero crossings
// (interpolated between samples); 0 when the stretch holds fewer than two.
double measuredHz(const std::vector<int16_t>& x, int64_t from, int64_t to) {
    double first = -1, last = -1;
    int64_t crossings = 0;
    // Starts at 1 at the earliest because each step looks back one sample, and stops at the end of
    // the data even when the stretch asked for reaches beyond it.
    for (int64_t n = std::max<int64_t>(from, 1); n < to && n < static_cast<int64_t>(x.size()); ++n) {
        const double a = x[static_cast<size_t>(n - 1)], b = x[static_cast<size_t>(n)];
        // A sample of exactly 0 counts as the end of a crossing but not as the start of one, so it
        // is not counted twice. As a is below b here, the division that follows cannot be by zero.
        if (a < 0 && b >= 0) {
            // The straight line between the two samples gives the fraction: from -100 to 300 it
            // crosses zero at -100 / -400 = 0.25 of a sample after the first.
            const double at = static_cast<double>(n - 1) + a / (a - b);
            if (first < 0) first = at;
            last = at;
            ++crossings;
        }
    }
    // Crossings enclose one period fewer than their number: 401 of them spread over 44100 frames
    // are 400 periods in a second, 400 Hz.
    return crossings < 2 ? 0 : static_cast<double>(crossings - 1) * kMixRate / (last - first);
}

struct PitchCase {
    int pitch, mixTime;
};
// Test names may hold only letters, digits and underscores, so the pitch goes through signedName
// instead of being written with its minus sign.
std::string caseName(const PitchCase& c) { return fixtures::signedName(c.pitch) + "_Mix" + std::to_string(c.mixTime); }
// GoogleTest finds this through the argument's type, so it has to stay in the same namespace as
// PitchCase. It prints the options as they would be typed, ready for a run by hand.
void PrintTo(const PitchCase& c, std::ostream* os) { *os << "--pitch " << c.pitch << " --mix-time " << c.mixTime; }

class PitchedRender : public ::testing::TestWithParam<PitchCase> {};

// --pitch V plays the whole render at 1 + V/100: every song, on either deck, at
// that speed (its tone's frequency), each change-over where the song's own
// clock says (the mix time before its end, in the song's milliseconds), and
// the render ends when the last song has, with exit status 0.
TEST_P(PitchedRender, PlaysEverySongAtOneSpeed) {
    const auto c = GetParam();
    const double speed = 1.0 + c.pitch / 100.0;
    constexpr int kSongMs = 8000;
    // Each tone lies about a quarter above the one before, so a neighbour heard in a song's place
    // would miss the expected ratio by far more than the 0.002 allowed below.
    const double hz[] = {400, 500, 630, 790};
    fixtures::TempDir dir;
    std::vector<ToneSong> songs;
    std::string inputs;
    for (int k = 0; k < 4; ++k) {
        songs.push_back(toneSong(dir, "s" + std::to_string(k) + ".wav", kSongMs, hz[k]));
        inputs += " " + quote(songs.back().path);
    }
    const std::string out = dir.file("mix.wav");
    MixRun r = corvaneMix(dir, "--pitch " + std::to_string(c.pitch) + " --mix-time " + std::to_string(c.mixTime) +
                                   " -o " + quote(out) + inputs);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    auto list = lines(r.out);
    ASSERT_EQ(list.size(), 4u) << r.out;
    std::vector<double> startMs;
    for (const auto& l : list) startMs.push_back(static_cast<double>(lineMs(l)));
    // The next song starts on the first 10 ms tick at which the playing one has
    // reached its length less the mix time (its position moves a 256-frame block at a time).
    const double gap = (kSongMs - c.mixTime) / speed;
    // One tick of 10 ms, one block of 256 frames (5.8 ms) and 1 ms for rounding: a start may come
    // up to about 17 ms late.
    const double late = 10 + framesToMs(256) + 1;
    // Compares neighbouring starts instead of times from the beginning, so the lateness of one
    // change-over does not add to the next.
    for (size_t k = 1; k < startMs.size(); ++k) {
        EXPECT_GE(startMs[k] - startMs[k - 1], gap - 1) << "song " << k;
        EXPECT_LE(startMs[k] - startMs[k - 1], gap + late) << "song " << k;
    }
    auto mono = leftChannel(readWav(out).samples);
    const double songOut = kSongMs / speed;
    const double endMs = startMs.back() + songOut;
    EXPECT_NEAR(framesToMs(static_cast<int64_t>(mono.size())), endMs, 30) << "the last song's length in the output";
    // Each song alone: after the one before has ended, before the next begins.
    auto frame = [](double ms) { return static_cast<int64_t>(ms * kMixRate / 1000); };
    for (size_t k = 0; k < songs.size(); ++k) {
        // The song before is heard for the mix time after this one starts, and that too is
        // shortened or stretched by the speed. The tightest case is 3500 at +20: the overlap lasts
        // 2917 ms and the next song starts at 3750, which leaves some 800 ms alone after the
        // margins.
        const double from = k == 0 ? 0 : startMs[k] + c.mixTime / speed + 20;
        const double to = k + 1 < songs.size() ? startMs[k + 1] - 5 : endMs - 20;
        ASSERT_GT(to - from, 300) << "song " << k << " is never heard alone";
        const double played = measuredHz(mono, frame(from), frame(to)) / hz[k];
        EXPECT_NEAR(played, speed, 0.002) << "song " << k << " (deck " << k % 2 << ") plays at " << played;
    }
}

// The longest mix time, 3500, stays under half of the 8000 ms song. At half or more, a song in the
// middle would have no stretch of its own and the test could not measure it.
INSTANTIATE_TEST_SUITE_P(Table, PitchedRender,
                         ::testing::Values(PitchCase{20, 280}, PitchCase{20, 1000}, PitchCase{20, 2500},
                                           PitchCase{20, 3500}, PitchCase{-20, 280}, PitchCase{-20, 1000},
                                           PitchCase{-20, 2500}, PitchCase{-20, 3500}, PitchCase{7, 1000},
                                           PitchCase{-3, 3500}),
                         fixtures::ByCaseName());

// The playlist: six 5 s songs at +20 and the shortest mix time, which the
// hang guard took for a player that would not stop.
TEST(MixCommand, ShortSongsAtTheFastestPitchEndInTime) {
    fixtures::TempDir dir;
    std::string inputs;
    for (int k = 0; k < 6; ++k) inputs += " " + quote(toneSong(dir, "s" + std::to_string(k) + ".wav", 5000, 440).path);
    MixRun r = corvaneMix(dir, "--pitch 20 --mix-time 280 -o " + quote(dir.file("mix.wav")) + inputs);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lines(r.out).size(), 6u);
    // Six songs of 5 s at 1.2, five change-overs of 280 ms of song time.
    EXPECT_NEAR(framesToMs(static_cast<int64_t>(readWav(dir.file("mix.wav")).samples.size() / 2)),
                (6 * 5000 - 5 * 280) / 1.2, 60);
}

TEST(MixCommand, UsageErrorsExitTwoWithOneLine) {
    fixtures::TempDir dir;
    auto a = toneSong(dir, "a.wav", 500, 440);
    std::string o = " -o " + quote(dir.file("x.wav")) + " ";
    // The mix time 300 is refused although 280 and 1000 are both accepted elsewhere here, so it is
    // not checked as a plain range. Two entries leave out a whole part: the song alone has no
    // output, and the output option alone has no song.
    for (std::string args :
         {"--mix-time 300" + o + quote(a.path), "--mix-time" + o + quote(a.path), "--pitch 21" + o + quote(a.path),
          "--pitch ten" + o + quote(a.path), "--next-at -1" + o + quote(a.path), "--frobnicate" + o + quote(a.path),
          quote(a.path), o, "--settings " + quote(dir.file("none.inf")) + o + quote(a.path),
          "--level loud" + o + quote(a.path), "--preamp 30" + o + quote(a.path), "--preamp x" + o + quote(a.path)}) {
        MixRun r = corvaneMix(dir, args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_EQ(lines(r.err).size(), 1u) << args << ": " << r.err;
        // The tracklist must not have begun: a script reading the standard output gets nothing
        // from a run refused for its arguments.
        EXPECT_EQ(r.out, "") << args;
    }
}

// A tone of `ms` between silences, at 44.1 kHz.
std::string silentEdged(const fixtures::TempDir& dir, const std::string& name, int headMs, int ms, int tailMs,
                        double hz, float amplitude) {
    // Frames are worked out first and doubled after, which keeps the count even and the two
    // channels aligned: 5 ms is 220 frames and 440 samples, where doubling first would give an odd
    // 441.
    std::vector<float> all(static_cast<size_t>(int64_t{headMs} * kMixRate / 1000 * 2), 0.0f);
    auto t = fixtures::tone(int64_t{ms} * kMixRate / 1000, 2, kMixRate, hz, amplitude);
    all.insert(all.end(), t.begin(), t.end());
    // Growing the vector fills the new part with zeros, which is the silence at the end.
    all.resize(all.size() + static_cast<size_t>(int64_t{tailMs} * kMixRate / 1000 * 2), 0.0f);
    std::string path = dir.file(name);
    fixtures::writeWav(path, all, 2, kMixRate);
    return path;
}

TEST(MixCommand, SkipSilenceAndLevelSongAnalyseEachSongAndActOnIt) {
    fixtures::TempDir dir;
    const std::string a = silentEdged(dir, "a.wav", 300, 4000, 2000, 1000, 0.5f);
    // The same frequency, so that K-weighting treats them alike; 12 dB down.
    const std::string b = silentEdged(dir, "b.wav", 1000, 4000, 500, 1000, 0.125f);
    const std::string out = dir.file("mix.wav");
    // The run without the options is the control: it shows that the silences and the 12 dB step
    // are really there for the options to remove.
    for (bool on : {false, true}) {
        MixRun r = corvaneMix(dir, std::string(on ? "--skip-silence --level song " : "") + "--mix-time 1000 -o " +
                                       quote(out) + " " + quote(a) + " " + quote(b));
        ASSERT_EQ(r.status, 0) << r.err;
        auto list = lines(r.out);
        ASSERT_EQ(list.size(), 2u) << r.out;
        // On: a starts at its first sound, b at a's last sound less the mix time.
        EXPECT_NEAR(static_cast<double>(lineMs(list[1])), on ? 3000 : 5300, 12) << (on ? "on" : "off");
        Wav w = readWav(out);
        auto left = leftChannel(w.samples);
        std::vector<double> x(left.begin(), left.end());
        // Full scale becomes 1, so 20 log10 of an amplitude reads directly in dBFS.
        for (double& v : x) v /= 32767.0;
        // Each alone: a from 0.3 s (on: 0) to 4.3 s, b from 6.3 s (on: 3 s) to 10.3 s.
        const double heardA = toneAmplitude(x, on ? 44100 : 57330, 8192, 1000);
        // On, the sound of a is over at 4 s and b runs until 7 s, so 5 s is in b alone. Off, b
        // sounds from 6.3 s and a has ended by then.
        const double heardB = toneAmplitude(x, on ? 5 * 44100 : 8 * 44100, 8192, 1000);
        const double stepDb = 20 * std::log10(heardB / heardA);
        if (on) {
            EXPECT_NEAR(stepDb, 0.0, 0.5) << "the songs were not levelled";
            // About -18 LUFS: a 1 kHz sine on both channels reads about its peak in dBFS.
            EXPECT_NEAR(20 * std::log10(heardA), -18.0, 1.5);
        } else {
            // The amplitudes are 0.125 and 0.5, a ratio of 1/4, which is -12.04 dB.
            EXPECT_NEAR(stepDb, -12.0, 0.5);
        }
    }
}

TEST(MixCommand, NoAcceptedInputOrAnUnwritableOutputExitOne) {
    fixtures::TempDir dir;
    auto a = toneSong(dir, "a.wav", 500, 440);
    std::string junk = dir.file("junk.wav");
    fixtures::writeBytes(junk, "RIFF");
    // Both inputs are refused, one cut off after four bytes and one that does not exist. With no
    // song left the status is 1, apart from the 2 that a wrong command line gives.
    MixRun none =
        corvaneMix(dir, "-o " + quote(dir.file("x.wav")) + " " + quote(junk) + " " + quote(dir.file("missing.mp3")));
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("junk.wav"), std::string::npos);
    MixRun unwritable = corvaneMix(dir, "-o " + quote(dir.file("no/such/folder/x.wav")) + " " + quote(a.path));
    EXPECT_EQ(unwritable.status, 1);
}

TEST(MixCommand, FlatSettingsRenderTheSongBitIdentically) {
    fixtures::TempDir dir;
    auto a = toneSong(dir, "a.wav", 3000, 523.25);
    std::string settings = settingsWithGains(dir, std::vector<int>(15, 0));
    std::string out = dir.file("flat.wav");
    MixRun r = corvaneMix(dir, "--settings " + quote(settings) + " -o " + quote(out) + " " + quote(a.path));
    ASSERT_EQ(r.status, 0) << r.err;
    auto mono = leftChannel(readWav(out).samples);
    std::vector<Placed> placed{{&a, 0}};
    // The mix may run on a little after the song, so its length is bounded from below only.
    ASSERT_GE(mono.size(), a.mono.size());
    EXPECT_EQ(firstDeparture(mono, placed, 0), -1);
}

TEST(MixCommand, SettingsGainsAreHeardAtTheBandCentres) {
    fixtures::TempDir dir;
    // The signs alternate from band to band, so a gain applied one band too high or too low comes
    // out with the wrong sign instead of passing by chance.
    const std::vector<int> gains{3, -4, 5, -6, 6, -3, 4, -5, 6, -6, 3, -4, 5, -3, 4};
    const double edges[16] = {0, 32, 64, 130, 260, 470, 540, 630, 1200, 2500, 4000, 5400, 6300, 8300, 12000, 20000};
    std::vector<double> centres;
    // The centre is the geometric mean of the band's edges: 64 and 130 Hz give about 91. The
    // lowest edge is 0, which would put the centre at 0 Hz, so half the upper edge takes its
    // place: 16 and 32 give about 22.6.
    for (int i = 0; i < 15; ++i) centres.push_back(std::sqrt((i == 0 ? edges[1] / 2 : edges[i]) * edges[i + 1]));
    // Every centre at once, each tone quiet enough that no gain can clip the sum.
    const int ms = 6000;
    const int64_t frames = int64_t{ms} * kMixRate / 1000;
    std::vector<double> source(static_cast<size_t>(frames));
    std::vector<int16_t> stereo;
    for (int64_t n = 0; n < frames; ++n) {
        double v = 0;
        // Fifteen tones of 0.02 reach 0.3 at most, and the largest gain, 6 dB, about doubles that
        // to 0.6. The phase differs from tone to tone, so they do not all start from zero
        // together.
        for (size_t k = 0; k < centres.size(); ++k)
            v += 0.02 * std::sin(2 * std::numbers::pi * centres[k] * n / kMixRate + static_cast<double>(k));
        auto s = static_cast<int16_t>(std::lround(v * 32767));
        // Keeps the rounded value, the one that goes into the file, so the rounding to 16 bits is
        // in both sides of the comparison.
        source[static_cast<size_t>(n)] = s;
        stereo.push_back(s);
        stereo.push_back(s);
    }
    std::string song = dir.file("centres.wav");
    ASSERT_TRUE(fixtures::writeWav16(song, stereo, 2, kMixRate));
    std::string out = dir.file("eq.wav");
    MixRun r =
        corvaneMix(dir, "--settings " + quote(settingsWithGains(dir, gains)) + " -o " + quote(out) + " " + quote(song));
    ASSERT_EQ(r.status, 0) << r.err;
    auto left = leftChannel(readWav(out).samples);
    ASSERT_GE(left.size(), source.size());
    std::vector<double> heard(left.begin(), left.end());
    // Measures from 0.5 to 5.5 s of the 6 s, leaving half a second at either end where the filters
    // are still settling or the song stops.
    const int64_t from = kMixRate / 2, count = frames - kMixRate;
    for (size_t k = 0; k < centres.size(); ++k) {
        // Dividing by the same tone's amplitude in the source leaves the gain alone, whatever the
        // level of that tone.
        double db = 20 * std::log10(toneAmplitude(heard, from, count, centres[k]) /
                                    toneAmplitude(source, from, count, centres[k]));
        EXPECT_NEAR(db, gains[k], 1.0) << "band " << k << " at " << centres[k] << " Hz";
    }
}

}  // namespace

namespace {

// Bare names, sorted because a directory iterator promises no order; the callers compare the
// result with fixed lists.
std::vector<std::string> filesIn(const std::string& dir) {
    std::vector<std::string> v;
    for (auto& e : std::filesystem::directory_iterator(dir)) v.push_back(e.path().filename());
    std::sort(v.begin(), v.end());
    return v;
}

// The arguments come from a function because the paths exist only once the test has made its
// folder, long after the table of cases is built. The lambdas in the table capture nothing, which
// lets them convert to this plain pointer.
struct SameFileCase {
    const char* name;
    // Given the folder, the arguments naming an output that is also an input.
    std::string (*args)(const fixtures::TempDir& dir);
};

// Without this GoogleTest would show a failing case as the raw bytes of its two pointers.
void PrintTo(const SameFileCase& c, std::ostream* os) { *os << c.name; }

class OutputThatIsAnInput : public ::testing::TestWithParam<SameFileCase> {};

}  // namespace

// Writing the mix over one of its own inputs destroys it: refused, touching nothing.
TEST_P(OutputThatIsAnInput, IsRefusedAndEveryFileStaysAsItWas) {
    fixtures::TempDir dir;
    toneSong(dir, "a.wav", 1500, 440);
    toneSong(dir, "b.wav", 1500, 660);
    fixtures::writeBytes(dir.file("l.m3l"), " " + dir.file("a.wav") + "\r\n " + dir.file("b.wav") + "\r\n");
    // Both links lead to b.wav under another name, so comparing the paths as text would not find
    // that the output is an input.
    std::filesystem::create_symlink(dir.file("b.wav"), dir.file("link.wav"));
    std::filesystem::create_hard_link(dir.file("b.wav"), dir.file("hard.wav"));
    std::map<std::string, std::string> before;
    for (const auto& f : filesIn(dir.path())) before[f] = fixtures::readBytes(dir.file(f));
    MixRun r = corvaneMix(dir, GetParam().args(dir));
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
    EXPECT_NE(r.err.find("also an input"), std::string::npos) << r.err;
    // The run itself creates this file, so it is added to the earlier picture; otherwise the
    // comparison would report it as new.
    before["stderr.txt"] = fixtures::readBytes(dir.file("stderr.txt"));
    std::map<std::string, std::string> after;
    for (const auto& f : filesIn(dir.path())) after[f] = fixtures::readBytes(dir.file(f));
    // Comparing the maps catches changed contents as well as names that went or appeared.
    // EXPECT_TRUE keeps the bytes of whole WAV files out of the failure message.
    EXPECT_TRUE(before == after) << "a file changed, appeared or went";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputThatIsAnInput,
    ::testing::Values(SameFileCase{"TheOnlyInput",
                                   [](const fixtures::TempDir& d) {
                                       return "-o " + quote(d.file("a.wav")) + " " + quote(d.file("a.wav"));
                                   }},
                      SameFileCase{"TheSecondInput",
                                   [](const fixtures::TempDir& d) {
                                       return "-o " + quote(d.file("b.wav")) + " " + quote(d.file("a.wav")) + " " +
                                              quote(d.file("b.wav"));
                                   }},
                      SameFileCase{"ThePlaylist",
                                   [](const fixtures::TempDir& d) {
                                       return "-o " + quote(d.file("l.m3l")) + " " + quote(d.file("l.m3l"));
                                   }},
                      SameFileCase{"ASongOfThePlaylist",
                                   [](const fixtures::TempDir& d) {
                                       // The command line does not name b.wav as an input at all:
                                       // it is found only by reading the playlist.
                                       return "-o " + quote(d.file("b.wav")) + " " + quote(d.file("l.m3l"));
                                   }},
                      SameFileCase{"ThroughASymlink",
                                   [](const fixtures::TempDir& d) {
                                       return "-o " + quote(d.file("link.wav")) + " " + quote(d.file("a.wav")) + " " +
                                              quote(d.file("b.wav"));
                                   }},
                      SameFileCase{"ThroughAHardLink",
                                   [](const fixtures::TempDir& d) {
                                       // A hard link has no target to resolve, so only the
                                       // identity of the file itself shows that the two names are
                                       // one.
                                       return "-o " + quote(d.file("hard.wav")) + " " + quote(d.file("b.wav"));
                                   }},
                      SameFileCase{"TheSettingsFile",
                                   [](const fixtures::TempDir& d) {
                                       // The playlist stands in for a settings file here; what
                                       // counts is that the same path is both read and written,
                                       // and the message expected is still "also an input".
                                       return "--settings " + quote(d.file("l.m3l")) + " -o " + quote(d.file("l.m3l")) +
                                              " " + quote(d.file("a.wav"));
                                   }}),
    [](const auto& info) { return std::string(info.param.name); });

// The render goes to a temporary file that replaces the output only once it is whole.
TEST(MixCommand, AFailedRunKeepsTheOldOutputAndLeavesNothingBehind) {
    fixtures::TempDir dir;
    fixtures::writeBytes(dir.file("prev.wav"), "the previous mix");
    fixtures::writeBytes(dir.file("empty.wav"), "");
    // The only input is empty, so no song is accepted and the run fails with an output of that
    // name already in place.
    MixRun r = corvaneMix(dir, "-o " + quote(dir.file("prev.wav")) + " " + quote(dir.file("empty.wav")));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(fixtures::readBytes(dir.file("prev.wav")), "the previous mix");
    // The exact listing is what shows that no temporary file was left.
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"empty.wav", "prev.wav", "stderr.txt"}));
    EXPECT_NE(r.err.find("refused " + dir.file("empty.wav") + ": empty"), std::string::npos) << r.err;
    // A good run replaces it, and leaves only it.
    auto a = toneSong(dir, "a.wav", 500, 440);
    r = corvaneMix(dir, "-o " + quote(dir.file("prev.wav")) + " " + quote(a.path));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readWav(dir.file("prev.wav")).rate, 44100);
    EXPECT_EQ(fixtures::readBytes(dir.file("prev.wav")).substr(0, 4), "RIFF") << "a short mix is a plain WAV";
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"a.wav", "empty.wav", "prev.wav", "stderr.txt"}));
}

class InterruptedRender : public ::testing::TestWithParam<int> {};

// Ctrl-C or a kill mid-render: the half-written mix is removed, the old output stays.
TEST_P(InterruptedRender, RemovesItsTemporaryFileAndExitsWithTheSignal) {
    const int sig = GetParam();
    fixtures::TempDir dir;
    // An hour of silence in a sparse file: long enough to be caught mid-render.
    std::string song = dir.file("long.wav");
    // Two frames of silence are enough to obtain a valid 44-byte header, whose sizes are then
    // rewritten for an hour.
    ASSERT_TRUE(fixtures::writeWav16(song, std::vector<int16_t>(4, 0), 2, 44100));
    std::string bytes = fixtures::readBytes(song);
    const uint32_t data = 3600u * 44100u * 4u;
    // Both sizes are stored with the lowest byte first. The one at 40 is the length of the sample
    // data, 635040000 bytes; the one at 4 is the file length less 8, hence 44 + data - 8 = data +
    // 36.
    for (int k = 0; k < 4; ++k) {
        bytes[40 + k] = static_cast<char>((data >> (8 * k)) & 0xFF);
        bytes[4 + k] = static_cast<char>(((data + 36) >> (8 * k)) & 0xFF);
    }
    fixtures::writeBytes(song, bytes.substr(0, 44));
    // Lengthening the file leaves a part that reads as zeros, which are silent samples, without
    // writing them.
    std::filesystem::resize_file(song, 44 + data);
    fixtures::writeBytes(dir.file("out.wav"), "the previous mix");
    // Forks by itself instead of using corvaneMix because it needs the process id. The exec puts
    // the program directly in that process, so the signal reaches it with no shell between.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The child leaves with _exit on failure, so it does not run the test program's own exit
        // handlers. Neither 126 nor 127 can be taken for the expected status, which is 130 or 143.
        if (!::freopen("/dev/null", "w", stdout)) ::_exit(126);
        ::execl(CORVANE_MIX_BIN, CORVANE_MIX_BIN, "-o", dir.file("out.wav").c_str(), song.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Wait until the temporary file holds some of the render.
    bool started = false;
    // Polls every 5 ms, for at least 10 s in all. More than 1 MiB in the temporary file is about 6
    // s of the mix, so the render is well under way but far from its hour.
    for (int i = 0; i < 2000 && !started; ++i) {
        ::usleep(5000);
        for (const auto& f : filesIn(dir.path()))
            if (f.rfind("out.wav.tmp-", 0) == 0 && std::filesystem::file_size(dir.file(f)) > (1 << 20)) started = true;
    }
    ::kill(pid, sig);
    // The child is signalled and collected before the first assertion, since a failing ASSERT
    // returns at once and would leave it running.
    int st = 0;
    ::waitpid(pid, &st, 0);
    ASSERT_TRUE(started) << "the render never got going";
    // The program must catch the signal and exit by itself; a process ended by the signal directly
    // does not count as exited.
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 128 + sig);
    EXPECT_EQ(fixtures::readBytes(dir.file("out.wav")), "the previous mix");
    // There is no stderr.txt in this list because the run did not go through corvaneMix.
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"long.wav", "out.wav"}));
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedRender, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto& info) { return info.param == SIGINT ? "SIGINT" : "SIGTERM"; });

// The number of songs, the length of each and the mix time, both in milliseconds.
struct ShortSongsCase {
    int songs, ms, mixTime;
};

class ShortSongPlaylists : public ::testing::TestWithParam<ShortSongsCase> {};

// Songs shorter than twice the mix time: the hang guard must never cut them off.
TEST_P(ShortSongPlaylists, PlayEverySongAndExitZero) {
    const auto c = GetParam();
    fixtures::TempDir dir;
    std::string args = "--mix-time " + std::to_string(c.mixTime) + " -o " + quote(dir.file("mix.wav"));
    auto song = toneSong(dir, "s.wav", c.ms, 440);
    // Copies one generated song under a new name for each entry, which is cheaper than making 200
    // tones. The original s.wav is not on the command line.
    for (int i = 0; i < c.songs; ++i) {
        std::string name = dir.file("s" + std::to_string(i) + ".wav");
        std::filesystem::copy_file(song.path, name);
        args += " " + quote(name);
    }
    MixRun r = corvaneMix(dir, args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lines(r.out).size(), static_cast<size_t>(c.songs));
    EXPECT_EQ(r.err, "");
}

std::string caseName(const ShortSongsCase& c) {
    return std::to_string(c.songs) + "x" + std::to_string(c.ms) + "msAt" + std::to_string(c.mixTime);
}
// Has to be in the same namespace as the type to be found, like the one for PitchCase.
void PrintTo(const ShortSongsCase& c, std::ostream* os) { *os << caseName(c); }

// In the first two rows the mix time is longer than the whole song: 2000 - 3500 is negative, so
// the change-over is due before the song has begun. The third row has 720 ms before each
// change-over and many songs.
INSTANTIATE_TEST_SUITE_P(Table, ShortSongPlaylists,
                         ::testing::Values(ShortSongsCase{40, 2000, 3500}, ShortSongsCase{200, 1000, 2500},
                                           ShortSongsCase{200, 1000, 280}),
                         fixtures::ByCaseName());

class StoredVolume : public ::testing::TestWithParam<int> {};

// The master volume holds from the first sample: no burst at full level before the ramp.
TEST_P(StoredVolume, IsHeardFromTheFirstFrame) {
    const int volume = GetParam();
    fixtures::TempDir dir;
    auto a = toneSong(dir, "a.wav", 1000, 440);  // peak 0.3 of full scale
    PlayerRig rig;
    // 32768 is full volume, as the expected level below shows; 0 is silence.
    rig.painel.Volume.setValue(volume);
    std::string settings = dir.file("TP.inf");
    fixtures::writeBytes(settings, player::settingsText(rig.painel));
    std::string out = dir.file("mix.wav");
    MixRun r = corvaneMix(dir, "--settings " + quote(settings) + " -o " + quote(out) + " " + quote(a.path));
    ASSERT_EQ(r.status, 0) << r.err;
    auto left = leftChannel(readWav(out).samples);
    ASSERT_GE(left.size(), 2048u);
    // The tone's peak scaled by the volume: at 16384 it is about 4915.
    const double steady = 0.3 * 32767 * volume / 32768;
    int first = 0;
    // 512 frames hold about five periods of the 440 Hz tone, so the largest sample is its peak and
    // not just a point on the way up.
    for (size_t i = 0; i < 512; ++i) first = std::max(first, std::abs(static_cast<int>(left[i])));
    EXPECT_LE(first, steady + 2) << "the first blocks play louder than the volume";
    // The lower bound matters as much: a volume that faded in from zero would pass the check above
    // and fail here.
    EXPECT_GE(first, steady - 2);
}

INSTANTIATE_TEST_SUITE_P(Table, StoredVolume, ::testing::Values(0, 8192, 16384, 32768),
                         [](const auto& info) { return "volume" + std::to_string(info.param); });

// Nothing that is not a regular file or a new name is written, and nothing blocks.
TEST(MixCommand, FifosAndDevicesAreRefusedAtOnce) {
    fixtures::TempDir dir;
    auto a = toneSong(dir, "a.wav", 500, 440);
    // Nothing holds the other end of these pipes, so an ordinary open for reading or writing would
    // wait without end.
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(dir.file("fifo.m3l").c_str(), 0600), 0);
    struct Case {
        std::string args;
        // 1 for an output that cannot be written, 2 for a bad settings file, and 0 where a pipe is
        // merely one refused input beside a good song.
        int status;
        std::string says;
    };
    const Case cases[] = {
        {"-o " + quote(dir.file("fifo")) + " " + quote(a.path), 1, "not a regular file"},
        {"-o /dev/null " + quote(a.path), 1, "not a regular file"},
        {"-o " + quote(dir.path()) + " " + quote(a.path), 1, "a folder"},
        {"--settings " + quote(dir.file("fifo")) + " -o " + quote(dir.file("x.wav")) + " " + quote(a.path), 2,
         "not a regular file"},
        {"-o " + quote(dir.file("y.wav")) + " " + quote(dir.file("fifo.m3l")) + " " + quote(a.path), 0,
         "refused " + dir.file("fifo.m3l") + ": not a regular file"},
        {"-o " + quote(dir.file("z.wav")) + " " + quote(dir.file("fifo")) + " " + quote(a.path), 0,
         "refused " + dir.file("fifo") + ": not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        // Under a timeout: a render that blocked on the FIFO would hang here.
        MixRun r =
            fixtures::runCommand("timeout 20 " + std::string(CORVANE_MIX_BIN) + " " + c.args, dir.file("stderr.txt"));
        // When timeout has to stop the program it returns 124, which no case expects, so a hang
        // shows up as a wrong status.
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

TEST(MixCommand, RefusalsSayWhy) {
    fixtures::TempDir dir;
    auto a = toneSong(dir, "a.wav", 500, 440);
    fixtures::writeBytes(dir.file("text.mp3"), "not a song at all, only words");
    std::string many;
    // One line over the limit of 201 that the message names. Each line is a good song, so the
    // length is the only ground for refusal, and the list is refused as a whole.
    for (int i = 0; i < 202; ++i) many += " " + a.path + "\r\n";
    fixtures::writeBytes(dir.file("many.m3l"), many);
    MixRun r =
        corvaneMix(dir, "-o " + quote(dir.file("x.wav")) + " " + quote(a.path) + " " + quote(dir.file("text.mp3")) +
                            " " + quote(dir.file("gone.wav")) + " " + quote(dir.file("many.m3l")));
    // The one good song is enough for status 0, in spite of three refusals.
    EXPECT_EQ(r.status, 0) << r.err;
    // The newline is part of the text looked for, so the reason has to end there with nothing
    // added.
    EXPECT_NE(r.err.find("refused " + dir.file("text.mp3") + ": not audio\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("refused " + dir.file("gone.wav") + ": No such file or directory\n"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("refused " + dir.file("many.m3l") + ": over 201 lines\n"), std::string::npos) << r.err;
}

TEST(MixCommand, StandardOutputAndTimesNoRenderReachesAreUsageErrors) {
    fixtures::TempDir dir;
    auto a = toneSong(dir, "a.wav", 500, 440);
    // 1e16 s is 1e19 ms, more than a 64-bit integer holds (about 9.2e18), and 1e300 is far beyond
    // that. 60 s is a sound number, but a mix of one 500 ms song is over long before it.
    for (std::string args :
         {"-o - " + quote(a.path), "--next-at 1e16 -o " + quote(dir.file("x.wav")) + " " + quote(a.path),
          "--next-at 1e300 -o " + quote(dir.file("x.wav")) + " " + quote(a.path),
          "--next-at 60 -o " + quote(dir.file("x.wav")) + " " + quote(a.path)}) {
        SCOPED_TRACE(args);
        // "-" is a name in the working folder.
        const auto cwd = std::filesystem::current_path();
        // The child inherits the working folder, so a file called "-" would appear in the test's
        // own folder. The old one is restored right after the run, before a check can fail.
        std::filesystem::current_path(dir.path());
        MixRun r = corvaneMix(dir, args);
        std::filesystem::current_path(cwd);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(std::filesystem::exists(dir.file("-")));
        EXPECT_FALSE(std::filesystem::exists(dir.file("x.wav")));
    }
}

// A write that fails half-way (here: past the file size limit) says so, and only
// that; the old output stays and the half-written mix is removed.
TEST(MixCommand, AWriteThatFailsSaysWhyAndKeepsTheOldOutput) {
    fixtures::TempDir dir;
    auto a = toneSong(dir, "a.wav", 3000, 440);  // 529 KB of mix
    fixtures::writeBytes(dir.file("out.wav"), "the previous mix");
    // An ignored signal stays ignored across exec, so going over the limit makes the write fail
    // instead of killing the program. The limit of 200 blocks is 100 or 200 KB depending on the
    // shell's block size, below the 529 KB of mix either way. The exec also makes the status the
    // program's own.
    std::string cmd = "sh -c \"trap '' XFSZ; ulimit -f 200; exec " + std::string(CORVANE_MIX_BIN) + " -o " +
                      quote(dir.file("out.wav")) + " " + quote(a.path) + "\"";
    std::string errPath = dir.file("stderr.txt");
    int st = std::system((cmd + " >/dev/null 2>" + quote(errPath)).c_str());
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 1);
    std::string err = fixtures::readBytes(errPath);
    auto said = lines(err);
    ASSERT_EQ(said.size(), 1u) << err;
    // Searching backwards from position 0 can only match at the start, so this tests the beginning
    // of the line.
    EXPECT_EQ(said[0].rfind("corvane-mix: cannot write " + dir.file("out.wav") + ": ", 0), 0u) << err;
    // The line must be longer than its fixed part, so some reason follows; its wording is left
    // open, as it depends on the system.
    EXPECT_GT(said[0].size(), ("corvane-mix: cannot write " + dir.file("out.wav") + ": ").size()) << "and why";
    EXPECT_EQ(fixtures::readBytes(dir.file("out.wav")), "the previous mix");
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"a.wav", "out.wav", "stderr.txt"}));
}
