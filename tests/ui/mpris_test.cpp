// MPRIS beyond the transport: the track list and its ids through playlist
// edits, Rate on the pitch slider, and what the bus says Open takes against
// the desktop entry. The real player on the virtual clock, driven directly.
#include <gtest/gtest.h>

#include <QDBusObjectPath>
#include <QSet>
#include <QSignalSpy>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "app/desktop/Mpris.h"
#include "app/desktop/TrackIds.h"
#include "player/shell/WaysIn.h"
#include "player/transport/Transport.h"
#include "tests/player/PlayerRig.h"
#include "tests/player/SongFixtures.h"

using testing_support::Library;
using testing_support::PlayerRig;

namespace {

// ---------------------------------------------------------------- ids through edits

using Kind = desktop::TrackIds::Edit::Kind;
using Paths = std::vector<std::string>;

struct IdCase {
    const char* name;
    Paths before, after;
    bool reloaded;
    std::vector<uint32_t> ids;  // after, with the ids 1.. given to `before` in order
    // The edits as text: "-3" removed 3, "+5@2" added 5 after 2 (0: at the start), "*" replaced.
    std::vector<std::string> edits;
};

const IdCase kIdCases[] = {
    {"Appended", {"a", "b"}, {"a", "b", "c", "d"}, false, {1, 2, 3, 4}, {"+3@2", "+4@3"}},
    {"FirstOfAnEmptyList", {}, {"a"}, false, {1}, {"+1@0"}},
    {"RemovedFromTheMiddle", {"a", "b", "c"}, {"a", "c"}, false, {1, 3}, {"-2"}},
    {"MovedDownKeepsItsId", {"a", "b", "c"}, {"b", "a", "c"}, false, {2, 1, 3}, {"-1", "+1@2"}},
    {"MovedUpToTheTop", {"a", "b", "c"}, {"a", "c", "b"}, false, {1, 3, 2}, {"-2", "+2@3"}},
    {"SameFileTwiceTheFirstRemoved", {"a", "b", "a"}, {"b", "a"}, false, {2, 3}, {"-1"}},
    {"SameFileTwiceTheLastRemoved", {"a", "b", "a"}, {"a", "b"}, false, {1, 2}, {"-3"}},
    {"LastRowRemoved", {"a"}, {}, true, {}, {"-1"}},
    {"PlaylistOpenedOverOne", {"a"}, {"a", "b"}, true, {2, 3}, {"*"}},
    {"PlaylistOpenedOverSeveral", {"a", "b"}, {"a", "b"}, true, {3, 4}, {"*"}},
    {"NothingChanged", {"a", "b"}, {"a", "b"}, false, {1, 2}, {}},
};
void PrintTo(const IdCase& c, std::ostream* os) { *os << c.name; }

class TrackIdEdits : public ::testing::TestWithParam<IdCase> {};

TEST_P(TrackIdEdits, EachEntryKeepsItsIdAndTheEditsRebuildTheList) {
    const IdCase& c = GetParam();
    desktop::TrackIds ids;
    ids.update(c.before, false);
    std::vector<uint32_t> list = ids.ids();
    std::vector<std::string> got;
    for (const auto& e : ids.update(c.after, c.reloaded)) {
        if (e.kind == Kind::Replaced) {
            got.push_back("*");
            list = ids.ids();
        } else if (e.kind == Kind::Removed) {
            got.push_back("-" + std::to_string(e.id));
            list.erase(std::find(list.begin(), list.end(), e.id));
        } else {
            got.push_back("+" + std::to_string(e.id) + "@" + std::to_string(e.after));
            auto at = e.after == 0 ? list.begin() : std::find(list.begin(), list.end(), e.after) + 1;
            list.insert(at, e.id);
        }
    }
    EXPECT_EQ(got, c.edits);
    EXPECT_EQ(ids.ids(), c.ids);
    // A client that applies the edits in order has the list as it is.
    EXPECT_EQ(list, c.ids);
    for (size_t row = 0; row < c.ids.size(); ++row) EXPECT_EQ(ids.rowOf(c.ids[row]), static_cast<int>(row));
    EXPECT_EQ(ids.rowOf(0), -1);
    EXPECT_EQ(ids.idOf(static_cast<int>(c.ids.size())), 0u);
}

INSTANTIATE_TEST_SUITE_P(Mpris, TrackIdEdits, ::testing::ValuesIn(kIdCases),
                         [](const auto& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------- the real player

struct TrackList : ::testing::Test {
    Library lib;
    std::string a = lib.song("a.wav", 6000, 0.2f), b = lib.song("b.wav", 6000, 0.4f), c = lib.song("c.wav", 6000, 0.6f);
    PlayerRig rig;
    player::Painel& p = rig.painel;
    desktop::MprisPlayer mpris{p};
    QSignalSpy added{&mpris, &desktop::MprisPlayer::trackAdded};
    QSignalSpy removed{&mpris, &desktop::MprisPlayer::trackRemoved};
    QSignalSpy replaced{&mpris, &desktop::MprisPlayer::trackListReplaced};
    QSignalSpy invalidated{&mpris, &desktop::MprisPlayer::tracksChanged};

    QStringList paths() {
        QStringList out;
        for (const auto& t : mpris.tracks()) out << t.path();
        return out;
    }
    QString title(const QDBusObjectPath& id) {
        auto m = mpris.tracksMetadata({id});
        return m.size() == 1 ? m[0]["xesam:title"].toString() : QString();
    }
    void clearSpies() {
        for (QSignalSpy* s : {&added, &removed, &replaced, &invalidated}) s->clear();
    }
};

TEST_F(TrackList, EveryEditIsAnnouncedAndEachEntryKeepsItsId) {
    EXPECT_TRUE(mpris.tracks().isEmpty());
    player::OpenPaths(p, {a, b, c});
    mpris.sync();
    ASSERT_EQ(added.count(), 3);
    EXPECT_EQ(added[0][1].value<QDBusObjectPath>().path(), "/org/mpris/MediaPlayer2/TrackList/NoTrack");
    EXPECT_EQ(added[1][1].value<QDBusObjectPath>(), added[0][0].toMap()["mpris:trackid"].value<QDBusObjectPath>());
    EXPECT_EQ(added[2][0].toMap()["xesam:title"].toString(), "c");
    EXPECT_EQ(invalidated.count(), 1);
    const QList<QDBusObjectPath> ids = mpris.tracks();
    ASSERT_EQ(ids.size(), 3);
    EXPECT_EQ(title(ids[0]), "a");
    // Metadata's trackid is the list's id of the song told.
    EXPECT_EQ(mpris.metadata()["mpris:trackid"].value<QDBusObjectPath>(), ids[0]);
    clearSpies();

    // A moves down: it leaves and comes back after b, under its id.
    p.PlayList.userSelect(0);
    p.DownList.userClick();
    mpris.sync();
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed[0][0].value<QDBusObjectPath>(), ids[0]);
    ASSERT_EQ(added.count(), 1);
    EXPECT_EQ(added[0][0].toMap()["mpris:trackid"].value<QDBusObjectPath>(), ids[0]);
    EXPECT_EQ(added[0][1].value<QDBusObjectPath>(), ids[1]);
    EXPECT_EQ(mpris.tracks(), (QList<QDBusObjectPath>{ids[1], ids[0], ids[2]}));
    EXPECT_EQ(title(ids[0]), "a");
    clearSpies();

    // The middle row removed: only its id goes.
    rig.clock.advance(2600);
    p.PlayList.userDoubleClick(1);
    mpris.sync();
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed[0][0].value<QDBusObjectPath>(), ids[0]);
    EXPECT_EQ(added.count(), 0);
    EXPECT_EQ(mpris.tracks(), (QList<QDBusObjectPath>{ids[1], ids[2]}));
    EXPECT_TRUE(mpris.tracksMetadata({ids[0]}).isEmpty());
    clearSpies();

    // A playlist file replaces the list: new entries, announced at once.
    std::string list = lib.file("set.m3l", " " + c + "\r\n " + a + "\r\n");
    rig.chooser.answers.push_back({list});
    p.LoadList.userClick();
    mpris.sync();
    ASSERT_EQ(replaced.count(), 1);
    EXPECT_EQ(added.count() + removed.count(), 0);
    const auto now = replaced[0][0].value<QList<QDBusObjectPath>>();
    EXPECT_EQ(now, mpris.tracks());
    ASSERT_EQ(now.size(), 2);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), now[0]) + std::count(ids.begin(), ids.end(), now[1]), 0);
    EXPECT_EQ(title(now[0]), "c");
    EXPECT_EQ(replaced[0][1].value<QDBusObjectPath>(), mpris.metadata()["mpris:trackid"].value<QDBusObjectPath>());
    EXPECT_EQ(invalidated.count(), 1);
    // Nothing changed: nothing announced.
    clearSpies();
    mpris.sync();
    EXPECT_EQ(invalidated.count(), 0);
}

