// Overlap of two convex forms by the GJK search on their Minkowski difference: every form kind
// but the half spaces has a support point in any direction, so one search serves every pair.
#include "engine/maths/Form.h"
#include "engine/maths/VectorValues.h"

#include <cmath>
#include <initializer_list>

namespace {

using namespace qvVec;

qvV3 Cross(const qvV3& a, const qvV3& b)
{
    qvV3 out;
    qv_V3_Cross(a, b, out);
    return out;
}
qvV3 TripleCross(const qvV3& a, const qvV3& b, const qvV3& c) { return Cross(Cross(a, b), c); }

// Adds radius along the unit direction of d.
qvV3 Grow(const qvV3& p, const qvV3& d, float radius)
{
    if (radius == 0) return p;
    const float len = std::sqrt(qv_V3_LengthSq(d));
    if (!(len > 0)) return p;
    const float s = radius / len;
    return qvV3{p.x + d.x * s, p.y + d.y * s, p.z + d.z * s};
}

qvV3 PointsSupport(const float* points, int count, int stride, const qvV3& d)
{
    int best = 0;
    float bestValue = -3.4e38f;
    for (int i = 0; i < count; ++i) {
        const float* p = points + size_t(i) * size_t(stride);
        const float v = p[0] * d.x + p[1] * d.y + p[2] * d.z;
        if (v > bestValue) {
            bestValue = v;
            best = i;
        }
    }
    const float* p = points + size_t(best) * size_t(stride);
    return qvV3{p[0], p[1], p[2]};
}

// A form's support point in its own frame; false for kinds without one.
bool FormSupport(const qvForm& f, const qvV3& d, qvV3& out)
{
    switch (f.kind) {
    case QV_FORM_ALIGNED_CUBOID:
    case QV_FORM_CRUSHABLE_CUBOID:
        out = qvV3{d.x >= 0 ? f.box.max.x : f.box.min.x, d.y >= 0 ? f.box.max.y : f.box.min.y,
                   d.z >= 0 ? f.box.max.z : f.box.min.z};
        return true;
    case QV_FORM_CUBOID: {
        qvV3 local, p;
        qv_M33_MulV3(f.placement, d, local);
        p = qvV3{local.x >= 0 ? f.box.max.x : f.box.min.x, local.y >= 0 ? f.box.max.y : f.box.min.y,
                 local.z >= 0 ? f.box.max.z : f.box.min.z};
        qv_M34_TransformPoint(f.placement, p, out);
        return true;
    }
    case QV_FORM_POLYHEDRON:
    case QV_FORM_WIRE_FRAME:
    case QV_FORM_POLYGON:
    case QV_FORM_ROUNDED_POLYHEDRON:
        if (f.hull.vertexCount <= 0) return false;
        out = PointsSupport(&f.hull.vertices[0].x, f.hull.vertexCount, 3, d);
        if (f.kind == QV_FORM_ROUNDED_POLYHEDRON) out = Grow(out, d, f.radius);
        return true;
    case QV_FORM_SPHERE: out = Grow(f.centre, d, f.radius); return true;
    case QV_FORM_TICTAC:
        out = Grow(qv_V3_Dot(f.ends[0], d) >= qv_V3_Dot(f.ends[1], d) ? f.ends[0] : f.ends[1], d, f.radius);
        return true;
    default: return false;
    }
}

bool DoSimplex(qvV3* s, int& n, qvV3& d);

// Cuts the simplex down to the given points (the newest last) and takes the step again from it.
bool SearchFrom(qvV3* s, int& n, qvV3& d, std::initializer_list<qvV3> points)
{
    n = 0;
    for (const qvV3& p : points) s[n++] = p;
    return DoSimplex(s, n, d);
}

// The simplex step of GJK: reduces the simplex toward the origin and picks the next direction;
// true when the simplex encloses the origin.
bool DoSimplex(qvV3* s, int& n, qvV3& d)
{
    const qvV3 a = s[n - 1];
    const qvV3 ao = Neg(a);
    if (n == 2) {
        const qvV3 b = s[0];
        const qvV3 ab = Sub(b, a);
        if (qv_V3_Dot(ab, ao) > 0) {
            d = TripleCross(ab, ao, ab);
            if (qv_V3_LengthSq(d) < 1e-30f) return true; // the origin lies on the segment
        } else {
            s[0] = a;
            n = 1;
            d = ao;
        }
        return false;
    }
    if (n == 3) {
        const qvV3 b = s[1], c = s[0];
        const qvV3 ab = Sub(b, a), ac = Sub(c, a);
        const qvV3 abc = Cross(ab, ac);
        if (qv_V3_Dot(Cross(abc, ac), ao) > 0) {
            if (qv_V3_Dot(ac, ao) > 0) {
                s[0] = c;
                s[1] = a;
                n = 2;
                d = TripleCross(ac, ao, ac);
            } else {
                return SearchFrom(s, n, d, {b, a});
            }
        } else if (qv_V3_Dot(Cross(ab, abc), ao) > 0) {
            return SearchFrom(s, n, d, {b, a});
        } else {
            const float side = qv_V3_Dot(abc, ao);
            if (side > 0) {
                d = abc;
            } else if (side < 0) {
                s[0] = b;
                s[1] = c;
                d = Neg(abc);
            } else {
                return true; // the origin lies in the triangle
            }
        }
        return false;
    }
    // Tetrahedron a, b, c, d0 with a newest.
    const qvV3 b = s[2], c = s[1], e = s[0];
    const qvV3 ab = Sub(b, a), ac = Sub(c, a), ae = Sub(e, a);
    const qvV3 abc = Cross(ab, ac), ace = Cross(ac, ae), aeb = Cross(ae, ab);
    // Orient each face normal away from the opposite vertex.
    auto outward = [&](qvV3 nrm, const qvV3& opposite) { return qv_V3_Dot(nrm, opposite) > 0 ? Neg(nrm) : nrm; };
    const qvV3 n1 = outward(abc, ae), n2 = outward(ace, ab), n3 = outward(aeb, ac);
    if (qv_V3_Dot(n1, ao) > 0) return SearchFrom(s, n, d, {c, b, a});
    if (qv_V3_Dot(n2, ao) > 0) return SearchFrom(s, n, d, {e, c, a});
    if (qv_V3_Dot(n3, ao) > 0) return SearchFrom(s, n, d, {b, e, a});
    return true;
}

template <typename SupportA, typename SupportB>
bool Gjk(SupportA supportA, SupportB supportB)
{
    auto support = [&](const qvV3& d) { return Sub(supportA(d), supportB(Neg(d))); };
    qvV3 d{1, 0, 0};
    qvV3 simplex[4];
    int n = 0;
    simplex[n++] = support(d);
    d = Neg(simplex[0]);
    if (qv_V3_LengthSq(d) < 1e-30f) return true;
    for (int iteration = 0; iteration < 64; ++iteration) {
        const qvV3 p = support(d);
        if (qv_V3_Dot(p, d) < 0) return false; // a separating direction
        simplex[n++] = p;
        if (DoSimplex(simplex, n, d)) return true;
        if (qv_V3_LengthSq(d) < 1e-30f) return true;
    }
    return true; // no separating direction found: count it as touching
}

} // namespace

