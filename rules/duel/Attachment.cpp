// Attachments: whether an Aura, an Equipment or a Fortification may sit on an object or a player
// (an Aura's enchant restriction read from its spell's attach definition), the attach operations
// that set the parent link when it may, and the script methods that fill an object's working
// filter from a target definition.
#include "rules/duel/Object.h"

#include "engine/script/IStack.h"
#include "engine/script/LuaObjectRef.h"
#include "rules/cards/CardTypeSets.h"
#include "rules/duel/Ability.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Filter.h"
#include "rules/duel/Player.h"

namespace VOR {

namespace {

bool hasSubtype(const CObject& object, int32_t subtype)
{
    const CSubType* subtypes = object.GetCharacteristics().GetSubType();
    return subtypes && subtypes->HasType(subtype);
}

} // namespace

bool CObject::IsEquipment() const { return hasSubtype(*this, SUBTYPE_EQUIPMENT); }
bool CObject::IsFortification() const { return hasSubtype(*this, SUBTYPE_FORTIFICATION); }
bool CObject::IsAura() const { return hasSubtype(*this, SUBTYPE_AURA); }

bool CObject::CanBeAttachedTo(CObject* target, CPlayer* player)
{
    if (!target && !player) return false;
    if (target == this) return false;
    if (target && target->GetZone() != ZONE_BATTLEFIELD) return false;
    if (player && player->IsOutOfTheGame()) return false;
    const bool equipment = IsEquipment();
    const bool fortification = IsFortification();
    const bool aura = IsAura();
    if (!equipment && !fortification && !aura) return false;
    if (target) {
        if (equipment && !target->HasCardType(CARD_TYPE_CREATURE)) return false;
        if (fortification && !target->HasCardType(CARD_TYPE_LAND)) return false;
        PrepareAttachFilter(false);
        // The restriction's head and elements, without the targeting rules: enchanting is not
        // targeting.
        if (!m_attachFilter || !m_attachFilter->Test(target, nullptr, nullptr, nullptr, nullptr)) return false;
        if (target->IsProtectedFrom(this)) return false;
    }
    if (player) {
        if (aura) {
            PrepareAttachFilter(false);
            if (!m_attachFilter || !m_attachFilter->Test(nullptr, player, nullptr, nullptr, nullptr)) return false;
        } else if (!target) {
            // Equipment and Fortifications sit on permanents only.
            return false;
        }
        if (player->IsProtectedFrom(this)) return false;
    }
    return true;
}

namespace {

// The first spell ability among the current abilities that names an attach definition.
CAbility* findEnchantAbility(CObject& object)
{
    const CAbilityList* abilities = object.GetCharacteristics().GetAbilities();
    if (!abilities) return nullptr;
    for (const CAbilityEntry& entry : *abilities) {
        CAbility* ability = entry.ability ? object.ObtainAbility(entry.ability) : nullptr;
        if (ability && ability->GetKind() == ABILITY_SPELL && ability->GetOption(2) >= 0) return ability;
    }
    return nullptr;
}

} // namespace

void CObject::PrepareAttachFilter(bool reset)
{
    CFilter& working = GetFilter();
    if (reset) working.Clear();
    if (!m_attachFilter) m_attachFilter = std::make_unique<CFilter>(m_duel);
    CAbility* ability = findEnchantAbility(*this);
    if (!ability) {
        if (!IsAura() && m_attachFilterStamp != 0) {
            m_attachFilter->Clear();
            m_attachFilterStamp = 0;
            m_attachFilterController = nullptr;
        }
        return;
    }
    // The restriction is read for the player who controls the attachment ("enchant creature you
    // control"), so a change of control builds it again.
    CPlayer* controller = GetActingPlayer();
    if (m_attachFilterStamp != ability->GetDefinitionStamp() || m_attachFilterController != controller) {
        RunFilterFunctionAs(*ability, ability->GetOption(2), controller);
        m_attachFilter->Clear();
        m_attachFilter->CopyFrom(working);
        m_attachFilterStamp = ability->GetDefinitionStamp();
        m_attachFilterController = controller;
    } else if (reset) {
        working.CopyFrom(*m_attachFilter);
    }
}

CFilter* CObject::RunFilterFunction(const CAbility& ability, int32_t definition)
{
    return RunFilterFunctionAs(ability, definition, m_duel ? m_duel->GetEffectContext().controller : nullptr);
}

CFilter* CObject::RunFilterFunctionAs(const CAbility& ability, int32_t definition, CPlayer* player)
{
    const auto found = ability.GetTargetDefinitions().find(definition);
    if (found == ability.GetTargetDefinitions().end() || !found->second.HasScript()) return nullptr;
    // A chest nothing holds any more may already be another spell's.
    CDataChest* chest = m_duel ? m_duel->GetEffectContext().chest : nullptr;
    if (chest && chest->GetReferences() <= 0) chest = nullptr;
    ability.RunTargetDefinition(definition, this, player, chest);
    return &GetFilter();
}

void CObject::AttachWhenLegal(CObject* target)
{
    if (CanBeAttachedTo(target, nullptr)) AttachToObject(target, PARENT_ATTACHED);
}

void CObject::AttachToPlayerWhenLegal(CPlayer* player)
{
    if (CanBeAttachedTo(nullptr, player)) AttachToPlayerParent(player);
}

// ---- script methods ----------------------------------------------------------------------------

int CObject::LuaCanAttachTo(IStack& stack)
{
    CObject* target = qv_Lua_PopTableObjectOrNil<CObject>(stack);
    stack.PushBool(target && CanBeAttachedTo(target, nullptr));
    return 1;
}

int CObject::LuaAttach(IStack& stack)
{
    AttachWhenLegal(qv_Lua_PopTableObjectOrNil<CObject>(stack));
    return 0;
}

int CObject::LuaAttachToPlayer(IStack& stack)
{
    AttachToPlayerWhenLegal(qv_Lua_PopTableObjectOrNil<CPlayer>(stack));
    return 0;
}

int CObject::LuaLoadTargetDefinition(IStack& stack)
{
    int32_t definition = 0;
    if (stack.Size() >= 1) stack.PopS32(definition);
    // The definition is one of the ability whose script is running, which may belong to
    // another object than the one whose filter it fills.
    CFilter* filter = nullptr;
    if (m_duel) {
        const DuelEffectContext& running = m_duel->GetEffectContext();
        CObject* holder = running.object ? running.object : this;
        if (const CAbility* ability = running.ability ? holder->ObtainAbility(running.ability) : nullptr)
            filter = RunFilterFunction(*ability, definition);
    }
    CLuaClass<CFilter>::PushOrNil(stack, filter);
    return 1;
}

int CObject::LuaLoadTargetDefinitionFromDC(IStack& stack)
{
    CDataChest* chest = stack.Size() >= 1 ? qv_Lua_PopTableObjectOrNil<CDataChest>(stack) : nullptr;
    if (chest && chest->GetTargetDefinitionAbility() && chest->GetTargetDefinitionIndex() >= 0 && m_duel) {
        const DuelEffectContext& running = m_duel->GetEffectContext();
        chest->GetTargetDefinitionAbility()->RunTargetDefinition(chest->GetTargetDefinitionIndex(), this,
                                                                 running.controller, running.chest);
    }
    CLuaClass<CFilter>::PushOrNil(stack, &GetFilter());
    return 1;
}

} // namespace VOR
