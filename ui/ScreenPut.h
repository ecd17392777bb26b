#pragma once
// A display's frames sent straight to the X server. Through Qt a frame's few
// changed rectangles cost a posted update, a painter on the backing store, a
// copy into it and a flush from it: more than the drawing and the analysis
// together. Here they go out as one PutImage each, from the display's own
// picture, on Qt's connection (so in order with Qt's own requests).
//
// Only where the picture on screen is exactly the pixels put: X11, no scaling,
// a 24- or 32-bit window that Qt flushes as a plain raster surface (not
// composed with OpenGL), and CORVANE_DISPLAY_THROUGH_QT not set to 1.
// Anywhere else, and where another widget lies over the display (a child of
// its own, the VU group's level bar over the left meter), the caller repaints
// through Qt as before. Qt's backing store then holds an older frame for the display; it is
// shown again only when the window is exposed, and an expose repaints the
// display through Qt.

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QRegion>
#include <cstdint>
#include <vector>

class QWidget;
class QWindow;
struct xcb_connection_t;

namespace ui {

class ScreenPut : public QObject {
public:
    explicit ScreenPut(QWidget& view);
    ~ScreenPut() override;
    // Sends `rects` (the view's coordinates) of `picture`, which the view
    // shows with its top-left at `origin`. Returns what it could not send:
    // the caller repaints that through Qt.
    QRegion put(const QImage& picture, QPoint origin, const QRegion& rects);
    // Whether put() may send anything at all (X11, not scaled); tests use it.
    bool available() const;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    bool ready(QWidget& top);
    QRegion coveredBySiblings() const;
    void release();
    QWidget& view_;
    xcb_connection_t* conn_ = nullptr;
    QWindow* watched_ = nullptr;
    uint32_t window_ = 0, gc_ = 0;
    uint8_t depth_ = 0;
    bool usable_ = false;  // window_ takes 32-bit little-endian pixels
    std::vector<uint32_t> rows_;
};

}  // namespace ui
