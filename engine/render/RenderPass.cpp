#include "engine/render/RenderPass.h"

#include "engine/render/Display.h"
#include "engine/render/RenderTargets.h"
#include "engine/render/RenderUtil.h"
#include "engine/render/StateCache.h"
#include "engine/render/VertexShaderTable.h"

namespace {

bool g_deferred = false;
bool g_gbufferBound = false;
qvRenderPassToken* g_currentToken = nullptr;

void BindScreenTargets()
{
    qvImage* depth = qv_Render_ScreenDepth();
    qvImage* hdr = qv_Render_HDRTarget();
    QV::GfxSurface* depthSurface = depth ? depth->surface.get() : nullptr;
    if (g_deferred) {
        if (!qv_Render_GBuffer(0)) qv_Render_CreateGBuffer();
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
    if (g_gbufferBound)
        qvRenderPassFlags |= 0x08;
    else
        qvRenderPassFlags &= uint8_t(~0x08u);
}

} // namespace

void qv_Render_SetDeferredShading(bool on)
{
    g_deferred = on;
}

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

void qv_Render_ResetDepthBias()
{
    if (qv_StateCache_GetRenderState(QV::RS_DEPTHBIAS) != 0) qv_StateCache_SetRenderState(QV::RS_DEPTHBIAS, 0);
    if (qv_StateCache_GetRenderState(QV::RS_SLOPESCALEDEPTHBIAS) != 0) qv_StateCache_SetRenderState(QV::RS_SLOPESCALEDEPTHBIAS, 0);
}

void qv_Render_EndPass(qvRenderPassToken* token)
{
    if (!token) return;
    if (token->image && (token->image->flags3 & QV_IMG3_DEPTH)) qv_Render_ResetDepthBias();
    qvRenderPassFlags &= uint8_t(~0x80u);
    if (token->debugEvent) qv_Display().lastMarker.clear();
    delete token;
}

void qv_Render_SetViewportRect(const qvViewportRect& r)
{
    QV::GfxDevice* device = qv_Gfx_Device();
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

qvRenderPassToken*& qv_Render_CurrentPassToken()
{
    return g_currentToken;
}
