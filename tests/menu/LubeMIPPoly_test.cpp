// The polygon and bar parts as draw logs: filled triangles, boxes and textured fans, outlines and
// poly-lines, a bar growing along its points; their script methods, images looked up without the
// extension, the animated poly size and bar measures, and counts and indices past the points.
#include "menu/parts/LubeMIPBar.h"
#include "menu/parts/LubeMIPPoly.h"

#include "engine/render/Image.h"
#include "engine/script/LuaStack.h"
#include "engine/script/LuaTestUtil.h"
#include "engine/system/Log.h"
#include "menu/draw/MenuDraw.h"
#include "menu/system/LubeMethodNames.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using QV::CLubeMIPBar;
using QV::CLubeMIPPoly;
using QV::CLubeMIPPolyShape;
using QV::DrawState;
using QV::LubeImageRegistry;
using QV::RecordingMenuDraw;

// The names handed to TestLoader, in call order. It sits at file level because the loader is
// installed as a plain function pointer and has no fixture to write to.
std::vector<std::string> s_requested;

// Stands in for image loading. It knows two names and gives each its own size, 40 by 30 for frame
// and 64 by 16 for band, so a part's size shows which image it took.
qvImage* TestLoader(const char* name)
{
    // Recorded before the name is checked, so refused lookups are listed as well.
    s_requested.push_back(name);
    const std::string n = name;
    // An exact comparison with names that have no extension: a caller that passed on 'frame.tdx'
    // unchanged would get null, and the textured cases would fail.
    if (n != "frame" && n != "band") return nullptr;
    qvImage* image = qv_Image_NewRecord(name);
    image->width = n == "band" ? 64 : 40;
    image->height = n == "band" ? 16 : 30;
    return image;
}

// Holds one part of each kind and hands the same objects to Lua as the globals s, l and b. A test
// can therefore set a value by script and read the C++ member, or the other way round.
class PolyTest : public ::testing::Test, public qvtest::ScriptFixture {
protected:
    void SetUp() override
    {
        // The list outlives a single test, so names left by an earlier one would upset the
        // comparison in the filled shapes test.
        s_requested.clear();
        qv_Image_SetNameLoader(&TestLoader);
        LubeImageRegistry::Acquire();
        // The global draw target now points at a fixture member, which TearDown has to undo before
        // the fixture goes.
        QV::qv_MenuDraw_Set(&draw);
        Register<CLubeMIPPolyShape>();
        Register<CLubeMIPPoly>();
        Register<CLubeMIPBar>();
        QV::CLuaStack stack(L);
        shape.PushToScript(stack);
        lua_setglobal(L, "s");
        line.PushToScript(stack);
        lua_setglobal(L, "l");
        bar.PushToScript(stack);
        lua_setglobal(L, "b");
    }
    // Undoes SetUp in reverse: the draw target first, then the registry, and the name loader last.
    void TearDown() override
    {
        QV::qv_MenuDraw_Set(nullptr);
        LubeImageRegistry::Unacquire();
        qv_Image_SetNameLoader(nullptr);
    }
    template <class T>
    void Register()
    {
        qv_Lua_NewClassMetatable(L, T::LuaClassName());
        CLuaClass<T>::FillMetatable(L); // takes the metatable off the stack
    }
    // The assertion is fatal only to this helper: it returns from Run, and the calling test
    // carries on with its next line.
    void Run(const std::string& code) { ASSERT_EQ(RunScript(code), 0) << code << ": " << lastError; }
    // Renders one part and returns the log of that render alone; without the clear, records of
    // earlier renders would come first. The default state leaves positions as they were set.
    template <class T>
    std::string LogOf(T& part, const DrawState& state = DrawState{})
    {
        draw.items.clear();
        part.Render(state);
        return draw.Log();
    }

    RecordingMenuDraw draw;
    CLubeMIPPolyShape shape;
    CLubeMIPPoly line;
    CLubeMIPBar bar;
};

