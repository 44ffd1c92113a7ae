/*
 * Keeps one shared record of device-dependent state, and draws model groups and vertex ranges with
 * it. The display reads the caps here first, which fills the blend table that later mode changes
 * index. A device reset needs the saved surfaces dropped beforehand and fetched again afterwards,
 * while the constant shadow stays made and is only marked unknown. The group draws go through the
 * state cache for indices and declarations, take the render lock and add to the statistics in the
 * same record.
 */
#include "engine/render/DeviceResources.h"

#include "engine/render/Display.h"
#include "engine/render/DynamicGamma.h"
#include "engine/render/RenderLock.h"
#include "engine/render/RenderTargets.h"
#include "engine/render/StateCache.h"
#include "engine/system/ErrorCodes.h"

#include <cfloat>

using namespace QV;

namespace {

// A blend factor's bit in the caps' blend words.
constexpr uint32_t Cap(uint32_t factor)
{
    // Factors count from 1, so factor 1 is bit 0 and factor 5 is 1 << 4 = 0x10. A factor of 0 has
    // no bit and must not be passed.
    return 1u << (factor - 1);
}

// The primitiveMiscCaps bit asked for before reverse subtraction is chosen; without it the table
// holds additive operations alone.
constexpr uint32_t MISC_BLENDOP = 0x800;

} // namespace

qvDeviceResources& qv_DeviceResources()
{
    static qvDeviceResources resources;
    return resources;
}

void qv_Display_BuildBlendTable(const qvDeviceCaps& caps)
{
    qvBlendMode* t = qv_DeviceResources().blend;
    auto src = [&](uint32_t f) { return (caps.srcBlendCaps & Cap(f)) != 0; };
    auto dst = [&](uint32_t f) { return (caps.destBlendCaps & Cap(f)) != 0; };
    const qvBlendMode normal{BLEND_SRCALPHA, BLENDOP_ADD, BLEND_INVSRCALPHA};
    // Plain alpha blending doubles as the fallback for several later slots whose factors the
    // device lacks.
    t[0] = normal;
    if (src(BLEND_SRCALPHA) && dst(BLEND_ONE)) t[1] = {BLEND_SRCALPHA, BLENDOP_ADD, BLEND_ONE};
    else if (src(BLEND_ONE) && dst(BLEND_ONE)) t[1] = {BLEND_ONE, BLENDOP_ADD, BLEND_ONE};
    else t[1] = normal;
    qvBlendMode modulate = normal;
    // The first two pairs both give source times destination, so either will do. The third gives a
    // different mix and is tried only when neither product is offered.
    if (src(BLEND_DESTCOLOR) && dst(BLEND_ZERO)) modulate = {BLEND_DESTCOLOR, BLENDOP_ADD, BLEND_ZERO};
    else if (src(BLEND_ZERO) && dst(BLEND_SRCCOLOR)) modulate = {BLEND_ZERO, BLENDOP_ADD, BLEND_SRCCOLOR};
    else if (src(BLEND_SRCCOLOR) && dst(BLEND_INVSRCCOLOR)) modulate = {BLEND_SRCCOLOR, BLENDOP_ADD, BLEND_INVSRCCOLOR};
    t[2] = t[6] = modulate;
    const bool subtractSource = src(BLEND_ZERO) || src(BLEND_SRCCOLOR);
    // Reverse subtraction takes the source from the destination: with destination 0.8, source 0.5
    // and alpha 0.4 the result is 0.8 - 0.5 * 0.4 = 0.6.
    if (subtractSource && (caps.primitiveMiscCaps & MISC_BLENDOP) && dst(BLEND_ONE)) t[3] = {BLEND_SRCALPHA, BLENDOP_REVSUBTRACT, BLEND_ONE};
    else if (subtractSource && dst(BLEND_ONE)) t[3] = {BLEND_ZERO, BLENDOP_ADD, BLEND_INVSRCCOLOR};
    else t[3] = normal;
    t[4] = src(BLEND_ZERO) && dst(BLEND_INVSRCCOLOR) ? qvBlendMode{BLEND_ZERO, BLENDOP_ADD, BLEND_INVSRCCOLOR} : qvBlendMode{BLEND_ZERO, BLENDOP_ADD, BLEND_ZERO};
    t[5] = {BLEND_ONE, BLENDOP_ADD, BLEND_ONE};
    t[7] = normal;
    t[8] = {BLEND_ONE, BLENDOP_ADD, BLEND_ONE};
    t[9] = {BLEND_ONE, BLENDOP_ADD, BLEND_ZERO};
}

