// A player's decision queue: the step tables worked by ProcessDecisions and the per-frame update,
// the refusal and rollback of a decision this build cannot complete, a cancel restoring the duel
// to the undo position the decision was queued at, kinds that are never stepped, and the legend
// rule.
#include "rules/cards/CardSpec.h"
#include "rules/cards/CardTypeSets.h"
#include "rules/duel/DuelFixture.h"
#include "rules/duel/QueryAnswerer.h"
#include "rules/duel/QueryPool.h"
#include "rules/duel/Stack.h"
#include "rules/duel/TargetQuery.h"
#include "rules/duel/TurnStructure.h"
#include "rules/duel/UndoBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using namespace VOR;

// Event service that logs the kind of each fired event and plays the part of a trigger queue
// holding at most one batch. A test sets pending, and PutPendingTriggersOnStack clears it again
// while counting the call, so a caller that asks HasPendingTriggers afterwards gets false.
class RecordingEvents : public IDuelEvents {
public:
    bool Consider(CDuel&, const DuelEvent&) override { return false; }
    void Fire(CDuel&, const DuelEvent& event) override { fired.push_back(event.kind); }
    bool HasPendingTriggers(const CDuel&) const override { return pending; }
    bool PutPendingTriggersOnStack(CDuel&) override
    {
        ++putOnStack;
        pending = false;
        return true;
    }
    int32_t Count(int32_t kind) const { return static_cast<int32_t>(std::count(fired.begin(), fired.end(), kind)); }
    std::vector<int32_t> fired;
    bool pending = false;
    int32_t putOnStack = 0;
};

// The flag answers for whichever player is asked about, so setting it holds both players of the
// duel.
class BusyPresentation : public CHeadlessPresentation {
public:
    bool IsPlayerPresentationBusy(const CPlayer*) const override { return busy; }
    bool busy = false;
};

class PlayerUpdateTest : public duel_test::DuelFixture {
protected:
    // The services are filled in before Build, so that the duel is set up with the recording ones.
    // If Build fails, the fatal assertion keeps googletest from running the test body on null
    // players.
    void SetUp() override
    {
        DuelFixture::SetUp();
        services.events = &events;
        services.presentation = &presentation;
        duel = Build(duel_test::TwoPlayerConfig());
        ASSERT_NE(duel, nullptr);
        ash = duel->GetPlayers()[0];
        brine = duel->GetPlayers()[1];
    }

    // The first card of the player's library that the test accepts.
    template <class Test>
    CObject* FindInLibrary(CPlayer* player, Test test)
    {
        for (CObject* card : player->GetLibrary())
            if (test(*card)) return card;
        return nullptr;
    }
    // Returns null when the library holds no land, so callers assert on the result. Calling it
    // again gives a different card, because the search looks at the library and the earlier land
    // has left it.
    CObject* LandToHand(CPlayer* player)
    {
        CObject* land = FindInLibrary(player, [](const CObject& c) { return c.HasCardType(CARD_TYPE_LAND); });
        if (land) land->MoveToZone(ZONE_HAND, player, -1, 0, false);
        return land;
    }
    // Lands and cards with an empty mana cost are passed over: a play of the card returned owes
    // mana, which is what makes it fail at a later step.
    CObject* CostlySpellToHand(CPlayer* player)
    {
        CObject* spell = FindInLibrary(player, [](const CObject& c) {
            return !c.HasCardType(CARD_TYPE_LAND) && !c.GetCharacteristics().GetManaCost().IsEmpty();
        });
        if (spell) spell->MoveToZone(ZONE_HAND, player, -1, 0, false);
        return spell;
    }
    // Queues without working anything; the step stays at 0 until ProcessDecisions or an update
    // runs. The fifth argument is null here, while the mana cost decisions further down pass their
    // cost in that place.
    void QueuePlay(CPlayer* player, CObject* card)
    {
        player->QueueDecision(CPlayer::DECISION_PLAY, card, -1, nullptr, nullptr, 1, nullptr);
    }

    // The services are declared before the duel. Members are destroyed in reverse order, so the
    // duel goes first and never outlives the services it was given.
    RecordingEvents events;
    BusyPresentation presentation;
    std::unique_ptr<CDuel> duel;
    // Plain pointers into the duel, which owns the players. A test that builds another duel has to
    // fetch both again.
    CPlayer* ash = nullptr;
    CPlayer* brine = nullptr;
};

