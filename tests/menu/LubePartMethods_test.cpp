// The script methods every part class shares, run on a graphic part: one table of script lines,
// the time stepped after them, and the value read back.
#include "menu/parts/LubeMIPGraphic.h"
#include "menu/parts/LubePartMethods.h"
#include "menu/system/LubeMethodNames.h"

#include "engine/script/LuaStack.h"
#include "engine/script/LuaTestUtil.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using QV::CLubeMIPGraphic;

// Drives the shared part methods from both sides: scripts act on a C++ part through the global p,
// and results are read back through script getters or straight from the part's fields. The fixture
// holds the image registry and fills the class's method table before any part is published, since
// p:method calls are looked up there. Time moves only when a test calls Update, so a started
// transition stays at its first value until then. Errors come back as a non-zero RunScript result
// with the message in lastError.
class PartMethodsTest : public ::testing::Test, public qvtest::ScriptFixture {
protected:
    void SetUp() override
    {
        QV::LubeImageRegistry::Acquire();
        qv_Lua_NewClassMetatable(L, CLubeMIPGraphic::LuaClassName());
        CLuaClass<CLubeMIPGraphic>::FillMetatable(L);
    }
    void TearDown() override { QV::LubeImageRegistry::Unacquire(); }
    // The pushed part is popped into the global p, replacing the one before. Scripts change this
    // very object, not a copy, which is why tests can check its fields afterwards.
    void Publish(CLubeMIPGraphic& part)
    {
        QV::CLuaStack stack(L);
        part.PushToScript(stack);
        lua_setglobal(L, "p");
    }
};

TEST_F(PartMethodsTest, SettersTransitionsAndGetters)
{
    struct Case {
        const char* script; // run on a fresh part
        int stepMs;         // then the part is updated this long
        const char* read;   // an expression read back
        const char* expect; // as text
    };
    // Script times are in seconds and steps in milliseconds: 250 ms into a 0.5 s move to (100, 50)
    // gives (50, 25). A timed set_rotation takes the shorter way and the getter does not wrap:
    // from 350 to 10 is +20, so it ends at 370, and from 10 to 350 is -20, ending at -10. Rotation
    // speed is kept per millisecond as a float, so 90 reads back as 0.09 with float rounding.
    const Case cases[] = {
        {"p:set_alpha(0); p:set_alpha(255, 0.5, 4)", 250, "p:is_alpha_changing()", "true"},
        {"p:set_alpha(0); p:set_alpha(255, 0.5, 4)", 500, "p:get_alpha()", "255"},
        {"p:set_alpha(0); p:set_alpha(255, 0.5, 4)", 0, "p:get_alpha()", "0"},
        {"p:set_alpha(128)", 0, "p:get_alpha()", "128"},
        {"p:set_position(100, 50, 0.5)", 250, "table.concat({p:get_position()}, ',')", "50,25"},
        {"p:set_position(100, 50, 0.5)", 500, "table.concat({p:get_position()}, ',')", "100,50"},
        {"p:set_position(100, 50, 0.5); p:set_position(7, 8)", 250, "table.concat({p:get_position()}, ',')", "7,8"},
        {"p:move(0, 10, 1)", 100, "p:is_moving()", "false"},
        {"p:move(10, 0, 1)", 100, "p:is_moving()", "true"},
        {"p:set_velocity(30, 0, 0)", 0, "table.concat({p:get_velocity()}, ',')", "30,0"},
        {"p:set_velocity(30, 0, 0)", 1000, "(p:get_position())", "30"},
        // With a time, the rate per millisecond is the whole amount.
        {"p:set_velocity(1000, 0, 2)", 2000, "(p:get_position())", "1"},
        {"p:set_rot_velocity(90)", 0, "p:get_rot_velocity()", "0.090000003576279"},
        {"p:rotate(350); p:set_rotation(10, 1)", 1000, "p:get_rotation()", "370"},
        {"p:set_rotation(10); p:set_rotation(350, 1)", 1000, "p:get_rotation()", "-10"},
        {"p:rotate(-30)", 0, "p:get_rotation()", "-30"},
        {"p:rotate(30, 1)", 500, "p:is_rotating()", "true"},
        {"p:set_size(40, 20, 1)", 500, "table.concat({p:get_size()}, ',')", "25,15"},
        {"p:set_scale(2, 3)", 0, "table.concat({p:get_scale()}, ',')", "2,3"},
        {"p:set_skew_x(15, 1)", 500, "p:is_skewing()", "true"},
        {"p:set_skew(5, 6)", 0, "p:get_skew_y()", "6"},
        {"p:set_colour(10, 20, 30, 1)", 500, "p:is_colour_changing()", "true"},
        {"p:set_colour(10, 20, 30)", 0, "table.concat({p:get_colour()}, ',')", "10,20,30"},
        {"p:set_red(1); p:set_green(2); p:set_blue(3)", 0, "p:get_red() .. p:get_green() .. p:get_blue()", "123"},
        {"p:set_size(200, 100); p:set_normalised_origin(0.5, 0.25)", 0, "table.concat({p:get_origin()}, ',')", "100,25"},
        {"p:set_origin_y(4, 1)", 1000, "table.concat({p:get_origin()}, ',')", "0,4"},
        {"p:hide()", 0, "p:is_visible()", "false"},
        {"p:hide(); p:show()", 0, "p:is_visible()", "true"},
        {"p:set_visible(false)", 0, "p:is_visible()", "false"},
        {"p:set_part_id(4000)", 0, "p:get_part_id()", "4000"},
        {"p:set_blend_mode(6)", 0, "p:get_blend_mode()", "6"},
    };
    for (const Case& c : cases) {
        CLubeMIPGraphic part;
        // The starting size for the set_size case: halfway from 10 x 10 to 40 x 20 is 25 x 15.
        part.size = {10, 10};
        Publish(part);
        ASSERT_EQ(RunScript(c.script), 0) << c.script << ": " << lastError;
        // With a step of 0 no update runs, so the read sees the state the script itself left.
        if (c.stepMs) part.Update(c.stepMs);
        EXPECT_EQ(Text(c.read), c.expect) << c.script << " then " << c.stepMs << " ms";
    }
}

