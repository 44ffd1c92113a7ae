// The layout pass over wide text with the built-in font (8 pixels a character) and a small font
// of coded glyphs: line breaks in both passes, wrapping after spaces and for long words, the
// directives and their edge cases, the run and line limits, Japanese line breaking, braced
// alternate fonts, and fonts without a glyph page.
#include "engine/render/Font.h"
#include "engine/render/Image.h"
#include "engine/render/TextLayout.h"
#include "engine/render/TextObject.h"
#include "engine/system/ErrorCodes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A font of coded glyphs, every one 10 pixels wide, on a page of its own.
struct CodedFont {
    qvFont font;
    qvImage* page = qv_Image_NewRecord("coded page");
    explicit CodedFont(std::wstring codes)
    {
        page->width = page->height = 64;
        font.kind = QV_FONT_CODED;
        font.page = page;
        font.lineHeight = 20;
        font.metrics[1] = 18;
        auto glyphs = std::make_shared<std::vector<qvGlyph>>();
        for (wchar_t c : codes) {
            qvGlyph g;
            g.uL = 0, g.uR = 0.1f, g.vT = 0, g.vB = 0.2f, g.advance = 10, g.code = uint32_t(c);
            glyphs->push_back(g);
        }
        font.glyphs = glyphs;
        qv_Font_SortGlyphs(&font);
    }
    ~CodedFont() { qv_Image_Release(page); }
};

struct Laid {
    std::wstring stored;
    qvTextLayout layout;
    explicit Laid(const std::wstring& text, float wrap = 0, const qvFont* font = nullptr, bool multi = false) : stored(text)
    {
        layout.text = stored;
        layout.wrapWidth = wrap;
        layout.base = font;
        if (multi) EXPECT_TRUE(qv_TextLayout_RunMultiFont(layout));
        else EXPECT_TRUE(qv_TextLayout_Run(layout));
    }
    std::wstring LineText(int line) const
    {
        std::wstring out;
        const int first = layout.lines[size_t(line)].firstRun;
        const int last = line + 1 < layout.lineCount ? layout.lines[size_t(line + 1)].firstRun : layout.runCount;
        for (int r = first; r < last; ++r) out += std::wstring(layout.text.substr(layout.runs[size_t(r)].first, layout.runs[size_t(r)].end - layout.runs[size_t(r)].first));
        return out;
    }
};

TEST(TextLayout, LinesAndWrapping)
{
    struct Case {
        const wchar_t* text;
        bool multi;
        int lines;
    } cases[] = {
        {L"A\r\nB", false, 2},
        {L"A\n\nB", false, 3},
        {L"A\r\nB", true, 3},
        {L"A\n\nB", true, 3},
        {L"A\n\rB", false, 2},
        {L"A\r\n\r\nB", false, 3},
    };
    for (const Case& c : cases) {
        std::wstring text = c.text;
        qvTextLayout l;
        l.text = text;
        ASSERT_TRUE(c.multi ? qv_TextLayout_RunMultiFont(l) : qv_TextLayout_Run(l));
        EXPECT_EQ(l.lineCount, c.lines) << (c.multi ? "multi " : "single ") << int(text[1]) << "," << int(text[2]);
    }
    {
        // Wrapped after a space: the second line starts with the next word.
        Laid l(L"AAAA BBBB", 50);
        ASSERT_EQ(l.layout.lineCount, 2);
        EXPECT_FLOAT_EQ(l.layout.lines[0].width, 32);
        EXPECT_EQ(l.layout.runs[size_t(l.layout.lines[1].firstRun)].first, 5u);
        EXPECT_FLOAT_EQ(l.layout.lines[1].width, 32);
        EXPECT_EQ(l.layout.vertexTotal, 8 * 6);
        // A break back into an earlier run drops the runs after it and their vertices.
        Laid runs(L"AAAA B@C(2)BBBB", 50);
        ASSERT_EQ(runs.layout.lineCount, 2);
        EXPECT_EQ(runs.LineText(1), L"B@C(2)BBBB");
        EXPECT_EQ(runs.layout.vertexTotal, 9 * 6);
        int sum = 0;
        for (int r = 0; r < runs.layout.runCount; ++r) sum += runs.layout.runs[size_t(r)].vertices;
        EXPECT_EQ(sum, 9 * 6);
    }
    {
        // A word longer than the width starts a line of its own and breaks where it reaches
        // the width.
        Laid l(L"A BBBBBBBBBB", 40);
        ASSERT_EQ(l.layout.lineCount, 3);
        EXPECT_EQ(l.LineText(0), L"A ");
        EXPECT_EQ(l.LineText(1), L"BBBBB");
        EXPECT_FLOAT_EQ(l.layout.lines[1].width, 40);
        EXPECT_EQ(qv_Font_CountLines(nullptr, 0, L"AAAA BBBB", 50), 2);
        EXPECT_EQ(qv_Font_CountLines(nullptr, QV_LAYOUT_FIT, L"AAAA BBBB", 50), 1) << "fitting never wraps";
        EXPECT_FLOAT_EQ(qv_Font_MeasureText(nullptr, 0, L"AAAA BBBB"), 72);
    }
}

