// What the desktop is told a song is called: the window title while it plays,
// the playlist rows' tooltips and MPRIS's Metadata, from the song's tags where
// it has them and from its file name where it has none; the LED read-out
// keeps the file name.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QSignalSpy>
#include <QToolTip>
#include <QUrl>
#include <map>
#include <string>
#include <vector>

#include "app/desktop/Mpris.h"
#include "app/desktop/SongNames.h"
#include "player/shell/WaysIn.h"
#include "player/transport/Transport.h"
#include "tests/player/PlayerRig.h"
#include "tests/player/SongFixtures.h"
#include "ui/MainWindow.h"
#include "ui/Views.h"

using testing_support::Library;
using testing_support::PlayerRig;

namespace {

// Tags as the shelf would have read them, set by the test.
struct FakeTags : kit::TagSource {
    // The tests fill this directly. A path absent here counts as not read yet, while a path with
    // an empty SongTags counts as read and found without tags.
    std::map<std::string, kit::SongTags> known;
    std::vector<std::string> wanted;
    // Only records the request. Asking for a path does not make its tags appear, so a test decides
    // itself when they are known.
    void want(const std::vector<std::string>& paths) override {
        wanted.insert(wanted.end(), paths.begin(), paths.end());
    }
    // The pointer leads into the map's own entry, so it stays good while other songs are added and
    // ends when that entry is erased.
    const kit::SongTags* find(const std::string& path) const override {
        auto it = known.find(path);
        return it == known.end() ? nullptr : &it->second;
    }
};

// The order of the members matters: p refers into rig, so rig has to be built first. The songs are
// written before SetUp opens them as rows 0, 1 and 2.
struct Names : ::testing::Test {
    Library lib;
    // The second dot in "bare name.v2.wav" shows that only the last extension is cut from a title,
    // giving "bare name.v2".
    std::string tagged = lib.song("01 track.wav", 12000, 0.3f), bare = lib.song("bare name.v2.wav", 9000, 0.3f),
                titleOnly = lib.song("title only.wav", 9000, 0.3f);
    PlayerRig rig;
    player::Painel& p = rig.painel;
    FakeTags tags;
    void SetUp() override {
        // The fields are title, artist, album and the cover's path. The cover is a plain path
        // here; the metadata turns it into a URL.
        tags.known[tagged] = {"Sky Song", "Ana Lua", "First Light", "/cache/corvane/cover-0123.png"};
        tags.known[titleOnly] = {"Só o Título", "", "", ""};
        tags.known[bare] = {};  // read, and no tags
        player::OpenPaths(p, {tagged, bare, titleOnly});
    }
};

TEST_F(Names, WindowTitleWhilePlayingIsTitleAndArtistElseTheFileName) {
    EXPECT_EQ(desktop::nowPlayingTitle(p, &tags), "") << "stopped: the window keeps its caption";
    player::remotePlay(p);
    EXPECT_EQ(desktop::nowPlayingTitle(p, &tags), QString::fromUtf8("Sky Song \u2014 Ana Lua"));
    EXPECT_EQ(p.SongLabel.caption().find("01 TRACK.WAV"), 0u) << "the LED read-out keeps the file name";
    player::remotePause(p);
    EXPECT_EQ(desktop::nowPlayingTitle(p, &tags), QString::fromUtf8("Sky Song \u2014 Ana Lua")) << "paused";
    player::remotePlay(p);
    player::remoteNext(p);
    rig.clock.advance(5000);  // past the change-over
    // The source does return an entry for this song, but its title is empty, so the file name
    // without its extension stands in.
    EXPECT_EQ(desktop::nowPlayingTitle(p, &tags), "bare name.v2");
    player::remoteNext(p);
    rig.clock.advance(5000);
    EXPECT_EQ(desktop::nowPlayingTitle(p, &tags), QString::fromUtf8("Só o Título"));
    EXPECT_EQ(desktop::nowPlayingTitle(p, nullptr), "title only") << "tags not read yet";
    player::remoteStop(p);
    EXPECT_EQ(desktop::nowPlayingTitle(p, &tags), "");
}

TEST_F(Names, RowToolTipsListTheTagsOneALine) {
    struct Row {
        int row;
        const char* tip;
    };
    // With three songs the rows run from 0 to 2, so 3 and -1 are the first ones outside and give
    // an empty text. Row 1 has no tags and shows its file name with the extension, unlike the
    // window title.
    for (const Row& r : {Row{0, "Sky Song\nAna Lua\nFirst Light"}, Row{1, "bare name.v2.wav"}, Row{2, "Só o Título"},
                         Row{3, ""}, Row{-1, ""}})
        EXPECT_EQ(desktop::rowToolTip(p, &tags, r.row), QString::fromUtf8(r.tip)) << r.row;
    EXPECT_EQ(desktop::rowToolTip(p, nullptr, 0), "01 track.wav");
}

TEST_F(Names, MprisMetadataCarriesTheTagsAndTheCoversUrl) {
    desktop::MprisPlayer mpris{p};
    QSignalSpy changes{&mpris, &desktop::MprisPlayer::propertiesChanged};
    player::remotePlay(p);
    EXPECT_EQ(mpris.metadata()["xesam:title"].toString(), "01 track") << "no tag source yet: the file name";
    EXPECT_FALSE(mpris.metadata().contains("xesam:artist"));
    // Announces what starting the song changed, so that after the clear the count below holds just
    // what the tags bring.
    mpris.sync();
    changes.clear();
    // The tags come in after the song started: the change is announced.
    mpris.setTags(&tags);
    mpris.sync();
    ASSERT_EQ(changes.size(), 1);
    // The signal's second argument maps the changed properties' names to their new values.
    const QVariantMap m = changes.at(0).at(1).toMap()["Metadata"].toMap();
    EXPECT_EQ(m["xesam:title"].toString(), "Sky Song");
    EXPECT_EQ(m["xesam:artist"].toStringList(), QStringList{"Ana Lua"});
    EXPECT_EQ(m["xesam:album"].toString(), "First Light");
    EXPECT_EQ(QUrl(m["mpris:artUrl"].toString()).toLocalFile(), "/cache/corvane/cover-0123.png");
    EXPECT_EQ(QUrl(m["xesam:url"].toString()).toLocalFile().toStdString(), tagged);
    // The track list's entries are named the same way.
    const QList<QVariantMap> all = mpris.tracksMetadata(mpris.tracks());
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all[1]["xesam:title"].toString(), "bare name.v2");
    // A tag the song lacks leaves its key out altogether, rather than sending an empty value.
    EXPECT_FALSE(all[1].contains("xesam:artist"));
    EXPECT_FALSE(all[1].contains("mpris:artUrl"));
    EXPECT_EQ(all[2]["xesam:title"].toString(), QString::fromUtf8("Só o Título"));
    EXPECT_FALSE(all[2].contains("xesam:album"));
}

