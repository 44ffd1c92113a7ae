/*
 * Cuts a straight move against one fixed form and reports where it first goes in. Boxes are cut
 * slab by slab, plane lists by keeping the latest entry and the earliest exit, spheres by a
 * quadratic, and rounded hulls by growing the planes and then trying cylinders along the edges.
 * The contact variants run the bare cut first and, after a miss, measure the end point against the
 * skin; the dispatchers pick a test from form.kind. No state is kept, but the bare box and sphere
 * tests leave the fraction as it was on a miss, so a caller has to preset it.
 */
#include "engine/physics/PhysError.h"
#include "engine/physics/PhysTest.h"

#include "engine/maths/Intersect.h"
#include "engine/maths/VectorValues.h"

#include <cmath>

namespace {

using namespace qvVec;

float At(const qvV3& v, int i) { return (&v.x)[i]; }

} // namespace

// For each plane, f is the movement toward the inside and g the depth of the start below the grown
// plane, so the plane is reached at -g / f: g = -2 and f = 4 give 0.5. The hit stands when the
// latest entry comes no later than the earliest exit. hit is written on a hit only.
int qv_PhysTest_SegmentPolytope(const qvV3& S, const qvV3& E, const qvHull& list, float margin, qvV3& hit,
                                float& fraction)
{
    fraction = QV_PHYS_NO_HIT;
    const qvV3 d = Sub(E, S);
    float e = 0;
    int entry = -1;
    bool startInside = true;
    float firstExit = 3.4e38f;
    const int count = list.faceCount < QV_PHYS_MAX_PLANES ? list.faceCount : QV_PHYS_MAX_PLANES;
    for (int i = 0; i < count; ++i) {
        const qvPlane& pl = list.planes[i];
        const float f = -qv_V3_Dot(d, pl.n);
        const float g = pl.d + margin - qv_V3_Dot(pl.n, S);
        if (g < 0) {
            startInside = false;
            // Outside this plane and moving parallel to it, the point cannot get below it, so the
            // form is missed.
            if (f == 0) return 0;
        }
        if (f > 0) {
            // -100 keeps a plane the start is already below from becoming the entry, because e
            // begins at 0. A start exactly on the plane may enter at 0.
            const float t = g < 0 ? -g / f : (g == 0 ? 0.0f : -100.0f);
            if (t >= e) {
                entry = i;
                e = t;
                if (t > 1) return 0;
            }
        } else if (f < 0) {
            // An exit inside the step keeps its time, 100 stands for an exit after the step, and
            // -100 for a start outside that moves further away, which forces the miss below.
            float t;
            if (g >= 0 && g / -f <= 1) t = g / -f;
            else if (g > -f) t = 100;
            else t = -100;
            if (t < firstExit) firstExit = t;
        }
    }
    if (startInside) {
        fraction = 0;
        return -1;
    }
    if (entry < 0 || firstExit < e) return 0;
    hit = Add(S, Mul(d, e));
    fraction = e;
    return entry + 1;
}

// Clamps p to the box axis by axis, so a point inside is its own nearest point at distance 0.
// closest is written even when the result is false.
bool qv_PhysTest_PointNearBox(const qvV3& p, const qvBox& box, qvV3& closest, float boundSq)
{
    closest = qvV3{p.x < box.min.x ? box.min.x : (p.x > box.max.x ? box.max.x : p.x),
                   p.y < box.min.y ? box.min.y : (p.y > box.max.y ? box.max.y : p.y),
                   p.z < box.min.z ? box.min.z : (p.z > box.max.z ? box.max.z : p.z)};
    return boundSq >= qv_V3_LengthSq(Sub(p, closest));
}

