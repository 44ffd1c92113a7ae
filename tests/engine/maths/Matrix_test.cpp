/*
 * Checks the placement matrix functions, which hold three axis rows and a position row and
 * multiply row vectors from the left, so a product applies its first operand first. Explicit
 * points pin down order and direction, since a swapped order can still yield a valid rotation.
 * Seeded random matrices are then compared with Eigen, and special cases cover singular, parallel
 * and zero-length input. The last tests cover the 3x3 functions, partly by comparing them with
 * their placement counterparts.
 */
#include "engine/maths/Matrix.h"

#include "engine/maths/MathsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using mathstest::Inputs;
using mathstest::MaxDifference;
using mathstest::ToEigen;

qvM34 translation(float x, float y, float z)
{
    qvM34 m;
    qv_M34_SetIdentity(m);
    m.P = qvV3{x, y, z};
    return m;
}

// A tolerance of 0 demands equal values, which some tests use to show that a position was not
// touched.
void expectNear(const qvV3& v, float x, float y, float z, float tolerance = 1e-6f)
{
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

// Compares bytes, so +0 and -0 differ although == treats them as equal.
bool bitEqual(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// ---- composition against explicit points ------------------------------------------------------

TEST(MatrixComposition, ChildUnderTranslatedParentLandsAtParentOffset)
{
    const qvM34 local = translation(1, 0, 0);
    const qvM34 parent = translation(0, 0, 5);
    qvM34 world;
    qv_M34_MulInto(local, parent, world);
    expectNear(world.P, 1, 0, 5);

    qvV3 origin{0, 0, 0}, placed;
    qv_M34_TransformPoint(world, origin, placed);
    expectNear(placed, 1, 0, 5);
}

TEST(MatrixComposition, FirstThenSecondAppliesFirstFirst)
{
    // first: turn 90 degrees about Z (X goes to Y); second: move by (10, 0, 0).
    qvM34 turn, move = translation(10, 0, 0), both;
    qv_M34_SetRotZExact(90, turn);
    qv_M34_MulInto(turn, move, both);
    qvV3 p{1, 0, 0}, out;
    qv_M34_TransformPoint(both, p, out);
    expectNear(out, 10, 1, 0); // turned to (0,1,0), then moved

    qv_M34_MulInto(move, turn, both);
    qv_M34_TransformPoint(both, p, out);
    expectNear(out, 0, 11, 0); // moved to (11,0,0), then turned
}

TEST(MatrixComposition, InPlaceFormsAppendAndPrepend)
{
    qvM34 turn, move = translation(10, 0, 0);
    qv_M34_SetRotZExact(90, turn);

    qvM34 m = turn;
    // The matrix changed in place is the last argument. This form puts the new transform after it,
    // and the PreMul form puts it before.
    qv_M34_Mul(move, m); // m := turn then move
    qvM34 expected;
    qv_M34_MulInto(turn, move, expected);
    EXPECT_TRUE(qv_M34_Equal(m, expected));

    m = turn;
    qv_M34_PreMul(move, m); // m := move then turn
    qv_M34_MulInto(move, turn, expected);
    EXPECT_TRUE(qv_M34_Equal(m, expected));
}

TEST(MatrixComposition, MulViaTempAllowsEitherOperandAsOutput)
{
    Inputs in(11);
    const qvM34 a = in.Scaled(5), b = in.Scaled(5);
    qvM34 expected;
    qv_M34_MulInto(a, b, expected);

    qvM34 x = a;
    // The output is also an operand here. Writing rows straight into it would destroy input still
    // needed for later rows, so these forms must finish the product before storing it.
    qv_M34_MulViaTemp(x, b, x);
    EXPECT_TRUE(qv_M34_Equal(x, expected));
    qvM34 y = b;
    qv_M34_MulViaTemp(a, y, y);
    EXPECT_TRUE(qv_M34_Equal(y, expected));
    qvM34 z = a;
    qv_M34_Concatenate(z, b, z);
    EXPECT_TRUE(qv_M34_Equal(z, expected));
}

#ifndef NDEBUG
// Exists only in builds without NDEBUG, where assertions are active. EXPECT_DEATH runs the call in
// a child process and looks for "aliases" in its error output.
TEST(MatrixCompositionDeathTest, MulIntoRefusesAnAliasedOutput)
{
    qvM34 m;
    qv_M34_SetIdentity(m);
    EXPECT_DEATH(qv_M34_MulInto(m, qv_M34_Identity(), m), "aliases");
}
#endif

TEST(MatrixComposition, IdentityOnEitherSideChangesNothing)
{
    Inputs in(12);
    const qvM34 m = in.General(3);
    qvM34 out;
    qv_M34_MulInto(m, qv_M34_Identity(), out);
    // Exact equality is fair here, because multiplying by 1 and adding products with 0 causes no
    // rounding.
    EXPECT_TRUE(qv_M34_Equal(out, m));
    qv_M34_MulInto(qv_M34_Identity(), m, out);
    EXPECT_TRUE(qv_M34_Equal(out, m));
}

TEST(MatrixComposition, MulInverseIntoExpressesFirstInSecondsFrame)
{
    Inputs in(13);
    for (int i = 0; i < 50; ++i) {
        const qvM34 first = in.Rigid(10), second = in.Rigid(10);
        qvM34 viaInverse, inverse, relative;
        qv_M34_InvertOrthonormalInto(second, inverse);
        qv_M34_MulInto(first, inverse, viaInverse);
        // Gives first times the inverse of second in one call. The inputs are rigid because the
        // two-step route it is compared with uses the orthonormal inverse, which does not hold for
        // scaled axes.
        qv_M34_MulInverseInto(first, second, relative);
        EXPECT_LT(MaxDifference(relative, ToEigen(viaInverse)), 1e-4);
    }
}

TEST(MatrixComposition, RelativeCoversEveryPresenceCase)
{
    Inputs in(14);
    const qvM34 a = in.Rigid(5), b = in.Rigid(5);
    qvM34 out, outInverse, check;

    // A null pointer stands for the identity. The result is b followed by the inverse of a, so
    // with only b it is b itself, and with only a it is the inverse of a.
    ASSERT_TRUE(qv_M34_Relative(nullptr, nullptr, out, outInverse));
    EXPECT_TRUE(qv_M34_IsIdentity(out));
    EXPECT_TRUE(qv_M34_IsIdentity(outInverse));

    ASSERT_TRUE(qv_M34_Relative(nullptr, &b, out, outInverse));
    EXPECT_TRUE(qv_M34_Equal(out, b));
    qv_M34_MulInto(out, outInverse, check);
    EXPECT_LT(MaxDifference(check, Eigen::Matrix4d::Identity()), 1e-5);

    ASSERT_TRUE(qv_M34_Relative(&a, nullptr, out, outInverse));
    qv_M34_MulInto(a, out, check);
    EXPECT_LT(MaxDifference(check, Eigen::Matrix4d::Identity()), 1e-5);

    ASSERT_TRUE(qv_M34_Relative(&a, &b, out, outInverse));
    const Eigen::Matrix4d expected = ToEigen(b) * ToEigen(a).inverse();
    EXPECT_LT(MaxDifference(out, expected), 1e-5);
    // The second output must be the inverse of the first, which here means a followed by the
    // inverse of b.
    EXPECT_LT(MaxDifference(outInverse, expected.inverse()), 1e-5);
}

// ---- Eigen as the reference ------------------------------------------------------------------

TEST(MatrixReference, ProductsMatchEigen)
{
    Inputs in(21);
    for (int i = 0; i < 3000; ++i) {
        const qvM34 a = in.General(2), b = in.General(2);
        qvM34 out;
        qv_M34_MulInto(a, b, out);
        // Entries up to 2, three products each: float error well below 1e-5.
        EXPECT_LT(MaxDifference(out, ToEigen(a) * ToEigen(b)), 1e-5) << "case " << i;
    }
}

TEST(MatrixReference, InversesMatchEigen)
{
    Inputs in(22);
    for (int i = 0; i < 3000; ++i) {
        // Odd cases carry scale and even ones are rigid, so the general inverse cannot pass by
        // merely transposing the rotation.
        const qvM34 m = (i % 2) ? in.Scaled(10) : in.Rigid(10);
        qvM34 inverse;
        ASSERT_TRUE(qv_M34_Invert(m, inverse));
        const Eigen::Matrix4d reference = ToEigen(m).inverse();
        // Scales down to 0.5 double the entries and translations up to 10 reach ~20.
        EXPECT_LT(MaxDifference(inverse, reference), 2e-5 * (1.0 + reference.cwiseAbs().maxCoeff())) << i;
    }
}

TEST(MatrixReference, TransformsMatchEigen)
{
    Inputs in(23);
    for (int i = 0; i < 2000; ++i) {
        const qvM34 m = in.General(3);
        const qvV3 p = in.Vector(10);
        qvV3 point, direction, local;
        qv_M34_TransformPoint(m, p, point);
        qv_V3_MulRowM33(m, p, direction);
        qv_M33_MulV3(m, p, local);
        // A fourth component of 1 lets the position row act on the point, and 0 leaves it out for
        // a direction.
        const Eigen::RowVector4d ep(p.x, p.y, p.z, 1.0), ed(p.x, p.y, p.z, 0.0);
        const Eigen::RowVector4d rp = ep * ToEigen(m), rd = ed * ToEigen(m);
        // This product takes the dot product of p with each row. For a pure rotation that turns a
        // world direction into the matrix's own axes, the reverse of the row-vector product.
        const Eigen::Vector3d rl = ToEigen(m).block<3, 3>(0, 0) * Eigen::Vector3d(p.x, p.y, p.z);
        EXPECT_NEAR(point.x, rp(0), 1e-4);
        EXPECT_NEAR(point.y, rp(1), 1e-4);
        EXPECT_NEAR(point.z, rp(2), 1e-4);
        EXPECT_NEAR(direction.z, rd(2), 1e-4);
        EXPECT_NEAR(local.x, rl(0), 1e-4);
        EXPECT_NEAR(local.y, rl(1), 1e-4);
    }
}

// ---- inverses -------------------------------------------------------------------------------

TEST(MatrixInverse, InverseTimesMatrixIsIdentityForRigidAndScaled)
{
    Inputs in(31);
    struct Case {
        const char* name;
        qvM34 m;
    };
    const Case cases[] = {{"rigid", in.Rigid(20)}, {"scaled", in.Scaled(20)}, {"translation", translation(3, -4, 5)}};
    for (const Case& c : cases) {
        qvM34 inverse, product;
        ASSERT_TRUE(qv_M34_Invert(c.m, inverse)) << c.name;
        // Both orders are tried because the position is combined differently in each, so an error
        // there may show more clearly in one of them.
        qv_M34_MulInto(inverse, c.m, product);
        EXPECT_LT(MaxDifference(product, Eigen::Matrix4d::Identity()), 1e-5) << c.name;
        qv_M34_MulInto(c.m, inverse, product);
        EXPECT_LT(MaxDifference(product, Eigen::Matrix4d::Identity()), 1e-5) << c.name;
    }
    qvM34 rigid = in.Rigid(20), inverse, product;
    qv_M34_InvertOrthonormalInto(rigid, inverse);
    qv_M34_MulInto(rigid, inverse, product);
    EXPECT_LT(MaxDifference(product, Eigen::Matrix4d::Identity()), 1e-5);
}

TEST(MatrixInverse, SingularAndBrokenMatricesGiveIdentityAndFalse)
{
    qvM34 zeroRotation = translation(1, 2, 3);
    zeroRotation.X = zeroRotation.Y = zeroRotation.Z = qvV3{0, 0, 0};
    qvM34 flat;
    qv_M34_SetIdentity(flat);
    flat.Z = qvV3{1, 0, 0}; // two equal rows
    qvM34 withNaN;
    qv_M34_SetIdentity(withNaN);
    withNaN.Y.y = std::nanf("");

    // The first two have determinant 0. The third has a NaN determinant, for which a plain
    // comparison with zero is false, so it needs its own place in the guard's tests. The output
    // starts as a translation, so finding the identity proves that it was written.
    for (const qvM34& m : {zeroRotation, flat, withNaN}) {
        qvM34 out = translation(9, 9, 9);
        EXPECT_FALSE(qv_M34_Invert(m, out));
        EXPECT_TRUE(qv_M34_IsIdentity(out));
    }
    qvM34 inPlace = zeroRotation;
    EXPECT_FALSE(qv_M34_Invert(inPlace));
    EXPECT_TRUE(qv_M34_IsIdentity(inPlace));
}

TEST(MatrixInverse, NearlySingularGivesLargeFiniteResult)
{
    qvM34 m;
    qv_M34_SetIdentity(m);
    // The determinant is 1e-30, tiny but not zero, and its reciprocal 1e30 still fits in a float.
    // The inverse must therefore succeed, unlike the 2D one, which refuses a determinant of 1e-8.
    m.Z.z = 1e-30f;
    qvM34 out;
    ASSERT_TRUE(qv_M34_Invert(m, out));
    EXPECT_TRUE(std::isfinite(out.Z.z));
    EXPECT_FLOAT_EQ(out.Z.z, 1e30f);
}

TEST(MatrixInverse, ThreeByThreeInverseAndItsGuard)
{
    Inputs in(32);
    const qvM34 s = in.Scaled(0);
    qvM33 m, inverse, product;
    qv_M33_FromM34(s, m);
    ASSERT_TRUE(qv_M33_InvertInto(m, inverse));
    qv_M33_MulInto(m, inverse, product);
    // Walks the rows as nine consecutive floats. Indices 0, 4 and 8 are the diagonal, hence the
    // test on i % 4.
    const float* p = &product.X.x;
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(p[i], (i % 4 == 0) ? 1.0f : 0.0f, 1e-5f);

    const qvM33 singular{{1, 2, 3}, {2, 4, 6}, {0, 0, 1}};
    EXPECT_FALSE(qv_M33_InvertInto(singular, inverse));
    EXPECT_EQ(inverse.X.x, 1.0f);
    EXPECT_EQ(inverse.X.y, 0.0f);
}

// ---- exact rotations ---------------------------------------------------------------------------

TEST(MatrixRotation, ExactRotationsAreBitExactAtQuarterTurns)
{
    struct Case {
        float degrees;
        float c, s;
    };
    // Angles outside one turn must reduce exactly: 1170 is three full turns plus 90, and -90
    // matches 270.
    const Case cases[] = {{0, 1, 0}, {90, 0, 1}, {180, -1, 0}, {270, 0, -1}, {360, 1, 0}, {-90, 0, -1}, {450, 0, 1}, {1170, 0, 1}, {-360, 1, 0}};
    for (const Case& c : cases) {
        qvM34 x, y, z;
        qv_M34_SetRotXExact(c.degrees, x);
        qv_M34_SetRotYExact(c.degrees, y);
        qv_M34_SetRotZExact(c.degrees, z);
        // Negating a zero sine would give -0, whose bytes differ from the +0 expected by the
        // comparisons below.
        const float ns = c.s == 0 ? 0.0f : -c.s;
        const qvM34 ex{{1, 0, 0}, {0, c.c, c.s}, {0, ns, c.c}, {0, 0, 0}};
        const qvM34 ey{{c.c, 0, ns}, {0, 1, 0}, {c.s, 0, c.c}, {0, 0, 0}};
        const qvM34 ez{{c.c, c.s, 0}, {ns, c.c, 0}, {0, 0, 1}, {0, 0, 0}};
        EXPECT_EQ(std::memcmp(&x, &ex, sizeof x), 0) << c.degrees;
        EXPECT_EQ(std::memcmp(&y, &ey, sizeof y), 0) << c.degrees;
        EXPECT_EQ(std::memcmp(&z, &ez, sizeof z), 0) << c.degrees;
    }
    qvM34 zero;
    qv_M34_SetRotXExact(0, zero);
    EXPECT_TRUE(qv_M34_IsIdentity(zero));
    EXPECT_TRUE(bitEqual(zero.Z.y, 0.0f)); // +0, not -0
}

TEST(MatrixRotation, RotationRowPatternsAndDirections)
{
    qvM34 y, z, x;
    qv_M34_SetRotY(30, y);
    qv_M34_SetRotZ(30, z);
    qv_M34_SetRotX(30, x);
    const float c = std::cos(30 * QV_DEG_TO_RAD), s = std::sin(30 * QV_DEG_TO_RAD);
    // A positive turn about Y takes X towards -Z. About Z it takes X towards Y, and about X it
    // takes Y towards Z. At 30 degrees the rows hold 0.866 and 0.5, so a wrong sign or a swapped
    // row shows up.
    expectNear(y.X, c, 0, -s);
    expectNear(y.Z, s, 0, c);
    expectNear(z.X, c, s, 0);
    expectNear(z.Y, -s, c, 0);
    expectNear(x.Y, 0, c, s);
    expectNear(x.Z, 0, -s, c);

    // The exact and plain forms agree away from quarter turns.
    qvM34 exact;
    qv_M34_SetRotYExact(30, exact);
    EXPECT_TRUE(qv_M34_Equal(exact, y));
}

TEST(MatrixRotation, PreRotXMixesTheYAndZRows)
{
    Inputs in(41);
    qvM34 m = in.General(2);
    const qvM34 before = m;
    // The new Y row is c * Y + s * Z and the new Z row is -s * Y + c * Z. At 90 degrees that
    // leaves the old Z and the negated old Y. The X row and the position take no part.
    qv_M34_PreRotX(90, m);
    expectNear(m.X, before.X.x, before.X.y, before.X.z);
    expectNear(m.Y, before.Z.x, before.Z.y, before.Z.z, 1e-6f);
    expectNear(m.Z, -before.Y.x, -before.Y.y, -before.Y.z, 1e-6f);
    expectNear(m.P, before.P.x, before.P.y, before.P.z);

    qvM34 rx, expected;
    qv_M34_SetRotX(37, rx);
    m = before;
    qv_M34_PreRotX(37, m);
    qv_M34_MulInto(rx, before, expected);
    EXPECT_LT(MaxDifference(m, ToEigen(expected)), 1e-6);
}

TEST(MatrixRotation, PreRotYExactPremultiplies)
{
    Inputs in(42);
    const qvM34 before = in.General(2);
    qvM34 m = before, ry, expected;
    qv_M34_PreRotYExact(90, m);
    qv_M34_SetRotYExact(90, ry);
    qv_M34_MulInto(ry, before, expected);
    // Sine and cosine are exactly 1 and 0 at this angle, so both routes must give equal floats
    // with no tolerance.
    EXPECT_TRUE(qv_M34_Equal(m, expected));
}

TEST(MatrixRotation, EulerIsXThenYThenZWithZeroPosition)
{
    qvM34 e, rx, ry, rz, xy, expected;
    qv_M34_FromEuler(10, 20, 30, e);
    qv_M34_SetRotX(10, rx);
    qv_M34_SetRotY(20, ry);
    qv_M34_SetRotZ(30, rz);
    qv_M34_MulInto(rx, ry, xy);
    qv_M34_MulInto(xy, rz, expected);
    EXPECT_LT(MaxDifference(e, ToEigen(expected)), 1e-6);
    expectNear(e.P, 0, 0, 0, 0);

    qvM34 wound, plain;
    // 1170 degrees winds three extra turns, so it must give the same rotation as 90 within float
    // error.
    qv_M34_FromEuler(1170, 0, 180, wound);
    qv_M34_FromEuler(90, 0, 180, plain);
    EXPECT_LT(MaxDifference(wound, ToEigen(plain)), 1e-5);

    qvM34 kept = translation(1, 2, 3);
    // Builds the same rotation as the Euler form but keeps the existing position, where the other
    // one clears it.
    qv_M34_FromAnglesXYZ(10, 20, 30, kept);
    expectNear(kept.P, 1, 2, 3, 0);
    expectNear(kept.Z, e.Z.x, e.Z.y, e.Z.z, 0);
}

TEST(MatrixRotation, AxisAngleAgreesWithTheAxisRotations)
{
    qvM34 about, direct;
    qv_M34_SetAxisAngle(qvV3{0, 5, 0}, 33, about); // any length
    qv_M34_SetRotY(33, direct);
    EXPECT_LT(MaxDifference(about, ToEigen(direct)), 1e-6);
    // This form is given an axis that already has length 1, while the one above accepts an axis of
    // length 5.
    qv_M34_SetAxisAngleUnit(qvV3{0, 0, 1}, -70, about);
    qv_M34_SetRotZ(-70, direct);
    EXPECT_LT(MaxDifference(about, ToEigen(direct)), 1e-6);
    // A zero axis cannot be normalised, so the result is the identity and not a matrix of NaNs.
    qv_M34_SetAxisAngle(qvV3{0, 0, 0}, 45, about);
    EXPECT_TRUE(qv_M34_IsIdentity(about));

    // A general axis against Eigen's AngleAxis (column form: our rows are its columns).
    const Eigen::Vector3d axis = Eigen::Vector3d(1, 2, 3).normalized();
    const Eigen::Matrix3d r = Eigen::AngleAxisd(40 * M_PI / 180, axis).toRotationMatrix();
    qv_M34_SetAxisAngle(qvV3{1, 2, 3}, 40, about);
    EXPECT_LT((mathstest::RowsOf(about) - r.transpose()).cwiseAbs().maxCoeff(), 1e-6);
}

TEST(MatrixRotation, RotationAboutAPointKeepsThePointFixed)
{
    const qvV3 pivot{2, 0, 0};
    qvM34 m = translation(0, 0, 0);
    qv_M34_SetAxisAngleAbout(qvV3{0, 0, 1}, pivot, 90, m);
    qvV3 out;
    qv_M34_TransformPoint(m, pivot, out);
    expectNear(out, 2, 0, 0, 1e-6f);
    // The point lies 1 to the right of the pivot, so after a quarter turn it lies 1 above it, at
    // (2, 1, 0).
    qv_M34_TransformPoint(m, qvV3{3, 0, 0}, out);
    expectNear(out, 2, 1, 0, 1e-6f);

    // The turn comes after m's own placement: (3,0,0) moved to (4,0,0), then turned about the
    // pivot to (2,2,0). Turning first would give (3,1,0).
    m = translation(1, 0, 0);
    qv_M34_SetAxisAngleAbout(qvV3{0, 0, 1}, pivot, 90, m);
    qv_M34_TransformPoint(m, qvV3{3, 0, 0}, out);
    expectNear(out, 2, 2, 0, 1e-6f);

    qvM34 r;
    qv_M34_SetRotZExact(90, r);
    // Starts from a rotation without position. The turn alone would take the pivot to (0, 2, 0),
    // so keeping it in place needs a position of (2, -2, 0).
    qv_M34_RotateAboutPoint(pivot, r);
    qv_M34_TransformPoint(r, pivot, out);
    expectNear(out, 2, 0, 0);
}

TEST(MatrixRotation, FromTwoVectorsTurnsOneOntoTheOther)
{
    struct Case {
        qvV3 from, to;
    };
    // The second case needs both inputs normalised. Equal and opposite vectors have a zero cross
    // product and so give no turning axis. For opposite ones an arbitrary perpendicular axis is
    // needed.
    const Case cases[] = {{{1, 0, 0}, {0, 1, 0}}, {{0, 0, 3}, {1, 1, 1}}, {{1, 2, 3}, {1, 2, 3}}, {{0, 1, 0}, {0, -2, 0}}};
    for (const Case& c : cases) {
        qvM34 m;
        qv_M34_FromTwoVectors(c.from, c.to, m);
        qvV3 from, to, turned;
        qv_V3_NormaliseInto(c.from, from);
        qv_V3_NormaliseInto(c.to, to);
        qv_V3_MulRowM33(m, from, turned);
        expectNear(turned, to.x, to.y, to.z, 1e-5f);
        // The determinant separates a rotation from a mirror: negating the three axes would also
        // map a vector onto its opposite, but with determinant -1.
        EXPECT_NEAR(qv_M34_Determinant(m), 1.0f, 1e-5f);
    }
}

// ---- construction helpers --------------------------------------------------------------------

TEST(MatrixConstruction, TranslateLocalMovesAlongOwnAxes)
{
    qvM34 m;
    qv_M34_SetRotZExact(90, m); // X axis is world +Y
    m.P = qvV3{1, 1, 1};
    // The own-axis step (2, 0, 3) is (0, 2, 3) in world axes, which added to (1, 1, 1) gives (1,
    // 3, 4).
    qv_M34_TranslateLocal(2, 0, 3, m);
    expectNear(m.P, 1, 3, 4);
}

TEST(MatrixConstruction, OrthonormaliseRebuildsRowsAndLeavesPosition)
{
    // The rows are neither unit length nor perpendicular, and Z is far off, so it has to be
    // rebuilt from the others. The position here must not reach the output.
    qvM34 source{{2, 0.1f, 0}, {0.2f, 3, 0}, {5, 5, 5}, {7, 8, 9}};
    qvM34 out;
    out.P = qvV3{-1, -2, -3};
    qv_M34_Orthonormalise(source, out);
    expectNear(out.P, -1, -2, -3, 0);
    EXPECT_NEAR(qv_V3_Length(out.X), 1, 1e-6);
    EXPECT_NEAR(qv_V3_Dot(out.X, out.Y), 0, 1e-6);
    EXPECT_NEAR(qv_V3_Dot(out.X, out.Z), 0, 1e-6);
    EXPECT_NEAR(qv_V3_Dot(out.Y, out.Z), 0, 1e-6);
    EXPECT_NEAR(qv_M34_Determinant(out), 1, 1e-5); // still right-handed in the row sense
    // X must stay close to its source direction, since (2, 0.1, 0) normalised has x = 0.9988.
    EXPECT_GT(out.X.x, 0.99f);
}

TEST(MatrixConstruction, ScaleAxesAndScaleRadius)
{
    qvM34 m;
    qv_M34_SetIdentity(m);
    qv_M34_ScaleAxes(1, 3, 2, m);
    // The radius grows by the largest axis scale, 2 * 3 = 6, so a scaled sphere stays enclosed.
    // The largest scale sits on Y so that using just the first or last axis would fail.
    EXPECT_FLOAT_EQ(qv_M34_ScaleRadius(m, 2.0f), 6.0f);
}

TEST(MatrixConstruction, EqualAndIdentity)
{
    qvM34 a;
    qv_M34_SetIdentity(a);
    EXPECT_TRUE(qv_M34_IsIdentity(a));
    EXPECT_EQ(std::memcmp(&a, &qv_M34_Identity(), sizeof a), 0);
    qvM34 b = a;
    b.P.x = -0.0f;
    EXPECT_TRUE(qv_M34_Equal(a, b)); // compared as floats
    b.P.x = std::nanf("");
    // NaN is not equal to itself, so a matrix holding one does not even equal itself.
    EXPECT_FALSE(qv_M34_Equal(b, b));
    qvM34 copy;
    qv_M34_Copy(a, copy);
    EXPECT_TRUE(qv_M34_Equal(copy, a));
}

TEST(MatrixConstruction, InverseTransformPointUndoesThePlacement)
{
    Inputs in(51);
    const qvM34 m = in.Rigid(10);
    const qvV3 p = in.Vector(5);
    qvV3 placed, back;
    qv_M34_TransformPoint(m, p, placed);
    // Goes from world back to local coordinates directly from the placement, without building an
    // inverse first.
    qvV3InverseTransformPoint(m, placed, back);
    expectNear(back, p.x, p.y, p.z, 1e-4f);
}

// ---- look-at ----------------------------------------------------------------------------------

TEST(MatrixLookAt, EyeAtTargetLeavesTheMatrixUnchanged)
{
    Inputs in(61);
    qvM34 m = in.General(1);
    const qvM34 before = m;
    // There is no viewing direction when the target is the position itself. The whole matrix must
    // stay as it was, and the extra 30 degrees must not be applied either.
    qv_M34_LookAt(m.P, nullptr, 30, m);
    EXPECT_EQ(std::memcmp(&m, &before, sizeof m), 0);
    const qvV3 near{m.P.x + 0.005f, m.P.y, m.P.z}; // distance^2 = 0.000025
    // The cut-off is a small distance and not exact equality, so a target 0.005 away is ignored
    // too.
    qv_M34_LookAt(near, nullptr, 0, m);
    EXPECT_EQ(std::memcmp(&m, &before, sizeof m), 0);
}

TEST(MatrixLookAt, ZPointsAtTheTargetWithUpKept)
{
    qvM34 m = translation(0, 0, -10);
    qv_M34_LookAt(qvV3{0, 0, 0}, nullptr, 0, m);
    expectNear(m.Z, 0, 0, 1);
    expectNear(m.Y, 0, 1, 0);
    expectNear(m.X, 1, 0, 0);
    expectNear(m.P, 0, 0, -10, 0);

    m = translation(5, 0, 0);
    // Z becomes (-1, 0, 0) and Y stays up. X is Y cross Z, which gives (0, 0, 1) and keeps the
    // determinant at 1.
    qv_M34_LookAt(qvV3{0, 0, 0}, nullptr, 0, m);
    expectNear(m.Z, -1, 0, 0);
    expectNear(m.Y, 0, 1, 0);
    EXPECT_NEAR(qv_M34_Determinant(m), 1, 1e-6);

    // A given up is used, not the default: up +X looking along +Z puts Y on +X and X on -Y.
    const qvV3 up{2, 0, 0};
    m = translation(0, 0, -10);
    qv_M34_LookAt(qvV3{0, 0, 0}, &up, 0, m);
    expectNear(m.Z, 0, 0, 1);
    expectNear(m.Y, 1, 0, 0);
    expectNear(m.X, 0, -1, 0);
}

TEST(MatrixLookAt, ExtraAngleTurnsAboutTheNewXAxis)
{
    qvM34 m = translation(0, 0, -10);
    // The turn follows the aiming, so Z no longer points at the target: Y takes the old Z
    // direction and Z becomes the old -Y.
    qv_M34_LookAt(qvV3{0, 0, 0}, nullptr, 90, m);
    expectNear(m.X, 1, 0, 0);
    expectNear(m.Y, 0, 0, 1, 1e-6f);
    expectNear(m.Z, 0, -1, 0, 1e-6f);
}

TEST(MatrixLookAt, UpAlongTheViewOrZeroUpStillGivesARotation)
{
    const qvV3 zeroUp{0, 0, 0};
    struct Case {
        qvV3 target;
        const qvV3* up;
    };
    // The first two targets lie along the default up direction and the third is given an up vector
    // of zero length. In each the cross product of up and forward is zero, so another up direction
    // is needed to avoid dividing by a zero length.
    const Case cases[] = {{{0, 10, 0}, nullptr}, {{0, -10, 0}, nullptr}, {{3, 4, 5}, &zeroUp}};
    for (const Case& c : cases) {
        qvM34 m = translation(0, 0, 0);
        qv_M34_LookAt(c.target, c.up, 0, m);
        qvV3 forward;
        qv_V3_NormaliseInto(c.target, forward);
        expectNear(m.Z, forward.x, forward.y, forward.z, 1e-6f);
        EXPECT_NEAR(qv_M34_Determinant(m), 1, 1e-5);
        EXPECT_TRUE(std::isfinite(m.X.x) && std::isfinite(m.Y.y));
    }
}

TEST(MatrixLookAt, LookAtFromRollsAboutTheViewingAxis)
{
    qvM34 m = translation(7, 7, 7);
    // The given eye only sets the viewing direction. The matrix keeps its position (7, 7, 7), so a
    // caller who wants the eye there must store it separately. The roll turns X onto +Y and Y onto
    // -X while Z stays on the target.
    qv_M34_LookAtFrom(qvV3{0, 0, -10}, qvV3{0, 0, 0}, 90, m);
    expectNear(m.Z, 0, 0, 1);
    expectNear(m.X, 0, 1, 0, 1e-6f);
    expectNear(m.Y, -1, 0, 0, 1e-6f);
    expectNear(m.P, 7, 7, 7, 0);
}

// ---- 3x3 helpers ------------------------------------------------------------------------------

TEST(Matrix33, NamedPreRotationsTurnAboutTheirStatedAxes)
{
    // The names do not match the axes; the behaviour is what callers rely on.
    struct Case {
        void (*rotate)(float, qvM33&);
        // Placement rotation about the axis that the function under test really uses.
        void (*reference)(float, qvM34&);
        const char* name;
    };
    // Each of the four is compared with a rotation applied before the base matrix, and that
    // includes the one with Post in its name.
    const Case cases[] = {{qv_M33_PreRotX, qv_M34_SetRotZ, "PreRotX turns about Z"},
                          {qv_M33_PreRotZ, qv_M34_SetRotY, "PreRotZ turns about Y"},
                          {qv_M33_PostRotZ, qv_M34_SetRotX, "PostRotZ turns about X"},
                          {qv_M33_PreRotY, qv_M34_SetRotY, "PreRotY turns about Y"}};
    Inputs in(71);
    const qvM34 base = in.General(2);
    for (const Case& c : cases) {
        qvM33 m;
        qv_M33_FromM34(base, m);
        c.rotate(25, m);
        qvM34 r, expected;
        c.reference(25, r);
        qv_M34_MulInto(r, base, expected);
        // The position is taken from the expected matrix, because a 3x3 has none, so the
        // comparison judges the three rows alone.
        const qvM34 got{m.X, m.Y, m.Z, expected.P};
        EXPECT_LT(MaxDifference(got, ToEigen(expected)), 1e-6) << c.name;
    }
    qvM34 placement = base;
    // Used on a placement, the 3x3 function may change the axis rows but must leave the position
    // as it was.
    qv_M33_PreRotY(25, placement);
    EXPECT_TRUE(qv_V3_Equal(placement.P, base.P));
}

TEST(Matrix33, ProductsAndExactRotations)
{
    qvM33 x, y, xy, m;
    qv_M33_SetRotXExact(90, x);
    qv_M33_SetRotYExact(90, y);
    qv_M33_MulInto(x, y, xy);
    qvM34 mx, my, mxy;
    qv_M34_SetRotXExact(90, mx);
    qv_M34_SetRotYExact(90, my);
    qv_M34_MulInto(mx, my, mxy);
    // Compares the nine floats of the 3x3 with the first nine of the placement, which relies on
    // the axis rows being stored ahead of the position.
    EXPECT_EQ(std::memcmp(&xy, &mxy, sizeof xy), 0);

    m = x;
    qv_M33_Mul(y, m);
    EXPECT_EQ(std::memcmp(&m, &xy, sizeof m), 0);

    qvM34 out;
    out.P = qvV3{1, 2, 3};
    // The output keeps its own position when a 3x3 product is written into a placement.
    qv_M33_MulInto(mx, my, out);
    expectNear(out.P, 1, 2, 3, 0);

    qvM33 z;
    qv_M33_SetRotZExact(-90, z);
    qvV3 v;
    qv_V3_MulRowM33(z, qvV3{1, 0, 0}, v);
    expectNear(v, 0, -1, 0, 0);
    // This is the transposed product, so it undoes the one above: (1, 0, 0) went to (0, -1, 0) and
    // comes back.
    qv_M33_MulV3(z, qvV3{0, -1, 0}, v);
    expectNear(v, 1, 0, 0, 0);
}

} // namespace
