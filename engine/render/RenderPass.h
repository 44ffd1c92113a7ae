// Render passes of the frame: a pass begins by binding the screen targets ("HDR target" or the
// G-buffer, with the screen "Depth buffer") or an image with the cached depth buffer of its size,
// and gives a token that the pass's end frees. The viewport rectangle and the clear of the
// frame's clear tasks are here too. Main thread, under the render lock.
#pragma once

#include "engine/render/Image.h"
#include "engine/render/RenderTypes.h"

#include <cstdint>

struct qvRenderPassToken {
    qvImage* image = nullptr; // none: the screen targets
    uint32_t words[3] = {};
    uint32_t flags = 0;
    bool debugEvent = false; // the pass opened a debug event its end closes
};

struct qvViewportRect {
    int x = 0, y = 0, width = 0, height = 0;
};

// The deferred-shading switch (off at start): the ordinary pass binds the G-buffer's four slots.
void qv_Render_SetDeferredShading(bool on);
bool qv_Render_GBufferBound();
qvRenderPassToken* qv_Render_BeginOrdinaryViewport();
qvRenderPassToken* qv_Render_BeginImageTarget(qvImage* image);
// Resets the depth bias after a pass into a depth image, clears pass flag 0x80, closes the pass's
// debug event and frees the token (null: nothing).
void qv_Render_EndPass(qvRenderPassToken* token);
void qv_Render_ResetDepthBias();
void qv_Render_SetViewportRect(const qvViewportRect& rect);
// Colour when asked; depth (and stencil with a stencil format) only when a depth surface is bound.
void qv_Render_Clear(bool colour, bool depth, const float rgba[4], float depthValue);
// A pass that draws depth only into a shadow map: with hardware shadow maps a "RenderDummy" colour
// target of at least the image's size is bound with the image's depth surface, colour writes go
// off and the two depth biases are set; else the image itself is the colour target (it stores the
// depth) with the cached depth buffer of its size. Either way blending is off, the depth test is
// on with writes and LESS, and pass flag 0x80 is set. Opens the debug event "Depth Rendering".
qvRenderPassToken* qv_Render_BeginDepthRendering(qvImage* image, float depthBias, float slopeScaledBias);
// The first cached "RenderDummy" target at least that large, else a new one of exactly that size
// ("NULL" format where the device takes it, else 5-6-5); null when none can be made.
qvImage* qv_Render_DummyTarget(int width, int height);
// Releases the cached dummy targets (the device is going away).
void qv_Render_ReleaseDummyTargets();
// The slope-scaled depth bias of every shadow map (2.0 at start).
void qv_Render_SetShadowSlopeBias(float bias);
float qv_Render_ShadowSlopeBias();
// The slot that holds the token between a begin task and its end task.
qvRenderPassToken*& qv_Render_CurrentPassToken();
