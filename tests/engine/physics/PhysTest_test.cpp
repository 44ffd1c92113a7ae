// The segment tests against single forms: a table per test, then properties that every test must
// keep (a rigid motion of the inputs, agreement with a sampled motion) and the dispatchers.
#include "engine/physics/PhysTest.h"
#include "engine/system/FatalError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// Owns one form for the length of a scope, so a test may leave early through a failed assertion
// and the form is still destroyed.
struct FormPtr {
    qvForm* form = nullptr;
    // A constructor cannot use the ASSERT macros, as they return from the function, so a failed
    // creation is recorded here and the test goes on.
    explicit FormPtr(const qvFormDesc& d) { EXPECT_EQ(qv_Form_Create(d, form), 0); }
    ~FormPtr() { qv_Form_Destroy(form); }
    const qvForm& operator*() const { return *form; }
};

qvFormDesc Cube(float h, int kind = QV_FORM_POLYHEDRON, float radius = -1)
{
    // The description only points at the corners, so they have to outlive this call. The next call
    // to Cube overwrites them, so a description must be turned into a form before another cube is
    // described.
    static std::vector<qvV3> points;
    points.clear();
    for (int i = 0; i < 8; ++i) points.push_back(qvV3{(i & 1) ? h : -h, (i & 2) ? h : -h, (i & 4) ? h : -h});
    qvFormDesc d;
    d.kind = kind;
    d.points = points.data();
    d.pointCount = 8;
    d.radius = radius;
    return d;
}
qvFormDesc Sphere(qvV3 c, float r)
{
    qvFormDesc d;
    d.kind = QV_FORM_SPHERE;
    d.centre = c;
    d.radius = r;
    return d;
}

void ExpectVec(const qvV3& a, const qvV3& b, float tol, const char* what)
{
    // Each component is checked separately, so the tolerance bounds each axis and not the length
    // of the difference. A tolerance of 0 asks for exact equality.
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}

TEST(PhysTestSegment, PlaneList)
{
    FormPtr cube(Cube(1));
    const qvHull empty{};
    // A margin moves each plane outward: with 0.5 the top lies at 1.5 and the fraction falls from
    // 2 / 4 to 1.5 / 4 = 0.375. In the row that leaves before it enters, the segment passes z 1 at
    // 0.5 / 3.5 = 0.14 but reaches x -1 only at 2 / 3.5 = 0.57, so it misses. With no planes
    // nothing can shut the start out, and the result is that of a start inside.
    struct Case {
        const char* what;
        const qvHull* planes;
        qvV3 s, e;
        float margin;
        int result; // > 0: any entry plane
        float fraction;
        qvV3 planeNormal;
    };
    const Case cases[] = {
        {"hit", &cube.form->hull, {0, 3, 0}, {0, -1, 0}, 0, 1, 0.5f, {0, 1, 0}},
        {"hit with margin", &cube.form->hull, {0, 3, 0}, {0, -1, 0}, 0.5f, 1, 0.375f, {0, 1, 0}},
        {"short of the plane", &cube.form->hull, {0, 3, 0}, {0, 1.5f, 0}, 0, 0, 0, {}},
        {"start inside, end outside", &cube.form->hull, {0, 0.5f, 0}, {0, 5, 0}, 0, -1, 0, {}},
        {"parallel and outside", &cube.form->hull, {0, 2, 0}, {3, 2, 0}, 0, 0, 0, {}},
        {"leaves before it enters", &cube.form->hull, {-3, 0, 0.5f}, {0.5f, 0, 4}, 0, 0, 0, {}},
        {"zero planes", &empty, {5, 5, 5}, {6, 6, 6}, 0, -1, 0, {}},
    };
    for (const Case& c : cases) {
        qvV3 hit{};
        float t = -1;
        const int r = qv_PhysTest_SegmentPolytope(c.s, c.e, *c.planes, c.margin, hit, t);
        if (c.result > 0) {
            // Must end the test on failure: a result of 0 or less would index before the start of
            // the plane array below.
            ASSERT_GT(r, 0) << c.what;
            EXPECT_NEAR(t, c.fraction, 1e-6f) << c.what;
            // The result is the entry plane's index plus one, which keeps 0 free for a miss. The
            // order of the planes is left to the form's creation, so the row names the normal it
            // expects and not an index.
            ExpectVec(c.planes->planes[r - 1].n, c.planeNormal, 1e-6f, c.what);
        } else {
            EXPECT_EQ(r, c.result) << c.what;
            // Starting inside and missing write different fractions, 0 and QV_PHYS_NO_HIT, so a
            // caller can tell them apart by the fraction too.
            EXPECT_FLOAT_EQ(t, c.result == -1 ? 0.0f : QV_PHYS_NO_HIT) << c.what;
        }
    }
}

