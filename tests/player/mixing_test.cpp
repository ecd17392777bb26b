// The auto-mix, Next, the mix-time LEDs and the master volume, heard in the
// rendered output of the whole player on the virtual clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "player/mixing/Mixing.h"
#include "player/transport/Transport.h"
#include "tests/player/MixSignals.h"
#include "tests/player/PlayerRig.h"
#include "tests/support/CaseNames.h"

using namespace testing_support;

namespace {

constexpr kit::Color kLit = 0x000080FF, kDim = 0x00004080;

bool stoppedByItself(PlayerRig& rig, int64_t maxMs) {
    return rig.clock.advanceUntil([&] { return rig.painel.MixTimer.interval() == 0; }, maxMs);
}

kit::LEDX& ledFor(player::Painel& p, int ms) {
    return ms == 280 ? p.AMLedOff : ms == 1000 ? p.AMLed1 : ms == 2500 ? p.AMLed2 : p.AMLed3;
}

struct MixCase {
    int mixTime;
};

class AutoMixTransitions : public ::testing::TestWithParam<MixCase> {};

TEST_P(AutoMixTransitions, EachSongStartsMixTimeBeforeTheEndOfThePreviousWithNoGap) {
    const int mix = GetParam().mixTime;
    fixtures::TempDir dir;
    std::vector<ToneSong> songs{toneSong(dir, "a.wav", 10000, 440), toneSong(dir, "b.wav", 8000, 660),
                                toneSong(dir, "c.wav", 12000, 990)};
    PlayerRig rig;
    auto& p = rig.painel;
    for (auto& s : songs) ASSERT_TRUE(addSong(p, s.path));
    ledFor(p, mix).userClick();
    ASSERT_EQ(p.MixTime, mix);
    p.PLAY.userClick();
    ASSERT_TRUE(stoppedByItself(rig, 40000));

    auto out = leftChannel(rig.out());
    auto onsets = findOnsets(out, songs);
    ASSERT_EQ(onsets.size(), 3u);
    // Each song starts within one tick after the song before it has passed its
    // length less the mix time (the trigger needs the whole millisecond past it).
    for (size_t k = 1; k < 3; ++k) {
        double late = framesToMs(onsets[k] - onsets[k - 1]) - (songs[k - 1].ms - mix);
        EXPECT_GE(late, 0.0) << "song " << k + 1 << " started before its time";
        EXPECT_LE(late, 11.0) << "song " << k + 1 << " started " << late << " ms late";
    }
    EXPECT_NEAR(framesToMs(onsets[1]), 10000 - mix, 11.0);
    EXPECT_NEAR(framesToMs(onsets[2]), 10000 - mix + 8000 - mix, 22.0);
    // The whole output is the three songs at those onsets, sample for sample:
    // the first one's solo part is its source, nothing is faded, nothing lost.
    std::vector<Placed> placed{{&songs[0], 0}, {&songs[1], onsets[1]}, {&songs[2], onsets[2]}};
    int64_t end = onsets[2] + static_cast<int64_t>(songs[2].mono.size());
    EXPECT_EQ(firstDeparture(out, placed, 0), -1);
    EXPECT_GE(static_cast<int64_t>(out.size()), end) << "the render ended before the third song did";
    EXPECT_LE(longestQuietRun(out, 0, end), kMixRate / 2000) << "silence inside the mix";
    // Stopped as Stop leaves it.
    EXPECT_TRUE(p.WaveMixer.inputStopped(0));
    EXPECT_TRUE(p.WaveMixer.inputStopped(1));
    EXPECT_EQ(p.CurrentSong, 3);
    EXPECT_EQ(p.PlayList.listIndex(), 2);
    EXPECT_EQ(p.PLAY.picture(), p.Icone[0]);
}

std::string caseName(const MixCase& c) { return std::to_string(c.mixTime); }
void PrintTo(const MixCase& c, std::ostream* os) { *os << caseName(c); }

INSTANTIATE_TEST_SUITE_P(MixTimes, AutoMixTransitions,
                         ::testing::Values(MixCase{280}, MixCase{1000}, MixCase{2500}, MixCase{3500}),
                         fixtures::ByCaseName());

// The auto-mix wakes the loop only for what it has to do: a few ticks after
// the start (the preload), none while paused, then ticks again only from just
// before the trigger, which still comes on the tick a tick every 10 ms would
// have found it on.
TEST(AutoMix, TheLoopRestsWhilePausedAndTheTriggerStillLandsOnATick) {
    fixtures::TempDir dir;
    std::vector<ToneSong> songs{toneSong(dir, "a.wav", 10000, 440), toneSong(dir, "b.wav", 4000, 660)};
    PlayerRig rig;
    auto& p = rig.painel;
    for (auto& s : songs) ASSERT_TRUE(addSong(p, s.path));
    int ticks = 0;
    auto tick = p.MixTimer.onTick;
    p.MixTimer.onTick = [&] {
        ++ticks;
        tick();
    };
    p.PLAY.userClick();
    rig.clock.advance(3000);
    p.PAUSE.userClick();
    const int beforePause = ticks;
    rig.clock.advance(2000);
    EXPECT_EQ(ticks, beforePause) << "ticks while paused";
    p.PAUSE.userClick();
    ASSERT_TRUE(rig.clock.advanceUntil([&] { return p.MixStarted; }, 10000));
    const int32_t past = p.AudioFile[p.ActiveDeck]->position() - (10000 - p.MixTime);
    EXPECT_GT(past, 0);
    EXPECT_LE(past, 11);
    ASSERT_TRUE(stoppedByItself(rig, 10000));
}

// Songs at other rates overlap at the same moments as 44.1 kHz ones: the probe,
// the deck's position and the trigger all count in the song's own milliseconds.
// Each song is a quiet tone that opens with 10 ms at full level, so its onset
// stands out even over the song it overlaps.
TEST(AutoMix, SongsAtOtherRatesStartMixTimeBeforeThePreviousOneEnds) {
    struct Song {
        int rate, ms;
    };
    // Each longer than twice the mix time, so every overlap is a full one.
    const std::vector<Song> songs{{48000, 6000}, {22050, 5000}, {96000, 4000}, {8000, 3000}};
    const int mix = 1000;
    fixtures::TempDir dir;
    PlayerRig rig;
    auto& p = rig.painel;
    for (size_t k = 0; k < songs.size(); ++k) {
        const Song& s = songs[k];
        const int64_t frames = int64_t{s.ms} * s.rate / 1000;
        auto signal = fixtures::tone(frames, 2, s.rate, 300.0 + 50.0 * double(k), 0.1f);
        for (int64_t i = 0; i < s.rate / 100; ++i) signal[2 * i] = signal[2 * i + 1] = 0.6f;
        const std::string path = dir.file("s" + std::to_string(k) + ".wav");
        ASSERT_TRUE(fixtures::writeWav(path, signal, 2, s.rate));
        ASSERT_TRUE(addSong(p, path));
        EXPECT_EQ(p.Songs[k + 1].Length, s.ms);
    }
    ledFor(p, mix).userClick();
    p.PLAY.userClick();
    ASSERT_TRUE(stoppedByItself(rig, 30000));

    auto out = leftChannel(rig.out());
    std::vector<int64_t> onsets;
    for (int64_t n = 0; n < static_cast<int64_t>(out.size()); ++n) {
        if (std::abs(out[static_cast<size_t>(n)]) < 0.4 * 32768) continue;
        onsets.push_back(n);
        n += kMixRate / 2;  // past the burst
    }
    ASSERT_EQ(onsets.size(), songs.size());
    EXPECT_LE(onsets[0], 2);
    for (size_t k = 1; k < songs.size(); ++k) {
        double late = framesToMs(onsets[k] - onsets[k - 1]) - (songs[k - 1].ms - mix);
        EXPECT_GE(late, 0.0) << "song " << k + 1 << " started before its time";
        EXPECT_LE(late, 11.0) << "song " << k + 1 << " started " << late << " ms late";
    }
    // The last song plays to its end, its whole length.
    int64_t last = static_cast<int64_t>(out.size()) - 1;
    while (last > 0 && std::abs(out[static_cast<size_t>(last)]) < 64) --last;
    EXPECT_NEAR(framesToMs(last - onsets.back()), songs.back().ms, 2.0);
}

TEST(AutoMix, ShowsTheNewSongAtTheStartAndTakesItsLengthWhenTheOldOneEnds) {
    fixtures::TempDir dir;
    auto a = toneSong(dir, "first.wav", 4000, 440), b = toneSong(dir, "second.wav", 3000, 660);
    PlayerRig rig;
    auto& p = rig.painel;
    addSong(p, a.path);
    addSong(p, b.path);
    p.PLAY.userClick();
    rig.clock.advance(20);
    EXPECT_TRUE(p.NextLoaded);
    EXPECT_EQ(p.AudioFile[1]->fileName(), b.path);
    EXPECT_TRUE(p.WaveMixer.inputStopped(1));
    // At 1.5 s: the overlap.
    ASSERT_TRUE(rig.clock.advanceUntil([&] { return p.MixStarted; }, 2000));
    EXPECT_EQ(p.SongLabel.caption(), "SECOND.WAV");
    EXPECT_EQ(p.LblTempTot.caption(), "00:03");
    EXPECT_EQ(p.CurrentSong, 2);
    EXPECT_EQ(p.PlayList.listIndex(), 1);
    EXPECT_EQ(p.ActiveDeck, 0);
    EXPECT_EQ(p.Slider1.maxValue(), a.ms);
    // Further ticks of the overlap start nothing.
    rig.clock.advance(500);
    EXPECT_EQ(p.CurrentSong, 2);
    // The old song runs out: the decks swap and the slider takes the new length.
    ASSERT_TRUE(rig.clock.advanceUntil([&] { return !p.MixStarted; }, 3000));
    EXPECT_EQ(p.ActiveDeck, 1);
    EXPECT_EQ(p.Slider1.maxValue(), b.ms);
    EXPECT_FALSE(p.NextLoaded);
}

TEST(AutoMix, AFirstSongShorterThanTheMixTimeStartsTheNextOnTheFirstTick) {
    fixtures::TempDir dir;
    std::vector<ToneSong> songs{toneSong(dir, "short.wav", 2000, 440), toneSong(dir, "next.wav", 6000, 660)};
    PlayerRig rig;
    auto& p = rig.painel;
    for (auto& s : songs) addSong(p, s.path);
    ASSERT_EQ(p.MixTime, 2500);
    p.PLAY.userClick();
    ASSERT_TRUE(stoppedByItself(rig, 10000));
    auto out = leftChannel(rig.out());
    auto onsets = findOnsets(out, songs);
    ASSERT_EQ(onsets.size(), 2u);
    EXPECT_LE(framesToMs(onsets[1]), 10.0) << "the first tick preloads and starts at once";
    std::vector<Placed> placed{{&songs[0], 0}, {&songs[1], onsets[1]}};
    EXPECT_EQ(firstDeparture(out, placed, 0), -1);
    EXPECT_GE(static_cast<int64_t>(out.size()), onsets[1] + static_cast<int64_t>(songs[1].mono.size()));
}

TEST(AutoMix, ASongShorterThanTheMixTimeInTheMiddleLetsTheOldSongPlayOut) {
    // b runs out inside a's overlap: a must not be cut, and c follows b.
    fixtures::TempDir dir;
    std::vector<ToneSong> songs{toneSong(dir, "a.wav", 10000, 440), toneSong(dir, "b.wav", 2000, 660),
                                toneSong(dir, "c.wav", 6000, 990)};
    PlayerRig rig;
    auto& p = rig.painel;
    for (auto& s : songs) addSong(p, s.path);
    p.PLAY.userClick();
    ASSERT_TRUE(stoppedByItself(rig, 30000));
    auto out = leftChannel(rig.out());
    auto onsets = findOnsets(out, songs);
    ASSERT_EQ(onsets.size(), 3u);
    EXPECT_NEAR(framesToMs(onsets[1]), 7500, 11.0);
    // c starts within a tick of b's end, while a still plays.
    EXPECT_NEAR(framesToMs(onsets[2] - onsets[1]), 2000, 11.0);
    std::vector<Placed> placed{{&songs[0], 0}, {&songs[1], onsets[1]}, {&songs[2], onsets[2]}};
    EXPECT_EQ(firstDeparture(out, placed, 0), -1);
    EXPECT_GE(static_cast<int64_t>(out.size()), onsets[2] + static_cast<int64_t>(songs[2].mono.size()));
    EXPECT_EQ(p.PlayList.listIndex(), 2);
}

// A song cut to half its length after it was added ends long before its
// probed length: its deck learns the real end about 1.5 s ahead, so the next
// song still starts the mix time before it, and the playlist plays on.
TEST(AutoMix, ASongEndingBeforeItsProbedLengthStillOverlapsTheNextAndThePlaylistPlaysOn) {
    fixtures::TempDir dir;
    std::vector<ToneSong> songs{toneSong(dir, "a.wav", 4000, 440), toneSong(dir, "b.wav", 4000, 660),
                                toneSong(dir, "c.wav", 4000, 990), toneSong(dir, "d.wav", 3000, 330)};
    PlayerRig rig;
    auto& p = rig.painel;
    for (auto& s : songs) ASSERT_TRUE(addSong(p, s.path));
    p.AMLed1.userClick();
    // 44-byte header, then two seconds of c.
    std::filesystem::resize_file(songs[2].path, 44 + 2000 * 44100 / 1000 * 4);
    songs[2].mono.resize(2000 * 44100 / 1000);
    p.PLAY.userClick();
    ASSERT_TRUE(stoppedByItself(rig, 20000)) << "the player never got past the cut song";
    rig.clock.advance(500);
    auto out = leftChannel(rig.out());
    auto onsets = findOnsets(out, songs);
    ASSERT_EQ(onsets.size(), 4u);
    EXPECT_NEAR(framesToMs(onsets[2] - onsets[1]), 3000, 11.0);
    // d starts the mix time before c's real end, within a tick.
    int64_t cEnd = onsets[2] + static_cast<int64_t>(songs[2].mono.size());
    double overlap = framesToMs(cEnd - onsets[3]);
    EXPECT_LE(overlap, 1000.0);
    EXPECT_GE(overlap, 989.0);
    std::vector<Placed> placed{{&songs[0], 0}, {&songs[1], onsets[1]}, {&songs[2], onsets[2]}, {&songs[3], onsets[3]}};
    EXPECT_EQ(firstDeparture(out, placed, 0), -1);
    EXPECT_GE(static_cast<int64_t>(out.size()), onsets[3] + static_cast<int64_t>(songs[3].mono.size()));
    EXPECT_EQ(p.CurrentSong, 4);
    EXPECT_EQ(p.PlayList.listIndex(), 3);
    EXPECT_EQ(p.SongLabel.caption(), "D.WAV");
}

// Where `cut` (heard from frame 0) stops in the output, given the song that
// follows it: the first frame the two together no longer explain.
int64_t heardEnd(const std::vector<int16_t>& out, const ToneSong& cut, const ToneSong& next, int64_t nextOnset) {
    for (int64_t n = nextOnset; n < static_cast<int64_t>(out.size()); ++n) {
        const int64_t k = n - nextOnset;
        const int32_t rest = out[static_cast<size_t>(n)] -
                             (k < static_cast<int64_t>(next.mono.size()) ? next.mono[static_cast<size_t>(k)] : 0);
        if (n >= static_cast<int64_t>(cut.mono.size()) || rest != cut.mono[static_cast<size_t>(n)]) return n;
    }
    return static_cast<int64_t>(out.size());
}

struct CutCase {
    const char* name;
    int mixTime;
    int playingAtMs;  // when the file is cut: -1 after it was added, before Play
    int keepMs;       // what the file keeps
    double minOverlapMs, maxOverlapMs;
};

class CutFirstSong : public ::testing::TestWithParam<CutCase> {};

// The first song's file ends before the length it was listed with: the next
// song starts the mix time before the first one's real end (within a tick),
// or, when its deck learns that end later than the mix time before it, as
// soon as it does; never after a gap.
TEST_P(CutFirstSong, TheNextSongOverlapsItsRealEndWithNoGap) {
    const CutCase& c = GetParam();
    fixtures::TempDir dir;
    std::vector<ToneSong> songs{toneSong(dir, "a.wav", 10000, 440), toneSong(dir, "b.wav", 6000, 660)};
    PlayerRig rig;
    auto& p = rig.painel;
    for (auto& s : songs) ASSERT_TRUE(addSong(p, s.path));
    ledFor(p, c.mixTime).userClick();
    ASSERT_EQ(p.MixTime, c.mixTime);
    const auto cut = [&] { std::filesystem::resize_file(songs[0].path, 44 + int64_t{c.keepMs} * 44100 / 1000 * 4); };
    if (c.playingAtMs < 0) cut();
    p.PLAY.userClick();
    if (c.playingAtMs >= 0) {
        ASSERT_TRUE(rig.clock.advanceUntil([&] { return p.AudioFile[0]->position() >= c.playingAtMs; }, 20000));
        cut();
    }
    ASSERT_TRUE(stoppedByItself(rig, 30000));
    auto out = leftChannel(rig.out());
    auto onsets = findOnsets(out, songs);
    ASSERT_EQ(onsets.size(), 2u);
    const int64_t aEnd = heardEnd(out, songs[0], songs[1], onsets[1]);
    // Cut before it was opened, it ends where the file does; cut while
    // playing, where its loader had already decoded to.
    if (c.playingAtMs < 0) EXPECT_EQ(aEnd, int64_t{c.keepMs} * 44100 / 1000);
    EXPECT_GE(framesToMs(aEnd), c.keepMs);
    EXPECT_LT(framesToMs(aEnd), 10000.0);
    const double overlap = framesToMs(aEnd - onsets[1]);
    EXPECT_GE(overlap, c.minOverlapMs);
    EXPECT_LE(overlap, c.maxOverlapMs);
    // Nothing else: a until its real end, b whole from its onset.
    songs[0].mono.resize(static_cast<size_t>(aEnd));
    std::vector<Placed> placed{{&songs[0], 0}, {&songs[1], onsets[1]}};
    EXPECT_EQ(firstDeparture(out, placed, 0), -1);
    EXPECT_GE(static_cast<int64_t>(out.size()), onsets[1] + static_cast<int64_t>(songs[1].mono.size()));
}

void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Cuts, CutFirstSong,
                         ::testing::Values(
                             // Cut after it was added, to 6 s.
                             CutCase{"AfterItWasAdded", 1000, -1, 6000, 989.0, 1000.0},
                             // Cut at 5 s played to 5.5 s: less than the mix time left.
                             CutCase{"WhilePlayingToLessThanTheMixTimeAhead", 1000, 5000, 5500, 989.0, 1000.0},
                             CutCase{"AfterItWasAddedWithTheLongestMixTime", 3500, -1, 6000, 3489.0, 3500.0},
                             // A mix time longer than the end's notice (1.1 s): the next song starts on
                             // the first tick after it.
                             CutCase{"WhilePlayingWithAMixTimeLongerThanTheNotice", 3500, 3000, 3200, 1090.0, 1100.0}),
                         [](const ::testing::TestParamInfo<CutCase>& i) { return std::string(i.param.name); });

