#pragma once
// Direct pixel access for the displays: they repaint every frame, and a
// QPainter call per LED cell would cost more than the whole analysis.
#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "kit/Control.h"

namespace ui {

constexpr uint32_t kBlack = 0xFF000000u;

// A kit colour (0x00BBGGRR) as a pixel of a Format_RGB32 image.
inline uint32_t pixel(kit::Color c) { return 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

// The pixel t of the way from a to b (t clamped to 0..1).
inline uint32_t blend(uint32_t a, uint32_t b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    auto ch = [&](int shift) {
        double x = ((a >> shift) & 0xFF) * (1 - t) + ((b >> shift) & 0xFF) * t;
        return static_cast<uint32_t>(std::lround(x)) << shift;
    };
    return 0xFF000000u | ch(16) | ch(8) | ch(0);
}

// A Format_RGB32 image's pixels; what falls outside is not drawn.
struct Raster {
    int w, h;
    uint32_t* base;
    qsizetype stride;  // in pixels
    explicit Raster(QImage& i)
        : w(i.width()),
          h(i.height()),
          base(reinterpret_cast<uint32_t*>(i.bits())),
          stride(i.bytesPerLine() / static_cast<qsizetype>(sizeof(uint32_t))) {}
    uint32_t* row(int y) { return base + y * stride; }
    void set(int x, int y, uint32_t c) {
        if (x >= 0 && x < w && y >= 0 && y < h) row(y)[x] = c;
    }
    void fill(uint32_t c) {
        for (int y = 0; y < h; ++y) std::fill(row(y), row(y) + w, c);
    }
    void fill(int x, int y, int cw, int ch, uint32_t c) {
        int x0 = std::max(0, x), x1 = std::min(w, x + cw), y0 = std::max(0, y), y1 = std::min(h, y + ch);
        for (int yy = y0; yy < y1; ++yy) std::fill(row(yy) + x0, row(yy) + std::max(x0, x1), c);
    }
    void dottedH(int y, int x0, int x1, uint32_t c) {
        for (int x = x0 + (x0 & 1); x < x1; x += 2) set(x, y, c);
    }
    void dottedV(int x, int y0, int y1, uint32_t c) {
        for (int y = y0 + (y0 & 1); y < y1; y += 2) set(x, y, c);
    }
    // A connected segment from column x-1 at y0 to column x at y1.
    void join(int x, int y0, int y1, uint32_t c) {
        if (y0 > y1) std::swap(y0, y1);
        int mid = (y0 + y1) / 2;
        for (int y = y0; y <= y1; ++y) set(y <= mid && y != y1 ? x - 1 : x, y, c);
    }
};

}  // namespace ui
