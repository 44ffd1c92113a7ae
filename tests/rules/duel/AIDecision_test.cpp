// Decision records: reset and translation between duels, deep copies, and Execute of every kind
// in the main duel (controller checks, the all-refused declaration, choice entries) and in a
// search copy (a pass passes priority, attacks need no main-duel attack check).
#include "rules/duel/AIDecision.h"

#include "rules/cards/CardTypeSets.h"
#include "rules/duel/Combat.h"
#include "rules/duel/DuelFixture.h"
#include "rules/duel/Query.h"
#include "rules/duel/Stack.h"
#include "rules/duel/TurnStructure.h"
#include "tests/rules/duel/BoardBuilder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace VOR;

// Each test drives one CAIDecision through the same path: Make builds the duel and picks out its
// two players, Decision resets a record for one of them, the test fills in pairings, choices or a
// card, and Execute applies it to the duel. Make has to come first, because the other helpers use
// the duel and players it stores. The tests check the duel's state as well as Execute's result,
// since Execute also answers true when a human's play or declaration is refused and nothing
// changes.
class AIDecisionTest : public duel_test::DuelFixture {
protected:
    // A duel of Ash (active) and Brine, both computer-controlled unless asked otherwise; with
    // copy set the duel is a computer opponent's search copy.
    void Make(bool copy = false, int32_t ashKind = PLAYER_KIND_COMPUTER)
    {
        // A second call, as in the tests that loop over cases, destroys the previous duel here, so
        // objects and players taken from it must not be used afterwards; ash and brine are
        // refreshed just below.
        duel = copy ? buildCopy() : Build(duel_test::TwoPlayerConfig());
        ASSERT_NE(duel, nullptr);
        ash = duel->GetPlayers()[0];
        brine = duel->GetPlayers()[1];
        ash->SetKind(ashKind);
        brine->SetKind(PLAYER_KIND_COMPUTER);
        // The tests act for ash as the player whose turn it is, so a configuration that started
        // with brine would stop here instead of failing later in a puzzling way.
        ASSERT_EQ(duel->GetActiveTeam(), ash->GetTeam());
    }
    std::unique_ptr<CDuel> buildCopy()
    {
        std::string error;
        std::unique_ptr<CDuel> made = CDuel::Create(duel_test::TwoPlayerConfig(), services, error, &contextKey);
        // ASSERT_NE cannot be used in a function that returns a value, so a failure is only
        // recorded here and the null duel is stopped by the assertion in Make.
        EXPECT_NE(made, nullptr) << error;
        return made;
    }
    // Anything the test wants in the record has to be set after this call, because Reset empties
    // the pairings and choices and clears onBehalf.
    CAIDecision Decision(int32_t kind, CPlayer* player)
    {
        CAIDecision decision;
        decision.Reset(player, duel.get(), kind, CAIDecision::STATE_NEW);
        return decision;
    }
    static AIPairing Attack(CObject* attacker, CPlayer* player) { return {attacker, CObject::ATTACK_TARGET_PLAYER, player, nullptr}; }
    // A block puts the attacker in the last slot and leaves the target kind at 0 and the player
    // null, while an attack fills those two and leaves the last slot null.
    static AIPairing Block(CObject* blocker, CObject* attacker) { return {blocker, 0, nullptr, attacker}; }

    // Declared before duel and so destroyed after it, which keeps the address given to
    // CDuel::Create valid for the duel's whole life.
    int32_t contextKey = 7;
    std::unique_ptr<CDuel> duel;
    CPlayer* ash = nullptr;
    CPlayer* brine = nullptr;
};

