// Placing laid-out text with the built-in font (8 pixels a character): glyph quads through the
// run sink and a vertex array, continuation after the text placed last, block alignment and the
// truncated line pitch, rounded glyph tops, fitting to a target width, the alpha fade and runs of
// spaces only.
#include "engine/render/Font.h"
#include "engine/render/RenderLock.h"
#include "engine/render/TextLayout.h"
#include "engine/render/TextPlace.h"
#include "engine/system/ErrorCodes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

class TextPlaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qv_RenderLock_Create();
        qv_Text_ResetLastPlaced();
        qv_Text_SetContinuation(true);
        qv_Text_SetRunSink([this](const qvTextRun&, const qvGlyphVertex* v, size_t n) { vertices.insert(vertices.end(), v, v + n); });
    }
    void TearDown() override { qv_Text_SetRunSink(nullptr); }
    static qvTextPlacement At(float x, float y)
    {
        qvTextPlacement p;
        p.m[4] = x, p.m[5] = y;
        return p;
    }
    // Glyph i's top-left vertex.
    const qvGlyphVertex& Corner(size_t i) const { return vertices[i * 6]; }
    std::vector<qvGlyphVertex> vertices;
};

TEST_F(TextPlaceTest, QuadsContinuationAndSpaces)
{
    qv_Font_DrawTransformed(At(10, 20), 0, nullptr, L"AB", -1, 0);
    ASSERT_EQ(vertices.size(), 12u);
    EXPECT_FLOAT_EQ(Corner(0).x, 10 - 0.5f);
    EXPECT_FLOAT_EQ(Corner(1).x, 10 + 8 - 0.5f);
    EXPECT_FLOAT_EQ(Corner(0).y, 20 - 0.5f);
    EXPECT_FLOAT_EQ(vertices[2].y - vertices[0].y, 15) << "top and bottom half a pixel up: the cell's whole height";
    EXPECT_FLOAT_EQ(vertices[1].x - vertices[0].x, 8);
    vertices.clear();
    // A zero x translation continues after the text placed last, spaces included.
    qv_Font_DrawTransformed(At(0, 50), 0, nullptr, L"   ", -1, 0);
    EXPECT_TRUE(vertices.empty());
    qv_Font_DrawTransformed(At(0, 50), 0, nullptr, L"C", -1, 0);
    ASSERT_EQ(vertices.size(), 6u);
    EXPECT_FLOAT_EQ(Corner(0).x, 24 - 0.5f);
    vertices.clear();
    qv_Text_SetContinuation(false);
    qv_Font_DrawTransformed(At(0, 50), 0, nullptr, L"C", -1, 0);
    EXPECT_FLOAT_EQ(Corner(0).x, -0.5f);
    vertices.clear();

    // The vertex-array emitter writes the same quads.
    qvTextLayout layout;
    const std::wstring text = L"xyz";
    layout.text = text;
    ASSERT_TRUE(qv_TextLayout_Run(layout));
    qvGlyphVertex out[18];
    size_t written = 0;
    EXPECT_FLOAT_EQ(qv_TextLayout_EmitRun(At(0, 0), layout, 0, 0, 0, out, 18, written), 24);
    EXPECT_EQ(written, 18u);
    EXPECT_EQ(qv_TextLayout_EmitRun(At(0, 0), layout, 0, 0, 0, out, 7, written), 24) << "room for one glyph";
    EXPECT_EQ(written, 6u);

    // Alternate fonts by their open and close characters, which are not drawn.
    vertices.clear();
    qvFont* wide = qv_Font_Clone(nullptr, -1);
    wide->scaleX = 2;
    const qvFont* fonts[2] = {nullptr, wide};
    const wchar_t open[1] = {L'['}, close[1] = {L']'};
    qv_Text_SetContinuation(false);
    qv_Text_DrawMultiFont(L"a[b]c", fonts, open, close, 2, 0, 0, 0, 0, -1);
    ASSERT_EQ(vertices.size(), 18u);
    EXPECT_FLOAT_EQ(Corner(2).x - Corner(1).x, 16) << "b in the wide font";
    const std::vector<qvGlyphVertex> multi = vertices;
    vertices.clear();
    qv_Text_Draw(L"a[b]c", fonts, open, close, 2, 0, 0, 0, 0, -1);
    ASSERT_EQ(vertices.size(), multi.size());
    EXPECT_EQ(vertices[6].x, multi[6].x);

    // Two fonts, the second between braces: at a position, and fitted to a width.
    vertices.clear();
    qv_Text_MeasureTwoFonts(nullptr, wide, L"a{b}c", 0, 10, 20, 0);
    ASSERT_EQ(vertices.size(), 18u);
    EXPECT_FLOAT_EQ(Corner(0).x, 10 - 0.5f);
    EXPECT_FLOAT_EQ(Corner(2).x - Corner(1).x, 16);
    vertices.clear();
    qv_Text_DrawTwoFonts(nullptr, QV_LAYOUT_FIT, wide, L"a{b}c", At(0, 0), -1, 16);
    ASSERT_EQ(vertices.size(), 18u);
    EXPECT_FLOAT_EQ(Corner(2).x, (8 + 16 - 0.5f) * 0.5f) << "32 pixels drawn at half width";
    qv_Font_Release(wide);

    qvFont bare;
    qv_SetLastError(0);
    EXPECT_EQ(qv_Font_DrawTransformed(At(0, 0), 0, &bare, L"x", -1, 0), 0);
    EXPECT_EQ(qv_GetLastError(), QV_ERR_BAD_FONT);
}

