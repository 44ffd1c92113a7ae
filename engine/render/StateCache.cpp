/*
 * Stands between the renderer and the device and passes on a state, texture, shader or constant
 * when it differs from what was last sent. Two layers do the filtering: a shadow per single state,
 * and above it the last whole record applied, which spares comparing its states one by one. A
 * separate part interns descriptions into records with stable addresses, which the Apply functions
 * then take. Everything lives in globals without a lock, so callers must not enter from two
 * threads at once. After the device is changed directly, the matching shadows must be forgotten or
 * later sets may be wrongly skipped.
 */
#include "engine/render/StateCache.h"

#include "engine/render/ShadowSupport.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/Hash.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <map>
#include <memory>
#include <vector>

using namespace QV;

namespace {

// Fills the constant shadows on a reset, so that the next upload of a register compares as
// different unless it holds exactly these bits.
constexpr float FLT_SENTINEL = 3.4028235e38f;

// A shadow value with its own "sent" mark: no 32-bit value is free of meaning for every state
// (a stencil mask of all ones is common), so an unset entry is marked apart from its value.
struct Shadow {
    uint32_t value = 0;
    bool valid = false;
};

// What the device is believed to hold. The device, texture and shader pointers are plain
// addresses: the cache neither owns them nor keeps them alive.
struct Cache {
    GfxDevice* device = nullptr;
    Shadow render[QV_RENDER_STATE_COUNT];
    Shadow sampler[QV_SAMPLER_COUNT][QV_SAMPLER_STATE_COUNT];
    GfxTexture* texture[QV_SAMPLER_COUNT] = {};
    // Needed beside the pointer because null is a real binding: this tells "no texture bound" from
    // "not known".
    bool textureValid[QV_SAMPLER_COUNT] = {};
    // The records applied whole last, by value: an address could be freed and given to another.
    bool samplerRecordValid[QV_SAMPLER_COUNT] = {};
    qvSamplerRecord samplerRecord[QV_SAMPLER_COUNT];
    // Added to the stage by SetTexture, as samplerOffset is by ApplySamplerRecord.
    int textureOffset = 0;
    int samplerOffset = 0;
    GfxShader* vertexShader = nullptr;
    GfxShader* pixelShader = nullptr;
    // Streams this cache left unset: unsetting them again sends nothing. Any set of a buffer
    // through the cache, and every invalidation, makes the next unset reach the device.
    uint32_t streamsUnset = 0;
    bool vertexShaderValid = false;
    bool pixelShaderValid = false;
    // Index of the current vertex declaration; 0 means none is known. While fvfValid is true this
    // is 0, since setting either one forgets the other.
    int declaration = 0;
    bool fvfValid = false;
    uint32_t fvf = 0;
    // Each tells whether the record of the same name below still describes the device as a whole.
    bool outputValid = false, blendValid = false, depthValid = false;
    qvOutputStateRecord output;
    qvBlendRecord blend;
    qvDepthStencilState depth;
    bool srgbOverride = false;
    float ps[QV_PS_CONSTANT_COUNT][4];
    Shadow psBool[16];
};

// Constant-initialised: no guard on the hot paths.
Cache g_cache;

inline Cache& C()
{
    return g_cache;
}

// Costs little: the next record is compared state by state, and the single shadows still hold back
// what has not changed.
void ClearShortcuts()
{
    C().outputValid = C().blendValid = C().depthValid = false;
}

// Set-if-changed without touching the shortcuts: the record setters use it.
void SetRS(uint32_t state, uint32_t value)
{
    Cache& c = C();
    if (state >= QV_RENDER_STATE_COUNT) return;
    Shadow& s = c.render[state];
    if (s.valid && s.value == value) return;
    s.value = value;
    s.valid = true;
    // Without a device the value is only remembered. Setting a device later forgets it, so the
    // next set is sent.
    if (c.device) c.device->SetRenderState(state, value);
}

void SetSS(int stage, uint32_t state, uint32_t value)
{
    Cache& c = C();
    if (stage < 0 || stage >= QV_SAMPLER_COUNT || state >= QV_SAMPLER_STATE_COUNT) return;
    // Replaced before the comparison, so the shadow holds the value really sent and not the one
    // asked for.
    if (state == SAMP_SRGBTEXTURE && c.srgbOverride) value = 0;
    Shadow& s = c.sampler[stage][state];
    if (s.valid && s.value == value) return;
    s.value = value;
    s.valid = true;
    if (c.device) c.device->SetSamplerState(uint32_t(stage), state, value);
}

// Written as a subtraction so that first + count cannot overflow. With size 16 and first 14, a
// count of 2 passes and 3 fails; first equal to size passes with a count of 0.
bool RangeOk(int first, int count, int size)
{
    return first >= 0 && count >= 0 && first <= size && count <= size - first;
}

} // namespace

