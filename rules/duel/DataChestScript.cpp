// The "__DataChest" script methods. Every change goes through the recording operations; keys and
// integers are 32-bit, floats are script numbers taken as 32-bit floats.
#include "rules/duel/DataChest.h"

#include "engine/script/IStack.h"
#include "engine/script/LuaObjectRef.h"
#include "rules/duel/Damage.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/Team.h"

#include <cstdint>
#include <limits>

namespace VOR {

namespace {

// Binds a chest's stores, reads and arithmetic to script calls. Each handler pops its arguments
// from the script stack, the compartment key ahead of any value, calls the chest, and returns how
// many results it pushed: 1 or 0. Arithmetic handlers share a read, compute, store and push
// sequence, while template handlers serve the kinds held as plain integers. Stores leave the
// silent argument false, so changes to a logged chest reach the undo buffer. The table at the end
// ties script names to these handlers.
int32_t popKey(IStack& stack)
{
    int32_t key = 0;
    stack.PopS32(key);
    return key;
}

float popFloat(IStack& stack)
{
    float value = 0.0f;
    stack.PopScalar(value);
    return value;
}

// An n-th index from a script: negative ones are a script's mistake, not the end of a list.
int32_t popIndex(IStack& stack, const char* method)
{
    // Zero is the first valid index. The method name is passed in so that the error text tells the
    // script writer which call was wrong.
    const int32_t n = popKey(stack);
    if (n < 0) stack.Error("%s: index %d is out of range", method, static_cast<int>(n));
    return n;
}

void pushChest(IStack& stack, CDataChest* chest) { CLuaClass<CDataChest>::PushOrNil(stack, chest); }

// Read, compute, store and push for the Int_ methods. The operation returns false to refuse, and
// then the current value is stored and pushed instead. A missing compartment, or one of another
// kind, reads as 0, so Int_Add of 5 on an unused key stores and pushes 5.
template <class Op>
int intOp(CDataChest& chest, IStack& stack, bool withOperand, Op op)
{
    const int32_t key = popKey(stack);
    // Int_Inc and Int_Dec take only a key, so nothing more may be popped for them. The 1 merely
    // fills the parameter, which their operations ignore.
    const int32_t operand = withOperand ? popKey(stack) : 1;
    int32_t value = 0;
    if (!op(chest.GetInt(key), operand, value)) value = chest.GetInt(key);
    // Stored even when the operation refused, so the compartment is an Int afterwards whatever it
    // held before.
    chest.SetInt(key, value);
    stack.PushS32(value);
    return 1;
}

// 32-bit wrapping arithmetic, as scripts counting past the range expect.
int32_t wrap(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value))); }

int intAdd(CDataChest& c, IStack& s)
{
    // The comma expression assigns r and then yields true, meaning the result is to be used. The
    // sum is formed in 64 bits because signed 32-bit overflow is undefined: 2147483647 + 1 becomes
    // 2147483648 there and wraps to -2147483648.
    return intOp(c, s, true, [](int32_t a, int32_t b, int32_t& r) { return r = wrap(int64_t(a) + b), true; });
}
int intSub(CDataChest& c, IStack& s)
{
    return intOp(c, s, true, [](int32_t a, int32_t b, int32_t& r) { return r = wrap(int64_t(a) - b), true; });
}
int intMul(CDataChest& c, IStack& s)
{
    // A product of two 32-bit values always fits in 64 bits, so only the wrap discards bits: 65536
    // * 65536 is 4294967296, which wraps to 0.
    return intOp(c, s, true, [](int32_t a, int32_t b, int32_t& r) { return r = wrap(int64_t(a) * b), true; });
}
// A zero divisor leaves the value as it was (and stores it as an Int).
int intDiv(CDataChest& c, IStack& s)
{
    return intOp(c, s, true, [](int32_t a, int32_t b, int32_t& r) {
        if (b == 0) return false;
        // The lowest integer divided by -1 has no 32-bit result and would be undefined behaviour,
        // so it yields itself, the same value wrapping would give. Other quotients truncate toward
        // zero: -7 / 2 is -3.
        r = (a == std::numeric_limits<int32_t>::min() && b == -1) ? a : a / b;
        return true;
    });
}
int intInc(CDataChest& c, IStack& s)
{
    return intOp(c, s, false, [](int32_t a, int32_t, int32_t& r) { return r = wrap(int64_t(a) + 1), true; });
}
int intDec(CDataChest& c, IStack& s)
{
    return intOp(c, s, false, [](int32_t a, int32_t, int32_t& r) { return r = wrap(int64_t(a) - 1), true; });
}

