// The frame pipeline's CPU paths against plain references: one ordinary viewport's render task
// over 1,000 captured lumps against a raw replay of the device calls that frame makes, four
// ways: nothing moved (the view draws the capture it kept; the scene's tree is tracked, so with
// no change told no lump is read), nothing moved in a tree that is not tracked (the kept capture
// checked lump by lump), kept captures off (world matrices, classification, capture into the
// lists, the blended sort, each item's draw reaching the fake device), and one lump moved every
// frame through its setter; what reading the lumps alone
// costs, by the tree and from a list; a frame where nothing in the view moved while a lump is
// made and destroyed elsewhere; and the back-to-front stable merge sort of 10,000 blended items (keys
// recomputed in each comparison) against std::stable_sort on keys computed beforehand; and one
// frame of a sun's four split shadow maps over 2,000 lumps that cast and receive, with the crops
// on the job pool's workers against the same frame with every crop taken back by the main thread;
// and (under an X display with OpenGL) one frame of a shadowed scene drawn at 1280 x 720 against
// one plain GL program drawing the same triangles.
#include "bench/BenchGL.h"
#include "engine/render/Display.h"
#include "engine/render/FakeGfxDevice.h"
#include "engine/render/GLCalls.h"
#include "engine/render/GLGfxDevice.h"
#include "engine/render/Material.h"
#include "engine/render/RenderLock.h"
#include "engine/render/ShaderCache.h"
#include "engine/render/StateCache.h"
#include "engine/render/VertexShaderTable.h"
#include "engine/scene/Camera.h"
#include "engine/scene/FormMesh.h"
#include "engine/scene/Frame.h"
#include "engine/scene/Lump.h"
#include "engine/scene/LumpChanges.h"
#include "engine/scene/Model.h"
#include "engine/scene/SceneCapture.h"
#include "engine/scene/SceneMaterials.h"
#include "engine/scene/ShadowTasks.h"
#include "engine/scene/World.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

using namespace QV;