TEST(TextLayout, Directives)
{
    {
        Laid l(L"@@(word)");
        EXPECT_EQ(l.layout.vertexTotal, 7 * 6) << "one at sign and the parenthesised word";
    }
    struct Colour {
        const wchar_t* text;
        uint32_t colour;
    } colours[] = {
        {L"x@(PUSH_COL[300,0,10])y", 0xFFFF000Au},
        {L"x@(push_col[1, 2, 3])y", 0xFF010203u},
        {L"x@(PUSH_COL[1,2])y", 0xFFFFFFFFu},
        {L"x@(PUSH_COL[9,9,9])@(POP_COL)y", 0xFFFFFFFFu},
        {L"x@C(1)y", 0xFFFF0000u},
    };
    for (const Colour& c : colours) {
        Laid l(c.text);
        const qvTextRun& last = l.layout.runs[size_t(l.layout.runCount - 1)];
        EXPECT_EQ(last.colours[0], c.colour) << std::string(c.text, c.text + wcslen(c.text));
        EXPECT_EQ(l.layout.vertexTotal, 12) << "only x and y are drawn";
    }
    {
        qvFont* def = qv_Font_GetDefault();
        qvFont* title = qv_Font_Clone(def, -1);
        title->scaleX = 2;
        qv_Font_SetName(title, "Fonts\\TitleCard");
        qv_Font_Register(title);
        title->cloneSource = nullptr; // registered under its own name for the lookup
        Laid pushed(L"a@(PUSH_FONT[ TITLE CARD ])b@(POP_FONT)c@(POP_FONT)d");
        EXPECT_FLOAT_EQ(pushed.layout.lines[0].width, 8 + 16 + 8 + 8);
        Laid unknown(L"a@(PUSH_FONT[nothing])b");
        EXPECT_FLOAT_EQ(unknown.layout.lines[0].width, 16);
        title->cloneSource = def;
        qv_Font_Release(title);

        // A name registered for menu texts is found first, exactly as registered.
        qv_FontList_Acquire();
        qv_Font_Add("Heading", "no such file", 1, 1);
        qvTextObject* heading = qv_Font_FindByName("Heading");
        ASSERT_TRUE(heading);
        heading->font = qv_Font_Clone(def, -1); // released with the list
        heading->font->scaleX = 3;
        Laid registered(L"a@(PUSH_FONT[Heading])b");
        EXPECT_FLOAT_EQ(registered.layout.lines[0].width, 8 + 24);
        Laid otherCase(L"a@(PUSH_FONT[heading])b");
        EXPECT_FLOAT_EQ(otherCase.layout.lines[0].width, 16);
        qv_FontList_Release();
    }
    {
        // The limits: 64 lines, 256 runs; what was laid out is kept.
        std::wstring many(100, L'\n');
        Laid lines(many);
        EXPECT_EQ(lines.layout.lineCount, QV_TEXT_MAX_LINES);
        std::wstring runs;
        for (int i = 0; i < 300; ++i) runs += L"@C(1)x";
        Laid r(runs);
        EXPECT_EQ(r.layout.runCount, QV_TEXT_MAX_RUNS);
        EXPECT_TRUE(r.layout.stopped);
    }
    {
        // A group that never closes, or collects 1023 characters, is no directive.
        Laid open(L"@(PUSH_COL[1,2,3]");
        EXPECT_EQ(open.layout.vertexTotal, 17 * 6);
        Laid tiny(L"@(x");
        EXPECT_EQ(tiny.layout.vertexTotal, 3 * 6);
    }
}

TEST(TextLayout, JapaneseBreakingAlternatesAndBadFonts)
{
    const std::wstring codes = L" ABCM\x3002\x30FC\x300C";
    CodedFont coded(codes);
    qv_Text_SetJapaneseBreaking(true);
    for (const wchar_t* text : {L"AB\x3002"
                                L"CDE",
                                L"AB\x30FC"
                                L"CDE",
                                L"A\x300C"
                                L"BCD"}) {
        Laid l(text, 25, &coded.font);
        EXPECT_GE(l.layout.lineCount, 2);
        for (int line = 1; line < l.layout.lineCount; ++line) {
            const std::wstring s = l.LineText(line);
            if (s.empty()) continue;
            EXPECT_NE(s.front(), L'\x3002') << "line " << line;
            EXPECT_NE(s.front(), L'\x30FC') << "line " << line;
        }
        for (int line = 0; line + 1 < l.layout.lineCount; ++line) {
            const std::wstring s = l.LineText(line);
            if (!s.empty()) {
                EXPECT_NE(s.back(), L'\x300C') << "line " << line;
            }
        }
    }
    qv_Text_SetJapaneseBreaking(false);
    EXPECT_TRUE(qv_Text_NoLineStart(0x3002));
    EXPECT_TRUE(qv_Text_NoLineStart(0x31F7));
    EXPECT_FALSE(qv_Text_NoLineStart('A'));
    EXPECT_TRUE(qv_Text_NoLineEnd(0x300C));

    // Braced parts in the second font, braces not drawn; missing glyphs fall back to M.
    EXPECT_FLOAT_EQ(qv_Text_MeasureWidth(nullptr, &coded.font, 0, L"a{AB}c", 0), 8 + 20 + 8);
    EXPECT_FLOAT_EQ(qv_Text_MeasureHeight(nullptr, &coded.font, 0, L"a{AB}c", 0), 18);
    EXPECT_EQ(qv_Text_CountLines(nullptr, &coded.font, 0, L"a\n{b", 0), 2);
    EXPECT_FLOAT_EQ(qv_Font_GetGlyphAdvance(&coded.font, L'z', 0), 10) << "z falls back to M";

    qvFont bare;
    qv_SetLastError(0);
    EXPECT_EQ(qv_Font_CountLines(&bare, 0, L"abc", 0), 0);
    EXPECT_EQ(qv_GetLastError(), QV_ERR_BAD_FONT);
    EXPECT_FLOAT_EQ(qv_Font_GetLinePitch(nullptr), 15 * 1.4f + 15);
}

} // namespace
