// VOR::CCardSpec: the definition of one card as its card file gives it - identity, text keys,
// printed characteristics (with the abilities as the file declares them), the computer
// opponent's scoring data, sealed-play heuristics, token registrations, help, hints, special
// effects, animations and frame type. Every object of a duel that shows the card points to one
// card spec and resets its own characteristics from the card spec's set.
//
// What a caller must know:
// - Card specs are made only by reading card files (LoadCardFile, under the data loader's
//   lock) and are shared through std::shared_ptr: the loader's tables hold one reference, every
//   object that shows the card should hold another. A card spec replaced by a newer version
//   of its file, or dropped when the last data set is released, stays alive until the last
//   holder lets go, so nothing ever points to a freed card spec.
// - After registration a card spec does not change, except for the per-duel object serial
//   counters (each duel number belongs to one thread) and the number caches (atomic).
// - Abilities are kept as the file declares them (CCardAbility records with their triggers,
//   targets, costs and script texts); turning the script texts into chunks is the ability
//   model's work.
// - Text keys: the key is the upper-case file name; titles, type lines, flavour texts and
//   abilities derive "_TITLE", "_TYPE_LINE", "_FLAVOUR" and "_A%02u" keys from it.
#pragma once

#include "engine/script/LuaClass.h"
#include "rules/cards/CardCharacteristics.h"
#include "rules/cards/CardFileReader.h"
#include "rules/cards/ManaCost.h"
#include "rules/cards/SealedSynergyBonus.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class IStack;

namespace VOR {

class CCardSpec;

constexpr int32_t CARD_ZONE_SLOTS = 12;  // zones 0..11 have scores
constexpr int32_t CARD_DUEL_NUMBERS = 8; // object serials per duel number
constexpr int32_t CARD_VERSION_FULL_NO_DUEL = -1;
constexpr int32_t CARD_VERSION_DISPLAY = -2;
constexpr int32_t CARD_VERSION_SUMMARY = -3;

enum AbilityKind : int32_t {
    ABILITY_STATIC = 0,
    ABILITY_TRIGGERED = 1,
    ABILITY_ACTIVATED = 2,
    ABILITY_SPELL = 3,
    ABILITY_UTILITY = 4,
    ABILITY_MANA = 5,
};

// ---- records of the card spec ------------------------------------------------------------
struct CounterScore {
    int32_t counterType = 0;
    float score = 0.0f;
    int32_t maxCounters = 0;
};

struct CardHelpEntry {
    std::wstring title;
    std::wstring body;
    int32_t zone = 0;
    bool zoneReverse = false;
};

struct CardHint {
    const CCardSpec* spec = nullptr;
    int32_t hintNumber = 0;
    int32_t triggerEvent = 85;
    int32_t triggerValue = -1;
    int32_t localTrigger = -1;
    bool twoHeadedGiantOnly = false;
};

struct TokenRegistration {
    std::wstring name;
    int32_t reservation = 0;
};

struct CardEffectRecord {
    std::string name;
    uint32_t hash = 0;
    int32_t abilityIndex = -1;
    int32_t powerBoundaryMin = -1;
    int32_t powerBoundaryMax = -1;
    bool targettingArrow = false;
};

// The name CCardSpec keeps its sealed synergy bonuses under.
using SynergyBonus = SealedSynergyBonus;

struct SealedHeuristics {
    bool hasActivationCost = false;
    CManaCost activationCost;
    float score = 0.0f;
    bool isRemoval = false;
    bool isCombatTrick = false;
    bool isFixing = false;
    std::vector<int32_t> synergyTags;
    std::vector<SynergyBonus> synergyBonuses;
};

// One AI_AVAILABILITY entry: a window (type 0), a response (1) or a restriction (2).
struct AIAvailabilityEntry {
    int32_t type = 0;
    int32_t windowStep = 0;
    int32_t windowTurn = 0;
    bool inCombat = false;
    bool responseSource = false;
    bool responseTarget = false;
    int32_t restrictionType = 0;
    int32_t restrictionCharacteristic = 0;
    bool checkParent = false;

