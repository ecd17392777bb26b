// The window on the offscreen platform: views bound to a real Painel on a
// virtual clock and the silent audio chain, driven with synthetic mouse events.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kit/NullAudio.h"
#include "kit/VirtualClock.h"
#include "player/shell/Painel.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Timing.h"
#include "ui/MainWindow.h"
#include "ui/QtEventLoop.h"
#include "ui/QtFileChooser.h"
#include "ui/Views.h"

namespace {

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        app_ = std::make_unique<QApplication>(argc_, argv_);
    }
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    char name_[9] = "ui_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};
[[maybe_unused]] auto* const qtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// The player's window as corvane builds it, on simulated time and silent audio.
struct Deck {
    kit::VirtualClock clock;
    kit::NullAudio audio;
    player::Painel painel{player::PainelHost{clock, audio, nullptr, "", [] { return std::string("12:34"); }}};
    std::unique_ptr<ui::MainWindow> window;

    Deck() {
        window = std::make_unique<ui::MainWindow>(painel.window, painel.controls());
        painel.load();
        window->show();
    }
    QWidget* view(const kit::Control& c) const {
        QWidget* v = window->viewOf(&c);
        EXPECT_NE(v, nullptr) << c.name();
        return v;
    }
    QImage shot() const { return window->grab().toImage(); }
};

QPoint centre(const QWidget* w) { return w->rect().center(); }

void send(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons held, quint64 time = 0) {
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton, held, Qt::NoModifier);
    e.setTimestamp(time);
    QApplication::sendEvent(w, &e);
}

TEST(MainWindow, FollowsTheWindowModelThroughTheSizeModes) {
    Deck d;
    EXPECT_EQ(d.window->windowTitle().toStdString(), " Halvorin   Corvane Pro");
    EXPECT_EQ(d.shot().size(), QSize(601, 233));

    struct Step {
        const kit::Control* clicked;
        QSize client;
    };
    const Step steps[] = {
        {&d.painel.ShowControls, {601, 401}},  // extended
        {&d.painel.ShowControls, {601, 233}},  // normal again
        {&d.painel.SongLabel, {256, 140}},     // the LED read-outs toggle the mini size
        {&d.painel.SongLabel, {601, 233}},
    };
    for (const Step& s : steps) {
        QTest::mouseClick(d.view(*s.clicked), Qt::LeftButton, {}, centre(d.view(*s.clicked)));
        EXPECT_EQ(d.shot().size(), s.client) << s.clicked->name();
        EXPECT_EQ(d.window->minimumSize(), s.client);
        EXPECT_EQ(d.window->maximumSize(), s.client);
    }
}

TEST(MainWindow, ViewsSitWhereTheModelsSayInsideTheirPanels) {
    Deck d;
    // A child of the LED panel is placed relative to the panel.
    QWidget* song = d.view(d.painel.SongLabel);
    EXPECT_EQ(song->parentWidget(), d.view(d.painel.MMPanelX1[1]));
    EXPECT_EQ(song->mapTo(d.window.get(), QPoint(0, 0)), QPoint(8 + 64, 8 + 8));
    // Hidden models have hidden views, and showing follows the model.
    QWidget* list = d.view(d.painel.PlayList);
    EXPECT_FALSE(list->isVisible());
    QTest::mouseClick(d.view(d.painel.ShowPlayList), Qt::LeftButton, {}, centre(d.view(d.painel.ShowPlayList)));
    EXPECT_TRUE(list->isVisible());
    EXPECT_FALSE(d.view(d.painel.MMPanelX1[0])->isVisible());
}

