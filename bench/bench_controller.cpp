// The player controller's navigation: one reticule move over 100 table entities (the control
// turned by the seat's angle, every entity scored, the aim kept), against a loop scoring the
// same entities with the same formula and nothing else. Angles 0 (axis kind 0) and 60 (the
// diagonal score). The mouse pointer's frame: MousePointer::Update over 150 hot spots (none
// under the cursor) and three fanned rows, the cursor moving every frame, against the same
// hot-spot search and fan-slot searches called bare. The pointer over a scene: MousePointer::Update
// through ScenePickSources over 150 hot spots and a board of 150 card lumps of 10 quads each
// (1,650 lumps under the root, the cursor moving over the cards every frame), against the
// scene's own ray cast from the same pixel over the same root. The controller's frame:
// PlayerController::Update for two seats served from input slots 0 and 1 (their reticules on
// battlefield cards of their own, the focus on the table, no key pressed) over a presented duel
// of our decks with 30 permanents a side, against the rules' own CDuel::Update of the same duel
// (the goal: at most half of it); the allocations a steady frame makes are counted.
#include "game/gfx/DuelPresentation.h"
#include "game/gfx/board/Card.h"
#include "game/gfx/board/FocusHandOver.h"
#include "game/gfx/board/Reticule.h"
#include "game/gfx/board/TableView.h"
#include "game/gfx/controller/DuelControllerHooks.h"
#include "game/gfx/controller/MousePointer.h"
#include "game/gfx/controller/PlayerController.h"
#include "game/gfx/controller/ReticuleNavigation.h"
#include "game/gfx/controller/ScenePickSources.h"
#include "game/gfx/settings/GfxSettings.h"
#include "game/gfx/settings/Hotspots.h"

#include "engine/render/Viewport.h"
#include "engine/scene/Camera.h"
#include "engine/scene/FormMesh.h"
#include "engine/scene/Frame.h"
#include "engine/scene/Lump.h"
#include "engine/scene/Model.h"

#include "engine/system/Memory.h"
#include "rules/duel/Duel.h"
#include "rules/duel/HeadlessGame.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/ScriptSystem.h"
#include "rules/duel/ZoneContainers.h"

#include "bench/BenchHeadless.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

std::vector<GFX::NavigationCandidate> Table()
{
    std::vector<GFX::NavigationCandidate> table;
    for (int32_t row = 0; row < 10; ++row)
        for (int32_t column = 0; column < 10; ++column)
            table.push_back({float(column) * 1.3f - 6.0f, float(row) * -1.7f + 2.0f, column == 9, 0, -1});
    return table;
}

void NavigationMove(benchmark::State& state)
{
    const std::vector<GFX::NavigationCandidate> table = Table();
    GFX::NavigationRequest request;
    request.angleDegrees = float(state.range(0));
    request.control = GFX::Control::GAME_DOWN;
    for (auto _ : state) {
        GFX::NavigationAim aim;
        benchmark::DoNotOptimize(GFX::ChooseNavigationTarget(request, table, aim));
    }
}
BENCHMARK(NavigationMove)->Arg(0)->Arg(60);

// The reference: the same scores over the same points, the best kept, the direction turned per move.
void ScoringLoop(benchmark::State& state)
{
    const std::vector<GFX::NavigationCandidate> table = Table();
    float degrees = float(state.range(0));
    for (auto _ : state) {
        // The direction of the move, per move as the navigation turns it.
        benchmark::DoNotOptimize(degrees);
        const float angle = degrees * 3.14159265f / 180.0f;
        const float dirX = -std::sin(angle), dirZ = -std::cos(angle);
        float best = 1000.0f;
        int32_t chosen = -1;
        for (size_t i = 0; i < table.size(); ++i) {
            const float rx = table[i].x, rz = table[i].z;
            if (rx * dirX + rz * dirZ <= 0.0f) continue;
            const float cross = std::fabs(rx * dirZ - rz * dirX);
            const float along = std::sqrt(std::fmax(0.0f, rx * rx + rz * rz - cross * cross));
            const float score = (state.range(0) == 0 ? 10.0f : 2.0f) * cross + along;
            if (score < best) {
                best = score;
                chosen = int32_t(i);
            }
        }
        benchmark::DoNotOptimize(chosen);
    }
}
BENCHMARK(ScoringLoop)->Arg(0)->Arg(60);

// ---- the controller's frame ---------------------------------------------------------------------

// A seeded duel of our decks whose second frame puts 30 library permanents of each player onto
// the battlefield; in its tenth frame body runs once with the duel and its presentation.
void WithPresentedDuel(const std::function<void(VOR::CDuel&, GFX::CDuelPresentation&)>& body, benchmark::State& state)
{
    VOR::CHeadlessGame* game = bench::CoreGameOrSkip(state);
    if (game == nullptr) return;
    GFX::GfxSettings settings;
    GFX::CDuelPresentation presentation(settings);
    VOR::HeadlessGameOptions options = bench::ShortDuelOptions();
    options.presentation = &presentation;
    options.notices = &presentation;
    int64_t frame = 0;
    options.onFrame = [&](VOR::CDuel& duel) {
        if (++frame == 2) bench::DealFromLibraries(duel, 30, 0);
        presentation.Update(duel.GetServices().shell->GameClockSeconds());
        if (frame == 10) body(duel, presentation);
    };
    game->Run(options);
}

