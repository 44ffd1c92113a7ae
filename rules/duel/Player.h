// VOR::CPlayer: one participant of a duel - its zones (library, graveyard, hand, command zone),
// life and poison, land plays, the person or program that drives it, its queue of pending
// decisions and its embedded VOR::CPlayerCharacteristics (the script-set boolean and integer
// slots the rules read). Script classes "__Player" and "__PlayerCharacteristics".
//
// What a caller must know:
// - The duel's set-up constructs players (duel may be null in tools and tests) and hands each to
//   its team (CTeam::AddPlayer), which sets the team and the next-in-team link.
// - Construction makes the player's objects from its deck into its library (through the zone
//   moves), so the duel must be ready to register objects when a player is made.
// - The unique id is (team index + 1) << 8 | (index in team + 1): 0x101, 0x102, 0x201 ...
// - The maximum hand size is never below 7. Kinds 0 and 2 count as local; only kind 0 reads
//   local input.
// - Every library, graveyard, hand and command-zone change goes through the zone moves; the
//   vectors here are only read by callers.
#pragma once

#include "engine/script/LuaClass.h"
#include "engine/system/Memory.h"
#include "rules/cards/CardCharacteristics.h"
#include "rules/cards/Deck.h"
#include "rules/duel/DamagePrevention.h"
#include "rules/duel/DecisionQueue.h"
#include "rules/duel/DeckObjects.h"
#include "rules/duel/LiveCount.h"
#include "rules/duel/PlayerDeclarationState.h"
#include "rules/duel/PlayerLifeState.h"
#include "rules/duel/PlayerQuerySlots.h"
#include "rules/duel/Query.h"
#include "rules/duel/ZoneContainers.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace VOR {

enum TurnStep : int32_t; // TurnStructure.h
class CDuel;
class CTeam;
class CObject;
class CCostPlan;
class CDataChest;
class CAbility;
class CFilter;
struct AbilityTargetRecord;
struct TargetQueryRequest;
class CQueryMessageBox;
class CPersonaWeights;
struct ProfileOptions;

// What asking for the targets of one target record came to.
enum TargetAskResult : int32_t {
    TARGETS_NOTHING_TO_ASK = 0, // the count is below 1: nothing is chosen for the record
    TARGETS_ASKED = 1,          // the target query is open (or was answered at once)
    TARGETS_UNAVAILABLE = 2,    // too few legal targets for new targets, or the query was refused
};

// The local-player record: controller index, avatar image and ids.
class CPlayerLocalInfo {
public:
    static std::shared_ptr<CPlayerLocalInfo> Create(int32_t controllerIndex);
    explicit CPlayerLocalInfo(int32_t controllerIndex) : m_controllerIndex(controllerIndex) {}
    int32_t GetControllerIndex() const { return m_controllerIndex; }
    const std::string& GetAvatarImage() const { return m_avatarImage; }
    int32_t GetAvatarId() const { return m_avatarId; }
    int32_t GetTitleId() const { return m_titleId; }
    void SetAvatar(int32_t id);
    void SetTitleId(int32_t id) { m_titleId = id; }

private:
    int32_t m_controllerIndex = 0;
    std::string m_avatarImage = "avatar_01";
    int32_t m_avatarId = 0;
    int32_t m_titleId = 0;
};

// Boolean slots the rules read.
enum PlayerBoolSlot : int32_t {
    PLAYER_NO_LOSS_AT_ZERO_LIFE = 0,
    PLAYER_CANT_LOSE = 1,
    PLAYER_NO_TEAM_WIN = 2,
    PLAYER_NO_MAX_HAND_SIZE = 4,
    PLAYER_TOP_CARD_REVEALED = 5,
    PLAYER_NO_NONLAND_PLAYS = 6,
    PLAYER_NO_ABILITIES = 7,
    PLAYER_NO_PERMANENT_ABILITIES = 8,
    PLAYER_NO_ATTACKS = 9,
    PLAYER_NO_CREATURE_SACRIFICE = 16,
    PLAYER_PLAYS_TOP_CARD = 17,
    PLAYER_TOP_CARD_REVEALED_TO_TEAM = 18,
    PLAYER_UNTARGETABLE_BY_OPPONENTS = 19,
    PLAYER_UNTARGETABLE = 20,
    PLAYER_CANT_BE_ATTACKED = 21,
};

enum PlayerIntSlot : int32_t {
    PLAYER_EXTRA_LAND_PLAYS = 0,
    PLAYER_HAND_SIZE_BONUS = 1,
};

struct PlayerBadge {
    int32_t id = 0;
    std::wstring key;
    std::wstring name;
};

class CPlayerCharacteristics : public CLuaClass<CPlayerCharacteristics> {
public:
    static constexpr int32_t BOOL_SLOTS = 24;
    static constexpr int32_t INT_SLOTS = 2;

    explicit CPlayerCharacteristics(CPlayer* owner = nullptr) : m_owner(owner) {}
    virtual ~CPlayerCharacteristics() = default;

    void SetOwner(CPlayer* owner) { m_owner = owner; }
    CPlayer* GetOwner() const { return m_owner; }

    // Out-of-range indexes read false / 0 and write nothing.
    bool GetBool(int32_t index) const;
    void SetBool(int32_t index, bool value);
    int32_t GetInt(int32_t index) const;
    void SetInt(int32_t index, int32_t value);
    void IncrementInt(int32_t index) { IncreaseInt(index, 1); }
    void DecrementInt(int32_t index) { IncreaseInt(index, -1); }
    void IncreaseInt(int32_t index, int32_t amount);
    void DecreaseInt(int32_t index, int32_t amount) { IncreaseInt(index, -amount); }

    // A controller that is out of the game counts as none.
    CPlayer* GetAttackController() const;
    CPlayer* GetBlockController() const;
    void SetAttackController(CPlayer* player) { m_attackController = player; }
    void SetBlockController(CPlayer* player) { m_blockController = player; }

    std::vector<PlayerBadge>& GetBadges() { return m_badges; }
    const std::vector<PlayerBadge>& GetBadges() const { return m_badges; }

    // Every slot, shield and badge cleared; the controllers forgotten.
    void Reset();

    static const char* LuaClassName() { return "__PlayerCharacteristics"; }
    // The table lives with the player's (PlayerScript.cpp).
    static const LuaMethodEntry<CPlayerCharacteristics>* LuaMethods();

private:
    CPlayer* m_owner = nullptr;
    std::array<bool, BOOL_SLOTS> m_bools = {};
    std::array<int32_t, INT_SLOTS> m_ints = {};
    std::vector<PlayerBadge> m_badges;
    CPlayer* m_attackController = nullptr;
    CPlayer* m_blockController = nullptr;
};

// Answers the mulligan question of a player's opening hand (a test answerer, the front end or
// the computer opponent): true to take a mulligan.
using MulliganAnswerer = std::function<bool(CPlayer& player, int32_t mulligansTaken)>;

class CPlayer : public QV::ClearMemory, public CLuaClass<CPlayer>, public ICharacteristicsPlayer, public LiveCount<CPlayer> {
public:
    static constexpr int32_t MIN_MAX_HAND_SIZE = 7;
    static constexpr int32_t NO_INPUT_INDEX = -3;

