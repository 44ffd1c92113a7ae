/*
 * Owns the screen-sized images, the cached depth buffers and the back-buffer references, and does
 * the binding of targets to the device. Everything lives in one Targets record reached through
 * T(). Screen images are made on first request and dropped together on invalidation, after which
 * the getters build them again at the current display size. Bindings go through BindTarget and
 * BindDepth, so the record follows the device. The filters build an offset or weight table, pass
 * it to FilterWith, and end in qv_Render_ImageBlit, which draws one quad over the destination.
 */
#include "engine/render/RenderTargets.h"

#include "engine/render/Display.h"
#include "engine/render/Movie.h"
#include "engine/render/RenderLock.h"
#include "engine/render/ShaderCache.h"
#include "engine/render/VertexFormat.h"

#include <cmath>
#include <cstring>

using namespace QV;

namespace {

// One cached depth buffer. The texture is set only when the surface belongs to an INTZ texture;
// otherwise the surface stands alone.
struct DepthEntry {
    GfxTexturePtr texture;
    GfxSurfacePtr surface;
    uint8_t sampleType = 0, sampleQuality = 0;
    int width = 0, height = 0;
};

struct Targets {
    qvImage* depth = nullptr;
    qvImage* hdr = nullptr;
    qvImage* gbuffer[4] = {};
    qvImage* linearDepth = nullptr;
    std::vector<DepthEntry> depthCache;
    int intz = -1; // unknown, 0 no, 1 yes
    GfxSurfacePtr backBuffer, backDepth, firstBackBuffer, firstBackDepth;
    // Plain pointers that own nothing: whoever supplied the surface keeps it alive while it is
    // bound.
    GfxSurface* current[4] = {};
    GfxSurface* currentDepth = nullptr;
    // Entries 0 to 3 belong to the colour slots and entry 4 to the depth surface.
    bool currentSet[5] = {};
    IPostEffectChain* chain = nullptr;
};

Targets& T()
{
    static Targets targets;
    return targets;
}

// Clearing the slot is what lets a later request create the image again. An empty slot passes null
// to qv_Image_Release as well.
void Drop(qvImage*& image)
{
    qv_Image_Release(image);
    image = nullptr;
}

// Only an empty slot is filled, so an existing image keeps its old size after a display change
// until it is dropped. Without a device, or when creation fails, the result is null and the next
// call tries again.
qvImage* Screen(qvImage*& slot, const char* name, uint8_t type, int sampleSetting, uint32_t usage)
{
    if (!slot && qv_Gfx_Device()) slot = qv_Image_Create(name, qv_Display_Width(), qv_Display_Height(), type, sampleSetting, usage);
    return slot;
}

// Two over the size turns a distance in pixels into clip-space units: on a 1280 wide target x is
// 0.0015625, and 1280 pixels span 2 units. Neither size may be zero.
void SetScreenFactors(int width, int height)
{
    const float c3[4] = {2.0f / float(width), 2.0f / float(height), -0.5f, 1.0f};
    qv_SetVertexShaderConstants(3, c3, 1);
}

// Colour slot 0 cannot be unbound: a null surface there returns early and leaves both the device
// and the record on the previous target. Slots 1 to 3 accept null.
void BindTarget(int slot, GfxSurface* surface)
{
    GfxDevice* d = qv_Gfx_Device();
    if (!d) return;
    if (slot == 0 && !surface) return;
    d->SetRenderTarget(uint32_t(slot), surface);
    T().current[slot] = surface;
    T().currentSet[slot] = true;
}

void BindDepth(GfxSurface* surface)
{
    GfxDevice* d = qv_Gfx_Device();
    if (!d) return;
    d->SetDepthStencilSurface(surface);
    T().currentDepth = surface;
    T().currentSet[4] = true;
}

} // namespace

void qv_PostEffects_SetChain(IPostEffectChain* chain)
{
    T().chain = chain;
}

IPostEffectChain* qv_PostEffects_Chain()
{
    return T().chain;
}

qvImage* qv_Render_ScreenDepth()
{
    return Screen(T().depth, "Depth buffer", QV_IMAGE_D24, qv_Display().sampleSetting, QV_IMAGE_USE_DEPTH);
}

