// The object cache, class metatables and the live set of open script states.
#include "engine/script/LuaObjectCache.h"

#include "engine/script/LuaClass.h"
#include "engine/script/LuaState.h"

#include <atomic>
#include <map>
#include <mutex>

namespace {

// The live set: machine -> main thread of its state. Recursive, because forgetting an object may
// run a collector that destroys another bound object on the same thread.
std::recursive_mutex& LiveLock()
{
    static std::recursive_mutex lock;
    return lock;
}
std::map<const void*, lua_State*>& LiveMachines()
{
    static std::map<const void*, lua_State*> machines;
    return machines;
}
std::atomic<int> g_liveCount{0};

bool IsLiveLocked(lua_State* mainThread)
{
    for (const auto& entry : LiveMachines())
        if (entry.second == mainThread) return true;
    return false;
}

// Removes the cache entry of the object; with clearProxy, the address in its proxy's userdata
// is cleared too. Raw access throughout: nothing here may allocate or run script code.
void ForgetIn(lua_State* L, const void* object, bool clearProxy)
{
    const int top = lua_gettop(L);
    if (qv_Lua_PushRegistryTable(L, QV_LUA_REG_OBJECT_CACHE)) {
        lua_pushlightuserdata(L, const_cast<void*>(object));
        lua_rawget(L, -2);
        if (!lua_isnil(L, -1)) {
            if (clearProxy && lua_istable(L, -1)) {
                lua_rawgeti(L, -1, 0);
                // A script may have put any value in the proxy's field 0: only a block of the
                // binding's shape holding this object is disarmed.
                if (qvLuaObjectBlock* block = QV::LuaBindingDetail::AnyObjectBlock(L, -1); block && block->object == object)
                    block->object = nullptr;
                lua_pop(L, 1);
            }
            lua_pushlightuserdata(L, const_cast<void*>(object));
            lua_pushnil(L);
            lua_rawset(L, -4);
        }
    }
    lua_settop(L, top);
}

} // namespace

void qv_Lua_PushObjectCache(lua_State* L) { lua_rawgeti(L, LUA_REGISTRYINDEX, QV_LUA_REG_OBJECT_CACHE); }

void qv_Lua_ForgetObject(const void* object, lua_State* L)
{
    if (!object || !L) return;
    ForgetIn(L, object, false);
}

void qv_Lua_NewClassMetatable(lua_State* L, const char* className)
{
    qv_Lua_EnsureRegistryTable(L, QV_LUA_REG_CLASSES);
    lua_newtable(L);                                       // M
    lua_rawgeti(L, LUA_REGISTRYINDEX, QV_LUA_REG_CLASSES); // M classes
    lua_pushstring(L, className);
    lua_pushvalue(L, -3);
    lua_rawset(L, -3);
    lua_pop(L, 1); // M
    lua_pushstring(L, "___typename");
    lua_pushstring(L, className);
    lua_rawset(L, -3);
}

void qv_Lua_GetClassMetatable(lua_State* L, const char* className)
{
    if (!className || !qv_Lua_PushRegistryTable(L, QV_LUA_REG_CLASSES)) {
        lua_pushnil(L);
        return;
    }
    lua_pushstring(L, className);
    lua_rawget(L, -2);
    lua_remove(L, -2);
}

void qv_Lua_PushTypeName(lua_State* L)
{
    const int type = lua_type(L, -1);
    if ((type == LUA_TUSERDATA || type == LUA_TLIGHTUSERDATA) && lua_getmetatable(L, -1)) {
        lua_getfield(L, -1, "___typename");
        lua_remove(L, -2);
        return;
    }
    lua_pushnil(L);
}

void qv_Lua_PushTableObjectTypeName(lua_State* L)
{
    if (!lua_istable(L, -1)) {
        lua_pushnil(L);
        return;
    }
    lua_pushnumber(L, 0);
    lua_gettable(L, -2);    // t v
    qv_Lua_PushTypeName(L); // t v name
    lua_remove(L, -2);
}

bool qv_Lua_IsUserType(lua_State* L, const char* className, int index)
{
    if (!L || !className) return false;
    const int top = lua_gettop(L);
    if (index < 0) index = top + index + 1;
    if (index <= 0 || index > top) return false;
    int value = index;
    if (lua_type(L, index) == LUA_TTABLE) {
        // Raw read: a type test never runs script code or raises.
        lua_rawgeti(L, index, 0);
        value = lua_gettop(L);
    }
    bool same = false;
    // Light userdata share one metatable for the whole state, so they never count as of a class.
    if (lua_type(L, value) == LUA_TUSERDATA && lua_touserdata(L, value) && lua_getmetatable(L, value)) {
        qv_Lua_GetClassMetatable(L, className);
        same = lua_rawequal(L, -1, -2) != 0;
    }
    lua_settop(L, top);
    return same;
}

void qv_Lua_RegisterInstance(const void* machine, lua_State* mainThread)
{
    if (!machine || !mainThread) return;
    std::lock_guard<std::recursive_mutex> guard(LiveLock());
    LiveMachines()[machine] = mainThread;
    g_liveCount.store(static_cast<int>(LiveMachines().size()), std::memory_order_release);
}

void qv_Lua_UnregisterInstance(const void* machine)
{
    std::lock_guard<std::recursive_mutex> guard(LiveLock());
    LiveMachines().erase(machine);
    g_liveCount.store(static_cast<int>(LiveMachines().size()), std::memory_order_release);
}

bool qv_Lua_LiveSetExists() { return g_liveCount.load(std::memory_order_acquire) > 0; }

bool qv_Lua_IsLiveState(lua_State* mainThread)
{
    if (!mainThread) return false;
    std::lock_guard<std::recursive_mutex> guard(LiveLock());
    return IsLiveLocked(mainThread);
}

void qv_Lua_ForgetObjectEverywhere(lua_State* mainThread, const void* object)
{
    if (!mainThread || !object) return;
    // The lock is held while the state is touched, so it cannot close meanwhile.
    std::lock_guard<std::recursive_mutex> guard(LiveLock());
    if (!IsLiveLocked(mainThread)) return;
    ForgetIn(mainThread, object, true);
}

void qv_Lua_ReleaseObject(const void* object, lua_State* mainThread)
{
    if (qv_Lua_LiveSetExists()) qv_Lua_ForgetObjectEverywhere(mainThread, object);
}
