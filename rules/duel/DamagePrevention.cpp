/*
 * Reduces damage entries by the shields their receiver holds, and answers whether a receiver is
 * protected from an object. A list owns its shields, and each shield owns an optional source test,
 * usually a copied card filter, that Covers consults before the shield may act. Damage passes
 * through protection first, then the reusable reductions, then the shields that are used up, so
 * limited shields spend only on what the others let through. Shields may hold a common
 * SharedShieldAmount, and copying a shield clones its test but keeps that link.
 */
#include "rules/duel/DamagePrevention.h"

#include "rules/duel/Duel.h"
#include "rules/duel/Filter.h"
#include "rules/duel/Object.h"

#include <algorithm>

namespace VOR {

// ---- the filter test -------------------------------------------------------------------------------

CFilterShieldTest::CFilterShieldTest(const CFilter& filter, bool protection)
    : m_filter(std::make_unique<CFilter>(filter.GetDuel()))
{
    // The filter is copied first because the protection step then overrides the zone settings that
    // came with it.
    m_filter->CopyFrom(filter);
    if (protection) m_filter->SetZone(ZONE_ANY, nullptr);
}

CFilterShieldTest::CFilterShieldTest(std::unique_ptr<CFilter> filter) : m_filter(std::move(filter)) {}

// Defined here, where Filter.h is included, because destroying the unique_ptr needs the complete
// CFilter type that the header only declares.
CFilterShieldTest::~CFilterShieldTest() = default;

// Uses the private constructor that adopts a finished filter, so the protection choice already
// applied to it is carried along without being asked for again. std::make_unique cannot reach that
// constructor, hence the plain new.
std::unique_ptr<IShieldSourceTest> CFilterShieldTest::Clone() const
{
    auto copy = std::make_unique<CFilter>(m_filter->GetDuel());
    copy->CopyFrom(*m_filter);
    return std::unique_ptr<IShieldSourceTest>(new CFilterShieldTest(std::move(copy)));
}

bool CFilterShieldTest::Accepts(const CObject& object) const
{
    // The cast is needed because Test takes a pointer to a non-const object, while the interface
    // promises a const one.
    return m_filter->Test(const_cast<CObject*>(&object), nullptr, nullptr, nullptr, nullptr);
}

bool CFilterShieldTest::Equals(const IShieldSourceTest& other) const
{
    const auto* same = dynamic_cast<const CFilterShieldTest*>(&other);
    return same && same->m_filter->Equals(*m_filter);
}

std::unique_ptr<IShieldSourceTest> CFilterShieldTest::FromRunningScript(CDuel* duel, bool protection)
{
    CObject* object = duel ? duel->GetEffectContext().object : nullptr;
    // An empty filter gives a null test, which Covers reads as every source.
    if (!object || !object->HasFilter() || object->GetFilter().IsRootEmpty()) return nullptr;
    return std::make_unique<CFilterShieldTest>(object->GetFilter(), protection);
}

CDamageShield::CDamageShield(int32_t kind, int32_t amount, bool excludesCombat,
                             std::shared_ptr<SharedShieldAmount> shared, std::unique_ptr<IShieldSourceTest> test)
    : m_kind(kind), m_shared(std::move(shared)), m_amount(amount), m_excludesCombat(excludesCombat), m_test(std::move(test))
{
}

// The copy points at the same shared record, so absorbing through either shield lowers what both
// have left. The test is cloned because each shield owns its own.
CDamageShield::CDamageShield(const CDamageShield& other)
    : m_kind(other.m_kind), m_shared(other.m_shared), m_amount(other.m_amount), m_excludesCombat(other.m_excludesCombat), m_test(other.m_test ? other.m_test->Clone() : nullptr), m_lastUse(other.m_lastUse)
{
}

int32_t CDamageShield::GetRemaining() const
{
    if (m_shared && m_shared->remaining >= 0) return m_shared->remaining;
    return m_amount;
}

// The result goes to the shared record if there is one. With a record at -1 and an own amount of
// 3, consuming 2 stores 1 in the record; another shield on it with amount 5 then has 1 left. The
// own amount stays 3.
void CDamageShield::Consume(int32_t amount, float now)
{
    Stamp(now);
    if (m_kind != SHIELD_PREVENT_NEXT_DAMAGE) return;
    const int32_t left = std::max(0, GetRemaining() - std::max(0, amount));
    if (m_shared)
        m_shared->remaining = left;
    else
        m_amount = left;
}

// Damage without a source is not covered, even by a shield that has no test.
bool CDamageShield::Covers(const CObject* source, bool combat) const
{
    if (!source) return false;
    if (combat && m_excludesCombat) return false;
    return !m_test || m_test->Accepts(*source);
}

bool CDamageShield::Equals(const CDamageShield& other) const
{
    // Shared records are compared by pointer, so two separate records with equal amounts make the
    // shields unequal. The last use time is not compared.
    if (m_kind != other.m_kind || m_shared != other.m_shared || m_amount != other.m_amount ||
        m_excludesCombat != other.m_excludesCombat)
        return false;
    if (!m_test || !other.m_test) return !m_test && !other.m_test;
    return m_test->Equals(*other.m_test);
}

CDamageShield& CDamagePreventionList::AddPreventDamage(int32_t amount, bool excludesCombat,
                                                       std::unique_ptr<IShieldSourceTest> test)
{
    m_shields.push_back(
        std::make_unique<CDamageShield>(SHIELD_PREVENT_DAMAGE, amount, excludesCombat, nullptr, std::move(test)));
    // Each shield is allocated on its own, so this reference survives growth of the vector; Clear
    // and CopyFrom end it.
    return *m_shields.back();
}

CDamageShield& CDamagePreventionList::AddPreventNextDamage(int32_t amount, bool excludesCombat,
                                                           std::shared_ptr<SharedShieldAmount> shared,
                                                           std::unique_ptr<IShieldSourceTest> test)
{
    m_shields.push_back(std::make_unique<CDamageShield>(SHIELD_PREVENT_NEXT_DAMAGE, amount, excludesCombat,
                                                        std::move(shared), std::move(test)));
    return *m_shields.back();
}

CDamageShield& CDamagePreventionList::AddProtection(std::unique_ptr<IShieldSourceTest> test)
{
    m_shields.push_back(std::make_unique<CDamageShield>(SHIELD_PROTECTION, 0, false, nullptr, std::move(test)));
    return *m_shields.back();
}

// Stops at the first match, so later protection shields that would also accept the object are not
// stamped.
bool CDamagePreventionList::IsProtectedFrom(const CObject* object, float now)
{
    if (!object) return false;
    for (const std::unique_ptr<CDamageShield>& shield : m_shields) {
        if (shield->GetKind() == SHIELD_PROTECTION && shield->Covers(object, false)) {
            shield->Stamp(now);
            return true;
        }
    }
    return false;
}

// Runs three passes by kind, so the order in which shields were added matters only within a kind.
// For damage of 5, a prevent-damage shield of 2 leaves 3, then a prevent-next shield with 1
// remaining leaves 2 and is used up.
void CDamagePreventionList::ApplyToDamage(DamageEntry& damage, float now)
{
    if (!damage.IsPreventable() || damage.amount == 0) return;
    const bool combat = damage.IsCombat();
    for (const std::unique_ptr<CDamageShield>& shield : m_shields) {
        if (shield->GetKind() == SHIELD_PROTECTION && shield->Covers(damage.source, combat)) {
            shield->Stamp(now);
            damage.amount = 0;
            return;
        }
    }
    int32_t left = damage.amount;
    for (const std::unique_ptr<CDamageShield>& shield : m_shields) {
        if (left <= 0) break;
        if (shield->GetKind() != SHIELD_PREVENT_DAMAGE || !shield->Covers(damage.source, combat)) continue;
        shield->Stamp(now);
        const int32_t remaining = shield->GetRemaining();
        // An amount of 0 means all damage here, so it cannot simply be subtracted. left may fall
        // below 0, which the later checks treat as nothing left.
        left = remaining == 0 ? 0 : left - remaining;
    }
    for (const std::unique_ptr<CDamageShield>& shield : m_shields) {
        if (left <= 0) break;
        if (shield->GetKind() != SHIELD_PREVENT_NEXT_DAMAGE || !shield->Covers(damage.source, combat)) continue;
        const int32_t remaining = shield->GetRemaining();
        if (left < remaining) {
            shield->Consume(left, now);
            left = 0;
        } else if (remaining != 0) {
            shield->Consume(remaining, now);
            left -= remaining;
        }
    }
    if (left <= 0)
        damage.amount = 0;
    else if (left < damage.amount)
        damage.amount = left;
}

// Builds the copies before replacing the old shields, so the current list stays intact if copying
// throws, and copying a list onto itself works.
void CDamagePreventionList::CopyFrom(const CDamagePreventionList& other)
{
    std::vector<std::unique_ptr<CDamageShield>> copies;
    copies.reserve(other.m_shields.size());
    for (const std::unique_ptr<CDamageShield>& shield : other.m_shields)
        copies.push_back(std::make_unique<CDamageShield>(*shield));
    m_shields = std::move(copies);
}

} // namespace VOR
