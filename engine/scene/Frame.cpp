/*
 * Drives a frame from the program's end-of-frame call to the finished picture. That call decides
 * whether the last picture can be shown again; if not, the viewports of a world become clear,
 * render and image tasks, which are run after that world's lights have been entered and before the
 * next world's turn. A render task captures its scene into lists, or replays a kept capture, and
 * draws opaque, sky, secondary and blended items in that order. Post effects and the 2-D queue
 * follow. Globals here carry the hooks, the eye position, the kept captures and a pool of depth
 * bucket entries.
 */
#include "engine/scene/Frame.h"

#include "engine/render/DeviceResources.h"
#include "engine/render/Display.h"
#include "engine/render/Draw2D.h"
#include "engine/render/DynamicGamma.h"
#include "engine/render/Font.h"
#include "engine/render/Image.h"
#include "engine/render/MaterialPass.h"
#include "engine/render/ModelGroup.h"
#include "engine/render/PostEffect.h"
#include "engine/render/PostProcess.h"
#include "engine/render/RenderLock.h"
#include "engine/render/RenderTargets.h"
#include "engine/render/RenderUtil.h"
#include "engine/render/SSAO.h"
#include "engine/render/StateCache.h"
#include "engine/render/TextDraw.h"
#include "engine/render/VertexShaderTable.h"
#include "engine/scene/Billboards.h"
#include "engine/scene/Camera.h"
#include "engine/scene/DoItAllParticleEmitter.h"
#include "engine/scene/KeyAnimation.h"
#include "engine/scene/LightConstants.h"
#include "engine/scene/Lump.h"
#include "engine/scene/LumpChanges.h"
#include "engine/scene/LumpObject.h"
#include "engine/scene/Model.h"
#include "engine/scene/ParticleEmitter.h"
#include "engine/scene/ProcParticleEmitter.h"
#include "engine/scene/SceneCapture.h"
#include "engine/scene/ShadowTasks.h"
#include "engine/scene/SkidMarks.h"
#include "engine/scene/SteadyCapture.h"
#include "engine/scene/World.h"
#include "engine/system/ActionReplay.h"
#include "engine/system/Clock.h"
#include "engine/system/Console.h"
#include "engine/system/Engine.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/Memory.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <thread>

using namespace QV;

