/*
 * Shows kit controls as Qt widgets and passes the user's input back to them. createView picks the
 * widget class for a control. The ControlView base watches that control, and each notification
 * runs refresh, which copies place, enabled state, tooltip and visibility into the widget and lets
 * the derived class catch up through modelChanged. Painting reads captions, colours and the
 * selected row straight from the control; mouse and key handlers call its user functions instead
 * of changing that state here.
 */
#include "ui/Views.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "ui/Accessible.h"
#include "ui/Artwork.h"
#include "ui/DisplayViews.h"
#include "ui/Paint.h"

namespace ui {

// ---- ControlView

ControlView::ControlView(kit::Control& c, QWidget* parent)
    : QWidget(parent), control_(c), watchId_(c.watch([this] { refresh(); })) {
    setObjectName(QString::fromStdString(c.name()));
}

// The watch's callback captures this, so it has to be removed before the view goes. The control is
// used here too and must therefore outlive its view.
ControlView::~ControlView() { control_.unwatch(watchId_); }

int ControlView::wheelNotches(QWheelEvent* e) {
    wheelRest_ += e->angleDelta().y();
    // A notch is 120 units, and fine wheels send less at a time, so the remainder is carried over.
    // Three steps of 50 give 0, 0, then 150 / 120 = 1 with 30 left. Division rounds towards zero,
    // so three steps of -50 give -1 with -30 left.
    int notches = wheelRest_ / 120;
    wheelRest_ -= notches * 120;
    e->accept();
    return notches;
}

void ControlView::paintFocusMark(QPainter& p, const QRect& r) const {
    if (!hasFocus()) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setBrush(Qt::NoBrush);
    // Dark under light dots: seen on the pale faces and on the dark ones.
    p.setPen(QPen(QColor(0, 0, 0), 1));
    // With a one-pixel pen drawRect covers one pixel more than the rectangle's width and height,
    // hence the -1 that keeps the frame inside r.
    p.drawRect(r.adjusted(0, 0, -1, -1));
    p.setPen(QPen(QColor(255, 255, 120), 1, Qt::DotLine));
    p.drawRect(r.adjusted(0, 0, -1, -1));
    p.restore();
}

QRect ControlView::placement() const {
    const kit::Rect& r = control_.rect();
    return QRect(r.left, r.top, r.width, r.height);
}

void ControlView::refresh() {
    QRect g = placement();
    // The setters here run only on a difference, so a notification that changes nothing costs no
    // layout or repaint. Geometry comes before modelChanged, because the list box fits its scroll
    // bar to the new height there.
    if (g != geometry()) setGeometry(g);
    if (control_.enabled() != isEnabled()) setEnabled(control_.enabled());
    QString tip = shownToolTip(control_);
    if (tip != toolTip()) setToolTip(tip);
    modelChanged();
    // isHidden is the widget's own hidden flag, not whether it can be seen at the moment, so a
    // hidden parent does not disturb the comparison. Equal values mean that widget and control
    // disagree.
    if (control_.visible() == isHidden()) setVisible(control_.visible());
    // A move, a resize, showing and enabling repaint by themselves.
    if (lookChanged()) update();
    // Comes last, when the widget already carries the new state.
    tellAccessibleChange(*this);
}

QString shownToolTip(const kit::Control& c) {
    if (c.toolTip().empty()) return {};
    // The tip's text itself is the look-up key, with its blanks intact; trimming happens only
    // after the look-up.
    return QCoreApplication::translate("Tooltip", c.toolTip().c_str()).trimmed();
}

// The first cast that fits wins, so a class derived from another one in this chain must be tested
// before its base. Returns null for a control of a kind not listed; otherwise the parent widget
// owns the view.
ControlView* createView(kit::Control& c, QWidget* parent) {
    ControlView* v = nullptr;
    if (auto* b = dynamic_cast<kit::CommandButton*>(&c))
        v = new ButtonView(*b, parent);
    else if (auto* l = dynamic_cast<kit::ListBox*>(&c))
        v = new ListBoxView(*l, parent);
    else if (auto* lb = dynamic_cast<kit::Label*>(&c))
        v = new LabelView(*lb, parent);
    else if (auto* im = dynamic_cast<kit::Image*>(&c))
        v = new ImageView(*im, parent);
    else if (auto* ln = dynamic_cast<kit::Line*>(&c))
        v = new LineView(*ln, parent);
    else if (auto* led = dynamic_cast<kit::LEDX*>(&c))
        v = new LedView(*led, parent);
    else if (auto* ll = dynamic_cast<kit::LEDLabelX*>(&c))
        v = new LedLabelView(*ll, parent);
    else if (auto* g = dynamic_cast<kit::LEDGaugeX*>(&c))
        v = new LedGaugeView(*g, parent);
    else if (auto* sp = dynamic_cast<kit::LEDSpinX*>(&c))
        v = new LedSpinView(*sp, parent);
    else if (auto* sl = dynamic_cast<kit::SliderX*>(&c))
        v = new SliderView(*sl, parent);
    else if (auto* sw = dynamic_cast<kit::SwitchX*>(&c))
        v = new SwitchView(*sw, parent);
    else if (auto* wh = dynamic_cast<kit::WheelX*>(&c))
        v = new WheelView(*wh, parent);
    else if (auto* pn = dynamic_cast<kit::PanelX*>(&c))
        v = new PanelView(*pn, parent);
    else if (auto* sp = dynamic_cast<kit::SpectrumX*>(&c))
        v = new SpectrumView(*sp, parent);
    else if (auto* m = dynamic_cast<kit::MeterX*>(&c))
        v = new MeterView(*m, parent);
    else if (auto* lv = dynamic_cast<kit::LevelX*>(&c))
        v = new LevelView(*lv, parent);
    else if (auto* o = dynamic_cast<kit::OscopeX*>(&c))
        v = new OscopeView(*o, parent);
    // The first refresh waits until the view is fully built: while the base constructor runs,
    // overrides of placement and modelChanged in the derived class cannot be reached yet.
    if (v) v->refresh();
    return v;
}

// ---- ButtonView

ButtonView::ButtonView(kit::CommandButton& b, QWidget* parent) : ControlView(b, parent), b_(b) {
    // Qt does not clear the background of an opaque widget, so paintEvent has to cover every
    // pixel; its first fillRect does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::PointingHandCursor);
    // Reached with Tab only: a mouse click leaves Space to play and pause.
    setFocusPolicy(Qt::TabFocus);
}

void ButtonView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QColor face = toQColor(b_.backColor());
    // Dragging off a held button raises it again, and dragging back sinks it, without ending the
    // press.
    bool sunken = down_ && inside_;
    p.fillRect(rect(), face);
    // Outer black rim, then the raised (or pressed) bevel.
    p.setPen(QColor(0, 0, 0));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    drawBevel(p, rect().adjusted(1, 1, -1, -1), 2, !sunken, face);
    QRect inner = rect().adjusted(3, 3, -3, -3);
    if (sunken) inner.translate(1, 1);
    p.setClipRect(rect().adjusted(2, 2, -2, -2));

