// The text part, headless: layouts reach the recording draw at the anchors of the alignment
// table with its flags, the window draws only its lines, paging and single lines, the fade table,
// the line measures with and without a font, and its text always its own copy.
#include "menu/parts/LubeMIPText.h"

#include "engine/render/Font.h"
#include "engine/render/TextLayout.h"
#include "engine/render/TextObject.h"
#include "engine/render/TextPlace.h"
#include "engine/script/LuaStack.h"
#include "engine/script/LuaTestUtil.h"
#include "menu/draw/MenuDraw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using QV::CLubeMIPText;
using QV::DrawState;
using QV::RecordingMenuDraw;

class TextPartTest : public ::testing::Test, public qvtest::ScriptFixture {
protected:
    void SetUp() override
    {
        qv_FontList_Acquire();
        QV::qv_MenuDraw_Set(&draw);
        qv_Lua_NewClassMetatable(L, CLubeMIPText::LuaClassName());
        CLuaClass<CLubeMIPText>::FillMetatable(L);
    }
    void TearDown() override
    {
        for (const char* name : {"Body", "Title"})
            if (qvTextObject* object = qv_Font_FindByName(name)) object->font = nullptr; // ours, not the list's
        QV::qv_MenuDraw_Set(nullptr);
        qv_FontList_Release();
    }
    // Registers a font under the name with the engine's built-in glyphs and our own line measures.
    void RegisterFont(const char* name, qvFont& font)
    {
        font = *qv_Font_GetDefault();
        font.lineHeight = 20;
        font.lineSpacing = 2;
        font.scaleY = 1.5f;
        font.metrics[1] = 18;
        qv_Font_Add(name, "no_such_font_file", 16, 16);
        qv_Font_FindByName(name)->font = &font;
    }
    void Publish(CLubeMIPText& part)
    {
        QV::CLuaStack stack(L);
        part.PushToScript(stack);
        lua_setglobal(L, "t");
    }
    std::vector<const RecordingMenuDraw::Item*> Layouts() const
    {
        std::vector<const RecordingMenuDraw::Item*> out;
        for (const auto& item : draw.items)
            if (item.kind == RecordingMenuDraw::Kind::Text) out.push_back(&item);
        return out;
    }
    RecordingMenuDraw draw;
    qvFont body;
};

TEST_F(TextPartTest, AnchorsAndFlagsOfTheAlignmentTable)
{
    struct Case {
        int alignment;
        qvV2 anchor; // in a 100 x 41 part
        uint32_t flags, windowFlags;
    };
    const Case cases[] = {
        {0, {0, 0}, 0x209, 0x209}, {1, {100, 0}, 0x20A, 0x20A}, {2, {0, 41}, 0x411, 0x209}, {3, {100, 41}, 0x412, 0x20A}, {4, {50, 21}, 0x24, 0x20C}, {5, {0, 21}, 0x21, 0x209}, {6, {100, 21}, 0x22, 0x20A}, {7, {50, 0}, 0x28C, 0x28C}, {8, {50, 41}, 0x414, 0x20C}, {42, {0, 0}, 0x209, 0x209}, // any other value is top_left
    };
    for (const Case& c : cases) {
        draw.items.clear();
        CLubeMIPText part;
        part.size = {100, 41};
        part.alignment = c.alignment;
        part.SetText(L"Hello");
        DrawState state;
        state.transform = qvM23{1, 0, 0, 1, 7, 9};
        part.Render(state);
        ASSERT_EQ(Layouts().size(), 1u) << c.alignment;
        const auto& item = *Layouts()[0];
        EXPECT_FLOAT_EQ(item.points[0].x, 7 + c.anchor.x) << c.alignment;
        EXPECT_FLOAT_EQ(item.points[0].y, 9 + c.anchor.y) << c.alignment;
        EXPECT_EQ(item.flags, c.flags) << c.alignment;
        EXPECT_EQ(item.line, -1);
        EXPECT_FLOAT_EQ(item.wrapWidth, 100.5f);
        EXPECT_EQ(item.text, L"Hello");
        EXPECT_EQ(CLubeMIPText::AlignmentFlags(c.alignment, true), c.windowFlags) << c.alignment;
    }
    CLubeMIPText fit;
    fit.fitWidth = fit.fitHeight = true;
    fit.wordWrap = false;
    EXPECT_EQ(fit.LayoutFlags(false), 0x209u | 0x1000000u | 0x2000000u | 0x10000000u);
}

