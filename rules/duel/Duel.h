// VOR::CDuel: the duel - its teams and players, the duel-wide zone lists, the iterator pools, the
// undo buffer, a copy of the set-up record, the duel's random numbers and the services it asks of
// its neighbours. Every rules change happens on a duel. Script class "__ScriptSystem".
//
// What a caller must know:
// - Build one with CDuel::Create: it validates the set-up record, reads the general configuration
//   (starting life, opening hand, stack and undo sizes; 20 and 7 with a warning when missing),
//   creates the teams and players in seat order and prepares each seat's deck. A bad record, an
//   unknown deck or a computer seat without a computer opponent gives null and the reason.
// - The main duel is the one built without a search context; the first one built while no main
//   duel exists becomes MainDuel() until it is destroyed.
// - Walks of players, teams and lists come from fixed pools of 4 slots each: a fifth walk at once
//   gets null. Every walk begun is ended by its caller. Walking never allocates.
// - Random numbers advance only on the shell's rules threads (main and loader); elsewhere the
//   current state is used unchanged.
// - Players are kept in creation order (computer players first, then the others, each pass in
//   team and slot order). The seat table is indexed by global index 0..3.
// - A seat's deck is the record's definition (a private copy in a network game, or when a
//   challenge fills it to 60 cards) or a copy of the named deck; a local human with a profile
//   plays the cards and lands the profile saved for that deck (IPlayerDataServices).
// - A planar game builds its plane deck from "Q76_PLANE_DECK" for the starting team's first
//   player; without that deck the game has none.
#pragma once

#include "engine/script/LuaClass.h"
#include "engine/system/Memory.h"
#include "rules/cards/Deck.h"
#include "rules/duel/ChoiceEntry.h"
#include "rules/duel/CounterTypeRegistry.h"
#include "rules/duel/DeckObjects.h"
#include "rules/duel/DuelAIHandOver.h"
#include "rules/duel/DuelCharacteristics.h"
#include "rules/duel/DuelConfig.h"
#include "rules/duel/DuelPresentationPause.h"
#include "rules/duel/DuelRandom.h"
#include "rules/duel/DuelServices.h"
#include "rules/duel/LiveCount.h"
#include "rules/duel/ObjectKeyIndex.h"
#include "rules/duel/PersonaWeights.h"
#include "rules/duel/UndoBuffer.h"
#include "rules/duel/UndoInterrogation.h"
#include "rules/duel/ZoneChangeMarks.h"
#include "rules/duel/ZoneContainers.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class IStack;

namespace QV {
class CLua;
class CLuaScriptSource;
} // namespace QV

namespace VOR {

class CAbility;
struct PowerToughnessShortcut;
class CDataChest;
class CDataChestPool;
class ICardAbility;
class CCombat;
class CDeckDefinition;
class CQueryPool;
class CStack;
class CStateBasedActions;
class CTargetSorter;
class CTemporaryEffectList;
class CTurnStructure;
class CTriggerStore;
class IStackAbility;
class ISavedDuelHost;
class CByteReader;
class CObject;
class CPlayer;
class CTeam;
class CTokenGroup;
class CCardSpec;
using CardSpecPtr = std::shared_ptr<CCardSpec>;

// Answers a player's mulligan question: true takes a mulligan (the same type the players use).
using MulliganAnswerer = std::function<bool(CPlayer& player, int32_t mulligansTaken)>;

// What the card script running now works for; the duel's script methods read it. A run sets it
// and restores the outer one afterwards, so nested runs each see their own.
struct DuelEffectContext {
    CDataChest* chest = nullptr;
    CPlayer* controller = nullptr;
    CObject* object = nullptr;
    const ICardAbility* ability = nullptr;
    int32_t repetitions = 0;
    int32_t depth = 0; // chunk runs in progress
    // The condition flag of the action run in progress (null outside one): SetActionCondition.
    bool* conditionFlag = nullptr;
};

struct PlayerIterator {
    CDuel* duel = nullptr; // null: the slot is free
    CTeam* team = nullptr; // null: every player
    int32_t next = 0;      // position of the next player in the walk
    CPlayer* current = nullptr;
};

struct TeamIterator {
    CDuel* duel = nullptr;
    CTeam* current = nullptr;
    bool started = false;
};

struct ListIterator {
    CDuel* duel = nullptr;
    const std::vector<CObject*>* list = nullptr;
    size_t position = 0;
};

// The duel's 20 pre-built object slots (keys 0x40000000 + i): objects lent out for copies and
// last-known information without allocating during play.
class CObjectSlotPool {
public:
    static constexpr int32_t SLOTS = 20;
    CObjectSlotPool();
    ~CObjectSlotPool();
    CObjectSlotPool(const CObjectSlotPool&) = delete;
    CObjectSlotPool& operator=(const CObjectSlotPool&) = delete;

    // Builds the 20 objects and enters them in the duel's object map.
    void Create(CDuel& duel);
    bool IsReady() const { return m_ready; }
    // The first free slot from the rotating cursor (20 tries), or -1. Free: in the main duel the
    // slot object is not in use; in a search copy the slot's flag byte is clear.
    int32_t FindFree();
    // The slot object's in-use mark (the last-known-information store sets it); slots 0..19 only.
    void SetInUse(int32_t slot, bool inUse);
    bool IsInUse(int32_t slot) const;
    // Copies the object's state into slot i's object (0..19 only) and records it for undo with
    // the object and the zone it reports (its own zone unless given), so that a replay takes the
    // same snapshot; a search copy also sets the slot's flag byte.
    bool Use(int32_t slot, const CObject& object, int32_t sourceZone = -1);
    // Every snapshot a slot takes gets a new generation (0: none yet). A compartment names a
    // slot together with its generation, so one the history brings back after the slot was
    // taken again is told from the snapshot the slot holds now.
    uint32_t GetGeneration(int32_t slot) const;
    // The slot of one of the pool's objects, or -1.
    int32_t SlotOf(const CObject* object) const;
    // The replay of a slot's use: the snapshot taken again from the object as the history has it
    // there, with the recorded zone and generation.
    void ReplayUse(int32_t slot, const CObject& object, int32_t sourceZone, uint32_t generation);
    bool GetFlagByte(int32_t slot) const;
    void SetFlagByte(int32_t slot, bool on);
    // The flag bytes take the objects' in-use marks (after a roll-back).
    void SnapshotInUse();
    // Slot objects in use forget a parent that is going away.
    void DetachFrom(const CObject* parent);
    // The last-known-information store. The object leaves sourceZone: every compartment of a
    // logged chest (but the object's own chest) and of a waiting trigger's chest that names it
    // forgets it; a shielded one is pointed at a free slot holding the object as it was there.
    // A slot is kept while a chest names it and is free again once none does.
    void StoreDeparture(CObject& object, int32_t sourceZone);
    CObject* Get(int32_t slot) const; // null beyond 0..19
    void DestroyAll();

private:
    // The snapshot itself, under a new generation.
    void takeSnapshot(int32_t slot, const CObject& object, int32_t sourceZone);
    // The record of slot i's use and, in a search copy, its flag byte.
    void noteUse(int32_t slot, const CObject& object, int32_t sourceZone);

