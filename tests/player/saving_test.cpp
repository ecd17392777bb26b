// Saving over what is already there: the settings file at close, a playlist
// from Save, and corvane-mix's WAV all go through one replacing writer. What
// the name is (a file, a link, a FIFO, a device, nothing) decides whether it
// is written, and a replaced file keeps its mode and owner.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "player/shell/Settings.h"
#include "player/shell/Text.h"
#include "tests/player/MixSignals.h"
#include "tests/player/PlayerRig.h"
#include "tests/support/Commands.h"
#include "tests/support/Fixtures.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

using fixtures::quote;

struct Node {
    bool exists = false;
    mode_t type = 0;  // S_IFMT bits of lstat
    mode_t mode = 0;  // permission bits
    uid_t uid = 0;
};

Node nodeAt(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return {};
    return Node{true, st.st_mode & S_IFMT, st.st_mode & 07777, st.st_uid};
}

std::vector<std::string> namesIn(const std::string& dir) {
    std::vector<std::string> v;
    for (auto& e : fs::directory_iterator(dir)) v.push_back(e.path().filename());
    std::sort(v.begin(), v.end());
    return v;
}

// The three writers, each saving to `path` as the user would make it save.
enum class Writer { Settings, Playlist, Mix };

// Whether the file at `path` is what the writer writes.
bool holdsSave(Writer w, const std::string& path) {
    const std::string text = fixtures::readBytes(path);
    switch (w) {
        case Writer::Settings:
            return std::count(text.begin(), text.end(), '\n') == 37;
        case Writer::Playlist:
            return text.size() > 3 && text[0] == ' ' && text.ends_with(".wav\r\n");
        case Writer::Mix:
            return text.rfind("RIFF", 0) == 0;
    }
    return false;
}

struct Saved {
    bool ok = false;
    std::string why;  // what the writer said (empty for the playlist, which says nothing yet)
};

Saved saveWith(Writer w, const std::string& path, const std::string& song, const fixtures::TempDir& dir,
               mode_t umaskBits) {
    Saved s;
    if (w == Writer::Mix) {
        const std::string err = dir.file("mix.err");
        std::string cmd = "sh -c \"umask " + std::to_string(umaskBits / 64) + std::to_string(umaskBits / 8 % 8) +
                          std::to_string(umaskBits % 8) + "; exec timeout 20 " + CORVANE_MIX_BIN + " -o " +
                          quote(path) + " " + quote(song) + "\" >/dev/null 2>" + quote(err);
        int st = std::system(cmd.c_str());
        s.ok = WIFEXITED(st) && WEXITSTATUS(st) == 0;
        s.why = fixtures::readBytes(err);
        fs::remove(err);
        return s;
    }
    const mode_t before = ::umask(umaskBits);
    if (w == Writer::Settings) {
        PlayerRig rig(path);
        player::SaveResult r = rig.painel.unload();
        s.ok = r.ok;
        s.why = r.why;
    } else {
        PlayerRig rig;
        rig.painel.TempFile.setFileName(song);
        player::appendSong(rig.painel, song, song, rig.painel.TempFile.duration());
        rig.chooser.answers.push_back({path});
        rig.painel.SaveList.userClick();
        // Saved when the name leads to a regular file holding the playlist (never read a FIFO: it would block).
        struct stat st {};
        s.ok = ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && holdsSave(w, path);
    }
    ::umask(before);
    return s;
}

const char* writerName(Writer w) {
    return w == Writer::Settings ? "Settings" : w == Writer::Playlist ? "Playlist" : "Mix";
}

void PrintTo(Writer w, std::ostream* os) { *os << writerName(w); }

struct Refusal {
    const char* name;
    // Makes what the save is given in `dir`: returns what the name points at (or the name itself).
    std::function<std::string(const fixtures::TempDir&, const std::string& name)> make;
    const char* says;
    bool rootOnly = false;
};

const Refusal kRefusals[] = {
    {"LinkToFifo",
     [](const fixtures::TempDir& d, const std::string& name) {
         ::mkfifo(d.file("fifo").c_str(), 0600);
         fs::create_symlink(d.file("fifo"), name);
         return d.file("fifo");
     },
     "a link to a FIFO"},
    {"LinkToDevice",
     [](const fixtures::TempDir& d, const std::string& name) {
         // A null device of the test's own, never the system's.
         ::mknod(d.file("null").c_str(), S_IFCHR | 0666, makedev(1, 3));
         fs::create_symlink(d.file("null"), name);
         return d.file("null");
     },
     "a link to a device", true},
    {"LinkToFolder",
     [](const fixtures::TempDir& d, const std::string& name) {
         fs::create_directory(d.file("folder"));
         fs::create_symlink(d.file("folder"), name);
         return d.file("folder");
     },
     "a link to a folder"},
    {"LinkToNothing",
     [](const fixtures::TempDir& d, const std::string& name) {
         fs::create_symlink(d.file("gone"), name);
         return d.file("gone");
     },
     "a link to nothing"},
    {"Fifo",
     [](const fixtures::TempDir&, const std::string& name) {
         ::mkfifo(name.c_str(), 0600);
         return name;
     },
     "not a regular file"},
};

class RefusedSave : public ::testing::TestWithParam<std::tuple<Writer, int>> {};

