// The "__Filter" and "__SubFilter" script methods.
#include "rules/duel/Filter.h"

#include "engine/script/IStack.h"
#include "engine/script/LuaObjectRef.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"

namespace VOR {

namespace {

// "Add": a kind outside 0 to 28 adds nothing and reads no further argument. Arguments the
// element's look-ahead left (of another kind than it reads) are dropped: a method must leave only
// its results.
void addFromScript(CSubFilter& sub, IStack& stack)
{
    // Starts outside the valid range, so a kind that was never read adds nothing. The element
    // joins the group before it reads its parameters, which works because the list and the local
    // pointer share it.
    int32_t kind = -1;
    stack.PopS32(kind);
    if (kind >= 0 && kind < FILTER_KIND_COUNT)
        if (FilterElementPtr element = sub.AddElement(kind)) element->ReadParams(stack);
    stack.Drop(stack.Size());
}

int addSubFilter(CSubFilter& sub, IStack& stack)
{
    int32_t mode = SUBFILTER_AND;
    if (stack.Size() >= 1 && stack.IsNumber(1)) stack.PopS32(mode);
    // The arguments are cleared before anything is pushed, so that the handle or nil is all the
    // script gets back.
    stack.Drop(stack.Size());
    FilterElementPtr element = sub.AddElement(FILTER_SUBFILTER);
    if (!element) {
        stack.PushNil();
        return 1;
    }
    auto* nested = static_cast<CSubFilter*>(element.get());
    nested->SetMode(mode);
    // Light userdata is a bare pointer and keeps nothing alive. The nested group belongs to the
    // element list of sub, so the script may use the handle only as long as that list holds it.
    stack.PushLightUserData(nested);
    return 1;
}

int addSubFilterInMode(CSubFilter& sub, IStack& stack, int32_t mode)
{
    FilterElementPtr element = sub.AddElement(FILTER_SUBFILTER);
    // A null element gives a null pointer through the cast, which skips SetMode and reaches the
    // script as nil.
    auto* nested = static_cast<CSubFilter*>(element.get());
    if (nested) nested->SetMode(mode);
    CLuaClass<CSubFilter>::PushOrNil(stack, nested);
    return 1;
}

int32_t popInt(IStack& stack)
{
    // Starts at 0, so the setters and getters below have a defined number even if the pop writes
    // none.
    int32_t value = 0;
    stack.PopS32(value);
    return value;
}

} // namespace

// ---- "__SubFilter" -----------------------------------------------------------------------------

int CSubFilter::LuaClear(IStack&)
{
    Clear();
    return 0;
}
int CSubFilter::LuaAdd(IStack& stack)
{
    addFromScript(*this, stack);
    return 0;
}
int CSubFilter::LuaAddSubFilter(IStack& stack) { return addSubFilter(*this, stack); }
int CSubFilter::LuaAddSubFilterAnd(IStack& stack) { return addSubFilterInMode(*this, stack, SUBFILTER_AND); }
int CSubFilter::LuaAddSubFilterOr(IStack& stack) { return addSubFilterInMode(*this, stack, SUBFILTER_OR); }
int CSubFilter::LuaSetAnd(IStack&)
{
    // The mode belongs to the whole group, not to the elements added next, so calling this after
    // Add also changes how earlier elements combine. The last call wins.
    m_mode = SUBFILTER_AND;
    return 0;
}
int CSubFilter::LuaSetOr(IStack&)
{
    m_mode = SUBFILTER_OR;
    return 0;
}

const LuaMethodEntry<CSubFilter>* CSubFilter::LuaMethods()
{
    // Maps the names scripts use to the methods. The entry with a null name ends the table, so new
    // methods go above it.
    static const LuaMethodEntry<CSubFilter> methods[] = {
        {"Clear", &CSubFilter::LuaClear},
        {"Add", &CSubFilter::LuaAdd},
        {"AddSubFilter", &CSubFilter::LuaAddSubFilter},
        {"AddSubFilter_And", &CSubFilter::LuaAddSubFilterAnd},
        {"AddSubFilter_Or", &CSubFilter::LuaAddSubFilterOr},
        {"Set_And", &CSubFilter::LuaSetAnd},
        {"Set_Or", &CSubFilter::LuaSetOr},
        {nullptr},
    };
    return methods;
}

// ---- "__Filter" --------------------------------------------------------------------------------

int CFilter::LuaClear(IStack&)
{
    Clear();
    return 0;
}
int CFilter::LuaAdd(IStack& stack)
{
    // The filter keeps its elements in a root group and uses the same helpers as "__SubFilter", so
    // Add behaves alike on both.
    addFromScript(m_root, stack);
    return 0;
}
int CFilter::LuaAddSubFilter(IStack& stack) { return addSubFilter(m_root, stack); }
int CFilter::LuaAddSubFilterAnd(IStack& stack) { return addSubFilterInMode(m_root, stack, SUBFILTER_AND); }
int CFilter::LuaAddSubFilterOr(IStack& stack) { return addSubFilterInMode(m_root, stack, SUBFILTER_OR); }
int CFilter::LuaSetAnd(IStack&)
{
    m_root.SetMode(SUBFILTER_AND);
    return 0;
}
int CFilter::LuaSetOr(IStack&)
{
    m_root.SetMode(SUBFILTER_OR);
    return 0;
}
int CFilter::LuaSetFilterType(IStack& stack)
{
    m_filterType = popInt(stack);
    return 0;
}
int CFilter::LuaSetZone(IStack& stack)
{
    m_zone = popInt(stack);
    // Cleared first, so a call with a zone alone drops the player of an earlier call. Leaving the
    // player out and passing nil are different: the first names no player, the second marks the
    // filter invalid. A later call with a proper player doesn't lift that mark.
    m_zonePlayer = nullptr;
    if (stack.Size() >= 1) {
        // A player argument that names no player makes the filter match nothing.
        CPlayer* player = qv_Lua_PopTableObjectOrNil<CPlayer>(stack);
        m_zonePlayer = player;
        if (!player) m_invalid = true;
    }
    return 0;
}
int CFilter::LuaMay(IStack&)
{
    // This switch, like those for unique and marked objects below, takes no argument and has no
    // script method that turns just it off.
    m_may = true;
    return 0;
}
int CFilter::LuaCount(IStack& stack)
{
    stack.PushS32(Count(nullptr, nullptr));
    return 1;
}
int CFilter::LuaCountStopAt(IStack& stack)
{
    // The limit is popped before the result is pushed, so the script gets the count alone.
    const int32_t limit = popInt(stack);
    stack.PushS32(CountUpTo(limit, nullptr, nullptr));
    return 1;
}
int CFilter::LuaSetHint(IStack& stack)
{
    m_hint = popInt(stack);
    return 0;
}
int CFilter::LuaSetPortion(IStack& stack)
{
    SetPortion(popInt(stack), false);
    return 0;
}
int CFilter::LuaSetReversePortion(IStack& stack)
{
    // Shares SetPortion with the method above; the flag alone tells the two directions apart.
    SetPortion(popInt(stack), true);
    return 0;
}
int CFilter::LuaSetStackObjectType(IStack& stack)
{
    m_stackObjectType = popInt(stack);
    return 0;
}
int CFilter::LuaSetUnique(IStack&)
{
    m_unique = true;
    return 0;
}
int CFilter::LuaSetMarkedObjectsOnly(IStack&)
{
    m_markedOnly = true;
    return 0;
}
int CFilter::LuaSetUnmarkedObjectsOnly(IStack&)
{
    SetUnmarkedOnly();
    return 0;
}
int CFilter::LuaEvaluateObjects(IStack& stack)
{
    // The script gets only the number back. The objects are fetched afterwards through the getters
    // below, so evaluation has to come first.
    stack.PushS32(EvaluateObjects(nullptr, nullptr, nullptr));
    return 1;
}
int CFilter::LuaEvaluatePlayers(IStack& stack)
{
    stack.PushS32(EvaluatePlayers(nullptr, nullptr, nullptr));
    return 1;
}
int CFilter::LuaGetNthEvaluatedObject(IStack& stack)
{
    // The index is passed on unchanged and counts from 0, as the random pick below shows by using
    // 0 for the first object.
    CLuaClass<CObject>::PushOrNil(stack, GetNthEvaluatedObject(popInt(stack)));
    return 1;
}
int CFilter::LuaGetNthEvaluatedPlayer(IStack& stack)
{
    CLuaClass<CPlayer>::PushOrNil(stack, GetNthEvaluatedPlayer(popInt(stack)));
    return 1;
}
int CFilter::LuaGetRandomEvaluatedObject(IStack& stack)
{
    CObject* chosen = nullptr;
    // The check for an empty list keeps the upper bound from becoming -1. With three evaluated
    // objects the duel picks between 0 and 2; with one, between 0 and 0. Without a duel or any
    // evaluated object the script gets nil. The list is only read, so the same object can be
    // picked again.
    if (m_duel && !m_evaluatedObjects.empty()) {
        const int32_t last = static_cast<int32_t>(m_evaluatedObjects.size()) - 1;
        chosen = GetNthEvaluatedObject(m_duel->RandomBetween(0, last));
    }
    CLuaClass<CObject>::PushOrNil(stack, chosen);
    return 1;
}
int CFilter::LuaChromaCount(IStack& stack)
{
    stack.PushS32(ChromaCount(popInt(stack)));
    return 1;
}
int CFilter::LuaInvalidate(IStack&)
{
    // Sets the same mark as a SetZone call whose player argument names nobody, so a script can
    // make the filter match nothing on purpose.
    m_invalid = true;
    return 0;
}

const LuaMethodEntry<CFilter>* CFilter::LuaMethods()
{
    static const LuaMethodEntry<CFilter> methods[] = {
        {"Clear", &CFilter::LuaClear},
        {"Add", &CFilter::LuaAdd},
        {"AddSubFilter", &CFilter::LuaAddSubFilter},
        {"AddSubFilter_And", &CFilter::LuaAddSubFilterAnd},
        {"AddSubFilter_Or", &CFilter::LuaAddSubFilterOr},
        {"Set_And", &CFilter::LuaSetAnd},
        {"Set_Or", &CFilter::LuaSetOr},
        {"SetFilterType", &CFilter::LuaSetFilterType},
        {"SetZone", &CFilter::LuaSetZone},
        {"May", &CFilter::LuaMay},
        {"Count", &CFilter::LuaCount},
        {"CountStopAt", &CFilter::LuaCountStopAt},
        {"SetHint", &CFilter::LuaSetHint},
        {"SetPortion", &CFilter::LuaSetPortion},
        {"SetReversePortion", &CFilter::LuaSetReversePortion},
        {"SetStackObjectType", &CFilter::LuaSetStackObjectType},
        {"SetUnique", &CFilter::LuaSetUnique},
        {"SetMarkedObjectsOnly", &CFilter::LuaSetMarkedObjectsOnly},
        {"SetUnmarkedObjectsOnly", &CFilter::LuaSetUnmarkedObjectsOnly},
        {"EvaluateObjects", &CFilter::LuaEvaluateObjects},
        {"EvaluatePlayers", &CFilter::LuaEvaluatePlayers},
        {"GetNthEvaluatedObject", &CFilter::LuaGetNthEvaluatedObject},
        {"GetNthEvaluatedPlayer", &CFilter::LuaGetNthEvaluatedPlayer},
        {"GetRandomEvaluatedObject", &CFilter::LuaGetRandomEvaluatedObject},
        {"ChromaCount", &CFilter::LuaChromaCount},
        {"Invalidate", &CFilter::LuaInvalidate},
        {nullptr},
    };
    return methods;
}

} // namespace VOR
