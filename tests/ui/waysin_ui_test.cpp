// The desktop's ways in at the window and on the bus: keys, drops and wheel
// turns reaching the window's own handlers; the MPRIS adaptor driven directly
// on the real player (virtual clock, offline engine); pictures and LED dots
// drawn for a scaled desktop.
#include <gtest/gtest.h>

#include <QDir>
#include <QDropEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <QWheelEvent>
#include <memory>
#include <string>
#include <vector>

#include "app/desktop/Mpris.h"
#include "player/playlist/Playlist.h"
#include "player/shell/WaysIn.h"
#include "player/transport/Transport.h"
#include "tests/player/PlayerRig.h"
#include "tests/player/SongFixtures.h"
#include "ui/Artwork.h"
#include "ui/MainWindow.h"
#include "ui/Views.h"

using testing_support::Library;
using testing_support::PlayerRig;

namespace {

// The real player with its window, as corvane builds them.
struct Player {
    Library lib;
    std::string quiet = lib.song("quiet song.wav", 12000, 0.2f), loud = lib.song("loud.wav", 12000, 0.7f);
    PlayerRig rig;
    player::Painel& p = rig.painel;
    ui::MainWindow window{p.window, p.controls()};
    Player() {
        window.onDropPaths = [this](const std::vector<std::string>& paths) { player::OpenPaths(p, paths); };
        window.showCentred();
    }
    QWidget* view(const kit::Control& c) { return window.viewOf(&c); }
    void open() { player::OpenPaths(p, {quiet, loud}); }
};

// A key pressed and let go on a widget; unhandled, it goes up to the window as a real one would.
void key(QWidget* w, int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, k, mods), release(QEvent::KeyRelease, k, mods);
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
}

void wheel(QWidget* w, int delta) {
    QPointF at(w->width() / 2.0, w->height() / 2.0);
    QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                  false);
    QApplication::sendEvent(w, &e);
}

// ---------------------------------------------------------------- keys at the window

TEST(WindowKeys, SpacePlaysAndPausesThroughTheButtons) {
    Player t;
    t.open();
    key(&t.window, Qt::Key_Space);
    EXPECT_EQ(player::playbackStatus(t.p), player::PlaybackStatus::Playing);
    EXPECT_EQ(t.p.PLAY.picture(), t.p.Icone[1]);
    key(&t.window, Qt::Key_MediaTogglePlayPause);
    EXPECT_EQ(player::playbackStatus(t.p), player::PlaybackStatus::Paused);
    key(&t.window, Qt::Key_MediaPlay);
    EXPECT_EQ(player::playbackStatus(t.p), player::PlaybackStatus::Playing);
    // Held down, Space does not toggle on and on.
    QKeyEvent held(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QString(" "), true);
    QApplication::sendEvent(&t.window, &held);
    EXPECT_EQ(player::playbackStatus(t.p), player::PlaybackStatus::Playing);
    key(&t.window, Qt::Key_MediaStop);
    EXPECT_EQ(player::playbackStatus(t.p), player::PlaybackStatus::Stopped);
}

// The button with the keyboard takes Space as one click: the window does not
// also play or pause, which would undo it.
TEST(WindowKeys, SpaceOnAFocusedButtonClicksItOnce) {
    Player t;
    t.open();
    t.p.PLAY.userClick();
    int clicks = 0;
    auto pause = t.p.PAUSE.onClick;
    t.p.PAUSE.onClick = [&] { ++clicks, pause(); };
    QWidget* b = t.view(t.p.PAUSE);
    b->setFocus();
    key(b, Qt::Key_Space);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(player::playbackStatus(t.p), player::PlaybackStatus::Paused);
    key(b, Qt::Key_Return);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(player::playbackStatus(t.p), player::PlaybackStatus::Playing);
}