    // Called by the duel's set-up. deck may be null (a player without cards).
    CPlayer(CDuel* duel, int32_t kind, const std::wstring& name, CTeam* team, int32_t openingHandSize,
            std::shared_ptr<CDeckDefinition> deck, int32_t uniqueId, int32_t seatIndex,
            std::shared_ptr<CPlayerLocalInfo> localInfo, bool primary, bool twoHeaded);
    ~CPlayer() override;
    CPlayer(const CPlayer&) = delete;
    CPlayer& operator=(const CPlayer&) = delete;

    static int32_t MakeUniqueId(int32_t teamIndex, int32_t indexInTeam)
    {
        return ((teamIndex + 1) << 8) | (indexInTeam + 1);
    }

    // ---- identity and links --------------------------------------------------------------------
    CDuel* GetDuel() const { return m_duel; }
    CTeam* GetTeam() const { return m_team; }
    void SetTeam(CTeam* team) { m_team = team; }
    CPlayer* GetNextPlayer() const { return m_nextPlayer; }
    void SetNextPlayer(CPlayer* player) { m_nextPlayer = player; }
    CPlayer* GetNextInTeam() const { return m_nextInTeam; }
    void SetNextInTeam(CPlayer* player) { m_nextInTeam = player; }
    int32_t GetSeatIndex() const { return m_seatIndex; }
    void SetSeatIndex(int32_t index) { m_seatIndex = index; }
    int32_t GetGlobalIndex() const { return m_seatIndex; }
    int32_t GetUniqueId() const { return m_uniqueId; }
    int32_t GetTeamIndex() const { return ((m_uniqueId >> 8) & 0xFF) - 1; }
    int32_t GetIndexInTeam() const { return (m_uniqueId & 0xFF) - 1; }
    const std::wstring& GetName() const { return m_name; }
    const std::wstring& GetDisplayName() const { return m_displayName; }
    void SetNames(const std::wstring& name, bool alsoConfigured);
    bool IsPrimaryPlayerOfTeam() const { return m_primary; }
    bool IsTwoHeadedGame() const { return m_twoHeaded; }
    bool GetSetupFlag() const { return m_setupFlag; }
    void SetSetupFlag(bool on) { m_setupFlag = on; }
    // The persona the computer opponent plays the player with, bound at set-up (null: none).
    const CPersonaWeights* GetPersona() const { return m_persona; }
    void SetPersona(const CPersonaWeights* persona) { m_persona = persona; }

    // ---- controller kinds ----------------------------------------------------------------------
    int32_t GetKind() const { return m_kind; }
    int32_t GetPreviousKind() const { return m_previousKind; }
    void SetKind(int32_t kind);
    bool IsLocal(bool previous = false) const;
    bool IsComputer(bool previous = false) const;
    bool IsLocalHuman(bool previous = false) const;
    bool IsAI() const;
    bool IsHuman() const;
    // Whether the rules decide for the player without asking a question (the first payable cost,
    // no optional cost it cannot pay, an optional ability's own answer). In a network game every
    // peer must take the same path, so the lobby's seat decides: a human seat whose machine hands
    // it to the computer opponent still asks, and its answer travels like a human's.
    bool DecidesUnasked() const;
    const std::shared_ptr<CPlayerLocalInfo>& GetLocalInfo() const { return m_localInfo; }
    bool HasLocalInput() const { return m_localInfo != nullptr; }
    int32_t GetInputIndex() const;
    // Whether the player's optional ("may") abilities are used without asking.
    bool UsesOptionalAbilitiesAutomatically() const;

    // ---- the local user's options --------------------------------------------------------------
    // Read from the profile signed in on the local record's controller (0 to 7). Without a local
    // record or profile each answers the value a user who never opened the options would get.
    static constexpr int32_t MAX_PROFILE_CONTROLLER = 7;
    bool HasLocalProfile() const;
    bool LocalOption400() const;              // "zoom_played_cards"
    bool LocalOption80() const;               // "combat_anim"
    bool LocalOption40() const;               // "browse_entire_library"
    bool UsesSimpleTargeting() const;         // "simple_targeting"
    bool AutoAssignsDamage() const;           // "auto_assign_damage"
    bool AlwaysUsesOptionalAbilities() const; // "always_use_optional_abilities"
    bool HoldsPriority() const;               // "hold_priority"
    int32_t GetFirstSort() const;             // "first_sort"
    int32_t GetSecondSort() const;            // "second_sort"

    // ---- life, poison, scores ------------------------------------------------------------------
    int32_t GetStartingLife() const { return m_lifeState.startingLife; }
    void SetStartingLife(int32_t life) { m_lifeState.startingLife = life; }
    static constexpr int32_t MAX_LIFE = 9999;
    static constexpr int32_t MIN_LIFE = -9999;
    // The team's totals when the team shares life, else the player's own.
    int32_t GetLifeTotal() const;
    int32_t GetPoisonCounters() const;
    // The player's own fields, whatever the team shares (the team sums them; undo restores them).
    int32_t GetOwnLifeTotal() const { return m_lifeState.life; }
    int32_t GetOwnPoisonCounters() const { return m_lifeState.poison; }
    void SetLifeTotalDirect(int32_t life) { m_lifeState.life = life; }
    void SetPoisonCountersDirect(int32_t count) { m_lifeState.poison = count; }
    // (PlayerLife.cpp) A player out of the game keeps its life. Not direct: the difference is
    // gained or lost, so the gain and loss events apply. Direct: a shared life is set on the team;
    // an own life asks PLAYER_LIFE_CHANGED (a veto keeps it), is clamped to MIN_LIFE..MAX_LIFE,
    // recorded for undo, stored and reported. Returns the resulting total (the team's when shared).
    int32_t SetLifeTotal(int32_t value, bool direct, bool quiet = false);
    // The life actually gained or lost; 0 for amounts of 0 or less, a veto or a player out of the game.
    int32_t GainLife(int32_t amount);
    int32_t LoseLife(int32_t amount);
    // No bound and no out-of-game test: asks PLAYER_POISON_CHANGED, records, stores, reports.
    int32_t SetPoisonCounters(int32_t value);
    // (PlayerLoss.cpp) Every object the player owns in the battlefield, exile, its library,
    // graveyard and hand and the stack ceases to exist; then its stack entries go (a spell's
    // object ceases to exist, an ability entry is recorded for undo and removed). Permanents
    // leave through the state-based queue, as every move off the battlefield does.
    void RemoveOwnedObjects();
    bool IsOutOfTheGame() const { return m_lifeState.outOfGame; }
    // A filter's marked-only restriction compares this with the duel's current filter mark.
    uint32_t GetFilterMark() const { return m_filterMark; }
    void SetFilterMark(uint32_t mark) { m_filterMark = mark; }
    void SetOutOfTheGame(bool out) { m_lifeState.outOfGame = out; }
    // Set while the player is the one acting for its team (CTeam::GetActivePlayer).
    bool IsActive() const { return m_active; }
    void SetActive(bool active) { m_active = active; }
    // With the out-of-game flag, the player's leaving makes its whole team lose (CTeam::CheckLost).
    bool LosesForTeam() const { return m_lifeState.teamLoss; }
    void SetLosesForTeam(bool on) { m_lifeState.teamLoss = on; }
    float GetPlayScore() const { return m_playScore; }
    void AddPlayScore(float amount) { m_playScore += amount; }
    // Grows by the duel's tap weight for each permanent of the player that is tapped or held.
    float GetTappedPermanentsScore() const { return m_tappedScore; }
    // The objects attached to the player, newest first (CObject::SetParent keeps it).
    ObjectVector& GetChildren() { return m_children; }
    // The player's damage-prevention shields; the continuous-effect pass rebuilds them.
    CDamagePreventionList& GetDamageShields() { return m_shields; }
    // Shields against damage to the player, acting on the sources the running script object's
    // working filter accepts (every source when it holds no element); a prevent-next shield
    // given a source acts on that one.
    void AddPreventShield(int32_t amount, bool excludesCombat);
    void AddPreventNextShield(int32_t amount, bool excludesCombat, CObject* source);
    void AddProtectionShield();
    bool IsProtectedFrom(const CObject* source);
    const ObjectVector& GetChildren() const { return m_children; }
    void AddTappedPermanentsScore(float amount) { m_tappedScore += amount; }