    // Equal types with equal settings of that type.
    bool SameAs(const AIAvailabilityEntry& other) const;
};

class CAIAvailabilityStore {
public:
    // Restrictions go to their own list; an entry equal to one already listed is not added.
    bool Add(const AIAvailabilityEntry& entry);
    bool HasWindow(int32_t step, int32_t turn) const; // a window entry, not in combat
    const std::vector<AIAvailabilityEntry>& GetWindows() const { return m_windows; }
    const std::vector<AIAvailabilityEntry>& GetRestrictions() const { return m_restrictions; }

private:
    std::vector<AIAvailabilityEntry> m_windows;
    std::vector<AIAvailabilityEntry> m_restrictions;
};

// A script text of the file, kept with the name its chunk will carry.
struct CardScriptText {
    int32_t scriptKind = SCRIPT_KIND_UNKNOWN;
    std::wstring element;   // as written
    std::wstring chunkName; // "%ls (%d, %ls)" or "%ls (%ls)"
    std::wstring text;
    std::vector<std::pair<std::wstring, std::wstring>> attributes; // the element's, as written
    int32_t id = -1;                                               // the definition's "id" or the filter's and action's "filter_id"; -1 when none
};

// ---- abilities as the card file declares them --------------------------------------------------
struct AbilityTrigger {
    int32_t event = 87; // 85 unknown name, 87 no value
    int32_t qualifier = 0;
    int32_t damageKind = 0;
    int32_t fromZone = 0;
    int32_t toZone = 0;
    bool preTrigger = false;
    std::wstring condition; // empty: passes
};

struct AbilityTarget {
    int32_t definition = 0;
    int32_t compartment = 0;
    int32_t count = 1;
    uint32_t flags = 0;
    uint32_t modeMask = 0;
    bool dependency = false;
    bool notTargeted = false;
    std::string tag;
    std::wstring countScript;
};

class CCardAbility;

// Cost kinds of a COST element's "type" ("...Self" sets the applies-to-self flag).
enum CostKind : int32_t {
    COST_KIND_NONE = 0, // any other text: cannot be paid
    COST_KIND_MANA = 1,
    COST_KIND_LIFE = 2,
    COST_KIND_DISCARD = 3,
    COST_KIND_DISCARD_AT_RANDOM = 4,
    COST_KIND_TAP = 5,
    COST_KIND_UNTAP = 6,
    COST_KIND_SACRIFICE = 7,
    COST_KIND_RETURN_TO_HAND = 8,
    COST_KIND_EXILE = 9,
    COST_KIND_REVEAL = 10,
    COST_KIND_ADD_COUNTERS = 11,
    COST_KIND_REMOVE_COUNTERS = 12,
    COST_KIND_GENERIC = 13, // paid by the entry's own scripts
};

// Count flags of costs and targets.
constexpr uint32_t COUNT_UP_TO = 0x1;
constexpr uint32_t COUNT_ANY_NUMBER = 0x100;
constexpr uint32_t TARGET_AT_RANDOM = 0x40;
constexpr uint32_t TARGET_DIVIDES = 0x200;            // damage or counters are divided among the targets
constexpr uint32_t TARGET_DAMAGE_ASSIGNMENT = 0x600;  // damage divided
constexpr uint32_t TARGET_COUNTER_ASSIGNMENT = 0x200; // counters divided

// One COST element: a cost entry of its ability's cost collection.
struct AbilityCost {
    int32_t kind = 0;
    bool appliesToSelf = false;
    int32_t definition = -1;
    int32_t compartment = 0;
    std::string queryTag;
    bool variableManaCost = false;
    CManaCost manaCost;
    int32_t counterType = 0;
    int32_t itemCount = 1;
    bool variableItemCount = false;
    uint32_t flags = 0;
    int32_t amount = 0;
    bool variableAmount = false;
    bool lkiShield = false;
    std::vector<CardScriptText> scripts; // PREREQUISITE and actions inside the cost
    CCardAbility* ability = nullptr;
};

struct AbilityKeyword {
    std::wstring tag;
    std::wstring helpTitle;
    std::wstring helpBody;
};

struct AbilityMode {
    int32_t index = 0;
    uint32_t bit = 0; // 1 << (index - 1) for index 1..32, else 0
    std::wstring tag;
    std::wstring script; // the MODE element's text
};

// The cost entries of one ability in file order, with the summary the rules ask most often:
// whether one taps, whether the object sacrifices or discards itself, and the summed mana of
// the mana entries (the ability's mana cost). The reader refreshes the summary after each COST.
class CCostCollection {
public:
    using Entries = std::vector<std::unique_ptr<AbilityCost>>;

