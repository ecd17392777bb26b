// Start-up, shutdown and the settings file, on the virtual clock with an
// audio chain that logs every component call.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "kit/NullAudio.h"
#include "kit/VirtualClock.h"
#include "player/shell/Painel.h"
#include "player/shell/Settings.h"
#include "player/shell/Shell.h"
#include "tests/support/CaseNames.h"

namespace fs = std::filesystem;
using player::Painel;

namespace {

struct TempDir {
    TempDir() {
        char tmpl[] = "/tmp/corvane-shell-XXXXXX";
        path = ::mkdtemp(tmpl);
    }
    ~TempDir() { fs::remove_all(path); }
    std::string file(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeAll(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

struct Rig {
    explicit Rig(std::string settings)
        : painel(player::PainelHost{clock, audio, nullptr, std::move(settings), [] { return std::string("12:00"); }}) {}
    kit::VirtualClock clock;
    kit::NullAudio audio;
    Painel painel;
};

// A TP.inf with a value of its own on every line.
std::string sampleFile(const std::string& folder) {
    std::string s;
    const int eq[15] = {-12, -5, 0, 3, 12, 1, 2, -1, -2, 4, 5, 6, -7, 8, 9};
    for (int v : eq) s += (v < 0 ? std::to_string(v) : " " + std::to_string(v)) + " \r\n";
    s += " 32768 \r\n";
    for (int v : {9, 256, 30, 10, 3, 2, 2000, 40}) s += " " + std::to_string(v) + " \r\n";
    for (int v : {2, 4, 0, 3}) s += " " + std::to_string(v) + " \r\n";
    s += " 1 \r\n";
    for (int v : {1, 0, 0, 1, 1}) s += " " + std::to_string(v) + " \r\n";
    s += " 280 \r\n 1 \r\n" + folder + "\r\n";
    return s;
}

}  // namespace

TEST(Startup, DesignStateWithoutSettingsFile) {
    Rig r("");
    r.painel.load();
    auto& p = r.painel;
    EXPECT_EQ(p.window.width(), 9105);
    EXPECT_EQ(p.window.height(), 3870);
    EXPECT_EQ(p.window.clientWidthPx(), 601);
    EXPECT_EQ(p.window.clientHeightPx(), 233);
    EXPECT_EQ(p.window.caption, " Halvorin   Corvane Pro");
    EXPECT_EQ(p.Image1.rect().width, 241);
    EXPECT_EQ(p.Image1.rect().height, 83);
    EXPECT_EQ(p.LblPosition.caption(), "00:00");
    EXPECT_EQ(p.PlayList.listCount(), 0);
    EXPECT_EQ(p.ActiveDeck, 0);
    EXPECT_EQ(p.CurrentSong, 0);
    // A first start mixes at the design LED's time.
    EXPECT_EQ(p.MixTime, 2500);
    EXPECT_EQ(p.AMLed2.ledColor(), 0x000080FFu);
    EXPECT_EQ(p.Volume.value(), 32768);
    EXPECT_EQ(p.MeterVol.progress(), 100);
    EXPECT_EQ(p.BufferSwitch.position(), 0);
    EXPECT_EQ(p.WaveOut.bufferSize(), 5120);
    EXPECT_TRUE(p.MMSpectrum1.visible());
    EXPECT_TRUE(p.MMSpectrum1.enabled());
    EXPECT_EQ(p.MMConnectorX1.control(kit::Connector::SpectrumSlot), "MMSpectrum1");
    EXPECT_EQ(p.MixTimer.interval(), 0);
    EXPECT_EQ(r.audio.calls.back(), "WaveOut.Start");
    for (auto& l : p.dbLabel0) EXPECT_EQ(l.caption(), " 0");
}

TEST(Startup, HandlersRunInOrderWhileSettingsAreApplied) {
    TempDir dir;
    writeAll(dir.file("TP.inf"), sampleFile("/music"));
    Rig r(dir.file("TP.inf"));
    auto& p = r.painel;
    // Each equalizer value reaches its slider before the next one is read.
    std::vector<int> nextSavedWhenSet;
    for (int i = 0; i < 14; ++i) {
        auto original = p.sl0[i].onChange;
        p.sl0[i].onChange = [&, i, original] {
            original();
            nextSavedWhenSet.push_back(p.SavedEq[i + 1]);
        };
    }
    p.load();
    EXPECT_EQ(nextSavedWhenSet, std::vector<int>(14, 0));

    const auto& c = r.audio.calls;
    auto at = [&](const std::string& call) {
        auto it = std::find(c.begin(), c.end(), call);
        EXPECT_NE(it, c.end()) << call;
        return it - c.begin();
    };
    // Bands first, then their gains in slider order, then the buffer switch,
    // the Stop it runs, the volume, the display, and the output last.
    EXPECT_EQ(c[0], "EQ.Add 0 32 0");
    EXPECT_EQ(c[14], "EQ.Add 12000 20000 0");
    EXPECT_EQ(c[15], "EQ.Item(0).Gain -12");
    EXPECT_EQ(c[29], "EQ.Item(14).Gain 9");
    EXPECT_LT(at("EQ.Item(14).Gain 9"), at("WaveOut.Stop"));
    EXPECT_LT(at("WaveOut.Stop"), at("WaveOut.Close"));
    EXPECT_LT(at("WaveOut.Close"), at("WaveOut.BufferSize 10240"));
    EXPECT_LT(at("WaveOut.BufferSize 10240"), at("WaveOut.Open"));
    EXPECT_LT(at("WaveOut.Open"), at("WaveMixer.InputStopped(0) true"));
    EXPECT_LT(at("WaveMixer.InputStopped(1) true"), at("WaveMixer.Volume 32768"));
    EXPECT_LT(at("WaveMixer.Volume 32768"), at("MMConnectorX1.Meter1Control MMMeterX1"));
    EXPECT_EQ(c.back(), "WaveOut.Start");
    EXPECT_EQ(std::count(c.begin(), c.end(), "WaveOut.Start"), 2);

    EXPECT_EQ(p.dbLabel0[0].caption(), "-12");
    EXPECT_EQ(p.dbLabel0[4].caption(), " 12");
    EXPECT_EQ(p.BufferMode, 1);
    EXPECT_EQ(p.MixTime, 280);
    EXPECT_EQ(p.AMLedOff.ledColor(), 0x000080FFu);
    EXPECT_EQ(p.AMLed2.ledColor(), 0x00004080u);
    EXPECT_TRUE(p.MMMeterX1.visible() && p.MMMeterX1.enabled());
    EXPECT_FALSE(p.MMSpectrum1.visible());
    EXPECT_EQ(p.MMSpectrum1.fftLength(), 256);
    EXPECT_TRUE(p.MMSpectrum1.drawGrid);
    EXPECT_TRUE(p.MMSpectrum1.plainStyle2());  // "L.e.d." dark
    EXPECT_EQ(p.MMSpectrum1.spotHeight, 2);
    EXPECT_EQ(p.LastFolder, "/music");
}

TEST(Shutdown, StopsTheOutputThenWritesTheSettings) {
    TempDir dir;
    Rig r(dir.file("TP.inf"));
    r.painel.load();
    r.audio.calls.clear();
    r.painel.unload();
    ASSERT_EQ(r.audio.calls, (std::vector<std::string>{"WaveOut.Stop", "WaveOut.Close"}));
    std::string text = readAll(dir.file("TP.inf"));
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 37);
}

TEST(SettingsFile, FormatByteForByte) {
    Rig r("");
    r.painel.load();
    r.painel.sl0[3].setValue(-12);
    r.painel.sl0[4].setValue(7);
    std::string expected;
    for (int i = 0; i < 15; ++i) expected += i == 3 ? "-12 \r\n" : i == 4 ? " 7 \r\n" : " 0 \r\n";
    expected += " 32768 \r\n";
    for (int v : {7, 512, 20, 25, 1, 1, 500, 1}) expected += " " + std::to_string(v) + " \r\n";
    for (int v : {3, 1, 1, 1, 0}) expected += " " + std::to_string(v) + " \r\n";
    for (int i = 0; i < 5; ++i) expected += " 0 \r\n";
    expected += " 2500 \r\n 0 \r\n\r\n";
    EXPECT_EQ(player::settingsText(r.painel), expected);
}

TEST(SettingsFile, RoundTripOfEveryLine) {
    const std::string folders[] = {"", "/home/ana/Músicas/Björk, Sigur Rós/  live  set"};
    for (const auto& folder : folders) {
        TempDir dir;
        std::string path = dir.file("TP.inf");
        {
            Rig r(path);
            auto& p = r.painel;
            p.load();
            for (int i = 0; i < 15; ++i) p.sl0[i].setValue(i - 12);
            p.Volume.setValue(32768);
            p.MMLEDSpin2.setValue(1024);
            p.MMLEDSpin7.setValue(22050);
            p.MMSwitch2.setPosition(6);
            p.MMSwitchX1.setPosition(2);
            p.MMLEDX5.userClick();
            p.MMLEDX2.userClick();
            p.AMLed3.userClick();
            p.BufferSwitch.userClick(1);
            p.LastFolder = folder;
            p.unload();
        }
        Rig r(path);
        auto& p = r.painel;
        p.load();
        for (int i = 0; i < 15; ++i) EXPECT_EQ(p.sl0[i].value(), i - 12);
        EXPECT_EQ(p.dbLabel0[0].caption(), "-12");
        EXPECT_EQ(p.Volume.value(), 32768);
        EXPECT_EQ(p.MMLEDSpin2.value(), 1024);
        EXPECT_EQ(p.MMLEDSpin7.value(), 22050);
        EXPECT_EQ(p.MMSwitch2.position(), 6);
        EXPECT_EQ(p.MMSwitchX1.position(), 2);
        EXPECT_TRUE(p.MMOscopeX1.visible());
        EXPECT_EQ(p.MMLEDX5.ledColor(), 0x0000FF00u);
        EXPECT_EQ(p.MMLEDX2.ledColor(), 0x0000FF00u);
        EXPECT_FALSE(p.MMSpectrum1.plainStyle2());
        EXPECT_EQ(p.MixTime, 3500);
        EXPECT_EQ(p.AMLed3.ledColor(), 0x000080FFu);
        EXPECT_EQ(p.BufferSwitch.position(), 1);
        EXPECT_EQ(p.WaveOut.bufferSize(), 10240);
        EXPECT_EQ(p.LastFolder, folder);
    }
}

TEST(SettingsFile, DamagedFilesKeepTheDesignValueOfWhatCannotBeRead) {
    struct Case {
        const char* name;
        std::string text;
        int eq0, eq1, volume, mixTime, bufferSwitch;
        std::string folder;
    };
    std::string full = sampleFile("/music");
    std::string lf = full;
    lf.erase(std::remove(lf.begin(), lf.end(), '\r'), lf.end());
    std::string garbled = full;
    garbled.replace(0, garbled.find('\n'), "abc");  // line 1
    garbled.replace(garbled.find(" 32768 "), 7, "loud!");
    const Case cases[] = {
        {"empty", "", 0, 0, 32768, 2500, 0, ""},
        {"short", " 4 \r\n-3 \r\n 8192 \r\n", 4, -3, 32768, 2500, 0, ""},
        {"lf line ends", lf, -12, -5, 32768, 280, 1, "/music"},
        {"garbled lines", garbled, 0, -5, 32768, 280, 1, "/music"},
        {"over-long", full + "trailing junk\r\n 99 \r\n", -12, -5, 32768, 280, 1, "/music"},
        {"out of range", "99999 \r\n 40 \r\n", 0, 12, 32768, 2500, 0, ""},
        {"binary", std::string("\x00\xff\xfe\x01\x02", 5), 0, 0, 32768, 2500, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeAll(dir.file("TP.inf"), c.text);
        Rig r(dir.file("TP.inf"));
        r.painel.load();
        EXPECT_EQ(r.painel.sl0[0].value(), c.eq0);
        EXPECT_EQ(r.painel.sl0[1].value(), c.eq1);
        EXPECT_EQ(r.painel.Volume.value(), c.volume);
        EXPECT_EQ(r.painel.MixTime, c.mixTime);
        EXPECT_EQ(r.painel.BufferSwitch.position(), c.bufferSwitch);
        EXPECT_EQ(r.painel.LastFolder, c.folder);
        EXPECT_EQ(r.audio.calls.back(), "WaveOut.Start");
    }
}

// A stored time no LED stands for would leave the auto-mix with a trigger that
// never fires; it reads as the design's 2,5 s, as a garbled line does.
struct StoredLine {
    const char* line;  // the mix-time line of TP.inf
    int expected;      // MixTime read from it
};

class StoredMixTime : public ::testing::TestWithParam<StoredLine> {};

TEST_P(StoredMixTime, OnlyTheFourTimesAreTakenAnythingElseIsTwoAndAHalfSeconds) {
    auto [line, expected] = GetParam();
    TempDir dir;
    std::string text = sampleFile("/music");
    text.replace(text.find(" 280 \r\n"), 7, line);
    writeAll(dir.file("TP.inf"), text);
    Rig r(dir.file("TP.inf"));
    r.painel.load();
    EXPECT_EQ(r.painel.MixTime, expected);
    kit::LEDX* leds[] = {&r.painel.AMLedOff, &r.painel.AMLed1, &r.painel.AMLed2, &r.painel.AMLed3};
    const int times[] = {280, 1000, 2500, 3500};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(leds[i]->ledColor(), times[i] == expected ? 0x000080FFu : 0x00004080u) << times[i];
    EXPECT_EQ(r.painel.BufferSwitch.position(), 1) << "the lines after it are read as before";
}

std::string caseName(const StoredLine& s) {
    std::string n;
    for (const char* c = s.line; *c; ++c)
        if (*c == '-')
            n += "minus";
        else if (*c >= '0' && *c <= '9')
            n += *c;
    return "stored_" + n;
}
void PrintTo(const StoredLine& s, std::ostream* os) { *os << caseName(s); }

INSTANTIATE_TEST_SUITE_P(Lines, StoredMixTime,
                         ::testing::Values(StoredLine{" 280 \r\n", 280}, StoredLine{" 1000 \r\n", 1000},
                                           StoredLine{" 2500 \r\n", 2500}, StoredLine{" 3500 \r\n", 3500},
                                           StoredLine{" 0 \r\n", 2500}, StoredLine{" 1 \r\n", 2500},
                                           StoredLine{"-1000 \r\n", 2500}, StoredLine{" 281 \r\n", 2500},
                                           StoredLine{" 32767 \r\n", 2500}, StoredLine{"-280 \r\n", 2500}),
                         fixtures::ByCaseName());

// Not a settings file: the player starts with the design values at once.
TEST(SettingsFile, AFifoOrADeviceIsNotRead) {
    TempDir dir;
    std::string fifo = dir.file("TP.inf");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        Rig r(path);
        ::alarm(20);  // a read that blocks ends the test run instead of hanging it
        r.painel.load();
        ::alarm(0);
        EXPECT_EQ(r.painel.Volume.value(), 32768);
        EXPECT_EQ(r.painel.MixTime, 2500);
    }
}

// A huge file costs no more memory than its first lines can.
TEST(SettingsFile, AGigabyteWithoutLineEndsReadsWithinAFewMegabytes) {
    TempDir dir;
    std::string path = dir.file("TP.inf");
    writeAll(path, " 5 \r\n-3 \r\n");
    fs::resize_file(path, int64_t{1} << 30);  // sparse: a gigabyte of zero bytes after line 2
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    Rig r(path);
    r.painel.load();
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    EXPECT_EQ(r.painel.sl0[0].value(), 5);
    EXPECT_EQ(r.painel.sl0[1].value(), -3);
    EXPECT_EQ(r.painel.sl0[2].value(), 0);
    EXPECT_EQ(r.painel.Volume.value(), 32768);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "kilobytes";
}

// A save killed between creating its temporary file and the rename leaves the
// file behind; the next start clears what is ours and nothing else.
TEST(SettingsFile, TheNextStartRemovesTemporaryFilesAKilledSaveLeft) {
    TempDir dir;
    std::string path = dir.file("TP.inf");
    writeAll(path, sampleFile("/music"));
    for (const char* name : {"TP.inf.tmp-a1B2c3", "TP.inf.tmp-zzzzzz", "TP.inf.tmp-long-name", "TP.inf.tmp-",
                             "other.inf.tmp-a1B2c3", "TP.inf.bak"})
        writeAll(dir.file(name), "x");
    fs::create_directory(dir.file("TP.inf.tmp-folder"));
    Rig r(path);
    r.painel.load();
    std::vector<std::string> left;
    for (auto& e : fs::directory_iterator(dir.path)) left.push_back(e.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"TP.inf", "TP.inf.bak", "TP.inf.tmp-", "TP.inf.tmp-folder",
                                              "TP.inf.tmp-long-name", "other.inf.tmp-a1B2c3"}));
    EXPECT_EQ(r.painel.MixTime, 280);
}

