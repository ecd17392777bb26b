// Song loading, play, pause and stop, the position read-outs and seeking, on
// the virtual clock with the real offline engine and generated songs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "player/shell/WaysIn.h"
#include "player/transport/Transport.h"
#include "tests/player/PlayerRig.h"
#include "tests/player/PlaylistInvariants.h"
#include "tests/player/SongFixtures.h"

using testing_support::addSongs;
using testing_support::Library;
using testing_support::peak;
using testing_support::peakOfLast;
using testing_support::PlayerRig;
using testing_support::playlistInvariants;

// ---------------------------------------------------------------- time texts

TEST(TimeTexts, DurationsFitFiveCells) {
    struct Case {
        int32_t ms;
        const char* text;
    };
    const Case cases[] = {
        {0, "00:00"},        {999, "00:00"},       {247500, "04:07"},     {599999, "09:59"},  {600000, "10:00"},
        {754000, "12:34"},   {3723004, "62:03"},   {5999999, "99:59"},    {6000000, "1h40m"}, {35999999, "9h59m"},
        {36300000, "10h05"}, {359999999, "99h59"}, {2147483647, "99h59"}, {-5, "00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ms);
        EXPECT_EQ(player::durationText(c.ms), c.text);
        // While dragging, the label shows the same five cells.
        EXPECT_EQ(player::dragText(c.ms), c.text);
    }
}

TEST(TimeTexts, ClockShowsHoursAndMinutesInFiveCells) {
    struct Case {
        const char* timeOfDay;
        const char* text;
    };
    const Case cases[] = {
        {"09:05", "09:05"},    {"9:05", "09:05"},       {"09:05:30", "09:05"},
        {"23:59:59", "23:59"}, {"9:05:30 PM", "21:05"}, {"12:10 AM", "00:10"},
        {"12:10 PM", "12:10"}, {"09.05", "09:05"},      {"", ""},
        {"noon-ish", "noon-"},
    };
    for (const auto& c : cases) EXPECT_EQ(player::clockText(c.timeOfDay), c.text) << c.timeOfDay;
}

// ---------------------------------------------------------------- song loading

TEST(SongLoading, FirstSongIsShownTheSecondOnlyListed) {
    Library lib;
    std::string first = lib.song("first song.wav", 1500);
    std::string second = lib.song("second.wav", 700);
    PlayerRig rig;
    auto& p = rig.painel;
    p.LastFolder = "/somewhere/else";
    addSongs(rig, {first});
    ASSERT_EQ(rig.chooser.requests.size(), 1u);
    // The designed filter first, then the formats libsndfile adds.
    EXPECT_EQ(rig.chooser.requests[0].filter,
              "MP3 and Wave Files (MP3 / WAV)|*.mp3;*.wav"
              "|FLAC, Ogg and Opus Files (FLAC / OGG / OPUS)|*.flac;*.ogg;*.oga;*.opus");
    EXPECT_EQ(rig.chooser.requests[0].initDir, "/somewhere/else");
    EXPECT_TRUE(rig.chooser.requests[0].multiSelect);
    EXPECT_FALSE(rig.chooser.requests[0].save);
    EXPECT_EQ(p.PlayList.list(0), "01 - " + first);
    EXPECT_EQ(p.Songs[1].Path, first);
    EXPECT_EQ(p.Songs[1].Length, 1500);
    // Fourteen characters: it scrolls, with fourteen blanks in front.
    EXPECT_EQ(p.SongLabel.caption(), std::string(14, ' ') + "FIRST SONG.WAV");
    EXPECT_TRUE(p.SongLabel.scrolling());
    EXPECT_EQ(p.LblTempTot.caption(), "00:01");
    EXPECT_EQ(p.LastFolder, lib.dir.path());
    EXPECT_TRUE(playlistInvariants(p));

    p.LastFolder = "/elsewhere";
    addSongs(rig, {second});
    EXPECT_EQ(rig.chooser.requests[1].initDir, "/elsewhere");
    EXPECT_EQ(p.PlayList.list(1), "02 - " + second);
    EXPECT_EQ(p.Songs[2].Length, 700);
    EXPECT_EQ(p.SongLabel.caption(), std::string(14, ' ') + "FIRST SONG.WAV");
    EXPECT_EQ(p.LblTempTot.caption(), "00:01");
    EXPECT_EQ(p.LastFolder, lib.dir.path());
    EXPECT_TRUE(playlistInvariants(p));
}

TEST(SongLoading, MultipleSelectionIsAddedInReverseAndShowsTheDialogsFirstName) {
    Library lib;
    std::string a = lib.song("a.wav", 2300), b = lib.song("b.wav", 1200), c = lib.song("c.wav", 3400);
    PlayerRig rig;
    auto& p = rig.painel;
    rig.chooser.answers.push_back({a, b, c});
    p.LoadSong.userClick();
    ASSERT_EQ(p.PlayList.listCount(), 3);
    EXPECT_EQ(p.PlayList.list(0), "01 - " + c);
    EXPECT_EQ(p.PlayList.list(1), "02 - " + b);
    EXPECT_EQ(p.PlayList.list(2), "03 - " + a);
    EXPECT_EQ(p.Songs[3].Length, 2300);
    // The name the dialog listed first (now entry 03), the total time of entry 01.
    EXPECT_EQ(p.SongLabel.caption(), "A.WAV");
    EXPECT_FALSE(p.SongLabel.scrolling());
    EXPECT_EQ(p.LblTempTot.caption(), "00:03");
    EXPECT_EQ(p.LastFolder, lib.dir.path());
    EXPECT_TRUE(playlistInvariants(p));
}

TEST(SongLoading, RefusedFilesAreLeftOutAndTheRestNumberedOn) {
    Library lib;
    std::string good1 = lib.song("one.wav", 400), good2 = lib.song("two.wav", 400);
    std::string text = lib.file("notes.wav", "these are not samples\n");
    std::string empty = lib.file("empty.mp3", "");
    std::string garbage = lib.file("noise.mp3", std::string(5000, '\x7f'));
    std::string missing = lib.path("gone.wav");
    PlayerRig rig;
    auto& p = rig.painel;
    // Dialog order: added from the last name to the first.
    rig.chooser.answers.push_back({good1, text, empty, garbage, missing, good2});
    p.LoadSong.userClick();
    ASSERT_EQ(p.PlayList.listCount(), 2);
    EXPECT_EQ(p.PlayList.list(0), "01 - " + good2);
    EXPECT_EQ(p.PlayList.list(1), "02 - " + good1);
    EXPECT_TRUE(playlistInvariants(p));
    for (const auto& bad : {text, empty, garbage, missing}) {
        addSongs(rig, {bad});
        EXPECT_EQ(p.SongCount, 2) << bad;
        EXPECT_TRUE(playlistInvariants(p));
    }
}

TEST(SongLoading, CancelAndSelectionsWithoutAFolderChangeNothing) {
    Library lib;
    std::string song = lib.song("s.wav", 300);
    PlayerRig rig;
    auto& p = rig.painel;
    addSongs(rig, {song});
    p.NextLoaded = true;
    p.LastFolder = "/kept";
    for (std::vector<std::string> answer : {std::vector<std::string>{}, {"bare-name.wav"}, {""}}) {
        rig.chooser.answers.push_back(answer);
        p.LoadSong.userClick();
        EXPECT_EQ(p.SongCount, 1);
        EXPECT_TRUE(p.NextLoaded);
        EXPECT_EQ(p.LastFolder, "/kept");
        EXPECT_TRUE(playlistInvariants(p));
    }
}

TEST(SongLoading, AddingSongsMakesTheAutoMixPreloadAgain) {
    Library lib;
    std::string song = lib.song("s.wav", 300);
    PlayerRig rig;
    auto& p = rig.painel;
    p.NextLoaded = true;
    addSongs(rig, {song});
    EXPECT_FALSE(p.NextLoaded);
    p.NextLoaded = true;
    rig.chooser.answers.push_back({song, song});
    p.LoadSong.userClick();
    EXPECT_FALSE(p.NextLoaded);
}

TEST(SongLoading, ButtonLooksPressedWhileHeld) {
    PlayerRig rig;
    auto& b = rig.painel.LoadSong;
    b.userPress();
    EXPECT_EQ(b.backColor(), 0x00E0E0E0u);
    b.userRelease();
    EXPECT_EQ(b.backColor(), 0x00808080u);
}

TEST(SongLoading, TwoHundredSongsAtMost) {
    Library lib;
    std::vector<std::string> songs;
    for (int i = 0; i < 202; ++i) songs.push_back(lib.song("s" + std::to_string(i) + ".wav", 20));
    struct Case {
        const char* name;
        int preloaded;  // songs added one at a time first
        int selected;   // then one selection of this many
        int expectedCount;
    };
    const Case cases[] = {
        {"201 names at once: 200 added", 0, 201, 200},
        {"202 names at once: nothing added", 0, 202, 0},
        {"199 then 2: the second is left out", 199, 2, 200},
        {"200 then 1: not added", 200, 1, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerRig rig;
        auto& p = rig.painel;
        addSongs(rig, std::vector<std::string>(songs.begin(), songs.begin() + c.preloaded));
        std::string labelBefore = p.SongLabel.caption();
        rig.chooser.answers.push_back(std::vector<std::string>(songs.begin(), songs.begin() + c.selected));
        p.LoadSong.userClick();
        EXPECT_EQ(p.SongCount, c.expectedCount);
        EXPECT_TRUE(playlistInvariants(p));
        if (c.selected > 1 && c.expectedCount == 200) {
            // Added from the last name backwards: the dialog's first names are the ones left out.
            EXPECT_EQ(player::EntryPath(p.PlayList.list(199)),
                      songs[static_cast<size_t>(c.selected - (200 - c.preloaded))]);
            // The operation ended early: the label does not name a song that was left out.
            EXPECT_EQ(p.SongLabel.caption(), labelBefore);
        }
    }
}

TEST(SongLoading, NamesOfFourteenCharactersScroll) {
    struct Case {
        const char* path;
        const char* caption;
        bool scrolling;
    };
    const Case cases[] = {
        {"/m/abcdefghi.wav", "ABCDEFGHI.WAV", false},                 // 13
        {"/m/abcdefghij.wav", "              ABCDEFGHIJ.WAV", true},  // 14
        {"/m/dir.with.dots/café del mar.mp3", "              CAFÉ DEL MAR.MP3", true},
        {"bare name.mp3", "BARE NAME.MP3", false},
        {"/m/ç.wav", "Ç.WAV", false},
        {"/m/    four blanks.wav", "    FOUR BLANKS.WAV", false},  // already padded: left as it is
    };
    PlayerRig rig;
    auto& p = rig.painel;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        p.SongLabel.setScrolling(false);
        player::ShowSongName(p, c.path);
        EXPECT_EQ(p.SongLabel.caption(), c.caption);
        EXPECT_EQ(p.SongLabel.scrolling(), c.scrolling);
    }
}

// ---------------------------------------------------------------- play, pause, stop

namespace {
struct TwoSongs {
    // Two songs told apart by their level.
    TwoSongs() {
        quiet = lib.song("quiet.wav", 3000, 0.2f);
        loud = lib.song("loud.wav", 2500, 0.8f);
        addSongs(rig, {quiet, loud});
        // The shortest overlap: these tests stay within the first song.
        rig.painel.MixTime = 280;
    }
    Library lib;
    std::string quiet, loud;
    PlayerRig rig;
    player::Painel& p = rig.painel;
};
}  // namespace

TEST(Play, EmptyPlaylistChangesNothing) {
    PlayerRig rig;
    auto& p = rig.painel;
    std::string play = p.PLAY.picture(), stop = p.STOPBtn.picture();
    p.PLAY.userClick();
    EXPECT_EQ(p.MixTimer.interval(), 0);
    EXPECT_EQ(p.PLAY.picture(), play);
    EXPECT_EQ(p.STOPBtn.picture(), stop);
    EXPECT_EQ(p.CurrentSong, 0);
    rig.clock.advance(500);
    EXPECT_EQ(peakOfLast(rig, 400), 0.0);
}

TEST(Play, WithoutSelectionPlaysEntryOne) {
    TwoSongs t;
    auto& p = t.p;
    p.CurrentSong = 2;
    p.PlayList.setListIndex(-1);
    p.PLAY.userClick();
    EXPECT_EQ(p.PlayList.listIndex(), 0);
    EXPECT_EQ(p.SelectedIndex, 0);
    EXPECT_EQ(p.CurrentSong, 1);
    EXPECT_EQ(p.ActiveDeck, 0);
    EXPECT_EQ(p.AudioFile[0]->fileName(), t.quiet);
    EXPECT_FALSE(p.WaveMixer.inputStopped(0));
    EXPECT_EQ(p.Slider1.maxValue(), 3000);
    EXPECT_EQ(p.SongLabel.caption(), "QUIET.WAV");
    EXPECT_EQ(p.LblTempTot.caption(), "00:03");
    EXPECT_EQ(p.MixTimer.interval(), 10);
    EXPECT_EQ(p.PLAY.picture(), p.Icone[1]);
    EXPECT_EQ(p.STOPBtn.picture(), p.Icone[4]);
    t.rig.clock.advance(1000);
    EXPECT_NEAR(peakOfLast(t.rig, 500), 0.2, 0.02);
    EXPECT_TRUE(playlistInvariants(p));
    EXPECT_TRUE(testing_support::currentSongPlays(p));
}

TEST(Play, WithASelectionPlaysThatEntry) {
    TwoSongs t;
    auto& p = t.p;
    p.PlayList.userSelect(1);
    p.PLAY.userClick();
    EXPECT_EQ(p.CurrentSong, 2);
    EXPECT_EQ(p.AudioFile[0]->fileName(), t.loud);
    EXPECT_EQ(p.Slider1.maxValue(), 2500);
    EXPECT_EQ(p.SongLabel.caption(), "LOUD.WAV");
    EXPECT_EQ(p.LblTempTot.caption(), "00:02");
    t.rig.clock.advance(1000);
    EXPECT_NEAR(peakOfLast(t.rig, 500), 0.8, 0.05);
    EXPECT_TRUE(testing_support::currentSongPlays(p));
}

TEST(Play, WhilePlayingRestartsTheSelectedEntry) {
    Library lib;
    std::string song = lib.steps("steps.wav", {{1000, 0.1f}, {2000, 0.7f}});
    PlayerRig rig;
    auto& p = rig.painel;
    addSongs(rig, {song});
    p.PLAY.userClick();
    rig.clock.advance(1600);
    EXPECT_NEAR(peakOfLast(rig, 300), 0.7, 0.05);
    p.LblTempTot.setCaption("");
    p.PLAY.userClick();
    EXPECT_EQ(p.LblTempTot.caption(), "00:03");
    rig.clock.advance(400);
    // From the beginning again: the quiet first second.
    EXPECT_NEAR(peakOfLast(rig, 200), 0.1, 0.02);
    EXPECT_LT(p.AudioFile[0]->position(), 500);
    EXPECT_EQ(p.CurrentSong, 1);
}

// Play on the new song while an overlap is under way halts both decks, so no
// run-out will end that overlap: the next transition must still come.
TEST(Play, DuringAnOverlapTheMixGoesOnAfterTheRestartedSong) {
    Library lib;
    std::string first = lib.song("first.wav", 2000, 0.2f), second = lib.song("second.wav", 2000, 0.4f),
                third = lib.song("third.wav", 2000, 0.8f);
    PlayerRig rig;
    auto& p = rig.painel;
    p.MixTime = 1000;
    addSongs(rig, {first, second, third});
    p.PLAY.userClick();
    ASSERT_TRUE(rig.clock.advanceUntil([&] { return p.MixStarted; }, 3000));
    ASSERT_EQ(p.PlayList.listIndex(), 1);
    p.PLAY.userClick();  // the second song, from its start, on deck 0
    EXPECT_EQ(p.CurrentSong, 2);
    ASSERT_TRUE(rig.clock.advanceUntil([&] { return p.CurrentSong == 3; }, 3000)) << "the third song never started";
    rig.clock.advance(1500);
    EXPECT_NEAR(peakOfLast(rig, 300), 0.8, 0.05);
    EXPECT_EQ(p.SongLabel.caption(), "THIRD.WAV");
    EXPECT_TRUE(testing_support::currentSongPlays(p));
    EXPECT_TRUE(rig.clock.advanceUntil([&] { return p.MixTimer.interval() == 0; }, 3000));
}

TEST(Pause, TwiceReturnsToRunning) {
    TwoSongs t;
    auto& p = t.p;
    p.PLAY.userClick();
    t.rig.clock.advance(500);
    p.PAUSE.userClick();
    EXPECT_EQ(p.PAUSE.backColor(), 0x0000FFFFu);
    EXPECT_EQ(p.PAUSE.picture(), p.Icone[3]);
    // The output fades out over one block, then holds still.
    t.rig.clock.advance(20);
    int32_t held = p.AudioFile[0]->position();
    t.rig.clock.advance(1000);
    EXPECT_EQ(p.AudioFile[0]->position(), held);
    EXPECT_EQ(peakOfLast(t.rig, 800), 0.0);
    p.PAUSE.userClick();
    EXPECT_EQ(p.PAUSE.backColor(), 0x00008080u);
    EXPECT_EQ(p.PAUSE.picture(), p.Icone[2]);
    t.rig.clock.advance(500);
    EXPECT_GT(p.AudioFile[0]->position(), held + 300);
    EXPECT_NEAR(peakOfLast(t.rig, 300), 0.2, 0.02);
}

TEST(Pause, SurvivesStopAndPlay) {
    TwoSongs t;
    auto& p = t.p;
    p.PLAY.userClick();
    p.PAUSE.userClick();
    p.STOPBtn.userClick();
    p.PLAY.userClick();
    EXPECT_EQ(p.PAUSE.backColor(), 0x0000FFFFu);
    t.rig.clock.advance(500);
    EXPECT_EQ(peakOfLast(t.rig, 400), 0.0);
    p.PAUSE.userClick();
    t.rig.clock.advance(500);
    EXPECT_NEAR(peakOfLast(t.rig, 300), 0.2, 0.02);
}

TEST(Stop, SilencesBothDecksAndResetsThePositionReadOuts) {
    TwoSongs t;
    auto& p = t.p;
    p.PLAY.userClick();
    t.rig.clock.advance(1450);
    EXPECT_EQ(p.LblPosition.caption(), "00:01");
    p.STOPBtn.userClick();
    EXPECT_EQ(p.LblPosition.caption(), "00:00");
    EXPECT_EQ(p.Slider1.value(), 0);
    EXPECT_EQ(p.MixTimer.interval(), 0);
    EXPECT_TRUE(p.WaveMixer.inputStopped(0));
    EXPECT_TRUE(p.WaveMixer.inputStopped(1));
    EXPECT_FALSE(p.MixStarted);
    EXPECT_FALSE(p.NextLoaded);
    EXPECT_EQ(p.PLAY.picture(), p.Icone[0]);
    EXPECT_EQ(p.STOPBtn.picture(), p.Icone[5]);
    // The name, the total time and the playing position stay.
    EXPECT_EQ(p.SongLabel.caption(), "QUIET.WAV");
    EXPECT_EQ(p.LblTempTot.caption(), "00:03");
    EXPECT_EQ(p.CurrentSong, 1);
    t.rig.clock.advance(300);
    EXPECT_EQ(peakOfLast(t.rig, 200), 0.0);
    // The stopped deck keeps its place, and the next tick shows it again.
    EXPECT_EQ(p.LblPosition.caption(), "00:01");
    // Stop again does no harm.
    p.STOPBtn.userClick();
    EXPECT_EQ(p.MixTimer.interval(), 0);
    EXPECT_TRUE(playlistInvariants(p));
}

// ---------------------------------------------------------------- position and seeking

TEST(Position, TickWithNothingPlayingChangesOnlyTheClock) {
    PlayerRig rig("", "09:05");
    auto& p = rig.painel;
    p.LblPosition.setCaption("00:00");
    p.Slider1.setValue(0);
    rig.clock.advance(250);
    EXPECT_EQ(p.ClockLabel.caption(), "09:05");
    rig.setClockText("9:06:59");
    rig.clock.advance(200);
    EXPECT_EQ(p.ClockLabel.caption(), "09:06");
    EXPECT_EQ(p.LblPosition.caption(), "00:00");
    EXPECT_EQ(p.Slider1.value(), 0);
}

TEST(Position, TickFollowsTheActiveDeck) {
    TwoSongs t;
    auto& p = t.p;
    p.PLAY.userClick();
    for (int step = 0; step < 12; ++step) {
        t.rig.clock.advance(200);
        int32_t position = p.AudioFile[0]->position();
        // The tick comes every 200 ms, so the slider is at most one tick behind.
        EXPECT_LE(p.Slider1.value(), position);
        EXPECT_GE(p.Slider1.value(), position - 200);
        EXPECT_EQ(p.LblPosition.caption(), player::durationText(p.Slider1.value()));
    }
    EXPECT_EQ(p.LblPosition.caption(), "00:02");
}

TEST(Position, HeldSliderDoesNotJumpBackAndTheReleaseSeeks) {
    Library lib;
    std::string song = lib.steps("steps.wav", {{2000, 0.1f}, {2000, 0.7f}});
    PlayerRig rig;
    auto& p = rig.painel;
    addSongs(rig, {song});
    p.PLAY.userClick();
    rig.clock.advance(500);
    p.Slider1.userPress();
    EXPECT_TRUE(p.Seeking);
    p.Slider1.userDrag(2500);
    EXPECT_EQ(p.LblPosition.caption(), "00:02");
    rig.clock.advance(1000);
    // Ticks went by: the label and the slider still show where the user points.
    EXPECT_EQ(p.Slider1.value(), 2500);
    EXPECT_EQ(p.LblPosition.caption(), "00:02");
    EXPECT_NEAR(peakOfLast(rig, 800), 0.1, 0.02);
    p.Slider1.userRelease();
    EXPECT_FALSE(p.Seeking);
    EXPECT_GE(p.AudioFile[0]->position(), 2500);
    rig.clock.advance(700);
    EXPECT_NEAR(peakOfLast(rig, 300), 0.7, 0.05);
    EXPECT_GE(p.Slider1.value(), 3000);
    EXPECT_EQ(p.LblPosition.caption(), "00:03");
}

// ---------------------------------------------------------------- files that go away

namespace {
struct ThreeSongs {
    ThreeSongs() {
        first = lib.song("first.wav", 2000, 0.2f);
        second = lib.song("second.wav", 2000, 0.4f);
        third = lib.song("third.wav", 1500, 0.8f);
        rig.painel.MixTime = 280;
        addSongs(rig, {first, second, third});
    }
    // Plays on until the third song is heard, then until the player stops by itself.
    void expectThirdHeardThenStop() {
        auto& p = rig.painel;
        ASSERT_TRUE(rig.clock.advanceUntil([&] { return p.CurrentSong == 3; }, 6000));
        // Past the overlap with the second song.
        rig.clock.advance(700);
        EXPECT_NEAR(peakOfLast(rig, 300), 0.8, 0.05);
        EXPECT_EQ(p.SongLabel.caption(), "THIRD.WAV");
        EXPECT_TRUE(playlistInvariants(p));
        ASSERT_TRUE(rig.clock.advanceUntil([&] { return p.MixTimer.interval() == 0; }, 3000));
        EXPECT_EQ(p.PLAY.picture(), p.Icone[0]);
    }
    Library lib;
    std::string first, second, third;
    PlayerRig rig;
};
}  // namespace

TEST(Robustness, ThePlayingSongDeletedFromDiskPlaysOutAndThePlayerGoesOn) {
    ThreeSongs t;
    t.rig.painel.PLAY.userClick();
    t.rig.clock.advance(300);
    std::filesystem::remove(t.first);
    t.rig.clock.advance(1000);
    EXPECT_NEAR(peakOfLast(t.rig, 500), 0.2, 0.02);
    t.expectThirdHeardThenStop();
}

// The waiting deck's song cannot be read when its turn comes: that deck runs
// out first, and the song still playing must not be taken for it.
TEST(Robustness, TheWaitingSongCutShortIsPassedOver) {
    ThreeSongs t;
    t.rig.painel.PLAY.userClick();
    t.rig.clock.advance(300);
    ASSERT_EQ(t.rig.painel.AudioFile[1]->fileName(), t.second);  // preloaded and held
    std::filesystem::resize_file(t.second, 44);
    t.expectThirdHeardThenStop();
}

TEST(Robustness, TheLastSongDeletedBeforeItsTurnEndsThePlaylist) {
    ThreeSongs t;
    auto& p = t.rig.painel;
    p.PLAY.userClick();
    t.rig.clock.advance(300);
    std::filesystem::remove(t.third);
    ASSERT_TRUE(t.rig.clock.advanceUntil([&] { return p.CurrentSong == 2; }, 3000));
    t.rig.clock.advance(1000);
    EXPECT_NEAR(peakOfLast(t.rig, 500), 0.4, 0.03);
    // The second song plays to its end, and the player stops.
    ASSERT_TRUE(t.rig.clock.advanceUntil([&] { return p.MixTimer.interval() == 0; }, 3000));
    EXPECT_GT(peak(t.rig, 3300, 3600), 0.35);
}

// ---------------------------------------------------------------- the output in trouble

namespace {
// The offline engine behind an output that can fail or be lost on cue.
struct TroubledOut : kit::WaveOut {
    explicit TroubledOut(kit::WaveOut& real) : real(real) {}
    void open() override { real.open(); }
    void start() override { real.start(); }
    void pause() override { real.pause(); }
    void resume() override { real.resume(); }
    void stop() override { real.stop(); }
    void close() override {
        ++closes;
        real.close();
    }
    int bufferSize() const override { return real.bufferSize(); }
    void setBufferSize(int bytes) override { real.setBufferSize(bytes); }
    int numBuffers() const override { return 20; }
    bool available() override {
        ++asked;
        return works;
    }
    kit::WaveOut& real;
    bool works = true;
    int asked = 0, closes = 0;
};

struct TroubledChain : kit::AudioChain {
    explicit TroubledChain(kit::AudioChain& e) : e(e), out(e.waveOut()) {}
    kit::AudioFile& audioFile(int deck) override { return e.audioFile(deck); }
    kit::AudioFile& tempFile() override { return e.tempFile(); }
    kit::Pitch& pitch(int deck) override { return e.pitch(deck); }
    kit::WaveMixer& waveMixer() override { return e.waveMixer(); }
    kit::RingBuffer& ringBuffer() override { return e.ringBuffer(); }
    kit::Equalizer& eq() override { return e.eq(); }
    kit::WaveOut& waveOut() override { return out; }
    kit::Connector& connector() override { return e.connector(); }
    kit::AudioChain& e;
    TroubledOut out;
};

struct TroubledPlayer {
    TroubledPlayer() {
        p.load();
        song = lib.song("a song with a long name.wav", 3000, 0.5f);
        player::OpenPaths(p, {song});
    }
    kit::VirtualClock clock;
    std::unique_ptr<engine::Engine> engine = engine::Engine::createOffline(clock, engine::OfflineOptions{"", true});
    TroubledChain chain{*engine};
    player::Painel p{player::PainelHost{clock, chain, nullptr, "", [] { return std::string("12:34"); }}};
    Library lib;
    std::string song;
};
}  // namespace

// No output can be opened: Play says so on the song name read-out and the
// player stays stopped (MPRIS reads Stopped); each Play asks again, and once
// the output works Play plays and the song's name is back.
TEST(OutputTrouble, WithoutAnOutputPlaySaysSoStaysStoppedAndTheNextPlayTriesAgain) {
    TroubledPlayer t;
    auto& p = t.p;
    t.chain.out.works = false;
    for (int press = 1; press <= 2; ++press) {
        p.PLAY.userClick();
        EXPECT_EQ(t.chain.out.asked, press);
        EXPECT_NE(p.SongLabel.caption().find("NO SOUND OUTPUT"), std::string::npos) << p.SongLabel.caption();
        EXPECT_TRUE(p.SongLabel.scrolling());
        EXPECT_EQ(p.MixTimer.interval(), 0);
        EXPECT_EQ(p.PLAY.picture(), p.Icone[0]);
        EXPECT_EQ(player::playbackStatus(p), player::PlaybackStatus::Stopped);
        EXPECT_TRUE(p.WaveMixer.inputStopped(0));
    }
    t.chain.out.works = true;
    p.PLAY.userClick();
    EXPECT_EQ(p.MixTimer.interval(), 10);
    EXPECT_EQ(player::playbackStatus(p), player::PlaybackStatus::Playing);
    EXPECT_EQ(p.SongLabel.caption().find("NO SOUND OUTPUT"), std::string::npos) << p.SongLabel.caption();
    EXPECT_NE(p.SongLabel.caption().find("A SONG WITH A LONG NAME.WAV"), std::string::npos);
    t.clock.advance(500);
    const auto& out = t.engine->captured();
    int loudest = 0;
    for (size_t i = out.size() > 2 * 8820 ? out.size() - 2 * 8820 : 0; i < out.size(); ++i)
        loudest = std::max(loudest, std::abs(static_cast<int>(out[i])));
    EXPECT_GT(loudest / 32768.0, 0.4) << "the song is heard";
}

// The output failing while a song plays: closed, and said.
TEST(OutputTrouble, AFailedOutputIsClosedAndSaid) {
    TroubledPlayer t;
    auto& p = t.p;
    p.PLAY.userClick();
    const int closes = t.chain.out.closes;
    t.chain.out.onDeviceFailed();
    EXPECT_EQ(t.chain.out.closes, closes + 1);
    EXPECT_NE(p.SongLabel.caption().find("NO SOUND OUTPUT"), std::string::npos);
}

// The sound server lost (or not answering) and back: the message covers the
// song name while it holds, and the name (scrolling as it was) comes back
// after; a name shown meanwhile (Play, Next) is covered again at the next
// position tick, and is the one that comes back. A freeze that turns into a
// loss (the frozen server killed) says so over the same name.
TEST(OutputTrouble, ALostOrFrozenServerIsSaidOverTheSongNameUntilItIsBack) {
    using kit::OutputTrouble;
    struct Case {
        const char* name;
        std::vector<OutputTrouble> told;  // before it is back
        const char* text;                 // what the last of them says
        bool renamedMeanwhile;
        bool tickMeanwhile;  // a position tick after the new name
    };
    const std::vector<Case> cases{
        {"LostNameComesBack", {OutputTrouble::Lost}, "SOUND SERVER LOST", false, true},
        {"LostANewNameStays", {OutputTrouble::Lost}, "SOUND SERVER LOST", true, false},
        {"LostANewNameIsCoveredAgain", {OutputTrouble::Lost}, "SOUND SERVER LOST", true, true},
        {"FrozenNameComesBack", {OutputTrouble::Frozen}, "SOUND SERVER NOT ANSWERING", false, true},
        {"FrozenANewNameIsCoveredAgain", {OutputTrouble::Frozen}, "SOUND SERVER NOT ANSWERING", true, true},
        {"FrozenThenLost", {OutputTrouble::Frozen, OutputTrouble::Lost}, "SOUND SERVER LOST", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TroubledPlayer t;
        auto& p = t.p;
        p.PLAY.userClick();
        const std::string name = p.SongLabel.caption();
        ASSERT_TRUE(p.SongLabel.scrolling());
        for (OutputTrouble told : c.told) p.WaveOut.onTrouble(told);
        EXPECT_NE(p.SongLabel.caption().find(c.text), std::string::npos) << p.SongLabel.caption();
        p.WaveOut.onTrouble(c.told.back());  // told twice: still the name underneath
        EXPECT_EQ(player::playbackStatus(p), player::PlaybackStatus::Playing);
        if (c.renamedMeanwhile) player::ShowSongName(p, "/x/next.wav");
        if (c.tickMeanwhile) {
            t.clock.advance(250);
            EXPECT_NE(p.SongLabel.caption().find(c.text), std::string::npos) << p.SongLabel.caption();
        }
        p.WaveOut.onTrouble(OutputTrouble::None);
        EXPECT_EQ(p.SongLabel.caption(), c.renamedMeanwhile ? "NEXT.WAV" : name);
        EXPECT_EQ(p.SongLabel.scrolling(), !c.renamedMeanwhile);
        t.clock.advance(250);
        EXPECT_EQ(p.SongLabel.caption(), c.renamedMeanwhile ? "NEXT.WAV" : name) << "the message stays gone";
    }
}
