/*
 * Keeps a chain of collision forms with their joint bounds and scratch size, and tests a segment
 * or a point against one form at a time. The element tests read only the form they are given, not
 * the chain or its bounds. AddForm and Clear end in Update; a form changed in place needs another
 * Update before bounds and scratchSize are right again. Segment tests share one result code: 0 for
 * a miss, -1 for a start inside, above 0 for a hit.
 */
#include "engine/maths/Shape.h"

#include "engine/maths/Intersect.h"
#include "engine/maths/VectorValues.h"

#include <cmath>

namespace {

using namespace qvVec;

// Rounding can leave a point projected onto a face slightly beyond a neighbouring plane; this much
// overshoot still counts as within.
constexpr float kPlaneSlack = 1e-5f;

int FormPointCount(const qvForm& f)
{
    switch (f.kind) {
    case QV_FORM_SPHERE: return 1;
    case QV_FORM_TICTAC: return 2;
    default: return f.hull.vertexCount;
    }
}

// The entry of the segment into the convex plane list, each plane grown by grow. -1 start inside
// (fraction 0), 0 miss, else 1 + the entry plane.
int PlanesEntry(const qvPlane* planes, int count, float grow, const qvV3& s, const qvV3& d, float& t)
{
    float enter = 0, leave = 1;
    int plane = -1;
    bool inside = true;
    for (int i = 0; i < count; ++i) {
        // Clips the segment plane by plane: the latest entry and the earliest exit bound the part
        // inside. For the slab 0 <= x <= 1, a start at x = -1 with delta 4 enters the first plane
        // at 1/4 and leaves the second at 2/4, so t = 0.25. A start outside a plane that does not
        // move towards it can never get in, hence the early miss.
        const float dn = qv_V3_Dot(planes[i].n, d);
        const float dist = qv_V3_Dot(planes[i].n, s) - planes[i].d - grow;
        if (dist > 0) {
            inside = false;
            if (dn >= 0) return 0;
            const float ti = -dist / dn;
            if (ti >= enter) {
                enter = ti;
                plane = i;
            }
        } else if (dn > 0) {
            const float ti = -dist / dn;
            if (ti < leave) leave = ti;
        }
    }
    if (inside) {
        t = 0;
        return -1;
    }
    if (plane < 0 || enter > leave || enter > 1) return 0;
    t = enter;
    return plane + 1;
}

// skip leaves out the plane a point was just projected onto; -1 tests them all. An empty list
// accepts every point, so callers make sure there are faces first.
bool InsidePlanes(const qvPlane* planes, int count, const qvV3& p, int skip, float slack)
{
    for (int i = 0; i < count; ++i)
        if (i != skip && qv_V3_Dot(planes[i].n, p) - planes[i].d > slack) return false;
    return true;
}

// Distance of p from the solid hull (0 inside).
float HullDistance(const qvHull& h, const qvV3& p)
{
    if (h.faceCount > 0 && InsidePlanes(h.planes, h.faceCount, p, -1, 0)) return 0;
    float best = 3.4e38f;
    for (int i = 0; i < h.faceCount; ++i) {
        const float dist = qv_V3_Dot(h.planes[i].n, p) - h.planes[i].d;
        if (dist <= 0) continue;
        const qvV3 foot = Sub(p, Mul(h.planes[i].n, dist));
        // The distance to a face's plane counts only when the foot lands on the face itself;
        // otherwise an edge or corner is nearer.
        if (InsidePlanes(h.planes, h.faceCount, foot, i, kPlaneSlack) && dist < best) best = dist;
    }
    for (int i = 0; i < h.edgeCount; ++i) {
        const float dsq = qv_Shape_SegmentDistanceSq(p, h.vertices[h.edges[i].a], h.vertices[h.edges[i].b]);
        if (dsq < best * best) best = std::sqrt(dsq);
    }
    for (int i = 0; i < h.vertexCount; ++i) {
        const float dsq = qv_V3_LengthSq(Sub(p, h.vertices[i]));
        if (dsq < best * best) best = std::sqrt(dsq);
    }
    return best;
}

int SegmentBoxEntry(const qvBox& box, const qvV3& s, const qvV3& d, float& t, qvV3& normal)
{
    const float* lo = &box.min.x;
    const float* hi = &box.max.x;
    const float* ps = &s.x;
    const float* pd = &d.x;
    float enter = 0, leave = 1;
    int axis = -1;
    float sign = 0;
    bool inside = true;
    for (int i = 0; i < 3; ++i) {
        if (ps[i] < lo[i] || ps[i] > hi[i]) inside = false;
        if (std::fabs(pd[i]) < QV_SMALL) {
            if (ps[i] < lo[i] || ps[i] > hi[i]) return 0;
            continue;
        }
        float t0 = (lo[i] - ps[i]) / pd[i], t1 = (hi[i] - ps[i]) / pd[i];
        float faceSign = -1;
        if (t0 > t1) {
            const float x = t0;
            t0 = t1;
            t1 = x;
            faceSign = 1;
        }
        // t0 is now the entry into this slab, and the latest entry names the face hit. With the
        // slab 0..1, a start at 3 and delta -4, the raw values 0.75 and 0.5 are swapped, so entry
        // is at 0.5 through the max face and the normal points along +axis.
        if (t0 > enter) {
            enter = t0;
            axis = i;
            sign = faceSign;
        }
        if (t1 < leave) leave = t1;
        if (enter > leave) return 0;
    }
    if (inside) {
        t = 0;
        return -1;
    }
    if (axis < 0 || enter > 1) return 0;
    t = enter;
    normal = qvV3{0, 0, 0};
    (&normal.x)[axis] = sign;
    return axis + 1;
}

} // namespace