bool qv_Form_HalfSpacePlane(const qvForm& f, qvPlane& out)
{
    if (f.kind == QV_FORM_HALF_SPACE) {
        out = f.plane;
        return true;
    }
    if (f.kind == QV_FORM_ALIGNED_HALF_SPACE) {
        out.n = qvV3{0, 0, 0};
        const float sign = (f.axisCode & 1) ? 1.0f : -1.0f;
        (&out.n.x)[(f.axisCode / 2) % 3] = sign;
        out.d = sign * f.offset;
        return true;
    }
    return false;
}

bool qv_Form_OverlapAtPlacement(const qvForm& a, const qvForm& b, const qvM34& bInA)
{
    qvV3 probe;
    const bool aConvex = FormSupport(a, qvV3{1, 0, 0}, probe);
    const bool bConvex = FormSupport(b, qvV3{1, 0, 0}, probe);
    auto supportB = [&](const qvV3& d) {
        qvV3 local, p, out;
        qv_M33_MulV3(bInA, d, local);
        FormSupport(b, local, p);
        qv_M34_TransformPoint(bInA, p, out);
        return out;
    };
    if (aConvex && bConvex) {
        return Gjk([&](const qvV3& d) {
            qvV3 p;
            FormSupport(a, d, p);
            return p;
        },
                   supportB);
    }
    // A half space against a convex form: the form's deepest point along the plane's inward side.
    qvPlane plane;
    if (aConvex != bConvex && qv_Form_HalfSpacePlane(aConvex ? b : a, plane)) {
        if (!aConvex) {
            const qvV3 p = supportB(Neg(plane.n));
            return qv_V3_Dot(plane.n, p) <= plane.d;
        }
        // The half space belongs to b: carry its plane into a's frame.
        qvPlane inA;
        qv_V3_MulRowM33(bInA, plane.n, inA.n);
        inA.d = plane.d + qv_V3_Dot(inA.n, bInA.P);
        qvV3 p;
        FormSupport(a, Neg(inA.n), p);
        return qv_V3_Dot(inA.n, p) <= inA.d;
    }
    return false;
}

bool qv_Form_OverlapConvex(const qvV3* aPoints, int aCount, int strideFloats, float radiusA, const qvForm& b,
                           float radiusB)
{
    qvV3 probe;
    if (!aPoints || aCount <= 0 || !FormSupport(b, qvV3{1, 0, 0}, probe)) return false;
    const int stride = strideFloats > 0 ? strideFloats : 3;
    const float growB = b.kind == QV_FORM_ROUNDED_POLYHEDRON ? radiusB - b.radius : radiusB;
    return Gjk([&](const qvV3& d) { return Grow(PointsSupport(&aPoints[0].x, aCount, stride, d), d, radiusA); },
               [&](const qvV3& d) {
                   qvV3 p;
                   FormSupport(b, d, p);
                   return Grow(p, d, growB);
               });
}

bool qv_Form_OverlapBoxRounded(int mode, const qvV3* roundedPoints, int count, int strideFloats, const qvForm& rounded,
                               const qvForm& box)
{
    const float radius = mode == 0 ? rounded.radius : 0.0f;
    return qv_Form_OverlapConvex(roundedPoints, count, strideFloats, radius, box, 0.0f);
}