// Runs each setup on the one shape and compares the whole log. The count given to set_numPoints is
// in values, not points: 6 means three points and 8 means four.
TEST_F(PolyTest, FilledShapesAsDrawLogs)
{
    struct Case {
        const char* name;
        const char* setup; // script lines on s, a fresh shape each
        const char* log;
    };
    // Without points, a triangle stands on the position and rises by the poly height: from (4, 6),
    // 20 wide and 10 high, its apex is at 4 + 20 / 2 = 14 and 6 - 10 = -4. A fan's count is cut to
    // the points present, and a point without a UV gets (0, 0); a triangle short of points is
    // dropped instead.
    const Case cases[] = {
        {"a filled triangle from points", "s:set_poly({0,0, 10,0, 5,-8}); s:set_numPoints(6); s:set_tri(true)",
         "vertices shader=0 blend=0 colour=FFFFFFFF (0.000,0.000) (10.000,0.000) (5.000,-8.000)\n"},
        {"a triangle from the position and poly size", "s:set_position(4, 6); s:set_poly_width(20); s:set_poly_height(10); s:set_tri(true)",
         "vertices shader=0 blend=0 colour=FFFFFFFF (4.000,6.000) (24.000,6.000) (14.000,-4.000)\n"},
        {"both flags draw the triangle", "s:set_poly({0,0, 10,0, 5,-8}); s:set_numPoints(6); s:set_tri(true); s:set_box(true)",
         "vertices shader=0 blend=0 colour=FFFFFFFF (0.000,0.000) (10.000,0.000) (5.000,-8.000)\n"},
        // A box's alpha is the part's times the draw state's, over 256: full is FE.
        {"a box from four points around it goes p0 p1 p3 p2",
         "s:set_poly({0,0, 10,0, 10,5, 0,5}); s:set_numPoints(8); s:set_box(true)",
         "quad shader=0 blend=0 colour=FEFFFFFF (0.000,0.000) (10.000,0.000) (0.000,5.000) (10.000,5.000)"
         " uv (0.000,0.000) (1.000,0.000) (0.000,1.000) (1.000,1.000)\n"},
        {"a textured box from the position, its UVs following the points",
         "s:set_image('frame.tdx'); s:set_position(2, 3); s:set_poly_width(8); s:set_poly_height(4);"
         " s:set_uv({0,0, 0.5,0, 0,0.5, 0.5,0.5}); s:set_box(true)",
         "quad shader=0 blend=0 colour=FEFFFFFF image=frame (2.000,3.000) (10.000,3.000) (2.000,7.000) (10.000,7.000)"
         " uv (0.000,0.000) (0.500,0.000) (0.000,0.500) (0.500,0.500)\n"},
        {"a textured fan of four points", "s:set_image('frame'); s:set_poly({0,0, 10,0, 10,10, 0,10}); s:set_uv({0,0, 1,0, 1,1, 0,1}); s:set_numPoints(8)",
         "vertices shader=0 blend=0 colour=FFFFFFFF image=frame (0.000,0.000) (10.000,0.000) (10.000,10.000) (0.000,10.000)"
         " uv (0.000,0.000) (1.000,0.000) (1.000,1.000) (0.000,1.000)\n"},
        {"a fan's count past its points draws the points there are",
         "s:set_image('frame'); s:set_poly({0,0, 10,0, 10,10}); s:set_uv({0,0, 1,0}); s:set_numPoints(40)",
         "vertices shader=0 blend=0 colour=FFFFFFFF image=frame (0.000,0.000) (10.000,0.000) (10.000,10.000)"
         " uv (0.000,0.000) (1.000,0.000) (0.000,0.000)\n"},
        {"points without a flag or an image draw nothing", "s:set_poly({0,0, 10,0, 5,-8}); s:set_numPoints(6)", ""},
        {"a triangle's count past its points draws nothing", "s:set_poly({0,0, 10,0}); s:set_numPoints(6); s:set_tri(true)", ""},
    };
    for (const Case& c : cases) {
        // Puts back each property the setups above change. A new case that sets something else,
        // such as a colour, needs its reset here too, or it leaks into the cases after it.
        Run("s:set_image(''); s:set_poly({}); s:set_uv({}); s:set_numPoints(0); s:set_tri(false); s:set_box(false);"
            "s:set_position(0, 0); s:set_poly_width(0); s:set_poly_height(0)");
        Run(c.setup);
        EXPECT_EQ(LogOf(shape), c.log) << c.name;
    }
    // Three cases set an image, by 'frame.tdx' or by 'frame', and each leads to exactly one
    // lookup.
    EXPECT_EQ(s_requested, std::vector<std::string>(3, "frame")); // looked up without the extension
}

