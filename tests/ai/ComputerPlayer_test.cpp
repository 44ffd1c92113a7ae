// Computer players' opening hands: the keep table by hand size (lands, payable spells, colours
// capped at the deck's colour count), the mulligans a real hand goes through, and the network
// step that moves a computer player on once its session's timer has run out.
#include "ai/ComputerPlayer.h"

#include "rules/cards/CardTypeSets.h"
#include "rules/cards/ManaCost.h"
#include "rules/duel/Combat.h"
#include "rules/duel/DuelFixture.h"
#include "rules/duel/TurnStructure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using namespace VOR;

// Nothing is built here: a measure written by hand goes straight into KeepsOpeningHand, so a
// failing row points at the keep rule itself and not at how a hand is dealt or counted.
TEST(OpeningHand, KeepTableByHandSize)
{
    struct Case {
        const char* name;
        AI::OpeningHandMeasure hand; // cards, lands, payable, colours
        bool afterMulligan;
        // Caps the colours a hand must show. Six cards with three lands of one colour are refused
        // at 2 and kept at 1; at 0 even a hand showing no colour is kept.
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
        // EXPECT and not ASSERT, so one wrong row does not hide the rows after it.
        EXPECT_EQ(AI::KeepsOpeningHand(c.hand, c.afterMulligan, c.deckColours), c.keep);
    }
}

// Adds nothing to DuelFixture, which supplies Build and the services the tests below change; it
// gives these tests their own suite name.
class ComputerPlayerTest : public duel_test::DuelFixture {};

TEST_F(ComputerPlayerTest, DecidesARealHandAndKeepsWhatTheTableKeeps)
{
    // Different shuffles, so that the decision meets different hands. The checks hold for any hand
    // and expect no particular cards from a seed.
    for (int64_t seed : {1, 2, 3, 4, 5}) {
        SCOPED_TRACE(seed);
        std::unique_ptr<CDuel> duel = Build(duel_test::TwoPlayerConfig());
        ASSERT_NE(duel, nullptr);
        duel->StartGame(true, true, seed);
        CPlayer& player = *duel->GetPlayers()[1];
        // Counted before the decision. A mulligan moves cards between hand and library, so the sum
        // has to stay the same however many are taken.
        const size_t cards = player.GetHand().size() + player.GetLibrary().size();
        const int32_t kept = AI::DecideOpeningHand(player);
        EXPECT_EQ(kept, static_cast<int32_t>(player.GetHand().size()));
        const AI::OpeningHandMeasure hand = AI::MeasureOpeningHand(player);
        // The test does not know whether a mulligan was taken, so it accepts a hand that either
        // form of the rule keeps. Seven cards with two lands, for instance, pass by the first call
        // and would fail the second. Three cards or fewer need no rule.
        EXPECT_TRUE(hand.cards <= 3 || AI::KeepsOpeningHand(hand, true, AI::CountDeckColours(player)) ||
                    AI::KeepsOpeningHand(hand, false, AI::CountDeckColours(player)));
        EXPECT_EQ(player.GetHand().size() + player.GetLibrary().size(), cards) << "mulligans lose no card";
    }
}

// Moves cards of the player's library into the hand: lands, then non-land cards that make mana,
// then other spells, as many of each as asked. False when the library has too few of a kind.
bool dealHand(CPlayer& player, int32_t lands, int32_t sources, int32_t spells)
{
    // Indexed by the kind worked out in the loop: 0 lands, 1 other mana makers, 2 the remaining
    // spells. Each count runs down to zero as cards are moved.
    int32_t wanted[3] = {lands, sources, spells};
    // The loop walks a temporary vector built from the library, because MoveToZone takes cards out
    // of the library while the loop is running.
    for (CObject* card : ObjectVector(player.GetLibrary())) {
        const bool land = card->HasCardType(CARD_TYPE_LAND);
        // Land is tested first, so a land that has a mana ability counts as a land and not as a
        // source.
        const int32_t kind = land ? 0 : card->GetCharacteristics().HasManaAbility() ? 1
                                                                                    : 2;
        // This kind is already complete, so the card stays in the library.
        if (wanted[kind] == 0) continue;
        --wanted[kind];
        card->MoveToZone(ZONE_HAND, &player, -1, 0, false);
    }
    // A count left above zero means the library ran out of that kind. The cards moved until then
    // stay in the hand, so callers assert on the result before using it.
    return wanted[0] == 0 && wanted[1] == 0 && wanted[2] == 0;
}

