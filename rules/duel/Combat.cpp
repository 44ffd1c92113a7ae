#include "rules/duel/Combat.h"

#include "rules/cards/CardCharacteristics.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/Team.h"
#include "rules/duel/TurnStructure.h"

#include <algorithm>

namespace VOR {

namespace {

bool has(const CObject* object, int32_t characteristic)
{
    return object->GetCharacteristics().HasCharacteristic(characteristic);
}

bool hasFirstStrikeOrDouble(const CObject* object)
{
    return has(object, CHARACTERISTIC_FIRST_STRIKE) || has(object, CHARACTERISTIC_DOUBLE_STRIKE);
}

bool contains(const std::vector<CObject*>& list, const CObject* object)
{
    return std::find(list.begin(), list.end(), object) != list.end();
}

bool removeFrom(std::vector<CObject*>& list, const CObject* object)
{
    auto it = std::find(list.begin(), list.end(), object);
    if (it == list.end()) return false;
    list.erase(it);
    return true;
}

DuelEvent objectEvent(int32_t kind, CObject* object, CPlayer* player)
{
    return DuelEvent::Of(kind, object, player);
}

} // namespace

CCombat::CCombat(CDuel& duel) : m_duel(&duel) {}

bool CCombat::isReplaying() const { return m_duel->GetUndoBuffer().IsReplaying(); }

void CCombat::SetState(CombatState state)
{
    if (state == m_state) return;
    if (isReplaying()) {
        // Replaying out of the block declaration still has to settle the blocks it declared.
        if (m_state == COMBAT_STATE_DECLARING_BLOCKERS && state == COMBAT_STATE_NONE) {
            FinishBlockDeclaration(nullptr, false);
        }
    } else {
        m_duel->GetUndoBuffer().RecordCombatState(m_state, state);
        m_duel->CountAction();
    }
    m_state = state;
}

// ---- declarations ----------------------------------------------------------------------------------

void CCombat::BeginAttackDeclaration()
{
    if (isReplaying() || m_state == COMBAT_STATE_DECLARING_ATTACKERS) return;
    SetState(COMBAT_STATE_DECLARING_ATTACKERS);
}

void CCombat::BeginBlockDeclaration()
{
    if (isReplaying() || m_state == COMBAT_STATE_DECLARING_BLOCKERS) return;
    if (m_attackers.empty() && m_duel->IsMainDuel()) return;
    SetState(COMBAT_STATE_DECLARING_BLOCKERS);
}

void CCombat::FinishAttackDeclaration()
{
    const bool replaying = isReplaying();
    if (!replaying) SetState(COMBAT_STATE_NONE);
    if (m_attackers.empty() && m_duel->IsMainDuel()) {
        CTurnStructure& turn = m_duel->GetTurnStructure();
        if (turn.GetStep() == STEP_DECLARE_ATTACKERS) turn.EnterStep(STEP_MAIN_2);
        turn.CloseWindow();
    }
    if (!replaying) SetState(COMBAT_STATE_NONE);
    if (replaying) return;

    IDuelEvents& events = m_duel->Events();
    events.Consider(*m_duel, objectEvent(EVENT_ATTACKERS_DECLARED, nullptr, nullptr));
    // A rule that stops an attack takes the attacker out before anything is tapped.
    const bool alone = m_attackers.size() == 1;
    for (size_t i = 0; i < m_attackers.size();) {
        CObject* attacker = m_attackers[i];
        bool stopped = events.Consider(*m_duel, objectEvent(EVENT_ATTACKING, attacker, attacker->GetController()));
        if (!stopped && alone) {
            stopped = events.Consider(*m_duel, objectEvent(EVENT_ATTACKING_ALONE, attacker, attacker->GetController()));
        }
        if (stopped) {
            RemoveCombatant(attacker);
            continue;
        }
        ++i;
    }
    const std::vector<CObject*> attackers = m_attackers;
    for (CObject* attacker : attackers) {
        if (!has(attacker, CHARACTERISTIC_VIGILANCE)) attacker->SetTapped(true);
        events.Fire(*m_duel, objectEvent(EVENT_ATTACKING, attacker, attacker->GetController()));
        if (alone) events.Fire(*m_duel, objectEvent(EVENT_ATTACKING_ALONE, attacker, attacker->GetController()));
    }
    events.Fire(*m_duel, objectEvent(EVENT_ATTACKERS_DECLARED, nullptr, nullptr));
}

void CCombat::FinishBlockDeclaration(CPlayer* source, bool goToOrdering)
{
    if (isReplaying()) return;
    IDuelEvents& events = m_duel->Events();
    events.Consider(*m_duel, objectEvent(EVENT_BLOCKERS_DECLARED, nullptr, source));
    // Which blocker blocks which attacker is the declarations' business; until they pair them,
    // an attacker counts as blocked once any blocker is declared.
    const bool blocked = !m_blockers.empty();
    const std::vector<CObject*> attackers = m_attackers;
    for (CObject* attacker : attackers) {
        const int32_t kind = blocked ? EVENT_WAS_BLOCKED : EVENT_ATTACKING_AND_ISNT_BLOCKED;
        DuelEvent event = objectEvent(kind, attacker, attacker->GetController());
        if (!events.Consider(*m_duel, event)) events.Fire(*m_duel, event);
    }
    const std::vector<CObject*> blockers = m_blockers;
    for (CObject* blocker : blockers) {
        events.Fire(*m_duel, objectEvent(EVENT_BLOCKING, blocker, blocker->GetController()));
    }
    events.Fire(*m_duel, objectEvent(EVENT_BLOCKERS_DECLARED, nullptr, source));
    // Ordering needs a creature with several combat partners; the pairing of blockers to
    // attackers is what would give one, so without it the declaration ends here.
    (void)goToOrdering;
    SetState(COMBAT_STATE_NONE);
}

void CCombat::AddAttacker(CObject* object)
{
    if (!object || contains(m_attackers, object)) return;
    m_attackers.push_back(object);
    removeFrom(m_dealtFirstStrike, object);
}

void CCombat::AddBlocker(CObject* object)
{
    if (!object || contains(m_blockers, object)) return;
    m_blockers.push_back(object);
    removeFrom(m_dealtFirstStrike, object);
}

void CCombat::RemoveCombatant(CObject* object)
{
    if (!removeFrom(m_attackers, object)) removeFrom(m_blockers, object);
}

bool CCombat::IsAttacking(const CObject* object) const { return contains(m_attackers, object); }
bool CCombat::IsBlocking(const CObject* object) const { return contains(m_blockers, object); }

int32_t CCombat::CountAttackers(const CPlayer* player) const
{
    if (!player) return static_cast<int32_t>(m_attackers.size());
    return static_cast<int32_t>(std::count_if(m_attackers.begin(), m_attackers.end(),
                                              [player](const CObject* o) { return o->GetController() == player; }));
}

int32_t CCombat::CountBlockers(const CPlayer* player) const
{
    if (!player) return static_cast<int32_t>(m_blockers.size());
    return static_cast<int32_t>(std::count_if(m_blockers.begin(), m_blockers.end(),
                                              [player](const CObject* o) { return o->GetController() == player; }));
}

// ---- legality --------------------------------------------------------------------------------------

bool CCombat::playerControlsCreature(const CPlayer* player, bool needsAttackReady) const
{
    const std::vector<CObject*>* battlefield = m_duel->GetDuelZone(ZONE_BATTLEFIELD);
    if (!battlefield) return false;
    for (const CObject* object : *battlefield) {
        if (object->GetController() != player || !object->HasCardType(CARD_TYPE_CREATURE)) continue;
        if (object->IsTapped()) continue;
        if (needsAttackReady && object->IsSummoningSick() && !has(object, CHARACTERISTIC_HASTE)) continue;
        return true;
    }
    return false;
}

bool CCombat::CanPlayerAttack(const CPlayer* player) const
{
    if (!player) {
        for (const CPlayer* each : m_duel->GetPlayers()) {
            if (CanPlayerAttack(each)) return true;
        }
        return false;
    }
    if (player->IsOutOfTheGame()) return false;
    if (!m_duel->GetTurnStructure().IsOnActiveTeam(player)) return false;
    if (player->GetCharacteristics().GetBool(PLAYER_NO_ATTACKS)) return false;
    return playerControlsCreature(player, true);
}

bool CCombat::CanPlayerBlock(const CPlayer* player) const
{
    if (m_attackers.empty()) return false;
    if (!player) {
        for (const CPlayer* each : m_duel->GetPlayers()) {
            if (CanPlayerBlock(each)) return true;
        }
        return false;
    }
    if (player->IsOutOfTheGame()) return false;
    if (m_duel->GetTurnStructure().IsOnActiveTeam(player)) return false;
    return playerControlsCreature(player, false);
}

// ---- hint questions --------------------------------------------------------------------------------

bool CCombat::anyAttackerWith(int32_t characteristic, const CPlayer* player) const
{
    for (const CObject* attacker : m_attackers) {
        if (player && attacker->GetController() != player) continue;
        if (has(attacker, characteristic)) return true;
    }
    return false;
}

bool CCombat::AnyAttackerWithFirstStrike(const CPlayer* player) const
{
    for (const CObject* attacker : m_attackers) {
        if (player && attacker->GetController() != player) continue;
        if (has(attacker, CHARACTERISTIC_FIRST_STRIKE) && !has(attacker, CHARACTERISTIC_DOUBLE_STRIKE)) return true;
    }
    return false;
}

bool CCombat::AnyAttackerUnblockable(const CPlayer* player) const { return anyAttackerWith(CHARACTERISTIC_UNBLOCKABLE, player); }
bool CCombat::AnyAttackerFlying(const CPlayer* player) const { return anyAttackerWith(CHARACTERISTIC_FLYING, player); }
bool CCombat::AnyAttackerWithFear(const CPlayer* player) const { return anyAttackerWith(CHARACTERISTIC_FEAR, player); }

bool CCombat::HasSummoningSickCreature(const CPlayer* player) const
{
    const std::vector<CObject*>* battlefield = m_duel->GetDuelZone(ZONE_BATTLEFIELD);
    if (!battlefield) return false;
    for (const CObject* object : *battlefield) {
        if (player && object->GetController() != player) continue;
        if (object->HasCardType(CARD_TYPE_CREATURE) && object->IsSummoningSick() && !has(object, CHARACTERISTIC_HASTE)) {
            return true;
        }
    }
    return false;
}

// ---- damage passes ---------------------------------------------------------------------------------

bool CCombat::AnyFirstStrike() const
{
    for (const std::vector<CObject*>* list : {&m_attackers, &m_blockers}) {
        for (const CObject* object : *list) {
            if (hasFirstStrikeOrDouble(object)) return true;
        }
    }
    return false;
}

bool CCombat::HasDealtFirstStrikeDamage(const CObject* object) const { return contains(m_dealtFirstStrike, object); }

bool CCombat::AnyCombatantNeedsRegularDamage() const
{
    for (const std::vector<CObject*>* list : {&m_attackers, &m_blockers}) {
        for (const CObject* object : *list) {
            if (!HasDealtFirstStrikeDamage(object) || has(object, CHARACTERISTIC_DOUBLE_STRIKE)) return true;
        }
    }
    return false;
}

bool CCombat::DealsDamageThisPass(const CObject* object) const
{
    if (m_firstStrikePass) return hasFirstStrikeOrDouble(object);
    return !HasDealtFirstStrikeDamage(object) || has(object, CHARACTERISTIC_DOUBLE_STRIKE);
}

void CCombat::PrepareDamage()
{
    m_assignments.clear();
    m_firstStrikePass = m_duel->GetTurnStructure().GetCombatSubstep() == COMBAT_SUBSTEP_FIRST_STRIKE;
    // The default assignment of each combatant's damage to its partners and the attacked player
    // belongs to the block pairing and attack targets, which the declarations will supply.
}

void CCombat::DealDamage()
{
    if (!m_firstStrikePass) return;
    for (const std::vector<CObject*>* list : {&m_attackers, &m_blockers}) {
        for (CObject* object : *list) {
            if (hasFirstStrikeOrDouble(object) && !HasDealtFirstStrikeDamage(object)) m_dealtFirstStrike.push_back(object);
        }
    }
}

bool CCombat::PresentAndApplyDamage()
{
    // Without a combat presentation every fight is applied at once; nothing remains to show once
    // the pass's assignments are handed over.
    m_assignments.clear();
    return true;
}

void CCombat::EndCombat()
{
    m_attackers.clear();
    m_blockers.clear();
    m_dealtFirstStrike.clear();
    m_assignments.clear();
    m_firstStrikePass = false;
}

void CCombat::Update()
{
    if (m_state != COMBAT_STATE_ORDERING_ATTACKERS && m_state != COMBAT_STATE_ORDERING_BLOCKERS) return;
    // Damage order matters only for a creature with several combat partners; no pairing gives
    // one, so the ordering states have nothing to settle.
    if (!isReplaying()) SetState(COMBAT_STATE_NONE);
}

} // namespace VOR
