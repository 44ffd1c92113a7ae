// The board's scene. Table frame: 60 battlefield cards and three hands of 10 on the 2-player
// table (our art, faces built once), one frame of the CPU side as the duel view runs it - the
// board's scene update (each face placed from its model) and the capture and draw of the board's
// lumps from seat 0's camera - against the capture and draw of the same lumps left where they
// are, with no card logic; the heap allocations of the scene's update are counted per frame.
// Face build: CardFaces laying out a card's rules text afresh
// (CCard::BuildRulesText(true): a six-line text wrapped to the rules box, one text model a line,
// placed in the text window) against the text layer laying out and emitting the same string as
// one text model (qv_Font_CreateTextModel, wrapped by its own newlines) and releasing it. The
// engine's built-in font on the device without a GPU; the card's other parts are built once.
#include "game/gfx/DuelPresentation.h"
#include "game/gfx/board/BoardResources.h"
#include "game/gfx/board/BoardScene.h"
#include "game/gfx/board/CardFace.h"

#include "engine/dynamics/Startup.h"
#include "engine/render/FakeGfxDevice.h"
#include "engine/render/Font.h"
#include "engine/render/RenderLock.h"
#include "engine/render/StateCache.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Lump.h"
#include "engine/scene/Model.h"
#include "engine/scene/SceneCapture.h"
#include "engine/scene/TextModel.h"
#include "engine/scene/World.h"
#include "engine/system/Memory.h"
#include "rules/duel/Object.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Six lines in the rules box.
const std::wstring RULES = L"Flying. When this creature enters the battlefield, return target card from your "
                           L"graveyard to your hand. At the beginning of your upkeep, each opponent loses one life "
                           L"for each creature you control with a counter on it.";

struct FaceBench {
    FaceBench()
    {
        qv_RenderLock_Create();
        qv_Gfx_SetDevice(&device);
        presentation = std::make_unique<GFX::CDuelPresentation>(settings);
        faces = std::make_unique<GFX::CardFaces>(resources, settings, qv_Font_GetDefault());
        faces->rulesTextOf = [](const GFX::CCard&) { return RULES; };
        GFX::CCard::SetFaceBuilder(faces.get());
        object = std::make_unique<VOR::CObject>(nullptr, nullptr, nullptr, 1, true, 0, false);
        object->SetSnapshotZone(1);
        model = presentation->MakeCardModel(*object);
        card = dynamic_cast<GFX::CCard*>(model.get());
        card->SetupLumps({"", ""});
    }
    ~FaceBench()
    {
        model.reset();
        GFX::CCard::SetFaceBuilder(nullptr);
        faces.reset();
        presentation.reset();
        qv_Model_FreeAll();
        qv_Gfx_SetDevice(nullptr);
    }
    QV::FakeGfxDevice device;
    GFX::BoardResources resources;
    GFX::GfxSettings settings{&resources};
    std::unique_ptr<GFX::CDuelPresentation> presentation;
    std::unique_ptr<GFX::CardFaces> faces;
    std::unique_ptr<VOR::CObject> object;
    std::unique_ptr<VOR::ICardModel> model;
    GFX::CCard* card = nullptr;
};

void BM_FaceBuildRulesText(benchmark::State& state)
{
    FaceBench bench;
    for (auto _ : state)
        bench.card->BuildRulesText(true);
    state.counters["lines"] = double(bench.card->face->lines.size());
}
BENCHMARK(BM_FaceBuildRulesText)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_TextModelOfTheSameString(benchmark::State& state)
{
    FaceBench bench;
    // The same six lines, broken where the face broke them.
    std::wstring text;
    for (const std::wstring& line : bench.card->face->lines)
        text += (text.empty() ? L"" : L"\n") + line;
    const float pixel = bench.card->face->pixel;
    for (auto _ : state) {
        QV::Model* model = qv_Font_CreateTextModel(text, qv_Font_GetDefault(), 0, 1.0f / pixel, 1.0f / pixel, 0.0f,
                                                   "rules");
        benchmark::DoNotOptimize(model);
        if (model != nullptr)
            model->Release();
    }
}
BENCHMARK(BM_TextModelOfTheSameString)->Repetitions(3)->ReportAggregatesOnly(true);

