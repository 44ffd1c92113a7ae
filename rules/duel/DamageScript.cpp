// The "__Damage" script methods.
#include "rules/duel/Damage.h"

#include "engine/script/IStack.h"
#include "engine/script/LuaObjectRef.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"

namespace VOR {

namespace {

// The first argument as a receiver: an "__Object" proxy or a "__Player" proxy. Nil and values of
// any other kind are consumed and name no receiver.
void popReceiver(IStack& stack, CObject*& object, CPlayer*& player)
{
    // Both outputs are cleared first, so at most one is set on return and a missing argument
    // leaves both null.
    object = nullptr;
    player = nullptr;
    if (stack.Size() < 1) return;
    if (stack.IsTable(1) && stack.IsUserType(LuaClassTraits<CObject>::Name(), 1)) {
        qv_Lua_PopTableObject(stack, object);
        return;
    }
    if (stack.IsTable(1) && stack.IsUserType(LuaClassTraits<CPlayer>::Name(), 1)) {
        qv_Lua_PopTableObject(stack, player);
        return;
    }
    // The unusable value is still removed, so every path that found an argument takes it off the
    // stack.
    stack.Drop(1);
}

} // namespace

// Reports the record's own two amounts, not those of the entries it matches; a record made by
// Selector therefore gives 0.
int CDamage::LuaGetAmount(IStack& stack)
{
    stack.PushS32(GetAmount());
    return 1;
}

int CDamage::LuaGetSource(IStack& stack)
{
    CLuaClass<CObject>::PushOrNil(stack, m_source);
    return 1;
}

int CDamage::LuaGetReceivingObject(IStack& stack)
{
    CLuaClass<CObject>::PushOrNil(stack, m_receivingObject);
    return 1;
}

int CDamage::LuaGetReceivingPlayer(IStack& stack)
{
    CLuaClass<CPlayer>::PushOrNil(stack, m_receivingPlayer);
    return 1;
}

int CDamage::LuaIsCombat(IStack& stack)
{
    stack.PushBool(IsCombat());
    return 1;
}

// Returns the damage prevented in the working list, or 0 when the record leads to no duel.
int CDamage::LuaPreventAll(IStack& stack)
{
    DamageList* list = workingList();
    stack.PushS32(list ? PreventAll(*list) : 0);
    return 1;
}

int CDamage::LuaPreventAmount(IStack& stack)
{
    // The argument is popped before the result is pushed. The starting 0 makes PreventAmount do
    // nothing.
    int32_t n = 0;
    stack.PopS32(n);
    DamageList* list = workingList();
    stack.PushS32(list ? PreventAmount(*list, n) : 0);
    return 1;
}

int CDamage::LuaMultiply(IStack& stack)
{
    // Starts at 1, the factor that leaves amounts within the allowed range unchanged.
    int32_t factor = 1;
    stack.PopS32(factor);
    if (DamageList* list = workingList()) Multiply(*list, factor);
    return 0;
}

int CDamage::LuaRedirectAllTo(IStack& stack)
{
    CObject* object = nullptr;
    CPlayer* player = nullptr;
    popReceiver(stack, object, player);
    // With neither receiver set, RedirectAll returns at once, so a nil argument leaves the list as
    // it was.
    if (DamageList* list = workingList()) RedirectAll(*list, object, player);
    return 0;
}

int CDamage::LuaRedirectAmountTo(IStack& stack)
{
    int32_t n = 0;
    // The amount must come off the stack before popReceiver runs, because that function looks for
    // the receiver in position 1.
    stack.PopS32(n);
    CObject* object = nullptr;
    CPlayer* player = nullptr;
    popReceiver(stack, object, player);
    if (DamageList* list = workingList()) RedirectAmount(*list, n, object, player);
    return 0;
}

const LuaMethodEntry<CDamage>* CDamage::LuaMethods()
{
    // Static, so the returned pointer stays valid after the call. The null name closes the table,
    // since no length is returned with it; new methods go above it.
    static const LuaMethodEntry<CDamage> methods[] = {
        {"GetAmount", &CDamage::LuaGetAmount},
        {"GetSource", &CDamage::LuaGetSource},
        {"GetReceivingObject", &CDamage::LuaGetReceivingObject},
        {"GetReceivingPlayer", &CDamage::LuaGetReceivingPlayer},
        {"IsCombat", &CDamage::LuaIsCombat},
        {"PreventAll", &CDamage::LuaPreventAll},
        {"PreventAmount", &CDamage::LuaPreventAmount},
        {"Multiply", &CDamage::LuaMultiply},
        {"RedirectAllTo", &CDamage::LuaRedirectAllTo},
        {"RedirectAmountTo", &CDamage::LuaRedirectAmountTo},
        {nullptr},
    };
    return methods;
}

} // namespace VOR
