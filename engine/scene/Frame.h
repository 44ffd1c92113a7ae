// The frame: qv_RenderFrame walks the worlds and, per world, the viewports that look at it, and
// queues small render tasks on the job pool's main-thread list; each world's finish runs them
// on the main thread under the render lock, so a world's viewports are drawn before the next
// world is prepared. Then the frame's finish draws the fade, the post-process chain and the 2-D
// queue. The render task of a viewport captures its scene, draws the opaque and secondary lists
// while a worker may sort the blended list, then the blended lists and the poly-lines. The
// viewport operations that need the camera (field of view, projection, screen and world
// conversions) are here too. Main thread only, apart from the blended sort.
#pragma once

#include "engine/maths/Matrix44.h"
#include "engine/render/RenderPass.h"
#include "engine/render/Viewport.h"
#include "engine/system/Jobs.h"

#include <cstdint>
#include <string>
#include <vector>

struct qvWorld;
namespace QV {
class Lump;
}

// ---- viewports and their camera -----------------------------------------------------------------
// Clamped to 0.001 .. 89.999 and set on the camera.
void qv_Viewport_SetFOV(qvViewport* viewport, float degrees);
float qv_Viewport_GetFOV(const qvViewport* viewport);
// Refreshes the cache when the camera's field of view or the aspect changed, then fills the 4x4
// projection (identity without a camera).
void qv_Viewport_UpdateProjection(qvViewport* viewport);
// The projection's three rows (x, y, depth) as a 3x4.
void qv_Viewport_GetProjectionMatrix(qvViewport* viewport, float out[12]);
// Pixel x, pixel y, depth and w of a world point; false without a camera or behind it (w <= 0).
bool qv_Viewport_WorldToScreen(qvViewport* viewport, const qvV3& point, float out[4]);
// The world point at a pixel and depth (the distance past the near plane).
bool qv_Viewport_ScreenToWorld(qvViewport* viewport, const float pixel[2], float depth, qvV3& out);
float qv_Viewport_DistanceToCamera(const qvViewport* viewport, const qvV3& point);
// The per-frame jobs: the clear and scene tasks of an ordinary viewport, and the four tasks of a
// viewport rendered into its image (false without a camera or a scene lump).
bool qv_Viewport_QueueOrdinaryJob(qvViewport* viewport);
// Whether a view where nothing has changed since its last frame draws the capture it kept
// (engine/scene/SteadyCapture.h) rather than walking its lumps again; on at start. Turning it
// either way drops every kept capture.
void qv_Render_KeepSteadyCaptures(bool on);
bool qv_Render_KeepsSteadyCaptures();
// How many views have been drawn from their kept captures since start.
uint64_t qv_Render_KeptCapturesDrawn();
bool qv_Viewport_QueueImageJob(qvViewport* viewport);
bool qv_Viewport_QueueRender(qvViewport* viewport);

// ---- lumps in the 2-D queue ----------------------------------------------------------------------
// A lump drawn in 3-D where the queue is drawn, through the current 2-D viewport and a private
// 45-degree camera at position looking along direction (null: +z) with that field of view.
// False without a current 2-D viewport or a lump whose bounds are known. Marks the lump 0x40.
bool qv_Draw2D_Lump(const qvV3* position, QV::Lump* lump, const qvV3* direction, float fieldOfView);
// The orthographic form: the private camera shows (viewport width x scale) by (height x scale)
// and stands at (-x, -y, -10).
bool qv_Draw2D_LumpOrthographic(float x, float y, float scale, QV::Lump* lump);
// The private camera, made on first use (released with qv_Render_FreeGlobals).
QV::Lump* qv_Draw2D_LumpCamera();

namespace QV {

// One viewport's scene: copied by value into its render task.
struct RenderJobSceneLump {
    qvM44 viewProjection = {};
    qvM34 view = qv_M34_Identity();
    float clearColour[4] = {};
    qvWorld* world = nullptr;
    Lump* camera = nullptr;
    float nearRange = 1.0f, farRange = 1000.0f; // carried, unread
    float clearDepth = 1.0f;
    uint32_t ambient = 0xFF000000;
    uint32_t clearFlags = 0;
    Lump* scene = nullptr;
    Lump* anchored = nullptr;
};

template <class Job>
class RenderTask;

template <>
class RenderTask<RenderJobSceneLump> : public Task {
public:
    RenderTask(qvViewport* viewport, const RenderJobSceneLump& job, uint32_t stamp);
    bool Run() override;
    qvViewportRect rect;
    qvImage* target = nullptr;
    qvViewport* viewport = nullptr;
    RenderJobSceneLump job;
    uint32_t stamp = 0;
};

class ClearRenderBuffersTask : public Task {
public:
    ClearRenderBuffersTask(const qvViewport& viewport, float alpha);
    bool Run() override;
    qvViewportRect rect;
    float colour[4] = {};
    float depth = 1.0f;
    bool clearColour = false, clearDepth = false;
};

class BeginOrdinaryViewportRendering : public Task {
public:
    BeginOrdinaryViewportRendering() : Task(QV_TASK_MAIN_THREAD) {}
    bool Run() override;
};
class EndOrdinaryViewportRendering : public Task {
public:
    EndOrdinaryViewportRendering() : Task(QV_TASK_MAIN_THREAD) {}
    bool Run() override;
};
class RenderAndSaveLumpToImageTask : public Task {
public:
    explicit RenderAndSaveLumpToImageTask(qvViewport* v) : Task(QV_TASK_MAIN_THREAD), viewport(v) {}
    bool Run() override;
    qvViewport* viewport;
};
class EndRenderAndSaveLumpToImage : public Task {
public:
    explicit EndRenderAndSaveLumpToImage(qvViewport* v) : Task(QV_TASK_MAIN_THREAD), viewport(v) {}
    bool Run() override;
    qvViewport* viewport;
};

} // namespace QV

