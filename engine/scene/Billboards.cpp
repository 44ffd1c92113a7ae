/*
 * Turns queued billboards and trail points into textured triangles in dynamic vertex buffers.
 * Callers set up a slot, add billboards to it during the frame, and the 2-D pass hook draws the
 * slots that have entries and a camera, then sets the counts to zero. Slot setup (image, camera,
 * blend mode, program) stays from frame to frame; just the queue is emptied. Trails keep no state
 * here: a ring of points becomes a triangle strip, drawn either through a material's passes or
 * with the same device setup the billboards use. qv_Display_InitImageSlots has to run before
 * anything can be queued.
 */
#include "engine/scene/Billboards.h"

#include "engine/render/DeviceResources.h"
#include "engine/render/Display.h"
#include "engine/render/Draw2D.h"
#include "engine/render/GroupDraw.h"
#include "engine/render/Image.h"
#include "engine/render/RenderLock.h"
#include "engine/render/RenderUtil.h"
#include "engine/render/ShaderCache.h"
#include "engine/render/StateCache.h"
#include "engine/render/VertexFormat.h"
#include "engine/render/VertexShaderGen.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Lump.h"
#include "engine/system/ErrorCodes.h"

#include <cmath>
#include <cstring>

namespace {

// Position, one colour, one texture set.
constexpr qvVertexFormat kTexturedFormat = 0x2804;

qvBillboardSlot g_slots[QV_BILLBOARD_SLOTS];

// The device ready for textured, vertex-coloured world geometry in a blend mode; a program of
// 0 (or below) leaves the default pixel shader, which samples stage 0 times the colour.
void SetUpTextured(const qvImage* image, int blendMode, bool clampU, bool clampV)
{
    // Clamping keeps linear filtering from bleeding the opposite edge of the image in; trails
    // leave V wrapping because their v runs past 1.
    qv_StateCache_SetSamplerValue(0, QV::SAMP_ADDRESSU, clampU ? QV::TADDRESS_CLAMP : QV::TADDRESS_WRAP);
    qv_StateCache_SetSamplerValue(0, QV::SAMP_ADDRESSV, clampV ? QV::TADDRESS_CLAMP : QV::TADDRESS_WRAP);
    qv_StateCache_SetSamplerValue(0, QV::SAMP_MINFILTER, QV::TEXF_LINEAR);
    qv_StateCache_SetSamplerValue(0, QV::SAMP_MAGFILTER, QV::TEXF_LINEAR);
    // No mip filter: just the top level of the image is sampled.
    qv_StateCache_SetSamplerValue(0, QV::SAMP_MIPFILTER, QV::TEXF_NONE);
    // Mode 9 is the one drawn without blending.
    qv_StateCache_SetRenderState(QV::RS_ALPHABLENDENABLE, blendMode == 9 ? 0 : 1);
    qv_StateCache_SetRenderState(QV::RS_ALPHATESTENABLE, 1);
    qv_StateCache_SetRenderState(QV::RS_ALPHAFUNC, QV::CMP_GREATER);
    // With the greater-than test, pixels whose alpha is 0 or 1 out of 255 are dropped.
    qv_StateCache_SetRenderState(QV::RS_ALPHAREF, 1);
    qv_StateCache_SetRenderState(QV::RS_FILLMODE, QV::FILL_SOLID);
    // Billboards and ribbons are seen from both sides, so the winding of their triangles does not
    // matter.
    qv_StateCache_SetRenderState(QV::RS_CULLMODE, QV::CULL_NONE);
    qv_StateCache_SetDepthState(true, false, QV::CMP_LESSEQUAL);
    // Colour and alpha from vertex colour 0, unlit.
    qvShaderFeatures = uint16_t((qvShaderFeatures | 0x1u | 0x4u) & ~(0x2u | 0x8u | 0x40u | 0x2000u));
    qvShaderRequirements r;
    r.words[0] = 0x18u;
    const qvLightLayout none;
    qv_VertexShader_Select(0, kTexturedFormat, none, qvTexCoordSources{}, r, false);
    qv_Display_ApplyBlendMode(blendMode);
    qv_StateCache_SetTextureStage(0, image);
}

// Expands the slot's queue into six vertices per billboard and draws them in one call. The caller
// holds the render lock and has begun the scene. A slot without a camera object, or a failed
// buffer allocation, draws nothing.
void DrawSlot(qvBillboardSlot& slot)
{
    auto* camera = slot.camera ? dynamic_cast<QV::Camera*>(slot.camera->object) : nullptr;
    if (!camera) return;
    qvDynamicVB* vb = qv_DynamicVB_Alloc(kTexturedFormat, slot.count * 6);
    if (!vb) return;
    // The camera lump's X axis serves as right and its Y axis as up, so the quads lie parallel to
    // the view plane.
    const qvM34& view = slot.camera->worldMatrix;
    auto* out = reinterpret_cast<qvBillboardVertex*>(vb->write);
    for (int i = 0; i < slot.count; ++i) qv_Billboard_Corners(slot.buffer[size_t(i)], view.X, view.Y, out + i * 6);
    qv_DynamicVB_Unlock(vb);
    SetUpTextured(slot.image, slot.blendMode, true, true);
    const qvM44& viewProjection = qv_Camera_UpdateViewMatrix(camera);
    // The corners are already in world space, so no world matrix is passed, just the camera's
    // view-projection.
    qv_SetWorldMatrixConstants(nullptr, &viewProjection.m[0][0]);
    // Two triangles per billboard: 3 queued give 18 vertices and 6 triangles. A program of 0 or
    // below is passed on as -1.
    qv_DynamicVB_Draw(vb, QV::PT_TRIANGLELIST, 0, uint32_t(slot.count * 2), slot.program > 0 ? slot.program : -1);
}

void ReleaseSlots()
{
    for (qvBillboardSlot& slot : g_slots) {
        if (slot.image) qv_Image_Release(slot.image);
        // The fresh slot also drops the buffer and sets the capacity to 0, so qv_Billboards_Add
        // refuses billboards until the slots are initialised again.
        slot = qvBillboardSlot{};
    }
}

} // namespace