TEST(AutoMix, WithTheLastEntrySelectedTheSongPlaysOutAndThePlayerStopsAsStopDoes) {
    fixtures::TempDir dir;
    std::vector<ToneSong> songs{toneSong(dir, "a.wav", 3000, 440), toneSong(dir, "b.wav", 3000, 660)};
    PlayerRig rig;
    auto& p = rig.painel;
    for (auto& s : songs) addSong(p, s.path);
    p.PLAY.userClick();
    rig.clock.advance(100);
    p.PlayList.userSelect(1);
    ASSERT_TRUE(stoppedByItself(rig, 5000));
    rig.clock.advance(1000);
    auto out = leftChannel(rig.out());
    // Only the first song, then silence.
    std::vector<Placed> placed{{&songs[0], 0}};
    EXPECT_EQ(firstDeparture(out, placed, 0), -1);
    EXPECT_GE(static_cast<int64_t>(out.size()), static_cast<int64_t>(songs[0].mono.size()) + kMixRate / 2);
    EXPECT_EQ(p.MixTimer.interval(), 0);
    EXPECT_TRUE(p.WaveMixer.inputStopped(0));
    EXPECT_TRUE(p.WaveMixer.inputStopped(1));
    EXPECT_FALSE(p.MixStarted);
    EXPECT_FALSE(p.NextLoaded);
    EXPECT_EQ(p.LblPosition.caption(), "00:00");
    EXPECT_EQ(p.PLAY.picture(), p.Icone[0]);
    EXPECT_EQ(p.STOPBtn.picture(), p.Icone[5]);
    EXPECT_EQ(p.Slider1.value(), 0);
}

