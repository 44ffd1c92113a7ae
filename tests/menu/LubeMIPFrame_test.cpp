// The nine-slice frame on the recorded-input host: texture stops from the tile size, borders that
// keep their design size when magnified, one grid of 16 vertices a draw, the effect image as the
// second texture, the chrome-edge red ramp, the glow-kill state around the draw.
#include "MenuHost.h"

#include "engine/render/Image.h"
#include "menu/draw/LubeImageRegistry.h"
#include "menu/parts/LubeMIPFrame.h"
#include "menu/system/LubeMenuItem.h"

#include <string>
#include <vector>

namespace {

using menuhost::MenuHost;

// Images of ours: "box_*" 64 x 64, "wide_*" 128 x 32.
qvImage* FrameLoader(const char* name)
{
    const std::string n(name);
    const bool box = n.rfind("box_", 0) == 0, wide = n.rfind("wide_", 0) == 0;
    if (!box && !wide) return nullptr;
    qvImage* image = qv_Image_NewRecord(name);
    image->width = box ? 64 : 128;
    image->height = box ? 64 : 32;
    return image;
}

class FrameParts : public MenuHost {
protected:
    void SetUp() override
    {
        MenuHost::SetUp();
        qv_Image_SetNameLoader(&FrameLoader);
        ASSERT_EQ(Eval("ui:initialise_stacks(1)\n"
                       "local m = ui:create_menu('logged_menu', {name = 'frames'})\n"
                       "m:add_items({{script = 'logged_item', id = 1, w = 300, h = 100}})\n"
                       "ui:push(m) item = m:get_item_by_index(1)\n"
                       "frame = item:create_frame() frame:set_size(300, 100) return 0"),
                  "0");
        frame = dynamic_cast<QV::CLubeMIPFrame*>(lube->FindListedMenu("frames")->items.At(0)->Root().Children().at(0));
        ASSERT_NE(frame, nullptr);
    }
    void TearDown() override
    {
        MenuHost::TearDown();
        qv_Image_SetNameLoader(nullptr);
    }
    std::vector<const QV::RecordingMenuDraw::Item*> Grids() const
    {
        std::vector<const QV::RecordingMenuDraw::Item*> grids;
        for (const auto& item : draw.items)
            if (item.kind == QV::RecordingMenuDraw::Kind::Grid) grids.push_back(&item);
        return grids;
    }
    QV::CLubeMIPFrame* frame = nullptr;
};

TEST_F(FrameParts, TheTileSizeGivesTheStopsAndTheInnerSize)
{
    Eval("frame:set_fill('box_panel', 16)");
    const float expected[4] = {0, 0.25f, 0.75f, 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(frame->UStops()[i], expected[i]) << i;
        EXPECT_FLOAT_EQ(frame->VStops()[i], expected[i]) << i;
    }
    EXPECT_FLOAT_EQ(frame->InnerSize().x, 32.0f);
    EXPECT_FLOAT_EQ(frame->InnerSize().y, 32.0f);
    EXPECT_EQ(Eval("local x, y = frame:get_tile_size() return x .. ',' .. y"), "16,16");
    EXPECT_EQ(Eval("local w, h = frame:get_image_size() return w .. ',' .. h"), "64,64");

    // Four values: borders and inner size as given; 3 or 5 values change nothing.
    Eval("frame:set_tile_size(8, 4, 40, 50)");
    EXPECT_FLOAT_EQ(frame->UStops()[1], 0.125f);
    EXPECT_FLOAT_EQ(frame->UStops()[2], 0.75f); // 1 - (64 - 48) / 64
    EXPECT_FLOAT_EQ(frame->VStops()[2], 54.0f / 64.0f);
    const int computed = frame->StopComputations();
    Eval("frame:set_tile_size(1, 2, 3) frame:set_tile_size(1, 2, 3, 4, 5)");
    EXPECT_EQ(frame->StopComputations(), computed);
    EXPECT_FLOAT_EQ(frame->TileSize().x, 8.0f);

    // A new fill with only its name keeps the tiles and the old stops, until the tiles change.
    Eval("frame:set_tile_size(16) frame:set_fill('wide_bar')");
    EXPECT_FLOAT_EQ(frame->UStops()[1], 0.25f);
    EXPECT_EQ(Eval("local w, h = frame:get_image_size() return w .. ',' .. h"), "128,32");
    Eval("frame:set_tile_size(16)");
    EXPECT_FLOAT_EQ(frame->UStops()[1], 0.125f);
    EXPECT_FLOAT_EQ(frame->VStops()[1], 0.5f);

    // The kill-glow flag.
    EXPECT_EQ(Eval("return tostring(frame:get_kill_glow())"), "true");
    EXPECT_EQ(Eval("frame:set_kill_glow(false) return tostring(frame:get_kill_glow())"), "false");
}

TEST_F(FrameParts, BordersKeepTheirDesignSizeWhenMagnified)
{
    Eval("frame:set_fill('box_panel', 16)");
    struct Case {
        const char* what;
        const char* scale; // Lua run before the frame
        float columns[4];  // in the part's own space
        float factor;      // part space to screen
    };
    const Case cases[] = {
        {"scale 1", "frame:set_scale(1, 1) item:set_scale(1, 1)", {0, 16, 284, 300}, 1},
        {"scale 2 on the part", "frame:set_scale(2, 2) item:set_scale(1, 1)", {0, 8, 292, 300}, 2},
        {"scale 2 on a parent", "frame:set_scale(1, 1) item:set_scale(2, 2)", {0, 8, 292, 300}, 2},
        {"scale 0.5", "frame:set_scale(0.5, 0.5) item:set_scale(1, 1)", {0, 16, 284, 300}, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Eval(c.scale);
        RunFrame();
        const auto grids = Grids();
        ASSERT_EQ(grids.size(), 1u); // one shape of 16 vertices a draw
        const auto& g = *grids[0];
        ASSERT_EQ(g.points.size(), 16u);
        for (int col = 0; col < 4; ++col) {
            EXPECT_NEAR(g.points[size_t(col)].x - g.points[0].x, c.columns[col] * c.factor, 1e-3) << col;
            EXPECT_NEAR(g.points[size_t(12 + col)].x, g.points[size_t(col)].x, 1e-3); // columns line up
        }
        const float rows[4] = {0, c.factor > 1 ? 8.0f : 16.0f, c.factor > 1 ? 92.0f : 84.0f, 100};
        for (int row = 0; row < 4; ++row)
            EXPECT_NEAR(g.points[size_t(row * 4)].y - g.points[0].y, rows[row] * c.factor, 1e-3) << row;
        EXPECT_FLOAT_EQ(g.texcoords[5].x, 0.25f);
        EXPECT_FLOAT_EQ(g.texcoords[10].y, 0.75f);
    }
    // Drawing never recomputes the stops.
    const int computed = frame->StopComputations();
    RunFrames(3);
    EXPECT_EQ(frame->StopComputations(), computed);
}

TEST_F(FrameParts, TheDrawCarriesEffectImageColoursAndGlowState)
{
    // No fill: nothing is drawn.
    RunFrame();
    EXPECT_TRUE(Grids().empty());

    Eval("frame:set_fill('box_panel', 40) frame:set_effect_fill('box_shine') frame:set_uv(0, 0, 0.5, 1)\n"
         "frame:set_colour(10, 20, 30)");
    RunFrame();
    auto grids = Grids();
    ASSERT_EQ(grids.size(), 1u);
    EXPECT_EQ(grids[0]->image, "box_panel");
    EXPECT_EQ(grids[0]->mask, "box_shine"); // the second texture
    EXPECT_EQ(grids[0]->killGlow, 1);
    EXPECT_EQ(draw.KillGlow(), 0); // restored after the draw
    EXPECT_EQ(grids[0]->colours[7] & 0xFFFFFFu, 0x0A141Eu);
    EXPECT_FLOAT_EQ(grids[0]->texcoords[15].x, 0.5f);
    // A tile size beyond half the image is held to half on screen: 32 of 64.
    EXPECT_NEAR(grids[0]->points[1].x - grids[0]->points[0].x, 32.0f, 1e-3);

    // The chrome-edge program: each column's red is its screen x as a fraction of the width.
    Eval("frame:set_pixel_shader(62) frame:set_position(640, 0) frame:set_kill_glow(false)");
    RunFrame();
    grids = Grids();
    ASSERT_EQ(grids.size(), 1u);
    EXPECT_EQ(grids[0]->shader, 62);
    EXPECT_EQ(grids[0]->killGlow, 0);
    for (int col = 0; col < 4; ++col) {
        const float x = grids[0]->points[size_t(col)].x;
        const uint32_t red = uint32_t((x / 1280.0f - std::floor(x / 1280.0f)) * 255.0f);
        EXPECT_EQ(grids[0]->colours[size_t(8 + col)] >> 16 & 0xFF, red) << col;
        EXPECT_EQ(grids[0]->colours[size_t(8 + col)] & 0xFFFF, 0x141Eu); // green and blue kept
    }
    EXPECT_EQ(grids[0]->colours[0] >> 16 & 0xFF, 127u); // x 640 of 1280

    // The frame gives its images back when it goes.
    Eval("item:remove_part(frame)");
    EXPECT_TRUE(QV::LubeImageRegistry::Get()->NamesInUse().empty());
}

} // namespace