void qv_Display_ApplyBlendMode(int mode)
{
    // An unknown mode draws as mode 0 instead of indexing outside the table.
    if (mode < 0 || mode >= QV_BLEND_MODE_COUNT) mode = 0;
    const qvBlendMode& m = qv_DeviceResources().blend[mode];
    // The cache takes the operation first, unlike the order of the fields in qvBlendMode.
    qv_StateCache_SetBlendOps(m.op, m.src, m.dest);
}

void qv_Display_ReadCaps()
{
    qvDeviceResources& r = qv_DeviceResources();
    qvDisplay& d = qv_Display();
    if (d.device) {
        // The mode choice may have turned vertex processing to software for a known part.
        const uint32_t vertexVersion = d.caps.vertexShaderVersion;
        // Must be taken before the device's caps overwrite the stored ones; otherwise a version of
        // 0 would be lost and the hardware's own version would come back.
        const bool software = vertexVersion == 0;
        d.caps = d.device->caps();
        if (software) d.caps.vertexShaderVersion = 0;
    }
    qv_Display_BuildBlendTable(d.caps);
    // Counts from 1 to 28 are kept, and anything else becomes 28: 8 stays 8, while 0 and 40 both
    // give 28.
    r.maxLights = d.caps.maxActiveLights >= 1 && d.caps.maxActiveLights <= 28 ? d.caps.maxActiveLights : 28;
    // Set on every read, so a caller that wants the bit off has to clear it afterwards, as
    // qv_Display_CreateDevice does for a window-sized back buffer.
    r.flags |= QV_DEVICE_SCENE_TARGETS;
}

int qv_VSConstants_CreateShadow()
{
    qvDeviceResources& r = qv_DeviceResources();
    if (r.vsShadowMade) {
        // The shadow survives a reset: the device's registers are unknown again.
        qv_VSConstants_ClearShadow();
        return 0;
    }
    const qvDeviceCaps& caps = qv_Display().caps;
    // With 256 registers the count is 248; below shader version 1.0 the caps' register count is
    // not consulted.
    const int count = caps.vertexShaderVersion < 0x0100 ? 247 : caps.maxVertexShaderConst - 8;
    if (count < 1) {
        r.vsConstantCount = 0;
        return QV_ERR_PARAMETER_RANGE;
    }
    // The bone lists are laid out in pairs of registers above a fixed block of 77: between 76 and
    // 136 registers there is room for a part of the list but not for a whole skeleton's.
    const int pairs = (count - 77) / 2;
    // The division truncates toward zero, which sets the limits: 76 gives -1 / 2 = 0 and is
    // refused, 75 gives -1 and passes, 136 gives 29 and is refused, 137 gives 30 and passes.
    if (pairs >= 0 && pairs <= 29) return QV_ERR_PARAMETER_RANGE;
    r.vsConstantCount = count;
    r.vsShadowMade = true;
    qv_ResetConstantShadows();
    return 0;
}

void qv_VSConstants_ClearShadow()
{
    // Every register counts as unknown, so the next upload of any value reaches the device: a
    // reset device need not hold zeros, and a zeroed shadow would hide an upload of zeros.
    if (qv_DeviceResources().vsShadowMade) qv_ResetConstantShadows();
}

