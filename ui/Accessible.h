#pragma once
// What screen readers and other assistive tools see of the views: for each
// kind of control a role, a name (its caption, the caption beside it, or what
// it does), its state, its value and its actions, through Qt's accessibility
// interfaces. GUI thread only.

#include <functional>

class QAccessibleEvent;

namespace ui {

class ControlView;

// Registers the views' accessible interfaces with Qt. Once, before the first
// view is asked for (before the window is built).
void installAccessibility();

// After a model change: tells the accessibility clients what it altered on the
// view (its name, description, value or checked state). Cheap when no client
// listens.
void tellAccessibleChange(ControlView& v);

// Where those events go: Qt's accessibility (the default, and again when given
// an empty listener), or a listener of the caller's that hears them even with
// no client about.
void listenToAccessibleChanges(std::function<void(QAccessibleEvent&)> listener);

}  // namespace ui
