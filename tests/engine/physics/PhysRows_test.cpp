// Rows of joints and trees, merging, one-sided and welded rows, limits, the response matrix,
// targets, impulses and tree edges.
#include "PhysScene.h"

#include "engine/physics/PhysLimit.h"
#include "engine/system/FatalError.h"

#include <gtest/gtest.h>

#include <random>

using namespace physscene;

namespace {

// Builds a body with a diagonal inertia and an unrotated start matrix. The inverses are plain
// divisions, so the mass and all three inertia components must be non-zero.
qvPhysicsObject MakeBody(float mass, qvV3 inertia, qvV3 position)
{
    qvPhysicsObject o;
    o.mass = mass;
    o.inverseMass = 1 / mass;
    o.inertia = inertia;
    o.inverseInertia = {1 / inertia.x, 1 / inertia.y, 1 / inertia.z};
    qv_M34_SetIdentity(o.start);
    o.start.P = position;
    return o;
}

// A direction of b's frame in a's frame.
qvV3 BToAForTest(const qvPhysicsObject& a, const qvPhysicsObject& b, const qvV3& v) { return LocalDir(a.start, WorldDir(b.start, v)); }

} // namespace

TEST(PhysRows, JointKindsCountAndBuild)
{
    EXPECT_EQ(qv_PhysRows_CountForKind(QV_JOINT_HINGE), 5);
    EXPECT_EQ(qv_PhysRows_CountForKind(QV_JOINT_HINGE_EDGE), 2);
    EXPECT_EQ(qv_PhysRows_CountForKind(QV_JOINT_FIXED), 6);
    qvPhysicsObject parent = MakeBody(2, {1, 1, 1}, {0, 0, 0}), child = MakeBody(1, {1, 1, 1}, {1, 0, 0});
    // The tree is linked both ways, parent to child and child to parent. The second half of the
    // test hangs a third body below the same child.
    child.parent = &parent;
    parent.firstChild = &child;
    qvPhysicsJoint j;
    j.kind = QV_JOINT_HINGE;
    j.childAnchor = {-0.5f, 0, 0};
    j.parentAnchor = {0.5f, 0, 0};
    j.angularAxis1 = {1, 0, 0};
    j.angularAxis2 = {0, 1, 0};
    qvPhysConstraintRow rows[8];
    const int n = qv_PhysRows_FromJoint(j, &child, &parent, rows);
    ASSERT_EQ(n, 5);
    // The first row of a group holds the number of rows that follow it, and the others hold 0: a
    // group of three, then a group of two, makes the hinge's five rows.
    const int followers[] = {2, 0, 0, 1, 0};
    const int kinds[] = {32, 32, 32, 96, 96};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(rows[i].groupFollowers, followers[i]) << i;
        EXPECT_EQ(rows[i].kind, kinds[i]) << i;
    }
    // Only angularAxis2 has a y component here, so y = 1 shows which of the two axes the first
    // angular row took.
    EXPECT_EQ(rows[3].normalB.y, 1.0f) << "angular axis 2 first";

    // A hinge with a point becomes a row hinge under an ancestor that already has an edge.
    qvPhysicsObject grand = MakeBody(1, {1, 1, 1}, {2, 0, 0});
    qvPhysicsJoint edge1, edge2;
    edge1.kind = edge2.kind = QV_JOINT_HINGE_EDGE;
    child.jointToParent = &edge1;
    child.firstChild = &grand;
    grand.parent = &child;
    grand.jointToParent = &edge2;
    qvPhysStep step;
    // The child's joint stays an edge and counts 2 rows, while the grandchild's is turned into a
    // full hinge and counts 5. The call writes the new kind into the joint itself, so a later call
    // sees the changed joint.
    EXPECT_EQ(qv_PhysRows_AssignEffectiveBodies(step, &parent, &parent), 2 + 5);
    EXPECT_EQ(edge1.kind, QV_JOINT_HINGE_EDGE);
    EXPECT_EQ(edge2.kind, QV_JOINT_HINGE) << "the changed code stays";
}

