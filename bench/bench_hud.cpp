// The duel HUD's 2-D frame: HudManager's two updates of one frame (the pointer pass and the
// render pass) over our GFX_Config_HUDManager.xml with a zoomed card of 10 available abilities,
// the text scroll bar and the selection box, its drawing through the 2-D queue, the queue's items
// returned after each frame; against the same frame's 2-D items, recorded once, submitted
// straight to the queue through the same drawing calls. The object tooltip likewise: one frame of
// a stage-3 card tooltip at rest (its texts measured and drawn with the built-in font) against
// the same frame's rectangles and texts submitted straight; and the context menu open at rest
// with ten entries (one a separator), its frame, bar, separator and texts against the same draws
// submitted straight. The whole 2-D frame of a duel: the HUD's two updates, three message boxes
// (the mulligan, an error of three pages and a hint) through MessageBoxManager::Update, the open
// context menu and the stage-3 tooltip, against every 2-D item that frame queued (recorded once,
// with the shared vertices it wrote) put straight back into the queue; the frame also counts
// the object blocks a steady frame asks for (allocations per frame, which should be 0). The rules'
// events: HintManager::OnRulesEvent for each of 100 battlefield objects (each with three card
// hints) for an event its hints answer (shown once, then suppressed as already seen this duel)
// and one they do not, against the same hint lists walked in a plain loop with the same tests.
#include "game/gfx/hud/ContextMenu.h"
#include "game/gfx/hud/HintManager.h"
#include "game/gfx/hud/HudManager.h"
#include "game/gfx/hud/MessageBox.h"
#include "game/gfx/hud/MessageBoxLayout.h"
#include "game/gfx/hud/MessageBoxManager.h"
#include "game/gfx/hud/Tooltip.h"
#include "game/gfx/settings/Hotspots.h"

#include "engine/data/ConfigFile.h"
#include "engine/render/Draw2D.h"
#include "engine/render/Image.h"
#include "engine/system/Memory.h"
#include "rules/cards/CardSpec.h"
#include "rules/cards/DataLoader.h"
#include "rules/duel/DeckObjects.h"
#include "rules/duel/Duel.h"
#include "rules/duel/HeadlessGame.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/Team.h"
#include "rules/duel/ZoneContainers.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Drawn {
    int kind; // 0 rect, 1 image, 2 patch, 3 label
    GFX::HudImage image;
    float x, y, w, h;
    std::array<float, 4> b, t;
    uint32_t colour;
    bool additive;
    qvFont* font;
    float scale;
    std::wstring text;
};

class BenchHooks : public GFX::IHudManagerHooks {
public:
    bool record = false;
    std::vector<Drawn> drawn;
    bool Released(int32_t) const override { return false; }
    bool Triggered(int32_t) const override { return false; }
    bool HandleControl(int32_t) override { return true; }
    bool FindImage(const std::string&, GFX::HudImage& out) override
    {
        out.width = 32.0f;
        out.height = 64.0f;
        return true;
    }
    std::wstring Text(const std::string& key) const override { return std::wstring(key.begin(), key.end()); }
    void DrawPatch(const GFX::HudImage& image, float x, float y, float w, float h, const std::array<float, 4>& b,
                   const std::array<float, 4>& t, uint32_t colour, bool additive) override
    {
        if (record)
            drawn.push_back({2, image, x, y, w, h, b, t, colour, additive, nullptr, 0.0f, {}});
        IHudManagerHooks::DrawPatch(image, x, y, w, h, b, t, colour, additive);
    }
    void DrawImage(const GFX::HudImage& image, float x, float y, float w, float h, uint32_t colour) override
    {
        if (record)
            drawn.push_back({1, image, x, y, w, h, {}, {}, colour, false, nullptr, 0.0f, {}});
        IHudManagerHooks::DrawImage(image, x, y, w, h, colour);
    }
    void DrawRect(float x, float y, float w, float h, uint32_t colour) override
    {
        if (record)
            drawn.push_back({0, {}, x, y, w, h, {}, {}, colour, false, nullptr, 0.0f, {}});
        IHudManagerHooks::DrawRect(x, y, w, h, colour);
    }
    void DrawLabel(qvFont* font, float scale, uint32_t colour, const std::wstring& text, float cx, float cy) override
    {
        if (record)
            drawn.push_back({3, {}, cx, cy, 0.0f, 0.0f, {}, {}, colour, false, font, scale, text});
        IHudManagerHooks::DrawLabel(font, scale, colour, text, cx, cy);
    }
};

