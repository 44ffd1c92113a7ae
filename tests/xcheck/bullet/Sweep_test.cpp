// Form sweep fractions against Bullet's continuous convex collision (GJK with conservative
// advancement) on pure translations: our forms move their vertices linearly, so turning motions
// are not compared. Bullet's shapes carry no margin; its cast stops up to 0.001 short of contact
// along its normal, which widens the band above its fraction. (Bullet's GJK convex cast misses
// most contacts between shapes without margin, so it is not the reference here.)
// Without margins Bullet's distance can also come out up to a few hundredths too large, so its
// advancement stops late: where ours is earlier than its band allows, the pose at our fraction is
// judged by the separating axes of the two polyhedra instead (face normals and edge crossings),
// which must show them touching, neither apart nor overlapping. Bullet also counts a pass within
// its tolerance as a contact: where ours is later, the forms may only graze in between.
#include "engine/physics/PhysFormSweep.h"
#include "engine/physics/PhysObjectColl.h"
#include "xcheck/Xcheck.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btMultiSphereShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletCollision/NarrowPhaseCollision/btContinuousConvexCollision.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

struct Made {
    qvForm* form = nullptr;
    std::unique_ptr<btConvexShape> shape;
    btVector3 origin{0, 0, 0};
    float reach = 0; // a radius around `origin` holding the form
    ~Made() { qv_Form_Destroy(form); }
};

void Make(Made& m, int kind, std::mt19937& rng, const qvV3& at)
{
    auto uni = [&](double lo, double hi) { return float(lo + (hi - lo) * (double(rng()) / 4294967296.0)); };
    qvFormDesc desc;
    desc.kind = kind;
    std::vector<qvV3> points;
    if (kind == QV_FORM_SPHERE) {
        desc.centre = at;
        desc.radius = uni(0.2, 1.0);
        m.shape = std::make_unique<btSphereShape>(desc.radius);
        m.origin = btVector3(at.x, at.y, at.z);
        m.reach = desc.radius;
    } else if (kind == QV_FORM_ALIGNED_CUBOID) {
        const qvV3 h{uni(0.2, 1.0), uni(0.2, 1.0), uni(0.2, 1.0)};
        desc.box = qvBox{{at.x - h.x, at.y - h.y, at.z - h.z}, {at.x + h.x, at.y + h.y, at.z + h.z}};
        auto box = std::make_unique<btBoxShape>(btVector3(h.x, h.y, h.z));
        box->setMargin(0);
        m.shape = std::move(box);
        m.origin = btVector3(at.x, at.y, at.z);
        m.reach = std::sqrt(h.x * h.x + h.y * h.y + h.z * h.z);
    } else if (kind == QV_FORM_TICTAC) {
        // A capsule: Bullet's two-sphere hull of its ends.
        const qvV3 h{uni(-0.8, 0.8), uni(-0.8, 0.8), uni(-0.8, 0.8)};
        desc.ends[0] = qvV3{at.x - h.x, at.y - h.y, at.z - h.z};
        desc.ends[1] = qvV3{at.x + h.x, at.y + h.y, at.z + h.z};
        desc.radius = uni(0.1, 0.5);
        const btVector3 centres[2] = {btVector3(-h.x, -h.y, -h.z), btVector3(h.x, h.y, h.z)};
        const btScalar radii[2] = {desc.radius, desc.radius};
        m.shape = std::make_unique<btMultiSphereShape>(centres, radii, 2);
        m.origin = btVector3(at.x, at.y, at.z);
        m.reach = std::sqrt(h.x * h.x + h.y * h.y + h.z * h.z) + desc.radius;
    } else { // a polyhedron of 12 points around `at`; rounded, Bullet's hull with the radius as margin
        auto hull = std::make_unique<btConvexHullShape>();
        for (int i = 0; i < 12; ++i) {
            const qvV3 p{at.x + uni(-1, 1), at.y + uni(-1, 1), at.z + uni(-1, 1)};
            points.push_back(p);
            hull->addPoint(btVector3(p.x - at.x, p.y - at.y, p.z - at.z), false);
        }
        hull->recalcLocalAabb();
        if (kind == QV_FORM_ROUNDED_POLYHEDRON) desc.radius = uni(0.05, 0.3);
        hull->setMargin(kind == QV_FORM_ROUNDED_POLYHEDRON ? desc.radius : 0);
        desc.points = points.data();
        desc.pointCount = int(points.size());
        m.shape = std::move(hull);
        m.origin = btVector3(at.x, at.y, at.z);
        m.reach = 1.75f;
    }
    ASSERT_EQ(qv_Form_Create(desc, m.form), 0);
}