TEST_F(PlayerUpdateTest, StepLimitsOfEveryKind)
{
    // Indexed by decision kind, 0 to 6. The two checks after the loop take the values just outside
    // that range, where -1 stands for no limit known.
    const int32_t limits[] = {10, 10, 3, 4, 4, 4, 3};
    for (int32_t kind = 0; kind < 7; ++kind) EXPECT_EQ(CPlayer::GetDecisionStepLimit(kind), limits[kind]) << kind;
    EXPECT_EQ(CPlayer::GetDecisionStepLimit(-1), -1);
    EXPECT_EQ(CPlayer::GetDecisionStepLimit(7), -1);
}

TEST_F(PlayerUpdateTest, LandPlayIsWorkedThroughEveryStepAndLeavesTheQueue)
{
    CObject* land = LandToHand(ash);
    ASSERT_NE(land, nullptr);
    QueuePlay(ash, land);
    ASSERT_TRUE(ash->HasDecisions());
    // The decision notes the undo position at the moment it is queued; a refusal or a cancel goes
    // back to that point.
    EXPECT_EQ(ash->GetFrontDecision()->undoPosition, duel->GetUndoBuffer().GetPosition());
    // Set after queueing and before the work starts, so the trigger is still waiting when the
    // queue runs empty.
    events.pending = true;

    // One call is enough: a land play asks the player nothing, so no step has to wait for an
    // answer.
    ash->ProcessDecisions();

    EXPECT_FALSE(ash->HasDecisions());
    EXPECT_EQ(land->GetZone(), ZONE_BATTLEFIELD);
    EXPECT_EQ(land->GetController(), ash);
    EXPECT_EQ(ash->GetLandsPlayed(), 1);
    EXPECT_EQ(events.Count(EVENT_LAND_PLAYED), 1);
    EXPECT_EQ(events.Count(EVENT_SPELL_PLAYED), 0);
    EXPECT_EQ(events.putOnStack, 1) << "emptying the queue puts the pending triggers on the stack";
    // An empty refusal text means that the decision completed. The second land below leaves the
    // queue as well, and only this text and the card's zone tell the two outcomes apart.
    EXPECT_TRUE(ash->GetLastDecisionRefusal().empty());

    // A second land the same turn is refused at the step that plays it, and rolled back.
    CObject* second = LandToHand(ash);
    ASSERT_NE(second, nullptr);
    QueuePlay(ash, second);
    ash->ProcessDecisions();
    EXPECT_FALSE(ash->HasDecisions());
    EXPECT_EQ(second->GetZone(), ZONE_HAND);
    EXPECT_EQ(ash->GetLandsPlayed(), 1);
    EXPECT_FALSE(ash->GetLastDecisionRefusal().empty());
}

TEST_F(PlayerUpdateTest, DecisionsAreWorkedInOrderOnlyWhileTheFrontIsDone)
{
    CObject* land = LandToHand(ash);
    CObject* spell = CostlySpellToHand(ash);
    ASSERT_NE(land, nullptr);
    ASSERT_NE(spell, nullptr);

    // A front that never finishes holds everything behind it.
    DecisionRecord blocker;
    // The kinds end at 6, so 9 has a step limit of -1. Such a record is not stepped and not
    // removed, which makes it a front that blocks for good.
    blocker.kind = 9;
    ash->QueueDecisionRecord(blocker);
    QueuePlay(ash, land);
    ash->ProcessDecisions();
    EXPECT_EQ(land->GetZone(), ZONE_HAND);
    ASSERT_EQ(ash->GetDecisions().size(), 2u);
    // Both records are still queued at this point. Removing the blocker by hand brings the land
    // play to the front, and the next call works it to the end.
    ash->PopFrontDecision();
    ash->ProcessDecisions();
    EXPECT_EQ(land->GetZone(), ZONE_BATTLEFIELD);

    // The spell reaches the stack at step 1 and is refused at a later step (a choice or its mana
    // payment, which this build cannot make): it rolls back into the hand and leaves the land
    // played before it alone.
    QueuePlay(ash, spell);
    ash->ProcessDecisions();
    EXPECT_EQ(land->GetZone(), ZONE_BATTLEFIELD);
    EXPECT_EQ(ash->GetLandsPlayed(), 1);
    EXPECT_EQ(spell->GetZone(), ZONE_HAND);
    // The rollback has to take the spell off the stack as well as return it to the hand. The land
    // stays in play because its changes were made before the spell's undo position.
    EXPECT_TRUE(duel->GetStack().IsEmpty());
    EXPECT_FALSE(ash->HasDecisions());
    EXPECT_FALSE(ash->GetLastDecisionRefusal().empty());
}