// A file of our CONFIGS folder (a path below it), whole; empty when it cannot be read.
std::string OurConfigText(const std::string& path)
{
    std::ifstream in(std::string(BRANNOC_SOURCE_DIR) + "/data/Data_Core/CONFIGS/" + path, std::ios::binary);
    std::stringstream file;
    file << in.rdbuf();
    return file.str();
}

// Each box kind's layout (the kind's slot file of our MBCONFIGS) set on the boxes.
void SetOurBoxLayouts(GFX::MessageBoxManager& boxes, std::initializer_list<int32_t> kinds)
{
    for (int32_t kind : kinds) {
        const int32_t slot = GFX::MessageBoxLayoutFiles::SlotOfKind(kind);
        std::string path = GFX::MessageBoxLayoutFiles::SlotFile(slot);
        path = path.substr(path.rfind('\\') + 1);
        const std::string t = OurConfigText("MBCONFIGS/" + path);
        boxes.SetLayout(kind, std::make_unique<QV::CConfigFile>(t.c_str(), t.size(), path.c_str()));
    }
}

// The loop of an "items straight" benchmark: one frame drawn with the services recording its
// drawing calls, then each iteration times only the recorded calls replayed through the default
// drawing and the 2-D queue's items returned.
template <class Services, class Replay>
void TimeRecordedFrame(benchmark::State& state, Services& services, const std::function<void()>& drawFrame, Replay replay)
{
    services.record = true;
    drawFrame();
    services.record = false;
    qv_Draw2D_ReturnAll();
    for (auto _ : state) {
        replay(services);
        qv_Draw2D_ReturnAll();
    }
    state.counters["drawn"] = double(services.drawn.size());
}

// Our GFX_Config_HUDManager.xml loaded into the manager; the benchmark is skipped when it fails.
bool LoadOurConfig(GFX::HudManager& hud, benchmark::State& state)
{
    const std::string text = OurConfigText("GFX_Config_HUDManager.xml");
    if (!hud.LoadConfig(QV::CConfigFile(text.data(), text.size(), "GFX_Config_HUDManager.xml"), 720.0f / 1080.0f, 1.0f)) {
        state.SkipWithError("our HUD configuration did not load");
        return false;
    }
    return true;
}

GFX::HudFrame ZoomedFrame()
{
    GFX::HudFrame f;
    f.screenWidth = 1280.0f;
    f.screenHeight = 720.0f;
    f.hudPlayer = f.zoomedCard = f.hasZoomRecord = f.moreInfoOffered = true;
    f.pointerActive = true;
    f.leftHeld = true;
    f.dragMode = 3;
    f.pressX = 100.0f, f.pressY = 100.0f, f.pointerX = 300.0f, f.pointerY = 260.0f;
    f.panel.reticuleCard = true;
    f.abilityCount = 10;
    for (int32_t i = 0; i < 10; ++i)
        f.abilities[size_t(i)] = {2, true, true, true, true, true, 640.0f, 300.0f + 30.0f * float(i), 24.0f};
    f.selectedAbility = 3;
    f.cardTextWidth = 600.0f;
    f.textKind0 = true;
    f.textHeight = 3.0f, f.visibleHeight = 1.0f, f.textScroll = 0.5f;
    return f;
}

// The recorded HUD items through the drawing calls that made them.
void ReplayHud(BenchHooks& hooks)
{
    GFX::IHudManagerHooks& base = hooks;
    for (const Drawn& d : hooks.drawn) {
        switch (d.kind) {
        case 0: base.IHudManagerHooks::DrawRect(d.x, d.y, d.w, d.h, d.colour); break;
        case 1: base.IHudManagerHooks::DrawImage(d.image, d.x, d.y, d.w, d.h, d.colour); break;
        case 2: base.IHudManagerHooks::DrawPatch(d.image, d.x, d.y, d.w, d.h, d.b, d.t, d.colour, d.additive); break;
        default: base.IHudManagerHooks::DrawLabel(d.font, d.scale, d.colour, d.text, d.x, d.y); break;
        }
    }
}