    // ---- hand size and land plays --------------------------------------------------------------
    int32_t GetOpeningHandSize() const { return m_openingHandSize; }
    void SetOpeningHandSize(int32_t size);
    int32_t GetMaximumHandSizeBase() const { return m_maxHandSize; }
    // 0 (no maximum) when boolean slot 4 is set; else the maximum plus integer slot 1.
    int32_t GetMaximumHandSize() const;
    int32_t CountCardsOverMaximum() const;
    bool HasMoreThanOneCardOverMaximum() const;
    int32_t GetLandsPlayed() const { return m_landsPlayed; }
    // A direct set, as the history's replay and tests make it; play counts its lands through
    // CountLandPlay, which the history records.
    void SetLandsPlayed(int32_t count) { m_landsPlayed = count; }
    void CountLandPlay();
    bool CanPlayLand() const;

    // ---- zones ---------------------------------------------------------------------------------
    // The player's own list by zone number (3, 4, 5, 10); null for any other zone.
    ObjectVector* GetZoneList(ZoneNumber zone);
    const ObjectVector* GetZoneList(ZoneNumber zone) const;
    const ObjectVector& GetLibrary() const { return m_library; }
    const ObjectVector& GetGraveyard() const { return m_graveyard; }
    const ObjectVector& GetHand() const { return m_hand; }
    const ObjectVector& GetCommandZone() const { return m_command; }
    // Every object made for the player from its deck (newest first).
    const std::vector<std::unique_ptr<CObject>>& GetObjects() const { return m_objects.objects; }
    DeckObjects& GetDeckObjects() { return m_objects; }
    const std::shared_ptr<CDeckDefinition>& GetDeck() const { return m_deck; }
    // Objects in a zone: the player's own lists; other zones counted from the duel; 0 otherwise.
    int32_t CountObjectsInZone(ZoneNumber zone) const;
    int32_t GetHandCount(bool cardsOnly = false) const;
    int32_t GetLibraryCount(bool cardsOnly = false) const;
    int32_t GetGraveyardCount() const { return static_cast<int32_t>(m_graveyard.size()); }
    CObject* GetLibraryNth(int32_t n, bool cardsOnly = false) const;
    CObject* GetLibraryNthFromBottom(int32_t n, bool cardsOnly = false) const;
    CObject* GetGraveyardNth(int32_t n) const;
    CObject* GetHandNthCard(int32_t n) const;
    CObject* GetRandomHandCard(bool cardsOnly);
    CZoneIterator CreateZoneIterator(ZoneNumber zone);
    CPlayer* GetLibraryRevealedTo() const { return m_libraryRevealedTo; }
    bool DrewFromEmptyLibrary() const { return m_drewFromEmpty; }
    void ClearDrewFromEmptyLibrary() { m_drewFromEmpty = false; }

    // ---- library (Library.cpp) -----------------------------------------------------------------
    void DrawCard(bool silent);
    int32_t DrawCards(int32_t count);
    // True while the new hand has more than one card.
    bool Mulligan(bool keepCount);
    void ShuffleLibrary(bool rulesShuffle, bool sound);
    void PutInLibrary(CObject* card, int32_t position);
    void RevealLibrary(bool reveal, CPlayer* viewer);
    void RevealHand();
    void RestoreLibraryOrder(const std::vector<CObject*>& order);
    int32_t MillCards(int32_t count);
    int32_t DiscardHand();
    void MoveLocalZone(ZoneNumber fromZone, ZoneNumber toZone, int32_t position);
    void ClearSummoningSickness();
    // Opening hand: draw, then ask the answerer after each hand; at most handSize mulligans.
    int32_t TakeOpeningHand(const MulliganAnswerer& answerer);
    float GetMulliganTime() const { return m_mulliganTime; }
    bool IsMulliganInProgress() const { return m_mulliganInProgress; }
    bool MulliganedToOne() const { return m_mulliganedToOne; }
    // Library smoothing of rules shuffles (2 to 4 lands in the top seven, at most 10 tries).
    void SetOpeningSmoothing(bool on) { m_smoothing = on; }

    // ---- turn steps (Library.cpp) --------------------------------------------------------------
    // Entering a step (0 untap, 2 draw, 5 declare attackers, 6 declare blockers): clears the
    // passed flag; untaps the active player's permanents, draws for the active player.
    // canDeclare says whether the combat state lets the player declare in steps 5 and 6.
    void BeginStep(TurnStep previousStep, TurnStep step, bool canDeclare);
    // The start of a turn: summoning sickness of the active player's permanents cleared, lands
    // played back to 0.
    void ResetForTurn();
    bool HasPassed() const { return m_passed; }
    void SetPassed(bool passed) { m_passed = passed; }
    bool HasDeclared() const { return m_declared; }
    void SetDeclared(bool declared) { m_declared = declared; }
    int32_t GetDeclarationMode() const { return m_declarationMode; }
    void SetDeclarationMode(int32_t mode) { m_declarationMode = mode; }

    // ---- land tallies (PlayerState.cpp) --------------------------------------------------------
    void TallyLandColours();
    int32_t GetPredominantColour();
    bool HasLandOfColour(int32_t colour);
    bool OpponentHasLandOfColour(int32_t colour);
    // Basic land types by index: 0 Plains, 1 Island, 2 Swamp, 3 Mountain, 4 Forest.
    int32_t CountLandsOfBasicType(int32_t index) const;
    int32_t CountBasicLandTypes() const;
    int32_t CountManaColoursInHand() const;
    int32_t CountLandsAndManaSourcesInHand() const;
    bool HasLandInHand() const;
    // How many non-land cards of the hand the mana of the hand's lands and mana sources could
    // pay for (the computer opponent's opening-hand question).
    int32_t CountCastableHandCards() const;
    bool IsMyTurn() const;
    CPlayer* GetOpponent() const;
    // The next player in seating order, wrapping to the first.
    CPlayer* GetNextPlayerInSeating() const;
    bool IsOutOrLeaving() const;
    // The player's team is out, or every other team is.
    bool HasTeamLost() const;
    // Teams before the player's, counting from the active team in turn order (0 for the active).
    int32_t GetTeamOrderIndex() const;
    // The board is shown from this player: seat 0 when no player of the duel is a local human,
    // else every local human.
    bool IsViewpointPlayer() const;

