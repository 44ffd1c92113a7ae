// The combat record: who may attack and block, the state and its records, the first-strike pass
// questions and the declaration events; whom the simple seat policy attacks in a free-for-all.
#include "rules/duel/Combat.h"

#include "rules/cards/CardTypeSets.h"
#include "rules/duel/HeadlessGame.h"
#include "rules/duel/Player.h"
#include "rules/duel/QueryPool.h"
#include "rules/duel/StateBasedActions.h"
#include "rules/duel/TurnStructure.h"
#include "tests/rules/duel/BoardBuilder.h"
#include "tests/rules/duel/DuelFixture.h"
#include "tests/rules/duel/FakeQueryNetwork.h"

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace VOR;

// Takes combat from the question of who may attack, through declarations and damage ordering, to
// the damage passes. One fixture draws creatures from the libraries; the other builds boards from
// text and runs them until damage can be assigned. The order of calls matters: attackers and
// blockers are declared on the objects, FinishBlockDeclaration starts the ordering, Update is
// called until the state is back to none, PrepareDamage makes the assignments, and DealDamage with
// PresentAndApplyDamage carries them out. Tests that loop over boards often restart the fixture by
// hand between rounds.
class CombatTest : public duel_test::BoardFixture {
protected:
    // The first team is taken as the one whose turn it is, and the attack tests hold only on that
    // condition.
    void SetUp() override
    {
        BoardFixture::SetUp();
        ASSERT_TRUE(StartDuel(duel_test::TwoPlayerConfig()));
        active = duel->GetTeamAt(0)->GetFirstPlayer();
        other = duel->GetTeamAt(1)->GetFirstPlayer();
    }

    // A creature of the player's library put onto the battlefield, ready to attack.
    CObject* Creature(CPlayer* player, int32_t skip = 0)
    {
        // The skip count goes down only on creature cards, because the type is tested first.
        // Creatures fetched earlier have left the library, so asking for skip 0 and then skip 1
        // yields the first and the third creature of the original order.
        for (CObject* card : player->GetLibrary()) {
            if (card->HasCardType(CARD_TYPE_CREATURE) && skip-- == 0) {
                // The function returns in this same round, so the loop does not go on over a
                // library that the move has changed.
                card->PutOntoBattlefield(player);
                // The queued move is worked off here, so that the zone tested below is the one the
                // card ended up in.
                PerformQueuedZoneMoves(*duel);
                // A creature that has just arrived could not attack this turn, which would spoil
                // the tests that declare it at once.
                card->SetSummoningSick(false);
                // Null tells the caller that the card did not arrive, just as it does when the
                // library has too few creatures.
                return card->GetZone() == ZONE_BATTLEFIELD ? card : nullptr;
            }
        }
        return nullptr;
    }

    CPlayer* active = nullptr;
    CPlayer* other = nullptr;
};

// A null player asks whether anyone can attack. Each obstacle is set, tested and taken away again,
// so that the next refusal has a single cause.
TEST_F(CombatTest, WhoCanAttack)
{
    CCombat& combat = duel->GetCombat();
    EXPECT_FALSE(combat.CanPlayerAttack(nullptr));
    CObject* creature = Creature(active);
    ASSERT_NE(creature, nullptr);
    EXPECT_TRUE(combat.CanPlayerAttack(active));
    EXPECT_TRUE(combat.CanPlayerAttack(nullptr));

    creature->SetSummoningSick(true);
    EXPECT_FALSE(combat.CanPlayerAttack(active));
    EXPECT_TRUE(combat.HasSummoningSickCreature(active));
    creature->SetSummoningSick(false);

    creature->SetTapped(true);
    EXPECT_FALSE(combat.CanPlayerAttack(active));
    creature->SetTapped(false);

    active->GetCharacteristics().SetBool(PLAYER_NO_ATTACKS, true);
    EXPECT_FALSE(combat.CanPlayerAttack(active));
    active->GetCharacteristics().SetBool(PLAYER_NO_ATTACKS, false);

    // The other team's creature cannot attack on this team's turn.
    ASSERT_NE(Creature(other), nullptr);
    EXPECT_FALSE(combat.CanPlayerAttack(other));
    // With both players out of the game the question about anyone must be answered no, although an
    // untapped creature that is ready to attack is still there.
    other->SetOutOfTheGame(true);
    active->SetOutOfTheGame(true);
    EXPECT_FALSE(combat.CanPlayerAttack(nullptr));
}

