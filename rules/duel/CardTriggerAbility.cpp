/*
 * Adapts an object's abilities to the two interfaces the duel calls them through: triggered
 * abilities for the trigger store, and continuous or lasting abilities for temporary effects. The
 * trigger adapter picks a slot's condition script, runs it through the duel and turns the answer
 * into an outcome; resolving and activating go back to the runtime ability. The effect adapter
 * parses a card ability's scripts once, when it is built, into actions keyed by layer and
 * sub-layer, then runs the ones that match when an effect applies. CCardTriggers joins both: it
 * gathers an object's trigger adapters for registering and unregistering, and caches effect
 * adapters per card spec.
 */
#include "rules/duel/CardTriggerAbility.h"

#include "engine/script/Lua.h"
#include "engine/script/LuaScriptSource.h"
#include "engine/script/LuaStack.h"
#include "engine/system/Utf.h"
#include "rules/duel/DataChest.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"

#include <algorithm>
#include <cwctype>

namespace VOR {

namespace {

// An empty text counts as blank too, because all_of over nothing is true.
bool isBlank(const std::wstring& text)
{
    return std::all_of(text.begin(), text.end(), [](wchar_t c) { return std::iswspace(static_cast<wint_t>(c)); });
}

// Gives null for a blank text, so a null chunk means "no script" to the callers: a blank DURATION
// leaves HasDurationScript false, and a blank continuous action adds neither an action nor a layer
// bit.
std::unique_ptr<QV::CLuaScriptSource> makeChunk(const std::wstring& text, const std::wstring& name)
{
    if (isBlank(text)) return nullptr;
    return std::make_unique<QV::CLuaScriptSource>(text, qv_WStrToUtf8(name).c_str());
}

bool sameNoCase(std::wstring_view a, std::wstring_view b)
{
    // The sizes are compared first because this form of std::equal takes its length from a alone
    // and would read past the end of a shorter b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
               return std::towlower(static_cast<wint_t>(x)) == std::towlower(static_cast<wint_t>(y));
           });
}

// The lists that make an ability more than a test of its event.
constexpr int32_t kEffectLists[] = {ACTION_RUN_PLAY_TIME, ACTION_RUN_RESOLUTION_TIME, ACTION_RUN_CONTINUOUS};

} // namespace

// ---- the adapter ---------------------------------------------------------------------------------------

CCardTriggerAbility::CCardTriggerAbility(CAbility& ability) : m_ability(ability)
{
    // What the fired trigger keeps as it was is what the ability's scripts read.
    m_sourceLKI = m_ability.StoresEffectSourceLKI();
    m_triggerLKI = m_ability.StoresTriggerObjectLKI();
    m_secondLKI = m_ability.StoresSecondaryObjectLKI();
}

CCardTriggerAbility::~CCardTriggerAbility() = default;

// Evaluate uses this to tell an ability that does something from a mere test. An action record
// without a script does not count.
bool CCardTriggerAbility::HasActions() const
{
    for (int32_t list : kEffectLists)
        for (const AbilityActionRecord& action : m_ability.GetActions(list))
            if (action.script.HasScript()) return true;
    return false;
}

TriggerSlot CCardTriggerAbility::GetTrigger(int32_t slot) const
{
    TriggerSlot out;
    // A slot out of range gives a default TriggerSlot rather than an error.
    if (slot < 0 || slot >= GetTriggerCount()) return out;
    const AbilityTriggerRecord& trigger = m_ability.GetTriggerRecords()[static_cast<size_t>(slot)];
    out.event = trigger.event;
    out.qualifier = trigger.qualifier;
    out.damageType = trigger.damageKind;
    out.fromZone = trigger.fromZone;
    out.toZone = trigger.toZone;
    out.preTrigger = trigger.preTrigger;
    return out;
}