TEST_F(PolyTest, TheDrawStateMovesShapesAndItsAlphaReachesOnlyTheBox)
{
    DrawState state;
    // Scales by 2, then moves by (100, 50): the corner (10, 5) lands at 10 * 2 + 100 = 120 and 5 *
    // 2 + 50 = 60.
    state.transform = qvM23{2, 0, 0, 2, 100, 50};
    // For the box, 255 * 128 / 256 is 127.5, cut to 127, which is the 7F in the log.
    state.alpha = 128;
    shape.packedColour = 0xFF102030u;
    Run("s:set_poly({0,0, 10,0, 10,5, 0,5}); s:set_numPoints(8); s:set_box(true)");
    EXPECT_EQ(LogOf(shape, state), "quad shader=0 blend=0 colour=7F102030 (100.000,50.000) (120.000,50.000) (100.000,60.000) (120.000,60.000)"
                                   " uv (0.000,0.000) (1.000,0.000) (0.000,1.000) (1.000,1.000)\n");
    // The points and the count of 8 stay from the box; the triangle takes the first three points
    // and leaves the fourth. Its alpha stays FF although the state's is 128.
    Run("s:set_box(false); s:set_tri(true); s:set_blend_mode(3)"); // the base's blend mode is not drawn with
    EXPECT_EQ(LogOf(shape, state), "vertices shader=0 blend=0 colour=FF102030 (100.000,50.000) (120.000,50.000) (120.000,60.000)\n");
}

// Each segment is a line record of its own. Triangles and boxes end with a segment back to the
// first point, while a plain poly-line stays open, so n points give n - 1 segments.
TEST_F(PolyTest, OutlinesAsDrawLogs)
{
    struct Case {
        const char* name;
        const char* setup;
        const char* log;
    };
    // Outlined boxes go round their corners in order, without the swap of the last two that the
    // filled quad has. The fallback rectangle runs from the position towards larger y: (1, 2) with
    // size 4 by 3 ends at (5, 5).
    const Case cases[] = {
        {"a triangle from points closes", "l:set_poly({0,0, 10,0, 5,-8}); l:set_numPoints(6); l:set_tri(true)",
         "line shader=0 blend=0 colour=FFFFFFFF (0.000,0.000) (10.000,0.000)\n"
         "line shader=0 blend=0 colour=FFFFFFFF (10.000,0.000) (5.000,-8.000)\n"
         "line shader=0 blend=0 colour=FFFFFFFF (5.000,-8.000) (0.000,0.000)\n"},
        {"a box from four points", "l:set_poly({0,0, 10,0, 10,5, 0,5}); l:set_numPoints(8); l:set_box(true)",
         "line shader=0 blend=0 colour=FFFFFFFF (0.000,0.000) (10.000,0.000)\n"
         "line shader=0 blend=0 colour=FFFFFFFF (10.000,0.000) (10.000,5.000)\n"
         "line shader=0 blend=0 colour=FFFFFFFF (10.000,5.000) (0.000,5.000)\n"
         "line shader=0 blend=0 colour=FFFFFFFF (0.000,5.000) (0.000,0.000)\n"},
        {"a box with fewer than eight values is the position's rectangle",
         "l:set_poly({0,0, 10,0, 10,5}); l:set_numPoints(6); l:set_box(true); l:set_position(1, 2); l:set_poly_width(4); l:set_poly_height(3)",
         "line shader=0 blend=0 colour=FFFFFFFF (1.000,2.000) (5.000,2.000)\n"
         "line shader=0 blend=0 colour=FFFFFFFF (5.000,2.000) (5.000,5.000)\n"
         "line shader=0 blend=0 colour=FFFFFFFF (5.000,5.000) (1.000,5.000)\n"
         "line shader=0 blend=0 colour=FFFFFFFF (1.000,5.000) (1.000,2.000)\n"},
        {"three points are two open segments", "l:set_poly({0,0, 10,0, 10,10}); l:set_numPoints(6)",
         "line shader=0 blend=0 colour=FFFFFFFF (0.000,0.000) (10.000,0.000)\n"
         "line shader=0 blend=0 colour=FFFFFFFF (10.000,0.000) (10.000,10.000)\n"},
        {"a count past the points draws the points there are", "l:set_poly({0,0, 10,0}); l:set_numPoints(100)",
         "line shader=0 blend=0 colour=FFFFFFFF (0.000,0.000) (10.000,0.000)\n"},
        {"one point draws nothing", "l:set_poly({0,0}); l:set_numPoints(2)", ""},
    };
    for (const Case& c : cases) {
        // Image and UVs are left out because no outline case sets them.
        Run("l:set_poly({}); l:set_numPoints(0); l:set_tri(false); l:set_box(false); l:set_position(0, 0);"
            "l:set_poly_width(0); l:set_poly_height(0)");
        Run(c.setup);
        EXPECT_EQ(LogOf(line), c.log) << c.name;
    }
}

