// Forms and shapes: creation and array sizes, the per-kind element tests and the overlap tests.
#include "engine/maths/Shape.h"
#include "engine/system/ErrorCodes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Owns one form for the length of a test. The destructor passes the pointer on even when creation
// left it null, so qv_Form_Destroy has to accept null. Copying a FormPtr would destroy the form
// twice.
struct FormPtr {
    qvForm* form = nullptr;
    ~FormPtr() { qv_Form_Destroy(form); }
};

qvFormDesc BoxDesc(qvV3 lo, qvV3 hi, int kind = QV_FORM_ALIGNED_CUBOID)
{
    qvFormDesc d;
    d.kind = kind;
    d.box = qvBox{lo, hi};
    return d;
}

// The description only points into the vector. A temporary such as CubePoints(1) lasts until the
// end of the full expression, which is enough when the description goes straight into
// qv_Form_Create but not when it is stored.
qvFormDesc HullDesc(int kind, const std::vector<qvV3>& points, float radius = -1)
{
    qvFormDesc d;
    d.kind = kind;
    d.points = points.data();
    d.pointCount = int(points.size());
    d.radius = radius;
    return d;
}

qvFormDesc SphereDesc(qvV3 centre, float radius)
{
    qvFormDesc d;
    d.kind = QV_FORM_SPHERE;
    d.centre = centre;
    d.radius = radius;
    return d;
}

qvFormDesc CapsuleDesc(qvV3 end0, qvV3 end1, float radius)
{
    qvFormDesc d;
    d.kind = QV_FORM_TICTAC;
    d.ends[0] = end0;
    d.ends[1] = end1;
    d.radius = radius;
    return d;
}

std::vector<qvV3> CubePoints(float h)
{
    std::vector<qvV3> p;
    for (int i = 0; i < 8; ++i) p.push_back(qvV3{(i & 1) ? h : -h, (i & 2) ? h : -h, (i & 4) ? h : -h});
    return p;
}

TEST(FormCreate, HullArraySizes)
{
    struct Case {
        int points, edges, planes;
    };
    // Edges follow 3n - 6, planes the larger of 2n - 4 and n + 2; a triangle needs the second, 5
    // rather than 2. At 10925 points 3n - 6 is 32769, beyond a signed 16-bit index, so the edge
    // capacity stops at 0x7fff.
    const Case cases[] = {{3, 3, 5}, {5, 9, 7}, {6, 12, 8}, {10924, 32766, 21844}, {10925, 0x7fff, 21846}};
    for (const Case& c : cases) {
        EXPECT_EQ(qv_Form_EdgeCapacity(c.points), c.edges) << c.points;
        EXPECT_EQ(qv_Form_PlaneCapacity(c.points), c.planes) << c.points;
    }
}

TEST(FormCreate, HullResultsSetTheKind)
{
    struct Case {
        const char* what;
        int kind;
        std::vector<qvV3> points;
        int error, kindAfter;
    };
    // The hull's result decides between polygon and polyhedron, whichever of the two was asked
    // for; the rounded kind is kept even when the points are flat.
    const Case cases[] = {
        {"solid polyhedron", QV_FORM_POLYHEDRON, CubePoints(1), QV_OK, QV_FORM_POLYHEDRON},
        {"flat points make a polygon", QV_FORM_POLYHEDRON, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, QV_OK, QV_FORM_POLYGON},
        {"a polygon kind with a solid hull", QV_FORM_POLYGON, CubePoints(1), QV_OK, QV_FORM_POLYHEDRON},
        {"rounded keeps its kind when flat", QV_FORM_ROUNDED_POLYHEDRON, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, QV_OK, QV_FORM_ROUNDED_POLYHEDRON},
        {"collinear is invalid", QV_FORM_POLYHEDRON, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, QV_ERR_INVALID_HULL, QV_FORM_POLYHEDRON},
        {"coincident is invalid", QV_FORM_POLYHEDRON, {{1, 1, 1}, {1, 1, 1}}, QV_ERR_INVALID_HULL, QV_FORM_POLYHEDRON},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FormPtr f;
        EXPECT_EQ(qv_Form_Create(HullDesc(c.kind, c.points), f.form), c.error);
        // A failed hull still hands back a form, with no edges or faces, and the caller has to
        // destroy it. Bad parameters, tested below the loop, leave the pointer null instead.
        ASSERT_NE(f.form, nullptr);
        EXPECT_EQ(f.form->kind, c.kindAfter);
        if (c.error != QV_OK) {
            EXPECT_EQ(f.form->hull.edgeCount, 0);
            EXPECT_EQ(f.form->hull.faceCount, 0);
        }
    }
    FormPtr bad;
    EXPECT_EQ(qv_Form_Create(HullDesc(QV_FORM_POLYHEDRON, {}), bad.form), QV_ERR_INVALID_PARAM);
    EXPECT_EQ(bad.form, nullptr);
    qvFormDesc unknown;
    unknown.kind = 12;
    EXPECT_EQ(qv_Form_Create(unknown, bad.form), QV_ERR_INVALID_PARAM);
}