    CDuel* m_duel = nullptr;
    bool m_ready = false;
    std::array<std::unique_ptr<CObject>, SLOTS> m_objects;
    std::array<bool, SLOTS> m_inUse = {};
    std::array<bool, SLOTS> m_flagBytes = {};
    std::array<uint32_t, SLOTS> m_generations = {};
    uint32_t m_nextGeneration = 1;
    uint32_t m_cursor = 0;
};

class CDuel : public QV::ClearMemory, public CLuaClass<CDuel>, public LiveCount<CDuel> {
public:
    static constexpr int32_t PLAYER_ITERATORS = 4;
    static constexpr int32_t TEAM_ITERATORS = 4;
    static constexpr int32_t LIST_ITERATORS = 4;
    static constexpr int32_t ZONE_ITERATORS = 8;
    static constexpr int32_t OBJECT_SLOTS = 20;
    static constexpr int32_t OBJECT_SLOT_KEY = 0x40000000;
    // Polls of the computer opponent give up after this long.
    static constexpr int32_t AI_WAIT_TIMEOUT_MS = 5000;
    // A challenge that fills decks fills them to this many cards.
    static constexpr int32_t FULL_DECK_SIZE = 60;
    // The deck size of the limited deck mode.
    static constexpr int32_t LIMITED_DECK_SIZE = 40;
    static constexpr const wchar_t* PLANE_DECK_NAME = L"Q76_PLANE_DECK";

    // Validates and builds; null with the reason in error when the duel cannot be built.
    // searchContext is null for the main duel.
    static std::unique_ptr<CDuel> Create(const CDuelConfig& config, const DuelServices& services,
                                         std::string& error, void* searchContext = nullptr);
    ~CDuel() override;
    CDuel(const CDuel&) = delete;
    CDuel& operator=(const CDuel&) = delete;

    static CDuel* MainDuel();
    bool IsMainDuel() const { return m_searchContext == nullptr; }
    // The computer opponent's search this copy belongs to (null for the main duel).
    void* GetSearchContext() const { return m_searchContext; }

    // ---- state ---------------------------------------------------------------------------------
    bool IsConstructed() const { return m_constructed; }
    bool IsRunning() const { return m_running; }
    // A special action (a planar die roll) is being carried out: what answers its events sees a
    // duel that is not quiet. The scope marks one for its lifetime; scopes nest.
    bool IsSpecialActionUnderway() const { return m_specialActions > 0; }
    class SpecialActionScope {
    public:
        explicit SpecialActionScope(CDuel& duel) : m_duel(duel) { ++m_duel.m_specialActions; }
        ~SpecialActionScope() { --m_duel.m_specialActions; }
        SpecialActionScope(const SpecialActionScope&) = delete;
        SpecialActionScope& operator=(const SpecialActionScope&) = delete;

    private:
        CDuel& m_duel;
    };
    void SetRunning(bool on)
    {
        m_running = on;
        if (on) m_busy = 0;
    }
    // Sets the running flag once the computer opponent's workers are idle (time-out bounded).
    bool WaitUntilReady();
    void IncrementBusy() { ++m_busy; }
    void DecrementBusy()
    {
        if (m_busy > 0) --m_busy;
    }
    bool IsBusyCounting() const { return m_busy != 0; }
    // ---- update and idle processing (DuelUpdate.cpp) --------------------------------------------
    // Busy reasons, OR-ed into a mask by IsBusy.
    static constexpr uint64_t BUSY_QUERY = 0x80;
    static constexpr uint64_t BUSY_RESOLVING = 0x100;
    static constexpr uint64_t BUSY_TRIGGERS = 0x200;
    static constexpr uint64_t BUSY_DECISION = 0x400;
    static constexpr uint64_t BUSY_PAUSE = 0x80000;
    // Whether something is still pending: a query, (checkStack) an entry being resolved,
    // (checkTriggers) triggers waiting outside UNTAP, a presentation pause, a player's decision.
    // With a mask every reason found is OR-ed in; without one the first reason answers.
    bool IsBusy(bool checkStack, bool checkTriggers, uint64_t* mask = nullptr) const;
    bool IsBusyAny() const { return IsBusy(false, false); }
    bool IsBusyWithReasons(bool checkTriggers, uint64_t* mask) const { return IsBusy(true, checkTriggers, mask); }
    bool IsBusyOptionalTriggers(bool checkTriggers) const { return IsBusy(false, checkTriggers); }
    // One frame of a running duel: stack, turn structure, then every team and its players.
    // Returns the running flag.
    bool Update();
    // The idle pass (state-based actions in the outermost pass, game-over check); false when
    // the duel is not idle.
    bool ProcessIdle();
    int32_t GetIdleDepth() const { return m_idleDepth; }
    // Presentation pauses: 1 a pause of 3 s, 2 a coin toss of 4.5 s (game-clock seconds).
    static constexpr int32_t PAUSE_NONE = 0;
    static constexpr int32_t PAUSE_PLAIN = 1;
    static constexpr int32_t PAUSE_COIN_TOSS = 2;
    void StartPresentationPause(int32_t kind);
    bool UpdatePresentationPause();
    bool IsPresentationPauseRunning() const { return m_pause.kind != PAUSE_NONE; }
    void SetCoinTossResult(int32_t result) { m_pause.coinTossResult = result; }
    // Whether the duel-event effect plays when a plain pause ends (the effect switch).
    void SetPresentationPauseEffect(bool on) { m_pause.effect = on; }
    void CancelAllQueries();
    // Brings the duel to an undo position (a record count) and drops the records after it; open
    // queries and the top resolution are cancelled first. False when the duel is already there,
    // or when it could not move (not idle: try again on a later frame).
    bool UndoToPosition(int32_t position, bool putTriggers = false);