TEST_F(PlayerUpdateTest, CancelRollsTheDuelBackToTheQueuedPosition)
{
    CObject* spell = CostlySpellToHand(ash);
    ASSERT_NE(spell, nullptr);
    CObject* land = LandToHand(ash);
    ASSERT_NE(land, nullptr);
    // Taken after both cards reached the hand and before anything else changes. Those moves lie
    // before the position and survive the rollback, which is why the land is expected in the hand
    // at the end and not in the library.
    const int32_t position = duel->GetUndoBuffer().GetPosition();
    const CManaCost cost(L"{2}");
    ASSERT_FALSE(cost.IsEmpty());
    ash->QueueDecision(CPlayer::DECISION_MANA_COST, spell, -1, nullptr, &cost, 1, nullptr);

    // Changes made after the decision was queued: life, poison, a zone move, a tap.
    ash->LoseLife(3);
    brine->SetPoisonCounters(2);
    land->MoveToZone(ZONE_BATTLEFIELD, ash, -1, 0, false);
    // The move to the battlefield is carried out here; the tap that follows needs the land to be
    // in play already.
    PerformQueuedZoneMoves(*duel);
    ASSERT_EQ(land->GetZone(), ZONE_BATTLEFIELD);
    land->SetTapped(true);
    ASSERT_EQ(ash->GetLifeTotal(), 17);
    // Makes sure that the changes above were really recorded. Without records past the position,
    // the rollback checks would prove nothing.
    ASSERT_GT(duel->GetUndoBuffer().GetRecordCount(), position);
    ash->SetPassed(true);

    // Cancelling marks the front decision. The rollback and the removal happen in the
    // ProcessDecisions call that follows.
    ash->CancelFrontDecision(); // what a cancelled query does
    ash->ProcessDecisions();

    EXPECT_FALSE(ash->HasDecisions());
    // The records past the position are dropped, not just stepped back over: count and position
    // end up equal.
    EXPECT_EQ(duel->GetUndoBuffer().GetRecordCount(), position);
    EXPECT_EQ(duel->GetUndoBuffer().GetPosition(), position);
    EXPECT_EQ(ash->GetLifeTotal(), 20);
    EXPECT_EQ(brine->GetPoisonCounters(), 0);
    EXPECT_EQ(land->GetZone(), ZONE_HAND);
    EXPECT_FALSE(land->IsTapped());
    EXPECT_FALSE(ash->HasPassed()) << "the player may act again";
}

TEST_F(PlayerUpdateTest, RefusedManaCostRollsBackAndAnEmptyOneIsPaid)
{
    CObject* spell = CostlySpellToHand(ash);
    ASSERT_NE(spell, nullptr);
    CManaCost empty;
    // The empty cost goes first, while no refusal has been noted yet, so the empty text checked
    // below belongs to this decision.
    ash->QueueDecision(CPlayer::DECISION_MANA_COST, spell, -1, nullptr, &empty, 1, nullptr);
    ash->ProcessDecisions();
    EXPECT_FALSE(ash->HasDecisions()) << "nothing owed: all four steps are done at once";
    EXPECT_TRUE(ash->GetLastDecisionRefusal().empty());

    const CManaCost two(L"{2}");
    // Two mana are owed and cannot be paid, so the same kind of decision now leaves the queue with
    // a refusal text.
    ash->QueueDecision(CPlayer::DECISION_MANA_COST, spell, -1, nullptr, &two, 1, nullptr);
    ash->ProcessDecisions();
    EXPECT_FALSE(ash->HasDecisions());
    EXPECT_FALSE(ash->GetLastDecisionRefusal().empty());
}

