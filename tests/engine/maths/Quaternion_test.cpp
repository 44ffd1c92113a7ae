/*
 * Checks the quaternion functions against two references: Eigen in double precision, and the
 * engine's own matrix functions. The randomised tests draw unit quaternions, run one conversion or
 * product, and compare within a tolerance that leaves room for float rounding. Quaternions are
 * compared through quatDistance, which ignores the overall sign, and matrices by their largest
 * element difference. The later tests use fixed inputs for the edges: slerp ends, zero and NaN
 * input, opposite directions, a bad Euler order and the 16-bit packing.
 */
#include "engine/maths/Quaternion.h"

#include "engine/maths/MathsTestSupport.h"
#include "engine/system/Quantise.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using mathstest::Inputs;
using mathstest::RowsOf;
using mathstest::ToEigen;

// q and -q are the same rotation.
double quatDistance(const qvQuat& q, const Eigen::Quaterniond& e)
{
    // Takes the largest component difference against e and against -e and keeps the smaller. For q
    // = (0, 0, 0, 1) and e = (0, 0, 0, -1) these are 2 and 0, so the distance is 0.
    const Eigen::Vector4d a(q.x, q.y, q.z, q.w), b(e.x(), e.y(), e.z(), e.w());
    return std::min((a - b).cwiseAbs().maxCoeff(), (a + b).cwiseAbs().maxCoeff());
}

TEST(QuaternionReference, ToMatrixAndBackMatchEigen)
{
    Inputs in(101);
    for (int i = 0; i < 3000; ++i) {
        const qvQuat q = in.UnitQuat();
        qvM34 m;
        m.P = qvV3{0, 0, 0};
        qv_Quat_ToM34(q, m);
        // Eigen's toRotationMatrix expects a unit quaternion, and a float one is off by rounding,
        // so it is normalised again in double.
        const Eigen::Matrix3d reference = ToEigen(q).normalized().toRotationMatrix();
        // Our rows are the images of the axes: Eigen's columns.
        ASSERT_LT((RowsOf(m) - reference.transpose()).cwiseAbs().maxCoeff(), 1e-6) << i;

        qvQuat back;
        qv_M34_ToQuat(m, back);
        // Eigen recovers its quaternion from its own matrix, so this check is independent of our
        // matrix. The one after it closes the loop to the input q.
        const Eigen::Quaterniond eback(reference);
        EXPECT_LT(quatDistance(back, eback), 2e-6) << i;
        EXPECT_LT(quatDistance(back, ToEigen(q)), 2e-6) << i;
    }
}

TEST(QuaternionReference, SlerpMatchesEigen)
{
    Inputs in(102);
    for (int i = 0; i < 3000; ++i) {
        const qvQuat a = in.UnitQuat(), b = in.UnitQuat();
        const float t = in.Uniform(0, 1);
        qvQuat out;
        qv_Quat_Slerp(a, b, t, out);
        const Eigen::Quaterniond reference = ToEigen(a).slerp(t, ToEigen(b));
        EXPECT_LT(quatDistance(out, reference), 1e-5) << i;
    }
}

TEST(QuaternionReference, ProductIsFirstThenSecondLikeMatrices)
{
    Inputs in(103);
    for (int i = 0; i < 1000; ++i) {
        const qvQuat a = in.UnitQuat(), b = in.UnitQuat();
        qvQuat ab;
        qv_Quat_MulTo(a, b, ab);
        qvM34 ma, mb, mab, expected;
        // With zero positions the product's position is zero too, so the comparison below can fail
        // on rotation alone.
        ma.P = mb.P = mab.P = qvV3{0, 0, 0};
        qv_Quat_ToM34(a, ma);
        qv_Quat_ToM34(b, mb);
        qv_Quat_ToM34(ab, mab);
        qv_M34_MulInto(ma, mb, expected);
        EXPECT_LT(mathstest::MaxDifference(mab, ToEigen(expected)), 1e-5) << i;
        // Hamilton order: second * first.
        EXPECT_LT(quatDistance(ab, ToEigen(b) * ToEigen(a)), 1e-6);

        // Both in-place forms overwrite q, hence the reset to a between them. Mul puts b after q
        // (b * a in Hamilton order), PreMul puts b before it (a * b).
        qvQuat q = a;
        qv_Quat_Mul(b, q);
        EXPECT_LT(quatDistance(q, ToEigen(b) * ToEigen(a)), 1e-6);
        q = a;
        qv_Quat_PreMul(b, q);
        EXPECT_LT(quatDistance(q, ToEigen(a) * ToEigen(b)), 1e-6);
    }
}

