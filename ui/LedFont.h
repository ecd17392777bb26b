#pragma once
// 5x7 dot-matrix glyphs for the LED read-outs.
#include <array>
#include <cstdint>

namespace ui {

// Seven rows, top first; bit 4 is the leftmost dot. Lower case reads as upper
// case, accented Latin letters as their base letter; anything else without a
// glyph shows a hollow box.
std::array<uint8_t, 7> ledGlyph(char32_t c);

}  // namespace ui