TriggerOutcome CCardTriggerAbility::Evaluate(CDuel& duel, CObject& object, CPlayer* controller, int32_t slot,
                                             CDataChest& chest, bool consider)
{
    // The slot's own script comes first; the ability's intervening-if is a fallback for a slot
    // without one, so the two are never both run here. An out-of-range slot goes straight to the
    // fallback.
    QV::CLuaScriptSource* condition = nullptr;
    if (slot >= 0 && slot < GetTriggerCount())
        condition = m_ability.GetTriggerRecords()[static_cast<size_t>(slot)].script.chunk.get();
    if (!condition) condition = m_ability.GetInterveningIf().chunk.get();
    QV::CLua* state = duel.GetScriptState();
    // The global outlives a script run, so it is cleared before a consider event; otherwise an
    // override set by an earlier condition would be read back below as this one's answer.
    if (consider && state) QV::CLuaStack(state->Thread()).SetGlobalBool("override", false);
    const bool holds = duel.RunScriptCondition(&object, controller, &chest, condition, &GetAbility());
    bool overrides = false;
    if (consider && state) duel.GetScriptResultBool("override", overrides);
    // An ability without actions is a test: its condition is the answer to a consider event.
    if (!HasActions()) return TriggerOutcome{false, consider && holds};
    // Outside a consider event the second value is false whatever the script set. For a consider
    // event whose condition holds, an ability with actions gives {true, override}, while one
    // without gives {false, true}.
    return TriggerOutcome{holds, consider && overrides};
}

void CCardTriggerAbility::RunNow(CDuel&, CObject& object, CPlayer* controller, CDataChest* chest)
{
    // An immediate ability resolves where its event happens, never through the stack.
    ActionRunState run;
    // The run state is local, so nothing of this resolution is carried to another one.
    m_ability.Resolve(&object, chest, controller, run);
}

void CCardTriggerAbility::Activate(CDuel&, CObject&, CPlayer* controller, CDataChest* chest)
{
    // The controller's activation decision asks its modes and targets and puts it on the stack;
    // one whose targets cannot be chosen any more does nothing.
    m_ability.Activate(controller, chest);
}

bool CCardTriggerAbility::RemovalConditionHolds(CDuel& duel, CObject& object, CPlayer* player, CDataChest* chest)
{
    QV::CLuaScriptSource* removal = m_ability.GetCleanupScript().chunk.get();
    // Without a CLEANUP script there is no condition to meet, so the answer is false and not
    // "holds".
    if (!removal) return false;
    return duel.RunScriptCondition(&object, player, chest, removal, &GetAbility());
}

// ---- the effect adapter ----------------------------------------------------------------------------------

CCardEffectAbility::CCardEffectAbility(CardSpecPtr spec, const CCardAbility& ability)
    : m_spec(std::move(spec)), m_ability(ability)
{
    for (const CardScriptText& script : m_ability.scripts) {
        // The first DURATION script that is not blank wins; later ones match neither branch and
        // are passed over.
        if (script.scriptKind == SCRIPT_KIND_DURATION && !m_duration) {
            m_duration = makeChunk(script.text, script.chunkName);
        } else if (script.scriptKind == SCRIPT_KIND_CONTINUOUS_ACTION) {
            int32_t layer = 0;
            int32_t sublayer = 0;
            for (const auto& [name, value] : script.attributes) {
                // Other attributes, and values that do not begin with a digit from 0 to 8, are
                // skipped; an action without a usable layer attribute stays in layer 0, sub-layer
                // 0.
                if (!sameNoCase(name, L"layer") || value.empty() || value[0] < L'0' || value[0] > L'8') continue;
                // Only the first two characters are read. "7c" gives layer 7 and sub-layer 'c' -
                // 'a' + 1 = 3, "7" gives layer 7 and sub-layer 0, and "7g" would give 7 but is
                // clamped to 5.
                layer = value[0] - L'0';
                // Letters past "e" read as "e", as the ability model reads them.
                if (value.size() > 1 && std::iswalpha(static_cast<wint_t>(value[1])))
                    sublayer = std::clamp(static_cast<int32_t>(std::towlower(static_cast<wint_t>(value[1])) - L'a') + 1, 1, 5);
            }
            if (auto chunk = makeChunk(script.text, script.chunkName)) {
                // One bit per layer: an action in layer 7 sets 0x80. entryFor keeps an ability
                // with any bit set, even when it has no duration.
                m_layers |= 1u << layer;
                const PowerToughnessShortcut shortcut =
                    chunk->Data() ? ReadPowerToughnessShortcut(std::string_view(chunk->Data(), static_cast<size_t>(chunk->Length())))
                                  : PowerToughnessShortcut{};
                // Actions stay in the order of the card's scripts, which is also the order they
                // run in within one sub-layer.
                m_actions.push_back(Action{layer, sublayer, script.id, std::move(chunk), shortcut});
            }
        }
    }
}

