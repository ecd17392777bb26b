#include "ui/SpectrumView.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "ui/FrameDiff.h"
#include "ui/Raster.h"

namespace ui {

namespace {

// 3 x 5 digits and a K for the analyser's frequency scale.
const std::array<uint8_t, 5>& glyph(char c) {
    static const std::array<uint8_t, 5> digits[10] = {
        {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 3, 1, 7}, {5, 5, 7, 1, 1},
        {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 2, 2}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}};
    static const std::array<uint8_t, 5> k = {5, 5, 6, 5, 5}, dot = {0, 0, 0, 0, 2}, blank = {0, 0, 0, 0, 0};
    if (c >= '0' && c <= '9') return digits[c - '0'];
    return c == 'K' ? k : c == '.' ? dot : blank;
}

void drawText(Raster& r, int x, int y, const std::string& text, uint32_t c) {
    for (char ch : text) {
        const auto& g = glyph(ch);
        for (int row = 0; row < 5; ++row)
            for (int col = 0; col < 3; ++col)
                if (g[row] & (4 >> col)) r.set(x + col, y + row, c);
        x += 4;
    }
}

std::string hzLabel(double hz) {
    long f = std::lround(hz);
    if (f >= 1000 && f % 1000 == 0) return std::to_string(f / 1000) + "K";
    if (f >= 1000 && f % 100 == 0) return std::to_string(f / 1000) + "." + std::to_string(f / 100 % 10) + "K";
    return std::to_string(f);
}

// Frequency ticks, every 10, 20 or 50 x 10^k Hz, at most eight in view:
// column and frequency of each.
std::vector<std::pair<int, double>> frequencyTicks(const analysis::FrequencyAxis& axis, int width) {
    double lo = axis.lowHz(), hi = axis.highHz();
    static const double steps[] = {10, 20, 50, 100, 200, 500, 1000, 2000, 5000};
    double step = 10000;
    for (double st : steps)
        if ((hi - lo) / st <= 8) {
            step = st;
            break;
        }
    std::vector<std::pair<int, double>> ticks;
    for (double f = std::max(step, std::ceil(lo / step) * step); f < hi; f += step) {
        int x = static_cast<int>(std::lround(axis.columnOf(f)));
        if (x >= 0 && x < width) ticks.push_back({x, f});
    }
    return ticks;
}

}  // namespace

// One frame's plot, above the scale strip: what each row shows (rows counted
// from the bottom: the height that lights it, its lit and unlit colours, black
// on the rows between LED cells) and where the grid runs.
struct SpectrumView::Plot {
    int W, H;
    uint32_t grid;
    bool led;
    int spot, pitch;  // an LED cell's height, and with the black row above it
    uint32_t bar[3];
    std::vector<double> need;
    std::vector<uint32_t> litRow, dimRow;
    std::vector<uint8_t> gap, gridRow, gridCol;

    int yOf(int row) const { return H - 1 - row; }
    bool gridAt(int x, int y) const { return (gridRow[yOf(y)] && !(x & 1)) || (gridCol[x] && !(y & 1)); }
    // The highest lit row for a height in pixels, -1 for none: rows up to the
    // first whose threshold it does not pass, less a gap row on top.
    int topOf(double hpx) const {
        int k = static_cast<int>(std::lower_bound(need.begin(), need.end(), hpx) - need.begin()) - 1;
        while (k >= 0 && gap[k]) --k;
        return k;
    }
};

// The bars, one per run of columns that show the same bins, and what each
// column lights (rows up to litTop) and leaves unlit (rows from dimFrom).
struct SpectrumView::Columns {
    struct Bar {
        int x0, width, centre, top, peakTop;
    };
    std::vector<Bar> bars;
    std::vector<int> litTop, dimFrom;
    std::vector<uint32_t> plainColor;
    bool peaksShown = false;
};

SpectrumView::SpectrumView(kit::SpectrumX& s, QWidget* parent)
    : DisplayView(s, parent), s_(s), cols_(std::make_unique<Columns>()) {}

SpectrumView::~SpectrumView() = default;

int SpectrumView::history() const { return s_.fftLength(); }

void SpectrumView::reset() {
    heights_.clear();
    shown_.clear();
    peaks_.clear();
    held_.clear();
    std::fill(roll_.begin(), roll_.end(), kBlack);
}

