// Object arguments from scripts, with the class check that keeps one class from being read as
// another.
#include "engine/script/LuaObjectRef.h"

namespace {

// The object address held by the value at the index when it passes the class check; null (also
// for a disarmed proxy) otherwise.
void* CheckedObject(lua_State* L, int index, const char* className, const void* classTag)
{
    if (classTag) {
        const qvLuaObjectBlock* block = QV::LuaBindingDetail::TaggedBlock(L, index, classTag);
        return block ? block->object : nullptr;
    }
    if (!className) {
        // No class asked: the form alone (a light userdata points at a word holding the address).
        void** word = static_cast<void**>(lua_touserdata(L, index));
        if (lua_type(L, index) == LUA_TUSERDATA && lua_objlen(L, index) < sizeof(void*)) return nullptr;
        return word ? *word : nullptr;
    }
    const qvLuaObjectBlock* block = QV::LuaBindingDetail::AnyObjectBlock(L, index);
    if (!block || !lua_getmetatable(L, index)) return nullptr;
    qv_Lua_GetClassMetatable(L, className);
    const bool same = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    return same ? block->object : nullptr;
}

bool IsUserData(lua_State* L, int index)
{
    const int type = lua_type(L, index);
    return type == LUA_TUSERDATA || type == LUA_TLIGHTUSERDATA;
}

} // namespace

void* qv_Lua_PopTableObjectOf(IStack& stack, const char* className, const void* classTag)
{
    lua_State* L = stack.GetLuaThread();
    if (!L) return nullptr;
    void* object = nullptr;
    if (lua_gettop(L) >= 1 && lua_istable(L, 1)) {
        lua_pushnumber(L, 0);
        lua_gettable(L, 1);
        if (IsUserData(L, -1)) object = CheckedObject(L, lua_gettop(L), className, classTag);
        if (!object) stack.Error("%s", QV_LUA_INVALID_OBJECT_TEXT);
        lua_pop(L, 1);
    } else {
        stack.StackTrace();
    }
    if (lua_gettop(L) >= 1) lua_remove(L, 1);
    return object;
}

bool qv_Lua_IsTableObjectOf(IStack& stack, const void* classTag)
{
    lua_State* L = stack.GetLuaThread();
    if (!L || !classTag || lua_gettop(L) < 1 || !lua_istable(L, 1)) return false;
    lua_pushnumber(L, 0);
    lua_gettable(L, 1);
    const bool is = QV::LuaBindingDetail::TaggedBlock(L, -1, classTag) != nullptr;
    lua_pop(L, 1);
    return is;
}

void* qv_Lua_PopObjectOf(IStack& stack, const char* className, const void* classTag)
{
    lua_State* L = stack.GetLuaThread();
    if (!L) return nullptr;
    void* object = nullptr;
    if (lua_gettop(L) >= 1 && IsUserData(L, 1)) {
        object = CheckedObject(L, 1, className, classTag);
        if (!object) stack.Error("%s", QV_LUA_INVALID_OBJECT_TEXT);
    } else {
        stack.StackTrace();
    }
    if (lua_gettop(L) >= 1) lua_remove(L, 1);
    return object;
}
