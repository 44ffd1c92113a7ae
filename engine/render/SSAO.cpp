/*
 * Computes screen-space ambient occlusion in two ways and draws or publishes the result. Both
 * effects keep their occlusion images in numbered slots of a shared base, size them from the
 * viewport times scale when they compute, and fill them with screen passes whose constants are
 * pushed in register order. SetView has to come first, because the passes need its viewport and
 * camera values. One effect at a time is owned here by g_installed while the post chain holds
 * plain pointers to it; g_occlusionTexture is separate state with its own counted reference.
 */
#include "engine/render/SSAO.h"

#include "engine/maths/Random.h"
#include "engine/render/Draw2D.h"
#include "engine/render/PostProcess.h"
#include "engine/render/RenderLock.h"
#include "engine/render/RenderTargets.h"
#include "engine/system/Console.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

// 1/sqrt(2). With all three components at this size, a direction in the table below is sqrt(3 *
// 0.5), about 1.2247, long and not a unit vector.
constexpr float k = 0.70710677f;
qvImage* g_occlusionTexture = nullptr;
// Sole owner of the installed effect. The chain stores only raw pointers to it, so they must be
// cleared before this is reset.
std::unique_ptr<QV::PPEffect> g_installed;

QV::qvSamplerRecord PointClamp()
{
    QV::qvSamplerRecord s;
    s.addressU = s.addressV = s.addressW = QV::TADDRESS_CLAMP;
    s.minFilter = s.magFilter = QV::TEXF_POINT;
    s.mipFilter = QV::TEXF_NONE;
    return s;
}

// For the small rotation texture, whose coordinates run past 1 so that it repeats across the
// screen; clamping would smear its edge texels.
QV::qvSamplerRecord PointWrap()
{
    QV::qvSamplerRecord s = PointClamp();
    s.addressU = s.addressV = s.addressW = QV::TADDRESS_WRAP;
    return s;
}

// An image brought to the size: kept when it has it, else made again. False when it cannot be
// made.
bool Ensure(qvImage*& image, const char* name, int w, int h, uint8_t format)
{
    // Only the size is compared, so a caller has to pass the same format for the same image each
    // time.
    if (image && image->width == w && image->height == h) return true;
    if (image) qv_Image_Release(image);
    // A zero size, such as a 1-pixel viewport at scale 0.5, gives no image and so a false answer.
    image = w > 0 && h > 0 ? qv_Image_Create(name, w, h, format, 0, QV_IMAGE_USE_TARGET) : nullptr;
    return image != nullptr;
}

// The same for a slot of the effect's base.
bool EnsureSlot(QV::OcclusionEffect& effect, int slot, const char* name, int w, int h, uint8_t format)
{
    qvImage* image = effect.image(slot);
    if (image && image->width == w && image->height == h) return true;
    // The reference from the creation goes to the slot, so nothing is released here.
    effect.SetImage(slot, w > 0 && h > 0 ? qv_Image_Create(name, w, h, format, 0, QV_IMAGE_USE_TARGET) : nullptr);
    return effect.image(slot) != nullptr;
}

void Drop(qvImage*& image)
{
    if (image) qv_Image_Release(image);
    image = nullptr;
}

// A matrix as four registers, transposed: register i holds column i, so a row vector's product
// with the matrix is four dot products.
void Columns(const qvM44& m, std::vector<std::array<float, 4>>& out)
{
    // Appends, so the order of the calls fixes the register numbers. A translation held in
    // m[3][0..2] ends up in the fourth component of the first three registers.
    for (int c = 0; c < 4; ++c) out.push_back({m.m[0][c], m.m[1][c], m.m[2][c], m.m[3][c]});
}

QV::PPEffectChain* ChainOf(QV::PPEffectChain* chain) { return chain ? chain : qv_PostProcess_Chain(); }

