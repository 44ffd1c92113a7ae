// Environments of chunks run on behalf of data (card scripts): each run gets a table of its own
// that reads through to the thread's globals, so what one chunk sets (a global, "_G.x") lands in
// its own table and never changes what the next chunk sees. The environment of the latest run is
// kept in the registry, so its native caller can read what the chunk left there.
//
// What a caller must know:
// - One metatable per globals table is made on first use and kept in the registry (weakly, so a
//   machine's globals can still be collected).
// - A run whose chunk makes no functions (qv_Lua_ChunkMakesNoFunctions) leaves its environment
//   nowhere but in the table itself: once a later run is kept, that table is emptied (no key but
//   "_G", the metatable over the globals) and handed out again, so a duel does not make and
//   collect a table for every script it runs. A function made by a run would keep reading its
//   environment, so such runs' tables are never handed out again. (A chunk that puts its own
//   table into one every run reads, "string.mine = _G", shares it as it would share any value.)
// - The latest run's environment, the one ready to hand out and the metatable last used, with the
//   globals it reads, are held in one registry table, read and written by its array slots.
// - The functions of the shared files keep their own environment (the globals), so a card
//   shadowing "EffectController" changes nothing for the library's own calls either.
#pragma once

#include <cstddef>

struct lua_State;

// Pushes a chunk environment over L's globals, as a new one reads (one given back, emptied, or a
// new table); gives its absolute index.
int qv_Lua_PushChunkEnvironment(lua_State* L);
// Keeps the table at index as the latest run's environment (until the next run keeps its own).
// reusable: the run's chunk made no functions, so the table may be handed out again once it is
// no longer the latest.
void qv_Lua_KeepChunkEnvironment(lua_State* L, int index, bool reusable = false);
// A run as the duel makes it, finding the environments' table once: Begin pushes that table and,
// above it, the run's environment (as Push does), giving the environment's index; End keeps the
// environment (as Keep does) and leaves both where they are for the caller to drop. Between the
// two, nothing at or below the environment's index may be moved.
int qv_Lua_BeginChunkRun(lua_State* L);
void qv_Lua_EndChunkRun(lua_State* L, int environment, bool reusable);
// Whether a compiled chunk (Lua 5.1's dump, as a kept source holds it) makes no functions: its
// main function has no closure instruction. False for anything else, text included.
bool qv_Lua_ChunkMakesNoFunctions(const char* data, size_t length);
// Pushes name's value as the latest run's environment sees it; false, pushing nothing, when no
// run has kept one.
bool qv_Lua_PushChunkResult(lua_State* L, const char* name);
// After a run refused memory: a script that stopped the collector has it started again, and a
// full collection gives the room back.
void qv_Lua_RestartCollector(lua_State* L);
// Drops the values above top.
void qv_Lua_SetTop(lua_State* L, int top);
