// The menu duel's script objects. HUD queries: 100,000 HUD:GetLifeTotal(p) and 100,000
// HUD:GetCardSizes(p) calls from a Lua loop over a running duel against the computer opponent
// (p cycling over the two seats), against the same rules calls from C++ (the player found by
// index, its life and poison, hand, library and graveyard counts) (goal: at most 2x). Options:
// one push and one pull of a player's options through a property table, against reading and
// writing the same options fields directly (goal: at most 2x). Duel start: "game:startDuel" from
// a Lua chunk to the duel's first frame (the loading screen's minimum wait off, the frames run
// while the loader builds the duel), against building the same duel from its set-up record with
// the rules alone - create, start the game, wait until ready - as a headless game does (goal: at
// most 1.5x), and the same on a thread made for each duel and on one thread kept for every duel
// (the loading thread's part: the game keeps one for its life). The start from the menus is timed
// twice: with the main loop running frame after frame beside the loader, and with it waiting on
// the loader between frames, as the game's loops do. The duel-start rows'
// CPU column is the processor time of the whole process over the timed part (every thread: the
// main loop, the loading thread, the computer opponent's workers), so a machine shared with other
// work changes it little; the goal is read on the waiting row against the rules alone.
#include "game/frontend/CustomDuelCallBack.h"
#include "game/frontend/GameCallBack.h"
#include "game/frontend/HudItemCallBack.h"
#include "game/frontend/PlayerOptionsExchange.h"
#include "game/player/Player.h"
#include "game/player/UserOptions.h"
#include "game/shell/Game.h"

#include "ai/CombatDeclarations.h"
#include "ai/ComputerOpponent.h"
#include "engine/script/LuaStack.h"
#include "engine/script/LuaState.h"
#include "engine/script/LuaWideString.h"
#include "menu/system/PropertyManager.h"
#include "rules/duel/Duel.h"
#include "rules/duel/DuelConfig.h"
#include "rules/duel/DuelServices.h"
#include "rules/duel/Player.h"

#include "BrannocSourceDir.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