// On each axis where the start lies outside, the near face gives a crossing time. The box is
// entered at the largest of these, provided the other two coordinates lie within the box at that
// time. A start exactly on a face counts as inside that slab.
int qv_PhysTest_SegmentBox(const qvV3& S, const qvBox& box, const qvV3& E, qvV3& hit, float& fraction)
{
    const qvV3 d = Sub(E, S);
    float plane[3] = {0, 0, 0};
    bool maxSide[3] = {false, false, false};
    bool outside[3] = {false, false, false};
    bool inside = true;
    for (int i = 0; i < 3; ++i) {
        const float s = At(S, i);
        if (s < At(box.min, i)) {
            plane[i] = At(box.min, i);
            outside[i] = true;
        } else if (s > At(box.max, i)) {
            plane[i] = At(box.max, i);
            maxSide[i] = true;
            outside[i] = true;
        }
        inside = inside && !outside[i];
    }
    if (inside) {
        hit = S;
        return -1;
    }
    float time[3];
    for (int i = 0; i < 3; ++i) {
        if (!outside[i]) {
            time[i] = -1;
            continue;
        }
        // With both signs turned over for a negative move, delta is the distance still to go:
        // start -2, face at 0 and a move of 4 give 2 / 4 = 0.5. A negative delta means no approach
        // on this axis.
        float delta = plane[i] - At(S, i), di = At(d, i);
        if (di < 0) {
            delta = -delta;
            di = -di;
        }
        if (delta < 0) time[i] = -100;
        else if (di >= delta) time[i] = delta / di;
        else return 0;
    }
    int axis = 0;
    for (int i = 1; i < 3; ++i)
        if (time[i] > time[axis]) axis = i;
    const float t = time[axis];
    if (t < 0 || t > 1) return 0;
    float p[3];
    for (int i = 0; i < 3; ++i) {
        // The entry axis takes the face's own coordinate, so rounding cannot leave the hit
        // slightly off the face.
        p[i] = i == axis ? plane[i] : At(S, i) + t * At(d, i);
        if (i != axis && (p[i] < At(box.min, i) || p[i] > At(box.max, i))) return 0;
    }
    hit = qvV3{p[0], p[1], p[2]};
    fraction = t;
    // Bit 4 marks a minimum face and (code - 1) & 3 gives the axis back: the minimum y face is 1 +
    // 5 = 6, and 5 & 3 = 1.
    return maxSide[axis] ? axis + 1 : axis + 5;
}

int qv_PhysTest_SegmentBoxContact(const qvV3& S, const qvV3& E, const qvBox& box, qvV3& normal, qvV3& hit,
                                  float& fraction)
{
    const int code = qv_PhysTest_SegmentBox(S, box, E, hit, fraction);
    if (code != 0) {
        // A start inside (-1) lands on the z axis with +1: the caller's fallback direction.
        normal = qvV3{0, 0, 0};
        (&normal.x)[(code - 1) & 3] = (code & 4) ? 1.0f : -1.0f;
        return code;
    }
    qvV3 closest;
    if (!qv_PhysTest_PointNearBox(E, box, closest, QV_PHYS_SKIN * QV_PHYS_SKIN)) return 0;
    normal = qvV3{0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        // Exact comparison works because the clamp copied the bounds. An end near an edge sets two
        // components, which normalising brings to about 0.707 each.
        if (At(closest, i) == At(box.max, i)) (&normal.x)[i] -= 1;
        else if (At(closest, i) == At(box.min, i)) (&normal.x)[i] += 1;
    }
    qv_V3_Normalise(normal);
    hit = closest;
    fraction = 1;
    return QV_PHYS_TOUCH;
}

// b is the depth of P below each plane. One plane exceeded by more than the tolerance ends the
// test. Planes the point is slightly outside add their reversed normals, so near an edge the
// normal leans evenly between the faces. The point is returned as it is, not moved onto the
// surface.
int qv_PhysTest_PointPolytopeTouch(const qvV3& P, const qvHull& list, float tolerance, qvV3& normal, qvV3& point)
{
    qvV3 sum{0, 0, 0};
    int outside = 0, nearest = -1;
    float nearestB = 3.4e38f;
    for (int i = 0; i < list.faceCount; ++i) {
        const qvPlane& pl = list.planes[i];
        const float b = pl.d - qv_V3_Dot(pl.n, P);
        if (b < -tolerance) return 0;
        if (b < 0) {
            sum = Sub(sum, pl.n);
            ++outside;
        }
        if (b < nearestB) {
            nearestB = b;
            nearest = i;
        }
    }
    if (outside > 0) {
        normal = sum;
        if (outside > 1) qv_V3_Normalise(normal);
    } else if (nearest >= 0) {
        normal = list.planes[nearest].n;
    }
    point = P;
    return QV_PHYS_TOUCH;
}

int qv_PhysTest_SegmentPolytopeContact(const qvV3& S, const qvV3& E, const qvHull& list, qvV3& normal, qvV3& hit,
                                       float& fraction)
{
    const int r = qv_PhysTest_SegmentPolytope(S, E, list, 0, hit, fraction);
    if (r == -1) {
        // No plane was crossed, so a fixed direction serves as the normal; hit is not written.
        normal = qvV3{1, 0, 0};
        return r;
    }
    if (r > 0) {
        normal = Mul(list.planes[(r & 511) - 1].n, -1);
        return r;
    }
    const int touch = qv_PhysTest_PointPolytopeTouch(E, list, QV_PHYS_SKIN, normal, hit);
    // Replaces the 2.0 that the bare test left on its miss.
    if (touch == QV_PHYS_TOUCH) fraction = 1;
    return touch;
}

