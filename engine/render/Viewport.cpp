/*
 * Keeps the viewport list in index order and passes ambient colour and fog on to the shaders.
 * Creation allocates the record and its work blocks before linking it in; destruction releases the
 * images, detaches the job statuses and unlinks the record before freeing it. Rectangle changes go
 * through one helper that also recomputes the aspect, and a resize builds a new render target in
 * the stored format. Ambient colour and fog are shared by all viewports and go to the vertex
 * constants, the effect pool and the material draw state, so those copies must change together.
 */
#include "engine/render/Viewport.h"

#include "engine/render/EffectPool.h"
#include "engine/render/MaterialPass.h"
#include "engine/render/PostProcess.h"
#include "engine/render/RenderUtil.h"
#include "engine/render/StateCache.h"
#include "engine/render/VertexShaderTable.h"
#include "engine/system/Memory.h"

#include <algorithm>
#include <cmath>

namespace {

qvViewport* g_head = nullptr;
qvWorld* (*g_defaultWorld)() = nullptr;
qvImage* (*g_makeImage)(const char*, int, int, uint8_t, int, uint32_t) = nullptr;
float g_ambient[4] = {0, 0, 0, 1};
qvFogState g_fog;

qvImage* MakeImage(const char* name, int w, int h, uint8_t type, int sample, uint32_t usage)
{
    return g_makeImage ? g_makeImage(name, w, h, type, sample, usage) : qv_Image_Create(name, w, h, type, sample, usage);
}

void Insert(qvViewport* v)
{
    // The walk passes entries with an equal index too, so viewports sharing an index stay in
    // creation order. Holding the address of the link, not the node, makes insertion at the head
    // the same case as any other.
    qvViewport** link = &g_head;
    while (*link && (*link)->index <= v->index) link = &(*link)->next;
    v->next = *link;
    *link = v;
}

void Remove(qvViewport* v)
{
    // A viewport that is not on the list leaves the list unchanged.
    for (qvViewport** link = &g_head; *link; link = &(*link)->next)
        if (*link == v) {
            *link = v->next;
            v->next = nullptr;
            return;
        }
}

// Both rectangles and the aspect.
void StoreRect(qvViewport* v, int x, int y, int w, int h)
{
    v->x = x, v->y = y, v->width = w, v->height = h;
    v->reference[0] = 0, v->reference[1] = 0, v->reference[2] = w, v->reference[3] = h;
    qv_Viewport_UpdateAspect(v);
}

} // namespace

void qv_Viewport_SetDefaultWorld(qvWorld* (*defaultWorld)())
{
    g_defaultWorld = defaultWorld;
}

qvViewport* qv_Viewport_Create(int index, int width, int height)
{
    auto* v = new (std::nothrow) qvViewport();
    if (!v) return nullptr;
    v->index = index;
    v->clearWork = qv_Mem_Alloc(1036, 0);
    v->renderWork = qv_Mem_Alloc(276, 0);
    // Nothing is linked yet, so a failed allocation only has to undo the blocks and the record;
    // one of the two blocks may be null here.
    if (!v->clearWork || !v->renderWork) {
        qv_Mem_Free(v->clearWork);
        qv_Mem_Free(v->renderWork);
        delete v;
        return nullptr;
    }
    StoreRect(v, 0, 0, width, height);
    qv_Viewport_SetClipPlanes(v, 1.0f, 200.0f);
    v->world = g_defaultWorld ? g_defaultWorld() : nullptr;
    Insert(v);
    return v;
}

void qv_Viewport_Destroy(qvViewport* v)
{
    // Runs even for a null viewport, since it comes before the null test.
    qv_Render_NoteCapturedThingGone();
    if (!v) return;
    if (v->target) qv_Image_Release(v->target);
    if (v->second) qv_Image_Release(v->second);
    v->target = v->second = nullptr;
    // Tasks still queued for the viewport stop pointing at its blocks.
    qv_Jobs_DetachStatus(&v->clearStatus);
    qv_Jobs_DetachStatus(&v->renderStatus);
    // Unlinking must come before the delete, or the list would keep a pointer to freed memory.
    Remove(v);
    qv_Mem_Free(v->clearWork);
    qv_Mem_Free(v->renderWork);
    delete v;
}

qvViewport* qv_Viewport_ListHead()
{
    return g_head;
}

qvViewport* qv_Viewport_GetByIndex(int n)
{
    qvViewport* v = g_head;
    for (int i = 0; v && i < n; ++i) v = v->next;
    // A negative n skips the loop and would otherwise give the head, so it is turned into null
    // here; an n past the end has already run v to null.
    return n < 0 ? nullptr : v;
}

