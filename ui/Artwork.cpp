/*
 * Paints the window's pictures in code and hands them out by name. artwork() is the way in: it
 * rounds the screen's pixel ratio to a key and, when that ratio is new, has build() paint the
 * whole set, which is then kept until the program ends. The painters share canvas() for an image
 * measured in logical units, brush() for the metal texture and glyphPath() for the transport
 * shapes. Pixmaps need a running QGuiApplication, so the first call must come after it is created.
 */
#include "ui/Artwork.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

namespace ui {

namespace {

// Deterministic noise, so every start looks the same.
class Noise {
public:
    // The seed fixes the whole sequence, so each surface passes its own to get a different grain.
    explicit Noise(uint32_t seed) : s_(seed) {}
    double next() {  // -1..1
        // A linear congruential step that relies on unsigned arithmetic wrapping at 32 bits.
        s_ = s_ * 1664525u + 1013904223u;
        // Drops the low 8 bits, the least random ones in such a generator. The remaining 24 bits
        // divided by 2^23 give 0 to just under 2, hence -1 to just under 1.
        return static_cast<double>(s_ >> 8) / static_cast<double>(1u << 23) - 1.0;
    }

private:
    uint32_t s_;
};

// A picture of w x h logical pixels drawn at the screen's device pixel ratio:
// painted in logical units, its pixels as many as the screen shows.
QImage canvas(int w, int h, QImage::Format format, qreal dpr) {
    // The new image's pixels are uninitialized, so a caller has to brush or fill it before
    // drawing. At a ratio of 1.25 a width of 81 becomes 101 pixels.
    QImage img(qRound(w * dpr), qRound(h * dpr), format);
    img.setDevicePixelRatio(dpr);
    return img;
}

// Rounds before limiting, so noise that overshoots flattens at black or full brightness instead of
// wrapping: -3 gives 0 and 260 gives 255.
int clampByte(double v) { return std::clamp(static_cast<int>(std::lround(v)), 0, 255); }

// Horizontal brushing: each row has its own shade, plus streaks smoothed along x.
void brush(QImage& img, const QRect& area, double topLevel, double bottomLevel, double rowAmp, double streakAmp,
           uint32_t seed, QColor tint) {
    // The area is in device pixels, not logical ones, and must lie inside a 32-bit image, because
    // rows are written directly. The order of the next() calls is part of the look: one more draw
    // changes every pixel after it.
    Noise n(seed);
    for (int y = area.top(); y <= area.bottom(); ++y) {
        // Runs from 0 on the top row to 1 on the bottom one; a single row would otherwise divide
        // by zero.
        double t = area.height() > 1 ? static_cast<double>(y - area.top()) / (area.height() - 1) : 0.0;
        double base = topLevel + (bottomLevel - topLevel) * t + n.next() * rowAmp;
        double streak = 0.0;
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = area.left(); x <= area.right(); ++x) {
            // Each pixel keeps 92% of the streak before it, which stretches the noise sideways.
            // With streakAmp 7 a step adds at most about 1.87, so a streak can never pass 7 / 0.3,
            // about 23. It restarts at 0 on each row, leaving rows independent.
            streak = streak * 0.92 + n.next() * streakAmp * 0.08 / 0.3;
            double v = base + streak + n.next() * 1.5;
            line[x] = qRgb(clampByte(v * tint.redF()), clampByte(v * tint.greenF()), clampByte(v * tint.blueF()));
        }
    }
}

QPixmap backdrop(qreal dpr) {
    QImage img = canvas(659, 252, QImage::Format_RGB32, dpr);
    // img.rect() counts device pixels, as brush() expects, while the lines below use logical
    // units.
    brush(img, img.rect(), 70, 44, 5, 7, 0xC0FFEE, QColor(245, 250, 255));
    QPainter p(&img);
    // Machined edges.
    p.setPen(QColor(140, 146, 152));
    p.drawLine(0, 0, 658, 0);
    p.drawLine(0, 0, 0, 251);
    // The dark edges come second and so take the two corners they share with the light ones, as if
    // lit from the upper left.
    p.setPen(QColor(14, 15, 16));
    p.drawLine(0, 251, 658, 251);
    p.drawLine(658, 0, 658, 251);
    return QPixmap::fromImage(std::move(img));
}

void plate(QImage& img, const QPainterPath& shape, uint32_t seed) {
    // As large as the target and with the same ratio, so the texture lands pixel for pixel and
    // only the clip decides what shows.
    QImage metal(img.size(), QImage::Format_RGB32);
    metal.setDevicePixelRatio(img.devicePixelRatio());
    brush(metal, metal.rect(), 196, 172, 4, 6, seed, QColor(250, 252, 255));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipPath(shape);
    p.drawImage(0, 0, metal);
    // The outlines straddle the edge of the shape, and a clip still in force would cut off their
    // outer part.
    p.setClipping(false);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(8, 9, 10), 1.0));
    p.drawPath(shape.translated(0.5, 0.5));
    p.setPen(QPen(QColor(235, 238, 240, 160), 1.0));
    p.drawPath(shape.translated(-0.5, -0.5));
}

