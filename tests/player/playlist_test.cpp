// The playlist model, selection and removal, and M3L files, on the virtual
// clock with the real offline engine and generated songs. The model's
// invariants are checked after every operation.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "player/playlist/Playlist.h"
#include "player/transport/Refusal.h"
#include "tests/player/PlayerRig.h"
#include "tests/player/PlaylistInvariants.h"
#include "tests/player/SongFixtures.h"

namespace fs = std::filesystem;
using player::EntryPath;
using player::EntryText;
using testing_support::addSongs;
using testing_support::Library;
using testing_support::peakOfLast;
using testing_support::PlayerRig;
using testing_support::playlistInvariants;

namespace {

// Two hundred short songs s0.wav .. s199.wav, made once for the whole suite.
const std::vector<std::string>& shortSongs() {
    // Both statics are built on the first call and shared by every later one. The folder object
    // comes first because the initializer of the vector writes its files through it; since statics
    // are destroyed in reverse order, it also outlives the list of paths.
    static Library lib;
    static std::vector<std::string> songs = [] {
        std::vector<std::string> s;
        // Song i lasts 20 + i ms, so s0 has 20 and s199 has 219. As no two lengths are equal, a
        // slot whose length belongs to another song is caught by sameSlots.
        for (int i = 0; i < 200; ++i) s.push_back(lib.song("s" + std::to_string(i) + ".wav", 20 + i));
        return s;
    }();
    return songs;
}

// The first n short songs, added in one selection so that row i holds s<i>.
void addShortSongs(PlayerRig& rig, int n) {
    // The chooser's answer runs from the last song to the first, and the rows come out the other
    // way round. With n = 3 the reverse iterator skips 197 entries and yields s2, s1, s0, which
    // gives rows s0, s1, s2. n must lie in 0..200, or the iterator leaves the vector.
    const auto& s = shortSongs();
    rig.chooser.answers.push_back(std::vector<std::string>(s.rbegin() + (200 - n), s.rend()));
    rig.painel.LoadSong.userClick();
    // A failed ASSERT returns from this helper only, so the calling test still runs on with the
    // wrong number of songs.
    ASSERT_EQ(rig.painel.SongCount, n);
}

// Paths as the visible rows show them, cut out of the row texts. Together with slots(), which
// reads the song table, this lets a test check that the list and the table agree.
std::vector<std::string> rowPaths(const player::Painel& p) {
    std::vector<std::string> out;
    for (int i = 0; i < p.PlayList.listCount(); ++i) out.push_back(EntryPath(p.PlayList.list(i)));
    return out;
}

// Copies the used part of the song table. Songs is used from index 1, so row i belongs to Songs[i
// + 1] and element 0 is skipped. Being a copy, the result keeps the earlier state for comparison
// after the playlist has changed.
std::vector<player::SongInfo> slots(const player::Painel& p) {
    return std::vector<player::SongInfo>(p.Songs.begin() + 1, p.Songs.begin() + 1 + p.SongCount);
}

// Two slots count as the same when Path and Length agree; other fields of SongInfo are not
// compared.
bool sameSlots(const std::vector<player::SongInfo>& a, const std::vector<player::SongInfo>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].Path != b[i].Path || a[i].Length != b[i].Length) return false;
    return true;
}

}  // namespace

// ---------------------------------------------------------------- row texts

TEST(RowText, NumbersAndPaths) {
    struct Case {
        int16_t number;
        const char* row;
    };
    // Numbers are padded to two digits and grow to three from 100 on, so the path starts at column
    // 5 or at column 6. A path cut at a fixed column would fail on one side of that boundary.
    const Case cases[] = {
        {1, "01 - /m/a.mp3"},  {9, "09 - /m/a.mp3"},    {10, "10 - /m/a.mp3"},
        {99, "99 - /m/a.mp3"}, {100, "100 - /m/a.mp3"}, {200, "200 - /m/a.mp3"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EntryText(c.number, "/m/a.mp3"), c.row);
        // The path part is the same whatever the number's width.
        EXPECT_EQ(EntryPath(c.row), "/m/a.mp3") << c.row;
    }
}

TEST(RowText, PathPartDropsBlanksAtBothEnds) {
    struct Case {
        const char* row;
        const char* path;
    };
    // Blanks go only from the ends of the path; those inside a name stay, as does a comma. A row
    // with a number but no path gives an empty string, even when the blank after the dash is
    // missing.
    const Case cases[] = {
        {"07 -   /m/spaced name.wav  ", "/m/spaced name.wav"},
        {"100 -  /m/x.wav", "/m/x.wav"},
        {"05 - ", ""},
        {"05 -", ""},
        {"", ""},
        {"12 - /m/a, b.wav", "/m/a, b.wav"},
    };
    for (const auto& c : cases) EXPECT_EQ(EntryPath(c.row), c.path) << '"' << c.row << '"';
}

