// The displays on the offscreen platform: each kind painted into an image for
// a known signal, the refresh timer only while a display is shown, and the
// start-up with the meters or the scope selected, on the real offline engine.
#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QPaintEvent>
#include <QRegion>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "kit/Controls.h"
#include "tests/player/PlayerRig.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Timing.h"
#include "ui/DisplayViews.h"
#include "ui/MainWindow.h"

namespace {

// Drives the display widgets with signals whose samples and end position are known, then checks
// the pictures, the repainted regions and the timers against them. In the painting tests a tap's
// end is moved by hand, advance() takes a frame from it, and the pixels are read either from a
// fresh image through face() or from the shown widget through grab(). Comparing the two tells
// whether drawing over the last frame leaves anything stale. The window tests put the same views
// behind the real player and a settings file, where the selection decides which of them refreshes.
// The last tests let the real event loop run and measure when frames come and how often the thread
// sleeps.
constexpr double kRate = 44100.0;

// A tap that plays a steady signal: each read ends where the test says.
class SignalTap : public kit::Connector {
public:
    // The signal is a function of the absolute sample number and the channel, so two reads that
    // overlap agree on the samples they share.
    explicit SignalTap(std::function<float(int64_t, int)> signal) : signal_(std::move(signal)) {}
    void setControl(Slot s, const std::string& name) override { slots_[s] = name; }
    std::string control(Slot s) const override { return slots_[s]; }
    Heard heard(float* out, int frames) const override {
        // Near the start there is less history than asked for: with end at 735 and 4096 frames
        // wanted, n is 735 and the samples are 0 to 734. With end at 0 nothing is written and n is
        // 0, so a caller must go by the returned count.
        int n = static_cast<int>(std::min<int64_t>(frames, end));
        for (int i = 0; i < n; ++i)
            for (int ch = 0; ch < 2; ++ch) out[2 * i + ch] = signal_(end - n + i, ch);
        return {n, end};
    }
    // One past the newest sample heard. Tests move it directly; a view sees new sound only when
    // this has grown.
    int64_t end = 0;

private:
    std::function<float(int64_t, int)> signal_;
    std::string slots_[SlotCount];
};

// The phase comes from the sample number and not from a running state, so the tone has no jump
// between one read and the next.
float sine(int64_t i, double hz, double amplitude) {
    return static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / kRate));
}

// Runs a display for `seconds` in 60ths of a second, the tap moving with it.
template <class View>
void run(View& v, SignalTap& tap, double seconds) {
    for (int f = 0; f < static_cast<int>(seconds * 60); ++f) {
        // 735 samples are one 60th of a second at 44100 Hz, so the sound and the display's time
        // stay in step. Changing one without the other would make the tap run faster or slower
        // than the picture.
        tap.end += 735;
        v.advance(1.0 / 60);
    }
}

// Draws into a new image with no last frame in it, which makes it the reference that the window's
// frame-by-frame picture is compared with.
QImage face(ui::DisplayView& v) {
    QImage img(v.faceSize(), QImage::Format_RGB32);
    v.render(img);
    return img;
}

// A kit colour holds red in its low byte and blue in its third, while QRgb has them the other way
// round, so the two swap and green stays. 0x0000FF, pure red, becomes 0xFFFF0000. The alpha is set
// to full because pixels read from an RGB32 image come back opaque.
uint32_t pix(kit::Color c) { return 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

// The colours are read from the model at the time of the call, so a test that changes them there
// still gets the right answer.
bool isLit(const kit::SpectrumX& s, QRgb p) {
    return p == pix(s.bar1Color) || p == pix(s.bar2Color) || p == pix(s.bar3Color);
}
bool isDim(const kit::SpectrumX& s, QRgb p) {
    return p == pix(s.inactive1Color) || p == pix(s.inactive2Color) || p == pix(s.inactive3Color);
}

// The analyser as designed, fed a sine centred on bin 8 of 64 (5512.5 Hz) at
// half scale: -6 dB, plus 6 dB of gain, the top of the picture.
struct Analyser {
    // The face inside the bevel is 331 by 85 pixels, 3 less on each side than the control; the
    // column sums below count on that 331.
    kit::SpectrumX model{"MMSpectrum1", {256, 8, 337, 91}};
    SignalTap tap{[](int64_t i, int) { return sine(i, 8 * kRate / 64, 0.5); }};
    // Declared last so that it is destroyed first, while the model and the tap it refers to still
    // exist.
    std::unique_ptr<ui::SpectrumView> view;
    Analyser() {
        model.feed = &tap;
        model.window = 0;  // rectangular: the tone stays in its bin
        model.drawInactive = true;
        // The slot names the display that the tap serves. With this name in it the shown view
        // refreshes by itself; tests that want frames from advance() alone empty the slot.
        tap.setControl(kit::Connector::SpectrumSlot, "MMSpectrum1");
        view = std::make_unique<ui::SpectrumView>(model, nullptr);
        view->refresh();
    }
    // Bin k's bar covers columns (k - 1) / 32 to k / 32 of the width, its last
    // one a gap. The first column of bin 8's bar, and a column far from the tone.
    int toneColumn() const { return static_cast<int>(std::ceil(7.0 / 32 * 331)); }
    // 23 / 32 * 331 is 237.9, rounded up to 238; 4 more columns lead to 242, well inside bin 24's
    // bar and away from its gap.
    int farColumn() const { return static_cast<int>(std::ceil(23.0 / 32 * 331)) + 4; }
    // Counts lit pixels of one column in rows y0 up to but not including y1, row 0 being the top.
    int litIn(const QImage& img, int x, int y0, int y1) const {
        int n = 0;
        for (int y = y0; y < y1; ++y) n += isLit(model, img.pixel(x, y));
        return n;
    }
};

// Paint events a widget receives, with the region each one covers.
struct PaintLog : QObject {
    QRegion region;
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            // Regions add up until a test clears them, so several paint events for one frame count
            // as one painted area.
            region += static_cast<QPaintEvent*>(e)->region();
            ++count;
        }
        // False lets the event go on to the widget; true would swallow it and the window would
        // never be painted.
        return false;
    }
};

