/*
 * Converts between collision forms and scene models in both directions. To show a form, the code
 * switches on its kind, gets a debug mesh and moves the mesh's vertices to where the form lies; a
 * polyhedron gets a mesh of its own, built from the hull's planes. To make a shape, it reads a
 * model's points or box, fills a form description and puts the created form into a new shape.
 */
#include "engine/scene/FormLump.h"

#include "engine/maths/Form.h"
#include "engine/maths/Shape.h"
#include "engine/scene/FormMesh.h"
#include "engine/scene/Lump.h"
#include "engine/scene/Model.h"
#include "engine/scene/ModelCompile.h"
#include "engine/scene/ModelData.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/Log.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

QV::Model* ModelOf(QV::Lump* lump) { return lump && lump->object ? lump->object->GetModel() : nullptr; }

// Moves the model's vertices themselves and leaves the lump's own matrix alone. Does nothing for a
// null lump or one without a model, so callers can pass a mesh result on unchecked.
void Place(QV::Lump* lump, const qvM34& m)
{
    if (QV::Model* model = ModelOf(lump)) qv_Model_TransformVertices(model, m);
}

// A matrix turning from onto to, placed at position.
qvM34 Turn(const qvV3& from, const qvV3& to, const qvV3& position)
{
    qvM34 m;
    qv_M34_FromTwoVectors(from, to, m);
    m.P = position;
    return m;
}

// The hull's faces as triangle fans: each plane's vertices in turn around their centre.
QV::Lump* PolyhedronLump(const qvForm& form)
{
    const qvHull& h = form.hull;
    if (h.vertexCount <= 0 || !h.vertices || !h.planes) return nullptr;
    std::vector<int> corners;
    for (int p = 0; p < h.faceCount; ++p) {
        const qvPlane& plane = h.planes[p];
        // The corners of a face are found by testing every hull vertex against its plane, within
        // 0.001. For a normal of (0, 0, 1) and d of 2, a vertex at z 2.0005 is on the face and one
        // at 2.002 is not. A vertex shared by several faces is found again for each.
        std::vector<int> on;
        qvV3 centre{};
        for (int v = 0; v < h.vertexCount; ++v)
            if (std::fabs(qv_V3_Dot(plane.n, h.vertices[v]) - plane.d) <= 1e-3f) {
                on.push_back(v);
                centre = {centre.x + h.vertices[v].x, centre.y + h.vertices[v].y, centre.z + h.vertices[v].z};
            }
        // Fewer than three corners enclose no area; the check also keeps the division below away
        // from zero.
        if (on.size() < 3) continue;
        const float inv = 1.0f / float(on.size());
        centre = {centre.x * inv, centre.y * inv, centre.z * inv};
        // u points from the centre to the first corner and w is a quarter turn from it about the
        // normal, so the two serve as axes for measuring each corner's angle within the plane.
        qvV3 u, w;
        qv_V3_Sub(h.vertices[on[0]], centre, u);
        qv_V3_Cross(plane.n, u, w);
        const auto angle = [&](int v) {
            qvV3 d;
            qv_V3_Sub(h.vertices[v], centre, d);
            return std::atan2(qv_V3_Dot(d, w), qv_V3_Dot(d, u));
        };
        // Sorting by angle gives the outline in order, which works because a hull's faces are
        // convex. Sorted corners a, b, c, d then become the triangles a, c, b and a, d, c.
        std::sort(on.begin(), on.end(), [&](int a, int b) { return angle(a) < angle(b); });
        // Counter-clockwise about the outward normal; the model's front faces wind the other way.
        for (size_t k = 1; k + 1 < on.size(); ++k) corners.insert(corners.end(), {on[0], on[k + 1], on[k]});
    }
    if (corners.empty()) return nullptr;
    // Faces share the hull's vertices by index: a cube gives 8 vertices and 12 triangles.
    QV::Model* model = qv_Model_Create(h.vertexCount, int(corners.size() / 3));
    if (!model || !model->geometry) {
        if (model) model->Release();
        return nullptr;
    }
    for (int v = 0; v < h.vertexCount; ++v) model->geometry->vertices[v].position = h.vertices[v];
    for (size_t f = 0; f < corners.size() / 3; ++f)
        for (int k = 0; k < 3; ++k) model->geometry->faces[f].corner[k] = corners[3 * f + size_t(k)];
    qv_Model_SetName(model, form.kind == QV_FORM_ROUNDED_POLYHEDRON ? "RoundedPolyhedron" : "Polyhedron");
    // Positions, faces and name are filled in first, because the buffers are built from the
    // geometry as it stands here.
    qv_Model_UpdateVertexBuffers(model, QV_MODEL_COMPILE_ALL);
    QV::Lump* lump = qv_Lump_CreateWithObject(model->name, model);
    // Gives up this function's own reference, whether or not a lump was made.
    model->Release();
    return lump;
}

