// What a player declares and when it may: finishing attack and block declarations (the error bits
// of a pressed finish, the repair of an automatic one), passing from the main phase with hint 1,
// starting and cancelling an interrupt, the idle test, the playable-action cache, untap, the
// hand-over to the computer opponent with its debug line, and the attack and block controllers
// of "__PlayerCharacteristics".
#include "engine/script/LuaTestUtil.h"
#include "engine/system/Console.h"
#include "rules/cards/CardTypeSets.h"
#include "rules/duel/Combat.h"
#include "rules/duel/DuelFixture.h"
#include "rules/duel/Query.h"
#include "rules/duel/QueryPool.h"
#include "rules/duel/ScriptSystem.h"
#include "rules/duel/Stack.h"
#include "rules/duel/StateBasedActions.h"
#include "rules/duel/TurnStructure.h"
#include "tests/rules/duel/BoardBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace VOR;

// Event sink that both steers and records. Consider answers true for the one kind held in
// vetoKind, which the duel takes as a refusal; with the starting value -1 the tests' events go
// through. Fire notes the kinds in the order they happened, so a test can count them after an
// action.
class CountingEvents : public IDuelEvents {
public:
    bool Consider(CDuel&, const DuelEvent& event) override { return event.kind == vetoKind; }
    void Fire(CDuel&, const DuelEvent& event) override { fired.push_back(event.kind); }
    int32_t vetoKind = -1;
    std::vector<int32_t> fired;
};

// A network game in which every player has a participant.
class InGameNetwork : public CHeadlessNetwork {
public:
    int32_t RunLevel() const override { return RUN_LEVEL_IN_GAME; }
    int32_t GetSlotKind(int32_t) const override { return 0; }
};

// Fixture for a two-player duel in which Ash holds the turn. The duel owns both players, so ash
// and brine are valid only until the next Make or until duel is reset. Tests that need other
// services must install them between SetUp and Make.
class PlayerDeclarationsTest : public duel_test::DuelFixture {
protected:
    // The base set-up goes first, so that the pointer to this fixture's events replaces whatever
    // it put there.
    void SetUp() override
    {
        DuelFixture::SetUp();
        services.events = &events;
    }
    // Kept out of SetUp so that a test can still change the services or build several duels in a
    // row. It returns nothing and leaves its results in members, because the ASSERT macros work
    // only in functions without a return value.
    void Make()
    {
        duel = Build(duel_test::TwoPlayerConfig());
        ASSERT_NE(duel, nullptr);
        ash = duel->GetPlayers()[0];
        brine = duel->GetPlayers()[1];
        // Many expectations rest on it being Ash's turn, such as Brine's lands staying tapped in
        // the turn-bound untap.
        ASSERT_EQ(duel->GetActiveTeam(), ash->GetTeam());
    }
    // Moves the first library card that passes the test to the given zone and returns it. The
    // result is null when no card matches or when the card did not end in that zone, so callers
    // check it. The loop is left right after the move, because the library being walked has then
    // lost a card.
    template <class Test>
    CObject* FromLibrary(CPlayer* player, int32_t zone, Test test)
    {
        for (CObject* card : player->GetLibrary()) {
            if (!test(*card)) continue;
            card->MoveToZone(static_cast<ZoneNumber>(zone), player, -1, 0, false);
            // The queued moves are carried out before the zone is read; otherwise the comparison
            // below could still see the card in the library.
            PerformQueuedZoneMoves(*duel);
            return card->GetZone() == zone ? card : nullptr;
        }
        return nullptr;
    }
    // Clears summoning sickness so that the creature can attack in the turn it arrived. A null
    // from FromLibrary is passed on for the test to catch.
    CObject* Creature(CPlayer* player)
    {
        CObject* creature = FromLibrary(player, ZONE_BATTLEFIELD, [](const CObject& c) { return c.HasCardType(CARD_TYPE_CREATURE); });
        if (creature) creature->SetSummoningSick(false);
        return creature;
    }
    CObject* Land(CPlayer* player, int32_t zone)
    {
        return FromLibrary(player, zone, [](const CObject& c) { return c.HasCardType(CARD_TYPE_LAND); });
    }

    // Declared ahead of duel on purpose to keep: members are destroyed in reverse order, so the
    // sink outlives the duel that reports to it.
    CountingEvents events;
    std::unique_ptr<CDuel> duel;
    CPlayer* ash = nullptr;
    CPlayer* brine = nullptr;
};