qvImage* qv_Render_HDRTarget()
{
    return Screen(T().hdr, "HDR target", qv_Display().hdrPixelType, qv_Display().sampleSetting, QV_IMAGE_USE_TARGET);
}

qvImage* qv_Render_LinearDepth()
{
    return Screen(T().linearDepth, "linear_depth", QV_IMAGE_R32F, 0, QV_IMAGE_USE_TARGET);
}

qvImage* qv_Render_GBuffer(int slot)
{
    return slot >= 0 && slot < 4 ? T().gbuffer[slot] : nullptr;
}

// Drops the old images first, so calling it again rebuilds them at the current display size. The
// fourth slot stays empty, and readers have to expect null there.
void qv_Render_CreateGBuffer()
{
    for (qvImage*& slot : T().gbuffer) Drop(slot);
    static const char* names[3] = {"Albedo + a", "Normal + b", "c + d + e + MaterialID"};
    for (int i = 0; i < 3; ++i) T().gbuffer[i] = qv_Image_Create(names[i], qv_Display_Width(), qv_Display_Height(), QV_IMAGE_A16B16G16R16F, 1, QV_IMAGE_USE_TARGET);
}

GfxSurface* qv_Render_CurrentDepth()
{
    return T().currentDepth;
}

GfxSurface* qv_Render_CurrentTarget(int slot)
{
    return slot >= 0 && slot < 4 ? T().current[slot] : nullptr;
}

void qv_Render_SetTargetSurface(int slot, GfxSurface* surface)
{
    if (slot >= 0 && slot < 4) BindTarget(slot, surface);
}

// The screen factors follow the first image, so images bound together should share its size. The
// depth surface is set on every call, and null unbinds it.
void qv_Render_SetTargets(qvImage* const* images, int count, GfxSurface* depth)
{
    for (int i = 0; i < count && i < 4; ++i) BindTarget(i, images[i] ? images[i]->surface.get() : nullptr);
    if (count > 0 && images[0]) SetScreenFactors(images[0]->width, images[0]->height);
    BindDepth(depth);
}

// The cache owns the surface, and the plain pointer stays valid until qv_Render_Invalidate clears
// it. Growth of the vector does no harm, because the pointer leads to the surface and not to the
// entry.
GfxSurface* qv_Render_DepthBufferFor(int sampleType, int sampleQuality, int width, int height)
{
    GfxDevice* d = qv_Gfx_Device();
    if (!d || width <= 0 || height <= 0) return nullptr;
    // The first entry that is large enough wins, not the closest: a 2048x2048 buffer cached
    // earlier serves a 512x512 request. Sample type and quality must match exactly, since colour
    // and depth surfaces are used with the same sampling.
    for (DepthEntry& e : T().depthCache)
        if (e.width >= width && e.height >= height && e.sampleType == uint8_t(sampleType) && e.sampleQuality == uint8_t(sampleQuality)) return e.surface.get();
    GfxLockGuard lock;
    // The device is asked once, and the answer holds until invalidation sets it back to unknown.
    if (T().intz < 0) T().intz = d->CheckDeviceFormat(USAGE_DEPTHSTENCIL, RTYPE_TEXTURE, FMT_INTZ) ? 1 : 0;
    DepthEntry e;
    e.sampleType = uint8_t(sampleType), e.sampleQuality = uint8_t(sampleQuality), e.width = width, e.height = height;
    if (T().intz) {
        e.texture = d->CreateTexture(width, height, 1, USAGE_DEPTHSTENCIL, FMT_INTZ, POOL_DEFAULT, false);
        if (e.texture) e.surface = e.texture->GetSurface(0, 0);
    } else {
        e.surface = d->CreateDepthStencilSurface(width, height, FMT_D24S8, sampleType >= 2 ? sampleType : 0, sampleQuality);
    }
    // A failure is not cached, so a later request tries again.
    if (!e.surface) return nullptr;
    T().depthCache.push_back(e);
    return T().depthCache.back().surface.get();
}

size_t qv_Render_DepthCacheSize()
{
    return T().depthCache.size();
}

