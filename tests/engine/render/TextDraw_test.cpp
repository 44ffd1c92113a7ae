// Measuring and drawing 8-bit text with the built-in font (8 pixels a character): the at-sign
// codes, tab stops, alignment, wrapping, drop shadows and fonts switched by number, checked on
// the quads the glyph emitter receives; without an emitter the quads reach the run sink (the 2-D
// queue's text items) as runs of one font and page. No device is needed.
#include "engine/render/Font.h"
#include "engine/render/Image.h"
#include "engine/render/RenderLock.h"
#include "engine/render/TextDraw.h"
#include "engine/render/TextLayout.h"
#include "engine/render/TextPlace.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class TextDrawTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qv_Text_SetEmitter([this](const qvTextQuad& q) { quads.push_back(q); });
    }
    void TearDown() override { qv_Text_SetEmitter(nullptr); }
    std::vector<qvTextQuad> quads;
};

TEST_F(TextDrawTest, CodesTabsAndMeasures)
{
    struct Case {
        const char* text;
        float width;
    } cases[] = {
        {"A@@B", 24},     // the at sign counts once
        {"A@C(3)B", 16},  // colour codes take no room
        {"@ x", 24},      // an at sign before no code is a character
        {"@J(40)A", 48},  // the running width jumps
        {"\tX", 40},      // a tab at 0 goes to four spaces
        {"XXXX\tY", 72},  // at exactly four spaces to eight
        {"AB\nABCD", 32}, // the widest line
        {"A@Q(1", 40},    // no closing bracket: ordinary characters
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(qv_Font_MeasureMarkedText(nullptr, c.text), c.width) << c.text;

    qv_Font_Print(nullptr, 0, 10, 20, "A@C(3)B");
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_FLOAT_EQ(quads[0].left, 9.5f);
    EXPECT_FLOAT_EQ(quads[1].left, 17.5f);
    EXPECT_EQ(quads[0].colours[0], qv_Font_Preset(0).corners[0]);
    EXPECT_EQ(quads[1].colours[0], qv_Font_Preset(3).corners[0]) << "B in preset 3's colour";
    EXPECT_FLOAT_EQ(quads[0].top, 19.5f);
    EXPECT_FLOAT_EQ(quads[0].bottom - quads[0].top, 15.0f);
    quads.clear();
    qv_Font_Print(nullptr, 0, 0, 0, "XXXX\tY");
    ASSERT_EQ(quads.size(), 5u);
    EXPECT_FLOAT_EQ(quads[4].left, 63.5f);
    quads.clear();
    // Codes past the glyph table and control characters draw nothing.
    qv_Font_Print(nullptr, 0, 0, 0, "\x01\xC8");
    EXPECT_TRUE(quads.empty());
}

TEST_F(TextDrawTest, ShadowsAlignmentWrappingAndFontNumbers)
{
    qvFont* font = qv_Font_GetDefault();
    qv_Font_Print(font, QV_TEXT_SHADOW, 10, 10, "Hi");
    ASSERT_EQ(quads.size(), 4u) << "two copies";
    EXPECT_FLOAT_EQ(quads[0].left, 10 + font->shadowX - 0.5f);
    EXPECT_FLOAT_EQ(quads[0].top, 10 + font->shadowY - 0.5f);
    EXPECT_EQ(quads[0].colours[0], qv_Font_Preset(font->alternatePreset).corners[0]);
    EXPECT_FLOAT_EQ(quads[2].left, 9.5f);
    quads.clear();

    // Centred: x moves left by the rounded half of the width (27 / 2 -> 14).
    qvFont* spaced = qv_Font_Clone(font, 12);
    spaced->letterSpacing = 1;
    qv_Font_Print(spaced, QV_TEXT_CENTRE, 100, 0, "ABC");
    ASSERT_EQ(quads.size(), 3u);
    EXPECT_FLOAT_EQ(quads[0].left, 100 - 14 - 0.5f);
    quads.clear();

    // @F with two digits: measuring keeps the font, drawing switches.
    EXPECT_FLOAT_EQ(qv_Font_MeasureMarkedText(font, "@F(12)AA"), 16);
    qv_Font_Print(font, 0, 0, 0, "@F(12)AA");
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_FLOAT_EQ(quads[1].left - quads[0].left, 9) << "the switched font's spacing";
    quads.clear();
    qv_Font_Release(spaced);

    // Wrapping at spaces: the second word starts a new line at the line's start.
    const int end = qv_Font_Print(font, 0, 0, 0, "AAAA BBBB", 50);
    ASSERT_EQ(quads.size(), 8u);
    EXPECT_FLOAT_EQ(quads[4].left, -0.5f);
    EXPECT_FLOAT_EQ(quads[4].top, 15 - 0.5f);
    EXPECT_EQ(end, 30);
    EXPECT_TRUE(qv_Font_TextFits(font, "ABCD", 0, 1000));
    EXPECT_FALSE(qv_Font_TextFits(font, "ABCD rest", 30, 0));
    EXPECT_TRUE(qv_Font_TextFits(font, "ABCD rest", 32, 0));
}

TEST_F(TextDrawTest, CodedFontsGoThroughTheWideLayout)
{
    qv_RenderLock_Create();
    qvFont coded;
    qvImage* page = qv_Image_NewRecord("coded page");
    page->width = page->height = 64;
    coded.kind = QV_FONT_CODED;
    coded.page = page;
    coded.lineHeight = 20;
    auto glyphs = std::make_shared<std::vector<qvGlyph>>();
    for (uint32_t c : {uint32_t('A'), uint32_t('B')}) {
        qvGlyph g;
        g.uL = 0, g.uR = 0.125f, g.vT = 0, g.vB = 0.25f, g.advance = 10, g.code = c;
        glyphs->push_back(g);
    }
    coded.glyphs = glyphs;
    qv_Font_Print(&coded, 0, 5, 7, "AB@C(1)A");
    ASSERT_EQ(quads.size(), 3u);
    EXPECT_FLOAT_EQ(quads[0].left, 4.5f);
    EXPECT_FLOAT_EQ(quads[1].left, 14.5f);
    EXPECT_FLOAT_EQ(quads[0].right - quads[0].left, 8);
    EXPECT_EQ(quads[0].page, page);
    EXPECT_EQ(quads[2].colours[0], qv_Font_Preset(1).corners[0]);
    qv_Image_Release(page);
}

} // namespace

