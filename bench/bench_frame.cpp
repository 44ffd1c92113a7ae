// The frame pipeline's CPU paths against plain references: one ordinary viewport's render task
// over 1,000 captured lumps (world matrices, classification, capture into the lists, the
// blended sort, each item's draw reaching the fake device) against a raw replay of the device
// calls that frame makes; and the back-to-front stable merge sort of 10,000 blended items (keys
// recomputed in each comparison) against std::stable_sort on keys computed beforehand; and one
// frame of a sun's four split shadow maps over 2,000 lumps that cast and receive, with the crops
// on the job pool's workers against the same frame with every crop taken back by the main thread.
#include "engine/render/Display.h"
#include "engine/render/FakeGfxDevice.h"
#include "engine/render/RenderLock.h"
#include "engine/render/ShaderCache.h"
#include "engine/render/StateCache.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Frame.h"
#include "engine/scene/Lump.h"
#include "engine/scene/Model.h"
#include "engine/scene/SceneCapture.h"
#include "engine/scene/ShadowTasks.h"
#include "engine/scene/World.h"

#include <benchmark/benchmark.h>

#include <algorithm>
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
        static_cast<qvCaptureLists*>(capture)->lists[listIndex].push_back(qvCaptureItem{lump, nullptr, nullptr, nullptr, classification});
        return 0;
    }
    void Draw(uintptr_t, uintptr_t, uintptr_t) override { qv_StateCache_Draw(4, 0, 2); }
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
        std::mt19937 random(7);
        std::uniform_real_distribution<float> at(-40, 40);
        for (int i = 0; i < 1000; ++i) {
            auto* object = new Drawn(i % 4 == 0 ? 2 : 0);
            Lump* l = qv_Lump_CreateWithObject("item", object);
            object->Release();
            l->matrix.P = {at(random), at(random), at(random) + 60};
            qv_Lump_AttachLast(l, viewport->scene);
        }
    }
};

void BM_FrameRenderTask(benchmark::State& state)
{
    static FrameScene scene;
    for (auto _ : state) {
        qv_Viewport_QueueOrdinaryJob(scene.viewport);
        qv_Jobs_RunPending();
    }
}
BENCHMARK(BM_FrameRenderTask)->Unit(benchmark::kMicrosecond);

void BM_FrameRawReplay(benchmark::State& state)
{
    static FrameScene scene;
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

} // namespace

BENCHMARK_MAIN();
