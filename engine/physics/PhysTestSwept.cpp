/*
 * Sweeps spheres, points and edges through one step and finds their first meeting with faces,
 * plane lists, boxes, points and other edges. Most tests turn the distance into a polynomial in
 * the step fraction, take the root where the features come together, check that it lies within
 * their extent, and otherwise look for a touch at the end of the step. The body tests work in one
 * body's frame or in the world and fill a qvPhysSweepResult, using the start and trial placements,
 * which must both be set beforehand. The rounded sweeps at the end pass their results on to a
 * contact list. Several small helpers write their outputs only on a hit, so their callers preset
 * the fraction.
 */
#include "engine/maths/VectorValues.h"
#include "engine/physics/PhysObjectColl.h"
#include "engine/physics/PhysRoot.h"
#include "engine/physics/PhysTest.h"
#include "engine/physics/PhysWorldColl.h"
#include "engine/physics/PhysicsObject.h"

#include <cmath>

namespace {

using namespace qvVec;

// A world point into the body's local frame at its start placement.
qvV3 LocalPoint(const qvPhysicsObject& body, const qvV3& world)
{
    qvV3 o;
    qvV3InverseTransformPoint(body.start, world, o);
    return o;
}
// A direction of body's frame taken to the world through its start and trial rotations, blended
// by t and normalised.
qvV3 Blend(const qvPhysicsObject& body, const qvV3& local, float t)
{
    // Turning the direction by both rotations and mixing the results stands for the rotation at t:
    // halfway between (1,0,0) and (0,1,0) it gives the 45 degree direction. Touch fractions such
    // as 1.05 have to be clamped to 1 before they come here.
    const qvV3 s = WorldDir(body.start, local), e = WorldDir(*body.trial, local);
    return Unit(qvV3{s.x + t * (e.x - s.x), s.y + t * (e.y - s.y), s.z + t * (e.z - s.z)});
}

// The hit of an edge-edge sweep at t: the moving edge's point at parameter sp into A's frame, the
// normal n (blended through B's rotations when B moves) and the point at up on the fixed edge.
void EdgeEdgeHitPoints(const qvPhysEdgeSweep& s, const qvV3& n, float sp, float up, float t)
{
    qvPhysSweepResult& res = *s.result;
    // The moving point is formed from the edge at the start of the step, not at t, because it is
    // taken into A's frame through A's start placement. That names the spot on the body itself,
    // which stays the same while the body moves.
    const qvV3 moving = Add(s.Q, Mul(s.e2, sp));
    if (s.bodyB) {
        res.point = LocalPoint(*s.bodyA, WorldPoint(s.bodyB->start, moving));
        res.normal = Blend(*s.bodyB, n, t);
        res.normal2 = res.normal;
    } else {
        res.point = LocalPoint(*s.bodyA, moving);
        res.normal = LocalDir(s.bodyA->start, n);
        res.normal2 = n;
    }
    res.point2 = Add(s.P, Mul(s.e1, up));
}

} // namespace

// Solves for the two barycentric weights by Cramer's rule, keeping them multiplied by the
// determinant D. For corners (0,0), (4,0), (0,4) and the point (1,1), D = 16 and u = v = 4, so
// both weights are 0.25 and their sum 0.5.
bool qv_PhysTest_PointInFace(const qvDynFace& face, const qvV3& p, float lo, float hi)
{
    // Project on the two axes other than the normal's largest.
    const float ax = std::fabs(face.n.x), ay = std::fabs(face.n.y), az = std::fabs(face.n.z);
    // Dropping the largest axis leaves the projection with the greatest area, which keeps D well
    // away from zero for a sound triangle.
    const int drop = ax >= ay && ax >= az ? 0 : (ay >= az ? 1 : 2);
    const int i0 = drop == 0 ? 1 : 0, i1 = drop == 2 ? 1 : 2;
    auto c = [](const qvV3& v, int i) { return (&v.x)[i]; };
    const float e1x = c(face.p[1], i0) - c(face.p[0], i0), e1y = c(face.p[1], i1) - c(face.p[0], i1);
    const float e2x = c(face.p[2], i0) - c(face.p[0], i0), e2y = c(face.p[2], i1) - c(face.p[0], i1);
    const float fx = c(p, i0) - c(face.p[0], i0), fy = c(p, i1) - c(face.p[0], i1);
    float D = e1x * e2y - e1y * e2x;
    // A triangle without area contains no point.
    if (D == 0) return false;
    float u = fx * e2y - fy * e2x, v = e1x * fy - e1y * fx;
    // The winding decides the sign of D. Making it positive, with u and v turned over to match,
    // lets the bounds below be compared without a division.
    if (D < 0) {
        D = -D;
        u = -u;
        v = -v;
    }
    return u >= lo * D && v >= lo * D && u + v <= hi * D;
}

// b and k are the signed distances of the sphere's centre from the face's plane at the start and
// the end. The centre's distance changes linearly, so it equals r at (r - b) / (k - b): b = 3, k =
// -1 and r = 1 give -2 / -4 = 0.5. The returned normal points to the side the sphere started on.
void qv_PhysTest_SweptSphereFace(const qvV3& S, const qvV3& E, const qvDynFace& face, float r, float b, float k,
                                 qvV3& point, qvV3& normal, float& fraction)
{
    fraction = QV_PHYS_SWEEP_NONE;
    if (face.flags & QV_FACE_IGNORED) return;
    qvV3 n = face.n;
    if (b < 0) {
        // A start behind the plane counts only for a double-sided face and with the whole sphere
        // behind it; the face is then mirrored so the rest can assume the front.
        if (!(face.flags & QV_FACE_DOUBLE_SIDED) || b > -r) return;
        n = Mul(n, -1);
        b = -b;
        k = -k;
    } else if (b < r) {
        return; // already touching at the start
    }
    if (k > r + QV_PHYS_SKIN) return;
    float t = k != b ? (r - b) / (k - b) : 0.0f;
    // An end between r and r plus the skin gives a value above 1; clamping turns it into a touch
    // at fraction 1.
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    const qvV3 d = Sub(E, S);
    const qvV3 centre = Add(S, Mul(d, t));
    // The centre dropped onto the plane, which is where the sphere touches if that spot lies
    // inside the triangle.
    const qvV3 foot = Add(centre, Mul(n, Dot(Sub(face.p[0], centre), n)));
    // The barycentric test with its own bounds: numerators within 1.001 |D|.
    const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    const int drop = ax >= ay && ax >= az ? 0 : (ay >= az ? 1 : 2);
    const int i0 = drop == 0 ? 1 : 0, i1 = drop == 2 ? 1 : 2;
    auto c = [](const qvV3& v, int i) { return (&v.x)[i]; };
    const float e1x = c(face.p[1], i0) - c(face.p[0], i0), e1y = c(face.p[1], i1) - c(face.p[0], i1);
    const float e2x = c(face.p[2], i0) - c(face.p[0], i0), e2y = c(face.p[2], i1) - c(face.p[0], i1);
    const float fx = c(foot, i0) - c(face.p[0], i0), fy = c(foot, i1) - c(face.p[0], i1);
    const float D = e1x * e2y - e1y * e2x;
    if (D == 0) return;
    const float un = fx * e2y - fy * e2x, vn = e1x * fy - e1y * fx;
    // Rejects far points before dividing; the finer bounds follow on the divided values.
    if (std::fabs(un) > 1.001f * std::fabs(D) || std::fabs(vn) > 1.001f * std::fabs(D)) return;
    const float u = un / D, v = vn / D;
    if (u < -0.0001f || v < -0.0001f || u + v > 1.0001f) return;
    fraction = t;
    normal = n;
    point = Sub(centre, Mul(n, r));
}

// Sorts out faces that the sphere stays clear of on one side for both ends, and returns that side.
// 0 only says that the full test was run, so the caller still has to read the fraction to learn
// whether there was a hit.
int qv_PhysTest_SweptSphereFaceClassify(const qvV3& S, const qvV3& E, const qvDynFace& face, float r, qvV3& point,
                                        qvV3& normal, float& fraction)
{
    const float b = Dot(face.n, S) - face.offset, k = Dot(face.n, E) - face.offset;
    const float g = r + QV_PHYS_SKIN;
    if (b > g && k > g) {
        fraction = QV_PHYS_SWEEP_NONE;
        return 1;
    }
    if (b < -g && k < -g) {
        fraction = QV_PHYS_SWEEP_NONE;
        return -1;
    }
    qv_PhysTest_SweptSphereFace(S, E, face, r, b, k, point, normal, fraction);
    return 0;
}

