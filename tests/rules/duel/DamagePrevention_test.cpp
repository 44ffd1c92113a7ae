// Damage-prevention shields: a table of shield lists against pieces of damage, with the amounts
// that get through and the shields' remaining amounts and stamps afterwards; then protection as a
// legality test and copies.
#include "rules/duel/DamagePrevention.h"

#include "rules/duel/Object.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using namespace VOR;

// Accepts the objects of a set.
class SetTest : public IShieldSourceTest {
public:
    // Holds bare addresses without owning the objects, so the objects must outlive each shield
    // that carries this test.
    explicit SetTest(std::set<const CObject*> objects) : objects(std::move(objects)) {}
    std::unique_ptr<IShieldSourceTest> Clone() const override { return std::make_unique<SetTest>(objects); }
    bool Accepts(const CObject& object) const override { return objects.count(&object) != 0; }
    // Two separately made tests are equal when their sets hold the same addresses. The cast yields
    // null for another kind of test, which then counts as unequal.
    bool Equals(const IShieldSourceTest& other) const override
    {
        const auto* set = dynamic_cast<const SetTest*>(&other);
        return set && set->objects == objects;
    }
    std::set<const CObject*> objects;
};

class DamagePreventionTest : public ::testing::Test {
protected:
    // Builds a new test on each call because the shield it is handed to takes ownership through
    // the unique_ptr.
    std::unique_ptr<IShieldSourceTest> only(const CObject* object)
    {
        return std::make_unique<SetTest>(std::set<const CObject*>{object});
    }
    CObject ember{nullptr, nullptr, nullptr, 1, true, 0, false};
    CObject frost{nullptr, nullptr, nullptr, 2, true, 0, false};
};