// The table of a large board: 90 card models with their faces on the 2-player table.
struct TableBench {
    static constexpr int BATTLEFIELD = 60, HANDS = 3, HAND = 10;
    TableBench()
    {
        qv_RenderLock_Create();
        qv_Gfx_SetDevice(&device);
        // data_gfx is beside the program, one folder up from the benchmarks'.
        root = GFX::BoardArtRoot();
        if (!std::filesystem::is_directory(root))
            root = (std::filesystem::path(root).parent_path().parent_path() / "data_gfx").string();
        qv_Dyn_InstallSceneReaders(); // the table's scene carries a collision tree, read as the program reads it
        ok = GFX::MountBoardArt(root, why);
        if (!ok)
            return;
        presentation = std::make_unique<GFX::CDuelPresentation>(settings);
        faces = std::make_unique<GFX::CardFaces>(resources, settings, qv_Font_GetDefault());
        faces->rulesTextOf = [](const GFX::CCard&) { return RULES; };
        GFX::CCard::SetFaceBuilder(faces.get());
        const GFX::TableLayoutKind& layout = presentation->GetTableLayout().Get(GFX::TableLayout::LAYOUT_2P);
        scene = std::make_unique<GFX::BoardScene>(resources, layout);
        ok = scene->Load(why);
        if (!ok)
            return;
        for (int i = 0; i < BATTLEFIELD + HANDS * HAND; ++i) {
            const bool hand = i >= BATTLEFIELD;
            auto object = std::make_unique<VOR::CObject>(nullptr, nullptr, nullptr, VOR::ObjectId(i + 1), true, 0, false);
            object->SetSnapshotZone(hand ? 5 : 1);
            std::unique_ptr<VOR::ICardModel> model = presentation->MakeCardModel(*object);
            auto* card = dynamic_cast<GFX::CCard*>(model.get());
            card->BuildFrameName();
            card->SetupLumps({"\\Art_Assets\\illustrations\\7037", "\\Art_Assets\\illustrations\\0037"});
            card->SetVisible();
            const int32_t seat = hand ? (i - BATTLEFIELD) / HAND % 2 : i % 2;
            const int32_t slot = hand ? (i - BATTLEFIELD) % HAND : (i / 2) % 10;
            const float row = hand ? -1.0f : float((i / 20) % 3) * 1.1f + 0.6f;
            card->placements[GFX::CCard::TABLE_PLACEMENT] = {hand ? 5 : 1, true, seat, nullptr};
            card->MoveTo(GFX::SeatPoint(layout, seat, -4.0f + 0.8f * float(slot), row, 0.0f), 0.0f);
            card->FinishMoveTransitions();
            objects.push_back(std::move(object));
            models.push_back(std::move(model));
        }
        scene->Update(*presentation); // every face hung and placed
        world = qv_World_GetDefault();
        qv_Lump_Attach(scene->Root(), world->root);
        eye = scene->SeatCamera(0);
        camera = scene->SeatCameraObject(0);
        qv_Camera_SetAspect(camera, 16.0f / 9.0f);
        qv_Camera_GetViewProjectionForAspect(camera, viewProjection, 16.0f / 9.0f);
        qv_M34_InvertOrthonormalInto(eye->worldMatrix, view);
    }
    ~TableBench()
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
        if (ok || !root.empty())
            GFX::UnmountBoardArt(root);
        qv_Model_FreeAll();
        qv_Gfx_SetDevice(nullptr);
    }
    // The capture and draw of the board's lumps from seat 0, as a viewport's render task does.
    size_t CaptureAndDraw()
    {
        ++stamp;
        QV::FrontToBackSorter front(eye->worldMatrix.P);
        QV::BackToFrontSorter back(eye->worldMatrix.P);
        QV::SceneCapture capture(&front, &back, &viewProjection.m[0][0], view, eye, world, stamp);
        qv_Capture_BuildFrustum(&viewProjection.m[0][0], capture.frustum);
        qv_Capture_Walk(capture, scene->Root());
        capture.DrawItems(nullptr);
        capture.DrawSecondaryItems();
        capture.DrawBlendedItems();
        return capture.lists[0].size() + capture.lists[1].size() + capture.lists[2].size();
    }
    QV::FakeGfxDevice device;
    std::string root, why;
    bool ok = false;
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
};

void BM_TableFrame(benchmark::State& state)
{
    TableBench bench;
    if (!bench.ok) {
        state.SkipWithError(bench.why.c_str());
        return;
    }
    int64_t updateAllocations = 0, frames = 0;
    size_t drawn = 0;
    for (auto _ : state) {
        const uint64_t before = qv_Mem_ThreadNewCount();
        bench.scene->Update(*bench.presentation);
        updateAllocations += int64_t(qv_Mem_ThreadNewCount() - before);
        drawn = bench.CaptureAndDraw();
        ++frames;
    }
    state.counters["items"] = double(drawn);
    state.counters["update_allocations_per_frame"] = frames > 0 ? double(updateAllocations) / double(frames) : 0.0;
}
BENCHMARK(BM_TableFrame)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_TableLumpsStatic(benchmark::State& state)
{
    TableBench bench;
    if (!bench.ok) {
        state.SkipWithError(bench.why.c_str());
        return;
    }
    size_t drawn = 0;
    for (auto _ : state)
        drawn = bench.CaptureAndDraw();
    state.counters["items"] = double(drawn);
}
BENCHMARK(BM_TableLumpsStatic)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
