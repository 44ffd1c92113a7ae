// The script class "__Characteristics": each method a thin layer over an operation of the set.
// The mask methods, MustAttackPlayer, the FX methods, CanBlockAdditionalCreature,
// CanLookAtWhileFaceDown, the AI hints and SetGFXController work on the fields directly and do
// not look at the lock, as card scripts have always relied on.
// On a read-only set (a card spec's) only Bool_Get, Int_Get, Power_Get and Toughness_Get
// work: every other method changes the set or hands out a part of it that scripts could change
// (the writable type sets, and the colour, whose "__Colour" methods change it).
#include "rules/cards/CardCharacteristics.h"

#include "engine/script/IStack.h"

#include <atomic>

namespace VOR {

namespace {

// Holds null until SetScriptPlayerReader stores a function. PopPlayerOrNil turns a non-nil player
// argument into a script error while it is null, but calls with no player argument or with nil
// still work. Being atomic, it can be set on one thread while scripts run on another.
std::atomic<CCardCharacteristics::ScriptPlayerReader> g_playerReader{nullptr};

// The returned 1 is the number of results left on the stack for the script. A null object is still
// pushed, as nil, so the count holds in both cases.
template <class T>
int PushObjectOrNil(IStack& s, T* object)
{
    CLuaClass<T>::PushOrNil(s, object);
    return 1;
}

// Takes one argument off the stack per call, so callers pop in the order the script wrote the
// arguments. The value starts at 0, so it is defined even if PopS32 does not write it.
int32_t PopNumber(IStack& s)
{
    int32_t value = 0;
    s.PopS32(value);
    return value;
}

uint32_t PopMask(IStack& s)
{
    uint32_t value = 0;
    s.PopU32(value);
    return value;
}

} // namespace

// The wrapped method is a template argument, so each one gets a plain function of its own that
// fits the method table. The read-only test comes before the method runs, so a refused call has
// changed nothing and popped nothing.
template <int (CCardCharacteristics::*Method)(IStack&)>
int CCardCharacteristics::ScriptWritable(CCardCharacteristics& self, IStack& s)
{
    if (self.IsScriptReadOnly()) s.Error("characteristics of a card definition are read-only");
    return (self.*Method)(s);
}

void CCardCharacteristics::SetScriptPlayerReader(ScriptPlayerReader reader) { g_playerReader.store(reader); }

// Reads an optional player: an empty stack and a nil both give null. Callers decide what null
// means: CanLookAtWhileFaceDown does nothing, while MustAttackPlayer and SetGFXController pass it
// on.
ICharacteristicsPlayer* CCardCharacteristics::PopPlayerOrNil(IStack& s)
{
    if (s.Size() == 0) return nullptr;
    if (s.IsNil(1)) {
        // The nil must come off here because the reader, which would otherwise take the argument,
        // is not called for it.
        s.Drop(1);
        return nullptr;
    }
    // Loaded once into a local, so the pointer tested is the pointer called even if another is
    // stored in between. The call below relies on Error not returning.
    ScriptPlayerReader reader = g_playerReader.load();
    if (!reader) s.Error("a player argument was given, but no player class is registered");
    return reader(s);
}

namespace {

// A slot a script names outside the set is the script's mistake: it stops with an error naming
// the method and the range instead of reading false or 0 and dropping writes.
int32_t PopSlot(IStack& s, const char* method, int32_t count)
{
    const int32_t slot = PopNumber(s);
    // count is one past the last slot, so a count of 5 accepts 0 to 4 and the message prints "0 to
    // 4".
    if (slot < 0 || slot >= count) s.Error("%s: slot %d is out of range (0 to %d)", method, slot, count - 1);
    return slot;
}

} // namespace

int CCardCharacteristics::LuaBoolGet(IStack& s)
{
    // CHARACTERISTIC_NONE serves as the count: the slots a script may name are the numbers below
    // it.
    s.PushBool(HasCharacteristic(PopSlot(s, "Bool_Get", CHARACTERISTIC_NONE)));
    return 1;
}

int CCardCharacteristics::LuaBoolSet(IStack& s)
{
    // The slot is popped and checked before the value, so a bad slot stops the script before
    // anything is written.
    const int32_t number = PopSlot(s, "Bool_Set", CHARACTERISTIC_NONE);
    bool value = false;
    s.PopBool(value);
    SetCharacteristic(number, value);
    return 0;
}

int CCardCharacteristics::LuaIntGet(IStack& s)
{
    s.PushS32(GetInt(PopSlot(s, "Int_Get", INT_SLOTS)));
    return 1;
}

int CCardCharacteristics::LuaIntAdd(IStack& s)
{
    // Popped in its own statement, because C++ does not fix the order in which call arguments are
    // evaluated: with both pops inside the AddInt call, slot and amount could change places.
    const int32_t index = PopSlot(s, "Int_Add", INT_SLOTS);
    AddInt(index, PopNumber(s));
    return 0;
}

int CCardCharacteristics::LuaPowerGet(IStack& s)
{
    s.PushS32(GetPower());
    return 1;
}

int CCardCharacteristics::LuaPowerSet(IStack& s)
{
    SetPower(PopNumber(s));
    return 0;
}

int CCardCharacteristics::LuaPowerAdd(IStack& s)
{
    AddPower(PopNumber(s));
    return 0;
}

int CCardCharacteristics::LuaToughnessGet(IStack& s)
{
    s.PushS32(GetToughness());
    return 1;
}

int CCardCharacteristics::LuaToughnessSet(IStack& s)
{
    SetToughness(PopNumber(s));
    return 0;
}

int CCardCharacteristics::LuaToughnessAdd(IStack& s)
{
    AddToughness(PopNumber(s));
    return 0;
}

int CCardCharacteristics::LuaSwitchPowerToughness(IStack&)
{
    // Both values are read before either is written. A 2/5 becomes 5/2; without the copies the
    // second write would read the value just set and give 5/5.
    const int32_t power = GetPower();
    const int32_t toughness = GetToughness();
    SetPower(toughness);
    SetToughness(power);
    return 0;
}

int CCardCharacteristics::LuaCanBlockSet(IStack& s)
{
    // Bits add up over calls: 0101 with 0010 gives 0111. m_changed is set even when the mask
    // brings no new bit.
    m_canBlock |= PopMask(s);
    m_changed = 1;
    return 0;
}

int CCardCharacteristics::LuaCantBlockSet(IStack& s)
{
    m_cantBlock |= PopMask(s);
    m_changed = 1;
    return 0;
}

int CCardCharacteristics::LuaCanOnlyBlockSet(IStack& s)
{
    m_canOnlyBlock |= PopMask(s);
    m_changed = 1;
    return 0;
}

int CCardCharacteristics::LuaCanBlockClear(IStack& s)
{
    // Takes away just the given bits: 0111 with 0010 leaves 0101. Bits that were not set are no
    // error.
    m_canBlock &= ~PopMask(s);
    m_changed = 1;
    return 0;
}

int CCardCharacteristics::LuaCantBlockClear(IStack& s)
{
    m_cantBlock &= ~PopMask(s);
    m_changed = 1;
    return 0;
}

int CCardCharacteristics::LuaCanOnlyBlockClear(IStack& s)
{
    m_canOnlyBlock &= ~PopMask(s);
    m_changed = 1;
    return 0;
}

int CCardCharacteristics::LuaCantBeBlockedBySet(IStack& s)
{
    m_cantBeBlockedBy |= PopMask(s);
    m_changed = 1;
    return 0;
}

int CCardCharacteristics::LuaCantBeBlockedExceptBySet(IStack& s)
{
    AddCantBeBlockedExceptBy(PopMask(s));
    return 0;
}

int CCardCharacteristics::LuaCantBeBlockedByClear(IStack& s)
{
    m_cantBeBlockedBy &= PopMask(s); // only the given bits are kept
    m_changed = 1;
    return 0;
}

int CCardCharacteristics::LuaCanOnlyBeBlockedByClear(IStack& s)
{
    RemoveCantBeBlockedExceptBy(PopMask(s));
    return 0;
}

int CCardCharacteristics::LuaMustAttackPlayer(IStack& s)
{
    AddMustAttackPlayer(PopPlayerOrNil(s));
    return 0;
}

int CCardCharacteristics::LuaBadgeSet(IStack& s)
{
    SetBadge(PopNumber(s));
    return 0;
}

int CCardCharacteristics::LuaBadgeClear(IStack& s)
{
    ClearBadge(PopNumber(s));
    return 0;
}

int CCardCharacteristics::LuaFXSet(IStack& s)
{
    // The effect call is followed by marking the set changed here; the badge methods above leave
    // that line out, so keep the two pairs apart when editing.
    SetEffect(PopNumber(s));
    m_changed = 1;
    return 0;
}

int CCardCharacteristics::LuaFXClear(IStack& s)
{
    ClearEffect(PopNumber(s));
    m_changed = 1;
    return 0;
}

int CCardCharacteristics::LuaSubTypeGetWritable(IStack& s) { return PushObjectOrNil(s, GetWritableSubType()); }

int CCardCharacteristics::LuaSuperTypeGetWritable(IStack& s) { return PushObjectOrNil(s, GetWritableSupertype()); }

int CCardCharacteristics::LuaCardTypeGetWritable(IStack& s) { return PushObjectOrNil(s, GetWritableCardType()); }

int CCardCharacteristics::LuaGrantAbility(IStack& s)
{
    GrantAbility(PopNumber(s));
    return 0;
}

int CCardCharacteristics::LuaLoseAllAbilities(IStack&)
{
    LoseAllAbilities();
    return 0;
}

int CCardCharacteristics::LuaCanBlockAdditionalCreature(IStack& s)
{
    // One additional creature is the default for a call without an argument or with nil. A nil is
    // dropped rather than popped as a number, which would not tell it apart from a real value.
    int32_t count = 1;
    if (s.Size() > 0) {
        if (s.IsNil(1)) s.Drop(1);
        else s.PopS32(count);
    }
    AddAdditionalBlocks(count);
    return 0;
}

int CCardCharacteristics::LuaCanLookAtWhileFaceDown(IStack& s)
{
    // Stores the player's index, not the object. Without a player nothing is added, so the null
    // test must stay before GetPlayerIndex.
    if (ICharacteristicsPlayer* player = PopPlayerOrNil(s)) AddMayLookAt(player->GetPlayerIndex());
    return 0;
}

int CCardCharacteristics::LuaAISetWorthless(IStack&)
{
    SetWorthlessToComputer();
    return 0;
}

int CCardCharacteristics::LuaAISetDamageImmune(IStack&)
{
    SetDamageImmuneToComputer();
    return 0;
}

int CCardCharacteristics::LuaSetGFXController(IStack& s)
{
    SetPresentationController(PopPlayerOrNil(s));
    return 0;
}

int CCardCharacteristics::LuaColourGet(IStack& s) { return PushObjectOrNil(s, &m_colour); }

// Replaces the colour: it is cleared and the one given is added. It works on m_colour directly, so
// it makes its own lock test, change mark and presentation refresh. The number is popped before
// the lock test, so a locked set takes its argument and silently keeps its colour.
int CCardCharacteristics::LuaColourSet(IStack& s)
{
    const int32_t colour = PopNumber(s);
    if (IsLocked()) return 0;
    m_colour.Clear();
    m_colour.AddColour(colour);
    m_changed = 1;
    RefreshPresentation();
    return 0;
}

int CCardCharacteristics::LuaColourAdd(IStack& s)
{
    AddColour(PopNumber(s));
    return 0;
}

const LuaMethodEntry<CCardCharacteristics>* CCardCharacteristics::LuaMethods()
{
    using C = CCardCharacteristics;
    // The four getters stand in the second column and are called directly. The rest stand in the
    // third and go through ScriptWritable, which is what keeps a read-only set unchanged, so a new
    // method that changes the set or hands out a part of it belongs there too. The null name at
    // the end closes the list and must stay last.
    static const LuaMethodEntry<C> methods[] = {
        {"Bool_Get", &C::LuaBoolGet},
        {"Bool_Set", nullptr, &C::ScriptWritable<&C::LuaBoolSet>},
        {"Int_Get", &C::LuaIntGet},
        {"Int_Add", nullptr, &C::ScriptWritable<&C::LuaIntAdd>},
        {"Power_Get", &C::LuaPowerGet},
        {"Power_Set", nullptr, &C::ScriptWritable<&C::LuaPowerSet>},
        {"Power_Add", nullptr, &C::ScriptWritable<&C::LuaPowerAdd>},
        {"Toughness_Get", &C::LuaToughnessGet},
        {"Toughness_Set", nullptr, &C::ScriptWritable<&C::LuaToughnessSet>},
        {"Toughness_Add", nullptr, &C::ScriptWritable<&C::LuaToughnessAdd>},
        {"SwitchPowerToughness", nullptr, &C::ScriptWritable<&C::LuaSwitchPowerToughness>},
        {"CanBlock_Set", nullptr, &C::ScriptWritable<&C::LuaCanBlockSet>},
        {"CantBlock_Set", nullptr, &C::ScriptWritable<&C::LuaCantBlockSet>},
        {"CanOnlyBlock_Set", nullptr, &C::ScriptWritable<&C::LuaCanOnlyBlockSet>},
        {"CanBlock_Clear", nullptr, &C::ScriptWritable<&C::LuaCanBlockClear>},
        {"CantBlock_Clear", nullptr, &C::ScriptWritable<&C::LuaCantBlockClear>},
        {"CanOnlyBlock_Clear", nullptr, &C::ScriptWritable<&C::LuaCanOnlyBlockClear>},
        {"CantBeBlockedBy_Set", nullptr, &C::ScriptWritable<&C::LuaCantBeBlockedBySet>},
        {"CantBeBlockedExceptBy_Set", nullptr, &C::ScriptWritable<&C::LuaCantBeBlockedExceptBySet>},
        {"CantBeBlockedBy_Clear", nullptr, &C::ScriptWritable<&C::LuaCantBeBlockedByClear>},
        {"CanOnlyBeBlockedBy_Clear", nullptr, &C::ScriptWritable<&C::LuaCanOnlyBeBlockedByClear>},
        {"MustAttackPlayer", nullptr, &C::ScriptWritable<&C::LuaMustAttackPlayer>},
        {"Badge_Set", nullptr, &C::ScriptWritable<&C::LuaBadgeSet>},
        {"Badge_Clear", nullptr, &C::ScriptWritable<&C::LuaBadgeClear>},
        {"FX_Set", nullptr, &C::ScriptWritable<&C::LuaFXSet>},
        {"FX_Clear", nullptr, &C::ScriptWritable<&C::LuaFXClear>},
        {"SubType_GetWritable", nullptr, &C::ScriptWritable<&C::LuaSubTypeGetWritable>},
        {"SuperType_GetWritable", nullptr, &C::ScriptWritable<&C::LuaSuperTypeGetWritable>},
        {"CardType_GetWritable", nullptr, &C::ScriptWritable<&C::LuaCardTypeGetWritable>},
        {"GrantAbility", nullptr, &C::ScriptWritable<&C::LuaGrantAbility>},
        {"LoseAllAbilities", nullptr, &C::ScriptWritable<&C::LuaLoseAllAbilities>},
        {"CanBlockAdditionalCreature", nullptr, &C::ScriptWritable<&C::LuaCanBlockAdditionalCreature>},
        {"CanLookAtWhileFaceDown", nullptr, &C::ScriptWritable<&C::LuaCanLookAtWhileFaceDown>},
        {"AI_SetWorthless", nullptr, &C::ScriptWritable<&C::LuaAISetWorthless>},
        {"AI_SetDamageImmune", nullptr, &C::ScriptWritable<&C::LuaAISetDamageImmune>},
        {"SetGFXController", nullptr, &C::ScriptWritable<&C::LuaSetGFXController>},
        {"Colour_Get", nullptr, &C::ScriptWritable<&C::LuaColourGet>},
        {"Colour_Set", nullptr, &C::ScriptWritable<&C::LuaColourSet>},
        {"Colour_Add", nullptr, &C::ScriptWritable<&C::LuaColourAdd>},
        {nullptr},
    };
    return methods;
}

} // namespace VOR
