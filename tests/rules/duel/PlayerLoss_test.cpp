// Losing the game: the three state-based checks and the slots that stop them, one loss however
// many conditions hold, the shared poison of the two-headed game, a vetoed loss, and what leaves
// the duel with the loser (its objects, the permanents it controls) unless the loss ends the game.
#include "rules/duel/DuelFixture.h"
#include "rules/duel/Stack.h"
#include "rules/duel/UndoBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using namespace VOR;
using duel_test::CountRecords;
using duel_test::ThreeTeamConfig;

// Stands in for the duel's event listener so a test can watch or stop a loss. Consider is the
// question asked before the loss happens, and Fire is the notice after it, so a stopped loss
// reaches the first but not the second.
class LossEvents : public IDuelEvents {
public:
    bool Consider(CDuel&, const DuelEvent& event) override
    {
        // Counted before the answer is given, so a vetoed loss counts as asked too.
        if (event.kind == EVENT_PLAYER_LOSES_GAME) ++lossesAsked;
        // True for the loss event is the veto: LoseGame and CheckLossConditions then return false
        // and the player stays in.
        return event.kind == overrideKind;
    }
    void Fire(CDuel&, const DuelEvent& event) override
    {
        if (event.kind == EVENT_PLAYER_LOSES_GAME) losers.push_back(event.player);
    }
    int32_t overrideKind = -1;
    int32_t lossesAsked = 0;
    std::vector<CPlayer*> losers;
};

// The least an entry needs to sit on the stack. The stack test only pushes and removes entries, so
// Resolve is there just to make the class concrete.
class WaitingAbility : public IStackAbility {
public:
    int32_t GetAbilityKind() const override { return 1; }
    bool Resolve(CStack&, CStackEntry&, ResolvingAbilityList&, bool) override { return true; }
};

class PlayerLossTest : public duel_test::DuelFixture {
protected:
    void SetUp() override
    {
        DuelFixture::SetUp();
        // The listener is a fixture member, so one instance serves every duel a test builds, and
        // its counts carry over from one duel to the next unless the test clears them.
        services.events = &events;
    }
    void TearDown() override
    {
        // This switch is static, shared by all players and tests. Resetting it here covers a test
        // that stops at a failed ASSERT after turning it on.
        CPlayer::SetEmptyLibraryLossSuppressed(false);
        DuelFixture::TearDown();
    }
    // Asks for one card more than the library holds, for example 41 from 40. The real cards go to
    // the hand and the extra draw sets the flag. A failed ASSERT here ends only this helper, not
    // the calling test.
    static void DrawPastTheEnd(CPlayer& player)
    {
        player.DrawCards(player.GetLibraryCount() + 1);
        ASSERT_TRUE(player.DrewFromEmptyLibrary());
    }
    LossEvents events;
};

