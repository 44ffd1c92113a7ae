// Menu parts against plain references:
// - 50 animation players playing our "spinner" (a bar turning a quarter turn, then resting), a
//   16 ms frame each, looped, against the same rotation transitions started directly on 50
//   graphics; both count the object blocks a frame allocates.
// - 200 nine-slice frames drawn by their parts into a counting sink against the same 200 shapes
//   of 16 vertices worked out and handed to the sink directly each frame.
// - A frame of a menu holding one model part (a card-sized box with its own light, the part
//   filling a 256x256 picture) drawn through the renderer's menu seam into the 2-D queue, against
//   the same box and light drawn by a 256x256 viewport of its own with the camera the part works
//   out (field of view 45 at 2.5 units): each frame clears its picture (colour and depth), draws and waits for the
//   device (glFinish), on the OpenGL device (needs an X display: run under xvfb-run).
#include "bench/BenchGL.h"
#include "engine/data/FileSystem.h"
#include "engine/render/Draw2D.h"
#include "engine/render/Image.h"
#include "engine/render/Material.h"
#include "engine/render/RenderPass.h"
#include "engine/render/RenderTargets.h"
#include "engine/render/StateCache.h"
#include "engine/render/Viewport.h"
#include "engine/scene/Camera.h"
#include "engine/scene/FormMesh.h"
#include "engine/scene/Frame.h"
#include "engine/scene/Light.h"
#include "engine/scene/Lump.h"
#include "engine/scene/Model.h"
#include "engine/scene/SceneMaterials.h"
#include "engine/scene/World.h"
#include "engine/system/Memory.h"
#include "engine/system/Thread.h"
#include "menu/draw/LubeImageRegistry.h"
#include "menu/draw/MenuDraw.h"
#include "menu/motion/AnimationDataManager.h"
#include "menu/parts/LubeMIPAnimationPlayer.h"
#include "menu/parts/LubeMIPFrame.h"
#include "menu/parts/LubeMIPGraphic.h"
#include "menu/parts/LubeMIPModel.h"
#include "tests/menu/MenuPartFrame.h"

#include <benchmark/benchmark.h>

#include <algorithm>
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

// The reference: the same quarter turn started on 50 graphics and started again after the
// spinner's rest, counted by hand. The spinner's first wait runs alongside the turn and its second
// is the rest, so a turn starts every second as in the player, and both step the same number of
// transitions a frame.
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
            if ((rest[size_t(i)] += 16) < 500) continue;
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

// The reference: the same 200 shapes queued directly. Each frame works out every shape's 16
// corners from its place and size, its borders from the tile and the image's size, and its
// texture stops, as a caller that draws nine-slice frames itself would; what it skips is the
// part walk (draw states, transforms, the image look-up). Handing grids worked out once would
// time a copy, not a draw.
void BM_FrameGridsDirect(benchmark::State& state)
{
    CountingDraw sink;
    struct Placed {
        float x, y, w, h;
    };
    std::vector<Placed> frames(kFrames);
    for (int i = 0; i < kFrames; ++i) frames[size_t(i)] = {float(i % 10) * 128, float(i / 10) * 36, 120, 40};
    const float imageW = 64, imageH = 64, tile = 16;
    qvImage* image = nullptr;
    benchmark::DoNotOptimize(image);
    for (auto _ : state) {
        for (const Placed& f : frames) {
            MenuGridDraw g;
            const float left = std::min(imageW / 2, tile), right = std::min(imageW / 2, tile);
            const float top = std::min(imageH / 2, tile), bottom = std::min(imageH / 2, tile);
            const float xs[4] = {0, left, f.w - right, f.w}, ys[4] = {0, top, f.h - bottom, f.h};
            const float us[4] = {0, tile / imageW, 1 - tile / imageW, 1};
            const float vs[4] = {0, tile / imageH, 1 - tile / imageH, 1};
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c) {
                    g.points[r * 4 + c] = {f.x + xs[c], f.y + ys[r]};
                    g.uvs[r * 4 + c] = {us[c], vs[r]};
                    g.colours[r * 4 + c] = 0xFFFFFFFFu;
                }
            g.image = image;
            sink.Grid(g);
        }
    }
    state.counters["grids_per_frame"] = double(sink.grids) / double(state.iterations());
}
BENCHMARK(BM_FrameGridsDirect);

// ---- the model part ------------------------------------------------------------------------------

constexpr int kPicture = 256;

bench::GLWindow* Display()
{
    return bench::SharedDisplay("bench_menu_parts", [] {
        qv_Scene_UseRenderMaterials();
    });
}

// The card-sized box both sides draw: one lump holding a coloured, lit model.
struct CardBox {
    Material* material = nullptr;
    Lump* lump = nullptr;
    CardBox()
    {
        material = new Material("bench card", 0xFFB04030u);
        material->drawFlags |= QV_MDF_DOUBLE_SIDED;
        qv_Material_Rebuild(material, QV_MATERIAL_REBUILD_ALL);
        lump = qv_Lump_New("bench card");
        if (Model* model = qv_FormMesh_HalfSpaceDefault(0.63f, 0.88f)) {
            qv_Model_ReplaceMaterial(model, material, nullptr);
            qv_Lump_SetObject(lump, model);
            model->Release();
        }
    }
    ~CardBox()
    {
        qv_Lump_Destroy(lump);
        qv_Material_Release(material);
    }
};

