// Menu parts against plain references:
// - 50 animation players playing our "spinner" (a bar turning a quarter turn, then resting), a
//   16 ms frame each, looped, against the same rotation transitions started directly on 50
//   graphics; both count the object blocks a frame allocates.
// - 200 nine-slice frames drawn by their parts into a counting sink against the same 200 grids
//   of 16 vertices handed to the sink directly.
#include "engine/data/FileSystem.h"
#include "engine/render/Image.h"
#include "engine/system/Memory.h"
#include "engine/system/Thread.h"
#include "menu/AnimationDataManager.h"
#include "menu/LubeImageRegistry.h"
#include "menu/LubeMIPAnimationPlayer.h"
#include "menu/LubeMIPFrame.h"
#include "menu/LubeMIPGraphic.h"
#include "menu/MenuDraw.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace QV;

constexpr int kPlayers = 50;
constexpr int kFrames = 200;

class CountingDraw final : public IMenuDraw {
public:
    void ImageQuad(const MenuImageQuad& quad) override { benchmark::DoNotOptimize(quad.colour); }
    void Line(const qvV2&, const qvV2&, uint32_t) override {}
    void Shape(const qvV2*, int, uint32_t, int32_t) override {}
    void VertexList(const qvV2*, const qvV2*, int, uint32_t, int32_t, qvImage*) override {}
    int Bar(const MenuBarDraw&) override { return 0; }
    void Grid(const MenuGridDraw& grid) override
    {
        ++grids;
        benchmark::DoNotOptimize(grid.points[15].x);
    }
    void Particles(qvParticleEmitter&, const float*, int) override {}
    void LumpModel(const MenuLumpDraw&) override {}
    void TextRun(const std::wstring&, const qvV2&, uint32_t) override {}
    qvV2 Text(const MenuTextDraw&) override { return qvV2{0, 0}; }
    bool DisplaySize(float& w, float& h) const override
    {
        w = 1280, h = 720;
        return true;
    }
    size_t grids = 0;
};

std::string AnimationFolder() { return std::string(BRANNOC_SOURCE_DIR) + "/data/Menus/Animations"; }

void BM_SpinnerPlayers(benchmark::State& state)
{
    qv_Thread_RecordMainThread();
    qv_FileSystem_MountFolder(AnimationFolder(), "#LUBE_ANIMATION", 0);
    LubeAnimationDataManager::Acquire();
    {
        CLubeMenuItemPart root;
        std::vector<CLubeMIPLubeAnimationPlayer*> players;
        for (int i = 0; i < kPlayers; ++i) {
            auto* p = new CLubeMIPLubeAnimationPlayer;
            p->Load("spinner");
            p->Play("default", -1);
            root.AppendChild(p);
            players.push_back(p);
        }
        uint64_t news = 0, frames = 0;
        for (auto _ : state) {
            const uint64_t before = qv_Mem_ThreadNewCount();
            root.Update(16);
            news += qv_Mem_ThreadNewCount() - before;
            ++frames;
        }
        state.counters["allocations_per_frame"] = double(news) / double(frames ? frames : 1);
    }
    LubeAnimationDataManager::Unacquire();
    qv_FileSystem_UnmountFolder(AnimationFolder());
}
BENCHMARK(BM_SpinnerPlayers);

// The reference: the same quarter turn started on 50 graphics and started again when it ends,
// with the half-second rest counted by hand.
void BM_SpinnerDirect(benchmark::State& state)
{
    qv_Thread_RecordMainThread();
    CLubeMenuItemPart root;
    std::vector<CLubeMIPGraphic*> bars;
    std::vector<int> rest(kPlayers, 0);
    for (int i = 0; i < kPlayers; ++i) {
        auto* g = new CLubeMIPGraphic;
        g->size = {96, 24};
        root.AppendChild(g);
        g->AddTransition(&g->rotation, 500, 90, LUBE_TRANSITION_LINEAR);
        bars.push_back(g);
    }
    uint64_t news = 0, frames = 0;
    for (auto _ : state) {
        const uint64_t before = qv_Mem_ThreadNewCount();
        root.Update(16);
        for (int i = 0; i < kPlayers; ++i) {
            CLubeMIPGraphic* g = bars[size_t(i)];
            if (g->IsTransitioning(&g->rotation)) continue;
            if ((rest[size_t(i)] += 16) < 1000) continue;
            rest[size_t(i)] = 0;
            g->rotation = 0;
            g->AddTransition(&g->rotation, 500, 90, LUBE_TRANSITION_LINEAR);
        }
        news += qv_Mem_ThreadNewCount() - before;
        ++frames;
    }
    state.counters["allocations_per_frame"] = double(news) / double(frames ? frames : 1);
}
BENCHMARK(BM_SpinnerDirect);

qvImage* BoxLoader(const char* name)
{
    qvImage* image = qv_Image_NewRecord(name);
    image->width = 64;
    image->height = 64;
    return image;
}

void BM_FrameParts(benchmark::State& state)
{
    qv_Thread_RecordMainThread();
    qv_Image_SetNameLoader(&BoxLoader);
    LubeImageRegistry::Acquire();
    CountingDraw sink;
    qv_MenuDraw_Set(&sink);
    {
        CLubeMenuItemPart root;
        for (int i = 0; i < kFrames; ++i) {
            auto* f = new CLubeMIPFrame;
            f->SetFill("box_panel");
            const float tile = 16;
            f->SetTileSize(&tile, 1);
            f->size = {120, 40};
            f->position = {float(i % 10) * 128, float(i / 10) * 36};
            root.AppendChild(f);
        }
        for (auto _ : state) root.RenderAsRoot(DrawState{});
        state.counters["grids_per_frame"] = double(sink.grids) / double(state.iterations());
    }
    qv_MenuDraw_Set(nullptr);
    LubeImageRegistry::Unacquire();
    qv_Image_SetNameLoader(nullptr);
}
BENCHMARK(BM_FrameParts);

// The reference: the same 200 grids, worked out once, handed to the sink every frame.
void BM_FrameGridsDirect(benchmark::State& state)
{
    CountingDraw sink;
    std::vector<MenuGridDraw> grids(kFrames);
    for (int i = 0; i < kFrames; ++i) {
        const float x0 = float(i % 10) * 128, y0 = float(i / 10) * 36;
        const float xs[4] = {0, 16, 104, 120}, ys[4] = {0, 16, 24, 40}, st[4] = {0, 0.25f, 0.75f, 1};
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                grids[size_t(i)].points[r * 4 + c] = {x0 + xs[c], y0 + ys[r]};
                grids[size_t(i)].uvs[r * 4 + c] = {st[c], st[r]};
                grids[size_t(i)].colours[r * 4 + c] = 0xFFFFFFFFu;
            }
    }
    for (auto _ : state)
        for (const MenuGridDraw& g : grids) sink.Grid(g);
    state.counters["grids_per_frame"] = double(sink.grids) / double(state.iterations());
}
BENCHMARK(BM_FrameGridsDirect);

} // namespace

BENCHMARK_MAIN();