TEST(FormCreate, BoundsAndBoxHull)
{
    FormPtr rounded;
    ASSERT_EQ(qv_Form_Create(HullDesc(QV_FORM_ROUNDED_POLYHEDRON, CubePoints(1)), rounded.form), QV_OK);
    EXPECT_FLOAT_EQ(rounded.form->radius, QV_FORM_DEFAULT_ROUNDING);
    // No radius was given, so the default rounding applies, and the bounds must include it: 1 +
    // 0.1 on each side.
    EXPECT_FLOAT_EQ(rounded.form->bounds.max.x, 1.1f);
    EXPECT_FLOAT_EQ(rounded.form->bounds.min.z, -1.1f);
    ASSERT_NE(rounded.form->hull.edgeFaces, nullptr);
    EXPECT_EQ(rounded.form->groupBits, 1);

    FormPtr box;
    ASSERT_EQ(qv_Form_Create(BoxDesc({-1, -2, -3}, {1, 2, 3}), box.form), QV_OK);
    const qvHull& h = box.form->hull;
    ASSERT_EQ(h.vertexCount, 8);
    EXPECT_EQ(h.edgeCount, 12);
    EXPECT_EQ(h.faceCount, 6);
    // Corner 5 is binary 101, so x and z take the maximum and y the minimum.
    EXPECT_FLOAT_EQ(h.vertices[5].x, 1); // bit 0: max x
    EXPECT_FLOAT_EQ(h.vertices[5].y, -2);
    EXPECT_FLOAT_EQ(h.vertices[5].z, 3); // bit 2: max z
    for (int i = 0; i < 8; ++i)
        for (int p = 0; p < 6; ++p) EXPECT_LE(qv_V3_Dot(h.planes[p].n, h.vertices[i]) - h.planes[p].d, 1e-6f);

    qvShape shape;
    shape.AddForm(box.form);
    // The shape now owns the form; without clearing the pointer, FormPtr would destroy it a second
    // time.
    box.form = nullptr;
    shape.AddForm(rounded.form);
    rounded.form = nullptr;
    EXPECT_EQ(shape.FormCount(), 2);
    // The shape's bounds are the union of its forms: y = -2 comes from the box, x = 1.1 from the
    // rounded cube.
    EXPECT_FLOAT_EQ(shape.bounds.min.y, -2);
    EXPECT_FLOAT_EQ(shape.bounds.max.x, 1.1f);
    EXPECT_GE(shape.scratchSize, 8 * 24 + 12 * 4);
    shape.Clear();
    EXPECT_EQ(shape.first, nullptr);
}

