// The dynamic gamma screen effect's geometry and settings: four full-screen quads (horizontal and
// vertical, at full and half size) whose eight texture coordinate sets carry the taps of the
// eight-tap blur shaders, rebuilt when the settings or the screen size change, and the tint
// scaled by the intensity. The settings survive a device reset and are applied by the next create.
// The effect counts as started while its quads exist; its frame step runs a three-phase cycle
// (0: start, 1: count frames up to the limit, 2: rest) that the post effect reads each frame.
#pragma once

#include "engine/render/GfxDevice.h"

#include <cstdint>

// Set by the scene code; qv_DynamicGamma_Create does nothing while it is clear.
extern bool qvDynamicGammaEnabled;

struct qvGammaQuad {
    QV::GfxVertexBufferPtr buffer;
    int stride = 0;
    uint32_t fvf = 0;
    int declaration = 0;
    bool locked = false;
};

struct qvDynamicGamma {
    uint32_t tint = 0xFFFFFFFF;
    float intensity = 0.7f;
    float blurWidth = 1.0f;
    float fourth = 2.0f;
    uint32_t packedTint = 0; // 0x00RRGGBB
    bool created = false;
    int halfWidth = 0, halfHeight = 0;
    qvGammaQuad quads[4]; // horizontal full, vertical full, horizontal half, vertical half
    int phase = 0;        // 0, 1 or 2
    int frameCounter = 0;
    int frameLimit = 0;
};

qvDynamicGamma& qv_DynamicGamma();
void qv_DynamicGamma_Create();
void qv_DynamicGamma_Release();
void qv_Display_SetGamma(uint32_t tint, float intensity, float blurWidth, float fourth);
void qv_DynamicGamma_UpdateQuads(int fullWidth, int fullHeight, int halfWidth, int halfHeight);
// The 4 vertices (19 floats each: position and eight sets) of one blur quad.
void qv_DynamicGamma_BuildBlurQuad(float* vertices, bool horizontal, int width, int height, float blurWidth);
uint32_t qv_DynamicGamma_PackTint(uint32_t tint, float intensity);
// The value unchanged while the effect is off or not started; else phase 0 turns to 1 and gives
// 0, phase 1 gives the frame counter (which restarts at 0 in phase 2 once it has reached the
// limit, and counts up otherwise), phase 2 turns to 0 and gives 0.
int qv_DynamicGamma_FrameStep(int value);
// Releases the effect's buffers and switches it off; false, with "Dynamic gamma not started!" in
// the log, when it was not started.
bool qv_DynamicGamma_Stop();
