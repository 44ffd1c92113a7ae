// Error raises shared by the binding templates, kept out of line so each instance stays small.
#include "engine/script/LuaClass.h"

#include "engine/script/LuaType.h"

namespace QV::LuaBindingDetail {

// Dispatch uses the block's object right after its null check, so this must leave by a Lua error
// and never return. A null name becomes an empty text because %s must not be given a null pointer.
void RaiseNullObject(lua_State* L, const char* method, const char* className)
{
    CLuaStack(L).Error("Attempt to call null object (did you type '.' instead of ':') method %s in class %s?",
                       method ? method : "", className ? className : "");
}

// Raised when the count a member returns differs from the values it left, such as 1 returned with
// 2 on the stack.
void RaiseCountMismatch(lua_State* L, const char* method, const char* className)
{
    CLuaStack(L).Error("call parameter mismatch - too many or too few a parameter count declared, method %s in class %s",
                       method ? method : "", className ? className : "");
}

void RaiseValueNullObject(lua_State* L)
{
    CLuaStack(L).Error("Attempt to call null object (did you type '.' instead of ':') ?");
}

void RaiseValueCountMismatch(lua_State* L)
{
    CLuaStack(L).Error("call parameter mismatch - too many or too few a parameter count declared in call back");
}

} // namespace QV::LuaBindingDetail
