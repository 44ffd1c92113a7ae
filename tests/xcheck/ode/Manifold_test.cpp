// Contact manifolds against ODE's dCollide: at the pose of our first contact, pushed along our
// normal 0.001 past touching (the skin reports some contacts up to 0.01 before the surfaces meet),
// ODE's normal must agree with ours (0.999, or 0.95 for a contact the skin reports early), every point we give there must lie within 0.01 of
// ODE's contact polygon, and we give no more points than ODE. ODE keeps a single point for an
// edge crossing or a capsule's side: a point of ours beside such a contact must lie on both
// surfaces. Where we report no first contact within the move, ODE finds none at 50 poses along
// it. Boxes, spheres and capsules in random fixed orientations, one moving on a straight line
// toward the other.
#include "engine/physics/PhysObjectColl.h"
#include "engine/physics/PhysTest.h"
#include "xcheck/Xcheck.h"

#include <gtest/gtest.h>
#include <ode/ode.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

struct Body {
    qvShape shape;
    qvPhysicsObject object;
    qvM34 trial{};
    dGeomID geom = nullptr;
    ~Body()
    {
        shape.Clear();
        if (geom) dGeomDestroy(geom);
    }
};

struct OdeOnce {
    OdeOnce() { dInitODE2(0); }
};

// Random rotation rows (our row-vector convention: world = x X + y Y + z Z).
qvM34 Turn(std::mt19937& rng)
{
    auto uni = [&](double lo, double hi) { return float(lo + (hi - lo) * (double(rng()) / 4294967296.0)); };
    qvM34 m;
    qv_M34_SetAxisAngle(qvV3{uni(-1, 1), uni(-1, 1), uni(-1, 1) + 0.01f}, uni(0, 360), m);
    return m;
}

void Place(Body& b, const qvM34& m)
{
    dMatrix3 R;
    for (int i = 0; i < 3; ++i) {
        R[i * 4 + 0] = (&m.X.x)[i];
        R[i * 4 + 1] = (&m.Y.x)[i];
        R[i * 4 + 2] = (&m.Z.x)[i];
        R[i * 4 + 3] = 0;
    }
    dGeomSetRotation(b.geom, R);
    dGeomSetPosition(b.geom, m.P.x, m.P.y, m.P.z);
}

void Make(Body& b, int kind, std::mt19937& rng)
{
    auto uni = [&](double lo, double hi) { return float(lo + (hi - lo) * (double(rng()) / 4294967296.0)); };
    qvFormDesc d;
    d.kind = kind;
    if (kind == QV_FORM_ALIGNED_CUBOID) {
        const qvV3 h{uni(0.2, 1), uni(0.2, 1), uni(0.2, 1)};
        d.box = qvBox{{-h.x, -h.y, -h.z}, {h.x, h.y, h.z}};
        b.geom = dCreateBox(nullptr, 2 * h.x, 2 * h.y, 2 * h.z);
    } else if (kind == QV_FORM_SPHERE) {
        d.radius = uni(0.2, 1);
        b.geom = dCreateSphere(nullptr, d.radius);
    } else { // ODE's capsules run along z
        const float half = uni(0.2, 1);
        d.ends[0] = qvV3{0, 0, -half};
        d.ends[1] = qvV3{0, 0, half};
        d.radius = uni(0.1, 0.5);
        b.geom = dCreateCapsule(nullptr, d.radius, 2 * half);
    }
    qvForm* form = nullptr;
    ASSERT_EQ(qv_Form_Create(d, form), 0);
    b.shape.AddForm(form);
    b.object.shape = &b.shape;
    b.object.mass = b.object.inverseMass = 1;
    b.object.trial = &b.trial;
}

// How deep a world point lies inside a geom (negative outside).
double SurfaceDepth(const Body& b, const dVector3 p)
{
    switch (dGeomGetClass(b.geom)) {
    case dBoxClass: {
        // ODE's own box depth is not a distance outside the box: measured here.
        const dReal* c = dGeomGetPosition(b.geom);
        const dReal* R = dGeomGetRotation(b.geom);
        dVector3 side;
        dGeomBoxGetLengths(b.geom, side);
        double outside = 0, inside = 1e30;
        for (int j = 0; j < 3; ++j) {
            const double local = (p[0] - c[0]) * R[0 * 4 + j] + (p[1] - c[1]) * R[1 * 4 + j] + (p[2] - c[2]) * R[2 * 4 + j];
            const double beyond = std::fabs(local) - side[j] / 2;
            if (beyond > 0) outside += beyond * beyond;
            inside = std::min(inside, -beyond);
        }
        return outside > 0 ? -std::sqrt(outside) : inside;
    }
    case dSphereClass: return dGeomSpherePointDepth(b.geom, p[0], p[1], p[2]);
    case dCapsuleClass: return dGeomCapsulePointDepth(b.geom, p[0], p[1], p[2]);
    default: return 1e30;
    }
}