TEST(SettingsFile, MissingFileStartsAndTheCloseCreatesIt) {
    TempDir dir;
    std::string path = dir.file("TP.inf");
    Rig r(path);
    r.painel.load();
    EXPECT_EQ(r.painel.MixTime, 2500);
    r.painel.unload();
    EXPECT_TRUE(fs::exists(path));
}

TEST(SettingsFile, LegacyCodePageFolderReadsBack) {
    TempDir dir;
    std::string text = sampleFile("C:/M\xfasica");  // "ú" in Windows-1252
    writeAll(dir.file("TP.inf"), text);
    Rig r(dir.file("TP.inf"));
    r.painel.load();
    EXPECT_EQ(r.painel.LastFolder, "C:/M\xc3\xbasica");
}

TEST(SettingsFile, AFailedWriteKeepsTheOldFile) {
    TempDir dir;
    std::string path = dir.file("TP.inf");
    writeAll(path, "old contents\r\n");
    Rig r(path);
    r.painel.load();
    // The target is a folder now: the rename cannot replace it.
    fs::remove(path);
    fs::create_directory(path);
    EXPECT_FALSE(player::writeSettings(r.painel, path));
    EXPECT_TRUE(fs::is_directory(path));
    fs::remove(path);
    writeAll(path, "old contents\r\n");
    EXPECT_TRUE(player::writeSettings(r.painel, path));
    EXPECT_NE(readAll(path), "old contents\r\n");
    // No temporary file is left behind.
    int files = 0;
    for (auto& e : fs::directory_iterator(dir.path)) files += e.is_regular_file();
    EXPECT_EQ(files, 1);
}

