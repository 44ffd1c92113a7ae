// The state-based-action loop, the staged zone changes, the damage rounds, the characteristics
// pass and the state checks.
#include "rules/duel/StateBasedActions.h"

#include "rules/cards/CardCharacteristics.h"
#include "rules/cards/CardSpec.h"
#include "rules/cards/CardTypeSets.h"
#include "rules/duel/CounterTypeRegistry.h"
#include "rules/duel/Duel.h"
#include "rules/duel/DuelServices.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/Stack.h"
#include "rules/duel/Team.h"
#include "rules/duel/TemporaryEffect.h"
#include "rules/duel/TriggerStore.h"
#include "rules/duel/TurnStructure.h"
#include "rules/duel/UndoBuffer.h"
#include "rules/duel/ZoneContainers.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace VOR {

namespace {

constexpr int32_t kStarwardenSubtypeFirst = CARD_TYPE_STARWARDEN * SUBTYPE_BLOCK_SIZE;
constexpr int32_t kStarwardenSubtypeEnd = kStarwardenSubtypeFirst + SUBTYPE_BLOCK_SIZE;
// The player's creatures deal no combat damage (boolean player characteristic 14).
constexpr int32_t kPlayerCreaturesDealNoCombatDamage = 14;

const CCharacteristicRef doesntDealDamage("CHARACTERISTIC_DOESNT_DEAL_DAMAGE");
const CCharacteristicRef doesntReceiveDamage("CHARACTERISTIC_DOESNT_RECEIVE_DAMAGE");
const CCharacteristicRef doesntDealCombatDamage("CHARACTERISTIC_DOESNT_DEAL_COMBAT_DAMAGE");
const CCharacteristicRef doesntReceiveCombatDamage("CHARACTERISTIC_DOESNT_RECEIVE_COMBAT_DAMAGE");

bool has(const CObject* object, int32_t number)
{
    return object && object->GetCharacteristics().GetCounter(number) > 0;
}

bool isCreature(const CObject* object) { return object && object->HasCardType(CARD_TYPE_CREATURE); }

bool isLegendary(const CObject& object)
{
    const CSupertype* supertypes = object.GetCharacteristics().GetSupertype();
    return supertypes && supertypes->HasSupertype(SUPERTYPE_LEGENDARY);
}

bool sharesLegendaryName(const CObject& a, const CObject& b)
{
    return isLegendary(a) && isLegendary(b) && a.GetSpec() && b.GetSpec() &&
           a.GetSpec()->GetCardName() == b.GetSpec()->GetCardName();
}

// Only the Starwarden subtypes count: a Starwarden that is also a creature keeps its creature
// types out of the rule.
bool sharesStarwardenSubtype(const CObject& a, const CObject& b)
{
    const CSubType* first = a.GetCharacteristics().GetSubType();
    const CSubType* second = b.GetCharacteristics().GetSubType();
    if (!first || !second) return false;
    for (int32_t id : first->GetIds())
        if (id >= kStarwardenSubtypeFirst && id < kStarwardenSubtypeEnd && second->HasType(id)) return true;
    return false;
}

bool contains(const std::vector<CObject*>& list, const CObject* object)
{
    return std::find(list.begin(), list.end(), object) != list.end();
}

bool playerInGame(const CPlayer* player) { return player && !player->IsOutOrLeaving(); }

// The total itself goes with the event: a fired trigger finds it under -1010 and its damage
// methods act on the working entries it covers.
DuelEvent damageEvent(int32_t kind, CDamage& total, int32_t* amount)
{
    DuelEvent event = DuelEvent::Of(kind, total.GetSource(), total.GetReceivingPlayer(), amount);
    event.secondObject = total.GetReceivingObject();
    event.flags |= DUEL_EVENT_DAMAGE;
    event.damage = &total;
    return event;
}

// Where each (source, receiving object, receiving player) total sits in its list: an open
// addressing table sized for the round, so finding a total costs no walk of the list (a round of
// n sources would cost n squared) and no allocation per total. Only looked up, never walked: the
// totals keep the order of their first entries.
class TotalIndex {
public:
    explicit TotalIndex(size_t entries)
    {
        size_t size = 16;
        while (size < 2 * entries) size *= 2;
        m_slots.assign(size, -1);
    }

    // The total's place, made at the end of the list when the key is new.
    CDamage& Find(std::vector<CDamage>& totals, CObject* source, CObject* object, CPlayer* player)
    {
        const size_t mask = m_slots.size() - 1;
        size_t at = hash(source, object, player) & mask;
        for (;; at = (at + 1) & mask) {
            const int32_t slot = m_slots[at];
            if (slot < 0) break;
            CDamage& total = totals[size_t(slot)];
            if (total.GetSource() == source && total.GetReceivingObject() == object &&
                total.GetReceivingPlayer() == player)
                return total;
        }
        m_slots[at] = static_cast<int32_t>(totals.size());
        totals.emplace_back(0, 0, source, object, player, 0u); // an empty total, as CDamage::Selector makes
        if (2 * totals.size() > m_slots.size()) rebuild(totals);
        return totals.back();
    }

private:
    static size_t hash(const void* a, const void* b, const void* c)
    {
        uint64_t h = reinterpret_cast<uintptr_t>(a) * 0x9E3779B97F4A7C15ull;
        h ^= reinterpret_cast<uintptr_t>(b) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
        h ^= reinterpret_cast<uintptr_t>(c) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
        return static_cast<size_t>(h ^ (h >> 29));
    }
    void rebuild(const std::vector<CDamage>& totals)
    {
        m_slots.assign(m_slots.size() * 2, -1);
        const size_t mask = m_slots.size() - 1;
        for (size_t i = 0; i < totals.size(); ++i) {
            const CDamage& t = totals[i];
            size_t at = hash(t.GetSource(), t.GetReceivingObject(), t.GetReceivingPlayer()) & mask;
            while (m_slots[at] >= 0) at = (at + 1) & mask;
            m_slots[at] = static_cast<int32_t>(i);
        }
    }