int qv_Viewport_Count()
{
    int n = 0;
    for (qvViewport* v = g_head; v; v = v->next) ++n;
    return n;
}

void qv_Viewport_SetClipPlanes(qvViewport* v, float nearPlane, float farPlane)
{
    // Written as a negated comparison so that a NaN plane is refused as well; the old planes and
    // factors then stay.
    if (!v || !(farPlane > nearPlane)) return;
    nearPlane = std::max(nearPlane, 0.001f);
    v->nearPlane = nearPlane, v->farPlane = farPlane;
    // For planes 1 and 200 the factors are 1/199 (about 0.00503) and 200/199 (about 1.00503). Both
    // depend on both planes, so they must be recomputed whenever either one changes.
    v->orthoDepthFactor = 1.0f / (farPlane - nearPlane);
    v->perspectiveDepthFactor = farPlane / (farPlane - nearPlane);
}

void qv_Viewport_UpdateAspect(qvViewport* v)
{
    if (!v) return;
    const float pixelAspect = qv_Display_Aspect().pixelAspect;
    const float factor = pixelAspect > 0.0f ? pixelAspect : 1.0f;
    // A 1280 x 720 rectangle with square pixels gives about 1.778. A height of zero or less gives
    // 1, which avoids the division.
    v->aspect = v->height > 0 ? float(v->width) / float(v->height) * factor : 1.0f;
}

void qv_Viewport_UpdateAspectAll()
{
    for (qvViewport* v = g_head; v; v = v->next) qv_Viewport_UpdateAspect(v);
}

void qv_Viewport_SetRect(qvViewport* v, int x, int y, int width, int height, bool resize)
{
    if (!v) return;
    StoreRect(v, x, y, width, height);
    // The target is resized only on request and only if there is one; otherwise its image keeps
    // its size while the rectangle changes.
    if (resize && v->target) qv_Viewport_ResizeRenderTarget(v, width, height);
}

void qv_Viewport_ScaleAll(float sx, float sy)
{
    for (qvViewport* v = g_head; v; v = v->next) {
        // Sizes are cut to whole pixels, so a width of 101 scaled by 0.5 becomes 50. The result is
        // the base of the next call, so repeated scaling adds up its rounding. The origin goes
        // back to 0, 0.
        const int w = int(float(v->width) * sx), h = int(float(v->height) * sy);
        StoreRect(v, 0, 0, w, h);
        if (v->target) qv_Viewport_ResizeRenderTarget(v, w, h);
    }
}

void qv_Viewport_GetFrustumSize(const qvViewport* v, float distance, float* width, float* height)
{
    if (!v) return;
    if (distance == 0.0f) distance = v->nearPlane;
    // The tangent is that of half the horizontal angle: with tangent 1, distance 10 and aspect 2
    // the frustum is 20 wide and 10 high.
    const float w = 2.0f * v->tangent * distance;
    if (width) *width = w;
    if (height) *height = v->aspect != 0.0f ? w / v->aspect : w;
}

bool qv_Viewport_CreateRenderTarget(qvViewport* v, int width, int height, int format)
{
    if (!v || width <= 0 || height <= 0) return false;
    qvImage* colour = MakeImage("RenderToTexture", width, height, uint8_t(format), 0, QV_IMAGE_USE_TARGET);
    if (!colour) return false;
    // Both images must exist before the viewport is touched, so either failure leaves the old
    // target, flags and sizes in place.
    qvImage* depth = MakeImage("RTT depth", width, height, QV_IMAGE_D24, 0, 0x1000 | QV_IMAGE_USE_DEPTH);
    if (!depth) {
        qv_Image_Release(colour);
        return false;
    }
    if (v->target) qv_Image_Release(v->target);
    // A new target always puts the viewport in the early group and takes it out of the own-draw
    // ones, also when this is a resize.
    v->flags = (v->flags | QV_VIEWPORT_EARLY) & ~(QV_VIEWPORT_OWN_DRAW | QV_VIEWPORT_ALSO_DRAW);
    // The creation's reference becomes the viewport's; the depth image is drawn through the
    // depth cache of the image's size, so its own creation reference is dropped.
    v->target = colour;
    qv_Image_Release(depth);
    v->targetWidth = width, v->targetHeight = height, v->targetFormat = format;
    return true;
}

bool qv_Viewport_ResizeRenderTarget(qvViewport* v, int width, int height)
{
    // Only viewports drawn early or by their own callbacks can be resized; others get false and
    // keep their image.
    if (!v || !(v->flags & (QV_VIEWPORT_EARLY | QV_VIEWPORT_OWN_DRAW))) return false;
    // The old image stays until the new one exists: a failed creation keeps the old target.
    return qv_Viewport_CreateRenderTarget(v, width, height, v->targetFormat);
}