// Runs both ways of finishing on the same faulty declaration. The argument true stands for the
// player's own press, which may be refused; false finishes on the player's behalf and has to end
// with a legal declaration.
TEST_F(PlayerDeclarationsTest, AttackFinishShowsTheErrorOrRepairs)
{
    Make();
    CObject* attacker = Creature(ash);
    ASSERT_NE(attacker, nullptr);
    duel->GetTurnStructure().EnterStep(STEP_DECLARE_ATTACKERS);
    ASSERT_EQ(duel->GetTurnStructure().GetStep(), STEP_DECLARE_ATTACKERS);
    attacker->GetCharacteristics().SetCharacteristic(CHARACTERISTIC_MUST_ATTACK, true);
    // Mode 1 is an open attack declaration and mode 2, in the block tests, an open block
    // declaration. Mode 0 means that nothing is left to declare.
    ash->SetDeclarationMode(1);

    // Pressed with a creature that must attack left out: error bit 24, the declaration stays open.
    ash->FinishDeclaringAttackers(true);
    EXPECT_NE(ash->GetReasonMask()[1] & CPlayer::REASON_ILLEGAL_ATTACK, 0u);
    EXPECT_EQ(ash->GetDeclarationMode(), 1);
    // The refused press still counts as having declared, although the mode stays open.
    EXPECT_TRUE(ash->HasDeclared());

    // The automatic finish declares the attack for the player instead.
    ash->FinishDeclaringAttackers(false);
    EXPECT_TRUE(duel->GetCombat().IsAttacking(attacker));
    EXPECT_EQ(ash->GetDeclarationMode(), 0);

    // A legal declaration finishes at once.
    ash->SetDeclarationMode(1);
    // The mask is emptied first so that the zero expected below speaks for this finish alone and
    // not for the refused press. The creature that must attack is attacking by now, which makes
    // the declaration legal.
    ash->ClearReasonMask();
    ash->FinishDeclaringAttackers(true);
    EXPECT_EQ(ash->GetDeclarationMode(), 0);
    EXPECT_EQ(ash->GetReasonMask()[1], 0u);
}

TEST_F(PlayerDeclarationsTest, BlockFinishShowsTheErrorOrRepairs)
{
    Make();
    CObject* attacker = Creature(ash);
    CObject* blocker = Creature(brine);
    ASSERT_NE(attacker, nullptr);
    ASSERT_NE(blocker, nullptr);
    duel->GetTurnStructure().EnterStep(STEP_DECLARE_BLOCKERS);
    CCombat& combat = duel->GetCombat();
    attacker->DeclareAttackOnPlayer(brine, false);
    blocker->DeclareBlocker(attacker, false);
    // Set only after the block has been declared, so a block that already stands turns illegal and
    // the finish itself has to notice it.
    blocker->GetCharacteristics().SetCharacteristic(CHARACTERISTIC_CANT_BLOCK, true);
    brine->SetDeclarationMode(2);

    brine->FinishDeclaringBlockers(true);
    EXPECT_NE(brine->GetReasonMask()[1] & CPlayer::REASON_ILLEGAL_BLOCK, 0u);
    EXPECT_EQ(brine->GetDeclarationMode(), 2);

    // The repair works in the opposite direction from the attack test: there a missing attacker
    // was added, here a forbidden blocker is removed.
    brine->FinishDeclaringBlockers(false);
    EXPECT_FALSE(combat.IsBlocking(blocker)) << "the illegal block is withdrawn";
    EXPECT_EQ(brine->GetDeclarationMode(), 0);
}