    AbilityCost& Add(std::unique_ptr<AbilityCost> entry);
    void RefreshSummary();

    bool empty() const { return m_entries.empty(); }
    size_t size() const { return m_entries.size(); }
    const std::unique_ptr<AbilityCost>& operator[](size_t i) const { return m_entries[i]; }
    Entries::const_iterator begin() const { return m_entries.begin(); }
    Entries::const_iterator end() const { return m_entries.end(); }
    const AbilityCost* back() const { return m_entries.empty() ? nullptr : m_entries.back().get(); }

    // The ability whose costs these are.
    const CCardAbility* GetOwner() const { return m_owner; }
    void SetOwner(const CCardAbility* owner) { m_owner = owner; }

    bool HasTapCost() const { return m_hasTapCost; }
    bool SacrificesItself() const { return m_sacrificesItself; }
    bool DiscardsItself() const { return m_discardsItself; }
    const CManaCost& GetManaCost() const { return m_manaCost; }

private:
    Entries m_entries;
    const CCardAbility* m_owner = nullptr;
    bool m_hasTapCost = false;
    bool m_sacrificesItself = false;
    bool m_discardsItself = false;
    CManaCost m_manaCost;
};

struct AbilityAvailability {
    bool sorceryTime = false;
    bool duringYourTurn = false;
    bool duringOpponentsTurn = false;
    bool upkeep = false;
    bool combat = false;
    bool nonCombat = false;
    int32_t perTurnLimit = 0;
    bool anyPlayer = false;
};

class CCardAbility : public ICardAbility {
public:
    CCardAbility(CCardSpec& spec, int32_t kind, int32_t index) : m_spec(&spec), kind(kind), index(index)
    {
        costs.SetOwner(this);
    }
    CCardAbility(const CCardAbility&) = delete;
    CCardAbility& operator=(const CCardAbility&) = delete;

    // ICardAbility
    int32_t GetIdentifier() const override { return identifier; }
    int32_t GetResourceId() const override { return resourceId; }
    int32_t GetBadge() const override { return hasBadge ? badge : NO_BADGE; }
    bool IsManaAbility() const override { return kind == ABILITY_MANA; }
    bool IsUtilityAbility() const override { return kind == ABILITY_UTILITY; }
    int32_t GetCastKind() const override { return castKind; }
    bool IsWorthlessToComputer() const override { return worthless; }
    bool IsTriggered() const override { return kind == ABILITY_TRIGGERED; }
    bool IsStatic() const override { return kind == ABILITY_STATIC; }
    uint32_t GetStaticLayers() const override { return staticLayers; }
    const CCardCharacteristics* GetCardCharacteristics() const override;

    CCardSpec& GetSpec() { return *m_spec; }
    const CCardSpec& GetSpec() const { return *m_spec; }

    // The script texts of one element name (as written, any case), in file order.
    std::vector<const CardScriptText*> FindScripts(std::wstring_view element) const;

private:
    CCardSpec* m_spec;

public:
    int32_t kind;
    int32_t index;
    int32_t identifier = 0; // set on completion
    std::wstring textKey;
    bool commaSpace = false;
    int32_t resourceId = -1;
    int32_t activeZone = 15;
    int32_t linkedGroup = -1;
    // option words by name
    bool replacementEffect = false;
    bool replacementQuery = false;
    bool forcedSkip = false;
    int32_t priority = 0;
    bool hasBadge = false;
    int32_t badge = 0;
    int32_t hintName = 0;
    int32_t replacementEffectType = 0;
    bool firebreathing = false;
    int32_t attachDefinition = -1;
    bool originControllerCanUse = false;
    bool ignoreTiming = false;
    int32_t castKind = 0;
    std::string tag;
    std::string secondaryTag;
    uint32_t staticLayers = 0; // the ability model fills these from its continuous actions

