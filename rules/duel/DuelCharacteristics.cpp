/*
 * Keeps a few duel-wide flags and lets card scripts read and write them by index. The script
 * methods take their arguments off the stack, report a bad index as a script error, and then go
 * through the same Get and Set that C++ callers use.
 */
#include "rules/duel/DuelCharacteristics.h"

#include "engine/script/IStack.h"

namespace VOR {

bool CDuelCharacteristics::Get(int32_t index) const
{
    // The range is tested before the cast, since -1 as a size_t would be a huge index.
    return index >= 0 && index < COUNT && m_flags[static_cast<size_t>(index)];
}

void CDuelCharacteristics::Set(int32_t index, bool value)
{
    if (index >= 0 && index < COUNT) m_flags[static_cast<size_t>(index)] = value;
}

namespace {

// A slot outside the set is the script's mistake: an error, not a silent false or a lost write.
int32_t PopSlot(IStack& stack, const char* method)
{
    int32_t index = 0;
    stack.PopS32(index);
    if (index < 0 || index >= CDuelCharacteristics::COUNT)
        stack.Error("%s: slot %d is out of range (0 to %d)", method, static_cast<int>(index),
                    static_cast<int>(CDuelCharacteristics::COUNT - 1));
    return index;
}

} // namespace

int CDuelCharacteristics::LuaBoolGet(IStack& stack)
{
    stack.PushBool(Get(PopSlot(stack, "Bool_Get")));
    return 1;
}

int CDuelCharacteristics::LuaBoolSet(IStack& stack)
{
    // The slot is popped before the value, and any value other than 0 sets the flag.
    const int32_t index = PopSlot(stack, "Bool_Set");
    int32_t value = 0;
    stack.PopS32(value);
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
