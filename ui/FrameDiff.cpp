#include "ui/FrameDiff.h"

#include <QRect>
#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>

namespace ui {

QRegion changedRegion(const QImage& now, const QImage& was, QPoint at) {
    constexpr int kStrip = 64;
    const int W = now.width(), strips = (W + kStrip - 1) / kStrip;
    struct Box {
        int top = INT_MAX, bottom = -1, left = INT_MAX, right = -1;
    };
    std::array<Box, 64> boxes{};
    const int used = std::min(strips, static_cast<int>(boxes.size()));
    const int strip = (W + used - 1) / used;
    for (int y = 0; y < now.height(); ++y) {
        const auto* a = reinterpret_cast<const uint32_t*>(now.constScanLine(y));
        const auto* b = reinterpret_cast<const uint32_t*>(was.constScanLine(y));
        if (std::memcmp(a, b, static_cast<size_t>(W) * 4) == 0) continue;
        for (int k = 0; k < used; ++k) {
            int x0 = k * strip, x1 = std::min(W, x0 + strip) - 1;
            if (std::memcmp(a + x0, b + x0, static_cast<size_t>(x1 - x0 + 1) * 4) == 0) continue;
            while (a[x0] == b[x0]) ++x0;
            while (a[x1] == b[x1]) --x1;
            Box& bx = boxes[static_cast<size_t>(k)];
            bx.top = std::min(bx.top, y);
            bx.bottom = y;
            bx.left = std::min(bx.left, x0);
            bx.right = std::max(bx.right, x1);
        }
    }
    QRegion changed;
    for (int k = 0; k < used; ++k) {
        const Box& bx = boxes[static_cast<size_t>(k)];
        if (bx.bottom >= 0)
            changed += QRect(at.x() + bx.left, at.y() + bx.top, bx.right - bx.left + 1, bx.bottom - bx.top + 1);
    }
    return changed;
}

}  // namespace ui