TEST(PhysRows, MergeOneSidedAndWelded)
{
    qvPhysicsObject a = MakeBody(1, {1, 1, 1}, {0, 0, 0}), b = MakeBody(1, {1, 1, 1}, {0, 1, 0});
    static qvPhysConstraintRow list[QV_PHYS_ROW_BUFFER], source[3];
    // The arrays are static and keep their contents if the test runs again, so the first row is
    // cleared and the other two are copied from it.
    source[0] = {};
    source[0].bodyA = &a;
    source[0].bodyB = &b;
    source[0].kind = QV_ROW_LINEAR;
    source[0].normalA = {0, 1, 0};
    source[1] = source[0];
    // A unit vector whose dot product with (0, 1, 0) is -0.999, about 2.6 degrees from exactly
    // opposite. Merging therefore has to accept nearly opposite directions, not just exact ones.
    source[1].normalA = {0, -0.999f, 0.0447f};
    source[2] = source[0];
    source[2].normalA = {1, 0, 0};
    int n = qv_PhysRows_Merge(1, source, list, 0);
    n = qv_PhysRows_Merge(2, source + 1, list, n);
    EXPECT_EQ(n, 2) << "the opposite row is merged away, the one at 90 degrees kept";
    // With the list already full the count comes back unchanged, so none of the three rows is
    // appended past the end of the buffer.
    EXPECT_EQ(qv_PhysRows_Merge(3, source, list, QV_PHYS_ROW_BUFFER), QV_PHYS_ROW_BUFFER);

    qvPhysConstraintRow r = source[2];
    r.pointA = {1, 2, 3};
    r.pointB = {4, 5, 6};
    r.normalB = {0, 0, 1};
    a.flags |= QV_PHYS_IMMOVABLE_IN_CONTACTS;
    // Body a is flagged immovable, so the sides are swapped to put the movable body first. The old
    // B side becomes A with its normal negated: (0, 0, 1) turns into z = -1, and pointA.x becomes
    // the old pointB.x, 4.
    qv_PhysRows_MakeOneSided(&r, 1);
    EXPECT_EQ(r.bodyA, &b);
    EXPECT_EQ(r.bodyB, &a);
    EXPECT_EQ(r.kind, QV_ROW_ONE_SIDED);
    EXPECT_EQ(r.normalA.z, -1.0f);
    EXPECT_EQ(r.pointA.x, 4.0f);
    EXPECT_EQ(r.normalB.z, 0.0f);

    // Welded rows go to the effective ancestor for the solve and come back bit for bit.
    qvPhysicsObject w = MakeBody(1, {1, 1, 1}, {0.3f, 0.7f, -0.2f});
    // The position is written again after the rotation, so it holds whatever the rotation call
    // does to the matrix. The odd angle and offsets make the change of frame inexact in floats.
    qv_M34_SetRotY(33, w.start);
    w.start.P = {0.3f, 0.7f, -0.2f};
    w.flags |= QV_PHYS_WELDED;
    w.effective = &b;
    w.centreOfMass = {0.1f, 0, 0};
    qvPhysConstraintRow rows[2] = {source[0], source[2]};
    rows[0].bodyA = &w;
    rows[0].pointA = {0.2f, 0.1f, 0.3f};
    const qvPhysConstraintRow before[2] = {rows[0], rows[1]};
    qvPhysConstraintRow keep[2];
    qv_PhysRows_RemapWelded(2, rows, keep);
    EXPECT_EQ(rows[0].bodyA, &b);
    qv_PhysRows_RestoreWelded(2, rows, keep);
    // The bytes are compared because transforming the point back would leave rounding differences.
    // The restore has to use the values saved in keep.
    EXPECT_EQ(std::memcmp(&rows[0].pointA, &before[0].pointA, sizeof(qvV3)), 0);
    EXPECT_EQ(std::memcmp(&rows[0].normalA, &before[0].normalA, sizeof(qvV3)), 0);
    EXPECT_EQ(rows[0].bodyA, &w);
}

