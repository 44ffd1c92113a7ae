/*
 * Checks the colour mask on its own and then as scripts see it. The first tests build masks
 * directly, by colour number or from a mana cost, and compare counts, membership and subsets. The
 * script tests publish two fixture-owned colours as the Lua globals "c" and "d", so a change made
 * by a script can be read back from the C++ object. Throughout, bits 1 to 5 are the colours; other
 * bits may be stored but are not counted.
 */
#include "rules/cards/Colour.h"

#include "engine/script/LuaTestUtil.h"
#include "rules/cards/ManaCost.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using VOR::CColour;

TEST(Colour, CountsOnlyTheFiveColourBits)
{
    struct Case {
        uint32_t mask;
        int32_t count;
        bool colourless;
        bool multicoloured;
    };
    // In the last row 0x14 sets bits 2 and 4, which count, while 0x80000001 sets bits 0 and 31,
    // which do not, so the result is 2.
    const Case cases[] = {
        {0x0, 0, true, false},
        {0x1, 0, true, false},  // bit 0 is no colour
        {0x40, 0, true, false}, // nor is bit 6
        {0x2, 1, false, false},
        {0x3E, 5, false, true},
        {0x14 | 0x80000001u, 2, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        const CColour colour(c.mask);
        // Starts at a value no count can have, so the check below proves the output was written.
        // It is reset before the second call for the same reason.
        int32_t out = -1;
        EXPECT_EQ(colour.CountColours(&out), c.count);
        EXPECT_EQ(out, c.count);
        EXPECT_EQ(colour.IsColourless(), c.colourless);
        out = -1;
        EXPECT_EQ(colour.IsMulticoloured(&out), c.multicoloured);
        EXPECT_EQ(out, c.count);
    }
}

TEST(Colour, MembershipAndComparison)
{
    CColour colour;
    colour.AddColour(VOR::COLOUR_RED);
    colour.AddColour(0); // not a colour, but the bit is kept
    EXPECT_TRUE(colour.HasColour(VOR::COLOUR_RED));
    EXPECT_TRUE(colour.HasColour(0));
    // Red is bit 4, so the mask is 0x10 plus 0x01 for the stray bit 0.
    EXPECT_EQ(colour.GetMask(), 0x11u);

    // Numbers that name no bit of the mask are ignored, never shifted out of range.
    colour.AddColour(32);
    colour.AddColour(-1);
    EXPECT_FALSE(colour.HasColour(32));
    EXPECT_FALSE(colour.HasColour(-1));
    EXPECT_EQ(colour.GetMask(), 0x11u);

    const CColour redGreen((1u << VOR::COLOUR_RED) | (1u << VOR::COLOUR_GREEN));
    const CColour blue(1u << VOR::COLOUR_BLUE);
    EXPECT_TRUE(colour.SharesAny(redGreen));
    EXPECT_FALSE(colour.SharesAny(blue));
    EXPECT_TRUE(CColour(1u << VOR::COLOUR_RED).IsSubsetOf(redGreen));
    EXPECT_FALSE(redGreen.IsSubsetOf(CColour(1u << VOR::COLOUR_RED)));
    // The empty set is a subset of every mask, so a colourless object passes this test against
    // anything.
    EXPECT_TRUE(CColour().IsSubsetOf(blue));
    EXPECT_TRUE(redGreen.Equals(CColour(redGreen.GetMask())));

    CColour copy = redGreen; // a value copy: mask only
    copy.AddMask(blue.GetMask());
    EXPECT_EQ(copy.CountColours(), 3);
    copy.Clear();
    EXPECT_EQ(copy.GetMask(), 0u);
}

TEST(Colour, FromManaCost)
{
    struct Case {
        const wchar_t* cost;
        uint32_t mask;
    };
    // A hybrid symbol adds both of its colours: {R} and {W/U} give 0x10, 0x2 and 0x4. Generic,
    // variable, {S}, {P} and {C} symbols add nothing, and in {B/P} or {2/G} only the colour half
    // counts.
    const Case cases[] = {
        {L"{2}{R}{W/U}", 0x2 | 0x4 | 0x10},
        {L"{B/P}", 0x8},
        {L"{2/G}", 0x20},
        {L"{X}{S}{P}{3}{C}", 0},
        {L"", 0},
        {L"{W}{U}{B}{R}{G}", 0x3E},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.cost)));
        // Bit 6 is set beforehand; if the cost were merged into the old mask it would survive and
        // every row would fail.
        CColour colour(0x40); // cleared first
        colour.SetFromManaCost(VOR::CManaCost(c.cost));
        EXPECT_EQ(colour.GetMask(), c.mask);
    }
}

