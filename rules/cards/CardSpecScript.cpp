// The script class "__CardSpec": what card scripts may ask of a card's card spec.
#include "rules/cards/CardSpec.h"

#include "engine/script/IStack.h"

namespace VOR {

const LuaMethodEntry<CCardSpec>* CCardSpec::LuaMethods()
{
    static const LuaMethodEntry<CCardSpec> methods[] = {
        {"GetOriginalCharacteristics", &CCardSpec::LuaGetOriginalCharacteristics},
        {nullptr},
    };
    return methods;
}

// The printed set itself, not a copy: it is marked read-only for scripts at construction, so a
// script reads it but cannot change the card for every duel at once.
int CCardSpec::LuaGetOriginalCharacteristics(IStack& s)
{
    CLuaClass<CCardCharacteristics>::PushOrNil(s, &m_characteristics);
    return 1;
}

} // namespace VOR
