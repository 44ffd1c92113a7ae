// The device state cache: shadow copies of every render state, sampler state, bound texture,
// shader and declaration the renderer sends, so a value reaches the device only when it differs
// from what was sent last; the constant shadows of the vertex and pixel registers; the records
// (output, blend, depth-stencil, sampler) that are applied whole; and the interning caches that
// keep one copy of each distinct record. All renderer code that touches these states goes
// through here, under the render lock. After the device was reset or state was set behind the
// cache's back, qv_StateCache_Invalidate makes the next set of everything reach the device.
#pragma once

#include "engine/render/GfxDevice.h"

#include <cstdint>
#include <emmintrin.h>

namespace QV {

// ---- records applied whole --------------------------------------------------------------------
struct qvBlendRecord {
    uint32_t srcBlend = BLEND_SRCALPHA;
    uint32_t destBlend = BLEND_INVSRCALPHA;
    uint32_t blendOp = BLENDOP_ADD;
    uint32_t alphaSrcBlend = BLEND_SRCALPHA;
    uint32_t alphaDestBlend = BLEND_INVSRCALPHA;
    int32_t alphaBlendOp = -1; // -1: the alpha blend uses the colour factors and operation
    uint8_t separateAlpha = 0;
    bool operator==(const qvBlendRecord&) const = default;
};

struct qvOutputStateRecord {
    const qvBlendRecord* blend = nullptr;
    uint32_t reserved[3] = {};
    uint8_t alphaTest = 0;
    uint32_t alphaFunc = CMP_ALWAYS;
    uint32_t writeMask[4] = {0xF, 0xF, 0xF, 0xF};
    uint8_t alphaBlend = 0;
    bool operator==(const qvOutputStateRecord&) const = default;
};

struct qvDepthStencilState {
    uint8_t depthEnable = 1;
    uint32_t depthFunc = CMP_LESSEQUAL;
    uint8_t depthWrite = 1;
    uint8_t stencilEnable = 0;
    uint32_t stencilWriteMask = 0xFFFFFFFF;
    uint32_t stencilFail = STENCILOP_KEEP, stencilZFail = STENCILOP_KEEP, stencilPass = STENCILOP_KEEP, stencilFunc = CMP_ALWAYS;
    uint32_t ccwFail = STENCILOP_KEEP, ccwZFail = STENCILOP_KEEP, ccwPass = STENCILOP_KEEP, ccwFunc = CMP_ALWAYS;
    bool operator==(const qvDepthStencilState&) const = default;
};

struct qvSamplerRecord {
    uint32_t borderColour = 0xFFFFFFFF;
    uint32_t addressU = TADDRESS_WRAP, addressV = TADDRESS_WRAP, addressW = TADDRESS_WRAP;
    uint32_t minFilter = TEXF_LINEAR, magFilter = TEXF_LINEAR, mipFilter = TEXF_LINEAR;
    int32_t mipBias = 0;
    uint32_t maxAnisotropy = 4;
    uint32_t maxMipLevel = 0;
    uint8_t srgb = 0;
    bool operator==(const qvSamplerRecord&) const = default;
};

// ---- descriptions that callers fill and intern ---------------------------------------------------
struct qvDepthStencilDesc {
    uint8_t depthEnable = 1;
    uint32_t depthFunc = CMP_LESSEQUAL;
    uint32_t depthWrite = 1; // the record's depth write is on only for exactly 1
    uint8_t stencilEnable = 0;
    uint32_t stencilMask = 0xFFFFFFFF; // becomes the write mask
    uint32_t stencilMask2 = 0xFFFFFFFF;
    uint32_t frontFail = STENCILOP_KEEP, frontZFail = STENCILOP_KEEP, frontPass = STENCILOP_KEEP, frontFunc = CMP_ALWAYS;
    uint32_t backFail = STENCILOP_KEEP, backZFail = STENCILOP_KEEP, backPass = STENCILOP_KEEP, backFunc = CMP_ALWAYS;
    bool operator==(const qvDepthStencilDesc&) const = default;
};

struct qvSamplerDesc {
    uint32_t addressU = TADDRESS_WRAP, addressV = TADDRESS_WRAP, addressW = TADDRESS_WRAP;
    uint32_t minFilter = TEXF_LINEAR, magFilter = TEXF_LINEAR, mipFilter = TEXF_LINEAR;
    float mipBias = 0.0f;
    uint32_t maxAnisotropy = 4;
    uint32_t unused = 8;
    float border[4] = {1.0f, 1.0f, 1.0f, 1.0f}; // r, g, b, a
    float minLod = -3.4028235e38f;
    float maxLod = 3.4028235e38f;
    uint8_t srgb = 0;
    bool operator==(const qvSamplerDesc&) const = default;
};

struct qvOutputStateDesc {
    bool hasBlend = false;
    qvBlendRecord blend;
    uint8_t alphaTest = 0;
    uint32_t alphaFunc = CMP_ALWAYS;
    uint32_t writeMask[4] = {0xF, 0xF, 0xF, 0xF};
    uint8_t alphaBlend = 0;
    bool operator==(const qvOutputStateDesc&) const = default;
};

} // namespace QV