// bs and ks are the depths of the centre below each plane grown by r, at the start and the end.
// Only faces are tried: the contact must lie within the skin of the other planes, and the first
// face in list order that passes is returned. A start already below every grown plane has no face
// to enter and leaves the fraction at 100.
void qv_PhysTest_SweptSpherePolytope(const qvV3& S, const qvV3& E, const qvHull& list, float r, qvV3& point,
                                     qvV3& normal, float& fraction)
{
    fraction = QV_PHYS_SWEEP_NONE;
    const int count = list.faceCount < QV_PHYS_MAX_SWEEP_PLANES ? list.faceCount : QV_PHYS_MAX_SWEEP_PLANES;
    float bs[QV_PHYS_MAX_SWEEP_PLANES], ks[QV_PHYS_MAX_SWEEP_PLANES];
    for (int i = 0; i < count; ++i) {
        const qvPlane& pl = list.planes[i];
        bs[i] = r + pl.d - Dot(pl.n, S);
        ks[i] = r + pl.d - Dot(pl.n, E);
        // Both ends beyond the same plane mean that the whole path is, since the distance changes
        // linearly.
        if (bs[i] < -QV_PHYS_SKIN && ks[i] < -QV_PHYS_SKIN) return;
    }
    const qvV3 d = Sub(E, S);
    for (int i = 0; i < count; ++i) {
        if (!(ks[i] > -QV_PHYS_SKIN && bs[i] < 0)) continue;
        const qvPlane& pl = list.planes[i];
        // An end still outside, but within the skin, counts as a touch at 1. Otherwise bs = -2 and
        // ks = 2 give 2 / 4 = 0.5.
        const float t = ks[i] < 0 ? 1.0f : -bs[i] / (ks[i] - bs[i]);
        const qvV3 p = Sub(Add(S, Mul(d, t)), Mul(pl.n, r));
        bool inside = true;
        for (int j = 0; j < count && inside; ++j)
            if (j != i && list.planes[j].d - Dot(list.planes[j].n, p) < -QV_PHYS_SKIN) inside = false;
        if (!inside) continue;
        fraction = t;
        point = p;
        normal = Mul(pl.n, -1);
        return;
    }
}

// Returns 1 for a face hit, 0 for none and -1 when the centre starts strictly inside the box, in
// which case the fraction stays at 100. Contacts past the border of a face are not reported, so
// edges and corners need their own tests.
int qv_PhysTest_SweptSphereBox(const qvV3& S, const qvV3& E, const qvBox& box, float r, qvV3& point, qvV3& normal,
                               float& fraction)
{
    fraction = QV_PHYS_SWEEP_NONE;
    const float g = r + QV_PHYS_SKIN;
    const float* lo = &box.min.x;
    const float* hi = &box.max.x;
    const float* s = &S.x;
    const float* e = &E.x;
    bool inSlabs = true, inBox = true;
    for (int i = 0; i < 3; ++i) {
        // Both ends beyond the same side by more than the radius and the skin: that axis alone
        // keeps the sphere and the box apart.
        if ((s[i] < lo[i] - g && e[i] < lo[i] - g) || (s[i] > hi[i] + g && e[i] > hi[i] + g)) return 0;
        if (s[i] < lo[i] - g || s[i] > hi[i] + g) inSlabs = false;
        if (s[i] <= lo[i] || s[i] >= hi[i]) inBox = false;
    }
    if (inSlabs && inBox) return -1;
    for (int i = 0; i < 3; ++i)
        for (int side = 0; side < 2; ++side) {
            // The face plane moved out by r; the start beyond it, the end within the skin or across.
            const float plane = side == 0 ? lo[i] - r : hi[i] + r;
            const float sign = side == 0 ? -1.0f : 1.0f; // outward
            // Distances outward from the moved face, so one comparison serves both sides.
            const float sd = sign * (s[i] - plane), ed = sign * (e[i] - plane);
            if (!(sd > 0) || ed > QV_PHYS_SKIN) continue;
            float t = 1;
            qvV3 c = E;
            if (ed < 0) {
                // The start is outside and the end across, so the divisor cannot be zero. With hi
                // = 1, r = 0.5, s = 3.5 and e = -0.5 the plane is 1.5 and t = -2 / -4 = 0.5.
                t = (plane - s[i]) / (e[i] - s[i]);
                c = Add(S, Mul(Sub(E, S), t));
            }
            qvV3 p = c;
            (&p.x)[i] = side == 0 ? lo[i] : hi[i];
            // The remaining two axes in cyclic order; the contact has to lie within the box on
            // both.
            const int j = (i + 1) % 3, k = (i + 2) % 3;
            if ((&p.x)[j] < lo[j] || (&p.x)[j] > hi[j] || (&p.x)[k] < lo[k] || (&p.x)[k] > hi[k]) continue;
            fraction = t;
            point = p;
            normal = qvV3{0, 0, 0};
            (&normal.x)[i] = side == 0 ? 1.0f : -1.0f;
            return 1;
        }
    return 0;
}

// Takes the earlier root of the distance from P to the moving centre being r. A sphere that
// already holds P at the start has that root below 0 and reports nothing. A miss leaves all
// outputs alone, so the caller must preset the fraction and compare it afterwards.
void qv_PhysTest_MovingSpherePoint(float r, const qvV3& P, const qvV3& d, const qvV3& C0, qvV3& point, qvV3& normal,
                                   float& fraction)
{
    const qvV3 b = Sub(P, C0);
    const float f = Dot(d, d);
    if (!(f > 0)) return;
    const float h = Dot(b, d) / f;
    const float q = Dot(b, b) - f * h * h;
    if (r * r < q) return;
    const float t = h - std::sqrt((r * r - q) / f);
    if (t < 0 || t > 1) return;
    point = P;
    normal = Unit(Sub(P, Add(C0, Mul(d, t))));
    fraction = t;
}

// Accepts a point outside the sphere by less than the skin: for r = 1, a squared distance between
// 1 and 1.0201. Otherwise normal and fraction keep what they held, which lets callers run it after
// their own preset.
void qv_PhysTest_PointSphereShell(const qvV3& P, const qvV3& centre, float r, qvV3& normal, float& fraction)
{
    const qvV3 v = Sub(P, centre);
    const float vv = Dot(v, v);
    const float outer = r + QV_PHYS_SKIN;
    if (vv > r * r && vv < outer * outer) {
        normal = Mul(v, 1 / std::sqrt(vv));
        fraction = 1;
    }
}

// h is the fraction of closest approach and q the squared distance of P from the path. With P 5
// ahead, a move of 10 and r = 1, h = 0.5, q = 0 and t = 0.5 - 0.1 = 0.4. A path that gives no hit,
// or hardly any movement at all, still has its end point checked against the skin.
void qv_PhysTest_SweptSpherePoint(const qvV3& S, const qvV3& E, const qvV3& P, float r, qvV3& normal, float& fraction)
{
    fraction = QV_PHYS_SWEEP_NONE;
    const qvV3 d = Sub(E, S);
    const float dd = Dot(d, d);
    if (dd >= QV_SMALL) {
        const qvV3 w = Sub(P, S);
        const float h = Dot(w, d) / dd;
        const float q = Dot(w, w) - dd * h * h;
        const float outer = r + QV_PHYS_SKIN;
        if (q <= outer * outer && q <= r * r) {
            const float t = h - std::sqrt((r * r - q) / dd);
            if (t >= 0 && t <= 1) {
                fraction = t;
                normal = Unit(Sub(P, Add(S, Mul(d, t))));
                return;
            }
        }
    }
    qv_PhysTest_PointSphereShell(P, E, r, normal, fraction);
}

