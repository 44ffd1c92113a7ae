// The small device services around creation and reset: the caps the renderer reads with the
// blend-mode table built from them, the usable size of the vertex-shader constant shadow, the
// saved back-buffer and depth surfaces, the statistics of the group draws, gamma access and the glow switch. The display runs the caps
// read and the shadow set-up at every creation and reset; everything runs under the render lock.
#pragma once

#include "engine/render/GfxDevice.h"
#include "engine/render/Image.h"
#include "engine/render/ModelGroup.h"
#include "engine/render/VertexFormat.h"

#include <cstdint>

struct qvBlendMode {
    uint32_t src = QV::BLEND_SRCALPHA;
    uint32_t op = QV::BLENDOP_ADD;
    uint32_t dest = QV::BLEND_INVSRCALPHA;
    bool operator==(const qvBlendMode&) const = default;
};
constexpr int QV_BLEND_MODE_COUNT = 10;

// Bits of the device-resource flags word.
enum : uint32_t { QV_DEVICE_SCENE_TARGETS = 0x1, // the chosen back-buffer size is kept
                  QV_DEVICE_DYNAMIC_GAMMA = 0x2 };

struct qvDeviceResources {
    QV::GfxSurfacePtr savedRenderTarget, savedDepthSurface;
    int primitivesDrawn = 0, verticesDrawn = 0;
    bool skipStrips = false, skipLists = false;
    uint32_t flags = 0;
    int maxLights = 28;
    int glowMode = 0;
    qvBlendMode blend[QV_BLEND_MODE_COUNT];
    int vsConstantCount = 0; // registers the bone lists may use
    bool vsShadowMade = false;
};
qvDeviceResources& qv_DeviceResources();

// Reads the device's caps into the display, builds the blend table, sets maxLights and the
// scene-targets bit.
void qv_Display_ReadCaps();
void qv_Display_BuildBlendTable(const QV::qvDeviceCaps& caps);
// Sets the source blend, operation and destination of a mode through the state cache.
void qv_Display_ApplyBlendMode(int mode);

// The vertex-shader constant shadow: its count is the caps' register count less 8 (247 without
// vertex-shader hardware). 21 for counts below 1 and from 76 to 136, which the bone lists cannot
// be laid out in; 0 when made or already there.
int qv_VSConstants_CreateShadow();
void qv_VSConstants_ClearShadow();
int qv_VSConstants_Release();

void qv_Display_FetchSavedSurfaces();
void qv_Display_ReleaseSavedSurfaces();

// Copies the current render target into the image's level 0, scaled with linear filtering; false
// without a target that can be read as a texture or without an image texture. The target stays
// bound.
bool qv_Display_CopyRenderTargetToImage(qvImage* image);

// The geometry of a model group (ModelGroup.h): the strip run unless skipStrips and the list run
// unless skipLists, each counting its primitives and vertices in the frame statistics; nothing
// without the compiled form's vertex buffer or a run's index buffer. The range, when it gives a
// count, narrows the vertices both runs reach. True when something was drawn.
bool qv_ModelGroup_Draw(qvModelGroup& group);
bool qv_ModelGroup_DrawStrip(qvModelGroup& group);
bool qv_ModelGroup_DrawList(qvModelGroup& group);

// A range of a dynamic vertex-buffer block drawn on its own: the poly-lines' draw callback.
struct qvVertexRange {
    qvDynamicVB* block = nullptr;
    int firstVertex = 0;
    int primitives = 0;
    uint32_t type = QV::PT_TRIANGLESTRIP;
    int declaration = 0; // 0: the cached declaration is forgotten
};
// Unlocks a block still locked, then draws the range (nothing for no primitives).
void qv_VertexRange_Draw(qvVertexRange& range);

void qv_Display_GetGamma(uint32_t* colour, float* scale, float* multiplier, float* deviation);
bool qv_Render_IsGlowOn();
void qv_Render_GlowOn();
void qv_Render_GlowOff();
