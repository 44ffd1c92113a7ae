// QV::Light, the lump object that lights a scene: a point, directional or spot light with a colour
// (its alpha weighs it), a range and a cone, optionally a projected texture, and optionally shadow
// maps; a directional light can split the camera's view into depth ranges with a map each. This
// holds the light record and its scene-file forms ("LITg" and the five older tags), the shadow-map
// images and the samplers they are read with, the split distances, and the per-frame update of
// the light's matrices, position and cone constants. What the shaders read of it goes through
// QV::SceneLight's parameters (LightConstants.h writes them). The update hands the crop-matrix and
// shadow render tasks to the frame's shadow work through an installed hook.
#pragma once

#include "engine/maths/Matrix44.h"
#include "engine/render/StateCache.h"
#include "engine/scene/World.h"

#include <cstdint>
#include <memory>
#include <vector>

struct qvImage;

enum : uint32_t {
    QV_LIGHT_SHADOWS = 0x1,
    QV_LIGHT_SECOND_FORMAT = 0x2,  // the second shadow-map format
    QV_LIGHT_PROJECTS = 0x4,       // projects projectorImage
    QV_LIGHT_SPLIT_MAPS = 0x8,     // directional lights only
    QV_LIGHT_SPLIT_COLOURS = 0x10, // colours the splits for debugging; never saved
    QV_LIGHT_SPLITS_GIVEN = 0x20,
};

namespace QV {

class Camera;
struct ShadowMapWork; // ShadowTasks.h

class Light : public SceneLight {
public:
    Light();
    ~Light() override;

    int WriteTagged(uint32_t userWord, qvSceneWriter& writer) override;
    void Detach(Lump* lump) override;
    void Attach(Lump* lump) override;
    int LightKind() const override { return kind; }
    bool ShadowMapsReady() const override;
    float Range() const override { return range; }
    float ConeDegrees() const override { return outerCone; }
    const qvSceneLightParams& Params() const override;
    // The world's preparation: the cameras of the world's viewports, then the per-frame update.
    void UpdateState() override;

    int kind = 0;                   // 0 point, 1 directional, 2 spot, 3 and 4 unlit kinds
    float colour[4] = {1, 1, 1, 1}; // red, green, blue, alpha
    float range = 0, nearDistance = 0;
    float innerCone = 0, outerCone = 0;
    float spare[3] = {0, 0.4f, 0};
    qvImage* projectorImage = nullptr; // one reference
    float orthoWidth = 0, orthoHeight = 0;
    float depthBias = 0;
    uint32_t borderColour = 0xFF000000;
    uint8_t useBorder = 1;
    float coneCos = 0, coneScale = 0;
    uint32_t mapWidth = 0, mapHeight = 0; // requested; 512 when 0
    uint32_t widthInUse = 0, heightInUse = 0;
    float inverseWidth = 0, inverseHeight = 0;
    qvSamplerDesc shadowSampler, projectorSampler;
    Lump* targetLump = nullptr;
    float targetOffset = 0;
    const float* followPosition = nullptr;
    float shadowStrength = 1;
    float projectorScale[2] = {1, 1}, projectorOffset[2] = {0, 0};
    qvM44 shadowTexMatrix = {};
    std::vector<qvM44> shadowMatrices, shadowTexMatrices; // the two arrays the shadow work fills
    Camera* splitCamera = nullptr;
    std::vector<qvImage*> shadowMaps; // one reference each
    float splitLambda = 0.5f, splitNear = 0.1f, splitFar = 2000;
    std::vector<float> splitDistances; // one more than the maps
    uint32_t lightFlags = 0;
    std::vector<Camera*> viewports;                      // the cameras of the light's world that may split it
    std::vector<std::unique_ptr<ShadowMapWork>> mapWork; // per map: the shadow tasks' blocks and buckets