// A name that is not a regular file, a link to one or a new name is refused:
// the link stays, what it points at is as it was, nothing is left beside it.
TEST_P(RefusedSave, LeavesTheLinkAndItsTargetAlone) {
    const auto [writer, row] = GetParam();
    const Refusal& c = kRefusals[row];
    if (c.rootOnly && ::geteuid() != 0) GTEST_SKIP() << "needs root to make a device node";
    fixtures::TempDir songs, dir;
    const std::string song = toneSong(songs, "song.wav", 300, 440).path;
    const std::string name = dir.file(writer == Writer::Playlist ? "set.m3l" : "TP.inf");
    const std::string pointed = c.make(dir, name);
    const Node nameBefore = nodeAt(name), pointedBefore = nodeAt(pointed);
    const auto namesBefore = namesIn(dir.path());

    Saved s = saveWith(writer, name, song, dir, 022);
    EXPECT_FALSE(s.ok);
    if (writer != Writer::Playlist) EXPECT_NE(s.why.find(c.says), std::string::npos) << s.why;
    const Node nameAfter = nodeAt(name), pointedAfter = nodeAt(pointed);
    EXPECT_EQ(nameAfter.type, nameBefore.type) << "the name was replaced";
    EXPECT_EQ(pointedAfter.exists, pointedBefore.exists);
    EXPECT_EQ(pointedAfter.type, pointedBefore.type) << "what the link points at was replaced";
    EXPECT_EQ(namesIn(dir.path()), namesBefore) << "something was left beside it";
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedSave,
                         ::testing::Combine(::testing::Values(Writer::Settings, Writer::Playlist, Writer::Mix),
                                            ::testing::Range(0, static_cast<int>(std::size(kRefusals)))),
                         [](const auto& info) {
                             return std::string(writerName(std::get<0>(info.param))) + "_" +
                                    kRefusals[std::get<1>(info.param)].name;
                         });

struct Kept {
    const char* name;
    bool throughLink;
    bool exists;              // a file is replaced; else the save makes a new one
    mode_t mode;              // of the old file
    mode_t umask;             // of the saving process
    mode_t expected;          // of the file after the save
    bool otherOwner = false;  // the old file belongs to another user (root replaces it)
};

const Kept kKept[] = {
    {"Private", false, true, 0600, 022, 0600},
    {"GroupReadable", false, true, 0640, 077, 0640},
    {"ReadOnly", false, true, 0444, 022, 0444},
    {"PrivateThroughALink", true, true, 0600, 022, 0600},
    {"NewUnderUmask022", false, false, 0, 022, 0644},
    {"NewUnderUmask077", false, false, 0, 077, 0600},
    {"NewUnderUmask002", false, false, 0, 002, 0664},
    {"NewUnderUmask027", false, false, 0, 027, 0640},
    {"OtherUsersFile", false, true, 0640, 022, 0640, true},
};

class KeptSave : public ::testing::TestWithParam<std::tuple<Writer, int>> {};

// The saved file has the old file's mode (and owner), or the umask's when new;
// a link stays a link and the file it names gets the save.
TEST_P(KeptSave, HasTheOldModeOrTheUmasks) {
    const auto [writer, row] = GetParam();
    const Kept& c = kKept[row];
    if (c.otherOwner && ::geteuid() != 0) GTEST_SKIP() << "needs root to own another user's file";
    fixtures::TempDir songs, dir;
    const std::string song = toneSong(songs, "song.wav", 300, 440).path;
    const std::string leaf = writer == Writer::Playlist ? "set.m3l" : "TP.inf";
    const std::string name = dir.file(leaf);
    std::string file = name;
    if (c.throughLink) {
        fs::create_directory(dir.file("kept"));
        file = dir.file("kept/" + leaf);
        fs::create_symlink(file, name);
    }
    if (c.exists) {
        fixtures::writeBytes(file, "old");
        ::chmod(file.c_str(), c.mode);
        if (c.otherOwner) ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    }
    Saved s = saveWith(writer, name, song, dir, c.umask);
    ASSERT_TRUE(s.ok) << s.why;
    EXPECT_TRUE(holdsSave(writer, file));
    if (c.throughLink) EXPECT_EQ(nodeAt(name).type, static_cast<mode_t>(S_IFLNK));
    const Node after = nodeAt(file);
    char got[8];
    std::snprintf(got, sizeof got, "%04o", static_cast<unsigned>(after.mode));
    EXPECT_EQ(after.mode, c.expected) << "mode " << got;
    if (c.otherOwner) EXPECT_EQ(after.uid, 65534u);
    if (c.exists && !c.otherOwner) EXPECT_EQ(after.uid, ::geteuid());
}

INSTANTIATE_TEST_SUITE_P(Table, KeptSave,
                         ::testing::Combine(::testing::Values(Writer::Settings, Writer::Playlist, Writer::Mix),
                                            ::testing::Range(0, static_cast<int>(std::size(kKept)))),
                         [](const auto& info) {
                             return std::string(writerName(std::get<0>(info.param))) + "_" +
                                    kKept[std::get<1>(info.param)].name;
                         });

// A save that cannot be made says why, in words the window and standard error can show.
TEST(SettingsSave, AFailedSaveSaysWhereAndWhy) {
    fixtures::TempDir dir;
    const std::string path = dir.file("TP.inf");
    ::mkfifo(dir.file("fifo").c_str(), 0600);
    fs::create_symlink(dir.file("fifo"), path);
    PlayerRig rig(path);
    player::SaveResult r = rig.painel.unload();
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(player::settingsNotSavedText(path, r),
              "The settings could not be saved to " + path + ": a link to a FIFO.");
    // A folder that cannot take the temporary file: the system's reason.
    fixtures::TempDir gone;
    const std::string missing = gone.file("no-such-folder/TP.inf");
    r = player::writeSettings(rig.painel, missing);
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.why, "No such file or directory");
    // No settings file at all (no home folder) is no failure at close.
    PlayerRig memoryOnly("");
    EXPECT_TRUE(memoryOnly.painel.unload().ok);
}

}  // namespace