void qv_StateCache_ClearShortcuts()
{
    ClearShortcuts();
}

GfxDevice* qv_Gfx_Device()
{
    return C().device;
}

// Forgets everything even when the same device is set again, which makes the next set of each
// state reach it. Null is accepted: sets are then only remembered, and draws return an error.
void qv_Gfx_SetDevice(GfxDevice* device)
{
    C().device = device;
    qv_StateCache_Invalidate();
    qv_Display_ResetShadowSupport(); // a device is tested afresh
}

// Sends nothing; it only makes the cache distrust its shadows. The device, the stage offsets and
// the sRGB override are settings and not shadows, so they stay.
void qv_StateCache_Invalidate()
{
    Cache& c = C();
    for (Shadow& s : c.render) s = {};
    for (auto& stage : c.sampler)
        for (Shadow& s : stage) s = {};
    for (int i = 0; i < QV_SAMPLER_COUNT; ++i) {
        c.texture[i] = nullptr;
        c.textureValid[i] = false;
        c.samplerRecordValid[i] = false;
    }
    c.vertexShader = c.pixelShader = nullptr;
    c.vertexShaderValid = c.pixelShaderValid = false;
    c.declaration = 0;
    c.fvfValid = false;
    c.streamsUnset = 0;
    ClearShortcuts();
    qv_ResetConstantShadows();
}

// Floats have no valid mark of their own, so they take the sentinel, while the booleans use the
// mark in Shadow.
void qv_ResetConstantShadows()
{
    Cache& c = C();
    for (auto& r : QV::detail::g_vsConstantShadow) std::fill(r, r + 4, FLT_SENTINEL);
    for (auto& r : c.ps) std::fill(r, r + 4, FLT_SENTINEL);
    for (Shadow& s : c.psBool) s = {};
}

void qv_StateCache_SetRenderState(uint32_t state, uint32_t value)
{
    // A state set singly may belong to a record applied earlier; with the shortcut left standing,
    // applying that record again would be skipped and this value would stay.
    ClearShortcuts();
    SetRS(state, value);
}

// Reads the shadow and not the device. A result of 0 can mean the value 0, a state not set since
// the last invalidation, or a number out of range.
uint32_t qv_StateCache_GetRenderState(uint32_t state)
{
    if (state >= QV_RENDER_STATE_COUNT || !C().render[state].valid) return 0;
    return C().render[state].value;
}

void qv_StateCache_SetDepthState(bool enable, bool write, uint32_t func)
{
    qv_StateCache_SetRenderState(RS_ZENABLE, enable ? 1 : 0);
    qv_StateCache_SetRenderState(RS_ZWRITEENABLE, write ? 1 : 0);
    qv_StateCache_SetRenderState(RS_ZFUNC, func);
}

void qv_StateCache_SetBlendOps(uint32_t op, uint32_t src, uint32_t dest)
{
    // This value of op leaves all three blend states, and the shortcuts, as they are.
    if (op == 0x7FFFFFFF) return;
    qv_StateCache_SetRenderState(RS_SRCBLEND, src);
    qv_StateCache_SetRenderState(RS_BLENDOP, op);
    qv_StateCache_SetRenderState(RS_DESTBLEND, dest);
}

// Leaves the record's blend pointer to ApplyOutputRecord, which tracks blend with a shortcut of
// its own.
static void SetOutputState(const qvOutputStateRecord& r)
{
    SetRS(RS_ALPHATESTENABLE, r.alphaTest);
    SetRS(RS_ALPHAFUNC, r.alphaFunc);
    SetRS(RS_COLORWRITEENABLE, r.writeMask[0]);
    SetRS(RS_COLORWRITEENABLE1, r.writeMask[1]);
    SetRS(RS_COLORWRITEENABLE2, r.writeMask[2]);
    SetRS(RS_COLORWRITEENABLE3, r.writeMask[3]);
    SetRS(RS_ALPHABLENDENABLE, r.alphaBlend);
}

