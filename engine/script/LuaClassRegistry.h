// Script classes set up from outside the script system: a subsystem that binds its own classes
// (the rules) registers them in each script machine, asks whether a machine has one, and runs a
// compiled source there, all without touching the Lua API itself.
//
// What a caller must know:
// - A fill function fills the class metatable on the top of the stack and pops it
//   (CLuaClass<T>::FillMetatable).
// - Every function leaves the machine's stack as it found it.
#pragma once

struct lua_State;

namespace QV {
class CLua;
class CLuaScriptSource;
} // namespace QV

using qvLuaClassFill = void (*)(lua_State* L);

// Makes the class metatable registered under className in the machine's state and fills it;
// with extend, a metatable already registered under the name is filled again instead (two
// native classes sharing one script class).
void qv_Lua_RegisterClass(QV::CLua& machine, const char* className, bool extend, qvLuaClassFill fill);
// Whether a metatable is registered under className in the state of the thread.
bool qv_Lua_HasClassMetatable(lua_State* L, const char* className);
// Runs a loaded source (CLua::LoadChunk) in a protected call on the machine's thread, drops its
// results and gives the Lua status (failures are reported as CLua reports them).
int qv_Lua_RunSourceDroppingResults(QV::CLua& machine, QV::CLuaScriptSource& source);