TEST(WindowKeys, ArrowsSeekEvenWhenASliderHasTheKeyboardAndCtrlOOpensTheDialog) {
    Player t;
    t.open();
    t.p.PLAY.userClick();
    t.rig.clock.advance(1000);
    QWidget* pitch = t.view(t.p.SliderP);
    pitch->setFocus();
    key(pitch, Qt::Key_Right);
    EXPECT_NEAR(t.p.AudioFile[0]->position(), 6000, 60);
    // Up and Down belong to the focused slider: the pitch moves one step, through its handlers.
    key(pitch, Qt::Key_Up);
    EXPECT_EQ(t.p.SliderP.value(), 1);
    key(&t.window, Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(t.rig.chooser.requests.size(), 1u);
    EXPECT_TRUE(t.rig.chooser.requests[0].multiSelect);
    key(&t.window, Qt::Key_N);
    EXPECT_EQ(t.p.CurrentSong, 2);
}

// ---------------------------------------------------------------- drops

TEST(Drops, LocalFilesAreAppendedAsOnTheCommandLine) {
    Player t;
    // café in Latin-1, as a file manager sends it: its bytes percent-escaped.
    const std::string latin1 = t.lib.song("caf\xe9.wav", 500);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(t.quiet)), QUrl("https://example.org/remote.mp3"),
                  QUrl::fromLocalFile(QString::fromStdString(t.lib.path("missing.wav"))),
                  QUrl::fromLocalFile(QString::fromStdString(t.loud)),
                  QUrl::fromEncoded(QByteArray::fromStdString(player::fileUrlOf(latin1)))});
    QPoint at(100, 100);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&t.window, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&t.window, &drop);
    ASSERT_EQ(t.p.SongCount, 3);
    EXPECT_EQ(t.p.PlayList.list(0), "01 - " + t.quiet);
    EXPECT_EQ(t.p.PlayList.list(1), "02 - " + t.loud);
    EXPECT_EQ(t.p.PlayList.list(2), "03 - " + latin1);
    EXPECT_EQ(t.p.PlayList.listIndex(), 0);
    EXPECT_EQ(t.p.SongLabel.caption(), std::string(14, ' ') + "QUIET SONG.WAV");

    QMimeData remote;
    remote.setUrls({QUrl("https://example.org/remote.mp3")});
    QDragEnterEvent refused(at, Qt::CopyAction, &remote, Qt::LeftButton, Qt::NoModifier);
    refused.ignore();
    QApplication::sendEvent(&t.window, &refused);
    EXPECT_FALSE(refused.isAccepted());
}

// ---------------------------------------------------------------- wheel turns

TEST(WheelTurns, TheVolumeWheelTurnsFullyInTenNotches) {
    Player t;
    t.p.Volume.setValue(0);
    QWidget* v = t.view(t.p.Volume);
    wheel(v, 120);
    EXPECT_EQ(t.p.Volume.value(), 3277);
    EXPECT_EQ(t.p.MeterVol.progress(), 10);
    // A touchpad's small steps add up to a notch.
    wheel(v, 40), wheel(v, 40);
    EXPECT_EQ(t.p.Volume.value(), 3277);
    wheel(v, 40);
    EXPECT_EQ(t.p.Volume.value(), 6554);
    for (int i = 0; i < 8; ++i) wheel(v, 120);
    EXPECT_EQ(t.p.Volume.value(), 32768);
    wheel(v, -120 * 10);
    EXPECT_EQ(t.p.Volume.value(), 0);
}

TEST(WheelTurns, ThePositionSliderSeeksFiveSecondsAndTheEqualizerMovesADecibel) {
    Player t;
    t.open();
    t.p.PLAY.userClick();
    t.rig.clock.advance(1000);
    wheel(t.view(t.p.Slider1), 120);
    EXPECT_FALSE(t.p.Seeking);
    EXPECT_NEAR(t.p.AudioFile[0]->position(), 6000, 60);
    wheel(t.view(t.p.sl0[3]), 240);
    EXPECT_EQ(t.p.sl0[3].value(), 2);
    wheel(t.view(t.p.MMLEDSpin1), 120);
    EXPECT_EQ(t.p.MMLEDSpin1.value(), t.p.SavedSpins[0] + t.p.MMLEDSpin1.increment);
}

// ---------------------------------------------------------------- focus mark

TEST(FocusMark, TheControlWithTheKeyboardIsMarked) {
    Player t;
    t.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&t.window));
    // Nothing is marked when the window opens: Space belongs to play and pause.
    EXPECT_EQ(QApplication::focusWidget(), &t.window);
    QWidget* b = t.view(t.p.LoadSong);
    QImage plain = b->grab().toImage();
    b->setFocus();
    ASSERT_TRUE(b->hasFocus());
    QImage marked = b->grab().toImage();
    EXPECT_NE(plain, marked);
    // Tab moves the keyboard on, and the mark with it.
    key(b, Qt::Key_Tab);
    EXPECT_FALSE(b->hasFocus());
    EXPECT_EQ(b->grab().toImage(), plain);
    // From the transport down the left column, then the right side.
    std::vector<std::string> order;
    t.view(t.p.PLAY)->setFocus();
    for (int i = 0; i < 10; ++i) {
        auto* v = dynamic_cast<ui::ControlView*>(QApplication::focusWidget());
        ASSERT_NE(v, nullptr);
        order.push_back(v->control().name());
        key(v, Qt::Key_Tab);
    }
    std::vector<std::string> want{"PLAY",    "PAUSE",    "STOPBtn", "Slider1",  "Volume",
                                  "SliderP", "LoadSong", "NextBtn", "Command2", "ShowControls"};
    EXPECT_EQ(order, want);
}

