#include "engine/scene/SkinData.h"

#include "engine/scene/Model.h"
#include "engine/scene/ModelData.h"

void qv_Model_RefreshSkinBytes(QV::Model* model)
{
    if (!model || !model->prep || !model->prep->skin) return;
    qvModelData& prep = *model->prep;
    qvModelSkin& skin = *prep.skin;
    prep.state |= QV_PREP_BUFFERS_TO_REFRESH;
    qv_Model_SetVertexFormat(model, skin.maxInfluences);
    const size_t runs = skin.vertexInfluences.size();
    for (int v = prep.vertexCount; v-- > 0;) {
        int bones[QV_SKIN_MAX_INFLUENCES] = {};
        float weights[QV_SKIN_MAX_INFLUENCES] = {};
        int count = 0;
        if (size_t(v) < runs) {
            const qvSkinInfluenceRun& run = skin.vertexInfluences[size_t(v)];
            for (int k = 0; k < run.count && k < QV_SKIN_MAX_INFLUENCES; ++k) {
                const size_t at = size_t(run.first) + size_t(k);
                if (at >= skin.influenceBone.size() || at >= skin.influenceWeight.size()) break;
                bones[k] = skin.influenceBone[at];
                weights[k] = skin.influenceWeight[at];
                count = k + 1;
            }
        }
        qv_ModelData_SetBlendBytes(prep, v, count, bones, weights);
    }
    prep.state &= ~QV_PREP_POSITIONS_UPDATING;
    if (qv_ModelData_EnsureVertexBuffer(prep) == 0 && qv_ModelData_FillVertexBuffer(prep) == 0)
        prep.state &= ~QV_PREP_BUFFERS_TO_REFRESH;
    skin.positionStream = prep.positions[0].empty() ? nullptr : prep.positions[0].data();
}
