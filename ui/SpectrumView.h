#pragma once
// The spectrum analyser: the FFT's heights with their decay and peak markers
// (ui/analysis), drawn as points, lines, vertical lines, bars, peaks only or a
// roll, in LED cells or solid, over its frequency scale.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "ui/DisplayView.h"
#include "ui/analysis/FrequencyBars.h"

namespace ui {

struct Raster;

class SpectrumView : public DisplayView {
public:
    SpectrumView(kit::SpectrumX& s, QWidget* parent);
    ~SpectrumView() override;
    // Tests and benchmarks: the heights (bins 0..n/2) the picture shows now.
    const std::vector<float>& shown() const { return shown_; }

protected:
    int history() const override;
    void analyse(const float* stereo, int frames, int fresh, double seconds) override;
    void reset() override;
    void draw(QImage& face) override;
    bool drawChanges(QImage& face, QRegion& changed) override;

private:
    struct Plot;
    struct Columns;
    void pushRollColumn(int width, int height);
    // The steps of draw(): the scale strip from row `top` down, what each row
    // and column of the plot shows, then the plot, unlit, lit and marked.
    void drawScale(Raster& r, int top, const analysis::FrequencyAxis& axis,
                   const std::vector<std::pair<int, double>>& ticks) const;
    Plot plotOf(int width, int height, const std::vector<std::pair<int, double>>& ticks) const;
    void drawRoll(Raster& r, const Plot& p) const;
    const std::vector<analysis::FrequencyAxis::Span>& spansOf(const analysis::FrequencyAxis& axis);
    void columnsOf(const Plot& p, const std::vector<analysis::FrequencyAxis::Span>& spans, Columns& c) const;
    void drawUnlit(Raster& r, const Plot& p);
    void drawLit(Raster& r, const Plot& p, const Columns& c) const;
    void drawMarks(Raster& r, const Plot& p, const Columns& c) const;
    template <class Bar>
    void markBar(Raster& r, const Plot& p, const Columns& c, const Bar& b) const;
    kit::SpectrumX& s_;
    analysis::SpectrumAnalyser analyser_;
    std::vector<float> heights_, shown_, peaks_, held_;
    std::vector<uint32_t> back_, backKey_;  // the unlit plot, and what it was built from
    std::vector<uint32_t> roll_;            // column-major ring: rollWidth_ columns of rollHeight_ pixels
    int rollWidth_ = 0, rollHeight_ = 0, rollHead_ = 0;
    // What the face shows: the plot it was last drawn whole with, each bar's
    // top and peak row, whether peaks are shown. A frame then redraws only
    // the bars that moved.
    std::unique_ptr<Plot> plot_;
    std::unique_ptr<Columns> cols_;  // the frame's columns, kept for their buffers
    std::vector<std::pair<int, int>> drawnBars_;
    bool drawnPeaks_ = false;
    std::vector<analysis::FrequencyAxis::Span> spans_;
    analysis::FrequencyAxis spansAxis_{0, 0, 0, 0.0};
};

}  // namespace ui
