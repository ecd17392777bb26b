#pragma once
// What failed, told in a warning over the window (Qt's own message box).
#include <QWidget>
#include <string>

#include "kit/Dialogs.h"

namespace ui {

class QtMessageTeller : public kit::MessageTeller {
public:
    // The window the warning stands over; set once it exists.
    QWidget* window = nullptr;
    // GUI thread only; runs the message box modally.
    void tell(const std::string& text) override;
};

}  // namespace ui
