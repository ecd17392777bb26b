#include "player/shell/Shell.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "player/displays/Displays.h"
#include "player/mixing/Mixing.h"
#include "player/shaping/Shaping.h"
#include "player/shell/Painel.h"
#include "player/shell/Settings.h"
#include "player/shell/StateColors.h"
#include "player/shell/Text.h"
#include "player/shell/WaysIn.h"

namespace player {

void Painel::load() {
    // 1. Equalizer bands.
    addEqualizerBands(*this);
    // 2.
    LblPosition.setCaption("00:00");
    // 3. Sizes in twips.
    Image1.setSize(Image1.rect().width, 1250 / kit::Window::kTwipsPerPixel);
    Image1.setSize(3615 / kit::Window::kTwipsPerPixel, Image1.rect().height);
    window.setHeight(3870);
    window.setWidth(9105);
    // 4-6.
    SongCount = 0;
    MixStarted = false;
    NextLoaded = false;
    PlayList.clear();
    Seeking = false;
    // 7. TP.inf; each equalizer value reaches its slider before the next is read.
    // A save killed half-way leaves its temporary file; it is of no use now.
    if (!host.settingsPath.empty()) removeStaleTemporaries(host.settingsPath);
    readSettings(*this, host.settingsPath);
    if (!host.settingsPath.empty()) removeStaleTemporaries(optionsPathFor(host.settingsPath));
    readOptions(*this, optionsPathFor(host.settingsPath));
    // 8. The buffer switch's handler sets the output's buffer size.
    BufferSwitch.setPosition(BufferMode != 0 ? 1 : 0);
    // 9.
    Volume.setValue(SavedVolume);
    // 10.
    kit::LEDSpinX* spins[8] = {&MMLEDSpin1, &MMLEDSpin2, &MMLEDSpin3, &MMLEDSpin4,
                               &MMLEDSpin5, &MMLEDSpin6, &MMLEDSpin7, &MMLEDSpin8};
    for (int i = 0; i < 8; ++i) spins[i]->setValue(SavedSpins[i]);
    kit::SwitchX* switches[4] = {&MMSwitch1, &MMSwitch2, &MMSwitch3, &MMSwitch4};
    for (int i = 0; i < 4; ++i) switches[i]->setPosition(SavedSwitches[i]);
    MMSwitchX1.setPosition(SavedDisplay);
    // 11.
    restoreSpectrumLeds(*this);
    // 12.
    attachStoredDisplay(*this);
    // 13.
    lightMixTimeLed(*this);
    showSongOptions(*this);
    // 14. From here on the output pulls sound through the chain.
    WaveOut.start();
}

SaveResult Painel::unload() {
    WaveOut.stop();
    WaveOut.close();
    if (host.settingsPath.empty()) return SaveResult{true, {}};
    SaveResult saved = writeSettings(*this, host.settingsPath);
    // The options' own file goes beside it; TP.inf's result is the one told.
    if (saved.ok) writeOptions(*this, optionsPathFor(host.settingsPath));
    return saved;
}

void ToggleMiniMode(Painel& p) {
    auto& w = p.window;
    if (w.width() == 9105) {
        w.setHeight(2475);
        w.setWidth(3930);
        p.ShowControls.setBackColor(kShowControlsOff);
    } else {
        w.setHeight(3870);
        w.setWidth(9105);
        w.centre();
    }
}

void wireShell(Painel& p) {
    p.ShowControls.onClick = [&p] {
        if (p.ShowControls.backColor() == kShowControlsOff) {
            p.window.setHeight(6390);
            p.ShowControls.setBackColor(kShowControlsOn);
        } else {
            p.window.setHeight(3870);
            p.ShowControls.setBackColor(kShowControlsOff);
        }
    };
    p.ShowPlayList.onClick = [&p] {
        kit::Control* playlist[] = {&p.PlayList, &p.LoadList, &p.SaveList, &p.UpList, &p.DownList};
        if (p.ShowPlayList.backColor() == kShowPlayListOff) {
            for (auto* c : playlist) c->setVisible(true);
            p.MMPanelX1[0].setVisible(false);
            p.ShowPlayList.setBackColor(kShowPlayListOn);
        } else {
            for (auto* c : playlist) c->setVisible(false);
            p.MMPanelX1[0].setVisible(true);
            p.ShowPlayList.setBackColor(kShowPlayListOff);
        }
    };
    for (auto& panel : p.MMPanelX1) panel.onClick = [&p] { ToggleMiniMode(p); };
    for (kit::LEDLabelX* l : {&p.SongLabel, &p.MMLEDLABELX1, &p.MMLEDLABELX2, &p.MMLEDLABELX3, &p.LblPosition,
                              &p.LblTempTot, &p.ClockLabel})
        l->onClick = [&p] { ToggleMiniMode(p); };
    p.MeterVol.onClick = [&p] { ToggleMiniMode(p); };
    wireWaysIn(p);
}

namespace {
// Tried for real: permission bits say nothing for root or on read-only mounts.
bool folderWritable(const std::string& dir) {
    std::string probe = dir + "/.corvane-XXXXXX";
    int fd = ::mkstemp(probe.data());
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

// A program folder holds no user's data, even where this user (root, say) could write to it.
bool installedFolder(const std::string& dir) {
    static constexpr const char* kSystemFolders[] = {
        "/bin",       "/sbin",          "/usr/bin",        "/usr/sbin",
        "/usr/games", "/usr/local/bin", "/usr/local/sbin", "/usr/local/games"};
    for (const char* f : kSystemFolders)
        if (dir == f) return true;
    // Any other prefix (/opt/corvane, ~/.local) was installed when its bin folder has our desktop entry beside it.
    if (dir.size() < 4 || dir.compare(dir.size() - 4, 4, "/bin") != 0) return false;
    struct stat st {};
    std::string entry = dir.substr(0, dir.size() - 4) + "/share/applications/" CORVANE_DESKTOP_ID ".desktop";
    return ::stat(entry.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
// $HOME, else the password database's home folder of this user; empty when neither names one.
std::string homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home == '/') return home;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(static_cast<size_t>(size > 0 ? size : 16384));
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buf.data(), buf.size(), &found) != 0 || !found || !found->pw_dir ||
        found->pw_dir[0] != '/')
        return {};
    return found->pw_dir;
}
}  // namespace

std::string settingsPathFor(const std::string& executablePath) {
    std::string dir = executablePath;
    auto k = dir.find_last_of('/');
    dir = k == std::string::npos ? std::string(".") : dir.substr(0, k);
    if (dir.empty()) dir = "/";
    if (!installedFolder(dir) && folderWritable(dir)) return dir + "/TP.inf";
    std::string base;
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x == '/') {
        base = x;
    } else {
        std::string home = homeFolder();
        // No home at all: a shared folder such as /tmp would let others read or
        // plant the settings, so they live in memory for this run.
        if (home.empty()) return {};
        base = home + "/.config";
    }
    ::mkdir(base.c_str(), 0700);
    std::string folder = base + "/corvane";
    ::mkdir(folder.c_str(), 0700);
    return folder + "/TP.inf";
}

}  // namespace player
