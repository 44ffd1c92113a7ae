// The front end's script objects. 100,000 frontend:get_resolution(i) calls from a Lua loop over
// a mode list of eight sizes, against 100,000 calls of the same bound method from C on the same
// script stack (the argument pushed, the method run, its two results cleared) (goal: at most
// 1.5x).
#include "game/FrontEndCallBack.h"
#include "game/FrontEndManager.h"

#include "engine/render/FakeModeList.h"
#include "engine/script/LuaStack.h"
#include "engine/script/LuaState.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kCallsPerRun = 100000;

struct Script {
    Script() : manager(host), callbacks(manager)
    {
        list.modes.clear();
        for (int i = 0; i < 8; ++i) list.modes.push_back({640 + 160 * i, 480 + 90 * i, 60});
        qv_Display_SetModeList(&list);
        L = state.GetLuaThread();
        luaL_openlibs(L);
        QV::CLuaStack stack(L);
        callbacks.Publish(stack);
        luaL_dostring(L, "function run(n) local f = frontend for i = 1, n do f:get_resolution(i % 8 + 1) end end");
    }
    ~Script() { qv_Display_SetModeList(nullptr); }
    void RunScript()
    {
        lua_getglobal(L, "run");
        lua_pushnumber(L, kCallsPerRun);
        if (lua_pcall(L, 1, 0, 0) != 0) {
            std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
            std::abort();
        }
    }
    void RunDirect()
    {
        QV::CLuaStack stack(L);
        for (int i = 1; i <= kCallsPerRun; ++i) {
            stack.PushS32(i % 8 + 1);
            benchmark::DoNotOptimize(callbacks.get_resolution(stack));
            stack.Clear();
        }
    }
    qvtest::FakeModeList list;
    IFrontEndHost host;
    FrontEndManager manager;
    CFrontEndCallBack callbacks;
    QV::CLuaState state;
    lua_State* L = nullptr;
};

Script& Shared()
{
    static Script script;
    return script;
}

void BM_GetResolutionFromLua(benchmark::State& state)
{
    Script& s = Shared();
    for (auto _ : state) s.RunScript();
}
BENCHMARK(BM_GetResolutionFromLua)->Unit(benchmark::kMillisecond);

void BM_GetResolutionDirect(benchmark::State& state)
{
    Script& s = Shared();
    for (auto _ : state) s.RunDirect();
}
BENCHMARK(BM_GetResolutionDirect)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
