// A bound method call from Lua (obj:Nop() through the class thunk: field-0 read, class tag
// compare, view, member, count check) against a bare lua_CFunction called from the same kind of
// Lua loop, plus the push of a cached proxy and, for the floor of any binding over Lua's API, a
// lua_CFunction that only reads the receiver's field 0. Goal: the bound call at most 2x the bare
// one.
#include "engine/script/LuaClass.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace {

class Target : public CLuaClass<Target> {
public:
    int Nop(IStack&) { return 0; }
    static const char* LuaClassName() { return "__BenchTarget"; }
    static const LuaMethodEntry<Target>* LuaMethods()
    {
        static const LuaMethodEntry<Target> methods[] = {{"Nop", &Target::Nop}, {nullptr}};
        return methods;
    }
};

int BareNop(lua_State*) { return 0; }

// What any binding must do at least: read the receiver's field 0 and drop the arguments.
int ReceiverOnly(lua_State* L)
{
    lua_rawgeti(L, 1, 0);
    benchmark::DoNotOptimize(lua_touserdata(L, -1));
    lua_settop(L, 0);
    return 0;
}

constexpr int kCallsPerRun = 100000;

struct Script {
    Script()
    {
        L = state.GetLuaThread();
        luaL_openlibs(L);
        qv_Lua_NewClassMetatable(L, Target::LuaClassName());
        CLuaClass<Target>::FillMetatable(L);
        CLuaClass<Target>::Push(L, &target);
        lua_setglobal(L, "obj");
        lua_pushcfunction(L, &BareNop);
        lua_setglobal(L, "bare");
        lua_pushcfunction(L, &ReceiverOnly);
        lua_setglobal(L, "receiver_only");
        // Same loop shape for both: a method-style lookup and call with the receiver.
        luaL_dostring(L, "bareobj = { Nop = bare }\n"
                         "function run_bound(n) local o = obj for i = 1, n do o:Nop() end end\n"
                         "function run_bare(n) local o = bareobj for i = 1, n do o:Nop() end end\n"
                         "getmetatable(obj).__index.ReceiverOnly = receiver_only\n"
                         "function run_receiver(n) local o = obj for i = 1, n do o:ReceiverOnly() end end");
    }
    void Run(const char* function)
    {
        lua_getglobal(L, function);
        lua_pushnumber(L, kCallsPerRun);
        if (lua_pcall(L, 1, 0, 0) != 0) {
            std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
            std::abort();
        }
    }
    QV::CLuaState state;
    lua_State* L = nullptr;
    Target target;
};

void BoundMethodCall(benchmark::State& st)
{
    Script script;
    for (auto _ : st) script.Run("run_bound");
    st.SetItemsProcessed(int64_t(st.iterations()) * kCallsPerRun);
}
BENCHMARK(BoundMethodCall)->Unit(benchmark::kMillisecond);

void BareFunctionCall(benchmark::State& st)
{
    Script script;
    for (auto _ : st) script.Run("run_bare");
    st.SetItemsProcessed(int64_t(st.iterations()) * kCallsPerRun);
}
BENCHMARK(BareFunctionCall)->Unit(benchmark::kMillisecond);

void ReceiverReadOnly(benchmark::State& st)
{
    Script script;
    for (auto _ : st) script.Run("run_receiver");
    st.SetItemsProcessed(int64_t(st.iterations()) * kCallsPerRun);
}
BENCHMARK(ReceiverReadOnly)->Unit(benchmark::kMillisecond);

void PushCachedProxy(benchmark::State& st)
{
    Script script;
    for (auto _ : st) {
        CLuaClass<Target>::Push(script.L, &script.target);
        lua_pop(script.L, 1);
    }
}
BENCHMARK(PushCachedProxy);

} // namespace

BENCHMARK_MAIN();
