// Placing laid-out text (TextLayout.h) and turning its runs into glyph quads: alignment of each
// line, the line pitch (1.4 x the height plus the line gap, truncated), continuation after the
// text placed last, ruby texts centred over their bases, vertical placement of each glyph, an
// alpha fade across the wrap width, and fitting a text to a target width. A placement is a 2x3
// matrix: x axis (m0, m1), y axis (m2, m3), translation (m4, m5).
// Runs go to one of two emitters: a caller's vertex array, or the run sink, which the display's
// first open points at the 2-D draw queue's text items (kind 5); both get six vertices a glyph
// (top-left, top-right, bottom-right; top-left, bottom-right, bottom-left).
// Everything here holds the text lock; a font without a glyph page gives 0 and error 262.
#pragma once

#include "engine/render/TextLayout.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

struct qvGlyphVertex {
    float x = 0, y = 0, z = 0;
    uint32_t colour = 0;
    float u = 0, v = 0;
};
static_assert(sizeof(qvGlyphVertex) == 24, "the 2-D sprite vertex");

struct qvTextPlacement {
    float m[6] = {1, 0, 0, 1, 0, 0};
};

struct qvFadePair {
    float position = 0, factor = 1;
};

enum : uint32_t {
    QV_PLACE_EXACT_TOPS = 0x8000000, // glyph tops not rounded to whole pixels
    QV_PLACE_FIT_HEIGHT = 0x2000000,
    QV_PLACE_FIT_GROW = 0x4000000,
};

// The run sink: a run's vertices (count a multiple of 6) with the run they came from.
using qvTextRunSink = std::function<void(const qvTextRun& run, const qvGlyphVertex* vertices, size_t count)>;
qvTextRunSink qv_Text_SetRunSink(qvTextRunSink sink);
// Hands a run's vertices to the run sink (nothing without one), as placement does.
void qv_Text_SendRun(const qvTextRun& run, const qvGlyphVertex* vertices, size_t count);

// The glyph quads of one run into out (room for capacity vertices), the pen starting at pen and
// the glyphs yOffset below the line origin; the run's width. written gets the vertices written.
float qv_TextLayout_EmitRun(const qvTextPlacement& placement, const qvTextLayout& layout, int run, float pen, float yOffset, qvGlyphVertex* out, size_t capacity, size_t& written, const qvFadePair* fade = nullptr, int fadeCount = 0);
// Places every line (or only line `line`) through the run sink, or through `into` when given.
void qv_TextLayout_Place(const qvTextLayout& layout, const qvTextPlacement& placement, int line, bool singleFont, const qvFadePair* fade = nullptr, int fadeCount = 0, const qvTextRunSink* into = nullptr);
// Lays a text out at the origin and places every line through `into` (the text models' emitter):
// one font (count 1), or a base font and alternates opened and closed by the given characters
// ('{' and '}' for the first when none are given). With QV_LAYOUT_FIT and a target width the
// text is not wrapped and is scaled to the first line's width as the draw operations scale it.
// False, last error 262, when a font has no glyph-page material.
bool qv_Text_PlaceInto(const qvTextRunSink& into, std::wstring_view text, const qvFont* const* fonts, const wchar_t* open, const wchar_t* close, int count, uint32_t flags, float targetWidth, float wrapWidth = 0);

float qv_Font_DrawTransformed(const qvTextPlacement& placement, uint32_t flags, const qvFont* font, std::wstring_view text, int line, float targetWidth, const qvFadePair* fade = nullptr, int fadeCount = 0, float wrapWidth = 0);
float qv_Font_DrawText(std::wstring_view text, const qvFont* font, uint32_t flags, float x, float y, float targetWidth, float wrapWidth = 0);
// The base font, and the second between '{' and '}'. With QV_LAYOUT_FIT and a target width the
// text is scaled to the first line's width (never enlarged without QV_PLACE_FIT_GROW).
float qv_Text_DrawTwoFonts(const qvFont* base, uint32_t flags, const qvFont* second, std::wstring_view text, const qvTextPlacement& placement, int line, float targetWidth, float wrapWidth = 0);
// The two-font text drawn at (x, y), turned by the text angle as qv_Font_DrawText turns it.
float qv_Text_MeasureTwoFonts(const qvFont* base, const qvFont* second, std::wstring_view text, uint32_t flags, float x, float y, float targetWidth, float wrapWidth = 0);

// Base font and alternates switched by open and close characters, at (x, y).
float qv_Text_DrawMultiFont(std::wstring_view text, const qvFont* const* fonts, const wchar_t* open, const wchar_t* close, int count, uint32_t flags, float x, float y, float targetWidth, int line, float wrapWidth = 0);
float qv_Text_Draw(std::wstring_view text, const qvFont* const* fonts, const wchar_t* open, const wchar_t* close, int count, uint32_t flags, float x, float y, float targetWidth, int line, float wrapWidth = 0);

void qv_Text_GetLastSize(float* width, float* height);
void qv_Text_ResetLastPlaced();
void qv_Text_SetContinuation(bool on);
bool qv_Text_GetContinuation();
void qv_Text_SetAngle(float degrees);