// ---------------------------------------------------------------- scaled desktops

TEST(Scaled, ArtworkIsDrawnWithTheScreensPixels) {
    for (qreal dpr : {1.0, 2.0, 1.5}) {
        QPixmap pic = ui::artwork("Icone0", dpr);
        EXPECT_EQ(pic.deviceIndependentSize().toSize(), QSize(81, 30)) << dpr;
        EXPECT_EQ(pic.size(), QSize(qRound(81 * dpr), qRound(30 * dpr))) << dpr;
    }
    EXPECT_EQ(ui::artwork("backdrop", 2.0).size(), QSize(1318, 504));
    EXPECT_TRUE(ui::artwork("no such picture", 2.0).isNull());
}

// At scale 2 each LED dot has its own pixels and a gap; at scale 1 neighbours
// touch. The suite runs again with QT_SCALE_FACTOR=2 for the scaled case.
TEST(Scaled, LedDotsAreDrawnWithTheScreensPixels) {
    Player t;
    t.p.SongLabel.setCaption("-----");
    QWidget* v = t.view(t.p.SongLabel);
    const qreal dpr = v->devicePixelRatioF();
    QImage img = v->grab().toImage();
    ASSERT_EQ(img.size(), v->size() * dpr);
    // The row through the dashes: count runs of lit (white) pixels.
    int runs = 0;
    for (int y = 0; y < img.height() && runs == 0; ++y) {
        bool in = false;
        for (int x = 0; x < img.width(); ++x) {
            bool lit = qRed(img.pixel(x, y)) > 200;
            if (lit && !in) ++runs;
            in = lit;
        }
    }
    // Five dashes of five dots each.
    EXPECT_EQ(runs, dpr >= 2 ? 25 : 5) << "device pixel ratio " << dpr;
    if (qEnvironmentVariable("QT_SCALE_FACTOR") == "2") {
        EXPECT_EQ(dpr, 2.0);
        // The window opens twice the size.
        EXPECT_EQ(t.window.size(), QSize(601, 233));
        EXPECT_EQ(t.window.grab().toImage().size(), QSize(1202, 466));
    }
}

// ---------------------------------------------------------------- MPRIS, driven directly

struct Mpris : ::testing::Test {
    Library lib;
    std::string quiet = lib.song("quiet song.wav", 12000, 0.2f), loud = lib.song("loud.v2.wav", 9000, 0.7f);
    PlayerRig rig;
    player::Painel& p = rig.painel;
    desktop::MprisPlayer mpris{p};
    QSignalSpy changes{&mpris, &desktop::MprisPlayer::propertiesChanged};
    QSignalSpy seeks{&mpris, &desktop::MprisPlayer::seeked};
    void SetUp() override { player::OpenPaths(p, {quiet, loud}); }
    // What the last sync announced.
    QVariantMap announced() {
        mpris.sync();
        QVariantMap all;
        for (const auto& args : changes) {
            EXPECT_EQ(args.at(0).toString(), "org.mpris.MediaPlayer2.Player");
            QVariantMap m = args.at(1).toMap();
            for (auto it = m.cbegin(); it != m.cend(); ++it) all.insert(it.key(), it.value());
        }
        changes.clear();
        return all;
    }
};

TEST_F(Mpris, MetadataNamesTheSongFromItsFileName) {
    QVariantMap m = mpris.metadata();
    EXPECT_EQ(m["mpris:trackid"].value<QDBusObjectPath>().path(), "/org/corvane/track/1");
    EXPECT_EQ(m["xesam:title"].toString(), "quiet song");
    EXPECT_EQ(QUrl(m["xesam:url"].toString()).toLocalFile().toStdString(), quiet);
    EXPECT_TRUE(m["xesam:url"].toString().contains("quiet%20song.wav"));
    EXPECT_EQ(m["mpris:length"].toLongLong(), 12000000);
    PlayerRig empty;
    desktop::MprisPlayer none(empty.painel);
    EXPECT_EQ(none.metadata()["mpris:trackid"].value<QDBusObjectPath>().path(),
              "/org/mpris/MediaPlayer2/TrackList/NoTrack");
    EXPECT_FALSE(none.canPlay());
}

