/*
 * Draws three hand-operated controls, a slider, a notched lever switch and a turning knob, and
 * turns mouse, wheel and key input into calls on their kit models. Values live in the models:
 * painting reads them afresh, and the views keep just the state of a drag plus the slider's last
 * look. Drawing and pointer handling share the same geometry, so a change to one side must be
 * matched in the other. Slider input reaches its model as userPress, any userDrag, then
 * userRelease, whichever device it came from; the switch sends userClick and the knob userTurn.
 */
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "ui/Paint.h"
#include "ui/Views.h"

namespace ui {

// ---- SliderView

SliderView::SliderView(kit::SliderX& s, QWidget* parent) : ControlView(s, parent), s_(s) {
    // paintEvent fills the whole rectangle, so Qt need not clear it first; a paint that left
    // pixels out would show stale ones.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Tab reaches the slider but a click leaves the focus where it was, so using the mouse does
    // not take the keyboard from the window.
    setFocusPolicy(Qt::TabFocus);
}

// The position slider is told the song's place every tick; the thumb moves a
// pixel every second or so.
bool SliderView::lookChanged() {
    // thumbRect is already rounded to whole pixels, so values that put the thumb on the same pixel
    // compare equal: with a range of 240000 over a span of 200, one pixel is 1200 units. A
    // difference is stored as it is reported, so asking again at once gives false.
    auto look = std::tuple(thumbRect(), s_.color, s_.thumbColor, s_.grooveColor, s_.pressed(), s_.vertical);
    if (look == look_) return false;
    look_ = look;
    return true;
}

// The thumb's travel in pixels, at least 1 even when the thumb fills the control, because valueAt
// divides by it.
int SliderView::span() const { return std::max(1, s_.vertical ? height() - s_.thumbHeight : width() - s_.thumbWidth); }

// Places the thumb by the value's share of the range, clamped so that a value outside the limits
// rests at an end; an empty range counts as the minimum. Upright, height 120 and thumb 20 give a
// span of 100, so value 7 of 0 to 10 puts the thumb's top at 30.
QRect SliderView::thumbRect() const {
    int range = s_.maxValue() - s_.minValue();
    double frac = range > 0 ? static_cast<double>(s_.value() - s_.minValue()) / range : 0.0;
    frac = std::clamp(frac, 0.0, 1.0);
    int tw = std::min(s_.thumbWidth, width()), th = std::min(s_.thumbHeight, height());
    if (s_.vertical)  // the maximum is at the top
        return QRect((width() - tw) / 2, static_cast<int>(std::lround((1.0 - frac) * span())), tw, th);
    return QRect(static_cast<int>(std::lround(frac * span())), (height() - th) / 2, tw, th);
}

// The inverse of thumbRect, up to rounding. thumbPos is the thumb's leading edge, not the pointer,
// so callers take off grab_ first. With a span of 100 and a range of 0 to 50, edge 40 is value 20
// across but 30 upright, where the scale is flipped.
int SliderView::valueAt(int thumbPos) const {
    int range = s_.maxValue() - s_.minValue();
    double frac = std::clamp(static_cast<double>(thumbPos) / span(), 0.0, 1.0);
    if (s_.vertical) frac = 1.0 - frac;
    return s_.minValue() + static_cast<int>(std::lround(frac * range));
}

void SliderView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QColor body = toQColor(s_.color);
    p.fillRect(rect(), body);
    // Scale marks beside the groove, at every quarter.
    QColor mark = body.lightness() > 128 ? body.darker(150) : body.lighter(190);
    p.setPen(mark);
    for (int k = 0; k <= 4; ++k) {
        // Half a thumb in, so each mark meets the thumb's centre at that quarter: thumb 20 and
        // span 100 give 10, 35, 60, 85 and 110.
        int at = (s_.vertical ? s_.thumbHeight : s_.thumbWidth) / 2 + span() * k / 4;
        if (s_.vertical) {
            if (width() >= 16) {
                p.drawLine(1, at, 3, at);
                p.drawLine(width() - 4, at, width() - 2, at);
            }
        } else if (height() >= 14) {
            p.drawLine(at, 1, at, 3);
            p.drawLine(at, height() - 4, at, height() - 2);
        }
    }
    // The groove runs between the thumb's end positions.
    QColor groove = toQColor(s_.grooveColor);
    QRect g = s_.vertical ? QRect(width() / 2 - 2, s_.thumbHeight / 2 - 2, 4, span() + 4)
                          : QRect(s_.thumbWidth / 2 - 2, height() / 2 - 2, span() + 4, 4);
    p.fillRect(g, groove.darker(220));
    drawBevel(p, g, 1, false, groove);

