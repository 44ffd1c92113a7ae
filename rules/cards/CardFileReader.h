// The card-file reader, VOR::XMLScriptHandler: a SAX handler over wide strings with a stack of
// element frames. Each frame names the callbacks that handle the children of the element it
// stands for, so one reader class serves card files, data-set files and (later) deck, unlock,
// effect and font files: the caller installs its own root callbacks.
//
// For card files the children of the root are looked up in the card-file element table (71
// rows, owned by CDataLoader and built once): a row gives the element name, its handler, its
// attributes with their value kinds and the lightest load mode in which the element is read.
// Ability elements turn their frame into an ability frame; their children are read by the
// ability dispatcher below into the CCardAbility records of the card spec.
//
// What a caller must know:
// - Card files are read only under the data loader's lock (DataSet.h takes it): the element
//   table's attribute rows, the load mode and the loader's current text key are shared.
// - Attribute values carry over from element to element of the same row within one file (an
//   element without an attribute sees the value the last element of that row gave it); every
//   file starts from the defaults (false, 0, empty text, 0.0).
// - An element skipped for the load mode empties the current text key and is skipped with all
//   its children.
// - Faults never stop reading: they are warned about through CDataLoader::Warn, naming the file
//   and the element, and the element or value is left out.
#pragma once

#include "engine/data/XmlHandler.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace VOR {

class CCardSpec;
class CCardAbility;
struct AbilityCost;

// How much of a card file is read (each mode reads what the lighter ones read and more).
enum CardLoadMode : int32_t {
    CARD_LOAD_FULL = 0,    // everything
    CARD_LOAD_DISPLAY = 1, // what a card view shows
    CARD_LOAD_SUMMARY = 2, // identity, types, cost and texts only
};

enum AttributeKind : int32_t {
    ATTRIBUTE_BOOL = 0,
    ATTRIBUTE_INT = 1,
    ATTRIBUTE_TEXT = 2,
    ATTRIBUTE_INT_OR_STAR = 3, // "*" reads as VARIABLE_VALUE
    ATTRIBUTE_FLOAT = 5,
};

// What the element now ending carries; the end callbacks act on it.
enum ScriptKind : int32_t {
    SCRIPT_KIND_NONE = -1,
    SCRIPT_KIND_UNKNOWN = 0,
    SCRIPT_KIND_TRIGGER = 1,
    SCRIPT_KIND_FILTER = 2,
    SCRIPT_KIND_DURATION = 3,
    SCRIPT_KIND_CLEANUP = 4,
    SCRIPT_KIND_COST = 5,
    SCRIPT_KIND_AVAILABILITY = 6,
    SCRIPT_KIND_KEYWORD = 9,
    SCRIPT_KIND_AI_PLAY_SCORE = 10,
    SCRIPT_KIND_PRODUCES = 11,
    SCRIPT_KIND_AI_CUSTOM_SCORE = 12,
    SCRIPT_KIND_ACTION = 13,
    SCRIPT_KIND_PLAY_TIME_ACTION = 14,
    SCRIPT_KIND_RESOLUTION_TIME_ACTION = 15,
    SCRIPT_KIND_CONTINUOUS_ACTION = 16,
    SCRIPT_KIND_LOCALISED_TEXT = 17,
    SCRIPT_KIND_TARGET_DEFINITION = 18,
    SCRIPT_KIND_COST_DEFINITION = 19,
    SCRIPT_KIND_TARGET_SORT_DEFINITION = 20,
    SCRIPT_KIND_FILTER_CONDITION = 21,
    SCRIPT_KIND_INTERVENING_IF = 22,
    SCRIPT_KIND_AI_MODIFIERS = 24,
    SCRIPT_KIND_MODE_SELECT = 25,
    SCRIPT_KIND_MODE = 26,
    SCRIPT_KIND_TARGET = 27,
    SCRIPT_KIND_MAY = 28,
    SCRIPT_KIND_AUTO_SKIP = 29,
    SCRIPT_KIND_PREREQUISITE = 30,
    SCRIPT_KIND_HANDLED = 31,
};