    std::vector<int32_t> m_slots;
};

// Adds the entry to the total of its source and/or receiver (as the grouping asks), or to a new
// total at the end.
void addToTotal(std::vector<CDamage>& totals, TotalIndex& index, const DamageEntry& entry, bool bySource,
                bool byReceiver)
{
    CObject* source = bySource ? entry.source : nullptr;
    CObject* object = byReceiver ? entry.receivingObject : nullptr;
    CPlayer* player = byReceiver ? entry.receivingPlayer : nullptr;
    index.Find(totals, source, object, player).Add(entry);
}

} // namespace

CStateBasedActions::CStateBasedActions(CDuel& duel) : m_duel(&duel), m_effectRecords(duel) {}
CStateBasedActions::~CStateBasedActions() = default;

bool CStateBasedActions::isReplaying() const { return m_duel->GetUndoBuffer().IsReplaying(); }
bool CStateBasedActions::isBusy() const { return m_duel->IsBusyAny(); }

// ---- the loop ----------------------------------------------------------------------------------

void CStateBasedActions::Process()
{
    m_lastInnerPasses = 0;
    m_lastOuterPasses = 0;
    bool triggersPut = false;
    do {
        ++m_lastOuterPasses;
        int32_t inner = 0;
        bool changed = false;
        do {
            ++inner;
            ++m_lastInnerPasses;
            if (HasPendingDamage() && !m_inDamage && ProcessPendingDamage()) return;
            ReevaluateContinuousEffects();
            if (m_duel->IsMainDuel()) m_duel->CheckForGameOver();
            changed = CheckStateBasedActions();
            updateTopCardReveal();
        } while (!m_duel->IsGameOver() && changed && inner < MAX_INNER_PASSES);
        triggersPut = m_duel->Events().PutPendingTriggersOnStack(*m_duel);
    } while (!m_duel->IsGameOver() && triggersPut && m_lastOuterPasses < MAX_OUTER_PASSES);
    if (!isReplaying() && !m_duel->IsBusy(true, true)) m_duel->GetUndoBuffer().RecordActionsSettled();
}

bool CStateBasedActions::ProcessPendingDamage()
{
    if (m_inDamage) return false;
    m_inDamage = true;
    const bool stopped = ProcessZoneChanges();
    if (!stopped) ResolveDamageEvents(false);
    m_inDamage = false;
    return stopped;
}

// ---- zone changes ------------------------------------------------------------------------------

void CStateBasedActions::QueueZoneChange(CObject* object, ZoneNumber zone, CPlayer* player, int32_t position,
                                         int32_t flags)
{
    if (object) object->MoveToZone(zone, player, position, flags, true);
}

bool CStateBasedActions::HasPendingWork() const
{
    if (!ZoneStateOf(*m_duel).GetQueuedMoves().empty()) return true;
    for (const std::vector<ZoneMoveRecord>& stage : m_stages)
        if (!stage.empty()) return true;
    return false;
}

bool CStateBasedActions::ProcessZoneChanges()
{
    if (isBusy() || m_inZoneChanges) return true;
    m_inZoneChanges = true;
    std::vector<ZoneMoveRecord>& queued = ZoneStateOf(*m_duel).GetQueuedMoves();
    std::vector<ZoneMoveRecord>& begun = m_stages[STAGE_BEGUN];
    begun.insert(begun.end(), queued.begin(), queued.end());
    queued.clear();
    const bool stopped = runZoneStages();
    m_inZoneChanges = false;
    return stopped;
}

bool CStateBasedActions::runZoneStages()
{
    // Every object leaves its zone before any passes through the transition, so the transition
    // events see all the objects that move together already gone.
    std::vector<ZoneMoveRecord> begun;
    begun.swap(m_stages[STAGE_BEGUN]);
    for (ZoneMoveRecord& record : begun) {
        if (!record.object) continue;
        record.object->BeginZoneMove(record);
        // The place it leaves from, after the moves before it: undone in reverse order, each
        // object goes back there and the zone's order is as it was.
        record.formerIndex = record.object->GetZoneIndex();
        record.object->LeaveZone(record);
        m_stages[STAGE_TRANSITION].push_back(record);
    }

    std::vector<ZoneMoveRecord>& transition = m_stages[STAGE_TRANSITION];
    const CTriggerContextScope batch(*m_duel);
    while (!transition.empty()) {
        ZoneMoveRecord record = transition.front();
        transition.erase(transition.begin());
        if (!record.object) continue;
        record.object->TransitionZone(record);
        m_stages[STAGE_ARRIVED].push_back(record);
        // A transition whose triggers need a player's answer: the rest waits for the next call.
        if (isBusy()) return true;
    }
    if (isBusy()) return true;

    std::vector<ZoneMoveRecord> arrived;
    arrived.swap(m_stages[STAGE_ARRIVED]);
    for (ZoneMoveRecord& record : arrived) {
        record.object->ArriveInZone(record);
        m_stages[STAGE_FINISH].push_back(record);
    }
    ReevaluateContinuousEffects();
    std::vector<ZoneMoveRecord> finish;
    finish.swap(m_stages[STAGE_FINISH]);
    for (ZoneMoveRecord& record : finish) record.object->EndZoneMove(record);
    return false;
}