static void SetBlendState(const qvBlendRecord& b)
{
    SetRS(RS_SRCBLEND, b.srcBlend);
    SetRS(RS_DESTBLEND, b.destBlend);
    SetRS(RS_BLENDOP, b.blendOp);
    // -1 means the alpha channel follows the colour channels. The alpha states are still written,
    // so values from an earlier record do not linger in them.
    if (b.alphaBlendOp == -1) {
        SetRS(RS_SRCBLENDALPHA, b.srcBlend);
        SetRS(RS_DESTBLENDALPHA, b.destBlend);
        SetRS(RS_BLENDOPALPHA, b.blendOp);
    } else {
        SetRS(RS_SRCBLENDALPHA, b.alphaSrcBlend);
        SetRS(RS_DESTBLENDALPHA, b.alphaDestBlend);
        SetRS(RS_BLENDOPALPHA, uint32_t(b.alphaBlendOp));
    }
    SetRS(RS_SEPARATEALPHABLENDENABLE, b.separateAlpha);
}

// A null record changes nothing but the alpha reference.
void qv_StateCache_ApplyOutputRecord(const qvOutputStateRecord* record, uint32_t alphaRef)
{
    Cache& c = C();
    if (record && !(c.outputValid && c.output == *record)) {
        SetOutputState(*record);
        c.output = *record;
        c.outputValid = true;
    }
    if (record) {
        // A record without a blend part leaves the device's blend states alone and drops the blend
        // shortcut, so the next blend record is compared state by state.
        if (!record->blend) {
            c.blendValid = false;
        } else if (!(c.blendValid && c.blend == *record->blend)) {
            SetBlendState(*record->blend);
            c.blend = *record->blend;
            c.blendValid = true;
        }
    }
    // The reference value is not part of the record, so it is checked on every call, even when the
    // record was skipped.
    SetRS(RS_ALPHAREF, alphaRef);
}

// Works like the output record: an equal record is skipped as a whole, a null one is passed over,
// and the stencil reference is checked either way.
void qv_StateCache_ApplyDepthStencilRecord(const qvDepthStencilState* record, uint32_t stencilRef)
{
    Cache& c = C();
    if (record && !(c.depthValid && c.depth == *record)) {
        const qvDepthStencilState& r = *record;
        SetRS(RS_ZENABLE, r.depthEnable);
        SetRS(RS_ZWRITEENABLE, r.depthWrite);
        SetRS(RS_ZFUNC, r.depthFunc);
        SetRS(RS_STENCILENABLE, r.stencilEnable);
        SetRS(RS_STENCILWRITEMASK, r.stencilWriteMask);
        SetRS(RS_STENCILFAIL, r.stencilFail);
        SetRS(RS_STENCILZFAIL, r.stencilZFail);
        SetRS(RS_STENCILPASS, r.stencilPass);
        SetRS(RS_STENCILFUNC, r.stencilFunc);
        SetRS(RS_CCW_STENCILFAIL, r.ccwFail);
        SetRS(RS_CCW_STENCILZFAIL, r.ccwZFail);
        SetRS(RS_CCW_STENCILPASS, r.ccwPass);
        SetRS(RS_CCW_STENCILFUNC, r.ccwFunc);
        c.depth = *record;
        c.depthValid = true;
    }
    SetRS(RS_STENCILREF, stencilRef);
}

void qv_StateCache_SetSamplerValue(int stage, uint32_t state, uint32_t value)
{
    const int recordStage = stage + C().samplerOffset;
    if (recordStage >= 0 && recordStage < QV_SAMPLER_COUNT) C().samplerRecordValid[recordStage] = false;
    SetSS(stage, state, value);
}

