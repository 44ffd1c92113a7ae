// Test support for the script machine: runs a chunk protected on a machine's thread (or a
// thread of the game's script state) and gives its results joined by "," (through tostring).
#pragma once

#include "engine/script/Lua.h"

#include <lua.hpp>

#include <string>

namespace qvtest {

inline std::string RunChunk(QV::CLua& machine, const std::string& code)
{
    lua_State* L = machine.Thread();
    lua_settop(L, 0);
    if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
        std::string message = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
        lua_settop(L, 0);
        return "ERR:" + message;
    }
    std::string out;
    for (int i = 1; i <= lua_gettop(L); ++i) {
        lua_getglobal(L, "tostring");
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        if (i > 1) out += ",";
        out += lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
        lua_pop(L, 1);
    }
    lua_settop(L, 0);
    return out;
}

// Runs a chunk on a thread of the game's script state, leaving what was on its stack below: its
// results joined by "," (through tostring), or "error: " and the error message.
inline std::string EvalOnThread(lua_State* L, const std::string& code)
{
    const int base = lua_gettop(L);
    if (luaL_dostring(L, code.c_str()) != 0) {
        std::string error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
        lua_settop(L, base);
        return "error: " + error;
    }
    std::string out;
    for (int i = base + 1; i <= lua_gettop(L); ++i) {
        if (i > base + 1) out += ",";
        lua_getglobal(L, "tostring");
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        out += lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
        lua_pop(L, 1);
    }
    lua_settop(L, base);
    return out;
}

} // namespace qvtest