TEST(ShapeElement, SegmentsAgainstEachKind)
{
    FormPtr box, poly, rounded, sphere, capsule;
    ASSERT_EQ(qv_Form_Create(BoxDesc({-1, -1, -1}, {1, 1, 1}), box.form), QV_OK);
    ASSERT_EQ(qv_Form_Create(HullDesc(QV_FORM_POLYHEDRON, CubePoints(1)), poly.form), QV_OK);
    ASSERT_EQ(qv_Form_Create(HullDesc(QV_FORM_ROUNDED_POLYHEDRON, CubePoints(1), 0.5f), rounded.form), QV_OK);
    ASSERT_EQ(qv_Form_Create(SphereDesc({0, 0, 0}, 1), sphere.form), QV_OK);
    ASSERT_EQ(qv_Form_Create(CapsuleDesc({0, -1, 0}, {0, 1, 0}, 0.5f), capsule.form), QV_OK);

    // The fraction is measured along delta, which is the whole segment and not a unit direction. A
    // result of 0 is a miss and -1 a start inside; for these two, fraction and normal are not
    // compared.
    struct Case {
        const char* what;
        const qvForm* form;
        qvV3 start, delta;
        int result; // 1: any positive code
        float fraction;
        qvV3 normal;
    };
    // The rounded corner is a ball of radius 0.5 about (1,1,1). The diagonal meets it 0.5 further
    // out, 0.5 / sqrt(3) on each axis, so at 1.2887 and at fraction (3 - 1.2887) / 3 = 0.5704.
    const float corner = 1.0f + 0.5f / std::sqrt(3.0f); // first touch of the diagonal on the rounded corner
    const float diagonalT = (3.0f - corner) / 3.0f;
    // The miss past the corner runs at x = z = 1.45, inside the bounds of 1.5, yet 0.45 * sqrt(2)
    // = 0.636 from the cube's edge and so beyond the radius of 0.5. The short polyhedron segment
    // ends at y = -2, one unit before the face.
    const Case cases[] = {
        {"box face", box.form, {3, 0, 0}, {-4, 0, 0}, 1, 0.5f, {1, 0, 0}},
        {"box miss", box.form, {3, 2, 0}, {-4, 0, 0}, 0, 0, {}},
        {"box start inside", box.form, {0, 0, 0}, {4, 0, 0}, -1, 0, {}},
        {"polyhedron face", poly.form, {0, -3, 0}, {0, 4, 0}, 1, 0.5f, {0, -1, 0}},
        {"polyhedron short", poly.form, {0, -3, 0}, {0, 1, 0}, 0, 0, {}},
        {"rounded face", rounded.form, {0, 0, 3}, {0, 0, -3}, 1, 0.5f, {0, 0, 1}},
        {"rounded corner", rounded.form, {3, 3, 3}, {-3, -3, -3}, 1, diagonalT, {0.57735f, 0.57735f, 0.57735f}},
        {"rounded edge", rounded.form, {3, 3, 0}, {-3, -3, 0}, 1, (3.0f - 1.0f - 0.5f / std::sqrt(2.0f)) / 3.0f, {0.70711f, 0.70711f, 0}},
        {"rounded misses past the corner", rounded.form, {1.45f, 3, 1.45f}, {0, -6, 0}, 0, 0, {}},
        {"sphere", sphere.form, {0, 0, -3}, {0, 0, 4}, 1, 0.5f, {0, 0, -1}},
        {"sphere start inside", sphere.form, {0, 0, 0.5f}, {0, 0, 4}, -1, 0, {}},
        {"capsule side", capsule.form, {2.5f, 0, 0}, {-4, 0, 0}, 1, 0.5f, {1, 0, 0}},
        {"capsule end", capsule.form, {0, 3.5f, 0}, {0, -4, 0}, 1, 0.5f, {0, 1, 0}},
    };
    qvShape shape;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts outside the 0..1 range of a hit, so a hit that fails to write t is noticed.
        float t = 7;
        qvV3 point{}, normal{};
        const int r = shape.IntersectElement(c.start, c.delta, 0, t, *c.form, point, normal);
        if (c.result > 0) {
            ASSERT_GT(r, 0);
            EXPECT_NEAR(t, c.fraction, 1e-5f);
            EXPECT_NEAR(normal.x, c.normal.x, 1e-4f);
            EXPECT_NEAR(normal.y, c.normal.y, 1e-4f);
            EXPECT_NEAR(normal.z, c.normal.z, 1e-4f);
            EXPECT_NEAR(point.x, c.start.x + t * c.delta.x, 1e-5f);
        } else {
            EXPECT_EQ(r, c.result);
        }
    }
}

TEST(ShapeElement, ContainsPoint)
{
    FormPtr rounded, poly;
    ASSERT_EQ(qv_Form_Create(HullDesc(QV_FORM_ROUNDED_POLYHEDRON, CubePoints(1), 0.5f), rounded.form), QV_OK);
    ASSERT_EQ(qv_Form_Create(HullDesc(QV_FORM_POLYHEDRON, CubePoints(1)), poly.form), QV_OK);
    struct Case {
        const qvForm* form;
        qvV3 p;
        bool inside;
    };
    // Rounded cases turn on the distance to the nearest edge or corner of the inner cube, against
    // 0.5: (1.3, 1.3, 0) is 0.424 away and inside, (1.4, 1.4, 0) is 0.566 and outside; at the
    // corner 1.25 gives 0.433 and 1.3 gives 0.520.
    const Case cases[] = {
        {poly.form, {0.9f, 0.9f, 0.9f}, true},
        {poly.form, {1.01f, 0, 0}, false},
        {rounded.form, {1.4f, 0, 0}, true},
        {rounded.form, {1.3f, 1.3f, 0}, true},
        {rounded.form, {1.4f, 1.4f, 0}, false},
        {rounded.form, {1.25f, 1.25f, 1.25f}, true},
        {rounded.form, {1.3f, 1.3f, 1.3f}, false},
    };
    qvShape shape;
    for (const Case& c : cases)
        EXPECT_EQ(shape.ElementContainsPoint(*c.form, c.p), c.inside) << c.p.x << " " << c.p.y << " " << c.p.z;
}

