#pragma once
// Control models: the single source of truth for every control of the window.
// A view paints its model and turns input into the model's user actions; the
// player reads and writes the properties and handles the notifications.
//
// Notifications run synchronously inside the setter or user action that
// raised them (a handler that sets a slider runs the slider's handler at once).
// Kinds whose change notification is also raised from code raise it on every
// program set, even when the value does not change.
//
// Player (event loop) thread only.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kit/Audio.h"

namespace kit {

using Color = uint32_t;  // 0x00BBGGRR

struct Rect {
    int left = 0, top = 0, width = 0, height = 0;
};

struct Font {
    std::string face = "Arial";
    double points = 9.0;
    bool bold = true;
    int pixelHeight = 0;  // when the design gives a pixel height instead
};

// Base of every control: name, place, visibility, enablement, and a watch list
// for views (repaint when anything changed).
class Control {
public:
    explicit Control(std::string name, Rect r = {}) : name_(std::move(name)), rect_(r) {}
    virtual ~Control() = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    const std::string& name() const { return name_; }
    const Rect& rect() const { return rect_; }
    void setRect(Rect r);
    void setSize(int width, int height);
    bool visible() const { return visible_; }
    void setVisible(bool v);
    bool enabled() const { return enabled_; }
    void setEnabled(bool e);
    // The panel that holds the control, or null for the window.
    Control* container() const { return container_; }
    void setContainer(Control* c) { container_ = c; }
    const std::string& toolTip() const { return toolTip_; }
    void setToolTip(std::string t) { toolTip_ = std::move(t); }

    // Views: called after any property change.
    int watch(std::function<void()> cb);
    void unwatch(int id);

protected:
    void changed();

private:
    std::string name_;
    Rect rect_;
    bool visible_ = true;
    bool enabled_ = true;
    Control* container_ = nullptr;
    std::string toolTip_;
    int nextWatch_ = 1;
    std::vector<std::pair<int, std::function<void()>>> watchers_;
};

// Host command button of the graphical style.
class CommandButton : public Control {
public:
    using Control::Control;
    const std::string& caption() const { return caption_; }
    void setCaption(std::string c);
    Color backColor() const { return backColor_; }
    void setBackColor(Color c);
    // The picture shown: a name the views know (artwork), empty for none.
    const std::string& picture() const { return picture_; }
    void setPicture(std::string p);
    Font font;

    std::function<void()> onClick, onMouseDown, onMouseUp;
    // User actions (ignored while disabled).
    void userPress();
    void userRelease();
    void userClick();

private:
    std::string caption_;
    Color backColor_ = 0x00C0C0C0;
    std::string picture_;
};

// Host list box. ListIndex is -1 without a selection; List(i) of the index just
// past the last row is the empty text.
class ListBox : public Control {
public:
    using Control::Control;
    int listCount() const { return static_cast<int>(rows_.size()); }
    int listIndex() const { return index_; }
    // Raises onClick like a user selection (also for -1 and for the same row).
    void setListIndex(int i);
    std::string list(int i) const;
    void setList(int i, std::string text);
    std::string text() const { return index_ >= 0 ? rows_[index_] : std::string(); }
    void addItem(std::string text);
    // Removing or clearing rows leaves no selection.
    void removeItem(int i);
    void clear();
    Color backColor = 0x00FFFFFF, foreColor = 0x00000000;
    Font font;