    // ---- decision queue (DecisionQueue.h) -------------------------------------------------------
    CDecisionQueue& GetDecisionQueue() { return m_decisionQueue; }
    const CDecisionQueue& GetDecisionQueue() const { return m_decisionQueue; }
    void QueueDecisionRecord(const DecisionRecord& record) { m_decisionQueue.Push(record); }
    bool HasDecisions() const { return !m_decisionQueue.IsEmpty(); }
    bool HasDecisionFor(const CObject* object) const { return m_decisionQueue.HasFor(object); }
    const std::vector<DecisionRecord>& GetDecisions() const { return m_decisionQueue.Records(); }
    DecisionRecord* GetFrontDecision() { return m_decisionQueue.Front(); }
    CObject* GetFrontSource() const { return m_decisionQueue.FrontSource(); }
    const ICardAbility* GetFrontAbility() const { return m_decisionQueue.FrontAbility(); }
    int32_t GetFrontCount() const { return m_decisionQueue.FrontCount(); }
    bool WasFrontAsked() const { return m_decisionQueue.WasFrontAsked(); }
    void SetFrontAsked(bool asked) { m_decisionQueue.SetFrontAsked(asked); }
    void CancelFrontDecision() { m_decisionQueue.CancelFront(); }
    // The front's undo position; the duel's current one (0 without a duel) for an empty queue.
    int32_t GetFrontUndoPosition() const;
    void AdvanceFrontDecision() { m_decisionQueue.AdvanceFront(); }
    void PopFrontDecision() { m_decisionQueue.PopFront(); }
    // Replaces the queue with the copies, each source looked up by id in this player's duel.
    void CopyDecisionQueue(const std::vector<DecisionCopy>& copies);
    std::vector<DecisionCopy> ExportDecisionQueue() const { return m_decisionQueue.Export(); }

    // ---- characteristics -----------------------------------------------------------------------
    CPlayerCharacteristics& GetCharacteristics() { return m_characteristics; }
    const CPlayerCharacteristics& GetCharacteristics() const { return m_characteristics; }

    // ---- per-frame update and decisions (PlayerUpdate.cpp) ---------------------------------------
    // Decision kinds and their step limits (a kind outside 0..6 is never stepped nor removed).
    enum DecisionKind : int32_t {
        DECISION_PLAY = 0,
        DECISION_ACTIVATE = 1,
        DECISION_ATTACH_AURA = 2,
        DECISION_NEW_TARGETS = 3,
        DECISION_RESOURCE_COST = 4,
        DECISION_MANA_COST = 5,
        DECISION_LEGEND_RULE = 6,
    };
    // 10 for kinds 0 and 1, 3 for 2 and 6, 4 for 3, 4 and 5; -1 for any other kind.
    static int32_t GetDecisionStepLimit(int32_t kind);
    // Appends a decision at step 0 with its flags clear (a negative undo position takes the
    // duel's current one). Nothing is written to the undo log.
    void QueueDecision(int32_t kind, CObject* source, int32_t undoPosition, const ICardAbility* ability,
                       const CManaCost* manaCost, int32_t count, const ICardAbility* castingAbility,
                       CDataChestRef chest = {});
    // The per-frame update the duel's update calls for every player.
    void Update();
    // Works the front decision, one step per call for each step that is done; then, when nothing
    // waits, the duel's idle pass.
    void ProcessDecisions();
    // Drops the front decision and rolls the duel back to the undo position it was queued at
    // (the player's pass is cleared, so it may act again).
    void RollBackFrontDecision();
    // Whether the player may finish its attack declaration now (the flow button's test).
    bool CanFinishDeclaringAttackers(bool checkTutorial) const;
    // Why this build could not complete the last decision it dropped (empty when none was).
    const std::string& GetLastDecisionRefusal() const { return m_decisionQueue.GetRefusal(); }

    // ---- declarations, interrupts and hand-over (PlayerDeclarations.cpp) ------------------------
    // The player who decides this player's attacks (blocks): the characteristics' controller when
    // set and in the game, else the player itself.
    CPlayer* GetAttackController() const;
    CPlayer* GetBlockController() const;
    // The last action time: the shell's game clock, in seconds.
    void MarkActionTime();
    float GetLastActionTime() const { return m_declaration.lastActionTime; }
    // Stamps the time and sets the declared flag.
    void MarkDeclarationFinished();
    bool CanFinishDeclaringBlockers(bool checkTutorial) const;
    // A finish pressed on an illegal declaration sets the error bit (24 attackers, 25 blockers of
    // the reason mask's second word) and leaves the declaration open; an automatic finish repairs
    // the declaration instead. Either way a legal finish sets the declaration mode to 0.
    void FinishDeclaringAttackers(bool byPlayer);
    void FinishDeclaringBlockers(bool byPlayer);
    bool CanFinishMain() const;
    // In the second main phase with a land in hand and none played, the first pass shows hint 1.
    void FinishMain();
    void MarkFinished(bool automatic);
    bool PassedAutomatically() const { return m_declaration.passedAutomatically; }
    bool CanInterrupt(bool cancel) const;
    bool CanCancelInterrupt() const { return CanInterrupt(true); }
    void Interrupt(bool cancel);
    bool ShouldCancelNetworkInterrupt() const;
    bool IsPresentationReadyFor(bool cancel) const;
    // The turn structure's test; with collectReasons its reasons go into the first word.
    bool IsActionWindowOpen(bool collectReasons);
    static constexpr uint32_t REASON_ILLEGAL_ATTACK = 1u << 24; // second word
    static constexpr uint32_t REASON_ILLEGAL_BLOCK = 1u << 25;  // second word
    const std::array<uint32_t, 4>& GetReasonMask() const { return m_declaration.reasonMask; }
    void ClearReasonMask() { m_declaration.reasonMask = {}; }
    std::array<uint32_t, 4>& GetWritableReasonMask() { return m_declaration.reasonMask; }
    // In-game hints shown to this player (1: a land could have been played, 3 flying, 4 fear,
    // 5 unblockable, 20 interrupt).
    bool HasShownHint(int32_t hint) const;
    // Whether the player has anything to do now (cached until the duel's idle pass invalidates).
    bool HasAnyPlayableAction();
    void InvalidatePlayableActionCache() { m_declaration.playableValid = false; }
    bool IsPlayableActionCacheValid() const { return m_declaration.playableValid; }
    // Clears the declared flag; untaps the player's permanents on its team's turn, or when forced.
    void UntapPermanents(bool force);
    void UntapAllPermanents() { UntapPermanents(true); }
    // Hand-over to the computer opponent and back; each true when the player was changed.
    bool HandOverToAI(bool handedOver);
    bool TakeBackFromAI();
    bool IsHandedOver() const { return m_declaration.handedOver; }
    // Set when the player's attacks or blocks change; finishing a declaration clears every one.
    bool HasCombatMark() const { return m_declaration.combatMark; }
    void SetCombatMark(bool on) { m_declaration.combatMark = on; }
    // Applies a requested kind (every frame): 2 hands over, 0 takes back, 1 is dropped.
    void ApplyControllerRequest();
    int32_t GetRequestedKind() const { return m_requestedKind; }
    void RequestKind(int32_t kind) { m_requestedKind = kind; }
    // The player's network record marks of the combat damage step (first-strike and regular
    // pass finished) and of a hand-over.
    bool HasFinishedFirstStrikeCombat() const { return m_declaration.netFinishedFirst; }
    bool HasFinishedNormalCombat() const { return m_declaration.netFinishedNormal; }
    // "__PlayerCharacteristics": SetAttackController, SetBlockController.
    static const LuaMethodEntry<CPlayerCharacteristics>* CharacteristicsLuaMethods();

