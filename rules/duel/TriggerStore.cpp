/*
 * Keeps the triggered abilities that listen for duel events and carries an event through to their
 * effects. FireEvent filters zone-bound registrations and delayed triggers through considered,
 * then passes the survivors to evaluate. One that fires runs at once, queues a decision, or waits
 * in m_pending for PutPendingTriggersOnStack; inside a context, immediate and query abilities wait
 * in m_deferred for ProcessDeferredTriggers. FireEvent ignores kinds whose reach entry is off, so
 * changes to the lists or delayed counts must be followed by a refresh. Delayed triggers are also
 * written to the undo buffer, from which ApplyRecord repeats or reverses them.
 */
#include "rules/duel/TriggerStore.h"

#include <algorithm>

#include "rules/duel/CardTriggerAbility.h"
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

// Relies on the zone change kinds being numbered without a gap: a kind inserted between these two
// would be treated as a zone change as well.
bool isZoneChange(int32_t event) { return event >= EVENT_ZONECHANGE_CONSIDERED && event <= EVENT_ZONECHANGE_END; }

// Guards the arrays indexed by event kind; TRIGGER_EVENT_ALL and other outside values must not
// reach them as an index.
bool validEvent(int32_t event) { return event >= 0 && event < EVENT_KIND_COUNT; }

// Undo records name a chest by its pool index. A missing or unlogged chest gives -1, which
// ApplyRecord reads as no chest.
int32_t chestIndex(const CDataChest* chest) { return chest && chest->IsLogged() ? chest->GetPoolIndex() : -1; }

// A player stored with the trigger wins over the object's present controller, so a delayed trigger
// stays with its player even if the object changes hands. The result is null when there is neither
// a player nor an object.
CPlayer* controllerOf(const CObject* object, CPlayer* player)
{
    if (player) return player;
    return object ? object->GetController() : nullptr;
}

// Where the object must be for the ability's registration to count.
bool inActiveZone(const CObject& object, int32_t activeZone, int32_t event)
{
    // An ability tied to one zone needs its object there. With ZONE_ANY the object may be anywhere
    // except ZONE_ANY and ZONE_CEASED, but a zone change event counts even then, so an object that
    // has just ceased to exist can still react to its own departure.
    if (activeZone != ZONE_ANY) return object.GetZone() == activeZone;
    return isZoneChange(event) || (object.GetZone() != ZONE_ANY && object.GetZone() != ZONE_CEASED);
}

// Stable and safe for any order relation (the pending order compares the ordering value only
// between triggers of one event kind, so it need not be a strict weak order); the lists are short.
template <typename T, typename Less>
void insertionSort(std::vector<T>& list, Less less)
{
    // An element moves left only while it precedes its neighbour, so the loops end and stay inside
    // the list even when the relation runs in a circle. std::sort and std::stable_sort require a
    // strict weak order and give no such guarantee.
    for (size_t i = 1; i < list.size(); ++i) {
        for (size_t j = i; j > 0 && less(list[j], list[j - 1]); --j) std::swap(list[j], list[j - 1]);
    }
}