    // The filters of the shadow maps' lump buckets (LumpBucket.h). A lump is asked only while it
    // is active, its object not hidden, and it is on the kind's shadow list (0x100 receivers, 0x80
    // casters): receivers are classified against the volume, casters swept along the light
    // values against it. A classification with the 2 bit marks the lump 0x4000, with the 1 bit
    // 0x8000; a non-zero one answers the object's result word (0 unless it set one), which takes
    // the lump. Otherwise the answer is 3 for a lump that is not descended into, else 1.
    struct ShadowableFilter {
        static uint32_t Test(const CullVolume& volume, const float lightValues[3], Lump& lump);
    };
    struct CastableFilter {
        static uint32_t Test(const CullVolume& volume, const float lightValues[3], Lump& lump);
    };

private:
    mutable qvSceneLightParams m_shown;
};

} // namespace QV

QV::Light* qv_Light_Create(qvImage* projected, const float colour[4], QV::Lump* owner, int kind, float range, float innerCone, float outerCone, float nearDistance, uint32_t flags,
                           uint32_t mapWidth, uint32_t mapHeight, float depthBias, float orthoWidth, float orthoHeight);
// A "LITg" record (versions 1 and 2) or one of the older tags, the cursor past it; null (error 30)
// for a kind outside 0..4, an unknown version or a record cut short.
QV::Light* qv_Light_ReadRecord(QV::Lump* owner, qvSceneStream& stream, uint32_t tag);
// The scene readers of the six light tags are in the lump objects' tag table (LumpObject.h).

inline bool qv_Light_KindValid(int kind) { return kind >= 0 && kind < 5; }
void qv_Light_SetShadowMapCount(QV::Light* light, int count);
void qv_Light_SetShadows(QV::Light* light, bool on);
inline void qv_Light_EnableShadows(QV::Light* light) { qv_Light_SetShadows(light, true); }
// False when the maps could not be remade; sizes below 128 are raised to 128.
bool qv_Light_SetShadowMapSize(QV::Light* light, uint32_t width, uint32_t height, float nearDistance, float range);
void qv_Light_SetShadowColour(QV::Light* light, uint32_t argb, bool useBorder);
// Creates the maps missing while shadows are on; false (and a console error) when one fails.
bool qv_Light_CreateShadowMaps(QV::Light* light);
bool qv_Light_RecreateShadowMaps(QV::Light* light);
float qv_Light_SplitDistance(const QV::Light* light, int index);
qvImage* qv_Light_ShadowMap(const QV::Light* light, int index);
void qv_Light_SetRange(QV::Light* light, float range);
void qv_Light_SetProjectorScale(QV::Light* light, float u, float v);
void qv_Light_SetProjectorOffset(QV::Light* light, float u, float v);
// The light's own split camera, or the only camera of its viewport list.
QV::Camera* qv_Light_SplitCamera(const QV::Light* light);
// The split distances of a split light from the camera's near and far planes (or the given ones).
void qv_Light_ComputeSplits(QV::Light* light, float cameraNear, float cameraFar);
// Per frame, before the lights are given to the shaders: the matrix storage, the split distances,
// the light matrices of a projecting or single-map light, the position and the cone constants.
void qv_Light_Update(QV::Lump* owner, QV::Light* light, qvM34& worldMatrix);
// The shadow work a light's update hands on: the crop-matrix task of each split (the slice's
// view-projection through the split camera) and the render task of each map (its light matrix,
// shifted by one for a projecting light, and the far distance). The frame's shadow tasks install
// it; wanted, when set, answers whether the viewport has lumps to receive and cast shadows.
struct qvLightShadowWork {
    bool (*wanted)(QV::Light* light, void* user) = nullptr;
    void (*queueCrop)(QV::Light* light, int split, const qvM44& sliceViewProjection, void* user) = nullptr;
    void (*queueRender)(QV::Light* light, int map, const qvM44& lightMatrix, float farDistance, void* user) = nullptr;
    void* user = nullptr;
};
void qv_Light_SetShadowWork(const qvLightShadowWork& work);
const qvLightShadowWork& qv_Light_ShadowWork();
// The camera's slice from sliceNear to sliceFar: a perspective of the camera's field of view and
// aspect (x scale 1 / tan fov, y that x aspect, z far / (far - near), w from z) after its view.
void qv_Light_SliceViewProjection(QV::Camera* camera, float sliceNear, float sliceFar, qvM44& out);
// The box of the eight corners projected through the matrix (with the homogeneous divide).
void qv_Light_ProjectBox(const qvV3 corners[8], const qvM44& matrix, qvV3& boxMin, qvV3& boxMax);
