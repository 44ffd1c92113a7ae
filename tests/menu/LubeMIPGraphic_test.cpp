// The graphic part: one quad per draw with its crop, flip and tilt, an untextured rectangle
// without an image, nothing while it is a folly, and its image and mask held through the image
// registry (sized by name, kept by the same name, cleared when the registry drops the record).
#include "menu/parts/LubeMIPGraphic.h"

#include "engine/render/Image.h"
#include "engine/script/LuaStack.h"
#include "engine/script/LuaTestUtil.h"
#include "menu/draw/MenuDraw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using QV::CLubeMIPGraphic;
using QV::DrawState;
using QV::LubeImageRegistry;
using QV::RecordingMenuDraw;

// Only names starting with lower-case "img_" load, and the null returned for others is what makes
// a failed lookup testable. "img_wide" is 200 x 32 and the rest are 64 x 32, so a part's size
// shows which image set it. The prefix test is case-sensitive, so "IMG_WIDE" passed here unchanged
// would be refused.
qvImage* TestLoader(const char* name)
{
    const std::string n = name;
    if (n.rfind("img_", 0) != 0) return nullptr;
    qvImage* image = qv_Image_NewRecord(name);
    image->width = n == "img_wide" ? 200 : 64;
    image->height = 32;
    return image;
}

class GraphicTest : public ::testing::Test {
protected:
    // The loader goes in before the registry is acquired, and TearDown undoes the steps in
    // reverse, so the registry never runs without this loader.
    void SetUp() override
    {
        qv_Image_SetNameLoader(&TestLoader);
        LubeImageRegistry::Acquire();
        QV::qv_MenuDraw_Set(&draw);
    }
    void TearDown() override
    {
        QV::qv_MenuDraw_Set(nullptr);
        LubeImageRegistry::Unacquire();
        qv_Image_SetNameLoader(nullptr);
    }
    // The global draw interface points at this member, so TearDown must unset it before the
    // fixture is destroyed. Items pile up across Render calls until a test clears them.
    RecordingMenuDraw draw;
};

// The tolerance absorbs float rounding: the cosine of 90 degrees does not come out as exactly 0.
void ExpectNear(const qvV2& got, const qvV2& want, const std::string& what)
{
    EXPECT_NEAR(got.x, want.x, 1e-4f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-4f) << what;
}