namespace {

bool g_running = true;
bool g_particlesSuspended = false;
// Called as the last step of FinishFrame. While it is set, no frame counts as covered and none is
// reused.
void (*g_automation)() = nullptr;
bool (*g_coveredCheck)() = nullptr;
bool g_frameCovered = false; // this frame's 2-D queue hides the worlds' pass and the post effects
void (*g_trace)(const char*, const qvViewport*, void*) = nullptr;
void* g_traceUser = nullptr;
float g_eye[4] = {0, 0, 0, 1};
int g_memoryLevel = 0;
bool g_keepSteady = true;
uint64_t g_keptDrawn = 0;
bool g_toldKept = false; // the program's output says once that a kept capture was drawn

// The kept captures of the latest views drawn (a view is its viewport; the least recently drawn
// gives its place up).
struct KeptView {
    const qvViewport* viewport = nullptr;
    // The value of g_keptClock at the latest use. 0 marks a slot not yet taken, so free slots are
    // filled before a view is pushed out.
    uint64_t used = 0;
    qvSteadyCapture capture;
};
KeptView g_kept[8];
uint64_t g_keptClock = 0;

// Finds the view's slot or takes the one with the lowest stamp, so a ninth view pushes out the one
// drawn longest ago. The old capture is dropped on a change of owner, because its lists belong to
// another viewport. Null means that keeping is switched off, and the caller then walks the scene.
qvSteadyCapture* SteadyFor(const qvViewport* v)
{
    if (!g_keepSteady) return nullptr;
    KeptView* slot = &g_kept[0];
    for (KeptView& k : g_kept) {
        if (k.viewport == v) {
            slot = &k;
            break;
        }
        if (k.used < slot->used) slot = &k;
    }
    if (slot->viewport != v) {
        slot->viewport = v;
        slot->capture.Drop();
    }
    slot->used = ++g_keptClock;
    return &slot->capture;
}
std::vector<std::string>* g_printSink = nullptr;

void Trace(const char* event, const qvViewport* viewport)
{
    if (g_trace) g_trace(event, viewport, g_traceUser);
}

// The occlusion effect of the chain learns the viewport it works for before the Z pass.
void SetOcclusionView(IPostEffectChain* chain, qvViewport* viewport, Lump* cameraLump)
{
    auto* pp = dynamic_cast<PPEffectChain*>(chain);
    PPEffect* effect = pp ? pp->occlusionEffect() : nullptr;
    if (!effect) return;
    if (auto* depthOnly = dynamic_cast<SSAO_DepthOnly*>(effect)) {
        qvM44 projection;
        if (Camera* cam = cameraLump ? dynamic_cast<Camera*>(cameraLump->object) : nullptr)
            qv_Camera_GetProjectionForAspect(cam, projection, viewport->aspect);
        else
            qv_M44_SetIdentity(projection);
        depthOnly->SetView(viewport, projection);
    } else if (auto* crysis = dynamic_cast<SSAO_Crysis*>(effect)) {
        crysis->SetView(viewport, viewport->farPlane);
    }
}

// Null covers three cases: no viewport, no camera lump, or a lump whose object is not a Camera.
// Callers then fall back to an identity projection or give up.
Camera* CameraOf(const qvViewport* v)
{
    return v && v->camera ? dynamic_cast<Camera*>(v->camera->object) : nullptr;
}

qvViewportRect RectOf(const qvViewport& v)
{
    return {v.x, v.y, v.width, v.height};
}

// Reads 0xRRGGBB and ignores the top byte, since alpha is the caller's choice: ordinary jobs pass
// the packed alpha, image jobs pass 1. 0xFF8000 gives 1, 0.502 and 0.
void Unpack(uint32_t packed, float out[4], float alpha)
{
    const float k = 1.0f / 255.0f;
    out[0] = float((packed >> 16) & 0xFF) * k;
    out[1] = float((packed >> 8) & 0xFF) * k;
    out[2] = float(packed & 0xFF) * k;
    out[3] = alpha;
}

qvV3 Normalised(float x, float y, float z)
{
    const float len = std::sqrt(x * x + y * y + z * z);
    // A vector of length zero gives +z, so callers need no check of their own before the division.
    return len > 0.0f ? qvV3{x / len, y / len, z / len} : qvV3{0, 0, 1};
}

// The camera and scene of a viewport made ready for a job: both in the world's tree, the
// camera's world matrix current, its aspect and planes the viewport's, the projection and view.
bool PrepareViewport(qvViewport* v)
{
    if (!v->camera || !v->scene) return false;
    qvWorld* world = v->world;
    if (world && world->root) {
        // Only loose lumps are hung under the root. One with a parent stays where it is, and the
        // root cannot become its own child.
        if (!v->scene->parent && v->scene != world->root) qv_Lump_Attach(v->scene, world->root);
        if (!v->camera->parent && v->camera != world->root) qv_Lump_Attach(v->camera, world->root);
    }
    const qvLumpPass pass{qv_World_PassStamp(), nullptr, false};
    // The view below is the inverse of the camera's world matrix, so that matrix is brought up to
    // date first. The camera also needs the viewport's aspect and planes before BuildJob asks it
    // for the view projection.
    qv_Lump_UpdateWorldMatrixUp(pass, v->camera);
    if (Camera* cam = CameraOf(v)) {
        qv_Camera_SetAspect(cam, v->aspect);
        qv_Camera_SetNearFar(cam, v->nearPlane, v->farPlane);
    }
    qv_Viewport_UpdateProjection(v);
    qv_M34_InvertOrthonormalInto(v->camera->worldMatrix, v->view);
    // A pointer into the camera lump, not a copy: it follows later moves and is valid only while
    // the lump lives.
    v->cameraMatrix = &v->camera->matrix.X.x;
    return true;
}

// Copies camera, scene and view out of the viewport, so that these can be changed on it once the
// job is queued; DrawQueuedLump relies on this. The viewport's flags are not in the copy, and the
// render task reads them when it runs.
RenderJobSceneLump BuildJob(qvViewport* v)
{
    RenderJobSceneLump job;
    if (Camera* cam = CameraOf(v))
        qv_Camera_GetViewProjectionForAspect(cam, job.viewProjection, v->aspect);
    else
        qv_M44_SetIdentity(job.viewProjection);
    job.view = v->view;
    job.world = v->world;
    job.camera = v->camera;
    job.ambient = v->ambientColour;
    job.scene = v->scene;
    job.anchored = v->anchored;
    return job;
}

// Takes over the task whatever happens: a refused one is deleted here. The caller must not touch
// it afterwards.
void Queue(Task* task)
{
    if (qv_Jobs_Submit(task) != 0) delete task;
}

void QueueClear(qvViewport* v, float alpha)
{
    if (!(v->flags & (QV_VIEWPORT_CLEAR_COLOUR | QV_VIEWPORT_CLEAR_DEPTH))) return;
    auto* clear = new ClearRenderBuffersTask(*v, alpha);
    // The status lives inside the viewport, so the viewport has to outlive the task.
    clear->SetStatus(&v->clearStatus);
    Queue(clear);
}

void QueueScene(qvViewport* v, const RenderJobSceneLump& job)
{
    auto* render = new RenderTask<RenderJobSceneLump>(v, job, qv_World_PassStamp());
    render->SetStatus(&v->renderStatus);
    Queue(render);
}

bool ImageFilter(const qvViewport* v)
{
    return (v->flags & QV_VIEWPORT_TO_IMAGE) != 0;
}
bool EarlyFilter(const qvViewport* v)
{
    return (v->flags & QV_VIEWPORT_EARLY) != 0;
}
bool OwnDrawFilter(const qvViewport* v)
{
    return (v->flags & QV_VIEWPORT_OWN_DRAW) != 0;
}
bool CallbackFilter(const qvViewport* v)
{
    return (v->flags & QV_VIEWPORT_CALLBACKS) != 0;
}
// Early viewports have a pass of their own and are left out. A viewport that draws itself is left
// out too, unless it also asks for the ordinary job: OWN_DRAW alone is refused, OWN_DRAW with
// ALSO_DRAW passes.
bool OrdinaryFilter(const qvViewport* v)
{
    const uint32_t f = v->flags;
    return !(f & QV_VIEWPORT_EARLY) && (!(f & QV_VIEWPORT_OWN_DRAW) || (f & QV_VIEWPORT_ALSO_DRAW));
}
bool QueueImage(qvViewport* v)
{
    return qv_Viewport_QueueImageJob(v);
}
bool QueueOrdinary(qvViewport* v)
{
    return qv_Viewport_QueueOrdinaryJob(v);
}

// The lights of the world as the draws read them: the frame's light table and the vertex
// lights' colours (c31 + 3i).
void EnterLights(qvWorld* world)
{
    qv_World_PackLights(world);
    const qvLightTable& table = qv_Lights_Table();
    qvVertexLights.count = uint32_t(table.count);
    // The four places are registers c31, c34, c37 and c40. An entry without a light object still
    // sets its kind but leaves its colour register as it was.
    for (int i = 0; i < table.count && i < 4; ++i) {
        qvVertexLights.kinds[i] = uint8_t(table.lights[i].kind);
        if (!table.lights[i].light) continue;
        const qvSceneLightParams& p = table.lights[i].light->Params();
        const float colour[4] = {p.colour[0] * p.intensity, p.colour[1] * p.intensity, p.colour[2] * p.intensity, 1};
        qv_SetVertexShaderConstants(31 + 3 * i, colour, 1);
    }
}

} // namespace

// ---- viewports and their camera -------------------------------------------------------------------

void qv_Viewport_SetFOV(qvViewport* v, float degrees)
{
    Camera* cam = CameraOf(v);
    if (!cam) return;
    // This is a half angle, because the projection uses its tangent directly: 45 gives a view 90
    // degrees wide. The clamp keeps it off 0 and 90, where the cotangent or the tangent has no
    // finite value. It is stored on the camera, so viewports sharing that camera change together.
    qv_Camera_SetFOV(cam, std::clamp(degrees, 0.001f, 89.999f));
}

float qv_Viewport_GetFOV(const qvViewport* v)
{
    const Camera* cam = CameraOf(v);
    return cam ? cam->fov : 0.0f;
}

