// The displays' frames put straight to a real X server (run under Xvfb by
// under_xvfb.sh): what the window shows is the newest frame after each frame,
// after another window has covered it, and where a widget lies over it.
#include <gtest/gtest.h>

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <string>

#include "kit/Controls.h"
#include "ui/DisplayViews.h"

namespace {

constexpr double kRate = 44100.0;

// A tap that plays a tone whose level rises with time, so every frame moves the bar.
class RisingTap : public kit::Connector {
public:
    void setControl(Slot s, const std::string& name) override { slots_[s] = name; }
    std::string control(Slot s) const override { return slots_[s]; }
    Heard heard(float* out, int frames) const override {
        int n = static_cast<int>(std::min<int64_t>(frames, end));
        for (int i = 0; i < n; ++i) {
            const int64_t k = end - n + i;
            const double level = std::min(0.9, 0.002 * std::pow(1.25, static_cast<double>(end) / 735.0));
            const float v = static_cast<float>(level * std::sin(2 * std::numbers::pi * 4 * kRate / 64 * k / kRate));
            out[2 * i] = out[2 * i + 1] = v;
        }
        return {n, end};
    }
    int64_t end = 0;

private:
    std::string slots_[SlotCount];
};

// Paints itself blue without saying it is opaque, as most widgets do: Qt then
// does not count it as hiding what lies under it.
struct Blue : QWidget {
    using QWidget::QWidget;
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::blue); }
};

struct Paints : QObject {
    int count = 0;
    QRegion region;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            ++count;
            region += static_cast<QPaintEvent*>(e)->region();
        }
        return false;
    }
};

// A window holding the analyser as designed at (20, 30), its frames drawn by
// hand (the view's own refresh off, as the tap is not attached).
struct Rig {
    // The model outlives the window, and so the view in it.
    kit::SpectrumX model{"MMSpectrum1", {20, 30, 337, 91}};
    RisingTap tap;
    Paints paints;
    QWidget window;
    ui::SpectrumView* view;
    Rig() {
        model.feed = &tap;
        window.setGeometry(50, 50, 400, 160);
        window.setAutoFillBackground(true);
        view = new ui::SpectrumView(model, &window);
        view->refresh();
        window.show();
        view->installEventFilter(&paints);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        settle();
    }
    void frame() {
        tap.end += 735;
        view->advance(1.0 / 60);
        QApplication::processEvents();
    }
    // Until Qt has nothing left to paint: no paint for 100 ms (at most 5 s, on a loaded machine).
    void settle() {
        int quiet = 0, last = paints.count;
        for (int i = 0; i < 250 && quiet < 5; ++i) {
            QApplication::processEvents();
            QTest::qWait(20);
            quiet = paints.count == last ? quiet + 1 : 0;
            last = paints.count;
        }
    }
    QRect faceOnWindow() const {
        const int b = model.bevel;
        return QRect(view->pos() + QPoint(b, b), view->faceSize());
    }
    // What the X server holds for the window, where the face is: read from the
    // window itself on Qt's connection, so after every request sent before.
    // (Qt's grabWindow reads the root, which a compositing manager paints from
    // the windows later, on its own time.)
    QImage onScreen(QRect r) const {
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        xcb_connection_t* c = x11->connection();
        std::unique_ptr<xcb_get_image_reply_t, decltype(&free)> reply(
            xcb_get_image_reply(c,
                                xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, static_cast<xcb_window_t>(window.winId()),
                                              static_cast<int16_t>(r.x()), static_cast<int16_t>(r.y()),
                                              static_cast<uint16_t>(r.width()), static_cast<uint16_t>(r.height()), ~0u),
                                nullptr),
            &free);
        if (!reply || xcb_get_image_data_length(reply.get()) < r.width() * r.height() * 4) return {};
        QImage img(r.size(), QImage::Format_RGB32);
        const auto* px = reinterpret_cast<const uint32_t*>(xcb_get_image_data(reply.get()));
        for (int y = 0; y < r.height(); ++y)
            for (int x = 0; x < r.width(); ++x) img.setPixel(x, y, 0xFF000000u | px[y * r.width() + x]);
        return img;
    }
    QImage face() const {
        QImage img(view->faceSize(), QImage::Format_RGB32);
        view->render(img);
        return img;
    }
};