// Where an installed copy keeps TP.inf: its program folder is never the place, even for root.
struct InstallCase {
    const char* name;
    const char* exeDir;      // relative to a temporary folder unless absolute
    const char* desktopDir;  // where our desktop entry lies (relative), or null
    bool configFolder;
};

class SettingsPlace : public ::testing::TestWithParam<InstallCase> {};

TEST_P(SettingsPlace, InstalledCopiesUseTheConfigFolder) {
    const InstallCase& c = GetParam();
    TempDir dir;
    std::string exeDir = c.exeDir[0] == '/' ? std::string(c.exeDir) : dir.file(c.exeDir);
    if (c.exeDir[0] != '/') fs::create_directories(exeDir);
    if (c.desktopDir) {
        fs::create_directories(dir.file(c.desktopDir));
        writeAll(dir.file(c.desktopDir) + "/" CORVANE_DESKTOP_ID ".desktop", "[Desktop Entry]\n");
    }
    std::string config = dir.file("config");
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    std::string path = player::settingsPathFor(exeDir + "/corvane");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(path, c.configFolder ? config + "/corvane/TP.inf" : exeDir + "/TP.inf");
}

void PrintTo(const InstallCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(
    SettingsFile, SettingsPlace,
    ::testing::Values(InstallCase{"SystemBin", "/usr/bin", nullptr, true},
                      InstallCase{"LocalBin", "/usr/local/bin", nullptr, true},
                      InstallCase{"Games", "/usr/games", nullptr, true},
                      InstallCase{"PrefixWithDesktopEntry", "opt/corvane/bin", "opt/corvane/share/applications", true},
                      InstallCase{"BinWithoutDesktopEntry", "opt/corvane/bin", nullptr, false},
                      InstallCase{"EntryOfAnotherPrefix", "opt/corvane/bin", "usr/share/applications", false},
                      InstallCase{"OwnFolderNotNamedBin", "corvane", "share/applications", false},
                      InstallCase{"UnpackedBesideShare", "corvane/build", "corvane/share/applications", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Without HOME the home folder comes from the password database; a user
// without one keeps the settings in memory, never in a shared folder like /tmp.
TEST(SettingsFile, WithoutHomeTheSettingsGoToThePasswordDatabasesHomeOrNowhere) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::unsetenv("HOME");
        ::unsetenv("XDG_CONFIG_HOME");
        // /proc/self takes no new files: the config folder is used.
        std::string path = player::settingsPathFor("/proc/self/corvane");
        passwd* pw = ::getpwuid(::geteuid());
        if (!pw || path != std::string(pw->pw_dir) + "/.config/corvane/TP.inf") ::_exit(1);
        // A user the password database does not know (only root can become one).
        if (::geteuid() == 0) {
            if (::setuid(54321) != 0 || ::getpwuid(54321) != nullptr) ::_exit(3);
            if (!player::settingsPathFor("/proc/self/corvane").empty()) ::_exit(2);
        }
        ::_exit(0);
    }
    int st = 0;
    ::waitpid(pid, &st, 0);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_NE(WEXITSTATUS(st), 1) << "not the password database's home folder";
    EXPECT_NE(WEXITSTATUS(st), 2) << "a path for a user without a home folder";
    EXPECT_EQ(WEXITSTATUS(st), 0);
}

// A TP.inf that is a link to a file elsewhere stays a link; that file is replaced.
TEST(SettingsFile, ALinkToTheSettingsStaysALink) {
    TempDir dir;
    fs::create_directory(dir.file("dotfiles"));
    writeAll(dir.file("dotfiles/TP.inf"), sampleFile("/music"));
    fs::create_symlink(dir.file("dotfiles/TP.inf"), dir.file("TP.inf"));
    Rig r(dir.file("TP.inf"));
    r.painel.load();
    r.painel.sl0[0].setValue(7);
    ASSERT_TRUE(player::writeSettings(r.painel, dir.file("TP.inf")));
    EXPECT_TRUE(fs::is_symlink(dir.file("TP.inf")));
    EXPECT_EQ(readAll(dir.file("dotfiles/TP.inf")).substr(0, 5), " 7 \r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.file("dotfiles")), fs::directory_iterator()), 1);
}

TEST(SettingsFile, ReadOnlyProgramFolderUsesTheConfigFolder) {
    TempDir dir;
    std::string exeDir = dir.file("bin");
    fs::create_directory(exeDir);
    EXPECT_EQ(player::settingsPathFor(exeDir + "/corvane"), exeDir + "/TP.inf");

    std::string config = dir.file("config");
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    // /proc/self takes no new files, not even from root.
    std::string path = player::settingsPathFor("/proc/self/corvane");
    EXPECT_EQ(path, config + "/corvane/TP.inf");
    EXPECT_TRUE(fs::is_directory(config + "/corvane"));
    if (::geteuid() != 0) {
        ::chmod(exeDir.c_str(), 0555);
        EXPECT_EQ(player::settingsPathFor(exeDir + "/corvane"), config + "/corvane/TP.inf");
        ::chmod(exeDir.c_str(), 0755);
    }
    // The settings go there and come back from there.
    {
        Rig r(path);
        r.painel.load();
        r.painel.sl0[2].setValue(5);
        r.painel.unload();
    }
    Rig r(path);
    r.painel.load();
    EXPECT_EQ(r.painel.sl0[2].value(), 5);
    ::unsetenv("XDG_CONFIG_HOME");
}