namespace {

// Without a glyph emitter, each print's quads of one font and page go to the run sink as one run
// of six vertices a glyph (the shadow's copy its own run); a font switch starts another run.
TEST(TextDrawRuns, QuadsReachTheRunSinkAsRuns)
{
    struct Seen {
        const qvFont* font;
        const qvImage* page;
        std::vector<qvGlyphVertex> v;
    };
    std::vector<Seen> runs;
    qv_Text_SetRunSink([&](const qvTextRun& run, const qvGlyphVertex* v, size_t n) { runs.push_back({run.font, run.page, {v, v + n}}); });
    qvFont* font = qv_Font_GetDefault();
    qv_Font_Print(font, 0, 10, 20, "AB");
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_EQ(runs[0].v.size(), 12u);
    EXPECT_EQ(runs[0].page, font->page);
    const qvGlyphVertex* q = runs[0].v.data();
    // Top-left, top-right, bottom-right; top-left, bottom-right, bottom-left.
    EXPECT_FLOAT_EQ(q[0].x, 9.5f);
    EXPECT_FLOAT_EQ(q[0].y, 19.5f);
    EXPECT_FLOAT_EQ(q[1].x, q[2].x);
    EXPECT_FLOAT_EQ(q[0].y, q[1].y);
    EXPECT_FLOAT_EQ(q[2].y, q[5].y);
    EXPECT_FLOAT_EQ(q[5].x, q[0].x);
    EXPECT_EQ(q[3].x, q[0].x);
    EXPECT_EQ(q[4].y, q[2].y);
    EXPECT_LT(q[0].u, q[1].u);
    EXPECT_LT(q[0].v, q[5].v);
    runs.clear();

    qv_Font_Print(font, QV_TEXT_SHADOW, 0, 0, "Hi");
    ASSERT_EQ(runs.size(), 2u) << "the shadow's copy, then the text";
    EXPECT_EQ(runs[0].v[0].colour, qv_Font_Preset(font->alternatePreset).corners[0]);
    runs.clear();

    qvFont* other = qv_Font_Clone(font, 7);
    qv_Font_Print(font, 0, 0, 0, "A@F(7)BC");
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].font, font);
    EXPECT_EQ(runs[1].font, other);
    EXPECT_EQ(runs[1].v.size(), 12u);
    qv_Font_Release(other);
    qv_Text_SetRunSink(nullptr);
}

} // namespace