void qv_PhysTest_SegmentPointShell(const qvV3& A, const qvV3& e, const qvV3&, const qvV3& centre, float r,
                                   qvV3& closest, qvV3& normal, float& fraction)
{
    const float ee = Dot(e, e);
    float s = ee > 0 ? Dot(Sub(centre, A), e) / ee : 0.0f;
    // Clamping makes the two end points part of the test; an edge of zero length is treated as the
    // point A.
    s = s < 0 ? 0 : (s > 1 ? 1 : s);
    const qvV3 q = Add(A, Mul(e, s));
    const qvV3 v = Sub(q, centre);
    const float vv = Dot(v, v);
    // The skin to first order, as (r + 0.01)^2 is close to r^2 + 0.02 r. The outputs are written
    // only here, so the caller's preset marks a miss.
    if (vv > r * r && vv < r * r + 2 * QV_PHYS_SKIN * r) {
        closest = q;
        normal = Mul(v, 1 / std::sqrt(vv));
        fraction = 1;
    }
}

// Removing the part along the edge from both the path and the offset turns the problem into a
// circle moving toward a point. The root gives the time, and z then tells where along the edge it
// happens: 0 at A, 1 at B. Outside that range the end point is tried as a point of its own.
void qv_PhysTest_SweptSphereEdge(const qvV3& S, const qvV3& E, const qvV3& A, const qvV3& B, float r, int8_t switchA,
                                 int8_t switchB, qvV3& point, qvV3& normal, float& fraction)
{
    fraction = QV_PHYS_SWEEP_NONE;
    const qvV3 e = Sub(B, A), d = Sub(E, S);
    const float l = Dot(e, e);
    if (!(l > 0)) return;
    const qvV3 w0 = Sub(A, S);
    const qvV3 dPerp = Sub(d, Mul(e, Dot(d, e) / l));
    const qvV3 wPerp = Sub(w0, Mul(e, Dot(w0, e) / l));
    const float dd = Dot(dPerp, dPerp);
    if (dd >= QV_SMALL) {
        const float N = Dot(dPerp, wPerp) / dd;
        const float P = Dot(wPerp, wPerp) - N * N * dd;
        // The path stays further from the endless line than the radius and skin, so not even an
        // end touch is possible.
        if (P > r * r + 2 * QV_PHYS_SKIN * r) return;
        if (P <= r * r) {
            const float t = N - std::sqrt((r * r - P) / dd);
            const qvV3 centre = Add(S, Mul(d, t));
            const float z = Dot(Sub(centre, A), e) / l;
            if (z < 0 && switchA >= 0) {
                // MovingSpherePoint does not write on a miss, so this preset is what the
                // comparison below relies on.
                float f = QV_PHYS_NO_HIT;
                qv_PhysTest_MovingSpherePoint(r, A, d, S, point, normal, f);
                if (f < QV_PHYS_NO_HIT) {
                    fraction = f;
                    return;
                }
            } else if (z > 1 && switchB >= 0) {
                float f = QV_PHYS_NO_HIT;
                qv_PhysTest_MovingSpherePoint(r, B, d, S, point, normal, f);
                if (f < QV_PHYS_NO_HIT) {
                    fraction = f;
                    return;
                }
            }
            if (z >= 0 && z <= 1 && t >= 0 && t <= 1) {
                point = Add(A, Mul(e, z));
                normal = Unit(Sub(point, centre));
                fraction = t;
                return;
            }
        }
    }
    // Reached when the path runs almost along the edge or when no crossing was accepted; only the
    // position at the end of the step still counts. The local preset keeps a miss at 100.
    float f = QV_PHYS_SWEEP_NONE;
    qv_PhysTest_SegmentPointShell(A, e, B, E, r, point, normal, f);
    fraction = f;
}

// Looks for a touch at the end of the step when the sweep found no usable crossing. endDistance is
// the offset between the lines times |n1|, so the first test asks for less than 0.01 between them
// without dividing. It reads n0, n1 and R from the sweep, which must have filled them in, and
// leaves a result that already has a fraction of 1 or less alone.
int qv_PhysTest_EdgeEdgeNearParallel(qvPhysEdgeSweep& s, int orientation, float endDistance)
{
    qvPhysSweepResult& res = *s.result;
    const float n1sq = Dot(s.n1, s.n1);
    // When n1 is zero the comparison is 0 < 0 and fails, so the division below is not reached.
    if (!(endDistance * endDistance < 0.0001f * n1sq) || res.fraction <= 1) return 0;
    const qvV3 nh = Mul(s.n1, 1 / std::sqrt(n1sq));
    const qvV3 e2e = Add(s.e2, s.w);
    // l is perpendicular to the fixed edge and to the normal, so setting the offset along it to
    // zero leaves one equation for the parameter on the moving edge.
    const qvV3 l = Cross(nh, s.e1);
    const float le = Dot(l, e2e);
    if (std::fabs(le) <= QV_SMALL) return 0;
    const float sp = -Dot(l, s.R) / le;
    const float up = Dot(s.e1, Add(s.R, Mul(e2e, sp))) / Dot(s.e1, s.e1);
    if (sp < 0 || sp > 1 || up < 0 || up > 1) return 0;
    const qvV3 D = Sub(s.Q, s.P);
    const float dn0 = Dot(D, s.n0);
    qvV3 n = nh;
    bool keep;
    // Chooses the sign from the side at the start and whether the lines changed sides. With dn0 =
    // 2 and orientation 1 the end value is negative, so n is turned over and points to the side
    // where the moving edge ends.
    if (dn0 > 0) keep = orientation != 1;
    else if (dn0 < 0) keep = orientation == 1;
    else keep = Dot(nh, D) >= 0;
    if (!keep) n = Mul(n, -1);
    res.fraction = 1;
    // Against the world, lines that were already almost touching at the start report 1.1, so this
    // touch ranks behind one at 1.
    if (!s.bodyB && std::fabs(dn0) < 0.001f) res.fraction = 1.1f;
    // Points at t = 1, formed as for a root.
    EdgeEdgeHitPoints(s, n, sp, up, 1);
    return 1;
}

