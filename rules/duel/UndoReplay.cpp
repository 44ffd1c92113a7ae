// Moving through the duel's history: undoing and redoing one record by its kind, rewinding,
// stepping back (into combat from its start), truncating and resuming.
#include "rules/duel/UndoBuffer.h"

#include "rules/duel/Combat.h"
#include "rules/duel/DataChest.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/QueryPool.h"
#include "rules/duel/Stack.h"
#include "rules/duel/StateBasedActions.h"
#include "rules/duel/Team.h"
#include "rules/duel/TemporaryEffect.h"
#include "rules/duel/TriggerStore.h"
#include "rules/duel/TurnStructure.h"
#include "rules/duel/ZoneContainers.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace VOR {

namespace {

// A timestamp of 0 was never taken: the object gets the duel's next one.
int32_t stampOrNext(CDuel& duel, int32_t stamp)
{
    return stamp != 0 ? stamp : ZoneStateOf(duel).TakeZoneChangeStamp();
}

std::vector<CObject*> orderOf(const CUndoRecord& record, bool old)
{
    std::vector<CObject*> order;
    if (!record.extra || !record.owner) return order;
    const int32_t count = std::clamp(record.extra->count, 0, UndoExtraBlock::MAX_CARDS);
    const std::array<int32_t, UndoExtraBlock::MAX_CARDS>& keys = old ? record.extra->oldOrder : record.extra->newOrder;
    order.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        if (keys[static_cast<size_t>(i)] == UNDO_NONE) continue;
        if (CObject* object = record.owner->FindObjectByKey(keys[static_cast<size_t>(i)])) order.push_back(object);
    }
    return order;
}

void applyHandReveal(CPlayer* viewer, CPlayer* owner, bool reveal, bool computerCopy)
{
    if (!owner) return;
    if (reveal) {
        const CTeam* team = viewer ? viewer->GetTeam() : nullptr;
        const uint16_t bits = team ? static_cast<uint16_t>(1u << (team->GetIndex() & 15)) : CObject::VISIBLE_TO_ALL;
        for (CObject* card : owner->GetHand()) card->SetVisibility(static_cast<uint16_t>(card->GetVisibility() | bits));
        return;
    }
    const bool sameTeam = viewer && viewer->GetTeam() == owner->GetTeam();
    if (computerCopy && !sameTeam) return;
    for (CObject* card : owner->GetHand()) card->SetVisibility(0);
}

} // namespace

// ---- one record ------------------------------------------------------------------------------------

void CUndoBuffer::Undo(CUndoRecord& record)
{
    apply(record, false);
    // A record read from a stream may carry any number; the lowest one stays where it is.
    if (m_duel) m_duel->SetActionCount(record.actionNumber == INT32_MIN ? INT32_MIN : record.actionNumber - 1);
}

void CUndoBuffer::Redo(CUndoRecord& record)
{
    apply(record, true);
    if (m_duel) m_duel->SetActionCount(record.actionNumber);
}

// A zone move is applied whole at its END record: undone, the object is back in its old zone
// before the records written while it settled (damage cleared, counters removed, flags reset)
// are undone there; redone, those records have been redone in the old zone first and the move
// settles it as it did then.
void CUndoBuffer::applyZoneEnd(CUndoRecord& record, bool forward)
{
    CObject* object = record.ObjectAt(12);
    if (!object || !m_duel) return;
    const ZoneNumber fromZone = static_cast<ZoneNumber>(record.Int(16));
    const ZoneNumber toZone = static_cast<ZoneNumber>(record.Int(24));
    const int32_t positionA = record.Int(32);
    const int32_t positionB = record.Int(36);
    CStack& stack = m_duel->GetStack();
    if (forward) {
        CPlayer* toPlayer = record.PlayerAt(28);
        object->MoveToZoneForReplay(fromZone, toZone, toPlayer, positionB, positionA);
        object->ReplayZoneChangeRecord(fromZone, toZone, toPlayer, positionB, positionA);
        object->SetZoneChangeStamp(stampOrNext(*m_duel, record.Int(48)));
        // A spell that left the stack takes its entry with it; no record says so.
        if (fromZone == ZONE_STACK && object->GetZone() != ZONE_STACK) {
            if (CStackEntry* entry = stack.FindSpellEntry(object)) stack.DropEntry(entry->GetId());
        }
        return;
    }
    CPlayer* fromPlayer = record.PlayerAt(20);
    object->MoveToZoneForReplay(toZone, fromZone, fromPlayer, positionA, positionB);
    object->ReplayZoneChangeRecord(toZone, fromZone, fromPlayer, positionA, positionB);
    object->SetZoneChangeStamp(stampOrNext(*m_duel, record.Int(44)));
    if (toZone == ZONE_STACK && object->GetZone() != ZONE_STACK) {
        if (CStackEntry* entry = stack.FindSpellEntry(object)) stack.DropEntry(entry->GetId());
    }
    // A spell that resolved or was countered comes back with the entry it was pushed with.
    if (fromZone == ZONE_STACK && object->GetZone() == ZONE_STACK && !stack.FindSpellEntry(object)) {
        const CUndoRecord* push = FindLastRecord(UNDO_STACK_PUSH, record.SubjectId(), record.index);
        if (push && push->Int(16) == UNDO_NONE)
            stack.RestoreEntry(STACK_ENTRY_SPELL, push->Int(28), object, nullptr, nullptr, DataChestRef());
    }
}