// Takes the stage as given, without the sampler offset. The record's srgb field is not sent here,
// because sRGB reading is decided with each texture bind.
void qv_StateCache_SetSamplerState(int stage, const qvSamplerRecord& r)
{
    SetSS(stage, SAMP_BORDERCOLOR, r.borderColour);
    SetSS(stage, SAMP_ADDRESSU, r.addressU);
    SetSS(stage, SAMP_ADDRESSV, r.addressV);
    SetSS(stage, SAMP_ADDRESSW, r.addressW);
    SetSS(stage, SAMP_MINFILTER, r.minFilter);
    SetSS(stage, SAMP_MAGFILTER, r.magFilter);
    SetSS(stage, SAMP_MIPFILTER, r.mipFilter);
    // The cast keeps the bits of a negative bias: -1 is sent as 0xFFFFFFFF.
    SetSS(stage, SAMP_MIPMAPLODBIAS, uint32_t(r.mipBias));
    SetSS(stage, SAMP_MAXANISOTROPY, r.maxAnisotropy);
    SetSS(stage, SAMP_MAXMIPLEVEL, r.maxMipLevel);
}

void qv_StateCache_ApplySamplerRecord(int stage, const qvSamplerRecord* record)
{
    Cache& c = C();
    stage += c.samplerOffset;
    if (stage < 0 || stage >= QV_SAMPLER_COUNT) return;
    // Null leaves the sampler's states in place and only makes the next record be compared in
    // full.
    if (!record) {
        c.samplerRecordValid[stage] = false;
        return;
    }
    // Compared by content, so two records at different addresses with equal fields count as the
    // same.
    if (c.samplerRecordValid[stage] && c.samplerRecord[stage] == *record) return;
    qv_StateCache_SetSamplerState(stage, *record);
    c.samplerRecord[stage] = *record;
    c.samplerRecordValid[stage] = true;
}

void qv_StateCache_SetSamplerSRGB(int stage, bool on)
{
    SetSS(stage, SAMP_SRGBTEXTURE, on ? 1 : 0);
}

// The offset is added once here, and the device, the fetch switch and the sRGB state all get the
// shifted stage. The last two are refreshed even when the texture is already bound, since either
// may have changed since the last bind.
void qv_StateCache_SetTexture(int stage, GfxTexture* texture, bool srgb)
{
    Cache& c = C();
    stage += c.textureOffset;
    if (stage < 0 || stage >= QV_SAMPLER_COUNT) return;
    if (!c.textureValid[stage] || c.texture[stage] != texture) {
        c.texture[stage] = texture;
        c.textureValid[stage] = true;
        if (c.device) c.device->SetTexture(uint32_t(stage), texture);
    }
    qv_Display_DisableFetch4(stage);
    qv_StateCache_SetSamplerSRGB(stage, srgb && !c.srgbOverride);
}

// Takes the final stage, offset included. Null stands for an empty stage, an unknown one and a
// stage out of range alike.
GfxTexture* qv_StateCache_GetTexture(int stage)
{
    return stage >= 0 && stage < QV_SAMPLER_COUNT ? C().texture[stage] : nullptr;
}

// The first call after an invalidation reaches the device even with null, because the valid flag
// is tested along with the pointer.
void qv_StateCache_SetVertexShader(GfxShader* shader)
{
    Cache& c = C();
    if (c.vertexShaderValid && c.vertexShader == shader) return;
    c.vertexShader = shader;
    c.vertexShaderValid = true;
    if (c.device) c.device->SetVertexShader(shader);
}

void qv_StateCache_SetPixelShader(GfxShader* shader)
{
    Cache& c = C();
    if (c.pixelShaderValid && c.pixelShader == shader) return;
    c.pixelShader = shader;
    c.pixelShaderValid = true;
    if (c.device) c.device->SetPixelShader(shader);
}

GfxShader* qv_StateCache_CurrentVertexShader()
{
    return C().vertexShader;
}

GfxShader* qv_StateCache_CurrentPixelShader()
{
    return C().pixelShader;
}

void qv_StateCache_SetDeclarationObject(int index, GfxVertexDeclaration* declaration)
{
    Cache& c = C();
    // Index 0 marks a declaration without an identity, so it is sent each time; other indices are
    // skipped when already current.
    if (index != 0 && index == c.declaration) return;
    // A null declaration sends nothing and leaves no current index, so the next real one goes
    // through.
    c.declaration = declaration ? index : 0;
    c.fvfValid = false;
    if (c.device && declaration) c.device->SetVertexDeclaration(declaration);
}