TEST_F(CombatTest, BlockingNeedsAnAttackerAndAnUntappedCreatureOffTheActiveTeam)
{
    CCombat& combat = duel->GetCombat();
    CObject* attacker = Creature(active);
    CObject* blocker = Creature(other);
    ASSERT_NE(attacker, nullptr);
    ASSERT_NE(blocker, nullptr);
    // Nobody attacks yet, so the untapped creature alone is not enough to allow a block.
    EXPECT_FALSE(combat.CanPlayerBlock(other));
    attacker->DeclareAttackOnPlayer(other, false);
    // The same declaration is made twice on purpose: the counts below must stay at one.
    attacker->DeclareAttackOnPlayer(other, false);
    EXPECT_EQ(combat.CountAttackers(nullptr), 1);
    // Given a player, the count covers that player's own attackers and not those attacking it,
    // hence 1 for the active player and 0 for the other.
    EXPECT_EQ(combat.CountAttackers(active), 1);
    EXPECT_EQ(combat.CountAttackers(other), 0);
    EXPECT_TRUE(combat.CanPlayerBlock(other));
    EXPECT_FALSE(combat.CanPlayerBlock(active));
    // This is the only possible blocker, so tapping it also turns the answer for anyone to no.
    blocker->SetTapped(true);
    EXPECT_FALSE(combat.CanPlayerBlock(nullptr));
    attacker->WithdrawFromCombat(nullptr, false);
    // The combat record and the object each answer whether the creature attacks, and a withdrawal
    // has to reach both.
    EXPECT_FALSE(combat.IsAttacking(attacker));
    EXPECT_FALSE(attacker->IsAttacking());
}

// Three calls leave two records: none to declaring, nothing for the repeated call, then declaring
// to none.
TEST_F(CombatTest, StateChangesAreRecordedOnce)
{
    CCombat& combat = duel->GetCombat();
    CUndoBuffer& undo = duel->GetUndoBuffer();
    // Starting the duel may have left records of its own, so counting begins after them.
    const int32_t before = undo.GetRecordCount();
    combat.BeginAttackDeclaration();
    combat.BeginAttackDeclaration();
    EXPECT_EQ(combat.GetState(), COMBAT_STATE_DECLARING_ATTACKERS);
    combat.SetState(COMBAT_STATE_NONE);
    int32_t states = 0;
    for (int32_t i = before; i < undo.GetRecordCount(); ++i) {
        if (undo.RecordAt(i)->kind == UNDO_COMBAT_STATE) ++states;
    }
    EXPECT_EQ(states, 2);
    const CUndoRecord* last = undo.FindLastRecord(UNDO_COMBAT_STATE, UNDO_NONE, -1);
    ASSERT_NE(last, nullptr);
    // The record holds the state that was left at 16 and the state that was entered at 20.
    EXPECT_EQ(last->Int(16), COMBAT_STATE_DECLARING_ATTACKERS);
    EXPECT_EQ(last->Int(20), COMBAT_STATE_NONE);

    // Without an attacker the main duel's block declaration does not begin.
    combat.BeginBlockDeclaration();
    EXPECT_EQ(combat.GetState(), COMBAT_STATE_NONE);
}

// Tapping belongs to finishing the declaration and not to adding an attacker, so a creature vetoed
// at that point stays untapped.
TEST_F(CombatTest, FinishingTheAttackTapsAttackersAndAVetoWithdrawsOne)
{
    CCombat& combat = duel->GetCombat();
    CObject* first = Creature(active, 0);
    CObject* second = Creature(active, 1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    combat.AddAttacker(first);
    combat.AddAttacker(second);
    combat.FinishAttackDeclaration();
    EXPECT_TRUE(first->IsTapped());
    EXPECT_TRUE(second->IsTapped());
    // The attacking event comes once per attacker and the declared event once for the whole
    // attack. With two attackers the event for attacking alone must stay away.
    EXPECT_EQ(events.Count(events.fired, EVENT_ATTACKING), 2);
    EXPECT_EQ(events.Count(events.fired, EVENT_ATTACKING_ALONE), 0);
    EXPECT_EQ(events.Count(events.fired, EVENT_ATTACKERS_DECLARED), 1);

    // Ending combat, untapping and emptying the event list give the second half a fresh start, so
    // its count of zero means something.
    combat.EndCombat();
    first->SetTapped(false);
    second->SetTapped(false);
    events.fired.clear();
    combat.AddAttacker(first);
    // The recorder now refuses the attacking event. A refused event is not listed as fired, so the
    // count below is 0 and not 1.
    events.overrideKind = EVENT_ATTACKING;
    combat.FinishAttackDeclaration();
    EXPECT_FALSE(combat.IsAttacking(first));
    EXPECT_FALSE(first->IsTapped());
    EXPECT_EQ(events.Count(events.fired, EVENT_ATTACKING), 0);
}

// Follows one unblocked attacker that gains first strike before the first pass and double strike
// after it.
TEST_F(CombatTest, FirstStrikePassQuestions)
{
    CCombat& combat = duel->GetCombat();
    CObject* attacker = Creature(active);
    ASSERT_NE(attacker, nullptr);
    attacker->DeclareAttackOnPlayer(other, false);
    EXPECT_FALSE(combat.AnyFirstStrike());
    EXPECT_TRUE(combat.AnyCombatantNeedsRegularDamage());
    attacker->GetCharacteristics().SetCharacteristic(CHARACTERISTIC_FIRST_STRIKE, true);
    EXPECT_TRUE(combat.AnyFirstStrike());
    EXPECT_TRUE(combat.AnyAttackerWithFirstStrike());

    // After the first-strike pass only a double striker still deals regular damage.
    duel->GetTurnStructure().SetCombatDamageState(COMBAT_SUBSTEP_FIRST_STRIKE, DAMAGE_PROGRESS_ENTERED);
    // The pass has to be set before this call, since it settles who deals damage in that pass.
    combat.PrepareDamage();
    EXPECT_TRUE(combat.IsFirstStrikePass());
    EXPECT_TRUE(combat.DealsDamageThisPass(attacker));
    combat.DealDamage();
    // The record remembers who struck in the first pass. That is why a creature with first strike
    // alone no longer needs the regular pass.
    EXPECT_TRUE(combat.HasDealtFirstStrikeDamage(attacker));
    EXPECT_FALSE(combat.AnyCombatantNeedsRegularDamage());
    // Double strike gained after the first pass still counts: the question is answered from the
    // creature's present abilities.
    attacker->GetCharacteristics().SetCharacteristic(CHARACTERISTIC_DOUBLE_STRIKE, true);
    EXPECT_TRUE(combat.AnyCombatantNeedsRegularDamage());
    EXPECT_FALSE(combat.AnyAttackerWithFirstStrike());
    EXPECT_TRUE(combat.PresentAndApplyDamage());
}

} // namespace