TEST(AutoMix, AnEmptyPlaylistNeverStartsATransition) {
    PlayerRig rig;
    auto& p = rig.painel;
    p.MixTimer.setInterval(10);  // as if playing: the tick must cope with no rows
    rig.clock.advance(100);
    EXPECT_FALSE(p.MixStarted);
    EXPECT_TRUE(p.WaveMixer.inputStopped(0));
    EXPECT_TRUE(p.WaveMixer.inputStopped(1));
}

// ---- Next

struct NextRig {
    fixtures::TempDir dir;
    std::vector<ToneSong> songs{toneSong(dir, "a.wav", 10000, 440), toneSong(dir, "b.wav", 8000, 660),
                                toneSong(dir, "c.wav", 12000, 990)};
    PlayerRig rig;
    player::Painel& p = rig.painel;
    NextRig() {
        for (auto& s : songs) addSong(p, s.path);
        p.PLAY.userClick();
    }
};

TEST(Next, StartsTheNextSongAtOnceAndTheOldOneIsGoneWithinFourSeconds) {
    NextRig r;
    auto& p = r.p;
    r.rig.clock.advance(3000);
    p.NextBtn.userClick();
    EXPECT_EQ(p.SongLabel.caption(), "B.WAV");
    EXPECT_EQ(p.LblTempTot.caption(), "00:08");
    EXPECT_EQ(p.CurrentSong, 2);
    EXPECT_EQ(p.PlayList.listIndex(), 1);
    EXPECT_FALSE(p.NextBtn.enabled());
    EXPECT_EQ(p.NextBtn.backColor(), 0x00C0C0C0u);
    EXPECT_FALSE(p.UpList.enabled());
    EXPECT_FALSE(p.DownList.enabled());

    r.rig.clock.advance(3900);
    EXPECT_FALSE(p.NextBtn.enabled()) << "re-armed before the old song ended";
    ASSERT_TRUE(r.rig.clock.advanceUntil([&] { return p.NextBtn.enabled(); }, 200));
    EXPECT_EQ(p.NextBtn.backColor(), 0x00FF8080u);
    EXPECT_TRUE(p.UpList.enabled());
    EXPECT_TRUE(p.DownList.enabled());
    EXPECT_EQ(p.ActiveDeck, 1);

    ASSERT_TRUE(stoppedByItself(r.rig, 30000));
    auto out = leftChannel(r.rig.out());
    // Until the click the first song alone; then the second song from its start.
    int64_t click = 3000 * kMixRate / 1000;
    std::vector<Placed> first{{&r.songs[0], 0}};
    int64_t onset = firstDeparture(out, first, 0);
    ASSERT_GT(onset, 0);
    EXPECT_NEAR(framesToMs(onset), framesToMs(click), 10.0);
    // From four seconds after the click only the second song is heard, exactly.
    std::vector<Placed> second{{&r.songs[1], onset}};
    int64_t gone = onset + 4000 * kMixRate / 1000;
    int64_t departs = firstDeparture(out, second, gone);
    EXPECT_GE(departs, onset + (r.songs[1].ms - 2500) * kMixRate / 1000)
        << "something other than the second song was heard at " << framesToMs(departs) << " ms";
    // ... while just after the click the first song still sounds with it.
    EXPECT_NE(firstDeparture(out, second, onset + kMixRate / 10), -1);
    EXPECT_LT(firstDeparture(out, second, onset + kMixRate / 10), onset + kMixRate / 5);
    // And the auto-mix carries on: the third song 2.5 s before the second ends.
    double third = framesToMs(departs);
    EXPECT_GE(third, framesToMs(onset) + 8000 - 2500);
    EXPECT_LE(third, framesToMs(onset) + 8000 - 2500 + 10);
}