void CStateBasedActions::ClearQueuedZoneChanges() { CancelQueuedZoneMoves(*m_duel); }

void CStateBasedActions::ClearLists()
{
    m_legendsSeen.clear();
    m_legendDuplicates.clear();
    m_starwardenDuplicates.clear();
    m_toGraveyard.clear();
    m_toDestroy.clear();
    m_illegallyAttached.clear();
    ClearQueuedZoneChanges();
    for (std::vector<ZoneMoveRecord>& stage : m_stages) stage.clear();
}

// ---- damage ------------------------------------------------------------------------------------

void CStateBasedActions::QueueDamage(int32_t amount, CObject* source, CObject* receivingObject,
                                     CPlayer* receivingPlayer, uint32_t flags)
{
    if (amount < 1 || (!receivingObject && !receivingPlayer)) return;
    DamageEntry entry;
    entry.amount = amount;
    entry.source = source;
    entry.receivingObject = receivingObject;
    entry.receivingPlayer = receivingObject ? nullptr : receivingPlayer;
    entry.flags = flags;
    m_queuedDamage.push_back(entry);
}

bool CStateBasedActions::HasPendingDamage() const { return HasPendingWork() || !m_queuedDamage.empty(); }

bool CStateBasedActions::ResolveDamageEvents(bool noDeal)
{
    for (int32_t round = 0; round < MAX_DAMAGE_ROUNDS && !m_queuedDamage.empty(); ++round)
        runDamageRound(noDeal);
    return false;
}

void CStateBasedActions::runDamageRound(bool noDeal)
{
    m_workingDamage.insert(m_workingDamage.end(), m_queuedDamage.begin(), m_queuedDamage.end());
    m_queuedDamage.clear();
    // The consider events may prevent, multiply or redirect the round's damage, so the round is
    // settled again after them before anything is reported as dealt.
    for (int32_t pass = 0; pass < 2; ++pass) {
        filterWorkingDamage();
        applyPreventionFlags();
        applyShields();
        m_workingDamage.erase(std::remove_if(m_workingDamage.begin(), m_workingDamage.end(),
                                             [](const DamageEntry& e) { return e.amount <= 0; }),
                              m_workingDamage.end());
        groupWorkingDamage();
        if (pass == 0) fireDamageEvents(true);
    }
    {
        const CTriggerContextScope batch(*m_duel);
        fireDamageEvents(false);
    }
    if (noDeal) return;
    const DamageList dealt = m_workingDamage;
    const std::vector<CDamage> totals = m_perSource;
    m_workingDamage.clear();
    m_perSource.clear();
    m_perReceiver.clear();
    m_perPair.clear();
    for (const DamageEntry& entry : dealt) dealDamage(entry);
    grantLifelink(totals);
}

void CStateBasedActions::filterWorkingDamage()
{
    auto gone = [](const DamageEntry& entry) {
        if (entry.receivingObject) {
            const CObject* object = entry.receivingObject;
            return object->GetZone() != ZONE_BATTLEFIELD ||
                   !(object->HasCardType(CARD_TYPE_CREATURE) || object->HasCardType(CARD_TYPE_STARWARDEN));
        }
        return !playerInGame(entry.receivingPlayer);
    };
    m_workingDamage.erase(std::remove_if(m_workingDamage.begin(), m_workingDamage.end(), gone), m_workingDamage.end());
}

bool CStateBasedActions::isPreventedByFlags(const DamageEntry& entry) const
{
    const CObject* source = entry.source;
    const bool combat = entry.IsCombat();
    bool prevented = has(source, doesntDealDamage());
    if (combat) {
        prevented = prevented || has(source, doesntDealCombatDamage());
        const CPlayer* controller = source ? source->GetController() : nullptr;
        if (isCreature(source) && controller &&
            controller->GetCharacteristics().GetBool(kPlayerCreaturesDealNoCombatDamage))
            prevented = true;
    }
    if (const CObject* receiver = entry.receivingObject) {
        prevented = prevented || has(receiver, doesntReceiveDamage());
        if (combat) prevented = prevented || has(receiver, doesntReceiveCombatDamage());
    }
    return prevented;
}

void CStateBasedActions::applyPreventionFlags()
{
    for (DamageEntry& entry : m_workingDamage)
        if (entry.IsPreventable() && entry.amount > 0 && isPreventedByFlags(entry)) entry.amount = 0;
}

void CStateBasedActions::applyShields()
{
    const float now = m_duel->GetServices().shell->GameClockSeconds();
    for (DamageEntry& entry : m_workingDamage) {
        if (!entry.IsPreventable() || entry.amount <= 0) continue;
        const void* receiver = entry.receivingObject ? static_cast<const void*>(entry.receivingObject)
                                                     : static_cast<const void*>(entry.receivingPlayer);
        if (!receiver || entry.shieldedFor == receiver) continue;
        entry.shieldedFor = receiver;
        CDamagePreventionList& shields = entry.receivingObject ? entry.receivingObject->GetDamageShields()
                                                               : entry.receivingPlayer->GetDamageShields();
        shields.ApplyToDamage(entry, now);
    }
}