// Small row lists are built by walking every earlier row, large ones through the rows of each
// body; a large list built in two parts (rows 0-59, then 60 on) gives the same matrix.
TEST(PhysRows, MatrixMatchesJWJt)
{
    struct Case {
        // A split of 0 builds the matrix in one call. The last case builds rows 0 to 59 first and
        // continues from row 60, with only 7 bodies, so later rows share bodies with many rows of
        // the first part.
        int rows, bodies, split;
    } cases[] = {{9, 3, 0}, {120, 40, 0}, {100, 7, 60}};
    for (const Case& c : cases) {
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> u(-1, 1);
        // Rows keep pointers into this vector, so all bodies are added before the first row is
        // made; growing it afterwards would move them.
        std::vector<qvPhysicsObject> bodies;
        for (int k = 0; k < c.bodies; ++k) {
            bodies.push_back(MakeBody(1 + float(k % 4), {0.5f + float(k % 3), 1, 2 - 0.3f * float(k % 5)}, {float(k), 0, 0}));
            qv_M34_SetRotZ(20 * float(k), bodies.back().start);
            bodies.back().start.P = {float(k), 0, 0};
        }
        const int n = c.rows;
        std::vector<qvPhysConstraintRow> rows(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            // Near neighbours in the list share bodies, as an island's rows do.
            const int first = (i / 3) % c.bodies;
            rows[size_t(i)].bodyA = &bodies[size_t(first)];
            // Every fourth row has no second body. Otherwise the offset is 1 or 2, which with at
            // least three bodies never lands on the first body again: for i = 5 and 3 bodies, A is
            // 1 and B is (1 + 1 + 1) % 3 = 0.
            rows[size_t(i)].bodyB = i % 4 == 0 ? nullptr : &bodies[size_t((first + 1 + i % 2) % c.bodies)];
            // The kinds are spread by index. Row 4 is the first one-sided row but has no B, since
            // 4 % 4 is 0; row 13 is the first one-sided row with a second body.
            rows[size_t(i)].kind = i % 3 == 2 ? QV_ROW_ANGULAR : (i % 9 == 4 ? QV_ROW_ONE_SIDED : 1);
            rows[size_t(i)].normalA = Unit({u(rng), u(rng), u(rng)});
            rows[size_t(i)].normalB = Unit({u(rng), u(rng), u(rng)});
            rows[size_t(i)].pointA = {u(rng), u(rng), u(rng)};
            rows[size_t(i)].pointB = {u(rng), u(rng), u(rng)};
        }
        // Packed lower triangle in which row i starts at i * (i + 1) / 2. The -7 filler makes an
        // entry that was never written show up as a large error.
        std::vector<float> M(size_t(n) * size_t(n + 1) / 2, -7.0f);
        if (c.split) qv_PhysRows_BuildMatrix(rows.data(), M.data(), c.split, 0);
        // The last argument is the first row to build and the one before it the end, so this call
        // completes what the split call began.
        qv_PhysRows_BuildMatrix(rows.data(), M.data(), n, c.split);
        // J: per row, per body, 6 numbers (linear, angular in the body frame); W the inverse masses.
        auto J = [&](int i, int body, float out[6]) {
            for (int k = 0; k < 6; ++k) out[k] = 0;
            const qvPhysConstraintRow& r = rows[size_t(i)];
            const bool angular = (r.kind & QV_ROW_ANGULAR_BIT) != 0;
            auto put = [&](const qvV3& nrm, const qvV3& p, float sign) {
                const qvV3 lin = angular ? qvV3{} : nrm;
                const qvV3 ang = angular ? nrm : Cross(p, nrm);
                out[0] += sign * lin.x, out[1] += sign * lin.y, out[2] += sign * lin.z;
                out[3] += sign * ang.x, out[4] += sign * ang.y, out[5] += sign * ang.z;
            };
            if (r.bodyA == &bodies[size_t(body)]) put(r.normalA, r.pointA, 1);
            if (r.bodyB == &bodies[size_t(body)] && r.kind != QV_ROW_ONE_SIDED) put(r.normalB, r.pointB, -1);
        };
        // The same numbers seen from the side that receives the impulse: a one-sided row gives its
        // second body none, so that body has a zero column.
        auto Jcol = [&](int j, int body, float out[6]) {
            J(j, body, out);
            const qvPhysConstraintRow& r = rows[size_t(j)];
            if (r.kind == QV_ROW_ONE_SIDED && r.bodyB == &bodies[size_t(body)]) {
                for (int k = 0; k < 6; ++k) out[k] = 0;
                if (r.bodyA == &bodies[size_t(body)]) J(j, body, out);
            }
        };
        float worst = 0;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j <= i; ++j) {
                double sum = 0;
                // Sums J W J^T over the bodies. W is diagonal because the angular parts are in
                // each body's own frame, where the inertia is diagonal. Bodies that two rows do
                // not share add 0, so unrelated rows must have a zero entry.
                for (int b = 0; b < c.bodies; ++b) {
                    float ji[6], jj[6];
                    J(i, b, ji);
                    Jcol(j, b, jj);
                    const qvPhysicsObject& o = bodies[size_t(b)];
                    const float w[6] = {o.inverseMass, o.inverseMass, o.inverseMass, o.inverseInertia.x, o.inverseInertia.y, o.inverseInertia.z};
                    for (int k = 0; k < 6; ++k) sum += double(ji[k]) * w[k] * jj[k];
                }
                worst = std::fmax(worst, float(std::fabs(sum - M[size_t(i) * size_t(i + 1) / 2 + size_t(j)])));
            }
        EXPECT_LT(worst, 1e-5f) << c.rows << " rows";
    }
}

TEST(PhysRows, TargetsAndTheBoost)
{
    qvPhysicsObject a = MakeBody(1, {1, 1, 1}, {0, 0, 0});
    // The trial matrix equals the start matrix, so the body does not move during the tick and the
    // expected targets differ only through velocity and fraction.
    qvM34 next = a.start;
    a.trial = &next;
    qvPhysConstraintRow r;
    r.bodyA = &a;
    r.kind = QV_CONTACT_WORLD_POINT;
    r.normalA = {0, 1, 0};
    struct Case {
        qvV3 velocity;
        float fraction;
        float target;
    } cases[] = {
        {{0, -1, 0}, 0, 1.25f},          // an impact: shaped to 1.0, plus 0.25, no cap
        {{0.2f, 0, 0}, 1, 0.083333336f}, // a held contact sliding at 0.2
        {{0, 0, 0}, 1, 0.025f},          // a held contact at rest
    };
    for (const Case& c : cases) {
        a.localVelocity = c.velocity;
        r.fraction = c.fraction;
        float t = 0;
        qv_PhysRows_TargetLinear(t, r);
        EXPECT_FLOAT_EQ(t, c.target) << c.velocity.x << " " << c.velocity.y;
    }
    a.localVelocity = {};
    qvPhysConstraintRow ang = r;
    ang.kind = QV_ROW_ANGULAR;
    ang.fraction = 0;
    ang.depth = -0.04f;
    float t = 0;
    EXPECT_EQ(qv_PhysRows_TargetAngular(t, ang), 1);
    EXPECT_FLOAT_EQ(t, 0.501f);
    qvPhysConstraintRow fixed = r;
    fixed.kind = QV_ROW_TARGET;
    fixed.depth = 0;
    // Without depth a target row asks for nothing: the result is 0 and the target is still
    // written. t held 0.501 from the angular row, so reading 0 proves the write.
    EXPECT_EQ(qv_PhysRows_TargetLinear(t, fixed), 0);
    EXPECT_EQ(t, 0.0f);

    // A pair that keeps resting without any row needing a push: 0.25 remembered, then 0.5, 1, 2, 2.
    qvPhysStep step;
    a.localVelocity = {0, 1, 0}; // separating
    // 10.5 is a fraction of 0.5 with a marker of 10 added. The first pass takes the marker off and
    // the four later ones must leave the 0.5 alone.
    r.fraction = 10.5f;
    float targets[1];
    std::vector<float> boosts;
    for (int pass = 0; pass < 5; ++pass) {
        // The boost lives in the step, so it carries from one pass to the next: it starts at 0.25,
        // doubles, and stops growing at 2. The values are exact in binary, which is why the
        // vectors can be compared for equality.
        EXPECT_EQ(qv_PhysRows_SetTargets(step, 0, 1, targets, &r, 1), 1);
        boosts.push_back(step.boost);
    }
    EXPECT_EQ(r.fraction, 0.5f) << "the marker is removed once";
    EXPECT_EQ(boosts, (std::vector<float>{0.25f, 0.5f, 1, 2, 2}));
    EXPECT_EQ(targets[0], 2.0f);
}

