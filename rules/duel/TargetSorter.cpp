// The target sorter and its script methods.
#include "rules/duel/TargetSorter.h"

#include "engine/script/IStack.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"

namespace VOR {

// Matching is by id alone: a player entry compares unique ids, and other entries compare the bits
// of the object's reference.
bool TargetSorterEntry::Names(const CObject* object, const CPlayer* player) const
{
    // A player entry matches when the object is null, so a candidate passed with both an object
    // and a player is not weighed by it.
    if (parameter == ENTRY_NAMES_PLAYER) return !object && player && player->GetUniqueId() == first;
    // A script names a card by its reference, which it reads from the object (GetRef); the
    // script's integer holds its bits.
    return object && static_cast<int32_t>(object->GetRef()) == first;
}

void CTargetSorter::Clear()
{
    m_entries.clear();
    m_aiWidth = 0;
}

void CTargetSorter::Add(int32_t first, int32_t parameter, int32_t second)
{
    // Entries keep call order and duplicates are not merged, so one candidate may be named by
    // several entries.
    m_entries.push_back({first, parameter, second, 0});
}

int CTargetSorter::LuaClear(IStack&)
{
    Clear();
    return 0;
}

int CTargetSorter::LuaAdd(IStack& stack)
{
    int32_t first = 0;
    int32_t second = 0;
    stack.PopS32(first).PopS32(second);
    // Parameter 0 makes the entry name an object rather than a player.
    Add(first, 0, second);
    return 0;
}

int CTargetSorter::LuaAddWithParameter(IStack& stack)
{
    int32_t first = 0;
    int32_t parameter = 0;
    int32_t second = 0;
    // The parameter sits between the two values, so the pops must keep this order.
    stack.PopS32(first).PopS32(parameter).PopS32(second);
    Add(first, parameter, second);
    return 0;
}

int CTargetSorter::LuaSetAIWidth(IStack& stack)
{
    int32_t width = 0;
    stack.PopS32(width);
    SetAIWidth(width);
    return 0;
}

const LuaMethodEntry<CTargetSorter>* CTargetSorter::LuaMethods()
{
    // The null name ends the table, so new methods go above it. It is static because its address
    // is returned.
    static const LuaMethodEntry<CTargetSorter> methods[] = {
        {"Clear", &CTargetSorter::LuaClear},
        {"Add", &CTargetSorter::LuaAdd},
        {"AddWithParameter", &CTargetSorter::LuaAddWithParameter},
        {"SetAIWidth", &CTargetSorter::LuaSetAIWidth},
        {nullptr},
    };
    return methods;
}

} // namespace VOR