TEST(ButtonView, PressReleaseAndClickReachTheModel) {
    Deck d;
    std::vector<std::string> log;
    d.painel.PLAY.onMouseDown = [&] { log.push_back("down"); };
    d.painel.PLAY.onMouseUp = [&] { log.push_back("up"); };
    d.painel.PLAY.onClick = [&] { log.push_back("click"); };
    QWidget* play = d.view(d.painel.PLAY);

    QTest::mouseClick(play, Qt::LeftButton, {}, centre(play));
    EXPECT_EQ(log, (std::vector<std::string>{"down", "up", "click"}));

    // Let go outside the button: no click.
    log.clear();
    QTest::mousePress(play, Qt::LeftButton, {}, centre(play));
    QTest::mouseRelease(play, Qt::LeftButton, {}, QPoint(-10, play->height() + 10));
    EXPECT_EQ(log, (std::vector<std::string>{"down", "up"}));

    // Disabled: nothing.
    log.clear();
    d.painel.PLAY.setEnabled(false);
    QTest::mouseClick(play, Qt::LeftButton, {}, centre(play));
    EXPECT_TRUE(log.empty());
}

TEST(LedView, PaintsItsLedColourWithRedInTheLowByte) {
    Deck d;
    QTest::mouseClick(d.view(d.painel.ShowControls), Qt::LeftButton, {}, centre(d.view(d.painel.ShowControls)));
    const struct {
        kit::Color bgr;
        QColor rgb;
    } cases[] = {
        {0x000080FF, QColor(255, 128, 0)},
        {0x00FF4000, QColor(0, 64, 255)},
        {0x0000C020, QColor(32, 192, 0)},
    };
    kit::LEDX& led = d.painel.MMLEDX1;  // at 373,379 in the settings section
    for (const auto& c : cases) {
        led.setLedColor(c.bgr);
        QImage shot = d.shot();
        EXPECT_EQ(shot.pixelColor(373 + led.rect().width / 2, 379 + led.rect().height / 2), c.rgb) << std::hex << c.bgr;
    }
}

TEST(LedLabelView, LightsItsDotsInTheLedColourAndTheRestInTheInactiveColour) {
    Deck d;
    kit::LEDLabelX& l = d.painel.MMLEDLABELX3;  // "TIME:"
    auto* view = static_cast<ui::LedLabelView*>(d.view(l));
    auto count = [&](const QImage& img, QColor c) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) n += img.pixelColor(x, y) == c;
        return n;
    };
    QImage lit = view->grab().toImage();
    QColor on(255, 128, 0), off(64, 0, 0);  // 0x000080FF, 0x00000040
    EXPECT_GT(count(lit, on), 40);
    EXPECT_GT(count(lit, off), 40);
    l.setCaption("");
    EXPECT_EQ(count(view->grab().toImage(), on), 0);
    // A caption longer than the cells shows its first cells.
    l.setCaption("ABCDEFGH");
    EXPECT_EQ(view->shownText(), U"ABCDE");
}

// The clock tick sets every read-out each time: a view repaints when what it
// shows changes, and only then (a repaint also repaints what shows through it).
TEST(ControlViews, RepaintOnlyWhenWhatTheyShowChanges) {
    Deck d;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d.window.get()));
    struct Count : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            paints += e->type() == QEvent::Paint;
            return false;
        }
    };
    kit::LEDLabelX& label = d.painel.MMLEDLABELX3;
    kit::SliderX& slider = d.painel.Slider1;
    slider.setMaxValue(100000);
    QApplication::processEvents();
    struct Case {
        QWidget* view;
        std::function<void()> same, changed;
    };
    std::vector<Case> cases = {
        {d.view(label), [&] { label.setCaption(label.caption()); }, [&] { label.setCaption("DATE:"); }},
        {d.view(label), [&] { label.setLedColor(label.ledColor()); }, [&] { label.setLedColor(0x00FF0000); }},
        {d.view(slider), [&] { slider.setValue(slider.value() + 1); }, [&] { slider.setValue(60000); }},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        Count c;
        cases[i].view->installEventFilter(&c);
        QApplication::processEvents();
        c.paints = 0;
        for (int k = 0; k < 5; ++k) {
            cases[i].same();
            QApplication::processEvents();
        }
        EXPECT_EQ(c.paints, 0) << "case " << i << ": set again, the same picture";
        QImage was = cases[i].view->grab().toImage();
        c.paints = 0;  // grab() painted it
        cases[i].changed();
        QApplication::processEvents();
        EXPECT_GT(c.paints, 0) << "case " << i << ": changed";
        EXPECT_NE(cases[i].view->grab().toImage(), was) << "case " << i;
        cases[i].view->removeEventFilter(&c);
    }
}