    // Selection changed (the host's Click), and double-click.
    std::function<void()> onClick, onDblClick;
    // User actions (ignored while disabled). A double-click's first click
    // selects the row before the double-click runs.
    void userSelect(int i);
    void userDoubleClick(int i);

private:
    std::vector<std::string> rows_;
    int index_ = -1;
};

// Host label: transparent, drawn on the window's surface.
class Label : public Control {
public:
    using Control::Control;
    const std::string& caption() const { return caption_; }
    void setCaption(std::string c);
    Color foreColor = 0x00000000;
    Font font;
    std::function<void()> onClick;
    void userClick();

private:
    std::string caption_;
};

// Host image.
class Image : public Control {
public:
    using Control::Control;
    std::string picture;  // artwork name
    bool stretch = false;
};

// Host straight line.
class Line : public Control {
public:
    Line(std::string name, int x1, int y1, int x2, int y2, Color c, int width = 2)
        : Control(std::move(name)), x1(x1), y1(y1), x2(x2), y2(y2), color(c), width(width) {}
    int x1, y1, x2, y2;
    Color color;
    int width;
};

// Host open/save dialog. The window supplies the chooser (a real dialog);
// tests script it. A choice of several files reads back as the folder, then
// for each file a null character and its name.
class FileChooser {
public:
    struct Request {
        bool save = false;
        bool multiSelect = false;
        std::string initDir;
        std::string filter;  // "Description|*.a;*.b"
    };
    virtual ~FileChooser() = default;
    // The chosen full paths, in the dialog's order; empty when cancelled.
    virtual std::vector<std::string> choose(const Request& r) = 0;
};

class FileDialog {
public:
    explicit FileDialog(FileChooser* chooser = nullptr) : chooser_(chooser) {}
    void setChooser(FileChooser* c) { chooser_ = c; }
    std::string initDir, filter, fileName;
    bool multiSelect = true;
    // False when cancelled (fileName is then empty).
    bool showOpen();
    bool showSave();

private:
    bool show(bool save);
    FileChooser* chooser_;
};

// Host message box: tells the user that something they asked for was not
// done. The window supplies the teller (a warning over the window); tests
// script it. Without one the message is shown nowhere.
class MessageTeller {
public:
    virtual ~MessageTeller() = default;
    virtual void tell(const std::string& text) = 0;
};

class MessageBox {
public:
    explicit MessageBox(MessageTeller* teller = nullptr) : teller_(teller) {}
    void show(const std::string& text) {
        if (teller_) teller_->tell(text);
    }

private:
    MessageTeller* teller_;
};

// MMLEDX: a small LED; its state is its LEDColor, read back unchanged.
class LEDX : public Control {
public:
    using Control::Control;
    Color ledColor() const { return ledColor_; }
    void setLedColor(Color c);
    Color color = 0x00000000;  // the body colour
    std::function<void()> onClick;
    void userClick();

private:
    Color ledColor_ = 0x0000FF00;
};

// MMLEDLABELX: a row of LED character cells.
class LEDLabelX : public Control {
public:
    using Control::Control;
    const std::string& caption() const { return caption_; }
    void setCaption(std::string c);
    Color ledColor() const { return ledColor_; }
    void setLedColor(Color c);
    bool scrolling() const { return scrolling_; }
    void setScrolling(bool s);
    Color inactiveColor = 0x00004000;
    int numChars = 5;
    int scrollSpeed = 200;  // ms per cell
    std::function<void()> onClick;
    void userClick();

private:
    std::string caption_;
    Color ledColor_ = 0x0000FF00;  // the kit's default lit colour
    bool scrolling_ = false;
};

// MMLEDGaugeX: an LED bar, 0..100.
class LEDGaugeX : public Control {
public:
    using Control::Control;
    int progress() const { return progress_; }
    void setProgress(int p);
    Color bar1Color = 0x0000C0C0, bar2Color = 0x0000C0C0;
    Color inactive1Color = 0x00008080, inactive2Color = 0x00008080;
    int point2 = 75;
    std::function<void()> onClick;
    void userClick();

private:
    int progress_ = 100;
};

// MMLEDSpinX: LED digits with up and down buttons.
class LEDSpinX : public Control {
public:
    LEDSpinX(std::string name, Rect r, int minValue, int maxValue, int value, int digits)
        : Control(std::move(name), r), minValue(minValue), maxValue(maxValue), digits(digits), value_(value) {}
    int value() const { return value_; }
    // Raises onChange (also from code). The program's value is kept as given.
    void setValue(int v);
    int minValue, maxValue, digits;
    int increment = 1;
    Color ledColor = 0x0000FF00, inactiveColor = 0x00008000;
    bool innerBevel = false;
    std::function<void()> onChange, onUpPressed, onDownPressed;
    // User actions: step within the range, then report the press.
    void userUp();
    void userDown();

private:
    int value_;
};

// MMSliderX.
class SliderX : public Control {
public:
    SliderX(std::string name, Rect r, int minValue, int maxValue, int value, bool vertical)
        : Control(std::move(name), r), vertical(vertical), min_(minValue), max_(maxValue), value_(value) {}
    int value() const { return value_; }
    // Clamped to the range; raises onChange (also from code).
    void setValue(int v);
    int minValue() const { return min_; }
    int maxValue() const { return max_; }
    // A value beyond the new maximum is pulled in (and reported).
    void setMaxValue(int m);
    bool vertical;
    Color color = 0x00C0C0C0, thumbColor = 0x00808080, grooveColor = 0x00808080;
    int thumbWidth = 10, thumbHeight = 18;
    // One notch of a mouse wheel (or an arrow key) moves it by this much; 0: a
    // twentieth of the range, at least 1.
    int wheelStep = 0;
    int step() const;
    std::function<void()> onChange, onPress, onRelease;
    // User actions: press the thumb, drag to a value (a change per new value),
    // release. Watchers hear of the press and the release after their handlers.
    void userPress();
    void userDrag(int v);
    void userRelease();
    bool pressed() const { return pressed_; }

private:
    int min_, max_, value_;
    bool pressed_ = false;
};

// MMSwitchX: a vertical switch; position 0 is the top.
class SwitchX : public Control {
public:
    SwitchX(std::string name, Rect r, int positions, int position)
        : Control(std::move(name), r), positions(positions), position_(position) {}
    int position() const { return position_; }
    // Raises onChange (also from code); the value is kept as given.
    void setPosition(int p);
    int positions;
    Color color = 0x00C0C0C0;
    std::function<void()> onChange;
    // A click on a position, the current one included, reports a change.
    void userClick(int p);

private:
    int position_;
};

// MMWheelX: the volume wheel, 0..MaxValue.
class WheelX : public Control {
public:
    WheelX(std::string name, Rect r, int maxValue, int value)
        : Control(std::move(name), r), maxValue(maxValue), value_(value) {}
    int32_t value() const { return value_; }
    // Clamped to 0..maxValue; raises onChange (also from code).
    void setValue(int32_t v);
    int32_t maxValue;
    // One notch of a mouse wheel turns it by this much; 0: a tenth of the range
    // (rounded up, so ten notches turn it fully).
    int32_t wheelStep = 0;
    Color color = 0x00C0C0C0, handleColor = 0x000000C0;
    std::function<void()> onChange;
    void userTurn(int32_t v);

private:
    int32_t value_;
};

// MMPanelX: holds children; hiding it hides them.
class PanelX : public Control {
public:
    using Control::Control;
    Color color = 0x00000000;
    std::vector<Control*> children;
    std::function<void()> onClick;
    void userClick();
};

// The displays: each shows the signal of the connector slot that names it.
class DisplayX : public Control {
public:
    enum Kind { Meter, Level, Oscope, Spectrum };
    DisplayX(std::string name, Rect r, Kind k) : Control(std::move(name), r), kind(k) {}
    Kind kind;
    int channel = 0;  // meters: 0 left, 1 right
    std::string caption;
    int bevel = 2;  // outer bevel, pixels
    // The tap the display reads; the window sets it when it links the chain.
    const Connector* feed = nullptr;
    // The connector slot that feeds this display, and whether it names it now.
    Connector::Slot slot() const;
    bool fed() const;
};

// MMMeterX: a VU meter's needle. 0 VU is a sine of a quarter of full scale
// at a gain of 0 dB; the gain in dB moves the whole reading.
class MeterX : public DisplayX {
public:
    MeterX(std::string name, Rect r) : DisplayX(std::move(name), r, Meter) {}
    Font captionFont{"Arial", 0, true, 13};
    Color captionColor = 0x00C0C0C0, scale1Color = 0x0000FF00, scale2Color = 0x000000FF;
    int gain = 0;
    // The needle moves as a VU meter's must; these are kept for the design only.
    int decayMode = 1, decay = 8;
};

// MMLevelX: a stereo LED bar of the peak level, -40..0 dB of full scale after
// the gain; lit cells turn from Bar1Color to Bar2Color above Point1 percent.
class LevelX : public DisplayX {
public:
    LevelX(std::string name, Rect r) : DisplayX(std::move(name), r, Level) {}
    bool vertical = true;
    int spotWidth = 3;  // a cell's length along the bar; 1 pixel between cells
    Color bar1Color = 0x0000FF00, bar2Color = 0x0000FFFF;
    Color inactive1Color = 0x00008000, inactive2Color = 0x00008080;
    int point1 = 60;
    int gain = 0;
    // 0 none (the newest peak only), 1 step: falls Decay x 1.5 dB a second.
    int decayMode = 1, decay = 8;
};

// MMOscopeX: both channels as connected lines, left in ForegroundColor over
// right in InactiveColor, triggered on a rising zero crossing.
class OscopeX : public DisplayX {
public:
    OscopeX(std::string name, Rect r) : DisplayX(std::move(name), r, Oscope) {}
    bool drawMidLine = true, drawGrid = true;
    Color foregroundColor = 0x0000FF00, inactiveColor = 0x00FFFF00, gridColor = 0x00808000;
    int barWidth = 6;  // unused by connected lines
    int gain = 0;      // dB: full scale times this gain reaches the edge
};

// MMSpectrumX and its settings. Reading FFTLength, VerticalScale,
// HorizontalScale or PlainStyle2 returns what the analyser holds.
class SpectrumX : public DisplayX {
public:
    SpectrumX(std::string name, Rect r) : DisplayX(std::move(name), r, Spectrum) { bevel = 3; }
    int fftLength() const { return fftLength_; }
    // A power of two in 8..2048; another value takes the nearest of them.
    void setFftLength(int n);
    int verticalScale() const { return verticalScale_; }
    void setVerticalScale(int v);  // 1..200
    int horizontalScale() const { return horizontalScale_; }
    void setHorizontalScale(int v);  // 1..16
    bool plainStyle2() const { return plainStyle2_; }
    void setPlainStyle2(bool b);
    // What each member does to the picture:
    int refFrequency = 1000;  // Hz: stays in its place when X Scale zooms; marked on the scale
    int decay = 8;            // Veloc.: the fall speed of the decay mode, 1 slow .. 16 fast
    int peaks = 1;            // Picks: a peak marker's thickness in cells, 0..5 (0: none)
    int peakDelay = 18;       // Delay: a peak holds this many 30ths of a second
    int peakSpeed = 20;       // Veloc.: a peak then falls this many 20ths of the height a second (0: never)
    int gain = 2;             // 0 none, 1 3 dB, 2 6 dB, 3 9 dB
    int kind = 3;             // 0 points, 1 lines, 2 vertical lines, 3 bars, 4 peaks only, 5 roll
    int window = 3;           // 0 rectangular, Hamming, Hann, Blackman, Gaussian, Welch, 6 Parzen
    int decayMode = 1;        // 0 none, 1 step, 2 exponential, 3 uniform
    int spotHeight = 2;       // a cell's height in pixels; 1 pixel between cells
    bool drawGrid = false;
    bool plainStyle1 = false;  // lit cells all in the colour of the zone the top reaches
    bool drawInactive = true;  // unlit cells in the inactive colours
    bool logAmp = true;        // dB: 60 dB from floor to top at Y Scale 40; linear: 1/8 of full scale at the top
    bool drawPeaks = false;
    // Cells below Point1 percent of the height are Bar1Color, up to Point2 Bar2Color, above Bar3Color.
    Color bar1Color = 0x0000FF00, bar2Color = 0x0000FFFF, bar3Color = 0x000000FF;
    Color inactive1Color = 0x00008000, inactive2Color = 0x00008080, inactive3Color = 0x00000080;
    Color gridColor = 0x00C0C0C0, scaleBackColor = 0x00808000;
    int point1 = 70, point2 = 80;
    void touch() { changed(); }

private:
    int fftLength_ = 64, verticalScale_ = 40, horizontalScale_ = 1;
    bool plainStyle2_ = false;  // true: cells join into solid bars
};

// A key the window gets when no control took it.
struct KeyPress {
    enum Code {
        Other,
        Space,
        Left,
        Right,
        N,
        O,
        MediaPlay,
        MediaPause,
        MediaPlayPause,
        MediaStop,
        MediaNext,
        MediaPrevious
    };
    Code code = Other;
    bool ctrl = false;
};

// The top-level window: fixed border, outer size and place in twips.
class Window {
public:
    // True when the key did something.
    std::function<bool(const KeyPress&)> onKey;
    bool userKey(const KeyPress& k) { return onKey && onKey(k); }
    static constexpr int kTwipsPerPixel = 15;
    static constexpr int kBorderWidth = 6, kBorderHeight = 25;  // pixels
    std::string caption;
    Color backColor = 0x00000000;

    int width() const { return width_; }  // outer, twips
    int height() const { return height_; }
    void setWidth(int twips);
    void setHeight(int twips);
    int left() const { return left_; }
    int top() const { return top_; }
    void setLeft(int twips);
    void setTop(int twips);
    int clientWidthPx() const { return width_ / kTwipsPerPixel - kBorderWidth; }
    int clientHeightPx() const { return height_ / kTwipsPerPixel - kBorderHeight; }
    // The screen, in twips; the window's host sets it.
    int screenWidth = 1280 * kTwipsPerPixel, screenHeight = 800 * kTwipsPerPixel;
    void centre();

    int watch(std::function<void()> cb);

private:
    void changed();
    int width_ = 9105, height_ = 6390, left_ = 0, top_ = 0;
    std::vector<std::function<void()>> watchers_;
};

}  // namespace kit