// How many turns away the player's team is from the active team (0: the active team).
int32_t turnDistance(const CDuel& duel, const CPlayer* player)
{
    // Walks from the active team in turn order and counts the teams still in the game. With teams
    // A, B and C, A active and B eliminated, C is at distance 1. An eliminated team is skipped
    // before the comparison, so it is not found and gets 0, like a missing player or team.
    CTeam* active = duel.GetActiveTeam();
    CTeam* team = player ? player->GetTeam() : nullptr;
    if (!active || !team || team == active) return 0;
    const bool reversed = duel.GetTurnStructure().IsTurnOrderReversed();
    int32_t distance = 0;
    CTeam* walk = active;
    // The step limit ends the walk even if the team links never lead back to the active team.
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

CTriggerStore::CTriggerStore()
{
    // The store answers Reaches per kind; nothing reaches it until a trigger registers.
    m_reachesAll = false;
}

CTriggerStore::~CTriggerStore() = default;

CCardTriggers& CTriggerStore::GetCardTriggers()
{
    // Created on first use, so a store that never looks up a card ability does not build the
    // table.
    if (!m_cardTriggers) m_cardTriggers = std::make_unique<CCardTriggers>();
    return *m_cardTriggers;
}

// ---- registrations -----------------------------------------------------------------------------

bool CTriggerStore::CompareRegistrations(const TriggerRegistration& a, const TriggerRegistration& b)
{
    // Immediate pre-triggers come before all other registrations. Among themselves the higher
    // layer goes first, then the higher ordering value; the rest run from the lowest ordering
    // value up. Values 1 and 5 thus run as 5, 1 among the early ones and as 1, 5 among the others.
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
        // An ability bound to one zone is registered only when the caller names that zone; one
        // with ZONE_ANY is accepted whatever zone is passed.
        if (ability->GetActiveZone() != ZONE_ANY && ability->GetActiveZone() != zone) continue;
        for (int32_t slot = 0; slot < ability->GetTriggerCount(); ++slot) {
            const int32_t slotEvent = ability->GetTrigger(slot).event;
            if (!validEvent(slotEvent) || (event != TRIGGER_EVENT_ALL && slotEvent != event)) continue;
            std::vector<TriggerRegistration>& list = m_registrations[slotEvent];
            // Object, ability and slot identify a registration, so registering the same abilities
            // twice adds nothing and the trigger does not fire twice for one event.
            const bool known = std::any_of(list.begin(), list.end(), [&](const TriggerRegistration& r) {
                return r.object == &object && r.ability == ability && r.slot == slot;
            });
            if (known) continue;
            list.push_back(TriggerRegistration{ability, &object, nullptr, nullptr, slot});
            touched[slotEvent] = true;
            added = true;
        }
    }
    // Each changed list is sorted once, after all additions. The stable sort keeps registrations
    // that compare equal in the order they were added.
    for (int32_t e = 0; e < EVENT_KIND_COUNT; ++e) {
        if (!touched[e]) continue;
        std::stable_sort(m_registrations[e].begin(), m_registrations[e].end(), CompareRegistrations);
        refreshReach(e);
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
        // Looks through the lists themselves instead of the ability's slots, so all slots the
        // ability has under a kind go together. With TRIGGER_EVENT_ALL this covers every kind.
        for (int32_t e = 0; e < EVENT_KIND_COUNT; ++e) {
            if (event != TRIGGER_EVENT_ALL && e != event) continue;
            std::vector<TriggerRegistration>& list = m_registrations[e];
            const size_t before = list.size();
            std::erase_if(list, [&](const TriggerRegistration& r) { return r.object == &object && r.ability == ability; });
            removed = removed || list.size() != before;
        }
    }
    if (removed) refreshReaches();
    return removed;
}

void CTriggerStore::refreshReach(int32_t kind)
{
    // A kind is reached when the store is enabled and something wants it: the followers of the
    // main duel, a registration or a delayed trigger. Leaving this stale after a change would make
    // FireEvent skip a new trigger or do needless work for a removed one.
    m_reaches[size_t(kind)] =
        m_enabled && (m_followed || !m_registrations[kind].empty() || m_delayedCounts[kind] != 0);
}

void CTriggerStore::refreshReaches()
{
    for (int32_t kind = 0; kind < EVENT_KIND_COUNT; ++kind) refreshReach(kind);
}

const std::vector<TriggerRegistration>& CTriggerStore::GetRegistrations(int32_t event) const
{
    static const std::vector<TriggerRegistration> none;
    return validEvent(event) ? m_registrations[event] : none;
}

void CTriggerStore::PurgeOutOfZoneTriggers(CDuel&)
{
    for (std::vector<TriggerRegistration>& list : m_registrations) {
        // Applies the rule of inActiveZone without its exception for zone changes. An ability with
        // ZONE_ANY on a ceased object can therefore react to the move until this runs, and is
        // dropped here.
        std::erase_if(list, [](const TriggerRegistration& r) {
            const int32_t zone = r.object->GetZone();
            const int32_t active = r.ability->GetActiveZone();
            if (active == ZONE_ANY) return zone == ZONE_ANY || zone == ZONE_CEASED;
            return zone != active;
        });
    }
    refreshReaches();
}

bool CTriggerStore::UnregisterAllObjectTriggers(const CObject& object)
{
    // Objects are compared by address alone. Delayed triggers and those already waiting to run are
    // not touched; RemovePendingTriggersOf handles the waiting ones.
    bool removed = false;
    for (std::vector<TriggerRegistration>& list : m_registrations) {
        const size_t before = list.size();
        std::erase_if(list, [&](const TriggerRegistration& r) { return r.object == &object; });
        removed = removed || list.size() != before;
    }
    if (removed) refreshReaches();
    return removed;
}

// ---- delayed triggers --------------------------------------------------------------------------

void CTriggerStore::writeDelayedRecord(CDuel& duel, int32_t kind, const TriggerRegistration& entry) const
{
    CUndoRecord* record = duel.GetUndoBuffer().AddRecord(kind);
    if (!record) return;
    // The positions 12, 16, 20 and 24 are the ones ApplyRecord reads back, so the two must change
    // together. Ability and chest are stored as numbers, which FindAbility and the chest pool turn
    // back into pointers.
    record->SetObject(12, entry.object);
    record->At(16)->i = duel.GetRecordedAbilityId(entry.ability, entry.ability->GetAbilityId());
    record->At(20)->i = chestIndex(entry.chest.get());
    record->SetPlayer(24, entry.player);
}

