// The "__Object" methods through which card scripts read an object's identity, current
// characteristics, payment and combat, and change its costs or play it.
#include "rules/duel/Object.h"

#include "engine/script/IStack.h"
#include "engine/script/LuaObjectRef.h"
#include "engine/system/Hash.h"
#include "rules/cards/CardTypeSets.h"
#include "rules/cards/Colour.h"
#include "rules/duel/Combat.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Player.h"
#include "rules/duel/Stack.h"

namespace VOR {

int CObject::LuaGetOwner(IStack& stack)
{
    CLuaClass<CPlayer>::PushOrNil(stack, m_owner);
    return 1;
}

// Asks GetController() at the time of the call, so the answer can differ from the owner that
// LuaGetOwner reads straight from its field.
int CObject::LuaGetController(IStack& stack)
{
    CLuaClass<CPlayer>::PushOrNil(stack, GetController());
    return 1;
}

// Prefers the effect controller held in the characteristics and falls back to the owner when there
// is none. It does not consult GetController(), so its answer may differ from LuaGetController.
int CObject::LuaGetPlayer(IStack& stack)
{
    // The cast is unchecked, so whatever is stored as effect controller has to be a CPlayer.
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

// Zones travel as plain integers, the same numbering that LuaQueueZoneChange casts back to
// ZoneNumber.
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

namespace {

constexpr int32_t CANT_BE_COUNTERED_CHARACTERISTIC = 49;
constexpr int32_t TOUGHNESS_FOR_COMBAT_DAMAGE_CHARACTERISTIC = 59;

bool hasSubtype(const CObject& object, int32_t subtype)
{
    const CSubType* subtypes = object.GetCharacteristics().GetSubType();
    // An object without a subtype set has no subtypes, so the null check gives false instead of
    // reading through the pointer.
    return subtypes && subtypes->HasType(subtype);
}

// An optional player argument: nil or nothing is none.
CPlayer* popOptionalPlayer(IStack& stack)
{
    if (stack.Size() < 1) return nullptr;
    return qv_Lua_PopTableObjectOrNil<CPlayer>(stack);
}

} // namespace

// ---- operations only scripts reach -------------------------------------------------------------

bool CObject::CounterSpell(ZoneNumber destination)
{
    // Forwards to the overload that takes a leading bool, which is fixed at false for callers
    // using this form.
    return CounterSpell(false, destination);
}

// Counts direct children that are held by attachment and carry the subtype. With three Aura
// children of which one has a parent kind other than PARENT_ATTACHED, the result is 2. Null
// entries in the child list are skipped.
int32_t CObject::CountAttachedWithSubtype(int32_t subtype) const
{
    int32_t count = 0;
    for (const CObject* child : m_children)
        if (child && child->GetParentKind() == PARENT_ATTACHED && hasSubtype(*child, subtype)) ++count;
    return count;
}

// ---- characteristics --------------------------------------------------------------------------------

int CObject::LuaGetSuperType(IStack& stack)
{
    // With m_noCardSpec set the script gets nil, so scripts must check the result before using it.
    // Subtypes and card types follow the same rule.
    CLuaClass<CSupertype>::PushOrNil(stack, m_noCardSpec ? nullptr : m_characteristics.GetWritableSupertype());
    return 1;
}

int CObject::LuaGetSubType(IStack& stack)
{
    CLuaClass<CSubType>::PushOrNil(stack, m_noCardSpec ? nullptr : m_characteristics.GetWritableSubType());
    return 1;
}

int CObject::LuaGetErstwhileErstwhileZone(IStack& stack)
{
    stack.PushS32(m_erstwhileErstwhileZone);
    return 1;
}

// Unlike the type sets, colour is not withheld when m_noCardSpec is set, so a script gets a colour
// object here even then.
int CObject::LuaGetColour(IStack& stack)
{
    CLuaClass<CColour>::PushOrNil(stack, &m_characteristics.GetColour());
    return 1;
}

// A creature that deals combat damage by its toughness shows its toughness as its power too.
int CObject::LuaGetCurrentPower(IStack& stack)
{
    const bool byToughness = m_characteristics.HasCharacteristic(TOUGHNESS_FOR_COMBAT_DAMAGE_CHARACTERISTIC);
    stack.PushS32(byToughness ? m_characteristics.GetToughness() : m_characteristics.GetPower());
    return 1;
}

int CObject::LuaGetCurrentToughness(IStack& stack)
{
    stack.PushS32(m_characteristics.GetToughness());
    return 1;
}

int CObject::LuaGetConvertedManaCost(IStack& stack)
{
    stack.PushS32(m_characteristics.GetManaCost().GetConvertedTotal());
    return 1;
}

// Hashes the title key without regard to case, so objects whose title keys match share one
// reference. It identifies the card, not the individual object. Without a spec the result is 0.
uint32_t CObject::GetRef() const { return m_spec ? qv_HashWideNoCase(std::wstring_view(m_spec->GetTitleKey())) : 0u; }

int CObject::LuaGetRef(IStack& stack)
{
    stack.PushU32(GetRef());
    return 1;
}

int CObject::LuaGetSpec(IStack& stack)
{
    // The const_cast is there because the binding works with a non-const pointer. Ownership stays
    // with m_spec, since get() only lends the raw pointer.
    CLuaClass<CCardSpec>::PushOrNil(stack, const_cast<CCardSpec*>(m_spec.get()));
    return 1;
}

// Without a spec the script receives an empty string, not nil, so a nil test will not detect the
// case.
int CObject::LuaGetCardName(IStack& stack)
{
    stack.PushString(m_spec ? m_spec->GetCardName() : std::string());
    return 1;
}

int CObject::LuaIsEnchanted(IStack& stack)
{
    stack.PushBool(IsEnchanted());
    return 1;
}

int CObject::LuaCountAttachedAuras(IStack& stack)
{
    stack.PushS32(CountAttachedWithSubtype(SUBTYPE_AURA));
    return 1;
}

int CObject::LuaCountAttachedEquipment(IStack& stack)
{
    stack.PushS32(CountAttachedWithSubtype(SUBTYPE_EQUIPMENT));
    return 1;
}

// Every object counts as cast for the cards that ask.
int CObject::LuaWasCast(IStack& stack)
{
    stack.PushBool(true);
    return 1;
}

int CObject::LuaAddScore(IStack& stack)
{
    int32_t amount = 0;
    stack.PopS32(amount);
    AddScriptScore(amount);
    return 0;
}

// ---- costs and payment --------------------------------------------------------------------------------

int CObject::LuaIncreaseCost(IStack& stack)
{
    int32_t amount = 0;
    stack.PopS32(amount);
    // The cost being changed is the one in this object's own characteristics. With m_noCardSpec
    // set the amount is still popped but nothing is adjusted.
    if (!m_noCardSpec) m_characteristics.AdjustManaCost(MANA_GENERIC, amount);
    return 0;
}

int CObject::LuaDecreaseCost(IStack& stack)
{
    int32_t amount = 0;
    stack.PopS32(amount);
    // INT32_MIN has no positive counterpart in 32 bits, and negating it would be undefined
    // behaviour, so that one value is ignored. An amount of 2 is passed on as -2, and -1 as 1.
    if (!m_noCardSpec && amount != INT32_MIN) m_characteristics.AdjustManaCost(MANA_GENERIC, -amount);
    return 0;
}

// Expects the mana slot first and the amount second. LuaIncreaseCost is the same adjustment with
// the slot fixed at MANA_GENERIC.
int CObject::LuaIncreaseColouredCost(IStack& stack)
{
    int32_t slot = 0;
    int32_t amount = 0;
    stack.PopS32(slot).PopS32(amount);
    if (!m_noCardSpec) m_characteristics.AdjustManaCost(slot, amount);
    return 0;
}

int CObject::LuaDecreaseColouredCost(IStack& stack)
{
    int32_t slot = 0;
    int32_t amount = 0;
    stack.PopS32(slot).PopS32(amount);
    // Needs the same guard against negating INT32_MIN as LuaDecreaseCost.
    if (!m_noCardSpec && amount != INT32_MIN) m_characteristics.AdjustManaCost(slot, -amount);
    return 0;
}

int CObject::LuaGrantPseudoFlash(IStack&)
{
    SetPseudoFlash(true);
    return 0;
}

int CObject::LuaWasPaidForWithColour(IStack& stack)
{
    int32_t colour = 0;
    stack.PopS32(colour);
    stack.PushBool(m_payment.WasPaidForWithColour(colour));
    return 1;
}

// Reduces the kicker count to yes or no; scripts that scale with the number of kicks need
// LuaGetKickedCount.
int CObject::LuaWasKicked(IStack& stack)
{
    stack.PushBool(m_payment.kickerCount != 0);
    return 1;
}

int CObject::LuaGetKickedCount(IStack& stack)
{
    stack.PushS32(m_payment.kickerCount);
    return 1;
}

int CObject::LuaGetPaidX(IStack& stack)
{
    stack.PushS32(m_payment.paidX);
    return 1;
}

// ---- combat ------------------------------------------------------------------------------------------

int CObject::LuaIsAttacking(IStack& stack)
{
    stack.PushBool(IsAttacking());
    return 1;
}

int CObject::LuaIsBlocking(IStack& stack)
{
    stack.PushBool(IsBlocking());
    return 1;
}

int CObject::LuaIsBlocked(IStack& stack)
{
    stack.PushBool(IsAttackingAndBlocked());
    return 1;
}

int CObject::LuaWasBlocked(IStack& stack)
{
    // The stored flag only counts while the object is attacking. Once it has stopped, the answer
    // is false even if m_wasBlocked is still set.
    stack.PushBool(IsAttacking() && m_wasBlocked);
    return 1;
}

// Gives a single attacker even if the object blocks several, and nil when GetFirstBlockedAttacker
// finds none.
int CObject::LuaGetBlockVictim(IStack& stack)
{
    CLuaClass<CObject>::PushOrNil(stack, GetFirstBlockedAttacker());
    return 1;
}

int CObject::LuaGetPlayerAttacked(IStack& stack)
{
    CLuaClass<CPlayer>::PushOrNil(stack, GetPlayerAttackedDirectly());
    return 1;
}

int CObject::LuaGetStarwardenAttacked(IStack& stack)
{
    CLuaClass<CObject>::PushOrNil(stack, GetAttackedStarwarden());
    return 1;
}

int CObject::LuaNumAttacksThisTurn(IStack& stack)
{
    stack.PushS32(m_attackCount);
    return 1;
}

// Both players are needed: the object enters tapped and attacking the second.
int CObject::LuaPutOntoBattlefieldTappedAndAttacking(IStack& stack)
{
    CPlayer* player = qv_Lua_PopTableObjectOrNil<CPlayer>(stack);
    // The size check in popOptionalPlayer lets a script leave this argument out; it then counts as
    // null and nothing enters.
    CPlayer* attacked = popOptionalPlayer(stack);
    if (player && attacked) EnterAttacking(player, attacked);
    return 0;
}

// Takes the player and then the attacker to block. If either is nil, or the attacker is left out,
// the call does nothing and the object stays where it is.
int CObject::LuaPutOntoBattlefieldBlocking(IStack& stack)
{
    CPlayer* player = qv_Lua_PopTableObjectOrNil<CPlayer>(stack);
    CObject* attacker = stack.Size() > 0 ? qv_Lua_PopTableObjectOrNil<CObject>(stack) : nullptr;
    if (player && attacker) EnterBlocking(player, attacker);
    return 0;
}

// ---- the stack and playing -----------------------------------------------------------------------------

int CObject::LuaCounterSpell(IStack& stack)
{
    // The graveyard is the destination unless the script names another zone. Leaving the argument
    // out and passing nil both keep this default.
    int32_t zone = ZONE_GRAVEYARD;
    if (stack.Size() > 0) {
        if (stack.IsNil(1)) stack.Drop(1);
        else stack.PopS32(zone);
    }
    CounterSpell(static_cast<ZoneNumber>(zone));
    return 0;
}

int CObject::LuaCanBePlayed(IStack& stack)
{
    CPlayer* player = popOptionalPlayer(stack);
    // Without a player the && stops before CheckPlayable, and the script gets false. Otherwise
    // only a result of exactly 13 counts as playable, so the check must not be turned into a plain
    // non-zero test.
    stack.PushBool(player && CheckPlayable(player, nullptr, true, true, true, nullptr, false) == 13);
    return 1;
}

// With no player given, nothing is played. The script gets no result in either case, so it cannot
// tell from this call whether the play went ahead.
int CObject::LuaPlayFreeFromAnywhere(IStack& stack)
{
    if (CPlayer* player = popOptionalPlayer(stack)) Play(player, true, true, true, nullptr);
    return 0;
}

} // namespace VOR