// Gives the interned record whose first target writes only the channels in the mask: 1 is red
// alone, 0xF all four.
static const qvOutputStateRecord* Output(uint32_t mask)
{
    qvOutputStateDesc desc;
    desc.writeMask[0] = mask;
    return qv_Intern_OutputState(desc);
}

// Returns before changing any device state when the linear-depth image cannot be had. A missing
// screen depth does not stop the pass; it then runs with no depth surface.
void qv_Render_BeginZPass()
{
    qvImage* target = qv_Render_LinearDepth();
    qvImage* depth = qv_Render_ScreenDepth();
    if (!target || !qv_Gfx_Device()) return;
    qv_Display().lastMarker = "ZPass";
    qv_SetPixelShaderConstants(0, qv_ViewportInfo(0), 1);
    qv_SetPixelShaderConstants(1, qv_ViewportInfo(1), 1);
    qvShaderFeatures &= uint16_t(~0x40u);
    qv_Render_SetTargets(&target, 1, depth ? depth->surface.get() : nullptr);
    // Only the colour target is cleared, to ones, so a pixel that nothing draws reads 1.0. The
    // depth buffer keeps its contents.
    qv_Gfx_Device()->Clear(CLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0);
    qv_PixelShader_SetBuiltIn(61);
    // The target has a single 32-bit float channel, so red is the only one written.
    qv_StateCache_ApplyOutputRecord(Output(1), 0);
    qvDepthStencilDesc ds;
    ds.depthEnable = 1;
    ds.depthWrite = 1;
    qv_StateCache_ApplyDepthStencilRecord(qv_Intern_DepthStencil(ds), 255);
}

void qv_Render_EndZPass()
{
    // Without a post-effect chain there is nobody to hand the depth image to; the pass still
    // returns to the HDR target.
    // The scene target is bound again first: the occlusion compute reads the linear depth as a
    // texture and draws back onto the target bound before its passes.
    qvImage* hdr = qv_Render_HDRTarget();
    qvImage* depth = qv_Render_ScreenDepth();
    if (hdr) qv_Render_SetTargets(&hdr, 1, depth ? depth->surface.get() : nullptr);
    if (T().chain) {
        // The slot is read directly and not through the getter, so no image is created here; the
        // chain receives what the begin call made.
        T().chain->SetDepthImage(T().linearDepth);
        T().chain->ComputeOcclusion();
    }
}

// ---- screen passes ------------------------------------------------------------------------------

namespace {

// Copied byte for byte into the vertex buffer, so the order and the 24-byte size must agree with
// the format word used for the draw.
struct BlitVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

} // namespace

