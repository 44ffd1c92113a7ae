// The debug line-up's description into the duel set-up record, and its refusals.
#include "game/automation/DebugDuelLineUp.h"

#include <gtest/gtest.h>

namespace {

// Gives DebugDuelLineUp small XML texts through ReadText and checks the duel set-up it builds. On
// success the record holds the described teams and slots, with defaults where attributes are
// absent. On failure ReadText returns false, fills the error with file and line, and leaves no
// teams in the record.
TEST(DebugDuelLineUp, PlayersFillTheRecord)
{
    DebugDuelLineUp lineUp;
    std::string error;
    ASSERT_TRUE(lineUp.ReadText(R"(<output><duel type="2HG" root="out">
        <player team="0" pID="0" life="30" deck="A" personality="P" hand="5"/>
        <player team="0" pID="1" life="25" plays_first="1" deck="B" ai="0"/>
        <player team="1" pID="0" deck="C"/></duel></output>)",
                                "lineup.xml", error))
        << error;
    const VOR::CDuelConfig& setup = lineUp.GetSetup();
    EXPECT_EQ(setup.gameType, 1);
    EXPECT_EQ(setup.teamCount, 2);
    EXPECT_EQ(setup.teamSizes[0], 2);
    EXPECT_EQ(setup.teams[0].startingLife, 25); // the later element's
    EXPECT_EQ(setup.teams[0].turnFlag, 1);
    EXPECT_EQ(setup.teams[0].slots[0].openingHandSize, 5);
    EXPECT_EQ(setup.teams[0].slots[0].persona, L"P");
    EXPECT_EQ(setup.teams[0].slots[0].playerFlag, 1); // the local player: team 0, index 0 only
    EXPECT_EQ(setup.teams[0].slots[1].playerFlag, 0);
    // The ai="0" attribute makes this seat human, yet its playerFlag stays 0: the two fields are
    // set independently.
    EXPECT_EQ(setup.teams[0].slots[1].kind, VOR::PLAYER_KIND_LOCAL_HUMAN);
    EXPECT_EQ(setup.teams[1].slots[0].kind, VOR::PLAYER_KIND_COMPUTER);
    EXPECT_EQ(setup.teams[1].startingLife, 20);
    EXPECT_EQ(setup.teams[1].slots[0].openingHandSize, 7);
    EXPECT_EQ(lineUp.GetRoot(), L"out");
}

TEST(DebugDuelLineUp, TypesCompareExactlyAndNamesAreCut)
{
    struct Case {
        const char* type;
        int32_t gameType;
    };
    // A type that is not recognised, including 2hg in lower case, falls back to 0 without failing
    // the read.
    for (const Case& c : {Case{"FFA", 0}, Case{"2HG", 1}, Case{"2hg", 0}, Case{"other", 0}}) {
        DebugDuelLineUp lineUp;
        std::string error;
        const std::string text = std::string("<duel type=\"") + c.type + "\"><player team=\"0\" pID=\"0\" deck=\"" +
                                 std::string(200, 'D') + "\"/></duel>";
        ASSERT_TRUE(lineUp.ReadText(text, "t.xml", error)) << error;
        EXPECT_EQ(lineUp.GetSetup().gameType, c.gameType) << c.type;
        // The 200-character name is cut to 127 characters, not refused.
        EXPECT_EQ(lineUp.GetSetup().teams[0].slots[0].deckName.size(), 127u);
    }
}

TEST(DebugDuelLineUp, APlayerOutsideTheRecordIsRefusedWithFileAndLine)
{
    // A missing team is refused like one out of range; it does not default to 0.
    for (const char* player : {R"(team="4" pID="0")", R"(team="0" pID="4")", R"(pID="0")", R"(team="-1" pID="0")"}) {
        DebugDuelLineUp lineUp;
        std::string error;
        const std::string text = std::string("<output><duel>\n\n<player ") + player + "/></duel></output>";
        EXPECT_FALSE(lineUp.ReadText(text, "bad.xml", error)) << player;
        EXPECT_EQ(error.rfind("bad.xml:3:", 0), 0u) << error;
        EXPECT_EQ(lineUp.GetSetup().teamCount, 0) << player; // nothing half-read stays
    }
}

} // namespace
