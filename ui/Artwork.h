#pragma once
// The window's pictures, drawn at start-up: the brushed-metal backdrop, the
// settings panel, the transport icons and the small arrows. GUI thread only.
#include <QPixmap>
#include <string>

namespace ui {

// The picture of that name, drawn for a device pixel ratio (2 on a desktop
// scaled to 200 %); a null pixmap for a name that has none.
QPixmap artwork(const std::string& name, qreal dpr = 1.0);

}  // namespace ui