// Requirements on the block declaration as a whole: refused when the player finishes it,
// repaired when it is finished for the player.
TEST_F(PlayerDeclarationsTest, LureStyleRequirementsOfTheWholeBlock)
{
    // A row gives a board, the blocks entered by hand, the verdict on a pressed finish and the
    // blocks after an automatic one. In the first row x blocks other while y stands idle, so the
    // press is refused. The repair leaves x where it is and sends only y to the lure, which gives
    // "other lure".
    struct Case {
        const char* name;
        const char* board; // "lure" attacks brine; blocks are "blocker>attacker"
        const char* blocks;
        // True when the pressed finish must leave the illegal-block bit clear. In such rows
        // afterRepair repeats the blocks that were entered, because there is nothing to repair.
        bool stands;
        const char* afterRepair; // each blocker's attacker, "-" for none, in the order x y
    } cases[] = {
        {"every creature must block the lure", "battlefield ash lure types=creature power=1 toughness=1 keywords=41\n"
                                               "battlefield ash other types=creature power=1 toughness=1\n"
                                               "battlefield brine x types=creature power=1 toughness=1\nbattlefield brine y types=creature power=1 toughness=1",
         "x>other", false, "other lure"},
        {"the lure met by everyone", "battlefield ash lure types=creature power=1 toughness=1 keywords=41\n"
                                     "battlefield brine x types=creature power=1 toughness=1\nbattlefield brine y types=creature power=1 toughness=1",
         "x>lure y>lure", true, "lure lure"},
        {"a flier lures only those that can block it",
         "battlefield ash lure types=creature power=1 toughness=1 keywords=41,flying\n"
         "battlefield brine x types=creature power=1 toughness=1\nbattlefield brine y types=creature power=1 toughness=1 keywords=reach",
         "", false, "- lure"},
        {"must be blocked if able", "battlefield ash lure types=creature power=1 toughness=1 keywords=40\n"
                                    "battlefield brine x types=creature power=1 toughness=1\nbattlefield brine y types=creature power=1 toughness=1 tapped",
         "", false, "lure -"},
        {"must be blocked, and is", "battlefield ash lure types=creature power=1 toughness=1 keywords=40\n"
                                    "battlefield brine x types=creature power=1 toughness=1\nbattlefield brine y types=creature power=1 toughness=1",
         "y>lure", true, "- lure"},
        {"two blockers or none", "battlefield ash lure types=creature power=1 toughness=1 keywords=42\n"
                                 "battlefield brine x types=creature power=1 toughness=1\nbattlefield brine y types=creature power=1 toughness=1",
         "x>lure", false, "- -"},
        {"two blockers", "battlefield ash lure types=creature power=1 toughness=1 keywords=42\n"
                         "battlefield brine x types=creature power=1 toughness=1\nbattlefield brine y types=creature power=1 toughness=1",
         "x>lure y>lure", true, "lure lure"},
    };
    // Rows are independent: a new duel with new players and a new board is made for each, so no
    // blocks or reason bits carry over.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make();
        duel->GetTurnStructure().EnterStep(STEP_DECLARE_BLOCKERS);
        duel_test::BoardBuilder board(*duel);
        ASSERT_TRUE(board.Build(c.board));
        // The board settles first: the keywords its lines give last through the pass.
        duel->SetRunning(true);
        duel->GetStateBasedActions().Process();
        // Only the first row has a second attacker, hence the test for the label before it is
        // used.
        for (const char* label : {"lure", "other"})
            if (board.Has(label)) board.Get(label)->DeclareAttackOnPlayer(brine, false);
        // Pairs are separated by spaces and split at '>'. For "x>lure" the mark is at index 1, so
        // the blocker is "x" and the attacker is the text from index 2, "lure". An empty string
        // yields no pair and leaves Brine without blocks.
        std::istringstream pairs(c.blocks);
        for (std::string pair; pairs >> pair;) {
            const size_t at = pair.find('>');
            board.Get(pair.substr(0, at))->DeclareBlocker(board.Get(pair.substr(at + 1)), false);
        }
        brine->SetDeclarationMode(2);
        brine->ClearReasonMask();
        brine->FinishDeclaringBlockers(true);
        // Both sides are truth values: the bit being clear has to agree with the verdict of the
        // row.
        EXPECT_EQ((brine->GetReasonMask()[1] & CPlayer::REASON_ILLEGAL_BLOCK) == 0, c.stands);
        // Also called when the press was accepted, and then it must not disturb the blocks. Where
        // the press was refused it may add blockers, as for the lure, or take them back: a lone x
        // against an attacker needing two gives "- -", although y would be free to join.
        brine->FinishDeclaringBlockers(false);
        EXPECT_EQ(brine->GetDeclarationMode(), 0);
        std::string after;
        // Turns the blocks back into text in the fixed order x, y. The name stays "-" unless the
        // blocked attacker is one of the labelled creatures, and the space is put in only before
        // the second name.
        for (const char* label : {"x", "y"}) {
            const CObject* attacker = board.Get(label)->GetFirstBlockedAttacker();
            std::string name = "-";
            for (const char* a : {"lure", "other"})
                if (board.Has(a) && board.Get(a) == attacker) name = a;
            after += (after.empty() ? "" : " ") + name;
        }
        EXPECT_EQ(after, c.afterRepair);
        // Freed here because the assignment in Make builds the new duel first and drops the old
        // one afterwards; without this line two duels would exist side by side for a moment.
        duel.reset();
    }
}

