// Object-against-world collision with hand-built face caches, and the world contact list.
#include "engine/physics/PhysShape.h"
#include "engine/physics/PhysTest.h"
#include "engine/physics/PhysWorldColl.h"
#include "engine/system/Log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Moves boxes, spheres, capsules and rounded solids against small sets of triangles and checks the
// contacts written for them. Face derives a triangle's plane from its winding, and Body ties a
// shape, two placements and a face cache into one physics object, which the collision call then
// sweeps from start to trial. A contact's fraction is the share of that step done at the touch, so
// most expected values are a gap divided by a travel. The later tests bypass the sweep: they feed
// contacts straight into the four-slot list, then check its error report, the refusal of shapes
// and an energy sum.
qvDynFace Face(qvV3 a, qvV3 b, qvV3 c, uint32_t flags = 0)
{
    qvDynFace f;
    f.flags = flags;
    f.p[0] = a;
    f.p[1] = b;
    f.p[2] = c;
    // The winding decides which way the face looks. For the first floor triangle (20, 0, 20) x
    // (20, 0, 0) gives (0, 400, 0), so its normal is up; swapping b and c would turn it over and
    // make a one-sided face miss what comes from above.
    qv_V3_Cross(qvV3{b.x - a.x, b.y - a.y, b.z - a.z}, qvV3{c.x - a.x, c.y - a.y, c.z - a.z}, f.n);
    qv_V3_Normalise(f.n);
    // Must follow the normalising: only with a unit normal is the offset a distance, so that
    // dot(n, p) - offset is the height of p over the plane.
    f.offset = qv_V3_Dot(f.n, a);
    return f;
}

// Two triangles of the plane y = 0 from -10 to 10, normal up; their shared diagonal is an inner
// edge and not collidable.
std::vector<qvDynFace> Floor()
{
    // The diagonal runs from (-10, 0, -10) to (10, 0, 10). It is edge 0-1 of the first triangle
    // but edge 2-0 of the second, hence the two different flags.
    return {Face({-10, 0, -10}, {10, 0, 10}, {10, 0, -10}, QV_FACE_EDGE01_OFF),
            Face({-10, 0, -10}, {-10, 0, 10}, {10, 0, 10}, QV_FACE_EDGE20_OFF)};
}

// A body of one form between two placements, with its cache.
struct Body {
    qvShape shape;
    qvPhysicsObject object;
    qvM34 trial;
    std::vector<qvDynFace> faces;
    qvDynFaceCache cache;

    Body(const qvFormDesc& desc, qvV3 from, qvV3 to, std::vector<qvDynFace> world)
    {
        qvForm* form = nullptr;
        // An EXPECT rather than an ASSERT, because a fatal assertion returns from its function and
        // cannot be used in a constructor.
        EXPECT_EQ(qv_Form_Create(desc, form), 0);
        shape.AddForm(form);
        EXPECT_EQ(qv_PhysShape_CheckCollidable(shape), 0);
        object.shape = &shape;
        object.mass = 1;
        object.inverseMass = 1;
        qv_M34_SetIdentity(object.start);
        object.start.P = from;
        qv_M34_SetIdentity(trial);
        trial.P = to;
        object.trial = &trial;
        // A marker value: the tests read angularVelocity afterwards to see whether the collision
        // call took over the next turning rate, which it does only when there are contacts.
        object.nextAngularVelocity = {0, 7, 0};
        // The cache takes its pointer and count after the move, from the vector that lives as long
        // as the Body. Resizing faces later would leave cache.faces dangling.
        faces = std::move(world);
        cache.count = int(faces.size());
        cache.faces = faces.data();
        object.faceCache = &cache;
    }
    ~Body() { shape.Clear(); }
};

qvFormDesc BoxDesc(float h)
{
    qvFormDesc d;
    d.kind = QV_FORM_ALIGNED_CUBOID;
    d.box = qvBox{{-h, -h, -h}, {h, h, h}};
    return d;
}
qvFormDesc SphereDesc(float r)
{
    qvFormDesc d;
    d.kind = QV_FORM_SPHERE;
    d.radius = r;
    return d;
}