void BM_HudFrame(benchmark::State& state)
{
    BenchHooks hooks;
    GFX::HudManager hud(hooks);
    if (!LoadOurConfig(hud, state)) return;
    const GFX::HudFrame f = ZoomedFrame();
    for (auto _ : state) {
        hud.Update(true, f);
        hud.Update(false, f);
        qv_Draw2D_ReturnAll();
    }
    state.counters["items"] = double(hud.ItemCount());
}
BENCHMARK(BM_HudFrame);

void BM_HudFrameItemsStraight(benchmark::State& state)
{
    BenchHooks hooks;
    GFX::HudManager hud(hooks);
    if (!LoadOurConfig(hud, state)) return;
    const GFX::HudFrame f = ZoomedFrame();
    TimeRecordedFrame(
        state, hooks,
        [&hud, &f] {
            hud.Update(true, f);
            hud.Update(false, f);
        },
        ReplayHud);
}
BENCHMARK(BM_HudFrameItemsStraight);

// ---- the object tooltip ------------------------------------------------------------------------------

struct TooltipDrawn {
    bool text;
    GFX::TooltipFont style;
    float scale;
    uint32_t colour;
    qvFont *symbols, *italics;
    std::wstring line;
    float x, y, w, h;
};

// Our tooltip's services over a resting pointer on a battlefield card with four badges; the
// measuring and drawing are the defaults (the built-in font, the 2-D queue), recorded on demand.
class TooltipBench : public GFX::ITooltipServices {
public:
    float now = 5.0f;
    bool record = false;
    std::vector<TooltipDrawn> drawn;
    int card = 0;

    float Now() const override { return now; }
    float ScreenHeight() const override { return 720.0f; }
    std::array<float, 4> VisibleRect() const override { return {0.0f, 1280.0f, 0.0f, 720.0f}; }
    GFX::TooltipPointer Pointer() const override
    {
        GFX::TooltipPointer p;
        p.card = &card;
        p.cardOnBattlefield = true;
        p.x = 400.0f, p.y = 300.0f;
        return p;
    }
    bool CardTexts(const void*, GFX::TooltipCardTexts& out) const override
    {
        out = {L"Ember Wolf",
               L"{2}{R}",
               L"Creature - Wolf",
               {{L"Haste", false},
                {L"{T}: Ember Wolf deals 1 damage to any target.", false},
                {L"|It runs ahead of the fire.|", true},
                {L"Whenever it attacks, it gets +1/+0 until end of turn.", false}}};
        return true;
    }
    void DrawRect(float x, float y, float w, float h, uint32_t colour) override
    {
        if (record) drawn.push_back({false, {}, 0.0f, colour, nullptr, nullptr, {}, x, y, w, h});
        ITooltipServices::DrawRect(x, y, w, h, colour);
    }
    void DrawText(const GFX::TooltipFont& style, float scale, uint32_t colour, qvFont* symbols, qvFont* italics,
                  const std::wstring& text, float x, float y) override
    {
        if (record) drawn.push_back({true, style, scale, colour, symbols, italics, text, x, y, 0.0f, 0.0f});
        ITooltipServices::DrawText(style, scale, colour, symbols, italics, text, x, y);
    }
};

// Our GFX_Config_ObjectTooltip.xml loaded and the card's tooltip brought to stage 3 at rest;
// false (the benchmark skipped) when it does not get there.
bool StageThreeTooltip(GFX::Tooltip& tooltip, TooltipBench& services, benchmark::State& state)
{
    const std::string text = OurConfigText("GFX_Config_ObjectTooltip.xml");
    if (!tooltip.LoadConfig(QV::CConfigFile(text.data(), text.size(), "GFX_Config_ObjectTooltip.xml")) ||
        !tooltip.SetContent(0, false)) {
        state.SkipWithError("our tooltip configuration did not load");
        return false;
    }
    services.now += 3.5f;
    for (int i = 0; i < 4; ++i) tooltip.Render();
    services.now += 1.0f; // every transition at its end
    tooltip.Render();
    qv_Draw2D_ReturnAll();
    if (tooltip.Stage() != 3 || !tooltip.IsVisible()) {
        state.SkipWithError("the tooltip did not reach stage 3");
        return false;
    }
    return true;
}

