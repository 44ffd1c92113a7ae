#include "engine/render/PostProcess.h"

#include "engine/render/DeviceResources.h"
#include "engine/render/Display.h"
#include "engine/render/Draw2D.h"
#include "engine/render/DynamicGamma.h"
#include "engine/render/RenderLock.h"
#include "engine/render/ShaderCache.h"
#include "engine/system/Clock.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

using namespace QV;

namespace {

std::unique_ptr<PPEffectChain> g_chain;
qvScreenFade g_fade;
qvDisplayAspect g_aspect;

void Drop(qvImage*& image)
{
    if (image) qv_Image_Release(image);
    image = nullptr;
}

// A colour target cleared to black; none when it cannot be made.
qvImage* Target(const char* name, int w, int h, uint8_t pixelType, int samples = 0)
{
    qvImage* image = qv_Image_Create(name, std::max(w, 1), std::max(h, 1), pixelType, samples, QV_IMAGE_USE_TARGET);
    if (!image || !image->surface) {
        if (image) qv_Image_Release(image);
        return nullptr;
    }
    GfxDevice* device = qv_Gfx_Device();
    device->SetRenderTarget(0, image->surface.get());
    device->Clear(CLEAR_TARGET, 0xFF000000, 1.0f, 0);
    qv_Render_RestoreBackBuffer();
    return image;
}

uint8_t SceneFormat()
{
    const int code = qv_Display().targetFormat;
    return code ? uint8_t(code) : uint8_t(QV_IMAGE_ARGB8888);
}

bool Multisampled(const qvImage* scene)
{
    return scene && scene->multisampleType >= 2;
}

// The scene as the passes read it: a multisampled scene is resolved into "HDR resolve Target".
qvImage* Source(PPEffectChain& c, qvImage* scene)
{
    if (!Multisampled(scene)) return scene;
    // The device's copy keeps the scene's format; a drawn copy takes the targets' format.
    if (!c.resolveTarget) c.resolveTarget = Target("HDR resolve Target", scene->width, scene->height, scene->texture ? SceneFormat() : scene->pixelType);
    if (!c.resolveTarget) return nullptr;
    if (!scene->texture) {
        // A multisampled target has no texture: the device's copy folds its samples.
        GfxDevice* device = qv_Gfx_Device();
        GfxSurface* previous = qv_Render_CurrentTarget(0);
        qv_Render_SetTargetSurface(0, c.resolveTarget->surface.get());
        const bool copied = device && scene->surface && device->CopyToTarget(scene->surface.get()) == GFX_OK;
        if (previous) qv_Render_SetTargetSurface(0, previous);
        if (!copied) return nullptr;
    } else {
        qvScreenPass copy;
        copy.builtIn = 16;
        copy.sampler.minFilter = copy.sampler.magFilter = TEXF_POINT;
        qv_Render_ImageBlit(c.resolveTarget, scene, copy);
    }
    c.programs.push_back(-1); // the resolve copy
    return c.resolveTarget;
}

bool CreateHDRImages(PPEffectChain& c)
{
    const int w = qv_Display_Width(), h = qv_Display_Height();
    c.width8 = w - w % 8;
    c.height8 = h - h % 8;
    const int w4 = c.width8 / 4, h4 = c.height8 / 4, w8 = c.width8 / 8, h8 = c.height8 / 8;
    if (!c.downscaled) c.downscaled = Target("Downscaled Render Target", w4, h4, SceneFormat());
    static const int sizes[4] = {1, 4, 16, 64};
    for (int i = 0; i < 4; ++i)
        if (!c.toneMaps[i]) c.toneMaps[i] = Target("ToneMap", sizes[i], sizes[i], QV_IMAGE_R32F);
    if (!c.brightPass) c.brightPass = Target("Bright pass", w4 + 2, h4 + 2, QV_IMAGE_ARGB8888);
    if (!c.starSource) c.starSource = Target("Star Source", w4 + 2, h4 + 2, QV_IMAGE_ARGB8888);
    if (!c.bloomSource) c.bloomSource = Target("Bloom Source", w8 + 2, h8 + 2, QV_IMAGE_ARGB8888);
    for (qvImage*& b : c.bloomTextures)
        if (!b) b = Target("Bloom Texture", w8 + 2, h8 + 2, QV_IMAGE_ARGB8888);
    if (!c.finalBloom) c.finalBloom = Target("Final Bloom Texture", w8, h8, QV_IMAGE_ARGB8888);
    for (qvImage*& l : c.adaptedLuminance)
        if (!l) l = Target(&l == &c.adaptedLuminance[0] ? "Lum 1" : "Lum 2", 1, 1, QV_IMAGE_R32F);
    bool ok = c.downscaled && c.brightPass && c.starSource && c.bloomSource && c.finalBloom;
    for (qvImage* i : c.toneMaps) ok = ok && i;
    for (qvImage* i : c.bloomTextures) ok = ok && i;
    for (qvImage* i : c.adaptedLuminance) ok = ok && i;
    return ok;
}

qvRect Inset(const qvImage* image)
{
    return {1, 1, image->width - 1, image->height - 1};
}

// Every image of the chain has a single level, so the passes read without a mip filter. Where a
// pass maps the source onto a target of the same size its taps land on texel centres, and point
// reads give exactly what bilinear ones would, for a quarter of the texel fetches and without the
// level-of-detail work: most of the cost of the blurs on a software rasteriser.
void ChooseSampler(qvScreenPass& pass, const qvImage* dst, const qvImage* src)
{
    const bool sameSize = dst && src && dst->width == src->width && dst->height == src->height;
    const bool exact = sameSize && pass.hasSource == pass.hasDestination;
    pass.sampler.minFilter = pass.sampler.magFilter = exact ? TEXF_POINT : TEXF_LINEAR;
    pass.sampler.mipFilter = TEXF_NONE;
}

bool Pass(PPEffectChain& c, qvImage* dst, qvImage* src, int program, std::vector<std::array<float, 4>> constants, std::vector<std::pair<const qvImage*, const qvSamplerRecord*>> textures = {}, bool insetSource = false, bool insetDestination = false, bool clamp = false)
{
    qvScreenPass pass;
    if (clamp) pass.sampler.addressU = pass.sampler.addressV = pass.sampler.addressW = TADDRESS_CLAMP;
    pass.builtIn = program;
    pass.constants = std::move(constants);
    pass.textures = std::move(textures);
    if (insetSource) pass.hasSource = true, pass.source = Inset(src);
    if (insetDestination) pass.hasDestination = true, pass.destination = Inset(dst);
    ChooseSampler(pass, dst, src);
    c.programs.push_back(program);
    return qv_Render_ImageBlit(dst, src, pass);
}

// The 5 x 5 Gaussian blur of the screen passes (program 52, thirteen taps) from the content of
// one bordered image to the content of another, through Pass. The one-texel borders stay black,
// so the taps that reach past the content read black rather than the far side of the image.
void Blur(PPEffectChain& c, qvImage* dst, qvImage* src)
{
    float offsets[13][4], weights[13][4];
    qv_Render_GaussianTable(src->width, src->height, 1.0f, offsets, weights);
    std::vector<std::array<float, 4>> k(32, std::array<float, 4>{0, 0, 0, 0});
    for (int i = 0; i < 13; ++i) {
        k[size_t(i)] = {offsets[i][0], offsets[i][1], 0, 0};
        k[size_t(16 + i)] = {weights[i][0], weights[i][1], weights[i][2], weights[i][3]};
    }
    Pass(c, dst, src, 52, std::move(k), {}, true, true);
}

void MeasureLuminance(PPEffectChain& c)
{
    std::vector<std::array<float, 4>> nine;
    const float t = 1.0f / (3.0f * 64.0f);
    for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) nine.push_back({float(i) * t, float(j) * t, 0, 0});
    Pass(c, c.toneMaps[3], c.downscaled, 67, nine);
    auto sixteen = [](const qvImage* target) {
        std::vector<std::array<float, 4>> s;
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 4; ++i) s.push_back({(float(i) - 1.5f) / float(target->width), (float(j) - 1.5f) / float(target->height), 0, 0});
        return s;
    };
    Pass(c, c.toneMaps[2], c.toneMaps[3], 68, sixteen(c.toneMaps[2]));
    Pass(c, c.toneMaps[1], c.toneMaps[2], 68, sixteen(c.toneMaps[1]));
    // The last pass keeps the offsets of the one before, which cover its 4 x 4 source.
    Pass(c, c.toneMaps[0], c.toneMaps[1], 69, sixteen(c.toneMaps[1]));
}

