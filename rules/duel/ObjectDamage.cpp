// Damage marked on an object and dealt by it, regeneration shields, damage-prevention shields and
// the lethal-damage tests.
#include "rules/duel/Object.h"

#include "rules/duel/Combat.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Player.h"
#include "rules/duel/StateBasedActions.h"

#include <algorithm>
#include <limits>

namespace VOR {

namespace {

// Records damage an object receives and queues the damage it deals. DealDamage changes no damage
// total: it hands the amount to the state-based actions, while TakeDamage turns a damage entry
// into marked damage or counters. SetDamage and SetRegenerationShields write their fields and log
// the old and new value for undo, so changes should go through them. The lethal-damage tests
// compare marked damage with current toughness and change nothing.
const CCharacteristicRef infect("CHARACTERISTIC_INFECT");
const CCharacteristicRef wither("CHARACTERISTIC_WITHER");
const CCharacteristicRef doesntReceiveDamage("CHARACTERISTIC_DOESNT_RECEIVE_DAMAGE");
const CCharacteristicRef doesntReceiveCombatDamage("CHARACTERISTIC_DOESNT_RECEIVE_COMBAT_DAMAGE");

// A negative index answers false before any counter is read, so a reference that yields one counts
// as a missing characteristic.
bool has(const CObject& object, int32_t characteristic)
{
    return characteristic >= 0 && object.GetCharacteristics().GetCounter(characteristic) > 0;
}

// The printed toughness with "no value" read as 0.
int32_t toughnessOf(const CObject& object)
{
    const CCardCharacteristics& c = object.GetCharacteristics();
    return c.IsToughnessVariable() ? 0 : c.GetToughness();
}

} // namespace

void CObject::SetDamage(int32_t damage)
{
    if (damage == m_damage) return;
    // Logged before the write, while m_damage still holds the old value; during a replay the field
    // changes without a new record.
    if (m_duel && !isReplaying()) m_duel->GetUndoBuffer().RecordObjectDamage(this, m_damage, damage);
    m_damage = damage;
}

void CObject::TakeDamage(const DamageEntry& damage)
{
    CObject* source = damage.source;
    if (damage.amount <= 0 || !source) return;
    // Infect or wither turns the whole amount into -1/-1 counters and leaves m_damage alone: 3
    // damage adds three counters and marks 0.
    if (has(*source, infect()) || has(*source, wither())) {
        if (m_duel) AddCounters(static_cast<int32_t>(m_duel->GetCounterTypes().MinusOneMinusOne()), damage.amount);
    } else {
        // Summed in 64 bits so that a huge total stops at the int32_t maximum instead of
        // overflowing.
        const int64_t marked = static_cast<int64_t>(m_damage) + damage.amount;
        SetDamage(static_cast<int32_t>(std::min<int64_t>(marked, std::numeric_limits<int32_t>::max())));
    }
    if (!m_duel) return;
    if (!isReplaying())
        m_duel->GetUndoBuffer().RecordSourceDealsDamage(source->GetSpec() ? source : nullptr, this, damage.amount,
                                                        damage.IsCombat());
    // Any positive amount from a deathtouch source gets here, including one that became counters.
    if (has(*source, CHARACTERISTIC_DEATHTOUCH)) m_duel->GetStateBasedActions().AddDeathtouchVictim(this);
}

void CObject::DealDamage(int32_t amount, CObject* targetObject, CPlayer* targetPlayer, bool combat, bool unpreventable)
{
    // Reset ahead of the guard, so a refused call also leaves 0 here.
    m_lastDamageDealt = 0;
    if (!m_duel || amount < 1 || (!targetObject && !targetPlayer)) return;
    const uint32_t flags = (combat ? DAMAGE_COMBAT : 0u) | (unpreventable ? DAMAGE_UNPREVENTABLE : 0u);
    m_duel->GetStateBasedActions().QueueDamage(amount, this, targetObject, targetObject ? nullptr : targetPlayer, flags);
}

// ---- regeneration ------------------------------------------------------------------------------------

void CObject::SetRegenerationShields(int32_t count)
{
    if (count == m_regenerationShields) return;
    if (m_duel && !isReplaying()) m_duel->GetUndoBuffer().RecordRegenerationShields(this, m_regenerationShields, count);
    m_regenerationShields = count;
}

void CObject::AddRegenerationShield()
{
    if (m_zone == ZONE_BATTLEFIELD && m_regenerationShields < std::numeric_limits<int32_t>::max())
        SetRegenerationShields(m_regenerationShields + 1);
}

void CObject::UseRegenerationShield()
{
    if (m_regenerationShields > 0) SetRegenerationShields(m_regenerationShields - 1);
}

void CObject::ClearRegenerationShields() { SetRegenerationShields(0); }

// ---- damage-prevention shields -----------------------------------------------------------------------

void CObject::AddPreventNextShield(int32_t amount, bool excludesCombat, CObject* source)
{
    // A given source limits the shield to that object; without one the test comes from the script
    // running in the duel.
    m_shields.AddPreventNextDamage(amount, excludesCombat, nullptr,
                                   source ? std::make_unique<CSourceObjectShieldTest>(source)
                                          : CFilterShieldTest::FromRunningScript(m_duel, false));
    m_characteristics.MarkChanged();
}

void CObject::AddPreventShield(int32_t amount, bool excludesCombat)
{
    m_shields.AddPreventDamage(amount, excludesCombat, CFilterShieldTest::FromRunningScript(m_duel, false));
    m_characteristics.MarkChanged();
}

void CObject::AddProtectionShield()
{
    m_shields.AddProtection(CFilterShieldTest::FromRunningScript(m_duel, true));
    m_characteristics.MarkChanged();
}

bool CObject::IsProtectedFrom(const CObject* source)
{
    const float now = m_duel ? m_duel->GetServices().shell->GameClockSeconds() : 0.0f;
    return m_shields.IsProtectedFrom(source, now);
}

// ---- lethal damage -----------------------------------------------------------------------------------

bool CObject::GetLethalDamage(int32_t amount, bool deathtouch, bool countAssigned, int32_t extra) const
{
    const int32_t toughness = toughnessOf(*this);
    // Toughness 4 with 1 damage marked and extra 0 needs 3. An amount of 2 is enough if
    // countAssigned finds 1 more assigned to this object.
    const int64_t needed = static_cast<int64_t>(m_damage < toughness ? toughness - m_damage : 0) + extra;
    int64_t offered = amount;
    if (countAssigned && m_duel) {
        for (const CCombatAssignment& assignment : m_duel->GetCombat().GetAssignments())
            if (assignment.targetObject == this) offered += assignment.amount;
    }
    // Deathtouch needs at least 1 in amount itself; damage already assigned by others does not
    // satisfy it.
    if (offered < needed && !(deathtouch && amount >= 1)) return false;
    // Enough damage still answers false when a regeneration shield or one of these characteristics
    // would keep the object from dying to it.
    if (m_regenerationShields > 0 || has(*this, CHARACTERISTIC_INDESTRUCTIBLE) || has(*this, doesntReceiveCombatDamage()) ||
        has(*this, doesntReceiveDamage()))
        return false;
    return true;
}

int32_t CObject::GetToughnessLeft() const
{
    const int32_t toughness = toughnessOf(*this);
    return m_damage < toughness ? toughness - m_damage : 0;
}

bool CObject::GetRemainingToughness(int32_t& amount) const
{
    // An undamaged object answers false and leaves amount unwritten, so read it only after true.
    if (m_damage == 0) return false;
    amount = GetToughnessLeft();
    return true;
}

bool CObject::HasLethalDamageMarked() const
{
    const CCardCharacteristics& c = m_characteristics;
    // Toughness 3 is lethal at 3 marked, not at 2. Variable or non-positive toughness belongs to
    // HasNoToughness, so the two tests are never both true.
    return !c.IsToughnessVariable() && c.GetToughness() > 0 && m_damage >= c.GetToughness();
}

bool CObject::HasNoToughness() const
{
    const CCardCharacteristics& c = m_characteristics;
    return c.IsToughnessVariable() || c.GetToughness() <= 0;
}

} // namespace VOR