void SpectrumView::analyse(const float* stereo, int frames, int fresh, double seconds) {
    int n = s_.fftLength();
    int use = std::min(frames, std::max(n, fresh));
    auto window = static_cast<analysis::WindowKind>(std::clamp(s_.window, 0, 6));
    const auto& amp = analyser_.analyse(stereo + 2 * (frames - use), use, n, window);
    analysis::HeightScale scale{s_.logAmp, 3.0 * std::clamp(s_.gain, 0, 3), s_.verticalScale()};
    scale.heights(amp, heights_);
    double decay = std::clamp(s_.decay, 1, 64);
    auto mode = static_cast<analysis::DecayMode>(std::clamp(s_.decayMode, 0, 3));
    double speed = mode == analysis::DecayMode::Exponential ? decay * 0.5
                   : mode == analysis::DecayMode::Uniform   ? decay * 0.3
                                                            : decay * 0.15;
    analysis::Decay{mode, speed}.apply(heights_, seconds, shown_);
    analysis::PeakHold{std::max(0, s_.peakDelay) / 30.0, std::max(0, s_.peakSpeed) / 20.0}.apply(shown_, seconds,
                                                                                                 peaks_, held_);
    if (s_.kind == 5) {
        QSize fs = faceSize();
        pushRollColumn(fs.width(), fs.height() - (fs.height() >= 40 ? 7 : 0));
    }
}

void SpectrumView::pushRollColumn(int width, int height) {
    if (width != rollWidth_ || height != rollHeight_) {
        rollWidth_ = width;
        rollHeight_ = height;
        rollHead_ = 0;
        roll_.assign(static_cast<size_t>(width) * height, kBlack);
    }
    if (width <= 0 || height <= 0 || shown_.empty()) return;
    analysis::FrequencyAxis axis{s_.fftLength(), height, s_.horizontalScale(), double(s_.refFrequency)};
    auto rows = axis.columns();
    uint32_t base = s_.drawInactive ? pixel(s_.inactive1Color) : kBlack;
    uint32_t c1 = pixel(s_.bar1Color), c2 = pixel(s_.bar2Color), c3 = pixel(s_.bar3Color);
    double p1 = std::clamp(s_.point1, 1, 99) / 100.0, p2 = std::clamp(s_.point2, s_.point1 + 1, 100) / 100.0;
    uint32_t* col = roll_.data() + static_cast<size_t>(rollHead_) * height;
    for (int r = 0; r < height; ++r) {
        auto [first, last] = rows[static_cast<size_t>(r)];
        float v = 0;
        for (int k = first; k <= last && k < static_cast<int>(shown_.size()); ++k) v = std::max(v, shown_[k]);
        uint32_t c = v < p1   ? blend(base, c1, v / p1)
                     : v < p2 ? blend(c1, c2, (v - p1) / (p2 - p1))
                              : blend(c2, c3, (v - p2) / (1 - p2));
        col[height - 1 - r] = c;  // low frequencies at the bottom
    }
    rollHead_ = (rollHead_ + 1) % width;
}

void SpectrumView::draw(QImage& face) {
    // Every pixel of the plot is written below; only the strip needs clearing.
    Raster r(face);
    const int scaleH = r.h >= 40 ? 7 : 0, H = r.h - scaleH;
    plot_.reset();
    if (H <= 0) {
        r.fill(kBlack);
        return;
    }
    analysis::FrequencyAxis axis{s_.fftLength(), r.w, s_.horizontalScale(), double(s_.refFrequency)};
    const auto ticks = frequencyTicks(axis, r.w);
    if (scaleH) drawScale(r, H, axis, ticks);
    const Plot plot = plotOf(r.w, H, ticks);
    if (s_.kind == 5) return drawRoll(r, plot);
    Columns& cols = *cols_;
    columnsOf(plot, spansOf(axis), cols);
    drawUnlit(r, plot);
    drawLit(r, plot, cols);
    drawMarks(r, plot, cols);
    plot_ = std::make_unique<Plot>(plot);
    drawnBars_.clear();
    for (const Columns::Bar& b : cols.bars) drawnBars_.push_back({b.top, b.peakTop});
    drawnPeaks_ = cols.peaksShown;
}