    // ---- the computer opponent's side (DuelAI.cpp) ---------------------------------------------
    // The difficulty value, and the row of the difficulty table it selects (2 in challenges,
    // network games and the game flows 12 and 14; the harness may choose its own).
    void SetAIDifficulty(int32_t difficulty);
    int32_t GetDifficultyRow() const { return m_difficultyRow; }
    // A search copy takes its main duel's difficulty and row as they are (the copy's own set-up
    // has the default difficulty, and the lowest one's timing rules read the difficulty itself).
    void SetDifficultyRow(int32_t row) { m_difficultyRow = row; }
    void SetDifficultyOfMainDuel(int32_t difficulty) { m_difficulty = difficulty; }
    // One team's own difficulty (its row too), which a tournament gives each computer team so
    // that two difficulties meet in one duel; -1 (the default): the duel's difficulty and row.
    // Every read about a team (its evaluation, its rows' fields, its answer time-out, the lowest
    // difficulty's timing rules) takes the team's own; reads that name no team take the duel's.
    static constexpr int32_t TEAM_DIFFICULTY_SLOTS = 4;
    void SetTeamDifficulty(int32_t teamIndex, int32_t difficulty);
    int32_t GetTeamDifficulty(int32_t teamIndex) const;
    int32_t GetDifficultyOf(const CTeam* team) const;
    int32_t GetDifficultyRowOf(const CTeam* team) const;
    // The difficulty-row field of the decision-time budget (a float the table can override).
    static constexpr int32_t DIFFICULTY_DECISION_TIME = 1;
    // Field f (0..8) of the duel's difficulty row; the fields 0, 2, 5, 6 and 8 read row 2 for a
    // player the opponent is playing for. Integers for 0 and 5, floats otherwise; 0 without a table.
    int32_t GetDifficultyRowInt(int32_t field, const CPlayer* player = nullptr) const;
    float GetDifficultyRowFloat(int32_t field, const CPlayer* player = nullptr) const;
    // The difficulty-row field of the seconds a computer answer to a question may take.
    static constexpr int32_t DIFFICULTY_ANSWER_TIME = 2;
    // The deck-level limit of the library's difficulty filter for a team: the first field (an
    // integer) of row 2 for a team with a local human, else of the team's row; false without a
    // difficulty table.
    static constexpr int32_t DIFFICULTY_LIBRARY_CARD_LIMIT = 0;
    bool GetLibraryCardLimit(const CTeam* team, int32_t& limit) const;
    // Those seconds for a player of the team: the fixed row's when the team has a local human
    // (the computer plays for a teammate there), else the duel's row; 0 without a table.
    float GetAnswerTimeout(const CTeam* team) const;
    // On the main duel with a computer opponent: it takes a fresh view of the players' decisions,
    // costs in progress and the stack (the side state its copies cannot replay).
    void RefreshComputerView();
    // A planar die roll on the main duel: the computer opponent starts its thinking again. While
    // a decision it handed over is being carried out the roll counts as that decision's action;
    // otherwise a decision it offered before the roll is stale and no longer waits.
    void NotePlanarRollForComputer();
    // Decision hand-over: the opponent offers (A), the main duel takes (B) and may revert it.
    void SetAIDecision(const CAIDecision* decision);
    bool IsAIDecisionDue() const;
    void TakeAIDecision();
    // A person's request for advice: unless some player of the main duel has a question open,
    // the computer opponent begins thinking of a hint (it decides whether hints are wanted).
    void IsAnyPlayerChoosing();
    // Reverts the taken decision: false when none was taken, or when the history could not be
    // rewound to where it was taken (the player is given back and the window restarted all the
    // same, the decision's effects kept).
    bool ApplyNetworkRewind();
    void RestartAI();
    // The main history became shorter: the computer opponent starts again from it.
    void NoteHistoryTruncated();
    void ReofferTakenDecision();
    float GetAIProgress(float& detail) const;
    void NoteCombatDeclarationChanged(CPlayer* player, CObject* object);
    int32_t GetSearchContextKey() const;
    // In the computer opponent's copy of a duel its search is told; the main duel does nothing.
    void NotePlayerAffected(CPlayer& player);
    void NotePlayerChanged(CPlayer& player);
    // Takes a fresh fingerprint of every object's characteristics and answers how many differ
    // from the ones taken last. With note set, in the computer opponent's copy of a duel, each
    // object that changed is told to its search (which notes it while its switches are on).
    int32_t RefreshObjectChecksums(bool note);
    void StopAI();
    void ShutDownAI();
    void SetAIDecisionAsked(bool asked) { m_aiHandOver.asked = asked; }
    void SetAIDecisionForced(bool forced) { m_aiHandOver.forced = forced; }
    bool IsAIDecisionReady() const { return m_aiHandOver.ready; }
    bool IsAIDecisionTaken() const { return m_aiHandOver.taken; }
    bool IsAIDecisionAsked() const { return m_aiHandOver.asked; }
    bool IsAIDecisionForced() const { return m_aiHandOver.forced; }
    const CAIDecision& GetOfferedAIDecision() const { return m_aiHandOver.offered; }
    const CAIDecision& GetTakenAIDecision() const { return m_aiHandOver.takenDecision; }
    int32_t GetTakenUndoPosition() const { return m_aiHandOver.takenUndoPosition; }
    // Seconds of thinking after which an offered, asked decision is taken.
    static constexpr float AI_DECISION_DUE_SECONDS = 10.0f;

    // ---- game over (DuelGameOver.cpp) ----------------------------------------------------------
    void CheckForGameOver();
    CTeam* GetSoleOpponentTeam(const CTeam* team) const;
    // Whether the player's loss would leave at most one team in the game.
    bool WouldLossEndGame(const CPlayer* player) const;
    bool HasWinningTeam() const;
    void PlayGameOverMusic(const CTeam* winner);
    // A team has won, or no more than one team is left in the game.
    bool IsGameOver() const;
    int32_t GetActionCount() const { return m_actionCount; }
    void SetActionCount(int32_t count) { m_actionCount = count; }
    // One more change the computer opponent has to look at (its decision timer restarts).
    void CountAction();
    int32_t GetDuelNumber() const { return m_duelNumber; }
    int32_t GetGameType() const { return m_gameType; }
    bool IsTwoHeaded() const { return m_gameType == GAME_TYPE_TWO_HEADED; }
    // Copies of the set-up record's header words that no rule reads (see CDuelConfig).
    int32_t GetSetupValueB() const { return m_setupValueB; }
    int32_t GetSetupValueC() const { return m_setupValueC; }
    const CDuelConfig& GetConfig() const { return m_config; }
    const DuelSettings& GetSettings() const { return m_settings; }
    const DuelServices& GetServices() const { return m_services; }
    // The application holds the duel (its hold flag), except in a network game and in the game
    // flow that runs duels on its own: the stack and the turn structure then wait.
    static constexpr int32_t GAME_FLOW_UNHELD = 7;
    bool IsHeldByShell() const;
    // Whether an operation a player started on this machine goes to the peers: on the main duel
    // of a network game while the game flow is playing it, not while the history is replayed,
    // and not when the operation itself came from the network or a card script.
    bool SendsToPeers(bool fromNetworkOrScript) const;
    // The local human's presentation is busy (an animation runs): its own, or any player's when
    // its team has more than one player. False without a local human.
    bool IsLocalPresentationBusy() const;
    // Whether the computer opponent made its context for this duel (it plays computer seats).
    bool HasAIContext() const { return m_hasAIContext; }
    // Whether the player's seat is computer-driven on some machine (its set-up slot is a computer
    // one: this machine's computer seat, or another peer's).
    bool IsComputerSeat(const CPlayer& player) const;
    IDuelEvents& Events() const { return *m_services.events; }
    // The duel's own trigger store; it is the event sink unless the services bring one.
    CTriggerStore& GetTriggerStore() const { return *m_triggers; }
    CUndoBuffer& GetUndoBuffer() { return m_undo; }
    // The duel's history query for card scripts (ClearInterrogationQuery clears and returns it).
    CUndoInterrogation& GetInterrogation() { return m_interrogation; }
    CCounterTypeRegistry& GetCounterTypes() { return m_counterTypes; }
    // The chest pools: scratch chests are never recorded, logged ones are part of the history.
    CDataChestPool& GetScratchChests() { return *m_scratchChests; }
    CDataChestPool& GetLoggedChests() { return *m_loggedChests; }
    bool IsDestroying() const { return m_destroying; }
    const CCounterTypeRegistry& GetCounterTypes() const { return m_counterTypes; }
    const CUndoBuffer& GetUndoBuffer() const { return m_undo; }
    CTeam* GetWinner() const { return m_winner; }
    void SetWinner(CTeam* team) { m_winner = team; }
    int32_t GetDifficulty() const { return m_difficulty; }
    QV::CLua* GetScriptState() const { return m_scriptState; }
    // A computer opponent's duel copy runs its card scripts in the state its worker claimed for
    // its own thread (the main duel claims its state when it is built); the scripts find the
    // duel in it from then on.
    void SetScriptState(QV::CLua* state, int32_t companion);
    int32_t GetScriptCompanion() const { return m_scriptCompanion; }
    int32_t GetLiveTokenCount() const { return m_liveTokens; }
    void SetLiveTokenCount(int32_t count) { m_liveTokens = count; }
    uint32_t NextFilterMark() { return ++m_filterMark; }
    // The tapped-permanents score each tap or hold adds; the computer opponent's persona sets it.
    float GetTapWeight() const { return m_tapWeight; }
    void SetTapWeight(float weight) { m_tapWeight = weight; }
    // The combat searches' simple modes, off unless a caller (a tool, the harness) sets them on
    // the main duel: the attack search then tries each group alone with one attacker, the block
    // search each blocker alone with each of its attackers. The searches of a copy read the main
    // duel's.
    bool IsSimpleAttackSearch() const { return m_simpleAttackSearch; }
    void SetSimpleAttackSearch(bool on) { m_simpleAttackSearch = on; }
    bool IsSimpleBlockSearch() const { return m_simpleBlockSearch; }
    void SetSimpleBlockSearch(bool on) { m_simpleBlockSearch = on; }

