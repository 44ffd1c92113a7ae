// Faces against the elements of forms and shapes: the hand cases that decide a test's edges, and
// every supported element kind against the physics layer's own world collision on the same
// poses.
#include "engine/dynamics/DynFaceForm.h"
#include "engine/physics/PhysShape.h"
#include "engine/physics/PhysTest.h"
#include "engine/physics/PhysWorldColl.h"
#include "engine/system/Console.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

qvDynFace Tri(qvV3 a, qvV3 b, qvV3 c, uint32_t flags = 0)
{
    qvDynFace f;
    f.flags = flags;
    f.p[0] = a;
    f.p[1] = b;
    f.p[2] = c;
    qv_DynFace_SetPlane(f, false);
    return f;
}

struct FormDeleter {
    void operator()(qvForm* f) const { qv_Form_Destroy(f); }
};
using FormPtr = std::unique_ptr<qvForm, FormDeleter>;

FormPtr Make(const qvFormDesc& d)
{
    qvForm* f = nullptr;
    EXPECT_EQ(qv_Form_Create(d, f), 0);
    return FormPtr(f);
}

qvFormDesc SphereDesc(qvV3 centre, float r)
{
    qvFormDesc d;
    d.kind = QV_FORM_SPHERE;
    d.centre = centre;
    d.radius = r;
    return d;
}

qvFormDesc CapsuleDesc(qvV3 a, qvV3 b, float r)
{
    qvFormDesc d;
    d.kind = QV_FORM_TICTAC;
    d.ends[0] = a;
    d.ends[1] = b;
    d.radius = r;
    return d;
}

qvFormDesc BoxDesc(int kind, float h)
{
    qvFormDesc d;
    d.kind = kind;
    d.box = qvBox{{-h, -h, -h}, {h, h, h}};
    return d;
}

// A floor triangle of the plane z = 0 around the origin, normal up.
const qvDynFace kFloor = Tri({-1, -1, 0}, {1, -1, 0}, {0, 1, 0});

