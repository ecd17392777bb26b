// Songs' names from their tags: every tag kind the player's formats carry,
// text in Latin-1 and UTF-16 given back as UTF-8, the cover written to the
// cache, and broken tags that name nothing but never stop a song playing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/decode/Probe.h"
#include "engine/tags/TagReader.h"
#include "engine/tags/TagShelf.h"
#include "kit/VirtualClock.h"
#include "tests/support/CaseNames.h"
#include "tests/support/Fixtures.h"

namespace {

// Makes small songs with lame, flac, oggenc or bytes put together by hand, and checks what the tag
// code gives back for them. The quoting and running helpers here build the shell commands for flac
// and oggenc. Table-driven cases and broken files go through engine::readTags, and
// engine::probeDurationMs then tells whether the song can still be opened for playing. The cover
// tests pass a ReadTags result on to engine::storeCover and look at the files in the cache. The
// shelf test drives the background reader with a virtual clock, whose turns let finished reads
// arrive.
std::string quote(const std::string& s) {
    std::string out = "'";
    // Inside single quotes the shell has no escape, so a quote in the text closes the string, adds
    // an escaped quote and opens it again: it's becomes 'it'\''s'.
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// True only when the command exits with 0, so a tool that is not installed counts as a failure.
// The output is dropped to keep the test log readable.
bool run(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

// An 8 x 8 PNG, made by hand so the test needs no image tool.
std::string tinyPng() {
    static const unsigned char bytes[] = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49,
                                          0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x08, 0x08, 0x02,
                                          0x00, 0x00, 0x00, 0x4b, 0x6d, 0x29, 0xdc, 0x00, 0x00, 0x00, 0x12, 0x49, 0x44,
                                          0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0x80, 0x17, 0x32, 0x0c, 0x79,
                                          0x02, 0x00, 0xc3, 0x5d, 0x3f, 0xc1, 0x6a, 0x23, 0xc8, 0xa0, 0x00, 0x00, 0x00,
                                          0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
    // The size is passed because the picture contains zero bytes, which would end a C string.
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// The 128 bytes of an ID3v1 tag: fields in Latin-1, padded with NULs.
std::string id3v1(const std::string& title, const std::string& artist, const std::string& album) {
    // resize both cuts and fills: a 4-byte title gets 26 NULs, and one of 40 bytes would lose its
    // last 10.
    auto pad = [](std::string s, size_t n) {
        s.resize(n, '\0');
        return s;
    };
    // 3 + 30 + 30 + 30 + 4 + 30 + 1 = 128 bytes. The last is the genre, where 0xff means none.
    return "TAG" + pad(title, 30) + pad(artist, 30) + pad(album, 30) + pad("1999", 4) + pad("", 30) + '\xff';
}

// A way to make a tagged song and the names expected from it, in UTF-8, empty where the file has
// none. The anonymous namespace keeps this type apart from the other test file's TagCase when both
// are linked into one program.
struct TagCase {
    std::string name;
    // Writes the song at `path` from the tone at `wav`, the cover at `png`.
    std::function<bool(const std::string& wav, const std::string& png, const std::string& path)> make;
    std::string extension;
    std::string title, artist, album;
    // True when the art must come back as the very bytes of tinyPng; false when there must be
    // none.
    bool cover;
};
void PrintTo(const TagCase& c, std::ostream* os) { *os << c.name; }
std::string caseName(const TagCase& c) { return c.name; }

const TagCase kCases[] = {
    {"Id3v2WithCover",
     [](const std::string& wav, const std::string& png, const std::string& out) {
         return fixtures::lameEncode(wav, out, "--tt 'Sky Song' --ta 'Ana Lua' --tl 'First Light' --ti " + quote(png));
     },
     "mp3", "Sky Song", "Ana Lua", "First Light", true},
    {"Id3v2Utf16",
     [](const std::string& wav, const std::string&, const std::string& out) {
         // The names come in on the command line as UTF-8 and lame stores them as UTF-16, so
         // reading them has to convert back.
         return fixtures::lameEncode(wav, out, "--id3v2-only --id3v2-utf16 --tt 'Canção 日本' --ta 'Zoë' --tl 'Ñu'");
     },
     "mp3", "Canção 日本", "Zoë", "Ñu", false},
    {"Id3v1Latin1",
     [](const std::string& wav, const std::string&, const std::string& out) {
         if (!fixtures::lameEncode(wav, out, "")) return false;
         // An ID3v1 tag is the last 128 bytes of a file, so it is appended to the finished MP3.
         // Its é is the single byte 0xe9, which must come back as two bytes of UTF-8.
         fixtures::writeBytes(out, fixtures::readBytes(out) + id3v1("Caf\xe9", "M\xfcller", "\xc9t\xe9"));
         return true;
     },
     "mp3", "Café", "Müller", "Été", false},
    {"FlacVorbisComments",
     [](const std::string& wav, const std::string& png, const std::string& out) {
         // The picture is given as type, MIME type, description, dimensions and file. Type 3 is
         // the front cover, and the fields left empty between the bars are for flac to fill in.
         return run("flac -s -f -T TITLE='Río Lento' -T ARTIST=Bruma -T ALBUM='Mar Alto' --picture=" +
                    quote("3||||" + png) + " -o " + quote(out) + " " + quote(wav));
     },
     "flac", "Río Lento", "Bruma", "Mar Alto", true},
    {"OggVorbisComments",
     [](const std::string& wav, const std::string&, const std::string& out) {
         return run("oggenc -Q -t 'Noite Clara' -a 'Os Ventos' -l 'Ao Vivo' -o " + quote(out) + " " + quote(wav));
     },
     "ogg", "Noite Clara", "Os Ventos", "Ao Vivo", false},
    {"WavWithoutTags",
     [](const std::string& wav, const std::string&, const std::string& out) {
         std::filesystem::copy_file(wav, out);
         return true;
     },
     "wav", "", "", "", false},
    // A GIF is no cover a viewer is sure to open: the names stay, the art is left out.
    {"Id3v2GifCover",
     [](const std::string& wav, const std::string&, const std::string& out) {
         const std::string gif = out + ".gif";
         // 14 is the full length, given because the literal has zero bytes inside.
         fixtures::writeBytes(gif, std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14));
         return fixtures::lameEncode(wav, out, "--tt Gif --ti " + quote(gif));
     },
     "mp3", "Gif", "", "", false},
};

class SongTags : public ::testing::TestWithParam<TagCase> {};

TEST_P(SongTags, NamesAndCoverComeBackAsTheFileHoldsThem) {
    const TagCase& c = GetParam();
    fixtures::TempDir dir;
    const std::string wav = dir.file("tone.wav"), png = dir.file("cover.png"), song = dir.file("song." + c.extension);
    ASSERT_TRUE(fixtures::writeWav(wav, fixtures::tone(22050, 2, 44100, 440.0), 2, 44100));
    fixtures::writeBytes(png, tinyPng());
    // A missing encoder or a refused option ends the test here, so it is not mistaken for a tag
    // that was read wrongly.
    ASSERT_TRUE(c.make(wav, png, song)) << "could not make the fixture";

    engine::ReadTags read = engine::readTags(song);
    EXPECT_EQ(read.tags.title, c.title);
    EXPECT_EQ(read.tags.artist, c.artist);
    EXPECT_EQ(read.tags.album, c.album);
    if (c.cover) {
        EXPECT_EQ(read.artExtension, "png");
        EXPECT_EQ(std::string(read.art.begin(), read.art.end()), tinyPng());
    } else {
        EXPECT_TRUE(read.art.empty());
    }
    EXPECT_TRUE(engine::probeDurationMs(song).has_value()) << "the tags must not stop the song from playing";
}

INSTANTIATE_TEST_SUITE_P(Formats, SongTags, ::testing::ValuesIn(kCases), fixtures::ByCaseName());

// Tags that lie about their sizes, cut-off files, a tag with nothing behind
// it, a huge title: no crash, names cut to a sane length, and a song whose
// sound is whole still plays.
TEST(SongTagsBroken, BadTagsNameNothingAndTheSongStillPlays) {
    fixtures::TempDir dir;
    const std::string wav = dir.file("tone.wav"), plain = dir.file("plain.mp3");
    ASSERT_TRUE(fixtures::writeWav(wav, fixtures::tone(22050, 2, 44100, 440.0), 2, 44100));
    ASSERT_TRUE(fixtures::lameEncode(wav, plain, ""));
    const std::string audio = fixtures::readBytes(plain);
    // ID3v2 tag sizes carry 7 bits in a byte, with the top bit clear. 100011 becomes 0, 6, 13, 43:
    // 6 * 16384 + 13 * 128 + 43.
    auto syncsafe = [](uint32_t n) {
        return std::string{char((n >> 21) & 0x7f), char((n >> 14) & 0x7f), char((n >> 7) & 0x7f), char(n & 0x7f)};
    };
    // A frame whose size runs past the tag, then a frame header of garbage.
    const std::string liar = std::string("ID3\x03\x00\x00", 6) + syncsafe(40) + "TIT2" +
                             std::string("\x7f\xff\xff\xff", 4) + std::string("\x00\x00\x03", 3) + "Lie" +
                             std::string(20, '\xff');
    // A tag whose size says more than the whole file.
    const std::string tooLong = std::string("ID3\x04\x00\x00", 6) + syncsafe(0x0fffffff) + "TIT2" +
                                std::string("\x00\x00\x00\x05\x00\x00\x03", 7) + "Long";
    // The frame's own size is a plain big-endian number in this tag version: 0x000186a1 is 100001,
    // one encoding byte and 100000 letters. The tag's size adds the 10 bytes of the frame's
    // header.
    const std::string hugeTitle = std::string("ID3\x03\x00\x00", 6) + syncsafe(10 + 100001) + "TIT2" +
                                  std::string("\x00\x01\x86\xa1\x00\x00\x00", 7) + std::string(100000, 'x');
    struct Broken {
        const char* name;
        std::string bytes;
        // True demands that a duration is found. False demands nothing about playing, just that
        // reading the tags ends well.
        bool plays;
    };
    // The cut at 12 bytes leaves the 10-byte tag header and the first two letters of the frame's
    // name. The FLAC header announces a block of 0x22 bytes that does not follow.
    const Broken broken[] = {
        {"liar.mp3", liar + audio, true},
        {"toolong.mp3", tooLong + audio, false},
        {"huge_title.mp3", hugeTitle + audio, true},
        {"cut.mp3", (liar + audio).substr(0, 12), false},
        {"empty.flac", "", false},
        {"header_only.flac", std::string("fLaC\x80\x00\x00\x22", 8), false},
        {"garbage.ogg", std::string("OggS") + std::string(300, '\x01'), false},
    };
    for (const Broken& b : broken) {
        const std::string path = dir.file(b.name);
        fixtures::writeBytes(path, b.bytes);
        engine::ReadTags read = engine::readTags(path);
        // The limit is in bytes and holds for each broken file, whatever size its tag claims.
        EXPECT_LE(read.tags.title.size(), 1024u) << b.name;
        EXPECT_TRUE(read.art.empty()) << b.name;
        if (b.plays) EXPECT_TRUE(engine::probeDurationMs(path).has_value()) << b.name;
    }
    EXPECT_EQ(engine::readTags(dir.file("huge_title.mp3")).tags.title, std::string(1024, 'x')) << "cut, not refused";
    // A file that is not there gives empty tags, not an error.
    EXPECT_FALSE(engine::readTags(dir.file("missing.mp3")).tags.named());
}

TEST(SongCover, WrittenWholeOnceAndNamedAfterTheFilesState) {
    fixtures::TempDir dir;
    const std::string wav = dir.file("tone.wav"), png = dir.file("cover.png"), song = dir.file("song.mp3");
    // Neither of these two folders exists yet, so storing the first cover has to create both.
    const std::string cache = dir.file("cache/corvane");
    ASSERT_TRUE(fixtures::writeWav(wav, fixtures::tone(22050, 2, 44100, 440.0), 2, 44100));
    fixtures::writeBytes(png, tinyPng());
    ASSERT_TRUE(fixtures::lameEncode(wav, song, "--tt Song --ti " + quote(png)));
    // Read once and reused for the calls below, so any change in the cover's path comes from the
    // song file's state and not from the art.
    const engine::ReadTags read = engine::readTags(song);

    const std::string first = engine::storeCover(cache, song, read);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(std::filesystem::path(first).parent_path(), cache);
    EXPECT_EQ(std::filesystem::path(first).extension(), ".png");
    EXPECT_EQ(fixtures::readBytes(first), tinyPng());
    EXPECT_EQ(engine::storeCover(cache, song, read), first) << "the same file's cover is written once";
    // Counts whatever is in the folder, so a leftover from writing would show up beside the cover.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(cache), {}), 1) << "no temporary file is left";

    // The same path with another modification time is another cover.
    struct utimbuf older {
        1000000000, 1000000000
    };
    // Sets the access and modification times and leaves the song's bytes alone.
    ASSERT_EQ(::utime(song.c_str(), &older), 0);
    const std::string second = engine::storeCover(cache, song, read);
    EXPECT_NE(second, first);
    EXPECT_EQ(fixtures::readBytes(second), tinyPng());

    // Nowhere to write: no cover, no failure.
    fixtures::writeBytes(dir.file("file"), "x");
    // A plain file stands where the parent folder should be, so the folder cannot be created.
    EXPECT_EQ(engine::storeCover(dir.file("file/corvane"), song, read), "");
    // An empty folder is what tagCacheFolder gives when neither variable is set.
    EXPECT_EQ(engine::storeCover("", song, read), "");
    // The folder is writable here, but there is no art to store.
    EXPECT_EQ(engine::storeCover(cache, song, engine::ReadTags{}), "");
}

TEST(SongCover, CacheFolderFollowsXdgThenHome) {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    // The text is copied because changing the environment can invalidate what getenv returned.
    // After this the two pointers serve just to tell whether a variable was set.
    const std::string savedCache = cache ? cache : "", savedHome = home ? home : "";
    ::setenv("XDG_CACHE_HOME", "/x/cache", 1);
    ::setenv("HOME", "/h", 1);
    EXPECT_EQ(engine::tagCacheFolder(), "/x/cache/corvane");
    ::setenv("XDG_CACHE_HOME", "relative", 1);  // not absolute: ignored, as the XDG rules say
    EXPECT_EQ(engine::tagCacheFolder(), "/h/.cache/corvane");
    ::unsetenv("XDG_CACHE_HOME");
    ::unsetenv("HOME");
    // With neither variable there is no folder to name, and the result is empty.
    EXPECT_EQ(engine::tagCacheFolder(), "");
    // The environment belongs to the whole process, so later tests would see these changes. A
    // variable that was not set before stays unset.
    if (cache) ::setenv("XDG_CACHE_HOME", savedCache.c_str(), 1);
    if (home) ::setenv("HOME", savedHome.c_str(), 1);
}

// The shelf reads on its own thread and hands results to the loop: nothing is
// found before the loop has taken them, each path is read once, and the
// cover's path comes with the names.
TEST(TagShelf, ReadsInTheBackgroundAndHandsNamesToTheLoop) {
    fixtures::TempDir dir;
    const std::string wav = dir.file("tone.wav"), png = dir.file("cover.png");
    ASSERT_TRUE(fixtures::writeWav(wav, fixtures::tone(22050, 2, 44100, 440.0), 2, 44100));
    fixtures::writeBytes(png, tinyPng());
    std::vector<std::string> songs;
    for (int i = 0; i < 6; ++i) {
        songs.push_back(dir.file("s" + std::to_string(i) + ".mp3"));
        // One song in the middle has a cover, so art handed to the wrong song would be noticed.
        const std::string cover = i == 2 ? " --ti " + quote(png) : "";
        ASSERT_TRUE(fixtures::lameEncode(wav, songs.back(), "--tt T" + std::to_string(i) + " --ta A" + cover));
    }
    // The waiting loop below ends when this last path turns up. A file that cannot be read must
    // therefore still get an entry, or the loop runs through all its turns.
    songs.push_back(dir.file("missing.mp3"));

    // Declared before the shelf, as is the counter, so that both outlive it.
    kit::VirtualClock clock;
    int reads = 0;
    {
        engine::TagShelf shelf(clock, dir.file("cache"));
        shelf.onRead = [&] { ++reads; };
        shelf.want(songs);
        shelf.want(songs);  // asked again: still read once
        EXPECT_EQ(shelf.find(songs[0]), nullptr) << "found only once the loop has taken it";
        // Two clocks are at work: advancing the virtual one lets the loop take results, and the
        // real sleep gives the reading thread time to produce them. The limit of 2000 turns makes
        // a stuck shelf fail instead of hang.
        for (int i = 0; i < 2000 && !shelf.find(songs.back()); ++i) {
            clock.advance(10);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (int i = 0; i < 6; ++i) {
            const kit::SongTags* t = shelf.find(songs[i]);
            ASSERT_NE(t, nullptr) << i;
            EXPECT_EQ(t->title, "T" + std::to_string(i));
            EXPECT_EQ(t->artist, "A");
            EXPECT_EQ(!t->artPath.empty(), i == 2) << i;
        }
        EXPECT_EQ(fixtures::readBytes(shelf.find(songs[2])->artPath), tinyPng());
        // An entry without names means the file was read and had nothing; a null pointer, as
        // below, means there is no result for the path.
        ASSERT_NE(shelf.find(songs.back()), nullptr);
        EXPECT_FALSE(shelf.find(songs.back())->named());
        EXPECT_EQ(shelf.find(dir.file("never asked.mp3")), nullptr);
        // The exact count is left open, so results may arrive several to a call.
        EXPECT_GE(reads, 1);
        // Destroyed with reads still queued: it stops without waiting for them.
        std::vector<std::string> many(300, songs[0]);
        // The suffix makes 300 different paths; equal ones would be read once and leave no queue.
        for (size_t i = 0; i < many.size(); ++i) many[i] = songs[0] + "?" + std::to_string(i);
        shelf.want(many);
    }
}

}  // namespace