// A creature that makes mana is a spell: it needs a land to be cast, so it does not count as one.
TEST_F(ComputerPlayerTest, OnlyLandsCountAsTheHandsMana)
{
    struct Case {
        const char* name;
        int32_t lands, sources, spells;
        bool afterMulligan;
        // Equal to lands in every row, whatever sources says: one land and one mana creature must
        // measure 1, not 2.
        int32_t measuredLands;
        bool keep;
    } cases[] = {
        {"five cards, a mana creature and no land", 0, 1, 4, false, 0, false},
        {"five cards, neither lands nor mana makers", 0, 0, 5, false, 0, false},
        {"five cards, one land and a mana creature", 1, 1, 3, false, 1, true},
        {"seven cards, two lands and a mana creature", 2, 1, 4, false, 2, false},
        {"seven cards after a mulligan, two lands and a mana creature", 2, 1, 4, true, 2, true},
        {"seven cards, three lands", 3, 0, 4, false, 3, true},
        {"seven cards, six lands and a mana creature", 6, 1, 0, true, 6, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new duel for every row, since dealHand changes both the hand and the library.
        std::unique_ptr<CDuel> duel = Build(duel_test::TwoPlayerConfig());
        ASSERT_NE(duel, nullptr);
        CPlayer& player = *duel->GetPlayers()[0]; // the red-green deck, which has a mana creature
        // StartGame is not called here, so no opening hand has been drawn. The cards dealt next
        // are the whole hand, which the count of cards below relies on.
        ASSERT_TRUE(player.GetHand().empty());
        ASSERT_TRUE(dealHand(player, c.lands, c.sources, c.spells));
        const AI::OpeningHandMeasure hand = AI::MeasureOpeningHand(player);
        EXPECT_EQ(hand.cards, c.lands + c.sources + c.spells);
        EXPECT_EQ(hand.lands, c.measuredLands);
        if (c.lands == 0) {
            EXPECT_EQ(hand.colours, 0) << "no land gives no colour";
            // Counted from the cards themselves, since which spells dealHand finds depends on the
            // order of the library.
            int32_t free = 0;
            for (const CObject* card : player.GetHand())
                if (card->GetCharacteristics().GetManaCost().GetConvertedTotal() == 0) ++free;
            EXPECT_EQ(hand.payable, free) << "without lands only what costs nothing is payable";
        }
        const int32_t deckColours = AI::CountDeckColours(player);
        // Colours and payable spells are the hand's own; the land count alone decides these cases.
        AI::OpeningHandMeasure enough = hand;
        // Raised to the least that cannot cause a refusal. Two lands of one colour in a two-colour
        // deck would measure 1 colour and be raised to 2, leaving the land count to decide.
        enough.payable = std::max(hand.payable, 1);
        enough.colours = std::max(hand.colours, deckColours);
        EXPECT_EQ(AI::KeepsOpeningHand(enough, c.afterMulligan, deckColours), c.keep);
    }
}

TEST_F(ComputerPlayerTest, AHandWithoutLandsIsSentBackWhateverMakesMana)
{
    // Both rounds deal five cards without a land: five spells, then one mana maker and four
    // spells.
    for (int32_t sources : {0, 1}) {
        SCOPED_TRACE(sources);
        std::unique_ptr<CDuel> duel = Build(duel_test::TwoPlayerConfig());
        ASSERT_NE(duel, nullptr);
        CPlayer& player = *duel->GetPlayers()[0];
        ASSERT_TRUE(dealHand(player, 0, sources, 5 - sources));
        // The returned size is not needed, because the hand is measured again afterwards.
        AI::DecideOpeningHand(player);
        const AI::OpeningHandMeasure kept = AI::MeasureOpeningHand(player);
        // Two outcomes are right: mulligans found a land, or they brought the hand down to three
        // cards, which are kept without one.
        EXPECT_TRUE(kept.cards <= 3 || kept.lands > 0) << kept.cards << " cards kept with no land";
    }
}

// A session whose step timers the test sets.
class TimedNetwork : public CHeadlessNetwork {
public:
    int32_t RunLevel() const override { return RUN_LEVEL_IN_GAME; }
    int32_t GetSlotKind(int32_t) const override { return 0; }
    // One timer at a time reads as run out, so a test can show which timer a step listens to.
    bool TimerHasExpired(int32_t timer) const override { return timer == expired; }
    // Records the call instead of sending it, in order, so that a test can check both how many
    // were sent and what they said.
    void SendContinue(int32_t, int32_t step, const CPlayer&, bool flag) override { continues.push_back({step, flag}); }
    // Stands for the client's role: with it set, the seat's own finishing has to wait for the
    // host.
    bool HoldsBackMoves() const override { return client; }
    int32_t expired = -1;
    bool client = false;
    std::vector<std::pair<int32_t, bool>> continues; // step, finished flag
};

// A seat of this machine finished on the timer tells its peers: the host finishes it and sends
// its Continue; a client sends its Continue and leaves the finishing to the host's answer.
TEST_F(ComputerPlayerTest, ASeatFinishedOnTheTimerSendsItsContinue)
{
    struct Case {
        const char* what;
        bool client;
        TurnStep step;
        // Whether the seat is finished on this machine right after the call. The Continue is
        // expected in all four rows; this is what separates host from client.
        bool passedHere;
    };
    const Case cases[] = {
        {"the host's main phase", false, STEP_MAIN_1, true},
        {"a client's main phase", true, STEP_MAIN_1, false},
        {"the host's attack", false, STEP_DECLARE_ATTACKERS, true},
        {"a client's attack", true, STEP_DECLARE_ATTACKERS, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TimedNetwork network;
        network.client = c.client;
        services.network = &network;
        // Declared after the network, so the duel is destroyed first, even when an ASSERT leaves
        // the test early.
        std::unique_ptr<CDuel> duel = Build(duel_test::TwoPlayerConfig());
        ASSERT_NE(duel, nullptr);
        CPlayer& ash = *duel->GetPlayers()[0];
        ash.SetKind(PLAYER_KIND_COMPUTER);
        duel->GetTurnStructure().EnterStep(c.step);
        const bool attack = c.step == STEP_DECLARE_ATTACKERS;
        if (attack) {
            // The declaration alone (the seat's main phase passed already).
            ash.SetPassed(true);
            // The combat state and the player's own mode are both set by hand. The assertion below
            // then proves that the seat could finish, so a failure later is not due to the setup.
            duel->GetCombat().SetState(COMBAT_STATE_DECLARING_ATTACKERS);
            ash.SetDeclarationMode(COMBAT_STATE_DECLARING_ATTACKERS);
            ASSERT_TRUE(ash.CanFinishDeclaringAttackers(false));
        } else {
            ASSERT_TRUE(ash.CanFinishMain());
        }
        network.expired = attack ? INetworkServices::TIMER_ATTACKS : INetworkServices::TIMER_STEP;
        // Read before the call, so that the expected value is the step the seat was in even if the
        // call moves the duel on.
        const int32_t step = int32_t(duel->GetTurnStructure().GetStep());
        AI::AdvanceNetworkComputerPlayer(ash);
        // Must stop the test on failure, since the next lines index the first entry. It also
        // catches a Continue sent twice.
        ASSERT_EQ(network.continues.size(), 1u);
        EXPECT_EQ(network.continues[0].first, step);
        EXPECT_EQ(network.continues[0].second, attack) << "a declaration's Continue finishes it";
        // In the attack rows HasPassed was set to true during setup and would prove nothing, so
        // the cleared declaration mode is what shows the finish.
        const bool passed = attack ? ash.GetDeclarationMode() == COMBAT_STATE_NONE : ash.HasPassed();
        EXPECT_EQ(passed, c.passedHere);
        duel.reset();
    }
}

// One duel goes through three calls in turn: the wrong timer, the right timer, and then a seat
// that is no longer a computer's.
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
    // The call before cleared the mode, so it is set again; otherwise there would be no open
    // declaration to be left alone.
    ash.SetDeclarationMode(COMBAT_STATE_DECLARING_ATTACKERS);
    network.expired = INetworkServices::TIMER_STEP;
    AI::AdvanceNetworkComputerPlayer(ash);
    EXPECT_EQ(ash.GetDeclarationMode(), COMBAT_STATE_DECLARING_ATTACKERS);
}

} // namespace
