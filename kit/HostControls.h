#pragma once
// The host's own controls: button, list box, label, image, line.
#include <functional>
#include <string>
#include <vector>

#include "kit/Control.h"

namespace kit {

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

}  // namespace kit