void CUndoBuffer::applyStackEntry(CUndoRecord& record, bool push)
{
    CObject* object = record.ObjectAt(12);
    if (!object || !m_duel) return;
    CStack& stack = m_duel->GetStack();
    const int32_t id = record.Int(28);
    if (!push) {
        stack.DropEntry(id);
        return;
    }
    if (record.Int(16) == UNDO_NONE) {
        // A spell: its entry only while the object is on the stack.
        if (object->GetZone() == ZONE_STACK)
            stack.RestoreEntry(STACK_ENTRY_SPELL, id, object, nullptr, nullptr, DataChestRef());
        return;
    }
    IStackAbility* ability = record.AbilityAt(16);
    if (!ability) return;
    const int32_t chestId = record.Int(20);
    CDataChest* chest = chestId >= 0 ? m_duel->GetLoggedChests().GetAt(chestId, CHEST_TAG_OBJECT) : nullptr;
    stack.RestoreEntry(STACK_ENTRY_ABILITY, id, object, record.PlayerAt(24), ability, DataChestRef::Adopt(chest));
}

// Only a push counts an activation: removing the entry again (kind 11) leaves the tally alone.
void CUndoBuffer::applyActivationTally(const CUndoRecord& record, bool forward)
{
    CObject* object = record.ObjectAt(12);
    const IStackAbility* ability = record.AbilityAt(16);
    const int32_t key = ability ? ability->GetActivationTallyKey() : -1;
    if (!object || key < 0) return;
    if (forward) object->NoteActivation(key);
    else object->SetActivationCount(key, object->CountActivations(key) - 1);
}

