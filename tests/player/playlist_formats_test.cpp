// Playlists from other players: M3U, extended M3U, M3U8 and PLS, read as text
// and opened through LoadList with generated songs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "player/playlist/Playlist.h"
#include "tests/player/PlayerRig.h"
#include "tests/player/PlaylistInvariants.h"
#include "tests/player/SongFixtures.h"

namespace fs = std::filesystem;
using player::PlaylistFormat;
using testing_support::Library;
using testing_support::PlayerRig;
using testing_support::playlistInvariants;

namespace {

using Paths = std::vector<std::string>;

// One row of the table: text is parsed as if it lay in kFolder and must give songs, in that order.
// The format is only a starting guess, since content can overrule it: a text that opens with
// #EXTM3U or [playlist] is read as that format even when the guess is M3l.
struct ParseCase {
    const char* name;
    PlaylistFormat format;  // the guess from the file's name
    std::string text;
    Paths songs;
};

// Ends in a slash because the expected paths are built by plain concatenation. It must stay above
// the tables: globals of one source file are initialised in order, and kParseCases reads it while
// it is being built.
const std::string kFolder = "/music/lists/";

// Named cases; "/music/lists/" is the playlist's folder.
const ParseCase kParseCases[] = {
    {"M3uRelative",
     PlaylistFormat::M3u,
     "a.mp3\nsub/b.wav\n./c.flac\n../up/d.ogg\n",
     {kFolder + "a.mp3", kFolder + "sub/b.wav", kFolder + "c.flac", kFolder + "../up/d.ogg"}},
    {"M3uAbsolute", PlaylistFormat::M3u, "/abs/a.mp3\r\n/x y/b, c.wav\r\n", {"/abs/a.mp3", "/x y/b, c.wav"}},
    {"ExtendedM3u",
     PlaylistFormat::M3u,
     "#EXTM3U\r\n#EXTINF:215,Artist - Title\r\na.mp3\r\n# a comment\r\n#EXTINF:-1,Other\r\n/abs/b.wav\r\n",
     {kFolder + "a.mp3", "/abs/b.wav"}},
    {"ExtM3uNamedM3l", PlaylistFormat::M3l, "#EXTM3U\n#EXTINF:1,T\nrel.mp3\n", {kFolder + "rel.mp3"}},
    {"FileUrls",
     PlaylistFormat::M3u,
     "file:///home/u/My%20Songs/caf%C3%A9.mp3\nfile://localhost/srv/a.wav\nFILE:/x/%41b.wav\nfile:///q.mp3?x=1\n",
     {"/home/u/My Songs/caf\xC3\xA9.mp3", "/srv/a.wav", "/x/Ab.wav", "/q.mp3"}},
    {"FileUrlsThatNameNoLocalFile",
     PlaylistFormat::M3u,
     "file://server/share/a.mp3\nfile:///cut%00here.mp3\nfile:relative.mp3\n/ok.wav\n",
     {kFolder + "file:relative.mp3", "/ok.wav"}},
    // A name's own line ends, blanks and bytes travel escaped (an M3L save writes them so).
    {"FileUrlsCarryAnyName",
     PlaylistFormat::M3u,
     "file:///two%0Alines.mp3\nfile:///cr%0d.mp3\nfile:///end%20%09\nfile:///caf%E9.mp3\n",
     {"/two\nlines.mp3", "/cr\r.mp3", "/end \t", "/caf\xE9.mp3"}},
    {"BrokenEscapesStayAsTheyAre",
     PlaylistFormat::M3u,
     "file:///100%25%.mp3\nfile:///a%zz.mp3\n",
     {"/100%%.mp3", "/a%zz.mp3"}},
    {"StreamsAreLeftForTheProbe", PlaylistFormat::M3u, "http://radio.example/live\n", {"http://radio.example/live"}},
    {"CrlfCrAndLf",
     PlaylistFormat::M3u,
     "a.mp3\r\nb.mp3\rc.mp3\nd.mp3",
     {kFolder + "a.mp3", kFolder + "b.mp3", kFolder + "c.mp3", kFolder + "d.mp3"}},
    {"BlanksQuotesAndByteOrderMark",
     PlaylistFormat::M3u,
     "\xEF\xBB\xBF#EXTM3U\r\n  \"a b.mp3\"  \r\n\t\r\n",
     {kFolder + "a b.mp3"}},
    // Latin-1 stays bytes here; the probe tries them as CP1252 and as they are.
    {"Latin1Line",
     PlaylistFormat::M3u,
     "caf\xE9.mp3\n/abs/\xE9t\xE9.wav\n",
     {kFolder + "caf\xE9.mp3", "/abs/\xE9t\xE9.wav"}},
    // Relative lines are in the playlist's folder, as in M3U and PLS.
    {"M3lKeepsItsLinesInItsFolder",
     PlaylistFormat::M3l,
     " /a.wav\r\n rel.wav\r\n #not a comment.wav\r\n ./sub/b.wav\r\n",
     {"/a.wav", kFolder + "rel.wav", kFolder + "#not a comment.wav", kFolder + "sub/b.wav"}},
    {"M3lFileUrls",
     PlaylistFormat::M3l,
     " file:///m/new%0Aline.wav\r\n file:///m/trailing%20\r\n /m/100%25.wav\r\n",
     {"/m/new\nline.wav", "/m/trailing ", "/m/100%25.wav"}},
    {"Pls",
     PlaylistFormat::Pls,
     "[playlist]\r\nFile1=/abs/a.mp3\r\nTitle1=A\r\nLength1=215\r\nFile2=b.wav\r\nNumberOfEntries=2\r\nVersion=2\r\n",
     {"/abs/a.mp3", kFolder + "b.wav"}},
    {"PlsInNumberOrder",
     PlaylistFormat::Pls,
     "[playlist]\nFile3=c.mp3\nFile1=a.mp3\nFile2=b.mp3\n",
     {kFolder + "a.mp3", kFolder + "b.mp3", kFolder + "c.mp3"}},
    {"PlsKeysAndBlanks",
     PlaylistFormat::Pls,
     "[Playlist]\nfile1 = a.mp3\nFILE2=\"b c.mp3\"\nFile=x.mp3\nFileX=y.mp3\nFile3=\nFile4=file:///d%20e.ogg\n",
     {kFolder + "a.mp3", kFolder + "b c.mp3", "/d e.ogg"}},
    {"PlsByContentWhateverTheName", PlaylistFormat::M3l, "[playlist]\nFile1=a.mp3\n", {kFolder + "a.mp3"}},
    {"Empty", PlaylistFormat::M3u, "", {}},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ParseCase. Without it a failure would dump the struct's raw bytes instead of the case's name.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

// Fixture of the table-driven test only. The plain TESTs that share the name do not use it, and
// the table's tests are registered under Cases/PlaylistText, so the two groups do not clash.
class PlaylistText : public ::testing::TestWithParam<ParseCase> {};

TEST_P(PlaylistText, ReadsTheSongsInOrder) {
    const ParseCase& c = GetParam();
    Paths whole;
    ASSERT_TRUE(player::parsePlaylist(c.text, c.format, kFolder, whole));
    EXPECT_EQ(whole, c.songs);
    // Fed a byte at a time (a CR LF cut in two included) it reads the same.
    player::PlaylistReader reader(c.format, kFolder);
    // The view points at the loop's own copy of the character and is valid only during the call,
    // so the reader must have taken what it needs before feed returns.
    for (char ch : c.text) ASSERT_TRUE(reader.feed(std::string_view(&ch, 1)));
    Paths pieces;
    // A last line without a line end, such as d.mp3 in CrlfCrAndLf, is complete only once finish
    // says that no more text follows. For the Empty case feed is never called, and finish must
    // still succeed with no songs.
    ASSERT_TRUE(reader.finish(pieces));
    EXPECT_EQ(pieces, c.songs);
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, PlaylistText, ::testing::ValuesIn(kParseCases),
                         [](const auto& info) { return std::string(info.param.name); });

// In a UTF-8 folder the line's single byte E9 becomes C3 A9, while the folder's own C3 BA must not
// be converted a second time. With the plain ASCII kFolder the same line keeps its byte, as the
// Latin1Line case expects.
TEST(PlaylistText, ALatin1LineInAUtf8FolderBecomesUtf8AndTheFolderStays) {
    Paths out;
    ASSERT_TRUE(player::parsePlaylist("caf\xE9.mp3\n", PlaylistFormat::M3u, "/M\xC3\xBAsicas/", out));
    EXPECT_EQ(out, (Paths{"/M\xC3\xBAsicas/caf\xC3\xA9.mp3"}));
}

TEST(PlaylistText, WithoutAFolderRelativeEntriesStayRelative) {
    Paths out;
    ASSERT_TRUE(player::parsePlaylist("a.mp3\n", PlaylistFormat::M3u, "", out));
    EXPECT_EQ(out, (Paths{"a.mp3"}));
    // The vector still holds a.mp3 from the call above, so expecting exactly one entry also checks
    // that a successful parse replaces the old content. The root folder must not give a doubled
    // slash.
    ASSERT_TRUE(player::parsePlaylist("a.mp3\n", PlaylistFormat::M3u, "/", out));
    EXPECT_EQ(out, (Paths{"/a.mp3"}));
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Rows on both sides of the limit: 201 songs are accepted, 202 refused. Repeated File1 keys count
// each time, while 5000 comments or 300 empty File entries count for nothing.
struct LimitCase {
    const char* name;
    PlaylistFormat format;
    // A std::string rather than a C string, so that NulByte can carry its zero: the row passes the
    // length 9, which is 7 bytes for the first line, then the NUL and a line feed.
    std::string text;
    int songs;  // -1: refused as a whole
};

// The M3L limits count songs, whatever else a format puts around them.
const LimitCase kLimitCases[] = {
    {"ExtendedM3uOf201Songs", PlaylistFormat::M3u, "#EXTM3U\n" + repeat("#EXTINF:3,Title\n/a.mp3\n", 201), 201},
    {"ExtendedM3uOf202Songs", PlaylistFormat::M3u, "#EXTM3U\n" + repeat("#EXTINF:3,Title\n/a.mp3\n", 202), -1},
    {"ManyCommentsAreNoSongs", PlaylistFormat::M3u, repeat("#c\n", 5000) + "/a.mp3\n", 1},
    {"PlsOf202Entries", PlaylistFormat::Pls, "[playlist]\n" + repeat("File1=/a.mp3\nTitle1=t\n", 202), -1},
    {"PlsEmptyEntriesDoNotCount", PlaylistFormat::Pls, "[playlist]\n" + repeat("File1=\n", 300) + "File2=/b\n", 1},
    {"NulByte", PlaylistFormat::M3u, std::string("/a.mp3\n\0\n", 9), -1},
    {"LongCommentLine", PlaylistFormat::M3u, "#" + std::string(70000, 'x') + "\n/a.mp3\n", -1},
    {"LongPlsLine", PlaylistFormat::Pls, "[playlist]\nFile1=/" + std::string(70000, 'x') + "\n", -1},
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class PlaylistLimits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(PlaylistLimits, HoldForEveryFormat) {
    const LimitCase& c = GetParam();
    // The marker shows what happens to the caller's vector: a refused parse must leave it there,
    // and an accepted one must drop it, or 201 songs would be counted as 202.
    Paths out{"untouched"};
    bool ok = player::parsePlaylist(c.text, c.format, kFolder, out);
    if (c.songs < 0) {
        EXPECT_FALSE(ok);
        EXPECT_EQ(out, (Paths{"untouched"}));
    } else {
        ASSERT_TRUE(ok);
        EXPECT_EQ(out.size(), static_cast<size_t>(c.songs));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PlaylistLimits, ::testing::ValuesIn(kLimitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The extension decides, in any letter case, and m3u8 shares the M3u format. A name with no
// extension falls back to M3l in playlistFormatOf, yet isPlaylistFile says no to it, so the
// fallback alone does not make a file a playlist. In x.m3l.wav only the last extension counts.
TEST(PlaylistText, FormatByName) {
    EXPECT_EQ(player::playlistFormatOf("/a/b.m3u"), PlaylistFormat::M3u);
    EXPECT_EQ(player::playlistFormatOf("/a/b.M3U8"), PlaylistFormat::M3u);
    EXPECT_EQ(player::playlistFormatOf("/a/b.Pls"), PlaylistFormat::Pls);
    EXPECT_EQ(player::playlistFormatOf("/a/b.m3l"), PlaylistFormat::M3l);
    EXPECT_EQ(player::playlistFormatOf("/a/m3u"), PlaylistFormat::M3l);
    for (const char* name : {"x.m3l", "x.M3L", "x.m3u", "x.m3u8", "x.pls"}) EXPECT_TRUE(player::isPlaylistFile(name));
    for (const char* name : {"x.mp3", "x.wav", "m3u", "x.m3l.wav"}) EXPECT_FALSE(player::isPlaylistFile(name));
}

// ------------------------------------------------------------ through LoadList

Paths rowPaths(const player::Painel& p) {
    Paths out;
    // Rows count from 0 while Songs counts from 1, so row 0 belongs to Songs[1].
    for (int i = 0; i < p.PlayList.listCount(); ++i) out.push_back(player::EntryPath(p.PlayList.list(i)));
    return out;
}

// The answer has to be queued before the click, because the click is what asks the chooser for a
// file.
void openPlaylist(PlayerRig& rig, const std::string& path) {
    rig.chooser.answers.push_back({path});
    rig.painel.LoadList.userClick();
}

// Five entries go in and three rows come out: the missing file and the http stream are left out
// without failing the rest.
TEST(OtherPlaylists, AnExtendedM3uOpensWithItsSongsInFullAndSavesAsM3l) {
    Library lib;
    fs::create_directories(lib.path("album/disc 1"));
    // Each song has its own length, so the Length checks below show which file a row was really
    // loaded from.
    std::string a = lib.song("album/disc 1/a.wav", 200), b = lib.song("album/b.wav", 300);
    std::string c = lib.song("c d.wav", 400);
    std::string list = lib.file("album/list.m3u8",
                                "#EXTM3U\r\n#EXTINF:0,A\r\ndisc 1/a.wav\r\n#EXTINF:0,gone\r\nmissing.wav\r\n"
                                "http://radio.example/live\r\n#EXTINF:0,B\r\n./b.wav\r\nfile://" +
                                    lib.path("c%20d.wav") + "\r\n");
    PlayerRig rig;
    auto& p = rig.painel;
    openPlaylist(rig, list);
    EXPECT_EQ(rig.chooser.requests.back().filter,
              "PlayList Files (M3L)|*.m3l|Other PlayList Files (M3U / M3U8 / PLS)|*.m3u;*.m3u8;*.pls");
    // LastFolder carries no trailing slash, unlike the album prefix used for the rows.
    EXPECT_EQ(p.LastFolder, lib.path("album"));
    // Relative entries are shown and stored with the playlist's folder.
    const std::string album = lib.path("album/");
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(rowPaths(p), (Paths{album + "disc 1/a.wav", album + "b.wav", c}));
    EXPECT_EQ(p.Songs[1].Path, album + "disc 1/a.wav");
    EXPECT_EQ(p.Songs[2].Length, 300);
    EXPECT_EQ(p.Songs[3].Length, 400);
    EXPECT_TRUE(playlistInvariants(p));

    // Save still writes M3L: full paths, which open anywhere.
    std::string saved = lib.path("saved.m3l");
    rig.chooser.answers.push_back({saved});
    p.SaveList.userClick();
    EXPECT_EQ(rig.chooser.requests.back().filter, "PlayList Files (M3L)|*.m3l");
    // Each saved line is a blank, the full path and CR LF. The song that came in as a file URL
    // goes out as a plain path, with a real blank instead of %20.
    EXPECT_EQ(fixtures::readBytes(saved), " " + album + "disc 1/a.wav\r\n " + album + "b.wav\r\n " + c + "\r\n");
}

TEST(OtherPlaylists, APlsOpensInNumberOrderAndLatin1NamesFindTheirFiles) {
    Library lib;
    // A UTF-8 folder, songs named in UTF-8 and one whose name on disk is Latin-1 bytes.
    fs::create_directories(lib.path("M\xC3\xBAsicas"));
    std::string cafe = lib.song("M\xC3\xBAsicas/caf\xC3\xA9.wav", 200);
    std::string one = lib.song("M\xC3\xBAsicas/one.wav", 300);
    std::string raw = lib.path("ol\xE9.wav");
    // Written directly under its Latin-1 name. 4410 frames at 44100 Hz last 100 ms, the length
    // expected of Songs[3].
    fixtures::writeWav(raw, fixtures::tone(4410, 2, 44100, 440.0), 2, 44100);
    // File2 is spelled with the byte E9 though the file on disk has a UTF-8 name, so it is found
    // only after conversion. File3 must be found with its bytes unchanged. The keys stand in the
    // order 2, 1, 3, so rows in file order would fail the check.
    std::string list = lib.file(
        "M\xC3\xBAsicas/list.pls",
        "[playlist]\nFile2=caf\xE9.wav\nTitle2=Caf\xE9\nFile1=one.wav\nFile3=" + raw + "\nNumberOfEntries=3\n");
    PlayerRig rig;
    openPlaylist(rig, list);
    EXPECT_EQ(rowPaths(rig.painel), (Paths{one, cafe, raw}));
    EXPECT_EQ(rig.painel.Songs[2].Length, 200);
    EXPECT_EQ(rig.painel.Songs[3].Length, 100);
    EXPECT_TRUE(playlistInvariants(rig.painel));
}

TEST(OtherPlaylists, AnM3uOfTooManySongsLeavesThePlaylistAsItWas) {
    Library lib;
    std::string song = lib.song("s.wav", 100);
    PlayerRig rig;
    auto& p = rig.painel;
    // One song is loaded first, so that a refused playlist that cleared or extended the list would
    // show.
    testing_support::addSongs(rig, {song});
    // All 202 entries name the same existing file, so only their number can be the reason for the
    // refusal.
    openPlaylist(rig, lib.file("big.m3u", "#EXTM3U\n" + repeat("#EXTINF:0,S\ns.wav\n", 202)));
    EXPECT_EQ(rowPaths(p), (Paths{song}));
    // 201 load the first 200, as for M3L.
    openPlaylist(rig, lib.file("full.m3u", "#EXTM3U\n" + repeat("#EXTINF:0,S\ns.wav\n", 201)));
    EXPECT_EQ(p.SongCount, 200);
    EXPECT_TRUE(playlistInvariants(p));
}

}  // namespace