TEST_F(PlayerUpdateTest, UnknownKindIsNeverSteppedNorRemoved)
{
    DecisionRecord odd;
    odd.kind = 9;
    ash->QueueDecisionRecord(odd);
    // Several passes show that the record does not creep forward: its step is still 0 after the
    // third.
    for (int i = 0; i < 3; ++i) ash->ProcessDecisions();
    ASSERT_TRUE(ash->HasDecisions());
    EXPECT_EQ(ash->GetFrontDecision()->step, 0);
}

TEST_F(PlayerUpdateTest, PlayerOutOfTheGameKeepsItsQueue)
{
    CObject* land = LandToHand(ash);
    ASSERT_NE(land, nullptr);
    QueuePlay(ash, land);
    // Set after queueing, so the decision is already waiting when its player leaves the game. It
    // stays at step 0 and the land is not moved.
    ash->SetOutOfTheGame(true);
    ash->ProcessDecisions();
    ASSERT_TRUE(ash->HasDecisions());
    EXPECT_EQ(ash->GetFrontDecision()->step, 0);
    EXPECT_EQ(land->GetZone(), ZONE_HAND);
}

TEST_F(PlayerUpdateTest, UpdateWorksTheQueueUnlessThePresentationHoldsIt)
{
    CObject* land = LandToHand(ash);
    ASSERT_NE(land, nullptr);
    QueuePlay(ash, land);
    presentation.busy = true;
    ash->Update();
    EXPECT_TRUE(ash->HasDecisions()) << "a busy presentation of the local human holds the frame";
    presentation.busy = false;
    ash->Update();
    EXPECT_FALSE(ash->HasDecisions());
    EXPECT_EQ(land->GetZone(), ZONE_BATTLEFIELD);
}

TEST_F(PlayerUpdateTest, UpdateAppliesARequestedKind)
{
    // The dropped request is also reset: the requested kind reads local human again, so it cannot
    // take effect in a later update.
    ash->RequestKind(PLAYER_KIND_REMOTE_HUMAN);
    ash->Update();
    EXPECT_EQ(ash->GetKind(), PLAYER_KIND_LOCAL_HUMAN) << "a request of 1 is dropped";
    EXPECT_EQ(ash->GetRequestedKind(), PLAYER_KIND_LOCAL_HUMAN);
    ash->RequestKind(PLAYER_KIND_COMPUTER);
    ash->Update();
    EXPECT_EQ(ash->GetKind(), PLAYER_KIND_COMPUTER);
    EXPECT_EQ(ash->GetPreviousKind(), PLAYER_KIND_LOCAL_HUMAN);
}