void ReplayTooltip(TooltipBench& services)
{
    GFX::ITooltipServices& base = services;
    for (const TooltipDrawn& d : services.drawn) {
        if (d.text) base.ITooltipServices::DrawText(d.style, d.scale, d.colour, d.symbols, d.italics, d.line, d.x, d.y);
        else base.ITooltipServices::DrawRect(d.x, d.y, d.w, d.h, d.colour);
    }
}

void BM_TooltipStageThree(benchmark::State& state)
{
    TooltipBench services;
    GFX::Tooltip tooltip(services);
    if (!StageThreeTooltip(tooltip, services, state)) return;
    for (auto _ : state) {
        tooltip.Render();
        qv_Draw2D_ReturnAll();
    }
    state.counters["lines"] = double(tooltip.LineCount());
}
BENCHMARK(BM_TooltipStageThree);

void BM_TooltipItemsStraight(benchmark::State& state)
{
    TooltipBench services;
    GFX::Tooltip tooltip(services);
    if (!StageThreeTooltip(tooltip, services, state)) return;
    TimeRecordedFrame(
        state, services,
        [&tooltip] {
            tooltip.Render();
        },
        ReplayTooltip);
}
BENCHMARK(BM_TooltipItemsStraight);

// ---- the context menu --------------------------------------------------------------------------------

struct MenuDrawn {
    int kind; // 0 frame, 1 image, 2 text
    GFX::ContextMenuImage image;
    float x, y, w, h;
    std::array<float, 4> b, t;
    uint32_t colour, symbolColour;
    bool second;
    qvFont *font, *symbols;
    float scaling, symbolScaling;
    std::wstring text;
    uint32_t alignment;
    float maxWidth;
};

class MenuBench : public GFX::IContextMenuServices {
public:
    float now = 5.0f;
    bool record = false, suppress = false;
    std::vector<MenuDrawn> drawn;
    float Now() const override { return now; }
    float ScreenWidth() const override { return 1280.0f; }
    float ScreenHeight() const override { return 720.0f; }
    bool FindImage(const std::string&, GFX::ContextMenuImage& out) override
    {
        out.loaded = true;
        out.width = 32.0f, out.height = 64.0f;
        return true;
    }
    qvFont* FindFont(const std::wstring&) override { return nullptr; }
    bool Released(int32_t, int32_t) const override { return false; }
    bool Triggered(int32_t, int32_t) const override { return false; }
    bool& PauseSuppress() override { return suppress; }
    void HandleAction(const GFX::ContextMenuEntry*) override {}
    void RegisterHotspot(int32_t, int32_t, float, float, float, float) override {}
    void DrawFrame(const GFX::ContextMenuImage& image, float x, float y, float w, float h, const std::array<float, 4>& b,
                   const std::array<float, 4>& t, uint32_t colour, bool second) override
    {
        if (record) drawn.push_back({0, image, x, y, w, h, b, t, colour, 0, second, nullptr, nullptr, 0, 0, {}, 0, 0});
        IContextMenuServices::DrawFrame(image, x, y, w, h, b, t, colour, second);
    }
    void DrawImage(const GFX::ContextMenuImage& image, float x, float y, float w, float h, uint32_t colour) override
    {
        if (record) drawn.push_back({1, image, x, y, w, h, {}, {}, colour, 0, false, nullptr, nullptr, 0, 0, {}, 0, 0});
        IContextMenuServices::DrawImage(image, x, y, w, h, colour);
    }
    void DrawText(qvFont* font, qvFont* symbols, float scaling, float symbolScaling, uint32_t colour,
                  uint32_t symbolColour, const std::wstring& text, uint32_t alignment, float x, float y,
                  float maxWidth) override
    {
        if (record)
            drawn.push_back({2, {}, x, y, 0, 0, {}, {}, colour, symbolColour, false, font, symbols, scaling, symbolScaling, text, alignment, maxWidth});
        IContextMenuServices::DrawText(font, symbols, scaling, symbolScaling, colour, symbolColour, text, alignment, x,
                                       y, maxWidth);
    }
};

