#include "rules/duel/TriggerStore.h"

#include <algorithm>

#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/QueryPool.h"
#include "rules/duel/Stack.h"
#include "rules/duel/Team.h"
#include "rules/duel/TurnStructure.h"
#include "rules/duel/UndoBuffer.h"

namespace VOR {

namespace {

constexpr int32_t MAX_TEAM_WALK = 16;

bool isZoneChange(int32_t event) { return event >= EVENT_ZONECHANGE_CONSIDERED && event <= EVENT_ZONECHANGE_END; }

bool validEvent(int32_t event) { return event >= 0 && event < EVENT_KIND_COUNT; }

CPlayer* controllerOf(const CObject* object, CPlayer* player)
{
    if (player) return player;
    return object ? object->GetController() : nullptr;
}

// Where the object must be for the ability's registration to count.
bool inActiveZone(const CObject& object, int32_t activeZone, int32_t event)
{
    if (activeZone != ZONE_ANY) return object.GetZone() == activeZone;
    return isZoneChange(event) || (object.GetZone() != ZONE_ANY && object.GetZone() != ZONE_CEASED);
}

// Stable and safe for any order relation (the pending order compares the ordering value only
// between triggers of one event kind, so it need not be a strict weak order); the lists are short.
template <typename T, typename Less>
void insertionSort(std::vector<T>& list, Less less)
{
    for (size_t i = 1; i < list.size(); ++i) {
        for (size_t j = i; j > 0 && less(list[j], list[j - 1]); --j) std::swap(list[j], list[j - 1]);
    }
}

// How many turns away the player's team is from the active team (0: the active team).
int32_t turnDistance(const CDuel& duel, const CPlayer* player)
{
    CTeam* active = duel.GetActiveTeam();
    CTeam* team = player ? player->GetTeam() : nullptr;
    if (!active || !team || team == active) return 0;
    const bool reversed = duel.GetTurnStructure().IsTurnOrderReversed();
    int32_t distance = 0;
    CTeam* walk = active;
    for (int32_t step = 0; step < MAX_TEAM_WALK; ++step) {
        walk = reversed ? walk->GetPreviousTeamWrapped() : walk->GetNextTeamWrapped();
        if (!walk || walk == active) return 0;
        if (walk->IsEliminated()) continue;
        ++distance;
        if (walk == team) return distance;
    }
    return 0;
}

} // namespace

// ---- parameters --------------------------------------------------------------------------------

CTriggerParameters::Entry& CTriggerParameters::put(int32_t key, Kind kind)
{
    Entry* entry = find(key);
    if (!entry) {
        m_entries.emplace_back();
        entry = &m_entries.back();
    }
    *entry = Entry{};
    entry->key = key;
    entry->kind = kind;
    return *entry;
}

const CTriggerParameters::Entry* CTriggerParameters::find(int32_t key) const
{
    for (const Entry& entry : m_entries) {
        if (entry.key == key) return &entry;
    }
    return nullptr;
}

CTriggerParameters::Entry* CTriggerParameters::find(int32_t key)
{
    return const_cast<Entry*>(static_cast<const CTriggerParameters*>(this)->find(key));
}

void CTriggerParameters::SetObject(int32_t key, CObject* object, uint32_t flags)
{
    Entry& entry = put(key, KIND_OBJECT);
    entry.object = object;
    entry.flags = flags;
}

void CTriggerParameters::SetPlayer(int32_t key, CPlayer* player) { put(key, KIND_PLAYER).player = player; }

void CTriggerParameters::SetInt(int32_t key, int32_t value) { put(key, KIND_INT).value = value; }

void CTriggerParameters::SetDamage(int32_t key, const CDamage& damage) { put(key, KIND_DAMAGE).damage = damage; }

void CTriggerParameters::SetEmpty(int32_t key, uint32_t flags) { put(key, KIND_EMPTY).flags = flags; }

uint32_t CTriggerParameters::GetFlags(int32_t key) const
{
    const Entry* entry = find(key);
    return entry ? entry->flags : 0;
}

CObject* CTriggerParameters::GetObject(int32_t key) const
{
    const Entry* entry = find(key);
    return entry && entry->kind == KIND_OBJECT ? entry->object : nullptr;
}

CPlayer* CTriggerParameters::GetPlayer(int32_t key) const
{
    const Entry* entry = find(key);
    return entry && entry->kind == KIND_PLAYER ? entry->player : nullptr;
}

std::optional<int32_t> CTriggerParameters::GetInt(int32_t key) const
{
    const Entry* entry = find(key);
    if (!entry || entry->kind != KIND_INT) return std::nullopt;
    return entry->value;
}

const CDamage* CTriggerParameters::GetDamage(int32_t key) const
{
    const Entry* entry = find(key);
    return entry && entry->kind == KIND_DAMAGE && entry->damage ? &*entry->damage : nullptr;
}

CDamage* CTriggerParameters::GetDamage(int32_t key)
{
    Entry* entry = find(key);
    return entry && entry->kind == KIND_DAMAGE && entry->damage ? &*entry->damage : nullptr;
}

// ---- registrations -----------------------------------------------------------------------------

bool CTriggerStore::CompareRegistrations(const TriggerRegistration& a, const TriggerRegistration& b)
{
    auto early = [](const TriggerRegistration& r) {
        return r.ability->IsImmediate() && r.ability->GetTrigger(r.slot).preTrigger;
    };
    const bool ea = early(a);
    const bool eb = early(b);
    if (ea != eb) return ea;
    if (ea) {
        if (a.ability->GetLayerValue() != b.ability->GetLayerValue())
            return a.ability->GetLayerValue() > b.ability->GetLayerValue();
        return a.ability->GetOrderingValue() > b.ability->GetOrderingValue();
    }
    return a.ability->GetOrderingValue() < b.ability->GetOrderingValue();
}

bool CTriggerStore::RegisterObjectTriggers(CObject& object, std::span<ITriggerAbility* const> abilities,
                                           int32_t zone, int32_t event)
{
    bool added = false;
    bool touched[EVENT_KIND_COUNT] = {};
    for (ITriggerAbility* ability : abilities) {
        if (!ability) continue;
        if (ability->GetActiveZone() != ZONE_ANY && ability->GetActiveZone() != zone) continue;
        for (int32_t slot = 0; slot < ability->GetTriggerCount(); ++slot) {
            const int32_t slotEvent = ability->GetTrigger(slot).event;
            if (!validEvent(slotEvent) || (event != TRIGGER_EVENT_ALL && slotEvent != event)) continue;
            std::vector<TriggerRegistration>& list = m_registrations[slotEvent];
            const bool known = std::any_of(list.begin(), list.end(), [&](const TriggerRegistration& r) {
                return r.object == &object && r.ability == ability && r.slot == slot;
            });
            if (known) continue;
            list.push_back(TriggerRegistration{ability, &object, nullptr, nullptr, slot});
            touched[slotEvent] = true;
            added = true;
        }
    }
    for (int32_t e = 0; e < EVENT_KIND_COUNT; ++e) {
        if (touched[e]) std::stable_sort(m_registrations[e].begin(), m_registrations[e].end(), CompareRegistrations);
    }
    return added;
}

bool CTriggerStore::UnregisterObjectTriggers(CObject& object, std::span<ITriggerAbility* const> abilities,
                                             int32_t zone, int32_t event)
{
    bool removed = false;
    for (ITriggerAbility* ability : abilities) {
        if (!ability) continue;
        if (ability->GetActiveZone() != ZONE_ANY && ability->GetActiveZone() != zone) continue;
        for (int32_t e = 0; e < EVENT_KIND_COUNT; ++e) {
            if (event != TRIGGER_EVENT_ALL && e != event) continue;
            std::vector<TriggerRegistration>& list = m_registrations[e];
            const size_t before = list.size();
            std::erase_if(list, [&](const TriggerRegistration& r) { return r.object == &object && r.ability == ability; });
            removed = removed || list.size() != before;
        }
    }
    return removed;
}

const std::vector<TriggerRegistration>& CTriggerStore::GetRegistrations(int32_t event) const
{
    static const std::vector<TriggerRegistration> none;
    return validEvent(event) ? m_registrations[event] : none;
}

void CTriggerStore::PurgeOutOfZoneTriggers(CDuel&)
{
    for (std::vector<TriggerRegistration>& list : m_registrations) {
        std::erase_if(list, [](const TriggerRegistration& r) {
            const int32_t zone = r.object->GetZone();
            const int32_t active = r.ability->GetActiveZone();
            if (active == ZONE_ANY) return zone == ZONE_ANY || zone == ZONE_CEASED;
            return zone != active;
        });
    }
}

// ---- delayed triggers --------------------------------------------------------------------------

void CTriggerStore::AddDelayedTrigger(TriggerParametersRef chest, ITriggerAbility& ability, CObject& object,
                                      CPlayer* player)
{
    m_delayed.push_back(TriggerRegistration{&ability, &object, std::move(chest), player, 0});
    for (int32_t slot = 0; slot < ability.GetTriggerCount(); ++slot) {
        const int32_t event = ability.GetTrigger(slot).event;
        if (validEvent(event)) ++m_delayedCounts[event];
    }
}

void CTriggerStore::removeDelayedAt(size_t index)
{
    ITriggerAbility& ability = *m_delayed[index].ability;
    for (int32_t slot = 0; slot < ability.GetTriggerCount(); ++slot) {
        const int32_t event = ability.GetTrigger(slot).event;
        if (validEvent(event) && m_delayedCounts[event] > 0) --m_delayedCounts[event];
    }
    m_delayed.erase(m_delayed.begin() + static_cast<std::ptrdiff_t>(index));
}

bool CTriggerStore::RemoveDelayedTrigger(CObject& object, ITriggerAbility& ability, CPlayer* player,
                                         const CTriggerParameters* chest, bool anyChest)
{
    for (size_t i = 0; i < m_delayed.size(); ++i) {
        const TriggerRegistration& r = m_delayed[i];
        if (r.object != &object || r.ability != &ability || r.player != player) continue;
        const bool matches = !r.chest || r.chest.get() == chest || (anyChest && !chest);
        if (!matches) continue;
        removeDelayedAt(i);
        return true;
    }
    return false;
}

int32_t CTriggerStore::GetDelayedEventCount(int32_t event) const
{
    return validEvent(event) ? m_delayedCounts[event] : 0;
}

bool CTriggerStore::CheckPendingTriggers(CDuel& duel)
{
    const bool cleanup = duel.GetTurnStructure().GetStep() == STEP_CLEANUP;
    bool removed = false;
    for (size_t i = 0; i < m_delayed.size();) {
        TriggerRegistration& r = m_delayed[i];
        const bool ends = (cleanup && r.ability->UntilEndOfTurn()) ||
                          r.ability->RemovalConditionHolds(duel, *r.object, r.player, r.chest.get());
        // The removal condition runs a script, which may itself change the list.
        if (i >= m_delayed.size()) break;
        if (ends) {
            removeDelayedAt(i);
            removed = true;
        } else {
            ++i;
        }
    }
    return removed;
}

// ---- firing ------------------------------------------------------------------------------------

bool CTriggerStore::considered(const CDuel& duel, const TriggerRegistration& registration, const TriggerSlot& slot,
                               const DuelEvent& event, bool real, bool delayed) const
{
    if (slot.preTrigger == real) return false;
    if (isZoneChange(event.kind)) {
        if (slot.fromZone != 0 && slot.fromZone != event.fromZone) return false;
        if (slot.toZone != 0 && slot.toZone != event.toZone) return false;
    }
    if (event.damage) {
        if (slot.damageType == TRIGGER_DAMAGE_COMBAT && !event.damage->IsCombat()) return false;
        if (slot.damageType == TRIGGER_DAMAGE_NON_COMBAT && event.damage->IsCombat()) return false;
    }
    const CObject* own = registration.object;
    if (delayed) {
        switch (slot.qualifier) {
        case TRIGGER_QUALIFIER_PLAYER_CONTROLS: return event.player == registration.player;
        case TRIGGER_QUALIFIER_SAME_CONTROLLER:
            return event.object && event.object->GetController() == registration.player;
        default: return true;
        }
    }
    if (!inActiveZone(*own, registration.ability->GetActiveZone(), event.kind)) return false;
    switch (slot.qualifier) {
    case TRIGGER_QUALIFIER_SELF: return event.object == own;
    case TRIGGER_QUALIFIER_OTHER: return event.object != own;
    case TRIGGER_QUALIFIER_PLAYER_CONTROLS: return event.player && event.player == own->GetController();
    case TRIGGER_QUALIFIER_SAME_CONTROLLER:
        return event.object && event.object->GetController() == own->GetController();
    default: break;
    }
    (void)duel;
    return true;
}

bool CTriggerStore::evaluate(CDuel& duel, const TriggerRegistration& registration, const DuelEvent& event, bool real,
                             bool delayed)
{
    CObject& object = *registration.object;
    ITriggerAbility& ability = *registration.ability;
    // A trigger does not fire again from events its own condition causes.
    for (const Firing& firing : m_firing) {
        if (firing.object == &object && firing.ability == &ability) return false;
    }
    m_firing.push_back(Firing{&object, &ability});

    auto parameters = std::make_shared<CTriggerParameters>();
    if (registration.chest) *parameters = *registration.chest;
    parameters->SetObject(TRIGGER_KEY_SELF, &object);
    const uint32_t flags = event.flags;
    if (flags & DUEL_EVENT_OBJECT) {
        const bool moving = event.object && event.object->IsZoneMovePending();
        parameters->SetObject(TRIGGER_KEY_OBJECT, event.object, moving ? TRIGGER_PARAM_MOVING : 0u);
        if (ability.AddsObjectExtraKey())
            parameters->SetObject(TRIGGER_KEY_OBJECT_EXTRA, event.object, TRIGGER_PARAM_EXTRA);
    }
    if (flags & DUEL_EVENT_PLAYER) parameters->SetPlayer(TRIGGER_KEY_PLAYER, event.player);
    if (flags & DUEL_EVENT_SECOND_OBJECT) {
        parameters->SetObject(TRIGGER_KEY_SECOND_OBJECT, event.secondObject);
        if (ability.AddsSecondExtraKey())
            parameters->SetObject(TRIGGER_KEY_SECOND_EXTRA, event.object, TRIGGER_PARAM_EXTRA);
    }
    if (flags & DUEL_EVENT_SECOND_PLAYER) parameters->SetPlayer(TRIGGER_KEY_SECOND_PLAYER, event.secondPlayer);
    if ((flags & DUEL_EVENT_AMOUNT) && event.amount) parameters->SetInt(TRIGGER_KEY_AMOUNT, *event.amount);
    if ((flags & DUEL_EVENT_DAMAGE) && event.damage) parameters->SetDamage(TRIGGER_KEY_DAMAGE, *event.damage);
    if (flags & DUEL_EVENT_VALUE) parameters->SetInt(TRIGGER_KEY_VALUE, event.value);
    if (flags & DUEL_EVENT_ZONES) {
        parameters->SetInt(TRIGGER_KEY_FROM_ZONE, event.fromZone);
        parameters->SetInt(TRIGGER_KEY_TO_ZONE, event.toZone);
    }
    if ((flags & DUEL_EVENT_STACK_ENTRY) && event.stackEntry != -1)
        parameters->SetInt(TRIGGER_KEY_STACK_ENTRY, event.stackEntry);
    if (ability.UsesTargets()) parameters->SetEmpty(TRIGGER_KEY_TARGETS, TRIGGER_PARAM_EXTRA);

    CPlayer* controller = controllerOf(&object, registration.player);
    m_evaluating = true;
    if (!real) m_overridden = false;
    const TriggerOutcome outcome = ability.Evaluate(duel, object, controller, registration.slot, *parameters, !real);
    const bool overridden = !real && (outcome.overrides || m_overridden);
    m_overridden = false;
    if (outcome.fires) {
        if (ability.IsImmediate()) {
            ability.RunNow(duel, object, controller, parameters);
        } else {
            m_pending.push_back(PendingTrigger{registration, parameters, registration.player, event.kind});
        }
    }
    m_evaluating = false;
    m_firing.pop_back();

    if (outcome.fires && ability.FiresOnce() && delayed)
        RemoveDelayedTrigger(object, ability, registration.player, registration.chest.get(), false);
    if (!real && !overridden) {
        if ((flags & DUEL_EVENT_DAMAGE) && event.damage) {
            if (const CDamage* damage = parameters->GetDamage(TRIGGER_KEY_DAMAGE)) *event.damage = *damage;
        }
        if ((flags & DUEL_EVENT_AMOUNT) && event.amount) {
            if (std::optional<int32_t> amount = parameters->GetInt(TRIGGER_KEY_AMOUNT)) *event.amount = *amount;
        }
    }
    return overridden;
}

bool CTriggerStore::FireEvent(CDuel& duel, const DuelEvent& event, bool real)
{
    if (!validEvent(event.kind) || !m_enabled) return false;
    if (duel.IsGameOver() || !duel.IsRunning()) return false;
    if (duel.GetUndoBuffer().IsReplaying()) return false;

    // Candidates are copied first: a trigger's condition may register or remove triggers.
    std::vector<TriggerRegistration> candidates;
    for (const TriggerRegistration& r : m_registrations[event.kind]) {
        if (considered(duel, r, r.ability->GetTrigger(r.slot), event, real, false)) candidates.push_back(r);
    }
    const size_t printed = candidates.size();
    if (m_delayedCounts[event.kind] != 0) {
        for (const TriggerRegistration& r : m_delayed) {
            for (int32_t slot = 0; slot < r.ability->GetTriggerCount(); ++slot) {
                const TriggerSlot trigger = r.ability->GetTrigger(slot);
                if (trigger.event != event.kind || !considered(duel, r, trigger, event, real, true)) continue;
                TriggerRegistration candidate = r;
                candidate.slot = slot;
                candidates.push_back(std::move(candidate));
                break;
            }
        }
    }
    for (size_t i = 0; i < candidates.size(); ++i) {
        if (evaluate(duel, candidates[i], event, real, i >= printed)) return true;
    }
    return false;
}

// ---- pending triggers --------------------------------------------------------------------------

bool CTriggerStore::ComparePendingTriggers(const CDuel& duel, const PendingTrigger& a, const PendingTrigger& b)
{
    const int32_t da = turnDistance(duel, controllerOf(a.registration.object, a.player));
    const int32_t db = turnDistance(duel, controllerOf(b.registration.object, b.player));
    if (da != db) return da < db;
    if (a.event == b.event) {
        const int32_t oa = a.registration.ability->GetOrderingValue();
        const int32_t ob = b.registration.ability->GetOrderingValue();
        if (oa != ob) return oa < ob;
    }
    const int32_t ta = a.registration.object->GetZoneChangeStamp();
    const int32_t tb = b.registration.object->GetZoneChangeStamp();
    if (ta != tb) return ta > tb;
    return a.registration.ability->GetSequenceValue() < b.registration.ability->GetSequenceValue();
}

bool CTriggerStore::PutPendingTriggersOnStack(CDuel& duel, bool suppress)
{
    bool put = false;
    while (!m_pending.empty() && !duel.GetQueryPool().HasPendingQueries() && !duel.GetStack().IsResolving() &&
           !duel.IsPresentationPauseRunning()) {
        for (CPlayer* player : duel.GetPlayers()) {
            const DecisionRecord* front = player ? player->GetDecisionQueue().Front() : nullptr;
            if (front) return put;
        }
        insertionSort(m_pending,
                      [&](const PendingTrigger& a, const PendingTrigger& b) { return ComparePendingTriggers(duel, a, b); });
        PendingTrigger entry = std::move(m_pending.front());
        m_pending.erase(m_pending.begin());
        CObject& object = *entry.registration.object;
        CPlayer* controller = controllerOf(&object, entry.player);
        if (!suppress && !(controller && controller->IsOutOfTheGame()))
            entry.registration.ability->Activate(duel, object, controller, entry.parameters);
        put = true;
    }
    return put;
}

bool CTriggerStore::HasPendingTriggerFor(const CObject& object) const
{
    return std::any_of(m_pending.begin(), m_pending.end(),
                       [&](const PendingTrigger& p) { return p.registration.object == &object; });
}

void CTriggerStore::RemovePendingTriggersOf(const CObject& object)
{
    std::erase_if(m_pending, [&](const PendingTrigger& p) { return p.registration.object == &object; });
}

void CTriggerStore::RemovePlayerTriggers(CDuel&, CPlayer& player)
{
    std::erase_if(m_pending, [&](const PendingTrigger& p) {
        return controllerOf(p.registration.object, p.player) == &player;
    });
}

} // namespace VOR