TEST(PhysTestSegment, BoxAndItsContact)
{
    const qvBox box{{-1, -1, -1}, {1, 1, 1}};
    // The normals point into the box, so the maximum x face gives -x. In the tie row the segment
    // enters the x and y slabs together at 2 / 4, and x is reported. The touch rows end 0.005 from
    // a face and about 0.0057 from an edge; 0.02 is already too far.
    struct Case {
        const char* what;
        qvV3 s, e;
        // The code names the face that was entered: 1 is maximum x and 6 is minimum y, while the
        // dispatcher test below gets 2 for maximum y.
        int code;
        float fraction;
        qvV3 normal; // from the contact test
    };
    const Case cases[] = {
        {"maximum x face", {3, 0, 0}, {-1, 0, 0}, 1, 0.5f, {-1, 0, 0}},
        {"minimum y face", {0, -3, 0}, {0, 1, 0}, 6, 0.5f, {0, 1, 0}},
        {"lower axis wins a tie", {3, 3, 0}, {-1, -1, 0}, 1, 0.5f, {-1, 0, 0}},
        {"miss beside the face", {3, 1.5f, 0}, {-1, 1.5f, 0}, 0, 0, {}},
        {"moving away", {3, 0, 0}, {5, 0, 0}, 0, 0, {}},
        {"start inside", {0, 0, 0}, {5, 0, 0}, -1, 0, {0, 0, 1}},
        {"touching at the end", {3, 0, 0}, {1.005f, 0, 0}, QV_PHYS_TOUCH, 1, {-1, 0, 0}},
        {"touching an edge at the end", {3, 3, 0}, {1.004f, 1.004f, 0}, QV_PHYS_TOUCH, 1, {-0.70711f, -0.70711f, 0}},
        {"ending just beyond the skin", {3, 0, 0}, {1.02f, 0, 0}, 0, 0, {}},
    };
    for (const Case& c : cases) {
        qvV3 hit{}, normal{};
        // A value that no call would produce, so the check for a start inside can show that the
        // fraction was not written.
        float t = -7;
        const int r = qv_PhysTest_SegmentBoxContact(c.s, c.e, box, normal, hit, t);
        EXPECT_EQ(r, c.code) << c.what;
        if (r > 0) {
            EXPECT_NEAR(t, c.fraction, 1e-6f) << c.what;
            ExpectVec(normal, c.normal, 1e-5f, c.what);
        }
        if (r == -1) {
            // A start inside has no entry face, yet the normal is still written, with the fixed
            // direction +z.
            ExpectVec(normal, c.normal, 0, c.what);
            EXPECT_FLOAT_EQ(t, -7) << "start inside leaves the fraction alone";
        }
    }
}