QPixmap settings(qreal dpr) {
    QImage img = canvas(658, 252, QImage::Format_RGB32, dpr);
    brush(img, img.rect(), 34, 24, 2, 3, 0x5E77, QColor(235, 245, 255));
    {
        // This painter must end with its block: plate() opens another on the same image, and a
        // paint device takes only one active painter at a time.
        QPainter p(&img);
        p.setPen(QColor(70, 74, 78));
        p.drawLine(0, 0, 657, 0);
        p.setPen(QColor(6, 6, 7));
        p.drawLine(0, 1, 657, 1);
    }
    // Light plates behind the captions printed in dark ink (the window places
    // this picture 29 px left of and 222 px below its origin).
    QPainterPath upper, lower;
    upper.addRoundedRect(QRectF(358, 121, 265, 54), 3, 3);
    lower.addRoundedRect(QRectF(343, 140, 40, 35), 3, 3);
    // United first, so the two overlapping rectangles get one outline with no line across the
    // join. Both end at y = 175, which keeps the bottom edge straight.
    plate(img, upper.united(lower), 0xA11);
    QPainterPath bufPlate;
    bufPlate.addRoundedRect(QRectF(306, 141, 31, 27), 3, 3);
    plate(img, bufPlate, 0xB0F);
    return QPixmap::fromImage(std::move(img));
}

// Transport icons: a glyph and its word, unlit in pale grey or lit with a glow.
enum class Glyph { Play, Pause, Stop, Next };

// Shapes are fractions of the box, so one glyph serves the small icons, their bright core and the
// larger next button.
QPainterPath glyphPath(Glyph g, const QRectF& box) {
    QPainterPath path;
    double x = box.left(), y = box.top(), w = box.width(), h = box.height();
    switch (g) {
        case Glyph::Play: {
            QPolygonF tri{{QPointF(x + w * 0.18, y), QPointF(x + w * 0.95, y + h / 2), QPointF(x + w * 0.18, y + h)}};
            path.addPolygon(tri);
            path.closeSubpath();
            break;
        }
        case Glyph::Pause:
            path.addRect(QRectF(x + w * 0.14, y, w * 0.26, h));
            path.addRect(QRectF(x + w * 0.60, y, w * 0.26, h));
            break;
        case Glyph::Stop:
            path.addRect(QRectF(x + w * 0.08, y + h * 0.04, w * 0.84, h * 0.92));
            break;
        case Glyph::Next: {
            // Each triangle is 0.36 of the width and the second starts at the tip of the first.
            // The bar runs from 0.76 to 0.92: in the 42 wide box at x = 22, from about 53.9 to
            // 60.6.
            double a = w * 0.36;
            for (int k = 0; k < 2; ++k) {
                double l = x + k * a;
                path.addPolygon(QPolygonF{{QPointF(l, y), QPointF(l + a, y + h / 2), QPointF(l, y + h)}});
                path.closeSubpath();
            }
            path.addRect(QRectF(x + 2 * a + w * 0.04, y, w * 0.16, h));
            break;
        }
    }
    return path;
}