float qv_Shape_SegmentDistanceSq(const qvV3& p, const qvV3& a, const qvV3& b, float* sOut)
{
    const qvV3 ab = Sub(b, a);
    const float len = qv_V3_LengthSq(ab);
    // Equal ends give s = 0 and so the distance to a. With a = (0, 0, 0), b = (4, 0, 0) and p =
    // (5, 1, 0), s = 20/16 clamps to 1 and the result is 2.
    float s = len > 0 ? qv_V3_Dot(Sub(p, a), ab) / len : 0.0f;
    s = s < 0 ? 0 : (s > 1 ? 1 : s);
    if (sOut) *sOut = s;
    return qv_V3_LengthSq(Sub(p, Add(a, Mul(ab, s))));
}

void qvShape::AddForm(qvForm* form)
{
    if (!form) return;
    // The form must not already be in a chain: clearing next would cut off whatever followed it
    // there.
    form->next = nullptr;
    qvForm** link = &first;
    while (*link) link = &(*link)->next;
    *link = form;
    Update();
}

void qvShape::Update()
{
    scratchSize = 0;
    bool any = false;
    for (qvForm* f = first; f; f = f->next) {
        if (!any) bounds = f->bounds;
        else qv_BBox_Union(bounds, f->bounds, bounds);
        any = true;
        // Two positions per point plus the edges. The largest form decides, not the sum, so the
        // area holds one form at a time: 8 vertices and 12 edges need 16 vectors and 12 edge
        // records.
        const int size = FormPointCount(*f) * int(2 * sizeof(qvV3)) + f->hull.edgeCount * int(sizeof(qvHullEdge));
        if (size > scratchSize) scratchSize = size;
    }
    if (!any) bounds = qvBox{};
}

void qvShape::Clear()
{
    while (first) {
        qvForm* next = first->next;
        qv_Form_Destroy(first);
        first = next;
    }
    Update();
}

int qvShape::FormCount() const
{
    int n = 0;
    for (const qvForm* f = first; f; f = f->next) ++n;
    return n;
}

