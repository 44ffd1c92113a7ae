// Editing models as wholes: copy and clone, moving the vertices, the material a group is drawn
// with on a lump, baking a lump subtree into one model, and welding coincident vertices.
#include "engine/scene/Lump.h"
#include "engine/scene/Model.h"
#include "engine/scene/ModelCompile.h"
#include "engine/scene/ModelData.h"
#include "engine/system/ErrorCodes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Copies count records into memory from qv_Mem_Alloc. A null source, a count of zero or less and a
// failed allocation all give null, so callers take their count from the result. Pointers inside
// the records still lead to the source's data and must be replaced or cleared by the caller.
template <class T>
T* CopyRecords(const T* source, int count)
{
    if (!source || count <= 0) return nullptr;
    auto* out = static_cast<T*>(qv_Mem_Alloc(sizeof(T) * size_t(count), QV_MEM_ZERO));
    if (!out) return nullptr;
    std::uninitialized_copy_n(source, size_t(count), out);
    return out;
}

} // namespace

// Takes one of two paths. A source with geometry has its vertices and faces copied and compiled
// again, and build plays no part; without geometry the compiled data is copied, with build passed
// on, and the bounds follow.
int qv_Model_Copy(QV::Model* target, const QV::Model* source, bool build)
{
    if (!target || !source) return qv_Fail(30);
    // The target is emptied before anything is copied, so a failure further down does not bring
    // its old contents back.
    qv_Model_FreeGeometry(target);
    qv_Model_FreeRenderData(target);
    target->pathKey = 0;
    target->userValue = source->userValue;
    qv_Model_SetName(target, source->name);
    target->flags = source->flags;
    if (const qvModelGeometry* g = source->geometry) {
        if (qv_Model_AllocGeometry(target, 0, 0) != 0) return qv_Fail(14);
        qvModelGeometry& t = *target->geometry;
        t.geometryFlags = g->geometryFlags;
        t.vertices = CopyRecords(g->vertices, g->vertexCount);
        t.faces = CopyRecords(g->faces, g->faceCount);
        // Each count follows its pointer: if the copy gave null the count is 0, so no loop runs
        // over a missing array.
        t.vertexCount = t.vertices ? g->vertexCount : 0;
        t.faceCount = t.faces ? g->faceCount : 0;
        // The copied records still point at the source's render vertices; cleared here so that the
        // two models do not share them.
        for (int v = 0; v < t.vertexCount; ++v) {
            t.vertices[v].renderVertices = nullptr;
            t.vertices[v].renderVertexCount = 0;
        }
        if (g->skinSource) {
            t.skinSource = CopyRecords(g->skinSource, 1);
            if (t.skinSource) {
                // The record copied above carries the source's bone and weight pointers; both are
                // replaced with arrays of the target's own.
                t.skinSource->bones = CopyRecords(g->skinSource->bones, g->skinSource->boneCount);
                t.skinSource->weights = CopyRecords(g->skinSource->weights, g->skinSource->weightCount);
            }
        }
        return qv_Model_UpdateVertexBuffers(target, QV_MODEL_COMPILE_ALL);
    }
    if (source->prep) {
        if (const int r = qv_Model_CopyRenderData(target, source, build)) return r;
    }
    target->radius = source->radius;
    target->boxMin = source->boxMin;
    target->boxMax = source->boxMax;
    target->centre = source->centre;
    return 0;
}

// Returns null for a null source or when no model can be created. The caller receives the creation
// reference and has to release it.
QV::Model* qv_Model_Clone(const QV::Model* source, bool build)
{
    if (!source) return nullptr;
    QV::Model* model = qv_Model_Create(0, 0);
    if (!model) return nullptr;
    qv_Model_Copy(model, source, build);
    return model;
}

QV::Model* QV::Model::Clone(bool build) { return qv_Model_Clone(this, build); }
int QV::Model::Copy(const Model* source, bool build) { return qv_Model_Copy(this, source, build); }

