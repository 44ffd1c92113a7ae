#include "engine/maths/Random.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <set>
#include <thread>

namespace {

// Every test starts from the shared record at seed 1 and leaves it active.
class RandomTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        while (&qv_Random_Active() != &qv_Random_Shared()) qv_Random_Deactivate(qv_Random_Active());
        qv_Random_Seed(1);
    }
};

TEST_F(RandomTest, GoldenSequenceFromSeedOne)
{
    qvRandomGenerator& g = qv_Random_Shared();
    struct Step {
        uint32_t state;
        int draw;
    };
    const Step golden[] = {{2745024u, 41}, {3357800067u, 18467}, {415139642u, 6334}};
    for (const Step& s : golden) {
        EXPECT_EQ(qv_Random_Draw(), s.draw);
        EXPECT_EQ(g.state, s.state);
    }
}

TEST_F(RandomTest, RandomIntFormulaAndInclusiveBounds)
{
    // r1 = 41: 1 + 6 * 41 / 32768 = 1; r2 = 18467: 1 + 6 * 18467 / 32768 = 4.
    EXPECT_EQ(qv_RandomInt(1, 6), 1);
    EXPECT_EQ(qv_RandomInt(1, 6), 4);
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
        const int v = qv_RandomInt(-3, 3);
        ASSERT_GE(v, -3);
        ASSERT_LE(v, 3);
        seen.insert(v);
    }
    EXPECT_EQ(seen.size(), 7u); // both ends reached
}

TEST_F(RandomTest, SwappedAndEqualBounds)
{
    qvRandomGenerator& g = qv_Random_Shared();
    EXPECT_EQ(qv_RandomInt(6, 1), 1); // same draw, same result as (1, 6)
    const uint32_t state = g.state;
    EXPECT_EQ(qv_RandomInt(5, 5), 5);
    EXPECT_EQ(qv_RandomFloat(2.5f, 2.5f), 2.5f);
    EXPECT_EQ(g.state, state); // equal bounds take no draw
}

TEST_F(RandomTest, WideRangesDoNotOverflow)
{
    for (int i = 0; i < 2000; ++i) {
        const int v = qv_RandomInt(1, 100000);
        ASSERT_GE(v, 1);
        ASSERT_LE(v, 100000);
        const int w = qv_RandomInt(INT_MIN, INT_MAX);
        (void)w; // any int is in range; the point is no overflow (checked by the sanitizer build)
    }
    // The largest draw reaches near the top: lo + 2^32 * 32767 / 32768.
    qvRandomGenerator top;
    qv_Random_Activate(top);
    // Find a seed whose first draw is 32767.
    uint32_t seed = 0;
    for (;; ++seed) {
        const uint32_t state = seed * QV_RANDOM_MULTIPLIER + QV_RANDOM_INCREMENT;
        if (((state >> 16) & 0x7FFF) == 0x7FFF) break;
    }
    qv_Random_Seed(seed);
    EXPECT_EQ(qv_RandomInt(INT_MIN, INT_MAX), INT_MAX - 131071);
    qv_Random_Seed(seed);
    EXPECT_EQ(qv_RandomInt(1, 100000), 99997);
    qv_Random_Deactivate(top);
}

TEST_F(RandomTest, RandomFloatStaysBelowHi)
{
    EXPECT_FLOAT_EQ(qv_RandomFloat(0, 32768), 41.0f);
    for (int i = 0; i < 5000; ++i) {
        const float v = qv_RandomFloat(1e8f, 1e8f + 8.0f); // rounding would reach hi
        ASSERT_GE(v, 1e8f);
        ASSERT_LT(v, 1e8f + 8.0f);
        const float w = qv_RandomFloat(1.0f, -1.0f);
        ASSERT_GE(w, -1.0f);
        ASSERT_LT(w, 1.0f);
        const float wide = qv_RandomFloat(-3.4e38f, 3.4e38f);
        ASSERT_TRUE(std::isfinite(wide));
    }
}

TEST_F(RandomTest, NonZeroFloat)
{
    EXPECT_EQ(qv_RandomFloatNonZero(0, 0), 0.0f);
    for (int i = 0; i < 200; ++i) ASSERT_NE(qv_RandomFloatNonZero(0, 1), 0.0f);
    // No float of [0, 1e-45) but 0: the loop ends with the non-zero bound.
    EXPECT_EQ(qv_RandomFloatNonZero(0, 1e-45f), 1e-45f);
    EXPECT_EQ(qv_RandomFloatNonZero(-1e-45f, 0), -1e-45f);
}