// Our GFX_Config_ContextMenu.xml with ten entries, opened at the pointer and faded in; false (the
// benchmark skipped) when it does not load.
bool OpenTenEntryMenu(GFX::ContextMenu& menu, MenuBench& services, benchmark::State& state)
{
    const std::string text = OurConfigText("GFX_Config_ContextMenu.xml");
    if (!menu.LoadConfig(QV::CConfigFile(text.data(), text.size(), "GFX_Config_ContextMenu.xml"))) {
        state.SkipWithError("our context menu configuration did not load");
        return false;
    }
    const wchar_t* entries[] = {L"Play", L"Zoom in", L"More info", L"", L"Attack", L"Block",
                                L"Activate {T}", L"Pass", L"Browse the graveyard", L"Close"};
    for (int32_t i = 0; i < 10; ++i) menu.AddEntry(entries[i], i == 3, i == 3 ? -1 : 1 + i);
    menu.Open(600.0f, 300.0f);
    menu.Render();
    services.now += 1.0f; // faded in
    menu.Render();
    qv_Draw2D_ReturnAll();
    if (!menu.IsOpen() || menu.IsFading()) {
        state.SkipWithError("the menu did not open");
        return false;
    }
    return true;
}

void ReplayMenu(MenuBench& services)
{
    GFX::IContextMenuServices& base = services;
    for (const MenuDrawn& d : services.drawn) {
        switch (d.kind) {
        case 0: base.IContextMenuServices::DrawFrame(d.image, d.x, d.y, d.w, d.h, d.b, d.t, d.colour, d.second); break;
        case 1: base.IContextMenuServices::DrawImage(d.image, d.x, d.y, d.w, d.h, d.colour); break;
        default:
            base.IContextMenuServices::DrawText(d.font, d.symbols, d.scaling, d.symbolScaling, d.colour, d.symbolColour,
                                                d.text, d.alignment, d.x, d.y, d.maxWidth);
            break;
        }
    }
}

void BM_ContextMenuOpen(benchmark::State& state)
{
    MenuBench services;
    GFX::ContextMenu menu(services);
    if (!OpenTenEntryMenu(menu, services, state)) return;
    for (auto _ : state) {
        menu.Render();
        qv_Draw2D_ReturnAll();
    }
}
BENCHMARK(BM_ContextMenuOpen);

void BM_ContextMenuItemsStraight(benchmark::State& state)
{
    MenuBench services;
    GFX::ContextMenu menu(services);
    if (!OpenTenEntryMenu(menu, services, state)) return;
    TimeRecordedFrame(
        state, services,
        [&menu] {
            menu.Render();
        },
        ReplayMenu);
}
BENCHMARK(BM_ContextMenuItemsStraight);

// ---- the whole 2-D frame ------------------------------------------------------------------------------

struct BoxBenchServices : GFX::IMessageBoxServices {
    float Now() const override { return now; }
    GFX::HotspotRegistry* Hotspots() const override { return &spots; }
    float now = 10.0f;
    mutable GFX::HotspotRegistry spots;
};

struct BoxBenchImages : GFX::IMessageBoxImages {
    bool FindImage(const std::string&, uint32_t& handle, float& width, float& height) override
    {
        handle = 1, width = 64.0f, height = 32.0f;
        return true;
    }
};

