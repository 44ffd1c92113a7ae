#include "rules/duel/DuelRandom.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

using VOR::CDuelRandom;

namespace {

CDuelRandom At(uint32_t state)
{
    CDuelRandom random;
    random.SetState(state);
    return random;
}

TEST(DuelRandom, StepsFromKnownStates)
{
    struct Case {
        uint32_t from;
        uint32_t to;
    };
    const Case cases[] = {
        {0u, 1u},
        {1u, 1664526u},
        {0xFFFFFFFFu, 0xFFE699F4u}, // wraps
        {1664526u, 1664526u * 1664525u + 1u},
    };
    for (const Case& c : cases) {
        CDuelRandom random = At(c.from);
        EXPECT_EQ(random.Next(true), c.to) << c.from;
        EXPECT_EQ(random.GetState(), c.to);
    }
}

TEST(DuelRandom, DrawsWithoutAdvanceLeaveTheState)
{
    CDuelRandom random = At(12345u);
    EXPECT_EQ(random.Next(false), 12345u);
    const int32_t first = random.Between(1, 6, false);
    EXPECT_EQ(random.Between(1, 6, false), first);
    EXPECT_EQ(random.GetState(), 12345u);
    EXPECT_EQ(first, 1 + static_cast<int32_t>(12345u % 6u));
    // A search copy's state stays 0: every draw is the lower bound.
    CDuelRandom copy;
    EXPECT_EQ(copy.Between(1, 6, false), 1);
    EXPECT_EQ(copy.Between(6, 1, false), 1);
}

TEST(DuelRandom, BetweenBoundsAndOrder)
{
    // Equal bounds give the bound and do not advance.
    CDuelRandom random = At(77u);
    EXPECT_EQ(random.Between(5, 5, true), 5);
    EXPECT_EQ(random.GetState(), 77u);

    // Swapped bounds draw the same value from the same state.
    CDuelRandom a = At(987654321u), b = At(987654321u);
    EXPECT_EQ(a.Between(1, 6, true), b.Between(6, 1, true));

    // A negative lower bound: -3 + (state mod 7) with the advanced state.
    CDuelRandom n = At(1u);
    EXPECT_EQ(n.Between(-3, 3, true), -3 + static_cast<int32_t>(1664526u % 7u));

    // The whole 32-bit range: the span is 2^32, so the value is lo + state.
    const int32_t lo = std::numeric_limits<int32_t>::min();
    const int32_t hi = std::numeric_limits<int32_t>::max();
    CDuelRandom w = At(0u);
    EXPECT_EQ(w.Between(lo, hi, true), lo + 1);
    CDuelRandom w2 = At(0xFFFFFFFFu);
    EXPECT_EQ(w2.Between(hi, lo, false), hi);
}

TEST(DuelRandom, DrawsStayWithinBounds)
{
    CDuelRandom random = At(42u);
    for (int i = 0; i < 2000; ++i) {
        const int32_t v = random.Between(-10, 10, true);
        ASSERT_GE(v, -10);
        ASSERT_LE(v, 10);
    }
}

TEST(DuelRandom, SeedIsNeverZeroFromEqualReadings)
{
    EXPECT_EQ(CDuelRandom::MakeSeed(1000, 1000u), 1u);
    EXPECT_EQ(CDuelRandom::MakeSeed(0, 0u), 1u);
    EXPECT_EQ(CDuelRandom::MakeSeed(-5, 0u), 1u); // a negative calendar counts as 0
    EXPECT_EQ(CDuelRandom::MakeSeed(0x1234, 0x00FFu), 0x1234u ^ 0x00FFu);
}

} // namespace