TEST_F(RandomTest, ActiveRecordsNestAndRestore)
{
    qvRandomGenerator own;
    qv_Rng_Seed(1234, own);
    const uint32_t sharedState = qv_Random_Shared().state;
    qv_Random_Activate(own);
    EXPECT_EQ(&qv_Random_Active(), &own);
    qv_Random_Draw();
    EXPECT_EQ(qv_Random_Shared().state, sharedState); // the shared record is untouched

    qvRandomGenerator inner;
    qv_Random_Activate(inner);
    EXPECT_FALSE(qv_Random_Deactivate(own)); // not the active one: nothing changes
    EXPECT_EQ(&qv_Random_Active(), &inner);
    EXPECT_TRUE(qv_Random_Deactivate(inner));
    EXPECT_EQ(&qv_Random_Active(), &own);
    EXPECT_TRUE(qv_Random_Deactivate(own));
    EXPECT_EQ(&qv_Random_Active(), &qv_Random_Shared());

    // A record active on this thread is this thread's alone: another thread draws from the
    // shared record meanwhile, and this one's sequence is untouched by it.
    qv_Random_Activate(own);
    const uint32_t ownState = own.state;
    const qvRandomGenerator* seenThere = nullptr;
    std::thread([&] {
        seenThere = &qv_Random_Active();
        qv_Random_Draw();
    }).join();
    EXPECT_EQ(seenThere, &qv_Random_Shared());
    EXPECT_EQ(own.state, ownState);
    EXPECT_TRUE(qv_Random_Deactivate(own));
}

TEST_F(RandomTest, ReseedKeepsTheOldStateAndResetRepeatsTheSequence)
{
    qvRandomGenerator g;
    qv_Rng_Seed(7, g);
    qv_Rng_Draw(g);
    const uint32_t before = g.state;
    qv_Rng_Seed(99, g);
    EXPECT_EQ(g.seed, 99u);
    EXPECT_EQ(g.state, 99u);
    EXPECT_EQ(g.previousState, before);

    // A network game resets the record to its shared seed before each draw: same draw each time.
    qv_Rng_Seed(1, g);
    const int first = qv_Rng_Draw(g);
    qv_Rng_Seed(1, g);
    EXPECT_EQ(qv_Rng_Draw(g), first);
    EXPECT_EQ(first, 41);
}

TEST_F(RandomTest, NextCoversZeroToRangeWithSign)
{
    qvRandomGenerator g;
    struct Case {
        int range, low, high;
    };
    const Case cases[] = {{5, 0, 5}, {-5, -5, 0}, {0, 0, 0}};
    for (const Case& c : cases) {
        qv_Rng_Seed(3, g);
        std::set<int> seen;
        for (int i = 0; i < 1000; ++i) {
            const uint32_t state = g.state;
            const int v = qv_Rng_Next(c.range, g);
            ASSERT_NE(g.state, state); // always one step
            ASSERT_GE(v, c.low);
            ASSERT_LE(v, c.high);
            seen.insert(v);
        }
        EXPECT_EQ(static_cast<int>(seen.size()), c.high - c.low + 1) << c.range;
    }
    qv_Rng_Seed(0, g);
    EXPECT_GE(qv_Rng_Next(INT_MIN, g), INT_MIN);
}

TEST_F(RandomTest, FractionAndUnitVectors)
{
    EXPECT_FLOAT_EQ(qv_Random_Fraction(), 41.0f / 32767.0f);
    double sumZ = 0;
    for (int i = 0; i < 2000; ++i) {
        qvV3 v;
        qv_RandomUnitV3(v);
        ASSERT_NEAR(qv_V3_Length(v), 1.0f, 1e-5);
        sumZ += v.z;
    }
    EXPECT_NEAR(sumZ / 2000, 0.0, 0.05);
}

TEST_F(RandomTest, DirectionInConeKeepsTheAngleBetweenTheBounds)
{
    const qvV3 axis{0, 3, 4};
    for (int i = 0; i < 2000; ++i) {
        qvV3 v;
        qv_RandomDirectionInCone(axis, 10, 30, v);
        ASSERT_NEAR(qv_V3_Length(v), 1.0f, 1e-5);
        const float degrees = std::acos(qv_V3_Dot(v, qvV3{0, 0.6f, 0.8f})) * QV_RAD_TO_DEG;
        ASSERT_GE(degrees, 10 - 1e-2);
        ASSERT_LE(degrees, 30 + 1e-2);
    }
}

} // namespace