// Builds a matrix for row vectors, with the offset in the last row, that puts the near plane at
// depth 0. The matrix is rewritten on each call; only the tangent, the cotangent and the normals
// are cached, against the last field of view and aspect. Without a camera the result is the
// identity.
void qv_Viewport_UpdateProjection(qvViewport* v)
{
    if (!v) return;
    float* m = v->projection;
    std::fill(m, m + 16, 0.0f);
    Camera* cam = CameraOf(v);
    if (!cam) {
        m[0] = m[5] = m[10] = m[15] = 1.0f;
        return;
    }
    if (cam->fov != v->cachedFov) {
        v->cachedFov = cam->fov;
        v->tangent = std::tan(cam->fov * 0.017453292f);
        v->cotangent = v->tangent != 0.0f ? 1.0f / v->tangent : 0.0f;
        v->sideNormals[0] = Normalised(v->tangent, 0, 1);
        v->sideNormals[1] = Normalised(4.85f * v->tangent, 0, 1);
        v->cachedAspect = -1.0f; // the vertical pairs follow the tangent too
    }
    if (v->aspect != v->cachedAspect) {
        v->cachedAspect = v->aspect;
        const float ak = v->aspect * v->cotangent;
        v->verticalNormals[0] = Normalised(0, ak != 0.0f ? 1.0f / ak : 0.0f, 1);
        v->verticalNormals[1] = Normalised(0, ak != 0.0f ? 4.85f / ak : 0.0f, 1);
    }
    if (cam->flags & QV_CAMERA_PERSPECTIVE) {
        m[0] = v->cotangent;
        // With a half angle of 45 degrees and an aspect of 1.5 the cotangent is 1, so x scales by
        // 1 and y by 1.5: aspect is width over height. The 1 in m[11] copies the view depth into w
        // for the perspective divide.
        m[5] = v->aspect * v->cotangent;
        m[10] = v->perspectiveDepthFactor;
        m[11] = 1.0f;
        m[14] = -v->nearPlane * v->perspectiveDepthFactor;
        m[15] = 0.0f;
    } else {
        m[0] = cam->orthoWidth != 0.0f ? 2.0f / cam->orthoWidth : 0.0f;
        m[5] = cam->orthoHeight != 0.0f ? 2.0f / cam->orthoHeight : 0.0f;
        m[10] = v->orthoDepthFactor;
        m[11] = 0.0f;
        m[14] = -v->nearPlane * v->orthoDepthFactor;
        m[15] = 1.0f;
    }
}

// Hands the matrix out transposed, as three rows of four, so the depth offset moves from m[14] to
// out[11]. The row that yields w has no place in twelve floats and is left out.
void qv_Viewport_GetProjectionMatrix(qvViewport* v, float out[12])
{
    std::fill(out, out + 12, 0.0f);
    if (!v) return;
    qv_Viewport_UpdateProjection(v);
    const float* m = v->projection;
    out[0] = m[0];
    out[5] = m[5];
    out[10] = m[10];
    out[11] = m[14];
}

// Pixels count from the viewport's own upper left corner, without its x and y. The camera's world
// matrix is used as it stands and must be current. When the result is false, out is untouched.
bool qv_Viewport_WorldToScreen(qvViewport* v, const qvV3& point, float out[4])
{
    Camera* cam = CameraOf(v);
    if (!cam) return false;
    qv_Viewport_UpdateProjection(v);
    qvM34 view;
    qv_M34_InvertOrthonormalInto(v->camera->worldMatrix, view);
    qvV3 p;
    qv_M34_TransformPoint(view, point, p);
    const float r = v->rotation * 0.017453292f, c = std::cos(r), s = std::sin(r);
    const float x = p.x * c - p.y * s, y = p.x * s + p.y * c;
    const float* m = v->projection;
    const float xc = x * m[0], yc = y * m[5], zc = p.z * m[10] + m[14], w = p.z * m[11] + m[15];
    // Points level with or behind a perspective camera have a w of 0 or less and are refused
    // before the divide. Written this way, the test refuses NaN as well. A parallel camera has w =
    // 1 and passes.
    if (!(w > 0.0f)) return false;
    // In a 640 by 480 viewport the centre, 0 and 0 after the divide, becomes 320 and 240. y is
    // flipped because pixels count downwards.
    out[0] = float(v->width) * 0.5f * (xc / w + 1.0f);
    out[1] = float(v->height) * 0.5f * (1.0f - yc / w);
    if (qv_Display_Rotated()) {
        const float px = out[0];
        out[0] = out[1];
        out[1] = float(v->width) - px;
    }
    out[2] = zc / w;
    out[3] = w;
    return true;
}

// Undoes WorldToScreen step by step, but depth is a distance beyond the near plane and not the
// projected depth that function returns in out[2]; 0 gives a point on the near plane. A viewport
// without area is refused, since its size is a divisor.
bool qv_Viewport_ScreenToWorld(qvViewport* v, const float pixel[2], float depth, qvV3& out)
{
    Camera* cam = CameraOf(v);
    if (!cam || v->width <= 0 || v->height <= 0) return false;
    qv_Viewport_UpdateProjection(v);
    // A turned display's pixel (y, width - x) is first turned back.
    const float px = qv_Display_Rotated() ? float(v->width) - pixel[1] : pixel[0], py = qv_Display_Rotated() ? pixel[0] : pixel[1];
    // Pixel 480 of a 640 wide viewport gives 480 / 320 - 1 = 0.5, halfway from the centre to the
    // right edge.
    const float nx = px / (float(v->width) * 0.5f) - 1.0f, ny = 1.0f - py / (float(v->height) * 0.5f);
    const float distance = v->nearPlane + depth;
    float x, y;
    if (cam->flags & QV_CAMERA_PERSPECTIVE) {
        float w = 0, h = 0;
        qv_Viewport_GetFrustumSize(v, distance, &w, &h);
        x = nx * w * 0.5f, y = ny * h * 0.5f;
    } else {
        x = nx * cam->orthoWidth * 0.5f, y = ny * cam->orthoHeight * 0.5f;
    }
    // The opposite sign takes back the roll that WorldToScreen applies before projecting.
    const float r = -v->rotation * 0.017453292f, c = std::cos(r), s = std::sin(r);
    const qvV3 local{x * c - y * s, x * s + y * c, distance};
    qv_M34_TransformPoint(v->camera->worldMatrix, local, out);
    return true;
}

