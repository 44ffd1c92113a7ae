// VOR::CAbility: one ability of an object in a duel, as the rules use it - its kind and active
// zone, the ten option words, its availability settings, target and trigger records, the script
// chunks of every script element the card file gives it, and the availability check that tells
// the presentation, the decisions and the computer opponent whether the ability may be used now.
// VOR::CObjectAbilities is an object's set: the abilities of its card, made with the object, and
// those granted to it, made the first time they are used (Obtain); a lookup (Find) makes none.
//
// What a caller must know:
// - An ability reads its card file declaration (CCardAbility, owned by the card spec the object
//   holds) and never changes it; the per-duel state it relies on (activations this turn, chests)
//   lives on the object.
// - The characteristics, decisions and stack entries name abilities by their declaration (the
//   ICardAbility pointer); CObjectAbilities::Find turns one into the object's CAbility, and
//   Obtain also makes the CAbility of a granted one the object carries.
// - Chunks compile on their first run in the duel's script state; an element whose text was
//   empty has no chunk, and a condition without a chunk passes.
// - Main thread of the ability's duel only.
#pragma once

#include "engine/script/LuaClass.h"
#include "engine/script/LuaScriptSource.h"
#include "rules/cards/CardSpec.h"
#include "rules/cards/ManaCost.h"
#include "rules/duel/ActionRunState.h"
#include "rules/duel/PowerToughnessShortcut.h"
#include "rules/duel/Stack.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace VOR {

class CAbility;
class CCardTriggerAbility;
class CDataChest;
class CDuel;
class CObject;
class CPlayer;

// How a utility ability casts its card (an ability's cast kind).
inline constexpr int32_t CAST_KIND_ADDITIONAL = 1;
inline constexpr int32_t CAST_KIND_ALTERNATE = ICardAbility::CAST_KIND_ALTERNATE;
inline constexpr int32_t CAST_KIND_KICKER = 3;
inline constexpr int32_t CAST_KIND_MULTIKICKER = 4;
inline constexpr int32_t CAST_KIND_REPLICATE = 5;
inline constexpr int32_t CAST_KIND_BUYBACK = 6;
inline constexpr int32_t CAST_KIND_FLASHBACK = 8;
inline constexpr int32_t CAST_KIND_RETRACE = 9;
inline constexpr int32_t CAST_KIND_NORMAL_CAST = 10;

// The shared answers of the playability and availability checks.
enum AvailabilityCode : int32_t {
    AVAILABILITY_NO_PLAYER = 0,         // no player, or the player may not use the object
    AVAILABILITY_WRONG_ZONE = 1,        // the object is not in the ability's active zone
    AVAILABILITY_NO_LAND_PLAY = 2,      // playability only
    AVAILABILITY_COSTS = 3,             // the costs cannot be paid
    AVAILABILITY_NOT_NOW = 5,           // timing, step, phase or turn
    AVAILABILITY_TARGETS = 6,           // not enough legal targets
    AVAILABILITY_PER_TURN_LIMIT = 7,    // activated as often as allowed this turn
    AVAILABILITY_PRESENTATION_BUSY = 8, // the in-game menu or the combat presentation
    AVAILABILITY_FORBIDDEN = 9,         // an availability script or a listener
    AVAILABILITY_CHARACTERISTIC = 10,   // the object's abilities may not be used, or not by this player
    AVAILABILITY_DUEL_BUSY = 11,        // a query, a resolution, waiting triggers, a hold or a decision
    AVAILABILITY_COMPUTER_PRUNED = 12,  // a computer-opponent copy does not look at it
    AVAILABILITY_AVAILABLE = 13,
};

// Reason bits of the reason-collecting form, in the player's reason mask (word 1 unless said).
enum AvailabilityReason : uint32_t {
    AVAILABILITY_REASON_SORCERY = 0x2,          // word 0 of the controller's mask
    AVAILABILITY_REASON_PRESENTATION = 0x80000, // word 0
    AVAILABILITY_REASON_PLAYER_OR_ZONE = 0x400,
    AVAILABILITY_REASON_COSTS = 0x800,
    AVAILABILITY_REASON_UPKEEP = 0x1000,
    AVAILABILITY_REASON_COMBAT = 0x2000,
    AVAILABILITY_REASON_NON_COMBAT = 0x4000,
    AVAILABILITY_REASON_YOUR_TURN = 0x8000,
    AVAILABILITY_REASON_OPPONENTS_TURN = 0x10000,
    AVAILABILITY_REASON_PER_TURN_LIMIT = 0x20000,
    AVAILABILITY_REASON_TARGETS = 0x40000,
    AVAILABILITY_REASON_RESTRICTED = 0x80000,
    AVAILABILITY_REASON_BUSY = 0x100000,
    AVAILABILITY_REASON_CANT_USE = 0x200000,
};

