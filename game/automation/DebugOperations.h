// The small duel operations by card name that the debug menu and the automation runner share:
// finding a player's first card of a name in a zone, tapping and untapping, counters by counter
// name, summoning sickness, moving a card or putting an object into a zone, and the land-type
// test of the scripts (plains 0, island 1, swamp 2, mountain 3, forest 4).
//
// What a caller must know:
// - Names compare with the card's key without regard to case ("forest" finds FOREST).
// - A battlefield search takes the objects the player controls (its owner when there is no
//   controller); the other zones are the player's own lists.
// - Every change goes through the rules' own operations, so it writes its undo records.
#pragma once

#include <cstdint>
#include <string>

namespace VOR {
class CDuel;
class CObject;
class CPlayer;
} // namespace VOR

namespace DebugOperations {

bool NameMatches(const VOR::CObject& object, const std::wstring& name);
// The basic land type of a land by its card (-1 for a land of no basic type or a non-land).
int32_t LandType(const VOR::CObject& object);
// The first object of the player in the zone with the name; with an empty name and a land type,
// the first land of that type. Null when none.
VOR::CObject* FindInZone(VOR::CPlayer& player, int32_t zone, const std::wstring& name, int32_t landType);
// Objects of the player in the zone with the name (every object with an empty name).
int32_t CountInZone(VOR::CPlayer& player, int32_t zone, const std::wstring& name);

// The first battlefield land of the type (-1 any) whose tapped state differs is set to it.
bool SetLandTapped(VOR::CPlayer& player, int32_t landType, bool tapped);
void TapAllLands(VOR::CPlayer& player);
// Every untapped battlefield card of the player is tapped.
void TapAllPermanents(VOR::CPlayer& player);
// Every creature of the player on the battlefield loses summoning sickness; how many there were.
int32_t ClearAllSummoningSickness(VOR::CPlayer& player);
// The first battlefield card with the name whose tapped state differs is set to it.
bool SetTapped(VOR::CPlayer& player, const std::wstring& name, bool tapped);
// The first battlefield card with the name, when it is a creature, loses summoning sickness.
bool ClearSummoningSickness(VOR::CPlayer& player, const std::wstring& name);
// amount counters of the named kind ("+1/+1", "-1/-1", "charge", "quest") on the first
// battlefield card with the name; a negative amount removes. False for another kind or no card.
bool ChangeCounters(VOR::CPlayer& player, const std::wstring& name, const std::wstring& counter, int32_t amount);
// The first card with the name in the hand (unless skipped), else on the battlefield, moves to
// the zone; the state-based actions run.
bool MoveCardToZone(VOR::CPlayer& player, const std::wstring& name, int32_t zone, bool skipHand);
// Zone code 2 exiles, 4 puts into the owner's graveyard, 1 plays an instant or sorcery for its
// owner, every other code (and 1 for any other card) moves the object to that zone of its owner;
// then the pending damage is dealt. False without an object.
bool PutObject(VOR::CDuel& duel, VOR::CObject* object, int32_t zone);
// The card of the definition named made for the player of the seat (0-3) as the token maker
// makes one (no deck card is used up) and put onto the battlefield under it (the duel's idle
// pass settles the move), free of summoning sickness. Null (nothing made) without such a player
// or card definition.
VOR::CObject* PlayNamedCard(VOR::CDuel& duel, int32_t seat, const std::wstring& name);
// Starts the object's first activated ability for the player; false when it has none or the
// activation is refused.
bool ActivateFirstAbility(VOR::CPlayer& player, VOR::CObject& object);
// The power an assertion reads: the toughness for a card that deals combat damage by it.
int32_t CombatPower(const VOR::CObject& object);
int32_t Toughness(const VOR::CObject& object);

} // namespace DebugOperations
