/*
 * Tests, merges and transforms axis-aligned boxes, and builds, measures and intersects planes.
 * Boxes are handled one axis at a time, so the transform and the plane test pick the smaller and
 * larger product per axis instead of visiting eight corners. Plane distances are n.p - d
 * throughout, and their sign decides the side in the box and sphere tests. Nothing is kept between
 * calls.
 */
#include "engine/maths/Bounds.h"

#include <cmath>

namespace {

// Indexing from x relies on y and z following it as consecutive floats.
const float* axes(const qvV3& v) { return &v.x; }
float* axes(qvV3& v) { return &v.x; }

} // namespace

bool qv_BBox_Overlap(const qvBox& a, const qvBox& b)
{
    // The last six comparisons reject inverted boxes, which the first six can let through: on one
    // axis, min 5 and max 1 against 0 to 10 passes both interval tests.
    return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y && a.min.z <= b.max.z && b.min.z <= a.max.z && a.min.x <= a.max.x && a.min.y <= a.max.y && a.min.z <= a.max.z && b.min.x <= b.max.x && b.min.y <= b.max.y && b.min.z <= b.max.z;
}

bool qv_BBox_ContainsPoint(const qvBox& box, const qvV3& p)
{
    return p.x >= box.min.x && p.x <= box.max.x && p.y >= box.min.y && p.y <= box.max.y && p.z >= box.min.z && p.z <= box.max.z;
}

void qv_BBox_Union(const qvBox& a, const qvBox& b, qvBox& out)
{
    out = qvBox{{std::fmin(a.min.x, b.min.x), std::fmin(a.min.y, b.min.y), std::fmin(a.min.z, b.min.z)},
                {std::fmax(a.max.x, b.max.x), std::fmax(a.max.y, b.max.y), std::fmax(a.max.z, b.max.z)}};
}

void qv_BBox_Transform(const qvBox& box, const qvM34& m, qvBox& out)
{
    // Per output axis j: P_j plus, for each row i, the smaller and the larger of the row's
    // contribution at the box's two faces. This is exactly the bounds of the eight corners.
    const qvV3* rows[3] = {&m.X, &m.Y, &m.Z};
    qvBox r{m.P, m.P};
    for (int i = 0; i < 3; ++i) {
        const float lo = axes(box.min)[i], hi = axes(box.max)[i];
        for (int j = 0; j < 3; ++j) {
            const float e = axes(*rows[i])[j];
            const float a = e * lo, b = e * hi;
            // A negative element swaps the faces: e = -2 with lo = 1 and hi = 3 gives -2 and -6,
            // so -6 goes to min and -2 to max.
            axes(r.min)[j] += std::fmin(a, b);
            axes(r.max)[j] += std::fmax(a, b);
        }
    }
    out = r;
}

bool qv_BBox_FromPoints(const qvV3* points, int count, qvBox& out)
{
    if (!points || count <= 0) {
        out = qvBox{{0, 0, 0}, {0, 0, 0}};
        return false;
    }
    // Starting from the first point rather than from zero keeps the origin out of the bounds.
    qvBox r{points[0], points[0]};
    for (int i = 1; i < count; ++i) {
        const qvV3& p = points[i];
        r.min = qvV3{std::fmin(r.min.x, p.x), std::fmin(r.min.y, p.y), std::fmin(r.min.z, p.z)};
        r.max = qvV3{std::fmax(r.max.x, p.x), std::fmax(r.max.y, p.y), std::fmax(r.max.z, p.z)};
    }
    out = r;
    return true;
}

bool qv_BBox_ClosestPoint(const qvV3& p, const qvBox& box, float rangeSq, qvV3& out)
{
    // Clamping leaves a point inside the box unchanged, so its distance is 0. With p.x = 5 and a
    // box from 0 to 2, c.x is 2 and that axis adds 9 to the squared distance.
    const qvV3 c{std::fmin(std::fmax(p.x, box.min.x), box.max.x), std::fmin(std::fmax(p.y, box.min.y), box.max.y),
                 std::fmin(std::fmax(p.z, box.min.z), box.max.z)};
    out = c;
    const qvV3 d{p.x - c.x, p.y - c.y, p.z - c.z};
    return qv_V3_LengthSq(d) <= rangeSq;
}

