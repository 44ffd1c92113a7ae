// An object's place in combat: attack and block declarations, withdrawal, the combat order of its
// pairings, its combat flags and counts, regeneration, and the combat estimates (whether it dies
// in this combat, its packed profile). Each change keeps the object, the duel's combat record and
// the undo log in step; replays restore the first two and write nothing.
#include "rules/cards/CardCharacteristics.h"
#include "rules/duel/Ability.h"
#include "rules/duel/Combat.h"
#include "rules/duel/Duel.h"
#include "rules/duel/DuelServices.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"

#include <algorithm>

namespace VOR {

namespace {

// Moves an object in and out of combat and estimates what its pairings would do to it. A
// declaration sets m_combatState, the attack target or blocked list and any pairings, then enters
// the object in the duel's CCombat; WithdrawFromCombat takes the state, blocks and pairings down
// again. A blocker and its attacker each hold a pairing that names the other, so both lists have
// to change together. Outside a replay the changes go to the undo buffer, and sounds and
// declaration notices are kept to the main duel. The estimates only read the pairings and
// characteristics that these steps leave behind.
const CCharacteristicRef useToughness("CHARACTERISTIC_USE_TOUGHNESS_FOR_COMBAT_DAMAGE");
const CCharacteristicRef canBlockAny("CHARACTERISTIC_CAN_BLOCK_ANY_NUMBER_OF_CREATURES");
const CCharacteristicRef entersTapped("CHARACTERISTIC_COMES_INTO_PLAY_TAPPED");
const CCharacteristicRef noDamageDealt("CHARACTERISTIC_DOESNT_DEAL_DAMAGE");
const CCharacteristicRef noCombatDamageDealt("CHARACTERISTIC_DOESNT_DEAL_COMBAT_DAMAGE");
const CCharacteristicRef noDamageTaken("CHARACTERISTIC_DOESNT_RECEIVE_DAMAGE");
const CCharacteristicRef noCombatDamageTaken("CHARACTERISTIC_DOESNT_RECEIVE_COMBAT_DAMAGE");

// Game sounds of the declarations.
constexpr int32_t SOUND_ATTACK_DECLARED = 10;
constexpr int32_t SOUND_ATTACK_WITHDRAWN = 11;
constexpr int32_t SOUND_BLOCK_DECLARED = 12;
constexpr int32_t SOUND_BLOCK_WITHDRAWN = 13;
constexpr int32_t SOUND_CONTROL_CHANGED = 38;
// The player characteristics that keep a player's creatures alive in combat and from dealing
// combat damage.
constexpr int32_t PLAYER_CREATURES_SURVIVE_COMBAT = 12;
constexpr int32_t PLAYER_CREATURES_DEAL_NO_COMBAT_DAMAGE = 14;
// The defence the combat estimate gives a creature that can save itself.
constexpr uint32_t PROFILE_SURVIVES = 120;
// Upper limit of a profile value. Doubled for double strike it is 254, which still fits the eight
// bits GetCombatProfile gives each strike.
constexpr int32_t PROFILE_MAX = 127;

// A negative characteristic answers false before any counter is looked up.
bool has(const CObject& object, int32_t characteristic)
{
    return characteristic >= 0 && object.GetCharacteristics().GetCounter(characteristic) > 0;
}

// Damage beyond toughness counts as zero left, not as a negative number: toughness 4 with 1 damage
// leaves 3, toughness 3 with 5 damage leaves 0.
int32_t toughnessLeft(const CObject& object)
{
    const int32_t toughness = object.GetCharacteristics().GetToughness();
    return object.GetDamage() < toughness ? toughness - object.GetDamage() : 0;
}

} // namespace

// ---- declarations -------------------------------------------------------------------------------

int32_t CObject::WithdrawFromCombat(CObject* attacker, bool notify)
{
    (void)notify; // this build has no network host to tell
    // Stays -1 unless the object really leaves the combat record below.
    int32_t position = -1;
    // Both states are read before anything changes, because the undo entries and the removal from
    // CCombat depend on what the object was doing on entry.
    const bool attacking = IsAttacking();
    const bool blocking = IsBlocking();
    if (m_duel && !isReplaying() && (attacking || blocking)) {
        CUndoBuffer& undo = m_duel->GetUndoBuffer();
        if (attacking) {
            undo.RecordAttack(false, this, GetPlayerAttackedDirectly(), GetAttackedStarwarden());
        } else if (attacker) {
            undo.RecordBlock(false, this, attacker);
        } else {
            // A null attacker means every block is withdrawn, with one undo entry for each. This
            // has to run before the list is cleared, or there would be nothing left to log.
            for (CObject* each : m_blockedAttackers) undo.RecordBlock(false, this, each);
        }
        if (m_duel->IsMainDuel()) {
            m_duel->GetServices().shell->PlaySound(attacking ? SOUND_ATTACK_WITHDRAWN : SOUND_BLOCK_WITHDRAWN, 1.0f);
            m_duel->NoteCombatDeclarationChanged(GetController(), this);
        }
    }
    if (attacker) {
        auto it = std::find(m_blockedAttackers.begin(), m_blockedAttackers.end(), attacker);
        if (it != m_blockedAttackers.end()) m_blockedAttackers.erase(it);
    } else {
        m_blockedAttackers.clear();
    }
    // A pairing goes from both orders at once, so neither creature keeps half of it.
    std::vector<CombatPairing> kept;
    // The survivors are gathered in a second list, so m_combatOrder is not altered while it is
    // being walked. A null attacker removes every pairing; otherwise only the one with that
    // creature goes.
    for (const CombatPairing& pairing : m_combatOrder) {
        const bool removed = !attacker || (pairing.kind == PAIRING_CREATURE && pairing.partner == attacker);
        if (!removed) {
            kept.push_back(pairing);
            continue;
        }
        if (pairing.kind == PAIRING_CREATURE && pairing.partner) pairing.partner->RemoveFromCombatOrder(this);
    }
    m_combatOrder.swap(kept);
    // A creature that blocks two attackers and withdraws from one still has a block, so it keeps
    // its state and its place in CCombat. Once no block is left, or for an attacker that has none,
    // it leaves combat entirely.
    if (m_blockedAttackers.empty()) {
        if (m_duel && (attacking || blocking)) position = m_duel->GetCombat().RemoveCombatant(this);
        m_combatState = 0;
    }
    return position;
}

// Adds one block and its two pairings. A null attacker or a block that already exists changes
// nothing, so pairings are not doubled. A replay skips the attacking test and the block limit,
// since it repeats a declaration that was already accepted.
void CObject::DeclareBlocker(CObject* attacker, bool fromNetwork)
{
    (void)fromNetwork;
    if (!attacker || IsBlockingAttacker(attacker)) return;
    const bool replaying = m_duel && isReplaying();
    if (!replaying && !attacker->IsAttacking()) return;
    // The limit is one block plus the additional ones: with 0 additional, a creature holding 1
    // block is full. The withdrawal gives up all its blocks, not just one, and logs them before
    // the new block is logged, which keeps the undo entries in the order they happened.
    if (!replaying && IsBlocking() && !has(*this, canBlockAny()) &&
        static_cast<int32_t>(m_blockedAttackers.size()) >= m_characteristics.GetAdditionalBlocks() + 1) {
        // A creature that may block no more attackers moves its block to the new one.
        WithdrawFromCombat(nullptr, false);
    }
    m_combatState = 3;
    m_blockedAttackers.push_back(attacker);
    // The attacker gets its half of the pairing here and the blocker its own on the next line;
    // WithdrawFromCombat relies on finding both.
    attacker->m_combatOrder.push_back(CombatPairing{PAIRING_CREATURE, this, 0, 0});
    m_combatOrder.push_back(CombatPairing{PAIRING_CREATURE, attacker, 0, 0});
    if (!m_duel) return;
    if (m_duel->IsMainDuel()) m_duel->GetServices().shell->PlaySound(SOUND_BLOCK_DECLARED, 1.0f);
    // Checked on the list rather than on the state before the move: a block that moved still
    // has to be in the combat's blockers.
    CCombat& combat = m_duel->GetCombat();
    if (!combat.IsBlocking(this)) combat.AddBlocker(this);
    if (!replaying) m_duel->GetUndoBuffer().RecordBlock(true, this, attacker);
    if (!GetStatus(STATUS_BLOCKED_THIS_TURN)) SetStatus(STATUS_BLOCKED_THIS_TURN, true);
    if (!m_duel->IsMainDuel()) return;
    m_duel->NoteCombatDeclarationChanged(GetController(), this);
}

void CObject::DeclareAttackOnPlayer(CPlayer* player, bool fromNetwork)
{
    (void)fromNetwork;
    if (!player) return;
    // The old attack must be withdrawn before SetAttackTarget runs, because WithdrawFromCombat
    // logs the target the object still holds. Set the new target first and the undo entry would
    // name the wrong player.
    if (IsAttacking()) WithdrawFromCombat(nullptr, false);
    m_combatState = 1;
    SetAttackTarget(ATTACK_TARGET_PLAYER, player, nullptr);
    if (m_duel && m_duel->IsMainDuel()) m_duel->GetServices().shell->PlaySound(SOUND_ATTACK_DECLARED, 1.0f);
    RegisterAttacker();
    if (m_duel && !isReplaying()) m_duel->GetUndoBuffer().RecordAttack(true, this, player, nullptr);
}

void CObject::DeclareAttackOnStarwarden(CObject* starwarden)
{
    if (!starwarden) return;
    // A re-declaration leaves combat as fully as the attack on a player does, so the attackers
    // list and the pairings never hold a stale attack.
    if (IsAttacking()) WithdrawFromCombat(nullptr, false);
    m_combatState = 2;
    SetAttackTarget(ATTACK_TARGET_STARWARDEN, nullptr, starwarden);
    RegisterAttacker();
    if (m_duel && !isReplaying()) m_duel->GetUndoBuffer().RecordAttack(true, this, nullptr, starwarden);
}

// Enters the attacker in the duel's combat record in search copies and replays as well; only the
// declaration notice is limited to the main duel.
void CObject::RegisterAttacker()
{
    if (!m_duel) return;
    if (m_duel->IsMainDuel()) m_duel->NoteCombatDeclarationChanged(GetController(), this);
    m_duel->GetCombat().AddAttacker(this);
}

// Spends one regeneration shield to tap the object, take it out of combat and clear its damage.
// The caller must know that a shield is there, as the count is lowered without a test.
void CObject::Regenerate()
{
    Tap();
    WithdrawFromCombat(nullptr, false);
    if (m_damage != 0) SetDamage(0);
    SetRegenerationShields(m_regenerationShields - 1);
}

// Does nothing in a replay. Otherwise the event fires first, while the object is still in its old
// combat state; then it becomes summoning sick and drops any attack or block.
void CObject::NotifyControllerChanged()
{
    if (!m_duel || isReplaying()) return;
    m_duel->Events().Fire(*m_duel, DuelEvent::Of(EVENT_CONTROLLER_CHANGED, this, GetController()));
    if (m_duel->IsMainDuel()) m_duel->GetServices().shell->PlaySound(SOUND_CONTROL_CHANGED, 1.0f);
    MarkSummoningSick();
    if (m_combatState != 0) WithdrawFromCombat(nullptr, false);
}

void CObject::EnterAttacking(CPlayer* player, CPlayer* attacked)
{
    if (!player || !attacked) return;
    // Tapped before it is put onto the battlefield, so it is already tapped on arrival. The
    // declaration comes last because the object needs its controller and zone by then.
    SetTapped(true);
    PutOntoBattlefield(player);
    DeclareAttackOnPlayer(attacked, true);
}

void CObject::EnterBlocking(CPlayer* player, CObject* attacker)
{
    if (!player || !attacker) return;
    if (has(*this, entersTapped())) SetTapped(true);
    PutOntoBattlefield(player);
    DeclareBlocker(attacker, true);
}

// ---- combat order and flags ---------------------------------------------------------------------

void CObject::TransposeCombatOrder(int32_t i, int32_t j)
{
    const int32_t size = static_cast<int32_t>(m_combatOrder.size());
    if (i < 0 || j < 0 || i >= size || j >= size) return;
    std::swap(m_combatOrder[static_cast<size_t>(i)], m_combatOrder[static_cast<size_t>(j)]);
    if (m_duel && !isReplaying()) m_duel->GetUndoBuffer().RecordCombatOrder(this, i, j);
}

// Removes this object's half of a pairing only and does not call back to the partner.
// WithdrawFromCombat calls it on each partner while walking its own list, which a call back would
// change under it.
void CObject::RemoveFromCombatOrder(const CObject* creature)
{
    m_combatOrder.erase(std::remove_if(m_combatOrder.begin(), m_combatOrder.end(),
                                       [creature](const CombatPairing& p) { return p.kind != 0 && p.partner == creature; }),
                        m_combatOrder.end());
}

// Looks at the pairings as they stand, so an attacker whose blockers have all been removed answers
// false here. The m_wasBlocked flag is kept apart from this.
bool CObject::IsAttackingAndBlocked() const
{
    return IsAttacking() && !m_combatOrder.empty() && m_combatOrder.back().kind == PAIRING_CREATURE;
}

bool CObject::HasFirstStrikeOnly() const
{
    return has(*this, CHARACTERISTIC_FIRST_STRIKE) && !has(*this, CHARACTERISTIC_DOUBLE_STRIKE);
}

// A creature that has dealt first strike damage sits out the regular step unless it has double
// strike at this moment, even if it has lost first strike since.
bool CObject::MayDealRegularCombatDamage() const
{
    return !m_dealtFirstStrike || has(*this, CHARACTERISTIC_DOUBLE_STRIKE);
}

void CObject::SetFirstStrikeDamageFlag(bool value)
{
    if (value == m_dealtFirstStrike) return;
    if (m_duel && !isReplaying()) m_duel->GetUndoBuffer().RecordFirstStrikeFlag(this, m_dealtFirstStrike, value);
    m_dealtFirstStrike = value;
}

void CObject::SetAttackCount(int32_t count)
{
    if (count == m_attackCount) return;
    if (m_duel && !isReplaying()) {
        // The undo entry names a player as well, and the base controller stands in when there is
        // no current one.
        CPlayer* controller = GetController() ? GetController() : m_baseController;
        m_duel->GetUndoBuffer().RecordAttackCount(this, m_attackCount, count, controller);
    }
    m_attackCount = count;
}

void CObject::MarkBlocked()
{
    // Only a real change is logged, so marking twice leaves a single undo entry.
    if (m_wasBlocked) return;
    if (m_duel && !isReplaying()) m_duel->GetUndoBuffer().RecordBlockedFlag(this, false, true);
    m_wasBlocked = true;
}

void CObject::ClearBlocked()
{
    if (!m_wasBlocked) return;
    if (m_duel && !isReplaying()) m_duel->GetUndoBuffer().RecordBlockedFlag(this, true, false);
    m_wasBlocked = false;
}

// ---- combat estimates ---------------------------------------------------------------------------

int32_t CObject::GetCombatDamageAmount() const
{
    const CCardCharacteristics& c = m_characteristics;
    const int32_t base = has(*this, useToughness()) ? c.GetToughness() : c.GetPower();
    // Never below zero, so a weakened creature cannot lower the damage sum in WillDieInCombat:
    // power 2 with an integer 0 of -3 gives 0, not -1.
    return std::max(0, base + c.GetInt(0));
}

// Adds up what the paired creatures would deal and compares it with the toughness left. With 3
// left, a double striker of power 2 adds 2 to each sum, and 4 is enough; a plain creature of power
// 2 is not, unless it has deathtouch. An object with toughness left and no pairings survives.
bool CObject::WillDieInCombat(const CObject* except) const
{
    int32_t firstStrike = 0;
    int32_t regular = 0;
    bool deathtouch = false;
    for (const CombatPairing& pairing : m_combatOrder) {
        if (pairing.kind != PAIRING_CREATURE || !pairing.partner) continue;
        const CObject& partner = *pairing.partner;
        const int32_t amount = partner.GetCombatDamageAmount();
        const bool doubleStrike = has(partner, CHARACTERISTIC_DOUBLE_STRIKE);
        const bool partnerDeathtouch = amount > 0 && has(partner, CHARACTERISTIC_DEATHTOUCH);
        if (doubleStrike || has(partner, CHARACTERISTIC_FIRST_STRIKE)) {
            firstStrike += amount;
            deathtouch = deathtouch || partnerDeathtouch;
        }
        // The excepted creature is left out of the regular damage only; what it deals with first
        // strike has already been counted above.
        if (&partner != except && (doubleStrike || !has(partner, CHARACTERISTIC_FIRST_STRIKE))) {
            regular += amount;
            deathtouch = deathtouch || partnerDeathtouch;
        }
    }
    const int32_t needed = toughnessLeft(*this) + m_characteristics.GetInt(0);
    const int32_t total = firstStrike + regular;
    if (needed > total && !(deathtouch && total > 0)) return false;
    // Tested last, so these protections matter only when the damage would be enough to kill.
    if (m_regenerationShields > 0 || has(*this, CHARACTERISTIC_INDESTRUCTIBLE) || has(*this, noCombatDamageTaken()) ||
        has(*this, noDamageTaken()))
        return false;
    return true;
}

// Answers true as soon as one reason to survive is found, with the plain characteristics asked
// before the ability list is walked.
bool CObject::ComputeCombatSurvivalHint() const
{
    const CCardCharacteristics& c = m_characteristics;
    if (m_regenerationShields > 0 || has(*this, CHARACTERISTIC_INDESTRUCTIBLE) || c.IsDamageImmuneToComputer() ||
        has(*this, noCombatDamageTaken()) || has(*this, noDamageTaken()))
        return true;
    const CPlayer* acting = GetActingPlayer();
    if (acting && acting->GetCharacteristics().GetBool(PLAYER_CREATURES_SURVIVE_COMBAT)) return true;
    const CAbilityList* abilities = c.GetAbilities();
    if (!abilities) return false;
    // Abilities are made the first time they are asked for; that cache is all this changes.
    CObject& self = const_cast<CObject&>(*this);
    for (const CAbilityEntry& entry : *abilities) {
        const auto* declared = dynamic_cast<const CCardAbility*>(entry.ability);
        if (!declared || !declared->combatImmunity) continue;
        // A static or triggered immunity counts at once, while an activated one counts only if the
        // controller can pay its costs now.
        if (declared->kind == ABILITY_STATIC || declared->kind == ABILITY_TRIGGERED) return true;
        if (declared->kind != ABILITY_ACTIVATED) continue;
        const CAbility* ability = self.ObtainAbility(declared);
        if (ability && ability->CanPayCosts(self.GetController())) return true;
    }
    return false;
}

// Packs attack and defence into two words. The low byte of the attack word is the first strike
// step, the next byte the regular step, and high bits carry trample, lifelink and deathtouch. Both
// words are cleared first, so the caller's old values do not matter.
void CObject::GetCombatProfile(int32_t attackBonus, int32_t defenceBonus, uint32_t& attackWord,
                               uint32_t& defenceWord) const
{
    attackWord = 0;
    defenceWord = 0;
    const CCardCharacteristics& c = m_characteristics;
    if (c.GetInt(0) > 0) {
        attackBonus += c.GetInt(0);
        defenceBonus += c.GetInt(0);
    }
    const int32_t power = has(*this, useToughness()) ? c.GetToughness() : c.GetPower();
    const CPlayer* acting = GetActingPlayer();
    const bool dealsNone = has(*this, noDamageDealt()) || has(*this, noCombatDamageDealt()) ||
                           (acting && acting->GetCharacteristics().GetBool(PLAYER_CREATURES_DEAL_NO_COMBAT_DAMAGE));
    const uint32_t attack = dealsNone ? 0u : static_cast<uint32_t>(std::clamp(power + attackBonus, 0, PROFILE_MAX));
    const uint32_t defence = ComputeCombatSurvivalHint()
                                 ? PROFILE_SURVIVES
                                 : static_cast<uint32_t>(std::clamp(toughnessLeft(*this) + defenceBonus, 0, PROFILE_MAX));
    const bool doubleStrike = has(*this, CHARACTERISTIC_DOUBLE_STRIKE);
    const bool firstStrike = has(*this, CHARACTERISTIC_FIRST_STRIKE);
    const bool firstSlot = doubleStrike || firstStrike;
    const bool regularSlot = doubleStrike || !firstStrike;
    if (firstSlot) attackWord |= attack;
    // A double striker's second byte holds both strikes together: attack 3 gives 3 in the low byte
    // and 6 in the next, 0x0603. A first striker fills only the low byte, a plain creature only
    // the second.
    if (regularSlot) attackWord |= (doubleStrike ? 2 * attack : attack) << 8;
    if (has(*this, CHARACTERISTIC_TRAMPLE)) attackWord |= 1u << 31;
    if (has(*this, CHARACTERISTIC_LIFELINK)) attackWord |= 1u << 27;
    if (has(*this, CHARACTERISTIC_DEATHTOUCH)) {
        // Deathtouch has one bit for each step, set only for the steps in which the creature
        // strikes.
        if (firstSlot) attackWord |= 1u << 28;
        if (regularSlot) attackWord |= 1u << 29;
    }
    // Defence is the same in both steps, so 3 becomes 0x0303.
    defenceWord = defence | (defence << 8);
}

} // namespace VOR
