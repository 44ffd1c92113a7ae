// Worlds: named scenes, each a root lump "UniverseRoot" with the cameras and lights registered
// with it and the shadow lists the renderer reads. All worlds sit on one list, never freed while
// the program runs; "DefaultWorld" is made on first use. qv_World_Prepare runs once a frame per
// world on the main thread: it places the cameras and lights, rebuilds the shadow lists, notes
// whether any light moved, and refills the frame's light set; the lists keep their storage, so
// a steady scene prepares without allocating.
#pragma once

#include "engine/maths/Matrix.h"
#include "engine/maths/Matrix44.h"
#include "engine/scene/LumpObject.h"

#include <cstdint>
#include <string>
#include <vector>

struct qvWorld;

namespace QV {
class GfxTexture;
}

// What the light constants read of a light.
struct qvSceneLightParams {
    float colour[3] = {1, 1, 1};
    float intensity = 1;
    float positionParam = 0, directionParam = 0;
    bool shadows = false, cascades = false, projected = false;
    std::vector<QV::GfxTexture*> shadowMaps;
    float shadowParams[4] = {};
    float splits[4] = {};
    int splitCount = 0;
    const qvM44* shadowMatrices = nullptr; // one per shadow map
    const void* shadowMatricesSecond = nullptr;
    QV::GfxTexture* projectedTexture = nullptr;
    float projectionParams[4] = {};
    bool enabled = true;
};

namespace QV {

// What a world needs of a light. The light class derives from it: its kind (0 point, 1
// directional, 2 spot, 3 ambient, 4 the fifth), whether its shadow maps are ready, its placement
// from the lump's world matrix, and its per-frame state.
class SceneLight : public LumpObject {
public:
    virtual int LightKind() const = 0;
    virtual bool ShadowMapsReady() const { return false; }
    virtual void PlaceFromMatrix(const qvM34& /*worldMatrix*/) {}
    virtual void UpdateState() {}
    virtual float Range() const { return 0; }
    virtual float ConeDegrees() const { return 0; } // a spot light's full cone
    virtual const qvSceneLightParams& Params() const { return m_params; }
    bool SteadyCapture() const override { return true; } // a light adds nothing to a capture
    qvSceneLightParams m_params;
    void Detach(Lump* lump) override;

    qvWorld* world = nullptr; // the world registered with, or null
    Lump* ownerLump = nullptr;
};

} // namespace QV

// The layout bits a light gives the models it lights: 0x80 its shadow maps are ready, 0x10 they
// are split (a directional light's cascades), 0x40 it projects a texture.
uint8_t qv_Light_LayoutFlags(const QV::SceneLight& light);

struct qvWorldLightEntry {
    QV::Lump* lump = nullptr;
    qvM34 matrix = {}; // the lump's world matrix at the last preparation
    bool active = false;
    // What the models' light lists read of the light beyond its place, at the last preparation:
    // its kind, reach, cone and the layout its shadows and projection give (-1: not read yet).
    int kind = -1;
    float range = 0, cone = 0;
    uint8_t layout = 0;
};

struct qvWorld {
    std::string name;
    QV::Lump* root = nullptr;
    std::vector<QV::Lump*> cameras;
    std::vector<qvWorldLightEntry> lightEntries;
    std::vector<QV::Lump*> shadowList1;
    std::vector<QV::Lump*> shadowList2;
    bool allDirectional = false;
    bool lightsChanged = false;
    // Moves on whenever a light is added or removed or a preparation finds the lights changed:
    // a lump's light list made at another generation is made again.
    uint32_t lightGeneration = 0;
    bool frameByte = false;
    QV::SceneLight* lightSet[4] = {}; // the frame's lights
    int lightSetCount = 0;
    std::vector<QV::SceneLight*> activeLights;
    qvWorld* prev = nullptr;
    qvWorld* next = nullptr;
};

qvWorld* qv_World_Create(const char* name);
// The world of exactly that name (the default world is made first), or null.
qvWorld* qv_World_Find(const char* name);
qvWorld* qv_World_GetDefault();
qvWorld* qv_World_ListHead();
void qv_World_AddLights(qvWorld* world, QV::Lump* root);
void qv_World_AddCameras(qvWorld* world, QV::Lump* root);
void qv_LightShadowSet_Remove(qvWorld* world, QV::Lump* lump);
void qv_World_RemoveCamera(qvWorld* world, QV::Lump* lump);
void qv_Lump_ReleaseLightShadowMaps(QV::Lump* root);
void qv_World_Prepare(qvWorld* world);
// The stamp of the latest preparation and the world it prepared.
uint32_t qv_World_PassStamp();
qvWorld* qv_World_BeingPrepared();
// The light set's fill: the light code installs its own order (null: keep preparation order).
void qv_World_SetLightSort(void (*sort)(std::vector<QV::SceneLight*>& lights));