    QRect t = thumbRect();
    QColor thumb = toQColor(s_.thumbColor);
    if (!isEnabled()) thumb = thumb.darker(130);
    QLinearGradient shade(t.topLeft(), s_.vertical ? t.bottomLeft() : t.topRight());
    shade.setColorAt(0, thumb.lighter(125));
    shade.setColorAt(1, thumb.darker(125));
    p.fillRect(t, shade);
    p.setPen(Qt::black);
    // A QPainter outline runs one pixel past the rectangle's right and bottom, hence the shrink.
    p.drawRect(t.adjusted(0, 0, -1, -1));
    drawBevel(p, t.adjusted(1, 1, -1, -1), 1, !s_.pressed(), thumb);
    // The grip line.
    p.setPen(thumb.darker(260));
    if (s_.vertical)
        p.drawLine(t.left() + 2, t.center().y(), t.right() - 2, t.center().y());
    else
        p.drawLine(t.center().x(), t.top() + 2, t.center().x(), t.bottom() - 2);
    paintFocusMark(p, rect());
}

// The model hears userPress before any new value. grab_ is the distance from the thumb's edge to
// the pointer: a press at 47 on a thumb starting at 40 keeps 7, so the thumb does not jump when
// the drag begins.
void SliderView::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    QPoint pos = e->position().toPoint();
    QRect t = thumbRect();
    int along = s_.vertical ? pos.y() : pos.x();
    dragging_ = true;
    s_.userPress();
    if (t.contains(pos)) {
        grab_ = along - (s_.vertical ? t.top() : t.left());
    } else {
        // A press on the groove brings the thumb's middle there.
        grab_ = (s_.vertical ? t.height() : t.width()) / 2;
        s_.userDrag(valueAt(along - grab_));
    }
    update();
}

void SliderView::mouseMoveEvent(QMouseEvent* e) {
    if (!dragging_) return;
    QPoint pos = e->position().toPoint();
    s_.userDrag(valueAt((s_.vertical ? pos.y() : pos.x()) - grab_));
}

// Letting go of another button leaves the drag running, so userRelease pairs with the left press
// that began it.
void SliderView::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !dragging_) return;
    dragging_ = false;
    s_.userRelease();
    update();
}

// Plays a whole press, drag and release, so the model sees a step as it sees a mouse drag. During
// a real drag it does nothing, since a second userPress would fall inside the first. The sum is
// clamped in 64 bits before narrowing: value 98 plus a step of 5 with maximum 100 gives 100.
void SliderView::stepBy(int steps) {
    if (steps == 0 || dragging_) return;
    s_.userPress();
    s_.userDrag(static_cast<int>(
        std::clamp<int64_t>(int64_t{s_.value()} + int64_t{steps} * s_.step(), s_.minValue(), s_.maxValue())));
    s_.userRelease();
}

// The same sequence for an absolute target; the clamp needs minValue to be no greater than
// maxValue.
void SliderView::moveTo(int value) {
    if (dragging_) return;
    s_.userPress();
    s_.userDrag(std::clamp(value, s_.minValue(), s_.maxValue()));
    s_.userRelease();
}

void SliderView::wheelEvent(QWheelEvent* e) { stepBy(wheelNotches(e)); }

// Up and Down as wheel notches; Left and Right are the window's (seeking).
void SliderView::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
        case Qt::Key_Up:
            return stepBy(1);
        case Qt::Key_Down:
            return stepBy(-1);
        case Qt::Key_PageUp:
            return stepBy(5);
        case Qt::Key_PageDown:
            return stepBy(-5);
        default:
            return ControlView::keyPressEvent(e);
    }
}

// ---- SwitchView

SwitchView::SwitchView(kit::SwitchX& s, QWidget* parent) : ControlView(s, parent), s_(s) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

namespace {
constexpr int kLeverH = 8;
}

// Spreads the notches evenly, keeping half a lever and a pixel free at either end. Height 60 with
// 3 positions gives 5, 30 and 55. One position or none gives the middle, which also avoids
// dividing by zero.
double SwitchView::notchY(int p) const {
    double m = kLeverH / 2.0 + 1;
    if (s_.positions <= 1) return height() / 2.0;
    return m + p * (height() - 2 * m) / (s_.positions - 1);
}