TEST_F(AIDecisionTest, ResetTranslatesThePlayerBySeatAndCopiesAreDeep)
{
    Make();
    std::unique_ptr<CDuel> other = Build(duel_test::TwoPlayerConfig());
    ASSERT_NE(other, nullptr);
    std::string error;
    std::unique_ptr<CDuel> fourSeats = CDuel::Create(duel_test::TwoHeadedConfig(), services, error);
    ASSERT_NE(fourSeats, nullptr) << error;

    CAIDecision decision;
    EXPECT_EQ(decision.kind, CAIDecision::FINISH_COMBAT_DECLARATION);
    EXPECT_EQ(decision.repeatCount, 1);
    EXPECT_EQ(decision.listIndex, -1);
    EXPECT_FALSE(decision.Execute()) << "a decision without a duel does nothing";

    // The player passed in belongs to the other duel. Index 1 there corresponds to brine here, so
    // the record must end up holding this duel's pointer and not the one it was given.
    decision.Reset(other->GetPlayers()[1], duel.get(), CAIDecision::PASS, 3);
    EXPECT_EQ(decision.decidingPlayer, brine) << "the player of this duel with the same seat";
    EXPECT_EQ(decision.searchState, 3);
    CPlayer* lastSeat = fourSeats->GetPlayers().back();
    ASSERT_NE(lastSeat, nullptr);
    // The loop counts through the kinds as consecutive numbers, so a kind added between these two
    // must also refuse to run without a deciding player. The planar die roll answers true in that
    // situation and is checked on its own below.
    for (int32_t kind = CAIDecision::FINISH_COMBAT_DECLARATION; kind <= CAIDecision::ACTIVATE_ABILITY; ++kind) {
        decision.Reset(lastSeat, duel.get(), kind, 0);
        EXPECT_EQ(decision.decidingPlayer, nullptr);
        EXPECT_FALSE(decision.Execute()) << "kind " << kind << " needs a deciding player";
    }
    decision.Reset(lastSeat, duel.get(), CAIDecision::ROLL_PLANAR_DIE, 0);
    EXPECT_TRUE(decision.Execute()) << "a roll without a player does nothing";

    CAIDecision full = Decision(CAIDecision::DECLARE_ATTACKS, ash);
    full.pairings.push_back(Attack(nullptr, brine));
    full.choices.push_back({{1, 2, 3, 4, 5, 6, 7, 8}, {9}});
    full.score = 2.5f;
    full.onBehalf = full.stackTarget[1] = true;
    full.listIndex = 4;
    // Clearing the copy's pairings and adding 10 to its answer must leave the original with one
    // pairing and the answer {9}; a shared vector would show up in either check.
    CAIDecision copy = full;
    copy.pairings.clear();
    copy.choices[0].answer.push_back(10);
    EXPECT_EQ(full.pairings.size(), 1u);
    EXPECT_EQ(full.choices[0].answer, std::vector<int32_t>{9});
    EXPECT_EQ(copy.score, 2.5f);
    EXPECT_TRUE(copy.onBehalf && copy.stackTarget[1]);
    EXPECT_EQ(copy.listIndex, 4);

    // Resetting a filled record shows that nothing leaks into its next use: leftover choices or a
    // leftover onBehalf would change what the following Execute does.
    full.Reset(ash, duel.get(), CAIDecision::PASS, 1);
    EXPECT_TRUE(full.pairings.empty() && full.choices.empty());
    EXPECT_FALSE(full.onBehalf || full.stackTarget[1]);
    EXPECT_EQ(full.listIndex, -1);
    EXPECT_EQ(full.score, 0.0f);
}