TEST_F(PartMethodsTest, StoredValuesAndErrors)
{
    CLubeMIPGraphic part;
    Publish(part);
    RunScript("p:set_brightness(-0.25)");
    EXPECT_FLOAT_EQ(part.brightness, 0.75f);
    // The index counts from 0: 1 writes tint[1], while 3 leaves the three checked entries alone.
    RunScript("p:set_tint(1, 0.5); p:set_tint(3, 0.1)");
    EXPECT_FLOAT_EQ(part.tint[1], 0.5f);
    EXPECT_FLOAT_EQ(part.tint[0], 1.0f);
    EXPECT_FLOAT_EQ(part.tint[2], 1.0f);
    // The second call passes no number, and the 45 stored before it must survive.
    RunScript("p:set_pixel_shader(45); p:set_pixel_shader('x')");
    EXPECT_EQ(part.pixelShader, 45);
    RunScript("p:set_debug(true)");
    EXPECT_TRUE(part.debug);
    for (int mode : {0, 1, 2, 3, 6, 9})
        EXPECT_EQ(RunScript("p:set_blend_mode(" + std::to_string(mode) + ")"), 0) << mode << lastError;
    // With the accepted modes above, this covers every number from 0 to 10.
    for (int mode : {4, 5, 7, 8, 10}) {
        EXPECT_NE(RunScript("p:set_blend_mode(" + std::to_string(mode) + ")"), 0) << mode;
        EXPECT_NE(lastError.find("Invalid blend mode"), std::string::npos) << lastError;
    }
    EXPECT_NE(RunScript("p:set_velocity(1, 2)"), 0); // all three are required
    EXPECT_NE(lastError.find("parameter mismatch"), std::string::npos) << lastError;
    // A linear move with a time keeps its rate: set_velocity's amount is the rate, whatever the time.
    RunScript("p:set_velocity(500, 0, 4)");
    // Transitions are looked up by the address of the field they drive. The assertion guards the
    // dereference below, where 4 seconds are held as 4000 ms.
    ASSERT_NE(part.Find(&part.position.x), nullptr);
    EXPECT_EQ(part.Find(&part.position.x)->total, 4000);
    EXPECT_EQ(part.Find(&part.position.y), nullptr); // a rate of 0 with a time starts nothing
    // Reached from animation data by method number as well; a number without a name runs nothing.
    int setAlpha = -1;
    // The number is found by name, so renumbering the methods does not break the test; numbers
    // without a name give null and are skipped.
    for (int n = 0; n < 128; ++n)
        if (const char* name = QV::qv_Lube_PartMethodName(n); name && std::string(name) == "set_alpha") setAlpha = n;
    ASSERT_GE(setAlpha, 0);
    // The method reads its arguments from the stack, so it is emptied first to make 77 the first
    // one.
    lua_settop(L, 0);
    lua_pushnumber(L, 77);
    QV::CLuaStack stack(L);
    EXPECT_EQ(part.CallMethodById(setAlpha, stack), 0);
    // Alpha is the top byte of the packed colour.
    EXPECT_EQ(part.packedColour >> 24, 77u);
    EXPECT_EQ(part.CallMethodById(127, stack), -1);
}

} // namespace
