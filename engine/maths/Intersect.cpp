/*
 * Answers yes-or-no and first-hit questions about segments, rays, boxes, spheres, capsules,
 * cylinders and cones. Tests along a path rest on slab for boxes and on sideHit and sphereHit for
 * round shapes, which find the earliest parameter t. The capsule and cylinder tests combine
 * several such pieces by keeping the smallest t, starting from 2 as "no hit", since an accepted t
 * never exceeds 1. The box against box and cone tests need no parameter and stop at the first
 * piece of proof. Nothing is stored between calls.
 */
#include "engine/maths/Intersect.h"

#include <cmath>
#include <limits>
#include <utility>

namespace {

inline qvV3 sub(const qvV3& a, const qvV3& b) { return qvV3{a.x - b.x, a.y - b.y, a.z - b.z}; }
inline qvV3 add(const qvV3& a, const qvV3& b) { return qvV3{a.x + b.x, a.y + b.y, a.z + b.z}; }
inline qvV3 scale(const qvV3& a, float s) { return qvV3{a.x * s, a.y * s, a.z * s}; }
inline float dot(const qvV3& a, const qvV3& b) { return qv_V3_Dot(a, b); }
inline qvV3 cross(const qvV3& a, const qvV3& b)
{
    qvV3 out;
    qv_V3_Cross(a, b, out);
    return out;
}
// Lets loops index a vector as [0], [1], [2], which relies on x, y and z lying next to each other
// as floats.
inline const float* axes(const qvV3& v) { return &v.x; }

// Narrows the range of t in which the line is between both planes of each axis handled so far, and
// fails once that range is empty. With lo 0, hi 1, start -1 and delta 4 one axis allows 0.25 to
// 0.5. Since enter begins at 0, a start inside the box yields t = 0.
bool slab(const qvBox& box, const qvV3& start, const qvV3& delta, float tMax, float& t)
{
    float enter = 0.0f, leave = tMax;
    for (int i = 0; i < 3; ++i) {
        const float s = axes(start)[i], d = axes(delta)[i];
        const float lo = axes(box.min)[i], hi = axes(box.max)[i];
        // Dividing here would give 0/0, a NaN, when the start lies exactly on a face plane. The
        // line keeps its place on this axis, so it is between the planes for every t or for none.
        if (d == 0.0f) {
            if (s < lo || s > hi) return false;
            continue;
        }
        float t0 = (lo - s) / d, t1 = (hi - s) / d;
        if (t0 > t1) std::swap(t0, t1);
        if (t0 > enter) enter = t0;
        if (t1 < leave) leave = t1;
        if (enter > leave) return false;
    }
    t = enter;
    return true;
}

// Earliest t in [0, 1] where start + t delta is within radius of the infinite line through a
// along the unit axis k, with the axial coordinate in [0, length]. Start assumed outside.
bool sideHit(const qvV3& m, const qvV3& delta, const qvV3& k, float length, float radius, float& t)
{
    const float ms = dot(m, k), ds = dot(delta, k);
    // Without the axial parts this is a circle test in the plane across the axis: a t^2 + 2 b t +
    // c = 0. Because b is half the usual coefficient, disc has no factor 4.
    const qvV3 mp = sub(m, scale(k, ms)), dp = sub(delta, scale(k, ds));
    const float a = dot(dp, dp), b = dot(mp, dp), c = dot(mp, mp) - radius * radius;
    if (a <= 0.0f) return false;
    const float disc = b * b - a * c;
    if (disc < 0.0f) return false;
    // The smaller root is the entry. A start within the infinite cylinder but past an end has c <
    // 0, which makes this root negative, so the side reports nothing and the caller's end test
    // decides.
    const float hit = (-b - std::sqrt(disc)) / a;
    if (hit < 0.0f || hit > 1.0f) return false;
    const float h = ms + hit * ds;
    if (h < 0.0f || h > length) return false;
    t = hit;
    return true;
}

bool sphereHit(const qvV3& start, const qvV3& delta, const qvV3& centre, float radius, float& t)
{
    const qvV3 m = sub(start, centre);
    const float c = dot(m, m) - radius * radius;
    if (c <= 0.0f) {
        t = 0.0f;
        return true;
    }
    const float a = dot(delta, delta), b = dot(m, delta);
    if (a <= 0.0f) return false;
    // At distance 5 from the centre, with radius 1 and a delta of length 10 aimed at it: a = 100,
    // b = -50, c = 24, disc = 100, hit = (50 - 10) / 100 = 0.4.
    const float disc = b * b - a * c;
    if (disc < 0.0f) return false;
    const float hit = (-b - std::sqrt(disc)) / a;
    if (hit < 0.0f || hit > 1.0f) return false;
    t = hit;
    return true;
}

// Squared distance from point p to segment ab in 2-D.
float segmentDistanceSq2(float px, float py, float ax, float ay, float bx, float by)
{
    const float ex = bx - ax, ey = by - ay;
    const float lengthSq = ex * ex + ey * ey;
    float s = 0.0f;
    // The clamp keeps the nearest point on the segment; a zero-length segment leaves s at 0 and is
    // measured as the point a.
    if (lengthSq > 0.0f) s = std::fmin(1.0f, std::fmax(0.0f, ((px - ax) * ex + (py - ay) * ey) / lengthSq));
    const float dx = px - (ax + s * ex), dy = py - (ay + s * ey);
    return dx * dx + dy * dy;
}

// Needs d of unit length. With strict set, points on the surface and the apex itself count as
// outside; otherwise both count as inside.
bool inCone(const qvV3& p, const qvV3& apex, const qvV3& d, float cosine, bool strict)
{
    const qvV3 v = sub(p, apex);
    const float along = dot(v, d);
    const float lengthSq = dot(v, v);
    if (lengthSq == 0.0f) return !strict;
    // along >= cos |v| without the square root; cosine > 0 here implies along >= 0.
    if (along < 0.0f && cosine >= 0.0f) return false;
    // The products with the absolute value square each side but keep its sign. With cosine 0.5,
    // along 1 and lengthSq 4 both sides are 1: the point is on the surface.
    const float lhs = along * std::fabs(along), rhs = cosine * std::fabs(cosine) * lengthSq;
    return strict ? lhs > rhs : lhs >= rhs;
}

// Bits 0, 1 and 2 of i pick max over min on x, y and z, so corner 5 is (max.x, min.y, max.z) and
// flipping one bit walks along one edge.
qvV3 corner(const qvBox& box, int i)
{
    return qvV3{(i & 1) ? box.max.x : box.min.x, (i & 2) ? box.max.y : box.min.y, (i & 4) ? box.max.z : box.min.z};
}

// Finds where p + s e meets the cone's surface by solving ((w + s e).d)^2 = c^2 |w + s e|^2.
// Squaring also admits the mirror cone behind the apex, so a root counts only when its axial
// coordinate is not negative.
bool edgeCrossesCone(const qvV3& p, const qvV3& e, const qvV3& apex, const qvV3& d, float c)
{
    const qvV3 w = sub(p, apex);
    const float wd = dot(w, d), ed = dot(e, d), c2 = c * c;
    const float A = ed * ed - c2 * dot(e, e);
    const float B = 2.0f * (wd * ed - c2 * dot(w, e));
    const float C = wd * wd - c2 * dot(w, w);
    float roots[2];
    int count = 0;
    // The squared term vanishes when the edge runs parallel to a line on the surface; one root is
    // then left, or none if B is zero too.
    if (std::fabs(A) < 1e-12f) {
        if (B != 0.0f) roots[count++] = -C / B;
    } else {
        const float disc = B * B - 4.0f * A * C;
        if (disc < 0.0f) return false;
        const float sq = std::sqrt(disc);
        roots[count++] = (-B - sq) / (2.0f * A);
        roots[count++] = (-B + sq) / (2.0f * A);
    }
    for (int i = 0; i < count; ++i) {
        const float s = roots[i];
        if (s >= 0.0f && s <= 1.0f && wd + s * ed >= 0.0f) return true;
    }
    return false;
}

} // namespace

