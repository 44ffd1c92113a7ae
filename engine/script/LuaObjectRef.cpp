// Object arguments from scripts, with the class check that keeps one class from being read as
// another.
#include "engine/script/LuaObjectRef.h"

namespace {

// True when the userdata at the index carries the class metatable registered under the name.
bool HasClass(lua_State* L, int index, const char* className)
{
    if (!className || lua_type(L, index) == LUA_TLIGHTUSERDATA) return true;
    if (!lua_getmetatable(L, index)) return false;
    qv_Lua_GetClassMetatable(L, className);
    const bool same = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    return same;
}

// The object address held by the userdata at the index: a full userdata's block holds it, a light
// userdata points at a word holding it.
void* ObjectOf(lua_State* L, int index)
{
    void** block = static_cast<void**>(lua_touserdata(L, index));
    return block ? *block : nullptr;
}

bool IsUserData(lua_State* L, int index)
{
    const int type = lua_type(L, index);
    return type == LUA_TUSERDATA || type == LUA_TLIGHTUSERDATA;
}

} // namespace

void* qv_Lua_PopTableObjectOf(IStack& stack, const char* className)
{
    lua_State* L = stack.GetLuaThread();
    if (!L) return nullptr;
    void* object = nullptr;
    if (lua_gettop(L) >= 1 && lua_istable(L, 1)) {
        lua_pushnumber(L, 0);
        lua_gettable(L, 1);
        if (IsUserData(L, -1) && HasClass(L, -1, className)) object = ObjectOf(L, -1);
        if (!object) stack.Error("%s", QV_LUA_INVALID_OBJECT_TEXT);
        lua_pop(L, 1);
    } else {
        stack.StackTrace();
    }
    if (lua_gettop(L) >= 1) lua_remove(L, 1);
    return object;
}

void* qv_Lua_PopObjectOf(IStack& stack, const char* className)
{
    lua_State* L = stack.GetLuaThread();
    if (!L) return nullptr;
    void* object = nullptr;
    if (lua_gettop(L) >= 1 && IsUserData(L, 1)) {
        if (HasClass(L, 1, className)) object = ObjectOf(L, 1);
        if (!object) stack.Error("%s", QV_LUA_INVALID_OBJECT_TEXT);
    } else {
        stack.StackTrace();
    }
    if (lua_gettop(L) >= 1) lua_remove(L, 1);
    return object;
}