int qv_StateCache_CurrentDeclaration()
{
    return C().declaration;
}

void qv_StateCache_SetFVF(uint32_t code)
{
    Cache& c = C();
    // A vertex format code replaces the declaration on the device, so the same declaration must be
    // sent again afterwards.
    c.declaration = 0;
    if (c.fvfValid && c.fvf == code) return;
    c.fvf = code;
    c.fvfValid = true;
    if (c.device) c.device->SetFVF(code);
}

void qv_StateCache_ForgetDeclaration()
{
    C().declaration = 0;
    C().fvfValid = false;
}

// For use after textures, the pixel shader and the vertex layout were changed without the cache.
// The shadows of single render and sampler states, the vertex shader and the constants are still
// believed, so those must not have been touched.
void qv_StateCache_ForgetStages()
{
    Cache& c = C();
    for (int i = 0; i < QV_SAMPLER_COUNT; ++i) {
        c.texture[i] = nullptr;
        c.textureValid[i] = false;
        c.samplerRecordValid[i] = false;
    }
    ClearShortcuts();
    c.pixelShader = nullptr;
    c.pixelShaderValid = false;
    qv_StateCache_ForgetDeclaration();
}

// Affects later calls only; nothing already bound is moved, and invalidation does not reset the
// offsets.
void qv_StateCache_SetStageOffsets(int textureOffset, int samplerOffset)
{
    C().textureOffset = textureOffset;
    C().samplerOffset = samplerOffset;
}

int qv_StateCache_SamplerOffset() { return C().samplerOffset; }

void qv_StateCache_SetSRGBOverride(bool on)
{
    // Sampler states already sent stay as they are; the override acts from the next sRGB set or
    // texture bind on.
    C().srgbOverride = on;
}

bool qv_StateCache_SRGBOverride()
{
    return C().srgbOverride;
}

int32_t qv_StateCache_Draw(uint32_t type, uint32_t firstVertex, uint32_t primitiveCount)
{
    GfxDevice* device = C().device;
    return device ? device->DrawPrimitive(type, firstVertex, primitiveCount) : GFX_ERR_INVALIDCALL;
}

// Only repeated unsetting is filtered; a real buffer is passed on every time. For stream 2, a
// successful unset sets bit 4 of the mask, a second unset returns at once, and binding a buffer
// clears the bit again.
int32_t qv_StateCache_SetStreamSource(uint32_t stream, GfxVertexBuffer* buffer, uint32_t offset, uint32_t stride)
{
    Cache& c = C();
    if (!c.device) return GFX_ERR_INVALIDCALL;
    // Streams from 32 up have no bit in the mask, so unsetting them always reaches the device.
    const uint32_t bit = stream < 32 ? 1u << stream : 0;
    if (!buffer && (c.streamsUnset & bit)) return GFX_OK;
    const int32_t result = c.device->SetStreamSource(stream, buffer, offset, stride);
    // A failed unset is not marked as done, so the next attempt is sent again.
    if (buffer || result != GFX_OK) c.streamsUnset &= ~bit;
    else c.streamsUnset |= bit;
    return result;
}

void qv_StateCache_SetIndices(GfxIndexBuffer* buffer)
{
    if (GfxDevice* device = C().device) device->SetIndices(buffer);
}

int32_t qv_DrawIndexedPrimitive(uint32_t type, uint32_t startIndex, uint32_t vertexCount, uint32_t primitiveCount)
{
    GfxDevice* device = C().device;
    return device ? device->DrawIndexedPrimitive(type, 0, 0, vertexCount, startIndex, primitiveCount) : GFX_ERR_INVALIDCALL;
}

int32_t qv_DrawIndexedTriangleList(uint32_t startIndex, uint32_t vertexCount, uint32_t primitiveCount)
{
    return qv_DrawIndexedPrimitive(PT_TRIANGLELIST, startIndex, vertexCount, primitiveCount);
}

// ---- constants --------------------------------------------------------------------------------

