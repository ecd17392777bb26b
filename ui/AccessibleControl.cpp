// A control's role, name, description, state and actions, by its kind.
#include <algorithm>

#include "ui/AccessibleControl.h"
#include "ui/AccessibleNames.h"

namespace ui::a11y {

// The first cast that fits decides, so a kind derived from another must be tested before it.
// Whatever fits none is reported as a plain client area.
QAccessible::Role ControlAccessible::roleOf(kit::Control& c) {
    if (dynamic_cast<kit::CommandButton*>(&c)) return QAccessible::Button;
    if (auto* led = dynamic_cast<kit::LEDX*>(&c)) {
        if (!led->onClick) return QAccessible::Graphic;  // a light, nothing to press
        if (isChoiceLed(c)) return QAccessible::RadioButton;
        // Default is pressed to restore the defaults; the others toggle.
        return c.name() == "MMLEDX6" ? QAccessible::Button : QAccessible::CheckBox;
    }
    if (dynamic_cast<kit::LEDLabelX*>(&c) || dynamic_cast<kit::Label*>(&c)) return QAccessible::StaticText;
    if (dynamic_cast<kit::LEDGaugeX*>(&c)) return QAccessible::ProgressBar;
    if (dynamic_cast<kit::LEDSpinX*>(&c)) return QAccessible::SpinBox;
    if (dynamic_cast<kit::SliderX*>(&c) || dynamic_cast<kit::WheelX*>(&c)) return QAccessible::Slider;
    // Two positions read as on and off; more as a slider with a caption per position.
    if (auto* sw = dynamic_cast<kit::SwitchX*>(&c))
        return sw->positions == 2 ? QAccessible::CheckBox : QAccessible::Slider;
    if (dynamic_cast<kit::ListBox*>(&c)) return QAccessible::List;
    if (dynamic_cast<kit::PanelX*>(&c)) return QAccessible::Grouping;
    if (dynamic_cast<kit::Image*>(&c)) return QAccessible::Graphic;
    if (dynamic_cast<kit::Line*>(&c)) return QAccessible::Separator;
    if (dynamic_cast<kit::DisplayX*>(&c)) return QAccessible::Chart;
    return QAccessible::Client;
}

kit::Control& ControlAccessible::model() const { return view_->control(); }

void* ControlAccessible::interface_cast(QAccessible::InterfaceType t) {
    // The value interface is handed out only where hasValue() holds, so clients do not offer a
    // value on other controls.
    if (t == QAccessible::ValueInterface && hasValue()) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
}

// Joins the naming table's entry for the control, if it has one, with captions and tool tips from
// the model. Kinds of text not handled here go to the Qt base class.
QString ControlAccessible::text(QAccessible::Text t) const {
    kit::Control& c = model();
    const Naming* n = namingOf(c);
    if (t == QAccessible::Name) {
        // For the name, a fixed one from the table wins, then the caption of a label with an
        // optional prefix, then the control's own caption, and last the tool tip.
        if (n && n->name) return translated(n->name);
        if (n && n->label) return (*n->prefix ? translated(n->prefix) : QString()) + labelCaption(view_, n->label);
        // A button with a blank caption falls through to its tool tip.
        if (auto* b = dynamic_cast<kit::CommandButton*>(&c); b && !trimmed(b->caption()).isEmpty())
            return trimmed(b->caption());
        if (auto* l = dynamic_cast<kit::LEDLabelX*>(&c)) return trimmed(l->caption());
        if (auto* l = dynamic_cast<kit::Label*>(&c)) return trimmed(l->caption());
        return shownToolTip(c);
    }
    if (t == QAccessible::Description) {
        QString what = n && *n->what ? translated(n->what) : QString();
        // A switch tells the caption of the position it is at.
        if (auto* sw = dynamic_cast<kit::SwitchX*>(&c); sw && n && !n->positions.empty()) {
            int p = sw->position();
            // A position without an entry in the table is left out, and the description goes on
            // without it.
            if (p >= 0 && p < static_cast<int>(n->positions.size())) {
                QString at = labelCaption(view_, n->positions[p]);
                return what.isEmpty() ? at : what + ": " + at;
            }
        }
        QString tip = shownToolTip(c);
        // The tool tip stands in for a missing description, except where it already serves as the
        // name and would be read twice.
        if (what.isEmpty() && tip != text(QAccessible::Name)) return tip;
        return what;
    }
    if (t == QAccessible::Value) {
        // A switch with two positions is told through its checked state, so only the others give a
        // position's caption as their value.
        if (auto* sw = dynamic_cast<kit::SwitchX*>(&c); sw && sw->positions != 2 && n) {
            int p = sw->position();
            if (p >= 0 && p < static_cast<int>(n->positions.size())) return labelCaption(view_, n->positions[p]);
        }
        if (auto* l = dynamic_cast<kit::ListBox*>(&c)) return QString::fromStdString(l->text());
        if (hasValue()) return QString::number(currentValue().toInt());
        return {};
    }
    return QAccessibleWidget::text(t);
}

QAccessible::State ControlAccessible::state() const {
    QAccessible::State s = QAccessibleWidget::state();
    kit::Control& c = model();
    // MMLEDX6 has the button role in roleOf, so it must not appear checkable. The other clickable
    // lights, radio buttons included, are checked while lit.
    if (auto* led = dynamic_cast<kit::LEDX*>(&c); led && led->onClick && c.name() != "MMLEDX6") {
        s.checkable = true;
        s.checked = ledLit(led->ledColor());
    }
    if (auto* sw = dynamic_cast<kit::SwitchX*>(&c); sw && sw->positions == 2) {
        s.checkable = true;
        // Position 1 is on; doAction flips between 0 and 1 to match.
        s.checked = sw->position() == 1;
    }
    if (auto* b = dynamic_cast<ButtonView*>(view_)) s.pressed = b->isDown();
    if (auto* sl = dynamic_cast<kit::SliderX*>(&c)) s.pressed = sl->pressed();
    if (!c.enabled()) s.disabled = true;
    return s;
}

// The names offered here are the ones doAction carries out, so the two must change together. A
// disabled control offers only what the Qt base class adds.
QStringList ControlAccessible::actionNames() const {
    QStringList names;
    kit::Control& c = model();
    if (c.enabled()) {
        if (dynamic_cast<kit::CommandButton*>(&c)) names << pressAction();
        if (auto* led = dynamic_cast<kit::LEDX*>(&c); led && led->onClick)
            names << (roleOf(c) == QAccessible::CheckBox ? toggleAction() : pressAction());
        if (auto* sw = dynamic_cast<kit::SwitchX*>(&c); sw && sw->positions == 2) names << toggleAction();
        // A gauge has a value to read but nothing to set, so it gets no step actions.
        if (hasValue() && !dynamic_cast<kit::LEDGaugeX*>(&c)) names << increaseAction() << decreaseAction();
    }
    return names + QAccessibleWidget::actionNames();
}

void ControlAccessible::doAction(const QString& action) {
    kit::Control& c = model();
    // Checked again here, because a client may ask for an action it was offered before the control
    // was disabled.
    if (!c.enabled()) return;
    if (action == pressAction() || action == toggleAction()) {
        if (auto* b = dynamic_cast<ButtonView*>(view_)) return b->click();
        if (auto* led = dynamic_cast<kit::LEDX*>(&c)) return led->userClick();
        // Goes to the other position: 0 gives 1 and 1 gives 0. The clamp keeps the result at 0 or
        // 1 whatever the position is.
        if (auto* sw = dynamic_cast<kit::SwitchX*>(&c)) return sw->userClick(1 - std::clamp(sw->position(), 0, 1));
    }
    if (action == increaseAction() || action == decreaseAction()) {
        int by = action == increaseAction() ? 1 : -1;
        return step(by);
    }
    // Reached by the actions the base class added to the list, and by a press on a control that is
    // no button, light or switch.
    QAccessibleWidget::doAction(action);
}

}  // namespace ui::a11y
