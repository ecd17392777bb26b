/*
 * Paints the LED-style controls (a lamp, a dot-matrix label, a segmented gauge and a seven-segment
 * spinner) and turns mouse, wheel and key input into calls on the model each view refers to.
 * Values and colours are read from the model at paint time. The label and the gauge also keep the
 * look they last reported, so that an unchanged one can be told apart from one that needs
 * painting. Timers drive the label's scrolling and the spinner's repeat while a button is held.
 */
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "ui/LedFont.h"
#include "ui/Paint.h"
#include "ui/Views.h"

namespace ui {

// ---- LedView

LedView::LedView(kit::LEDX& l, QWidget* parent) : ControlView(l, parent), l_(l) {
    // Qt does not clear the background of an opaque widget, so paintEvent has to cover the whole
    // rectangle itself; its first fill does that.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // An LED that reacts to a click is a toggle or a choice: Tab reaches it.
    if (l_.onClick) {
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
    }
}

void LedView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QColor lit = toQColor(l_.ledColor());
    p.fillRect(rect(), lit);
    // A sunken 2 px bezel; a glint along the top edge of the lens.
    drawBevel(p, rect(), 2, false, QColor(110, 110, 110));
    if (width() > 6 && height() > 6) {
        QColor glint = lit.lighter(150);
        glint.setAlpha(150);
        p.fillRect(QRect(3, 2, width() - 6, 1), glint);
    }
    paintFocusMark(p, rect());
}

void LedView::mouseReleaseEvent(QMouseEvent* e) {
    // The release has to land inside the widget, so dragging off before letting go cancels the
    // click.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) l_.userClick();
}

// Space or Enter on the LED with the keyboard is a click; the window does not
// see them, so Space does not also play or pause.
void LedView::keyPressEvent(QKeyEvent* e) {
    // The keypad's Enter arrives with KeypadModifier set; masking it out lets that key count as
    // unmodified.
    bool plain = (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (!l_.onClick || !plain || (e->key() != Qt::Key_Space && e->key() != Qt::Key_Return && e->key() != Qt::Key_Enter))
        return ControlView::keyPressEvent(e);
    // Repeats are accepted too, so they go no further, but only the first press clicks: holding
    // the key does not toggle the LED over and over.
    e->accept();
    if (!e->isAutoRepeat()) l_.userClick();
}

// ---- LedLabelView

LedLabelView::LedLabelView(kit::LEDLabelX& l, QWidget* parent) : ControlView(l, parent), l_(l) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(&scroll_, &QTimer::timeout, this, [this] {
        // The offset counts decoded characters, not UTF-8 bytes, and wraps at the caption's
        // length; an empty caption keeps it at 0 and avoids a modulo by zero.
        size_t n = decodeUtf8(l_.caption()).size();
        offset_ = n ? (offset_ + 1) % n : 0;
        if (lookChanged()) update();
    });
}

void LedLabelView::modelChanged() {
    // A new caption starts from its first character; other model changes leave a running scroll
    // where it is.
    if (l_.caption() != lastCaption_) {
        lastCaption_ = l_.caption();
        offset_ = 0;
    }
    if (l_.scrolling()) {
        int ms = std::max(20, l_.scrollSpeed);
        // Starting a running timer again would reset its countdown, so frequent model changes
        // could hold the text still. It is restarted only when stopped or when the speed differs.
        if (!scroll_.isActive() || scroll_.interval() != ms) scroll_.start(ms);
    } else {
        scroll_.stop();
        offset_ = 0;
    }
}

// Compares and records in one go: a second call with nothing altered in between returns false, so
// a caller that gets true has to see to the repaint. The tuple holds the model values that
// paintEvent draws from.
bool LedLabelView::lookChanged() {
    auto look = std::tuple(shownText(), l_.ledColor(), l_.inactiveColor, l_.numChars);
    if (look == look_) return false;
    look_ = std::move(look);
    return true;
}

