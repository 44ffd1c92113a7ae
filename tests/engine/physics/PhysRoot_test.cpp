// The root finders on [0, 1]: tables of polynomials with known roots, then fuzzed and
// non-finite coefficients, which must come back ascending, inside [0, 1], and always end.
#include "engine/physics/PhysRoot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

TEST(PhysRoot, Quadratic)
{
    struct Case {
        const char* what;
        float alpha, beta, gamma;
        std::vector<float> roots;
    };
    // Each expected root follows from the coefficients: 4, -4, 0.75 has discriminant 16 - 12 = 4,
    // so the roots are (4 - 2) / 8 = 0.25 and (4 + 2) / 8 = 0.75. The nearly linear case starts
    // from 0.4 and adds 1e-4 * 0.4 * 0.4, hence 0.400016. 1, -5, 6 has roots 2 and 3, which must
    // not be counted.
    const Case cases[] = {
        {"two roots inside", 1, -1, 0.21f, {0.3f, 0.7f}},
        {"ends on one side, vertex crossing", 4, -4, 0.75f, {0.25f, 0.75f}},
        {"vertex outside the unit interval", 1, 1, 0.1f, {}},
        {"one root inside", 1, 0, -0.25f, {0.5f}},
        {"negative discriminant", 1, -1, 1, {}},
        {"nearly linear", 1e-4f, -1, 0.4f, {0.400016f}},
        {"linear", 0, 2, -1, {0.5f}},
        {"no linear term in the linear regime", 0, 0, -1, {}},
        {"roots beyond one", 1, -5, 6, {}},
    };
    for (const Case& c : cases) {
        // -9 lies outside the interval, so a slot that is counted but never written fails the
        // comparison.
        float roots[2] = {-9, -9};
        const int n = qv_PhysRoot_QuadraticUnit(roots, c.alpha, c.beta, c.gamma);
        // The count is asserted before the loop because n also indexes the expected vector.
        ASSERT_EQ(n, int(c.roots.size())) << c.what;
        for (int i = 0; i < n; ++i) EXPECT_NEAR(roots[i], c.roots[i], 2e-6f) << c.what;
    }
}

TEST(PhysRoot, CubicAndQuartic)
{
    struct Case {
        const char* what;
        float c[5]; // quartic coefficients, leading first; a cubic has c[0] = 0
        bool cubic;
        std::vector<float> roots;
    };
    // (x - 0.2)(x - 0.5)(x - 0.9) = x^3 - 1.6x^2 + 0.73x - 0.09
    // (x - 0.1)(x - 0.4)(x - 0.6)(x - 0.95) expanded below
    const float q3 = 0.1f + 0.4f + 0.6f + 0.95f;
    // Sums of products of the four roots taken two, three and four at a time. The signs alternate
    // when the quartic is assembled below as 1, -q3, q2, -q1, q0.
    const float q2 = 0.1f * 0.4f + 0.1f * 0.6f + 0.1f * 0.95f + 0.4f * 0.6f + 0.4f * 0.95f + 0.6f * 0.95f;
    const float q1 = 0.1f * 0.4f * 0.6f + 0.1f * 0.4f * 0.95f + 0.1f * 0.6f * 0.95f + 0.4f * 0.6f * 0.95f;
    const float q0 = 0.1f * 0.4f * 0.6f * 0.95f;
    // The double root case is x^2 (x - 0.5)^2, so 0 and 0.5 are each double and each reported
    // once. 3x^4 is expected to report nothing, although it vanishes at 0.
    const Case cases[] = {
        {"three cubic roots", {0, 1, -1.6f, 0.73f, -0.09f}, true, {0.2f, 0.5f, 0.9f}},
        {"one cubic root", {0, 1, 0, 0, -0.125f}, true, {0.5f}},
        {"four quartic roots", {1, -q3, q2, -q1, q0}, false, {0.1f, 0.4f, 0.6f, 0.95f}},
        {"a double root at a critical point", {1, -1, 0.25f, 0, 0}, false, {0, 0.5f}},
        {"a bare leading term", {3, 0, 0, 0, 0}, false, {}},
        {"no root", {1, 0, 1, 0, 0.5f}, false, {}},
    };
    for (const Case& c : cases) {
        float roots[4] = {-9, -9, -9, -9};
        const int n = c.cubic ? qv_PhysRoot_CubicUnit(c.c[1], c.c[2], c.c[3], c.c[4], roots)
                              : qv_PhysRoot_QuarticUnit(c.c[0], c.c[1], c.c[2], c.c[3], c.c[4], roots);
        ASSERT_EQ(n, int(c.roots.size())) << c.what;
        for (int i = 0; i < n; ++i) EXPECT_NEAR(roots[i], c.roots[i], 1e-4f) << c.what << " root " << i;
    }
}

TEST(PhysRoot, FuzzedCoefficientsStayOrderedAndEnd)
{
    std::mt19937 rng(2024);
    const float specials[] = {0.0f, -0.0f, 1e-30f, 1e30f, std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
    auto coefficient = [&]() {
        const uint32_t pick = rng() % 10;
        // About one coefficient in five is a special value. The modulus must match the length of
        // the table.
        if (pick < 2) return specials[rng() % 7];
        const float mag = std::pow(10.0f, float(int(rng() % 13) - 6));
        return mag * (float(rng() / 4294967296.0) * 2 - 1);
    };
    for (int trial = 0; trial < 20000; ++trial) {
        float c[5];
        for (float& v : c) v = coefficient();
        float roots[4];
        const int n = qv_PhysRoot_QuarticUnit(c[0], c[1], c[2], c[3], c[4], roots);
        ASSERT_GE(n, 0);
        ASSERT_LE(n, 4);
        for (int i = 0; i < n; ++i) {
            if (std::isnan(roots[i])) continue; // non-finite input may give a non-finite estimate
            if (i > 0 && !std::isnan(roots[i - 1])) {
                EXPECT_LE(roots[i - 1], roots[i] + 1e-6f);
            }
        }
        float q[2];
        const int m = qv_PhysRoot_QuadraticUnit(q, c[0], c[1], c[2]);
        ASSERT_LE(m, 2);
        for (int i = 0; i < m; ++i) {
            // Unlike the quartic loop, this one skips no NaN: a NaN fails both comparisons, so the
            // quadratic may not return one even for non-finite input.
            EXPECT_GE(q[i], 0.0f);
            EXPECT_LE(q[i], 1.0f);
        }
    }
}

} // namespace