ITriggerAbility* CTriggerStore::FindAbility(CObject& object, int32_t id)
{
    if (id == -1) return nullptr;
    // The card's own abilities are searched first, then those seen by AddDelayedTrigger. Entries
    // of m_known outlive the removal of the trigger, which is what lets an undone removal find
    // such an ability again.
    if (ITriggerAbility* ability = GetCardTriggers().FindById(object, id)) return ability;
    if (auto it = m_known.find({&object, id}); it != m_known.end()) return it->second;
    return nullptr;
}

void CTriggerStore::AddDelayedTrigger(CDuel& duel, CDataChest* chest, ITriggerAbility& ability, CObject& object,
                                      CPlayer* player)
{
    if (const int32_t id = duel.GetRecordedAbilityId(&ability, ability.GetAbilityId()); id != -1)
        m_known[{&object, id}] = &ability;
    // The list takes its own share of the chest and leaves the caller's reference alone. Slot 0 is
    // a placeholder: FireEvent puts in the slot that matched.
    m_delayed.push_back(TriggerRegistration{&ability, &object, CDataChestRef::Share(chest), player, 0});
    // Counts go by slot, not by trigger: an ability with two slots for one event adds 2, and
    // removeDelayedAt takes 2 off again. The balance needs the ability to report the same slots
    // both times.
    for (int32_t slot = 0; slot < ability.GetTriggerCount(); ++slot) {
        const int32_t event = ability.GetTrigger(slot).event;
        if (!validEvent(event)) continue;
        ++m_delayedCounts[event];
        refreshReach(event);
    }
    writeDelayedRecord(duel, UNDO_TRIGGER_REGISTERED, m_delayed.back());
}

void CTriggerStore::removeDelayedAt(CDuel& duel, size_t index)
{
    // The entry is moved out before the erase because the undo record at the end still needs its
    // object, player and chest. Holding the chest reference until then keeps its pool index valid.
    TriggerRegistration entry = std::move(m_delayed[index]);
    m_delayed.erase(m_delayed.begin() + static_cast<std::ptrdiff_t>(index));
    ITriggerAbility& ability = *entry.ability;
    for (int32_t slot = 0; slot < ability.GetTriggerCount(); ++slot) {
        const int32_t event = ability.GetTrigger(slot).event;
        if (!validEvent(event) || m_delayedCounts[event] == 0) continue;
        --m_delayedCounts[event];
        refreshReach(event);
    }
    writeDelayedRecord(duel, UNDO_TRIGGER_UNREGISTERED, entry);
}

bool CTriggerStore::RemoveDelayedTrigger(CDuel& duel, CObject& object, ITriggerAbility& ability, CPlayer* player,
                                         const CDataChest* chest, bool anyChest)
{
    for (size_t i = 0; i < m_delayed.size(); ++i) {
        const TriggerRegistration& r = m_delayed[i];
        if (r.object != &object || r.ability != &ability || r.player != player) continue;
        // A trigger stored without a chest matches any request, otherwise the chest must be the
        // same one. With anyChest and a null chest, the first trigger of this object, ability and
        // player is taken whatever it holds.
        const bool matches = !r.chest || r.chest.get() == chest || (anyChest && !chest);
        if (!matches) continue;
        removeDelayedAt(duel, i);
        return true;
    }
    return false;
}

int32_t CTriggerStore::GetDelayedEventCount(int32_t event) const
{
    return validEvent(event) ? m_delayedCounts[event] : 0;
}

void CTriggerStore::ApplyRecord(CDuel& duel, const CUndoRecord& record, bool backwards)
{
    if (record.kind != UNDO_TRIGGER_REGISTERED && record.kind != UNDO_TRIGGER_UNREGISTERED) return;
    CObject* object = record.ObjectAt(12);
    ITriggerAbility* ability = object ? FindAbility(*object, record.Int(16)) : nullptr;
    const int32_t chestId = record.Int(20);
    CPlayer* player = record.PlayerAt(24);
    if (!object || !ability) return;
    // Going backwards swaps the two kinds. A registered record gives true != false, an add, when
    // replayed, and true != true, a removal, when undone; an unregistered record does the
    // opposite.
    const bool add = (record.kind == UNDO_TRIGGER_REGISTERED) != backwards;
    if (add) {
        CDataChest* chest = chestId >= 0 ? duel.GetLoggedChests().GetAt(chestId, CHEST_TAG_SCRATCH) : nullptr;
        AddDelayedTrigger(duel, chest, *ability, *object, player);
        if (chest) chest->Release(); // the registration holds its own reference now
        return;
    }
    // The chest is only looked at here, so there is no reference to release. If the record has
    // none, or it can no longer be found, the removal accepts any chest.
    CDataChest* chest = chestId >= 0 ? duel.GetLoggedChests().PeekAt(chestId) : nullptr;
    RemoveDelayedTrigger(duel, *object, *ability, player, chest, chest == nullptr);
}