    QPixmap pic = artwork(b_.picture(), devicePixelRatioF());
    QString caption = QString::fromStdString(b_.caption());
    QRect textArea = inner;
    if (!pic.isNull()) {
        // A picture wider than the button shrinks to it, keeping its shape; one
        // only taller is centred, its transparent margins cut.
        QSize s = pic.deviceIndependentSize().toSize();
        // A caption reserves 12 pixels of height below the picture. Without one the whole button
        // counts and only width forces a scale: on a 30 by 20 button a 60 by 24 picture becomes 30
        // by 12, while a 30 by 24 one keeps its size and the clip cuts its top and bottom.
        QSize room = caption.isEmpty() ? rect().size() : inner.size() - QSize(0, 12);
        if (s.width() > room.width() || (!caption.isEmpty() && s.height() > room.height()))
            s.scale(room, Qt::KeepAspectRatio);
        QRect target(QPoint(0, 0), s);
        target.moveCenter(rect().center() + QPoint(sunken ? 1 : 0, sunken ? 1 : 0));
        if (!caption.isEmpty()) target.moveTop(inner.top());
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        if (!isEnabled()) p.setOpacity(0.35);
        p.drawPixmap(target, pic);
        p.setOpacity(1.0);
        // The caption is centred in what remains below the picture, not in the whole button.
        textArea.setTop(target.bottom());
    }
    if (!caption.isEmpty()) {
        p.setFont(toQFont(b_.font));
        // Captions are dark on light faces and light on dark ones.
        QColor ink = 0.299 * face.red() + 0.587 * face.green() + 0.114 * face.blue() > 140 ? QColor(0, 0, 0)
                                                                                           : QColor(255, 255, 255);
        // A disabled caption is drawn twice, a lighter copy one pixel down and right beneath a
        // darker one, which makes it look engraved.
        if (!isEnabled()) {
            p.setPen(face.lighter(160));
            p.drawText(textArea.translated(1, 1), Qt::AlignCenter, caption);
            ink = face.darker(170);
        }
        p.setPen(ink);
        p.drawText(textArea, Qt::AlignCenter, caption);
    }
    p.setClipping(false);
    paintFocusMark(p, rect().adjusted(3, 3, -3, -3));
}

