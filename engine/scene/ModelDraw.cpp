/*
 * Takes a model from scene capture to the graphics device. A per-world set-up marks a lump's
 * shadow lists and collects the lights that reach it; capture then files its material groups into
 * scene lists, and the draw slots pass each captured item to one shared routine. That routine
 * works out the transform, readies the buffers, loads constants and gives the renderer a context
 * pointing at its own locals, through which the renderer calls back for the geometry. Light lists
 * must be completed before a draw, because the layout words and light order are read together
 * there. Debug aids follow their own path, from console words to flags on lumps to batched lines
 * and points, sharing the last view-projection with the model draws.
 */
#include "engine/scene/ModelDraw.h"

#include "engine/maths/FloatColour.h"
#include "engine/maths/Intersect.h"
#include "engine/render/GroupDraw.h"
#include "engine/render/RenderLock.h"
#include "engine/render/RenderUtil.h"
#include "engine/render/StateCache.h"
#include "engine/render/VertexFormat.h"
#include "engine/render/VertexShaderTable.h"
#include "engine/scene/LightConstants.h"
#include "engine/scene/Lump.h"
#include "engine/scene/Model.h"
#include "engine/scene/ModelData.h"
#include "engine/scene/World.h"
#include "engine/system/Console.h"
#include "engine/system/Strings.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Read by Capture, so a change affects later captures and not the items already in the lists.
bool g_passSwitch = false, g_overrideSwitch = false;
std::vector<QV::Lump*> (*g_debugRoots)() = nullptr;
// While null, qv_LightList_Complete runs its own selection.
void (*g_completeLights)(qvLumpLightList&) = nullptr;
// The view-projection of the latest draw: debug aids drawn from slot 3 use it.
float g_debugViewProjection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A null material or an uninstalled hook reads as no flags, so callers can test bits without
// checking either.
uint32_t FlagsOf(const QV::Material* m)
{
    const auto& h = qv_Model_MaterialHooks();
    return m && h.flags ? h.flags(m) : 0;
}
uint32_t SecondaryOf(const QV::Material* m)
{
    const auto& h = qv_Model_MaterialHooks();
    return m && h.secondaryFlags ? h.secondaryFlags(m) : 0;
}

// The order of the tests is the priority. Without 0x8000000 the other bits do not count and the
// group goes to list 0; with it, flags 0x8000300 give list 1, because 0x100 is tested before
// 0x200.
int ListFor(const QV::Material* m)
{
    const uint32_t f = FlagsOf(m), s = SecondaryOf(m);
    if (!(f & 0x8000000)) return 0;
    if (f & 0x100) return 1;
    if (s & 0x20) return 4;
    return (f & 0x200) ? 3 : 2;
}

float ScaleOf(const qvM34& m) { return qv_M34_ScaleRadius(m, 1.0f); }

// The bounding sphere in world space. The radius is scaled only for lumps flagged LUMP_SCALED, so
// a lump whose matrix scales must carry that flag or its sphere keeps the model's own size.
void SphereOf(const QV::Model& model, const QV::Lump& lump, qvV3& centre, float& radius)
{
    radius = model.radius;
    if (lump.flags & LUMP_SCALED) radius *= ScaleOf(lump.worldMatrix);
    qv_M34_TransformPoint(lump.worldMatrix, model.centre, centre);
}

} // namespace

void qv_Model_SetPassSwitches(bool pass, bool override)
{
    g_passSwitch = pass;
    g_overrideSwitch = override;
}

void qv_Model_GetPassSwitches(bool& pass, bool& override)
{
    pass = g_passSwitch;
    override = g_overrideSwitch;
}

