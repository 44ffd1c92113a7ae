/*
 * Opens and closes the drawing passes of a frame. A begin call binds colour targets with a depth
 * surface and returns a heap-allocated token, which goes to qv_Render_EndPass exactly once; that
 * call undoes the depth-pass states and frees it. Screen passes choose between the G-buffer and
 * the HDR target in BindScreenTargets, while passes into a hardware shadow map borrow a cached
 * dummy colour target. Ending a pass leaves its targets bound, so the next pass has to bind its
 * own.
 */
#include "engine/render/RenderPass.h"

#include "engine/render/Display.h"
#include "engine/render/RenderTargets.h"
#include "engine/render/RenderUtil.h"
#include "engine/render/ShaderCache.h"
#include "engine/render/ShadowSupport.h"
#include "engine/render/StateCache.h"
#include "engine/render/VertexShaderTable.h"

#include <bit>
#include <vector>

namespace {

bool g_deferred = false;
bool g_gbufferBound = false;
qvRenderPassToken* g_currentToken = nullptr;
std::vector<qvImage*> g_dummies; // one reference each
float g_slopeBias = 2.0f;

// The setter drops the record shortcuts even for an unchanged value, so asking the cache first
// keeps them when nothing changes.
void SetState(uint32_t state, uint32_t value)
{
    if (qv_StateCache_GetRenderState(state) != value) qv_StateCache_SetRenderState(state, value);
}

void BindScreenTargets()
{
    qvImage* depth = qv_Render_ScreenDepth();
    qvImage* hdr = qv_Render_HDRTarget();
    QV::GfxSurface* depthSurface = depth ? depth->surface.get() : nullptr;
    if (g_deferred) {
        if (!qv_Render_GBuffer(0)) qv_Render_CreateGBuffer();
        // Existing images are packed to the front, so an empty slot leaves no gap: images in slots
        // 0, 1 and 2 give a count of 3. With no image at all the HDR target is bound below.
        qvImage* slots[4] = {};
        int count = 0;
        for (int i = 0; i < 4; ++i)
            if (qvImage* image = qv_Render_GBuffer(i)) slots[count++] = image;
        if (count > 0) {
            qv_Render_SetTargets(slots, count, depthSurface);
            g_gbufferBound = true;
        } else {
            g_gbufferBound = false;
        }
    } else {
        g_gbufferBound = false;
    }
    if (!g_gbufferBound && hdr) qv_Render_SetTargets(&hdr, 1, depthSurface);
    // Bit 0x08 mirrors g_gbufferBound and has to change together with it.
    if (g_gbufferBound)
        qvRenderPassFlags |= 0x08;
    else
        qvRenderPassFlags &= uint8_t(~0x08u);
}

} // namespace

// Only stores the switch; the bound targets change at the next screen pass.
void qv_Render_SetDeferredShading(bool on)
{
    g_deferred = on;
}

// Answers for the last screen binding. A pass into an image does not update it.
bool qv_Render_GBufferBound()
{
    return g_gbufferBound;
}

qvRenderPassToken* qv_Render_BeginOrdinaryViewport()
{
    BindScreenTargets();
    return new qvRenderPassToken();
}

qvRenderPassToken* qv_Render_BeginImageTarget(qvImage* image)
{
    if (image) {
        QV::GfxSurface* depth = qv_Render_DepthBufferFor(image->multisampleType, image->multisampleQuality, image->width, image->height);
        qv_Render_SetTargets(&image, 1, depth);
    } else {
        BindScreenTargets();
    }
    auto* token = new qvRenderPassToken();
    token->image = image;
    return token;
}

// The list keeps the reference, so callers must not release the result. Both sides have to fit: a
// cached 1024x1024 target serves 512x512, but 2048x512 makes a new one. A failed creation is not
// cached and is tried again next time.
qvImage* qv_Render_DummyTarget(int width, int height)
{
    if (width <= 0 || height <= 0) return nullptr;
    for (qvImage* d : g_dummies)
        if (d->width >= width && d->height >= height) return d;
    const uint8_t type = qv_Display_SupportsNullRenderTarget() ? uint8_t(QV_IMAGE_NULL) : uint8_t(QV_IMAGE_RGB565);
    qvImage* made = qv_Image_Create("RenderDummy", width, height, type, 0, QV_IMAGE_USE_TARGET);
    if (made) g_dummies.push_back(made);
    return made;
}

void qv_Render_ReleaseDummyTargets()
{
    for (qvImage* d : g_dummies) qv_Image_Release(d);
    g_dummies.clear();
}

void qv_Render_SetShadowSlopeBias(float bias)
{
    g_slopeBias = bias;
}

float qv_Render_ShadowSlopeBias()
{
    return g_slopeBias;
}

