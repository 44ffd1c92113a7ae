// The layout engine of wide display text: one pass turns a text, a base font (and, in the
// multi-font pass, alternate fonts switched by open and close characters) and flags into at most
// 64 lines of at most 256 runs, wrapping at a width and reading the "@(" ... ")" directives
// (PUSH_FONT[name], POP_FONT, PUSH_COL[r,g,b], POP_COL, RUBY, ADD_ICON[), "@C(d)" colour presets
// and "@@" escapes. Measuring runs the same pass without emitting anything. Runs and lines are
// fixed arrays in the layout record: a layout allocates nothing and stops, keeping what it laid
// out, when either is full. Japanese line breaking keeps the no-line-start and no-line-end
// characters off the ends of lines. Every layout holds the text lock (recursive); the font and
// colour stacks are shared and emptied by each layout. Fonts need a glyph-page material (their
// first page's, made on demand in the font's current material set).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct qvFont;
struct qvImage;

constexpr int QV_TEXT_MAX_RUNS = 256;
constexpr int QV_TEXT_MAX_LINES = 64;
constexpr int QV_TEXT_MAX_ALTERNATES = 8;
constexpr int QV_ERR_BAD_FONT = 262; // "Fonts: Bad font data"

enum : uint32_t {
    QV_LAYOUT_TABULAR = 0x20000,
    QV_LAYOUT_MONOSPACE = 0x40000,
    QV_LAYOUT_FIT = 0x1000000, // never wrap; with a target width the text is scaled to it
    QV_LAYOUT_NO_WRAP = 0x10000000,
};
enum : uint16_t {
    QV_RUN_RUBY_TEXT = 0x1,
    QV_RUN_RUBY_BASE = 0x2,
};

struct qvTextRun {
    size_t first = 0, end = 0; // characters [first, end)
    const qvFont* font = nullptr;
    uint32_t colours[4] = {}; // top-left, top-right, bottom-right, bottom-left
    uint32_t blend = 0;
    const qvImage* page = nullptr; // the glyph page (qv_Font_GetPageMaterial gives its material)
    int vertices = 0;              // 6 per drawn glyph
    uint16_t flags = 0;
    float width = 0; // the last glyph's advance (single font), or a ruby text's width
    bool alternate = false;
};

struct qvTextLine {
    int firstRun = 0;
    size_t firstChar = 0;
    float width = 0;  // the pen at the line's end
    float height = 0; // the largest M4 metric of the line's fonts
};

struct qvTextLayout {
    // Inputs.
    std::wstring_view text;
    uint32_t flags = 0;
    float wrapWidth = 0;
    const qvFont* base = nullptr;
    const qvFont* alternates[QV_TEXT_MAX_ALTERNATES] = {};
    wchar_t open[QV_TEXT_MAX_ALTERNATES] = {};
    wchar_t close[QV_TEXT_MAX_ALTERNATES] = {};
    int alternateCount = 0;
    // Results.
    std::array<qvTextRun, QV_TEXT_MAX_RUNS> runs;
    int runCount = 0;
    std::array<qvTextLine, QV_TEXT_MAX_LINES + 1> lines;
    int lineCount = 0;
    int vertexTotal = 0;
    const qvFont* metricsFont = nullptr; // the multi-font pass: the font with the largest pitch
    // State of the pass.
    const qvFont* current = nullptr;
    const qvFont* saved = nullptr;
    bool alternateActive = false;
    uint32_t colours[4] = {};
    uint32_t blend = 0;
    float rubyPen = 0;
    bool stopped = false;
};

// The passes; false (last error 262) when a font has no glyph-page material.
bool qv_TextLayout_Run(qvTextLayout& layout);
bool qv_TextLayout_RunMultiFont(qvTextLayout& layout);

float qv_Font_MeasureText(const qvFont* font, uint32_t flags, std::wstring_view text);
int qv_Font_CountLines(const qvFont* font, uint32_t flags, std::wstring_view text, float wrapWidth);
float qv_Text_MeasureWidth(const qvFont* base, const qvFont* second, uint32_t flags, std::wstring_view text, float wrapWidth);
float qv_Text_MeasureHeight(const qvFont* base, const qvFont* second, uint32_t flags, std::wstring_view text, float wrapWidth);
int qv_Text_CountLines(const qvFont* base, const qvFont* second, uint32_t flags, std::wstring_view text, float wrapWidth);
float qv_Font_GetGlyphAdvance(const qvFont* font, wchar_t c, uint32_t flags);
float qv_Font_GetLinePitch(const qvFont* font);
float qv_Font_GetHeight(const qvFont* font);

// What placement shares with the pass: the glyph a code lays out with (after the fallbacks; none
// when it is skipped), its advance, and the length of the directive at text[i] (0: none, so the
// character is laid out; -1: "@@(", whose first at sign is dropped). Open and close characters
// of the multi-font pass are the caller's to skip.
struct qvGlyph;
const qvGlyph* qv_TextLayout_Glyph(const qvFont* font, uint32_t code);
float qv_TextLayout_Advance(const qvFont* font, const qvGlyph& glyph, uint32_t code, uint32_t flags);
long qv_TextLayout_DirectiveLength(std::wstring_view text, size_t i);
uint32_t qv_Text_RenderOptions();
float qv_Text_ScreenScaleX();
float qv_Text_ScreenScaleY();
// The vertical scale the layout applies to every font (the screen's, for now).
float qv_Text_VerticalScale();
// The hook that turns control markers ("[CONTROL_GAME_A]") in a display text into the glyphs
// of a seat's device; flag 1 asks for the marked (gamepad) form. None installed: texts stay.
using qvControlMarkerHook = void (*)(std::wstring& text, int seat, int flag);
void qv_Text_SetControlMarkerHook(qvControlMarkerHook hook);
qvControlMarkerHook qv_Text_ControlMarkerHook();
// The text lock (recursive), held by every layout and placement.
void qv_Text_Lock();
void qv_Text_Unlock();

void qv_Text_SetJapaneseBreaking(bool on);
bool qv_Text_GetJapaneseBreaking();
// Render option bit 0: keep fractional advances (set at start); clear, advances are truncated.
void qv_Text_SetRenderOptions(uint32_t options);
void qv_Text_SetScreenScale(float x, float y);
bool qv_Text_NoLineStart(uint32_t code);
bool qv_Text_NoLineEnd(uint32_t code);