namespace QV {

// Tells whether capture gives the same groups each time as far as the groups themselves decide:
// one group with a drawFilter is enough to say no. A model without prep captures nothing, which
// counts as steady.
bool Model::SteadyCapture() const
{
    if (!prep) return true;
    for (const qvModelGroup& g : prep->material_groups)
        if (g.drawFilter) return false;
    return true;
}

// Files one item for each group that has a material. The return value is 2 when the lump is
// flagged LUMP_NO_DESCEND and 0 otherwise, but the early exit returns 0 without looking at that
// flag.
uint32_t Model::Capture(Lump* lump, uint32_t passWord, void* capture)
{
    if (!(passWord & 0x3) || !prep || !capture) return 0;
    auto* lists = static_cast<qvCaptureLists*>(capture);
    for (int g = 0; g < prep->groupCount(); ++g) {
        Material* material = qv_Model_GetGroupMaterial(this, g, lump);
        if (!material) continue;
        if ((FlagsOf(material) & 0x2000000) && g_passSwitch && !g_overrideSwitch) continue;
        // The item keeps a pointer into material_groups, so that array must not be resized or
        // rebuilt while the capture lists are still to be drawn.
        lists->Add(ListFor(material), lump, &prep->material_groups[size_t(g)], material, nullptr, passWord);
    }
    return (lump->flags & LUMP_NO_DESCEND) ? 2 : 0;
}

// Uses whatever view-projection was stored last, by a model draw or by
// qv_ModelDebug_SetViewProjection, so the aids line up only if that was for the same view.
void Model::DebugDraw(Lump* lump, uint32_t) { qv_Model_DrawDebugAids(lump, g_debugViewProjection); }

// The slot arguments are addresses carried as integers: a qvModelDrawView and a qvCaptureItem. If
// either is zero nothing is drawn, and the result of the draw is dropped.
void Model::Draw(uintptr_t view, uintptr_t item, uintptr_t)
{
    if (view && item)
        qv_Model_DrawItem(*reinterpret_cast<const qvModelDrawView*>(view), *reinterpret_cast<const qvCaptureItem*>(item),
                          QV_MODEL_DRAW_FULL, false);
}

void Model::PassDrawA(uintptr_t view, uintptr_t item)
{
    if (view && item)
        qv_Model_DrawItem(*reinterpret_cast<const qvModelDrawView*>(view), *reinterpret_cast<const qvCaptureItem*>(item),
                          QV_MODEL_DRAW_SHADOW_MAP, false);
}

void Model::PassDrawB(uintptr_t view, uintptr_t item)
{
    if (view && item)
        qv_Model_DrawItem(*reinterpret_cast<const qvModelDrawView*>(view), *reinterpret_cast<const qvCaptureItem*>(item),
                          QV_MODEL_DRAW_DEPTH, false);
}

// Same path as the plain model's slots, but with the last argument true, which takes the camera's
// rotation and bypasses the glow transform.
void ModelCameraAligned::Draw(uintptr_t view, uintptr_t item, uintptr_t)
{
    if (view && item)
        qv_Model_DrawItem(*reinterpret_cast<const qvModelDrawView*>(view), *reinterpret_cast<const qvCaptureItem*>(item),
                          QV_MODEL_DRAW_FULL, true);
}

void ModelCameraAligned::PassDrawA(uintptr_t view, uintptr_t item)
{
    if (view && item)
        qv_Model_DrawItem(*reinterpret_cast<const qvModelDrawView*>(view), *reinterpret_cast<const qvCaptureItem*>(item),
                          QV_MODEL_DRAW_SHADOW_MAP, true);
}

void ModelCameraAligned::PassDrawB(uintptr_t view, uintptr_t item)
{
    if (view && item)
        qv_Model_DrawItem(*reinterpret_cast<const qvModelDrawView*>(view), *reinterpret_cast<const qvCaptureItem*>(item),
                          QV_MODEL_DRAW_DEPTH, true);
}

// Has two independent halves: the shadow-list marks are refreshed on each call, even with a null
// context, while the light list is rebuilt only when a context is given.
void Model::SetupForWorld(void* worldContext, Lump* lump)
{
    // One group is enough to put the whole lump in a shadow list: list 1 needs a material without
    // 0x2000000, list 2 one without 0x100000. With no prep or no materials both marks are cleared.
    bool list1 = false, list2 = false;
    if (prep)
        for (int g = 0; g < prep->groupCount(); ++g) {
            const Material* material = qv_Model_GetGroupMaterial(this, g, lump);
            if (!material) continue;
            const uint32_t f = FlagsOf(material);
            list1 |= !(f & 0x2000000);
            list2 |= !(f & 0x100000);
        }
    lump->flags = (lump->flags & ~(LUMP_SHADOW_LIST_1 | LUMP_SHADOW_LIST_2)) | (list1 ? uint32_t(LUMP_SHADOW_LIST_1) : 0u) |
                  (list2 ? uint32_t(LUMP_SHADOW_LIST_2) : 0u);

    const auto* context = static_cast<const qvModelSetupContext*>(worldContext);
    if (!context) return;
    // The list is made once and reused by later set-ups, so its fields are overwritten below.
    if (!lump->extension) lump->extension = new qvLumpLightList();
    qvLumpLightList& list = *lump->extension;
    list.world = context->world;
    list.object = lump->object;
    list.colour = lump->colour;
    // Records the world's light generation at the time of collection, which lets a stale list be
    // told from a current one by comparison.
    list.lightGeneration = context->world ? context->world->lightGeneration : 0;
    list.materialFlags = lump->flags & LUMP_MATERIAL_CHOICE;
    // A shared set is taken over as it stands: no reach test and no completion, so its words and
    // light order must already match.
    if (context->sharedLightSet && context->shared) {
        std::memcpy(list.words, context->shared->words, sizeof list.words);
        list.lights.assign(context->shared->lights.begin(), context->shared->lights.end());
        return;
    }
    list.lights.clear();
    if (context->world)
        for (const qvWorldLightEntry& e : context->world->lightEntries) {
            // Entries may lack a lump or hold an object that is not a light; the cast gives null
            // for those and they are passed over, as are lights whose lump is not active.
            auto* light = e.lump ? dynamic_cast<SceneLight*>(e.lump->object) : nullptr;
            if (light && (e.lump->flags & LUMP_ACTIVE) && IsLitBy(e.lump, lump)) list.lights.push_back(light);
        }
    // Must come last: it reads the lights just collected, then reorders them and writes the layout
    // words.
    qv_LightList_Complete(list);
}

// Tests the light against the model's box in the lump's own space, where the box is aligned to the
// axes. The light's position is therefore taken through the inverse of the lump's world matrix
// first. Kinds other than 0, 1 and 2 are refused.
bool Model::IsLitBy(Lump* lightLump, Lump* lump)
{
    auto* light = lightLump ? dynamic_cast<SceneLight*>(lightLump->object) : nullptr;
    if (!light || !lump) return false;
    const qvBox box{boxMin, boxMax};
    qvM34 worldToLump;
    qv_M34_Invert(lump->worldMatrix, worldToLump);
    qvV3 position;
    qv_M34_TransformPoint(worldToLump, lightLump->worldMatrix.P, position);
    switch (light->LightKind()) {
    case 1: return true;
    case 2: {
        // ConeDegrees is the full opening angle, and both tests want half of it. The sphere test
        // takes degrees, while the box test takes the cosine: a 60 degree cone gives half 30 and a
        // cosine of about 0.866.
        const float half = light->ConeDegrees() * 0.5f;
        if (!qv_Intersect_ConeSphere(lightLump->worldMatrix.P, lightLump->worldMatrix.Z, lump->worldMatrix.P, radius,
                                     light->Range(), half))
            return false;
        qvV3 axis;
        qv_V3_MulRowM33(worldToLump, lightLump->worldMatrix.Z, axis);
        // The inverse matrix can carry scale, and the angle test needs a unit axis.
        qv_V3_Normalise(axis);
        return qv_Intersect_BoxCone(box, position, axis, std::cos(half * 0.017453292f));
    }
    case 0: {
        qvV3 closest;
        // The range is passed squared, to be compared with a squared distance. The closest point
        // itself is not used here.
        return qv_BBox_ClosestPoint(position, box, light->Range() * light->Range(), closest);
    }
    default: return false;
    }
}

// A missing volume or lump gives class 4; otherwise the sphere's class against the six planes is
// returned unchanged.
int Model::Classify(const CullVolume* volume, Lump* lump, uint32_t*)
{
    if (!volume || !lump) return 4;
    qvV3 c;
    float r;
    SphereOf(*this, *lump, c, r);
    return qv_Sphere_ClassifyPlanes(volume->planes, c, r);
}

// Tests the sphere at both ends of its sweep. It returns 0 only when one and the same plane has
// the sphere wholly outside at both ends, and 2 otherwise. This errs towards keeping: a sweep that
// misses the volume but is not ruled out by a single plane still gives 2.
int Model::ClassifySwept(const CullVolume* sweep, const CullVolume* planes, Lump* lump, uint32_t*)
{
    if (!sweep || !planes || !lump) return 4;
    qvV3 c;
    float r;
    SphereOf(*this, *lump, c, r);
    const qvV3& v = sweep->planes[0].n;
    const qvV3 end{c.x + v.x, c.y + v.y, c.z + v.z};
    for (const qvPlane& p : planes->planes) {
        // Signed distances of the start and end centres. With radius 2, distances of -5 and -3 put
        // the sphere outside at both ends; with -5 and -1 the end still reaches over the plane and
        // the sweep is kept.
        const float s = qv_V3_Dot(p.n, c) - p.d, t = qv_V3_Dot(p.n, end) - p.d;
        if (r + s < 0 && r + t < 0) return 0;
    }
    return 2;
}

} // namespace QV