TEST(Next, IsRefusedDuringAnAutomaticOverlap) {
    NextRig r;
    auto& p = r.p;
    ASSERT_TRUE(r.rig.clock.advanceUntil([&] { return p.MixStarted; }, 9000));
    r.rig.clock.advance(100);
    p.NextBtn.userClick();
    EXPECT_EQ(p.CurrentSong, 2);
    EXPECT_EQ(p.PlayList.listIndex(), 1);
    EXPECT_EQ(p.SongLabel.caption(), "B.WAV");
    EXPECT_TRUE(p.NextBtn.enabled());
    // The third song still comes at its own time.
    ASSERT_TRUE(stoppedByItself(r.rig, 30000));
    auto out = leftChannel(r.rig.out());
    auto onsets = findOnsets(out, r.songs);
    ASSERT_EQ(onsets.size(), 3u);
    EXPECT_NEAR(framesToMs(onsets[2] - onsets[1]), 8000 - 2500, 10.0);
}

TEST(Next, DoesNothingOnTheLastSongWhereverTheSelectionIs) {
    fixtures::TempDir dir;
    auto a = toneSong(dir, "a.wav", 1000, 440), b = toneSong(dir, "b.wav", 3000, 660);
    PlayerRig rig;
    auto& p = rig.painel;
    addSong(p, a.path);
    addSong(p, b.path);
    p.PLAY.userClick();
    ASSERT_TRUE(rig.clock.advanceUntil([&] { return p.CurrentSong == 2 && !p.MixStarted; }, 3000));
    for (int selection : {1, 0}) {
        p.PlayList.userSelect(selection);
        std::string label = p.SongLabel.caption();
        p.NextBtn.userClick();
        EXPECT_TRUE(p.NextBtn.enabled()) << "selection " << selection;
        EXPECT_EQ(p.CurrentSong, 2);
        EXPECT_EQ(p.PlayList.listIndex(), selection);
        EXPECT_EQ(p.SongLabel.caption(), label);
    }
}