bool qv_Intersect_SegmentBox(const qvBox& box, const qvV3& start, const qvV3& delta, float& t)
{
    return slab(box, start, delta, 1.0f, t);
}

bool qv_Intersect_RayBox(const qvBox& box, const qvV3& origin, const qvV3& direction, float& t)
{
    // With no upper limit t counts lengths of direction, which need not be a unit vector.
    return slab(box, origin, direction, std::numeric_limits<float>::infinity(), t);
}

bool qv_Intersect_SegmentSphere(const qvV3& start, const qvV3& delta, const qvV3& centre, float radius, float& t)
{
    return sphereHit(start, delta, centre, radius, t);
}

bool qv_Intersect_BoxBox(const qvBox& a, const qvBox& b, const qvM34& aToB)
{
    const qvV3 ca{(a.min.x + a.max.x) * 0.5f, (a.min.y + a.max.y) * 0.5f, (a.min.z + a.max.z) * 0.5f};
    qvV3 centreA;
    qv_M34_TransformPoint(aToB, ca, centreA);
    const qvV3 centreB{(b.min.x + b.max.x) * 0.5f, (b.min.y + b.max.y) * 0.5f, (b.min.z + b.max.z) * 0.5f};
    const qvV3 halfB{(b.max.x - b.min.x) * 0.5f, (b.max.y - b.min.y) * 0.5f, (b.max.z - b.min.z) * 0.5f};
    // The half extents of a as vectors in b's frame; any scale or shear of aToB is already in
    // them.
    const qvV3 e[3] = {scale(aToB.X, (a.max.x - a.min.x) * 0.5f), scale(aToB.Y, (a.max.y - a.min.y) * 0.5f),
                       scale(aToB.Z, (a.max.z - a.min.z) * 0.5f)};
    const qvV3 rowsA[3] = {aToB.X, aToB.Y, aToB.Z};
    const qvV3 unit[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const qvV3 between = sub(centreA, centreB);

    qvV3 candidates[15];
    int count = 0;
    for (int i = 0; i < 3; ++i) candidates[count++] = unit[i];
    // Face normals of a come from cross products because under shear a row is no longer
    // perpendicular to the face it leaves through.
    for (int i = 0; i < 3; ++i) candidates[count++] = cross(rowsA[(i + 1) % 3], rowsA[(i + 2) % 3]);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) candidates[count++] = cross(rowsA[i], unit[j]);

    for (int n = 0; n < count; ++n) {
        const qvV3& axis = candidates[n];
        if (!(dot(axis, axis) > 1e-12f)) continue; // parallel edges: covered by the face axes
        const float ra = std::fabs(dot(e[0], axis)) + std::fabs(dot(e[1], axis)) + std::fabs(dot(e[2], axis));
        const float rb = halfB.x * std::fabs(axis.x) + halfB.y * std::fabs(axis.y) + halfB.z * std::fabs(axis.z);
        // The axes are not normalised: both sides grow by the same factor, so the comparison
        // holds. One separating axis is enough to prove a gap.
        if (std::fabs(dot(between, axis)) > ra + rb) return false;
    }
    return true;
}

