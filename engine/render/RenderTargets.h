// Render targets and screen passes: the screen-sized targets the frame draws into ("Depth
// buffer", "HDR target", the G-buffer and the Z pass's "linear_depth"), a cache of depth buffers
// for images that are rendered into, the Z pass, and the screen passes with which post effects
// filter one image into another: a textured-quad blit and four sample-pattern filters. Targets
// are made on first use and released before a device reset. Main thread, under the render lock.
#pragma once

#include "engine/render/Image.h"
#include "engine/render/StateCache.h"

#include <array>
#include <utility>
#include <vector>

namespace QV {

// The post-effect chain as the Z pass hands it its depth image.
class IPostEffectChain {
public:
    virtual ~IPostEffectChain() = default;
    virtual void SetDepthImage(qvImage* image) = 0;
    // Runs the occlusion effect's compute step, when the chain has one.
    virtual void ComputeOcclusion() = 0;
    // Whether the chain has an occlusion effect, and its composite step.
    virtual bool HasOcclusion() const { return false; }
    virtual void CompositeOcclusion() {}
};

struct qvScreenPass {
    bool hasSource = false;
    qvRect source;
    bool hasDestination = false;
    qvRect destination;
    int builtIn = 1;                                                         // 0..75, or -1 with an explicit shader; 76 and above bind none
    GfxShader* shader = nullptr;                                             // with builtIn -1
    std::vector<std::array<float, 4>> constants;                             // pixel-shader registers from c0
    std::vector<std::pair<const qvImage*, const qvSamplerRecord*>> textures; // stages 1 and up
    int destinationKind = 2;                                                 // 1 or 2: a 2-D level; 4: a cube face
    int destinationLevel = 0;
    int destinationFace = 0;
    qvSamplerRecord sampler; // wrap, linear, white border
};

} // namespace QV

void qv_PostEffects_SetChain(QV::IPostEffectChain* chain);
QV::IPostEffectChain* qv_PostEffects_Chain();

qvImage* qv_Render_ScreenDepth(); // "Depth buffer", made on first use
qvImage* qv_Render_HDRTarget();   // "HDR target"
qvImage* qv_Render_LinearDepth(); // "linear_depth"
qvImage* qv_Render_GBuffer(int slot);
void qv_Render_CreateGBuffer();
void qv_Render_SetTargets(qvImage* const* images, int count, QV::GfxSurface* depth);
// The surface bound on a target slot as the targets last set it (none before any), and the
// binding of one surface there.
QV::GfxSurface* qv_Render_CurrentTarget(int slot);
// The depth surface bound last (none before any, or after binding none).
QV::GfxSurface* qv_Render_CurrentDepth();
void qv_Render_SetTargetSurface(int slot, QV::GfxSurface* surface);
QV::GfxSurface* qv_Render_DepthBufferFor(int sampleType, int sampleQuality, int width, int height);
size_t qv_Render_DepthCacheSize();
void qv_Render_BeginZPass();
void qv_Render_EndZPass();

bool qv_Render_ImageBlit(qvImage* destination, qvImage* source, const QV::qvScreenPass& pass);
bool qv_Render_FilterImage(qvImage* destination, qvImage* source, const QV::qvScreenPass& pass);
bool qv_Render_Downsample4x4(qvImage* destination, qvImage* source);
bool qv_Render_Downsample2x2(qvImage* destination, qvImage* source);
bool qv_Render_GaussianBlur(qvImage* destination, qvImage* source, float multiplier = 1.0f);
bool qv_Render_DepthAwareBlur(qvImage* destination, qvImage* source, qvImage* linearDepth, float threshold);
// The 13 taps of the Gaussian blur for a w x h source: offsets and weights (float4 each).
void qv_Render_GaussianTable(int width, int height, float multiplier, float offsets[13][4], float weights[13][4]);

// The back buffer and its depth surface as taken from the device after creation or a reset.
void qv_Render_TakeBackBufferReferences();
void qv_Render_ReleaseBackBufferReferences();
void qv_Render_RestoreBackBuffer();
// Before a device reset: stage bindings and shortcuts forgotten, the screen targets released,
// the cache invalidated, the back-buffer references dropped.
void qv_Render_ReleaseTargets();
// Everything the cache and the targets hold is forgotten: targets marked unset, screen targets
// and cached depth buffers released, every shadow copy invalidated.
void qv_Render_Invalidate();
