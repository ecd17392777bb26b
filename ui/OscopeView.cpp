/*
 * Draws both channels as waveforms, one sample per pixel column. analyse finds a shared starting
 * point and fills trace_; draw scales the traces onto the grid. Both depend on the face width, so
 * draw checks that a trace still fits.
 */
#include "ui/OscopeView.h"

#include <algorithm>
#include <cmath>

#include "ui/Raster.h"
#include "ui/analysis/Meters.h"

namespace ui {

OscopeView::OscopeView(kit::OscopeX& o, QWidget* parent) : DisplayView(o, parent), o_(o) {}

// One face width to show, plus 2048 frames in which to look for a trigger.
int OscopeView::history() const { return faceSize().width() + 2048; }

void OscopeView::reset() {
    trace_[0].clear();
    trace_[1].clear();
}

void OscopeView::analyse(const float* stereo, int frames, int, double) {
    int w = faceSize().width();
    if (frames < w + 2) {
        reset();
        return;
    }
    // Trigger on both channels together, at a twentieth of the loudest sample.
    std::vector<float>& mono = mono_;
    mono.resize(static_cast<size_t>(frames));
    float peak = 0;
    for (int i = 0; i < frames; ++i) {
        mono[i] = 0.5f * (stereo[2 * i] + stereo[2 * i + 1]);
        peak = std::max(peak, std::abs(mono[i]));
    }
    // The floor keeps the threshold above zero in silence; a peak of 0.5 gives 0.025.
    double t = analysis::risingTrigger(mono.data(), frames, 1, w + 1, std::max(1e-4f, peak / 20));
    // With no trigger the newest samples show: width 100 and 102 frames start at 1, and
    // interpolation reads up to frame 101, the last.
    if (t < 0) t = frames - w - 1;
    int i0 = static_cast<int>(t);
    float f = static_cast<float>(t - i0);
    for (int ch = 0; ch < 2; ++ch) {
        std::vector<float>& out = trace_[ch];
        out.resize(static_cast<size_t>(w));
        for (int j = 0; j < w; ++j) {
            // Blends neighbouring frames, so a start of 10.25 takes 0.75 of frame 10 and 0.25 of
            // frame 11.
            const float* s = stereo + 2 * (i0 + j) + ch;
            out[j] = s[0] * (1 - f) + s[2] * f;
        }
    }
}

void OscopeView::draw(QImage& face) {
    Raster r(face);
    r.fill(kBlack);
    const uint32_t grid = pixel(o_.gridColor);
    const int mid = r.h / 2;
    if (o_.drawGrid) {
        for (int k = 1; k < 10; ++k) r.dottedV(r.w * k / 10, 0, r.h, grid);
        for (int k = 1; k < 4; ++k)
            if (k != 2 || !o_.drawMidLine) r.dottedH(r.h * k / 4, 0, r.w, grid);
    }
    if (o_.drawMidLine) r.fill(0, mid, r.w, 1, grid);
    double gain = std::pow(10.0, o_.gain / 20.0) * (r.h / 2 - 1);
    auto yOf = [&](float v) { return std::clamp(static_cast<int>(std::lround(mid - v * gain)), 0, r.h - 1); };
    // The right channel first, so the left stands over it where they agree.
    for (int ch : {1, 0}) {
        const auto& tr = trace_[ch];
        uint32_t c = pixel(ch == 0 ? o_.foregroundColor : o_.inactiveColor);
        // After a reset or a width change the trace does not fit, so a flat line stands in.
        if (static_cast<int>(tr.size()) != r.w) {
            r.fill(0, mid, r.w, 1, c);
            continue;
        }
        int prev = yOf(tr[0]);
        r.set(0, prev, c);
        for (int x = 1; x < r.w; ++x) {
            int y = yOf(tr[x]);
            r.join(x, prev, y, c);
            prev = y;
        }
    }
}

}  // namespace ui
