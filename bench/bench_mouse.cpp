// The mouse's late pass: the pointer's pick through ScenePickSources over 150 hot spots and a
// board of 150 card lumps of 10 quads each (1,650 lumps, the cursor moving one pixel a frame
// across the cards), followed by the controller's mouse side of the frame — the mouse seat
// elected, the drag gestures, the hover undone and shown, the hover on the hand and the table
// (the reticule onto the entity under the cursor), the frame's mouse controls polled — against
// MousePointer::Update alone over the same scene. The arrows: the controller's and the board's
// pools of ten, all twenty shown and aimed a frame (Update with the full count) from cards
// moving on the table, against the same twenty look-at and scale products (AimMatrix's maths)
// from the same points in a loop. The payment preview: one local human on its main phase with 20
// untapped basic lands (four of each colour) and two castable creatures in hand, the hand's
// selected card changing every frame so that every frame plans a payment (PaymentPreview::Update:
// the candidate, the hold rules, the playability check, the plan's key and the plan), and with
// the same card every frame (the plan kept), against ComputePayment + ChooseSources alone on the
// same cards' costs. The frame holds a source scope, so its questions count the sources once; a
// row of the two calls inside such a scope shows the plan's own share of that.
#include "game/gfx/DuelPresentation.h"
#include "game/gfx/board/Card.h"
#include "game/gfx/board/FocusHandOver.h"
#include "game/gfx/board/TableEntity.h"
#include "game/gfx/board/TableView.h"
#include "game/gfx/controller/MouseInput.h"
#include "game/gfx/controller/MousePointer.h"
#include "game/gfx/controller/ScenePickSources.h"
#include "game/gfx/settings/GfxSettings.h"
#include "game/gfx/settings/Hotspots.h"
#include "game/gfx/settings/PaymentPreview.h"
#include "game/gfx/settings/TargetingArrows.h"

