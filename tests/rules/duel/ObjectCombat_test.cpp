// Declaring, moving and withdrawing attacks and blocks, with the combat record, the pairings and
// the undo log kept in step; undo and redo of the declarations; whether a creature dies in this
// combat and its packed combat profile.
#include "rules/duel/Combat.h"

#include "rules/duel/TurnStructure.h"
#include "tests/rules/duel/BoardBuilder.h"
#include "tests/rules/duel/DuelFixture.h"

#include <functional>
#include <string>

namespace {

using namespace VOR;

// Board fills the fixture's two-player duel from text, and Get and Brine look things up in that
// board. Pointers taken from them belong to the current board, so the tables that run TearDown and
// SetUp after a case fetch them again for the next one.
class ObjectCombatTest : public duel_test::BoardFixture {
protected:
    bool Board(const std::string& text) { return BoardFixture::Board(duel_test::TwoPlayerConfig(), text); }
    CObject* Get(const char* label) const { return board->Get(label); }
    CPlayer* Brine() const { return board->Seat("brine"); }

    // Counts from a given record onwards, so a test first notes GetRecordCount and then sees only
    // what its own calls logged. Records made while the board was built or the attacks were
    // declared stay out of the count.
    int32_t CountRecords(int32_t kind, int32_t from) const
    {
        int32_t count = 0;
        const CUndoBuffer& undo = duel->GetUndoBuffer();
        for (int32_t i = from; i < undo.GetRecordCount(); ++i)
            if (undo.RecordAt(i)->kind == kind) ++count;
        return count;
    }