TEST_F(Names, TheWindowShowsThemInItsTitleAndTheRowsToolTips) {
    ui::MainWindow window{p.window, p.controls()};
    window.showCentred();
    const QString caption = window.windowTitle();
    EXPECT_EQ(caption, QString::fromStdString(p.window.caption));
    window.setPlayingTitle(QStringLiteral("Sky Song \u2014 Ana Lua"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Sky Song \u2014 Ana Lua"));
    // An empty title brings the caption back, which is what nowPlayingTitle gives once the player
    // is stopped.
    window.setPlayingTitle({});
    EXPECT_EQ(window.windowTitle(), caption);

    auto* list = dynamic_cast<ui::ListBoxView*>(window.viewOf(&p.PlayList));
    ASSERT_NE(list, nullptr);
    list->rowToolTip = [this](int row) { return desktop::rowToolTip(p, &tags, row); };
    // Just below the middle of the first row: a row 16 high would give y = 11. The check that
    // follows stops the test if the point falls outside row 0.
    const QPoint onRow0(20, list->rowHeight() / 2 + 3);
    ASSERT_EQ(list->rowAt(onRow0), 0);
    // Sent straight to the view, so the test need not wait for the mouse to rest there.
    QHelpEvent help(QEvent::ToolTip, onRow0, list->mapToGlobal(onRow0));
    EXPECT_TRUE(QApplication::sendEvent(list, &help));
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Sky Song\nAna Lua\nFirst Light"));
    // The tooltip belongs to the whole application, so it is dismissed rather than left for the
    // next test.
    QToolTip::hideText();
}

}  // namespace