namespace {

constexpr int kCallsPerRun = 100000;

// One game with a menu duel on, its first turns played.
struct DuelOn {
    DuelOn()
    {
        folder = std::filesystem::temp_directory_path() / ("brannoc_bench_menu_duel_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        ::setenv("XDG_DATA_HOME", (folder / "share").c_str(), 1);
        GameOptions options;
        options.mode = GameOptions::AUTOMATION;
        options.automationFile = std::string(BRANNOC_SOURCE_DIR) + "/tests/automation/scripts/unit_life_and_draw.xml";
        options.dataRoot = std::string(BRANNOC_SOURCE_DIR) + "/data";
        options.loadWaitMs = 0;
        options.hasSeed = true;
        options.resultsFolder = (folder / "results").string();
        game = std::make_unique<CGame>(options);
        if (game->Run() != 0) std::abort();
        MenuDuelSetup setup;
        setup.humanDeck = CGameCallBack::PlayableDeckName(1);
        setup.starter = 0;
        std::string error;
        if (!game->StartMenuDuel(setup, error)) std::abort();
        for (int i = 0; i < 2000 && !game->MenuDuel(); ++i) {
            game->RunHeadlessFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!game->MenuDuel()) std::abort();
        for (int i = 0; i < 200; ++i) game->RunHeadlessFrame();
        L = state.GetLuaThread();
        luaL_openlibs(L);
        qv_Lua_RegisterWideString(L);
        hud.Publish(state);
        gameObject.Publish(state);
        state.Clear();
        luaL_dostring(L, "function run(n) local h = HUD local s = 0 for i = 1, n do local p = i % 2 "
                         "local l, q = h:GetLifeTotal(p) local a, b, c = h:GetCardSizes(p) s = s + l + q + a + b + c end "
                         "return s end");
    }
    ~DuelOn()
    {
        game.reset();
        std::filesystem::remove_all(folder);
    }
    std::filesystem::path folder;
    std::unique_ptr<CGame> game;
    QV::CLuaState state;
    CHudItemCallBack hud;
    CGameCallBack gameObject;
    lua_State* L = nullptr;
};

DuelOn& Duel()
{
    static DuelOn duel;
    return duel;
}

void BM_HudQueriesFromLua(benchmark::State& s)
{
    DuelOn& d = Duel();
    for (auto _ : s) {
        lua_getglobal(d.L, "run");
        lua_pushnumber(d.L, kCallsPerRun);
        if (lua_pcall(d.L, 1, 1, 0) != 0) {
            std::fprintf(stderr, "%s\n", lua_tostring(d.L, -1));
            std::abort();
        }
        benchmark::DoNotOptimize(lua_tonumber(d.L, -1));
        lua_pop(d.L, 1);
    }
}
BENCHMARK(BM_HudQueriesFromLua)->Unit(benchmark::kMillisecond);

void BM_HudQueriesFromCpp(benchmark::State& s)
{
    DuelOn& d = Duel();
    VOR::CDuel& duel = *d.game->MenuDuel();
    for (auto _ : s) {
        int64_t sum = 0;
        for (int i = 1; i <= kCallsPerRun; ++i) {
            VOR::CPlayer* found = nullptr;
            for (VOR::CPlayer* p : duel.GetPlayers())
                if (p->GetPlayerIndex() == i % 2) found = p;
            if (!found) continue;
            sum += found->GetLifeTotal() + found->GetPoisonCounters();
            found = nullptr;
            for (VOR::CPlayer* p : duel.GetPlayers())
                if (p->GetPlayerIndex() == i % 2) found = p;
            sum += int64_t(found->GetHand().size()) + found->GetLibraryCount() + found->GetGraveyardCount();
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_HudQueriesFromCpp)->Unit(benchmark::kMillisecond);

struct Options {
    Options() : options(&player)
    {
        services.property = [this](const char* name) { return properties.GetProperty(name); };
        services.display = [this] { return &display; };
    }
    Player player;
    UserOptions options;
    QV::CLubeProperties properties;
    FrontEndDisplaySettings display;
    OptionsExchangeServices services;
};

void BM_OptionsPushAndPull(benchmark::State& s)
{
    Options o;
    for (auto _ : s) {
        PushUserOptions(o.options, o.services);
        PullUserOptions(o.options, o.services);
        benchmark::DoNotOptimize(o.options.OptionFlagsA());
    }
}
BENCHMARK(BM_OptionsPushAndPull)->Unit(benchmark::kMicrosecond);

// The same fields read into locals and written back, each by its own accessor.
void BM_OptionsFieldsDirect(benchmark::State& s)
{
    Options o;
    UserOptions& u = o.options;
    static const int32_t bits[] = {26, 29, 28, 27, 0, 12, 11, 2, 3, 1, 10, 7, 6, 8, 9, 30, 18, 20, 38, 4};
    for (auto _ : s) {
        bool flags[std::size(bits)];
        for (size_t i = 0; i < std::size(bits); ++i) flags[i] = u.IsOptionFlag(bits[i]);
        const uint32_t persona = u.U32(OptionsAt::PERSONA), title = u.U32(OptionsAt::TITLE);
        const float music = u.Float(OptionsAt::MUSIC_VOLUME), sfx = u.Float(OptionsAt::SFX_VOLUME), voice = u.Float(OptionsAt::VOICE_VOLUME);
        uint8_t bytes[6];
        const size_t at[] = {OptionsAt::AI_DIFFICULTY, OptionsAt::FIRST_SORT, OptionsAt::SECOND_SORT, OptionsAt::SHADOWS,
                             OptionsAt::CAMERA_ZOOM, OptionsAt::SEALED_TUTORIAL};
        for (size_t i = 0; i < 6; ++i) bytes[i] = u.Byte(at[i]);
        FrontEndDisplaySettings shown = o.display;
        benchmark::DoNotOptimize(shown);
        for (size_t i = 0; i < std::size(bits); ++i) u.SetOptionFlag(bits[i], flags[i]);
        u.SetU32(OptionsAt::PERSONA, persona);
        u.SetU32(OptionsAt::TITLE, title);
        u.SetFloat(OptionsAt::MUSIC_VOLUME, music);
        u.SetFloat(OptionsAt::SFX_VOLUME, sfx);
        u.SetFloat(OptionsAt::VOICE_VOLUME, voice);
        for (size_t i = 0; i < 5; ++i) u.SetByte(at[i], bytes[i]);
        o.display = shown;
        benchmark::DoNotOptimize(u.OptionFlagsA());
    }
}
BENCHMARK(BM_OptionsFieldsDirect)->Unit(benchmark::kMicrosecond);

// Start on the set-up screen (the "Start" button's call) to the duel's first frame; the duel is
// left untimed.
void BM_DuelStartFromTheMenus(benchmark::State& s)
{
    DuelOn& d = Duel();
    d.game->EndMenuDuel();
    for (auto _ : s) {
        if (luaL_dostring(d.L, "assert(game:startDuel(1, 1, 0, 0))") != 0) std::abort();
        while (!d.game->MenuDuel()) d.game->RunHeadlessFrame();
        d.game->RunHeadlessFrame();
        s.PauseTiming();
        d.game->EndMenuDuel();
        s.ResumeTiming();
    }
}
BENCHMARK(BM_DuelStartFromTheMenus)->Unit(benchmark::kMillisecond)->Iterations(20)->MeasureProcessCPUTime();

// The same start with the main loop as the game runs it while a duel loads: between frames it
// waits on the loader (the headless game's wait; the window's frames sleep to their 60 a second)
// instead of running frame after frame beside it.
void BM_DuelStartFromTheMenusWaitingOnTheLoader(benchmark::State& s)
{
    DuelOn& d = Duel();
    d.game->EndMenuDuel();
    for (auto _ : s) {
        if (luaL_dostring(d.L, "assert(game:startDuel(1, 1, 0, 0))") != 0) std::abort();
        while (!d.game->MenuDuel()) {
            if (d.game->IsLoading()) d.game->WaitForLoader(100);
            d.game->RunHeadlessFrame();
        }
        d.game->RunHeadlessFrame();
        s.PauseTiming();
        d.game->EndMenuDuel();
        s.ResumeTiming();
    }
}
BENCHMARK(BM_DuelStartFromTheMenusWaitingOnTheLoader)->Unit(benchmark::kMillisecond)->Iterations(20)->MeasureProcessCPUTime();

// The menu duel's set-up record as the game builds it for game:startDuel(1, 1, 0, 0), and the
// services the rules alone run it with: the game's computer opponent, as the game makes it.
struct RulesOnly {
    VOR::CDuelConfig setup;
    VOR::CHeadlessShell shell;
    AI::CComputerOpponent computer{ComputerOptions()};
    VOR::DuelServices services;

    explicit RulesOnly(DuelOn& d)
    {
        d.game->EndMenuDuel();
        if (luaL_dostring(d.L, "assert(game:startDuel(1, 1, 0, 0))") != 0) {
            std::fprintf(stderr, "%s\n", lua_tostring(d.L, -1));
            std::abort();
        }
        while (!d.game->MenuDuel()) d.game->RunHeadlessFrame();
        setup = d.game->MenuDuel()->GetConfig();
        d.game->EndMenuDuel();
        services.shell = &shell;
        services.computer = &computer;
        services.combat = &AI::CombatDeclarations::Instance();
    }
    static AI::ComputerOpponentOptions ComputerOptions()
    {
        AI::ComputerOpponentOptions options;
        options.workers = true;
        options.schedule = true;
        options.singleThreaded = true;
        return options;
    }
    // A duel of the set-up record built, started with the next seed and waited on until ready.
    std::unique_ptr<VOR::CDuel> Start()
    {
        std::string error;
        std::unique_ptr<VOR::CDuel> duel = VOR::CDuel::Create(setup, services, error);
        if (!duel) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::abort();
        }
        duel->StartGame(true, true, seed++, &keep);
        if (!duel->WaitUntilReady()) {
            std::fprintf(stderr, "the duel did not become ready\n");
            std::abort();
        }
        return duel;
    }
    // The started duel's first update (timed), then, untimed, its workers stopped and the duel
    // dropped.
    void UpdateAndDrop(benchmark::State& s, std::unique_ptr<VOR::CDuel>& duel)
    {
        duel->Update();
        s.PauseTiming();
        computer.StopAllWorkers(*duel);
        duel.reset();
        s.ResumeTiming();
    }

    // Every opening hand kept; a new seed for each duel.
    const VOR::MulliganAnswerer keep = [](VOR::CPlayer&, int32_t) { return false; };
    uint32_t seed = 1;
};

// The same set-up record built by the rules alone on this thread.
void BM_DuelStartRulesOnly(benchmark::State& s)
{
    RulesOnly r(Duel());
    for (auto _ : s) {
        std::unique_ptr<VOR::CDuel> duel = r.Start();
        r.UpdateAndDrop(s, duel);
    }
}
BENCHMARK(BM_DuelStartRulesOnly)->Unit(benchmark::kMillisecond)->Iterations(20)->MeasureProcessCPUTime();

// The same as BM_DuelStartRulesOnly with the build, start and wait on a thread of its own made for
// each duel, as the game's loading thread is, and the duel handed back to this thread.
void BM_DuelStartRulesOnlyOnANewThread(benchmark::State& s)
{
    RulesOnly r(Duel());
    for (auto _ : s) {
        std::unique_ptr<VOR::CDuel> duel;
        std::thread loader([&] { duel = r.Start(); });
        loader.join();
        r.UpdateAndDrop(s, duel);
    }
}
BENCHMARK(BM_DuelStartRulesOnlyOnANewThread)->Unit(benchmark::kMillisecond)->Iterations(20)->MeasureProcessCPUTime();

// The same as BM_DuelStartRulesOnlyOnANewThread with one thread kept for every duel: it waits for
// each start and hands the duel back, as the game's loading thread kept for its life does.
void BM_DuelStartRulesOnlyOnAKeptThread(benchmark::State& s)
{
    RulesOnly r(Duel());
    std::mutex lock;
    std::condition_variable changed;
    bool wanted = false, stop = false;
    std::unique_ptr<VOR::CDuel> made;
    std::thread loader([&] {
        std::unique_lock<std::mutex> hold(lock);
        for (;;) {
            changed.wait(hold, [&] { return wanted || stop; });
            if (stop) return;
            hold.unlock();
            std::unique_ptr<VOR::CDuel> duel = r.Start();
            hold.lock();
            made = std::move(duel);
            wanted = false;
            changed.notify_all();
        }
    });
    for (auto _ : s) {
        std::unique_lock<std::mutex> hold(lock);
        wanted = true;
        changed.notify_all();
        changed.wait(hold, [&] { return !wanted; });
        std::unique_ptr<VOR::CDuel> duel = std::move(made);
        hold.unlock();
        r.UpdateAndDrop(s, duel);
    }
    {
        const std::lock_guard<std::mutex> hold(lock);
        stop = true;
    }
    changed.notify_all();
    loader.join();
}
BENCHMARK(BM_DuelStartRulesOnlyOnAKeptThread)->Unit(benchmark::kMillisecond)->Iterations(20)->MeasureProcessCPUTime();

} // namespace

BENCHMARK_MAIN();
