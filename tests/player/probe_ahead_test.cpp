// The probe opens the songs of a selection or a playlist ahead, several at
// once. What the player adds must be exactly what it adds probing one file at
// a time: the same rows in the same order, the same lengths, the same refusals,
// the same 200-song limit and the same read-outs.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "kit/VirtualClock.h"
#include "player/shell/Painel.h"
#include "player/transport/Transport.h"
#include "tests/player/PlayerRig.h"
#include "tests/player/SequentialProbe.h"
#include "tests/support/Fixtures.h"

namespace {

using testing_support::ScriptedChooser;
using testing_support::SequentialChain;

// A player on the real offline engine, its probe reading ahead or not.
struct Player {
    explicit Player(bool readAhead)
        : engine(engine::Engine::createOffline(clock, engine::OfflineOptions{"", false})),
          sequential(*engine),
          painel(player::PainelHost{clock, readAhead ? static_cast<kit::AudioChain&>(*engine) : sequential, &chooser,
                                    "", [] { return std::string("12:34"); }}) {
        painel.load();
    }
    // Everything song loading can change, as text.
    std::vector<std::string> state() const {
        const player::Painel& p = painel;
        std::vector<std::string> s{"count " + std::to_string(p.SongCount), "label " + p.SongLabel.caption(),
                                   "total " + p.LblTempTot.caption(), "folder " + p.LastFolder,
                                   std::string("next ") + (p.NextLoaded ? "loaded" : "not loaded")};
        for (int i = 0; i < p.PlayList.listCount(); ++i) s.push_back("row " + p.PlayList.list(i));
        for (int i = 0; i < p.ListAux2.listCount(); ++i) s.push_back("aux " + p.ListAux2.list(i));
        for (int n = 1; n <= p.SongCount; ++n)
            s.push_back("song " + p.Songs[n].Path + " " + std::to_string(p.Songs[n].Length));
        return s;
    }
    kit::VirtualClock clock;
    ScriptedChooser chooser;
    std::unique_ptr<engine::Engine> engine;
    SequentialChain sequential;
    player::Painel painel;
};

// 230 files of every kind the probe meets: songs of many lengths and rates,
// broken and empty files, names that were never created.
struct Files {
    fixtures::TempDir dir;
    std::vector<std::string> names;
    Files() {
        for (int i = 0; i < 230; ++i) {
            std::string name = "f" + std::to_string(i);
            switch (i % 7) {
                case 4:
                    name += ".mp3";
                    fixtures::writeBytes(dir.file(name), std::string(3000 + i, static_cast<char>('a' + i % 26)));
                    break;
                case 5:
                    name += ".wav";
                    fixtures::writeWav(dir.file(name), fixtures::tone(22050 / 10 + i, 2, 22050, 440.0), 2, 22050);
                    break;
                case 6:
                    name += "-missing.wav";
                    break;
                default:
                    name += ".wav";
                    fixtures::writeWav(dir.file(name), fixtures::tone(441 * (i + 1), 1, 44100, 440.0), 1, 44100);
            }
            names.push_back(name);
        }
        // The same file twice in one selection.
        names[20] = names[10];
    }
    std::vector<std::string> slice(size_t from, size_t count) const {
        return std::vector<std::string>(names.begin() + from, names.begin() + std::min(names.size(), from + count));
    }
    // The dialog's answer for several names: the folder, then each name.
    std::vector<std::string> selection(size_t from, size_t count) const {
        std::vector<std::string> paths;
        for (const auto& n : slice(from, count)) paths.push_back(dir.file(n));
        return paths;
    }
    std::string playlist(const std::string& name, const std::vector<std::string>& lines) const {
        std::string text;
        for (const auto& l : lines) text += " " + l + "\r\n";
        fixtures::writeBytes(dir.file(name), text);
        return dir.file(name);
    }
};

struct Scenario {
    const char* name;
    // Runs the same user actions on a player.
    void (*run)(Player&, const Files&);
};

void songDialog(Player& pl, const std::vector<std::string>& answer) {
    pl.chooser.answers.push_back(answer);
    pl.painel.LoadSong.userClick();
}

void openPlaylist(Player& pl, const std::string& path) {
    pl.chooser.answers.push_back({path});
    pl.painel.LoadList.userClick();
}

const Scenario kScenarios[] = {
    {"SixtyNamesInOneSelection", [](Player& pl, const Files& f) { songDialog(pl, f.selection(0, 60)); }},
    {"SelectionsThatReachTheLimit",
     [](Player& pl, const Files& f) {
         songDialog(pl, f.selection(0, 150));
         songDialog(pl, f.selection(30, 200));  // the table fills up part way
         songDialog(pl, f.selection(0, 3));     // and takes nothing more
     }},
    {"ASelectionOfMoreThan201NamesAddsNothing",
     [](Player& pl, const Files& f) {
         songDialog(pl, f.selection(0, 5));
         songDialog(pl, f.selection(0, 205));
     }},
    {"OneFileAtATime",
     [](Player& pl, const Files& f) {
         for (const auto& path : f.selection(0, 12)) songDialog(pl, {path});
     }},
    {"APlaylistOf201Lines",
     [](Player& pl, const Files& f) {
         std::vector<std::string> lines;
         for (const auto& path : f.selection(0, 201)) lines.push_back(path);
         // A Latin-1 line whose file has that name in bytes, another whose file has it in UTF-8.
         fixtures::writeWav(f.dir.file("caf\xe9.wav"), fixtures::tone(4410, 2, 44100, 440.0), 2, 44100);
         fixtures::writeWav(f.dir.file("na\xc3\xafve.wav"), fixtures::tone(8820, 2, 44100, 440.0), 2, 44100);
         lines[3] = f.dir.file("caf\xe9.wav");
         lines[5] = f.dir.file("na\xefve.wav");
         openPlaylist(pl, f.playlist("list.m3l", lines));
     }},
    {"SongsAndAPlaylistByPath",
     [](Player& pl, const Files& f) {
         std::vector<std::string> lines = f.selection(100, 40);
         std::vector<std::string> paths = f.selection(0, 30);
         paths.insert(paths.begin() + 10, f.playlist("mixed.m3u", lines));
         player::OpenPaths(pl.painel, paths);
     }},
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

class ProbeAhead : public testing::TestWithParam<Scenario> {};

TEST_P(ProbeAhead, AddsExactlyWhatProbingOneFileAtATimeAdds) {
    Files files;
    Player ahead(true), oneByOne(false);
    GetParam().run(oneByOne, files);
    GetParam().run(ahead, files);
    const auto want = oneByOne.state();
    EXPECT_GT(oneByOne.painel.SongCount, 0);
    EXPECT_EQ(ahead.state(), want);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, ProbeAhead, testing::ValuesIn(kScenarios),
                         [](const testing::TestParamInfo<Scenario>& i) { return std::string(i.param.name); });

}  // namespace