TEST_F(GraphicTest, CornersAndTextureCoordinatesOfCropFlipAndTilt)
{
    struct Case {
        const char* name;
        // Left, top, right and bottom edges as fractions of the part: {0.1, 0.2, 0.5, 0.6} of 100
        // x 50 gives x from 10 to 50 and y from 10 to 30.
        float crop[4];
        // Left, top, right and bottom in texture space. The crop is taken inside this rectangle: a
        // left crop of 0.5 in 0.2 to 0.6 starts at 0.2 + 0.5 * 0.4 = 0.4.
        float uv[4];
        uint8_t flags;
        // Degrees. A tilt about y scales x by the cosine and a tilt about x scales y, so 60
        // degrees about x turns a height of 50 into 25.
        float rotationX, rotationY;
        // Corners and texture coordinates share one order: top left, top right, bottom left,
        // bottom right. A flip swaps only the texture coordinates, a tilt only moves the corners.
        qvV2 corners[4];
        qvV2 uvs[4];
    };
    // A part 100 x 50 at the origin, its origin at (0, 0).
    const Case cases[] = {
        {"plain", {0, 0, 1, 1}, {0, 0, 1, 1}, 0, 0, 0, {{0, 0}, {100, 0}, {0, 50}, {100, 50}}, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
        {"crop left", {0.25f, 0, 1, 1}, {0, 0, 1, 1}, 0, 0, 0, {{25, 0}, {100, 0}, {25, 50}, {100, 50}}, {{0.25f, 0}, {1, 0}, {0.25f, 1}, {1, 1}}},
        {"crop beyond the edges changes nothing", {-0.5f, 0, 1.5f, 1}, {0, 0, 1, 1}, 0, 0, 0, {{0, 0}, {100, 0}, {0, 50}, {100, 50}}, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
        {"crop all four", {0.1f, 0.2f, 0.5f, 0.6f}, {0, 0, 1, 1}, 0, 0, 0, {{10, 10}, {50, 10}, {10, 30}, {50, 30}}, {{0.1f, 0.2f}, {0.5f, 0.2f}, {0.1f, 0.6f}, {0.5f, 0.6f}}},
        {"crop in a texture rectangle", {0.5f, 0, 1, 1}, {0.2f, 0, 0.6f, 1}, 0, 0, 0, {{50, 0}, {100, 0}, {50, 50}, {100, 50}}, {{0.4f, 0}, {0.6f, 0}, {0.4f, 1}, {0.6f, 1}}},
        {"flip x", {0, 0, 1, 1}, {0, 0, 0.5f, 1}, QV::LUBE_GRAPHIC_FLIP_X, 0, 0, {{0, 0}, {100, 0}, {0, 50}, {100, 50}}, {{0.5f, 0}, {0, 0}, {0.5f, 1}, {0, 1}}},
        {"flip y", {0, 0, 1, 1}, {0, 0, 1, 1}, QV::LUBE_GRAPHIC_FLIP_Y, 0, 0, {{0, 0}, {100, 0}, {0, 50}, {100, 50}}, {{0, 1}, {1, 1}, {0, 0}, {1, 0}}},
        {"tilt y 90 collapses", {0, 0, 1, 1}, {0, 0, 1, 1}, 0, 0, 90, {{0, 0}, {0, 0}, {0, 50}, {0, 50}}, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
        {"tilt y 180 mirrors", {0, 0, 1, 1}, {0, 0, 1, 1}, 0, 0, 180, {{0, 0}, {-100, 0}, {0, 50}, {-100, 50}}, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
        {"tilt x 60 halves the height", {0, 0, 1, 1}, {0, 0, 1, 1}, 0, 60, 0, {{0, 0}, {100, 0}, {0, 25}, {100, 25}}, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
    };
    for (const Case& c : cases) {
        // The recorder outlives each case, so without this the count of one below would fail from
        // the second case on.
        draw.items.clear();
        CLubeMIPGraphic g;
        g.size = {100, 50};
        std::copy(c.crop, c.crop + 4, g.crop);
        std::copy(c.uv, c.uv + 4, g.uv);
        g.flags = c.flags;
        g.rotationX = c.rotationX;
        g.rotationY = c.rotationY;
        g.Render(DrawState{});
        ASSERT_EQ(draw.items.size(), 1u) << c.name;
        const RecordingMenuDraw::Item& item = draw.items[0];
        EXPECT_EQ(item.kind, RecordingMenuDraw::Kind::ImageQuad);
        for (int i = 0; i < 4; ++i) {
            ExpectNear(item.points[i], c.corners[i], std::string(c.name) + " corner " + std::to_string(i));
            ExpectNear(item.uvs[i], c.uvs[i], std::string(c.name) + " uv " + std::to_string(i));
        }
    }
}

// Cropping leaves x from 50 to 100. Turned 180 degrees about x = 100, the left edge goes to 150
// and the right edge stays at 100. Doubling and adding 10 gives 310 and 210, while y goes from 0
// and 50 to 20 and 120.
TEST_F(GraphicTest, TiltTurnsAboutTheOriginMovedByTheCrop)
{
    CLubeMIPGraphic g;
    g.size = {100, 50};
    g.origin = {50, 0};
    g.crop[0] = 0.5f; // the pivot is (100, 0)
    g.rotationY = 180;
    DrawState state;
    state.transform = qvM23{2, 0, 0, 2, 10, 20}; // then scaled and moved by the draw state
    g.Render(state);
    ASSERT_EQ(draw.items.size(), 1u);
    const qvV2 want[4] = {{310, 20}, {210, 20}, {310, 120}, {210, 120}};
    for (int i = 0; i < 4; ++i) ExpectNear(draw.items[0].points[i], want[i], "corner " + std::to_string(i));
}

TEST_F(GraphicTest, ColourBlendFollyAndTheUntexturedRectangle)
{
    CLubeMIPGraphic g;
    g.size = {30, 20};
    g.packedColour = 0x80FF8000u;
    DrawState state;
    state.alpha = 255;
    state.brightness = 0.5f;
    g.Render(state); // blend 9 (inherit, nothing set) goes as 0
    state.blendMode = 2;
    g.Render(state);
    // A folly adds no item, so the count below stays at two after three Render calls.
    g.flags = QV::LUBE_GRAPHIC_FOLLY;
    g.Render(state);
    ASSERT_EQ(draw.items.size(), 2u);
    EXPECT_TRUE(draw.items[0].image.empty()); // no image: untextured, of the part's size
    ExpectNear(draw.items[0].points[3], qvV2{30, 20}, "size");
    EXPECT_EQ(draw.items[0].colour, QV::CLubeMenuItemPart::ModulateColour(0x80FF8000u, state));
    // Alpha is masked off here. Half brightness takes red 0xFF to 0x7F (127.5 cut down), green
    // 0x80 to 0x40, and blue stays 0.
    EXPECT_EQ(draw.items[0].colour & 0x00FFFFFFu, 0x7F4000u);
    EXPECT_EQ(draw.items[0].blend, 0);
    EXPECT_EQ(draw.items[1].blend, 2);
}

TEST_F(GraphicTest, ImagesByNameAndObjectThroughTheRegistry)
{
    LubeImageRegistry* registry = LubeImageRegistry::Get();
    {
        CLubeMIPGraphic g;
        EXPECT_TRUE(g.SetImageByName("img_wide", false));
        EXPECT_EQ(g.size.x, 200.0f);
        EXPECT_EQ(g.size.y, 32.0f);
        qvImage* wide = g.Image();
        EXPECT_EQ(registry->CountOf(wide), 1);
        // A size no image has: if the next call loaded the image again, the width would go back to
        // 200.
        g.size = {10, 10};
        EXPECT_TRUE(g.SetImageByName("IMG_WIDE", false)); // the same image: nothing changes
        EXPECT_EQ(g.size.x, 10.0f);
        EXPECT_EQ(registry->CountOf(wide), 1);
        g.Render(DrawState{});
        ASSERT_EQ(draw.items.size(), 1u);
        EXPECT_EQ(draw.items[0].image, "img_wide");

        EXPECT_TRUE(g.SetImageByName("img_a", false)); // the old image goes back
        // The record may be gone by now, so the old pointer is only looked up in the registry and
        // never read through.
        EXPECT_FALSE(registry->HasRecord(wide));
        // A failed name still lets go of the previous image, which is why no name is left in use.
        EXPECT_FALSE(g.SetImageByName("no_such_image", false));
        EXPECT_EQ(g.Image(), nullptr);
        EXPECT_TRUE(registry->NamesInUse().empty());

        registry->CreateSet("set");
        registry->AddSetItem("set", "img_b");
        EXPECT_FALSE(g.SetImageByName("set", false)); // a set's images are required, none is set
        EXPECT_EQ(registry->NamesInUse(), std::vector<std::string>{"img_b"});
        // The set holds its own images, so without this release "img_b" would turn up in the exact
        // name lists below.
        registry->ReleaseSet("set");

        g.SetImageByName("img_a", false);
        g.SetMask("img_m", false);
        EXPECT_EQ(registry->NamesInUse(), (std::vector<std::string>{"img_a", "img_m"}));
        // A script releases what the part holds: the part forgets the image instead of keeping
        // an address that may be freed, and draws untextured.
        registry->ReleaseByName("img_a");
        EXPECT_EQ(g.Image(), nullptr);
        draw.items.clear();
        g.Render(DrawState{});
        ASSERT_EQ(draw.items.size(), 1u);
        EXPECT_TRUE(draw.items[0].image.empty());
        // Image and mask are held separately: losing one leaves the other in place.
        EXPECT_EQ(draw.items[0].mask, "img_m");

        qvImage* object = registry->Require("img_c");
        g.SetImageObject(object);
        // One count is the test's own from Require, the other the part's. ReleaseByName below
        // gives back the first, and clearing the part gives back the last, which drops the record.
        EXPECT_EQ(registry->CountOf(object), 2);
        EXPECT_EQ(g.size.x, 64.0f); // an object keeps the part's size
        registry->ReleaseByName("img_c");
        EXPECT_FALSE(g.SetImageByName("", false)); // an empty name clears
        EXPECT_FALSE(registry->HasRecord(object));
        // The mask set earlier is still held, so the part leaves this scope owning both an image
        // and a mask.
        g.SetImageByName("img_d", false);
    }
    EXPECT_TRUE(registry->NamesInUse().empty()); // the destructor gave back image and mask
}

class GraphicScriptTest : public GraphicTest, public qvtest::ScriptFixture {
protected:
    void SetUp() override
    {
        GraphicTest::SetUp();
        // The metatable has to exist and be filled before the part is pushed, or the methods
        // called on "g" would not be found.
        qv_Lua_NewClassMetatable(L, CLubeMIPGraphic::LuaClassName());
        CLuaClass<CLubeMIPGraphic>::FillMetatable(L);
        QV::CLuaStack stack(L);
        graphic.PushToScript(stack);
        lua_setglobal(L, "g");
    }
    // Scripts reach this same object as "g", so a test can call a method from Lua and check the
    // field here.
    CLubeMIPGraphic graphic;
};

TEST_F(GraphicScriptTest, OwnMethods)
{
    ASSERT_EQ(RunScript("assert(g:set_image('img_wide') == true); assert(g:set_image(nil) == false);"
                        "assert(g:set_image({}) == false)"),
              0)
        << lastError;
    EXPECT_NE(graphic.Image(), nullptr); // nil and other values keep the image
    ASSERT_EQ(RunScript("g:set_uv(0, 0, 0.5, 1); g:set_crop(0, 0, 0.5, 1, 0.5)"), 0) << lastError;
    EXPECT_EQ(Text("select(3, g:get_uv())"), "0.5");
    EXPECT_EQ(Text("g:is_uv_changing()"), "false");
    EXPECT_EQ(Text("g:is_cropping()"), "false"); // only the right edge moves
    // Now the left edge moves too, and that is what is_cropping reports. The update of 500 below
    // brings it to its target of 0.5.
    RunScript("g:set_crop(0.5, 0, 1, 1, 0.5, 1)");
    EXPECT_EQ(Text("g:is_cropping()"), "true");
    graphic.Update(500);
    EXPECT_EQ(Text("g:get_crop()"), "0.5");
    RunScript("g:set_flip_x(true); g:set_flip_y(true); g:set_as_folly(true)");
    // The two flips and the folly flag are separate bits that together make 7.
    EXPECT_EQ(graphic.flags, 7);
    // Only a real true sets a flag: a missing argument and the number 1 both clear it, although
    // Lua itself treats 1 as true.
    RunScript("g:set_flip_x(); g:set_flip_y(1); g:set_as_folly(false)");
    EXPECT_EQ(graphic.flags, 0);
    RunScript("g:set_rotation_x(30); g:set_rotation_y(45, 1)");
    EXPECT_EQ(graphic.rotationX, 30.0f);
    // A transition is identified by the address of the field it drives. The second argument
    // started this one, while the call with one argument took effect at once.
    EXPECT_TRUE(graphic.IsTransitioning(&graphic.rotationY));
    graphic.packedColour = 0xFF102030u;
    EXPECT_EQ(Text("table.concat({g:get_colour()}, ',')"), "16,32,48");
    EXPECT_EQ(Number("g:get_red() + g:get_green() + g:get_blue()"), 16 + 32 + 48);
    // A wrong type raises a script error here, unlike set_image, which returns false.
    EXPECT_EQ(RunScript("g:set_uv('x')"), LUA_ERRRUN);
    const char* name = nullptr;
    const char* subname = nullptr;
    graphic.GetTypeName(name, subname);
    EXPECT_STREQ(name, "graphic");
    EXPECT_STREQ(subname, "img_wide");
}

} // namespace