// Paints from back to front: glow, outlined glyph, bright core, rim of the word, word.
QPixmap transportIcon(Glyph g, const char* word, bool lit, QColor litColor, QColor unlit, qreal dpr) {
    QImage img = canvas(81, 30, QImage::Format_ARGB32_Premultiplied, dpr);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath glyph = glyphPath(g, QRectF(9, 7, 16, 16));
    QColor fill = lit ? litColor : unlit;
    if (lit) {
        // Centred on the glyph's box, 9 + 8 and 7 + 8. Radius 13 spans y from 2 to 28, inside the
        // 30 px height, and fades to alpha 0 so no edge shows.
        QRadialGradient glow(QPointF(17, 15), 13);
        QColor c = litColor;
        c.setAlpha(150);
        glow.setColorAt(0.0, c);
        c.setAlpha(0);
        glow.setColorAt(1.0, c);
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(QPointF(17, 15), 13, 13);
    }
    p.setPen(QPen(QColor(10, 10, 10), 1.4));
    p.setBrush(fill);
    p.drawPath(glyph);
    if (lit) {  // a hot core
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 110));
        p.drawPath(glyphPath(g, QRectF(14, 12, 6, 6)));
    }
    QFont f(QStringLiteral("Liberation Sans"));
    f.setBold(true);
    f.setPixelSize(13);
    p.setFont(f);
    QPainterPath text;
    text.addText(QPointF(29, 20), f, QString::fromLatin1(word));
    if (lit || unlit.lightness() > 128) {  // a dark rim keeps pale letters readable
        // Half of this pen falls inside the letters and is covered by the fill drawn afterwards,
        // leaving a rim of about 1.1 px.
        p.setPen(QPen(QColor(10, 10, 10), 2.2));
        p.setBrush(Qt::NoBrush);
        p.drawPath(text);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(lit ? litColor.lighter(125) : unlit);
    p.drawPath(text);
    return QPixmap::fromImage(std::move(img));
}

QPixmap nextIcon(qreal dpr) {
    QImage img = canvas(86, 40, QImage::Format_ARGB32_Premultiplied, dpr);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(10, 10, 10), 2.0));
    p.setBrush(QColor(236, 238, 240));
    p.drawPath(glyphPath(Glyph::Next, QRectF(22, 8, 42, 24)));
    return QPixmap::fromImage(std::move(img));
}

QPixmap arrow(bool up, qreal dpr) {
    QImage img = canvas(32, 32, QImage::Format_ARGB32_Premultiplied, dpr);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Both triangles have their centroid at (16, 16), so the up and down arrows sit alike in their
    // squares.
    QPolygonF tri = up ? QPolygonF{{QPointF(16, 6), QPointF(27, 21), QPointF(5, 21)}}
                       : QPolygonF{{QPointF(16, 26), QPointF(27, 11), QPointF(5, 11)}};
    p.setPen(QPen(QColor(250, 250, 250, 200), 1.0));
    p.setBrush(Qt::NoBrush);
    // The pale copy, shifted by one pixel, goes first; the dark arrow then hides all but a
    // highlight at its lower right.
    p.drawPolygon(tri.translated(1, 1));
    p.setPen(QPen(QColor(16, 16, 16), 1.2));
    p.setBrush(QColor(40, 44, 52));
    p.drawPolygon(tri);
    return QPixmap::fromImage(std::move(img));
}

std::map<std::string, QPixmap> build(qreal dpr) {
    {
        std::map<std::string, QPixmap> m;
        m["backdrop"] = backdrop(dpr);
        m["settings"] = settings(dpr);
        // Unlit glyphs are pale on the dark red and olive buttons, dark on the cyan one.
        const QColor green(70, 255, 90), amber(255, 196, 40), red(255, 60, 50);
        const QColor pale(214, 216, 218), ink(24, 30, 36);
        // Even numbers are the unlit state and the odd number after each is its lit twin.
        m["Icone0"] = transportIcon(Glyph::Play, "PLAY", false, green, pale, dpr);
        m["Icone1"] = transportIcon(Glyph::Play, "PLAY", true, green, pale, dpr);
        m["Icone2"] = transportIcon(Glyph::Pause, "PAUSE", false, amber, pale, dpr);
        m["Icone3"] = transportIcon(Glyph::Pause, "PAUSE", true, amber, pale, dpr);
        m["Icone4"] = transportIcon(Glyph::Stop, "STOP", false, red, ink, dpr);
        m["Icone5"] = transportIcon(Glyph::Stop, "STOP", true, red, ink, dpr);
        m["next"] = nextIcon(dpr);
        m["up"] = arrow(true, dpr);
        m["down"] = arrow(false, dpr);
        return m;
    }
}

}  // namespace

QPixmap artwork(const std::string& name, qreal dpr) {
    // One set per ratio in use (a window moved to another screen may need a second).
    static std::map<int, std::map<std::string, QPixmap>> sets;
    // Whole hundredths make a reliable map key, so 1.251 and 1.249 share the set for 125. Ratios
    // below 1 use the set for 1, and those above 8 the set for 8.
    int key = std::clamp(qRound(dpr * 100), 100, 800);
    auto set = sets.find(key);
    // Builds at the rounded ratio rather than at dpr, so a set does not depend on which caller
    // came first.
    if (set == sets.end()) set = sets.emplace(key, build(key / 100.0)).first;
    auto it = set->second.find(name);
    // An unknown name gives a null pixmap, not an error.
    return it == set->second.end() ? QPixmap() : it->second;
}

}  // namespace ui
