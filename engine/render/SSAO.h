// The screen-space ambient-occlusion effects, both on the occlusion base of PostEffect.h and run
// by the chain's occlusion step after the Z pass:
// - QV::SSAO_DepthOnly samples eight fixed occluder points on a sphere round each pixel's
//   camera-space position (program 56) in a local and a global pass with their own radii,
//   optionally blurs them, and modulates the current target with the result (57 or 58) inside
//   its compute step;
// - QV::SSAO_Crysis samples 24 points of a kernel turned per pixel by the tiled 4x4 "random4x4"
//   texture (program 60), optionally applies the depth-aware blur (55), publishes the result as
//   the renderer's occlusion texture and modulates the viewport with it in its composite step.
// The frame hands each effect its viewport and the camera's projection before the Z pass
// (SetView); the console command "qv_SSAO" installs either effect in the chain, or none. The
// clip-space depth the depth-only passes read is the chain's clipDepthImage, or else the screen's
// "Depth buffer". A compute that cannot make its images, lacks a depth image or has a failing
// pass answers false and draws nothing; the frame goes on. Main thread, under the render lock.
#pragma once

#include "engine/maths/Matrix44.h"
#include "engine/render/ImageFill.h" // "random4x4"
#include "engine/render/PostEffect.h"

#include <memory>

namespace QV {

class SSAO_DepthOnly : public OcclusionEffect {
public:
    ~SSAO_DepthOnly() override;
    void Compute() override { m_lastOk = Calculate(); }
    void Composite() override {}
    // The compute step: true on success (mode 0 does nothing and succeeds).
    bool Calculate();
    bool LastComputeOk() const { return m_lastOk; }
    void SetView(const qvViewport* view, const qvM44& cameraProjection);

    qvImage* linearDepth() const { return image(2); }
    qvImage* localOcclusion() const { return image(0); }
    qvImage* globalOcclusion() const { return image(1); }
    qvImage* localBlur = nullptr;  // one reference
    qvImage* globalBlur = nullptr; // one reference
    const qvViewport* viewport = nullptr;
    qvM44 projection = {};
    PPEffectChain* chain = nullptr; // the post chain's when none
    float localRadii[2] = {0.5f, 1.0f};
    float globalRadii[2] = {2.0f, 4.0f};
    float scale = 0.5f;
    int mode = 3; // 0 off, 1 local, 2 global, 3 both
    bool blur = true;
    bool replace = false;

private:
    bool m_lastOk = true;
};

class SSAO_Crysis : public OcclusionEffect {
public:
    ~SSAO_Crysis() override;
    void Compute() override { m_lastOk = Calculate(); }
    void Composite() override;
    bool DebugView() override;
    bool Calculate();
    bool LastComputeOk() const { return m_lastOk; }
    void SetView(const qvViewport* view, float farClip);
    // The image the composite draws: the blurred one with blur, else the occlusion.
    qvImage* Result() const { return blur && blurred() ? blurred() : occlusion(); }

    qvImage* occlusion() const { return image(0); }
    qvImage* blurred() const { return image(1); }
    qvImage* rotationTexture() const { return image(2); }
    const qvViewport* viewport = nullptr;
    float farClip = 1000;
    PPEffectChain* chain = nullptr;
    float scale = 0.5f;
    float offsetScale = 0.01f;
    float rangeLow = 0, rangeHigh = 1;
    float power = 1;
    float distanceFade = 0;
    float blurThreshold = 0.1f;
    int rotationSeed = 1;
    bool debugView = false;
    bool blur = true;

private:
    bool m_lastOk = true;
};

} // namespace QV

// The eight occluder directions of program 56, as written to c9-c16.
extern const float qv_SSAO_SphereDirections[8][4];

// The renderer's occlusion texture (materials may sample it): setting it takes a reference of the
// new image and drops the old one's. None at start.
void qv_Render_SetOcclusionTexture(qvImage* image);
qvImage* qv_Render_OcclusionTexture();

enum qvSSAOKind : int {
    QV_SSAO_NONE = 0,
    QV_SSAO_DEPTH_ONLY = 1,
    QV_SSAO_CRYSIS = 2,
};
// Makes the effect of the kind the chain's installed and occlusion effect (the previous one
// destroyed); none removes it. False without a chain.
bool qv_SSAO_Install(qvSSAOKind kind);
QV::PPEffect* qv_SSAO_Installed();
// The console command "qv_SSAO" ("depth", "crysis" or "off"); registered once.
int qv_SSAO_RegisterCommand();
