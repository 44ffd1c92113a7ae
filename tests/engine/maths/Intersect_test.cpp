/*
 * Checks the box, sphere, capsule, cylinder and cone intersection routines and two small equation
 * solvers against hand-worked answers. Most tests walk a local table of cases and put the case
 * name in the failure message. A hit parameter is a fraction of the direction vector passed in,
 * not a distance, so it depends on that vector's length. Several tests preload outputs with -7,
 * which no case expects, to see whether a failed call wrote to them.
 */
#include "engine/maths/Intersect.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const qvBox kUnit{{0, 0, 0}, {1, 1, 1}};

TEST(IntersectSegment, BoxSlabCases)
{
    struct Case {
        const char* name;
        qvV3 start, delta;
        bool hit;
        // Fraction of delta at entry. In "straight in" the start is 1 short of the x = 0 face and
        // delta is 4 long, so t = 1/4 = 0.25. A start inside gives 0, and a segment ending exactly
        // on the face still hits with t = 1.
        float t;
    };
    const Case cases[] = {{"straight in", {-1, 0.5f, 0.5f}, {4, 0, 0}, true, 0.25f},
                          {"starts inside", {0.5f, 0.5f, 0.5f}, {5, 0, 0}, true, 0.0f},
                          {"too short", {-1, 0.5f, 0.5f}, {0.5f, 0, 0}, false, 0},
                          {"ends on the face", {-1, 0.5f, 0.5f}, {1, 0, 0}, true, 1.0f},
                          {"parallel outside", {-1, 2, 0.5f}, {4, 0, 0}, false, 0},
                          {"zero length inside", {0.5f, 0.5f, 0.5f}, {0, 0, 0}, true, 0.0f},
                          {"zero length outside", {2, 2, 2}, {0, 0, 0}, false, 0},
                          {"diagonal miss", {-1, -1, 0.5f}, {1.5f, 0, 0}, false, 0}};
    for (const Case& c : cases) {
        float t = -7;
        EXPECT_EQ(qv_Intersect_SegmentBox(kUnit, c.start, c.delta, t), c.hit) << c.name;
        if (c.hit) {
            EXPECT_FLOAT_EQ(t, c.t) << c.name;
        } else {
            EXPECT_EQ(t, -7.0f) << c.name << ": t written on a miss";
        }
    }
    // The ray form has no upper limit of 1 on t. With a unit direction t is the distance, here 100
    // from x = -100 to the face at x = 0.
    float t;
    EXPECT_TRUE(qv_Intersect_RayBox(kUnit, qvV3{-100, 0.5f, 0.5f}, qvV3{1, 0, 0}, t));
    EXPECT_FLOAT_EQ(t, 100.0f);
}

TEST(IntersectSegment, SphereCases)
{
    struct Case {
        const char* name;
        qvV3 start, delta;
        bool hit;
        float t;
    };
    // The sphere has radius 1 about the origin. "head on" covers 2 of its 4 units before reaching
    // x = -1, so t = 0.5. Grazing at y = 1 counts as a hit, while y = 1.01 misses. A sphere behind
    // the start is not hit.
    const Case cases[] = {{"head on", {-3, 0, 0}, {4, 0, 0}, true, 0.5f},
                          {"tangent", {-3, 1, 0}, {6, 0, 0}, true, 0.5f},
                          {"miss", {-3, 1.01f, 0}, {6, 0, 0}, false, 0},
                          {"inside", {0.1f, 0, 0}, {1, 0, 0}, true, 0},
                          {"moving away", {2, 0, 0}, {1, 0, 0}, false, 0}};
    for (const Case& c : cases) {
        float t = -7;
        EXPECT_EQ(qv_Intersect_SegmentSphere(c.start, c.delta, qvV3{0, 0, 0}, 1.0f, t), c.hit) << c.name;
        if (c.hit) {
            // At a tangent the discriminant is close to zero, where the square root magnifies
            // rounding, so this tolerance is looser than a float comparison.
            EXPECT_NEAR(t, c.t, 1e-3) << c.name;
        }
    }
}

TEST(IntersectBoxBox, OrientedBoxes)
{
    qvM34 m;
    qv_M34_SetRotZ(45, m);
    struct Case {
        const char* name;
        qvV3 position;
        bool overlap;
    };
    // The unit box turned 45 degrees about z reaches x = -0.707..0.707 from its origin corner.
    const Case cases[] = {{"overlapping", {1.5f, 0, 0}, true},
                          {"corner poking in", {1.65f, -0.2f, 0}, true},
                          {"just apart", {1.75f, -0.75f, 0}, false},
                          {"far", {5, 5, 5}, false},
                          {"apart on z", {0, 0, 1.01f}, false},
                          {"touching on z", {0.2f, 0.2f, 1.0f}, true}};
    for (const Case& c : cases) {
        // The matrix places the second box in the first one's frame. For "just apart" the turned
        // box's leftmost corner lies at x = 1.75 - 0.707 = 1.043, just beyond the face at x = 1.
        // Faces that only touch, as at z = 1.0, count as overlapping.
        m.P = c.position;
        EXPECT_EQ(qv_Intersect_BoxBox(kUnit, kUnit, m), c.overlap) << c.name;
    }
    // Edge-edge separation that the face axes alone miss.
    qvM34 e;
    qv_M34_FromEuler(45, 0, 45, e);
    e.P = qvV3{1.95f, 1.95f, 0.5f};
    EXPECT_FALSE(qv_Intersect_BoxBox(qvBox{{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}}, kUnit, e));
}

