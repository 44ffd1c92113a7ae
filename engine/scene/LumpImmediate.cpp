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

int DrawModel(QV::Lump* lump, QV::Model* model, const qvImmediateView& view, const float* capture)
{
    qvModelData* prep = model->prep;
    if (!prep) return 0;
    // The view's context without a geometry draw of its own: the groups draw their runs.
    qvDrawContext context = view.context ? *view.context : qvDrawContext{};
    context.draw = nullptr;
    context.drawData = nullptr;
    int drawn = 0;
    for (int i = 0; i < prep->groupCount(); ++i) {
        QV::Material* material = qv_Model_GetGroupMaterial(model, i, lump);
        if (!material) continue;
        qv_Material_ForceImmediateState(material);
        qvShaderFeatures &= uint16_t(~kFeatureBit);
        qvM34 transform = lump->matrix;
        transform.P = view.position;
        qv_SetWorldMatrixConstants(&transform, capture ? capture : view.viewProjection);
        // The group's own runs draw, with the forced material beside the group (the record is
        // the model's, shared by its other lumps).
        context.record.material = material;
        if (qv_Model_DrawGroup(context, prep->material_groups[size_t(i)], 0)) ++drawn;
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
