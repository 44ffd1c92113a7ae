/*
 * Checks axis-aligned box, plane and sphere helpers against small cases whose answers can be
 * worked out by hand. Results come back through out-parameters, with a bool from the calls that
 * can fail, so several tests reuse one output variable and check what a false result leaves in it.
 * The tests share only a constant unit box and can run in any order.
 */
#include "engine/maths/Bounds.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const qvBox kUnit{{0, 0, 0}, {1, 1, 1}};

TEST(Bounds, OverlapCountsTouchingAndRejectsEmptyBoxes)
{
    struct Case {
        const char* name;
        qvBox b;
        bool overlap;
    };
    // The inverted box would pass a plain interval test against the unit box (0.8 <= 1 and 0.2 >=
    // 0), so the overlap test has to reject min > max separately.
    const Case cases[] = {{"inside", {{0.2f, 0.2f, 0.2f}, {0.8f, 0.8f, 0.8f}}, true},
                          {"touching face", {{1, 0, 0}, {2, 1, 1}}, true},
                          {"touching corner", {{1, 1, 1}, {2, 2, 2}}, true},
                          {"apart", {{1.001f, 0, 0}, {2, 1, 1}}, false},
                          {"apart on z", {{0, 0, -3}, {1, 1, -0.5f}}, false},
                          {"inverted", {{0.8f, 0.8f, 0.8f}, {0.2f, 0.2f, 0.2f}}, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(qv_BBox_Overlap(kUnit, c.b), c.overlap) << c.name;
        EXPECT_EQ(qv_BBox_Overlap(c.b, kUnit), c.overlap) << c.name;
    }
}

TEST(Bounds, UnionAndFromPoints)
{
    qvBox u;
    qv_BBox_Union(kUnit, qvBox{{-1, 0.5f, 0}, {0.5f, 3, 0.5f}}, u);
    EXPECT_EQ(u.min.x, -1.0f);
    EXPECT_EQ(u.max.y, 3.0f);
    EXPECT_EQ(u.max.z, 1.0f);

    const qvV3 points[] = {{1, 5, -2}, {-3, 0, 4}, {2, 2, 2}};
    qvBox b;
    ASSERT_TRUE(qv_BBox_FromPoints(points, 3, b));
    EXPECT_EQ(b.min.x, -3.0f);
    EXPECT_EQ(b.min.z, -2.0f);
    EXPECT_EQ(b.max.y, 5.0f);
    // Zero points return false but still write the box: max.x was 2 after the call before and must
    // now read 0.
    EXPECT_FALSE(qv_BBox_FromPoints(points, 0, b));
    EXPECT_EQ(b.max.x, 0.0f);
}

TEST(Bounds, TransformBoundsTheCarriedCorners)
{
    qvM34 m;
    // The results are compared with EXPECT_EQ, so the turn has to be exact: an ordinary float
    // cosine of 90 degrees is about -4e-8, and min.y would no longer be 0.
    qv_M34_SetRotZExact(90, m);
    m.P = qvV3{10, 0, 0};
    qvBox out;
    qv_BBox_Transform(qvBox{{0, 0, 0}, {2, 1, 1}}, m, out);
    // x in [0,2] maps to y in [0,2]; y in [0,1] maps to x in [-1,0].
    EXPECT_EQ(out.min.x, 9.0f);
    EXPECT_EQ(out.max.x, 10.0f);
    EXPECT_EQ(out.min.y, 0.0f);
    EXPECT_EQ(out.max.y, 2.0f);

    // A 45-degree turn against the eight corners worked out directly.
    qv_M34_SetRotZ(45, m);
    m.P = qvV3{0, 0, 0};
    qv_BBox_Transform(kUnit, m, out);
    // At 45 degrees x becomes (x - y) * 0.7071, so corner (0,1) gives the low end -0.7071 and
    // corner (1,0) the high end 0.7071.
    float lo = 1e9f, hi = -1e9f;
    for (int i = 0; i < 8; ++i) {
        qvV3 c{float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)}, p;
        qv_M34_TransformPoint(m, c, p);
        lo = std::fmin(lo, p.x);
        hi = std::fmax(hi, p.x);
    }
    EXPECT_NEAR(out.min.x, lo, 1e-6);
    EXPECT_NEAR(out.max.x, hi, 1e-6);
}

TEST(Bounds, ClosestPointAndRange)
{
    qvV3 out;
    EXPECT_TRUE(qv_BBox_ClosestPoint(qvV3{2, 0.5f, 0.5f}, kUnit, 1.0f, out)); // distance 1, range 1
    EXPECT_EQ(out.x, 1.0f);
    EXPECT_EQ(out.y, 0.5f);
    // Out of range still yields the closest point: out.y held 0.5 from the call before and must
    // change to 1.
    EXPECT_FALSE(qv_BBox_ClosestPoint(qvV3{2, 2, 0.5f}, kUnit, 1.0f, out)); // distance^2 = 2
    EXPECT_EQ(out.y, 1.0f);
    EXPECT_TRUE(qv_BBox_ClosestPoint(qvV3{0.5f, 0.5f, 0.5f}, kUnit, 0.0f, out));
}