std::u32string LedLabelView::shownText() const {
    std::u32string text = decodeUtf8(l_.caption());
    size_t cells = static_cast<size_t>(std::max(0, l_.numChars));
    std::u32string out;
    // With caption "ABC", offset 2 and five cells this gives "CABCA". Without scrolling the text
    // is cut to the cells available.
    if (l_.scrolling() && !text.empty()) {
        // The text runs round: the leading blanks make the gap between turns.
        for (size_t i = 0; i < cells; ++i) out.push_back(text[(offset_ + i) % text.size()]);
    } else {
        out = text.substr(0, std::min(cells, text.size()));
    }
    return out;
}

void LedLabelView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    // Dots are laid out on the screen's own pixels: at a desktop scale of 2
    // each dot is drawn with twice the pixels and a gap, not a stretched one.
    const qreal dpr = devicePixelRatioF();
    // From here on one unit is one device pixel, hence w and h are the widget's size multiplied by
    // the same ratio.
    p.scale(1.0 / dpr, 1.0 / dpr);
    const int w = qRound(width() * dpr), h = qRound(height() * dpr);
    int cells = std::max(1, l_.numChars);
    double cellW = static_cast<double>(w) / cells;
    // Square dots on a whole-pixel pitch, so small read-outs stay crisp.
    int pitch = std::max(1, std::min(static_cast<int>(cellW / 5.5), (h - 1) / 7));
    // Below a pitch of 3 the dots touch, as a gap would take half the dot or all of it.
    int dot = pitch >= 3 ? pitch - 1 : pitch;
    int glyphW = 5 * pitch, glyphH = 7 * pitch;
    int top = (h - glyphH) / 2;
    QColor on = toQColor(l_.ledColor()), off = toQColor(l_.inactiveColor);
    std::u32string text = shownText();
    for (int c = 0; c < cells; ++c) {
        // Cells beyond the text get the glyph of a space, so their unlit dots are still drawn.
        auto glyph = ledGlyph(c < static_cast<int>(text.size()) ? text[c] : U' ');
        // Each cell is placed from its exact fractional position, so rounding errors do not add up
        // along the row.
        int left = static_cast<int>(std::lround(c * cellW + (cellW - glyphW) / 2.0));
        for (int row = 0; row < 7; ++row)
            for (int col = 0; col < 5; ++col) {
                bool lit = glyph[row] & (0x10 >> col);
                p.fillRect(left + col * pitch, top + row * pitch, dot, dot, lit ? on : off);
            }
    }
}

void LedLabelView::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) l_.userClick();
}

// ---- LedGaugeView

LedGaugeView::LedGaugeView(kit::LEDGaugeX& g, QWidget* parent) : ControlView(g, parent), g_(g) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

bool LedGaugeView::lookChanged() {
    // Everything paintEvent takes from the model belongs in this list; a value left out could
    // change without being noticed here.
    std::vector<int> look{g_.progress(),
                          static_cast<int>(g_.bar1Color),
                          static_cast<int>(g_.bar2Color),
                          static_cast<int>(g_.inactive1Color),
                          static_cast<int>(g_.inactive2Color),
                          g_.point2};
    if (look == look_) return false;
    look_ = std::move(look);
    return true;
}

void LedGaugeView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    constexpr int seg = 3, gap = 1;
    // The last segment needs no gap after it, hence the added gap: 100 pixels hold 101 / 4 = 25
    // segments, which span 99.
    int n = std::max(1, (width() + gap) / (seg + gap));
    int left = (width() - (n * (seg + gap) - gap)) / 2;
    // Rounded to the nearest segment: progress 50 of 25 segments is 12.5 and lights 13.
    int lit = static_cast<int>(std::lround(g_.progress() * n / 100.0));
    for (int i = 0; i < n; ++i) {
        // A segment's middle decides its colour zone. With 25 segments, number 12 has its middle
        // at 50 percent and is the first in the second zone when point2 is 50.
        bool second = (i + 0.5) * 100.0 / n >= g_.point2;
        kit::Color c =
            i < lit ? (second ? g_.bar2Color : g_.bar1Color) : (second ? g_.inactive2Color : g_.inactive1Color);
        QRect r(left + i * (seg + gap), 1, seg, std::max(1, height() - 2));
        p.fillRect(r, toQColor(c));
        if (i < lit && r.height() >= 4)  // a lit segment glows at its top, so lit reads apart from unlit
            p.fillRect(r.left(), r.top(), seg, 1, toQColor(c).lighter(145));
    }
}