// The base ScriptFixture supplies the Lua state, RunScript and lastError; this class adds the
// CColour binding and the two published objects.
class ColourScriptTest : public ::testing::Test, public qvtest::ScriptFixture {
protected:
    void SetUp() override
    {
        qv_Lua_NewClassMetatable(L, CColour::LuaClassName());
        CLuaClass<CColour>::FillMetatable(L);
        Publish("c", &colour);
        Publish("d", &other);
    }
    void Publish(const char* name, CColour* object)
    {
        CLuaClass<CColour>::Push(L, object);
        lua_setglobal(L, name);
    }
    // Evaluates the expression in Lua and empties the stack afterwards, so that one call leaves
    // nothing behind for the next.
    bool Bool(const std::string& expression)
    {
        RunScript("return " + expression, 1);
        const bool value = lua_toboolean(L, -1) != 0;
        lua_settop(L, 0);
        return value;
    }

    CColour colour;
    CColour other;
};

TEST_F(ColourScriptTest, MethodsActOnTheReceiver)
{
    ASSERT_EQ(RunScript("c:Add(4) c:Set(5) d:Add(4)"), 0) << lastError;
    // Bits 4 and 5 together are 0x10 + 0x20 = 0x30.
    EXPECT_EQ(colour.GetMask(), 0x30u); // Set keeps what was there
    EXPECT_EQ(Number("c:GetNumColours()"), 2);
    EXPECT_TRUE(Bool("c:Test(4)"));
    EXPECT_FALSE(Bool("c:Test(1)"));
    EXPECT_FALSE(Bool("c:Test(99)"));
    EXPECT_TRUE(Bool("c:TestAny(d)"));
    EXPECT_TRUE(Bool("c:TestAll(d)"));
    // c holds colours 4 and 5 and d only 4, so c contains all of d but not the other way round.
    EXPECT_FALSE(Bool("d:TestAll(c)"));
    EXPECT_TRUE(Bool("d:TestAny(c)"));
    ASSERT_EQ(RunScript("d:Clear() d:Add(2)"), 0) << lastError;
    EXPECT_FALSE(Bool("c:TestAny(d)"));

    ASSERT_EQ(RunScript("c:Clear() c:Add(0) c:Add(6)"), 0) << lastError;
    EXPECT_EQ(Number("c:GetNumColours()"), 0);
    EXPECT_TRUE(Bool("c:Test(0)"));
    EXPECT_TRUE(Bool("c:Test(6)"));
}

TEST_F(ColourScriptTest, BadArgumentsFailSafely)
{
    colour.AddColour(VOR::COLOUR_WHITE);
    EXPECT_FALSE(Bool("c:TestAny(nil)")); // no colour: false, the script goes on
    EXPECT_FALSE(Bool("c:TestAll(nil)"));
    EXPECT_FALSE(Bool("c:TestAny()"));
    EXPECT_NE(RunScript("return c:TestAny({})"), 0); // a table that is no colour
    EXPECT_NE(RunScript("return c:Test('white')"), 0);
    // With a dot instead of a colon the number 3 stands where the receiver should be, and the call
    // is refused. The mask check below shows that none of the refused calls changed the colour.
    EXPECT_NE(RunScript("c.Add(3)"), 0);
    EXPECT_EQ(colour.GetMask(), 1u << VOR::COLOUR_WHITE);
}

TEST_F(ColourScriptTest, ADeadColourIsANullObjectToScripts)
{
    // Heap-allocated so that the test can end its life while the script global "e" still refers to
    // it.
    auto dying = std::make_unique<CColour>();
    Publish("e", dying.get());
    EXPECT_EQ(Number("e:GetNumColours()"), 0);
    dying.reset();
    EXPECT_NE(RunScript("return e:GetNumColours()"), 0);
    // As an argument a dead colour raises an error, unlike nil, which merely gives false.
    EXPECT_NE(RunScript("return c:TestAny(e)"), 0);
}

} // namespace