    // ---- turn structure's per-player fields ------------------------------------------------------
    // The turn structure's main-phase pass (HasPassed) is cleared when something goes on the stack;
    // a sticky pass (a computer player's) survives other teams' stack pushes.
    bool HasStickyPass() const { return m_stickyPass; }
    void SetStickyPass(bool on) { m_stickyPass = on; }
    // Planar-die rolls this turn and the last result (-1 before the first roll).
    int32_t GetPlanarDieRollCount() const { return m_planarDieRolls; }
    void SetPlanarDieRollCount(int32_t count) { m_planarDieRolls = count; }
    int32_t GetLastPlanarDieRoll() const { return m_lastPlanarDieRoll; }
    void SetLastPlanarDieRoll(int32_t roll) { m_lastPlanarDieRoll = roll; }
    // Replay setter of the play score (undo of UNDO_PLAY_SCORE).
    void SetPlayScore(float score) { m_playScore = score; }

    // ---- planes and the planar die (PlayerPlanes.cpp) --------------------------------------------
    // Roll results: blank, chaos, Riftwalk; and the two refusals (nothing is paid or rolled).
    static constexpr int32_t PLANAR_BLANK = 0;
    static constexpr int32_t PLANAR_CHAOS = 1;
    static constexpr int32_t PLANAR_RIFTWALK = 2;
    static constexpr int32_t PLANAR_CANNOT_PAY = -2; // at sorcery speed, without the mana
    static constexpr int32_t PLANAR_NOT_NOW = -3;    // not at sorcery speed
    // A main phase of the player's own team with an empty stack and the duel at rest: no query,
    // nothing resolving, no waiting trigger, no presentation pause, no decision under way.
    bool IsSorcerySpeedNow() const;
    // Whether the player's untapped sources pay the cost: with useStored the count last stored
    // (StoreAvailableMana) when there is one, else a fresh count.
    bool CanPayFromAvailableMana(bool useStored, const CManaCost& cost) const;
    void StoreAvailableMana();
    // A roll costs one generic mana for each roll the player made this turn.
    bool CanAffordPlanarRoll(bool useStored) const;
    // Pays, rolls (1 chaos, 6 Riftwalk, else blank or the duel's blank override) and fires the
    // die's events; the result is the outcome for the rules, or a refusal. A roll made on this
    // machine goes to the peers; fromNetwork marks a peer's roll carried out here.
    int32_t RollPlanarDie(bool fromNetwork = false);
    // The active plane goes to the bottom of the plane deck and the deck's top card is turned up
    // (nothing with an empty plane deck).
    void MoveToNextPlane();
    // At the start of the player's turn: the die's tally is reset and the player takes the plane
    // deck over.
    void BeginPlanarTurn();
    // The planar controller's binding to the duel's plane deck (null for every other player).
    const std::vector<CObject*>* GetSharedPlaneDeck() const { return m_sharedPlaneDeck; }
    const std::shared_ptr<CDeckDefinition>& GetPlaneDeckDefinition() const { return m_planeDeckDefinition; }
    void BindPlaneDeck(const std::vector<CObject*>* deck, std::shared_ptr<CDeckDefinition> definition)
    {
        m_sharedPlaneDeck = deck;
        m_planeDeckDefinition = std::move(definition);
    }
    // Script method Starward.
    int LuaStarward(IStack& stack);

    // ---- the queries the player is answering (PlayerQuerySlots.h) --------------------------------
    CPlayerQuerySlots& GetQuerySlots() { return m_querySlots; }
    const CPlayerQuerySlots& GetQuerySlots() const { return m_querySlots; }

    // ---- opening and serving queries (PlayerQueries.cpp) ------------------------------------------
    // No query opens while the player or its team is out of the game, nor (on the main duel) once
    // the game is over; a refused start changes nothing and answers false.
    bool MayOpenQuery() const;
    // Opens the target query (refused while one is open). The request's player is this player;
    // with startAnew and AutoChooses the filter lets the rules choose a forced choice. The query
    // is served at once, so one answered on the spot is released in the same call.
    bool StartTargetQuery(const TargetQueryRequest& request, bool startAnew);
    // The target step of casting or activating, for one target record of an ability: the record's
    // compartment of decisionChest (made, or emptied unless newTargets) gets the record's target
    // definition, the filter (built by the caller from the record's definition) is copied into the
    // query with the record's count and flags, and the player is asked. With newTargets the count
    // is what the compartment holds and too few legal targets refuse. Cancellable when the caller
    // says so (and never for new targets).
    // extraFlags: query flags the asker adds to the record's own.
    TargetAskResult AskForTargets(CAbility& ability, const AbilityTargetRecord& record, CObject* source,
                                  CDataChest& decisionChest, const CFilter& filter, int32_t count, bool newTargets,
                                  bool cancellable, uint32_t extraFlags = 0);
    // Opens a choose-item query over the objects for the item count and prompts set last
    // (ResetItemPrompts); the choice goes to the target list under CHOOSE_ITEM_KEY of the player's
    // data chest. A given filter is set to this player's hand. Null when refused.
    CQueryTarget* StartChooseItemQuery(const std::vector<CObject*>& objects, CFilter* filter, uint32_t flags = 0);
    // The objects the last choose-item query committed, in the order chosen.
    std::vector<CObject*> GetChosenItems();
    static constexpr int32_t CHOOSE_ITEM_KEY = -1300;
    // The items the next target or choose-item query asks for and their prompt keys.
    void ResetItemPrompts(int32_t count);
    void SetItemPrompt(int32_t index, const std::string& key);
    int32_t GetItemCount() const { return m_itemCount; }
    const std::vector<std::string>& GetItemPrompts() const { return m_itemPrompts; }
    // A choose-items question of a card script: a target query for this player over the running
    // action's object's working filter (or over the cards listed in list), answered into answer,
    // for the item count and prompts set last. What may be chosen is revealed to the player's
    // team first. Nothing without a running object or an answer chest, or while a target query
    // is open.
    bool AskChooseItems(CDataChest* answer, uint32_t flags, CDataChest* list);
    // Shows the owner's hand to this player, who chooses nothing from it.
    void LookAtPlayersHand(CPlayer* owner);
    // A copy of the spell (the card, its payment and its chest, or the chest given) made under
    // this player in the zone the card is in; null when none is made.
    CObject* CopySpell(CObject* card, CDataChest* chest);
    // Plays the card from wherever it is, without its mana cost and whatever the timing, through
    // the casting ability when one is given.
    bool CastForFree(CObject* card, const CAbility* castingAbility);
    // The per-frame service of the open queries (the player's update runs it before its decisions).
    void UpdateQueries();
    void UpdateTargetQuery();
    void UpdateChooseItemQuery();
    void ReleaseTargetQuery();
    void ReleaseItemQuery();
    // Every open query is dropped (the pump query stays) and the decisions unwound.
    void CancelQueries();
    // The computer's answer to its oldest queued question: a recorded choice as soon as there is
    // one, else the query's own default. In the main duel an opponent that searches for answers
    // gets until the difficulty row's time-out (CDuel::GetAnswerTimeout), and is restarted once
    // for the question when it is waiting; an opponent without that search gets no wait.
    void AnswerForComputer();
    // Whether a queued question of the player has restarted the computer opponent (its update
    // then takes its decisions while the question is open).
    bool HasRestartedQuestion() const;
    // Whether the rules choose a forced choice for the player (a computer, a duel copy, the
    // player's simple targeting option).
    bool AutoChooses() const;
    // Whether the player may back out of the decision that uses this ability of this object.
    bool CanCancelDecision(const ICardAbility* ability, const CObject* object) const;
    // Any query slot filled (metrics and the computer opponent read it).
    bool HasOpenQuery() const { return m_querySlots.HasOpenQuery(); }
    // Whether the player is in the middle of something (metrics): a query open, the interrupt
    // held, its own main phase with an empty stack, or declaring attackers or blockers.
    bool IsBusy() const;