// Draws the image over the viewport's rectangle, point-sampled and clamped, with the program (0:
// the queue's own) and the blend mode; the 2-D filter and program put back afterwards.
bool DrawOver(const qvViewport& viewport, qvImage* image, qvImage* second, int program, int blendMode)
{
    // These settings belong to the shared 2-D queue, so they are changed only round this one draw;
    // otherwise later 2-D drawing would inherit point sampling and clamping.
    const int oldFilter = qv_Draw2D_SetFilter(1);
    const int oldU = qv_Draw2D_GetAddressU();
    qv_Draw2D_SetAddressU(QV::TADDRESS_CLAMP);
    qv_Draw2D_SetAddressV(QV::TADDRESS_CLAMP);
    if (program) qv_Draw2D_SetProgram(program);
    const QV::qvSamplerRecord point = PointClamp();
    const QV::qvSamplerRecord* samplers[1] = {&point};
    qvImage* extra[1] = {second};
    // The second image, when given, goes along as an extra texture with its own point sampler;
    // without it the count is 0 and both arrays are null.
    const int r = qv_Draw2D_DrawScreenRect(image, 0, 0, float(viewport.width), float(viewport.height), 0xFFFFFFFF, blendMode, true, second ? extra : nullptr, second ? 1 : 0, second ? samplers : nullptr);
    if (program) qv_Draw2D_SetProgram(0);
    qv_Draw2D_SetAddressU(oldU);
    qv_Draw2D_SetAddressV(QV::TADDRESS_WRAP);
    qv_Draw2D_SetFilter(oldFilter);
    return r == 0;
}

} // namespace

const float qv_SSAO_SphereDirections[8][4] = {
    {k, -k, -k, 0},
    {-k, -k, -k, 0},
    {-k, -k, k, 0},
    {k, -k, k, 0},
    {k, k, -k, 0},
    {-k, k, -k, 0},
    {-k, k, k, 0},
    {k, k, k, 0},
};

void qv_Render_SetOcclusionTexture(qvImage* image)
{
    if (image == g_occlusionTexture) return;
    // The new image gains its reference before the old one loses its own, and the early return
    // above keeps the count unchanged when the same image is set again.
    if (image) qv_Image_AddRef(image);
    if (g_occlusionTexture) qv_Image_Release(g_occlusionTexture);
    g_occlusionTexture = image;
}

qvImage* qv_Render_OcclusionTexture() { return g_occlusionTexture; }

