#include "ui/Accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QPointer>
#include <QWindow>
#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ui/MainWindow.h"
#include "ui/Views.h"

namespace ui {

namespace {

// How a control is named when its own caption or tooltip does not say what it
// is: by the caption of the label that names it on the window (with a word
// before it where two captions read alike), or by what it does. The names and
// words are the program's own texts, for translation; the captions the design's.
struct Naming {
    const char* label = nullptr;              // the label whose caption names the control
    const char* prefix = "";                  // put before that caption
    const char* name = nullptr;               // or this name
    const char* what = "";                    // the description: what it is or does
    std::vector<const char*> positions = {};  // a switch: the labels of its positions, top first
};

const std::map<std::string, Naming>& namings() {
    static const std::map<std::string, Naming> table = [] {
        std::map<std::string, Naming> t = {
            {"MMPanelX1(1)",
             {.name = QT_TRANSLATE_NOOP("Accessible", "LED display"),
              .what = QT_TRANSLATE_NOOP("Accessible", "a click switches the mini size")}},
            {"MMPanelX1(0)", {.name = QT_TRANSLATE_NOOP("Accessible", "Equalizer")}},
            {"SongLabel", {.what = QT_TRANSLATE_NOOP("Accessible", "Song")}},
            {"LblPosition", {.what = QT_TRANSLATE_NOOP("Accessible", "Elapsed time")}},
            {"LblTempTot", {.what = QT_TRANSLATE_NOOP("Accessible", "Total time")}},
            {"INDIC", {.what = QT_TRANSLATE_NOOP("Accessible", "Volume or pitch")}},
            {"ClockLabel", {.what = QT_TRANSLATE_NOOP("Accessible", "Time of day")}},
            {"MeterVol", {.name = QT_TRANSLATE_NOOP("Accessible", "Volume level")}},
            {"LED1", {.name = QT_TRANSLATE_NOOP("Accessible", "Pitch below zero")}},
            {"LED2", {.name = QT_TRANSLATE_NOOP("Accessible", "Pitch at zero")}},
            {"LED3", {.name = QT_TRANSLATE_NOOP("Accessible", "Pitch above zero")}},
            {"Slider1", {.name = QT_TRANSLATE_NOOP("Accessible", "Song position")}},
            {"Command2",
             {.name = QT_TRANSLATE_NOOP("Accessible", "Reset pitch"),
              .what = QT_TRANSLATE_NOOP("Accessible", "sets the pitch back to 0")}},
            {"UpList",
             {.name = QT_TRANSLATE_NOOP("Accessible", "Move up"),
              .what = QT_TRANSLATE_NOOP("Accessible", "moves the selected song up")}},
            {"DownList",
             {.name = QT_TRANSLATE_NOOP("Accessible", "Move down"),
              .what = QT_TRANSLATE_NOOP("Accessible", "moves the selected song down")}},
            {"PlayList", {.name = QT_TRANSLATE_NOOP("Accessible", "Playlist")}},
            {"MMSpectrum1", {.name = QT_TRANSLATE_NOOP("Accessible", "Spectrum analyser")}},
            {"MMMeterX1", {.name = QT_TRANSLATE_NOOP("Accessible", "Left VU meter")}},
            {"MMMeterX2", {.name = QT_TRANSLATE_NOOP("Accessible", "Right VU meter")}},
            {"MMLevelX1", {.name = QT_TRANSLATE_NOOP("Accessible", "Peak level")}},
            {"MMOscopeX1", {.name = QT_TRANSLATE_NOOP("Accessible", "Oscilloscope")}},
            {"MMLEDSpin2", {.label = "Label3(0)", .what = QT_TRANSLATE_NOOP("Accessible", "FFT points")}},
            {"MMLEDSpin7",
             {.label = "Label3(1)",
              .what = QT_TRANSLATE_NOOP("Accessible", "the frequency that keeps its place when X Scale zooms")}},
            {"MMLEDSpin3", {.label = "Label3(2)", .what = QT_TRANSLATE_NOOP("Accessible", "vertical zoom")}},
            {"MMLEDSpin6", {.label = "Label3(3)", .what = QT_TRANSLATE_NOOP("Accessible", "horizontal zoom")}},
            {"MMLEDSpin1",
             {.label = "Label3(7)",
              .prefix = QT_TRANSLATE_NOOP("Accessible", "Decay "),
              .what = QT_TRANSLATE_NOOP("Accessible", "how fast the bars fall")}},
            {"MMLEDSpin5", {.label = "Label3(4)", .what = QT_TRANSLATE_NOOP("Accessible", "peak marker thickness")}},
            {"MMLEDSpin4",
             {.label = "Label3(5)",
              .prefix = QT_TRANSLATE_NOOP("Accessible", "Pick "),
              .what = QT_TRANSLATE_NOOP("Accessible", "how long a peak marker holds")}},
            {"MMLEDSpin8",
             {.label = "Label3(6)",
              .prefix = QT_TRANSLATE_NOOP("Accessible", "Pick "),
              .what = QT_TRANSLATE_NOOP("Accessible", "how fast a peak marker falls")}},
            {"MMSwitch2",
             {.label = "Label4(1)",
              .positions = {"Label5(15)", "Label5(14)", "Label5(11)", "Label5(10)", "Label5(9)", "Label5(8)",
                            "Label5(7)"}}},
            {"MMSwitch1",
             {.label = "Label6(0)",
              .positions = {"Label5(25)", "Label5(24)", "Label5(23)", "Label5(17)", "Label5(16)", "Label5(26)"}}},
            {"MMSwitch4",
             {.label = "Label4(2)", .positions = {"Label5(22)", "Label5(21)", "Label5(20)", "Label5(19)"}}},
            {"MMSwitch3", {.label = "Label6(1)", .positions = {"Label5(1)", "Label5(2)", "Label5(3)", "Label5(4)"}}},
            {"MMSwitchX1", {.label = "Label3(19)", .positions = {"Label5(0)", "Label5(5)", "Label5(6)"}}},
            {"Bypass",
             {.name = QT_TRANSLATE_NOOP("Accessible", "Equalizer bypass"), .positions = {"Label3(20)", "Label3(21)"}}},
            {"BufferSwitch",
             {.label = "Label5(13)",
              .what = QT_TRANSLATE_NOOP("Accessible", "output buffer"),
              .positions = {"Label5(12)", "Label5(13)"}}},
            {"MMLEDX6",
             {.label = "Label3(14)",
              .what = QT_TRANSLATE_NOOP("Accessible", "restores the analyser's defaults; lit at the defaults")}},
            {"MMLEDX1", {.label = "Label3(9)"}},
            {"MMLEDX2", {.label = "Label3(10)"}},
            {"MMLEDX3", {.label = "Label3(11)"}},
            {"MMLEDX4", {.label = "Label3(12)"}},
            {"MMLEDX5", {.label = "Label3(13)"}},
        };
        // The band captions above the equalizer's sliders, left to right; the
        // design numbered them in another order.
        static const char* const bands[15] = {"Label2(10)", "Label2(1)",  "Label2(2)",  "Label2(3)", "Label2(11)",
                                              "Label2(4)",  "Label2(12)", "Label2(5)",  "Label2(6)", "Label2(7)",
                                              "Label2(13)", "Label2(0)",  "Label2(14)", "Label2(8)", "Label2(9)"};
        for (int i = 0; i < 15; ++i)
            t["sl0(" + std::to_string(i) + ")"] = {.label = bands[i],
                                                   .prefix = QT_TRANSLATE_NOOP("Accessible", "Equalizer "),
                                                   .what = QT_TRANSLATE_NOOP("Accessible", "gain in dB")};
        // The mix time LEDs, each named by the caption beside it.
        for (const auto& [led, label] : {std::pair{"AMLedOff", "Label3(8)"}, std::pair{"AMLed1", "Label3(16)"},
                                         std::pair{"AMLed2", "Label3(17)"}, std::pair{"AMLed3", "Label3(18)"}})
            t[led] = {.label = label,
                      .prefix = QT_TRANSLATE_NOOP("Accessible", "Auto MIX "),
                      .what = QT_TRANSLATE_NOOP("Accessible", "mix time")};
        return t;
    }();
    return table;
}

const Naming* namingOf(const kit::Control& c) {
    auto it = namings().find(c.name());
    return it == namings().end() ? nullptr : &it->second;
}

QString trimmed(const std::string& s) { return QString::fromStdString(s).trimmed(); }

QString translated(const char* text) { return QCoreApplication::translate("Accessible", text); }

// The caption of a label of the window, by its design name.
QString labelCaption(const QWidget* anyView, const char* labelName) {
    const QWidget* top = anyView->window();
    for (auto* v : top->findChildren<ControlView*>(QString::fromLatin1(labelName)))
        if (auto* l = dynamic_cast<kit::Label*>(&v->control())) return trimmed(l->caption());
    return {};
}

// An LED reads as lit when one of its colours is brighter than half: the
// designs' dim colours (0x008000, 0x004080, 0x008080) all stay at or below it.
bool ledLit(kit::Color c) { return std::max({c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF}) > 0x80; }

bool isMixLed(const kit::Control& c) { return c.name().rfind("AMLed", 0) == 0; }

// A row of a list box: its text, whether it is the selected one, and Press
// to select it as a click does.
class RowAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    RowAccessible(ListBoxView* v, int row) : view_(v), row_(row) {}
    kit::ListBox& list() const { return static_cast<kit::ListBox&>(view_->control()); }
    bool isValid() const override { return view_ && row_ < list().listCount(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return view_->window()->windowHandle(); }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(view_.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        if (!isValid()) return {};
        // What the row's tooltip says of the song (its tags), when there is one.
        if (t == QAccessible::Description) return view_->rowToolTip ? view_->rowToolTip(row_) : QString();
        if (t != QAccessible::Name) return {};
        // One line, as the row is drawn.
        return QString::fromStdString(list().list(row_)).replace('\n', ' ').replace('\r', ' ');
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        QRect r = isValid() ? view_->rowRect(row_) : QRect();
        return r.isEmpty() ? QRect() : QRect(view_->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) return s;
        s.selectable = true;
        s.focusable = true;
        s.selected = list().listIndex() == row_;
        s.focused = s.selected && view_->hasFocus();
        s.invisible = !view_->isVisible();
        s.offscreen = view_->rowRect(row_).isEmpty();
        if (!list().enabled()) s.disabled = true;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override {
        return isValid() && list().enabled() ? QStringList{pressAction()} : QStringList();
    }
    void doAction(const QString& action) override {
        if (action == pressAction() && isValid() && list().enabled()) list().userSelect(row_);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<ListBoxView> view_;
    int row_;
};

class ControlAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit ControlAccessible(ControlView* v) : QAccessibleWidget(v, roleOf(v->control())), view_(v) {}
    ~ControlAccessible() override {
        for (QAccessible::Id id : rows_) QAccessible::deleteAccessibleInterface(id);
    }

    // A list box's rows come first among its children, then its scroll bar.
    int rowCount() const {
        auto* l = dynamic_cast<kit::ListBox*>(&model());
        return l ? l->listCount() : 0;
    }
    QAccessibleInterface* row(int i) const {
        auto* lv = dynamic_cast<ListBoxView*>(view_);
        if (!lv || i < 0 || i >= rowCount()) return nullptr;
        // One interface per row index, kept for the view's life (at most the playlist's rows).
        if (i >= static_cast<int>(rows_.size())) {
            for (int k = static_cast<int>(rows_.size()); k <= i; ++k)
                rows_.push_back(QAccessible::registerAccessibleInterface(new RowAccessible(lv, k)));
        }
        return QAccessible::accessibleInterface(rows_[i]);
    }
    int childCount() const override { return rowCount() + QAccessibleWidget::childCount(); }
    QAccessibleInterface* child(int i) const override {
        int n = rowCount();
        return i < n ? row(i) : QAccessibleWidget::child(i - n);
    }
    int indexOfChild(const QAccessibleInterface* c) const override {
        for (int k = 0; k < std::min(rowCount(), static_cast<int>(rows_.size())); ++k)
            if (QAccessible::accessibleInterface(rows_[k]) == c) return k;
        int i = QAccessibleWidget::indexOfChild(c);
        return i < 0 ? i : i + rowCount();
    }

    static QAccessible::Role roleOf(kit::Control& c) {
        if (dynamic_cast<kit::CommandButton*>(&c)) return QAccessible::Button;
        if (auto* led = dynamic_cast<kit::LEDX*>(&c)) {
            if (!led->onClick) return QAccessible::Graphic;  // a light, nothing to press
            if (isMixLed(c)) return QAccessible::RadioButton;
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

    kit::Control& model() const { return view_->control(); }

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::ValueInterface && hasValue()) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QString text(QAccessible::Text t) const override {
        kit::Control& c = model();
        const Naming* n = namingOf(c);
        if (t == QAccessible::Name) {
            if (n && n->name) return translated(n->name);
            if (n && n->label) return (*n->prefix ? translated(n->prefix) : QString()) + labelCaption(view_, n->label);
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
                if (p >= 0 && p < static_cast<int>(n->positions.size())) {
                    QString at = labelCaption(view_, n->positions[p]);
                    return what.isEmpty() ? at : what + ": " + at;
                }
            }
            QString tip = shownToolTip(c);
            if (what.isEmpty() && tip != text(QAccessible::Name)) return tip;
            return what;
        }
        if (t == QAccessible::Value) {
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

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        kit::Control& c = model();
        if (auto* led = dynamic_cast<kit::LEDX*>(&c); led && led->onClick && c.name() != "MMLEDX6") {
            s.checkable = true;
            s.checked = ledLit(led->ledColor());
        }
        if (auto* sw = dynamic_cast<kit::SwitchX*>(&c); sw && sw->positions == 2) {
            s.checkable = true;
            s.checked = sw->position() == 1;
        }
        if (auto* b = dynamic_cast<ButtonView*>(view_)) s.pressed = b->isDown();
        if (auto* sl = dynamic_cast<kit::SliderX*>(&c)) s.pressed = sl->pressed();
        if (!c.enabled()) s.disabled = true;
        return s;
    }

    QStringList actionNames() const override {
        QStringList names;
        kit::Control& c = model();
        if (c.enabled()) {
            if (dynamic_cast<kit::CommandButton*>(&c)) names << pressAction();
            if (auto* led = dynamic_cast<kit::LEDX*>(&c); led && led->onClick)
                names << (roleOf(c) == QAccessible::CheckBox ? toggleAction() : pressAction());
            if (auto* sw = dynamic_cast<kit::SwitchX*>(&c); sw && sw->positions == 2) names << toggleAction();
            if (hasValue() && !dynamic_cast<kit::LEDGaugeX*>(&c)) names << increaseAction() << decreaseAction();
        }
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override {
        kit::Control& c = model();
        if (!c.enabled()) return;
        if (action == pressAction() || action == toggleAction()) {
            if (auto* b = dynamic_cast<ButtonView*>(view_)) return b->click();
            if (auto* led = dynamic_cast<kit::LEDX*>(&c)) return led->userClick();
            if (auto* sw = dynamic_cast<kit::SwitchX*>(&c)) return sw->userClick(1 - std::clamp(sw->position(), 0, 1));
        }
        if (action == increaseAction() || action == decreaseAction()) {
            int by = action == increaseAction() ? 1 : -1;
            return step(by);
        }
        QAccessibleWidget::doAction(action);
    }

    // Values.
    bool hasValue() const {
        kit::Control& c = model();
        if (auto* sw = dynamic_cast<kit::SwitchX*>(&c)) return sw->positions != 2;
        return dynamic_cast<kit::SliderX*>(&c) || dynamic_cast<kit::WheelX*>(&c) || dynamic_cast<kit::LEDSpinX*>(&c) ||
               dynamic_cast<kit::LEDGaugeX*>(&c);
    }

    QVariant currentValue() const override {
        kit::Control& c = model();
        if (auto* s = dynamic_cast<kit::SliderX*>(&c)) return s->value();
        if (auto* w = dynamic_cast<kit::WheelX*>(&c)) return w->value();
        if (auto* s = dynamic_cast<kit::LEDSpinX*>(&c)) return s->value();
        if (auto* g = dynamic_cast<kit::LEDGaugeX*>(&c)) return g->progress();
        if (auto* sw = dynamic_cast<kit::SwitchX*>(&c)) return sw->position();
        return {};
    }
    QVariant minimumValue() const override {
        kit::Control& c = model();
        if (auto* s = dynamic_cast<kit::SliderX*>(&c)) return s->minValue();
        if (auto* s = dynamic_cast<kit::LEDSpinX*>(&c)) return s->minValue;
        return 0;
    }
    QVariant maximumValue() const override {
        kit::Control& c = model();
        if (auto* s = dynamic_cast<kit::SliderX*>(&c)) return s->maxValue();
        if (auto* w = dynamic_cast<kit::WheelX*>(&c)) return w->maxValue;
        if (auto* s = dynamic_cast<kit::LEDSpinX*>(&c)) return s->maxValue;
        if (dynamic_cast<kit::LEDGaugeX*>(&c)) return 100;
        if (auto* sw = dynamic_cast<kit::SwitchX*>(&c)) return std::max(0, sw->positions - 1);
        return {};
    }
    QVariant minimumStepSize() const override {
        kit::Control& c = model();
        if (auto* s = dynamic_cast<kit::SliderX*>(&c)) return s->step();
        if (auto* w = dynamic_cast<kit::WheelX*>(&c)) return w->wheelStep > 0 ? w->wheelStep : (w->maxValue + 9) / 10;
        if (auto* s = dynamic_cast<kit::LEDSpinX*>(&c)) return s->increment;
        return 1;
    }

    // A value set by the client goes through the user's own actions, so the
    // handlers run as for the mouse.
    void setCurrentValue(const QVariant& v) override {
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

private:
    mutable std::vector<QAccessible::Id> rows_;
    void step(int by) {
        kit::Control& c = model();
        if (auto* sv = dynamic_cast<SliderView*>(view_)) return sv->stepBy(by);
        if (auto* wv = dynamic_cast<WheelView*>(view_)) return wv->turnBy(by);
        if (auto* s = dynamic_cast<kit::LEDSpinX*>(&c)) return by > 0 ? s->userUp() : s->userDown();
        // A switch's value is its position, 0 at the top.
        if (auto* sv = dynamic_cast<SwitchView*>(view_)) return sv->moveBy(-by);
    }

    ControlView* view_;
};

std::function<void(QAccessibleEvent&)>& listener() {
    static std::function<void(QAccessibleEvent&)> l;
    return l;
}

void raise(QAccessibleEvent& e) {
    if (listener())
        listener()(e);
    else
        QAccessible::updateAccessibility(&e);
}

QAccessibleInterface* factory(const QString&, QObject* object) {
    if (auto* v = dynamic_cast<ControlView*>(object)) return new ControlAccessible(v);
    // Named by its caption, as Qt names a window.
    if (auto* w = dynamic_cast<MainWindow*>(object)) return new QAccessibleWidget(w, QAccessible::Window);
    return nullptr;
}

}  // namespace

void installAccessibility() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    QAccessible::installFactory(factory);
}

void listenToAccessibleChanges(std::function<void(QAccessibleEvent&)> l) { listener() = std::move(l); }

void tellAccessibleChange(ControlView& v) {
    if (!QAccessible::isActive() && !listener()) return;
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&v);
    if (!iface) return;
    ControlView::Told now;
    now.known = true;
    now.name = iface->text(QAccessible::Name);
    now.description = iface->text(QAccessible::Description);
    if (QAccessibleValueInterface* value = iface->valueInterface()) now.value = value->currentValue().toDouble();
    now.checked = iface->state().checked;
    auto* list = dynamic_cast<kit::ListBox*>(&v.control());
    if (list) {
        now.value = list->listIndex();
        for (int k = 0; k < list->listCount(); ++k) now.rows << QString::fromStdString(list->list(k));
    }
    ControlView::Told was = v.told;
    v.told = now;
    if (!was.known) return;
    if (now.name != was.name) {
        QAccessibleEvent e(&v, QAccessible::NameChanged);
        raise(e);
    }
    if (now.description != was.description) {
        QAccessibleEvent e(&v, QAccessible::DescriptionChanged);
        raise(e);
    }
    if (list && now.rows != was.rows) {
        // Rows added are announced, rows renamed (a move) told, rows removed a reorder.
        for (int k = 0; k < now.rows.size(); ++k) {
            if (k < was.rows.size() && now.rows[k] == was.rows[k]) continue;
            QAccessibleInterface* row = iface->child(k);
            if (!row) continue;
            QAccessibleEvent e(row, k < was.rows.size() ? QAccessible::NameChanged : QAccessible::ObjectCreated);
            raise(e);
        }
        if (now.rows.size() < was.rows.size()) {
            QAccessibleEvent e(&v, QAccessible::ObjectReorder);
            raise(e);
        }
    }
    if (now.value != was.value && list) {
        // The selected row, as a list view tells it.
        if (list->listIndex() >= 0) {
            iface->child(list->listIndex());  // registers the row before the event names it
            QAccessibleEvent e(&v, v.hasFocus() ? QAccessible::Focus : QAccessible::Selection);
            e.setChild(list->listIndex());
            raise(e);
        }
    } else if (now.value != was.value) {
        QAccessibleValueChangeEvent e(&v, now.value);
        raise(e);
    }
    if (now.checked != was.checked) {
        QAccessible::State changed;
        changed.checked = true;
        QAccessibleStateChangeEvent e(&v, changed);
        raise(e);
    }
}

}  // namespace ui
