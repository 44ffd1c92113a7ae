// The menu's script methods beyond the core ones its class defines, entered in its table.
#pragma once

#include "engine/script/LuaClass.h"

namespace QV {

class CLubeMenu;

// The entries, ended by a null name.
const LuaMethodEntry<CLubeMenu>* qv_LubeMenu_MoreMethods();

} // namespace QV
