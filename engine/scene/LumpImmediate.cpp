#include "engine/scene/LumpImmediate.h"

#include "engine/render/GroupDraw.h"
#include "engine/render/Material.h"
#include "engine/render/RenderUtil.h"
#include "engine/render/ShaderCache.h"
#include "engine/render/StateCache.h"
#include "engine/scene/Lump.h"
#include "engine/scene/LumpObject.h"
#include "engine/scene/Model.h"
#include "engine/scene/ModelData.h"

namespace {

constexpr uint32_t kRebuildMask = 0x80;
constexpr uint16_t kFeatureBit = 0x10; // of the renderer's shader-feature state

struct GroupGeometry {
    qvModelData* prep;
    qvModelGroup* group;
};

bool DrawRun(const qvModelData& prep, const qvIndexRun& run, uint32_t type)
{
    if (!run.buffer || run.count <= 0) return false;
    qv_StateCache_SetIndices(run.buffer.get());
    const uint32_t primitives = type == QV::PT_TRIANGLESTRIP ? uint32_t(run.count - 2) : uint32_t(run.count / 3);
    if (type == QV::PT_TRIANGLESTRIP && run.count < 3) return false;
    (void)prep;
    return qv_DrawIndexedPrimitive(type, uint32_t(run.startIndex), uint32_t(run.firstVertex + run.vertexCount),
                                   primitives) >= 0;
}

// One pass's geometry: the group's strip part, then its list part, from the model's buffers.
bool DrawGroupGeometry(void* data, int)
{
    auto& g = *static_cast<GroupGeometry*>(data);
    if (!g.prep->vb) return false;
    qv_StateCache_SetStreamSource(0, g.prep->vb.get(), 0, uint32_t(g.prep->vertexStride));
    const bool strip = DrawRun(*g.prep, g.group->tri_strip, QV::PT_TRIANGLESTRIP);
    const bool list = DrawRun(*g.prep, g.group->tri_list, QV::PT_TRIANGLELIST);
    return strip || list;
}

int DrawModel(QV::Lump* lump, QV::Model* model, const qvImmediateView& view, const float* capture)
{
    qvModelData* prep = model->prep;
    if (!prep) return 0;
    int drawn = 0;
    for (int i = 0; i < prep->groupCount(); ++i) {
        QV::Material* material = qv_Model_GetGroupMaterial(model, i, lump);
        if (!material) continue;
        qv_Material_ForceImmediateState(material);
        qvShaderFeatures &= uint16_t(~kFeatureBit);
        qvM34 transform = lump->matrix;
        transform.P = view.position;
        qv_SetWorldMatrixConstants(&transform, capture ? capture : view.viewProjection);
        qvModelGroup& group = prep->material_groups[size_t(i)];
        GroupGeometry geometry{prep, &group};
        // The forced material on a record of the group's format alone; the geometry is the
        // model's own, drawn through the context.
        qvModelGroup g;
        g.vertexFormat = group.vertexFormat ? group.vertexFormat : prep->vertexFormat;
        g.material = material;
        qvDrawContext context = view.context ? *view.context : qvDrawContext{};
        context.draw = DrawGroupGeometry;
        context.drawData = &geometry;
        if (qv_Model_DrawGroup(context, g, 0)) ++drawn;
    }
    return drawn;
}

} // namespace

bool qv_Material_ForceImmediateState(QV::Material* m)
{
    if (!m) return false;
    const bool already = (m->drawFlags & QV_IMMEDIATE_FLAGS_SET) == QV_IMMEDIATE_FLAGS_SET &&
                         !(m->drawFlags & QV_IMMEDIATE_FLAGS_CLEAR) && (m->buildFlags & QV_IMMEDIATE_SECOND_SET);
    if (already) return false;
    m->drawFlags = (m->drawFlags & ~QV_IMMEDIATE_FLAGS_CLEAR) | QV_IMMEDIATE_FLAGS_SET;
    m->buildFlags |= QV_IMMEDIATE_SECOND_SET;
    qv_Material_Rebuild(m, kRebuildMask);
    return true;
}

int qv_Lump_DrawSubtreeImmediate(QV::Lump* lump, const qvImmediateView* view, const float* capture)
{
    if (!view || !lump) return 0;
    lump->worldMatrix = lump->matrix;
    int drawn = 0;
    for (QV::Lump* l = lump; l;) {
        if (!(l->flags & LUMP_ACTIVE)) break;
        if (l->parent) qv_M34_MulInto(l->matrix, l->parent->worldMatrix, l->worldMatrix);
        if (QV::Model* model = l->object ? l->object->GetModel() : nullptr) drawn += DrawModel(l, model, *view, capture);
        // Depth first inside the subtree: the climb stops at the start lump, so the start lump's
        // siblings and its ancestors' are not drawn as if they were part of it.
        l = qv_Lump_NextInTree(l, lump);
    }
    return drawn;
}
