#include "rules/duel/EffectRecords.h"

#include "rules/duel/Ability.h"
#include "rules/duel/CounterTypeRegistry.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Filter.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/PowerToughnessShortcut.h"
#include "rules/duel/TemporaryEffect.h"
#include "rules/duel/TriggerStore.h"
#include "rules/duel/ZoneContainers.h"

#include <algorithm>
#include <numeric>

namespace VOR {

namespace {

// Zones 1 to 9 hold objects whose statics may work; the ceased-to-exist zone never does.
bool staticsWorkIn(const CDuel& duel, int32_t zone)
{
    return zone >= ZONE_BATTLEFIELD && zone <= ZONE_ACTIVE_PLANES && zone != ZONE_CEASED &&
           ZoneStateOf(duel).IsStaticZoneFlagged(static_cast<ZoneNumber>(zone));
}

// A static ability naming no zone (0 or the default 15) works wherever its object is.
bool activeIn(const CAbility& ability, int32_t zone)
{
    const int32_t active = ability.GetActiveZone();
    return active == 0 || active == 15 || active == zone;
}

// The order without dependencies: sub-layer, then age, then collection order.
bool baseOrder(const EffectRecord& a, const EffectRecord& b)
{
    if (a.layer != b.layer) return a.layer < b.layer;
    if (a.sublayer != b.sublayer) return a.sublayer < b.sublayer;
    if (a.timestamp != b.timestamp) return a.timestamp < b.timestamp;
    return a.index < b.index;
}

} // namespace

// ---- collection ----------------------------------------------------------------------------------

void CEffectRecords::Add(EffectRecord record)
{
    record.index = static_cast<int32_t>(m_records.size());
    m_records.push_back(std::move(record));
}

bool CEffectRecords::collectObject(int32_t layer, CObject* object, CDataChest* scratch)
{
    // The layer mask first: most objects have no static ability in the layer at all.
    if (!object || !(object->GetCharacteristics().GetStaticLayers() & (1u << layer)) || !object->GetSpec() ||
        !staticsWorkIn(m_duel, object->GetZone()))
        return false;
    m_ranStatics = true;
    collectStatics(layer, *object, scratch);
    return true;
}

void CEffectRecords::Collect(int32_t layer, const std::vector<CObject*>& objects, CDataChest* scratch)
{
    for (CObject* object : objects) collectObject(layer, object, scratch);
    collectCountersAndTemporary(layer, objects);
}

void CEffectRecords::Collect(int32_t layer, const std::vector<CObject*>& objects, const std::vector<uint32_t>& withStatics,
                             CDataChest* scratch)
{
    size_t next = objects.size();
    for (uint32_t place : withStatics) {
        if (place >= objects.size()) break;
        if (collectObject(layer, objects[place], scratch)) {
            next = place + 1;
            break;
        }
    }
    // After a static ran, any object may have gained one: the rest are all looked at, each by
    // its layer mask first (what collectObject itself asks first) without a call for most.
    for (size_t i = next; i < objects.size(); ++i) {
        CObject* object = objects[i];
        if (object && (object->GetCharacteristics().GetStaticLayers() & (1u << layer))) collectObject(layer, object, scratch);
    }
    collectCountersAndTemporary(layer, objects);
}

void CEffectRecords::collectCountersAndTemporary(int32_t layer, const std::vector<CObject*>& objects)
{
    collectTemporary(layer);
    if (layer != LAYER_POWER_TOUGHNESS) return;
    for (CObject* object : objects) {
        if (!object || !object->GetSpec() || object->GetCounters().empty()) continue;
        EffectRecord record;
        record.kind = EFFECT_RECORD_COUNTERS;
        record.source = object;
        record.object = object;
        record.controller = object->GetController();
        record.layer = layer;
        record.sublayer = SUBLAYER_COUNTERS;
        record.timestamp = object->GetZoneChangeStamp();
        Add(std::move(record));
    }
}

void CEffectRecords::collectStatics(int32_t layer, CObject& object, CDataChest* scratch)
{
    // The characteristics know the layers their static abilities work in (printed, granted and
    // copied ones alike): most objects have none in this layer and are passed over unwalked.
    const CCardCharacteristics& characteristics = object.GetCharacteristics();
    if (!(characteristics.GetStaticLayers() & (1u << layer))) return;
    const CAbilityList* list = characteristics.GetAbilities();
    if (!list) return;
    // The list may grow while filters run their scripts: walk a copy of what it holds now.
    std::vector<const ICardAbility*> declared;
    for (const CAbilityEntry& entry : *list)
        if (entry.ability && entry.ability->IsStatic()) declared.push_back(entry.ability);
    CPlayer* controller = object.GetController();
    // FILTER scripts build in the object's working filter, where a cast or a query of the same
    // object may be building its own: that one is set aside for the pass and comes back whole.
    CFilter setAside(&m_duel);
    bool borrowed = false;
    struct Restore {
        CObject& object;
        CFilter& setAside;
        bool& borrowed;
        ~Restore()
        {
            if (borrowed) object.GetFilter().Swap(setAside);
        }
    } restore{object, setAside, borrowed};
    for (const ICardAbility* card : declared) {
        // The characteristics carry it, so the object has (or now makes) its ability for it.
        const CAbility* ability = object.ObtainAbility(card);
        if (!ability || !(ability->GetLayerDigitMask() & (1u << layer)) || !activeIn(*ability, object.GetZone())) continue;
        FilterTargetCache cache;
        for (const AbilityActionRecord& action : ability->GetActions(ACTION_RUN_CONTINUOUS)) {
            if (action.layerNumber != layer || !action.script.HasScript()) continue;
            EffectRecord record;
            record.kind = EFFECT_RECORD_STATIC;
            record.action = &action;
            record.ability = ability;
            record.source = &object;
            record.controller = controller;
            record.layer = layer;
            record.sublayer = action.sublayer;
            record.timestamp = object.GetZoneChangeStamp();
            record.independent = action.independent;
            if (action.filterId < 0) {
                Add(std::move(record));
                continue;
            }
            // A FILTER names what the action works on: one record for each match.
            if (scratch) scratch->SetCardPtr(TRIGGER_KEY_SELF, &object, true);
            if (!borrowed) {
                object.GetFilter().Swap(setAside);
                borrowed = true;
            }
            const FilterTargetList* targets = ability->GetFilterTargets(action.filterId, &object, controller, scratch, cache);
            if (!targets) continue;
            for (const FilterTarget& target : *targets) {
                EffectRecord one = record;
                one.object = target.first;
                one.player = target.second;
                Add(std::move(one));
            }
        }
    }
}

void CEffectRecords::collectTemporary(int32_t layer)
{
    for (const std::unique_ptr<CTemporaryEffect>& held : m_duel.GetTemporaryEffects().GetEffects()) {
        CTemporaryEffect* effect = held.get();
        CTemporaryEffectList::ForEachPart(*effect, layer, [&](int32_t sublayer) {
            EffectRecord record;
            record.kind = EFFECT_RECORD_TEMPORARY;
            record.effect = effect;
            record.source = effect->GetSource();
            record.controller = effect->GetPlayer();
            record.object = effect->GetAffectedObject();
            record.player = record.object ? nullptr : effect->GetAffectedPlayer();
            record.layer = layer;
            record.sublayer = sublayer;
            record.chest = CDataChestRef::Share(effect->GetChest());
            record.timestamp = effect->GetId();
            Add(std::move(record));
        });
    }
}

// ---- dependencies --------------------------------------------------------------------------------

bool CEffectRecords::RefersTo(const EffectRecord& record, const CObject* object)
{
    if (!object) return false;
    if (record.object == object) return true;
    if (!record.independent && record.source && record.source->GetParentObject() == object) return true;
    return record.chest && record.chest->RefersToObject(object);
}

void CEffectRecords::FindDependencies()
{
    for (size_t i = 0; i < m_records.size(); ++i) {
        m_records[i].index = static_cast<int32_t>(i);
        m_records[i].dependsOn.clear();
    }
    for (EffectRecord& record : m_records) {
        if (record.layer != LAYER_CONTROL || record.independent || !record.source) continue;
        for (const EffectRecord& other : m_records)
            if (&other != &record && other.layer == LAYER_CONTROL && RefersTo(other, record.source))
                record.dependsOn.push_back(other.index);
    }
}

void CEffectRecords::walk(int32_t index, std::vector<int32_t>& path, std::vector<bool>& done)
{
    EffectRecord& record = m_records[size_t(index)];
    record.walkMark = static_cast<int32_t>(path.size());
    path.push_back(index);
    for (size_t d = 0; d < record.dependsOn.size(); ++d) {
        const int32_t next = record.dependsOn[d];
        if (next < 0) continue; // dropped by an earlier loop
        EffectRecord& target = m_records[size_t(next)];
        if (target.walkMark >= 0) {
            // A loop: every dependency along it goes, from the record met again round to here.
            for (size_t p = size_t(target.walkMark); p < path.size(); ++p) {
                EffectRecord& on = m_records[size_t(path[p])];
                const int32_t to = p + 1 < path.size() ? path[p + 1] : next;
                for (int32_t& dependency : on.dependsOn)
                    if (dependency == to) dependency = -1;
            }
            continue;
        }
        if (!done[size_t(next)]) walk(next, path, done);
    }
    path.pop_back();
    record.walkMark = -1;
    done[size_t(index)] = true;
}

void CEffectRecords::RemoveDependencyLoops()
{
    std::vector<int32_t> path;
    std::vector<bool> done(m_records.size(), false);
    for (size_t i = 0; i < m_records.size(); ++i)
        if (!done[i]) walk(static_cast<int32_t>(i), path, done);
    for (EffectRecord& record : m_records)
        record.dependsOn.erase(std::remove(record.dependsOn.begin(), record.dependsOn.end(), -1), record.dependsOn.end());
}

// ---- order and application -----------------------------------------------------------------------

void CEffectRecords::Sort()
{
    for (size_t i = 0; i < m_records.size(); ++i) m_records[i].index = static_cast<int32_t>(i);
    const bool anyDependency = std::any_of(m_records.begin(), m_records.end(),
                                           [](const EffectRecord& record) { return !record.dependsOn.empty(); });
    // Most layers of most passes hold no record or one, or records collected in order already:
    // the list stays as it is (the index breaks every tie, so the sort would keep it too).
    if (!anyDependency && std::is_sorted(m_records.begin(), m_records.end(), baseOrder)) return;
    std::vector<int32_t> order(m_records.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [this](int32_t a, int32_t b) { return baseOrder(m_records[size_t(a)], m_records[size_t(b)]); });
    if (anyDependency) order = orderByDependencies(order);
    std::vector<EffectRecord> sorted;
    sorted.reserve(m_records.size());
    for (int32_t i : order) sorted.push_back(std::move(m_records[size_t(i)]));
    m_records = std::move(sorted);
}

std::vector<int32_t> CEffectRecords::orderByDependencies(const std::vector<int32_t>& order) const
{
    // A record waits for those it depends on within its sub-layer; the earliest record whose
    // dependencies are in place goes next. Loops are gone, so one always is.
    std::vector<bool> placed(m_records.size(), false);
    std::vector<int32_t> result;
    result.reserve(order.size());
    const auto ready = [&](int32_t i) {
        const EffectRecord& record = m_records[size_t(i)];
        for (int32_t dependency : record.dependsOn) {
            const EffectRecord& on = m_records[size_t(dependency)];
            if (!placed[size_t(dependency)] && on.layer == record.layer && on.sublayer == record.sublayer) return false;
        }
        return true;
    };
    while (result.size() < order.size()) {
        int32_t pick = -1;
        for (int32_t i : order)
            if (!placed[size_t(i)] && ready(i)) {
                pick = i;
                break;
            }
        if (pick < 0)
            for (int32_t i : order)
                if (!placed[size_t(i)]) {
                    pick = i;
                    break;
                }
        placed[size_t(pick)] = true;
        result.push_back(pick);
    }
    return result;
}

void CEffectRecords::Apply(CDataChest* scratch)
{
    for (const EffectRecord& record : m_records) {
        if (record.object) m_appliedTo.push_back(record.object);
        switch (record.kind) {
        case EFFECT_RECORD_STATIC: applyStatic(record, scratch); break;
        case EFFECT_RECORD_TEMPORARY:
            if (record.effect) m_duel.GetTemporaryEffects().ApplyPart(*record.effect, record.layer, record.sublayer);
            break;
        case EFFECT_RECORD_COUNTERS:
            if (record.object) applyCounters(*record.object);
            break;
        }
    }
}

void CEffectRecords::applyStatic(const EffectRecord& record, CDataChest* scratch)
{
    if (!record.action || !record.ability || !record.source) return;
    const bool target = record.object || record.player;
    if (scratch) {
        scratch->SetCardPtr(TRIGGER_KEY_SELF, record.source, true);
        if (target) {
            scratch->SetCardPtr(CHEST_KEY_ITERATED_OBJECT, record.object, true);
            scratch->SetPlayerPtr(CHEST_KEY_ITERATED_PLAYER, record.player, true);
        }
    }
    const PowerToughnessShortcut& shortcut = record.action->shortcut;
    if (!shortcut.present || !m_duel.RunPowerToughnessShortcut(shortcut, &record.ability->GetDeclared(),
                                                               record.action->script.chunk.get(), record.source))
        m_duel.RunScriptAction(scratch, &record.ability->GetDeclared(), record.action->script.chunk.get(),
                               record.source, record.controller);
    if (scratch && target) {
        scratch->RemoveCompartment(CHEST_KEY_ITERATED_OBJECT, true);
        scratch->RemoveCompartment(CHEST_KEY_ITERATED_PLAYER, true);
    }
}

void CEffectRecords::applyCounters(CObject& object)
{
    CCardCharacteristics& characteristics = object.GetCharacteristics();
    for (const auto& [type, count] : object.GetCounters()) {
        if (count == 0) continue;
        const CCounterChange change(m_duel.GetCounterTypes(), static_cast<uint32_t>(type), count);
        if (change.GetPowerChange() != 0) characteristics.AddPower(change.GetPowerChange());
        if (change.GetToughnessChange() != 0) characteristics.AddToughness(change.GetToughnessChange());
    }
}

} // namespace VOR
