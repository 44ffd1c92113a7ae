// CDamagePreventionList: the shields a player or an object holds against damage - protection
// (nothing from a matching source reaches it), prevent-damage shields (reduce every damage from a
// matching source by their amount, all of it at amount 0, never used up) and prevent-next-damage
// shields (absorb up to their remaining amount, possibly shared with other shields, then stay at 0).
//
// What a caller must know:
// - Which sources a shield acts on is decided by its source test (IShieldSourceTest), which the
//   shield owns as a copy; a shield without a test covers every source.
// - ApplyToDamage changes the entry's amount only: damage that cannot be prevented and damage of
//   amount 0 pass untouched. Shields that act are stamped with the time passed in.
// - Several prevent-next shields may share one remaining amount (SharedShieldAmount): a negative
//   remaining amount means "not started" and takes the first user's own amount.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "rules/duel/Damage.h"

namespace VOR {

class CDuel;
class CFilter;
class CObject;

// The part of a shield that says which objects it acts on.
class IShieldSourceTest {
public:
    virtual ~IShieldSourceTest() = default;
    virtual std::unique_ptr<IShieldSourceTest> Clone() const = 0;
    virtual bool Accepts(const CObject& object) const = 0;
    virtual bool Equals(const IShieldSourceTest& other) const = 0;
};

// A shield that acts only on damage from one source.
class CSourceObjectShieldTest : public IShieldSourceTest {
public:
    explicit CSourceObjectShieldTest(const CObject* source) : m_source(source) {}
    std::unique_ptr<IShieldSourceTest> Clone() const override
    {
        return std::make_unique<CSourceObjectShieldTest>(m_source);
    }
    bool Accepts(const CObject& object) const override { return &object == m_source; }
    bool Equals(const IShieldSourceTest& other) const override
    {
        const auto* same = dynamic_cast<const CSourceObjectShieldTest*>(&other);
        return same && same->m_source == m_source;
    }

private:
    const CObject* m_source;
};

// A copy of the filter a card script built: the shield acts on the objects it accepts.
class CFilterShieldTest : public IShieldSourceTest {
public:
    // Protection ignores where the object is and who controls it: the copy's zone and zone
    // player are cleared.
    CFilterShieldTest(const CFilter& filter, bool protection);
    ~CFilterShieldTest() override;
    std::unique_ptr<IShieldSourceTest> Clone() const override;
    bool Accepts(const CObject& object) const override;
    bool Equals(const IShieldSourceTest& other) const override;
    const CFilter& GetFilter() const { return *m_filter; }

    // The test of a shield a script adds now: a copy of the running script object's working
    // filter; null (every source) when no object's script runs or its filter holds no element.
    static std::unique_ptr<IShieldSourceTest> FromRunningScript(CDuel* duel, bool protection);

private:
    explicit CFilterShieldTest(std::unique_ptr<CFilter> filter);
    std::unique_ptr<CFilter> m_filter;
};

struct SharedShieldAmount {
    int32_t remaining = -1; // negative: not started yet
};

enum DamageShieldKind : int32_t {
    SHIELD_PREVENT_DAMAGE = 0,
    SHIELD_PREVENT_NEXT_DAMAGE = 1,
    SHIELD_PROTECTION = 2,
};

class CDamageShield {
public:
    CDamageShield(int32_t kind, int32_t amount, bool excludesCombat, std::shared_ptr<SharedShieldAmount> shared,
                  std::unique_ptr<IShieldSourceTest> test);
    CDamageShield(const CDamageShield& other);
    CDamageShield& operator=(const CDamageShield&) = delete;

    int32_t GetKind() const { return m_kind; }
    int32_t GetAmount() const { return m_amount; }
    bool ExcludesCombat() const { return m_excludesCombat; }
    float GetLastUseTime() const { return m_lastUse; }
    const std::shared_ptr<SharedShieldAmount>& GetSharedAmount() const { return m_shared; }
    // Null for a shield that acts on every source.
    const IShieldSourceTest* GetSourceTest() const { return m_test.get(); }

    // What is left to absorb: the shared record's, else the shield's own amount.
    int32_t GetRemaining() const;
    void Stamp(float now) { m_lastUse = now; }
    // A prevent-next shield absorbs up to the amount (never below 0); every kind is stamped.
    void Consume(int32_t amount, float now);
    // Whether the shield acts on damage from the source.
    bool Covers(const CObject* source, bool combat) const;
    bool Equals(const CDamageShield& other) const;

private:
    int32_t m_kind;
    std::shared_ptr<SharedShieldAmount> m_shared;
    int32_t m_amount;
    bool m_excludesCombat;
    std::unique_ptr<IShieldSourceTest> m_test;
    float m_lastUse = 0.0f;
};

class CDamagePreventionList {
public:
    CDamagePreventionList() = default;
    CDamagePreventionList(const CDamagePreventionList& other) { CopyFrom(other); }
    CDamagePreventionList& operator=(const CDamagePreventionList& other)
    {
        if (this != &other) CopyFrom(other);
        return *this;
    }

    CDamageShield& AddPreventDamage(int32_t amount, bool excludesCombat, std::unique_ptr<IShieldSourceTest> test);
    CDamageShield& AddPreventNextDamage(int32_t amount, bool excludesCombat,
                                        std::shared_ptr<SharedShieldAmount> shared,
                                        std::unique_ptr<IShieldSourceTest> test);
    CDamageShield& AddProtection(std::unique_ptr<IShieldSourceTest> test);

    // False for a null object; a protection shield that accepts the object is stamped.
    bool IsProtectedFrom(const CObject* object, float now);
    // The prevention step of damage processing: lowers the entry's amount.
    void ApplyToDamage(DamageEntry& damage, float now);

    void Clear() { m_shields.clear(); }
    void CopyFrom(const CDamagePreventionList& other);
    size_t GetCount() const { return m_shields.size(); }
    const CDamageShield& GetShield(size_t index) const { return *m_shields.at(index); }

private:
    std::vector<std::unique_ptr<CDamageShield>> m_shields;
};

} // namespace VOR