void CUndoBuffer::apply(CUndoRecord& record, bool forward)
{
    if (!m_duel) return;
    CDuel& duel = *m_duel;
    CTurnStructure& turn = duel.GetTurnStructure();
    const int32_t oldValue = record.Int(16);
    const int32_t newValue = record.Int(20);
    const int32_t value = forward ? newValue : oldValue;
    switch (record.kind) {
    case UNDO_STEP_CHANGE: turn.EnterStep(static_cast<TurnStep>(value)); break;
    case UNDO_TURN_BEGIN:
        if (forward) {
            if (CTeam* team = record.TeamAt(24)) turn.BeginTurn(team, oldValue + 1, false, record.Int(32));
        } else if (CTeam* team = record.TeamAt(20)) {
            turn.BeginTurn(team, oldValue, true, record.Int(28));
        }
        // A replayed turn start hands nothing over itself: the plane deck goes back to (or on to)
        // the holder the record names.
        if (CPlayer* holder = record.PlayerAt(forward ? 40 : 36)) duel.SetPlanarController(holder);
        break;
    case UNDO_ZONE_CHANGE_BEGIN:
        if (CObject* object = record.ObjectAt(12))
            object->SetVisibility(static_cast<uint16_t>(forward ? record.HighHalf(56) : record.LowHalf(56)));
        break;
    case UNDO_ZONE_CHANGE_END: applyZoneEnd(record, forward); break;
    case UNDO_OBJECT_FLAG:
        if (CObject* object = record.ObjectAt(12)) object->SetStatus(oldValue, forward ? newValue != 0 : newValue == 0);
        break;
    case UNDO_STACK_PUSH:
        applyStackEntry(record, forward);
        applyActivationTally(record, forward);
        break;
    case UNDO_STACK_REMOVE: applyStackEntry(record, !forward); break;
    case UNDO_ACTIVATION_TALLY_CLEARED:
        if (CObject* object = record.ObjectAt(12)) object->SetActivationCount(oldValue, forward ? 0 : newValue);
        break;
    case UNDO_LIBRARY_ORDER:
        if (CPlayer* player = record.PlayerAt(12)) player->RestoreLibraryOrder(orderOf(record, !forward));
        break;
    case UNDO_PLANE_DECK_ORDER:
        if (record.PlayerAt(12)) duel.RestorePlaneDeckOrder(orderOf(record, !forward));
        break;
    case UNDO_LIFE_TOTAL:
        if (CPlayer* player = record.PlayerAt(12)) player->SetLifeTotalDirect(value);
        break;
    case UNDO_PLAYER_OUT:
        if (CPlayer* player = record.PlayerAt(12)) player->SetOutOfTheGame(forward);
        break;
    case UNDO_TEAM_LIFE_TOTAL:
        if (CTeam* team = record.TeamAt(12)) team->RestoreSharedLife(value);
        break;
    case UNDO_TEAM_WON:
        if (CTeam* team = record.TeamAt(12)) {
            if (forward) team->MarkWon();
            else team->ClearWon();
        }
        break;
    case UNDO_TEAM_ELIMINATED:
        if (CTeam* team = record.TeamAt(12)) {
            if (forward) team->Eliminate();
            else team->ClearEliminated();
        }
        break;
    case UNDO_OBJECT_DAMAGE:
        if (CObject* object = record.ObjectAt(12)) object->SetDamage(value);
        break;
    case UNDO_COUNTERS:
        if (CObject* object = record.ObjectAt(12)) object->ReplayCounters(oldValue, forward ? newValue : -newValue);
        break;
    case UNDO_COMBAT_STATE:
        duel.GetCombat().SetState(static_cast<CombatState>(value));
        // The players' declaring states follow the combat's: the active team declares again at 1
        // (the others never declare attackers, and one left declaring would hold the step for
        // good), none at 0.
        for (CPlayer* player : duel.GetPlayers()) {
            if (value == COMBAT_STATE_DECLARING_ATTACKERS)
                player->SetDeclarationMode(turn.IsOnActiveTeam(player) ? COMBAT_STATE_DECLARING_ATTACKERS : COMBAT_STATE_NONE);
            else if (value == COMBAT_STATE_NONE && (player->GetDeclarationMode() == COMBAT_STATE_DECLARING_ATTACKERS ||
                                                    player->GetDeclarationMode() == COMBAT_STATE_DECLARING_BLOCKERS))
                player->SetDeclarationMode(COMBAT_STATE_NONE);
        }
        break;
    case UNDO_ATTACK_DECLARED:
    case UNDO_ATTACK_WITHDRAWN:
        if (CObject* object = record.ObjectAt(12)) {
            if ((record.kind == UNDO_ATTACK_DECLARED) == forward) {
                if (oldValue == 1) object->DeclareAttackOnStarwarden(record.ObjectAt(20));
                else object->DeclareAttackOnPlayer(record.PlayerAt(20), true);
            } else {
                object->WithdrawFromCombat(nullptr, false);
            }
        }
        break;
    case UNDO_BLOCK_DECLARED:
    case UNDO_BLOCK_WITHDRAWN:
        if (CObject* object = record.ObjectAt(12)) {
            CObject* attacker = record.ObjectAt(20);
            if ((record.kind == UNDO_BLOCK_DECLARED) == forward) object->DeclareBlocker(attacker, true);
            else if (attacker) object->WithdrawFromCombat(attacker, false);
        }
        break;
    case UNDO_FIRST_STRIKE_FLAG:
        if (CObject* object = record.ObjectAt(12)) object->SetFirstStrikeDamageFlag(value != 0);
        break;
    case UNDO_ATTACK_COUNT:
        if (CObject* object = record.ObjectAt(12)) object->SetAttackCount(value);
        break;
    case UNDO_BLOCKED_FLAG:
        if (CObject* object = record.ObjectAt(12)) {
            if (value != 0) object->MarkBlocked();
            else object->ClearBlocked();
        }
        break;
    case UNDO_COMBAT_ORDER:
        // A transposition is its own inverse.
        if (CObject* object = record.ObjectAt(12)) object->TransposeCombatOrder(oldValue, newValue);
        break;
    case UNDO_COMBAT_SUBSTEP:
        turn.SetCombatDamageState(value, forward ? record.Int(28) : record.Int(24));
        break;
    case UNDO_PLAY_SCORE:
        if (CPlayer* player = record.PlayerAt(12)) player->SetPlayScore(forward ? record.Float(20) : record.Float(16));
        break;
    case UNDO_CHEST_VALUE:
    case UNDO_CHEST_ATTACHMENT:
    case UNDO_CHEST_COMPARTMENT_FLAGS:
    case UNDO_CHEST_COMPARTMENT_ASSIGNMENT: CDataChest::ApplyRecord(duel, record, !forward); break;
    case UNDO_CHEST_ACQUIRED:
    case UNDO_CHEST_RELEASED: {
        const bool take = (record.kind == UNDO_CHEST_ACQUIRED) == forward;
        if (CObject* object = record.ObjectAt(12)) {
            if (take) object->AcquireDataChest(record.Int(16));
            else object->ReleaseDataChest();
        } else if (record.Int(12) == 0) {
            if (take) duel.GetLoggedChests().TakeRecordedReference(record.Int(16));
            else duel.GetLoggedChests().DropRecordedReference(record.Int(16));
        }
        break;
    }
    case UNDO_KEYED_CHEST_ADDED:
    case UNDO_KEYED_CHEST_REMOVED:
        if (CObject* object = record.ObjectAt(12)) {
            if ((record.kind == UNDO_KEYED_CHEST_ADDED) == forward) object->SetKeyedChest(oldValue, newValue);
            else object->RemoveKeyedChest(newValue);
        }
        break;
    case UNDO_TRIGGER_REGISTERED:
    case UNDO_TRIGGER_UNREGISTERED: duel.GetTriggerStore().ApplyRecord(duel, record, !forward); break;
    case UNDO_TEMPORARY_EFFECT_ADD:
    case UNDO_TEMPORARY_EFFECT_REMOVE: duel.GetTemporaryEffects().ApplyRecord(record, !forward); break;
    case UNDO_TOKEN_CREATED:
        // Undo only, and only where the token is real: a copy's token goes with its zone moves.
        if (!forward && duel.IsMainDuel()) {
            if (CObject* token = duel.FindObjectByKey(oldValue); token && token->GetZone() != ZONE_CEASED) {
                const ZoneNumber from = static_cast<ZoneNumber>(token->GetZone());
                token->MoveToZoneForReplay(from, ZONE_CEASED, token->GetOwner(), -1, 0);
                token->ReplayZoneChangeRecord(from, ZONE_CEASED, token->GetOwner(), -1, 0);
            }
            // The record goes when the history is cut here: the token's next use writes it again.
            if (CObject* token = duel.FindObjectByKey(oldValue)) duel.MarkTokenForRecreation(token->GetSpec(), oldValue);
        }
        break;
    case UNDO_OBJECT_PARENT:
        if (CObject* object = record.ObjectAt(12)) {
            const int32_t link = forward ? 28 : 16;
            const int32_t stamps = forward ? 48 : 40;
            object->SetParent(record.ObjectAt(link), record.PlayerAt(link + 4), record.Int(link + 8), record.Int(stamps),
                              record.Int(stamps + 4), true);
        }
        break;
    case UNDO_REGENERATION_SHIELDS:
        if (CObject* object = record.ObjectAt(12)) object->SetRegenerationShields(value);
        break;
    case UNDO_SUMMONING_SICKNESS:
        if (CObject* object = record.ObjectAt(12)) object->SetSummoningSick(value != 0);
        break;
    case UNDO_BASE_CONTROLLER:
        if (CObject* object = record.ObjectAt(12)) {
            CPlayer* player = record.PlayerAt(forward ? 20 : 16);
            // Ownership has no record: a parked token taken for a player (or given up) has its
            // owner carried by the base controller's record.
            const bool tokenUse = object->IsToken() && (!record.PlayerAt(16) || !record.PlayerAt(20));
            // Plane cards handed on from a player who lost change owner with their controller.
            const bool planeCard = object->HasCardType(CARD_TYPE_PLANE) || object->HasCardType(CARD_TYPE_PHENOMENON);
            object->SetBaseControllerPlayer(player);
            if (tokenUse || (planeCard && player)) object->SetOwner(player);
        }
        break;
    case UNDO_CONTROLLER:
        if (CObject* object = record.ObjectAt(12)) {
            CPlayer* controller = record.PlayerAt(forward ? 20 : 16);
            if (controller && controller != object->GetController())
                object->GetCharacteristics().SetController(controller);
        }
        break;
    case UNDO_EXTRA_PHASE_ADDED:
        if (forward) turn.PushExtraPhase(newValue);
        else turn.PopExtraPhase();
        break;
    case UNDO_EXTRA_PHASE_TAKEN:
        if (forward) turn.PopExtraPhase();
        else turn.PushExtraPhase(newValue);
        break;
    case UNDO_EXTRA_TURN_ADDED:
    case UNDO_EXTRA_TURN_TAKEN: {
        const bool add = (record.kind == UNDO_EXTRA_TURN_ADDED) == forward;
        if (add) {
            if (CTeam* team = record.TeamAt(12)) turn.AddExtraTurn(team, oldValue);
        } else {
            CTeam* team = nullptr;
            int32_t id = 0;
            turn.PopExtraTurn(team, id);
        }
        break;
    }
    case UNDO_PLANAR_DIE_ROLLS:
        if (CPlayer* player = record.PlayerAt(12)) {
            player->SetPlanarDieRollCount(value);
            // A turn's reset ends at 0 rolls and no result; a roll ends at its outcome.
            if (!forward) player->SetLastPlanarDieRoll(record.Int(24));
            else player->SetLastPlanarDieRoll(newValue == 0 ? -1 : record.Int(28));
        }
        break;
    case UNDO_TURN_ORDER_REVERSED: turn.ToggleTurnOrder(); break;
    case UNDO_POISON_COUNTERS:
        if (CPlayer* player = record.PlayerAt(12)) player->SetPoisonCountersDirect(value);
        break;
    case UNDO_LANDS_PLAYED:
        if (CPlayer* player = record.PlayerAt(12)) player->SetLandsPlayed(value);
        break;
    case UNDO_TEAM_POISON_COUNTERS:
        if (CTeam* team = record.TeamAt(12)) team->RestoreSharedPoison(value);
        break;
    case UNDO_DUEL_SLOT_USED:
        if (oldValue >= 0 && oldValue < CObjectSlotPool::SLOTS) {
            // Redone among the departure's records, before the move itself, the object still is
            // as it was where it left: the slot takes the snapshot play took. This fills a
            // search copy's slots and gives back one taken again since. Older records name
            // only the slot.
            CObject* source = record.ObjectAt(20);
            if (forward && source && record.Int(24) > 0)
                duel.GetObjectSlots().ReplayUse(oldValue, *source, record.Int(24), static_cast<uint32_t>(record.Int(28)));
            duel.GetObjectSlots().SetFlagByte(oldValue, forward);
        }
        break;
    case UNDO_REVEAL_MASK:
        if (CObject* object = record.ObjectAt(12))
            object->SetVisibility(static_cast<uint16_t>(forward ? record.HighHalf(16) : record.LowHalf(16)));
        break;
    case UNDO_HAND_REVEALED:
    case UNDO_HAND_HIDDEN: {
        const bool reveal = (record.kind == UNDO_HAND_REVEALED) == forward;
        applyHandReveal(record.PlayerAt(12), record.PlayerAt(16), reveal, !duel.IsMainDuel());
        break;
    }
    case UNDO_EXTRA_TURN_RETURN: turn.SetExtraTurnReturnTeam(record.TeamAt(forward ? 20 : 16)); break;
    case UNDO_COMBAT_SETUP:
        if (forward) {
            duel.GetStateBasedActions().ReevaluateContinuousEffects();
            duel.GetCombat().Update();
        }
        break;
    default:
        // Markers (start of play, settled actions, phase begins, spells cast, damage dealt, the
        // reserved and voided kinds) change nothing either way.
        break;
    }
}

