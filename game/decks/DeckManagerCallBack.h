// The deck screens' script object "DeckManager" (class "_CDeckManagerCallBack"): the menu scripts
// of deck choice, the deck editor, the sealed pool, booster opening and the lobby's deck column
// call its 129 methods with the colon form (HasManualLands is the lands screen's own). Each
// method pops its arguments, asks the deck manager, the current DeckRecord, the deck analysis or
// a player's options, and pushes its results.
//
// What a caller must know:
// - It keeps no state of its own: what a method changes lives in the deck manager, its current
//   record and the players' options. Publish puts it into a script state as "DeckManager";
//   destroying it forgets its proxy, so a script holding it afterwards gets the null-object error.
// - What lives outside the deck code comes through DeckScriptHooks: the card models (a card part
//   is the model of a card object), the decks' personas, the challenge list, the network lobby's
//   slots, the campaigns' matches and the large persona images. An unset hook answers "none".
// - Methods that need something missing (a current record, the seat-0 options, a slot's record)
//   answer their "none" values: 0, false, -1 (4294967295 as uint), an empty text or nil. Nothing
//   is read through a missing object.
#pragma once

#include "engine/script/LuaClass.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace VOR {
class CDeckDefinition;
} // namespace VOR

class DeckManager;
class UserOptions;
struct DeckCardObject;
struct DeckViewEntry;
class DeckRecord;
struct Player;

// The images and names of a deck's computer persona.
struct DeckPersona {
    std::wstring largeAvatar, mediumAvatar, smallAvatar, lockedAvatar, lobbyImage;
    std::wstring name;          // as stored
    std::wstring localisedName; // from the text tables
};

// Who holds a lobby slot of a network game.
struct DeckLobbySlot {
    enum Kind { EMPTY,
                PERSON,
                COMPUTER };
    Kind kind = EMPTY;
    int32_t localIndex = -1; // the player slot of a person on this machine (0-7)
};

// One match of a campaign as the sealed progression counts it.
struct DeckCampaignMatch {
    int32_t id = -1;
    int32_t plane = 0;
    bool sealedBossFight = false;
};

struct DeckScriptHooks {
    // Pushes the card model of a card object; false (nothing pushed) when it has none.
    std::function<bool(IStack&, const DeckCardObject&)> pushCardPart;
    // False when the deck has no persona.
    std::function<bool(const VOR::CDeckDefinition&, DeckPersona&)> persona;
    // The name of challenge record id (its position in the challenge list); false past the list.
    std::function<bool(int32_t id, std::string& name)> challengeName;
    // Lobby slot 1-4 of a running network game; EMPTY outside one.
    std::function<DeckLobbySlot(int32_t slot)> lobbySlot;
    std::function<Player*(int32_t userNumber)> playerByUserNumber;
    std::function<Player*(int32_t localIndex)> playerBySlot;
    // The matches of the campaign with this id in order; false when no campaign has it.
    std::function<bool(int32_t campaignId, std::vector<DeckCampaignMatch>& matches)> campaignMatches;
    std::function<void(int32_t mode)> preloadLargePersonaImages;
    std::function<void()> unloadLargePersonaImages;
};

class CDeckManagerCallBack : public CLuaClass<CDeckManagerCallBack> {
public:
    explicit CDeckManagerCallBack(DeckManager& manager);
    ~CDeckManagerCallBack();
    CDeckManagerCallBack(const CDeckManagerCallBack&) = delete;
    CDeckManagerCallBack& operator=(const CDeckManagerCallBack&) = delete;

    // The one instance, or null.
    static CDeckManagerCallBack* Instance();

    DeckScriptHooks hooks;

    void Publish(IStack& stack) { Register(stack, this); }
    static const char* LuaClassName() { return "_CDeckManagerCallBack"; }
    static const char* LuaGlobalName() { return "DeckManager"; }
    static const LuaMethodEntry<CDeckManagerCallBack>* LuaMethods();
    static size_t MethodCount();

    // ---- answers the methods share (tests use them too) -------------------------------------
    bool IsDeckUnlockedForSlot(int32_t slot, int32_t uid) const;
    bool IsDeckAvailable() const;
    std::wstring NumCardsUnlockedText(int32_t uid) const;
    // "%s" markers of the localised key filled in turn; markers left over stay.
    static std::wstring FillMarkers(const char* key, const std::vector<std::wstring>& values);
    // Won matches per hundred counted matches of a campaign for a sealed slot; 0 without a slot
    // record, a campaign of that id or a counted match.
    uint32_t SealedCampaignProgression(int32_t slot, int32_t campaignId) const;
    // Card index of entry n (1-based) of the booster opened last in the primary player's current
    // sealed slot; -1 when there is none.
    int32_t BoosterCardIndex(int32_t n) const;

    DeckManager& Manager() const { return m_manager; }

private:
    UserOptions* SeatZeroOptions() const;
    UserOptions* ActiveOptions() const;
    UserOptions* PrimaryOptions() const;
    DeckRecord* SlotRecord(int32_t slot) const;
    void BuildListWhenEmpty() const;
    std::shared_ptr<const VOR::CDeckDefinition> ListedDeck(int32_t uid) const;
    bool PushPart(IStack& stack, const DeckCardObject* card) const;
    int PushViewPart(IStack& stack, const std::vector<DeckViewEntry>& list, int32_t n) const;
    int PushFirstUnusedPart(IStack& stack, int32_t cardIndex) const;
    DeckCardObject* PopCardObject(IStack& stack) const;

    friend struct DeckScriptMethods; // the method bodies

    DeckManager& m_manager;
};