// ---------------------------------------------------------------- selection

TEST(Selection, RecordsTheRowAndAppliesTheLabelRule) {
    struct Case {
        std::string caption;
        bool scrollingBefore;
        std::string captionAfter;
        bool scrollingAfter;
    };
    // Captions of up to 13 characters stand still; from 14 on they get 14 blanks in front and
    // scroll. The third caption already carries its blanks and must come back unchanged. Where the
    // rule has to switch scrolling, the flag starts at the opposite value, so a handler that did
    // nothing would fail.
    const Case cases[] = {
        {"ABCDEFGHI.WAV", true, "ABCDEFGHI.WAV", false},                           // 13: stands still
        {"ABCDEFGHIJ.WAV", false, std::string(14, ' ') + "ABCDEFGHIJ.WAV", true},  // 14: scrolls
        {std::string(14, ' ') + "LONG NAME.WAV", true, std::string(14, ' ') + "LONG NAME.WAV", true},
        {"", true, "", false},
    };
    PlayerRig rig;
    auto& p = rig.painel;
    addShortSongs(rig, 3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        p.SongLabel.setCaption(c.caption);
        p.SongLabel.setScrolling(c.scrollingBefore);
        p.PlayList.userSelect(2);
        EXPECT_EQ(p.SelectedIndex, 2);
        EXPECT_EQ(p.SongLabel.caption(), c.captionAfter);
        EXPECT_EQ(p.SongLabel.scrolling(), c.scrollingAfter);
        // The second selection applies the rule to the caption the first one left. In the
        // 14-character case that caption is already padded, so another 14 blanks would show here.
        p.PlayList.userSelect(1);
        EXPECT_EQ(p.SelectedIndex, 1);
        EXPECT_EQ(p.SongLabel.caption(), c.captionAfter);  // never padded twice
    }
    // A selection loads nothing.
    EXPECT_EQ(p.AudioFile[0]->fileName(), "");
    EXPECT_TRUE(playlistInvariants(p));
}

TEST(Selection, DisabledListIgnoresTheUser) {
    PlayerRig rig;
    auto& p = rig.painel;
    addShortSongs(rig, 3);
    p.PlayList.userSelect(0);
    // Row 0 is selected while the list still takes input, so that SelectedIndex has a known value.
    // Afterwards a click on row 2 must not move it, and a double-click on row 1 must not remove a
    // song.
    p.PlayList.setEnabled(false);
    p.PlayList.userSelect(2);
    p.PlayList.userDoubleClick(1);
    EXPECT_EQ(p.SelectedIndex, 0);
    EXPECT_EQ(p.SongCount, 3);
    EXPECT_TRUE(playlistInvariants(p));
}

// ---------------------------------------------------------------- removal

TEST(Removal, RenumbersTheRowsAndClosesTheGapInTheTable) {
    // `number` is the song's number as the row shows it, counted from 1; its row index is one
    // less.
    struct Case {
        int count, number;
    };
    // The pairs cover a removal in the middle, one at the step from two-digit to padded numbers,
    // the last song, the only song, and a full table with nothing to shift (200 of 200) or
    // everything to shift (1 of 200).
    const Case cases[] = {{10, 3}, {12, 10}, {12, 12}, {1, 1}, {200, 200}, {200, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.number) + " of " + std::to_string(c.count));
        PlayerRig rig;
        auto& p = rig.painel;
        addShortSongs(rig, c.count);
        auto paths = rowPaths(p);
        auto expectedSlots = slots(p);
        // The expected result is the state before the removal with one element erased from each
        // copy: the order of the other songs, their paths and their lengths must all survive.
        paths.erase(paths.begin() + (c.number - 1));
        expectedSlots.erase(expectedSlots.begin() + (c.number - 1));

        p.PlayList.userDoubleClick(c.number - 1);
        EXPECT_EQ(p.SongCount, c.count - 1);
        EXPECT_EQ(rowPaths(p), paths);
        EXPECT_TRUE(sameSlots(slots(p), expectedSlots));
        // A removal leaves no row selected and starts ListTimer. While a song plays, it is the
        // tick of this timer that selects its row again.
        EXPECT_EQ(p.PlayList.listIndex(), -1);
        EXPECT_TRUE(p.ListTimer.enabled());
        EXPECT_TRUE(playlistInvariants(p));
        // With song 3 of 10 gone, s9 moves from row 9 to row 8 and its text from "10 - " to "09 -
        // ", so the leading zero has to come back.
        if (c.count == 10) {
            EXPECT_EQ(p.PlayList.list(8), "09 - " + shortSongs()[9]);
        }
        // Without number 10 of 12, the former 11 and 12 become 10 and 11. Both keep two digits, so
        // no zero may be put in front of them.
        if (c.count == 12 && c.number == 10) {
            EXPECT_EQ(p.PlayList.list(9), "10 - " + shortSongs()[10]);
            EXPECT_EQ(p.PlayList.list(10), "11 - " + shortSongs()[11]);
        }
        // Removing the only song clears the title and the total time; as long as a song is left,
        // the title must not be empty.
        if (c.count == 1) {
            EXPECT_EQ(p.SongLabel.caption(), "");
            EXPECT_EQ(p.LblTempTot.caption(), "");
        } else {
            EXPECT_NE(p.SongLabel.caption(), "");
        }
        if (c.count == 200 && c.number == 200) {
            // The last slot keeps the mark until a song takes it.
            EXPECT_EQ(p.Songs[200].Path, "*");
            addSongs(rig, {shortSongs()[0]});
            EXPECT_EQ(p.Songs[200].Path, shortSongs()[0]);
            EXPECT_TRUE(playlistInvariants(p));
        }
    }
}

