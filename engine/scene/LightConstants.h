// Lights as the vertex shaders see them: the frame's table of at most four packed lights, the
// per-lump light blocks loaded at a running constant register with their samplers (set on the
// device only when they change), the object-space light constants from c32 and the shadow
// matrices from c43, and the two shared vertex streams of random values made with the device.
// All device work takes the render lock.
#pragma once

#include "engine/maths/Matrix.h"
#include "engine/maths/Vector.h"
#include "engine/render/VertexShaderTable.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace QV {
class GfxVertexBuffer;
class Material;
class SceneLight;
} // namespace QV
struct qvWorld;

struct qvPackedLight {
    int kind = 0;     // light kind 1 -> 0, 0 -> 1, 2 -> 2, 4 -> 3
    qvV4 direction{}; // normalised world direction, inverse range
    qvV4 position{};  // world position, inverse range
    QV::SceneLight* light = nullptr;
};
struct qvLightTable {
    qvPackedLight lights[4];
    int count = 0;
};
qvLightTable& qv_Lights_Table();
void qv_World_PackLights(qvWorld* world);

// The light blocks of the first four lights at *constantRegister (advanced), binding shadow
// maps and projected textures from *sampler (advanced).
void qv_Lights_LoadConstants(const std::vector<QV::SceneLight*>& lights, int* sampler, int* constantRegister);
int qv_Lights_CountSamplers(const std::vector<QV::SceneLight*>& lights);
void qv_Lights_ResetSamplers();
constexpr uint32_t QV_SAMPLER_STATE_UNKNOWN = 0x12345675;
uint32_t qv_Lights_CachedSamplerState(int sampler, int state);

// ---- Lights of a material pass's draw ----------------------------------------------------------

// The light layout of a draw and the lights it took, in its order (the order the pixel shaders
// declare them and the light structures are written in).
struct qvDrawLights {
    qvLightLayout layout;
    std::vector<QV::SceneLight*> lights;
};
// Sorts the lights by their layout key (kind x 1024, +2 shadows, +4 a projected texture, +16 split
// shadow maps; ties by address) and takes at most four, skipping kinds other than 0, 1, 2 and 4
// and lights with more than 15 maps. Each taken light's flag byte: 0x80 shadows with every map
// present (its map count in bits 0-2), 0x40 a projected texture, 0x10 split maps.
void qv_LightLayout_Build(const std::vector<QV::SceneLight*>& lights, qvDrawLights& out);
// The light structures of the taken lights as pixel constants from *constantRegister (advanced):
// col (colour x intensity, inverse range), pos (point and spot: world position, position
// parameter), dir (directional and spot: world Z axis, direction parameter), shadow_info,
// split_planes (the first four splits) and gobo_info, each as the layout says; the shadow maps
// (four samplers for split maps) and the projected texture bound from *sampler (advanced) with the
// light's own samplers (a QV::Light's), else clamped, shadow maps filtered linearly for hardware
// shadow maps and by point otherwise; shadow maps are read with the four-sample fetch when the
// device has no D24S8 depth textures (ShadowSupport.h).
void qv_Lights_LoadPixelConstants(const std::vector<QV::SceneLight*>& lights, int* sampler, int* constantRegister);
// Installs the lights' code in the renderer: the pass light writer (a draw mode's light list is a
// qvDrawLights) and the vertex-light upload of the group draws: the object-space constants in
// the space of the context's world matrix (none without one), with the drawing material's flag
// word and its program record (under an effect there is none, so a material with flag 0x2
// uploads only the first light's direction).
void qv_Lights_UseWithRenderer();

// Whether the material's program record (the one its first pass drew with last) asks for lights
// one by one: its first requirement word's 0x8000 or its second word's 0x4. False without a record.
bool qv_Lights_PerLightProgram(const QV::Material* material);
// Whether that record's generated vertex shader lights the vertices itself (first word 0x2000 or
// 0x4000): it reads every light of the frame's table from c32 + 3i, so a draw with it needs them
// all, not only the first light's direction.
bool qv_Lights_VertexLitProgram(const QV::Material* material);
// perLightProgram: as qv_Lights_PerLightProgram; without it a material with flag 0x2 takes only
// the first light's direction.
void qv_Lights_SetObjectSpaceConstants(uint32_t materialFlags, bool perLightProgram, const qvM34& matrix);
void qv_Lights_SetShadowMatrices(const std::vector<QV::SceneLight*>& lights);
// The copies the renderer's light queries read.
const qvV4& qv_Lights_FirstObjectDirection();
const qvV4& qv_Lights_LastObjectVector(int light);

struct qvVertexStream {
    std::shared_ptr<QV::GfxVertexBuffer> buffer;
    int vertexCount = 0;
    uint32_t format = 0;
    int stride = 0;
    bool locked = false;
};
std::unique_ptr<qvVertexStream> qv_VertexStream_Create(int count, uint32_t format);
void qv_ReleaseUnderRenderLock(std::unique_ptr<qvVertexStream>& stream);
void qv_VertexStreams_CreateShared();
void qv_VertexStreams_ReleaseShared();
qvVertexStream* qv_VertexStreams_Shared(int which); // 0 or 1
