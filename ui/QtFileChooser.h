#pragma once
// Open and save dialogs: Qt's own widget dialog (not a desktop portal), so it
// behaves the same under any window manager and can be driven from the keyboard.
#include <QStringList>
#include <string>
#include <vector>

#include "kit/Dialogs.h"

namespace ui {

class QtFileChooser : public kit::FileChooser {
public:
    // GUI thread only; runs the dialog modally.
    std::vector<std::string> choose(const Request& r) override;
    // "Description|*.a;*.b|Other|*.c" as Qt name filters ("Description (*.a *.b)", ...).
    static QStringList nameFilters(const std::string& filter);
    // The extension a bare name gets in a save dialog: the first pattern's
    // ("PlayList Files (M3L)|*.m3l" gives "m3l"); empty when it names none.
    static QString defaultSuffix(const std::string& filter);
};

}  // namespace ui
