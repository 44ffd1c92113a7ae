// The lobby's script objects and the chat. Script calls: netLobby:GetSlotType(1) (a seat's type
// read), NetSlot:UpdateSlot(1) (a seat read) and net:GetJoiningResult() (a join poll with nothing
// under way) from a Lua loop, against the bare bound method obj:Nop() of the same binding in the
// same run (goal: at most 1.5x). Chat:
// formatting and wrapping a line of 256 units (it fits one line) against measuring the same text's
// width once, both in the fixed-metric chat font of the tests (goal: at most 2x).
#include "engine/script/LuaClass.h"
#include "engine/script/LuaStack.h"
#include "game/network/NetLobbyScript.h"
#include "game/network/NetScript.h"
#include "game/network/NetSlotScript.h"
#include "game/network/NetTextChat.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

class Target : public CLuaClass<Target> {
public:
    int Nop(IStack&) { return 0; }
    static const char* LuaClassName() { return "__BenchNetTarget"; }
    static const LuaMethodEntry<Target>* LuaMethods()
    {
        static const LuaMethodEntry<Target> methods[] = {{"Nop", &Target::Nop}, {nullptr}};
        return methods;
    }
};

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
        QV::CLuaStack stack(L);
        slots.Publish(stack);
        ui.Publish(stack);
        lobby.Publish(stack);
        luaL_dostring(L, "function run_nop(n) local o = obj for i = 1, n do o:Nop() end end\n"
                         "function run_slot_type(n) local o = netLobby for i = 1, n do o:GetSlotType(1) end end\n"
                         "function run_slot(n) local o = NetSlot for i = 1, n do o:UpdateSlot(1) end end\n"
                         "function run_poll(n) local o = net for i = 1, n do o:GetJoiningResult() end end\n");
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
    NET::CNet_Slot_Callback slots;
    NET::CNetwork_UI_Lua ui;
    NET::CNetwork_UI_Lobby_Lua lobby;
};

void Calls(benchmark::State& st, const char* function)
{
    Script script;
    NET::NetScriptHooksTable().pollJoin = [] { return 28; };
    for (auto _ : st) script.Run(function);
    st.SetItemsProcessed(int64_t(st.iterations()) * kCallsPerRun);
    NET::NetScriptHooksTable() = {};
}
void BareBoundNop(benchmark::State& st) { Calls(st, "run_nop"); }
void LobbySlotType(benchmark::State& st) { Calls(st, "run_slot_type"); }
void SlotRead(benchmark::State& st) { Calls(st, "run_slot"); }
void JoinPoll(benchmark::State& st) { Calls(st, "run_poll"); }
BENCHMARK(BareBoundNop)->Unit(benchmark::kMillisecond);
BENCHMARK(LobbySlotType)->Unit(benchmark::kMillisecond);
BENCHMARK(SlotRead)->Unit(benchmark::kMillisecond);
BENCHMARK(JoinPoll)->Unit(benchmark::kMillisecond);

float FixedMeasure(const std::string&, std::wstring_view text) { return 8.0f * float(text.size()); }

// 32 characters of 8 units: a line of 256 units of text after the name.
const std::wstring kText = L"the lantern path runs east today";

void ChatFormatLine(benchmark::State& st)
{
    NET::NetChatHooksTable().measure = FixedMeasure;
    NET::NetChatState& chat = NET::NetChat();
    chat.Init();
    NET::ChatLine line;
    line.sender = 1;
    line.name = L"Wren";
    line.text = kText;
    for (auto _ : st) {
        NET::NetChatFormatLine(chat, line);
        benchmark::DoNotOptimize(chat.lines[0].front());
    }
    NET::NetChatHooksTable() = {};
}
BENCHMARK(ChatFormatLine);

void MeasureOnce(benchmark::State& st)
{
    NET::NetChatHooksTable().measure = FixedMeasure;
    const std::wstring plain = L" [Wren] " + kText;
    for (auto _ : st) benchmark::DoNotOptimize(NET::NetChatHooksTable().measure("", plain));
    NET::NetChatHooksTable() = {};
}
BENCHMARK(MeasureOnce);

} // namespace

BENCHMARK_MAIN();