void CStateBasedActions::groupWorkingDamage()
{
    m_perSource.clear();
    m_perReceiver.clear();
    m_perPair.clear();
    m_perSource.reserve(m_workingDamage.size());
    m_perPair.reserve(m_workingDamage.size());
    TotalIndex bySource(m_workingDamage.size()), byReceiver(m_workingDamage.size()), byPair(m_workingDamage.size());
    for (const DamageEntry& entry : m_workingDamage) {
        addToTotal(m_perSource, bySource, entry, true, false);
        addToTotal(m_perReceiver, byReceiver, entry, false, true);
        addToTotal(m_perPair, byPair, entry, true, true);
    }
}

void CStateBasedActions::fireDamageEvents(bool consider)
{
    IDuelEvents& events = m_duel->Events();
    const bool toSources = events.Reaches(EVENT_SOURCE_DEALS_DAMAGE);
    const bool toReceivers = events.Reaches(EVENT_OBJECT_TAKES_DAMAGE) || events.Reaches(EVENT_PLAYER_TAKES_DAMAGE);
    const bool toPairs =
        events.Reaches(EVENT_SOURCE_DEALS_DAMAGE_TO_OBJECT) || events.Reaches(EVENT_SOURCE_DEALS_DAMAGE_TO_PLAYER);
    // Listeners act on the working list; the totals are copied so that a change of the list
    // during an event never invalidates the walk. A list whose events reach nobody needs no copy.
    std::vector<CDamage> sources = toSources ? m_perSource : std::vector<CDamage>{};
    std::vector<CDamage> receivers = toReceivers ? m_perReceiver : std::vector<CDamage>{};
    std::vector<CDamage> pairs = toPairs ? m_perPair : std::vector<CDamage>{};
    if (!consider) {
        // What the real round records of each source's total happens whether or not anything
        // hears of it; nothing else changes the totals while no event fires.
        for (CDamage& total : toSources ? sources : m_perSource) {
            if (!isReplaying()) {
                CObject* source = total.GetSource();
                CObject* recorded = (source && source->GetSpec()) ? source : nullptr;
                m_duel->GetUndoBuffer().RecordPlayerDamage(recorded, nullptr, total.GetAmount(), total.IsCombat());
            }
            if (CObject* source = total.GetSource()) source->SetLastDamageAmountDealt(total.GetAmount());
            if (!toSources) continue;
            int32_t amount = total.GetAmount();
            events.Fire(*m_duel, damageEvent(EVENT_SOURCE_DEALS_DAMAGE, total, &amount));
        }
    } else {
        for (CDamage& total : sources) {
            int32_t amount = total.GetAmount();
            events.Consider(*m_duel, damageEvent(EVENT_SOURCE_DEALS_DAMAGE, total, &amount));
        }
    }
    for (CDamage& total : receivers) {
        int32_t amount = total.GetAmount();
        const int32_t kind = total.GetReceivingObject() ? EVENT_OBJECT_TAKES_DAMAGE : EVENT_PLAYER_TAKES_DAMAGE;
        DuelEvent event = damageEvent(kind, total, &amount);
        if (consider) events.Consider(*m_duel, event);
        else events.Fire(*m_duel, event);
    }
    for (CDamage& total : pairs) {
        int32_t amount = total.GetAmount();
        const int32_t kind =
            total.GetReceivingObject() ? EVENT_SOURCE_DEALS_DAMAGE_TO_OBJECT : EVENT_SOURCE_DEALS_DAMAGE_TO_PLAYER;
        DuelEvent event = damageEvent(kind, total, &amount);
        if (consider) events.Consider(*m_duel, event);
        else events.Fire(*m_duel, event);
    }
}

void CStateBasedActions::dealDamage(const DamageEntry& entry)
{
    if (entry.amount <= 0) return;
    if (CObject* object = entry.receivingObject) {
        object->TakeDamage(entry);
        return;
    }
    CPlayer* player = entry.receivingPlayer;
    if (!player) return;
    if (entry.source) player->TakeDamage(entry.source, entry.amount, entry.IsCombat());
    else player->LoseLife(entry.amount);
}

void CStateBasedActions::grantLifelink(const std::vector<CDamage>& totals)
{
    for (const CDamage& total : totals) {
        CObject* source = total.GetSource();
        if (!source) continue;
        if (!has(source, CHARACTERISTIC_LIFELINK)) continue;
        if (CPlayer* controller = source->GetController()) controller->GainLife(total.GetAmount());
    }
}

void CStateBasedActions::ApplyDamageNow(CObject* source)
{
    DamageList dealt;
    DamageList kept;
    for (const DamageEntry& entry : m_workingDamage)
        (source == nullptr || entry.source == source ? dealt : kept).push_back(entry);
    m_workingDamage.swap(kept);
    std::vector<CDamage> totals;
    TotalIndex index(dealt.size());
    for (const DamageEntry& entry : dealt) {
        dealDamage(entry);
        addToTotal(totals, index, entry, true, false);
    }
    grantLifelink(totals);
    m_perSource.erase(std::remove_if(m_perSource.begin(), m_perSource.end(),
                                     [&](const CDamage& t) { return source == nullptr || t.GetSource() == source; }),
                      m_perSource.end());
}

void CStateBasedActions::MultiplyDamage(const CDamage& filter, int32_t factor)
{
    filter.Multiply(m_workingDamage, factor);
}

int32_t CStateBasedActions::PreventDamage(int32_t amount, const CDamage& filter)
{
    return filter.PreventAmount(m_workingDamage, amount);
}

int32_t CStateBasedActions::PreventAllDamage(const CDamage& filter) { return filter.PreventAll(m_workingDamage); }

