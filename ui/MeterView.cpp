/*
 * Shows one channel's level as a needle over a dial. New samples go through analyse into vu_,
 * whose deflection needleAngle turns into degrees. draw builds the scale when the face size
 * changes, copies it and adds the needle; drawChanges then repairs just the pixels under the old
 * and new needle. For that, drawnAngle_ and drawnRegion_ must describe the needle on the face last
 * drawn, and scale_ must stay free of any needle.
 */
#include "ui/MeterView.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

#include "ui/Paint.h"

namespace ui {

namespace {
// The VU scale: the needle's travel is linear in the signal, +3 VU at its end.
constexpr double kSwing = 48.0;  // degrees either side of upright
// The amplitude ratio as a share of the one at +3 VU: 0 VU gives about 0.708, which angleOf turns
// into 20 degrees right of upright, and -20 VU gives about -41 degrees.
double vuFraction(double vu) { return std::pow(10.0, vu / 20.0) / std::pow(10.0, 3.0 / 20.0); }
double angleOf(double fraction) { return (std::clamp(fraction, -0.02, 1.04) * 2.0 - 1.0) * kSwing; }
// The pivot lies below the face, so just the upper part of the circle shows: at height 100 the
// pivot is at y 125 and the arc's top at y 20.
struct Dial {
    QPointF pivot;
    double radius;
    explicit Dial(QSize s) : pivot(s.width() / 2.0, s.height() * 1.25), radius(s.height() * 1.05) {}
    QPointF at(double degrees, double r) const {
        double a = degrees * std::numbers::pi / 180.0;
        return pivot + QPointF(std::sin(a) * r, -std::cos(a) * r);
    }
};
}  // namespace

namespace {
// The pixels a needle at `angle` can touch: boxes along it, each padded by
// its half width and the antialiasing, so a slanted needle is not one big box.
QRegion needleRegion(QSize size, double angle) {
    Dial d(size);
    const QPointF from = d.at(angle, d.radius * 0.35), to = d.at(angle, d.radius + 3);
    constexpr int kPieces = 8, kPad = 3;
    QRegion r;
    for (int k = 0; k < kPieces; ++k) {
        const QPointF a = from + (to - from) * (k / double(kPieces));
        const QPointF b = from + (to - from) * ((k + 1) / double(kPieces));
        const int x0 = int(std::floor(std::min(a.x(), b.x()))) - kPad,
                  x1 = int(std::ceil(std::max(a.x(), b.x()))) + kPad;
        const int y0 = int(std::floor(std::min(a.y(), b.y()))) - kPad,
                  y1 = int(std::ceil(std::max(a.y(), b.y()))) + kPad;
        r += QRect(QPoint(x0, y0), QPoint(x1, y1));
    }
    // Clipping to the face keeps the row copies in drawChanges inside both images.
    return r & QRect(QPoint(0, 0), size);
}
}  // namespace

MeterView::MeterView(kit::MeterX& m, QWidget* parent) : DisplayView(m, parent), m_(m), vu_(m.gain) {}

// Feeds just the last fresh frames, so none is counted twice. Of 1000 stereo frames with 480
// fresh, reading starts at float 1040, or 1041 for the right channel, and takes every second
// float.
void MeterView::analyse(const float* stereo, int frames, int fresh, double) {
    int ch = std::clamp(m_.channel, 0, 1);
    vu_.feed(stereo + 2 * (frames - fresh) + ch, fresh, 2);
}

void MeterView::draw(QImage& face) {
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
            // The small tolerance keeps the end point when the summed 0.05 steps land just above
            // it.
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
    // The copy leaves scale_ without a needle, and gives the face the size and format that
    // drawChanges checks for.
    face = scale_.copy();
    drawnAngle_ = needleAngle();
    drawnRegion_ = needleRegion(face.size(), drawnAngle_);
    drawNeedle(face, drawnAngle_, nullptr);
}

// Uses the same divisor as vuFraction, so a deflection of 1 stands on the 0 VU mark.
double MeterView::needleAngle() const { return angleOf(vu_.deflection() / std::pow(10.0, 3.0 / 20.0)); }

void MeterView::drawNeedle(QImage& face, double angle, const QRegion* clip) const {
    QPainter p(&face);
    if (clip) p.setClipRegion(*clip);
    p.setRenderHint(QPainter::Antialiasing);
    Dial d(face.size());
    p.setPen(QPen(QColor(235, 235, 235), 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(d.at(angle, d.radius * 0.35), d.at(angle, d.radius + 3));
}

// Only the needle moves: the scale comes back where it stood and it is drawn
// where it stands now, clipped to those two places.
bool MeterView::drawChanges(QImage& face, QRegion& changed) {
    // Rows are copied straight from scale_, so both images must agree in size and format; if not,
    // nothing is touched and false is returned.
    if (scale_.size() != face.size() || scale_.format() != face.format()) return false;
    const double angle = needleAngle();
    if (angle == drawnAngle_) return true;
    // The needle's boxes are worked out once a frame: a QRegion union is
    // what costs most here.
    const QRegion now = needleRegion(face.size(), angle);
    changed = drawnRegion_ + now;
    // Both images hold 32-bit pixels, so a rectangle 10 wide copies 40 bytes per row. The old
    // needle has to be erased before the new one is drawn, as their boxes may overlap.
    const size_t px = sizeof(uint32_t);
    for (const QRect& r : changed)
        for (int y = r.top(); y <= r.bottom(); ++y)
            std::memcpy(face.scanLine(y) + r.left() * px, scale_.constScanLine(y) + r.left() * px,
                        static_cast<size_t>(r.width()) * px);
    // Clipped to now, the needle cannot leave pixels that the next call would fail to erase.
    drawNeedle(face, angle, &now);
    drawnAngle_ = angle;
    drawnRegion_ = now;
    return true;
}

}  // namespace ui
