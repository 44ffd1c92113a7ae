// Whether an object may attack, attack a given player, block and block a given attacker, with
// the attack target and the blocked-attackers list those questions read.
#include "rules/cards/CardCharacteristics.h"
#include "rules/cards/CardTypeSets.h"
#include "rules/duel/Combat.h"
#include "rules/duel/Duel.h"
#include "rules/duel/DuelServices.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/Team.h"
#include "rules/duel/TurnStructure.h"

#include <algorithm>

namespace VOR {

namespace {

// Characteristics the script keywords name but the characteristic enum does not.
constexpr int32_t CAN_BLOCK_IF_TAPPED = 37;
constexpr int32_t CAN_BLOCK_ANY_NUMBER_OF_CREATURES = 60;
constexpr int32_t CAN_ATTACK_AS_THOUGH_HAS_HASTE = 61;

bool has(const CObject* object, int32_t characteristic)
{
    return object->GetCharacteristics().HasCharacteristic(characteristic);
}

// Players still in the game whose team is not eliminated.
int32_t playersStillPlaying(const CDuel& duel)
{
    int32_t count = 0;
    for (const CPlayer* player : duel.GetPlayers())
        if (!player->IsOutOfTheGame() && !(player->GetTeam() && player->GetTeam()->IsEliminated())) ++count;
    return count;
}

} // namespace

// ---- attack target and blocked attackers -------------------------------------------------------

void CObject::SetAttackTarget(int32_t kind, CPlayer* player, CObject* starwarden)
{
    // All three fields are cleared first, so the kind and its pointer cannot disagree. A null
    // target or another kind leaves the object with no target.
    m_attackTargetPlayer = nullptr;
    m_attackTargetObject = nullptr;
    m_attackTargetKind = ATTACK_TARGET_NONE;
    if (kind == ATTACK_TARGET_PLAYER && player) {
        m_attackTargetKind = kind;
        m_attackTargetPlayer = player;
    } else if (kind == ATTACK_TARGET_STARWARDEN && starwarden) {
        m_attackTargetKind = kind;
        m_attackTargetObject = starwarden;
    }
}

CPlayer* CObject::GetPlayerAttackedDirectly() const
{
    return m_attackTargetKind == ATTACK_TARGET_PLAYER ? m_attackTargetPlayer : nullptr;
}

CObject* CObject::GetAttackedStarwarden() const
{
    return m_attackTargetKind == ATTACK_TARGET_STARWARDEN ? m_attackTargetObject : nullptr;
}

// For an attack on a starwarden this is its controller at the time of the call, so the answer
// follows a change of control.
CPlayer* CObject::GetAttackedPlayer() const
{
    if (CPlayer* player = GetPlayerAttackedDirectly()) return player;
    if (const CObject* starwarden = GetAttackedStarwarden()) return starwarden->GetController();
    return nullptr;
}

// Blocks are appended as they are made, so the front is the oldest one still held.
CObject* CObject::GetFirstBlockedAttacker() const
{
    return m_blockedAttackers.empty() ? nullptr : m_blockedAttackers.front();
}

// Changes the list alone and ignores null and duplicates. Pairings, combat state and undo entries
// are the work of DeclareBlocker.
void CObject::AddBlockedAttacker(CObject* attacker)
{
    if (attacker && !IsBlockingAttacker(attacker)) m_blockedAttackers.push_back(attacker);
}

// The counterpart of AddBlockedAttacker: an attacker not in the list is ignored, and m_combatState
// stays as it is even if the list becomes empty.
void CObject::RemoveBlockedAttacker(CObject* attacker)
{
    m_blockedAttackers.erase(std::remove(m_blockedAttackers.begin(), m_blockedAttackers.end(), attacker),
                             m_blockedAttackers.end());
}

bool CObject::IsBlockingAttacker(const CObject* attacker) const
{
    return std::find(m_blockedAttackers.begin(), m_blockedAttackers.end(), attacker) != m_blockedAttackers.end();
}

// ---- attacking ----------------------------------------------------------------------------------

bool CObject::IsSummoningSickCreature() const
{
    return m_zone == ZONE_BATTLEFIELD && !has(this, CHARACTERISTIC_HASTE) && HasCardType(CARD_TYPE_CREATURE) &&
           m_summoningSick;
}

bool CObject::IsFreeToAttack() const
{
    return !has(this, CHARACTERISTIC_CANT_ATTACK) && !has(this, CHARACTERISTIC_DEFENDER);
}

// Whether the object could be declared as an attacker at all, ending with the search for at least
// one player it may attack. The field tests come before the event and the player search, which do
// more work.
bool CObject::CanAttack(bool ignoreTutorial) const
{
    if (!m_duel) return false;
    const CPlayer* controller = GetController();
    if (!controller || !controller->GetTeam() ||
        controller->GetTeam() != m_duel->GetTurnStructure().GetActiveTeam())
        return false;
    // This characteristic lifts the restriction for attacking only; IsSummoningSickCreature still
    // answers true to its other callers.
    if (IsSummoningSickCreature() && !has(this, CAN_ATTACK_AS_THOUGH_HAS_HASTE)) return false;
    if (IsTapped() || !IsFreeToAttack()) return false;
    const CPlayer* acting = GetActingPlayer();
    if (acting && acting->GetCharacteristics().GetBool(PLAYER_NO_ATTACKS)) return false;
    if (!HasCardType(CARD_TYPE_CREATURE)) return false;
    if (!ignoreTutorial && !m_duel->GetServices().tutorial->AllowsAttack(*this)) return false;
    if (m_zone != ZONE_BATTLEFIELD) return false;
    CObject* self = const_cast<CObject*>(this);
    // A true answer from the event means that something forbids the attack.
    if (m_duel->Events().Consider(*m_duel, DuelEvent::Of(EVENT_CANT_ATTACK_TEST, self))) return false;
    return CanAttackAnyPlayer();
}

bool CObject::CanAttackAnyPlayer() const
{
    if (!m_duel) return false;
    for (const CPlayer* player : m_duel->GetPlayers())
        if (CanAttackPlayer(player)) return true;
    return false;
}

// Finds the duel's player behind an interface pointer. Each player is converted to the interface
// before comparing, so no downcast is needed, and a pointer that belongs to no player of this duel
// gives false.
bool CObject::CanAttackPlayer(const ICharacteristicsPlayer* player) const
{
    if (!m_duel || !player) return false;
    for (const CPlayer* each : m_duel->GetPlayers())
        if (static_cast<const ICharacteristicsPlayer*>(each) == player) return CanAttackPlayer(each);
    return false;
}

bool CObject::CanAttackPlayer(const CPlayer* player) const
{
    if (!m_duel || !player || player->IsOutOfTheGame()) return false;
    const CPlayer* controller = GetController();
    if (!controller || player->GetTeam() == controller->GetTeam()) return false;
    // Two-headed teams fight across the table: seats 0 and 3 face each other, 1 and 2. A
    // challenge played down to three players lets anyone be attacked.
    if (m_duel->IsTwoHeaded() && player->GetSeatIndex() != 3 - controller->GetSeatIndex()) {
        const bool challengeOfThree =
            m_duel->GetServices().playerData->IsChallengeActive() && playersStillPlaying(*m_duel) == 3;
        if (!challengeOfThree) return false;
    }
    if (player->GetCharacteristics().GetBool(PLAYER_CANT_BE_ATTACKED)) return false;
    CObject* self = const_cast<CObject*>(this);
    // Asked before the must-attack rules, so a required player whom an event protects does not
    // count as attackable and stops binding the creature.
    if (m_duel->Events().Consider(*m_duel, DuelEvent::Of(EVENT_CANT_ATTACK_PLAYER_TEST, self, const_cast<CPlayer*>(player))))
        return false;
    // A creature that must attack a player it can attack may attack no one else.
    const CCardCharacteristics& c = m_characteristics;
    // A required player is accepted here, before the loop below can refuse it. That lets a
    // creature with several required players attack any of them, and it ends the recursion: the
    // nested call for a required player returns at this point at the latest.
    for (int32_t i = 0; i < c.GetMustAttackCount(); ++i)
        if (c.GetMustAttackPlayer(i) == player) return true;
    for (int32_t i = 0; i < c.GetMustAttackCount(); ++i) {
        const ICharacteristicsPlayer* required = c.GetMustAttackPlayer(i);
        // If the creature must attack one player, another is refused only while the first can be
        // attacked; once that player is out of the game, the other is allowed again.
        if (required && CanAttackPlayer(required)) return false;
    }
    return true;
}

// ---- blocking -----------------------------------------------------------------------------------

bool CObject::CanBlock(bool needAttacker) const
{
    if (!m_duel) return false;
    const CPlayer* controller = GetController();
    CTeam* active = m_duel->GetTurnStructure().GetActiveTeam();
    if (!controller || controller->GetTeam() == active) return false;
    if (IsTapped() && !has(this, CAN_BLOCK_IF_TAPPED)) return false;
    if (has(this, CHARACTERISTIC_CANT_BLOCK) || !HasCardType(CARD_TYPE_CREATURE)) return false;
    if (!m_duel->GetServices().tutorial->AllowsBlock(*this)) return false;
    if (m_zone != ZONE_BATTLEFIELD) return false;
    if (needAttacker && !CanBlockAnyAttacker()) return false;
    if (active) {
        CObject* self = const_cast<CObject*>(this);
        // The event is raised once for each player of the active team, and one refusal is enough.
        for (CPlayer* player : active->GetPlayers())
            if (m_duel->Events().Consider(*m_duel, DuelEvent::Of(EVENT_CANT_BLOCK_TEST, self, player))) return false;
    }
    return true;
}

bool CObject::CanBlockAttacker(uint64_t* reasons, const CObject* attacker) const
{
    // Cleared before the first test, so a refusal by this method itself leaves 0. Only CheckBlock
    // is handed the pointer to report reasons.
    if (reasons) *reasons = 0;
    if (!m_duel || !attacker) return false;
    const CPlayer* controller = GetController();
    const CPlayer* defender = attacker->GetAttackedPlayer();
    if (!controller || !defender) return false;
    // A team that shares its life total defends together.
    const CTeam* team = controller->GetTeam();
    const bool sameLife = team && team->SharesLife() && defender->GetTeam() == team;
    // Without a shared life total, only the controller who is being attacked may block, so a team
    // mate cannot step in.
    if (!sameLife && controller != defender) return false;
    return m_duel->GetCombat().CheckBlock(attacker, this, reasons);
}

bool CObject::CanBlockAnyAttacker() const
{
    if (!m_duel) return false;
    // One legal pairing is enough, and with no attackers declared the answer is false.
    for (const CObject* attacker : m_duel->GetCombat().GetAttackers())
        if (CanBlockAttacker(nullptr, attacker)) return true;
    return false;
}

bool CObject::CanBlockAnotherAttacker() const
{
    if (has(this, CAN_BLOCK_ANY_NUMBER_OF_CREATURES)) return true;
    // The same limit DeclareBlocker applies: with 1 additional block a creature holding 1 may take
    // another, since 1 < 2, but one holding 2 may not. Whether a given attacker can be blocked is
    // left to CanBlockAttacker.
    return static_cast<int32_t>(m_blockedAttackers.size()) < m_characteristics.GetAdditionalBlocks() + 1;
}

} // namespace VOR