bool CTriggerStore::CheckPendingTriggers(CDuel& duel)
{
    const bool cleanup = duel.GetTurnStructure().GetStep() == STEP_CLEANUP;
    bool removed = false;
    for (size_t i = 0; i < m_delayed.size();) {
        // Copied: the removal condition runs a script, which may itself change the list.
        TriggerRegistration r = m_delayed[i];
        // At cleanup a trigger that lasts until end of turn goes without its removal condition
        // being run.
        const bool ends = (cleanup && r.ability->UntilEndOfTurn()) ||
                          r.ability->RemovalConditionHolds(duel, *r.object, r.player, r.chest.get());
        if (i >= m_delayed.size()) break;
        // If another trigger now stands at this place, the result belongs to the old one and is
        // dropped. The index stays put, so the newcomer is tested next.
        if (m_delayed[i].ability != r.ability || m_delayed[i].object != r.object) continue;
        if (ends) {
            removeDelayedAt(duel, i);
            removed = true;
        } else {
            ++i;
        }
    }
    return removed;
}

// ---- firing ------------------------------------------------------------------------------------

bool CTriggerStore::hiddenFromSearch(const CDuel& duel, const CObject& object) const
{
    // A computer opponent's copy must not react with cards its searching side has not seen.
    if (duel.IsMainDuel()) return false;
    // A null team means nobody is searching, and then nothing is hidden.
    const CTeam* team = duel.GetServices().computer->GetSearchingTeam(duel);
    return team && !object.IsRevealedTo(team);
}

void CTriggerStore::addCandidates(std::vector<TriggerRegistration>& out, const TriggerRegistration& registration) const
{
    if (!registration.ability->IsGranted()) {
        out.push_back(registration);
        return;
    }
    const ICardAbility* declared = registration.ability->GetCardAbility();
    // A granted ability yields one candidate per entry that grants it: two granters give two
    // candidates, each with its own grantSource, and no remaining entry gives none. writeKeys uses
    // grantSource to find the linked chest. The cast leaves it null when the granter is not a
    // CObject.
    registration.object->GetCharacteristics().CollectAbilityEntries(declared, [&](const CAbilityEntry& entry) {
        TriggerRegistration candidate = registration;
        candidate.grantSource = dynamic_cast<CObject*>(entry.grantingObject);
        out.push_back(std::move(candidate));
    });
}

bool CTriggerStore::considered(const TriggerRegistration& registration, const TriggerSlot& slot,
                               const DuelEvent& event, bool real, bool delayed) const
{
    // Pre-triggers see only the announcement of an event (real false), the others only the event
    // itself (real true).
    if (slot.preTrigger == real) return false;
    if (isZoneChange(event.kind)) {
        // A zone of 0 in the slot matches any zone. A slot with fromZone 0 and toZone 3 accepts a
        // move from 2 to 3 but not one from 3 to 2.
        if (slot.fromZone != 0 && slot.fromZone != event.fromZone) return false;
        if (slot.toZone != 0 && slot.toZone != event.toZone) return false;
    }
    if (event.damage) {
        if (slot.damageType == TRIGGER_DAMAGE_COMBAT && !event.damage->IsCombat()) return false;
        if (slot.damageType == TRIGGER_DAMAGE_NON_COMBAT && event.damage->IsCombat()) return false;
    }
    const CObject* own = registration.object;
    // A delayed trigger is not bound to the place of its object, so the zone test is skipped, and
    // its stored player stands in for the object's controller. Qualifiers about the object itself
    // do not narrow it.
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
    default: return true;
    }
}

