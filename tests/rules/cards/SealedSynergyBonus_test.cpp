// The sealed synergy bonus record: the stored density cap, the defaults, and a key that covers
// exactly the four matching fields in their stored byte order.
#include "rules/cards/SealedSynergyBonus.h"

#include <gtest/gtest.h>

namespace {

using VOR::SealedSynergyBonus;

// The key computed independently: FNV-1 over the 16 bytes of the fields, little-endian.
uint32_t KeyOverBytes(int32_t tag, int32_t type, int32_t subtype, int32_t colour)
{
    // The order here is part of the key: tag, type, subtype, colour.
    const int32_t fields[4] = {tag, type, subtype, colour};
    unsigned char bytes[16];
    // Shifting takes the low byte first on any machine, so 1003 gives EB 03 00 00 and a subtype of
    // -1 gives four FF bytes.
    for (int i = 0; i < 4; ++i)
        for (int b = 0; b < 4; ++b) bytes[i * 4 + b] = static_cast<unsigned char>(static_cast<uint32_t>(fields[i]) >> (8 * b));
    uint32_t hash = 2166136261u;
    // FNV-1 multiplies before the xor. Swapping the two steps gives another hash and other keys.
    for (unsigned char byte : bytes) hash = (hash * 16777619u) ^ byte;
    return hash;
}

TEST(SealedSynergyBonus, StoresTheDensityCapWithNonPositiveValuesAsOne)
{
    // Zero and negative caps turn into 1, fractions are kept, and 3 shows that there is no upper
    // limit at 1.
    const struct {
        float given;
        float stored;
    } cases[] = {{-2.0f, 1.0f}, {0.0f, 1.0f}, {0.5f, 0.5f}, {3.0f, 3.0f}};
    for (const auto& c : cases) {
        const SealedSynergyBonus bonus(2.0f, c.given, 7, 2, 1003, 4);
        EXPECT_FLOAT_EQ(bonus.densityCap, c.stored) << "given " << c.given;
        EXPECT_FLOAT_EQ(bonus.scoreBonus, 2.0f);
    }
}

TEST(SealedSynergyBonus, KeyCoversOnlyTheMatchingFields)
{
    const SealedSynergyBonus first(1.0f, 1.0f, 7, 2, 1003, 4);
    // Differs from the first in score and cap alone, so an equal key proves that neither is
    // hashed.
    const SealedSynergyBonus richer(9.5f, 0.25f, 7, 2, 1003, 4);
    EXPECT_EQ(first.key, richer.key);
    EXPECT_EQ(first.key, KeyOverBytes(7, 2, 1003, 4));

    // Four rows change one field each; the last holds the same values in reverse order and must
    // still differ.
    const struct {
        int32_t tag, type, subtype, colour;
    } others[] = {{8, 2, 1003, 4}, {7, 3, 1003, 4}, {7, 2, 1004, 4}, {7, 2, 1003, 5}, {4, 1003, 2, 7}};
    for (const auto& o : others) {
        const SealedSynergyBonus other(1.0f, 1.0f, o.tag, o.type, o.subtype, o.colour);
        EXPECT_NE(other.key, first.key) << o.tag << " " << o.type << " " << o.subtype << " " << o.colour;
        EXPECT_EQ(other.key, KeyOverBytes(o.tag, o.type, o.subtype, o.colour));
    }
}

TEST(SealedSynergyBonus, DefaultsMatchAnyCardAndCarryTheirKey)
{
    const SealedSynergyBonus bonus;
    EXPECT_EQ(bonus.cardType, 10);
    EXPECT_EQ(bonus.subtype, -1);
    EXPECT_EQ(bonus.synergyTag, 0);
    EXPECT_EQ(bonus.colour, 0);
    EXPECT_FLOAT_EQ(bonus.densityCap, 1.0f);
    EXPECT_FLOAT_EQ(bonus.scoreBonus, 0.0f);
    // The default constructor has to compute the key as well, not leave it at zero.
    EXPECT_EQ(bonus.key, KeyOverBytes(0, 10, -1, 0));
}

} // namespace
