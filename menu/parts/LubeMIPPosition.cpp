/*
 * Notes the place of the part's origin at each Render and returns it to scripts, drawing nothing
 * itself.
 */
#include "menu/parts/LubeMIPPosition.h"

#include "menu/parts/LubePartMethods.h"
#include "menu/system/LubeMethodNames.h"

#include <vector>

namespace QV {

CLubeMIPPosition::CLubeMIPPosition() { excluded = true; }

void CLubeMIPPosition::Render(const DrawState& state)
{
    // The origin (0, 0) loses the scale and turn terms, so the move alone is its place. A script
    // that moves the part reads the old place until the next Render; before the first one it reads
    // (0, 0).
    m_screen = qvV2{state.transform.tx, state.transform.ty};
}

void CLubeMIPPosition::GetTypeName(const char*& name, const char*& /*subname*/) const { name = "position reporter"; }

void CLubeMIPPosition::PushToScript(IStack& stack)
{
    if (lua_State* L = stack.GetLuaThread()) CLuaClass<CLubeMIPPosition>::Push(L, this);
    else stack.PushNil();
}

int CLubeMIPPosition::get_screen_position(IStack& stack)
{
    stack.Clear();
    stack.PushScalar(m_screen.x);
    stack.PushScalar(m_screen.y);
    return 2;
}

// The own rows stand inside this member function, which may name the private method.
const LuaMethodEntry<CLubeMIPPosition>* CLubeMIPPosition::LuaMethods()
{
    using T = CLubeMIPPosition;
    static const std::vector<LuaMethodEntry<T>> table = [] {
        static const LuaMethodEntry<T> own[] = {{"get_screen_position", &T::get_screen_position}, {nullptr}};
        size_t count = 0;
        const char* const* names = qv_Lube_PendingMethodNames(LuaClassName(), count);
        return qv_LubePart_BuildTable<T>(names, count, own);
    }();
    return table.data();
}

} // namespace QV
