// The lethal attack a computer team's declaration may not leave out, in a three-seat free-for-all
// where the searched declaration spreads its attackers elsewhere.
#include "ai/LethalAttack.h"

#include "rules/duel/AIDecision.h"
#include "rules/duel/DuelFixture.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/TurnStructure.h"
#include "tests/rules/duel/BoardBuilder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using VOR::CAIDecision;
using VOR::CObject;
using VOR::CPlayer;

class LethalAttackTest : public duel_test::DuelFixture {
protected:
    // Ash's two ready bears (power 2 each) and a sick one; Moss has a wall; what Brine holds is
    // the case's.
    void MakeBoard(const std::string& brineLines, int32_t brineLife)
    {
        duel = Build(duel_test::ThreeTeamConfig());
        ASSERT_NE(duel, nullptr);
        ash = duel->GetPlayers()[0];
        brine = duel->GetPlayers()[1];
        moss = duel->GetPlayers()[2];
        board = std::make_unique<duel_test::BoardBuilder>(*duel);
        ASSERT_TRUE(board->Build("battlefield ash bear1 types=creature power=2 toughness=2 ready\n"
                                 "battlefield ash bear2 types=creature power=2 toughness=2 ready\n"
                                 "battlefield moss wall types=creature power=0 toughness=4\n" +
                                 brineLines));
        brine->SetLifeTotalDirect(brineLife);
        duel->GetTurnStructure().EnterStep(VOR::STEP_DECLARE_ATTACKERS);
    }
    // A declaration of the given bears at the player.
    CAIDecision Attack(std::initializer_list<const char*> bears, CPlayer* at)
    {
        CAIDecision decision;
        decision.Reset(ash, duel.get(), CAIDecision::DECLARE_ATTACKS, CAIDecision::STATE_SETTLED);
        for (const char* bear : bears) decision.pairings.push_back({board->Get(bear), CObject::ATTACK_TARGET_PLAYER, at, nullptr});
        return decision;
    }

    std::unique_ptr<VOR::CDuel> duel;
    std::unique_ptr<duel_test::BoardBuilder> board;
    CPlayer* ash = nullptr;
    CPlayer* brine = nullptr;
    CPlayer* moss = nullptr;
};

TEST_F(LethalAttackTest, ABlocklessPlayerTheAttackersCanEndGetsThemAll)
{
    struct Case {
        const char* name;
        std::string brineLines;
        int32_t brineLife;
        bool atBrine; // the searched declaration already sends both bears at Brine
        bool rewritten;
    };
    const Case cases[] = {
        {"nothing to block and 4 life: both bears go at Brine", "", 4, false, true},
        {"a tapped creature blocks nothing", "battlefield brine cub types=creature power=1 toughness=1 tapped\n", 3, false, true},
        {"an untapped creature could block: the search's declaration stands",
         "battlefield brine cub types=creature power=1 toughness=1\n", 3, false, false},
        {"5 life is out of reach", "", 5, false, false},
        {"a declaration that is lethal already stands", "", 4, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeBoard(c.brineLines, c.brineLife);
        CAIDecision decision = c.atBrine ? Attack({"bear1", "bear2"}, brine) : Attack({"bear1", "bear2"}, moss);
        const CAIDecision searched = decision;
        EXPECT_EQ(AI::EnsureLethalAttack(*duel, *ash->GetTeam(), decision), c.rewritten);
        if (!c.rewritten) {
            EXPECT_EQ(decision.pairings, searched.pairings);
            continue;
        }
        ASSERT_EQ(decision.pairings.size(), 2u);
        for (const VOR::AIPairing& pairing : decision.pairings) EXPECT_EQ(pairing.player, brine);
    }
}

// A declaration of another kind is left alone; an attack of one bear elsewhere becomes the lethal
// attack of both.
TEST_F(LethalAttackTest, OnlyAttacksChange)
{
    MakeBoard("", 2);
    CAIDecision decision = Attack({"bear1"}, moss);
    CAIDecision pass = decision;
    pass.kind = CAIDecision::PASS;
    EXPECT_FALSE(AI::EnsureLethalAttack(*duel, *ash->GetTeam(), pass));
    EXPECT_EQ(pass.pairings, decision.pairings);
    ASSERT_TRUE(AI::EnsureLethalAttack(*duel, *ash->GetTeam(), decision));
    ASSERT_EQ(decision.pairings.size(), 2u);
    EXPECT_EQ(decision.pairings[0].player, brine);
    EXPECT_EQ(decision.pairings[1].player, brine);
}

} // namespace
