// QV::SkinnedModel, the lump object that shows a shared model following a skeleton: it holds
// one reference to the model and that lump's own pose (per bone a rotation quaternion and a
// position, eight floats, as the shader receives them: two constant registers a bone from c75).
// Cloning a lump gives the clone its own skinned model over the same model. Lighting and culling
// use the root bone's position rather than the lump's. The 'SKIN' record names the model.
#pragma once

#include "engine/maths/Vector.h"
#include "engine/scene/AnimPose.h"
#include "engine/scene/LumpObject.h"

#include <cstdint>
#include <vector>

namespace QV {
class GfxDevice;
class Model;

class SkinnedModel : public LumpObject {
public:
    ~SkinnedModel() override;

    int WriteTagged(uint32_t userWord, qvSceneWriter& writer) override;
    Model* GetModel() override { return model; }
    void DebugDraw(Lump* lump, uint32_t word) override;
    uint32_t Capture(Lump* lump, uint32_t classification, void* capture) override;
    void Draw(uintptr_t a, uintptr_t b, uintptr_t c) override;
    void PassDrawA(uintptr_t a, uintptr_t b) override;
    void PassDrawB(uintptr_t a, uintptr_t b) override;
    void SetupForWorld(void* worldContext, Lump* lump) override;
    LumpObject* ShareOrClone() override;
    bool IsLitBy(Lump* lightLump, Lump* lump) override;
    int Classify(const CullVolume* volume, Lump* lump, uint32_t* result) override;

    Model* model = nullptr;  // one reference
    std::vector<float> pose; // eight floats a bone
    uint16_t poseFlags = 0;  // 0x2 to be recomputed before next use; 0x4 the animation update's
    int16_t animIndex = -1;  // the animation driving the pose, -1 for none
    qvAnimState anim;        // this lump's animation: what the pose is computed from
};

} // namespace QV

constexpr uint32_t QV_SKIN_POSE_REGISTER = 75;

// Binds a fresh skinned model to model: one reference, the pose from the bind pose (the built
// skin's without geometry, the skin source's bind matrices with it). 30 for a model with neither.
int qv_SkinnedModel_Init(QV::SkinnedModel* skinned, QV::Model* model);
// The 'SKIN' reader: the model by name as the 'MODL' reader finds it; null when it cannot.
QV::LumpObject* qv_SkinnedModel_Read(qvSceneStream& stream, const char* folder, QV::Lump* lump, uint32_t tag,
                                     uint32_t version);
// A new skinned model over model as the lump's object (the old object released); null on failure.
QV::SkinnedModel* qv_Lump_WrapSkinned(QV::Lump* lump, QV::Model* model);
// Uploads the pose: bone count x 2 registers from c75. 0, or the device's error.
int qv_SkinnedModel_UploadPose(const QV::SkinnedModel* skinned, QV::GfxDevice* device);
// The root bone's world position (the lump's world position without a built skin).
qvV3 qv_SkinnedModel_RootPosition(const QV::SkinnedModel* skinned, const QV::Lump* lump);