enum FrameKind : int32_t {
    FRAME_CARD = 0,
    FRAME_ABILITY = 2,
    FRAME_COST = 3,
};

constexpr int32_t CARD_ELEMENT_ROWS = 71;
constexpr int32_t CARD_ELEMENT_MAX_ATTRIBUTES = 21;
constexpr int32_t VARIABLE_VALUE = -10000;           // "*" in a card file
constexpr int32_t MAX_PRINTED_NUMBER = 9999;         // the largest power, toughness, count or amount written
constexpr int32_t CARD_NUMBER_LIMIT = (1 << 20) - 1; // art and Orrery numbers (20 bits of an object id)

using XMLWideAttributes = QV::XMLAttributes<std::wstring>;

struct CardAttributeDesc {
    std::wstring name;
    bool present = false;
    AttributeKind kind = ATTRIBUTE_BOOL;
    bool boolValue = false;
    int32_t intValue = 0;
    std::wstring textValue;
    float floatValue = 0.0f;
    bool refused = false; // given, but not a value of its kind (warned about, left out)

    void ResetValue(); // back to false, 0, empty, 0.0 (present and refused cleared)
};

class XMLScriptHandler;
using CardElementHandler = void (*)(XMLScriptHandler& reader, CardAttributeDesc* first);

struct CardElementDesc {
    std::wstring name; // empty for a row used only inside abilities
    CardElementHandler handler = nullptr;
    int32_t attributeCount = 0;
    CardAttributeDesc attributes[CARD_ELEMENT_MAX_ATTRIBUTES];
    int32_t lightestMode = 0;

    void Clear();
};

using FrameStartCallback = void (*)(XMLScriptHandler& reader, const std::wstring& name, const XMLWideAttributes& attributes);
using FrameEndCallback = void (*)(XMLScriptHandler& reader, const std::wstring& name);

struct ScriptReaderFrame {
    FrameStartCallback onChildStart = nullptr;
    FrameEndCallback onChildEnd = nullptr;
    int32_t kind = FRAME_CARD;
    void* object = nullptr; // CCardSpec, CCardAbility or AbilityCost by kind
};

class XMLScriptHandler : public QV::XMLHandler<std::wstring> {
public:
    XMLScriptHandler(std::string filePath, std::string fileName, FrameStartCallback onChildStart,
                     FrameEndCallback onChildEnd);
    ~XMLScriptHandler() override;

    // ---- SAX content -------------------------------------------------------------------------
    void startDocument() override {}
    void startElement(const std::wstring& uri, const std::wstring& localName, const std::wstring& qName,
                      const XMLWideAttributes& attributes) override;
    void endElement(const std::wstring& uri, const std::wstring& localName, const std::wstring& qName) override;
    void characters(const std::wstring& text) override;

    // ---- frames and state ----------------------------------------------------------------------
    ScriptReaderFrame& TopFrame() { return m_frames.back(); }
    ScriptReaderFrame* FrameBelowTop();
    size_t FrameCount() const { return m_frames.size(); }
    const std::string& GetFilePath() const { return m_filePath; }
    const std::string& GetFileName() const { return m_fileName; }
    const std::wstring& GetText() const { return m_text; }
    int32_t GetScriptKind() const { return m_scriptKind; }
    void SetScriptKind(int32_t kind) { m_scriptKind = kind; }
    int32_t GetCustomScoreZone() const { return m_customScoreZone; }
    void SetCustomScoreZone(int32_t zone) { m_customScoreZone = zone; }
    const std::wstring& GetCurrentElement() const { return m_currentElement; }
    // Free for the owner of the root callbacks (the data-set reader keeps its manager here).
    void* userData = nullptr;