TEST(SliderView, DragAndGroovePressReportPressChangesAndRelease) {
    Deck d;
    kit::SliderX& eq = d.painel.sl0[3];  // vertical, -12..12, maximum at the top
    std::vector<std::string> log;
    eq.onPress = [&] { log.push_back("press"); };
    eq.onChange = [&] { log.push_back(std::to_string(eq.value())); };
    eq.onRelease = [&] { log.push_back("release"); };
    auto* view = static_cast<ui::SliderView*>(d.view(eq));

    QPoint grab = view->thumbRect().center();
    send(view, QEvent::MouseButtonPress, grab, Qt::LeftButton);
    for (int dy = 4; dy <= 80; dy += 4) send(view, QEvent::MouseMove, grab - QPoint(0, dy), Qt::LeftButton);
    send(view, QEvent::MouseButtonRelease, grab - QPoint(0, 80), Qt::NoButton);
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log.front(), "press");
    EXPECT_EQ(log.back(), "release");
    std::vector<int> values;
    for (size_t i = 1; i + 1 < log.size(); ++i) values.push_back(std::stoi(log[i]));
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end())) << "dragging up raises the value";
    EXPECT_GE(values.size(), 5u) << "changes come while dragging, not only at the end";
    EXPECT_EQ(values.back(), 12);
    EXPECT_EQ(eq.value(), 12);
    EXPECT_FALSE(eq.pressed());

    // A press at the bottom of the groove takes the thumb there at once.
    log.clear();
    send(view, QEvent::MouseButtonPress, QPoint(view->width() / 2, view->height() - 1), Qt::LeftButton);
    EXPECT_EQ(log, (std::vector<std::string>{"press", "-12"}));
    send(view, QEvent::MouseButtonRelease, QPoint(view->width() / 2, view->height() - 1), Qt::NoButton);
    EXPECT_EQ(log.back(), "release");
}

TEST(ListBoxView, DoubleClickSelectsTheRowThenDoubleClicksIt) {
    Deck d;
    QTest::mouseClick(d.view(d.painel.ShowPlayList), Qt::LeftButton, {}, centre(d.view(d.painel.ShowPlayList)));
    kit::ListBox& list = d.painel.PlayList;
    for (const char* s : {"one", "two", "three", "four"}) list.addItem(s);
    std::vector<std::string> log;
    list.onClick = [&] { log.push_back("select " + std::to_string(list.listIndex())); };
    list.onDblClick = [&] { log.push_back("double " + std::to_string(list.listIndex())); };
    auto* view = static_cast<ui::ListBoxView*>(d.view(list));
    QPoint row2(20, 2 + view->rowHeight() * 2 + view->rowHeight() / 2);
    ASSERT_EQ(view->rowAt(row2), 2);

    // What X11 delivers for a double-click: press, release, press, double-click, release.
    send(view, QEvent::MouseButtonPress, row2, Qt::LeftButton, 1000);
    send(view, QEvent::MouseButtonRelease, row2, Qt::NoButton, 1060);
    send(view, QEvent::MouseButtonPress, row2, Qt::LeftButton, 1150);
    send(view, QEvent::MouseButtonDblClick, row2, Qt::LeftButton, 1150);
    send(view, QEvent::MouseButtonRelease, row2, Qt::NoButton, 1210);
    EXPECT_EQ(log, (std::vector<std::string>{"select 2", "double 2"}));

    // Keys move the selection; a disabled list takes no input.
    log.clear();
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Home);
    list.setEnabled(false);
    QTest::keyClick(view, Qt::Key_End);
    send(view, QEvent::MouseButtonPress, row2, Qt::LeftButton, 5000);
    EXPECT_EQ(log, (std::vector<std::string>{"select 3", "select 0"}));
}

