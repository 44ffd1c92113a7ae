// The built-in default font's data, baked from DejaVu Sans Mono by tools/fontbake (the command
// is in DefaultFontData.cpp): 128 cells of x, y and advance on a 256 x 64 page, and the page as
// 64 rows of 256 bits (eight 32-bit words a row, least significant bit first; a set bit is an
// opaque white pixel).
#pragma once

#include <cstdint>

constexpr int QV_DEFAULT_FONT_WIDTH = 256;
constexpr int QV_DEFAULT_FONT_HEIGHT = 64;
constexpr int QV_DEFAULT_FONT_LINE = 15;
extern const int16_t qv_DefaultFontGlyphs[128][3];
extern const uint32_t qv_DefaultFontBits[64][8];
