#pragma once
// The level bar: each channel's sample peak in dB, falling at its decay, as
// a row of LED cells.

#include "ui/DisplayView.h"
#include "ui/analysis/Meters.h"

namespace ui {

class LevelView : public DisplayView {
public:
    LevelView(kit::LevelX& l, QWidget* parent);
    double db(int channel) const { return level_[channel].db(); }

protected:
    int history() const override { return 0; }
    void analyse(const float* stereo, int frames, int fresh, double seconds) override;
    void reset() override;
    void draw(QImage& face) override;

private:
    kit::LevelX& l_;
    analysis::PeakLevel level_[2];
};

}  // namespace ui