void Adapt(PPEffectChain& c)
{
    std::swap(c.adaptedLuminance[0], c.adaptedLuminance[1]);
    const int64_t now = qv_Time_Source().Milliseconds();
    float seconds = c.lastAdaptationMs < 0 ? 100.0f : float(now - c.lastAdaptationMs) / 1000.0f;
    seconds = std::clamp(seconds, 0.0f, 100.0f);
    c.lastAdaptationMs = now;
    c.lastAdaptationSeconds = seconds;
    const float lo = std::max(c.minAdaptedLuminance, 0.000001f), hi = std::max(c.minAdaptedLuminance, c.maxAdaptedLuminance);
    Pass(c, c.adaptedLuminance[0], c.adaptedLuminance[1], 70, {{seconds, lo, hi, c.adaptationRate}}, {{c.toneMaps[0], nullptr}});
}

void Composite(PPEffectChain& c, qvImage* source, int program, int blendMode, qvImage* const extra[], uint32_t count, const qvSamplerRecord* sampler)
{
    qv_Render_RestoreBackBuffer();
    qv_StateCache_SetRenderState(RS_SRGBWRITEENABLE, 0);
    const qvSamplerRecord* samplers[2] = {sampler, sampler};
    qv_Draw2D_SetProgram(program);
    c.programs.push_back(program);
    qv_Draw2D_DrawScreenRect(source, 0, 0, float(qv_Display_Width()), float(qv_Display_Height()), 0xFFFFFFFF, blendMode, false, extra, count, samplers);
    qv_Draw2D_SetProgram(0);
}