void CTriggerStore::writeKeys(CDataChest& chest, const TriggerRegistration& registration,
                              const DuelEvent& event) const
{
    CObject& own = *registration.object;
    ITriggerAbility& ability = *registration.ability;
    const uint32_t flags = event.flags;
    // Runs after the chest of a delayed trigger has been copied in, so the values of the current
    // event replace stored ones under the same keys. Apart from the object's own keys and the
    // linked chest, a key is written only when the event's flags announce that part.
    chest.SetCardPtr(TRIGGER_KEY_SELF, &own, true);
    if (ability.StoresEffectSourceLKI()) {
        chest.SetCardPtr(TRIGGER_KEY_SELF_LKI, &own, true);
        chest.OrFlags(TRIGGER_KEY_SELF_LKI, CHEST_FLAG_LKI_SHIELD, true);
    }
    if (flags & DUEL_EVENT_OBJECT) {
        chest.SetCardPtr(TRIGGER_KEY_OBJECT, event.object, true);
        // An object caught in the middle of a zone move is kept even when forgotten.
        if (event.object && event.object->IsZoneMovePending())
            chest.OrFlags(TRIGGER_KEY_OBJECT, CHEST_FLAG_PROTECTED, true);
        if (ability.StoresTriggerObjectLKI()) {
            chest.SetCardPtr(TRIGGER_KEY_OBJECT_LKI, event.object, true);
            chest.OrFlags(TRIGGER_KEY_OBJECT_LKI, CHEST_FLAG_LKI_SHIELD, true);
        }
    }
    if (flags & DUEL_EVENT_PLAYER) chest.SetPlayerPtr(TRIGGER_KEY_PLAYER, event.player, true);
    if (flags & DUEL_EVENT_SECOND_OBJECT) {
        chest.SetCardPtr(TRIGGER_KEY_SECOND_OBJECT, event.secondObject, true);
        if (ability.StoresSecondObjectLKI()) {
            chest.SetCardPtr(TRIGGER_KEY_SECOND_LKI, event.secondObject, true);
            chest.OrFlags(TRIGGER_KEY_SECOND_LKI, CHEST_FLAG_LKI_SHIELD, true);
        }
    }
    if (flags & DUEL_EVENT_SECOND_PLAYER) chest.SetPlayerPtr(TRIGGER_KEY_SECOND_PLAYER, event.secondPlayer, true);
    if ((flags & DUEL_EVENT_AMOUNT) && event.amount) chest.SetInt(TRIGGER_KEY_AMOUNT, *event.amount, true);
    if ((flags & DUEL_EVENT_DAMAGE) && event.damage) chest.SetDamage(TRIGGER_KEY_DAMAGE, *event.damage, true);
    if (flags & DUEL_EVENT_VALUE) chest.SetInt(TRIGGER_KEY_VALUE, event.value, true);
    if (flags & DUEL_EVENT_ZONES) {
        chest.SetInt(TRIGGER_KEY_FROM_ZONE, event.fromZone, true);
        chest.SetInt(TRIGGER_KEY_TO_ZONE, event.toZone, true);
    }
    if ((flags & DUEL_EVENT_STACK_ENTRY) && event.stackEntry != -1)
        chest.SetInt(TRIGGER_KEY_STACK_ENTRY, event.stackEntry, true);
    if (ability.GetLinkedGroup() != -1) {
        // Linked abilities of one object share the keyed chest of their group; a granted one
        // shares its granter's.
        CObject& keyed = registration.grantSource ? *registration.grantSource : own;
        // The reference is added before the chest is handed over, because the keyed chest remains
        // in use by its object as well.
        if (CDataChest* linked = keyed.GetKeyedChest(ability.GetLinkedGroup())) {
            linked->AddRef();
            chest.SetSharedChest(TRIGGER_KEY_LINKED, linked, true);
        }
    }
}

bool CTriggerStore::alreadyFired(const CObject& object, const ITriggerAbility& ability) const
{
    // In a context the test is against the pairs whose deferred group has already run there.
    // Several firings can therefore gather in m_deferred before the first run, but none is added
    // afterwards.
    if (m_context != -1) {
        auto it = m_contexts.find(m_context);
        if (it == m_contexts.end()) return false;
        return std::any_of(it->second.begin(), it->second.end(),
                           [&](const Fired& f) { return f.first == &object && f.second == &ability; });
    }
    // Without a context a trigger does not fire again from events its own condition causes.
    return std::any_of(m_firing.begin(), m_firing.end(),
                       [&](const Fired& f) { return f.first == &object && f.second == &ability; });
}

void CTriggerStore::queueDecision(CDuel& duel, CObject& object, CPlayer* controller, ITriggerAbility& ability) const
{
    // Without a controller there is no queue to hold the decision, so it is dropped. A queued one
    // makes PutPendingTriggersOnStack wait while it is at the front.
    if (!controller) return;
    DecisionRecord record;
    record.kind = 1;
    record.source = &object;
    record.ability = ability.GetCardAbility();
    record.undoPosition = duel.GetUndoBuffer().GetPosition();
    controller->GetDecisionQueue().Push(std::move(record));
}