int setInt(CDataChest& c, IStack& s)
{
    // Popped in a statement of its own because C++ leaves the evaluation order of call arguments
    // open; two pops inside one call could swap key and value.
    const int32_t key = popKey(s);
    c.SetInt(key, popKey(s));
    return 0;
}
int getInt(CDataChest& c, IStack& s)
{
    s.PushS32(c.GetInt(popKey(s)));
    return 1;
}
// Writes a 0 and keeps the compartment, so it still counts in Count. Free_Compartment is the call
// that removes it.
int intClear(CDataChest& c, IStack& s)
{
    c.SetInt(popKey(s), 0);
    s.PushS32(0);
    return 1;
}
// Differs from Set_Int in pushing the stored value back, so a script can use the call inside an
// expression.
int intSet(CDataChest& c, IStack& s)
{
    const int32_t key = popKey(s);
    const int32_t value = popKey(s);
    c.SetInt(key, value);
    s.PushS32(value);
    return 1;
}

// The float counterpart of intOp, with no way to refuse: an operation that wants no change returns
// its first argument. A missing compartment reads as 0.0.
template <class Op>
int floatOp(CDataChest& chest, IStack& stack, bool withOperand, Op op)
{
    const int32_t key = popKey(stack);
    const float operand = withOperand ? popFloat(stack) : 1.0f;
    const float value = op(chest.GetFloat(key), operand);
    chest.SetFloat(key, value);
    stack.PushScalar(value);
    return 1;
}
int setFloat(CDataChest& c, IStack& s)
{
    const int32_t key = popKey(s);
    c.SetFloat(key, popFloat(s));
    return 0;
}
int getFloat(CDataChest& c, IStack& s)
{
    s.PushScalar(c.GetFloat(popKey(s)));
    return 1;
}
int floatClear(CDataChest& c, IStack& s)
{
    c.SetFloat(popKey(s), 0.0f);
    s.PushScalar(0.0f);
    return 1;
}
int floatSet(CDataChest& c, IStack& s)
{
    // The current value is read but ignored; going through floatOp is what makes this method push
    // the new value, which Set_Float does not.
    return floatOp(c, s, true, [](float, float b) { return b; });
}
int floatAdd(CDataChest& c, IStack& s)
{
    return floatOp(c, s, true, [](float a, float b) { return a + b; });
}
int floatSub(CDataChest& c, IStack& s)
{
    return floatOp(c, s, true, [](float a, float b) { return a - b; });
}
int floatMul(CDataChest& c, IStack& s)
{
    return floatOp(c, s, true, [](float a, float b) { return a * b; });
}
int floatDiv(CDataChest& c, IStack& s)
{
    // A zero divisor, negative zero included, keeps the current value: 1.5 divided by 0 stays 1.5
    // instead of becoming infinite.
    return floatOp(c, s, true, [](float a, float b) { return b == 0.0f ? a : a / b; });
}
int floatInc(CDataChest& c, IStack& s)
{
    return floatOp(c, s, false, [](float a, float) { return a + 1.0f; });
}
int floatDec(CDataChest& c, IStack& s)
{
    return floatOp(c, s, false, [](float a, float) { return a - 1.0f; });
}