TEST(Next, FromAnotherSelectionStartsTheSongAfterThePlayingOne) {
    NextRig r;
    auto& p = r.p;
    r.rig.clock.advance(1000);
    p.PlayList.userSelect(2);
    p.NextBtn.userClick();
    EXPECT_EQ(p.PlayList.listIndex(), 1);
    EXPECT_EQ(p.CurrentSong, 2);
    EXPECT_EQ(p.SongLabel.caption(), "B.WAV");
    EXPECT_EQ(p.AudioFile[1]->fileName(), r.songs[1].path);
    EXPECT_FALSE(p.WaveMixer.inputStopped(1));
}

// Right after a run-out the idle deck still holds the song now playing (the
// notification loads the selected entry there) until the next tick preloads.
TEST(Next, RightAfterARunOutStartsTheFollowingSongNotThePlayingOneAgain) {
    NextRig r;
    auto& p = r.p;
    ASSERT_TRUE(r.rig.clock.advanceUntil([&] { return p.CurrentSong == 2 && !p.MixStarted && !p.NextLoaded; }, 12000))
        << "the run-out and the preload fell in the same millisecond";
    int64_t clickMs = r.rig.clock.nowMs();
    int started = p.idleDeck();
    p.NextBtn.userClick();
    EXPECT_EQ(p.CurrentSong, 3);
    EXPECT_EQ(p.SongLabel.caption(), "C.WAV");
    EXPECT_EQ(p.AudioFile[started]->fileName(), r.songs[2].path);
    ASSERT_TRUE(stoppedByItself(r.rig, 30000));
    auto onsets = findOnsets(leftChannel(r.rig.out()), r.songs);
    ASSERT_EQ(onsets.size(), 3u);
    EXPECT_NEAR(framesToMs(onsets[2]), static_cast<double>(clickMs), 10.0);
}