// The lines meet when the offset between them has no part along their common normal. That product
// is a quadratic in t: gamma is its value at 0, g1 its value at 1, and beta follows from both.
// With gamma = 2, g1 = -2 and alpha = 0, beta is -4 and the root 0.5. Each root is then checked
// against the extent of both edges, and without a usable one the end touch is tried.
int qv_PhysTest_SweptEdgeEdge(qvPhysEdgeSweep& s)
{
    qvPhysSweepResult& res = *s.result;
    const qvV3 D = Sub(s.Q, s.P);
    s.n0 = Cross(s.e2, s.e1);
    const qvV3 a = Cross(s.w, s.e1);
    s.n1 = Add(s.n0, a);
    s.R = Sub(Add(s.Q, s.v), s.P);
    const float gamma = Dot(D, s.n0);
    const float g1 = Dot(s.R, s.n1);
    float alpha = Dot(s.v, a);
    float beta = g1 - alpha - gamma;
    float c = gamma;
    // A sign change over the step holds one crossing. Equal signs at both ends allow a pair, and
    // then both roots are looked at.
    int allowed = 1;
    // The lines end on the other side of each other when g changes sign over the step.
    const int orientation = (gamma > 0 && g1 < 0) || (gamma < 0 && g1 > 0) ? 1 : 0;
    if ((gamma > 0 && g1 > 0) || (gamma < 0 && g1 < 0)) {
        // A crossing needs the parabola's vertex inside with the other sign.
        const float vertex = alpha != 0 ? -beta / (2 * alpha) : -1.0f;
        const float value = alpha * vertex * vertex + beta * vertex + gamma;
        if (!(vertex > 0 && vertex < 1) || (value > 0) == (gamma > 0))
            return qv_PhysTest_EdgeEdgeNearParallel(s, orientation, g1);
        allowed = 2;
    }
    // A positive leading term puts the root with the minus sign first in the formula below. gamma
    // keeps its original sign because it still tells the starting side.
    if (alpha < 0) {
        alpha = -alpha;
        beta = -beta;
        c = -c;
    }
    float roots[2];
    int count = 0;
    // Here the curve is almost a straight line, and the square root formula would subtract two
    // nearly equal numbers. The first two terms of the series for the small root are used instead,
    // and the other root comes from the sum of the roots, -beta / alpha.
    if (beta * beta >= 4096 * std::fabs(alpha * c)) {
        if (!(std::fabs(beta) > QV_SMALL)) return qv_PhysTest_EdgeEdgeNearParallel(s, orientation, g1);
        const float r0 = (-c - c * (alpha * c / (beta * beta))) / beta;
        if (r0 >= 0 && r0 <= 1) roots[count++] = r0;
        if (allowed == 2 && alpha != 0) {
            const float r1 = -beta / alpha - r0;
            if (r1 >= 0 && r1 <= 1) roots[count++] = r1;
        }
        // The normal's side depends on which crossing comes first, so the pair must be in rising
        // order.
        if (count == 2 && roots[1] < roots[0]) {
            const float t = roots[0];
            roots[0] = roots[1];
            roots[1] = t;
        }
    } else {
        const float disc = beta * beta - 4 * alpha * c;
        if (disc < 0) return qv_PhysTest_EdgeEdgeNearParallel(s, orientation, g1);
        const float root = std::sqrt(disc);
        const float r0 = (-beta - root) / (2 * alpha), r1 = (-beta + root) / (2 * alpha);
        if (r0 >= 0 && r0 <= 1) roots[count++] = r0;
        if (allowed == 2 && r1 >= 0 && r1 <= 1) roots[count++] = r1;
        else if (count == 0 && r1 >= 0 && r1 <= 1) roots[count++] = r1;
    }
    // The result already holds a meeting no later than the first root, so it is kept.
    if (count > 0 && res.fraction <= roots[0]) return 0;
    for (int i = 0; i < count; ++i) {
        const float t = roots[i];
        qvV3 n = Add(s.n0, Mul(a, t));
        // The edges are parallel at this moment, so they have no common normal.
        if (Dot(n, n) < QV_SMALL) continue;
        n = Unit(n);
        const qvV3 Qt = Add(s.Q, Mul(s.v, t)), e2t = Add(s.e2, Mul(s.w, t));
        // m lies in the plane of the two directions and is perpendicular to the fixed edge, so the
        // product with m removes the unknown on that edge and leaves only sp.
        const qvV3 m = Sub(Mul(s.e1, Dot(s.e1, e2t)), Mul(e2t, Dot(s.e1, s.e1)));
        const float em = Dot(e2t, m);
        if (em == 0) continue;
        const float sp = Dot(Sub(s.P, Qt), m) / em;
        if (!(sp >= 0 && sp <= 1)) continue;
        const float ax = std::fabs(s.e1.x), ay = std::fabs(s.e1.y), az = std::fabs(s.e1.z);
        // Dividing by the largest component of e1 gives the smallest rounding error in up.
        const int kx = ax >= ay && ax >= az ? 0 : (ay >= az ? 1 : 2);
        const float e1k = (&s.e1.x)[kx];
        const float up = ((&e2t.x)[kx] * sp + (&Qt.x)[kx] - (&s.P.x)[kx]) / e1k;
        if (!(up >= 0 && up <= 1)) continue;
        // The normal points to the side the moving edge comes from. At the first crossing that is
        // its starting side; at the second it has already passed over, so the choice is reversed.
        const bool flip = i == 0 ? gamma < 0 : gamma >= 0;
        if (flip) n = Mul(n, -1);
        res.fraction = t;
        EdgeEdgeHitPoints(s, n, sp, up, t);
        return 1;
    }
    return qv_PhysTest_EdgeEdgeNearParallel(s, orientation, g1);
}

// Touch test at the end of the step, with the foot required to lie within the segment; an end
// point beyond it is not tried here. The trial placement is used for point and normal because that
// is where the body is at that time. The normal runs from the segment toward the sphere's centre.
int qv_PhysTest_SphereSegmentEndShell(const qvV3& e, const qvV3& A, const qvV3& S, qvPhysSweepResult& result, float r,
                                      const qvV3& d, const qvPhysicsObject& body)
{
    const qvV3 end = Add(S, d);
    const float ee = Dot(e, e);
    if (!(ee > 0)) return 0;
    const float s = Dot(Sub(end, A), e) / ee;
    if (s < 0 || s > 1) return 0;
    const qvV3 foot = Add(A, Mul(e, s));
    const qvV3 v = Sub(end, foot);
    const float w = Dot(v, v);
    if (w < r * r || w >= r * r + 2 * QV_PHYS_SKIN * r) return 0;
    result.fraction = QV_PHYS_END_TOUCH;
    qvV3InverseTransformPoint(*body.trial, foot, result.point);
    result.normal = LocalDir(*body.trial, Mul(v, 1 / std::sqrt(w)));
    return 1;
}

// The same reduction to the plane across the edge as in SweptSphereEdge, but with the contact
// given in the body's frame and the normal from the edge toward the sphere. When the line is met
// beyond one end, that end is tested as a point, and if nothing is found the end of the step is
// checked.
int qv_PhysTest_SweptSphereEdgeContact(const qvV3& A, const qvV3& e, const qvV3& S, const qvV3& d, float r,
                                       const qvPhysicsObject& body, qvPhysSweepResult& result)
{
    const float ee = Dot(e, e);
    if (!(ee > 0)) return 0;
    const qvV3 p = Sub(S, A);
    const qvV3 pPerp = Sub(p, Mul(e, Dot(p, e) / ee));
    const qvV3 dPerp = Sub(d, Mul(e, Dot(d, e) / ee));
    const float dd = Dot(dPerp, dPerp);
    if (dd >= 0.000001f) {
        const float tc = -Dot(pPerp, dPerp) / dd;
        const float R = Dot(pPerp, pPerp) - tc * tc * dd;
        // Too far from the endless line for either a hit or a touch, so the end test is skipped
        // too.
        if (R > r * r + 2 * QV_PHYS_SKIN * r) return 0;
        if (R <= r * r) {
            const float t = tc - std::sqrt((r * r - R) / dd);
            if (t >= 0 && t <= 1) {
                const qvV3 centre = Add(S, Mul(d, t));
                const float z = Dot(Sub(centre, A), e) / ee;
                qvV3 contact{};
                bool hit = false;
                float ft = t;
                if (z >= 0 && z <= 1) {
                    contact = Add(A, Mul(e, z));
                    hit = true;
                } else {
                    const qvV3 end = z < 0 ? A : Add(A, e);
                    qvV3 n;
                    float f;
                    // This test presets f itself and also reports a touch at 1, so f <= 1 covers
                    // both.
                    qv_PhysTest_SweptSpherePoint(S, Add(S, d), end, r, n, f);
                    if (f <= 1) {
                        contact = end;
                        ft = f;
                        hit = true;
                    }
                }
                if (hit) {
                    // The end point may be met later than the line, so the centre is taken at ft,
                    // not at t.
                    const qvV3 centreAt = Add(S, Mul(d, ft));
                    result.fraction = ft;
                    result.point = LocalPoint(body, contact);
                    result.normal = LocalDir(body.start, Unit(Sub(centreAt, contact)));
                    return 1;
                }
            }
        }
    }
    return qv_PhysTest_SphereSegmentEndShell(e, A, S, result, r, d, body);
}

