// The desktop's ways in: files named on the command line or dropped on the
// window (one operation with the SONG button's probe and limits), and the
// keyboard commands, which press the window's own buttons and slider.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "player/playlist/Playlist.h"
#include "player/shell/Text.h"
#include "player/shell/WaysIn.h"
#include "player/transport/Transport.h"
#include "tests/player/PlayerRig.h"
#include "tests/player/PlaylistInvariants.h"
#include "tests/player/SongFixtures.h"

using testing_support::addSongs;
using testing_support::Library;
using testing_support::peakOfLast;
using testing_support::PlayerRig;
using testing_support::playlistInvariants;

namespace {

// One folder for the whole table: songs s0..s201 and files the probe or the reader refuse.
struct Files {
    // Holds the folder the paths below live in; the parameterised test compares LastFolder with it
    // at the end.
    Library lib;
    std::vector<std::string> songs;
    std::string text, empty, garbage, missing, list, listUpper, longList, m3u, folder, fifo, folderList;
    Files() {
        // 202 songs are two more than the 200 rows a playlist takes, so a full table can still be
        // offered s200 and s201. Each song gets its own length, from 20 for s0 to 221 for s201.
        for (int i = 0; i < 202; ++i) songs.push_back(lib.song("s" + std::to_string(i) + ".wav", 20 + i));
        text = lib.file("notes.wav", "these are not samples\n");
        empty = lib.file("empty.mp3", "");
        garbage = lib.file("noise.mp3", std::string(5000, '\x7f'));
        // Only the path is made and no file is written, so this name stands for a song that has
        // gone.
        missing = lib.path("gone.wav");
        // s10, a refused line, s11.
        list = lib.file("set.m3l", " " + songs[10] + "\r\n " + missing + "\r\n " + songs[11] + "\r\n");
        // The upper-case extension checks that a playlist is recognised whatever the case of its
        // name.
        listUpper = lib.file("SET2.M3L", " " + songs[12] + "\r\n");
        std::string many;
        for (int i = 0; i < 202; ++i) many += " " + songs[i] + "\r\n";
        longList = lib.file("long.m3l", many);
        m3u = lib.file("mix.m3u", "#EXTM3U\n" + songs[13] + "\n" + songs[14] + "\n");
        // Names that are no files: opening them must neither block nor be taken for a song.
        folder = lib.path("folder.mp3");
        folderList = lib.path("folder.m3u");
        fifo = lib.path("pipe.wav");
        std::filesystem::create_directory(folder);
        std::filesystem::create_directory(folderList);
        ::mkfifo(fifo.c_str(), 0600);
    }
};

// Built on the first call and then shared, so the 202 songs are written once per run. Tests get it
// const because one case's change would reach the others.
const Files& files() {
    static Files f;
    return f;
}

// Reads the rows of the visible list rather than the Songs array, top to bottom, so a comparison
// with it checks both content and order.
std::vector<std::string> rowPaths(const player::Painel& p) {
    std::vector<std::string> out;
    for (int i = 0; i < p.PlayList.listCount(); ++i) out.push_back(player::EntryPath(p.PlayList.list(i)));
    return out;
}

// The paths come from functions, not ready-made vectors: the table is built during static
// initialisation, and taking Files as an argument puts off writing the songs until a test runs.
struct OpenCase {
    const char* name;
    int preloaded;  // songs s0.. added with SONG first
    std::function<std::vector<std::string>(const Files&)> paths;
    std::function<std::vector<std::string>(const Files&)> added;  // the new rows, in order
};

// Half-open: range(f, 0, 3) gives s0, s1 and s2, and range(f, 2, 3) gives s2 alone. The bounds are
// not checked, so keep 0 <= from <= to <= 202.
std::vector<std::string> range(const Files& f, int from, int to) {
    return std::vector<std::string>(f.songs.begin() + from, f.songs.begin() + to);
}

// The last rows probe the limit of 200. With 199 songs loaded, a playlist offering s10 and s11 has
// room for one, so s10 goes in and s11 is left out; with 200 loaded, nothing goes in.
const OpenCase kOpenCases[] = {
    {"GoodSongsInOrder", 0, [](const Files& f) { return range(f, 0, 3); },
     [](const Files& f) { return range(f, 0, 3); }},
    {"RefusedFilesSkipped", 0,
     [](const Files& f) {
         // The four refused files sit between two good ones, so s1 arriving shows that a refusal
         // does not end the run.
         return std::vector<std::string>{f.songs[0], f.text, f.empty, f.garbage, f.missing, f.songs[1]};
     },
     [](const Files& f) { return range(f, 0, 2); }},
    {"PlaylistFileReadWithItsRefusedLineSkipped", 1,
     [](const Files& f) {
         return std::vector<std::string>{f.list, f.songs[5], f.listUpper};
     },
     [](const Files& f) {
         // A playlist's songs take the place of the playlist in the order given: s10 and s11 from
         // the first, then s5, then s12 from the second.
         return std::vector<std::string>{f.songs[10], f.songs[11], f.songs[5], f.songs[12]};
     }},
    {"FoldersAndPipesRefused", 0,
     [](const Files& f) {
         // Opening a pipe for reading normally waits for a writer, and this one has none, so a
         // probe that simply opened it would hang the test.
         return std::vector<std::string>{f.folder, f.fifo, f.folderList, f.songs[2]};
     },
     [](const Files& f) { return range(f, 2, 3); }},
    {"M3uOfFullPaths", 0, [](const Files& f) { return std::vector<std::string>{f.m3u}; },
     [](const Files& f) { return range(f, 13, 15); }},
    {"PlaylistOverTwoHundredOneLinesAddsNothingOfIt", 0,
     [](const Files& f) {
         // The playlist has 202 lines and is refused whole, not cut to its first 200. The song
         // after it is still added.
         return std::vector<std::string>{f.longList, f.songs[3]};
     },
     [](const Files& f) { return range(f, 3, 4); }},
    {"TwoHundredOnePathsAddTwoHundred", 0, [](const Files& f) { return range(f, 0, 201); },
     [](const Files& f) { return range(f, 0, 200); }},
    {"HundredNinetyNineAndThenAPlaylistStopAtTwoHundred", 199,
     [](const Files& f) { return std::vector<std::string>{f.list}; }, [](const Files& f) { return range(f, 10, 11); }},
    {"FullTableTakesNothing", 200, [](const Files& f) { return range(f, 200, 202); },
     [](const Files&) { return std::vector<std::string>{}; }},
    {"NothingGivenChangesNothing", 2, [](const Files&) { return std::vector<std::string>{}; },
     [](const Files&) { return std::vector<std::string>{}; }},
};

// The instances run as WaysIn/OpenPaths, so the plain TEST(OpenPaths, ...) cases further down form
// a suite of their own and need no fixture.
class OpenPaths : public ::testing::TestWithParam<OpenCase> {};

// Loads the starting rows through SONG, notes what the player shows, calls player::OpenPaths and
// compares. The expected list is the old rows followed by the new ones, so a moved or lost old row
// fails too.
TEST_P(OpenPaths, AppendsAsTheSongButtonWould) {
    const OpenCase& c = GetParam();
    const Files& f = files();
    PlayerRig rig;
    auto& p = rig.painel;
    if (c.preloaded > 0) {
        // One selection, reversed, so that row i holds s<i>.
        rig.chooser.answers.push_back(std::vector<std::string>(f.songs.rend() - c.preloaded, f.songs.rend()));
        // The answer must be queued before the click, which asks the chooser. For 199 songs it
        // runs from s198 down to s0.
        p.LoadSong.userClick();
        // Fatal, because the row numbers checked below are worked out from this count.
        ASSERT_EQ(p.SongCount, c.preloaded);
        // Clears the selection SONG may have left, so that a selected row afterwards can only come
        // from player::OpenPaths.
        p.PlayList.setListIndex(-1);
    }
    const std::vector<std::string> before = rowPaths(p);
    const std::string labelBefore = p.SongLabel.caption();
    // Set by hand so both outcomes show: added songs must clear the flag, and a call that adds
    // nothing must leave it true.
    p.NextLoaded = true;

    std::vector<std::string> expected = before, added = c.added(f);
    expected.insert(expected.end(), added.begin(), added.end());
    // The result counts the rows added, not the paths given: six paths with four refused give 2.
    EXPECT_EQ(player::OpenPaths(p, c.paths(f)), static_cast<int>(added.size()));
    EXPECT_EQ(rowPaths(p), expected);
    EXPECT_TRUE(playlistInvariants(p));
    if (added.empty()) {
        EXPECT_EQ(p.PlayList.listIndex(), -1);
        EXPECT_TRUE(p.NextLoaded);
        EXPECT_EQ(p.SongLabel.caption(), labelBefore);
        return;
    }
    // The first new row is selected; an empty display shows entry 1, as SONG does.
    EXPECT_EQ(p.PlayList.listIndex(), c.preloaded);
    EXPECT_EQ(p.SelectedIndex, c.preloaded);
    EXPECT_FALSE(p.NextLoaded);
    // List rows count from 0 and Songs from 1. With 199 preloaded, the first new song is row 199
    // and Songs[200].
    EXPECT_EQ(p.Songs[static_cast<size_t>(c.preloaded + 1)].Path, added.front());
    if (c.preloaded == 0) {
        EXPECT_EQ(p.SongLabel.caption(), player::upperCase(player::fileNameOf(added.front())));
        EXPECT_EQ(p.LblTempTot.caption(), player::durationText(p.Songs[1].Length));
    } else {
        EXPECT_EQ(p.SongLabel.caption(), labelBefore);
    }
    EXPECT_EQ(p.LastFolder, f.lib.dir.path());
}

// gtest finds this by argument-dependent lookup, so it must stay in the same namespace as
// OpenCase.
void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(WaysIn, OpenPaths, ::testing::ValuesIn(kOpenCases),
                         [](const ::testing::TestParamInfo<OpenCase>& i) { return std::string(i.param.name); });

// The SONG dialog goes through the same operation: a playlist file typed into it is read too.
TEST(OpenPaths, SongDialogTakesAPlaylistFileThroughTheSameReader) {
    const Files& f = files();
    PlayerRig rig;
    addSongs(rig, {f.list});
    EXPECT_EQ(rowPaths(rig.painel), range(f, 10, 12));
    EXPECT_TRUE(playlistInvariants(rig.painel));
}

// Files handed over while a song plays join the end; the playing position stays, and the
// auto-mix goes on into them.
TEST(OpenPaths, WhilePlayingTheSelectionStaysAndTheMixGoesOnIntoTheNewSongs) {
    Library lib;
    // The two loudnesses show which song is heard: a peak near 0.2 means the first, near 0.7 the
    // second.
    std::string first = lib.song("first.wav", 6000, 0.2f), second = lib.song("second.wav", 6000, 0.7f);
    PlayerRig rig;
    auto& p = rig.painel;
    player::OpenPaths(p, {first});
    p.PLAY.userClick();
    rig.clock.advance(300);
    EXPECT_EQ(player::OpenPaths(p, {second}), 1);
    // With the transport stopped the selection would move to the first new row; during play it
    // stays on row 0.
    EXPECT_EQ(p.PlayList.listIndex(), 0);
    EXPECT_EQ(p.SongLabel.caption(), "FIRST.WAV");
    rig.clock.advance(500);
    EXPECT_NEAR(peakOfLast(rig, 300), 0.2, 0.02);
    // 300 + 500 + 6000 makes 6800 ms since Play, beyond the first song's 6000, so a peak of 0.7
    // can only come from the second.
    rig.clock.advance(6000);
    EXPECT_EQ(p.CurrentSong, 2);
    EXPECT_NEAR(peakOfLast(rig, 300), 0.7, 0.05);
}

// ---------------------------------------------------------------- keys

struct Keys : ::testing::Test {
    Library lib;
    // Members are initialised in the order declared, so lib must stay above these two and rig
    // above the reference p.
    std::string quiet = lib.song("quiet.wav", 12000, 0.2f), loud = lib.song("loud.wav", 12000, 0.7f);
    PlayerRig rig;
    player::Painel& p = rig.painel;
    // The playlist was empty, so this also selects row 0: Play starts with the quiet song, and the
    // loud one is song 2.
    void SetUp() override { player::OpenPaths(p, {quiet, loud}); }
    // Returns whether the window took the key; false means the key was left alone.
    bool key(kit::KeyPress::Code code, bool ctrl = false) { return p.window.userKey({code, ctrl}); }
};

TEST_F(Keys, SpacePlaysPausesAndGoesOnWithoutRestarting) {
    using K = kit::KeyPress;
    EXPECT_TRUE(key(K::Space));
    EXPECT_EQ(player::playbackStatus(p), player::PlaybackStatus::Playing);
    EXPECT_EQ(p.PLAY.picture(), p.Icone[1]);
    rig.clock.advance(1000);
    EXPECT_NEAR(peakOfLast(rig, 300), 0.2, 0.02);
    key(K::Space);
    EXPECT_EQ(player::playbackStatus(p), player::PlaybackStatus::Paused);
    EXPECT_EQ(p.PAUSE.backColor(), 0x0000FFFFu);
    EXPECT_EQ(p.PAUSE.picture(), p.Icone[3]);
    // Advances longer than the 300 measured next, so that no sound from before the pause falls
    // inside the window.
    rig.clock.advance(500);
    EXPECT_EQ(peakOfLast(rig, 300), 0.0);
    // Where the song was paused, near 1000; the check after the resume measures from here.
    int32_t held = p.AudioFile[0]->position();
    key(K::Space);
    EXPECT_EQ(p.PAUSE.backColor(), 0x00008080u);
    rig.clock.advance(500);
    EXPECT_NEAR(peakOfLast(rig, 300), 0.2, 0.02);
    // Play on a playing song does not start it again.
    key(K::MediaPlay);
    rig.clock.advance(200);
    // 500 + 200 ms have played since the resume, so the position is near held + 700. Had MediaPlay
    // restarted the song it would be near 200.
    EXPECT_GT(p.AudioFile[0]->position(), held + 500);
    key(K::MediaPause);
    EXPECT_EQ(player::playbackStatus(p), player::PlaybackStatus::Paused);
    key(K::MediaPause);  // a second Pause does not resume
    EXPECT_EQ(player::playbackStatus(p), player::PlaybackStatus::Paused);
    key(K::MediaPlay);
    EXPECT_EQ(player::playbackStatus(p), player::PlaybackStatus::Playing);
    key(K::MediaStop);
    EXPECT_EQ(player::playbackStatus(p), player::PlaybackStatus::Stopped);
    EXPECT_EQ(p.LblPosition.caption(), "00:00");
    EXPECT_EQ(p.PLAY.picture(), p.Icone[0]);
}

TEST_F(Keys, PlayAfterPauseWhileStoppedIsHeardAtOnce) {
    p.PAUSE.userClick();  // paused with nothing playing
    // One press has to both lift the pause and start the song; a deck started with the pause still
    // on would stay silent.
    key(kit::KeyPress::Space);
    EXPECT_EQ(player::playbackStatus(p), player::PlaybackStatus::Playing);
    rig.clock.advance(600);
    EXPECT_NEAR(peakOfLast(rig, 300), 0.2, 0.02);
}

// Does not use the Keys fixture, whose SetUp puts two songs in the playlist.
TEST(KeysEmpty, SpaceWithAnEmptyPlaylistChangesNothing) {
    PlayerRig rig;
    auto& p = rig.painel;
    rig.painel.window.userKey({kit::KeyPress::Space});
    EXPECT_EQ(player::playbackStatus(p), player::PlaybackStatus::Stopped);
    EXPECT_EQ(p.PAUSE.backColor(), 0x00008080u);
    EXPECT_EQ(p.PLAY.picture(), p.Icone[0]);
}

struct NextKey {
    const char* name;
    kit::KeyPress key;
};
void PrintTo(const NextKey& k, std::ostream* os) { *os << k.name; }

class NextKeys : public ::testing::TestWithParam<NextKey> {};

TEST_P(NextKeys, StartTheNextSongAsTheNextButtonDoes) {
    Library lib;
    std::string quiet = lib.song("quiet.wav", 12000, 0.2f), loud = lib.song("loud.wav", 12000, 0.7f);
    PlayerRig rig;
    auto& p = rig.painel;
    player::OpenPaths(p, {quiet, loud});
    p.PLAY.userClick();
    rig.clock.advance(500);
    EXPECT_TRUE(p.window.userKey(GetParam().key));
    EXPECT_EQ(p.CurrentSong, 2);
    // The button is off while the change-over runs, and on again once the 4500 ms below have
    // passed.
    EXPECT_FALSE(p.NextBtn.enabled());
    EXPECT_EQ(p.SongLabel.caption(), "LOUD.WAV");
    rig.clock.advance(4500);
    EXPECT_NEAR(peakOfLast(rig, 300), 0.7, 0.05);
    EXPECT_TRUE(p.NextBtn.enabled());
    EXPECT_EQ(p.NextBtn.backColor(), 0x00FF8080u);
    // The last song: no next.
    p.window.userKey(GetParam().key);
    // A change-over would have switched the button off, so finding it on shows that none began.
    EXPECT_TRUE(p.NextBtn.enabled());
    EXPECT_EQ(p.CurrentSong, 2);
}

INSTANTIATE_TEST_SUITE_P(WaysIn, NextKeys,
                         ::testing::Values(NextKey{"N", {kit::KeyPress::N, false}},
                                           NextKey{"CtrlRight", {kit::KeyPress::Right, true}},
                                           NextKey{"MediaNext", {kit::KeyPress::MediaNext, false}}),
                         [](const auto& i) { return std::string(i.param.name); });

// Next relies on the auto-mix's preload, which runs only from Play to Stop: stopped, the keys and
// the bus leave it alone (the button itself would start the idle deck with the transport stopped).
TEST_F(Keys, NextWhileStoppedDoesNothing) {
    for (auto code : {kit::KeyPress::N, kit::KeyPress::MediaNext}) key(code);
    // Sent apart from the loop because Right needs Ctrl to mean Next; alone it seeks.
    key(kit::KeyPress::Right, true);
    rig.clock.advance(1000);
    EXPECT_EQ(peakOfLast(rig, 500), 0.0);
    // No song has been started yet, so the current song is still 0; the first would be 1.
    EXPECT_EQ(p.CurrentSong, 0);
    EXPECT_TRUE(p.NextBtn.enabled());
}

TEST_F(Keys, ArrowsSeekFiveSecondsThroughThePositionSlider) {
    using K = kit::KeyPress;
    int presses = 0, releases = 0;
    // Keeps the slider's own handlers so the counting ones can pass the call on. Without that the
    // key would be counted but nothing would seek.
    auto press = p.Slider1.onPress, release = p.Slider1.onRelease;
    p.Slider1.onPress = [&] { ++presses, press(); };
    p.Slider1.onRelease = [&] { ++releases, release(); };
    p.PLAY.userClick();
    rig.clock.advance(2000);
    key(K::Right);
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(releases, 1);
    EXPECT_FALSE(p.Seeking);
    int32_t at = p.AudioFile[0]->position();
    // 2000 ms played plus 5000 is 7000; the 60 allows for the steps in which the deck's position
    // moves.
    EXPECT_NEAR(at, 7000, 60);
    EXPECT_EQ(p.Slider1.value(), at);
    EXPECT_EQ(p.LblPosition.caption(), player::dragText(at));
    key(K::Left);
    key(K::Left);
    // Two steps back from 7000 would be -3000, so the seek stops at the start.
    EXPECT_NEAR(p.AudioFile[0]->position(), 0, 60);
    // The song went on from the seeked place.
    rig.clock.advance(1000);
    EXPECT_NEAR(p.AudioFile[0]->position(), 1000, 60);
    EXPECT_TRUE(testing_support::currentSongPlays(p));
    // Past the end it stops at the song's length.
    key(K::Right), key(K::Right), key(K::Right);
    // Three steps from about 1000 would reach 16000, and the song is 12000 long.
    EXPECT_EQ(p.Slider1.value(), 12000);
}

TEST_F(Keys, CtrlOOpensTheSongDialogAndOtherKeysAreLeftAlone) {
    using K = kit::KeyPress;
    std::string third = lib.song("third.wav", 500);
    EXPECT_FALSE(key(K::O));
    EXPECT_TRUE(rig.chooser.requests.empty());
    // Queued before the key, because the dialog is asked and answered within the key call.
    rig.chooser.answers.push_back({third});
    EXPECT_TRUE(key(K::O, true));
    ASSERT_EQ(rig.chooser.requests.size(), 1u);
    EXPECT_EQ(rig.chooser.requests[0].filter.substr(0, 28), "MP3 and Wave Files (MP3 / WA");
    EXPECT_EQ(p.SongCount, 3);
    EXPECT_FALSE(key(K::Other));
}

// The desktop's view of the player.
TEST_F(Keys, ReportedSongIsThePlayingOneOrWherePlayWouldStart) {
    EXPECT_EQ(player::reportedSong(p), 1);
    p.PlayList.userSelect(1);
    EXPECT_EQ(player::reportedSong(p), 2);
    p.PLAY.userClick();
    p.PlayList.userSelect(0);
    // While a song plays, a new selection does not change the report: row 0 is selected, yet song
    // 2 is still reported.
    EXPECT_EQ(player::reportedSong(p), 2);
    rig.clock.advance(1000);
    EXPECT_NEAR(player::playingPosition(p), 1000, 60);
    p.STOPBtn.userClick();
    EXPECT_EQ(player::playingPosition(p), 0);
    PlayerRig empty;
    // Songs count from 1, so 0 means there is none to report.
    EXPECT_EQ(player::reportedSong(empty.painel), 0);
}

// After Next the desktop is told of the incoming song, and so of where it is, while the old one
// fades out on the deck that is still the active one.
TEST_F(Keys, PositionDuringAChangeOverIsTheIncomingSongs) {
    p.PLAY.userClick();
    rig.clock.advance(1000);
    key(kit::KeyPress::N);
    rig.clock.advance(1500);
    EXPECT_EQ(p.ActiveDeck, 0);
    EXPECT_EQ(player::reportedSong(p), 2);
    // The old song is near 2500 by now, so reading the active deck would give the wrong place. The
    // incoming one has played 1500 since the key.
    EXPECT_NEAR(player::playingPosition(p), 1500, 60);
    rig.clock.advance(3000);  // the old song is gone: the decks have swapped
    EXPECT_EQ(p.ActiveDeck, 1);
    // 1500 + 3000: the count runs on through the deck swap without a jump.
    EXPECT_NEAR(player::playingPosition(p), 4500, 60);
}

TEST_F(Keys, VolumeTurnsTheWheel) {
    // Half of the full 32768, so the meter shows 50. Slider, meter and mixer must agree after the
    // one call.
    player::turnVolume(p, 16384);
    EXPECT_EQ(p.Volume.value(), 16384);
    EXPECT_EQ(p.MeterVol.progress(), 50);
    EXPECT_EQ(p.WaveMixer.volume(), 16384);
    // Values outside 0 to 32768 are held at the nearer end, so 99999 gives 32768 and -5 gives an
    // empty meter.
    player::turnVolume(p, 99999);
    EXPECT_EQ(p.Volume.value(), 32768);
    player::turnVolume(p, -5);
    EXPECT_EQ(p.MeterVol.progress(), 0);
}

}  // namespace
