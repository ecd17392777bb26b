#pragma once
// Where a display's new frame differs from the one on screen, so that only
// that is repainted. GUI thread only.
#include <QImage>
#include <QPoint>
#include <QRegion>

namespace ui {

// The rectangles, offset by `at`, that hold every pixel where `now` and `was`
// (the same size, Format_RGB32) differ: one per strip of about 64 columns,
// since bars move by different amounts and one rectangle around all of them
// would send the server many times what changed. Empty when they are equal.
QRegion changedRegion(const QImage& now, const QImage& was, QPoint at);

}  // namespace ui
