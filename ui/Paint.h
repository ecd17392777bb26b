#pragma once
// Colour, font and bevel helpers shared by the views.
#include <QColor>
#include <QFont>
#include <QRect>
#include <cstdint>
#include <string>

#include "kit/Control.h"

class QPainter;

namespace ui {

// kit colours are 0x00BBGGRR.
inline QColor toQColor(kit::Color c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

QFont toQFont(const kit::Font& f);

// A bevel of `width` pixels inside r: raised puts the light edge top-left.
void drawBevel(QPainter& p, const QRect& r, int width, bool raised, const QColor& face);

// Code points of UTF-8 text; bytes that do not decode stand for themselves.
std::u32string decodeUtf8(const std::string& s);

}  // namespace ui