TEST(Removal, ThePlayingSongStaysBetweenPlayAndStop) {
    Library lib;
    PlayerRig rig;
    auto& p = rig.painel;
    addShortSongs(rig, 4);
    // The long song is the fifth, in row 4. At 6000 ms it outlasts the few steps below, during
    // which the virtual clock is not advanced by the test itself.
    addSongs(rig, {lib.song("long.wav", 6000)});
    p.MixTime = 280;
    p.PlayList.userSelect(4);
    p.PLAY.userClick();
    ASSERT_EQ(p.CurrentSong, 5);
    // Playing, then paused: the double-click changes nothing, the timer included.
    for (bool paused : {false, true}) {
        if (paused) p.PAUSE.userClick();
        p.PlayList.userDoubleClick(4);
        EXPECT_EQ(p.SongCount, 5);
        EXPECT_FALSE(p.ListTimer.enabled());
        EXPECT_TRUE(playlistInvariants(p));
    }
    p.PAUSE.userClick();
    // After Stop it can go; CurrentSong then names the song that moved up into it.
    p.STOPBtn.userClick();
    // The removed song was the last, so nothing moves up here: CurrentSong stays 5 with four songs
    // left. Code that uses CurrentSong while stopped must therefore allow for a number past
    // SongCount.
    p.PlayList.userDoubleClick(4);
    EXPECT_EQ(p.SongCount, 4);
    EXPECT_EQ(p.CurrentSong, 5);
    EXPECT_TRUE(playlistInvariants(p));
}

TEST(Removal, CorrectsCurrentSongAndTheTickSelectsThePlayingRowAgain) {
    Library lib;
    PlayerRig rig;
    auto& p = rig.painel;
    addShortSongs(rig, 4);
    // The level of 0.6 marks this song in the rendered output, where the peak is measured further
    // down.
    std::string playing = lib.song("playing.wav", 6000, 0.6f);
    addSongs(rig, {playing});
    // Four short songs, the playing one as number 5 and three more make eight, so there are songs
    // both below and above the playing one to remove.
    addSongs(rig, {shortSongs()[10], shortSongs()[11], shortSongs()[12]});
    p.MixTime = 280;
    p.PlayList.userSelect(4);
    p.PLAY.userClick();
    rig.clock.advance(100);
    // Row 4 holds the playing song, so this double-click is refused and the count stays at 8.
    p.PlayList.userDoubleClick(4);
    EXPECT_EQ(p.SongCount, 8);

    // Row 1 is number 2. Its removal moves the playing song from number 5 to 4, and CurrentSong
    // has to follow, or it would name the song behind it.
    p.PlayList.userDoubleClick(1);  // below the playing song's number
    EXPECT_EQ(p.CurrentSong, 4);
    EXPECT_TRUE(playlistInvariants(p));
    EXPECT_TRUE(testing_support::currentSongPlays(p));
    // Seven songs are left, so row 6 is the last one, number 7. Nothing below it moves, and
    // CurrentSong must stay 4.
    p.PlayList.userDoubleClick(6);  // above it
    EXPECT_EQ(p.CurrentSong, 4);
    EXPECT_TRUE(playlistInvariants(p));
    // The selection returns between 2400 and 2600 ms after the latest removal. The first check
    // shows that it is still absent, the second that it lands on row 3, which is CurrentSong 4
    // less one.
    rig.clock.advance(2400);
    EXPECT_EQ(p.PlayList.listIndex(), -1);
    rig.clock.advance(200);
    EXPECT_EQ(p.PlayList.listIndex(), 3);
    EXPECT_EQ(p.CurrentSong, 4);
    EXPECT_TRUE(testing_support::currentSongPlays(p));
    // The song played on through all of it.
    EXPECT_NEAR(peakOfLast(rig, 2000), 0.6, 0.05);
    // Under its new number it is still protected.
    p.PlayList.userDoubleClick(3);
    // Eight songs less the two removed: the double-click on row 3 took nothing away.
    EXPECT_EQ(p.SongCount, 6);
    EXPECT_TRUE(playlistInvariants(p));
}

