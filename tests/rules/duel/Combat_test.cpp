// The combat record: who may attack and block, the state and its records, the first-strike pass
// questions and the declaration events.
#include "rules/duel/Combat.h"

#include "rules/cards/CardTypeSets.h"
#include "rules/duel/TurnStructure.h"
#include "tests/rules/duel/DuelFixture.h"

#include <vector>

namespace {

using namespace VOR;

class CombatTest : public duel_test::DuelFixture {
protected:
    void SetUp() override
    {
        DuelFixture::SetUp();
        services.events = &events;
        duel = Build(duel_test::TwoPlayerConfig());
        ASSERT_TRUE(duel);
        duel->StartGame(false, false, 1);
        active = duel->GetTeamAt(0)->GetFirstPlayer();
        other = duel->GetTeamAt(1)->GetFirstPlayer();
    }

    // A creature of the player's library put onto the battlefield, ready to attack.
    CObject* Creature(CPlayer* player, int32_t skip = 0)
    {
        for (CObject* card : player->GetLibrary()) {
            if (card->HasCardType(CARD_TYPE_CREATURE) && skip-- == 0) {
                card->PutOntoBattlefield(player);
                PerformQueuedZoneMoves(*duel);
                card->SetSummoningSick(false);
                return card->GetZone() == ZONE_BATTLEFIELD ? card : nullptr;
            }
        }
        return nullptr;
    }

    duel_test::RecordingEvents events;
    std::unique_ptr<CDuel> duel;
    CPlayer* active = nullptr;
    CPlayer* other = nullptr;
};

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
    EXPECT_FALSE(combat.CanPlayerBlock(other));
    combat.AddAttacker(attacker);
    combat.AddAttacker(attacker);
    EXPECT_EQ(combat.CountAttackers(nullptr), 1);
    EXPECT_EQ(combat.CountAttackers(active), 1);
    EXPECT_EQ(combat.CountAttackers(other), 0);
    EXPECT_TRUE(combat.CanPlayerBlock(other));
    EXPECT_FALSE(combat.CanPlayerBlock(active));
    blocker->SetTapped(true);
    EXPECT_FALSE(combat.CanPlayerBlock(nullptr));
    combat.RemoveCombatant(attacker);
    EXPECT_FALSE(combat.IsAttacking(attacker));
}

TEST_F(CombatTest, StateChangesAreRecordedOnce)
{
    CCombat& combat = duel->GetCombat();
    CUndoBuffer& undo = duel->GetUndoBuffer();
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
    EXPECT_EQ(last->Int(16), COMBAT_STATE_DECLARING_ATTACKERS);
    EXPECT_EQ(last->Int(20), COMBAT_STATE_NONE);

    // Without an attacker the main duel's block declaration does not begin.
    combat.BeginBlockDeclaration();
    EXPECT_EQ(combat.GetState(), COMBAT_STATE_NONE);
}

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
    EXPECT_EQ(events.Count(events.fired, EVENT_ATTACKING), 2);
    EXPECT_EQ(events.Count(events.fired, EVENT_ATTACKING_ALONE), 0);
    EXPECT_EQ(events.Count(events.fired, EVENT_ATTACKERS_DECLARED), 1);

    combat.EndCombat();
    first->SetTapped(false);
    second->SetTapped(false);
    events.fired.clear();
    combat.AddAttacker(first);
    events.overrideKind = EVENT_ATTACKING;
    combat.FinishAttackDeclaration();
    EXPECT_FALSE(combat.IsAttacking(first));
    EXPECT_FALSE(first->IsTapped());
    EXPECT_EQ(events.Count(events.fired, EVENT_ATTACKING), 0);
}

TEST_F(CombatTest, FirstStrikePassQuestions)
{
    CCombat& combat = duel->GetCombat();
    CObject* attacker = Creature(active);
    ASSERT_NE(attacker, nullptr);
    combat.AddAttacker(attacker);
    EXPECT_FALSE(combat.AnyFirstStrike());
    EXPECT_TRUE(combat.AnyCombatantNeedsRegularDamage());
    attacker->GetCharacteristics().SetCharacteristic(CHARACTERISTIC_FIRST_STRIKE, true);
    EXPECT_TRUE(combat.AnyFirstStrike());
    EXPECT_TRUE(combat.AnyAttackerWithFirstStrike());

    // After the first-strike pass only a double striker still deals regular damage.
    duel->GetTurnStructure().SetCombatDamageState(COMBAT_SUBSTEP_FIRST_STRIKE, DAMAGE_PROGRESS_ENTERED);
    combat.PrepareDamage();
    EXPECT_TRUE(combat.IsFirstStrikePass());
    EXPECT_TRUE(combat.DealsDamageThisPass(attacker));
    combat.DealDamage();
    EXPECT_TRUE(combat.HasDealtFirstStrikeDamage(attacker));
    EXPECT_FALSE(combat.AnyCombatantNeedsRegularDamage());
    attacker->GetCharacteristics().SetCharacteristic(CHARACTERISTIC_DOUBLE_STRIKE, true);
    EXPECT_TRUE(combat.AnyCombatantNeedsRegularDamage());
    EXPECT_FALSE(combat.AnyAttackerWithFirstStrike());
    EXPECT_TRUE(combat.PresentAndApplyDamage());
}

} // namespace
