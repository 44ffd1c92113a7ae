// The menu frame's costs against plain references: an idle frame of the three passes over a menu
// of 8 items (each with "on_update") against calling the same 9 handlers directly; the frames'
// growth of the native heap (glibc's bytes in use; the engine memory manager's pools answer most
// requests and have no counting hook) and the script calls per idle frame; 1,000
// directional searches on a 10 x 10 grid against a brute-force nearest-in-cone loop.
#include "engine/script/Lua.h"
#include "engine/script/LuaBudget.h"
#include "engine/script/LuaStack.h"
#include "engine/script/LuaState.h"
#include "engine/system/Thread.h"
#include "menu/parts/MenuItemPart.h"
#include "menu/system/Lube.h"
#include "menu/system/LubeMenu.h"
#include "menu/system/LubeMenuItem.h"

#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <cmath>
#include <cstdlib>
#include <malloc.h>
#include <memory>
#include <string>

namespace {

int NoControls() { return 0; }
const char* NoName(int) { return ""; }

// A menu system with one stack and one menu of items whose classes count their "on_update".
struct IdleMenu {
    QV::CLube lube;
    QV::LubeViewport viewport{1280, 1024, 1.0f};
    explicit IdleMenu(int columns = 1, int rows = 8)
    {
        qv_Thread_RecordMainThread();
        lube.SetControlSource(&NoControls, &NoName);
        lube.Initialise();
        const QV::LubeViewport* screens[] = {&viewport};
        lube.SetScreens(screens, 1);
        lube.SetAuthoredResolution(1280, 1024);
        std::string code = "updates = 0\n"
                           "package.loaded.bench_item = {on_update = function() updates = updates + 1 end}\n"
                           "package.loaded.bench_menu = {on_update = function() updates = updates + 1 end}\n"
                           "ui:initialise_stacks(1)\n"
                           "local m = ui:create_menu('bench_menu', {name = 'idle'})\n"
                           "local entries = {}\n";
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                code += "entries[#entries + 1] = {script = 'bench_item', is_selectable = true, w = 10, h = 10, x = " +
                        std::to_string(c * 50) + ", y = " + std::to_string(r * 50) + "}\n";
        code += "m:add_items(entries) ui:push(m)\n";
        lua_State* L = lube.ScriptContext().Thread();
        if (luaL_loadstring(L, code.c_str()) == 0) qv_Lua_PCall(L, 0, 0, 0);
        lua_settop(L, 0);
    }
    void Frame()
    {
        lube.Update();
        lube.Housekeeping();
        lube.Render();
    }
    double Updates()
    {
        lua_State* L = lube.ScriptContext().Thread();
        lua_getglobal(L, "updates");
        const double n = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return n;
    }
};

void BM_IdleFrame(benchmark::State& state)
{
    IdleMenu idle;
    for (int i = 0; i < 60; ++i) idle.Frame();
    for (auto _ : state) idle.Frame();
}
BENCHMARK(BM_IdleFrame)->Unit(benchmark::kMicrosecond);

// The 9 handlers called directly, each through its own protected call.
void BM_IdleHandlersDirect(benchmark::State& state)
{
    IdleMenu idle;
    lua_State* L = idle.lube.ScriptContext().Thread();
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "loaded");
    lua_getfield(L, -1, "bench_item");
    lua_getfield(L, -1, "on_update");
    const int item = lua_gettop(L);
    lua_getfield(L, item - 2, "bench_menu");
    lua_getfield(L, -1, "on_update");
    const int menu = lua_gettop(L);
    for (auto _ : state) {
        lua_pushvalue(L, menu);
        qv_Lua_PCall(L, 0, 0, 0);
        for (int i = 0; i < 8; ++i) {
            lua_pushvalue(L, item);
            qv_Lua_PCall(L, 0, 0, 0);
        }
    }
    lua_settop(L, 0);
}
BENCHMARK(BM_IdleHandlersDirect)->Unit(benchmark::kMicrosecond);

// Frames 60-600 of the idle menu: native allocations and handler calls per frame.
void BM_IdleFrameCounts(benchmark::State& state)
{
    for (auto _ : state) {
        IdleMenu idle;
        for (int i = 0; i < 60; ++i) idle.Frame();
        lua_State* L = idle.lube.ScriptContext().Thread();
        const int luaBefore = lua_gc(L, LUA_GCCOUNT, 0);
        const double before = idle.Updates();
        const size_t heapBefore = mallinfo2().uordblks;
        for (int i = 60; i < 600; ++i) idle.Frame();
        state.counters["heap_bytes_growth"] = double(mallinfo2().uordblks) - double(heapBefore);
        state.counters["calls_per_frame"] = (idle.Updates() - before) / 540.0;
        state.counters["lua_kb_growth"] = double(lua_gc(L, LUA_GCCOUNT, 0) - luaBefore);
    }
}
BENCHMARK(BM_IdleFrameCounts)->Iterations(1)->Unit(benchmark::kMillisecond);

// 1,000 directional searches on a 10 x 10 grid, from every item in turn, four directions.
void BM_DirectionalSearch(benchmark::State& state)
{
    IdleMenu grid(10, 10);
    QV::CLubeMenu* m = grid.lube.FindListedMenu("idle");
    lua_State* L = grid.lube.PassThread();
    long found = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            m->selected = m->items.At(size_t(i % 100));
            found += m->FindInDirection(i % 4) != nullptr;
        }
    }
    m->Select(L, nullptr, false);
    benchmark::DoNotOptimize(found);
}
BENCHMARK(BM_DirectionalSearch)->Unit(benchmark::kMicrosecond);

// The reference: the nearest item within the widest cone, over the same items, no rules.
void BM_DirectionalBruteForce(benchmark::State& state)
{
    IdleMenu grid(10, 10);
    QV::CLubeMenu* m = grid.lube.FindListedMenu("idle");
    static const float kDirections[4][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
    long found = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            const QV::CLubeMenuItem* from = m->items.At(size_t(i % 100));
            const float* d = kDirections[i % 4];
            const QV::CLubeMenuItem* best = nullptr;
            float bestDistance = 0;
            for (size_t k = 0; k < m->items.Count(); ++k) {
                const QV::CLubeMenuItem* item = m->items.At(k);
                if (item == from) continue;
                const float dx = item->Root().position.x - from->Root().position.x;
                const float dy = item->Root().position.y - from->Root().position.y;
                const float distance = dx * dx + dy * dy;
                if (distance <= 0) continue;
                if ((d[0] * dx + d[1] * dy) / std::sqrt(distance) <= 0.017f) continue;
                if (!best || distance < bestDistance) best = item, bestDistance = distance;
            }
            found += best != nullptr;
        }
    }
    benchmark::DoNotOptimize(found);
}
BENCHMARK(BM_DirectionalBruteForce)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
