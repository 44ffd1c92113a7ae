// The duel screen's frame on the OpenGL device (run under xvfb-run: Mesa's llvmpipe). The windowed
// game runs in this process at 1280x720 with our shipped data and the board's art built beside the
// program; a menu duel against the computer opponent is started, the person keeps the opening hand,
// and the table is then set to a mid-duel board: each side 6 creatures and 5 lands on the
// battlefield and 7 cards in hand (moved from the library), and a spell of the opponent's on the
// stack. Each iteration is one whole frame of the program (`GameFrame::Run`: window poll, duel and
// presentation update, menus and HUD, the engine's update, render and present) followed by
// `glFinish`, so the figure holds what the software renderer still had to draw. The counters are
// the 90th percentile and the largest frame in milliseconds, the mean, and the device calls a
// frame: draws, and state changes (render and sampler states, textures, shaders, declarations,
// constants, streams, targets, viewports and scissors reaching the device). `post:0` is the same
// table drawn with the post chain switched off (its share of the frame); frames_with_spell counts
// the timed frames whose stack held the spell (the rules resolve it once every seat has passed).
// `smoothing:2` is the table drawn after the options' smoothing Medium was applied (4 samples a
// pixel: the counter `samples` says what the device took).
#include "bench/BenchGL.h"

#include "engine/data/DataLayer.h"
#include "engine/dynamics/Startup.h"
#include "engine/input/Window.h"
#include "engine/render/GfxDevice.h"
#include "engine/render/PostProcess.h"
#include "engine/render/StateCache.h"
#include "engine/scene/Frame.h"
#include "engine/sound/SoundSystem.h"
#include "engine/system/Engine.h"
#include "game/frontend/GameCallBack.h"
#include "game/shell/FrontEndFrame.h"
#include "game/shell/Game.h"
#include "game/shell/GameFrame.h"
#include "rules/cards/CardTypeSets.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/ScriptSystem.h"
#include "rules/duel/Stack.h"
#include "rules/duel/ZoneContainers.h"

#include "BrannocSourceDir.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kCreatures = 6, kLands = 5, kHand = 7;

bool HasType(const VOR::CObject& object, int type)
{
    const auto* types = object.GetCharacteristics().GetCardType();
    return types != nullptr && types->HasType(int32_t(type));
}

// The permanents of `type` the player controls.
size_t CountOnBattlefield(const VOR::CDuel& duel, const VOR::CPlayer& player, int type)
{
    size_t n = 0;
    if (const std::vector<VOR::CObject*>* field = duel.GetDuelZone(VOR::ZONE_BATTLEFIELD))
        for (const VOR::CObject* o : *field)
            if (o->GetController() == &player && HasType(*o, type)) ++n;
    return n;
}