// Over the face as last drawn, with the same settings and size: only the rows
// of a bar that its move can change are worked out again, pixel by pixel as
// drawLit and markBar draw them, and only the pixels that came out different
// are reported.
bool SpectrumView::drawChanges(QImage& face, QRegion& changed) {
    // A line joins neighbouring bars, a roll moves every column.
    if (!plot_ || s_.kind == 1 || s_.kind == 5) return false;
    const Plot& p = *plot_;
    Raster r(face);
    if (r.w != p.W || r.h - (r.h >= 40 ? 7 : 0) != p.H) return false;
    const analysis::FrequencyAxis axis{s_.fftLength(), r.w, s_.horizontalScale(), double(s_.refFrequency)};
    const Columns& c = *cols_;
    columnsOf(p, spansOf(axis), *cols_);
    if (c.bars.size() != drawnBars_.size() || c.peaksShown != drawnPeaks_ || back_.size() != size_t(p.W) * p.H)
        return false;
    const int spot = p.led ? p.spot : 2, thick = std::clamp(s_.peaks, 0, 5) * (p.led ? p.pitch : 2);
    StripBoxes boxes(p.W);
    for (size_t i = 0; i < c.bars.size(); ++i) {
        const Columns::Bar& b = c.bars[i];
        const auto [was, wasPeak] = drawnBars_[i];
        if (b.top == was && b.peakTop == wasPeak) continue;
        drawnBars_[i] = {b.top, b.peakTop};
        int lo = p.H, hi = -1;
        auto span = [&](int from, int to) {
            from = std::max(from, 0);
            to = std::min(to, p.H - 1);
            if (from <= to) lo = std::min(lo, from), hi = std::max(hi, to);
        };
        if (s_.kind == 2 || s_.kind == 3) span(s_.plainStyle1 ? 0 : std::min(was, b.top) + 1, std::max(was, b.top));
        if (s_.kind == 0) span(was - spot + 1, was), span(b.top - spot + 1, b.top);
        if (c.peaksShown) span(wasPeak - thick + 1, wasPeak), span(b.peakTop - thick + 1, b.peakTop);
        const int pointWidth = b.width >= 4 ? 2 : 1;
        for (int row = lo; row <= hi; ++row) {
            const int y = p.yOf(row);
            uint32_t* line = r.row(y);
            const uint32_t* unlit = back_.data() + static_cast<size_t>(y) * p.W;
            const uint32_t lit = p.litRow[row];
            const bool onPoint = s_.kind == 0 && b.top >= 0 && row <= b.top && row > b.top - spot && !p.gap[row];
            const bool onPeak =
                c.peaksShown && b.peakTop >= 0 && row <= b.peakTop && row > b.peakTop - thick && !p.gap[row];
            int left = -1, right = -1;
            for (int x = b.x0; x < b.x0 + b.width; ++x) {
                uint32_t colour = unlit[x];
                if (row <= c.litTop[x])
                    colour = s_.plainStyle1 && lit != kBlack ? c.plainColor[x] : lit;
                else if (row < c.dimFrom[x])
                    colour = p.gridAt(x, y) ? p.grid : kBlack;
                if (onPoint && x >= b.centre && x < b.centre + pointWidth)
                    colour = s_.plainStyle1 ? c.plainColor[b.x0] : lit;
                if (onPeak) colour = lit;
                if (line[x] == colour) continue;
                line[x] = colour;
                if (left < 0) left = x;
                right = x;
            }
            if (left >= 0) boxes.add(y, left, right);
        }
    }
    changed = boxes.region(QPoint(0, 0));
    return true;
}

const std::vector<analysis::FrequencyAxis::Span>& SpectrumView::spansOf(const analysis::FrequencyAxis& axis) {
    if (spans_.empty() || axis.n != spansAxis_.n || axis.width != spansAxis_.width || axis.zoom != spansAxis_.zoom ||
        axis.refHz != spansAxis_.refHz) {
        spans_ = axis.columns();
        spansAxis_ = axis;
    }
    return spans_;
}

// The scale strip under the plot: the ticks' frequencies and the reference
// frequency's mark (a triangle in the strip, a notch at the plot's top).
void SpectrumView::drawScale(Raster& r, int top, const analysis::FrequencyAxis& axis,
                             const std::vector<std::pair<int, double>>& ticks) const {
    const int W = r.w;
    const uint32_t grid = pixel(s_.gridColor);
    r.fill(0, top, W, r.h - top, pixel(s_.scaleBackColor));
    int lastRight = -10;
    int rx = static_cast<int>(std::lround(axis.columnOf(s_.refFrequency)));
    for (auto [tx, f] : ticks) {
        std::string label = hzLabel(f);
        int lw = static_cast<int>(label.size()) * 4 - 1;
        int x = tx - lw / 2;
        // A label under the reference mark gives way to it.
        if (x <= lastRight + 2 || x < 0 || x + lw > W || (rx >= x - 3 && rx <= x + lw + 2)) continue;
        drawText(r, x, top + 1, label, grid);
        lastRight = x + lw;
    }
    if (rx >= 0 && rx < W) {
        uint32_t mark = pixel(s_.bar2Color);
        for (int k = 0; k < 3; ++k) r.fill(rx - k, top + 4 - k, 2 * k + 1, 1, mark);
        r.fill(rx, 0, 1, 2, mark);
    }
}