TEST_F(PlayerLossTest, LossConditionsTable)
{
    struct Case {
        const char* what;
        int32_t life;
        int32_t poison;
        bool drewFromEmpty;
        // Guards the life check alone: the row with ten poison and this slot still loses.
        bool noLossAtZero; // boolean slot 0
        // Guards against all three conditions, as the last row shows with life -5, eleven poison
        // and an empty-library draw together.
        bool cannotLose;   // boolean slot 1
        bool loses;
    } cases[] = {
        {"life 0", 0, 0, false, false, false, true},
        {"life below 0", -3, 0, false, false, false, true},
        {"life 1", 1, 0, false, false, false, false},
        {"life 0 with slot 0", 0, 0, false, true, false, false},
        {"ten poison", 20, 10, false, false, false, true},
        {"nine poison", 20, 9, false, false, false, false},
        {"ten poison with slot 0", 20, 10, false, true, false, true},
        {"drew from an empty library", 20, 0, true, false, false, true},
        {"slot 1 stops every loss", -5, 11, true, false, true, false},
    };
    for (const Case& c : cases) {
        // Each row needs a fresh duel, because a player who lost in one row would be skipped by
        // the check in the next.
        std::unique_ptr<CDuel> duel = Build(duel_test::TwoPlayerConfig());
        ASSERT_NE(duel, nullptr);
        CPlayer* ash = duel->GetPlayers()[0];
        // The recorder outlives the row's duel, so without this the losers of earlier rows would
        // spoil the size check below.
        events.losers.clear();
        ash->SetLifeTotalDirect(c.life);
        ash->SetPoisonCountersDirect(c.poison);
        if (c.drewFromEmpty) DrawPastTheEnd(*ash);
        ash->GetCharacteristics().SetBool(PLAYER_NO_LOSS_AT_ZERO_LIFE, c.noLossAtZero);
        ash->GetCharacteristics().SetBool(PLAYER_CANT_LOSE, c.cannotLose);
        EXPECT_EQ(ash->CheckLossConditions(), c.loses) << c.what;
        EXPECT_EQ(ash->IsOutOfTheGame(), c.loses) << c.what;
        EXPECT_EQ(ash->GetTeam()->IsEliminated(), c.loses) << c.what;
        EXPECT_EQ(events.losers.size(), c.loses ? 1u : 0u) << c.what;
        // Holds for the last row as well: slot 1 stops the loss, yet the flag is used up, so that
        // draw cannot cost the game at a later check.
        EXPECT_FALSE(ash->DrewFromEmptyLibrary()) << c.what << ": the check clears the flag";
        EXPECT_FALSE(duel->GetPlayers()[1]->IsOutOfTheGame()) << c.what;
    }
}

TEST_F(PlayerLossTest, SeveralConditionsAtOnceLoseOnce)
{
    std::unique_ptr<CDuel> duel = Build(ThreeTeamConfig());
    ASSERT_NE(duel, nullptr);
    CPlayer* ash = duel->GetPlayers()[0];
    ash->SetLifeTotalDirect(0);
    ash->SetPoisonCountersDirect(12);
    DrawPastTheEnd(*ash);
    // Taken before the check, so the comparison below shows a drop of exactly one team, however
    // many teams the configuration starts with.
    const int32_t remaining = duel->GetTeamsRemaining();

    EXPECT_TRUE(ash->CheckLossConditions());
    // Life 0, twelve poison and the empty-library draw all hold here, yet the listener is asked
    // once, not once per condition.
    EXPECT_EQ(events.lossesAsked, 1);
    EXPECT_EQ(events.losers, std::vector<CPlayer*>{ash});
    EXPECT_EQ(CountRecords(*duel, UNDO_PLAYER_OUT), 1);
    EXPECT_EQ(duel->GetTeamsRemaining(), remaining - 1) << "the team is counted out once";

    // Out players are skipped by later passes, and a direct loss does not repeat.
    EXPECT_FALSE(ash->CheckLossConditions());
    // LoseGame reports whether this call took the player out, so it returns false for one already
    // out and adds no event or undo record.
    EXPECT_FALSE(ash->LoseGame());
    EXPECT_EQ(events.losers.size(), 1u);
    EXPECT_EQ(CountRecords(*duel, UNDO_PLAYER_OUT), 1);
}

TEST_F(PlayerLossTest, TwoHeadedTeamsShareLifeAndFifteenPoison)
{
    std::unique_ptr<CDuel> duel = Build(duel_test::TwoHeadedConfig());
    ASSERT_NE(duel, nullptr);
    CTeam* team = duel->GetTeamAt(0);
    ASSERT_TRUE(team->SharesLife());
    // Poison is set on the team and both heads answer for it. 14 is the telling value: it is past
    // the ten that beats a single player but one short of the shared limit.
    team->SetPoisonCounters(14);
    for (CPlayer* head : team->GetPlayers()) EXPECT_FALSE(head->CheckLossConditions());
    EXPECT_FALSE(team->IsEliminated());

    team->SetPoisonCounters(15);
    // The second head must still return true after the first has lost: each head gets its own loss
    // and its own event, hence two losers below.
    for (CPlayer* head : team->GetPlayers()) EXPECT_TRUE(head->CheckLossConditions());
    for (CPlayer* head : team->GetPlayers()) EXPECT_TRUE(head->IsOutOfTheGame());
    EXPECT_TRUE(team->IsEliminated());
    EXPECT_EQ(events.losers.size(), 2u);

    // Shared life at 0 takes out both heads of the other team.
    std::unique_ptr<CDuel> again = Build(duel_test::TwoHeadedConfig());
    ASSERT_NE(again, nullptr);
    CTeam* other = again->GetTeamAt(1);
    // Poison is left alone in this new duel, so the shared life total must be what takes both
    // heads out.
    other->SetLifeTotal(0, true);
    for (CPlayer* head : other->GetPlayers()) EXPECT_TRUE(head->CheckLossConditions());
    EXPECT_TRUE(other->IsEliminated());
}