void qv_Display_InitImageSlots()
{
    for (qvBillboardSlot& slot : g_slots) {
        if (slot.image) qv_Image_Release(slot.image);
        slot.image = nullptr;
        slot.count = 0;
        slot.program = 0;
        slot.camera = nullptr;
        slot.blendMode = 0;
        // A buffer that is already large enough is kept, so initialising again does not allocate.
        if (slot.capacity < QV_BILLBOARD_CAPACITY) {
            slot.buffer.assign(QV_BILLBOARD_CAPACITY, qvBillboard{});
            slot.capacity = QV_BILLBOARD_CAPACITY;
        }
    }
    qv_Draw2D_SetPassStartHook(qv_Billboards_Draw);
}

void qv_Display_ReleaseImageSlots()
{
    ReleaseSlots();
    qv_Draw2D_SetPassStartHook(nullptr);
}

qvBillboardSlot* qv_Billboards_Slot(int slot)
{
    return slot >= 0 && slot < QV_BILLBOARD_SLOTS ? &g_slots[slot] : nullptr;
}

int qv_Billboards_SetSlot(int index, qvImage* image, QV::Lump* camera, int blendMode, int program)
{
    qvBillboardSlot* slot = qv_Billboards_Slot(index);
    if (!slot) return qv_Fail(QV_ERR_INVALID_PARAM);
    // The new reference is taken before the old one is dropped: setting the image a slot already
    // holds could otherwise free it in between.
    if (image) qv_Image_AddRef(image);
    if (slot->image) qv_Image_Release(slot->image);
    slot->image = image;
    // Stored as a bare pointer. The lump must still exist when the slot is drawn with billboards
    // queued.
    slot->camera = camera;
    slot->blendMode = blendMode;
    slot->program = program;
    return 0;
}

int qv_Billboards_Add(int index, const qvBillboard& billboard)
{
    qvBillboardSlot* slot = qv_Billboards_Slot(index);
    if (!slot) return qv_Fail(QV_ERR_INVALID_PARAM);
    if (slot->count >= slot->capacity) return qv_Fail(QV_ERR_PARAMETER_RANGE);
    slot->buffer[size_t(slot->count++)] = billboard;
    return 0;
}

// Runs as the pass start hook. Counts are cleared even when there is no device or no camera, so
// billboards that could not be drawn do not pile up into the next frame.
void qv_Billboards_Draw()
{
    bool any = false;
    // Looked at first so that a frame without billboards neither takes the render lock nor begins
    // the scene.
    for (const qvBillboardSlot& slot : g_slots) any = any || (slot.count > 0 && slot.camera);
    if (any && qv_Gfx_Device()) {
        QV::GfxLockGuard lock;
        if (!qv_Display().sceneOpen) qv_Display_BeginScene();
        for (qvBillboardSlot& slot : g_slots)
            if (slot.count > 0) DrawSlot(slot);
    }
    qv_Billboards_ResetCounts();
}

void qv_Billboards_ResetCounts()
{
    for (qvBillboardSlot& slot : g_slots) slot.count = 0;
}