TEST(PhysWorldColl, BoxDroppedFlatOnTheFloor)
{
    Body b(BoxDesc(0.5f), {0, 1, 0}, {0, 0.25f, 0}, Floor());
    qvPhysContact contacts[QV_PHYS_CONTACT_CAPACITY];
    const qvPhysCollisionContext context;
    // The group starts at slot 8 instead of 0, so the loop below also proves that the start index
    // is honoured: the four bottom corners land in slots 8 to 11.
    const int group = qv_PhysWorldColl_Collide(b.object, 8, contacts, context);
    EXPECT_EQ(group, 4);
    for (int i = 8; i < 12; ++i) {
        EXPECT_EQ(contacts[i].kind, QV_CONTACT_WORLD_POINT);
        EXPECT_NEAR(contacts[i].fraction, 0.5f / 0.75f, 1e-5f); // the bottom falls 0.5 of 0.75
        EXPECT_EQ(contacts[i].bodyA, &b.object);
        EXPECT_EQ(contacts[i].bodyB, nullptr);
        EXPECT_NE(contacts[i].face, nullptr);
        EXPECT_FLOAT_EQ(contacts[i].normalA.y, 1);
        // The point on body A is relative to the body's centre, not a world position: the bottom
        // lies at world height 0 at the touch, yet the value is -0.5.
        EXPECT_FLOAT_EQ(contacts[i].pointA.y, -0.5f);
    }
    EXPECT_FLOAT_EQ(b.object.angularVelocity.y, 7) << "contacts take the next turning rate";
    EXPECT_EQ(b.object.touchingWorld, 0);
}

TEST(PhysWorldColl, ManySmallFacesUnderTheBox)
{
    // More faces within reach than the culling lists (1,200 small triangles under the box, their
    // edges inner ones): the passes walk the whole cache instead, with the same contacts.
    std::vector<qvDynFace> grid;
    // 25 columns by 24 rows by 2 triangles make 1,200. With cells of 0.048 the grid spans -0.6 to
    // 0.6 in x and -0.6 to 0.552 in z, which still reaches past the box's sides at 0.5, so its
    // four bottom corners land on faces.
    const int cells = 25;
    const float size = 1.2f / cells;
    for (int i = 0; i < cells; ++i)
        for (int k = 0; k < cells - 1; ++k) {
            const float x = -0.6f + i * size, z = -0.6f + k * size;
            grid.push_back(Face({x, 0, z}, {x + size, 0, z + size}, {x + size, 0, z}, QV_FACE_EDGE01_OFF | QV_FACE_EDGE12_OFF | QV_FACE_EDGE20_OFF));
            grid.push_back(Face({x, 0, z}, {x, 0, z + size}, {x + size, 0, z + size}, QV_FACE_EDGE01_OFF | QV_FACE_EDGE12_OFF | QV_FACE_EDGE20_OFF));
        }
    // The test means something only while the grid exceeds the culling limit; if that constant is
    // raised, this stops the test instead of letting it pass on the ordinary path.
    ASSERT_GT(int(grid.size()), QV_PHYS_WORLD_KEPT_FACES);
    Body b(BoxDesc(0.5f), {0, 1, 0}, {0, 0.25f, 0}, grid);
    qvPhysContact contacts[8];
    const qvPhysCollisionContext context;
    EXPECT_EQ(qv_PhysWorldColl_Collide(b.object, 0, contacts, context), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(contacts[i].kind, QV_CONTACT_WORLD_POINT);
        EXPECT_NEAR(contacts[i].fraction, 0.5f / 0.75f, 1e-5f);
    }
}

