// The card-file reader: frames, attribute conversion, keyword tables and the element handlers.
#include "rules/cards/CardFileReader.h"

#include "engine/data/TextTable.h"
#include "engine/system/Hash.h"
#include "engine/system/Strings.h"
#include "rules/cards/CardSpec.h"
#include "rules/cards/DataLoader.h"
#include "rules/cards/ScriptKeywords.h"
#include "rules/cards/TypeRegistry.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cwctype>

namespace VOR {

namespace {

bool SameNoCase(std::wstring_view a, std::wstring_view b) { return qv_WStrEqualsNoCaseAscii(a, b); }

std::wstring Upper(std::wstring_view text)
{
    std::wstring out(text);
    qv_WStrUpper(out);
    return out;
}

// The narrow form of a keyword or name (keywords are ASCII; anything else cannot match).
std::string Narrow(std::wstring_view text) { return qv_WStrToStr(text); }

// One line of a small keyword table; the handlers keep theirs in static arrays and search them
// with ValueOf.
struct KeywordValue {
    const wchar_t* name;
    int32_t value;
};

// Searches in table order without regard to case, and the first match wins. The fallback decides
// what an unknown word means: ReadRarity passes -1 so it can warn, while ReadAiPlanarDieBehaviour
// passes a usable default.
template <size_t N>
int32_t ValueOf(std::wstring_view text, const KeywordValue (&table)[N], int32_t fallback)
{
    for (const KeywordValue& entry : table)
        if (SameNoCase(text, entry.name)) return entry.value;
    return fallback;
}

// May give null. Both dispatch methods test it before they call a handler, which is why the
// handlers use the loader without testing it again.
CDataLoader* Loader() { return CDataLoader::Instance(); }

// The attribute of the element's row under the name the element table gives it; a name the row
// does not have reads as an attribute not given.
const CardAttributeDesc& Attribute(const CardAttributeDesc* row, std::wstring_view name)
{
    // Static, so the reference returned for an unknown name stays valid after the call.
    static const CardAttributeDesc absent;
    // Stops at the first empty name or at the end of the array, whichever comes first, so a full
    // row needs no empty entry to close it.
    for (int32_t i = 0; i < CARD_ELEMENT_MAX_ATTRIBUTES && !row[i].name.empty(); ++i)
        if (row[i].name == name) return row[i];
    return absent;
}

// An attribute not given and one given as false both read false. Where that difference matters, as
// in ReadAvailability, the handler tests present itself.
bool Flag(const CardAttributeDesc* row, std::wstring_view name)
{
    const CardAttributeDesc& attribute = Attribute(row, name);
    return attribute.present && attribute.boolValue;
}

// The fallback also covers a refused value, because ReadAttributes takes present back when a
// number does not parse.
int32_t IntOr(const CardAttributeDesc* row, std::wstring_view name, int32_t fallback)
{
    const CardAttributeDesc& attribute = Attribute(row, name);
    return attribute.present ? attribute.intValue : fallback;
}

float FloatOr(const CardAttributeDesc* row, std::wstring_view name, float fallback)
{
    const CardAttributeDesc& attribute = Attribute(row, name);
    return attribute.present ? attribute.floatValue : fallback;
}

// 0 stands for an element without a hint_name.
int32_t HintOf(const CardAttributeDesc* row)
{
    const CardAttributeDesc& hint = Attribute(row, L"hint_name");
    return hint.present ? CScriptKeywords::ParseHintName(hint.textValue) : 0;
}

// An empty text counts as blank, since all_of is true for no characters.
bool IsBlank(const std::wstring& text)
{
    return std::all_of(text.begin(), text.end(), [](wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; });
}

} // namespace

// ---- attribute rows -------------------------------------------------------------------------------

void CardAttributeDesc::ResetValue()
{
    // Name and kind stay: they describe the attribute in the table, while the fields reset here
    // belong to the last element read.
    present = false;
    boolValue = false;
    intValue = 0;
    textValue.clear();
    floatValue = 0.0f;
    refused = false;
}

// Unlike ResetValue this also wipes what describes the row. With the names empty, Attribute stops
// at the first slot and finds nothing.
void CardElementDesc::Clear()
{
    name.clear();
    handler = nullptr;
    attributeCount = 0;
    for (CardAttributeDesc& attribute : attributes) {
        attribute.name.clear();
        attribute.kind = ATTRIBUTE_BOOL;
        attribute.ResetValue();
    }
    lightestMode = 0;
}

// ---- the reader -----------------------------------------------------------------------------------

XMLScriptHandler::XMLScriptHandler(std::string filePath, std::string fileName, FrameStartCallback onChildStart,
                                   FrameEndCallback onChildEnd)
    : m_filePath(std::move(filePath)), m_fileName(std::move(fileName))
{
    // The bottom frame carries the two callbacks given by the caller and no object yet. endElement
    // does not pop it, so TopFrame has a frame to return at every point of the document.
    m_frames.push_back(ScriptReaderFrame{onChildStart, onChildEnd, FRAME_CARD, nullptr});
}

XMLScriptHandler::~XMLScriptHandler() = default;

// Each element pushes a copy of its parent's frame, so by default it inherits the callbacks, the
// kind and the object. The start callback then works on that copy: whatever it writes to TopFrame
// governs the element's own children and vanishes when the element ends, leaving its siblings
// untouched.
void XMLScriptHandler::startElement(const std::wstring&, const std::wstring&, const std::wstring& qName,
                                    const XMLWideAttributes& attributes)
{
    // Text is cleared at a start but not at an end. An element holding "ab", an empty child and
    // then "cd" therefore ends with "cd": what stood before its last child is gone.
    m_text.clear();
    m_currentElement = qName;
    m_frames.push_back(m_frames.back());
    if (m_frames.back().onChildStart) m_frames.back().onChildStart(*this, qName, attributes);
}

// The frame is popped before the end callback runs, so the callback is the parent's and finds the
// parent's object on top. EndAbilityElement depends on this order: at the end of a script inside
// an ability it must see the ability, and at the end of one inside a cost, the cost.
void XMLScriptHandler::endElement(const std::wstring&, const std::wstring&, const std::wstring& qName)
{
    if (m_frames.size() > 1) m_frames.pop_back();
    m_currentElement = qName;
    if (m_frames.back().onChildEnd) m_frames.back().onChildEnd(*this, qName);
}

// Appended, because an XML parser may deliver one run of text in several pieces.
void XMLScriptHandler::characters(const std::wstring& text) { m_text += text; }

// Null when the bottom frame is the only one.
ScriptReaderFrame* XMLScriptHandler::FrameBelowTop()
{
    return m_frames.size() >= 2 ? &m_frames[m_frames.size() - 2] : nullptr;
}

// Frames hold plain pointers, so the reader keeps shared ownership of the spec here until
// ReleaseCardSpec hands it over. A null spec is not stored and comes back as null.
CCardSpec* XMLScriptHandler::AdoptCardSpec(std::shared_ptr<CCardSpec> spec)
{
    CCardSpec* raw = spec.get();
    if (raw) m_pendingSpecs.push_back(std::move(spec));
    return raw;
}

// Gives ownership to the caller and forgets the spec. A spec not held, or already released, gives
// null.
std::shared_ptr<CCardSpec> XMLScriptHandler::ReleaseCardSpec(CCardSpec* spec)
{
    auto it = std::find_if(m_pendingSpecs.begin(), m_pendingSpecs.end(),
                           [spec](const std::shared_ptr<CCardSpec>& held) { return held.get() == spec; });
    if (it == m_pendingSpecs.end()) return nullptr;
    std::shared_ptr<CCardSpec> out = std::move(*it);
    m_pendingSpecs.erase(it);
    return out;
}

// Refusing does not stop the reading: the warning is given, the spec is noted, and the elements
// that follow are still handled. Whoever takes the finished card has to ask IsRefused.
void XMLScriptHandler::RefuseCard(const std::wstring& reason)
{
    // Inside an ability or a cost the card is the object of the nearest card frame below.
    CCardSpec* spec = nullptr;
    // Runs from the innermost frame outwards and stops at the first card frame with an object. The
    // object test matters because the bottom frame is a card frame that starts with none.
    for (auto it = m_frames.rbegin(); it != m_frames.rend() && !spec; ++it)
        if (it->kind == FRAME_CARD && it->object) spec = static_cast<CCardSpec*>(it->object);
    Warn(reason + L": the card is left out");
    // Noted once, however many faults the card has; each of them is still warned about. Without a
    // card in the frames there is just the warning.
    if (spec && !IsRefused(spec)) m_refused.push_back(spec);
}

bool XMLScriptHandler::IsRefused(const CCardSpec* spec) const
{
    return std::find(m_refused.begin(), m_refused.end(), spec) != m_refused.end();
}

// Position 0, 0 stands for a missing locator. Without a loader the warning is dropped.
void XMLScriptHandler::Warn(const std::wstring& text)
{
    const int32_t line = Locator() ? Locator()->getLineNumber() : 0;
    const int32_t column = Locator() ? Locator()->getColumnNumber() : 0;
    if (CDataLoader* loader = Loader()) loader->Warn(m_filePath, m_currentElement, text, line, column);
}

// The frame's object is untyped, so kind is what makes the cast valid: the two must be set
// together. It looks at the top frame alone and gives null inside an ability or a cost; handlers
// used on both levels, such as ReadAiModifiers, tell from this where they are.
CCardSpec* XMLScriptHandler::CardObject()
{
    const ScriptReaderFrame& top = TopFrame();
    return top.kind == FRAME_CARD ? static_cast<CCardSpec*>(top.object) : nullptr;
}

CCardAbility* XMLScriptHandler::AbilityObject()
{
    const ScriptReaderFrame& top = TopFrame();
    return top.kind == FRAME_ABILITY ? static_cast<CCardAbility*>(top.object) : nullptr;
}

// Inside a cost AbilityObject gives null. The ability is reached through the cost's own ability
// pointer instead, as EndAbilityElement does.
AbilityCost* XMLScriptHandler::CostObject()
{
    const ScriptReaderFrame& top = TopFrame();
    return top.kind == FRAME_COST ? static_cast<AbilityCost*>(top.object) : nullptr;
}

// ---- conversions ----------------------------------------------------------------------------------

bool XMLScriptHandler::ReadInt(const std::wstring& text, int32_t& value)
{
    // WStringToInt reads 0 for "no number" too, so whether a digit follows the sign is seen here.
    size_t i = 0;
    while (i < text.size() && std::iswspace(text[i])) ++i;
    // One sign may stand before the digits: "-5" is a number, "- 5" and "--5" are not.
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) ++i;
    // Text after the digits is not looked at here, so "12abc" passes, which ReadWholeNumber would
    // refuse. On false, value keeps what the caller put in it.
    if (i == text.size() || text[i] < L'0' || text[i] > L'9') return false;
    value = WStringToInt(text);
    return true;
}

// The words are matched exactly, in lower case: "True" is no known word and no number, so it reads
// false. Any number but 0 is true, "2" and "-1" included.
bool XMLScriptHandler::ReadBool(const std::wstring& text)
{
    if (text == L"true" || text == L"yes") return true;
    if (text == L"false" || text == L"no") return false;
    int32_t value = 0;
    return ReadInt(text, value) && value != 0;
}

float XMLScriptHandler::ReadFloat(const std::wstring& text) { return WStringToFloat(text); }

// Text that is not a number gives 0.
int32_t XMLScriptHandler::GetAttributeInt(const XMLWideAttributes& attributes, int index)
{
    int32_t value = 0;
    ReadInt(attributes.getValue(index), value);
    return value;
}

