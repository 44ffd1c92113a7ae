// The post-processing chain's frame step and the two display services beside it. Each frame the
// scene's colour target reaches the back buffer through one of three paths: a glow bloom drawn
// from the scene's alpha while the renderer's glow mode is on, a plain copy (resolving a
// multisampled scene) while it is off, or the high-dynamic-range treatment (measured and adapted
// luminance, bright pass, bloom, tone map) when the chain asks for it; the front end may instead
// run one screen program over the frame. The screen fade queues a coloured rectangle on the 2-D
// queue; the display aspect is what the cameras read. Main thread, inside the frame's render lock.
#pragma once

#include "engine/render/PostEffect.h"

// The chain: made by the display's first open, kept until the process ends.
QV::PPEffectChain* qv_PostProcess_CreateChain();
QV::PPEffectChain* qv_PostProcess_Chain();
// Drops the chain and its images (tests and shut-down).
void qv_PostProcess_DestroyChain();

void qv_PostProcess_CreateTargets();
void qv_PostProcess_ReleaseTargets();
void qv_PostProcess_CreateQuad();
// The console's switch: on makes the targets and the quad; off keeps them.
void qv_PostProcess_Enable(bool on);
// Releases the high-dynamic-range images (the resolve target only with releaseResolve).
void qv_PostProcess_ReleaseHDR(bool releaseResolve);
// The scene's colour target and whether the chain has made its images.
void qv_PostProcess_Apply(qvImage* scene);
// 16 weights (r, g, b, a) and offsets of a one-directional 15-tap blur over size texels.
void qv_PostProcess_GaussianWeights(unsigned size, float deviation, float multiplier, float weights[16][4], float offsets[16]);
// The centred region the down-sample reads: its left and top column in a source of that size.
void qv_PostProcess_CentredRegion(int sourceWidth, int sourceHeight, int width8, int height8, int& left, int& top);

// ---- screen fade ----------------------------------------------------------------------------------
struct qvScreenFade {
    int state = 0; // 0 off, 4 shown at a fixed level
    float level = 0.0f;
    uint32_t colour = 0; // 0xRRGGBB
};
qvScreenFade& qv_Display_Fade();
void qv_Display_SetFade(uint32_t colour, float level);
void qv_Display_DrawFade();

// ---- display aspect -------------------------------------------------------------------------------
struct qvDisplayAspect {
    float displayAspect = 0.0f;
    float backBufferRatio = 0.0f;
    float pixelAspect = 0.0f;
};
const qvDisplayAspect& qv_Display_Aspect();