TEST_F(PlayerLossTest, VetoedLossChangesNothing)
{
    std::unique_ptr<CDuel> duel = Build(ThreeTeamConfig());
    ASSERT_NE(duel, nullptr);
    CPlayer* ash = duel->GetPlayers()[0];
    // Counted before the draw. Drawing past the end moves all these cards to the hand, so the
    // later comparison works only because the hand starts empty.
    const size_t library = ash->GetLibrary().size();
    events.overrideKind = EVENT_PLAYER_LOSES_GAME;
    DrawPastTheEnd(*ash);
    ash->SetPoisonCountersDirect(10);
    // Two conditions hold at this point, poison and the empty library, and the veto stops the loss
    // for both.
    EXPECT_FALSE(ash->CheckLossConditions());
    EXPECT_FALSE(ash->LoseGame());
    EXPECT_FALSE(ash->IsOutOfTheGame());
    EXPECT_FALSE(ash->GetTeam()->IsEliminated());
    EXPECT_TRUE(events.losers.empty());
    EXPECT_EQ(CountRecords(*duel, UNDO_PLAYER_OUT), 0);
    EXPECT_EQ(ash->GetHandCount(), static_cast<int32_t>(library)) << "the loser's cards stay";

    // The empty-library flag went with the prevented loss; only the poison is left to lose by.
    events.overrideKind = -1;
    // With the poison gone and the veto lifted, a surviving empty-library flag would be the one
    // thing left to lose by, so the false result below proves it was cleared.
    ash->SetPoisonCountersDirect(0);
    EXPECT_FALSE(ash->CheckLossConditions());
    EXPECT_FALSE(ash->IsOutOfTheGame());
}

TEST_F(PlayerLossTest, SuppressedEmptyLibraryLossKeepsTheFlag)
{
    std::unique_ptr<CDuel> duel = Build(duel_test::TwoPlayerConfig());
    ASSERT_NE(duel, nullptr);
    CPlayer* ash = duel->GetPlayers()[0];
    DrawPastTheEnd(*ash);
    CPlayer::SetEmptyLibraryLossSuppressed(true);
    // Unlike a veto or slot 1, the switch makes the check pass over the flag without clearing it,
    // so the same draw loses the game once the switch is off.
    EXPECT_FALSE(ash->CheckLossConditions());
    EXPECT_TRUE(ash->DrewFromEmptyLibrary());
    CPlayer::SetEmptyLibraryLossSuppressed(false);
    EXPECT_TRUE(ash->CheckLossConditions());
}