// ---- Light lists --------------------------------------------------------------------------------

void qv_LightList_SetCompletion(void (*complete)(qvLumpLightList&)) { g_completeLights = complete; }

// Builds the flag byte of one light for the layout words. A kind 1 light with cascades, usable
// shadow maps and a projected texture gives 0x80 + 0x10 + 0x40 = 0xD0.
uint8_t qv_Light_LayoutFlags(const QV::SceneLight& light)
{
    const qvSceneLightParams& p = light.Params();
    uint8_t f = 0;
    // One null map among the shadow maps makes the light count as unshadowed, and that also
    // withholds 0x10.
    bool ready = p.shadows && !p.shadowMaps.empty();
    for (const QV::GfxTexture* t : p.shadowMaps) ready &= t != nullptr;
    if (ready) f |= 0x80;
    // As the light's constants have it: a split light with a single map still takes a split-plane
    // register and four map samplers.
    if (ready && light.LightKind() == 1 && p.cascades) f |= 0x10;
    if (p.projected && p.projectedTexture) f |= 0x40;
    return f;
}

// Fills the layout bytes: byte 0 is the total, bytes 1 to 5 the count for each kind, and from byte
// 6 on there are four flag bytes for each kind. Lights of kinds 2, 0, 2 give total 3, byte 1 = 1,
// byte 3 = 2, flags at 6, 14 and 15, and the list order 0, 2, 2.
void qv_LightList_Complete(qvLumpLightList& list)
{
    if (g_completeLights) {
        g_completeLights(list);
        return;
    }
    // The choice is copied out first because the list is cleared and refilled below. Four is also
    // the number of flag slots a kind has, so four lights of one kind still fit.
    QV::SceneLight* chosen[4] = {};
    int n = 0;
    for (QV::SceneLight* light : list.lights) {
        if (n == 4) break;
        const int kind = light ? light->LightKind() : -1;
        if (kind == 0 || kind == 1 || kind == 2 || kind == 4) chosen[n++] = light;
    }
    std::memset(list.words, 0, sizeof list.words);
    list.lights.clear();
    list.words[0] = uint8_t(n);
    // Going through the kinds in rising order groups the lights, and the inner loop keeps
    // collection order within a kind. Flags and light are appended in the same step, so the layout
    // and the list stay matched.
    for (int kind = 0; kind < 5; ++kind)
        for (int i = 0; i < n; ++i) {
            if (chosen[i]->LightKind() != kind) continue;
            uint8_t& count = list.words[1 + kind];
            list.words[6 + 4 * kind + count] = qv_Light_LayoutFlags(*chosen[i]);
            ++count;
            list.lights.push_back(chosen[i]);
        }
}

// ---- Draws --------------------------------------------------------------------------------------

