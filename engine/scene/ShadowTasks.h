// The two tasks that make a light's shadow map each frame. The crop task (worker list) gathers the
// receivers and casters of one slice of the camera's view into the map's buckets and fits the
// light's projection tightly around them, writing the light's cropped view-projection and shadow
// texture matrix of that map. The render task (main-thread list) waits for it (taking it back when
// no worker has started it), captures the casters through the cropped matrix and draws them into
// the shadow image with the depth-only pass. A map with nothing to receive or cast is cleared once
// and then left alone while it stays empty. The light's update queues both through the shadow-work
// hook that qv_Shadow_InstallLightWork installs.
#pragma once

#include "engine/scene/Frame.h"
#include "engine/scene/Light.h"
#include "engine/scene/LumpBucket.h"
#include "engine/scene/SceneCapture.h"

#include <vector>

// The crop from the receiver box R, the caster box S and the camera-slice box F, all projected
// through the light's view-projection: x and y keep the overlap of the three, z runs from the
// nearer of S and F to the far side of R. A crop range that is not positive and finite (an empty
// box keeps its inverted start values) gives the identity: the uncropped matrix.
void qv_Shadow_CalculateCropMatrix(const std::vector<QV::Lump*>& casters, const qvM44& lightViewProjection, const std::vector<QV::Lump*>& receivers,
                                   const QV::FrustumCull& camera, qvM44& out);
// The eight corners of a volume's near and far planes meeting its four sides; false when planes
// are parallel (the corners are then left as they were).
bool qv_Shadow_VolumeCorners(const QV::CullVolume& volume, qvV3 corners[8]);
// The shadow texture matrix of a cropped view-projection: scaled by (0.5, -0.5, 1), moved by the
// half-texel offsets (0.5 + 0.5 / width, 0.5 + 0.5 / height), then transposed.
void qv_Shadow_TextureMatrix(const qvM44& croppedViewProjection, float width, float height, qvM44& out);

namespace QV {

// What a light keeps for each of its maps: the two tasks' status blocks (a block without a task
// counts as done) and the map's two buckets.
struct ShadowMapWork {
    qvTaskStatus cropStatus;
    qvTaskStatus renderStatus;
    LumpBucket<Light::ShadowableFilter> receivers;
    LumpBucket<Light::CastableFilter> casters;
};

template <class Receivers, class Casters>
class CalculateCropMatrixTask : public Task {
public:
    CalculateCropMatrixTask() : Task(0) {}
    bool Run() override
    {
        qv_Frame_TraceEvent("crop", nullptr);
        receiverBucket->volume = slice.volume;
        qv_LumpBucket_Fill(*receiverBucket, *receiverCandidates);
        casterBucket->volume = slice.volume;
        for (int i = 0; i < 3; ++i) casterBucket->lightValues[i] = lightValues[i];
        qv_LumpBucket_Fill(*casterBucket, *casterCandidates);
        qvM44 crop, cropped;
        qv_Shadow_CalculateCropMatrix(casterBucket->lumps, lightViewProjection, receiverBucket->lumps, slice, crop);
        qv_M44_MulInto(lightViewProjection, crop, cropped);
        *croppedOut = cropped;
        qv_Shadow_TextureMatrix(cropped, mapSize[0], mapSize[1], *textureOut);
        return true;
    }

    const std::vector<Lump*>* casterCandidates = nullptr;
    const std::vector<Lump*>* receiverCandidates = nullptr;
    FrustumCull slice;
    qvM44* croppedOut = nullptr;
    qvM44* textureOut = nullptr;
    Receivers* receiverBucket = nullptr;
    Casters* casterBucket = nullptr;
    qvM44 lightViewProjection = {};
    float lightValues[3] = {};
    float mapSize[2] = {512, 512};
};
using ShadowCropTask = CalculateCropMatrixTask<LumpBucket<Light::ShadowableFilter>, LumpBucket<Light::CastableFilter>>;

// One shadow map's scene: the layout of RenderJobSceneLump with the caster list in place of the
// scene root and no camera-anchored lump.
struct RenderJobSceneVector {
    qvM44 viewProjection = {};
    qvM34 view = qv_M34_Identity();
    float clearColour[4] = {};
    qvWorld* world = nullptr;
    Lump* camera = nullptr;
    float nearRange = 1.0f, farRange = 1000.0f;
    float clearDepth = 1.0f;
    uint32_t ambient = 0xFF000000;
    uint32_t clearFlags = 0; // 1 colour, 2 depth
    const std::vector<Lump*>* casters = nullptr;
};

template <class Job>
class RenderShadowTask;

template <>
class RenderShadowTask<RenderJobSceneVector> : public Task {
public:
    RenderShadowTask() : Task(QV_TASK_MAIN_THREAD) {}
    bool Run() override;

    const std::vector<Lump*>* casterCandidates = nullptr;
    const std::vector<Lump*>* receiverCandidates = nullptr;
    qvImage* image = nullptr; // the light holds the reference
    Lump* lightLump = nullptr;
    Light* light = nullptr;
    qvWorld* world = nullptr;
    qvM44 lightViewProjection = {}; // the light's matrix of this map as it was when queued
    Lump* camera = nullptr;
    int mapIndex = 0;
    int matrixIndex = 0;
    uint32_t stamp = 0;
};

} // namespace QV

// Draws the capture's first list, then its third, through the lump objects' shadow-map draw.
void qv_Shadow_DrawCaptured(QV::SceneCaptureBase& capture);
// The image flag of a map cleared while it had nothing to receive or cast.
enum : uint8_t { QV_IMG3_CLEARED_EMPTY = 0x10 };

// The light's view (the inverse of its lump's world matrix) times its orthographic projection of
// orthoWidth by orthoHeight from nearDistance to range: what a split map's crop starts from.
void qv_Shadow_LightViewProjection(const QV::Light* light, qvM44& out);
// Installs the light update's shadow work (crop tasks on the worker list, render tasks on the
// main-thread list) and the device's shadow sampling form; remove puts the empty hook back.
void qv_Shadow_InstallLightWork();
void qv_Shadow_RemoveLightWork();
// Waits for every pending shadow task of the light (the light's maps or arrays are about to change).
void qv_Light_WaitShadowWork(QV::Light* light);