// A shown analyser repaints, frame by frame, a region that holds every pixel
// that changed (no stale corner), and nothing while its picture stands still;
// a setting changed between frames shows at once.
TEST(SpectrumView, RepaintsWhereTheFrameChangedAndOnlyThere) {
    Analyser a;
    a.view->resize(337, 91);
    a.view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(a.view.get()));
    // Frames come from advance() alone: the view's own refresh would analyse the
    // unmoved tap as silence whenever the loop is slow between two steps.
    a.tap.setControl(kit::Connector::SpectrumSlot, "");
    a.model.touch();
    ASSERT_FALSE(a.view->refreshing());
    // Lets the paints that come from showing the window pass before the log is installed, so that
    // they are not taken for those of a frame.
    QApplication::processEvents();
    PaintLog log;
    a.view->installEventFilter(&log);
    const int b = a.model.bevel;
    auto shown = [&] {
        // grab() returns the whole widget with its bevel; the copy cuts out the face so that it
        // has the size and origin of what face() returns.
        return a.view->grab().toImage().copy(b, b, a.view->faceSize().width(), a.view->faceSize().height());
    };
    QImage before = shown();
    int partial = 0;
    for (int f = 0; f < 30; ++f) {
        log.region = {};
        a.tap.end += 735;
        a.view->advance(1.0 / 60);
        // advance() only asks for a repaint; the paint event comes when the loop runs, so the
        // region can be read only after this.
        QApplication::processEvents();
        QRegion painted = log.region;  // before grab() paints it all
        QImage after = shown();
        ASSERT_EQ(after, face(*a.view)) << "frame " << f << ": the window shows the newest frame";
        for (int y = 0; y < after.height(); ++y)
            for (int x = 0; x < after.width(); ++x)
                if (after.pixel(x, y) != before.pixel(x, y))
                    ASSERT_TRUE(painted.contains(QPoint(x + b, y + b))) << "frame " << f << " at " << x << "," << y;
        const QRect faceArea(QPoint(b, b), a.view->faceSize());
        EXPECT_TRUE((painted - QRegion(faceArea)).isEmpty()) << "frame " << f << ": the bevel stays as it was";
        // Counts frames that painted something less than the whole face. Without this a view that
        // repainted everything each time would pass the checks above.
        partial += !painted.isEmpty() && painted.boundingRect() != faceArea;
        before = after;
    }
    EXPECT_GT(partial, 0) << "a frame repaints the part that changed";
    // The tone held steady for long enough: the bars stand, nothing to repaint.
    run(*a.view, a.tap, 2.0);
    QApplication::processEvents();
    // The grabs in the loop and the frames of the run have added to the count, so it starts again
    // from 0 just before the one frame that must paint nothing.
    log.count = 0;
    a.tap.end += 735;
    a.view->advance(1.0 / 60);
    QApplication::processEvents();
    EXPECT_EQ(log.count, 0) << "an unchanged frame";
    // A setting changed with no new frame.
    a.model.drawGrid = !a.model.drawGrid;
    // The grid flag is a plain field, so the view learns of the change through touch(). The tap
    // has not moved and advance() is not called, which leaves the setting as the sole cause of the
    // repaint.
    a.model.touch();
    QApplication::processEvents();
    EXPECT_GT(log.count, 0);
    EXPECT_EQ(shown(), face(*a.view)) << "the grid switched without a new frame";
}

// Frames drawn over the last one, bar by bar where bars moved, show what a
// whole draw shows, in every kind and style: two tones swelling and fading in
// turn move bars up and down, peak markers rise, hold and fall.
struct OverDrawCase {
    // Becomes the last part of the test's name, so it must be unique within the suite and hold
    // letters and digits only.
    const char* name;
    int kind, points;
    bool solid, plainStyle1, peaks;
};

class SpectrumOverDraw : public ::testing::TestWithParam<OverDrawCase> {};

TEST_P(SpectrumOverDraw, FrameByFrameShowsWhatAWholeDrawShows) {
    const OverDrawCase& c = GetParam();
    Analyser a;
    // The factor up swings between 0 and 1 at 1.7 Hz, about 35 frames a swing, and the 90 frames
    // below hold some two and a half. Bin 8 is loudest when bin 20 is silent and the other way
    // round, so in one frame some bars rise while others fall. The sum stays within 0.5, as the
    // weights are 0.5 * up and 0.3 * (1 - up).
    SignalTap swell{[](int64_t i, int) {
        const double t = static_cast<double>(i) / kRate;
        const double up = 0.5 + 0.5 * std::sin(2 * std::numbers::pi * 1.7 * t);
        return sine(i, 8 * kRate / 64, 0.5 * up) + sine(i, 20 * kRate / 64, 0.3 * (1 - up));
    }};
    swell.setControl(kit::Connector::SpectrumSlot, "");  // frames from advance() alone
    a.model.feed = &swell;
    a.model.kind = c.kind;
    a.model.setFftLength(c.points);
    a.model.setPlainStyle2(c.solid);
    a.model.plainStyle1 = c.plainStyle1;
    a.model.drawPeaks = c.peaks;
    a.model.drawGrid = true;
    a.model.touch();
    a.view->resize(337, 91);
    a.view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(a.view.get()));
    QApplication::processEvents();
    const int b = a.model.bevel;
    const QRect faceArea(QPoint(b, b), a.view->faceSize());
    auto shown = [&] { return a.view->grab().toImage().copy(faceArea); };
    PaintLog log;
    a.view->installEventFilter(&log);
    QImage before = shown();
    for (int f = 0; f < 90; ++f) {
        // Cleared before each frame because the grab at the end of the last one painted the whole
        // widget through the same filter.
        log.region = {};
        swell.end += 735;
        a.view->advance(1.0 / 60);
        QApplication::processEvents();
        const QRegion painted = log.region;
        const QImage after = shown();
        // Compares with a full draw of the same state. The pixel loop below checks something else:
        // a changed pixel outside the painted region would be right in a grab, which repaints
        // everything, yet stale on the screen.
        ASSERT_EQ(after, face(*a.view)) << "frame " << f;
        for (int y = 0; y < after.height(); ++y)
            for (int x = 0; x < after.width(); ++x)
                if (after.pixel(x, y) != before.pixel(x, y))
                    ASSERT_TRUE(painted.contains(QPoint(x + b, y + b))) << "frame " << f << " at " << x << "," << y;
        before = after;
    }
    // swell is declared after the analyser and so is destroyed before it; the model gets its own
    // tap back rather than keep a pointer to one that is gone.
    a.model.feed = &a.tap;
}

