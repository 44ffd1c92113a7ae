// Viewports: rectangles of the screen (or of a render-to-texture image) through which one camera
// lump shows one world. All viewports sit on one list sorted by index; the frame walks them per
// world. This file keeps the record, the list, creation and destruction, clip planes,
// rectangles and rescaling, render-to-texture targets, the per-viewport shader values (viewport
// size, ambient colour and fog) and the selection walk the frame uses. What needs the camera
// (field of view, projection, screen and world conversions, the render jobs) is the scene's
// (engine/scene/ViewportCamera.h). Main thread only.
#pragma once

#include "engine/maths/Matrix.h"
#include "engine/render/Image.h"
#include "engine/system/Jobs.h"

#include <cstdint>

struct qvWorld;
namespace QV {
class Lump;
}

enum : uint32_t {
    QV_VIEWPORT_CLEAR_COLOUR = 0x1,
    QV_VIEWPORT_CLEAR_DEPTH = 0x2,
    QV_VIEWPORT_FOG = 0x10,
    QV_VIEWPORT_EARLY = 0x100,     // rendered to its image before the ordinary viewports
    QV_VIEWPORT_OWN_DRAW = 0x200,  // drawn by its own callbacks
    QV_VIEWPORT_ALSO_DRAW = 0x400, // an 0x200 viewport drawn among the ordinary ones too
    QV_VIEWPORT_ALPHA_FOG = 0x800,
    QV_VIEWPORT_CALLBACKS = 0x2000, // its callbacks run with the 0x200 viewports
    QV_VIEWPORT_DEPTH_PREPASS = 0x8000,
    QV_VIEWPORT_TO_IMAGE = 0x10000,
    QV_VIEWPORT_OCCLUSION = 0x20000,
};

struct qvViewport;
using qvViewportPreRender = bool (*)(qvViewport* viewport, int phase);
using qvViewportPostRender = void (*)(qvViewport* viewport, int phase);
using qvViewportPreDraw = void (*)(qvViewport* viewport);

struct qvViewport {
    int index = 0;
    uint8_t active = 1;
    QV::Lump* camera = nullptr;   // carries the QV::Camera
    QV::Lump* scene = nullptr;    // root of what is drawn
    QV::Lump* anchored = nullptr; // drawn around the camera (a sky), or none
    uint32_t flags = 0;
    int x = 0, y = 0, width = 0, height = 0;
    int reference[4] = {}; // 0, 0, width, height as last set
    float nearPlane = 1.0f, farPlane = 200.0f;
    float secondPlanes[4] = {1.0f, 200.0f, 1.0f, 200.0f};
    uint32_t clearColour = 0xFF101010;
    uint32_t ambientColour = 0xFF000000;
    float aspect = 1.0f;
    // The projection's cache: the field of view and aspect it was built for, the tangent term and
    // its reciprocal, and the normals of two pairs of side planes (horizontal, then vertical;
    // each the tight plane then the wider one).
    float cachedFov = -1.0f, cachedAspect = -1.0f;
    float tangent = 1.0f, cotangent = 1.0f;
    qvV3 sideNormals[2] = {};
    qvV3 verticalNormals[2] = {};
    float projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // 1 / (far - near) and far / (far - near).
    float orthoDepthFactor = 1.0f / 199.0f, perspectiveDepthFactor = 200.0f / 199.0f;
    qvM34 view = qv_M34_Identity(); // the inverse of the camera lump's world matrix
    uint32_t fogColour = 0;
    float fogStart = 0.0f, fogEnd = 0.0f, fogStart2 = 0.0f, fogEnd2 = 0.0f;
    qvImage* target = nullptr; // "RenderToTexture", one reference
    int targetWidth = 0, targetHeight = 0, targetFormat = 0;
    qvImage* second = nullptr; // released with the viewport
    qvViewportPreRender preRender = nullptr;
    qvViewportPostRender postRender = nullptr;
    qvViewportPreDraw preDraw = nullptr;
    void* user = nullptr; // the owner's
    qvTaskStatus clearStatus, renderStatus;
    float rotation = 0.0f; // degrees about the view axis applied to projected points
    qvWorld* world = nullptr;
    qvViewport* next = nullptr;
    // The camera's parent-space matrix (3x4) the hardware activation uploads, or none.
    const float* cameraMatrix = nullptr;
    // Work blocks of 1036 and 276 bytes, made with the viewport.
    void* clearWork = nullptr;
    void* renderWork = nullptr;
};

// ---- list and lifetime --------------------------------------------------------------------------
// The world viewports are created looking at: the scene installs its default world (none: null).
void qv_Viewport_SetDefaultWorld(qvWorld* (*defaultWorld)());
qvViewport* qv_Viewport_Create(int index, int width, int height);
void qv_Viewport_Destroy(qvViewport* viewport);
qvViewport* qv_Viewport_ListHead();
// The n-th viewport in list order, or null.
qvViewport* qv_Viewport_GetByIndex(int n);
int qv_Viewport_Count();

// ---- planes and rectangles ----------------------------------------------------------------------
// Only when far > near: near raised to 0.001, both stored with the depth factors.
void qv_Viewport_SetClipPlanes(qvViewport* viewport, float nearPlane, float farPlane);
// Width / height times the display's pixel aspect (1 before the display has one).
void qv_Viewport_UpdateAspect(qvViewport* viewport);
void qv_Viewport_UpdateAspectAll();
void qv_Viewport_SetRect(qvViewport* viewport, int x, int y, int width, int height, bool resize);
void qv_Viewport_ScaleAll(float sx, float sy);
// The frustum's width and height at a distance (0: the near plane) from the cached tangent.
void qv_Viewport_GetFrustumSize(const qvViewport* viewport, float distance, float* width, float* height);

// ---- render targets -----------------------------------------------------------------------------
// "RenderToTexture" and its depth image "RTT depth"; on failure the old target stays.
bool qv_Viewport_CreateRenderTarget(qvViewport* viewport, int width, int height, int format);
bool qv_Viewport_ResizeRenderTarget(qvViewport* viewport, int width, int height);
// The image maker the targets use (tests replace it to make a creation fail); null restores.
void qv_Viewport_SetImageMaker(qvImage* (*make)(const char* name, int width, int height, uint8_t pixelType, int sample, uint32_t usage));

// ---- selection ----------------------------------------------------------------------------------
using qvViewportFilter = bool (*)(const qvViewport* viewport);
using qvViewportRender = bool (*)(qvViewport* viewport);
// Walks the list: each active viewport of the world that the filter passes (no filter: none)
// gets its pre-render call (a false answer skips it), the render operation (the last answer is
// the result; false when none ran) and, unless it renders to an image, its post-render call.
bool qv_Viewport_ForEachInWorld(qvViewportRender render, qvWorld* world, qvViewportFilter filter);

// ---- per-viewport shader values -----------------------------------------------------------------
// c19 and the shared colAmbient from 0xAARRGGBB.
void qv_SetAmbientColour(uint32_t packed);
const float* qv_AmbientColour();
// The viewport's fog into c25 and the shared fog values, with pass flags 0x20 and 0x10.
void qv_Viewport_SetupFog(const qvViewport* viewport);
void qv_Viewport_ClearFog();
struct qvFogState {
    float colour[4] = {};
    float values[4] = {};
    bool fog = false, alphaFog = false, valid = false;
};
const qvFogState& qv_Fog();
