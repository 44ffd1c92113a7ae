/*
 * Records 2-D drawing as a queue of pooled items and plays it back in order under the render lock.
 * The state setters change shared values that are stamped into each item when it is allocated, so
 * they affect later items and not those already queued. Quads keep their corners in the item,
 * strips refer to a shared vertex array, and text and sprites refer to dynamic vertex blocks.
 * qv_Draw2D_Draw draws the persistent quad batches first, then sets the render state for each
 * item, draws it and returns it to the pool. Items hold references to their images until they are
 * returned. qv_Draw2D_DrawScreenRect bypasses the queue and draws at once.
 */
#include "engine/render/Draw2D.h"

#include "engine/input/Window.h"
#include "engine/render/DeviceResources.h"
#include "engine/render/Display.h"
#include "engine/render/RenderLock.h"
#include "engine/render/RenderTargets.h"
#include "engine/render/ShaderCache.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/Jobs.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

using namespace QV;

namespace {

// Items added to the pool whenever its free list runs dry.
constexpr int POOL_GROWTH = 128;
constexpr float FRONT_DEPTH = 0.99f;
constexpr int ERR_NO_BUFFER = 10;
constexpr int ERR_BAR = 79;

// Vertex formats: {x, y, z, colour}, with one or two coordinate sets.
constexpr qvVertexFormat FORMAT_COLOUR = 0x1u | 1u << 11;
constexpr qvVertexFormat FORMAT_COLOUR_UV = FORMAT_COLOUR | 1u << 13;
constexpr qvVertexFormat FORMAT_COLOUR_UV2 = FORMAT_COLOUR | 2u << 13;

// An item of the pool is linked through next into either the free list or the queue, while blocks
// owns the storage of both. Taking an item from one list must therefore be paired with putting it
// in the other and adjusting the counts.
struct Queue {
    std::vector<std::unique_ptr<qvDraw2DItem[]>> blocks;
    qvDraw2DItem* free = nullptr;
    size_t freeCount = 0;
    qvDraw2DItem* head = nullptr;
    qvDraw2DItem* tail = nullptr;
    size_t queued = 0;
    // Items refer to this array by index, because growing it may move it. It is emptied once the
    // queue has been drawn or dropped.
    std::vector<qvDraw2DVertex> vertices;
    // The 2-D state stamped into new items.
    const qvViewport* viewport = nullptr;
    bool front = false;
    int addressU = 1, addressV = 1;
    int colourWrite = 1;
    int filter = 0;
    int program = 0;
    float rotation = 0.0f;
    float sx = 1.0f, sy = 1.0f;
    // The open sprite batch.
    qvDynamicVB* batch = nullptr;
    // Both are counted in vertices, six to a sprite.
    int batchCapacity = 0, batchUsed = 0;
    float batchMatrix[6] = {1, 0, 0, 1, 0, 0};
    bool batchHasMatrix = false;
    qvImage* batchImage = nullptr;
    int batchBlend = 0;
};

Queue& Q()
{
    static Queue queue;
    return queue;
}

// The batches are held by pointer, so the addresses handed out by qv_QuadBatch_Get stay valid
// while the vector grows.
std::vector<std::unique_ptr<qvQuadBatch>>& Batches()
{
    static std::vector<std::unique_ptr<qvQuadBatch>> batches;
    return batches;
}

// The application's running flag: the queue takes nothing once the window is closing.
bool Running()
{
    return !qv_WindowState().closing;
}

// Reads the front flag at the moment a vertex is written. Items drawn from their own corners use
// the copy in item.front instead.
float Depth()
{
    return Q().front ? FRONT_DEPTH : 0.0f;
}

// Takes the reference that ReturnItem gives back, so an image cannot go away while an item still
// waits in the queue.
void Hold(qvImage* image)
{
    if (image) qv_Image_AddRef(image);
}

// The far texture coordinates of an image kept in a larger (power-of-two) texture.
void FarCoordinates(const qvImage* image, float& u, float& v)
{
    u = v = 1.0f;
    if (!image || !image->texture) return;
    if (image->texture->width > image->width && image->texture->width > 0) u = float(image->width) / float(image->texture->width);
    if (image->texture->height > image->height && image->texture->height > 0) v = float(image->height) / float(image->texture->height);
}

// A sub-image's coordinates inside its source, and the image that is bound for it.
qvImage* Bound(qvImage* image)
{
    return image && image->source ? image->source : image;
}

// Maps 0 to 1 across the sub-rectangle: with edges at 0.25 and 0.5, u = 0.5 becomes 0.375. An
// image without a source leaves the coordinates alone.
void MapToFrame(const qvImage* image, float& u, float& v)
{
    if (!image || !image->source) return;
    u = image->subRect[0] + u * (image->subRect[2] - image->subRect[0]);
    v = image->subRect[1] + v * (image->subRect[3] - image->subRect[1]);
}

// The fixed point of the 2-D scale: the middle of the current viewport, or of the display when
// none is set.
void ViewportCentre(float& cx, float& cy)
{
    const qvViewport* vp = Q().viewport;
    if (vp) {
        cx = float(vp->x) + float(vp->width) * 0.5f;
        cy = float(vp->y) + float(vp->height) * 0.5f;
    } else {
        cx = float(qv_Display_Width()) * 0.5f;
        cy = float(qv_Display_Height()) * 0.5f;
    }
}

// Releases the image references and puts the item on the free list. The item must already be
// unlinked from the queue, because next is overwritten here. A vertex block is not released.
void ReturnItem(qvDraw2DItem* item)
{
    Queue& q = Q();
    if (item->image) qv_Image_Release(item->image);
    if (item->image2) qv_Image_Release(item->image2);
    item->image = item->image2 = nullptr;
    item->next = q.free;
    q.free = item;
    ++q.freeCount;
}

qvDraw2DVertex Vertex(float x, float y, uint32_t colour, float u, float v)
{
    return {x, y, Depth(), colour, u, v};
}

// Queues a range of the shared array as a strip.
qvDraw2DItem* QueueVertices(int first, int count, int blendMode, qvImage* image, bool translucent)
{
    qvDraw2DItem* item = qv_Draw2D_AllocItem();
    if (!item) return nullptr;
    item->kind = QV_DRAW2D_VERTICES;
    item->first = first;
    item->count = count;
    // A strip of n vertices holds n - 2 triangles. Fewer than three vertices give 0, which
    // DrawVertices skips.
    item->primitives = count >= 3 ? count - 2 : 0;
    item->blendMode = blendMode;
    item->translucent = translucent;
    item->image = image;
    Hold(image);
    return item;
}

// Draws a 3 by 3 grid as three strips, one a row. The border sizes in screen are used as pixels
// and are not scaled with the rectangle, so corners keep their size while the middle stretches.
void NinePatch(float x, float y, float w, float h, qvImage* image, const float screen[4], const float texels[4], uint32_t colour, int blendMode, bool powerOfTwo)
{
    if (h == 0.0f || !Running()) return;
    x = std::round(x), y = std::round(y);
    qv_Draw2D_ToScreen(&x, &y);
    qv_Draw2D_ScaleSize(&w, &h);
    // A negative size, given or produced by a negative scale, is turned into the same rectangle
    // with positive sides: x = 100 with w = -50 becomes x = 50 with w = 50.
    if (w < 0) x += w, w = -w;
    if (h < 0) y += h, h = -h;
    const float X[4] = {x, x + screen[0], x + w - screen[2], x + w};
    const float Y[4] = {y, y + screen[1], y + h - screen[3], y + h};
    float U[4] = {0, 0, 1, 1}, V[4] = {0, 0, 1, 1};
    if (image && image->width > 0 && image->height > 0) {
        const float du = 1.0f / float(image->width), dv = 1.0f / float(image->height);
        // The coordinates are moved by half a texel, where the other quads move their positions by
        // half a pixel. For an image 64 wide with borders of 16 texels the four columns are about
        // 0.008, 0.258, 0.758 and 1.008.
        U[0] = du / 2, U[1] = texels[0] * du + du / 2, U[2] = 1 + du / 2 - texels[2] * du, U[3] = 1 + du / 2;
        V[0] = dv / 2, V[1] = texels[1] * dv + dv / 2, V[2] = 1 + dv / 2 - texels[3] * dv, V[3] = 1 + dv / 2;
        if (powerOfTwo) {
            // The far column and row are scaled with the others, so the outer pieces stay inside
            // the image's part of a larger texture.
            float fu, fv;
            FarCoordinates(image, fu, fv);
            for (float& u : U) u *= fu;
            for (float& v : V) v *= fv;
        }
    }
    const bool translucent = (colour >> 24) != 0xFF;
    for (int row = 0; row < 3; ++row) {
        const int first = qv_Draw2D_ReserveVertices(8);
        if (first < 0) return;
        // Fetched anew for each row, since reserving the next eight vertices may move the array.
        qvDraw2DVertex* v = &Q().vertices[size_t(first)];
        for (int col = 0; col < 4; ++col) {
            v[col * 2] = Vertex(X[col], Y[row], colour, U[col], V[row]);
            v[col * 2 + 1] = Vertex(X[col], Y[row + 1], colour, U[col], V[row + 1]);
        }
        if (!QueueVertices(first, 8, blendMode, image, translucent)) return;
    }
}

// Turns a point about the origin; 90 degrees takes (1, 0) to (0, 1). Both results are computed
// before either input is overwritten.
void Rotate(float& x, float& y, float c, float s)
{
    const float rx = x * c - y * s, ry = x * s + y * c;
    x = rx, y = ry;
}

} // namespace