// With geometry, the source positions are moved and the model is compiled again. With compiled
// data alone, each vertex is read, moved and written back, and the bounds are rebuilt on the way.
int qv_Model_TransformVertices(QV::Model* model, const qvM34& m)
{
    if (!model) return 0;
    if (qvModelGeometry* g = model->geometry) {
        for (int v = 0; v < g->vertexCount; ++v) {
            qvV3 p;
            qv_M34_TransformPoint(m, g->vertices[v].position, p);
            g->vertices[v].position = p;
        }
        return qv_Model_UpdateVertexBuffers(model, QV_MODEL_COMPILE_ALL);
    }
    if (!model->prep) return 0;
    qvModelData& prep = *model->prep;
    // The refresh bit stays set until the vertex buffer has been refilled; the updating bit covers
    // just the loop and the new bounds.
    prep.state |= QV_PREP_BUFFERS_TO_REFRESH | QV_PREP_POSITIONS_UPDATING;
    // The box starts inside out, so the first vertex sets both corners.
    qvV3 lo{3.4028235e38f, 3.4028235e38f, 3.4028235e38f}, hi{-3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
    for (int i = 0; i < prep.vertexCount; ++i) {
        qvModelVertexWords v;
        qv_Model_GetVertex(model, i, v);
        qvV3 p;
        qv_M34_TransformPoint(m, v.position, p);
        v.position = p;
        qv_Model_SetVertex(model, i, v);
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    const qvV3 d{hi.x - lo.x, hi.y - lo.y, hi.z - lo.z};
    // The radius is half the box diagonal: a box of 2 by 3 by 6 has a diagonal of 7 and gives 3.5.
    qv_Model_SetBounds(model, &lo, &hi, 0.5f * std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z));
    prep.state &= ~QV_PREP_POSITIONS_UPDATING;
    // The fill runs only if the buffer exists, and if either step fails the refresh bit stays set,
    // though the function still returns 0.
    if (qv_ModelData_EnsureVertexBuffer(prep) == 0 && qv_ModelData_FillVertexBuffer(prep) == 0)
        prep.state &= ~QV_PREP_BUFFERS_TO_REFRESH;
    return 0;
}

QV::Material* qv_Model_GetGroupMaterial(QV::Model* model, int groupIndex, QV::Lump* lump)
{
    if (!model || !model->prep || !lump || groupIndex < 0 || groupIndex >= model->prep->groupCount()) return nullptr;
    qvModelGroup& group = model->prep->material_groups[size_t(groupIndex)];
    if (group.groupFlags & 0x1) return nullptr;
    const qvModelMaterialHooks& hooks = qv_Model_MaterialHooks();
    // The colour field holds a material unless the lump set its own colour there.
    QV::Material* lumpMaterial = reinterpret_cast<QV::Material*>(lump->colour);
    QV::Material* candidate;
    // The order decides: an override wins over the group's own material, and if it is null the
    // default is not tried. Otherwise the group's material comes first, then the lump's, then the
    // default.
    if (lump->flags & LUMP_MATERIAL_OVERRIDE) candidate = lumpMaterial;
    else if (group.material) candidate = group.material;
    else if (lumpMaterial && !(lump->flags & LUMP_OWN_COLOUR)) candidate = lumpMaterial;
    else candidate = hooks.defaultMaterial ? hooks.defaultMaterial() : nullptr;
    if ((lump->flags & LUMP_ALT_MATERIAL) && candidate && hooks.alternative)
        if (QV::Material* alt = hooks.alternative(candidate)) candidate = alt;
    // The filter gets the candidate's address and may swap it, so the notDrawn test has to come
    // after it.
    if (group.drawFilter && !group.drawFilter(lump, &candidate, lump->worldMatrix, &group)) return nullptr;
    if (candidate && hooks.notDrawn && hooks.notDrawn(candidate)) return nullptr;
    return candidate;
}

// ---- Welding --------------------------------------------------------------------------------------

int qv_Model_BuildEdgeTable(QV::Model* model)
{
    // Makes one entry for each face corner, sorts them by position, and gives corners of one group
    // the same new vertex. Two triangles sharing an edge have 6 corners and end with 4 vertices.
    if (!model || !model->geometry) return 0;
    qvModelGeometry& g = *model->geometry;
    struct Corner {
        qvV3 position;
        int32_t face, corner;
    };
    std::vector<Corner> corners;
    corners.reserve(size_t(g.faceCount) * 3);
    for (int f = 0; f < g.faceCount; ++f)
        for (int k = 0; k < 3; ++k) {
            const int32_t v = g.faces[f].corner[k];
            if (v >= 0 && v < g.vertexCount) corners.push_back({g.vertices[v].position, f, k});
        }
    // Exact order, ties by face and corner: the same result every run. The tolerant comparison
    // is no strict weak ordering, so it never drives the sort.
    std::sort(corners.begin(), corners.end(), [](const Corner& a, const Corner& b) {
        if (a.position.x != b.position.x) return a.position.x < b.position.x;
        if (a.position.y != b.position.y) return a.position.y < b.position.y;
        if (a.position.z != b.position.z) return a.position.z < b.position.z;
        return a.face != b.face ? a.face < b.face : a.corner < b.corner;
    });
    std::vector<qvV3> sorted, unique;
    sorted.reserve(corners.size());
    for (const Corner& k : corners) sorted.push_back(k.position);
    // group runs parallel to corners: group[i] is the index into unique that corner i takes as its
    // new vertex.
    const std::vector<int32_t> group = qv_Vertex_GroupSorted(sorted, &unique);
    for (size_t i = 0; i < corners.size(); ++i) g.faces[corners[i].face].corner[corners[i].corner] = group[i];
    qvModelVertex* vertices = nullptr;
    if (!unique.empty()) {
        vertices = static_cast<qvModelVertex*>(qv_Mem_Alloc(sizeof(qvModelVertex) * unique.size(), QV_MEM_ZERO));
        if (!vertices) return qv_Fail(14);
        // New vertices carry a position and otherwise default values. A vertex that no face used
        // has no corner here, so it drops out.
        std::uninitialized_value_construct_n(vertices, unique.size());
        for (size_t i = 0; i < unique.size(); ++i) vertices[i].position = unique[i];
    }
    qv_Mem_Free(g.vertices);
    g.vertices = vertices;
    g.vertexCount = int32_t(unique.size());
    return 0;
}

// ---- Baking a subtree -----------------------------------------------------------------------------

namespace {

// Visitor of the subtree walk: joins the lump's geometry, moved by matrix, to the target's.
// Returning 0 lets the walk go on, so lumps that are inactive or have no model are just passed
// over.
int AppendGeometry(QV::Lump* lump, const qvM34& matrix, void* user)
{
    auto* target = static_cast<QV::Model*>(user);
    if (!(lump->flags & LUMP_ACTIVE) || !lump->object) return 0;
    QV::Model* model = lump->object->GetModel();
    if (!model) return 0;
    const qvModelGeometry* source = model->geometry;
    if (!source) return 1;
    qvModelGeometry& t = *target->geometry;
    const int vertexCount = t.vertexCount + source->vertexCount, faceCount = t.faceCount + source->faceCount;
    auto* vertices = static_cast<qvModelVertex*>(qv_Mem_Alloc(sizeof(qvModelVertex) * size_t(vertexCount), QV_MEM_ZERO));
    auto* faces = faceCount ? static_cast<qvModelFace*>(qv_Mem_Alloc(sizeof(qvModelFace) * size_t(faceCount), QV_MEM_ZERO))
                            : nullptr;
    // Null faces count as a failure only when there are faces to store.
    if (!vertices || (faceCount && !faces)) {
        qv_Mem_Free(vertices);
        qv_Mem_Free(faces);
        return 0; // the target stays as it was
    }
    std::uninitialized_copy_n(t.vertices, size_t(t.vertexCount), vertices);
    for (int v = 0; v < source->vertexCount; ++v) {
        qvModelVertex copy = source->vertices[v];
        qv_M34_TransformPoint(matrix, source->vertices[v].position, copy.position);
        copy.renderVertices = nullptr;
        copy.renderVertexCount = 0;
        new (&vertices[t.vertexCount + v]) qvModelVertex(copy);
    }
    if (t.faceCount) std::uninitialized_copy_n(t.faces, size_t(t.faceCount), faces);
    for (int f = 0; f < source->faceCount; ++f) {
        qvModelFace face = source->faces[f];
        // Indices shift by the vertices already there: with 8 in the target, face 0, 1, 2 becomes
        // 8, 9, 10. The target's counts must therefore keep their old values until both loops are
        // done.
        for (int32_t& c : face.corner) c += t.vertexCount;
        new (&faces[t.faceCount + f]) qvModelFace(face);
    }
    qv_Mem_Free(t.vertices);
    qv_Mem_Free(t.faces);
    t.vertices = vertices;
    t.faces = faces;
    t.vertexCount = vertexCount;
    t.faceCount = faceCount;
    return 0;
}

} // namespace

QV::Lump* qv_Lump_CreateModel(QV::Lump* sourceLump, const char* name)
{
    if (!sourceLump) return nullptr;
    QV::Model* model = qv_Model_Create(1, 0);
    if (!model) return nullptr;
    // AppendGeometry uses the target's geometry without a test, so it must exist before the walk.
    if (!model->geometry) {
        model->Release();
        return nullptr;
    }
    // One child walk at a time; a visit whose lump has a model without geometry ends the walk.
    qv_Lump_ForEachWithMatrix(sourceLump, AppendGeometry, qv_M34_Identity(), model);
    qv_Model_SetName(model, name);
    if (model->geometry->vertexCount <= 1 || model->geometry->faceCount == 0) {
        model->Release();
        return nullptr;
    }
    QV::Lump* lump = qv_Lump_New(sourceLump->name);
    qv_Lump_SetObject(lump, model);
    // Drops the creation reference. The calls below still use the model and rely on the lump
    // keeping it alive.
    model->Release();
    // The order matters: welding can give a face the same vertex twice, such as 4, 4, 7; removing
    // such faces can leave vertices unused; and compiling comes last, to see the final arrays.
    qv_Model_BuildEdgeTable(model);
    qv_Model_RemoveDegenerateFaces(model);
    qv_Model_RemoveUnusedVertices(model);
    qv_Model_UpdateVertexBuffers(model, QV_MODEL_COMPILE_ALL);
    return lump;
}
