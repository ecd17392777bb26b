#include "ui/ScreenPut.h"

#include <QEvent>
#include <QGuiApplication>
#include <QSurface>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstring>
#include <memory>

#if CORVANE_SCREEN_PUT_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

namespace ui {

#if CORVANE_SCREEN_PUT_XCB
namespace {
xcb_connection_t* x11Connection() {
    if (qEnvironmentVariableIntValue("CORVANE_DISPLAY_THROUGH_QT")) return nullptr;  // the user's choice, and A/B
#if QT_CONFIG(xcb)
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) return x11->connection();
#endif
    return nullptr;
}
}  // namespace

ScreenPut::ScreenPut(QWidget& view) : QObject(&view), view_(view), conn_(x11Connection()) {}

ScreenPut::~ScreenPut() {
    if (watched_) watched_->removeEventFilter(this);
    release();
}

void ScreenPut::release() {
    if (conn_ && gc_) xcb_free_gc(conn_, gc_);
    gc_ = 0;
    window_ = 0;
    usable_ = false;
}

bool ScreenPut::available() const { return conn_ && view_.devicePixelRatioF() == 1.0; }

// The window's depth and the server's pixel layout, looked up once per window
// (one round trip), and a GC of our own for it.
bool ScreenPut::ready(QWidget& top) {
    const auto id = static_cast<uint32_t>(top.internalWinId());
    if (!id) return false;
    if (QWindow* handle = top.windowHandle(); handle != watched_) {
        if (watched_) watched_->removeEventFilter(this);
        watched_ = handle;
        if (watched_) watched_->installEventFilter(this);
    }
    if (id == window_) return usable_;
    release();
    window_ = id;
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&free)> geo(
        xcb_get_geometry_reply(conn_, xcb_get_geometry(conn_, id), nullptr), &free);
    if (!geo) return false;
    const xcb_setup_t* setup = xcb_get_setup(conn_);
    bool layout = false;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
        if (it.data->depth == geo->depth) layout = it.data->bits_per_pixel == 32;
    // Qt's RGB32 is 0xffRRGGBB: the server's own order for a 24-bit TrueColor
    // window, and opaque in a 32-bit one.
    if (!layout || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST || (geo->depth != 24 && geo->depth != 32))
        return false;
    depth_ = geo->depth;
    gc_ = xcb_generate_id(conn_);
    const uint32_t noExposures = 0;
    xcb_create_gc(conn_, gc_, id, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    usable_ = true;
    return true;
}

// Where widgets lie over the view (the view's coordinates): its own children,
// and widgets stacked above it or above one of its ancestors. X would not know
// to leave their pixels alone. Each frame: most of the window's widgets are
// ruled out by a rectangle test.
QRegion ScreenPut::coveredBySiblings() const {
    QRegion covered;
    const QRect area = view_.rect();
    for (const QObject* kid : view_.children())
        if (kid->isWidgetType()) {
            const auto* w = static_cast<const QWidget*>(kid);
            if (!w->isWindow() && w->isVisible() && w->geometry().intersects(area)) covered += w->geometry();
        }
    const QWidget* w = &view_;
    QPoint offset;  // from w's parent to the view
    while (!w->isWindow() && w->parentWidget()) {
        const QWidget* parent = w->parentWidget();
        offset -= w->pos();
        const QObjectList& kids = parent->children();
        auto it = std::find(kids.begin(), kids.end(), w);
        for (++it; it != kids.end(); ++it) {
            if (!(*it)->isWidgetType()) continue;
            const auto* sib = static_cast<const QWidget*>(*it);
            if (sib->isWindow() || !sib->isVisible()) continue;
            const QRect over = sib->geometry().translated(offset) & area;
            if (!over.isEmpty()) covered += over;
        }
        w = parent;
    }
    return covered;
}

QRegion ScreenPut::put(const QImage& picture, QPoint origin, const QRegion& rects) {
    if (!available() || picture.format() != QImage::Format_RGB32) return rects;
    QWidget* top = view_.window();
    // Qt flushes a raster window's backing store with the same requests; one
    // it composes (OpenGL beside the widgets) it draws over with its own.
    QWindow* handle = top ? top->windowHandle() : nullptr;
    if (!handle || handle->surfaceType() != QSurface::RasterSurface || !handle->isExposed() || !ready(*top))
        return rects;
    // Under another widget Qt paints the view and then that widget over it.
    const QRegion covered = rects & coveredBySiblings();
    const QRegion shown = (rects - covered) & view_.visibleRegion() & QRect(origin, picture.size());
    const QPoint at = view_.mapTo(top, QPoint(0, 0));
    // One request holds at most this many bytes of pixels.
    const size_t room = static_cast<size_t>(xcb_get_maximum_request_length(conn_)) * 4 - 32;
    for (const QRect& r : shown) {
        const int w = r.width();
        const int perRequest = std::max(1, static_cast<int>(room / (static_cast<size_t>(w) * 4)));
        for (int y0 = r.top(); y0 <= r.bottom(); y0 += perRequest) {
            const int h = std::min(perRequest, r.bottom() + 1 - y0);
            rows_.resize(static_cast<size_t>(w) * h);
            for (int y = 0; y < h; ++y) {
                const auto* src = reinterpret_cast<const uint32_t*>(picture.constScanLine(y0 + y - origin.y()));
                std::memcpy(rows_.data() + static_cast<size_t>(y) * w, src + (r.left() - origin.x()),
                            static_cast<size_t>(w) * 4);
            }
            xcb_put_image(conn_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, gc_, static_cast<uint16_t>(w),
                          static_cast<uint16_t>(h), static_cast<int16_t>(at.x() + r.left()),
                          static_cast<int16_t>(at.y() + y0), 0, depth_, static_cast<uint32_t>(rows_.size() * 4),
                          reinterpret_cast<const uint8_t*>(rows_.data()));
        }
    }
    if (!shown.isEmpty()) xcb_flush(conn_);
    return covered;
}

#else
// Built without libxcb: every frame goes through Qt.
ScreenPut::ScreenPut(QWidget& view) : QObject(&view), view_(view) {}
ScreenPut::~ScreenPut() = default;
void ScreenPut::release() {}
bool ScreenPut::available() const { return false; }
bool ScreenPut::ready(QWidget&) { return false; }
QRegion ScreenPut::coveredBySiblings() const { return {}; }
QRegion ScreenPut::put(const QImage&, QPoint, const QRegion& rects) { return rects; }
#endif

// Qt answers an expose from its backing store, which may hold an older frame
// of the view: the view is painted into it first, so what Qt flushes is the
// newest frame (a compositing manager exposes the window as it redirects it,
// and an update after the flush would show the old frame for a moment).
bool ScreenPut::eventFilter(QObject* watched, QEvent* e) {
    if (watched != watched_ || e->type() != QEvent::Expose) return false;
    if (watched_->isExposed() && view_.isVisible())
        view_.repaint();
    else
        view_.update();
    return false;
}

}  // namespace ui