TEST(Quaternion, RotateV3AgreesWithTheMatrix)
{
    Inputs in(104);
    for (int i = 0; i < 200; ++i) {
        const qvQuat q = in.UnitQuat();
        const qvV3 v = in.Vector(5);
        qvM34 m;
        qv_Quat_ToM34(q, m);
        qvV3 byQuat, byMatrix;
        qv_Quat_RotateV3(q, v, byQuat);
        qv_V3_MulRowM33(m, v, byMatrix);
        EXPECT_NEAR(byQuat.x, byMatrix.x, 1e-5);
        EXPECT_NEAR(byQuat.y, byMatrix.y, 1e-5);
        EXPECT_NEAR(byQuat.z, byMatrix.z, 1e-5);
    }
}

TEST(Quaternion, SlerpEndsShorterArcAndNearlyEqualInputs)
{
    // a is the identity and b a 90 degree turn, so their dot product is b.w = 0.707 and halfway is
    // a 45 degree turn with w = cos 22.5 = 0.924.
    const qvQuat a{0, 0, 0, 1};
    qvQuat b;
    qv_Quat_FromAxisAngle(qvV3{0, 1, 0}, 90, b);
    qvQuat out;
    qv_Quat_Slerp(a, b, 0, out);
    EXPECT_NEAR(out.w, 1, 1e-6);
    qv_Quat_Slerp(a, b, 1, out);
    EXPECT_NEAR(out.y, b.y, 1e-6);

    // -b is the same rotation: the result takes the short way and matches +b's path.
    const qvQuat negB{-b.x, -b.y, -b.z, -b.w};
    qvQuat viaNeg, viaPos;
    qv_Quat_Slerp(a, negB, 0.5f, viaNeg);
    qv_Quat_Slerp(a, b, 0.5f, viaPos);
    EXPECT_NEAR(viaNeg.y, viaPos.y, 1e-6);
    EXPECT_NEAR(viaNeg.w, viaPos.w, 1e-6);

    // Nearly equal: the linear path, and no NaN from a tiny sine.
    qvQuat c{1e-4f, 0, 0, 1};
    // The squared length 1 + 1e-8 rounds to 1 in float, so c.w stays 1 and the dot product with a
    // is 1 as well. The sine of the angle taken from that would be 0, a division by zero in the
    // spherical formula.
    qv_Quat_Normalise(c);
    qv_Quat_Slerp(a, c, 0.5f, out);
    EXPECT_FLOAT_EQ(out.x, 0.5f * c.x);
    EXPECT_FLOAT_EQ(out.w, 0.5f * (1.0f + c.w));
    qv_Quat_Slerp(a, a, 0.3f, out);
    EXPECT_FLOAT_EQ(out.w, 1.0f);

    // At t = 0.5 both weights are equal, so the normalised linear blend meets slerp's result and
    // viaPos can serve as the reference. Before normalising, the midpoint has length 0.924, which
    // is what the length check would catch.
    qv_Quat_Nlerp(a, negB, 0.5f, out);
    EXPECT_NEAR(out.y, viaPos.y, 1e-6);
    EXPECT_NEAR(out.x * out.x + out.y * out.y + out.z * out.z + out.w * out.w, 1, 1e-6);
}

TEST(Quaternion, NormaliseOfZeroGivesIdentity)
{
    qvQuat q{0, 0, 0, 0};
    qv_Quat_Normalise(q);
    EXPECT_EQ(q.w, 1.0f);
    // The NaN makes the squared length NaN, and ordered comparisons with NaN are false, so a plain
    // "too short" test would let it through and w would turn NaN.
    qvQuat n{std::nanf(""), 0, 0, 1};
    qv_Quat_Normalise(n);
    EXPECT_EQ(n.w, 1.0f);
}

TEST(Quaternion, ArcTurnsFromOntoTo)
{
    struct Case {
        qvV3 from, to;
    };
    // In order: a quarter turn, inputs that are not unit length, exact opposites, and parallel
    // vectors of different length. For opposites the cross product is zero and gives no axis, and
    // any perpendicular one will do, so the test checks where from lands and not the quaternion
    // itself.
    const Case cases[] = {{{1, 0, 0}, {0, 0, 1}}, {{1, 1, 0}, {0, 2, 5}}, {{0, 0, 1}, {0, 0, -1}}, {{2, 0, 0}, {1, 0, 0}}};
    for (const Case& c : cases) {
        qvQuat q;
        qv_Quat_FromArc(c.from, c.to, q);
        qvV3 from, to, turned;
        qv_V3_NormaliseInto(c.from, from);
        qv_V3_NormaliseInto(c.to, to);
        qv_Quat_RotateV3(q, from, turned);
        EXPECT_NEAR(turned.x, to.x, 1e-5);
        EXPECT_NEAR(turned.y, to.y, 1e-5);
        EXPECT_NEAR(turned.z, to.z, 1e-5);
    }
}

