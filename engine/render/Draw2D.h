// The 2-D draw queue: everything drawn in screen space (menus, HUD, cards shown flat, fades,
// overlays) is queued during the frame as items that stamp the 2-D state current when they were
// queued (viewport, depth, addressing, colour write, filter, program), and drawn in queue order
// near the end of the frame by qv_Draw2D_Draw under the render lock. Items come from a pool that
// grows by 128 and never shrinks; vertex lists share one growable array, emptied by each draw.
// The screen-rectangle draw and the sprite batch are here too. Main thread only.
#pragma once

#include "engine/render/Display.h"
#include "engine/render/Image.h"
#include "engine/render/StateCache.h"
#include "engine/render/TextPlace.h"
#include "engine/render/VertexFormat.h"

#include <cstdint>
#include <vector>

struct qvV2f {
    float x = 0.0f, y = 0.0f;
};

// One vertex of the shared array and of the screen-rectangle draw: {x, y, z, colour, u, v}.
struct qvDraw2DVertex {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    uint32_t colour = 0;
    float u = 0.0f, v = 0.0f;
};

enum qvDraw2DKind : int {
    QV_DRAW2D_NONE = 0,
    QV_DRAW2D_IMAGE = 1, // an image quad
    QV_DRAW2D_LINE = 2,
    QV_DRAW2D_OUTLINE = 4,  // a rectangle outline
    QV_DRAW2D_BLOCK = 5,    // a dynamic vertex-buffer block of triangles
    QV_DRAW2D_VERTICES = 6, // a range of the shared array, drawn as a strip
    QV_DRAW2D_LUMP = 7,
    QV_DRAW2D_MESH = 8,
    QV_DRAW2D_SPRITES = 9, // a sprite batch
    QV_DRAW2D_TARGET = 10, // the items after it draw into its image (none: back where they drew before)
};

struct qvDraw2DItem {
    qvDraw2DItem* next = nullptr;
    int kind = QV_DRAW2D_NONE;
    qvImage* image = nullptr; // one reference held
    int blendMode = 0;
    bool translucent = false;
    // The stamped 2-D state.
    bool front = false;
    int addressU = 1, addressV = 1; // -1: wrap
    int colourWrite = 1;
    int filter = 0;
    int program = 0;
    const qvViewport* viewport = nullptr;
    qvImage* image2 = nullptr; // one reference held
    // Geometry. Image quads: corners top-left, top-right, bottom-right, bottom-left. Lines:
    // x[0..1], y[0..1], colour[0]. Outlines: left x[0], right x[1], top y[0], bottom y[1],
    // colour[0] top and left, colour[1] right and bottom.
    float x[4] = {}, y[4] = {};
    float u0[4] = {}, v0[4] = {}, u1[4] = {}, v1[4] = {};
    uint32_t colour[4] = {};
    // Vertex lists: first vertex and count in the shared array, strip primitives.
    int first = 0, count = 0, primitives = 0;
    // Blocks and sprite batches.
    qvDynamicVB* block = nullptr;
    int blockFirst = 0;
    // A lump drawn in 3-D: the lump, whether its private camera is orthographic (then placed
    // from the screen position x[0], y[0] and the scale), else the camera's position, direction
    // and field of view.
    QV::Lump* lump = nullptr;
    bool orthographic = false;
    float scale = 1.0f;
    float cameraPosition[3] = {};
    float cameraDirection[3] = {0, 0, 1};
    float fieldOfView = 45.0f;
    // A target switch: whether the image's colour is cleared to colour[0] first. An image quad
    // over the whole target: copied by the device when it can (the quad drawn when it cannot).
    bool clear = false;
    bool copy = false;
};