void PlainCopy(PPEffectChain& c, qvImage* scene)
{
    qv_PostProcess_ReleaseHDR(false);
    qvImage* source = Source(c, scene);
    qv_Render_RestoreBackBuffer();
    if (!source) return;
    c.programs.push_back(0);
    qv_Draw2D_DrawScreenRect(source, 0, 0, float(qv_Display_Width()), float(qv_Display_Height()), 0xFFFFFFFF, 9, false, nullptr, 0, nullptr);
}

void HDRPath(PPEffectChain& c, qvImage* scene)
{
    const bool glow = qv_Render_IsGlowOn();
    if (!glow && !c.hdrEnabled) {
        PlainCopy(c, scene);
        return;
    }
    if (!CreateHDRImages(c)) return;
    qvImage* source = Source(c, scene);
    if (!source) return;
    int left, top;
    qv_PostProcess_CentredRegion(source->width, source->height, c.width8, c.height8, left, top);
    if (glow) {
        // The glow's bright pass reads the 4 x 4 down-sample bilinearly: it makes each of the
        // four down-sampled texels under its tap itself, from the scene (four bilinear taps on
        // the corners each shares by four scene texels), and weighs them as the bilinear tap
        // does; one pass and one target switch in place of two, the same picture but for the
        // down-sample's rounding to eight bits.
        uint32_t colour;
        float scale, multiplier, deviation;
        qv_Display_GetGamma(&colour, &scale, &multiplier, &deviation);
        const float r = float((colour >> 16) & 0xFF) / 255.0f, g = float((colour >> 8) & 0xFF) / 255.0f, b = float(colour & 0xFF) / 255.0f;
        const float W = float(source->width), H = float(source->height), l = float(left), t = float(top);
        qvScreenPass bright;
        bright.builtIn = 76;
        bright.constants = {{r * scale, g * scale, b * scale, 1.0f}, {W / 4, H / 4, -l / 4 - 0.5f, -t / 4 - 0.5f}, {4 / W, 4 / H, (l + 1) / W, (t + 1) / H}, {2 / W, 2 / H, 0, 0}};
        bright.sampler.addressU = bright.sampler.addressV = bright.sampler.addressW = TADDRESS_CLAMP;
        bright.sampler.minFilter = bright.sampler.magFilter = TEXF_LINEAR;
        bright.sampler.mipFilter = TEXF_NONE;
        // The down-sample's texels 1 to n - 1 stretched over the bright pass's content, as the
        // other path's bright pass reads them.
        bright.hasSource = bright.hasDestination = true;
        bright.source = {left + 4, top + 4, left + c.width8 - 4, top + c.height8 - 4};
        bright.destination = Inset(c.brightPass);
        c.programs.push_back(76);
        qv_Render_ImageBlit(c.brightPass, source, bright);
        c.bloomMultiplier = multiplier;
        c.bloomDeviation = deviation;
    } else {
        qvScreenPass down;
        // The 4 x 4 box average as four bilinear taps, each on the corner shared by four texels
        // (the sampler weighs them equally): the same picture as sixteen point taps, at a
        // quarter of the reads, which are most of this pass's cost on a software rasteriser.
        down.builtIn = 65;
        const float w = float(c.width8), h = float(c.height8);
        for (float y : {-1.0f, 1.0f})
            for (float x : {-1.0f, 1.0f}) down.constants.push_back({x / w, y / h, 0, 0});
        down.sampler.addressU = down.sampler.addressV = down.sampler.addressW = TADDRESS_CLAMP;
        down.sampler.minFilter = down.sampler.magFilter = TEXF_LINEAR;
        down.sampler.mipFilter = TEXF_NONE;
        down.hasSource = true;
        down.source = {left, top, left + c.width8, top + c.height8};
        c.programs.push_back(65);
        qv_Render_ImageBlit(c.downscaled, source, down);
        MeasureLuminance(c);
        Adapt(c);
        Pass(c, c.brightPass, c.downscaled, 71, {{c.middleGrey, c.brightPassThreshold, c.brightPassOffset, 0}}, {{c.adaptedLuminance[0], nullptr}}, true, true);
        c.bloomMultiplier = 2.0f;
        c.bloomDeviation = 3.0f;
    }
    // The blur and the 2 x 2 box average after it are the blur's one pass into an image of half
    // its source's content size: each pixel of the smaller image sits on the corner its four
    // source texels share, where a bilinear tap is their exact average, so each of the thirteen
    // taps, read bilinearly at the blur's offset from that corner, is the average of the four
    // blurred texels' taps. The picture is the blur's, then the average's, with one rounding to
    // eight bits in place of two, and one pass (one wait of the rasteriser for its target) fewer.
    Blur(c, c.bloomSource, c.brightPass);
    // "Final Bloom Texture" needs no clear: the vertical bloom below writes every pixel of it.
    Blur(c, c.bloomTextures[1], c.bloomSource);
    float weights[16][4], offsets[16];
    auto bloom = [&](qvImage* dst, qvImage* src, bool horizontal) {
        const unsigned size = unsigned(horizontal ? src->width : src->height);
        qv_PostProcess_GaussianWeights(size, c.bloomDeviation, c.bloomMultiplier, weights, offsets);
        std::vector<std::array<float, 4>> k(31, std::array<float, 4>{0, 0, 0, 0});
        for (int i = 0; i < 15; ++i) {
            k[size_t(i)] = horizontal ? std::array<float, 4>{offsets[i], 0, 0, 0} : std::array<float, 4>{0, offsets[i], 0, 0};
            k[size_t(16 + i)] = {weights[i][0], weights[i][1], weights[i][2], weights[i][3]};
        }
        // Seven texels either side reach past the image's edges: clamped, they read its black
        // border (or the edge of the bloom), not the far side of the screen.
        Pass(c, dst, src, 73, k, {}, false, false, true);
    };
    bloom(c.bloomTextures[0], c.bloomTextures[1], true);
    bloom(c.finalBloom, c.bloomTextures[0], false);
    static const qvSamplerRecord clampMip = [] {
        qvSamplerRecord s;
        s.addressU = s.addressV = s.addressW = TADDRESS_CLAMP;
        return s;
    }();
    if (glow) {
        // The glow composite in one pass: the source plus the bloom, read bilinearly (it is an
        // eighth of the screen) at the same place through the second coordinate set.
        static const qvSamplerRecord clampLinear = [] {
            qvSamplerRecord s;
            s.addressU = s.addressV = s.addressW = TADDRESS_CLAMP;
            s.mipFilter = TEXF_NONE;
            return s;
        }();
        qvImage* extra[1] = {c.finalBloom};
        Composite(c, source, 74, 9, extra, 1, &clampLinear);
    } else {
        const float k[4] = {c.middleGrey, c.blueShiftMin, c.blueShiftMax, 0};
        qv_SetPixelShaderConstants(0, k, 1);
        qv_SetPixelShaderBool(0, c.blueShift);
        // The tone map samples the bloom on the first extra stage and the luminance on the second.
        qvImage* extra[2] = {c.finalBloom, c.adaptedLuminance[0]};
        Composite(c, source, 75, 0, extra, 2, &clampMip);
    }
}

