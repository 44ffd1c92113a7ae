// CLubeMIPBase ("base"): the part base with a script class and nothing more, a plain node for
// grouping other parts. Main thread only.
#pragma once

#include "engine/script/LuaClass.h"
#include "menu/parts/MenuItemPart.h"

namespace QV {

class CLubeMIPBase : public CLuaClass<CLubeMIPBase>, public CLubeMenuItemPart {
public:
    static const char* LuaClassName() { return "QV_LuaMIPBase"; }
    static const LuaMethodEntry<CLubeMIPBase>* LuaMethods();
    static const char* LuaGlobalName() { return nullptr; }

    void GetTypeName(const char*& name, const char*& subname) const override;
    void PushToScript(IStack& stack) override;
};

} // namespace QV