void CUndoBuffer::StepForward()
{
    if (m_position >= GetRecordCount()) return;
    Redo(m_records[static_cast<size_t>(m_position)]);
    ++m_position;
}

void CUndoBuffer::StepBack()
{
    if (m_position <= 0) return;
    --m_position;
    m_undoing = true;
    Undo(m_records[static_cast<size_t>(m_position)]);
    m_undoing = false;
}

// ---- moving ------------------------------------------------------------------------------------------

// The end of a walk, known for its length and put back as it was after (walks run within walks).
struct WalkBound {
    CUndoBuffer& buffer;
    int32_t target;
    bool stopsAtCombatStart;
    WalkBound(CUndoBuffer& walked, int32_t end, bool stops = false)
        : buffer(walked), target(walked.m_walkTarget), stopsAtCombatStart(walked.m_walkStopsAtCombatStart)
    {
        buffer.m_walkTarget = end;
        buffer.m_walkStopsAtCombatStart = stops;
    }
    ~WalkBound()
    {
        buffer.m_walkTarget = target;
        buffer.m_walkStopsAtCombatStart = stopsAtCombatStart;
    }
    WalkBound(const WalkBound&) = delete;
    WalkBound& operator=(const WalkBound&) = delete;
};

bool CUndoBuffer::StepIsPassedOver() const
{
    if (m_walkTarget < 0 || m_deferEffects <= 0) return false;
    const int32_t count = GetRecordCount();
    if (m_undoing) {
        // The record applied is at m_position; the walk undoes those below it down to its target.
        for (int32_t i = m_position - 1; i >= m_walkTarget && i >= 0 && i < count; --i) {
            const CUndoRecord& record = m_records[static_cast<size_t>(i)];
            if (record.kind == UNDO_DUEL_START || record.kind == UNDO_TURN_BEGIN) return false;
            if (record.kind == UNDO_STEP_CHANGE) return !(m_walkStopsAtCombatStart && record.Int(20) == STEP_BEGIN_COMBAT);
        }
        return false;
    }
    // The record applied is at m_position; the walk redoes those above it up to its target.
    for (int32_t i = m_position + 1; i < m_walkTarget && i < count; ++i) {
        const CUndoRecord& record = m_records[static_cast<size_t>(i)];
        if (record.kind == UNDO_TURN_BEGIN) return false;
        if (record.kind == UNDO_STEP_CHANGE) return true;
    }
    return false;
}