TEST(PhysTestSegment, PolytopeContactAndTouch)
{
    FormPtr cube(Cube(1));
    // A start inside differs from the box test in two ways: the normal is +x and the fraction is
    // written as 0. The corner row ends 0.005 away on each axis, about 0.0087 in all, and its
    // normal runs along the diagonal into the cube.
    struct Case {
        const char* what;
        qvV3 s, e;
        int result;
        float fraction;
        qvV3 normal;
    };
    const Case cases[] = {
        {"hit", {0, 0, 4}, {0, 0, 0}, 3, 0.75f, {0, 0, -1}},
        {"start inside", {0, 0, 0}, {0, 0, 4}, -1, 0, {1, 0, 0}},
        {"touching a face at the end", {0, 0, 4}, {0, 0, 1.005f}, QV_PHYS_TOUCH, 1, {0, 0, -1}},
        {"touching a corner at the end", {4, 4, 4}, {1.005f, 1.005f, 1.005f}, QV_PHYS_TOUCH, 1, {-0.57735f, -0.57735f, -0.57735f}},
        {"clear at the end", {0, 0, 4}, {0, 0, 1.02f}, 0, 0, {}},
    };
    for (const Case& c : cases) {
        qvV3 hit{}, normal{};
        float t = -1;
        const int r = qv_PhysTest_SegmentPolytopeContact(c.s, c.e, cube.form->hull, normal, hit, t);
        // An ordinary hit returns a plane number that depends on the order of the planes, so the 3
        // in the table only means a positive result.
        if (c.result > 0 && c.result != QV_PHYS_TOUCH) {
            EXPECT_GT(r, 0) << c.what;
        } else {
            EXPECT_EQ(r, c.result) << c.what;
        }
        // Includes the start inside, so its fraction of 0 and its fixed normal are checked
        // together with the hits and touches.
        if (r != 0) {
            EXPECT_NEAR(t, c.fraction, 1e-6f) << c.what;
            ExpectVec(normal, c.normal, 1e-5f, c.what);
        }
    }
    // A point inside takes the normal of its nearest face.
    qvV3 normal{}, point{};
    // The point is 0.1 below the top face and 0.8 from the side at x 1, so the top wins. The depth
    // of 0.1 is far more than the 0.01 passed in, and it still counts as a touch. This normal
    // points out of the cube, unlike those of the sweeps above.
    EXPECT_EQ(qv_PhysTest_PointPolytopeTouch({0.2f, 0.9f, 0}, cube.form->hull, 0.01f, normal, point), QV_PHYS_TOUCH);
    ExpectVec(normal, {0, 1, 0}, 0, "nearest face");
}

TEST(PhysTestSegment, SphereAndItsContact)
{
    FormPtr sphere(Sphere({0, 0, 0}, 1));
    // From x -3 to 1 the segment meets the surface at x -1 after 2 / 4 of the way. The normal
    // there is +x, toward the centre. Ending at -1.005 returns 2 instead of 1, and the hit is
    // placed on the sphere at -1, not at the segment's end.
    struct Case {
        const char* what;
        qvV3 s, e;
        int result;
        float fraction;
        qvV3 normal, hit;
    };
    const Case cases[] = {
        {"hit", {-3, 0, 0}, {1, 0, 0}, 1, 0.5f, {1, 0, 0}, {-1, 0, 0}},
        {"miss", {-3, 1.5f, 0}, {3, 1.5f, 0}, 0, 0, {}, {}},
        {"start inside", {0.5f, 0, 0}, {3, 0, 0}, -1, 0, {}, {}},
        {"too short to move", {-3, 0, 0}, {-3 + 1e-4f, 0, 0}, 0, 0, {}, {}},
        {"touching at the end", {-3, 0, 0}, {-1.005f, 0, 0}, 2, 1, {1, 0, 0}, {-1, 0, 0}},
    };
    for (const Case& c : cases) {
        qvV3 hit{}, normal{};
        float t = -1;
        const int r = qv_PhysTest_SegmentSphereContact(c.s, c.e, *sphere, normal, hit, t);
        EXPECT_EQ(r, c.result) << c.what;
        // For a miss or a start inside only the result is checked; the fraction, normal and hit
        // are left open.
        if (r > 0) {
            EXPECT_NEAR(t, c.fraction, 1e-6f) << c.what;
            ExpectVec(normal, c.normal, 1e-5f, c.what);
            ExpectVec(hit, c.hit, 1e-5f, c.what);
        }
    }
}