TEST(Bounds, PlaneFromPointsAndDegenerateTriangle)
{
    qvPlane p;
    ASSERT_TRUE(qv_Plane_FromPoints(qvV3{1, 0, 2}, qvV3{0, 0, 2}, qvV3{0, 1, 2}, p));
    EXPECT_FLOAT_EQ(p.n.z, 1.0f);
    EXPECT_FLOAT_EQ(p.d, 2.0f);
    // Collinear points have no normal; the call returns false and overwrites p with a fallback
    // plane, n.x = 1 and d = 0.
    EXPECT_FALSE(qv_Plane_FromPoints(qvV3{1, 1, 1}, qvV3{0, 0, 0}, qvV3{2, 2, 2}, p));
    EXPECT_EQ(p.n.x, 1.0f);
    EXPECT_EQ(p.d, 0.0f);
}

TEST(Bounds, PlaneDistanceAndFoot)
{
    const qvPlane p{{0, 1, 0}, 3};
    qvV3 foot;
    EXPECT_EQ(qv_Plane_Distance(p, qvV3{5, 7, -1}, &foot), 4.0f);
    EXPECT_EQ(foot.y, 3.0f);
    EXPECT_EQ(foot.x, 5.0f);
    EXPECT_EQ(qv_Plane_Distance(p, qvV3{0, 0, 0}), -3.0f);
}

TEST(Bounds, PlaneCutsBox)
{
    struct Case {
        const char* name;
        qvPlane p;
        bool cuts;
    };
    const Case cases[] = {{"through", {{1, 0, 0}, 0.5f}, true},
                          {"on a face", {{1, 0, 0}, 1.0f}, true},
                          {"beyond", {{1, 0, 0}, 1.5f}, false},
                          {"before", {{0, 0, 1}, -0.1f}, false},
                          {"diagonal", {{0.57735f, 0.57735f, 0.57735f}, 1.0f}, true}};
    for (const Case& c : cases) EXPECT_EQ(qv_Plane_CutsBox(kUnit, c.p), c.cuts) << c.name;
}

TEST(Bounds, ThreePlanesMeetInOnePointOrNot)
{
    qvV3 out{9, 9, 9};
    ASSERT_TRUE(qv_Plane_Intersect3(qvPlane{{1, 0, 0}, 1}, qvPlane{{0, 1, 0}, 2}, qvPlane{{0, 0, 1}, 3}, out));
    EXPECT_FLOAT_EQ(out.x, 1);
    EXPECT_FLOAT_EQ(out.y, 2);
    EXPECT_FLOAT_EQ(out.z, 3);
    const float h = 0.70710678f;
    ASSERT_TRUE(qv_Plane_Intersect3(qvPlane{{h, h, 0}, h}, qvPlane{{-h, h, 0}, 0}, qvPlane{{0, 0, 1}, 0}, out));
    EXPECT_NEAR(out.x, 0.5f, 1e-6);
    EXPECT_NEAR(out.y, 0.5f, 1e-6);
    // Refilled because the calls above wrote it; parallel planes must leave the 9s in place.
    out = qvV3{9, 9, 9};
    EXPECT_FALSE(qv_Plane_Intersect3(qvPlane{{1, 0, 0}, 1}, qvPlane{{1, 0, 0}, 2}, qvPlane{{0, 0, 1}, 3}, out));
    EXPECT_EQ(out.x, 9.0f);
}

TEST(Bounds, SphereClassification)
{
    // A cube -1..1 with inward normals: d = n.c - w positive inside.
    const qvPlane planes[6] = {{{1, 0, 0}, -1}, {{-1, 0, 0}, -1}, {{0, 1, 0}, -1}, {{0, -1, 0}, -1}, {{0, 0, 1}, -1}, {{0, 0, -1}, -1}};
    struct Case {
        qvV3 c;
        float r;
        int expected;
    };
    // The code depends on which plane is crossed: the centre (-1,0,0) lies on planes[0] and gives
    // 9, (0,1,0) lies on planes[3] and gives 1. With none crossed the result is 2 inside, or 0
    // once d < -r, as for (3,0,0) where planes[1] gives d = -2.
    const Case cases[] = {{{0, 0, 0}, 0.5f, 2}, {{-1, 0, 0}, 0.5f, 9}, {{0, 1, 0}, 0.5f, 1}, {{3, 0, 0}, 0.5f, 0}, {{1.5f, 0, 0}, 0.5f, 2} /* touching from outside: neither outside nor crossing */};
    for (const Case& c : cases) EXPECT_EQ(qv_Sphere_ClassifyPlanes(planes, c.c, c.r), c.expected);
}

} // namespace
