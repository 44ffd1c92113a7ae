// Test support for the script binding: a state with the standard libraries, script runs that
// return their status and error text, native functions bound from lambdas, and compiled chunks.
#pragma once

#include "engine/script/LuaState.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <functional>
#include <list>
#include <string>

namespace qvtest {

class ScriptFixture {
public:
    ScriptFixture() : L(state.GetLuaThread()) { luaL_openlibs(L); }

    // Runs a chunk named "t" protected; the error text is kept in lastError.
    int RunScript(const std::string& code, int results = 0)
    {
        lua_settop(L, 0);
        int status = luaL_loadbuffer(L, code.data(), code.size(), "=t");
        if (status == 0) status = qv_Lua_PCall(L, 0, results, 0);
        lastError = status != 0 && lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
        return status;
    }
    double Number(const std::string& expression)
    {
        RunScript("return " + expression, 1);
        const double value = lua_tonumber(L, -1);
        lua_settop(L, 0);
        return value;
    }
    std::string Text(const std::string& expression)
    {
        RunScript("return tostring(" + expression + ")", 1);
        std::string value = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
        lua_settop(L, 0);
        return value;
    }
    // Publishes a native function; it sees the call's arguments through a CLuaStack.
    void Bind(const char* name, std::function<int(IStack&)> body)
    {
        bodies.push_back(std::move(body));
        lua_pushlightuserdata(L, &bodies.back());
        lua_pushcclosure(L, &Thunk, 1);
        lua_setfield(L, LUA_GLOBALSINDEX, name);
    }

    QV::CLuaState state;
    lua_State* L;
    std::string lastError;

private:
    static int Thunk(lua_State* thread)
    {
        auto* body = static_cast<std::function<int(IStack&)>*>(lua_touserdata(thread, lua_upvalueindex(1)));
        QV::CLuaStack stack(thread);
        return (*body)(stack);
    }
    std::list<std::function<int(IStack&)>> bodies;
};

// The text IStack::Error raises from a native function called on line 1 of chunk "t".
inline std::string RaisedText(const std::string& message) { return "t:1: \n" + message + "\n\n"; }

// A compiled chunk made at test time (never checked in: the format depends on the build).
inline std::string CompileChunk(const char* code)
{
    lua_State* L = luaL_newstate();
    std::string out;
    EXPECT_EQ(luaL_loadstring(L, code), 0);
    lua_dump(
        L,
        [](lua_State*, const void* p, size_t size, void* user) {
            static_cast<std::string*>(user)->append(static_cast<const char*>(p), size);
            return 0;
        },
        &out);
    lua_close(L);
    return out;
}

} // namespace qvtest
