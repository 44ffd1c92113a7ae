// The duel's table drawn on the screen: a mid-duel board of the 2-player table at 1280x720 on the
// OpenGL device (run under xvfb-run; Mesa's llvmpipe draws it), our art. Each side has 6 creatures
// and 5 lands on the battlefield and 7 cards in hand (the opponent's face down as the person sees
// them), and one spell stands on the stack. One frame is what the duel view's table costs: the
// board's scene update (each face placed from its model), the back buffer and depth cleared, the
// capture and draw of the board's lumps from seat 0's camera (opaque, secondary and blended
// lists), the present and glFinish, timed on the wall clock. The figures are the frame times'
// median, 90th percentile and worst over the benchmark's frames (after 10 unmeasured frames), and
// the device calls a frame: draws, and state changes (render and sampler states, textures,
// shaders, declarations, streams, indices, targets, viewports, scissors; the shader constants
// apart). The HUD's 2-D layer and the post chain are not in it (bench_hud and bench_screen time
// those).
#include "bench/BenchGL.h"
#include "game/gfx/DuelPresentation.h"
#include "game/gfx/board/BoardResources.h"
#include "game/gfx/board/BoardScene.h"
#include "game/gfx/board/CardFace.h"

#include "engine/render/Display.h"
#include "engine/render/Font.h"
#include "engine/render/GfxDevice.h"
#include "engine/render/RenderLock.h"
#include "engine/render/RenderTargets.h"
#include "engine/render/StateCache.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Lump.h"
#include "engine/scene/Model.h"
#include "engine/scene/SceneCapture.h"
#include "engine/scene/World.h"
#include "rules/duel/Object.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

const std::wstring RULES = L"Flying. When this creature enters the battlefield, you may draw a card. "
                           L"Whenever it deals combat damage to a player, that player discards a card.";

constexpr int WIDTH = 1280, HEIGHT = 720;

struct DuelScreen : bench::GLWindow {
    DuelScreen()
    {
        QV::qvPresentParams params;
        if (!OpenWindow("bench_duel_screen", params) || !UseDisplay(params)) {
            why = "no OpenGL display (run under xvfb-run)";
            return;
        }
        SDL_SetWindowSize(window, WIDTH, HEIGHT);
        params.width = WIDTH, params.height = HEIGHT;
        qv_Display_UseDevice(device.get(), params);
        device->Reset(params);
        qv_Render_TakeBackBufferReferences();
        root = GFX::BoardArtRoot();
        if (!std::filesystem::is_directory(root))
            root = (std::filesystem::path(root).parent_path().parent_path() / "data_gfx").string();
        mounted = GFX::MountBoardArt(root, why);
        if (!mounted) return;
        presentation = std::make_unique<GFX::CDuelPresentation>(settings);
        faces = std::make_unique<GFX::CardFaces>(resources, settings, qv_Font_GetDefault());
        faces->rulesTextOf = [](const GFX::CCard&) { return RULES; };
        GFX::CCard::SetFaceBuilder(faces.get());
        const GFX::TableLayoutKind& layout = presentation->GetTableLayout().Get(GFX::TableLayout::LAYOUT_2P);
        scene = std::make_unique<GFX::BoardScene>(resources, layout);
        if (!scene->Load(why)) return;
        // Each seat: 6 creatures in the front row, 5 lands behind them, 7 in hand; one spell on
        // the stack between the seats.
        for (int32_t seat = 0; seat < 2; ++seat) {
            for (int32_t i = 0; i < 6; ++i)
                Add(1, seat, GFX::SeatPoint(layout, seat, -2.4f + 0.95f * float(i), 1.8f, 0.0f), "7037");
            for (int32_t i = 0; i < 5; ++i)
                Add(1, seat, GFX::SeatPoint(layout, seat, -2.0f + 0.95f * float(i), 0.6f, 0.0f), "0037");
            for (int32_t i = 0; i < 7; ++i)
                Add(5, seat, GFX::SeatPoint(layout, seat, -2.7f + 0.9f * float(i), -1.0f, 0.0f), "7037");
        }
        Add(6, 0, GFX::SeatPoint(layout, 0, 0.0f, 3.2f, 0.4f), "7037");
        scene->Update(*presentation);
        world = qv_World_GetDefault();
        qv_Lump_Attach(scene->Root(), world->root);
        eye = scene->SeatCamera(0);
        camera = scene->SeatCameraObject(0);
        const float aspect = float(WIDTH) / float(HEIGHT);
        qv_Camera_SetAspect(camera, aspect);
        qv_Camera_GetViewProjectionForAspect(camera, viewProjection, aspect);
        qv_M34_InvertOrthonormalInto(eye->worldMatrix, view);
        ok = true;
    }
    ~DuelScreen()
    {
        if (scene) {
            qv_Lump_Detach(scene->Root());
            scene->DetachCards(*presentation);
        }
        models.clear();
        objects.clear();
        GFX::CCard::SetFaceBuilder(nullptr);
        faces.reset();
        scene.reset();
        presentation.reset();
        resources.ReleaseAll();
        if (mounted) GFX::UnmountBoardArt(root);
        qv_Model_FreeAll();
    }
    void Add(int32_t zone, int32_t seat, const qvV3& at, const char* art)
    {
        auto object = std::make_unique<VOR::CObject>(nullptr, nullptr, nullptr, VOR::ObjectId(objects.size() + 1), true, 0, false);
        object->SetSnapshotZone(zone);
        std::unique_ptr<VOR::ICardModel> model = presentation->MakeCardModel(*object);
        auto* card = dynamic_cast<GFX::CCard*>(model.get());
        card->BuildFrameName();
        card->SetupLumps({std::string("\\Art_Assets\\illustrations\\") + art, "\\Art_Assets\\illustrations\\0037"});
        card->SetVisible();
        card->placements[GFX::CCard::TABLE_PLACEMENT] = {0, true, seat, nullptr};
        card->MoveTo(at, 0.0f);
        card->FinishMoveTransitions();
        objects.push_back(std::move(object));
        models.push_back(std::move(model));
    }
    // One whole frame of the table on the screen.
    void Frame()
    {
        scene->Update(*presentation);
        ++stamp;
        device->BeginScene();
        device->Clear(QV::CLEAR_TARGET | QV::CLEAR_ZBUFFER, 0xff203040u, 1.0f, 0);
        QV::FrontToBackSorter front(eye->worldMatrix.P);
        QV::BackToFrontSorter back(eye->worldMatrix.P);
        QV::SceneCapture capture(&front, &back, &viewProjection.m[0][0], view, eye, world, stamp);
        qv_Capture_BuildFrustum(&viewProjection.m[0][0], capture.frustum);
        qv_Capture_Walk(capture, scene->Root());
        capture.DrawItems(nullptr);
        capture.DrawSecondaryItems();
        capture.DrawBlendedItems();
        items = capture.lists[0].size() + capture.lists[1].size() + capture.lists[2].size();
        device->EndScene();
        device->Present();
        gl.Finish();
    }
    static uint64_t StateChanges(const QV::qvGfxCallCounts& c)
    {
        using K = QV::qvGfxCall;
        uint64_t n = 0;
        for (K kind : {K::renderState, K::samplerState, K::texture, K::vertexShader, K::pixelShader, K::declaration, K::fvf,
                       K::streamSource, K::indices, K::renderTarget, K::depthSurface, K::viewport, K::scissor})
            n += c[kind];
        return n;
    }