// Stop during Next's change-over halts the outgoing song before its run-out,
// which is what re-arms Next: Next must work again once playing resumes.
TEST(Next, WorksAgainAfterAStopDuringItsChangeOver) {
    NextRig r;
    auto& p = r.p;
    r.rig.clock.advance(3000);
    p.NextBtn.userClick();
    r.rig.clock.advance(500);
    p.STOPBtn.userClick();
    EXPECT_TRUE(p.NextBtn.enabled());
    EXPECT_EQ(p.NextBtn.backColor(), 0x00FF8080u);
    EXPECT_TRUE(p.UpList.enabled());
    EXPECT_TRUE(p.DownList.enabled());

    r.rig.clock.advance(1000);
    p.PLAY.userClick();  // the second song, selected by Next, from its start
    r.rig.clock.advance(1500);
    const int64_t clickMs = r.rig.clock.nowMs();
    p.NextBtn.userClick();
    EXPECT_EQ(p.CurrentSong, 3);
    EXPECT_EQ(p.SongLabel.caption(), "C.WAV");
    r.rig.clock.advance(1000);

    const auto& out = r.rig.out();
    std::vector<double> left(out.size() / 2);
    for (size_t i = 0; i < left.size(); ++i) left[i] = out[2 * i] / 32768.0;
    auto heard = [&](double hz, int64_t fromMs) {
        return toneAmplitude(left, fromMs * kMixRate / 1000, 200 * kMixRate / 1000, hz);
    };
    // The third song is heard from the click, long before the auto-mix would bring it.
    EXPECT_LT(heard(990, clickMs - 300), 0.01);
    EXPECT_GT(heard(990, clickMs + 50), 0.25);
}

// ---- Mix-time LEDs

struct LedCase {
    int lit;      // the LED lit before the click
    int clicked;  // the LED clicked
    int expected;
};

class MixTimeLeds : public ::testing::TestWithParam<LedCase> {};

TEST_P(MixTimeLeds, AClickLightsItsTimeOrFallsBackToTwoAndAHalfSeconds) {
    auto c = GetParam();
    PlayerRig rig;
    auto& p = rig.painel;
    if (c.lit != 2500) ledFor(p, c.lit).userClick();
    ASSERT_EQ(p.MixTime, c.lit);
    ledFor(p, c.clicked).userClick();
    EXPECT_EQ(p.MixTime, c.expected);
    for (int ms : {280, 1000, 2500, 3500})
        EXPECT_EQ(ledFor(p, ms).ledColor(), ms == c.expected ? kLit : kDim) << "LED of " << ms;
}

std::string caseName(const LedCase& c) { return "Lit" + std::to_string(c.lit) + "Click" + std::to_string(c.clicked); }
void PrintTo(const LedCase& c, std::ostream* os) { *os << caseName(c); }

INSTANTIATE_TEST_SUITE_P(Table, MixTimeLeds,
                         ::testing::Values(LedCase{2500, 3500, 3500}, LedCase{2500, 280, 280},
                                           LedCase{2500, 1000, 1000}, LedCase{2500, 2500, 2500},
                                           LedCase{280, 280, 2500}, LedCase{1000, 1000, 2500},
                                           LedCase{3500, 3500, 2500}, LedCase{280, 3500, 3500}, LedCase{1000, 280, 280},
                                           LedCase{3500, 2500, 2500}),
                         fixtures::ByCaseName());