TEST(PhysTestSegment, RoundedPlaneList)
{
    FormPtr rounded(Cube(1, QV_FORM_ROUNDED_POLYHEDRON, 0.25f));
    // Must equal the radius given to the form above, since the expected fractions and points are
    // worked out from it.
    const float l = 0.25f;
    // The faces are met at 1 + 0.25, so the first row gives 1.75 / 4 = 0.4375. Ending at 1.255
    // gives 1.75 / 1.745, a fraction slightly above 1, as the face would be met just after the
    // end. The normals point outward here, unlike those of the contact tests.
    struct Case {
        const char* what;
        qvV3 s, e;
        // Turns on the tests beyond the flat faces. At x 1.1 the segment passes beside the top,
        // and the fraction is taken at the bare plane y 1, (3 - 1) / 6 = 1 / 3, while the point is
        // lifted by the radius to y 1.25.
        bool edges;
        int result; // 1: any entry plane
        float fraction;
        qvV3 normal, point;
    };
    const Case cases[] = {
        {"face", {0, 3, 0}, {0, -1, 0}, false, 1, (3 - 1 - l) / 4, {0, 1, 0}, {0, 1.25f, 0}},
        {"touch at the end", {0, 3, 0}, {0, 1.255f, 0}, false, 1, (3 - 1.25f) / (3 - 1.255f), {0, 1, 0}, {0, 1.25f, 0}},
        {"deep inside", {0, 0.5f, 0}, {0, 3, 0}, false, -1, QV_PHYS_NO_HIT, {}, {}},
        {"inside the rounding only", {0, 1.1f, 0}, {0, 3, 0}, false, 0, QV_PHYS_NO_HIT, {}, {}},
        {"past a corner without edges", {1.2f, 3, 1.2f}, {1.2f, -3, 1.2f}, false, 0, QV_PHYS_NO_HIT, {}, {}},
        {"beside the face, crossing its bare plane", {1.1f, 3, 0}, {1.1f, -3, 0}, true, 1, 1.0f / 3, {0, 1, 0}, {1.1f, 1.25f, 0}},
        {"edge cylinder", {1.2f, 1.2f, 0}, {0.9f, 0.9f, 0}, true, -2, (0.2f - 0.25f / std::sqrt(2.0f)) / 0.3f, {0.70711f, 0.70711f, 0}, {1.17678f, 1.17678f, 0}},
        {"parallel and outside", {0, 2, 0}, {3, 2, 0}, false, 0, QV_PHYS_NO_HIT, {}, {}},
    };
    for (const Case& c : cases) {
        qvV3 normal{}, point{};
        float t = -1;
        const int r = qv_PhysTest_SegmentRoundedPolytope(c.s, c.e, *rounded, l, 0, c.edges, nullptr, normal, point, t);
        if (c.result == 1) {
            ASSERT_GT(r, 0) << c.what;
            EXPECT_NEAR(t, c.fraction, 1e-5f) << c.what;
            ExpectVec(normal, c.normal, 1e-6f, c.what);
            ExpectVec(point, c.point, 1e-5f, c.what);
        } else {
            // A start deep inside returns -1, but one that is only within the rounding, at y 1.1,
            // returns 0 like a miss.
            EXPECT_EQ(r, c.result) << c.what;
            // The fraction of a start inside is not compared, although its row lists one.
            if (r == 0) {
                EXPECT_FLOAT_EQ(t, QV_PHYS_NO_HIT) << c.what;
            }
        }
        // A result of -2 is a hit on an edge's cylinder, not a failure. The edge stands at (1, 1),
        // and contact comes at 0.25 / sqrt(2) = 0.1768 beyond it on both axes, so the fraction is
        // (0.2 - 0.1768) / 0.3, about 0.077.
        if (r == -2) {
            EXPECT_NEAR(t, c.fraction, 1e-5f) << c.what;
            ExpectVec(normal, c.normal, 1e-5f, c.what);
            ExpectVec(point, c.point, 1e-5f, c.what);
        }
    }
}

