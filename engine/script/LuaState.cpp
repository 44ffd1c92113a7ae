// Lua states and threads owned by the engine, the states' allocator and the protected entry
// points that apply the foreign-exception rule.
#include "engine/script/LuaState.h"

#include "engine/script/LuaBudget.h"
#include "engine/script/LuaObjectCache.h"
#include "engine/system/Memory.h"

#include <algorithm>
#include <new>

// Creates Lua states and threads, counts and limits their memory, and turns a foreign exception's
// status into a native throw. An owning CLuaState sets up registry tables, the main-thread record
// and the budget hook before making its own thread, then enters the live set. Other CLuaState
// objects add just a thread, anchored in the registry until they are destroyed. The memory limit
// and the exception switch are shared by the whole process.
std::atomic<bool> qv_Lua_CatchForeignExceptions{false};

namespace {
// Registry key (a light userdata of this address) of the state's main thread.
char g_mainThreadKey;
} // namespace

namespace {
// Compared with each state's own count, so two states may together hold up to twice this.
std::atomic<size_t> g_memoryLimit{QV_LUA_DEFAULT_MEMORY_LIMIT};
} // namespace

void qv_Lua_SetMemoryLimit(size_t bytes) { g_memoryLimit.store(bytes, std::memory_order_relaxed); }
size_t qv_Lua_GetMemoryLimit() { return g_memoryLimit.load(std::memory_order_relaxed); }

void* qv_Lua_Alloc(void* user, void* block, size_t oldSize, size_t newSize)
{
    qvLuaMemory* memory = static_cast<qvLuaMemory*>(user);
    const size_t old = block ? oldSize : 0;
    if (newSize == 0) {
        if (block && oldSize != 0) qv_Mem_Free(block);
        if (memory) memory->used -= std::min(memory->used, old);
        return nullptr;
    }
    if (memory && newSize > old) {
        const size_t limit = qv_Lua_GetMemoryLimit();
        // With a limit of 256 and 200 used, growing a block from 10 to 110 asks for 100 more while
        // 56 remain, so it is refused. The first test catches a limit lowered below current use,
        // where the subtraction would wrap around.
        if (limit != 0 && (memory->used > limit || newSize - old > limit - memory->used)) return nullptr;
    }
    void* result = old != 0 ? qv_Mem_Realloc(block, newSize, 0) : qv_Mem_Alloc(newSize, 0);
    // Counted on success only: after a failed request the old block still stands in the count.
    if (result && memory) memory->used = memory->used - std::min(memory->used, old) + newSize;
    return result;
}

void qv_Lua_EnsureRegistryTable(lua_State* L, int key)
{
    lua_rawgeti(L, LUA_REGISTRYINDEX, key);
    const bool missing = lua_isnil(L, -1);
    lua_pop(L, 1);
    if (!missing) return;
    lua_newtable(L);
    lua_rawseti(L, LUA_REGISTRYINDEX, key);
}

bool qv_Lua_PushRegistryTable(lua_State* L, int key)
{
    lua_rawgeti(L, LUA_REGISTRYINDEX, key);
    if (lua_istable(L, -1)) return true;
    lua_pop(L, 1);
    return false;
}

