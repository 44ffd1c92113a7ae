/*
 * Copies the parts of a duel that undo records leave out into a snapshot, and puts them back into
 * a duel. FillSnapshot turns pointers into ids and seats and notes the undo record count;
 * ApplySnapshot takes a duel back to that count, then looks the ids up among that duel's own
 * objects. It only ever goes back, so a copy must already have replayed at least that many
 * records. The resolving entry, prompt, combat state and difficulties are recorded but not written
 * into the duel here.
 */
#include "ai/WorkSnapshot.h"

#include "rules/duel/Combat.h"
#include "rules/duel/Damage.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/Query.h"
#include "rules/duel/Stack.h"
#include "rules/duel/StateBasedActions.h"
#include "rules/duel/TargetQuery.h"
#include "rules/duel/UndoBuffer.h"

#include <algorithm>
#include <utility>

namespace AI {

// Written by hand because the atomic member rules out the implicit copy; the copy constructor goes
// through it too. A field added to the class must be added here, or copies silently lack it. Only
// streamReset is atomic, so the source must not be written to while it is copied.
CAIWorkSnapshot& CAIWorkSnapshot::operator=(const CAIWorkSnapshot& other)
{
    if (this == &other) return *this;
    duel = other.duel;
    undoPosition = other.undoPosition;
    streamReset.store(other.streamReset.load());
    streamOffset = other.streamOffset;
    streamRecordsRead = other.streamRecordsRead;
    lowestApplied = other.lowestApplied;
    resolvingEntryId = other.resolvingEntryId;
    resolvingListIds = other.resolvingListIds;
    decisionQueues = other.decisionQueues;
    pendingDamage = other.pendingDamage;
    pendingPrompt = other.pendingPrompt;
    promptWords = other.promptWords;
    handedOver = other.handedOver;
    combatState = other.combatState;
    difficultyRow = other.difficultyRow;
    difficulty = other.difficulty;
    teamDifficulty = other.teamDifficulty;
    return *this;
}

// ---- filling and applying --------------------------------------------------------------------------

namespace {

int32_t idOf(const VOR::CObject* object) { return object ? static_cast<int32_t>(object->GetId()) : -1; }

} // namespace

void NotePendingPrompt(CAIWorkSnapshot& snapshot, const VOR::CDuel& duel)
{
    // Cleared first, so a reused snapshot does not keep a prompt that has since closed.
    snapshot.pendingPrompt = false;
    snapshot.promptWords = {};
    for (const VOR::CPlayer* player : duel.GetPlayers()) {
        const VOR::CPlayerQuerySlots& slots = player->GetQuerySlots();
        if (!slots.HasOpenQuery()) continue;
        // The order of this array defines the kind number: 0 for pump, 1 for target, up to 5 for
        // mana. If several are open the lowest wins, and 6 means that none of these slots holds
        // the open query.
        const VOR::CQueryBase* const open[] = {slots.GetPumpQuery(), slots.GetTargetQuery(),
                                               slots.GetChooseItemQuery(), slots.GetColourQuery(),
                                               slots.GetMessageBoxQuery(), slots.GetManaQuery()};
        int32_t kind = 0;
        while (kind < 6 && !open[kind]) ++kind;
        snapshot.pendingPrompt = true;
        snapshot.promptWords[0] = player->GetSeatIndex();
        snapshot.promptWords[1] = kind;
        // Only the first player in the duel's order with an open query is noted.
        return;
    }
}

void FillSnapshot(CAIWorkSnapshot& snapshot, VOR::CDuel& duel)
{
    snapshot.duel = &duel;
    const VOR::CStack& stack = duel.GetStack();
    snapshot.resolvingEntryId = stack.GetResolvingId();
    snapshot.resolvingListIds.clear();
    if (snapshot.resolvingEntryId != -1) {
        for (const VOR::ResolvingAbility& ability : stack.GetResolvingAbilities())
            snapshot.resolvingListIds.push_back(ability.done ? 1 : 0);
    }
    // Every slot is written, with an empty queue and false for a seat without a player, so nothing
    // from an earlier fill remains.
    for (size_t seat = 0; seat < CAIWorkSnapshot::PLAYER_SLOTS; ++seat) {
        const VOR::CPlayer* player = duel.GetPlayerByIndex(static_cast<int32_t>(seat));
        snapshot.decisionQueues[seat] = player ? player->ExportDecisionQueue() : std::vector<VOR::DecisionCopy>{};
        snapshot.handedOver[seat] = player && player->IsHandedOver();
    }
    snapshot.pendingDamage.clear();
    for (const VOR::DamageEntry& entry : duel.GetStateBasedActions().GetQueuedDamage()) {
        CAIWorkSnapshot::PendingDamage damage;
        damage.sourceId = idOf(entry.source);
        damage.receiverObjectId = idOf(entry.receivingObject);
        damage.receiverPlayer = entry.receivingPlayer ? entry.receivingPlayer->GetSeatIndex() : -1;
        damage.amount = entry.amount;
        damage.flags = entry.flags;
        snapshot.pendingDamage.push_back(damage);
    }
    NotePendingPrompt(snapshot, duel);
    snapshot.combatState = duel.GetCombat().GetState();
    snapshot.difficultyRow = duel.GetDifficultyRow();
    snapshot.difficulty = duel.GetDifficulty();
    // The loop below indexes the snapshot's array by the duel's slot count, so the two sizes must
    // agree.
    static_assert(CAIWorkSnapshot::TEAM_SLOTS == VOR::CDuel::TEAM_DIFFICULTY_SLOTS);
    for (int32_t team = 0; team < VOR::CDuel::TEAM_DIFFICULTY_SLOTS; ++team)
        snapshot.teamDifficulty[size_t(team)] = duel.GetTeamDifficulty(team);
    snapshot.undoPosition = duel.GetUndoBuffer().GetRecordCount();
}

void ApplySnapshot(const CAIWorkSnapshot& snapshot, VOR::CDuel& duel)
{
    VOR::CUndoBuffer& undo = duel.GetUndoBuffer();
    // A snapshot at 120 takes a duel with 150 records back to 120, while a duel with 100 is left
    // where it is. This comes first so that the lookups below search the duel as it stands at that
    // position.
    if (snapshot.undoPosition >= 0 && snapshot.undoPosition < undo.GetRecordCount()) {
        duel.UndoToPosition(snapshot.undoPosition);
        // Changes a mutable field of a const snapshot, so two threads must not apply the same
        // snapshot object at once.
        snapshot.lowestApplied = std::min(snapshot.lowestApplied, snapshot.undoPosition);
    }
    for (size_t seat = 0; seat < CAIWorkSnapshot::PLAYER_SLOTS; ++seat) {
        VOR::CPlayer* player = duel.GetPlayerByIndex(static_cast<int32_t>(seat));
        if (!player) continue;
        if (!player->IsOutOfTheGame()) player->CopyDecisionQueue(snapshot.decisionQueues[seat]);
    }
    VOR::DamageList damage;
    for (const CAIWorkSnapshot::PendingDamage& pending : snapshot.pendingDamage) {
        VOR::DamageEntry entry;
        entry.amount = pending.amount;
        // An id of -1 gives a null source, and the entry is still kept; only a receiver is
        // required.
        entry.source = pending.sourceId != -1 ? duel.FindObjectByKey(pending.sourceId) : nullptr;
        entry.receivingObject = pending.receiverObjectId != -1 ? duel.FindObjectByKey(pending.receiverObjectId) : nullptr;
        entry.receivingPlayer = pending.receiverPlayer != -1 ? duel.GetPlayerByIndex(pending.receiverPlayer) : nullptr;
        entry.flags = pending.flags;
        // Damage whose receiver this duel does not have cannot be dealt here.
        if (entry.receivingObject || entry.receivingPlayer) damage.push_back(entry);
    }
    // Replaces the list even when the new one is empty, which drops damage the duel had queued
    // before.
    duel.GetStateBasedActions().ReplaceQueuedDamage(std::move(damage));
}

// Brings the duel to the snapshot's position, then moves waiting triggers to the stack and removes
// the resolving mark and the decisions. The queues are emptied last because ApplySnapshot has just
// filled them. Damage it queued is not emptied here.
void ClearSideState(const CAIWorkSnapshot& snapshot, VOR::CDuel& duel)
{
    ApplySnapshot(snapshot, duel);
    if (duel.Events().HasPendingTriggers(duel)) duel.Events().PutPendingTriggersOnStack(duel);
    if (duel.GetStack().IsResolving()) duel.GetStack().SetResolvingId(-1, nullptr);
    for (VOR::CPlayer* player : duel.GetPlayers())
        if (!player->IsOutOfTheGame()) player->CopyDecisionQueue({});
}

} // namespace AI