    // Card specs made while reading are held here until they are registered, so a file that
    // ends early frees what it made.
    CCardSpec* AdoptCardSpec(std::shared_ptr<CCardSpec> spec);
    std::shared_ptr<CCardSpec> ReleaseCardSpec(CCardSpec* spec);
    // The card being read is left out of the tables (a cost that does not parse would make it
    // free, a name that is not its file's would replace another card): warned about with the
    // reason, and the rest of the card is still read for its warnings.
    void RefuseCard(const std::wstring& reason);
    bool IsRefused(const CCardSpec* spec) const;
    // A "MultiCards" file holds several cards, each named by its FILENAME.
    void SetMultiCardFile(bool multi) { m_multiCards = multi; }
    bool IsMultiCardFile() const { return m_multiCards; }
    // Cards complete in the file, held until the whole file is known to be well-formed.
    void AddCompletedCard(std::shared_ptr<CCardSpec> spec) { m_completed.push_back(std::move(spec)); }
    std::vector<std::shared_ptr<CCardSpec>> TakeCompletedCards() { return std::move(m_completed); }

    // ---- card files ------------------------------------------------------------------------------
    // The on-child-start callback of card frames: table look-up, mode test, attributes, handler.
    static void DispatchCardElement(XMLScriptHandler& reader, const std::wstring& name, const XMLWideAttributes& attributes);
    // The callbacks of ability and cost frames.
    static void DispatchAbilityElement(XMLScriptHandler& reader, const std::wstring& name, const XMLWideAttributes& attributes);
    static void EndAbilityElement(XMLScriptHandler& reader, const std::wstring& name);
    // A frame start callback that reads nothing (children of skipped elements).
    static void SkipElement(XMLScriptHandler& reader, const std::wstring& name, const XMLWideAttributes& attributes);

    // Fills the row's attributes from the element's (present flags cleared first). A number that
    // is not one, or is out of its kind's range, is warned about and reads as not given.
    static void ReadAttributes(XMLScriptHandler& reader, const XMLWideAttributes& attributes, CardElementDesc& row);
    // Strict readers of data numbers: the whole text (blanks around it allowed) must be the
    // number, within the range or finite. False (value kept) otherwise.
    static bool ReadWholeNumber(std::wstring_view text, int32_t lowest, int32_t highest, int32_t& value);
    static bool ReadFiniteFloat(std::wstring_view text, float& value);
    // The attribute at that index read as a decimal integer (0 when no number).
    static int32_t GetAttributeInt(const XMLWideAttributes& attributes, int index);
    // Attribute conversions, shared with the other readers of rules content.
    static bool ReadBool(const std::wstring& text);
    static bool ReadInt(const std::wstring& text, int32_t& value); // false (value kept) when no number
    static float ReadFloat(const std::wstring& text);
    // A localised text of a card file into the text table's card texts; nothing for an empty key.
    static void StoreCardText(const std::wstring& key, const std::wstring& text);

    // ---- value keywords (all compared without regard to case) --------------------------------------
    static int32_t ParseZone(std::wstring_view text);                 // unknown -> 1
    static int32_t ParseQualifier(std::wstring_view text);            // unknown -> 0
    static int32_t ParseDamageKind(std::wstring_view text);           // unknown -> 0
    static int32_t ParseCopyKind(std::wstring_view text);             // unknown -> 0
    static int32_t ParseHintName(std::wstring_view text);             // unknown -> 0
    static int32_t ParseCastKind(std::wstring_view text);             // unknown -> 0
    static int32_t ParseCostKind(std::wstring_view text, bool& self); // unknown -> 0
    static int32_t ParseStep(std::wstring_view text);                 // unknown -> 12
    static int32_t ParseEventName(std::wstring_view text);            // unknown -> 85
    static int32_t ParseBadge(std::wstring_view text);                // unknown -> 0
    static int32_t ParseCharacteristic(std::wstring_view text);       // unknown -> 62
    static int32_t ParseColourName(std::wstring_view text);           // WHITE 1 .. GREEN 5, unknown -> 0