TEST_F(Mpris, TransportAnnouncesWhatChanged) {
    announced();  // what opening the files changed
    mpris.play();
    QVariantMap a = announced();
    EXPECT_EQ(a["PlaybackStatus"].toString(), "Playing");
    EXPECT_TRUE(a["CanSeek"].toBool());
    EXPECT_TRUE(a["CanGoNext"].toBool());
    EXPECT_FALSE(a.contains("Metadata"));  // still song 1
    rig.clock.advance(500);
    EXPECT_NEAR(mpris.position(), 500000, 60000);
    mpris.pause();
    EXPECT_EQ(announced()["PlaybackStatus"].toString(), "Paused");
    mpris.pause();  // a second Pause keeps it paused
    EXPECT_EQ(mpris.playbackStatus(), "Paused");
    mpris.playPause();
    EXPECT_EQ(announced()["PlaybackStatus"].toString(), "Playing");
    mpris.next();
    a = announced();
    EXPECT_EQ(a["Metadata"].toMap()["xesam:title"].toString(), "loud.v2");
    EXPECT_EQ(a["Metadata"].toMap()["mpris:length"].toLongLong(), 9000000);
    EXPECT_FALSE(a["CanGoNext"].toBool());  // the change-over runs; and there is no third song
    mpris.stop();
    a = announced();
    EXPECT_EQ(a["PlaybackStatus"].toString(), "Stopped");
    EXPECT_FALSE(a["CanSeek"].toBool());
    EXPECT_EQ(mpris.position(), 0);
    // Nothing changed: nothing announced.
    EXPECT_TRUE(announced().isEmpty());
}

TEST_F(Mpris, SeekingGoesThroughThePositionSlider) {
    mpris.seek(3000000);  // stopped: nothing to seek
    EXPECT_EQ(seeks.count(), 0);
    mpris.play();
    rig.clock.advance(1000);
    mpris.seek(3000000);
    ASSERT_EQ(seeks.count(), 1);
    EXPECT_NEAR(seeks.at(0).at(0).toLongLong(), 4000000, 60000);
    EXPECT_NEAR(p.AudioFile[0]->position(), 4000, 60);
    EXPECT_EQ(p.LblPosition.caption(), player::dragText(p.Slider1.value()));
    EXPECT_FALSE(p.Seeking);
    // Another track's id, or a place outside the song, is ignored.
    mpris.setPosition(QDBusObjectPath("/org/corvane/track/2"), 1000000);
    mpris.setPosition(QDBusObjectPath("/org/corvane/track/1"), 13000000);
    mpris.setPosition(QDBusObjectPath("/org/corvane/track/1"), -1);
    EXPECT_EQ(seeks.count(), 1);
    mpris.setPosition(QDBusObjectPath("/org/corvane/track/1"), 8000000);
    EXPECT_EQ(seeks.count(), 2);
    EXPECT_NEAR(p.AudioFile[0]->position(), 8000, 60);
    // A seek from the window's slider or a key is told to the desktop too; a tick moving the slider is not.
    p.Slider1.userPress();
    p.Slider1.userDrag(2000);
    EXPECT_EQ(seeks.count(), 2);
    p.Slider1.userRelease();
    ASSERT_EQ(seeks.count(), 3);
    EXPECT_NEAR(seeks.at(2).at(0).toLongLong(), 2000000, 60000);
    p.window.userKey({kit::KeyPress::Right});
    EXPECT_EQ(seeks.count(), 4);
    rig.clock.advance(1000);
    EXPECT_EQ(seeks.count(), 4);
}

TEST_F(Mpris, VolumeIsTheWheelFromZeroToOne) {
    struct Case {
        double set;
        int32_t wheel;
        int meter;
    };
    for (Case c :
         {Case{0.5, 16384, 50}, {1.0, 32768, 100}, {0.0, 0, 0}, {1.7, 32768, 100}, {-3, 0, 0}, {0.25, 8192, 25}}) {
        mpris.setVolume(c.set);
        EXPECT_EQ(p.Volume.value(), c.wheel) << c.set;
        EXPECT_EQ(p.MeterVol.progress(), c.meter) << c.set;
        EXPECT_EQ(p.WaveMixer.volume(), c.wheel) << c.set;
    }
    mpris.setVolume(std::nan(""));
    EXPECT_EQ(p.Volume.value(), 8192);
    EXPECT_DOUBLE_EQ(mpris.volume(), 0.25);
    EXPECT_DOUBLE_EQ(announced()["Volume"].toDouble(), 0.25);
}