// ---- state ----------------------------------------------------------------------------------------

const qvViewport* qv_Draw2D_CurrentViewport()
{
    return Q().viewport;
}

// Stores the pointer and not a copy, so the viewport must outlive the items queued under it. The
// old pointer is returned for the caller to put back.
const qvViewport* qv_Draw2D_SetViewport(const qvViewport* viewport)
{
    const qvViewport* old = Q().viewport;
    Q().viewport = viewport;
    return old;
}

// Zero selects point sampling and any other value linear. The previous value is returned so that a
// caller can restore it.
int qv_Draw2D_SetFilter(int filter)
{
    return std::exchange(Q().filter, filter);
}

int qv_Draw2D_SetColourWrite(int mode)
{
    return std::exchange(Q().colourWrite, mode);
}

// The value goes to the sampler as it is, except -1, which means wrap.
void qv_Draw2D_SetAddressU(int mode)
{
    Q().addressU = mode;
}

int qv_Draw2D_GetAddressU()
{
    return Q().addressU;
}

void qv_Draw2D_SetAddressV(int mode)
{
    Q().addressV = mode;
}

// Zero lets the drawing code choose a program from the item's kind and images; any other value
// overrides that choice.
void qv_Draw2D_SetProgram(int program)
{
    Q().program = program;
}

void qv_Draw2D_SetFront(bool front)
{
    Q().front = front;
}

// Added to the angle of rotated images; sprites and unrotated images do not use it.
void qv_Draw2D_SetRotation(float degrees)
{
    Q().rotation = degrees;
}

void qv_Draw2D_SetScale(float sx, float sy)
{
    Q().sx = sx, Q().sy = sy;
}

// Scales a point about the viewport's centre. With a centre of 320 and a scale of 0.5, x = 100
// becomes (100 - 320) * 0.5 + 320 = 210. Either pointer may be null.
void qv_Draw2D_ToScreen(float* x, float* y)
{
    float cx, cy;
    ViewportCentre(cx, cy);
    if (x) *x = (*x - cx) * Q().sx + cx;
    if (y) *y = (*y - cy) * Q().sy + cy;
}

// Undoes qv_Draw2D_ToScreen under the same viewport and scale. An axis whose scale is 0 cannot be
// undone and is left unchanged.
void qv_Draw2D_FromScreen(float* x, float* y)
{
    float cx, cy;
    ViewportCentre(cx, cy);
    if (x && Q().sx != 0.0f) *x = (*x - cx) / Q().sx + cx;
    if (y && Q().sy != 0.0f) *y = (*y - cy) / Q().sy + cy;
}

// Sizes are multiplied without the centre, unlike positions, which go through qv_Draw2D_ToScreen.
void qv_Draw2D_ScaleSize(float* w, float* h)
{
    if (w) *w *= Q().sx;
    if (h) *h *= Q().sy;
}

void qv_Draw2D_UnscaleSize(float* w, float* h)
{
    if (w && Q().sx != 0.0f) *w /= Q().sx;
    if (h && Q().sy != 0.0f) *h /= Q().sy;
}

// Uses the horizontal scale and drops the fraction: 5 at a scale of 0.5 becomes 2.
void qv_Draw2D_ScaleInt(int* value)
{
    if (value) *value = int(float(*value) * Q().sx);
}

// ---- items ----------------------------------------------------------------------------------------

qvDraw2DItem* qv_Draw2D_AllocItem()
{
    Queue& q = Q();
    if (!q.free) {
        auto block = std::make_unique<qvDraw2DItem[]>(POOL_GROWTH);
        for (int i = 0; i < POOL_GROWTH; ++i) {
            // Addresses inside the block stay the same when its owner is moved into blocks, so
            // they can be linked beforehand.
            block[size_t(i)].next = q.free;
            q.free = &block[size_t(i)];
        }
        q.freeCount += POOL_GROWTH;
        q.blocks.push_back(std::move(block));
    }
    qvDraw2DItem* item = q.free;
    // The free list has to step past the item before the reset, which wipes its link.
    q.free = item->next;
    --q.freeCount;
    *item = qvDraw2DItem{};
    item->front = q.front;
    item->addressU = q.addressU, item->addressV = q.addressV;
    item->colourWrite = q.colourWrite;
    item->filter = q.filter;
    item->program = q.program;
    item->viewport = q.viewport;
    // Appending keeps call order, and call order is what decides which item covers which.
    if (q.tail) q.tail->next = item;
    else q.head = item;
    q.tail = item;
    ++q.queued;
    return item;
}

// Queues an upright image with one colour for each corner. A zero width or height means the
// image's own size, taken before scaling. The corners run around the rectangle, as the triangle
// fan in DrawItem expects.
void qv_Draw2D_Image(const uint32_t colours[4], qvImage* image, float x, float y, float w, float h, int blendMode)
{
    if (!image || !colours || !Running()) return;
    if (w == 0.0f) w = image->width;
    if (h == 0.0f) h = image->height;
    qv_Draw2D_ToScreen(&x, &y);
    qv_Draw2D_ScaleSize(&w, &h);
    qvDraw2DItem* item = qv_Draw2D_AllocItem();
    item->kind = QV_DRAW2D_IMAGE;
    item->image = image;
    Hold(image);
    item->blendMode = blendMode;
    const float x0 = x - 0.5f, y0 = y - 0.5f, x1 = x + w - 0.5f, y1 = y + h - 0.5f;
    float fu, fv;
    FarCoordinates(image, fu, fv);
    const float xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1}, us[4] = {0, fu, fu, 0}, vs[4] = {0, 0, fv, fv};
    for (int i = 0; i < 4; ++i) {
        item->x[i] = xs[i], item->y[i] = ys[i];
        item->u0[i] = item->u1[i] = us[i];
        item->v0[i] = item->v1[i] = vs[i];
        item->colour[i] = colours[i];
        // One corner below full alpha is enough to make the item translucent, which lowers the
        // alpha test reference in BindImage.
        if ((colours[i] >> 24) != 0xFF) item->translucent = true;
    }
}

void qv_Draw2D_ImageAt(const uint32_t colours[4], qvImage* image, int x, int y, int w, int h, int blendMode)
{
    qv_Draw2D_Image(colours, image, float(x), float(y), float(w), float(h), blendMode);
}