namespace {

// Passed to the renderer as the call-back's untyped data. It lives on the stack of
// qv_Model_DrawItem and is valid only during that call.
struct GroupGeometry {
    const qvModelData* prep = nullptr;
    const qvModelGroup* group = nullptr;
};

// Returns true only when the device accepted a draw; a run without a buffer or with no primitives
// leaves the device untouched.
bool DrawRun(QV::GfxDevice& device, const qvIndexRun& run, uint32_t type, uint32_t startIndex, uint32_t primitives)
{
    if (!run.buffer || primitives == 0) return false;
    device.SetIndices(run.buffer.get());
    return device.DrawIndexedPrimitive(type, run.firstVertex, 0, uint32_t(run.vertexCount), startIndex, primitives) == QV::GFX_OK;
}

// The renderer's call-back for one pass: the model's vertex buffer, then the part asked for, the
// group's strip, its list or both (strip first), each from its own index buffer. Drawn whole, the
// console switches that skip strips or lists hold as for the group's own runs; the list draws
// the part of its run the group's range chose (a level of detail), when that lies inside it.
bool DrawGroupGeometry(void* data, int, qvGroupPart part)
{
    const auto* g = static_cast<const GroupGeometry*>(data);
    QV::GfxDevice* device = qv_Gfx_Device();
    if (!device || !g->prep->vb) return false;
    const qvDeviceResources& switches = qv_DeviceResources();
    const bool strips = part == qvGroupPart::strip || (part == qvGroupPart::whole && !switches.skipStrips);
    const bool lists = part == qvGroupPart::list || (part == qvGroupPart::whole && !switches.skipLists);
    device->SetStreamSource(0, g->prep->vb.get(), 0, uint32_t(g->prep->vertexStride));
    const qvIndexRun &strip = g->group->tri_strip, &list = g->group->tri_list;
    bool drew = false;
    // A strip of n indices makes n - 2 triangles, hence the minimum of three.
    if (strips && strip.count >= 3) drew |= DrawRun(*device, strip, QV::PT_TRIANGLESTRIP, 0, uint32_t(strip.count - 2));
    if (lists && list.count >= 3) {
        int32_t start = 0, count = list.count;
        const qvGroupVertexRange& range = g->group->range;
        // Comparing the start with the difference avoids adding two values that could overflow,
        // and a range longer than the list makes the difference negative and fails. For a list of
        // 1200 indices, a range of 600 from 300 passes (300 <= 600) and draws 200 triangles; a
        // range that fails falls back to the whole list.
        if (range.indexCount > 0 && range.startIndex >= 0 && range.startIndex <= list.count - range.indexCount)
            start = range.startIndex, count = range.indexCount;
        drew |= DrawRun(*device, list, QV::PT_TRIANGLELIST, uint32_t(start), uint32_t(count / 3));
    }
    return drew;
}

// Buffers are made on the first draw, and refilled when the positions changed since.
void EnsureBuffers(qvModelData& prep)
{
    // The refresh bit is cleared only when the work returns 0, so after a failure the next draw
    // tries again.
    if (prep.vb && !(prep.state & QV_PREP_BUFFERS_TO_REFRESH)) return;
    if (!prep.vb) {
        if (qv_Model_RecreateBuffers(prep.model) == 0) prep.state &= ~QV_PREP_BUFFERS_TO_REFRESH;
        return;
    }
    if (qv_ModelData_FillVertexBuffer(prep) == 0) prep.state &= ~QV_PREP_BUFFERS_TO_REFRESH;
}

} // namespace

