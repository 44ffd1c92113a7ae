// Swept spheres, points and edges: tables per test against faces, plane lists, boxes, edges and
// points, the edge-against-edge sweep and its near-parallel stage, and the wheel test.
#include "engine/physics/PhysContact.h"
#include "engine/physics/PhysTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The floor triangle under the origin: y = 0, normal up.
qvDynFace Floor(uint32_t flags = 0)
{
    qvDynFace f;
    f.flags = flags;
    f.n = {0, 1, 0};
    f.offset = 0;
    // The corners wind so that (p[1] - p[0]) x (p[2] - p[0]) points along +y, which matches the
    // normal set by hand above. The triangle reaches only from x -10 to 10, so a sweep at x 20
    // crosses its plane but misses the face.
    f.p[0] = {-10, 0, -10};
    f.p[1] = {-10, 0, 10};
    f.p[2] = {10, 0, 0};
    return f;
}

TEST(PhysTestSwept, SphereAgainstFace)
{
    // Each row is swept with radius 1, so the centre stops at height 1 and not at 0. Falling from
    // 3 to -1 gives (3 - 1) / 4 = 0.5. The row that ends at 1.005 never gets that low, yet is
    // still reported, with fraction 1.
    struct Case {
        const char* what;
        uint32_t flags;
        qvV3 s, e;
        float fraction; // 100: none
        float normalY;
    };
    const Case cases[] = {
        {"falling onto the face", 0, {0, 3, 0}, {0, -1, 0}, 0.5f, 1},
        {"ending 0.005 short", 0, {0, 3, 0}, {0, 1.005f, 0}, 1, 1},
        {"already touching", 0, {0, 0.5f, 0}, {0, -1, 0}, 100, 0},
        {"behind a one-sided face", 0, {0, -3, 0}, {0, 1, 0}, 100, 0},
        {"behind a double-sided face", QV_FACE_DOUBLE_SIDED, {0, -3, 0}, {0, 1, 0}, 0.5f, -1},
        {"inside the radius behind a double-sided face", QV_FACE_DOUBLE_SIDED, {0, -0.5f, 0}, {0, 1, 0}, 100, 0},
        {"an ignored face", QV_FACE_IGNORED, {0, 3, 0}, {0, -1, 0}, 100, 0},
        {"beside the triangle", 0, {20, 3, 0}, {20, -1, 0}, 100, 0},
    };
    for (const Case& c : cases) {
        qvV3 point{}, normal{};
        // A start value that no row expects, so a call that leaves the fraction unwritten fails
        // the comparison below.
        float t = -1;
        const qvDynFace f = Floor(c.flags);
        qv_PhysTest_SweptSphereFaceClassify(c.s, c.e, f, 1, point, normal, t);
        EXPECT_NEAR(t, c.fraction, 1e-5f) << c.what;
        // The point and normal mean something only when there is a contact; the 100 rows carry
        // placeholder zeros in normalY.
        if (c.fraction < 100) {
            EXPECT_FLOAT_EQ(normal.y, c.normalY) << c.what;
            EXPECT_NEAR(point.y, 0, 0.0051f) << c.what; // the centre at the end, less the radius
        }
    }
    qvV3 p, n;
    float t;
    const qvDynFace f = Floor();
    // Both sweeps end 2 away from the plane, outside the radius of 1, so the return value shows
    // only the side: 1 in front and -1 behind, even for a one-sided face.
    EXPECT_EQ(qv_PhysTest_SweptSphereFaceClassify({0, 3, 0}, {0, 2, 0}, f, 1, p, n, t), 1);
    EXPECT_EQ(qv_PhysTest_SweptSphereFaceClassify({0, -3, 0}, {0, -2, 0}, f, 1, p, n, t), -1);
}