TEST_F(TextPlaceTest, PitchTopsFittingAndFades)
{
    qv_Text_SetContinuation(false);
    qvFont* font = qv_Font_Clone(nullptr, -1);
    font->lineHeight = 10, font->lineSpacing = 6.7f; // pitch 20.7, truncated to 20
    for (float& m : font->metrics) m = 0.0f;         // a font without vertical metrics
    struct Case {
        uint32_t flags;
        float up;
    } cases[] = {{0x20, 20}, {0x10, 40}, {0x10 | 0x20, 40}};
    for (const Case& c : cases) {
        vertices.clear();
        qv_Font_DrawTransformed(At(0, 100), c.flags, font, L"A\nB\nC", -1, 0);
        ASSERT_EQ(vertices.size(), 18u);
        // Line 2 lies two truncated pitches below line 0.
        EXPECT_FLOAT_EQ(Corner(2).y - Corner(0).y, 40) << c.flags;
        const float lineTop = Corner(0).y + 0.5f - (c.flags & 0x20 ? 5 : 0); // the 0x20 placement lowers glyphs by H / 2
        EXPECT_FLOAT_EQ(lineTop, 100 - c.up) << c.flags;
    }
    float w, h;
    qv_Text_GetLastSize(&w, &h);
    EXPECT_FLOAT_EQ(h, 60);
    EXPECT_FLOAT_EQ(w, 8);

    struct Top {
        float baseline;
        uint32_t flags;
        float top;
    } tops[] = {{10.9f, 0, 10 - 0.5f}, {-0.5f, 0, -1 - 0.5f}, {10.9f, QV_PLACE_EXACT_TOPS, 10.9f - 0.5f}};
    for (const Top& t : tops) {
        vertices.clear();
        font->baseline = t.baseline;
        qv_Font_DrawTransformed(At(0, 0), t.flags, font, L"A", -1, 0);
        ASSERT_EQ(vertices.size(), 6u);
        EXPECT_FLOAT_EQ(Corner(0).y, t.top) << t.baseline;
    }
    font->baseline = 0;

    // Fitting: 25 characters (200 pixels) into 100 are drawn at half width; 50 are not enlarged.
    vertices.clear();
    qv_Font_DrawTransformed(At(0, 0), QV_LAYOUT_FIT, font, std::wstring(25, L'A'), -1, 100);
    EXPECT_FLOAT_EQ(Corner(24).x, (24 * 8 - 0.5f) * 0.5f);
    vertices.clear();
    qv_Font_DrawTransformed(At(0, 0), QV_LAYOUT_FIT, font, L"AAAAAA", -1, 100);
    EXPECT_FLOAT_EQ(Corner(5).x, 5 * 8 - 0.5f);
    vertices.clear();
    qv_Font_DrawTransformed(At(0, 0), uint32_t(QV_LAYOUT_FIT) | uint32_t(QV_PLACE_FIT_GROW), font, L"AAAAAAAAAAAAAAAAAAAAAAAAA", -1, 400);
    EXPECT_FLOAT_EQ(Corner(24).x, (24 * 8 - 0.5f) * 2);

    // The fade: alpha falls across the wrap width; without a wrap width it is left alone.
    const qvFadePair fade[] = {{0, 1}, {1, 0}};
    vertices.clear();
    qv_Font_DrawTransformed(At(0, 0), 0, font, L"AAAAAAAAAAAA", -1, 0, fade, 2, 200);
    EXPECT_EQ(Corner(0).colour >> 24, 255u);
    EXPECT_EQ(Corner(11).colour >> 24, uint32_t(std::round(255 * (1 - (11 * 8 - 0.5f) / 200))));
    vertices.clear();
    qv_Font_DrawTransformed(At(0, 0), 0, font, L"AAAA", -1, 0, fade, 2, 0);
    EXPECT_EQ(Corner(3).colour >> 24, 255u);
    qv_Font_Release(font);
}

} // namespace

// The built-in font's cells are hung from the line's top and its table has no vertical metrics:
// a text in it centred on a y (a box button's label, the render options as the game leaves them)
// has its cell's middle there, the top placements hang it from the y, and a measured line takes
// the cell's descent below the capitals' baseline (2 of its 15 rows), as a baked font's line
// takes its descent, never 0.
TEST_F(TextPlaceTest, TheBuiltInFontIsCentredAndMeasuredByItsCell)
{
    qv_Text_SetContinuation(false);
    struct Case {
        uint32_t flags;
        float top; // of the cell, from the y given
    } cases[] = {{0, 0}, {0x20, -7.5f}, {0x24, -7.5f}, {0x80, 0}, {0x200, 0}};
    for (const Case& c : cases) {
        vertices.clear();
        qv_Font_DrawTransformed(At(0, 100), c.flags, nullptr, L"A", -1, 0);
        ASSERT_EQ(vertices.size(), 6u) << c.flags;
        // Tops are rounded down to whole pixels, and drawn half a pixel up.
        EXPECT_FLOAT_EQ(Corner(0).y, std::floor(100 + c.top) - 0.5f) << c.flags;
    }
    EXPECT_FLOAT_EQ(qv_Text_MeasureHeight(nullptr, nullptr, 0, L"OK", 0), 2);
    EXPECT_FLOAT_EQ(qv_Text_MeasureWidth(nullptr, nullptr, 0, L"OK", 0), 16);
    EXPECT_FLOAT_EQ(qv_Font_MeasureText(nullptr, 0, L"OK"), 16);
    EXPECT_EQ(qv_Font_GetDefault()->metrics[0], 0.0f) << "no measured ascent: hand-centring callers keep their way";
}