static int Upload(float (*shadow)[4], int size, int first, const float* values, int count, bool vertex)
{
    // Checked before anything is read, so a refused call leaves the shadow and the device
    // unchanged. A null pointer is accepted when count is 0.
    if (!RangeOk(first, count, size) || (count > 0 && !values)) return QV_ERR_PARAMETER_RANGE;
    if (count == 0) return 0;
    // Uploads are small and mostly unchanged: the bits of every register are compared without a
    // branch per register (bitwise, so a changed sign of zero or a NaN payload is sent too).
    __m128i diff = _mm_setzero_si128();
    // Rows of four floats lie one after another, so a run of registers is read as one flat array.
    const float* old = shadow[first];
    for (int i = 0; i < count * 4; i += 4)
        diff = _mm_or_si128(diff, _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(old + i)), _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + i))));
    // The mask has one bit per byte of diff that is zero; 0xFFFF means that all 16 are, so no
    // register changed. One changed register sends the whole range again.
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(diff, _mm_setzero_si128())) == 0xFFFF) return 0;
    // 16 bytes a register: four floats of four bytes.
    std::memcpy(shadow[first], values, size_t(count) * 16);
    GfxDevice* device = C().device;
    if (!device) return 0;
    if (vertex) device->SetVertexShaderConstantF(uint32_t(first), values, uint32_t(count));
    else device->SetPixelShaderConstantF(uint32_t(first), values, uint32_t(count));
    return 0;
}

// Starts as zeros and is filled with the sentinel when a device is set, so no upload is held back
// for matching the starting zeros.
float QV::detail::g_vsConstantShadow[QV_VS_CONSTANT_COUNT][4] = {};

int QV::detail::SendVertexShaderConstants(int first, const float* values, int count)
{
    return Upload(g_vsConstantShadow, QV_VS_CONSTANT_COUNT, first, values, count, true);
}

int qv_SetPixelShaderConstants(int first, const float* values, int count)
{
    return Upload(C().ps, QV_PS_CONSTANT_COUNT, first, values, count, false);
}

// The shadow carries a valid mark, so the first false after a reset is sent although it equals the
// cleared value.
int qv_SetPixelShaderBool(int index, bool value)
{
    if (index < 0 || index >= 16) return QV_ERR_PARAMETER_RANGE;
    Shadow& s = C().psBool[index];
    if (s.valid && s.value == uint32_t(value)) return 0;
    s.value = value;
    s.valid = true;
    const int v = value ? 1 : 0;
    if (C().device) C().device->SetPixelShaderConstantB(uint32_t(index), &v, 1);
    return 0;
}

// Points at four floats of the live shadow, which later uploads overwrite. After a reset they hold
// the sentinel until the register is set.
const float* qv_VertexShaderConstantShadow(int reg)
{
    return reg >= 0 && reg < QV_VS_CONSTANT_COUNT ? QV::detail::g_vsConstantShadow[reg] : nullptr;
}

// ---- interning --------------------------------------------------------------------------------

