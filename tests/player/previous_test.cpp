// Previous and a chosen row started at once (the bus's GoTo), heard in the
// rendered output of the whole player on the virtual clock; and the pitch set
// from the program, as the bus's Rate sets it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "player/mixing/Mixing.h"
#include "player/shell/WaysIn.h"
#include "tests/player/MixSignals.h"
#include "tests/player/PlayerRig.h"
#include "tests/player/SongFixtures.h"
#include "tests/support/CaseNames.h"

using namespace testing_support;

namespace {

// Songs of 8 s whose first 2 s are at one frequency and the rest at another,
// so that the output tells which song plays and whether from its start.
struct TwoPart {
    double startHz, restHz;
};
const TwoPart kSongs[] = {{300, 500}, {700, 900}, {1100, 1300}};

std::string twoPartSong(const fixtures::TempDir& dir, const std::string& name, TwoPart t) {
    auto a = fixtures::tone(2 * kMixRate, 2, kMixRate, t.startHz, 0.3f);
    auto b = fixtures::tone(6 * kMixRate, 2, kMixRate, t.restHz, 0.3f);
    a.insert(a.end(), b.begin(), b.end());
    std::string path = dir.file(name);
    fixtures::writeWav(path, a, 2, kMixRate);
    return path;
}

struct Rig {
    fixtures::TempDir dir;
    PlayerRig rig;
    player::Painel& p = rig.painel;
    Rig() {
        const char* names[] = {"one.wav", "two.wav", "three.wav"};
        for (int k = 0; k < 3; ++k) addSong(p, twoPartSong(dir, names[k], kSongs[k]));
    }
    // Plays row `row` from its start and lets `ms` go by.
    void playFrom(int row, int ms) {
        p.PlayList.setListIndex(row);
        p.PLAY.userClick();
        rig.clock.advance(ms);
    }
    // The amplitude of a frequency heard over `ms` from `fromMs` on.
    double heard(double hz, int64_t fromMs, int64_t ms = 200) {
        const auto& out = rig.out();
        std::vector<double> left(out.size() / 2);
        for (size_t i = 0; i < left.size(); ++i) left[i] = out[2 * i] / 32768.0;
        int64_t from = fromMs * kMixRate / 1000, count = ms * kMixRate / 1000;
        if (from + count > static_cast<int64_t>(left.size())) return -1;
        return toneAmplitude(left, from, count, hz);
    }
    // The largest change from one sample to the next, 0..2.
    double largestStep(int64_t fromMs, int64_t toMs) {
        const auto& out = rig.out();
        double most = 0;
        for (size_t n = 2 * static_cast<size_t>(fromMs * kMixRate / 1000) + 2;
             n < out.size() && n < 2 * static_cast<size_t>(toMs * kMixRate / 1000); n += 2)
            most = std::max(most, std::abs(out[n] - out[n - 2]) / 32768.0);
        return most;
    }
};

struct PreviousCase {
    const char* name;
    int row;          // the row played
    int afterMs;      // when Previous is pressed
    bool canGo;       // CanGoPrevious then
    int startsRow;    // the row heard from its start afterwards; -1: nothing changes
    bool changeOver;  // as Next: the old song fades out within 4 s
};
void PrintTo(const PreviousCase& c, std::ostream* os) { *os << c.name; }

class Previous : public ::testing::TestWithParam<PreviousCase> {};

TEST_P(Previous, GoesBackARowEarlyInASongAndRestartsItLater) {
    const PreviousCase& c = GetParam();
    Rig t;
    auto& p = t.p;
    t.playFrom(c.row, c.afterMs);
    EXPECT_EQ(player::canGoPrevious(p), c.canGo);
    const int64_t at = t.rig.clock.nowMs();
    const int16_t before = p.CurrentSong;
    // The media key does what the bus's Previous does.
    EXPECT_TRUE(p.window.userKey({kit::KeyPress::MediaPrevious}));
    t.rig.clock.advance(600);
    if (c.startsRow < 0) {
        // The song goes on where it was.
        EXPECT_EQ(p.CurrentSong, before);
        EXPECT_NEAR(t.heard(kSongs[c.row].startHz, at + 300), 0.3, 0.02);
        EXPECT_TRUE(p.NextBtn.enabled());
        return;
    }
    const TwoPart& starts = kSongs[c.startsRow];
    EXPECT_EQ(p.CurrentSong, c.startsRow + 1);
    EXPECT_EQ(p.PlayList.listIndex(), c.startsRow);
    const char* const labels[] = {"ONE.WAV", "TWO.WAV", "THREE.WAV"};
    EXPECT_EQ(p.SongLabel.caption(), labels[c.startsRow]);
    // Heard from its start at once (after the 6 ms of a seek's ramp or the next block).
    EXPECT_NEAR(t.heard(starts.startHz, at + 20, 300), 0.3, 0.03);
    EXPECT_LT(t.heard(starts.restHz, at + 20, 300), 0.01);
    EXPECT_EQ(p.NextBtn.enabled(), !c.changeOver);
    if (!c.changeOver) return;
    // The song it left fades out (equal power, 4 s) and is gone after it, the
    // buttons come back as after Next, and the playlist plays on from the row.
    const TwoPart& left = kSongs[c.row];
    EXPECT_GT(t.heard(left.startHz, at + 20, 300) + t.heard(left.restHz, at + 20, 300), 0.2);
    t.rig.clock.advance(3800);
    EXPECT_LT(t.heard(left.startHz, at + 4100) + t.heard(left.restHz, at + 4100), 0.003);
    EXPECT_NEAR(t.heard(starts.restHz, at + 4100), 0.3, 0.02);
    EXPECT_TRUE(p.NextBtn.enabled());
    EXPECT_EQ(p.NextBtn.backColor(), 0x00FF8080u);
    EXPECT_TRUE(p.UpList.enabled());
    // 8 s less the 2.5 s mix time after it started: the row after follows.
    const TwoPart& following = kSongs[c.startsRow + 1];
    t.rig.clock.advance(1700 + 700);
    EXPECT_EQ(p.CurrentSong, c.startsRow + 2);
    EXPECT_NEAR(t.heard(following.startHz, at + 5500 + 100), 0.3, 0.03);
}

const PreviousCase kPreviousCases[] = {
    {"EarlyInTheSecondStartsTheFirst", 1, 1000, true, 0, true},
    {"EarlyInTheThirdStartsTheSecond", 2, 2900, true, 1, true},
    {"LateInTheSecondRestartsIt", 1, 5000, true, 1, false},
    {"JustPastThreeSecondsRestarts", 1, 3100, true, 1, false},
    {"LateInTheFirstRestartsIt", 0, 4000, true, 0, false},
    {"EarlyInTheFirstDoesNothing", 0, 1000, false, -1, false},
};

INSTANTIATE_TEST_SUITE_P(Mixing, Previous, ::testing::ValuesIn(kPreviousCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(PreviousRefused, StoppedOrBeforeAMoveIsResynchronisedNothingHappens) {
    Rig t;
    auto& p = t.p;
    p.PlayList.setListIndex(1);
    EXPECT_FALSE(player::canGoPrevious(p));
    player::previousSong(p);
    t.rig.clock.advance(500);
    EXPECT_EQ(peakOfLast(t.rig, 300), 0.0);
    EXPECT_EQ(p.PlayList.listIndex(), 1);
    // A move leaves CurrentSong to the re-synchronisation 2.5 s later.
    t.playFrom(1, 500);
    p.DownList.userClick();
    EXPECT_FALSE(player::canGoPrevious(p));
    EXPECT_FALSE(player::changeOverTo(p, 1));
    player::previousSong(p);
    t.rig.clock.advance(2600);
    EXPECT_TRUE(player::canGoPrevious(p));
    EXPECT_EQ(p.CurrentSong, 3);
}

struct ChangeOverCase {
    const char* name;
    int mixLed;     // 0..3: AMLedOff, AMLed1, AMLed2, AMLed3
    bool byNext;    // the change-over is Next's, pressed 2.5 s into the first song
    int afterMs;    // then Previous, this long after the second song started
    int startsRow;  // the row heard from its start
};
void PrintTo(const ChangeOverCase& c, std::ostream* os) { *os << c.name; }

class PreviousDuringAChangeOver : public ::testing::TestWithParam<ChangeOverCase> {};

// Both decks sound: the outgoing song ramps out at once (no click, no
// run-out reported), its deck takes the song before 50 ms later, and the song
// that had just come in fades out as after Next. Late in the new song, the
// old one goes and the new one starts again alone.
TEST_P(PreviousDuringAChangeOver, TheOldSongMakesWayAtOnce) {
    const ChangeOverCase& c = GetParam();
    Rig t;
    auto& p = t.p;
    kit::LEDX* leds[] = {&p.AMLedOff, &p.AMLed1, &p.AMLed2, &p.AMLed3};
    leds[c.mixLed]->userClick();
    t.playFrom(0, 10);
    int64_t secondAt;
    if (c.byNext) {
        t.rig.clock.advance(2490);
        secondAt = t.rig.clock.nowMs();
        p.NextBtn.userClick();
    } else {
        ASSERT_TRUE(t.rig.clock.advanceUntil([&] { return p.CurrentSong == 2; }, 9000));
        secondAt = t.rig.clock.nowMs();
    }
    t.rig.clock.advance(c.afterMs);
    ASSERT_TRUE(p.MixStarted);
    ASSERT_FALSE(p.WaveMixer.inputStopped(0));
    ASSERT_FALSE(p.WaveMixer.inputStopped(1));
    EXPECT_TRUE(player::canGoPrevious(p));
    const int64_t at = t.rig.clock.nowMs();
    player::previousSong(p);
    // A second press before the deck has ramped out is refused.
    EXPECT_FALSE(player::canGoPrevious(p));
    t.rig.clock.advance(60);
    EXPECT_EQ(p.CurrentSong, c.startsRow + 1);
    EXPECT_EQ(p.PlayList.listIndex(), c.startsRow);
    t.rig.clock.advance(600);
    // The first song's later part (where it was) is gone within a few ms.
    EXPECT_LT(t.heard(kSongs[0].restHz, at + 20, 300), 0.01);
    const TwoPart& starts = kSongs[c.startsRow];
    EXPECT_NEAR(t.heard(starts.startHz, at + 70, 300), 0.3, 0.03);
    // No click where the old song goes and the other one starts: no step
    // between samples beyond what the tones themselves make (0.3 at 1300 Hz
    // moves by 0.056 a sample; a hard cut of the 500 Hz one by up to 0.3).
    EXPECT_LT(t.largestStep(at - 10, at + 300), 0.13);
    t.rig.clock.advance(3800);
    if (c.startsRow == 0) {
        // The second song came in and goes out again within 4 s.
        EXPECT_LT(t.heard(kSongs[1].startHz, at + 4200) + t.heard(kSongs[1].restHz, at + 4200), 0.003);
        EXPECT_NEAR(t.heard(kSongs[0].restHz, at + 4200), 0.3, 0.02);
    } else {
        // The second song plays on from its start, alone.
        EXPECT_NEAR(t.heard(kSongs[1].restHz, at + 4200), 0.3, 0.02);
        EXPECT_LT(t.heard(kSongs[0].restHz, at + 4200), 0.003);
    }
    EXPECT_TRUE(p.NextBtn.enabled());
    EXPECT_TRUE(player::canGoNext(p));
    (void)secondAt;
}

const ChangeOverCase kChangeOverCases[] = {
    {"OneSecondAfterNext", 2, true, 1000, 0},
    {"JustAfterNext", 2, true, 20, 0},
    {"InAnAutomaticOverlap", 2, false, 1000, 0},
    {"LateInALongOverlapRestartsTheNewSong", 3, false, 3200, 1},
};

INSTANTIATE_TEST_SUITE_P(Mixing, PreviousDuringAChangeOver, ::testing::ValuesIn(kChangeOverCases),
                         [](const auto& i) { return std::string(i.param.name); });

// A chosen row starts as Next starts the next one; stopped, it is selected and played.
TEST(GoTo, StartsTheChosenRowAtOnceOrPlaysItWhenStopped) {
    Rig t;
    auto& p = t.p;
    EXPECT_FALSE(player::remoteGoTo(p, 0));
    EXPECT_FALSE(player::remoteGoTo(p, 4));
    EXPECT_EQ(player::playbackStatus(p), player::PlaybackStatus::Stopped);
    ASSERT_TRUE(player::remoteGoTo(p, 3));
    EXPECT_EQ(p.CurrentSong, 3);
    t.rig.clock.advance(500);
    EXPECT_NEAR(t.heard(kSongs[2].startHz, 200), 0.3, 0.02);
    t.rig.clock.advance(2500);
    const int64_t at = t.rig.clock.nowMs();
    ASSERT_TRUE(player::remoteGoTo(p, 1));
    EXPECT_EQ(p.CurrentSong, 1);
    EXPECT_EQ(p.SongLabel.caption(), "ONE.WAV");
    t.rig.clock.advance(4500);
    EXPECT_NEAR(t.heard(kSongs[0].startHz, at + 20, 300), 0.3, 0.03);
    EXPECT_LT(t.heard(kSongs[2].restHz, at + 4100), 0.003);
    // The auto-mix goes on from the chosen row: the second song follows it.
    t.rig.clock.advance(2000);
    EXPECT_EQ(p.CurrentSong, 2);
}

TEST(SetPitch, MovesTheSliderAndShowsThePitchForASecondAndAHalf) {
    struct Case {
        int32_t set, slider;
        const char* readOut;
    };
    Rig t;
    auto& p = t.p;
    t.playFrom(0, 200);
    for (Case c : {Case{7, 7, "PITCH +01"}, {-3, -3, "PITCH  -"}, {99, 20, "PITCH +04"}, {-25, -20, "PITCH -04"}}) {
        player::setPitch(p, c.set);
        EXPECT_EQ(p.SliderP.value(), c.slider) << c.set;
        EXPECT_FLOAT_EQ(p.Pitch[p.ActiveDeck]->amount(), static_cast<float>(c.slider)) << c.set;
        EXPECT_EQ(p.INDIC.caption(), c.readOut) << c.set;
        EXPECT_DOUBLE_EQ(player::playingRate(p), 1 + c.slider / 100.0) << c.set;
    }
    t.rig.clock.advance(1400);
    EXPECT_EQ(p.INDIC.caption(), "PITCH -04");
    t.rig.clock.advance(200);
    EXPECT_EQ(p.INDIC.caption(), "VOLUME");
}

}  // namespace