// The largest gap between two polyhedra (B moved by t d) over their separating axes: 0 when they
// touch, above 0 when apart, below 0 when they overlap.
double SeparatingGap(const qvForm& a, const qvForm& b, const qvV3& d, double t, std::array<double, 3>* axis = nullptr)
{
    auto pointOf = [](const qvForm& f, int i, const qvV3* shift, double t) {
        const qvV3& p = f.hull.vertices[i];
        return shift ? std::array<double, 3>{p.x + t * shift->x, p.y + t * shift->y, p.z + t * shift->z}
                     : std::array<double, 3>{p.x, p.y, p.z};
    };
    auto gapAlong = [&](std::array<double, 3> n) {
        const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (len < 1e-9) return -1e30;
        double loA = 1e30, hiA = -1e30, loB = 1e30, hiB = -1e30;
        for (int i = 0; i < a.hull.vertexCount; ++i) {
            const auto p = pointOf(a, i, nullptr, 0);
            const double s = (p[0] * n[0] + p[1] * n[1] + p[2] * n[2]) / len;
            loA = std::min(loA, s);
            hiA = std::max(hiA, s);
        }
        for (int i = 0; i < b.hull.vertexCount; ++i) {
            const auto p = pointOf(b, i, &d, t);
            const double s = (p[0] * n[0] + p[1] * n[1] + p[2] * n[2]) / len;
            loB = std::min(loB, s);
            hiB = std::max(hiB, s);
        }
        return std::max(loB - hiA, loA - hiB);
    };
    double gap = -1e30;
    auto consider = [&](const std::array<double, 3>& n) {
        const double g = gapAlong(n);
        if (g > gap) {
            gap = g;
            if (axis) *axis = n;
        }
    };
    for (const qvForm* f : {&a, &b})
        for (int i = 0; i < f->hull.faceCount; ++i) {
            const qvV3& n = f->hull.planes[i].n;
            consider({n.x, n.y, n.z});
        }
    auto edgeOf = [](const qvForm& f, int i) {
        const qvV3& p = f.hull.vertices[f.hull.edges[i].a];
        const qvV3& q = f.hull.vertices[f.hull.edges[i].b];
        return std::array<double, 3>{double(q.x) - p.x, double(q.y) - p.y, double(q.z) - p.z};
    };
    for (int i = 0; i < a.hull.edgeCount; ++i)
        for (int j = 0; j < b.hull.edgeCount; ++j) {
            const auto u = edgeOf(a, i), v = edgeOf(b, j);
            consider({u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]});
        }
    return gap;
}

// How deep B (moved by t d) overlaps A at worst for t from t0 to t1, by Bullet's closest points
// (sampled; 0 or less when they stay apart).
double DeepestOverlap(const btConvexShape& b, const btVector3& bOrigin, const qvV3& d, const btConvexShape& a, const btVector3& aOrigin,
                      double t0, double t1)
{
    struct Closest : btDiscreteCollisionDetectorInterface::Result {
        double distance = 1e30;
        void setShapeIdentifiersA(int, int) override {}
        void setShapeIdentifiersB(int, int) override {}
        void addContactPoint(const btVector3&, const btVector3&, btScalar depth) override { distance = depth; }
    };
    double deepest = -1e30;
    for (int i = 0; i <= 200; ++i) {
        const double t = t0 + (t1 - t0) * i / 200.0;
        btVoronoiSimplexSolver simplex;
        btGjkEpaPenetrationDepthSolver epa;
        btGjkPairDetector gjk(&b, &a, &simplex, &epa);
        btGjkPairDetector::ClosestPointInput in;
        in.m_transformA = btTransform(btMatrix3x3::getIdentity(), bOrigin + btVector3(d.x, d.y, d.z) * t);
        in.m_transformB = btTransform(btMatrix3x3::getIdentity(), aOrigin);
        Closest out;
        gjk.getClosestPoints(in, out, nullptr);
        deepest = std::max(deepest, -out.distance);
    }
    return deepest;
}

