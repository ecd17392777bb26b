#pragma once
// The LED controls: a light, a row of LED cells, a bar and a spin.
#include <functional>
#include <string>

#include "kit/Control.h"

namespace kit {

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

}  // namespace kit