// The pitch runs the song's own time faster or slower: clients that move their
// position bar between reads need the rate.
TEST_F(Mpris, RateFollowsThePitchOfTheSongReported) {
    announced();
    mpris.play();
    EXPECT_DOUBLE_EQ(mpris.rate(), 1.0);
    p.SliderP.userPress();
    p.SliderP.userDrag(5);
    p.SliderP.userRelease();
    EXPECT_DOUBLE_EQ(mpris.rate(), 1.05);
    EXPECT_DOUBLE_EQ(announced()["Rate"].toDouble(), 1.05);
    rig.clock.advance(2000);
    EXPECT_NEAR(mpris.position(), 2100000, 80000);
}

TEST_F(Mpris, OpenAppendsAndRaises) {
    int raised = 0;
    mpris.onRaise = [&] { ++raised; };
    std::string third = lib.song("third.wav", 500);
    mpris.open({QUrl::fromLocalFile(QString::fromStdString(third)).toString(), "https://example.org/x.mp3"});
    EXPECT_EQ(p.SongCount, 3);
    EXPECT_EQ(p.PlayList.list(2), "03 - " + third);
    EXPECT_EQ(raised, 1);
    mpris.open({});  // a second start without files only raises
    EXPECT_EQ(p.SongCount, 3);
    EXPECT_EQ(raised, 2);
}

TEST(LocalPaths, CommandLineItemsAndUrisBecomeAbsolutePathsAsBytes) {
    const std::string cwd = QDir::currentPath().toStdString();
    const std::string up = QDir::cleanPath(QDir::currentPath() + "/..").toStdString();
    using V = std::vector<std::string>;
    // "caf\xe9" is café in Latin-1: not UTF-8, and still the file's name.
    V got = desktop::localPaths({"song.mp3", "/abs/a.wav", "file:///music/a%20b.mp3", "http://host/x.mp3", "",
                                 "../up.m3u", "sub/./c.pls", "caf\xe9.mp3", "/old/\xe9t\xe9//x.wav",
                                 "file:///old/caf%E9.mp3", "file://otherhost/x.mp3"});
    V want{cwd + "/song.mp3",  "/abs/a.wav",         "/music/a b.mp3",       up + (up == "/" ? "" : "/") + "up.m3u",
           cwd + "/sub/c.pls", cwd + "/caf\xe9.mp3", "/old/\xe9t\xe9/x.wav", "/old/caf\xe9.mp3"};
    EXPECT_EQ(got, want);
}

TEST_F(Mpris, OpenTakesAbsolutePathsAndFileUrisWithTheNamesBytes) {
    // Latin-1 on disk, as a second start hands it over: escaped in a file:// URI.
    const std::string latin1 = lib.song("caf\xe9.wav", 700), plain = lib.song("plain.wav", 800);
    ASSERT_TRUE(mpris.open({QString::fromStdString(player::fileUrlOf(latin1)), QString::fromStdString(plain)}));
    ASSERT_EQ(p.SongCount, 4);
    EXPECT_EQ(p.Songs[3].Path, latin1);
    EXPECT_EQ(p.Songs[3].Length, 700);
    EXPECT_EQ(p.Songs[4].Path, plain);
    // Shown with a replacement character; told to the desktop by its real bytes.
    EXPECT_EQ(QString::fromStdString(p.PlayList.list(2)),
              "03 - " + QString::fromStdString(lib.path("caf")) + QChar(QChar::ReplacementCharacter) + ".wav");
    p.PlayList.setListIndex(2);
    EXPECT_TRUE(mpris.metadata()["xesam:url"].toString().endsWith("/caf%E9.wav"));
}

TEST_F(Mpris, OpenRefusesRelativePathsWhole) {
    const std::string other = lib.song("other.wav", 600);
    QStringList refused;
    EXPECT_FALSE(mpris.open({QString::fromStdString(other), "quiet song.wav", "./loud.v2.wav"}, &refused));
    EXPECT_EQ(refused, (QStringList{"quiet song.wav", "./loud.v2.wav"}));
    EXPECT_EQ(p.SongCount, 2);  // not even the absolute one
}

}  // namespace