// ---- state --------------------------------------------------------------------------------------
const qvViewport* qv_Draw2D_SetViewport(const qvViewport* viewport);
const qvViewport* qv_Draw2D_CurrentViewport();
int qv_Draw2D_SetFilter(int filter);
int qv_Draw2D_SetColourWrite(int mode);
void qv_Draw2D_SetAddressU(int mode);
int qv_Draw2D_GetAddressU();
void qv_Draw2D_SetAddressV(int mode);
void qv_Draw2D_SetProgram(int program);
void qv_Draw2D_SetFront(bool front);
void qv_Draw2D_SetRotation(float degrees);
// The virtual-screen scale of the layout layer (1, 1 at start).
void qv_Draw2D_SetScale(float sx, float sy);
void qv_Draw2D_ToScreen(float* x, float* y);
void qv_Draw2D_FromScreen(float* x, float* y);
void qv_Draw2D_ScaleSize(float* w, float* h);
void qv_Draw2D_UnscaleSize(float* w, float* h);
void qv_Draw2D_ScaleInt(int* value);

// ---- items --------------------------------------------------------------------------------------
qvDraw2DItem* qv_Draw2D_AllocItem();
void qv_Draw2D_Image(const uint32_t colours[4], qvImage* image, float x, float y, float w, float h, int blendMode);
void qv_Draw2D_ImageAt(const uint32_t colours[4], qvImage* image, int x, int y, int w, int h, int blendMode);
int qv_Draw2D_ImageRotated(const uint32_t colours[4], qvImage* image, float x, float y, float w, float h, float angle, int blendMode);
int qv_Draw2D_ImageRotatedColoured(uint32_t colour, qvImage* image, float x, float y, float w, float h, float angle, int blendMode);
int qv_Draw2D_ImageFaded(qvImage* image, float x, float y, float w, float h, float angle, float alpha, int blendMode);
void qv_Draw2D_Rect(uint32_t colour, int x, int y, int w, int h, qvImage* image);
void qv_Draw2D_RectOutline(float x, float y, float w, float h);
void qv_Draw2D_Line(float x0, float y0, float x1, float y1, uint32_t colour);
// Corners in strip order (top-left, top-right, bottom-left, bottom-right); uv2 may be null.
void qv_Draw2D_Polygon(const qvV2f corners[4], const qvV2f uv[4], const qvV2f* uv2, uint32_t colour, qvImage* image, qvImage* image2, int blendMode);
// The two-texture quad: the picture times the mask's alpha, each with its own texture coordinates
// (corners and coordinates top-left, top-right, bottom-left, bottom-right), blended over what is
// drawn. A null mask draws the picture alone; a null picture draws nothing.
void qv_Draw2DTwoTextureQuad(const qvV2f corners[4], const qvV2f pictureUv[4], const qvV2f maskUv[4], qvImage* picture, qvImage* mask);
void qv_Draw2D_VertexList(const qvV2f* positions, const qvV2f* uvs, int count, uint32_t colour, int blendMode, qvImage* image);
void qv_Draw2D_NinePatch(float x, float y, float w, float h, qvImage* image, float leftScreen, float topScreen, float rightScreen, float bottomScreen, float leftTexels, float topTexels, float rightTexels, float bottomTexels, uint32_t colour);
void qv_Draw2D_NinePatch2(float x, float y, float w, float h, qvImage* image, float leftScreen, float topScreen, float rightScreen, float bottomScreen, float leftTexels, float topTexels, float rightTexels, float bottomTexels, uint32_t colour);
// A 4 x 4 grid of points (row by row) as one strip of 22 vertices.
void qv_Draw2D_Shape(const qvV2f points[16], const uint32_t colours[16], const qvV2f uvs[16], qvImage* image, int blendMode);
// A block of the dynamic vertex buffers (x, y, z, colour, u, v vertices, unlocked) as a triangle
// list from its first vertex.
void qv_Draw2D_Block(qvDynamicVB* block, int firstVertex, int triangles, int blendMode, qvImage* image);
// A text run's glyph quads (six vertices a glyph) as a block on its glyph page: the text code's
// run sink once the display is open.
void qv_Draw2D_TextRun(const qvTextRun& run, const qvGlyphVertex* vertices, size_t count);
int qv_Draw2D_ReserveVertices(int n);
std::vector<qvDraw2DVertex>& qv_Draw2D_Vertices();
// A band along a path: 0, 79 without points or with middleTexels below 1, 30 without an image,
// 14 when the application is not running.
int qv_Draw2D_Bar(const qvV2f* points, uint32_t pointCount, float width, uint32_t colour, int blendMode, qvImage* image, int headTexels, int middleTexels, int tailTexels, float fill, float slant);
qvV2f qv_Draw2D_BarJoint(uint32_t index, const qvV2f* points, uint32_t count, float slant, float halfWidth);

