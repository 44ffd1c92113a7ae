/*
 * Keeps one shared settings object with the four vertex buffers of the blur, and turns tint and
 * blur width into the form that drawing needs. Settings may arrive before the buffers exist:
 * qv_Display_SetGamma then only stores them, and qv_DynamicGamma_Create applies them later. Both
 * end in the same quad rebuild and tint packing. The frame step uses the same object but touches
 * no buffer.
 */
#include "engine/render/DynamicGamma.h"

#include "engine/render/Display.h"
#include "engine/render/RenderLock.h"
#include "engine/render/StateCache.h"
#include "engine/render/VertexFormat.h"
#include "engine/system/Log.h"

#include <cstring>

using namespace QV;

bool qvDynamicGammaEnabled = false;

namespace {
constexpr qvVertexFormat GAMMA_FORMAT = 0x10001; // pre-transformed position, eight sets
// Three position floats and eight coordinate pairs: 3 + 8 * 2 = 19. The quad builder steps by this
// count while the buffers are sized by the format's stride, so the two must agree.
constexpr int GAMMA_FLOATS = 19;
} // namespace

qvDynamicGamma& qv_DynamicGamma()
{
    static qvDynamicGamma gamma;
    return gamma;
}

// Scales the low three bytes and drops the top one. Tint 0xFFFFFFFF at intensity 0.7 gives 178.5 a
// byte, cut to 178, so the result is 0x00B2B2B2.
uint32_t qv_DynamicGamma_PackTint(uint32_t tint, float intensity)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const float v = float(tint >> shift & 0xFF) / 255.0f * intensity * 255.0f;
        // Clamped before the cast, since converting an out-of-range float to an unsigned integer
        // is undefined.
        const uint32_t byte = v <= 0.0f ? 0u : v >= 255.0f ? 255u
                                                           : uint32_t(v);
        out |= byte << shift;
    }
    return out;
}

void qv_DynamicGamma_BuildBlurQuad(float* out, bool horizontal, int width, int height, float blurWidth)
{
    static const float corners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    static const float uvs[4][2] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
    static const float taps[8] = {-4, -3, -2, -1, 1, 2, 3, 4};
    // A zero size would divide by zero: treat it as one pixel.
    const float w = float(width > 0 ? width : 1), h = float(height > 0 ? height : 1);
    for (int k = 0; k < 4; ++k) {
        float* v = out + k * GAMMA_FLOATS;
        v[0] = corners[k][0], v[1] = corners[k][1], v[2] = 0.0f;
        // Half a texel is added on both axes, then the taps spread along one. At width 640 and
        // blur width 1 the first tap lies 4 / 640 = 0.00625 before u.
        const float u = uvs[k][0] + 0.5f / w, t = uvs[k][1] + 0.5f / h;
        for (int s = 0; s < 8; ++s) {
            v[3 + s * 2] = horizontal ? u + taps[s] * blurWidth / w : u;
            v[4 + s * 2] = horizontal ? t : t + taps[s] * blurWidth / h;
        }
    }
}

void qv_DynamicGamma_UpdateQuads(int fullWidth, int fullHeight, int halfWidth, int halfHeight)
{
    qvDynamicGamma& g = qv_DynamicGamma();
    if (!g.created) return;
    GfxLockGuard lock;
    const int sizes[4][2] = {{fullWidth, fullHeight}, {fullWidth, fullHeight}, {halfWidth, halfHeight}, {halfWidth, halfHeight}};
    for (int i = 0; i < 4; ++i) {
        qvGammaQuad& q = g.quads[i];
        if (!q.buffer) continue;
        void* bits = nullptr;
        if (q.buffer->Lock(0, 0, &bits, 0) != GFX_OK) continue;
        q.locked = true;
        qv_DynamicGamma_BuildBlurQuad(static_cast<float*>(bits), i % 2 == 0, sizes[i][0], sizes[i][1], g.blurWidth);
        q.buffer->Unlock();
        q.locked = false;
    }
}

void qv_DynamicGamma_Create()
{
    qvDynamicGamma& g = qv_DynamicGamma();
    GfxDevice* device = qv_Gfx_Device();
    if (!qvDynamicGammaEnabled || !device || device->caps().maxSimultaneousTextures < 4) return;
    GfxLockGuard lock;
    g.halfWidth = qv_Display_Width() / 2;
    g.halfHeight = qv_Display_Height() / 2;
    // Must be set before the rebuild below, which returns at once while it is clear.
    g.created = true;
    for (qvGammaQuad& q : g.quads) {
        q.stride = qv_VertexFormat_Stride(GAMMA_FORMAT);
        q.fvf = qv_VertexFormat_FVF(GAMMA_FORMAT);
        q.declaration = qv_GetVertexDeclaration(GAMMA_FORMAT);
        q.buffer = device->CreateVertexBuffer(uint32_t(q.stride * 4), USAGE_WRITEONLY, POOL_MANAGED);
    }
    qv_DynamicGamma_UpdateQuads(qv_Display_Width(), qv_Display_Height(), g.halfWidth, g.halfHeight);
    g.packedTint = qv_DynamicGamma_PackTint(g.tint, g.intensity);
}

void qv_DynamicGamma_Release()
{
    GfxLockGuard lock;
    qvDynamicGamma& g = qv_DynamicGamma();
    // Only the quads and the created flag are reset; tint, widths, phase and counter stay for the
    // next create.
    for (qvGammaQuad& q : g.quads) q = {};
    g.created = false;
}

void qv_Display_SetGamma(uint32_t tint, float intensity, float blurWidth, float fourth)
{
    qvDynamicGamma& g = qv_DynamicGamma();
    g.tint = tint, g.intensity = intensity, g.blurWidth = blurWidth, g.fourth = fourth;
    qv_DynamicGamma_UpdateQuads(qv_Display_Width(), qv_Display_Height(), qv_Display_Width() / 2, qv_Display_Height() / 2);
    g.packedTint = qv_DynamicGamma_PackTint(tint, intensity);
}

int qv_DynamicGamma_FrameStep(int value)
{
    qvDynamicGamma& g = qv_DynamicGamma();
    if (!qvDynamicGammaEnabled || !g.created) return value;
    switch (g.phase) {
    case 0: g.phase = 1; return 0;
    case 1: {
        // The value from before the step is returned. With a limit of 2, successive calls from
        // phase 0 give 0, 0, 1, 2, 0, and then the cycle repeats.
        const int counter = g.frameCounter;
        if (counter == g.frameLimit) {
            g.phase = 2;
            g.frameCounter = 0;
        } else {
            ++g.frameCounter;
        }
        return counter;
    }
    default: g.phase = 0; return 0;
    }
}

bool qv_DynamicGamma_Stop()
{
    if (!qv_DynamicGamma().created) {
        qv_DebugPrintf("Dynamic gamma not started!\n");
        return false;
    }
    qv_DynamicGamma_Release();
    qvDynamicGammaEnabled = false;
    return true;
}