struct Pair {
    int a, b;
    const char* what;
};

// A made at the origin and B clear of it (4.5 away, or 4 to 5 with varied), heading for a point
// near A's centre; with varied the move is also scaled by 0.6 to 1.3.
struct Approach {
    Made a, b;
    qvV3 d{};
};

void MakeApproach(Approach& ap, const Pair& pair, std::mt19937& rng, bool varied)
{
    auto uni = [&](double lo, double hi) { return float(lo + (hi - lo) * (double(rng()) / 4294967296.0)); };
    Make(ap.a, pair.a, rng, qvV3{0, 0, 0});
    const qvV3 dir{uni(-1, 1), uni(-1, 1), uni(-1, 1)};
    const float len = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z) + 1e-6f;
    const float gap = varied ? 4.0f + uni(0, 1) : 4.5f;
    const qvV3 start{gap * dir.x / len, gap * dir.y / len, gap * dir.z / len};
    Make(ap.b, pair.b, rng, start);
    const float scale = varied ? uni(0.6f, 1.3f) : 1.0f;
    const float x = uni(-0.7f, 0.7f), y = uni(-0.7f, 0.7f), z = uni(-0.7f, 0.7f);
    ap.d = qvV3{(x - start.x) * scale, (y - start.y) * scale, (z - start.z) * scale};
}

// Bullet's continuous cast of B moving by d against A standing still.
bool BulletCast(const Approach& ap, btConvexCast::CastResult& result)
{
    btVoronoiSimplexSolver simplex;
    btGjkEpaPenetrationDepthSolver epa;
    btContinuousConvexCollision cast(ap.b.shape.get(), ap.a.shape.get(), &simplex, &epa);
    const btTransform fromB(btMatrix3x3::getIdentity(), ap.b.origin);
    const btTransform toB(btMatrix3x3::getIdentity(), ap.b.origin + btVector3(ap.d.x, ap.d.y, ap.d.z));
    const btTransform atA(btMatrix3x3::getIdentity(), ap.a.origin);
    return cast.calcTimeOfImpact(fromB, toB, atA, atA, result) && result.m_fraction <= 1;
}

double LengthOf(const qvV3& d) { return std::sqrt(double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z); }

