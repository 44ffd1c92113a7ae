// The effect pool's shared parameters: the values that effect files declare `shared` (the view
// and projection matrices, screen size, fog, ambient colour, dynamic gamma and the rest), set once
// here and seen by every effect material. The set of parameters lives in the shared-parameter
// block, which exists only between qv_Effect_CreateSharedParameters and qv_Effect_Shutdown; while
// it does not exist every setter does nothing, and effect materials are not drawn. This module
// also answers the value parser's type kind of an effect parameter. Main thread, under the render
// lock like the effects themselves.
#pragma once

#include "engine/render/GfxDevice.h"

#include <cstdint>

// Effect parameter types, in the effect compiler's numbering; every other value is unsupported.
enum qvEffectParamType : uint32_t {
    QV_EPT_VOID = 0,
    QV_EPT_BOOL = 1,
    QV_EPT_INT = 2,
    QV_EPT_FLOAT = 3,
    QV_EPT_STRING = 4,
    QV_EPT_TEXTURE = 5,
    QV_EPT_TEXTURE1D = 6,
    QV_EPT_TEXTURE2D = 7,
    QV_EPT_TEXTURE3D = 8,
    QV_EPT_TEXTURECUBE = 9,
    QV_EPT_SAMPLER = 10,
    QV_EPT_SAMPLER1D = 11,
    QV_EPT_SAMPLER2D = 12,
    QV_EPT_SAMPLER3D = 13,
    QV_EPT_SAMPLERCUBE = 14,
    QV_EPT_PIXELSHADER = 15,
    QV_EPT_VERTEXSHADER = 16,
    QV_EPT_PIXELFRAGMENT = 17,
    QV_EPT_VERTEXFRAGMENT = 18,
    QV_EPT_UNSUPPORTED = 19,
};

// The type kind the value parser reads a parameter as: types 0 to 18 are themselves, any other 19.
qvEffectParamType qv_Effect_ParameterTypeKind(uint32_t type);

// ---- the shared-parameter block --------------------------------------------------------------
// Makes the block with every shared parameter at 0 (no texture bound); a second call keeps it.
void qv_Effect_CreateSharedParameters();
bool qv_Effect_HasSharedParameters();
// Releases the block (and anything else the pool holds).
void qv_Effect_Shutdown();

// A shared parameter's values (16 floats for a matrix, 4 per element of a vector array, one for a
// float or int), or none for an unknown name or without the block.
const float* qv_Effect_SharedValues(const char* name);
QV::GfxTexture* qv_Effect_SharedTexture(const char* name);
// Sets count floats of a float, int or vector parameter from its first element; false for an
// unknown or texture parameter, too many values, or without the block.
bool qv_Effect_SetShared(const char* name, const float* values, int count);
bool qv_Effect_SetSharedTexture(const char* name, QV::GfxTexture* texture);
// Before a device reset: every shared texture is unset.
void qv_Effect_UnsetSharedTextures();

// The setters the renderer calls (each does nothing without the block).
void qv_Effect_SetScreenWidth(float width);   // fScreenWidth, fScreenWidth_recip
void qv_Effect_SetScreenHeight(float height); // fScreenHeight, fScreenHeight_recip
void qv_Effect_SetFog(const float values[4], const float colour[4], bool enabled);
void qv_Effect_SetFogEnabled(bool enabled);
void qv_Effect_SetAmbient(const float rgb[3]);
// vecDynamicGamma = (1/a, 1/b, 1/c, d).
void qv_Effect_SetDynamicGamma(float a, float b, float c, float d);
// vecDynamicGamma back to (1, 1, 1, 0), as the dynamic gamma frame leaves it.
void qv_Effect_ResetDynamicGamma();