bool qv_Intersect_SegmentCapsule(const qvV3& origin, const qvV3& direction, const qvV3& a, const qvV3& b,
                                 float radius, float& t)
{
    const qvV3 axis = sub(b, a);
    const float length = qv_V3_Length(axis);
    // Inside already: the start point's distance to the axis segment.
    const qvV3 m = sub(origin, a);
    // The projection is clamped to the segment, and a zero-length axis gives s = 0, turning the
    // capsule into a sphere about a.
    float s = length > 0.0f ? dot(m, axis) / (length * length) : 0.0f;
    s = std::fmin(1.0f, std::fmax(0.0f, s));
    const qvV3 nearest = add(a, scale(axis, s));
    const qvV3 off = sub(origin, nearest);
    if (dot(off, off) <= radius * radius) {
        t = 0.0f;
        return true;
    }
    float best = 2.0f, hit;
    if (length > 0.0f && sideHit(m, direction, scale(axis, 1.0f / length), length, radius, hit)) best = hit;
    // Whole spheres can stand in for the rounded ends: the half of each that faces inward lies
    // within the capsule, so it cannot be reached before the capsule's own surface. hit is read
    // only after a call returned true.
    if (sphereHit(origin, direction, a, radius, hit) && hit < best) best = hit;
    if (sphereHit(origin, direction, b, radius, hit) && hit < best) best = hit;
    if (best > 1.0f) return false;
    t = best;
    return true;
}