void FrontEndPass(PPEffectChain& c)
{
    qv_PostProcess_CreateTargets();
    const int other = 1 - c.currentTarget;
    qvImage* copy = c.targets[other];
    qvImage* target = c.targets[c.currentTarget];
    if (!copy || !target) return;
    GfxDevice* device = qv_Gfx_Device();
    // The frame so far, copied from the current render target.
    qv_Display_CopyRenderTargetToImage(copy);
    qv_Render_SetTargetSurface(0, target->surface.get());
    device->SetDepthStencilSurface(nullptr);
    qv_StateCache_SetRenderState(RS_ALPHABLENDENABLE, 0);
    qv_StateCache_SetDepthState(false, false, CMP_LESSEQUAL);
    qv_StateCache_SetRenderState(RS_CULLMODE, CULL_NONE);
    uint32_t colour = 0xFFFFFFFF;
    if (c.frontEndProgram == 64) {
        // A missing file is not looked for on every frame: the failure stands until a reset.
        if (!c.toneMapTexture && !c.toneMapMissing) {
            c.toneMapTexture = qv_Image_Load("\\Art_Assets\\Frontend\\febg_tonemap");
            c.toneMapMissing = c.toneMapTexture == nullptr;
        }
    } else {
        colour = 0xFF000000u | uint32_t(c.frontEndValues[0] & 0xFF) << 16 | uint32_t(c.frontEndValues[1] & 0xFF) << 8 | uint32_t(c.frontEndValues[2] & 0xFF);
    }
    qvImage* extra[1] = {c.toneMapTexture};
    qv_Draw2D_SetProgram(c.frontEndProgram);
    c.programs.push_back(c.frontEndProgram);
    qv_Draw2D_DrawScreenRect(copy, 0, 0, float(target->width), float(target->height), colour, 9, false, extra, c.toneMapTexture ? 1 : 0, nullptr);
    qv_Draw2D_SetProgram(0);
    qv_Render_RestoreBackBuffer();
    qv_StateCache_SetDepthState(false, false, CMP_LESSEQUAL);
    qv_StateCache_SetRenderState(RS_CULLMODE, CULL_NONE);
    c.programs.push_back(0);
    qv_Draw2D_DrawScreenRect(target, 0, 0, float(qv_Display_Width()), float(qv_Display_Height()), 0xFFFFFFFF, 0, false, nullptr, 0, nullptr);
}

} // namespace

