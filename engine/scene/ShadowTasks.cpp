/*
 * Supplies the lights with their shadow-map work: for each map, one job that crops the light's
 * matrix to what matters and one that renders the casters' depth. The light calls in through the
 * three hooks set by qv_Shadow_InstallLightWork. Both jobs of a map share a ShadowMapWork record,
 * whose two statuses order them: a new crop waits for the map's previous jobs, and a render
 * finishes or awaits its crop before it reads the cropped matrix from the light. The tasks keep
 * raw pointers into the light and the world's lists, so these must outlive the jobs.
 */
#include "engine/scene/ShadowTasks.h"

#include "engine/render/Display.h"
#include "engine/render/PixelShaderGen.h"
#include "engine/render/RenderLock.h"
#include "engine/render/RenderPass.h"
#include "engine/render/ShadowSupport.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Lump.h"
#include "engine/scene/LumpObject.h"
#include "engine/scene/Model.h"
#include "engine/scene/World.h"

#include <algorithm>
#include <cmath>
#include <memory>

using namespace QV;

namespace {

constexpr float kBig = 3.4028235e38f;

// Starts inside out, so the first merge sets both ends. A box nothing was merged into keeps lo
// above hi, which Usable later turns down.
struct Box {
    qvV3 lo{kBig, kBig, kBig};
    qvV3 hi{-kBig, -kBig, -kBig};
    void Merge(const qvV3& a, const qvV3& b)
    {
        lo = {std::min(lo.x, a.x), std::min(lo.y, a.y), std::min(lo.z, a.z)};
        hi = {std::max(hi.x, b.x), std::max(hi.y, b.y), std::max(hi.z, b.z)};
    }
};

qvV3 Transform(const qvM34& m, const qvV3& p)
{
    // Row-vector convention: the point's coordinates weight the axes X, Y and Z, then the position
    // P is added.
    return {p.x * m.X.x + p.y * m.Y.x + p.z * m.Z.x + m.P.x, p.x * m.X.y + p.y * m.Y.y + p.z * m.Z.y + m.P.y, p.x * m.X.z + p.y * m.Y.z + p.z * m.Z.z + m.P.z};
}

void Corners(const qvV3& lo, const qvV3& hi, qvV3 out[8])
{
    // Bits 0, 1 and 2 of the index choose the high x, y and z: corner 5 is (hi.x, lo.y, hi.z).
    for (int i = 0; i < 8; ++i) out[i] = {(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
}

// The lumps' model boxes, in world space through their world matrices, projected into light clip
// space; lumps without a model leave the box alone.
void MergeLumps(const std::vector<Lump*>& lumps, const qvM44& V, Box& box)
{
    for (Lump* lump : lumps) {
        if (!lump || !lump->object) continue;
        const Model* model = lump->object->GetModel();
        if (!model) continue;
        qvV3 c[8];
        Corners(model->boxMin, model->boxMax, c);
        Box world;
        for (const qvV3& p : c) {
            const qvV3 q = Transform(lump->worldMatrix, p);
            world.Merge(q, q);
        }
        // The corners of the upright world box are projected, not those of the turned model box.
        // The result may be looser than the model but still encloses it.
        Corners(world.lo, world.hi, c);
        qvV3 lo, hi;
        qv_Light_ProjectBox(c, V, lo, hi);
        box.Merge(lo, hi);
    }
}

// Solves n.p = d for three planes by Cramer's rule. The planes x = 1, y = 2 and z = 3 give a
// determinant of 1 and the point (1, 2, 3).
bool Meet(const qvPlane& a, const qvPlane& b, const qvPlane& c, qvV3& out)
{
    auto cross = [](const qvV3& u, const qvV3& v) { return qvV3{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x}; };
    auto dot = [](const qvV3& u, const qvV3& v) { return u.x * v.x + u.y * v.y + u.z * v.z; };
    const qvV3 bc = cross(b.n, c.n), ca = cross(c.n, a.n), ab = cross(a.n, b.n);
    const float det = dot(a.n, bc);
    // Written as a negated comparison so that a NaN determinant is refused along with
    // near-parallel planes.
    if (!(std::fabs(det) > 1e-12f)) return false;
    const float k = 1.0f / det;
    out = {(a.d * bc.x + b.d * ca.x + c.d * ab.x) * k, (a.d * bc.y + b.d * ca.y + c.d * ab.y) * k, (a.d * bc.z + b.d * ca.z + c.d * ab.z) * k};
    return std::isfinite(out.x) && std::isfinite(out.y) && std::isfinite(out.z);
}

// The extent must be positive and finite. The difference is tested too, because two finite ends
// can lie so far apart that it overflows.
bool Usable(float lo, float hi)
{
    return std::isfinite(lo) && std::isfinite(hi) && hi - lo > 0.0f && std::isfinite(hi - lo);
}

qvTaskStatus* Statuses(Light& light, std::vector<qvTaskStatus*>& out)
{
    out.clear();
    for (auto& w : light.mapWork)
        if (w) out.push_back(&w->cropStatus), out.push_back(&w->renderStatus);
    return out.empty() ? nullptr : out[0];
}

// Creates the record on first use. Each record is its own allocation, so the status and bucket
// addresses held by queued tasks stay valid when the vector grows.
ShadowMapWork& WorkOf(Light& light, size_t map)
{
    if (light.mapWork.size() <= map) light.mapWork.resize(map + 1);
    if (!light.mapWork[map]) light.mapWork[map] = std::make_unique<ShadowMapWork>();
    return *light.mapWork[map];
}

qvWorld* WorldOf(const Light& light)
{
    return light.world ? light.world : qv_World_BeingPrepared();
}

// A null camera matches the first lump in the world's camera list; a camera that no lump carries
// gives null.
Lump* LumpOfCamera(qvWorld* world, const Camera* camera)
{
    if (!world) return nullptr;
    for (Lump* lump : world->cameras)
        if (lump && (!camera || lump->object == camera)) return lump;
    return nullptr;
}

bool SplitLight(const Light& l)
{
    return l.kind == 1 && (l.lightFlags & QV_LIGHT_SHADOWS) && (l.lightFlags & QV_LIGHT_SPLIT_MAPS) && !l.shadowMaps.empty();
}

// Split maps are worth making only when the world has both casters and receivers; other lights are
// always accepted.
bool Wanted(Light* light, void*)
{
    if (!SplitLight(*light)) return true;
    const qvWorld* world = WorldOf(*light);
    return world && !world->shadowList1.empty() && !world->shadowList2.empty();
}

// A projecting light keeps its split matrices one slot later: split 2 uses matrix slot 3, while
// its map and work record stay at index 2.
size_t Shift(const Light& l)
{
    return (l.lightFlags & QV_LIGHT_PROJECTS) ? 1 : 0;
}

void QueueCrop(Light* light, int split, const qvM44& sliceViewProjection, void*)
{
    const size_t at = size_t(split) + Shift(*light);
    if (split < 0 || at >= light->shadowMatrices.size() || at >= light->shadowTexMatrices.size()) return;
    qvWorld* world = WorldOf(*light);
    if (!world) return;
    ShadowMapWork& work = WorkOf(*light, size_t(split));
    // The buckets are about to be refilled: last frame's crop must be over.
    qvTaskStatus* pending[2] = {&work.cropStatus, &work.renderStatus};
    // The render is waited for as well, since one still running may read the matrix slot this crop
    // overwrites.
    qv_Jobs_WaitStatus(pending, 2);
    auto* task = new ShadowCropTask();
    task->casterCandidates = &world->shadowList1;
    task->receiverCandidates = &world->shadowList2;
    qv_Capture_BuildFrustum(&sliceViewProjection.m[0][0], task->slice);
    // These point into the light's vectors, which must not be resized until the crop is done.
    task->croppedOut = &light->shadowMatrices[at];
    task->textureOut = &light->shadowTexMatrices[at];
    task->receiverBucket = &work.receivers;
    task->casterBucket = &work.casters;
    qv_Shadow_LightViewProjection(light, task->lightViewProjection);
    // The casters are swept along the light's direction, far past anything in the slice.
    const qvV3 forward = light->ownerLump ? light->ownerLump->worldMatrix.Z : qvV3{0, 0, 1};
    task->lightValues[0] = forward.x * 100000.0f;
    task->lightValues[1] = forward.y * 100000.0f;
    task->lightValues[2] = forward.z * 100000.0f;
    task->mapSize[0] = float(light->widthInUse ? light->widthInUse : 512);
    task->mapSize[1] = float(light->heightInUse ? light->heightInUse : 512);
    task->SetStatus(&work.cropStatus);
    // A crop that cannot be queued runs on the calling thread, so the matrices are still written
    // before the render needs them.
    if (qv_Jobs_Submit(task) != 0) qv_Jobs_RunNow(task);
}

void QueueRender(Light* light, int map, const qvM44& lightMatrix, float farDistance, void*)
{
    if (map < 0 || size_t(map) >= light->shadowMaps.size()) return;
    qvWorld* world = WorldOf(*light);
    ShadowMapWork& work = WorkOf(*light, size_t(map));
    qvTaskStatus* pending[1] = {&work.renderStatus};
    // Only the map's previous render is awaited here; its crop may still be pending and is dealt
    // with in Run.
    qv_Jobs_WaitStatus(pending, 1);
    auto* task = new RenderShadowTask<RenderJobSceneVector>();
    // Static because the task keeps the pointer after this function returns. Without a world both
    // lists are empty and Run merely clears the map.
    static const std::vector<Lump*> kNone;
    task->casterCandidates = world ? &world->shadowList1 : &kNone;
    task->receiverCandidates = world ? &world->shadowList2 : &kNone;
    task->image = light->shadowMaps[size_t(map)];
    task->lightLump = light->ownerLump;
    task->light = light;
    task->world = world;
    task->lightViewProjection = lightMatrix;
    task->camera = LumpOfCamera(world, qv_Light_SplitCamera(light));
    task->mapIndex = map;
    // Map 1 of a projecting split light reads matrix 2; a light without split maps reads matrix 0.
    task->matrixIndex = SplitLight(*light) ? map + int(Shift(*light)) : 0;
    task->stamp = qv_World_PassStamp();
    (void)farDistance;
    task->SetStatus(&work.renderStatus);
    // Unlike a crop, a render that cannot be queued is dropped, and this task leaves the image as
    // it was.
    if (qv_Jobs_Submit(task) != 0) delete task;
}

} // namespace

// Corner 5, for example, is where the far, right and top planes meet. The corners are copied out
// only once all eight exist, so a false answer leaves the caller's array untouched.
bool qv_Shadow_VolumeCorners(const CullVolume& v, qvV3 corners[8])
{
    // Sides 2..5: left, right, top, bottom; each corner is near or far with one of each pair.
    const qvPlane* p = v.planes;
    const int sideX[2] = {2, 3}, sideY[2] = {4, 5};
    qvV3 out[8];
    for (int i = 0; i < 8; ++i)
        if (!Meet(p[(i & 4) ? 1 : 0], p[sideX[i & 1]], p[sideY[(i >> 1) & 1]], out[i])) return false;
    std::copy(out, out + 8, corners);
    return true;
}

// Computes a matrix to apply after V that stretches the useful part of light clip space over the
// whole map. Each early return leaves the identity, meaning no crop. V must not be the same object
// as out, which is overwritten first.
void qv_Shadow_CalculateCropMatrix(const std::vector<Lump*>& casters, const qvM44& V, const std::vector<Lump*>& receivers, const FrustumCull& camera, qvM44& out)
{
    qv_M44_SetIdentity(out);
    Box R, S, F;
    MergeLumps(receivers, V, R);
    MergeLumps(casters, V, S);
    qvV3 c[8];
    if (!qv_Shadow_VolumeCorners(camera.volume, c)) return;
    Box slice;
    for (const qvV3& q : c) slice.Merge(q, q);
    Corners(slice.lo, slice.hi, c);
    qv_Light_ProjectBox(c, V, F.lo, F.hi);
    // Sideways only the overlap of slice, receivers and casters counts, as a shadow needs all
    // three. If either list has no models its box is still inside out and the range is refused.
    const float minX = std::max({F.lo.x, R.lo.x, S.lo.x}), maxX = std::min({F.hi.x, R.hi.x, S.hi.x});
    const float minY = std::max({F.lo.y, R.lo.y, S.lo.y}), maxY = std::min({F.hi.y, R.hi.y, S.hi.y});
    // Depth starts at the nearest caster or slice point, so casters between the light and the
    // slice are kept, and ends at the farthest receiver, behind which no shadow can be seen.
    const float minZ = std::min(S.lo.z, F.lo.z), maxZ = R.hi.z;
    if (!Usable(minX, maxX) || !Usable(minY, maxY) || !Usable(minZ, maxZ)) return;
    const float sx = 2.0f / (maxX - minX), sy = 2.0f / (maxY - minY), sz = 1.0f / (maxZ - minZ);
    qvM44 m = {};
    // With x from -0.5 to 0, the scale is 4 and the offset 1, so the ends land on -1 and 1. Depth
    // is mapped to 0 to 1 instead.
    m.m[0][0] = sx;
    m.m[1][1] = sy;
    m.m[2][2] = sz;
    m.m[3][3] = 1;
    m.m[3][0] = -sx * (maxX + minX) * 0.5f;
    m.m[3][1] = -sy * (maxY + minY) * 0.5f;
    m.m[3][2] = -sz * minZ;
    // A tiny positive extent passes Usable yet can make the scale overflow to infinity; the
    // identity is kept then.
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k)
            if (!std::isfinite(m.m[r][k])) return;
    out = m;
}

// Maps clip x and y from -1..1 to 0..1 with y flipped, so clip y = 1 becomes 0, and adds half a
// texel: 0.5/512 for a 512-wide map. A size of zero or less counts as 1 to avoid the division by
// zero.
void qv_Shadow_TextureMatrix(const qvM44& cropped, float width, float height, qvM44& out)
{
    qvM44 t = {};
    t.m[0][0] = 0.5f;
    t.m[1][1] = -0.5f;
    t.m[2][2] = 1;
    t.m[3][3] = 1;
    t.m[3][0] = 0.5f + 0.5f / (width > 0 ? width : 1.0f);
    t.m[3][1] = 0.5f + 0.5f / (height > 0 ? height : 1.0f);
    qvM44 product;
    qv_M44_MulInto(cropped, t, product);
    // Stored transposed, which puts the translation in the last column.
    qv_M44_TransposeInto(product, out);
}

void qv_Shadow_DrawCaptured(SceneCaptureBase& capture)
{
    // Only the opaque and blended lists are drawn into the map, in the order the capture holds
    // them.
    for (int n : {0, 2})
        for (const qvCaptureItem& item : capture.lists[n])
            if (item.lump && item.lump->object) item.lump->object->PassDrawA(reinterpret_cast<uintptr_t>(&capture.drawView), reinterpret_cast<uintptr_t>(&item));
}

bool RenderShadowTask<RenderJobSceneVector>::Run()
{
    // The crop of this map first: here when no worker has started it. While a worker runs it,
    // the later maps' crops that no worker has started yet are run here (their renders would take
    // them back anyway), so a busy machine does not leave the main thread idle.
    if (light && size_t(mapIndex) < light->mapWork.size() && light->mapWork[size_t(mapIndex)]) {
        qvTaskStatus* own = &light->mapWork[size_t(mapIndex)]->cropStatus;
        if (Task* mine = qv_Jobs_TakeNext(own)) qv_Jobs_RunNow(mine);
        // The loop tests this map's own status before each later map, so it stops helping as soon
        // as its own crop is done or no task is attached.
        for (size_t later = size_t(mapIndex) + 1; later < light->mapWork.size() && !own->done.load() && own->task.load(); ++later)
            if (light->mapWork[later])
                if (Task* next = qv_Jobs_TakeNext(&light->mapWork[later]->cropStatus)) qv_Jobs_RunNow(next);
        qvTaskStatus* crop[1] = {own};
        // The cropped matrix is read further down, so nothing may pass here before the crop is
        // over. The render lock is taken only afterwards and is not held while waiting.
        qv_Jobs_WaitStatus(crop, 1);
    }
    qv_Frame_TraceEvent("shadow", nullptr);
    const bool hardware = qv_Display_SupportsHardwareShadowMaps() != 0;
    const float black[4] = {0, 0, 0, 1};
    const int width = image ? image->width : qv_Display_Width();
    const int height = image ? image->height : qv_Display_Height();
    // With nothing to cast or receive, the map is cleared once and flagged; later empty frames
    // return before taking the lock. The first frame with candidates drops the flag, so the next
    // empty one clears again.
    if (casterCandidates->empty() && receiverCandidates->empty()) {
        if (image && (image->flags3 & QV_IMG3_CLEARED_EMPTY)) return true;
        GfxLockGuard lock;
        qvRenderPassToken* token = qv_Render_BeginDepthRendering(image, 0.001f, qv_Render_ShadowSlopeBias());
        qv_Render_SetViewportRect({0, 0, width, height});
        qv_Render_Clear(false, true, black, 1.0f);
        qv_Render_EndPass(token);
        if (image) image->flags3 |= QV_IMG3_CLEARED_EMPTY;
        return true;
    }
    if (image) image->flags3 &= uint8_t(~QV_IMG3_CLEARED_EMPTY);
    GfxLockGuard lock;
    RenderJobSceneVector job;
    job.viewProjection = lightViewProjection;
    if (lightLump) qv_M34_InvertOrthonormalInto(lightLump->worldMatrix, job.view);
    job.world = world;
    job.camera = camera;
    job.casters = casterCandidates;
    job.clearFlags = 2;
    // Bit 0 adds a colour clear to the depth clear. It is needed only without hardware shadow
    // maps, and fills every channel with 1.
    if (!hardware) {
        job.clearFlags |= 1;
        job.clearColour[0] = job.clearColour[1] = job.clearColour[2] = job.clearColour[3] = 1.0f;
    } else {
        std::copy(black, black + 4, job.clearColour);
    }
    qv_Render_SetViewportRect({0, 0, width, height});
    qvRenderPassToken* token = qv_Render_BeginDepthRendering(image, light ? light->depthBias : 0.0f, qv_Render_ShadowSlopeBias());
    qv_Render_Clear((job.clearFlags & 1) != 0, true, job.clearColour, job.clearDepth);
    // A one-texel border keeps the cleared depth: lookups past the map's edge read "nothing there".
    if (qv_Display_SupportsD24S8Texture()) qv_Render_SetViewportRect({1, 1, width - 2, height - 2});

    // The capture draws with the cropped matrix of this map, which the crop wrote before its done
    // byte was set; the culling volume is built from it too (the queued copy may predate the crop).
    const qvM44 cropped = light && size_t(matrixIndex) < light->shadowMatrices.size() ? light->shadowMatrices[size_t(matrixIndex)] : job.viewProjection;
    FrustumCull volume;
    qv_Capture_BuildFrustum(&cropped.m[0][0], volume);
    // The capture keeps this sorter's address, so the sorter is declared first and outlives it.
    // Distances are measured from the light's position, or from the origin without a lump.
    FrontToBackSorter front(lightLump ? lightLump->worldMatrix.P : qvV3{});
    ShadowSceneCapture capture(&front, nullptr, &cropped.m[0][0], job.view, camera, world, stamp);
    capture.drawView.hardwareShadowMaps = hardware;
    capture.frustum = volume;
    for (Lump* lump : *job.casters) {
        // A null entry ends the list: lumps after it are not visited. The visit's answer is
        // ignored because children are not walked from here.
        if (!lump) break;
        capture.VisitLump(lump);
    }
    qv_Shadow_DrawCaptured(capture);
    qv_Render_EndPass(token);
    return true;
}

// A null light gives the identity, and an owner matrix that cannot be inverted counts as an
// identity view.
void qv_Shadow_LightViewProjection(const Light* light, qvM44& out)
{
    qv_M44_SetIdentity(out);
    if (!light) return;
    qvM34 view = qv_M34_Identity();
    if (light->ownerLump && !qv_M34_Invert(light->ownerLump->worldMatrix, view)) view = qv_M34_Identity();
    qvM44 ortho;
    // The far distance must lie beyond the near one: near 5 with range 3 uses 6. Widths and
    // heights that are not positive become 20.
    qv_M44_SetOrtho(light->orthoWidth > 0 ? light->orthoWidth : 20.0f, light->orthoHeight > 0 ? light->orthoHeight : 20.0f, light->nearDistance,
                    light->range > light->nearDistance ? light->range : light->nearDistance + 1.0f, ortho);
    qv_M34_MulM44Into(view, ortho, out);
}

void qv_Shadow_InstallLightWork()
{
    qvLightShadowWork work;
    work.wanted = Wanted;
    work.queueCrop = QueueCrop;
    work.queueRender = QueueRender;
    qv_Light_SetShadowWork(work);
    // The shadow sampling form the pixel shaders are generated for follows the device.
    const qvShadowCapabilities& caps = qv_Display_ShadowCapabilities();
    // Starts from the current settings so that the fields not set here keep their values.
    qvShadowSettings settings = qv_PixelShader_ShadowSettings();
    settings.hardware = caps.hardwareDepthBits != 0;
    // Fetch4 is chosen only when the device offers DF24 but no D24S8 texture.
    settings.fetch4 = !caps.d24s8Texture && caps.df24;
    qv_PixelShader_SetShadowSettings(settings);
}

void qv_Shadow_RemoveLightWork()
{
    // Empty hooks stop new work from being queued through them; jobs already queued are not waited
    // for.
    qv_Light_SetShadowWork({});
}

// Waits for the crops and renders of every map. Call it before the light's matrices, images or
// work records are freed or resized, since queued tasks point into them.
void qv_Light_WaitShadowWork(Light* light)
{
    if (!light) return;
    std::vector<qvTaskStatus*> all;
    Statuses(*light, all);
    if (!all.empty()) qv_Jobs_WaitStatus(all.data(), all.size());
}