TEST(Removal, WithoutARowUnderTheLastSelectionDoesNothing) {
    PlayerRig rig;
    auto& p = rig.painel;
    addShortSongs(rig, 3);
    // With three songs the valid rows are 0 to 2. The values tried are the first one past the end,
    // the mark for no selection, and one far outside the list.
    for (int16_t stale : {int16_t{3}, int16_t{-1}, int16_t{200}}) {
        p.SelectedIndex = stale;
        // userDoubleClick names a row of its own, so the handler is called directly here and finds
        // SelectedIndex as it was just set.
        p.PlayList.onDblClick();
        EXPECT_EQ(p.SongCount, 3);
        EXPECT_FALSE(p.ListTimer.enabled());
        EXPECT_TRUE(playlistInvariants(p));
    }
}

// ---------------------------------------------------------------- M3L files

namespace {
// Builds the text of a playlist as the player saves it for plain paths: one blank, the path, CR
// LF. It serves both as the expected content of a saved file and as input for opening; an empty
// list gives an empty text.
std::string m3lOf(const std::vector<std::string>& paths) {
    std::string s;
    for (const auto& p : paths) s += " " + p + "\r\n";
    return s;
}

void openPlaylist(PlayerRig& rig, const std::string& path) {
    // The answer is queued before the click, because the dialog is asked for while the click is
    // handled. A list with one path stands for a chosen file, an empty one for a cancelled dialog.
    rig.chooser.answers.push_back({path});
    rig.painel.LoadList.userClick();
}

void savePlaylist(PlayerRig& rig, const std::string& path) {
    rig.chooser.answers.push_back({path});
    rig.painel.SaveList.userClick();
}
}  // namespace

TEST(PlaylistFiles, SavedFileOpensToTheSameRowsAndSlots) {
    Library lib;
    // 97 short songs and the three named ones make exactly 100, so the rows include one-digit,
    // two-digit and three-digit numbers.
    std::vector<std::string> paths(shortSongs().begin(), shortSongs().begin() + 97);
    for (const char* name : {"Björk, Sigur Rós - Live.wav", "two  blanks inside.WAV", "\"quoted\" title.wav"})
        paths.push_back(lib.song(name, 300));
    PlayerRig rig;
    auto& p = rig.painel;
    addSongs(rig, paths);
    ASSERT_EQ(p.SongCount, 100);
    std::string file = lib.path("set.m3l");
    savePlaylist(rig, file);
    ASSERT_EQ(rig.chooser.requests.back().filter, "PlayList Files (M3L)|*.m3l");
    EXPECT_TRUE(rig.chooser.requests.back().save);
    // Rows 9, 10 and 100 alike: one blank, the path, CR LF; no numbers.
    EXPECT_EQ(fixtures::readBytes(file), m3lOf(paths));
    EXPECT_TRUE(playlistInvariants(p));

    PlayerRig other;
    other.painel.LastFolder = "/start/here";
    openPlaylist(other, file);
    EXPECT_EQ(other.chooser.requests.back().initDir, "/start/here");
    EXPECT_FALSE(other.chooser.requests.back().multiSelect);
    EXPECT_EQ(other.painel.LastFolder, lib.dir.path());
    EXPECT_EQ(rowPaths(other.painel), rowPaths(p));
    // The saved file holds no numbers, so equal row texts show that opening it numbers the songs
    // afresh and in the same way.
    for (int i = 0; i < 100; ++i) EXPECT_EQ(other.painel.PlayList.list(i), p.PlayList.list(i));
    EXPECT_TRUE(sameSlots(slots(other.painel), slots(p)));
    EXPECT_TRUE(playlistInvariants(other.painel));
}

TEST(PlaylistFiles, SavingAnEmptyPlaylistWritesAnEmptyFile) {
    Library lib;
    PlayerRig rig;
    // The file already has content, so an empty result proves that the save replaced it; skipping
    // the write because there are no songs would leave the old line in place.
    std::string file = lib.file("old.m3l", " /was/here.wav\r\n");
    savePlaylist(rig, file);
    EXPECT_EQ(fixtures::readBytes(file), "");
}

