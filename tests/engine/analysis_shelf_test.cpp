// The songs' analyses in the background: handed to the loop, kept in the
// cache folder and read back while the song is unchanged, measured again once
// it changes, and a damaged cache file never believed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "engine/analysis/Analyse.h"
#include "engine/analysis/AnalysisShelf.h"
#include "kit/VirtualClock.h"
#include "tests/support/CaseNames.h"
#include "tests/support/Fixtures.h"

namespace {

constexpr int kRate = 44100;

// `ms` of silence, then `soundMs` of a tone at `amplitude`.
void writeSong(const std::string& path, double headMs, double soundMs, float amplitude) {
    const auto head = static_cast<int64_t>(headMs * kRate / 1000);
    // Two floats a frame, since the song is stereo.
    std::vector<float> s(static_cast<size_t>(2 * head), 0.0f);
    const std::vector<float> t =
        fixtures::tone(static_cast<int64_t>(soundMs * kRate / 1000), 2, kRate, 440.0, amplitude);
    s.insert(s.end(), t.begin(), t.end());
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(fixtures::writeWav(path, s, 2, kRate));
}

// The write function handed to the shelf: path, then bytes, with true for success. One test passes
// a function that returns false instead.
bool save(const std::string& path, const std::string& bytes) {
    fixtures::writeBytes(path, bytes);
    return true;
}

// Runs the loop until every path has an analysis (or a few seconds pass).
void waitFor(kit::VirtualClock& clock, const engine::AnalysisShelf& shelf, const std::vector<std::string>& paths) {
    // Ends quietly after 5000 turns of at least a millisecond each, so the tests still check find
    // afterwards.
    for (int i = 0; i < 5000; ++i) {
        bool all = true;
        // find gives null until the shelf has an analysis for the path.
        for (const std::string& p : paths) all = all && shelf.find(p);
        if (all) return;
        // Both steps are needed: the virtual clock moves only when advanced and runs the loop that
        // takes the results, while the sleep gives the background threads real time to measure.
        clock.advance(10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::vector<std::string> cacheFiles(const std::string& folder) {
    std::vector<std::string> out;
    // With an error code, a folder that does not exist gives an empty list instead of an
    // exception.
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) out.push_back(e.path().string());
    return out;
}

// Size and modification time, in nanoseconds, tell one state of a song file from another. A cache
// text is accepted only for the pair it was written with.
struct Key {
    int64_t size, mtimeNs;
};
Key keyOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    // Widened to 64 bits before the multiplication, as the nanoseconds since 1970 do not fit in
    // 32.
    return {st.st_size, int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec};
}

// Loudness and true peak may be missing. Whether they are there is compared first, because a NaN
// equals nothing, not even itself. The tag gains and peaks are not compared here.
void expectSame(const kit::SongAnalysis& a, const kit::SongAnalysis& b) {
    EXPECT_DOUBLE_EQ(a.soundStartMs, b.soundStartMs);
    EXPECT_DOUBLE_EQ(a.soundEndMs, b.soundEndMs);
    EXPECT_DOUBLE_EQ(a.lengthMs, b.lengthMs);
    EXPECT_EQ(a.hasLoudness(), b.hasLoudness());
    if (a.hasLoudness() && b.hasLoudness()) EXPECT_DOUBLE_EQ(a.loudnessLufs, b.loudnessLufs);
    EXPECT_EQ(std::isnan(a.truePeakDbtp), std::isnan(b.truePeakDbtp));
    if (!std::isnan(a.truePeakDbtp)) EXPECT_DOUBLE_EQ(a.truePeakDbtp, b.truePeakDbtp);
    EXPECT_EQ(a.album, b.album);
}

TEST(AnalysisShelf, AnalysesInTheBackgroundKeepsTheResultAndReadsItBackWhileTheSongIsUnchanged) {
    fixtures::TempDir dir;
    const std::string cache = dir.file("cache/corvane/analysis");
    std::vector<std::string> songs;
    for (int i = 0; i < 5; ++i) {
        songs.push_back(dir.file("s" + std::to_string(i) + ".wav"));
        // Each song gets its own silence and loudness, so results handed to the wrong path would
        // show: song 2 starts after 200 ms at amplitude 0.15.
        writeSong(songs.back(), 100.0 * i, 1500, 0.05f * static_cast<float>(i + 1));
    }
    songs.push_back(dir.file("silent.wav"));
    // Two seconds of silence and no tone: an analysis that exists but has neither sound bounds nor
    // loudness.
    writeSong(songs.back(), 2000, 0, 0.0f);

    kit::VirtualClock clock;
    {
        // The inner scope ends this shelf before its cache files are altered below.
        int told = 0;
        engine::AnalysisShelf shelf(clock, cache, save, 3);
        shelf.onAnalysed = [&] { ++told; };
        shelf.want(songs);
        shelf.want(songs);  // asked again: analysed once
        // The clock has not been advanced yet, so this holds even if a thread has already finished
        // the song.
        EXPECT_EQ(shelf.find(songs[0]), nullptr) << "found only once the loop has taken it";
        waitFor(clock, shelf, songs);
        for (const std::string& s : songs) {
            ASSERT_NE(shelf.find(s), nullptr) << s;
            // The shelf has to give the same result as analysing the file directly.
            expectSame(*shelf.find(s), engine::analyseFile(s));
        }
        EXPECT_NEAR(shelf.find(songs[2])->soundStartMs, 200.0, 1.0);
        EXPECT_FALSE(shelf.find(songs.back())->hasSoundBounds());
        EXPECT_FALSE(shelf.find(songs.back())->hasLoudness());
        // Only asks that the callback came at all, not once for each song.
        EXPECT_GE(told, 1);
        // One cache file for each song, the silent one included, although the songs were asked for
        // twice.
        EXPECT_EQ(cacheFiles(cache).size(), songs.size());
    }

    // What a second run finds comes from the cache: a mark put into one file shows.
    const Key k = keyOf(songs[1]);
    kit::SongAnalysis marked = engine::analyseFile(songs[1]);
    // A value that measuring this tone would not give, so finding it later proves that it was read
    // from the cache.
    marked.loudnessLufs = -42.5;
    bool markedOne = false;
    // The song's cache file is found by trying them all: only the one written for this path, size
    // and time is accepted. The test so needs no knowledge of how the files are named.
    for (const std::string& f : cacheFiles(cache))
        if (engine::fromCacheText(fixtures::readBytes(f), songs[1], k.size, k.mtimeNs)) {
            fixtures::writeBytes(f, engine::cacheText(songs[1], k.size, k.mtimeNs, marked));
            markedOne = true;
        }
    ASSERT_TRUE(markedOne);
    {
        engine::AnalysisShelf shelf(clock, cache, save, 2);
        shelf.want(songs);
        waitFor(clock, shelf, songs);
        ASSERT_NE(shelf.find(songs[1]), nullptr);
        EXPECT_DOUBLE_EQ(shelf.find(songs[1])->loudnessLufs, -42.5);
        ASSERT_NE(shelf.find(songs.back()), nullptr);
        EXPECT_FALSE(shelf.find(songs.back())->hasLoudness()) << "no loudness read back as none";
    }

    // The song changed (the same size, a later time): measured again, the mark gone.
    writeSong(songs[1], 0, 1600, 0.4f);
    // Before, 100 ms of silence and 1500 ms of tone; now 1600 ms of tone. Both make 70560 frames,
    // so only the time can give the change away.
    ASSERT_EQ(keyOf(songs[1]).size, k.size);
    // Leaves the access time as it is and sets the modification time five seconds later. Without
    // this the rewrite could fall within the file system's time resolution and look unchanged.
    struct timespec later[2] = {{0, UTIME_OMIT}, {k.mtimeNs / 1000000000 + 5, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, songs[1].c_str(), later, 0), 0);
    {
        engine::AnalysisShelf shelf(clock, cache, save, 2);
        shelf.want({songs[1]});
        waitFor(clock, shelf, {songs[1]});
        ASSERT_NE(shelf.find(songs[1]), nullptr);
        expectSame(*shelf.find(songs[1]), engine::analyseFile(songs[1]));
        // The tone now starts at once, where the old analysis had it at 100 ms.
        EXPECT_NEAR(shelf.find(songs[1])->soundStartMs, 0.0, 1.0);
    }
}

TEST(AnalysisShelf, ADamagedCacheFileIsMeasuredAgainAndReplaced) {
    fixtures::TempDir dir;
    const std::string cache = dir.file("cache"), song = dir.file("s.wav");
    writeSong(song, 300, 1000, 0.3f);
    kit::VirtualClock clock;
    {
        engine::AnalysisShelf shelf(clock, cache, save, 1);
        shelf.want({song});
        waitFor(clock, shelf, {song});
    }
    const std::vector<std::string> files = cacheFiles(cache);
    ASSERT_EQ(files.size(), 1u);
    const std::string good = fixtures::readBytes(files[0]);
    // Half of the text is lost and bytes that are not valid UTF-8 follow.
    fixtures::writeBytes(files[0], good.substr(0, good.size() / 2) + "\xff\xfe garbage");
    {
        engine::AnalysisShelf shelf(clock, cache, save, 1);
        shelf.want({song});
        waitFor(clock, shelf, {song});
        ASSERT_NE(shelf.find(song), nullptr);
        expectSame(*shelf.find(song), engine::analyseFile(song));
    }
    // The song is untouched, so measuring it again must write the same bytes to the same file
    // name.
    EXPECT_EQ(fixtures::readBytes(files[0]), good);
}

TEST(AnalysisShelf, ASaveThatFailsOrNoCacheFolderStillHandsTheAnalysisOver) {
    fixtures::TempDir dir;
    const std::string song = dir.file("s.wav");
    writeSong(song, 0, 500, 0.3f);
    kit::VirtualClock clock;
    for (const std::string& folder : {dir.file("cache"), std::string()}) {
        engine::AnalysisShelf shelf(
            clock, folder, [](const std::string&, const std::string&) { return false; }, 1);
        shelf.want({song, dir.file("missing.wav"), ""});
        waitFor(clock, shelf, {song, dir.file("missing.wav")});
        ASSERT_NE(shelf.find(song), nullptr);
        EXPECT_TRUE(shelf.find(song)->hasLoudness());
        // A song that cannot be read gets an analysis too, one without bounds. Without it, waitFor
        // would run through all its turns.
        ASSERT_NE(shelf.find(dir.file("missing.wav")), nullptr);
        EXPECT_FALSE(shelf.find(dir.file("missing.wav"))->hasSoundBounds());
    }
}

TEST(AnalysisShelf, DestroyedWithWorkQueuedItStopsAndKeepsNothingHalfMeasured) {
    fixtures::TempDir dir;
    const std::string cache = dir.file("cache"), song = dir.file("long.wav");
    // Twenty seconds of sound, so that an analysis takes long enough to be interrupted.
    writeSong(song, 0, 20000, 0.3f);
    kit::VirtualClock clock;
    {
        engine::AnalysisShelf shelf(clock, cache, save, 2);
        std::vector<std::string> many;
        for (int i = 0; i < 50; ++i) many.push_back(dir.file("link" + std::to_string(i) + ".wav"));
        // The shelf goes by path, so 50 links make 50 pieces of work from one file on disk.
        for (const std::string& m : many) std::filesystem::create_symlink(song, m);
        shelf.want(many);
        // Lets the work begin; the shelf is then destroyed with songs still waiting.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const kit::SongAnalysis whole = engine::analyseFile(song);
    // stat follows links, so this one key holds for all 50 of them.
    const Key k = keyOf(song);
    // How many files are left depends on timing, and there may be none. Each one that exists has
    // to be accepted for one of the links and hold the complete result.
    for (const std::string& f : cacheFiles(cache)) {
        bool matched = false;
        for (int i = 0; i < 50 && !matched; ++i) {
            auto a = engine::fromCacheText(fixtures::readBytes(f), dir.file("link" + std::to_string(i) + ".wav"),
                                           k.size, k.mtimeNs);
            if (!a) continue;
            matched = true;
            expectSame(*a, whole);
        }
        EXPECT_TRUE(matched) << f;
    }
}

// Cache texts as damage, an older version or another file leave them.
struct Damage {
    const char* name;
    // Turns a good cache text into the damaged one.
    std::function<std::string(const std::string&)> make;
};

std::string replaceLine(const std::string& text, const std::string& key, const std::string& value) {
    // The newline before and the blank after make sure that a whole key is matched, not part of
    // another word. The very first line can therefore not be replaced.
    const size_t at = text.find("\n" + key + " ");
    // A key that is not found leaves the text as it was, which the test notices by comparing the
    // two texts.
    if (at == std::string::npos) return text;
    const size_t end = text.find('\n', at + 1);
    return text.substr(0, at + 1) + key + " " + value + text.substr(end);
}

// Some entries break the text's shape, by cutting it, adding a line or swapping two. Others keep
// the shape and spoil one value, such as an end of 999999 in a song 3500 ms long.
const Damage kDamage[] = {
    {"Empty", [](const std::string&) { return std::string(); }},
    {"Truncated", [](const std::string& t) { return t.substr(0, t.size() - 5); }},
    {"LastNewlineLost", [](const std::string& t) { return t.substr(0, t.size() - 1); }},
    {"AnotherVersion", [](const std::string& t) { return "corvane-analysis 0" + t.substr(t.find('\n')); }},
    {"AnotherPath", [](const std::string& t) { return replaceLine(t, "path", "2f78"); }},
    {"AnotherSize", [](const std::string& t) { return replaceLine(t, "size", "12"); }},
    {"AnotherTime", [](const std::string& t) { return replaceLine(t, "mtime", "77"); }},
    {"DecimalComma", [](const std::string& t) { return replaceLine(t, "loudness", "-18,5"); }},
    {"Infinite", [](const std::string& t) { return replaceLine(t, "true-peak", "inf"); }},
    {"NoStart", [](const std::string& t) { return replaceLine(t, "start", "nan"); }},
    {"EndPastTheLength", [](const std::string& t) { return replaceLine(t, "end", "999999"); }},
    {"OddHexAlbum", [](const std::string& t) { return replaceLine(t, "album", "414"); }},
    {"ALineMore", [](const std::string& t) { return t + "start 0\n"; }},
    {"LinesSwapped",
     [](const std::string& t) {
         // Each position is that of the newline before a line, so a piece carries its newline
         // along. The end line is put in front of the start line and the rest follows unchanged.
         const size_t start = t.find("\nstart "), end = t.find("\nend "), after = t.find('\n', end + 1);
         return t.substr(0, start) + t.substr(end, after - end) + t.substr(start, end - start) + t.substr(after);
     }},
    {"Binary", [](const std::string&) { return std::string("\0\1\2\3corvane-analysis 1\n", 23); }},
};

std::string caseName(const Damage& d) { return d.name; }
void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

class CacheText : public ::testing::TestWithParam<Damage> {};

TEST_P(CacheText, DamagedIsNeverBelieved) {
    kit::SongAnalysis a;
    a.soundStartMs = 120.5;
    a.soundEndMs = 3000.25;
    a.lengthMs = 3500;
    a.loudnessLufs = -14.2;
    a.truePeakDbtp = -0.3;
    a.album = "A";
    const std::string good = engine::cacheText("/m/s.mp3", 1234, 5678, a);
    // The undamaged text has to be accepted first, otherwise refusing the damaged one would prove
    // nothing.
    ASSERT_TRUE(engine::fromCacheText(good, "/m/s.mp3", 1234, 5678));
    const std::string bad = GetParam().make(good);
    // Catches an entry whose change did not take hold, for instance because its key is no longer
    // in the text.
    ASSERT_NE(bad, good);
    EXPECT_FALSE(engine::fromCacheText(bad, "/m/s.mp3", 1234, 5678));
}

INSTANTIATE_TEST_SUITE_P(Kinds, CacheText, ::testing::ValuesIn(kDamage), fixtures::ByCaseName());

TEST(CacheTextRoundTrip, EveryFieldComesBackExactlyWhateverTheBytes) {
    kit::SongAnalysis a;
    // A third has no finite decimal form, so it only survives if enough digits are written.
    a.soundStartMs = 1.0 / 3.0;
    a.soundEndMs = 2e5 + 0.1;
    a.lengthMs = 2e5 + 7;
    a.loudnessLufs = -23.000000001;
    // NaN stands for a missing value and has to come back as one.
    a.truePeakDbtp = NAN;
    a.tagTrackGainDb = -6.54;
    a.tagTrackPeak = 0.988525;
    a.tagAlbumGainDb = NAN;
    a.tagAlbumPeak = 1.5;
    // The length is given because a string built from the literal alone would end at the zero
    // byte. The newline matters as well, since the cache text is made of lines.
    a.album = std::string("Caf\xc3\xa9 \n line\0two\xff", 17);
    const std::string path = std::string("/m/odd\nname \xe9.mp3");
    // The time of -2 checks that a modification time before 1970 survives too.
    const auto back = engine::fromCacheText(engine::cacheText(path, 1, -2, a), path, 1, -2);
    ASSERT_TRUE(back);
    expectSame(*back, a);
    EXPECT_DOUBLE_EQ(back->tagTrackGainDb, a.tagTrackGainDb);
    EXPECT_DOUBLE_EQ(back->tagTrackPeak, a.tagTrackPeak);
    EXPECT_TRUE(std::isnan(back->tagAlbumGainDb));
    EXPECT_DOUBLE_EQ(back->tagAlbumPeak, a.tagAlbumPeak);
}

}  // namespace