// Here x and y are the centre of the image, not its top-left corner. The shared rotation is added
// to the angle, and both are in degrees.
int qv_Draw2D_ImageRotated(const uint32_t colours[4], qvImage* image, float x, float y, float w, float h, float angle, int blendMode)
{
    if (!image || !colours) return QV_ERR_INVALID_PARAM;
    if (!Running()) return 0;
    if (w == 0.0f) w = image->width;
    if (h == 0.0f) h = image->height;
    angle += Q().rotation;
    float cx = x, cy = y;
    qv_Draw2D_ToScreen(&cx, &cy);
    qv_Draw2D_ScaleSize(&w, &h);
    // The centre is put on a whole pixel after scaling, so that small fractions do not shift the
    // picture between pixels.
    cx = std::floor(cx), cy = std::floor(cy);
    const float radians = angle * 3.14159265358979f / 180.0f;
    const float c = std::cos(radians), s = std::sin(radians);
    qvDraw2DItem* item = qv_Draw2D_AllocItem();
    item->kind = QV_DRAW2D_IMAGE;
    item->image = image;
    Hold(image);
    item->blendMode = blendMode;
    float fu, fv;
    FarCoordinates(image, fu, fv);
    // Corners are laid out around the origin so that the rotation turns the image about its own
    // centre.
    const float xs[4] = {-w / 2, w / 2, w / 2, -w / 2}, ys[4] = {-h / 2, -h / 2, h / 2, h / 2};
    const float us[4] = {0, fu, fu, 0}, vs[4] = {0, 0, fv, fv};
    for (int i = 0; i < 4; ++i) {
        float px = xs[i], py = ys[i];
        Rotate(px, py, c, s);
        item->x[i] = cx + px - 0.5f, item->y[i] = cy + py - 0.5f;
        item->u0[i] = item->u1[i] = us[i];
        item->v0[i] = item->v1[i] = vs[i];
        item->colour[i] = colours[i];
        if ((colours[i] >> 24) != 0xFF) item->translucent = true;
    }
    return 0;
}

int qv_Draw2D_ImageRotatedColoured(uint32_t colour, qvImage* image, float x, float y, float w, float h, float angle, int blendMode)
{
    const uint32_t colours[4] = {colour, colour, colour, colour};
    return qv_Draw2D_ImageRotated(colours, image, x, y, w, h, angle, blendMode);
}

int qv_Draw2D_ImageFaded(qvImage* image, float x, float y, float w, float h, float angle, float alpha, int blendMode)
{
    // Clamping comes before the conversion, so the result fits in 8 bits. An alpha of 0.5 gives
    // 127, and the colour passed on is 0x7FFFFFFF.
    const uint32_t a = uint32_t(int(std::clamp(alpha, 0.0f, 1.0f) * 255.0f)) << 24;
    return qv_Draw2D_ImageRotatedColoured(a | 0x00FFFFFF, image, x, y, w, h, angle, blendMode);
}

// The image is optional; without one DrawItem falls back to the program for untextured quads. The
// sizes are used as given, so 0 does not mean the image's size here.
void qv_Draw2D_Rect(uint32_t colour, int x, int y, int w, int h, qvImage* image)
{
    if (!Running()) return;
    float fx = float(x), fy = float(y), fw = float(w), fh = float(h);
    qv_Draw2D_ToScreen(&fx, &fy);
    qv_Draw2D_ScaleSize(&fw, &fh);
    qvDraw2DItem* item = qv_Draw2D_AllocItem();
    item->kind = QV_DRAW2D_IMAGE;
    item->image = image;
    Hold(image);
    const float x0 = fx - 0.5f, y0 = fy - 0.5f, x1 = fx + fw - 0.5f, y1 = fy + fh - 0.5f;
    float fu, fv;
    FarCoordinates(image, fu, fv);
    const float xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1}, us[4] = {0, fu, fu, 0}, vs[4] = {0, 0, fv, fv};
    for (int i = 0; i < 4; ++i) {
        item->x[i] = xs[i], item->y[i] = ys[i];
        item->u0[i] = item->u1[i] = us[i], item->v0[i] = item->v1[i] = vs[i];
        item->colour[i] = colour;
    }
    item->translucent = (colour >> 24) != 0xFF;
}

void qv_Draw2D_RectOutline(float x, float y, float w, float h)
{
    if ((w == 0.0f && h == 0.0f) || !Running()) return;
    // The far edges name the last pixel inside the rectangle: x = 10 with w = 20 ends at 29. They
    // are computed before scaling so that both corners pass through the same transform.
    float x1 = x + w - 1.0f, y1 = y + h - 1.0f;
    qv_Draw2D_ToScreen(&x, &y);
    qv_Draw2D_ToScreen(&x1, &y1);
    qvDraw2DItem* item = qv_Draw2D_AllocItem();
    item->kind = QV_DRAW2D_OUTLINE;
    item->x[0] = x, item->x[1] = x1, item->y[0] = y, item->y[1] = y1;
    item->colour[0] = item->colour[1] = 0xFFFF0000;
}

void qv_Draw2D_Line(float x0, float y0, float x1, float y1, uint32_t colour)
{
    if (!Running()) return;
    qv_Draw2D_ToScreen(&x0, &y0);
    qv_Draw2D_ToScreen(&x1, &y1);
    qvDraw2DItem* item = qv_Draw2D_AllocItem();
    item->kind = QV_DRAW2D_LINE;
    item->x[0] = x0, item->x[1] = x1, item->y[0] = y0, item->y[1] = y1;
    item->colour[0] = colour;
    item->translucent = true;
}

// Queues a free four-sided shape with up to two images. The corners and their coordinates arrive
// in strip order and are stored in the order of a fan. A sub-image is drawn through its source, so
// that source's padding and the sub-rectangle are both applied to the first coordinate set.
void qv_Draw2D_Polygon(const qvV2f corners[4], const qvV2f uv[4], const qvV2f* uv2, uint32_t colour, qvImage* image, qvImage* image2, int blendMode)
{
    if (!corners || !uv || !Running()) return;
    float cx, cy;
    ViewportCentre(cx, cy);
    float fu, fv;
    FarCoordinates(Bound(image), fu, fv);
    qvDraw2DItem* item = qv_Draw2D_AllocItem();
    item->kind = QV_DRAW2D_IMAGE;
    item->image = Bound(image);
    // The reference goes to the image that is bound, because that is the pointer ReturnItem
    // releases.
    Hold(item->image);
    item->image2 = image2;
    Hold(image2);
    item->blendMode = blendMode;
    item->translucent = (colour >> 24) != 0xFF;
    static const int order[4] = {0, 1, 3, 2}; // strip order to corner order
    for (int i = 0; i < 4; ++i) {
        const int k = order[i];
        item->x[i] = (corners[k].x - 0.5f - cx) * Q().sx + cx;
        item->y[i] = (corners[k].y - 0.5f - cy) * Q().sy + cy;
        // The padding factor is applied before the mapping into the sub-rectangle.
        float u = uv[k].x * fu, v = uv[k].y * fv;
        MapToFrame(image, u, v);
        item->u0[i] = u, item->v0[i] = v;
        // A separate second set is used exactly as given; without one the second image shares the
        // mapped coordinates of the first.
        item->u1[i] = uv2 ? uv2[k].x : u;
        item->v1[i] = uv2 ? uv2[k].y : v;
        item->colour[i] = colour;
    }
}

void qv_Draw2DTwoTextureQuad(const qvV2f corners[4], const qvV2f pictureUv[4], const qvV2f maskUv[4], qvImage* picture, qvImage* mask)
{
    if (!picture || !corners || !pictureUv || !maskUv) return;
    // Without a mask the second set is dropped as well, and the quad is drawn with the program for
    // a single image.
    qv_Draw2D_Polygon(corners, pictureUv, mask ? maskUv : nullptr, 0xFFFFFFFF, picture, mask, 0);
}

// Queues points as one triangle strip. They are taken as final screen positions: no scale and no
// half-pixel shift is applied. Missing texture coordinates become 0.
void qv_Draw2D_VertexList(const qvV2f* positions, const qvV2f* uvs, int count, uint32_t colour, int blendMode, qvImage* image)
{
    if (!positions || count <= 0 || !Running()) return;
    const int first = qv_Draw2D_ReserveVertices(count);
    if (first < 0) return;
    qvDraw2DVertex* v = &Q().vertices[size_t(first)];
    for (int i = 0; i < count; ++i) v[i] = Vertex(positions[i].x, positions[i].y, colour, uvs ? uvs[i].x : 0.0f, uvs ? uvs[i].y : 0.0f);
    QueueVertices(first, count, blendMode, image, (colour >> 24) != 0xFF);
}

void qv_Draw2D_NinePatch(float x, float y, float w, float h, qvImage* image, float leftScreen, float topScreen, float rightScreen, float bottomScreen, float leftTexels, float topTexels, float rightTexels, float bottomTexels, uint32_t colour)
{
    const float screen[4] = {leftScreen, topScreen, rightScreen, bottomScreen}, texels[4] = {leftTexels, topTexels, rightTexels, bottomTexels};
    NinePatch(x, y, w, h, image, screen, texels, colour, 0, true);
}