TEST(PlaylistFiles, CancelledDialogsTouchNothing) {
    Library lib;
    PlayerRig rig;
    auto& p = rig.painel;
    addShortSongs(rig, 3);
    std::string file = lib.file("keep.m3l", " /keep/me.wav\r\n");
    p.LastFolder = "/kept";
    rig.chooser.answers.push_back({});
    p.SaveList.userClick();
    rig.chooser.answers.push_back({});
    p.LoadList.userClick();
    EXPECT_EQ(fixtures::readBytes(file), " /keep/me.wav\r\n");
    EXPECT_EQ(p.SongCount, 3);
    EXPECT_EQ(p.LastFolder, "/kept");
    EXPECT_TRUE(playlistInvariants(p));
}

TEST(PlaylistFiles, AFailedSaveKeepsTheOldFileAndSaysWhy) {
    Library lib;
    PlayerRig rig;
    addShortSongs(rig, 3);
    // A name so long that no temporary file can stand beside it, a missing folder, a folder.
    std::string file = lib.file(std::string(250, 'n') + ".m3l", " /old/song.wav\r\n");
    fs::create_directory(lib.path("folder.m3l"));
    // The long name has 250 + 4 = 254 bytes, just inside the 255 bytes that common Linux file
    // systems allow. The old file can therefore exist, while a name a few bytes longer beside it
    // cannot.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {file, "File name too long"},
        {lib.path("no such folder/list.m3l"), "No such file or directory"},
        {lib.path("folder.m3l"), "a folder"}};
    for (const auto& [path, why] : cases) {
        SCOPED_TRACE(path);
        // Messages pile up in the teller, so it is emptied for each case; otherwise the comparison
        // with a single text would fail from the second case on.
        rig.teller.told.clear();
        ::testing::internal::CaptureStderr();
        savePlaylist(rig, path);
        const std::string err = ::testing::internal::GetCapturedStderr();
        const std::string text = "The playlist could not be saved to " + path + ": " + why + ".";
        EXPECT_EQ(rig.teller.told, std::vector<std::string>{text});
        // The same sentence reaches the user and the error stream; only the stream adds the
        // program's prefix and a line end.
        EXPECT_EQ(err, "corvane: " + text + "\n");
    }
    EXPECT_EQ(fixtures::readBytes(file), " /old/song.wav\r\n");
    EXPECT_FALSE(fs::exists(lib.path("no such folder")));
    // Only the old playlist may be left as a regular file. A temporary file remaining from a
    // failed save would raise the count to 2; the folder made above is not counted. This has to
    // come before the successful save, which adds a file.
    size_t files = 0;
    for (auto& e : fs::directory_iterator(lib.dir.path())) files += e.is_regular_file();
    EXPECT_EQ(files, 1u);
    // A save that works says nothing.
    rig.teller.told.clear();
    savePlaylist(rig, lib.path("good.m3l"));
    EXPECT_TRUE(rig.teller.told.empty());
    EXPECT_TRUE(playlistInvariants(rig.painel));
}

// Names a plain line would not give back whole (it is read trimmed, unquoted,
// one line each) are written as file:// URLs; the others as every version
// wrote them, so older lists and this one read alike.
TEST(PlaylistFiles, AnyNameSavesAndReadsBackExactly) {
    Library lib;
    const std::vector<std::string> names = {"plain.wav",           "line\nbreak.wav",     "carriage\rreturn.wav",
                                            " leading blank.wav",  "trailing blank.wav ", "trailing tab.wav\t",
                                            "100% \"quoted\".wav", "caf\xe9 latin-1.wav"};
    std::vector<std::string> paths;
    // Lengths run from 100 to 170 ms in steps of 10, so each slot can be told from the others, and
    // from the decoys of 999 ms, by its length alone.
    for (size_t i = 0; i < names.size(); ++i) paths.push_back(lib.song(names[i], 100 + 10 * static_cast<int>(i)));
    // A file named as a fragment of a split name would stand in for it.
    lib.song("break.wav", 999);
    lib.song("trailing blank.wav", 999);
    PlayerRig rig;
    addSongs(rig, paths);
    ASSERT_EQ(rig.painel.SongCount, static_cast<int16_t>(names.size()));
    const std::string list = lib.path("set.m3l");
    savePlaylist(rig, list);
    EXPECT_TRUE(rig.teller.told.empty());
    // Only line breaks inside a name and blanks or tabs at its end call for a URL. A leading blank
    // follows the folder's slash and so is not at the start of the line. In a URL the inner blanks
    // are escaped too, hence two %20 in one of them. Quotes, a percent sign and Latin-1 bytes stay
    // as they are in plain lines.
    const std::string d = lib.dir.path();
    EXPECT_EQ(fixtures::readBytes(list), " " + paths[0] + "\r\n" +                                // as ever
                                             " file://" + d + "/line%0Abreak.wav\r\n" +           //
                                             " file://" + d + "/carriage%0Dreturn.wav\r\n" +      //
                                             " " + paths[3] + "\r\n" +                            // "/ leading": kept
                                             " file://" + d + "/trailing%20blank.wav%20\r\n" +    //
                                             " file://" + d + "/trailing%20tab.wav%09\r\n" +      //
                                             " " + paths[6] + "\r\n" + " " + paths[7] + "\r\n");  // as ever

    PlayerRig other;
    openPlaylist(other, list);
    ASSERT_EQ(other.painel.SongCount, static_cast<int16_t>(names.size()));
    EXPECT_TRUE(sameSlots(slots(other.painel), slots(rig.painel)));
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(other.painel.Songs[i + 1].Path, paths[i]);
        EXPECT_EQ(other.painel.Songs[i + 1].Length, 100 + 10 * static_cast<int>(i));
    }
    EXPECT_TRUE(playlistInvariants(other.painel));
}

