/*
 * Shows UTF-8 text in a warning box and waits until it closes.
 */
#include "ui/QtMessageTeller.h"

#include <QMessageBox>

namespace ui {

void QtMessageTeller::tell(const std::string& text) {
    QMessageBox::warning(window, QStringLiteral("Corvane"), QString::fromStdString(text));
}

}  // namespace ui
