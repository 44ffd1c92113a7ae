// The script machine's hot paths: running an already compiled source (the shape of a card
// condition), a console line, maths values made and combined inside a script loop, and a plain
// loop with and without the instruction budget's counting hook (goal: the hook costs at most a
// few per cent).
#include "engine/script/Lua.h"
#include "engine/script/LuaBudget.h"
#include "engine/script/LuaScriptSource.h"

#include <benchmark/benchmark.h>

#include <lua.hpp>

namespace {

void BM_RunCompiledSource(benchmark::State& state)
{
    QV::CLua machine;
    QV::CLuaScriptSource source(L"local a = 2 return a > 1", "condition");
    machine.LoadChunk(source);
    lua_State* L = machine.Thread();
    for (auto _ : state) {
        machine.LoadFromReader(source, L, 0, true);
        benchmark::DoNotOptimize(lua_toboolean(L, -1));
        lua_settop(L, 0);
    }
}
BENCHMARK(BM_RunCompiledSource);

void BM_ConsoleLine(benchmark::State& state)
{
    QV::CLua machine;
    for (auto _ : state) machine.ParseCommand("x = (x or 0) + 1");
}
BENCHMARK(BM_ConsoleLine);

void BM_VectorArithmeticInScript(benchmark::State& state)
{
    QV::CLua machine;
    lua_State* L = machine.Thread();
    luaL_loadstring(L, "local v = qvV3(1, 2, 3) for i = 1, 1000 do v = v + v * 0.5 end return v.x");
    lua_setglobal(L, "loop");
    for (auto _ : state) {
        lua_getglobal(L, "loop");
        lua_pcall(L, 0, 1, 0);
        lua_settop(L, 0);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1000);
}
BENCHMARK(BM_VectorArithmeticInScript);

constexpr char kLoop[] = "local s = 0 for i = 1, 100000 do s = s + i end return s";

void RunLoop(benchmark::State& state, lua_State* L)
{
    luaL_loadstring(L, kLoop);
    lua_setglobal(L, "loop");
    for (auto _ : state) {
        lua_getglobal(L, "loop");
        lua_pcall(L, 0, 1, 0);
        lua_settop(L, 0);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 100000);
}

void BM_LoopUnderTheBudgetHook(benchmark::State& state)
{
    QV::CLua machine;
    QV::CLuaBudgetScope run(0); // counted, never stopped
    RunLoop(state, machine.Thread());
}
BENCHMARK(BM_LoopUnderTheBudgetHook)->Unit(benchmark::kMicrosecond);

void BM_LoopWithoutAHook(benchmark::State& state)
{
    lua_State* L = luaL_newstate();
    RunLoop(state, L);
    lua_close(L);
}
BENCHMARK(BM_LoopWithoutAHook)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