constexpr int32_t CHARACTERISTIC_CANT_BE_PLAYED = 47;
constexpr int32_t CHARACTERISTIC_CANT_USE_ABILITIES = 48;

// One script of the ability; no chunk counts as no script at all.
struct ScriptChunkHolder {
    std::unique_ptr<QV::CLuaScriptSource> chunk;
    const CAbility* owner = nullptr;
    bool HasScript() const { return chunk != nullptr; }
};

struct AbilityTargetRecord {
    int32_t definition = 0;
    int32_t compartment = 0;
    int32_t count = 1;
    uint32_t flags = 0;    // COUNT_UP_TO, COUNT_ANY_NUMBER, TARGET_AT_RANDOM, TARGET_DIVIDES...
    uint32_t modeMask = 0; // 0: every mode
    std::string tag;
    bool dependency = false;
    bool notTargeted = false;
    ScriptChunkHolder script;
};

struct AbilityTriggerRecord {
    ScriptChunkHolder script;
    int32_t event = 87;
    int32_t qualifier = 0;
    int32_t damageKind = 0;
    int32_t fromZone = 0;
    int32_t toZone = 0;
    bool preTrigger = false;
};

struct AbilityFilterRecord {
    ScriptChunkHolder script;
    bool reevaluates = false;
};

// One action element: list 0 play-time, 1 resolution-time, 2 continuous, 3 plain ACTION.
struct AbilityActionRecord {
    int32_t list = 3;
    bool repeating = false;
    int32_t conditional = 0; // 0 always, 1 if, 2 else
    std::string layer;       // "7c": the digit and letter of a continuous layer
    int32_t layerNumber = 0; // the digit (0 when none)
    int32_t sublayer = 0;    // the letter a to e as 1 to 5; 0 without one
    int32_t filterId = -1;
    uint32_t modeMask = 0;
    // "independent": what the action does cannot hang on who controls its source, so its
    // control-layer record never waits for one that changes that control.
    bool independent = false;
    ScriptChunkHolder script;
    // A continuous action whose script only adds to a power and toughness (see there).
    PowerToughnessShortcut shortcut;
};

enum ActionConditional : int32_t {
    ACTION_ALWAYS = 0,
    ACTION_IF = 1,
    ACTION_ELSE = 2,
};

// The matches of one FILTER of an ability, objects first (by descending id), then players (by
// descending seat); exactly one of the pair is set.
using FilterTarget = std::pair<CObject*, CPlayer*>;
using FilterTargetList = std::vector<FilterTarget>;
// The lists built while one resolution runs, by filter id.
using FilterTargetCache = std::map<int32_t, FilterTargetList>;

// The four action lists of an ability: play-time, resolution-time and continuous actions and
// plain ACTIONs, each in file order, and the run that works them through.
class CActionList {
public:
    void AddAction(AbilityActionRecord action);
    const std::vector<AbilityActionRecord>& Get(int32_t list) const;
    bool IsEmpty(int32_t list) const { return Get(list).empty(); }

    // Runs the list of the phase from where the run state stands (play-time 0, resolution-time 1,
    // the continuous actions of the filter key and layer 2). Returns true when an action opened a
    // query (or the duel became busy): a later call resumes after it. Resolution-time actions
    // with a filter id run once per match of that FILTER (with a cache given), and after each
    // step the queued zone moves and damage are settled.
    bool Run(CObject* object, const CAbility* ability, CPlayer* player, int32_t phase, ActionRunState& run,
             CDataChest* chest, FilterTargetCache* cache, int32_t filterKey, int32_t layer, int32_t sublayer,
             uint32_t modes) const;
    // One action (IF/ELSE and the mode mask decide whether it runs); true when it suspended.
    // again: a repeating action asked to run again.
    static bool RunAction(const AbilityActionRecord& action, CObject* object, const CAbility* ability,
                          CDataChest* chest, CPlayer* player, ActionRunState& run, uint32_t modes, bool& again);

private:
    bool matchesContinuous(const AbilityActionRecord& action, int32_t filterKey, int32_t layer, int32_t sublayer) const;
    int32_t nextContinuous(size_t from, int32_t filterKey, int32_t layer, int32_t sublayer) const;

