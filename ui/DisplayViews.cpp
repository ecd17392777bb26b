/*
 * Turns the sound being heard into moving pictures: a spectrum, a VU dial, level bars and an
 * oscilloscope trace. A timer and the event loop's wake-ups drive tick(), which calls advance();
 * that reads interleaved stereo from the feed, counts how much of it is new and hands it to the
 * kind's analyse(). repaintFace() then has draw() render the stored analysis and sends only the
 * changed areas to the screen. Because analyse() moves the decays on and draw() only shows their
 * result, a repaint can redraw at any time. After long silence the display dozes until checkWake()
 * hears sound, while updateRunning() starts and stops the whole cycle.
 */
#include "ui/DisplayViews.h"

#include <QAbstractEventDispatcher>

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>

#include "ui/Paint.h"

namespace ui {

namespace {

// Frames per second, used to turn elapsed time into a count of stereo frames.
constexpr double kRate = analysis::kSampleRate;
// Opaque black. pixel() sets the same top byte, so a configured black compares equal to it where
// the drawing code tests for kBlack.
constexpr uint32_t kBlack = 0xFF000000u;

// A kit colour (0x00BBGGRR) as a pixel of a Format_RGB32 image.
inline uint32_t pixel(kit::Color c) { return 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

// Blends each channel by itself: t = 0 gives a, t = 1 gives b, and values of t outside that range
// are clamped. Halfway between 0 and 255 is 127.5, rounded to 128. The result is opaque.
uint32_t mix(uint32_t a, uint32_t b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    auto ch = [&](int shift) {
        double x = ((a >> shift) & 0xFF) * (1 - t) + ((b >> shift) & 0xFF) * t;
        return static_cast<uint32_t>(std::lround(x)) << shift;
    };
    return 0xFF000000u | ch(16) | ch(8) | ch(0);
}

// Direct pixel access: the displays repaint every frame, and a QPainter call
// per LED cell would cost more than the whole analysis.
struct Raster {
    int w, h;
    // Borrowed from the QImage, so a Raster must not outlive the image or be used after the image
    // is reassigned.
    uint32_t* base;
    qsizetype stride;  // in pixels
    // The image must have 32-bit pixels. bits() detaches an image that shares its data, so writes
    // through base don't reach other copies.
    explicit Raster(QImage& i)
        : w(i.width()),
          h(i.height()),
          base(reinterpret_cast<uint32_t*>(i.bits())),
          stride(i.bytesPerLine() / static_cast<qsizetype>(sizeof(uint32_t))) {}
    uint32_t* row(int y) { return base + y * stride; }
    void set(int x, int y, uint32_t c) {
        if (x >= 0 && x < w && y >= 0 && y < h) row(y)[x] = c;
    }
    void fill(uint32_t c) {
        for (int y = 0; y < h; ++y) std::fill(row(y), row(y) + w, c);
    }
    // Clips the rectangle to the image. A rectangle right of a 100 pixel wide image, say x = 120,
    // gives x0 = 120 and x1 = 100; taking max(x0, x1) as the end makes that an empty range instead
    // of a reversed one.
    void fill(int x, int y, int cw, int ch, uint32_t c) {
        int x0 = std::max(0, x), x1 = std::min(w, x + cw), y0 = std::max(0, y), y1 = std::min(h, y + ch);
        for (int yy = y0; yy < y1; ++yy) std::fill(row(yy) + x0, row(yy) + std::max(x0, x1), c);
    }
    // Starts on an even coordinate, so the dots of separate lines fall on the same raster: x0 = 3
    // begins at 4. dottedV does the same down a column.
    void dottedH(int y, int x0, int x1, uint32_t c) {
        for (int x = x0 + (x0 & 1); x < x1; x += 2) set(x, y, c);
    }
    void dottedV(int x, int y0, int y1, uint32_t c) {
        for (int y = y0 + (y0 & 1); y < y1; y += 2) set(x, y, c);
    }
    // A connected segment from column x-1 at y0 to column x at y1.
    void join(int x, int y0, int y1, uint32_t c) {
        if (y0 > y1) std::swap(y0, y1);
        int mid = (y0 + y1) / 2;
        // With y0 = 2 and y1 = 6, rows 2 to 4 go in column x-1 and rows 5 and 6 in column x. On a
        // level step mid equals y1, and the second test is what still puts the pixel in column x.
        for (int y = y0; y <= y1; ++y) set(y <= mid && y != y1 ? x - 1 : x, y, c);
    }
};

// 3 x 5 digits and a K for the analyser's frequency scale.
const std::array<uint8_t, 5>& glyph(char c) {
    static const std::array<uint8_t, 5> digits[10] = {
        {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 3, 1, 7}, {5, 5, 7, 1, 1},
        {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 2, 2}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}};
    static const std::array<uint8_t, 5> k = {5, 5, 6, 5, 5}, dot = {0, 0, 0, 0, 2}, blank = {0, 0, 0, 0, 0};
    // A character without a glyph comes back blank, so it shows as a space. The tables are static,
    // which keeps the returned reference valid.
    if (c >= '0' && c <= '9') return digits[c - '0'];
    return c == 'K' ? k : c == '.' ? dot : blank;
}

// x and y are the top left corner. Each character takes 3 columns and one of space, so n
// characters are 4n - 1 pixels wide; the spectrum's label placement counts on that. Pixels beyond
// the image are clipped by set().
void drawText(Raster& r, int x, int y, const std::string& text, uint32_t c) {
    for (char ch : text) {
        const auto& g = glyph(ch);
        for (int row = 0; row < 5; ++row)
            for (int col = 0; col < 3; ++col)
                if (g[row] & (4 >> col)) r.set(x + col, y + row, c);
        x += 4;
    }
}

// Shortens only where nothing is lost: 2000 gives "2K", 2500 gives "2.5K", but 1250 stays "1250".
std::string hzLabel(double hz) {
    long f = std::lround(hz);
    if (f >= 1000 && f % 1000 == 0) return std::to_string(f / 1000) + "K";
    if (f >= 1000 && f % 100 == 0) return std::to_string(f / 1000) + "." + std::to_string(f / 100 % 10) + "K";
    return std::to_string(f);
}

}  // namespace

// ---- DisplayView

DisplayView::DisplayView(kit::DisplayX& d, QWidget* parent)
    : ControlView(d, parent), d_(d), put_(new ScreenPut(*this)) {
    // Qt then doesn't clear the background before a paint event, so paintEvent must itself cover
    // what it is asked to repaint: the face and, where touched, the bevel.
    setAttribute(Qt::WA_OpaquePaintEvent);
    timer_.setTimerType(Qt::PreciseTimer);
    // Single shot, because tick() picks the next interval afresh after each frame and sets none
    // once the display has dozed off.
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
}

DisplayView::~DisplayView() {
    listen(false);
    if (watchedWindow_) watchedWindow_->removeEventFilter(this);
}

// Never less than 1 x 1, so the images can be created even when the bevels use up the widget:
// width 3 with a bevel of 2 would give -1. A negative bevel counts as none.
QSize DisplayView::faceSize() const {
    int b = std::max(0, d_.bevel);
    return QSize(std::max(1, width() - 2 * b), std::max(1, height() - 2 * b));
}

void DisplayView::modelChanged() {
    faceFresh_ = false;  // the settings may have changed the picture: drawn again when painted
    updateRunning();
}

void DisplayView::showEvent(QShowEvent*) {
    // The display may have moved to another window since it was last shown, so the filter follows
    // it. It is needed because minimising is reported to the window, not to the widgets inside it.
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
    // Cleared so that neither the destructor nor a later showEvent touches a window that is gone.
    // The test below then fails too, as watched is not null.
    if (watched == watchedWindow_ && e->type() == QEvent::Destroy) watchedWindow_ = nullptr;
    if (watched == watchedWindow_ &&
        (e->type() == QEvent::WindowStateChange || e->type() == QEvent::Hide || e->type() == QEvent::Show))
        updateRunning();
    // The display only observes; false lets the window go on to handle its own event.
    return false;
}

// The one place that decides between refreshing and rest; the event handlers call it whenever one
// of the conditions may have changed. Calling it again with nothing changed has no effect.
void DisplayView::updateRunning() {
    bool run = d_.enabled() && d_.visible() && isVisible() && d_.fed() && !window()->isMinimized();
    // refreshing() includes dozing, so a call during a doze neither wakes the display nor wipes
    // its picture.
    if (run == refreshing()) return;
    if (run) {
        running_ = true;
        othersWake_ = false;
        since_.start();
        timer_.start(kIntervalMs);
        listen(true);
    } else {
        listen(false);
        running_ = dozing_ = false;
        timer_.stop();
        // With no last position, the first read after a restart judges the new sound by elapsed
        // time and not by a position from before the stop.
        lastEnd_ = -1;
        stalled_ = 0;
        // The repaint that update() schedules finds faceFresh_ false and draws from the state left
        // by reset(), so the stopped display shows its rest picture.
        reset();
        faceFresh_ = false;
        update();
    }
}

void DisplayView::tick() {
    // Seconds since the last frame, at most a quarter, so that a loop blocked for long doesn't
    // make the decays jump by the whole pause.
    double seconds = std::clamp(since_.restart() / 1000.0, 0.0, 0.25);
    // Tells whether something else woke the loop during the frame now ending; cleared here so that
    // the next frame starts its own count.
    const bool others = othersWake_;
    othersWake_ = false;
    advance(seconds);
    // While the loop wakes anyway the display's own wake-up only stands by.
    if (running_) timer_.start(others ? kOverdueMs : kIntervalMs);
}

// After each of the loop's wake-ups, whatever it woke for.
void DisplayView::loopAwake() {
    if (dozing_) return checkWake();
    if (!running_) return;
    // Example: a loop woken every 10 ms by something else sets othersWake_ at 10 ms and draws the
    // frame at 20 ms, past kMinFrameMs. tick() then sets the timer to 25 ms, and the next wake-up
    // at 20 ms comes before it.
    const qint64 ms = since_.elapsed();
    if (ms >= kMinFrameMs)
        tick();
    else if (ms >= 5)  // not the frame's own repaint
        othersWake_ = true;
}

void DisplayView::listen(bool on) {
    // A set awake_ means the display is connected, so repeated calls don't connect twice. The
    // connection stays during a doze, since loopAwake() is what calls checkWake(). Without a
    // dispatcher awake_ stays empty and the timer alone paces the frames.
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
    // What should have played since the last frame, with 64 frames to spare: 0.02 s at 44100 a
    // second gives 882 + 64 = 946. The cap bounds the copy after a long gap.
    int span = std::clamp(static_cast<int>(seconds * kRate) + 64, 64, 8192);
    int want = history() + span;
    // Two floats per frame, left and right interleaved; the same layout goes on to analyse().
    buf_.resize(static_cast<size_t>(2 * want));
    kit::Connector::Heard h = feed ? feed->heard(buf_.data(), want) : kit::Connector::Heard{};
    // lastEnd_ stays as it was, so the next read that succeeds still counts the sound missed here
    // as fresh, as far as its buffer reaches.
    if (h.frames <= 0) {  // detached, or the writer overtook the copy: next frame
        stalled_ += seconds;
        if (stalled_ > kDozeAfterSeconds && running_) doze();
        return;
    }
    int fresh;
    // Positions are more exact than the clock: from 10000 to 10900 there are 900 fresh frames,
    // limited to those delivered. On the first read, or when the position has gone back, elapsed
    // time has to serve instead.
    if (lastEnd_ >= 0 && h.end >= lastEnd_)
        fresh = static_cast<int>(std::min<int64_t>(h.end - lastEnd_, h.frames));
    else
        fresh = std::min(h.frames, static_cast<int>(seconds * kRate));
    if (lastEnd_ >= 0 && h.end == lastEnd_) {
        // Nothing new heard. A late device callback is no reason to change the
        // picture; an output paused for longer is silence at the speakers.
        stalled_ += seconds;
        // About five frames of 20 ms. From then on the analysis is fed zeros, and fresh, which was
        // 0 for an unmoved position, is set from elapsed time so that needles and bars receive the
        // silence and fall.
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
    // Runs during silence as well, because the decays and peak markers need frames to sink to
    // rest.
    analyse(buf_.data(), h.frames, fresh, seconds);
    ++analysed_;
    repaintFace();
    // Comes after the repaint, so the last picture drawn is on screen before the frames stop.
    if (stalled_ > kDozeAfterSeconds && running_) doze();
}

// Unlike a stop, this keeps the analysis, lastEnd_ and the loop connection: the picture stays up,
// and checkWake() has a position to compare with.
void DisplayView::doze() {
    timer_.stop();
    running_ = false;
    dozing_ = true;
}

// Runs at each of the loop's wake-ups during a doze, so it copies just 256 frames and gives up
// early if the position hasn't moved.
void DisplayView::checkWake() {
    if (!dozing_) return;
    // Sound, not just a moving tap: a paused output goes on writing silence.
    std::array<float, 2 * 256> probe;
    const kit::Connector* feed = d_.feed;
    kit::Connector::Heard h = feed ? feed->heard(probe.data(), 256) : kit::Connector::Heard{};
    if (h.frames <= 0 || h.end == lastEnd_) return;
    if (std::all_of(probe.begin(), probe.begin() + 2 * h.frames, [](float v) { return v == 0.0f; })) return;
    dozing_ = false;
    running_ = true;
    othersWake_ = false;
    // Left above the limit, it would send the display back to sleep at the next silent frame.
    // since_ restarts for a like reason: the first frame must not count the time spent dozing.
    stalled_ = 0;
    since_.start();
    timer_.start(kIntervalMs);
}

// The new frame is drawn beside the one on screen and only the rectangle
// where they differ is repainted: most of an analyser's picture (the quiet
// top, the scale) stays as it was, and a still picture costs no painting.
void DisplayView::repaintFace() {
    QSize fs = faceSize();
    if (next_.size() != fs) next_ = QImage(fs, QImage::Format_RGB32);
    draw(next_);
    int b = std::max(0, d_.bevel);
    // Worked out before the swap, while face_ is still the old picture. If that one is stale or of
    // another size, it doesn't match the screen and a comparison would miss changes.
    bool whole = !faceFresh_ || face_.size() != fs;
    // face_ is now the new frame and next_ the previous one, which serves for the comparison below
    // and is drawn over next time.
    std::swap(face_, next_);
    faceFresh_ = true;
    if (whole) return update(QRect(QPoint(b, b), fs));
    // Bars move by different amounts: one rectangle per strip of the width
    // sends the server a fraction of what one around all of them would.
    constexpr int kStrip = 64;
    // Rounded up: a width of 200 gives 4 strips of 50 pixels. Beyond 64 strips the count stays at
    // 64 and the strips widen, so 8000 pixels make 64 strips of 125.
    const int W = fs.width(), strips = (W + kStrip - 1) / kStrip;
    struct Box {
        // Starts inside out, so the first differing pixel sets all four sides; a bottom of -1
        // marks a strip without changes.
        int top = INT_MAX, bottom = -1, left = INT_MAX, right = -1;
    };
    std::array<Box, 64> boxes{};
    const int used = std::min(strips, static_cast<int>(boxes.size()));
    const int strip = (W + used - 1) / used;
    for (int y = 0; y < fs.height(); ++y) {
        const auto* now = reinterpret_cast<const uint32_t*>(face_.constScanLine(y));
        const auto* was = reinterpret_cast<const uint32_t*>(next_.constScanLine(y));
        // Most rows are usually equal, and one comparison settles them without looking at the
        // strips.
        if (std::memcmp(now, was, static_cast<size_t>(W) * 4) == 0) continue;
        for (int k = 0; k < used; ++k) {
            int x0 = k * strip, x1 = std::min(W, x0 + strip) - 1;
            // Past this line the strip has at least one differing pixel, which is what stops the
            // two loops below before they leave it.
            if (std::memcmp(now + x0, was + x0, static_cast<size_t>(x1 - x0 + 1) * 4) == 0) continue;
            while (now[x0] == was[x0]) ++x0;
            while (now[x1] == was[x1]) --x1;
            Box& bx = boxes[static_cast<size_t>(k)];
            bx.top = std::min(bx.top, y);
            // Rows are visited from the top down, so the latest one is the lowest.
            bx.bottom = y;
            bx.left = std::min(bx.left, x0);
            bx.right = std::max(bx.right, x1);
        }
    }
    QRegion changed;
    for (int k = 0; k < used; ++k) {
        const Box& bx = boxes[static_cast<size_t>(k)];
        // Box coordinates are inclusive and relative to the face; adding b turns them into widget
        // coordinates.
        if (bx.bottom >= 0) changed += QRect(b + bx.left, b + bx.top, bx.right - bx.left + 1, bx.bottom - bx.top + 1);
    }
    if (changed.isEmpty()) return;
    // What put() hands back goes the ordinary way, through update() and paintEvent, which copies
    // it from face_.
    if (const QRegion rest = put_->put(face_, QPoint(b, b), changed); !rest.isEmpty()) update(rest);
}

void DisplayView::paintEvent(QPaintEvent* e) {
    QSize fs = faceSize();
    // Draws only when the stored frame is stale or of the wrong size; an expose otherwise costs
    // just a copy. A new QImage holds undefined pixels, so each kind's draw() has to write the
    // whole face.
    if (!faceFresh_ || face_.size() != fs) {
        if (face_.size() != fs) face_ = QImage(fs, QImage::Format_RGB32);
        draw(face_);
        faceFresh_ = true;
    }
    QPainter p(this);
    int b = std::max(0, d_.bevel);
    QRect faceArea(QPoint(b, b), fs);
    for (const QRect& dirty : e->region()) {
        // The face starts at (b, b) in the widget, so with a bevel of 2 widget pixel (2, 2) comes
        // from face pixel (0, 0).
        QRect r = dirty & faceArea;
        if (!r.isEmpty()) p.drawImage(r.topLeft(), face_, r.translated(-b, -b));
    }
    // The bevel only when the repaint reaches it (an expose, a resize), not for each frame.
    if (!faceArea.contains(e->rect())) drawBevel(p, rect(), b, false, QColor(120, 124, 128));
}

// ---- SpectrumView

SpectrumView::SpectrumView(kit::SpectrumX& s, QWidget* parent) : DisplayView(s, parent), s_(s) {}

// Looks back a whole transform length, so the transform can be filled even when only a few hundred
// frames are fresh.
int SpectrumView::history() const { return s_.fftLength(); }

// Empty vectors read as nothing lit in draw(). The roll keeps its size and is only blackened, so
// its position in the ring doesn't matter.
void SpectrumView::reset() {
    heights_.clear();
    shown_.clear();
    peaks_.clear();
    held_.clear();
    std::fill(roll_.begin(), roll_.end(), kBlack);
}

void SpectrumView::analyse(const float* stereo, int frames, int fresh, double seconds) {
    int n = s_.fftLength();
    // The newest frames, enough for one transform or for everything fresh if that is more: with n
    // = 2048, 900 fresh frames give 2048 and 3000 give 3000.
    int use = std::min(frames, std::max(n, fresh));
    auto window = static_cast<analysis::WindowKind>(std::clamp(s_.window, 0, 6));
    const auto& amp = analyser_.analyse(stereo + 2 * (frames - use), use, n, window);
    analysis::HeightScale scale{s_.logAmp, 3.0 * std::clamp(s_.gain, 0, 3), s_.verticalScale()};
    scale.heights(amp, heights_);
    double decay = std::clamp(s_.decay, 1, 64);
    auto mode = static_cast<analysis::DecayMode>(std::clamp(s_.decayMode, 0, 3));
    // The same decay setting means a different speed in each mode: 20 becomes 10 for Exponential,
    // 6 for Uniform and 3 otherwise.
    double speed = mode == analysis::DecayMode::Exponential ? decay * 0.5
                   : mode == analysis::DecayMode::Uniform   ? decay * 0.3
                                                            : decay * 0.15;
    analysis::Decay{mode, speed}.apply(heights_, seconds, shown_);
    // Must follow the decay, as the peaks are held over the heights shown and not the raw ones.
    // Negative settings count as 0.
    analysis::PeakHold{std::max(0, s_.peakDelay) / 30.0, std::max(0, s_.peakSpeed) / 20.0}.apply(shown_, seconds,
                                                                                                 peaks_, held_);
    if (s_.kind == 5) {
        QSize fs = faceSize();
        // Done here and not in draw(), so the roll advances one column per analysed frame however
        // often it is repainted. The 7 rows taken off must match scaleH in draw(), or the roll is
        // taken for one of another size and shown black.
        pushRollColumn(fs.width(), fs.height() - (fs.height() >= 40 ? 7 : 0));
    }
}

// roll_ is a ring of columns, each stored as height pixels in a row from the top down. rollHead_
// is the column to write next; a new size starts the ring afresh.
void SpectrumView::pushRollColumn(int width, int height) {
    if (width != rollWidth_ || height != rollHeight_) {
        rollWidth_ = width;
        rollHeight_ = height;
        rollHead_ = 0;
        roll_.assign(static_cast<size_t>(width) * height, kBlack);
    }
    if (width <= 0 || height <= 0 || shown_.empty()) return;
    // The axis is laid along the height here, so frequency runs up the column instead of across
    // the plot.
    analysis::FrequencyAxis axis{s_.fftLength(), height, s_.horizontalScale(), double(s_.refFrequency)};
    auto rows = axis.columns();
    uint32_t base = s_.drawInactive ? pixel(s_.inactive1Color) : kBlack;
    uint32_t c1 = pixel(s_.bar1Color), c2 = pixel(s_.bar2Color), c3 = pixel(s_.bar3Color);
    // Percentages as fractions. For a point1 from 1 to 99, p2 stays at least 0.01 above p1, so the
    // middle blend has a width to divide by. With 0.5 and 0.8, a value of 0.65 falls halfway
    // between c1 and c2.
    double p1 = std::clamp(s_.point1, 1, 99) / 100.0, p2 = std::clamp(s_.point2, s_.point1 + 1, 100) / 100.0;
    uint32_t* col = roll_.data() + static_cast<size_t>(rollHead_) * height;
    for (int r = 0; r < height; ++r) {
        auto [first, last] = rows[static_cast<size_t>(r)];
        float v = 0;
        // The loudest of the row's bins counts. shown_ can be shorter than the axis expects, hence
        // the second bound.
        for (int k = first; k <= last && k < static_cast<int>(shown_.size()); ++k) v = std::max(v, shown_[k]);
        uint32_t c = v < p1   ? mix(base, c1, v / p1)
                     : v < p2 ? mix(c1, c2, (v - p1) / (p2 - p1))
                              : mix(c2, c3, (v - p2) / (1 - p2));
        col[height - 1 - r] = c;  // low frequencies at the bottom
    }
    // The head now points at the oldest column, which draw() puts at the left edge.
    rollHead_ = (rollHead_ + 1) % width;
}

void SpectrumView::draw(QImage& face) {
    // Every pixel of the plot is written below; only the strip needs clearing.
    Raster r(face);
    // From 40 pixels of height, 7 rows go to the scale: five for the digits and one free above and
    // below.
    const int W = r.w, scaleH = r.h >= 40 ? 7 : 0, H = r.h - scaleH;
    if (H <= 0) {
        r.fill(kBlack);
        return;
    }
    const int n = s_.fftLength();
    analysis::FrequencyAxis axis{n, W, s_.horizontalScale(), double(s_.refFrequency)};

    // Frequency ticks, every 10, 20 or 50 x 10^k Hz, at most eight in view.
    const uint32_t grid = pixel(s_.gridColor);
    // Picks the smallest step that divides the range into at most eight: from 100 to 2000 Hz, 200
    // would give 9.5 parts and 500 gives 3.8, so 500 it is. Wider ranges fall back to 10000.
    double lo = axis.lowHz(), hi = axis.highHz();
    static const double steps[] = {10, 20, 50, 100, 200, 500, 1000, 2000, 5000};
    double step = 10000;
    for (double st : steps)
        if ((hi - lo) / st <= 8) {
            step = st;
            break;
        }
    std::vector<std::pair<int, double>> ticks;  // column, frequency
    // Starts at the first multiple of step not below lo, and never at 0 Hz: lo = 130 with a step
    // of 50 starts at 150.
    for (double f = std::max(step, std::ceil(lo / step) * step); f < hi; f += step) {
        int x = static_cast<int>(std::lround(axis.columnOf(f)));
        if (x >= 0 && x < W) ticks.push_back({x, f});
    }
    if (scaleH) {
        // The scale strip: the ticks' frequencies and the reference frequency's mark.
        r.fill(0, H, W, scaleH, pixel(s_.scaleBackColor));
        // Far enough left that the overlap test can't reject a first label at column 0.
        int lastRight = -10;
        int rx = static_cast<int>(std::lround(axis.columnOf(s_.refFrequency)));
        for (auto [tx, f] : ticks) {
            std::string label = hzLabel(f);
            int lw = static_cast<int>(label.size()) * 4 - 1;
            int x = tx - lw / 2;
            // A label under the reference mark gives way to it.
            if (x <= lastRight + 2 || x < 0 || x + lw > W || (rx >= x - 3 && rx <= x + lw + 2)) continue;
            drawText(r, x, H + 1, label, grid);
            lastRight = x + lw;
        }
        if (rx >= 0 && rx < W) {
            uint32_t mark = pixel(s_.bar2Color);
            // Three rows, 5, 3 and 1 pixels wide from the top: a small triangle pointing down at
            // the reference frequency.
            for (int k = 0; k < 3; ++k) r.fill(rx - k, H + 4 - k, 2 * k + 1, 1, mark);
            r.fill(rx, 0, 1, 2, mark);
        }
    }

    // Per row of the plot (counted from the bottom): lit and unlit colours
    // (black on the rows between LED cells), and the height that lights it.
    const bool led = !s_.plainStyle2();
    const int spot = std::clamp(s_.spotHeight, 1, 16), pitch = spot + 1;
    const uint32_t bar[3] = {pixel(s_.bar1Color), pixel(s_.bar2Color), pixel(s_.bar3Color)};
    const uint32_t dim[3] = {pixel(s_.inactive1Color), pixel(s_.inactive2Color), pixel(s_.inactive3Color)};
    auto zoneOf = [&](double frac) { return frac * 100 < s_.point1 ? 0 : frac * 100 < s_.point2 ? 1 : 2; };
    std::vector<double> need(static_cast<size_t>(H));
    std::vector<uint32_t> litRow(static_cast<size_t>(H)), dimRow(static_cast<size_t>(H));
    std::vector<uint8_t> gap(static_cast<size_t>(H)), gridRow(static_cast<size_t>(H), 0);
    for (int row = 0; row < H; ++row) {
        int cell = row / pitch;
        gap[row] = led && row % pitch == spot;
        // All rows of an LED cell share one threshold, its middle, so a cell lights as a whole.
        // With spot = 3 and pitch = 4, rows 4 to 7 need 5.5 and row 7 is the gap. The thresholds
        // never fall from row to row, which the search in topOf relies on.
        need[row] = led ? cell * pitch + spot / 2.0 : row + 0.5;
        // Taken at the cell's middle, so a cell has a single colour even when a zone boundary runs
        // through it.
        int z = zoneOf((led ? (cell + 0.5) * pitch : row + 0.5) / H);
        litRow[row] = gap[row] ? kBlack : bar[z];
        dimRow[row] = gap[row] || !s_.drawInactive ? kBlack : dim[z];
    }
    // The highest lit row for a height in pixels, -1 for none: rows up to the
    // first whose threshold it does not pass, less a gap row on top.
    auto topOf = [&](double hpx) {
        // With spot = 3, a height of 6 passes the thresholds 1.5 and 5.5 but not 9.5, which gives
        // row 7; that is a gap, so the answer is 6. A height of 0 gives -1.
        int k = static_cast<int>(std::lower_bound(need.begin(), need.end(), hpx) - need.begin()) - 1;
        while (k >= 0 && gap[k]) --k;
        return k;
    };
    auto yOf = [&](int row) { return H - 1 - row; };
    std::vector<uint8_t> gridCol(static_cast<size_t>(W), 0);
    if (s_.drawGrid) {
        for (auto [x, f] : ticks) gridCol[x] = 1;
        // At a vertical scale of 40 the zoom is 1, and the lines lie at sixths (log) or quarters
        // (linear) of the height. The line at full height then lands on row H, outside the plot,
        // and is dropped.
        double zoom = s_.verticalScale() / 40.0;
        for (int k = 0; k < (s_.logAmp ? 6 : 4); ++k) {
            double hgt = s_.logAmp ? (60.0 - 10.0 * k) / 60.0 * zoom : (1.0 - 0.25 * k) * zoom;
            int row = static_cast<int>(std::lround(hgt * H));
            if (row >= 0 && row < H) gridRow[row] = 1;
        }
    }

    if (s_.kind == 5) {
        // Roll: the newest column at the right; the grid over the quiet parts.
        r.fill(0, 0, W, H, kBlack);
        // Right after a resize the stored roll still has the old size; the plot stays black until
        // the next analysis refills it.
        bool have = rollWidth_ == W && rollHeight_ == H && !roll_.empty();
        for (int y = 0; y < H; ++y) {
            uint32_t* line = r.row(y);
            int row = yOf(y);
            for (int x = 0; x < W; ++x) {
                // x = 0 reads the oldest column and x = W - 1 the one written last.
                uint32_t c = have ? roll_[static_cast<size_t>((rollHead_ + x) % W) * H + y] : kBlack;
                if (c == kBlack && ((gridRow[row] && !(x & 1)) || (gridCol[x] && !(y & 1)))) c = grid;
                line[x] = c;
            }
        }
        return;
    }

    // Columns: the bins each shows, gathered into bars one bin wide; what each
    // column lights (rows up to litTop) and leaves unlit (rows from dimFrom).
    auto cols = axis.columns();
    auto valueOf = [&](const std::vector<float>& v, const analysis::FrequencyAxis::Span& sp) {
        float m = 0;
        for (int k = sp.first; k <= sp.last && k < static_cast<int>(v.size()); ++k) m = std::max(m, v[k]);
        return m * H;
    };
    struct Bar {
        // top and peakTop are rows counted from the bottom, -1 for none.
        int x0, width, centre, top, peakTop;
    };
    std::vector<Bar> bars;
    // These defaults remain for the columns between bars: nothing lit and unlit cells from H on,
    // so such a column is painted black, with the grid, over its whole height.
    std::vector<int> litTop(static_cast<size_t>(W), -1), dimFrom(static_cast<size_t>(W), H);
    std::vector<uint32_t> plainColor(static_cast<size_t>(W), bar[0]);
    const bool peaksShown = (s_.drawPeaks || s_.kind == 4) && s_.peaks > 0 && !peaks_.empty();
    for (int x0 = 0; x0 < W;) {
        // Neighbouring columns that show the same bins belong to one bar, which happens where a
        // bin is wider than a pixel.
        int x1 = x0 + 1;
        while (x1 < W && cols[x1].first == cols[x0].first && cols[x1].last == cols[x0].last) ++x1;
        int bw = x1 - x0 - (x1 - x0 >= 3 ? 1 : 0);  // a gap between bars wide enough for one
        Bar b{x0, bw, x0 + (bw - 1) / 2, shown_.empty() ? -1 : topOf(valueOf(shown_, cols[x0])), -1};
        if (peaksShown) b.peakTop = topOf(valueOf(peaks_, cols[x0]));
        // In plain style 1 the whole bar takes the colour of its top row. topOf never returns a
        // gap row, so this isn't the black between cells.
        uint32_t plain = b.top >= 0 ? litRow[b.top] : bar[0];
        for (int x = x0; x < x0 + bw; ++x) {
            plainColor[x] = plain;
            bool filled = s_.kind == 3 || (s_.kind == 2 && x == b.centre);
            litTop[x] = filled ? b.top : -1;
            // For kinds 2 and 3 the unlit cells begin above the bar's top; in kind 2 the columns
            // beside the centre line thus turn black below it. For the others 0 leaves the
            // background as it is.
            dimFrom[x] = (s_.kind == 2 || s_.kind == 3) ? b.top + 1 : 0;
        }
        bars.push_back(b);
        x0 = x1;
    }
    // What an unlit plot shows (unlit cells, the grid) changes only with the
    // settings and the size: built once, copied each frame; then each column's
    // lit rows (and, for vertical lines, the black beneath them) go over it.
    auto gridAt = [&](int x, int y) { return (gridRow[yOf(y)] && !(x & 1)) || (gridCol[x] && !(y & 1)); };
    // Holds everything back_ is built from. Whatever else is ever drawn into the background must
    // be added here too, or a stale one stays on screen.
    std::vector<uint32_t> key;
    key.reserve(static_cast<size_t>(3 + 2 * H + W));
    key.insert(key.end(), {static_cast<uint32_t>(W), static_cast<uint32_t>(H), grid});
    key.insert(key.end(), dimRow.begin(), dimRow.end());
    key.insert(key.end(), gridRow.begin(), gridRow.end());
    key.insert(key.end(), gridCol.begin(), gridCol.end());
    if (key != backKey_) {
        backKey_ = std::move(key);
        back_.assign(static_cast<size_t>(W) * H, kBlack);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) back_[static_cast<size_t>(y) * W + x] = gridAt(x, y) ? grid : dimRow[yOf(y)];
    }
    // Row by row, since an image line may be longer in memory than W pixels.
    for (int y = 0; y < H; ++y) std::copy_n(back_.data() + static_cast<size_t>(y) * W, W, r.row(y));
    for (int x = 0; x < W; ++x) {
        // The highest row that differs from the background. In kinds 0, 1 and 4 it is -1 for a
        // bar's columns, so nothing is rewritten there.
        const int top = std::max(litTop[x], dimFrom[x] - 1);
        for (int row = 0; row <= top && row < H; ++row) {
            const int y = yOf(row);
            const uint32_t lit = litRow[row];
            uint32_t c;
            if (row <= litTop[x])
                c = s_.plainStyle1 && lit != kBlack ? plainColor[x] : lit;
            else
                c = gridAt(x, y) ? grid : kBlack;
            r.row(y)[x] = c;
        }
    }
    // What is drawn over the columns: points, lines, peak markers.
    auto colour = [&](const Bar& b, int row) { return s_.plainStyle1 ? plainColor[b.x0] : litRow[row]; };
    int prevX = -1, prevY = 0;
    for (const Bar& b : bars) {
        if (s_.kind == 0 && b.top >= 0) {
            // A point is one LED cell high, or two rows without cells, and two pixels wide on bars
            // of at least four.
            int w = b.width >= 4 ? 2 : 1;
            for (int row = b.top; row >= 0 && row > b.top - (led ? spot : 2); --row)
                if (!gap[row]) r.fill(b.centre, yOf(row), w, 1, colour(b, row));
        } else if (s_.kind == 1) {
            // A silent bar keeps the line on the bottom row in the first colour, so the curve has
            // no breaks.
            int row = std::max(0, b.top), y = yOf(row);
            uint32_t c = b.top >= 0 ? colour(b, row) : bar[0];
            if (prevX >= 0) {
                int span = std::max(1, b.centre - prevX), lastY = prevY;
                for (int sx = 1; sx <= span; ++sx) {
                    // Integer interpolation between bar centres: from 10 to 20 over 4 columns
                    // gives 12, 15, 17 and 20. The last step lands exactly on y, where the next
                    // segment starts.
                    int yy = prevY + (y - prevY) * sx / span;
                    r.join(prevX + sx, lastY, yy, c);
                    lastY = yy;
                }
            } else {
                r.set(b.centre, y, c);
            }
            prevX = b.centre;
            prevY = y;
        }
        if (peaksShown && b.peakTop >= 0) {
            // The thickness is in whole cells, gap included: peaks = 2 with spot = 3 covers 8
            // rows, of which the gap rows are skipped.
            int thick = std::clamp(s_.peaks, 0, 5) * (led ? pitch : 2);
            for (int row = b.peakTop; row >= 0 && row > b.peakTop - thick; --row)
                if (!gap[row]) r.fill(b.x0, yOf(row), b.width, 1, litRow[row]);
        }
    }
}

// ---- MeterView

namespace {
// The VU scale: the needle's travel is linear in the signal, +3 VU at its end.
constexpr double kSwing = 48.0;  // degrees either side of upright
// Share of full travel: +3 VU gives 1, 0 VU about 0.708 and -20 VU about 0.071, which is why the
// marks crowd together at the low end.
double vuFraction(double vu) { return std::pow(10.0, vu / 20.0) / std::pow(10.0, 3.0 / 20.0); }
// Maps 0 to 1 onto -48 to +48 degrees, so 0 VU stands near +20. The clamp lets the needle go
// slightly past both ends, but no further.
double angleOf(double fraction) { return (std::clamp(fraction, -0.02, 1.04) * 2.0 - 1.0) * kSwing; }
struct Dial {
    QPointF pivot;
    double radius;
    // The pivot lies below the picture: on a face 100 high it is at y = 125 with a radius of 105,
    // so the arc peaks at y = 20.
    explicit Dial(QSize s) : pivot(s.width() / 2.0, s.height() * 1.25), radius(s.height() * 1.05) {}
    QPointF at(double degrees, double r) const {
        double a = degrees * std::numbers::pi / 180.0;
        // Degrees run clockwise from upright; the cosine is negated because y grows downwards.
        return pivot + QPointF(std::sin(a) * r, -std::cos(a) * r);
    }
};
}  // namespace

MeterView::MeterView(kit::MeterX& m, QWidget* parent) : DisplayView(m, parent), m_(m), vu_(m.gain) {}

void MeterView::analyse(const float* stereo, int frames, int fresh, double) {
    int ch = std::clamp(m_.channel, 0, 1);
    // Feeds only the fresh frames, so no sample moves the needle twice. The start is offset by the
    // channel and the step of 2 passes over the other one.
    vu_.feed(stereo + 2 * (frames - fresh) + ch, fresh, 2);
}

void MeterView::draw(QImage& face) {
    // The dial's arcs, marks and texts are costly to draw and don't move, so they are painted once
    // for a size and copied for each frame.
    if (scale_.size() != face.size()) {
        scale_ = QImage(face.size(), QImage::Format_RGB32);
        scale_.fill(Qt::black);
        QPainter p(&scale_);
        p.setRenderHint(QPainter::Antialiasing);
        Dial d(face.size());
        QColor green = toQColor(m_.scale1Color), red = toQColor(m_.scale2Color);
        auto arc = [&](double from, double to, const QColor& c, double width) {
            QPainterPath path;
            path.moveTo(d.at(angleOf(vuFraction(from)), d.radius));
            // Short steps make the line follow the arc. The small allowance keeps rounding in the
            // sum from losing the last point.
            for (double v = from; v <= to + 1e-9; v += 0.05) path.lineTo(d.at(angleOf(vuFraction(v)), d.radius));
            p.setPen(QPen(c, width, Qt::SolidLine, Qt::FlatCap));
            p.drawPath(path);
        };
        arc(-20, 0, green, 2.0);
        arc(0, 3, red, 4.0);
        QFont small = toQFont({"Arial", 0, true, 0});
        small.setPixelSize(std::max(6, face.height() / 11));
        p.setFont(small);
        for (double v : {-20.0, -10.0, -7.0, -5.0, -3.0, -2.0, -1.0, 0.0, 1.0, 2.0, 3.0}) {
            double a = angleOf(vuFraction(v));
            QColor c = v > 0 ? red : green;
            p.setPen(QPen(c, 1.2));
            p.drawLine(d.at(a, d.radius - 1), d.at(a, d.radius + (v == 0 || v == -20 || v == 3 ? 6 : 4)));
            if (v == -20 || v == -10 || v == -5 || v == -3 || v == 0 || v == 3) {
                QString t = v > 0 ? QString("+%1").arg(v) : QString::number(v);
                QPointF c0 = d.at(a, d.radius + 11);
                QRectF box(c0.x() - 12, c0.y() - 6, 24, 12);
                p.drawText(box, Qt::AlignCenter, t);
            }
        }
        p.setFont(toQFont(m_.captionFont));
        p.setPen(toQColor(m_.captionColor));
        p.drawText(QRectF(0, face.height() * 0.52, face.width(), face.height() * 0.3), Qt::AlignCenter,
                   QString::fromStdString(m_.caption));
    }
    // The needle is painted on a copy, so scale_ stays without one for the next frame.
    face = scale_.copy();
    QPainter p(&face);
    p.setRenderHint(QPainter::Antialiasing);
    Dial d(face.size());
    // Divided by the same +3 VU factor as the marks, so a deflection of 1 points at 0 VU.
    double a = angleOf(vu_.deflection() / std::pow(10.0, 3.0 / 20.0));
    p.setPen(QPen(QColor(235, 235, 235), 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(d.at(a, d.radius * 0.35), d.at(a, d.radius + 3));
}

// ---- LevelView

LevelView::LevelView(kit::LevelX& l, QWidget* parent) : DisplayView(l, parent), l_(l) { reset(); }

void LevelView::reset() {
    // Step: falls Decay x 1.5 dB a second; none: the newest peak alone.
    double fall = l_.decayMode == 0 ? 1e9 : std::clamp(l_.decay, 1, 64) * 1.5;
    for (auto& lv : level_) lv = analysis::PeakLevel(l_.gain, fall);
}

void LevelView::analyse(const float* stereo, int frames, int fresh, double seconds) {
    for (int ch = 0; ch < 2; ++ch) level_[ch].feed(stereo + 2 * (frames - fresh) + ch, fresh, 2, seconds);
}

void LevelView::draw(QImage& face) {
    Raster r(face);
    r.fill(kBlack);
    const int spot = std::max(1, l_.spotWidth), pitch = spot + 1;
    const int along = l_.vertical ? r.h : r.w, across = l_.vertical ? r.w : r.h;
    // Two lanes with one pixel between them: 11 pixels across give 5 each.
    const int lane = std::max(1, (across - 1) / 2);
    for (int ch = 0; ch < 2; ++ch) {
        // The bar spans 40 dB: -40 and below is empty, -20 is half, 0 and above is full.
        double frac = std::clamp((level_[ch].db() + 40.0) / 40.0, 0.0, 1.0);
        // Only whole cells are drawn, though the last one's gap may fall off the end: with spot =
        // 3, a length of 11 holds three cells.
        for (int cell = 0; (cell + 1) * pitch - 1 <= along; ++cell) {
            double mid = (cell * pitch + spot / 2.0) / along;
            bool high = mid * 100 >= l_.point1;
            // A cell lights once the level passes its middle. Half of a length of 11 is 5.5, which
            // lights the cell centred at 1.5 but not the one at 5.5.
            bool lit = cell * pitch + spot / 2.0 < frac * along;
            uint32_t c =
                pixel(lit ? (high ? l_.bar2Color : l_.bar1Color) : (high ? l_.inactive2Color : l_.inactive1Color));
            int a0 = cell * pitch, b0 = ch * (lane + 1);
            if (l_.vertical)
                r.fill(b0, r.h - a0 - spot, lane, spot, c);
            else
                r.fill(a0, b0, spot, lane, c);
        }
    }
}

// ---- OscopeView

OscopeView::OscopeView(kit::OscopeX& o, QWidget* parent) : DisplayView(o, parent), o_(o) {}

// One frame per column, and 2048 more so that there is room to look for a trigger point.
int OscopeView::history() const { return faceSize().width() + 2048; }

void OscopeView::reset() {
    trace_[0].clear();
    trace_[1].clear();
}

void OscopeView::analyse(const float* stereo, int frames, int, double) {
    int w = faceSize().width();
    // Too little sound to fill the width with a neighbour for interpolation; the cleared traces
    // make draw() show flat lines.
    if (frames < w + 2) {
        reset();
        return;
    }
    // Trigger on both channels together, at a twentieth of the loudest sample.
    std::vector<float>& mono = trace_[0];
    // trace_[0] serves as scratch space here. That works because the traces below are built from
    // stereo, and the swap then replaces the mono mix.
    mono.resize(static_cast<size_t>(frames));
    float peak = 0;
    for (int i = 0; i < frames; ++i) {
        mono[i] = 0.5f * (stereo[2 * i] + stereo[2 * i + 1]);
        peak = std::max(peak, std::abs(mono[i]));
    }
    // The floor of 1e-4 keeps the threshold above zero in silence.
    double t = analysis::risingTrigger(mono.data(), frames, 1, w + 1, std::max(1e-4f, peak / 20));
    // Without a trigger the newest sound is shown. This start is also the last one possible: the
    // final column interpolates towards frame i0 + w, which is then frames - 1.
    if (t < 0) t = frames - w - 1;
    int i0 = static_cast<int>(t);
    float f = static_cast<float>(t - i0);
    for (int ch = 0; ch < 2; ++ch) {
        std::vector<float> out(static_cast<size_t>(w));
        for (int j = 0; j < w; ++j) {
            const float* s = stereo + 2 * (i0 + j) + ch;
            // Interpolates between a frame and the next of the same channel, so the trace can
            // start between samples: t = 100.25 takes 0.75 of frame 100 and 0.25 of frame 101.
            // Both channels share the start, which keeps their timing comparable.
            out[j] = s[0] * (1 - f) + s[2] * f;
        }
        trace_[ch].swap(out);
    }
}

void OscopeView::draw(QImage& face) {
    Raster r(face);
    r.fill(kBlack);
    const uint32_t grid = pixel(o_.gridColor);
    const int mid = r.h / 2;
    if (o_.drawGrid) {
        for (int k = 1; k < 10; ++k) r.dottedV(r.w * k / 10, 0, r.h, grid);
        for (int k = 1; k < 4; ++k)
            if (k != 2 || !o_.drawMidLine) r.dottedH(r.h * k / 4, 0, r.w, grid);
    }
    if (o_.drawMidLine) r.fill(0, mid, r.w, 1, grid);
    // The setting is in decibels. At 0 on a face 100 high the factor is 49, so a sample of 1 lands
    // on row 1 and -1 on row 99; louder ones are held at the edge by yOf.
    double gain = std::pow(10.0, o_.gain / 20.0) * (r.h / 2 - 1);
    auto yOf = [&](float v) { return std::clamp(static_cast<int>(std::lround(mid - v * gain)), 0, r.h - 1); };
    // The right channel first, so the left stands over it where they agree.
    for (int ch : {1, 0}) {
        const auto& tr = trace_[ch];
        uint32_t c = pixel(ch == 0 ? o_.foregroundColor : o_.inactiveColor);
        // True after a reset, or when the face has been resized since the last analysis. It also
        // guards tr[0] below against an empty trace.
        if (static_cast<int>(tr.size()) != r.w) {
            r.fill(0, mid, r.w, 1, c);
            continue;
        }
        int prev = yOf(tr[0]);
        r.set(0, prev, c);
        for (int x = 1; x < r.w; ++x) {
            int y = yOf(tr[x]);
            r.join(x, prev, y, c);
            prev = y;
        }
    }
}

}  // namespace ui