// Relative lines name the files beside the playlist, wherever the player runs
// from; a file of the same name in the current folder is not the one.
TEST(PlaylistFiles, RelativeLinesAreInThePlaylistsFolder) {
    Library lib;
    fs::create_directories(lib.path("lists/sub"));
    fs::create_directories(lib.path("elsewhere/sub"));
    lib.song("lists/a.wav", 200);
    lib.song("lists/sub/b.wav", 300);
    // These namesakes last 900 ms. If a relative line were resolved against the current folder,
    // both the path and the length would give it away.
    lib.song("elsewhere/a.wav", 900);
    lib.song("elsewhere/sub/b.wav", 900);
    const std::string list = lib.file("lists/rel.m3l", " a.wav\r\n ./sub/b.wav\r\n");
    const fs::path before = fs::current_path();
    fs::current_path(lib.path("elsewhere"));
    PlayerRig rig;
    openPlaylist(rig, list);
    // The current folder belongs to the whole process, so it is put back as soon as the playlist
    // has been opened; later tests would otherwise run in "elsewhere".
    fs::current_path(before);
    EXPECT_EQ(rowPaths(rig.painel), (std::vector<std::string>{lib.path("lists/a.wav"), lib.path("lists/sub/b.wav")}));
    EXPECT_EQ(rig.painel.Songs[1].Length, 200);
    EXPECT_EQ(rig.painel.Songs[2].Length, 300);
    EXPECT_TRUE(playlistInvariants(rig.painel));
}

TEST(PlaylistFiles, LineFormsThatRead) {
    Library lib;
    std::string a = lib.song("a.wav", 200), b = lib.song("b, with comma.wav", 300);
    std::string accented = lib.song("Músicas ção.wav", 400);
    // "Músicas ção.wav" written in the 8-bit code page.
    std::string accentedCp1252 = lib.path("M\xfasicas \xe7\xe3o.wav");
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> rows;
    };
    // In the 8-bit case the bytes FA, E7 and E3 stand for ú, ç and ã. No file has those bytes as
    // its name, so the line must lead to the UTF-8 name on disk, and the row shows that name.
    const Case cases[] = {
        {"CRLF", " " + a + "\r\n " + b + "\r\n", {a, b}},
        {"LF", a + "\n" + b + "\n", {a, b}},
        {"CR", a + "\r" + b, {a, b}},
        {"no final line end", " " + a + "\r\n " + b, {a, b}},
        {"blank lines and blanks", "\r\n\r\n   " + a + "   \r\n \t \r\n\t" + b + "\t\r\n\r\n", {a, b}},
        {"quotes", "\"" + a + "\"\r\n  \"" + b + "\"  \r\n", {a, b}},
        {"byte order mark", "\xEF\xBB\xBF " + a + "\r\n", {a}},
        {"UTF-8", " " + accented + "\r\n", {accented}},
        {"8-bit code page", " " + accentedCp1252 + "\r\n " + a + "\r\n", {accented, a}},
        {"empty file", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerRig rig;
        // Two songs are loaded beforehand, so the expected rows also show that opening replaces
        // the playlist instead of adding to it. An empty file thus leaves no rows at all.
        addShortSongs(rig, 2);
        openPlaylist(rig, lib.file("list.m3l", c.text));
        EXPECT_EQ(rowPaths(rig.painel), c.rows);
        EXPECT_TRUE(playlistInvariants(rig.painel));
    }
}

