#include "engine/scene/FormLump.h"

#include "engine/maths/Form.h"
#include "engine/maths/Shape.h"
#include "engine/scene/FormMesh.h"
#include "engine/scene/Lump.h"
#include "engine/scene/Model.h"
#include "engine/scene/ModelCompile.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/Log.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

QV::Model* ModelOf(QV::Lump* lump) { return lump && lump->object ? lump->object->GetModel() : nullptr; }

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
        std::vector<int> on;
        qvV3 centre{};
        for (int v = 0; v < h.vertexCount; ++v)
            if (std::fabs(qv_V3_Dot(plane.n, h.vertices[v]) - plane.d) <= 1e-3f) {
                on.push_back(v);
                centre = {centre.x + h.vertices[v].x, centre.y + h.vertices[v].y, centre.z + h.vertices[v].z};
            }
        if (on.size() < 3) continue;
        const float inv = 1.0f / float(on.size());
        centre = {centre.x * inv, centre.y * inv, centre.z * inv};
        qvV3 u, w;
        qv_V3_Sub(h.vertices[on[0]], centre, u);
        qv_V3_Cross(plane.n, u, w);
        const auto angle = [&](int v) {
            qvV3 d;
            qv_V3_Sub(h.vertices[v], centre, d);
            return std::atan2(qv_V3_Dot(d, w), qv_V3_Dot(d, u));
        };
        std::sort(on.begin(), on.end(), [&](int a, int b) { return angle(a) < angle(b); });
        // Counter-clockwise about the outward normal; the model's front faces wind the other way.
        for (size_t k = 1; k + 1 < on.size(); ++k) corners.insert(corners.end(), {on[0], on[k + 1], on[k]});
    }
    if (corners.empty()) return nullptr;
    QV::Model* model = qv_Model_Create(h.vertexCount, int(corners.size() / 3));
    if (!model || !model->geometry) {
        if (model) model->Release();
        return nullptr;
    }
    for (int v = 0; v < h.vertexCount; ++v) model->geometry->vertices[v].position = h.vertices[v];
    for (size_t f = 0; f < corners.size() / 3; ++f)
        for (int k = 0; k < 3; ++k) model->geometry->faces[f].corner[k] = corners[3 * f + size_t(k)];
    qv_Model_SetName(model, form.kind == QV_FORM_ROUNDED_POLYHEDRON ? "RoundedPolyhedron" : "Polyhedron");
    qv_Model_UpdateVertexBuffers(model, QV_MODEL_COMPILE_ALL);
    QV::Lump* lump = qv_Lump_CreateWithObject(model->name, model);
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
    case QV_FORM_POLYGON: BoxArray(form->bounds, box); return qv_FormLump_Box("Polygon", box);
    case QV_FORM_CUBOID: {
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
        QV::Lump* lump = qv_FormLump_Capsule(form->radius, 0, qv_V3_Length(axis));
        if (qv_V3_LengthSq(axis) > 0) Place(lump, Turn({1, 0, 0}, axis, form->ends[0]));
        return lump;
    }
    case QV_FORM_ALIGNED_HALF_SPACE:
    case QV_FORM_HALF_SPACE: {
        qvPlane plane;
        if (!qv_Form_HalfSpacePlane(*form, plane)) return nullptr;
        QV::Lump* lump = qv_FormLump_HalfSpace(5, 5);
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

qvShape* qv_Shape_CreateForModel(int kind, const QV::Model* model)
{
    if (!model) return nullptr;
    if (kind == 0) return qv_Shape_CreateBoxForModel(model);
    if (kind >= 1 && kind <= 5 && model->geometry && model->geometry->vertexCount >= 4) {
        std::vector<qvV3> points;
        for (int v = 0; v < model->geometry->vertexCount; ++v) points.push_back(model->geometry->vertices[v].position);
        qvFormDesc desc;
        desc.kind = QV_FORM_POLYHEDRON;
        desc.points = points.data();
        desc.pointCount = int(points.size());
        qvForm* form = nullptr;
        if (qv_Form_Create(desc, form) != 0 || !form) {
            qv_Form_Destroy(form);
            return nullptr;
        }
        auto* shape = new qvShape();
        shape->AddForm(form);
        return shape;
    }
    qv_ScriptLog_Printf("qv_Shape_CreateForModel: no shape of kind %d for model \"%s\"", kind,
                        model->name ? model->name : "");
    return nullptr;
}