// Dispatches on the form's kind. On a miss fraction, point and normal keep their old values, and a
// start inside leaves normal unwritten, so read them only as the result allows. The size of a
// positive result depends on the kind (axis + 1, plane + 1 or plain 1); only its sign means the
// same for all.
int qvShape::IntersectElement(const qvV3& start, const qvV3& delta, uint8_t, float& fraction, const qvForm& form,
                              qvV3& point, qvV3& normal) const
{
    switch (form.kind) {
    case QV_FORM_ALIGNED_CUBOID:
    case QV_FORM_CRUSHABLE_CUBOID: {
        const int r = SegmentBoxEntry(form.box, start, delta, fraction, normal);
        if (r != 0) point = Add(start, Mul(delta, fraction));
        return r;
    }
    case QV_FORM_CUBOID: {
        qvV3 s, d, n;
        qvV3InverseTransformPoint(form.placement, start, s);
        qv_M33_MulV3(form.placement, delta, d);
        const int r = SegmentBoxEntry(form.box, s, d, fraction, n);
        if (r > 0) qv_V3_MulRowM33(form.placement, n, normal);
        // The fraction found in the box's frame holds in the shape's frame too, since a rigid
        // placement keeps proportions along the segment.
        if (r != 0) point = Add(start, Mul(delta, fraction));
        return r;
    }
    case QV_FORM_POLYHEDRON:
    case QV_FORM_POLYGON: {
        const int r = PlanesEntry(form.hull.planes, form.hull.faceCount, 0, start, delta, fraction);
        if (r != 0) point = Add(start, Mul(delta, fraction));
        if (r > 0) normal = form.hull.planes[r - 1].n;
        return r;
    }
    case QV_FORM_ROUNDED_POLYHEDRON: {
        const qvHull& h = form.hull;
        // The true distance is needed because grown planes reach too far at corners: a cube with
        // radius 0.1 has grown corners 0.173 from its vertices.
        if (HullDistance(h, start) <= form.radius) {
            fraction = 0;
            point = start;
            return -1;
        }
        float t = 0;
        const int r = PlanesEntry(h.planes, h.faceCount, form.radius, start, delta, t);
        // The grown planes enclose the whole rounded hull, so missing them is a final miss. A
        // result of -1 means the start is in the gap near an edge or corner, and the tests below
        // decide.
        if (r == 0) return 0;
        if (r > 0) {
            const qvPlane& pl = h.planes[r - 1];
            const qvV3 hit = Add(start, Mul(delta, t));
            // Moving the hit back by the radius must land on the original face; otherwise it lies
            // on the overhang past an edge.
            if (InsidePlanes(h.planes, h.faceCount, Sub(hit, Mul(pl.n, form.radius)), r - 1, kPlaneSlack)) {
                fraction = t;
                point = hit;
                normal = pl.n;
                return r;
            }
        }
        // Not on a face: the first of the edge cylinders and corner spheres.
        float best = 2.0f;
        int code = 0;
        for (int i = 0; i < h.edgeCount; ++i) {
            qvV3 p, n;
            float te;
            if (qv_Intersect_RayCylinder(start, delta, h.vertices[h.edges[i].a], h.vertices[h.edges[i].b], form.radius, p, n,
                                         te) > 0 &&
                te >= 0 && te <= 1 && te < best) {
                best = te;
                point = p;
                normal = n;
                code = 1;
            }
        }
        for (int i = 0; i < h.vertexCount; ++i) {
            float tv;
            if (qv_Intersect_SegmentSphere(start, delta, h.vertices[i], form.radius, tv) && tv <= 1 && tv < best) {
                best = tv;
                point = Add(start, Mul(delta, tv));
                normal = Sub(point, h.vertices[i]);
                qv_V3_Normalise(normal);
                code = 1;
            }
        }
        if (code) fraction = best;
        return code;
    }
    case QV_FORM_SPHERE: {
        const qvV3 m = Sub(start, form.centre);
        const float c = qv_V3_LengthSq(m) - form.radiusSq;
        if (c <= 0) {
            fraction = 0;
            point = start;
            return -1;
        }
        const float a = qv_V3_LengthSq(delta);
        const float b = qv_V3_Dot(m, delta);
        if (a < QV_SMALL || b >= 0) return 0;
        const float disc = b * b - a * c;
        if (disc < 0) return 0;
        // The smaller root is the entry. From 3 away with radius 1 and a delta of 4 straight at
        // the centre, a = 16, b = -12 and c = 8, so disc = 16 and t = 0.5.
        const float t = (-b - std::sqrt(disc)) / a;
        if (t < 0 || t > 1) return 0;
        fraction = t;
        point = Add(start, Mul(delta, t));
        normal = Sub(point, form.centre);
        qv_V3_Normalise(normal);
        return 1;
    }
    case QV_FORM_TICTAC: {
        if (qv_Shape_SegmentDistanceSq(start, form.ends[0], form.ends[1]) <= form.radius * form.radius) {
            fraction = 0;
            point = start;
            return -1;
        }
        float t;
        if (!qv_Intersect_SegmentCapsule(start, delta, form.ends[0], form.ends[1], form.radius, t) || t > 1) return 0;
        fraction = t;
        point = Add(start, Mul(delta, t));
        float s;
        // The nearest axis point gives the normal for side and caps alike, as s clamps to 0 or 1
        // beyond the ends.
        qv_Shape_SegmentDistanceSq(point, form.ends[0], form.ends[1], &s);
        normal = Sub(point, Add(form.ends[0], Mul(Sub(form.ends[1], form.ends[0]), s)));
        qv_V3_Normalise(normal);
        return 1;
    }
    case QV_FORM_ALIGNED_HALF_SPACE:
    case QV_FORM_HALF_SPACE: {
        qvPlane pl = form.plane;
        if (form.kind == QV_FORM_ALIGNED_HALF_SPACE) {
            pl.n = qvV3{0, 0, 0};
            // Bit 0 of axisCode is the side and the rest the axis: 3 gives normal +Y and the solid
            // y <= offset, 2 gives -Y and y >= offset. ElementContainsPoint must decode it the
            // same way.
            const float sign = (form.axisCode & 1) ? 1.0f : -1.0f;
            (&pl.n.x)[(form.axisCode / 2) % 3] = sign;
            pl.d = sign * form.offset;
        }
        const int r = PlanesEntry(&pl, 1, 0, start, delta, fraction);
        if (r != 0) point = Add(start, Mul(delta, fraction));
        if (r > 0) normal = pl.n;
        return r;
    }
    default: return 0;
    }
}