TEST(PhysWorldColl, SlotLimitAndNothingToHit)
{
    qvPhysContact contacts[QV_PHYS_CONTACT_CAPACITY];
    const qvPhysCollisionContext context;
    {
        Body b(BoxDesc(0.5f), {0, 1, 0}, {0, 0.25f, 0}, Floor());
        // A group of four from slot 252 ends at 255 and is written. The same drop from slot 253
        // would need slot 256, and the call returns 0 rather than a shortened group.
        EXPECT_EQ(qv_PhysWorldColl_Collide(b.object, 252, contacts, context), 4);
    }
    {
        Body b(BoxDesc(0.5f), {0, 1, 0}, {0, 0.25f, 0}, Floor());
        EXPECT_EQ(qv_PhysWorldColl_Collide(b.object, 253, contacts, context), 0);
    }
    {
        // High above the floor: no contacts, the turning rate stays.
        Body b(BoxDesc(0.5f), {0, 5, 0}, {0, 4, 0}, Floor());
        // Differs from the marker {0, 7, 0} in x, so x staying 1 shows that the next turning rate
        // was not copied.
        b.object.angularVelocity = {1, 2, 3};
        EXPECT_EQ(qv_PhysWorldColl_Collide(b.object, 0, contacts, context), 0);
        EXPECT_FLOAT_EQ(b.object.angularVelocity.x, 1);
    }
    {
        // Every face ignored.
        std::vector<qvDynFace> floor = Floor();
        for (qvDynFace& f : floor) f.flags |= QV_FACE_IGNORED;
        Body b(BoxDesc(0.5f), {0, 1, 0}, {0, -0.5f, 0}, floor);
        EXPECT_EQ(qv_PhysWorldColl_Collide(b.object, 0, contacts, context), 0);
    }
    {
        // Above the level while every face lies below it.
        Body b(BoxDesc(0.5f), {0, 1, 0}, {0, 0.25f, 0}, Floor());
        b.object.flags |= QV_PHYS_LEVEL_APPLIES;
        // The level comes out as offset plus base, 0.25 + 0.25 = 0.5. The body's lowest height of
        // 0.6 is above it and the floor at 0 is below it, so the floor cannot be hit.
        b.object.levelOffset = 0.25f;
        b.object.levelBase = 0.25f;
        b.object.lowestHeight = 0.6f;
        qvPhysCollisionContext level;
        qv_PhysWorldColl_MarkFacesBelowLevel(b.object, level);
        EXPECT_FLOAT_EQ(level.level, 0.5f);
        EXPECT_TRUE(level.allBelow);
        // The marking writes into the cached faces themselves, which are the Body's own vector, so
        // it has to run before the collision call that is given the same context.
        EXPECT_TRUE(b.faces[0].flags & QV_FACE_BELOW_LEVEL);
        EXPECT_EQ(qv_PhysWorldColl_Collide(b.object, 0, contacts, level), 0);
        // A zero offset turns the level off altogether: the level becomes 0, not the 0.25 that the
        // base alone would give, and the drop finds its four contacts again on the faces marked
        // before.
        b.object.levelOffset = 0;
        qv_PhysWorldColl_MarkFacesBelowLevel(b.object, level);
        EXPECT_FLOAT_EQ(level.level, 0);
        EXPECT_EQ(qv_PhysWorldColl_Collide(b.object, 0, contacts, level), 4);
    }
}

TEST(PhysWorldColl, SpheresAgainstFacesAndEdges)
{
    qvPhysContact contacts[QV_PHYS_CONTACT_CAPACITY];
    const qvPhysCollisionContext context;
    struct Case {
        const char* what;
        std::vector<qvDynFace> faces;
        qvV3 from, to;
        int count, kind;
        float fraction;
        qvV3 normal;
    };
    // With radius 1 the first sphere touches when its centre reaches height 1, (3 - 1) / 4 = 0.5
    // of the way. The second rises 2 and its top, starting at 1, meets the face at 2 after (2 - 1)
    // / 2 = 0.5. In the edge rows the sphere passes beside the triangle's corner at the origin,
    // where edges 1-2 and 2-0 meet, so both must be switched off for the contact to vanish.
    const Case cases[] = {
        {"falling onto the floor", Floor(), {0, 3, 0}, {0, -1, 0}, 1, QV_CONTACT_WORLD_SPHERE_FACE, 0.5f, {0, 1, 0}},
        {"a double-sided face from behind", {Face({-10, 2, -10}, {-10, 2, 30}, {30, 2, -10}, QV_FACE_DOUBLE_SIDED)}, {0, 0, 0}, {0, 2, 0}, 1, QV_CONTACT_WORLD_SPHERE_FACE, 0.5f, {0, -1, 0}},
        {"a one-sided face from behind", {Face({-10, 2, -10}, {-10, 2, 30}, {30, 2, -10})}, {0, 0, 0}, {0, 2, 0}, 0, 0, 0, {}},
        {"onto a face edge", {Face({-10, 0, -10}, {-10, 0, 10}, {0, 0, 0})}, {1, 3, 0}, {1, -1, 0}, 1, QV_CONTACT_WORLD_SPHERE_EDGE, 0, {}},
        {"onto a face edge that is not collidable", {Face({-10, 0, -10}, {-10, 0, 10}, {0, 0, 0}, QV_FACE_EDGE12_OFF | QV_FACE_EDGE20_OFF)}, {1, 3, 0}, {1, -1, 0}, 0, 0, 0, {}},
        {"into a corner of floor and wall", {Floor()[0], Floor()[1], Face({1, -10, -10}, {1, 10, 10}, {1, 10, -10}), Face({1, -10, -10}, {1, -10, 10}, {1, 10, 10})}, {0.2f, 1.5f, 0}, {0.8f, 0.2f, 0}, 1, -1, 0, {}},
    };
    for (const Case& c : cases) {
        Body b(SphereDesc(1), c.from, c.to, c.faces);
        const int group = qv_PhysWorldColl_Collide(b.object, 0, contacts, context);
        EXPECT_EQ(group, c.count) << c.what;
        // The contact array is shared by the cases, so with no contacts slot 0 may still hold an
        // earlier case's result. A kind of -1 marks a row where only the number of contacts is
        // compared.
        if (group == 0 || c.kind < 0) continue;
        EXPECT_EQ(contacts[0].kind, c.kind) << c.what;
        // The edge row leaves its fraction and normal at zero as unused fields, so they are
        // compared for face contacts only.
        if (c.kind == QV_CONTACT_WORLD_SPHERE_FACE) {
            EXPECT_NEAR(contacts[0].fraction, c.fraction, 1e-5f) << c.what;
            EXPECT_FLOAT_EQ(contacts[0].normalA.y, c.normal.y) << c.what;
        }
    }
}

