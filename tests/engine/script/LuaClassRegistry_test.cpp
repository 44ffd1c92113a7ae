// Classes registered from outside the script system: a new or extended metatable, the presence
// test, and a source run whose results are dropped; each leaves the machine's stack as it was.
#include "engine/script/LuaClassRegistry.h"

#include "engine/script/Lua.h"
#include "engine/script/LuaObjectCache.h"
#include "engine/script/LuaScriptSource.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <cwchar>
#include <string>

namespace {

// Each fill sets one field of the metatable on the top and pops it, like the binding does.
void FillFirst(lua_State* L)
{
    lua_pushboolean(L, 1);
    lua_setfield(L, -2, "first");
    lua_pop(L, 1);
}

void FillSecond(lua_State* L)
{
    lua_pushboolean(L, 1);
    lua_setfield(L, -2, "second");
    lua_pop(L, 1);
}

bool MetatableHas(lua_State* L, const char* className, const char* field)
{
    qv_Lua_GetClassMetatable(L, className);
    bool has = false;
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, field);
        has = lua_toboolean(L, -1) != 0;
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return has;
}

TEST(LuaClassRegistry, NewAndExtendedClassesKeepTheStack)
{
    QV::CLua machine;
    lua_State* L = machine.Thread();
    lua_pushnumber(L, 7); // a value of the caller's that must survive every call
    EXPECT_FALSE(qv_Lua_HasClassMetatable(L, "__Probe"));

    qv_Lua_RegisterClass(machine, "__Probe", false, &FillFirst);
    EXPECT_TRUE(qv_Lua_HasClassMetatable(L, "__Probe"));
    qv_Lua_RegisterClass(machine, "__Probe", true, &FillSecond);
    EXPECT_TRUE(MetatableHas(L, "__Probe", "first")) << "extending fills the same metatable";
    EXPECT_TRUE(MetatableHas(L, "__Probe", "second"));

    qv_Lua_RegisterClass(machine, "__Probe", false, &FillSecond);
    EXPECT_FALSE(MetatableHas(L, "__Probe", "first")) << "without extend the class starts afresh";

    qv_Lua_RegisterClass(machine, "__Lone", true, &FillFirst);
    EXPECT_TRUE(MetatableHas(L, "__Lone", "first")) << "extending a class not yet there makes it";

    qv_Lua_RegisterClass(machine, nullptr, false, &FillFirst);
    qv_Lua_RegisterClass(machine, "__Empty", false, nullptr);
    EXPECT_FALSE(qv_Lua_HasClassMetatable(L, "__Empty"));
    EXPECT_FALSE(qv_Lua_HasClassMetatable(nullptr, "__Probe"));
    EXPECT_FALSE(qv_Lua_HasClassMetatable(L, nullptr));

    ASSERT_EQ(lua_gettop(L), 1);
    EXPECT_EQ(lua_tonumber(L, 1), 7.0);
}

TEST(LuaClassRegistry, SourceRunsDropTheirResultsAndGiveTheStatus)
{
    QV::CLua machine;
    lua_State* L = machine.Thread();
    lua_pushnumber(L, 7);
    struct Case {
        const wchar_t* text;
        bool fails;
    } cases[] = {
        {L"RUNS = (RUNS or 0) + 1 return 1, 2, 3", false},
        {L"error('stop')", true},
    };
    for (const Case& c : cases) {
        QV::CLuaScriptSource source(std::wstring(c.text), "probe chunk");
        ASSERT_EQ(machine.LoadChunk(source), 0);
        const int status = qv_Lua_RunSourceDroppingResults(machine, source);
        EXPECT_EQ(status != 0, c.fails) << std::string(c.text, c.text + std::wcslen(c.text));
        ASSERT_EQ(lua_gettop(L), 1);
        EXPECT_EQ(lua_tonumber(L, 1), 7.0);
    }
    lua_getglobal(L, "RUNS");
    EXPECT_EQ(lua_tonumber(L, -1), 1.0);
}

} // namespace
