// CPlayerData: the rules' questions about the local players' profiles, answered from the player
// slots - whether a controller has a profile, its option flags and sort orders, the primary
// player's difficulty, the cards and lands the profile keeps for a deck. The challenge and result
// questions keep the headless answers until the campaign's challenge manager lands.
#pragma once

#include "rules/duel/DuelServices.h"

class CPlayerSlots;
class DeckRecord;
struct Player;

class CPlayerData : public VOR::CHeadlessPlayerData {
public:
    explicit CPlayerData(CPlayerSlots& slots) : m_slots(slots) {}

    // The difficulty byte of the primary player's options (user number 0), -1 without one.
    int32_t PrimaryDifficulty() const override;
    // Whether the slot the controller seat drives holds a profile.
    bool HasProfile(int32_t controllerIndex) const override;
    // Flags A as the word, "first_sort" and "second_sort".
    bool GetProfileOptions(int32_t controllerIndex, VOR::ProfileOptions& options) const override;

    // The deck with the cards of the profile's record for it (the current deck's record for a
    // deck of more than 100 cards); null when the profile keeps no record of it.
    std::shared_ptr<const VOR::CDeckDefinition> FindProfileDeck(int32_t controllerIndex,
                                                                const VOR::CDeckDefinition& deck) const override;
    // The record's land counts when the player set them by hand.
    bool GetProfileLandChoice(int32_t controllerIndex, const VOR::CDeckDefinition& deck,
                              std::array<int32_t, 5>& counts) const override;
    bool IsDeckHighlighted(int32_t controllerIndex, const VOR::CDeckDefinition& deck) const override;

private:
    const DeckRecord* SeatDeck(int32_t controllerIndex, const VOR::CDeckDefinition& deck) const;
    const Player* SeatPlayer(int32_t controllerIndex) const;

    CPlayerSlots& m_slots;
};