float qv_Viewport_DistanceToCamera(const qvViewport* v, const qvV3& point)
{
    // The fallbacks differ: no viewport counts as distance 1, a viewport without a camera as 0.
    if (!v) return 1.0f;
    if (!v->camera) return 0.0f;
    const qvV3& c = v->camera->worldMatrix.P;
    const float dx = point.x - c.x, dy = point.y - c.y, dz = point.z - c.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool qv_Viewport_QueueOrdinaryJob(qvViewport* v)
{
    if (!v) return false;
    // The clear is queued before camera and scene are checked, so a viewport lacking them is still
    // cleared although the result is false.
    QueueClear(v, float(v->clearColour >> 24) / 255.0f);
    if (!PrepareViewport(v)) return false;
    QueueScene(v, BuildJob(v));
    return true;
}

bool qv_Viewport_QueueImageJob(qvViewport* v)
{
    // Checked before anything is queued, so that no begin task is queued for a viewport that
    // cannot draw. The result of PrepareViewport can be ignored below, since it fails only on
    // these two. The tasks must keep their order: open the image target, clear, draw, close.
    if (!v || !v->camera || !v->scene) return false;
    Queue(new RenderAndSaveLumpToImageTask(v));
    QueueClear(v, 1.0f);
    PrepareViewport(v);
    QueueScene(v, BuildJob(v));
    Queue(new EndRenderAndSaveLumpToImage(v));
    return true;
}

bool qv_Viewport_QueueRender(qvViewport* v)
{
    qv_Viewport_QueueOrdinaryJob(v);
    return true;
}

// ---- tasks ----------------------------------------------------------------------------------------

namespace QV {

// Rectangle, colour and flags are copied here, so the viewport's flags may be changed back as soon
// as the clear is queued.
ClearRenderBuffersTask::ClearRenderBuffersTask(const qvViewport& v, float alpha) : Task(QV_TASK_MAIN_THREAD), rect(RectOf(v))
{
    Unpack(v.clearColour, colour, alpha);
    clearColour = (v.flags & QV_VIEWPORT_CLEAR_COLOUR) != 0;
    clearDepth = (v.flags & QV_VIEWPORT_CLEAR_DEPTH) != 0;
}

bool ClearRenderBuffersTask::Run()
{
    Trace("clear", nullptr);
    GfxLockGuard lock;
    qv_Render_SetViewportRect(rect);
    qv_Render_Clear(clearColour, clearDepth, colour, depth);
    return true;
}

bool BeginOrdinaryViewportRendering::Run()
{
    Trace("begin ordinary", nullptr);
    // The token waits in one shared slot until the matching end task takes it, so a second pass
    // begun through this slot before the end would overwrite it.
    qv_Render_CurrentPassToken() = qv_Render_BeginOrdinaryViewport();
    return true;
}

bool EndOrdinaryViewportRendering::Run()
{
    Trace("end ordinary", nullptr);
    qv_Render_EndPass(qv_Render_CurrentPassToken());
    qv_Render_CurrentPassToken() = nullptr;
    return true;
}

bool RenderAndSaveLumpToImageTask::Run()
{
    Trace("begin image", viewport);
    qv_Render_CurrentPassToken() = qv_Render_BeginImageTarget(viewport ? viewport->target : nullptr);
    return true;
}

bool EndRenderAndSaveLumpToImage::Run()
{
    Trace("end image", viewport);
    // The callback runs before the pass is ended, while the image target is still the current one.
    if (viewport && viewport->postRender) viewport->postRender(viewport, 1);
    qv_Render_EndPass(qv_Render_CurrentPassToken());
    qv_Render_CurrentPassToken() = nullptr;
    return true;
}

RenderTask<RenderJobSceneLump>::RenderTask(qvViewport* v, const RenderJobSceneLump& j, uint32_t frameStamp)
    : Task(QV_TASK_MAIN_THREAD), rect(RectOf(*v)), target(v->target), viewport(v), job(j), stamp(frameStamp)
{
}

bool RenderTask<RenderJobSceneLump>::Run()
{
    Trace("render", viewport);
    GfxLockGuard lock;
    qv_Render_SetViewportRect(rect);
    qv_Render_Clear((job.clearFlags & 1) != 0, (job.clearFlags & 2) != 0, job.clearColour, job.clearDepth);
    if (viewport->preDraw) viewport->preDraw(viewport);

    FrustumCull frustum;
    qv_Capture_BuildFrustum(&job.viewProjection.m[0][0], frustum);
    const qvV3 eye = job.camera ? job.camera->matrix.P : qvV3{};
    FrontToBackSorter front(eye);
    BackToFrontSorter back(eye);
    SceneCapture capture(&front, &back, &job.viewProjection.m[0][0], job.view, job.camera, job.world, stamp);
    capture.frustum = frustum;
    capture.renderTarget = target != nullptr || (viewport->flags & QV_VIEWPORT_TO_IMAGE);
    qv_SetCurrentViewProjection(capture.viewProjection);
    // A view where nothing has changed draws the capture it kept; else the walk, listing its
    // lumps when the view may be kept.
    qvSteadyCapture* steady = job.scene ? SteadyFor(viewport) : nullptr;
    const qvSteadyView steadyView = steady ? qv_Steady_ViewOf(capture, job.scene, eye) : qvSteadyView{};
    // On a replay the lists are lent by the keeper and go back through GiveBack after the last
    // draw, so an early return must not be added in between.
    const bool replayed = steady && steady->Replay(capture, steadyView);
    if (replayed) ++g_keptDrawn;
    if (replayed && !g_toldKept) {
        g_toldKept = true;
        std::printf("render: a view drawn from its kept capture (nothing in it had changed)\n");
    }
    bool listed = false;
    if (job.scene && !replayed) {
        // Lives on from call to call so that its storage is reused; it is emptied before each walk
        // that lists lumps.
        thread_local std::vector<uintptr_t> visited;
        listed = steady && steady->WantsWalk();
        if (listed) {
            visited.clear();
            capture.visited = &visited;
        }
        qv_Capture_Walk(capture, job.scene);
        capture.visited = nullptr;
        if (listed) steady->Keep(capture, visited, steadyView);
    }

    // The blended list goes to a worker while the opaque lists are drawn (a kept list is in its
    // order already).
    qvTaskStatus sortStatus;
    if (!replayed) {
        // Until the status is done, lists[2] belongs to the sort and must not be read or changed
        // here. A task the queue refuses is run on the spot, so the wait further down ends either
        // way.
        auto* sort = new StableSortingTask(&capture.lists[2], back);
        sort->SetStatus(&sortStatus);
        if (qv_Jobs_Submit(sort) != 0) qv_Jobs_RunNow(sort);
    } else {
        sortStatus.done = 1;
    }

    qv_SetAmbientColour(job.ambient);
    g_eye[0] = eye.x, g_eye[1] = eye.y, g_eye[2] = eye.z, g_eye[3] = 1.0f;
    {
        // Rows X, Y, Z and P of the camera with a last column of 0, 0, 0, 1. After the transpose,
        // c5 holds the x parts of all four rows and c8 is 0, 0, 0, 1. Without a camera it stays
        // the identity.
        float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
        if (job.camera) {
            const float* src = &job.camera->matrix.X.x;
            for (int row = 0; row < 4; ++row)
                for (int col = 0; col < 3; ++col) m[row][col] = src[row * 3 + col];
        }
        float t[4][4];
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) t[i][j] = m[j][i];
        qv_SetVertexShaderConstants(5, t[0], 4);
    }
    qv_SetViewportInfo(*viewport);
    {
        qvMaterialDrawState& state = qv_Material_DrawState();
        std::copy(qv_ViewportInfo(0), qv_ViewportInfo(0) + 4, state.viewport);
        std::copy(qv_ViewportInfo(1), qv_ViewportInfo(1) + 4, state.viewport + 4);
        std::copy(g_eye, g_eye + 4, state.eyePosition);
    }
    // The anchored lump's own matrix becomes its world matrix, so transforms of its parents do not
    // count.
    if (job.anchored) job.anchored->worldMatrix = job.anchored->matrix;
    qv_Viewport_ClearFog();
    qv_Viewport_SetupFog(viewport);

    const uint32_t flags = viewport->flags;
    IPostEffectChain* chain = qv_PostEffects_Chain();
    if (chain && (flags & QV_VIEWPORT_OCCLUSION)) SetOcclusionView(chain, viewport, job.camera);
    // Occlusion works from depth, so that flag draws the depth pass even when no prepass was asked
    // for.
    if (flags & (QV_VIEWPORT_DEPTH_PREPASS | QV_VIEWPORT_OCCLUSION)) capture.DrawDepthPass(nullptr);
    qvRenderPassToken* token = nullptr;
    if (chain && (flags & QV_VIEWPORT_OCCLUSION)) {
        chain->ComputeOcclusion();
        // This token stays local, so the token of the surrounding pass keeps its place in the
        // shared slot. It is ended at the bottom of Run.
        token = qv_Render_BeginOrdinaryViewport();
    }
    capture.DrawItems(nullptr);

    // The camera-anchored subtree (a sky) drawn around the eye: the view without its
    // translation, so the subtree moves with the camera.
    if (job.anchored) {
        qvM34 around = job.view;
        around.P = {0, 0, 0};
        qvM44 projection, aroundViewProjection;
        if (Camera* cam = job.camera ? dynamic_cast<Camera*>(job.camera->object) : nullptr)
            qv_Camera_GetProjectionForAspect(cam, projection, viewport->aspect);
        else
            qv_M44_SetIdentity(projection);
        qv_M34_MulM44Into(around, projection, aroundViewProjection);
        SceneCapture sky(&front, nullptr, &aroundViewProjection.m[0][0], around, job.camera, job.world, stamp);
        qv_Capture_BuildFrustum(&aroundViewProjection.m[0][0], sky.frustum);
        qv_Capture_Walk(sky, job.anchored);
        sky.DrawItems(nullptr);
        sky.DrawSecondaryItems();
        // In this view the eye lies at the origin, so blended items are sorted from there and not
        // from the camera's place in the world.
        qv_Capture_StableSortBackToFront(sky.lists[2], BackToFrontSorter({0, 0, 0}));
        sky.DrawBlendedItems();
    }
    if (chain && (flags & QV_VIEWPORT_OCCLUSION) && chain->HasOcclusion()) chain->CompositeOcclusion();
    capture.DrawSecondaryItems();

    // Taken back when no worker has started it; else waited for.
    if (Task* mine = qv_Jobs_TakeNext(&sortStatus)) qv_Jobs_RunNow(mine);
    while (!sortStatus.done.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The status is a local variable, so nothing may refer to it once Run returns.
    qv_Jobs_DetachStatus(&sortStatus);
    // Stored only after the sort has finished, which is why a replay finds its blended list in
    // order and skips the sort.
    if (listed) steady->KeepLists(capture);
    capture.DrawBlendedItems();
    capture.DrawPolyLines();
    if (replayed) steady->GiveBack(capture);
    if (token) qv_Render_EndPass(token);
    return true;
}

} // namespace QV

// ---- the frame ------------------------------------------------------------------------------------

void qv_Frame_SetApplicationRunning(bool running)
{
    g_running = running;
}

void qv_Frame_SuspendParticles(bool suspended)
{
    // Holds back the updates of the localised effects and procedural emitters only; the rest of
    // the frame goes on.
    g_particlesSuspended = suspended;
}

void qv_Frame_SetAutomationCallback(void (*callback)())
{
    g_automation = callback;
}

void qv_Frame_TraceEvent(const char* event, const qvViewport* viewport)
{
    Trace(event, viewport);
}

namespace {

int StartFrame(const qvStartupSettings&)
{
    qv_Render_InitDepthBuckets();
    qv_SSAO_RegisterCommand();
    qv_Dents_Register();
    qv_Shadow_InstallLightWork();
    qv_DoItAllParticleEmitter_CreatePool();
    qv_ParticleSystem_Startup();
    return 0;
}

void StopFrame()
{
    qv_Shadow_RemoveLightWork();
    // The layered emitters' particle storage stays: emitters still on lumps hold particles in it.
    qv_ProcParticleEmitter_ReleaseAll();
    qv_DoItAllParticleEmitter_FreePools();
    qv_Render_ReleaseDummyTargets();
    qv_Render_FreeGlobals();
}

} // namespace

bool qv_Frame_RegisterEngineHooks()
{
    static std::atomic<bool> registered{false};
    // The exchange lets a single caller through, even with several threads; later calls return
    // true without registering a second time.
    if (registered.exchange(true)) return true;
    qv_Display_SetFirstOpenHook(qv_ProcParticleEmitter_CreatePool);
    return qv_Engine_AddSubsystem(QV_ENGINE_ORDER_RENDER, "frame", StartFrame, StopFrame) != 0;
}

void qv_Frame_SetCoveredCheck(bool (*check)())
{
    g_coveredCheck = check;
}

// user is handed back unchanged with each event and must stay valid until the trace is replaced.
// The task events fire when a task runs and not when it is queued, so they show the order of
// execution.
void qv_Frame_SetTrace(void (*trace)(const char*, const qvViewport*, void*), void* user)
{
    g_trace = trace;
    g_traceUser = user;
}

// Points at the shared array that each render task overwrites, so copy the values to keep them
// beyond the next view.
const float* qv_Frame_EyePosition()
{
    return g_eye;
}

bool qv_RenderFrame()
{
    if (!g_running) return false;
    qvDeviceResources& stats = qv_DeviceResources();
    // The counters restart here, so the statistics page shows what this frame has drawn up to the
    // moment the page is built.
    stats.primitivesDrawn = stats.verticesDrawn = 0;
    qv_Render_ResetDepthBuckets();
    const qvActionReplayState& replay = qv_ActionReplay_State();
    // A paused replay freezes the particles with it, while the animations below are still updated.
    const bool replayPaused = replay.mode >= QV_REPLAY_PLAYING && replay.playback && replay.paused;
    if (!g_particlesSuspended && !replayPaused) {
        qv_LocalisedEffect_UpdateAll(qv_Time_FrameSeconds());
        qv_ProcParticleEmitter_UpdateAll(qv_Time_FrameSeconds());
    }
    qv_Animation_UpdateAll();
    {
        GfxLockGuard lock;
        qv_Display_BeginScene();
        qv_Render_BackgroundStep();
        qv_Shader_SetFrameConstants(QV_PACKED_NORMAL_SCALE);
    }
    // Under a 2-D queue that starts by covering the whole screen with an opaque picture the
    // worlds' pass and its post effects would not show: a software renderer's costliest part of
    // such a frame is left out.
    g_frameCovered = !g_automation && g_coveredCheck && g_coveredCheck();
    if (g_frameCovered) {
        GfxLockGuard lock;
        // Tasks queued by others still have to run on a covered frame, or they would wait for a
        // later one.
        qv_Jobs_RunPending();
    } else {
        qv_Render_QueueWorldTasks();
    }
    qv_Render_FinishFrame();
    // FinishFrame reads the flag, so it is cleared only afterwards; a direct call of FinishFrame
    // then starts from false.
    g_frameCovered = false;
    return true;
}

// Lights go into tables and shader constants that all worlds share. A world's lights are therefore
// entered right before its tasks run, and the tasks run before the next world enters its own. A
// null world runs what is pending with the lights as they are.
void qv_Render_FinishWorld(qvWorld* world)
{
    GfxLockGuard lock;
    Trace("finish", nullptr);
    if (world) EnterLights(world);
    qv_Jobs_RunPending();
}

void qv_Render_QueueWorldTasks()
{
    for (qvWorld* world = qv_World_ListHead(); world; world = world->next) {
        qv_World_Prepare(world);
        if (qv_Viewport_ForEachInWorld(QueueImage, world, ImageFilter)) {
            // A world that rendered into an image ends the pass over the worlds.
            qv_Render_FinishWorld(world);
            return;
        }
        qv_Viewport_ForEachInWorld(QueueImage, world, EarlyFilter);
        qv_Viewport_ForEachInWorld(nullptr, world, OwnDrawFilter);
        qv_Viewport_ForEachInWorld(nullptr, world, CallbackFilter);
        // The begin and end tasks are queued even when no viewport passes the filter, so they stay
        // paired.
        Queue(new BeginOrdinaryViewportRendering());
        qv_Viewport_ForEachInWorld(QueueOrdinary, world, OrdinaryFilter);
        Queue(new EndOrdinaryViewportRendering());
        qv_Render_FinishWorld(world);
    }
}

// Margin in percent of the screen, 0 when the variable does not exist. At the upper limit of 50
// the outline has shrunk to nothing; a value of 5 on a 1920 wide screen leaves 96 pixels on either
// side.
int qv_Frame_SafeArea()
{
    int value = 0;
    if (const qvConsoleEntry* e = qv_Console_FindVariable("qv_SafeArea")) e->GetInt(value);
    return std::clamp(value, 0, 50);
}

namespace {
std::atomic<bool> g_statsPage{false};
} // namespace

void qv_Stats_SetPage(bool on) { g_statsPage = on; }
bool qv_Stats_Page() { return g_statsPage; }

std::vector<std::string> qv_Stats_PageLines()
{
    const qvDeviceResources& r = qv_DeviceResources();
    char line[64];
    std::vector<std::string> lines;
    std::snprintf(line, sizeof line, "FRAMES: %u", qv_Time_FrameCounter());
    lines.emplace_back(line);
    std::snprintf(line, sizeof line, "FACES PF: %d", r.primitivesDrawn);
    lines.emplace_back(line);
    std::snprintf(line, sizeof line, "VERTS PF: %d", r.verticesDrawn);
    lines.emplace_back(line);
    return lines;
}

void qv_Stats_DrawPage()
{
    if (!g_statsPage) return;
    qvFont* font = qv_Font_GetDefault();
    if (!font) return;
    float y = 16;
    for (const std::string& line : qv_Stats_PageLines()) y = float(qv_Font_Print(font, 0, 16, y, line)) + 2;
}

// The order decides what affects what: post effects work on the worlds' picture before the
// statistics, the 2-D queue and the outline are drawn, and the automation hook comes last, when
// the frame is complete.
void qv_Render_FinishFrame()
{
    GfxLockGuard lock;
    qv_Render_RestoreBackBuffer();
    qv_Display_DrawFade();
    if (!g_frameCovered && qv_PostProcess_Chain()) qv_PostProcess_Apply(qv_Render_HDRTarget());
    qv_Stats_DrawPage();
    qv_Draw2D_Draw();
    if (const int s = qv_Frame_SafeArea()) {
        const float w = float(qv_Display_Width()), h = float(qv_Display_Height());
        const float x = float(s) * 0.01f * w, y = float(s) * 0.01f * h;
        qv_Draw2D_RectOutline(x, y, w - 2 * x, h - 2 * y);
    }
    qv_DynamicGamma_FrameStep(0);
    if (g_automation) g_automation();
}

void qv_Engine_EndFrameReset()
{
    qv_QuadBatches_ResetCounts();
    qv_Billboards_ResetCounts();
}

namespace {
void (*g_inputUpdate)() = nullptr;
void (*g_idleStep)() = nullptr;
bool (*g_reuseCheck)() = nullptr;
} // namespace

void qv_Frame_SetReuseCheck(bool (*check)())
{
    g_reuseCheck = check;
}

void qv_Frame_SetInputUpdate(void (*update)())
{
    g_inputUpdate = update;
}

void qv_Frame_SetIdleStep(void (*step)())
{
    g_idleStep = step;
}

// The result tells whether a frame was rendered, so a reused picture answers false.
bool qv_Frame_EndOfFrame()
{
    qv_UpdateFrame();
    // A frame the same as the last one is shown from the kept back buffer.
    const bool reuse = g_running && !g_automation && g_reuseCheck && g_reuseCheck();
    // Items queued for this frame are given back undrawn; otherwise they would still be waiting
    // when the next frame draws its queue.
    if (reuse) qv_Draw2D_ReturnAll();
    const bool rendered = reuse ? false : qv_RenderFrame();
    // A set input hook takes the place of the present call, so nothing is presented from here
    // while it is installed.
    if (g_inputUpdate)
        g_inputUpdate();
    else if (qv_Display_IsOpen())
        qv_Display_Present();
    if (qv_Render_MemoryDiagnostics() != 0) qv_PrintMemoryDiagnostics();
    if (g_idleStep) g_idleStep();
    qv_Engine_EndFrameReset();
    return rendered;
}

// ---- lumps in the 2-D queue ------------------------------------------------------------------------

namespace {

Lump* g_lumpCamera = nullptr;

// Lends the item's viewport the queue's camera and the lump as its scene, queues an ordinary job
// and puts the viewport back at once. That works because the tasks carry their own copies of
// camera, scene, view and clear flags.
void DrawQueuedLump(const qvDraw2DItem& item)
{
    auto* v = const_cast<qvViewport*>(item.viewport);
    Lump* camera = qv_Draw2D_LumpCamera();
    auto* cam = camera ? dynamic_cast<Camera*>(camera->object) : nullptr;
    if (!v || !cam || !item.lump) return;
    qvM34 m = qv_M34_Identity();
    if (item.orthographic) {
        qv_Camera_SetPerspective(cam, false);
        // scale is world units per pixel: 640 pixels at 0.01 show 6.4 units. Placing the camera at
        // -x and -y shifts the lump by +x and +y in the picture, and the 10 units back put the
        // lump's origin in front of the camera.
        qv_Camera_SetOrthoSize(cam, float(v->width) * item.scale, float(v->height) * item.scale);
        m.P = {-item.x[0], -item.y[0], -10.0f};
    } else {
        qv_Camera_SetPerspective(cam, true);
        qv_Camera_SetFOV(cam, item.fieldOfView);
        const qvV3 z = Normalised(item.cameraDirection[0], item.cameraDirection[1], item.cameraDirection[2]);
        // Up is +y unless the camera looks straight up or down.
        const qvV3 up = std::fabs(z.y) > 0.999f ? qvV3{0, 0, 1} : qvV3{0, 1, 0};
        // Were up nearly parallel to z, this product would shrink towards zero and leave x without
        // a clear direction. For a view along +z the axes come out as x = (1, 0, 0) and y = (0, 1,
        // 0).
        qvV3 x;
        qv_V3_Cross(up, z, x);
        x = Normalised(x.x, x.y, x.z);
        m.X = x;
        qv_V3_Cross(z, x, m.Y);
        m.Z = z;
        m.P = {item.cameraPosition[0], item.cameraPosition[1], item.cameraPosition[2]};
    }
    qv_Lump_SetMatrix(camera, m);
    // One camera serves all queued lumps and can move several times within a pass, so its world
    // matrix must not pass for current.
    camera->worldStamp = 0; // placed again by the job
    Lump* savedCamera = v->camera;
    Lump* savedScene = v->scene;
    const uint32_t savedFlags = v->flags;
    const bool lumpHadParent = item.lump->parent != nullptr;
    v->camera = camera;
    v->scene = item.lump;
    // The colour is kept because the lump goes over the picture so far; depth is cleared so that
    // what was drawn before cannot hide it.
    v->flags = (v->flags & ~uint32_t(QV_VIEWPORT_CLEAR_COLOUR)) | QV_VIEWPORT_CLEAR_DEPTH;
    qv_Viewport_QueueOrdinaryJob(v);
    v->camera = savedCamera;
    v->scene = savedScene;
    v->flags = savedFlags;
    // The job placed both under the world's root; the queue's own lump and camera leave it.
    if (camera->parent) qv_Lump_Detach(camera);
    // A lump that was in a tree before the job stays there; only one that the job attached is
    // taken out.
    if (!lumpHadParent && item.lump->parent) qv_Lump_Detach(item.lump);
}

// Null stands for a missing lump, no current 2-D viewport, no bounds or no item to be had, and the
// public calls turn it into false. The item holds the bare pointer, so the lump must live until
// the queue is drawn.
qvDraw2DItem* LumpItem(Lump* lump)
{
    if (!lump || !qv_Draw2D_CurrentViewport()) return nullptr;
    qvBox box;
    if (qv_Lump_GetBounds(lump, box) != 0) return nullptr;
    qv_Draw2D_SetLumpDrawer(DrawQueuedLump);
    qvDraw2DItem* item = qv_Draw2D_AllocItem();
    if (!item) return nullptr;
    item->kind = QV_DRAW2D_LUMP;
    item->lump = lump;
    lump->flags |= 0x40;
    return item;
}

} // namespace

// Made on first use. qv_Render_FreeGlobals destroys it and clears the pointer, so a later call
// makes a new one.
Lump* qv_Draw2D_LumpCamera()
{
    if (!g_lumpCamera) g_lumpCamera = qv_Lump_CreateCamera(45);
    return g_lumpCamera;
}

bool qv_Draw2D_Lump(const qvV3* position, Lump* lump, const qvV3* direction, float fieldOfView)
{
    qvDraw2DItem* item = LumpItem(lump);
    if (!item) return false;
    // A null position or direction leaves the values the item came with.
    if (position) item->cameraPosition[0] = position->x, item->cameraPosition[1] = position->y, item->cameraPosition[2] = position->z;
    if (direction) item->cameraDirection[0] = direction->x, item->cameraDirection[1] = direction->y, item->cameraDirection[2] = direction->z;
    item->fieldOfView = fieldOfView;
    return true;
}

bool qv_Draw2D_LumpOrthographic(float x, float y, float scale, Lump* lump)
{
    qvDraw2DItem* item = LumpItem(lump);
    if (!item) return false;
    item->orthographic = true;
    item->x[0] = x, item->y[0] = y;
    item->scale = scale;
    return true;
}

// ---- depth buckets ----------------------------------------------------------------------------------

namespace {

constexpr int kBuckets = 1024;
constexpr int kBunch = 32;

// An entry sits either in the free list or in one bucket's list, and both use its next pointer.
// The bunches own the memory, which is given back only when all of them are freed.
struct DepthBuckets {
    bool made = false;
    std::vector<qvDepthBucketEntry*> bunches;
    qvDepthBucketEntry* free = nullptr;
    size_t inUse = 0;
    qvDepthBucketEntry* tables[3][kBuckets] = {};
};
DepthBuckets g_buckets;

bool AddBunch()
{
    auto* bunch = static_cast<qvDepthBucketEntry*>(qv_Mem_Alloc(sizeof(qvDepthBucketEntry) * kBunch, 0));
    if (!bunch) return false;
    g_buckets.bunches.push_back(bunch);
    for (int i = 0; i < kBunch; ++i) {
        new (&bunch[i]) qvDepthBucketEntry();
        bunch[i].next = g_buckets.free;
        g_buckets.free = &bunch[i];
    }
    return true;
}

} // namespace

void qv_Render_InitDepthBuckets()
{
    if (g_buckets.made) return;
    g_buckets.made = true;
    // Makes 16 * 32 = 512 entries ready. A bunch that cannot be had is no error yet, since adding
    // an entry asks for another when the free list is empty.
    for (int i = 0; i < 16; ++i) AddBunch();
}

namespace {
qvImage* g_background = nullptr;
} // namespace

void qv_Render_SetBackground(qvImage* image)
{
    // Setting the same image again leaves its count alone. Null takes the background away and
    // releases it.
    if (image == g_background) return;
    if (image) qv_Image_AddRef(image);
    if (g_background) qv_Image_Release(g_background);
    g_background = image;
}

qvImage* qv_Render_Background()
{
    return g_background;
}

void qv_Render_BackgroundStep()
{
    if (!g_background) return;
    static const uint32_t white[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    qv_Draw2D_Image(white, g_background, 0, 0, float(qv_Display_Width()), float(qv_Display_Height()), 0);
}

void qv_Render_FreeGlobals()
{
    qv_Render_SetBackground(nullptr);
    if (g_lumpCamera) qv_Lump_Destroy(g_lumpCamera);
    g_lumpCamera = nullptr;
    for (qvDepthBucketEntry* b : g_buckets.bunches) qv_Mem_Free(b);
    // Entries handed out earlier are dead from here on. The fresh value also clears made, so the
    // pool can be set up again.
    g_buckets = DepthBuckets();
}

void qv_Render_ClearTaskContext()
{
    qv_Render_CurrentPassToken() = nullptr;
}

// The index falls from near to far, with finer steps near the eye. The near plane gives f = 0 and
// bucket 1023, the far plane f = 1 and bucket 0, and halfway gives f = 1.5 - 0.75 / 1 = 0.75 and
// bucket 255, so the nearer half takes about three quarters of the buckets. Depths outside the
// range are clamped, and a range without width counts as near.
int qv_Render_DepthBucketIndex(const qvDepthRange& range, float depth)
{
    const float span = range.farPlane - range.nearPlane;
    float b = span != 0.0f ? (depth - range.nearPlane) / span : 0.0f;
    if (!(b >= 0.0f)) b = 0.0f; // NaN too
    if (b > 1.0f) b = 1.0f;
    const float f = 1.5f - 0.75f / (b + 0.5f);
    const int bucket = int((1.0f - f) * 1023.0f);
    return std::clamp(bucket, 0, kBuckets - 1);
}

// The lock guards adding against adding only; the reset and the readers do not take it and must
// not run at the same time. A new entry goes to the head of its bucket, so the latest comes first.
// The pointer is good until the next reset, which qv_RenderFrame does at its start.
qvDepthBucketEntry* qv_Render_AddToDepthBucket(const qvDepthRange& range, float depth)
{
    static CriticalSection lock;
    CriticalSectionGuard guard(lock);
    if (!g_buckets.made) qv_Render_InitDepthBuckets();
    if (!g_buckets.free && !AddBunch()) {
        qv_SetLastError(100);
        return nullptr;
    }
    qvDepthBucketEntry* e = g_buckets.free;
    g_buckets.free = e->next;
    *e = qvDepthBucketEntry();
    e->depth = depth;
    const int bucket = qv_Render_DepthBucketIndex(range, depth);
    e->next = g_buckets.tables[0][bucket];
    g_buckets.tables[0][bucket] = e;
    ++g_buckets.inUse;
    return e;
}

qvDepthBucketEntry* qv_Render_DepthBucket(int index)
{
    return index >= 0 && index < kBuckets ? g_buckets.tables[0][index] : nullptr;
}

// Strings the entries back onto the free list and frees no memory, so later frames reuse what
// earlier ones allocated.
void qv_Render_ResetDepthBuckets()
{
    for (qvDepthBucketEntry*& head : g_buckets.tables[0]) {
        while (head) {
            qvDepthBucketEntry* e = head;
            head = e->next;
            e->next = g_buckets.free;
            g_buckets.free = e;
        }
    }
    g_buckets.inUse = 0;
}

size_t qv_Render_DepthBucketEntriesInUse()
{
    return g_buckets.inUse;
}

// ---- diagnostics ----------------------------------------------------------------------------------

void qv_Render_SetMemoryDiagnostics(int level)
{
    // Asks for a single report, as printing sets the level back to 0. Level 2 adds the images, 3
    // the models and 4 the superfluous lumps; other values but 0 give the summary alone.
    g_memoryLevel = level;
}

int qv_Render_MemoryDiagnostics()
{
    return g_memoryLevel;
}

void qv_DebugPrintLine_SetSink(std::vector<std::string>* sink)
{
    g_printSink = sink;
}

void qv_DebugPrintLine(const char* format, ...)
{
    char buffer[4096];
    va_list args;
    va_start(args, format);
    // Text beyond 4095 characters is cut off.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (g_printSink) g_printSink->push_back(buffer);
    std::fprintf(stderr, "%s\n", buffer); // the debugger output
    std::printf("%s\n", buffer);
}

void qv_PrintMemoryDiagnostics()
{
    if (g_memoryLevel == 0) return;
    size_t modelBytes = 0;
    // Negative counts and strides are taken as 0, since they would turn into huge sizes. 1000
    // vertices of 32 bytes with 500 triangle entries make 32000 + 3000 bytes, printed as 34k.
    for (Model* m = qv_Model_ListHead(); m; m = m->next)
        if (m->prep) modelBytes += size_t(std::max(m->prep->vertexCount, 0)) * size_t(std::max(m->prep->vertexStride, 0)) + m->prep->triangles.size() * 6;
    qv_DebugPrintLine("\n\n\n");
    qv_DebugPrintLine("* * * Memory diagnostics * * *");
    qv_DebugPrintLine(">>> %dK over 32MB <<<", 98304);
    qv_DebugPrintLine("Available     : %dK", 0);
    qv_DebugPrintLine("Largest block : %dK", 0);
    qv_DebugPrintLine("Texturemem    : %dk", 0);
    qv_DebugPrintLine("Modelmem      : %dk", int(modelBytes / 1024));
    qv_DebugPrintLine("\n\n\n");
    if (g_memoryLevel == 3) {
        qv_DebugPrintLine("* * * List of loaded models * * *");
        qv_DebugPrintLine("name,mem in k, aprox face count");
        for (Model* m = qv_Model_ListHead(); m; m = m->next) qv_DebugPrintLine("%s", m->name);
    } else if (g_memoryLevel == 4) {
        qv_DebugPrintLine("\n* * * Per viewport superfluous lump count * * *");
        int n = 0;
        // n also counts viewports without a scene, so the printed number is the place in the list.
        for (qvViewport* v = qv_Viewport_ListHead(); v; v = v->next, ++n)
            if (v->scene) qv_DebugPrintLine("Viewport %d reports %d superfluous null lumps", n, qv_Lump_ReportSuperfluous(v->scene));
    } else if (g_memoryLevel == 2) {
        qv_DebugPrintLine("* * * List of loaded images * * *");
        qv_DebugPrintLine("name,width,height,format,mem in k");
        qv_Image_ForEach([](const qvImage* image, void*) { qv_DebugPrintLine("%s", image->name.c_str()); }, nullptr);
    }
    g_memoryLevel = 0;
}

void qv_Render_KeepSteadyCaptures(bool on)
{
    g_keepSteady = on;
    // Dropped when switching on as well as off, so a capture from before the switch is not
    // replayed.
    for (KeptView& k : g_kept) k.capture.Drop();
}

bool qv_Render_KeepsSteadyCaptures()
{
    return g_keepSteady;
}

uint64_t qv_Render_KeptCapturesDrawn()
{
    return g_keptDrawn;
}