    // ---- message boxes, numbers, colours and mana (PlayerQueries.cpp) ---------------------------
    // Message-box kinds the player asks (the presentation lays each out its own way).
    static constexpr int32_t MESSAGE_KIND_OPTIONAL_COST = 7; // yes or no: kicker, buyback
    static constexpr int32_t MESSAGE_KIND_HOW_MANY = 8;      // how many times: multikicker, replicate
    static constexpr int32_t MESSAGE_KIND_CHOICE = 9;        // modes, alternate costs, script questions
    static constexpr int32_t MESSAGE_KIND_NUMBER = 10;       // X, script numbers
    static constexpr int32_t MESSAGE_KIND_COPY = 20;         // asked inside a computer-opponent copy
    // Where the answers of a message box are kept: the count, then answer i under FIRST - i.
    static constexpr int32_t CHEST_KEY_ANSWER_COUNT = -1200;
    static constexpr int32_t CHEST_KEY_FIRST_ANSWER = -1201;
    // The box layout the presentation is given for a kind.
    static int32_t MessageBoxLayoutFor(int32_t kind, int32_t maxAnswers);
    // Opens an empty message box (refused while one is open); answers are appended, then asked.
    // The chosen indices go to answerChest (null: the player's data chest) when it is answered.
    bool StartMessageBoxQuery(bool cancellable, CObject* source, const ICardAbility* ability, CDataChest* answerChest,
                              int32_t kind);
    // Finishes and shows the open box: its title and body keys looked up, between minAnswers and
    // maxAnswers answers. A remote human's question about a source object is asked by its peer.
    void AskMessageBoxQuestion(const std::string* bodyKey, CObject* subject, CObject* source,
                               const std::string& titleKey, int32_t kind, int32_t minAnswers, int32_t maxAnswers);
    // An answer by text key (looked up) or with its display text ready; false without an open box
    // or beyond its room.
    bool AppendChoiceAnswer(const std::string& key, bool enabled);
    bool AppendChoiceAnswerText(const std::wstring& text, bool enabled);
    // The last stored answers of the player's data chest (0 when absent).
    int32_t GetChoiceAnswerCount() const;
    int32_t GetChoiceAnswer(int32_t i) const;
    void SetSingleChoiceAnswer(int32_t index);
    // Stores the open box's answers (only a box with a source object stores any) and releases it.
    void StoreChoiceAnswers();
    // A number from 0 to limit, starting at start; the answer is in GetPumpRecord().
    bool StartPumpQuery(CObject* object, const ICardAbility* ability, int32_t limit, int32_t start);
    const QueryValueRecord& GetPumpRecord() const { return m_pumpRecord; }
    // A colour into the chest's colour answer (null: the player's data chest), proposing the
    // predominant colour of the player's lands (an opponent's with opponentDefault).
    bool StartColourQuery(const std::string& prompt, CDataChest* chest, CObject* source, const ICardAbility* ability,
                          bool opponentDefault);
    // Paying a mana cost: once answered paid, the cost is paid from the player's sources.
    bool StartManaQuery(CObject* object, const ICardAbility* ability, const CManaCost& cost);
    bool WasLastManaPaid() const { return m_lastManaPaid; }
    // A person who pays by hand is asked (through a mana query) whenever the sources give a real
    // choice; otherwise, and for every computer, the payment picks the sources itself.
    void SetPaysByHand(bool byHand) { m_paysByHand = byHand; }
    bool PaysByHand() const { return m_paysByHand; }
    const CManaCost& GetLastPaidMana() const { return m_lastPaidMana; }
    void UpdatePumpQuery();
    void UpdateColourQuery();
    void UpdateMessageBoxQuery();
    void UpdateManaQuery();
    void ReleasePumpQuery();
    void ReleaseColourQuery();
    void ReleaseMessageBoxQuery();
    void ReleaseManaQuery();
    // What a card script asked to word the prompt of the next target query (-1 and null: none).
    int32_t GetCustomQueryInstructionValue() const { return m_customInstructionValue; }
    CObject* GetCustomQueryInstructionCard() const { return m_customInstructionCard; }
    void ClearCustomQueryInstruction()
    {
        m_customInstructionValue = -1;
        m_customInstructionCard = nullptr;
    }

    // ---- badges, coin flips, damage to players (PlayerLife.cpp) ---------------------------------
    static constexpr int32_t BADGE_EXTRA_TURN = 3;
    static constexpr int32_t FLIP_RESULT_KEY = -1104;
    static constexpr int32_t INFECT_CHARACTERISTIC = 28;
    static constexpr int32_t POISON_LOSS = 10;
    static constexpr int32_t SHARED_POISON_LOSS = 15;
    // Damage dealt to the player by source. A source with infect gives that many poison counters;
    // any other asks PLAYER_LOST_LIFE_FROM_DAMAGE (its listeners may change the amount but not
    // stop the loss), loses the life and reports it. Recorded for undo unless the duel is
    // rewinding. Nothing for an amount of 0 or less or a missing source. Returns the life lost
    // (or the poison counters given).
    int32_t TakeDamage(CObject* source, int32_t amount, bool combat);
    // The team's when it shares poison. Asks PLAYER_GAIN_POISON (a veto gives 0); returns the
    // amount after the query.
    int32_t AddPoisonCounters(int32_t amount);
    // Badges: newest first, ids unique (a second badge of an id is ignored). The name is the
    // key's display text. RemoveBadge ignores an index out of range; GetBadgeName answers an
    // empty name for one.
    void AddBadge(int32_t id, const std::string& key);
    void RemoveBadge(int32_t n);
    const std::wstring& GetBadgeName(int32_t n) const;
    int32_t GetBadgeCount() const { return static_cast<int32_t>(m_characteristics.GetBadges().size()); }
    bool HasBadge(int32_t id) const;
    // The extra-turn badge when the last extra turn queued (its team given; null when none is
    // pending) belongs to the player's team.
    void ShowExtraTurnBadge(const CTeam* lastExtraTurnTeam);
    // The looked-up text of key for the menu system, in the main duel and for a local human only.
    // Returns whether it was passed on.
    bool DisplayMessage(const std::string& key);
    const std::wstring& GetLastDisplayedMessage() const { return m_lastMessage; }
    // 0 or 1 from the duel's random numbers, kept as the player's last flip (the flip result key);
    // in the main duel the coin toss is shown and the duel pauses for it.
    int32_t FlipCoin();
    // 0 before any flip.
    int32_t GetFlipResult() const;

