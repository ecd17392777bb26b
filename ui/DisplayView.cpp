#include "ui/DisplayView.h"

#include <QAbstractEventDispatcher>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <algorithm>
#include <array>
#include <chrono>

#include "ui/FrameDiff.h"
#include "ui/Paint.h"
#include "ui/analysis/FrequencyBars.h"

namespace ui {

namespace {
constexpr double kRate = analysis::kSampleRate;
// A dozing display wakes once the heard end has moved on this far past the
// furthest seen (10 ms).
constexpr int64_t kWakeFrames = 441;
// Further back than a second, the tap has started again (a new device).
constexpr int64_t kRestartFrames = 44100;

// Every display paces its frames on one grid of the monotonic clock: the two
// VU meters and the level bar then wake the loop once a frame, not three times.
int toNextFrame() {
    using namespace std::chrono;
    const int64_t now = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    const int wait = DisplayView::kIntervalMs - static_cast<int>(now % DisplayView::kIntervalMs);
    return wait < 5 ? wait + DisplayView::kIntervalMs : wait;
}
}  // namespace

DisplayView::DisplayView(kit::DisplayX& d, QWidget* parent)
    : ControlView(d, parent), d_(d), put_(new ScreenPut(*this)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
}

DisplayView::~DisplayView() {
    listen(false);
    if (watchedWindow_) watchedWindow_->removeEventFilter(this);
}

QSize DisplayView::faceSize() const {
    int b = std::max(0, d_.bevel);
    return QSize(std::max(1, width() - 2 * b), std::max(1, height() - 2 * b));
}

void DisplayView::modelChanged() {
    faceFresh_ = false;  // the settings may have changed the picture: drawn again when painted
    updateRunning();
}

void DisplayView::showEvent(QShowEvent*) {
    if (window() != watchedWindow_) {
        if (watchedWindow_) watchedWindow_->removeEventFilter(this);
        watchedWindow_ = window();
        if (watchedWindow_ != this) watchedWindow_->installEventFilter(this);
    }
    updateRunning();
}

void DisplayView::hideEvent(QHideEvent*) { updateRunning(); }

void DisplayView::changeEvent(QEvent* e) {
    if (e->type() == QEvent::EnabledChange) updateRunning();
    ControlView::changeEvent(e);
}

bool DisplayView::eventFilter(QObject* watched, QEvent* e) {
    if (watched == watchedWindow_ && e->type() == QEvent::Destroy) watchedWindow_ = nullptr;
    if (watched == watchedWindow_ &&
        (e->type() == QEvent::WindowStateChange || e->type() == QEvent::Hide || e->type() == QEvent::Show))
        updateRunning();
    return false;
}

void DisplayView::updateRunning() {
    bool run = d_.enabled() && d_.visible() && isVisible() && d_.fed() && !window()->isMinimized();
    if (run == refreshing()) return;
    if (run) {
        running_ = true;
        othersWake_ = false;
        since_.start();
        timer_.start(toNextFrame());
        listen(true);
    } else {
        listen(false);
        running_ = dozing_ = false;
        timer_.stop();
        lastEnd_ = furthest_ = -1;
        stalled_ = 0;
        reset();
        faceFresh_ = false;
        update();
    }
}

void DisplayView::tick() {
    double seconds = std::clamp(since_.restart() / 1000.0, 0.0, 0.25);
    const bool others = othersWake_;
    othersWake_ = false;
    advance(seconds);
    // While the loop wakes anyway the display's own wake-up only stands by.
    if (running_) timer_.start(others ? kOverdueMs : toNextFrame());
}

// After each of the loop's wake-ups, whatever it woke for.
void DisplayView::loopAwake() {
    if (dozing_) return checkWake();
    if (!running_) return;
    const qint64 ms = since_.elapsed();
    if (ms >= kMinFrameMs)
        tick();
    else if (ms >= 5)  // not the frame's own repaint
        othersWake_ = true;
}

void DisplayView::listen(bool on) {
    if (on == static_cast<bool>(awake_)) return;
    if (!on) {
        disconnect(awake_);
        awake_ = {};
    } else if (auto* dispatcher = QAbstractEventDispatcher::instance(thread())) {
        awake_ = connect(dispatcher, &QAbstractEventDispatcher::awake, this, [this] { loopAwake(); });
    }
}

void DisplayView::advance(double seconds) {
    const kit::Connector* feed = d_.feed;
    int span = std::clamp(static_cast<int>(seconds * kRate) + 64, 64, 8192);
    int want = history() + span;
    buf_.resize(static_cast<size_t>(2 * want));
    kit::Connector::Heard h = feed ? feed->heard(buf_.data(), want) : kit::Connector::Heard{};
    if (h.frames <= 0) {  // detached, or the writer overtook the copy: next frame
        stalled_ += seconds;
        if (stalled_ > kDozeAfterSeconds && running_) doze();
        return;
    }
    int fresh;
    if (lastEnd_ >= 0 && h.end >= lastEnd_)
        fresh = static_cast<int>(std::min<int64_t>(h.end - lastEnd_, h.frames));
    else
        fresh = std::min(h.frames, static_cast<int>(seconds * kRate));
    // The heard end follows the server's latency figure, which wanders by a
    // few hundred frames between writes: while paused it goes back and forth
    // over the sound heard last. Only an end well past the furthest one seen
    // counts as new sound (or one far back: a tap that starts again from 0).
    const int64_t step = h.end - furthest_;
    const bool moved = lastEnd_ < 0 || step > static_cast<int64_t>(seconds * kRate / 4) || step < -kRestartFrames;
    if (lastEnd_ >= 0 && !moved) {
        // Nothing new heard. A late device callback is no reason to change the
        // picture; an output paused for longer is silence at the speakers.
        stalled_ += seconds;
        if (stalled_ > 0.1) {
            std::fill(buf_.begin(), buf_.end(), 0.0f);
            fresh = std::min(h.frames, static_cast<int>(seconds * kRate));
        }
    } else if (std::all_of(buf_.begin() + 2 * (h.frames - fresh), buf_.begin() + 2 * h.frames,
                           [](float v) { return v == 0.0f; })) {
        stalled_ += seconds;  // a paused or idle output writes digital silence: as good as nothing heard
    } else {
        stalled_ = 0;
    }
    lastEnd_ = h.end;
    furthest_ = step < -kRestartFrames ? h.end : std::max(furthest_, h.end);
    analyse(buf_.data(), h.frames, fresh, seconds);
    ++analysed_;
    repaintFace();
    if (stalled_ > kDozeAfterSeconds && running_) doze();
}

void DisplayView::doze() {
    timer_.stop();
    running_ = false;
    dozing_ = true;
}

void DisplayView::checkWake() {
    if (!dozing_) return;
    // Sound, not just a moving tap: a paused output goes on writing silence.
    std::array<float, 2 * 256> probe;
    const kit::Connector* feed = d_.feed;
    kit::Connector::Heard h = feed ? feed->heard(probe.data(), 256) : kit::Connector::Heard{};
    const int64_t step = h.end - furthest_;
    if (h.frames <= 0 || (step < kWakeFrames && step >= -kRestartFrames)) return;
    if (std::all_of(probe.begin(), probe.begin() + 2 * h.frames, [](float v) { return v == 0.0f; })) return;
    dozing_ = false;
    running_ = true;
    othersWake_ = false;
    stalled_ = 0;
    since_.start();
    timer_.start(toNextFrame());
}

// The new frame is drawn over the one on screen where the kind can tell what
// moved, or else beside it, and only where they differ is repainted: most of
// an analyser's picture (the quiet top, the scale) stays as it was, and a
// still picture costs no painting.
void DisplayView::repaintFace() {
    QSize fs = faceSize();
    int b = std::max(0, d_.bevel);
    if (faceFresh_ && face_.size() == fs) {
        QRegion changed;
        if (drawChanges(face_, changed)) return putOnScreen(changed.translated(b, b));
    }
    if (next_.size() != fs) next_ = QImage(fs, QImage::Format_RGB32);
    draw(next_);
    bool whole = !faceFresh_ || face_.size() != fs;
    std::swap(face_, next_);
    faceFresh_ = true;
    if (whole) return update(QRect(QPoint(b, b), fs));
    putOnScreen(changedRegion(face_, next_, QPoint(b, b)));
}

void DisplayView::putOnScreen(const QRegion& changed) {
    if (changed.isEmpty()) return;
    const int b = std::max(0, d_.bevel);
    if (const QRegion rest = put_->put(face_, QPoint(b, b), changed); !rest.isEmpty()) update(rest);
}

void DisplayView::paintEvent(QPaintEvent* e) {
    QSize fs = faceSize();
    if (!faceFresh_ || face_.size() != fs) {
        if (face_.size() != fs) face_ = QImage(fs, QImage::Format_RGB32);
        draw(face_);
        faceFresh_ = true;
    }
    QPainter p(this);
    int b = std::max(0, d_.bevel);
    QRect faceArea(QPoint(b, b), fs);
    for (const QRect& dirty : e->region()) {
        QRect r = dirty & faceArea;
        if (!r.isEmpty()) p.drawImage(r.topLeft(), face_, r.translated(-b, -b));
    }
    // The bevel only when the repaint reaches it (an expose, a resize), not for each frame.
    if (!faceArea.contains(e->rect())) drawBevel(p, rect(), b, false, QColor(120, 124, 128));
}

}  // namespace ui