// ---- the frame ----------------------------------------------------------------------------------
// False while the application is not running (the shell's flag, set at start), else renders.
bool qv_RenderFrame();
void qv_Frame_SetApplicationRunning(bool running);
// Particle updates suspended (by the particle layer or the shell).
void qv_Frame_SuspendParticles(bool suspended);
void qv_Render_QueueWorldTasks();
void qv_Render_FinishWorld(qvWorld* world);
void qv_Render_FinishFrame();
// The per-frame reset after presenting: quad batch and billboard counts back to 0.
void qv_Engine_EndFrameReset();
// The shell's end of frame, in this order: the engine's update (qv_UpdateFrame), qv_RenderFrame,
// the input update (which presents: qv_Display_Present unless the platform installs its own; a
// requested memory report is printed after it), then the idle step, whose last action is
// qv_Engine_EndFrameReset. False when the frame was not rendered.
bool qv_Frame_EndOfFrame();
void qv_Frame_SetInputUpdate(void (*update)());
void qv_Frame_SetIdleStep(void (*step)());
// Asked at the end of each frame, before it is drawn: true when the frame would draw the same
// picture as the last one, which is then shown again as it is (the back buffer kept) and the
// frame's 2-D queue let go. Never asked while an automation callback runs. None by default.
void qv_Frame_SetReuseCheck(bool (*check)());
// Asked before a drawn frame's worlds are queued: true when the frame's 2-D queue covers the whole
// screen with an opaque picture before anything else shows and no other viewport draws, so the
// worlds' pass and the post effects beneath would not be seen: that frame leaves them out (the
// pending jobs still run) and draws the 2-D queue straight onto the back buffer. Never asked
// while an automation callback runs. None by default.
void qv_Frame_SetCoveredCheck(bool (*check)());
// The automation's frame callback, called last by the finish (none: nothing).
void qv_Frame_SetAutomationCallback(void (*callback)());
// The eye of the latest scene render as (x, y, z, 1).
const float* qv_Frame_EyePosition();
// A trace of the frame's tasks for tests and the debug overlay: each task names itself as it runs
// ("begin ordinary", "end ordinary", "begin image", "end image", "clear", "render", "finish").
// The shadow tasks add "crop" (from the thread that runs it: a worker or the main thread) and
// "shadow".
void qv_Frame_SetTrace(void (*trace)(const char* event, const qvViewport* viewport, void* user), void* user);
void qv_Frame_TraceEvent(const char* event, const qvViewport* viewport);
// Adds the frame's engine subsystem: at start the depth buckets, the "qv_SSAO" command, the dent
// records and the lights' shadow work; at shut-down the shadow work off and the renderer's globals
// (buckets, dummy targets, the 2-D lump camera) freed. Once; true when registered.
bool qv_Frame_RegisterEngineHooks();

// ---- depth buckets ------------------------------------------------------------------------------
struct qvDepthBucketEntry {
    qvDepthBucketEntry* next = nullptr;
    float depth = 0.0f;
    uint32_t words[5] = {}; // the producer's
};
struct qvDepthRange {
    float nearPlane = 0.0f, farPlane = 1.0f;
};
void qv_Render_InitDepthBuckets();
void qv_Render_FreeGlobals();
// The frame's background: an image drawn over the whole window at the start of every frame, on
// the 2-D queue (so under everything queued later). One reference is kept; null clears it, and
// qv_Render_FreeGlobals lets it go.
void qv_Render_SetBackground(qvImage* image);
qvImage* qv_Render_Background();
// The per-frame background step of qv_RenderFrame: queues the background over the whole window.
void qv_Render_BackgroundStep();
void qv_Render_ClearTaskContext();
// The bucket a depth falls in: 1023 at or before near, 0 at or beyond far.
int qv_Render_DepthBucketIndex(const qvDepthRange& range, float depth);
// Files a new entry at the front of its bucket; null (engine error 100) when none can be had.
qvDepthBucketEntry* qv_Render_AddToDepthBucket(const qvDepthRange& range, float depth);
qvDepthBucketEntry* qv_Render_DepthBucket(int index);
// Every entry back to the pool and every bucket empty; the frame runs it at its start.
void qv_Render_ResetDepthBuckets();
size_t qv_Render_DepthBucketEntriesInUse();

// ---- diagnostics --------------------------------------------------------------------------------
// The memory report's level (0: none); the input update prints the report once and sets it to 0.
void qv_Render_SetMemoryDiagnostics(int level);
int qv_Render_MemoryDiagnostics();
void qv_PrintMemoryDiagnostics();
// One line to the debugger output and standard output; a test may read them (null: none).
void qv_DebugPrintLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void qv_DebugPrintLine_SetSink(std::vector<std::string>* sink);
// The safe-area percentage as the finish uses it: "qv_SafeArea" clamped to 0..50.
int qv_Frame_SafeArea();
// The statistics page: when switched on, the frame's finish draws the frame counter and this
// frame's primitive and vertex counts in the default font at the top left, before the 2-D queue.
void qv_Stats_SetPage(bool on);
bool qv_Stats_Page();
// The page's lines: "FRAMES: n", "FACES PF: n", "VERTS PF: n".
std::vector<std::string> qv_Stats_PageLines();
void qv_Stats_DrawPage();