    std::array<std::vector<AbilityActionRecord>, 4> m_lists;
};

class CAbility : public CLuaClass<CAbility>, public IStackAbility {
public:
    // Option words, by kind: the settings of the ability element.
    static constexpr int32_t OPTION_WORDS = 10;

    CAbility(const CCardAbility& declared, CObject& object);
    ~CAbility() override;
    CAbility(const CAbility&) = delete;
    CAbility& operator=(const CAbility&) = delete;

    // ---- the record ----------------------------------------------------------------------------
    const CCardAbility& GetDeclared() const { return m_declared; }
    CObject& GetObject() const { return m_object; }
    int32_t GetKind() const { return m_declared.kind; }
    bool IsActivatedOrUtility() const { return GetKind() == ABILITY_ACTIVATED || GetKind() == ABILITY_UTILITY; }
    int32_t GetActiveZone() const { return m_declared.activeZone; }
    int32_t GetIndex() const { return m_declared.index; }
    int32_t GetIdentifier() const { return m_declared.identifier; }
    int32_t GetCastKind() const { return m_declared.castKind; }
    int32_t GetOption(int32_t word) const { return word >= 0 && word < OPTION_WORDS ? m_options[size_t(word)] : 0; }
    const AbilityAvailability& GetAvailability() const { return m_declared.availability; }
    int32_t GetPerTurnLimit() const { return m_declared.availability.perTurnLimit; }
    const CCostCollection& GetCosts() const { return m_declared.costs; }
    const CManaCost& GetManaCost() const { return m_declared.costs.GetManaCost(); }
    const CAIAvailabilityStore& GetAIAvailability() const { return m_declared.aiAvailability; }
    // The chest key of the ability's linked group (the card number << 8 | group); -1 when none.
    int32_t GetLinkedGroupKey() const { return m_linkedGroupKey; }
    // Granted to the object by an effect rather than printed on its card.
    bool IsGranted() const { return m_granted; }
    // Told apart from every other ability made in this process (never 0): a filter built from
    // one of its definitions stays current while the stamp is the same.
    int32_t GetDefinitionStamp() const { return m_definitionStamp; }
    void MarkGranted() { m_granted = true; }
    // The ability as the trigger store and the stack read it, made on the first ask and kept as
    // long as the ability; null unless the ability is a triggered one.
    CCardTriggerAbility* GetTriggerAdapter();

    // ---- last known information ----------------------------------------------------------------
    // Sets the flags a script text asks for by reading an object as it was: "EffectSourceLKI("
    // for an activated or triggered ability, "TriggerObjectLKI(" and "SecondaryObjectLKI(" for
    // a triggered one (plain, case-sensitive search). The card's filter, duration, filter
    // condition, intervening-if and action texts are noted when the ability is made.
    static void NoteLKIUse(CAbility& ability, const std::wstring& text);
    // Whether the effect source is kept as it was (-1014): its flag, or an activated or
    // triggered ability with a target record.
    bool StoresEffectSourceLKI() const;
    bool StoresTriggerObjectLKI() const { return m_lkiTriggerObject; }
    bool StoresSecondaryObjectLKI() const { return m_lkiSecondaryObject; }

