#pragma once
// Where a display's new frame differs from the one on screen, so that only
// that is repainted. GUI thread only.
#include <QImage>
#include <QPoint>
#include <QRegion>
#include <array>
#include <climits>

namespace ui {

// Changed pixels gathered as one bounding box per strip of about 64 columns:
// bars move by different amounts, and one rectangle around all of them would
// send the server many times what changed, one per pixel run as many requests.
class StripBoxes {
public:
    explicit StripBoxes(int width);
    // Columns x0..x1 of row y changed.
    void add(int y, int x0, int x1);
    // The width of a strip (the last may be narrower).
    int strip() const { return strip_; }
    // The boxes, offset by `at`; empty when nothing changed.
    QRegion region(QPoint at) const;

private:
    struct Box {
        int top = INT_MAX, bottom = -1, left = INT_MAX, right = -1;
    };
    std::array<Box, 64> boxes_{};
    int used_, strip_;
};

// The rectangles, offset by `at`, that hold every pixel where `now` and `was`
// (the same size, Format_RGB32) differ. Empty when they are equal.
QRegion changedRegion(const QImage& now, const QImage& was, QPoint at);

}  // namespace ui