// A contact made by collision asks for the change that lets its sides close their gap within the
// tick and no further: a gap the approach does not close asks for nothing, a contact at the
// tolerance stops its approach, and an overlap is undone by a share of its depth each tick.
// Pair rows measure the gap between their two points, world rows against the face's plane.
TEST(PhysRows, ContactTargetsCloseTheGapWithinTheTick)
{
    qvFormDesc d;
    d.kind = QV_FORM_SPHERE;
    d.radius = 0.5f;
    qvForm* form = nullptr;
    ASSERT_EQ(qv_Form_Create(d, form), 0);
    qvDynFace floor = Face({-9, 0, -9}, {9, 0, 9}, {9, 0, -9}, 0, 0);
    qvDynFaceCache cache;
    // The row below names this same floor object. A row whose face is not found in its body's
    // cache counts as having no face, so a copy of the face would not do here.
    cache.faces = &floor;
    cache.count = 1;
    // The tick is 0.04 and the tolerance in these numbers 0.0005. A gap of 0.02 leaves 0.0195 to
    // close, a speed of 0.4875, so an approach of 1 needs a change of 0.5125. An overlap of 0.01
    // counts as 0.0105, and a fifth of it per tick is a speed of 0.0525, added to any approach.
    struct Case {
        bool pair;
        float gap;      // between the surfaces at the start of the tick
        float approach; // closing speed
        float target;
    } cases[] = {
        {false, 0.1f, 1.0f, 0},                               // the tick closes 0.04 of 0.1: nothing
        {false, 0.02f, 1.0f, 1.0f - 0.0195f / 0.04f},         // closes to the tolerance, no further
        {false, QV_PHYS_CONTACT_TOLERANCE, 0.3923f, 0.3923f}, // resting: gravity's tick stopped
        {false, -0.01f, 0, 0.2f * 0.0105f / 0.04f},           // an overlap: a share of it per tick
        {true, 0.1f, 1.0f, 0},
        {true, 0.02f, 1.0f, 1.0f - 0.0195f / 0.04f},
        {true, -0.01f, 0.5f, 0.5f + 0.2f * 0.0105f / 0.04f},
    };
    for (const Case& c : cases) {
        // The lowest point of sphere a sits at y = gap. The top of sphere b is at y = 0, level
        // with the floor, so pair and world rows measure the same distance and can share their
        // expected values.
        qvPhysicsObject a = MakeBody(1, {1, 1, 1}, {0, 0.5f + c.gap, 0}), b = MakeBody(1, {1, 1, 1}, {0, -0.5f, 0});
        a.localVelocity = {0, -c.approach, 0};
        a.faceCache = &cache;
        qvPhysConstraintRow r;
        r.kind = c.pair ? QV_CONTACT_PAIR_SPHERE : QV_CONTACT_WORLD_SPHERE_FACE;
        r.bodyA = &a;
        r.formA = form;
        r.fraction = 0.5f;
        r.normalA = {0, 1, 0};
        r.pointA = {0, -0.5f, 0};
        if (c.pair) {
            r.bodyB = &b;
            r.formB = form;
            r.normalB = {0, 1, 0};
            r.pointB = {0, 0.5f, 0};
        } else {
            r.face = &floor;
        }
        float t = -1;
        EXPECT_EQ(qv_PhysRows_TargetLinear(t, r), 1);
        // For a gap of 0.1 the same sum is 1 - 0.0995 / 0.04 = -1.4875. A target of zero or less
        // asks for no push, so the exact negative value is left open.
        if (c.target == 0) EXPECT_LE(t, 0.0f) << c.pair << " " << c.gap;
        else EXPECT_NEAR(t, c.target, 1e-4f) << c.pair << " " << c.gap;
    }
    // The rows hold this form's address, so it is destroyed only after the last of them has been
    // used.
    qv_Form_Destroy(form);
}

