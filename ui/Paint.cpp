/*
 * Turns kit fonts into Qt fonts, draws bevels through a painter and decodes UTF-8 text; the
 * functions share no state.
 */
#include "ui/Paint.h"

#include <QPainter>
#include <cmath>

namespace ui {

QFont toQFont(const kit::Font& f) {
    QFont q(QStringLiteral("Liberation Sans"));
    q.setBold(f.bold);
    if (f.face == "Small Fonts") {
        // A bitmap face of the given cell height: its letters stand a couple of pixels shorter.
        q.setPixelSize(std::max(6, (f.pixelHeight ? f.pixelHeight : 11) - 2));
    } else if (f.points <= 0 && f.pixelHeight > 0) {
        q.setPixelSize(f.pixelHeight);
    } else {
        // Points become pixels at 96 dpi, with a floor of 6: 9 points give 9 * 96 / 72 = 12
        // pixels.
        q.setPixelSize(std::max(6, static_cast<int>(std::lround(f.points * 96.0 / 72.0))));
    }
    return q;
}

void drawBevel(QPainter& p, const QRect& r, int width, bool raised, const QColor& face) {
    QColor light = face.lighter(170), dark = face.darker(260);
    // lighter() scales brightness, so a near-black face would get no visible light edge; a fixed
    // grey stands in.
    if (face.value() < 40) light = QColor(96, 96, 96);
    if (!raised) std::swap(light, dark);
    for (int i = 0; i < width; ++i) {
        QRect b = r.adjusted(i, i, -i, -i);
        p.setPen(light);
        p.drawLine(b.topLeft(), b.topRight());
        p.drawLine(b.topLeft(), b.bottomLeft());
        p.setPen(dark);
        // Drawn second, this pair takes the corners it shares with the first: bottom left and top
        // right.
        p.drawLine(b.bottomLeft(), b.bottomRight());
        p.drawLine(b.topRight(), b.bottomRight());
    }
}

std::u32string decodeUtf8(const std::string& s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // How many continuation bytes follow the lead byte, -1 when it cannot start a sequence. C3
        // A9 gives n = 1 and 3 << 6 | 0x29 = 0xE9.
        int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        char32_t cp = n == 0 ? c : n == 1 ? (c & 0x1F) : n == 2 ? (c & 0x0F) : (c & 0x07);
        bool ok = n >= 0;
        for (int k = 1; ok && k <= n; ++k) {
            if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) >> 6) != 2) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        }
        if (!ok) {
            // Only one byte is used up, so decoding tries again at the very next one.
            out.push_back(c);
            ++i;
        } else {
            out.push_back(cp);
            i += n + 1;
        }
    }
    return out;
}

}  // namespace ui
