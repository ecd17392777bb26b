#pragma once
// The controls a hand moves: slider, switch and wheel.
#include <cstdint>
#include <functional>
#include <string>

#include "kit/Control.h"

namespace kit {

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

}  // namespace kit