TEST(Quaternion, EulerOrdersMatchTheMatrixProducts)
{
    const qvV3 angles{20, -35, 50};
    void (*const rot[3])(float, qvM34&) = {qv_M34_SetRotX, qv_M34_SetRotY, qv_M34_SetRotZ};
    // Row n lists the axes of order n, first turn first. The angle goes with the axis, not with
    // the place in the row: order 3 turns Y by -35, then Z by 50, then X by 20.
    const int axes[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    const float byAxis[3] = {angles.x, angles.y, angles.z};
    for (uint8_t order = 0; order < 6; ++order) {
        qvM34 expected = qv_M34_Identity();
        for (int i = 0; i < 3; ++i) {
            qvM34 r;
            rot[axes[order][i]](byAxis[axes[order][i]], r);
            qv_M34_Mul(r, expected);
        }
        qvQuat q;
        ASSERT_TRUE(qv_Quat_FromEuler(0, angles, order, q));
        qvM34 m = qv_M34_Identity();
        qv_Quat_ToM34(q, m);
        EXPECT_LT(mathstest::MaxDifference(m, ToEigen(expected)), 1e-5) << int(order);
    }
    qvM34 euler;
    qv_M34_FromEuler(angles.x, angles.y, angles.z, euler);
    qvQuat q;
    qv_Quat_FromEuler(0, angles, QV_EULER_XYZ, q);
    qvM34 m = qv_M34_Identity();
    qv_Quat_ToM34(q, m);
    EXPECT_LT(mathstest::MaxDifference(m, ToEigen(euler)), 1e-5);

    // Order 6 is one past the last. q still holds the turn from above, whose w is not 1, so the
    // next check shows that the failing call writes the identity.
    EXPECT_FALSE(qv_Quat_FromEuler(0, angles, 6, q));
    EXPECT_EQ(q.w, 1.0f);
}

TEST(Quaternion, PackAndUnpackRoundTrip)
{
    Inputs in(105);
    for (int i = 0; i < 500; ++i) {
        const qvQuat q = in.UnitQuat();
        qvM34 m;
        m.P = qvV3{0, 0, 0};
        qv_Quat_ToM34(q, m);
        uint8_t packed[8];
        qv_PackM34ToQuat(m, packed);
        qvM34 back;
        // A recognisable position, to show that unpacking writes the rotation only.
        back.P = qvV3{4, 5, 6};
        qv_UnpackQuatToM34(packed, back);
        EXPECT_EQ(back.P.x, 4.0f); // position untouched
        qvQuat original, decoded;
        qv_M34_ToQuat(m, original);
        qv_M34_ToQuat(back, decoded);
        // One quantiser step is 2 / 65534, the range -1 to 1 over 65534 steps. A component may be
        // off by that much plus float rounding.
        EXPECT_LT(quatDistance(decoded, ToEigen(original)), 2.0 / 65534 + 1e-6) << i;
    }
    // The quantiser's ends and middle: -1 -> 0, 0 -> 32767, 1 -> 65534, little-endian.
    qvM34 identity = qv_M34_Identity();
    uint8_t packed[8];
    qv_PackM34ToQuat(identity, packed);
    // The identity is (0, 0, 0, 1): bytes 0 and 1 hold x = 0, bytes 6 and 7 hold w = 1.
    EXPECT_EQ(packed[0] | packed[1] << 8, 32767);
    EXPECT_EQ(packed[6] | packed[7] << 8, 65534);
}

TEST(Quaternion, PackedComponentsAreTheRecordQuantiser)
{
    // Replay and network records quantise with qv_QuantiseFloat16; a packer that rounds its own
    // way disagrees on the last step for some components. A dense sweep of turns meets many.
    for (int i = 0; i < 20000; ++i) {
        qvM34 m = qv_M34_Identity();
        // 20000 steps of 0.018 degrees make one full turn.
        qv_M34_SetAxisAngle(qvV3{1, 2, 3}, i * 0.018f, m);
        qvQuat q;
        // The expected values come from the same matrix conversion, because q and -q would
        // quantise to different integers and the comparison is exact.
        qv_M34_ToQuat(m, q);
        uint8_t packed[8];
        qv_PackM34ToQuat(m, packed);
        const float c[4] = {q.x, q.y, q.z, q.w};
        for (int k = 0; k < 4; ++k)
            ASSERT_EQ(packed[2 * k] | packed[2 * k + 1] << 8, qv_QuantiseFloat16(c[k], -1, 1)) << i << "/" << k;
    }
}

} // namespace