// The game in a 1280x720 window with a menu duel on and its table set; `error` says what failed.
struct DuelScreen {
    DuelScreen()
    {
        if (!SDL_getenv("DISPLAY")) {
            error = "needs an X display with OpenGL (run under xvfb-run)";
            return;
        }
        setenv("ALSOFT_DRIVERS", "null", 1);
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        qv_Data_RegisterEngineHooks();
        qv_Dyn_RegisterEngineHooks();
        qv_Frame_RegisterEngineHooks();
        qv_SoundSystem_Register();
        VOR::CScriptSystem::InstallScriptHooks();
        qvStartupSettings settings;
        settings.requiredPixelShaderLevel = 1;
        if (qv_Startup(settings) != 0) {
            error = "the engine did not start";
            return;
        }
        folder = fs::temp_directory_path() / ("brannoc_bench_duel_screen_" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        ::setenv("XDG_DATA_HOME", (folder / "share").c_str(), 1);
        std::ofstream(folder / "config.cfg") << "[width] 1280\n[height] 720\n[fullscreen] 0\n";
        CGame::SetFrontEndFactory(CreateFrontEndManager);
        GameOptions options;
        options.windowed = true;
        options.mode = GameOptions::WINDOWED;
        options.configFolder = folder.string();
        options.dataRoot = std::string(BRANNOC_SOURCE_DIR) + "/data";
        options.artRoot = std::string(BRANNOC_BINARY_DIR) + "/data_gfx";
        options.hasSeed = true;
        options.seed = 5;
        // The person keeps the opening hand as soon as it is asked (a step that finds no
        // question yet does nothing and the next one tries again).
        for (int64_t frame : {20, 60, 180}) {
            GameOptions::PersonStep keep;
            keep.frame = frame;
            options.personSteps.push_back(keep);
        }
        game = std::make_unique<CGame>(options);
        if (!game->Initialise(error)) return;
        if (!FramesUntil(60, [this] { return game->IsContentReady(); })) {
            error = "the content never became ready";
            return;
        }
        // The person's seat waits for the person, so the table holds still while it is timed.
        game->SetMenuHumanSeat(GameOptions::HUMAN_SEAT_PERSON);
        MenuDuelSetup setup;
        setup.humanDeck = CGameCallBack::PlayableDeckName(1);
        setup.starter = 0;
        if (!game->StartMenuDuel(setup, error)) return;
        if (!FramesUntil(120, [this] { return game->IsDuelViewLoaded() && game->MenuHuman() != nullptr; })) {
            error = "the duel's table never loaded";
            return;
        }
        // The opening hands kept and the first turn under way.
        int frames = 0;
        FramesUntil(60, [&frames] { return ++frames > 240; });
        if (!SetTable()) return;
        // The cards' moves to their new places played out.
        frames = 0;
        FramesUntil(60, [&frames] { return ++frames > 180; });
        std::fprintf(stderr, "bench_duel_screen: the table (creatures/lands/hand a seat) %s\n", Table().c_str());
        ok = error.empty();
    }
    ~DuelScreen()
    {
        if (game) {
            game->LeaveDuel();
            FramesUntil(30, [this] { return game->GetDuel() == nullptr; });
            game->Shutdown();
            game.reset();
        }
        if (!folder.empty()) fs::remove_all(folder);
    }

    // One focused frame of the program.
    bool Frame()
    {
        qv_WindowState().appActive = qv_WindowState().hasFocus = true;
        return game->GetFrame()->Run(1.0f / 60.0f);
    }
    template <class Done>
    bool FramesUntil(double seconds, Done done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end || !Frame()) return false;
        }
        return true;
    }

    // Each side's battlefield to 6 creatures and 5 lands and its hand to 7 cards from its
    // library, and one of the opponent's spells on the stack.
    bool SetTable()
    {
        VOR::CDuel* duel = game->GetDuel();
        if (!duel || duel->GetPlayers().size() < 2) {
            error = "no two-seat duel";
            return false;
        }
        for (VOR::CPlayer* player : duel->GetPlayers()) {
            for (const auto& [type, count] : {std::pair{int(VOR::CARD_TYPE_CREATURE), kCreatures}, {int(VOR::CARD_TYPE_LAND), kLands}}) {
                size_t have = CountOnBattlefield(*duel, *player, type);
                for (auto* zone : {player->GetZoneList(VOR::ZONE_HAND), player->GetZoneList(VOR::ZONE_LIBRARY)}) {
                    std::vector<VOR::CObject*> cards(zone->begin(), zone->end());
                    for (VOR::CObject* card : cards) {
                        if (have >= size_t(count)) break;
                        if (!HasType(*card, type) || (type == VOR::CARD_TYPE_LAND && HasType(*card, VOR::CARD_TYPE_CREATURE)))
                            continue;
                        card->MoveToZone(VOR::ZONE_BATTLEFIELD, player, 0, 0, false);
                        ++have;
                    }
                }
            }
            // Permanents beyond the counts go to the graveyard.
            if (const std::vector<VOR::CObject*>* field = duel->GetDuelZone(VOR::ZONE_BATTLEFIELD)) {
                size_t creatures = 0, lands = 0;
                const std::vector<VOR::CObject*> permanents(*field);
                for (VOR::CObject* o : permanents) {
                    if (o->GetController() != player) continue;
                    size_t& n = HasType(*o, VOR::CARD_TYPE_CREATURE) ? creatures : lands;
                    if (!HasType(*o, VOR::CARD_TYPE_CREATURE) && !HasType(*o, VOR::CARD_TYPE_LAND)) continue;
                    if (++n > size_t(&n == &creatures ? kCreatures : kLands))
                        o->MoveToZone(VOR::ZONE_GRAVEYARD, o->GetOwner(), 0, 0, false);
                }
            }
            VOR::PerformQueuedZoneMoves(*duel);
            // One more card in the opponent's hand: its spell leaves it for the stack.
            const size_t hand = kHand + (player != game->MenuHuman() ? 1 : 0);
            // A card the rules do not move stays where it is; the next one is tried.
            const std::vector<VOR::CObject*> library(player->GetZoneList(VOR::ZONE_LIBRARY)->begin(),
                                                     player->GetZoneList(VOR::ZONE_LIBRARY)->end());
            for (auto it = library.rbegin(); it != library.rend() && player->GetZoneList(VOR::ZONE_HAND)->size() < hand; ++it)
                (*it)->MoveToZone(VOR::ZONE_HAND, player, 0, 0, false);
            const std::vector<VOR::CObject*> held(player->GetZoneList(VOR::ZONE_HAND)->begin(),
                                                  player->GetZoneList(VOR::ZONE_HAND)->end());
            for (auto it = held.begin(); it != held.end() && player->GetZoneList(VOR::ZONE_HAND)->size() > hand; ++it)
                (*it)->MoveToZone(VOR::ZONE_LIBRARY, player, 0, 0, false);
            VOR::PerformQueuedZoneMoves(*duel);
        }
        std::fprintf(stderr, "bench_duel_screen: the table set to %s\n", Table().c_str());
        return true;
    }

    // One of the opponent's spells from its hand onto the stack.
    bool PushSpell()
    {
        VOR::CDuel* duel = game->GetDuel();
        VOR::CPlayer* them = duel->GetPlayers()[duel->GetPlayers()[0] == game->MenuHuman() ? 1 : 0];
        VOR::CObject* spell = nullptr;
        // A spell that leaves no permanent when it resolves, where the hand has one.
        for (VOR::CObject* card : *them->GetZoneList(VOR::ZONE_HAND))
            if (HasType(*card, VOR::CARD_TYPE_INSTANT) || HasType(*card, VOR::CARD_TYPE_SORCERY)) {
                spell = card;
                break;
            }
        for (VOR::CObject* card : *them->GetZoneList(VOR::ZONE_HAND))
            if (spell == nullptr && !HasType(*card, VOR::CARD_TYPE_LAND)) spell = card;
        if (spell == nullptr) {
            error = "the opponent holds no spell";
            return false;
        }
        spell->MoveToZone(VOR::ZONE_STACK, them, 0, 0, false);
        VOR::PerformQueuedZoneMoves(*duel);
        if (duel->GetStack().FindSpellEntry(spell) == nullptr && !duel->GetStack().PushSpell(-1, spell, VOR::CStack::POSITION_TOP)) {
            error = "the spell did not go on the stack";
            return false;
        }
        return true;
    }

    // What the table holds now, as "creatures/lands/hand" per seat and the stack's size.
    std::string Table() const
    {
        std::string text;
        VOR::CDuel* duel = game->GetDuel();
        if (!duel) return "no duel";
        for (VOR::CPlayer* p : duel->GetPlayers())
            text += std::to_string(CountOnBattlefield(*duel, *p, VOR::CARD_TYPE_CREATURE)) + "/" +
                    std::to_string(CountOnBattlefield(*duel, *p, VOR::CARD_TYPE_LAND)) + "/" +
                    std::to_string(p->GetZoneList(VOR::ZONE_HAND)->size()) + " ";
        return text + "stack " + std::to_string(duel->GetStack().GetEntries().size());
    }

    fs::path folder;
    std::unique_ptr<CGame> game;
    bool ok = false;
    std::string error;
};

