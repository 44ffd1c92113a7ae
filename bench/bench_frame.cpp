// The frame pipeline's CPU paths against plain references: one ordinary viewport's render task
// over 1,000 captured lumps (world matrices, classification, capture into the lists, the
// blended sort, each item's draw reaching the fake device) against a raw replay of the device
// calls that frame makes; and the back-to-front stable merge sort of 10,000 blended items (keys
// recomputed in each comparison) against std::stable_sort on keys computed beforehand.
#include "engine/render/Display.h"
#include "engine/render/FakeGfxDevice.h"
#include "engine/render/RenderLock.h"
#include "engine/render/ShaderCache.h"
#include "engine/render/StateCache.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Frame.h"
#include "engine/scene/Lump.h"
#include "engine/scene/SceneCapture.h"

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

} // namespace

BENCHMARK_MAIN();