#include "engine/data/ConfigFile.h"
#include "engine/maths/Matrix.h"
#include "engine/render/Viewport.h"
#include "engine/scene/Camera.h"
#include "engine/scene/FormMesh.h"
#include "engine/scene/Lump.h"
#include "engine/scene/Model.h"
#include "rules/cards/DataLoader.h"
#include "rules/duel/DeckObjects.h"
#include "rules/duel/Duel.h"
#include "rules/duel/DuelConfig.h"
#include "rules/duel/HeadlessGame.h"
#include "rules/duel/ManaPayment.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/TurnStructure.h"
#include "rules/duel/ZoneContainers.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// 150 cards (10 by 15, each a "card" lump with 10 quads) under a camera looking down from 12
// units, through a 1280 x 720 viewport; 150 hot spots along the top.
struct BusyBoard {
    GFX::GfxSettings settings;
    GFX::CDuelPresentation presentation{settings};
    QV::Lump* root = nullptr;
    QV::Lump* eye = nullptr;
    qvViewport* viewport = nullptr;
    BusyBoard()
    {
        root = qv_Lump_New("root");
        for (int32_t i = 0; i < 150; ++i) {
            QV::Lump* card = qv_Lump_New(GFX::CCard::LUMP_NAME);
            card->matrix.P = {float(i % 15) * 0.8f - 5.6f, 0.0f, float(i / 15) * 1.0f - 4.5f};
            for (int32_t q = 0; q < 10; ++q) {
                QV::Lump* quad = qv_Lump_New("quad");
                qv_Lump_SetObject(quad, qv_FormMesh_HalfSpaceDefault(0.6f - 0.04f * float(q), 0.85f - 0.05f * float(q)));
                quad->matrix.Y = {0.0f, 0.0f, 1.0f};
                quad->matrix.Z = {0.0f, -1.0f, 0.0f};
                quad->matrix.P = {0.0f, 0.001f * float(q), 0.0f};
                qv_Lump_AttachLast(quad, card);
            }
            qv_Lump_AttachLast(card, root);
        }
        eye = qv_Lump_New("eye");
        qv_Lump_SetObject(eye, qv_Camera_CreateObject(45.0f));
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
    ~BusyBoard()
    {
        qv_Viewport_Destroy(viewport);
        qv_Lump_Destroy(root);
    }
    static float Next(float x) { return x > 1000.0f ? 280.0f : x + 1.0f; }
};

// The seat's services: the keyboard's slot owns the mouse; the table entity under the cursor
// stands for the card lump the ray hit (one entity per lump, made once).
class BenchMouse : public GFX::IMouseServices {
public:
    VOR::CObject* drag = nullptr;
    bool OwnsMouse(int32_t inputIndex) const override { return inputIndex == 0; }
    VOR::CObject*& DragCard() override { return drag; }
};

struct Pass {
    BusyBoard board;
    GFX::ScenePickSources sources{board.presentation, &board.settings};
    GFX::ScenePickSources::Seat seat;
    GFX::MousePointer pointer;
    Pass()
    {
        GFX::PickScene scene;
        scene.root = board.root;
        scene.viewport = board.viewport;
        sources.SetScene(scene);
        seat.seat = 0;
        pointer.hasPlayer = true;
    }
};

void PointerUpdateAlone(benchmark::State& state)
{
    Pass pass;
    float x = 280.0f, now = 0.0f;
    for (auto _ : state) {
        x = BusyBoard::Next(x);
        now += 1.0f / 60.0f;
        pass.sources.BeginFrame(pass.seat);
        benchmark::DoNotOptimize(pass.pointer.Update({x, 400.0f, 0.0f}, now, false, pass.sources));
    }
}
BENCHMARK(PointerUpdateAlone);

void LateMousePass(benchmark::State& state)
{
    Pass pass;
    GFX::TableView table;
    BenchMouse services;
    GFX::MouseInput mouse(pass.pointer, table, services);
    VOR::CPlayer player(nullptr, VOR::PLAYER_KIND_LOCAL_HUMAN, L"Ash", nullptr, 7, nullptr, 0x101, 0, nullptr, true, false);
    std::array<GFX::ControllerSeat, 4> seats = {};
    seats[0] = {0, &player, 0, 0};
    table.GetSeatFocus(0).area = GFX::AREA_TABLE;
    // The entity under the cursor, as the table's pick would give it when the ray hits a card.
    GFX::TableEntity entity;
    entity.kind = GFX::TableEntity::KIND_CARD;
    float x = 280.0f, now = 0.0f;
    int64_t sent = 0;
    for (auto _ : state) {
        x = BusyBoard::Next(x);
        now += 1.0f / 60.0f;
        pass.sources.BeginFrame(pass.seat);
        pass.pointer.Update({x, 400.0f, 0.0f}, now, false, pass.sources);
        if (pass.pointer.hoveredEntity == nullptr && pass.pointer.picked && int32_t(x) % 3 == 0) pass.pointer.hoveredEntity = &entity;
        bool click = false;
        const GFX::ControllerSeat* elected = mouse.ElectMouseSeat(seats, 1, click);
        mouse.RenderUpdate(&player);
        mouse.CancelMousePointerAction();
        if (pass.pointer.moved && !mouse.HandleMouseOnHand(player, now)) mouse.HandleMouseOnTable(player, now);
        mouse.ApplyMousePointerAction(player);
        mouse.PollMouseControls(
            *elected, false, [&](int32_t) { return ++sent, false; }, [] { return false; });
        benchmark::DoNotOptimize(table.GetReticule(0).Current());
    }
    state.counters["sent"] = double(sent);
}
BENCHMARK(LateMousePass);

// Twenty cards on a table root, each with a face lump under it: ten sources and ten targets.
struct ArrowTable {
    QV::Lump* root = qv_Lump_New("root");
    std::vector<std::unique_ptr<VOR::CObject>> objects;
    std::map<const VOR::CObject*, QV::Lump*> lumps;
    std::vector<QV::Lump*> cards;
    ArrowTable()
    {
        for (int32_t i = 0; i < 20; ++i) {
            objects.push_back(std::make_unique<VOR::CObject>(nullptr, nullptr, nullptr, i + 1, true, 0, false));
            QV::Lump* card = qv_Lump_New("card");
            card->matrix.P = {float(i % 10) * 0.8f - 4.0f, 0.0f, i < 10 ? -2.0f : 2.0f};
            qv_Lump_AttachLast(card, root);
            lumps[objects.back().get()] = card;
            cards.push_back(card);
        }
    }
    ~ArrowTable() { qv_Lump_Destroy(root); }
    // The cards drift a little each frame, as cards settling on the table do.
    void Move(float t)
    {
        for (size_t i = 0; i < cards.size(); ++i)
            cards[i]->matrix.P.y = 0.05f * std::sin(t + float(i));
    }
};

void ArrowsAimed(benchmark::State& state)
{
    ArrowTable table;
    auto lookup = [&table](const VOR::CObject* o) { return table.lumps.count(o) ? table.lumps[o] : nullptr; };
    GFX::TargetingArrows controller(GFX::TargetingArrows::Kind::CONTROLLER, lookup);
    GFX::TargetingArrows board(GFX::TargetingArrows::Kind::BOARD, lookup);
    const GFX::SettingsColour colour{1.0f, 0.8f, 0.2f, 1.0f};
    controller.Create([] { return qv_Lump_New("arrow"); }, colour);
    board.Create([] { return qv_Lump_New("arrow"); }, colour);
    // Set every frame (as the duel's frame hook does) or once, with only the aim a frame.
    const bool setEachFrame = state.range(0) != 0;
    auto set = [&] {
        for (int32_t i = 0; i < GFX::TargetingArrows::SLOT_COUNT; ++i) {
            controller.SetToLump(i, table.objects[size_t(i)].get(), table.cards[size_t(10 + i)]);
            board.SetToLump(i, table.objects[size_t(10 + i)].get(), table.cards[size_t(i)]);
        }
    };
    set();
    float t = 0.0f;
    for (auto _ : state) {
        t += 1.0f / 60.0f;
        table.Move(t);
        if (setEachFrame) set();
        controller.Update(GFX::TargetingArrows::SLOT_COUNT - 1);
        board.Update(GFX::TargetingArrows::SLOT_COUNT - 1);
        benchmark::DoNotOptimize(controller.Slot(0).arrowLump->matrix);
    }
    state.counters["shown"] = double(controller.ShownCount() + board.ShownCount());
    controller.Release();
    board.Release();
}
BENCHMARK(ArrowsAimed)->Arg(0)->Arg(1);

// The reference: the twenty look-at and scale products from the same points.
void AimProducts(benchmark::State& state)
{
    ArrowTable table;
    float t = 0.0f;
    for (auto _ : state) {
        t += 1.0f / 60.0f;
        table.Move(t);
        for (int32_t i = 0; i < 20; ++i) {
            const qvV3& from = table.cards[size_t(i)]->matrix.P;
            const qvV3& to = table.cards[size_t((i + 10) % 20)]->matrix.P;
            qvM34 m = qv_M34_Identity();
            m.P = from;
            qv_M34_LookAt(to, nullptr, 0.0f, m);
            const float dx = to.x - from.x, dy = to.y - from.y, dz = to.z - from.z;
            qv_M34_ScaleAxes(1.0f, i < 10 ? 2.0f : 1.0f, std::sqrt(dx * dx + dy * dy + dz * dz), m);
            benchmark::DoNotOptimize(m);
        }
    }
}
BENCHMARK(AimProducts);

// ---- the payment preview ------------------------------------------------------------------------

// A duel of our decks (seed 7) on the active player's first main phase, the dealt hand back in
// the library: 20 untapped basic lands and two castable creatures in hand; the other player is
// the computer, so the preview has one local human. Undo recording is off.
struct PreviewTable {
    VOR::CHeadlessGame game;
    QV::CConfigFile config{"CONFIGS\\GENERAL_CONFIG.XML"};
    VOR::CHeadlessShell shell;
    std::unique_ptr<VOR::CDuel> duel;
    VOR::CPlayer* player = nullptr;
    std::array<VOR::CObject*, 2> hand = {};
    std::string error;

