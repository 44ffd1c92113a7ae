/*
 * Creates and destroys collision forms and keeps their derived hulls and bounds. qv_Form_Create
 * checks the description, allocates a zeroed form and the hull arrays it owns, fills them from the
 * box, the wire frame's points or the convex hull builder, and computes the bounds last because
 * they read the finished vertices. A box form's hull and bounds are both copies derived from its
 * box, so a changed box needs qv_Form_SetBoxHull and qv_Form_UpdateBounds again.
 */
#include "engine/maths/Form.h"

#include "engine/maths/ConvexHull.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/Memory.h"

#include <cstring>
#include <new>

// The two corners of an edge differ in one index bit: the first four edges run along x, the next
// four along y, the last four along z. This relies on the corner numbering of qv_Form_SetBoxHull.
const qvHullEdge qv_Form_BoxEdges[12] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3}, {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};

namespace {

// Finite rather than infinite, so max - min on an open axis is still a number (2e30).
constexpr float kUnbounded = 1e30f;

// The kinds that need input points. WireFrame is among them, so qv_Form_Create must test for it
// before its general hull branch, or the points would go through the hull builder.
bool IsHullKind(int kind)
{
    return kind == QV_FORM_POLYHEDRON || kind == QV_FORM_WIRE_FRAME || kind == QV_FORM_POLYGON ||
           kind == QV_FORM_ROUNDED_POLYHEDRON;
}
bool IsBoxKind(int kind)
{
    return kind == QV_FORM_ALIGNED_CUBOID || kind == QV_FORM_CRUSHABLE_CUBOID || kind == QV_FORM_CUBOID;
}

void* Child(qvForm* owner, size_t bytes)
{
    if (bytes == 0) return nullptr;
    return qv_Mem_Alloc(bytes, QV_MEM_ZERO | QV_MEM_OWNER, owner);
}

bool AllocateHull(qvForm* form, int vertices, int edges, int planes, bool edgeFaces)
{
    qvHull& h = form->hull;
    h.vertexCapacity = vertices;
    h.edgeCapacity = edges;
    h.planeCapacity = planes;
    h.vertices = static_cast<qvV3*>(Child(form, sizeof(qvV3) * size_t(vertices)));
    h.edges = static_cast<qvHullEdge*>(Child(form, sizeof(qvHullEdge) * size_t(edges)));
    h.planes = static_cast<qvPlane*>(Child(form, sizeof(qvPlane) * size_t(planes)));
    if (edgeFaces) h.edgeFaces = static_cast<qvHullEdgeFaces*>(Child(form, sizeof(qvHullEdgeFaces) * size_t(edges)));
    // A zero-sized array is null by design (a wire frame asks for 0 planes), so null means failure
    // only where the capacity is nonzero. Arrays already allocated are left for the caller to
    // release by destroying the form.
    return (vertices == 0 || h.vertices) && (edges == 0 || h.edges) && (planes == 0 || h.planes) &&
           (!edgeFaces || edges == 0 || h.edgeFaces);
}

void BoxBounds(const qvV3* points, int count, float grow, qvBox& out)
{
    qv_BBox_FromPoints(points, count, out);
    out.min = qvV3{out.min.x - grow, out.min.y - grow, out.min.z - grow};
    out.max = qvV3{out.max.x + grow, out.max.y + grow, out.max.z + grow};
}

} // namespace

int qv_Form_EdgeCapacity(int points)
{
    // Keeps the capacity within the int16_t edgeCount: 10924 points give 32766, but 10925 would
    // give 32769.
    if (points >= 10925) return 0x7fff;
    const int edges = 3 * points - 6;
    return edges < 1 ? 1 : edges; // two points still need their one edge
}

// A flat hull of n corners needs n + 2 planes, which exceeds 2n - 4 below 6 points: 4 points need
// 6, not 4. At 6 both formulas give 8.
int qv_Form_PlaneCapacity(int points) { return points < 6 ? points + 2 : 2 * points - 4; }