// The button with the keyboard takes Space and Enter as one click; the window
// does not see them, so Space does not also play or pause.
void ButtonView::keyPressEvent(QKeyEvent* e) {
    // Enter on the number pad carries the keypad modifier, so that one is ignored. Any other
    // modifier sends the key on to QWidget and so to the parent.
    bool plain = (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (!plain || (e->key() != Qt::Key_Space && e->key() != Qt::Key_Return && e->key() != Qt::Key_Enter))
        return QWidget::keyPressEvent(e);
    e->accept();
    // Repeats are accepted but do nothing: a held key clicks once, and its repeats do not reach
    // the window either.
    if (!e->isAutoRepeat()) click();
}

// Gives the control the same press, release and click sequence as a mouse click inside the button.
void ButtonView::click() {
    b_.userPress();
    b_.userRelease();
    b_.userClick();
}

void ButtonView::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    down_ = inside_ = true;
    update();
    b_.userPress();
}

void ButtonView::mouseMoveEvent(QMouseEvent* e) {
    if (!down_) return;
    bool in = rect().contains(e->position().toPoint());
    if (in != inside_) {
        inside_ = in;
        update();
    }
}

void ButtonView::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !down_) return;
    // Cleared before userRelease and userClick run, so whatever they start already finds the
    // button up.
    down_ = false;
    bool in = rect().contains(e->position().toPoint());
    update();
    b_.userRelease();
    // Letting go outside cancels the click, but the release is still reported, so each userPress
    // is paired with one.
    if (in) b_.userClick();
}

// ---- ListBoxView

namespace {
constexpr int kListBorder = 2;
constexpr int kScrollWidth = 15;
}  // namespace

ListBoxView::ListBoxView(kit::ListBox& l, QWidget* parent)
    : ControlView(l, parent), l_(l), bar_(new QScrollBar(Qt::Vertical, this)) {
    setFocusPolicy(Qt::StrongFocus);
    bar_->setAccessibleName(QCoreApplication::translate("Accessible", "Rows"));
    bar_->hide();
    connect(bar_, &QScrollBar::valueChanged, this, [this] { update(); });
}

int ListBoxView::rowHeight() const { return QFontMetrics(toQFont(l_.font)).height() + 1; }

QRect ListBoxView::rowsArea() const {
    QRect r = rect().adjusted(kListBorder, kListBorder, -kListBorder, -kListBorder);
    // isVisibleTo asks whether the bar would show if the list did, so the answer also holds while
    // the list itself is hidden.
    if (bar_->isVisibleTo(this)) r.setRight(r.right() - kScrollWidth);
    return r;
}

// Counts whole rows, and at least one: 96 pixels with rows of 15 give 6. A seventh, cut row is
// still painted and rowAt still finds it, but rowRect returns an empty rectangle for it.
int ListBoxView::visibleRows() const { return std::max(1, rowsArea().height() / rowHeight()); }

int ListBoxView::firstVisibleRow() const { return bar_->isVisibleTo(this) ? bar_->value() : 0; }

QRect ListBoxView::rowRect(int row) const {
    QRect area = rowsArea();
    int first = firstVisibleRow();
    if (row < first || row >= first + visibleRows()) return {};
    return QRect(area.left(), area.top() + (row - first) * rowHeight(), area.width(), rowHeight());
}

int ListBoxView::rowAt(QPoint p) const {
    QRect area = rowsArea();
    if (!area.contains(p)) return -1;
    // With row 10 at the top and rows of 15 pixels, a point 32 pixels down is 10 + 32 / 15 = row
    // 12. The blank space after the last row gives -1, like a point outside.
    int row = firstVisibleRow() + (p.y() - area.top()) / rowHeight();
    return row < l_.listCount() ? row : -1;
}

void ListBoxView::updateScrollBar() {
    int inner = height() - 2 * kListBorder;
    int fits = std::max(1, inner / rowHeight());
    bool need = l_.listCount() > fits;
    bar_->setGeometry(width() - kListBorder - kScrollWidth, kListBorder, kScrollWidth, inner);
    // The value is the first row shown, so it ends where the last page is full: 20 rows with 6
    // fitting give 0 to 14. When the list shrinks, setRange also pulls the value back into range.
    bar_->setRange(0, std::max(0, l_.listCount() - fits));
    bar_->setPageStep(fits);
    bar_->setSingleStep(1);
    bar_->setVisible(need);
}

