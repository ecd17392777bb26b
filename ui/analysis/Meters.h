#pragma once
// The VU needle, the peak level bar and the oscilloscope's trigger.
#include <vector>

namespace analysis {

// A VU meter's needle: the full-wave rectified signal through the meter's
// movement, a second-order system tuned as the broadcast standard asks (a 0 VU
// sine switched on reaches 99 % of its deflection in 300 ms, overshooting by
// about 1 %). Deflection 1 is 0 VU; it is linear in the signal, as the needle is.
class VuMeter {
public:
    // A sine of this peak amplitude reads 0 VU at a gain of 0 dB.
    static constexpr double kReferencePeak = 0.25;
    explicit VuMeter(double gainDb = 0.0, double rate = 44100.0);
    // One channel's samples, every `stride`-th value of `samples`.
    void feed(const float* samples, int count, int stride = 1);
    double deflection() const { return y_; }
    // The reading in VU (dB against 0 VU); -inf at rest.
    double vu() const;
    void reset() { y_ = v_ = 0.0; }

private:
    double a11_, a12_, a21_, a22_, b1_, b2_;  // the movement's exact step per sample
    double inputScale_;
    double y_ = 0.0, v_ = 0.0;
};

// A peak level: jumps to each new sample peak at once and falls at a steady
// rate in dB a second. Levels are in dB of full scale, after the gain.
class PeakLevel {
public:
    PeakLevel(double gainDb = 0.0, double fallDbPerSecond = 13.5, double floorDb = -90.0)
        : gainDb_(gainDb), fall_(fallDbPerSecond), floor_(floorDb), db_(floorDb) {}
    // The samples heard over `seconds` (every `stride`-th value).
    void feed(const float* samples, int count, int stride, double seconds);
    double db() const { return db_; }
    void reset() { db_ = floor_; }

private:
    double gainDb_, fall_, floor_, db_;
};

// Where an oscilloscope trace of `width` samples starts in `count` samples so
// that a steady tone stands still: at the latest rising zero crossing that
// leaves room for the trace, found after the signal has been below -hysteresis
// (so noise around zero does not trigger). Fractional, between samples; -1 when
// there is none (the trace then runs free at count - width).
double risingTrigger(const float* samples, int count, int stride, int width, float hysteresis);

}  // namespace analysis