TEST_F(PolyTest, ScriptMethodsImagesAndTheAnimatedPolySize)
{
    EXPECT_EQ(Text("s:set_image('frame.tdx')"), "true");
    EXPECT_EQ(shape.size.x, 40.0f); // the part takes the image's size
    EXPECT_EQ(shape.size.y, 30.0f);
    // A size the image does not have, so that a second copy of the image's size would show up in
    // the next check.
    shape.size = {1, 1};
    // Neither the case of the letters nor the extension makes it a different image.
    EXPECT_EQ(Text("s:set_image('FRAME.other')"), "true"); // the same image: kept, size too
    EXPECT_EQ(shape.size.x, 1.0f);
    // A failed lookup does not keep the previous image: the part lets go of it, and as the only
    // holder it leaves the registry with no names in use.
    EXPECT_EQ(Text("s:set_image('missing.tdx')"), "false");
    EXPECT_EQ(shape.Image(), nullptr);
    EXPECT_TRUE(LubeImageRegistry::Get()->NamesInUse().empty()); // the old one went back
    EXPECT_EQ(Text("s:set_image('')"), "false");

    // Durations are in seconds while Update takes milliseconds. After 250 ms the width is half way
    // through its 0.5 s, 50 of 100, and the height a quarter through its 1 s, 10 of 40.
    Run("s:set_poly_width(100, 0.5); l:set_poly_height(40, 1)");
    shape.Update(250);
    line.Update(250);
    EXPECT_FLOAT_EQ(shape.polyWidth, 50.0f);
    EXPECT_FLOAT_EQ(line.polyHeight, 10.0f);
    shape.Update(250);
    EXPECT_FLOAT_EQ(shape.polyWidth, 100.0f);

    shape.packedColour = 0xFF102030u;
    // The colour is packed as alpha, red, green, blue from the top byte down, so 10, 20 and 30 hex
    // come back as 16, 32 and 48; get_colour leaves the alpha out.
    EXPECT_EQ(Text("table.concat({s:get_colour()}, ',')"), "16,32,48");
    // The factors keep the three channels in separate digits of one number, so two swapped
    // channels cannot cancel out.
    EXPECT_EQ(Number("s:get_red() + s:get_green() * 1000 + s:get_blue() * 1000000"), 16 + 32000 + 48000000);
    Run("s:set_debug_poly(true)");
    EXPECT_TRUE(shape.debugPoly);
    Run("s:set_poly({1,2,3,4,5})"); // an odd last value is left out; the count stays
    EXPECT_EQ(shape.points.size(), 2u);
    EXPECT_EQ(shape.valueCount, 0u);
    // A wrong argument type raises a script error, so RunScript answers non-zero and the message
    // is in lastError.
    EXPECT_NE(RunScript("s:set_poly(5)"), 0);
    EXPECT_NE(lastError.find("expected table"), std::string::npos) << lastError;
    EXPECT_NE(RunScript("l:set_poly('x')"), 0);
    EXPECT_NE(RunScript("s:set_uv(nil)"), 0);
    // Every name of the three tables answers.
    for (const char* object : {"s", "l", "b"}) {
        const char* className = *object == 's' ? "QV_LubeMIPPolyShape" : *object == 'l' ? "QV_LubeMIPPoly"
                                                                                        : "QV_LubeMIPBar";
        size_t count = 0;
        const char* const* names = QV::qv_Lube_PendingMethodNames(className, count);
        // Guards the loop below, which would pass without checking anything if the list came back
        // empty.
        ASSERT_GT(count, 60u);
        for (size_t i = 0; i < count; ++i)
            EXPECT_EQ(Text(std::string("type(") + object + "." + names[i] + ")"), "function") << className << ":" << names[i];
    }
    const char* name = nullptr;
    const char* subname = nullptr;
    shape.GetTypeName(name, subname);
    EXPECT_STREQ(name, "poly shape 2D");
    line.GetTypeName(name, subname);
    EXPECT_STREQ(name, "poly line 2D");
}