    // Looks only in a's combat order, so the answer is one-sided: Pairs(a, b) can hold while
    // Pairs(b, a) does not. A test that wants both sides in step has to ask both ways round. The
    // kind is compared too, so a pairing of another kind with the same partner does not count.
    static bool Pairs(const CObject* a, const CObject* b)
    {
        for (const CObject::CombatPairing& pairing : a->GetCombatOrder())
            if (pairing.kind == CObject::PAIRING_CREATURE && pairing.partner == b) return true;
        return false;
    }
};

// Three possible attackers for ash and one blocker for brine. Each row ends in a newline because
// the tests append further board lines straight to this text.
const char* const THREE_ON_ONE = "battlefield ash a1 types=creature power=2 toughness=2\n"
                                 "battlefield ash a2 types=creature power=2 toughness=2\n"
                                 "battlefield ash a3 types=creature power=2 toughness=2\n"
                                 "battlefield brine b types=creature power=2 toughness=2\n";

// One creature is declared as blocker of a1, a2 and a3 in turn. With no extra block each new block
// pushes out the one before: a1 goes for a2, a2 goes for a3, which makes two withdrawals and one
// block kept. With one extra block a1 and a2 are held together, and the third declaration takes
// back both, which again gives two withdrawals and one block kept.
TEST_F(ObjectCombatTest, ASecondBlockMovesTheBlockUnlessExtraBlocksAllowIt)
{
    struct Case {
        const char* name;
        const char* extra;
        int32_t blocksKept; // of a1, a2, a3 declared in turn
        int32_t withdrawals;
    } cases[] = {
        {"one block", "", 1, 2},
        {"one extra block", " extrablocks=1", 1, 2},
        {"any number", " keywords=60", 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Board(std::string(THREE_ON_ONE) + "battlefield brine x types=creature" + c.extra + "\n"));
        CObject* blocker = Get("x");
        for (const char* a : {"a1", "a2", "a3"}) Get(a)->DeclareAttackOnPlayer(Brine(), false);
        // Taken after the attacks, so the counts below cover the three block declarations alone.
        const int32_t before = duel->GetUndoBuffer().GetRecordCount();
        for (const char* a : {"a1", "a2", "a3"}) blocker->DeclareBlocker(Get(a), false);
        EXPECT_EQ(static_cast<int32_t>(blocker->GetBlockedAttackers().size()), c.blocksKept);
        EXPECT_EQ(CountRecords(UNDO_BLOCK_WITHDRAWN, before), c.withdrawals);
        EXPECT_EQ(CountRecords(UNDO_BLOCK_DECLARED, before), 3);
        // The block declared last is the one that stays in each of the three cases, so a3 is asked
        // about without regard to the case.
        EXPECT_TRUE(blocker->IsBlockingAttacker(Get("a3")));
        EXPECT_TRUE(Pairs(Get("a3"), blocker));
        // The pairing in a1's order has to go when the block is moved away. It remains only where
        // all three blocks are kept.
        EXPECT_EQ(Pairs(Get("a1"), blocker), c.blocksKept == 3);
        EXPECT_EQ(duel->GetCombat().CountBlockers(nullptr), 1) << "the moved block is still in the list once";
        EXPECT_TRUE(blocker->GetStatus(STATUS_BLOCKED_THIS_TURN));
        // Each case needs an empty duel for its own board. The framework ran SetUp before the test
        // and runs TearDown after it, so this order keeps the calls paired, also when the
        // assertion above leaves the test early.
        TearDown();
        SetUp();
    }
}

// Follows one board through a repeated block, a partial withdrawal, an attacker leaving, a
// repeated attack and a zone change. The steps build on each other: which attackers and blocks are
// left at one step decides the counts expected at the next.
TEST_F(ObjectCombatTest, WithdrawalKeepsBothSidesOfThePairingsInStep)
{
    ASSERT_TRUE(Board(std::string(THREE_ON_ONE) + "battlefield brine two types=creature extrablocks=1\n"));
    CObject* a1 = Get("a1");
    CObject* a2 = Get("a2");
    CObject* two = Get("two");
    CCombat& combat = duel->GetCombat();
    a1->DeclareAttackOnPlayer(Brine(), false);
    a2->DeclareAttackOnPlayer(Brine(), false);
    two->DeclareBlocker(a1, false);
    const int32_t before = duel->GetUndoBuffer().GetRecordCount();
    two->DeclareBlocker(a1, false);
    EXPECT_EQ(duel->GetUndoBuffer().GetRecordCount(), before) << "the same block again changes nothing";
    two->DeclareBlocker(a2, false);
    Get("b")->DeclareBlocker(a2, false);
    // The blockers "two" and "b" both stand in a2's order; a second blocker is added beside the
    // first and does not replace it.
    EXPECT_EQ(a2->GetCombatOrder().size(), 2u);

    // Out of one of its two blocks: still blocking, still listed, no position.
    EXPECT_EQ(two->WithdrawFromCombat(a1, false), -1);
    EXPECT_TRUE(two->IsBlocking());
    // The creature's own state and the list kept by the combat are separate, so both are asked. A
    // partial withdrawal must not drop the creature from the list while it still blocks a2.
    EXPECT_TRUE(combat.IsBlocking(two));
    // The pairing with a1 must be gone from both orders, while the one with a2 is untouched.
    EXPECT_FALSE(Pairs(a1, two));
    EXPECT_FALSE(Pairs(two, a1));
    EXPECT_TRUE(Pairs(two, a2));

    // An attacker leaving takes the blockers' pairings with it, not their blocked lists.
    EXPECT_EQ(a2->WithdrawFromCombat(nullptr, false), 1);
    EXPECT_FALSE(a2->IsAttacking());
    EXPECT_FALSE(Pairs(two, a2));
    EXPECT_FALSE(Pairs(Get("b"), a2));
    EXPECT_TRUE(two->IsBlockingAttacker(a2));
    EXPECT_EQ(combat.CountAttackers(nullptr), 1);

    // A re-declared attack is one attack.
    const int32_t mark = duel->GetUndoBuffer().GetRecordCount();
    a1->DeclareAttackOnPlayer(Brine(), false);
    EXPECT_EQ(combat.CountAttackers(nullptr), 1);
    // Declaring an attack again is logged as a withdrawal followed by a new declaration, one
    // record of each, so the attacker count stays at 1.
    EXPECT_EQ(CountRecords(UNDO_ATTACK_WITHDRAWN, mark), 1);
    EXPECT_EQ(CountRecords(UNDO_ATTACK_DECLARED, mark), 1);

    // Leaving the battlefield leaves combat.
    a1->PutInGraveyard();
    // Going to the graveyard is only queued by the call before, so the combat state is looked at
    // after the queue has been performed.
    PerformQueuedZoneMoves(*duel);
    EXPECT_FALSE(combat.IsAttacking(a1));
    EXPECT_EQ(a1->GetCombatState(), 0);
}

// Declares and marks a small combat, goes back to the position before it and then forward again.
// Both the creatures' own fields and the combat's lists must follow the log in each direction.
TEST_F(ObjectCombatTest, UndoAndRedoReplayTheDeclarations)
{
    ASSERT_TRUE(Board(THREE_ON_ONE));
    CObject* a1 = Get("a1");
    CObject* b = Get("b");
    CUndoBuffer& undo = duel->GetUndoBuffer();
    const int32_t start = undo.GetPosition();
    a1->DeclareAttackOnPlayer(Brine(), false);
    b->DeclareBlocker(a1, false);
    a1->IncrementAttackCount();
    a1->MarkBlocked();
    a1->SetFirstStrikeDamageFlag(true);
    b->DeclareBlocker(Get("a2"), false); // not attacking: ignored
    const int32_t end = undo.GetPosition();

    // Going back over the whole stretch undoes the marks and counters as well as the attack and
    // the block. Only checks run between this move and the one forward, so nothing new is logged
    // in between.
    undo.MoveToIndex(start);
    EXPECT_FALSE(a1->IsAttacking());
    EXPECT_FALSE(b->IsBlocking());
    EXPECT_TRUE(a1->GetCombatOrder().empty());
    EXPECT_EQ(duel->GetCombat().CountAttackers(nullptr), 0);
    EXPECT_EQ(a1->GetAttackCount(), 0);
    EXPECT_FALSE(a1->HasDealtFirstStrikeDamage());

    undo.MoveToIndex(end);
    EXPECT_TRUE(a1->IsAttacking());
    // The attacked player has to come back with the attack, not merely the fact of attacking.
    EXPECT_EQ(a1->GetPlayerAttackedDirectly(), Brine());
    EXPECT_TRUE(b->IsBlockingAttacker(a1));
    EXPECT_TRUE(Pairs(a1, b));
    EXPECT_EQ(duel->GetCombat().CountBlockers(nullptr), 1);
    EXPECT_EQ(a1->GetAttackCount(), 1);
    EXPECT_TRUE(a1->WasBlocked());
    EXPECT_TRUE(a1->HasDealtFirstStrikeDamage());
}

// A copy taken while the creature attacks must still answer for that attack after the creature
// itself has left combat.
TEST_F(ObjectCombatTest, LastKnownInformationKeepsTheAttack)
{
    ASSERT_TRUE(Board(THREE_ON_ONE));
    CObject* a1 = Get("a1");
    a1->DeclareAttackOnPlayer(Brine(), false);
    Get("b")->DeclareBlocker(a1, false);
    duel->GetCombat().FinishBlockDeclaration(nullptr, false);
    // A separate object in the same duel, never put on the board, that only receives the copy. As
    // a local it is destroyed before the fixture takes the duel down.
    CObject snapshot(duel.get(), nullptr, nullptr, CObject::MakeSlotId(0), false, 0, false);
    // Must come before the move to the graveyard, because that move clears the attack from a1
    // itself.
    snapshot.CopyFrom(*a1);
    a1->PutInGraveyard();
    PerformQueuedZoneMoves(*duel);
    EXPECT_FALSE(a1->IsAttacking());
    EXPECT_TRUE(snapshot.IsAttacking());
    EXPECT_EQ(snapshot.GetPlayerAttackedDirectly(), Brine());
    EXPECT_TRUE(snapshot.WasBlocked());
}

// The order starts as b, c. Exchanging places 0 and 1 makes it c, b, and a single step back
// restores it, so the exchange is one entry in the log. Place 2 is just past the end of a
// two-entry order.
TEST_F(ObjectCombatTest, TranspositionsAreLoggedAndUndone)
{
    ASSERT_TRUE(Board(std::string(THREE_ON_ONE) + "battlefield brine c types=creature\n"));
    CObject* a1 = Get("a1");
    a1->DeclareAttackOnPlayer(Brine(), false);
    Get("b")->DeclareBlocker(a1, false);
    Get("c")->DeclareBlocker(a1, false);
    CUndoBuffer& undo = duel->GetUndoBuffer();
    const int32_t before = undo.GetRecordCount();
    a1->TransposeCombatOrder(0, 2);
    EXPECT_EQ(undo.GetRecordCount(), before) << "a position past the order changes nothing";
    a1->TransposeCombatOrder(0, 1);
    EXPECT_EQ(a1->GetCombatOrder()[0].partner, Get("c"));
    EXPECT_TRUE(a1->IsAttackingAndBlocked());
    undo.StepBack();
    EXPECT_EQ(a1->GetCombatOrder()[0].partner, Get("b"));
}

// Calls Regenerate directly, with no destruction before it. One of the two shields is spent, and
// the creature is tapped and taken out of combat.
TEST_F(ObjectCombatTest, RegenerationTapsWithdrawsAndUsesAShield)
{
    ASSERT_TRUE(Board(THREE_ON_ONE));
    CObject* a1 = Get("a1");
    a1->DeclareAttackOnPlayer(Brine(), false);
    a1->SetRegenerationShields(2);
    // Noted after the shields are set, so the count of damage records covers the regeneration
    // alone.
    const int32_t before = duel->GetUndoBuffer().GetRecordCount();
    a1->Regenerate();
    EXPECT_TRUE(a1->IsTapped());
    EXPECT_FALSE(a1->IsAttacking());
    EXPECT_EQ(a1->GetRegenerationShields(), 1);
    EXPECT_EQ(CountRecords(UNDO_OBJECT_DAMAGE, before), 0) << "no damage was marked";
}

// The question is asked before any damage is dealt, from the blockers alone. Two 1/1s add up to 2
// against toughness 2, and a double striker of power 2 counts as 4 against toughness 4. Excepting
// a blocker drops its regular damage but not its first-strike damage, so the excepted 2/2 first
// striker still kills.
TEST_F(ObjectCombatTest, WillDieInCombat)
{
    struct Case {
        const char* name;
        const char* victim;
        const char* partners; // lines of brine's blockers
        const char* except;   // label or empty
        bool dies;
    } cases[] = {
        {"a 2/2 blocked by a 1/1 deathtouch", "power=2 toughness=2", "p1 power=1 toughness=1 keywords=deathtouch", "",
         true},
        {"a 2/2 blocked by a 1/1", "power=2 toughness=2", "p1 power=1 toughness=1", "", false},
        {"two 1/1s together", "power=2 toughness=2", "p1 power=1 toughness=1\np2 power=1 toughness=1", "", true},
        {"a regeneration shield saves it", "power=2 toughness=2", "p1 power=3 toughness=3", "", false},
        {"a double striker counts twice", "power=2 toughness=4", "p1 power=2 toughness=2 keywords=double_strike", "",
         true},
        {"excepting a first striker keeps its first strike", "power=2 toughness=2",
         "p1 power=2 toughness=2 keywords=first_strike", "p1", true},
        {"excepting a regular striker drops it", "power=2 toughness=2", "p1 power=2 toughness=2", "p1", false},
        {"indestructible", "power=2 toughness=2 keywords=indestructible", "p1 power=5 toughness=5", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = std::string("battlefield ash v types=creature ") + c.victim + "\n";
        std::string partners = c.partners;
        // Cuts the partners at the newlines. For the last line find returns npos, which min turns
        // into the text's length; start then lies one past that and the loop ends, so no trailing
        // newline is needed.
        for (size_t start = 0; start < partners.size();) {
            const size_t end = std::min(partners.find('\n', start), partners.size());
            text += "battlefield brine " + partners.substr(start, end - start) + " types=creature\n";
            start = end + 1;
        }
        ASSERT_TRUE(Board(text));
        CObject* victim = Get("v");
        victim->DeclareAttackOnPlayer(Brine(), false);
        // The table uses at most these two labels, and the second is absent from most boards, so
        // each is looked up only if the board has it.
        for (const char* label : {"p1", "p2"})
            if (board->Has(label)) Get(label)->DeclareBlocker(victim, false);
        // The shield is chosen by the word "regeneration" in the case's name. Renaming that case
        // without the word would leave the victim with no shield against 3 damage on toughness 2.
        if (std::string(c.name).find("regeneration") != std::string::npos) victim->SetRegenerationShields(1);
        // An empty label means that no blocker is excepted.
        const CObject* except = *c.except ? Get(c.except) : nullptr;
        EXPECT_EQ(victim->WillDieInCombat(except), c.dies);
        TearDown();
        SetUp();
    }
}

// No attack or block is declared here; the hint is worked out for a creature merely standing on
// the battlefield. The last two cases set the same switch on different players, and only the one
// on the creature's own player counts.
TEST_F(ObjectCombatTest, ACreatureThatCanSaveItselfFromDyingInCombat)
{
    struct Case {
        const char* name;
        const char* line;
        std::function<void(CObject&, CPlayer&)> change;
        bool survives;
    };
    // Cases without a change still need something to call, since calling an empty std::function
    // throws.
    const auto none = [](CObject&, CPlayer&) {};
    const Case cases[] = {
        {"a plain 2/2", "", none, false},
        {"indestructible", " keywords=indestructible", none, true},
        {"no combat damage taken", " keywords=doesnt_receive_combat_damage", none, true},
        {"a regeneration shield", "", [](CObject& v, CPlayer&) { v.AddRegenerationShield(); }, true},
        {"immune to damage for the computer", "",
         [](CObject& v, CPlayer&) { v.GetCharacteristics().SetDamageImmuneToComputer(); }, true},
        {"its player's creatures are kept alive", "", [](CObject&, CPlayer& p) { p.GetCharacteristics().SetBool(12, true); },
         true},
        {"another player's creatures are kept alive", "",
         [this](CObject&, CPlayer&) { Brine()->GetCharacteristics().SetBool(12, true); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Board(std::string("battlefield ash v types=creature power=2 toughness=2") + c.line + "\n"));
        // Runs once the board stands, since the change may need the creature, its player or the
        // opponent. The opponent is looked up at this moment, so it is the one of the current
        // board.
        c.change(*Get("v"), *board->Seat("ash"));
        EXPECT_EQ(Get("v")->ComputeCombatSurvivalHint(), c.survives);
        TearDown();
        SetUp();
    }
}

// Both results are packed into bytes. A plain creature's power stands in the second byte of the
// attack, a first striker's in the lowest. Double strike with power 3 gives 3 in the lowest byte
// and 6 in the second, which is 0x0603. Defence repeats the toughness in both bytes. Power and
// toughness of 200 are cut to 127, negative power becomes 0, and indestructible gives 120 in place
// of the toughness.
TEST_F(ObjectCombatTest, CombatProfile)
{
    struct Case {
        const char* name;
        const char* line;
        uint32_t attack;
        uint32_t defence;
    } cases[] = {
        {"plain 2/3", "power=2 toughness=3", 2u << 8, 3u | 3u << 8},
        {"double strike 3", "power=3 toughness=1 keywords=double_strike", 3u | 6u << 8, 1u | 1u << 8},
        {"first strike only", "power=3 toughness=1 keywords=first_strike", 3u, 1u | 1u << 8},
        {"power 200 is held at 127", "power=200 toughness=200", 127u << 8, 127u | 127u << 8},
        {"negative power gives 0", "power=-2 toughness=1", 0u, 1u | 1u << 8},
        {"trample, lifelink and deathtouch marks", "power=1 toughness=1 keywords=trample,lifelink,deathtouch",
         1u << 8 | 1u << 31 | 1u << 27 | 1u << 29, 1u | 1u << 8},
        {"an indestructible creature counts as lasting", "power=1 toughness=1 keywords=indestructible", 1u << 8,
         120u | 120u << 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Board(std::string("battlefield ash v types=creature ") + c.line + "\n"));
        // Both values are returned through references, so each case starts with its own pair.
        uint32_t attack = 0;
        uint32_t defence = 0;
        Get("v")->GetCombatProfile(0, 0, attack, defence);
        EXPECT_EQ(attack, c.attack);
        EXPECT_EQ(defence, c.defence);
        TearDown();
        SetUp();
    }
}

} // namespace