    std::vector<AbilityTrigger> triggers;
    std::vector<AbilityTarget> targets;
    bool targetsDependOnX = false;
    CCostCollection costs;
    CManaCost producedMana;
    bool producesMana = false;
    AbilityAvailability availability;
    bool holdPriority = false;
    bool alwaysUse = false;
    bool combatImmunity = false;
    bool worthless = false;
    CAIAvailabilityStore aiAvailability;
    std::map<int32_t, int32_t> simplifiedTargeting; // compartment -> hint
    std::vector<AbilityKeyword> keywords;
    bool hasModeSelect = false;
    std::wstring modeSelectTag;
    int32_t modeMin = 1;
    int32_t modeMax = 1;
    uint32_t definedModes = 0; // the bits of the modes added so far
    std::vector<AbilityMode> modes;
    std::wstring displayText;   // the ability's LOCALISED_TEXT in the current language
    int32_t simpleDuration = 0; // DURATION: 0 the script decides, 1 until end of turn, 2 effect source, 3 forever
    int32_t simpleCleanup = 0;  // CLEANUP: 1 end of turn
    bool fireOnce = false;
    bool optional = false; // a MAY element
    bool alwaysPrompt = false;
    std::string mayTag;
    bool ignoreResolutionCheck = false; // INTERVENING_IF
    bool neverBatch = false;
    uint32_t stackEquivalenceKey = 0;
    bool autoSkipAlways = false;
    bool autoSkipNoEffectSource = false;
    bool autoSkipNoTriggerObject = false;
    bool autoSkipNoSecondaryObject = false;
    std::vector<int32_t> intrinsics;                                    // characteristic numbers it prints
    std::vector<std::pair<std::wstring, int32_t>> counterRegistrations; // name, proliferate
    std::vector<CardScriptText> scripts;                                // script-bearing children in file order
};

// ---- the card spec -------------------------------------------------------------------------
class CCardSpec : public CLuaClass<CCardSpec>, public std::enable_shared_from_this<CCardSpec> {
public:
    CCardSpec(int32_t version, int32_t format, int32_t exportVersion);
    ~CCardSpec();
    CCardSpec(const CCardSpec&) = delete;
    CCardSpec& operator=(const CCardSpec&) = delete;

    // Reads one card file (the caller holds the loader's lock and has set the load mode). A file
    // that cannot be opened or parsed registers nothing.
    static void LoadCardFile(const std::string& path, const std::string& fileName);
    // Root-level callbacks of the card reader.
    static void ReadRootElement(XMLScriptHandler& reader, const std::wstring& name, const XMLWideAttributes& attributes);
    static void RegisterWithLoader(XMLScriptHandler& reader, const std::wstring& name);
    static void StartCardElement(XMLScriptHandler& reader, const std::wstring& name, const XMLWideAttributes& attributes);
    static void EndCardElement(XMLScriptHandler& reader, const std::wstring& name);
    // Ability identifiers and default AI windows (called once, before registration).
    static void CompleteLoad(CCardSpec& spec);

    std::wstring MakeAbilityTextKey(uint32_t index) const; // key + "_A%02u" of index mod 100

