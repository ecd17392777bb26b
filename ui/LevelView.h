#pragma once
// The level bar: each channel's sample peak in dB, falling at its decay, as
// a row of LED cells.

#include "ui/DisplayView.h"
#include "ui/analysis/Meters.h"

namespace ui {

struct Raster;

class LevelView : public DisplayView {
public:
    LevelView(kit::LevelX& l, QWidget* parent);
    double db(int channel) const { return level_[channel].db(); }

protected:
    int history() const override { return 0; }
    void analyse(const float* stereo, int frames, int fresh, double seconds) override;
    void reset() override;
    void draw(QImage& face) override;
    bool drawChanges(QImage& face, QRegion& changed) override;

private:
    // The row of cells on a face of one size.
    struct Cells {
        int spot, pitch, along, lane, count;
    };
    Cells cellsOf(QSize face) const;
    int litOf(const Cells& c, int ch) const;
    QRect cellRect(const Cells& c, QSize face, int ch, int cell) const;
    void paintCell(Raster& r, const Cells& c, int ch, int cell, bool lit) const;
    kit::LevelX& l_;
    analysis::PeakLevel level_[2];
    int drawnLit_[2] = {0, 0};  // the cells lit on the face last drawn
};

}  // namespace ui
