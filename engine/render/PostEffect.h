// The post effects' classes as far as the frame's targets meet them: QV::PPEffect, the base of
// every effect (compute, composite and a debug view that answers true unless an effect says
// otherwise), the occlusion effects' base that owns their three working images, and the chain
// that the Z pass hands its depth image to. A chain made current with qv_PostEffects_SetChain
// stops being current when it is destroyed, so the Z pass never reaches a dead chain. The effects'
// own passes belong to the post-processing code. Main thread, under the render lock.
#pragma once

#include "engine/render/Display.h"
#include "engine/render/RenderTargets.h"

#include <vector>

namespace QV {

class PPEffect {
public:
    virtual ~PPEffect() = default;
    virtual void Compute() = 0;
    virtual void Composite() = 0;
    virtual bool DebugView() { return true; }
};

// The screen-space occlusion effects' base: the three images they work in, each holding one
// reference that is dropped when the effect is destroyed.
class OcclusionEffect : public PPEffect {
public:
    ~OcclusionEffect() override;
    // Takes over one reference of each image (none leaves the slot empty); a slot's previous
    // image is released.
    void SetImages(qvImage* first, qvImage* second, qvImage* third);
    // The same for one slot (outside 0..2 the image is released).
    void SetImage(int slot, qvImage* image);
    qvImage* image(int slot) const { return slot >= 0 && slot < 3 ? m_images[slot] : nullptr; }

private:
    qvImage* m_images[3] = {};
};

// The post-processing chain's settings and images (the passes are PostProcess.h's).
class PPEffectChain : public IPostEffectChain {
public:
    ~PPEffectChain() override;
    qvImage* toneMapTexture = nullptr;
    bool toneMapMissing = false; // a failed load, remembered until the next device reset
    int frontEndValues[3] = {};
    int frontEndProgram = 0;
    bool enabled = false;
    qvImage* targets[2] = {};
    const qvViewport* viewport = nullptr;
    GfxVertexBufferPtr quad;
    qvImage* clipDepthImage = nullptr;
    PPEffect* installedEffect = nullptr;
    int currentTarget = 0;
    qvImage* resolveTarget = nullptr;
    qvImage* downscaled = nullptr;
    qvImage* toneMaps[4] = {}; // 1, 4, 16 and 64 square
    qvImage* brightPass = nullptr;
    qvImage* starSource = nullptr;
    qvImage* bloomSource = nullptr;
    qvImage* finalBloom = nullptr;
    qvImage* bloomTextures[2] = {};
    qvImage* adaptedLuminance[2] = {}; // current, previous
    int width8 = 0, height8 = 0;
    float middleGrey = 0.3f;
    float minAdaptedLuminance = 0.1f, maxAdaptedLuminance = 2.0f;
    float adaptationRate = 30.0f;
    float blueShiftMin = 0.15f, blueShiftMax = 0.41f;
    float bloomDeviation = 3.0f, bloomMultiplier = 2.0f;
    float brightPassThreshold = 5.0f, brightPassOffset = 10.0f;
    bool hdrEnabled = false;
    bool blueShift = false;
    int64_t lastAdaptationMs = -1;
    float lastAdaptationSeconds = 0.0f; // the elapsed time the last adaptation was given
    std::vector<int> programs;          // the screen programs of the last frame, in order

    void SetDepthImage(qvImage* image) override { m_depth = image; }
    void ComputeOcclusion() override;
    bool HasOcclusion() const override { return m_occlusion != nullptr; }
    void CompositeOcclusion() override
    {
        if (m_occlusion) m_occlusion->Composite();
    }
    qvImage* depthImage() const { return m_depth; }
    // The occlusion effect the Z pass runs (borrowed; none for none).
    void SetOcclusionEffect(PPEffect* effect) { m_occlusion = effect; }
    PPEffect* occlusionEffect() const { return m_occlusion; }

private:
    qvImage* m_depth = nullptr;
    PPEffect* m_occlusion = nullptr;
};

} // namespace QV

// The environment image "env", loaded by name on its first request and kept from then on (none
// while it cannot be loaded; each request tries again).
qvImage* qv_Render_EnvironmentImage();
// Drops the kept environment image (at shut-down).
void qv_Render_ReleaseEnvironmentImage();