CCardEffectAbility::~CCardEffectAbility() = default;

bool CCardEffectAbility::DurationScriptHolds(CDuel& duel, CObject* source, CPlayer* player, CDataChest* chest)
{
    return duel.RunScriptCondition(source, player, chest, m_duration.get(), &m_ability);
}

void CCardEffectAbility::run(CDuel& duel, CTemporaryEffect& effect, const Action& action) const
{
    // The shortcut is tried first to spare running the script. When the duel turns it down,
    // control falls through to the full script, so the action is still carried out.
    if (action.shortcut.present &&
        duel.RunPowerToughnessShortcut(action.shortcut, &m_ability, action.chunk.get(), effect.GetSource()))
        return;
    duel.RunScriptAction(effect.GetChest(), &m_ability, action.chunk.get(), effect.GetSource(), effect.GetPlayer());
}

void CCardEffectAbility::ApplyContinuous(CDuel& duel, CTemporaryEffect& effect, int32_t layer)
{
    // Sub-layer 0 holds the actions without a letter, so within a layer those run before "a" to
    // "e" (1 to 5).
    for (int32_t sublayer = 0; sublayer <= 5; ++sublayer) ApplyContinuousSublayer(duel, effect, layer, sublayer);
}

uint32_t CCardEffectAbility::GetSublayerMask(int32_t layer) const
{
    // Bit n stands for sub-layer n: a layer with the actions "7" and "7c" gives 1 + 8 = 9, and a
    // layer without actions gives 0.
    uint32_t mask = 0;
    for (const Action& action : m_actions)
        if (action.layer == layer) mask |= 1u << action.sublayer;
    return mask;
}

void CCardEffectAbility::ApplyContinuousSublayer(CDuel& duel, CTemporaryEffect& effect, int32_t layer, int32_t sublayer)
{
    const int32_t filter = effect.GetFilterId();
    // Without an object or player of its own, a filtered effect's FILTER reevaluates: it finds
    // what the actions work on each time the effect applies.
    const bool reevaluate = filter >= 0 && !effect.GetAffectedObject() && !effect.GetAffectedPlayer();
    // One cache serves the whole call and ends with it, so the next application of the effect
    // starts its filter lookup afresh.
    FilterTargetCache cache;
    for (const Action& action : m_actions) {
        if (action.layer != layer || action.sublayer != sublayer) continue;
        // An effect bound to one filter runs just the actions that carry that filter id;
        // EFFECT_FILTER_EVERY lets them all through.
        if (filter != EFFECT_FILTER_EVERY && action.filterId != filter) continue;
        if (!reevaluate) {
            run(duel, effect, action);
            continue;
        }
        CObject* source = effect.GetSource();
        CDataChest* chest = effect.GetChest();
        // The filter is evaluated by the source's runtime ability, not by the card's declaration.
        // Without a source, an ability or a target list, the action is skipped.
        const CAbility* ability = source ? source->ObtainAbility(&m_ability) : nullptr;
        const FilterTargetList* targets =
            ability ? ability->GetFilterTargets(filter, source, effect.GetPlayer(), chest, cache) : nullptr;
        if (!targets) continue;
        for (const FilterTarget& target : *targets) {
            // The script finds its current target in these two compartments. They are filled anew
            // for each target and removed after the run, so no later script reads a target left
            // over from this loop.
            if (chest) {
                chest->SetCardPtr(CHEST_KEY_ITERATED_OBJECT, target.first, true);
                chest->SetPlayerPtr(CHEST_KEY_ITERATED_PLAYER, target.second, true);
            }
            run(duel, effect, action);
            if (chest) {
                chest->RemoveCompartment(CHEST_KEY_ITERATED_OBJECT, true);
                chest->RemoveCompartment(CHEST_KEY_ITERATED_PLAYER, true);
            }
        }
    }
}

