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

struct KeywordValue {
    const wchar_t* name;
    int32_t value;
};

template <size_t N>
int32_t ValueOf(std::wstring_view text, const KeywordValue (&table)[N], int32_t fallback)
{
    for (const KeywordValue& entry : table)
        if (SameNoCase(text, entry.name)) return entry.value;
    return fallback;
}

CDataLoader* Loader() { return CDataLoader::Instance(); }

bool IsBlank(const std::wstring& text)
{
    return std::all_of(text.begin(), text.end(), [](wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; });
}

} // namespace

// ---- attribute rows -------------------------------------------------------------------------------

void CardAttributeDesc::ResetValue()
{
    present = false;
    boolValue = false;
    intValue = 0;
    textValue.clear();
    floatValue = 0.0f;
}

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
    m_frames.push_back(ScriptReaderFrame{onChildStart, onChildEnd, FRAME_CARD, nullptr});
}

XMLScriptHandler::~XMLScriptHandler() = default;

void XMLScriptHandler::startElement(const std::wstring&, const std::wstring&, const std::wstring& qName,
                                    const XMLWideAttributes& attributes)
{
    m_text.clear();
    m_currentElement = qName;
    m_frames.push_back(m_frames.back());
    if (m_frames.back().onChildStart) m_frames.back().onChildStart(*this, qName, attributes);
}

void XMLScriptHandler::endElement(const std::wstring&, const std::wstring&, const std::wstring& qName)
{
    if (m_frames.size() > 1) m_frames.pop_back();
    m_currentElement = qName;
    if (m_frames.back().onChildEnd) m_frames.back().onChildEnd(*this, qName);
}

void XMLScriptHandler::characters(const std::wstring& text) { m_text += text; }

ScriptReaderFrame* XMLScriptHandler::FrameBelowTop()
{
    return m_frames.size() >= 2 ? &m_frames[m_frames.size() - 2] : nullptr;
}

CCardSpec* XMLScriptHandler::AdoptCardSpec(std::shared_ptr<CCardSpec> spec)
{
    CCardSpec* raw = spec.get();
    if (raw) m_pendingSpecs.push_back(std::move(spec));
    return raw;
}

std::shared_ptr<CCardSpec> XMLScriptHandler::ReleaseCardSpec(CCardSpec* spec)
{
    auto it = std::find_if(m_pendingSpecs.begin(), m_pendingSpecs.end(),
                           [spec](const std::shared_ptr<CCardSpec>& held) { return held.get() == spec; });
    if (it == m_pendingSpecs.end()) return nullptr;
    std::shared_ptr<CCardSpec> out = std::move(*it);
    m_pendingSpecs.erase(it);
    return out;
}

void XMLScriptHandler::Warn(const std::wstring& text)
{
    if (CDataLoader* loader = Loader()) loader->Warn(m_filePath, m_currentElement, text);
}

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
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) ++i;
    if (i == text.size() || text[i] < L'0' || text[i] > L'9') return false;
    value = WStringToInt(text);
    return true;
}

bool XMLScriptHandler::ReadBool(const std::wstring& text)
{
    if (text == L"true" || text == L"yes") return true;
    if (text == L"false" || text == L"no") return false;
    int32_t value = 0;
    return ReadInt(text, value) && value != 0;
}

float XMLScriptHandler::ReadFloat(const std::wstring& text) { return WStringToFloat(text); }

int32_t XMLScriptHandler::GetAttributeInt(const XMLWideAttributes& attributes, int index)
{
    int32_t value = 0;
    ReadInt(attributes.getValue(index), value);
    return value;
}