PPEffectChain* qv_PostProcess_CreateChain()
{
    if (!g_chain) g_chain = std::make_unique<PPEffectChain>();
    return g_chain.get();
}

PPEffectChain* qv_PostProcess_Chain()
{
    return g_chain.get();
}

void qv_PostProcess_DestroyChain()
{
    if (!g_chain) return;
    qv_PostProcess_ReleaseHDR(true);
    qv_PostProcess_ReleaseTargets();
    Drop(g_chain->toneMapTexture);
    g_chain.reset();
}

void qv_PostProcess_CreateTargets()
{
    PPEffectChain* c = g_chain.get();
    if (!c || c->targets[0] || c->targets[1] || !qv_Gfx_Device()) return;
    GfxLockGuard lock;
    c->targets[0] = qv_Image_Create("PP RenderTarget1", qv_Display_Width(), qv_Display_Height(), QV_IMAGE_ARGB8888, 0, QV_IMAGE_USE_TARGET);
    c->targets[1] = qv_Image_Create("PP RenderTarget2", qv_Display_Width(), qv_Display_Height(), QV_IMAGE_ARGB8888, 0, QV_IMAGE_USE_TARGET);
}

void qv_PostProcess_ReleaseTargets()
{
    if (!g_chain) return;
    Drop(g_chain->targets[0]);
    Drop(g_chain->targets[1]);
}