void qv_Draw2D_NinePatch2(float x, float y, float w, float h, qvImage* image, float leftScreen, float topScreen, float rightScreen, float bottomScreen, float leftTexels, float topTexels, float rightTexels, float bottomTexels, uint32_t colour)
{
    const float screen[4] = {leftScreen, topScreen, rightScreen, bottomScreen}, texels[4] = {leftTexels, topTexels, rightTexels, bottomTexels};
    // Differs from qv_Draw2D_NinePatch in using blend mode 1 and in leaving out the correction for
    // images kept in a larger texture.
    NinePatch(x, y, w, h, image, screen, texels, colour, 1, false);
}

// Draws a 4 by 4 grid of points as nine quads. The points are numbered row by row and used as
// final screen positions.
void qv_Draw2D_Shape(const qvV2f points[16], const uint32_t colours[16], const qvV2f uvs[16], qvImage* image, int blendMode)
{
    if (!points || !colours || !uvs || !Running()) return;
    // One strip through the three rows of quads, turning at the row ends.
    static const int order[22] = {0, 4, 1, 5, 2, 6, 3, 7, 11, 6, 10, 5, 9, 4, 8, 12, 9, 13, 10, 14, 11, 15};
    const int first = qv_Draw2D_ReserveVertices(22);
    if (first < 0) return;
    // Half a texel of the image's own size, added after the mapping. A missing or empty image
    // gives 0 and so avoids a division by zero.
    const float hu = image && image->width > 0 ? 0.5f / float(image->width) : 0.0f;
    const float hv = image && image->height > 0 ? 0.5f / float(image->height) : 0.0f;
    bool translucent = false;
    qvDraw2DVertex* v = &Q().vertices[size_t(first)];
    for (int i = 0; i < 22; ++i) {
        const int k = order[i];
        float u = uvs[k].x, t = uvs[k].y;
        MapToFrame(image, u, t);
        v[i] = Vertex(points[k].x, points[k].y, colours[k], u + hu, t + hv);
        if ((colours[k] >> 24) != 0xFF) translucent = true;
    }
    QueueVertices(first, 22, blendMode, Bound(image), translucent);
}

// Queues triangles that already sit in a vertex block. The item stores the pointer without taking
// a reference, so the block has to stay valid until the queue is drawn. Positions in the block are
// not scaled.
void qv_Draw2D_Block(qvDynamicVB* block, int firstVertex, int triangles, int blendMode, qvImage* image)
{
    if (!block || triangles <= 0 || !Running()) return;
    qvDraw2DItem* item = qv_Draw2D_AllocItem();
    item->kind = QV_DRAW2D_BLOCK;
    item->block = block;
    item->blockFirst = firstVertex;
    item->primitives = triangles;
    item->blendMode = blendMode;
    item->image = image;
    Hold(image);
    item->translucent = true;
}

// Copies the glyphs into a block of their own, so the caller's array is free again on return.
// qvGlyphVertex must have the memory layout of the format given to the block. If no block can be
// had, the run is dropped silently.
void qv_Draw2D_TextRun(const qvTextRun& run, const qvGlyphVertex* vertices, size_t count)
{
    if (!vertices || count < 3 || !Running()) return;
    qvDynamicVB* block = qv_DynamicVB_Alloc(FORMAT_COLOUR_UV, int(count));
    if (!block) return;
    std::memcpy(block->write, vertices, count * sizeof(qvGlyphVertex));
    qv_DynamicVB_Unlock(block);
    // The item holds a reference to the page as to any image; the count is bookkeeping only.
    qv_Draw2D_Block(block, 0, int(count / 3), int(run.blend), const_cast<qvImage*>(run.page));
}

// Returns an index and not a pointer, because a later call may move the array. -1 means the window
// is closing or the count is negative. The space stays taken until the array is cleared, even if
// no item uses it.
int qv_Draw2D_ReserveVertices(int n)
{
    if (!Running() || n < 0) return -1;
    std::vector<qvDraw2DVertex>& v = Q().vertices;
    const int first = int(v.size());
    v.resize(v.size() + size_t(n));
    return first;
}

std::vector<qvDraw2DVertex>& qv_Draw2D_Vertices()
{
    return Q().vertices;
}

// Gives the offset from a path point to one edge of the bar; the other edge is the same offset
// negated. At an end point it is the normal of the one segment there. At an inner point it is the
// mitre where the two edge lines meet, and a lone point has no offset.
qvV2f qv_Draw2D_BarJoint(uint32_t index, const qvV2f* points, uint32_t count, float slant, float halfWidth)
{
    auto direction = [&](uint32_t a, uint32_t b) {
        const float dx = points[b].x - points[a].x, dy = points[b].y - points[a].y;
        const float length = std::sqrt(dx * dx + dy * dy);
        // Two points in the same place give a zero direction instead of a division by zero.
        return length > 0.0f ? qvV2f{dx / length, dy / length} : qvV2f{0.0f, 0.0f};
    };
    // With a slant of 0 this is the direction turned by a quarter; other values add a share of the
    // direction itself and so tilt the cut.
    auto normal = [&](qvV2f d) { return qvV2f{d.x * slant + d.y, d.y * slant - d.x}; };
    qvV2f dIn{}, nIn{}, dOut{}, nOut{};
    const bool hasIn = index > 0, hasOut = index + 1 < count;
    if (hasIn) dIn = direction(index - 1, index), nIn = normal(dIn);
    if (hasOut) dOut = direction(index, index + 1), nOut = normal(dOut);
    if (!hasIn && !hasOut) return {};
    if (!hasIn) return {halfWidth * nOut.x, halfWidth * nOut.y};
    if (!hasOut) return {halfWidth * nIn.x, halfWidth * nIn.y};
    // Rounding can push the product slightly past 1 or -1, where acos returns no number, so it is
    // held on both sides.
    const float cosine = std::min(nIn.x * nOut.x + nIn.y * nOut.y, 1.0f);
    // The tangent of half the turn tells how far to move along the incoming direction. Going right
    // and then down, the normals are (0, -1) and (1, 0), the cosine is 0 and k is 1, so the offset
    // is (halfWidth, -halfWidth), the outer corner.
    float k = std::tan(std::acos(std::max(cosine, -1.0f)) / 2.0f);
    if (nOut.x * dIn.x + nOut.y * dIn.y < 0.0f) k = -k;
    return {halfWidth * (nIn.x + k * dIn.x), halfWidth * (nIn.y + k * dIn.y)};
}