// ---- the duel's adapters ---------------------------------------------------------------------------------

CCardTriggers::Entry* CCardTriggers::entryFor(const CObject& object)
{
    const CardSpecPtr& spec = object.GetSpecPtr();
    if (!spec) return nullptr;
    auto it = m_entries.find(spec.get());
    if (it != m_entries.end()) return &it->second;
    // References to std::map elements stay valid when other entries are added, so the Entry
    // pointer handed out here survives later lookups.
    Entry& entry = m_entries[spec.get()];
    entry.spec = spec;
    for (const auto& ability : spec->GetAbilities()) {
        if (!ability) continue;
        auto effect = std::make_unique<CCardEffectAbility>(spec, *ability);
        // An ability with no continuous action, duration script or simple duration gets no
        // adapter, and FindEffectAbility answers null for its id.
        if (effect->GetLayerMask() != 0 || effect->HasDurationScript() || ability->simpleDuration != 0)
            entry.effects.push_back(std::move(effect));
    }
    return &entry;
}

std::vector<ITriggerAbility*> CCardTriggers::For(CObject& object, bool allGranted)
{
    std::vector<ITriggerAbility*> out;
    CObjectAbilities& set = object.GetAbilitySet();
    for (const std::unique_ptr<CAbility>& ability : set.GetOwn())
        if (ITriggerAbility* trigger = ability->GetTriggerAdapter()) out.push_back(trigger);
    const CCardCharacteristics& characteristics = object.GetCharacteristics();
    for (const std::unique_ptr<CAbility>& ability : set.GetGranted()) {
        // A granted ability can remain in the set after the characteristics stop carrying it; with
        // allGranted false such an ability is left out.
        if (!allGranted && !characteristics.HasAbility(&ability->GetDeclared())) continue;
        if (ITriggerAbility* trigger = ability->GetTriggerAdapter()) out.push_back(trigger);
    }
    return out;
}

ITriggerAbility* CCardTriggers::Find(CObject& object, int32_t abilityIndex)
{
    CAbility* ability = object.GetAbilitySet().FindByIndex(abilityIndex);
    return ability ? ability->GetTriggerAdapter() : nullptr;
}

ITriggerAbility* CCardTriggers::FindById(CObject& object, int32_t abilityId)
{
    // For is called with its default, so a granted ability the object no longer carries is still
    // found. On equal ids the card's own ability comes before a granted one.
    for (ITriggerAbility* ability : For(object))
        if (ability->GetAbilityId() == abilityId) return ability;
    return nullptr;
}

ITemporaryEffectAbility* CCardTriggers::FindEffectAbility(const CObject& object, int32_t abilityId)
{
    Entry* entry = entryFor(object);
    if (!entry) return nullptr;
    for (const auto& effect : entry->effects)
        if (effect->GetAbilityId() == abilityId) return effect.get();
    return nullptr;
}

void CCardTriggers::Register(CTriggerStore& store, CObject& object, int32_t zone, int32_t event)
{
    // Only granted abilities the characteristics carry at this moment begin to listen.
    const std::vector<ITriggerAbility*> abilities = For(object, false);
    if (!abilities.empty()) store.RegisterObjectTriggers(object, abilities, zone, event);
}

void CCardTriggers::Unregister(CTriggerStore& store, CObject& object, int32_t zone, int32_t event)
{
    // Takes the granted abilities that are no longer carried as well: one registered earlier and
    // lost since would otherwise keep its registration.
    const std::vector<ITriggerAbility*> abilities = For(object, true);
    if (!abilities.empty()) store.UnregisterObjectTriggers(object, abilities, zone, event);
}

void CCardTriggers::RegisterGranted(CTriggerStore& store, CObject& object, const ICardAbility& declared)
{
    // The declaration is first turned into the object's runtime ability, which owns the adapter. A
    // granted ability that is not a triggered one has no adapter, and nothing is registered.
    CAbility* ability = object.ObtainAbility(&declared);
    ITriggerAbility* trigger = ability ? ability->GetTriggerAdapter() : nullptr;
    if (!trigger) return;
    ITriggerAbility* list[] = {trigger};
    store.RegisterObjectTriggers(object, list, object.GetZone());
}

} // namespace VOR