namespace {

// Squeezes a blend factor into 0-13, small enough for its five-bit field in the key. Values
// outside the known ones share code 0, so different records can get one key; Find tells them
// apart.
uint32_t BlendCode(uint32_t v)
{
    if (v >= 1 && v <= 11) return v;
    if (v == 14) return 12;
    if (v == 15) return 13;
    return 0;
}

// The parameter is 64 bits wide so that both the unsigned colour operation and the signed alpha
// one fit, and -1 falls to 0.
uint32_t OpCode(int64_t op)
{
    return op >= 1 && op <= 5 ? uint32_t(op) : 0;
}

// Hashes a record field by field, so no padding byte reaches a key.
struct FieldHash {
    uint32_t h = QV_FNV32_BASIS;
    void Bytes(const void* p, size_t n) { h = qv_Fnv1a_32(p, n, h); }
    void U8(uint8_t v) { Bytes(&v, 1); }
    void U32(uint32_t v)
    {
        // Split low byte first, so the key does not depend on the byte order of the machine.
        const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        Bytes(b, 4);
    }
    void F32(float f)
    {
        uint32_t v;
        // Hashes the bits of the float, so 0.0 and -0.0 give different keys.
        std::memcpy(&v, &f, 4);
        U32(v);
    }
};

uint32_t KeyOf(const qvDepthStencilDesc& d)
{
    FieldHash h;
    h.U8(d.depthEnable);
    for (uint32_t v : {d.depthFunc, d.depthWrite}) h.U32(v);
    h.U8(d.stencilEnable);
    for (uint32_t v : {d.stencilMask, d.stencilMask2, d.frontFail, d.frontZFail, d.frontPass, d.frontFunc, d.backFail, d.backZFail, d.backPass, d.backFunc}) h.U32(v);
    return h.h;
}

uint32_t KeyOf(const qvSamplerDesc& d)
{
    FieldHash h;
    for (uint32_t v : {d.addressU, d.addressV, d.addressW, d.minFilter, d.magFilter, d.mipFilter}) h.U32(v);
    h.F32(d.mipBias);
    h.U32(d.maxAnisotropy);
    h.U32(d.unused);
    for (float f : d.border) h.F32(f);
    h.F32(d.minLod);
    h.F32(d.maxLod);
    h.U8(d.srgb);
    return h.h;
}

uint32_t KeyOf(const qvOutputStateDesc& d)
{
    FieldHash h;
    h.U8(d.hasBlend);
    // The blend part enters through its own packed key, and only when it is in use.
    if (d.hasBlend) h.U32(qv_BlendRecord_Key(d.blend));
    h.U8(d.alphaTest);
    h.U32(d.alphaFunc);
    for (uint32_t m : d.writeMask) h.U32(m);
    h.U8(d.alphaBlend);
    return h.h;
}

// One ordered map per record kind; a key shared by two different descriptions keeps both (the
// description is compared, so a hash collision can never hand out the wrong record).
template <class Desc, class Record>
struct Interned {
    struct Entry {
        Desc desc;
        // Held by pointer so that a record keeps its address while the vector around it grows;
        // callers hold on to that address.
        std::unique_ptr<Record> record;
    };
    std::map<uint32_t, std::vector<Entry>> map;
    // Returns the record of an equal description, or calls make to build one on a miss. For an
    // output state make interns a blend record too, which is harmless to bucket because that goes
    // into a different map.
    template <class Make>
    const Record* Find(uint32_t key, const Desc& desc, Make make)
    {
        std::vector<Entry>& bucket = map[key];
        for (const Entry& e : bucket)
            if (e.desc == desc) return e.record.get();
        bucket.push_back({desc, std::make_unique<Record>(make())});
        return bucket.back().record.get();
    }
    size_t Count() const
    {
        size_t n = 0;
        for (const auto& [key, bucket] : map) n += bucket.size();
        return n;
    }
};

struct Interning {
    Interned<qvBlendRecord, qvBlendRecord> blend;
    Interned<qvDepthStencilDesc, qvDepthStencilState> depth;
    Interned<qvSamplerDesc, qvSamplerRecord> sampler;
    Interned<qvOutputStateDesc, qvOutputStateRecord> output;
};

Interning& I()
{
    static Interning interning;
    return interning;
}

// Packs alpha into the top byte, then the first three components in order. {1, 0.5, 0, 1} gives
// 255, 128, 0 and alpha 255, so 0xFFFF8000.
uint32_t PackBorder(const float* c)
{
    auto byte = [](float v) -> uint32_t {
        // Written as a negation so that NaN, which fails every comparison, becomes 0 and never
        // reaches the cast.
        if (!(v > 0.0f)) return 0;
        if (v >= 1.0f) return 255;
        return uint32_t(v * 255.0f + 0.5f);
    };
    return byte(c[3]) << 24 | byte(c[0]) << 16 | byte(c[1]) << 8 | byte(c[2]);
}

} // namespace

uint32_t qv_BlendRecord_Key(const qvBlendRecord& b)
{
    // Source 5, destination 6 and operation 1, with the alpha fields coded 0 and no separate
    // alpha, give 5 + 6 * 32 + 1 * 1024 = 1221, or 0x4C5.
    return BlendCode(b.srcBlend) | BlendCode(b.destBlend) << 5 | OpCode(b.blendOp) << 10 | BlendCode(b.alphaSrcBlend) << 13 | BlendCode(b.alphaDestBlend) << 18 | OpCode(b.alphaBlendOp) << 23 | uint32_t(b.separateAlpha ? 1 : 0) << 31;
}

const qvBlendRecord* qv_Intern_Blend(const qvBlendRecord& record)
{
    return I().blend.Find(qv_BlendRecord_Key(record), record, [&] { return record; });
}

