// The amounts card scripts give the life, poison and counter methods. A script number is a
// double: one beyond the 32-bit range would wrap onto another amount (SetLifeTotal(2^31) set the
// life to the lowest total), so such a number stops the script with an error naming the method
// instead.
#pragma once

#include "engine/script/IStack.h"

#include <cmath>
#include <cstdint>

namespace VOR {

// Pops the first argument as a whole amount (a fraction is cut towards 0, as every integer
// argument is); raises a script error for NaN or a value outside -2^31..2^31-1. An argument that
// is no number is read (and refused) as every integer argument is.
inline int32_t PopScriptAmount(IStack& stack, const char* method)
{
    double number = 0;
    if (!stack.PopExactNumber(number)) {
        int32_t value = 0;
        stack.PopS32(value);
        return value;
    }
    const double value = std::trunc(number);
    if (std::isnan(value)) stack.Error("%s: the amount is not a number", method);
    if (!(value >= static_cast<double>(INT32_MIN) && value <= static_cast<double>(INT32_MAX)))
        stack.Error("%s: the amount %.17g is outside %d..%d", method, number, INT32_MIN, INT32_MAX);
    return static_cast<int32_t>(value);
}

} // namespace VOR
