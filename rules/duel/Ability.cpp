// The ability record: option words, target and trigger records and the script chunks, built from
// the card file's declaration; and an object's set of abilities.
#include "rules/duel/Ability.h"

#include "engine/system/Strings.h"
#include "rules/cards/CardFileReader.h"
#include "rules/cards/ScriptKeywords.h"
#include "rules/duel/CardTriggerAbility.h"
#include "rules/duel/Object.h"

#include <algorithm>
#include <atomic>
#include <cctype>

namespace VOR {

namespace {

// Turns one card-file ability declaration into the record a duel works with, and keeps those
// records per object. The CAbility constructor packs the option words, then readScripts walks the
// declaration once and wraps each script text in a ScriptChunkHolder through makeHolder, which
// leaves the chunk null when IsBlank finds only whitespace. Action texts also get their attributes
// parsed before they go into m_actionList. CObjectAbilities builds the card's own abilities up
// front and adds granted ones through Obtain. Both sets are searched by the address of the
// declaration, so a declaration has to outlive the abilities made from it.
bool IsBlank(const std::wstring& text)
{
    return std::all_of(text.begin(), text.end(), [](wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; });
}

// Null means the attribute was not written at all, which callers tell apart from a written but
// empty value. The pointer reaches into text.attributes and lasts only as long as text does.
const std::wstring* WrittenAttribute(const CardScriptText& text, std::wstring_view name)
{
    for (const auto& [key, value] : text.attributes)
        if (key == name) return &value;
    return nullptr;
}

// The result is the index of the CActionList list the script belongs to. The -1 for other kinds
// doubles as the test for "not an action" in readScripts.
int32_t ActionList(int32_t scriptKind)
{
    switch (scriptKind) {
    case SCRIPT_KIND_PLAY_TIME_ACTION: return 0;
    case SCRIPT_KIND_RESOLUTION_TIME_ACTION: return 1;
    case SCRIPT_KIND_CONTINUOUS_ACTION: return 2;
    case SCRIPT_KIND_ACTION: return 3;
    default: return -1;
    }
}

} // namespace

// m_specHold shares ownership of the spec that owns the declaration, because m_declared is a bare
// reference into it. weak_from_this().lock() gives null instead of throwing when no shared_ptr
// owns the spec, and then nothing is held here.
CAbility::CAbility(const CCardAbility& declared, CObject& object)
    : m_declared(declared), m_specHold(declared.GetSpec().weak_from_this().lock()), m_object(object)
{
    const CCardAbility& a = m_declared;
    switch (a.kind) {
    case ABILITY_TRIGGERED:
        // What a word holds depends on the kind, so GetOption is only meaningful together with
        // GetKind. Words a kind does not set stay 0.
        m_options[0] = a.forcedSkip ? 1 : 0;
        m_options[1] = a.priority;
        m_options[3] = a.replacementEffect ? 1 : 0;
        m_options[4] = a.replacementEffectType;
        m_options[5] = a.replacementQuery ? 1 : 0;
        if (a.hasBadge) {
            m_options[7] = 1;
            m_options[8] = a.badge;
        }
        m_options[6] = a.hintName;
        break;
    case ABILITY_ACTIVATED:
        // Two flags share word 0: bit 0 for forcedSkip and bit 8 for firebreathing. With both set
        // the word is 0x101, so test the bits and not the whole value.
        m_options[0] = (a.forcedSkip ? 1 : 0) | (a.firebreathing ? 0x100 : 0);
        m_options[6] = a.hintName;
        break;
    case ABILITY_STATIC: m_options[6] = a.hintName; break;
    case ABILITY_SPELL: m_options[2] = a.attachDefinition; break;
    case ABILITY_UTILITY: m_options[9] = (a.originControllerCanUse ? 1 : 0) | (a.ignoreTiming ? 0x100 : 0); break;
    default: break;
    }
    // The mask keeps the group out of the card number's bits: number 5 with group 2 gives 5 * 256
    // + 2 = 1282. Without a group the key stays -1.
    if (a.linkedGroup != -1) m_linkedGroupKey = (a.GetSpec().GetOrreryNumber() << 8) | (a.linkedGroup & 0xFF);
    // Computer-opponent workers make abilities for their copies at the same time.
    static std::atomic<int32_t> stamps{0};
    m_definitionStamp = ++stamps;
    // The counter can come round to 0 after wrapping. That value is skipped because it is what the
    // field holds before a stamp is given.
    if (m_definitionStamp == 0) m_definitionStamp = ++stamps;
    readScripts();
}

// Defined here because the header only forward-declares CCardTriggerAbility, and destroying
// m_triggerAdapter needs the complete type.
CAbility::~CAbility() = default;

CCardTriggerAbility* CAbility::GetTriggerAdapter()
{
    if (GetKind() != ABILITY_TRIGGERED) return nullptr;
    if (!m_triggerAdapter) m_triggerAdapter = std::make_unique<CCardTriggerAbility>(*this);
    return m_triggerAdapter.get();
}

// Flags are only ever switched on, so notes from several texts add up. The search knows no Lua
// syntax: a mention inside a script comment counts too, while a call with a space before the
// parenthesis does not.
void CAbility::NoteLKIUse(CAbility& ability, const std::wstring& text)
{
    const bool triggered = ability.GetKind() == ABILITY_TRIGGERED;
    const bool activated = ability.GetKind() == ABILITY_ACTIVATED;
    if (!ability.m_lkiEffectSource && (activated || triggered) && text.find(L"EffectSourceLKI(") != std::wstring::npos)
        ability.m_lkiEffectSource = true;
    if (!ability.m_lkiTriggerObject && triggered && text.find(L"TriggerObjectLKI(") != std::wstring::npos)
        ability.m_lkiTriggerObject = true;
    if (!ability.m_lkiSecondaryObject && triggered && text.find(L"SecondaryObjectLKI(") != std::wstring::npos)
        ability.m_lkiSecondaryObject = true;
}

bool CAbility::StoresEffectSourceLKI() const
{
    if (m_lkiEffectSource) return true;
    const bool activatedOrTriggered = GetKind() == ABILITY_ACTIVATED || GetKind() == ABILITY_TRIGGERED;
    return activatedOrTriggered && !m_declared.targets.empty();
}

ScriptChunkHolder CAbility::makeHolder(const CardScriptText& text) const
{
    ScriptChunkHolder holder;
    holder.owner = this;
    if (!IsBlank(text.text)) holder.chunk = std::make_unique<QV::CLuaScriptSource>(text.text, qv_WStrToStr(text.chunkName).c_str());
    return holder;
}

// Meant to run once, from the constructor: the target, trigger, mode and action lists are appended
// to, so a second run would double them.
void CAbility::readScripts()
{
    const CCardAbility& a = m_declared;
    // Target, trigger and mode scripts are declared as bare text, so this builds the
    // CardScriptText that makeHolder expects. The chunk name comes from title, ability index and
    // element, so two TARGET scripts of one ability share a name.
    auto holderOf = [&](const std::wstring& text, const wchar_t* element) {
        CardScriptText script;
        script.text = text;
        script.chunkName = CScriptKeywords::ChunkName(a.GetSpec().GetTitleKey(), a.index, element);
        return makeHolder(script);
    };
    for (const AbilityTarget& t : a.targets)
        m_targets.push_back(AbilityTargetRecord{t.definition, t.compartment, t.count, t.flags, t.modeMask, t.tag,
                                                t.dependency, t.notTargeted, holderOf(t.countScript, L"TARGET")});
    for (const AbilityTrigger& t : a.triggers)
        m_triggers.push_back(AbilityTriggerRecord{holderOf(t.condition, L"TRIGGER"), t.event, t.qualifier, t.damageKind,
                                                  t.fromZone, t.toZone, t.preTrigger});
    for (const AbilityMode& mode : a.modes) m_modeScripts.push_back(holderOf(mode.script, L"MODE"));
    // Scripts are filed under the address of the cost entry, which is what GetCostPrerequisite and
    // RunCostActions look up. Even an entry without scripts gets a record here.
    for (const std::unique_ptr<AbilityCost>& cost : a.costs) {
        CostScripts& scripts = m_costScripts[cost.get()];
        for (const CardScriptText& text : cost->scripts) {
            // A blank PREREQUISITE leaves no chunk and so does not take the place of a later one
            // with text.
            if (text.scriptKind == SCRIPT_KIND_PREREQUISITE && !scripts.prerequisite.HasScript())
                scripts.prerequisite = makeHolder(text);
        }
        // Play-time actions run before resolution-time ones, as in an ability's own run.
        for (int32_t kind : {SCRIPT_KIND_PLAY_TIME_ACTION, SCRIPT_KIND_ACTION, SCRIPT_KIND_RESOLUTION_TIME_ACTION})
            for (const CardScriptText& text : cost->scripts)
                if (text.scriptKind == kind) scripts.actions.push_back(makeHolder(text));
    }

    // The reader keeps only the first of each single or keyed script, so every entry here is
    // the one that counts.
    for (const CardScriptText& text : a.scripts) {
        const int32_t kind = text.scriptKind;
        // This must come before the switch: once the switch has stored a duration, the HasScript
        // test would no longer let that duration's text be noted.
        if (kind == SCRIPT_KIND_FILTER || kind == SCRIPT_KIND_FILTER_CONDITION || kind == SCRIPT_KIND_INTERVENING_IF ||
            (kind == SCRIPT_KIND_DURATION && !m_duration.HasScript()) || ActionList(kind) >= 0)
            NoteLKIUse(*this, text.text);
        switch (text.scriptKind) {
        // Negative ids are filed under 0, and emplace never replaces an entry, so of two texts
        // with ids -1 and 0 the first would stay.
        case SCRIPT_KIND_TARGET_DEFINITION: m_targetDefinitions.emplace(std::max(text.id, 0), makeHolder(text)); break;
        case SCRIPT_KIND_COST_DEFINITION: m_costDefinitions.emplace(std::max(text.id, 0), makeHolder(text)); break;
        case SCRIPT_KIND_TARGET_SORT_DEFINITION: m_sortDefinitions.emplace(std::max(text.id, 0), makeHolder(text)); break;
        case SCRIPT_KIND_FILTER_CONDITION: m_filterConditions.emplace(std::max(text.id, 0), makeHolder(text)); break;
        case SCRIPT_KIND_FILTER: {
            const std::wstring* reevaluates = WrittenAttribute(text, L"reevaluates");
            m_filters.emplace(std::max(text.id, 0),
                              AbilityFilterRecord{makeHolder(text), reevaluates && XMLScriptHandler::ReadBool(*reevaluates)});
            break;
        }
        case SCRIPT_KIND_AVAILABILITY:
            // A holder without a chunk would pass as a condition anyway, so blank texts are left
            // out of the list.
            if (!IsBlank(text.text)) m_availabilityScripts.push_back(makeHolder(text));
            break;
        case SCRIPT_KIND_DURATION: m_duration = makeHolder(text); break;
        case SCRIPT_KIND_CLEANUP:
            if (!m_cleanup.HasScript()) m_cleanup = makeHolder(text);
            break;
        case SCRIPT_KIND_AI_PLAY_SCORE: m_aiPlayScore = makeHolder(text); break;
        case SCRIPT_KIND_INTERVENING_IF: m_interveningIf = makeHolder(text); break;
        case SCRIPT_KIND_MAY:
            if (!m_may.HasScript()) m_may = makeHolder(text);
            break;
        case SCRIPT_KIND_AUTO_SKIP: m_autoSkip = makeHolder(text); break;
        default: {
            const int32_t list = ActionList(text.scriptKind);
            if (list < 0) break;
            AbilityActionRecord action;
            action.list = list;
            if (const std::wstring* v = WrittenAttribute(text, L"repeating")) action.repeating = XMLScriptHandler::ReadBool(*v);
            if (const std::wstring* v = WrittenAttribute(text, L"conditional")) action.conditional = CScriptKeywords::ParseConditionKind(*v);
            if (const std::wstring* v = WrittenAttribute(text, L"layer")) action.layer = qv_WStrToStr(*v);
            if (const std::wstring* v = WrittenAttribute(text, L"independent")) action.independent = XMLScriptHandler::ReadBool(*v);
            // Kept as written, unlike the filter keys above, so a negative id is not mistaken for
            // filter 0.
            action.filterId = text.id;
            int32_t mode = 0;
            // Modes count from 1 and bits from 0: mode 3 gives 0x4. The limit of 32 keeps the
            // shift inside the mask. Without a usable number the mask stays 0.
            if (const std::wstring* v = WrittenAttribute(text, L"mode");
                v && XMLScriptHandler::ReadWholeNumber(*v, 1, 32, mode))
                action.modeMask = 1u << (mode - 1);
            // "7c" gives layerNumber 7 and sublayer 3. Letters past e are clamped, so "7g" gives
            // sublayer 5; a second character that is no letter leaves it 0.
            if (!action.layer.empty()) {
                action.layerNumber = action.layer[0] - '0';
                if (action.layer.size() > 1) {
                    const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(action.layer[1])));
                    if (letter >= 'a' && letter <= 'z') action.sublayer = std::clamp(letter - 'a' + 1, 1, 5);
                }
            }
            // The masks gather the layers of all continuous actions: "7c" sets digit bit 7 (0x80)
            // and letter bit 2 (0x4). They are separate, so they do not tell which letter went
            // with which digit.
            if (list == 2 && !action.layer.empty()) {
                const char digit = action.layer[0];
                if (digit >= '0' && digit <= '9') m_layerDigits |= uint16_t(1u << (digit - '0'));
                if (action.layer.size() > 1 && action.layer[1] >= 'a' && action.layer[1] <= 'p')
                    m_layerLetters |= uint16_t(1u << (action.layer[1] - 'a'));
            }
            action.script = makeHolder(text);
            // Reads the bytes of the chunk made just above, so it has to follow makeHolder and
            // precede the move into the list. A blank action has no chunk and keeps the default
            // shortcut.
            if (list == ACTION_RUN_CONTINUOUS && action.script.chunk && action.script.chunk->Data())
                action.shortcut = ReadPowerToughnessShortcut(
                    std::string_view(action.script.chunk->Data(), static_cast<size_t>(action.script.chunk->Length())));
            m_actionList.AddAction(std::move(action));
            break;
        }
        }
    }
}

