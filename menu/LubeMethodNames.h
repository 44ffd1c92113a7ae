// The method tables of the menu script classes whose methods are still being built: every name
// in its table order (aliases stand again under their own names). Until a class's own table
// lands, each of these names is a method that raises "<class>:<method> is not available yet",
// so scripts see the full face of the class and a call of a missing method says what it is.
#pragma once

#include <cstddef>

namespace QV {

// The names of a class in table order, or null (count 0) for a class not listed here.
const char* const* qv_Lube_PendingMethodNames(const char* className, size_t& count);

} // namespace QV
