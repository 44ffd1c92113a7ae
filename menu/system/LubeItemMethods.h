// The item's part methods: the nineteen "create_*" factories and the part management of the
// item's root part, entered in the item's method table beside its own methods.
#pragma once

#include "engine/script/LuaClass.h"

namespace QV {

class CLubeMenuItem;

// The entries, ended by a null name.
const LuaMethodEntry<CLubeMenuItem>* qv_LubeItem_PartMethods();

} // namespace QV
