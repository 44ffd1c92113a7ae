// The card spec: construction, the root level of card files, registration and
// completion, numbers, synergy and serials.
#include "rules/cards/CardSpec.h"

#include "engine/data/TextTable.h"
#include "engine/data/Xml.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/Hash.h"
#include "engine/system/Strings.h"
#include "rules/cards/DataLoader.h"

#include <cwchar>
#include <sstream>

namespace VOR {

namespace {

// Reads card files into card specs and answers questions about a finished spec. LoadCardFile gives
// the reader two root callbacks: ReadRootElement makes a spec and ties it to the reader's frames,
// RegisterWithLoader moves it to the reader's list of completed cards, and that list reaches the
// loader only after the whole file has parsed. CompleteLoad needs the ids, types and abilities
// already read, since it derives ability identifiers, static layers and default AI windows from
// them. The remaining code is lookups with fallbacks for absent values, synergy matching and the
// serial counters kept per duel.
bool SameNoCase(std::wstring_view a, std::wstring_view b) { return qv_WStrCompare(a, b, 0) == 0; }

// Text that is not a number gives 0, the same as a written "0". The number caches below rely on 0
// meaning "nothing useful yet".
int32_t NumberOf(const std::wstring& text)
{
    int32_t value = 0;
    return XMLScriptHandler::ReadInt(text, value) ? value : 0;
}

} // namespace

// ---- AI availability --------------------------------------------------------------------------------

bool AIAvailabilityEntry::SameAs(const AIAvailabilityEntry& other) const
{
    if (type != other.type) return false;
    switch (type) {
    case 0: return windowStep == other.windowStep && windowTurn == other.windowTurn && inCombat == other.inCombat;
    case 1: return responseSource == other.responseSource && responseTarget == other.responseTarget;
    default:
        return restrictionType == other.restrictionType && restrictionCharacteristic == other.restrictionCharacteristic &&
               checkParent == other.checkParent;
    }
}

bool CAIAvailabilityStore::Add(const AIAvailabilityEntry& entry)
{
    // Windows and responses (types 0 and 1) share one list, so whoever reads m_windows has to
    // check the type of each entry.
    std::vector<AIAvailabilityEntry>& list = entry.type == 2 ? m_restrictions : m_windows;
    for (const AIAvailabilityEntry& held : list)
        if (held.SameAs(entry)) return false;
    list.push_back(entry);
    return true;
}

bool CAIAvailabilityStore::HasWindow(int32_t step, int32_t turn) const
{
    // The type test matters: a response leaves windowStep and windowTurn at 0 and would otherwise
    // match a query for step 0, turn 0.
    for (const AIAvailabilityEntry& held : m_windows)
        if (held.type == 0 && held.windowStep == step && held.windowTurn == turn && !held.inCombat) return true;
    return false;
}

// ---- abilities ----------------------------------------------------------------------------------------

const CCardCharacteristics* CCardAbility::GetCardCharacteristics() const { return &m_spec->GetCharacteristics(); }

std::vector<const CardScriptText*> CCardAbility::FindScripts(std::wstring_view element) const
{
    // The pointers lead into the ability's own scripts vector, so they hold only until a script is
    // added or the ability is destroyed.
    std::vector<const CardScriptText*> out;
    for (const CardScriptText& script : scripts)
        if (SameNoCase(script.element, element)) out.push_back(&script);
    return out;
}

// ---- cost collections -------------------------------------------------------------------------------

AbilityCost& CCostCollection::Add(std::unique_ptr<AbilityCost> entry)
{
    // The entry must not be null, as the summary dereferences it. The returned reference survives
    // later additions because the vector moves only the owning pointers. Fields changed through it
    // afterwards are not in the summary until RefreshSummary runs again.
    m_entries.push_back(std::move(entry));
    RefreshSummary();
    return *m_entries.back();
}

void CCostCollection::RefreshSummary()
{
    // Everything is rebuilt from nothing, so repeated calls are harmless; without the clear, each
    // call would add the mana entries again. A random discard is a separate kind and does not set
    // m_discardsItself, even when it applies to the object itself.
    m_hasTapCost = m_sacrificesItself = m_discardsItself = false;
    m_manaCost.Clear();
    for (const auto& entry : m_entries) {
        if (entry->kind == COST_KIND_TAP) m_hasTapCost = true;
        if (entry->kind == COST_KIND_SACRIFICE && entry->appliesToSelf) m_sacrificesItself = true;
        if (entry->kind == COST_KIND_DISCARD && entry->appliesToSelf) m_discardsItself = true;
        if (entry->kind == COST_KIND_MANA) m_manaCost.Add(entry->manaCost);
    }
}

// ---- construction -----------------------------------------------------------------------------------

CCardSpec::CCardSpec(int32_t version, int32_t format, int32_t exportVersion)
    : m_version(version), m_format(format), m_exportVersion(exportVersion)
{
    // The characteristics receive this spec's address, which cannot change because the class can
    // be neither copied nor moved.
    m_characteristics.SetCardSpec(this);
    m_characteristics.AdoptCardType(std::make_unique<CCardType>());
    m_characteristics.AdoptSupertype(std::make_unique<CSupertype>());
    m_characteristics.AdoptSubType(std::make_unique<CSubType>());
    m_characteristics.AdoptAbilityList(std::make_unique<CAbilityList>());
    m_characteristics.AdoptGrantableList(std::make_unique<CAbilityList>());
    m_characteristics.MarkChanged();
    m_characteristics.MarkScriptReadOnly();
    m_effectRecords.reserve(5);
    // With no loader or no registry, the spec simply starts without default effect records.
    if (CDataLoader* loader = CDataLoader::Instance())
        if (ICardEffectsRegistry* registry = loader->GetEffectsRegistry()) registry->DefaultRecords(m_effectRecords);
    m_helpEntries.reserve(3);
    m_hints.reserve(3);
}

CCardSpec::~CCardSpec() = default;

// ---- reading a file ---------------------------------------------------------------------------------

void CCardSpec::LoadCardFile(const std::string& path, const std::string& fileName)
{
    CDataLoader* loader = CDataLoader::Instance();
    if (!loader) return;
    // Every file starts from the attribute defaults: nothing carries over from an earlier file.
    loader->ResetElementValues();
    XMLScriptHandler reader(path, fileName, ReadRootElement, RegisterWithLoader);
    // Cards enter the tables only from a file that is well-formed to its end: junk after the
    // root could be a half-written file.
    const int result = XML2_Load(path.c_str(), reader);
    // The completed cards are taken out before the result is checked. On failure this vector goes
    // out of scope with them, so two good cards followed by a broken third in one file register
    // nothing.
    std::vector<std::shared_ptr<CCardSpec>> cards = reader.TakeCompletedCards();
    if (result != 0) {
        // Said in the loader's warnings too (not only the parser's log line), so a tool that shows
        // them explains why a card went missing from a deck.
        const QV::XMLParseError& error = XML2_LastError();
        if (result == QV_ERR_NOT_FOUND) {
            reader.Warn(L"The card file cannot be opened: no card is read from it");
        } else {
            reader.Warn(QV::Format(L"The card file is not well-formed (line %d: %hs): its cards are left out", error.line,
                                   error.message.c_str()));
        }
        return;
    }
    for (const std::shared_ptr<CCardSpec>& spec : cards) loader->RegisterCard(spec);
}

void CCardSpec::ReadRootElement(XMLScriptHandler& reader, const std::wstring& name, const XMLWideAttributes& attributes)
{
    CDataLoader* loader = CDataLoader::Instance();
    if (!loader) return;
    const bool v2 = SameNoCase(name, L"Card_V2");
    if (v2 || SameNoCase(name, L"Card")) {
        int32_t version = 0;
        int32_t exportVersion = 0;
        // Attribute names are compared exactly, while element names ignore case: "Version" draws
        // the warning and leaves the version at 0.
        for (int i = 0; i < attributes.getLength(); ++i) {
            const std::wstring& attribute = attributes.getQName(i);
            if (attribute == L"version") version = XMLScriptHandler::GetAttributeInt(attributes, i);
            else if (attribute == L"ExportVersion") exportVersion = XMLScriptHandler::GetAttributeInt(attributes, i);
            else
                reader.Warn(L"Unexplained attributes (attr = '" + attribute + L"'), in Card '" +
                            qv_StrToWStr(reader.GetFilePath()) + L"'");
        }
        // The load mode overrides the version in the file. A card with version 5 becomes -3 in
        // summary mode, -2 in display mode and -1 when no main duel exists; the 5 is kept only in
        // other modes with a main duel. A negative version therefore tells how the card was
        // loaded.
        const int32_t mode = loader->GetCardLoadMode();
        if (mode == CARD_LOAD_SUMMARY) version = CARD_VERSION_SUMMARY;
        else if (mode == CARD_LOAD_DISPLAY) version = CARD_VERSION_DISPLAY;
        else if (!loader->MainDuelExists()) version = CARD_VERSION_FULL_NO_DUEL;
        // The reader keeps the shared reference, while the frames get only the raw pointer. The
        // frame's object has no type of its own, so kind must be set to FRAME_CARD along with it:
        // the end callbacks test kind before they cast.
        CCardSpec* spec = reader.AdoptCardSpec(std::make_shared<CCardSpec>(version, v2 ? 2 : 1, exportVersion));
        ScriptReaderFrame& top = reader.TopFrame();
        top.object = spec;
        top.kind = FRAME_CARD;
        top.onChildStart = StartCardElement;
        top.onChildEnd = EndCardElement;
        if (ScriptReaderFrame* below = reader.FrameBelowTop()) {
            below->object = spec;
            below->kind = FRAME_CARD;
        }
        return;
    }
    if (SameNoCase(name, L"MultiCards")) {
        // The container is no card itself. With the object pointers null, RegisterWithLoader
        // returns early when it meets one of these frames.
        reader.SetMultiCardFile(true);
        reader.TopFrame().object = nullptr;
        if (ScriptReaderFrame* below = reader.FrameBelowTop()) below->object = nullptr;
        return;
    }
    // The default special effects are the effects registry's to read; any other root is no card.
    if (!SameNoCase(name, L"DEFAULT_SFX"))
        reader.Warn(L"Non-Card ('" + name + L"') in Card file '" + qv_StrToWStr(reader.GetFilePath()) + L"'");
    // DEFAULT_SFX comes here without a warning, any other unknown root after one.
    XMLScriptHandler::SkipElement(reader, name, attributes);
}

void CCardSpec::RegisterWithLoader(XMLScriptHandler& reader, const std::wstring&)
{
    ScriptReaderFrame& top = reader.TopFrame();
    CCardSpec* raw = top.kind == FRAME_CARD ? static_cast<CCardSpec*>(top.object) : nullptr;
    top.object = nullptr; // registered once, whatever ends next
    if (!raw) return;
    // The refusal is asked for while the reader still holds the spec. The release then happens for
    // refused cards too, so the reader does not keep them; the local pointer lets them go on
    // return.
    const bool refused = reader.IsRefused(raw);
    std::shared_ptr<CCardSpec> spec = reader.ReleaseCardSpec(raw);
    if (!spec || refused) return;
    // A card without a FILENAME has no key to be found under.
    if (spec->GetKey().empty()) {
        reader.Warn(L"The card has no FILENAME: the card is left out");
        return;
    }
    // The card goes to the reader's list and not yet to the loader, because the rest of the file
    // may still fail to parse.
    reader.AddCompletedCard(std::move(spec));
}

void CCardSpec::StartCardElement(XMLScriptHandler& reader, const std::wstring& name, const XMLWideAttributes& attributes)
{
    XMLScriptHandler::DispatchCardElement(reader, name, attributes);
}

void CCardSpec::EndCardElement(XMLScriptHandler& reader, const std::wstring& name)
{
    // Only custom scores and localised texts are dealt with here. For other kinds the early return
    // leaves the script kind as it was, while a handled text is marked so at the end.
    const int32_t kind = reader.GetScriptKind();
    CDataLoader* loader = CDataLoader::Instance();
    ScriptReaderFrame& top = reader.TopFrame();
    CCardSpec* spec = top.kind == FRAME_CARD ? static_cast<CCardSpec*>(top.object) : nullptr;
    if (kind == SCRIPT_KIND_AI_CUSTOM_SCORE && spec) {
        const int32_t zone = reader.GetCustomScoreZone();
        // A zone outside 0..11 stores nothing, yet the text still counts as handled. A second
        // script for the same zone replaces the first.
        if (zone >= 0 && zone < CARD_ZONE_SLOTS) {
            auto script = std::make_unique<CardScriptText>();
            script->scriptKind = kind;
            script->element = name;
            // The title key must have been read before this element, or the chunk name starts with
            // the bracket. With title key "X_TITLE" and element "Y" the name is "X_TITLE (Y)", cut
            // to 255 characters.
            script->chunkName = (spec->m_titleKey + L" (" + name + L")").substr(0, 255);
            script->text = reader.GetText();
            spec->m_customScores[zone] = std::move(script);
        }
    } else if (kind == SCRIPT_KIND_LOCALISED_TEXT && loader) {
        XMLScriptHandler::StoreCardText(loader->GetCurrentTextKey(), reader.GetText());
    } else {
        return;
    }
    reader.SetScriptKind(SCRIPT_KIND_HANDLED);
}

namespace {

// The layers (0..8, the digit that opens "layer") of the ability's continuous actions.
uint32_t ContinuousLayers(const CCardAbility& ability)
{
    // One bit per layer, taken from the first character alone: "7b" sets bit 7 and "2" sets bit 2,
    // together 0x84. Values that do not open with 0..8 add nothing.
    uint32_t layers = 0;
    for (const CardScriptText& text : ability.scripts) {
        if (text.scriptKind != SCRIPT_KIND_CONTINUOUS_ACTION) continue;
        for (const auto& [name, value] : text.attributes)
            if (name == L"layer" && !value.empty() && value[0] >= L'0' && value[0] <= L'8')
                layers |= 1u << (value[0] - L'0');
    }
    return layers;
}

} // namespace

void CCardSpec::CompleteLoad(CCardSpec& spec)
{
    CDataLoader* loader = CDataLoader::Instance();
    // This call caches the number, so both ids must be in place by now. If only the art id were
    // known, its number would stay cached even after an Orrery id arrived.
    const uint32_t number = uint32_t(spec.GetOrreryNumber());
    for (const std::unique_ptr<CCardAbility>& ability : spec.m_abilities) {
        // Each static ability keeps its own layers, but only those with no resource id (-1) count
        // towards the card's characteristics.
        if (ability->kind == ABILITY_STATIC) {
            ability->staticLayers = ContinuousLayers(*ability);
            if (ability->resourceId == -1) spec.m_characteristics.AddStaticLayers(ability->staticLayers);
        }
        // The low 7 bits hold the ability index and the 24 bits above them the card number; the
        // sign bit stays clear. Number 1000 with index 3 gives 1000 * 128 + 3 = 128003. Indices
        // are distinct only within 0..127.
        ability->identifier = int32_t(((number << 7) | (uint32_t(ability->index) & 0x7Fu)) & 0x7FFFFFFFu);
        if (loader && loader->MainDuelExists() && loader->duelHooks.registerAbilityIdentifier)
            loader->duelHooks.registerAbilityIdentifier(ability->identifier, *ability);
    }
    const CCardType* types = spec.m_characteristics.GetCardType();
    if (types && (types->GetFlag(CARD_TYPE_ARTIFACT) || types->GetFlag(CARD_TYPE_CREATURE) ||
                  types->GetFlag(CARD_TYPE_ENCHANTMENT))) {
        // Pairs of step and turn. The entries keep type 0 and inCombat false, so HasWindow(10, 2)
        // finds one of them. Add drops a pair that the card file already listed.
        static const int32_t windows[5][2] = {{3, 1}, {9, 1}, {10, 2}, {5, 2}, {3, 2}};
        for (const auto& window : windows) {
            AIAvailabilityEntry entry;
            entry.windowStep = window[0];
            entry.windowTurn = window[1];
            spec.m_aiAvailability.Add(entry);
        }
    }
}

std::wstring CCardSpec::GetTitle() const
{
    if (!m_titleKey.empty() && qv_TextTable_Contains(m_titleKey)) return qv_TextTable_Find(m_titleKey);
    return m_fileName.empty() ? m_key : m_fileName;
}

std::wstring CCardSpec::MakeAbilityTextKey(uint32_t index) const
{
    wchar_t suffix[8];
    // The remainder keeps the number at two digits, so the suffix always fits the buffer: index 7
    // gives "_A07", and so does 107.
    std::swprintf(suffix, 8, L"_A%02u", index % 100u);
    return m_key + suffix;
}

// ---- identity -----------------------------------------------------------------------------------------

bool CCardSpec::CopyArtId(wchar_t (&buffer)[128]) const
{
    // One of the 128 places is kept for the terminator: an id of 127 characters fits whole, one of
    // 130 is cut to 127 and returns false.
    const size_t length = std::min<size_t>(m_artId.size(), 127);
    std::wmemcpy(buffer, m_artId.data(), length);
    buffer[length] = L'\0';
    return length == m_artId.size();
}

int32_t CCardSpec::GetArtNumber() const
{
    // Relaxed order is enough, as threads that race here work out the same number from the same
    // text. An id that reads as 0 is never seen as cached and is parsed again on each call.
    int32_t number = m_artNumber.load(std::memory_order_relaxed);
    if (number == 0 && m_hasArtId) {
        number = NumberOf(m_artId);
        m_artNumber.store(number, std::memory_order_relaxed);
    }
    return number;
}

int32_t CCardSpec::GetOrreryNumber() const
{
    int32_t number = m_orreryNumber.load(std::memory_order_relaxed);
    if (number == 0) {
        // The art id is used only when there is no Orrery id at all. An Orrery id that is not a
        // number gives 0 and does not fall back.
        number = m_hasOrreryId ? NumberOf(m_orreryId) : m_hasArtId ? NumberOf(m_artId)
                                                                   : 0;
        m_orreryNumber.store(number, std::memory_order_relaxed);
    }
    return number;
}

void CCardSpec::GetArtUV(float& u0, float& v0, float& u1, float& v1) const
{
    // Starts as the whole texture, and each number read replaces one value: "0.25 0.5" gives 0.25,
    // 0.5, 1, 1. The classic locale makes the point the decimal sign whatever the program's locale
    // is.
    float values[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    if (m_hasArtUV) {
        std::wistringstream stream(m_artUV);
        stream.imbue(std::locale::classic());
        for (float& value : values) {
            float read = 0.0f;
            if (!(stream >> read)) break;
            value = read;
        }
    }
    u0 = values[0];
    v0 = values[1];
    u1 = values[2];
    v1 = values[3];
}

const CCardAbility* CCardSpec::GetAbility(int32_t index) const
{
    for (const std::unique_ptr<CCardAbility>& ability : m_abilities)
        if (ability->index == index) return ability.get();
    return nullptr;
}

// ---- scores -------------------------------------------------------------------------------------------

float CCardSpec::GetBaseScore(int32_t zone) const
{
    return zone >= 0 && zone < CARD_ZONE_SLOTS ? m_baseScores[zone] : 0.0f;
}

float CCardSpec::GetScoreMultiplier(int32_t zone) const
{
    return zone >= 0 && zone < CARD_ZONE_SLOTS ? m_scoreMultipliers[zone] : 0.0f;
}

const CardScriptText* CCardSpec::GetCustomScoreScript(int32_t zone) const
{
    return zone >= 0 && zone < CARD_ZONE_SLOTS ? m_customScores[zone].get() : nullptr;
}

// ---- sealed play ----------------------------------------------------------------------------------------

bool CCardSpec::HasSynergyTag(int32_t id) const
{
    for (int32_t tag : m_sealed.synergyTags)
        if (tag == id) return true;
    return false;
}

void CCardSpec::SetActivationCost(const CManaCost& cost)
{
    m_sealed.activationCost = cost;
    // The flag tells a card with a cost of nothing from a card with no activation cost.
    m_sealed.hasActivationCost = true;
}

int32_t CCardSpec::SynergyTagId(std::wstring_view text)
{
    // Lower-casing first gives "Flying" and "flying" the same id. The id is a hash and may be
    // negative, so it is fit only for equality tests.
    std::wstring lower(text);
    qv_WStrLower(lower);
    return int32_t(qv_HashWide(std::wstring_view(lower)));
}

uint32_t CCardSpec::SynergyBonusHash(const SynergyBonus& bonus)
{
    // Only the four conditions enter the key. Two bonuses that differ just in score or density cap
    // get the same hash.
    return SealedSynergyBonus::Key(bonus.synergyTag, bonus.cardType, bonus.subtype, bonus.colour);
}

void CCardSpec::AddSynergyBonus(float scoreBonus, float densityCap, int32_t synergyTag, int32_t cardType,
                                int32_t subtype, int32_t colour)
{
    m_sealed.synergyBonuses.emplace_back(scoreBonus, densityCap, synergyTag, cardType, subtype, colour);
}

bool CCardSpec::MatchesSynergyBonus(const SynergyBonus& bonus, const CCardSpec& objectSpec, uint32_t cardTypeMask,
                                    const CSubType* subtypes, uint32_t colourMask)
{
    // All conditions that are set must hold, and each has its own value for "not asked": tag 0,
    // subtype -1, colour 0, and a card type outside 0..9. A bonus with none of them set matches
    // every object.
    if (bonus.synergyTag != 0 && !objectSpec.HasSynergyTag(bonus.synergyTag)) return false;
    if (bonus.cardType >= 0 && bonus.cardType <= 9 && !(cardTypeMask & (1u << bonus.cardType))) return false;
    if (bonus.subtype != -1 && !(subtypes && subtypes->HasType(bonus.subtype))) return false;
    // Unlike the card type, a colour outside 0..31 fails the match; the range test also keeps the
    // shift defined. Colour 2 tests mask bit 0x4.
    if (bonus.colour != 0 && (bonus.colour < 0 || bonus.colour > 31 || !(colourMask & (1u << bonus.colour)))) return false;
    return true;
}

// ---- tokens and serials -------------------------------------------------------------------------------

void CCardSpec::RegisterTokens(const std::function<void(const std::shared_ptr<CCardSpec>&)>& addTokenEntry) const
{
    CDataLoader* loader = CDataLoader::Instance();
    if (!loader || !addTokenEntry) return;
    // A token whose card the loader does not return is passed over silently, so the callback gets
    // no null pointer.
    for (const TokenRegistration& registration : m_tokenRegistrations)
        if (CardSpecPtr token = loader->GetCard(registration.name, CARD_LOAD_FULL)) addTokenEntry(token);
}

int32_t CCardSpec::NextObjectSerial(int32_t duelNumber)
{
    // Serials count up from 0, so -1 cannot be confused with a real one. After ResetObjectSerial
    // the same duel number starts at 0 again.
    if (duelNumber < 0 || duelNumber >= CARD_DUEL_NUMBERS) return -1;
    return m_objectSerials[duelNumber]++;
}

void CCardSpec::ResetObjectSerial(int32_t duelNumber)
{
    if (duelNumber >= 0 && duelNumber < CARD_DUEL_NUMBERS) m_objectSerials[duelNumber] = 0;
}

} // namespace VOR