namespace {

// A lump object that captures into the opaque or the blended list and draws one primitive.
class Drawn : public LumpObject {
public:
    explicit Drawn(int list) : listIndex(list) {}
    int Classify(const CullVolume*, Lump*, uint32_t*) override { return 2; }
    uint32_t Capture(Lump* lump, uint32_t classification, void* capture) override
    {
        static_cast<qvCaptureLists*>(capture)->Add(listIndex, lump, nullptr, nullptr, nullptr, classification);
        return 0;
    }
    void Draw(uintptr_t, uintptr_t, uintptr_t) override { qv_StateCache_Draw(4, 0, 2); }
    // Its capture depends on nothing but its list: a view of them may be kept.
    bool SteadyCapture() const override { return true; }
    int listIndex;
};

struct FrameScene {
    qvPresentParams params;
    FakeGfxDevice device;
    qvViewport* viewport = nullptr;
    FrameScene()
    {
        qv_RenderLock_Create();
        qv_Shader_SetRequiredPixelLevel(1);
        params.width = params.height = 256;
        qv_Display_UseDevice(&device, params);
        device.keepLog = false;
        viewport = qv_Viewport_Create(0, 256, 256);
        viewport->world = nullptr;
        viewport->camera = qv_Lump_CreateCamera(45);
        viewport->scene = qv_Lump_New("scene");
        viewport->flags = QV_VIEWPORT_CLEAR_COLOUR | QV_VIEWPORT_CLEAR_DEPTH;
        // The lumps' places: seed 7, or BRANNOC_BENCH_SEED for a measurement on places nobody tuned.
        const char* seed = std::getenv("BRANNOC_BENCH_SEED");
        std::mt19937 random(seed ? uint32_t(std::strtoul(seed, nullptr, 10)) : 7u);
        std::uniform_real_distribution<float> at(-40, 40);
        for (int i = 0; i < 1000; ++i) {
            auto* object = new Drawn(i % 4 == 0 ? 2 : 0);
            Lump* l = qv_Lump_CreateWithObject("item", object);
            object->Release();
            l->matrix.P = {at(random), at(random), at(random) + 60};
            qv_Lump_AttachLast(l, viewport->scene);
        }
        qv_Lump_TrackChanges(viewport->scene, true); // every write below goes through a setter
    }
};

FrameScene& Scene()
{
    static FrameScene scene;
    return scene;
}

// A frame where nothing moved: the view draws the capture it kept (its tree told no change: no
// lump is read; the lumps the walk stamps are stamped).
void BM_FrameRenderTask(benchmark::State& state)
{
    FrameScene& scene = Scene();
    qv_Render_KeepSteadyCaptures(true);
    for (auto _ : state) {
        qv_Viewport_QueueOrdinaryJob(scene.viewport);
        qv_Jobs_RunPending();
    }
}
BENCHMARK(BM_FrameRenderTask)->Unit(benchmark::kMicrosecond);

// The same with the scene's tree not tracked: the kept capture checked lump by lump.
void BM_FrameRenderTaskUntracked(benchmark::State& state)
{
    FrameScene& scene = Scene();
    qv_Render_KeepSteadyCaptures(true);
    qv_Lump_TrackChanges(scene.viewport->scene, false);
    for (auto _ : state) {
        qv_Viewport_QueueOrdinaryJob(scene.viewport);
        qv_Jobs_RunPending();
    }
    qv_Lump_TrackChanges(scene.viewport->scene, true);
}
BENCHMARK(BM_FrameRenderTaskUntracked)->Unit(benchmark::kMicrosecond);

// The same frame with kept captures off: the walk, the lists and the sort every frame.
void BM_FrameRenderTaskWalked(benchmark::State& state)
{
    FrameScene& scene = Scene();
    qv_Render_KeepSteadyCaptures(false);
    for (auto _ : state) {
        qv_Viewport_QueueOrdinaryJob(scene.viewport);
        qv_Jobs_RunPending();
    }
    qv_Render_KeepSteadyCaptures(true);
}
BENCHMARK(BM_FrameRenderTaskWalked)->Unit(benchmark::kMicrosecond);

// Kept captures on, one lump of the 1,000 moved every frame (the last one the walk visits, so
// each check reads every lump before it refuses): what a view that keeps changing pays.
void BM_FrameRenderTaskOneMoving(benchmark::State& state)
{
    FrameScene& scene = Scene();
    qv_Render_KeepSteadyCaptures(true);
    Lump* last = scene.viewport->scene->child;
    while (last && last->next) last = last->next;
    const qvV3 at = last->matrix.P;
    float step = 0;
    for (auto _ : state) {
        step += 0.001f;
        qv_Lump_SetPosition(last, {at.x + step, at.y, at.z});
        qv_Viewport_QueueOrdinaryJob(scene.viewport);
        qv_Jobs_RunPending();
    }
    qv_Lump_SetPosition(last, at);
}
BENCHMARK(BM_FrameRenderTaskOneMoving)->Unit(benchmark::kMicrosecond);

// A frame where nothing in the view moved while a lump carrying a model of its own is made and
// destroyed outside it every frame: the view still draws its kept capture (counter "kept": the
// share of frames that did).
void BM_FrameRenderTaskLumpGoneElsewhere(benchmark::State& state)
{
    FrameScene& scene = Scene();
    qv_Render_KeepSteadyCaptures(true);
    const uint64_t keptBefore = qv_Render_KeptCapturesDrawn();
    for (auto _ : state) {
        auto* object = new Drawn(0);
        Lump* elsewhere = qv_Lump_CreateWithObject("elsewhere", object);
        object->Release();
        qv_Lump_Destroy(elsewhere);
        qv_Viewport_QueueOrdinaryJob(scene.viewport);
        qv_Jobs_RunPending();
    }
    state.counters["kept"] = double(qv_Render_KeptCapturesDrawn() - keptBefore) / double(state.iterations());
}
BENCHMARK(BM_FrameRenderTaskLumpGoneElsewhere)->Unit(benchmark::kMicrosecond);

void BM_FrameRawReplay(benchmark::State& state)
{
    FrameScene& scene = Scene();
    GfxDevice* d = &scene.device;
    qvDeviceViewport v;
    v.width = v.height = 256;
    for (auto _ : state) {
        d->SetViewport(v);
        d->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF101010, 1.0f, 0);
        d->SetViewport(v);
        for (int i = 0; i < 1000; ++i) d->DrawPrimitive(4, 0, 2);
    }
}
BENCHMARK(BM_FrameRawReplay)->Unit(benchmark::kMicrosecond);