void CStateBasedActions::RedirectDamage(const CDamage& filter, int32_t amount, CObject* toObject, CPlayer* toPlayer)
{
    filter.RedirectAmount(m_workingDamage, amount, toObject, toPlayer);
}

void CStateBasedActions::RedirectAllDamage(const CDamage& filter, CObject* toObject, CPlayer* toPlayer)
{
    filter.RedirectAll(m_workingDamage, toObject, toPlayer);
}

// ---- characteristics ---------------------------------------------------------------------------

inline void CStateBasedActions::resetObjectCharacteristics(CObject* object, bool effectApplying)
{
    // A copy of a spell is made of the copied spell's card, so it resets from that card like
    // any object and the effects apply to it again.
    if (!object || !object->GetSpec()) return;
    object->ResetCharacteristics(effectApplying);
    const int32_t zone = object->GetZone();
    if (object->IsFaceDown() && (zone == ZONE_BATTLEFIELD || zone == ZONE_STACK)) object->ApplyFaceDownCharacteristics();
    // Shields come from continuous effects, which add them again in this pass.
    object->GetDamageShields().Clear();
}

inline bool CStateBasedActions::isSettledInLibrary(const CObject* object, bool libraryStatics) const
{
    // Settled by an earlier pass (see settleInLibrary) and still in the library it was in then,
    // and nothing changed its characteristics since (every change marks them); none of its own
    // static abilities can work there. A library holds hundreds of cards in a long deck, so this
    // reads no more of an object than it must.
    if (object->GetSettledStamp() != object->GetZoneChangeStamp()) return false;
    const CCardCharacteristics& characteristics = object->GetCharacteristics();
    return !characteristics.IsChanged() && !(libraryStatics && characteristics.GetStaticLayers() != 0);
}

inline bool CStateBasedActions::isSettledInGraveyard(const CObject* object, bool graveyardStatics) const
{
    // As in a library, and what the reset also reads of the object itself (the held badge, the
    // counters of the power and toughness layer) is still what it was.
    return isSettledInLibrary(object, graveyardStatics) && !object->IsHeld() && object->GetCounters().empty();
}

void CStateBasedActions::settleInLibrary(CObject* object) const
{
    // Left as printed: no effect changed it, its controller is its base one, and no
    // until-end-of-turn tally, copy effect or shield sits on it. A graveyard's card keeps the
    // controller its card gives (the reset sets none there), and takes the quick reset.
    const CCardCharacteristics& characteristics = object->GetCharacteristics();
    bool controllerAsReset = characteristics.GetEffectController() == object->GetBaseControllerPlayer();
    if (object->GetZone() == ZONE_GRAVEYARD) {
        const CCardCharacteristics* source = object->GetResetSource();
        controllerAsReset = source && characteristics.IsResetFrom(*source) &&
                            characteristics.GetEffectController() == source->GetEffectController() &&
                            !characteristics.GetRememberedController() && !object->IsHeld();
    }
    const bool printed = object->GetSpec() && !characteristics.IsChanged() && controllerAsReset &&
                         object->HasNoEffectTallies() && object->GetDamageShields().GetCount() == 0 && !object->IsFaceDown() &&
                         object->GetCounters().empty();
    object->SetSettledStamp(printed ? object->GetZoneChangeStamp() : -1);
}

void CStateBasedActions::applyLayers(const std::vector<CObject*>& objects)
{
    // Static abilities run with a chest of the scratch pool, which no history records.
    const CDataChestRef scratch = CDataChestRef::Adopt(m_duel->GetScratchChests().Acquire(CHEST_TAG_SCRATCH));
    // Which objects have any static ability is looked up again only after a layer where
    // something ran (a record applied, a static's filter asked): nothing else gives or takes
    // abilities, so the nine layers mostly share one look over the objects.
    std::vector<uint32_t>& withStatics = m_passStaticPlaces;
    bool lookAgain = true;
    for (int32_t layer : CEffectRecords::LAYER_ORDER) {
        if (lookAgain) {
            withStatics.clear();
            for (size_t i = 0; i < objects.size(); ++i)
                if (objects[i] && objects[i]->GetCharacteristics().GetStaticLayers() != 0)
                    withStatics.push_back(static_cast<uint32_t>(i));
        }
        m_effectRecords.Clear();
        m_effectRecords.Collect(layer, objects, withStatics, scratch.get());
        if (layer == LAYER_CONTROL) {
            m_effectRecords.FindDependencies();
            m_effectRecords.RemoveDependencyLoops();
        }
        m_effectRecords.Sort();
        m_effectRecords.Apply(scratch.get());
        lookAgain = m_effectRecords.RanStatics() || !m_effectRecords.Get().empty();
    }
    m_effectRecords.Clear();
}