// Draws an image along a path, with a head and a tail that keep their length and a middle that
// stretches between them. It measures the path, places stations where vertices are needed, sorts
// them by distance and writes two vertices for each as one strip. A path of one point, or a fill
// of 0, succeeds without drawing.
int qv_Draw2D_Bar(const qvV2f* pointsIn, uint32_t pointCount, float width, uint32_t colour, int blendMode, qvImage* image, int headTexels, int middleTexels, int tailTexels, float fill, float slant)
{
    if (!pointsIn || pointCount == 0 || middleTexels < 1) return ERR_BAR;
    if (!image || image->width <= 0 || image->height <= 0) return QV_ERR_INVALID_PARAM;
    if (!Running()) return QV_ERR_NO_MEMORY;
    // A private copy, since scaling changes the points in place.
    std::vector<qvV2f> points(pointsIn, pointsIn + pointCount);
    float imageW = image->width, imageH = image->height;
    if (width == 0.0f) width = imageH;
    if (Q().sx != 1.0f || Q().sy != 1.0f) {
        for (qvV2f& p : points) qv_Draw2D_ToScreen(&p.x, &p.y);
        float unused = 0.0f;
        qv_Draw2D_ScaleSize(&width, &unused);
        // The image's size is scaled along with the texel counts, so that the ratios between them,
        // which become texture coordinates, hold apart from rounding.
        qv_Draw2D_ScaleSize(&imageW, &imageH);
        headTexels = int(float(headTexels) * Q().sx);
        // Scaling down could truncate the middle to 0; it is kept at 1 or more, as the check at
        // the top demands of the caller.
        middleTexels = std::max(int(float(middleTexels) * Q().sx), 1);
        tailTexels = int(float(tailTexels) * Q().sx);
    }
    if (pointCount < 2) return 0;
    // Distances along the path, and the stations where vertices go: the points inside the
    // covered length, the ends of the head and tail, and the end of the covered part.
    std::vector<float> along(pointCount, 0.0f);
    for (uint32_t i = 1; i < pointCount; ++i) along[i] = along[i - 1] + std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
    const float length = along.back();
    // A path of 200 pixels with a fill of 0.5 is drawn for its first 100 pixels.
    const float covered = length * std::clamp(fill, 0.0f, 1.0f);
    if (covered <= 0.0f) return 0;
    const float texel = width / imageH; // pixels a texel along the path
    const bool head = headTexels >= 1, tail = tailTexels >= 1;
    const float headLength = head ? std::min(float(headTexels) * texel, covered) : 0.0f;
    // The head is served first and the tail gets what is left. With 30 pixels covered and 20
    // wanted for each, the head has 20 and the tail 10.
    const float tailLength = tail ? std::min(float(tailTexels) * texel, covered - headLength) : 0.0f;
    struct Station {
        float s;
        uint32_t point; // the point itself, or the segment's start with inside set
        bool inside;
    };
    std::vector<Station> stations;
    // Points at or beyond the covered length are left out, because the cut at its end supplies the
    // last station.
    for (uint32_t i = 0; i < pointCount && along[i] < covered; ++i) stations.push_back({along[i], i, false});
    auto addCut = [&](float s) {
        // Finds the segment that contains the distance. The bound stops at the last segment, so a
        // distance rounded past the end still has two points to interpolate between.
        uint32_t seg = 0;
        while (seg + 2 < pointCount && along[seg + 1] < s) ++seg;
        stations.push_back({s, seg, true});
    };
    if (head) addCut(headLength);
    if (tail) addCut(covered - tailLength);
    addCut(covered);
    // A stable sort keeps a path point ahead of a cut at the same distance, so the order of the
    // strip is predictable.
    std::stable_sort(stations.begin(), stations.end(), [](const Station& a, const Station& b) { return a.s < b.s; });
    const float uHead = float(headTexels) / imageW, uMiddle = float(middleTexels) / imageW, uTail = float(tailTexels) / imageW;
    const float middleLength = covered - headLength - tailLength;
    // Turns a distance into a horizontal coordinate, piece by piece. With an image 64 wide, 10, 44
    // and 10 texels, and lengths of 20, 60 and 20 pixels, distance 50 lies halfway through the
    // middle: 0.15625 + 0.5 * 0.6875 = 0.5.
    auto uAt = [&](float s) {
        if (head && s <= headLength) return headLength > 0 ? s / headLength * uHead : 0.0f;
        if (s <= headLength + middleLength) return uHead + (middleLength > 0 ? (s - headLength) / middleLength * uMiddle : 0.0f);
        return uHead + uMiddle + (tailLength > 0 ? (s - headLength - middleLength) / tailLength * uTail : 0.0f);
    };
    const float halfWidth = width * 0.5f;
    // Stays half a texel inside the top and bottom rows, measured on the unscaled image.
    const float v0 = 0.5f / float(image->height), v1 = 1.0f - v0;
    const int first = qv_Draw2D_ReserveVertices(int(stations.size() * 2));
    if (first < 0) return QV_ERR_NO_MEMORY;
    qvDraw2DVertex* out = &Q().vertices[size_t(first)];
    for (size_t i = 0; i < stations.size(); ++i) {
        const Station& st = stations[i];
        qvV2f p, offset;
        if (!st.inside) {
            p = points[st.point];
            offset = qv_Draw2D_BarJoint(st.point, points.data(), pointCount, slant, halfWidth);
        } else {
            const uint32_t a = st.point, b = st.point + 1;
            const float segment = along[b] - along[a];
            const float t = segment > 0 ? (st.s - along[a]) / segment : 0.0f;
            p = {points[a].x + (points[b].x - points[a].x) * t, points[a].y + (points[b].y - points[a].y) * t};
            // A cut lies on a straight segment, so it is treated as the start of a two-point path
            // and gets the plain normal without a mitre.
            const qvV2f two[2] = {points[a], points[b]};
            offset = qv_Draw2D_BarJoint(0, two, 2, slant, halfWidth);
        }
        const float u = uAt(st.s);
        out[i * 2] = Vertex(p.x + offset.x, p.y + offset.y, colour, u, v0);
        out[i * 2 + 1] = Vertex(p.x - offset.x, p.y - offset.y, colour, u, v1);
    }
    QueueVertices(first, int(stations.size() * 2), blendMode, image, true);
    return 0;
}

// ---- sprite batch ---------------------------------------------------------------------------------

bool qv_SpriteBatch_Begin(int spriteCount, const float* matrix, qvImage* image)
{
    Queue& q = Q();
    if (q.batch || spriteCount <= 0) return false;
    q.batch = qv_DynamicVB_Alloc(FORMAT_COLOUR_UV, spriteCount * 6);
    if (!q.batch) return false;
    q.batchCapacity = spriteCount * 6;
    q.batchUsed = 0;
    q.batchHasMatrix = matrix != nullptr;
    if (matrix) std::copy(matrix, matrix + 6, q.batchMatrix);
    q.batchImage = image;
    q.batchBlend = 0;
    return true;
}

// Appends one sprite as two triangles, with x and y as its centre. Sprites beyond the announced
// count are dropped. The corner is turned, moved to its place, put through the batch matrix and
// then shifted by half a pixel; changing that order changes the result. The 2-D scale is not
// applied.
void qv_SpriteBatch_Add(float x, float y, float w, float h, float angle, uint32_t colour, float tx, float ty, float tw, float th, int blendMode)
{
    Queue& q = Q();
    if (!q.batch || q.batchUsed + 6 > q.batchCapacity) return;
    const qvImage* image = q.batchImage;
    const float iw = image && image->width > 0 ? float(image->width) : 1.0f, ih = image && image->height > 0 ? float(image->height) : 1.0f;
    // The edges are drawn in by half a texel so that filtering does not pick up the neighbouring
    // sprite. For tx = 0, tw = 16 and an image 64 wide, u runs from 0.5 / 64 to 15.5 / 64.
    float uL = (tx + 0.5f) / iw, vT = (ty + 0.5f) / ih, uR = (tx + tw - 0.5f) / iw, vB = (ty + th - 0.5f) / ih;
    // Each corner pair is mapped after the division by the image's size, since the mapping expects
    // values from 0 to 1.
    MapToFrame(image, uL, vT);
    MapToFrame(image, uR, vB);
    const float radians = angle * 3.14159265358979f / 180.0f;
    const float c = std::cos(radians), s = std::sin(radians);
    const float cx[4] = {-w / 2, w / 2, w / 2, -w / 2}, cy[4] = {-h / 2, -h / 2, h / 2, h / 2};
    const float us[4] = {uL, uR, uR, uL}, vs[4] = {vT, vT, vB, vB};
    qvDraw2DVertex corner[4];
    for (int i = 0; i < 4; ++i) {
        float px = cx[i], py = cy[i];
        Rotate(px, py, c, s);
        px += x, py += y;
        if (q.batchHasMatrix) {
            const float* m = q.batchMatrix;
            // Two rows of scale and turn followed by a row of translation, applied to the point as
            // a row vector.
            const float mx = px * m[0] + py * m[2] + m[4], my = px * m[1] + py * m[3] + m[5];
            px = mx, py = my;
        }
        corner[i] = {px - 0.5f, py - 0.5f, Depth(), colour, us[i], vs[i]};
    }
    const int tri[6] = {0, 1, 2, 0, 2, 3};
    auto* out = reinterpret_cast<qvDraw2DVertex*>(q.batch->write) + q.batchUsed;
    for (int i = 0; i < 6; ++i) std::memcpy(&out[i], &corner[tri[i]], sizeof(qvDraw2DVertex));
    q.batchUsed += 6;
    // The batch is drawn in one call, so the blend mode of the last sprite added holds for all of
    // them.
    q.batchBlend = blendMode;
}

// Closes the block and queues it. The item is created here, so its place in the drawing order and
// its viewport, filter and program are those of this moment, not of the opening call. An empty
// batch queues nothing.
void qv_SpriteBatch_End()
{
    Queue& q = Q();
    if (!q.batch) return;
    qv_DynamicVB_Unlock(q.batch);
    if (q.batchUsed > 0 && Running()) {
        qvDraw2DItem* item = qv_Draw2D_AllocItem();
        item->kind = QV_DRAW2D_SPRITES;
        item->block = q.batch;
        item->primitives = q.batchUsed / 3;
        item->blendMode = q.batchBlend;
        item->image = Bound(q.batchImage);
        Hold(item->image);
        item->translucent = true;
    }
    q.batch = nullptr;
    q.batchImage = nullptr;
}

