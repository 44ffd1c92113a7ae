// CPlayerData: the rules' questions about the local players' profiles, answered from the player
// slots - whether a controller has a profile, its option flags and sort orders, the primary
// player's difficulty. The deck, challenge and result questions keep the headless answers until
// the deck tables and the campaign land.
#pragma once

#include "rules/duel/DuelServices.h"

class CPlayerSlots;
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

private:
    const Player* SeatPlayer(int32_t controllerIndex) const;

    CPlayerSlots& m_slots;
};
