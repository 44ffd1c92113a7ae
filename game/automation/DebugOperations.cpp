/*
 * Finds a player's cards by name or land type and changes them through the operations of the
 * duel's own objects. The searches go through zoneObjects, which copies a zone's list in its
 * order, so "first" means first in that order. Functions that move a card end by letting the duel
 * settle, through state-based actions, damage events or the idle pass. Nothing is remembered
 * between calls; the tables here are constant.
 */
#include "game/automation/DebugOperations.h"

#include "rules/cards/CardCharacteristics.h"
#include "rules/cards/CardSpec.h"
#include "rules/cards/CardTypeSets.h"
#include "rules/duel/Ability.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/StateBasedActions.h"

#include <cwctype>

namespace {

using VOR::CObject;
using VOR::CPlayer;

// Called as useToughness() in CombatPower to give the characteristic it tests for.
const VOR::CCharacteristicRef useToughness("CHARACTERISTIC_USE_TOUGHNESS_FOR_COMBAT_DAMAGE");

// Equal sizes are required first, which keeps the index within b. Letters are then compared one by
// one in lower case by the C locale's rules.
bool equalNoCase(const std::wstring& a, const std::wstring& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towlower(wint_t(a[i])) != std::towlower(wint_t(b[i]))) return false;
    return true;
}

// An object without a controller counts as its owner's. Players are compared by address, so the
// caller must pass the duel's own player object, not a copy.
bool controlledBy(const CObject& object, const CPlayer& player)
{
    const CPlayer* controller = object.GetController();
    return (controller ? controller : object.GetOwner()) == &player;
}

// The objects of a zone that belong to the player: the battlefield by control, the rest by list.
std::vector<CObject*> zoneObjects(CPlayer& player, int32_t zone)
{
    // A copy of the pointers, so callers can tap or move objects while walking it even if the
    // zone's own list changes.
    std::vector<CObject*> out;
    // The duel holds these three zones as one list for all players, so exile and the ceased zone
    // are also filtered by controller. Other zones are asked of the player directly.
    if (zone == VOR::ZONE_BATTLEFIELD || zone == VOR::ZONE_EXILE || zone == VOR::ZONE_CEASED) {
        VOR::CDuel* duel = player.GetDuel();
        const std::vector<CObject*>* list = duel ? duel->GetDuelZone(VOR::ZoneNumber(zone)) : nullptr;
        // No duel or no list gives an empty result, which callers see as no matching card.
        if (!list) return out;
        for (CObject* object : *list)
            if (controlledBy(*object, player)) out.push_back(object);
        return out;
    }
    if (const VOR::ObjectVector* list = player.GetZoneList(VOR::ZoneNumber(zone))) out = *list;
    return out;
}

// Land type -1 turns the land search off, so an empty name finds nothing here.
CObject* firstOnBattlefield(CPlayer& player, const std::wstring& name)
{
    return DebugOperations::FindInZone(player, VOR::ZONE_BATTLEFIELD, name, -1);
}

} // namespace