int setPlayer(CDataChest& c, IStack& s)
{
    const int32_t key = popKey(s);
    // Nil arrives as a null pointer and is still passed to the store, unlike in Set_Damage, where
    // nil skips it.
    c.SetPlayerPtr(key, qv_Lua_PopTableObjectOrNil<CPlayer>(s));
    return 0;
}
int getPlayer(CDataChest& c, IStack& s)
{
    CLuaClass<CPlayer>::PushOrNil(s, c.GetPlayerPtr(popKey(s)));
    return 1;
}
// Counts non-null player values in ascending key order, not keys: with players under keys 2 and 5,
// index 1 gives the one under key 5. Past the end the script gets nil.
int getNthPlayer(CDataChest& c, IStack& s)
{
    CLuaClass<CPlayer>::PushOrNil(s, c.GetNthPlayerPtr(popIndex(s, "Get_NthPlayerPtr")));
    return 1;
}
int setTeam(CDataChest& c, IStack& s)
{
    const int32_t key = popKey(s);
    c.SetTeamPtr(key, qv_Lua_PopTableObjectOrNil<CTeam>(s));
    return 0;
}
int getTeam(CDataChest& c, IStack& s)
{
    CLuaClass<CTeam>::PushOrNil(s, c.GetTeamPtr(popKey(s)));
    return 1;
}
int setCard(CDataChest& c, IStack& s)
{
    const int32_t key = popKey(s);
    // A card compartment counts a chest reference on its object, so the store affects the object's
    // count as well as the chest.
    c.SetCardPtr(key, qv_Lua_PopTableObjectOrNil<CObject>(s));
    return 0;
}
int getCard(CDataChest& c, IStack& s)
{
    CLuaClass<CObject>::PushOrNil(s, c.GetCardPtr(popKey(s)));
    return 1;
}
int getNthCard(CDataChest& c, IStack& s)
{
    CLuaClass<CObject>::PushOrNil(s, c.GetNthCardPtr(popIndex(s, "Get_NthCardPtr")));
    return 1;
}

// The flag methods change only a card compartment that holds an object.
int flagCard(CDataChest& c, IStack& s, int32_t bit)
{
    const int32_t key = popKey(s);
    // The bit is added to those already set: flags 2 with bit 8 become 10.
    if (c.GetCardPtr(key)) c.OrFlags(key, bit);
    return 0;
}
int protectCard(CDataChest& c, IStack& s) { return flagCard(c, s, CHEST_FLAG_PROTECTED); }
int shieldCard(CDataChest& c, IStack& s) { return flagCard(c, s, CHEST_FLAG_LKI_SHIELD); }
// Sets the bit that IsQueryUnselected tests; the card itself stays in the compartment.
int unselectCard(CDataChest& c, IStack& s) { return flagCard(c, s, CHEST_FLAG_QUERY_UNSELECTED); }
// Draws from the duel's random numbers, so a call advances the sequence that network machines must
// share. Calling it on one machine only would set them apart.
int removeRandomCard(CDataChest& c, IStack& s)
{
    CLuaClass<CObject>::PushOrNil(s, c.RemoveRandomCardPtr());
    return 1;
}

// The setter is a template argument, so each kind gets its own plain function whose address fits
// the method table.
template <int32_t (CDataChest::*Set)(int32_t, int32_t, bool)>
int setTyped(CDataChest& c, IStack& s)
{
    const int32_t key = popKey(s);
    (c.*Set)(key, popKey(s), false);
    return 0;
}
// The kind must match the one stored: a value written with Set_Colour reads as 0 through
// Get_SubType.
template <int32_t (CDataChest::*Get)(int32_t) const>
int getTyped(CDataChest& c, IStack& s)
{
    s.PushS32((c.*Get)(popKey(s)));
    return 1;
}