// Checks a requirement that depends on the whole attack, since the same creature is refused by
// itself and accepted in company.
TEST_F(PlayerDeclarationsTest, AnAttackerThatCannotAttackAloneIsTakenBack)
{
    Make();
    duel_test::BoardBuilder board(*duel);
    ASSERT_TRUE(board.Build("battlefield ash shy types=creature ready keywords=38\n"
                            "battlefield ash bold types=creature ready"));
    duel->GetTurnStructure().EnterStep(STEP_DECLARE_ATTACKERS);
    board.Get("shy")->DeclareAttackOnPlayer(brine, false);
    ash->SetDeclarationMode(1);
    ash->FinishDeclaringAttackers(true);
    EXPECT_NE(ash->GetReasonMask()[1] & CPlayer::REASON_ILLEGAL_ATTACK, 0u);
    // Bold is ready and not attacking, yet the expected repair is to withdraw shy, not to find it
    // a companion.
    ash->FinishDeclaringAttackers(false);
    EXPECT_FALSE(board.Get("shy")->IsAttacking());

    // The repair has taken shy back, so both creatures are declared afresh and the mode is opened
    // again.
    board.Get("shy")->DeclareAttackOnPlayer(brine, false);
    board.Get("bold")->DeclareAttackOnPlayer(brine, false);
    ash->SetDeclarationMode(1);
    ash->ClearReasonMask();
    ash->FinishDeclaringAttackers(true);
    EXPECT_EQ(ash->GetDeclarationMode(), 0) << "with company it may attack";
}

// When no block was possible, only the automatic finish tells the player why. A player who pressed
// the button has decided for itself and gets no hint.
TEST_F(PlayerDeclarationsTest, AutomaticBlockFinishExplainsWhyNothingCouldBlock)
{
    Make();
    CObject* attacker = Creature(ash);
    ASSERT_NE(attacker, nullptr);
    duel->GetTurnStructure().EnterStep(STEP_DECLARE_BLOCKERS);
    attacker->GetCharacteristics().SetCharacteristic(CHARACTERISTIC_FLYING, true);
    attacker->GetCharacteristics().SetCharacteristic(CHARACTERISTIC_FEAR, true);
    // Entered straight into the combat; the attacker has two evasion abilities, which is what lets
    // two different hints appear below.
    duel->GetCombat().AddAttacker(attacker);
    ASSERT_FALSE(duel->GetCombat().CanPlayerBlock(brine)) << "Brine controls no creature";

    brine->SetDeclarationMode(2);
    brine->FinishDeclaringBlockers(true);
    EXPECT_FALSE(brine->HasShownHint(3));
    EXPECT_FALSE(brine->HasShownHint(4));

    // Opened again so that the second finish has a declaration to end. The hints were checked as
    // unshown just before, so they can come only from this call.
    brine->SetDeclarationMode(2);
    brine->FinishDeclaringBlockers(false);
    EXPECT_TRUE(brine->HasShownHint(3));
    EXPECT_TRUE(brine->HasShownHint(4));
    // Hints are given for reasons that apply to the attackers, not as a complete set.
    EXPECT_FALSE(brine->HasShownHint(5));
    EXPECT_EQ(brine->GetDeclarationMode(), 0);
}

// A hint costs one press: the first FinishMain shows it and returns without passing, and the
// second passes because the hint counts as shown.
TEST_F(PlayerDeclarationsTest, PassingFromTheSecondMainPhaseHintsAtTheLandFirst)
{
    Make();
    ASSERT_NE(Land(ash, ZONE_HAND), nullptr);
    CTurnStructure& turn = duel->GetTurnStructure();
    turn.EnterStep(STEP_MAIN_2);
    // Starts from a known state, so that the flag seen later was set by FinishMain.
    ash->SetPassed(false);
    ASSERT_TRUE(ash->CanFinishMain());

    ash->FinishMain();
    EXPECT_TRUE(ash->HasShownHint(1));
    EXPECT_FALSE(ash->HasPassed()) << "the first press only shows the hint";

    ash->FinishMain();
    EXPECT_TRUE(ash->HasPassed());
    // Passing by one's own press must stay distinguishable from being passed along automatically.
    EXPECT_FALSE(ash->PassedAutomatically());
    EXPECT_FALSE(ash->CanFinishMain()) << "a player who passed cannot pass again";

    // The other team may not pass on in Ash's main phase.
    EXPECT_FALSE(brine->CanFinishMain());
}

