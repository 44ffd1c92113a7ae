/*
 * Makes, looks up and fills class metatables in a script machine and runs sources there, putting
 * the stack top back before returning.
 */
#include "engine/script/LuaClassRegistry.h"

#include "engine/script/Lua.h"
#include "engine/script/LuaObjectCache.h"

void qv_Lua_RegisterClass(QV::CLua& machine, const char* className, bool extend, qvLuaClassFill fill)
{
    lua_State* L = machine.Thread();
    if (!L || !className || !fill) return;
    const int top = lua_gettop(L);
    if (extend) qv_Lua_GetClassMetatable(L, className);
    // Without extend a new metatable is made at once. With it, a lookup that gave no table is
    // dropped first, so fill finds a metatable on top either way.
    if (!extend || !lua_istable(L, -1)) {
        lua_settop(L, top);
        qv_Lua_NewClassMetatable(L, className);
    }
    fill(L);
    lua_settop(L, top);
}

bool qv_Lua_HasClassMetatable(lua_State* L, const char* className)
{
    if (!L || !className) return false;
    qv_Lua_GetClassMetatable(L, className);
    const bool found = lua_istable(L, -1);
    lua_pop(L, 1);
    return found;
}

int qv_Lua_RunSourceDroppingResults(QV::CLua& machine, QV::CLuaScriptSource& source)
{
    lua_State* L = machine.Thread();
    if (!L) return LUA_ERRRUN;
    const int top = lua_gettop(L);
    machine.LoadFromReader(source, L, 0, true);
    lua_settop(L, top);
    return machine.LastStatus();
}