// Nil (or anything that is not a damage record) leaves the compartment as it is.
int setDamage(CDataChest& c, IStack& s)
{
    const int32_t key = popKey(s);
    // The chest keeps its own copy, so the script's record and the stored one are independent
    // afterwards.
    if (CDamage* damage = qv_Lua_PopTableObjectOrNil<CDamage>(s)) c.SetDamage(key, *damage);
    return 0;
}
int getDamage(CDataChest& c, IStack& s)
{
    CLuaClass<CDamage>::PushOrNil(s, const_cast<CDamage*>(c.GetDamage(popKey(s))));
    return 1;
}

// A list already under the key is emptied and handed back, so this call starts a list afresh;
// Get_Targets reads one without disturbing it. The compartment owns the chest's reference, and
// scripts have no method to release it.
int makeTargets(CDataChest& c, IStack& s)
{
    pushChest(s, c.MakeTargets(popKey(s), CHEST_TAG_TARGETS));
    return 1;
}
int getTargets(CDataChest& c, IStack& s)
{
    pushChest(s, c.GetTargets(popKey(s)));
    return 1;
}
int getNthTargets(CDataChest& c, IStack& s)
{
    pushChest(s, c.GetNthTargets(popIndex(s, "Get_NthTargets")));
    return 1;
}
int makeChest(CDataChest& c, IStack& s)
{
    pushChest(s, c.MakeChest(popKey(s)));
    return 1;
}
int getChest(CDataChest& c, IStack& s)
{
    pushChest(s, c.GetChest(popKey(s)));
    return 1;
}
int getSharedChest(CDataChest& c, IStack& s)
{
    pushChest(s, c.GetSharedChest(popKey(s)));
    return 1;
}

// The definition belongs to the ability whose script runs; scripts run outside an ability keep
// the one attached (only the index changes).
int attachTargetDefinition(CDataChest& c, IStack& s)
{
    const int32_t index = popKey(s);
    // A negative index detaches the ability; with -1 this is the same call as
    // ResetTargetDefinition.
    c.AttachTargetDefinition(index < 0 ? nullptr : c.GetTargetDefinitionAbility(), index);
    return 0;
}

// Removal does not lower the highest key: after storing keys 0, 1 and 2 and freeing 2, a store
// with key -1 uses 3. Only a clear starts the numbering again at 0.
int freeMethod(CDataChest& c, IStack& s)
{
    c.RemoveCompartment(popKey(s));
    return 0;
}
int clear(CDataChest& c, IStack&)
{
    c.Clear();
    return 0;
}
// Pushes the DataChestKind number, for example 5 for a card, so a script can pick the matching
// getter.
int getType(CDataChest& c, IStack& s)
{
    s.PushS32(c.GetCompartmentKind(popKey(s)));
    return 1;
}
// Counts compartments, the engine's negative keys included, so it is no upper bound for keys: keys
// -1008, 0 and 4 give 3.
int count(CDataChest& c, IStack& s)
{
    s.PushS32(c.Count());
    return 1;
}
int copyFrom(CDataChest& c, IStack& s)
{
    CDataChest* source = qv_Lua_PopTableObjectOrNil<CDataChest>(s);
    // A nil source leaves this chest cleared. The true argument brings the source's target
    // definition along with its compartments.
    c.CopyFrom(source, true);
    return 0;
}
// The assignment is a number kept beside the compartment's value, so reading it does not depend on
// the kind stored there.
int getAssignment(CDataChest& c, IStack& s)
{
    s.PushS32(c.GetAssignment(popKey(s)));
    return 1;
}
int setAssignment(CDataChest& c, IStack& s)
{
    const int32_t key = popKey(s);
    c.SetAssignment(key, popKey(s));
    return 0;
}

} // namespace