SpectrumView::Plot SpectrumView::plotOf(int W, int H, const std::vector<std::pair<int, double>>& ticks) const {
    Plot p{W,  H, pixel(s_.gridColor), !s_.plainStyle2(), std::clamp(s_.spotHeight, 1, 16), 0, {}, {}, {}, {}, {},
           {}, {}};
    p.pitch = p.spot + 1;
    p.bar[0] = pixel(s_.bar1Color);
    p.bar[1] = pixel(s_.bar2Color);
    p.bar[2] = pixel(s_.bar3Color);
    const uint32_t dim[3] = {pixel(s_.inactive1Color), pixel(s_.inactive2Color), pixel(s_.inactive3Color)};
    auto zoneOf = [&](double frac) { return frac * 100 < s_.point1 ? 0 : frac * 100 < s_.point2 ? 1 : 2; };
    p.need.resize(static_cast<size_t>(H));
    p.litRow.resize(static_cast<size_t>(H));
    p.dimRow.resize(static_cast<size_t>(H));
    p.gap.resize(static_cast<size_t>(H));
    p.gridRow.assign(static_cast<size_t>(H), 0);
    for (int row = 0; row < H; ++row) {
        int cell = row / p.pitch;
        p.gap[row] = p.led && row % p.pitch == p.spot;
        p.need[row] = p.led ? cell * p.pitch + p.spot / 2.0 : row + 0.5;
        int z = zoneOf((p.led ? (cell + 0.5) * p.pitch : row + 0.5) / H);
        p.litRow[row] = p.gap[row] ? kBlack : p.bar[z];
        p.dimRow[row] = p.gap[row] || !s_.drawInactive ? kBlack : dim[z];
    }
    p.gridCol.assign(static_cast<size_t>(W), 0);
    if (s_.drawGrid) {
        // At the scale's frequencies, and every 10 dB (or quarter) of height.
        for (auto [x, f] : ticks) p.gridCol[x] = 1;
        double zoom = s_.verticalScale() / 40.0;
        for (int k = 0; k < (s_.logAmp ? 6 : 4); ++k) {
            double hgt = s_.logAmp ? (60.0 - 10.0 * k) / 60.0 * zoom : (1.0 - 0.25 * k) * zoom;
            int row = static_cast<int>(std::lround(hgt * H));
            if (row >= 0 && row < H) p.gridRow[row] = 1;
        }
    }
    return p;
}

// Roll: the newest column at the right; the grid over the quiet parts.
void SpectrumView::drawRoll(Raster& r, const Plot& p) const {
    const int W = p.W, H = p.H;
    r.fill(0, 0, W, H, kBlack);
    bool have = rollWidth_ == W && rollHeight_ == H && !roll_.empty();
    for (int y = 0; y < H; ++y) {
        uint32_t* line = r.row(y);
        for (int x = 0; x < W; ++x) {
            uint32_t c = have ? roll_[static_cast<size_t>((rollHead_ + x) % W) * H + y] : kBlack;
            if (c == kBlack && p.gridAt(x, y)) c = p.grid;
            line[x] = c;
        }
    }
}

// Columns: the bins each shows, gathered into bars one bin wide. Into the
// same buffers each frame: no allocation once the size is set.
void SpectrumView::columnsOf(const Plot& p, const std::vector<analysis::FrequencyAxis::Span>& spans, Columns& c) const {
    const int W = p.W, H = p.H;
    auto valueOf = [&](const std::vector<float>& v, const analysis::FrequencyAxis::Span& sp) {
        float m = 0;
        for (int k = sp.first; k <= sp.last && k < static_cast<int>(v.size()); ++k) m = std::max(m, v[k]);
        return m * H;
    };
    c.bars.clear();
    c.litTop.assign(static_cast<size_t>(W), -1);
    c.dimFrom.assign(static_cast<size_t>(W), H);
    c.plainColor.assign(static_cast<size_t>(W), p.bar[0]);
    c.peaksShown = (s_.drawPeaks || s_.kind == 4) && s_.peaks > 0 && !peaks_.empty();
    for (int x0 = 0; x0 < W;) {
        int x1 = x0 + 1;
        while (x1 < W && spans[x1].first == spans[x0].first && spans[x1].last == spans[x0].last) ++x1;
        int bw = x1 - x0 - (x1 - x0 >= 3 ? 1 : 0);  // a gap between bars wide enough for one
        Columns::Bar b{x0, bw, x0 + (bw - 1) / 2, shown_.empty() ? -1 : p.topOf(valueOf(shown_, spans[x0])), -1};
        if (c.peaksShown) b.peakTop = p.topOf(valueOf(peaks_, spans[x0]));
        uint32_t plain = b.top >= 0 ? p.litRow[b.top] : p.bar[0];
        for (int x = x0; x < x0 + bw; ++x) {
            c.plainColor[x] = plain;
            bool filled = s_.kind == 3 || (s_.kind == 2 && x == b.centre);
            c.litTop[x] = filled ? b.top : -1;
            c.dimFrom[x] = (s_.kind == 2 || s_.kind == 3) ? b.top + 1 : 0;
        }
        c.bars.push_back(b);
        x0 = x1;
    }
}