// A row keeps the address of the face it was made against; once its body's cache has been
// gathered again elsewhere (grown into a new block) or no longer counts the face, the row has no
// face, so nothing reads the old block.
TEST(PhysRows, ARowHasItsFaceOnlyWhileItsCacheHoldsIt)
{
    // All faces have the same contents, so only their addresses can tell them apart. The copies in
    // moved stand for the same faces gathered into another block.
    qvDynFace faces[3] = {Face({-9, 0, -9}, {9, 0, 9}, {9, 0, -9}, 0, 0), Face({-9, 0, -9}, {9, 0, 9}, {9, 0, -9}, 0, 0),
                          Face({-9, 0, -9}, {9, 0, 9}, {9, 0, -9}, 0, 0)};
    qvDynFace moved[3] = {faces[0], faces[1], faces[2]};
    qvPhysicsObject a = MakeBody(1, {1, 1, 1}, {0, 1, 0}), b = MakeBody(1, {1, 1, 1}, {0, -1, 0});
    struct Case {
        const char* what;
        qvDynFace* cached; // the cache's faces (2 of them)
        const qvDynFace* face;
        bool pair;
        bool held;
    } cases[] = {
        {"the first cached face", faces, &faces[0], false, true},
        {"the last cached face", faces, &faces[1], false, true},
        {"a face past the cached count", faces, &faces[2], false, false},
        {"the cache gathered into another block", moved, &faces[1], false, false},
        {"an address inside a face", faces, reinterpret_cast<const qvDynFace*>(reinterpret_cast<const char*>(faces) + 4),
         false, false},
        {"a pair row", faces, nullptr, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qvDynFaceCache cache;
        cache.faces = c.cached;
        cache.count = 2;
        a.faceCache = &cache;
        qvPhysConstraintRow r;
        r.kind = c.pair ? QV_CONTACT_PAIR_SPHERE : QV_CONTACT_WORLD_SPHERE_FACE;
        r.bodyA = &a;
        if (c.pair) r.bodyB = &b;
        else r.face = c.face;
        EXPECT_EQ(qv_PhysRows_CachedFace(r), c.held ? c.face : nullptr);
    }
    qvPhysConstraintRow none;
    none.bodyA = &a;
    EXPECT_EQ(qv_PhysRows_CachedFace(none), nullptr);
}

TEST(PhysRows, ImpulsesOneSidedYieldsAndEdges)
{
    qvPhysicsObject a = MakeBody(1, {1, 1, 1}, {0, 0, 0}), b = MakeBody(1, {1, 1, 1}, {0, 1, 0});
    qvPhysStep step;
    step.counter = 3;
    qvPhysConstraintRow r;
    r.bodyA = &a;
    r.bodyB = &b;
    r.kind = QV_ROW_ONE_SIDED;
    r.normalA = {0, 1, 0};
    r.normalB = {0, 1, 0};
    float M[1];
    // ApplyOne is given the row but not the matrix, and the build comes first each time. It is
    // repeated below after the kind and the yield flag change, so the row is never applied with an
    // earlier setup.
    qv_PhysRows_BuildMatrix(&r, M, 1, 0);
    qv_PhysRows_ApplyOne(step, r, 2);
    EXPECT_FLOAT_EQ(a.velocity.y, 2);
    EXPECT_EQ(b.velocity.y, 0.0f) << "kind 12 never moves B";
    EXPECT_EQ(a.stepStamp, 3);

    r.kind = 1;
    b.yields = QV_PHYS_YIELDS;
    a.velocity = a.localVelocity = {};
    qv_PhysRows_BuildMatrix(&r, M, 1, 0);
    qv_PhysRows_ApplyOne(step, r, 2);
    EXPECT_EQ(a.velocity.y, 0.0f) << "only the yielding body changes";
    // B takes the impulse with a negative sign, so 2 on a mass of 1 gives -2. B had not moved in
    // the one-sided part, which is why only a is reset above.
    EXPECT_FLOAT_EQ(b.velocity.y, -2);

    // A tree edge: after its solve the edge's relative velocity is gone.
    qvPhysicsObject p = MakeBody(3, {1, 2, 1}, {0, 0, 0}), c = MakeBody(1, {0.5f, 0.5f, 0.5f}, {0, -1, 0});
    qvPhysArena arena;
    step.arena = &arena;
    // The child's anchor (0, 1, 0), seen from its origin at (0, -1, 0), falls on the parent's
    // anchor at the origin, so the edge starts closed in position and only the velocities
    // disagree.
    qvPhysicsJoint j;
    j.kind = QV_JOINT_HINGE_EDGE;
    j.childAnchor = {0, 1, 0};
    j.parentAnchor = {0, 0, 0};
    j.axis1 = {1, 0, 0};
    j.axis2 = {0, 1, 0};
    j.angularAxis1 = {1, 0, 0};
    j.angularAxis2 = {0, 1, 0};
    c.parent = &p;
    c.jointToParent = &j;
    p.firstChild = &c;
    // The child's anchor moves with v + w x r = (0.3, -0.2, 0.7) + (-0.5, 0, 1) = (-0.2, -0.2,
    // 1.7), while the parent is given only a spin about its own anchor.
    c.localVelocity = {0.3f, -0.2f, 0.7f};
    c.angularVelocity = {1, -2, 0.5f};
    p.angularVelocity = {0, 0.4f, 0};
    EXPECT_EQ(qv_PhysRows_AssignEffectiveBodies(step, &p, &p), 2);
    // The tree links and effective bodies are set up before the edge is created. Nothing is
    // applied between this call and the error check, so creating the edge must already remove the
    // velocity mismatch.
    ASSERT_TRUE(qv_PhysEdge_Create(step, &c));
    float err[3];
    qv_PhysEdge_Error(&c, err);
    for (float e : err) EXPECT_LT(std::fabs(e), 1e-5f);
    qv_PhysArena_Release(arena);
}

// Rows on the two ends of a tree edge: the matrix holds what an impulse really does once the edge
// has reacted, the application keeps the edge closed, and a group applies as its rows one by one.
TEST(PhysRows, EdgeMembersRespondThroughTheirEdge)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-1, 1);
    // Unequal inertias, tilted frames and an offset centre of mass keep the terms from cancelling
    // or vanishing by symmetry, so a swapped frame or a missed lever arm shows in the numbers.
    qvPhysicsObject p = MakeBody(3, {1, 2, 1.5f}, {0, 0, 0}), c = MakeBody(1, {0.5f, 0.3f, 0.4f}, {0.2f, -1, 0.1f});
    qvPhysicsObject x = MakeBody(2, {1, 1, 1}, {1, 0, 0});
    qv_M34_SetRotZ(25, p.start);
    qv_M34_SetRotX(-40, c.start);
    c.start.P = {0.2f, -1, 0.1f};
    c.centreOfMass = {0.05f, 0, -0.02f};
    qvPhysArena arena;
    qvPhysStep step;
    step.arena = &arena;
    qvPhysicsJoint j;
    j.kind = QV_JOINT_HINGE_EDGE;
    j.childAnchor = {0, 0.9f, 0.1f};
    j.parentAnchor = {0.1f, -0.1f, 0};
    j.axis1 = {1, 0, 0};
    j.axis2 = {0, 1, 0};
    j.angularAxis1 = {1, 0, 0};
    j.angularAxis2 = {0, 1, 0};
    c.parent = &p;
    c.jointToParent = &j;
    p.firstChild = &c;
    ASSERT_EQ(qv_PhysRows_AssignEffectiveBodies(step, &p, &p), 2);
    // This body is outside the tree walked above, so it is made its own effective body by hand.
    x.effective = &x;
    ASSERT_TRUE(qv_PhysEdge_Create(step, &c));

    // The child and the parent each appear alone, as the first body and as the second, and once
    // together. The last row has the child as the second body of a one-sided row, where it must
    // receive no impulse.
    struct Case {
        qvPhysicsObject* a;
        qvPhysicsObject* b;
        int32_t kind;
    } cases[] = {
        {&c, nullptr, 1},
        {&c, nullptr, QV_ROW_ANGULAR},
        {&p, nullptr, 1},
        {&p, nullptr, QV_ROW_ANGULAR},
        {&c, &x, 5},
        {&x, &p, 5},
        {&x, &c, QV_ROW_ANGULAR},
        {&c, &p, QV_ROW_LINEAR},
        {&x, &c, QV_ROW_ONE_SIDED},
    };
    constexpr int n = sizeof cases / sizeof cases[0];
    qvPhysConstraintRow rows[n];
    for (int i = 0; i < n; ++i) {
        rows[i] = {};
        rows[i].bodyA = cases[i].a;
        rows[i].bodyB = cases[i].b;
        rows[i].kind = cases[i].kind;
        rows[i].normalA = Unit({u(rng), u(rng), u(rng)});
        rows[i].normalB = Unit({u(rng), u(rng), u(rng)});
        rows[i].pointA = {u(rng), u(rng), u(rng)};
        rows[i].pointB = {u(rng), u(rng), u(rng)};
    }
    float M[n * (n + 1) / 2];
    qv_PhysRows_BuildMatrix(rows, M, n, 0);
    // The speed a row sees: its normal dotted with the spin for angular rows, or with the velocity
    // of the contact point for linear ones, side A minus side B. It follows the same sign and
    // one-sided rules as the matrix.
    auto speed = [](const qvPhysConstraintRow& r) {
        auto side = [&](const qvPhysicsObject* o, const qvV3& nrm, const qvV3& pt) {
            return (r.kind & QV_ROW_ANGULAR_BIT) ? Dot(nrm, o->angularVelocity)
                                                 : Dot(nrm, Add(o->localVelocity, Cross(o->angularVelocity, pt)));
        };
        float v = side(r.bodyA, r.normalA, r.pointA);
        if (r.bodyB && r.kind != QV_ROW_ONE_SIDED) v -= side(r.bodyB, r.normalB, r.pointB);
        return v;
    };
    qvPhysicsObject* all[] = {&p, &c, &x};
    // Linear velocity is kept both in the body frame and in the world frame, so both copies are
    // cleared together with the spin.
    auto reset = [&]() {
        for (qvPhysicsObject* o : all) o->localVelocity = o->velocity = o->angularVelocity = {};
    };
    float worstEntry = 0, worstEdge = 0;
    for (int i = 0; i < n; ++i) {
        reset();
        // From rest, a unit impulse on row i gives row k a speed equal to their matrix entry, edge
        // reaction included. That makes each entry directly measurable.
        qv_PhysRows_ApplyOne(step, rows[i], 1);
        for (qvPhysicsObject* o : all)
            EXPECT_LT(qv_V3_Length(Sub(o->velocity, WorldDir(o->start, o->localVelocity))), 1e-5f) << "row " << i;
        float err[3];
        qv_PhysEdge_Error(&c, err);
        for (float e : err) worstEdge = std::fmax(worstEdge, std::fabs(e));
        for (int k = 0; k < n; ++k) {
            // Only the lower triangle is stored, so the larger index picks the row: i = 2 and k =
            // 5 read entry 5 * 6 / 2 + 2 = 17.
            const int hi = std::max(i, k), lo = std::min(i, k);
            worstEntry = std::fmax(worstEntry, std::fabs(speed(rows[k]) - M[hi * (hi + 1) / 2 + lo]));
        }
    }
    EXPECT_LT(worstEntry, 1e-4f) << "matrix entries against the applied impulses";
    EXPECT_LT(worstEdge, 1e-5f) << "the edge stays closed";
    EXPECT_NE(rows[0].jointResponseA[3], 0.0f) << "the child's rows carry the edge impulse";

    // A linear group of three rows on the child applies as the three rows do one by one.
    qvPhysConstraintRow group[3];
    for (int k = 0; k < 3; ++k) {
        // Index 7 is the linear row between child and parent in the table above; inserting a case
        // before it would change what this group is made from.
        group[k] = rows[7];
        group[k].groupFollowers = k == 0 ? 2 : 0;
        group[k].normalA = Unit({u(rng), u(rng), u(rng)});
        // The same direction as normalA, turned from the child's frame into the parent's, so both
        // sides of the row act along one line in the world.
        group[k].normalB = BToAForTest(p, c, group[k].normalA);
    }
    float G[6];
    // The group's normals are new, so its rows are built again; the copied rows still carry
    // results that belong to row 7.
    qv_PhysRows_BuildMatrix(group, G, 3, 0);
    const float values[3] = {0.7f, -0.3f, 1.1f};
    reset();
    // The result is the number of rows applied: the leading row and its two followers.
    EXPECT_EQ(qv_PhysRows_ApplyGroup(step, group, values), 3);
    // These are copied before the reset, which would wipe the group's result. The child's linear
    // velocity and the parent's spin cover both ends of the edge.
    const qvV3 groupC = c.localVelocity, groupP = p.angularVelocity;
    reset();
    for (int k = 0; k < 3; ++k) qv_PhysRows_ApplyOne(step, group[k], values[k]);
    EXPECT_LT(qv_V3_Length(Sub(groupC, c.localVelocity)), 1e-5f);
    EXPECT_LT(qv_V3_Length(Sub(groupP, p.angularVelocity)), 1e-5f);
    qv_PhysArena_Release(arena);
}