lua_State* qv_Lua_MainThread(lua_State* L)
{
    if (!L) return nullptr;
    lua_pushlightuserdata(L, &g_mainThreadKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    lua_State* main = lua_tothread(L, -1);
    lua_pop(L, 1);
    return main ? main : L;
}

int qv_Lua_CheckForeignStatus(int status)
{
    if (status == -1 && !qv_Lua_CatchForeignExceptions.load(std::memory_order_acquire))
        throw QV_LUA_FOREIGN_EXCEPTION_TEXT;
    return status;
}

namespace {
int CheckAndTidy(lua_State* L, int status)
{
    if (status == -1 && !qv_Lua_CatchForeignExceptions.load(std::memory_order_acquire)) {
        lua_pop(L, 1); // the error object of the foreign exception means nothing to the caller
        throw QV_LUA_FOREIGN_EXCEPTION_TEXT;
    }
    return status;
}
} // namespace

int qv_Lua_PCall(lua_State* L, int argCount, int resultCount, int handlerIndex)
{
    QV::CLuaBudgetScope run(qv_Lua_GetInstructionBudget());
    return CheckAndTidy(L, lua_pcall(L, argCount, resultCount, handlerIndex));
}

int qv_Lua_Load(lua_State* L, lua_Reader reader, void* data, const char* chunkName)
{
    // Loading compiles the chunk without running it, so no budget run is opened.
    return CheckAndTidy(L, lua_load(L, reader, data, chunkName));
}

int qv_Lua_Resume(lua_State* L, int argCount)
{
    QV::CLuaBudgetScope run(qv_Lua_GetInstructionBudget());
    return CheckAndTidy(L, lua_resume(L, argCount));
}

namespace QV {

CLuaState::CLuaState()
{
    // Must exist before lua_newstate, which already allocates through it.
    m_memory = std::make_unique<qvLuaMemory>();
    m_main = lua_newstate(&qv_Lua_Alloc, m_memory.get());
    if (!m_main) throw std::bad_alloc();
    for (int key : {QV_LUA_REG_OBJECT_CACHE, QV_LUA_REG_THREADS, QV_LUA_REG_CLASSES, QV_LUA_REG_REFS,
                    QV_LUA_REG_REF_HOLDS, QV_LUA_REG_TABLES})
        qv_Lua_EnsureRegistryTable(m_main, key);
    // Without this record, qv_Lua_MainThread would answer a child thread with itself, and
    // m_ownerMain would not name the state's main thread.
    lua_pushlightuserdata(m_main, &g_mainThreadKey);
    lua_pushthread(m_main);
    lua_rawset(m_main, LUA_REGISTRYINDEX);
    // A pause of 100 starts the next collection cycle without waiting for memory to grow first.
    lua_gc(m_main, LUA_GCSETPAUSE, 100);
    // Before any other thread exists, so every thread of the state inherits it.
    qv_Lua_InstallBudgetHook(m_main);
    StoreSelfPointer(m_main);
    qv_Lua_RegisterInstance(this, m_main);
}

CLuaState::CLuaState(const CLuaStack& other) : CLuaStack()
{
    if (other.GetLuaThread()) StoreSelfPointer(other.GetLuaThread());
}

CLuaState::CLuaState(const CLuaState& other) : CLuaStack()
{
    // m_main stays null even when other owns its state, so destroying the copy never closes that
    // state.
    if (other.GetLuaThread()) StoreSelfPointer(other.GetLuaThread());
}

CLuaState::~CLuaState()
{
    if (m_main) {
        // Leave the live set first: objects dying during the close must not touch the state.
        qv_Lua_UnregisterInstance(this);
        // Closing frees blocks through qv_Lua_Alloc; m_memory is still there, as members are
        // destroyed after this body.
        lua_close(m_main);
        m_main = nullptr;
        L = nullptr;
    } else if (L) {
        ClearSelfPointer();
    }
}

void CLuaState::StoreSelfPointer(lua_State* anyThread)
{
    qv_Lua_EnsureRegistryTable(anyThread, QV_LUA_REG_THREADS);
    m_ownerMain = qv_Lua_MainThread(anyThread);
    lua_rawgeti(anyThread, LUA_REGISTRYINDEX, QV_LUA_REG_THREADS);
    lua_pushlightuserdata(anyThread, this);
    L = lua_newthread(anyThread);
    // Until this store, the new thread is kept alive by its slot on anyThread's stack. A repeated
    // call overwrites the same key, leaving the earlier thread to the collector.
    lua_rawset(anyThread, -3);
    lua_pop(anyThread, 1);
}

void CLuaState::ClearSelfPointer()
{
    if (!L) return;
    // A thread whose state has already closed has nothing left to release.
    if (!m_main && m_ownerMain && !qv_Lua_IsLiveState(m_ownerMain)) {
        L = nullptr;
        return;
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, QV_LUA_REG_THREADS);
    if (lua_istable(L, -1)) {
        lua_pushlightuserdata(L, this);
        lua_rawget(L, -2);
        const bool anchored = lua_isthread(L, -1);
        lua_pop(L, 1);
        if (anchored) {
            lua_pushlightuserdata(L, this);
            lua_pushnil(L);
            // Once the anchor is gone, L is used just for a pop, which allocates nothing and so
            // cannot start a collection.
            lua_rawset(L, -3);
        }
    }
    lua_pop(L, 1);
    L = nullptr; // the thread is the collector's now
}

} // namespace QV
