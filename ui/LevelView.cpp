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
    for (int ch = 0; ch < 2; ++ch) level_[ch].feed(stereo + 2 * (frames - fresh) + ch, fresh, 2, seconds);
}

void LevelView::draw(QImage& face) {
    Raster r(face);
    r.fill(kBlack);
    const int spot = std::max(1, l_.spotWidth), pitch = spot + 1;
    const int along = l_.vertical ? r.h : r.w, across = l_.vertical ? r.w : r.h;
    const int lane = std::max(1, (across - 1) / 2);
    for (int ch = 0; ch < 2; ++ch) {
        double frac = std::clamp((level_[ch].db() + 40.0) / 40.0, 0.0, 1.0);
        for (int cell = 0; (cell + 1) * pitch - 1 <= along; ++cell) {
            double mid = (cell * pitch + spot / 2.0) / along;
            bool high = mid * 100 >= l_.point1;
            bool lit = cell * pitch + spot / 2.0 < frac * along;
            uint32_t c =
                pixel(lit ? (high ? l_.bar2Color : l_.bar1Color) : (high ? l_.inactive2Color : l_.inactive1Color));
            int a0 = cell * pitch, b0 = ch * (lane + 1);
            if (l_.vertical)
                r.fill(b0, r.h - a0 - spot, lane, spot, c);
            else
                r.fill(a0, b0, spot, lane, c);
        }
    }
}

}  // namespace ui