void qv_Form_SetBoxHull(qvForm& form)
{
    // The arrays must already hold 8 vertices, 12 edges and 6 planes; nothing is checked here.
    qvHull& h = form.hull;
    const qvBox& b = form.box;
    for (int i = 0; i < 8; ++i)
        h.vertices[i] = qvV3{(i & 1) ? b.max.x : b.min.x, (i & 2) ? b.max.y : b.min.y, (i & 4) ? b.max.z : b.min.z};
    std::memcpy(h.edges, qv_Form_BoxEdges, sizeof(qv_Form_BoxEdges));
    h.planes[0] = qvPlane{{1, 0, 0}, b.max.x};
    h.planes[1] = qvPlane{{0, 1, 0}, b.max.y};
    h.planes[2] = qvPlane{{0, 0, 1}, b.max.z};
    // The low sides are negated to fit n.p <= d: x >= -2 becomes -x <= 2, so d is 2.
    h.planes[3] = qvPlane{{-1, 0, 0}, -b.min.x};
    h.planes[4] = qvPlane{{0, -1, 0}, -b.min.y};
    h.planes[5] = qvPlane{{0, 0, -1}, -b.min.z};
    h.vertexCount = 8;
    h.edgeCount = 12;
    h.faceCount = 6;
}

void qv_Form_UpdateBounds(qvForm& form)
{
    switch (form.kind) {
    case QV_FORM_ALIGNED_CUBOID:
    case QV_FORM_CRUSHABLE_CUBOID: form.bounds = form.box; break;
    case QV_FORM_CUBOID: qv_BBox_Transform(form.box, form.placement, form.bounds); break;
    case QV_FORM_POLYHEDRON:
    case QV_FORM_WIRE_FRAME:
    case QV_FORM_POLYGON: BoxBounds(form.hull.vertices, form.hull.vertexCount, 0, form.bounds); break;
    case QV_FORM_ROUNDED_POLYHEDRON: BoxBounds(form.hull.vertices, form.hull.vertexCount, form.radius, form.bounds); break;
    // A sphere is a single point grown by its radius: centre x 3 and radius 1 give 2 to 4.
    case QV_FORM_SPHERE: BoxBounds(&form.centre, 1, form.radius, form.bounds); break;
    case QV_FORM_TICTAC: BoxBounds(form.ends, 2, form.radius, form.bounds); break;
    case QV_FORM_ALIGNED_HALF_SPACE: {
        form.bounds = qvBox{{-kUnbounded, -kUnbounded, -kUnbounded}, {kUnbounded, kUnbounded, kUnbounded}};
        float* lo = &form.bounds.min.x;
        float* hi = &form.bounds.max.x;
        // Code 5 gives axis 2 with bit 0 set, so only max.z becomes the offset and the other five
        // sides stay open.
        const int axis = (form.axisCode / 2) % 3;
        // Bit 0 set: the solid lies on the negative side of the plane.
        if (form.axisCode & 1) hi[axis] = form.offset;
        else lo[axis] = form.offset;
        break;
    }
    // A general half space may be tilted, so no axis is assumed to be bounded.
    default: form.bounds = qvBox{{-kUnbounded, -kUnbounded, -kUnbounded}, {kUnbounded, kUnbounded, kUnbounded}}; break;
    }
}