// With a null image no target is bound, yet the states, the flag and the token are still set up.
qvRenderPassToken* qv_Render_BeginDepthRendering(qvImage* image, float depthBias, float slopeScaledBias)
{
    qv_Display().lastMarker = "Depth Rendering";
    if (image && qv_Display_SupportsHardwareShadowMaps() != 0) {
        qvImage* dummy = qv_Render_DummyTarget(image->width, image->height);
        qv_Render_SetTargets(&dummy, 1, image->surface.get());
        qv_StateCache_SetRenderState(QV::RS_COLORWRITEENABLE, 0);
        // Render states are 32-bit words, so a float travels as its bit pattern: 2.0 is sent as
        // 0x40000000, not as the integer 2.
        SetState(QV::RS_DEPTHBIAS, std::bit_cast<uint32_t>(depthBias));
        SetState(QV::RS_SLOPESCALEDEPTHBIAS, std::bit_cast<uint32_t>(slopeScaledBias));
    } else if (image) {
        QV::GfxSurface* depth = qv_Render_DepthBufferFor(image->multisampleType, image->multisampleQuality, image->width, image->height);
        qv_Render_SetTargets(&image, 1, depth);
    }
    qvShaderFeatures &= uint16_t(~0x40u);
    SetState(QV::RS_ALPHABLENDENABLE, 0);
    SetState(QV::RS_SEPARATEALPHABLENDENABLE, 0);
    SetState(QV::RS_ZWRITEENABLE, 1);
    SetState(QV::RS_ZENABLE, 1);
    SetState(QV::RS_ZFUNC, QV::CMP_LESS);
    qvRenderPassFlags |= 0x80;
    auto* token = new qvRenderPassToken();
    token->image = image;
    token->debugEvent = true;
    return token;
}

void qv_Render_ResetDepthBias()
{
    if (qv_StateCache_GetRenderState(QV::RS_DEPTHBIAS) != 0) qv_StateCache_SetRenderState(QV::RS_DEPTHBIAS, 0);
    if (qv_StateCache_GetRenderState(QV::RS_SLOPESCALEDEPTHBIAS) != 0) qv_StateCache_SetRenderState(QV::RS_SLOPESCALEDEPTHBIAS, 0);
}

// Biases and colour writes are restored only for a depth image, the kind whose pass may have
// changed them. Blend and depth-test states stay as the pass left them.
void qv_Render_EndPass(qvRenderPassToken* token)
{
    if (!token) return;
    if (token->image && (token->image->flags3 & QV_IMG3_DEPTH)) {
        qv_Render_ResetDepthBias();
        // The depth-only pass switched colour writes off; the passes after it draw colour.
        if (qv_StateCache_GetRenderState(QV::RS_COLORWRITEENABLE) == 0) qv_StateCache_SetRenderState(QV::RS_COLORWRITEENABLE, 0xF);
    }
    qvRenderPassFlags &= uint8_t(~0x80u);
    if (token->debugEvent) qv_Display().lastMarker.clear();
    delete token;
}

void qv_Render_SetViewportRect(const qvViewportRect& r)
{
    QV::GfxDevice* device = qv_Gfx_Device();
    // An empty rectangle leaves the previous viewport in force.
    if (!device || r.width <= 0 || r.height <= 0) return;
    QV::qvDeviceViewport v;
    v.x = uint32_t(r.x > 0 ? r.x : 0), v.y = uint32_t(r.y > 0 ? r.y : 0);
    v.width = uint32_t(r.width), v.height = uint32_t(r.height);
    v.minZ = 0.0f, v.maxZ = 1.0f;
    device->SetViewport(v);
}

void qv_Render_Clear(bool colour, bool depth, const float rgba[4], float depthValue)
{
    QV::GfxDevice* device = qv_Gfx_Device();
    if (!device) return;
    uint32_t mask = colour ? uint32_t(QV::CLEAR_TARGET) : 0u;
    // Direct3D 9 rejects a whole clear that names a depth or stencil buffer that is not there, so
    // asking for one blindly would lose the colour clear too.
    if (depth && qv_Render_CurrentDepth()) {
        mask |= QV::CLEAR_ZBUFFER;
        if (qv_Display().depthHasStencil) mask |= QV::CLEAR_STENCIL;
    }
    if (!mask) return;
    qv_StateCache_ClearShortcuts();
    if (qv_StateCache_GetRenderState(QV::RS_ALPHATESTENABLE) != 0) qv_StateCache_SetRenderState(QV::RS_ALPHATESTENABLE, 0);
    const float none[4] = {0, 0, 0, 0};
    const float* c = rgba ? rgba : none;
    device->Clear(mask, qv_Colour_PackForClear(c[0], c[1], c[2], c[3]), depthValue, 0);
}

// Returned by reference so that a begin task can store the token and the end task can fetch it.
qvRenderPassToken*& qv_Render_CurrentPassToken()
{
    return g_currentToken;
}
