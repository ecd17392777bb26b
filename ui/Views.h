#pragma once
// One custom-painted widget per kind of control model. A view paints its model
// and turns the mouse and keyboard into the model's user actions; it repaints
// whenever the model says it changed. GUI (player loop) thread only.
#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "kit/Controls.h"

class QScrollBar;
class QPainter;
class QWheelEvent;

namespace ui {

class ControlView : public QWidget {
public:
    ControlView(kit::Control& c, QWidget* parent);
    ~ControlView() override;
    kit::Control& control() const { return control_; }
    // Place, visibility, enablement and tooltip from the model, then repaint.
    void refresh();
    // What the accessibility clients were last told of the view (ui/Accessible).
    struct Told {
        QString name, description;
        QStringList rows;  // a list box's
        double value = 0;
        bool checked = false, known = false;
    } told;

protected:
    // Where the view goes in its parent; the model's rect unless the kind says otherwise.
    virtual QRect placement() const;
    // Kind-specific state after a model change.
    virtual void modelChanged() {}
    // Whether a model change altered what the view shows. Models are told
    // their values again and again (the clock tick sets every read-out), and a
    // repaint of an unchanged view also repaints whatever shows through it.
    virtual bool lookChanged() { return true; }
    // Whole notches of a wheel turn (120 units each); a touchpad's small
    // deltas add up until they make one.
    int wheelNotches(QWheelEvent* e);
    // The dotted mark of the control that has the keyboard.
    void paintFocusMark(QPainter& p, const QRect& r) const;

private:
    kit::Control& control_;
    int watchId_;
    int wheelRest_ = 0;
};

// The view for a model, by its kind; null for a kind without a view.
ControlView* createView(kit::Control& c, QWidget* parent);

// A control's tooltip as shown: the design's text in the user's language, without its blanks.
QString shownToolTip(const kit::Control& c);

class ButtonView : public ControlView {
public:
    ButtonView(kit::CommandButton& b, QWidget* parent);
    // One whole click, as Space or Enter gives it.
    void click();
    bool isDown() const { return down_ && inside_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    kit::CommandButton& b_;
    bool down_ = false, inside_ = false;
};

class ListBoxView : public ControlView {
public:
    ListBoxView(kit::ListBox& l, QWidget* parent);
    int rowHeight() const;
    // The row under a point of the view, or -1.
    int rowAt(QPoint p) const;
    int firstVisibleRow() const;
    // The tooltip of a row under the mouse, asked for when it shows; an empty
    // one leaves the list's own.
    std::function<QString(int row)> rowToolTip;
    // Where a row is drawn in the view (empty when scrolled out of sight).
    QRect rowRect(int row) const;

protected:
    bool event(QEvent*) override;
    void modelChanged() override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void wheelEvent(QWheelEvent*) override;

private:
    QRect rowsArea() const;
    int visibleRows() const;
    void updateScrollBar();
    void ensureVisible(int row);
    kit::ListBox& l_;
    QScrollBar* bar_;
    int lastIndex_ = -1;
    int lastPressRow_ = -1;
    quint64 lastPressTime_ = 0;
};

class LabelView : public ControlView {
public:
    LabelView(kit::Label& l, QWidget* parent);

protected:
    QRect placement() const override;
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    kit::Label& l_;
};

class ImageView : public ControlView {
public:
    ImageView(kit::Image& i, QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    kit::Image& i_;
};

class LineView : public ControlView {
public:
    LineView(kit::Line& l, QWidget* parent);

protected:
    QRect placement() const override;
    void paintEvent(QPaintEvent*) override;

private:
    kit::Line& l_;
};

class LedView : public ControlView {
public:
    LedView(kit::LEDX& l, QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    kit::LEDX& l_;
};

class LedLabelView : public ControlView {
public:
    LedLabelView(kit::LEDLabelX& l, QWidget* parent);
    // The characters in the cells now (scrolled when the model scrolls).
    std::u32string shownText() const;

protected:
    void modelChanged() override;
    bool lookChanged() override;
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    kit::LEDLabelX& l_;
    std::tuple<std::u32string, kit::Color, kit::Color, int> look_;  // as last asked to paint
    QTimer scroll_;
    std::string lastCaption_;
    size_t offset_ = 0;
};

class LedGaugeView : public ControlView {
public:
    LedGaugeView(kit::LEDGaugeX& g, QWidget* parent);

protected:
    bool lookChanged() override;
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    kit::LEDGaugeX& g_;
    std::vector<int> look_;
};

class LedSpinView : public ControlView {
public:
    LedSpinView(kit::LEDSpinX& s, QWidget* parent);
    QRect upButton() const;
    QRect downButton() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    void step();
    kit::LEDSpinX& s_;
    QTimer repeat_;
    int held_ = 0;  // +1 up, -1 down, 0 none
};

class SliderView : public ControlView {
public:
    SliderView(kit::SliderX& s, QWidget* parent);
    QRect thumbRect() const;
    // A whole gesture through the slider's handlers: pressed, moved, let go.
    void stepBy(int steps);
    void moveTo(int value);

protected:
    bool lookChanged() override;
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    int span() const;
    int valueAt(int thumbPos) const;
    kit::SliderX& s_;
    std::tuple<QRect, kit::Color, kit::Color, kit::Color, bool, bool> look_;
    bool dragging_ = false;
    int grab_ = 0;  // the pointer's offset into the thumb along the slider
};

class SwitchView : public ControlView {
public:
    SwitchView(kit::SwitchX& s, QWidget* parent);
    // Centre of a position's notch, along the switch.
    double notchY(int p) const;
    // Towards the top (positive) or the bottom, a click on the position reached.
    void moveBy(int positions);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    kit::SwitchX& s_;
};

class WheelView : public ControlView {
public:
    WheelView(kit::WheelX& w, QWidget* parent);
    // Mouse-wheel notches: a tenth of the range each unless the model says otherwise.
    void turnBy(int notches);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    double angleAt(QPointF p) const;  // degrees clockwise from twelve o'clock
    kit::WheelX& w_;
    bool dragging_ = false, circular_ = false;
    double acc_ = 0, lastAngle_ = 0;
    int lastY_ = 0;
};

class PanelView : public ControlView {
public:
    PanelView(kit::PanelX& p, QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    kit::PanelX& p_;
};

}  // namespace ui