namespace QV {

// ---- Depth-only ---------------------------------------------------------------------------------

SSAO_DepthOnly::~SSAO_DepthOnly()
{
    Drop(localBlur);
    Drop(globalBlur);
}

void SSAO_DepthOnly::SetView(const qvViewport* view, const qvM44& cameraProjection)
{
    viewport = view;
    projection = cameraProjection;
}

bool SSAO_DepthOnly::Calculate()
{
    // Returns before any image is touched, so those made under an earlier mode stay allocated
    // while the mode is 0.
    if (mode == 0) return true;
    PPEffectChain* c = ChainOf(chain);
    if (!viewport || !c || !qv_Gfx_Device()) return false;
    // Truncated, not rounded: 1367 x 768 at scale 0.5 gives 683 x 384.
    const int w = int(float(viewport->width) * scale), h = int(float(viewport->height) * scale);
    const bool local = mode == 1 || mode == 3, global = mode == 2 || mode == 3;
    bool ok = true;
    // Ensure stands left of && so that it runs even after an earlier failure. Images the present
    // mode or blur setting doesn't use are let go in the else branches.
    if (local) ok = EnsureSlot(*this, 0, "SSAO Local", w, h, QV_IMAGE_R32F) && ok;
    else SetImage(0, nullptr);
    if (global) ok = EnsureSlot(*this, 1, "SSAO Global", w, h, QV_IMAGE_R32F) && ok;
    else SetImage(1, nullptr);
    if (blur && local) ok = Ensure(localBlur, "Local Blur", w, h, QV_IMAGE_R32F) && ok;
    else Drop(localBlur);
    if (blur && global) ok = Ensure(globalBlur, "Global Blur", w, h, QV_IMAGE_R32F) && ok;
    else Drop(globalBlur);
    // The linear depth is the chain's depth image, one reference taken.
    if (qvImage* depth = c->depthImage(); depth != linearDepth()) {
        if (depth) qv_Image_AddRef(depth);
        SetImage(2, depth);
    }
    if (!ok) return false;
    qvImage* clip = c->clipDepthImage ? c->clipDepthImage : qv_Render_ScreenDepth();
    if (!clip || !linearDepth()) return false;

    qvM44 inverse;
    // The shader goes from depth back to camera space through the inverse, so a projection that
    // can't be inverted ends the compute here.
    if (!qv_M44_InvertInto(projection, inverse)) return false;
    // The passes bind their own targets; the result modulates the target bound before them.
    GfxSurface* current = qv_Render_CurrentTarget(0);
    const qvSamplerRecord point = PointClamp();
    qvImage* results[2] = {};
    for (int pass = 0; pass < 2; ++pass) {
        if ((pass == 0 && !local) || (pass == 1 && !global)) continue;
        const float* radii = pass == 0 ? localRadii : globalRadii;
        qvImage* target = pass == 0 ? localOcclusion() : globalOcclusion();
        qvScreenPass p;
        p.builtIn = 56;
        p.sampler = point;
        // Register layout of program 56: inverse projection in c0-c3, projection in c4-c7, radii
        // in c8, the eight directions in c9-c16. Moving or adding a push shifts everything after
        // it.
        Columns(inverse, p.constants);
        Columns(projection, p.constants);
        p.constants.push_back({radii[0], radii[1], 0, 1});
        for (const auto& d : qv_SSAO_SphereDirections) p.constants.push_back({d[0], d[1], d[2], d[3]});
        // Only the sampler's address is stored, so point must outlive the blit.
        p.textures.push_back({linearDepth(), &point});
        if (!qv_Render_ImageBlit(target, clip, p)) return false;
        results[pass] = target;
        if (blur) {
            qvImage* blurred = pass == 0 ? localBlur : globalBlur;
            if (!qv_Render_GaussianBlur(blurred, target)) return false;
            results[pass] = blurred;
        }
    }
    qv_Render_SetTargetSurface(0, current);
    const int blend = replace ? 0 : 2;
    // With both passes, program 58 takes the global image first and the local one second. With a
    // single pass the other entry is null, so mode 2 falls through to results[1].
    if (mode == 3) return DrawOver(*viewport, results[1], results[0], 58, blend);
    return DrawOver(*viewport, results[0] ? results[0] : results[1], nullptr, 57, blend);
}

// ---- Rotated kernel -----------------------------------------------------------------------------

SSAO_Crysis::~SSAO_Crysis()
{
    // The renderer's occlusion texture holds its own reference, so without this it would keep the
    // image alive and offer it to materials after the effect is gone.
    if (qv_Render_OcclusionTexture() == occlusion() || qv_Render_OcclusionTexture() == blurred()) qv_Render_SetOcclusionTexture(nullptr);
}

void SSAO_Crysis::SetView(const qvViewport* view, float far)
{
    viewport = view;
    farClip = far;
}

bool SSAO_Crysis::Calculate()
{
    GfxLockGuard lock;
    PPEffectChain* c = ChainOf(chain);
    if (!viewport || !c || !qv_Gfx_Device()) return false;
    const int w = int(float(viewport->width) * scale), h = int(float(viewport->height) * scale);
    bool ok = true;
    // Emptying the slot matters when blur is off: the memory is freed and nothing stale is left in
    // slot 1.
    if (blur) ok = EnsureSlot(*this, 1, "SSAO Blured", w, h, QV_IMAGE_ARGB8888) && ok;
    else SetImage(1, nullptr);
    ok = EnsureSlot(*this, 0, "SSAO", w, h, QV_IMAGE_ARGB8888) && ok;
    if (!ok) return false;
    // Made once and then kept, so a later change of rotationSeed shows only when the slot is empty
    // again.
    if (!rotationTexture()) SetImage(2, qv_Image_CreateRandom4x4(uint32_t(rotationSeed)));
    // Published before the passes run, which also drops the reference to an image just replaced by
    // a resize. The final result takes its place at the end.
    qv_Render_SetOcclusionTexture(occlusion());
    if (!rotationTexture()) return false;
    qvImage* depth = c->depthImage();
    if (!depth) return false;

    const qvSamplerRecord point = PointClamp(), tiled = PointWrap();
    qvScreenPass p;
    p.builtIn = 60;
    p.sampler = point;
    p.constants.push_back({float(occlusion()->width), float(occlusion()->height), farClip, offsetScale});
    // The shader receives the reciprocal of power: 2 is sent as 0.5, and 0 is sent as 1 to avoid
    // dividing by zero.
    p.constants.push_back({rangeLow, rangeHigh, power != 0 ? 1.0f / power : 1.0f, distanceFade});
    p.textures.push_back({rotationTexture(), &tiled});
    if (!qv_Render_ImageBlit(occlusion(), depth, p)) return false;
    if (blur && !qv_Render_DepthAwareBlur(blurred(), occlusion(), depth, blurThreshold)) return false;
    qv_Render_SetOcclusionTexture(Result());
    return true;
}

void SSAO_Crysis::Composite()
{
    if (viewport && Result()) DrawOver(*viewport, Result(), nullptr, 0, 2);
}

// Draws with blend mode 0 where the composite uses the modulating 2, and answers true whether or
// not anything was drawn.
bool SSAO_Crysis::DebugView()
{
    if (debugView && viewport && Result()) DrawOver(*viewport, Result(), nullptr, 0, 0);
    return true;
}

} // namespace QV