namespace {

using namespace VOR;

// Boards of attackers and blockers, declared through the objects and run through the ordering
// and the damage passes.
class CombatDamageTest : public duel_test::BoardFixture {
protected:
    // "blocker>attacker" pairs, space separated; every attacker named attacks brine.
    bool Board(const std::string& text, const std::string& attackers, const std::string& blocks)
    {
        if (!BoardFixture::Board(duel_test::TwoPlayerConfig(), text)) return false;
        // The board settles first, as a duel's would: what its lines set lasts through the pass.
        duel->GetStateBasedActions().Process();
        // The names are split at white space, so an empty string declares no attackers, and
        // likewise no blocks below.
        std::istringstream names(attackers);
        // Attackers are declared before the blocks, because a block names an attacker that must
        // already be in combat.
        for (std::string name; names >> name;) board->Get(name)->DeclareAttackOnPlayer(board->Seat("brine"), false);
        std::istringstream pairs(blocks);
        for (std::string pair; pairs >> pair;) {
            // The part before the sign is the blocker and the part after it the attacker: "b1>att"
            // has b1 block att.
            const size_t at = pair.find('>');
            board->Get(pair.substr(0, at))->DeclareBlocker(board->Get(pair.substr(at + 1)), false);
        }
        CCombat& combat = duel->GetCombat();
        // Finishing the blocks starts the ordering of damage, and the updates below walk it to its
        // end.
        combat.FinishBlockDeclaration(nullptr, true);
        // The limit of four updates turns an ordering that waits for an answer into a false result
        // instead of an endless loop.
        for (int32_t i = 0; i < 4 && combat.GetState() != COMBAT_STATE_NONE; ++i) combat.Update();
        return combat.GetState() == COMBAT_STATE_NONE;
    }

    // Finds the label for an object by trying a fixed list, as the board is asked by label and not
    // by object. A test that uses a new label has to add it here, or its assignments print as "?".
    std::string LabelOf(const CObject* object) const
    {
        for (const char* label : {"att", "att2", "b1", "b2", "small", "big"}) {
            // A board names only some of these labels, so each one is looked for before it is
            // fetched.
            if (board->Has(label) && board->Get(label) == object) return label;
        }
        return "?";
    }

