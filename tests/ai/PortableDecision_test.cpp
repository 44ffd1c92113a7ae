// A decision taken from one duel and made again for another (a search copy's result carried to
// the main duel): its players are found by their place in the duel's set-up, so the second
// player of a two-headed team, who has no seat of their own, is found too; its objects are found by
// their ids, a token's (whose id has the top bit set) as well as a card's.
#include "ai/PortableDecision.h"

#include "rules/duel/AIDecision.h"
#include "rules/duel/Duel.h"
#include "rules/duel/DuelFixture.h"
#include "rules/duel/Player.h"
#include "rules/duel/ZoneContainers.h"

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

TEST_F(PortableDecisionTest, ATokenAttackingOrBlockingIsFoundInTheOtherDuel)
{
    const CardSpecPtr sapling = CDataLoader::Instance()->GetCardByName(L"SAPLING_TOKEN", CARD_LOAD_FULL);
    ASSERT_NE(sapling, nullptr);
    std::unique_ptr<CDuel> from = Build(duel_test::TwoPlayerConfig());
    std::unique_ptr<CDuel> to = Build(duel_test::TwoPlayerConfig());
    ASSERT_NE(from, nullptr);
    ASSERT_NE(to, nullptr);
    // The same tokens in both duels, as a search copy holds the main duel's.
    const auto tokenOf = [&](CDuel& duel, size_t seat) -> CObject* {
        duel.SetRunning(true);
        EXPECT_EQ(duel.PutTokens(1, sapling, duel.GetPlayers()[seat], nullptr, CDuel::TokenAttackTarget{}, false), 1);
        PerformQueuedZoneMoves(duel);
        for (CObject* object : *duel.GetDuelZone(ZONE_BATTLEFIELD))
            if (object->IsToken() && object->GetController() == duel.GetPlayers()[seat]) return object;
        return nullptr;
    };
    CObject* fromToken = tokenOf(*from, 0);
    CObject* toToken = tokenOf(*to, 0);
    ASSERT_NE(fromToken, nullptr);
    ASSERT_NE(toToken, nullptr);
    ASSERT_NE(fromToken->GetId() & CObject::TOKEN_ID_BIT, 0u) << "a token's id reads as a negative number";
    ASSERT_EQ(fromToken->GetId(), toToken->GetId());
    CObject* fromCard = duel_test::FindInLibrary(from->GetPlayers()[1], [](const CObject&) { return true; });
    ASSERT_NE(fromCard, nullptr);
    CObject* toCard = to->FindObjectByKey(static_cast<int32_t>(fromCard->GetId()));
    ASSERT_NE(toCard, nullptr);

    struct Case {
        const char* what;
        CAIDecision::Kind kind;
        AIPairing pairing;
        AIPairing expected;
    };
    CPlayer* fromDefender = from->GetPlayers()[1];
    CPlayer* toDefender = to->GetPlayers()[1];
    const Case cases[] = {
        {"the token attacks", CAIDecision::DECLARE_ATTACKS, {fromToken, 0, fromDefender, nullptr}, {toToken, 0, toDefender, nullptr}},
        {"the token blocks a card", CAIDecision::DECLARE_BLOCKS, {fromToken, 0, nullptr, fromCard}, {toToken, 0, nullptr, toCard}},
        {"a card blocks the token", CAIDecision::DECLARE_BLOCKS, {fromCard, 0, nullptr, fromToken}, {toCard, 0, nullptr, toToken}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CAIDecision decision;
        decision.Reset(from->GetPlayers()[0], from.get(), c.kind, CAIDecision::STATE_SETTLED);
        decision.object = fromToken;
        decision.pairings.push_back(c.pairing);
        AI::CPortableDecision portable;
        portable.Take(decision);
        CAIDecision made;
        ASSERT_TRUE(portable.MakeFor(*to, made));
        EXPECT_EQ(made.object, toToken);
        ASSERT_EQ(made.pairings.size(), 1u);
        EXPECT_EQ(made.pairings[0], c.expected);
    }
}

} // namespace