TEST_F(PlayerLossTest, LoserLeavesWithItsObjectsAndControlledPermanentsAreExiled)
{
    std::unique_ptr<CDuel> duel = Build(ThreeTeamConfig());
    ASSERT_NE(duel, nullptr);
    CPlayer* ash = duel->GetPlayers()[0];
    CPlayer* brine = duel->GetPlayers()[1];
    // Gives the loser a hand, so that the empty hand checked later means something.
    ash->DrawCards(2);
    CObject* ownPermanent = ash->GetLibrary()[0];
    ownPermanent->PutOntoBattlefield(ash);
    CObject* lent = ash->GetLibrary()[1]; // Ash's card that Brine controls
    lent->PutOntoBattlefield(ash);
    CObject* borrowed = brine->GetLibrary()[0]; // Brine's card that Ash controls
    borrowed->PutOntoBattlefield(brine);
    CObject* brinesOwn = brine->GetLibrary()[1];
    brinesOwn->PutOntoBattlefield(brine);
    PerformQueuedZoneMoves(*duel);
    // Control is changed in both places, the base controller and the current characteristics,
    // while the owner stays the same. Owner and controller must differ for the two rules below to
    // be told apart.
    lent->SetBaseControllerPlayer(brine);
    lent->GetCharacteristics().SetController(brine);
    borrowed->SetBaseControllerPlayer(ash);
    borrowed->GetCharacteristics().SetController(ash);
    ASSERT_EQ(borrowed->GetController(), ash);
    // A precondition: objects leave with the loser only if the game goes on. With three teams, two
    // remain after Ash.
    ASSERT_FALSE(duel->WouldLossEndGame(ash));

    EXPECT_TRUE(ash->LoseGame());
    // Repeats until a pass moves nothing, so moves queued by earlier moves are finished before the
    // zones are read.
    while (PerformQueuedZoneMoves(*duel) > 0) {}

    EXPECT_TRUE(ash->IsOutOfTheGame());
    EXPECT_EQ(events.losers, std::vector<CPlayer*>{ash});
    // The player's object list still holds the cards after they leave, so it is their zone that
    // shows they are gone.
    for (const auto& object : ash->GetObjects()) {
        const int32_t zone = object->GetZone();
        EXPECT_TRUE(zone == 0 || zone == ZONE_CEASED) << "zone " << zone;
    }
    EXPECT_TRUE(ash->GetLibrary().empty());
    EXPECT_TRUE(ash->GetHand().empty());
    EXPECT_NE(lent->GetZone(), ZONE_BATTLEFIELD) << "an owned card leaves whoever controls it";
    EXPECT_EQ(borrowed->GetZone(), ZONE_EXILE) << "a permanent the loser only controls is exiled";
    EXPECT_EQ(borrowed->GetOwner(), brine);
    EXPECT_EQ(brinesOwn->GetZone(), ZONE_BATTLEFIELD);
}

TEST_F(PlayerLossTest, GameEndingLossLeavesTheBoard)
{
    std::unique_ptr<CDuel> duel = Build(duel_test::TwoPlayerConfig());
    ASSERT_NE(duel, nullptr);
    CPlayer* ash = duel->GetPlayers()[0];
    CPlayer* brine = duel->GetPlayers()[1];
    CObject* permanent = ash->GetLibrary()[0];
    permanent->PutOntoBattlefield(ash);
    CObject* borrowed = brine->GetLibrary()[0];
    borrowed->PutOntoBattlefield(brine);
    PerformQueuedZoneMoves(*duel);
    borrowed->SetBaseControllerPlayer(ash);
    borrowed->GetCharacteristics().SetController(ash);
    // Counted after the queued moves, so the permanent already taken from the library is not
    // included.
    const size_t library = ash->GetLibrary().size();

    ash->SetLifeTotalDirect(0);
    EXPECT_TRUE(ash->CheckLossConditions());
    // Draining the queue matters although nothing should move: a removal queued by mistake would
    // otherwise go unseen.
    while (PerformQueuedZoneMoves(*duel) > 0) {}
    EXPECT_TRUE(ash->IsOutOfTheGame());
    EXPECT_TRUE(ash->GetTeam()->IsEliminated());
    EXPECT_EQ(permanent->GetZone(), ZONE_BATTLEFIELD);
    EXPECT_EQ(borrowed->GetZone(), ZONE_BATTLEFIELD);
    EXPECT_EQ(ash->GetLibrary().size(), library);
}