// p is the fraction of closest approach, q the squared distance of the line from the centre, and
// the root steps back half a chord. With the centre 5 ahead, a move of 10 and radius 2, p = 0.5, q
// = 0 and t = 0.5 - 0.2 = 0.3. Only a hit writes the outputs.
int qv_PhysTest_SegmentSphere(const qvV3& S, const qvV3& E, const qvForm& sphere, qvV3* normal, qvV3& hit,
                              float& fraction)
{
    const qvV3 toCentre = Sub(sphere.centre, S);
    if (qv_V3_LengthSq(toCentre) < sphere.radiusSq) return -1;
    const qvV3 d = Sub(E, S);
    const float dd = qv_V3_LengthSq(d);
    if (dd < QV_SMALL) return 0;
    const float p = qv_V3_Dot(toCentre, d) / dd;
    const float q = qv_V3_LengthSq(toCentre) - dd * p * p;
    if (sphere.radiusSq < q) return 0;
    const float t = p - std::sqrt((sphere.radiusSq - q) / dd);
    if (t < 0 || t > 1) return 0;
    hit = Add(S, Mul(d, t));
    fraction = t;
    if (normal) {
        *normal = Sub(sphere.centre, hit);
        qv_V3_Normalise(*normal);
    }
    return 1;
}

int qv_PhysTest_SegmentSphereContact(const qvV3& S, const qvV3& E, const qvForm& sphere, qvV3& normal, qvV3& hit,
                                     float& fraction)
{
    const int r = qv_PhysTest_SegmentSphere(S, E, sphere, &normal, hit, fraction);
    if (r != 0) return r;
    const qvV3 v = Sub(sphere.centre, E);
    const float vv = qv_V3_LengthSq(v);
    const float r2 = sphere.radiusSq;
    // The squared skin is taken to first order: for radius 1 the limit is 1.02, where (1.01)^2 is
    // 1.0201.
    if (vv < r2 || vv > r2 + 2 * QV_PHYS_SKIN * sphere.radius) return 0;
    const float len = std::sqrt(vv);
    normal = Mul(v, 1 / len);
    hit = Sub(sphere.centre, Mul(normal, sphere.radius));
    fraction = 1;
    return 2;
}

namespace {

// The edge cylinders of the rounded test, in edge order; -2 on the first hit.
int RoundedEdges(const qvV3& S, const qvV3& d, const qvHull& h, float l, float b, const uint8_t* mask, qvV3& normal,
                 qvV3& point, float& fraction)
{
    for (int i = 0; i < h.edgeCount; ++i) {
        const qvHullEdge e = h.edges[i];
        if (mask && (mask[e.a] & mask[e.b])) continue;
        qvV3 p, n;
        float t;
        if (qv_Intersect_RayCylinder(S, d, h.vertices[e.a], h.vertices[e.b], l, p, n, t) > 0) {
            point = Sub(p, Mul(n, b));
            normal = n;
            fraction = t;
            return -2;
        }
    }
    return 0;
}

} // namespace