// The fraction of every test stays put when the segment and the form move together.
TEST(PhysTestSegment, RigidMotionKeepsFractions)
{
    // The fixed seed repeats the same draws on each run, so a failing trial number can be found
    // again.
    std::mt19937 rng(12345);
    auto uni = [&](float lo, float hi) { return lo + (hi - lo) * float(rng() / 4294967296.0); };
    std::vector<qvV3> points;
    for (int i = 0; i < 24; ++i) points.push_back(qvV3{uni(-1, 1), uni(-1, 1), uni(-1, 1)});
    qvFormDesc d;
    d.kind = QV_FORM_POLYHEDRON;
    d.points = points.data();
    d.pointCount = int(points.size());
    FormPtr hull(d);
    for (int trial = 0; trial < 200; ++trial) {
        qvM34 m;
        qv_M34_SetAxisAngle(qvV3{uni(-1, 1), uni(-1, 1), uni(-1, 1)}, uni(0, 360), m);
        m.P = qvV3{uni(-5, 5), uni(-5, 5), uni(-5, 5)};
        const qvV3 s{uni(-3, 3), uni(-3, 3), uni(-3, 3)}, e{uni(-3, 3), uni(-3, 3), uni(-3, 3)};
        // The form moved by m: its planes carried along.
        qvHull moved = hull.form->hull;
        // A separate array for the moved planes. The copied hull still points at the form's own
        // planes until it is redirected below, and those must stay as they are for the unmoved
        // test and for later trials.
        std::vector<qvPlane> planes(moved.faceCount);
        for (int i = 0; i < moved.faceCount; ++i) {
            qv_V3_MulRowM33(m, hull.form->hull.planes[i].n, planes[i].n);
            // A plane holds the points with n . p = d, so after the rotation a shift by P adds n .
            // P, using the normal already turned. The plane y = 1 moved up by 5 gets d = 1 + 5 =
            // 6.
            planes[i].d = hull.form->hull.planes[i].d + qv_V3_Dot(planes[i].n, m.P);
        }
        moved.planes = planes.data();
        qvV3 ms, me, hit;
        qv_M34_TransformPoint(m, s, ms);
        qv_M34_TransformPoint(m, e, me);
        float t0 = 0, t1 = 0;
        const int r0 = qv_PhysTest_SegmentPolytope(s, e, hull.form->hull, 0, hit, t0);
        const int r1 = qv_PhysTest_SegmentPolytope(ms, me, moved, 0, hit, t1);
        if (r0 > 0 && r1 > 0) {
            EXPECT_NEAR(t0, t1, 1e-5f) << trial;
        } else if (std::fabs(t0 - 1) > 1e-4f && t0 > 1e-4f) {
            // Rounding may turn a hit into a miss when the entry lies at either end of the
            // segment, so fractions near 0 and 1 are exempt. That also leaves out starts inside,
            // whose fraction is 0. In all other cases both calls must agree on whether there is a
            // hit.
            EXPECT_EQ(r0 > 0, r1 > 0) << trial;
        }

        qvBox box{{-1, -0.5f, -2}, {1, 0.5f, 2}};
        // Boxes keep their axes: only a translation moves them.
        const qvBox shifted{{box.min.x + m.P.x, box.min.y + m.P.y, box.min.z + m.P.z},
                            {box.max.x + m.P.x, box.max.y + m.P.y, box.max.z + m.P.z}};
        const qvV3 ts{s.x + m.P.x, s.y + m.P.y, s.z + m.P.z}, te{e.x + m.P.x, e.y + m.P.y, e.z + m.P.z};
        float b0 = 0, b1 = 0;
        // The box stands between the two end points in this argument list, unlike the other
        // segment tests, which take both points first.
        const int c0 = qv_PhysTest_SegmentBox(s, box, e, hit, b0);
        const int c1 = qv_PhysTest_SegmentBox(ts, shifted, te, hit, b1);
        // Only fractions are compared, and only when both calls hit; a disagreement between a hit
        // and a miss is let through here, as it is for the spheres.
        if (c0 > 0 && c1 > 0) {
            EXPECT_NEAR(b0, b1, 1e-5f) << trial;
        }

        FormPtr sphere(Sphere({0.3f, -0.2f, 0.1f}, 1.2f));
        qvFormDesc movedSphere = Sphere({}, 1.2f);
        // A rigid motion carries the centre along and leaves the radius alone, so the rotation
        // matters only through the centre's position.
        qv_M34_TransformPoint(m, sphere.form->centre, movedSphere.centre);
        FormPtr sphere2(movedSphere);
        float s0 = 0, s1 = 0;
        const int q0 = qv_PhysTest_SegmentSphere(s, e, *sphere, nullptr, hit, s0);
        const int q1 = qv_PhysTest_SegmentSphere(ms, me, *sphere2, nullptr, hit, s1);
        if (q0 > 0 && q1 > 0) {
            EXPECT_NEAR(s0, s1, 1e-5f) << trial;
        }
    }
}

