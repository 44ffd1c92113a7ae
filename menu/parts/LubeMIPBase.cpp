/*
 * Gives the plain part its type name, its script push and a method table whose one null-named
 * entry marks the end.
 */
#include "menu/parts/LubeMIPBase.h"

namespace QV {

void CLubeMIPBase::GetTypeName(const char*& name, const char*& /*subname*/) const { name = "base"; }

void CLubeMIPBase::PushToScript(IStack& stack)
{
    if (lua_State* L = stack.GetLuaThread()) CLuaClass<CLubeMIPBase>::Push(L, this);
    else stack.PushNil();
}

const LuaMethodEntry<CLubeMIPBase>* CLubeMIPBase::LuaMethods()
{
    static const LuaMethodEntry<CLubeMIPBase> none[] = {{nullptr}};
    return none;
}

} // namespace QV
