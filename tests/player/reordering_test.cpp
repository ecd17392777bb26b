// UpList, DownList and ListTimer's re-synchronisation, on the model and in the
// rendered output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/player/MixSignals.h"
#include "tests/player/PlayerRig.h"
#include "tests/player/PlaylistInvariants.h"
#include "tests/support/CaseNames.h"

using namespace testing_support;

namespace {

// Clicks the move buttons on a PlayerRig whose clock the tests advance by hand, then checks rows,
// slots and, in two tests, the rendered left channel. An accepted click swaps the rows and their
// slots at once, disables NextBtn and starts ListTimer; the tick 2500 ms later enables the
// controls again and lines the selection and CurrentSong up with the playing song. List rows count
// from 0 while Songs and CurrentSong count from 1, so row 9 belongs to Songs[10]. Tests that play
// nothing use made-up paths; those that play write tone files to a TempDir.
std::string song(int n) { return "/music/song" + std::to_string(n) + ".mp3"; }

// Song n gets the length 1000 * n, so a moved slot can be told by its length as well as by its
// path. Both text arguments are the same string, which is why a row reads "09 -
// /music/song10.mp3".
void addNamed(player::Painel& p, int count) {
    for (int n = 1; n <= count; ++n) player::appendSong(p, song(n), song(n), 1000 * n);
}

// Reads slots 1 to listCount(), so element i of the result belongs to list row i.
std::vector<std::string> slotPaths(const player::Painel& p) {
    std::vector<std::string> v;
    for (int n = 1; n <= p.PlayList.listCount(); ++n) v.push_back(p.Songs[n].Path);
    return v;
}

// A selection of -1 means the test leaves the list's selection untouched.
struct RefusedMove {
    int selection;
    bool up;
};

class RefusedMoves : public ::testing::TestWithParam<RefusedMove> {};

TEST_P(RefusedMoves, LeaveRowsAndSlotsButStillDisableNextAndRestartTheTimer) {
    auto c = GetParam();
    PlayerRig rig;
    auto& p = rig.painel;
    addNamed(p, 4);
    if (c.selection >= 0) p.PlayList.setListIndex(c.selection);
    auto rows =
        std::vector<std::string>{p.PlayList.list(0), p.PlayList.list(1), p.PlayList.list(2), p.PlayList.list(3)};
    auto slots = slotPaths(p);
    // Set by hand so that the check below can only pass if the refused click itself clears the
    // flag.
    p.NextLoaded = true;
    (c.up ? p.UpList : p.DownList).userClick();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(p.PlayList.list(i), rows[static_cast<size_t>(i)]);
    EXPECT_EQ(slotPaths(p), slots);
    EXPECT_FALSE(p.NextBtn.enabled());
    EXPECT_FALSE(p.NextLoaded);
    EXPECT_TRUE(p.ListTimer.enabled());
    EXPECT_TRUE(playlistInvariants(p));
}

// gtest allows only letters, digits and underscores in a case name, so -1 becomes "NoRow"; {3,
// false} gives "Row3Down".
std::string caseName(const RefusedMove& m) {
    return (m.selection < 0 ? std::string("NoRow") : "Row" + std::to_string(m.selection)) + (m.up ? "Up" : "Down");
}
void PrintTo(const RefusedMove& m, std::ostream* os) { *os << caseName(m); }

// With four rows, the moves that have nowhere to go are row 0 up and row 3 down, plus both
// directions with no row selected.
INSTANTIATE_TEST_SUITE_P(Table, RefusedMoves,
                         ::testing::Values(RefusedMove{0, true}, RefusedMove{3, false}, RefusedMove{-1, true},
                                           RefusedMove{-1, false}),
                         fixtures::ByCaseName());

// Row 9 holds song 10, so one click up crosses the change from one digit to two: the number
// prefixes stay with the rows while the paths trade places. The Length check shows that more of
// the slot moves than its path. The click down then undoes the move before the timer has ticked.
TEST(Reordering, MovingRowTenUpRenumbersBothRowsAndSwapsTheirSlots) {
    PlayerRig rig;
    auto& p = rig.painel;
    addNamed(p, 12);
    p.PlayList.setListIndex(9);
    p.UpList.userClick();
    EXPECT_EQ(p.PlayList.listIndex(), 8);
    EXPECT_EQ(p.PlayList.list(8), "09 - " + song(10));
    EXPECT_EQ(p.PlayList.list(9), "10 - " + song(9));
    EXPECT_EQ(p.Songs[9].Path, song(10));
    EXPECT_EQ(p.Songs[9].Length, 10000);
    EXPECT_EQ(p.Songs[10].Path, song(9));
    EXPECT_TRUE(playlistInvariants(p));
    p.DownList.userClick();
    EXPECT_EQ(p.PlayList.listIndex(), 9);
    EXPECT_EQ(p.Songs[10].Path, song(10));
    EXPECT_TRUE(playlistInvariants(p));
}

TEST(Reordering, ThreeQuickClicksGiveOneTickTwoAndAHalfSecondsAfterTheLast) {
    PlayerRig rig;
    auto& p = rig.painel;
    addNamed(p, 4);
    p.PlayList.setListIndex(3);
    // The clicks fall at 0, 900 and 1800 ms and carry song 4 from row 3 to row 0. If a later click
    // did not restart the timer, it would tick at 2500 ms, only 700 ms after the last click, and
    // the checks at 2499 ms after it would fail.
    for (int click = 0; click < 3; ++click) {
        if (click) rig.clock.advance(900);
        p.UpList.userClick();
    }
    EXPECT_EQ(p.PlayList.list(0), "01 - " + song(4));
    rig.clock.advance(2499);
    EXPECT_TRUE(p.ListTimer.enabled());
    EXPECT_FALSE(p.NextBtn.enabled());
    rig.clock.advance(1);
    EXPECT_FALSE(p.ListTimer.enabled());
    // Nothing plays, so no row matches: the controls come back all the same,
    // and the selection and CurrentSong are left as they were.
    EXPECT_TRUE(p.NextBtn.enabled());
    EXPECT_TRUE(p.UpList.enabled());
    EXPECT_TRUE(p.DownList.enabled());
    EXPECT_TRUE(p.PlayList.enabled());
    EXPECT_EQ(p.PlayList.listIndex(), 0);
    EXPECT_EQ(p.CurrentSong, 0);
    EXPECT_TRUE(playlistInvariants(p));
}

TEST(Reordering, MovingThePlayingSongDownFollowsItAndTheSongAfterItsNewPlaceComesNext) {
    fixtures::TempDir dir;
    std::vector<ToneSong> songs{toneSong(dir, "a.wav", 8000, 440), toneSong(dir, "b.wav", 10000, 660),
                                toneSong(dir, "c.wav", 4000, 990)};
    PlayerRig rig;
    auto& p = rig.painel;
    for (auto& s : songs) addSong(p, s.path);
    p.PLAY.userClick();
    rig.clock.advance(1000);
    // CurrentSong follows the playing song to its new slot at once.
    p.DownList.userClick();
    EXPECT_EQ(p.PlayList.listIndex(), 1);
    EXPECT_EQ(p.Songs[2].Path, songs[0].path);
    EXPECT_EQ(p.CurrentSong, 2);
    rig.clock.advance(2499);
    EXPECT_EQ(p.CurrentSong, 2);
    EXPECT_FALSE(p.NextBtn.enabled());
    rig.clock.advance(1);
    EXPECT_EQ(p.CurrentSong, 2);
    EXPECT_EQ(p.PlayList.listIndex(), 1);
    EXPECT_TRUE(p.NextBtn.enabled());
    EXPECT_TRUE(p.UpList.enabled());
    EXPECT_TRUE(p.DownList.enabled());
    EXPECT_TRUE(currentSongPlays(p));
    EXPECT_TRUE(playlistInvariants(p));

    // The music needs 5500 + 4000 = 9500 ms from the start, so the limit of 15000 ms is reached
    // only if playback fails to end.
    ASSERT_TRUE(rig.clock.advanceUntil([&] { return p.MixTimer.interval() == 0; }, 15000));
    // The first song, then the one now after it (c), and b never.
    auto out = leftChannel(rig.out());
    std::vector<ToneSong> heard{songs[0], songs[2]};
    auto onsets = findOnsets(out, heard);
    ASSERT_EQ(onsets.size(), 2u);
    // The next song enters 2500 ms before the end of the playing one: 8000 - 2500 = 5500 ms.
    EXPECT_NEAR(framesToMs(onsets[1]), 8000 - 2500, 10.0);
    // Placed keeps pointers into heard, so heard must stay alive and unchanged until the
    // comparison is done. The measured onset is used rather than 5500, so a shift within the
    // tolerance does not count as a departure.
    std::vector<Placed> placed{{&heard[0], 0}, {&heard[1], onsets[1]}};
    EXPECT_EQ(firstDeparture(out, placed, 0), -1);
}

TEST(Reordering, MovingThePlayingSongBelowAShortSongDoesNotStartItAgain) {
    // Before the tick, a stale CurrentSong would preload the playing song
    // itself and compare with the short song's length: the playing song
    // would start a second time over itself.
    fixtures::TempDir dir;
    std::vector<ToneSong> songs{toneSong(dir, "a.wav", 8000, 440), toneSong(dir, "b.wav", 3000, 660),
                                toneSong(dir, "c.wav", 4000, 990)};
    PlayerRig rig;
    auto& p = rig.painel;
    for (auto& s : songs) addSong(p, s.path);
    p.PLAY.userClick();
    rig.clock.advance(1000);  // past b's length minus the mix time
    p.DownList.userClick();
    ASSERT_TRUE(rig.clock.advanceUntil([&] { return p.MixTimer.interval() == 0; }, 15000));
    auto out = leftChannel(rig.out());
    std::vector<ToneSong> heard{songs[0], songs[2]};
    auto onsets = findOnsets(out, heard);
    ASSERT_EQ(onsets.size(), 2u);
    EXPECT_NEAR(framesToMs(onsets[1]), 8000 - 2500, 11.0);
    std::vector<Placed> placed{{&heard[0], 0}, {&heard[1], onsets[1]}};
    EXPECT_EQ(firstDeparture(out, placed, 0), -1);
    EXPECT_TRUE(playlistInvariants(p));
}

// Both rows hold the same path, so the path cannot tell which one was started. Play begins from
// row 2, yet the tick settles on row 1, which is slot 2. The refused click serves only to start
// the timer, and at 2600 ms the 8000 ms song is still playing.
TEST(Reordering, WithThePlayingPathInTwoRowsTheTickTakesTheUpper) {
    fixtures::TempDir dir;
    auto a = toneSong(dir, "a.wav", 8000, 440);
    PlayerRig rig;
    auto& p = rig.painel;
    player::appendSong(p, song(1), song(1), 1000);
    addSong(p, a.path);
    addSong(p, a.path);
    p.PlayList.setListIndex(2);
    p.PLAY.userClick();
    rig.clock.advance(100);
    p.DownList.userClick();  // refused: already the last row
    rig.clock.advance(2500);
    EXPECT_EQ(p.PlayList.listIndex(), 1);
    EXPECT_EQ(p.CurrentSong, 2);
}

}  // namespace
