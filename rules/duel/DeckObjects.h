// A player's deck in a duel: the deck definition and the duel objects made from it. Each main
// card becomes an object in its owner's library (planes and phenomena in the plane deck), each
// unlockable card an object in no zone; listed cards only have their card specs loaded.
//
// What a caller must know:
// - The record owns its objects (newest first) and withdraws them from their duel's object map
//   when it is released or destroyed, so it must not outlive the duel.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace VOR {

class CDeckDefinition;
class CObject;
class CPlayer;

struct DeckObjects {
    std::shared_ptr<CDeckDefinition> deck;
    std::vector<std::unique_ptr<CObject>> objects;
    DeckObjects();
    ~DeckObjects();
    DeckObjects(const DeckObjects&) = delete;
    DeckObjects& operator=(const DeckObjects&) = delete;

    // Makes the objects of source for player (registered with the player's duel) and returns
    // how many were made. Cards the data loader does not know are passed over.
    int32_t CreateForPlayer(const CDeckDefinition& source, CPlayer& player);
    // Destroys every object (withdrawing it from its duel's object map first).
    void Release();
};

} // namespace VOR
