#include "rules/duel/DamagePrevention.h"

#include <algorithm>

namespace VOR {

CDamageShield::CDamageShield(int32_t kind, int32_t amount, bool excludesCombat,
                             std::shared_ptr<SharedShieldAmount> shared, std::unique_ptr<IShieldSourceTest> test)
    : m_kind(kind), m_shared(std::move(shared)), m_amount(amount), m_excludesCombat(excludesCombat), m_test(std::move(test))
{
}

CDamageShield::CDamageShield(const CDamageShield& other)
    : m_kind(other.m_kind), m_shared(other.m_shared), m_amount(other.m_amount), m_excludesCombat(other.m_excludesCombat), m_test(other.m_test ? other.m_test->Clone() : nullptr), m_lastUse(other.m_lastUse)
{
}

int32_t CDamageShield::GetRemaining() const
{
    if (m_shared && m_shared->remaining >= 0) return m_shared->remaining;
    return m_amount;
}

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

bool CDamageShield::Covers(const CObject* source, bool combat) const
{
    if (!source) return false;
    if (combat && m_excludesCombat) return false;
    return !m_test || m_test->Accepts(*source);
}

bool CDamageShield::Equals(const CDamageShield& other) const
{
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

void CDamagePreventionList::CopyFrom(const CDamagePreventionList& other)
{
    std::vector<std::unique_ptr<CDamageShield>> copies;
    copies.reserve(other.m_shields.size());
    for (const std::unique_ptr<CDamageShield>& shield : other.m_shields)
        copies.push_back(std::make_unique<CDamageShield>(*shield));
    m_shields = std::move(copies);
}

} // namespace VOR