void CStateBasedActions::ReevaluateContinuousEffects()
{
    if (!m_duel->IsRunning() || m_inContinuousEffects) return;
    m_inContinuousEffects = true;
    ++m_passCount;
    const uint64_t readsBefore = m_readsBeyondPosition;
    const bool zoneWorkBefore = HasPendingWork();

    std::vector<CObject*>& objects = m_passObjects;
    std::vector<CObject*>& fromLibraries = m_passLibraryObjects;
    objects.clear();
    fromLibraries.clear();
    for (ZoneNumber zone : {ZONE_BATTLEFIELD, ZONE_EXILE, ZONE_PLANE_DECK, ZONE_ACTIVE_PLANES})
        if (const std::vector<CObject*>* list = m_duel->GetDuelZone(zone)) objects.insert(objects.end(), list->begin(), list->end());
    const bool libraryStatics = ZoneStateOf(*m_duel).IsStaticZoneFlagged(ZONE_LIBRARY);
    // A search copy passes over the printed, untouched cards in hands and graveyards too (the
    // main duel's pass also refreshes each card's model, so it keeps them all). A graveyard's
    // card left out keeps its controller for the comparison below, should an effect find it.
    std::vector<CObject*>& settling = m_passSettlingObjects;
    settling.clear();
    m_passSettledGraveyard.clear();
    const bool settleHands = !m_duel->IsMainDuel();
    for (CPlayer* player : m_duel->GetPlayers()) {
        for (ZoneNumber zone : {ZONE_GRAVEYARD, ZONE_HAND}) {
            const ObjectVector* list = player->GetZoneList(zone);
            if (!list) continue;
            if (!settleHands) {
                objects.insert(objects.end(), list->begin(), list->end());
                continue;
            }
            const bool zoneStatics = ZoneStateOf(*m_duel).IsStaticZoneFlagged(zone);
            for (CObject* object : *list) {
                if (zone == ZONE_HAND ? isSettledInLibrary(object, zoneStatics) : isSettledInGraveyard(object, zoneStatics)) {
                    if (zone == ZONE_GRAVEYARD) m_passSettledGraveyard.emplace_back(object, object->GetController());
                    continue;
                }
                objects.push_back(object);
                settling.push_back(object);
            }
        }
        // A library holds most of a player's cards and hardly any effect reaches into it: the
        // cards the last pass left as printed, untouched since, are passed over.
        if (const ObjectVector* list = player->GetZoneList(ZONE_LIBRARY))
            for (CObject* object : *list)
                if (!isSettledInLibrary(object, libraryStatics)) fromLibraries.push_back(object);
    }
    for (const CStackEntry& entry : m_duel->GetStack().GetEntries())
        if (entry.GetKind() == STACK_ENTRY_SPELL && entry.GetObject()) objects.push_back(entry.GetObject());
    objects.insert(objects.end(), fromLibraries.begin(), fromLibraries.end());

    std::vector<CPlayer*>& before = m_passControllers;
    before.clear();
    for (CObject* object : objects) before.push_back(object->GetController());
    // Nothing a reset does applies an effect: one answer serves every object.
    const bool effectApplying = m_duel->GetTemporaryEffects().IsApplying();
    for (CObject* object : objects) resetObjectCharacteristics(object, effectApplying);
    for (CPlayer* player : m_duel->GetPlayers()) player->GetDamageShields().Clear();
    m_duel->GetTemporaryEffects().EndExpired();
    m_effectRecords.ClearAppliedTo();
    applyLayers(objects);

    // An effect that found a passed-over library card this time changed it: it joins the pass's
    // objects for what follows (its controller was its base one, or it would not have been left).
    std::vector<CObject*>& appliedTo = m_passAppliedTo;
    appliedTo.assign(m_effectRecords.GetAppliedTo().begin(), m_effectRecords.GetAppliedTo().end());
    std::sort(appliedTo.begin(), appliedTo.end());
    appliedTo.erase(std::unique(appliedTo.begin(), appliedTo.end()), appliedTo.end());
    for (CObject* object : appliedTo) {
        if (!object->GetCharacteristics().IsChanged()) continue;
        const int32_t zone = object->GetZone();
        if (zone == ZONE_LIBRARY && !contains(fromLibraries, object)) {
            objects.push_back(object);
            before.push_back(object->GetBaseControllerPlayer());
            fromLibraries.push_back(object);
        } else if (settleHands && (zone == ZONE_HAND || zone == ZONE_GRAVEYARD) && !contains(settling, object)) {
            CPlayer* was = object->GetBaseControllerPlayer();
            for (const auto& [left, controller] : m_passSettledGraveyard)
                if (left == object) was = controller;
            objects.push_back(object);
            before.push_back(was);
            settling.push_back(object);
        }
    }
    for (CObject* object : fromLibraries)
        if (object->GetZone() == ZONE_LIBRARY) settleInLibrary(object);
    for (CObject* object : settling)
        if (object->GetZone() == ZONE_HAND || object->GetZone() == ZONE_GRAVEYARD) settleInLibrary(object);

    m_controllerChanges.clear();
    for (size_t i = 0; i < objects.size(); ++i) {
        CObject* object = objects[i];
        CPlayer* now = object->GetController();
        if (now == before[i]) continue;
        if (!isReplaying()) m_duel->GetUndoBuffer().RecordController(object, before[i], now);
        if (m_controllerChanges.size() < static_cast<size_t>(MAX_CONTROLLER_CHANGES)) m_controllerChanges.push_back(object);
        m_duel->Events().Fire(*m_duel, DuelEvent::Of(EVENT_CONTROLLER_CHANGED, object, now));
    }
    if (m_duel->IsMainDuel()) {
        // The team that takes the last extra turn queued shows it on its players.
        const CTeam* extraTurnTeam = m_duel->GetTurnStructure().GetNextExtraTurnTeam();
        for (CPlayer* player : m_duel->GetPlayers()) player->ShowExtraTurnBadge(extraTurnTeam);
        // The cards on the table show what the effects made of them.
        for (CObject* object : objects) object->UpdateCardModel();
    } else if (!isReplaying() && m_duel->GetServices().computer->IsNotingChanges(*m_duel)) {
        // What the effects changed raises no event of its own: the copy's search learns of it
        // from the fingerprints.
        m_duel->RefreshObjectChecksums(true);
    }
    m_lastPassOnPositionAlone = m_readsBeyondPosition == readsBefore && !zoneWorkBefore && !HasPendingWork();
    m_inContinuousEffects = false;
}