// The duel's 2-D frame: the HUD over the zoomed card, three boxes, the menu and the tooltip.
struct DuelFrame2D {
    BenchHooks hudHooks;
    GFX::HudManager hud{hudHooks};
    GFX::HudFrame f = ZoomedFrame();
    BoxBenchImages images;
    GFX::LayoutContext context = [this] {
        GFX::LayoutContext c;
        c.screenWidth = 1280.0f;
        c.screenHeight = 720.0f;
        c.images = &images;
        return c;
    }();
    BoxBenchServices boxServices;
    GFX::MessageBoxManager boxes{boxServices, context};
    std::vector<std::wstring> titles{L"Keep this hand?", L"A hint"};
    std::vector<std::wstring> errorTitles{L"You cannot play that now", L"Not enough mana", L"Choose a target"};
    std::vector<std::wstring> errorPages{L"It is not your turn.", L"You do not have enough mana.", L"It needs a target."};
    std::wstring mulliganBody = L"Take a mulligan and draw 6 cards?";
    std::wstring hintBody = L"Creatures you cast this turn cannot attack until your next turn.";
    MenuBench menuServices;
    GFX::ContextMenu menu{menuServices};
    TooltipBench tooltipServices;
    GFX::Tooltip tooltip{tooltipServices};

    bool Build(benchmark::State& state)
    {
        if (!LoadOurConfig(hud, state)) return false;
        // The default layout (0) that the others fall back to, and the three boxes' own.
        SetOurBoxLayouts(boxes, {0, 1, 4, 6});
        const auto show = [this](int32_t kind, int32_t seat, const std::wstring* title, const std::wstring* bodies,
                                 int32_t pages, float x, float y) {
            float position[2] = {x, y};
            GFX::MessageBoxContent content;
            GFX::MessageBoxContent_Init(content);
            content.ownerSeat = seat;
            content.titles = title;
            content.bodies = bodies;
            content.pageCount = pages;
            content.position = position;
            return boxes.Show(kind, content) != nullptr;
        };
        if (!show(1, 0, &titles[0], &mulliganBody, 1, 320.0f, 540.0f) ||
            !show(4, 1, errorTitles.data(), errorPages.data(), 3, 960.0f, 180.0f) ||
            !show(6, 2, &titles[1], &hintBody, 1, 640.0f, 360.0f)) {
            state.SkipWithError("a message box did not show");
            return false;
        }
        if (!OpenTenEntryMenu(menu, menuServices, state) || !StageThreeTooltip(tooltip, tooltipServices, state)) return false;
        // Every box opened and still.
        for (int i = 0; i < 20; ++i, boxServices.now += 0.25f) Frame();
        qv_Draw2D_ReturnAll();
        return true;
    }
    void Frame()
    {
        hud.Update(true, f);
        hud.Update(false, f);
        boxes.Update();
        menu.Render();
        tooltip.Render();
        boxServices.spots.Prune();
    }
};

void BM_Duel2DFrame(benchmark::State& state)
{
    auto frame = std::make_unique<DuelFrame2D>();
    if (!frame->Build(state)) return;
    frame->Frame();
    const size_t queued = qv_Draw2D_QueuedCount();
    qv_Draw2D_ReturnAll();
    const uint64_t before = qv_Mem_ThreadNewCount();
    for (auto _ : state) {
        frame->Frame();
        qv_Draw2D_ReturnAll();
    }
    const uint64_t allocations = qv_Mem_ThreadNewCount() - before;
    state.counters["items"] = double(queued);
    state.counters["boxes"] = double(frame->boxes.Boxes().size());
    state.counters["allocations_per_frame"] = double(allocations) / double(std::max<int64_t>(state.iterations(), 1));
}
BENCHMARK(BM_Duel2DFrame);