TEST_F(TrackList, GoToStartsThatEntryAndUnknownIdsChangeNothing) {
    player::OpenPaths(p, {a, b, c});
    const QList<QDBusObjectPath> ids = mpris.tracks();
    mpris.goTo(QDBusObjectPath("/org/corvane/track/99"));
    mpris.goTo(QDBusObjectPath("/not/a/track"));
    EXPECT_EQ(mpris.playbackStatus(), "Stopped");
    EXPECT_EQ(mpris.tracksMetadata({QDBusObjectPath("/org/corvane/track/99"), ids[2]}).size(), 1);
    // Stopped: that row plays.
    mpris.goTo(ids[1]);
    EXPECT_EQ(mpris.playbackStatus(), "Playing");
    rig.clock.advance(500);
    EXPECT_NEAR(testing_support::peakOfLast(rig, 200), 0.4, 0.03);
    // Playing: it starts at once, as Next would start it.
    mpris.goTo(ids[2]);
    EXPECT_EQ(mpris.metadata()["mpris:trackid"].value<QDBusObjectPath>(), ids[2]);
    EXPECT_FALSE(p.NextBtn.enabled());
    rig.clock.advance(4500);
    EXPECT_NEAR(testing_support::peakOfLast(rig, 200), 0.6, 0.03);
    // The first row has no row before it: early in it there is nowhere to
    // go, later it can start again.
    mpris.goTo(ids[0]);
    rig.clock.advance(1000);
    EXPECT_FALSE(mpris.canGoPrevious());
    rig.clock.advance(3000);
    EXPECT_TRUE(mpris.canGoPrevious());
}

