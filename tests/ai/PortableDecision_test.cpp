// A decision taken from one duel and made again for another (a search copy's result carried to
// the main duel): its players are found by their place in the duel's set-up, so the second
// player of a two-headed team, who has no seat of their own, is found too.
#include "ai/PortableDecision.h"

#include "rules/duel/AIDecision.h"
#include "rules/duel/Duel.h"
#include "rules/duel/DuelFixture.h"
#include "rules/duel/Player.h"

#include <gtest/gtest.h>

namespace {

using namespace VOR;

class PortableDecisionTest : public duel_test::DuelFixture {};

TEST_F(PortableDecisionTest, EveryPlayerOfATwoHeadedDuelIsFoundInTheOtherDuel)
{
    std::unique_ptr<CDuel> from = Build(duel_test::TwoHeadedConfig());
    std::unique_ptr<CDuel> to = Build(duel_test::TwoHeadedConfig());
    ASSERT_NE(from, nullptr);
    ASSERT_NE(to, nullptr);
    ASSERT_EQ(from->GetPlayers().size(), 4u);
    const auto counterpart = [&](const CPlayer* player) {
        for (CPlayer* each : to->GetPlayers())
            if (each->GetName() == player->GetName()) return each;
        return static_cast<CPlayer*>(nullptr);
    };
    int32_t unseated = 0;
    for (CPlayer* deciding : from->GetPlayers()) {
        unseated += from->GetSeat(deciding->GetSeatIndex()) == nullptr;
        // An attack by this player on each other player, decided and carried out by it.
        for (CPlayer* attacked : from->GetPlayers()) {
            if (attacked->GetTeam() == deciding->GetTeam()) continue;
            CAIDecision decision;
            decision.Reset(deciding, from.get(), CAIDecision::DECLARE_ATTACKS, CAIDecision::STATE_SETTLED);
            decision.actingPlayer = deciding;
            decision.pairings.push_back({nullptr, 0, attacked, nullptr});
            AI::CPortableDecision portable;
            portable.Take(decision);
            CAIDecision made;
            ASSERT_TRUE(portable.MakeFor(*to, made)) << "every player is found";
            EXPECT_EQ(made.duel, to.get());
            EXPECT_EQ(made.decidingPlayer, counterpart(deciding));
            EXPECT_EQ(made.actingPlayer, counterpart(deciding));
            ASSERT_EQ(made.pairings.size(), 1u);
            EXPECT_EQ(made.pairings[0].player, counterpart(attacked));
        }
    }
    EXPECT_EQ(unseated, 2) << "the second player of each team sits in no seat";
}

} // namespace
