#pragma once
// A VU meter: broadcast VU ballistics (ui/analysis) as a needle over a scale
// drawn once per size.

#include "ui/DisplayView.h"
#include "ui/analysis/Meters.h"

namespace ui {

class MeterView : public DisplayView {
public:
    MeterView(kit::MeterX& m, QWidget* parent);
    double deflection() const { return vu_.deflection(); }

protected:
    int history() const override { return 0; }
    void analyse(const float* stereo, int frames, int fresh, double seconds) override;
    void reset() override { vu_.reset(); }
    void draw(QImage& face) override;
    bool drawChanges(QImage& face, QRegion& changed) override;

private:
    double needleAngle() const;
    void drawNeedle(QImage& face, double angle, const QRegion* clip) const;
    kit::MeterX& m_;
    analysis::VuMeter vu_;
    QImage scale_;  // the face without the needle, drawn once per size
    double drawnAngle_ = 0;
    QRegion drawnRegion_;  // the boxes along that needle  // where the needle stands on the face last drawn
};

}  // namespace ui
