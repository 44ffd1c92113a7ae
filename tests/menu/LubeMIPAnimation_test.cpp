// The flipbook part on the recorded-input host (fake clock, 1/60 s a frame): sprite-sheet cells,
// frames without a cell, image lists, frames set up one by one, play, loops, stop, pause, the
// method ids of show and hide, and frame numbers from 1.
#include "MenuHost.h"

#include "engine/render/Image.h"
#include "engine/script/LuaStack.h"
#include "menu/draw/LubeImageRegistry.h"
#include "menu/parts/LubeMIPAnimation.h"
#include "menu/system/LubeMenuItem.h"

#include <string>
#include <vector>

namespace {

using menuhost::MenuHost;

// "sheet_*" 256 x 64 (a 4 x 2 sheet of 64 x 32 cells); "still_*" 40 x 30.
qvImage* FlipLoader(const char* name)
{
    const std::string n(name);
    const bool sheet = n.rfind("sheet_", 0) == 0, still = n.rfind("still_", 0) == 0;
    if (!sheet && !still) return nullptr;
    qvImage* image = qv_Image_NewRecord(name);
    image->width = sheet ? 256 : 40;
    image->height = sheet ? 64 : 30;
    return image;
}

class Flipbooks : public MenuHost {
protected:
    void SetUp() override
    {
        MenuHost::SetUp();
        qv_Image_SetNameLoader(&FlipLoader);
        ASSERT_EQ(Eval("ui:initialise_stacks(1)\n"
                       "local m = ui:create_menu('logged_menu', {name = 'flips'})\n"
                       "m:add_items({{script = 'logged_item', id = 1, w = 300, h = 100}})\n"
                       "ui:push(m) item = m:get_item_by_index(1)\n"
                       "flip = item:create_animation() return 0"),
                  "0");
        part = dynamic_cast<QV::CLubeMIPAnimation*>(lube->FindListedMenu("flips")->items.At(0)->Root().Children().at(0));
        ASSERT_NE(part, nullptr);
    }
    void TearDown() override
    {
        MenuHost::TearDown();
        qv_Image_SetNameLoader(nullptr);
    }
    std::vector<const QV::RecordingMenuDraw::Item*> Quads() const
    {
        std::vector<const QV::RecordingMenuDraw::Item*> quads;
        for (const auto& item : draw.items)
            if (item.kind == QV::RecordingMenuDraw::Kind::ImageQuad) quads.push_back(&item);
        return quads;
    }
    int Frame() { return std::stoi(Eval("return flip:get_current_frame()")); }
    // The current frame after each of count host frames, runs of the same frame merged.
    std::vector<int> Frames(int count)
    {
        std::vector<int> out;
        for (int i = 0; i < count; ++i) {
            RunFrame();
            const int f = Frame();
            if (out.empty() || out.back() != f) out.push_back(f);
        }
        return out;
    }
    QV::CLubeMIPAnimation* part = nullptr;
};

TEST_F(Flipbooks, ASpriteSheetTakesItsCellsFromStart)
{
    Eval("flip:set_image_sequence({image = 'sheet_walk', mask = '', columns = 4, rows = 2, start = 3, count = 4})");
    auto* sheet = dynamic_cast<QV::CMultFrameAnimation*>(part->Animation());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(Eval("local w, h = flip:get_size() return w .. 'x' .. h"), "64x32");
    // Frames 1..4 are cells 2, 3, 4, 5 counted from 0: two on the first row, two on the second.
    const float expected[4][4] = {{0.5f, 0, 0.75f, 0.5f}, {0.75f, 0, 1, 0.5f}, {0, 0.5f, 0.25f, 1}, {0.25f, 0.5f, 0.5f, 1}};
    for (int f = 0; f < 4; ++f) {
        SCOPED_TRACE(f);
        EXPECT_FLOAT_EQ(sheet->uvs[size_t(f)].corners[0].x, expected[f][0]);
        EXPECT_FLOAT_EQ(sheet->uvs[size_t(f)].corners[0].y, expected[f][1]);
        EXPECT_FLOAT_EQ(sheet->uvs[size_t(f)].corners[3].x, expected[f][2]);
        EXPECT_FLOAT_EQ(sheet->uvs[size_t(f)].corners[3].y, expected[f][3]);
    }
    EXPECT_EQ(Eval("return tostring(flip:is_playing())"), "false"); // made, not playing
    RunFrame();
    ASSERT_EQ(Quads().size(), 1u);
    EXPECT_EQ(Quads()[0]->image, "sheet_walk");
    EXPECT_FLOAT_EQ(Quads()[0]->uvs[0].x, 0.5f);

    // More frames than cells from start on: those frames are empty and draw nothing.
    Eval("flip:set_image_sequence({image = 'sheet_walk', mask = '', columns = 4, rows = 2, start = 3, count = 8})");
    sheet = dynamic_cast<QV::CMultFrameAnimation*>(part->Animation());
    ASSERT_NE(sheet, nullptr);
    EXPECT_FLOAT_EQ(sheet->uvs[7].corners[3].x, 0.0f); // zeroed, not left over
    Eval("flip:set_current_frame(8)");
    RunFrame();
    EXPECT_TRUE(Quads().empty());
    Eval("flip:set_current_frame(6)");
    RunFrame();
    EXPECT_EQ(Quads().size(), 1u);
    // Start 0 makes no cell a frame; a missing key is a script error.
    Eval("flip:set_image_sequence({image = 'sheet_walk', mask = '', columns = 4, rows = 2, start = 0, count = 2})");
    RunFrame();
    EXPECT_TRUE(Quads().empty());
    EXPECT_NE(Eval("flip:set_image_sequence({image = 'sheet_walk', columns = 4, rows = 2, start = 1, count = 2})").find("mask"),
              std::string::npos);
}

TEST_F(Flipbooks, PlayLoopsAndStop)
{
    Eval("flip:set_image_sequence({image = 'sheet_walk', mask = '', columns = 4, rows = 2, start = 1, count = 3})");
    EXPECT_EQ(Eval("return flip:get_frame_time()"), "0.050000000745058"); // 50 ms by default
    // Once: 1, 2, 3, each 50 ms (three host frames), then it stays on 3.
    Eval("flip:play()");
    EXPECT_EQ(Frames(15), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Eval("return tostring(flip:is_playing())"), "false");
    // Twice, then it stays.
    Eval("flip:play_loop(2)");
    EXPECT_EQ(Frames(30), (std::vector<int>{1, 2, 3, 1, 2, 3}));
    // A negative count and the looping flag play for ever; stop ends the pass and a looping part
    // starts again from 1.
    Eval("flip:play_loop(-1)");
    const std::vector<int> endless = Frames(40); // four passes and more: 9 host frames a pass
    ASSERT_GE(endless.size(), 12u);
    EXPECT_EQ(std::vector<int>(endless.begin(), endless.begin() + 12), (std::vector<int>{1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3}));
    EXPECT_EQ(Eval("return tostring(flip:is_playing())"), "true");
    Eval("flip:set_fb2_set_looping(true) flip:play() flip:advance_frame(1) flip:stop()");
    EXPECT_EQ(Frame(), 2); // the current frame stays
    RunFrame();
    EXPECT_EQ(Eval("return tostring(flip:is_playing())"), "true");
    EXPECT_EQ(Frame(), 1);
    // Paused, nothing moves.
    Eval("flip:pause()");
    EXPECT_EQ(Frames(10), std::vector<int>{1});
    Eval("flip:resume()");
    EXPECT_EQ(Frames(4), (std::vector<int>{1, 2}));

    // Frame numbers from 1: 0 selects the last; advancing wraps both ways.
    Eval("flip:set_fb2_set_looping(false) flip:stop() flip:set_current_frame(0)");
    EXPECT_EQ(Frame(), 3);
    Eval("flip:advance_frame(-4)");
    EXPECT_EQ(Frame(), 2);
    Eval("flip:set_frame_time(0.1)");
    EXPECT_EQ(Eval("return flip:get_frame_time()"), "0.10000000149012");

    // The method ids of hide and show stop and play it.
    lua_State* L = lube->ScriptContext().Thread();
    lua_settop(L, 0);
    QV::CLuaStack none(L);
    part->CallMethodById(9, none);
    EXPECT_FALSE(part->Animation()->playing);
    EXPECT_FALSE(part->visible);
    part->CallMethodById(8, none);
    EXPECT_TRUE(part->Animation()->playing);
    EXPECT_TRUE(part->visible);
}

TEST_F(Flipbooks, ImageListsAndFramesSetUpOneByOne)
{
    Eval("flip:set_image_sequence('still_a', 'no_such', 'still_c')");
    auto* list = dynamic_cast<QV::CMultImageAnimation*>(part->Animation());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->frameCount, 3);
    EXPECT_EQ(Eval("local w, h = flip:get_size() return w .. 'x' .. h"), "40x30");
    const char* expected[] = {"still_a", nullptr, "still_c"};
    for (int f = 0; f < 3; ++f) {
        SCOPED_TRACE(f);
        Eval("flip:set_current_frame(" + std::to_string(f + 1) + ")");
        RunFrame();
        const auto quads = Quads();
        ASSERT_EQ(quads.size(), expected[f] ? 1u : 0u); // a frame without its image draws nothing
        if (expected[f]) {
            EXPECT_EQ(quads[0]->image, expected[f]);
        }
    }
    Eval("flip:set_image_sequence({'still_x', 'still_y'})");
    EXPECT_EQ(part->Animation()->frameCount, 2);

