// The "__Object" methods through which card conditions read an object's identity and current
// characteristics.
#include "rules/duel/Object.h"

#include "engine/script/IStack.h"
#include "rules/cards/CardTypeSets.h"
#include "rules/duel/Player.h"

namespace VOR {

int CObject::LuaGetOwner(IStack& stack)
{
    CLuaClass<CPlayer>::PushOrNil(stack, m_owner);
    return 1;
}

int CObject::LuaGetController(IStack& stack)
{
    CLuaClass<CPlayer>::PushOrNil(stack, GetController());
    return 1;
}

int CObject::LuaGetPlayer(IStack& stack)
{
    CPlayer* effect = static_cast<CPlayer*>(m_characteristics.GetEffectController());
    CLuaClass<CPlayer>::PushOrNil(stack, effect ? effect : m_owner);
    return 1;
}

int CObject::LuaGetCardType(IStack& stack)
{
    // The object's own set: a script that changes it changes this object, never its card.
    CLuaClass<CCardType>::PushOrNil(stack, m_noCardSpec ? nullptr : m_characteristics.GetWritableCardType());
    return 1;
}

int CObject::LuaGetZone(IStack& stack)
{
    stack.PushS32(m_zone);
    return 1;
}

int CObject::LuaGetErstwhileZone(IStack& stack)
{
    stack.PushS32(m_erstwhileZone);
    return 1;
}

int CObject::LuaIsToken(IStack& stack)
{
    stack.PushBool(IsToken());
    return 1;
}

int CObject::LuaGetCurrentCharacteristics(IStack& stack)
{
    CLuaClass<CCardCharacteristics>::PushOrNil(stack, &m_characteristics);
    return 1;
}

} // namespace VOR