// Writes the squared distance from the moving centre to the segment's line as a quadratic in t and
// takes the time it falls to the radius. The end points have no spheres here: a meeting outside 0
// to 1 along the segment returns 0.
int qv_PhysTest_SweptSphereSegment(const qvPhysicsObject& bodyA, qvPhysSweepResult& result, float r, const qvV3& S,
                                   const qvV3& d, const qvV3& L0, const qvV3& k, const qvPhysicsObject& bodyB)
{
    // The common perpendicular of the path and the segment. If it vanishes, they are parallel or
    // the sphere stands still, and this test has no answer.
    const qvV3 N = Cross(d, k);
    const float NN = Dot(N, N);
    if (NN < QV_SMALL) return 0;
    const float lineDist = Dot(Sub(L0, S), N);
    // The closest distance between the two endless lines, squared; beyond radius and skin there is
    // nothing to find.
    if (lineDist * lineDist / NN > (r + QV_PHYS_SKIN) * (r + QV_PHYS_SKIN)) return 0;
    // |(S + t d - L0) x k|^2 / |k|^2 - r^2 as a quadratic in t.
    const float kk = Dot(k, k);
    const qvV3 w = Sub(S, L0);
    const qvV3 wk = Cross(w, k), dk = Cross(d, k);
    float alpha = Dot(dk, dk) / kk, beta = 2 * Dot(wk, dk) / kk, gamma = Dot(wk, wk) / kk - r * r;
    // Together with the next line this lets the reach grow from r at the start to r + 0.01 at the
    // end, because (r + 0.01 t)^2 = r^2 + 0.02 r t + 0.0001 t^2.
    alpha -= 0.0001f;
    beta -= 0.02f * r;
    float roots[2];
    const int n = qv_PhysRoot_QuadraticUnit(roots, alpha, beta, gamma);
    float t;
    // Starting within r of the line, the first root is where the sphere gets clear, so only the
    // second can be a new approach.
    if (gamma < 0) {
        if (n < 2) return 0;
        t = roots[1];
    } else {
        if (n < 1) return 0;
        t = roots[0];
    }
    const qvV3 centre = Add(S, Mul(d, t));
    const float u = Dot(Sub(centre, L0), k) / kk;
    if (u < 0 || u > 1) return 0;
    const qvV3 seg = Add(L0, Mul(k, u));
    result.fraction = t;
    result.point = seg;
    result.normal = Blend(bodyB, Sub(seg, centre), t);
    const qvV3 worldSeg = WorldPoint(bodyB.start, seg);
    result.point2 = LocalPoint(bodyA, Add(worldSeg, Mul(result.normal, r)));
    return 1;
}

// Tests a centre moving from C0 to C1 against the segment M0 + u e with the summed radius h. 1 is
// a contact, 0 a miss, and -1 or -2 tells the caller that the start or the far end of the segment
// is the feature to try instead. On those codes the result is not written.
int qv_PhysTest_SweptSphereLine(const qvV3& e, qvPhysSweepResult& result, const qvPhysicsObject& bodyA,
                                const qvPhysicsObject& bodyB, float a, float b, const qvV3& M0, const qvV3& C0,
                                const qvV3& C1, const qvV3& secondCentre)
{
    const float h = a + b;
    const qvV3 k = Sub(C1, C0);
    const qvV3 N = Cross(e, k);
    const float NN = Dot(N, N);
    const qvV3 w = Sub(C0, M0);
    const float ee = Dot(e, e);
    // Movement along the segment gives no crossing of its side, so the code names the end that the
    // centre faces.
    if (NN < QV_SMALL_SQ) return Dot(w, e) > 0 ? -2 : -1;
    const float nd = Dot(N, w);
    if (NN * (h + QV_PHYS_SKIN) * (h + QV_PHYS_SKIN) < nd * nd) return 0;
    const qvV3 we = Cross(w, e), ke = Cross(k, e);
    const float X = Dot(ke, ke) / ee, Y = 2 * Dot(we, ke) / ee, Z = Dot(we, we) / ee - h * h;
    // Already within h of the endless line at the start: the code names the nearer half's end
    // rather than a contact.
    if (Z < 0) return Dot(w, e) > ee / 2 ? -2 : -1;
    float roots[2];
    const int n = qv_PhysRoot_QuadraticUnit(roots, X, Y, Z);
    int code = 0;
    float s = 0, u = 0;
    if (n > 0) {
        s = roots[0];
        u = Dot(Add(w, Mul(k, s)), e) / ee;
        code = u > 1 ? -2 : (u < 0 ? -1 : 1);
    }
    if (code != 1) {
        // The quadratic at 1 is the squared distance at the end minus h^2; up to 0.02 h is within
        // the skin. This can replace an end code from above with a contact at fraction 1.
        const float end = X + Y + Z;
        const float uEnd = Dot(Sub(C1, M0), e) / ee;
        if (end >= 0 && end <= 2 * QV_PHYS_SKIN * h && uEnd >= 0 && uEnd <= 1) {
            s = 1;
            u = uEnd;
            code = 1;
        }
    }
    if (code != 1) return code;
    const qvV3 centre = Add(C0, Mul(k, s));
    const qvV3 seg = Add(M0, Mul(e, u));
    const qvV3 towardSeg = Sub(seg, centre);
    result.fraction = s;
    result.normal = Blend(bodyA, towardSeg, s);
    // The point on the segment's body: the segment point moved toward the centre by the segment's radius.
    result.point = Sub(seg, Mul(Unit(towardSeg), a));
    // The normal runs from the centre toward the segment, so b along it leads from the sphere's
    // centre in B's frame to its surface.
    result.point2 = Add(secondCentre, Mul(LocalDir(bodyB.start, result.normal), b));
    return 1;
}

// Expects result.point in the sweep's frame and result.fraction already set. Against the world the
// point is taken into A's frame and the normal runs from the centre toward the point. Between
// bodies the point stays in B's frame, A's own version goes to point2, and the world normal runs
// from the point toward the centre.
void qv_PhysTest_FinishSphereContact(const qvPhysicsObject& bodyA, qvPhysSweepResult& result,
                                     const qvPhysicsObject* bodyB, const qvV3& centre)
{
    const qvV3 u = Unit(Sub(centre, result.point));
    if (!bodyB) {
        result.normal = LocalDir(bodyA.start, Mul(u, -1));
        result.point = LocalPoint(bodyA, result.point);
        return;
    }
    // A touch fraction of 1.05 is cut to 1, so the blend does not run past the trial rotation.
    result.normal = Blend(*bodyB, u, result.fraction > 1 ? 1.0f : result.fraction);
    result.point2 = LocalPoint(bodyA, WorldPoint(bodyB->start, result.point));
}

// The shell here is thinner than the skin: for r = 1 the squared distance may reach 1.01, which is
// about 0.005 outside the sphere.
int qv_PhysTest_SpherePointEndShell(const qvPhysicsObject& bodyA, const qvV3& centre, const qvPhysicsObject* bodyB,
                                    const qvV3& P, const qvV3& v, qvPhysSweepResult& result, float r)
{
    const qvV3 end = Add(P, v);
    const float dd = Dot(Sub(centre, end), Sub(centre, end));
    if (dd < r * r || dd > r * r + QV_PHYS_SKIN * r) return 0;
    result.fraction = QV_PHYS_END_TOUCH;
    result.point = end;
    qv_PhysTest_FinishSphereContact(bodyA, result, bodyB, centre);
    return 1;
}

// A point moving by v against a sphere at rest. A start inside gives 0, and a start in the thin
// shell outside is a contact at fraction 0 whatever the direction of v. Otherwise the earlier root
// is taken, and failing that the end of the step is checked.
int qv_PhysTest_SweptPointSphere(const qvV3& centre, const qvPhysicsObject& bodyA, const qvPhysicsObject* bodyB,
                                 const qvV3& P, const qvV3& v, qvPhysSweepResult& result, float r)
{
    const qvV3 cp = Sub(centre, P);
    const float d0 = Dot(cp, cp);
    if (d0 < r * r + QV_PHYS_SKIN * r) {
        if (d0 < r * r) return 0; // starts inside
        result.fraction = 0;
        result.point = P;
        qv_PhysTest_FinishSphereContact(bodyA, result, bodyB, centre);
        return 1;
    }
    const float towards = Dot(cp, v);
    // The end's remaining distance along the line to the centre, times the length of cp. If it is
    // still more than r, the sphere cannot have been reached: 10 away, 3 forward and r = 2 give
    // past = 70, and 4 * 100 is less than 70 * 70, so the root is not computed.
    const float past = Dot(cp, Sub(cp, v));
    if (towards >= 0 && !(past > 0 && r * r * d0 < past * past)) {
        const float vv = Dot(v, v);
        if (vv > 0) {
            const float h = towards / vv;
            const float u = d0 - h * h * vv;
            if (u <= r * r + QV_PHYS_SKIN * r && u <= r * r) {
                const float t = h - std::sqrt((r * r - u) / vv);
                if (t >= 0 && t <= 1) {
                    result.fraction = t;
                    result.point = Add(P, Mul(v, t));
                    qv_PhysTest_FinishSphereContact(bodyA, result, bodyB, centre);
                    return 1;
                }
            }
        }
    }
    return qv_PhysTest_SpherePointEndShell(bodyA, centre, bodyB, P, v, result, r);
}