// ---- sprite batch -------------------------------------------------------------------------------
// Reserves spriteCount sprites of the dynamic vertex buffers; matrix (a 2x3, rows a b / c d / tx ty)
// may be null. False when no block can be had.
bool qv_SpriteBatch_Begin(int spriteCount, const float* matrix, qvImage* image);
// One sprite: a rectangle of size w x h centred on (x, y), rotated by angle (degrees), its texture
// the texel rectangle (tx, ty, tw, th) of the image.
void qv_SpriteBatch_Add(float x, float y, float w, float h, float angle, uint32_t colour, float tx, float ty, float tw, float th, int blendMode);
void qv_SpriteBatch_End();

// ---- quad batches -------------------------------------------------------------------------------
// Batches of pre-transformed quads drawn at the start of the queue draw, each with its image,
// program (0: the default), viewport and blend mode; their counts return to 0 after every draw.
struct qvQuadBatch {
    qvImage* image = nullptr; // one reference held
    int program = 0;
    const qvViewport* viewport = nullptr;
    int blendMode = 0;
    std::vector<qvDraw2DVertex> vertices; // six a quad: two triangles
    int count = 0;                        // quads queued this frame
};
// The batch of an image, program, viewport and blend mode (made when there is none yet).
qvQuadBatch* qv_QuadBatch_Get(qvImage* image, int program, const qvViewport* viewport, int blendMode);
// One quad: corners top-left, top-right, bottom-right, bottom-left.
void qv_QuadBatch_Add(qvQuadBatch* batch, const qvDraw2DVertex corners[4]);
void qv_QuadBatches_Draw();
// Every batch's count back to 0 without drawing (the end of a frame).
void qv_QuadBatches_ResetCounts();
// Releases every batch and its image.
void qv_QuadBatches_Clear();
size_t qv_QuadBatches_Count();

// ---- drawing ------------------------------------------------------------------------------------
// Draws a rectangle at once under the caller's render lock: 0, 30 for an image not loaded, 10
// without vertices or without a readable texture size.
int qv_Draw2D_DrawScreenRect(qvImage* image, float x, float y, float w, float h, uint32_t colour, int blendMode, bool alphaBlend, qvImage* const extraImages[], uint32_t extraCount, const QV::qvSamplerRecord* const extraSamplers[]);
// The queue draw: quad batches, then the pass-start hook (the scene code's billboards), then
// the queued items.
void qv_Draw2D_Draw();
// The items queued after BeginTarget draw into the image (a render target of the display's size,
// cleared first to clearColour when clear is set) until EndTarget, then where they drew before;
// a queue that ends inside a target goes back there too. One target at a time: false (nothing
// queued) for an image that is no render target of the display's size.
bool qv_Draw2D_BeginTarget(qvImage* image, bool clear, uint32_t clearColour);
void qv_Draw2D_EndTarget();
// Queues an image of the display's size over the whole screen as it is (unblended, unfiltered,
// texel for pixel): a copy where the device can, else drawn as a quad. False for an image of
// another size.
bool qv_Draw2D_CopyImage(qvImage* image);
void qv_Draw2D_SetPassStartHook(void (*hook)());
// The scene's drawer of lump items: it queues the viewport's render tasks for the item, which
// the queue then runs; the first of them clears the depth of the item's viewport (the queue
// itself does not). Without one, lump items draw nothing.
void qv_Draw2D_SetLumpDrawer(void (*draw)(const qvDraw2DItem& item));
// Returns every queued item to the free pool without drawing (a device reset).
void qv_Draw2D_ReturnAll();
void qv_Draw2D_Flush();
// What the queue holds: items queued, blocks of the pool, free blocks.
size_t qv_Draw2D_QueuedCount();
size_t qv_Draw2D_PoolSize();
size_t qv_Draw2D_FreeCount();
const qvDraw2DItem* qv_Draw2D_Head();