bool CTriggerStore::evaluate(CDuel& duel, const TriggerRegistration& registration, const DuelEvent& event, bool real,
                             bool delayed)
{
    CObject& object = *registration.object;
    ITriggerAbility& ability = *registration.ability;
    // The pair stays in m_firing through both the condition and an immediate effect. Outside a
    // context, an event caused by either one stops here for the same object and ability.
    if (alreadyFired(object, ability)) return false;
    m_firing.push_back(Fired{&object, &ability});

    // Each evaluation gets a chest of its own, filled from the registration's, so what the script
    // writes does not alter the stored chest of a delayed trigger.
    CDataChestRef chest = CDataChestRef::Adopt(duel.GetScratchChests().Acquire(CHEST_TAG_SCRATCH));
    if (registration.chest) chest->CopyFromSilently(registration.chest.get());
    writeKeys(*chest.get(), registration, event);

    CPlayer* controller = controllerOf(&object, registration.player);
    m_evaluating = true;
    if (!real) m_overridden = false;
    const TriggerOutcome outcome = ability.Evaluate(duel, object, controller, registration.slot, *chest.get(), !real);
    const bool overridden = !real && (outcome.overrides || m_overridden);
    m_overridden = false;
    if (outcome.fires) {
        PendingTrigger fired{registration, chest, registration.player, event.kind, delayed, controller};
        // From here on the fired trigger works with its own chest and lets go of the
        // registration's. That is why ProcessDeferredTriggers cannot name a chest when it removes
        // a delayed trigger.
        fired.registration.chest = nullptr;
        // In a context, immediate and query abilities are held back so that they can be sorted
        // against each other. Abilities of the remaining sort go to m_pending with or without a
        // context.
        if (m_context != -1 && (ability.IsImmediate() || ability.IsQuery())) {
            m_deferred.push_back(std::move(fired));
        } else if (ability.IsImmediate()) {
            ability.RunNow(duel, object, controller, chest.get());
        } else if (ability.IsQuery()) {
            queueDecision(duel, object, controller, ability);
        } else {
            m_pending.push_back(std::move(fired));
        }
    }
    m_evaluating = false;
    m_firing.pop_back();

    // The chest is compared exactly here, so of two delayed triggers alike but for their chests,
    // the one that fired is removed. A deferred trigger is removed later, when its group runs.
    if (outcome.fires && ability.FiresOnce() && delayed && m_context == -1)
        RemoveDelayedTrigger(duel, object, ability, registration.player, registration.chest.get(), false);
    if (overridden) return true;
    if (!real) {
        // A pre-trigger may change the damage or amount in its chest, and the change is copied
        // back to the event. If the amount is 3 and the ability stores 5, the next candidate and
        // the caller see 5. An overridden event has already returned and keeps its values.
        if ((event.flags & DUEL_EVENT_DAMAGE) && event.damage) {
            if (const CDamage* damage = chest->GetDamage(TRIGGER_KEY_DAMAGE)) *event.damage = *damage;
        }
        // The kind is checked because the script may have removed the amount or put something else
        // under the key; the event then keeps its old amount.
        if ((event.flags & DUEL_EVENT_AMOUNT) && event.amount &&
            chest->GetCompartmentKind(TRIGGER_KEY_AMOUNT) == CHEST_INT)
            *event.amount = chest->GetInt(TRIGGER_KEY_AMOUNT);
    }
    return false;
}

bool CTriggerStore::FireEvent(CDuel& duel, const DuelEvent& event, bool real)
{
    // The result is true only when a pre-trigger overrode the event. For a real event it is false
    // in every case, because evaluate reports an override only when real is false.
    if (!Reaches(event.kind)) return false;
    const bool listened = !m_registrations[event.kind].empty() || m_delayedCounts[event.kind] != 0;
    const bool followed = m_followed;
    if (duel.IsGameOver() || !duel.IsRunning()) return false;
    const DuelServices& services = duel.GetServices();
    IEventNotices* notices = followed ? services.notices : nullptr;
    // Comes before the replay test, so a popped stack entry is reported during a replay too. The
    // other notices and the triggers are left out then.
    if (notices && event.kind == EVENT_STACK_POPPED) notices->NoteStackPopped(duel, event.stackEntry, real);
    if (duel.GetUndoBuffer().IsReplaying()) return false;
    // The statistics, the tutorial, the hints and the cards' special effects follow what happens
    // in the main duel.
    if (followed) {
        if (notices) notices->NoteStatisticsEvent(duel, real, event);
        if (real) {
            services.tutorial->TriggerEvent(event.kind);
            if (notices) {
                const int32_t amount = (event.flags & DUEL_EVENT_AMOUNT) && event.amount ? *event.amount : 0;
                notices->ShowEventHint(duel, event.kind, event.player, event.object, amount);
                CObject* target = (event.flags & DUEL_EVENT_TARGET) ? event.target : nullptr;
                notices->NoteSpecialEffectEvent(duel, event.stackEntry, event.kind, event.player, event.object, target,
                                                event.toZone);
            }
        }
    }
    if (!listened) return false;
    // Candidates are copied first: a trigger's condition may register or remove triggers.
    std::vector<TriggerRegistration> candidates;
    for (const TriggerRegistration& r : m_registrations[event.kind]) {
        if (hiddenFromSearch(duel, *r.object)) continue;
        if (considered(r, r.ability->GetTrigger(r.slot), event, real, false)) addCandidates(candidates, r);
    }
    // Candidates before this position come from registrations, those after it from delayed
    // triggers. evaluate needs the difference to remove a delayed trigger that fires once.
    const size_t printed = candidates.size();
    if (m_delayedCounts[event.kind] != 0) {
        for (const TriggerRegistration& r : m_delayed) {
            // A delayed trigger gives at most one candidate per event, from its first matching
            // slot, even if several slots would match.
            for (int32_t slot = 0; slot < r.ability->GetTriggerCount(); ++slot) {
                const TriggerSlot trigger = r.ability->GetTrigger(slot);
                if (trigger.event != event.kind || !considered(r, trigger, event, real, true)) continue;
                TriggerRegistration candidate = r;
                candidate.slot = slot;
                candidates.push_back(std::move(candidate));
                break;
            }
        }
    }
    for (size_t i = 0; i < candidates.size(); ++i) {
        // An override ends the event at once, so later candidates are not evaluated.
        if (evaluate(duel, candidates[i], event, real, i >= printed)) return true;
    }
    return false;
}