TEST(ListBoxView, KeepsTheSelectedRowInSightWhenRowsOverflow) {
    Deck d;
    kit::ListBox& list = d.painel.PlayList;
    list.setVisible(true);
    for (int i = 0; i < 40; ++i) list.addItem("song " + std::to_string(i));
    auto* view = static_cast<ui::ListBoxView*>(d.view(list));
    list.setListIndex(30);
    int first = view->firstVisibleRow();
    EXPECT_LE(first, 30);
    EXPECT_EQ(view->rowAt(QPoint(20, 2 + (30 - first) * view->rowHeight() + 1)), 30);
    list.setListIndex(0);
    EXPECT_EQ(view->firstVisibleRow(), 0);
}

// A file name may hold a line end (an M3L carries it): its row stays one line,
// drawn as if the line end were a blank, and does not spill over its neighbours.
TEST(ListBoxView, ARowWithALineEndInItsNameIsDrawnOnOneLine) {
    auto rowsOf = [](const std::vector<std::string>& rows) {
        Deck d;
        kit::ListBox& list = d.painel.PlayList;
        list.setVisible(true);
        for (const std::string& r : rows) list.addItem(r);
        return d.view(list)->grab().toImage();
    };
    const QImage split = rowsOf({"01 - /music/two\nlines.wav", "02 - /music/b.wav", "03 - /music/cr\rhere.wav"});
    const QImage blank = rowsOf({"01 - /music/two lines.wav", "02 - /music/b.wav", "03 - /music/cr here.wav"});
    EXPECT_EQ(split, blank);
}

TEST(QtEventLoop, PostedWorkRunsOnTheGuiThreadInOrder) {
    ui::QtEventLoop loop;
    std::vector<int> ran;
    std::atomic<bool> wrongThread{false};
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i)
            loop.post([&, i] {
                if (QThread::currentThread() != QCoreApplication::instance()->thread()) wrongThread = true;
                ran.push_back(i);
            });
    });
    worker.join();
    EXPECT_TRUE(ran.empty()) << "nothing runs before the GUI thread takes its events";
    QCoreApplication::processEvents();
    ASSERT_EQ(ran.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(ran[i], i);
    EXPECT_FALSE(wrongThread);
}

// Ticks keep to start + k x interval on the running loop: a tick that holds
// the loop for five intervals is followed by the missed ones at once, and the
// ticks after that are on the grid again, not pushed back by the stall.
TEST(QtEventLoop, ATimerCatchesUpAfterAStallAndStaysOnItsGrid) {
    fixtures::onAQuietMachine([&](fixtures::Take& take) {
        ui::QtEventLoop loop;
        std::vector<int64_t> at;  // each tick's time, ms from the start
        const int64_t start = loop.nowMs();
        auto id = loop.startTimer(10, [&] {
            at.push_back(loop.nowMs() - start);
            if (at.size() == 5) std::this_thread::sleep_for(std::chrono::milliseconds(52));
        });
        QEventLoop running;
        QTimer::singleShot(305, Qt::PreciseTimer, &running, &QEventLoop::quit);
        const double waited = fixtures::runQueueWaitMs();
        running.exec();
        loop.stopTimer(id);
        if (double ms = fixtures::runQueueWaitMs() - waited; ms > 10)
            take.heldUp = fixtures::busyMachine("the loop's thread waited " + std::to_string(ms) + " ms for a CPU");
        else
            take.heldUp = fixtures::busyMachine();
        ASSERT_GE(at.size(), 20u);
        EXPECT_GE(at.size(), 28u) << "the missed ticks are not dropped";
        EXPECT_LE(at.size(), 31u);
        EXPECT_LE(at[9] - at[5], 12) << "the ticks missed in the stall follow it at once";
        // Late ticks (a loaded machine) are no fault; ticks that all come late are.
        std::vector<int64_t> late;
        for (size_t k = 12; k < at.size(); ++k) late.push_back(at[k] - 10 * static_cast<int64_t>(k + 1));
        std::sort(late.begin(), late.end());
        EXPECT_GE(late.front(), 0) << "never early";
        EXPECT_LE(late[late.size() / 2], 3) << "back on the grid";
    });
}

