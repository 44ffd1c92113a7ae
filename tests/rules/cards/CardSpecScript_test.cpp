#include "rules/cards/CardSpec.h"

#include "engine/script/LuaTestUtil.h"
#include "rules/cards/CardCharacteristics.h"
#include "rules/cards/CardTypeSets.h"
#include "rules/cards/Colour.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using namespace VOR;

constexpr const char* READ_ONLY = "characteristics of a card definition are read-only";

// A printed 2/3 red flying creature, seen by a script as the global "spec".
class CardSpecScriptTest : public ::testing::Test, public qvtest::ScriptFixture {
protected:
    void SetUp() override
    {
        CCardCharacteristics& printed = spec.GetCharacteristicsForLoad();
        printed.SetPrintedPowerToughness(2, 3);
        printed.SetCharacteristic(CHARACTERISTIC_FLYING, true);
        printed.AddColour(COLOUR_RED);
        printed.GetWritableCardType()->AddType(CARD_TYPE_CREATURE);
        Register<CCardSpec>();
        Register<CCardCharacteristics>();
        Register<CCardType>();
        Register<CSubType>();
        Register<CSupertype>();
        Register<CColour>();
        CLuaClass<CCardSpec>::Push(L, &spec);
        lua_setglobal(L, "spec");
        ASSERT_EQ(RunScript("ch = spec:GetOriginalCharacteristics()"), 0) << lastError;
    }
    template <class T>
    void Register()
    {
        qv_Lua_NewClassMetatable(L, LuaClassTraits<T>::Name());
        CLuaClass<T>::FillMetatable(L);
    }

    CCardSpec spec{0, 2, 0};
};

TEST_F(CardSpecScriptTest, OriginalCharacteristicsAreThePrintedSet)
{
    EXPECT_EQ(Number("ch:Power_Get()"), 2);
    EXPECT_EQ(Number("ch:Toughness_Get()"), 3);
    EXPECT_EQ(Text("ch:Bool_Get(5)"), "true");
    EXPECT_EQ(Text("ch:Bool_Get(17)"), "false");
    EXPECT_EQ(Number("ch:Int_Get(0)"), 0);
    // One proxy per set: scripts can compare what they are given.
    EXPECT_EQ(Text("spec:GetOriginalCharacteristics() == ch"), "true");
}

// Every method but the four getters changes the set or hands out a part that can be changed,
// so each must stop the script and leave the shared card spec exactly as it was.
TEST_F(CardSpecScriptTest, EveryOtherMethodRaisesAndChangesNothing)
{
    const std::set<std::string> getters = {"Bool_Get", "Int_Get", "Power_Get", "Toughness_Get"};
    const CCardCharacteristics& printed = spec.GetCharacteristics();
    const uint32_t hash = printed.Hash();
    const uint32_t colour = printed.GetColour().GetMask();
    int refused = 0;
    for (const auto* m = CCardCharacteristics::LuaMethods(); m->name; ++m) {
        if (getters.count(m->name)) continue;
        // Arguments every method would accept, so only the read-only check can refuse.
        EXPECT_NE(RunScript(std::string("ch:") + m->name + "(5, 1)"), 0) << m->name;
        EXPECT_NE(lastError.find(READ_ONLY), std::string::npos) << m->name << ": " << lastError;
        ++refused;
    }
    EXPECT_EQ(refused, 35);
    EXPECT_EQ(printed.Hash(), hash);
    EXPECT_EQ(printed.GetRawPower(), 2);
    EXPECT_EQ(printed.GetRawToughness(), 3);
    EXPECT_FALSE(printed.HasCharacteristic(0));
    EXPECT_EQ(printed.GetColour().GetMask(), colour);
    EXPECT_TRUE(printed.GetCardType()->HasType(CARD_TYPE_CREATURE));
    EXPECT_FALSE(printed.GetCardType()->HasType(CARD_TYPE_ARTIFACT));
    // The getters still work after the refused calls.
    EXPECT_EQ(Number("ch:Power_Get()"), 2);
}

// An object's set starts from the printed one but is its own: scripts change it freely, and the
// card's printed set does not follow.
TEST_F(CardSpecScriptTest, AnObjectsSetStaysWritable)
{
    CCardCharacteristics object;
    object.AssignRaw(spec.GetCharacteristics());
    EXPECT_FALSE(object.IsScriptReadOnly());
    CLuaClass<CCardCharacteristics>::Push(L, &object);
    lua_setglobal(L, "own");
    ASSERT_EQ(RunScript("own:Power_Set(7) own:Bool_Set(0, true) own:CardType_GetWritable():Add(0) "
                        "own:Colour_Get():Add(2)"),
              0)
        << lastError;
    EXPECT_EQ(object.GetPower(), 7);
    EXPECT_TRUE(object.HasCharacteristic(0));
    EXPECT_TRUE(object.GetCardType()->HasType(CARD_TYPE_ARTIFACT));
    EXPECT_TRUE(object.GetColour().HasColour(COLOUR_BLUE));

    const CCardCharacteristics& printed = spec.GetCharacteristics();
    EXPECT_EQ(printed.GetPower(), 2);
    EXPECT_FALSE(printed.HasCharacteristic(0));
    EXPECT_FALSE(printed.GetCardType()->HasType(CARD_TYPE_ARTIFACT));
    EXPECT_FALSE(printed.GetColour().HasColour(COLOUR_BLUE));
}

TEST_F(CardSpecScriptTest, DotCallWithoutReceiverIsRefused)
{
    EXPECT_NE(RunScript("spec.GetOriginalCharacteristics({})"), 0);
    EXPECT_NE(lastError.find("Attempt to call null object"), std::string::npos) << lastError;
}

} // namespace