bool CUndoBuffer::IsDuelIdle()
{
    if (!m_duel) return false;
    CDuel& duel = *m_duel;
    if (duel.GetQueryPool().HasPendingQueries()) return false;
    if (duel.Events().HasPendingTriggers(duel) && duel.GetTurnStructure().GetStep() != STEP_UNTAP) return false;
    if (duel.IsBusyCounting()) return false;
    // A queued entry holds a decision only while it has its source; an emptied one waits for the
    // player's update to drop it and keeps no one from moving the history.
    for (const CPlayer* player : duel.GetPlayers())
        if (player->GetFrontSource()) return false;
    // (A network game moves its history only in game, which is what its run level says.)
    if (!duel.GetServices().shell->IsDuelInProgress()) return false;
    m_replaying = true;
    return true;
}

void CUndoBuffer::beginWalk()
{
    if (m_deferEffects++ > 0) return;
    m_effectsDeferred = false;
    m_lastWalkPass = 0;
}

void CUndoBuffer::endWalk()
{
    if (m_deferEffects > 0 && --m_deferEffects > 0) return;
    const bool pass = m_effectsDeferred;
    m_effectsDeferred = false;
    if (!pass || !m_duel) return;
    CStateBasedActions& stateBased = m_duel->GetStateBasedActions();
    const uint64_t before = stateBased.GetPassCount();
    stateBased.ReevaluateContinuousEffects();
    if (stateBased.GetPassCount() != before) m_lastWalkPass = stateBased.GetPassCount();
}

