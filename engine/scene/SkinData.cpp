/*
 * Turns a model's skin source into the built skin and packs that skin's influences into the vertex
 * buffer. qv_Model_BuildSkin fills a new skin aside, bones first and then vertices, hands it to
 * the compiled form and ends with qv_Model_RefreshSkinBytes, which reads it back from there. The
 * refresh can also run alone on a skin already in place. qv_Model_SetBoneLink changes one
 * hierarchy byte, which the refresh does not read.
 */
#include "engine/scene/SkinData.h"

#include "engine/maths/Quaternion.h"
#include "engine/scene/Model.h"
#include "engine/scene/ModelData.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/NameRegistry.h"

#include <algorithm>
#include <cstring>

void qv_Model_RefreshSkinBytes(QV::Model* model)
{
    if (!model || !model->prep || !model->prep->skin) return;
    qvModelData& prep = *model->prep;
    qvModelSkin& skin = *prep.skin;
    // Raised first and lowered only when both buffer steps return 0, so after a failure the
    // compiled form still says its buffers are stale.
    prep.state |= QV_PREP_BUFFERS_TO_REFRESH;
    qv_Model_SetVertexFormat(model, skin.maxInfluences);
    const size_t runs = skin.vertexInfluences.size();
    for (int v = prep.vertexCount; v-- > 0;) {
        int bones[QV_SKIN_MAX_INFLUENCES] = {};
        float weights[QV_SKIN_MAX_INFLUENCES] = {};
        int count = 0;
        // A vertex without a run gets zero influences. A longer run is cut to its first four
        // entries in stored order, and the weights kept are not rescaled here.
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

namespace {

// Projects the offset from the bind origin on the bone's axes, which equals the inverse transform
// only while the axes are perpendicular and of unit length. With axes along x, y, z and origin (1,
// 0, 0), point (3, 2, 0) gives (2, 2, 0).
qvV3 InBoneFrame(const qvM34& bind, const qvV3& p)
{
    const qvV3 d{p.x - bind.P.x, p.y - bind.P.y, p.z - bind.P.z};
    return {qv_V3_Dot(d, bind.X), qv_V3_Dot(d, bind.Y), qv_V3_Dot(d, bind.Z)};
}

void Grow(qvV3& lo, qvV3& hi, const qvV3& p)
{
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
}

} // namespace

bool qv_Model_SetBoneLink(QV::Model* model, int bone, int linkIndex)
{
    qvModelSkin* skin = model && model->prep ? model->prep->skin.get() : nullptr;
    if (!skin || bone < 0 || bone >= skin->boneCount || size_t(bone + 1) * QV_SKIN_HIERARCHY_BYTES > skin->hierarchy.size())
        return false;
    if (linkIndex != 0xFF && (linkIndex < 0 || linkIndex > 7)) return false;
    skin->BoneRecord(bone)[3] = uint8_t(linkIndex);
    return true;
}

int qv_Model_BuildSkin(QV::Model* model)
{
    if (!model || !model->prep) return qv_Fail(30);
    qvModelData& prep = *model->prep;
    // The old skin goes before the source is looked at, so the early returns below leave the model
    // without one, even the return of 0.
    prep.skin.reset();
    qvModelGeometry* g = model->geometry;
    if (!g || !(g->geometryFlags & 0x4) || !g->skinSource) return 0;
    const qvModelSkinSource& source = *g->skinSource;
    const int bones = source.boneCount;
    if (bones <= 0 || bones > QV_SKIN_MAX_BONES) return qv_Fail(30);
    auto skin = std::make_shared<qvModelSkin>();
    skin->boneCount = int16_t(bones);
    skin->hierarchy.assign(size_t(bones) * QV_SKIN_HIERARCHY_BYTES, 0);
    skin->boneOffset.assign(size_t(bones), qvV3{});
    skin->boneBox.resize(size_t(bones) * 2);
    skin->bindPose.assign(size_t(bones) * 8, 0.0f);
    for (int j = 0; j < bones; ++j) {
        const qvModelBone& bone = source.bones[j];
        uint8_t* record = skin->BoneRecord(j);
        record[0] = uint8_t(bone.parent);
        record[1] = record[2] = record[3] = 0xFF;
        // At most 32 bytes go into the 33 reserved, so the zero left by assign ends even a
        // full-length name.
        std::memcpy(record + 4, bone.name, std::min<size_t>(strnlen(bone.name, 32), 32));
        if (bone.parent >= 0 && bone.parent < bones) {
            qvM34 inverse;
            qv_M34_Invert(source.bones[bone.parent].matrix, inverse);
            qv_M34_TransformPoint(inverse, bone.matrix.P, skin->boneOffset[size_t(j)]);
        }
        qvQuat q;
        qv_M34_ToQuat(bone.matrix, q);
        float* pose = &skin->bindPose[size_t(8 * j)];
        pose[0] = q.x, pose[1] = q.y, pose[2] = q.z, pose[3] = q.w;
        pose[4] = bone.matrix.P.x, pose[5] = bone.matrix.P.y, pose[6] = bone.matrix.P.z;
        // The box starts inverted so that the first Grow sets both corners. A bone with no vertex
        // weighted above 0.1 keeps its minimum above its maximum.
        skin->boneBox[size_t(2 * j)] = {3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
        skin->boneBox[size_t(2 * j + 1)] = {-3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
    }
    // The sibling byte must take the parent's old first child before that is overwritten. If bones
    // 1 and 2 hang from 0, bone 0 ends with first child 2, whose next sibling is 1. The first bone
    // without a parent in range becomes rootBone.
    for (int l = 0; l < bones; ++l) {
        const int e = source.bones[l].parent;
        if (e < 0 || e >= bones) {
            if (skin->rootBone < 0) skin->rootBone = int16_t(l);
            continue;
        }
        skin->BoneRecord(l)[2] = skin->BoneRecord(e)[1];
        skin->BoneRecord(e)[1] = uint8_t(l);
    }
    skin->boneNameSet = qv_NameSet_Register(skin->hierarchy.data() + 4, bones, QV_SKIN_HIERARCHY_BYTES,
                                            skin->hierarchy.data());

    const int rv = prep.vertexCount;
    // Maps a render vertex back to its geometry vertex. One left at -1 keeps an empty run and a
    // zero bind position.
    std::vector<int32_t> geometryOf(size_t(std::max(rv, 0)), -1);
    for (int v = 0; v < g->vertexCount; ++v)
        for (int r = 0; r < g->vertices[v].renderVertexCount && g->vertices[v].renderVertices; ++r) {
            const int32_t u = g->vertices[v].renderVertices[r];
            if (u >= 0 && u < rv) geometryOf[size_t(u)] = v;
        }
    for (int v = 0; v < g->vertexCount && v < source.weightCount; ++v) {
        const qvModelVertexWeights& w = source.weights[v];
        for (int k = 0; k < w.count && k < 20; ++k)
            if (w.weight[k] > 0.1f && w.bone[k] >= 0 && w.bone[k] < bones)
                Grow(skin->boneBox[size_t(2 * w.bone[k])], skin->boneBox[size_t(2 * w.bone[k] + 1)],
                     InBoneFrame(source.bones[w.bone[k]].matrix, g->vertices[v].position));
    }
    skin->vertexInfluences.assign(size_t(std::max(rv, 0)), qvSkinInfluenceRun{});
    skin->bindPositions.assign(size_t(std::max(rv, 0)) * 3, 0.0f);
    const bool normals = !prep.normals[0].empty();
    if (normals) skin->bindNormals.assign(size_t(std::max(rv, 0)) * 3, 0.0f);
    int largest = 0;
    for (int u = 0; u < rv; ++u) {
        const int gv = geometryOf[size_t(u)];
        if (gv < 0 || gv >= source.weightCount) continue;
        qvModelVertexWeights& w = source.weights[gv];
        const int count = std::clamp<int>(w.count, 0, 20);
        // The run starts at the array length before its own entries are appended: vertices with 2
        // and then 3 influences get starts 0 and 2.
        skin->vertexInfluences[size_t(u)] = {int16_t(count), int32_t(skin->influenceBone.size())};
        for (int k = 0; k < count; ++k) {
            skin->influenceBone.push_back(w.bone[k]);
            skin->influenceWeight.push_back(w.weight[k]);
        }
        const qvV3& p = g->vertices[gv].position;
        // This writes into the model's skin source, not into the skin being built.
        if (count) w.offset[0] = p;
        skin->bindPositions[size_t(3 * u)] = p.x;
        skin->bindPositions[size_t(3 * u + 1)] = p.y;
        skin->bindPositions[size_t(3 * u + 2)] = p.z;
        if (normals && size_t(u) < prep.normals[0].size()) {
            const qvV3& n = prep.normals[0][size_t(u)];
            skin->bindNormals[size_t(3 * u)] = n.x;
            skin->bindNormals[size_t(3 * u + 1)] = n.y;
            skin->bindNormals[size_t(3 * u + 2)] = n.z;
        }
        largest = std::max(largest, count);
    }
    // Only this figure is capped at four; the runs themselves keep up to 20 influences.
    skin->maxInfluences = int16_t(std::min(largest, QV_SKIN_MAX_INFLUENCES));
    // Must come before the refresh, which returns at once while prep.skin is null.
    prep.skin = std::move(skin);
    qv_Model_RefreshSkinBytes(model);
    return 0;
}