// Returns true only when the draw call succeeds. A destination level or face without a surface
// returns false before any target changes. Afterwards the destination is still bound with no depth
// surface, so the caller has to bind the targets of its next pass.
bool qv_Render_ImageBlit(qvImage* destination, qvImage* source, const qvScreenPass& pass)
{
    GfxDevice* d = qv_Gfx_Device();
    if (!d || !destination || !source) return false;
    GfxLockGuard lock;
    qv_Display_BeginScene();
    GfxSurfacePtr surface;
    if (pass.destinationKind == 1 || pass.destinationKind == 2) {
        if (destination->texture && !destination->texture->cube) surface = destination->texture->GetSurface(pass.destinationLevel, 0);
        else if (pass.destinationLevel == 0) surface = destination->surface;
    } else if (pass.destinationKind == 4) {
        if (destination->texture && destination->texture->cube) surface = destination->texture->GetSurface(pass.destinationLevel, pass.destinationFace);
    }
    if (!surface) return false;
    const int w = surface->width, h = surface->height;
    BindTarget(0, surface.get());
    // Other colour slots and the depth surface may differ in size from the destination or still
    // hold an image about to be sampled, so they are unbound.
    for (int i = 1; i < 4; ++i) BindTarget(i, nullptr);
    BindDepth(nullptr);
    qv_StateCache_ApplyOutputRecord(Output(0xF), 0);
    qvDepthStencilDesc off;
    off.depthEnable = 0;
    off.depthWrite = 0;
    qv_StateCache_ApplyDepthStencilRecord(qv_Intern_DepthStencil(off), 255);
    qv_StateCache_SetRenderState(RS_CULLMODE, CULL_NONE);

    qv_StateCache_SetTextureStage(0, source);
    qv_StateCache_ApplySamplerRecord(0, qv_Intern_Sampler([&] {
                                         qvSamplerDesc s;
                                         s.addressU = pass.sampler.addressU, s.addressV = pass.sampler.addressV, s.addressW = pass.sampler.addressW;
                                         s.minFilter = pass.sampler.minFilter, s.magFilter = pass.sampler.magFilter, s.mipFilter = pass.sampler.mipFilter;
                                         return s;
                                     }()));
    // Stage 0 holds the source, so extra texture i goes to stage i + 1, and entries beyond the
    // last sampler are ignored.
    for (size_t i = 0; i < pass.textures.size() && i + 1 < QV_SAMPLER_COUNT; ++i) {
        qv_StateCache_SetTextureStage(int(i + 1), pass.textures[i].first);
        qv_StateCache_ApplySamplerRecord(int(i + 1), pass.textures[i].second);
    }
    if (!pass.constants.empty()) qv_SetPixelShaderConstants(0, pass.constants[0].data(), int(std::min<size_t>(pass.constants.size(), QV_PS_CONSTANT_COUNT)));
    // An index in range picks a built-in program, -1 the caller's own shader, and other values no
    // pixel shader.
    if (pass.builtIn >= 0 && pass.builtIn < QV_BUILTIN_PIXEL_SHADERS) qv_PixelShader_SetBuiltIn(pass.builtIn);
    else if (pass.builtIn == -1) qv_StateCache_SetPixelShader(pass.shader);
    else qv_StateCache_SetPixelShader(nullptr);

    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
    if (pass.hasSource && source->width > 0 && source->height > 0) {
        u0 = float(pass.source.left) / float(source->width), v0 = float(pass.source.top) / float(source->height);
        u1 = float(pass.source.right) / float(source->width), v1 = float(pass.source.bottom) / float(source->height);
    }
    if (pass.hasDestination) {
        const qvRect& r = pass.destination;
        // At least one pixel each way, so an empty rectangle cannot divide by zero below.
        const float rw = float(std::max(r.right - r.left, 1)), rh = float(std::max(r.bottom - r.top, 1));
        const float du = (u1 - u0) / rw, dv = (v1 - v0) / rh;
        // The quad always covers the whole target, so the coordinates are stretched until the
        // source lands on the rectangle, and the scissor cuts off the rest. For a target 100 wide,
        // a rectangle from 20 to 60 and u from 0 to 1, du is 0.025 and u runs from -0.5 to 2.0,
        // which gives 0 at pixel 20 and 1 at pixel 60.
        const float nu0 = u0 - float(r.left) * du, nv0 = v0 - float(r.top) * dv;
        u1 = nu0 + float(w) * du, v1 = nv0 + float(h) * dv, u0 = nu0, v0 = nv0;
        d->SetScissorRect(r);
        qv_StateCache_SetRenderState(RS_SCISSORTESTENABLE, 1);
    } else {
        qv_StateCache_SetRenderState(RS_SCISSORTESTENABLE, 0);
    }
    // Corners at pixel positions less half a pixel, so texel centres meet pixel centres.
    const float x0 = -0.5f, y0 = -0.5f, x1 = float(w) - 0.5f, y1 = float(h) - 0.5f;
    // The strip order is top left, top right, bottom left, bottom right; another order would fold
    // the two triangles over each other.
    const BlitVertex quad[4] = {{x0, y0, 0, 0xFFFFFFFF, u0, v0}, {x1, y0, 0, 0xFFFFFFFF, u1, v0}, {x0, y1, 0, 0xFFFFFFFF, u0, v1}, {x1, y1, 0, 0xFFFFFFFF, u1, v1}};
    const qvVertexFormat format = 0x1u | 1u << 11 | 1u << 13;
    SetScreenFactors(w, h);
    qvDynamicVB* vb = qv_DynamicVB_Alloc(format, 4);
    bool drawn = false;
    if (vb) {
        std::memcpy(vb->write, quad, sizeof quad);
        qv_DynamicVB_Unlock(vb);
        qv_VertexShader_SelectScreenSpace(format, false);
        qv_StateCache_SetStreamSource(0, vb->buffer.get(), 0, uint32_t(vb->stride));
        drawn = d->DrawPrimitive(PT_TRIANGLESTRIP, 0, 2) == GFX_OK;
    }
    // Reached even when no vertex buffer was available, because a scissor left on would clip later
    // passes.
    qv_StateCache_SetRenderState(RS_SCISSORTESTENABLE, 0);
    return drawn;
}