void LedGaugeView::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) g_.userClick();
}

// ---- LedSpinView

namespace {
constexpr int kDigitW = 13, kDigitH = 20, kDigitGap = 2, kSpinButtonW = 16;

// Segments a..g of each digit.
constexpr uint8_t kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
constexpr uint8_t kMinus = 0x40;

// Bit s of the mask lights seg[s], so the order of that array and the bits of the masks have to
// stay in step. Unlit segments are drawn as well, in the off colour.
void drawDigit(QPainter& p, QPointF o, uint8_t mask, const QColor& on, const QColor& off) {
    const double w = kDigitW, h = kDigitH, t = 1.3, g = 0.6;  // half thickness, gap at the joints
    auto hseg = [&](double y) {
        return QPolygonF{{QPointF(t + g, y), QPointF(2 * t + g, y - t), QPointF(w - 2 * t - g, y - t),
                          QPointF(w - t - g, y), QPointF(w - 2 * t - g, y + t), QPointF(2 * t + g, y + t)}};
    };
    auto vseg = [&](double x, double y0, double y1) {
        return QPolygonF{{QPointF(x, y0 + g), QPointF(x + t, y0 + t + g), QPointF(x + t, y1 - t - g),
                          QPointF(x, y1 - g), QPointF(x - t, y1 - t - g), QPointF(x - t, y0 + t + g)}};
    };
    const double top = t, mid = h / 2, bottom = h - t, l = t, r = w - t;
    const QPolygonF seg[7] = {hseg(top),    vseg(r, top, mid),    vseg(r, mid, bottom),
                              hseg(bottom), vseg(l, mid, bottom), vseg(l, top, mid),
                              hseg(mid)};
    p.setPen(Qt::NoPen);
    for (int s = 0; s < 7; ++s) {
        p.setBrush((mask >> s) & 1 ? on : off);
        p.drawPolygon(seg[s].translated(o));
    }
}
}  // namespace

LedSpinView::LedSpinView(kit::LEDSpinX& s, QWidget* parent) : ControlView(s, parent), s_(s) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::TabFocus);
    connect(&repeat_, &QTimer::timeout, this, [this] {
        // The first tick comes after the longer delay set by the press; from then on the steps
        // follow every 70 ms.
        repeat_.setInterval(70);
        step();
    });
}

QRect LedSpinView::upButton() const {
    int h = (height() - 4) / 2;
    return QRect(width() - 2 - kSpinButtonW, 2, kSpinButtonW, h);
}

QRect LedSpinView::downButton() const {
    QRect u = upButton();
    // Takes whatever height is left, so an odd pixel goes to the lower button: at height 25 the
    // upper one covers rows 2 to 11 and the lower one rows 12 to 22.
    return QRect(u.left(), u.bottom() + 1, kSpinButtonW, height() - 2 - (u.bottom() + 1));
}

