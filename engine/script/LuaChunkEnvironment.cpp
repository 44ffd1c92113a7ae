#include "engine/script/LuaChunkEnvironment.h"

#include <lua.hpp>

namespace {

// Registry keys (light userdata of these addresses): the metatables by globals table, and the
// latest run's environment.
char g_environmentMetas;
char g_lastEnvironment;

// Pushes the metatable of environments over L's globals, made on first use.
void pushEnvironmentMeta(lua_State* L)
{
    lua_pushlightuserdata(L, &g_environmentMetas);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_newtable(L);
        lua_pushliteral(L, "k");
        lua_setfield(L, -2, "__mode");
        lua_setmetatable(L, -2);
        lua_pushlightuserdata(L, &g_environmentMetas);
        lua_pushvalue(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    lua_rawget(L, -2);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, LUA_GLOBALSINDEX);
        lua_setfield(L, -2, "__index");
        lua_pushvalue(L, LUA_GLOBALSINDEX);
        lua_pushvalue(L, -2);
        lua_rawset(L, -4);
    }
    lua_remove(L, -2);
}

} // namespace

int qv_Lua_PushChunkEnvironment(lua_State* L)
{
    // Made with the room for "_G" it takes at once (a table of one key either way, without the
    // growth a first key costs): a duel makes one for each script it runs.
    lua_createtable(L, 0, 1);
    pushEnvironmentMeta(L);
    lua_setmetatable(L, -2);
    // "_G" names the chunk's own table, so "_G.x = v" is the chunk's own too.
    lua_pushvalue(L, -1);
    lua_setfield(L, -2, "_G");
    return lua_gettop(L);
}

void qv_Lua_KeepChunkEnvironment(lua_State* L, int index)
{
    lua_pushlightuserdata(L, &g_lastEnvironment);
    lua_pushvalue(L, index);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

bool qv_Lua_PushChunkResult(lua_State* L, const char* name)
{
    if (!L || !name) return false;
    lua_pushlightuserdata(L, &g_lastEnvironment);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    lua_getfield(L, -1, name);
    lua_remove(L, -2);
    return true;
}

void qv_Lua_RestartCollector(lua_State* L)
{
    lua_gc(L, LUA_GCRESTART, 0);
    lua_gc(L, LUA_GCCOLLECT, 0);
}

void qv_Lua_SetTop(lua_State* L, int top) { lua_settop(L, top); }