// Works on a copy with both rectangles switched off, so the whole source covers the whole
// destination and the caller's pass is untouched.
bool qv_Render_FilterImage(qvImage* destination, qvImage* source, const qvScreenPass& pass)
{
    qvScreenPass whole = pass;
    whole.hasSource = whole.hasDestination = false;
    return qv_Render_ImageBlit(destination, source, whole);
}

// An image cannot be sampled while it is the render target, so equal source and destination are
// refused.
static bool FilterWith(qvImage* destination, qvImage* source, int builtIn, std::vector<std::array<float, 4>> constants, const std::vector<std::pair<const qvImage*, const qvSamplerRecord*>>& textures = {})
{
    if (!destination || !source || destination == source) return false;
    qvScreenPass pass;
    pass.builtIn = builtIn;
    pass.constants = std::move(constants);
    pass.textures = textures;
    return qv_Render_FilterImage(destination, source, pass);
}

// Meant for a destination a quarter of the source each way. The centre of destination pixel 0 then
// falls at source position 2.0, and the four offsets reach 0.5, 1.5, 2.5 and 3.5, the centres of
// texels 0 to 3.
bool qv_Render_Downsample4x4(qvImage* destination, qvImage* source)
{
    if (!destination || !source) return false;
    std::vector<std::array<float, 4>> c;
    const float w = float(source->width), h = float(source->height);
    for (float y : {-1.5f, -0.5f, 0.5f, 1.5f})
        for (float x : {-1.5f, -0.5f, 0.5f, 1.5f}) c.push_back({x / w, y / h, 0, 0});
    return FilterWith(destination, source, 66, c);
}

// The same scheme at half size: pixel 0 is centred at source position 1.0, and the offsets reach
// texel centres 0.5 and 1.5.
bool qv_Render_Downsample2x2(qvImage* destination, qvImage* source)
{
    if (!destination || !source) return false;
    std::vector<std::array<float, 4>> c;
    const float w = float(source->width), h = float(source->height);
    for (float y : {-0.5f, 0.5f})
        for (float x : {-0.5f, 0.5f}) c.push_back({x / w, y / h, 0, 0});
    return FilterWith(destination, source, 65, c);
}

// Fills offsets in texture units and weights that add up to the multiplier, so 1.0 keeps the
// brightness and 2.0 doubles it.
void qv_Render_GaussianTable(int width, int height, float multiplier, float offsets[13][4], float weights[13][4])
{
    int n = 0;
    float sum = 0.0f;
    for (int i = -2; i <= 2; ++i)
        for (int j = -2; j <= 2; ++j) {
            // Keeps the diamond inside the 5x5 grid: 1 centre, 4 taps at distance one and 8 at
            // distance two make the 13 rows the arrays hold.
            if (std::abs(i) + std::abs(j) > 2) continue;
            offsets[n][0] = float(i) / float(std::max(width, 1));
            offsets[n][1] = float(j) / float(std::max(height, 1));
            offsets[n][2] = offsets[n][3] = 0.0f;
            const float g = std::exp(-0.5f * float(i * i + j * j)) / std::sqrt(6.2831855f);
            for (int k = 0; k < 4; ++k) weights[n][k] = g;
            sum += g;
            ++n;
        }
    // Dividing by the sum cancels the constant factor in g. Relative to the centre the taps add up
    // to about 5.439, so the centre weight is about 0.184 times the multiplier.
    for (int t = 0; t < 13; ++t)
        for (int k = 0; k < 4; ++k) weights[t][k] = weights[t][k] / sum * multiplier;
}