// Two seats served, each on the table with its reticule on a battlefield card of its own.
struct ServedSeats {
    GFX::DuelControllerHooks hooks;
    GFX::PlayerController controller;
    ServedSeats(VOR::CDuel& duel, GFX::TableView& table) : hooks(duel, &table), controller(hooks, &table)
    {
        hooks.ServeSeat(0, 0);
        hooks.ServeSeat(1, 1);
        controller.Setup(-1);
        for (VOR::CPlayer* player : duel.GetPlayers()) {
            GFX::FocusTable(table, *player);
            if (const std::vector<VOR::CObject*>* field = duel.GetDuelZone(VOR::ZONE_BATTLEFIELD))
                for (VOR::CObject* object : *field)
                    if (object->GetController() == player) {
                        table.GetReticule(player->GetSeatIndex() & 3).MoveTo(table.FindEntityForCard(*object), 0.0f);
                        break;
                    }
        }
    }
};

void ControllerFrame(benchmark::State& state)
{
    WithPresentedDuel(
        [&](VOR::CDuel& duel, GFX::CDuelPresentation& presentation) {
            ServedSeats seats(duel, presentation.Table());
            for (int warm = 0; warm < 3; ++warm) seats.controller.Update();
            const uint64_t before = qv_Mem_ThreadNewCount();
            for (auto _ : state) {
                seats.controller.Update();
                benchmark::DoNotOptimize(seats.controller.SentThisFrame().size());
            }
            state.counters["allocations"] =
                benchmark::Counter(double(qv_Mem_ThreadNewCount() - before), benchmark::Counter::kAvgIterations);
            int32_t shown = 0;
            for (int32_t seat = 0; seat < 2; ++seat) shown += presentation.Table().GetReticule(seat).Shown() ? 1 : 0;
            state.counters["reticules"] = double(shown);
        },
        state);
}
BENCHMARK(ControllerFrame)->Unit(benchmark::kMicrosecond);

// The reference: the rules' own frame of the same duel.
void DuelUpdateFrame(benchmark::State& state)
{
    WithPresentedDuel(
        [&](VOR::CDuel& duel, GFX::CDuelPresentation&) {
            for (auto _ : state) duel.Update();
        },
        state);
}
BENCHMARK(DuelUpdateFrame)->Unit(benchmark::kMicrosecond);

} // namespace

// 150 hot spots along the screen's top, and three rows of 7 cards across its lower half.
struct PickScene : GFX::IPickSources {
    GFX::HotspotRegistry spots;
    std::array<GFX::FanGeometry, 3> rows{};
    std::array<GFX::FanSlotCache, 3> caches{};
    PickScene()
    {
        for (int32_t i = 0; i < 150; ++i)
            spots.Register(i, float(i % 50) * 38.0f, float(i / 50) * 30.0f, 30.0f, 24.0f, 0, GFX::HOTSPOT_ALIGN_LEFT,
                           GFX::HOTSPOT_ALIGN_TOP, true, nullptr);
        for (size_t r = 0; r < rows.size(); ++r) {
            GFX::FanGeometry& fan = rows[r];
            fan.leftX = 400.0f;
            fan.rightX = 1500.0f;
            fan.outerLeftX = 340.0f;
            fan.outerRightX = 1560.0f;
            fan.leftY = fan.rightY = fan.outerLeftY = fan.outerRightY = 600.0f + 150.0f * float(r);
        }
    }
    const GFX::Hotspot* HotspotAt(float x, float y) override { return spots.FindAt(x, y); }
    VOR::CObject* RowCardAt(float x, float y) override
    {
        for (size_t r = 0; r < rows.size(); ++r)
            if (GFX::FanSlot(rows[r], 3, 7, true, x, y, &caches[r]) >= 0) return nullptr; // a slot; no card model here
        return nullptr;
    }
};

void PointerFrame(benchmark::State& state)
{
    PickScene scene;
    GFX::MousePointer pointer;
    pointer.hasPlayer = true;
    float x = 360.0f, now = 0.0f;
    for (auto _ : state) {
        x = x > 1500.0f ? 360.0f : x + 1.0f;
        now += 1.0f / 60.0f;
        benchmark::DoNotOptimize(pointer.Update({x, 900.0f, 0.0f}, now, false, scene));
    }
}
BENCHMARK(PointerFrame);

void BarePickSearches(benchmark::State& state)
{
    PickScene scene;
    float x = 360.0f;
    for (auto _ : state) {
        x = x > 1500.0f ? 360.0f : x + 1.0f;
        benchmark::DoNotOptimize(scene.spots.FindAt(x, 900.0f));
        int32_t slot = -1;
        for (size_t r = 0; r < scene.rows.size() && slot < 0; ++r)
            slot = GFX::FanSlot(scene.rows[r], 3, 7, true, x, 900.0f, &scene.caches[r]);
        benchmark::DoNotOptimize(slot);
    }
}
BENCHMARK(BarePickSearches);

