#pragma once
// The displays' base: it owns the refresh (frames paced with the loop's own
// wake-ups), reads the tap at the position being heard and puts each frame
// on screen where it changed; each kind only analyses (ui/analysis) and
// paints. GUI (player loop) thread only.
#include <QElapsedTimer>
#include <QImage>
#include <QRegion>
#include <QTimer>
#include <vector>

#include "ui/ScreenPut.h"
#include "ui/Views.h"

namespace ui {

class DisplayView : public ControlView {
public:
    DisplayView(kit::DisplayX& d, QWidget* parent);
    ~DisplayView() override;
    // Frames come with the loop's own wake-ups when it has them; the display
    // wakes the loop itself only when nothing else does, 50 a second (the
    // auto-mix, which once ticked every 10 ms while playing, now sleeps until
    // its trigger), or once a frame is overdue.
    static constexpr int kIntervalMs = 20;  // the display's own pace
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
    // Paints the next frame over `face`, which shows the last one drawn at
    // this size and these settings, and tells where it changed (the face's
    // coordinates). False: it cannot, and the frame is drawn whole instead.
    virtual bool drawChanges(QImage& face, QRegion& changed) {
        (void)face;
        (void)changed;
        return false;
    }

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
    void putOnScreen(const QRegion& changed);
    kit::DisplayX& d_;
    QTimer timer_;
    QElapsedTimer since_;
    std::vector<float> buf_;
    int64_t lastEnd_ = -1;
    int64_t furthest_ = -1;  // the furthest heard end seen since the last reset
    double stalled_ = 0;     // seconds since the heard position last moved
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

}  // namespace ui