    const std::vector<AbilityTargetRecord>& GetTargetRecords() const { return m_targets; }
    const std::vector<AbilityTriggerRecord>& GetTriggerRecords() const { return m_triggers; }
    int32_t GetTriggerCount() const { return static_cast<int32_t>(m_triggers.size()); }
    const std::map<int32_t, ScriptChunkHolder>& GetTargetDefinitions() const { return m_targetDefinitions; }
    const std::map<int32_t, ScriptChunkHolder>& GetCostDefinitions() const { return m_costDefinitions; }
    const std::map<int32_t, ScriptChunkHolder>& GetTargetSortDefinitions() const { return m_sortDefinitions; }
    const std::map<int32_t, AbilityFilterRecord>& GetFilters() const { return m_filters; }
    const std::map<int32_t, ScriptChunkHolder>& GetFilterConditions() const { return m_filterConditions; }
    const std::map<int32_t, int32_t>& GetTargetingHints() const { return m_declared.simplifiedTargeting; }
    const std::vector<ScriptChunkHolder>& GetAvailabilityScripts() const { return m_availabilityScripts; }
    const ScriptChunkHolder& GetDurationScript() const { return m_duration; }
    const ScriptChunkHolder& GetCleanupScript() const { return m_cleanup; }
    const ScriptChunkHolder& GetAIPlayScore() const { return m_aiPlayScore; }
    const ScriptChunkHolder& GetInterveningIf() const { return m_interveningIf; }
    const ScriptChunkHolder& GetMayScript() const { return m_may; }
    const ScriptChunkHolder& GetAutoSkipScript() const { return m_autoSkip; }
    const std::vector<AbilityActionRecord>& GetActions(int32_t list) const;
    // The continuous layers the continuous actions use: a bit per layer digit and per letter.
    uint16_t GetLayerDigitMask() const { return m_layerDigits; }
    uint16_t GetLayerLetterMask() const { return m_layerLetters; }
    // The PREREQUISITE of a generic cost entry of this ability (null when it has none), and
    // running the actions written inside the entry, in file order.
    const ScriptChunkHolder* GetCostPrerequisite(const AbilityCost& entry) const;
    void RunCostActions(const AbilityCost& entry, CPlayer* player, CDataChest* chest) const;
    // The MODE scripts in the ability's mode order.
    const std::vector<ScriptChunkHolder>& GetModeScripts() const { return m_modeScripts; }

    // ---- the computer opponent's stack-target marks (AbilityResolution.cpp) --------------------
    // The marks of the ability's target records together: the first when a record may name a
    // spell or an ability on the stack (its filter looks at the stack, or at every zone), the
    // second when a record may name a permanent (its filter looks at the battlefield, or at every
    // zone). Read from the filters the target definitions build for the player, once; an
    // ability without target records has none.
    static constexpr uint32_t STACK_TARGET_FIRST = 1;
    static constexpr uint32_t STACK_TARGET_SECOND = 2;
    uint32_t GetStackTargetMarks(CPlayer* player) const;

    // ---- availability (AbilityAvailability.cpp) -----------------------------------------------
    // The availability of the ability for the player. mana: while a cost is being paid, the mana
    // still owed (a mana ability that could help needs no timing, target or busy test); extra: a
    // further cost collection paid with the ability's own. With collectReasons the player's reason
    // mask is cleared and every failing test sets its bit; the first failure's code is returned.
    // A utility ability that casts its card (ALTERNATE, FLASHBACK, RETRACE, NORMAL_CAST) answers
    // with the card's playability through it.
    int32_t CheckAvailability(const CManaCost* mana, CPlayer* player, bool collectReasons,
                              const CCostCollection* extra = nullptr) const;
    // Upkeep, combat and turn settings, then every availability script as a condition.
    bool CheckRestrictions(CPlayer* player) const;
    // CONSIDERED_FOR_ACTIVATION: true when no listener forbade it.
    bool PassesActivationVeto(CPlayer* player) const;
    int32_t CountActivationsThisTurn() const;
    // Whether the ability's targets can be chosen now: every target record finds as many legal
    // targets as it needs (see the full form below).
    bool CheckTargetsAvailable(CPlayer* player) const;
    bool CanPayCosts(CPlayer* player, const CCostCollection* extra = nullptr) const;
    // The computer opponent's timing filter of its duel copies.
    bool CheckComputerWindow(CPlayer* player) const;
    static bool CheckAIAvailability(const CObject& object, const CPlayer* player, const CAIAvailabilityStore& store);
    // How many times in a row the object's controller could pay the mana cost now (0 to 50).
    int32_t CountAffordableActivations() const;
    static constexpr int32_t MAX_AFFORDABLE_ACTIVATIONS = 50;
    static constexpr int32_t COMPUTER_ACTIVATION_LIMIT = 5;