TEST(PhysLimits, ConeWeaknessAndErrors)
{
    qvPhysicsObject a = MakeBody(1, {1, 1, 1}, {0, 0, 0});
    qvM34 next;
    qv_M34_SetRotZ(-60, next); // turns vector1 (0, 1, 0) 60 degrees toward +x
    a.trial = &next;
    qvPhysLimit cone;
    cone.kind = QV_LIMIT_CONE;
    cone.vector1 = {0, 1, 0};
    cone.vector2 = {0, 1, 0};
    // The limit compares cosines: cos 60 is 0.5, so the crossing is at (1 - 0.75) / (1 - 0.5) =
    // 0.5 and the depth at the end is 0.5 - 0.75 = -0.25. The fraction is linear in the cosine,
    // not in the angle.
    cone.value1 = 0.75f; // now 1, next 0.5: crossed halfway
    qvPhysicsJoint world;
    world.kind = 0x0003;
    world.limits = &cone;
    qvPhysStep step;
    qvPhysConstraintRow rows[4];
    int n = qv_PhysLimit_Rows(step, &cone, world, &a, nullptr, rows, 0);
    ASSERT_EQ(n, 1);
    EXPECT_NEAR(rows[0].fraction, 0.5f, 1e-5f);
    EXPECT_EQ(rows[0].kind, QV_ROW_ANGULAR);
    EXPECT_NEAR(rows[0].depth, -0.25f, 1e-5f);

    // Weak: the weak kind, and the flag even when no row results.
    cone.weakness = [](const void*, const void*, qvPhysLimit*, float, float, qvPhysLimitContext*) { return 9; };
    n = qv_PhysLimit_Rows(step, &cone, world, &a, nullptr, rows, 0);
    EXPECT_EQ(rows[0].kind, QV_ROW_ANGULAR_WEAK);
    // The flag is cleared so that only the next call can set it. With the bound at 0.2 the cosine
    // of 0.5 stays inside, so no row is made, yet the limit must still be reported as weak.
    step.weakLimits = false;
    cone.value1 = 0.2f;
    EXPECT_EQ(qv_PhysLimit_Rows(step, &cone, world, &a, nullptr, rows, 0), 0);
    EXPECT_TRUE(step.weakLimits);

    // A box limit left through its upper x bound halfway.
    qvPhysLimit box;
    box.kind = QV_LIMIT_BOX;
    box.vector1 = {-1, -1, -1};
    box.vector2 = {1, 1, 1};
    a.start.P = {0.9f, 0, 0};
    // Clears the cone's rotation so that only the position changes. x goes from 0.9 to 1.1 and
    // meets the bound of 1 at (1 - 0.9) / (1.1 - 0.9) = 0.5.
    qv_M34_SetIdentity(next);
    next.P = {1.1f, 0, 0};
    n = qv_PhysLimit_Rows(step, &box, world, &a, nullptr, rows, 0);
    ASSERT_EQ(n, 1);
    EXPECT_NEAR(rows[0].fraction, 0.5f, 1e-5f);

    // Kinds a world joint cannot carry are error 8.
    qvPhysLimit twist;
    twist.kind = QV_LIMIT_TWIST;
    // In test mode the fatal error arrives as an exception that can be caught. EXPECT_THROW does
    // not leave the test on failure, so the mode is switched back either way.
    qv_Fatal_SetTestMode(true);
    EXPECT_THROW(qv_PhysLimit_Rows(step, &twist, world, &a, nullptr, rows, 0), QV::FatalReport);
    qv_Fatal_SetTestMode(false);
}