// ---- Master volume

struct GaugeCase {
    int32_t wheel;
    int gauge;
};

class VolumeGauge : public ::testing::TestWithParam<GaugeCase> {};

TEST_P(VolumeGauge, SetsTheMixerAndRoundsTheGaugeHalvesToEven) {
    PlayerRig rig;
    auto& p = rig.painel;
    p.Volume.userTurn(GetParam().wheel);
    EXPECT_EQ(p.WaveMixer.volume(), GetParam().wheel);
    EXPECT_EQ(p.MeterVol.progress(), GetParam().gauge);
}

std::string caseName(const GaugeCase& c) { return "Wheel" + std::to_string(c.wheel); }
void PrintTo(const GaugeCase& c, std::ostream* os) { *os << caseName(c); }

INSTANTIATE_TEST_SUITE_P(Table, VolumeGauge,
                         ::testing::Values(GaugeCase{32768, 100}, GaugeCase{0, 0}, GaugeCase{16384, 50},
                                           GaugeCase{4096, 12}, GaugeCase{12288, 38}, GaugeCase{20480, 62},
                                           GaugeCase{28672, 88}, GaugeCase{164, 1}),
                         fixtures::ByCaseName());

TEST(Volume, AQuarterTurnIsHeardAtAQuarterLevel) {
    fixtures::TempDir dir;
    auto a = toneSong(dir, "a.wav", 1000, 440);
    PlayerRig rig;
    auto& p = rig.painel;
    addSong(p, a.path);
    p.Volume.userTurn(8192);
    p.PLAY.userClick();
    ASSERT_TRUE(stoppedByItself(rig, 3000));
    auto out = leftChannel(rig.out());
    ASSERT_GE(out.size(), a.mono.size());
    int worst = 0;
    for (size_t n = 1000; n < a.mono.size(); ++n)
        worst = std::max(worst, std::abs(out[n] - static_cast<int>(std::lround(a.mono[n] / 4.0))));
    EXPECT_LE(worst, 1);
}

// A song as long as the mix time (or a little shorter or longer) is within the
// mix time of its end before the song it overlaps has run out: the song after
// it starts on the very frame the first of the two decks frees, so the mix
// never falls silent, and every song plays whole.
struct ShortMiddleCase {
    int mixTime, msB;
};

class ASongAsLongAsTheMixTime : public ::testing::TestWithParam<ShortMiddleCase> {};

TEST_P(ASongAsLongAsTheMixTime, TheSongAfterItStartsAsTheFirstDeckFrees) {
    const auto [mix, msB] = GetParam();
    fixtures::TempDir dir;
    std::vector<ToneSong> songs{toneSong(dir, "a.wav", 6000, 440), toneSong(dir, "b.wav", msB, 660),
                                toneSong(dir, "c.wav", 4000, 990), toneSong(dir, "d.wav", 4000, 550)};
    PlayerRig rig;
    auto& p = rig.painel;
    for (auto& s : songs) ASSERT_TRUE(addSong(p, s.path));
    ledFor(p, mix).userClick();
    p.PLAY.userClick();
    ASSERT_TRUE(stoppedByItself(rig, 20000));

    auto out = leftChannel(rig.out());
    auto onsets = findOnsets(out, songs);
    ASSERT_EQ(onsets.size(), 4u);
    EXPECT_NEAR(framesToMs(onsets[1]), 6000 - mix, 11.0);
    const int64_t endA = static_cast<int64_t>(songs[0].mono.size());
    const int64_t endB = onsets[1] + static_cast<int64_t>(songs[1].mono.size());
    EXPECT_EQ(onsets[2], std::min(endA, endB))
        << "c starts " << framesToMs(onsets[2] - std::min(endA, endB)) << " ms after the first deck freed";
    double late = framesToMs(onsets[3] - onsets[2]) - (4000 - mix);
    EXPECT_GE(late, 0.0);
    EXPECT_LE(late, 11.0);
    std::vector<Placed> placed{{&songs[0], 0}, {&songs[1], onsets[1]}, {&songs[2], onsets[2]}, {&songs[3], onsets[3]}};
    const int64_t end = onsets[3] + static_cast<int64_t>(songs[3].mono.size());
    EXPECT_EQ(firstDeparture(out, placed, 0), -1);
    EXPECT_GE(static_cast<int64_t>(out.size()), end);
    EXPECT_LE(longestQuietRun(out, 0, end), kMixRate / 2000) << "silence inside the mix";
    EXPECT_EQ(p.CurrentSong, 4);
    EXPECT_EQ(p.PlayList.listIndex(), 3);
}

std::string caseName(const ShortMiddleCase& c) { return std::to_string(c.msB) + "msAt" + std::to_string(c.mixTime); }
void PrintTo(const ShortMiddleCase& c, std::ostream* os) { *os << caseName(c); }

INSTANTIATE_TEST_SUITE_P(Table, ASongAsLongAsTheMixTime,
                         ::testing::Values(ShortMiddleCase{280, 280}, ShortMiddleCase{1000, 1000},
                                           ShortMiddleCase{1000, 995}, ShortMiddleCase{1000, 1004},
                                           ShortMiddleCase{1000, 600}, ShortMiddleCase{2500, 2500},
                                           ShortMiddleCase{3500, 3500}),
                         fixtures::ByCaseName());

