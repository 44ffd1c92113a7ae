// The script methods of the card types, subtypes and supertypes.
#include "rules/cards/CardTypeSets.h"

#include "engine/script/IStack.h"
#include "engine/script/LuaObjectRef.h"

namespace VOR {

namespace {

// The script methods of all three sets: one number from the script, then a test answered to it,
// or a change after which the owner is marked.
template <class Set>
int TestFromScript(const Set& set, IStack& stack, bool (Set::*test)(int32_t) const)
{
    int32_t id = 0;
    stack.PopS32(id);
    stack.PushBool((set.*test)(id));
    // The return value tells the script side how many results were pushed: 1 for a test, 0 for a
    // change.
    return 1;
}

template <class Set>
int ChangeFromScript(Set& set, IStack& stack, void (Set::*change)(int32_t))
{
    int32_t id = 0;
    stack.PopS32(id);
    (set.*change)(id);
    MarkTypeSetOwner(set.GetOwner());
    return 0;
}

template <class Set>
int ClearFromScript(Set& set)
{
    // Clearing reads no argument, so this helper needs no stack, unlike the two above.
    set.Clear();
    MarkTypeSetOwner(set.GetOwner());
    return 0;
}

} // namespace

int CCardType::LuaTest(IStack& stack) { return TestFromScript(*this, stack, &CCardType::HasType); }

int CCardType::LuaClear(IStack&) { return ClearFromScript(*this); }

int CCardType::LuaAdd(IStack& stack) { return ChangeFromScript(*this, stack, &CCardType::AddType); }

int CCardType::LuaIsPermanent(IStack& stack)
{
    stack.PushBool(IsPermanent());
    return 1;
}

const LuaMethodEntry<CCardType>* CCardType::LuaMethods()
{
    // The table is static because callers keep only a pointer to it; the nullptr entry marks its
    // end, so new methods go before that entry.
    static const LuaMethodEntry<CCardType> methods[] = {
        {"Test", &CCardType::LuaTest},
        {"Clear", &CCardType::LuaClear},
        {"Add", &CCardType::LuaAdd},
        {"IsPermanent", &CCardType::LuaIsPermanent},
        {nullptr},
    };
    return methods;
}

int CSubType::LuaTest(IStack& stack) { return TestFromScript(*this, stack, &CSubType::HasType); }

int CSubType::LuaAdd(IStack& stack) { return ChangeFromScript(*this, stack, &CSubType::AddSubtype); }

int CSubType::LuaSet(IStack& stack)
{
    // Nil stands for the empty set. It has to be dropped by hand, since this branch never reaches
    // qv_Lua_PopTableObject.
    if (stack.IsNil(1)) {
        stack.Drop(1);
        Clear();
    } else {
        CSubType* other = nullptr;
        qv_Lua_PopTableObject(stack, other);
        // An argument that yields no object also empties the set, so the old subtypes never
        // survive a Set.
        if (other) Assign(*other);
        else Clear();
    }
    // Assign and Clear are called directly here, without ClearFromScript, so the owner is marked
    // once for both branches.
    MarkTypeSetOwner(m_owner);
    return 0;
}

int CSubType::LuaClear(IStack&) { return ClearFromScript(*this); }

// The owner is marked even when no subtype of that type was in the set.
int CSubType::LuaClearAllOfType(IStack& stack) { return ChangeFromScript(*this, stack, &CSubType::RemoveAllOfType); }

const LuaMethodEntry<CSubType>* CSubType::LuaMethods()
{
    static const LuaMethodEntry<CSubType> methods[] = {
        {"Test", &CSubType::LuaTest},
        {"Add", &CSubType::LuaAdd},
        {"Set", &CSubType::LuaSet},
        {"Clear", &CSubType::LuaClear},
        {"ClearAllOfType", &CSubType::LuaClearAllOfType},
        {nullptr},
    };
    return methods;
}

int CSupertype::LuaTest(IStack& stack) { return TestFromScript(*this, stack, &CSupertype::HasSupertype); }

int CSupertype::LuaAdd(IStack& stack) { return ChangeFromScript(*this, stack, &CSupertype::AddSupertype); }

const LuaMethodEntry<CSupertype>* CSupertype::LuaMethods()
{
    // Scripts get no Clear here, so through this table a supertype can be tested and added but not
    // taken away.
    static const LuaMethodEntry<CSupertype> methods[] = {
        {"Test", &CSupertype::LuaTest},
        {"Add", &CSupertype::LuaAdd},
        {nullptr},
    };
    return methods;
}

} // namespace VOR