// Scrolls no further than needed. With rows 0 to 5 shown, row 8 sets the bar to 8 - 6 + 1 = 3,
// which puts it at the bottom. Row -1, no selection, leaves the bar alone.
void ListBoxView::ensureVisible(int row) {
    if (row < 0 || !bar_->isVisibleTo(this)) return;
    int first = bar_->value(), n = visibleRows();
    if (row < first)
        bar_->setValue(row);
    else if (row >= first + n)
        bar_->setValue(row - n + 1);
}

void ListBoxView::modelChanged() {
    updateScrollBar();
    // Scrolls only when the selection has moved, so other changes to the control leave the list
    // where the user scrolled it. The bar is updated first, since setValue is limited to its
    // range.
    if (l_.listIndex() != lastIndex_) {
        lastIndex_ = l_.listIndex();
        ensureVisible(lastIndex_);
    }
}

void ListBoxView::resizeEvent(QResizeEvent*) { updateScrollBar(); }

bool ListBoxView::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip && rowToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        const int row = rowAt(help->pos());
        if (QString tip = row >= 0 ? rowToolTip(row) : QString(); !tip.isEmpty()) {
            // Worked out here rather than with rowRect, which is empty for a cut last row. Qt
            // hides the tip once the mouse leaves the rectangle passed along with it.
            const int y = rowsArea().top() + (row - firstVisibleRow()) * rowHeight();
            QToolTip::showText(help->globalPos(), tip, this,
                               QRect(rowsArea().left(), y, rowsArea().width(), rowHeight()));
            return true;
        }
    }
    // A row without a tip of its own ends up here, so the tooltip of the list as a whole can still
    // show.
    return ControlView::event(e);
}

void ListBoxView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QColor back = toQColor(l_.backColor), fore = toQColor(l_.foreColor);
    p.fillRect(rect(), back);
    drawBevel(p, rect(), kListBorder, false, QColor(128, 128, 128));
    QRect area = rowsArea();
    p.setClipRect(area);
    p.setFont(toQFont(l_.font));
    // Disabled text is one third text colour and two thirds background: 0 on 240 gives 160.
    QColor ink = isEnabled() ? fore
                             : QColor((fore.red() + back.red() * 2) / 3, (fore.green() + back.green() * 2) / 3,
                                      (fore.blue() + back.blue() * 2) / 3);
    int h = rowHeight();
    // Runs until y passes the area, not for visibleRows, so a last row that fits only in part is
    // drawn and cut by the clip.
    for (int row = firstVisibleRow(), y = area.top(); row < l_.listCount() && y < area.bottom(); ++row, y += h) {
        QRect r(area.left(), y, area.width(), h);
        bool selected = row == l_.listIndex();
        if (selected) p.fillRect(r, isEnabled() ? fore : ink);
        p.setPen(selected ? back : ink);
        // One line, whatever the name holds (a line end counts as a blank).
        p.drawText(r.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   QString::fromStdString(l_.list(row)));
        if (selected && hasFocus()) {
            p.setPen(QPen(back, 1, Qt::DotLine));
            p.drawRect(r.adjusted(0, 0, -1, -1));
        }
    }
    p.setClipping(false);
    // A selected row carries its own dotted frame; without a selection the frame goes round the
    // whole list, so the focus can still be seen.
    if (l_.listIndex() < 0) paintFocusMark(p, rect().adjusted(kListBorder, kListBorder, -kListBorder, -kListBorder));
}

void ListBoxView::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    int row = rowAt(e->position().toPoint());
    // The second press of a double-click belongs to the double-click: it does not select again.
    bool second = row >= 0 && row == lastPressRow_ && row == l_.listIndex() &&
                  e->timestamp() - lastPressTime_ <= static_cast<quint64>(QApplication::doubleClickInterval());
    // A second press clears the remembered row, so a third quick press counts as a first one and
    // selects.
    lastPressRow_ = second ? -1 : row;
    lastPressTime_ = e->timestamp();
    if (row >= 0 && !second) l_.userSelect(row);
}

void ListBoxView::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    int row = rowAt(e->position().toPoint());
    if (row >= 0) l_.userDoubleClick(row);
}