void SwitchView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QColor body = toQColor(s_.color);
    int cx = width() / 2;
    // The slot the lever runs in.
    int top = static_cast<int>(notchY(0)) - 3, bottom = static_cast<int>(notchY(std::max(0, s_.positions - 1))) + 3;
    QRect slot(cx - 3, top, 6, bottom - top + 1);
    p.fillRect(slot, QColor(8, 8, 8));
    drawBevel(p, slot.adjusted(-1, -1, 1, 1), 1, false, QColor(120, 120, 120));
    // Notches at every position, either side of the slot.
    for (int k = 0; k < s_.positions; ++k) {
        int y = static_cast<int>(std::lround(notchY(k)));
        p.setPen(QColor(150, 152, 156));
        p.drawLine(1, y, cx - 6, y);
        p.drawLine(cx + 6, y, width() - 2, y);
        p.setPen(QColor(20, 20, 20));
        p.drawLine(1, y + 1, cx - 6, y + 1);
        p.drawLine(cx + 6, y + 1, width() - 2, y + 1);
    }
    // The lever, a ridged cap in the switch's colour.
    int pos = std::clamp(s_.position(), 0, std::max(0, s_.positions - 1));
    int y = static_cast<int>(std::lround(notchY(pos)));
    QRect lever(2, y - kLeverH / 2, width() - 4, kLeverH);
    QColor cap = isEnabled() ? body : body.darker(140);
    QLinearGradient shade(lever.topLeft(), lever.bottomLeft());
    shade.setColorAt(0, cap.lighter(130));
    shade.setColorAt(1, cap.darker(150));
    p.fillRect(lever, shade);
    p.setPen(Qt::black);
    p.drawRect(lever.adjusted(0, 0, -1, -1));
    p.setPen(cap.darker(250));
    p.drawLine(lever.left() + 3, y, lever.right() - 3, y);
    paintFocusMark(p, rect());
}

// Acts on release, so leaving the control before letting go calls the click off. The nearest notch
// wins, the lower number on a tie. Clicking the current position still sends userClick, unlike
// moveBy.
void SwitchView::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint())) return;
    double y = e->position().y();
    int best = 0;
    for (int k = 1; k < s_.positions; ++k)
        if (std::abs(notchY(k) - y) < std::abs(notchY(best) - y)) best = k;
    s_.userClick(best);
}

// Stops at the ends rather than wrapping, and sends nothing if the position would not change: from
// 1, moving by 3 gives 0, and moving up again does nothing.
void SwitchView::moveBy(int positions) {
    if (positions == 0) return;
    // Position 0 is the top: turning up moves the lever up.
    int p = std::clamp(s_.position() - positions, 0, std::max(0, s_.positions - 1));
    if (p != s_.position()) s_.userClick(p);
}

void SwitchView::wheelEvent(QWheelEvent* e) { moveBy(wheelNotches(e)); }

void SwitchView::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Up) return moveBy(1);
    if (e->key() == Qt::Key_Down) return moveBy(-1);
    ControlView::keyPressEvent(e);
}

// ---- WheelView

namespace {
constexpr double kSweep = 270.0;  // degrees from zero to the maximum
// Clockwise from twelve o'clock: the sweep runs from -135 at lower left to 135 at lower right,
// with the halfway value straight up.
constexpr double kStartAngle = -135.0;

// Screen y grows downwards, hence the minus: 0 degrees is up and 90 is right.
QPointF onCircle(QPointF c, double r, double clockDeg) {
    double a = clockDeg * std::numbers::pi / 180.0;
    return c + QPointF(r * std::sin(a), -r * std::cos(a));
}
}  // namespace