int qv_Intersect_RayCylinder(const qvV3& start, const qvV3& direction, const qvV3& a, const qvV3& b, float radius,
                             qvV3& point, qvV3& normal, float& t)
{
    const qvV3 axis = sub(b, a);
    const float length = qv_V3_Length(axis);
    if (!(length > 0.0f) || !(radius > 0.0f)) return 0;
    const qvV3 k = scale(axis, 1.0f / length);
    const qvV3 m = sub(start, a);
    const float ms = dot(m, k), ds = dot(direction, k);
    const qvV3 mp = sub(m, scale(k, ms));
    const float r2 = radius * radius;
    // The part of start + at * direction that points straight out from the axis; its length is the
    // distance from the axis and its direction the side normal.
    const auto radial = [&](float at) {
        const qvV3 p = add(m, scale(direction, at));
        return sub(p, scale(k, dot(p, k)));
    };

    if (dot(mp, mp) <= r2 && ms >= 0.0f && ms <= length) {
        // Starting inside: the normal of the nearest surface.
        const float side = radius - qv_V3_Length(mp);
        t = 0.0f;
        point = start;
        // The smallest of three distances decides: to the side, to the cap at a (ms) and to the
        // cap at b (length - ms). With radius 2, length 10, ms 4 and a start 1.5 off the axis,
        // side is 0.5 and wins. On the axis there is no radial direction, so the nearer cap gives
        // the normal.
        if (side <= ms && side <= length - ms && dot(mp, mp) > 0.0f) qv_V3_NormaliseInto(mp, normal);
        else normal = ms < length - ms ? scale(k, -1.0f) : k;
        return 1;
    }

    float best = 2.0f, hit;
    qvV3 bestNormal{0, 0, 0};
    if (sideHit(m, direction, k, length, radius, hit)) {
        best = hit;
        qv_V3_NormaliseInto(radial(hit), bestNormal);
    }
    if (ds != 0.0f) {
        const float caps[2] = {0.0f, length};
        for (int i = 0; i < 2; ++i) {
            // A cap is entered only when moving into the slab from its outer side.
            if ((i == 0 && ds <= 0.0f) || (i == 1 && ds >= 0.0f)) continue;
            const float at = (caps[i] - ms) / ds;
            if (at < 0.0f || at > 1.0f || at >= best) continue;
            const qvV3 r = radial(at);
            // The crossing of the cap's plane counts only within the disc, rim included.
            if (dot(r, r) > r2) continue;
            best = at;
            bestNormal = i == 0 ? scale(k, -1.0f) : k;
        }
    }
    if (best > 1.0f) return 0;
    t = best;
    point = add(start, scale(direction, best));
    normal = bestNormal;
    return 1;
}