// Common end of the draw slots. Refusals that need no device state come before the lock; from
// there on the buffers, constants and draw belong together and run under it. The result is that of
// the renderer's group draw.
bool qv_Model_DrawItem(const qvModelDrawView& view, const qvCaptureItem& item, qvModelDrawKind kind, bool cameraAligned)
{
    QV::Lump* lump = item.lump;
    qvModelGroup* group = item.group;
    if (!lump || !group || !group->prep) return false;
    QV::Material* material = item.material;
    qvM34 transform;
    float glow = 0;
    // The camera-aligned form leaves glow at 0, so the glow hook below is not called for it.
    if (cameraAligned) qv_Model_CameraAlignedTransform(lump->worldMatrix, view.camera, transform);
    else if (!qv_Model_DrawTransform(material, lump->worldMatrix, view.camera, transform, &glow)) return false;
    if (!qv_Gfx_Device()) return false;
    QV::GfxLockGuard lock;
    qvModelData& prep = *group->prep;
    // If making the buffers fails the draw still goes on, and the geometry call-back returns false
    // for want of a vertex buffer.
    EnsureBuffers(prep);
    std::memcpy(g_debugViewProjection, view.viewProjection, sizeof g_debugViewProjection);

    qv_SetWorldMatrixConstants(&transform, view.viewProjection);
    const uint32_t f = FlagsOf(material), s = SecondaryOf(material);
    // Ordinary draws load the camera rows each time. Camera-aligned ones load them only for
    // 0x20000000, for secondary 0x8, or for the two flags whose switch is on in the view.
    const bool rows = !cameraAligned || (f & 0x20000000) || (s & 0x8) || ((f & 0x20000) && view.rowsFor0x20000) ||
                      ((f & 0x4000000) && view.rowsFor0x4000000);
    if (rows) {
        float r[12];
        qv_Model_ViewRows(view.view, transform, r);
        qv_SetVertexShaderConstants(16, r, 3);
    }
    const auto& hooks = qv_Model_MaterialHooks();
    if (glow > 0 && hooks.glowDrawn) hooks.glowDrawn(material, glow);
    // Stands in for the lights of a lump that has not been through set-up.
    static const std::vector<QV::SceneLight*> kNoLights;
    qv_Lights_SetShadowMatrices(lump->extension ? lump->extension->lights : kNoLights);

    // The group record is the model's, shared by every lump that draws it: what this lump brings
    // (the captured material, its mirrored bit, its own colour) goes beside it in the context.
    qvModelGroup& g = *group;
    // The context holds addresses of locals (transform, colour, geometry, drawLights), so nothing
    // may keep it after this function returns.
    qvDrawContext context;
    context.record.material = material;
    context.record.mirrored = (lump->flags & LUMP_MIRRORED) ? 1 : 0;
    float colour[4];
    if (lump->flags & LUMP_OWN_COLOUR)
        if (const auto* c = dynamic_cast<const QV::FloatColour*>(lump->colour)) {
            colour[0] = c->r, colour[1] = c->g, colour[2] = c->b, colour[3] = c->a;
            context.record.colour = colour;
        }
    GroupGeometry geometry{&prep, group};
    context.flags = view.contextFlags | (context.record.colour ? 0x1u : 0u);
    context.lump = lump;
    // The renderer loads the lights' object-space constants in the space of this matrix (with the
    // drawing material's flags and program) and chooses the group's level of detail from it.
    context.worldMatrix = &transform;
    context.draw = DrawGroupGeometry;
    context.drawData = &geometry;
    // The lump's lights in layout order: the layout chooses the program, the list gives a pass
    // that lights per pixel its lights' constants, shadow maps and projected images.
    qvDrawLights drawLights;
    if (lump->extension) {
        // Words and lights are copied from the same completed list, because the flags at a place
        // in the layout describe the light at the matching place in the list.
        std::memcpy(drawLights.layout.key, lump->extension->words, sizeof drawLights.layout.key);
        drawLights.lights = lump->extension->lights;
    }
    context.mode.lights = &drawLights.layout;
    context.mode.lightList = &drawLights;
    // Only the full draw takes the view's effect material. The shadow-map call at the end also
    // serves camera-aligned depth draws.
    if (kind == QV_MODEL_DRAW_FULL) {
        context.effect = view.effect;
        return qv_Model_DrawGroup(context, g, 0);
    }
    if (kind == QV_MODEL_DRAW_DEPTH && !cameraAligned) return qv_Model_DrawGroupDepth(g, context, 0);
    return qv_Model_DrawGroupShadowMap(g, context, 0, view.hardwareShadowMaps);
}

// ---- Transforms ---------------------------------------------------------------------------------

bool qv_Model_GlowScale(uint16_t word, const qvM34& lumpWorld, const qvM34& camera, float& factor)
{
    factor = 0;
    const float cone = std::acos(float(word & 0xFF) / 255.0f) * 57.29578f * 2;
    const float minimum = float((word >> 8) & 0x7F) / 127.0f;
    // A low byte of 255 gives a zero cone, which would make the division by span below
    // meaningless.
    if (cone == 0) return false;
    qvV3 d, a;
    // Both vectors are in camera space: d from the camera to the glow, a the glow's Z axis. Bit 15
    // drops their y part before normalising.
    qvV3InverseTransformPoint(camera, lumpWorld.P, d);
    qv_M33_MulV3(camera, lumpWorld.Z, a);
    if (word & 0x8000) d.y = a.y = 0;
    // A zero vector has no direction to normalise. This happens when the camera is at the glow,
    // or, with height ignored, directly above or below it in camera space.
    if (qv_V3_LengthSq(d) == 0 || qv_V3_LengthSq(a) == 0) return false;
    qv_V3_Normalise(d);
    qv_V3_Normalise(a);
    // Rounding can lift the dot product of unit vectors just above 1. With a 180 degree cone the
    // limit below is 1, so such a value would wrongly hide the glow.
    const float e = std::min(qv_V3_Dot(a, d), 1.0f);
    // The value is -1 when the glow faces the camera head on. A 60 degree cone gives a limit of
    // cos 120 = -0.5, so the glow shows only while its axis is within 60 degrees of pointing back
    // at the camera.
    if (std::cos((180 - cone) * 0.017453292f) < e) return false;
    const float span = cone / 180;
    // A cosine-shaped fall-off, 1 at angle 0 and 0 at the cone angle. For a 60 degree cone, 30
    // degrees is stretched to 90 and gives 0.5.
    const auto lobe = [&](float c) {
        const float degrees = std::acos(std::clamp(c, -1.0f, 1.0f)) * 57.29578f;
        return (std::cos(degrees / span * 0.017453292f) + 1) / 2;
    };
    // A glow straight ahead with its axis 30 degrees off in a 60 degree cone gives 1 * 0.5 = 0.5.
    // The minimum holds the factor up for glows that passed the cone test; with a zero minimum the
    // factor can reach 0, and then the glow is not drawn.
    factor = std::clamp(lobe(d.z) * lobe(-qv_V3_Dot(a, d)), minimum, 1.0f);
    return factor > 0;
}