    // ---- the computer opponent's judgement (DuelEvaluation.cpp) -------------------------------
    // The weights the duel scores with: the persona bound to a computer player at set-up, or
    // none. Setting them sets the tap weight and rebuilds the life-score tables.
    const CPersonaWeights* GetScoreWeights() const { return m_scoreWeights; }
    void SetScoreWeights(const CPersonaWeights* weights);
    // The allied and enemy life-score tables of the score weights, and the winning threshold
    // (0.9 of the win score; 0 without weights).
    void BuildAILifeTables();
    const float (&GetAILifeTable(bool enemy) const)[LIFE_SCORE_TABLE_SIZE] { return m_aiLifeTables[enemy ? 1 : 0]; }
    float GetAIWinThreshold() const { return m_aiWinThreshold; }
    // The weights, perspective player and context value of the latest object scoring.
    void NoteScoreRequest(const CPersonaWeights* weights, CPlayer* player, int32_t context)
    {
        m_lastScore = {weights, player, context};
    }
    // The static evaluation of the position for the player's team with the weights: larger is
    // better for that team. Every team record receives its total and its weight; hand cards
    // have their custom score run afresh. 0 without weights.
    float EvaluatePosition(CPlayer* player, const CPersonaWeights* weights);
    // What the creatures on the battlefield threaten, for the player's team: the share of each
    // side's life the other side's creatures would take in its next attack (the active team's
    // creatures able to attack now while its attack is still to come, else every creature able to
    // attack) if every untapped creature that can block took one attacker (the largest first;
    // flyers only by flyers and creatures with reach),
    // ours against the other teams' (each other team by its own threat), and a bonus or a
    // penalty when that attack alone would be lethal. Larger is better for the player's team.
    float EvaluateBoardThreat(const CPlayer* player) const;
    // Its points: the weight of a whole life's share (capped at THREAT_SHARE_CAP lives) and of
    // an attack that alone would be lethal.
    static constexpr float THREAT_SHARE_WEIGHT = 150.0f;
    static constexpr float THREAT_LETHAL_WEIGHT = 200.0f;
    static constexpr float THREAT_SHARE_CAP = 1.5f;
    const CPersonaWeights* GetLastScoreWeights() const { return m_lastScore.weights; }
    CPlayer* GetLastScorePlayer() const { return m_lastScore.player; }
    int32_t GetLastScoreContext() const { return m_lastScore.context; }
    // The persona text of the last seated player that names one (empty when none does).
    const std::wstring& GetPersonaName() const { return m_persona; }
    // A planar game's plane deck: the deck it was built from and the player who holds it (null
    // in other games, and when the data has no plane deck).
    const std::shared_ptr<CDeckDefinition>& GetPlaneDeckSource() const { return m_planeDeckSource; }
    CPlayer* GetPlanarController() const { return m_planarController; }
    // Shuffles the plane deck with the duel's random numbers; the order is recorded with the
    // planar controller as its player. Nothing without a plane deck.
    void ShufflePlaneDeck();
    // The plane deck in this order (an undo or redo of its ordering); objects that are not in
    // the plane deck now are left where they are.
    void RestorePlaneDeckOrder(const std::vector<CObject*>& order);
    // ---- planes (DuelPlanes.cpp) ------------------------------------------------------------------
    // Whether the plane deck or the active plane holds a card.
    bool HasPlanes() const;
    // The plane deck's n-th card from the top (0 the top), and its bottom card; null when there is none.
    CObject* GetPlaneDeckCard(int32_t n) const;
    CObject* GetPlaneDeckBottom() const;
    CObject* GetActivePlane() const;
    // The plane deck binding moves from the current planar controller to the player (nothing
    // when it already holds it).
    void SetPlanarController(CPlayer* player);
    // Every plane card becomes the player's own, under its control (recorded for undo); the
    // planar controller itself changes only at the next turn's start.
    void GivePlanesTo(CPlayer* player);
    // The outcome of the last planar die roll (-1 before the first), shown while the die's pause
    // runs; a chaos outcome plays the duel effect when the pause ends.
    int32_t GetLastPlanarRoll() const { return m_lastPlanarRoll; }
    void NotePlanarRoll(int32_t outcome);
    uint32_t GetFilterMark() const { return m_filterMark; }

    // ---- what card scripts set on the duel ----------------------------------------------------
    // The duel's own data chest, taken from the logged pool on first use (null without one free).
    CDataChest* GetDuelDataChest();
    CDuelCharacteristics& GetCharacteristics() { return m_characteristics; }
    // A target script's answer: how many targets it asks for and who chooses them (null: the
    // usual chooser). The target code sets both before the script runs and reads them after.
    int32_t GetTargetCount() const { return m_targetCount; }
    void SetTargetCount(int32_t count) { m_targetCount = count; }
    CPlayer* GetTargetAnswerer() const { return m_targetAnswerer; }
    void SetTargetAnswerer(CPlayer* player) { m_targetAnswerer = player; }
    bool GetOnlyCreaturesCanBeEnchanted() const { return m_onlyCreaturesCanBeEnchanted; }
    void SetOnlyCreaturesCanBeEnchanted(bool on) { m_onlyCreaturesCanBeEnchanted = on; }
    // The planar die's blank-face override a card set: whether one is set, and its value.
    bool HasPlanarDieOverride() const { return m_planarDieOverride; }
    int32_t GetPlanarDieOverrideValue() const { return m_planarDieOverrideValue; }
    void SetPlanarDieOverride(int32_t value)
    {
        m_planarDieOverride = true;
        m_planarDieOverrideValue = value;
    }
    void ClearPlanarDieOverride() { m_planarDieOverride = false; }
    // The last text broadcast to every player (the menu system shows it in the duel).
    const std::wstring& GetBroadcastMessage() const { return m_broadcastMessage; }
    // The n-th player still in the game, counted from the active team's first player in turn
    // order; null when n is outside 0 .. players in the game - 1.
    CPlayer* GetNthPlayerInTurnOrder(int32_t n) const;

    // ---- the duel's parts ------------------------------------------------------------------------
    CTurnStructure& GetTurnStructure() const { return *m_turn; }
    CStack& GetStack() const { return *m_stack; }
    CQueryPool& GetQueryPool() const { return *m_queries; }
    CStateBasedActions& GetStateBasedActions() const { return *m_stateBased; }
    CCombat& GetCombat() const { return *m_combat; }
    // The collector of target hints card scripts fill for the coming target choice.
    CTargetSorter& GetTargetSorter() const { return *m_targetSorter; }
    CTemporaryEffectList& GetTemporaryEffects() const { return *m_temporaryEffects; }
    // The zone moves' per-duel state (ZoneStateOf).
    CDuelZoneState& GetZoneState() const { return *m_zoneState; }