    // The pass's assignments as "source>target:amount", sorted, the player as "brine".
    std::string Assignments(int32_t substep)
    {
        // This changes the duel as well as describing it: the pass is set and the assignments are
        // made anew. A test may therefore call it for that effect and ignore the text.
        duel->GetTurnStructure().SetCombatDamageState(substep, DAMAGE_PROGRESS_ENTERED);
        CCombat& combat = duel->GetCombat();
        combat.PrepareDamage();
        std::vector<std::string> lines;
        for (const CCombatAssignment& a : combat.GetAssignments()) {
            // Kind 0 is damage to a player, and since attackers declared here go for brine, that
            // one name is enough.
            const std::string target = a.targetKind == 0 ? std::string("brine") : LabelOf(a.targetObject);
            lines.push_back(LabelOf(a.source) + ">" + target + ":" + std::to_string(a.amount));
        }
        // Sorting frees the expected text from the order in which assignments are made. It is
        // plain character order, in which "2" comes before ">", so "att2>b2:3" stands ahead of
        // "att>b1:2".
        std::sort(lines.begin(), lines.end());
        std::string text;
        for (const std::string& line : lines) text += (text.empty() ? "" : " ") + line;
        return text;
    }
};

// Lethal damage goes to the blockers in turn and the rest moves on: 3 power against two 2/2s gives
// 2 and 1, and 5 power with trample gives 2, 2 and 1 to the player. With deathtouch one point is
// lethal, so 2 power gives 1 and 1.
TEST_F(CombatDamageTest, DefaultAssignments)
{
    struct Case {
        const char* name;
        const char* board;
        const char* attackers;
        const char* blocks;
        // Chooses the damage pass whose assignments are read; one row can check only one pass.
        int32_t substep;
        const char* expected;
    } cases[] = {
        {"unblocked", "battlefield ash att types=creature power=2 toughness=2", "att", "", COMBAT_SUBSTEP_REGULAR,
         "att>brine:2"},
        {"a 3/3 blocked by two 2/2s",
         "battlefield ash att types=creature power=3 toughness=3\n"
         "battlefield brine b1 types=creature power=2 toughness=2\n"
         "battlefield brine b2 types=creature power=2 toughness=2",
         "att", "b1>att b2>att", COMBAT_SUBSTEP_REGULAR, "att>b1:2 att>b2:1 b1>att:2 b2>att:2"},
        {"a trampler gets the rest through",
         "battlefield ash att types=creature power=5 toughness=5 keywords=trample\n"
         "battlefield brine b1 types=creature power=2 toughness=2\n"
         "battlefield brine b2 types=creature power=2 toughness=2",
         "att", "b1>att b2>att", COMBAT_SUBSTEP_REGULAR, "att>b1:2 att>b2:2 att>brine:1 b1>att:2 b2>att:2"},
        {"deathtouch needs one each",
         "battlefield ash att types=creature power=2 toughness=2 keywords=deathtouch\n"
         "battlefield brine b1 types=creature power=2 toughness=2\n"
         "battlefield brine b2 types=creature power=2 toughness=2",
         "att", "b1>att b2>att", COMBAT_SUBSTEP_REGULAR, "att>b1:1 att>b2:1 b1>att:2 b2>att:2"},
        {"the killable blocker is ordered first",
         "battlefield ash att types=creature power=4 toughness=4\n"
         "battlefield brine big types=creature power=5 toughness=5\n"
         "battlefield brine small types=creature power=1 toughness=1",
         "att", "big>att small>att", COMBAT_SUBSTEP_REGULAR, "att>big:3 att>small:1 big>att:5 small>att:1"},
        {"without trample the rest piles on the blocker",
         "battlefield ash att types=creature power=6 toughness=6\n"
         "battlefield brine b1 types=creature power=1 toughness=2",
         "att", "b1>att", COMBAT_SUBSTEP_REGULAR, "att>b1:6 b1>att:1"},
        {"the first-strike pass: only first strikers",
         "battlefield ash att types=creature power=2 toughness=2 keywords=first_strike\n"
         "battlefield brine b1 types=creature power=2 toughness=2",
         "att", "b1>att", COMBAT_SUBSTEP_FIRST_STRIKE, "att>b1:2"},
        {"the first-strike pass: first and double strikers strike, the rest wait",
         "battlefield ash att types=creature power=2 toughness=2 keywords=double_strike\n"
         "battlefield ash att2 types=creature power=1 toughness=1\n"
         "battlefield brine b1 types=creature power=3 toughness=3 keywords=first_strike",
         "att att2", "b1>att", COMBAT_SUBSTEP_FIRST_STRIKE, "att>b1:2 b1>att:3"},
        {"two attackers, each blocked",
         "battlefield ash att types=creature power=2 toughness=2\n"
         "battlefield ash att2 types=creature power=3 toughness=1\n"
         "battlefield brine b1 types=creature power=1 toughness=4\n"
         "battlefield brine b2 types=creature power=1 toughness=1",
         "att att2", "b1>att b2>att2", COMBAT_SUBSTEP_REGULAR, "att2>b2:3 att>b1:2 b1>att:1 b2>att2:1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Board(c.board, c.attackers, c.blocks));
        // Since the text is sorted, the ordering shows in the amounts and not in the sequence. A
        // 4/4 blocked by a 5/5 and a 1/1 puts 1 on the small one first and the remaining 3 on the
        // big one, though big is printed first.
        EXPECT_EQ(Assignments(c.substep), c.expected);
        // The fixture is restarted by hand so that the next row begins without this row's combat
        // and damage.
        TearDown();
        SetUp();
    }
}

// In the first pass att puts 2 on its blocker and the unblocked att2 deals 3 to Brine; in the
// regular pass att2 alone deals 3 more. Brine therefore stands at 3 and then at 6 below the
// starting life.
TEST_F(CombatDamageTest, DamageIsDealtAndTheFirstStrikePassLeavesTheRegularOne)
{
    ASSERT_TRUE(Board("battlefield ash att types=creature power=2 toughness=2 keywords=first_strike\n"
                      "battlefield ash att2 types=creature power=3 toughness=3 keywords=double_strike\n"
                      "battlefield brine b1 types=creature power=2 toughness=2\n",
                      "att att2", "b1>att"));
    CCombat& combat = duel->GetCombat();
    CPlayer* brine = board->Seat("brine");
    const int32_t life = brine->GetLifeTotal();
    EXPECT_TRUE(combat.AnyFirstStrike());
    // Called for its effect: it sets the pass and prepares the assignments that the next line
    // deals.
    Assignments(COMBAT_SUBSTEP_FIRST_STRIKE);
    combat.DealDamage();
    EXPECT_TRUE(combat.PresentAndApplyDamage());
    EXPECT_EQ(brine->GetLifeTotal(), life - 3);
    EXPECT_EQ(board->Get("b1")->GetDamage(), 2);
    EXPECT_EQ(board->Get("att")->GetDamage(), 0) << "the blocker struck back in the first-strike pass";
    EXPECT_TRUE(combat.HasUnblockedDamageLeft()) << "the double striker strikes again";

    // The blocker is gone: the first striker, blocked, deals nothing more; the double striker does.
    board->Get("b1")->PutInGraveyard();
    // The blocker's move is carried out by hand, as this test does not run the state-based actions
    // between the passes.
    PerformQueuedZoneMoves(*duel);
    EXPECT_FALSE(board->Get("b1")->IsBlocking());
    EXPECT_EQ(Assignments(COMBAT_SUBSTEP_REGULAR), "att2>brine:3");
    combat.DealDamage();
    EXPECT_TRUE(combat.PresentAndApplyDamage());
    EXPECT_EQ(brine->GetLifeTotal(), life - 6);
    // Having been blocked outlasts the blocker, so att's damage does not turn to the player once
    // b1 is gone.
    EXPECT_TRUE(board->Get("att")->WasBlocked());
}

// No blocks are passed to the helper, so it runs through to the end with two unblocked attackers.
// The blocks are then declared by hand and finished a second time, which lets the test see the
// state in between.
TEST_F(CombatDamageTest, BlockDeclarationMarksAttackersAndOrdersOnlyWhenSomeoneHasSeveralPartners)
{
    ASSERT_TRUE(Board("battlefield ash att types=creature power=2 toughness=2\n"
                      "battlefield ash att2 types=creature power=2 toughness=2\n"
                      "battlefield brine b1 types=creature power=2 toughness=2 extrablocks=1\n",
                      "att att2", ""));
    CCombat& combat = duel->GetCombat();
    CObject* b1 = board->Get("b1");
    b1->DeclareBlocker(board->Get("att"), false);
    b1->DeclareBlocker(board->Get("att2"), false);
    // Drops what the helper's own run fired, so the counts below belong to these two blocks.
    events.Clear();
    combat.FinishBlockDeclaration(nullptr, true);
    // Each attacker has one blocker and needs no order, while b1 has two attackers and does. The
    // state therefore goes straight to ordering the blockers.
    EXPECT_EQ(combat.GetState(), COMBAT_STATE_ORDERING_BLOCKERS);
    EXPECT_TRUE(board->Get("att")->WasBlocked());
    EXPECT_EQ(events.Count(events.fired, EVENT_WAS_BLOCKED), 2);
    // The event comes once per blocked creature, so a single blocker accounts for both.
    EXPECT_EQ(events.Count(events.fired, EVENT_BLOCKS_A_CREATURE), 2);
    EXPECT_EQ(events.Count(events.fired, EVENT_WAS_BLOCKED_BY_A_CREATURE), 2);
    combat.Update();
    EXPECT_EQ(combat.GetState(), COMBAT_STATE_NONE);
    ASSERT_EQ(b1->GetCombatOrder().size(), 2u);
    // With 2 power against two attackers of toughness 2, all of it on the first kills one, while
    // an even split of 1 and 1 would kill neither.
    EXPECT_EQ(b1->GetCombatOrder()[0].amount, 2) << "the blocker's damage goes where it kills";
    EXPECT_NE(duel->GetUndoBuffer().FindLastRecord(UNDO_COMBAT_SETUP, UNDO_NONE, -1), nullptr);
}

// A blocker that can save itself is left for last: the attacker's damage goes where it kills.
TEST_F(CombatDamageTest, APartnerThatCanSaveItselfIsOrderedLast)
{
    // Both rounds use the same board, so the mark on b1 is the only difference between the two
    // expected results.
    for (const bool saved : {false, true}) {
        SCOPED_TRACE(saved ? "b1 can save itself" : "nothing saves b1");
        ASSERT_TRUE(BoardFixture::Board(duel_test::TwoPlayerConfig(), "battlefield ash att types=creature power=2 toughness=2\n"
                                                                      "battlefield brine b1 types=creature power=2 toughness=2\n"
                                                                      "battlefield brine b2 types=creature power=2 toughness=2"));
        // The mark has to be there before the ordering runs. That is why this test builds a bare
        // board and declares by hand, instead of using the helper that orders at once.
        if (saved) board->Get("b1")->GetCharacteristics().SetDamageImmuneToComputer();
        board->Get("att")->DeclareAttackOnPlayer(board->Seat("brine"), false);
        board->Get("b1")->DeclareBlocker(board->Get("att"), false);
        board->Get("b2")->DeclareBlocker(board->Get("att"), false);
        CCombat& combat = duel->GetCombat();
        combat.FinishBlockDeclaration(nullptr, true);
        for (int32_t i = 0; i < 4 && combat.GetState() != COMBAT_STATE_NONE; ++i) combat.Update();
        // The attacker has 2 power, enough to kill one blocker. It goes to b1 by default and to b2
        // when b1 can save itself; the damage the blockers deal is the same in both cases.
        EXPECT_EQ(Assignments(COMBAT_SUBSTEP_REGULAR), saved ? "att>b2:2 b1>att:2 b2>att:2" : "att>b1:2 b1>att:2 b2>att:2");
        TearDown();
        SetUp();
    }
}

// A presentation that takes every fight: it orders a creature's damage by reversing the default
// order, and shows each fight over two steps, the damage landing on the first.
class FightPresentation : public CHeadlessPresentation {
public:
    bool StartCombatOrdering(CombatFight& fight) override
    {
        // The default order is copied before it is reversed, so that a test can compare what was
        // offered with what was chosen.
        offered = fight.opponents;
        std::reverse(fight.opponents.begin(), fight.opponents.end());
        // While this is set the combat waits; the step function below clears it. Returning true
        // tells the combat that the presentation has taken the fight.
        fight.presenting = true;
        return true;
    }
    bool StartCombatPresentation(CombatFight& fight) override
    {
        // Noted by the creature the fight belongs to, so a test can tell how many fights were
        // shown and whose they were.
        shown.push_back(fight.creature);
        fight.presenting = true;
        // The steps are counted per fight, so a second fight would again take two.
        steps = 0;
        return true;
    }
    void StepCombatPresentation(CombatFight& fight) override
    {
        // An ordering ends at its first step and leaves the counter alone. A shown fight marks its
        // damage as due on step 1 and ends on step 2.
        if (fight.ordering || ++steps > 1) fight.presenting = false;
        else fight.pending = true;
    }
    void RefreshCardViews() override { ++refreshes; }
    std::vector<CObject*> offered;
    std::vector<CObject*> shown;
    int32_t steps = 0;
    int32_t refreshes = 0;
};

// Every player has a profile that leaves the damage order to the player.
class OrderingProfiles : public CHeadlessPlayerData {
public:
    bool HasProfile(int32_t) const override { return true; }
    bool GetProfileOptions(int32_t, ProfileOptions& options) const override
    {
        // With no option set the player is not asked to have its damage assigned for it, which the
        // test using this profile asserts before it relies on it.
        options.word = 0;
        return true;
    }
};

// A human who orders the damage itself holds the ordering until the presentation reports the
// chosen order, which the creature's pairings then follow; each fight shown holds the damage pass
// and its damage lands when the presentation says.
TEST_F(CombatDamageTest, ThePresentationOrdersAHumansDamageAndShowsEachFight)
{
    FightPresentation presentation;
    OrderingProfiles profiles;
    // The services are filled in before the board is built, because the duel is created with them.
    services.presentation = &presentation;
    services.playerData = &profiles;
    VOR::CDuelConfig setup = duel_test::TwoPlayerConfig();
    // The local info makes Ash's seat one whose profile is looked up, and so one that orders its
    // own damage.
    setup.teams[0].slots[0].localInfo = CPlayerLocalInfo::Create(0);
    ASSERT_TRUE(BoardFixture::Board(setup, "battlefield ash att types=creature power=3 toughness=3\n"
                                           "battlefield brine b1 types=creature power=2 toughness=2\n"
                                           "battlefield brine b2 types=creature power=2 toughness=2"));
    CObject* att = board->Get("att");
    ASSERT_FALSE(att->GetController()->AutoAssignsDamage());
    att->DeclareAttackOnPlayer(board->Seat("brine"), false);
    board->Get("b1")->DeclareBlocker(att, false);
    board->Get("b2")->DeclareBlocker(att, false);
    CCombat& combat = duel->GetCombat();
    combat.FinishBlockDeclaration(nullptr, true);
    ASSERT_EQ(combat.GetState(), COMBAT_STATE_ORDERING_ATTACKERS);

    // The first update hands the fight to the presentation, and the state stays put while that is
    // presenting.
    combat.Update();
    EXPECT_EQ(combat.GetState(), COMBAT_STATE_ORDERING_ATTACKERS) << "the walk waits for the player's order";
    EXPECT_EQ(combat.GetFight().creature, att);
    ASSERT_EQ(presentation.offered.size(), 2u);
    // The second update steps the presentation, which lets go of the ordering, and the walk can
    // finish.
    combat.Update();
    EXPECT_EQ(combat.GetState(), COMBAT_STATE_NONE);
    EXPECT_GE(presentation.refreshes, 1);
    std::vector<CObject*> order;
    for (const CObject::CombatPairing& pairing : att->GetCombatOrder()) order.push_back(pairing.partner);
    // The pairings must follow the reversed list, so the second blocker offered comes first.
    EXPECT_EQ(order, (std::vector<CObject*>{presentation.offered[1], presentation.offered[0]}));

    CObject* first = order[0];
    // The expected text depends on which blocker came first, so the test does not rely on a
    // certain default order. Of 3 power the first takes 2, its full toughness, and the other takes
    // 1.
    EXPECT_EQ(Assignments(COMBAT_SUBSTEP_REGULAR), LabelOf(first) == "b1" ? "att>b1:2 att>b2:1 b1>att:2 b2>att:2"
                                                                          : "att>b1:1 att>b2:2 b1>att:2 b2>att:2");
    combat.DealDamage();
    // Three calls make up the pass: this one starts the fight with no damage done, the second
    // lands the damage, and the third finds the fight over and returns true.
    EXPECT_FALSE(combat.PresentAndApplyDamage()) << "the fight is being shown";
    EXPECT_EQ(first->GetDamage(), 0);
    EXPECT_FALSE(combat.PresentAndApplyDamage());
    EXPECT_EQ(first->GetDamage(), 2) << "the damage landed when the presentation said";
    EXPECT_TRUE(combat.PresentAndApplyDamage());
    // One fight covers the attacker and both of its blockers, so only att is listed.
    EXPECT_EQ(presentation.shown, (std::vector<CObject*>{att}));
    // Both blockers struck back for 2, and their damage landed as part of the same fight.
    EXPECT_EQ(att->GetDamage(), 4);
}

// Who orders a human's damage: outside a network game a local human's profile says (a remote one
// has no profile here and leaves it to the rules); in a network game the flag 0x4 of the
// participant's network state says, for a local or a remote human, when it has a record.
TEST_F(CombatDamageTest, TheProfileOrTheNetworkStateSaysWhetherAHumanOrdersItsDamage)
{
    // Each row pairs a kind of player and a network setting with the answer to one question: is
    // the order left to the player, or made by the rules at once?
    struct Case {
        const char* name;
        int32_t kind;
        bool networkGame;
        // Tells whether the network has a record for the player. Without one the flags are not
        // consulted, as the row with 0x4 and no record shows.
        bool participant;
        uint32_t flags;
        bool ordersItself;
    };
    const Case cases[] = {
        {"a local human outside a network game", PLAYER_KIND_LOCAL_HUMAN, false, false, 0, true},
        {"a remote human outside a network game", PLAYER_KIND_REMOTE_HUMAN, false, false, 0, false},
        {"a remote human who orders", PLAYER_KIND_REMOTE_HUMAN, true, true, 0, true},
        {"a remote human who leaves it to the rules", PLAYER_KIND_REMOTE_HUMAN, true, true, 0x4, false},
        {"a local human whose network state leaves it", PLAYER_KIND_LOCAL_HUMAN, true, true, 0x4, false},
        {"a local human without a network record", PLAYER_KIND_LOCAL_HUMAN, true, false, 0x4, true},
        {"a computer whatever its flags say", PLAYER_KIND_COMPUTER, true, true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FightPresentation presentation;
        OrderingProfiles profiles;
        duel_test::RunningNetwork running;
        duel_test::FakeComputerOpponent computer;
        duel_test::FakeQueryNetwork network;
        network.participants = c.participant;
        network.participantFlags = c.flags;
        services.presentation = &presentation;
        services.playerData = &profiles;
        services.computer = &computer;
        // Whether this is a network game is decided by the presence of the service, so the other
        // rows pass null.
        services.network = c.networkGame ? &running : nullptr;
        VOR::CDuelConfig setup = duel_test::TwoPlayerConfig(c.kind, PLAYER_KIND_LOCAL_HUMAN);
        // Only a local human gets local info; the other kinds run without it.
        if (c.kind == PLAYER_KIND_LOCAL_HUMAN) setup.teams[0].slots[0].localInfo = CPlayerLocalInfo::Create(0);
        ASSERT_TRUE(BoardFixture::Board(setup, "battlefield ash att types=creature power=3 toughness=3\n"
                                               "battlefield brine b1 types=creature power=2 toughness=2\n"
                                               "battlefield brine b2 types=creature power=2 toughness=2"));
        QueryServices neighbours;
        neighbours.network = &network;
        // The participants' records are reached through the query pool's own services. The pool
        // belongs to the duel, so they can be set only after the board has been built, and before
        // the ordering asks for them.
        duel->GetQueryPool().SetServices(neighbours);
        CObject* att = board->Get("att");
        att->DeclareAttackOnPlayer(board->Seat("brine"), false);
        board->Get("b1")->DeclareBlocker(att, false);
        board->Get("b2")->DeclareBlocker(att, false);
        CCombat& combat = duel->GetCombat();
        combat.FinishBlockDeclaration(nullptr, true);
        combat.Update();
        // The offered list is filled only when the presentation is asked to order. One update is
        // enough to tell the cases apart, since an order made by the rules is finished within it.
        EXPECT_EQ(!presentation.offered.empty(), c.ordersItself);
        EXPECT_EQ(combat.GetState() == COMBAT_STATE_ORDERING_ATTACKERS, c.ordersItself);
        // The fakes live only for this round, so the pool lets go of them, the duel is torn down,
        // and the services are emptied before a new fixture is set up.
        duel->GetQueryPool().SetServices(QueryServices());
        TearDown();
        services = DuelServices();
        SetUp();
    }
}

// Changing a declaration marks its player; finishing a declaration clears every player's mark.
TEST_F(CombatDamageTest, DeclarationsMarkTheirPlayerUntilFinished)
{
    // The bare board is used because the other helper finishes the block declaration, which would
    // clear the marks under test.
    ASSERT_TRUE(BoardFixture::Board(duel_test::TwoPlayerConfig(), "battlefield ash att types=creature power=2 toughness=2\n"
                                                                  "battlefield brine b1 types=creature power=2 toughness=2"));
    CPlayer* ash = board->Seat("ash");
    CPlayer* brine = board->Seat("brine");
    EXPECT_FALSE(ash->HasCombatMark());
    board->Get("att")->DeclareAttackOnPlayer(brine, false);
    EXPECT_TRUE(ash->HasCombatMark());
    // The mark goes to the player who made the declaration and not to the one it is aimed at.
    EXPECT_FALSE(brine->HasCombatMark());
    duel->GetCombat().FinishAttackDeclaration();
    EXPECT_FALSE(ash->HasCombatMark());
    board->Get("b1")->DeclareBlocker(board->Get("att"), false);
    EXPECT_TRUE(brine->HasCombatMark());
    duel->GetCombat().FinishBlockDeclaration(nullptr, false);
    EXPECT_FALSE(brine->HasCombatMark());
}

// The simple seat policy attacks the next player in turn order, not the first of the duel's list
// (which holds the computer players first): otherwise every simple seat of a free-for-all goes
// after the same player.
TEST_F(CombatTest, TheSimpleSeatAttacksItsNeighbourInTurnOrder)
{
    struct Case {
        const char* what;
        bool reversed;
        const wchar_t* attacked;
    };
    const Case cases[] = {
        {"in turn order the next team is the second", false, L"Brine"},
        {"reversed, the next team is the third, though the list names the second first", true, L"Moss"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts a three-team duel in place of the one from the set-up or the row before, so the
        // players are fetched anew below.
        ASSERT_TRUE(StartDuel(duel_test::ThreeTeamConfig()));
        CPlayer* ash = duel->GetTeamAt(0)->GetFirstPlayer();
        // The seat can attack only on its own team's turn, so the row would prove nothing if
        // another team were active.
        ASSERT_EQ(duel->GetTurnStructure().GetActiveTeam(), ash->GetTeam());
        // From Ash the order runs to Brine and then Moss. Reversed, the next after Ash is Moss,
        // which a choice by list position would miss.
        if (c.reversed) duel->GetTurnStructure().ToggleTurnOrder();
        active = ash;
        CObject* attacker = Creature(ash);
        ASSERT_NE(attacker, nullptr);
        SimpleSeatAttacks(*duel, *ash);
        ASSERT_TRUE(attacker->IsAttacking());
        ASSERT_NE(attacker->GetAttackedPlayer(), nullptr);
        EXPECT_EQ(attacker->GetAttackedPlayer()->GetName(), c.attacked);
    }
}

} // namespace