// ---- quad batches ---------------------------------------------------------------------------------

qvQuadBatch* qv_QuadBatch_Get(qvImage* image, int program, const qvViewport* viewport, int blendMode)
{
    for (auto& b : Batches())
        if (b->image == image && b->program == program && b->viewport == viewport && b->blendMode == blendMode) return b.get();
    auto batch = std::make_unique<qvQuadBatch>();
    batch->image = image;
    Hold(image);
    batch->program = program;
    batch->viewport = viewport;
    batch->blendMode = blendMode;
    Batches().push_back(std::move(batch));
    return Batches().back().get();
}

void qv_QuadBatch_Add(qvQuadBatch* batch, const qvDraw2DVertex corners[4])
{
    if (!batch || !corners) return;
    static const int tri[6] = {0, 1, 2, 0, 2, 3};
    // With two quads present the next one starts at vertex 12. The storage does not shrink when
    // the count is reset, so later frames write over it without allocating.
    const size_t at = size_t(batch->count) * 6;
    if (batch->vertices.size() < at + 6) batch->vertices.resize(at + 6);
    for (int i = 0; i < 6; ++i) batch->vertices[at + size_t(i)] = corners[tri[i]];
    ++batch->count;
}

// Destroys the batches, so pointers obtained from qv_QuadBatch_Get must not be used afterwards.
void qv_QuadBatches_Clear()
{
    for (auto& b : Batches())
        if (b->image) qv_Image_Release(b->image);
    Batches().clear();
}

// Discards the collected quads but keeps the batches and their memory.
void qv_QuadBatches_ResetCounts()
{
    for (auto& b : Batches()) b->count = 0;
}

size_t qv_QuadBatches_Count()
{
    return Batches().size();
}

// ---- drawing --------------------------------------------------------------------------------------

namespace {

// A null viewport stands for the whole display.
void SetViewportOf(const qvViewport* viewport)
{
    if (viewport) {
        qv_Viewport_ActivateHardware(*viewport);
        return;
    }
    qvViewport full;
    full.width = qv_Display_Width(), full.height = qv_Display_Height();
    qv_Viewport_ActivateHardware(full);
}

// Writes vertices into a dynamic block and draws them.
template <typename V>
void DrawVertices(qvVertexFormat format, const V* vertices, int count, uint32_t type, uint32_t primitives, int program)
{
    if (count <= 0 || primitives == 0) return;
    qvDynamicVB* vb = qv_DynamicVB_Alloc(format, count);
    if (!vb) return;
    std::memcpy(vb->write, vertices, sizeof(V) * size_t(count));
    qv_DynamicVB_Unlock(vb);
    qv_VertexShader_SelectScreenSpace(format, false);
    qv_DynamicVB_Draw(vb, type, 0, primitives, program);
}

// Requires an image. It must run after the general alpha state has been set for the item, because
// its own reference value has to be the one that stays.
void BindImage(const qvDraw2DItem& item)
{
    int stage = 0;
    // The frames of a chain go to successive texture stages, eight at most.
    for (const qvImage* frame = item.image; frame && stage < 8; frame = frame->nextFrame, ++stage) qv_StateCache_SetTextureStage(stage, frame);
    qv_StateCache_SetSamplerValue(0, SAMP_ADDRESSU, item.addressU == -1 ? TADDRESS_WRAP : uint32_t(item.addressU));
    qv_StateCache_SetSamplerValue(0, SAMP_ADDRESSV, item.addressV == -1 ? TADDRESS_WRAP : uint32_t(item.addressV));
    const uint32_t filter = item.filter ? TEXF_LINEAR : TEXF_POINT;
    for (int s = 0; s < 2; ++s) {
        qv_StateCache_SetSamplerValue(s, SAMP_MINFILTER, filter);
        qv_StateCache_SetSamplerValue(s, SAMP_MAGFILTER, filter);
    }
    const bool cutOut = (item.image->flags1 & QV_IMG1_ONE_BIT_ALPHA) != 0;
    // The test passes alpha greater than the reference. For an opaque item with a one-bit alpha
    // image the reference is 254, so only alpha 255 is drawn and filtered edges are cut; all other
    // items lose just alpha 0 and 1.
    qv_StateCache_SetRenderState(RS_ALPHAREF, item.translucent || !cutOut ? 1 : 254);
}

// Turns one item into a draw call, with the geometry read from the place its kind uses. An item's
// own program comes first; otherwise one is chosen from the images present. Render state and the
// first image must already be set.
void DrawItem(const qvDraw2DItem& item)
{
    const std::vector<qvDraw2DVertex>& shared = Q().vertices;
    const float z = item.front ? FRONT_DEPTH : 0.0f;
    switch (item.kind) {
    case QV_DRAW2D_IMAGE: {
        struct V {
            float x, y, z;
            uint32_t colour;
            float u0, v0, u1, v1;
        } v[4];
        for (int i = 0; i < 4; ++i) v[i] = {item.x[i], item.y[i], z, item.colour[i], item.u0[i], item.v0[i], item.u1[i], item.v1[i]};
        int program = item.program ? item.program : item.image ? 16
                                                               : 32;
        // Binds the second image after the first has been bound, so it replaces a second frame
        // that BindImage may have put in stage 1. Without a first image it takes stage 0.
        if (item.image2) {
            const int stage = item.image ? 1 : 0;
            qv_StateCache_SetTextureStage(stage, item.image2);
            qv_StateCache_SetSamplerValue(stage, SAMP_ADDRESSU, TADDRESS_CLAMP);
            qv_StateCache_SetSamplerValue(stage, SAMP_ADDRESSV, TADDRESS_CLAMP);
            if (!item.program) program = 37;
        }
        DrawVertices(FORMAT_COLOUR_UV2, v, 4, PT_TRIANGLEFAN, 2, program);
        break;
    }
    case QV_DRAW2D_LINE: {
        struct V {
            float x, y, z;
            uint32_t colour;
        } v[2] = {{item.x[0], item.y[0], z, item.colour[0]}, {item.x[1], item.y[1], z, item.colour[0]}};
        DrawVertices(FORMAT_COLOUR, v, 2, PT_LINELIST, 1, item.program ? item.program : item.image2 ? 37
                                                                                                    : 33);
        break;
    }
    case QV_DRAW2D_OUTLINE: {
        struct V {
            float x, y, z;
            uint32_t colour;
        };
        // The four lines are the top, left, right and bottom edges in that order; the first two
        // take one colour and the last two the other.
        const float l = item.x[0] - 0.5f, r = item.x[1] - 0.5f, t = item.y[0] - 0.5f, b = item.y[1] - 0.5f;
        const uint32_t c0 = item.colour[0], c1 = item.colour[1];
        // The left edge runs 0.51 past the top-left corner so that the corner pixel is covered.
        const V v[8] = {{l, t, z, c0}, {r, t, z, c0}, {l, b, z, c0}, {l, t - 0.51f, z, c0}, {r, t, z, c1}, {r, b, z, c1}, {r, b, z, c1}, {l, b, z, c1}};
        DrawVertices(FORMAT_COLOUR, v, 8, PT_LINELIST, 4, item.program ? item.program : 33);
        break;
    }
    case QV_DRAW2D_VERTICES:
        // A range that no longer fits the shared array is skipped instead of being read past its
        // end.
        if (item.first >= 0 && size_t(item.first) + size_t(item.count) <= shared.size())
            DrawVertices(FORMAT_COLOUR_UV, shared.data() + item.first, item.count, PT_TRIANGLESTRIP, uint32_t(item.primitives), item.program ? item.program : item.image ? 16
                                                                                                                                                                         : 32);
        break;
    case QV_DRAW2D_BLOCK:
    case QV_DRAW2D_SPRITES:
        if (item.block) {
            int program = item.program ? item.program : item.image ? 16
                                                                   : 32;
            // Blocks with an alpha or luminance-alpha image, the glyph pages among them, get a
            // program of their own unless the item names one. Sprites keep the ordinary program.
            if (item.kind == QV_DRAW2D_BLOCK && !item.program && item.image && (item.image->pixelType == QV_IMAGE_L8A8 || item.image->pixelType == QV_IMAGE_ALPHA)) program = 49;
            qv_VertexShader_SelectScreenSpace(item.block->format, false);
            qv_DynamicVB_Draw(item.block, PT_TRIANGLELIST, uint32_t(item.blockFirst), uint32_t(item.primitives), program);
        }
        break;
    default: break;
    }
}

} // namespace

