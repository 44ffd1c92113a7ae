// World collision against one triangle beside Bullet's continuous cast against a btTriangleShape,
// on pure translations: a sphere falls on a random triangle facing it. Where Bullet meets the
// triangle, our first contact lies within its band (the skin reports up to 0.01 early) and the
// normals agree (0.999 on the face, 0.99 on an edge or corner), but for a tenth where Bullet's
// zero-margin cast stops a little late, with a nearby normal, or counts a graze as a meeting.
// Boxes are held against the exact meeting from their separating axes instead.
#include "engine/physics/PhysShape.h"
#include "engine/physics/PhysWorldColl.h"
#include "xcheck/Xcheck.h"

#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <BulletCollision/NarrowPhaseCollision/btContinuousConvexCollision.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

namespace {

// Distance from a point to the triangle (sampled on a fine grid of its barycentric coordinates).
double TriangleDistance(const qvDynFace& face, const btVector3& c)
{
    double best = 1e30;
    const int steps = 200;
    for (int i = 0; i <= steps; ++i)
        for (int j = 0; i + j <= steps; ++j) {
            const double u = double(i) / steps, v = double(j) / steps, w = 1 - u - v;
            const btVector3 p(w * face.p[0].x + u * face.p[1].x + v * face.p[2].x, w * face.p[0].y + u * face.p[1].y + v * face.p[2].y,
                              w * face.p[0].z + u * face.p[1].z + v * face.p[2].z);
            best = std::min(best, double((p - c).length()));
        }
    return best;
}

// Uniform draws from one seeded stream.
struct Draw {
    explicit Draw(uint32_t seed) : rng(seed) {}
    float operator()(double lo, double hi) { return float(lo + (hi - lo) * (double(rng()) / 4294967296.0)); }
    std::mt19937 rng;
};

// A random triangle around the origin whose front faces up, toward the bodies falling on it;
// false for a sliver.
bool FacingTriangle(Draw& uni, qvDynFace& face)
{
    auto normal = [&](qvV3& n) {
        qv_V3_Cross(qvV3{face.p[1].x - face.p[0].x, face.p[1].y - face.p[0].y, face.p[1].z - face.p[0].z},
                    qvV3{face.p[2].x - face.p[0].x, face.p[2].y - face.p[0].y, face.p[2].z - face.p[0].z}, n);
    };
    for (qvV3& p : face.p) p = qvV3{uni(-2, 2), uni(-0.3, 0.3), uni(-2, 2)};
    qvV3 n;
    normal(n);
    if (qv_V3_Length(n) < 0.5f) return false;
    if (n.y < 0) std::swap(face.p[1], face.p[2]);
    normal(face.n);
    qv_V3_Normalise(face.n);
    face.offset = qv_V3_Dot(face.n, face.p[0]);
    return true;
}

// Our earliest contact of a one-form body moving from start by d against one face: its index in
// contacts (-1 for none within the step) and its fraction. A corner of the triangle meeting the
// body sorts after the body's own features (its fraction carries 10 more), so the earliest
// meeting of either is the one to compare.
struct FirstContact {
    qvPhysContact contacts[4];
    int index = -1;
    float when = 2;
    const qvPhysContact& operator*() const { return contacts[index]; }
};

FirstContact WorldFirstContact(const qvFormDesc& desc, const qvDynFace& face, const qvV3& start, const qvV3& d)
{
    const qvPhysCollisionContext context;
    qvDynFace faces[1] = {face};
    qvDynFaceCache cache{1, faces};
    qvShape body;
    qvForm* form = nullptr;
    FirstContact out;
    EXPECT_EQ(qv_Form_Create(desc, form), 0);
    if (!form) return out;
    body.AddForm(form);
    qvPhysicsObject object;
    object.shape = &body;
    object.mass = object.inverseMass = 1;
    object.faceCache = &cache;
    qv_M34_SetIdentity(object.start);
    object.start.P = start;
    qvM34 trial = object.start;
    trial.P = qvV3{start.x + d.x, start.y + d.y, start.z + d.z};
    object.trial = &trial;
    // Moves this long carry a world corner through the body: keep corners that end outside.
    object.flags2 = QV_PHYS2_KEEP_OUTSIDE_VERTICES;
    for (qvPhysContact& c : out.contacts) c.fraction = QV_PHYS_WORLD_EMPTY;
    qv_PhysWorldColl_Collide(object, 0, out.contacts, context);
    body.Clear();
    for (int k = 0; k < 4 && out.contacts[k].fraction < QV_PHYS_WORLD_EMPTY; ++k) {
        const float f = out.contacts[k].kind == QV_CONTACT_WORLD_VERTEX ? out.contacts[k].fraction - 10 : out.contacts[k].fraction;
        if (f <= 1 && f < out.when) {
            out.when = f;
            out.index = k;
        }
    }
    return out;
}

TEST(XcheckFace, FirstContactsMatchBulletOnATriangle)
{
    Draw uni(5151);
    const int count = 300 * xcheck_Repeat();
    int compared = 0, near = 0;
    for (int i = 0; i < count; ++i) {
        qvDynFace face;
        if (!FacingTriangle(uni, face)) continue;
        qvFormDesc desc;
        desc.kind = QV_FORM_SPHERE;
        desc.radius = uni(0.2, 0.8);
        const qvV3 start{uni(-1, 1), uni(2.5, 3.5), uni(-1, 1)};
        const qvV3 d{uni(-1, 1), -uni(3, 4.5), uni(-1, 1)};
        const FirstContact ours = WorldFirstContact(desc, face, start, d);

        btSphereShape sphere(desc.radius);
        btTriangleShape triangle(btVector3(face.p[0].x, face.p[0].y, face.p[0].z), btVector3(face.p[1].x, face.p[1].y, face.p[1].z),
                                 btVector3(face.p[2].x, face.p[2].y, face.p[2].z));
        triangle.setMargin(0);
        btVoronoiSimplexSolver simplex;
        btGjkEpaPenetrationDepthSolver epa;
        btContinuousConvexCollision cast(&sphere, &triangle, &simplex, &epa);
        btConvexCast::CastResult result;
        const btVector3 from(start.x, start.y, start.z);
        const btTransform a(btMatrix3x3::getIdentity(), from), b(btMatrix3x3::getIdentity(), from + btVector3(d.x, d.y, d.z));
        const btTransform still = btTransform::getIdentity();
        const bool hit = cast.calcTimeOfImpact(a, b, still, still, result) && result.m_fraction <= 1;
        const double dLen = std::sqrt(double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z);
        if (!hit) {
            EXPECT_TRUE(ours.index < 0 || ours.when >= 1 - 0.01 / dLen - 1e-4) << "case " << i << ": Bullet finds none";
            continue;
        }
        const double t = result.m_fraction;
        const btVector3 rn = result.m_normal.length() > 0 ? result.m_normal.normalized() : btVector3(0, 0, 0);
        if (ours.index < 0) {
            // Bullet counts a pass within its tolerance as a meeting: the closest approach of the
            // sphere's centre path to the triangle decides.
            double closest = 1e30;
            for (int k = 0; k <= 400; ++k) closest = std::min(closest, TriangleDistance(face, from + btVector3(d.x, d.y, d.z) * (k / 400.0)));
            EXPECT_GE(closest, desc.radius - 2e-3) << "case " << i << ": Bullet meets the triangle at " << t << ", closest " << closest;
            ++near;
            continue;
        }
        ++compared;
        const double along = std::fabs(rn.dot(btVector3(d.x, d.y, d.z)));
        const double early = along > 1e-9 ? 0.001 / along : 1.0;
        EXPECT_GE(ours.when, t - 0.01 / dLen - 1e-4) << "case " << i;
        const bool late = ours.when > t + early + 1e-4;
        const qvV3& ourNormal = (*ours).normalA;
        const double agree = std::fabs(rn.x() * ourNormal.x + rn.y() * ourNormal.y + rn.z() * ourNormal.z);
        const int kind = (*ours).kind;
        const bool onFace = kind == QV_CONTACT_WORLD_POINT || kind == QV_CONTACT_WORLD_SPHERE_FACE;
        // Without margins Bullet's cast stops a little late, or with a normal only near, now and
        // then; never by much.
        EXPECT_GE(agree, 0.9) << "case " << i << " (kind " << kind << ")";
        EXPECT_LE(ours.when, t + early + 0.02 / dLen) << "case " << i;
        if (late || agree < (onFace ? 0.999 : 0.99)) ++near;
    }
    EXPECT_GE(compared, count / 4) << "too few contacts to compare";
    EXPECT_LE(near, compared / 10) << "too many meetings where Bullet is only near";
}

// The exact first meeting of a box (axes of the world, half extents h) moving by d from P with a
// triangle: separating axes under linear motion (three box axes, the face normal, nine edge
// crosses). Returns 2 when they never meet in [0, 1]; axis receives the deciding direction.
double SweptBoxTriangle(const qvDynFace& face, const double P[3], const double d[3], const double h[3], double axis[3])
{
    double tri[3][3];
    for (int k = 0; k < 3; ++k) tri[k][0] = face.p[k].x, tri[k][1] = face.p[k].y, tri[k][2] = face.p[k].z;
    double axes[13][3];
    int n = 0;
    auto add = [&](double x, double y, double z) {
        const double l = std::sqrt(x * x + y * y + z * z);
        if (l < 1e-9) return;
        axes[n][0] = x / l, axes[n][1] = y / l, axes[n][2] = z / l;
        ++n;
    };
    add(1, 0, 0), add(0, 1, 0), add(0, 0, 1);
    double e[3][3];
    for (int k = 0; k < 3; ++k)
        for (int c = 0; c < 3; ++c) e[k][c] = tri[(k + 1) % 3][c] - tri[k][c];
    add(e[0][1] * e[1][2] - e[0][2] * e[1][1], e[0][2] * e[1][0] - e[0][0] * e[1][2], e[0][0] * e[1][1] - e[0][1] * e[1][0]);
    for (int b = 0; b < 3; ++b)
        for (int k = 0; k < 3; ++k) {
            double u[3] = {0, 0, 0};
            u[b] = 1;
            add(u[1] * e[k][2] - u[2] * e[k][1], u[2] * e[k][0] - u[0] * e[k][2], u[0] * e[k][1] - u[1] * e[k][0]);
        }
    double enter = -1e30, leave = 1e30;
    for (int a = 0; a < n; ++a) {
        const double* x = axes[a];
        double lo = 1e30, hi = -1e30;
        for (int k = 0; k < 3; ++k) {
            const double p = tri[k][0] * x[0] + tri[k][1] * x[1] + tri[k][2] * x[2];
            lo = std::min(lo, p), hi = std::max(hi, p);
        }
        const double r = h[0] * std::fabs(x[0]) + h[1] * std::fabs(x[1]) + h[2] * std::fabs(x[2]);
        const double c0 = P[0] * x[0] + P[1] * x[1] + P[2] * x[2], v = d[0] * x[0] + d[1] * x[1] + d[2] * x[2];
        const double mid = 0.5 * (lo + hi), reach = r + 0.5 * (hi - lo);
        if (std::fabs(v) < 1e-12) {
            if (std::fabs(c0 - mid) > reach) return 2;
            continue;
        }
        double t0 = (mid - reach - c0) / v, t1 = (mid + reach - c0) / v;
        if (t0 > t1) std::swap(t0, t1);
        if (t0 > enter) {
            enter = t0;
            for (int c = 0; c < 3; ++c) axis[c] = x[c];
        }
        leave = std::min(leave, t1);
    }
    if (enter > leave || enter > 1 || leave < 0) return 2;
    return enter;
}

// A box falling on a random triangle, beside the exact first meeting of the two under the
// translation: ours is never later, never earlier than the skin allows, and its normal is the
// deciding axis; where they never meet ours reports nothing before the skin.
TEST(XcheckFace, BoxFirstContactsMatchTheSeparatingAxes)
{
    Draw uni(2424);
    const int count = 300 * xcheck_Repeat();
    int compared = 0;
    for (int i = 0; i < count; ++i) {
        qvDynFace face;
        if (!FacingTriangle(uni, face)) continue;
        qvFormDesc desc;
        desc.kind = QV_FORM_ALIGNED_CUBOID;
        const qvV3 half{uni(0.2, 0.6), uni(0.2, 0.6), uni(0.2, 0.6)};
        desc.box = qvBox{qvV3{-half.x, -half.y, -half.z}, half};
        const qvV3 start{uni(-1, 1), uni(2.5, 3.5), uni(-1, 1)};
        const qvV3 d{uni(-1, 1), -uni(3, 4.5), uni(-1, 1)};
        const FirstContact ours = WorldFirstContact(desc, face, start, d);
        const double P[3] = {start.x, start.y, start.z}, D[3] = {d.x, d.y, d.z};
        const double H[3] = {half.x, half.y, half.z};
        double axis[3] = {0, 1, 0};
        const double t = SweptBoxTriangle(face, P, D, H, axis);
        const double along = std::fabs(axis[0] * d.x + axis[1] * d.y + axis[2] * d.z);
        const double skin = along > 1e-9 ? 0.0101 / along : 1.0;
        if (t > 1) {
            EXPECT_TRUE(ours.index < 0 || ours.when >= 1 - skin - 1e-4) << "case " << i << ": they never meet, ours at " << ours.when;
            continue;
        }
        ASSERT_GE(ours.index, 0) << "case " << i << ": they meet at " << t;
        ++compared;
        EXPECT_GE(ours.when, t - skin - 1e-4) << "case " << i;
        EXPECT_LE(ours.when, t + 1e-4) << "case " << i << " (kind " << (*ours).kind << ")";
        const qvV3& m = (*ours).normalA;
        EXPECT_GT(std::fabs(m.x * axis[0] + m.y * axis[1] + m.z * axis[2]), 0.99) << "case " << i << " (kind " << (*ours).kind << ")";
    }
    EXPECT_GE(compared, count / 4) << "too few meetings to compare";
}

} // namespace