bool qvShape::ElementContainsPoint(const qvForm& form, const qvV3& p) const
{
    switch (form.kind) {
    case QV_FORM_ALIGNED_CUBOID:
    case QV_FORM_CRUSHABLE_CUBOID: return qv_BBox_ContainsPoint(form.box, p);
    case QV_FORM_CUBOID: {
        qvV3 local;
        qvV3InverseTransformPoint(form.placement, p, local);
        return qv_BBox_ContainsPoint(form.box, local);
    }
    case QV_FORM_POLYHEDRON:
    case QV_FORM_POLYGON:
        // Without the face count check, a hull with no planes would contain every point.
        return form.hull.faceCount > 0 && InsidePlanes(form.hull.planes, form.hull.faceCount, p, -1, kPlaneSlack);
    case QV_FORM_ROUNDED_POLYHEDRON: return form.hull.vertexCount > 0 && HullDistance(form.hull, p) <= form.radius;
    case QV_FORM_SPHERE: return qv_V3_LengthSq(Sub(p, form.centre)) <= form.radiusSq;
    case QV_FORM_TICTAC: return qv_Shape_SegmentDistanceSq(p, form.ends[0], form.ends[1]) <= form.radius * form.radius;
    case QV_FORM_ALIGNED_HALF_SPACE: {
        const float v = (&p.x)[(form.axisCode / 2) % 3];
        return (form.axisCode & 1) ? v <= form.offset : v >= form.offset;
    }
    case QV_FORM_HALF_SPACE: return qv_V3_Dot(form.plane.n, p) <= form.plane.d;
    default: return false;
    }
}