    // ---- data chest ------------------------------------------------------------------------------
    // The player's own chest from the duel's logged pool, taken at the first ask (null without a
    // duel). Its changes are history like any other.
    CDataChest* GetDataChest();
    CDataChest* FindDataChest() const { return m_chest; }

    // ---- script class "__Player" (PlayerScript.cpp) -----------------------------------------
    static const LuaMethodEntry<CPlayer>* LuaMethods();
    int LuaLoseLife(IStack& stack);
    int LuaGainLife(IStack& stack);
    int LuaSetLifeTotal(IStack& stack);
    int LuaGetLifeTotal(IStack& stack);
    int LuaAddPoisonCounters(IStack& stack);
    int LuaAddBadge(IStack& stack);
    int LuaDisplayMessage(IStack& stack);
    int LuaFlipCoin(IStack& stack);
    int LuaGetFlipResult(IStack& stack);
    int LuaPlayerDataChest(IStack& stack);
    int LuaLoseGame(IStack& stack);
    int LuaWinGame(IStack& stack);
    int LuaSacrifice(IStack& stack);
    int LuaPreventDamage(IStack& stack);
    int LuaPreventNextDamage(IStack& stack);
    int LuaProtection(IStack& stack);
    int LuaBeginNewMultipleChoice(IStack& stack);
    int LuaBeginNewNumericalChoice(IStack& stack);
    int LuaAddMultipleChoiceAnswer(IStack& stack);
    int LuaGetMultipleChoiceResult(IStack& stack);
    int LuaChooseColour(IStack& stack);
    int LuaSetItemCount(IStack& stack);
    int LuaSetCustomQueryInstructionValue(IStack& stack);
    int LuaSetCustomQueryInstructionCardPtr(IStack& stack);
    int LuaRevealHand(IStack& stack);
    int LuaLookAtPlayersHand(IStack& stack);
    int LuaChooseItem(IStack& stack);
    int LuaChooseItems(IStack& stack);
    int LuaChooseItemFromDC(IStack& stack);
    int LuaChooseItemsFromDC(IStack& stack);
    int LuaSetItemPrompt(IStack& stack);
    int LuaAskMultipleChoiceQuestion(IStack& stack);
    int LuaAddNumericalChoiceAnswer(IStack& stack);
    int LuaAskNumericalChoiceQuestion(IStack& stack);
    int LuaGetTeam(IStack& stack);
    int LuaShuffleLibrary(IStack& stack);
    int LuaDrawCard(IStack& stack);
    int LuaDrawCards(IStack& stack);
    int LuaMillCards(IStack& stack);
    int LuaDiscardRandomCard(IStack& stack);
    int LuaDiscardHand(IStack& stack);
    int LuaLibraryGetTop(IStack& stack);
    int LuaLibraryGetNth(IStack& stack);
    int LuaLibraryGetBottom(IStack& stack);
    int LuaLibraryCount(IStack& stack);
    int LuaPlaneDeckGetTop(IStack& stack);
    int LuaPlaneDeckGetNth(IStack& stack);
    int LuaPlaneDeckGetBottom(IStack& stack);
    int LuaPlaneDeckCount(IStack& stack);
    int LuaGraveyardGetNth(IStack& stack);
    int LuaGraveyardCount(IStack& stack);
    int LuaHandGetRandom(IStack& stack);
    int LuaHandGetNth(IStack& stack);
    int LuaHandCount(IStack& stack);
    int LuaMoveLocalZone(IStack& stack);
    int LuaMyTurn(IStack& stack);
    int LuaIsAI(IStack& stack);
    int LuaIsHuman(IStack& stack);
    int LuaGetGlobalIndex(IStack& stack);
    int LuaIsSorceryTime(IStack& stack);
    int LuaGetCurrentCharacteristics(IStack& stack);
    int LuaGetOpponent(IStack& stack);
    int LuaGetNextPlayer(IStack& stack);
    int LuaGetNextPlayerInTeam(IStack& stack);
    int LuaGetPredominantColour(IStack& stack);
    int LuaHasLandOfColour(IStack& stack);
    int LuaOpponentHasLandOfColour(IStack& stack);
    int LuaCountBasicLandTypes(IStack& stack);
    int LuaGetUniqueID(IStack& stack);
    int LuaCopySpell(IStack& stack);
    int LuaCanCastSpellForFree(IStack& stack);
    int LuaCastSpellForFree(IStack& stack);
    int LuaCanCastSpellUsingResourceCost(IStack& stack);
    int LuaCastSpellUsingResourceCost(IStack& stack);
    int LuaOutOfTheGame(IStack& stack);
    int LuaGetTotalMana(IStack& stack);
    int LuaCanPayManaCost(IStack& stack);
    int LuaPayManaCost(IStack& stack);
    int LuaCanPayResourceCost(IStack& stack);
    int LuaPayResourceCost(IStack& stack);
    int LuaChooseNewTargets(IStack& stack);
    int LuaMarkForFilter(IStack& stack);
    int LuaGetAlwaysUseOptionalAbilitiesSetting(IStack& stack);
    int LuaAddPlayScore(IStack& stack);

    // ---- losing the game (PlayerLoss.cpp) --------------------------------------------------------
    // The state-based checks, each true when the player lost by it: life (shared life when the
    // team shares it) at 0 or less, a draw from an empty library, poison at 10 (15 shared).
    bool CheckLifeLoss();
    bool CheckEmptyLibraryLoss();
    bool CheckPoisonLoss();
    // The three checks of one pass in their order; true when any loss changed something.
    bool CheckLossConditions();
    // False when the loss is prevented; else the result of the team's loss check.
    bool LoseGame();
    void WinGame();
    void MarkOutOfGame();
    void ClearOutOfGame();
    // The program-wide switch (automation harness, cheats) that keeps a draw from an empty
    // library from losing; the state-based actions read it too.
    static void SetEmptyLibraryLossSuppressed(bool on);
    static bool IsEmptyLibraryLossSuppressed();

    // ---- ICharacteristicsPlayer ----------------------------------------------------------------
    uint32_t GetUniqueID() const override { return static_cast<uint32_t>(m_uniqueId); }
    int32_t GetPlayerIndex() const override { return m_seatIndex; }
    bool IsAutomationComputer() const override { return false; }

    static const char* LuaClassName() { return "__Player"; }

private:
    bool isReplaying() const;
    bool isComputerCopy() const;
    int32_t networkSlotKind() const; // -1 outside a network game or without a slot
    bool localProfileOptions(ProfileOptions& options) const;
    bool localOption(uint32_t bit, bool withoutProfile) const;
    uint16_t teamBit() const;
    // The deck-level limit that applies to this player's library, false when none does.
    bool libraryLevelLimit(int32_t& limit) const;
    // Walking the library once from the top, puts each card whose deck level is above limit + 1
    // at the bottom.
    void filterLibraryByDifficulty(int32_t limit);
    int32_t countLandsInTopSeven() const;
    bool considerPlayerEvent(int32_t event, int32_t* amount);
    void firePlayerEvent(int32_t event, int32_t* amount);
    bool sharesTeamLife() const;