TEST_F(TextPartTest, WithoutAnyRegisteredFontTheDefaultFontDraws)
{
    CLubeMIPText part;
    part.SetText(L"x");
    EXPECT_FLOAT_EQ(part.DrawingLineHeight(), 10.0f);
    EXPECT_EQ(part.VisibleLines(), 0);
    part.Render(DrawState{});
    ASSERT_EQ(Layouts().size(), 1u);
    EXPECT_EQ(Layouts()[0]->font, nullptr); // null: the engine's default font
    // A registered font is taken and kept by a part without one.
    RegisterFont("Body", body);
    part.Render(DrawState{});
    EXPECT_EQ(part.fontName, "Body");
    EXPECT_EQ(Layouts().back()->font, &body);
    // ceil((20 + 2) x 1.5) + 1, and the pitch 18 + 2 unscaled.
    EXPECT_FLOAT_EQ(part.DrawingLineHeight(), 34.0f);
    EXPECT_FLOAT_EQ(part.LinePitch(), 20.0f);
}

TEST_F(TextPartTest, WindowPagingAndSingleLines)
{
    RegisterFont("Body", body);
    CLubeMIPText part;
    part.fontName = "Body";
    std::wstring text;
    for (int i = 0; i < 12; ++i) text += L"line\n";
    text += L"last";
    part.SetText(text);
    part.size = {400, 34 * 3.5f}; // three and a half drawing lines
    part.scrollText = true;
    part.topLine = 2;
    part.Render(DrawState{});
    auto layouts = Layouts();
    ASSERT_EQ(layouts.size(), 3u); // only the window's lines
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(layouts[size_t(i)]->line, 2 + i);
        EXPECT_FLOAT_EQ(layouts[size_t(i)]->points[0].y, -34.0f * 2);
        EXPECT_EQ(layouts[size_t(i)]->flags, 0x209u);
    }
    // Not in window mode: one line alone, moved up by its index so that it sits at the anchor.
    draw.items.clear();
    part.scrollText = false;
    part.onlyLine = 2;
    part.Render(DrawState{});
    ASSERT_EQ(Layouts().size(), 1u);
    EXPECT_EQ(Layouts()[0]->line, 2);
    EXPECT_FLOAT_EQ(Layouts()[0]->points[0].y, -68.0f);

    Publish(part);
    const int total = part.TotalLines();
    EXPECT_EQ(total, 13);
    // V from the pitch: floor(119 / 20) = 5.
    EXPECT_EQ(Number("t:get_num_lines_shown()"), 5);
    struct Step {
        const char* script;
        int top; // get_top_line, counted from 1
    };
    const Step steps[] = {
        {"t:set_top_line(1)", 1},
        {"t:page_down()", 5},
        {"t:page_down()", 9},
        {"t:page_down()", 9},
        {"t:line_down()", 9},
        {"t:page_up()", 5},
        {"t:set_top_line(3)", 3},
        {"t:page_up()", 1},
        {"t:line_up()", 1},
        {"t:set_top_line(50)", 9},
        {"t:line_up()", 8},
    };
    for (const Step& s : steps) {
        ASSERT_EQ(RunScript(s.script), 0) << lastError;
        EXPECT_EQ(Number("t:get_top_line()"), s.top) << s.script;
    }
    // A text shorter than the window: page_down stays at the top.
    RunScript("t:set_text('a') t:set_top_line(1) t:page_down()");
    EXPECT_EQ(Number("t:get_top_line()"), 1);
}