// googletest finds this by argument lookup and prints the name in a failure, where it would
// otherwise print the bytes of the struct.
void PrintTo(const OverDrawCase& c, std::ostream* os) { *os << c.name; }

// The values after the name are kind, points, solid, plain style one and peaks:
// BarsSolidPlainPeaks is kind 3 with 256 points and all three switches on.
INSTANTIATE_TEST_SUITE_P(Styles, SpectrumOverDraw,
                         ::testing::Values(OverDrawCase{"PointsLed", 0, 64, false, false, true},
                                           OverDrawCase{"PointsSolidPlain", 0, 512, true, true, false},
                                           OverDrawCase{"VerticalLinesLed", 2, 64, false, false, true},
                                           OverDrawCase{"BarsLedPeaks", 3, 64, false, false, true},
                                           OverDrawCase{"BarsSolidPlainPeaks", 3, 256, true, true, true},
                                           OverDrawCase{"Bars2048", 3, 2048, false, false, false},
                                           OverDrawCase{"PeaksOnlyPlain", 4, 128, false, true, true},
                                           OverDrawCase{"LinesWhole", 1, 64, false, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two tones far apart rise to different heights: each bar's change is
// repainted on its own, not with all that lies between them.
TEST(SpectrumView, BarsThatMoveApartAreRepaintedApart) {
    Analyser a;
    // The second tone has a 25th of the first one's amplitude, 28 dB less, so the bars at bins 4
    // and 28 end at clearly different heights.
    SignalTap two{[](int64_t i, int) { return sine(i, 4 * kRate / 64, 0.5) + sine(i, 28 * kRate / 64, 0.02); }};
    two.setControl(kit::Connector::SpectrumSlot, "MMSpectrum1");
    a.model.feed = &two;
    a.view->resize(337, 91);
    a.view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(a.view.get()));
    QApplication::processEvents();
    PaintLog log;
    a.view->installEventFilter(&log);
    // The tap stood at 0 until now and gave no frames. One step of 4096 samples brings in both
    // tones together, so a single frame has to raise two bars.
    two.end += 4096;
    a.view->advance(1.0 / 60);
    QApplication::processEvents();
    ASSERT_GT(log.count, 0);
    qint64 area = 0;
    // The rectangles of a QRegion do not overlap, so their areas can be added without counting a
    // pixel twice.
    for (const QRect& r : log.region) area += qint64(r.width()) * r.height();
    const QRect box = log.region.boundingRect();
    EXPECT_GT(box.width(), a.view->faceSize().width() / 2) << "both bars changed";
    // The box around both bars spans most of the face. Repainting it as one piece would make the
    // area equal to the box, and the limit is half of that.
    EXPECT_LT(area, qint64(box.width()) * box.height() / 2);
    a.model.feed = &a.tap;
}

TEST(SpectrumView, TheToneStandsAtTheTopOfItsBinAndNowhereElse) {
    Analyser a;
    run(*a.view, a.tap, 0.5);
    QImage img = face(*a.view);
    ASSERT_EQ(img.size(), QSize(331, 85));
    // The lowest 7 rows of the face lie below the plot, which leaves rows 0 to 77 for the bars.
    const int plotH = 85 - 7;
    EXPECT_GT(a.litIn(img, a.toneColumn(), 0, 4), 0) << "the bar reaches the top";
    EXPECT_EQ(a.litIn(img, a.farColumn(), 0, plotH), 0) << "no sound there";
    // Looks at two rows, one under the other, because either may be the black gap between two
    // cells; a gap is one row high, so the other one then shows the cell.
    EXPECT_TRUE(isDim(a.model, img.pixel(a.farColumn(), plotH / 2)) ||
                isDim(a.model, img.pixel(a.farColumn(), plotH / 2 + 1)))
        << "unlit cells in the inactive colours";
}

struct KindCase {
    const char* name;
    int kind;
    // How many columns of the tone's bar are lit in the top rows and at the floor.
    int topMin, topMax, floorMin, floorMax;
};

class SpectrumKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(SpectrumKinds, EachKindDrawsTheToneItsOwnWay) {
    const KindCase& c = GetParam();
    Analyser a;
    a.model.kind = c.kind;
    run(*a.view, a.tap, 0.5);
    QImage img = face(*a.view);
    const int plotH = 78;
    int top = 0, floor = 0;
    // 13 columns, 71 to 83: the tone's bar from 73 to 82 with a little on both sides, so a shape
    // that is too wide exceeds the maximum as well.
    for (int x = a.toneColumn() - 2; x < a.toneColumn() + 11; ++x) {
        // A column counts once, however many of its top six rows are lit, so the sum is a width in
        // columns. Six rows leave room for cell gaps and for a marker that does not sit on row 0.
        top += a.litIn(img, x, 0, 6) > 0;
        floor += a.litIn(img, x, plotH - 6, plotH) > 0;
    }
    EXPECT_GE(top, c.topMin);
    EXPECT_LE(top, c.topMax);
    EXPECT_GE(floor, c.floorMin);
    EXPECT_LE(floor, c.floorMax);
    EXPECT_EQ(a.litIn(img, a.farColumn(), 0, plotH / 2), 0) << "nothing high where there is no sound";
}

void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

// After the name and the kind come the least and greatest width at the top, then at the floor. A
// bin is 10.3 columns wide with its gap, hence 9 to 10 for Bars; PeaksOnly is as wide at the top
// but has nothing at the floor.
INSTANTIATE_TEST_SUITE_P(Kinds, SpectrumKinds,
                         ::testing::Values(KindCase{"Points", 0, 1, 2, 0, 0}, KindCase{"Lines", 1, 1, 4, 0, 0},
                                           KindCase{"VerticalLines", 2, 1, 1, 1, 1}, KindCase{"Bars", 3, 9, 10, 9, 10},
                                           KindCase{"PeaksOnly", 4, 9, 10, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SpectrumView, RollScrollsTheNewestColumnInAtTheRight) {
    Analyser a;
    a.model.kind = 5;
    // With the inactive cells off, a pixel that shows nothing is black, and the checks below rely
    // on that.
    a.model.drawInactive = false;
    run(*a.view, a.tap, 1.0 / 60);
    QImage first = face(*a.view);
    // Bin 8 of 32 stands a quarter of the way up the plot.
    int row = 78 - 1 - static_cast<int>((8 - 0.5) / 32 * 78);
    EXPECT_NE(first.pixel(330, row), 0xFF000000u) << "the newest column, at the right";
    EXPECT_EQ(first.pixel(300, row), 0xFF000000u) << "nothing older yet";
    EXPECT_EQ(first.pixel(330, 5), 0xFF000000u) << "silent at high frequencies";
    run(*a.view, a.tap, 0.5);
    // Column 300 is 30 columns left of the newest and 30 frames have passed, so the picture has to
    // move by at least a column a frame.
    EXPECT_NE(face(*a.view).pixel(300, row), 0xFF000000u) << "half a second later it has moved left";
}

TEST(SpectrumView, LedCellsHaveGapsAndPlainBarsNone) {
    for (bool plain : {false, true}) {
        Analyser a;
        a.model.setPlainStyle2(plain);
        a.model.spotHeight = 2;
        run(*a.view, a.tap, 0.5);
        QImage img = face(*a.view);
        int x = a.toneColumn() + 3, gaps = 0;
        // Column 76 lies inside the bar and the tone fills it to the top, so a black pixel here
        // can only be a gap between cells. Cells of 2 rows and a gap of 1 repeat every 3 rows: 78
        // / 3 is 26.
        for (int y = 0; y < 78; ++y) gaps += img.pixel(x, y) == 0xFF000000u;
        if (plain)
            EXPECT_EQ(gaps, 0);
        else
            EXPECT_EQ(gaps, 78 / 3) << "a black row above each 2-pixel cell";
    }
}

TEST(SpectrumView, PlainStyleOneLightsTheWholeBarInItsTopZone) {
    Analyser a;
    a.model.plainStyle1 = true;
    run(*a.view, a.tap, 0.5);
    QImage img = face(*a.view);
    int x = a.toneColumn() + 3;
    // Row 76 is the last but one of the plot, where a bar coloured by zones would show its lowest
    // colour.
    EXPECT_EQ(img.pixel(x, 76), pix(a.model.bar3Color)) << "the floor cell takes the colour of the red top";
}

TEST(SpectrumView, GridAndInactiveCellsFollowTheirSwitches) {
    // Runs the four combinations, so a switch that also changed what the other one draws would
    // fail in one of them.
    for (bool grid : {false, true})
        for (bool inactive : {false, true}) {
            Analyser a;
            a.model.drawGrid = grid;
            a.model.drawInactive = inactive;
            run(*a.view, a.tap, 0.2);
            QImage img = face(*a.view);
            int gridPixels = 0, dim = 0;
            for (int y = 0; y < 78; ++y)
                for (int x = 0; x < 331; ++x) {
                    gridPixels += img.pixel(x, y) == pix(a.model.gridColor);
                    dim += isDim(a.model, img.pixel(x, y));
                }
            // Both sides are true or false, so one line checks that the grid is there when on and
            // absent when off.
            EXPECT_EQ(gridPixels > 100, grid) << gridPixels;
            EXPECT_EQ(dim > 1000, inactive) << dim;
        }
}

TEST(SpectrumView, PeakMarkersHoldAfterTheToneStops) {
    Analyser a;
    a.model.drawPeaks = true;
    a.model.kind = 3;
    run(*a.view, a.tap, 0.5);
    SignalTap silent{[](int64_t, int) { return 0.0f; }};
    // The silence goes on from the position the tone had reached; starting at 0 would look like a
    // jump backwards to the view.
    silent.end = a.tap.end;
    a.model.feed = &silent;
    silent.setControl(kit::Connector::SpectrumSlot, "MMSpectrum1");
    run(*a.view, silent, 0.3);  // within the hold of 18/30 s
    QImage img = face(*a.view);
    int x = a.toneColumn() + 3;
    EXPECT_GT(a.litIn(img, x, 0, 6), 0) << "the marker still at the top";
    // The bar falls 1.2 heights a second (Veloc. 8): to about 64 % in 0.3 s.
    EXPECT_EQ(a.litIn(img, x, 6, 24), 0) << "the bar itself has fallen below the marker";
    // The bar has fallen by 0.3 * 1.2, or 36 % of 78 rows, so its top is near row 28. Rows 6 to 23
    // above are therefore dark and the rows from 30 down lit.
    EXPECT_GT(a.litIn(img, x, 30, 78), 10);
}

TEST(SpectrumView, TheReferenceFrequencyIsMarkedAndHoldsItsPlaceUnderZoom) {
    Analyser a;
    a.model.refFrequency = 11025;
    // Returns the leftmost column in the colour of the mark, two rows below the plot, or -1 if
    // there is none.
    auto markAt = [&] {
        QImage img = face(*a.view);
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, 78 + 2) == pix(a.model.bar2Color)) return x;
        return -1;
    };
    int at1 = markAt();
    // A bin is 44100 / 64, about 689 Hz, and 11025 / 689 is 16. The middle of bin 16 is 15.5 / 32
    // * 331, column 160.3, and the corner found lies 2 columns left of it.
    EXPECT_NEAR(at1 + 2, (16 - 0.5) / 32 * 331, 1.5) << "11025 Hz is bin 16 of 32, the left corner of the mark";
    a.model.setHorizontalScale(4);
    EXPECT_NEAR(markAt(), at1, 1);
}

// ---- Meters and the level bar.

TEST(MeterView, AZeroVuSineSetsTheNeedleAtZero) {
    kit::MeterX m("MMMeterX1", {256, 8, 163, 91});
    m.gain = -5;
    m.caption = "dB";
    // The amplitude is 0.25 raised by 5 dB, about 0.445, and the gain of -5 takes it back to 0.25,
    // the peak at which this meter reads 0 VU. A gain that was ignored would therefore show up in
    // the deflection.
    double amp = 0.25 * std::pow(10.0, 5 / 20.0);
    SignalTap tap{[amp](int64_t i, int) { return sine(i, 1000, amp); }};
    m.feed = &tap;
    tap.setControl(kit::Connector::Meter1Slot, "MMMeterX1");
    ui::MeterView v(m, nullptr);
    v.refresh();
    QImage rest = face(v);
    // A second gives the needle time to settle; it does not jump to its value in one frame.
    run(v, tap, 1.0);
    EXPECT_NEAR(v.deflection(), 1.0, 0.02);
    QImage now = face(v);
    EXPECT_NE(rest, now);
    // The needle's tip stands at 0 VU: 71 % of the swing from -48 to +48 degrees.
    double a = (std::pow(10.0, -3 / 20.0) * 2 - 1) * 48 * std::numbers::pi / 180;
    // The angle comes to about 20 degrees, which puts the tip near column 110 and row 23 of a face
    // 159 by 87. The pivot lies below the picture, at 1.25 times its height.
    double px = 159 / 2.0 + std::sin(a) * 87 * 1.05, py = 87 * 1.25 - std::cos(a) * 87 * 1.05;
    int bright = 0;
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx) bright += qGray(now.pixel(int(px) + dx, int(py) + 6 + dy)) > 150;
    EXPECT_GT(bright, 2) << "needle pixels just inside the scale at 0 VU";
}

TEST(LevelView, LightsTheCellsOfThePeakLevelInTheirColours) {
    kit::LevelX l("MMLevelX1", {418, 8, 13, 91});
    l.gain = -3;
    l.point1 = 60;
    // -6 dB left, -20 dB right, then -3 dB of gain: 77.5 % and 42.5 % of -40..0 dB.
    SignalTap tap{[](int64_t i, int ch) { return sine(i, 1000, ch == 0 ? 0.5012 : 0.1); }};
    l.feed = &tap;
    tap.setControl(kit::Connector::LevelSlot, "MMLevelX1");
    ui::LevelView v(l, nullptr);
    v.refresh();
    run(v, tap, 0.1);
    // -6 dB with the gain of -3 makes -9, which is 31 of the 40 dB above the floor, or 77.5 %; the
    // right channel has 17 of 40.
    EXPECT_NEAR(v.db(0), -9.0, 0.1);
    EXPECT_NEAR(v.db(1), -23.0, 0.1);
    QImage img = face(v);
    ASSERT_EQ(img.size(), QSize(9, 87));
    // Looks at one row in each step of 4, from row 84 upwards, and counts the lit colours alone.
    // Column 1 is in the left channel's bar and column 6 in the right one's.
    auto litCells = [&](int x) {
        int n = 0;
        for (int y = 87 - 3; y >= 0; y -= 4)
            n += img.pixel(x, y) == pix(l.bar1Color) || img.pixel(x, y) == pix(l.bar2Color);
        return n;
    };
    // 77.5 % of 21 is 16.3 and shows as 17 cells: a cell that is reached in part is lit. On the
    // right 8.9 makes 9.
    EXPECT_EQ(litCells(1), 17) << "77.5 % of 21 cells";
    EXPECT_EQ(litCells(6), 9) << "42.5 % of 21 cells";
    // The 16th cell from the floor, at row 24, stands at about 71 % and so above point1, while the
    // 6th, at row 64, is below 30 %.
    EXPECT_EQ(img.pixel(1, 87 - 3 - 4 * 15), pix(l.bar2Color)) << "above 60 %: yellow";
    EXPECT_EQ(img.pixel(1, 87 - 3 - 4 * 5), pix(l.bar1Color)) << "below: green";
    EXPECT_EQ(img.pixel(6, 87 - 3 - 4 * 15), pix(l.inactive2Color)) << "unlit above 60 %";
}

// The needle and the level cells drawn over the last frame where they moved
// show what a whole draw shows: a tone swelling and fading swings the needle
// and runs the cells up and down, and the repaint holds every pixel that changed.
struct MeterDrawCase {
    // Also the test's name. Of the fields below, channel goes to the VU meter alone, and vertical
    // and decayMode to the level bar alone.
    const char* name;
    bool level;  // the level bar, or a VU meter
    int channel;
    bool vertical;
    int decayMode;
    QSize size;
};

class MeterOverDraw : public ::testing::TestWithParam<MeterDrawCase> {};

TEST_P(MeterOverDraw, FrameByFrameShowsWhatAWholeDrawShows) {
    const MeterDrawCase& c = GetParam();
    SignalTap swell{[](int64_t i, int ch) {
        const double t = static_cast<double>(i) / kRate;
        // The channels swing at 1.1 and 1.7 Hz, so the two bars of the level display soon move in
        // opposite directions and a repaint that followed just one would be caught.
        const double up = 0.5 + 0.5 * std::sin(2 * std::numbers::pi * (ch ? 1.1 : 1.7) * t);
        return sine(i, 1000, 0.9 * up * up);
    }};
    kit::MeterX m("MMMeterX1", {256, 8, c.size.width(), c.size.height()});
    kit::LevelX l("MMLevelX1", {418, 8, c.size.width(), c.size.height()});
    // Declared after both models and the tap, which therefore outlive it. Both models are built,
    // but the view is given just one.
    std::unique_ptr<ui::DisplayView> view;
    if (c.level) {
        l.vertical = c.vertical;
        l.decayMode = c.decayMode;
        l.point1 = 60;
        l.feed = &swell;
        view = std::make_unique<ui::LevelView>(l, nullptr);
    } else {
        m.channel = c.channel;
        m.caption = "VU";
        m.feed = &swell;
        view = std::make_unique<ui::MeterView>(m, nullptr);
    }
    view->refresh();
    view->resize(c.size);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    QApplication::processEvents();
    const int b = c.level ? l.bevel : m.bevel;
    const QRect faceArea(QPoint(b, b), view->faceSize());
    auto shown = [&] { return view->grab().toImage().copy(faceArea); };
    PaintLog log;
    view->installEventFilter(&log);
    QImage before = shown();
    int moved = 0;
    for (int f = 0; f < 120; ++f) {
        log.region = {};
        swell.end += 735;
        view->advance(1.0 / 60);
        QApplication::processEvents();
        const QRegion painted = log.region;
        const QImage after = shown();
        ASSERT_EQ(after, face(*view)) << "frame " << f;
        // Counts the frames in which something changed; the check after the loop keeps a picture
        // that stands still from passing the comparisons without testing them.
        moved += after != before;
        for (int y = 0; y < after.height(); ++y)
            for (int x = 0; x < after.width(); ++x)
                if (after.pixel(x, y) != before.pixel(x, y))
                    ASSERT_TRUE(painted.contains(QPoint(x + b, y + b))) << "frame " << f << " at " << x << "," << y;
        before = after;
    }
    EXPECT_GT(moved, 30) << "the picture hardly moved";
    // Destroys the view while the log that filters its events still exists; left to the end of the
    // scope, the log would go first.
    view.reset();
}

void PrintTo(const MeterDrawCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Kinds, MeterOverDraw,
                         ::testing::Values(MeterDrawCase{"VuLeft", false, 0, false, 0, QSize(163, 91)},
                                           MeterDrawCase{"VuRightSmall", false, 1, false, 0, QSize(90, 50)},
                                           MeterDrawCase{"LevelVertical", true, 0, true, 1, QSize(13, 91)},
                                           MeterDrawCase{"LevelHorizontalNoDecay", true, 0, false, 0, QSize(120, 13)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OscopeView, ASteadyToneStandsStill) {
    kit::OscopeX o("MMOscopeX1", {256, 8, 337, 91});
    o.gain = 3;
    // A period is 99.9 samples, which does not divide the 735 of a frame, so the wave starts at
    // another phase each time. A picture that stands still must therefore be lined up by the scope
    // itself.
    SignalTap tap{[](int64_t i, int) { return sine(i, 441.37, 0.5); }};
    o.feed = &tap;
    tap.setControl(kit::Connector::OscopeSlot, "MMOscopeX1");
    ui::OscopeView v(o, nullptr);
    v.refresh();
    run(v, tap, 0.2);
    QImage a = face(v);
    // 0.27 s is cut to 16 frames, 117.7 periods of the tone. Without lining up, the second trace
    // would be shifted by about 0.7 of a period.
    run(v, tap, 0.27);
    QImage b = face(v);
    int differ = 0, trace = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            trace += a.pixel(x, y) == pix(o.foregroundColor);
            // Counts a pixel that belongs to the trace in one picture but not in the other; one
            // that is lit in both adds nothing.
            differ += (a.pixel(x, y) == pix(o.foregroundColor)) != (b.pixel(x, y) == pix(o.foregroundColor));
        }
    EXPECT_GT(trace, 300);
    EXPECT_LT(differ, trace / 20) << "the same picture a quarter second later";
}

// ---- The displays in the window.

struct Window {
    // Declared before the window, so the controls that the window shows outlive it.
    testing_support::PlayerRig rig;
    std::unique_ptr<ui::MainWindow> window;
    explicit Window(const std::string& settings) : rig(settings) {
        window = std::make_unique<ui::MainWindow>(rig.painel.window, rig.painel.controls());
        window->show();
    }
    // Null if the control has no view or its view is not a display.
    ui::DisplayView* view(const kit::Control& c) { return dynamic_cast<ui::DisplayView*>(window->viewOf(&c)); }
    void play(const std::string& song) {
        // The answer has to be queued before the click on LoadSong, since the file chooser is
        // asked during that click.
        rig.chooser.answers.push_back({song});
        rig.painel.LoadSong.userClick();
        rig.painel.PLAY.userClick();
    }
};

// A TP.inf at the factory values with the given display selection.
std::string settingsWith(const fixtures::TempDir& dir, int display) {
    std::string path = dir.file("TP.inf");
    // Binary keeps each line end as the \r\n written here on every platform.
    std::ofstream f(path, std::ios::binary);
    for (int i = 0; i < 15; ++i) f << " 0 \r\n";
    f << " 32768 \r\n";
    for (int v : {8, 64, 40, 18, 1, 1, 1000, 20}) f << " " << v << " \r\n";
    for (int v : {3, 1, 1, 1}) f << " " << v << " \r\n";
    // The values carry no names, so their place in the file tells them apart: the selection is the
    // 29th line, after 15, 1, 8 and 4 others. A line added or dropped above would shift it.
    f << " " << display << " \r\n";
    for (int v : {0, 1, 1, 1, 0}) f << " " << v << " \r\n";
    f << " 2500 \r\n 0 \r\n" << dir.path() << "\r\n";
    // The stream closes as the function returns, so the file is complete before a caller opens it.
    return path;
}

std::string toneSong(const fixtures::TempDir& dir) {
    std::string song = dir.file("tone.wav");
    // Three seconds, longer than the playing time the tests below use, with the same tone on both
    // channels.
    fixtures::writeWav(song, fixtures::tone(44100 * 3, 2, 44100, 440.0, 0.4f), 2, 44100);
    return song;
}

TEST(DisplaysInTheWindow, OnlyTheShownDisplayRefreshesAndNothingRunsWhileMinimised) {
    fixtures::TempDir dir;
    // The folder is declared first so that it outlives the window and the player that use its
    // files.
    Window w(settingsWith(dir, 0));
    w.play(toneSong(dir));
    w.rig.clock.advance(500);
    auto& p = w.rig.painel;
    // The rig's clock moves the player and the sound, but the display's timer runs on real time,
    // so the loop has to run for a while too.
    QTest::qWait(150);
    EXPECT_TRUE(w.view(p.MMSpectrum1)->refreshing());
    EXPECT_GT(w.view(p.MMSpectrum1)->framesAnalysed(), 0);
    for (const kit::Control* c :
         std::initializer_list<const kit::Control*>{&p.MMMeterX1, &p.MMMeterX2, &p.MMLevelX1, &p.MMOscopeX1}) {
        EXPECT_FALSE(w.view(*c)->refreshing()) << c->name();
        EXPECT_EQ(w.view(*c)->framesAnalysed(), 0) << c->name() << " computed while hidden";
    }
    w.window->showMinimized();
    QTest::qWait(50);
    // Checked first, since a platform may not minimise the window; the checks inside would then
    // have nothing to test.
    if (w.window->isMinimized()) {
        EXPECT_FALSE(w.view(p.MMSpectrum1)->refreshing()) << "minimised";
        w.window->showNormal();
        QTest::qWait(50);
        EXPECT_TRUE(w.view(p.MMSpectrum1)->refreshing());
    }
    p.MMSwitchX1.userClick(2);
    // No events are processed after the click, so the timers must have changed hands within it.
    EXPECT_FALSE(w.view(p.MMSpectrum1)->refreshing());
    EXPECT_TRUE(w.view(p.MMOscopeX1)->refreshing());
}

TEST(DisplaysInTheWindow, StoredSelectionOneBringsUpTheMetersFedAndMoving) {
    fixtures::TempDir dir;
    Window w(settingsWith(dir, 1));
    auto& p = w.rig.painel;
    auto* left = dynamic_cast<ui::MeterView*>(w.view(p.MMMeterX1));
    auto* right = dynamic_cast<ui::MeterView*>(w.view(p.MMMeterX2));
    auto* level = dynamic_cast<ui::LevelView*>(w.view(p.MMLevelX1));
    ASSERT_TRUE(left && right && level);
    EXPECT_TRUE(left->refreshing() && right->refreshing() && level->refreshing());
    EXPECT_FALSE(w.view(p.MMSpectrum1)->refreshing());
    w.play(toneSong(dir));
    std::vector<double> needle;
    for (int f = 0; f < 20; ++f) {
        // The player's clock and the displays move by the same 17 ms, so the needle gets fresh
        // sound at the pace at which it is moved.
        w.rig.clock.advance(17);
        left->advance(0.017);
        right->advance(0.017);
        level->advance(0.017);
        needle.push_back(left->deflection());
    }
    // Compares the value after 340 ms with the one after about 100 ms, so the needle has to be
    // moving and not merely stand above zero.
    EXPECT_GT(needle.back(), needle[5]) << "the needle rises";
    EXPECT_GT(needle.back(), 0.3);
    EXPECT_NEAR(right->deflection(), left->deflection(), 0.01);
    EXPECT_GT(level->db(0), -20);
}

TEST(DisplaysInTheWindow, StoredSelectionTwoBringsUpTheScope) {
    fixtures::TempDir dir;
    Window w(settingsWith(dir, 2));
    auto& p = w.rig.painel;
    auto* scope = w.view(p.MMOscopeX1);
    ASSERT_TRUE(scope);
    EXPECT_TRUE(scope->refreshing());
    EXPECT_FALSE(w.view(p.MMSpectrum1)->refreshing());
    w.play(toneSong(dir));
    w.rig.clock.advance(300);
    scope->advance(0.017);
    QImage img = face(*scope);
    int off = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            off += img.pixel(x, y) == pix(p.MMOscopeX1.foregroundColor) && std::abs(y - img.height() / 2) > 10;
    EXPECT_GT(off, 100) << "the tone's wave, not a flat line";
}

}  // namespace

TEST(DisplayView, DozesWhenNothingIsHeardAndWakesWhenTheTapMovesAgain) {
    Analyser a;
    a.view->show();
    ASSERT_TRUE(a.view->refreshing());
    run(*a.view, a.tap, 0.5);
    ASSERT_FALSE(a.view->dozing());
    // The output stops: the picture falls to rest, then the timer stops.
    for (int f = 0; f < static_cast<int>((ui::DisplayView::kDozeAfterSeconds + 1) * 60); ++f) a.view->advance(1.0 / 60);
    EXPECT_TRUE(a.view->dozing());
    EXPECT_TRUE(a.view->refreshing()) << "still shown, only resting";
    const int64_t analysed = a.view->framesAnalysed();
    a.view->checkWake();
    EXPECT_TRUE(a.view->dozing()) << "the tap has not moved";
    QTest::qWait(100);
    EXPECT_EQ(a.view->framesAnalysed(), analysed) << "nothing computed while resting";
    // Sound again: the next time the loop wakes, the display refreshes.
    a.model.feed = &a.tap;
    a.tap.end += 735;
    // checkWake() is not called by hand here: the running loop has to notice the moved tap.
    QTest::qWait(100);
    EXPECT_FALSE(a.view->dozing());
    EXPECT_GT(a.view->framesAnalysed(), analysed);
}

TEST(DisplayView, DozesThroughTheSilenceAPausedOutputWritesAndWakesOnSound) {
    Analyser a;
    a.view->show();
    run(*a.view, a.tap, 0.5);
    SignalTap silent{[](int64_t, int) { return 0.0f; }};
    silent.end = a.tap.end;
    silent.setControl(kit::Connector::SpectrumSlot, "MMSpectrum1");
    a.model.feed = &silent;
    // Here the tap does move, unlike in the test above, so the view must judge by the samples and
    // not by the position alone.
    run(*a.view, silent, ui::DisplayView::kDozeAfterSeconds + 1);
    EXPECT_TRUE(a.view->dozing());
    silent.end += 44100;
    a.view->checkWake();
    EXPECT_TRUE(a.view->dozing()) << "more silence is no reason to wake";
    // The tone takes over at the position the silence reached, so the view sees the sound go on
    // and not jump back.
    a.tap.end = silent.end;
    a.model.feed = &a.tap;
    a.view->checkWake();
    EXPECT_FALSE(a.view->dozing());
}

namespace {

// Times this thread went to sleep (its voluntary context switches).
long sleepsOfThisThread() {
    std::ifstream f("/proc/thread-self/status");
    long n = 0;
    for (std::string line; std::getline(f, line);)
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) n = std::stol(line.substr(24));
    return n;
}

// A tap whose heard position moves with the real clock, as a playing output's does.
class LiveTap : public kit::Connector {
public:
    explicit LiveTap(SignalTap& inner) : inner_(inner) { clock_.start(); }
    void setControl(Slot s, const std::string& name) override { inner_.setControl(s, name); }
    std::string control(Slot s) const override { return inner_.control(s); }
    Heard heard(float* out, int frames) const override {
        // Starts a second into the sound, so the first read already has history, and adds 44.1
        // samples a millisecond: 10 ms make 441. Multiplying before dividing keeps the tenths.
        inner_.end = 44100 + clock_.elapsed() * 441 / 10;
        return inner_.heard(out, frames);
    }

private:
    // Not owned; its end is overwritten on each read, so a position that a test sets there does
    // not last while this tap is in use.
    SignalTap& inner_;
    QElapsedTimer clock_;
};

struct Pacing {
    std::vector<qint64> gapsMs;  // between frames, as the loop woke
    long sleeps = 0;             // of the loop's thread
    // Sorts the gaps in place, so their order in time is lost after the call. For an even number
    // it takes the upper of the two middle ones, and -1 stands for no gaps.
    qint64 medianGap() {
        std::sort(gapsMs.begin(), gapsMs.end());
        return gapsMs.empty() ? -1 : gapsMs[gapsMs.size() / 2];
    }
};

// The shown analyser on the running loop for `ms`, with a timer that wakes the
// loop every `otherMs` (0: nothing else), as the auto-mix tick does.
Pacing runLoop(Analyser& a, int otherMs, int ms) {
    LiveTap live(a.tap);
    a.model.feed = &live;
    a.view->show();
    QTest::qWait(50);
    Pacing out;
    QTimer other;
    other.setTimerType(Qt::PreciseTimer);
    // The slot does nothing: the timer is there just to wake the loop.
    QObject::connect(&other, &QTimer::timeout, [] {});
    if (otherMs > 0) other.start(otherMs);
    QElapsedTimer clock;
    clock.start();
    int64_t frames = a.view->framesAnalysed();
    qint64 last = -1;
    auto* dispatcher = QAbstractEventDispatcher::instance();
    auto seen = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [&] {
        // Most wake-ups may bring no frame; a gap is noted only when the count has moved since the
        // last look. The first frame sets the start and gives no gap.
        if (a.view->framesAnalysed() == frames) return;
        frames = a.view->framesAnalysed();
        qint64 now = clock.elapsed();
        if (last >= 0) out.gapsMs.push_back(now - last);
        last = now;
    });
    QEventLoop loop;  // not QTest::qWait, which sleeps 10 ms at a time
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    // Read right before the loop starts, so the sleeps of the waiting and setting up above are
    // left out.
    const long sleeps = sleepsOfThisThread();
    loop.exec();
    out.sleeps = sleepsOfThisThread() - sleeps;
    // The function connected holds references to locals of this call, so it must be gone before
    // they are.
    QObject::disconnect(seen);
    // live ends with this function, so the model gets the tap that lasts as long as the analyser.
    a.model.feed = &a.tap;
    return out;
}

}  // namespace