// ---- the device the cache talks to ------------------------------------------------------------
// The current graphics device (none until the display creates one or a test installs one).
QV::GfxDevice* qv_Gfx_Device();
void qv_Gfx_SetDevice(QV::GfxDevice* device);

// ---- cache ------------------------------------------------------------------------------------
void qv_StateCache_Invalidate();
void qv_StateCache_SetRenderState(uint32_t state, uint32_t value);
uint32_t qv_StateCache_GetRenderState(uint32_t state); // the cached value (0 when unset)
void qv_StateCache_SetDepthState(bool enable, bool write, uint32_t func);
void qv_StateCache_SetBlendOps(uint32_t op, uint32_t src, uint32_t dest);
// A record applied whole is skipped when it equals the one applied last and no single state was
// set since. The cache keeps a copy of what it applied, not the address, so a record may live
// anywhere (interned, or filled by hand on the stack) and a freed one never hides its successor.
void qv_StateCache_ApplyOutputRecord(const QV::qvOutputStateRecord* record, uint32_t alphaRef);
void qv_StateCache_ApplyDepthStencilRecord(const QV::qvDepthStencilState* record, uint32_t stencilRef);
void qv_StateCache_SetSamplerValue(int stage, uint32_t state, uint32_t value);
void qv_StateCache_SetSamplerState(int stage, const QV::qvSamplerRecord& record);
void qv_StateCache_ApplySamplerRecord(int stage, const QV::qvSamplerRecord* record);
void qv_StateCache_SetSamplerSRGB(int stage, bool on);
// Binds a texture on a stage (stage offset applied; beyond 15 ignored) and its sRGB read state.
void qv_StateCache_SetTexture(int stage, QV::GfxTexture* texture, bool srgb);
QV::GfxTexture* qv_StateCache_GetTexture(int stage);
void qv_StateCache_SetVertexShader(QV::GfxShader* shader);
void qv_StateCache_SetPixelShader(QV::GfxShader* shader);
QV::GfxShader* qv_StateCache_CurrentVertexShader();
QV::GfxShader* qv_StateCache_CurrentPixelShader();
// The declaration index (0 none) with its device object; a fixed-function code forgets it.
void qv_StateCache_SetDeclarationObject(int index, QV::GfxVertexDeclaration* declaration);
int qv_StateCache_CurrentDeclaration();
void qv_StateCache_SetFVF(uint32_t code);
// A vertex stream; unsetting a stream the cache already left unset sends nothing.
int32_t qv_StateCache_SetStreamSource(uint32_t stream, QV::GfxVertexBuffer* buffer, uint32_t offset, uint32_t stride);
void qv_StateCache_ForgetDeclaration();
// The three shortcuts of the records applied whole (output, blend, depth) forgotten.
void qv_StateCache_ClearShortcuts();
void qv_StateCache_ForgetStages(); // cached textures, sampler records, shortcuts, pixel shader, declaration
void qv_StateCache_SetStageOffsets(int textureOffset, int samplerOffset);
int qv_StateCache_SamplerOffset(); // what the sampler calls add to their stage
// The global switch that forces every sampler's sRGB read off.
void qv_StateCache_SetSRGBOverride(bool on);
bool qv_StateCache_SRGBOverride();
// Draws without caching.
int32_t qv_StateCache_Draw(uint32_t type, uint32_t firstVertex, uint32_t primitiveCount);
// The index buffer of the following indexed draws. Passed on every time: a buffer is freed with
// its model, and a cached address could name the next one made there.
void qv_StateCache_SetIndices(QV::GfxIndexBuffer* buffer);
// Indexed draws from the bound index buffer with base vertex and minimum index 0: a triangle
// list, and primitives of any type.
int32_t qv_DrawIndexedTriangleList(uint32_t startIndex, uint32_t vertexCount, uint32_t primitiveCount);
int32_t qv_DrawIndexedPrimitive(uint32_t type, uint32_t startIndex, uint32_t vertexCount, uint32_t primitiveCount);