    // ---- identity ------------------------------------------------------------------------------
    int32_t GetVersion() const { return m_version; }
    int32_t GetFormat() const { return m_format; }
    int32_t GetExportVersion() const { return m_exportVersion; }
    int32_t GetRarity() const { return m_rarity; }
    const std::wstring& GetFileName() const { return m_fileName; }
    const std::wstring& GetKey() const { return m_key; }
    const std::string& GetCardName() const { return m_cardName; }
    const std::wstring& GetTitleKey() const { return m_titleKey; }
    // The card's title in the text table's language ("Ember Wisp"); the file name (else the key)
    // for a card whose title is not in the table.
    std::wstring GetTitle() const;
    const std::wstring& GetTypeLineKey() const { return m_typeLineKey; }
    const std::wstring& GetFlavourKey() const { return m_flavourKey; }
    const std::wstring& GetArtist() const { return m_artist; }
    // The one change a loaded card takes: a basic land showing the alternative art credits that
    // art's artist (main thread only).
    void SetArtist(const std::wstring& artist) { m_artist = artist; }
    const std::wstring& GetFrameColour() const { return m_frameColour; }
    int32_t GetFrameType() const { return m_frameType; }
    int32_t GetCollectorNumber() const { return m_collectorNumber; }
    int32_t GetLandGroup() const { return m_landGroup; }
    bool IsToken() const { return m_token; }
    const std::wstring& GetArtId() const { return m_artId; }
    const std::wstring& GetOrreryId() const { return m_orreryId; }
    bool HasArtId() const { return m_hasArtId; }
    bool HasOrreryId() const { return m_hasOrreryId; }
    // The art id into a buffer of 128 wide characters (empty when none); false when cut.
    bool CopyArtId(wchar_t (&buffer)[128]) const;
    int32_t GetOrreryNumber() const; // Orrery id, else art id, as a number; else 0
    int32_t GetArtNumber() const;
    void GetArtUV(float& u0, float& v0, float& u1, float& v1) const;

    // ---- characteristics and abilities ---------------------------------------------------------
    const CCardCharacteristics& GetCharacteristics() const { return m_characteristics; }
    CCardCharacteristics& GetCharacteristicsForLoad() { return m_characteristics; }
    int32_t GetAbilityCount() const { return m_abilityCount; }
    const std::vector<std::unique_ptr<CCardAbility>>& GetAbilities() const { return m_abilities; }
    const CCardAbility* GetAbility(int32_t index) const; // by file index, null when none
    // Printed power and toughness, "*" read as 0.
    int32_t GetPower() const { return m_characteristics.GetPower(); }
    int32_t GetToughness() const { return m_characteristics.GetToughness(); }

    // ---- computer opponent ---------------------------------------------------------------------
    float GetBaseScore(int32_t zone) const; // 0 outside 0..11
    float GetParentScore() const { return m_parentScore; }
    float GetScoreMultiplier(int32_t zone) const;                   // 0 outside 0..11
    const CardScriptText* GetCustomScoreScript(int32_t zone) const; // null when none
    int32_t GetAIScoreMode() const { return m_aiScoreMode; }
    const std::vector<CounterScore>& GetCounterScores() const { return m_counterScores; }
    const CAIAvailabilityStore& GetAIAvailability() const { return m_aiAvailability; }
    bool GetHoldPriority() const { return m_holdPriority; }
    bool GetAlwaysUse() const { return m_alwaysUse; }
    bool GetCombatImmunity() const { return m_combatImmunity; }
    bool GetWorthless() const { return m_worthless; }
    int32_t GetPlanarDieBehaviour() const { return m_planarDieBehaviour; }
    float GetPlanarDieValue() const { return m_planarDieValue; }

    // ---- sealed play -------------------------------------------------------------------------------
    const SealedHeuristics& GetSealedHeuristics() const { return m_sealed; }
    bool HasSynergyTag(int32_t id) const;
    void AddSealedScore(float score) { m_sealed.score += score; }
    void SetActivationCost(const CManaCost& cost);
    static int32_t SynergyTagId(std::wstring_view text);
    void AddSynergyBonus(float scoreBonus, float densityCap, int32_t synergyTag, int32_t cardType, int32_t subtype,
                         int32_t colour);
    static uint32_t SynergyBonusHash(const SynergyBonus& bonus);
    // Whether an object of objectSpec with those current types, sub-types and colours meets it.
    static bool MatchesSynergyBonus(const SynergyBonus& bonus, const CCardSpec& objectSpec, uint32_t cardTypeMask,
                                    const CSubType* subtypes, uint32_t colourMask);