    // ---- element handlers (reader, first attribute row) ---------------------------------------------
    static void ReadArtid(XMLScriptHandler& r, CardAttributeDesc* a);
    static void ReadArtuv(XMLScriptHandler& r, CardAttributeDesc* a);
    static void ReadOrreryid(XMLScriptHandler& r, CardAttributeDesc* a);
    static void ReadTitle(XMLScriptHandler& r, CardAttributeDesc* a);
    static void ReadTypeline(XMLScriptHandler& r, CardAttributeDesc* a);
    static void ReadFilename(XMLScriptHandler& r, CardAttributeDesc* a);
    static void ReadAnimatedartfilename(XMLScriptHandler& r, CardAttributeDesc* a);
    static void ReadCardname(XMLScriptHandler& r, CardAttributeDesc* a);
    static void ReadFlavourtext(XMLScriptHandler& r, CardAttributeDesc* a);
    static void ReadCollectornumber(XMLScriptHandler& r, CardAttributeDesc* a);
    static void ReadArtist(XMLScriptHandler& r, CardAttributeDesc* a);
    static void ReadFramecolour(XMLScriptHandler& r, CardAttributeDesc* a);
    static void ReadRarity(XMLScriptHandler& r, CardAttributeDesc* a);
    static void ReadType(XMLScriptHandler& r, CardAttributeDesc* a);
    static void ReadSubType(XMLScriptHandler& r, CardAttributeDesc* a);
    static void ReadSupertype(XMLScriptHandler& r, CardAttributeDesc* a);
    static void ReadCastingCost(XMLScriptHandler& r, CardAttributeDesc* a);
    static void ReadPower(XMLScriptHandler& r, CardAttributeDesc* a);
    static void ReadToughness(XMLScriptHandler& r, CardAttributeDesc* a);
    static void ReadColour(XMLScriptHandler& r, CardAttributeDesc* a);
    static void ReadStaticAbility(XMLScriptHandler& r, CardAttributeDesc* a);
    static void ReadTriggeredAbility(XMLScriptHandler& r, CardAttributeDesc* a);
    static void ReadActivatedAbility(XMLScriptHandler& r, CardAttributeDesc* a);
    static void ReadSpellAbility(XMLScriptHandler& r, CardAttributeDesc* a);
    static void ReadUtilityAbility(XMLScriptHandler& r, CardAttributeDesc* a);
    static void ReadManaAbility(XMLScriptHandler& r, CardAttributeDesc* a);
    static void ReadCost(XMLScriptHandler& r, CardAttributeDesc* a);
    static void ReadToken(XMLScriptHandler& r, CardAttributeDesc* a);
    static void ReadTokenRegistration(XMLScriptHandler& r, CardAttributeDesc* a);
    static void ReadSfx(XMLScriptHandler& r, CardAttributeDesc* a);
    static void ReadAiBaseScore(XMLScriptHandler& r, CardAttributeDesc* a);
    static void ReadAiScoreMultiplier(XMLScriptHandler& r, CardAttributeDesc* a);
    static void ReadAiCounterScore(XMLScriptHandler& r, CardAttributeDesc* a);
    static void ReadAiCustomScore(XMLScriptHandler& r, CardAttributeDesc* a);
    static void ReadHelp(XMLScriptHandler& r, CardAttributeDesc* a);
    static void ReadHint(XMLScriptHandler& r, CardAttributeDesc* a);
    static void ReadAiDontDuplicate(XMLScriptHandler& r, CardAttributeDesc* a);
    static void ReadKeyword(XMLScriptHandler& r, CardAttributeDesc* a);
    static void ReadLandGroup(XMLScriptHandler& r, CardAttributeDesc* a);
    static void ReadProduces(XMLScriptHandler& r, CardAttributeDesc* a);
    static void ReadLocalisedText(XMLScriptHandler& r, CardAttributeDesc* a);
    static void ReadAiAvailability(XMLScriptHandler& r, CardAttributeDesc* a);
    static void ReadAiPlanarDieBehaviour(XMLScriptHandler& r, CardAttributeDesc* a);
    static void ReadAiModifiers(XMLScriptHandler& r, CardAttributeDesc* a);
    static void ReadAvailability(XMLScriptHandler& r, CardAttributeDesc* a);
    static void ReadTrigger(XMLScriptHandler& r, CardAttributeDesc* a);
    static void ReadTarget(XMLScriptHandler& r, CardAttributeDesc* a);
    static void ReadTargetTag(XMLScriptHandler& r, CardAttributeDesc* a);
    static void ReadModeSelect(XMLScriptHandler& r, CardAttributeDesc* a);
    static void ReadMode(XMLScriptHandler& r, CardAttributeDesc* a);
    static void ReadSealedHeuristics(XMLScriptHandler& r, CardAttributeDesc* a);
    static void ReadSealedSynergyTag(XMLScriptHandler& r, CardAttributeDesc* a);
    static void ReadSealedSynergyBonus(XMLScriptHandler& r, CardAttributeDesc* a);
    static void ReadFrameType(XMLScriptHandler& r, CardAttributeDesc* a);
    // Rows used only inside abilities.
    static void ReadAbilityAiBaseScore(XMLScriptHandler& r, CardAttributeDesc* a);
    static void ReadIntrinsic(XMLScriptHandler& r, CardAttributeDesc* a);
    static void ReadCounterRegistration(XMLScriptHandler& r, CardAttributeDesc* a);
    static void ReadAbilityText(XMLScriptHandler& r, CardAttributeDesc* a);
    static void ReadAiSimplifiedTargeting(XMLScriptHandler& r, CardAttributeDesc* a);
    static void ReadStackEquivalence(XMLScriptHandler& r, CardAttributeDesc* a);
    static void ReadAutoSkip(XMLScriptHandler& r, CardAttributeDesc* a);
    static void ReadMay(XMLScriptHandler& r, CardAttributeDesc* a);
    static void ReadInterveningIf(XMLScriptHandler& r, CardAttributeDesc* a);
    // The attributes of DURATION and CLEANUP, which have no row of the element table.
    static void ReadUnlistedAttributes(XMLScriptHandler& r, int32_t scriptKind, const XMLWideAttributes& attributes);