TEST(XcheckSweep, FractionsMatchBulletConvexCast)
{
    const Pair pairs[] = {
        {QV_FORM_SPHERE, QV_FORM_SPHERE, "sphere against sphere"},
        {QV_FORM_ALIGNED_CUBOID, QV_FORM_ALIGNED_CUBOID, "box against box"},
        {QV_FORM_ALIGNED_CUBOID, QV_FORM_SPHERE, "sphere against box"},
        {QV_FORM_POLYHEDRON, QV_FORM_ALIGNED_CUBOID, "box against polyhedron"},
        {QV_FORM_POLYHEDRON, QV_FORM_POLYHEDRON, "polyhedron against polyhedron"},
        {QV_FORM_SPHERE, QV_FORM_POLYHEDRON, "polyhedron against sphere"},
        {QV_FORM_TICTAC, QV_FORM_SPHERE, "sphere against capsule"},
        {QV_FORM_TICTAC, QV_FORM_TICTAC, "capsule against capsule"},
        {QV_FORM_TICTAC, QV_FORM_ALIGNED_CUBOID, "box against capsule"},
        {QV_FORM_TICTAC, QV_FORM_POLYHEDRON, "polyhedron against capsule"},
        {QV_FORM_ALIGNED_CUBOID, QV_FORM_TICTAC, "capsule against box"},
        {QV_FORM_ROUNDED_POLYHEDRON, QV_FORM_ALIGNED_CUBOID, "box against rounded polyhedron"},
        {QV_FORM_ROUNDED_POLYHEDRON, QV_FORM_POLYHEDRON, "polyhedron against rounded polyhedron"},
        {QV_FORM_ROUNDED_POLYHEDRON, QV_FORM_ROUNDED_POLYHEDRON, "rounded polyhedron against rounded polyhedron"},
        {QV_FORM_ROUNDED_POLYHEDRON, QV_FORM_SPHERE, "sphere against rounded polyhedron"},
        {QV_FORM_ROUNDED_POLYHEDRON, QV_FORM_TICTAC, "capsule against rounded polyhedron"},
    };
    std::mt19937 rng(110);
    const int count = 200 * xcheck_Repeat();
    for (const Pair& pair : pairs) {
        int hits = 0, lateReference = 0;
        for (int i = 0; i < count; ++i) {
            Approach ap;
            MakeApproach(ap, pair, rng, true);
            const Made &a = ap.a, &b = ap.b;
            const qvV3 d = ap.d;

            float ours = 1;
            qv_FormSweep_Forms(*a.form, *b.form, d, ours);

            btConvexCast::CastResult result;
            const bool hit = BulletCast(ap, result);
            const double dLen = LengthOf(d);
            if (!hit) {
                EXPECT_GE(ours, 1 - 0.01 / dLen - 1e-4) << pair.what << " case " << i << ": Bullet finds no contact";
                continue;
            }
            ++hits;
            const double t = result.m_fraction;
            // Bullet's advancement stops 0.001 short along its contact normal.
            const btVector3 n = result.m_normal.length() > 0 ? result.m_normal.normalized() : btVector3(0, 0, 0);
            const double dn = std::fabs(n.dot(btVector3(d.x, d.y, d.z)));
            const double early = dn > 1e-9 ? 0.001 / dn : 1.0;
            const bool polyhedra = (pair.a == QV_FORM_ALIGNED_CUBOID || pair.a == QV_FORM_POLYHEDRON) &&
                                   (pair.b == QV_FORM_ALIGNED_CUBOID || pair.b == QV_FORM_POLYHEDRON);
            if (ours < t - 0.01 / dLen - 1e-4 && polyhedra) {
                // Earlier than Bullet: our pose must be a touching one.
                const double gap = SeparatingGap(*a.form, *b.form, d, ours);
                EXPECT_LE(std::fabs(gap), 1e-4) << pair.what << " case " << i << ": earlier than Bullet by " << (t - ours) * dLen
                                                << " and the forms are " << (gap > 0 ? "apart" : "overlapping") << " by " << std::fabs(gap);
                ++lateReference;
                continue;
            }
            EXPECT_GE(ours, t - 0.01 / dLen - 1e-4) << pair.what << " case " << i;
            if (ours > t + early + 1e-4) {
                // Later than Bullet: between its fraction and ours the forms may only graze (Bullet
                // counts a pass within its tolerance as a contact), never overlap.
                const double deepest = DeepestOverlap(*b.shape, b.origin, d, *a.shape, a.origin, t, ours);
                EXPECT_LE(deepest, 2e-4) << pair.what << " case " << i << " late by " << (ours - t) * dLen << ", overlapping by "
                                         << deepest;
                ++lateReference;
            }
        }
        EXPECT_GE(hits, count / 4) << pair.what << ": too few contacts to compare";
        EXPECT_LE(lateReference, count / 100) << pair.what << ": Bullet disagrees too often to be the reference";
    }
}

