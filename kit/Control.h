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
#include <utility>
#include <vector>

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

}  // namespace kit