    // ---- activation and resolution (AbilityActivation.cpp, AbilityResolution.cpp) --------------
    // Starts using the ability: an activated ability must be available and a triggered one must
    // find its targets; a utility ability casts its card. Anything else becomes the player's
    // activation decision. The incoming chest (a trigger's) is copied into the activation's own.
    // False when nothing was queued.
    bool Activate(CPlayer* player, CDataChest* chest = nullptr, int32_t count = 1);
    // The ability's play-time actions (the decision's step before the costs).
    bool RunPlayTimeActions(CDataChest* chest, CPlayer* player, CObject* object, ActionRunState& run) const;
    // The resolution-time actions, then the temporary effects the continuous actions leave.
    bool Resolve(CObject* object, CDataChest* chest, CPlayer* player, ActionRunState& run) const;
    // The legality check before resolving: illegal targets leave their lists; false when the
    // ability had targets and none is left (or its intervening condition fails).
    bool CheckTargetsOnResolution(CObject* object, CPlayer* player, CDataChest* chest) const;
    // The events of an ability that has just gone on the stack, for each of the copies.
    void AnnounceOnStack(CObject* object, CPlayer* player, int32_t copies) const;
    // The AUTO_SKIP settings: whether the stack may resolve the entry without a window.
    bool ShouldAutoSkip(CObject* object, CDataChest* chest, CPlayer* player) const;
    // The matches of a FILTER of the ability (cached per resolution); null without that FILTER.
    const FilterTargetList* GetFilterTargets(int32_t filterId, CObject* object, CPlayer* player, CDataChest* chest,
                                             FilterTargetCache& cache) const;
    // The object's working filter for a target record: its definition run, the targeted flag
    // and the hint of the record's compartment. False when nothing says what may be chosen.
    bool PrepareTargetFilter(const AbilityTargetRecord& record, CObject& object, CPlayer* player,
                             CDataChest* chest) const;
    // Runs the target definition into the object's working filter (cleared first).
    void RunTargetDefinition(int32_t definition, CObject* object, CPlayer* player, CDataChest* chest) const;
    // The record's count as its script adjusts it: the script finds the count under
    // TARGET_COUNT_KEY of the effect chest and leaves the count it wants there. The record's own
    // count without a script (or without a chest).
    static constexpr int32_t TARGET_COUNT_KEY = -1300;
    int32_t RunTargetCountScript(const AbilityTargetRecord& record, CObject* object, CPlayer* player,
                                 CDataChest* chest) const;
    // The full target test. modes: the modes that still have their targets (in/out); xMask: the
    // X values that have targets for an ability whose targets depend on X.
    bool CheckTargetsAvailable(CPlayer* player, CDataChest* chest, bool automatic, bool collect, uint32_t* modes,
                               uint64_t* xMask, int32_t firstRecord) const;
    bool CheckTargetRecords(size_t first, CObject* object, CPlayer* player, CDataChest* chest, bool automatic,
                            uint32_t wantedModes, uint32_t& modes, bool collect) const;
    // The bits of every mode the ability defines (0 without modes).
    uint32_t GetDefinedModes() const { return m_declared.modes.empty() ? 0 : m_declared.definedModes; }
    bool HasModes() const { return GetDefinedModes() != 0; }
    const CActionList& GetActionList() const { return m_actionList; }
    // Stores the effect's source in a fresh chest: -1011, the last known information under -1014
    // when the ability keeps it, and the linked group's chest under -1013.
    void FillEffectChest(CDataChest& chest, CObject& object) const;

    // ---- IStackAbility ------------------------------------------------------------------------
    int32_t GetAbilityKind() const override { return GetKind(); }
    int32_t GetAbilityId() const override { return GetIdentifier(); }
    // Only an ability limited to so many activations a turn keeps a tally of them.
    int32_t GetActivationTallyKey() const override { return GetPerTurnLimit() > 0 ? GetIdentifier() : -1; }
    bool TestWindowSkip(CObject* source, CDataChest* chest, CPlayer* player) override
    {
        return ShouldAutoSkip(source, chest, player);
    }
    bool CheckTargets(CObject* source, CPlayer* player, CDataChest* chest) override
    {
        return CheckTargetsOnResolution(source, player, chest);
    }
    bool IsOptional() const override { return m_declared.optional; }
    bool HasDecisionScript() const override { return m_may.HasScript(); }
    bool RunDecisionScript(CObject* source, CPlayer* player, CDataChest* chest) override;
    bool AlwaysAsks() const override { return m_declared.alwaysPrompt; }
    std::string GetQuestionKey() const override { return m_declared.mayTag; }
    const ICardAbility* GetCardAbility() const override { return &m_declared; }
    // Runs the resolution of the entry for its controller (the run state lives in the stack's
    // list); a declined ability runs nothing.
    bool Resolve(CStack& stack, CStackEntry& entry, ResolvingAbilityList& abilities, bool declined) override;