bool qv_Plane_FromPoints(const qvV3& a, const qvV3& origin, const qvV3& b, qvPlane& out)
{
    qvV3 ea, eb, n;
    qv_V3_Sub(a, origin, ea);
    qv_V3_Sub(b, origin, eb);
    qv_V3_Cross(ea, eb, n);
    const float lengthSq = qv_V3_LengthSq(n);
    const bool ok = lengthSq > QV_SMALL_SQ;
    if (ok) qv_V3_Scale(n, 1.0f / std::sqrt(lengthSq), n);
    else n = qvV3{1.0f, 0.0f, 0.0f};
    // The fallback normal also gets a plane through origin, so out is filled even when the result
    // is false.
    out = qvPlane{n, qv_V3_Dot(n, origin)};
    return ok;
}

float qv_Plane_Distance(const qvPlane& plane, const qvV3& p, qvV3* foot)
{
    const float distance = qv_V3_Dot(plane.n, p) - plane.d;
    if (foot)
        *foot = qvV3{p.x - distance * plane.n.x, p.y - distance * plane.n.y, p.z - distance * plane.n.z};
    return distance;
}

bool qv_Plane_CutsBox(const qvBox& box, const qvPlane& plane)
{
    // The extreme corners along the normal give the smallest and largest distances.
    float lo = -plane.d, hi = -plane.d;
    for (int i = 0; i < 3; ++i) {
        const float n = axes(plane.n)[i];
        const float a = n * axes(box.min)[i], b = n * axes(box.max)[i];
        lo += std::fmin(a, b);
        hi += std::fmax(a, b);
    }
    // A box that only touches the plane counts as cut: x from 0 to 1 against the plane x = 1 gives
    // lo = -1 and hi = 0.
    return !(lo > 0.0f || hi < 0.0f);
}

bool qv_Plane_Intersect3(const qvPlane& a, const qvPlane& b, const qvPlane& c, qvV3& out)
{
    qvV3 bc, ca, ab;
    qv_V3_Cross(b.n, c.n, bc);
    qv_V3_Cross(c.n, a.n, ca);
    qv_V3_Cross(a.n, b.n, ab);
    const float det = qv_V3_Dot(a.n, bc);
    // Scaling by the normals' lengths makes the threshold depend on the angles between the planes,
    // not on how long the normals are.
    const float scale = qv_V3_Length(a.n) * qv_V3_Length(b.n) * qv_V3_Length(c.n);
    // The negated comparison also rejects a NaN determinant.
    if (!(std::fabs(det) > QV_SMALL * scale)) return false;
    const float inv = 1.0f / det;
    // Cramer's rule in vector form: the planes x = 2, y = 3 and z = 4 have det 1 and give (2, 3,
    // 4).
    out = qvV3{(a.d * bc.x + b.d * ca.x + c.d * ab.x) * inv, (a.d * bc.y + b.d * ca.y + c.d * ab.y) * inv,
               (a.d * bc.z + b.d * ca.z + c.d * ab.z) * inv};
    return true;
}

int qv_Sphere_ClassifyPlanes(const qvPlane* planes, const qvV3& centre, float radius)
{
    float d[6];
    for (int i = 0; i < 6; ++i) {
        d[i] = qv_V3_Dot(planes[i].n, centre) - planes[i].d;
        // All six planes are tried here before any crossing test, so a sphere outside one plane
        // returns 0 even if it crosses another.
        if (d[i] + radius < 0.0f) return 0;
    }
    const float r2 = radius * radius;
    // The first plane is tested ahead of the rest, so 9 wins when the sphere crosses several.
    if (r2 > d[0] * d[0]) return 9;
    for (int i = 1; i < 6; ++i)
        if (r2 > d[i] * d[i]) return 1;
    return 2;
}