// ---- pending triggers --------------------------------------------------------------------------

bool CTriggerStore::ComparePendingTriggers(const CDuel& duel, const PendingTrigger& a, const PendingTrigger& b)
{
    // Triggers of the active team come first, then the other teams in turn order. The ordering
    // value counts only within one event kind; after that the larger zone change stamp goes first,
    // then the smaller sequence value.
    const int32_t da = turnDistance(duel, controllerOf(a.registration.object, a.player));
    const int32_t db = turnDistance(duel, controllerOf(b.registration.object, b.player));
    if (da != db) return da < db;
    // This can run in a circle. Take A (kind 1, ordering 1, stamp 1), B (kind 2, stamp 2) and C
    // (kind 1, ordering 2, stamp 3) on one team: A precedes C by ordering, C precedes B by stamp,
    // and B precedes A by stamp. Hence insertionSort.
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
    // The conditions are tested again for each trigger, since activating one may raise a query or
    // a pause. What is left stays in m_pending for a later call.
    while (!m_pending.empty() && !duel.GetQueryPool().HasPendingQueries() && !duel.GetStack().IsResolving() &&
           !duel.IsPresentationPauseRunning()) {
        for (CPlayer* player : duel.GetPlayers()) {
            const DecisionRecord* front = player ? player->GetDecisionQueue().Front() : nullptr;
            if (front) return put;
        }
        // Sorted anew on every pass, because an activation may add triggers or change what the
        // order depends on.
        insertionSort(m_pending,
                      [&](const PendingTrigger& a, const PendingTrigger& b) { return ComparePendingTriggers(duel, a, b); });
        // Taken out of the list before it is activated, so the ability may add or remove pending
        // triggers without touching this one.
        PendingTrigger entry = std::move(m_pending.front());
        m_pending.erase(m_pending.begin());
        CObject& object = *entry.registration.object;
        CPlayer* controller = controllerOf(&object, entry.player);
        // Falls back on the controller noted when the trigger fired, for an object that has none
        // by now.
        if (!controller) controller = entry.firedController;
        if (!suppress && !(controller && controller->IsOutOfTheGame()))
            entry.registration.ability->Activate(duel, object, controller, entry.chest.get());
        // Also set when the trigger was dropped, by suppress or because its controller is out of
        // the game. The result tells that the list was worked on, not that something reached the
        // stack.
        put = true;
    }
    return put;
}

bool CTriggerStore::HasPendingTriggerFor(const CObject& object) const
{
    // Looks at m_pending alone; HasWaitingTriggerFor also counts the deferred ones.
    return std::any_of(m_pending.begin(), m_pending.end(),
                       [&](const PendingTrigger& p) { return p.registration.object == &object; });
}

bool CTriggerStore::HasWaitingTriggerFor(const CObject& object) const
{
    const auto refers = [&](const PendingTrigger& p) { return p.registration.object == &object; };
    return std::any_of(m_pending.begin(), m_pending.end(), refers) || std::any_of(m_deferred.begin(), m_deferred.end(), refers);
}

void CTriggerStore::RemovePendingTriggersOf(const CObject& object)
{
    std::erase_if(m_pending, [&](const PendingTrigger& p) { return p.registration.object == &object; });
    std::erase_if(m_deferred, [&](const PendingTrigger& p) { return p.registration.object == &object; });
}

void CTriggerStore::UpdatePendingTriggerChests(const CObject& object, CObject* replacement)
{
    // The chests of both lists are updated, because a deferred trigger also runs with the chest it
    // filled when it fired. The registration's own object pointer stays as it is.
    for (std::vector<PendingTrigger>* list : {&m_pending, &m_deferred})
        for (PendingTrigger& entry : *list)
            if (entry.chest) entry.chest->ForgetObject(&object, replacement, true);
}

void CTriggerStore::RemovePlayerTriggers(CDuel&, CPlayer& player)
{
    std::erase_if(m_pending, [&](const PendingTrigger& p) {
        // Ownership is judged as in the pending order: the stored player first, otherwise the
        // object's controller at this moment.
        return controllerOf(p.registration.object, p.player) == &player;
    });
}

void CTriggerStore::Clear()
{
    for (std::vector<TriggerRegistration>& list : m_registrations) list.clear();
    m_delayed.clear();
    std::fill(std::begin(m_delayedCounts), std::end(m_delayedCounts), 0);
    // Must follow the emptying of lists and counts, from which the reach is worked out. If the
    // duel is followed, the kinds remain reached even with no triggers left.
    refreshReaches();
    m_pending.clear();
    m_deferred.clear();
    m_firing.clear();
    m_contexts.clear();
    m_context = -1;
}

// ---- contexts ----------------------------------------------------------------------------------