const std::vector<AbilityActionRecord>& CAbility::GetActions(int32_t list) const
{
    return m_actionList.Get(list);
}

// Null means the entry is not one of this ability's costs. An entry of its own without a
// PREREQUISITE yields a holder with no chunk, so check HasScript as well.
const ScriptChunkHolder* CAbility::GetCostPrerequisite(const AbilityCost& entry) const
{
    auto it = m_costScripts.find(&entry);
    return it == m_costScripts.end() ? nullptr : &it->second.prerequisite;
}

// The actions run straight through: RunAction returns nothing, so the loop has no way to stop or
// resume between them. An entry from another ability does nothing.
void CAbility::RunCostActions(const AbilityCost& entry, CPlayer* player, CDataChest* chest) const
{
    auto it = m_costScripts.find(&entry);
    if (it == m_costScripts.end()) return;
    for (const ScriptChunkHolder& action : it->second.actions) RunAction(action, player, chest);
}

const LuaMethodEntry<CAbility>* CAbility::LuaMethods()
{
    static const LuaMethodEntry<CAbility> methods[] = {{nullptr}};
    return methods;
}

// ---- an object's abilities ---------------------------------------------------------------------

CObjectAbilities::CObjectAbilities(CObject& object) : m_object(object)
{
    // An object without a spec starts with no abilities. Null declarations are skipped, so a
    // position in m_own need not equal the ability's file index.
    if (const CCardSpec* spec = object.GetSpec())
        for (const std::unique_ptr<CCardAbility>& declared : spec->GetAbilities())
            if (declared) m_own.push_back(std::make_unique<CAbility>(*declared, object));
}

