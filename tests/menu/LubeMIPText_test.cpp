// The text part, headless: layouts reach the recording draw at the anchors of the alignment
// table with its flags, the window draws only its lines, paging and single lines, the fade table,
// the line measures with and without a font, and its text always its own copy.
#include "menu/LubeMIPText.h"

#include "engine/render/Font.h"
#include "engine/render/TextObject.h"
#include "engine/script/LuaStack.h"
#include "engine/script/LuaTestUtil.h"
#include "menu/MenuDraw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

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

} // namespace
