// Measuring and drawing 8-bit text with a qvFont: advances (tabular digits, monospace), the
// at-sign codes (@C(d) colour preset, @F(n) font by number, @J(n) jump, @Y(n) move down, @@ an
// at sign), tab stops every four spaces, line breaks, wrapping at spaces to a width, alignment,
// drop shadows and per-glyph vertical placement. Drawing turns each visible glyph into a quad
// (two triangles). The quads of one font and page make a run for the run sink (TextPlace.h),
// which the display's first open points at the 2-D draw queue's text items; a caller may install
// a glyph emitter instead, which then gets every quad (tools and tests collect them). Markup
// numbers parse in the "C" locale. A null font is the default font.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

struct qvFont;
struct qvImage;

enum : uint32_t {
    QV_TEXT_RIGHT = 0x2,
    QV_TEXT_CENTRE = 0x4,
    QV_TEXT_BOTTOM = 0x10,
    QV_TEXT_MIDDLE = 0x20,
    QV_TEXT_PLACE_MASK = 0x7FF8,
    QV_TEXT_SHADOW = 0x10000,
    QV_TEXT_TABULAR = 0x20000,
    QV_TEXT_MONOSPACE = 0x40000,
    QV_TEXT_SECOND_EMITTER = 0x80000,
};

// One glyph's quad: its corners at left/top and right/bottom in pixels (already offset by -0.5),
// its texture rectangle on its page, and the four corner colours (top-left, top-right,
// bottom-left, bottom-right).
struct qvTextQuad {
    float left = 0, top = 0, right = 0, bottom = 0;
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    uint32_t colours[4] = {};
    const qvImage* page = nullptr;
    bool secondEmitter = false;
};

using qvGlyphEmitter = std::function<void(const qvTextQuad&)>;
// The emitter quads go to (none: they go to the run sink as runs); the previous one is returned.
qvGlyphEmitter qv_Text_SetEmitter(qvGlyphEmitter emitter);

float qv_Font_GetCharWidth(const qvFont* font, uint32_t code);
float qv_Font_GetCharAdvance(const qvFont* font, uint32_t code, uint32_t flags);
// The width of the widest line of the text with its codes, in pixels.
float qv_Font_MeasureMarkedText(const qvFont* font, std::string_view text);
// Whether the next word of text (up to a character at or below space) still fits: x plus its
// advances is not beyond width; true for a width of 0.
bool qv_Font_TextFits(const qvFont* font, std::string_view text, float width, float x);
// Draws the text at (x, y), wrapped to wrapWidth (0: no wrapping); the rounded y after it.
int qv_Font_Print(qvFont* font, uint32_t flags, float x, float y, std::string_view text, float wrapWidth = 0);