TEST(PhysWorldColl, RoundedBoxOnASlope)
{
    // A slope of 20 degrees through the origin; an upright rounded cube falls straight onto it,
    // its lowest rounded corner first.
    const float s = std::sin(0.34906585f), c = std::cos(0.34906585f);
    std::vector<qvDynFace> slope = {Face({-10 * c, -10 * s, -10}, {-10 * c, -10 * s, 10}, {10 * c, 10 * s, 0})};
    std::vector<qvV3> points;
    // The three low bits of i choose the signs of x, y and z, which gives the cube's eight
    // corners. The descriptor takes the vector's data pointer only after this loop, since growing
    // the vector may move its storage.
    for (int i = 0; i < 8; ++i) points.push_back(qvV3{(i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f});
    qvFormDesc d;
    d.kind = QV_FORM_ROUNDED_POLYHEDRON;
    d.points = points.data();
    d.pointCount = 8;
    d.radius = 0.1f;
    Body b(d, {0, 2, 0}, {0, 0, 0}, slope);
    qvPhysContact contacts[8];
    const qvPhysCollisionContext context;
    ASSERT_GE(qv_PhysWorldColl_Collide(b.object, 0, contacts, context), 1);
    // Measured along the slope's normal (-s, c, 0): the centre starts 2c from the plane, and the
    // cube reaches 0.5 (s + c) towards it plus the rounding of 0.1. The whole fall closes 2c, so
    // the fraction is about 1.139 / 1.879 = 0.606.
    const float gap = 2 * c - (0.5f * (s + c) + 0.1f);
    EXPECT_EQ(contacts[0].kind, QV_CONTACT_WORLD_SPHERE_FACE);
    EXPECT_NEAR(contacts[0].fraction, gap / (2 * c), 1e-4f);
    EXPECT_NEAR(contacts[0].normalA.x, -s, 1e-4f);
    EXPECT_NEAR(contacts[0].normalA.y, c, 1e-4f);
}

TEST(PhysWorldColl, CapsuleAcrossAFaceEdge)
{
    // A capsule lying along x falls onto the ridge of a slope that runs along z under its middle.
    qvFormDesc d;
    d.kind = QV_FORM_TICTAC;
    d.ends[0] = {-1, 0, 0};
    d.ends[1] = {1, 0, 0};
    d.radius = 0.25f;
    // Edge 0-1 of this face is the ridge, which is why faceEdge is expected to be 0. The capsule's
    // underside starts at 1 - 0.25 = 0.75 and the fall is 1.5, so it touches at 0.5.
    Body b(d, {0, 1, 0}, {0, -0.5f, 0}, {Face({0, 0, 5}, {0, 0, -5}, {-3, -3, 0})});
    qvPhysContact contacts[8];
    const qvPhysCollisionContext context;
    ASSERT_GE(qv_PhysWorldColl_Collide(b.object, 0, contacts, context), 1);
    EXPECT_EQ(contacts[0].kind, QV_CONTACT_WORLD_SPHERE_EDGE);
    EXPECT_NEAR(contacts[0].fraction, 0.5f, 1e-4f);
    EXPECT_NEAR(contacts[0].normalA.y, 1, 1e-4f);
    EXPECT_NEAR(contacts[0].pointA.y, -0.25f, 1e-4f);
    EXPECT_EQ(contacts[0].faceEdge, 0);
}

// A three-sided spike with its tip at the origin, faces outward and upward.
std::vector<qvDynFace> Spike()
{
    const qvV3 tip{0, 0, 0}, b0{0.4f, -3, 3}, b1{-2.6f, -3, -1.5f}, b2{2.6f, -3, -1.8f};
    // Builds the face once to see which way it looks and, if the normal points down, again with
    // two corners swapped. The spike's corners can then be listed in either order, though a swap
    // also renumbers that face's edges.
    auto up = [](qvV3 a, qvV3 b, qvV3 c) {
        qvDynFace f = Face(a, b, c);
        return f.n.y > 0 ? f : Face(a, c, b);
    };
    return {up(tip, b0, b1), up(tip, b1, b2), up(tip, b2, b0)};
}

TEST(PhysWorldColl, RoundedEdgesMeetAWorldTip)
{
    // A capsule lying along x and a rounded prism with a bottom edge along z fall onto the tip of
    // a spike: the tip meets the middle of a rounded edge, far from any end or face, so only the
    // sweep of the world's corners against the turning edge finds it.
    const float h = 0.70710678f;
    std::vector<qvV3> prism;
    // A unit square standing on its corner, drawn out along z: h is half its diagonal, so one edge
    // lies at the bottom at -h. The rounding adds 0.1, which puts the lowest surface point about
    // 0.807 below the centre.
    for (float z : {-0.5f, 0.5f})
        for (qvV3 p : {qvV3{0, -h, z}, qvV3{h, 0, z}, qvV3{0, h, z}, qvV3{-h, 0, z}}) prism.push_back(p);
    qvFormDesc capsule;
    capsule.kind = QV_FORM_TICTAC;
    capsule.ends[0] = {-1, 0, 0};
    capsule.ends[1] = {1, 0, 0};
    capsule.radius = 0.25f;
    qvFormDesc rounded;
    rounded.kind = QV_FORM_ROUNDED_POLYHEDRON;
    rounded.points = prism.data();
    rounded.pointCount = int(prism.size());
    rounded.radius = 0.1f;
    struct Case {
        const char* what;
        const qvFormDesc* desc;
        float from, to, lowest; // heights of the centre; the lowest surface point below it
    } const cases[] = {
        {"capsule", &capsule, 1, -0.5f, 0.25f},
        {"rounded prism", &rounded, 2, 0, h + 0.1f},
    };
    for (const Case& c : cases) {
        Body b(*c.desc, {0, c.from, 0}, {0, c.to, 0}, Spike());
        qvPhysContact contacts[8];
        const qvPhysCollisionContext context;
        ASSERT_GE(qv_PhysWorldColl_Collide(b.object, 0, contacts, context), 1) << c.what;
        EXPECT_EQ(contacts[0].kind, QV_CONTACT_WORLD_VERTEX) << c.what;
        // The corner sweep's skin grows with the step, 0.01 by its end: the tip is met when the
        // gap is 0.01 t.
        EXPECT_NEAR(contacts[0].fraction, (c.from - c.lowest) / (c.from - c.to + QV_PHYS_SKIN), 1e-4f) << c.what;
        EXPECT_NEAR(contacts[0].normalA.y, 1, 1e-4f) << c.what;
        EXPECT_NEAR(contacts[0].pointA.x, 0, 1e-4f) << c.what;
        // The point lies on the rounded surface itself, without the skin of the sweep.
        EXPECT_NEAR(contacts[0].pointA.y, -c.lowest, 1e-3f) << c.what;
        EXPECT_NEAR(contacts[0].pointB.y, 0, 1e-6f) << c.what << ": the tip";
        EXPECT_NE(contacts[0].face, nullptr) << c.what;
    }
}

TEST(PhysWorldColl, WorldVertexTouchingAtTheEnd)
{
    // A spike whose tip ends the step 0.005 under the box: the vertex contact sorts after every
    // contact of the box's own features, at 1 + 10.
    const std::vector<qvDynFace> spike = {Face({0, 0.5f, 0}, {-1, -2, 0.3f}, {1, -2, -0.3f}, QV_FACE_EDGE12_OFF)};
    Body b(BoxDesc(0.5f), {0, 1.5f, 0}, {0, 1.005f, 0}, spike);
    // The tip ends the step just outside the box, 0.005 below its bottom at 0.505, and this flag
    // goes with keeping such a vertex. The next test, whose tip ends inside the box, does without
    // it.
    b.object.flags2 |= QV_PHYS2_KEEP_OUTSIDE_VERTICES;
    qvPhysContact contacts[8];
    const qvPhysCollisionContext context;
    ASSERT_GE(qv_PhysWorldColl_Collide(b.object, 0, contacts, context), 1);
    EXPECT_EQ(contacts[0].kind, QV_CONTACT_WORLD_VERTEX);
    EXPECT_FLOAT_EQ(contacts[0].fraction, 11);
    EXPECT_FLOAT_EQ(contacts[0].normalA.y, 1) << "into the form";
}

TEST(PhysWorldColl, WorldVertexPokingIntoAFace)
{
    // The spike's tip pokes 0.1 into the falling box's bottom face, far from its edges and
    // corners: only the tip, as a world vertex, meets the box (at 10 plus its fraction).
    const std::vector<qvDynFace> spike = {Face({0, 0.5f, 0}, {-1, -2, 0.3f}, {1, -2, -0.3f}, QV_FACE_EDGE12_OFF)};
    Body b(BoxDesc(0.5f), {0, 1.5f, 0}, {0, 0.9f, 0}, spike);
    qvPhysContact contacts[8];
    // The count returned by the call is not used here. Slots are filled beforehand with the empty
    // mark, so the loop below can stop at the first one that was not written.
    for (qvPhysContact& c : contacts) c.fraction = QV_PHYS_WORLD_EMPTY;
    const qvPhysCollisionContext context;
    qv_PhysWorldColl_Collide(b.object, 0, contacts, context);
    bool tip = false;
    for (int i = 0; i < 4 && contacts[i].fraction < QV_PHYS_WORLD_EMPTY; ++i)
        if (contacts[i].kind == QV_CONTACT_WORLD_VERTEX) {
            tip = true;
            // The bottom falls from 1.0 to 0.4 and passes the tip at 0.5 after 0.5 of 0.6, about
            // 0.833. World vertices carry 10 on top, so the slot holds about 10.833.
            EXPECT_NEAR(contacts[i].fraction, 10 + 0.5f / 0.6f, 1e-4f);
            EXPECT_FLOAT_EQ(contacts[i].normalA.y, 1) << "into the form";
        }
    EXPECT_TRUE(tip);
}

TEST(PhysWorldColl, ContactListMergesAndSuppresses)
{
    qvForm* form = nullptr;
    ASSERT_EQ(qv_Form_Create(BoxDesc(1), form), 0);
    qvShape shape;
    shape.AddForm(form);
    struct Add {
        float fraction;
        qvV3 point, normal;
    };
    struct Case {
        const char* what;
        uint32_t flags;
        uint8_t flags2;
        int anchorKind;
        std::vector<Add> adds;
        std::vector<float> fractions; // what stays, in order
    };
    const qvV3 up{0, 1, 0}, down{0, -1, 0}, tilted{0, 0.5f, 0.8660254f};
    // Two orders are at work: slots are sorted by the stored fraction, but a world corner competes
    // for a place by its fraction less 10. With 0.1 to 0.4 in the list, 10.25 counts as 0.25 and
    // pushes out 0.4, yet is stored last; 10.5 counts as 0.5 and is itself dropped. The merging
    // rows use the same rule, so 10.3 beats 0.5 at the same place.
    const Case cases[] = {
        {"0.02 apart, same normal: the earlier stays", 0, 0, 0, {{0.5f, {0.5f, 0, 0}, up}, {0.3f, {0.52f, 0, 0}, up}}, {0.3f}},
        {"0.02 apart, same normal, later: dropped", 0, 0, 0, {{0.3f, {0.5f, 0, 0}, up}, {0.5f, {0.52f, 0, 0}, up}}, {0.3f}},
        {"normals 60 degrees apart both stay", 0, 0, 0, {{0.5f, {0.5f, 0, 0}, up}, {0.3f, {0.52f, 0, 0}, tilted}}, {0.3f, 0.5f}},
        {"0.05 apart, opposite normals merge", 0, 0, 0, {{0.5f, {0.5f, 0, 0}, up}, {0.3f, {0.55f, 0, 0}, down}}, {0.3f}},
        {"a fifth earlier contact pushes the last out", 0, 0, 0, {{0.1f, {-0.9f, 0, 0}, up}, {0.2f, {-0.3f, 0, 0}, up}, {0.3f, {0.3f, 0, 0}, up}, {0.4f, {0.9f, 0, 0}, up}, {0.15f, {0, 0, 0.9f}, up}}, {0.1f, 0.15f, 0.2f, 0.3f}},
        {"a fifth later contact is dropped", 0, 0, 0, {{0.1f, {-0.9f, 0, 0}, up}, {0.2f, {-0.3f, 0, 0}, up}, {0.3f, {0.3f, 0, 0}, up}, {0.4f, {0.9f, 0, 0}, up}, {0.5f, {0, 0, 0.9f}, up}}, {0.1f, 0.2f, 0.3f, 0.4f}},
        // A world corner's fraction carries 10: it sorts last but keeps its place by its meeting.
        {"a corner met first survives four later contacts", 0, 0, 0, {{10.05f, {0, 0.5f, 0}, down}, {0.1f, {-0.9f, 0, 0}, up}, {0.2f, {-0.3f, 0, 0}, up}, {0.3f, {0.3f, 0, 0}, up}, {0.4f, {0.9f, 0, 0}, up}}, {0.1f, 0.2f, 0.3f, 10.05f}},
        {"a corner met first takes the latest slot of a full list", 0, 0, 0, {{0.1f, {-0.9f, 0, 0}, up}, {0.2f, {-0.3f, 0, 0}, up}, {0.3f, {0.3f, 0, 0}, up}, {0.4f, {0.9f, 0, 0}, up}, {10.25f, {0, 0.5f, 0}, down}}, {0.1f, 0.2f, 0.3f, 10.25f}},
        {"a corner met last is dropped from a full list", 0, 0, 0, {{0.1f, {-0.9f, 0, 0}, up}, {0.2f, {-0.3f, 0, 0}, up}, {0.3f, {0.3f, 0, 0}, up}, {0.4f, {0.9f, 0, 0}, up}, {10.5f, {0, 0.5f, 0}, down}}, {0.1f, 0.2f, 0.3f, 0.4f}},
        {"a corner met before an edge contact at its place replaces it", 0, 0, 0, {{0.5f, {0.5f, 0, 0}, up}, {10.3f, {0.52f, 0, 0}, down}}, {10.3f}},
        {"an edge contact after a corner at its place is dropped", 0, 0, 0, {{10.3f, {0.52f, 0, 0}, down}, {0.5f, {0.5f, 0, 0}, up}}, {10.3f}},
        {"near a point anchor: dropped", 0, 0, 3, {{0.5f, {0.05f, 0, 0}, up}}, {}},
        {"near a point anchor without suppression: kept", 0, QV_PHYS2_NO_ANCHOR_SUPPRESSION, 3, {{0.5f, {0.05f, 0, 0}, up}}, {0.5f}},
        {"along an axis anchor's axis: kept", 0, 0, 2, {{0.5f, {0.05f, 0, 0}, up}}, {0.5f}},
        {"across an axis anchor's axis: dropped", 0, 0, 2, {{0.5f, {0.05f, 0, 0}, {1, 0, 0}}}, {}},
        {"near the centre of a fixed body: dropped", QV_PHYS_NO_TRANSLATE, 0, 0, {{0.5f, {0.05f, 0, 0}, up}}, {}},
    };
    for (const Case& c : cases) {
        qvPhysicsObject o;
        o.shape = &shape;
        o.flags = c.flags;
        o.flags2 = c.flags2;
        qv_M34_SetIdentity(o.start);
        qvPhysAnchor anchor;
        anchor.kind = uint8_t(c.anchorKind);
        anchor.axis = {0, 1, 0};
        // Kind 0 stands for no anchor in the table, so the pointer is then left unset.
        if (c.anchorKind) o.anchor = &anchor;
        qvPhysContact slots[4];
        // A new call for each case, so its count starts afresh. The contacts are added in the
        // row's order, which matters because several rows differ only in which one comes first.
        qvPhysWorldCall call;
        call.object = &o;
        call.slots = slots;
        call.form = form;
        for (const Add& a : c.adds) qv_PhysWorldColl_AddContact(call, a.fraction, a.point, a.normal, 1, nullptr, nullptr);
        // Fatal on purpose: with a wrong count the loop below could read past the end of the
        // expected fractions.
        ASSERT_EQ(call.count, int(c.fractions.size())) << c.what;
        for (int i = 0; i < call.count; ++i) EXPECT_FLOAT_EQ(slots[i].fraction, c.fractions[size_t(i)]) << c.what;
    }
    shape.Clear();
}

TEST(PhysWorldColl, NotANumberIsReportedOnce)
{
    const std::string path = testing::TempDir() + "physics_maths_error.txt";
    std::remove(path.c_str());
    ASSERT_TRUE(qv_ScriptLog_SetPath(path.c_str()));
    // The report is given once per latch, so an earlier error in the same process would otherwise
    // keep this one from being written.
    qv_Phys_ResetMathsErrorLatch();
    qvPhysOwner owner{"crate"};
    qvPhysicsObject o;
    o.owner = &owner;
    qvPhysContact slots[4];
    qvPhysWorldCall call;
    call.object = &o;
    call.slots = slots;
    const float nan = std::nanf("");
    EXPECT_EQ(qv_PhysWorldColl_AddContact(call, nan, {}, {0, 1, 0}, 3, nullptr, nullptr), 0);
    // A fraction of 250 is refused like the not-a-number, without taking a slot: the valid contact
    // that follows is the first to be counted.
    EXPECT_EQ(qv_PhysWorldColl_AddContact(call, 250.0f, {}, {0, 1, 0}, 3, nullptr, nullptr), 0);
    EXPECT_EQ(qv_PhysWorldColl_AddContact(call, 0.5f, {}, {0, 1, 0}, 3, nullptr, nullptr), 1);
    // The log has to be closed before it is read back, so that its lines are in the file.
    qv_ScriptLog_Close();
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // Three lines make up one report. Two contacts were refused, so a second report would show
    // here as extra lines.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Maths Error 1");
    EXPECT_EQ(lines[1], "o1=crate o2=world");
    EXPECT_EQ(lines[2].rfind("Fraction nan Type 3", 0), 0u) << lines[2];
    qv_ScriptLog_SetPath(nullptr);
}

TEST(PhysWorldColl, ShapesThatCannotCollideAreRefused)
{
    qvShape shape;
    qvFormDesc half;
    half.kind = QV_FORM_HALF_SPACE;
    qvForm* form = nullptr;
    ASSERT_EQ(qv_Form_Create(half, form), 0);
    shape.AddForm(form);
    EXPECT_EQ(qv_PhysShape_CheckCollidable(shape), 194);
    shape.Clear();
    // A single sphere of this kind passes the check in the tests above, so it is the number of
    // forms, 33, that brings the refusal here.
    for (int i = 0; i < 33; ++i) {
        ASSERT_EQ(qv_Form_Create(SphereDesc(1), form), 0);
        shape.AddForm(form);
    }
    EXPECT_EQ(qv_PhysShape_CheckCollidable(shape), 194);
    shape.Clear();
}

TEST(PhysWorldColl, EnergyOfARing)
{
    qvPhysicsObject a, b, child;
    a.mass = 2;
    a.velocity = {1, 0, 0};
    a.inertia = {1, 1, 1};
    a.angularVelocity = {0, 2, 0};
    b.mass = 1;
    b.velocity = {0, 3, 0};
    child.mass = 1;
    child.velocity = {5, 0, 0};
    child.flags = QV_PHYS_PARENT_ANCHOR; // its mass counts, its energy does not
    // The ring must close on itself, a to b and back to a. The child hangs off b and is reached
    // only through firstChild.
    a.nextInRing = &b;
    b.nextInRing = &a;
    b.firstChild = &child;
    // Energy is summed without the usual half: 1 x 2² = 4 for a's turning, 2 x 1² = 2 for its
    // motion and 1 x 3² = 9 for b. The masses are 2 + 1 + 1 = 4 with the child, giving 3.75;
    // counting the child's 25 as well would give 10.
    EXPECT_FLOAT_EQ(qv_Phys_AssemblyEnergyPerMass(a), (4 + 2 + 9) / 4.0f);
}

} // namespace