void XMLScriptHandler::ReadAttributes(const XMLWideAttributes& attributes, CardElementDesc& row)
{
    for (int32_t i = 0; i < row.attributeCount; ++i) row.attributes[i].present = false;
    for (int32_t i = 0; i < row.attributeCount; ++i) {
        CardAttributeDesc& attribute = row.attributes[i];
        const int index = attributes.getIndex(attribute.name);
        if (index < 0) continue;
        attribute.present = true;
        const std::wstring& value = attributes.getValue(index);
        switch (attribute.kind) {
        case ATTRIBUTE_BOOL: attribute.boolValue = ReadBool(value); break;
        case ATTRIBUTE_INT: ReadInt(value, attribute.intValue); break;
        case ATTRIBUTE_TEXT: attribute.textValue = value; break;
        case ATTRIBUTE_INT_OR_STAR:
            if (value == L"*") attribute.intValue = VARIABLE_VALUE;
            else ReadInt(value, attribute.intValue);
            break;
        case ATTRIBUTE_FLOAT: attribute.floatValue = ReadFloat(value); break;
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
    reader.TopFrame().onChildStart = SkipElement;
    reader.TopFrame().onChildEnd = nullptr;
}

namespace {

// The skipped element's children are not read: what they would set belongs to the skipped part.
void SkipSubtree(XMLScriptHandler& reader)
{
    reader.TopFrame().onChildStart = XMLScriptHandler::SkipElement;
    reader.TopFrame().onChildEnd = nullptr;
}

} // namespace

void XMLScriptHandler::DispatchCardElement(XMLScriptHandler& reader, const std::wstring& name,
                                           const XMLWideAttributes& attributes)
{
    CDataLoader* loader = Loader();
    if (!loader) return;
    reader.SetScriptKind(SCRIPT_KIND_NONE);
    CardElementDesc* row = loader->FindElement(name);
    if (!row) {
        reader.Warn(QV::Format(L"Unknown script command '%ls'\n        --- file name = '%ls'", name,
                               qv_StrToWStr(reader.GetFilePath())));
        return;
    }
    if (loader->GetCardLoadMode() > row->lightestMode) {
        loader->ClearCurrentTextKey();
        SkipSubtree(reader);
        return;
    }
    ReadAttributes(attributes, *row);
    if (row->handler) row->handler(reader, row->attributes);
}

namespace {

// An ability child: its element table row, handler and script kind.
struct AbilityChild {
    const wchar_t* name;
    int32_t row; // -1: no row (attributes kept as written)
    CardElementHandler handler;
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
        {L"INTERVENING_IF", 58, nullptr, SCRIPT_KIND_INTERVENING_IF},
        {L"MAY", 61, nullptr, SCRIPT_KIND_MAY},
        {L"PREREQUISITE", 63, nullptr, SCRIPT_KIND_PREREQUISITE},
        {L"DURATION", -1, nullptr, SCRIPT_KIND_DURATION},
        {L"CLEANUP", -1, nullptr, SCRIPT_KIND_CLEANUP},
        {L"AI_PLAY_SCORE", -1, nullptr, SCRIPT_KIND_AI_PLAY_SCORE},
    };
    for (const AbilityChild& child : children)
        if (SameNoCase(name, child.name)) return &child;
    return nullptr;
}

// Elements whose own text is a script: kept even when empty (an empty condition passes).
bool IsScriptElement(int32_t kind)
{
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

// Attributes of the script element in progress (the reader's pending attributes).
thread_local std::vector<std::pair<std::wstring, std::wstring>> t_pendingAttributes;

} // namespace

void XMLScriptHandler::StoreCardText(const std::wstring& key, const std::wstring& text)
{
    qvTextTable* table = qv_TextTable_Instance();
    if (!table || key.empty()) return;
    const int previous = qv_TextTable_SetMode(table, QV_TEXT_MODE_CARDS);
    qv_TextTable_AddText(table, key, text);
    qv_TextTable_SetMode(table, previous);
}

void XMLScriptHandler::DispatchAbilityElement(XMLScriptHandler& reader, const std::wstring& name,
                                              const XMLWideAttributes& attributes)
{
    CDataLoader* loader = Loader();
    if (!loader) return;
    reader.SetScriptKind(SCRIPT_KIND_NONE);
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
        return;
    }
    if (child->row >= 0) {
        CardElementDesc& row = loader->GetElementRow(child->row);
        // Inside an ability the mode skips only the element: the ability's text key stays.
        if (loader->GetCardLoadMode() > row.lightestMode) {
            SkipSubtree(reader);
            return;
        }
        ReadAttributes(attributes, row);
        if (IsScriptElement(child->scriptKind)) t_pendingAttributes = CopyAttributes(attributes);
        reader.SetScriptKind(child->scriptKind);
        if (child->handler) child->handler(reader, row.attributes);
    } else {
        if (loader->GetCardLoadMode() > CARD_LOAD_FULL) {
            SkipSubtree(reader);
            return;
        }
        t_pendingAttributes = CopyAttributes(attributes);
        reader.SetScriptKind(child->scriptKind);
    }
}

void XMLScriptHandler::EndAbilityElement(XMLScriptHandler& reader, const std::wstring& name)
{
    const int32_t kind = reader.GetScriptKind();
    reader.SetScriptKind(SCRIPT_KIND_HANDLED);
    CDataLoader* loader = Loader();
    if (!loader || kind == SCRIPT_KIND_HANDLED || kind == SCRIPT_KIND_NONE || kind == SCRIPT_KIND_UNKNOWN) return;
    if (kind == SCRIPT_KIND_LOCALISED_TEXT) {
        StoreCardText(loader->GetCurrentTextKey(), reader.GetText());
        return;
    }
    CCardAbility* ability = reader.AbilityObject();
    AbilityCost* cost = reader.CostObject();
    if (cost) ability = cost->ability;
    if (!ability) return;
    const std::wstring& text = reader.GetText();
    const bool script = IsScriptElement(kind);
    if (!script && IsBlank(text)) return;

    CardScriptText entry;
    entry.scriptKind = kind;
    entry.element = name;
    std::wstring chunk = ability->GetSpec().GetTitleKey() + L" (" + std::to_wstring(ability->index) + L", " + name + L")";
    entry.chunkName = std::move(chunk);
    entry.text = text;
    if (script) entry.attributes = std::move(t_pendingAttributes);
    t_pendingAttributes.clear();
    if (kind == SCRIPT_KIND_TRIGGER && !ability->triggers.empty() && !cost) ability->triggers.back().condition = text;
    if (kind == SCRIPT_KIND_TARGET && !ability->targets.empty() && !cost) ability->targets.back().countScript = text;
    if (cost) cost->scripts.push_back(std::move(entry));
    else ability->scripts.push_back(std::move(entry));
}

// ---- card-level handlers --------------------------------------------------------------------------

void XMLScriptHandler::ReadArtid(XMLScriptHandler& r, CardAttributeDesc* a)
{
    if (CCardSpec* spec = r.CardObject()) {
        spec->m_artId = a[0].textValue;
        spec->m_hasArtId = true;
        spec->m_artNumber.store(0);
    }
}

void XMLScriptHandler::ReadArtuv(XMLScriptHandler& r, CardAttributeDesc* a)
{
    if (CCardSpec* spec = r.CardObject()) {
        spec->m_artUV = a[0].textValue;
        spec->m_hasArtUV = true;
    }
}

void XMLScriptHandler::ReadOrreryid(XMLScriptHandler& r, CardAttributeDesc* a)
{
    if (CCardSpec* spec = r.CardObject()) {
        spec->m_orreryId = a[0].textValue;
        spec->m_hasOrreryId = true;
        spec->m_orreryNumber.store(0);
    }
}

void XMLScriptHandler::ReadTitle(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CCardSpec* spec = r.CardObject();
    if (!spec) return;
    spec->m_titleKey = a[0].present ? a[0].textValue : spec->m_key + L"_TITLE";
    Loader()->SetCurrentTextKey(spec->m_titleKey);
    if (spec->m_titleKey.size() > 5)
        spec->m_typeLineKey = spec->m_titleKey.substr(0, spec->m_titleKey.size() - 5) + L"TYPE_LINE";
}

void XMLScriptHandler::ReadTypeline(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CCardSpec* spec = r.CardObject();
    if (!spec) return;
    spec->m_typeLineKey = a[0].present ? a[0].textValue : spec->m_key + L"_TYPE_LINE";
    Loader()->SetCurrentTextKey(spec->m_typeLineKey);
}

void XMLScriptHandler::ReadFilename(XMLScriptHandler& r, CardAttributeDesc* a)
{
    if (CCardSpec* spec = r.CardObject()) {
        spec->m_fileName = Upper(a[0].textValue);
        spec->m_key = spec->m_fileName;
    }
}

void XMLScriptHandler::ReadAnimatedartfilename(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CCardSpec* spec = r.CardObject();
    if (!spec) return;
    spec->m_primaryAnimation.clear();
    spec->m_secondaryAnimation.clear();
    spec->m_primaryLoops = spec->m_secondaryLoops = false;
    if (a[0].present) spec->m_primaryAnimation = Narrow(a[0].textValue);
    if (a[1].present) spec->m_secondaryAnimation = Narrow(a[1].textValue);
    if (a[2].present) {
        if (!spec->m_secondaryAnimation.empty()) spec->m_secondaryLoops = a[2].boolValue;
        else spec->m_primaryLoops = a[2].boolValue;
    }
}

void XMLScriptHandler::ReadCardname(XMLScriptHandler& r, CardAttributeDesc* a)
{
    if (CCardSpec* spec = r.CardObject()) spec->m_cardName = Narrow(a[0].textValue);
}

void XMLScriptHandler::ReadFlavourtext(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CCardSpec* spec = r.CardObject();
    if (!spec) return;
    spec->m_flavourKey = a[0].present ? a[0].textValue : spec->m_key + L"_FLAVOUR";
    Loader()->SetCurrentTextKey(spec->m_flavourKey);
}

void XMLScriptHandler::ReadCollectornumber(XMLScriptHandler& r, CardAttributeDesc* a)
{
    if (CCardSpec* spec = r.CardObject()) spec->m_collectorNumber = a[0].intValue;
}

void XMLScriptHandler::ReadLandGroup(XMLScriptHandler& r, CardAttributeDesc* a)
{
    if (CCardSpec* spec = r.CardObject()) spec->m_landGroup = a[0].intValue;
}

void XMLScriptHandler::ReadArtist(XMLScriptHandler& r, CardAttributeDesc* a)
{
    if (CCardSpec* spec = r.CardObject()) spec->m_artist = a[0].textValue.empty() ? L"PLACEHOLDER" : a[0].textValue;
}

void XMLScriptHandler::ReadFramecolour(XMLScriptHandler& r, CardAttributeDesc* a)
{
    if (CCardSpec* spec = r.CardObject()) spec->m_frameColour = a[0].textValue;
}

void XMLScriptHandler::ReadRarity(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CCardSpec* spec = r.CardObject();
    if (!spec) return;
    static const KeywordValue rarities[] = {{L"C", 0}, {L"T", 0}, {L"L", 0}, {L"U", 1}, {L"R", 2}, {L"S", 3}, {L"M", 4}};
    const int32_t rarity = ValueOf(a[0].textValue, rarities, -1);
    if (rarity < 0) r.Warn(QV::Format(L"Couldn't understand rarity '%ls' in '%ls'", a[0].textValue, spec->m_titleKey));
    else spec->m_rarity = rarity;
}

void XMLScriptHandler::ReadType(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CCardSpec* spec = r.CardObject();
    if (!spec) return;
    int32_t id = 0;
    CTypeRegistry* registry = CTypeRegistry::Instance();
    if (registry && registry->FindTypeByName(a[0].textValue, id)) {
        if (CCardType* types = spec->m_characteristics.GetWritableCardType()) types->AddType(id);
    } else {
        r.Warn(QV::Format(L"Couldn't understand type '%ls' in '%ls'", a[0].textValue, spec->m_titleKey));
    }
}

void XMLScriptHandler::ReadSubType(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CCardSpec* spec = r.CardObject();
    if (!spec) return;
    int32_t id = 0;
    CTypeRegistry* registry = CTypeRegistry::Instance();
    if (registry && registry->FindSubtypeByName(a[0].textValue, id)) {
        if (CSubType* subtypes = spec->m_characteristics.GetWritableSubType()) subtypes->AddSubtype(id);
    } else {
        r.Warn(QV::Format(L"Couldn't understand sub-type '%ls'", a[0].textValue));
    }
}

void XMLScriptHandler::ReadSupertype(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CCardSpec* spec = r.CardObject();
    if (!spec) return;
    int32_t id = 0;
    CTypeRegistry* registry = CTypeRegistry::Instance();
    if (registry && registry->FindSupertypeByName(a[0].textValue, id)) {
        if (CSupertype* supertypes = spec->m_characteristics.GetWritableSupertype()) supertypes->AddSupertype(id);
    } else {
        r.Warn(QV::Format(L"Couldn't understand supertype '%ls' in '%ls'", a[0].textValue, spec->m_titleKey));
    }
}

void XMLScriptHandler::ReadCastingCost(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CCardSpec* spec = r.CardObject();
    if (!spec) return;
    CManaCost cost;
    cost.Parse(a[0].textValue);
    spec->m_characteristics.SetManaCost(cost);
    if (cost.HasCost()) {
        CColour colour;
        colour.SetFromManaCost(cost);
        spec->m_characteristics.SetColour(colour);
    }
}

void XMLScriptHandler::ReadPower(XMLScriptHandler& r, CardAttributeDesc* a)
{
    if (CCardSpec* spec = r.CardObject())
        spec->m_characteristics.SetPrintedPowerToughness(a[0].intValue, spec->m_characteristics.GetRawToughness());
}

void XMLScriptHandler::ReadToughness(XMLScriptHandler& r, CardAttributeDesc* a)
{
    if (CCardSpec* spec = r.CardObject())
        spec->m_characteristics.SetPrintedPowerToughness(spec->m_characteristics.GetRawPower(), a[0].intValue);
}

void XMLScriptHandler::ReadColour(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CCardSpec* spec = r.CardObject();
    if (!spec || spec->m_characteristics.GetColour().CountColours() > 0) return;
    CColour colour;
    for (wchar_t c : a[0].textValue) {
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

void XMLScriptHandler::ReadAbility(int32_t index, CardAttributeDesc* a, XMLScriptHandler& r, int32_t abilityKind)
{
    CCardSpec* spec = r.CardObject();
    if (!spec) return;
    auto ability = std::make_unique<CCardAbility>(*spec, abilityKind, index);
    ability->textKey = spec->MakeAbilityTextKey(uint32_t(index));
    Loader()->SetCurrentTextKey(ability->textKey);
    ability->commaSpace = a[0].present && a[0].boolValue;
    ability->resourceId = a[1].present ? a[1].intValue : -1;
    ability->activeZone = (abilityKind != ABILITY_MANA && a[2].present) ? ParseZone(a[2].textValue) : 15;

    auto flag = [&](int i) { return a[i].present && a[i].boolValue; };
    switch (abilityKind) {
    case ABILITY_STATIC:
        ability->linkedGroup = a[3].present ? a[3].intValue : -1;
        ability->hintName = a[4].present ? ParseHintName(a[4].textValue) : 0;
        break;
    case ABILITY_TRIGGERED:
        ability->linkedGroup = a[3].present ? a[3].intValue : -1;
        ability->replacementEffect = flag(4);
        ability->replacementQuery = flag(5);
        ability->forcedSkip = flag(6);
        ability->priority = a[7].present ? a[7].intValue : 0;
        if (a[8].present) {
            ability->hasBadge = true;
            ability->badge = ParseBadge(a[8].textValue);
        }
        ability->hintName = a[9].present ? ParseHintName(a[9].textValue) : 0;
        ability->replacementEffectType = a[10].present ? ParseCopyKind(a[10].textValue) : 0;
        break;
    case ABILITY_ACTIVATED:
        ability->linkedGroup = a[3].present ? a[3].intValue : -1;
        ability->forcedSkip = flag(4);
        ability->firebreathing = flag(5);
        ability->hintName = a[6].present ? ParseHintName(a[6].textValue) : 0;
        break;
    case ABILITY_SPELL:
        ability->linkedGroup = a[3].present ? a[3].intValue : -1;
        ability->attachDefinition = a[4].present ? a[4].intValue : -1;
        break;
    case ABILITY_UTILITY:
        ability->originControllerCanUse = flag(3);
        ability->ignoreTiming = flag(4);
        ability->castKind = a[5].present ? ParseCastKind(a[5].textValue) : 0;
        if (a[6].present) ability->tag = Narrow(a[6].textValue);
        if (a[7].present) ability->secondaryTag = Narrow(a[7].textValue);
        break;
    default: break;
    }

    if (ability->activeZone == 15) {
        const CCardType* types = spec->m_characteristics.GetCardType();
        const bool planar = types && (types->HasType(CARD_TYPE_PLANE) || types->HasType(CARD_TYPE_PHENOMENON));
        if (!a[1].present && planar) ability->activeZone = 9;
        else if (abilityKind != ABILITY_UTILITY) ability->activeZone = 1;
    }

    CCardAbility* raw = ability.get();
    spec->m_abilities.push_back(std::move(ability));
    spec->m_characteristics.AddAbility(raw, true, nullptr, nullptr);

    ScriptReaderFrame& top = r.TopFrame();
    top.kind = FRAME_ABILITY;
    top.object = raw;
    top.onChildStart = DispatchAbilityElement;
    top.onChildEnd = EndAbilityElement;
}

void XMLScriptHandler::ReadCost(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CCardAbility* ability = r.AbilityObject();
    if (!ability) return;
    auto cost = std::make_unique<AbilityCost>();
    cost->ability = ability;
    cost->kind = ParseCostKind(a[0].textValue, cost->appliesToSelf);
    cost->definition = a[1].present ? a[1].intValue : -1;
    cost->compartment = a[2].present ? a[2].intValue : 0;
    if (a[3].present) cost->queryTag = Narrow(a[3].textValue);
    if (a[4].present) {
        if (a[4].textValue == L"*") cost->variableManaCost = true;
        else cost->manaCost.Parse(a[4].textValue);
    }
    CDataLoader* loader = Loader();
    if (a[5].present && loader->MainDuelExists() && loader->duelHooks.registerCounterType)
        cost->counterType = loader->duelHooks.registerCounterType(a[5].textValue, 0);
    if (a[6].present) {
        if (a[6].intValue == VARIABLE_VALUE) {
            cost->itemCount = 0;
            cost->variableItemCount = true;
        } else {
            cost->itemCount = a[6].intValue;
        }
    }
    const bool upTo = a[7].present && a[7].boolValue;
    const bool anyNumber = a[8].present && a[8].boolValue;
    if (upTo || anyNumber) cost->flags |= 0x1;
    if (anyNumber) cost->flags |= 0x100;
    if (a[9].present) {
        if (a[9].intValue == VARIABLE_VALUE) cost->variableAmount = true;
        else cost->amount = a[9].intValue;
    }
    cost->lkiShield = a[10].present && a[10].boolValue;
    AbilityCost* raw = cost.get();
    ability->costs.push_back(std::move(cost));
    r.TopFrame().kind = FRAME_COST;
    r.TopFrame().object = raw;
}

void XMLScriptHandler::ReadProduces(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CCardAbility* ability = r.AbilityObject();
    if (!ability) return;
    ability->producedMana = CManaCost();
    ability->producedMana.Parse(a[0].textValue);
    ability->producesMana = true;
}

void XMLScriptHandler::ReadAvailability(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CCardAbility* ability = r.AbilityObject();
    if (!ability) return;
    AbilityAvailability& av = ability->availability;
    bool* flags[] = {&av.sorceryTime, &av.duringYourTurn, &av.duringOpponentsTurn, &av.upkeep, &av.combat, &av.nonCombat};
    for (int i = 0; i < 6; ++i)
        if (a[i].present) *flags[i] = a[i].boolValue;
    if (a[6].present) av.perTurnLimit = a[6].intValue;
    if (a[7].present) av.anyPlayer = a[7].boolValue;
}

void XMLScriptHandler::ReadTrigger(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CCardAbility* ability = r.AbilityObject();
    if (!ability) return;
    AbilityTrigger trigger;
    trigger.event = a[0].present ? ParseEventName(a[0].textValue) : 87;
    trigger.qualifier = ParseQualifier(a[1].textValue);
    trigger.fromZone = a[2].present ? ParseZone(a[2].textValue) : 0;
    trigger.toZone = a[3].present ? ParseZone(a[3].textValue) : 0;
    trigger.preTrigger = a[4].present && a[4].boolValue;
    trigger.damageKind = ParseDamageKind(a[5].textValue);
    ability->triggers.push_back(std::move(trigger));
}

void XMLScriptHandler::ReadTarget(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CCardAbility* ability = r.AbilityObject();
    if (!ability) return;
    auto flag = [&](int i) { return a[i].present && a[i].boolValue; };
    AbilityTarget target;
    target.definition = a[0].present ? a[0].intValue : 0;
    target.compartment = a[1].present ? a[1].intValue : 0;
    if (a[2].present && a[2].intValue >= 1 && a[2].intValue <= 32) target.modeMask = 1u << (a[2].intValue - 1);
    if (a[3].present) target.tag = Narrow(a[3].textValue);
    target.count = a[4].present ? a[4].intValue : 1;
    target.dependency = flag(5);
    if (flag(6)) target.flags |= 0x1;
    if (flag(7)) target.flags |= 0x101;
    if (flag(8)) target.flags |= 0x40;
    if (flag(9)) target.flags |= 0x600;
    if (flag(10)) target.flags |= 0x200;
    if (flag(11)) ability->targetsDependOnX = true;
    target.notTargeted = flag(12);
    ability->targets.push_back(std::move(target));
}

void XMLScriptHandler::ReadTargetTag(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CCardAbility* ability = r.AbilityObject();
    if (ability && a[0].present && !ability->targets.empty()) ability->targets.back().tag = Narrow(a[0].textValue);
}

void XMLScriptHandler::ReadModeSelect(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CCardAbility* ability = r.AbilityObject();
    if (!ability) return;
    ability->hasModeSelect = true;
    ability->modeSelectTag = a[0].present ? a[0].textValue : L"MISSING_TAG";
    ability->modeMin = a[1].present ? a[1].intValue : 1;
    ability->modeMax = a[2].present ? a[2].intValue : 1;
}

void XMLScriptHandler::ReadMode(XMLScriptHandler& r, CardAttributeDesc* a)
{
    if (CCardAbility* ability = r.AbilityObject())
        ability->modes.push_back(AbilityMode{a[0].present ? a[0].intValue : 0, a[1].textValue});
}

void XMLScriptHandler::ReadToken(XMLScriptHandler& r, CardAttributeDesc*)
{
    if (CCardSpec* spec = r.CardObject()) spec->m_token = true;
}

void XMLScriptHandler::ReadTokenRegistration(XMLScriptHandler& r, CardAttributeDesc* a)
{
    if (CCardSpec* spec = r.CardObject()) spec->m_tokenRegistrations.push_back(TokenRegistration{a[0].textValue, a[1].intValue});
}

void XMLScriptHandler::ReadSfx(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CCardSpec* spec = r.CardObject();
    CCardAbility* ability = r.AbilityObject();
    if (ability) spec = &ability->GetSpec();
    if (!spec) return;
    CDataLoader* loader = Loader();
    ICardEffectsRegistry* registry = loader->GetEffectsRegistry();
    std::wstring_view rest = a[0].textValue;
    if (rest.empty()) {
        r.Warn(QV::Format(L"CDataLoader:: ERROR! Empty specialFX string in %ls", spec->m_titleKey));
        return;
    }
    while (registry && registry->EffectsEnabled() && !rest.empty()) {
        const size_t bar = rest.find(L'|');
        std::wstring_view part = rest.substr(0, bar);
        rest = bar == std::wstring_view::npos ? std::wstring_view() : rest.substr(bar + 1);
        const size_t first = part.find_first_not_of(L' ');
        if (first == std::wstring_view::npos) {
            r.Warn(QV::Format(L"CDataLoader:: ERROR! Empty specialFX string in card %ls - all spaces", spec->m_titleKey));
            continue;
        }
        part = part.substr(first, part.find_last_not_of(L' ') - first + 1);
        CardEffectRecord record;
        record.name = Narrow(part);
        record.hash = qv_HashFileName(record.name);
        record.abilityIndex = (ability && ability->kind != ABILITY_SPELL) ? ability->index : -1;
        record.powerBoundaryMin = a[2].present ? a[2].intValue : -1;
        record.powerBoundaryMax = a[3].present ? a[3].intValue : -1;
        record.targettingArrow = a[1].present && a[1].boolValue;
        const bool isNull = record.name.find("NULL") != std::string::npos;
        if (!isNull && !registry->Knows(record.hash)) {
            r.Warn(QV::Format(L"CDataLoader:: ERROR! Special effect (%ls) for card %ls doesn't exist", part, spec->m_titleKey));
            continue;
        }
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
        records.erase(std::remove_if(records.begin(), records.end(), replaced), records.end());
        if (!isNull) {
            registry->Register(record.hash, *spec);
            records.push_back(std::move(record));
        }
    }
}

namespace {

bool ScoreZone(const CardAttributeDesc& zone, int32_t& out)
{
    out = zone.present ? XMLScriptHandler::ParseZone(zone.textValue) : 1;
    return out >= 0 && out < CARD_ZONE_SLOTS;
}

} // namespace

void XMLScriptHandler::ReadAiBaseScore(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CCardSpec* spec = r.CardObject();
    if (!spec || !a[1].present) return;
    if (a[2].present && SameNoCase(a[2].textValue, L"Parent")) {
        spec->m_parentScore += a[1].floatValue;
        return;
    }
    int32_t zone = 0;
    if (ScoreZone(a[0], zone)) spec->m_baseScores[zone] += a[1].floatValue;
}

void XMLScriptHandler::ReadAbilityAiBaseScore(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CCardAbility* ability = r.AbilityObject();
    int32_t zone = 0;
    if (ability && a[1].present && ScoreZone(a[0], zone)) ability->GetSpec().m_baseScores[zone] += a[1].floatValue;
}

void XMLScriptHandler::ReadAiScoreMultiplier(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CCardSpec* spec = r.CardObject();
    int32_t zone = 0;
    if (spec && ScoreZone(a[0], zone)) spec->m_scoreMultipliers[zone] = a[1].floatValue;
}

void XMLScriptHandler::ReadAiCounterScore(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CCardSpec* spec = r.CardObject();
    CDataLoader* loader = Loader();
    if (!spec || !a[0].present || !a[1].present || !loader->MainDuelExists() || !loader->duelHooks.registerCounterType) return;
    spec->m_counterScores.push_back(CounterScore{loader->duelHooks.registerCounterType(a[0].textValue, 0), a[1].floatValue,
                                                 a[2].present ? a[2].intValue : 0});
}

void XMLScriptHandler::ReadAiCustomScore(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CCardSpec* spec = r.CardObject();
    int32_t zone = 0;
    if (!spec || !ScoreZone(a[0], zone)) return;
    r.SetCustomScoreZone(zone);
    r.SetScriptKind(SCRIPT_KIND_AI_CUSTOM_SCORE);
    if (spec->m_aiScoreMode == 0) spec->m_aiScoreMode = 1;
}

void XMLScriptHandler::ReadHelp(XMLScriptHandler& r, CardAttributeDesc* a)
{
    if (CCardSpec* spec = r.CardObject())
        spec->m_helpEntries.push_back(CardHelpEntry{a[0].textValue, a[1].textValue,
                                                    a[2].present ? ParseZone(a[2].textValue) : 0,
                                                    a[3].present && a[3].boolValue});
}

void XMLScriptHandler::ReadHint(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CCardSpec* spec = r.CardObject();
    if (!spec) return;
    CardHint hint;
    hint.spec = spec;
    hint.hintNumber = a[0].intValue;
    hint.triggerEvent = ParseEventName(a[1].textValue);
    hint.triggerValue = a[2].present ? a[2].intValue : -1;
    hint.localTrigger = a[3].present ? a[3].intValue : -1;
    hint.twoHeadedGiantOnly = a[4].present && a[4].boolValue;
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
        ability->keywords.push_back(AbilityKeyword{a[0].textValue, a[1].textValue, a[2].textValue});
}

void XMLScriptHandler::ReadLocalisedText(XMLScriptHandler& r, CardAttributeDesc* a)
{
    r.SetScriptKind(CDataLoader::MatchesLanguage(a[0].present ? a[0].textValue.c_str() : nullptr)
                        ? SCRIPT_KIND_LOCALISED_TEXT
                        : SCRIPT_KIND_HANDLED);
}

void XMLScriptHandler::ReadAiAvailability(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CCardSpec* spec = r.CardObject();
    CCardAbility* ability = r.AbilityObject();
    CAIAvailabilityStore* store = ability ? &ability->aiAvailability : spec ? &spec->m_aiAvailability
                                                                            : nullptr;
    if (!store) return;
    AIAvailabilityEntry entry;
    entry.type = CScriptKeywords::ParseAvailabilityType(a[0].textValue);
    if (entry.type == 0) {
        entry.windowStep = ParseStep(a[1].textValue);
        entry.windowTurn = CScriptKeywords::ParseTurnWindow(a[2].textValue);
        entry.inCombat = a[3].boolValue;
    } else if (entry.type == 1) {
        entry.responseSource = a[4].boolValue;
        entry.responseTarget = a[5].boolValue;
    } else {
        entry.restrictionType = CScriptKeywords::ParseRestrictionType(a[6].textValue);
        entry.checkParent = a[7].boolValue;
        entry.restrictionCharacteristic = ParseCharacteristic(a[8].textValue);
    }
    store->Add(entry);
}

void XMLScriptHandler::ReadAiPlanarDieBehaviour(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CCardSpec* spec = r.CardObject();
    if (!spec) return;
    static const KeywordValue behaviours[] = {{L"AlwaysRoll", 0}, {L"NeverRoll", 1}, {L"IfLosingRoll", 2}, {L"IfWinningRoll", 3}};
    spec->m_planarDieBehaviour = a[0].present ? ValueOf(a[0].textValue, behaviours, 0) : 0;
    spec->m_planarDieValue = a[1].present ? a[1].floatValue : 0.0f;
}

void XMLScriptHandler::ReadAiModifiers(XMLScriptHandler& r, CardAttributeDesc* a)
{
    auto flag = [&](int i) { return a[i].present && a[i].boolValue; };
    if (CCardSpec* spec = r.CardObject()) {
        if (flag(0)) spec->m_holdPriority = true;
        if (flag(1)) spec->m_alwaysUse = true;
        if (flag(2)) spec->m_combatImmunity = true;
        if (flag(3)) spec->m_worthless = true;
    } else if (CCardAbility* ability = r.AbilityObject()) {
        if (flag(0)) ability->holdPriority = true;
        if (flag(1)) ability->alwaysUse = true;
        if (flag(2)) ability->combatImmunity = true;
        if (flag(3)) {
            ability->worthless = true;
            CCardCharacteristics& characteristics = ability->GetSpec().m_characteristics;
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
    const int32_t number = ParseCharacteristic(a[0].textValue);
    if (number < 0 || number >= CHARACTERISTIC_COUNT) return;
    ability->intrinsics.push_back(number);
    ability->GetSpec().m_characteristics.SetCharacteristic(number, true);
}

void XMLScriptHandler::ReadCounterRegistration(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CDataLoader* loader = Loader();
    if (!a[0].present) return;
    const int32_t proliferate = a[1].present ? a[1].intValue : 0;
    if (CCardAbility* ability = r.AbilityObject()) ability->counterRegistrations.emplace_back(a[0].textValue, proliferate);
    if (loader->MainDuelExists() && loader->duelHooks.registerCounterType)
        loader->duelHooks.registerCounterType(a[0].textValue, proliferate);
}

void XMLScriptHandler::ReadAbilityText(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CCardAbility* ability = r.AbilityObject();
    if (!ability || ability->kind != ABILITY_UTILITY) return;
    ability->tag = a[0].present ? Narrow(a[0].textValue) : std::string();
    ability->secondaryTag = a[1].present ? Narrow(a[1].textValue) : std::string();
}

void XMLScriptHandler::ReadAiSimplifiedTargeting(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CCardAbility* ability = r.AbilityObject();
    if (!ability) return;
    static const KeywordValue hints[] = {{L"HINT_ENEMY_ONLY", 4}, {L"HINT_ALLIED_ONLY", 0}, {L"HINT_ENEMY", 3}, {L"HINT_ALLIED", 1}};
    const int32_t hint = a[1].present ? ValueOf(a[1].textValue, hints, 2) : 2;
    ability->simplifiedTargeting.emplace(a[0].present ? a[0].intValue : 0, hint);
}

void XMLScriptHandler::ReadStackEquivalence(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CCardAbility* ability = r.AbilityObject();
    if (!ability) return;
    if (a[0].present) ability->neverBatch = a[0].boolValue;
    if (a[1].present) ability->stackEquivalenceKey = qv_HashWide(std::wstring_view(a[1].textValue));
}

void XMLScriptHandler::ReadAutoSkip(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CCardAbility* ability = r.AbilityObject();
    if (!ability) return;
    bool* flags[] = {&ability->autoSkipAlways, &ability->autoSkipNoEffectSource, &ability->autoSkipNoTriggerObject,
                     &ability->autoSkipNoSecondaryObject};
    for (int i = 0; i < 4; ++i)
        if (a[i].present) *flags[i] = a[i].boolValue;
}

// ---- sealed play and frame ------------------------------------------------------------------------

void XMLScriptHandler::ReadSealedHeuristics(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CCardSpec* spec = r.CardObject();
    if (!spec) return;
    if (a[0].present) spec->SetActivationCost(CManaCost(a[0].textValue));
    if (a[1].present) spec->AddSealedScore(float(a[1].intValue));
    if (a[2].present && a[2].boolValue) spec->m_sealed.isRemoval = true;
    if (a[3].present && a[3].boolValue) spec->m_sealed.isCombatTrick = true;
    if (a[4].present && a[4].boolValue) spec->m_sealed.isFixing = true;
}

void XMLScriptHandler::ReadSealedSynergyTag(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CCardSpec* spec = r.CardObject();
    if (spec && a[0].present) spec->m_sealed.synergyTags.push_back(CCardSpec::SynergyTagId(a[0].textValue));
}

void XMLScriptHandler::ReadSealedSynergyBonus(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CCardSpec* spec = r.CardObject();
    if (!spec) return;
    CTypeRegistry* registry = CTypeRegistry::Instance();
    int32_t cardType = 10;
    if (a[3].present && !(registry && registry->FindTypeByName(a[3].textValue, cardType))) cardType = 10;
    int32_t subtype = -1;
    if (a[4].present && !(registry && registry->FindSubtypeByName(a[4].textValue, subtype))) subtype = -1;
    spec->AddSynergyBonus(a[0].present ? float(a[0].intValue) : 0.0f, a[1].present ? a[1].floatValue : 1.0f,
                          a[2].present ? CCardSpec::SynergyTagId(a[2].textValue) : 0, cardType, subtype,
                          a[5].present ? ParseColourName(a[5].textValue) : 0);
}

void XMLScriptHandler::ReadFrameType(XMLScriptHandler& r, CardAttributeDesc* a)
{
    CCardSpec* spec = r.CardObject();
    if (!spec || !a[0].present) return;
    const std::wstring name = Upper(a[0].textValue);
    if (name == L"MIRACLE") spec->m_frameType = 1;
    else if (name == SPECIAL_FRAME_NAME) spec->m_frameType = 2;
}

} // namespace VOR
