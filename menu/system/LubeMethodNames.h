// The method tables of the menu script classes: every name in its table order (aliases stand
// again under their own names). Each class builds its own method table in this order.
#pragma once

#include "engine/script/LuaClass.h"

#include <cstddef>
#include <cstdint>

namespace QV {

// The names of a class in table order, or null (count 0) for a class not listed here.
const char* const* qv_Lube_PendingMethodNames(const char* className, size_t& count);

// The part method numbers that menu animation data calls, ended by the pair numbered
// QV_LUA_OPCODE_COUNT (128); and the name of one number, null where the number has none.
const qvLuaOpcodeName* qv_Lube_PartMethodNumbers();
const char* qv_Lube_PartMethodName(int number);

// The method indices of the seven part classes that animation data drives: for each, 128 entries
// from method number to the position of that name in the class's table, -1 where the class lacks
// the name. Built once for the program; registration builds them before any script runs.
void qv_Lube_BuildMethodIndexCaches();
const int32_t* qv_Lube_MethodIndexCache(const char* className); // null for the other classes
int qv_Lube_MethodIndexOf(const char* className, int number);   // -1: nothing runs

} // namespace QV
