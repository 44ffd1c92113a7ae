// The registry structures that tie native objects to their script objects: the object cache
// (registry table 1: light userdata of a native address -> its proxy), the class metatables
// (registry table 3: class name -> metatable, each carrying "___typename"), and the process-wide
// live set of open script states through which a dying native object finds the state that caches
// it.
//
// What a caller must know:
// - The live set holds the main threads of open states together with the machines (or state
//   objects) that registered them; it is locked, so machines may come and go on any thread.
//   QV::CLuaState registers every state it owns; the script machine registers itself as well.
// - Object death (qv_Lua_ForgetObjectEverywhere) removes the object's cache entry in the state
//   whose main thread is given and clears the address held by its proxy's userdata, so a script
//   keeping the proxy meets an error instead of a dangling pointer. A state that has closed is
//   never touched.
// - qv_Lua_ForgetObject only drops the cache entry; proxies keep their address.
#pragma once

#include <lua.hpp>

void qv_Lua_PushObjectCache(lua_State* L);
void qv_Lua_ForgetObject(const void* object, lua_State* L);

// Registers a new metatable under the class name with "___typename" = name and leaves it on the
// top of the stack for the binding to fill and pop (it is left at the top on any stack).
void qv_Lua_NewClassMetatable(lua_State* L, const char* className);
// Pushes the class metatable registered under the name, or nil.
void qv_Lua_GetClassMetatable(lua_State* L, const char* className);
// Top a light or full userdata with a metatable: pushes its "___typename"; otherwise nil.
void qv_Lua_PushTypeName(lua_State* L);
// Top a table: pushes the type name of its field [0] as above; otherwise nil. Adds one value.
void qv_Lua_PushTableObjectTypeName(lua_State* L);
// True when the value at the index (a full userdata, or a table's field [0]) has the class
// metatable registered under the name; a light userdata never does. Leaves the stack as it was.
bool qv_Lua_IsUserType(lua_State* L, const char* className, int index);

// ---- live set ----------------------------------------------------------------------------------------
// A machine (any stable address: a QV::CLua, a QV::CLuaState) says that the state whose main
// thread is given is open. Registering the same machine again replaces its thread.
void qv_Lua_RegisterInstance(const void* machine, lua_State* mainThread);
void qv_Lua_UnregisterInstance(const void* machine);
bool qv_Lua_LiveSetExists(); // at least one machine is registered
bool qv_Lua_IsLiveState(lua_State* mainThread);

// Object death: forgets the object in the live state whose main thread is given and clears the
// address in its proxy. Nothing when the thread is null or no live state matches.
void qv_Lua_ForgetObjectEverywhere(lua_State* mainThread, const void* object);
// The same with the arguments the other way round, only when the live set exists.
void qv_Lua_ReleaseObject(const void* object, lua_State* mainThread);
