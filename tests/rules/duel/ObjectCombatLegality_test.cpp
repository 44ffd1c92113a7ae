// Who may attack and whom, who may block and whom: summoning sickness, tapped state, defender,
// must-attack entries, two-headed seats, shared life, listeners that forbid and extra blocks.
#include "rules/duel/Combat.h"

#include "rules/duel/TurnStructure.h"
#include "tests/rules/duel/BoardBuilder.h"
#include "tests/rules/duel/DuelFixture.h"

#include <string>

namespace {

using namespace VOR;

// Uses the base's Board directly, since these tests need different table set-ups: two players,
// three teams and two-headed teams.
class ObjectCombatLegalityTest : public duel_test::BoardFixture {
protected:
    CPlayer* Seat(const char* name) const { return board->Seat(name); }
};

TEST_F(ObjectCombatLegalityTest, WhoMayAttack)
{
    struct Case {
        const char* name;
        const char* line;
        bool canAttack;
    } cases[] = {
        {"a ready creature", "battlefield ash x types=creature ready", true},
        {"summoning sick", "battlefield ash x types=creature", false},
        {"sick with haste", "battlefield ash x types=creature keywords=haste", true},
        {"sick, attacks as though it had haste", "battlefield ash x types=creature keywords=61", true},
        {"tapped", "battlefield ash x types=creature ready tapped", false},
        {"defender", "battlefield ash x types=creature ready keywords=defender", false},
        {"can't attack", "battlefield ash x types=creature ready keywords=cant_attack", false},
        {"not a creature", "battlefield ash x types=artifact ready", false},
        {"not on the active team", "battlefield brine x types=creature ready", false},
        {"not on the battlefield", "graveyard ash x types=creature ready", false},
    };
    // Each row builds a new board with one object, always labelled x, so no state carries over
    // from row to row.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Board(duel_test::TwoPlayerConfig(), c.line));
        // The whole table rests on ash being on the active team: the rows that expect true need
        // it, and the row with brine's creature is refused because of it.
        ASSERT_TRUE(duel->GetTurnStructure().IsOnActiveTeam(Seat("ash")));
        EXPECT_EQ(board->Get("x")->CanAttack(true), c.canAttack);
    }

    ASSERT_TRUE(Board(duel_test::TwoPlayerConfig(), "battlefield ash x types=creature ready"));
    CObject* x = board->Get("x");
    EXPECT_TRUE(x->CanAttack(false));
    EXPECT_TRUE(x->CanAttackPlayer(Seat("brine")));
    EXPECT_FALSE(x->CanAttackPlayer(Seat("ash"))); // its own team
    // Selects the one kind of question that the fixture's listener answers with a refusal. The
    // creature and the board stay as they were, so the changed answer comes from the listener
    // alone.
    events.overrideKind = EVENT_CANT_ATTACK_TEST;
    EXPECT_FALSE(x->CanAttack(true));
    events.overrideKind = EVENT_CANT_ATTACK_PLAYER_TEST;
    EXPECT_FALSE(x->CanAttackPlayer(Seat("brine")));
    // Called with true, CanAttack also requires a player who can be attacked. The listener refuses
    // only attacks on players here, but brine is the sole opponent, so the general answer turns
    // false too.
    EXPECT_FALSE(x->CanAttack(true)); // nobody left to attack
    // Takes the listener out again; otherwise its refusal would hide the effect of the player
    // flags tested next.
    events.overrideKind = -1;
    // This flag sits on the attacker's controller and stops its creatures. It is cleared before
    // the next check so that the flag on brine, which protects the attacked side, is tested on its
    // own.
    Seat("ash")->GetCharacteristics().SetBool(PLAYER_NO_ATTACKS, true);
    EXPECT_FALSE(x->CanAttack(true));
    Seat("ash")->GetCharacteristics().SetBool(PLAYER_NO_ATTACKS, false);
    Seat("brine")->GetCharacteristics().SetBool(PLAYER_CANT_BE_ATTACKED, true);
    EXPECT_FALSE(x->CanAttackAnyPlayer());
}