TEST_F(DamagePreventionTest, ShieldsAgainstDamage)
{
    // A shield: kind, amount, combat excluded, shares the case's shared record.
    struct Shield {
        int32_t kind;
        int32_t amount;
        bool excludesCombat;
        bool shared;
    };
    // expectThrough has one value per damage, while expectRemaining and expectStamped have one per
    // shield, in the order added. For two prevent-next 2 shields against 3, the first absorbs 2
    // and the second 1, so nothing gets through and 0 and 1 remain. An amount of 0 means
    // "everything" for a prevent shield but "used up" for a prevent-next shield.
    struct Case {
        const char* what;
        std::vector<Shield> shields;
        std::vector<int32_t> damages; // dealt one after the other by ember
        uint32_t flags;
        std::vector<int32_t> expectThrough;
        std::vector<int32_t> expectRemaining;
        std::vector<bool> expectStamped;
    } cases[] = {
        {"prevent 0 prevents everything, every time", {{SHIELD_PREVENT_DAMAGE, 0, false, false}}, {5, 7}, 0, {0, 0}, {0}, {true}},
        {"prevent 2 reduces each damage and is not used up", {{SHIELD_PREVENT_DAMAGE, 2, false, false}}, {5, 1}, 0, {3, 0}, {2}, {true}},
        {"two prevent-next 2 against 3",
         {{SHIELD_PREVENT_NEXT_DAMAGE, 2, false, false}, {SHIELD_PREVENT_NEXT_DAMAGE, 2, false, false}},
         {3},
         0,
         {0},
         {0, 1},
         {true, true}},
        {"prevent-next 5 against 3 keeps 2", {{SHIELD_PREVENT_NEXT_DAMAGE, 5, false, false}}, {3}, 0, {0}, {2}, {true}},
        {"prevent-next 3 against 2 and 2 more", {{SHIELD_PREVENT_NEXT_DAMAGE, 3, false, false}}, {2, 2}, 0, {0, 1}, {0}, {true}},
        {"a shared amount is used up by both shields",
         {{SHIELD_PREVENT_NEXT_DAMAGE, 3, false, true}, {SHIELD_PREVENT_NEXT_DAMAGE, 3, false, true}},
         {2, 2},
         0,
         {0, 1},
         {0, 0},
         {true, false}},
        {"protection first: no prevent shield is stamped",
         {{SHIELD_PREVENT_DAMAGE, 1, false, false}, {SHIELD_PROTECTION, 0, false, false}},
         {4},
         0,
         {0},
         {1, 0},
         {false, true}},
        {"a combat-excluding shield ignores combat damage", {{SHIELD_PREVENT_NEXT_DAMAGE, 5, true, false}}, {3}, DAMAGE_COMBAT, {3}, {5}, {false}},
        {"the same shield against other damage", {{SHIELD_PREVENT_NEXT_DAMAGE, 5, true, false}}, {3}, 0, {0}, {2}, {true}},
        {"unpreventable damage passes", {{SHIELD_PROTECTION, 0, false, false}}, {4}, DAMAGE_UNPREVENTABLE, {4}, {0}, {false}},
        {"a prevent-next shield at 0 does nothing", {{SHIELD_PREVENT_NEXT_DAMAGE, 0, false, false}}, {2}, 0, {2}, {0}, {false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CDamagePreventionList list;
        // One record per case, handed to the shields marked shared. Both such shields name 3, but
        // the pool is 3, not 6: damage of 2 leaves 1, the next 2 lets 1 through, and both shields
        // then report 0. The first shield does all the work, so the second is not stamped.
        auto shared = std::make_shared<SharedShieldAmount>();
        for (const Shield& s : c.shields) {
            switch (s.kind) {
            case SHIELD_PREVENT_DAMAGE: list.AddPreventDamage(s.amount, s.excludesCombat, only(&ember)); break;
            case SHIELD_PREVENT_NEXT_DAMAGE:
                // A null record gives the shield an amount of its own.
                list.AddPreventNextDamage(s.amount, s.excludesCombat, s.shared ? shared : nullptr, only(&ember));
                break;
            // Protection takes no amount. In the case that adds it second, it still acts before
            // the prevent shield, which therefore stays unstamped.
            default: list.AddProtection(only(&ember)); break;
            }
        }
        std::vector<int32_t> through;
        // The same list serves all damages of a case, so what one uses up is missing for the next:
        // prevent-next 3 against 2 and 2 lets 0 and then 1 through.
        for (int32_t amount : c.damages) {
            DamageEntry damage;
            damage.amount = amount;
            damage.source = &ember;
            damage.flags = c.flags;
            // Reduces damage.amount in place and stamps the shields that took part with the given
            // time.
            list.ApplyToDamage(damage, 1.5f);
            through.push_back(damage.amount);
        }
        EXPECT_EQ(through, c.expectThrough);
        for (size_t i = 0; i < list.GetCount(); ++i) {
            SCOPED_TRACE("shield " + std::to_string(i));
            EXPECT_EQ(list.GetShield(i).GetRemaining(), c.expectRemaining[i]);
            // The exact comparison works because 1.5 has an exact float value and the stamp is
            // stored unchanged. A shield that did nothing must hold some other time.
            EXPECT_EQ(list.GetShield(i).GetLastUseTime() == 1.5f, bool(c.expectStamped[i]));
        }

        // Damage from a source no shield covers always gets through whole.
        DamageEntry other;
        other.amount = 3;
        other.source = &frost;
        list.ApplyToDamage(other, 2.0f);
        EXPECT_EQ(other.amount, 3);
    }
}

TEST_F(DamagePreventionTest, ProtectionAndCopies)
{
    CDamagePreventionList list;
    // An empty list protects from nothing; a null source, tried below, is refused even when a
    // protection shield is present.
    EXPECT_FALSE(list.IsProtectedFrom(&ember, 1.0f));
    list.AddPreventNextDamage(4, false, nullptr, only(&ember));
    list.AddProtection(only(&frost));
    EXPECT_FALSE(list.IsProtectedFrom(nullptr, 1.0f));
    EXPECT_FALSE(list.IsProtectedFrom(&ember, 1.0f)); // a prevent shield is no protection
    // The query is not read-only: a protection shield that answers yes is stamped with the time
    // passed in.
    EXPECT_TRUE(list.IsProtectedFrom(&frost, 3.0f));
    EXPECT_EQ(list.GetShield(1).GetLastUseTime(), 3.0f);

    // A copy is deep: using it leaves the original's amounts alone.
    CDamagePreventionList copy(list);
    ASSERT_EQ(copy.GetCount(), 2u);
    // Equality goes through the source tests' Equals, so cloned tests at different addresses still
    // match.
    EXPECT_TRUE(copy.GetShield(0).Equals(list.GetShield(0)));
    EXPECT_TRUE(copy.GetShield(1).Equals(list.GetShield(1)));
    EXPECT_FALSE(copy.GetShield(0).Equals(copy.GetShield(1)));
    DamageEntry damage;
    damage.amount = 3;
    damage.source = &ember;
    // The copy's shield goes from 4 to 1 by absorbing 3, while the original must still hold 4.
    copy.ApplyToDamage(damage, 4.0f);
    EXPECT_EQ(damage.amount, 0);
    EXPECT_EQ(copy.GetShield(0).GetRemaining(), 1);
    EXPECT_EQ(list.GetShield(0).GetRemaining(), 4);
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0u);
}

} // namespace