// The screen is made by the first benchmark that asks and shut down by main, while the engine
// and the game's own statics it runs on are still there (a static of its own would be destroyed
// after some of them, at exit).
std::unique_ptr<DuelScreen>& ScreenHolder()
{
    static std::unique_ptr<DuelScreen> screen;
    return screen;
}

DuelScreen& Screen()
{
    std::unique_ptr<DuelScreen>& screen = ScreenHolder();
    if (!screen) screen = std::make_unique<DuelScreen>();
    return *screen;
}

uint64_t StateChanges(const QV::qvGfxCallCounts& c)
{
    using K = QV::qvGfxCall;
    uint64_t n = 0;
    for (K k : {K::renderState, K::samplerState, K::texture, K::vertexShader, K::pixelShader, K::declaration, K::fvf,
                K::vsConstants, K::psConstants, K::psBools, K::streamSource, K::indices, K::renderTarget, K::depthSurface,
                K::viewport, K::scissor, K::clipPlane})
        n += c[k];
    return n;
}

void BM_MidDuelFrame(benchmark::State& state)
{
    DuelScreen& screen = Screen();
    if (!screen.ok) return state.SkipWithError(screen.error.c_str());
    QV::GLCalls gl;
    if (!gl.Load(nullptr)) return state.SkipWithError("no GL entry points");
    QV::GfxDevice* device = qv_Gfx_Device();
    std::vector<double> ms;
    uint64_t draws = 0, changes = 0, withSpell = 0;
    // The second row draws the same table with the post chain (glow and bloom) switched off, as
    // the console's switch does, to show its share of the frame.
    const bool post = state.range(0) != 0;
    qv_PostProcess_Enable(post);
    // The third argument is the options' smoothing level applied to the display first (Off,
    // Low, Medium, High); the display goes back to Off after the row.
    const int smoothing = int(state.range(1));
    const auto smooth = [&](int level) {
        DisplaySettings display = screen.game->GetDisplaySettings();
        if (display.antiAliasing == level) return true;
        display.antiAliasing = level;
        std::string error;
        return screen.game->ApplyDisplayMode(display, error);
    };
    if (!smooth(smoothing)) return state.SkipWithError("the smoothing could not be applied");
    state.counters["samples"] = double(device->multisampleType());
    if (!screen.PushSpell()) return state.SkipWithError(screen.error.c_str());
    const std::string before = screen.Table();
    for (auto _ : state) {
        device->ResetCallCounts();
        const auto start = std::chrono::steady_clock::now();
        if (!screen.Frame()) return state.SkipWithError("a frame ended the game");
        gl.Finish();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        draws += device->calls()[QV::qvGfxCall::draw];
        if (VOR::CDuel* duel = screen.game->GetDuel(); duel && !duel->GetStack().GetEntries().empty()) ++withSpell;
        changes += StateChanges(device->calls());
    }
    if (ms.empty()) return;
    const double n = double(ms.size());
    double sum = 0;
    for (double m : ms) sum += m;
    std::sort(ms.begin(), ms.end());
    state.counters["mean_ms"] = sum / n;
    state.counters["p90_ms"] = ms[std::min(ms.size() - 1, size_t(0.9 * n))];
    state.counters["worst_ms"] = ms.back();
    state.counters["draws"] = double(draws) / n;
    state.counters["state_changes"] = double(changes) / n;
    state.counters["frames_with_spell"] = double(withSpell);
    state.SetLabel("table " + before + " -> " + screen.Table());
    qv_PostProcess_Enable(true);
    smooth(0);
}
BENCHMARK(BM_MidDuelFrame)
    ->ArgNames({"post", "smoothing"})
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({1, 2})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(600);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    ScreenHolder().reset();
    benchmark::Shutdown();
    return 0;
}