TEST_F(ObjectCombatLegalityTest, SicknessHoldsBackOnlyCreaturesOnTheBattlefield)
{
    // None of the four is marked ready, so the answers differ only through card type, haste and
    // zone.
    ASSERT_TRUE(Board(duel_test::TwoPlayerConfig(), R"(
        battlefield ash bear types=creature
        battlefield ash land types=land
        battlefield ash quick types=creature keywords=haste
        hand        ash card types=creature
    )"));
    EXPECT_TRUE(board->Get("bear")->IsSummoningSickCreature());
    EXPECT_FALSE(board->Get("land")->IsSummoningSickCreature());
    EXPECT_FALSE(board->Get("quick")->IsSummoningSickCreature());
    EXPECT_FALSE(board->Get("card")->IsSummoningSickCreature());
    EXPECT_TRUE(board->Get("land")->IsSummoningSick()); // the raw flag stays as it was
}

TEST_F(ObjectCombatLegalityTest, MustAttackNarrowsTheTargetsWhileItCanBeMet)
{
    // Needs two opposing teams: with brine as the only opponent, the narrowing to the named player
    // could not be seen.
    ASSERT_TRUE(Board(duel_test::ThreeTeamConfig(), "battlefield ash x types=creature ready mustattack=brine"));
    CObject* x = board->Get("x");
    CPlayer* brine = Seat("brine");
    CPlayer* moss = Seat("moss");
    ASSERT_NE(moss, nullptr);
    EXPECT_TRUE(x->CanAttackPlayer(brine));
    EXPECT_FALSE(x->CanAttackPlayer(moss));
    // When the named player cannot be attacked, the others may be.
    brine->GetCharacteristics().SetBool(PLAYER_CANT_BE_ATTACKED, true);
    EXPECT_FALSE(x->CanAttackPlayer(brine));
    EXPECT_TRUE(x->CanAttackPlayer(moss));
    // The general question still finds moss, so a requirement that cannot be met does not keep the
    // creature at home.
    EXPECT_TRUE(x->CanAttack(true));
}

TEST_F(ObjectCombatLegalityTest, TwoHeadedTeamsAttackAcrossTheTable)
{
    // One attacker for each head of the active team, so the pairing is tried from two different
    // seats.
    ASSERT_TRUE(Board(duel_test::TwoHeadedConfig(), R"(
        battlefield ash    a types=creature ready
        battlefield cinder c types=creature ready
    )"));
    for (const char* attackerName : {"a", "c"}) {
        CObject* attacker = board->Get(attackerName);
        const int32_t seat = attacker->GetController()->GetSeatIndex();
        for (CPlayer* player : duel->GetPlayers()) {
            // Team mates are left out, so what remains is which of the opposing heads can be
            // reached.
            if (player->GetTeam() == attacker->GetController()->GetTeam()) continue;
            SCOPED_TRACE(std::string(attackerName) + " against seat " + std::to_string(player->GetSeatIndex()));
            // Seats face each other when their indices add up to 3: an attacker on seat 0 may
            // reach only seat 3, and one on seat 1 only seat 2. The other opposing head is
            // refused.
            EXPECT_EQ(attacker->CanAttackPlayer(player), player->GetSeatIndex() == 3 - seat);
        }
        EXPECT_TRUE(attacker->CanAttack(true));
    }
}

TEST_F(ObjectCombatLegalityTest, WhoMayBlock)
{
    struct Case {
        const char* name;
        const char* line;
        bool canBlock;
    } cases[] = {
        {"an untapped creature", "battlefield brine x types=creature", true},
        {"tapped", "battlefield brine x types=creature tapped", false},
        {"tapped, may block tapped", "battlefield brine x types=creature tapped keywords=can_block_if_tapped", true},
        {"can't block", "battlefield brine x types=creature keywords=cant_block", false},
        {"not a creature", "battlefield brine x types=enchantment", false},
        {"on the active team", "battlefield ash x types=creature ready", false},
        {"in the hand", "hand brine x types=creature", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Board(duel_test::TwoPlayerConfig(), c.line));
        // The false argument asks about the creature alone; no attacker has been declared in these
        // rows. The checks after the loop pass true, which also asks for an attacker that it could
        // block.
        EXPECT_EQ(board->Get("x")->CanBlock(false), c.canBlock);
    }

    ASSERT_TRUE(Board(duel_test::TwoPlayerConfig(), R"(
        battlefield brine wall types=creature
        battlefield ash   bird types=creature ready keywords=flying attacks=brine
    )"));
    CObject* wall = board->Get("wall");
    // The bird already has brine as its attack target from the board text, but that alone does not
    // count. Combat has to list it as an attacker first, which AddAttacker does next.
    EXPECT_FALSE(wall->CanBlock(true)); // no attacker declared yet
    duel->GetCombat().AddAttacker(board->Get("bird"));
    EXPECT_FALSE(wall->CanBlock(true)); // the only attacker flies
    wall->GetCharacteristics().SetCharacteristic(CHARACTERISTIC_REACH, true);
    // Reach is the only thing that changed since the last refusal, so it was flying that kept the
    // wall from blocking.
    EXPECT_TRUE(wall->CanBlock(true));
    // The listener's refusal counts even when no particular attacker is asked for.
    events.overrideKind = EVENT_CANT_BLOCK_TEST;
    EXPECT_FALSE(wall->CanBlock(false));
}

TEST_F(ObjectCombatLegalityTest, OnlyTheAttackedPlayerOrItsSharedLifeTeamBlocks)
{
    ASSERT_TRUE(Board(duel_test::TwoHeadedConfig(), R"(
        battlefield ash   raider types=creature ready attacks=brine
        battlefield brine own    types=creature
        battlefield tide  mate   types=creature
    )"));
    CObject* raider = board->Get("raider");
    // Shared life is what lets the mate block an attacker that was sent at brine, so the test
    // makes sure of it before relying on it.
    ASSERT_TRUE(Seat("tide")->GetTeam()->SharesLife());
    EXPECT_TRUE(board->Get("own")->CanBlockAttacker(nullptr, raider));
    EXPECT_TRUE(board->Get("mate")->CanBlockAttacker(nullptr, raider));

    ASSERT_TRUE(Board(duel_test::ThreeTeamConfig(), R"(
        battlefield ash   raider types=creature ready attacks=brine
        battlefield brine own    types=creature
        battlefield moss  bystander types=creature
    )"));
    // Looked up again because the second board has its own raider; the pointer from the first
    // board must not be used any more.
    raider = board->Get("raider");
    EXPECT_TRUE(board->Get("own")->CanBlockAttacker(nullptr, raider));
    // Starts with bits set on purpose. Finding 0 afterwards proves that the call writes the value
    // itself, where an untouched variable would still hold 5. The calls that pass null show that
    // the reasons are optional.
    uint64_t reasons = 0x5;
    EXPECT_FALSE(board->Get("bystander")->CanBlockAttacker(&reasons, raider));
    EXPECT_EQ(reasons, 0u); // not a rule of the block check: no reason bit
    // Without a target nobody is being attacked, so even the creature that could block a moment
    // ago is refused.
    board->Get("raider")->SetAttackTarget(CObject::ATTACK_TARGET_NONE, nullptr, nullptr);
    EXPECT_FALSE(board->Get("own")->CanBlockAttacker(nullptr, raider));
}

TEST_F(ObjectCombatLegalityTest, ExtraBlocksLimitTheAttackersOneBlockerTakes)
{
    // The three blockers have different limits: one takes a single attacker, two takes 1 + 1 = 2,
    // and many has no limit.
    ASSERT_TRUE(Board(duel_test::TwoPlayerConfig(), R"(
        battlefield brine one  types=creature
        battlefield brine two  types=creature extrablocks=1
        battlefield brine many types=creature keywords=can_block_any_number_of_creatures
        battlefield ash   a1   types=creature ready attacks=brine
        battlefield ash   a2   types=creature ready attacks=brine
    )"));
    CObject* a1 = board->Get("a1");
    CObject* a2 = board->Get("a2");
    for (const char* name : {"one", "two", "many"}) {
        CObject* blocker = board->Get(name);
        EXPECT_TRUE(blocker->CanBlockAnotherAttacker()) << name;
        // Adding a1 twice matters most for the blocker called two. If the repeat counted, its
        // limit of 2 would be used up and the check after the loop that it can take another would
        // fail.
        blocker->AddBlockedAttacker(a1);
        blocker->AddBlockedAttacker(a1); // once only
    }
    EXPECT_FALSE(board->Get("one")->CanBlockAnotherAttacker());
    EXPECT_TRUE(board->Get("two")->CanBlockAnotherAttacker());
    board->Get("two")->AddBlockedAttacker(a2);
    EXPECT_FALSE(board->Get("two")->CanBlockAnotherAttacker());
    board->Get("many")->AddBlockedAttacker(a2);
    EXPECT_TRUE(board->Get("many")->CanBlockAnotherAttacker());
    // The first blocked attacker is the one added earliest. Once a1 is removed, a2 moves up into
    // its place.
    EXPECT_EQ(board->Get("two")->GetFirstBlockedAttacker(), a1);
    EXPECT_TRUE(board->Get("two")->IsBlockingAttacker(a2));
    board->Get("two")->RemoveBlockedAttacker(a1);
    EXPECT_EQ(board->Get("two")->GetFirstBlockedAttacker(), a2);
}

TEST_F(ObjectCombatLegalityTest, AttackTargetAnswersByItsKind)
{
    ASSERT_TRUE(Board(duel_test::TwoPlayerConfig(), R"(
        battlefield ash   a  types=creature ready
        battlefield brine sw types=starwarden
    )"));
    CObject* a = board->Get("a");
    CObject* sw = board->Get("sw");
    // An attack on a starwarden records both the card and its player, so GetAttackedPlayer still
    // names brine while GetPlayerAttackedDirectly answers null.
    a->SetAttackTarget(CObject::ATTACK_TARGET_STARWARDEN, Seat("brine"), sw);
    EXPECT_EQ(a->GetAttackedStarwarden(), sw);
    EXPECT_EQ(a->GetPlayerAttackedDirectly(), nullptr);
    EXPECT_EQ(a->GetAttackedPlayer(), Seat("brine"));
    // The kind and the player have to agree. A player attack with a null player is stored as no
    // target, which also wipes out the earlier starwarden attack, even though sw is passed along.
    a->SetAttackTarget(CObject::ATTACK_TARGET_PLAYER, nullptr, sw); // no player: nothing
    EXPECT_EQ(a->GetAttackTargetKind(), CObject::ATTACK_TARGET_NONE);
    EXPECT_EQ(a->GetAttackedPlayer(), nullptr);
}

} // namespace