// delta is the depth of the start below the plane grown by l, and u the movement along its normal,
// so the plane is crossed at delta / u. With l = 0.5, plane distance 1, start height 3.5 and u =
// -4, delta is -2 and the crossing 0.5. The face hit is then checked against the bare planes; if
// it lies past one of them, the rounding of an edge is what could be met.
int qv_PhysTest_SegmentRoundedPolytope(const qvV3& S, const qvV3& E, const qvForm& form, float a, float b,
                                       bool edgeTests, const uint8_t* vertexMask, qvV3& normal, qvV3& point,
                                       float& fraction)
{
    fraction = QV_PHYS_NO_HIT;
    const qvHull& h = form.hull;
    const qvV3 d = Sub(E, S);
    const float l = a + b;
    float e = 0, x = 1;
    int entry = -1;
    bool inInflated = true, inCore = true;
    const int count = h.faceCount < QV_PHYS_MAX_PLANES ? h.faceCount : QV_PHYS_MAX_PLANES;
    for (int i = 0; i < count; ++i) {
        const qvPlane& pl = h.planes[i];
        const float u = qv_V3_Dot(d, pl.n);
        const float ns = qv_V3_Dot(pl.n, S);
        const float w = ns - l;
        const float delta = pl.d - w;
        if (pl.d < w) inInflated = inCore = false;
        else if (pl.d < ns) inCore = false;
        // Asks whether delta / u is at least e without dividing; u is negative, so the comparison
        // turns round.
        if (u < 0 && delta <= e * u) {
            // Not reaching the plane within the step is still a touch when the end is within the skin.
            if (u > delta && std::fabs(pl.d - (w + u)) > QV_PHYS_SKIN) return 0;
            entry = i;
            e = delta / u;
        } else if (u > 0 && u * x >= delta) {
            if (delta < 0) return 0;
            x = delta / u;
        }
    }
    // Leaving one plane before entering another is a miss. An entry above 1 is a touch at the end
    // and is let through.
    if (e > x && e <= 1) return 0;
    if (inInflated) {
        const int base = inCore ? -1 : 0;
        if (!edgeTests) return base;
        const int r = RoundedEdges(S, d, h, l, b, vertexMask, normal, point, fraction);
        return r != 0 ? r : base;
    }
    if (entry < 0) return 0;
    const qvPlane& m = h.planes[entry];
    qvV3 candidate;
    // A touch drops the end point onto the bare face; a crossing moves the centre back by almost
    // the whole of l, which leaves it just above the face.
    if (e > 1) candidate = Add(E, Mul(m.n, m.d - qv_V3_Dot(m.n, E)));
    else candidate = Sub(Add(S, Mul(d, e)), Mul(m.n, 0.99999f * l));
    for (int i = 0; i < count; ++i) {
        if (i == entry || qv_V3_Dot(h.planes[i].n, candidate) <= h.planes[i].d) continue;
        if (!edgeTests) return 0;
        const float um = qv_V3_Dot(d, m.n);
        // Time at which the centre itself would reach the bare entry plane; a parallel path gets a
        // huge value that fails the next test.
        const float tc = um != 0 ? (m.d - qv_V3_Dot(m.n, S)) / um : 3.4e38f;
        if (tc <= 1 && tc < x) {
            point = Add(S, Mul(d, e));
            fraction = tc;
            normal = m.n;
            return entry + 1;
        }
        return RoundedEdges(S, d, h, l, b, vertexMask, normal, point, fraction);
    }
    // The face point is raised by the form's own radius, which puts it on the rounded surface.
    point = Add(candidate, Mul(m.n, form.radius));
    fraction = e;
    normal = m.n;
    return entry + 1;
}

int qv_PhysTest_SegmentFormContact(const qvV3& S, const qvV3& E, const qvForm& form, qvV3& normal, qvV3& hit,
                                   float& fraction)
{
    switch (form.kind) {
    case QV_FORM_ALIGNED_CUBOID:
    case QV_FORM_CRUSHABLE_CUBOID: return qv_PhysTest_SegmentBoxContact(S, E, form.box, normal, hit, fraction);
    case QV_FORM_POLYHEDRON:
    case QV_FORM_POLYGON: return qv_PhysTest_SegmentPolytopeContact(S, E, form.hull, normal, hit, fraction);
    case QV_FORM_WIRE_FRAME: return 0;
    case QV_FORM_SPHERE: return qv_PhysTest_SegmentSphereContact(S, E, form, normal, hit, fraction);
    default: qv_Phys_ReportError(1, ""); return 0;
    }
}

int qv_PhysTest_SegmentForm(const qvV3& S, const qvV3& E, const qvForm& form, qvV3* normal, qvV3& hit, float& fraction)
{
    switch (form.kind) {
    case QV_FORM_ALIGNED_CUBOID:
    case QV_FORM_CRUSHABLE_CUBOID: {
        const int code = qv_PhysTest_SegmentBox(S, form.box, E, hit, fraction);
        if (code > 0 && normal) {
            *normal = qvV3{0, 0, 0};
            (&normal->x)[(code - 1) & 3] = (code & 4) ? 1.0f : -1.0f;
        }
        return code;
    }
    case QV_FORM_POLYHEDRON:
    case QV_FORM_POLYGON: {
        const int r = qv_PhysTest_SegmentPolytope(S, E, form.hull, 0, hit, fraction);
        if (r > 0 && normal) *normal = Mul(form.hull.planes[r - 1].n, -1);
        return r;
    }
    case QV_FORM_WIRE_FRAME: return 0;
    case QV_FORM_SPHERE: return qv_PhysTest_SegmentSphere(S, E, form, normal, hit, fraction);
    case QV_FORM_ROUNDED_POLYHEDRON: {
        // IntersectElement is a member of qvShape, so an instance is needed to call it; the form
        // to test is passed in. It takes the displacement, not the end point.
        static const qvShape kNoShape;
        qvV3 n{};
        const int r = kNoShape.IntersectElement(S, Sub(E, S), 0, fraction, form, hit, n);
        if (normal) *normal = n;
        return r;
    }
    default: qv_Phys_ReportError(1, ""); return 0;
    }
}