namespace DebugOperations {

// Either the card's key or its file name may match. An empty name or an object without a spec
// matches nothing, which leaves FindInZone and CountInZone free to give the empty name a meaning
// of their own.
bool NameMatches(const CObject& object, const std::wstring& name)
{
    const VOR::CCardSpec* spec = object.GetSpec();
    return spec && !name.empty() && (equalNoCase(spec->GetKey(), name) || equalNoCase(spec->GetFileName(), name));
}

int32_t LandType(const CObject& object)
{
    if (!object.HasCardType(VOR::CARD_TYPE_LAND)) return -1;
    // The position in this table is the land type returned, so the order must stay: SWAMP stands
    // at index 2 and gives 2.
    static const wchar_t* const basics[] = {L"PLAINS", L"ISLAND", L"SWAMP", L"MOUNTAIN", L"FOREST"};
    for (int32_t k = 0; k < 5; ++k)
        if (NameMatches(object, basics[k])) return k;
    return -1;
}

CObject* FindInZone(CPlayer& player, int32_t zone, const std::wstring& name, int32_t landType)
{
    for (CObject* object : zoneObjects(player, zone)) {
        if (NameMatches(*object, name)) return object;
        // The land type counts only with an empty name: an empty name with 3 finds the first
        // MOUNTAIN, while "forest" with 3 ignores the 3. The test against -1 is needed because
        // LandType gives -1 for non-lands, which would otherwise match a search for no type.
        if (name.empty() && landType != -1 && LandType(*object) == landType) return object;
    }
    return nullptr;
}

int32_t CountInZone(CPlayer& player, int32_t zone, const std::wstring& name)
{
    int32_t count = 0;
    for (CObject* object : zoneObjects(player, zone))
        if (name.empty() || NameMatches(*object, name)) ++count;
    return count;
}

bool SetLandTapped(CPlayer& player, int32_t landType, bool tapped)
{
    for (CObject* object : zoneObjects(player, VOR::ZONE_BATTLEFIELD)) {
        // Lands already in the wanted state are passed over, so repeated calls work through the
        // lands one at a time: with two untapped forests, two calls for type 4 tap both and a
        // third returns false.
        if (!object->HasCardType(VOR::CARD_TYPE_LAND) || object->IsTapped() == tapped) continue;
        if (landType != -1 && LandType(*object) != landType) continue;
        if (tapped) object->Tap();
        else object->Untap();
        return true;
    }
    return false;
}

void TapAllLands(CPlayer& player)
{
    for (CObject* object : zoneObjects(player, VOR::ZONE_BATTLEFIELD))
        if (object->HasCardType(VOR::CARD_TYPE_LAND) && !object->IsTapped()) object->Tap();
}

void TapAllPermanents(CPlayer& player)
{
    for (CObject* object : zoneObjects(player, VOR::ZONE_BATTLEFIELD))
        if (!object->IsTapped()) object->Tap();
}

int32_t ClearAllSummoningSickness(CPlayer& player)
{
    int32_t cleared = 0;
    for (CObject* object : zoneObjects(player, VOR::ZONE_BATTLEFIELD)) {
        if (!object->HasCardType(VOR::CARD_TYPE_CREATURE)) continue;
        object->ClearSummoningSickness();
        // Counts each creature handled, whether or not it had summoning sickness.
        ++cleared;
    }
    return cleared;
}

bool SetTapped(CPlayer& player, const std::wstring& name, bool tapped)
{
    for (CObject* object : zoneObjects(player, VOR::ZONE_BATTLEFIELD)) {
        if (!NameMatches(*object, name) || object->IsTapped() == tapped) continue;
        // Sets the status itself, where SetLandTapped goes through Tap and Untap.
        object->SetStatus(VOR::STATUS_TAPPED, tapped);
        return true;
    }
    return false;
}

bool ClearSummoningSickness(CPlayer& player, const std::wstring& name)
{
    CObject* object = firstOnBattlefield(player, name);
    if (!object || !object->HasCardType(VOR::CARD_TYPE_CREATURE)) return false;
    object->ClearSummoningSickness();
    return true;
}

bool ChangeCounters(CPlayer& player, const std::wstring& name, const std::wstring& counter, int32_t amount)
{
    static const wchar_t* const kinds[] = {L"+1/+1", L"-1/-1", L"charge", L"quest"};
    bool known = false;
    // The name is checked against the four kinds before it reaches Register, so a misspelt kind is
    // refused and not passed on as a counter type.
    for (const wchar_t* kind : kinds) known = known || equalNoCase(counter, kind);
    CObject* object = firstOnBattlefield(player, name);
    VOR::CDuel* duel = player.GetDuel();
    if (!known || !object || !duel || amount == 0) return false;
    const int32_t type = int32_t(duel->GetCounterTypes().Register(counter));
    // The sign picks the operation and the amount is passed on as positive: -3 removes 3. Zero was
    // refused above.
    if (amount > 0) object->AddCounters(type, amount);
    else object->RemoveCounters(type, -amount);
    return true;
}

bool MoveCardToZone(CPlayer& player, const std::wstring& name, int32_t zone, bool skipHand)
{
    CObject* object = skipHand ? nullptr : FindInZone(player, VOR::ZONE_HAND, name, -1);
    if (!object) object = firstOnBattlefield(player, name);
    VOR::CDuel* duel = player.GetDuel();
    if (!object || !duel) return false;
    // The destination belongs to the owner, so a card the player merely controls goes to its
    // owner's zone.
    object->MoveToZone(VOR::ZoneNumber(zone), object->GetOwner(), -1, 0, false);
    duel->GetStateBasedActions().Process();
    return true;
}

CObject* PlayNamedCard(VOR::CDuel& duel, int32_t seat, const std::wstring& name)
{
    CPlayer* player = nullptr;
    for (CPlayer* p : duel.GetPlayers())
        if (p && p->GetSeatIndex() == seat) player = p;
    if (!player || name.empty()) return nullptr;
    CObject* object = duel.CreateObjectFromSpecName(name.c_str(), player);
    if (!object) return nullptr;
    object->PutOntoBattlefield(player);
    // The move settles in the duel's idle pass.
    duel.ProcessIdle();
    // Checked only after the idle pass, since the move is not settled before it. A card that ended
    // up elsewhere is not handed to the caller.
    if (object->GetZone() != VOR::ZONE_BATTLEFIELD) return nullptr;
    object->ClearSummoningSickness();
    return object;
}

bool PutObject(VOR::CDuel& duel, CObject* object, int32_t zone)
{
    if (!object) return false;
    if (zone == VOR::ZONE_EXILE) {
        object->Exile();
    } else if (zone == VOR::ZONE_GRAVEYARD) {
        object->PutInGraveyard();
    } else if (zone == VOR::ZONE_BATTLEFIELD &&
               (object->HasCardType(VOR::CARD_TYPE_INSTANT) || object->HasCardType(VOR::CARD_TYPE_SORCERY))) {
        // Instants and sorceries must be caught before the plain battlefield case below, which
        // would put them there as if they were permanents.
        object->Play(object->GetOwner(), true, true, true, nullptr);
    } else if (zone == VOR::ZONE_BATTLEFIELD) {
        object->PutOntoBattlefield(object->GetOwner());
    } else {
        object->MoveToZone(VOR::ZoneNumber(zone), object->GetOwner(), -1, 0, false);
    }
    // Runs after every branch, whichever zone was chosen.
    duel.GetStateBasedActions().ResolveDamageEvents(false);
    return true;
}

bool ActivateFirstAbility(CPlayer& player, CObject& object)
{
    // Empty entries are skipped. The first activated or utility ability decides the result: if its
    // activation is refused, later ones are not tried.
    for (const auto& ability : object.GetAbilitySet().GetOwn())
        if (ability && ability->IsActivatedOrUtility()) return ability->Activate(&player, nullptr, 1);
    return false;
}

int32_t CombatPower(const CObject& object)
{
    const VOR::CCardCharacteristics& c = object.GetCharacteristics();
    // A card with power 1 and toughness 4 gives 4 when it has the characteristic and 1 when it
    // does not.
    return c.HasCharacteristic(useToughness()) ? c.GetToughness() : c.GetPower();
}

int32_t Toughness(const CObject& object) { return object.GetCharacteristics().GetToughness(); }

} // namespace DebugOperations
