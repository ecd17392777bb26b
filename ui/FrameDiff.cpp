/*
 * Finds the parts of a frame that differ from the previous one. changedRegion compares the images
 * row by row, narrows each strip's difference to its outermost changed columns and feeds these to
 * a StripBoxes, which grows one box per strip and returns the boxes as a region.
 */
#include "ui/FrameDiff.h"

#include <QRect>
#include <algorithm>
#include <cstdint>
#include <cstring>

namespace ui {

StripBoxes::StripBoxes(int width) {
    const int W = std::max(1, width);
    constexpr int kStrip = 64;
    // Width 200 gives 4 strips of 50 columns; width 5000 would take 79, is held to the 64 boxes
    // there are, and gets strips of 79 columns instead.
    used_ = std::min((W + kStrip - 1) / kStrip, static_cast<int>(boxes_.size()));
    strip_ = (W + used_ - 1) / used_;
}

void StripBoxes::add(int y, int x0, int x1) {
    for (int k = x0 / strip_; k <= x1 / strip_ && k < used_; ++k) {
        Box& bx = boxes_[static_cast<size_t>(k)];
        bx.top = std::min(bx.top, y);
        bx.bottom = std::max(bx.bottom, y);
        bx.left = std::min(bx.left, std::max(x0, k * strip_));
        bx.right = std::max(bx.right, std::min(x1, (k + 1) * strip_ - 1));
    }
}

QRegion StripBoxes::region(QPoint at) const {
    QRegion changed;
    for (int k = 0; k < used_; ++k) {
        const Box& bx = boxes_[static_cast<size_t>(k)];
        if (bx.bottom >= 0)
            changed += QRect(at.x() + bx.left, at.y() + bx.top, bx.right - bx.left + 1, bx.bottom - bx.top + 1);
    }
    return changed;
}

QRegion changedRegion(const QImage& now, const QImage& was, QPoint at) {
    const int W = now.width();
    StripBoxes boxes(W);
    const int strip = boxes.strip();
    for (int y = 0; y < now.height(); ++y) {
        const auto* a = reinterpret_cast<const uint32_t*>(now.constScanLine(y));
        const auto* b = reinterpret_cast<const uint32_t*>(was.constScanLine(y));
        if (std::memcmp(a, b, static_cast<size_t>(W) * 4) == 0) continue;
        for (int x0 = 0; x0 < W; x0 += strip) {
            int l = x0, r = std::min(W, x0 + strip) - 1;
            // Past this test the strip holds a differing pixel, which is what stops the two scans
            // below without a bounds check.
            if (std::memcmp(a + l, b + l, static_cast<size_t>(r - l + 1) * 4) == 0) continue;
            while (a[l] == b[l]) ++l;
            while (a[r] == b[r]) --r;
            boxes.add(y, l, r);
        }
    }
    return boxes.region(at);
}

}  // namespace ui