const LuaMethodEntry<CDataChest>* CDataChest::LuaMethods()
{
    // Static, so the returned pointer stays valid after the call. Get_Int and Int_Get share one
    // handler, as do Get_Float and Float_Get. The Get_Nth names are repeated as text in their
    // handlers' popIndex calls and must be renamed together. New entries go before the null one
    // that closes the table.
    static const LuaMethodEntry<CDataChest> methods[] = {
        {"Set_Int", nullptr, &setInt},
        {"Get_Int", nullptr, &getInt},
        {"Int_Get", nullptr, &getInt},
        {"Int_Clear", nullptr, &intClear},
        {"Int_Set", nullptr, &intSet},
        {"Int_Add", nullptr, &intAdd},
        {"Int_Sub", nullptr, &intSub},
        {"Int_Mul", nullptr, &intMul},
        {"Int_Div", nullptr, &intDiv},
        {"Int_Inc", nullptr, &intInc},
        {"Int_Dec", nullptr, &intDec},
        {"Set_Float", nullptr, &setFloat},
        {"Get_Float", nullptr, &getFloat},
        {"Float_Get", nullptr, &getFloat},
        {"Float_Clear", nullptr, &floatClear},
        {"Float_Set", nullptr, &floatSet},
        {"Float_Add", nullptr, &floatAdd},
        {"Float_Sub", nullptr, &floatSub},
        {"Float_Mul", nullptr, &floatMul},
        {"Float_Div", nullptr, &floatDiv},
        {"Float_Inc", nullptr, &floatInc},
        {"Float_Dec", nullptr, &floatDec},
        {"Set_PlayerPtr", nullptr, &setPlayer},
        {"Get_PlayerPtr", nullptr, &getPlayer},
        {"Get_NthPlayerPtr", nullptr, &getNthPlayer},
        {"Set_TeamPtr", nullptr, &setTeam},
        {"Get_TeamPtr", nullptr, &getTeam},
        {"Set_CardPtr", nullptr, &setCard},
        {"Get_CardPtr", nullptr, &getCard},
        {"Get_NthCardPtr", nullptr, &getNthCard},
        {"Protect_CardPtr", nullptr, &protectCard},
        {"LKIShield_CardPtr", nullptr, &shieldCard},
        {"QueryUnselect_CardPtr", nullptr, &unselectCard},
        {"Remove_RandomCardPtr", nullptr, &removeRandomCard},
        {"Set_CardType", nullptr, &setTyped<&CDataChest::SetCardType>},
        {"Set_SubType", nullptr, &setTyped<&CDataChest::SetSubType>},
        {"Set_Supertype", nullptr, &setTyped<&CDataChest::SetSupertype>},
        {"Set_Colour", nullptr, &setTyped<&CDataChest::SetColour>},
        {"Get_CardType", nullptr, &getTyped<&CDataChest::GetCardType>},
        {"Get_SubType", nullptr, &getTyped<&CDataChest::GetSubType>},
        {"Get_Supertype", nullptr, &getTyped<&CDataChest::GetSupertype>},
        {"Get_Colour", nullptr, &getTyped<&CDataChest::GetColour>},
        {"Set_Damage", nullptr, &setDamage},
        {"Get_Damage", nullptr, &getDamage},
        {"Make_Targets", nullptr, &makeTargets},
        {"Get_Targets", nullptr, &getTargets},
        {"Get_NthTargets", nullptr, &getNthTargets},
        {"AttachTargetDefinition", nullptr, &attachTargetDefinition},
        {"Make_Chest", nullptr, &makeChest},
        {"Get_Chest", nullptr, &getChest},
        {"Get_SharedChest", nullptr, &getSharedChest},
        {"Free_Compartment", nullptr, &freeMethod},
        {"Clear", nullptr, &clear},
        {"GetType", nullptr, &getType},
        {"Count", nullptr, &count},
        {"CopyFrom", nullptr, &copyFrom},
        {"Get_Assignment", nullptr, &getAssignment},
        {"Set_Assignment", nullptr, &setAssignment},
        {nullptr},
    };
    return methods;
}

} // namespace VOR