TEST(PhysTestSwept, SphereAgainstPlanesAndBoxes)
{
    qvV3 cubePoints[8];
    // The three low bits of i choose the signs of x, y and z, so i = 5 gives (1, -1, 1) and the
    // eight values give each corner once.
    for (int i = 0; i < 8; ++i) cubePoints[i] = qvV3{(i & 1) ? 1.f : -1.f, (i & 2) ? 1.f : -1.f, (i & 4) ? 1.f : -1.f};
    qvFormDesc d;
    d.kind = QV_FORM_POLYHEDRON;
    d.points = cubePoints;
    d.pointCount = 8;
    qvForm* cube = nullptr;
    // This has to stop the test on failure, since the loop below reads the hull through the
    // pointer.
    ASSERT_EQ(qv_Form_Create(d, cube), 0);
    const qvBox box{{-1, -1, -1}, {1, 1, 1}};
    // One table serves both the plane list and the box, so the two routines must agree on the same
    // cube. With radius 0.5 the centre stops at z 1.5, giving (4 - 1.5) / 4 = 0.625; ending at
    // 1.505 is 0.005 short and counts as fraction 1.
    struct Case {
        const char* what;
        qvV3 s, e;
        float fraction;
        qvV3 normal;
    };
    const Case cases[] = {
        {"face", {0, 0, 4}, {0, 0, 0}, 0.625f, {0, 0, -1}},
        {"ending within the skin", {0, 0, 4}, {0, 0, 1.505f}, 1, {0, 0, -1}},
        {"moving away", {0, 0, 4}, {0, 0, 6}, 100, {}},
    };
    for (const Case& c : cases) {
        qvV3 point{}, normal{};
        float t = -1;
        qv_PhysTest_SweptSpherePolytope(c.s, c.e, cube->hull, 0.5f, point, normal, t);
        EXPECT_NEAR(t, c.fraction, 1e-5f) << c.what;
        if (t < 100) {
            EXPECT_FLOAT_EQ(normal.z, c.normal.z) << c.what;
        }
        float tb = -1;
        const int r = qv_PhysTest_SweptSphereBox(c.s, c.e, box, 0.5f, point, normal, tb);
        EXPECT_NEAR(tb, c.fraction, 1e-5f) << c.what;
        EXPECT_EQ(r, c.fraction < 100 ? 1 : 0) << c.what;
        if (r == 1) {
            // -1 on a maximum face, as the plane-list test's inward normal.
            EXPECT_FLOAT_EQ(normal.z, c.normal.z) << c.what;
            // The contact point lies on the box itself, even in the skin row, where the sphere
            // ends 0.005 above the face.
            EXPECT_FLOAT_EQ(point.z, 1) << c.what;
        }
    }
    qvV3 point, normal;
    float t;
    // The centre starts inside the box, which has its own result, -1, apart from the 0 of a miss,
    // even though the sweep leads out.
    EXPECT_EQ(qv_PhysTest_SweptSphereBox({0, 0, 0.5f}, {0, 0, 4}, box, 0.2f, point, normal, t), -1);
    // The form was created by hand and is released by hand. The checks after its creation do not
    // return early, so this line is reached even when one of them fails.
    qv_Form_Destroy(cube);
}

TEST(PhysTestSwept, SphereAgainstEdgesAndPoints)
{
    const qvV3 A{-1, 0, 0}, B{1, 0, 0};
    // In the end point row the sphere passes 0.3 beyond B. It touches B when its height is
    // sqrt(0.5 * 0.5 - 0.3 * 0.3) = 0.4, so the fraction is (3 - 0.4) / 4 = 0.65, later than the
    // 0.625 of a direct crossing.
    struct Case {
        const char* what;
        qvV3 s, e;
        float fraction;
        qvV3 point;
    };
    const Case cases[] = {
        {"across the edge", {0, 3, 0}, {0, -1, 0}, 0.625f, {0, 0, 0}},
        {"past its end, caught by the end point", {1.3f, 3, 0}, {1.3f, -1, 0}, 0.65f, {1, 0, 0}},
        {"parallel to the edge: the end shell", {-0.5f, 0.505f, 0}, {0.5f, 0.505f, 0}, 1, {0.5f, 0, 0}},
        {"clear of it", {0, 3, 2}, {0, -1, 2}, 100, {}},
    };
    for (const Case& c : cases) {
        qvV3 point{}, normal{};
        float t = -1;
        qv_PhysTest_SweptSphereEdge(c.s, c.e, A, B, 0.5f, 0, 0, point, normal, t);
        if (c.fraction >= 100) {
            EXPECT_FLOAT_EQ(t, 100) << c.what;
            continue;
        }
        EXPECT_NEAR(t, c.fraction, 1e-5f) << c.what;
        EXPECT_NEAR(point.x, c.point.x, 1e-4f) << c.what;
        // The direction is left open here; only unit length is required, in the end point and
        // parallel rows too.
        EXPECT_NEAR(qv_V3_Length(normal), 1, 1e-5f) << c.what;
    }
    // A sphere swept at a point: the first moment at distance r.
    qvV3 n;
    float t;
    qv_PhysTest_SweptSpherePoint({0, 3, 0}, {0, -1, 0}, {0, 0, 0}, 0.5f, n, t);
    EXPECT_NEAR(t, 0.625f, 1e-6f);
    // The sphere comes from above and the normal points down, from the sphere toward the point.
    // The face test has the opposite sign for the same fall.
    EXPECT_FLOAT_EQ(n.y, -1);
    qv_PhysTest_SweptSpherePoint({0, 3, 0}, {0, 0.505f, 0}, {0, 0, 0}, 0.5f, n, t);
    EXPECT_FLOAT_EQ(t, 1);
}