TEST(IntersectCapsule, WithinRadiusOfTheAxisSegment)
{
    const qvV3 a{0, 0, 0}, b{0, 0, 10};
    struct Case {
        const char* name;
        qvV3 origin, dir;
        bool hit;
        float t;
    };
    // The capsule surface is at x = -1 beside the axis, so "side" gives 4/10 = 0.4. Above b it is
    // rounded and reaches z = 11, so "end cap sphere" also gives 4/10. A flat end at z = 10 would
    // give 0.5.
    const Case cases[] = {{"side", {-5, 0, 5}, {10, 0, 0}, true, 0.4f},
                          {"end cap sphere", {0, 0, 15}, {0, 0, -10}, true, 0.4f},
                          {"past the end", {-5, 0, 12}, {10, 0, 0}, false, 0},
                          {"starts inside", {0.5f, 0, 3}, {10, 0, 0}, true, 0},
                          {"hits at t = 1", {-5, 0, 5}, {4, 0, 0}, true, 1.0f},
                          {"tangent", {-5, 1, 5}, {10, 0, 0}, true, 0.5f}};
    for (const Case& c : cases) {
        float t = -7;
        EXPECT_EQ(qv_Intersect_SegmentCapsule(c.origin, c.dir, a, b, 1.0f, t), c.hit) << c.name;
        if (c.hit) {
            EXPECT_NEAR(t, c.t, 1e-3) << c.name;
        } else {
            EXPECT_EQ(t, -7.0f) << c.name;
        }
    }
}

TEST(IntersectCylinder, SideCapsAndMisses)
{
    const qvV3 a{0, 0, 0}, b{0, 0, 10};
    struct Case {
        const char* name;
        qvV3 start, dir;
        int result;
        float t;
        qvV3 normal;
    };
    // The ends are flat, unlike the capsule's: falling from z = 15 by 10 meets the top at z = 10,
    // so t = 0.5. In "starts inside" the expected normal +x is both the ray direction and the
    // outward radial direction, so this case does not tell the two apart.
    const Case cases[] = {{"side", {-5, 0, 5}, {10, 0, 0}, 1, 0.4f, {-1, 0, 0}},
                          {"top cap", {0.5f, 0, 15}, {0, 0, -10}, 1, 0.5f, {0, 0, 1}},
                          {"bottom cap", {0, 0.5f, -4}, {0, 0, 8}, 1, 0.5f, {0, 0, -1}},
                          {"past the end (no rounded cap)", {0, 0, 10.5f}, {0, 0, 10}, 0, 0, {}},
                          {"beside the cap", {1.5f, 0, 15}, {0, 0, -10}, 0, 0, {}},
                          {"too short", {-5, 0, 5}, {3, 0, 0}, 0, 0, {}},
                          {"starts inside", {0.2f, 0, 5}, {1, 0, 0}, 1, 0, {1, 0, 0}}};
    for (const Case& c : cases) {
        qvV3 point{}, normal{};
        float t = -7;
        EXPECT_EQ(qv_Intersect_RayCylinder(c.start, c.dir, a, b, 1.0f, point, normal, t), c.result) << c.name;
        if (c.result > 0) {
            EXPECT_NEAR(t, c.t, 1e-4) << c.name;
            EXPECT_NEAR(normal.x, c.normal.x, 1e-4) << c.name;
            EXPECT_NEAR(normal.z, c.normal.z, 1e-4) << c.name;
            // The hit point must agree with the returned t, so it is rebuilt from the ray and not
            // stored in the table.
            EXPECT_NEAR(point.x, c.start.x + t * c.dir.x, 1e-4) << c.name;
        }
    }
    qvV3 point, normal;
    float t;
    // An axis of zero length has no direction, so the call must report no hit even though this ray
    // passes through the point.
    EXPECT_EQ(qv_Intersect_RayCylinder(qvV3{-5, 0, 0}, qvV3{10, 0, 0}, a, a, 1.0f, point, normal, t), 0);
}

