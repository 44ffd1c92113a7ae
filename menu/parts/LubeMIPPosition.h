// CLubeMIPPosition ("position reporter"): an invisible part that remembers where on screen its
// own origin was drawn last, for scripts to place other things there. It is left out of its
// item's bulk part operations. Main thread only.
#pragma once

#include "engine/script/LuaClass.h"
#include "menu/parts/MenuItemPart.h"

namespace QV {

class CLubeMIPPosition : public CLuaClass<CLubeMIPPosition>, public CLubeMenuItemPart {
public:
    static const char* LuaClassName() { return "QV_LubeMIPPositionReporter"; }
    static const LuaMethodEntry<CLubeMIPPosition>* LuaMethods();
    static const char* LuaGlobalName() { return nullptr; }

    CLubeMIPPosition();

    void Render(const DrawState& state) override;
    void GetTypeName(const char*& name, const char*& subname) const override;
    void PushToScript(IStack& stack) override;

    qvV2 ScreenPosition() const { return m_screen; }

private:
    int get_screen_position(IStack& stack);

    qvV2 m_screen{0, 0};
};

} // namespace QV