namespace {
// The text without surrounding blanks, narrowed for from_chars; false when it holds anything beyond ASCII.
bool trimmedAscii(std::wstring_view text, std::string& digits)
{
    while (!text.empty() && std::iswspace(wint_t(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::iswspace(wint_t(text.back()))) text.remove_suffix(1);
    // wchar_t is signed on some platforms, so the test for 0 and below also catches negative
    // values there. Characters are appended to digits, so callers pass an empty string.
    for (wchar_t c : text) {
        if (c <= 0 || c > 0x7E) return false;
        digits.push_back(char(c));
    }
    return true;
}
} // namespace

// The whole text has to be one number inside the range, bounds included; only blanks around it are
// forgiven. value is written on success alone, so a caller's default survives a refusal.
bool XMLScriptHandler::ReadWholeNumber(std::wstring_view text, int32_t lowest, int32_t highest, int32_t& value)
{
    std::string digits;
    if (!trimmedAscii(text, digits)) return false;
    const char* first = digits.data();
    const char* last = first + digits.size();
    // from_chars does not take a leading plus, so it is stepped over.
    if (first != last && *first == '+') ++first;
    if (first == last || (*first != '-' && (*first < '0' || *first > '9'))) return false;
    // Parsed in 64 bits so that a number too large for 32 is compared with the range instead of
    // wrapping: "3000000000" is read in full and then refused. One too large even for 64 bits
    // comes back as an error from from_chars.
    int64_t parsed = 0;
    const auto [stop, error] = std::from_chars(first, last, parsed);
    // stop must reach the end of the text, which refuses "12abc" and "12.5".
    if (error != std::errc() || stop != last || parsed < lowest || parsed > highest) return false;
    value = static_cast<int32_t>(parsed);
    return true;
}

bool XMLScriptHandler::ReadFiniteFloat(std::wstring_view text, float& value)
{
    std::string digits;
    if (!trimmedAscii(text, digits)) return false;
    const char* first = digits.data();
    const char* last = first + digits.size();
    if (first != last && *first == '+') ++first;
    float parsed = 0.0f;
    const auto [stop, error] = std::from_chars(first, last, parsed);
    // from_chars accepts "inf" and "nan" as floats, so the isfinite test is needed to keep them
    // out of scores. Trailing text, as in "1.5x", is refused by the comparison of stop with last.
    if (first == last || error != std::errc() || stop != last || !std::isfinite(parsed)) return false;
    value = parsed;
    return true;
}

// Fills the table's own row in place and goes by the row's names, so an attribute the row does not
// list is ignored without a warning. The handler is then given this same row, and what it needs
// has to be copied out before the next element of that row is read.
void XMLScriptHandler::ReadAttributes(XMLScriptHandler& reader, const XMLWideAttributes& attributes, CardElementDesc& row)
{
    // The row is used again for each element of its name. Both flags are cleared first, or an
    // attribute written on the previous element would count as given on this one.
    for (int32_t i = 0; i < row.attributeCount; ++i) row.attributes[i].present = row.attributes[i].refused = false;
    for (int32_t i = 0; i < row.attributeCount; ++i) {
        CardAttributeDesc& attribute = row.attributes[i];
        const int index = attributes.getIndex(attribute.name);
        if (index < 0) continue;
        // Set before the value is parsed and taken back below if the value is refused.
        attribute.present = true;
        const std::wstring& value = attributes.getValue(index);
        // A value that is not of its kind is left out: the element reads as if it were not given.
        const wchar_t* refused = nullptr;
        // Bool and text values are not refused: an odd word for a bool reads false but still
        // counts as given. The number kinds and floats can be refused.
        switch (attribute.kind) {
        case ATTRIBUTE_BOOL: attribute.boolValue = ReadBool(value); break;
        case ATTRIBUTE_INT:
            if (!ReadWholeNumber(value, INT32_MIN, INT32_MAX, attribute.intValue))
                refused = L"a whole number from -2147483648 to 2147483647";
            break;
        case ATTRIBUTE_TEXT: attribute.textValue = value; break;
        case ATTRIBUTE_INT_OR_STAR:
            // Bounded well inside the marker that stands for "*".
            if (value == L"*") attribute.intValue = VARIABLE_VALUE;
            else if (!ReadWholeNumber(value, -MAX_PRINTED_NUMBER, MAX_PRINTED_NUMBER, attribute.intValue))
                refused = L"\"*\" or a whole number from -9999 to 9999";
            break;
        case ATTRIBUTE_FLOAT:
            if (!ReadFiniteFloat(value, attribute.floatValue)) refused = L"a number";
            break;
        }
        if (refused) {
            // refused is kept apart from present so that the dispatch can tell a bad value from a
            // missing one: an element with a single attribute is left out for the first but
            // handled for the second.
            attribute.present = false;
            attribute.refused = true;
            reader.Warn(QV::Format(L"'%ls' is '%ls', not %ls: the value is left out", attribute.name, value, refused));
        }
    }
}

// ---- keyword tables (the rules script system's, so card files and scripts agree) -------------------

int32_t XMLScriptHandler::ParseZone(std::wstring_view text) { return CScriptKeywords::ParseZone(text); }
int32_t XMLScriptHandler::ParseQualifier(std::wstring_view text) { return CScriptKeywords::ParseTargetOwner(text); }
int32_t XMLScriptHandler::ParseDamageKind(std::wstring_view text) { return CScriptKeywords::ParseDamageKind(text); }
int32_t XMLScriptHandler::ParseCopyKind(std::wstring_view text) { return CScriptKeywords::ParseCopyKind(text); }
int32_t XMLScriptHandler::ParseHintName(std::wstring_view text) { return CScriptKeywords::ParseHintName(text); }
int32_t XMLScriptHandler::ParseCastKind(std::wstring_view text) { return CScriptKeywords::ParseCastKind(text); }
int32_t XMLScriptHandler::ParseCostKind(std::wstring_view text, bool& self) { return CScriptKeywords::ParseCostKind(text, self); }
int32_t XMLScriptHandler::ParseStep(std::wstring_view text) { return CScriptKeywords::ParseStep(text); }
int32_t XMLScriptHandler::ParseEventName(std::wstring_view text) { return CScriptKeywords::FindEventName(text); }
int32_t XMLScriptHandler::ParseBadge(std::wstring_view text) { return CScriptKeywords::ParseBadge(text); }
int32_t XMLScriptHandler::ParseCharacteristic(std::wstring_view text) { return CScriptKeywords::ParseCharacteristic(text); }
int32_t XMLScriptHandler::ParseColourName(std::wstring_view text) { return CScriptKeywords::ParseColour(text); }

// ---- dispatch -------------------------------------------------------------------------------------

void XMLScriptHandler::SkipElement(XMLScriptHandler& reader, const std::wstring&, const XMLWideAttributes&)
{
    // Children copy this frame, so the whole depth below is skipped, and with no end callback
    // their text goes nowhere.
    reader.TopFrame().onChildStart = SkipElement;
    reader.TopFrame().onChildEnd = nullptr;
}

namespace {

// The skipped element's children are not read: what they would set belongs to the skipped part.
void SkipSubtree(XMLScriptHandler& reader)
{
    // Called from a start callback, when the skipped element's own frame is already on top, so its
    // siblings are not affected. The end of the element itself still reaches the parent's end
    // callback; what happens there depends on the script kind left behind.
    reader.TopFrame().onChildStart = XMLScriptHandler::SkipElement;
    reader.TopFrame().onChildEnd = nullptr;
}

} // namespace

// Start callback for the children of a card. It finds the element's table row, tests the load
// mode, fills the row from the attributes and calls the row's handler, which writes to the card
// spec in the top frame. A handler that opens a new level, as ReadAbility does, changes that frame
// for the children.
void XMLScriptHandler::DispatchCardElement(XMLScriptHandler& reader, const std::wstring& name,
                                           const XMLWideAttributes& attributes)
{
    CDataLoader* loader = Loader();
    if (!loader) return;
    // Cleared first, so that a kind left by an earlier element is not taken for this one's when it
    // ends.
    reader.SetScriptKind(SCRIPT_KIND_NONE);
    CardElementDesc* row = loader->FindElement(name);
    if (!row) {
        reader.Warn(QV::Format(L"Unknown script command '%ls'\n        --- file name = '%ls'", name,
                               qv_StrToWStr(reader.GetFilePath())));
        return;
    }
    // A higher mode loads less: with mode 2, an element whose lightestMode is 1 is skipped and one
    // with 2 is read. The text key is cleared too, since a key left from an earlier element would
    // otherwise stay current past the skipped one.
    if (loader->GetCardLoadMode() > row->lightestMode) {
        loader->ClearCurrentTextKey();
        SkipSubtree(reader);
        return;
    }
    ReadAttributes(reader, attributes, *row);
    // An element that carries one value and has it refused is left out whole.
    if (row->attributeCount == 1 && row->attributes[0].refused) return;
    // A row without a handler is a known element that needs nothing done at its start, so it gives
    // no warning.
    if (row->handler) row->handler(reader, row->attributes);
}

namespace {

// An ability child: its element table row, handler and script kind.
struct AbilityChild {
    const wchar_t* name;
    int32_t row; // -1: no row (attributes kept as written)
    // Null when the element has nothing to do at its start: its attributes are still read, and its
    // text is kept as a script at the end.
    CardElementHandler handler;
    // With SCRIPT_KIND_UNKNOWN, EndAbilityElement drops the element's text: such an element acts
    // through its attributes alone.
    int32_t scriptKind;
};

const AbilityChild* FindAbilityChild(std::wstring_view name)
{
    using R = XMLScriptHandler;
    static const AbilityChild children[] = {
        {L"COST", 27, R::ReadCost, SCRIPT_KIND_COST},
        {L"PRODUCES", 44, R::ReadProduces, SCRIPT_KIND_PRODUCES},
        {L"AVAILABILITY", 51, R::ReadAvailability, SCRIPT_KIND_AVAILABILITY},
        {L"AI_AVAILABILITY", 47, R::ReadAiAvailability, SCRIPT_KIND_UNKNOWN},
        {L"AI_MODIFIERS", 50, R::ReadAiModifiers, SCRIPT_KIND_AI_MODIFIERS},
        {L"TRIGGER", 52, R::ReadTrigger, SCRIPT_KIND_TRIGGER},
        {L"TARGET", 53, R::ReadTarget, SCRIPT_KIND_TARGET},
        {L"TARGET_TAG", 54, R::ReadTargetTag, SCRIPT_KIND_UNKNOWN},
        {L"MODE_SELECT", 55, R::ReadModeSelect, SCRIPT_KIND_MODE_SELECT},
        {L"MODE", 56, R::ReadMode, SCRIPT_KIND_MODE},
        {L"KEYWORD", 40, R::ReadKeyword, SCRIPT_KIND_KEYWORD},
        {L"SFX", 30, R::ReadSfx, SCRIPT_KIND_UNKNOWN},
        {L"AI_BASE_SCORE", 31, R::ReadAbilityAiBaseScore, SCRIPT_KIND_UNKNOWN},
        {L"INTRINSIC", 59, R::ReadIntrinsic, SCRIPT_KIND_UNKNOWN},
        {L"COUNTER_REGISTRATION", 60, R::ReadCounterRegistration, SCRIPT_KIND_UNKNOWN},
        {L"ABILITY_TEXT", 62, R::ReadAbilityText, SCRIPT_KIND_UNKNOWN},
        {L"AI_SIMPLIFIED_TARGETING", 64, R::ReadAiSimplifiedTargeting, SCRIPT_KIND_UNKNOWN},
        {L"STACK_EQUIVALENCE", 68, R::ReadStackEquivalence, SCRIPT_KIND_UNKNOWN},
        {L"AUTO_SKIP", 70, R::ReadAutoSkip, SCRIPT_KIND_AUTO_SKIP},
        {L"ACTION", 45, nullptr, SCRIPT_KIND_ACTION},
        {L"PLAY_TIME_ACTION", 45, nullptr, SCRIPT_KIND_PLAY_TIME_ACTION},
        {L"RESOLUTION_TIME_ACTION", 45, nullptr, SCRIPT_KIND_RESOLUTION_TIME_ACTION},
        {L"CONTINUOUS_ACTION", 45, nullptr, SCRIPT_KIND_CONTINUOUS_ACTION},
        {L"TARGET_DEFINITION", 48, nullptr, SCRIPT_KIND_TARGET_DEFINITION},
        {L"COST_DEFINITION", 48, nullptr, SCRIPT_KIND_COST_DEFINITION},
        {L"TARGET_SORT_DEFINITION", 48, nullptr, SCRIPT_KIND_TARGET_SORT_DEFINITION},
        {L"FILTER_CONDITION", 48, nullptr, SCRIPT_KIND_FILTER_CONDITION},
        {L"FILTER", 57, nullptr, SCRIPT_KIND_FILTER},
        {L"INTERVENING_IF", 58, R::ReadInterveningIf, SCRIPT_KIND_INTERVENING_IF},
        {L"MAY", 61, R::ReadMay, SCRIPT_KIND_MAY},
        {L"PREREQUISITE", 63, nullptr, SCRIPT_KIND_PREREQUISITE},
        {L"DURATION", -1, nullptr, SCRIPT_KIND_DURATION},
        {L"CLEANUP", -1, nullptr, SCRIPT_KIND_CLEANUP},
        {L"AI_PLAY_SCORE", -1, nullptr, SCRIPT_KIND_AI_PLAY_SCORE},
    };
    // Names are compared without regard to case. The pointer returned is into the static table, so
    // it stays valid. Several names share a row, such as the four actions on row 45, and differ in
    // script kind alone.
    for (const AbilityChild& child : children)
        if (SameNoCase(name, child.name)) return &child;
    return nullptr;
}

// Elements whose own text is a script: kept even when empty (an empty condition passes).
bool IsScriptElement(int32_t kind)
{
    // The kinds not listed, such as TRIGGER, TARGET and MODE, have their text kept only when it is
    // not blank, and their attributes are not stored with it.
    switch (kind) {
    case SCRIPT_KIND_FILTER:
    case SCRIPT_KIND_DURATION:
    case SCRIPT_KIND_CLEANUP:
    case SCRIPT_KIND_AI_PLAY_SCORE:
    case SCRIPT_KIND_ACTION:
    case SCRIPT_KIND_PLAY_TIME_ACTION:
    case SCRIPT_KIND_RESOLUTION_TIME_ACTION:
    case SCRIPT_KIND_CONTINUOUS_ACTION:
    case SCRIPT_KIND_TARGET_DEFINITION:
    case SCRIPT_KIND_COST_DEFINITION:
    case SCRIPT_KIND_TARGET_SORT_DEFINITION:
    case SCRIPT_KIND_FILTER_CONDITION:
    case SCRIPT_KIND_INTERVENING_IF:
    case SCRIPT_KIND_MAY:
    case SCRIPT_KIND_PREREQUISITE:
        return true;
    default:
        return false;
    }
}

// The attributes of the element as written, kept with its script.
std::vector<std::pair<std::wstring, std::wstring>> CopyAttributes(const XMLWideAttributes& attributes)
{
    std::vector<std::pair<std::wstring, std::wstring>> out;
    out.reserve(size_t(attributes.getLength()));
    for (int i = 0; i < attributes.getLength(); ++i) out.emplace_back(attributes.getQName(i), attributes.getValue(i));
    return out;
}

// Attributes of the script element in progress (the reader's pending attributes) and the id its
// row gave it (definitions "id", filters and actions "filter_id"; -1 when none).
thread_local std::vector<std::pair<std::wstring, std::wstring>> t_pendingAttributes;
// Both are per thread, so readers working on different threads do not mix. They pass data from an
// element's start to its end: DispatchAbilityElement fills them and EndAbilityElement takes them
// and resets them.
thread_local int32_t t_pendingId = -1;

// The id attribute of the rows that key their scripts: 45 actions and 57 filters by "filter_id",
// 48 definitions by "id".
int32_t PendingId(int32_t row, const CardElementDesc& desc)
{
    const wchar_t* name = row == 48 ? L"id" : (row == 45 || row == 57) ? L"filter_id"
                                                                       : nullptr;
    if (!name) return -1;
    // A missing or refused id gives -1. This has to run after ReadAttributes, which fills the
    // values it looks at.
    for (int32_t i = 0; i < desc.attributeCount; ++i)
        if (desc.attributes[i].name == name) return desc.attributes[i].present ? desc.attributes[i].intValue : -1;
    return -1;
}

// The value of a written attribute of an element without a table row, or null.
const std::wstring* WrittenAttribute(const XMLWideAttributes& attributes, const wchar_t* name)
{
    // Returns a pointer so that a caller can tell an attribute not written, null, from one written
    // empty.
    const int index = attributes.getIndex(name);
    return index < 0 ? nullptr : &attributes.getValue(index);
}

// Scripts an ability keeps one of: a later one is left out.
bool IsSingleScript(int32_t kind)
{
    return kind == SCRIPT_KIND_DURATION || kind == SCRIPT_KIND_AI_PLAY_SCORE || kind == SCRIPT_KIND_INTERVENING_IF ||
           kind == SCRIPT_KIND_AUTO_SKIP;
}

// Scripts an ability keeps one of per id.
bool IsKeyedScript(int32_t kind)
{
    return kind == SCRIPT_KIND_FILTER || kind == SCRIPT_KIND_FILTER_CONDITION || kind == SCRIPT_KIND_TARGET_DEFINITION ||
           kind == SCRIPT_KIND_COST_DEFINITION || kind == SCRIPT_KIND_TARGET_SORT_DEFINITION;
}

} // namespace

// The table's mode is switched to the cards' and put back afterwards, so other users of the same
// table find it as they left it. With an empty key the text is dropped.
void XMLScriptHandler::StoreCardText(const std::wstring& key, const std::wstring& text)
{
    qvTextTable* table = qv_TextTable_Instance();
    if (!table || key.empty()) return;
    const int previous = qv_TextTable_SetMode(table, QV_TEXT_MODE_CARDS);
    qv_TextTable_AddText(table, key, text);
    qv_TextTable_SetMode(table, previous);
}

// Start callback for the children of an ability and also of a cost, since a cost's frame inherits
// it. It settles what the element is and runs its handler; the text is not known yet, so the
// script kind, the pending id and the pending attributes carry what EndAbilityElement needs once
// it is.
void XMLScriptHandler::DispatchAbilityElement(XMLScriptHandler& reader, const std::wstring& name,
                                              const XMLWideAttributes& attributes)
{
    CDataLoader* loader = Loader();
    if (!loader) return;
    reader.SetScriptKind(SCRIPT_KIND_NONE);
    t_pendingId = -1;
    // Answered before the table is searched, as it has no entry there. Text in another language,
    // or without a LanguageCode, is marked handled, so its end stores nothing.
    if (SameNoCase(name, L"LOCALISED_TEXT")) {
        const int index = attributes.getIndex(L"LanguageCode");
        const bool matches = index >= 0 && CDataLoader::MatchesLanguage(attributes.getValue(index).c_str());
        reader.SetScriptKind(matches ? SCRIPT_KIND_LOCALISED_TEXT : SCRIPT_KIND_HANDLED);
        return;
    }
    const AbilityChild* child = FindAbilityChild(name);
    if (!child) {
        reader.Warn(QV::Format(L"Can't understand script element '%ls'", name));
        reader.SetScriptKind(SCRIPT_KIND_UNKNOWN);
        // What an element we do not understand holds is not the ability's: a COST inside a
        // misspelt wrapper (or a nested ability) must not become a cost of this ability.
        SkipSubtree(reader);
        return;
    }
    if (child->row >= 0) {
        CardElementDesc& row = loader->GetElementRow(child->row);
        // Inside an ability the mode skips only the element: the ability's text key stays.
        if (loader->GetCardLoadMode() > row.lightestMode) {
            // The script kind is still SCRIPT_KIND_NONE at this point, so the end of the skipped
            // element does nothing.
            SkipSubtree(reader);
            return;
        }
        ReadAttributes(reader, attributes, row);
        // Copied for script elements alone; the others have no use for the written form, as their
        // handlers take what they need from the row.
        if (IsScriptElement(child->scriptKind)) t_pendingAttributes = CopyAttributes(attributes);
        t_pendingId = PendingId(child->row, row);
        // Set before the refused test below, so an element whose single attribute is bad still has
        // its text kept at its end; just its handler is not run.
        reader.SetScriptKind(child->scriptKind);
        if (row.attributeCount == 1 && row.attributes[0].refused) return;
        if (child->handler) child->handler(reader, row.attributes);
    } else {
        // Elements without a row have no lightestMode to compare, so they are read in the full
        // mode and skipped in lighter ones.
        if (loader->GetCardLoadMode() > CARD_LOAD_FULL) {
            SkipSubtree(reader);
            return;
        }
        t_pendingAttributes = CopyAttributes(attributes);
        reader.SetScriptKind(child->scriptKind);
        ReadUnlistedAttributes(reader, child->scriptKind, attributes);
    }
}

// Does for elements without a table row what a handler does for the others. Inside a cost the top
// frame is not an ability, so nothing is read here, though the element's text is still kept with
// the cost.
void XMLScriptHandler::ReadUnlistedAttributes(XMLScriptHandler& reader, int32_t kind, const XMLWideAttributes& attributes)
{
    CCardAbility* ability = reader.AbilityObject();
    if (!ability) return;
    if (kind == SCRIPT_KIND_DURATION) {
        if (const std::wstring* value = WrittenAttribute(attributes, L"simple_duration"))
            ability->simpleDuration = CScriptKeywords::ParseDuration(*value);
    } else if (kind == SCRIPT_KIND_CLEANUP) {
        if (const std::wstring* value = WrittenAttribute(attributes, L"simple_cleanup"))
            ability->simpleCleanup = CScriptKeywords::ParseCleanupKind(*value);
        // Just the text "1" turns it on; any other value, "true" included, turns it off.
        if (const std::wstring* value = WrittenAttribute(attributes, L"fire_once")) ability->fireOnce = *value == L"1";
    }
}

// Turns an ended element into a stored script. The parent's frame is on top again by now, and its
// kind decides whether the text goes to the ability or to the cost.
void XMLScriptHandler::EndAbilityElement(XMLScriptHandler& reader, const std::wstring& name)
{
    const int32_t kind = reader.GetScriptKind();
    // Marked handled at once, so the end of the enclosing element does not take this text again. A
    // COST with children therefore ends as handled and stores no text of its own.
    reader.SetScriptKind(SCRIPT_KIND_HANDLED);
    CDataLoader* loader = Loader();
    if (!loader || kind == SCRIPT_KIND_HANDLED || kind == SCRIPT_KIND_NONE || kind == SCRIPT_KIND_UNKNOWN) return;
    CCardAbility* ability = reader.AbilityObject();
    AbilityCost* cost = reader.CostObject();
    if (kind == SCRIPT_KIND_LOCALISED_TEXT) {
        StoreCardText(loader->GetCurrentTextKey(), reader.GetText());
        // The first matching text becomes the display text; later ones go to the text table but do
        // not replace it.
        if (ability && ability->displayText.empty()) ability->displayText = reader.GetText();
        return;
    }
    // Inside a cost the ability is found through the cost. It is still needed there, for the chunk
    // name.
    if (cost) ability = cost->ability;
    if (!ability) return;
    const std::wstring& text = reader.GetText();
    const bool script = IsScriptElement(kind);
    // The pending values are taken and reset before any of the returns below, or an element that
    // stores nothing would pass its id and attributes on to the next one.
    const int32_t id = t_pendingId;
    t_pendingId = -1;
    std::vector<std::pair<std::wstring, std::wstring>> attributes = std::move(t_pendingAttributes);
    // A moved-from vector may still hold something, so it is cleared explicitly.
    t_pendingAttributes.clear();
    if (!script && IsBlank(text)) return;

    // A second script where the ability (or the cost) keeps one is left out, so the first one
    // written is the one that runs.
    const std::vector<CardScriptText>& held = cost ? cost->scripts : ability->scripts;
    auto alreadyHeld = [&](bool sameId) {
        return std::any_of(held.begin(), held.end(),
                           [&](const CardScriptText& s) { return s.scriptKind == kind && (!sameId || s.id == id); });
    };
    // Three rules: one script of the kind, one PREREQUISITE within a cost (an ability may hold
    // several), and one per id. With filter_id 1 and 2 two FILTERs are both kept, and a second one
    // with 1 is left out. Those without an id share -1, so they collide as well.
    if ((IsSingleScript(kind) && alreadyHeld(false)) || (kind == SCRIPT_KIND_PREREQUISITE && cost && alreadyHeld(false)) ||
        (IsKeyedScript(kind) && alreadyHeld(true))) {
        reader.Warn(IsKeyedScript(kind) ? QV::Format(L"a second %ls with id %d in the ability: it is left out", name, id)
                                        : QV::Format(L"a second %ls in the ability: it is left out", name));
        return;
    }

    CardScriptText entry;
    entry.scriptKind = kind;
    entry.element = name;
    entry.chunkName = CScriptKeywords::ChunkName(ability->GetSpec().GetTitleKey(), ability->index, name);
    entry.text = text;
    entry.id = id;
    if (script) entry.attributes = std::move(attributes);
    // A cost's scripts go to the cost alone; text for triggers, targets and modes is copied to the
    // ability's records just when the element stands directly in the ability.
    if (!cost) {
        // ReadTrigger added its record at this element's start, so the last trigger is the one the
        // text belongs to. The same holds for the modes below.
        if (kind == SCRIPT_KIND_TRIGGER && !ability->triggers.empty()) ability->triggers.back().condition = text;
        // A TARGET that named a compartment already used shares its record: the first text stays.
        if (kind == SCRIPT_KIND_TARGET && reader.m_lastTarget >= 0 && size_t(reader.m_lastTarget) < ability->targets.size()) {
            std::wstring& countScript = ability->targets[size_t(reader.m_lastTarget)].countScript;
            if (countScript.empty()) countScript = text;
        }
        if (kind == SCRIPT_KIND_MODE && !ability->modes.empty()) ability->modes.back().script = text;
    }
    // The entry is stored here as well when its text was already copied to a trigger, target or
    // mode record.
    if (cost) cost->scripts.push_back(std::move(entry));
    else ability->scripts.push_back(std::move(entry));
}

// ---- card-level handlers --------------------------------------------------------------------------

namespace {

// The Orrery number becomes the card number of object ids (20 bits). An art id is a name of
// art that may hold a number; it is not checked.
bool IsCardNumber(XMLScriptHandler& r, const CardAttributeDesc& value)
{
    int32_t number = 0;
    // The number is needed for the range test alone; the card keeps the text as written.
    if (XMLScriptHandler::ReadWholeNumber(value.textValue, 0, CARD_NUMBER_LIMIT, number)) return true;
    r.Warn(QV::Format(L"'value' is '%ls', not a card number from 0 to %d: the value is left out", value.textValue,
                      CARD_NUMBER_LIMIT));
    return false;
}

} // namespace

void XMLScriptHandler::ReadArtid(XMLScriptHandler& r, CardAttributeDesc* a)
{
    if (CCardSpec* spec = r.CardObject()) {
        spec->m_artId = Attribute(a, L"value").textValue;
        spec->m_hasArtId = true;
        // Put back to 0 along with the new text, so a number held for an earlier id does not
        // outlive it.
        spec->m_artNumber.store(0);
    }
}

void XMLScriptHandler::ReadArtuv(XMLScriptHandler& r, CardAttributeDesc* a)
{
    if (CCardSpec* spec = r.CardObject()) {
        spec->m_artUV = Attribute(a, L"value").textValue;
        spec->m_hasArtUV = true;
    }
}

void XMLScriptHandler::ReadOrreryid(XMLScriptHandler& r, CardAttributeDesc* a)
{
    const CardAttributeDesc& value = Attribute(a, L"value");
    // Checked before anything is written: a refused value leaves the text, the flag and the number
    // as they were.
    if (!IsCardNumber(r, value)) return;
    if (CCardSpec* spec = r.CardObject()) {
        spec->m_orreryId = value.textValue;
        spec->m_hasOrreryId = true;
        spec->m_orreryNumber.store(0);
    }
}

void XMLScriptHandler::ReadTitle(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CCardSpec* spec = r.CardObject();
    if (!spec) return;
    // Without a text attribute the key is built from the card's: "ABC" gives "ABC_TITLE". m_key
    // comes from FILENAME, so FILENAME has to stand before this element.
    spec->m_titleKey = Attribute(a, L"text").present ? Attribute(a, L"text").textValue : spec->m_key + L"_TITLE";
    // Makes the key current, so that localised text read inside this element is stored under it.
    Loader()->SetCurrentTextKey(spec->m_titleKey);
    // Cuts the last five characters, the length of "TITLE", and puts "TYPE_LINE" in their place:
    // "ABC_TITLE" gives "ABC_TYPE_LINE". What the five characters are is not checked. A key of
    // five or fewer leaves the type line key alone.
    if (spec->m_titleKey.size() > 5)
        spec->m_typeLineKey = spec->m_titleKey.substr(0, spec->m_titleKey.size() - 5) + L"TYPE_LINE";
}

void XMLScriptHandler::ReadTypeline(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CCardSpec* spec = r.CardObject();
    if (!spec) return;
    // Overrides the key derived in ReadTitle when it comes after the title; a title that comes
    // later derives the key again and replaces this one.
    spec->m_typeLineKey = Attribute(a, L"text").present ? Attribute(a, L"text").textValue : spec->m_key + L"_TYPE_LINE";
    Loader()->SetCurrentTextKey(spec->m_typeLineKey);
}

namespace {

// The file's own name without folders and without ".xml", upper-cased: the key its card is
// found under.
std::wstring FileStem(const std::string& fileName)
{
    // Both kinds of slash count as separators: "cards/Abc.xml" gives "ABC".
    std::string base = fileName.substr(fileName.find_last_of("/\\") == std::string::npos ? 0 : fileName.find_last_of("/\\") + 1);
    // The length test makes the substr valid and keeps a name that is nothing but ".xml" from
    // becoming empty.
    if (base.size() > 4 && qv_StrEqualsNoCaseAscii(std::string_view(base).substr(base.size() - 4), ".xml"))
        base.resize(base.size() - 4);
    return Upper(qv_StrToWStr(base));
}

// Why a FILENAME cannot be a card's key, or empty when it can.
std::wstring FileNameFault(const std::wstring& name)
{
    if (name.empty()) return L"FILENAME is empty";
    for (wchar_t c : name) {
        // The colon covers drive letters, and codes below 0x20 are control characters. The first
        // bad character settles it.
        if (c == L'/' || c == L'\\' || c == L':' || c < 0x20) return L"FILENAME '" + name + L"' is a path, not a card's name";
    }
    if (name.find(L"..") != std::wstring::npos) return L"FILENAME '" + name + L"' is a path, not a card's name";
    return {};
}

} // namespace

void XMLScriptHandler::ReadFilename(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CCardSpec* spec = r.CardObject();
    if (!spec) return;
    // Upper-cased like the result of FileStem, so the comparison with the file's name ignores
    // case, and keys come out the same however the file spells them.
    const std::wstring name = Upper(Attribute(a, L"text").textValue);
    std::wstring fault = FileNameFault(name);
    // A file of one card holds the card of its name; only a file of several cards names others.
    if (fault.empty() && !r.IsMultiCardFile() && !r.GetFileName().empty() && name != FileStem(r.GetFileName()))
        fault = L"FILENAME '" + name + L"' names another card than its file '" + qv_StrToWStr(r.GetFileName()) + L"'";
    if (!fault.empty()) {
        // The key is left as it was, so a refused name never becomes one the card can be found
        // under.
        r.RefuseCard(fault);
        return;
    }
    // The key set here is what the title, type line and flavour elements build their default text
    // keys from.
    spec->m_fileName = name;
    spec->m_key = spec->m_fileName;
}

void XMLScriptHandler::ReadAnimatedartfilename(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CCardSpec* spec = r.CardObject();
    if (!spec) return;
    // Everything is reset first, so a second such element replaces the first one instead of mixing
    // with it.
    spec->m_primaryAnimation.clear();
    spec->m_secondaryAnimation.clear();
    spec->m_primaryLoops = spec->m_secondaryLoops = false;
    if (Attribute(a, L"primary_animation").present) spec->m_primaryAnimation = Narrow(Attribute(a, L"primary_animation").textValue);
    if (Attribute(a, L"secondary_animation").present) spec->m_secondaryAnimation = Narrow(Attribute(a, L"secondary_animation").textValue);
    if (Attribute(a, L"last_animation_loops").present) {
        // The flag belongs to the animation that plays last: the secondary when there is one, else
        // the primary. Both names must therefore be read before it.
        if (!spec->m_secondaryAnimation.empty()) spec->m_secondaryLoops = Attribute(a, L"last_animation_loops").boolValue;
        else spec->m_primaryLoops = Attribute(a, L"last_animation_loops").boolValue;
    }
}

void XMLScriptHandler::ReadCardname(XMLScriptHandler& r, CardAttributeDesc* a)
{
    if (CCardSpec* spec = r.CardObject()) spec->m_cardName = Narrow(Attribute(a, L"text").textValue);
}

void XMLScriptHandler::ReadFlavourtext(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CCardSpec* spec = r.CardObject();
    if (!spec) return;
    // Works like the title key: "ABC" gives "ABC_FLAVOUR" when no text is given.
    spec->m_flavourKey = Attribute(a, L"text").present ? Attribute(a, L"text").textValue : spec->m_key + L"_FLAVOUR";
    Loader()->SetCurrentTextKey(spec->m_flavourKey);
}

void XMLScriptHandler::ReadCollectornumber(XMLScriptHandler& r, CardAttributeDesc* a)
{
    if (CCardSpec* spec = r.CardObject()) spec->m_collectorNumber = Attribute(a, L"value").intValue;
}

void XMLScriptHandler::ReadLandGroup(XMLScriptHandler& r, CardAttributeDesc* a)
{
    if (CCardSpec* spec = r.CardObject()) spec->m_landGroup = Attribute(a, L"value").intValue;
}

void XMLScriptHandler::ReadArtist(XMLScriptHandler& r, CardAttributeDesc* a)
{
    // An empty name is stored as "PLACEHOLDER", so the field is not left blank.
    if (CCardSpec* spec = r.CardObject()) spec->m_artist = Attribute(a, L"name").textValue.empty() ? L"PLACEHOLDER" : Attribute(a, L"name").textValue;
}

void XMLScriptHandler::ReadFramecolour(XMLScriptHandler& r, CardAttributeDesc* a)
{
    if (CCardSpec* spec = r.CardObject()) spec->m_frameColour = Attribute(a, L"name").textValue;
}

void XMLScriptHandler::ReadRarity(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CCardSpec* spec = r.CardObject();
    if (!spec) return;
    // C, T and L share the value 0. A word outside the table gives -1, which is warned about and
    // leaves the rarity the card already has.
    static const KeywordValue rarities[] = {{L"C", 0}, {L"T", 0}, {L"L", 0}, {L"U", 1}, {L"R", 2}, {L"S", 3}, {L"M", 4}};
    const int32_t rarity = ValueOf(Attribute(a, L"metaname").textValue, rarities, -1);
    if (rarity < 0) r.Warn(QV::Format(L"Couldn't understand rarity '%ls' in '%ls'", Attribute(a, L"metaname").textValue, spec->m_titleKey));
    else spec->m_rarity = rarity;
}

void XMLScriptHandler::ReadType(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CCardSpec* spec = r.CardObject();
    if (!spec) return;
    int32_t id = 0;
    CTypeRegistry* registry = CTypeRegistry::Instance();
    // A missing registry is reported just like an unknown name. Types add up, so a card with two
    // types has two of these elements. Abilities look at the types to choose their zone, so types
    // have to be read before them.
    if (registry && registry->FindTypeByName(Attribute(a, L"metaname").textValue, id)) {
        if (CCardType* types = spec->m_characteristics.GetWritableCardType()) types->AddType(id);
    } else {
        r.Warn(QV::Format(L"Couldn't understand type '%ls' in '%ls'", Attribute(a, L"metaname").textValue, spec->m_titleKey));
    }
}

void XMLScriptHandler::ReadSubType(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CCardSpec* spec = r.CardObject();
    if (!spec) return;
    int32_t id = 0;
    CTypeRegistry* registry = CTypeRegistry::Instance();
    if (registry && registry->FindSubtypeByName(Attribute(a, L"metaname").textValue, id)) {
        if (CSubType* subtypes = spec->m_characteristics.GetWritableSubType()) subtypes->AddSubtype(id);
    } else {
        r.Warn(QV::Format(L"Couldn't understand sub-type '%ls'", Attribute(a, L"metaname").textValue));
    }
}

void XMLScriptHandler::ReadSupertype(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CCardSpec* spec = r.CardObject();
    if (!spec) return;
    int32_t id = 0;
    CTypeRegistry* registry = CTypeRegistry::Instance();
    if (registry && registry->FindSupertypeByName(Attribute(a, L"metaname").textValue, id)) {
        if (CSupertype* supertypes = spec->m_characteristics.GetWritableSupertype()) supertypes->AddSupertype(id);
    } else {
        r.Warn(QV::Format(L"Couldn't understand supertype '%ls' in '%ls'", Attribute(a, L"metaname").textValue, spec->m_titleKey));
    }
}

void XMLScriptHandler::ReadCastingCost(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CCardSpec* spec = r.CardObject();
    if (!spec) return;
    const std::wstring& text = Attribute(a, L"cost").textValue;
    std::wstring why;
    // Checked before parsing. A malformed cost refuses the whole card, since without it the card
    // would go on as one with no casting cost.
    if (!CManaCost::IsWellFormedText(text, &why)) {
        r.RefuseCard(L"casting cost '" + text + L"' does not parse (" + why + L")");
        return;
    }
    CManaCost cost;
    cost.Parse(text);
    spec->m_characteristics.SetManaCost(cost);
    // Only a real cost sets the colour; without one the choice is left to ReadColour. As a cost
    // overwrites whatever colour is there, the two elements give the same result in either order.
    if (cost.HasCost()) {
        CColour colour;
        colour.SetFromManaCost(cost);
        spec->m_characteristics.SetColour(colour);
    }
}

void XMLScriptHandler::ReadPower(XMLScriptHandler& r, CardAttributeDesc* a)
{
    // The setter takes both values, so the toughness held so far is passed back unchanged.
    // ReadToughness does the same with the power, so the two elements can come in either order.
    if (CCardSpec* spec = r.CardObject())
        spec->m_characteristics.SetPrintedPowerToughness(Attribute(a, L"value").intValue, spec->m_characteristics.GetRawToughness());
}

void XMLScriptHandler::ReadToughness(XMLScriptHandler& r, CardAttributeDesc* a)
{
    if (CCardSpec* spec = r.CardObject())
        spec->m_characteristics.SetPrintedPowerToughness(spec->m_characteristics.GetRawPower(), Attribute(a, L"value").intValue);
}

void XMLScriptHandler::ReadColour(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CCardSpec* spec = r.CardObject();
    // A casting cost decides the colour, a colourless one ("{2}") included; only a card without a
    // cost (a land) takes its colour from here.
    if (!spec || spec->m_characteristics.GetManaCost().HasCost()) return;
    CColour colour;
    // Each letter adds a colour: "WU" gives white and blue. Other characters, lower-case letters
    // included, are passed over, so a text without a known letter gives no colour.
    for (wchar_t c : Attribute(a, L"value").textValue) {
        switch (c) {
        case L'W': colour.AddColour(COLOUR_WHITE); break;
        case L'U': colour.AddColour(COLOUR_BLUE); break;
        case L'B': colour.AddColour(COLOUR_BLACK); break;
        case L'R': colour.AddColour(COLOUR_RED); break;
        case L'G': colour.AddColour(COLOUR_GREEN); break;
        default: break;
        }
    }
    spec->m_characteristics.SetColour(colour);
}

// ---- abilities ------------------------------------------------------------------------------------

void XMLScriptHandler::ReadStaticAbility(XMLScriptHandler& r, CardAttributeDesc* a)
{
    // The counter is shared by the six ability handlers, so indexes follow the order in the file
    // whatever the kinds: a static ability followed by a spell ability get neighbouring numbers.
    if (CCardSpec* spec = r.CardObject()) ReadAbility(spec->m_abilityCount++, a, r, ABILITY_STATIC);
}

void XMLScriptHandler::ReadTriggeredAbility(XMLScriptHandler& r, CardAttributeDesc* a)
{
    if (CCardSpec* spec = r.CardObject()) ReadAbility(spec->m_abilityCount++, a, r, ABILITY_TRIGGERED);
}

void XMLScriptHandler::ReadActivatedAbility(XMLScriptHandler& r, CardAttributeDesc* a)
{
    if (CCardSpec* spec = r.CardObject()) ReadAbility(spec->m_abilityCount++, a, r, ABILITY_ACTIVATED);
}

void XMLScriptHandler::ReadSpellAbility(XMLScriptHandler& r, CardAttributeDesc* a)
{
    if (CCardSpec* spec = r.CardObject()) ReadAbility(spec->m_abilityCount++, a, r, ABILITY_SPELL);
}

void XMLScriptHandler::ReadUtilityAbility(XMLScriptHandler& r, CardAttributeDesc* a)
{
    if (CCardSpec* spec = r.CardObject()) ReadAbility(spec->m_abilityCount++, a, r, ABILITY_UTILITY);
}

void XMLScriptHandler::ReadManaAbility(XMLScriptHandler& r, CardAttributeDesc* a)
{
    if (CCardSpec* spec = r.CardObject()) ReadAbility(spec->m_abilityCount++, a, r, ABILITY_MANA);
}

// Common path of the six ability elements: it builds the ability, reads the attributes its kind
// knows, hands it to the card and turns the element's frame into an ability frame.
void XMLScriptHandler::ReadAbility(int32_t index, CardAttributeDesc* a, XMLScriptHandler& r, int32_t abilityKind)
{
    CCardSpec* spec = r.CardObject();
    if (!spec) return;
    auto ability = std::make_unique<CCardAbility>(*spec, abilityKind, index);
    ability->textKey = spec->MakeAbilityTextKey(uint32_t(index));
    // Localised text among the ability's children is stored under this key.
    Loader()->SetCurrentTextKey(ability->textKey);
    ability->commaSpace = Flag(a, L"commaspace");
    ability->resourceId = IntOr(a, L"resource_id", -1);
    const CardAttributeDesc& zone = Attribute(a, L"active_zone"); // mana abilities have none
    // 15 marks a zone not settled yet; the block after the switch replaces it.
    ability->activeZone = zone.present ? ParseZone(zone.textValue) : 15;

    // Attributes are read by kind, and those of another kind keep the ability's defaults. A mana
    // ability has no case of its own and takes just the common ones above.
    switch (abilityKind) {
    case ABILITY_STATIC:
        ability->linkedGroup = IntOr(a, L"linked_ability_group", -1);
        ability->hintName = HintOf(a);
        break;
    case ABILITY_TRIGGERED:
        ability->linkedGroup = IntOr(a, L"linked_ability_group", -1);
        ability->replacementEffect = Flag(a, L"replacement_effect");
        ability->replacementQuery = Flag(a, L"replacement_query");
        ability->forcedSkip = Flag(a, L"forced_skip");
        ability->priority = IntOr(a, L"priority", 0);
        // hasBadge records that a badge was given, so badge need not have a value that means none.
        if (const CardAttributeDesc& badge = Attribute(a, L"badge"); badge.present) {
            ability->hasBadge = true;
            ability->badge = ParseBadge(badge.textValue);
        }
        ability->hintName = HintOf(a);
        if (const CardAttributeDesc& type = Attribute(a, L"replacement_effect_type"); type.present)
            ability->replacementEffectType = ParseCopyKind(type.textValue);
        break;
    case ABILITY_ACTIVATED:
        ability->linkedGroup = IntOr(a, L"linked_ability_group", -1);
        ability->forcedSkip = Flag(a, L"forced_skip");
        ability->firebreathing = Flag(a, L"firebreathing");
        ability->hintName = HintOf(a);
        break;
    case ABILITY_SPELL:
        ability->linkedGroup = IntOr(a, L"linked_ability_group", -1);
        ability->attachDefinition = IntOr(a, L"attach_definition", -1);
        break;
    case ABILITY_UTILITY:
        ability->originControllerCanUse = Flag(a, L"origin_controller_can_use");
        ability->ignoreTiming = Flag(a, L"ignore_timing");
        if (const CardAttributeDesc& qualifier = Attribute(a, L"qualifier"); qualifier.present)
            ability->castKind = ParseCastKind(qualifier.textValue);
        if (const CardAttributeDesc& tag = Attribute(a, L"tag"); tag.present) ability->tag = Narrow(tag.textValue);
        if (const CardAttributeDesc& tag = Attribute(a, L"secondary_tag"); tag.present)
            ability->secondaryTag = Narrow(tag.textValue);
        break;
    default: break;
    }

    // Settles the open zone: 9 for a plane or phenomenon whose ability has no resource_id,
    // otherwise 1, except that a utility ability keeps 15. The card's types are looked at as read
    // so far, so type elements must stand before the abilities.
    if (ability->activeZone == 15) {
        const CCardType* types = spec->m_characteristics.GetCardType();
        const bool planar = types && (types->HasType(CARD_TYPE_PLANE) || types->HasType(CARD_TYPE_PHENOMENON));
        if (!Attribute(a, L"resource_id").present && planar) ability->activeZone = 9;
        else if (abilityKind != ABILITY_UTILITY) ability->activeZone = 1;
    }

    // Taken before the move. The ability lives on the heap, so the pointer stays good when
    // m_abilities grows; just the owning pointers move.
    CCardAbility* raw = ability.get();
    spec->m_abilities.push_back(std::move(ability));
    spec->m_characteristics.AddAbility(raw, true, nullptr, nullptr);

    // Reset for the new ability, or the index of a target in the previous one could receive this
    // one's text.
    r.m_lastTarget = -1;
    ScriptReaderFrame& top = r.TopFrame();
    // From here on the element's children go to DispatchAbilityElement. The change is to this
    // element's own frame, so the card frame is back once the ability ends.
    top.kind = FRAME_ABILITY;
    top.object = raw;
    // Costs inside the ability inherit both callbacks; ReadCost changes just the kind and the
    // object.
    top.onChildStart = DispatchAbilityElement;
    top.onChildEnd = EndAbilityElement;
}

namespace {

// A count or amount of a card file that a cost or target cannot take is warned about and left at
// its default.
bool CountInRange(XMLScriptHandler& r, const CardAttributeDesc& value, int32_t lowest, int32_t highest)
{
    // Both bounds are allowed. On false the caller leaves its field alone, so the default stays.
    if (value.intValue >= lowest && value.intValue <= highest) return true;
    r.Warn(QV::Format(L"'%ls' is %d, not from %d to %d: the value is left out", value.name, value.intValue, lowest, highest));
    return false;
}

} // namespace

void XMLScriptHandler::ReadCost(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CCardAbility* ability = r.AbilityObject();
    if (!ability) return;
    auto cost = std::make_unique<AbilityCost>();
    cost->ability = ability;
    cost->kind = ParseCostKind(Attribute(a, L"type").textValue, cost->appliesToSelf);
    // The cost is still added below. Leaving it out would drop a cost from the ability and let it
    // be used for less.
    if (cost->kind == COST_KIND_NONE)
        r.Warn(QV::Format(L"Couldn't understand cost type '%ls': the cost cannot be paid", Attribute(a, L"type").textValue));
    cost->definition = IntOr(a, L"definition", -1);
    cost->compartment = IntOr(a, L"compartment", 0);
    if (Attribute(a, L"query_tag").present) cost->queryTag = Narrow(Attribute(a, L"query_tag").textValue);
    if (Attribute(a, L"mana_cost").present) {
        const std::wstring& text = Attribute(a, L"mana_cost").textValue;
        std::wstring why;
        // "*" is tested first, as it stands for a variable cost and is not passed to the mana cost
        // check. Any other text that does not parse refuses the whole card, not just this cost.
        if (text == L"*") cost->variableManaCost = true;
        else if (CManaCost::IsWellFormedText(text, &why)) cost->manaCost.Parse(text);
        else r.RefuseCard(L"mana cost '" + text + L"' does not parse (" + why + L")");
    }
    CDataLoader* loader = Loader();
    // Counter types can be registered only while a main duel exists and its hook is set; otherwise
    // counterType keeps its default.
    if (Attribute(a, L"counter_type").present && loader->MainDuelExists() && loader->duelHooks.registerCounterType)
        cost->counterType = loader->duelHooks.registerCounterType(Attribute(a, L"counter_type").textValue, 0);
    if (const CardAttributeDesc& count = Attribute(a, L"item_count"); count.present) {
        // Tested before the range check, because the marker for "*" lies outside 0 to
        // MAX_PRINTED_NUMBER and would be refused as a number.
        if (count.intValue == VARIABLE_VALUE) {
            cost->itemCount = 0;
            cost->variableItemCount = true;
        } else if (CountInRange(r, count, 0, MAX_PRINTED_NUMBER)) {
            cost->itemCount = count.intValue;
        }
    }
    const bool upTo = Flag(a, L"item_count_up_to");
    const bool anyNumber = Flag(a, L"item_count_any_number_of");
    // Any number implies up to, so it sets both flags; up to alone sets one.
    if (upTo || anyNumber) cost->flags |= COUNT_UP_TO;
    if (anyNumber) cost->flags |= COUNT_ANY_NUMBER;
    if (const CardAttributeDesc& amount = Attribute(a, L"amount"); amount.present) {
        if (amount.intValue == VARIABLE_VALUE) cost->variableAmount = true;
        else if (CountInRange(r, amount, 0, MAX_PRINTED_NUMBER)) cost->amount = amount.intValue;
    }
    cost->lkiShield = Flag(a, L"LKI_shield");
    // The frame needs the address of the stored cost, so the reference returned by Add is used;
    // the local pointer is empty after the move. The address must hold until this COST element
    // ends.
    AbilityCost& added = ability->costs.Add(std::move(cost));
    // Scripts inside this element now go to the cost, and handlers that ask for the ability get
    // null.
    r.TopFrame().kind = FRAME_COST;
    r.TopFrame().object = &added;
}

void XMLScriptHandler::ReadProduces(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CCardAbility* ability = r.AbilityObject();
    if (!ability) return;
    const std::wstring& text = Attribute(a, L"amount").textValue;
    std::wstring why;
    // A missing amount refuses the card too. why is then still empty, so the message says "no
    // amount" instead.
    if (!Attribute(a, L"amount").present || !CManaCost::IsWellFormedText(text, &why)) {
        r.RefuseCard(L"produced mana '" + text + L"' does not parse (" + (why.empty() ? L"no amount" : why) + L")");
        return;
    }
    // Each PRODUCES adds to what the ability makes ("{G}" twice makes two green).
    ability->producedMana.Add(CManaCost(text));
    ability->producesMana = true;
}

void XMLScriptHandler::ReadAvailability(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CCardAbility* ability = r.AbilityObject();
    if (!ability) return;
    AbilityAvailability& av = ability->availability;
    // Ties each attribute name to the field it sets. Only attributes that are given write their
    // field, so a second AVAILABILITY adds to the first, and a given "false" can take an earlier
    // true back.
    const std::pair<const wchar_t*, bool*> flags[] = {
        {L"sorcery_time", &av.sorceryTime}, {L"during_your_turn", &av.duringYourTurn}, {L"during_opponents_turn", &av.duringOpponentsTurn}, {L"upkeep", &av.upkeep}, {L"combat", &av.combat}, {L"non_combat", &av.nonCombat}};
    for (const auto& [name, flag] : flags)
        if (const CardAttributeDesc& value = Attribute(a, name); value.present) *flag = value.boolValue;
    if (const CardAttributeDesc& limit = Attribute(a, L"per_turn_limit"); limit.present && CountInRange(r, limit, 0, MAX_PRINTED_NUMBER))
        av.perTurnLimit = limit.intValue;
    if (Attribute(a, L"any_player").present) av.anyPlayer = Attribute(a, L"any_player").boolValue;
}

void XMLScriptHandler::ReadTrigger(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CCardAbility* ability = r.AbilityObject();
    if (!ability) return;
    AbilityTrigger trigger;
    // 87 is stored for a trigger without a value. 85 is the result the next test treats as an
    // event not understood; such a trigger is still added to the list.
    trigger.event = Attribute(a, L"value").present ? ParseEventName(Attribute(a, L"value").textValue) : 87;
    if (trigger.event == 85)
        r.Warn(QV::Format(L"Couldn't understand trigger event '%ls': the trigger never fires", Attribute(a, L"value").textValue));
    trigger.qualifier = ParseQualifier(Attribute(a, L"simple_qualifier").textValue);
    trigger.fromZone = Attribute(a, L"from_zone").present ? ParseZone(Attribute(a, L"from_zone").textValue) : 0;
    trigger.toZone = Attribute(a, L"to_zone").present ? ParseZone(Attribute(a, L"to_zone").textValue) : 0;
    trigger.preTrigger = Flag(a, L"pre_trigger");
    trigger.damageKind = ParseDamageKind(Attribute(a, L"damage_type").textValue);
    ability->triggers.push_back(std::move(trigger));
}

void XMLScriptHandler::ReadTarget(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CCardAbility* ability = r.AbilityObject();
    if (!ability) return;
    const int32_t compartment = IntOr(a, L"compartment", 0);
    // Applies to the whole ability, so it is taken even when the TARGET turns out to be a second
    // one for its compartment.
    if (Flag(a, L"depends_on_X")) ability->targetsDependOnX = true;
    // One record per compartment: the chosen targets of two records would land in one chest.
    for (size_t i = 0; i < ability->targets.size(); ++i) {
        // On a match the first record keeps its definition, count and flags; just a given tag
        // replaces the old one. m_lastTarget points to that record, so EndAbilityElement offers
        // this element's text to it.
        if (ability->targets[i].compartment != compartment) continue;
        r.Warn(QV::Format(L"a second TARGET for compartment %d: the first one's record is kept", compartment));
        r.m_lastTarget = int32_t(i);
        if (Attribute(a, L"tag").present) ability->targets[i].tag = Narrow(Attribute(a, L"tag").textValue);
        return;
    }
    AbilityTarget target;
    target.definition = IntOr(a, L"definition", 0);
    target.compartment = compartment;
    // Modes count from 1 and bits from 0: mode 3 gives 1 << 2, which is 4. The range keeps the
    // shift within 0 to 31, as shifting a 32-bit value by 32 is undefined. Outside it the mask
    // keeps its default.
    if (const CardAttributeDesc& mode = Attribute(a, L"mode"); mode.present && mode.intValue >= 1 && mode.intValue <= 32)
        target.modeMask = 1u << (mode.intValue - 1);
    if (Attribute(a, L"tag").present) target.tag = Narrow(Attribute(a, L"tag").textValue);
    if (const CardAttributeDesc& count = Attribute(a, L"count"); count.present && CountInRange(r, count, 0, MAX_PRINTED_NUMBER))
        target.count = count.intValue;
    target.dependency = Flag(a, L"dependency");
    if (Flag(a, L"up_to")) target.flags |= COUNT_UP_TO;
    // Sets the up-to flag as well, matching what ReadCost does for its counts.
    if (Flag(a, L"any_number_of")) target.flags |= COUNT_UP_TO | COUNT_ANY_NUMBER;
    if (Flag(a, L"at_random")) target.flags |= TARGET_AT_RANDOM;
    if (Flag(a, L"damage_assignment")) target.flags |= TARGET_DAMAGE_ASSIGNMENT;
    if (Flag(a, L"counter_assignment")) target.flags |= TARGET_COUNTER_ASSIGNMENT;
    target.notTargeted = Flag(a, L"not_targeted");
    ability->targets.push_back(std::move(target));
    // Kept as an index, since a pointer into the vector would not survive the next target being
    // added.
    r.m_lastTarget = int32_t(ability->targets.size() - 1);
}

void XMLScriptHandler::ReadTargetTag(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CCardAbility* ability = r.AbilityObject();
    // The tag goes to the last record in the list, so this element has to follow its TARGET; with
    // no target yet it is dropped.
    if (ability && Attribute(a, L"tag").present && !ability->targets.empty()) ability->targets.back().tag = Narrow(Attribute(a, L"tag").textValue);
}

void XMLScriptHandler::ReadModeSelect(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CCardAbility* ability = r.AbilityObject();
    if (!ability) return;
    ability->hasModeSelect = true;
    ability->modeSelectTag = Attribute(a, L"tag").present ? Attribute(a, L"tag").textValue : L"MISSING_TAG";
    // Exactly one mode is the default; each bound given and in range replaces its half.
    ability->modeMin = 1;
    ability->modeMax = 1;
    if (const CardAttributeDesc& min = Attribute(a, L"min"); min.present && CountInRange(r, min, 0, 32)) ability->modeMin = min.intValue;
    if (const CardAttributeDesc& max = Attribute(a, L"max"); max.present && CountInRange(r, max, 0, 32)) ability->modeMax = max.intValue;
    // Keeps min at or below max. A min of 2 without a max leaves max at 1, which is then raised to
    // 2 with a warning.
    if (ability->modeMax < ability->modeMin) {
        r.Warn(QV::Format(L"MODE_SELECT max %d is below min %d: max is min", ability->modeMax, ability->modeMin));
        ability->modeMax = ability->modeMin;
    }
}

void XMLScriptHandler::ReadMode(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CCardAbility* ability = r.AbilityObject();
    if (!ability) return;
    // The bit starts at 0 and stays so for an index outside 1 to 32. Such a mode is still added to
    // the list, but no mask can pick it.
    AbilityMode mode{IntOr(a, L"index", 0), 0, Attribute(a, L"tag").textValue, {}};
    // Modes are numbered from 1 as the TARGET "mode" attribute counts them.
    if (mode.index >= 1 && mode.index <= 32) mode.bit = 1u << (mode.index - 1);
    else r.Warn(QV::Format(L"MODE index %d is not from 1 to 32: the mode can never be chosen", mode.index));
    // A bit of 0 matches nothing here, so a mode with a bad index is not also reported as given
    // twice. A repeated index is warned about and its mode is still added.
    if (mode.bit & ability->definedModes) r.Warn(QV::Format(L"MODE index %d is given twice", mode.index));
    ability->definedModes |= mode.bit;
    // With both bounds at 0 no mode could be picked, so having a mode turns them into exactly one.
    if (ability->modeMin == 0 && ability->modeMax == 0) ability->modeMin = ability->modeMax = 1;
    ability->modes.push_back(std::move(mode));
}

void XMLScriptHandler::ReadMay(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CCardAbility* ability = r.AbilityObject();
    if (!ability) return;
    // The element being there is enough to make the ability optional; its attributes only refine
    // that.
    ability->optional = true;
    if (Attribute(a, L"always_prompt").present) ability->alwaysPrompt = Attribute(a, L"always_prompt").boolValue;
    if (Attribute(a, L"tag").present) ability->mayTag = Narrow(Attribute(a, L"tag").textValue);
}

void XMLScriptHandler::ReadInterveningIf(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CCardAbility* ability = r.AbilityObject();
    if (ability && Attribute(a, L"ignore_resolution_check").present)
        ability->ignoreResolutionCheck = Attribute(a, L"ignore_resolution_check").boolValue;
}

void XMLScriptHandler::ReadToken(XMLScriptHandler& r, CardAttributeDesc*)
{
    if (CCardSpec* spec = r.CardObject()) spec->m_token = true;
}

void XMLScriptHandler::ReadTokenRegistration(XMLScriptHandler& r, CardAttributeDesc* a)
{
    if (CCardSpec* spec = r.CardObject()) spec->m_tokenRegistrations.push_back(TokenRegistration{Attribute(a, L"type").textValue, Attribute(a, L"reservation").intValue});
}

// Reads a list of effect names split by "|" into records on the card, each of which can push out
// default records it replaces. It serves cards and abilities alike.
void XMLScriptHandler::ReadSfx(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CCardSpec* spec = r.CardObject();
    CCardAbility* ability = r.AbilityObject();
    // Inside an ability the top frame holds no card, so the card is taken from the ability.
    if (ability) spec = &ability->GetSpec();
    if (!spec) return;
    CDataLoader* loader = Loader();
    ICardEffectsRegistry* registry = loader->GetEffectsRegistry();
    std::wstring_view rest = Attribute(a, L"text").textValue;
    if (rest.empty()) {
        r.Warn(QV::Format(L"CDataLoader:: ERROR! Empty specialFX string in %ls", spec->m_titleKey));
        return;
    }
    // With no registry or with effects switched off the loop does not run, so the card gets no
    // records and its existing ones stay.
    while (registry && registry->EffectsEnabled() && !rest.empty()) {
        const size_t bar = rest.find(L'|');
        std::wstring_view part = rest.substr(0, bar);
        // rest moves on before the part is examined, so each continue below goes to the next part
        // and the loop ends. substr with npos takes all that is left.
        rest = bar == std::wstring_view::npos ? std::wstring_view() : rest.substr(bar + 1);
        const size_t first = part.find_first_not_of(L' ');
        if (first == std::wstring_view::npos) {
            r.Warn(QV::Format(L"CDataLoader:: ERROR! Empty specialFX string in card %ls - all spaces", spec->m_titleKey));
            continue;
        }
        // Cuts the blanks at both ends: for "A | B" the parts are "A " and " B", stored as "A" and
        // "B".
        part = part.substr(first, part.find_last_not_of(L' ') - first + 1);
        CardEffectRecord record;
        record.name = Narrow(part);
        record.hash = qv_HashFileName(record.name);
        // -1 ties the effect to the card as a whole, which is used for card-level elements and for
        // spell abilities.
        record.abilityIndex = (ability && ability->kind != ABILITY_SPELL) ? ability->index : -1;
        record.powerBoundaryMin = IntOr(a, L"power_boundary_min", -1);
        record.powerBoundaryMax = IntOr(a, L"power_boundary_max", -1);
        record.targettingArrow = Flag(a, L"targetting_arrow");
        // A name containing "NULL" is not looked up and not added, but it still removes the
        // defaults it replaces: that is how a card ends up without a default effect.
        const bool isNull = record.name.find("NULL") != std::string::npos;
        // Skipped before anything is erased, so an unknown effect leaves the defaults in place.
        if (!isNull && !registry->Knows(record.hash)) {
            r.Warn(QV::Format(L"CDataLoader:: ERROR! Special effect (%ls) for card %ls doesn't exist", part, spec->m_titleKey));
            continue;
        }
        // Only a record whose name contains "DEFAULT" can be replaced. What follows those seven
        // letters is compared: "X_DEFAULT_CAST" has the tail "_CAST", so it goes when the new name
        // contains "_CAST" or when the element belongs to a spell ability. An empty tail is found
        // in every name, so such a default goes with any new record.
        auto replaced = [&](const CardEffectRecord& old) {
            const size_t at = old.name.find("DEFAULT");
            if (at == std::string::npos) return false;
            const std::string tail = old.name.substr(at + 7);
            if (record.name.find(tail) != std::string::npos) return true;
            if (!ability) return false;
            return (tail.find("_TRIGGERED_ABILITY") != std::string::npos && ability->kind == ABILITY_TRIGGERED) ||
                   (tail.find("_ACTIVATED_ABILITY") != std::string::npos && ability->kind == ABILITY_ACTIVATED) ||
                   (tail.find("_CAST") != std::string::npos && ability->kind == ABILITY_SPELL);
        };
        auto& records = spec->m_effectRecords;
        // Done before the new record is added, or a new one with "DEFAULT" in its name would match
        // itself and be erased.
        records.erase(std::remove_if(records.begin(), records.end(), replaced), records.end());
        if (!isNull) {
            // Registered before the move, since the record may be empty afterwards.
            registry->Register(record, *spec);
            records.push_back(std::move(record));
        }
    }
}

namespace {

bool ScoreZone(const CardAttributeDesc& zone, int32_t& out)
{
    // Zone 1 when none is given. The result is used as an array index, so the range test is what
    // keeps an unknown zone from writing outside the score arrays; callers skip the element on
    // false.
    out = zone.present ? XMLScriptHandler::ParseZone(zone.textValue) : 1;
    return out >= 0 && out < CARD_ZONE_SLOTS;
}

} // namespace

void XMLScriptHandler::ReadAiBaseScore(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CCardSpec* spec = r.CardObject();
    if (!spec || !Attribute(a, L"score").present) return;
    // A score of type "Parent" goes to one separate sum and takes no zone.
    if (Attribute(a, L"type").present && SameNoCase(Attribute(a, L"type").textValue, L"Parent")) {
        spec->m_parentScore += Attribute(a, L"score").floatValue;
        return;
    }
    int32_t zone = 0;
    // Scores add up: 1.5 and 2 for the same zone give 3.5.
    if (ScoreZone(Attribute(a, L"zone"), zone)) spec->m_baseScores[zone] += Attribute(a, L"score").floatValue;
}

void XMLScriptHandler::ReadAbilityAiBaseScore(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CCardAbility* ability = r.AbilityObject();
    int32_t zone = 0;
    // Added to the card's own sums, the same ones ReadAiBaseScore uses; the ability keeps no score
    // of its own.
    if (ability && Attribute(a, L"score").present && ScoreZone(Attribute(a, L"zone"), zone)) ability->GetSpec().m_baseScores[zone] += Attribute(a, L"score").floatValue;
}

void XMLScriptHandler::ReadAiScoreMultiplier(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CCardSpec* spec = r.CardObject();
    int32_t zone = 0;
    // Set, not multiplied in: the last element for a zone wins.
    if (spec && ScoreZone(Attribute(a, L"zone"), zone)) spec->m_scoreMultipliers[zone] = Attribute(a, L"value").floatValue;
}

void XMLScriptHandler::ReadAiCounterScore(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CCardSpec* spec = r.CardObject();
    CDataLoader* loader = Loader();
    // The counter type's number comes from the duel's hook, so without a running duel the score is
    // dropped instead of being stored without a type.
    if (!spec || !Attribute(a, L"type").present || !Attribute(a, L"score").present || !loader->MainDuelExists() || !loader->duelHooks.registerCounterType) return;
    spec->m_counterScores.push_back(CounterScore{loader->duelHooks.registerCounterType(Attribute(a, L"type").textValue, 0), Attribute(a, L"score").floatValue,
                                                 IntOr(a, L"max_counters", 0)});
}

void XMLScriptHandler::ReadAiCustomScore(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CCardSpec* spec = r.CardObject();
    int32_t zone = 0;
    if (!spec || !ScoreZone(Attribute(a, L"zone"), zone)) return;
    // The score is a script, whose text comes after this start callback, so the zone and the kind
    // are left on the reader for the element's end.
    r.SetCustomScoreZone(zone);
    r.SetScriptKind(SCRIPT_KIND_AI_CUSTOM_SCORE);
    // Raised from 0 only, so the 2 set by ReadAiDontDuplicate stays whichever of the two elements
    // comes first.
    if (spec->m_aiScoreMode == 0) spec->m_aiScoreMode = 1;
}

void XMLScriptHandler::ReadHelp(XMLScriptHandler& r, CardAttributeDesc* a)
{
    if (CCardSpec* spec = r.CardObject())
        spec->m_helpEntries.push_back(CardHelpEntry{Attribute(a, L"title").textValue, Attribute(a, L"body").textValue,
                                                    Attribute(a, L"zone").present ? ParseZone(Attribute(a, L"zone").textValue) : 0,
                                                    Flag(a, L"zone_reverse")});
}

void XMLScriptHandler::ReadHint(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CCardSpec* spec = r.CardObject();
    if (!spec) return;
    CardHint hint;
    hint.spec = spec;
    hint.hintNumber = Attribute(a, L"hint_number").intValue;
    hint.triggerEvent = ParseEventName(Attribute(a, L"trigger").textValue);
    // -1 stands for a value not given, here and in localTrigger, so 0 can be used as a real one.
    hint.triggerValue = IntOr(a, L"trigger_value", -1);
    hint.localTrigger = IntOr(a, L"local_trigger", -1);
    hint.twoHeadedGiantOnly = Flag(a, L"two_headed_giant_only");
    spec->m_hints.push_back(hint);
}

void XMLScriptHandler::ReadAiDontDuplicate(XMLScriptHandler& r, CardAttributeDesc*)
{
    if (CCardSpec* spec = r.CardObject()) spec->m_aiScoreMode = 2;
}

void XMLScriptHandler::ReadKeyword(XMLScriptHandler& r, CardAttributeDesc* a)
{
    // The card spec keeps no keyword list of its own: only abilities take keywords.
    if (CCardAbility* ability = r.AbilityObject())
        ability->keywords.push_back(AbilityKeyword{Attribute(a, L"tag").textValue, Attribute(a, L"help_title").textValue, Attribute(a, L"help_body").textValue});
}

void XMLScriptHandler::ReadLocalisedText(XMLScriptHandler& r, CardAttributeDesc* a)
{
    // The text is not there yet at the start, so only the kind is set: it decides whether the text
    // is taken or ignored when the element ends.
    r.SetScriptKind(CDataLoader::MatchesLanguage(Attribute(a, L"LanguageCode").present ? Attribute(a, L"LanguageCode").textValue.c_str() : nullptr)
                        ? SCRIPT_KIND_LOCALISED_TEXT
                        : SCRIPT_KIND_HANDLED);
}

void XMLScriptHandler::ReadAiAvailability(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CCardSpec* spec = r.CardObject();
    CCardAbility* ability = r.AbilityObject();
    // An ability keeps its own store and a card has another. Inside a cost there is neither, and
    // the element is ignored.
    CAIAvailabilityStore* store = ability ? &ability->aiAvailability : spec ? &spec->m_aiAvailability
                                                                            : nullptr;
    if (!store) return;
    AIAvailabilityEntry entry;
    entry.type = CScriptKeywords::ParseAvailabilityType(Attribute(a, L"type").textValue);
    // The type decides which attributes count: 0 reads the window, 1 the response and any other
    // the restriction. Fields of the other groups keep their defaults, even if the file gives
    // them.
    if (entry.type == 0) {
        entry.windowStep = ParseStep(Attribute(a, L"window_step").textValue);
        entry.windowTurn = CScriptKeywords::ParseTurnWindow(Attribute(a, L"window_turn").textValue);
        entry.inCombat = Attribute(a, L"window_in_combat").boolValue;
    } else if (entry.type == 1) {
        entry.responseSource = Attribute(a, L"response_source").boolValue;
        entry.responseTarget = Attribute(a, L"response_target").boolValue;
    } else {
        entry.restrictionType = CScriptKeywords::ParseRestrictionType(Attribute(a, L"restriction_type").textValue);
        entry.checkParent = Attribute(a, L"restriction_check_parent").boolValue;
        entry.restrictionCharacteristic = ParseCharacteristic(Attribute(a, L"restriction_characteristic").textValue);
    }
    store->Add(entry);
}

void XMLScriptHandler::ReadAiPlanarDieBehaviour(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CCardSpec* spec = r.CardObject();
    if (!spec) return;
    static const KeywordValue behaviours[] = {{L"AlwaysRoll", 0}, {L"NeverRoll", 1}, {L"IfLosingRoll", 2}, {L"IfWinningRoll", 3}};
    // 0, the value of "AlwaysRoll", is used both for a missing behaviour and for an unknown word;
    // neither is warned about.
    spec->m_planarDieBehaviour = Attribute(a, L"behaviour").present ? ValueOf(Attribute(a, L"behaviour").textValue, behaviours, 0) : 0;
    spec->m_planarDieValue = FloatOr(a, L"value", 0.0f);
}

void XMLScriptHandler::ReadAiModifiers(XMLScriptHandler& r, CardAttributeDesc* a)
{
    if (CCardSpec* spec = r.CardObject()) {
        // Flags are only switched on: a given "false", or a later element without the flag, does
        // not take one back.
        if (Flag(a, L"hold_priority")) spec->m_holdPriority = true;
        if (Flag(a, L"always_use")) spec->m_alwaysUse = true;
        if (Flag(a, L"combat_immunity")) spec->m_combatImmunity = true;
        if (Flag(a, L"worthless")) spec->m_worthless = true;
    } else if (CCardAbility* ability = r.AbilityObject()) {
        if (Flag(a, L"hold_priority")) ability->holdPriority = true;
        if (Flag(a, L"always_use")) ability->alwaysUse = true;
        if (Flag(a, L"combat_immunity")) ability->combatImmunity = true;
        if (Flag(a, L"worthless")) {
            ability->worthless = true;
            CCardCharacteristics& characteristics = ability->GetSpec().m_characteristics;
            // A resourceId of -1 means no resource_id was given; in that case the whole card is
            // marked worthless along with the ability. The second test keeps a card already marked
            // from being reported as changed again.
            if (ability->resourceId == -1 && !characteristics.IsWorthlessToComputer()) {
                characteristics.SetWorthlessToComputer();
                characteristics.MarkChanged();
            }
        }
    }
}

void XMLScriptHandler::ReadIntrinsic(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CCardAbility* ability = r.AbilityObject();
    if (!ability) return;
    const int32_t number = ParseCharacteristic(Attribute(a, L"characteristic").textValue);
    // The number goes to SetCharacteristic below, so one outside the range is dropped here,
    // without a warning.
    if (number < 0 || number >= CHARACTERISTIC_COUNT) return;
    ability->intrinsics.push_back(number);
    // The card gets the characteristic at once, while the ability's list records which ones came
    // from it.
    ability->GetSpec().m_characteristics.SetCharacteristic(number, true);
}

void XMLScriptHandler::ReadCounterRegistration(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CDataLoader* loader = Loader();
    if (!Attribute(a, L"name").present) return;
    const int32_t proliferate = IntOr(a, L"proliferate", 0);
    // Noted with the ability whether or not a duel is running. On card level there is nowhere to
    // note it, and the name is just registered.
    if (CCardAbility* ability = r.AbilityObject()) ability->counterRegistrations.emplace_back(Attribute(a, L"name").textValue, proliferate);
    if (loader->MainDuelExists() && loader->duelHooks.registerCounterType)
        loader->duelHooks.registerCounterType(Attribute(a, L"name").textValue, proliferate);
}

void XMLScriptHandler::ReadAbilityText(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CCardAbility* ability = r.AbilityObject();
    if (!ability || ability->kind != ABILITY_UTILITY) return;
    // Both tags are replaced, so one not given here is emptied even if the ability element itself
    // had set it. Abilities of other kinds are left alone.
    ability->tag = Attribute(a, L"tag").present ? Narrow(Attribute(a, L"tag").textValue) : std::string();
    ability->secondaryTag = Attribute(a, L"secondary_tag").present ? Narrow(Attribute(a, L"secondary_tag").textValue) : std::string();
}

void XMLScriptHandler::ReadAiSimplifiedTargeting(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CCardAbility* ability = r.AbilityObject();
    if (!ability) return;
    static const KeywordValue hints[] = {{L"HINT_ENEMY_ONLY", 4}, {L"HINT_ALLIED_ONLY", 0}, {L"HINT_ENEMY", 3}, {L"HINT_ALLIED", 1}};
    // 2 is used both when no hint is given and when its word is not in the table.
    const int32_t hint = Attribute(a, L"hint").present ? ValueOf(Attribute(a, L"hint").textValue, hints, 2) : 2;
    ability->simplifiedTargeting.emplace(IntOr(a, L"compartment", 0), hint);
}

void XMLScriptHandler::ReadStackEquivalence(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CCardAbility* ability = r.AbilityObject();
    if (!ability) return;
    if (Attribute(a, L"never_batch").present) ability->neverBatch = Attribute(a, L"never_batch").boolValue;
    if (Attribute(a, L"keyword").present) ability->stackEquivalenceKey = qv_HashWide(std::wstring_view(Attribute(a, L"keyword").textValue));
}

void XMLScriptHandler::ReadAutoSkip(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CCardAbility* ability = r.AbilityObject();
    if (!ability) return;
    // Each flag is written only when its attribute is given, as in ReadAvailability. The element's
    // text is a script of its own and is stored later, at its end.
    const std::pair<const wchar_t*, bool*> flags[] = {{L"always", &ability->autoSkipAlways},
                                                      {L"no_effect_source", &ability->autoSkipNoEffectSource},
                                                      {L"no_trigger_object", &ability->autoSkipNoTriggerObject},
                                                      {L"no_secondary_object", &ability->autoSkipNoSecondaryObject}};
    for (const auto& [name, flag] : flags)
        if (const CardAttributeDesc& value = Attribute(a, name); value.present) *flag = value.boolValue;
}

// ---- sealed play and frame ------------------------------------------------------------------------

void XMLScriptHandler::ReadSealedHeuristics(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CCardSpec* spec = r.CardObject();
    if (!spec) return;
    if (Attribute(a, L"activation_cost").present) spec->SetActivationCost(CManaCost(Attribute(a, L"activation_cost").textValue));
    // Added to the score, so several elements count together, while the flags below can only be
    // switched on.
    if (Attribute(a, L"score_modifier").present) spec->AddSealedScore(float(Attribute(a, L"score_modifier").intValue));
    if (Flag(a, L"is_removal")) spec->m_sealed.isRemoval = true;
    if (Flag(a, L"is_combat_trick")) spec->m_sealed.isCombatTrick = true;
    if (Flag(a, L"is_fixing")) spec->m_sealed.isFixing = true;
}

void XMLScriptHandler::ReadSealedSynergyTag(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CCardSpec* spec = r.CardObject();
    if (spec && Attribute(a, L"synergy_tag").present) spec->m_sealed.synergyTags.push_back(CCardSpec::SynergyTagId(Attribute(a, L"synergy_tag").textValue));
}

void XMLScriptHandler::ReadSealedSynergyBonus(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CCardSpec* spec = r.CardObject();
    if (!spec) return;
    CTypeRegistry* registry = CTypeRegistry::Instance();
    int32_t cardType = 10;
    // 10 stands for no card type here. It is set again after a failed search, so the result does
    // not depend on what the search left in the variable. The subtype does the same with -1.
    if (Attribute(a, L"type").present && !(registry && registry->FindTypeByName(Attribute(a, L"type").textValue, cardType))) cardType = 10;
    int32_t subtype = -1;
    if (Attribute(a, L"subtype").present && !(registry && registry->FindSubtypeByName(Attribute(a, L"subtype").textValue, subtype))) subtype = -1;
    // Defaults for what is not given: a bonus of 0, a density cap of 1, and 0 for the tag and the
    // colour.
    spec->AddSynergyBonus(Attribute(a, L"score_bonus").present ? float(Attribute(a, L"score_bonus").intValue) : 0.0f, FloatOr(a, L"density_cap", 1.0f),
                          Attribute(a, L"synergy_tag").present ? CCardSpec::SynergyTagId(Attribute(a, L"synergy_tag").textValue) : 0, cardType, subtype,
                          Attribute(a, L"colour").present ? ParseColourName(Attribute(a, L"colour").textValue) : 0);
}

void XMLScriptHandler::ReadFrameType(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CCardSpec* spec = r.CardObject();
    if (!spec || !Attribute(a, L"type").present) return;
    const std::wstring name = Upper(Attribute(a, L"type").textValue);
    if (name == L"MIRACLE") spec->m_frameType = 1;
    else if (name == SPECIAL_FRAME_NAME) spec->m_frameType = 2;
}

} // namespace VOR