    VOR::CObject* Make(const wchar_t* name, VOR::ZoneNumber zone)
    {
        VOR::CardSpecPtr spec = VOR::CDataLoader::Instance()->GetCard(name, VOR::CARD_LOAD_FULL);
        if (!spec) return nullptr;
        auto object = std::make_unique<VOR::CObject>(duel.get(), spec, player, static_cast<VOR::ObjectId>(spec->GetOrreryNumber()),
                                                     true, 0, false);
        VOR::CObject* raw = object.get();
        player->GetDeckObjects().objects.push_back(std::move(object));
        duel->RegisterObject(static_cast<int32_t>(raw->GetId()), raw);
        raw->MoveToZone(zone, player, -1, 0, false);
        VOR::PerformQueuedZoneMoves(*duel);
        return raw->GetZone() == zone ? raw : nullptr;
    }

    bool Build()
    {
        const std::string core = (std::filesystem::path(BRANNOC_SOURCE_DIR) / "data" / "Data_Core").string();
        if (!game.LoadData(core, error)) return false;
        shell.SetGeneralConfig(&config);
        VOR::DuelServices services;
        services.shell = &shell;
        const VOR::CDuelConfig setup = VOR::TwoSeatConfig(L"BRANNOC_EMBERGROVE", L"BRANNOC_DUSKTIDE", VOR::PLAYER_KIND_LOCAL_HUMAN,
                                                          VOR::PLAYER_KIND_LOCAL_HUMAN);
        duel = VOR::CDuel::Create(setup, services, error);
        if (!duel) return false;
        duel->StartGame(false, true, 7);
        player = duel->GetPlayers()[0];
        if (!duel->GetTurnStructure().IsOnActiveTeam(player)) player = duel->GetPlayers()[1];
        for (VOR::CPlayer* other : duel->GetPlayers())
            if (other != player) other->SetKind(VOR::PLAYER_KIND_COMPUTER);
        duel->GetTurnStructure().EnterStep(VOR::STEP_MAIN_1);
        duel->GetUndoBuffer().Suppress();
        while (!player->GetHand().empty()) player->GetHand().front()->MoveToZone(VOR::ZONE_LIBRARY, player, -1, 0, false);
        for (const wchar_t* name : {L"PLAINS", L"ISLAND", L"SWAMP", L"MOUNTAIN", L"FOREST"})
            for (int i = 0; i < 4; ++i) {
                VOR::CObject* land = Make(name, VOR::ZONE_BATTLEFIELD);
                if (land == nullptr) return error = "a land could not be put onto the battlefield", false;
                land->SetTapped(false);
            }
        hand = {Make(L"SUNWARD_PIKEMAN", VOR::ZONE_HAND), Make(L"PALE_ROAD_LANCER", VOR::ZONE_HAND)};
        for (VOR::CObject* card : hand)
            if (card == nullptr || card->CheckPlayable(player, nullptr, false, false, false, nullptr, false) != 13)
                return error = "a hand card cannot be cast", false;
        return true;
    }
};

// The controller's and the HUD's answers: the hand has the focus and shows one of the cards.
class PreviewView : public GFX::IPaymentPreviewView {
public:
    VOR::CObject* handCard = nullptr;
    double now = 0.0;
    int64_t hints = 0;
    double SystemSeconds() const override { return now; }
    int32_t FocusArea(int32_t) const override { return AREA_HAND; }
    VOR::CObject* QueryCard(int32_t) const override { return nullptr; }
    VOR::CObject* BrowserCard(const VOR::CPlayer&) const override { return nullptr; }
    VOR::CObject* HandCard(int32_t, bool& halfZoomed) const override { return halfZoomed = false, handCard; }
    VOR::CObject* LastPlayedCard(int32_t) const override { return nullptr; }
    VOR::CObject* ReticuleCard(int32_t) const override { return nullptr; }
    bool DieHighlighted() const override { return false; }
    bool HasPendingActivation(const VOR::CObject&) const override { return false; }
    bool ShownAsPlane(const VOR::CObject&) const override { return false; }
    void ShowInGameHint(const VOR::CTeam*, int32_t) override { ++hints; }
};

// Arg 1: the hand's card changes every frame (a plan a frame); 0: the same card throughout.
void PaymentPreviewFrame(benchmark::State& state)
{
    PreviewTable table;
    if (!table.Build()) {
        state.SkipWithError(table.error.c_str());
        return;
    }
    const bool changing = state.range(0) != 0;
    GFX::PaymentPreview preview;
    PreviewView view;
    int64_t frame = 0;
    for (auto _ : state) {
        view.handCard = table.hand[changing ? size_t(frame & 1) : 0];
        view.now += 1.0 / 60.0;
        preview.Update(*table.duel, view);
        benchmark::DoNotOptimize(preview.PreviewCard(table.player->GetGlobalIndex()));
        ++frame;
    }
    state.counters["plans"] = benchmark::Counter(double(preview.PlansMade()) / double(frame));
}
BENCHMARK(PaymentPreviewFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// The planner's two calls on the same cards' costs, alternating as the first row; with InScope,
// inside a source scope opened each iteration, as the preview's frame holds one.
template <bool InScope>
void TimePaymentPlan(benchmark::State& state)
{
    PreviewTable table;
    if (!table.Build()) {
        state.SkipWithError(table.error.c_str());
        return;
    }
    const std::array<VOR::CManaCost, 2> costs = {GFX::PaymentPreview::CurrentManaCost(*table.hand[0], *table.player),
                                                 GFX::PaymentPreview::CurrentManaCost(*table.hand[1], *table.player)};
    int64_t frame = 0;
    std::vector<VOR::CObject*> sources;
    const auto plan = [&] {
        const size_t at = size_t(frame++ & 1);
        VOR::CManaCost payment;
        bool genericChoice = false;
        sources.clear();
        return VOR::CManaPayment::ComputePayment(*table.player, costs[at], 0, payment, genericChoice, table.hand[at], nullptr) &&
               VOR::CManaPayment::ChooseSources(*table.player, payment, sources);
    };
    for (auto _ : state) {
        bool planned = false;
        if constexpr (InScope) {
            const VOR::CManaSourceScope scope(*table.duel);
            planned = plan();
        } else {
            planned = plan();
        }
        if (!planned) {
            state.SkipWithError("the cost could not be planned");
            return;
        }
        benchmark::DoNotOptimize(sources.data());
    }
}

// The reference.
void PaymentPlanAlone(benchmark::State& state) { TimePaymentPlan<false>(state); }
BENCHMARK(PaymentPlanAlone)->Unit(benchmark::kMicrosecond);

// How much of the frame's gain is the plan's own calls sharing one count.
void PaymentPlanInScope(benchmark::State& state) { TimePaymentPlan<true>(state); }
BENCHMARK(PaymentPlanInScope)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