// Runs fn on the modal file dialog once it is up (inside the dialog's own event loop).
void whenDialogOpens(std::function<void(QFileDialog*)> fn) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, fn] {
        auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dlg || !dlg->isVisible()) return;
        poll->stop();
        poll->deleteLater();
        fn(dlg);
        if (dlg->isVisible()) dlg->reject();  // a dialog that refused fn's answer must not hang the test
    });
    poll->start(5);
}

TEST(QtFileChooser, ListsPatternsWithoutRegardToCaseAndReturnsTheChosenOrder) {
    fixtures::TempDir dir;
    for (const char* name : {"a.MP3", "b.wav", "c.txt", "d.Mp3"}) {
        QFile f(QString::fromStdString(dir.file(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    int listed = -1;
    whenDialogOpens([&](QFileDialog* dlg) {
        if (auto* model = dlg->findChild<QFileSystemModel*>()) {
            QModelIndex root = model->index(QString::fromStdString(dir.path()));
            for (int i = 0; i < 400 && model->rowCount(root) < 3; ++i) QTest::qWait(10);
            listed = model->rowCount(root);
        }
        // Typed as a user types it: selectFile() leaves the field alone once it has focus.
        auto* name = dlg->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        name->setText("\"d.Mp3\" \"b.wav\"");
        static_cast<QDialog*>(dlg)->accept();  // QFileDialog::accept, public through QDialog
    });
    ui::QtFileChooser chooser;
    auto paths = chooser.choose({false, true, dir.path(), "MP3 and Wave Files (MP3 / WAV)|*.mp3;*.wav"});
    EXPECT_EQ(listed, 3) << "a.MP3, b.wav and d.Mp3; not c.txt";
    EXPECT_EQ(paths, (std::vector<std::string>{dir.file("d.Mp3"), dir.file("b.wav")}));

    whenDialogOpens([](QFileDialog* dlg) { dlg->reject(); });
    EXPECT_TRUE(chooser.choose({true, false, dir.path(), "Lists|*.m3l"}).empty()) << "cancelled";
}

// Playlist Save with a bare name: the file gets .m3l, so Open (*.m3l) lists it.
TEST(QtFileChooser, SaveGivesABareNameThePatternsExtension) {
    const std::string playlists = "PlayList Files (M3L)|*.m3l";
    EXPECT_EQ(ui::QtFileChooser::defaultSuffix(playlists), "m3l");
    EXPECT_EQ(ui::QtFileChooser::defaultSuffix("MP3 and Wave Files (MP3 / WAV)|*.mp3;*.wav"), "mp3");
    EXPECT_EQ(ui::QtFileChooser::defaultSuffix("All (*.m3l)|*.*"), "");
    EXPECT_EQ(ui::QtFileChooser::defaultSuffix("All|*"), "");
    EXPECT_EQ(ui::QtFileChooser::defaultSuffix("no pattern"), "");
    fixtures::TempDir dir;
    for (const char* typed : {"list1", "list2.m3l"}) {
        SCOPED_TRACE(typed);
        whenDialogOpens([&](QFileDialog* dlg) {
            auto* name = dlg->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(name, nullptr);
            name->setText(typed);
            static_cast<QDialog*>(dlg)->accept();
        });
        ui::QtFileChooser chooser;
        auto paths = chooser.choose({true, false, dir.path(), playlists});
        std::string expected = std::string(typed).find('.') == std::string::npos ? std::string(typed) + ".m3l" : typed;
        EXPECT_EQ(paths, (std::vector<std::string>{dir.file(expected)}));
    }
}

}  // namespace