TEST(DynFaceForm, EdgesOfTheTests)
{
    const std::vector<qvV3> flat = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
    qvFormDesc polygon;
    polygon.kind = QV_FORM_POLYHEDRON;
    polygon.points = flat.data();
    polygon.pointCount = int(flat.size());
    const FormPtr flatHull = Make(polygon);
    ASSERT_EQ(flatHull->kind, QV_FORM_POLYGON);

    struct Case {
        const char* what;
        qvFormDesc form;
        qvDynFace face;
        bool touches;
    };
    // Edge p0p1 of the floor runs along y = -1: a sphere above it at distance r touches.
    const Case cases[] = {
        {"sphere over an edge at r", SphereDesc({0, -1, 0.5f}, 0.5f), kFloor, true},
        {"sphere over an edge at r + 0.001", SphereDesc({0, -1, 0.501f}, 0.5f), kFloor, false},
        {"sphere beside an edge at r", SphereDesc({0, -1.5f, 0}, 0.5f), kFloor, true},
        {"sphere beside a corner, beyond r", SphereDesc({1.4f, -1.4f, 0}, 0.5f), kFloor, false},
        {"capsule flat over the middle, ends outside", CapsuleDesc({-3, 0, 0.2f}, {3, 0, 0.2f}, 0.25f), kFloor, true},
        {"capsule flat, too high", CapsuleDesc({-3, 0, 0.3f}, {3, 0, 0.3f}, 0.25f), kFloor, false},
        {"capsule end cap reaching a corner past the cylinder", CapsuleDesc({0, 2.2f, 0}, {0, 3, 0}, 0.25f),
         Tri({-1, -1, 0}, {1, -1, 0}, {0, 2, 0}), true},
        {"capsule through the face", CapsuleDesc({0, 0, -1}, {0, 0, 1}, 0.01f), kFloor, true},
        {"aligned cuboid: the box test", BoxDesc(QV_FORM_ALIGNED_CUBOID, 0.5f), Tri({0.4f, 0, 0}, {3, 0, 0}, {3, 1, 0}),
         true},
        {"crushable cuboid outside", BoxDesc(QV_FORM_CRUSHABLE_CUBOID, 0.5f), Tri({0.6f, 0, 0}, {3, 0, 0}, {3, 1, 0}),
         false},
        {"zero-area face through a sphere", SphereDesc({0, 0, 0}, 1), Tri({-2, 0, 0}, {2, 0, 0}, {0, 0, 0}), false},
        {"zero-area face through a box", BoxDesc(QV_FORM_ALIGNED_CUBOID, 1), Tri({-2, 0, 0}, {2, 0, 0}, {1, 0, 0}),
         false},
    };
    for (const Case& c : cases) {
        const FormPtr f = Make(c.form);
        EXPECT_EQ(qv_DynFace_IntersectsForm(nullptr, c.face, *f), c.touches) << c.what;
    }

    // A polyhedron lying wholly in the face's plane: no edge joins two sides.
    EXPECT_FALSE(qv_DynFace_IntersectsForm(nullptr, kFloor, *flatHull));
    qvM34 lifted;
    qv_M34_SetRotX(90, lifted); // stood up through a wide floor
    EXPECT_TRUE(qv_DynFace_IntersectsForm(&lifted, Tri({-3, -3, 0}, {3, -3, 0}, {0, 3, 0}), *flatHull));

    // A single-sided face is met by a segment only against its normal; double-sided both ways.
    float t = 1;
    EXPECT_FALSE(qv_DynFace_IntersectsSegment(kFloor, {0, 0, -1}, {0, 0, 2}, t));
    EXPECT_TRUE(qv_DynFace_IntersectsSegment(kFloor, {0, 0, 1}, {0, 0, -2}, t));
    EXPECT_FLOAT_EQ(t, 0.5f) << "the hit lowers the limit";
    t = 1;
    EXPECT_TRUE(qv_DynFace_IntersectsSegment(Tri(kFloor.p[0], kFloor.p[1], kFloor.p[2], QV_FACE_DOUBLE_SIDED),
                                             {0, 0, -1}, {0, 0, 2}, t));
    t = 0.4f;
    EXPECT_FALSE(qv_DynFace_IntersectsSegment(kFloor, {0, 0, 1}, {0, 0, -2}, t)) << "beyond the limit";
    // A box piercing the single-sided floor from behind still counts for a polyhedron.
    qvFormDesc cube;
    cube.kind = QV_FORM_POLYHEDRON;
    const std::vector<qvV3> corners = {{-0.2f, -0.2f, -0.5f}, {0.2f, -0.2f, -0.5f}, {0.2f, 0.2f, -0.5f}, {-0.2f, 0.2f, -0.5f}, {-0.2f, -0.2f, 0.5f}, {0.2f, -0.2f, 0.5f}, {0.2f, 0.2f, 0.5f}, {-0.2f, 0.2f, 0.5f}};
    cube.points = corners.data();
    cube.pointCount = 8;
    const FormPtr hull = Make(cube);
    EXPECT_TRUE(qv_DynFace_IntersectsForm(nullptr, kFloor, *hull));
}