bool qv_Intersect_ConeSphere(const qvV3& apex, const qvV3& direction, const qvV3& centre, float radius, float range,
                             float halfAngleDegrees)
{
    qvV3 d;
    qv_V3_NormaliseInto(direction, d);
    // Stopping short of 90 degrees keeps the tangent finite.
    const float half = std::fmin(89.9f, std::fmax(0.0f, halfAngleDegrees)) * QV_DEG_TO_RAD;
    const float length = std::fmax(0.0f, range);
    // By symmetry the test is 2-D in the meridian plane through the centre: axial coordinate a,
    // radial p >= 0, against the triangle apex (0,0), rim (length, length tan), foot (length, 0).
    const qvV3 v = sub(centre, apex);
    const float a = dot(v, d);
    // Rounding can push this difference slightly below zero for a centre on the axis, and the root
    // would then be NaN.
    const float p = std::sqrt(std::fmax(0.0f, dot(v, v) - a * a));
    const float rim = length * std::tan(half);
    if (a >= 0.0f && a <= length && p <= a * std::tan(half)) return true;
    // A centre outside the triangle is measured against its three sides: the slant, the flat end
    // and the axis. With range 0 all three shrink to the apex, so the test becomes whether the
    // sphere reaches it.
    float best = segmentDistanceSq2(a, p, 0.0f, 0.0f, length, rim);
    best = std::fmin(best, segmentDistanceSq2(a, p, length, rim, length, 0.0f));
    best = std::fmin(best, segmentDistanceSq2(a, p, 0.0f, 0.0f, length, 0.0f));
    return best <= radius * radius;
}

bool qv_Intersect_BoxCone(const qvBox& box, const qvV3& apex, const qvV3& direction, float cosHalfAngle)
{
    qvV3 d;
    qv_V3_NormaliseInto(direction, d);
    const float c = std::fmin(1.0f, cosHalfAngle);
    if (c <= 0.0f) {
        // Half angle of 90 degrees or more: the region is everything outside the convex cone
        // about -d, so the box misses it only when all its corners lie strictly inside that cone.
        const qvV3 back = scale(d, -1.0f);
        for (int i = 0; i < 8; ++i)
            if (!inCone(corner(box, i), apex, back, -c, true)) return true;
        return false;
    }
    if (qv_BBox_ContainsPoint(box, apex)) return true;
    for (int i = 0; i < 8; ++i)
        if (inCone(corner(box, i), apex, d, c, false)) return true;
    float t;
    // A narrow cone can pass through the middle of a face without containing a corner or touching
    // an edge; its axis then hits the box.
    if (qv_Intersect_RayBox(box, apex, d, t)) return true;
    // The twelve edges: from each corner along each axis where the neighbour has that bit set.
    for (int i = 0; i < 8; ++i)
        for (int bit = 1; bit < 8; bit <<= 1) {
            // Skipping set bits visits each edge from its lower end only: 8 corners times 3 axes,
            // halved, is 12.
            if (i & bit) continue;
            const qvV3 p = corner(box, i);
            if (edgeCrossesCone(p, sub(corner(box, i | bit), p), apex, d, c)) return true;
        }
    return false;
}

bool qv_SolveQuadratic(float alpha, float beta, float gamma, float& root1, float& root2)
{
    if (std::fabs(alpha) < QV_SMALL) {
        if (std::fabs(beta) < QV_SMALL) return false;
        root1 = root2 = -gamma / beta;
        return true;
    }
    const float d = beta * beta - 4.0f * alpha * gamma;
    if (d < 0.0f) return false;
    const float sq = std::sqrt(d);
    // For x^2 - 3x + 2 this gives root1 = 2 and root2 = 1. With a negative alpha the order turns
    // round, so root1 is not always the larger.
    root1 = (sq - beta) / (2.0f * alpha);
    root2 = (-beta - sq) / (2.0f * alpha);
    return true;
}

bool qv_Solve2x2(float p, float q, float r, float s, float u, float w, float& x, float& y)
{
    const float g = p * u - q * s;
    // Written as a negated comparison so that a NaN determinant is refused as well. For x + y = 3
    // and x - y = 1, g is -2, giving x = 2 and y = 1.
    if (!(std::fabs(g) >= QV_SMALL)) return false;
    x = (r * u - q * w) / g;
    y = (p * w - r * s) / g;
    return true;
}
