// The target sorter as card scripts fill it through the duel: entries in the order added, the
// parameter form, the width, clearing, and bad arguments refused by the script layer.
#include "rules/duel/TargetSorter.h"

#include "rules/duel/Duel.h"
#include "rules/duel/ScriptedDuelFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace VOR;

class TargetSorterTest : public duel_test::ScriptBindingFixture {
protected:
    // The base set-up comes first because Build needs it. Both script classes are filled before a
    // script runs: the duel for GetTargetSorter, the sorter for the methods called on its result.
    void SetUp() override
    {
        DuelFixture::SetUp();
        duel = Build(duel_test::TwoPlayerConfig());
        ASSERT_NE(duel, nullptr);
        Fill<CDuel>("__ScriptSystem");
        Fill<CTargetSorter>("__Sorter");
        Publish("duel", duel.get());
    }
    void TearDown() override
    {
        // The duel goes before the base tear-down, the reverse of the order in SetUp.
        duel.reset();
        DuelFixture::TearDown();
    }

    std::unique_ptr<CDuel> duel;
};

TEST_F(TargetSorterTest, ScriptsAddEntriesInOrderAndClearThemWithTheWidth)
{
    ASSERT_EQ(RunScript("local s = duel:GetTargetSorter()\n"
                        "s:Add(3, 7)\n"
                        "s:AddWithParameter(-1, 42, 9)\n"
                        "s:SetAIWidth(5)"),
              0)
        << lastError;
    CTargetSorter& sorter = duel->GetTargetSorter();
    ASSERT_EQ(sorter.GetEntries().size(), 2u);
    // Add(3, 7) leaves the parameter at 0. These references point into the sorter's entries, so
    // they are read before the Clear below empties them.
    const TargetSorterEntry& plain = sorter.GetEntries()[0];
    EXPECT_EQ(plain.first, 3);
    EXPECT_EQ(plain.parameter, 0);
    EXPECT_EQ(plain.second, 7);
    EXPECT_EQ(plain.flag, 0);
    const TargetSorterEntry& withParameter = sorter.GetEntries()[1];
    EXPECT_EQ(withParameter.first, -1);
    // The parameter is the middle argument: (-1, 42, 9) is stored as first -1, parameter 42,
    // second 9.
    EXPECT_EQ(withParameter.parameter, 42);
    EXPECT_EQ(withParameter.second, 9);
    EXPECT_EQ(sorter.GetAIWidth(), 5);

    ASSERT_EQ(RunScript("duel:GetTargetSorter():Clear()"), 0) << lastError;
    EXPECT_TRUE(sorter.GetEntries().empty());
    EXPECT_EQ(sorter.GetAIWidth(), 0);

    // The rules clear it the same way before a target query.
    sorter.Add(1, 2, 3);
    sorter.SetAIWidth(4);
    sorter.Clear();
    EXPECT_TRUE(sorter.GetEntries().empty());
    EXPECT_EQ(sorter.GetAIWidth(), 0);
}

TEST_F(TargetSorterTest, TooFewOrWrongArgumentsRaiseAScriptErrorAndAddNothing)
{
    EXPECT_NE(RunScript("duel:GetTargetSorter():Add(3)"), 0);
    EXPECT_NE(lastError.find("parameter mismatch"), std::string::npos) << lastError;
    // Lua would turn a numeric string into a number, so the wrong argument has to be a text like
    // 'x'.
    EXPECT_NE(RunScript("duel:GetTargetSorter():AddWithParameter(1, 'x', 2)"), 0);
    EXPECT_NE(RunScript("duel:GetTargetSorter():SetAIWidth()"), 0);
    // The duel is new and no call before this succeeded, so one leftover entry or width would show
    // that a refused call had still changed the sorter.
    EXPECT_TRUE(duel->GetTargetSorter().GetEntries().empty());
    EXPECT_EQ(duel->GetTargetSorter().GetAIWidth(), 0);
}

} // namespace