void CStateBasedActions::ReevaluateAfterWalk(uint64_t since)
{
    const uint64_t walkPass = m_duel->GetUndoBuffer().GetLastWalkPass();
    const bool repeat = walkPass > since && walkPass == m_passCount && m_lastPassOnPositionAlone &&
                        !m_duel->IsMainDuel() && m_duel->IsRunning() && !m_inContinuousEffects && !HasPendingWork();
    if (!repeat) {
        ReevaluateContinuousEffects();
        return;
    }
    // What the pass would have done of its own: tell the search what changed since its notes.
    if (!isReplaying() && m_duel->GetServices().computer->IsNotingChanges(*m_duel)) m_duel->RefreshObjectChecksums(true);
}

// ---- state checks ------------------------------------------------------------------------------

bool CStateBasedActions::CheckStateBasedActions()
{
    if (isReplaying() || !m_checksEnabled) return false;
    const DuelEvent event = DuelEvent::Of(EVENT_STATE_BASED_EFFECTS);
    if (m_duel->Events().Consider(*m_duel, event)) return false;
    m_duel->Events().Fire(*m_duel, event);
    bool changed = checkPlayerLosses();
    changed = checkBattlefield() || changed;
    changed = removeCeasedObjects() || changed;
    changed = checkPhenomenon() || changed;
    return changed;
}

bool CStateBasedActions::checkPlayerLosses()
{
    bool changed = false;
    const std::vector<CPlayer*> players = m_duel->GetPlayers();
    for (CPlayer* player : players)
        if (playerInGame(player)) changed = player->CheckLossConditions() || changed;
    return changed;
}

void CStateBasedActions::AddDeathtouchVictim(CObject* object)
{
    if (object && !contains(m_deathtouchVictims, object)) m_deathtouchVictims.push_back(object);
}

void CStateBasedActions::MarkForDestruction(CObject* object)
{
    if (object && !contains(m_toDestroy, object)) m_toDestroy.push_back(object);
}

bool CStateBasedActions::checkBattlefield()
{
    m_legendsSeen.clear();
    m_legendDuplicates.clear();
    m_starwardenDuplicates.clear();
    m_toGraveyard.clear();
    m_illegallyAttached.clear();
    const std::vector<CObject*>* zone = m_duel->GetDuelZone(ZONE_BATTLEFIELD);
    const std::vector<CObject*> permanents = zone ? *zone : std::vector<CObject*>();
    for (CObject* object : permanents) {
        // An object already on its way out is settled by its move.
        if (object->IsZoneMovePending()) continue;
        if (isCreature(object)) {
            const CCardCharacteristics& c = object->GetCharacteristics();
            if (c.IsToughnessVariable() || c.GetToughness() < 1) m_toGraveyard.push_back(object);
            else if (object->GetDamage() >= c.GetToughness() || contains(m_deathtouchVictims, object))
                MarkForDestruction(object);
        }
        if (CObject* parent = object->GetParentObject()) {
            // An attachment that may no longer sit on its parent comes off (an Aura then goes
            // to the graveyard as an aura attached to nothing).
            const bool attached = object->GetParentKind() == CObject::PARENT_ATTACHED;
            if (parent->GetZone() != ZONE_BATTLEFIELD || parent == object ||
                (attached && !object->CanBeAttachedTo(parent, nullptr)))
                m_illegallyAttached.push_back(object);
        } else if (CPlayer* player = object->GetParentPlayer()) {
            if (object->GetParentKind() == CObject::PARENT_ATTACHED && !object->CanBeAttachedTo(nullptr, player))
                m_illegallyAttached.push_back(object);
        } else if (object->IsUnattachedAura() && !contains(m_toGraveyard, object)) {
            m_toGraveyard.push_back(object);
        }
    }
    m_deathtouchVictims.clear();
    collectLegendRule(permanents);

    bool changed = false;
    for (CObject* object : m_legendDuplicates) queueLegendDecision(object);
    for (CObject* object : m_starwardenDuplicates) queueLegendDecision(object);
    changed = !m_legendDuplicates.empty() || !m_starwardenDuplicates.empty();

    std::vector<CObject*> destroy;
    destroy.swap(m_toDestroy);
    std::sort(destroy.begin(), destroy.end(), [](const CObject* a, const CObject* b) { return a->GetId() < b->GetId(); });
    for (CObject* object : destroy) {
        if (object->GetZone() != ZONE_BATTLEFIELD || object->IsZoneMovePending() || contains(m_toGraveyard, object))
            continue;
        object->Destroy(nullptr, true);
        changed = true;
    }
    for (CObject* object : m_toGraveyard) object->PutInGraveyard();
    for (CObject* object : m_illegallyAttached) object->Detach();
    changed = changed || !m_toGraveyard.empty() || !m_illegallyAttached.empty();
    for (CObject* object : permanents)
        if (object->GetZone() == ZONE_BATTLEFIELD && !object->IsZoneMovePending())
            changed = object->CancelOpposingCounters() || changed;
    return changed;
}