TEST(DynFaceForm, UnsupportedKindIsFalseWithOneLogLine)
{
    qvFormDesc d;
    d.kind = QV_FORM_HALF_SPACE;
    d.plane = qvPlane{{0, 0, 1}, 0};
    const FormPtr half = Make(d);
    qvShape shape;
    shape.AddForm(Make(d).release());
    std::string printed;
    qv_Console_SetRedirect([](const char* text, void* user) { *static_cast<std::string*>(user) += text; }, &printed);
    qv_DynFace_ResetUnsupportedReport();
    EXPECT_FALSE(qv_DynFace_IntersectsForm(nullptr, kFloor, *half));
    qvDynFaceList* list = qv_DynFaceList_New(1);
    qvDynFace face = kFloor;
    ASSERT_EQ(qv_DynFaceList_Append(*list, face), 0);
    EXPECT_FALSE(qv_DynFaceList_IntersectsShape(nullptr, *list, shape));
    qv_Console_SetRedirect(nullptr, nullptr);
    qv_DynFaceList_Free(list);
    shape.Clear();
    size_t lines = 0;
    for (char c : printed) lines += c == '\n';
    EXPECT_EQ(lines, 1u) << printed;
    EXPECT_NE(printed.find("kind 9"), std::string::npos) << printed;
}

TEST(DynFaceForm, ListAgainstShapeWithAndWithoutMatrix)
{
    qvDynFaceList* list = qv_DynFaceList_NewIndirect(4);
    qvDynFace faces[2] = {kFloor, Tri({10, -1, 0}, {12, -1, 0}, {11, 1, 0})};
    for (qvDynFace& f : faces) ASSERT_EQ(qv_DynFaceList_Append(*list, f), 0);
    qvShape shape;
    shape.AddForm(Make(SphereDesc({0, 0, 3}, 0.5f)).release());
    qvFormDesc cuboid = BoxDesc(QV_FORM_CUBOID, 0.5f);
    qv_M34_SetRotX(45, cuboid.placement); // a ridge 0.707 below its centre
    cuboid.placement.P = {0, 0, 6};
    shape.AddForm(Make(cuboid).release());

    EXPECT_FALSE(qv_DynFaceList_IntersectsShape(nullptr, *list, shape)) << "both forms above the faces";
    qvM34 down;
    qv_M34_SetIdentity(down);
    down.P = {11, 0, -3};
    EXPECT_TRUE(qv_DynFaceList_IntersectsShape(&down, *list, shape)) << "the sphere lands on the second face";
    down.P = {11, 0, -6.6f};
    EXPECT_TRUE(qv_DynFaceList_IntersectsShape(&down, *list, shape)) << "the turned cuboid's ridge reaches it";
    down.P = {11, 0, -6.8f};
    EXPECT_FALSE(qv_DynFaceList_IntersectsShape(&down, *list, shape)) << "the ridge at 0.707 does not reach 0.8";
    qvM34 singular{};
    EXPECT_FALSE(qv_DynFaceList_IntersectsShape(&singular, *list, shape));
    shape.Clear();
    qv_DynFaceList_Free(list);
}

// ---- Against the physics layer ----------------------------------------------------------------

struct Rng {
    std::mt19937 engine;
    explicit Rng(uint32_t seed) : engine(seed) {}
    float operator()(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(engine); }
    qvV3 Point(float r) { return qvV3{(*this)(-r, r), (*this)(-r, r), (*this)(-r, r)}; }
    qvV3 Unit()
    {
        for (;;) {
            const qvV3 p = Point(1);
            const float l = qv_V3_Length(p);
            if (l > 0.1f && l <= 1) return qvV3{p.x / l, p.y / l, p.z / l};
        }
    }
    void Turn(qvM34& m) { qv_M34_FromEuler((*this)(-180, 180), (*this)(-180, 180), (*this)(-180, 180), m); }
};