// Walking the motion in 10,000 steps finds the first point inside the form within one step of
// the reported fraction.
TEST(PhysTestSegment, SampledMotionAgrees)
{
    FormPtr cube(Cube(1));
    FormPtr sphere(Sphere({0, 0, 0}, 1));
    // Needed only to call the containment check, which takes the form as an argument; nothing is
    // added to the shape.
    qvShape shape;
    std::mt19937 rng(777);
    auto uni = [&](float lo, float hi) { return lo + (hi - lo) * float(rng() / 4294967296.0); };
    int hits = 0;
    for (int trial = 0; trial < 60; ++trial) {
        // Each start lies at z 3, outside both forms. Each end is at most sqrt(0.75) = 0.87 from
        // the origin, so it lies inside the cube and the unit sphere alike. Every segment
        // therefore has to hit both.
        const qvV3 s{uni(-3, 3), uni(-3, 3), 3}, e{uni(-0.5f, 0.5f), uni(-0.5f, 0.5f), uni(-0.5f, 0.5f)};
        for (const qvForm* form : {cube.form, sphere.form}) {
            qvV3 hit{};
            float t = 0;
            // The pointer to the normal may be null when the caller does not want one.
            const int r = qv_PhysTest_SegmentForm(s, e, *form, nullptr, hit, t);
            ASSERT_GT(r, 0);
            int first = -1;
            for (int i = 0; i <= 10000 && first < 0; ++i) {
                const float u = float(i) / 10000;
                if (shape.ElementContainsPoint(*form, qvV3{s.x + u * (e.x - s.x), s.y + u * (e.y - s.y), s.z + u * (e.z - s.z)}))
                    first = i;
            }
            // The first sample inside comes at or up to one step after the true entry, which gives
            // the tolerance. If no sample were inside, first would stay -1 and the check would
            // fail, as no entry comes before 2 / 3.5 of the way.
            EXPECT_NEAR(t, float(first) / 10000, 1.0f / 10000 + 1e-6f) << trial;
            ++hits;
        }
    }
    EXPECT_EQ(hits, 120);
}

TEST(PhysTestSegment, DispatchersByKind)
{
    // A cuboid form goes to the box test, so the result is a box face code, 2 for maximum y, and
    // the normal points inward.
    FormPtr box([] {
        qvFormDesc d;
        d.kind = QV_FORM_CRUSHABLE_CUBOID;
        d.box = qvBox{{-1, -1, -1}, {1, 1, 1}};
        return d;
    }());
    FormPtr rounded(Cube(1, QV_FORM_ROUNDED_POLYHEDRON, 0.5f));
    qvV3 normal{}, hit{};
    float t = 0;
    EXPECT_EQ(qv_PhysTest_SegmentForm({0, 3, 0}, {0, -3, 0}, *box, &normal, hit, t), 2);
    ExpectVec(normal, {0, -1, 0}, 0, "box normal points into the form");
    EXPECT_GT(qv_PhysTest_SegmentForm({0, 3, 0}, {0, -3, 0}, *rounded, &normal, hit, t), 0);
    // The rounded top lies at 1 + 0.5, so the fraction is (3 - 1.5) / 6 = 0.25.
    EXPECT_NEAR(t, 1.5f / 6, 1e-6f);

    qvFormDesc capsule;
    capsule.kind = QV_FORM_TICTAC;
    capsule.radius = 1;
    FormPtr tictac(capsule);
    // In test mode a fatal error arrives as a thrown report that the loop can catch. The mode is
    // switched off again at the end so that it does not carry over into other tests.
    qv_Fatal_SetTestMode(true);
    // The rounded form was accepted by the plain dispatcher just above; the contact dispatcher
    // covers fewer kinds and must refuse it along with the capsule.
    for (const qvForm* form : {tictac.form, rounded.form}) {
        try {
            qv_PhysTest_SegmentFormContact({0, 3, 0}, {0, -3, 0}, *form, normal, hit, t);
            // Reached only if the call returns normally. It records the failure without leaving
            // the test, so the other kind is still tried and the test mode is still reset.
            ADD_FAILURE() << "kind " << form->kind << " has no contact test";
        } catch (const QV::FatalReport& report) {
            EXPECT_STREQ(report.title().c_str(), "Physics Error");
            EXPECT_NE(report.text().find("1) "), std::string::npos);
        }
    }
    qv_Fatal_SetTestMode(false);
}

} // namespace