TEST(ScreenPut, FramesReachTheScreenWithoutAPaint) {
    Rig rig;
    rig.frame();  // the first frame of a shown view is painted whole, through Qt
    rig.settle();
    rig.paints.count = 0;
    for (int f = 0; f < 20; ++f) {
        rig.frame();
        ASSERT_EQ(rig.onScreen(rig.faceOnWindow()), rig.face()) << "frame " << f;
    }
    EXPECT_EQ(rig.paints.count, 0) << "the frames went past Qt's repaint";
}

// Qt answers an expose from its backing store, which still holds the frame it
// painted last: the newest one must come back instead.
TEST(ScreenPut, AnExposeShowsTheNewestFrame) {
    Rig rig;
    rig.frame();
    rig.settle();
    for (int f = 0; f < 20; ++f) rig.frame();
    const QImage newest = rig.face();
    QWidget cover;
    QPalette red;
    red.setColor(QPalette::Window, Qt::red);
    cover.setPalette(red);
    cover.setAutoFillBackground(true);
    cover.setWindowFlags(Qt::X11BypassWindowManagerHint);
    cover.setGeometry(rig.window.geometry());
    cover.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&cover));
    rig.settle();
    cover.hide();
    // The expose may take a while to come back on a loaded machine.
    QImage shown;
    for (int i = 0; i < 250 && shown != newest; ++i) {
        QTest::qWait(20);
        shown = rig.onScreen(rig.faceOnWindow());
    }
    EXPECT_EQ(shown, newest);
}

// A widget over the display keeps its pixels, whether it is stacked above the
// display or is a child of it; the display shows its newest frame everywhere
// else, and goes through Qt only under the widget.
class WidgetOver : public ::testing::TestWithParam<bool> {};

TEST_P(WidgetOver, KeepsItsPixels) {
    const bool child = GetParam();
    Rig rig;
    const QRect face = rig.faceOnWindow();
    const QRect onWindow(face.x() + 10, face.y() + 10, 60, 40);  // over the rising bar
    Blue over(child ? static_cast<QWidget*>(rig.view) : &rig.window);
    over.setGeometry(child ? onWindow.translated(-rig.view->pos()) : onWindow);
    over.show();
    over.raise();
    rig.settle();
    rig.frame();
    rig.settle();
    rig.paints.region = {};
    for (int f = 0; f < 20; ++f) rig.frame();
    rig.settle();
    const QRect overInView = onWindow.translated(-rig.view->pos());
    EXPECT_FALSE(rig.paints.region.isEmpty()) << "the bar moved under the widget too";
    EXPECT_TRUE((rig.paints.region - overInView).isEmpty()) << "only what lies under the widget goes through Qt";
    QImage screen = rig.onScreen(face);
    QImage expected = rig.face();
    const QRect overInFace = onWindow.translated(-face.topLeft());
    int wrongUnder = 0, wrongElsewhere = 0;
    for (int y = 0; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x) {
            if (overInFace.contains(x, y))
                wrongUnder += screen.pixel(x, y) != QColor(Qt::blue).rgb();
            else
                wrongElsewhere += screen.pixel(x, y) != expected.pixel(x, y);
        }
    EXPECT_EQ(wrongUnder, 0) << "the widget on top was drawn over";
    EXPECT_EQ(wrongElsewhere, 0) << "the display around it is not the newest frame";
}

INSTANTIATE_TEST_SUITE_P(ScreenPut, WidgetOver, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "ChildOfTheDisplay" : "Sibling"); });

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::printf("needs an X server (run through under_xvfb.sh)\n");
        return 1;
    }
    return RUN_ALL_TESTS();
}