// Pixels of the picture that are not the background: the box was drawn when there are many.
double BoxPixels(qvImage* image)
{
    if (!image || qv_LockImgMap(image, -1, true) != 0) return 0;
    const uint32_t background = *reinterpret_cast<const uint32_t*>(image->pixels) & 0xFFFFFFu;
    int count = 0;
    for (int y = 0; y < kPicture; ++y)
        for (int x = 0; x < kPicture; ++x)
            count += (reinterpret_cast<const uint32_t*>(image->pixels + y * image->pitch)[x] & 0xFFFFFFu) != background;
    qv_Image_Unlock(image, -1);
    return count;
}

qvViewport* PictureViewport(qvWorld* world)
{
    qvViewport* viewport = qv_Viewport_Create(0, kPicture, kPicture);
    viewport->world = world;
    if (!qv_Viewport_CreateRenderTarget(viewport, kPicture, kPicture, QV_IMAGE_ARGB8888)) {
        qv_Viewport_Destroy(viewport);
        return nullptr;
    }
    viewport->ambientColour = 0xFF404040;
    qv_Viewport_SetClipPlanes(viewport, 0.5f, 100.0f);
    return viewport;
}

// The device's clears a frame, on both sides: the picture's own clear and any a lump draw adds.
void CountClears(benchmark::State& state, const QV::qvGfxCallCounts& before, const QV::qvGfxCallCounts& after)
{
    state.counters["clears"] = double(after[qvGfxCall::clear] - before[qvGfxCall::clear]) / double(state.iterations());
}

void BM_ModelPartInMenu(benchmark::State& state)
{
    bench::GLWindow* gl = Display();
    if (!gl) return state.SkipWithError("no OpenGL display");
    qvWorld* world = qv_World_Create("bench model part");
    qvViewport* viewport = PictureViewport(world);
    if (!viewport) return state.SkipWithError("no picture");
    {
        CardBox box;
        CLubeMenuItemPart root;
        auto* model = new CLubeMIPModel;
        root.AppendChild(model);
        model->position = {0, 0};
        model->size = {float(kPicture), float(kPicture)};
        model->SetLump(box.lump);
        qv_World_AddLights(world, model->LightLump());
        const float background[4] = {0.06f, 0.12f, 0.19f, 1.0f};
        const QV::qvGfxCallCounts before = gl->device->calls();
        for (auto _ : state) {
            menutest::DrawPartFrame(world, viewport, root, background);
            gl->gl.Finish();
        }
        CountClears(state, before, gl->device->calls());
        state.counters["box_pixels"] = BoxPixels(viewport->target);
    }
    qv_Viewport_Destroy(viewport);
}
BENCHMARK(BM_ModelPartInMenu)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ModelLumpInViewport(benchmark::State& state)
{
    bench::GLWindow* gl = Display();
    if (!gl) return state.SkipWithError("no OpenGL display");
    qvWorld* world = qv_World_Create("bench model viewport");
    qvViewport* viewport = PictureViewport(world);
    if (!viewport) return state.SkipWithError("no picture");
    viewport->clearColour = 0xFF0F1F30;
    // The picture is cleared (colour and depth) every frame, as the menu's frame clears its own.
    viewport->flags |= QV_VIEWPORT_CLEAR_COLOUR | QV_VIEWPORT_CLEAR_DEPTH;
    {
        CardBox box;
        Lump* root = qv_Lump_New("bench root");
        qv_Lump_AttachLast(box.lump, root);
        // The part's own light: white, directional, at (10, 10, -10).
        Lump* light = qv_Lump_New("bench light");
        light->matrix = qv_M34_Identity();
        light->matrix.P = qvV3{10, 10, -10};
        const float white[4] = {1, 1, 1, 1};
        if (auto* object = qv_Light_Create(nullptr, white, light, 1, CLubeMIPModel::LIGHT_INTENSITY, 0, 0, 0, 0, 0, 0, 0, 0, 0)) {
            qv_Lump_SetObject(light, object);
            object->Release();
        }
        qv_Lump_AttachLast(light, root);
        qv_World_AddLights(world, light);
        // The part's camera for a part filling the picture: field of view 45, 2.5 units back.
        Lump* camera = qv_Lump_CreateCamera(45.0f);
        camera->matrix = qv_M34_Identity();
        camera->matrix.P = qvV3{0, 0, -2.5f};
        qv_World_AddCameras(world, camera);
        viewport->scene = root;
        viewport->camera = camera;
        qv_Viewport_UpdateAspect(viewport);
        viewport->active = 1;
        const QV::qvGfxCallCounts before = gl->device->calls();
        for (auto _ : state) {
            qv_World_Prepare(world);
            if (!qv_Viewport_QueueImageJob(viewport)) {
                state.SkipWithError("the viewport's picture was not queued");
                break;
            }
            qv_Render_FinishWorld(world);
            qv_StateCache_ApplyOutputRecord(qv_Intern_OutputState({}), 0);
            qv_Display_EndScene();
            gl->gl.Finish();
        }
        CountClears(state, before, gl->device->calls());
        state.counters["box_pixels"] = BoxPixels(viewport->target);
        viewport->active = 0;
        viewport->scene = nullptr;
        viewport->camera = nullptr;
        qv_Lump_Detach(box.lump);
        qv_Lump_ReleaseLightShadowMaps(light);
        qv_Lump_Destroy(root);
        qv_World_RemoveCamera(world, camera);
        qv_Lump_Destroy(camera);
    }
    qv_Viewport_Destroy(viewport);
}
BENCHMARK(BM_ModelLumpInViewport)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();