// What no frame that looks at its lumps can go below: the walk of the same 1,000 lumps reading
// only what a check that nothing moved would read of each (its local matrix, flags, object and
// colour, and the first word of the object), summed so that nothing is left out; no visit, no
// list, no draw.
void BM_FrameLumpReadsOnly(benchmark::State& state)
{
    FrameScene& scene = Scene();
    Lump* root = scene.viewport->scene;
    for (auto _ : state) {
        uintptr_t sum = 0;
        for (Lump* l = root; l; l = qv_Lump_NextInTree(l, root)) {
            uint32_t bits;
            std::memcpy(&bits, &l->matrix.P.x, sizeof bits);
            sum += l->flags + bits + reinterpret_cast<uintptr_t>(l->colour);
            if (l->object) sum += *reinterpret_cast<const uintptr_t*>(l->object);
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_FrameLumpReadsOnly)->Unit(benchmark::kMicrosecond);

// The same reads from a list of the lumps kept in walk order, so that no read waits for the
// one before it to find its lump.
void BM_FrameLumpReadsOnlyListed(benchmark::State& state)
{
    FrameScene& scene = Scene();
    Lump* root = scene.viewport->scene;
    std::vector<Lump*> listed;
    for (Lump* l = root; l; l = qv_Lump_NextInTree(l, root)) listed.push_back(l);
    for (auto _ : state) {
        uintptr_t sum = 0;
        for (Lump* l : listed) {
            uint32_t bits;
            std::memcpy(&bits, &l->matrix.P.x, sizeof bits);
            sum += l->flags + bits + reinterpret_cast<uintptr_t>(l->colour);
            if (l->object) sum += *reinterpret_cast<const uintptr_t*>(l->object);
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_FrameLumpReadsOnlyListed)->Unit(benchmark::kMicrosecond);

struct SortScene {
    Lump* root = qv_Lump_New("root");
    std::vector<qvCaptureItem> items;
    SortScene()
    {
        std::mt19937 random(11);
        std::uniform_real_distribution<float> at(-100, 100);
        for (int i = 0; i < 10000; ++i) {
            Lump* l = qv_Lump_New("item");
            qv_Lump_AttachLast(l, root);
            l->worldMatrix.P = {at(random), at(random), at(random)};
            items.push_back(qvCaptureItem{l, nullptr, nullptr, nullptr, uint32_t(i)});
        }
    }
};

void BM_SortBlended(benchmark::State& state)
{
    static SortScene scene;
    const BackToFrontSorter sorter({1, 2, 3});
    std::vector<qvCaptureItem> work;
    for (auto _ : state) {
        work = scene.items;
        qv_Capture_StableSortBackToFront(work, sorter);
        benchmark::DoNotOptimize(work.data());
    }
}
BENCHMARK(BM_SortBlended)->Unit(benchmark::kMicrosecond);

void BM_SortStdStablePrecomputed(benchmark::State& state)
{
    static SortScene scene;
    const qvV3 eye{1, 2, 3};
    std::vector<std::pair<float, qvCaptureItem>> keyed;
    for (const qvCaptureItem& i : scene.items) keyed.emplace_back(qv_Capture_DistanceKey(eye, i.lump->worldMatrix.P, i.lump), i);
    std::vector<std::pair<float, qvCaptureItem>> work;
    for (auto _ : state) {
        work = keyed;
        std::stable_sort(work.begin(), work.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        benchmark::DoNotOptimize(work.data());
    }
}
BENCHMARK(BM_SortStdStablePrecomputed)->Unit(benchmark::kMicrosecond);

// A lump with a model box that every shadow filter takes and whose shadow draw reaches the device.
class Occluder : public LumpObject {
public:
    Model* GetModel() override { return &model; }
    int Classify(const CullVolume*, Lump*, uint32_t* result) override
    {
        *result = 0;
        return 2;
    }
    int ClassifySwept(const CullVolume*, const CullVolume*, Lump*, uint32_t* result) override
    {
        *result = 0;
        return 2;
    }
    uint32_t Capture(Lump* lump, uint32_t classification, void* capture) override
    {
        static_cast<qvCaptureLists*>(capture)->lists[0].push_back(qvCaptureItem{lump, nullptr, nullptr, nullptr, classification});
        return 0;
    }
    void PassDrawA(uintptr_t, uintptr_t) override { qv_StateCache_Draw(4, 0, 2); }
    Model model;
};

struct ShadowScene {
    qvPresentParams params;
    FakeGfxDevice device;
    qvWorld* world = nullptr;
    Lump* sunLump = nullptr;
    Light* sun = nullptr;
    ShadowScene()
    {
        qv_RenderLock_Create();
        qv_Shader_SetRequiredPixelLevel(1);
        params.width = params.height = 256;
        qv_Display_UseDevice(&device, params);
        device.keepLog = false;
        qv_Shadow_InstallLightWork();
        world = qv_World_Create("bench shadows");
        Lump* camera = qv_Lump_CreateCamera(45);
        camera->worldMatrix = qv_M34_Identity();
        auto* cam = dynamic_cast<Camera*>(camera->object);
        qv_Camera_SetNearFar(cam, 1, 200);
        world->cameras.push_back(camera);
        const float white[4] = {1, 1, 1, 1};
        sun = qv_Light_Create(nullptr, white, nullptr, 1, 500, 0, 0, 1, QV_LIGHT_SHADOWS | QV_LIGHT_SPLIT_MAPS, 512, 512, 0.0005f, 200, 200);
        qv_Light_SetShadowMapCount(sun, 4);
        sunLump = qv_Lump_CreateWithObject("sun", sun);
        sun->Release();
        sun->world = world;
        sun->ownerLump = sunLump;
        sun->splitCamera = cam;
        qvM34& m = sunLump->worldMatrix;
        m = qv_M34_Identity();
        m.Y = {0, 0, 1};
        m.Z = {0, -1, 0};
        m.P = {0, 100, 0};
        std::mt19937 random(5);
        std::uniform_real_distribution<float> at(-60, 60);
        for (int i = 0; i < 2000; ++i) {
            auto* o = new Occluder();
            o->model.boxMin = {-1, 0, -1};
            o->model.boxMax = {1, 2, 1};
            Lump* l = qv_Lump_CreateWithObject("thing", o);
            o->Release();
            l->worldMatrix = qv_M34_Identity();
            l->worldMatrix.P = {at(random), 0, at(random) + 80};
            l->flags |= LUMP_ACTIVE | LUMP_SHADOW_LIST_1 | LUMP_SHADOW_LIST_2;
            world->shadowList1.push_back(l);
            world->shadowList2.push_back(l);
        }
    }
    void Frame()
    {
        qv_Light_Update(sunLump, sun, sunLump->worldMatrix);
        qv_Jobs_RunPending();
    }
};

ShadowScene& Shadows()
{
    static ShadowScene scene;
    return scene;
}

void BM_ShadowsCropsOnMainThread(benchmark::State& state)
{
    ShadowScene& scene = Shadows();
    for (auto _ : state) scene.Frame();
}
BENCHMARK(BM_ShadowsCropsOnMainThread)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ShadowsCropsOnWorkers(benchmark::State& state)
{
    ShadowScene& scene = Shadows();
    qv_Jobs_Start(4);
    for (auto _ : state) scene.Frame();
    qv_Jobs_Stop();
}
BENCHMARK(BM_ShadowsCropsOnWorkers)->Unit(benchmark::kMicrosecond)->UseRealTime();

// ---- the GPU frame --------------------------------------------------------------------------------

constexpr int kGpuWidth = 1280, kGpuHeight = 720;
constexpr int kBoxesPerSide = 20;
constexpr float kHalf = 0.4f;

qvV3 BoxAt(int i)
{
    return {-19.0f + 2.0f * float(i % kBoxesPerSide), kHalf, 2.0f + 2.0f * float(i / kBoxesPerSide)};
}

// A 1280 x 720 render-to-texture viewport over 400 lit boxes (all in view), lit by a sun
// with two 1024 x 1024 split shadow maps (hardware depth maps on this device) in which every box
// casts and receives, in a material lit per pixel that reads the maps. One frame: the world's preparation (crops queued), the viewport's tasks and
// the two shadow renders run by the world's finish, then glFinish.
struct GpuScene : bench::GLWindow {
    qvWorld* world = nullptr;
    qvViewport* viewport = nullptr;
    bool ok = false;
    // The plain program's side.
    GLuint program = 0, vbo = 0, vao = 0, sceneFbo = 0, sceneColour = 0, sceneDepth = 0, shadowFbo = 0, shadowDepth = 0;
    GLint rows = -1;
    int vertexCount = 0;
    Light* sun = nullptr;
    qvM44 shadowMatrices[2] = {}, sceneMatrix = {};

    static GpuScene& Get()
    {
        static GpuScene g;
        return g;
    }

private:
    GpuScene()
    {
        qvPresentParams params;
        if (!OpenWindow("bench_frame", params) || !UseDisplay(params)) return;
        qv_VertexShaderTable_Reset();
        qv_Scene_UseRenderMaterials();
        // Lit per pixel: the boxes' pixel shaders read the shadow maps.
        Material* lit = qv_Material_CreateDefault();
        lit->drawFlags |= 0x8;
        lit->buildFlags |= 0x2;
        qv_Material_Rebuild(lit, QV_MATERIAL_REBUILD_ALL);
        qv_Shadow_InstallLightWork();
        world = qv_World_Create("bench gpu frame");
        viewport = qv_Viewport_Create(0, kGpuWidth, kGpuHeight);
        viewport->world = world;
        if (!qv_Viewport_CreateRenderTarget(viewport, kGpuWidth, kGpuHeight, QV_IMAGE_ARGB8888)) return;
        viewport->flags |= QV_VIEWPORT_TO_IMAGE | QV_VIEWPORT_CLEAR_COLOUR | QV_VIEWPORT_CLEAR_DEPTH;
        qv_Viewport_SetClipPlanes(viewport, 0.5f, 100.0f);
        viewport->camera = qv_Lump_CreateCamera(45);
        // Above and behind the grid, looking down at 45 degrees: every box is in view.
        qvM34& eye = viewport->camera->matrix;
        eye = qv_M34_Identity();
        const float k = 1 / std::sqrt(2.0f);
        eye.Y = {0, k, k};
        eye.Z = {0, -k, k};
        eye.P = {0, 35, -20};
        qv_World_AddCameras(world, viewport->camera);
        viewport->scene = qv_Lump_New("scene");
        const float white[4] = {1, 0.95f, 0.85f, 1};
        sun = qv_Light_Create(nullptr, white, nullptr, 1, 200, 0, 0, 1, QV_LIGHT_SHADOWS | QV_LIGHT_SPLIT_MAPS, 1024, 1024, 0.0005f, 80, 80);
        qv_Light_SetShadowMapCount(sun, 2);
        sun->splitCamera = dynamic_cast<Camera*>(viewport->camera->object);
        Lump* sunLump = qv_Lump_CreateWithObject("sun", sun);
        sun->Release();
        qvM34 m = qv_M34_Identity();
        m.Y = {0, 0, 1};
        m.Z = {0, -1, 0};
        m.P = {0, 40, 20};
        sunLump->matrix = m;
        qv_Lump_Attach(sunLump, viewport->scene);
        qv_World_AddLights(world, sunLump);
        const float box[6] = {-kHalf, -kHalf, -kHalf, kHalf, kHalf, kHalf};
        for (int i = 0; i < kBoxesPerSide * kBoxesPerSide; ++i) {
            Lump* l = qv_FormLump_Box("box", box);
            l->matrix = qv_M34_Identity();
            l->matrix.P = BoxAt(i);
            l->flags |= LUMP_SHADOW_LIST_1 | LUMP_SHADOW_LIST_2;
            qv_Lump_AttachLast(l, viewport->scene);
        }
        Frame(); // places the scene in the world and makes every resource
        Frame();
        // The plain program draws through the matrices the engine used.
        if (sun->shadowMatrices.size() < 2) return;
        shadowMatrices[0] = sun->shadowMatrices[0];
        shadowMatrices[1] = sun->shadowMatrices[1];
        qv_Camera_GetViewProjectionForAspect(dynamic_cast<Camera*>(viewport->camera->object), sceneMatrix, viewport->aspect);
        ok = MakePlain();
    }

    bool MakePlain()
    {
        const char* vs = "#version 330\nin vec3 p;\nuniform vec4 u[4];\nvoid main() { gl_Position = p.x * u[0] + p.y * u[1] + p.z * u[2] + u[3]; }\n";
        const char* fs = "#version 330\nout vec4 c;\nvoid main() { c = vec4(0.8, 0.8, 0.8, 1.0); }\n";
        program = LinkProgram(vs, fs);
        rows = gl.GetUniformLocation(program, "u");
        // The boxes' 12 triangles each, in world space.
        std::vector<float> vertices;
        const int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
        for (int i = 0; i < kBoxesPerSide * kBoxesPerSide; ++i) {
            const qvV3 c = BoxAt(i);
            qvV3 corner[8];
            for (int k = 0; k < 8; ++k) corner[k] = {c.x + ((k & 1) ? kHalf : -kHalf), c.y + ((k & 2) ? kHalf : -kHalf), c.z + ((k & 4) ? kHalf : -kHalf)};
            for (const auto& q : faces)
                for (int t : {0, 1, 2, 0, 2, 3}) vertices.insert(vertices.end(), {corner[q[t]].x, corner[q[t]].y, corner[q[t]].z});
        }
        vertexCount = int(vertices.size() / 3);
        gl.GenVertexArrays(1, &vao);
        gl.BindVertexArray(vao);
        gl.GenBuffers(1, &vbo);
        gl.BindBuffer(GL_ARRAY_BUFFER, vbo);
        gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(float)), vertices.data(), GL_STATIC_DRAW);
        gl.EnableVertexAttribArray(0);
        gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
        gl.BindVertexArray(0);
        auto texture = [&](GLuint& name, GLenum internal, GLenum format, GLenum type, int w, int h) {
            gl.GenTextures(1, &name);
            gl.BindTexture(GL_TEXTURE_2D, name);
            gl.TexImage2D(GL_TEXTURE_2D, 0, GLint(internal), w, h, 0, format, type, nullptr);
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        };
        texture(sceneColour, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, kGpuWidth, kGpuHeight);
        texture(sceneDepth, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, kGpuWidth, kGpuHeight);
        texture(shadowDepth, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 1024, 1024);
        gl.BindTexture(GL_TEXTURE_2D, 0);
        gl.GenFramebuffers(1, &sceneFbo);
        gl.BindFramebuffer(GL_FRAMEBUFFER, sceneFbo);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, sceneColour, 0);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, sceneDepth, 0);
        const bool sceneOk = gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        gl.GenFramebuffers(1, &shadowFbo);
        gl.BindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, shadowDepth, 0);
        GLenum none = GL_NONE;
        gl.DrawBuffers(1, &none);
        const bool shadowOk = gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        return rows >= 0 && sceneOk && shadowOk;
    }

public:
    void Frame()
    {
        qv_Shader_SetFrameConstants(QV_PACKED_NORMAL_SCALE);
        qv_World_Prepare(world);
        qv_Viewport_QueueImageJob(viewport);
        qv_Render_FinishWorld(world);
        qv_Display_EndScene();
        gl.Finish();
    }
    // The same triangles through one program: twice into a 1024 x 1024 depth-only target (the two
    // maps), then once into a 1280 x 720 colour and depth target, with the GL state the engine
    // would restore around them left to the engine's cache afterwards.
    void Plain()
    {
        gl.UseProgram(program);
        gl.BindVertexArray(vao);
        gl.Enable(GL_DEPTH_TEST);
        gl.DepthMask(GL_TRUE);
        gl.Disable(GL_BLEND);
        gl.BindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
        gl.Viewport(0, 0, 1024, 1024);
        for (const qvM44& m : shadowMatrices) {
            gl.Clear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
            gl.Uniform4fv(rows, 4, &m.m[0][0]);
            gl.DrawArrays(GL_TRIANGLES, 0, vertexCount);
        }
        gl.BindFramebuffer(GL_FRAMEBUFFER, sceneFbo);
        gl.Viewport(0, 0, kGpuWidth, kGpuHeight);
        gl.ClearColor(0.16f, 0.19f, 0.25f, 1.0f);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        gl.Uniform4fv(rows, 4, &sceneMatrix.m[0][0]);
        gl.DrawArrays(GL_TRIANGLES, 0, vertexCount);
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.BindVertexArray(0);
        gl.Finish();
    }
};

void BM_GpuShadowedFrame(benchmark::State& state)
{
    GpuScene& g = GpuScene::Get();
    if (!g.ok) return state.SkipWithError("needs an X display with OpenGL");
    for (auto _ : state) g.Frame();
}
BENCHMARK(BM_GpuShadowedFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GpuPlainProgram(benchmark::State& state)
{
    GpuScene& g = GpuScene::Get();
    if (!g.ok) return state.SkipWithError("needs an X display with OpenGL");
    for (auto _ : state) g.Plain();
    state.counters["triangles"] = double(g.vertexCount); // three passes of a third each
    // The engine's state cache does not know what the plain program changed.
    qv_StateCache_Invalidate();
}
BENCHMARK(BM_GpuPlainProgram)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