TEST(PhysTestSwept, EdgeAgainstEdge)
{
    // A fraction of 2 stands for no contact, so values up to and above 1 are still contacts: 1 for
    // ending within the skin, and 1.1 for the near-parallel row. In the first row the edge at y 1
    // moves by -2 and meets the other at 1 / 2.
    struct Case {
        const char* what;
        qvV3 P, e1, Q, e2, v, w;
        float fraction; // 2: none
    };
    const Case cases[] = {
        {"crossing in the middle", {-1, 0, 0}, {2, 0, 0}, {0, 1, -1}, {0, 0, 2}, {0, -2, 0}, {0, 0, 0}, 0.5f},
        {"coplanar at the start", {-1, 0, 0}, {2, 0, 0}, {0, 0, -1}, {0, 0, 2}, {0, -2, 0}, {0, 0, 0}, 0},
        {"passing beside the fixed edge", {-1, 0, 0}, {2, 0, 0}, {3, 1, -1}, {0, 0, 2}, {0, -2, 0}, {0, 0, 0}, 2},
        {"ending within the skin, never crossing", {-1, 0, 0}, {2, 0, 0}, {0, 1, -1}, {0, 0, 2}, {0, -0.995f, 0}, {0, 0, 0}, 1},
        {"near parallel at the end, barely apart at the start", {-1, 0, 0}, {2, 0, 0}, {0, 0.0001f, -1}, {0, 0, 2}, {0, 0.002f, 0}, {0, 0, 0}, 1.1f},
    };
    for (const Case& c : cases) {
        qvPhysSweepResult result;
        qvPhysicsObject body;
        qv_M34_SetIdentity(body.start);
        // The trial pose is the start pose itself, so the body stands still and the motion comes
        // only from the values in the table.
        body.trial = &body.start;
        qvPhysEdgeSweep s;
        s.P = c.P;
        s.e1 = c.e1;
        s.Q = c.Q;
        s.e2 = c.e2;
        s.v = c.v;
        s.w = c.w;
        s.result = &result;
        s.bodyA = &body;
        const int r = qv_PhysTest_SweptEdgeEdge(s);
        // The near-parallel row expects 1 as well, although its fraction lies past the end of the
        // motion.
        EXPECT_EQ(r, c.fraction < 2 ? 1 : 0) << c.what;
        EXPECT_NEAR(result.fraction, c.fraction, 1e-5f) << c.what;
        // Leaves out the rows with fraction 1 and 1.1, which do not cross during the motion; their
        // normal and point are not checked.
        if (r == 1 && c.fraction < 1) {
            // The normal points from the fixed edge toward the moving one at the start.
            EXPECT_GT(result.normal.y, 0.99f) << c.what;
            // The two edges run along x and along z at x 0, so they can only meet at x 0.
            EXPECT_NEAR(result.point2.x, 0, 1e-5f) << c.what;
        }
    }
}

TEST(PhysTestSwept, WheelPointsAgainstAFace)
{
    // Heights 1 and 0.5 over a motion of -2 give fractions 0.5 and 0.25. The last point, at x 30,
    // crosses the plane outside the triangle; it gets 100 but does not keep the call from
    // returning true for the others.
    const qvV3 points[4] = {{0, 1, 0}, {1, 1, 0}, {0, 0.5f, 1}, {30, 1, 0}};
    float fractions[4];
    qvV3 normal{};
    EXPECT_TRUE(qv_PhysTest_FourPointsFace({0, -2, 0}, Floor(), points, fractions, normal));
    EXPECT_FLOAT_EQ(fractions[0], 0.5f);
    EXPECT_FLOAT_EQ(fractions[1], 0.5f);
    EXPECT_FLOAT_EQ(fractions[2], 0.25f);
    EXPECT_FLOAT_EQ(fractions[3], 100) << "outside the triangle";
    EXPECT_FLOAT_EQ(normal.y, 1);
    // From behind a one-sided face: nothing.
    const qvV3 below[4] = {{0, -1, 0}, {0, -1, 0}, {0, -1, 0}, {0, -1, 0}};
    EXPECT_FALSE(qv_PhysTest_FourPointsFace({0, 2, 0}, Floor(), below, fractions, normal));
    EXPECT_TRUE(qv_PhysTest_FourPointsFace({0, 2, 0}, Floor(QV_FACE_DOUBLE_SIDED), below, fractions, normal));
    // On a double-sided face the normal turns to the side the points come from, here below.
    EXPECT_FLOAT_EQ(normal.y, -1);
}