TEST(FormOverlap, PairsAtPlacements)
{
    FormPtr box, rounded, sphere, capsule, half;
    ASSERT_EQ(qv_Form_Create(BoxDesc({-1, -1, -1}, {1, 1, 1}), box.form), QV_OK);
    ASSERT_EQ(qv_Form_Create(HullDesc(QV_FORM_ROUNDED_POLYHEDRON, CubePoints(1), 0.5f), rounded.form), QV_OK);
    ASSERT_EQ(qv_Form_Create(SphereDesc({0, 0, 0}, 1), sphere.form), QV_OK);
    ASSERT_EQ(qv_Form_Create(CapsuleDesc({0, -1, 0}, {0, 1, 0}, 0.5f), capsule.form), QV_OK);
    qvFormDesc hd;
    hd.kind = QV_FORM_HALF_SPACE;
    hd.plane = qvPlane{{0, 1, 0}, 0};
    ASSERT_EQ(qv_Form_Create(hd, half.form), QV_OK);

    // Builds the placement of b in a's frame. The position is written after the rotation, so it
    // does not matter what the rotation call leaves in P.
    auto at = [](float x, float y, float z, float turnDegrees) {
        qvM34 m;
        qv_M34_SetRotZ(turnDegrees, m);
        m.P = qvV3{x, y, z};
        return m;
    };
    struct Case {
        const char* what;
        const qvForm *a, *b;
        qvM34 bInA;
        bool overlap;
    };
    // A box turned by 45 degrees reaches sqrt(2) = 1.414 along x: from 2.3 it gets to 0.886, past
    // the face at 1, from 2.5 only to 1.086. The half space is solid on the side its normal points
    // away from, so a box raised by 0.9 dips to y = -0.1 and overlaps, while one raised by 1.1
    // clears it.
    const Case cases[] = {
        {"boxes apart", box.form, box.form, at(2.1f, 0, 0, 0), false},
        {"boxes overlapping", box.form, box.form, at(1.9f, 0, 0, 0), true},
        {"turned box corner reaches", box.form, box.form, at(2.3f, 0, 0, 45), true},
        {"turned box corner short", box.form, box.form, at(2.5f, 0, 0, 45), false},
        {"rounded reaches by its radius", box.form, rounded.form, at(2.4f, 0, 0, 0), true},
        {"rounded corner misses", box.form, rounded.form, at(2.5f, 2.5f, 0, 0), false},
        {"sphere against box edge", box.form, sphere.form, at(1.6f, 1.6f, 0, 0), true},
        {"sphere off the box edge", box.form, sphere.form, at(1.8f, 1.8f, 0, 0), false},
        {"capsule end on sphere", sphere.form, capsule.form, at(0, 2.4f, 0, 0), true},
        {"capsule end clear", sphere.form, capsule.form, at(0, 2.6f, 0, 0), false},
        {"half space under the box", half.form, box.form, at(0, 0.9f, 0, 0), true},
        {"box above the half space", half.form, box.form, at(0, 1.1f, 0, 0), false},
        {"box holding the half space", box.form, half.form, at(0, -1.1f, 0, 0), false},
    };
    for (const Case& c : cases) EXPECT_EQ(qv_Form_OverlapAtPlacement(*c.a, *c.b, c.bInA), c.overlap) << c.what;

    // Point clouds already in the box's frame.
    std::vector<qvV3> near = CubePoints(1), far = CubePoints(1);
    for (qvV3& p : near) p.x += 2.3f;
    for (qvV3& p : far) p.x += 2.7f;
    EXPECT_TRUE(qv_Form_OverlapConvex(near.data(), 8, 3, 0.5f, *box.form, 0));
    EXPECT_FALSE(qv_Form_OverlapConvex(far.data(), 8, 3, 0.5f, *box.form, 0));
    EXPECT_TRUE(qv_Form_OverlapBoxRounded(0, near.data(), 8, 3, *rounded.form, *box.form));
    // The same cloud and forms as the line before; the first argument alone turns the answer to
    // false.
    EXPECT_FALSE(qv_Form_OverlapBoxRounded(1, near.data(), 8, 3, *rounded.form, *box.form));
}

} // namespace
