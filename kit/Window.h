#pragma once
// What holds the controls: a panel, and the top-level window with its keys.
#include <functional>
#include <string>
#include <vector>

#include "kit/Control.h"

namespace kit {

// MMPanelX: holds children; hiding it hides them.
class PanelX : public Control {
public:
    using Control::Control;
    Color color = 0x00000000;
    std::vector<Control*> children;
    std::function<void()> onClick;
    void userClick();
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