TEST_F(PlayerUpdateTest, LegendRuleKeepsTheChosenOneAndBuriesTheOthers)
{
    // Three copies of one card made legendary, all on the battlefield: two under Ash, and a third
    // that Brine controls, which is not Ash's to bury. Ash is asked which of its two to keep.
    struct Case {
        const char* name;
        // Only copies 0 and 1 belong to Ash, so the one to be buried is copies[1 - kept]: with
        // copy 1 kept, copy 0 goes to the graveyard.
        int32_t chosen; // index into the copies
        int32_t kept;
    };
    const Case cases[] = {{"the newest chosen", 1, 1}, {"the older one chosen", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Frees the old duel before building the next, so that each case starts from a fresh
        // battlefield. Both player pointers dangle from here until they are fetched again.
        duel.reset();
        duel = Build(duel_test::TwoPlayerConfig());
        ASSERT_NE(duel, nullptr);
        ash = duel->GetPlayers()[0];
        brine = duel->GetPlayers()[1];
        std::vector<CObject*> copies;
        for (CObject* card : ash->GetLibrary()) {
            // Collects the cards that share this card's name and stops at the first name found
            // three times. If there is none, the list of the last card tried is left over and the
            // size check after the loop fails.
            copies.clear();
            for (CObject* other : ash->GetLibrary())
                if (other->GetSpec()->GetCardName() == card->GetSpec()->GetCardName()) copies.push_back(other);
            if (copies.size() >= 3) break;
        }
        ASSERT_GE(copies.size(), 3u) << "the deck holds three copies of some card";
        copies.resize(3);
        // The copies were gathered before any of them moves, because a move out of the library
        // changes the container the search runs over.
        for (CObject* copy : copies) {
            copy->MoveToZone(ZONE_BATTLEFIELD, ash, -1, 0, false);
            PerformQueuedZoneMoves(*duel);
            ASSERT_EQ(copy->GetZone(), ZONE_BATTLEFIELD);
            ASSERT_NE(copy->GetCharacteristics().GetWritableSupertype(), nullptr);
            copy->GetCharacteristics().GetWritableSupertype()->AddSupertype(SUPERTYPE_LEGENDARY);
        }
        CObject* lent = copies[2];
        // Both the base controller and the current one are changed; the assertion then confirms
        // that the card counts as Brine's.
        lent->SetBaseControllerPlayer(brine);
        lent->GetCharacteristics().SetController(brine);
        ASSERT_EQ(lent->GetController(), brine);
        ash->QueueDecision(CPlayer::DECISION_LEGEND_RULE, copies[1], -1, nullptr, nullptr, 1, nullptr);
        // The first pass puts the question and leaves the decision at the front. It can finish
        // only once the query has been answered.
        ash->ProcessDecisions();
        const CQueryTarget* query = ash->GetQuerySlots().GetTargetQuery();
        ASSERT_NE(query, nullptr) << "the player chooses";
        EXPECT_STREQ(query->GetPrompt(0), "CARD_QUERY_CHOOSE_A_LEGEND_TO_SAVE");
        EXPECT_EQ(query->GetCandidates().size(), 2u) << "only the player's own";
        CQueryAnswerer answerer;
        answerer.ChooseObjects(ash, {copies[size_t(c.chosen)]});
        ASSERT_EQ(answerer.Answer(*duel), 1);
        // Takes in the answer before the decision is worked again; the second pass then buries the
        // copy that was not chosen.
        ash->UpdateQueries();
        ash->ProcessDecisions();
        EXPECT_FALSE(ash->HasDecisions());
        PerformQueuedZoneMoves(*duel); // what the state-based actions do next
        EXPECT_EQ(copies[size_t(c.kept)]->GetZone(), ZONE_BATTLEFIELD);
        EXPECT_EQ(copies[size_t(1 - c.kept)]->GetZone(), ZONE_GRAVEYARD);
        EXPECT_EQ(lent->GetZone(), ZONE_BATTLEFIELD);
    }
}

} // namespace

namespace {

TEST_F(PlayerUpdateTest, LocalHumanWithNothingToDoPassesFromTheMainPhase)
{
    CTurnStructure& turn = duel->GetTurnStructure();
    turn.EnterStep(STEP_MAIN_1);
    ASSERT_EQ(turn.GetStep(), STEP_MAIN_1);

    // A land to play keeps the player in the main phase.
    CObject* land = LandToHand(ash);
    ASSERT_NE(land, nullptr);
    // The land was moved by the test itself, so a cached list of playable actions could still date
    // from before it was in the hand.
    ash->InvalidatePlayableActionCache();
    ash->Update();
    EXPECT_FALSE(ash->HasPassed());

    // Once it is played nothing is left to do, and the flow passes on for the player.
    QueuePlay(ash, land);
    // This update plays the land. Whether anything is left to do is asked afresh in the next one,
    // after the cache has been dropped again.
    ash->Update();
    ASSERT_EQ(land->GetZone(), ZONE_BATTLEFIELD);
    ash->InvalidatePlayableActionCache();
    ash->Update();
    EXPECT_TRUE(ash->HasPassed());
    EXPECT_FALSE(brine->HasPassed()) << "not Brine's main phase";
}

} // namespace

namespace {

TEST_F(PlayerUpdateTest, TheDuelsUpdateWorksEveryPlayersQueue)
{
    CObject* ashLand = LandToHand(ash);
    CObject* brineLand = LandToHand(brine);
    ASSERT_TRUE(ashLand && brineLand);
    QueuePlay(ash, ashLand);
    QueuePlay(brine, brineLand);
    // The first update comes before the duel is set running, so both plays must still be queued
    // when the second one starts.
    duel->Update();
    EXPECT_TRUE(ash->HasDecisions()) << "a duel that is not running updates nobody's decisions";
    duel->SetRunning(true);
    duel->Update();
    EXPECT_FALSE(ash->HasDecisions());
    EXPECT_FALSE(brine->HasDecisions());
    EXPECT_EQ(ashLand->GetZone(), ZONE_BATTLEFIELD);
    EXPECT_EQ(brineLand->GetZone(), ZONE_BATTLEFIELD);
}

} // namespace