void LedSpinView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    drawBevel(p, rect(), 2, false, QColor(120, 120, 120));
    QColor on = toQColor(s_.ledColor), off = toQColor(s_.inactiveColor);
    if (!isEnabled())  // dimmed, still legible
        on = QColor((on.red() + off.red()) / 3, (on.green() + off.green()) / 3, (on.blue() + off.blue()) / 3);
    // Unlit segments stay faint, as on a real read-out.
    QColor ghost = off;
    ghost.setAlpha(off.value() > 100 ? 70 : 160);

    int digits = std::max(1, s_.digits);
    int areaW = width() - 4 - kSpinButtonW;
    int digitsW = digits * kDigitW + (digits - 1) * kDigitGap;
    int x0 = 2 + (areaW - digitsW) / 2, y0 = (height() - kDigitH) / 2;
    if (s_.innerBevel) drawBevel(p, QRect(x0 - 3, y0 - 3, digitsW + 6, kDigitH + 6), 1, false, QColor(120, 120, 120));

    int v = s_.value();
    std::string text = std::to_string(std::abs(v));
    if (v < 0) text = "-" + text;
    // Too long a number keeps its rightmost characters: 1234 in three digits shows 234. A shorter
    // one is right-aligned, so 7 in three digits leaves two blank cells before it.
    if (static_cast<int>(text.size()) > digits) text = text.substr(text.size() - digits);
    int blank = digits - static_cast<int>(text.size());
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < digits; ++i) {
        uint8_t mask = 0;
        if (i >= blank) {
            char c = text[i - blank];
            mask = c == '-' ? kMinus : kSegments[c - '0'];
        }
        drawDigit(p, QPointF(x0 + i * (kDigitW + kDigitGap), y0), mask, on, ghost);
    }

    // The button strip.
    for (int k = 0; k < 2; ++k) {
        QRect b = k == 0 ? upButton() : downButton();
        bool pressed = held_ == (k == 0 ? 1 : -1);
        // Antialiasing is off for the straight edges, to keep them sharp, and on again for the
        // slanted sides of the arrow.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillRect(b, QColor(58, 60, 64));
        drawBevel(p, b, 1, !pressed, QColor(58, 60, 64));
        p.setRenderHint(QPainter::Antialiasing);
        QPointF c = QRectF(b).center() + (pressed ? QPointF(0.5, 0.5) : QPointF());
        double a = 3.5;
        QPolygonF tri = k == 0 ? QPolygonF{{c + QPointF(0, -a + 0.5), c + QPointF(a, a - 1), c + QPointF(-a, a - 1)}}
                               : QPolygonF{{c + QPointF(0, a - 0.5), c + QPointF(a, -a + 1), c + QPointF(-a, -a + 1)}};
        p.setPen(Qt::NoPen);
        p.setBrush(isEnabled() ? QColor(225, 228, 230) : QColor(110, 110, 110));
        p.drawPolygon(tri);
    }
    paintFocusMark(p, rect());
}

void LedSpinView::step() {
    if (held_ > 0)
        s_.userUp();
    else if (held_ < 0)
        s_.userDown();
}

void LedSpinView::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    QPoint pos = e->position().toPoint();
    // held_ is 1 for up, -1 for down and 0 for neither; step() and the pressed look of the buttons
    // both follow it, so it is set before either is needed.
    held_ = upButton().contains(pos) ? 1 : downButton().contains(pos) ? -1 : 0;
    if (!held_) return;
    update();
    // The first step happens at once, so a short click counts before the timer has fired. start()
    // also puts back the long delay that the last hold had shortened.
    step();
    repeat_.start(400);  // held: repeats after a pause
}

void LedSpinView::mouseReleaseEvent(QMouseEvent*) {
    repeat_.stop();
    held_ = 0;
    update();
}

void LedSpinView::wheelEvent(QWheelEvent* e) {
    int steps = wheelNotches(e);
    // At most one of these loops runs, depending on the sign of steps; each notch is a separate
    // model call.
    for (; steps > 0; --steps) s_.userUp();
    for (; steps < 0; ++steps) s_.userDown();
}

void LedSpinView::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Up) return s_.userUp();
    if (e->key() == Qt::Key_Down) return s_.userDown();
    ControlView::keyPressEvent(e);
}

}  // namespace ui