    // The shared body of the six ability handlers.
    static void ReadAbility(int32_t index, CardAttributeDesc* a, XMLScriptHandler& r, int32_t abilityKind);

    // The special frame name that gives frame type 2 besides "MIRACLE" (frame type 1).
    static constexpr const wchar_t* SPECIAL_FRAME_NAME = L"STARFALL";

    // Formats a warning naming this reader's file and the element being read.
    void Warn(const std::wstring& text);

private:
    CCardSpec* CardObject();       // the card spec of a card frame, else null
    CCardAbility* AbilityObject(); // the ability of an ability frame, else null
    AbilityCost* CostObject();     // the cost of a cost frame, else null

    std::string m_filePath;
    std::string m_fileName;
    std::vector<ScriptReaderFrame> m_frames; // bottom first
    std::wstring m_text;
    int32_t m_scriptKind = SCRIPT_KIND_NONE;
    int32_t m_customScoreZone = 1;
    std::wstring m_currentElement;
    std::vector<std::shared_ptr<CCardSpec>> m_pendingSpecs;
    std::vector<std::shared_ptr<CCardSpec>> m_completed;
    std::vector<const CCardSpec*> m_refused;
    bool m_multiCards = false;
    int32_t m_lastTarget = -1; // the target record the last TARGET element of the ability used
};

} // namespace VOR
