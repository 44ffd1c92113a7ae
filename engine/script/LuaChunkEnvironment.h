// Environments of chunks run on behalf of data (card scripts): each run gets a table of its own
// that reads through to the thread's globals, so what one chunk sets (a global, "_G.x") lands in
// its own table and never changes what the next chunk sees. The environment of the latest run is
// kept in the registry, so its native caller can read what the chunk left there.
//
// What a caller must know:
// - One metatable per globals table is made on first use and kept in the registry (weakly, so a
//   machine's globals can still be collected).
// - The functions of the shared files keep their own environment (the globals), so a card
//   shadowing "EffectController" changes nothing for the library's own calls either.
#pragma once

struct lua_State;

// Pushes a new chunk environment over L's globals; gives its absolute index.
int qv_Lua_PushChunkEnvironment(lua_State* L);
// Keeps the table at index as the latest run's environment (until the next run keeps its own).
void qv_Lua_KeepChunkEnvironment(lua_State* L, int index);
// Pushes name's value as the latest run's environment sees it; false, pushing nothing, when no
// run has kept one.
bool qv_Lua_PushChunkResult(lua_State* L, const char* name);
// After a run refused memory: a script that stopped the collector has it started again, and a
// full collection gives the room back.
void qv_Lua_RestartCollector(lua_State* L);
// Drops the values above top.
void qv_Lua_SetTop(lua_State* L, int top);