void qv_PostProcess_CreateQuad()
{
    PPEffectChain* c = g_chain.get();
    GfxDevice* device = qv_Gfx_Device();
    if (!c || !device) return;
    GfxLockGuard lock;
    if (!c->quad) c->quad = device->CreateVertexBuffer(6 * sizeof(qvDraw2DVertex), USAGE_WRITEONLY, qv_Display().isExDevice ? POOL_DEFAULT : POOL_MANAGED);
    if (!c->quad) return;
    void* data = nullptr;
    if (c->quad->Lock(0, 6 * sizeof(qvDraw2DVertex), &data, 0) != GFX_OK || !data) return;
    const float w = float(qv_Display_Width()) - 0.5f, h = float(qv_Display_Height()) - 0.5f;
    const qvDraw2DVertex v[6] = {{-0.5f, -0.5f, 0, 0xFFFFFFFF, 0, 0}, {w, -0.5f, 0, 0xFFFFFFFF, 1, 0}, {-0.5f, h, 0, 0xFFFFFFFF, 0, 1}, {w, -0.5f, 0, 0xFFFFFFFF, 1, 0}, {w, h, 0, 0xFFFFFFFF, 1, 1}, {-0.5f, h, 0, 0xFFFFFFFF, 0, 1}};
    std::memcpy(data, v, sizeof v);
    c->quad->Unlock();
}

void qv_PostProcess_Enable(bool on)
{
    PPEffectChain* c = qv_PostProcess_CreateChain();
    c->enabled = on;
    if (on) {
        qv_PostProcess_CreateTargets();
        qv_PostProcess_CreateQuad();
    }
}

void qv_PostProcess_ReleaseHDR(bool releaseResolve)
{
    PPEffectChain* c = g_chain.get();
    if (!c) return;
    if (releaseResolve) {
        Drop(c->resolveTarget);
        // A reset may bring the tone-map file back (another data folder, another device).
        c->toneMapMissing = false;
    }
    Drop(c->downscaled);
    for (qvImage*& i : c->toneMaps) Drop(i);
    Drop(c->brightPass);
    Drop(c->starSource);
    Drop(c->bloomSource);
    Drop(c->finalBloom);
    for (qvImage*& i : c->bloomTextures) Drop(i);
    for (qvImage*& i : c->adaptedLuminance) Drop(i);
    c->width8 = c->height8 = 0;
}

