// Saves TP.inf or an M3L over and over, switching between two contents, for
// kill_during_save.sh to kill at random moments. Each run starts as the player
// does (Painel::load), so it also clears what a killed save left behind.
//   save_loop settings FOLDER   writes FOLDER/TP.inf
//   save_loop playlist FOLDER   writes FOLDER/list.m3l through the Save button
//   save_loop reference FOLDER  writes the two contents of each to FOLDER/*.ref
// A third argument N saves N times and exits.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kit/Controls.h"
#include "kit/NullAudio.h"
#include "kit/VirtualClock.h"
#include "player/playlist/Playlist.h"
#include "player/shell/Painel.h"
#include "player/shell/Settings.h"

namespace {

struct Chooser : kit::FileChooser {
    std::string answer;
    std::vector<std::string> choose(const Request&) override { return {answer}; }
};

struct Player {
    explicit Player(const std::string& settings)
        : painel(player::PainelHost{clock, audio, &chooser, settings, [] { return std::string("12:00"); }}) {
        painel.load();
    }
    kit::VirtualClock clock;
    kit::NullAudio audio;
    Chooser chooser;
    player::Painel painel;
};

// Content k (0 or 1): every line differs between the two.
void setSettings(player::Painel& p, int k) {
    for (int i = 0; i < 15; ++i) p.sl0[i].setValue(k ? 12 - i : i - 12);
    p.Volume.setValue(k ? 1234 : 32768);
    p.LastFolder = k ? "/music/one, two" : "/other/folder/with a long name/" + std::string(300, 'x');
}

void setPlaylist(player::Painel& p, int k) {
    p.PlayList.clear();
    p.ListAux2.clear();
    p.SongCount = 0;
    const int rows = k ? 200 : 150;
    for (int i = 0; i < rows; ++i) {
        std::string path = "/music/" + std::string(k ? "b" : "a") + "/song " + std::to_string(i) + ".mp3";
        player::appendSong(p, path, path, 1000);
    }
}

bool writeText(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) return 2;
    const std::string mode = argv[1], dir = argv[2];
    const unsigned saves = argc == 4 ? static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)) : ~0u;
    if (mode == "reference") {
        Player a("");
        for (int k = 0; k < 2; ++k) {
            setSettings(a.painel, k);
            if (!writeText(dir + "/settings" + std::to_string(k) + ".ref", player::settingsText(a.painel))) return 1;
            setPlaylist(a.painel, k);
            a.chooser.answer = dir + "/list" + std::to_string(k) + ".ref";
            a.painel.SaveList.userClick();
        }
        return 0;
    }
    if (mode == "settings") {
        Player p(dir + "/TP.inf");
        for (unsigned n = 0; n < saves; ++n) {
            setSettings(p.painel, static_cast<int>(n % 2));
            player::writeSettings(p.painel, dir + "/TP.inf");
            p.audio.calls.clear();
        }
        return 0;
    }
    if (mode == "playlist") {
        Player p(dir + "/TP.inf");
        p.chooser.answer = dir + "/list.m3l";
        for (unsigned n = 0; n < saves; ++n) {
            setPlaylist(p.painel, static_cast<int>(n % 2));
            p.painel.SaveList.userClick();
            p.audio.calls.clear();
        }
        return 0;
    }
    return 2;
}