TEST(PhysLimits, WeaknessCallBacksScaleOrBreak)
{
    struct Case {
        int answer;
        float scale;
        int status;
    } cases[] = {{10, 0.4f, 0}, {9, 1, 0}, {11, 0.4f, -1}, {77, 1, 0}};
    // Answers 10 and 11 scale the values, and 11 also sets the status to -1. 9 leaves them alone,
    // and so does the unlisted answer 77. The factor 0.4 brings the weak row's 5 down to the
    // limit's strength of 2.
    for (const Case& c : cases) {
        qvPhysicsObject a = MakeBody(1, {1, 1, 1}, {0, 0, 0});
        qvPhysConstraintSet set;
        a.constraintSet = &set;
        // A static needs no capture, so the call back can read it and stay a plain function. It is
        // assigned separately because a static's initialiser would run only for the first case.
        static int answer;
        answer = c.answer;
        qvPhysLimit limit;
        limit.kind = QV_LIMIT_CONE;
        limit.strength = 2;
        limit.weakness = [](const void*, const void*, qvPhysLimit*, float, float, qvPhysLimitContext*) { return answer; };
        qvPhysicsJoint world;
        world.limits = &limit;
        // The rows carry just a body and a kind, so the limit is reached through the body's joint
        // to the world.
        a.jointToWorld = &world;
        qvPhysConstraintRow rows[2];
        rows[0].bodyA = rows[1].bodyA = &a;
        rows[0].kind = QV_ROW_ANGULAR_WEAK;
        rows[1].kind = QV_ROW_ANGULAR;
        float values[3] = {1, 5, 10};
        qvPhysStep step;
        step.weakLimits = true;
        // The values for the two rows start at index 1. Both are scaled, 5 to 2 and 10 to 4,
        // although only the first row is weak. The result is 1 only when something was scaled.
        const int result = qv_PhysForce_CheckWeakLimits(step, values, rows, 2, 1);
        EXPECT_EQ(result, c.scale != 1 ? 1 : 0) << c.answer;
        EXPECT_FLOAT_EQ(values[1], 5 * c.scale) << c.answer;
        EXPECT_FLOAT_EQ(values[2], 10 * c.scale) << c.answer;
        EXPECT_EQ(set.status, c.status) << c.answer;
        EXPECT_TRUE(step.weakLimits);
    }
}

TEST(PhysMotion, RotationSubStepsAndNotRotating)
{
    // A small argument still gets one step, and a huge one is held at 400 so the work per call
    // stays bounded.
    EXPECT_EQ(qv_Phys_RotationSubSteps(0.5f), 5);
    EXPECT_EQ(qv_Phys_RotationSubSteps(0.005f), 1);
    EXPECT_EQ(qv_Phys_RotationSubSteps(1e4f), 400);
    qvPhysicsObject o = MakeBody(1, {1, 1, 1}, {0, 0, 0});
    qvM34 scene = o.start;
    o.sceneMatrix = &scene;
    o.trial = &scene;
    // This speed over a step of 0.04 turns the body by 0.0001, little enough to count as not
    // rotating. The flag is set and the scene matrix must remain equal to the start matrix.
    o.angularVelocity = {0.0001f / 0.04f, 0, 0};
    qv_Phys_IntegrateRotation(&o, 0.04f);
    EXPECT_TRUE(o.flags & QV_PHYS_NOT_ROTATING);
    EXPECT_TRUE(qv_M34_Equal(scene, o.start));
}
