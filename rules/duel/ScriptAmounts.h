// The amounts card scripts give the life, poison and counter methods. A script number is a
// double: one beyond the 32-bit range would wrap onto another amount (SetLifeTotal(2^31) set the
// life to the lowest total), so such a number, or one that is not a number at all, stops the
// script with an error naming the method instead.
#pragma once

#include "engine/script/IStack.h"

#include <lua.hpp>

#include <cmath>
#include <cstdint>

namespace VOR {

// Pops the first argument as a whole amount (a fraction is cut towards 0, as every integer
// argument is); raises a script error for NaN or a value outside -2^31..2^31-1.
inline int32_t PopScriptAmount(IStack& stack, const char* method)
{
    lua_State* L = stack.GetLuaThread();
    if (!L || lua_gettop(L) < 1 || lua_type(L, 1) != LUA_TNUMBER) {
        int32_t value = 0;
        stack.PopS32(value);
        return value;
    }
    const double value = std::trunc(lua_tonumber(L, 1));
    if (std::isnan(value)) stack.Error("%s: the amount is not a number", method);
    if (!(value >= static_cast<double>(INT32_MIN) && value <= static_cast<double>(INT32_MAX)))
        stack.Error("%s: the amount %.17g is outside %d..%d", method, lua_tonumber(L, 1), INT32_MIN, INT32_MAX);
    lua_remove(L, 1);
    return static_cast<int32_t>(value);
}

} // namespace VOR