TEST(IntersectCone, SphereAgainstAFiniteCone)
{
    // The direction has length 2 on purpose of the cases below: the range of 10 is measured in
    // world units, so the length must not stretch the cone.
    const qvV3 apex{0, 0, 0}, dir{0, 0, 2};
    struct Case {
        const char* name;
        qvV3 centre;
        float r;
        bool touches;
    };
    // The half angle is 45 degrees, so at z = 5 the cone is 5 wide from its axis. A centre at x =
    // 7 is (7 - 5) / sqrt(2) = 1.414 from the side: radius 0.5 misses and 1.5 touches.
    const Case cases[] = {{"on the axis", {0, 0, 5}, 0.1f, true},
                          {"inside near the rim", {4, 0, 9}, 0.1f, true},
                          {"just outside the side", {7, 0, 5}, 0.5f, false},
                          {"touching the side", {7, 0, 5}, 1.5f, true},
                          {"beyond the range", {0, 0, 11}, 0.5f, false},
                          {"touching the cap", {0, 0, 10.4f}, 0.5f, true},
                          {"behind the apex", {0, 0, -2}, 1.0f, false},
                          {"around the apex", {0, 0, -0.5f}, 1.0f, true}};
    for (const Case& c : cases)
        EXPECT_EQ(qv_Intersect_ConeSphere(apex, dir, c.centre, c.r, 10, 45), c.touches) << c.name;
    // Edge on: a zero half angle is a line segment.
    EXPECT_TRUE(qv_Intersect_ConeSphere(apex, dir, qvV3{0.5f, 0, 5}, 0.6f, 10, 0));
    EXPECT_FALSE(qv_Intersect_ConeSphere(apex, dir, qvV3{0.5f, 0, 5}, 0.4f, 10, 0));
}

TEST(IntersectCone, BoxAgainstAnInfiniteCone)
{
    const float c30 = std::cos(30 * QV_DEG_TO_RAD);
    struct Case {
        const char* name;
        qvV3 apex, dir;
        // Cosine of the half angle, so a smaller value means a wider cone, and 0 is a half space.
        float cosine;
        bool touches;
    };
    // In "edge crossing only" the axis runs 0.05 above the box top. At y = 1, 6 from the apex, a 2
    // degree cone has radius 0.21 and dips into the box without containing a corner. At 0.4
    // degrees the radius is 0.042, which falls short.
    const Case cases[] = {{"axis through the box", {0.5f, 0.5f, -5}, {0, 0, 1}, 0.999f, true},
                          {"apex inside", {0.5f, 0.5f, 0.5f}, {1, 0, 0}, c30, true},
                          {"pointing away", {0.5f, 0.5f, -5}, {0, 0, -1}, c30, false},
                          {"beside, narrow", {3, 0.5f, -5}, {0, 0, 1}, std::cos(5 * QV_DEG_TO_RAD), false},
                          {"beside, wide enough", {3, 0.5f, -5}, {0, 0, 1}, std::cos(30 * QV_DEG_TO_RAD), true},
                          {"edge crossing only", {0.5f, -5, 1.05f}, {0, 1, 0}, std::cos(2 * QV_DEG_TO_RAD), true},
                          {"axis just above", {0.5f, -5, 1.05f}, {0, 1, 0}, std::cos(0.4f * QV_DEG_TO_RAD), false},
                          {"half space", {0.5f, 0.5f, 3}, {0, 0, 1}, 0.0f, false},
                          {"half space facing", {0.5f, 0.5f, 3}, {0, 0, -1}, 0.0f, true}};
    for (const Case& c : cases) EXPECT_EQ(qv_Intersect_BoxCone(kUnit, c.apex, c.dir, c.cosine), c.touches) << c.name;
}

TEST(Solvers, QuadraticCases)
{
    struct Case {
        const char* name;
        float a, b, c;
        bool ok;
        float r1, r2;
    };
    // With two roots the larger comes first here. A linear equation writes its one root to both
    // outputs. For a = 1e-8 the second root would lie near -2e8, but the expected result treats
    // the equation as linear and gives 2 twice.
    const Case cases[] = {{"two roots", 1, -3, 2, true, 2, 1},
                          {"double root", 1, -2, 1, true, 1, 1},
                          {"no real root", 1, 0, 1, false, 0, 0},
                          {"linear", 0, 2, -4, true, 2, 2},
                          {"nearly linear", 1e-8f, 2, -4, true, 2, 2},
                          {"degenerate", 0, 0, 5, false, 0, 0}};
    for (const Case& c : cases) {
        float r1 = -7, r2 = -7;
        EXPECT_EQ(qv_SolveQuadratic(c.a, c.b, c.c, r1, r2), c.ok) << c.name;
        if (c.ok) {
            EXPECT_FLOAT_EQ(r1, c.r1) << c.name;
            EXPECT_FLOAT_EQ(r2, c.r2) << c.name;
        } else {
            EXPECT_EQ(r1, -7.0f) << c.name;
        }
    }
}

TEST(Solvers, TwoByTwo)
{
    float x = -7, y = -7;
    ASSERT_TRUE(qv_Solve2x2(2, 1, 5, 1, -1, 1, x, y)); // 2x + y = 5, x - y = 1
    EXPECT_FLOAT_EQ(x, 2);
    EXPECT_FLOAT_EQ(y, 1);
    x = y = -7;
    // The second equation is twice the first, so the determinant is 1 * 4 - 2 * 2 = 0. Infinitely
    // many solutions still count as failure, and x and y keep their old values.
    EXPECT_FALSE(qv_Solve2x2(1, 2, 3, 2, 4, 6, x, y));
    EXPECT_EQ(x, -7.0f);
    EXPECT_EQ(y, -7.0f);
}

} // namespace
