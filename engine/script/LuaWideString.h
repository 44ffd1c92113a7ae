// The script class "widestr": how scripts hold display text (names, localised texts, card texts).
// Its payload is QV::CLuaWideString (LuaValueBoxes.h); this module gives the class its
// constructor and its script operations: sub (first occurrence only), upper, tostring, len,
// concatenation with anything that reads as text, comparisons, and the refusal of arithmetic,
// calls and field access with the class's own error texts. Every operation that gives text makes
// a new owned value and leaves its operands unchanged.
// Narrow and wide text convert byte by byte: narrow bytes widen to characters 0..255, wide
// characters above 255 narrow to the byte 0xA4. upper uses towupper of the C library, which
// depends on the process locale (in the "C" locale only ASCII letters change).
#pragma once

#include "engine/script/LuaValueBoxes.h"

#include <string>

// Takes (removes) the first value of the stack as text into target, replacing its contents: a
// string or number (as Lua writes it), a "widestr", or a boolean ("true"/"false"). False, with
// nothing taken and target unchanged, for any other value or an empty stack.
bool qv_Lua_WidestrFromArgument(std::wstring& target, IStack& stack);
// The same for strings, numbers and "widestr" values only.
bool qv_Lua_WidestrFromTextArgument(std::wstring& target, IStack& stack);
// With at least one value on the stack: a new empty owned string set from the first value
// (the value is taken whether or not it reads as text).
void qv_Lua_WidestrConstructFromArguments(QV::CLuaWideString& payload, IStack& stack);

// Registers "widestr" (constructor global and metatable) on the thread's current globals and sets
// the global "T" to the same constructor.
void qv_Lua_RegisterWideString(lua_State* L);