// All four points share one displacement, so the approach a is worked out once and a normal found
// for one point holds for the others. The normal opposes the movement, and it is not written when
// no point hits.
bool qv_PhysTest_FourPointsFace(const qvV3& d, const qvDynFace& face, const qvV3 points[4], float fractions[4],
                                qvV3& normal)
{
    const float a = Dot(face.n, d);
    // A one-sided face is passed freely from behind, and movement along the plane would make the
    // division below meaningless.
    if ((!(face.flags & QV_FACE_DOUBLE_SIDED) && a > 0) || std::fabs(a) < 2.3841858e-7f) {
        for (int i = 0; i < 4; ++i) fractions[i] = QV_PHYS_SWEEP_NONE;
        return false;
    }
    bool any = false;
    for (int i = 0; i < 4; ++i) {
        fractions[i] = QV_PHYS_SWEEP_NONE;
        const float f = Dot(face.n, Sub(points[i], face.p[0]));
        // f is the height above the plane, and the point reaches it when f is no greater than the
        // drop: f = 1 and a = -4 give t = 0.25. Movement along the normal uses the mirrored range.
        const bool reaches = a < 0 ? (f >= 0 && f <= -a) : (f >= -a && f <= 0);
        if (!reaches) continue;
        const float t = -f / a;
        const qvV3 moved = Add(points[i], Mul(d, t));
        if (!qv_PhysTest_PointInFace(face, moved, -0.0001f, 1.0001f)) continue;
        fractions[i] = t;
        normal = a > 0 ? Mul(face.n, -1) : face.n;
        any = true;
    }
    return any;
}

// The single-point form of the test above, which also accepts an end that stops within the skin of
// the plane.
void qv_PhysTest_PointFace(const qvV3& start, const qvV3& d, const qvDynFace& face, qvV3& hit, qvV3& normal,
                           float& fraction)
{
    fraction = QV_PHYS_SWEEP_NONE;
    const float a = Dot(face.n, d);
    if ((!(face.flags & QV_FACE_DOUBLE_SIDED) && a > 0) || std::fabs(a) < 2.3841858e-7f) return;
    const float f = Dot(face.n, Sub(start, face.p[0]));
    const bool reaches = a < 0 ? (f >= 0 && f <= -a + QV_PHYS_SKIN) : (f >= -a - QV_PHYS_SKIN && f <= 0);
    if (!reaches) return;
    float t = -f / a;
    // With f = 4.005 and a = -4 the quotient is just above 1; the clamp makes it a touch at the
    // end, and hit is then the end point, not a point exactly on the plane.
    if (t > 1) t = 1;
    const qvV3 moved = Add(start, Mul(d, t));
    if (!qv_PhysTest_PointInFace(face, moved, -0.0001f, 1.0001f)) return;
    hit = moved;
    normal = a > 0 ? Mul(face.n, -1) : face.n;
    fraction = t;
}

// Expanding (W + t X).(A + t B) gives gamma + lambda t + rho t^2; its square minus R^2 |A + t B|^2
// gives the five coefficients. Comparing squares avoids normalising n(t), which would leave no
// polynomial to solve.
int qv_PhysTest_RotatingDistanceQuartic(const qvV3& A, const qvV3& B, const qvV3& X, const qvV3& P, const qvV3& Q, float R,
                                        float roots[4], float& valueAtOne)
{
    // With no normal at the start and none growing, there is no equation. valueAtOne is not
    // written on this path.
    if (Dot(A, A) < QV_SMALL && Dot(B, B) < QV_SMALL) return -1;
    const qvV3 W = Sub(Q, P);
    const float rho = Dot(B, X), lambda = Dot(B, W) + Dot(A, X), gamma = Dot(W, A);
    const float R2 = R * R;
    const float c4 = rho * rho, c3 = 2 * rho * lambda, c2 = 2 * rho * gamma + lambda * lambda - R2 * Dot(B, B);
    const float c1 = 2 * gamma * lambda - 2 * R2 * Dot(A, B), c0 = gamma * gamma - R2 * Dot(A, A);
    valueAtOne = c4 + c3 + c2 + c1 + c0;
    const int k = qv_PhysRoot_QuarticUnit(c4, c3, c2, c1, c0, roots);
    // The negative form keeps both facts: two roots with a start inside R return -3. No roots with
    // a start inside also return -1, so a caller must check A and B itself to tell that case from
    // a vanished normal.
    return c0 < 0 ? -k - 1 : k;
}

namespace {

// Parameters of the closest points of the lines Q + s e and P + u k; false when parallel.
bool ClosestOnLines(const qvV3& Q, const qvV3& e, const qvV3& P, const qvV3& k, float& s, float& u)
{
    const qvV3 w = Sub(Q, P);
    const float a11 = Dot(e, e), a12 = Dot(e, k), a22 = Dot(k, k), b1 = Dot(e, w), b2 = Dot(k, w);
    // Divided by a11 * a22 this is the squared sine of the angle between the lines, so the
    // parallel test does not depend on their lengths. An edge of zero length fails it as well.
    const float den = a11 * a22 - a12 * a12;
    if (!(std::fabs(den) > QV_SMALL * a11 * a22)) return false;
    s = (a12 * b2 - a22 * b1) / den;
    u = (a11 * b2 - a12 * b1) / den;
    return true;
}

} // namespace

int qv_PhysTest_SweptRoundedEdgeEdge(const qvV3& Q, const qvV3& X, const qvV3& e, const qvV3& de, const qvV3& P, const qvV3& k,
                                     float a, float b, qvPhysSweepResult& result, const qvPhysicsObject* bodyB,
                                     const qvPhysicsObject& bodyA)
{
    const float R = a + b;
    // The common normal k x (e + t de) split into its constant part and the part that grows with
    // t.
    const qvV3 A = Cross(k, e), B = Cross(k, de);
    float roots[4], atOne = 0;
    int n = qv_PhysTest_RotatingDistanceQuartic(A, B, X, P, Q, R, roots, atOne);
    // Parallel throughout: the lines give no moment of meeting, but the ends may still meet the
    // other edge, which the caller tests.
    if (n == -1 && Dot(A, A) < QV_SMALL && Dot(B, B) < QV_SMALL) return -1;
    int code = 0;
    int first = 0;
    bool tryRoots = true;
    if (n < 0) {
        n = -n - 1;
        if (n <= 1) {
            code = -1;
            tryRoots = false;
        } else {
            first = 1; // only the moment they separate
        }
    }
    float t = 0, s = 0, u = 0;
    bool found = false;
    if (tryRoots) {
        // Roots alternate between coming within R and getting clear. From a start outside, numbers
        // 0 and 2 are approaches; from a start inside, 1 and 3 are, hence the step of two.
        for (int i = first; i < n && !found; i += 2) {
            const qvV3 nt = Add(A, Mul(B, roots[i]));
            if (Dot(nt, nt) < QV_SMALL) continue;
            const qvV3 Qt = Add(Q, Mul(X, roots[i])), et = Add(e, Mul(de, roots[i]));
            float ss, uu;
            if (!ClosestOnLines(Qt, et, P, k, ss, uu)) continue;
            // A little play past the ends keeps a meeting exactly at a corner from being lost to
            // rounding.
            if (ss < -0.001f || ss > 1.001f || uu < -0.001f || uu > 1.001f) continue;
            t = roots[i];
            s = ss;
            u = uu;
            found = true;
        }
        if (!found) code = -1;
    }
    if (!found) {
        const qvV3 n1 = Add(A, B);
        const qvV3 Q1 = Add(Q, X), e1 = Add(e, de);
        float ss, uu;
        // atOne divided by |n1|^2 is the squared distance of the lines at the end minus R^2, so
        // this asks for at most 0.02 R without dividing. Here the parameters must lie strictly
        // within the edges' range, with no play.
        if (atOne >= 0 && atOne <= Dot(n1, n1) * 2 * QV_PHYS_SKIN * R && ClosestOnLines(Q1, e1, P, k, ss, uu) && ss >= 0 && ss <= 1 &&
            uu >= 0 && uu <= 1) {
            t = QV_PHYS_END_TOUCH;
            s = ss;
            u = uu;
            found = true;
        }
    }
    if (!found) return code;
    const float tc = t > 1 ? 1.0f : t;
    const qvV3 Qt = Add(Q, Mul(X, tc)), et = Add(e, Mul(de, tc));
    const qvV3 moving = Add(Qt, Mul(et, s)), fixed = Add(P, Mul(k, u));
    qvV3 nrm = Unit(Add(A, Mul(B, tc)));
    if (Dot(Sub(moving, fixed), nrm) < 0) nrm = Mul(nrm, -1); // from the fixed edge toward the moving one
    result.fraction = t;
    // The same parameter s on the edge at the start of the step, because A's start placement is
    // what takes it into A's frame.
    const qvV3 atStart = Add(Q, Mul(e, s));
    if (bodyB) {
        result.point = LocalPoint(bodyA, WorldPoint(bodyB->start, atStart));
        result.normal = Blend(*bodyB, nrm, tc);
        result.normal2 = result.normal;
    } else {
        result.point = LocalPoint(bodyA, atStart);
        result.normal = LocalDir(bodyA.start, nrm);
        result.normal2 = nrm;
    }
    result.point2 = fixed;
    return 1;
}