// Draws and empties the batches in the order they were created. Without a device it returns early
// and the counts stay as they are.
void qv_QuadBatches_Draw()
{
    if (!qv_Gfx_Device()) return;
    GfxLockGuard lock;
    for (auto& b : Batches()) {
        if (b->count <= 0) continue;
        SetViewportOf(b->viewport);
        // Blend mode 9 draws without blending.
        qv_StateCache_SetRenderState(RS_ALPHABLENDENABLE, b->blendMode == 9 ? 0 : 1);
        qv_Display_ApplyBlendMode(b->blendMode);
        qv_StateCache_SetTextureStage(0, b->image);
        DrawVertices(FORMAT_COLOUR_UV, b->vertices.data(), b->count * 6, PT_TRIANGLELIST, uint32_t(b->count * 2), b->program ? b->program : b->image ? 16
                                                                                                                                                     : 32);
        b->count = 0;
    }
}

namespace {
void (*g_passStartHook)() = nullptr;
void (*g_lumpDrawer)(const qvDraw2DItem&) = nullptr;

// Depth test off, depth write on, then the lump's render tasks run at once. The drawer's render
// clears the depth of the item's viewport before it draws (its first task), so the lump never
// meets what was drawn before it; clearing here as well only cleared the same rectangle twice,
// the costlier of the two clears (depth without stencil is a masked write on a depth-stencil
// surface).
void DrawLumpItem(qvDraw2DItem& item)
{
    qv_StateCache_SetDepthState(false, true, CMP_LESSEQUAL);
    // The drawer needs a lump and a viewport; an item lacking either draws nothing.
    if (g_lumpDrawer && item.lump && item.viewport) g_lumpDrawer(item);
}
} // namespace

namespace {

// The surfaces the queue drew into before a target switch, while its items draw into the target.
struct TargetSwitch {
    bool inside = false;
    QV::GfxSurface* colour = nullptr;
    QV::GfxSurface* depth = nullptr;
};

// An item with an image enters a target, and one without an image restores the saved surfaces.
// Leaving when no target was entered does nothing.
void SwitchTarget(const qvDraw2DItem& item, TargetSwitch& saved, GfxDevice* device)
{
    if (!item.image) {
        if (!saved.inside) return;
        qv_Render_SetTargetSurface(0, saved.colour);
        qv_Render_SetTargets(nullptr, 0, saved.depth);
        saved = TargetSwitch{};
        return;
    }
    // An image that has lost its surface since it was queued leaves the current target in place.
    if (!item.image->surface) return;
    if (!saved.inside) {
        saved.inside = true;
        saved.colour = qv_Render_CurrentTarget(0);
        saved.depth = qv_Render_CurrentDepth();
    }
    qvImage* images[1] = {item.image};
    qv_Render_SetTargets(images, 1, nullptr);
    // The display-sized viewport also fits the target, because qv_Draw2D_BeginTarget refuses
    // images of any other size.
    SetViewportOf(nullptr);
    if (item.clear) device->Clear(CLEAR_TARGET, item.colour[0], 1.0f, 0);
}
} // namespace

// Queues a switch, so the target changes when the queue is drawn and not at this call. False means
// that nothing was queued and the items that follow go wherever they went before.
bool qv_Draw2D_BeginTarget(qvImage* image, bool clear, uint32_t clearColour)
{
    if (!image || !Running() || !image->surface || image->width != qv_Display_Width() ||
        image->height != qv_Display_Height())
        return false;
    qvDraw2DItem* item = qv_Draw2D_AllocItem();
    item->kind = QV_DRAW2D_TARGET;
    item->image = image;
    Hold(image);
    item->clear = clear;
    item->colour[0] = clearColour;
    return true;
}