int qv_VSConstants_Release()
{
    // Clearing the flag makes the next qv_VSConstants_CreateShadow work out the count again from
    // the caps, and turns qv_VSConstants_ClearShadow into a no-op until then.
    qvDeviceResources& r = qv_DeviceResources();
    r.vsShadowMade = false;
    r.vsConstantCount = 0;
    return 0;
}

void qv_Display_FetchSavedSurfaces()
{
    qvDeviceResources& r = qv_DeviceResources();
    GfxDevice* device = qv_Display().device;
    if (!device) return;
    GfxLockGuard lock;
    // Only an empty holder is filled, so repeated calls keep the first surfaces. After a reset new
    // ones are fetched only because qv_Display_ReleaseDefaultPool emptied both holders.
    if (!r.savedDepthSurface) r.savedDepthSurface = device->GetDepthStencilSurface();
    if (!r.savedRenderTarget) r.savedRenderTarget = device->GetBackBuffer();
}

void qv_Display_ReleaseSavedSurfaces()
{
    qvDeviceResources& r = qv_DeviceResources();
    r.savedRenderTarget.reset();
    r.savedDepthSurface.reset();
}

bool qv_Display_CopyRenderTargetToImage(qvImage* image)
{
    GfxDevice* device = qv_Display().device;
    if (!device || !image || !image->texture) return false;
    GfxLockGuard lock;
    // Held to the end of the function, because target may be a bare pointer to this surface.
    GfxSurfacePtr back = device->GetBackBuffer();
    GfxSurface* target = qv_Render_CurrentTarget(0);
    if (!target) target = back.get();
    // A multisampled target is a plain surface: it has no texture to be read through.
    if (!target || !target->texture || target == image->surface.get()) return false;
    if (!image->surface) image->surface = image->texture->GetSurface(0, 0);
    // A temporary image wraps the target's own texture, so the blit samples it directly without an
    // intermediate copy.
    qvImage source;
    source.texture = target->texture;
    source.width = int16_t(target->width);
    source.height = int16_t(target->height);
    qvScreenPass pass;
    pass.builtIn = 16;
    pass.sampler.addressU = pass.sampler.addressV = pass.sampler.addressW = TADDRESS_CLAMP;
    pass.sampler.mipFilter = TEXF_NONE;
    const bool copied = qv_Render_ImageBlit(image, &source, pass);
    // Binds the target again whether or not the blit succeeded, so later drawing does not land in
    // the image.
    qv_Render_SetTargetSurface(0, target);
    return copied;
}

namespace {

// The device with the group's declaration set, or none when the group has no vertex buffer.
GfxDevice* GroupDevice(qvModelGroup& group)
{
    GfxDevice* device = qv_Gfx_Device();
    if (!device || !group.prep || !group.prep->vb) return nullptr;
    // Looked up on the first draw and kept in the group; the format is not consulted again while
    // the stored declaration is nonzero.
    if (!group.vertexDeclaration) group.vertexDeclaration = qv_GetVertexDeclaration(group.vertexFormat);
    if (group.vertexDeclaration != qv_StateCache_CurrentDeclaration()) qv_StateCache_SetDeclaration(group.vertexDeclaration);
    return device;
}

} // namespace

bool qv_ModelGroup_DrawStrip(qvModelGroup& group)
{
    GfxLockGuard lock;
    qvDeviceResources& r = qv_DeviceResources();
    const qvIndexRun& strip = group.tri_strip;
    // A strip needs three indices for its first triangle, and each further index adds one: 10
    // indices make 8 triangles.
    if (r.skipStrips || !strip.buffer || strip.count < 3) return false;
    GfxDevice* device = GroupDevice(group);
    if (!device) return false;
    const uint32_t stride = uint32_t(group.vertexStride);
    qv_StateCache_SetIndices(strip.buffer.get());
    // The stream starts at the run's first vertex, so its indices count from there: first vertex
    // 100 with a stride of 32 starts at byte 3200.
    device->SetStreamSource(0, group.prep->vb.get(), uint32_t(strip.firstVertex) * stride, stride);
    qv_DrawIndexedPrimitive(PT_TRIANGLESTRIP, 0, uint32_t(strip.vertexCount), uint32_t(strip.count - 2));
    r.primitivesDrawn += strip.count - 2;
    r.verticesDrawn += strip.vertexCount;
    return true;
}

