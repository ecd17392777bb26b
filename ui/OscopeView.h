#pragma once
// The oscilloscope: both channels (left over right), triggered on a rising
// zero crossing of their sum.
#include <vector>

#include "ui/DisplayView.h"

namespace ui {

class OscopeView : public DisplayView {
public:
    OscopeView(kit::OscopeX& o, QWidget* parent);

protected:
    int history() const override;
    void analyse(const float* stereo, int frames, int fresh, double seconds) override;
    void reset() override;
    void draw(QImage& face) override;

private:
    kit::OscopeX& o_;
    std::vector<float> trace_[2];  // one value per column, -1..1 before the gain
    std::vector<float> mono_;      // both channels' sum, for the trigger; kept for its buffer
};

}  // namespace ui