bool CUndoBuffer::RewindTo(int32_t position)
{
    if (position < 0 || m_position <= position || !IsDuelIdle()) return false;
    m_backwards = true;
    beginWalk();
    {
        const WalkBound bound(*this, position);
        while (m_position > position) StepBack();
    }
    endWalk();
    m_backwards = false;
    TruncateAt(m_position);
    SetPositionToEnd();
    return true;
}

void CUndoBuffer::MoveToIndex(int32_t index)
{
    if (!m_duel) return;
    const int32_t target = std::min(std::max(index, 0), GetRecordCount());
    beginWalk();
    if (target > m_position) {
        if (IsDuelIdle()) {
            m_backwards = false;
            const WalkBound bound(*this, target);
            while (m_position < target) StepForward();
        }
    } else if (target < m_position) {
        StepBackTo(target, true);
    }
    endWalk();
    m_duel->ProcessIdle();
}

void CUndoBuffer::StepBackTo(int32_t target, bool recheck, bool stopAtCombatStart)
{
    if (!IsDuelIdle()) return;
    m_backwards = true;
    {
        const WalkBound bound(*this, std::max(target, 0), stopAtCombatStart);
        while (m_position > 0 && m_position > target) {
            const CUndoRecord& before = m_records[static_cast<size_t>(m_position - 1)];
            // A replay never undoes the start of play.
            if (before.kind == UNDO_DUEL_START) break;
            if (stopAtCombatStart && before.kind == UNDO_STEP_CHANGE && before.Int(20) == STEP_BEGIN_COMBAT) break;
            StepBack();
        }
    }
    if (recheck && m_duel && m_duel->GetTurnStructure().GetPhase() == PHASE_COMBAT) {
        // Combat is entered only through its own records: back to its start, then forward again.
        const int32_t remembered = m_position;
        StepBackTo(0, false, true);
        if (IsDuelIdle()) {
            m_backwards = false;
            const WalkBound bound(*this, remembered);
            while (m_position < remembered && m_position < GetRecordCount()) StepForward();
        }
        m_backwards = true;
    }
}