    // ---- teams ---------------------------------------------------------------------------------
    int32_t GetTeamCount() const { return static_cast<int32_t>(m_teams.size()); }
    CTeam* GetTeamAt(int32_t index) const; // taken as 8-bit; null out of range
    CTeam* GetFirstTeam() const { return m_firstTeam; }
    CTeam* GetLastTeam() const { return m_lastTeam; }
    CTeam* FindTeamById(int32_t id) const;
    int32_t GetTeamsRemaining() const { return m_teamsRemaining; }
    void DecrementTeamsRemaining()
    {
        if (m_teamsRemaining > 0) --m_teamsRemaining;
    }
    // The team whose turn it is (the turn structure's).
    CTeam* GetActiveTeam() const;
    bool NoLocalTeam() const;

    // ---- players -------------------------------------------------------------------------------
    const std::vector<CPlayer*>& GetPlayers() const { return m_players; }
    CPlayer* GetFirstPlayer() const { return m_players.empty() ? nullptr : m_players.front(); }
    // The player after this one in creation order, wrapping to the first; null for a stranger.
    CPlayer* GetNextPlayerWrapped(const CPlayer* player) const;
    CPlayer* GetSeat(int32_t index) const; // null outside 0..3
    CPlayer* GetPlayerByIndex(int32_t index) const;
    CPlayer* FindPlayerByUniqueId(int32_t id) const;
    CPlayer* FindPlayerByNetworkIndex(int32_t controllerIndex) const;
    int32_t GetTotalPlayerCount() const;
    uint8_t CountPlayers(bool includeOut) const;
    CPlayer* GetNthPlayerInGame(int32_t n) const;
    void ResetPlayerNames();
    void MakePlayerNamesUnique();

    // ---- iterator pools ------------------------------------------------------------------------
    PlayerIterator* BeginPlayerIteration(CTeam* team = nullptr);
    CPlayer* NextIteratedPlayer(PlayerIterator* it);
    void EndPlayerIteration(PlayerIterator* it);
    TeamIterator* BeginTeamIteration();
    CTeam* NextIteratedTeam(TeamIterator* it);
    void EndTeamIteration(TeamIterator* it);
    ListIterator* BeginListIteration(const std::vector<CObject*>* list);
    CObject* NextListObject(ListIterator* it);
    void EndListIteration(ListIterator* it);
    int32_t CountFreePlayerIterators() const;
    // Zone walks (8 at once). With a list: that list. Without: the zone of every player (3, 4, 5
    // and 10 only), which also holds a player walk. Null when no slot or no walk is possible.
    CZoneIterator* BeginZoneIteration(ZoneNumber zone, const std::vector<CObject*>* list, CPlayer* player);
    // Zones 1, 2, 7, 8, 9, 11: the duel's list; 3, 4, 5, 10: across all players; else null.
    CZoneIterator* GetZoneList(ZoneNumber zone);
    // Zones of the duel ignore the player; 3, 4, 5: the player's list (every player's without
    // one); 10: the player's command zone (null without a player); the stack: null.
    CZoneIterator* BeginPlayerZoneIteration(ZoneNumber zone, CPlayer* player);
    CZoneIterator* BeginBattlefieldIteration() { return GetZoneList(ZONE_BATTLEFIELD); }
    CZoneIterator* BeginExileIteration() { return GetZoneList(ZONE_EXILE); }
    CZoneIterator* BeginCeasedIteration() { return GetZoneList(ZONE_CEASED); }
    CZoneIterator* BeginPlaneDeckIteration() { return GetZoneList(ZONE_PLANE_DECK); }
    CZoneIterator* BeginActivePlaneIteration() { return GetZoneList(ZONE_ACTIVE_PLANES); }
    CObject* NextZoneObject(CZoneIterator* it);
    // Steps to the next object the player controls (its owner when it has no controller).
    CObject* NextControlledObject(CZoneIterator* it, const CPlayer* player);
    void EndZoneIteration(CZoneIterator* it); // null allowed
    int32_t CountFreeZoneIterators() const;
    CObjectSlotPool& GetObjectSlots() { return m_objectSlots; }

    // ---- duel-wide zones and objects -----------------------------------------------------------
    // Zones 1, 2, 7, 8, 9 and 11 live in the duel; null for every other zone.
    std::vector<CObject*>* GetDuelZone(ZoneNumber zone);
    const std::vector<CObject*>* GetDuelZone(ZoneNumber zone) const;
    CObject* FindObjectByKey(int32_t key) const { return m_objectIndex.Find(key); }
    CObject* LookupObject(int32_t key) const { return FindObjectByKey(key); }
    void RegisterObject(int32_t key, CObject* object);
    void UnregisterObject(int32_t key);
    size_t GetObjectCount() const { return m_objects.size(); }
    CAbility* FindAbilityById(int32_t id) const;
    // The id the ability is registered under; -1 for null or an unregistered ability.
    int32_t FindAbilityId(const CAbility* ability) const;
    void RegisterAbility(int32_t id, CAbility* ability);
    // The id undo records name an ability by: its own, or for one without (a test's or a tool's
    // ability) a number below -1 that the duel gives it when it is first recorded and keeps.
    int32_t GetRecordedAbilityId(const void* ability, int32_t ownId);
    // The same for an ability going on the stack; one without an id of its own is registered
    // under the number given, so the records that name it find it again.
    int32_t GetRecordedStackAbilityId(const IStackAbility* ability);
    // Abilities that go on the stack, by their GetAbilityId and the object they were pushed for
    // (undo records name them by both). Every object of one card shares the ids of its abilities,
    // so an ability registered for one object never answers for another.
    void RegisterStackAbility(IStackAbility* ability, const CObject* object = nullptr);
    // The one registered for no object, else any registered under the id.
    IStackAbility* FindStackAbility(int32_t id) const;
    // The object's own ability of that id, else the one registered for that object, else one
    // registered for no object: a restored or replayed duel names the abilities of its objects
    // before any of them was pushed.
    IStackAbility* FindStackAbility(int32_t id, CObject* object) const;
    int32_t CountZoneObjects(ZoneNumber zone, const CPlayer* player) const;
    // A turn begins: every object on the battlefield, in a graveyard, a hand or on the stack
    // forgets its activations of the last turn.
    void ClearActivationTallies();

    // ---- choice list ---------------------------------------------------------------------------
    std::vector<ChoiceEntry>& GetChoices() { return m_choices; }
    const ChoiceEntry* FindChoiceEntry(const std::array<int32_t, 8>& question) const;
    // The position the removed entry had, or the list's size when nothing was removed.
    size_t RemoveChoiceEntry(const std::array<int32_t, 8>& question, bool exactOnly);

    // ---- zone-change marks ---------------------------------------------------------------------
    void MarkZoneChanged(ZoneNumber zone) { m_zoneMarks.Mark(zone); }
    bool IsZoneMarked(ZoneNumber zone) const { return m_zoneMarks.IsMarked(zone); }
    void GetMarkedZoneRange(int32_t& lowest, int32_t& highest) const { m_zoneMarks.GetRange(lowest, highest); }
    void ClearZoneMarks() { m_zoneMarks.Clear(); }

    // ---- random numbers ------------------------------------------------------------------------
    uint32_t NextRandom();
    int32_t RandomBetween(int32_t a, int32_t b);
    uint32_t GetRandomState() const { return m_random.GetState(); }
    void SetRandomState(uint32_t state) { m_random.SetState(state); }
    // The shell's calendar seconds xor the precise clock, or 1 when they are equal.
    uint32_t MakeSeed() const;

