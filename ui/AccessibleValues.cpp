// The value of sliders, the wheel, spins, gauges and many-position switches:
// read from the model, set through the user's own actions.
#include <algorithm>

#include "ui/AccessibleControl.h"

namespace ui::a11y {

bool ControlAccessible::hasValue() const {
    kit::Control& c = model();
    if (auto* sw = dynamic_cast<kit::SwitchX*>(&c)) return sw->positions != 2;
    return dynamic_cast<kit::SliderX*>(&c) || dynamic_cast<kit::WheelX*>(&c) || dynamic_cast<kit::LEDSpinX*>(&c) ||
           dynamic_cast<kit::LEDGaugeX*>(&c);
}

QVariant ControlAccessible::currentValue() const {
    kit::Control& c = model();
    if (auto* s = dynamic_cast<kit::SliderX*>(&c)) return s->value();
    if (auto* w = dynamic_cast<kit::WheelX*>(&c)) return w->value();
    if (auto* s = dynamic_cast<kit::LEDSpinX*>(&c)) return s->value();
    if (auto* g = dynamic_cast<kit::LEDGaugeX*>(&c)) return g->progress();
    if (auto* sw = dynamic_cast<kit::SwitchX*>(&c)) return sw->position();
    return {};
}

QVariant ControlAccessible::minimumValue() const {
    kit::Control& c = model();
    if (auto* s = dynamic_cast<kit::SliderX*>(&c)) return s->minValue();
    if (auto* s = dynamic_cast<kit::LEDSpinX*>(&c)) return s->minValue;
    return 0;
}

QVariant ControlAccessible::maximumValue() const {
    kit::Control& c = model();
    if (auto* s = dynamic_cast<kit::SliderX*>(&c)) return s->maxValue();
    if (auto* w = dynamic_cast<kit::WheelX*>(&c)) return w->maxValue;
    if (auto* s = dynamic_cast<kit::LEDSpinX*>(&c)) return s->maxValue;
    if (dynamic_cast<kit::LEDGaugeX*>(&c)) return 100;
    if (auto* sw = dynamic_cast<kit::SwitchX*>(&c)) return std::max(0, sw->positions - 1);
    return {};
}

QVariant ControlAccessible::minimumStepSize() const {
    kit::Control& c = model();
    if (auto* s = dynamic_cast<kit::SliderX*>(&c)) return s->step();
    if (auto* w = dynamic_cast<kit::WheelX*>(&c)) return w->wheelStep > 0 ? w->wheelStep : (w->maxValue + 9) / 10;
    if (auto* s = dynamic_cast<kit::LEDSpinX*>(&c)) return s->increment;
    return 1;
}

// A value set by the client goes through the user's own actions, so the
// handlers run as for the mouse.
void ControlAccessible::setCurrentValue(const QVariant& v) {
    kit::Control& c = model();
    if (!c.enabled()) return;
    int target = v.toInt();
    if (auto* sv = dynamic_cast<SliderView*>(view_)) return sv->moveTo(target);
    if (auto* w = dynamic_cast<kit::WheelX*>(&c)) return w->userTurn(std::clamp(target, 0, w->maxValue));
    if (auto* sw = dynamic_cast<kit::SwitchX*>(&c))
        return sw->userClick(std::clamp(target, 0, std::max(0, sw->positions - 1)));
    if (auto* s = dynamic_cast<kit::LEDSpinX*>(&c)) {
        // The spin's steps are its own (some double and halve): step until
        // the value reaches the target or stops moving.
        for (int guard = 0; guard < 4096 && s->value() != target; ++guard) {
            int before = s->value();
            if (target > before)
                s->userUp();
            else
                s->userDown();
            if (s->value() == before || (target > before) != (target > s->value()) ||
                (target < before) != (target < s->value()))
                break;
        }
    }
}

void ControlAccessible::step(int by) {
    kit::Control& c = model();
    if (auto* sv = dynamic_cast<SliderView*>(view_)) return sv->stepBy(by);
    if (auto* wv = dynamic_cast<WheelView*>(view_)) return wv->turnBy(by);
    if (auto* s = dynamic_cast<kit::LEDSpinX*>(&c)) return by > 0 ? s->userUp() : s->userDown();
    // A switch's value is its position, 0 at the top.
    if (auto* sv = dynamic_cast<SwitchView*>(view_)) return sv->moveBy(-by);
}

}  // namespace ui::a11y
