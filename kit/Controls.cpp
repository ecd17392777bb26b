/*
 * Holds the state behind the window's controls and carries each change outward. A setter stores
 * the value first, then tells the watchers so that views repaint, and for lists, spins, sliders,
 * switches and wheels it raises the control's handler last, so the handler already reads the new
 * state. User actions that change a value check it and then go through the same setter, so a drag
 * and a program set reach the same handler. The remaining code derives values from that state:
 * dialog file names, display slots, FFT lengths and the window's centre.
 */
#include "kit/Controls.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>

namespace kit {

namespace {
// Handlers are optional, and calling an empty std::function would throw.
void raise(const std::function<void()>& f) {
    if (f) f();
}
}  // namespace

// ---- Control

void Control::setRect(Rect r) {
    rect_ = r;
    changed();
}

void Control::setSize(int width, int height) {
    rect_.width = width;
    rect_.height = height;
    changed();
}

void Control::setVisible(bool v) {
    if (visible_ == v) return;
    visible_ = v;
    changed();
}

void Control::setEnabled(bool e) {
    if (enabled_ == e) return;
    enabled_ = e;
    changed();
}

// Ids count up from 1 and are not reused, so unwatching an old id a second time removes nothing.
int Control::watch(std::function<void()> cb) {
    watchers_.emplace_back(nextWatch_, std::move(cb));
    return nextWatch_++;
}

void Control::unwatch(int id) {
    std::erase_if(watchers_, [id](auto& w) { return w.first == id; });
}

// Setters leave the watchers alone when nothing changes: the 200 ms read-outs
// set the same text most of the time, and each notice repaints a view.
void Control::changed() {
    // The loop walks the live vector: a callback must not call watch or unwatch on this same
    // control, as either can invalidate the iterators.
    for (auto& w : watchers_) w.second();
}

// ---- CommandButton

void CommandButton::setCaption(std::string c) {
    if (caption_ == c) return;
    caption_ = std::move(c);
    changed();
}

void CommandButton::setBackColor(Color c) {
    if (backColor_ == c) return;
    backColor_ = c;
    changed();
}

void CommandButton::setPicture(std::string p) {
    picture_ = std::move(p);
    changed();
}

void CommandButton::userPress() {
    if (enabled()) raise(onMouseDown);
}

void CommandButton::userRelease() {
    if (enabled()) raise(onMouseUp);
}

void CommandButton::userClick() {
    if (enabled()) raise(onClick);
}

// ---- ListBox

void ListBox::setListIndex(int i) {
    assert(i >= -1 && i < listCount());
    // With asserts compiled out, a bad index becomes -1, no selection. The click handler runs in
    // that case too, and also when the index stays the same.
    if (i < -1 || i >= listCount()) i = -1;
    index_ = i;
    changed();
    raise(onClick);
}

std::string ListBox::list(int i) const {
    if (i >= 0 && i < listCount()) return rows_[i];
    // -1 and one past the last row read as empty text, so the text of "no selection" can be asked
    // for without a check.
    assert(i == listCount() || i == -1);
    return {};
}

void ListBox::setList(int i, std::string text) {
    assert(i >= 0 && i < listCount());
    if (i < 0 || i >= listCount()) return;
    rows_[i] = std::move(text);
    changed();
}

void ListBox::addItem(std::string text) {
    rows_.push_back(std::move(text));
    changed();
}

void ListBox::removeItem(int i) {
    assert(i >= 0 && i < listCount());
    if (i < 0 || i >= listCount()) return;
    rows_.erase(rows_.begin() + i);
    // Removing any row drops the selection, even when another row was selected. The field is
    // written directly, so no click is raised.
    index_ = -1;
    changed();
}

void ListBox::clear() {
    rows_.clear();
    index_ = -1;
    changed();
}

void ListBox::userSelect(int i) {
    if (!enabled() || i < 0 || i >= listCount()) return;
    setListIndex(i);
}

void ListBox::userDoubleClick(int i) {
    if (!enabled() || i < 0 || i >= listCount()) return;
    // A row that is already selected is not selected again, which would raise a second onClick
    // before the double click.
    if (index_ != i) setListIndex(i);
    raise(onDblClick);
}

// ---- Label

void Label::setCaption(std::string c) {
    if (caption_ == c) return;
    caption_ = std::move(c);
    changed();
}

void Label::userClick() { raise(onClick); }

// ---- FileDialog

bool FileDialog::show(bool save) {
    fileName.clear();
    if (!chooser_) return false;
    // Saving asks for one file, whatever multiSelect says.
    FileChooser::Request r{save, multiSelect && !save, initDir, filter};
    std::vector<std::string> paths = chooser_->choose(r);
    if (paths.empty()) return false;
    if (paths.size() == 1) {
        fileName = paths[0];
        return true;
    }
    // Several files: the folder, then each name after a null character.
    auto folderOf = [](const std::string& p) {
        auto k = p.find_last_of('/');
        return k == std::string::npos ? std::string() : p.substr(0, k);
    };
    // The folder comes from the first path alone, so the chosen files must share it. "/m/a.mp3"
    // and "/m/b.wav" give "/m", a null, "a.mp3", a null, "b.wav".
    fileName = folderOf(paths[0]);
    for (auto& p : paths) {
        fileName.push_back('\0');
        auto k = p.find_last_of('/');
        fileName += k == std::string::npos ? p : p.substr(k + 1);
    }
    return true;
}

bool FileDialog::showOpen() { return show(false); }
bool FileDialog::showSave() { return show(true); }

// ---- LEDX

void LEDX::setLedColor(Color c) {
    if (ledColor_ == c) return;
    ledColor_ = c;
    changed();
}

void LEDX::userClick() {
    if (enabled()) raise(onClick);
}

// ---- LEDLabelX

void LEDLabelX::setCaption(std::string c) {
    if (caption_ == c) return;
    caption_ = std::move(c);
    changed();
}

void LEDLabelX::setLedColor(Color c) {
    if (ledColor_ == c) return;
    ledColor_ = c;
    changed();
}

void LEDLabelX::setScrolling(bool s) {
    if (scrolling_ == s) return;
    scrolling_ = s;
    changed();
}

void LEDLabelX::userClick() { raise(onClick); }

// ---- LEDGaugeX

void LEDGaugeX::setProgress(int p) {
    progress_ = std::clamp(p, 0, 100);
    changed();
}

void LEDGaugeX::userClick() { raise(onClick); }

// ---- LEDSpinX

void LEDSpinX::setValue(int v) {
    value_ = v;
    changed();
    raise(onChange);
}

void LEDSpinX::userUp() {
    if (!enabled()) return;
    // A step that would pass the limit is not taken at all: at 9 with increment 2 and maximum 10
    // the value stays 9. The press is still reported, after any onChange.
    if (value_ + increment <= maxValue) setValue(value_ + increment);
    raise(onUpPressed);
}

void LEDSpinX::userDown() {
    if (!enabled()) return;
    if (value_ - increment >= minValue) setValue(value_ - increment);
    raise(onDownPressed);
}

// ---- SliderX

// The change is reported even for the same value (a tick sets it five times a
// second); only a new value is redrawn and told to watchers.
void SliderX::setValue(int v) {
    // std::clamp needs its bounds in order; with max_ below min_ the slider rests at min_.
    const int c = std::clamp(v, min_, std::max(min_, max_));
    if (c != value_) {
        value_ = c;
        changed();
    }
    raise(onChange);
}

void SliderX::setMaxValue(int m) {
    max_ = m;
    // max_ is already stored, so setValue clamps to the new limit and raises onChange: a value of
    // 80 with a new maximum of 50 becomes 50. A value that still fits only repaints.
    if (value_ > std::max(min_, max_))
        setValue(value_);
    else
        changed();
}

void SliderX::userPress() {
    if (!enabled()) return;
    pressed_ = true;
    raise(onPress);
    changed();
}

void SliderX::userDrag(int v) {
    if (!enabled()) return;
    int c = std::clamp(v, min_, std::max(min_, max_));
    if (c != value_) setValue(c);
}

void SliderX::userRelease() {
    // Tests the press and not enabled(), so a slider disabled in mid-drag still gets its release.
    if (!pressed_) return;
    pressed_ = false;
    raise(onRelease);
    changed();
}

// ---- SwitchX

void SwitchX::setPosition(int p) {
    position_ = p;
    changed();
    raise(onChange);
}

void SwitchX::userClick(int p) {
    if (!enabled() || p < 0 || p >= positions) return;
    setPosition(p);
}

// ---- WheelX

void WheelX::setValue(int32_t v) {
    // maxValue must not be negative, or the clamp's bounds are out of order.
    value_ = std::clamp<int32_t>(v, 0, maxValue);
    changed();
    raise(onChange);
}

void WheelX::userTurn(int32_t v) {
    if (!enabled()) return;
    int32_t c = std::clamp<int32_t>(v, 0, maxValue);
    if (c != value_) setValue(c);
}

// ---- PanelX

void PanelX::userClick() { raise(onClick); }

// ---- DisplayX

Connector::Slot DisplayX::slot() const {
    switch (kind) {
        case Meter:
            return channel == 0 ? Connector::Meter1Slot : Connector::Meter2Slot;
        case Level:
            return Connector::LevelSlot;
        case Oscope:
            return Connector::OscopeSlot;
        case Spectrum:
            break;
    }
    return Connector::SpectrumSlot;
}

// True only while the connector's slot holds this display's own name.
bool DisplayX::fed() const { return feed && feed->control(slot()) == name(); }

// ---- SpectrumX

void SpectrumX::setFftLength(int n) {
    int best = 8;
    // Picks the nearest power of two from 8 to 2048. The <= gives a tie to the larger: 768 lies
    // 256 from both 512 and 1024 and becomes 1024.
    for (int p = 8; p <= 2048; p *= 2)
        if (std::abs(static_cast<long>(n) - p) <= std::abs(static_cast<long>(n) - best)) best = p;
    fftLength_ = best;
    changed();
}

void SpectrumX::setVerticalScale(int v) {
    verticalScale_ = std::clamp(v, 1, 200);
    changed();
}

void SpectrumX::setHorizontalScale(int v) {
    horizontalScale_ = std::clamp(v, 1, 16);
    changed();
}

void SpectrumX::setPlainStyle2(bool b) {
    plainStyle2_ = b;
    changed();
}

// Without a wheelStep, a twentieth of the range but at least 1: 0 to 100 steps by 5, 0 to 10 by 1.
int SliderX::step() const { return wheelStep > 0 ? wheelStep : std::max(1, (max_ - min_) / 20); }

// ---- Window

void Window::setWidth(int twips) {
    width_ = twips;
    changed();
}

void Window::setHeight(int twips) {
    height_ = twips;
    changed();
}

void Window::setLeft(int twips) {
    left_ = twips;
    changed();
}

void Window::setTop(int twips) {
    top_ = twips;
    changed();
}

void Window::centre() {
    // Both fields are written directly so that watchers hear of one move, not two. A window larger
    // than the screen gets a negative position.
    top_ = static_cast<int>((static_cast<double>(screenHeight) - height_) / 2.0);
    left_ = static_cast<int>((static_cast<double>(screenWidth) - width_) / 2.0);
    changed();
}

int Window::watch(std::function<void()> cb) {
    watchers_.push_back(std::move(cb));
    return static_cast<int>(watchers_.size());
}

void Window::changed() {
    for (auto& w : watchers_) w();
}

}  // namespace kit
