// Computer players' opening hands: the keep table by hand size (lands, payable spells, colours
// capped at the deck's colour count), the mulligans a real hand goes through, and the network
// step that moves a computer player on once its session's timer has run out.
#include "ai/ComputerPlayer.h"

#include "rules/duel/Combat.h"
#include "rules/duel/DuelFixture.h"
#include "rules/duel/TurnStructure.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace VOR;

TEST(OpeningHand, KeepTableByHandSize)
{
    struct Case {
        const char* name;
        AI::OpeningHandMeasure hand; // cards, lands, payable, colours
        bool afterMulligan;
        int32_t deckColours;
        bool keep;
    } cases[] = {
        {"three cards are always kept", {3, 0, 0, 0}, false, 2, true},
        {"four cards need a land", {4, 0, 0, 0}, false, 2, false},
        {"four cards with one land of one colour", {4, 1, 0, 1}, false, 2, true},
        {"five cards with five lands", {5, 5, 0, 1}, false, 2, false},
        {"six cards need two colours", {6, 3, 0, 1}, false, 2, false},
        {"six cards of a one-colour deck need one", {6, 3, 0, 1}, false, 1, true},
        {"seven, first look, two lands", {7, 2, 1, 2}, false, 2, false},
        {"seven after a mulligan, two lands", {7, 2, 1, 2}, true, 2, true},
        {"seven after a mulligan, five lands", {7, 5, 1, 2}, true, 2, true},
        {"seven after a mulligan, six lands", {7, 6, 1, 2}, true, 2, false},
        {"seven without a payable spell", {7, 3, 0, 2}, false, 2, false},
        {"seven, first look, three lands and a spell", {7, 3, 1, 2}, false, 2, true},
        {"eight cards, six lands, three colours", {8, 6, 1, 3}, false, 3, true},
        {"eight cards, seven lands", {8, 7, 1, 3}, false, 3, false},
        {"eight cards of a two-colour deck", {8, 4, 1, 2}, false, 2, true},
        {"eight cards, two colours of three", {8, 4, 1, 2}, false, 5, false},
        {"a deck without colours asks none", {6, 2, 0, 0}, false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AI::KeepsOpeningHand(c.hand, c.afterMulligan, c.deckColours), c.keep);
    }
}

class ComputerPlayerTest : public duel_test::DuelFixture {};

TEST_F(ComputerPlayerTest, DecidesARealHandAndKeepsWhatTheTableKeeps)
{
    for (int64_t seed : {1, 2, 3, 4, 5}) {
        SCOPED_TRACE(seed);
        std::unique_ptr<CDuel> duel = Build(duel_test::TwoPlayerConfig());
        ASSERT_NE(duel, nullptr);
        duel->StartGame(true, true, seed);
        CPlayer& player = *duel->GetPlayers()[1];
        const size_t cards = player.GetHand().size() + player.GetLibrary().size();
        const int32_t kept = AI::DecideOpeningHand(player);
        EXPECT_EQ(kept, static_cast<int32_t>(player.GetHand().size()));
        const AI::OpeningHandMeasure hand = AI::MeasureOpeningHand(player);
        EXPECT_TRUE(hand.cards <= 3 || AI::KeepsOpeningHand(hand, true, AI::CountDeckColours(player)) ||
                    AI::KeepsOpeningHand(hand, false, AI::CountDeckColours(player)));
        EXPECT_EQ(player.GetHand().size() + player.GetLibrary().size(), cards) << "mulligans lose no card";
    }
}

// A session whose step timers the test sets.
class TimedNetwork : public CHeadlessNetwork {
public:
    int32_t RunLevel() const override { return RUN_LEVEL_IN_GAME; }
    int32_t GetSlotKind(int32_t) const override { return 0; }
    bool TimerHasExpired(int32_t timer) const override { return timer == expired; }
    int32_t expired = -1;
};

TEST_F(ComputerPlayerTest, NetworkStepsFinishOnceTheTimerRunsOut)
{
    TimedNetwork network;
    services.network = &network;
    std::unique_ptr<CDuel> duel = Build(duel_test::TwoPlayerConfig());
    ASSERT_NE(duel, nullptr);
    CPlayer& ash = *duel->GetPlayers()[0];
    ash.SetKind(PLAYER_KIND_COMPUTER);
    duel->GetTurnStructure().EnterStep(STEP_DECLARE_ATTACKERS);
    duel->GetCombat().SetState(COMBAT_STATE_DECLARING_ATTACKERS);
    ash.SetDeclarationMode(COMBAT_STATE_DECLARING_ATTACKERS);
    ASSERT_TRUE(ash.CanFinishDeclaringAttackers(false));

    network.expired = INetworkServices::TIMER_BLOCKS; // not this step's timer
    AI::AdvanceNetworkComputerPlayer(ash);
    EXPECT_EQ(ash.GetDeclarationMode(), COMBAT_STATE_DECLARING_ATTACKERS);
    network.expired = INetworkServices::TIMER_ATTACKS;
    AI::AdvanceNetworkComputerPlayer(ash);
    EXPECT_EQ(ash.GetDeclarationMode(), COMBAT_STATE_NONE);

    // A human's flow is its own.
    ash.SetKind(PLAYER_KIND_LOCAL_HUMAN);
    ash.SetDeclarationMode(COMBAT_STATE_DECLARING_ATTACKERS);
    network.expired = INetworkServices::TIMER_STEP;
    AI::AdvanceNetworkComputerPlayer(ash);
    EXPECT_EQ(ash.GetDeclarationMode(), COMBAT_STATE_DECLARING_ATTACKERS);
}

} // namespace