// The argument says whether the finish was automatic. Once a player has finished, a later call
// must not rewrite how it happened, so true stays although false follows.
TEST_F(PlayerDeclarationsTest, MarkFinishedKeepsTheFirstSwitch)
{
    Make();
    ash->SetPassed(false);
    ash->MarkFinished(true);
    ash->MarkFinished(false);
    EXPECT_TRUE(ash->HasPassed());
    EXPECT_TRUE(ash->PassedAutomatically());
}

// The argument of Interrupt chooses the direction: false takes the interrupt, true gives it up.
// Taking it makes the player the single holder, which blocks the other player from interrupting
// and from cancelling on the holder's behalf.
TEST_F(PlayerDeclarationsTest, InterruptBeginsAndIsCancelled)
{
    Make();
    CTurnStructure& turn = duel->GetTurnStructure();
    turn.EnterStep(STEP_MAIN_1);
    // Opened by hand, since the test drives the step directly; the check that follows confirms
    // that Brine may interrupt before anything else is tried.
    turn.OpenInterruptWindow();
    ASSERT_TRUE(brine->CanInterrupt(false));
    EXPECT_FALSE(brine->CanCancelInterrupt()) << "nothing to cancel yet";

    brine->Interrupt(false);
    EXPECT_EQ(turn.GetInterruptHolder(), brine);
    EXPECT_TRUE(brine->HasShownHint(20));
    EXPECT_FALSE(ash->CanCancelInterrupt()) << "only the holder cancels";
    EXPECT_FALSE(ash->CanInterrupt(false)) << "one holder at a time";
    ASSERT_TRUE(brine->CanCancelInterrupt());

    brine->Interrupt(true);
    EXPECT_EQ(turn.GetInterruptHolder(), nullptr);

    // A player out of the game may do neither.
    brine->SetOutOfTheGame(true);
    EXPECT_FALSE(brine->CanInterrupt(false));
}

// Uses CanInterrupt as the probe. It is true at first, false while something is pending, and true
// again after the decision is removed, so the refusals can be put down to the pending item.
TEST_F(PlayerDeclarationsTest, IdleTestHoldsWhileAnyPlayerDecides)
{
    Make();
    CTurnStructure& turn = duel->GetTurnStructure();
    turn.EnterStep(STEP_MAIN_1);
    turn.OpenInterruptWindow();
    ASSERT_TRUE(brine->CanInterrupt(false));
    CObject* land = Land(ash, ZONE_HAND);
    ASSERT_NE(land, nullptr);

    // A front decision with a source object of any player makes the duel not idle.
    DecisionRecord record;
    record.kind = 9; // never stepped: it stays in front
    record.source = land;
    ash->QueueDecisionRecord(record);
    EXPECT_FALSE(brine->CanInterrupt(false));
    EXPECT_FALSE(brine->CanFinishDeclaringBlockers(false));
    EXPECT_TRUE(brine->HasAnyPlayableAction()) << "a busy duel always leaves something to answer";
    // The answer given while the duel is busy must not be stored; otherwise it would still be
    // returned after the decision had gone.
    EXPECT_FALSE(brine->IsPlayableActionCacheValid());
    ash->PopFrontDecision();
    EXPECT_TRUE(brine->CanInterrupt(false));

    // The duel's presentation pause holds it as well.
    duel->StartPresentationPause(CDuel::PAUSE_PLAIN);
    EXPECT_FALSE(brine->CanInterrupt(false));
}

