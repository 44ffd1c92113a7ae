// Attachments: whether an Aura, an Equipment or a Fortification may sit on an object or a player,
// and the attach operations that set the parent link when it may.
#include "rules/duel/Object.h"

#include "engine/script/IStack.h"
#include "engine/script/LuaObjectRef.h"
#include "rules/cards/CardTypeSets.h"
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
        // An aura's own enchant restriction comes from its spell's attach definition; until
        // those definitions run, an aura enchants any permanent and no player.
        if (target->IsProtectedFrom(this)) return false;
    }
    // Only an Aura whose enchant restriction accepts players goes on a player (those
    // restrictions are not read yet); Equipment and Fortifications never do.
    if (player) return false;
    return true;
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

} // namespace VOR
