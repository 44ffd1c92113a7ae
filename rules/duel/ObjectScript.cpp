// The "__Object" script methods.
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"

#include "rules/duel/Filter.h"

#include "engine/script/IStack.h"
#include "engine/script/LuaObjectRef.h"
#include "rules/duel/Player.h"
#include "rules/duel/ScriptAmounts.h"

namespace VOR {

namespace {

// Reads a trailing integer that a script may leave out. An empty stack and an explicit nil both
// give the fallback, so PutInLibrary() and PutInLibrary(nil) act alike. The caller must already
// have popped the arguments before this one, because the helper only looks at the front of the
// stack.
int32_t popOptionalInt(IStack& stack, int32_t fallback)
{
    if (stack.Size() < 1) return fallback;
    if (stack.IsNil(1)) {
        // The nil still takes up a place, so it has to be dropped for the stack to end up as if a
        // number had been popped.
        stack.Drop(1);
        return fallback;
    }
    // Starting from the fallback means the value returned is never uninitialised.
    int32_t value = fallback;
    stack.PopS32(value);
    return value;
}

// The damage methods: an amount, then an object, nil or a player. Any other target is left on
// the stack, which the binding reports as a parameter mismatch, and nothing is queued.
void dealScriptDamage(CObject& source, IStack& stack, bool unpreventable)
{
    // The amount must come off first: the tests below look at whatever is then at the front of the
    // stack, and that has to be the target.
    int32_t amount = 0;
    stack.PopS32(amount);
    CObject* object = nullptr;
    CPlayer* player = nullptr;
    if (stack.Size() > 0 && stack.IsNil(1)) stack.Drop(1);
    else if (qv_Lua_IsTableObject<CObject>(stack)) object = qv_Lua_PopTableObjectOrNil<CObject>(stack);
    else if (qv_Lua_IsTableObject<CPlayer>(stack)) player = qv_Lua_PopTableObjectOrNil<CPlayer>(stack);
    // The branches above exclude one another, so at most one of object and player is non-null
    // here. With a nil target both are null, and DealDamage is still called.
    source.DealDamage(amount, object, player, false, unpreventable);
}

} // namespace

// Script arguments are the zone number, the player and an optional position, popped in that order.
// A nil player is handed to MoveToZone as null, with no fallback to the owner, and a missing
// position becomes 0.
int CObject::LuaQueueZoneChange(IStack& stack)
{
    int32_t zone = 0;
    stack.PopS32(zone);
    CPlayer* player = qv_Lua_PopTableObjectOrNil<CPlayer>(stack);
    const int32_t position = popOptionalInt(stack, 0);
    MoveToZone(static_cast<ZoneNumber>(zone), player, position, 0, true);
    // The return value of a script method is the number of results it pushed: 0 here, 1 in the
    // methods that push a value or nil. The two must be kept in step when a method changes.
    return 0;
}

// The stack parameter is unnamed because no argument is read. The same holds for the other methods
// here that simply forward to a native call.
int CObject::LuaPutInGraveyard(IStack&)
{
    PutInGraveyard();
    return 0;
}
int CObject::LuaExile(IStack&)
{
    Exile();
    return 0;
}
int CObject::LuaExileFaceDown(IStack&)
{
    ExileFaceDown();
    return 0;
}
int CObject::LuaReturnToOwnersHand(IStack&)
{
    ReturnToOwnersHand();
    return 0;
}
int CObject::LuaPutInHand(IStack&)
{
    PutInHand();
    return 0;
}

// The optional position defaults to 0, which makes a call without arguments the same native call
// as LuaPutOnTopOfLibrary. A script passing -1 gets the same call as LuaPutOnBottomOfLibrary.
int CObject::LuaPutInLibrary(IStack& stack)
{
    PutInLibrary(nullptr, popOptionalInt(stack, 0));
    return 0;
}

int CObject::LuaPutOnTopOfLibrary(IStack&)
{
    PutInLibrary(nullptr, 0);
    return 0;
}
int CObject::LuaPutOnBottomOfLibrary(IStack&)
{
    // Position -1 stands for the bottom, so the caller needs no knowledge of how many cards the
    // library holds.
    PutInLibrary(nullptr, -1);
    return 0;
}

// The destination player is always m_owner, so the position is the only thing a script can choose.
// Unlike LuaQueueZoneChange, the last argument to MoveToZone is false.
int CObject::LuaPutInPlaneDeck(IStack& stack)
{
    MoveToZone(ZONE_PLANE_DECK, m_owner, popOptionalInt(stack, 0), 0, false);
    return 0;
}

// A nil player means the owner. The native call behind this script name is EnterBattlefield,
// whereas the attached variant below goes through PutOntoBattlefield, so a change to one of those
// paths should be checked against both script methods.
int CObject::LuaPutOntoBattlefield(IStack& stack)
{
    CPlayer* player = qv_Lua_PopTableObjectOrNil<CPlayer>(stack);
    EnterBattlefield(player ? player : m_owner);
    return 0;
}

// Uses the same owner fallback as LuaPutOntoBattlefield, but a separate native method carries out
// the tapped entry.
int CObject::LuaPutOntoBattlefieldTapped(IStack& stack)
{
    CPlayer* player = qv_Lua_PopTableObjectOrNil<CPlayer>(stack);
    PutOntoBattlefieldTapped(player ? player : m_owner);
    return 0;
}

// Takes the player first and the parent second, and either may be nil. Without a player the owner
// is used; without a parent the object just enters, with no attachment requested.
int CObject::LuaPutOntoBattlefieldAttachedTo(IStack& stack)
{
    CPlayer* player = qv_Lua_PopTableObjectOrNil<CPlayer>(stack);
    CObject* parent = qv_Lua_PopTableObjectOrNil<CObject>(stack);
    // AttachTo is called before the object is put onto the battlefield, so the entry below runs
    // with the attachment already requested. Swapping the two calls would change what the entry
    // code sees.
    if (parent) AttachTo(parent);
    PutOntoBattlefield(player ? player : m_owner);
    return 0;
}

int CObject::LuaDiscard(IStack&)
{
    Discard();
    return 0;
}
int CObject::LuaDestroy(IStack&)
{
    // The second argument says whether regeneration may apply; LuaDestroyWithoutRegenerate differs
    // only in passing false. No object is named in the first argument.
    Destroy(nullptr, true);
    return 0;
}
int CObject::LuaDestroyWithoutRegenerate(IStack&)
{
    Destroy(nullptr, false);
    return 0;
}

// ---- state ---------------------------------------------------------------------------------------

int CObject::LuaTap(IStack&)
{
    Tap();
    return 0;
}
int CObject::LuaUntap(IStack&)
{
    Untap();
    return 0;
}
int CObject::LuaHold(IStack&)
{
    Hold();
    return 0;
}
int CObject::LuaTapAndHold(IStack&)
{
    TapAndHold();
    return 0;
}
int CObject::LuaIsTapped(IStack& stack)
{
    stack.PushBool(IsTapped());
    return 1;
}
int CObject::LuaEntersBattlefieldTapped(IStack&)
{
    // Sets the state through SetTapped instead of the Tap call that LuaTap uses, and leaves an
    // object that is already tapped alone.
    if (!IsTapped()) SetTapped(true);
    return 0;
}
int CObject::LuaMarkForFilter(IStack&)
{
    MarkForFilter();
    return 0;
}

int CObject::LuaReveal(IStack&)
{
    Reveal();
    return 0;
}

int CObject::LuaGuidedReveal(IStack& stack)
{
    int32_t fromZone = 0;
    int32_t toZone = 0;
    // Each pop is called on the result of the one before, so they run left to right and match the
    // script's argument order: source zone, then destination zone.
    stack.PopS32(fromZone).PopS32(toZone);
    SetVisibility(fromZone, toZone, true);
    return 0;
}

// A nil player reaches ChangeController as null. The owner is not substituted here, unlike in the
// battlefield methods, so ChangeController has to deal with null itself.
int CObject::LuaSetController(IStack& stack)
{
    ChangeController(qv_Lua_PopTableObjectOrNil<CPlayer>(stack));
    return 0;
}

// Passes nil on as null in the same way, but goes to SetBaseController, so the two controller
// setters are not interchangeable.
int CObject::LuaSetBaseController(IStack& stack)
{
    SetBaseController(qv_Lua_PopTableObjectOrNil<CPlayer>(stack));
    return 0;
}

int CObject::LuaRemoveFromParent(IStack&)
{
    DetachFromParent();
    return 0;
}

// A nil argument is not filtered out: NailTo receives a null parent.
int CObject::LuaNailOnto(IStack& stack)
{
    NailTo(qv_Lua_PopTableObjectOrNil<CObject>(stack));
    return 0;
}

// Parent objects and parent players are held in separate fields. A script that must handle both
// kinds has to ask here and in LuaGetParentPlayer; a null field comes back as nil.
int CObject::LuaGetParent(IStack& stack)
{
    CLuaClass<CObject>::PushOrNil(stack, m_parentObject);
    return 1;
}

int CObject::LuaGetParentPlayer(IStack& stack)
{
    CLuaClass<CPlayer>::PushOrNil(stack, m_parentPlayer);
    return 1;
}

// ---- damage, regeneration and shields -------------------------------------------------------------

int CObject::LuaGetDamage(IStack& stack)
{
    stack.PushS32(m_damage);
    return 1;
}
int CObject::LuaClearDamage(IStack&)
{
    ClearDamage();
    return 0;
}
int CObject::LuaDealDamageTo(IStack& stack)
{
    dealScriptDamage(*this, stack, false);
    return 0;
}
int CObject::LuaDealUnpreventableDamageTo(IStack& stack)
{
    dealScriptDamage(*this, stack, true);
    return 0;
}
// Reading does not reset the stored amount, so asking twice in a row gives the same answer.
int CObject::LuaGetLastDamageAmountDealt(IStack& stack)
{
    stack.PushS32(m_lastDamageDealt);
    return 1;
}

int CObject::LuaPreventDamage(IStack& stack)
{
    int32_t amount = 0;
    int32_t flag = 0;
    stack.PopS32(amount).PopS32(flag);
    // The flag arrives as an integer and any non-zero value counts as true: 0 gives false, while
    // 1, 2 and -1 all give true.
    AddPreventShield(amount, flag != 0);
    return 0;
}

int CObject::LuaPreventNextDamage(IStack& stack)
{
    int32_t amount = 0;
    int32_t flag = 0;
    stack.PopS32(amount).PopS32(flag);
    // The amount and flag were popped in the statement above, so the object is the only pop inside
    // this call. Moving the others in here would make the result depend on the order in which the
    // compiler evaluates arguments.
    AddPreventNextShield(amount, flag != 0, qv_Lua_PopTableObjectOrNil<CObject>(stack));
    return 0;
}

int CObject::LuaProtection(IStack&)
{
    AddProtectionShield();
    return 0;
}

// The filter belongs to this object and is reached by reference, so its address is never null and
// the script does not get nil.
int CObject::LuaGetFilter(IStack& stack)
{
    CLuaClass<CFilter>::PushOrNil(stack, &GetFilter());
    return 1;
}

// Clears first and then pushes the same filter that LuaGetFilter gives, so a script can start on a
// new set of conditions with a single call.
int CObject::LuaClearFilter(IStack& stack)
{
    GetFilter().Clear();
    CLuaClass<CFilter>::PushOrNil(stack, &GetFilter());
    return 1;
}

int CObject::LuaGiveRegeneration(IStack&)
{
    AddRegenerationShield();
    return 0;
}

// ---- counters ------------------------------------------------------------------------------------

int CObject::LuaAddCounters(IStack& stack)
{
    uint32_t type = 0;
    stack.PopU32(type);
    const int32_t amount = PopScriptAmount(stack, "AddCounters");
    // Zero and negative amounts are ignored, so a script passing -3 to AddCounters does not remove
    // three counters. The amount has been popped by then either way.
    if (amount > 0) AddCounters(static_cast<int32_t>(type), amount);
    return 0;
}

// Mirrors LuaAddCounters: type, then amount, with nothing done unless the amount is above zero.
int CObject::LuaRemoveCounters(IStack& stack)
{
    uint32_t type = 0;
    stack.PopU32(type);
    const int32_t amount = PopScriptAmount(stack, "RemoveCounters");
    if (amount > 0) RemoveCounters(static_cast<int32_t>(type), amount);
    return 0;
}

// The type is read as unsigned but the counter methods take it signed. On the usual two's
// complement conversion 4000000000 becomes -294967296, so large types look negative inside and
// must be compared in the same signed form.
int CObject::LuaCountCounters(IStack& stack)
{
    uint32_t type = 0;
    stack.PopU32(type);
    stack.PushS32(GetCounterCount(static_cast<int32_t>(type)));
    return 1;
}

int CObject::LuaGetBestOrWorstCounterType(IStack& stack)
{
    bool best = false;
    stack.PopBool(best);
    int32_t type = 0;
    // The type is only meaningful when the call returns true. Otherwise nil is pushed, so the
    // initial 0 cannot be mistaken for a counter type. The cast back to unsigned restores the form
    // in which scripts pass types.
    if (GetBestOrWorstCounterType(best, type)) stack.PushU32(static_cast<uint32_t>(type));
    else stack.PushNil();
    return 1;
}

// Binds each script-visible name to its member function. The names are what scripts depend on, so
// a C++ method can be renamed freely but a string cannot. Several names may share one function:
// Attach, Fortificate and Enchant all run LuaAttach. The result is a bare pointer without a
// length, so the entry with a null name marks the end and must stay last.
const LuaMethodEntry<CObject>* CObject::LuaMethods()
{
    // Card scripts call these by name; the order is the class's method order.
    static const LuaMethodEntry<CObject> methods[] = {
        {"GetOwner", &CObject::LuaGetOwner},
        {"GetController", &CObject::LuaGetController},
        {"GetPlayer", &CObject::LuaGetPlayer},
        {"GetCardType", &CObject::LuaGetCardType},
        {"GetSuperType", &CObject::LuaGetSuperType},
        {"GetSubType", &CObject::LuaGetSubType},
        {"GetZone", &CObject::LuaGetZone},
        {"GetErstwhileZone", &CObject::LuaGetErstwhileZone},
        {"GetErstwhileErstwhileZone", &CObject::LuaGetErstwhileErstwhileZone},
        {"GetColour", &CObject::LuaGetColour},
        {"GetCurrentPower", &CObject::LuaGetCurrentPower},
        {"GetCurrentToughness", &CObject::LuaGetCurrentToughness},
        {"GetConvertedManaCost", &CObject::LuaGetConvertedManaCost},
        {"GetCurrentCharacteristics", &CObject::LuaGetCurrentCharacteristics},
        {"GetRef", &CObject::LuaGetRef},
        {"GetSpec", &CObject::LuaGetSpec},
        {"GetCardName", &CObject::LuaGetCardName},
        {"GetFilter", &CObject::LuaGetFilter},
        {"ClearFilter", &CObject::LuaClearFilter},
        {"LoadTargetDefinition", &CObject::LuaLoadTargetDefinition},
        {"LoadTargetDefinitionFromDC", &CObject::LuaLoadTargetDefinitionFromDC},
        {"DealDamageTo", &CObject::LuaDealDamageTo},
        {"DealUnpreventableDamageTo", &CObject::LuaDealUnpreventableDamageTo},
        {"GetLastDamageAmountDealt", &CObject::LuaGetLastDamageAmountDealt},
        {"Attach", &CObject::LuaAttach},
        {"AttachToPlayer", &CObject::LuaAttachToPlayer},
        {"Fortificate", &CObject::LuaAttach},
        {"Enchant", &CObject::LuaAttach},
        {"NailOnto", &CObject::LuaNailOnto},
        {"GetParent", &CObject::LuaGetParent},
        {"GetParentPlayer", &CObject::LuaGetParentPlayer},
        {"RemoveFromParent", &CObject::LuaRemoveFromParent},
        {"CanAttachTo", &CObject::LuaCanAttachTo},
        {"CountAttachedAuras", &CObject::LuaCountAttachedAuras},
        {"CountAttachedEquipment", &CObject::LuaCountAttachedEquipment},
        {"Discard", &CObject::LuaDiscard},
        {"Destroy", &CObject::LuaDestroy},
        {"DestroyWithoutRegenerate", &CObject::LuaDestroyWithoutRegenerate},
        {"GiveRegeneration", &CObject::LuaGiveRegeneration},
        {"QueueZoneChange", &CObject::LuaQueueZoneChange},
        {"PutInGraveyard", &CObject::LuaPutInGraveyard},
        {"Exile", &CObject::LuaExile},
        {"ExileFaceDown", &CObject::LuaExileFaceDown},
        {"ReturnToOwnersHand", &CObject::LuaReturnToOwnersHand},
        {"PutInHand", &CObject::LuaPutInHand},
        {"PutInLibrary", &CObject::LuaPutInLibrary},
        {"PutOnTopOfLibrary", &CObject::LuaPutOnTopOfLibrary},
        {"PutOnBottomOfLibrary", &CObject::LuaPutOnBottomOfLibrary},
        {"PutOntoBattlefield", &CObject::LuaPutOntoBattlefield},
        {"PutOntoBattlefieldTapped", &CObject::LuaPutOntoBattlefieldTapped},
        {"PutOntoBattlefieldTappedAndAttacking", &CObject::LuaPutOntoBattlefieldTappedAndAttacking},
        {"PutOntoBattlefieldBlocking", &CObject::LuaPutOntoBattlefieldBlocking},
        {"PutOntoBattlefieldAttachedTo", &CObject::LuaPutOntoBattlefieldAttachedTo},
        {"PutInPlaneDeck", &CObject::LuaPutInPlaneDeck},
        {"Reveal", &CObject::LuaReveal},
        {"GuidedReveal", &CObject::LuaGuidedReveal},
        {"SetController", &CObject::LuaSetController},
        {"SetBaseController", &CObject::LuaSetBaseController},
        {"Protection", &CObject::LuaProtection},
        {"PreventDamage", &CObject::LuaPreventDamage},
        {"PreventNextDamage", &CObject::LuaPreventNextDamage},
        {"ClearDamage", &CObject::LuaClearDamage},
        {"GetDamage", &CObject::LuaGetDamage},
        {"Tap", &CObject::LuaTap},
        {"TapAndHold", &CObject::LuaTapAndHold},
        {"Hold", &CObject::LuaHold},
        {"Untap", &CObject::LuaUntap},
        {"IsTapped", &CObject::LuaIsTapped},
        {"EntersBattlefieldTapped", &CObject::LuaEntersBattlefieldTapped},
        {"TurnFaceDown", &CObject::LuaTurnFaceDown},
        {"TurnFaceUp", &CObject::LuaTurnFaceUp},
        {"AddCounters", &CObject::LuaAddCounters},
        {"RemoveCounters", &CObject::LuaRemoveCounters},
        {"CountCounters", &CObject::LuaCountCounters},
        {"GetBestOrWorstCounterType", &CObject::LuaGetBestOrWorstCounterType},
        {"GetManaX", &CObject::LuaGetManaX},
        {"CounterSpell", &CObject::LuaCounterSpell},
        {"IncreaseCost", &CObject::LuaIncreaseCost},
        {"DecreaseCost", &CObject::LuaDecreaseCost},
        {"IncreaseColouredCost", &CObject::LuaIncreaseColouredCost},
        {"DecreaseColouredCost", &CObject::LuaDecreaseColouredCost},
        {"IsBlocking", &CObject::LuaIsBlocking},
        {"IsAttacking", &CObject::LuaIsAttacking},
        {"IsBlocked", &CObject::LuaIsBlocked},
        {"WasBlocked", &CObject::LuaWasBlocked},
        {"GetBlockVictim", &CObject::LuaGetBlockVictim},
        {"NumAttacksThisTurn", &CObject::LuaNumAttacksThisTurn},
        {"CalcScore", &CObject::LuaCalcScore},
        {"CalcPotentialScore", &CObject::LuaCalcPotentialScore},
        {"GetPlayerAttacked", &CObject::LuaGetPlayerAttacked},
        {"GetStarwardenAttacked", &CObject::LuaGetStarwardenAttacked},
        {"StoreCopiableValues", &CObject::LuaStoreCopiableValues},
        {"UseCopiableValues", &CObject::LuaUseCopiableValues},
        {"IsToken", &CObject::LuaIsToken},
        {"WasCast", &CObject::LuaWasCast},
        {"CanBePlayed", &CObject::LuaCanBePlayed},
        {"PlayFreeFromAnywhere", &CObject::LuaPlayFreeFromAnywhere},
        {"GrantPseudoFlash", &CObject::LuaGrantPseudoFlash},
        {"GetDataChest", &CObject::LuaGetDataChest},
        {"IsEnchanted", &CObject::LuaIsEnchanted},
        {"WasKicked", &CObject::LuaWasKicked},
        {"GetKickedCount", &CObject::LuaGetKickedCount},
        {"WasPaidForWithColour", &CObject::LuaWasPaidForWithColour},
        {"GetPaidX", &CObject::LuaGetPaidX},
        {"MarkForFilter", &CObject::LuaMarkForFilter},
        {"AddScore", &CObject::LuaAddScore},
        {nullptr},
    };
    // The table is static, so the pointer stays valid after the function returns and later calls
    // give the same one.
    return methods;
}

} // namespace VOR