TEST(PhysTestSwept, PointAgainstATurningSegment)
{
    qvPhysicsObject a, b;
    qv_M34_SetIdentity(a.start);
    qv_M34_SetIdentity(b.start);
    a.trial = &a.start;
    b.trial = &b.start;
    // The two radii of 0.25 add up to a contact distance of 0.5. A segment falling from y 2 to 0
    // gets there at (2 - 0.5) / 2 = 0.75. Ending at 0.505 is still a contact, with fraction 1.01.
    // The results -1 and -2 tell on which side the point misses the segment's ends.
    struct Case {
        const char* what;
        qvV3 V, L0, L1, k, dk;
        int result;
        float fraction;
    };
    const Case cases[] = {
        {"falling segment", {0, 0, 0}, {-1, 2, 0}, {-1, 0, 0}, {2, 0, 0}, {0, 0, 0}, 1, 0.75f},
        {"ending within the skin", {0, 0, 0}, {-1, 2, 0}, {-1, 0.505f, 0}, {2, 0, 0}, {0, 0, 0}, 1, 1.01f},
        {"beyond the segment's end", {3, 0, 0}, {-1, 2, 0}, {-1, 0, 0}, {2, 0, 0}, {0, 0, 0}, -2, 0},
        {"before the segment's start", {-3, 0, 0}, {-1, 2, 0}, {-1, 0, 0}, {2, 0, 0}, {0, 0, 0}, -1, 0},
        {"turning down onto the point", {0.5f, 0, 0}, {-1, 1, 0}, {-1, 1, 0}, {2, 0, 0}, {0, -2, 0}, 1, 0},
        {"passing above", {0, 0, 0}, {-1, 2, 0}, {-1, 1, 0}, {2, 0, 0}, {0, 0, 0}, 0, 0},
    };
    for (const Case& c : cases) {
        qvPhysSweepResult res;
        const int r = qv_PhysTest_SweptSphereRotatingSegment(c.V, res, a, b, 0.25f, 0.25f, c.L0, c.L1, c.k, c.dk);
        EXPECT_EQ(r, c.result) << c.what;
        // A hit row with fraction 0 has no exact value to compare: the turning segment only has to
        // report a contact with some positive fraction.
        if (r == 1 && c.fraction > 0) {
            EXPECT_NEAR(res.fraction, c.fraction, 1e-4f) << c.what;
        }
        if (r == 1) {
            EXPECT_GT(res.fraction, 0.0f) << c.what;
            EXPECT_LT(res.normal.y, 0) << c.what << ": from the segment above toward the point";
        }
    }
}

TEST(PhysTestSwept, DistanceQuartic)
{
    // A point passing a fixed line at distance 0 reaches distance 0.5 twice.
    float roots[4], atOne;
    const int n = qv_PhysTest_RotatingDistanceQuartic({0, 1, 0}, {0, 0, 0}, {0, -2, 0}, {0, 0, 0}, {0, 1, 0}, 0.5f, roots, atOne);
    // Must stop the test on failure, because the roots array starts uninitialised and two entries
    // are read next. The distance runs as |1 - 2t|, which is 0.5 at t 0.25 and 0.75.
    ASSERT_EQ(n, 2);
    EXPECT_NEAR(roots[0], 0.25f, 1e-5f);
    EXPECT_NEAR(roots[1], 0.75f, 1e-5f);
    EXPECT_EQ(qv_PhysTest_RotatingDistanceQuartic({0, 0, 0}, {0, 0, 0}, {0, 1, 0}, {}, {}, 1, roots, atOne), -1);
    // Starting closer than R: the count comes back as -k - 1.
    EXPECT_LT(qv_PhysTest_RotatingDistanceQuartic({0, 1, 0}, {0, 0, 0}, {0, 2, 0}, {0, 0, 0}, {0, 0.1f, 0}, 0.5f, roots, atOne), 0);
}

} // namespace