int qv_Form_Create(const qvFormDesc& desc, qvForm*& out)
{
    out = nullptr;
    // The point limit is the largest count the int16_t vertexCount can hold.
    if (desc.kind <= QV_FORM_NULL || desc.kind >= QV_FORM_KIND_COUNT || desc.pointCount < 0 ||
        desc.pointCount > 0x7fff || desc.edgeCount < 0)
        return qv_Fail(QV_ERR_INVALID_PARAM);
    if (IsHullKind(desc.kind) && (desc.pointCount == 0 || !desc.points)) return qv_Fail(QV_ERR_INVALID_PARAM);
    if (desc.kind == QV_FORM_WIRE_FRAME && desc.edgeCount > 0 && !desc.edges) return qv_Fail(QV_ERR_INVALID_PARAM);

    void* block = qv_Mem_Alloc(sizeof(qvForm), QV_MEM_ZERO);
    if (!block) return qv_Fail(QV_ERR_NO_MEMORY);
    qvForm* form = new (block) qvForm();
    form->kind = desc.kind;
    form->groupBits = desc.groupBits;
    form->excludeBits = desc.excludeBits;
    form->box = desc.box;
    form->placement = desc.placement;
    form->plane = desc.plane;
    form->axisCode = desc.axisCode;
    form->offset = desc.offset;
    form->centre = desc.centre;
    form->ends[0] = desc.ends[0];
    form->ends[1] = desc.ends[1];
    form->radius = desc.radius < 0 ? (desc.kind == QV_FORM_ROUNDED_POLYHEDRON ? QV_FORM_DEFAULT_ROUNDING : 0.0f) : desc.radius;
    form->radiusSq = form->radius * form->radius;

    int result = QV_OK;
    if (IsBoxKind(desc.kind)) {
        if (!AllocateHull(form, 8, 12, 6, false)) result = QV_ERR_NO_MEMORY;
        else qv_Form_SetBoxHull(*form);
    } else if (desc.kind == QV_FORM_WIRE_FRAME) {
        const int n = desc.pointCount;
        if (desc.edgeCount > qv_Form_EdgeCapacity(n) || !AllocateHull(form, n, qv_Form_EdgeCapacity(n), 0, false)) {
            result = desc.edgeCount > qv_Form_EdgeCapacity(n) ? QV_ERR_INVALID_PARAM : QV_ERR_NO_MEMORY;
        } else {
            std::memcpy(form->hull.vertices, desc.points, sizeof(qvV3) * size_t(n));
            form->hull.vertexCount = int16_t(n);
            bool edgesValid = true;
            for (int i = 0; i < desc.edgeCount; ++i) {
                // Indices are unsigned, so only the upper end needs testing. One bad edge rejects
                // the whole form after the loop.
                if (desc.edges[i].a >= n || desc.edges[i].b >= n) edgesValid = false;
                else form->hull.edges[form->hull.edgeCount++] = desc.edges[i];
            }
            if (!edgesValid) result = QV_ERR_INVALID_PARAM;
        }
    } else if (IsHullKind(desc.kind)) {
        const int n = desc.pointCount;
        const bool rounded = desc.kind == QV_FORM_ROUNDED_POLYHEDRON;
        if (!AllocateHull(form, n, qv_Form_EdgeCapacity(n), qv_Form_PlaneCapacity(n), rounded)) {
            result = QV_ERR_NO_MEMORY;
        } else {
            std::memcpy(form->hull.vertices, desc.points, sizeof(qvV3) * size_t(n));
            form->hull.vertexCount = int16_t(n);
            // The builder works in place and may leave fewer vertices than were passed in, so
            // later code must use hull.vertexCount, not n.
            const int hull = qv_ConvexHull_Build(form->hull, form->hull.edgeFaces);
            if (hull == QV_HULL_SOLID || hull == QV_HULL_PLANAR) {
                // The result decides the kind, not the request: a cube's points passed as Polygon
                // become a Polyhedron.
                if (!rounded) form->kind = hull == QV_HULL_SOLID ? QV_FORM_POLYHEDRON : QV_FORM_POLYGON;
            } else {
                // A collinear result comes back with one edge, which is dropped here; its vertices
                // stay, so bounds can still be computed.
                form->hull.edgeCount = 0;
                form->hull.faceCount = 0;
                result = QV_ERR_INVALID_HULL;
            }
        }
    }
    // An invalid hull is deliberately not caught here: it returns an error with out set, so the
    // caller still has a form to destroy.
    if (result == QV_ERR_NO_MEMORY || result == QV_ERR_INVALID_PARAM) {
        qv_Form_Destroy(form);
        return qv_Fail(result);
    }
    qv_Form_UpdateBounds(*form);
    out = form;
    return result == QV_OK ? QV_OK : qv_Fail(result);
}

void qv_Form_Destroy(qvForm* form)
{
    if (!form) return;
    // The form was built by placement new in a raw block, so its destructor is called by hand
    // before the block is freed. The hull arrays were allocated with the form as their owner and
    // are not freed one by one.
    form->~qvForm();
    qv_Mem_Free(form);
}