// A pass in the main duel passes only a main phase at rest; in a copy it passes priority.
TEST_F(AIDecisionTest, PassesInTheMainDuelAndInACopy)
{
    // The passed column is the player's own flag, which is separate from the turn structure's pass
    // mark. In the copy the mark is set while the flag stays false; in the main duel's upkeep
    // neither changes, yet Execute still answers true.
    struct Case {
        const char* name;
        bool copy;
        TurnStep step;
        bool passed;
    } cases[] = {
        {"main duel, first main phase", false, STEP_MAIN_1, true},
        {"main duel, upkeep", false, STEP_UPKEEP, false},
        {"copy, upkeep", true, STEP_UPKEEP, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make(c.copy);
        duel->GetTurnStructure().EnterStep(c.step);
        ash->SetPassed(false);
        // Read after EnterStep, so the main duel cases compare only what Execute itself did to the
        // mark.
        const bool hadMark = duel->GetTurnStructure().HasPassMark();
        CAIDecision pass = Decision(CAIDecision::PASS, ash);
        EXPECT_TRUE(pass.Execute());
        EXPECT_EQ(ash->HasPassed(), c.passed);
        if (c.copy) EXPECT_TRUE(duel->GetTurnStructure().HasPassMark()) << "the copy's pass passes priority";
        else EXPECT_EQ(duel->GetTurnStructure().HasPassMark(), hadMark);
    }
}

// Playing a card acts for a computer, or for a human only on its behalf.
TEST_F(AIDecisionTest, PlaysForComputersOrOnBehalf)
{
    struct Case {
        const char* name;
        int32_t kind;
        bool onBehalf;
        bool played;
    } cases[] = {
        {"computer", PLAYER_KIND_COMPUTER, false, true},
        {"human", PLAYER_KIND_LOCAL_HUMAN, false, false},
        {"human, on behalf", PLAYER_KIND_LOCAL_HUMAN, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make(false, c.kind);
        duel->GetTurnStructure().EnterStep(STEP_MAIN_1);
        duel_test::BoardBuilder board(*duel);
        ASSERT_TRUE(board.Build("hand ash land types=land"));
        CAIDecision play = Decision(CAIDecision::PLAY_CARD, ash);
        EXPECT_FALSE(play.Execute()) << "a play needs its card";
        play.object = board.Get("land");
        play.onBehalf = c.onBehalf;
        EXPECT_TRUE(play.Execute()) << "a play refused by the controller check still answers true";
        // Playing the land only queues its move, so the zone would still read as the hand without
        // this call, even for a play that was accepted.
        PerformQueuedZoneMoves(*duel);
        EXPECT_EQ(board.Get("land")->GetZone() == ZONE_BATTLEFIELD, c.played);
    }
}

// Declarations: what the decision names is declared, what it does not is withdrawn, and the
// team's declaration is finished even when every pairing is refused.
TEST_F(AIDecisionTest, DeclaresAttacksAndBlocks)
{
    for (bool copy : {false, true}) {
        SCOPED_TRACE(copy ? "copy" : "main duel");
        Make(copy);
        duel->GetTurnStructure().EnterStep(STEP_DECLARE_ATTACKERS);
        duel_test::BoardBuilder board(*duel);
        ASSERT_TRUE(board.Build("battlefield ash a types=creature power=2 toughness=2 ready\n"
                                "battlefield ash b types=creature power=2 toughness=2 ready\n"
                                "battlefield brine x types=creature power=1 toughness=1 ready\n"));
        CObject* a = board.Get("a");
        CObject* b = board.Get("b");
        // b starts out attacking brine so that its withdrawal can be seen. The decision does name
        // b, but with a refused target, and a refused pairing does not keep the earlier attack.
        b->DeclareAttackOnPlayer(brine, false);
        ash->SetDeclarationMode(COMBAT_STATE_DECLARING_ATTACKERS);
        CAIDecision attacks = Decision(CAIDecision::DECLARE_ATTACKS, ash);
        attacks.pairings = {Attack(a, brine), Attack(b, ash)}; // b may not attack its own side
        EXPECT_TRUE(attacks.Execute());
        EXPECT_TRUE(a->IsAttacking());
        EXPECT_FALSE(b->IsAttacking()) << "an attacker the decision does not keep is withdrawn";
        EXPECT_EQ(ash->GetDeclarationMode(), COMBAT_STATE_NONE);

        CAIDecision refused = Decision(CAIDecision::DECLARE_ATTACKS, ash);
        refused.pairings = {Attack(b, ash)};
        // The first Execute closed the declaration, so it is opened again; otherwise the final
        // check for COMBAT_STATE_NONE would pass without Execute doing anything. At this point a
        // is still attacking from the first decision.
        ash->SetDeclarationMode(COMBAT_STATE_DECLARING_ATTACKERS);
        EXPECT_TRUE(refused.Execute());
        EXPECT_FALSE(a->IsAttacking() || b->IsAttacking()) << "all refused: every attacker withdrawn";
        EXPECT_EQ(ash->GetDeclarationMode(), COMBAT_STATE_NONE);

        // The refused decision withdrew both attackers, so they are declared again to give x
        // something to block. x then starts on a, and the decision moves it to b.
        a->DeclareAttackOnPlayer(brine, false);
        b->DeclareAttackOnPlayer(brine, false);
        duel->GetTurnStructure().EnterStep(STEP_DECLARE_BLOCKERS);
        CObject* x = board.Get("x");
        x->DeclareBlocker(a, false);
        brine->SetDeclarationMode(COMBAT_STATE_DECLARING_BLOCKERS);
        CAIDecision blocks = Decision(CAIDecision::DECLARE_BLOCKS, brine);
        blocks.pairings = {Block(x, b)};
        EXPECT_TRUE(blocks.Execute());
        EXPECT_TRUE(x->IsBlockingAttacker(b));
        EXPECT_FALSE(x->IsBlockingAttacker(a)) << "the block the decision does not name is dropped";
        EXPECT_EQ(brine->GetDeclarationMode(), COMBAT_STATE_NONE);
    }
}

TEST_F(AIDecisionTest, DeclarationsOfHumansWaitForOnBehalf)
{
    Make(false, PLAYER_KIND_LOCAL_HUMAN);
    duel_test::BoardBuilder board(*duel);
    ASSERT_TRUE(board.Build("battlefield ash a types=creature power=2 toughness=2 ready"));
    duel->GetTurnStructure().EnterStep(STEP_DECLARE_ATTACKERS);
    // Makes sure attacks can really be declared now, so that the missing attack below is due to
    // the human player and not to the step.
    ASSERT_EQ(duel->GetCombat().GetState(), COMBAT_STATE_DECLARING_ATTACKERS);
    ash->SetDeclarationMode(COMBAT_STATE_DECLARING_ATTACKERS);
    CAIDecision attacks = Decision(CAIDecision::DECLARE_ATTACKS, ash);
    attacks.pairings = {Attack(board.Get("a"), brine)};
    EXPECT_TRUE(attacks.Execute());
    EXPECT_FALSE(board.Get("a")->IsAttacking()) << "no computer of the team declares";
    EXPECT_EQ(ash->GetDeclarationMode(), COMBAT_STATE_DECLARING_ATTACKERS);

    CAIDecision finish = Decision(CAIDecision::FINISH_COMBAT_DECLARATION, ash);
    EXPECT_TRUE(finish.Execute());
    EXPECT_EQ(ash->GetDeclarationMode(), COMBAT_STATE_DECLARING_ATTACKERS) << "the main duel finishes only computers";
    // The same record is executed again with only the player's kind changed, which shows that
    // control is checked when Execute runs and not when the record was reset.
    ash->SetKind(PLAYER_KIND_COMPUTER);
    EXPECT_TRUE(finish.Execute());
    EXPECT_EQ(ash->GetDeclarationMode(), COMBAT_STATE_NONE);
}

// Choice entries: in the main duel only the deciding team's are installed (all of them on its
// behalf), each replacing the entry it matches, and the walk ends after another team's entry.
TEST_F(AIDecisionTest, InstallsChoiceEntries)
{
    Make();
    const int32_t own = ash->GetTeam()->GetUniqueId();
    const int32_t theirs = brine->GetTeam()->GetUniqueId();
    // The tag makes the question's second number differ (101, 102, 103), so two entries match here
    // only when both team and tag are the same.
    auto entry = [](int32_t team, int32_t tag, int32_t answer) {
        ChoiceEntry made;
        made.question = {2, 100 + tag, 0, team, 0, -1, -1, 1};
        made.answer = {answer};
        return made;
    };
    duel->GetChoices().push_back(entry(own, 1, 5));
    CAIDecision decision = Decision(CAIDecision::PASS, ash);
    // Walking the list, 6 replaces the stored 5, the entry with 7 belongs to brine's team and is
    // skipped, and the walk ends before 8, leaving one entry.
    decision.choices = {entry(own, 1, 6), entry(theirs, 2, 7), entry(own, 3, 8)};
    decision.Execute();
    ASSERT_EQ(duel->GetChoices().size(), 1u) << "the other team's entry skipped, and the walk stops there";
    EXPECT_EQ(duel->GetChoices()[0].answer, std::vector<int32_t>{6}) << "the matching entry is replaced";

    // Emptied so that the count comes from the second run alone. The decision still holds its
    // three entries: 6 and 7 are installed, then the walk ends and 8 is again left out, giving
    // two.
    duel->GetChoices().clear();
    decision.onBehalf = true;
    decision.Execute();
    EXPECT_EQ(duel->GetChoices().size(), 2u) << "on behalf: installed up to the other team's entry";
}

} // namespace
