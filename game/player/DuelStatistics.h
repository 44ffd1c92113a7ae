// Duel statistics: the rules' events of the main duel, its game-over steps and its team losses
// turned into the player slots' lifetime statistics, per-duel and per-turn counters, and awards.
//
// What a caller must know:
// - One instance serves one duel at a time: it is the duel's event notices (NoteStatisticsEvent,
//   the other notices go to the wrapped ones, if any) and the statistics half of its player data
//   (ResetDuelCounters, RecordDuelResultStats, RecordTeamLoss).
// - Events are taken in the order the trigger store fires them; only real events count.
// - A duel player is matched to a player slot by its local controller index (0-7, Slots);
//   a player without one, or an empty slot, changes nothing.
// - Awards go through Awards:: and pass its gates: while a tutorial runs the statistics count
//   and no award is given.
// - Seat = 2 x team index + position within the team, both from the player's network id.
#pragma once

#include "rules/duel/DuelServices.h"

#include <array>
#include <cstdint>
#include <functional>

struct Player;

class CDuelStatistics : public VOR::IEventNotices {
public:
    struct PlayingMatch {
        int32_t campaign = 0;
        int32_t match = 0;
        int32_t type = 0; // 1 challenge, 12 mini duel, 13 sealed duel
        int32_t plane = 0;
        int32_t opponents = 0;
        int32_t allies = 0;
        bool sealedBoss = false;
    };
    struct Services {
        std::function<Player*(int32_t controllerIndex)> slot; // unset: no slots
        std::function<bool()> networkGame;                    // unset: a local game
        std::function<bool()> rankedNetworkGame;              // unset: not ranked
        std::function<bool()> challengeInProgress;            // unset: the playing match is a challenge
        // The campaign manager's playing match (false: none) and its rewards for a slot.
        std::function<bool(PlayingMatch&)> playingMatch;
        std::function<void(Player* slot)> applyMatchRewards;
        // Whether a network opponent's participant record carries option bit 0x20.
        std::function<bool(const VOR::CPlayer&)> opponentHasAvatar28;
    };
    struct SeatCounters {
        uint32_t damageTaken = 0;
        uint32_t combatLifeGain = 0;
        uint32_t combatDamageToPlayers = 0;
        uint32_t otherDamageToPlayers = 0;
        uint32_t creaturesKilled = 0;
        uint32_t subtype1003Entered = 0;
        uint32_t subtype1091Entered = 0;
        uint32_t creaturesEntered = 0;
        uint32_t sacrificesForced = 0;
    };
    struct TurnCounters {
        uint32_t otherDamageToPlayers = 0;
        uint32_t flaggedCombatDamageToPlayers = 0;
        uint32_t combatDamageToPlayers = 0;
        uint32_t combatDamageToCreatures = 0;
        uint32_t damageToPlayers = 0;
        uint32_t damageToCreatures = 0;
        uint32_t damageDealt = 0;
        uint32_t lifeGained = 0;
        uint32_t spellsPlayed = 0;
    };
    static constexpr int32_t SEATS = 4;

    explicit CDuelStatistics(Services services, VOR::IEventNotices* inner = nullptr);

    // IEventNotices: statistics here, the rest passed on.
    void NoteStatisticsEvent(VOR::CDuel& duel, bool real, const VOR::DuelEvent& event) override;
    void ShowEventHint(VOR::CDuel& duel, int32_t event, VOR::CPlayer* player, VOR::CObject* object,
                       int32_t amount) override;
    void NoteSpecialEffectEvent(VOR::CDuel& duel, int32_t entry, int32_t event, VOR::CPlayer* player,
                                VOR::CObject* object, VOR::CObject* target, int32_t toZone) override;
    void NoteStackPopped(VOR::CDuel& duel, int32_t entry, bool real) override;
    // The idle pass: the first local human's team's creatures, their power, attachments and
    // counters.
    void NoteDuelIdle(VOR::CDuel& duel) override;

    void ResetDuelCounters(VOR::CPlayer& player);
    void FlushTurnStats(VOR::CPlayer& player);
    void RecordDuelResultStats(VOR::CDuel& duel, const VOR::CTeam* winner);
    void RecordTeamLoss(const VOR::CTeam& team);

    static int32_t SeatOf(const VOR::CPlayer& player);
    const SeatCounters& Seat(int32_t seat) const { return m_seats[size_t(seat & 3)]; }
    const TurnCounters& Turn(int32_t seat) const { return m_turns[size_t(seat & 3)]; }
    // The result statistic of a won duel of that many teams and variant; -1 when none counts.
    static int32_t ResultStatistic(int32_t teams, int32_t variant, bool network, bool ranked);

private:
    Player* slotOf(const VOR::CPlayer* player) const;
    Player* statisticsPlayer(const VOR::DuelEvent& event) const;
    void grow(Player* slot, int32_t index, int32_t amount) const;
    void countered(VOR::CDuel& duel);
    void survey(VOR::CDuel& duel, VOR::CObject& object, Player* slot);
    void damage(const VOR::DuelEvent& event, Player* slot);
    void checkDuelWon(VOR::CDuel& duel, VOR::CPlayer& player, Player& slot);

    Services m_services;
    VOR::IEventNotices* m_inner = nullptr;
    std::array<SeatCounters, SEATS> m_seats = {};
    std::array<TurnCounters, SEATS> m_turns = {};
};

// The player data services of a duel whose statistics the given instance keeps; everything
// else answers as the headless player data does.
class CStatisticsPlayerData : public VOR::CHeadlessPlayerData {
public:
    explicit CStatisticsPlayerData(CDuelStatistics& statistics) : m_statistics(statistics) {}
    void ClearDuelStatistics(VOR::CPlayer& player) override { m_statistics.ResetDuelCounters(player); }
    void NoteTeamLost(VOR::CTeam& team) override { m_statistics.RecordTeamLoss(team); }
    void RecordGameResult(VOR::CDuel& duel, const VOR::CTeam* winner) override
    {
        m_statistics.RecordDuelResultStats(duel, winner);
    }

private:
    CDuelStatistics& m_statistics;
};