    std::string root, why;
    bool mounted = false, ok = false;
    GFX::BoardResources resources;
    GFX::GfxSettings settings{&resources};
    std::unique_ptr<GFX::CDuelPresentation> presentation;
    std::unique_ptr<GFX::CardFaces> faces;
    std::unique_ptr<GFX::BoardScene> scene;
    std::vector<std::unique_ptr<VOR::CObject>> objects;
    std::vector<std::unique_ptr<VOR::ICardModel>> models;
    qvWorld* world = nullptr;
    QV::Lump* eye = nullptr;
    QV::Camera* camera = nullptr;
    qvM44 viewProjection = {};
    qvM34 view = qv_M34_Identity();
    uint32_t stamp = 100;
    size_t items = 0;
};

// The program's one window and table, made by the first case (a second GL window in the same
// process is not what the program does either); left to the process's end.
DuelScreen& Screen()
{
    static DuelScreen* screen = new DuelScreen;
    return *screen;
}

void BM_MidDuelTableFrame(benchmark::State& state)
{
    DuelScreen& screen = Screen();
    if (!screen.ok) {
        state.SkipWithError(screen.why.c_str());
        return;
    }
    for (int i = 0; i < 10; ++i)
        screen.Frame();
    std::vector<double> ms;
    uint64_t draws = 0, changes = 0, constants = 0;
    for (auto _ : state) {
        screen.device->ResetCallCounts();
        const auto start = std::chrono::steady_clock::now();
        screen.Frame();
        const auto end = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        const QV::qvGfxCallCounts& calls = screen.device->calls();
        draws += calls[QV::qvGfxCall::draw];
        changes += DuelScreen::StateChanges(calls);
        constants += calls[QV::qvGfxCall::vsConstants] + calls[QV::qvGfxCall::psConstants] + calls[QV::qvGfxCall::psBools];
    }
    std::sort(ms.begin(), ms.end());
    const double frames = double(ms.size());
    auto at = [&](double q) { return ms[std::min(ms.size() - 1, size_t(q * double(ms.size() - 1) + 0.5))]; };
    state.counters["median_ms"] = at(0.5);
    state.counters["p90_ms"] = at(0.9);
    state.counters["worst_ms"] = ms.back();
    state.counters["draws_per_frame"] = double(draws) / frames;
    state.counters["state_changes_per_frame"] = double(changes) / frames;
    state.counters["constant_sets_per_frame"] = double(constants) / frames;
    state.counters["items"] = double(screen.items);
    state.counters["cards"] = double(screen.objects.size());
}
BENCHMARK(BM_MidDuelTableFrame)->Iterations(300)->Unit(benchmark::kMillisecond);

// The anchor: the same window's frame with nothing on the table - the clear, the present and
// glFinish at 1280x720, the floor every frame of the screen pays.
void BM_EmptyScreenFrame(benchmark::State& state)
{
    DuelScreen& screen = Screen();
    if (!screen.ok) {
        state.SkipWithError(screen.why.c_str());
        return;
    }
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        screen.device->BeginScene();
        screen.device->Clear(QV::CLEAR_TARGET | QV::CLEAR_ZBUFFER, 0xff203040u, 1.0f, 0);
        screen.device->EndScene();
        screen.device->Present();
        screen.gl.Finish();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p90_ms"] = ms[std::min(ms.size() - 1, size_t(0.9 * double(ms.size() - 1) + 0.5))];
    state.counters["worst_ms"] = ms.back();
}
BENCHMARK(BM_EmptyScreenFrame)->Iterations(300)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
