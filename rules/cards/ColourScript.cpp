// The script class "__Colour": what card scripts may ask of and do to a colour set.
#include "rules/cards/Colour.h"

#include "engine/script/IStack.h"
#include "engine/script/LuaObjectRef.h"

namespace VOR {

namespace {

// The colour argument of TestAny/TestAll. A nil (or missing) argument is consumed and reads as
// no colour, so the test answers false rather than stopping the script.
const CColour* PopColourArgument(IStack& stack)
{
    if (stack.Size() == 0) return nullptr;
    CColour* colour = nullptr;
    qv_Lua_PopTableObject(stack, colour);
    return colour;
}

} // namespace

const LuaMethodEntry<CColour>* CColour::LuaMethods()
{
    static const LuaMethodEntry<CColour> methods[] = {
        {"TestAny", &CColour::Lua_TestAny},
        {"TestAll", &CColour::Lua_TestAll},
        {"Test", &CColour::Lua_Test},
        {"Set", &CColour::Lua_Set},
        {"Add", &CColour::Lua_Add},
        {"Clear", &CColour::Lua_Clear},
        {"GetNumColours", &CColour::Lua_GetNumColours},
        {nullptr},
    };
    return methods;
}

int CColour::Lua_TestAny(IStack& stack)
{
    const CColour* other = PopColourArgument(stack);
    stack.PushBool(other && SharesAny(*other));
    return 1;
}

int CColour::Lua_TestAll(IStack& stack)
{
    const CColour* other = PopColourArgument(stack);
    stack.PushBool(other && other->IsSubsetOf(*this));
    return 1;
}

int CColour::Lua_Test(IStack& stack)
{
    int32_t colour = 0;
    stack.PopS32(colour);
    stack.PushBool(HasColour(colour));
    return 1;
}

// Set adds like Add: scripts rely on it keeping the colours already in the set.
int CColour::Lua_Set(IStack& stack)
{
    int32_t colour = 0;
    stack.PopS32(colour);
    AddColour(colour);
    return 0;
}

int CColour::Lua_Add(IStack& stack)
{
    int32_t colour = 0;
    stack.PopS32(colour);
    AddColour(colour);
    return 0;
}

int CColour::Lua_Clear(IStack&)
{
    Clear();
    return 0;
}

int CColour::Lua_GetNumColours(IStack& stack)
{
    stack.PushS32(CountColours());
    return 1;
}

} // namespace VOR