    // Runs a script of the ability as a condition with the object and the player (no chest: none
    // is passed). No chunk passes; a script that answers neither true nor a non-zero number fails.
    bool RunCondition(const ScriptChunkHolder& holder, CPlayer* player, CDataChest* chest) const;
    // Runs a script of the ability for its effect.
    void RunAction(const ScriptChunkHolder& holder, CPlayer* player, CDataChest* chest) const;

    // Script class "__Ability": no methods of its own.
    static const char* LuaClassName() { return "__Ability"; }
    static const LuaMethodEntry<CAbility>* LuaMethods();

private:
    int32_t checkPlain(const CManaCost* mana, CPlayer& player, const CCostCollection* extra) const;
    int32_t checkCollecting(CPlayer& player, const CCostCollection* extra) const;
    bool playerMayUseObject(const CPlayer& player) const;
    bool abilitiesForbidden(const CPlayer& player) const;
    ScriptChunkHolder makeHolder(const CardScriptText& text) const;
    void readScripts();

    const CCardAbility& m_declared;
    bool m_lkiEffectSource = false;
    bool m_lkiTriggerObject = false;
    bool m_lkiSecondaryObject = false;
    // A granted ability's declaration belongs to another card spec: held while the ability is.
    std::shared_ptr<const CCardSpec> m_specHold;
    CObject& m_object;
    std::array<int32_t, OPTION_WORDS> m_options = {};
    int32_t m_linkedGroupKey = -1;
    int32_t m_definitionStamp = 0;
    bool m_granted = false;
    mutable int32_t m_stackTargetMarks = -1; // -1 until first read
    std::unique_ptr<CCardTriggerAbility> m_triggerAdapter;
    std::vector<AbilityTargetRecord> m_targets;
    std::vector<AbilityTriggerRecord> m_triggers;
    std::map<int32_t, ScriptChunkHolder> m_targetDefinitions;
    std::map<int32_t, ScriptChunkHolder> m_costDefinitions;
    std::map<int32_t, ScriptChunkHolder> m_sortDefinitions;
    std::map<int32_t, AbilityFilterRecord> m_filters;
    std::map<int32_t, ScriptChunkHolder> m_filterConditions;
    std::vector<ScriptChunkHolder> m_availabilityScripts;
    ScriptChunkHolder m_duration;
    ScriptChunkHolder m_cleanup;
    ScriptChunkHolder m_aiPlayScore;
    ScriptChunkHolder m_interveningIf;
    ScriptChunkHolder m_may;
    ScriptChunkHolder m_autoSkip;
    CActionList m_actionList;
    uint16_t m_layerDigits = 0;
    uint16_t m_layerLetters = 0;
    std::vector<ScriptChunkHolder> m_modeScripts;
    struct CostScripts {
        ScriptChunkHolder prerequisite;
        std::vector<ScriptChunkHolder> actions; // play-time, then resolution-time, in file order
    };
    std::map<const AbilityCost*, CostScripts> m_costScripts;
};

// The abilities of one object: its card's, in file order, and those granted to it.
class CObjectAbilities {
public:
    explicit CObjectAbilities(CObject& object);
    ~CObjectAbilities();
    CObjectAbilities(const CObjectAbilities&) = delete;
    CObjectAbilities& operator=(const CObjectAbilities&) = delete;

    // The object's ability for a declaration: one of its card's, or one granted to it that has
    // been made already. Never makes one: a lookup that only asks leaves the set as it is.
    CAbility* Find(const ICardAbility* declared) const;
    // The same, making a granted ability for a card file's declaration on the first ask: for the
    // callers that are about to use it (a decision's ability, a trigger's, one the object's
    // characteristics carry). Null for no declaration or one that is not a card file's.
    CAbility* Obtain(const ICardAbility* declared);
    // The ability of the object's own card with that file index; null when none.
    CAbility* FindByIndex(int32_t index) const;
    // The object's ability (its card's first, then the granted ones) with that card-file id;
    // null when none. Never makes one.
    CAbility* FindById(int32_t identifier) const;
    const std::vector<std::unique_ptr<CAbility>>& GetOwn() const { return m_own; }
    const std::vector<std::unique_ptr<CAbility>>& GetGranted() const { return m_granted; }
    size_t GetGrantedCount() const { return m_granted.size(); }

private:
    CObject& m_object;
    std::vector<std::unique_ptr<CAbility>> m_own;
    std::vector<std::unique_ptr<CAbility>> m_granted;
};

} // namespace VOR