// The cached answer changes only after an invalidation, so code that alters what a player can do
// has to invalidate it or the old answer is returned.
TEST_F(PlayerDeclarationsTest, PlayableActionsAreCachedUntilInvalidated)
{
    Make();
    CTurnStructure& turn = duel->GetTurnStructure();
    turn.EnterStep(STEP_MAIN_1);
    ASSERT_NE(Land(ash, ZONE_HAND), nullptr);

    ash->InvalidatePlayableActionCache();
    EXPECT_TRUE(ash->HasAnyPlayableAction()) << "a land may be played";
    EXPECT_TRUE(ash->IsPlayableActionCacheValid());
    EXPECT_FALSE(brine->HasAnyPlayableAction()) << "not Brine's turn";

    // With one land played, the land in hand is no longer playable. The first question still
    // returns the stored true, and only the one after the invalidation sees the change.
    ash->SetLandsPlayed(1);
    EXPECT_TRUE(ash->HasAnyPlayableAction()) << "the cached answer stands";
    ash->InvalidatePlayableActionCache();
    EXPECT_FALSE(ash->HasAnyPlayableAction());

    // A creature spell counts once its player can pay for it.
    CObject* creature = FromLibrary(ash, ZONE_HAND, [](const CObject& c) {
        // A creature without abilities leaves casting it as the one thing this card can offer.
        return c.HasCardType(CARD_TYPE_CREATURE) && c.GetSpec()->GetAbilities().empty();
    });
    ASSERT_NE(creature, nullptr);
    ash->InvalidatePlayableActionCache();
    EXPECT_FALSE(ash->HasAnyPlayableAction()) << "no land to pay with";
    // Put onto the battlefield directly, they serve as mana only. The land in hand stays
    // unplayable, so a true answer has to come from the creature.
    for (int32_t i = 0; i < 6; ++i) ASSERT_NE(Land(ash, ZONE_BATTLEFIELD), nullptr);
    ash->InvalidatePlayableActionCache();
    EXPECT_TRUE(ash->HasAnyPlayableAction()) << "the creature can be cast";
    // The counter-check: with the creature gone and the lands still there, the answer falls back
    // to false, so the lands alone are not counted as an action.
    creature->MoveToZone(ZONE_GRAVEYARD, ash, -1, 0, false);
    PerformQueuedZoneMoves(*duel);
    ash->InvalidatePlayableActionCache();
    EXPECT_FALSE(ash->HasAnyPlayableAction());

    // The duel's idle pass invalidates every player's cache.
    duel->SetRunning(true);
    duel->ProcessIdle();
    EXPECT_FALSE(ash->IsPlayableActionCacheValid());
}

// Three tapped lands separate the cases: plain may untap, held skips one untap and loses its hold,
// and stuck stays tapped because of its characteristic.
TEST_F(PlayerDeclarationsTest, UntapHonoursTurnHoldsAndDoesntUntap)
{
    Make();
    CObject* plain = Land(brine, ZONE_BATTLEFIELD);
    CObject* held = Land(brine, ZONE_BATTLEFIELD);
    CObject* stuck = Land(brine, ZONE_BATTLEFIELD);
    ASSERT_TRUE(plain && held && stuck);
    for (CObject* land : {plain, held, stuck}) land->SetTapped(true);
    held->SetStatus(STATUS_HELD, true);
    stuck->GetCharacteristics().SetCharacteristic(CHARACTERISTIC_DOESNT_UNTAP, true);
    brine->SetDeclared(true);

    brine->UntapPermanents(false);
    EXPECT_FALSE(brine->HasDeclared()) << "the declared flag is cleared even off turn";
    EXPECT_TRUE(plain->IsTapped()) << "not Brine's turn";

    events.fired.clear();
    // Unlike the call above, this one does not ask whose turn it is.
    brine->UntapAllPermanents();
    EXPECT_FALSE(plain->IsTapped());
    EXPECT_TRUE(held->IsTapped());
    EXPECT_FALSE(held->GetStatus(STATUS_HELD)) << "the hold is spent";
    EXPECT_TRUE(stuck->IsTapped());
    // Exactly one event, for plain. The two lands that stay tapped must not report an untap.
    EXPECT_EQ(std::count(events.fired.begin(), events.fired.end(), EVENT_BECAME_UNTAPPED), 1);

    // A vetoed untap leaves the permanent tapped.
    plain->SetTapped(true);
    events.vetoKind = EVENT_BECAME_UNTAPPED;
    brine->UntapAllPermanents();
    EXPECT_TRUE(plain->IsTapped());
}