void qv_PostProcess_CentredRegion(int sourceWidth, int sourceHeight, int width8, int height8, int& left, int& top)
{
    left = (sourceWidth - width8) / 2;
    top = (sourceHeight - height8) / 2;
}

void qv_PostProcess_Apply(qvImage* scene)
{
    PPEffectChain* c = g_chain.get();
    if (!c || !qv_Gfx_Device()) return;
    GfxLockGuard lock;
    c->programs.clear();
    qv_Shader_SetFrameConstants(QV_PACKED_NORMAL_SCALE);
    if (c->installedEffect) c->installedEffect->DebugView();
    if (c->enabled && c->frontEndProgram != 0) FrontEndPass(*c);
    else if (scene) HDRPath(*c, scene);
}

void qv_PostProcess_GaussianWeights(unsigned size, float deviation, float multiplier, float weights[16][4], float offsets[16])
{
    const float t = size ? 1.0f / float(size) : 0.0f;
    const float g = std::sqrt(6.2831855f * deviation * deviation);
    auto w = [&](float x) { return g > 0.0f ? multiplier * std::exp(-(x * x) / (2.0f * deviation * deviation)) / g : 0.0f; };
    for (int i = 0; i < 16; ++i) {
        offsets[i] = 0.0f;
        std::fill(weights[i], weights[i] + 4, 0.0f);
    }
    const float w0 = w(0.0f);
    weights[0][0] = weights[0][1] = weights[0][2] = w0, weights[0][3] = 1.0f;
    for (int i = 1; i <= 7; ++i) {
        const float wi = w(float(i));
        offsets[i] = float(i) * t;
        weights[i][0] = weights[i][1] = weights[i][2] = wi, weights[i][3] = 1.0f;
        offsets[i + 7] = -offsets[i];
        std::copy(weights[i], weights[i] + 4, weights[i + 7]);
    }
}

// ---- screen fade ----------------------------------------------------------------------------------

qvScreenFade& qv_Display_Fade()
{
    return g_fade;
}

void qv_Display_SetFade(uint32_t colour, float level)
{
    if (level > 0.0f) {
        g_fade.level = level;
        g_fade.colour = colour & 0xFFFFFF;
        g_fade.state = 4;
    } else {
        g_fade.state = 0;
    }
}

void qv_Display_DrawFade()
{
    if (g_fade.state == 0 || !(g_fade.level > 0.0f)) return;
    const uint32_t alpha = uint32_t(int(std::min(g_fade.level, 1.0f) * 255.0f));
    const uint32_t colour = alpha << 24 | g_fade.colour;
    const qvViewport* previous = qv_Draw2D_SetViewport(nullptr);
    float w = float(qv_Display_Width()), h = float(qv_Display_Height());
    qv_Draw2D_UnscaleSize(&w, &h);
    // An untextured rectangle: the image quad takes none, the rectangle does.
    qv_Draw2D_Rect(colour, 0, 0, int(w), int(h), nullptr);
    qv_Draw2D_SetViewport(previous);
}

// ---- display aspect -------------------------------------------------------------------------------

const qvDisplayAspect& qv_Display_Aspect()
{
    return g_aspect;
}

void qv_Display_SetAspect(float aspect)
{
    qv_Display().aspect = aspect;
    g_aspect.displayAspect = aspect;
    const int w = qv_Display_Width(), h = qv_Display_Height();
    g_aspect.backBufferRatio = h > 0 ? float(w) / float(h) : 1.0f;
    g_aspect.pixelAspect = g_aspect.backBufferRatio != 0.0f ? aspect / g_aspect.backBufferRatio : 1.0f;
    qv_Viewport_UpdateAspectAll();
}