// The record carries the full list of points at any fill; only the fill value changes as time
// passes. The caps field lists start cap, fill width and end cap in that order.
TEST_F(PolyTest, ABarGrowsAlongItsPointsAsItsFillMovesFromZeroToOne)
{
    Run("b:set_image('band.tdx'); b:set_bar({0,0, 100,0, 100,50}); b:set_numPoints(6); b:set_bar_width(12);"
        "b:set_start_cap(4); b:set_fill_width(8); b:set_end_cap(6); b:set_bar_skew(0.25); b:set_fill_amount(1, 1)");
    EXPECT_EQ(bar.size.x, 64.0f);
    const char* head = "bar shader=0 blend=0 colour=FFFFFFFF image=band (0.000,0.000) (100.000,0.000) (100.000,50.000)"
                       " width=12.000 caps=4/8/6 ";
    // Drawn before any update: a timed change starts from the old value, here 0, and does not jump
    // to its target.
    EXPECT_EQ(LogOf(bar), std::string(head) + "fill=0.000 skew=0.250\n");
    bar.Update(500);
    EXPECT_EQ(LogOf(bar), std::string(head) + "fill=0.500 skew=0.250\n");
    bar.Update(500);
    EXPECT_EQ(LogOf(bar), std::string(head) + "fill=1.000 skew=0.250\n");

    DrawState state;
    state.transform = qvM23{1, 0, 0, 1, 10, 20};
    // Both changes start from the values set above. Half way through, the width is 12 + (20 - 12)
    // / 2 = 16 and the skew 0.25 + 0.75 / 2 = 0.625. A count of 2 leaves a single point, which a
    // bar still draws, unlike a poly-line.
    Run("b:set_numPoints(2); b:set_bar_width(20, 1); b:set_bar_skew(1, 1)");
    bar.Update(500);
    EXPECT_EQ(LogOf(bar, state), "bar shader=0 blend=0 colour=FFFFFFFF image=band (10.000,20.000) width=16.000 caps=4/8/6 fill=1.000 skew=0.625\n");
    Run("b:set_numPoints(50)"); // past the points: the three there are
    bar.Update(500);
    EXPECT_EQ(LogOf(bar), "bar shader=0 blend=0 colour=FFFFFFFF image=band (0.000,0.000) (100.000,0.000) (100.000,50.000)"
                          " width=20.000 caps=4/8/6 fill=1.000 skew=1.000\n");
    Run("b:set_image('')");
    EXPECT_EQ(LogOf(bar), ""); // without an image a bar draws nothing
}

TEST_F(PolyTest, BarPointsByIndexAndTheScriptLog)
{
    const std::filesystem::path logPath = std::filesystem::temp_directory_path() / "bar_points_log.txt";
    // Lines left from an earlier run must not be counted among those read back below.
    std::filesystem::remove(logPath);
    ASSERT_TRUE(qv_ScriptLog_SetPath(logPath.string().c_str()));
    Run("b:set_bar({0,0, 10,0}); b:set_numPoints(4)");
    // Each call takes one table whose first value is the point's index, counted from 0 and not
    // from 1 as Lua tables are: {0, 5, 6} sets the first point to (5, 6).
    Run("b:set_point({0, 5, 6}); b:set_point_x({1, 30}); b:set_point_y({1, 7})");
    EXPECT_EQ(bar.points[0].x, 5.0f);
    EXPECT_EQ(bar.points[0].y, 6.0f);
    EXPECT_EQ(bar.points[1].x, 30.0f);
    EXPECT_EQ(bar.points[1].y, 7.0f);
    EXPECT_EQ(bar.valueCount, 4u);
    // With two points, index 2 is the first one past the end. Neither call raises an error or adds
    // a point; each leaves one line in the script log, checked below.
    Run("b:set_point({2, 1, 1}); b:set_point({-1, 1, 1})"); // outside the points: ignored
    EXPECT_EQ(bar.points.size(), 2u);
    // Counts the returned values, so this tells no result at all from a returned nil.
    EXPECT_EQ(Number("select('#', b:get_point())"), 0);
    EXPECT_NE(RunScript("b:set_point(3)"), 0);
    EXPECT_NE(RunScript("b:set_bar(3)"), 0);
    // Closed before the file is read, so that the lines written so far are in it.
    qv_ScriptLog_Close();
    std::ifstream in(logPath);
    std::vector<std::string> lines;
    // Keeps only the bar's own messages, since other lines may share the log. The loop's line
    // hides the fixture member of that name.
    for (std::string line; std::getline(in, line);)
        if (line.find("bar:") != std::string::npos) lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"bar:set_point: point 2 is outside the 2 points",
                                               "bar:set_point: point -1 is outside the 2 points"}));
    qv_ScriptLog_SetPath(nullptr);
    std::filesystem::remove(logPath);
}

} // namespace