// Kind and previous kind trade places on every change, which is how the take-back knows what to
// restore. Both directions refuse when there is nothing to change: a human cannot be taken back,
// and a computer cannot be handed over again.
TEST_F(PlayerDeclarationsTest, HandOverAndTakeBack)
{
    Make();
    EXPECT_FALSE(ash->TakeBackFromAI()) << "a human cannot be taken back";
    ASSERT_TRUE(ash->HandOverToAI(true));
    EXPECT_EQ(ash->GetKind(), PLAYER_KIND_COMPUTER);
    EXPECT_EQ(ash->GetPreviousKind(), PLAYER_KIND_LOCAL_HUMAN);
    EXPECT_EQ(ash->GetRequestedKind(), PLAYER_KIND_COMPUTER);
    EXPECT_TRUE(ash->IsHandedOver());
    // The team's computer flag has to follow its player in both directions.
    EXPECT_TRUE(ash->GetTeam()->HasComputer());
    EXPECT_FALSE(ash->HandOverToAI(true)) << "already the computer's";

    ASSERT_TRUE(ash->TakeBackFromAI());
    EXPECT_EQ(ash->GetKind(), PLAYER_KIND_LOCAL_HUMAN);
    EXPECT_EQ(ash->GetPreviousKind(), PLAYER_KIND_COMPUTER);
    EXPECT_FALSE(ash->IsHandedOver());
    EXPECT_FALSE(ash->GetTeam()->HasComputer());
}

// A question still waiting for a human would hold up the duel after the hand-over, so it has to be
// answered as part of it.
TEST_F(PlayerDeclarationsTest, HandOverAnswersThePlayersOpenQuestions)
{
    Make();
    CQueryPool& pool = duel->GetQueryPool();
    CQueryColour* colour = pool.AcquireColourQuery();
    ASSERT_NE(colour, nullptr);
    colour->Ask(*duel, nullptr, nullptr, "CARD_QUERY_CHOOSE_COLOUR", ash, nullptr, false);
    ASSERT_TRUE(pool.HasPendingQueryOf(ash));
    ASSERT_FALSE(colour->IsAnswered());

    ASSERT_TRUE(ash->HandOverToAI(true));
    EXPECT_TRUE(colour->IsAnswered());
    EXPECT_FALSE(pool.HasPendingQueryOf(ash));
    // The query was acquired from the pool by this test and goes back to it once the checks are
    // done.
    pool.Release(colour);
}

TEST_F(PlayerDeclarationsTest, HandOverOfANetworkPlayerWritesTheCombatLine)
{
    InGameNetwork network;
    // Set ahead of Make so that the network is in place when the duel is built.
    services.network = &network;
    Make();
    duel->GetTurnStructure().EnterStep(STEP_COMBAT_DAMAGE);
    std::vector<std::string> lines;
    // A lambda without captures is needed to convert to a plain function pointer, so the vector
    // travels through the user argument instead.
    qv_Console_SetRedirect([](const char* text, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(text); },
                           &lines);
    ASSERT_TRUE(ash->HandOverToAI(false));
    qv_Console_SetRedirect(nullptr, nullptr);
    // The expected line follows the pass the combat is in. If it is not the first-strike pass,
    // first is false and the text ends in "first: [0] normal: [1]"; exactly one of the two flags
    // is set.
    const bool first = duel->GetCombat().IsFirstStrikePass();
    EXPECT_EQ(ash->HasFinishedFirstStrikeCombat(), first);
    EXPECT_EQ(ash->HasFinishedNormalCombat(), !first);
    const std::string expected = std::string("SetFinishedCurrentCombat: [Ash] first: [") + (first ? "1" : "0") +
                                 "] normal: [" + (first ? "0" : "1") + "]";
    bool found = false;
    // Searched as a part of each line, so text that the console puts around the message does not
    // matter.
    for (const std::string& line : lines) found = found || line.find(expected) != std::string::npos;
    EXPECT_TRUE(found) << (lines.empty() ? std::string("no output") : lines.back());
}

// Joins the duel with a Lua state, so that scripts can act on real players.
class PlayerCharacteristicsScriptTest : public PlayerDeclarationsTest, public qvtest::ScriptFixture {};