// The reference: the same frame's items, recorded once, submitted straight: the HUD's, the menu's
// and the tooltip's through the drawing calls that made them (as their own references above), the
// boxes' (which draw straight into the queue) as the items and shared vertices they queued, each
// taken from the pool again, copied and its images referenced as the drawing calls reference them.
void BM_Duel2DFrameItemsStraight(benchmark::State& state)
{
    auto frame = std::make_unique<DuelFrame2D>();
    if (!frame->Build(state)) return;
    DuelFrame2D& d = *frame;
    d.hudHooks.record = d.menuServices.record = d.tooltipServices.record = true;
    d.hud.Update(true, d.f);
    d.hud.Update(false, d.f);
    qv_Draw2D_ReturnAll();
    d.boxes.Update();
    d.boxServices.spots.Prune();
    std::vector<qvDraw2DItem> boxItems;
    for (const qvDraw2DItem* item = qv_Draw2D_Head(); item; item = item->next) boxItems.push_back(*item);
    const std::vector<qvDraw2DVertex> boxVertices = qv_Draw2D_Vertices();
    qv_Draw2D_ReturnAll();
    d.menu.Render();
    d.tooltip.Render();
    d.hudHooks.record = d.menuServices.record = d.tooltipServices.record = false;
    qv_Draw2D_ReturnAll();
    for (auto _ : state) {
        // The boxes' items first: their vertex indexes count from the frame's first vertex.
        const int first = qv_Draw2D_ReserveVertices(int(boxVertices.size()));
        if (first >= 0 && !boxVertices.empty())
            std::memcpy(qv_Draw2D_Vertices().data() + first, boxVertices.data(), boxVertices.size() * sizeof(qvDraw2DVertex));
        for (const qvDraw2DItem& recorded : boxItems) {
            qvDraw2DItem* item = qv_Draw2D_AllocItem();
            *item = recorded;
            item->next = nullptr;
            if (item->image) qv_Image_AddRef(item->image);
            if (item->image2) qv_Image_AddRef(item->image2);
        }
        ReplayHud(d.hudHooks);
        ReplayMenu(d.menuServices);
        ReplayTooltip(d.tooltipServices);
        qv_Draw2D_ReturnAll();
    }
    state.counters["drawn"] = double(d.hudHooks.drawn.size() + d.menuServices.drawn.size() + d.tooltipServices.drawn.size());
    state.counters["box_items"] = double(boxItems.size());
}
BENCHMARK(BM_Duel2DFrameItemsStraight);

// ---- the rules' events --------------------------------------------------------------------------------

// A card of ours with three hints on the beginning of a step: any count, a count of at least 3, and
// one for a player who is not a local human.
const char* const HINTED_CARD = R"(<?xml version="1.0" encoding="utf-8"?>
<Card_V2>
  <FILENAME text="BENCH_HINTED_BEAST"/><TITLE/><ORRERYID value="9182"/>
  <TYPE metaname="Creature"/><POWER value="2"/><TOUGHNESS value="2"/>
  <HINT hint_number="17" trigger="BEGINNING_OF_STEP"/>
  <HINT hint_number="20" trigger="BEGINNING_OF_STEP" trigger_value="3"/>
  <HINT hint_number="21" trigger="BEGINNING_OF_STEP" local_trigger="0"/>
</Card_V2>
)";

struct HintEvents : GFX::IHintServices {
    VOR::CHeadlessGame game;
    QV::CConfigFile config{"CONFIGS\\GENERAL_CONFIG.XML"};
    VOR::CHeadlessShell shell;
    std::unique_ptr<VOR::CDuel> duel;
    BoxBenchImages images;
    GFX::LayoutContext context = [this] {
        GFX::LayoutContext c;
        c.images = &images;
        return c;
    }();
    BoxBenchServices boxServices;
    GFX::MessageBoxManager boxes{boxServices, context};
    std::unique_ptr<GFX::HintManager> hints;
    std::vector<VOR::CObject*> objects;