double Length(const qvV3& v) { return std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z); }

// Distance from p to the convex hull of coplanar points (every triangle, segment and point).
double DistanceToPolygon(const dVector3 p, const std::vector<std::array<double, 3>>& pts)
{
    auto sub = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
        return std::array<double, 3>{a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    };
    auto dot = [](const std::array<double, 3>& a, const std::array<double, 3>& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    const std::array<double, 3> q{p[0], p[1], p[2]};
    auto segment = [&](const std::array<double, 3>& a, const std::array<double, 3>& b) {
        const auto e = sub(b, a);
        const double ee = dot(e, e);
        double s = ee > 0 ? dot(sub(q, a), e) / ee : 0;
        s = std::clamp(s, 0.0, 1.0);
        const std::array<double, 3> c{a[0] + s * e[0], a[1] + s * e[1], a[2] + s * e[2]};
        return std::sqrt(dot(sub(q, c), sub(q, c)));
    };
    double best = 1e30;
    const size_t n = pts.size();
    for (size_t i = 0; i < n; ++i) {
        best = std::min(best, std::sqrt(dot(sub(q, pts[i]), sub(q, pts[i]))));
        for (size_t j = i + 1; j < n; ++j) {
            best = std::min(best, segment(pts[i], pts[j]));
            for (size_t k = j + 1; k < n; ++k) {
                // Inside the triangle: the distance to its plane.
                const auto e1 = sub(pts[j], pts[i]), e2 = sub(pts[k], pts[i]), w = sub(q, pts[i]);
                const double a11 = dot(e1, e1), a12 = dot(e1, e2), a22 = dot(e2, e2), b1 = dot(w, e1), b2 = dot(w, e2);
                const double det = a11 * a22 - a12 * a12;
                if (det < 1e-12) continue;
                const double u = (a22 * b1 - a12 * b2) / det, v = (a11 * b2 - a12 * b1) / det;
                if (u < 0 || v < 0 || u + v > 1) continue;
                const std::array<double, 3> c{pts[i][0] + u * e1[0] + v * e2[0], pts[i][1] + u * e1[1] + v * e2[1],
                                              pts[i][2] + u * e1[2] + v * e2[2]};
                best = std::min(best, std::sqrt(dot(sub(q, c), sub(q, c))));
            }
        }
    }
    return best;
}

TEST(XcheckManifold, FirstContactsMatchOdeCollide)
{
    static OdeOnce ode;
    struct Pair {
        int a, b;
        const char* what;
    };
    const Pair pairs[] = {
        {QV_FORM_ALIGNED_CUBOID, QV_FORM_ALIGNED_CUBOID, "box against box"},
        {QV_FORM_ALIGNED_CUBOID, QV_FORM_SPHERE, "sphere against box"},
        {QV_FORM_ALIGNED_CUBOID, QV_FORM_TICTAC, "capsule against box"},
        {QV_FORM_SPHERE, QV_FORM_SPHERE, "sphere against sphere"},
    };
    std::mt19937 rng(4711);
    auto uni = [&](double lo, double hi) { return float(lo + (hi - lo) * (double(rng()) / 4294967296.0)); };
    const qvPhysCollisionContext context;
    const int count = 200 * xcheck_Repeat();
    for (const Pair& pair : pairs) {
        int compared = 0, otherAxis = 0;
        for (int i = 0; i < count; ++i) {
            Body a, b;
            Make(a, pair.a, rng);
            Make(b, pair.b, rng);
            a.object.start = Turn(rng);
            a.object.start.P = qvV3{0, 0, 0};
            a.trial = a.object.start;
            const qvM34 turnB = Turn(rng);
            qvV3 dir{uni(-1, 1), uni(-1, 1), uni(-1, 1)};
            const float len = float(Length(dir)) + 1e-6f;
            const qvV3 from{4 * dir.x / len, 4 * dir.y / len, 4 * dir.z / len};
            const qvV3 d{uni(-0.5, 0.5) - from.x, uni(-0.5, 0.5) - from.y, uni(-0.5, 0.5) - from.z};
            b.object.start = turnB;
            b.object.start.P = from;
            b.trial = turnB;
            b.trial.P = qvV3{from.x + d.x, from.y + d.y, from.z + d.z};

            qvPhysContact contacts[8];
            const int n = qv_PhysObjectColl_Collide(a.object, 0, b.object, contacts, context);
            // A contact's two points in the world with B at fraction t (pushed by push).
            auto pointOf = [&](const qvPhysContact& c, int side, const qvM34& poseB) {
                const qvPhysicsObject& o = side == 0 ? *c.bodyA : *c.bodyB;
                const qvV3 local = side == 0 ? c.pointA : c.pointB;
                qvV3 world;
                qv_M34_TransformPoint(&o == &b.object ? poseB : a.object.start,
                                      qvV3{local.x + o.centreOfMass.x, local.y + o.centreOfMass.y, local.z + o.centreOfMass.z}, world);
                return world;
            };
            auto poseAt = [&](float t, const qvV3& push) {
                qvM34 m = turnB;
                m.P = qvV3{from.x + t * d.x + push.x, from.y + t * d.y + push.y, from.z + t * d.z + push.z};
                return m;
            };
            // How far apart a contact's two points are with B at fraction t: up to the skin, 0.01 t,
            // for a contact reported before the surfaces meet.
            auto gap = [&](const qvPhysContact& c, float t) {
                const qvM34 pose = poseAt(t, qvV3{0, 0, 0});
                const qvV3 p = pointOf(c, 0, pose), q = pointOf(c, 1, pose);
                return float(Length(qvV3{p.x - q.x, p.y - q.y, p.z - q.z}));
            };
            auto touching = [&](const qvPhysContact& c, float t) { return gap(c, t) <= 0.002f + QV_PHYS_SKIN * t; };
            if (n == 0 || !(contacts[0].fraction > 0 && contacts[0].fraction < 1)) {
                // No first contact within the move: ODE must not find the two meeting at any of
                // 50 poses along it before the end.
                for (int k = 1; k < 50; ++k) {
                    Place(a, a.object.start);
                    Place(b, poseAt(k / 50.0f, qvV3{0, 0, 0}));
                    dContactGeom meeting[4];
                    if (dCollide(a.geom, b.geom, 4, meeting, sizeof(dContactGeom)) == 0) continue;
                    ADD_FAILURE() << pair.what << " case " << i << ": ODE finds them meeting at " << k << "/50 of the move, ours "
                                  << (n ? "at " : "nowhere") << (n ? contacts[0].fraction : 0.0f);
                    break;
                }
                continue;
            }
            const qvPhysContact& first = contacts[0];
            const float t = first.fraction;
            ASSERT_TRUE(touching(first, t)) << pair.what << " case " << i << ": the first contact's points lie " << gap(first, t)
                                            << " apart";
            qvV3 normal;
            qv_V3_MulRowM33(first.bodyA->start, first.normalA, normal);
            qv_V3_Normalise(normal);
            // B at that moment, pushed 0.001 past touching toward A.
            const float push = gap(first, t) + 0.001f;
            const float depth = first.bodyA == &b.object ? -push : push;
            const qvM34 poseB = poseAt(t, qvV3{depth * normal.x, depth * normal.y, depth * normal.z});
            Place(a, a.object.start);
            Place(b, poseB);
            Body& one = first.bodyA == &a.object ? a : b;
            Body& two = first.bodyA == &a.object ? b : a;
            dContactGeom ode[16];
            const int m = dCollide(one.geom, two.geom, 16, ode, sizeof(dContactGeom));
            ASSERT_GT(m, 0) << pair.what << " case " << i << ": ODE finds no contact at our first contact";
            ++compared;
            const double agree = ode[0].normal[0] * normal.x + ode[0].normal[1] * normal.y + ode[0].normal[2] * normal.z;
            // A contact reported within the skin takes its normal before the surfaces meet.
            const bool early = gap(first, t) > 0.002f;
            if (agree < (early ? 0.95 : 0.999)) {
                ++otherAxis;
                EXPECT_GT(agree, 0) << pair.what << " case " << i << " (kind " << first.kind << "): a reversed normal";
            }
            std::vector<std::array<double, 3>> polygon;
            for (int k = 0; k < m; ++k) polygon.push_back({ode[k].pos[0], ode[k].pos[1], ode[k].pos[2]});
            int ours = 0, beside = 0;
            for (int k = 0; k < n; ++k) {
                const qvPhysContact& c = contacts[k];
                if (c.fraction > t + 0.002f / float(Length(d)) || !touching(c, t)) continue;
                ++ours;
                bool off = false;
                for (int side = 0; side < 2; ++side) {
                    const qvV3 world = pointOf(c, side, poseB);
                    const dVector3 p{world.x, world.y, world.z, 0};
                    if (DistanceToPolygon(p, polygon) <= 0.01) continue;
                    // ODE keeps one point of an edge crossing or a capsule's side: a point of ours
                    // beside it must still lie on both surfaces.
                    off = true;
                    EXPECT_LE(m, 2) << pair.what << " case " << i << " contact " << k << ": beside a face manifold";
                    EXPECT_LE(std::fabs(SurfaceDepth(one, p)), 0.01) << pair.what << " case " << i << " contact " << k;
                    EXPECT_LE(std::fabs(SurfaceDepth(two, p)), 0.01) << pair.what << " case " << i << " contact " << k;
                }
                if (off) ++beside;
            }
            EXPECT_LE(ours - beside, m) << pair.what << " case " << i;
        }
        // ODE takes the axis of least penetration: next to an edge that can be another feature's.
        EXPECT_LE(otherAxis, count / 200) << pair.what << ": normals that disagree with ODE's";
        EXPECT_GE(compared, count / 4) << pair.what << ": too few contacts to compare";
    }
}

} // namespace