float BoxArray(const qvBox& b, float out[6])
{
    out[0] = b.min.x, out[1] = b.min.y, out[2] = b.min.z, out[3] = b.max.x, out[4] = b.max.y, out[5] = b.max.z;
    return 0;
}

} // namespace

QV::Lump* qv_Lump_CreateFromForm(const qvForm* form)
{
    if (!form) return nullptr;
    float box[6];
    switch (form->kind) {
    case QV_FORM_NULL:
    case QV_FORM_WIRE_FRAME: return nullptr;
    case QV_FORM_ALIGNED_CUBOID:
    case QV_FORM_CRUSHABLE_CUBOID: BoxArray(form->box, box); return qv_FormLump_Box("AlignedCuboid", box);
    // A polygon is shown as its bounding box, not as its outline.
    case QV_FORM_POLYGON: BoxArray(form->bounds, box); return qv_FormLump_Box("Polygon", box);
    case QV_FORM_CUBOID: {
        // The box is in the form's own space; the placement then carries the vertices to where the
        // cuboid lies.
        BoxArray(form->box, box);
        QV::Lump* lump = qv_FormLump_Box("Cuboid", box);
        Place(lump, form->placement);
        return lump;
    }
    case QV_FORM_POLYHEDRON:
    case QV_FORM_ROUNDED_POLYHEDRON: return PolyhedronLump(*form);
    case QV_FORM_SPHERE: {
        QV::Lump* lump = qv_FormLump_Sphere(form->radius);
        qvM34 m = qv_M34_Identity();
        m.P = form->centre;
        Place(lump, m);
        return lump;
    }
    case QV_FORM_TICTAC: {
        qvV3 axis;
        qv_V3_Sub(form->ends[1], form->ends[0], axis);
        // The capsule is made along x with the length of the axis, so turning x onto the axis and
        // shifting by the first end lays it over the form.
        QV::Lump* lump = qv_FormLump_Capsule(form->radius, 0, qv_V3_Length(axis));
        if (qv_V3_LengthSq(axis) > 0) Place(lump, Turn({1, 0, 0}, axis, form->ends[0]));
        return lump;
    }
    case QV_FORM_ALIGNED_HALF_SPACE:
    case QV_FORM_HALF_SPACE: {
        qvPlane plane;
        if (!qv_Form_HalfSpacePlane(*form, plane)) return nullptr;
        QV::Lump* lump = qv_FormLump_HalfSpace(5, 5);
        // The mesh faces along z and is turned onto the plane's normal. It sits at the plane's
        // point nearest the origin: normal (0, 1, 0) and d of 3 put it at (0, 3, 0).
        Place(lump, Turn({0, 0, 1}, plane.n, {plane.n.x * plane.d, plane.n.y * plane.d, plane.n.z * plane.d}));
        return lump;
    }
    default:
        qv_ScriptLog_Printf("qv_Lump_CreateFromForm: Unknown shape (kind %d)", form->kind);
        qv_SetLastError(30);
        return nullptr;
    }
}

