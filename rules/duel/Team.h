// VOR::CTeam: one side of a duel - one or more players who win or lose together. In the
// two-headed game the players share one life total and one poison count kept on the team; in the
// other game types each player keeps its own and the team forwards changes to them and reports
// sums. A team records its finishing place when it wins or loses and writes an undo record for
// every change. Script class "__Team".
//
// What a caller must know:
// - The duel creates its teams when it is built (CDuel::Create) and owns them; a team owns its
//   players (AddPlayer takes them over) and deletes them with itself.
// - Life is kept within -9999..9999. Every life and poison change may be stopped by its consider
//   event (the duel's event sink); it then returns the unchanged total. A team that does not
//   share life changes its players' own totals through CPlayer (which keeps their events and
//   records) and reports sums.
// - Players are read through CPlayer: team, kind, out-of-game and active flags, life, poison, and
//   the characteristics slots that forbid losing (PLAYER_CANT_LOSE) and winning (PLAYER_NO_TEAM_WIN).
// - A team may be made without a duel (tools, tests): it then fires no events, writes no records
//   and plays no sounds.
#pragma once

#include "engine/script/LuaClass.h"
#include "engine/system/Memory.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class IStack;

namespace VOR {

class CDuel;
class CPlayer;

class CTeam : public QV::ClearMemory, public CLuaClass<CTeam> {
public:
    static constexpr int32_t MAX_LIFE = 9999;
    static constexpr int32_t MIN_LIFE = -9999;

    // Sets the life to startingLife as a direct, quiet set.
    CTeam(CDuel* duel, std::wstring name, int32_t startingLife, int32_t uniqueId, bool sharesLife);
    ~CTeam() override;
    CTeam(const CTeam&) = delete;
    CTeam& operator=(const CTeam&) = delete;

    // ---- players -------------------------------------------------------------------------------
    // Takes the player over, sets its team and appends it to the team's chain.
    CPlayer* AddPlayer(std::unique_ptr<CPlayer> player);
    void RecomputePlayerKinds();
    size_t GetPlayerCount() const { return m_players.size(); }
    CPlayer* GetPlayerAt(int32_t index) const; // null outside 0..count-1
    CPlayer* GetFirstPlayer() const { return m_players.empty() ? nullptr : m_players.front(); }
    CPlayer* GetLocalHumanPlayer() const;
    // The first player whose active flag is set, else the first player; null for an empty team.
    CPlayer* GetActivePlayer() const;
    const std::vector<CPlayer*>& GetPlayers() const { return m_players; }

    // ---- life and poison -----------------------------------------------------------------------
    int32_t GetLifeTotal() const;
    int32_t GetPoisonCounters() const;
    int32_t SetLifeTotal(int32_t life, bool direct, CPlayer* source = nullptr, bool quiet = false,
                         bool fifth = false);
    int32_t GainLife(int32_t amount, CPlayer* source = nullptr);
    int32_t LoseLife(int32_t amount, CPlayer* source = nullptr);
    int32_t SetPoisonCounters(int32_t count);
    int32_t AddPoisonCounters(int32_t amount);
    // Replay setters: store the shared values without events or records.
    void RestoreSharedLife(int32_t life) { m_sharedLife = life; }
    void RestoreSharedPoison(int32_t count) { m_sharedPoison = count; }
    int32_t GetSharedLife() const { return m_sharedLife; }
    int32_t GetSharedPoison() const { return m_sharedPoison; }

    // ---- winning and losing --------------------------------------------------------------------
    bool WinGame();
    bool LoseGame();
    void MarkWon();
    void Eliminate();
    bool CheckLost();
    void Reset();
    // The team's idle work, once per duel update: after an elimination, once nothing holds the
    // duel, the players' cards leave the game (unless the game is over, so the end stays shown).
    void Update();
    // Every object the team's players own leaves the game.
    void RemovePlayersObjects();
    void ClearWon() { m_won = false; }
    // The automation harness's byte: cleared when its endless games cancel an end.
    bool IsAutomationFlagSet() const { return m_automationFlag; }
    void SetAutomationFlag(bool on) { m_automationFlag = on; }
    void ClearAutomationFlag() { m_automationFlag = false; }
    void ClearEliminated() { m_eliminated = false; }

    // ---- combat suggestions ----------------------------------------------------------------------
    // For a team whose attacks (blocks) a local human decides, in the main duel's declare-attackers
    // (declare-blockers) step: the computer opponent's searches find the best declaration, which
    // the presentation is given to show, and tell whether the current declaration may stand.
    // True (and nothing shown) when there is nothing to suggest.
    bool SuggestAttackers();
    bool SuggestBlockers();
    // The same, saying whether a search answered: false without the searches or with nothing to
    // suggest (stands untouched), so the caller can apply its own check.
    bool RunCombatSuggestion(bool attacks, bool& stands);

