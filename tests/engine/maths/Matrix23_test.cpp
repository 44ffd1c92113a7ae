/*
 * Checks the 2D placement functions: inversion, product order, moves along the matrix's own axes
 * and exact quarter turns. Results are mostly judged by where a point lands, through one shared
 * helper.
 */
#include "engine/maths/Matrix23.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

void expectPoint(const qvM23& m, qvV2 p, float x, float y)
{
    qvV2 out;
    qv_M23_TransformPoint(m, p, out);
    EXPECT_NEAR(out.x, x, 1e-5);
    EXPECT_NEAR(out.y, y, 1e-5);
}

TEST(Matrix23, InverseUndoesAndMirroredOrTinyFails)
{
    const qvM23 m{2, 1, -1, 3, 5, -7};
    qvM23 inverse, product;
    ASSERT_TRUE(qv_M23_Invert(m, inverse));
    qv_M23_MulInto(m, inverse, product);
    expectPoint(product, qvV2{3, 4}, 3, 4);

    struct Case {
        const char* name;
        qvM23 m;
    };
    // The determinants are -1, 0 and 1e-8. A negative one is refused as well as a zero or tiny
    // one, so mirrored placements cannot be inverted here.
    const Case failing[] = {{"mirrored", {-1, 0, 0, 1, 0, 0}},
                            {"singular", {1, 2, 2, 4, 0, 0}},
                            {"tiny", {1e-4f, 0, 0, 1e-4f, 0, 0}}};
    for (const Case& c : failing) {
        qvM23 out{9, 9, 9, 9, 9, 9};
        EXPECT_FALSE(qv_M23_Invert(c.m, out)) << c.name;
        EXPECT_EQ(out.a, 9.0f) << c.name << ": out must stay unwritten";
    }
}

TEST(Matrix23, ProductIsFirstThenSecond)
{
    qvM23 turn, move{1, 0, 0, 1, 10, 0}, both;
    // Turning takes (1, 0) to (0, 1) and moving then gives (10, 1). In the other order (11, 0)
    // turns to (0, 11).
    qv_M23_SetRotExact(90, turn);
    qv_M23_MulInto(turn, move, both);
    expectPoint(both, qvV2{1, 0}, 10, 1);
    qv_M23_MulInto(move, turn, both);
    expectPoint(both, qvV2{1, 0}, 0, 11);

    qvM23 m = turn;
    qv_M23_Mul(move, m);
    expectPoint(m, qvV2{1, 0}, 10, 1);
}

TEST(Matrix23, TranslationsInOwnAxes)
{
    qvM23 m;
    qv_M23_SetRotExact(90, m); // X axis is +y
    qv_M23_TranslateLocal(2, 0, m);
    EXPECT_EQ(m.tx, 0.0f);
    EXPECT_EQ(m.ty, 2.0f);
    // With 0 as first argument the same own-axis step is taken back, so ty returns from 2 to 0.
    qv_M23_TranslateBy(0, qvV2{2, 0}, m);
    EXPECT_EQ(m.ty, 0.0f);
}

TEST(Matrix23, ExactRotationAtQuarterTurns)
{
    qvM23 m;
    qv_M23_SetRotExact(180, m);
    const qvM23 expected{-1, 0, 0, -1, 0, 0};
    // A byte comparison also rejects a negative zero, which a float comparison would accept.
    EXPECT_EQ(std::memcmp(&m, &expected, sizeof m), 0);
    qv_M23_SetRotExact(0, m);
    qvM23 identity;
    qv_M23_SetIdentity(identity);
    EXPECT_EQ(std::memcmp(&m, &identity, sizeof m), 0);
}

} // namespace