// On its own the display paces itself at 50 frames a second; while
// something else wakes the loop every 10 ms it draws on every other wake-up
// and adds none of its own. A frame that comes late or not at all shows as a
// long gap.
TEST(DisplayView, FramesComeWithTheLoopsWakeUpsAndOnTheirOwnWhenThereAreNone) {
    struct Case {
        int otherMs, lo, hi;  // the median gap between frames, in ms
    };
    for (Case c : {Case{0, 19, 21}, Case{10, 19, 21}})
        fixtures::onAQuietMachine([&](fixtures::Take& take) {
            SCOPED_TRACE(c.otherMs);
            Analyser a;
            // Time spent waiting for a CPU is taken as a difference across the run; more than 10
            // ms marks the take as held up, because late frames would then be the machine's doing.
            const double waited = fixtures::runQueueWaitMs();
            Pacing p = runLoop(a, c.otherMs, 1000);
            if (double ms = fixtures::runQueueWaitMs() - waited; ms > 10)
                take.heldUp = fixtures::busyMachine("the loop's thread waited " + std::to_string(ms) + " ms for a CPU");
            else
                take.heldUp = fixtures::busyMachine();
            // At 20 ms a frame a second gives about 50, so 20 gaps are enough for a median and
            // still leave room for slow starts.
            ASSERT_GT(p.gapsMs.size(), 20u) << "frames are drawn";
            EXPECT_LE(*std::max_element(p.gapsMs.begin(), p.gapsMs.end()), 120) << "no frame is missed for long";
            const qint64 median = p.medianGap();
            EXPECT_GE(median, c.lo);
            EXPECT_LE(median, c.hi);
            if (c.otherMs > 0)
                EXPECT_LT(p.sleeps, 1000 / c.otherMs * 5 / 4)
                    << "the display wakes the loop only when nothing else does";
            else
                EXPECT_LT(p.sleeps, static_cast<long>(p.gapsMs.size()) * 3 / 2 + 10) << "a wake-up a frame";
        });
}