// The first contact's normal of our pair call against Bullet's at its cast, on the same pure
// translations: where our fraction lies within Bullet's band (the same meeting), the normals
// agree to 0.999 for a corner on a face or two spheres, 0.99 for edges and spheres on edges;
// capsules and rounded polyhedra against spheres, capsules and boxes likewise. Capsule against
// box holds the corner sweep to its meeting at the two radii: with a reach that grew through the
// step a box corner reported first while the edge beside it was nearer, 3 to 16 degrees off.
TEST(XcheckSweep, PairNormalsMatchBulletConvexCast)
{
    const Pair pairs[] = {
        {QV_FORM_ALIGNED_CUBOID, QV_FORM_ALIGNED_CUBOID, "box against box"},
        {QV_FORM_ALIGNED_CUBOID, QV_FORM_SPHERE, "sphere against box"},
        {QV_FORM_POLYHEDRON, QV_FORM_ALIGNED_CUBOID, "box against polyhedron"},
        {QV_FORM_POLYHEDRON, QV_FORM_POLYHEDRON, "polyhedron against polyhedron"},
        {QV_FORM_SPHERE, QV_FORM_SPHERE, "sphere against sphere"},
        {QV_FORM_TICTAC, QV_FORM_TICTAC, "capsule against capsule"},
        {QV_FORM_TICTAC, QV_FORM_SPHERE, "sphere against capsule"},
        {QV_FORM_ROUNDED_POLYHEDRON, QV_FORM_ALIGNED_CUBOID, "box against rounded polyhedron"},
        {QV_FORM_ROUNDED_POLYHEDRON, QV_FORM_SPHERE, "sphere against rounded polyhedron"},
        {QV_FORM_ALIGNED_CUBOID, QV_FORM_TICTAC, "capsule against box"},
        {QV_FORM_TICTAC, QV_FORM_ALIGNED_CUBOID, "box against capsule"},
    };
    std::mt19937 rng(1999);
    const qvPhysCollisionContext context;
    const int count = 200 * xcheck_Repeat();
    for (const Pair& pair : pairs) {
        int compared = 0, apart = 0, nearReference = 0;
        for (int i = 0; i < count; ++i) {
            Approach ap;
            MakeApproach(ap, pair, rng, false);
            const Made &a = ap.a, &b = ap.b;
            const qvV3 d = ap.d;
            // Our bodies: the forms where they were made, B's body moving by d.
            qvShape shapeA, shapeB;
            shapeA.AddForm(a.form);
            shapeB.AddForm(b.form);
            qvPhysicsObject bodyA, bodyB;
            qvM34 trialA, trialB;
            for (qvPhysicsObject* o : {&bodyA, &bodyB}) {
                o->mass = o->inverseMass = 1;
                qv_M34_SetIdentity(o->start);
            }
            bodyA.shape = &shapeA;
            bodyB.shape = &shapeB;
            trialA = bodyA.start;
            trialB = bodyB.start;
            trialB.P = d;
            bodyA.trial = &trialA;
            bodyB.trial = &trialB;
            qvPhysContact contacts[8];
            const int n = qv_PhysObjectColl_Collide(bodyA, 0, bodyB, contacts, context);
            shapeA.first = shapeB.first = nullptr; // the forms stay with Made
            if (n == 0 || !(contacts[0].fraction >= 0 && contacts[0].fraction <= 1)) continue;

            btConvexCast::CastResult result;
            if (!BulletCast(ap, result) || result.m_normal.length() < 0.5) continue;
            const double dLen = LengthOf(d);
            const double t = result.m_fraction, ours = contacts[0].fraction;
            if (ours < t - 0.01 / dLen - 1e-4 || ours > t + 0.002 / dLen + 1e-4) {
                ++apart; // not the same meeting (the fractions are the other test's business)
                continue;
            }
            ++compared;
            qvV3 normal;
            qv_V3_MulRowM33(contacts[0].bodyA->start, contacts[0].normalA, normal);
            qv_V3_Normalise(normal);
            const btVector3 ref = result.m_normal.normalized();
            const double agree = std::fabs(ref.x() * normal.x + ref.y() * normal.y + ref.z() * normal.z);
            const int kind = contacts[0].kind;
            const double band = kind == QV_CONTACT_PAIR_POINT || kind == QV_CONTACT_PAIR_ENDS ? 0.999 : 0.99;
            if (agree >= band) continue;
            const bool polyhedra = pair.a != QV_FORM_SPHERE && pair.b != QV_FORM_SPHERE;
            ASSERT_TRUE(polyhedra) << pair.what << " case " << i << " (kind " << kind << "): normals agree to " << agree;
            // Bullet's normal without margins is only near: the polyhedra's own touching axis
            // (the separating axis of the largest gap at our fraction) decides.
            std::array<double, 3> axis{};
            SeparatingGap(*a.form, *b.form, d, ours, &axis);
            const double axisLength = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
            const double own = std::fabs(axis[0] * normal.x + axis[1] * normal.y + axis[2] * normal.z) / axisLength;
            EXPECT_GE(own, band) << pair.what << " case " << i << " (kind " << kind << "): Bullet " << agree << ", the touching axis "
                                 << own;
            ++nearReference;
        }
        EXPECT_GE(compared, count / 4) << pair.what << ": too few meetings to compare (" << apart << " apart)";
        EXPECT_LE(nearReference, compared / 5) << pair.what << ": Bullet's normal too often only near";
    }
}

} // namespace