TEST_F(PlayerLossTest, RemoveOwnedObjectsEmptiesEveryZoneOfThePlayer)
{
    std::unique_ptr<CDuel> duel = Build(duel_test::TwoPlayerConfig());
    ASSERT_NE(duel, nullptr);
    CPlayer* ash = duel->GetPlayers()[0];
    CPlayer* brine = duel->GetPlayers()[1];
    ash->DrawCards(3);
    ash->GetLibrary()[0]->PutInGraveyard();
    ash->GetLibrary()[0]->Exile();
    ash->GetLibrary()[0]->PutOntoBattlefield(ash);
    brine->GetLibrary()[0]->PutOntoBattlefield(brine);
    PerformQueuedZoneMoves(*duel);
    const size_t brineLibrary = brine->GetLibrary().size();

    // Called directly, without a loss, so it clears the player's cards even in a two-team duel,
    // where a real loss would leave them in place.
    ash->RemoveOwnedObjects();
    // Leaving the battlefield waits in the state-based queue like every such move.
    EXPECT_EQ(PerformQueuedZoneMoves(*duel), 1);
    EXPECT_TRUE(ash->GetLibrary().empty());
    EXPECT_TRUE(ash->GetHand().empty());
    EXPECT_TRUE(ash->GetGraveyard().empty());
    EXPECT_EQ(brine->GetLibrary().size(), brineLibrary);
    for (const auto& object : ash->GetObjects()) {
        const int32_t zone = object->GetZone();
        EXPECT_TRUE(zone == 0 || zone == ZONE_CEASED) << "zone " << zone;
    }
    const std::vector<CObject*>* battlefield = duel->GetDuelZone(ZONE_BATTLEFIELD);
    ASSERT_EQ(battlefield->size(), 1u) << "the opponent's permanent stays";
    EXPECT_EQ(battlefield->front()->GetOwner(), brine);
}

TEST_F(PlayerLossTest, RemoveOwnedObjectsTakesThePlayersStackEntries)
{
    std::unique_ptr<CDuel> duel = Build(duel_test::TwoPlayerConfig());
    ASSERT_NE(duel, nullptr);
    CPlayer* ash = duel->GetPlayers()[0];
    CPlayer* brine = duel->GetPlayers()[1];
    WaitingAbility ability;
    CStack& stack = duel->GetStack();
    ASSERT_TRUE(stack.PushAbility(0, ash, &ability, nullptr, nullptr));
    // Brine's entry sits between Ash's two, so the removal has to pass over it and still find the
    // other one.
    ASSERT_TRUE(stack.PushAbility(0, brine, &ability, nullptr, nullptr));
    ASSERT_TRUE(stack.PushAbility(0, ash, &ability, nullptr, nullptr));
    // The difference from this count isolates the records written by the removal itself.
    const int32_t removes = CountRecords(*duel, UNDO_STACK_REMOVE);

    ash->RemoveOwnedObjects();
    ASSERT_EQ(stack.GetSize(), 1u);
    EXPECT_EQ(stack.GetEntries()[0].GetSourcePlayer(), brine);
    EXPECT_EQ(CountRecords(*duel, UNDO_STACK_REMOVE) - removes, 2) << "each removal can be undone";
}

TEST_F(PlayerLossTest, OutOfGameMarksAndWinning)
{
    std::unique_ptr<CDuel> duel = Build(duel_test::TwoPlayerConfig());
    ASSERT_NE(duel, nullptr);
    CPlayer* ash = duel->GetPlayers()[0];
    ash->MarkOutOfGame();
    EXPECT_TRUE(ash->IsOutOfTheGame());
    EXPECT_EQ(CountRecords(*duel, UNDO_PLAYER_OUT), 1);
    // Lifts the mark directly rather than through the undo buffer.
    ash->ClearOutOfGame();
    EXPECT_FALSE(ash->IsOutOfTheGame());

    CPlayer* brine = duel->GetPlayers()[1];
    brine->GetCharacteristics().SetBool(PLAYER_NO_TEAM_WIN, true);
    // With the slot set, WinGame does nothing to the team. The refusal is not remembered, so the
    // same call succeeds once the slot is cleared.
    brine->WinGame();
    EXPECT_FALSE(brine->GetTeam()->IsWon());
    brine->GetCharacteristics().SetBool(PLAYER_NO_TEAM_WIN, false);
    brine->WinGame();
    EXPECT_TRUE(brine->GetTeam()->IsWon());
}

} // namespace