    // Frames set up one by one: image, texture rectangle, trimmed size, offset in its page.
    Eval("flip:set_size(200, 100) flip:set_fb2_set_num_frames(2)\n"
         "flip:set_fb2_set_frame_image(1, 'still_a') flip:set_fb2_set_frame_uv(1, 0, 0, 0.5, 0.5)\n"
         "flip:set_fb2_set_frame_size(1, 50, 20) flip:set_fb2_set_frame_page(1, 10, 5, 100, 50)\n"
         "flip:set_fb2_set_frame_image(3, 'still_c')"); // past the count: ignored
    RunFrame();
    auto quads = Quads();
    ASSERT_EQ(quads.size(), 1u);
    // Page 100 x 50 shown at 200 x 100: scale 2; offset (20, 10), size (100, 40).
    EXPECT_FLOAT_EQ(quads[0]->points[0].x, 20.0f);
    EXPECT_FLOAT_EQ(quads[0]->points[0].y, 10.0f);
    EXPECT_FLOAT_EQ(quads[0]->points[3].x, 120.0f);
    EXPECT_FLOAT_EQ(quads[0]->points[3].y, 50.0f);
    EXPECT_FLOAT_EQ(quads[0]->uvs[3].x, 0.5f);
    // Frame 2 has no image and no size: nothing.
    Eval("flip:set_current_frame(2)");
    RunFrame();
    EXPECT_TRUE(Quads().empty());
    // Blend modes live on the animation.
    Eval("flip:set_blend_mode(2)");
    EXPECT_EQ(Eval("return flip:get_blend_mode()"), "2");
    Eval("item:remove_part(flip)");
    EXPECT_TRUE(QV::LubeImageRegistry::Get()->NamesInUse().empty());
}

} // namespace
