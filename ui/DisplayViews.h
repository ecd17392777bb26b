#pragma once
// The displays. One base owns the refresh timer and reads the tap at the
// position being heard; each kind only analyses (ui/analysis) and paints.
// GUI (player loop) thread only.
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <vector>

#include "ui/ScreenPut.h"
#include "ui/Views.h"
#include "ui/analysis/FrequencyBars.h"
#include "ui/analysis/Meters.h"

namespace ui {

class DisplayView : public ControlView {
public:
    DisplayView(kit::DisplayX& d, QWidget* parent);
    ~DisplayView() override;
    // Frames come with the loop's own wake-ups when it has them (the auto-mix
    // ticks every 10 ms while playing: a frame every other tick, 50 a second);
    // the display wakes the loop itself only when nothing else does, about 60
    // a second, or once a frame is overdue.
    static constexpr int kIntervalMs = 17;  // the display's own pace
    static constexpr int kMinFrameMs = 15;  // a wake-up this long after a frame draws the next
    static constexpr int kOverdueMs = 25;   // the display's own wake-up while the loop wakes anyway
    // Frames are drawn only while the display is enabled, shown, named by its
    // connector slot, and its window is not minimised.
    bool refreshing() const { return running_ || dozing_; }
    // After this long with nothing new heard the picture has come to rest: no
    // more frames, and the display only looks at the tap when the loop wakes
    // for something else (the 200 ms clock tick), so a stopped player sleeps.
    static constexpr double kDozeAfterSeconds = 8.0;
    bool dozing() const { return dozing_; }
    // Whether the tap has moved since the display dozed off; if so it refreshes again.
    void checkWake();
    // One refresh: what was heard since the last one, analysed over `seconds`.
    void advance(double seconds);
    // Paints the picture inside the bevel into an image of that size.
    void render(QImage& face) { draw(face); }
    QSize faceSize() const;
    int64_t framesAnalysed() const { return analysed_; }

protected:
    // The frames to look back beyond the fresh ones.
    virtual int history() const = 0;
    // stereo holds `frames` frames, the newest last; the last `fresh` of them
    // are new since the previous call, heard over `seconds`.
    virtual void analyse(const float* stereo, int frames, int fresh, double seconds) = 0;
    // Forget the past: the display shows rest until it is fed again.
    virtual void reset() = 0;
    virtual void draw(QImage& face) = 0;

    void modelChanged() override;
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;
    void changeEvent(QEvent*) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void tick();
    void loopAwake();
    void listen(bool on);
    void updateRunning();
    void doze();
    // Draws the next frame and repaints where it differs from the one shown.
    void repaintFace();
    kit::DisplayX& d_;
    QTimer timer_;
    QElapsedTimer since_;
    std::vector<float> buf_;
    int64_t lastEnd_ = -1;
    double stalled_ = 0;  // seconds since the heard position last moved
    bool running_ = false;
    bool dozing_ = false;
    bool othersWake_ = false;  // the loop woke for something else since the last frame
    QMetaObject::Connection awake_;
    int64_t analysed_ = 0;
    QImage face_, next_;      // the frame on screen, and the one drawn before it
    bool faceFresh_ = false;  // face_ is what the model and the analysis show now
    QWidget* watchedWindow_ = nullptr;
    ScreenPut* put_;  // frames straight to the X server, where it can
};

class SpectrumView : public DisplayView {
public:
    SpectrumView(kit::SpectrumX& s, QWidget* parent);
    // Tests and benchmarks: the heights (bins 0..n/2) the picture shows now.
    const std::vector<float>& shown() const { return shown_; }

protected:
    int history() const override;
    void analyse(const float* stereo, int frames, int fresh, double seconds) override;
    void reset() override;
    void draw(QImage& face) override;

private:
    void pushRollColumn(int width, int height);
    kit::SpectrumX& s_;
    analysis::SpectrumAnalyser analyser_;
    std::vector<float> heights_, shown_, peaks_, held_;
    std::vector<uint32_t> back_, backKey_;  // the unlit plot, and what it was built from
    std::vector<uint32_t> roll_;            // column-major ring: rollWidth_ columns of rollHeight_ pixels
    int rollWidth_ = 0, rollHeight_ = 0, rollHead_ = 0;
};

class MeterView : public DisplayView {
public:
    MeterView(kit::MeterX& m, QWidget* parent);
    double deflection() const { return vu_.deflection(); }

protected:
    int history() const override { return 0; }
    void analyse(const float* stereo, int frames, int fresh, double seconds) override;
    void reset() override { vu_.reset(); }
    void draw(QImage& face) override;

private:
    kit::MeterX& m_;
    analysis::VuMeter vu_;
    QImage scale_;  // the face without the needle, drawn once per size
};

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
};

}  // namespace ui