    // ---- start of a game -----------------------------------------------------------------------
    // Seeds (from the shell's clocks, or the host's seed in a network game), shuffles the
    // libraries and draws the opening hands. seed >= 0 fixes the seed (tests, replays).
    // With an answerer, human players take their opening hands through it (mulligans included);
    // computer players always ask the computer opponent.
    void StartGame(bool shuffle, bool draw, int64_t seed = -1, const MulliganAnswerer* answerer = nullptr);

    // ---- saved duels (DuelSave.cpp, SavedDuel.h) -----------------------------------------------
    static constexpr uint32_t SAVE_SIGNATURE = 0x53415645; // "EVAS" in file order
    static constexpr uint32_t SAVE_FIXED_SIZE = 0x5B00;    // 23296 bytes before the blocks
    static constexpr uint32_t SAVE_VERSION = 2;
    static constexpr uint32_t DECK_BLOCK_TAG = 0x4445434B;
    static constexpr size_t DECK_BLOCK_HEADER = 268;
    static constexpr size_t DECK_BLOCK_PLAYER = 388;
    static constexpr size_t DECK_BLOCK_CARD = 272;
    static constexpr const char* AUTOSAVE_NAME = "AutoSaves\\AutoSave%.VKT";
    static constexpr const char* PROFILE_SAVE_NAME = "_ProfileGameSave.VKT";
    static constexpr const char* QUICKSAVE_NAME = "QuickSave.VKT";
    static constexpr const char* SFX_VIEWER_SAVE_NAME = "\\SpecialFX\\SFX_Viewer_Quicksave.VKT";
    static constexpr const char* TEST_SCENE_NAME = "\\Graphical_test_scene.VKT";
    // The saved set-up record (19188 bytes, version 1003) appended to out: the local-player
    // record as its controller index, no deck definition.
    static void CopySetup(std::vector<uint8_t>& out, const CDuelConfig& setup);
    // A saved set-up record of any version (1000 has no version word; 1000 and 1001 have longer
    // slot tails and no trailer); false when the bytes run short.
    static bool ReadSetup(CDuelConfig& setup, CByteReader& in, const ISavedDuelHost& host);
    // The deck block of this duel's players appended to out; its size.
    int32_t WriteDeckBlock(std::vector<uint8_t>& out) const;
    // The deck block at the reader into the set-up record's deck definitions; its size, or -1
    // (and why, when given) when it is not one, its counts run past its bytes, or it holds a deck
    // for a seat the set-up does not have.
    static int32_t ReadDeckBlock(CDuelConfig& setup, CByteReader& in, const ISavedDuelHost& host,
                                 std::string* why = nullptr);
    // The image of this (the main) duel: fixed part (with the random state), deck block, undo
    // stream. Always 0.
    int32_t BuildSaveBuffer(std::vector<uint8_t>& image);
    // Writes the image to the name ("%" is a six-digit number: this one, or with 0 the lowest
    // free one). 0, or -1 when it could not be written.
    int32_t WriteSaveFile(const std::string& nameFormat, int32_t number);
    // With the process-wide autosave switch on, the next "AutoSaves\AutoSave%.VKT".
    void AutoSave();
    static void SetAutoSaveEnabled(bool on);
    static bool IsAutoSaveEnabled();
    static int32_t GetAutoSaveCounter();
    // Rebuilds the main duel from an image through the host. 0 when done, and 0 with nothing
    // restored for an image that is not a saved duel; -1 (nothing restored) for one that is
    // broken or holds a block of another kind. The restored duel draws on from the saved random
    // state (an image without one leaves the new duel's own).
    static int32_t RestoreFromSaveBuffer(const uint8_t* image, size_t size, ISavedDuelHost& host,
                                         std::string* why = nullptr);
    // The game flow's type for a restored set-up; -1 to leave it (an active challenge's).
    static int32_t RestoredGameFlowType(const CDuelConfig& setup, int32_t campaign, int32_t match, ISavedDuelHost& host);
    // Reads a save (the profile's from remote storage first) and restores it; true when restored.
    // False, and why (when given) with the file's path, when it is not there, cannot be read,
    // is not a saved duel or is refused.
    static bool LoadSaveFile(const std::string& name, ISavedDuelHost& host, std::string* why = nullptr);
    static bool LoadQuickSave(ISavedDuelHost& host, std::string* why = nullptr);
    static bool LoadSFXViewerQuickSave(ISavedDuelHost& host, std::string* why = nullptr);
    static bool LoadGraphicalTestScene(ISavedDuelHost& host, std::string* why = nullptr);

    // ---- tokens (TokenCreation.cpp) ------------------------------------------------------------
    // A request makes at most MAX_TOKENS_PER_REQUEST tokens, and the duel never has more than
    // MAX_LIVE_TOKENS tokens outside zones 0 and 7; a full group ends a request early.
    static constexpr int32_t MAX_LIVE_TOKENS = 250;
    static constexpr int32_t MAX_TOKENS_PER_REQUEST = 100;
    // Live tokens of a human's group above this show the many-tokens hint to the team.
    static constexpr int32_t MANY_TOKENS_HINT_THRESHOLD = 89;
    static constexpr int32_t HINT_MANY_TOKENS = 29;
    static constexpr int32_t SOUND_TOKEN_CREATED = 32;
    const std::vector<std::unique_ptr<CTokenGroup>>& GetTokenGroups() const { return m_tokenGroups; }
    CTokenGroup& FindOrCreateTokenGroup(const CardSpecPtr& spec);
    CTokenGroup* FindTokenGroup(const CCardSpec* spec) const;
    // The group of the data loader's card of that name (made when missing); null for an unknown card.
    CTokenGroup* GetTokenGroupByCardName(const wchar_t* name);
    // A new token object parked in zone 7, under the key (-1: made from the card number and the
    // group's size); null when the group is full or the duel has no room for another live token.
    CObject* CreateTokenObject(int32_t key, CTokenGroup& group);
    CObject* CreateTokenObjectForSpec(int32_t key, const CardSpecPtr& spec);
    // A free token of the card (reused, else made) owned and controlled by the player; null when
    // none can be had. A token announces itself (the token sound, the many-tokens hint) unless
    // announce is clear: a spell's copy is no new token to the players.
    CObject* AcquireToken(const CardSpecPtr& spec, CPlayer* player, bool announce = true);
    CObject* AcquireUnownedToken(const CardSpecPtr& spec) { return AcquireToken(spec, nullptr); }
    CObject* CreateObjectFromSpecName(const wchar_t* name, CPlayer* player);
    // The attack target of tokens that enter attacking: a player or a Starwarden (both null: none).
    struct TokenAttackTarget {
        CPlayer* player = nullptr;
        CObject* starwarden = nullptr;
        bool IsSet() const { return player || starwarden; }
    };
    // Puts count tokens of the card onto the battlefield for the player; PLAYER_PUT_TOKENS_INTO_PLAY
    // may change the count first. With a chest, it is emptied and compartment i holds token i.
    // Returns the number made.
    int32_t PutTokens(int32_t count, const CardSpecPtr& spec, CPlayer* player, CDataChest* chest,
                      const TokenAttackTarget& target, bool tapped);
    // Tokens whose power and toughness are set to the values by a lasting effect.
    int32_t PutPTTokens(CDataChest* chest, const CardSpecPtr& spec, CPlayer* player, int32_t count, int32_t power,
                        int32_t toughness);
    // Tokens of the source's card that take the source's copiable values by a copy effect.
    int32_t PutTokenCopies(CObject* source, int32_t count, CPlayer* player, CDataChest* chest,
                           const TokenAttackTarget& target, bool tappedAndAttacking);
    // Undo took a token's creation back: its next use records the creation again.
    void MarkTokenForRecreation(const CCardSpec* spec, int32_t key);
    // A token-creation record read from a stream names a token this duel lacks: the token object
    // is made again, parked in zone 0 and without a record, for the records that follow.
    CObject* RecreateTokenFromRecord(int32_t key, int32_t cardNumber);