    // ---- other records -----------------------------------------------------------------------------
    const std::vector<TokenRegistration>& GetTokenRegistrations() const { return m_tokenRegistrations; }
    const std::vector<CardHelpEntry>& GetHelpEntries() const { return m_helpEntries; }
    const std::vector<CardHint>& GetHints() const { return m_hints; }
    const std::vector<CardEffectRecord>& GetEffectRecords() const { return m_effectRecords; }
    const std::string& GetPrimaryAnimation() const { return m_primaryAnimation; }
    const std::string& GetSecondaryAnimation() const { return m_secondaryAnimation; }
    bool GetPrimaryAnimationLoops() const { return m_primaryLoops; }
    bool GetSecondaryAnimationLoops() const { return m_secondaryLoops; }

    // Fetches each registered token's card in full mode and hands it on (the duel's token table).
    void RegisterTokens(const std::function<void(const std::shared_ptr<CCardSpec>&)>& addTokenEntry) const;

    // ---- per-duel object serials -----------------------------------------------------------------
    int32_t NextObjectSerial(int32_t duelNumber); // the counter before it is increased; -1 outside 0..7
    void ResetObjectSerial(int32_t duelNumber);

    // Script class "__CardSpec" (CardSpecScript.cpp). GetOriginalCharacteristics hands out the
    // printed characteristics as a read-only "__Characteristics": the set is shared by every
    // duel and thread, so its script setters raise an error.
    static const char* LuaClassName() { return "__CardSpec"; }
    static const LuaMethodEntry<CCardSpec>* LuaMethods();
    int LuaGetOriginalCharacteristics(IStack& s); // () -> __Characteristics

private:
    friend class XMLScriptHandler;

    float m_baseScores[CARD_ZONE_SLOTS] = {};
    float m_parentScore = 0.0f;
    float m_scoreMultipliers[CARD_ZONE_SLOTS] = {};
    std::unique_ptr<CardScriptText> m_customScores[CARD_ZONE_SLOTS];
    std::vector<CounterScore> m_counterScores;
    int32_t m_version;
    int32_t m_format;
    int32_t m_rarity = 0;
    std::wstring m_fileName;
    std::wstring m_titleKey;
    std::wstring m_artist;
    std::wstring m_frameColour;
    std::wstring m_flavourKey;
    std::wstring m_typeLineKey;
    std::wstring m_key;
    std::string m_cardName;
    std::vector<CardEffectRecord> m_effectRecords;
    std::vector<CardHelpEntry> m_helpEntries;
    std::vector<CardHint> m_hints;
    bool m_token = false;
    int32_t m_aiScoreMode = 0;
    CAIAvailabilityStore m_aiAvailability;
    std::wstring m_artId;
    bool m_hasArtId = false;
    std::wstring m_orreryId;
    bool m_hasOrreryId = false;
    mutable std::atomic<int32_t> m_artNumber{0};
    mutable std::atomic<int32_t> m_orreryNumber{0};
    std::wstring m_artUV;
    bool m_hasArtUV = false;
    int32_t m_collectorNumber = 0;
    int32_t m_landGroup = 0;
    CCardCharacteristics m_characteristics;
    SealedHeuristics m_sealed;
    int32_t m_abilityCount = 0;
    std::vector<std::unique_ptr<CCardAbility>> m_abilities;
    std::vector<TokenRegistration> m_tokenRegistrations;
    int32_t m_objectSerials[CARD_DUEL_NUMBERS] = {};
    int32_t m_planarDieBehaviour = 0;
    float m_planarDieValue = 0.0f;
    bool m_holdPriority = false;
    bool m_alwaysUse = false;
    bool m_combatImmunity = false;
    bool m_worthless = false;
    std::string m_primaryAnimation;
    bool m_primaryLoops = false;
    std::string m_secondaryAnimation;
    bool m_secondaryLoops = false;
    int32_t m_exportVersion;
    int32_t m_frameType = 0;
};

using CardSpecPtr = std::shared_ptr<CCardSpec>;

} // namespace VOR