CObjectAbilities::~CObjectAbilities() = default;

CAbility* CObjectAbilities::Obtain(const ICardAbility* declared)
{
    // Searching first keeps it to one CAbility per declaration, so repeated asks return the same
    // object.
    if (CAbility* found = Find(declared)) return found;
    const CCardAbility* card = dynamic_cast<const CCardAbility*>(declared);
    if (!card) return nullptr;
    // The vector holds unique_ptrs, so CAbility pointers handed out earlier stay valid when it
    // grows.
    m_granted.push_back(std::make_unique<CAbility>(*card, m_object));
    m_granted.back()->MarkGranted();
    return m_granted.back().get();
}

// Declarations are matched by address, not by content: an identical ability declared on another
// card is not found.
CAbility* CObjectAbilities::Find(const ICardAbility* declared) const
{
    if (!declared) return nullptr;
    for (const auto* list : {&m_own, &m_granted})
        for (const std::unique_ptr<CAbility>& ability : *list)
            if (&ability->GetDeclared() == declared) return ability.get();
    return nullptr;
}

CAbility* CObjectAbilities::FindById(int32_t identifier) const
{
    for (const auto* list : {&m_own, &m_granted})
        for (const std::unique_ptr<CAbility>& ability : *list)
            if (ability->GetIdentifier() == identifier) return ability.get();
    return nullptr;
}

// Granted abilities are left out because their index counts within their own card's file and could
// equal one of this card's.
CAbility* CObjectAbilities::FindByIndex(int32_t index) const
{
    for (const std::unique_ptr<CAbility>& ability : m_own)
        if (ability->GetIndex() == index) return ability.get();
    return nullptr;
}

} // namespace VOR