TEST_F(TextPartTest, TextsAreCopiesAndFadingGoesWithThem)
{
    CLubeMIPText part;
    Publish(part);
    ASSERT_EQ(RunScript("t:set_text('abc') t:set_alpha_fading(0, 1, 10, 0.5)"), 0) << lastError;
    EXPECT_EQ(part.Text(), L"abc");
    ASSERT_EQ(part.fade.size(), 4u);
    EXPECT_FLOAT_EQ(part.fade[0], 1.0f); // stored (b, a)
    EXPECT_FLOAT_EQ(part.fade[1], 0.0f);
    part.Render(DrawState{});
    ASSERT_EQ(Layouts().size(), 1u);
    EXPECT_EQ(Layouts()[0]->fadeCount, 2);
    RunScript("t:set_text('xyz')");
    EXPECT_TRUE(part.fade.empty()); // a new text drops the table
    // A script wide string is copied: the part keeps its characters after the string is gone.
    ASSERT_EQ(RunScript("local w = t:get_text() t:set_text(w) w = nil collectgarbage()"), 0) << lastError;
    EXPECT_EQ(part.Text(), L"xyz");
    RunScript("t:set_text(true) t:set_text({})");
    EXPECT_EQ(part.Text(), L"xyz");
    EXPECT_NE(RunScript("t:set_alpha_fading(1, 2, 3)"), 0); // the last pair is incomplete
    EXPECT_EQ(part.fade.size(), 2u);
    RunScript("t:clear_text()");
    EXPECT_FALSE(part.HasText());
    draw.items.clear();
    part.Render(DrawState{});
    EXPECT_TRUE(draw.items.empty());
    part.SetText(L"");
    part.visualSize = {5, 5};
    part.Render(DrawState{});
    EXPECT_EQ(Text("table.concat({t:get_visual_size()}, ',')"), "0,0");
    EXPECT_TRUE(draw.items.empty());
}

TEST_F(TextPartTest, AlphaColourAndBlend)
{
    CLubeMIPText part;
    part.SetText(L"a");
    part.packedColour = 0xFF804020u;
    part.brightness = 0.5f;
    DrawState state;
    state.alpha = 255;
    state.blendMode = 3;
    part.Render(state);
    ASSERT_EQ(Layouts().size(), 1u);
    EXPECT_EQ(Layouts()[0]->colour, 0xFF402010u); // brightness on red, green and blue
    EXPECT_EQ(Layouts()[0]->blend, 3);
    state.alpha = 0;
    draw.items.clear();
    part.Render(state);
    EXPECT_TRUE(draw.items.empty());
}

// Through the renderer's seam a part lays its text out once and then only places it: a steady
// frame lays out nothing, and each change of what the layout reads lays it out again, once.
TEST_F(TextPartTest, TheLayoutIsKeptUntilWhatItReadsChanges)
{
    QV::qv_MenuDraw_Set(QV::qv_MenuDraw_Renderer());
    const float screenX = qv_Text_ScreenScaleX(), screenY = qv_Text_ScreenScaleY();
    RegisterFont("Body", body);
    qvFont title;
    RegisterFont("Title", title);
    title.lineHeight = 30;
    CLubeMIPText part;
    part.fontName = "Body";
    part.size = {200, 40};
    part.SetText(L"A steady label");
    DrawState state;
    state.alpha = 255;
    part.colour[3] = 255;
    auto frames = [&part, &state](int n) {
        for (int i = 0; i < n; ++i) part.Render(state);
        return part.LayoutCache().layouts;
    };
    ASSERT_EQ(frames(1), 1u);
    EXPECT_EQ(frames(5), 1u); // steady: nothing laid out
    struct Case {
        const char* what;
        std::function<void()> change;
        uint32_t layouts; // passes the change costs
    };
    const Case cases[] = {
        {"the same text again", [&] { part.SetText(L"A steady label"); }, 0},
        {"another text", [&] { part.SetText(L"Another label"); }, 1},
        {"another font", [&] { part.fontName = "Title"; }, 1},
        {"the font's size", [&] { qv_Font_FindByName("Title")->width = 20; }, 1},
        {"the part's width", [&] { part.size.x = 300; }, 1},
        {"the alignment", [&] { part.alignment = QV::LUBE_TEXT_CENTRE; }, 1},
        {"the colour", [&] { part.packedColour = 0xFF102030u; }, 1},
        {"the window's text scale", [&] { qv_Text_SetScreenScale(2.0f * screenX, 2.0f * screenY); }, 1},
        {"a moved part", [&] { state.transform.tx += 10; }, 0},
    };
    for (const Case& c : cases) {
        const uint32_t before = part.LayoutCache().layouts;
        c.change();
        EXPECT_EQ(frames(1) - before, c.layouts) << c.what;
        EXPECT_EQ(frames(3) - before, c.layouts) << c.what << ", steady after";
    }
    qv_Text_SetScreenScale(screenX, screenY);
}