// ---- Installing ---------------------------------------------------------------------------------

bool qv_SSAO_Install(qvSSAOKind kind)
{
    QV::PPEffectChain* chain = qv_PostProcess_Chain();
    if (!chain) return false;
    // The chain's pointers are cleared before the effect is destroyed, and only where they point
    // to this one, so an effect set by other code is left alone until a new one is installed.
    if (chain->installedEffect == g_installed.get()) chain->installedEffect = nullptr;
    if (chain->occlusionEffect() == g_installed.get()) chain->SetOcclusionEffect(nullptr);
    g_installed.reset();
    // Always a fresh object, so asking for the kind already installed resets its settings to their
    // defaults.
    if (kind == QV_SSAO_DEPTH_ONLY) g_installed = std::make_unique<QV::SSAO_DepthOnly>();
    else if (kind == QV_SSAO_CRYSIS) g_installed = std::make_unique<QV::SSAO_Crysis>();
    if (g_installed) {
        chain->installedEffect = g_installed.get();
        chain->SetOcclusionEffect(g_installed.get());
    }
    return true;
}

QV::PPEffect* qv_SSAO_Installed() { return g_installed.get(); }

int qv_SSAO_RegisterCommand()
{
    // A second registration is skipped and answers 0.
    if (qv_Console_FindVariable("qv_SSAO")) return 0;
    return qv_Console_Register("qv_SSAO", qvConsoleFlags::None, "Screen-space ambient occlusion: qv_SSAO depth | crysis | off",
                               [](int argc, const char* const* argv, void*) {
                                   // argv[0] is the first word after the command name, not the
                                   // name itself.
                                   const std::string what = argc > 0 && argv[0] ? argv[0] : "";
                                   qvSSAOKind kind = QV_SSAO_NONE;
                                   if (what == "depth") kind = QV_SSAO_DEPTH_ONLY;
                                   else if (what == "crysis") kind = QV_SSAO_CRYSIS;
                                   else if (what != "off") {
                                       qv_Console_PrintLine("usage: qv_SSAO depth | crysis | off");
                                       return;
                                   }
                                   if (!qv_SSAO_Install(kind)) qv_Console_PrintError("qv_SSAO: no post-processing chain");
                               });
}
