/*
 * Lets several lumps show one shared model in different poses by keeping the pose here and
 * forwarding the rest to the model. qv_SkinnedModel_Init takes the model reference and fills the
 * pose from the bind pose; reading, wrapping and cloning all go through it. Per view, Classify
 * recomputes the pose of a lump that is not culled, and the draw methods then upload it to the
 * vertex shader before calling the model's own draw. Classify and IsLitBy both place the model's
 * radius at qv_SkinnedModel_RootPosition.
 */
#include "engine/scene/SkinnedModel.h"

#include "engine/maths/Bounds.h"
#include "engine/maths/Intersect.h"
#include "engine/maths/Quaternion.h"
#include "engine/render/GfxDevice.h"
#include "engine/render/StateCache.h"
#include "engine/scene/Lump.h"
#include "engine/scene/Model.h"
#include "engine/scene/ModelData.h"
#include "engine/scene/ModelDraw.h"
#include "engine/scene/SkinData.h"
#include "engine/scene/World.h"
#include "engine/system/ErrorCodes.h"

#include <cstring>
#include <new>

namespace {

QV::SkinnedModel* NewSkinned()
{
    try {
        return new QV::SkinnedModel();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace

namespace QV {

SkinnedModel::~SkinnedModel()
{
    if (model) model->Release();
    model = nullptr;
}

int SkinnedModel::WriteTagged(uint32_t, qvSceneWriter& writer)
{
    writer.WriteU32(qv_SaveTag("SKIN"));
    const char* name = model && model->name ? model->name : "";
    const uint32_t length = uint32_t(std::strlen(name));
    writer.WriteU32(length);
    writer.WriteBytes(name, length);
    static const uint8_t zeros[4] = {};
    // Pads the name to a multiple of four, while the length written above stays unpadded: 5
    // characters get 3 zeros, 8 get none.
    writer.WriteBytes(zeros, (4 - length % 4) % 4);
    return 0;
}

void SkinnedModel::DebugDraw(Lump* lump, uint32_t word)
{
    if (model) model->DebugDraw(lump, word);
}

uint32_t SkinnedModel::Capture(Lump* lump, uint32_t classification, void* capture)
{
    return model ? model->Capture(lump, classification, capture) : 0;
}

// The draws upload this lump's pose before the model's group draw runs.
void SkinnedModel::Draw(uintptr_t a, uintptr_t b, uintptr_t c)
{
    if (!model) return;
    qv_SkinnedModel_UploadPose(this, qv_Gfx_Device());
    model->Draw(a, b, c);
}

// Needs its own upload, as Draw does: the pose registers are device state, so they may still hold
// the bones of another skinned lump drawn in between.
void SkinnedModel::PassDrawA(uintptr_t a, uintptr_t b)
{
    if (!model) return;
    qv_SkinnedModel_UploadPose(this, qv_Gfx_Device());
    model->PassDrawA(a, b);
}

void SkinnedModel::PassDrawB(uintptr_t a, uintptr_t b)
{
    if (!model) return;
    qv_SkinnedModel_UploadPose(this, qv_Gfx_Device());
    model->PassDrawB(a, b);
}

void SkinnedModel::SetupForWorld(void* worldContext, Lump* lump)
{
    if (model) model->SetupForWorld(worldContext, lump);
}

// The copy shares the model through a second reference but starts in the bind pose with no
// animation; this lump's pose and anim are not carried over.
LumpObject* SkinnedModel::ShareOrClone()
{
    auto* copy = NewSkinned();
    if (!copy) return nullptr;
    if (qv_SkinnedModel_Init(copy, model) != 0) {
        delete copy;
        return nullptr;
    }
    return copy;
}

// Kind 1 reaches the lump wherever it stands, and a kind not listed lights nothing. An object that
// is not a SceneLight fails the cast and gives false.
bool SkinnedModel::IsLitBy(Lump* lightLump, Lump* lump)
{
    auto* light = lightLump ? dynamic_cast<SceneLight*>(lightLump->object) : nullptr;
    if (!light || !lump || !model) return false;
    const qvV3 root = qv_SkinnedModel_RootPosition(this, lump);
    const qvV3& at = lightLump->worldMatrix.P;
    switch (light->LightKind()) {
    case 1: return true;
    case 0: {
        const float dx = at.x - root.x, dy = at.y - root.y, dz = at.z - root.z;
        return dx * dx + dy * dy + dz * dz <= light->Range() * light->Range() + model->radius * model->radius;
    }
    case 2:
        return qv_Intersect_ConeSphere(at, lightLump->worldMatrix.Z, root, model->radius, light->Range(),
                                       light->ConeDegrees() * 0.5f);
    default: return false;
    }
}

int SkinnedModel::Classify(const CullVolume* volume, Lump* lump, uint32_t*)
{
    if (!volume || !lump || !model) return 4;
    // The root position is read before the update below, so the culling test uses the pose as the
    // previous update left it.
    const int result = qv_Sphere_ClassifyPlanes(volume->planes, qv_SkinnedModel_RootPosition(this, lump), model->radius);
    // Seen: the pose is brought up to date before it is drawn; culled lumps are never posed.
    if (result != 0) {
        if (poseFlags & 0x2) anim.flags |= QV_ANIM_OUT_OF_DATE;
        qv_SkinnedPose_Update(this, anim, lump);
    }
    return result;
}

} // namespace QV

int qv_SkinnedModel_Init(QV::SkinnedModel* skinned, QV::Model* model)
{
    if (!skinned || !model) return qv_Fail(QV_ERR_INVALID_PARAM);
    const qvModelSkinSource* source = model->geometry ? model->geometry->skinSource : nullptr;
    const qvModelSkin* skin = model->prep ? model->prep->skin.get() : nullptr;
    // A model with geometry but no skin source has no skeleton to follow: refused.
    if (model->geometry ? !source : !skin) return qv_Fail(QV_ERR_INVALID_PARAM);
    const int bones = source ? source->boneCount : skin->boneCount;
    // Taken before the old reference is released, because both may be the same model and the
    // release could otherwise drop its last reference.
    model->AddRef();
    if (skinned->model) skinned->model->Release();
    skinned->model = model;
    skinned->pose.assign(size_t(std::max(bones, 0)) * 8, 0.0f);
    for (int b = 0; b < bones; ++b) {
        float* pose = &skinned->pose[size_t(8 * b)];
        if (source) {
            qvQuat q;
            qv_M34_ToQuat(source->bones[b].matrix, q);
            const qvV3& p = source->bones[b].matrix.P;
            const float values[7] = {q.x, q.y, q.z, q.w, p.x, p.y, p.z};
            std::memcpy(pose, values, sizeof values);
        } else if (size_t(8 * b + 8) <= skin->bindPose.size()) {
            std::memcpy(pose, &skin->bindPose[size_t(8 * b)], 8 * sizeof(float));
        }
    }
    // Together with animIndex -1 this marks a pose that still holds the bind pose itself, which
    // qv_SkinnedModel_RootPosition tests to avoid adding the bind position twice.
    skinned->poseFlags |= 0x2;
    skinned->animIndex = -1;
    return 0;
}

QV::LumpObject* qv_SkinnedModel_Read(qvSceneStream& stream, const char* folder, QV::Lump* lump, uint32_t,
                                     uint32_t version)
{
    QV::Model* model = qv_Model_ReadLumpRecord(folder, lump, stream, version);
    if (!model) return nullptr;
    auto* skinned = NewSkinned();
    const int r = skinned ? qv_SkinnedModel_Init(skinned, model) : QV_ERR_NO_MEMORY;
    model->Release(); // the reader's own reference; the skinned model holds its own
    if (r != 0) {
        delete skinned;
        qv_SetLastError(r);
        return nullptr;
    }
    return skinned;
}

QV::SkinnedModel* qv_Lump_WrapSkinned(QV::Lump* lump, QV::Model* model)
{
    if (!lump || !model) return nullptr;
    auto* skinned = NewSkinned();
    if (!skinned || qv_SkinnedModel_Init(skinned, model) != 0) {
        delete skinned;
        return nullptr;
    }
    // The old object is touched only once the new one is complete, so a failure leaves the lump as
    // it was. If the old object held this same model, the reference taken by Init keeps it alive
    // through the release.
    if (lump->object) {
        lump->object->Detach(lump);
        lump->object->Release();
    }
    lump->object = skinned;
    lump->flags |= LUMP_NEEDS_SETUP;
    skinned->Attach(lump);
    return skinned;
}

int qv_SkinnedModel_UploadPose(const QV::SkinnedModel* skinned, QV::GfxDevice* device)
{
    // Nothing to upload counts as success. Otherwise four floats fill a register: 10 bones are 80
    // floats, so 20 registers, 75 to 94.
    if (!skinned || !device || skinned->pose.empty()) return 0;
    return device->SetVertexShaderConstantF(QV_SKIN_POSE_REGISTER, skinned->pose.data(),
                                            uint32_t(skinned->pose.size() / 4));
}

qvV3 qv_SkinnedModel_RootPosition(const QV::SkinnedModel* skinned, const QV::Lump* lump)
{
    if (!lump) return {};
    const QV::Model* model = skinned ? skinned->model : nullptr;
    const qvModelSkin* skin = model && model->prep ? model->prep->skin.get() : nullptr;
    if (!skin || skin->rootBone < 0 || size_t(8 * skin->rootBone + 8) > skinned->pose.size())
        return lump->worldMatrix.P;
    const float* pose = &skinned->pose[size_t(8 * skin->rootBone)];
    qvV3 local{pose[4], pose[5], pose[6]};
    // Outside the untouched bind pose, the stored position is a translation added to the bind
    // position after rotation. Bind (0, 1, 0) turned half round z gives (0, -1, 0), and a stored
    // position of (0, 2, 0) brings the root to (0, 1, 0) in the lump's space.
    if (!((skinned->poseFlags & 0x2) && skinned->animIndex < 0) && size_t(8 * skin->rootBone + 7) <= skin->bindPose.size()) {
        const float* bind = &skin->bindPose[size_t(8 * skin->rootBone)];
        qvV3 turned;
        qv_Quat_RotateV3(qvQuat{pose[0], pose[1], pose[2], pose[3]}, qvV3{bind[4], bind[5], bind[6]}, turned);
        local = {local.x + turned.x, local.y + turned.y, local.z + turned.z};
    }
    qvV3 world;
    qv_M34_TransformPoint(lump->worldMatrix, local, world);
    return world;
}
