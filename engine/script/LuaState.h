// QV::CLuaState: a value stack that owns its Lua thread, either in a new Lua state of its own or as
// a new thread of another stack's state; plus the engine's protected-run entry points.
//
// What a caller must know:
// - A new state carries the instruction budget's counting hook (LuaBudget.h) on its threads.
// - A new state uses qv_Lua_Alloc (the engine memory manager, under the memory limit) and gets empty tables in its
//   registry under the integer keys 1 (object cache), 2 (thread anchors), 3 (class metatables),
//   5 (function references), 6 (reference holds) and 7 (table handles); 4 is unused. No standard
//   library is opened here.
// - Every CLuaState's stack is a thread of its own, anchored in registry table 2 under the
//   object's address, so the collector keeps it. Destroying a thread object only removes its
//   anchor; destroying the owner closes the state and ends every thread of it, so the owner must
//   outlive the thread objects made on it.
// - A state owned here is in the process-wide live set (LuaObjectCache.h) from construction until
//   it closes, so bound objects dying meanwhile forget their proxies in it.
// - Lua errors unwind as C++ exceptions (Lua is built as C++). A foreign C++ exception thrown
//   inside a protected call ends that call with status -1 when qv_Lua_CatchForeignExceptions is
//   set; when it is clear, the engine's entry points below turn status -1 into a throw of the
//   const char* QV_LUA_FOREIGN_EXCEPTION_TEXT, which reaches the native code that entered the
//   interpreter. (A script's own pcall() still catches such an exception as an error with status
//   -1 inside the script; only the engine's own call paths rethrow.)
// - A state and its threads are used by one native thread at a time; nothing here locks except
//   the live set and the switch, which is atomic.
#pragma once

#include "engine/script/LuaStack.h"

#include <atomic>
#include <cstddef>
#include <memory>

// Registry keys of the slot tables every state carries.
enum : int {
    QV_LUA_REG_OBJECT_CACHE = 1,
    QV_LUA_REG_THREADS = 2,
    QV_LUA_REG_CLASSES = 3,
    QV_LUA_REG_REFS = 5,
    QV_LUA_REG_REF_HOLDS = 6,
    QV_LUA_REG_TABLES = 7,
};

constexpr const char* QV_LUA_FOREIGN_EXCEPTION_TEXT = "error somewhere within the lua";

// Clear when the program starts. Loading work sets and clears it; any thread may read it.
extern std::atomic<bool> qv_Lua_CatchForeignExceptions;

// What one state holds of the engine memory manager's blocks, counted by its allocator.
struct qvLuaMemory {
    size_t used = 0;
};

// The allocation function of every state, over the engine memory manager. With a qvLuaMemory as
// user data the state's blocks are counted and a growth past the memory limit is refused (Lua
// then raises "not enough memory" in the script that asked, and the run stops with that error);
// freeing and shrinking never fail.
void* qv_Lua_Alloc(void* user, void* block, size_t oldSize, size_t newSize);

// Far beyond any card or menu script: a script that stops the collector and allocates on is
// refused here instead of taking the machine's memory.
constexpr size_t QV_LUA_DEFAULT_MEMORY_LIMIT = size_t{256} << 20;
// The most one state made by CLuaState may hold (0: no limit); read at every growth.
void qv_Lua_SetMemoryLimit(size_t bytes);
size_t qv_Lua_GetMemoryLimit();

// Stores a new empty table under the registry key when the value there is nil.
void qv_Lua_EnsureRegistryTable(lua_State* L, int key);
// Pushes the table under the registry key and gives true; false, with nothing pushed, when the
// value there is no table.
bool qv_Lua_PushRegistryTable(lua_State* L, int key);

// Protected entry points: lua_pcall, lua_load and lua_resume, with status -1 turned into the
// native throw of QV_LUA_FOREIGN_EXCEPTION_TEXT while qv_Lua_CatchForeignExceptions is clear.
// Otherwise they return what the Lua call returns, with the error object on the top. The calls
// and resumptions run under the instruction budget (LuaBudget.h): the outermost one on a native
// thread opens the run that nested ones join.
int qv_Lua_PCall(lua_State* L, int argCount, int resultCount, int handlerIndex);
int qv_Lua_Load(lua_State* L, lua_Reader reader, void* data, const char* chunkName);
int qv_Lua_Resume(lua_State* L, int argCount);
// The main thread of the state behind any of its threads (recorded in the registry when the
// state is made here; a state made elsewhere answers with the thread itself).
lua_State* qv_Lua_MainThread(lua_State* L);

// The status rule alone, for entry points of other kinds.
int qv_Lua_CheckForeignStatus(int status);

namespace QV {

class CLuaState : public CLuaStack {
public:
    CLuaState();                                // a new state of its own
    explicit CLuaState(const CLuaStack& other); // a new thread in other's state
    CLuaState(const CLuaState& other);          // likewise: a new thread, never a copy
    CLuaState& operator=(const CLuaState&) = delete;
    ~CLuaState() override;

    // The state this object created and owns, or null for a thread of another state.
    lua_State* MainState() const { return m_main; }
    // Bytes the owned state holds (0 for a thread of another state).
    size_t MemoryUsed() const { return m_memory ? m_memory->used : 0; }
    bool OwnsState() const { return m_main != nullptr; }

    // Makes the object's stack a new thread of the state behind the given thread, anchored in
    // registry table 2 under this object's address.
    void StoreSelfPointer(lua_State* anyThread);
    // Removes the anchor; the thread is left to the collector. A missing anchor releases nothing.
    void ClearSelfPointer();

private:
    lua_State* m_main = nullptr;           // owned state, or null
    std::unique_ptr<qvLuaMemory> m_memory; // the owned state's count, which its allocator keeps
    lua_State* m_ownerMain = nullptr;      // main thread of the state the thread belongs to
};

} // namespace QV