    // ---- script class "__ScriptSystem" ---------------------------------------------------------
    // The duel's methods fill the class the script system made; they come with the duel's
    // script interface.
    static const char* LuaClassName() { return "__ScriptSystem"; }
    static const LuaMethodEntry<CDuel>* LuaMethods();

    // ---- card script runs (DuelScript.cpp) -------------------------------------------------------
    // Runs a card chunk in the duel's script state with the effect context set to the object,
    // controller and ability, and to the chest when one is given (null keeps the current one).
    // The condition form answers the chunk's first result: a boolean, or a number other than 0;
    // anything else, a script error or a duel without a script state is false. No chunk passes.
    bool RunScriptCondition(CObject* object, CPlayer* controller, CDataChest* chest, QV::CLuaScriptSource* chunk,
                            const ICardAbility* ability);
    void RunScriptAction(CDataChest* chest, const ICardAbility* ability, QV::CLuaScriptSource* chunk,
                         CObject* object, CPlayer* controller);
    // Carries out a continuous action's power and toughness shortcut for the object as the run of
    // its chunk would (a disabled ability does nothing; a run that succeeds clears the chunk's
    // failures). False, doing nothing, when only the script's run can answer: the characteristics
    // are read-only to scripts, whose run raises the error.
    bool RunPowerToughnessShortcut(const PowerToughnessShortcut& shortcut, const ICardAbility* ability,
                                   QV::CLuaScriptSource* chunk, CObject* object);
    const DuelEffectContext& GetEffectContext() const { return m_effect; }
    // Card chunk runs that failed (did not compile or raised an error) since the duel was made,
    // and the name of the latest: the automation harness and the card tests read them.
    int32_t GetScriptFailureCount() const { return m_scriptFailures; }
    const std::string& GetLastFailedChunk() const { return m_lastFailedChunk; }
    // A chunk that fails this many runs in a row disables its ability (the chunk itself when it
    // has none) for the rest of the duel; a disabled condition answers false.
    static constexpr int32_t SCRIPT_FAILURE_LIMIT = 5;
    static constexpr size_t MAX_SCRIPT_ERRORS = 100;
    // The main duel's card script errors, each text once (at most MAX_SCRIPT_ERRORS), for the
    // program to show where it shows data warnings; every one also goes to the script log.
    const std::vector<std::string>& GetScriptErrors() const { return m_scriptErrors; }
    // A boolean the latest card chunk run left in its own environment (or that the state's
    // globals hold under that name): how a consider trigger's condition answers "override".
    bool GetScriptResultBool(const char* name, bool& out) const;
    // Pushes that value (whatever it is) on the script state's thread; false, pushing nothing,
    // before any run.
    bool PushScriptResult(const char* name) const;
    // The action run whose scripts run next: its repetition count (GetActionRepCount) and its
    // condition flag (SetActionCondition). Returns what was set before, to put back afterwards.
    std::pair<int32_t, bool*> SetActionRun(int32_t repetitions, bool* conditionFlag)
    {
        const std::pair<int32_t, bool*> before{m_effect.repetitions, m_effect.conditionFlag};
        m_effect.repetitions = repetitions;
        m_effect.conditionFlag = conditionFlag;
        return before;
    }
    // Fires the event about the object as a consider event, then, unless that was overridden,
    // as a real one; false when it was overridden.
    bool FireTriggerEvent(int32_t event, CObject* object);

private:
    // After an undo: a game whose end lies only in the records undone is no longer over.
    void resumeUndecidedGame();
    // The chunk run of both forms; the condition form reads the first result into answer.
    bool isScriptDisabled(const QV::CLuaScriptSource& chunk, const ICardAbility* ability) const;
    void countScriptRun(CObject* object, const QV::CLuaScriptSource& chunk, const ICardAbility* ability, bool failed);
    void noteScriptError(const std::string& text, bool log);
    void runScript(CObject* object, CPlayer* controller, CDataChest* chest, QV::CLuaScriptSource& chunk,
                   const ICardAbility* ability, bool* answer);
    int LuaEffectDataChest(IStack& stack);
    int LuaEffectController(IStack& stack);
    int LuaGetCurrentObject(IStack& stack);
    int LuaDuelDataChest(IStack& stack);
    int LuaGetStep(IStack& stack);
    int LuaGetPhase(IStack& stack);
    int LuaGetTurnNumber(IStack& stack);
    int LuaGetTurnID(IStack& stack);
    int LuaTakeAdditionalPhase(IStack& stack);
    int LuaSkipStep(IStack& stack);
    int LuaSkipPhase(IStack& stack);
    int LuaReverseTurnOrder(IStack& stack);
    int LuaGetCountersType(IStack& stack);
    int LuaPlusOnePlusOneCounters(IStack& stack);
    int LuaPlusOnePlusZeroCounters(IStack& stack);
    int LuaPlusZeroPlusOneCounters(IStack& stack);
    int LuaMinusOneMinusOneCounters(IStack& stack);
    int LuaGetNumberOfPlayers(IStack& stack);
    int LuaGetNthPlayer(IStack& stack);
    int LuaGetNumberOfStartingPlayers(IStack& stack);
    int LuaGetNthStartingPlayer(IStack& stack);
    int LuaGetPlayerByGlobalIndex(IStack& stack);
    int LuaGetNumberOfTeams(IStack& stack);
    int LuaGetNthTeam(IStack& stack);
    int LuaGetGameType(IStack& stack);
    int LuaGetCurrentCharacteristics(IStack& stack);
    int LuaDropIntoDebugger(IStack& stack);
    int LuaGetCurrentTeam(IStack& stack);
    int LuaGetActionRepCount(IStack& stack);
    int LuaSetActionCondition(IStack& stack);
    int LuaFireTrigger(IStack& stack);
    int LuaCreateDelayedTrigger(IStack& stack);
    int LuaRemoveDelayedTrigger(IStack& stack);
    int LuaOverrideEvent(IStack& stack);
    int LuaReportStatsEvent(IStack& stack);
    int LuaMessageAllPlayers(IStack& stack);
    int LuaSetPlanarDiceNothingOverload(IStack& stack);
    int LuaGetTargetSorter(IStack& stack);
    int LuaRandomNumberBetween(IStack& stack);
    int LuaClearFilterMark(IStack& stack);
    int LuaCounterStackObject(IStack& stack);
    int LuaGetStackObjectCard(IStack& stack);
    int LuaGetStackObjectController(IStack& stack);
    int LuaIsMainDuel(IStack& stack);
    int LuaSetTargetCount(IStack& stack);
    int LuaSetTargetAnswerer(IStack& stack);
    int LuaClearInterrogationQuery(IStack& stack);
    int LuaReevaluateContinuousEffects(IStack& stack);
    int LuaSetOnlyCreaturesCanBeEnchanted(IStack& stack);
    int LuaPutTokensOntoBattlefield(IStack& stack);
    int LuaPutTokensOntoBattlefieldTapped(IStack& stack);
    int LuaPutTokensOntoBattlefieldTappedAndAttacking(IStack& stack);
    int LuaPutPTTokensOntoBattlefield(IStack& stack);
    int LuaPutTokenCopiesOntoBattlefield(IStack& stack);
    int LuaPutTokenCopiesOntoBattlefieldTappedAndAttacking(IStack& stack);