// Rate is the pitch slider's 1 + V/100, within its range; 0 pauses.
TEST_F(TrackList, RateMovesThePitchSlider) {
    player::OpenPaths(p, {a});
    mpris.play();
    EXPECT_DOUBLE_EQ(mpris.minimumRate(), 0.8);
    EXPECT_DOUBLE_EQ(mpris.maximumRate(), 1.2);
    struct Case {
        double set;
        int slider;
    };
    for (Case k : {Case{1.1, 10}, {0.95, -5}, {1.0449, 4}, {1.5, 20}, {0.01, -20}, {-1, -20}, {std::nan(""), -20}}) {
        mpris.setRate(k.set);
        EXPECT_EQ(p.SliderP.value(), k.slider) << k.set;
        EXPECT_DOUBLE_EQ(mpris.rate(), 1 + k.slider / 100.0) << k.set;
    }
    QSignalSpy changes{&mpris, &desktop::MprisPlayer::propertiesChanged};
    mpris.setRate(1.05);
    mpris.sync();
    ASSERT_GE(changes.count(), 1);
    EXPECT_DOUBLE_EQ(changes.last()[1].toMap()["Rate"].toDouble(), 1.05);
    EXPECT_FALSE(changes.last()[1].toMap().contains("Position"));
    mpris.setRate(0);
    EXPECT_EQ(mpris.playbackStatus(), "Paused");
    EXPECT_EQ(p.SliderP.value(), 5);
}

// One list for the bus, the same the desktop entry gives the desktop.
TEST(MprisTypes, AreTheDesktopEntrysMimeTypesAndFilesOnly) {
    std::ifstream in(CORVANE_DESKTOP_ENTRY);
    ASSERT_TRUE(in) << CORVANE_DESKTOP_ENTRY;
    QStringList entryTypes;
    std::string line, exec;
    while (std::getline(in, line)) {
        if (line.rfind("MimeType=", 0) == 0)
            entryTypes = QString::fromStdString(line.substr(9)).split(';', Qt::SkipEmptyParts);
        if (line.rfind("Exec=", 0) == 0) exec = line.substr(5);
    }
    QStringList ours = desktop::supportedMimeTypes();
    EXPECT_EQ(ours.size(), QSet<QString>(ours.begin(), ours.end()).size()) << "a type listed twice";
    entryTypes.sort();
    ours.sort();
    EXPECT_EQ(ours, entryTypes);
    // %F and %f hand the program local files; %U would be URIs of any scheme.
    ASSERT_NE(exec.find("%F"), std::string::npos) << exec;
    EXPECT_EQ(desktop::supportedUriSchemes(), QStringList{"file"});
}

}  // namespace