// A board of 150 cards (10 by 15, each a "card" lump with 10 quads) under a camera looking down
// at it from 12 units, seen through a 1280 x 720 viewport; 150 hot spots along the top.
struct BoardOfLumps {
    GFX::GfxSettings settings;
    GFX::CDuelPresentation presentation{settings};
    QV::Lump* root = nullptr;
    QV::Lump* eye = nullptr;
    qvViewport* viewport = nullptr;
    size_t lumps = 0;
    BoardOfLumps()
    {
        root = qv_Lump_New("root");
        for (int32_t i = 0; i < 150; ++i) {
            QV::Lump* card = qv_Lump_New(GFX::CCard::LUMP_NAME);
            card->matrix.P = {float(i % 15) * 0.8f - 5.6f, 0.0f, float(i / 15) * 1.0f - 4.5f};
            for (int32_t q = 0; q < 10; ++q) {
                QV::Lump* quad = qv_Lump_New("quad");
                qv_Lump_SetObject(quad, qv_FormMesh_HalfSpaceDefault(0.6f - 0.04f * float(q), 0.85f - 0.05f * float(q)));
                quad->matrix.Y = {0.0f, 0.0f, 1.0f}; // flat on the board, facing up
                quad->matrix.Z = {0.0f, -1.0f, 0.0f};
                quad->matrix.P = {0.0f, 0.001f * float(q), 0.0f};
                qv_Lump_AttachLast(quad, card);
                ++lumps;
            }
            qv_Lump_AttachLast(card, root);
            ++lumps;
        }
        eye = qv_Lump_New("eye");
        QV::Camera* camera = qv_Camera_CreateObject(45.0f);
        qv_Lump_SetObject(eye, camera);
        // Looking straight down from 12 units above the board.
        eye->matrix.Y = {0.0f, 0.0f, 1.0f};
        eye->matrix.Z = {0.0f, -1.0f, 0.0f};
        eye->matrix.P = {0.0f, 12.0f, 0.0f};
        qv_Lump_AttachLast(eye, root);
        eye->worldMatrix = eye->matrix;
        viewport = qv_Viewport_Create(9, 1280, 720);
        viewport->camera = eye;
        viewport->scene = root;
        qv_Viewport_SetClipPlanes(viewport, 0.1f, 100.0f);
        qv_Viewport_UpdateAspect(viewport);
        for (int32_t i = 0; i < 150; ++i)
            settings.RegisterHotspot(i, float(i % 50) * 25.0f, float(i / 50) * 20.0f, 20.0f, 16.0f, 0, GFX::HOTSPOT_ALIGN_LEFT,
                                     GFX::HOTSPOT_ALIGN_TOP, true, nullptr);
    }
    ~BoardOfLumps()
    {
        qv_Viewport_Destroy(viewport);
        qv_Lump_Destroy(root);
    }
    // The cursor's path: across the board's middle, one pixel a frame.
    static float Next(float x) { return x > 1000.0f ? 280.0f : x + 1.0f; }
};

void PointerOverScene(benchmark::State& state)
{
    BoardOfLumps board;
    GFX::ScenePickSources sources(board.presentation, &board.settings);
    GFX::PickScene scene;
    scene.root = board.root;
    scene.viewport = board.viewport;
    sources.SetScene(scene);
    GFX::ScenePickSources::Seat seat;
    seat.seat = 0;
    GFX::MousePointer pointer;
    pointer.hasPlayer = true;
    float x = 280.0f, now = 0.0f;
    int64_t hits = 0;
    for (auto _ : state) {
        x = BoardOfLumps::Next(x);
        now += 1.0f / 60.0f;
        sources.BeginFrame(seat);
        benchmark::DoNotOptimize(pointer.Update({x, 400.0f, 0.0f}, now, false, sources));
        hits += sources.Cast(x, 400.0f, GFX::ScenePickSources::TABLE_MASK) != nullptr;
    }
    state.counters["lumps"] = double(board.lumps);
    state.counters["hit share"] = double(hits) / double(state.iterations());
}
BENCHMARK(PointerOverScene);

// The reference: the scene's ray cast from the same pixel over the same root.
void SceneRayCast(benchmark::State& state)
{
    BoardOfLumps board;
    float x = 280.0f;
    int64_t hits = 0;
    for (auto _ : state) {
        x = BoardOfLumps::Next(x);
        const float pixel[2] = {x, 400.0f};
        qvV3 through;
        qv_Viewport_ScreenToWorld(board.viewport, pixel, 1.0f, through);
        const qvV3 from = board.eye->worldMatrix.P;
        const qvLumpRay ray{from, {through.x - from.x, through.y - from.y, through.z - from.z}, true};
        qvLumpRayHit hit;
        hits += qv_Lump_IntersectRay(board.root, ray, nullptr, hit);
        benchmark::DoNotOptimize(hit.lump);
    }
    state.counters["hit share"] = double(hits) / double(state.iterations());
}
BENCHMARK(SceneRayCast);

BENCHMARK_MAIN();