void ListBoxView::keyPressEvent(QKeyEvent* e) {
    int n = l_.listCount();
    // An empty list has no row to move to, so its keys go on to the parent.
    if (n == 0) return QWidget::keyPressEvent(e);
    // The index may be -1 for no selection. Up and Down then both land on row 0, and Page Down
    // counts its page from row 0.
    int i = l_.listIndex(), target = i;
    switch (e->key()) {
        case Qt::Key_Up:
            target = std::max(0, i - 1);
            break;
        case Qt::Key_Down:
            target = std::min(n - 1, i + 1);
            break;
        case Qt::Key_Home:
            target = 0;
            break;
        case Qt::Key_End:
            target = n - 1;
            break;
        case Qt::Key_PageUp:
            target = std::max(0, i - visibleRows());
            break;
        case Qt::Key_PageDown:
            target = std::min(n - 1, std::max(0, i) + visibleRows());
            break;
        default:
            return QWidget::keyPressEvent(e);
    }
    // At either end the target equals the present row: the key is used up, but the control is not
    // told to select the same row again.
    if (target != i) l_.userSelect(target);
}

void ListBoxView::wheelEvent(QWheelEvent* e) {
    // Three rows a notch.
    int notches = wheelNotches(e);
    // setValue limits the result to the bar's range. Without a bar nothing moves, yet wheelNotches
    // has accepted the event, so the turn does not scroll a parent.
    if (bar_->isVisibleTo(this)) bar_->setValue(bar_->value() - notches * 3);
}

// ---- LabelView

LabelView::LabelView(kit::Label& l, QWidget* parent) : ControlView(l, parent), l_(l) {}

QRect LabelView::placement() const {
    // Grows to its text, as an auto-sized caption does.
    QRect r = ControlView::placement();
    QFontMetrics fm(toQFont(l_.font));
    // The control's own size is the minimum, with two spare pixels beside the text. refresh asks
    // for the placement each time, so a longer caption widens the widget and a shorter one narrows
    // it back to that minimum.
    r.setWidth(std::max(r.width(), fm.horizontalAdvance(QString::fromStdString(l_.caption())) + 2));
    r.setHeight(std::max(r.height(), fm.height()));
    return r;
}

void LabelView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(toQFont(l_.font));
    p.setPen(toQColor(l_.foreColor));
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(l_.caption()));
}

void LabelView::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) l_.userClick();
}

// ---- ImageView

ImageView::ImageView(kit::Image& i, QWidget* parent) : ControlView(i, parent), i_(i) {
    // Clicks pass through to the widget beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ImageView::paintEvent(QPaintEvent*) {
    QPixmap pm = artwork(i_.picture, devicePixelRatioF());
    if (pm.isNull()) return;
    QPainter p(this);
    if (i_.stretch) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawPixmap(rect(), pm);
    } else {
        // Unstretched pictures start at the top left in their own size, cut off at the widget's
        // edge.
        p.drawPixmap(0, 0, pm);
    }
}

// ---- LineView

LineView::LineView(kit::Line& l, QWidget* parent) : ControlView(l, parent), l_(l) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QRect LineView::placement() const {
    int w = std::max(1, l_.width);
    // The thickness is added both ways, so a level or upright line still has an area to paint:
    // (10,5) to (50,5) with width 2 gives 42 by 2 at (10,5).
    return QRect(std::min(l_.x1, l_.x2), std::min(l_.y1, l_.y2), std::abs(l_.x2 - l_.x1) + w,
                 std::abs(l_.y2 - l_.y1) + w);
}

void LineView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QColor c = toQColor(l_.color);
    // For a level or upright line the widget is exactly the stroke, so filling it gives sharp
    // edges.
    if (l_.x1 == l_.x2 || l_.y1 == l_.y2) {
        p.fillRect(rect(), c);
        return;
    }
    int w = std::max(1, l_.width);
    // Turns the parent's coordinates into the widget's and centres the stroke in the added
    // thickness. From (10,5) to (50,25) with width 2 the widget is 42 by 22, o is (9,4), and the
    // line runs from (1,1) to (41,21).
    QPoint o = geometry().topLeft() - QPoint(w / 2, w / 2);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(c, w, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPoint(l_.x1, l_.y1) - o, QPoint(l_.x2, l_.y2) - o);
}

// ---- PanelView

PanelView::PanelView(kit::PanelX& pn, QWidget* parent) : ControlView(pn, parent), p_(pn) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PanelView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QColor c = toQColor(p_.color);
    p.fillRect(rect(), c);
    // A sunken well with a thin light lip around it.
    QColor base = c.value() < 40 ? QColor(60, 62, 66) : c;
    // lighter multiplies a colour's brightness, so black would stay black and the lip would
    // vanish; panels darker than 40 use a fixed grey for the bevels instead.
    drawBevel(p, rect(), 1, true, base.lighter(130));
    drawBevel(p, rect().adjusted(1, 1, -1, -1), 2, false, base);
}

void PanelView::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) p_.userClick();
}

}  // namespace ui