void CUndoBuffer::TruncateAt(int32_t position)
{
    if (position < 0) position = 0;
    if (position >= GetRecordCount()) return;
    if (m_duel && m_duel->IsMainDuel()) m_duel->NoteHistoryTruncated();
    for (size_t i = static_cast<size_t>(position); i < m_records.size(); ++i) {
        FreeExtraBlock(m_records[i].extra);
        m_records[i].extra = nullptr;
    }
    m_records.erase(m_records.begin() + position, m_records.end());
    if (m_position > position) m_position = position;
    if (m_startOfPlay > position) m_startOfPlay = position;
}

void CUndoBuffer::DropRedoTail()
{
    TruncateAt(m_position);
    SetPositionToEnd();
}

void CUndoBuffer::ReplayToEnd()
{
    m_backwards = false;
    while (m_position < GetRecordCount()) StepForward();
}

void CUndoBuffer::Resume(bool processIdle)
{
    if (!m_duel) return;
    CDuel& duel = *m_duel;
    if (processIdle) {
        m_replaying = true;
        ReplayToEnd();
        duel.ProcessIdle();
    }
    m_replaying = false;
    m_backwards = false;
    CTurnStructure& turn = duel.GetTurnStructure();
    const int32_t step = turn.GetStep();
    const int32_t combatState = duel.GetCombat().GetState();
    const bool reopen = duel.IsMainDuel() && !duel.IsAIDecisionTaken() &&
                        (step == STEP_UPKEEP || (step == STEP_DECLARE_ATTACKERS && combatState != 1) ||
                         (step == STEP_DECLARE_BLOCKERS && combatState != 2));
    if (reopen) {
        turn.OpenInterruptWindow();
    } else {
        if (duel.IsMainDuel()) duel.GetServices().shell->StopGameSounds();
        turn.CloseWindow();
    }
    turn.RestartInterruptWindow();
    duel.CountAction();
    duel.GetStateBasedActions().ClearLists();
    if (processIdle) {
        duel.ProcessIdle();
        duel.RestartAI();
    }
}

// Used where the duel has already cancelled what was pending (a player's cancelled decision, the
// duel's own roll-back): no idle checks, and the turn is not re-entered.
void CUndoBuffer::RollBackTo(int32_t position)
{
    if (position < 0 || position >= GetRecordCount()) return;
    const bool wasReplaying = m_replaying;
    m_replaying = true;
    m_backwards = true;
    if (m_position > GetRecordCount()) m_position = GetRecordCount();
    beginWalk();
    if (m_position < position) {
        m_backwards = false;
        while (m_position < position) StepForward();
    }
    m_backwards = true;
    while (m_position > position) StepBack();
    endWalk();
    m_backwards = false;
    m_replaying = wasReplaying;
    TruncateAt(position);
    SetPositionToEnd();
}

} // namespace VOR
