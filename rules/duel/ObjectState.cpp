// The changes of an object's state other than its zone: status flags with tapping, untapping and
// holding, summoning sickness, reveal masks and requests, control, the parent link, the filter
// mark and the counter-type scores.
#include "rules/duel/Object.h"

#include <algorithm>

#include "rules/cards/CardTypeSets.h"
#include "rules/duel/DataChest.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Player.h"
#include "rules/duel/Team.h"
#include "rules/duel/TurnStructure.h"
#include "rules/duel/UndoBuffer.h"
#include "rules/duel/ZoneContainers.h"

namespace VOR {

namespace {

// Game sound events of the shell.
constexpr int32_t SOUND_UNTAP = 2;
constexpr int32_t SOUND_TAP = 3;

// The counter types whose score is fixed; every other type scores by its registry row.
constexpr int32_t SCORE_PLUS_ONE_PLUS_ONE = 10;
// The gaps only set an order: a +1/+1 counter (10) outranks +1/+0 (9), which outranks +0/+1 (8).
// The sign matters too, as GetBestOrWorstCounterType picks its candidates by it.
constexpr int32_t SCORE_PLUS_ONE_PLUS_ZERO = 9;
constexpr int32_t SCORE_PLUS_ZERO_PLUS_ONE = 8;
constexpr int32_t SCORE_MINUS_ONE_MINUS_ONE = -10;

} // namespace

// The player an effect has put in control comes first, the owner otherwise. The result is null
// when there is neither, so callers test it.
CPlayer* CObject::GetActingPlayer() const
{
    // A duel object's characteristics name only the duel's players (see GetController): the
    // cast is a plain one, as this runs for each object a script or a search asks of.
    if (ICharacteristicsPlayer* effect = m_characteristics.GetEffectController()) return static_cast<CPlayer*>(effect);
    return m_owner;
}

bool CObject::GetStatus(int32_t flag) const
{
    return flag >= 0 && flag < STATUS_COUNT && m_status[static_cast<size_t>(flag)];
}

// Returning early on an unchanged value means each undo record stands for a real flip. That is why
// the record needs only the new value: the old one is its opposite.
void CObject::SetStatus(int32_t flag, bool value)
{
    if (flag < 0 || flag >= STATUS_COUNT || m_status[static_cast<size_t>(flag)] == value) return;
    m_status[static_cast<size_t>(flag)] = value;
    if ((flag == STATUS_TAPPED || flag == STATUS_HELD) && m_duel) {
        // Forward play adds the weight for a tap or a hold; rolling a tap back takes it off, and
        // neither an untap nor the roll-back of one moves the score.
        const bool undoing = m_duel->GetUndoBuffer().IsReplayingBackwards();
        // The main duel's weight is used even when this object belongs to another duel; the
        // object's own duel serves only when there is no main one.
        const CDuel* main = CDuel::MainDuel();
        const float weight = (main ? main : m_duel)->GetTapWeight();
        CPlayer* player = GetActingPlayer();
        // With a weight of 0.5, setting the flag in forward play adds 0.5 and clearing it during a
        // roll-back takes 0.5 off; the other two pairings have value equal to undoing and are
        // skipped. Tapped and held each count, so an object that gains both adds 1.0.
        if (value != undoing && weight != 0.0f && player) player->AddTappedPermanentsScore(undoing ? -weight : weight);
    }
    m_characteristics.MarkChanged();
    if (m_duel && !isReplaying()) m_duel->GetUndoBuffer().RecordObjectFlag(this, flag, value);
}

void CObject::Tap()
{
    if (IsTapped()) return;
    const DuelEvent event = DuelEvent::Of(EVENT_BECAME_TAPPED, this);
    // Consider runs before anything changes, so a refused tap leaves no flag, score, record or
    // sound behind. Fire comes after the flag is set, and its handlers find the object tapped.
    if (m_duel && m_duel->Events().Consider(*m_duel, event)) return;
    SetStatus(STATUS_TAPPED, true);
    if (!m_duel) return;
    if (m_duel->IsMainDuel()) m_duel->GetServices().shell->PlaySound(SOUND_TAP, 1.0f);
    m_duel->Events().Fire(*m_duel, event);
}

// The result tells whether the object is untapped afterwards: true also when it was untapped
// already, false only when an event handler refused.
bool CObject::Untap()
{
    if (!IsTapped()) return true;
    const DuelEvent event = DuelEvent::Of(EVENT_BECAME_UNTAPPED, this);
    if (m_duel && m_duel->Events().Consider(*m_duel, event)) return false;
    SetStatus(STATUS_TAPPED, false);
    if (!m_duel) return true;
    if (m_duel->IsMainDuel()) m_duel->GetServices().shell->PlaySound(SOUND_UNTAP, 1.0f);
    m_duel->Events().Fire(*m_duel, event);
    return true;
}

void CObject::TapAndHold()
{
    Tap();
    // Runs whatever became of the tap, so an object that was already tapped, or whose tap was
    // refused, is still asked to hold.
    Hold();
}

void CObject::ClearSummoningSickness()
{
    if (!m_summoningSick || isReplaying()) return;
    if (m_duel) m_duel->GetUndoBuffer().RecordSummoningSickness(this, true, false);
    m_summoningSick = false;
}

void CObject::MarkSummoningSick()
{
    if (m_summoningSick || isReplaying()) return;
    if (m_duel) m_duel->GetUndoBuffer().RecordSummoningSickness(this, false, true);
    m_summoningSick = true;
}

// Unlike the two methods above, this one has no replay test, so it can change the flag while
// history is being replayed.
void CObject::SetSummoningSick(bool sick)
{
    if (sick == m_summoningSick) return;
    if (m_duel) m_duel->GetUndoBuffer().RecordSummoningSickness(this, m_summoningSick, sick);
    m_summoningSick = sick;
}

void CObject::ResetArrivalState()
{
    if (!isReplaying()) {
        MarkSummoningSick();
        m_characteristics.RememberController();
    }
    SetDamage(0);
}

void CObject::MarkForFilter()
{
    // Marking copies the duel's current mark. Once the duel's mark takes another value, the older
    // marks stop matching without a pass over the objects to clear them.
    if (m_duel) m_filterMark = m_duel->GetFilterMark();
}

bool CObject::IsMarkedForFilter() const { return m_duel && m_filterMark == m_duel->GetFilterMark(); }

void CObject::StampTime()
{
    const float clock = m_duel ? m_duel->GetServices().shell->GameClockSeconds() : 0.0f;
    m_arrivalTime = clock > 0.0f ? clock : 0.0f;
}

// Push(5, true) then Push(7, true) gives event 7, previous 5, depth 2. The first pop brings back 5
// at depth 1, the second reaches depth 0 and clears everything. With deeper false the current
// event is replaced without adding a level, so no extra pop is due.
void CObject::PushEffectEvent(int32_t eventId, bool deeper)
{
    if (m_effectEvent == 0) m_effectEventDepth = 0;
    m_previousEffectEvent = m_effectEvent;
    m_effectEvent = eventId;
    if (deeper) ++m_effectEventDepth;
}

void CObject::PopEffectEvent()
{
    m_effectEvent = m_previousEffectEvent;
    if (--m_effectEventDepth <= 0) {
        m_effectEvent = 0;
        m_previousEffectEvent = 0;
        m_effectEventDepth = 0;
    }
}

bool CObject::IsReferencedByDataChest()
{
    if (!m_duel) return false;
    const int32_t counter = ZoneStateOf(*m_duel).GetZoneChangeCounter();
    // The chests are searched once per value of the zone-change counter and the answer is kept
    // until it moves. A chest altered while the counter stands still does not refresh the answer.
    if (counter != m_chestReferenceCounter) {
        m_referencedByChest = m_duel->GetLoggedChests().AnyHoldsObject(this, true) ||
                              m_duel->GetScratchChests().AnyHoldsObject(this, true);
        m_chestReferenceCounter = counter;
    }
    return m_referencedByChest;
}

// ---- reveal and visibility ------------------------------------------------------------------------

namespace {

// A team's bit of the revealed-to mask; 0 for a team beyond the mask's 16 bits.
uint16_t teamBit(const CTeam& team)
{
    const int32_t index = team.GetIndex();
    // Team 3 gets 1 << 3 = 8. For a team outside the range, the 0 makes IsRevealedTo answer false
    // and SetRevealedTo leave the mask as it is.
    return index >= 0 && index < 16 ? static_cast<uint16_t>(1u << index) : 0;
}

} // namespace

bool CObject::IsEnchanted() const
{
    return std::any_of(m_children.begin(), m_children.end(), [](const CObject* child) {
        const CSubType* subtypes = child ? child->GetCharacteristics().GetSubType() : nullptr;
        return subtypes && subtypes->HasType(SUBTYPE_AURA);
    });
}

bool CObject::IsRevealedTo(const CTeam* team) const
{
    // Without a team the question becomes whether anyone at all sees the object.
    if (!team) return m_visibility != 0;
    return (m_visibility & teamBit(*team)) != 0;
}

void CObject::SetRevealedTo(const CTeam* team, bool on, bool quiet)
{
    uint16_t mask = 0;
    // With mask 0101, turning team 1 on gives 0111 and turning team 2 off gives 0001; the other
    // teams' bits stay. A null team sets or clears the whole mask.
    if (team) mask = on ? static_cast<uint16_t>(m_visibility | teamBit(*team)) : static_cast<uint16_t>(m_visibility & ~teamBit(*team));
    else mask = on ? VISIBLE_TO_ALL : 0;
    if (mask == m_visibility) return;
    if (m_duel && !quiet && !isReplaying()) m_duel->GetUndoBuffer().RecordRevealMask(this, m_visibility, mask);
    m_visibility = mask;
}

void CObject::SetVisibility(int32_t fromZone, int32_t toZone, bool quiet)
{
    CPlayer* player = GetActingPlayer();
    if (!player) return;
    const bool copy = IsInComputerCopy();
    if (!copy) RevealTo(VISIBLE_TO_ALL);
    const CTeam* team = player->GetTeam();
    if (!team) return;
    if (m_duel && !copy && !quiet) m_duel->GetServices().presentation->QueueRevealedCard(this);
    // A local human's own team sees the card where it goes; only a card moved within a library
    // needs the request to be shown at all.
    if (team->HasLocalHuman() && !(fromZone == ZONE_LIBRARY && toZone == ZONE_LIBRARY)) return;
    // A computer copy gets this far too: its request is filled in, but its mask is not opened and
    // the presentation hears nothing.
    m_revealRequest.pending = true;
    m_revealRequest.fromZone = fromZone;
    m_revealRequest.toZone = toZone;
    if (m_duel && !copy) m_duel->GetServices().presentation->RecordPlayedCard(this, nullptr, 1);
}

void CObject::Reveal()
{
    CPlayer* player = GetActingPlayer();
    if (!player) return;
    const bool copy = IsInComputerCopy();
    if (!copy) RevealTo(VISIBLE_TO_ALL);
    const CTeam* team = player->GetTeam();
    if (!team) return;
    if (m_duel && !copy) m_duel->GetServices().presentation->QueueRevealedCard(this);
    if (team->HasLocalHuman()) return;
    // Only the pending mark is set here; the request's zones keep whatever they held before.
    m_revealRequest.pending = true;
    if (m_duel && !copy) m_duel->GetServices().presentation->RecordPlayedCard(this, nullptr, 1);
}

bool CObject::IsVisibleTo(const CPlayer* player) const
{
    if (!IsFaceDown() || !player) return true;
    if (m_characteristics.MayLookAt(player)) return true;
    // Elsewhere a face-down card is hidden even from its owner, unless MayLookAt allowed it above.
    // On the battlefield and the stack the acting player's whole team may see it.
    if (m_zone != ZONE_BATTLEFIELD && m_zone != ZONE_STACK) return false;
    const CPlayer* acting = GetActingPlayer();
    return acting && acting->GetTeam() && acting->GetTeam() == player->GetTeam();
}

// ---- control ---------------------------------------------------------------------------------------

void CObject::ChangeController(CPlayer* controller)
{
    if (!controller || controller->IsOutOfTheGame()) return;
    if (m_zone != ZONE_BATTLEFIELD && m_zone != ZONE_STACK && m_zone != ZONE_PLANE_DECK && m_zone != ZONE_ACTIVE_PLANES)
        return;
    // Handlers are asked only when the new controller differs from the remembered one and no
    // effect controls the object. In the other cases, and during a replay, control passes without
    // a question.
    if (controller != m_characteristics.GetRememberedController() && m_characteristics.HasNoEffectController() && m_duel &&
        !isReplaying() && m_duel->Events().Consider(*m_duel, DuelEvent::Of(EVENT_CONTROLLER_CHANGED, this, controller)))
        return;
    m_characteristics.SetController(controller);
}

void CObject::SetBaseController(CPlayer* player)
{
    if (!player) return;
    if (player != m_baseController) {
        if (m_duel && !isReplaying()) m_duel->GetUndoBuffer().RecordBaseController(this, m_baseController, player);
        m_baseController = player;
        m_characteristics.SetController(player);
    }
    // Also reached when the base controller already is this player, so the call still asks for
    // control then.
    ChangeController(player);
}

void CObject::RestoreOwnership(CPlayer* player, bool quiet)
{
    // Ownership itself has no record kind: the base controller's record carries the change.
    if (m_duel && !quiet && !isReplaying() && m_baseController != player)
        m_duel->GetUndoBuffer().RecordBaseController(this, m_baseController, player);
    m_owner = player;
    m_baseController = player;
}

// ---- parent link -----------------------------------------------------------------------------------

namespace {

bool hasSubtype(const CObject& object, int32_t subtype)
{
    const CSubType* subtypes = object.GetCharacteristics().GetSubType();
    return subtypes && subtypes->HasType(subtype);
}

DuelEvent attachEvent(int32_t kind, CObject* object, CObject* parentObject, CPlayer* parentPlayer)
{
    // Both flags are set although SetParent passes only one parent, so a handler has to test which
    // of the two pointers is filled.
    DuelEvent event = DuelEvent::Of(kind, object);
    event.flags |= DUEL_EVENT_SECOND_OBJECT | DUEL_EVENT_SECOND_PLAYER;
    event.secondObject = parentObject;
    event.secondPlayer = parentPlayer;
    return event;
}

} // namespace

// Moves the object from its old parent to a new one, or to none when both are null. The old link
// is undone first, then the new one is considered and made, and a single undo record spans the
// whole change. If both parents are given, the object wins. With quiet set, nothing is recorded or
// fired, but handlers are still asked and can still refuse.
void CObject::SetParent(CObject* parentObject, CPlayer* parentPlayer, int32_t kind, int32_t step, int32_t turn,
                        bool quiet)
{
    // Naming the present parent again changes nothing, so the kind, step and turn of the link
    // stay. Two nulls pass this test, which is what lets a detach through.
    if ((parentObject && parentObject == m_parentObject) || (parentPlayer && parentPlayer == m_parentPlayer)) return;
    if (parentObject == this) return;
    // Taken before any field is cleared: the steps below overwrite the old link, and the record
    // needs it.
    const CUndoBuffer::ParentLink before{m_parentObject, m_parentPlayer, m_parentKind, m_attachStep, m_attachTurn};
    const bool replaying = isReplaying();
    const bool record = m_duel && !quiet && !replaying;
    // The parent's child list is not touched here, and the given step and turn are not stored.
    if (!m_spec) {
        // A last-known-information copy keeps the link it was given and tells nobody.
        m_parentObject = parentObject;
        m_parentPlayer = parentObject ? nullptr : parentPlayer;
        m_parentKind = kind;
        if (record)
            m_duel->GetUndoBuffer().RecordParenthoodChanged(this, before, {m_parentObject, m_parentPlayer, kind, m_attachStep, m_attachTurn});
        return;
    }
    if (parentObject) parentPlayer = nullptr;
    const bool events = m_duel && !replaying;
    if (CObject* old = m_parentObject) {
        const bool fromCreature = m_parentKind == PARENT_ATTACHED;
        const DuelEvent event = DuelEvent::Of(EVENT_UNATTACHED_FROM_CREATURE, this);
        // Nothing has changed yet, so a refusal here keeps the old link whole and cancels the new
        // one as well.
        if (fromCreature && events && m_duel->Events().Consider(*m_duel, event)) return;
        RemoveObjectFromVector(old->m_children, this);
        m_parentObject = nullptr;
        m_parentKind = PARENT_NONE;
        // Fired once the child list and the back pointer both agree that the object is detached.
        // Leaving a player parent raises no such event.
        if (fromCreature && events && !quiet) m_duel->Events().Fire(*m_duel, event);
    }
    if (CPlayer* old = m_parentPlayer) {
        RemoveObjectFromVector(old->GetChildren(), this);
        m_parentPlayer = nullptr;
        m_parentKind = PARENT_NONE;
    }
    if (parentObject || parentPlayer) {
        const bool equipment = hasSubtype(*this, SUBTYPE_EQUIPMENT);
        const bool aura = hasSubtype(*this, SUBTYPE_AURA);
        const bool refused =
            events && ((equipment && m_duel->Events().Consider(
                                         *m_duel, attachEvent(EVENT_EQUIPMENT_ATTACHED, this, parentObject, parentPlayer))) ||
                       (aura && m_duel->Events().Consider(
                                    *m_duel, attachEvent(EVENT_AURA_ATTACHED, this, parentObject, parentPlayer))));
        if (refused) {
            // The object stays detached from its old parent; the record lets a roll-back put it
            // back there.
            if (record && (before.object || before.player))
                m_duel->GetUndoBuffer().RecordParenthoodChanged(this, before, {nullptr, nullptr, PARENT_NONE, m_attachStep, m_attachTurn});
            return;
        }
        InsertObjectUnique(parentObject ? parentObject->m_children : parentPlayer->GetChildren(), this, 0);
        m_parentObject = parentObject;
        m_parentPlayer = parentPlayer;
        m_parentKind = kind;
        // Only an attached object takes a fresh stamp; a nailed one keeps the stamp it had.
        if (kind == PARENT_ATTACHED && m_duel && !replaying) m_zoneChangeStamp = ZoneStateOf(*m_duel).TakeZoneChangeStamp();
        if (events && !quiet) {
            if (equipment) m_duel->Events().Fire(*m_duel, attachEvent(EVENT_EQUIPMENT_ATTACHED, this, parentObject, parentPlayer));
            if (aura) m_duel->Events().Fire(*m_duel, attachEvent(EVENT_AURA_ATTACHED, this, parentObject, parentPlayer));
        }
    }
    // Written on a detach too, so the stamps then tell when the object came off.
    m_attachStep = step;
    m_attachTurn = turn;
    if (record)
        m_duel->GetUndoBuffer().RecordParenthoodChanged(this, before, {m_parentObject, m_parentPlayer, m_parentKind, step, turn});
}

namespace {

void currentStamps(const CDuel* duel, int32_t& step, int32_t& turn)
{
    step = duel ? static_cast<int32_t>(duel->GetTurnStructure().GetStep()) : 0;
    turn = duel ? duel->GetTurnStructure().GetTurnNumber() : 0;
}

} // namespace

void CObject::DetachFromParent()
{
    // Without this test SetParent would restamp an object that has no parent and record a change
    // that did not happen.
    if (m_parentKind == PARENT_NONE && !m_parentObject && !m_parentPlayer) return;
    int32_t step = 0, turn = 0;
    currentStamps(m_duel, step, turn);
    SetParent(nullptr, nullptr, PARENT_NONE, step, turn, false);
}

void CObject::AttachToPlayerParent(CPlayer* player)
{
    int32_t step = 0, turn = 0;
    currentStamps(m_duel, step, turn);
    SetParent(nullptr, player, PARENT_ATTACHED, step, turn, false);
}

// A null parent only detaches the object, since SetParent stores the kind only with a new parent.
void CObject::AttachToObject(CObject* parent, int32_t kind)
{
    int32_t step = 0, turn = 0;
    currentStamps(m_duel, step, turn);
    SetParent(parent, nullptr, kind, step, turn, false);
}

void CObject::AttachIfAttachable(CObject* parent)
{
    if (hasSubtype(*this, SUBTYPE_AURA) || hasSubtype(*this, SUBTYPE_EQUIPMENT) || hasSubtype(*this, SUBTYPE_FORTIFICATION))
        AttachToObject(parent, PARENT_ATTACHED);
}

void CObject::NailTo(CObject* parent)
{
    // A nailed link, unlike an attached one, ends without the unattached event.
    if (parent) AttachToObject(parent, PARENT_NAILED);
    else DetachFromParent();
}

// ---- counter-type scores -----------------------------------------------------------------------

int32_t CObject::GetCounterTypeScore(int32_t type) const
{
    // A score of 0 takes the type out of the choice in GetBestOrWorstCounterType; types the
    // registry does not know get it too.
    if (!m_duel) return 0;
    const CCounterTypeRegistry& types = m_duel->GetCounterTypes();
    const uint32_t id = static_cast<uint32_t>(type);
    if (id == types.PlusOnePlusOne()) return SCORE_PLUS_ONE_PLUS_ONE;
    if (id == types.PlusOnePlusZero()) return SCORE_PLUS_ONE_PLUS_ZERO;
    if (id == types.PlusZeroPlusOne()) return SCORE_PLUS_ZERO_PLUS_ONE;
    if (id == types.MinusOneMinusOne()) return SCORE_MINUS_ONE_MINUS_ONE;
    const CounterTypeEntry* entry = types.Find(id);
    return entry ? entry->value : 0;
}

// Best looks for the highest positive score, worst for the lowest negative one. One +1/+1 counter
// (10) beats three +0/+1 counters (8), as the number of counters does not weigh. With only -1/-1
// counters, best finds nothing: the result is false and type stays untouched.
bool CObject::GetBestOrWorstCounterType(bool best, int32_t& type) const
{
    bool found = false;
    int32_t chosenScore = 0;
    for (const auto& [counterType, count] : m_counters) {
        if (count <= 0) continue;
        const int32_t score = GetCounterTypeScore(counterType);
        if (score == 0 || (best ? score < 0 : score > 0)) continue;
        // The comparison includes equality, so of two types with the same score the one met first
        // stays chosen.
        if (found && (best ? score <= chosenScore : score >= chosenScore)) continue;
        found = true;
        chosenScore = score;
        type = counterType;
    }
    return found;
}

} // namespace VOR