// Without material flag 0x2000 the world matrix goes out unchanged. With it, the lump's own
// rotation and scale are discarded.
bool qv_Model_DrawTransform(const QV::Material* material, const qvM34& lumpWorld, const qvM34& camera, qvM34& out, float* glowFactor)
{
    out = lumpWorld;
    if (glowFactor) *glowFactor = 0;
    if (!(FlagsOf(material) & 0x2000)) return true;
    const auto& hooks = qv_Model_MaterialHooks();
    float factor = 0;
    // Without a hook the word is 0, meaning a 180 degree cone and no minimum.
    if (!qv_Model_GlowScale(hooks.glowWord ? hooks.glowWord(material) : 0, lumpWorld, camera, factor)) return false;
    if (glowFactor) *glowFactor = factor;
    out.X = {camera.X.x * factor, camera.X.y * factor, camera.X.z * factor};
    out.Y = {camera.Y.x * factor, camera.Y.y * factor, camera.Y.z * factor};
    out.Z = {camera.Z.x * factor, camera.Z.y * factor, camera.Z.z * factor};
    out.P = lumpWorld.P;
    return true;
}

// The lump's rotation and scale are both dropped. The output is overwritten before the position is
// read, so it must not be the same object as lumpWorld.
void qv_Model_CameraAlignedTransform(const qvM34& lumpWorld, const qvM34& camera, qvM34& out)
{
    out = camera;
    out.P = lumpWorld.P;
}

// Each row ends with its translation, at rows[3], rows[7] and rows[11], so a dot product with (x,
// y, z, 1) gives one view-space coordinate.
void qv_Model_ViewRows(const qvM34& view, const qvM34& transform, float rows[12])
{
    qvM34 m;
    qv_M34_MulInto(transform, view, m);
    // Transposed: row r holds column r of the product, then its position component.
    const qvV3* axes[4] = {&m.X, &m.Y, &m.Z, &m.P};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) rows[4 * r + c] = (&axes[c]->x)[r];
}

// ---- Debug aids ---------------------------------------------------------------------------------

int qv_ModelDebug_Parse(int argc, const char* const* argv)
{
    struct Word {
        const char* text;
        int bits;
    } const words[] = {{"fnorms", 0x8}, {"vnorms", 0x10}, {"centres", 0x1}, {"centers", 0x1}, {"boxes", 0x6}, {"ticks", 0x800}, {"all", 0x81F}, {"none", -2}, {"shadshape", 0}};
    int flags = 0;
    for (int i = 0; i < argc; ++i) {
        const Word* found = nullptr;
        for (const Word& w : words)
            if (qv_StrEqualsNoCaseAscii(argv[i], w.text)) found = &w;
        if (!found) {
            qv_Console_PrintLine("@C(%i)Invalid usage, modeldebug [fnorms][vnorms][centres][boxes][ticks][all][none][shadshape]", 1);
            return -1;
        }
        if (found->bits == -2) flags = 0;
        else flags |= found->bits;
    }
    return flags;
}

// The walk starts at the root itself, and the flags replace the old ones rather than adding to
// them. A null root does nothing.
void qv_ModelDebug_Apply(QV::Lump* root, uint16_t flags)
{
    for (QV::Lump* l = root; l; l = qv_Lump_NextInTree(l, root)) l->debugFlags = flags;
}

int qv_ModelDebug_Register(std::vector<QV::Lump*> (*roots)())
{
    // The handler captures nothing, so it finds the roots function through this global;
    // registering again replaces it.
    g_debugRoots = roots;
    return qv_Console_Register("qv_ModelDebug", qvConsoleFlags::None, "Model debug aids on the viewports' scenes",
                               [](int argc, const char* const* argv, void*) {
                                   const int flags = qv_ModelDebug_Parse(argc, argv);
                                   // A word that was not recognised leaves the flags already on
                                   // the lumps as they were.
                                   if (flags < 0 || !g_debugRoots) return;
                                   for (QV::Lump* root : g_debugRoots()) qv_ModelDebug_Apply(root, uint16_t(flags));
                               });
}