// A kept layout places the same glyphs as a layout made at the draw: one font, fitted to the
// width, two fonts, faded, one line of several, and drawn a second time from the kept layout.
TEST_F(TextPartTest, AKeptLayoutPlacesWhatAFreshOneDoes)
{
    RegisterFont("Body", body);
    qvFont second;
    RegisterFont("Title", second);
    second.metrics[1] = 24;
    std::vector<float> placed;
    const qvTextRunSink previous = qv_Text_SetRunSink([&placed](const qvTextRun&, const qvGlyphVertex* v, size_t count) {
        for (size_t i = 0; i < count; ++i) placed.insert(placed.end(), {v[i].x, v[i].y, v[i].u, v[i].v, float(v[i].colour)});
    });
    const float fade[4] = {0.0f, 1.0f, 100.0f, 0.25f};
    struct Case {
        const char* what;
        uint32_t flags;
        bool twoFonts, faded;
        int line;
        float wrap;
    };
    const Case cases[] = {
        {"one font", 0x209, false, false, -1, 300},
        {"wrapped, one line of them", 0x209, false, false, 1, 60},
        {"fitted to the width", 0x209 | QV::LUBE_TEXT_FIT_WIDTH, false, false, -1, 40},
        {"two fonts", 0x24, true, false, -1, 300},
        {"two fonts fitted", 0x24 | QV::LUBE_TEXT_FIT_WIDTH | QV::LUBE_TEXT_FIT_HEIGHT, true, false, -1, 40},
        {"faded", 0x209, false, true, -1, 300},
    };
    const std::wstring text = L"Some {bold} words to wrap over lines";
    for (const Case& c : cases) {
        QV::MenuTextDraw t;
        t.fontObject = qv_Font_FindByName("Body");
        t.font = &body;
        if (c.twoFonts) {
            t.secondObject = qv_Font_FindByName("Title");
            t.second = &second;
        }
        t.text = text.data();
        t.length = text.size();
        t.flags = c.flags;
        t.line = c.line;
        t.wrapWidth = c.wrap;
        t.placement[4] = 12, t.placement[5] = 7;
        if (c.faded) {
            t.fade = fade;
            t.fadeCount = 2;
        }
        placed.clear();
        QV::qv_MenuDraw_Renderer()->Text(t);
        const std::vector<float> fresh = placed;
        QV::MenuTextLayoutCache cache;
        t.cache = &cache;
        for (int pass = 0; pass < 2; ++pass) {
            placed.clear();
            QV::qv_MenuDraw_Renderer()->Text(t);
            EXPECT_EQ(placed, fresh) << c.what << ", pass " << pass;
        }
        EXPECT_FALSE(fresh.empty()) << c.what;
        EXPECT_EQ(cache.layouts, 1u) << c.what;
    }
    qv_Text_SetRunSink(previous);
}

} // namespace
