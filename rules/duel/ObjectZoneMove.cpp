// Zone moves: acceptance, the state-based queue and the five steps (Begin, Leave, Transition,
// Arrive, End) with their events, undo records, visibility and the reset in the new zone.
#include "rules/duel/Object.h"

#include "rules/cards/CardTypeSets.h"
#include "rules/cards/TypeRegistry.h"
#include "rules/duel/CardTriggerAbility.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Player.h"
#include "rules/duel/Team.h"
#include "rules/duel/TemporaryEffect.h"
#include "rules/duel/TriggerStore.h"

#include <algorithm>

namespace VOR {

namespace {

constexpr int32_t kMaxTransitionDepth = 5;

const CCharacteristicRef exileIfDies("CHARACTERISTIC_EXILE_IF_DIES");
const CCharacteristicRef comesIntoPlayTapped("CHARACTERISTIC_COMES_INTO_PLAY_TAPPED");
const CCharacteristicRef cantBeRegenerated("CHARACTERISTIC_CANT_BE_REGENERATED");

// Outside the battlefield and the stack an object is its owner's, whoever controlled it before
// (the plane zones follow their planar controller; the cards that leave the duel, their owner).
bool isOwnersZone(int32_t zone)
{
    return zone == ZONE_EXILE || zone == ZONE_LIBRARY || zone == ZONE_GRAVEYARD || zone == ZONE_HAND ||
           zone == ZONE_COMMAND;
}

// Whether the effects that name the object as theirs end with the move: it leaves the battlefield,
// or leaves the stack other than as the permanent it becomes, and is a new object where it goes.
bool endsEffectsOnObject(int32_t source, int32_t destination)
{
    if (source == ZONE_BATTLEFIELD) return destination != ZONE_BATTLEFIELD;
    if (source == ZONE_STACK) return destination != ZONE_STACK && destination != ZONE_BATTLEFIELD;
    return false;
}

uint16_t teamBitOf(const CPlayer* player)
{
    if (!player || !player->GetTeam()) return CObject::VISIBLE_TO_ALL;
    int32_t index = player->GetTeam()->GetIndex();
    return (index >= 0 && index < 16) ? static_cast<uint16_t>(1u << index) : CObject::VISIBLE_TO_ALL;
}

DuelEvent zoneEvent(int32_t kind, CObject* object, CPlayer* player, int32_t from, int32_t to)
{
    DuelEvent event = DuelEvent::Of(kind, object, player);
    event.flags |= DUEL_EVENT_ZONES;
    event.fromZone = from;
    event.toZone = to;
    return event;
}

bool considerEvent(CDuel* duel, int32_t kind, CObject* object, CPlayer* player, int32_t from, int32_t to)
{
    return duel && duel->Events().Consider(*duel, zoneEvent(kind, object, player, from, to));
}

void fireEvent(CDuel* duel, int32_t kind, CObject* object, CPlayer* player, int32_t from, int32_t to)
{
    if (duel) duel->Events().Fire(*duel, zoneEvent(kind, object, player, from, to));
}

// The object's card triggers listen while it is in their zone (also while the history replays:
// registrations are not history).
void listen(CDuel* duel, CObject& object, int32_t zone, bool on, int32_t event = TRIGGER_EVENT_ALL)
{
    if (!duel || !object.GetSpec()) return;
    CTriggerStore& store = duel->GetTriggerStore();
    if (on) store.GetCardTriggers().Register(store, object, zone, event);
    else store.GetCardTriggers().Unregister(store, object, zone, event);
}

} // namespace

void CObject::AnnounceGrantedTrigger(const ICardAbility& ability)
{
    if (!m_duel) return;
    CTriggerStore& store = m_duel->GetTriggerStore();
    store.GetCardTriggers().RegisterGranted(store, *this, ability);
}

bool CObject::hasAuraSubtype() const
{
    int32_t aura = -1;
    CTypeRegistry* registry = CTypeRegistry::Instance();
    if (!registry || !registry->FindSubtypeByName(L"Aura", aura)) return false;
    const CSubType* subtypes = m_characteristics.GetSubType();
    return subtypes && subtypes->HasType(aura);
}

// ---- acceptance --------------------------------------------------------------------------------

bool CObject::acceptMove(ZoneNumber& zone, CPlayer*& player, int32_t& flags, bool& queue, bool exile)
{
    const bool replaying = isReplaying();
    if (m_noCardSpec) return false;
    if (replaying && zone == 0) zone = ZONE_CEASED;
    if (zone < 1 || zone > 11) return false;
    if (m_zoneMovePending) return false;
    const bool playerGiven = player != nullptr;
    if (!player) player = m_owner;
    if (zone == m_zone && player == m_owner && zone != ZONE_LIBRARY && zone != ZONE_PLANE_DECK) return false;
    if (!m_owner && zone >= ZONE_EXILE && zone <= ZONE_HAND) return false;
    if (!replaying) {
        if (!exile && m_zone == ZONE_STACK && zone != ZONE_STACK && m_payment.flashbackCount != 0) zone = ZONE_EXILE;
        if (considerEvent(m_duel, EVENT_ZONECHANGE_CONSIDERED, this, player, m_zone, zone)) return false;
        if (!exile && m_zone == ZONE_BATTLEFIELD && zone == ZONE_GRAVEYARD &&
            m_characteristics.GetCounter(exileIfDies()) > 0)
            zone = ZONE_EXILE;
        if (!exile && zone == ZONE_BATTLEFIELD && IsInstantOrSorcery()) return false;
        if (!m_isCard && m_zone != ZONE_STACK && zone != ZONE_STACK) {
            bool allowed;
            if (exile) allowed = m_zone == ZONE_BATTLEFIELD || m_zone == ZONE_CEASED;
            else if (m_zone == ZONE_CEASED) allowed = true;
            else if (m_zone == ZONE_BATTLEFIELD) allowed = zone != ZONE_BATTLEFIELD;
            else allowed = zone == ZONE_CEASED;
            if (!allowed) return false;
        }
        if (!exile && zone == ZONE_BATTLEFIELD && IsUnattachedAura()) {
            // An aura needs something to enchant: one put onto the battlefield without being cast
            // waits for its player's attach decision; one resolving without a target is lost.
            if (m_zone != ZONE_STACK && playerGiven) {
                if (!player->HasDecisionFor(this))
                    player->QueueDecision(CPlayer::DECISION_ATTACH_AURA, this, -1, nullptr, nullptr, ZONE_BATTLEFIELD,
                                          nullptr);
                return false;
            }
            player = m_owner;
            zone = ZONE_GRAVEYARD;
        }
    }
    if (IsTokenDefinition()) flags |= MOVE_TOKEN_DEFINITION;
    m_zoneMovePending = true;
    if (exile) queue = queue || m_zone == ZONE_BATTLEFIELD;
    else queue = queue || m_zone == ZONE_BATTLEFIELD || zone == ZONE_BATTLEFIELD;
    if (replaying) queue = false;
    return true;
}

ZoneMoveRecord CObject::buildRecord(ZoneNumber zone, CPlayer* player, int32_t position, int32_t flags)
{
    ZoneMoveRecord record;
    record.object = this;
    record.sourceZone = m_zone;
    record.sourceController = GetController();
    record.formerIndex = GetZoneIndex();
    record.stamp = m_zoneChangeStamp;
    record.cardTypeMask = GetCardTypeMask();
    record.destinationZone = zone;
    record.destinationPlayer = player;
    record.position = position;
    record.flags = flags;
    return record;
}

void CObject::MoveToZone(ZoneNumber zone, CPlayer* player, int32_t position, int32_t flags, bool queue)
{
    acceptAndMove(zone, player, position, flags, queue, false);
}

void CObject::acceptAndMove(ZoneNumber zone, CPlayer* player, int32_t position, int32_t flags, bool queue, bool exile)
{
    if (!acceptMove(zone, player, flags, queue, exile)) return;
    ZoneMoveRecord record = buildRecord(zone, player, position, flags);
    if (queue && m_duel) {
        ZoneStateOf(*m_duel).GetQueuedMoves().push_back(record);
        return;
    }
    runMove(record);
}

void CObject::runMove(ZoneMoveRecord& record)
{
    BeginZoneMove(record);
    record.formerIndex = GetZoneIndex(); // the begin handlers may have moved others
    LeaveZone(record);
    TransitionZone(record);
    ArriveInZone(record);
    EndZoneMove(record);
}

int32_t PerformQueuedZoneMoves(CDuel& duel)
{
    std::vector<ZoneMoveRecord> moves;
    moves.swap(ZoneStateOf(duel).GetQueuedMoves());
    moves.erase(std::remove_if(moves.begin(), moves.end(), [](const ZoneMoveRecord& r) { return !r.object; }),
                moves.end());
    for (ZoneMoveRecord& r : moves) r.object->BeginZoneMove(r);
    // Each object's place is the one it leaves from, after the moves before it left: undone in
    // reverse order, the objects go back to those places and the zone's order is as it was. (The
    // place taken when the move was queued goes stale once another object leaves first.)
    for (ZoneMoveRecord& r : moves) {
        r.formerIndex = r.object->GetZoneIndex();
        r.object->LeaveZone(r);
    }
    {
        const CTriggerContextScope batch(duel);
        for (ZoneMoveRecord& r : moves) r.object->TransitionZone(r);
    }
    for (ZoneMoveRecord& r : moves) r.object->ArriveInZone(r);
    for (ZoneMoveRecord& r : moves) r.object->EndZoneMove(r);
    return static_cast<int32_t>(moves.size());
}

// The queue's side of an object's move: an accepted move marks the object as moving until it
// begins, and a move that never begins must take the mark away again.
class CZoneMover {
public:
    static void ClearPendingMark(CObject& object) { object.m_zoneMovePending = false; }
};

int32_t CancelQueuedZoneMoves(CDuel& duel)
{
    std::vector<ZoneMoveRecord> moves;
    moves.swap(ZoneStateOf(duel).GetQueuedMoves());
    for (ZoneMoveRecord& r : moves)
        if (r.object) CZoneMover::ClearPendingMark(*r.object);
    return static_cast<int32_t>(moves.size());
}

// ---- the five steps ----------------------------------------------------------------------------

void CObject::writeZoneRecord(bool begin, const ZoneMoveRecord& record, uint16_t visibility)
{
    if (!m_duel) return;
    UndoZoneChange change;
    change.object = this;
    change.fromZone = record.sourceZone;
    change.fromPlayer = record.sourceController;
    change.toZone = record.destinationZone;
    change.toPlayer = record.destinationPlayer;
    change.positionA = record.formerIndex;
    change.positionB = record.position;
    change.flags = record.flags;
    change.oldTimestamp = record.stamp;
    change.timestamp = m_zoneChangeStamp;
    change.cardTypeMask = static_cast<int16_t>(record.cardTypeMask & 0xFFFFu);
    change.oldRevealMask = static_cast<int16_t>(visibility);
    change.revealMask = static_cast<int16_t>(m_visibility);
    m_duel->GetUndoBuffer().RecordZoneChange(begin, change);
}

void CObject::BeginZoneMove(const ZoneMoveRecord& record)
{
    const bool replaying = isReplaying();
    if (record.destinationZone != ZONE_CEASED) {
        fireEvent(m_duel, EVENT_ZONECHANGE_BEGIN, this, record.destinationPlayer, record.sourceZone,
                  record.destinationZone);
        if (!replaying && m_duel && m_duel->IsMainDuel() && record.sourceZone == ZONE_BATTLEFIELD)
            m_duel->GetServices().tutorial->OnObjectLeavingBattlefield(*this);
    }
    if (!replaying && m_duel) m_zoneChangeStamp = ZoneStateOf(*m_duel).TakeZoneChangeStamp();
    if (!replaying) {
        uint16_t before = m_visibility;
        if (!IsInComputerCopy()) {
            switch (record.destinationZone) {
            case ZONE_BATTLEFIELD:
            case ZONE_EXILE:
            case ZONE_GRAVEYARD:
            case ZONE_STACK:
            case ZONE_PLANE_DECK:
            case ZONE_ACTIVE_PLANES:
            case ZONE_COMMAND: m_visibility = VISIBLE_TO_ALL; break;
            case ZONE_HAND: m_visibility = static_cast<uint16_t>(m_visibility | teamBitOf(record.sourceController)); break;
            default: break;
            }
        }
        writeZoneRecord(true, record, before);
    }
    m_zoneMovePending = false;
    m_movingFrom = record.sourceZone;
    m_movingTo = record.destinationZone;
}

void CObject::LeaveZone(const ZoneMoveRecord& record)
{
    if (!isReplaying() && record.sourceZone != ZONE_STACK) ClearKeyedChests();
    listen(m_duel, *this, m_zone, false);
    if (m_spec) {
        if (ObjectVector* old = GetZoneContainer(static_cast<ZoneNumber>(m_zone))) RemoveObjectFromVector(*old, this);
        if (ObjectVector* transition = GetZoneContainer(ZONE_TRANSITION)) InsertObjectUnique(*transition, this, 0);
        if (CountsAsLiveToken() && m_duel && (record.sourceZone == 0 || record.sourceZone == ZONE_CEASED))
            m_duel->SetLiveTokenCount(m_duel->GetLiveTokenCount() + 1);
        m_zone = ZONE_TRANSITION;
    }
    m_transitionDepth = 0;
}

void CObject::TransitionZone(const ZoneMoveRecord& record)
{
    if (isReplaying() || m_transitionDepth >= kMaxTransitionDepth) return;
    ++m_transitionDepth;
    listen(m_duel, *this, ZONE_TRANSITION, true, EVENT_ZONECHANGE_TRANSITION);
    fireEvent(m_duel, EVENT_ZONECHANGE_TRANSITION, this, record.destinationPlayer, record.sourceZone,
              record.destinationZone);
    listen(m_duel, *this, ZONE_TRANSITION, false, EVENT_ZONECHANGE_TRANSITION);
}

void CObject::ArriveInZone(const ZoneMoveRecord& record)
{
    const int32_t destination = record.destinationZone;
    if (m_spec) {
        if (ObjectVector* transition = GetZoneContainer(ZONE_TRANSITION)) RemoveObjectFromVector(*transition, this);
        if (CountsAsLiveToken() && m_duel && destination == ZONE_CEASED) {
            m_duel->SetLiveTokenCount(std::max(0, m_duel->GetLiveTokenCount() - 1));
            // A reused token starts afresh: the lasting effects its last use made (set power and
            // toughness, a copy) end with it.
            if (!isReplaying()) m_duel->GetTemporaryEffects().RemoveForObject(*this);
        }
        // Leaving took the object out of its container: a search of the target for it would make
        // filling a library of n cards cost n squared.
        if (ObjectVector* target = GetZoneContainer(static_cast<ZoneNumber>(destination)))
            InsertObject(*target, this, record.position);
        m_zone = destination;
        m_onStack = destination == ZONE_STACK;
    }
    settleInZone(record.sourceZone, destination);
    if (record.sourceZone == ZONE_STACK && destination != ZONE_STACK) {
        // A spell that leaves the stack by any way (a script's move too) takes its entry and
        // gives back its chest (recorded: stepping back puts the spell on the stack with it).
        SetDataChest({});
        if (m_duel && !isReplaying()) m_duel->GetStack().OnSpellLeftStack(this);
    }
    if (m_zone == ZONE_CEASED) leaveDuel();
    else listen(m_duel, *this, m_zone, true);
    m_erstwhileErstwhileZone = m_erstwhileZone;
    m_erstwhileZone = record.sourceZone;
    if (m_duel && m_duel->GetUndoBuffer().IsReplayingBackwards()) {
        m_erstwhileZone = m_erstwhileErstwhileZone;
        m_erstwhileErstwhileZone = 0;
    }
    m_transitionDepth = 0;
}

void CObject::leaveDuel()
{
    if (!m_duel) return;
    // Nothing of an object that left the duel may still listen or apply to it; the effects'
    // ends are history, the trigger lists are not. A token ceases in the state-based actions
    // right after it left the battlefield, often before what it triggered on the way out (its
    // own "dies") went on the stack: those triggers still wait, and resolve from what their
    // chests know. A card only leaves the duel with its owner, whose triggers go anyway.
    CTriggerStore& store = m_duel->GetTriggerStore();
    store.UnregisterAllObjectTriggers(*this);
    if (isReplaying()) return;
    if (!IsToken()) store.RemovePendingTriggersOf(*this);
    m_duel->GetTemporaryEffects().RemoveForObject(*this);
}

void CObject::settleInZone(int32_t source, int32_t destination)
{
    const bool replaying = isReplaying();
    CUndoBuffer* undo = (m_duel && !replaying) ? &m_duel->GetUndoBuffer() : nullptr;
    // What still names the object sees it as it was, before the new zone resets it.
    if (m_duel && !replaying && source != ZONE_ANY && source != ZONE_CEASED)
        m_duel->GetObjectSlots().StoreDeparture(*this, source);
    // A new object keeps nothing of what effects gave the old one (recorded: stepping back gives
    // the effects back with the object). The values a token was made with are what it is, not an
    // effect on it, and go only when it ceases to exist.
    if (m_duel && !replaying && endsEffectsOnObject(source, destination))
        m_duel->GetTemporaryEffects().RemoveForObject(*this, true);
    // Planar cards follow their effect controller; everything else goes back to its owner, before
    // the reset, so the characteristics take the owner as their controller and nothing of the
    // control it had on the battlefield survives in them.
    const CCardCharacteristics* printed = GetResetSource();
    const CCardType* printedTypes = printed ? printed->GetCardType() : nullptr;
    const bool planar =
        printedTypes && (printedTypes->HasType(CARD_TYPE_PLANE) || printedTypes->HasType(CARD_TYPE_PHENOMENON));
    const bool toOwner = m_owner && !planar && isOwnersZone(destination);
    if (toOwner && m_baseController != m_owner) {
        if (undo) undo->RecordBaseController(this, m_baseController, m_owner);
        m_baseController = m_owner;
    }
    ResetCharacteristics();
    // A graveyard's card takes no controller from the reset (its controller is then its base
    // one); everywhere else of its owner's the owner controls it.
    if (toOwner) m_characteristics.ReturnControl(destination == ZONE_GRAVEYARD ? nullptr : m_owner);
    if (destination == ZONE_BATTLEFIELD) ResetArrivalState();
    if (!replaying) {
        if (destination != ZONE_BATTLEFIELD) RemoveAllCounters();
        if (destination != ZONE_STACK && !(source == ZONE_STACK && destination == ZONE_BATTLEFIELD)) ClearPaidColours();
        ObjectVector children = m_children;
        for (CObject* child : children) child->Detach();
        if (destination != ZONE_BATTLEFIELD) Detach();
    }
    if (source == ZONE_BATTLEFIELD) {
        WithdrawFromCombat(nullptr, false);
        SetDamage(0);
        ClearRegenerationShields();
        Detach();
        ClearBlocked();
        SetStatus(STATUS_TAPPED, false);
        SetStatus(STATUS_FACE_DOWN, false);
        SetStatus(STATUS_SECOND, false);
        m_status[STATUS_HELD] = false;
    }
}

void CObject::EndZoneMove(const ZoneMoveRecord& record)
{
    const bool replaying = isReplaying();
    if (record.destinationZone != ZONE_CEASED)
        fireEvent(m_duel, EVENT_ZONECHANGE_END, this, record.destinationPlayer, m_erstwhileZone, m_zone);
    if (!replaying) UpdateCeaseToExistList();
    if (record.destinationZone != ZONE_CEASED) {
        StampTime();
        m_leaveTime = 0.0f;
    }
    m_movingFrom = 0;
    m_movingTo = 0;
    if (!replaying) writeZoneRecord(false, record, m_visibility);
    if (!IsInComputerCopy() && !replaying) {
        bool graveToHand = record.sourceZone == ZONE_GRAVEYARD && record.destinationZone == ZONE_HAND;
        bool handToGrave = record.sourceZone == ZONE_HAND && record.destinationZone == ZONE_GRAVEYARD;
        if (graveToHand || handToGrave) RevealTo(VISIBLE_TO_ALL);
    }
}

// ---- the cease-to-exist list -------------------------------------------------------------------

void CObject::UpdateCeaseToExistList()
{
    if (!m_duel) return;
    if ((m_isCopy && m_zone != ZONE_BATTLEFIELD && m_zone != ZONE_STACK) ||
        (!m_isCopy && !m_isCard && m_zone != ZONE_BATTLEFIELD))
        AddToCeaseToExistList();
    if (m_isCopy && m_zone == ZONE_STACK) RemoveFromCeaseToExistList();
    // A token parked out of the game is listed when it is parked; taken again for a new token,
    // it must not cease to exist on the battlefield it has just reached.
    if (!m_isCopy && !m_isCard && m_zone == ZONE_BATTLEFIELD) RemoveFromCeaseToExistList();
}

void CObject::AddToCeaseToExistList()
{
    if (m_duel) ZoneStateOf(*m_duel).GetCeaseToExistList().push_back(this);
}

void CObject::RemoveFromCeaseToExistList()
{
    // Every listing goes: an object parked twice is listed twice.
    if (!m_duel) return;
    ObjectVector& list = ZoneStateOf(*m_duel).GetCeaseToExistList();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// ---- the operations ----------------------------------------------------------------------------

void CObject::PutOntoBattlefield(CPlayer* player)
{
    MoveToZone(ZONE_BATTLEFIELD, player, -1, 0, false);
    if (player && player != m_baseController) {
        if (m_duel && !isReplaying()) m_duel->GetUndoBuffer().RecordBaseController(this, m_baseController, player);
        m_baseController = player;
        m_characteristics.SetController(player);
    }
}

void CObject::EnterBattlefield(CPlayer* player)
{
    if (m_characteristics.GetCounter(comesIntoPlayTapped()) > 0) m_status[STATUS_TAPPED] = true;
    PutOntoBattlefield(player);
}

void CObject::PutOntoBattlefieldTapped(CPlayer* player)
{
    m_status[STATUS_TAPPED] = true;
    PutOntoBattlefield(player);
}

void CObject::PutInHand()
{
    MoveToZone(ZONE_HAND, m_owner, -1, 0, false);
    if (m_duel && m_duel->IsMainDuel()) m_duel->GetServices().shell->PlaySound(14, 1.0f);
}

void CObject::ReturnToOwnersHand() { MoveToZone(ZONE_HAND, m_owner, -1, 0, false); }

void CObject::PutInLibrary(CPlayer* player, int32_t position)
{
    MoveToZone(ZONE_LIBRARY, player ? player : m_owner, position, 0, false);
}

void CObject::PutInPlaneDeck(int32_t position) { MoveToZone(ZONE_PLANE_DECK, m_owner, position, 0, false); }

void CObject::PutInGraveyard() { MoveToZone(ZONE_GRAVEYARD, m_owner, -1, 0, false); }

void CObject::Exile() { acceptAndMove(ZONE_EXILE, m_owner, -1, 0, false, true); }

void CObject::ExileFaceDown()
{
    SetStatus(STATUS_FACE_DOWN, true);
    Exile();
}

void CObject::CeaseToExist()
{
    if (!m_isCard && m_duel && m_duel->IsMainDuel()) m_duel->GetServices().shell->PlaySound(31, 1.0f);
    MoveToZone(ZONE_CEASED, m_owner, -1, 0, false);
    // Stamped whether or not the move was let happen.
    const float clock = m_duel ? m_duel->GetServices().shell->GameClockSeconds() : 0.0f;
    m_leaveTime = clock > 0.0f ? clock : 0.0f;
}

void CObject::Destroy(CPlayer* player, bool allowRegeneration)
{
    if (m_zone != ZONE_BATTLEFIELD || m_characteristics.GetCounter(CHARACTERISTIC_INDESTRUCTIBLE) > 0) return;
    if (allowRegeneration && m_regenerationShields > 0 &&
        m_characteristics.GetCounter(cantBeRegenerated()) <= 0) {
        Regenerate();
        return;
    }
    if (considerEvent(m_duel, EVENT_DESTROYED, this, nullptr, m_zone, ZONE_GRAVEYARD)) return;
    PutInGraveyard();
    fireEvent(m_duel, EVENT_DESTROYED, this, player, ZONE_BATTLEFIELD, ZONE_GRAVEYARD);
}

void CObject::Discard()
{
    if (m_zone != ZONE_HAND) return;
    if (considerEvent(m_duel, EVENT_DISCARD, this, m_owner, ZONE_HAND, ZONE_GRAVEYARD)) return;
    if (m_duel && m_duel->IsMainDuel()) m_duel->GetServices().shell->PlaySound(25, 1.0f);
    PutInGraveyard();
    fireEvent(m_duel, EVENT_DISCARD, this, m_owner, ZONE_HAND, ZONE_GRAVEYARD);
}

bool CObject::Sacrifice(CPlayer* player)
{
    if (player && player != GetController()) return false;
    if (player && player->GetCharacteristics().GetBool(PLAYER_NO_CREATURE_SACRIFICE) && HasCardType(CARD_TYPE_CREATURE)) return false;
    if (m_zone != ZONE_BATTLEFIELD) return false;
    if (considerEvent(m_duel, EVENT_SACRIFICE, this, player, m_zone, ZONE_GRAVEYARD)) return false;
    MoveToZone(ZONE_GRAVEYARD, m_owner, -1, MOVE_SACRIFICE, false);
    fireEvent(m_duel, EVENT_SACRIFICE, this, player, ZONE_BATTLEFIELD, ZONE_GRAVEYARD);
    return true;
}

// ---- replay halves -----------------------------------------------------------------------------

void CObject::MoveToZoneForReplay(ZoneNumber fromZone, ZoneNumber toZone, CPlayer* toPlayer, int32_t position,
                                  int32_t formerIndex)
{
    if (m_noCardSpec || m_zoneMovePending) return;
    if (toZone == 0) toZone = ZONE_CEASED;
    if (!m_owner && toZone >= ZONE_EXILE && toZone <= ZONE_HAND) return;
    ZoneMoveRecord record = buildRecord(toZone, toPlayer, position, 0);
    record.sourceZone = fromZone;
    record.formerIndex = formerIndex;
    m_zoneMovePending = true;
    BeginZoneMove(record);
    LeaveZone(record);
}

void CObject::ReplayZoneChangeRecord(ZoneNumber fromZone, ZoneNumber toZone, CPlayer* toPlayer, int32_t position,
                                     int32_t formerIndex)
{
    if (m_noCardSpec) return;
    if (toZone == 0) toZone = ZONE_CEASED;
    ZoneMoveRecord record = buildRecord(toZone, toPlayer, position, 0);
    record.sourceZone = fromZone;
    record.formerIndex = formerIndex;
    ArriveInZone(record);
    EndZoneMove(record);
}

} // namespace VOR