TEST(PlaylistFiles, AFileNameInALegacyEncodingOpensByItsBytes) {
    Library lib;
    // A file whose name on disk is Latin-1 bytes, not UTF-8.
    std::string raw = lib.path("caf\xe9.wav");
    // 4410 frames at 44100 per second last 100 ms, the length expected below. Here the file exists
    // under its raw bytes, so the path must stay as written and not be converted to UTF-8.
    fixtures::writeWav(raw, fixtures::tone(4410, 2, 44100, 440.0), 2, 44100);
    std::string good = lib.song("good.wav", 200);
    PlayerRig rig;
    openPlaylist(rig, lib.file("list.m3l", " " + raw + "\r\n " + good + "\r\n"));
    EXPECT_EQ(rowPaths(rig.painel), (std::vector<std::string>{raw, good}));
    EXPECT_EQ(rig.painel.Songs[1].Length, 100);
    EXPECT_TRUE(playlistInvariants(rig.painel));
}

TEST(PlaylistFiles, LineLimits) {
    Library lib;
    const auto& s = shortSongs();
    std::string missing = lib.path("missing.wav");
    auto lines = [&](int good, int bad) {
        std::vector<std::string> v(s.begin(), s.begin() + std::min(good, 200));
        for (int i = 200; i < good; ++i) v.push_back(s[static_cast<size_t>(i - 200)]);
        for (int i = 0; i < bad; ++i) v.push_back(missing);
        return v;
    };
    struct Case {
        const char* name;
        std::string text;
        int rows;  // -1: the playlist stays as it was
    };
    std::string withBlanks;
    // Each song comes after two blank lines, which makes 603 lines in the file but only 201 that
    // count.
    for (const auto& l : lines(201, 0)) withBlanks += "\r\n \r\n" + l + "\r\n";
    // Lines with text are counted before it matters whether their songs load. Up to 201 are
    // accepted, with 200 songs kept at most; 202 refuse the whole file. So 3 good and 199 bad
    // lines change nothing, while 3 good and 198 bad ones give three rows.
    const Case cases[] = {
        {"200 good lines", m3lOf(lines(200, 0)), 200},
        {"201 good lines: the first 200", m3lOf(lines(201, 0)), 200},
        {"201 lines among blank ones", withBlanks, 200},
        {"202 good lines", m3lOf(lines(202, 0)), -1},
        {"202 lines, most refused", m3lOf(lines(3, 199)), -1},
        {"201 lines, most refused", m3lOf(lines(3, 198)), 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerRig rig;
        auto& p = rig.painel;
        addShortSongs(rig, 5);
        auto before = rowPaths(p);
        openPlaylist(rig, lib.file("list.m3l", c.text));
        if (c.rows < 0) {
            EXPECT_EQ(rowPaths(p), before);
        } else {
            EXPECT_EQ(p.SongCount, c.rows);
            // For 201 lines the last row must be s199. Had the end of the list been kept instead
            // of the beginning, the repeated s0 would stand there.
            EXPECT_EQ(EntryPath(p.PlayList.list(c.rows - 1)), s[static_cast<size_t>(c.rows - 1)]);
        }
        EXPECT_TRUE(playlistInvariants(p));
    }
}

TEST(PlaylistFiles, ARefusedPathIsLeftOutAndTheRestNumberedOn) {
    Library lib;
    std::string one = lib.song("one.wav", 200), three = lib.song("three.wav", 300);
    std::string text = lib.file("text.wav", "not a song");
    PlayerRig rig;
    auto& p = rig.painel;
    // The second path exists but is no song, and the third does not exist. Neither uses up a
    // number or a slot: three.wav, the fourth line, becomes row "02" and Songs[2].
    openPlaylist(rig, lib.file("list.m3l", m3lOf({one, text, lib.path("gone.mp3"), three})));
    ASSERT_EQ(p.SongCount, 2);
    EXPECT_EQ(p.PlayList.list(0), "01 - " + one);
    EXPECT_EQ(p.PlayList.list(1), "02 - " + three);
    EXPECT_EQ(p.Songs[2].Path, three);
    EXPECT_EQ(p.Songs[2].Length, 300);
    EXPECT_TRUE(playlistInvariants(p));
}

TEST(PlaylistFiles, UnreadableFilesLeaveThePlaylistAsItWas) {
    Library lib;
    fs::create_directory(lib.path("folder.m3l"));
    // Opening a FIFO for reading normally waits until someone opens it for writing, which nobody
    // does here. The player has to turn it down without waiting.
    ASSERT_EQ(::mkfifo(lib.path("fifo.m3l").c_str(), 0600), 0);
    // The NUL is given with its length, since a plain literal would end before it. The good song
    // in front of it shows that the whole file is refused, not just the line with the NUL.
    std::string nul = std::string(" ") + shortSongs()[0] + "\r\n" + std::string("\0", 1) + "\r\n";
    struct Case {
        const char* name;
        std::string path;
    };
    const Case cases[] = {
        {"missing", lib.path("missing.m3l")},
        {"a folder", lib.path("folder.m3l")},
        {"not text", lib.file("nul.m3l", nul)},
        {"a line no path could be", lib.file("long.m3l", " " + std::string(100000, 'x') + "\r\n")},
        {"a song picked as a playlist", shortSongs()[5]},
        {"a FIFO, which no one writes", lib.path("fifo.m3l")},
        {"a device", "/dev/zero"},
        {"larger than any playlist", lib.file("huge.m3l", std::string(player::kMaxPlaylistBytes + 1, '\n'))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerRig rig;
        auto& p = rig.painel;
        addShortSongs(rig, 4);
        auto before = slots(p);
        ::alarm(20);  // a read that blocks ends the test run instead of hanging it
        openPlaylist(rig, c.path);
        ::alarm(0);
        // Quiet, as a failed Open is; only a file past the size bound is
        // named, since the player refuses it unread.
        if (c.path == lib.path("huge.m3l")) {
            ASSERT_EQ(rig.teller.told.size(), 1u);
            EXPECT_EQ(rig.teller.told[0], "The playlist " + c.path + " was not opened: larger than 1 MB.");
        } else {
            // The streamed text is evaluated only when the expectation fails, so told[0] is read
            // only if there is a message.
            EXPECT_TRUE(rig.teller.told.empty()) << rig.teller.told[0];
        }
        EXPECT_TRUE(sameSlots(slots(p), before));
        EXPECT_EQ(p.SongCount, 4);
        EXPECT_TRUE(playlistInvariants(p));
    }
}

// A playlist is read on the window's thread, so its size is bounded: a file of
// comment lines past the bound is refused before it is read (a 504 MB one held
// the window for 12 s), and one just within it still loads its song.
TEST(PlaylistFiles, APlaylistLargerThanAnyOfTwoHundredSongsIsRefusedUnread) {
    Library lib;
    const std::string song = lib.song("song.wav", 200);
    // The comment text is 4087 bytes short of the bound: 8 for the header line, the bound less
    // 4096, and 1 line end. A song path still fits within it. The extra 8192 bytes put the other
    // file about 4 KB over the bound.
    const std::string comments = "#EXTM3U\n" + std::string(player::kMaxPlaylistBytes - 4096, '#') + "\n";
    std::string within = comments, beyond = comments + std::string(8192, '#');
    within.replace(1000, 2, "\n\n");  // no line over 64 KB: break the run of #
    beyond.replace(1000, 2, "\n\n");
    // Bytes are overwritten, not inserted, so the sizes worked out above stay as they are.
    for (size_t at = 60000; at < within.size(); at += 60000) within[at] = beyond[at] = '\n';
    within += song + "\n";
    beyond += song + "\n";
    PlayerRig rig;
    openPlaylist(rig, lib.file("within.m3u", within));
    EXPECT_EQ(rowPaths(rig.painel), std::vector<std::string>{song});
    EXPECT_TRUE(rig.teller.told.empty());
    PlayerRig other;
    const std::string big = lib.file("beyond.m3u", beyond);
    openPlaylist(other, big);
    EXPECT_EQ(other.painel.SongCount, 0);
    EXPECT_EQ(other.teller.told,
              std::vector<std::string>{"The playlist " + big + " was not opened: larger than 1 MB."});
    // The reason can also be asked for directly; it comes without the file name and the sentence
    // around it.
    EXPECT_EQ(player::whyPlaylistRefused(big), "larger than 1 MB");
}

TEST(PlaylistFiles, OpeningWhilePlayingDoesNotInterruptTheSong) {
    Library lib;
    std::string playing = lib.song("playing.wav", 4000, 0.6f);
    PlayerRig rig;
    auto& p = rig.painel;
    p.MixTime = 280;
    addSongs(rig, {playing});
    p.PLAY.userClick();
    rig.clock.advance(500);
    openPlaylist(rig, lib.file("new.m3l", m3lOf({shortSongs()[7], shortSongs()[8]})));
    EXPECT_EQ(rowPaths(p), (std::vector<std::string>{shortSongs()[7], shortSongs()[8]}));
    EXPECT_EQ(p.ListAux2.listCount(), 2);
    EXPECT_EQ(EntryPath(p.ListAux2.list(0)), shortSongs()[7]);
    EXPECT_EQ(p.PlayList.listIndex(), -1);
    // CurrentSong keeps its number although slot 1 now holds a different song, so during playback
    // the number alone does not tell which song is heard.
    EXPECT_EQ(p.CurrentSong, 1);
    EXPECT_EQ(p.MixTimer.interval(), 10);
    EXPECT_TRUE(playlistInvariants(p));
    rig.clock.advance(1000);
    // The measured second lies wholly after the opening, from 500 to 1500 ms into a song of 4000
    // ms. A peak of 0.6 shows that the old song still sounds, though it is no longer in the list.
    EXPECT_NEAR(peakOfLast(rig, 1000), 0.6, 0.05);
}
