// CPlayerData: the rules' questions about the local players' profiles, answered from the player
// slots - whether a controller has a profile, its option flags and sort orders, the primary
// player's difficulty, the cards and lands the profile keeps for a deck, and the running
// challenge's settings (from the source the campaign's challenge manager installs). The duel's
// counters, team losses and result go to the duel statistics it is given.
#pragma once

#include "game/player/DuelStatistics.h"
#include "rules/duel/DuelServices.h"

#include <functional>
#include <optional>

class CPlayerSlots;
class DeckRecord;
struct Player;

// What the rules ask of a running challenge or encounter.
struct RunningChallenge {
    bool fromSavedDuel = false; // it starts from a saved duel: hands and history come from it
    bool fillDecks = false;
    int32_t stepLimit = -1;
    int32_t countedStep = 0;
};

class CPlayerData : public VOR::CHeadlessPlayerData {
public:
    // Nothing when no challenge runs.
    using ChallengeSource = std::function<std::optional<RunningChallenge>()>;
    void SetChallengeSource(ChallengeSource source) { m_challenge = std::move(source); }
    bool IsChallengeActive() const override { return Running().has_value(); }
    bool GetChallengeTurnLimit(int32_t& limit, int32_t& countingPhase) const override;
    bool ChallengeSetsUpHand() const override;
    bool ChallengeFillsTo60() const override;
    bool ChallengeKeepsHistory() const override;

    explicit CPlayerData(CPlayerSlots& slots) : m_slots(slots) {}

    // The duel statistics the duel's counters, team losses and result go to (null: none kept).
    void SetStatistics(CDuelStatistics* statistics) { m_statistics = statistics; }
    void ClearDuelStatistics(VOR::CPlayer& player) override
    {
        if (m_statistics) m_statistics->ResetDuelCounters(player);
    }
    void NoteTeamLost(VOR::CTeam& team) override
    {
        if (m_statistics) m_statistics->RecordTeamLoss(team);
    }
    void RecordGameResult(VOR::CDuel& duel, const VOR::CTeam* winner) override
    {
        if (m_statistics) m_statistics->RecordDuelResultStats(duel, winner);
    }
    // The loaded profile the controller seat (0-3) drives; null when none.
    Player* SeatSlot(int32_t controllerIndex) const { return const_cast<Player*>(SeatPlayer(controllerIndex)); }

    // The difficulty byte of the primary player's options (user number 0), -1 without one.
    int32_t PrimaryDifficulty() const override;
    // Whether the slot the controller seat drives holds a profile.
    bool HasProfile(int32_t controllerIndex) const override;
    // Flags A as the word, "first_sort" and "second_sort".
    bool GetProfileOptions(int32_t controllerIndex, VOR::ProfileOptions& options) const override;
    // What optionsWithoutProfile gives (false without it).
    bool GetOptionsWithoutProfile(uint32_t& word, uint32_t& chosen) const override
    {
        word = chosen = 0;
        return optionsWithoutProfile && optionsWithoutProfile(word, chosen);
    }
    // The option bits the person chose without a profile and which they chose (the options
    // screens keep them beside the display settings).
    std::function<bool(uint32_t& word, uint32_t& chosen)> optionsWithoutProfile;

    // The deck with the cards of the profile's record for it (the current deck's record for a
    // deck of more than 100 cards); null when the profile keeps no record of it.
    std::shared_ptr<const VOR::CDeckDefinition> FindProfileDeck(int32_t controllerIndex,
                                                                const VOR::CDeckDefinition& deck) const override;
    // The record's land counts when the player set them by hand.
    bool GetProfileLandChoice(int32_t controllerIndex, const VOR::CDeckDefinition& deck,
                              std::array<int32_t, 5>& counts) const override;
    // The record's land counts, manual flag and flags word.
    bool GetProfileDeckLands(int32_t controllerIndex, const VOR::CDeckDefinition& deck,
                             VOR::DeckLandChoice& lands) const override;
    bool IsDeckHighlighted(int32_t controllerIndex, const VOR::CDeckDefinition& deck) const override;
    // The sum of the slot's statistics 1 to 21.
    int32_t ProfileCounterTotal(int32_t controllerIndex) const override;

private:
    const DeckRecord* SeatDeck(int32_t controllerIndex, const VOR::CDeckDefinition& deck) const;
    const Player* SeatPlayer(int32_t controllerIndex) const;

    std::optional<RunningChallenge> Running() const { return m_challenge ? m_challenge() : std::nullopt; }

    CPlayerSlots& m_slots;
    ChallengeSource m_challenge;
    CDuelStatistics* m_statistics = nullptr;
};