namespace {

// The ends are given in the space of m and stored transformed; callers with world coordinates pass
// the identity.
void Line(std::vector<qvDebugLine>& out, const qvM34& m, const qvV3& a, const qvV3& b, uint32_t colour)
{
    qvDebugLine line;
    qv_M34_TransformPoint(m, a, line.a);
    qv_M34_TransformPoint(m, b, line.b);
    line.colour = colour;
    out.push_back(line);
}

// Three lines at each corner along the box edges, 0.3 of the extent long.
void Brackets(std::vector<qvDebugLine>& out, const qvM34& m, const qvV3& lo, const qvV3& hi, uint32_t colour)
{
    const qvV3 e{(hi.x - lo.x) * 0.3f, (hi.y - lo.y) * 0.3f, (hi.z - lo.z) * 0.3f};
    for (int i = 0; i < 8; ++i) {
        // Bits 0, 1 and 2 of i choose the high side in x, y and z, and the signs point back into
        // the box. Corner 5 is (hi.x, lo.y, hi.z), with lines running along -x, +y and -z.
        const qvV3 c{(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
        const float sx = (i & 1) ? -1.0f : 1.0f, sy = (i & 2) ? -1.0f : 1.0f, sz = (i & 4) ? -1.0f : 1.0f;
        Line(out, m, c, {c.x + sx * e.x, c.y, c.z}, colour);
        Line(out, m, c, {c.x, c.y + sy * e.y, c.z}, colour);
        Line(out, m, c, {c.x, c.y, c.z + sz * e.z}, colour);
    }
}

// 64 segments in the plane of the first two axes.
void Circle(std::vector<qvDebugLine>& out, const qvM34& m, const qvV3& centre, float radius, uint32_t colour)
{
    for (int k = 0; k < 64; ++k) {
        // 64 steps of 5.625 degrees make 360, so the last segment ends where the first began.
        const float a0 = 5.625f * float(k) * 0.017453292f, a1 = 5.625f * float(k + 1) * 0.017453292f;
        Line(out, m, {centre.x + radius * std::cos(a0), centre.y + radius * std::sin(a0), centre.z},
             {centre.x + radius * std::cos(a1), centre.y + radius * std::sin(a1), centre.z}, colour);
    }
}

} // namespace

// Adds to the list without clearing it. Except for the world box, shapes are built in model space
// and transformed by the lump's matrix, so they turn and scale with it.
void qv_Model_DebugLines(QV::Lump* lump, std::vector<qvDebugLine>& out)
{
    QV::Model* model = lump && lump->object ? lump->object->GetModel() : nullptr;
    if (!model) return;
    const uint16_t f = lump->debugFlags;
    const qvM34& w = lump->worldMatrix;
    const qvM34& id = qv_M34_Identity();
    if (f & QV_MODELDEBUG_BOX) Brackets(out, w, model->boxMin, model->boxMax, 0xFF00FF00);
    if ((f & QV_MODELDEBUG_GROUP_BOXES) && model->prep)
        for (const qvModelGroup& g : model->prep->material_groups)
            if (!(g.groupFlags & 0x1)) Brackets(out, w, g.boxMin, g.boxMax, 0xFF00FFFF);
    if (f & QV_MODELDEBUG_WORLD_BOX) {
        qvBox world;
        qv_BBox_Transform(qvBox{model->boxMin, model->boxMax}, w, world);
        // The box is already in world space, so the lump's matrix must not be applied again.
        Brackets(out, id, world.min, world.max, 0xFFFFFF00);
    }
    // Normals are drawn a tenth of the model's radius long, so they stay readable on small and
    // large models alike.
    const float tenth = model->radius * 0.1f;
    if ((f & QV_MODELDEBUG_VERTEX_NORMALS) && model->prep)
        for (size_t i = 0; i < model->prep->positions[0].size() && i < model->prep->normals[0].size(); ++i) {
            const qvV3& p = model->prep->positions[0][i];
            const qvV3& n = model->prep->normals[0][i];
            Line(out, w, p, {p.x + n.x * tenth, p.y + n.y * tenth, p.z + n.z * tenth}, 0xFF0000FF);
        }
    if ((f & QV_MODELDEBUG_FACE_NORMALS) && model->prep && !model->prep->positions[0].empty())
        for (const qvModelTriangle& t : model->prep->triangles) {
            const auto& P = model->prep->positions[0];
            // Skips a triangle whose largest index lies beyond the positions, which would
            // otherwise be read past their end.
            if (size_t(std::max({t.v[0], t.v[1], t.v[2]})) >= P.size()) continue;
            const qvV3 &a = P[size_t(t.v[0])], &b = P[size_t(t.v[1])], &c = P[size_t(t.v[2])];
            qvV3 e1, e2, n;
            qv_V3_Sub(b, a, e1);
            qv_V3_Sub(c, a, e2);
            // The normal comes from the order of the corners, so it shows the winding and can
            // differ from the stored vertex normals.
            qv_V3_Cross(e1, e2, n);
            qv_V3_Normalise(n);
            const qvV3 centroid{(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, (a.z + b.z + c.z) / 3};
            Line(out, w, centroid, {centroid.x + n.x * tenth, centroid.y + n.y * tenth, centroid.z + n.z * tenth},
                 0xFFFF00FF);
        }
    if ((f & QV_MODELDEBUG_GROUP_SPHERES) && model->prep)
        for (const qvModelGroup& g : model->prep->material_groups)
            if (!(g.groupFlags & 0x1)) Circle(out, w, g.centre, g.radius, 0xFF8080FF);
    if (f & QV_MODELDEBUG_SPHERE) Circle(out, w, model->centre, model->radius, 0xFFFF8080);
    if (f & QV_MODELDEBUG_CENTRE) {
        const qvV3 c = model->centre;
        const qvV3 e{model->boxMax.x - model->boxMin.x, model->boxMax.y - model->boxMin.y,
                     model->boxMax.z - model->boxMin.z};
        // Each arm is as long as the box's full extent, so the cross is twice the box's size and
        // shows outside the mesh: x red, y green, z blue.
        Line(out, w, {c.x - e.x, c.y, c.z}, {c.x + e.x, c.y, c.z}, 0xFFFF0000);
        Line(out, w, {c.x, c.y - e.y, c.z}, {c.x, c.y + e.y, c.z}, 0xFF00FF00);
        Line(out, w, {c.x, c.y, c.z - e.z}, {c.x, c.y, c.z + e.z}, 0xFF0000FF);
    }
}

void qv_Model_DebugPoints(QV::Lump* lump, std::vector<qvDebugPoint>& out)
{
    QV::Model* model = lump && lump->object ? lump->object->GetModel() : nullptr;
    if (!model || !(lump->debugFlags & QV_MODELDEBUG_TICKS)) return;
    const qvM34& w = lump->worldMatrix;
    qvDebugPoint point;
    // The model's geometry takes precedence: when it exists the render positions are not added,
    // even if it has no vertices.
    if (const qvModelGeometry* g = model->geometry) {
        for (int i = 0; i < g->vertexCount; ++i) {
            qv_M34_TransformPoint(w, g->vertices[i].position, point.p);
            point.colour = g->vertices[i].marked ? 0xFFFFFF00 : 0xFF00FFFF;
            out.push_back(point);
        }
        return;
    }
    if (!model->prep) return;
    for (const qvV3& p : model->prep->positions[0]) {
        qv_M34_TransformPoint(w, p, point.p);
        point.colour = 0xFFFF0000;
        out.push_back(point);
    }
}

namespace {

// Positions of one colour, drawn in batches of at most 1000 primitives with the flat-colour
// set-up (the built-in pixel program 0 doubles the colour, so half of it is loaded).
int DrawFlat(uint32_t colour, const std::vector<qvV3>& positions, int perPrimitive, uint32_t type)
{
    int batches = 0;
    // Positions left over after the last whole primitive are not drawn.
    const size_t primitives = positions.size() / size_t(perPrimitive);
    size_t at = 0;
    for (const int n : qv_DebugLines_Batches(primitives)) {
        const int vertices = n * perPrimitive;
        qvDynamicVB* vb = qv_DynamicVB_Alloc(QV_VF_POSITION, vertices);
        // Stops at the first failed allocation; batches already drawn stay drawn and are what the
        // result counts.
        if (!vb) break;
        for (int v = 0; v < vertices; ++v) {
            const qvV3& p = positions[at + size_t(v)];
            const float xyz[3] = {p.x, p.y, p.z};
            // Steps by the buffer's own stride and writes just the three position floats.
            std::memcpy(vb->write + v * vb->stride, xyz, sizeof xyz);
        }
        at += size_t(vertices);
        // Writing has to end before the draw reads the buffer.
        qv_DynamicVB_Unlock(vb);
        qv_Render_SetupFlatColour(colour);
        // Red, green and blue are divided by 510 and alpha by 255, so only the colour is halved:
        // 0xFF8080FF loads about 0.25, 0.25, 0.5 and alpha 1.
        const float half[4] = {float((colour >> 16) & 0xFF) / 510.0f, float((colour >> 8) & 0xFF) / 510.0f,
                               float(colour & 0xFF) / 510.0f, float(colour >> 24) / 255.0f};
        qv_SetVertexShaderConstants(21, half, 1);
        qv_DynamicVB_Draw(vb, type, 0, uint32_t(n), 0);
        ++batches;
    }
    return batches;
}

// The distinct colours in order of first use, each with its positions.
template <class Item, class Add>
std::vector<std::pair<uint32_t, std::vector<qvV3>>> ByColour(const std::vector<Item>& items, Add add)
{
    std::vector<std::pair<uint32_t, std::vector<qvV3>>> out;
    for (const Item& item : items) {
        auto it = std::find_if(out.begin(), out.end(), [&](const auto& e) { return e.first == item.colour; });
        if (it == out.end()) it = out.insert(out.end(), {item.colour, {}});
        add(it->second, item);
    }
    return out;
}

} // namespace

void qv_ModelDebug_SetViewProjection(const float viewProjection[16])
{
    std::memcpy(g_debugViewProjection, viewProjection, sizeof g_debugViewProjection);
}

// Points and lines are gathered before the lock is taken, so a lump with nothing to show costs
// neither the lock nor any device state.
int qv_Model_DrawDebugAids(QV::Lump* lump, const float viewProjection[16])
{
    if (!lump || !lump->debugFlags || !qv_Gfx_Device()) return 0;
    std::vector<qvDebugPoint> points;
    std::vector<qvDebugLine> lines;
    qv_Model_DebugPoints(lump, points);
    qv_Model_DebugLines(lump, lines);
    if (points.empty() && lines.empty()) return 0;
    QV::GfxLockGuard lock;
    // The points and lines are already in world space, so no world matrix is passed.
    qv_SetWorldMatrixConstants(nullptr, viewProjection);
    int batches = 0;
    if (!points.empty()) {
        // Ticks are points three pixels wide; the size goes back to one after them.
        constexpr uint32_t kTickSize = 0x40400000, kPointSize = 0x3F800000; // 3.0, 1.0
        // The render state takes an integer, so the size is passed as the bit pattern of the
        // float.
        qv_StateCache_SetRenderState(QV::RS_POINTSIZE, kTickSize);
        for (const auto& [colour, positions] : ByColour(points, [](std::vector<qvV3>&v, const qvDebugPoint&p) { v.push_back(p.p); }))
            batches += DrawFlat(colour, positions, 1, QV::PT_POINTLIST);
        qv_StateCache_SetRenderState(QV::RS_POINTSIZE, kPointSize);
    }
    for (const auto& [colour, positions] : ByColour(lines, [](std::vector<qvV3>&v, const qvDebugLine&l) {
             v.push_back(l.a);
             v.push_back(l.b);
         }))
        batches += DrawFlat(colour, positions, 2, QV::PT_LINELIST);
    return batches;
}

// For example, 2500 gives 1000, 1000 and 500, and 0 gives an empty list and so no draws. The count
// is of primitives, so a full batch of lines needs 2000 vertices.
std::vector<int> qv_DebugLines_Batches(size_t lineCount)
{
    std::vector<int> batches;
    for (size_t left = lineCount; left > 0;) {
        const size_t n = std::min<size_t>(left, 1000);
        batches.push_back(int(n));
        left -= n;
    }
    return batches;
}