void qv_Viewport_SetImageMaker(qvImage* (*make)(const char*, int, int, uint8_t, int, uint32_t))
{
    g_makeImage = make;
}

bool qv_Viewport_ForEachInWorld(qvViewportRender render, qvWorld* world, qvViewportFilter filter)
{
    bool result = false;
    if (!filter) return false;
    for (qvViewport* v = g_head; v;) {
        // A callback may destroy its own viewport: the successor is read first.
        qvViewport* next = v->next;
        if (v->active && v->world == world && filter(v)) {
            // Phase 0 marks the call before rendering and phase 1 the one after. The viewport is
            // read again after the render call, so it must survive until its post-render call, and
            // the saved successor must survive all three callbacks.
            if (!v->preRender || v->preRender(v, 0)) {
                result = render ? render(v) : false;
                if (v->postRender && !(v->flags & QV_VIEWPORT_TO_IMAGE)) v->postRender(v, 1);
            }
        }
        v = next;
    }
    return result;
}

void qv_SetAmbientColour(uint32_t packed)
{
    const float k = 1.0f / 255.0f;
    // Unpacks red, green, blue and alpha into 0 to 1: 0xFF804020 gives about 0.502, 0.251, 0.125
    // and 1.
    g_ambient[0] = float((packed >> 16) & 0xFF) * k;
    g_ambient[1] = float((packed >> 8) & 0xFF) * k;
    g_ambient[2] = float(packed & 0xFF) * k;
    g_ambient[3] = float(packed >> 24) * k;
    qv_SetVertexShaderConstants(19, g_ambient, 1);
    qv_Effect_SetAmbient(g_ambient);
    std::copy(g_ambient, g_ambient + 4, qv_Material_DrawState().ambient);
}

const float* qv_AmbientColour()
{
    return g_ambient;
}

void qv_Viewport_SetupFog(const qvViewport* v)
{
    const bool fog = v && (v->flags & QV_VIEWPORT_FOG), alpha = v && (v->flags & QV_VIEWPORT_ALPHA_FOG);
    // With neither kind of fog wanted, or no viewport, the flags of an earlier viewport are
    // cleared so its fog does not carry over.
    if (!fog && !alpha) {
        qv_Viewport_ClearFog();
        return;
    }
    // The pass flags are part of the vertex-shader key, so fog must be set up before a draw
    // selects its shader.
    if (fog) qvRenderPassFlags |= 0x20, g_fog.fog = true;
    if (alpha) qvRenderPassFlags |= 0x10, g_fog.alphaFog = true;
    const float k = 1.0f / 255.0f;
    g_fog.colour[0] = float((v->fogColour >> 16) & 0xFF) * k;
    g_fog.colour[1] = float((v->fogColour >> 8) & 0xFF) * k;
    g_fog.colour[2] = float(v->fogColour & 0xFF) * k;
    g_fog.colour[3] = 0.0f;
    // The end is placed from the unclamped start, so it stays above the start it is paired with.
    const float end1 = std::max(v->fogEnd, v->fogStart + 0.1f), start1 = std::max(v->fogStart, 0.0f);
    const float end2 = std::max(v->fogEnd2, v->fogStart2 + 0.1f), start2 = std::max(v->fogStart2, 0.0f);
    // Each pair holds the reciprocal of the range, then the end. Start 10 and end 60 give 0.02 and
    // 60; start 10 and end 10 have the end moved to 10.1, which gives about 10 and 10.1.
    g_fog.values[0] = 1.0f / (end1 - start1);
    g_fog.values[1] = end1;
    g_fog.values[2] = 1.0f / (end2 - start2);
    g_fog.values[3] = end2;
    qv_SetVertexShaderConstants(25, g_fog.values, 1);
    qv_Effect_SetFog(g_fog.values, g_fog.colour, true);
    std::copy(g_fog.values, g_fog.values + 4, qv_Material_DrawState().fogValues);
    std::copy(g_fog.colour, g_fog.colour + 4, qv_Material_DrawState().fogColour);
    g_fog.valid = true;
}

void qv_Viewport_ClearFog()
{
    // Clears just the two fog bits and leaves the other pass flags. The last colour and values
    // stay stored, so readers must look at valid before using them.
    qvRenderPassFlags &= uint8_t(~0x30u);
    g_fog.fog = g_fog.alphaFog = g_fog.valid = false;
    qv_Effect_SetFogEnabled(false);
}

const qvFogState& qv_Fog()
{
    return g_fog;
}