int32_t CTriggerStore::OpenContext()
{
    // Hands out the lowest free id, so closed ids are used again. With 0 and 2 open the next is 1;
    // when all are taken the result is -1 and the caller works without a context.
    for (int32_t id = 0; id < TRIGGER_MAX_CONTEXTS; ++id) {
        if (m_contexts.count(id)) continue;
        m_contexts.emplace(id, std::vector<Fired>{});
        return id;
    }
    return -1;
}

void CTriggerStore::CloseContext(int32_t id)
{
    m_contexts.erase(id);
    if (m_context == id) m_context = -1;
}

const std::vector<std::pair<CObject*, ITriggerAbility*>>* CTriggerStore::GetContextFired(int32_t id) const
{
    // The list belongs to m_contexts, so the pointer is valid only until the context is closed or
    // the store is cleared.
    auto it = m_contexts.find(id);
    return it == m_contexts.end() ? nullptr : &it->second;
}

bool CTriggerStore::CompareDeferredTriggers(const PendingTrigger& a, const PendingTrigger& b)
{
    const ITriggerAbility& x = *a.registration.ability;
    const ITriggerAbility& y = *b.registration.ability;
    // Higher layer and ordering values go first here, as for early registrations and unlike the
    // pending order. Comparing ids last keeps firings of different objects from tying, so those of
    // one object and ability end up side by side, as the grouping in ProcessDeferredTriggers
    // needs.
    if (x.GetLayerValue() != y.GetLayerValue()) return x.GetLayerValue() > y.GetLayerValue();
    if (x.GetOrderingValue() != y.GetOrderingValue()) return x.GetOrderingValue() > y.GetOrderingValue();
    const int32_t ta = a.registration.object->GetZoneChangeStamp();
    const int32_t tb = b.registration.object->GetZoneChangeStamp();
    if (ta != tb) return ta > tb;
    if (x.GetSequenceValue() != y.GetSequenceValue()) return x.GetSequenceValue() < y.GetSequenceValue();
    return a.registration.object->GetId() < b.registration.object->GetId();
}

bool CTriggerStore::ProcessDeferredTriggers(CDuel& duel)
{
    if (m_deferred.empty()) {
        m_context = -1;
        return false;
    }
    std::stable_sort(m_deferred.begin(), m_deferred.end(), CompareDeferredTriggers);
    const PendingTrigger& first = m_deferred.front();
    // Noted before the group runs, so alreadyFired refuses this pair for the rest of the context.
    if (auto it = m_contexts.find(m_context); it != m_contexts.end())
        it->second.push_back(Fired{first.registration.object, first.registration.ability});
    // The first group runs now; the others stay deferred for the caller's next call, so no
    // trigger that fired in the context is lost.
    size_t size = 0;
    // A group is the run of neighbours with the same ability, object and player. For firings
    // sorted as X, X, Y the size is 2, and Y waits for the next call.
    while (size < m_deferred.size() && m_deferred[size].registration.ability == first.registration.ability &&
           m_deferred[size].registration.object == first.registration.object && m_deferred[size].player == first.player)
        ++size;
    std::vector<PendingTrigger> group(std::make_move_iterator(m_deferred.begin()),
                                      std::make_move_iterator(m_deferred.begin() + std::ptrdiff_t(size)));
    m_deferred.erase(m_deferred.begin(), m_deferred.begin() + std::ptrdiff_t(size));
    // With no context set, immediate triggers caused by this group run at once instead of joining
    // m_deferred, unless a new scope is opened meanwhile.
    m_context = -1;
    for (PendingTrigger& entry : group) {
        CObject& object = *entry.registration.object;
        ITriggerAbility& ability = *entry.registration.ability;
        CPlayer* controller = controllerOf(&object, entry.player);
        if (ability.IsQuery()) queueDecision(duel, object, controller, ability);
        else ability.RunNow(duel, object, controller, entry.chest.get());
        if (ability.FiresOnce() && entry.delayed)
            RemoveDelayedTrigger(duel, object, ability, entry.player, nullptr, true);
    }
    return true;
}

CTriggerContextScope::CTriggerContextScope(CDuel& duel) : m_duel(duel), m_store(duel.GetTriggerStore())
{
    // A scope inside another leaves the current context in place, so triggers fired within it wait
    // for the outer scope to end.
    if (m_store.GetContextId() != -1) return;
    m_id = m_store.OpenContext();
    if (m_id != -1) m_store.SetContextId(m_id);
}

CTriggerContextScope::~CTriggerContextScope()
{
    // Without a context of its own the scope has nothing to run or close.
    if (m_id == -1) return;
    // ProcessDeferredTriggers resets the context id on every call, so it is set again before each
    // one; otherwise the next group would not be noted as fired. The loop ends when m_deferred is
    // empty, and only then is the context closed.
    m_store.SetContextId(m_id);
    while (m_store.ProcessDeferredTriggers(m_duel)) m_store.SetContextId(m_id);
    m_store.CloseContext(m_id);
}

} // namespace VOR