// Queues a full-display copy of an image without filtering, scaling or blending. The filter,
// viewport and scale are set aside for the one item and put back afterwards.
bool qv_Draw2D_CopyImage(qvImage* image)
{
    if (!image || !Running() || image->width != qv_Display_Width() || image->height != qv_Display_Height()) return false;
    const int filter = qv_Draw2D_SetFilter(0);
    const qvViewport* viewport = qv_Draw2D_SetViewport(nullptr);
    const uint32_t white[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    const float scaleX = Q().sx, scaleY = Q().sy;
    Q().sx = Q().sy = 1.0f;
    qv_Draw2D_Image(white, image, 0.0f, 0.0f, float(image->width), float(image->height), 9);
    Q().sx = scaleX, Q().sy = scaleY;
    qv_Draw2D_SetViewport(viewport);
    qv_Draw2D_SetFilter(filter);
    // The flag lets qv_Draw2D_Draw try a direct surface copy first; the quad just queued is the
    // fallback. The check confirms that the last item is the one meant.
    if (Q().tail && Q().tail->image == image) Q().tail->copy = true;
    return true;
}

void qv_Draw2D_EndTarget()
{
    if (!Running()) return;
    // A target item without an image is the signal to go back to the saved surfaces.
    qv_Draw2D_AllocItem()->kind = QV_DRAW2D_TARGET;
}

// The hook runs in each qv_Draw2D_Draw, after the quad batches and before the queue, even when the
// queue is empty. Null removes it.
void qv_Draw2D_SetPassStartHook(void (*hook)())
{
    g_passStartHook = hook;
}

void qv_Draw2D_SetLumpDrawer(void (*draw)(const qvDraw2DItem& item))
{
    g_lumpDrawer = draw;
}

// Plays the queue back in order and leaves it empty. State is set anew for every item, so an item
// does not depend on what the one before it left behind, apart from the target and an unlisted
// colour write mode.
void qv_Draw2D_Draw()
{
    Queue& q = Q();
    GfxDevice* device = qv_Gfx_Device();
    // The batches come first, so queued items appear over them.
    qv_QuadBatches_Draw();
    if (g_passStartHook) g_passStartHook();
    if (!q.head) return;
    GfxLockGuard lock;
    if (!device) {
        // Without a device the items are still returned; otherwise their image references would
        // pile up frame after frame.
        qv_Draw2D_ReturnAll();
        return;
    }
    if (!qv_Display().sceneOpen) {
        // The frame constants belong to an open scene, so they are set again whenever this call
        // has to open one.
        qv_Display_BeginScene();
        qv_Shader_SetFrameConstants(QV_PACKED_NORMAL_SCALE);
    }
    TargetSwitch target;
    while (qvDraw2DItem* item = q.head) {
        // The item is unlinked before it is drawn, because returning it to the pool reuses its
        // link.
        q.head = item->next;
        --q.queued;
        if (item->kind == QV_DRAW2D_TARGET) {
            SwitchTarget(*item, target, device);
            // Target items end here; they need none of the render state below.
            ReturnItem(item);
            continue;
        }
        if (item->blendMode == 9) {
            qv_StateCache_SetRenderState(RS_ALPHABLENDENABLE, 0);
            qv_StateCache_SetRenderState(RS_ALPHATESTENABLE, 0);
        } else {
            qv_StateCache_SetRenderState(RS_ALPHABLENDENABLE, 1);
            qv_StateCache_SetRenderState(RS_ALPHATESTENABLE, 1);
            qv_StateCache_SetRenderState(RS_ALPHAREF, 254);
        }
        qv_StateCache_SetRenderState(RS_ALPHAFUNC, CMP_GREATER);
        // The target's alpha gathers coverage: it is added, whatever the colour blend.
        qv_StateCache_SetRenderState(RS_SEPARATEALPHABLENDENABLE, 1);
        qv_StateCache_SetRenderState(RS_SRCBLENDALPHA, BLEND_ONE);
        qv_StateCache_SetRenderState(RS_DESTBLENDALPHA, BLEND_ONE);
        qv_StateCache_SetRenderState(RS_BLENDOPALPHA, BLENDOP_ADD);
        // Resets both stages to wrap first; BindImage then applies the item's own modes to stage
        // 0.
        for (int s = 0; s < 2; ++s) {
            qv_StateCache_SetSamplerValue(s, SAMP_ADDRESSU, TADDRESS_WRAP);
            qv_StateCache_SetSamplerValue(s, SAMP_ADDRESSV, TADDRESS_WRAP);
        }
        qv_StateCache_SetSamplerValue(0, SAMP_MIPFILTER, TEXF_LINEAR);
        qv_StateCache_SetRenderState(RS_FILLMODE, FILL_SOLID);
        qv_StateCache_SetDepthState(false, false, CMP_LESSEQUAL);
        qv_StateCache_SetRenderState(RS_CULLMODE, CULL_NONE);
        SetViewportOf(item->viewport);
        // Modes other than 0 and 1 leave the write mask as it stands.
        if (item->colourWrite == 0) qv_StateCache_SetRenderState(RS_COLORWRITEENABLE, 7);
        else if (item->colourWrite == 1) qv_StateCache_SetRenderState(RS_COLORWRITEENABLE, 15);
        if (item->image) {
            BindImage(*item);
        } else {
            qv_StateCache_SetTexture(0, nullptr, false);
            // Untextured items have no cut-out alpha, so the high reference set above is lowered
            // and only alpha 0 and 1 are rejected.
            qv_StateCache_SetRenderState(RS_ALPHAREF, 1);
        }
        qv_Display_ApplyBlendMode(item->blendMode);
        if (item->kind == QV_DRAW2D_LUMP) {
            DrawLumpItem(*item);
            ReturnItem(item);
            // Jobs waiting to run are processed after each lump, once its item has gone back to
            // the pool.
            qv_Jobs_RunPending();
            continue;
        }
        // An item marked as a copy is drawn as a quad when it has no surface or the device refuses
        // the copy.
        if (!(item->copy && item->image && item->image->surface && device->CopyToTarget(item->image->surface.get()) == GFX_OK))
            DrawItem(*item);
        ReturnItem(item);
    }
    q.tail = nullptr;
    q.queued = 0;
    // A target begun and never ended: the frame's own target again.
    if (target.inside) {
        // A blank item has no image, so it acts like the one queued by qv_Draw2D_EndTarget.
        qvDraw2DItem end;
        SwitchTarget(end, target, device);
    }
    qv_StateCache_SetRenderState(RS_SEPARATEALPHABLENDENABLE, 0);
    qv_StateCache_SetTexture(0, nullptr, false);
    // Done last, because strips read from the array until the final item is drawn.
    q.vertices.clear();
}

// Empties the queue without drawing it. Image references are released and the items go back to the
// pool, whose memory is kept.
void qv_Draw2D_ReturnAll()
{
    Queue& q = Q();
    while (qvDraw2DItem* item = q.head) {
        q.head = item->next;
        ReturnItem(item);
    }
    q.tail = nullptr;
    q.queued = 0;
    q.vertices.clear();
}

void qv_Draw2D_Flush()
{
    Queue& q = Q();
    // The queue must be emptied first: its items live in the blocks freed below and still hold
    // image references.
    qv_Draw2D_ReturnAll();
    // Blocks are freed whole; items of a block may sit anywhere in the free list.
    q.free = nullptr;
    q.freeCount = 0;
    q.blocks.clear();
}

size_t qv_Draw2D_QueuedCount()
{
    return Q().queued;
}

size_t qv_Draw2D_PoolSize()
{
    return Q().blocks.size() * POOL_GROWTH;
}

size_t qv_Draw2D_FreeCount()
{
    return Q().freeCount;
}

// Gives a read-only view of the queue. The items are recycled when the queue is drawn or emptied,
// so the pointer must not be kept.
const qvDraw2DItem* qv_Draw2D_Head()
{
    return Q().head;
}

// Draws one rectangle immediately, ahead of whatever is still queued. The position is in pixels
// and the 2-D scale and viewport are not applied, but the shared filter, program and front flag
// are. Extra images go to the stages from 1 upwards.
int qv_Draw2D_DrawScreenRect(qvImage* image, float x, float y, float w, float h, uint32_t colour, int blendMode, bool alphaBlend, qvImage* const extraImages[], uint32_t extraCount, const qvSamplerRecord* const extraSamplers[])
{
    GfxDevice* device = qv_Gfx_Device();
    if (!device) return QV_ERR_INVALID_PARAM;
    // An image still waiting in the loader's queue, or one without a texture, cannot be drawn.
    if (image && (!image->texture || image->pendingData || !image->pendingBytes.empty())) return QV_ERR_INVALID_PARAM;
    if (w == 0.0f || h == 0.0f) {
        if (!image || !image->texture) return ERR_NO_BUFFER;
        // A zero side takes the texture's size, not the image's, which fits the coordinates here:
        // they run from 0 to 1 over the whole texture.
        if (w == 0.0f) w = float(image->texture->width);
        if (h == 0.0f) h = float(image->texture->height);
    }
    GfxLockGuard lock;
    static const qvDepthStencilState defaults;
    // Starts from default depth and stencil state, so that settings left by earlier drawing do not
    // affect the rectangle.
    qv_StateCache_ApplyDepthStencilRecord(&defaults, 0);
    qvDynamicVB* vb = qv_DynamicVB_Alloc(FORMAT_COLOUR_UV, 4);
    if (!vb) return ERR_NO_BUFFER;
    const float z = Depth();
    const qvDraw2DVertex v[4] = {{x - 0.5f, y - 0.5f, z, colour, 0, 0}, {x + w - 0.5f, y - 0.5f, z, colour, 1, 0}, {x + w - 0.5f, y + h - 0.5f, z, colour, 1, 1}, {x - 0.5f, y + h - 0.5f, z, colour, 0, 1}};
    std::memcpy(vb->write, v, sizeof v);
    qv_DynamicVB_Unlock(vb);
    qvViewport full;
    full.width = qv_Display_Width(), full.height = qv_Display_Height();
    qv_Viewport_ActivateHardware(full);
    qv_StateCache_SetTextureStage(0, image);
    const uint32_t filter = Q().filter ? TEXF_LINEAR : TEXF_POINT;
    for (uint32_t i = 0; i < extraCount && extraImages; ++i) {
        const int stage = int(i) + 1;
        qv_StateCache_SetTextureStage(stage, extraImages[i]);
        // A stage without a sampler record of its own is clamped and filtered like the main image.
        if (extraSamplers && extraSamplers[i]) {
            qv_StateCache_ApplySamplerRecord(stage, extraSamplers[i]);
        } else {
            qv_StateCache_SetSamplerValue(stage, SAMP_ADDRESSU, TADDRESS_CLAMP);
            qv_StateCache_SetSamplerValue(stage, SAMP_ADDRESSV, TADDRESS_CLAMP);
            qv_StateCache_SetSamplerValue(stage, SAMP_MINFILTER, filter);
            qv_StateCache_SetSamplerValue(stage, SAMP_MAGFILTER, filter);
            qv_StateCache_SetSamplerValue(stage, SAMP_MIPFILTER, filter);
        }
    }
    qv_StateCache_SetRenderState(RS_ALPHABLENDENABLE, alphaBlend ? 1 : 0);
    qv_StateCache_SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
    qv_StateCache_SetRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
    qv_StateCache_SetRenderState(RS_ALPHATESTENABLE, 0);
    qv_StateCache_SetSamplerValue(0, SAMP_MINFILTER, filter);
    qv_StateCache_SetSamplerValue(0, SAMP_MAGFILTER, filter);
    qv_StateCache_SetSamplerValue(0, SAMP_MIPFILTER, TEXF_NONE);
    qv_StateCache_SetRenderState(RS_ZWRITEENABLE, 0);
    qv_StateCache_SetRenderState(RS_CULLMODE, CULL_NONE);
    // Comes after the plain alpha factors, so that what the blend mode sets is what remains.
    qv_Display_ApplyBlendMode(blendMode);
    qv_VertexShader_SelectScreenSpace(FORMAT_COLOUR_UV, false);
    qv_DynamicVB_Draw(vb, PT_TRIANGLEFAN, 0, 2, Q().program ? Q().program : image ? 16
                                                                                  : 32);
    qv_StateCache_SetTexture(0, nullptr, false);
    // Every stage used above is unbound again, so later drawing does not find these textures still
    // in place.
    for (uint32_t i = 0; i < extraCount && extraImages; ++i) qv_StateCache_SetTexture(int(i) + 1, nullptr, false);
    return 0;
}