TEST_F(PlayerCharacteristicsScriptTest, AttackAndBlockControllers)
{
    Make();
    qv_Lua_NewClassMetatable(L, LuaClassTraits<CPlayer>::Name());
    CLuaClass<CPlayer>::FillMetatable(L);
    lua_settop(L, 0);
    CLuaClass<CPlayer>::Push(L, brine);
    lua_setglobal(L, "brine");
    CPlayerCharacteristics& chars = ash->GetCharacteristics();
    // Walks the method table up to the entry with a null name. An unknown name records a failure
    // and returns an entry whose function is null, which the two assertions below catch before
    // anything is called.
    auto method = [](const char* name) {
        for (const LuaMethodEntry<CPlayerCharacteristics>* m = CPlayer::CharacteristicsLuaMethods(); m->name; ++m)
            if (std::string(m->name) == name) return *m;
        ADD_FAILURE() << "no method " << name;
        return LuaMethodEntry<CPlayerCharacteristics>{nullptr};
    };
    const LuaMethodEntry<CPlayerCharacteristics> setAttack = method("SetAttackController");
    const LuaMethodEntry<CPlayerCharacteristics> setBlock = method("SetBlockController");
    ASSERT_NE(setAttack.function, nullptr);
    ASSERT_NE(setBlock.function, nullptr);
    // The entries are bound as plain global functions that always act on Ash's characteristics, so
    // the script passes only the controller.
    Bind("setAttack", [&](IStack& s) { return setAttack.function(chars, s); });
    Bind("setBlock", [&](IStack& s) { return setBlock.function(chars, s); });

    EXPECT_EQ(ash->GetAttackController(), ash) << "the player decides for itself by default";
    ASSERT_EQ(RunScript("setAttack(brine) setBlock(brine)"), 0) << lastError;
    EXPECT_EQ(ash->GetAttackController(), brine);
    EXPECT_EQ(ash->GetBlockController(), brine);
    brine->SetOutOfTheGame(true);
    EXPECT_EQ(ash->GetAttackController(), ash) << "a controller out of the game counts as none";
    brine->SetOutOfTheGame(false);
    // An explicit nil and a missing argument both have to clear the controller.
    ASSERT_EQ(RunScript("setAttack(nil) setBlock()"), 0) << lastError;
    EXPECT_EQ(ash->GetAttackController(), ash);
    EXPECT_EQ(ash->GetBlockController(), ash);
}

// The hooks a program installs at start-up: a characteristics method takes a "__Player" argument
// through the player class, and localised pushes find the texts of the text table.
TEST_F(PlayerCharacteristicsScriptTest, TheInstalledHooksReadPlayersAndTexts)
{
    Make();
    // The hooks are shared by the whole process rather than owned by this duel, which is why the
    // test takes them out again at the end.
    CScriptSystem::InstallScriptHooks();
    qv_Lua_NewClassMetatable(L, LuaClassTraits<CPlayer>::Name());
    CLuaClass<CPlayer>::FillMetatable(L);
    qv_Lua_NewClassMetatable(L, LuaClassTraits<CCardCharacteristics>::Name());
    CLuaClass<CCardCharacteristics>::FillMetatable(L);
    lua_settop(L, 0);
    // Guards the front() call below, which needs a library with at least one card.
    ASSERT_FALSE(ash->GetLibrary().empty());
    CCardCharacteristics& card = ash->GetLibrary().front()->GetCharacteristics();
    CLuaClass<CPlayer>::Push(L, brine);
    lua_setglobal(L, "brine");
    CLuaClass<CCardCharacteristics>::Push(L, &card);
    lua_setglobal(L, "ch");
    // Checked before the script runs, so that the permission seen afterwards is the script's
    // doing. It goes to the named player alone, and Ash still may not look.
    EXPECT_FALSE(card.MayLookAt(brine));
    ASSERT_EQ(RunScript("ch:CanLookAtWhileFaceDown(brine)"), 0) << lastError;
    EXPECT_TRUE(card.MayLookAt(brine));
    EXPECT_FALSE(card.MayLookAt(ash));

    const qvLuaTextLookup lookup = qv_Lua_GetTextLookup();
    ASSERT_NE(lookup, nullptr);
    // Added after the hooks were installed, so the lookup has to consult the table at the time of
    // the call.
    qv_TextTable_AddText(table, L"RULES_HOOK_TEST", L"Found");
    std::wstring text;
    EXPECT_TRUE(lookup(L"RULES_HOOK_TEST", &text));
    EXPECT_EQ(text, L"Found");
    EXPECT_FALSE(lookup(L"RULES_HOOK_TEST_MISSING", &text));

    CCardCharacteristics::SetScriptPlayerReader(nullptr);
    qv_Lua_SetTextLookup(nullptr);
}

} // namespace
