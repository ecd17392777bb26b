// FLAC, Ogg Vorbis and Opus songs in the auto-mix beside WAV songs, heard in
// the rendered output of the whole player on the virtual clock: each starts
// its mix time before the end of the one before, to the sample, and plays
// exactly its own length.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "engine/decode/Decoder.h"
#include "tests/player/MixSignals.h"
#include "tests/player/PlayerRig.h"
#include "tests/support/Commands.h"

using namespace testing_support;

namespace {

// The cosine of toneSong (loud from its first sample) as float, at any rate.
std::vector<float> cosine(int64_t frames, int channels, int rate, double hz) {
    std::vector<float> out;
    for (int64_t n = 0; n < frames; ++n) {
        const auto v = static_cast<float>(0.3 * std::cos(2 * std::numbers::pi * hz * n / rate));
        for (int c = 0; c < channels; ++c) out.push_back(v);
    }
    return out;
}

// What a deck plays of the file, as the 16-bit output holds it when it plays alone.
std::vector<int16_t> heardAlone(const std::string& path) {
    auto d = engine::Decoder::open(path);
    EXPECT_TRUE(d);
    std::vector<int16_t> mono;
    if (!d) return mono;
    std::vector<float> buf(2 * 4096);
    for (int64_t n; (n = d->read(buf.data(), 4096)) > 0;)
        for (int64_t i = 0; i < n; ++i)
            mono.push_back(static_cast<int16_t>(std::lrintf(std::clamp(buf[2 * i] * 32768.0f, -32768.0f, 32767.0f))));
    return mono;
}

// Lossy codecs code stereo as sum and difference, which leaves left and right
// a little apart; a mono file plays the same on both.
ToneSong encodedSong(const fixtures::TempDir& dir, const std::string& name, fixtures::Codec codec, int channels,
                     int rate, int ms, double hz) {
    ToneSong s;
    s.path = dir.file(name);
    s.ms = ms;
    const int64_t frames = int64_t{ms} * rate / 1000;
    EXPECT_TRUE(fixtures::writeEncoded(s.path, cosine(frames, channels, rate, hz), channels, rate, codec));
    s.mono = heardAlone(s.path);
    return s;
}

// Two songs each rounded to 16 bits and summed differ from their rounded sum by at most 1.
int64_t firstDepartureWithin(const std::vector<int16_t>& out, const std::vector<Placed>& placed, int64_t from,
                             int tolerance) {
    for (int64_t n = from; n < static_cast<int64_t>(out.size()); ++n)
        if (std::abs(out[static_cast<size_t>(n)] - modelAt(placed, n)) > tolerance) return n;
    return -1;
}

TEST(FormatsInTheMix, FlacOggAndOpusSongsMixGaplesslyWithWavAtTheirExactLengths) {
    fixtures::TempDir dir;
    using fixtures::Codec;
    // The songs at 44.1 kHz are known to the sample as the deck plays them;
    // the Opus song (48 kHz, converted by the pitch stage) comes last and is
    // found by its tone and its end.
    std::vector<ToneSong> songs{
        toneSong(dir, "a.wav", 3000, 440),
        encodedSong(dir, "b.flac", Codec::Flac16, 2, 44100, 3100, 660),
        encodedSong(dir, "c.ogg", Codec::Vorbis, 1, 44100, 2900, 990),
        toneSong(dir, "d.wav", 2000, 330),
    };
    const std::string opus = dir.file("e.opus");
    const int opusMs = 3050;
    ASSERT_TRUE(fixtures::writeEncoded(opus, cosine(int64_t{opusMs} * 48, 1, 48000, 550), 1, 48000, Codec::Opus));
    // What each song is when played alone: exactly its own length.
    EXPECT_EQ(songs[1].mono.size(), 3100u * 441 / 10);
    EXPECT_EQ(songs[2].mono.size(), 2900u * 441 / 10);
    PlayerRig rig;
    auto& p = rig.painel;
    for (auto& s : songs) ASSERT_TRUE(addSong(p, s.path)) << s.path;
    ASSERT_TRUE(addSong(p, opus));
    for (size_t k = 0; k < songs.size(); ++k) EXPECT_EQ(p.Songs[k + 1].Length, songs[k].ms) << songs[k].path;
    EXPECT_EQ(p.Songs[5].Length, opusMs);
    p.AMLed1.userClick();
    ASSERT_EQ(p.MixTime, 1000);
    p.PLAY.userClick();
    ASSERT_TRUE(rig.clock.advanceUntil([&] { return p.MixTimer.interval() == 0; }, 30000));

    auto out = leftChannel(rig.out());
    std::vector<Placed> placed{{&songs[0], 0}};
    std::vector<int64_t> onsets{0};
    std::vector<int> lengths{songs[0].ms};
    for (size_t k = 1; k <= songs.size(); ++k) {
        int64_t n = firstDepartureWithin(out, placed, onsets.back(), 1);
        ASSERT_GE(n, 0) << "song " << k + 1 << " never started";
        onsets.push_back(n);
        if (k < songs.size()) {
            placed.push_back({&songs[k], n});
            lengths.push_back(songs[k].ms);
        }
    }
    for (size_t k = 1; k < onsets.size(); ++k) {
        double late = framesToMs(onsets[k] - onsets[k - 1]) - (lengths[k - 1] - 1000);
        EXPECT_GE(late, 0.0) << "song " << k + 1 << " started before its time";
        EXPECT_LE(late, 11.0) << "song " << k + 1 << " started " << late << " ms late";
    }
    // Up to the Opus song the render is the songs at those onsets and nothing
    // else: no sample dropped or repeated inside a song, none cut from its end.
    EXPECT_EQ(firstDepartureWithin(out, placed, 0, 1), onsets.back());
    EXPECT_LE(longestQuietRun(out, 0, onsets.back()), kMixRate / 2000) << "silence inside the mix";

    // What is left is the Opus song: its tone from its onset, to its last frame.
    std::vector<double> rest(out.size());
    for (size_t n = 0; n < out.size(); ++n) rest[n] = (out[n] - modelAt(placed, static_cast<int64_t>(n))) / 32768.0;
    const int64_t opusFrames = int64_t{opusMs} * kMixRate / 1000;
    for (int64_t at : {int64_t{0}, opusFrames / 2, opusFrames - 4410})
        EXPECT_NEAR(toneAmplitude(rest, onsets.back() + at, 4410, 550), 0.3, 0.02) << at;
    int64_t last = -1;
    for (size_t n = 0; n < rest.size(); ++n)
        if (std::abs(rest[n]) > 0.01) last = static_cast<int64_t>(n);
    EXPECT_NEAR(static_cast<double>(last - onsets.back()), static_cast<double>(opusFrames), 32.0);
}

// A FLAC song with a broken frame in it plays on past the damage to its own end,
// and the song after it starts its mix time before that end, as after any song.
TEST(FormatsInTheMix, ADamagedFlacSongPlaysToItsEndAndTheNextStartsOnTime) {
    fixtures::TempDir dir;
    ToneSong flac = encodedSong(dir, "good.flac", fixtures::Codec::Flac16, 2, 44100, 4000, 660);
    // The sync code of a frame 40 % into the file, broken: libsndfile stopped there.
    std::string bytes = fixtures::readBytes(flac.path);
    ASSERT_TRUE(fixtures::breakFrameStart(bytes, bytes.size() * 2 / 5, fixtures::Codec::Flac16));
    flac.path = dir.file("damaged.flac");
    fixtures::writeBytes(flac.path, bytes);
    flac.mono = heardAlone(flac.path);
    ASSERT_EQ(flac.mono.size(), 4000u * 441 / 10);
    std::vector<double> alone(flac.mono.begin(), flac.mono.end());
    for (double& v : alone) v /= 32768.0;
    for (int64_t from : {int64_t{44100 * 2}, int64_t{44100 * 3}, int64_t{44100 * 4 - 4410}})
        EXPECT_NEAR(toneAmplitude(alone, from, 4410, 660), 0.3, 0.02) << "the tone after the damage, at " << from;
    std::vector<ToneSong> songs{flac, toneSong(dir, "b.wav", 2000, 330)};

    PlayerRig rig;
    auto& p = rig.painel;
    for (auto& s : songs) ASSERT_TRUE(addSong(p, s.path)) << s.path;
    EXPECT_EQ(p.Songs[1].Length, 4000);
    p.AMLed1.userClick();
    p.PLAY.userClick();
    ASSERT_TRUE(rig.clock.advanceUntil([&] { return p.MixTimer.interval() == 0; }, 20000));
    const auto out = leftChannel(rig.out());
    std::vector<Placed> placed{{&songs[0], 0}};
    const int64_t onset = firstDepartureWithin(out, placed, 0, 1);
    ASSERT_GT(onset, 0);
    const double late = framesToMs(onset) - (4000 - 1000);
    EXPECT_GE(late, 0.0);
    EXPECT_LE(late, 11.0) << "the next song started " << late << " ms late";
    placed.push_back({&songs[1], onset});
    EXPECT_EQ(firstDepartureWithin(out, placed, 0, 1), -1);
}

// corvane-mix on an extended M3U8 and a PLS of FLAC, Ogg and Opus songs named
// relative to the playlists' folder: the tracklist as the auto-mix plays them.
TEST(FormatsInTheMix, CorvaneMixPlaysOtherPlayersPlaylistsOfCompressedSongs) {
    fixtures::TempDir dir;
    using fixtures::Codec;
    std::filesystem::create_directories(dir.file("lists/sub"));
    ASSERT_TRUE(
        fixtures::writeEncoded(dir.file("lists/a.flac"), cosine(3 * 44100, 2, 44100, 440), 2, 44100, Codec::Flac16));
    ASSERT_TRUE(fixtures::writeEncoded(dir.file("lists/sub/b.ogg"), cosine(2500 * 441 / 10, 2, 44100, 660), 2, 44100,
                                       Codec::Vorbis));
    ASSERT_TRUE(fixtures::writeEncoded(dir.file("c d.opus"), cosine(2 * 48000, 2, 48000, 550), 2, 48000, Codec::Opus));
    const std::string m3u = dir.file("lists/set.m3u8");
    fixtures::writeBytes(m3u, "#EXTM3U\r\n#EXTINF:3,A\r\na.flac\r\n#EXTINF:2,B\r\nsub/b.ogg\r\n");
    const std::string pls = dir.file("lists/more.pls");
    fixtures::writeBytes(pls, "[playlist]\nFile1=../c d.opus\nNumberOfEntries=1\n");
    const std::string out = dir.file("mix.wav");
    const fixtures::Ran ran =
        fixtures::runCommand(std::string(CORVANE_MIX_BIN) + " --mix-time 1000 -o " + fixtures::quote(out) + " " +
                                 fixtures::quote(m3u) + " " + fixtures::quote(pls),
                             "/dev/null");
    const std::string& text = ran.out;
    ASSERT_EQ(ran.status, 0) << text;
    std::vector<std::pair<int64_t, std::string>> list;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        int h = 0, m = 0, sec = 0, ms = 0;
        char name[256] = {};
        if (std::sscanf(line.c_str(), "%d:%d:%d.%d %255[^\n]", &h, &m, &sec, &ms, name) == 5)
            list.push_back({((int64_t{h} * 60 + m) * 60 + sec) * 1000 + ms, name});
    }
    ASSERT_EQ(list.size(), 3u) << text;
    EXPECT_EQ(list[0], (std::pair<int64_t, std::string>{0, "a.flac"}));
    EXPECT_EQ(list[1].second, "b.ogg");
    EXPECT_EQ(list[2].second, "c d.opus");
    EXPECT_NEAR(static_cast<double>(list[1].first), 2000, 11);
    EXPECT_NEAR(static_cast<double>(list[2].first), 2000 + 1500, 22);
    int channels = 0, rate = 0;
    const auto mix = fixtures::readSound(out, channels, rate);
    // Ends with the Opus song: its start plus its two seconds.
    EXPECT_NEAR(static_cast<double>(mix.size()) / 2 / 44100 * 1000, static_cast<double>(list[2].first) + 2000, 30);
}

}  // namespace
