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

bool isBlank(const std::wstring& text)
{
    return std::all_of(text.begin(), text.end(), [](wchar_t c) { return std::iswspace(static_cast<wint_t>(c)); });
}

std::unique_ptr<QV::CLuaScriptSource> makeChunk(const std::wstring& text, const std::wstring& name)
{
    if (isBlank(text)) return nullptr;
    return std::make_unique<QV::CLuaScriptSource>(text, qv_WStrToUtf8(name).c_str());
}

bool sameNoCase(std::wstring_view a, std::wstring_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
               return std::towlower(static_cast<wint_t>(x)) == std::towlower(static_cast<wint_t>(y));
           });
}

bool isAction(int32_t kind) { return kind == SCRIPT_KIND_ACTION || kind == SCRIPT_KIND_RESOLUTION_TIME_ACTION; }

} // namespace

// ---- the adapter ---------------------------------------------------------------------------------------

CCardTriggerAbility::CCardTriggerAbility(CardSpecPtr spec, const CCardAbility& ability)
    : m_spec(std::move(spec)), m_ability(ability)
{
    const std::wstring title = m_ability.GetSpec().GetTitleKey();
    for (size_t slot = 0; slot < m_ability.triggers.size(); ++slot) {
        const std::wstring name = title + L" (" + std::to_wstring(m_ability.index) + L", TRIGGER)";
        m_conditions.push_back(makeChunk(m_ability.triggers[slot].condition, name));
    }
    bool ownCondition = false;
    for (const CardScriptText& script : m_ability.scripts) {
        // Scripts that read last-known information mark what the fired trigger must keep.
        m_sourceLKI = m_sourceLKI || script.text.find(L"EffectSourceLKI(") != std::wstring::npos;
        m_triggerLKI = m_triggerLKI || script.text.find(L"TriggerObjectLKI(") != std::wstring::npos;
        m_secondLKI = m_secondLKI || script.text.find(L"SecondaryObjectLKI(") != std::wstring::npos;
        if (isAction(script.scriptKind)) {
            if (auto chunk = makeChunk(script.text, script.chunkName)) m_actions.push_back(std::move(chunk));
        } else if (script.scriptKind == SCRIPT_KIND_CLEANUP && !m_removal) {
            m_removal = makeChunk(script.text, script.chunkName);
        } else if (script.scriptKind == SCRIPT_KIND_INTERVENING_IF && !ownCondition) {
            ownCondition = true;
            m_ownCondition = makeChunk(script.text, script.chunkName);
        }
    }
    m_sourceLKI = m_sourceLKI || !m_ability.targets.empty();
}

CCardTriggerAbility::~CCardTriggerAbility() = default;

int32_t CCardTriggerAbility::GetLinkedGroup() const
{
    if (m_ability.linkedGroup == -1) return -1;
    return (m_ability.GetSpec().GetOrreryNumber() << 8) | (m_ability.linkedGroup & 0xFF);
}

TriggerSlot CCardTriggerAbility::GetTrigger(int32_t slot) const
{
    TriggerSlot out;
    if (slot < 0 || slot >= GetTriggerCount()) return out;
    const AbilityTrigger& trigger = m_ability.triggers[static_cast<size_t>(slot)];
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
    QV::CLuaScriptSource* condition = nullptr;
    if (slot >= 0 && static_cast<size_t>(slot) < m_conditions.size())
        condition = m_conditions[static_cast<size_t>(slot)].get();
    if (!condition) condition = m_ownCondition.get();
    QV::CLua* state = duel.GetScriptState();
    if (consider && state) QV::CLuaStack(state->Thread()).SetGlobalBool("override", false);
    const bool holds = duel.RunScriptCondition(&object, controller, &chest, condition, &m_ability);
    bool overrides = false;
    if (consider && state) QV::CLuaStack(state->Thread()).GetGlobalBool("override", &overrides);
    // An ability without actions is a test: its condition is the answer to a consider event.
    if (!HasActions()) return TriggerOutcome{false, consider && holds};
    return TriggerOutcome{holds, consider && overrides};
}

void CCardTriggerAbility::runActions(CDuel& duel, CObject* object, CPlayer* controller, CDataChest* chest)
{
    for (const auto& action : m_actions) duel.RunScriptAction(chest, &m_ability, action.get(), object, controller);
}

void CCardTriggerAbility::RunNow(CDuel& duel, CObject& object, CPlayer* controller, CDataChest* chest)
{
    runActions(duel, &object, controller, chest);
}

