/*
 * Checks a registry that gives each counter type an id hashed from its name without regard to
 * case. The first tests use a standalone registry: built-in entries, registration, lookup by name
 * or id, and the power and toughness that a counter change reads from its type. The last test goes
 * through two duels, where the second starts with the types registered in the first and then grows
 * separately. Ids come from names alone, so an id computed before registration still fits the
 * entry made later.
 */
#include "rules/duel/CounterTypeRegistry.h"

#include "DuelFixture.h"
#include "engine/system/Hash.h"
#include "engine/system/Strings.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using VOR::CCounterChange;
using VOR::CCounterTypeRegistry;

TEST(CounterTypeRegistryTest, BuiltInTypesComeFirstInTheirOrder)
{
    CCounterTypeRegistry registry;
    // Stops the test on a wrong size, since the loop below indexes entries 0 to 3.
    ASSERT_EQ(registry.GetEntries().size(), 4u);
    const char* names[] = {"+1/+1", "+1/+0", "+0/+1", "-1/-1"};
    const uint32_t ids[] = {registry.PlusOnePlusOne(), registry.PlusOnePlusZero(), registry.PlusZeroPlusOne(),
                            registry.MinusOneMinusOne()};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(registry.GetEntries()[i].name, names[i]);
        EXPECT_EQ(registry.GetEntries()[i].id, ids[i]);
        EXPECT_EQ(registry.GetEntries()[i].id, qv_HashWideNoCase(std::string_view(names[i])));
    }
}

TEST(CounterTypeRegistryTest, AnyCaseOfANameGivesOneIdAndOneEntry)
{
    struct Case {
        const wchar_t* wide;
        const char* narrow;
    };
    // The literal "\xE9" "clat" is split because c is a hex digit and would otherwise be read as
    // part of the escape.
    const Case cases[] = {
        {L"Charge", "CHARGE"},
        {L"ÉCLAT", "\xE9"
                   "clat"}, // Latin-1 letters fold too
        {L"Loyalty", "loyalty"},
    };
    for (const Case& c : cases) {
        // A fresh registry per case keeps the expected size at 5: four built-in types plus the one
        // registered here.
        CCounterTypeRegistry registry;
        const uint32_t first = registry.Register(c.wide);
        EXPECT_EQ(registry.FindByName(c.narrow), first) << c.narrow;
        EXPECT_EQ(registry.GetId(c.narrow, false), first) << c.narrow;
        EXPECT_EQ(registry.GetEntries().size(), 5u) << c.narrow;
        std::wstring lower(c.wide);
        qv_WStrLower(lower);
        EXPECT_EQ(first, qv_HashWideNoCase(std::wstring_view(lower)));
    }
}

TEST(CounterTypeRegistryTest, StoredNamesAreLowerCaseAndTheFirstNameStays)
{
    CCounterTypeRegistry registry;
    const uint32_t id = registry.Register(L"Spore");
    // Both spellings hash to the same id, so this call finds the existing entry and leaves its
    // name alone.
    registry.Register(L"SPORE");
    EXPECT_STREQ(registry.GetName(id), "spore");

    const uint32_t rune = registry.Register(L"ᚱune"); // a character above 255
    // Stored names are narrow, so a character that does not fit in one byte becomes a space, while
    // the rest of the name is kept.
    EXPECT_STREQ(registry.GetName(rune), " une");

    EXPECT_EQ(registry.GetName(0x12345678u), nullptr);
    EXPECT_EQ(registry.Find(0x12345678u), nullptr);

    // Asking for an id without registering leaves the entries alone.
    const size_t before = registry.GetEntries().size();
    // With false, GetId only computes the hash; with true, as below, it also adds the entry under
    // that same id.
    const uint32_t unseen = registry.GetId("Fade", false);
    EXPECT_EQ(registry.GetEntries().size(), before);
    EXPECT_EQ(registry.GetName(unseen), nullptr);
    EXPECT_EQ(registry.GetId("fade", true), unseen);
    EXPECT_STREQ(registry.GetName(unseen), "fade");
}

TEST(CounterTypeRegistryTest, CounterChangesCarryTheirPowerAndToughness)
{
    CCounterTypeRegistry registry;
    struct Case {
        uint32_t type;
        int32_t power;
        int32_t toughness;
    };
    const Case cases[] = {
        {registry.PlusOnePlusOne(), 1, 1},
        {registry.PlusOnePlusZero(), 1, 0},
        {registry.PlusZeroPlusOne(), 0, 1},
        {registry.MinusOneMinusOne(), -1, -1},
        {registry.Register(L"charge"), 0, 0},
        {0u, 0, 0},
    };
    for (const Case& c : cases) {
        // A negative count removes counters, so the signs multiply: taking away three -1/-1
        // counters gives a power change of -3 * -1 = 3. Types without a power or toughness effect,
        // and the unregistered id 0, give 0.
        const CCounterChange change(registry, c.type, -3);
        EXPECT_EQ(change.GetPowerPerCounter(), c.power) << c.type;
        EXPECT_EQ(change.GetToughnessPerCounter(), c.toughness) << c.type;
        EXPECT_EQ(change.GetPowerChange(), -3 * c.power);
        EXPECT_EQ(change.GetCount(), -3);
    }
    // Equality needs both type and count to match; the two lines after this vary one of them at a
    // time.
    EXPECT_EQ(CCounterChange(registry, registry.PlusOnePlusOne(), 2), CCounterChange(registry, registry.PlusOnePlusOne(), 2));
    EXPECT_FALSE(CCounterChange(registry, registry.PlusOnePlusOne(), 2) == CCounterChange(registry, registry.PlusOnePlusOne(), 1));
    EXPECT_FALSE(CCounterChange(registry, registry.PlusOnePlusZero(), 2) == CCounterChange(registry, registry.PlusOnePlusOne(), 2));
}

class DuelCounterTypesTest : public duel_test::DuelFixture {};

TEST_F(DuelCounterTypesTest, DuelCopiesStartFromTheMainDuelsTypes)
{
    std::unique_ptr<VOR::CDuel> duel = Build(duel_test::TwoPlayerConfig());
    ASSERT_NE(duel, nullptr);
    const uint32_t wick = duel->GetCounterTypes().Register(L"Wick");
    EXPECT_EQ(duel->GetCounterTypes().GetDuel(), duel.get());
    const VOR::CCounterChange change(duel.get(), duel->GetCounterTypes().MinusOneMinusOne(), 1);
    EXPECT_EQ(change.GetDuel(), duel.get());
    EXPECT_EQ(change.GetToughnessPerCounter(), -1);

    int context = 0;
    std::string error;
    // The first duel is not passed as an argument, yet its "wick" type must turn up in the new
    // one.
    std::unique_ptr<VOR::CDuel> copy = VOR::CDuel::Create(duel_test::TwoPlayerConfig(), services, error, &context);
    ASSERT_NE(copy, nullptr) << error;
    EXPECT_STREQ(copy->GetCounterTypes().GetName(wick), "wick");
    EXPECT_EQ(copy->GetCounterTypes().GetEntries().size(), duel->GetCounterTypes().GetEntries().size());
    // The copy's registry is its own from then on.
    copy->GetCounterTypes().Register(L"Ember");
    // Passing false matters: the id is looked up without registering anything, and the first duel
    // must have no entry for it.
    EXPECT_EQ(duel->GetCounterTypes().GetName(copy->GetCounterTypes().GetId("ember", false)), nullptr);
}

} // namespace
