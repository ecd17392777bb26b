#pragma once
// The displays fed by the connector: meters, level, oscilloscope, spectrum.
#include <string>

#include "kit/Audio.h"
#include "kit/Control.h"

namespace kit {

// The displays: each shows the signal of the connector slot that names it.
class DisplayX : public Control {
public:
    enum Kind { Meter, Level, Oscope, Spectrum };
    DisplayX(std::string name, Rect r, Kind k) : Control(std::move(name), r), kind(k) {}
    Kind kind;
    int channel = 0;  // meters: 0 left, 1 right
    std::string caption;
    int bevel = 2;  // outer bevel, pixels
    // The tap the display reads; the window sets it when it links the chain.
    const Connector* feed = nullptr;
    // The connector slot that feeds this display, and whether it names it now.
    Connector::Slot slot() const;
    bool fed() const;
};

// MMMeterX: a VU meter's needle. 0 VU is a sine of a quarter of full scale
// at a gain of 0 dB; the gain in dB moves the whole reading.
class MeterX : public DisplayX {
public:
    MeterX(std::string name, Rect r) : DisplayX(std::move(name), r, Meter) {}
    Font captionFont{"Arial", 0, true, 13};
    Color captionColor = 0x00C0C0C0, scale1Color = 0x0000FF00, scale2Color = 0x000000FF;
    int gain = 0;
    // The needle moves as a VU meter's must; these are kept for the design only.
    int decayMode = 1, decay = 8;
};

// MMLevelX: a stereo LED bar of the peak level, -40..0 dB of full scale after
// the gain; lit cells turn from Bar1Color to Bar2Color above Point1 percent.
class LevelX : public DisplayX {
public:
    LevelX(std::string name, Rect r) : DisplayX(std::move(name), r, Level) {}
    bool vertical = true;
    int spotWidth = 3;  // a cell's length along the bar; 1 pixel between cells
    Color bar1Color = 0x0000FF00, bar2Color = 0x0000FFFF;
    Color inactive1Color = 0x00008000, inactive2Color = 0x00008080;
    int point1 = 60;
    int gain = 0;
    // 0 none (the newest peak only), 1 step: falls Decay x 1.5 dB a second.
    int decayMode = 1, decay = 8;
};

// MMOscopeX: both channels as connected lines, left in ForegroundColor over
// right in InactiveColor, triggered on a rising zero crossing.
class OscopeX : public DisplayX {
public:
    OscopeX(std::string name, Rect r) : DisplayX(std::move(name), r, Oscope) {}
    bool drawMidLine = true, drawGrid = true;
    Color foregroundColor = 0x0000FF00, inactiveColor = 0x00FFFF00, gridColor = 0x00808000;
    int barWidth = 6;  // unused by connected lines
    int gain = 0;      // dB: full scale times this gain reaches the edge
};

// MMSpectrumX and its settings. Reading FFTLength, VerticalScale,
// HorizontalScale or PlainStyle2 returns what the analyser holds.
class SpectrumX : public DisplayX {
public:
    SpectrumX(std::string name, Rect r) : DisplayX(std::move(name), r, Spectrum) { bevel = 3; }
    int fftLength() const { return fftLength_; }
    // A power of two in 8..2048; another value takes the nearest of them.
    void setFftLength(int n);
    int verticalScale() const { return verticalScale_; }
    void setVerticalScale(int v);  // 1..200
    int horizontalScale() const { return horizontalScale_; }
    void setHorizontalScale(int v);  // 1..16
    bool plainStyle2() const { return plainStyle2_; }
    void setPlainStyle2(bool b);
    // What each member does to the picture:
    int refFrequency = 1000;  // Hz: stays in its place when X Scale zooms; marked on the scale
    int decay = 8;            // Veloc.: the fall speed of the decay mode, 1 slow .. 16 fast
    int peaks = 1;            // Picks: a peak marker's thickness in cells, 0..5 (0: none)
    int peakDelay = 18;       // Delay: a peak holds this many 30ths of a second
    int peakSpeed = 20;       // Veloc.: a peak then falls this many 20ths of the height a second (0: never)
    int gain = 2;             // 0 none, 1 3 dB, 2 6 dB, 3 9 dB
    int kind = 3;             // 0 points, 1 lines, 2 vertical lines, 3 bars, 4 peaks only, 5 roll
    int window = 3;           // 0 rectangular, Hamming, Hann, Blackman, Gaussian, Welch, 6 Parzen
    int decayMode = 1;        // 0 none, 1 step, 2 exponential, 3 uniform
    int spotHeight = 2;       // a cell's height in pixels; 1 pixel between cells
    bool drawGrid = false;
    bool plainStyle1 = false;  // lit cells all in the colour of the zone the top reaches
    bool drawInactive = true;  // unlit cells in the inactive colours
    bool logAmp = true;        // dB: 60 dB from floor to top at Y Scale 40; linear: 1/8 of full scale at the top
    bool drawPeaks = false;
    // Cells below Point1 percent of the height are Bar1Color, up to Point2 Bar2Color, above Bar3Color.
    Color bar1Color = 0x0000FF00, bar2Color = 0x0000FFFF, bar3Color = 0x000000FF;
    Color inactive1Color = 0x00008000, inactive2Color = 0x00008080, inactive3Color = 0x00000080;
    Color gridColor = 0x00C0C0C0, scaleBackColor = 0x00808000;
    int point1 = 70, point2 = 80;
    void touch() { changed(); }

private:
    int fftLength_ = 64, verticalScale_ = 40, horizontalScale_ = 1;
    bool plainStyle2_ = false;  // true: cells join into solid bars
};

}  // namespace kit