// The distance of V from the turning line is |(V - L(t)) x k(t)| / |k(t)|. Setting it to R and
// multiplying out gives a quartic in t. An approach found beyond either end is reported at once as
// -1 or -2, for the caller to test that end; only when no approach is found is the end of the step
// examined.
int qv_PhysTest_SweptSphereRotatingSegment(const qvV3& V, qvPhysSweepResult& result, const qvPhysicsObject& bodyA,
                                           const qvPhysicsObject& bodyB, float a, float b, const qvV3& L0, const qvV3& L1,
                                           const qvV3& k, const qvV3& dk)
{
    const float R = a + b;
    const qvV3 dL = Sub(L1, L0), W = Sub(V, L0);
    // Coefficients of (W - t dL) x (k + t dk) for t^0, t^1 and t^2.
    const qvV3 C0 = Cross(W, k), C1 = Sub(Cross(W, dk), Cross(dL, k)), C2 = Mul(Cross(dL, dk), -1);
    const float R2 = R * R;
    const float q4 = Dot(C2, C2), q3 = 2 * Dot(C1, C2), q2 = Dot(C1, C1) + 2 * Dot(C0, C2) - R2 * Dot(dk, dk);
    const float q1 = 2 * Dot(C0, C1) - 2 * R2 * Dot(k, dk), q0 = Dot(C0, C0) - R2 * Dot(k, k);
    float roots[4];
    const int n = qv_PhysRoot_QuarticUnit(q4, q3, q2, q1, q0, roots);
    const bool closer = q0 < 0;
    // Already within R of the line and not coming back after leaving it. V beyond an end still has
    // that end to meet; V alongside the segment has nothing new and gets 0.
    if (closer && n <= 1) {
        const float kk = Dot(k, k);
        const float u0 = kk > 0 ? Dot(W, k) / kk : 0.0f;
        return u0 < 0 ? -1 : (u0 > 1 ? -2 : 0);
    }
    float t = -1, u = 0;
    bool atEnd = false;
    for (int i = closer ? 1 : 0; i < n; i += 2) {
        const qvV3 Lt = Add(L0, Mul(dL, roots[i])), kt = Add(k, Mul(dk, roots[i]));
        const float kk = Dot(kt, kt);
        if (!(kk > 0)) continue;
        const float ut = Dot(Sub(V, Lt), kt) / kk;
        if (ut < 0) return -1;
        if (ut > 1) return -2;
        t = roots[i];
        u = ut;
        break;
    }
    if (t < 0) {
        const qvV3 k1 = Add(k, dk);
        // The sum of the coefficients is the quartic at t = 1. Divided by kk it is the squared
        // distance minus R^2, which the next test holds to 0.02 R.
        const float value = q4 + q3 + q2 + q1 + q0, kk = Dot(k1, k1);
        const float u1 = kk > 0 ? Dot(Sub(V, L1), k1) / kk : -1.0f;
        if (!(value >= 0 && value <= kk * 2 * QV_PHYS_SKIN * R && u1 >= 0 && u1 <= 1)) return 0;
        t = 1;
        u = u1;
        atEnd = true;
    }
    const qvV3 S = Add(Add(L0, Mul(dL, t)), Mul(Add(k, Mul(dk, t)), u));
    const qvV3 nLocal = Unit(Sub(V, S));
    // t stays at 1 for the blend while the reported fraction is 1.01, which marks the end touch.
    result.fraction = atEnd ? 1.01f : t;
    result.normal = Blend(bodyA, nLocal, t);
    result.point = Sub(V, Mul(nLocal, a));
    // The segment's point at parameter u where it was at the start of the step, so that both start
    // placements can take it from A's frame to B's.
    const qvV3 onB = WorldPoint(bodyA.start, Add(L0, Mul(k, u)));
    qvV3 local;
    qvV3InverseTransformPoint(bodyB.start, onB, local);
    result.point2 = Add(local, Mul(LocalDir(bodyB.start, result.normal), b));
    return 1;
}

int qv_PhysTest_AddRoundedContact(const qvPhysRoundedTarget& target, const qvPhysSweepResult& result, qvPhysicsObject& bodyA,
                                  qvPhysicsObject* bodyB, int kind)
{
    // A world list is used first if one is set, and kind matters only there; a pair contact has
    // its own fixed kind. With neither a world list nor a pair with a second body, nothing is
    // added and 0 is returned.
    if (target.world) {
        qvPhysWorldCall& call = *target.world;
        return qv_PhysWorldColl_AddContact(call, result.fraction, result.point, result.normal, kind, call.face, &result.point2);
    }
    if (!target.pair || !bodyB) return 0;
    return qv_PhysObjectColl_AddContact(*target.pair, result.fraction, result.point, result.point2, result.normal, *bodyB, bodyA,
                                        QV_CONTACT_PAIR_POINT);
}