    CDuel(const CDuelConfig& config, const DuelServices& services, void* searchContext);
    bool build(std::string& error);
    bool createTeams();
    bool setup(std::string& error);
    static void clearSeatCardCounters(int32_t globalIndex);
    bool prepareSeatDeck(int32_t globalIndex, const CDuelPlayerSlot& slot, std::shared_ptr<CDeckDefinition>& deck,
                         bool& fromProfile, std::string& error);
    void addTeam(std::unique_ptr<CTeam> team);
    void assignDuelNumber();
    void releaseDuelNumber();
    bool advancesRandom() const;
    void preloadLandPool();
    void publishScriptObject();
    void collectLandPool(int32_t globalIndex, const std::wstring& deckName);
    void writeOpeningHandRecords(CPlayer& player);
    void restoreChallengeHands(ISavedDuelHost& host);
    std::shared_ptr<CDeckDefinition> buildNamedDeck(int32_t globalIndex, const CDuelPlayerSlot& slot,
                                                    const CDeckDefinition& named, bool& fromProfile,
                                                    std::optional<DeckLandChoice>& profileLands);
    bool findProfileLands(const CDuelPlayerSlot& slot, const CDeckDefinition& named, DeckLandChoice& lands) const;
    void buildProfilePlayList(int32_t globalIndex, CDeckDefinition& deck, DeckLandChoice& lands);
    void fillDeckTo60(int32_t globalIndex, CDeckDefinition& deck);
    std::shared_ptr<CDeckDefinition> buildReceivedDeck(int32_t globalIndex, const CDeckDefinition& named,
                                                       const ParticipantDeck& received,
                                                       std::shared_ptr<CDeckDefinition> deck);
    void buildPlaneDeck();
    bool readDifficultyRow(int32_t field, const CPlayer* player, DifficultyRow& values, float& overrideTime) const;

    DuelServices m_services;
    std::unique_ptr<CTriggerStore> m_triggers; // before the parts that fire events, so it outlives them
    std::unique_ptr<CTemporaryEffectList> m_temporaryEffects;
    std::unique_ptr<CTurnStructure> m_turn;
    std::unique_ptr<CStack> m_stack;
    std::unique_ptr<CQueryPool> m_queries;
    std::unique_ptr<CStateBasedActions> m_stateBased;
    std::unique_ptr<CCombat> m_combat;
    std::unique_ptr<CTargetSorter> m_targetSorter;
    std::unique_ptr<CDuelZoneState> m_zoneState;
    void* m_searchContext = nullptr;
    CTeam* m_firstTeam = nullptr;
    CTeam* m_lastTeam = nullptr;
    std::array<CPlayer*, CDuelConfig::MAX_SEATS> m_seats = {};
    std::map<int32_t, CObject*> m_objects;
    CObjectKeyIndex m_objectIndex; // the same objects, for FindObjectByKey
    std::map<int32_t, CAbility*> m_abilities;
    // Keyed by (object id, or -1 for none; ability id).
    std::map<std::pair<int64_t, int32_t>, IStackAbility*> m_stackAbilities;
    std::map<const void*, int32_t> m_unnamedAbilities;
    int32_t m_nextUnnamedAbility = -2;
    std::vector<ChoiceEntry> m_choices;
    CZoneChangeMarks m_zoneMarks;
    std::array<PlayerIterator, PLAYER_ITERATORS> m_playerIterators = {};
    std::array<TeamIterator, TEAM_ITERATORS> m_teamIterators = {};
    std::array<ListIterator, LIST_ITERATORS> m_listIterators = {};
    // After the player walks, so a zone walk still holding one ends it before they go.
    std::array<CZoneIterator, ZONE_ITERATORS> m_zoneIterators;
    std::array<bool, ZONE_ITERATORS> m_zoneInUse = {};
    int32_t m_duelNumber = 0;
    bool m_holdsDuelNumber = false;
    QV::CLua* m_scriptState = nullptr;
    int32_t m_scriptCompanion = 0;
    int32_t m_gameType = 0;
    int32_t m_setupValueB = 0;
    int32_t m_setupValueC = 0;
    int32_t m_teamsRemaining = 0;
    std::vector<std::unique_ptr<CTeam>> m_teams;
    std::vector<CPlayer*> m_players;   // creation order; the teams own them
    std::vector<int32_t> m_nameSuffix; // per player: -1 none yet, else 0..3
    std::vector<CObject*> m_battlefield;
    std::vector<CObject*> m_exile;
    std::vector<CObject*> m_ceased;
    std::vector<CObject*> m_transition;
    std::vector<CObject*> m_planeDeck;
    std::vector<CObject*> m_activePlanes;
    CUndoBuffer m_undo;
    CUndoInterrogation m_interrogation;
    CCounterTypeRegistry m_counterTypes;
    std::unique_ptr<CDataChestPool> m_scratchChests;
    std::unique_ptr<CDataChestPool> m_loggedChests;
    DuelEffectContext m_effect;
    int32_t m_scriptFailures = 0;
    std::string m_lastFailedChunk;
    std::map<std::string, int32_t> m_chunkFailures; // failures in a row, by chunk name
    std::set<std::string> m_disabledScripts;        // names of the chunks that disabled
    std::set<const ICardAbility*> m_disabledAbilities;
    std::vector<std::string> m_scriptErrors;
    CDuelConfig m_config;
    DuelSettings m_settings;
    int32_t m_actionCount = 0;
    bool m_running = false;
    int32_t m_specialActions = 0;
    CTeam* m_winner = nullptr;
    std::atomic<bool> m_constructed{false};
    bool m_destroying = false;
    int32_t m_busy = 0;
    int32_t m_liveTokens = 0;
    bool m_hasAIContext = false;
    CDuelRandom m_random;
    uint32_t m_filterMark = 0;
    float m_tapWeight = 0.0f;
    bool m_simpleAttackSearch = false;
    bool m_simpleBlockSearch = false;
    const CPersonaWeights* m_scoreWeights = nullptr;
    float m_aiLifeTables[2][LIFE_SCORE_TABLE_SIZE] = {};
    float m_aiWinThreshold = 0.0f;
    struct {
        const CPersonaWeights* weights = nullptr;
        CPlayer* player = nullptr;
        int32_t context = 0;
    } m_lastScore;
    int32_t m_difficulty = 0;
    CObjectSlotPool m_objectSlots;
    DuelAIHandOver m_aiHandOver;
    DuelPresentationPause m_pause;
    int32_t m_idleDepth = 0;
    int32_t m_difficultyRow = 0;
    std::array<int32_t, TEAM_DIFFICULTY_SLOTS> m_teamDifficulty = {-1, -1, -1, -1};
    std::wstring m_persona;
    std::shared_ptr<CDeckDefinition> m_planeDeckSource;
    DeckObjects m_planeDeckObjects;
    CPlayer* m_planarController = nullptr;
    CDuelCharacteristics m_characteristics;
    CDataChest* m_duelChest = nullptr;
    int32_t m_targetCount = 0;
    CPlayer* m_targetAnswerer = nullptr;
    bool m_onlyCreaturesCanBeEnchanted = false;
    bool m_planarDieOverride = false;
    int32_t m_lastPlanarRoll = -1;
    int32_t m_planarDieOverrideValue = 0;
    std::wstring m_broadcastMessage;
    std::vector<std::unique_ptr<CTokenGroup>> m_tokenGroups;
};

} // namespace VOR