void CCardTriggerAbility::Activate(CDuel& duel, CObject& object, CPlayer* controller, CDataChest* chest)
{
    // The stack entry keeps a chest of the history of its own, filled from the trigger's.
    CDataChest* own = duel.GetLoggedChests().Acquire(CHEST_TAG_SCRATCH);
    own->CopyFrom(chest);
    duel.GetStack().PushAbility(-1, controller, this, &object, CDataChestRef::Adopt(own));
}

bool CCardTriggerAbility::RemovalConditionHolds(CDuel& duel, CObject& object, CPlayer* player, CDataChest* chest)
{
    if (!m_removal) return false;
    return duel.RunScriptCondition(&object, player, chest, m_removal.get(), &m_ability);
}

bool CCardTriggerAbility::Resolve(CStack&, CStackEntry& entry, ResolvingAbilityList&, bool declined)
{
    if (declined || !entry.GetObject()) return false;
    CDuel* duel = entry.GetObject()->GetDuel();
    if (duel) runActions(*duel, entry.GetObject(), entry.GetSourcePlayer(), entry.GetDataChest());
    return false;
}

// ---- the effect adapter ----------------------------------------------------------------------------------

CCardEffectAbility::CCardEffectAbility(CardSpecPtr spec, const CCardAbility& ability)
    : m_spec(std::move(spec)), m_ability(ability)
{
    for (const CardScriptText& script : m_ability.scripts) {
        if (script.scriptKind == SCRIPT_KIND_DURATION && !m_duration) {
            m_duration = makeChunk(script.text, script.chunkName);
        } else if (script.scriptKind == SCRIPT_KIND_CONTINUOUS_ACTION) {
            int32_t layer = 0;
            for (const auto& [name, value] : script.attributes)
                if (sameNoCase(name, L"layer") && !value.empty() && value[0] >= L'0' && value[0] <= L'8')
                    layer = value[0] - L'0';
            if (auto chunk = makeChunk(script.text, script.chunkName)) {
                m_layers |= 1u << layer;
                m_actions.push_back(Action{layer, std::move(chunk)});
            }
        }
    }
}

CCardEffectAbility::~CCardEffectAbility() = default;

bool CCardEffectAbility::DurationScriptHolds(CDuel& duel, CObject* source, CPlayer* player, CDataChest* chest)
{
    return duel.RunScriptCondition(source, player, chest, m_duration.get(), &m_ability);
}

void CCardEffectAbility::ApplyContinuous(CDuel& duel, CTemporaryEffect& effect, int32_t layer)
{
    for (const Action& action : m_actions)
        if (action.layer == layer)
            duel.RunScriptAction(effect.GetChest(), &m_ability, action.chunk.get(), effect.GetSource(), effect.GetPlayer());
}

// ---- the duel's adapters ---------------------------------------------------------------------------------

CCardTriggers::Entry* CCardTriggers::entryFor(const CObject& object)
{
    const CardSpecPtr& spec = object.GetSpecPtr();
    if (!spec) return nullptr;
    auto it = m_entries.find(spec.get());
    if (it != m_entries.end()) return &it->second;
    Entry& entry = m_entries[spec.get()];
    entry.spec = spec;
    for (const auto& ability : spec->GetAbilities()) {
        if (!ability) continue;
        auto effect = std::make_unique<CCardEffectAbility>(spec, *ability);
        if (effect->GetLayerMask() != 0 || effect->HasDurationScript() || ability->simpleDuration != 0)
            entry.effects.push_back(std::move(effect));
        if (ability->kind != ABILITY_TRIGGERED) continue;
        entry.owned.push_back(std::make_unique<CCardTriggerAbility>(spec, *ability));
        entry.view.push_back(entry.owned.back().get());
    }
    return &entry;
}

std::span<ITriggerAbility* const> CCardTriggers::For(const CObject& object)
{
    Entry* entry = entryFor(object);
    if (!entry) return {};
    return entry->view;
}

ITriggerAbility* CCardTriggers::Find(const CObject& object, int32_t abilityIndex)
{
    Entry* entry = entryFor(object);
    if (!entry) return nullptr;
    for (const auto& ability : entry->owned)
        if (ability->GetAbility().index == abilityIndex) return ability.get();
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
    std::span<ITriggerAbility* const> abilities = For(object);
    if (!abilities.empty()) store.RegisterObjectTriggers(object, abilities, zone, event);
}

void CCardTriggers::Unregister(CTriggerStore& store, CObject& object, int32_t zone, int32_t event)
{
    std::span<ITriggerAbility* const> abilities = For(object);
    if (!abilities.empty()) store.UnregisterObjectTriggers(object, abilities, zone, event);
}

} // namespace VOR