// ---- constant shadows -------------------------------------------------------------------------
constexpr int QV_VS_CONSTANT_COUNT = 256;
constexpr int QV_PS_CONSTANT_COUNT = 256;
// Sends count float4 registers from first when any differs from the shadow copy. Registers
// outside the register file are refused with error 21, and nothing is sent.
inline int qv_SetVertexShaderConstants(int first, const float* values, int count);
int qv_SetPixelShaderConstants(int first, const float* values, int count);
int qv_SetPixelShaderBool(int index, bool value);
const float* qv_VertexShaderConstantShadow(int reg);
void qv_ResetConstantShadows();

namespace QV::detail {
extern float g_vsConstantShadow[QV_VS_CONSTANT_COUNT][4];
int SendVertexShaderConstants(int first, const float* values, int count);
} // namespace QV::detail

// The common upload, unchanged registers, is answered at the call site: it is made many times a
// draw, and a call out costs as much as the comparison. The bits are compared, so a changed sign
// of zero or NaN payload is sent too.
inline int qv_SetVertexShaderConstants(int first, const float* values, int count)
{
    if (first >= 0 && count > 0 && count <= QV_VS_CONSTANT_COUNT - first && values) {
        const float* old = QV::detail::g_vsConstantShadow[first];
        __m128i diff = _mm_setzero_si128();
        for (int i = 0; i < count * 4; i += 4)
            diff = _mm_or_si128(diff, _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(old + i)), _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + i))));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(diff, _mm_setzero_si128())) == 0xFFFF) return 0;
    }
    return QV::detail::SendVertexShaderConstants(first, values, count);
}

// ---- interning --------------------------------------------------------------------------------
uint32_t qv_BlendRecord_Key(const QV::qvBlendRecord& record);
const QV::qvBlendRecord* qv_Intern_Blend(const QV::qvBlendRecord& record);
const QV::qvDepthStencilState* qv_Intern_DepthStencil(const QV::qvDepthStencilDesc& desc);
const QV::qvSamplerRecord* qv_Intern_Sampler(const QV::qvSamplerDesc& desc);
const QV::qvOutputStateRecord* qv_Intern_OutputState(const QV::qvOutputStateDesc& desc);
// The device-side copies the interning makes (exposed for tests and callers that fill by hand).
QV::qvDepthStencilState qv_DepthStencil_FromDesc(const QV::qvDepthStencilDesc& desc);
QV::qvSamplerRecord qv_Sampler_FromDesc(const QV::qvSamplerDesc& desc, bool anisotropicAllowed);
size_t qv_Intern_Count();
void qv_Intern_Clear();