WheelView::WheelView(kit::WheelX& w, QWidget* parent) : ControlView(w, parent), w_(w) {
    setCursor(Qt::OpenHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

// Measures the angle as onCircle takes it, within -180 to 180, so it jumps where the pointer
// passes straight below the centre; mouseMoveEvent undoes the jump.
double WheelView::angleAt(QPointF p) const {
    QPointF d = p - QRectF(rect()).center();
    return std::atan2(d.x(), -d.y()) * 180.0 / std::numbers::pi;
}

void WheelView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPointF c = QRectF(rect()).center();
    double outer = std::min(width(), height()) / 2.0 - 1.0;
    double knob = outer - 8.0;
    // Ticks round the knob; every fifth is longer.
    for (int k = 0; k <= 10; ++k) {
        double a = kStartAngle + kSweep * k / 10.0;
        bool big = k % 5 == 0;
        p.setPen(
            QPen(big ? QColor(235, 235, 235) : QColor(170, 172, 175), big ? 2.0 : 1.2, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(onCircle(c, big ? outer - 6.5 : outer - 5.0, a), onCircle(c, outer, a));
    }
    QColor body = toQColor(w_.color);
    if (!isEnabled()) body = body.darker(140);
    // Skirt, then the cap lit from the top left.
    p.setPen(QPen(QColor(10, 10, 10), 1.0));
    QRadialGradient skirt(c, knob);
    skirt.setColorAt(0.85, body.darker(180));
    skirt.setColorAt(1.0, body.darker(300));
    p.setBrush(skirt);
    p.drawEllipse(c, knob, knob);
    double cap = knob - 4.0;
    QRadialGradient face(c - QPointF(cap * 0.35, cap * 0.45), cap * 1.6);
    face.setColorAt(0, body.lighter(140));
    face.setColorAt(0.55, body);
    face.setColorAt(1, body.darker(200));
    p.setPen(QPen(body.darker(250), 1.0));
    p.setBrush(face);
    p.drawEllipse(c, cap, cap);
    // The handle dot.
    double frac = w_.maxValue > 0 ? static_cast<double>(w_.value()) / w_.maxValue : 0.0;
    QPointF h = onCircle(c, cap * 0.68, kStartAngle + kSweep * std::clamp(frac, 0.0, 1.0));
    QColor handle = toQColor(w_.handleColor);
    QRadialGradient dot(h - QPointF(1, 1), 4.5);
    dot.setColorAt(0, handle.lighter(160));
    dot.setColorAt(1, handle);
    p.setPen(QPen(handle.darker(250), 1.0));
    p.setBrush(dot);
    p.drawEllipse(h, 3.8, 3.8);
    paintFocusMark(p, rect());
}

void WheelView::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    dragging_ = true;
    acc_ = w_.value();
    lastAngle_ = angleAt(e->position());
    lastY_ = e->position().toPoint().y();
    // Grabbed by the rim it turns round; grabbed in the middle it follows the pointer up and down.
    QPointF d = e->position() - QRectF(rect()).center();
    // The same radius as the knob in paintEvent. In a 60 pixel square it is 21, so a grab 10.5
    // pixels or more from the centre is circular, and stays so until release.
    double knob = std::min(width(), height()) / 2.0 - 9.0;
    circular_ = std::hypot(d.x(), d.y()) >= knob * 0.5;
    setCursor(Qt::ClosedHandCursor);
}

// Adds each move's change to acc_ instead of mapping the pointer to a value, so grabbing the knob
// does not make it jump. Clamping acc_ lets a turn back from an end act at once, with no overshoot
// to unwind.
void WheelView::mouseMoveEvent(QMouseEvent* e) {
    if (!dragging_) return;
    QPointF pos = e->position();
    QPointF d = pos - QRectF(rect()).center();
    double a = angleAt(pos);
    // Close to the centre a tiny move swings the angle widely, so it adds nothing; lastAngle_
    // still follows, and the next counted move starts from there.
    if (circular_ && std::hypot(d.x(), d.y()) >= 4.0) {
        // The angle turned, unwrapped across six o'clock.
        double delta = a - lastAngle_;
        // Going from 170 to -170 gives -340, corrected to 20; with a maximum of 100 that adds
        // about 7.4.
        if (delta > 180) delta -= 360;
        if (delta < -180) delta += 360;
        acc_ += delta / kSweep * w_.maxValue;
    } else if (!circular_) {
        // Moving up raises the value, and 150 pixels cover the full range.
        acc_ += (lastY_ - pos.y()) * w_.maxValue / 150.0;
    }
    lastAngle_ = a;
    lastY_ = pos.toPoint().y();
    acc_ = std::clamp(acc_, 0.0, static_cast<double>(w_.maxValue));
    // The model gets a whole number while acc_ keeps the fraction; otherwise slow moves of under
    // half a unit would be lost.
    w_.userTurn(static_cast<int32_t>(std::lround(acc_)));
}

void WheelView::mouseReleaseEvent(QMouseEvent*) {
    dragging_ = false;
    setCursor(Qt::OpenHandCursor);
}

// Notches are ignored during a drag, because the next move would overwrite them from acc_.
void WheelView::turnBy(int notches) {
    if (notches == 0 || dragging_) return;
    // A full turn in ten notches unless the model says otherwise.
    int64_t step = w_.wheelStep > 0 ? w_.wheelStep : std::max(1, (w_.maxValue + 9) / 10);
    // With a maximum of 255 the default step is 26, so the tenth notch from zero is clamped from
    // 260 to 255.
    w_.userTurn(static_cast<int32_t>(std::clamp<int64_t>(w_.value() + notches * step, 0, w_.maxValue)));
}

void WheelView::wheelEvent(QWheelEvent* e) { turnBy(wheelNotches(e)); }

void WheelView::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Up) return turnBy(1);
    if (e->key() == Qt::Key_Down) return turnBy(-1);
    ControlView::keyPressEvent(e);
}

}  // namespace ui