    bool Build(benchmark::State& state)
    {
        std::string error;
        if (!game.LoadData((std::filesystem::path(BRANNOC_SOURCE_DIR) / "data" / "Data_Core").string(), error)) {
            state.SkipWithError(error.c_str());
            return false;
        }
        VOR::CardSpecPtr spec = LoadCard();
        if (!spec) {
            state.SkipWithError("the hinted card did not load");
            return false;
        }
        shell.SetGeneralConfig(&config);
        VOR::DuelServices services;
        services.shell = &shell;
        VOR::CDuelConfig setup = VOR::TwoSeatConfig(L"BRANNOC_EMBERGROVE", L"BRANNOC_DUSKTIDE", VOR::PLAYER_KIND_LOCAL_HUMAN,
                                                    VOR::PLAYER_KIND_REMOTE_HUMAN);
        // The local human's profile slot, whose hints the manager remembers.
        setup.teams[0].slots[0].localInfo = std::make_shared<VOR::CPlayerLocalInfo>(0);
        duel = VOR::CDuel::Create(setup, services, error);
        if (!duel) {
            state.SkipWithError(error.c_str());
            return false;
        }
        duel->StartGame(false, true, 7);
        duel->GetUndoBuffer().Suppress();
        for (int i = 0; i < 100; ++i) {
            VOR::CPlayer& owner = *duel->GetPlayers()[size_t(i % 2)];
            auto object = std::make_unique<VOR::CObject>(duel.get(), spec, &owner,
                                                         static_cast<VOR::ObjectId>(spec->GetOrreryNumber()), true, 0, false);
            VOR::CObject* raw = object.get();
            owner.GetDeckObjects().objects.push_back(std::move(object));
            duel->RegisterObject(static_cast<int32_t>(raw->GetId()), raw);
            raw->MoveToZone(VOR::ZONE_BATTLEFIELD, &owner, -1, 0, false);
            objects.push_back(raw);
        }
        VOR::PerformQueuedZoneMoves(*duel);
        SetOurBoxLayouts(boxes, {0, 6});
        hints = std::make_unique<GFX::HintManager>(boxes, *this);
        hints->Init();
        return true;
    }
    // The card's text written to a fresh folder and read by the data loader.
    static VOR::CardSpecPtr LoadCard()
    {
        char pattern[] = "/tmp/brannoc_bench_card_XXXXXX";
        if (!::mkdtemp(pattern)) return nullptr;
        const std::filesystem::path folder = pattern;
        {
            std::ofstream(folder / "BENCH_HINTED_BEAST.xml") << HINTED_CARD;
            VOR::DataLoaderLock lock;
            VOR::CCardSpec::LoadCardFile((folder / "BENCH_HINTED_BEAST.xml").string(), "BENCH_HINTED_BEAST.xml");
        }
        std::filesystem::remove_all(folder);
        return VOR::CDataLoader::Instance()->FindLoadedCard(L"BENCH_HINTED_BEAST");
    }
};

constexpr int32_t EVENT_BEGINNING_OF_STEP = 0, EVENT_UNANSWERED = 1;

void BM_RulesEventsOverAHundredObjects(benchmark::State& state)
{
    auto events = std::make_unique<HintEvents>();
    if (!events->Build(state)) return;
    int64_t shown = 0;
    for (auto _ : state) {
        for (VOR::CObject* object : events->objects) {
            shown += events->hints->OnRulesEvent(EVENT_BEGINNING_OF_STEP, nullptr, object, 1) ? 1 : 0;
            shown += events->hints->OnRulesEvent(EVENT_UNANSWERED, nullptr, object, 1) ? 1 : 0;
        }
    }
    benchmark::DoNotOptimize(shown);
    state.counters["objects"] = double(events->objects.size());
    state.counters["shown_per_pass"] = double(shown) / double(std::max<int64_t>(state.iterations(), 1));
}
BENCHMARK(BM_RulesEventsOverAHundredObjects);

// The reference: the same objects' hint lists walked with the same tests, the matches counted.
void BM_HintListsWalked(benchmark::State& state)
{
    auto events = std::make_unique<HintEvents>();
    if (!events->Build(state)) return;
    int64_t matches = 0;
    for (auto _ : state) {
        for (VOR::CObject* object : events->objects) {
            for (const int32_t event : {EVENT_BEGINNING_OF_STEP, EVENT_UNANSWERED}) {
                const VOR::CPlayer* player = object->GetController() ? object->GetController() : object->GetOwner();
                if (!player || !object->GetSpec()) continue;
                const bool local = player->IsLocalHuman();
                for (const VOR::CardHint& hint : object->GetSpec()->GetHints()) {
                    if (hint.triggerEvent != event) continue;
                    if ((hint.localTrigger == 0 && local) || (hint.localTrigger == 1 && !local)) continue;
                    if (hint.triggerValue != -1 && hint.triggerValue > 1) continue;
                    ++matches;
                }
            }
        }
        benchmark::DoNotOptimize(matches);
    }
    state.counters["objects"] = double(events->objects.size());
}
BENCHMARK(BM_HintListsWalked);

} // namespace

BENCHMARK_MAIN();