void qv_Billboard_Corners(const qvBillboard& b, const qvV3& right, const qvV3& up, qvBillboardVertex out[6])
{
    // Offsets run from the centre, so size 2 reaches 1 unit to either side.
    const float half = b.size * 0.5f;
    qvV3 r{right.x * half, right.y * half, right.z * half};
    qvV3 u{up.x * half, up.y * half, up.z * half};
    if (b.rotation != 0.0f) {
        const float a = b.rotation * 0.017453292f;
        const float s = std::sin(a), c = std::cos(a);
        // Turns both axes within the view plane, from right towards up. At 90 degrees s is 1 and c
        // is 0, so the new right is the old up and the new up is the old right negated.
        const qvV3 r2{up.x * s * half + right.x * c * half, up.y * s * half + right.y * c * half, up.z * s * half + right.z * c * half};
        const qvV3 u2{up.x * c * half - right.x * s * half, up.y * c * half - right.y * s * half, up.z * c * half - right.z * s * half};
        r = r2;
        u = u2;
    }
    const auto corner = [&](float sr, float su, uint32_t colour, float tu, float tv) {
        return qvBillboardVertex{b.x + sr * r.x + su * u.x, b.y + sr * r.y + su * u.y, b.z + sr * r.z + su * u.z, colour, tu, tv};
    };
    // Both triangles share the diagonal from the (-,-) corner to the (+,+) corner, and v grows
    // along up.
    out[0] = corner(-1, -1, b.colour[0], 0, 0);
    out[1] = corner(+1, +1, b.colour[2], 1, 1);
    out[2] = corner(-1, +1, b.colour[3], 0, 1);
    out[3] = corner(-1, -1, b.colour[0], 0, 0);
    out[4] = corner(+1, -1, b.colour[1], 1, 0);
    out[5] = corner(+1, +1, b.colour[3], 1, 1);
}

// ---- trails ----------------------------------------------------------------------------------

void qv_Trail_BuildStrip(const qvTrail& trail, std::vector<qvBillboardVertex>& out)
{
    out.clear();
    const int capacity = int(trail.points.size());
    if (capacity <= 0 || trail.first < 0 || trail.first >= capacity || trail.end < 0 || trail.end >= capacity) return;
    // The ring distance plus one, as both ends count. With capacity 8, first 6 and end 1: (1 - 6 +
    // 8) % 8 + 1 = 4 points, at 6, 7, 0 and 1.
    const int count = (trail.end - trail.first + capacity) % capacity + 1;
    if (count <= 2) return; // a single point, or only the first and the end
    // Four vertices per point is the worst case, a cut at each one.
    out.reserve(size_t(count) * 4);
    for (int k = 0, i = trail.first; k < count; ++k, i = (i + 1) % capacity) {
        const qvTrailPoint& p = trail.points[size_t(i)];
        // v is the number of vertices so far: 0, 2, 4 along an uncut ribbon, so the image repeats
        // twice between points.
        const float v = float(out.size());
        const qvBillboardVertex a{p.a.x, p.a.y, p.a.z, p.colour, 0.0f, v};
        const qvBillboardVertex b{p.b.x, p.b.y, p.b.z, p.colour, 1.0f, v};
        // The first point needs no cut, as nothing precedes it. Adding two vertices, an even
        // number, keeps the strip's alternation in step.
        if (p.kind == 1 && out.size() >= 2) {
            // A cut: the previous vertex and the next one again make empty triangles.
            out.push_back(out.back());
            out.push_back(a);
        }
        out.push_back(a);
        out.push_back(b);
    }
}

bool qv_Trail_Draw(const qvTrail& trail, QV::Material* material)
{
    std::vector<qvBillboardVertex> strip;
    qv_Trail_BuildStrip(trail, strip);
    if (strip.size() < 3 || !qv_Gfx_Device()) return false;
    QV::GfxLockGuard lock;
    qvDynamicVB* vb = qv_DynamicVB_Alloc(kTexturedFormat, int(strip.size()));
    if (!vb) return false;
    std::memcpy(vb->write, strip.data(), strip.size() * sizeof(qvBillboardVertex));
    qv_DynamicVB_Unlock(vb);
    // A strip of n vertices makes n - 2 triangles: 4 uncut points give 8 vertices and 6 triangles.
    // This record lives on the stack, so the material's callback may use it just during the call.
    qvDynamicPassDraw draw{vb, uint32_t(QV::PT_TRIANGLESTRIP), uint32_t(strip.size() - 2)};
    if (material) {
        qvModelGroup group;
        group.vertexFormat = kTexturedFormat;
        qvDrawContext context;
        context.draw = qv_DynamicPassDraw;
        context.drawData = &draw;
        return qv_Material_DrawPasses(material, group, context) > 0;
    }
    SetUpTextured(trail.image, 0, true, false);
    return qv_DynamicPassDraw(&draw, 0, qvGroupPart::whole);
}

int qv_Trails_Draw(const std::vector<qvTrail>& trails, QV::Material* material)
{
    int drawn = 0;
    for (const qvTrail& trail : trails)
        if (qv_Trail_Draw(trail, material)) ++drawn;
    return drawn;
}