bool qv_Render_GaussianBlur(qvImage* destination, qvImage* source, float multiplier)
{
    if (!destination || !source) return false;
    float offsets[13][4], weights[13][4];
    qv_Render_GaussianTable(source->width, source->height, multiplier, offsets, weights);
    // Offsets occupy constants 0 to 12 and weights 16 to 28; the gaps stay zero. The shader finds
    // its weights by position, so the two blocks must not move.
    std::vector<std::array<float, 4>> c(32, std::array<float, 4>{0, 0, 0, 0});
    for (int i = 0; i < 13; ++i) {
        c[size_t(i)] = {offsets[i][0], offsets[i][1], 0, 0};
        c[size_t(16 + i)] = {weights[i][0], weights[i][1], weights[i][2], weights[i][3]};
    }
    return FilterWith(destination, source, 52, c);
}

bool qv_Render_DepthAwareBlur(qvImage* destination, qvImage* source, qvImage* linearDepth, float threshold)
{
    if (!destination || !source) return false;
    std::vector<std::array<float, 4>> c(17, std::array<float, 4>{0, 0, 0, 0});
    // Sixteen offsets run from 0 to 3 texels right and down, starting at the pixel itself, and the
    // threshold follows in constant 16.
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k) c[size_t(r * 4 + k)] = {float(k) / float(source->width), float(r) / float(source->height), 0, 0};
    c[16] = {threshold, 0, 0, 0};
    // Depth is read with point sampling because blending across an edge would give a depth that
    // belongs to neither surface.
    static const qvSamplerRecord* point = [] {
        qvSamplerDesc s;
        s.minFilter = s.magFilter = s.mipFilter = TEXF_POINT;
        s.addressU = s.addressV = s.addressW = TADDRESS_CLAMP;
        return qv_Intern_Sampler(s);
    }();
    return FilterWith(destination, source, 55, c, {{linearDepth, point}});
}

// ---- back buffer and lifecycle -------------------------------------------------------------------

void qv_Render_TakeBackBufferReferences()
{
    GfxDevice* d = qv_Gfx_Device();
    if (!d) return;
    T().backBuffer = d->GetBackBuffer();
    T().backDepth = d->GetDepthStencilSurface();
    // The first pair taken is kept through later calls until the references are released.
    if (!T().firstBackBuffer) {
        T().firstBackBuffer = T().backBuffer;
        T().firstBackDepth = T().backDepth;
    }
}

// Direct3D 9 refuses to reset a device while back-buffer references are held, so all four have to
// go beforehand.
void qv_Render_ReleaseBackBufferReferences()
{
    T().backBuffer.reset();
    T().backDepth.reset();
    T().firstBackBuffer.reset();
    T().firstBackDepth.reset();
}

// Does nothing until the references have been taken. The screen factors are set as well, because
// the last pass may have left those of a smaller target.
void qv_Render_RestoreBackBuffer()
{
    if (!T().backBuffer) return;
    BindTarget(0, T().backBuffer.get());
    for (int i = 1; i < 4; ++i) BindTarget(i, nullptr);
    BindDepth(T().backDepth.get());
    SetScreenFactors(T().backBuffer->width, T().backBuffer->height);
}

static void ReleaseScreenTargets()
{
    Drop(T().linearDepth);
    Drop(T().hdr);
    Drop(T().depth);
    for (qvImage*& slot : T().gbuffer) Drop(slot);
}

// Forgets the recorded bindings before freeing the surfaces they point to, then empties every
// cache that depends on the device. The back-buffer references are kept; qv_Render_ReleaseTargets
// drops those too.
void qv_Render_Invalidate()
{
    for (bool& set : T().currentSet) set = false;
    for (GfxSurface*& s : T().current) s = nullptr;
    T().currentDepth = nullptr;
    ReleaseScreenTargets();
    qv_StateCache_Invalidate();
    qv_Movie_Stop();
    T().depthCache.clear();
    // Back to unknown, so the next depth buffer asks the device again.
    T().intz = -1;
}

void qv_Render_ReleaseTargets()
{
    GfxLockGuard lock;
    // Comes first, since a texture stage may still refer to one of the images released next.
    qv_StateCache_ForgetStages();
    ReleaseScreenTargets();
    qv_Render_Invalidate();
    qv_Render_ReleaseBackBufferReferences();
}