    friend class CObject;

    // ---- fields of PlayerUpdate.cpp ----
    bool isDuelIdleForDecisions() const;
    bool runDecisionStep(DecisionRecord& record);
    bool runPlayStep(DecisionRecord& record);
    bool runAuraStep(DecisionRecord& record);
    bool runNewTargetsStep(DecisionRecord& record);
    bool runCostStep(DecisionRecord& record);
    bool runLegendStep(DecisionRecord& record);
    void fillWorkList(DecisionRecord& record);
    bool putPlayedCardInMotion(DecisionRecord& record);
    bool putActivationOnStack(DecisionRecord& record);
    bool chooseModes(DecisionRecord& record);
    bool chooseAlternateCost(DecisionRecord& record);
    std::vector<CAbility*> alternateCosts(DecisionRecord& record);
    bool chooseOptionalCosts(DecisionRecord& record);
    bool chooseX(DecisionRecord& record);
    bool chooseTargets(DecisionRecord& record, bool newTargets);
    bool runPlayTimeActions(DecisionRecord& record);
    bool payDecisionCost(DecisionRecord& record);
    bool finishDecision(DecisionRecord& record);
    bool chooseAuraHost(DecisionRecord& record);
    bool applyLegendRule(DecisionRecord& record);
    bool finaliseNewTargets(DecisionRecord& record);
    bool refuseDecision(DecisionRecord& record, const char* why);
    // The query service's common ends (PlayerQueries.cpp).
    void releaseSlot(CQueryBase* query);
    void dropCancelled(CQueryBase* query);
    bool isFrontDecisionQuestion(const CQueryBase* query) const;
    // The choices of a play or activation (DecisionChoices.cpp).
    CQueryMessageBox* openDecisionBox(DecisionRecord& record, const ICardAbility* ability, int32_t kind,
                                      bool cancellable);
    // Finishes and shows a filled box (the shared end of AskMessageBoxQuestion and the decisions'
    // questions); a box the player may not back out of loses its cancel choice.
    void askQuestion(CQueryMessageBox& query, const std::string* bodyKey, CObject* subject, const std::string& titleKey,
                     int32_t kind, int32_t minAnswers, int32_t maxAnswers);
    // The network gate of an answered or cancelled query (a duel copy and a kind-20 box need none).
    bool passesQueryGate(const CQueryBase& query) const;
    void noteChosenTargets(const CQueryTarget& query);
    // Whether a waiting question of the main duel takes its default now (at the time now).
    bool isComputerAnswerDue(CQueryBase& query, float now);
    int32_t takeDecisionAnswers(DecisionRecord& record, std::vector<int32_t>& answers);
    void buildDecisionPlan(const DecisionRecord& record, CCostPlan& plan, bool withX);
    void fireTargetingEvents(DecisionRecord& record);
    void runFlowControls();
    // ---- fields of PlayerDeclarations.cpp ----
    PlayerDeclarationState m_declaration;
    bool isDuelIdle() const;
    bool teamAttackDeclarationStands(CTeam& team) const;
    bool teamBlockDeclarationStands(CTeam& team) const;
    void autoDeclareAttackers(CTeam& team);
    void autoDeclareBlockers(CTeam& team);
    // Every team whose declaration the player makes is checked: true when the declaration may be
    // completed. A pressed finish on an illegal one sets the error bit and answers false; an
    // automatic one repairs each team the player declares for.
    bool settleDeclaration(bool attacks, bool byPlayer);
    bool decidesABlock() const;
    void showHint(int32_t hint);
    void showBlockHints();
    void completeDeclaration();
    // A card the player may play now, or one of its abilities available now (abilitiesOnly:
    // a permanent, whose activated abilities alone count).
    bool isPlayableNow(CObject& card, bool abilitiesOnly);
    bool findPlayableAction();
    bool isNetworkDuel() const;
    void setFinishedCurrentCombat();
    void completeOpenQueries();
    // The cards a choose-items question offers: the list's, else the hand or the library the
    // filter names (a library's portion or its bottom card only).
    std::vector<CObject*> choosableCards(const CFilter& filter, const CDataChest* list) const;
    // ---- fields of the turn structure ----
    bool m_stickyPass = false;
    int32_t m_planarDieRolls = 0;
    int32_t m_lastPlanarDieRoll = -1;
    const std::vector<CObject*>* m_sharedPlaneDeck = nullptr;
    std::shared_ptr<CDeckDefinition> m_planeDeckDefinition;
    CManaCost m_storedAvailableMana;
    bool m_availableManaStored = false;
    CPlayerQuerySlots m_querySlots;
    int32_t m_itemCount = 1;
    std::vector<std::string> m_itemPrompts;
    QueryValueRecord m_pumpRecord;
    CManaCost m_lastPaidMana;
    bool m_lastManaPaid = false;
    bool m_paysByHand = false;
    int32_t m_customInstructionValue = -1;
    CObject* m_customInstructionCard = nullptr;
    // ---- fields of PlayerLife.cpp ----
    CDataChest* m_chest = nullptr; // one reference, held until the duel clears its pools
    std::wstring m_lastMessage;
    // ---- fields of PlayerLoss.cpp ----
    bool loseByStateCheck();
    void handOverPlanes();
    void exileControlledPermanents();
    void removeStackEntries();

    CPlayer* m_nextPlayer = nullptr;
    CPlayer* m_nextInTeam = nullptr;
    int32_t m_seatIndex = 0;
    CDuel* m_duel = nullptr;
    CTeam* m_team = nullptr;
    int32_t m_previousKind = 0;
    int32_t m_kind = 0;
    int32_t m_requestedKind = 0;
    std::wstring m_displayName;
    std::wstring m_name;
    int32_t m_openingHandSize = 7;
    int32_t m_maxHandSize = 7;
    std::shared_ptr<CDeckDefinition> m_deck;
    DeckObjects m_objects;
    int32_t m_predominantColour = 0;
    std::array<bool, 9> m_landColours = {};
    bool m_opponentColoursValid = false;
    std::array<bool, 9> m_opponentLandColours = {};
    ObjectVector m_library;
    ObjectVector m_graveyard;
    ObjectVector m_hand;
    ObjectVector m_command;
    CPlayer* m_libraryRevealedTo = nullptr;
    bool m_drewFromEmpty = false;
    int32_t m_landsPlayed = 0;
    int32_t m_uniqueId = 0;
    uint32_t m_filterMark = 0;
    std::shared_ptr<CPlayerLocalInfo> m_localInfo;
    bool m_primary = true;
    bool m_setupFlag = false;
    const CPersonaWeights* m_persona = nullptr;
    PlayerLifeState m_lifeState;
    CPlayerCharacteristics m_characteristics;
    float m_mulliganTime = 0.0f;
    bool m_mulliganInProgress = false;
    bool m_mulliganedToOne = false;
    float m_playScore = 0.0f;
    float m_tappedScore = 0.0f;
    ObjectVector m_children;
    CDamagePreventionList m_shields;
    CDecisionQueue m_decisionQueue;
    bool m_active = false;
    bool m_twoHeaded = false;
    bool m_smoothing = false;
    bool m_passed = false;
    bool m_declared = false;
    int32_t m_declarationMode = 0;
};

} // namespace VOR
