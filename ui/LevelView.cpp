/*
 * Draws a two-channel level meter as two lanes of cells. analyse feeds new samples to one peak
 * follower per channel, and litOf turns the level into a number of lit cells. draw paints the
 * whole face and notes those numbers; drawChanges then repaints only the cells that differ, so it
 * relies on a face that draw has already filled.
 */
#include "ui/LevelView.h"

#include <algorithm>

#include "ui/Raster.h"

namespace ui {

LevelView::LevelView(kit::LevelX& l, QWidget* parent) : DisplayView(l, parent), l_(l) { reset(); }

void LevelView::reset() {
    // Step: falls Decay x 1.5 dB a second; none: the newest peak alone.
    double fall = l_.decayMode == 0 ? 1e9 : std::clamp(l_.decay, 1, 64) * 1.5;
    for (auto& lv : level_) lv = analysis::PeakLevel(l_.gain, fall);
}

void LevelView::analyse(const float* stereo, int frames, int fresh, double seconds) {
    // Samples are interleaved and the fresh ones come last: with 1024 frames of which 256 are
    // fresh, channel 0 starts at float 1536 and reads every second one.
    for (int ch = 0; ch < 2; ++ch) level_[ch].feed(stereo + 2 * (frames - fresh) + ch, fresh, 2, seconds);
}

LevelView::Cells LevelView::cellsOf(QSize face) const {
    Cells c;
    c.spot = std::max(1, l_.spotWidth);
    c.pitch = c.spot + 1;
    c.along = l_.vertical ? face.height() : face.width();
    const int across = l_.vertical ? face.width() : face.height();
    c.lane = std::max(1, (across - 1) / 2);
    // The last cell needs no gap: 99 pixels with spots of 2 hold 100 / 3 = 33 cells.
    c.count = std::max(0, (c.along + 1) / c.pitch);
    return c;
}

// The cells lit are a run from the start: those whose middle lies below the level.
int LevelView::litOf(const Cells& c, int ch) const {
    // Maps -40..0 dB to 0..1. At -10 dB this is 0.75, or 74.25 of 99 pixels; with spots of 2, 25
    // cells have their middle below that.
    const double frac = std::clamp((level_[ch].db() + 40.0) / 40.0, 0.0, 1.0);
    int lit = 0;
    while (lit < c.count && lit * c.pitch + c.spot / 2.0 < frac * c.along) ++lit;
    return lit;
}

QRect LevelView::cellRect(const Cells& c, QSize face, int ch, int cell) const {
    const int a0 = cell * c.pitch, b0 = ch * (c.lane + 1);
    // A vertical meter grows upwards, so cell 0 lies at the bottom edge.
    return l_.vertical ? QRect(b0, face.height() - a0 - c.spot, c.lane, c.spot) : QRect(a0, b0, c.spot, c.lane);
}

void LevelView::paintCell(Raster& r, const Cells& c, int ch, int cell, bool lit) const {
    const bool high = (cell * c.pitch + c.spot / 2.0) / c.along * 100 >= l_.point1;
    const uint32_t colour =
        pixel(lit ? (high ? l_.bar2Color : l_.bar1Color) : (high ? l_.inactive2Color : l_.inactive1Color));
    const QRect q = cellRect(c, QSize(r.w, r.h), ch, cell);
    r.fill(q.x(), q.y(), q.width(), q.height(), colour);
}

void LevelView::draw(QImage& face) {
    Raster r(face);
    r.fill(kBlack);
    const Cells c = cellsOf(face.size());
    for (int ch = 0; ch < 2; ++ch) {
        drawnLit_[ch] = litOf(c, ch);
        for (int cell = 0; cell < c.count; ++cell) paintCell(r, c, ch, cell, cell < drawnLit_[ch]);
    }
}

// Only the cells between the run shown and the run now change.
bool LevelView::drawChanges(QImage& face, QRegion& changed) {
    Raster r(face);
    const Cells c = cellsOf(face.size());
    const QRect inside(QPoint(0, 0), face.size());
    for (int ch = 0; ch < 2; ++ch) {
        const int lit = litOf(c, ch);
        for (int cell = std::min(lit, drawnLit_[ch]); cell < std::max(lit, drawnLit_[ch]); ++cell) {
            paintCell(r, c, ch, cell, cell < lit);
            // Clipped, as the minimum sizes for spot and lane can put a cell partly outside a tiny
            // face.
            changed += cellRect(c, face.size(), ch, cell) & inside;
        }
        // Has to match what was just painted, since the next call works out its difference from
        // it.
        drawnLit_[ch] = lit;
    }
    return true;
}

}  // namespace ui