qvShape* qv_Shape_CreateBoxForModel(const QV::Model* model)
{
    if (!model) return nullptr;
    qvFormDesc desc;
    desc.kind = QV_FORM_ALIGNED_CUBOID;
    desc.box = qvBox{model->boxMin, model->boxMax};
    qvForm* form = nullptr;
    if (qv_Form_Create(desc, form) != 0 || !form) return nullptr;
    auto* shape = new qvShape();
    shape->AddForm(form);
    return shape;
}

namespace {

qvShape* ShapeOf(const qvFormDesc& desc)
{
    qvForm* form = nullptr;
    if (qv_Form_Create(desc, form) != 0 || !form) {
        qv_Form_Destroy(form);
        return nullptr;
    }
    auto* shape = new qvShape();
    shape->AddForm(form);
    return shape;
}

// The model's points: its geometry's vertices, else (a model read without geometry) its render
// positions.
std::vector<qvV3> PointsOf(const QV::Model& model)
{
    std::vector<qvV3> points;
    if (const qvModelGeometry* g = model.geometry; g && g->vertexCount > 0) {
        points.reserve(size_t(g->vertexCount));
        for (int v = 0; v < g->vertexCount; ++v) points.push_back(g->vertices[v].position);
    } else if (model.prep) {
        points = model.prep->positions[0];
    }
    return points;
}

// Of the hull's corners, detail percent of them (at least four) chosen to spread widest: the
// corner farthest along x first, then each time the corner farthest from those already chosen.
// The hull of the chosen corners lies inside the full hull; at 100 it is the full hull.
std::vector<qvV3> SpreadCorners(const qvV3* corners, int count, float detail)
{
    // Rounded up, with four as the floor, the fewest corners that can enclose a volume: 20 corners
    // at detail 25 keep 5, and at detail 1 keep 4.
    const int keep = std::max(4, int(std::ceil(float(count) * detail / 100.0f)));
    if (keep >= count) return std::vector<qvV3>(corners, corners + count);
    // For each corner, the squared distance to the closest chosen one. The huge start value makes
    // the first choice set them all.
    std::vector<float> nearest(size_t(count), std::numeric_limits<float>::max());
    std::vector<qvV3> chosen;
    int next = 0;
    for (int i = 1; i < count; ++i)
        if (corners[i].x > corners[next].x) next = i;
    while (int(chosen.size()) < keep) {
        const qvV3 c = corners[next];
        chosen.push_back(c);
        int far = -1;
        // One pass both takes the new corner into account and finds the next. For corners at x 0,
        // 1, 4, 9 and 10 the choice starts with 10, then 0, then 4, whose closest chosen corner is
        // 4 away while 1 and 9 are each only 1 away.
        for (int i = 0; i < count; ++i) {
            qvV3 d;
            qv_V3_Sub(corners[i], c, d);
            nearest[size_t(i)] = std::min(nearest[size_t(i)], qv_V3_LengthSq(d));
            // A distance of 0 marks a corner already chosen or lying on a chosen one, so no point
            // is taken twice.
            if (nearest[size_t(i)] > 0 && (far < 0 || nearest[size_t(i)] > nearest[size_t(far)])) far = i;
        }
        if (far < 0) break; // every corner chosen or on a chosen one
        next = far;
    }
    return chosen;
}

qvShape* HullShape(const QV::Model& model, float detail)
{
    const std::vector<qvV3> points = PointsOf(model);
    if (points.size() < 3) return nullptr;
    qvFormDesc desc;
    desc.kind = QV_FORM_POLYHEDRON;
    desc.points = points.data();
    desc.pointCount = int(points.size());
    qvShape* full = ShapeOf(desc);
    // With four corners or fewer there is nothing to thin out, since SpreadCorners keeps at least
    // four.
    if (!full || detail >= 100.0f || full->first->hull.vertexCount <= 4) return full;
    // The corners are copied out before the full shape is cleared and deleted, because they are
    // read from memory that belongs to its hull.
    const std::vector<qvV3> corners = SpreadCorners(full->first->hull.vertices, full->first->hull.vertexCount, detail);
    full->Clear();
    delete full;
    desc.points = corners.data();
    desc.pointCount = int(corners.size());
    return ShapeOf(desc);
}

// A sphere about the model's centre reaching its farthest point.
qvShape* SphereShape(const QV::Model& model)
{
    const std::vector<qvV3> points = PointsOf(model);
    float radiusSq = 0;
    for (const qvV3& p : points) {
        qvV3 d;
        qv_V3_Sub(p, model.centre, d);
        // Squared distances are enough for comparing, so a single root at the end will do.
        radiusSq = std::max(radiusSq, qv_V3_LengthSq(d));
    }
    qvFormDesc desc;
    desc.kind = QV_FORM_SPHERE;
    desc.centre = model.centre;
    // A model without points falls back on its stored radius.
    desc.radius = points.empty() ? model.radius : std::sqrt(radiusSq);
    // Written as a negated test so that a NaN radius is refused along with zero and negative ones.
    if (!(desc.radius > 0)) return nullptr;
    return ShapeOf(desc);
}

// A capsule holding the model's box: its axis through the box's centre along the longest side
// from face to face, its radius the half diagonal of the cross-section.
qvShape* CapsuleShape(const QV::Model& model)
{
    const qvV3 lo = model.boxMin, hi = model.boxMax;
    const float extent[3] = {hi.x - lo.x, hi.y - lo.y, hi.z - lo.z};
    // Refuses a box whose minimum lies above its maximum on some axis, and one holding NaN.
    if (!(extent[0] >= 0 && extent[1] >= 0 && extent[2] >= 0)) return nullptr;
    // Equal sides go to the earlier axis, so a cube's capsule lies along x.
    const int axis = int(std::max_element(extent, extent + 3) - extent);
    const float a = extent[(axis + 1) % 3] * 0.5f, b = extent[(axis + 2) % 3] * 0.5f;
    qvFormDesc desc;
    desc.kind = QV_FORM_TICTAC;
    // For sides of 6, 3 and 4 the axis is x and the radius is the root of 1.5 squared plus 2
    // squared, 2.5. The box's corners then lie just on the rims where the round caps begin, and
    // the capsule is 11 long overall.
    desc.radius = std::sqrt(a * a + b * b);
    if (!(desc.radius > 0)) return nullptr;
    const qvV3 centre{(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f};
    // Both ends start at the centre; afterwards only their coordinate along the longest side is
    // moved out to the two faces.
    desc.ends[0] = desc.ends[1] = centre;
    (&desc.ends[0].x)[axis] = (&lo.x)[axis];
    (&desc.ends[1].x)[axis] = (&hi.x)[axis];
    return ShapeOf(desc);
}

} // namespace

qvShape* qv_Shape_CreateForModel(int kind, const QV::Model* model)
{
    if (!model) return nullptr;
    // Indexed by kind - 1, so kind 3 asks for half of the hull's corners.
    static const float kDetail[5] = {1.0f, 25.0f, 50.0f, 75.0f, 100.0f};
    qvShape* shape = nullptr;
    // The box returns at once and does not reach the log line below.
    if (kind == 0) return qv_Shape_CreateBoxForModel(model);
    if (kind >= 1 && kind <= 5) shape = HullShape(*model, kDetail[kind - 1]);
    else if (kind == 6) shape = SphereShape(*model);
    else if (kind == 7) shape = CapsuleShape(*model);
    if (!shape)
        qv_ScriptLog_Printf("qv_Shape_CreateForModel: no shape of kind %d for model \"%s\"", kind,
                            model->name ? model->name : "");
    return shape;
}
