// The dynamic gamma screen effect's geometry and settings: four full-screen quads (horizontal and
// vertical, at full and half size) whose eight texture coordinate sets carry the taps of the
// eight-tap blur shaders, rebuilt when the settings or the screen size change, and the tint
// scaled by the intensity. The settings survive a device reset and are applied by the next create.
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
};

qvDynamicGamma& qv_DynamicGamma();
void qv_DynamicGamma_Create();
void qv_DynamicGamma_Release();
void qv_Display_SetGamma(uint32_t tint, float intensity, float blurWidth, float fourth);
void qv_DynamicGamma_UpdateQuads(int fullWidth, int fullHeight, int halfWidth, int halfHeight);
// The 4 vertices (19 floats each: position and eight sets) of one blur quad.
void qv_DynamicGamma_BuildBlurQuad(float* vertices, bool horizontal, int width, int height, float blurWidth);
uint32_t qv_DynamicGamma_PackTint(uint32_t tint, float intensity);
