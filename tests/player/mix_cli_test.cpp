// corvane-mix as a user runs it: the command line, the tracklist, the exit
// status, and the sound in the WAV file it writes.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "player/shell/Settings.h"
#include "tests/player/MixSignals.h"
#include "tests/player/PlayerRig.h"

using namespace testing_support;

namespace {

struct MixRun {
    int status = -1;
    std::string out, err;
};

std::string quote(const std::string& s) { return "'" + s + "'"; }

MixRun corvaneMix(const fixtures::TempDir& dir, const std::string& args) {
    std::string errPath = dir.file("stderr.txt");
    std::string cmd = std::string(CORVANE_MIX_BIN) + " " + args + " 2>" + quote(errPath);
    MixRun r;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.err = fixtures::readBytes(errPath);
    return r;
}

struct Wav {
    int rate = 0, channels = 0, format = 0;
    std::vector<int16_t> samples;
};

Wav readWav(const std::string& path) {
    Wav w;
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return w;
    w.rate = info.samplerate;
    w.channels = info.channels;
    w.format = info.format;
    w.samples.resize(static_cast<size_t>(info.frames * info.channels));
    sf_readf_short(f, w.samples.data(), info.frames);
    sf_close(f);
    return w;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> v;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
}

// "h:mm:ss.mmm name" -> ms
int64_t lineMs(const std::string& line) {
    int h = 0, m = 0, s = 0, ms = 0;
    if (std::sscanf(line.c_str(), "%d:%d:%d.%d", &h, &m, &s, &ms) != 4) return -1;
    return ((int64_t{h} * 60 + m) * 60 + s) * 1000 + ms;
}

std::string lineName(const std::string& line) {
    auto k = line.find(' ');
    return k == std::string::npos ? "" : line.substr(k + 1);
}

// A TP.inf as the player writes it, with these equalizer gains.
std::string settingsWithGains(const fixtures::TempDir& dir, const std::vector<int>& gains) {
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
    EXPECT_NE(r.err.find(broken), std::string::npos) << "the refused file is named";
    auto list = lines(r.out);
    ASSERT_EQ(list.size(), 3u) << r.out;
    EXPECT_EQ(list[0], "0:00:00.000 a.wav");
    EXPECT_EQ(lineName(list[1]), "b.wav");
    EXPECT_EQ(lineName(list[2]), "c.wav");
    EXPECT_NEAR(static_cast<double>(lineMs(list[1])), 7500, 10);
    EXPECT_NEAR(static_cast<double>(lineMs(list[2])), 13000, 15);

    Wav w = readWav(out);
    EXPECT_EQ(w.rate, 44100);
    EXPECT_EQ(w.channels, 2);
    EXPECT_EQ(w.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16);
    auto mono = leftChannel(w.samples);
    auto onsets = findOnsets(mono, songs);
    ASSERT_EQ(onsets.size(), 3u);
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
    fixtures::writeBytes(m3l, " " + c.path + "\r\n\r\n \"" + b.path + "\"\r\n " + dir.file("gone.wav") + "\r\n");
    MixRun r =
        corvaneMix(dir, "--mix-time 1000 -o " + quote(dir.file("mix.wav")) + " " + quote(a.path) + " " + quote(m3l));
    ASSERT_EQ(r.status, 0) << r.err;
    auto list = lines(r.out);
    ASSERT_EQ(list.size(), 3u) << r.out;
    EXPECT_EQ(lineName(list[0]), "a.wav");
    EXPECT_EQ(lineName(list[1]), "c.wav");
    EXPECT_EQ(lineName(list[2]), "b.wav");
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
    EXPECT_NEAR(static_cast<double>(lineMs(list[1])), 2000, 10);
    // The first song at +10 %: its 7.5 s mark comes after 7500 / 1.1 ms.
    MixRun pitched =
        corvaneMix(dir, "--pitch 10 -o " + quote(dir.file("p.wav")) + " " + quote(a.path) + " " + quote(b.path));
    ASSERT_EQ(pitched.status, 0) << pitched.err;
    list = lines(pitched.out);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_NEAR(static_cast<double>(lineMs(list[1])), 7500 / 1.1, 15);
}

TEST(MixCommand, UsageErrorsExitTwoWithOneLine) {
    fixtures::TempDir dir;
    auto a = toneSong(dir, "a.wav", 500, 440);
    std::string o = " -o " + quote(dir.file("x.wav")) + " ";
    for (std::string args :
         {"--mix-time 300" + o + quote(a.path), "--mix-time" + o + quote(a.path), "--pitch 21" + o + quote(a.path),
          "--pitch ten" + o + quote(a.path), "--next-at -1" + o + quote(a.path), "--frobnicate" + o + quote(a.path),
          quote(a.path), o, "--settings " + quote(dir.file("none.inf")) + o + quote(a.path)}) {
        MixRun r = corvaneMix(dir, args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_EQ(lines(r.err).size(), 1u) << args << ": " << r.err;
        EXPECT_EQ(r.out, "") << args;
    }
}

TEST(MixCommand, NoAcceptedInputOrAnUnwritableOutputExitOne) {
    fixtures::TempDir dir;
    auto a = toneSong(dir, "a.wav", 500, 440);
    std::string junk = dir.file("junk.wav");
    fixtures::writeBytes(junk, "RIFF");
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
    ASSERT_GE(mono.size(), a.mono.size());
    EXPECT_EQ(firstDeparture(mono, placed, 0), -1);
}

TEST(MixCommand, SettingsGainsAreHeardAtTheBandCentres) {
    fixtures::TempDir dir;
    const std::vector<int> gains{3, -4, 5, -6, 6, -3, 4, -5, 6, -6, 3, -4, 5, -3, 4};
    const double edges[16] = {0, 32, 64, 130, 260, 470, 540, 630, 1200, 2500, 4000, 5400, 6300, 8300, 12000, 20000};
    std::vector<double> centres;
    for (int i = 0; i < 15; ++i) centres.push_back(std::sqrt((i == 0 ? edges[1] / 2 : edges[i]) * edges[i + 1]));
    // Every centre at once, each tone quiet enough that no gain can clip the sum.
    const int ms = 6000;
    const int64_t frames = int64_t{ms} * kMixRate / 1000;
    std::vector<double> source(static_cast<size_t>(frames));
    std::vector<int16_t> stereo;
    for (int64_t n = 0; n < frames; ++n) {
        double v = 0;
        for (size_t k = 0; k < centres.size(); ++k)
            v += 0.02 * std::sin(2 * std::numbers::pi * centres[k] * n / kMixRate + static_cast<double>(k));
        auto s = static_cast<int16_t>(std::lround(v * 32767));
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
    const int64_t from = kMixRate / 2, count = frames - kMixRate;
    for (size_t k = 0; k < centres.size(); ++k) {
        double db = 20 * std::log10(toneAmplitude(heard, from, count, centres[k]) /
                                    toneAmplitude(source, from, count, centres[k]));
        EXPECT_NEAR(db, gains[k], 1.0) << "band " << k << " at " << centres[k] << " Hz";
    }
}

}  // namespace