    // ---- queries -------------------------------------------------------------------------------
    CTeam* GetNeighbourTeam(bool previous) const;
    CTeam* GetNextTeamWrapped() const;
    CTeam* GetPreviousTeamWrapped() const;
    bool IsLastTeamStanding() const;
    bool HasWon() const { return m_won || IsLastTeamStanding(); }
    bool IsOnlyPlayerLeft(const CPlayer* player) const;
    bool IsActive() const;
    const std::wstring& GetDisplayName() const;

    // ---- accessors -----------------------------------------------------------------------------
    int32_t GetUniqueId() const { return m_uniqueId; }
    int32_t GetIndex() const { return m_uniqueId - 1; }
    bool HasLocalHuman() const { return m_hasLocalHuman; }
    bool HasComputer() const { return m_hasComputer; }
    bool HasRemoteHuman() const { return m_hasRemoteHuman; }
    bool SharesLife() const { return m_sharesLife; }
    bool IsEliminated() const { return m_eliminated; }
    bool IsWon() const { return m_won; }
    bool IsMarked() const { return m_lossShown; }
    void SetMarked() { m_lossShown = true; }
    bool HasEliminationFollowUp() const { return m_followUp; }
    int32_t GetStartingLife() const { return m_startingLife; }
    int32_t GetFinishingPlace() const { return m_place; }
    void SetFinishingPlace(int32_t place) { m_place = place; }
    int32_t GetLossActionCount() const { return m_lossActionCount; }
    // Words of the team that no rule reads, kept for the callers that set them (the front end's
    // team records): a signed word (-1 at construction) and two floats (0).
    void SetStoredWord(int32_t value) { m_stored.word = value; }
    int32_t GetStoredWord() const { return m_stored.word; }
    void SetStoredFloats(float first, float second) { m_stored.floats = {first, second}; }
    const std::array<float, 2>& GetStoredFloats() const { return m_stored.floats; }
    // What the latest position evaluation made of the team: its total and its weight (the
    // material of its permanents and hand cards, never below 0).
    void SetEvaluation(float total, float weight)
    {
        m_evaluationTotal = total;
        m_evaluationWeight = weight;
    }
    float GetEvaluationTotal() const { return m_evaluationTotal; }
    float GetEvaluationWeight() const { return m_evaluationWeight; }
    CDuel* GetDuel() const { return m_duel; }
    const std::wstring& GetName() const { return m_name; }
    CTeam* GetNextTeam() const { return m_next; }
    CTeam* GetPreviousTeam() const { return m_previous; }
    void LinkNeighbours(CTeam* previous, CTeam* next)
    {
        m_previous = previous;
        m_next = next;
    }
    void SetNextTeam(CTeam* next) { m_next = next; }

    // ---- script class "__Team" -----------------------------------------------------------------
    static const char* LuaClassName() { return "__Team"; }
    static const LuaMethodEntry<CTeam>* LuaMethods();
    int LuaGetUniqueID(IStack& stack);
    int LuaTakeExtraTurn(IStack& stack);
    int LuaGetNumberOfPlayers(IStack& stack);
    int LuaGetNthPlayer(IStack& stack);
    int LuaIsSharedLifeTotal(IStack& stack);

private:
    bool considerForEachPlayer(int32_t event, int32_t* amount);
    void fireForEachPlayer(int32_t event, int32_t* amount);
    bool isMainDuel() const;
    bool isReplaying() const;
    bool isPresentationBusy() const;
    int32_t forEachPlayerInGame(const std::function<int32_t(CPlayer&)>& change);

    CTeam* m_next = nullptr;
    CTeam* m_previous = nullptr;
    bool m_followUp = false;
    int32_t m_startingLife = 0;
    CDuel* m_duel = nullptr;
    float m_evaluationTotal = 0.0f;
    float m_evaluationWeight = 0.0f;
    std::vector<CPlayer*> m_players; // owned
    int32_t m_sharedLife = 0;
    int32_t m_sharedPoison = 0;
    std::wstring m_name;
    bool m_hasLocalHuman = false;
    bool m_hasComputer = false;
    bool m_hasRemoteHuman = false;
    bool m_sharesLife = false;
    int32_t m_uniqueId = 0;
    bool m_lossShown = false;
    bool m_eliminated = false;
    bool m_won = false;
    int32_t m_place = -1;
    int32_t m_lossActionCount = -1;
    struct StoredWords {
        int32_t word = -1;
        std::array<float, 2> floats = {};
    } m_stored;
    bool m_automationFlag = false;
};

} // namespace VOR