namespace {

// A world direction into a body's frame, blended between its start and trial rotations.
qvV3 BlendBack(const qvPhysicsObject& body, const qvV3& world, float t)
{
    // The reverse of Blend: it uses the inverse of both rotations with the same mixing, so a world
    // normal made at t goes back into the frame it came from.
    const qvV3 s = LocalDir(body.start, world), e = LocalDir(*body.trial, world);
    return Unit(qvV3{s.x + t * (e.x - s.x), s.y + t * (e.y - s.y), s.z + t * (e.z - s.z)});
}

// The segment's point at the start of the step (in the sweep's frame) in body A's frame.
qvV3 SegmentPointOfA(const qvPhysicsObject& bodyA, const qvPhysicsObject* bodyB, const qvV3& p)
{
    return LocalPoint(bodyA, bodyB ? WorldPoint(bodyB->start, p) : p);
}

// Fills the record of a meeting at fraction t between point V and the segment point S(t), whose
// place on the segment at the start of the step is onSegment; towardV runs from S(t) to V.
void RoundedMeeting(qvPhysSweepResult& res, const qvPhysicsObject& bodyA, const qvPhysicsObject* bodyB, float a, float b,
                    const qvV3& V, const qvV3& towardV, const qvV3& onSegment, float t)
{
    res.fraction = t;
    const float tc = t > 1 ? 1.0f : t;
    if (!bodyB) {
        // Against the world, n runs from the segment toward V. Adding b along it puts the point on
        // A's rounded surface, and the stored normal is its opposite.
        const qvV3 n = LocalDir(bodyA.start, Unit(towardV));
        res.point = Add(SegmentPointOfA(bodyA, nullptr, onSegment), Mul(n, b));
        res.normal = Mul(n, -1);
        res.point2 = V;
        return;
    }
    // V belongs to body B here, so the world normal runs from A toward B. B's surface point lies a
    // back from V against it, and A's lies b forward from the segment along it.
    res.normal = Blend(*bodyB, towardV, tc);
    res.point = Sub(V, Mul(BlendBack(*bodyB, res.normal, tc), a));
    res.point2 = Add(SegmentPointOfA(bodyA, bodyB, onSegment), Mul(BlendBack(bodyA, res.normal, tc), b));
}

// V against one end sphere of the segment: the end starts at E0 and moves by dE.
int RoundedEndMeeting(const qvPhysRoundedTarget& target, qvPhysicsObject& bodyA, qvPhysicsObject* bodyB, float a, float b,
                      const qvV3& V, const qvV3& E0, const qvV3& dE, int worldKind)
{
    qvPhysSweepResult res;
    // The roles are swapped: V is the centre of a sphere at rest with the summed radius, and the
    // segment's end is the moving point. Of this result only the fraction is used; the points and
    // normal are written afresh below.
    if (!qv_PhysTest_SweptPointSphere(V, bodyA, bodyB, E0, dE, res, a + b)) return -1;
    const float t = res.fraction > 1 ? 1.0f : res.fraction;
    const qvV3 at = Add(E0, Mul(dE, t));
    const float f = res.fraction;
    // f is passed unclamped, so an end touch keeps its 1.05 in the record while the end's position
    // was taken at 1.
    RoundedMeeting(res, bodyA, bodyB, a, b, V, Sub(V, at), E0, f);
    return qv_PhysTest_AddRoundedContact(target, res, bodyA, bodyB, worldKind);
}

// A point that never comes within R of the segment during the step but ends it within the skin:
// a touch at the end (fraction 1.01, as the turning-segment sweep reports it), on the segment or
// on the end sphere it lies beyond.
void RoundedEndTouch(const qvPhysRoundedTarget& target, qvPhysicsObject& bodyA, qvPhysicsObject* bodyB, float a, float b,
                     const qvV3& V, const qvV3& P0, const qvV3& k, const qvV3& dP, const qvV3& dk)
{
    const float R = a + b;
    const qvV3 L1 = Add(P0, dP), k1 = Add(k, dk);
    const float kk = Dot(k1, k1);
    if (!(kk > 0)) return;
    const float u = Dot(Sub(V, L1), k1) / kk;
    if (u < 0 || u > 1) {
        const bool far = u > 1;
        // The far end starts at P0 + k and moves by dP + dk, as the direction changes along with
        // the position.
        RoundedEndMeeting(target, bodyA, bodyB, a, b, V, far ? Add(P0, k) : P0, far ? Add(dP, dk) : dP, QV_CONTACT_WORLD_SPHERE_EDGE);
        return;
    }
    const qvV3 toward = Sub(V, Add(L1, Mul(k1, u)));
    const float dd = Dot(toward, toward), reach = R + QV_PHYS_SKIN;
    // Strictly outside R and no further than R plus the skin, measured at the end of the step.
    if (!(dd > R * R && dd <= reach * reach)) return;
    qvPhysSweepResult res;
    RoundedMeeting(res, bodyA, bodyB, a, b, V, toward, Add(P0, Mul(k, u)), 1.01f);
    qv_PhysTest_AddRoundedContact(target, res, bodyA, bodyB, QV_CONTACT_WORLD_VERTEX);
}

} // namespace

int qv_PhysTest_SweptRoundedEdges(const qvPhysRoundedTarget& target, qvPhysicsObject& bodyA, qvPhysicsObject* bodyB, float a,
                                  float b, const qvV3& P0, const qvV3& k, const qvV3& dP, const qvV3& dk, const qvV3* V,
                                  int count, const uint8_t* skip)
{
    const float R = a + b;
    // |k(t)|^2 and the parts that do not depend on the point.
    const float g0 = Dot(k, k), g1 = 2 * Dot(k, dk), g2 = Dot(dk, dk);
    // The skin: the point counts as touching when within R + 0.01 by the end of the step. Against
    // the world the reach grows to it through the step (R + 0.01 t). Between two bodies a meeting
    // within the step is taken at R, as the pair's face, edge and end tests take theirs: with the
    // growing reach a box corner reported ahead of the edge through it that was already nearer,
    // so the pair's first contact carried the corner's normal, and the edge's own meeting at the
    // same place was merged away. The skin then only decides a touch at the end of the step.
    const bool growingSkin = bodyB == nullptr;
    const float f2 = Dot(dP, dP) - (growingSkin ? 0.0001f : 0.0f), h2 = -Dot(dP, dk);
    // Start and displacement of the segment's far end, which needs its own path because the
    // segment turns.
    const qvV3 P1 = Add(P0, k), dP1 = Add(dP, dk);
    for (int i = 0; i < count; ++i) {
        if (skip && skip[i]) continue;
        const qvV3 W = Sub(V[i], P0);
        // With h0, h1 and h2 this gives the squared distance to the line times |k(t)|^2, so no
        // division by the changing length is needed. The term 0.02 R belongs to the growing reach:
        // (R + 0.01 t)^2 = R^2 + 0.02 R t + 0.0001 t^2.
        const float f0 = Dot(W, W) - R * R, f1 = -2 * Dot(W, dP) - (growingSkin ? 0.02f * R : 0.0f);
        const float h0 = Dot(W, k), h1 = Dot(W, dk) - Dot(dP, k);
        // (|W - t dP|^2 - R^2) |k(t)|^2 - ((W - t dP).k(t))^2
        const float c4 = f2 * g2 - h2 * h2, c3 = f1 * g2 + f2 * g1 - 2 * h1 * h2;
        const float c2 = f0 * g2 + f1 * g1 + f2 * g0 - (h1 * h1 + 2 * h0 * h2);
        const float c1 = f0 * g1 + f1 * g0 - 2 * h0 * h1, c0 = f0 * g0 - h0 * h0;
        float roots[4];
        const int n = qv_PhysRoot_QuarticUnit(c4, c3, c2, c1, c0, roots);
        const bool closer = c0 < 0;
        if (closer && n < 2) {
            // Already within R of the line: only an end sphere can still be met. A point that
            // projects inside the segment starts inside the rounded edge and meets nothing new.
            const float u0 = g0 > 0 ? h0 / g0 : 0.0f;
            if (u0 > 1) RoundedEndMeeting(target, bodyA, bodyB, a, b, V[i], P1, dP1, QV_CONTACT_WORLD_SPHERE_EDGE);
            else if (u0 < 0) RoundedEndMeeting(target, bodyA, bodyB, a, b, V[i], P0, dP, QV_CONTACT_WORLD_SPHERE_EDGE);
            continue;
        }
        // No approach in the step. Against the world the reach has already grown to the full skin
        // at t = 1, so only a pair needs the separate end touch.
        if (n == 0) {
            if (!growingSkin) RoundedEndTouch(target, bodyA, bodyB, a, b, V[i], P0, k, dP, dk);
            continue;
        }
        // Starting inside, root 0 is where the point gets clear and root 1 where it comes back.
        const float t = roots[closer ? 1 : 0];
        const qvV3 Lt = Add(P0, Mul(dP, t)), kt = Add(k, Mul(dk, t));
        const float kk = Dot(kt, kt);
        if (!(kk > 0)) continue;
        // Place along the segment at the time of meeting. Outside 0 to 1 the endless line was met
        // but not the segment, so the end sphere on that side is tried over the whole step.
        const float u = Dot(Sub(V[i], Lt), kt) / kk;
        if (u < 0) {
            RoundedEndMeeting(target, bodyA, bodyB, a, b, V[i], P0, dP, QV_CONTACT_WORLD_SPHERE_EDGE);
        } else if (u > 1) {
            RoundedEndMeeting(target, bodyA, bodyB, a, b, V[i], P1, dP1, QV_CONTACT_WORLD_SPHERE_EDGE);
        } else {
            qvPhysSweepResult res;
            RoundedMeeting(res, bodyA, bodyB, a, b, V[i], Sub(V[i], Add(Lt, Mul(kt, u))), Add(P0, Mul(k, u)), t);
            qv_PhysTest_AddRoundedContact(target, res, bodyA, bodyB, QV_CONTACT_WORLD_VERTEX);
        }
    }
    // The count comes from the list itself, so it includes contacts added before this call.
    if (target.world) return target.world->count;
    return target.pair ? target.pair->count : 0;
}