// Previous in an overlap whose next song is chained behind the outgoing deck:
// the halt drops the chain, and the playlist goes on from the song started.
TEST(ASongAsLongAsTheMixTime, PreviousInItsOverlapLeavesThePlaylistGoingOn) {
    fixtures::TempDir dir;
    std::vector<ToneSong> songs{toneSong(dir, "a.wav", 6000, 440), toneSong(dir, "b.wav", 1000, 660),
                                toneSong(dir, "c.wav", 3000, 990), toneSong(dir, "d.wav", 3000, 550)};
    PlayerRig rig;
    auto& p = rig.painel;
    for (auto& s : songs) ASSERT_TRUE(addSong(p, s.path));
    ledFor(p, 1000).userClick();
    p.PLAY.userClick();
    ASSERT_TRUE(rig.clock.advanceUntil([&] { return p.ChainedDeck >= 0; }, 6000));
    EXPECT_EQ(p.ChainedDeck, p.ActiveDeck) << "a frees first";
    const int64_t previousAt = rig.clock.nowMs();
    player::previousSong(p);
    ASSERT_TRUE(rig.clock.advanceUntil([&] { return !p.MixStarted; }, 5000));
    // a starts again 50 ms after Previous; b follows it the mix time before its end.
    ASSERT_TRUE(rig.clock.advanceUntil([&] { return p.MixStarted; }, 7000));
    EXPECT_NEAR(static_cast<double>(rig.clock.nowMs() - previousAt), 50 + 6000 - 1000, 20.0);
    ASSERT_TRUE(stoppedByItself(rig, 30000));
    EXPECT_EQ(p.CurrentSong, 4);
    // The song before b (a) again, then b, c and d: every one of them heard.
    auto out = leftChannel(rig.out());
    EXPECT_LE(longestQuietRun(out, 0, static_cast<int64_t>(out.size()) - kMixRate / 100), kMixRate / 100);
}

// An edit in such an overlap, with the song after the short one chained or
// not yet there: the song that follows is the edited list's, still on the
// frame the first deck frees.
struct ChainedEditCase {
    std::string name;
    int listed;              // songs listed at Play
    int edit;                // 0: remove row 2, 1: move row 3 up, 2: hand over song 3 (c)
    std::vector<int> heard;  // 0 a, 1 b, 2 c, 3 d
};

class EditsInAShortSongsOverlap : public ::testing::TestWithParam<ChainedEditCase> {};

TEST_P(EditsInAShortSongsOverlap, TheEditedListFollowsAsTheFirstDeckFrees) {
    const ChainedEditCase& c = GetParam();
    fixtures::TempDir dir;
    std::vector<ToneSong> songs{toneSong(dir, "a.wav", 6000, 440), toneSong(dir, "b.wav", 1000, 660),
                                toneSong(dir, "c.wav", 3000, 990), toneSong(dir, "d.wav", 3000, 550)};
    PlayerRig rig;
    auto& p = rig.painel;
    for (int k = 0; k < c.listed; ++k) ASSERT_TRUE(addSong(p, songs[static_cast<size_t>(k)].path));
    ledFor(p, 1000).userClick();
    p.PLAY.userClick();
    ASSERT_TRUE(rig.clock.advanceUntil([&] { return p.MixStarted; }, 6000));
    rig.clock.advance(100);
    if (c.edit == 0) p.PlayList.userDoubleClick(2);
    if (c.edit == 1) {
        p.PlayList.setListIndex(3);
        p.UpList.userClick();
    }
    if (c.edit == 2) ASSERT_EQ(player::OpenPaths(p, {songs[2].path}), 1);
    ASSERT_TRUE(stoppedByItself(rig, 20000));

    std::vector<ToneSong> heard;
    for (int k : c.heard) heard.push_back(songs[static_cast<size_t>(k)]);
    auto out = leftChannel(rig.out());
    auto onsets = findOnsets(out, heard);
    ASSERT_EQ(onsets.size(), heard.size());
    const int64_t endA = static_cast<int64_t>(songs[0].mono.size());
    EXPECT_EQ(onsets[2], std::min(endA, onsets[1] + static_cast<int64_t>(songs[1].mono.size())));
    std::vector<Placed> placed;
    for (size_t k = 0; k < heard.size(); ++k) placed.push_back({&heard[k], onsets[k]});
    EXPECT_EQ(firstDeparture(out, placed, 0), -1);
    const int64_t end = onsets.back() + static_cast<int64_t>(heard.back().mono.size());
    EXPECT_LE(longestQuietRun(out, 0, end), kMixRate / 2000) << "silence inside the mix";
}

std::string caseName(const ChainedEditCase& c) { return c.name; }
void PrintTo(const ChainedEditCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Table, EditsInAShortSongsOverlap,
                         ::testing::Values(ChainedEditCase{"RemoveTheChainedSong", 4, 0, {0, 1, 3}},
                                           ChainedEditCase{"MoveTheLastSongUp", 4, 1, {0, 1, 3, 2}},
                                           ChainedEditCase{"AddASongAfterTheLast", 2, 2, {0, 1, 2}}),
                         fixtures::ByCaseName());

}  // namespace
