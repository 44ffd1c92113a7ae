// Creating and releasing the objects of a player's deck.
#include "rules/duel/DeckObjects.h"

#include "rules/cards/CardTypeSets.h"
#include "rules/cards/DataLoader.h"
#include "rules/cards/Deck.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"

#include <algorithm>

namespace VOR {

DeckObjects::DeckObjects() = default;
DeckObjects::~DeckObjects() { Release(); }

// The destructor ends here too, and a second call finds an empty list and does nothing. The deck
// definition in the record is left as it is.
void DeckObjects::Release()
{
    for (std::unique_ptr<CObject>& object : objects) {
        // The key is withdrawn only while it still leads to this very object, so another object
        // entered under the same id keeps its entry.
        if (object && object->GetDuel() && object->GetDuel()->FindObjectByKey(static_cast<int32_t>(object->GetId())) == object.get())
            object->GetDuel()->UnregisterObject(static_cast<int32_t>(object->GetId()));
    }
    objects.clear();
}

// Repeated calls add to the objects already held. Without a data loader nothing is made and the
// result is 0.
int32_t DeckObjects::CreateForPlayer(const CDeckDefinition& source, CPlayer& player)
{
    CDataLoader* loader = CDataLoader::Instance();
    if (!loader) return 0;
    CDuel* duel = player.GetDuel();
    int32_t made = 0;
    auto makeObject = [&](const std::wstring& name, bool placeInZone) {
        CardNameMarkers markers = ParseCardNameMarkers(name);
        CardSpecPtr spec = loader->GetCard(markers.baseName, CARD_LOAD_FULL);
        if (!spec) return;
        auto object = std::make_unique<CObject>(duel, spec, &player, static_cast<ObjectId>(spec->GetOrreryNumber()),
                                                true, markers.variant, markers.foil);
        CObject* raw = object.get();
        raw->SetDeckLevel(markers.level);
        // The raw pointer stays good when the vector grows, since only the owning pointers move.
        objects.push_back(std::move(object));
        if (duel) duel->RegisterObject(static_cast<int32_t>(raw->GetId()), raw);
        ++made;
        // Unlockable cards stop here, already owned, registered and counted.
        if (!placeInZone) return;
        if (raw->HasCardType(CARD_TYPE_PLANE) || raw->HasCardType(CARD_TYPE_PHENOMENON))
            raw->MoveToZone(ZONE_PLANE_DECK, &player, -1, 0, false);
        else
            raw->MoveToZone(ZONE_LIBRARY, &player, -1, 0, false);
    };
    for (const auto& [number, entry] : source.GetMainCards()) {
        (void)number;
        makeObject(entry.name, true);
    }
    for (const DeckUnlockEntry& entry : source.GetUnlockableCards()) makeObject(entry.name, false);
    for (const auto& [number, entry] : source.GetListedCards()) {
        (void)number;
        // Loaded under the whole name, with no markers parsed, and not counted.
        loader->GetCard(entry.name, CARD_LOAD_FULL);
    }
    // The record keeps the newest object first; appending and turning the new part round once
    // keeps that order without moving every object for each one made.
    std::reverse(objects.end() - made, objects.end());
    // With B, A held and C, D made, the reversed tail gives B, A, D, C and this gives D, C, B, A.
    std::rotate(objects.begin(), objects.end() - made, objects.end());
    return made;
}

} // namespace VOR
