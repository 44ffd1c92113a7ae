#include "rules/duel/DuelCharacteristics.h"

#include "engine/script/IStack.h"

namespace VOR {

bool CDuelCharacteristics::Get(int32_t index) const
{
    return index >= 0 && index < COUNT && m_flags[static_cast<size_t>(index)];
}

void CDuelCharacteristics::Set(int32_t index, bool value)
{
    if (index >= 0 && index < COUNT) m_flags[static_cast<size_t>(index)] = value;
}

int CDuelCharacteristics::LuaBoolGet(IStack& stack)
{
    int32_t index = 0;
    stack.PopS32(index);
    stack.PushBool(Get(index));
    return 1;
}

int CDuelCharacteristics::LuaBoolSet(IStack& stack)
{
    int32_t index = 0;
    int32_t value = 0;
    stack.PopS32(index).PopS32(value);
    Set(index, value != 0);
    return 0;
}

const LuaMethodEntry<CDuelCharacteristics>* CDuelCharacteristics::LuaMethods()
{
    static const LuaMethodEntry<CDuelCharacteristics> methods[] = {
        {"Bool_Get", &CDuelCharacteristics::LuaBoolGet},
        {"Bool_Set", &CDuelCharacteristics::LuaBoolSet},
        {nullptr},
    };
    return methods;
}

} // namespace VOR