void CStateBasedActions::collectLegendRule(const std::vector<CObject*>& permanents)
{
    // One decision per group of permanents that must be cut down to one: it names the group's
    // newest member, and none is queued while the controller still has one for the group.
    std::vector<CObject*> starwardensSeen;
    for (CObject* object : permanents) {
        if (object->IsZoneMovePending()) continue;
        const bool starwarden = object->HasCardType(CARD_TYPE_STARWARDEN);
        std::vector<CObject*>& seen = starwarden ? starwardensSeen : m_legendsSeen;
        std::vector<CObject*>& duplicates = starwarden ? m_starwardenDuplicates : m_legendDuplicates;
        if (!starwarden && !isLegendary(*object)) continue;
        std::vector<CObject*> group;
        for (CObject* other : seen)
            if (AreUniquenessDuplicates(*object, *other)) group.push_back(other);
        seen.push_back(object);
        if (group.empty()) continue;
        group.push_back(object);
        CPlayer* controller = object->GetController();
        if (!controller) continue;
        bool pending = false;
        for (const CObject* member : group) pending = pending || controller->HasDecisionFor(member);
        for (CObject* member : group) pending = pending || contains(duplicates, member);
        if (!pending) duplicates.push_back(object);
    }
}

bool CStateBasedActions::AreUniquenessDuplicates(const CObject& a, const CObject& b)
{
    if (&a == &b || a.GetController() != b.GetController()) return false;
    const bool starwarden = a.HasCardType(CARD_TYPE_STARWARDEN);
    if (starwarden != b.HasCardType(CARD_TYPE_STARWARDEN)) return false;
    return starwarden ? sharesStarwardenSubtype(a, b) : sharesLegendaryName(a, b);
}

void CStateBasedActions::queueLegendDecision(CObject* object)
{
    CPlayer* controller = object->GetController();
    if (!controller) return;
    controller->QueueDecision(CPlayer::DECISION_LEGEND_RULE, object, m_duel->GetUndoBuffer().GetPosition(), nullptr,
                              nullptr, 1, nullptr);
}

bool CStateBasedActions::removeCeasedObjects()
{
    ObjectVector& list = ZoneStateOf(*m_duel).GetCeaseToExistList();
    if (list.empty()) return false;
    ObjectVector ceasing;
    ceasing.swap(list);
    const bool replaying = isReplaying();
    for (CObject* object : ceasing) {
        if (object->IsZoneMovePending()) continue;
        object->CeaseToExist();
        if (object->GetZone() != ZONE_CEASED) continue;
        CPlayer* controller = object->GetController();
        if (!replaying) {
            m_duel->GetUndoBuffer().RecordController(object, controller, nullptr);
            m_duel->GetUndoBuffer().RecordBaseController(object, object->GetBaseControllerPlayer(), nullptr);
        }
        object->GetCharacteristics().SetController(nullptr);
        object->SetBaseControllerPlayer(nullptr);
        object->SetOwner(nullptr);
    }
    // Ceasing to exist is itself a move that ends outside the battlefield, which would list the
    // object again: what has ceased is done with.
    list.erase(std::remove_if(list.begin(), list.end(), [](const CObject* o) { return o->GetZone() == ZONE_CEASED; }),
               list.end());
    return true;
}

bool CStateBasedActions::isNamedByPendingWork(const CObject* object) const
{
    for (const CStackEntry& entry : m_duel->GetStack().GetEntries())
        if (entry.GetKind() == STACK_ENTRY_ABILITY && entry.GetObject() == object) return true;
    for (const CPlayer* player : m_duel->GetPlayers())
        if (player->HasDecisionFor(object)) return true;
    return false;
}

bool CStateBasedActions::checkPhenomenon()
{
    // Only a face-up plane card can be a phenomenon, so an empty active zone ends the check.
    const std::vector<CObject*>* active = m_duel->GetDuelZone(ZONE_ACTIVE_PLANES);
    if (!active || active->empty()) return false;
    const std::vector<CObject*> faceUp = *active;
    for (CObject* object : faceUp) {
        if (!object->HasCardType(CARD_TYPE_PHENOMENON) || object->IsZoneMovePending()) continue;
        if (isNamedByPendingWork(object)) continue;
        return moveToNextPlane(object);
    }
    return false;
}

bool CStateBasedActions::moveToNextPlane(CObject* phenomenon)
{
    // The phenomenon goes to the bottom of the plane deck and the deck's top card is turned up,
    // by the player who holds the plane deck (else the active player).
    CPlayer* mover = m_duel->GetPlanarController();
    if (!mover) {
        CTeam* team = m_duel->GetActiveTeam();
        mover = team ? team->GetActivePlayer() : nullptr;
    }
    if (!mover || !m_duel->GetPlaneDeckCard(0)) return false;
    mover->MoveToNextPlane();
    return m_duel->GetActivePlane() != phenomenon;
}

void CStateBasedActions::updateTopCardReveal()
{
    if (!m_duel->IsMainDuel()) return;
    for (CPlayer* player : m_duel->GetPlayers()) {
        const ObjectVector& library = player->GetLibrary();
        if (library.empty()) continue;
        const CPlayerCharacteristics& c = player->GetCharacteristics();
        uint16_t mask = 0;
        if (c.GetBool(PLAYER_TOP_CARD_REVEALED)) {
            mask = CObject::VISIBLE_TO_ALL;
        } else if (c.GetBool(PLAYER_TOP_CARD_REVEALED_TO_TEAM)) {
            const CTeam* team = player->GetTeam();
            const int32_t bit = team ? team->GetUniqueId() - 1 : -1;
            mask = (bit >= 0 && bit < 16) ? static_cast<uint16_t>(1u << bit) : CObject::VISIBLE_TO_ALL;
        }
        if (mask != 0) library.front()->RevealTo(mask);
    }
}

} // namespace VOR