qvDepthStencilState qv_DepthStencil_FromDesc(const qvDepthStencilDesc& d)
{
    qvDepthStencilState s;
    s.depthEnable = d.depthEnable;
    s.depthFunc = d.depthFunc;
    // Only exactly 1 turns depth writing on; a value such as 2 becomes 0.
    s.depthWrite = d.depthWrite == 1 ? 1 : 0;
    s.stencilEnable = d.stencilEnable;
    s.stencilWriteMask = d.stencilMask;
    s.stencilFail = d.frontFail;
    s.stencilZFail = d.frontZFail;
    s.stencilPass = d.frontPass;
    s.stencilFunc = d.frontFunc;
    s.ccwFail = d.backFail;
    s.ccwZFail = d.backZFail;
    s.ccwPass = d.backPass;
    s.ccwFunc = d.backFunc;
    return s;
}

const qvDepthStencilState* qv_Intern_DepthStencil(const qvDepthStencilDesc& desc)
{
    return I().depth.Find(KeyOf(desc), desc, [&] { return qv_DepthStencil_FromDesc(desc); });
}

qvSamplerRecord qv_Sampler_FromDesc(const qvSamplerDesc& d, bool anisotropicAllowed)
{
    qvSamplerRecord r;
    r.borderColour = PackBorder(d.border);
    r.addressU = d.addressU;
    r.addressV = d.addressV;
    r.addressW = d.addressW;
    r.minFilter = d.minFilter == TEXF_ANISOTROPIC && !anisotropicAllowed ? TEXF_LINEAR : d.minFilter;
    r.magFilter = d.magFilter == TEXF_ANISOTROPIC && !anisotropicAllowed ? TEXF_LINEAR : d.magFilter;
    // The mip filter falls back to linear whether or not anisotropic filtering is allowed.
    r.mipFilter = d.mipFilter == TEXF_ANISOTROPIC ? TEXF_LINEAR : d.mipFilter;
    // NaN and infinity become 0 and the rest is clamped to what int32_t can hold, because casting
    // a float out of range is undefined. The fraction is cut off: 1.5 becomes 1 and -1.5 becomes
    // -1.
    r.mipBias = std::isfinite(d.mipBias) ? int32_t(std::clamp(d.mipBias, -1e9f, 1e9f)) : 0;
    r.maxAnisotropy = d.maxAnisotropy;
    // The lowest level of detail becomes a whole mip level: 2.7 gives 2, while negative values and
    // NaN give 0.
    r.maxMipLevel = d.minLod > 0.0f ? uint32_t(std::min(d.minLod, 65535.0f)) : 0;
    r.srgb = d.srgb;
    return r;
}

const qvSamplerRecord* qv_Intern_Sampler(const qvSamplerDesc& desc)
{
    // Matters only when a record is first made and is not part of the key: a description already
    // interned returns its record as it was built, until qv_Intern_Clear.
    const bool aniso = C().device ? C().device->caps().anisotropicFilter : true;
    return I().sampler.Find(KeyOf(desc), desc, [&] { return qv_Sampler_FromDesc(desc, aniso); });
}

const qvOutputStateRecord* qv_Intern_OutputState(const qvOutputStateDesc& desc)
{
    return I().output.Find(KeyOf(desc), desc, [&] {
        qvOutputStateRecord r;
        // Points at the shared blend record, or is null, which ApplyOutputRecord takes as "leave
        // blending alone".
        r.blend = desc.hasBlend ? qv_Intern_Blend(desc.blend) : nullptr;
        r.alphaTest = desc.alphaTest;
        r.alphaFunc = desc.alphaFunc;
        std::copy(desc.writeMask, desc.writeMask + 4, r.writeMask);
        r.alphaBlend = desc.alphaBlend;
        return r;
    });
}

size_t qv_Intern_Count()
{
    return I().blend.Count() + I().depth.Count() + I().sampler.Count() + I().output.Count();
}

// Frees every record, so pointers returned by the qv_Intern functions before this call must no
// longer be used.
void qv_Intern_Clear()
{
    I().blend.map.clear();
    I().depth.map.clear();
    I().sampler.map.clear();
    I().output.map.clear();
    // The output record remembered by the cache holds a pointer to a blend record freed above;
    // without this it could match a new record at a reused address.
    ClearShortcuts();
}