bool qv_ModelGroup_DrawList(qvModelGroup& group)
{
    GfxLockGuard lock;
    qvDeviceResources& r = qv_DeviceResources();
    const qvIndexRun& list = group.tri_list;
    if (r.skipLists || !list.buffer || list.count <= 0) return false;
    // A range inside the run narrows the draw; one reaching outside it is ignored.
    int32_t start = list.startIndex, count = list.count;
    const qvGroupVertexRange& range = group.range;
    // For a run of 300 indices, a range of 90 may start at 210 but not at 211, which draws the
    // whole run. A range longer than the run makes the limit negative, so it fails too.
    if (range.indexCount > 0 && range.startIndex >= 0 && range.startIndex <= list.count - range.indexCount) start = range.startIndex, count = range.indexCount;
    GfxDevice* device = GroupDevice(group);
    if (!device) return false;
    const uint32_t stride = uint32_t(group.vertexStride);
    qv_StateCache_SetIndices(list.buffer.get());
    device->SetStreamSource(0, group.prep->vb.get(), uint32_t(list.firstVertex) * stride, stride);
    // The vertex count stays the whole run's even for a narrowed draw, since the chosen indices
    // may refer to any of its vertices.
    qv_DrawIndexedTriangleList(uint32_t(start), uint32_t(list.vertexCount), uint32_t(count / 3));
    r.primitivesDrawn += count / 3;
    r.verticesDrawn += list.vertexCount;
    return true;
}

bool qv_ModelGroup_Draw(qvModelGroup& group)
{
    // Both calls are made before the results are combined; joining them directly with || would
    // skip the list whenever the strip had drawn.
    const bool strip = qv_ModelGroup_DrawStrip(group);
    const bool list = qv_ModelGroup_DrawList(group);
    return strip || list;
}

void qv_VertexRange_Draw(qvVertexRange& range)
{
    GfxDevice* device = qv_Gfx_Device();
    qvDynamicVB* vb = range.block;
    if (!device || !vb || !vb->buffer) return;
    GfxLockGuard lock;
    // Comes before the primitive check so that a block with nothing to draw is still unlocked.
    if (vb->lockCount > 0) qv_DynamicVB_Unlock(vb);
    if (range.primitives <= 0) return;
    if (range.declaration) qv_StateCache_SetDeclaration(range.declaration);
    else qv_StateCache_ForgetDeclaration();
    device->SetStreamSource(0, vb->buffer.get(), uint32_t(range.firstVertex * vb->stride), uint32_t(vb->stride));
    device->DrawPrimitive(range.type, 0, uint32_t(range.primitives));
    qv_DeviceResources().primitivesDrawn += range.primitives;
}

void qv_Display_GetGamma(uint32_t* colour, float* scale, float* multiplier, float* deviation)
{
    const qvDynamicGamma& g = qv_DynamicGamma();
    // Each output may be null when the caller does not want it. The multiplier receives blurWidth
    // and the deviation receives fourth.
    if (colour) *colour = g.tint;
    if (scale) *scale = g.intensity;
    if (multiplier) *multiplier = g.blurWidth;
    if (deviation) *deviation = g.fourth;
}

bool qv_Render_IsGlowOn()
{
    // Any nonzero mode counts as on, though the two switches below store just 1 and 0.
    return qv_DeviceResources().glowMode != 0;
}

void qv_Render_GlowOn()
{
    qv_DeviceResources().glowMode = 1;
}

void qv_Render_GlowOff()
{
    qv_DeviceResources().glowMode = 0;
}