// What an unlit plot shows (unlit cells, the grid) changes only with the
// settings and the size: built once, copied each frame.
void SpectrumView::drawUnlit(Raster& r, const Plot& p) {
    const int W = p.W, H = p.H;
    std::vector<uint32_t> key;
    key.reserve(static_cast<size_t>(3 + 2 * H + W));
    key.insert(key.end(), {static_cast<uint32_t>(W), static_cast<uint32_t>(H), p.grid});
    key.insert(key.end(), p.dimRow.begin(), p.dimRow.end());
    key.insert(key.end(), p.gridRow.begin(), p.gridRow.end());
    key.insert(key.end(), p.gridCol.begin(), p.gridCol.end());
    if (key != backKey_) {
        backKey_ = std::move(key);
        back_.assign(static_cast<size_t>(W) * H, kBlack);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                back_[static_cast<size_t>(y) * W + x] = p.gridAt(x, y) ? p.grid : p.dimRow[p.yOf(y)];
    }
    for (int y = 0; y < H; ++y) std::copy_n(back_.data() + static_cast<size_t>(y) * W, W, r.row(y));
}

// Each column's lit rows over the unlit plot, and for vertical lines the black beneath them.
void SpectrumView::drawLit(Raster& r, const Plot& p, const Columns& c) const {
    for (int x = 0; x < p.W; ++x) {
        const int top = std::max(c.litTop[x], c.dimFrom[x] - 1);
        for (int row = 0; row <= top && row < p.H; ++row) {
            const int y = p.yOf(row);
            const uint32_t lit = p.litRow[row];
            uint32_t colour;
            if (row <= c.litTop[x])
                colour = s_.plainStyle1 && lit != kBlack ? c.plainColor[x] : lit;
            else
                colour = p.gridAt(x, y) ? p.grid : kBlack;
            r.row(y)[x] = colour;
        }
    }
}

// What is drawn over the columns: points, lines, peak markers.
void SpectrumView::drawMarks(Raster& r, const Plot& p, const Columns& c) const {
    int prevX = -1, prevY = 0;
    for (const Columns::Bar& b : c.bars) {
        if (s_.kind == 1) {
            int row = std::max(0, b.top), y = p.yOf(row);
            uint32_t col = b.top >= 0 ? (s_.plainStyle1 ? c.plainColor[b.x0] : p.litRow[row]) : p.bar[0];
            if (prevX >= 0) {
                int span = std::max(1, b.centre - prevX), lastY = prevY;
                for (int sx = 1; sx <= span; ++sx) {
                    int yy = prevY + (y - prevY) * sx / span;
                    r.join(prevX + sx, lastY, yy, col);
                    lastY = yy;
                }
            } else {
                r.set(b.centre, y, col);
            }
            prevX = b.centre;
            prevY = y;
        }
        markBar(r, p, c, b);
    }
}

// A bar's point and peak marker, inside its own columns.
template <class Bar>
void SpectrumView::markBar(Raster& r, const Plot& p, const Columns& c, const Bar& b) const {
    if (s_.kind == 0 && b.top >= 0) {
        int w = b.width >= 4 ? 2 : 1;
        for (int row = b.top; row >= 0 && row > b.top - (p.led ? p.spot : 2); --row)
            if (!p.gap[row]) r.fill(b.centre, p.yOf(row), w, 1, s_.plainStyle1 ? c.plainColor[b.x0] : p.litRow[row]);
    }
    if (c.peaksShown && b.peakTop >= 0) {
        int thick = std::clamp(s_.peaks, 0, 5) * (p.led ? p.pitch : 2);
        for (int row = b.peakTop; row >= 0 && row > b.peakTop - thick; --row)
            if (!p.gap[row]) r.fill(b.x0, p.yOf(row), b.width, 1, p.litRow[row]);
    }
}

}  // namespace ui