// A random element of the kind, within about 0.7 of its origin.
FormPtr RandomForm(int kind, Rng& rng)
{
    qvFormDesc d;
    d.kind = kind;
    std::vector<qvV3> points;
    switch (kind) {
    case QV_FORM_ALIGNED_CUBOID:
    case QV_FORM_CRUSHABLE_CUBOID:
    case QV_FORM_CUBOID: {
        const qvV3 h{rng(0.1f, 0.5f), rng(0.1f, 0.5f), rng(0.1f, 0.5f)};
        d.box = qvBox{{-h.x, -h.y, -h.z}, {h.x, h.y, h.z}};
        if (kind == QV_FORM_CUBOID) {
            rng.Turn(d.placement);
            d.placement.P = rng.Point(0.2f);
        }
        break;
    }
    case QV_FORM_SPHERE:
        d.centre = rng.Point(0.2f);
        d.radius = rng(0.1f, 0.5f);
        break;
    case QV_FORM_TICTAC:
        d.ends[0] = rng.Point(0.5f);
        d.ends[1] = rng.Point(0.5f);
        d.radius = rng(0.05f, 0.25f);
        break;
    case QV_FORM_WIRE_FRAME: {
        const qvV3 h{rng(0.1f, 0.5f), rng(0.1f, 0.5f), rng(0.1f, 0.5f)};
        for (int i = 0; i < 8; ++i) points.push_back({(i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z});
        d.edges = qv_Form_BoxEdges;
        d.edgeCount = 12;
        break;
    }
    case QV_FORM_POLYGON:
        for (int i = 0; i < 7; ++i) points.push_back({rng(-0.6f, 0.6f), rng(-0.6f, 0.6f), 0});
        d.kind = QV_FORM_POLYHEDRON; // a flat point set builds a polygon
        break;
    default: // polyhedron, rounded polyhedron
        for (int i = 0; i < 10; ++i) points.push_back(rng.Point(0.5f));
        if (kind == QV_FORM_ROUNDED_POLYHEDRON) d.radius = rng(0.03f, 0.15f);
        break;
    }
    d.points = points.data();
    d.pointCount = int(points.size());
    FormPtr f = Make(d);
    EXPECT_EQ(f->kind, kind);
    return f;
}

qvM34 At(const qvM34& turn, const qvV3& p)
{
    qvM34 m = turn;
    m.P = p;
    return m;
}

// Whether the physics layer's world collision finds a contact while the body moves from start to
// trial against the one face.
bool PhysicsMeets(const qvForm& form, const qvM34& start, const qvM34& trial, const qvDynFace& face)
{
    qvShape shape;
    qvForm copy = form; // borrowed: the shape must not destroy it
    copy.next = nullptr;
    const qvM34* from = &start;
    const qvM34* to = &trial;
    qvM34 s, t;
    if (form.kind == QV_FORM_CUBOID) {
        // The physics layer collides no placed cuboid: the same box as an aligned cuboid, its
        // placement folded into the body's.
        copy.kind = QV_FORM_ALIGNED_CUBOID;
        copy.bounds = copy.box;
        qv_M34_ProductInto(form.placement, start, s);
        qv_M34_ProductInto(form.placement, trial, t);
        from = &s;
        to = &t;
    }
    shape.first = &copy;
    shape.Update();
    EXPECT_EQ(qv_PhysShape_CheckCollidable(shape), 0);
    qvPhysicsObject o;
    o.shape = &shape;
    o.mass = 1;
    o.inverseMass = 1;
    o.start = *from;
    o.trial = to;
    qvDynFace faces[1] = {face};
    qvDynFaceCache cache;
    cache.count = 1;
    cache.faces = faces;
    o.faceCache = &cache;
    // A polygon has no inside: a world corner crossing it ends outside it, and only this option
    // keeps that contact.
    if (form.kind == QV_FORM_POLYGON) o.flags2 |= QV_PHYS2_KEEP_OUTSIDE_VERTICES;
    std::vector<qvPhysContact> contacts(QV_PHYS_CONTACT_CAPACITY);
    const qvPhysCollisionContext context;
    const int group = qv_PhysWorldColl_Collide(o, 0, contacts.data(), context);
    shape.first = nullptr;
    return group > 0;
}

constexpr int kSamples = 80;

// The physics layer's answer for a sweep: the whole sweep, or any of the short steps the dynamics
// test samples (a long sweep misses a few first contacts of boxes, a short one a few of spheres,
// so neither alone is the reference).
bool PhysicsMeetsOnThePath(const qvForm& form, const qvM34& turn, const qvV3& start, const qvV3& end,
                           const qvDynFace& face)
{
    bool meets = PhysicsMeets(form, At(turn, start), At(turn, end), face);
    for (int i = 0; i < kSamples && !meets; ++i) {
        qvV3 a0, a1;
        qv_V3_Lerp(start, end, float(i) / kSamples, a0);
        qv_V3_Lerp(start, end, float(i + 1) / kSamples, a1);
        meets = PhysicsMeets(form, At(turn, a0), At(turn, a1), face);
    }
    return meets;
}

// Whether the form touches the face anywhere on the straight path from start to end (turned by
// turn), by the dynamics test at closely spaced poses.
bool DynamicsMeets(const qvForm& form, const qvM34& turn, const qvV3& start, const qvV3& end, const qvDynFace& face,
                   int samples = kSamples)
{
    for (int i = 0; i <= samples; ++i) {
        qvV3 p;
        qv_V3_Lerp(start, end, float(i) / samples, p);
        const qvM34 m = At(turn, p);
        if (qv_DynFace_IntersectsForm(&m, face, form)) return true;
    }
    return false;
}

// An element of the kind centred on the origin whose section by the plane y = 0 reaches x = 0.4
// (0.45 for the rounded one).
FormPtr CentredForm(int kind)
{
    static const std::vector<qvV3> cube = [] {
        std::vector<qvV3> c;
        for (int i = 0; i < 8; ++i) c.push_back({(i & 1) ? 0.4f : -0.4f, (i & 2) ? 0.4f : -0.4f, (i & 4) ? 0.4f : -0.4f});
        return c;
    }();
    static const std::vector<qvV3> square = {{-0.4f, -0.4f, 0}, {0.4f, -0.4f, 0}, {0.4f, 0.4f, 0}, {-0.4f, 0.4f, 0}};
    qvFormDesc d;
    d.kind = kind;
    switch (kind) {
    case QV_FORM_SPHERE: return Make(SphereDesc({0, 0, 0}, 0.4f));
    case QV_FORM_TICTAC: return Make(CapsuleDesc({0, 0, -0.3f}, {0, 0, 0.3f}, 0.4f));
    case QV_FORM_ALIGNED_CUBOID:
    case QV_FORM_CRUSHABLE_CUBOID:
    case QV_FORM_CUBOID:
        d.box = qvBox{{-0.4f, -0.4f, -0.4f}, {0.4f, 0.4f, 0.4f}};
        if (kind == QV_FORM_CUBOID) {
            // Placed a quarter turn about x: the same section, through the placement.
            qv_M34_SetRotX(90, d.placement);
        }
        return Make(d);
    case QV_FORM_WIRE_FRAME:
        d.points = cube.data();
        d.pointCount = 8;
        d.edges = qv_Form_BoxEdges;
        d.edgeCount = 12;
        return Make(d);
    case QV_FORM_POLYGON:
        d.kind = QV_FORM_POLYHEDRON;
        d.points = square.data();
        d.pointCount = 4;
        return Make(d);
    case QV_FORM_ROUNDED_POLYHEDRON: d.radius = 0.05f; [[fallthrough]];
    default:
        d.points = cube.data();
        d.pointCount = 8;
        return Make(d);
    }
}

TEST(DynFaceForm, TouchingSeparateAndGrazingLikeTheWorldCollision)
{
    // A wide triangle in the plane y = 0 whose left edge runs along z at x = edge; the element
    // moves along x from far left to the origin. Each answer of the dynamics test at the end pose
    // is the one the world collision gives for that sweep.
    const int kinds[] = {QV_FORM_ALIGNED_CUBOID, QV_FORM_POLYHEDRON, QV_FORM_WIRE_FRAME,
                         QV_FORM_POLYGON, QV_FORM_SPHERE, QV_FORM_TICTAC,
                         QV_FORM_CUBOID, QV_FORM_ROUNDED_POLYHEDRON, QV_FORM_CRUSHABLE_CUBOID};
    struct Case {
        const char* what;
        float edge; // beyond the section's reach
        bool touches;
    };
    const Case cases[] = {
        {"through the middle", -0.5f, true},
        {"edge grazing inside", -0.05f, true},
        {"edge grazing outside", 0.05f, false},
        {"separate", 1.0f, false},
    };
    qvM34 identity;
    qv_M34_SetIdentity(identity);
    for (int kind : kinds) {
        const FormPtr form = CentredForm(kind);
        const float reach = kind == QV_FORM_ROUNDED_POLYHEDRON ? 0.45f : 0.4f;
        for (const Case& c : cases) {
            const float x = reach + c.edge;
            const qvDynFace face = Tri({x, 0, -2}, {x, 0, 2}, {x + 3, 0, 0}, QV_FACE_DOUBLE_SIDED);
            const qvM34 at = At(identity, {0, 0, 0});
            EXPECT_EQ(qv_DynFace_IntersectsForm(&at, face, *form), c.touches) << "kind " << kind << ": " << c.what;
            EXPECT_EQ(PhysicsMeetsOnThePath(*form, identity, {-6, 0, 0}, {0, 0, 0}, face), c.touches)
                << "world collision, kind " << kind << ": " << c.what;
        }
    }
}

TEST(DynFaceForm, OddNumbersGiveAnswersNotCrashes)
{
    // Corners and matrices of NaN, infinity and huge values: every kind answers, and a face whose
    // corners are not finite touches nothing.
    const float nan = std::nanf(""), inf = INFINITY;
    const qvDynFace faces[] = {Tri({nan, 0, 0}, {1, 0, 0}, {0, 1, 0}), Tri({inf, 0, 0}, {1, inf, 0}, {0, 1, -inf}),
                               Tri({1e30f, 0, 0}, {-1e30f, 1e30f, 0}, {0, -1e30f, 1e30f})};
    qvM34 odd;
    qv_M34_SetIdentity(odd);
    odd.P = {nan, 0, 0};
    Rng rng(5);
    for (int kind : {QV_FORM_ALIGNED_CUBOID, QV_FORM_POLYHEDRON, QV_FORM_WIRE_FRAME, QV_FORM_POLYGON, QV_FORM_SPHERE,
                     QV_FORM_TICTAC, QV_FORM_CUBOID, QV_FORM_ROUNDED_POLYHEDRON, QV_FORM_CRUSHABLE_CUBOID}) {
        const FormPtr form = RandomForm(kind, rng);
        for (const qvDynFace& f : faces) {
            qv_DynFace_IntersectsForm(nullptr, f, *form);
            qv_DynFace_IntersectsForm(&odd, f, *form);
        }
        EXPECT_FALSE(qv_DynFace_IntersectsForm(nullptr, faces[0], *form)) << "kind " << kind;
        EXPECT_FALSE(qv_DynFace_IntersectsForm(nullptr, faces[1], *form)) << "kind " << kind;
    }
    qvDynFaceQuery q;
    const qvBox nanBox{{nan, 0, 0}, {1, 1, 1}};
    qv_DynFace_SetQueryBox(q, &nanBox, &odd);
    for (const qvDynFace& f : faces) qv_DynFace_OverlapsQueryBox(f, q);
}

TEST(DynFaceForm, AgreesWithTheWorldCollisionOnRandomPoses)
{
    // Each pose: a random element, turned, swept from well clear of a random triangle along a
    // random direction to a pose near it. The physics layer answers whether the sweep meets the
    // face (swept whole, or in the short steps of a physics tick); the dynamics test, asked at
    // closely spaced poses along the sweep, must say the same.
    // Sweeps that pass within a few skins of touching (where the layer's skin decides) are
    // drawn again: moving the path by 3 skins either way must not change the dynamics answer.
    constexpr int kPoses = 1000;
    constexpr float kShift = 3 * QV_PHYS_SKIN;
    const int kinds[] = {QV_FORM_ALIGNED_CUBOID, QV_FORM_POLYHEDRON, QV_FORM_WIRE_FRAME,
                         QV_FORM_POLYGON, QV_FORM_SPHERE, QV_FORM_TICTAC,
                         QV_FORM_CUBOID, QV_FORM_ROUNDED_POLYHEDRON, QV_FORM_CRUSHABLE_CUBOID};
    for (int kind : kinds) {
        Rng rng(1234 + uint32_t(kind));
        int counted = 0, touching = 0, disagreements = 0, drawn = 0;
        std::string first;
        while (counted < kPoses && drawn < 20 * kPoses) {
            ++drawn;
            const FormPtr form = RandomForm(kind, rng);
            const qvDynFace face = Tri(rng.Point(1), rng.Point(1), rng.Point(1), QV_FACE_DOUBLE_SIDED);
            if (qv_V3_LengthSq(qv_V3(face.n.x, face.n.y, face.n.z)) < 0.5f) continue;
            qvM34 turn;
            rng.Turn(turn);
            const qvV3 centroid{(face.p[0].x + face.p[1].x + face.p[2].x) / 3, (face.p[0].y + face.p[1].y + face.p[2].y) / 3,
                                (face.p[0].z + face.p[1].z + face.p[2].z) / 3};
            const qvV3 u = rng.Unit();
            const qvV3 off = rng.Point(1.0f);
            const qvV3 end{centroid.x + off.x, centroid.y + off.y, centroid.z + off.z};
            const qvV3 start{end.x + 6 * u.x, end.y + 6 * u.y, end.z + 6 * u.z};
            const bool dyn = DynamicsMeets(*form, turn, start, end, face);
            // Perpendiculars of u for the shifted paths.
            qvV3 a, b;
            qv_V3_Cross(u, std::fabs(u.x) < 0.9f ? qv_V3(1, 0, 0) : qv_V3(0, 1, 0), a);
            qv_V3_Normalise(a);
            qv_V3_Cross(u, a, b);
            const qvV3 shifts[4] = {a, b, {-a.x, -a.y, -a.z}, {-b.x, -b.y, -b.z}};
            bool steady = true;
            for (const qvV3& d : shifts) {
                const qvV3 s{start.x + kShift * d.x, start.y + kShift * d.y, start.z + kShift * d.z};
                const qvV3 e{end.x + kShift * d.x, end.y + kShift * d.y, end.z + kShift * d.z};
                steady = steady && DynamicsMeets(*form, turn, s, e, face) == dyn;
            }
            for (float along : {kShift, -kShift}) {
                const qvV3 e{end.x + along * u.x, end.y + along * u.y, end.z + along * u.z};
                steady = steady && DynamicsMeets(*form, turn, start, e, face) == dyn;
            }
            if (!steady) continue;
            ++counted;
            touching += dyn;
            const bool phys = PhysicsMeetsOnThePath(*form, turn, start, end, face);
            // A thin element may cross a corner of the face between two samples: look closer.
            const bool dynFine = phys && !dyn ? DynamicsMeets(*form, turn, start, end, face, 50 * kSamples) : dyn;
            if (phys != dynFine) {
                ++disagreements;
                if (first.empty())
                    first = "pose " + std::to_string(counted) + ": physics " + std::to_string(phys) + ", dynamics " +
                            std::to_string(dynFine);
            }
        }
        EXPECT_EQ(counted, kPoses) << "kind " << kind;
        EXPECT_EQ(disagreements, 0) << "kind " << kind << " " << first;
        EXPECT_GT(touching, kPoses / 10) << "kind " << kind << ": the poses cover touching";
        EXPECT_LT(touching, kPoses * 9 / 10) << "kind " << kind << ": and separate";
    }
}

} // namespace
