// The stack: pushing and ids, the response windows, the three resolution stages and taking
// entries off.
#include "rules/duel/Stack.h"

#include "rules/cards/CardCharacteristics.h"
#include "rules/cards/CardSpec.h"
#include "rules/cards/CardTypeSets.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/Query.h"
#include "rules/duel/QueryPool.h"
#include "rules/duel/StateBasedActions.h"
#include "rules/duel/Team.h"
#include "rules/duel/TurnStructure.h"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace VOR {

namespace {

// Records name a chest by its index in the logged pool; other chests are not history.
int32_t chestIndex(const CDataChest* chest) { return chest && chest->IsLogged() ? chest->GetPoolIndex() : -1; }

// An object without a card type set answers false, so runSpell without spell rules sends it to the
// graveyard.
bool isPermanentCard(const CObject& object)
{
    const CCardType* types = object.GetCharacteristics().GetCardType();
    return types && types->IsPermanent();
}

bool isTriggeredOrActivated(const IStackAbility* ability)
{
    if (!ability) return false;
    const int32_t kind = ability->GetAbilityKind();
    return kind == ABILITY_TRIGGERED || kind == ABILITY_ACTIVATED;
}

// An entry's events name its object and source player; an event without an entry names none.
DuelEvent entryEvent(int32_t kind, const CStackEntry* entry)
{
    return entry ? DuelEvent::Of(kind, entry->GetObject(), entry->GetSourcePlayer()) : DuelEvent::Of(kind);
}

// Computer seats and remote computer slots answer their own optional questions.
bool isComputerDriven(const CPlayer* player) { return player && player->DecidesUnasked(); }

} // namespace

// ---- CStackEntry -----------------------------------------------------------------------------------

CStackEntry::CStackEntry(CDuel* duel, int32_t kind, CObject* object, CPlayer* player, IStackAbility* ability,
                         DataChestRef chest)
    : m_duel(duel), m_kind(kind), m_object(object), m_player(player), m_ability(ability), m_chest(kind == STACK_ENTRY_SPELL ? DataChestRef() : std::move(chest))
{
}

// A player given at the push wins. PushSpell stores none, so a spell's source is its controller at
// the time of the call and follows a change of control.
CPlayer* CStackEntry::GetSourcePlayer() const
{
    if (m_player) return m_player;
    if ((m_kind == STACK_ENTRY_SPELL || m_kind == STACK_ENTRY_ABILITY) && m_object) return m_object->GetController();
    return nullptr;
}

// A spell's chest belongs to its object, so the entry sees a chest that the object swaps later.
// The constructor drops a chest passed in for a spell.
CDataChest* CStackEntry::GetDataChest() const
{
    if (m_kind == STACK_ENTRY_SPELL) return m_object ? m_object->GetDataChest() : nullptr;
    return m_chest.get();
}

bool CStackEntry::SetDataChest(DataChestRef chest)
{
    if (m_kind != STACK_ENTRY_ABILITY) return false;
    m_chest = std::move(chest);
    return true;
}

// Two sources: the entry's own mark, which restartWindow clears, and the ability's standing
// answer, which no restart affects.
bool CStackEntry::IsWindowSkipped() const
{
    return m_skipWindow || (m_ability && m_ability->HasNoWindow());
}

// True only when this very call sets the mark. An entry already marked returns false without
// running the ability's test again.
bool CStackEntry::CheckWindowSkip()
{
    if (m_kind != STACK_ENTRY_ABILITY || !m_ability || m_skipWindow) return false;
    if (!m_ability->TestWindowSkip(m_object, GetDataChest(), GetSourcePlayer())) return false;
    m_skipWindow = true;
    return true;
}

// Resets the waiting only; the resolution stage and the resolving mark stay as they are.
void CStackEntry::restartWindow()
{
    m_timer = 0.0f;
    m_windowRanOut = false;
    m_skipWindow = false;
}

void CStackEntry::CancelResponse()
{
    restartWindow();
    ClearResolvingMark();
}

void CStackEntry::ClearResolvingMark()
{
    m_beingResolved = false;
    // The stack's id is cleared only if it names this entry; otherwise another entry's resolution
    // would lose its place.
    if (m_duel && m_duel->GetStack().m_resolvingId == m_id) m_duel->GetStack().m_resolvingId = -1;
}

float CStackEntry::GetTimerFraction() const
{
    const float duration = m_duel ? m_duel->GetStack().GetCurrentWindowDuration() : 0.0f;
    // A window of no length has run out at once (and never divides by zero).
    if (!(duration > 0.0f)) return 1.0f;
    // Capped at 1: a timer of 1.5 in a window of 3 gives 0.5, and a timer of 4 gives 1.
    return std::min(1.0f, m_timer / duration);
}

void CStackEntry::SetTimerFraction(float fraction)
{
    const float duration = m_duel ? m_duel->GetStack().GetCurrentWindowDuration() : 0.0f;
    // The reverse of GetTimerFraction, except for a window of no length: the timer becomes 0 there
    // while the fraction still reads 1.
    m_timer = fraction * std::max(0.0f, duration);
}

// The ability kind and the exclusion are tested on b alone, so the order of the arguments matters.
// Group 0 means no group: two different abilities of one player match if both have group 5, but
// with group 0 the object and the ability must be the same.
bool CStackEntry::IsSameRepeat(const CStackEntry* a, const CStackEntry* b)
{
    if (!a || !b || b->m_kind != STACK_ENTRY_ABILITY) return false;
    const IStackAbility* ability = b->m_ability;
    if (!ability || ability->GetAbilityKind() != ABILITY_TRIGGERED || ability->IsExcludedFromRepeats()) return false;
    if (a->GetSourcePlayer() != b->GetSourcePlayer()) return false;
    const int32_t group = ability->GetRepeatGroup();
    if (group != 0 && a->m_ability && a->m_ability->GetRepeatGroup() == group) return true;
    return a->m_object == b->m_object && a->m_ability == b->m_ability;
}

bool CStackEntry::AddEffectId(uint32_t id)
{
    // Zero marks a free place, so ids must not be 0. When the places are full the id is not kept
    // and the result is false.
    for (uint32_t& slot : m_effectIds) {
        if (slot == 0) {
            slot = id;
            return true;
        }
    }
    return false;
}

// ---- CStackIterator --------------------------------------------------------------------------------

CStackEntry* CStackIterator::Next()
{
    if (!duel) return nullptr;
    CStack& stack = duel->GetStack();
    // The position indexes the live stack from the bottom up, not a snapshot. If the entry just
    // returned is removed, the next one slides into its place and is passed over.
    if (position >= stack.GetSize()) return nullptr;
    return stack.GetEntryAt(position++);
}

// ---- CStack: basics --------------------------------------------------------------------------------

CStack::CStack(CDuel& duel) : m_duel(&duel) {}

CStack::~CStack() = default;

bool CStack::Reserve(int32_t entries)
{
    // Failure to get the memory is returned as false instead of thrown. Growing the storage moves
    // the entries, so pointers taken before are no longer good.
    if (entries <= 0) return true;
    try {
        m_entries.reserve(static_cast<size_t>(entries));
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

float CStack::GetCurrentWindowDuration() const
{
    // The combat-damage window belongs to an empty stack: entries wait the interrupt window.
    const CTurnStructure& turn = m_duel->GetTurnStructure();
    return turn.GetStep() == STEP_DRAW ? turn.GetDrawDuration() : turn.GetInterruptWindowDuration();
}

// The back of the vector is the top of the stack and index 0 the bottom. The pointer goes into the
// vector, so a push or removal can invalidate it; that is why other methods keep an entry's id
// across events and look it up again.
CStackEntry* CStack::GetTop()
{
    return m_entries.empty() ? nullptr : &m_entries.back();
}

const CStackEntry* CStack::GetTop() const
{
    return m_entries.empty() ? nullptr : &m_entries.back();
}

CStackEntry* CStack::GetEntryAt(size_t index)
{
    return index < m_entries.size() ? &m_entries[index] : nullptr;
}

// Compares addresses, so a copy of an entry is not found, even with the same id.
int32_t CStack::indexOf(const CStackEntry* entry) const
{
    if (!entry) return -1;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (&m_entries[i] == entry) return static_cast<int32_t>(i);
    }
    return -1;
}

CStackEntry* CStack::FindSpellEntry(const CObject* object)
{
    if (!object) return nullptr;
    for (CStackEntry& entry : m_entries) {
        if (entry.m_kind == STACK_ENTRY_SPELL && entry.m_object == object) return &entry;
    }
    return nullptr;
}

// Counts down from the top as pushEntry's position does: of three entries the top is -1 and the
// bottom 0 - 3 = -3. Zero means that the spell has no entry.
int32_t CStack::GetSpellDepth(const CObject* object) const
{
    if (!object) return 0;
    const int32_t size = static_cast<int32_t>(m_entries.size());
    for (int32_t i = 0; i < size; ++i) {
        const CStackEntry& entry = m_entries[static_cast<size_t>(i)];
        if (entry.m_kind == STACK_ENTRY_SPELL && entry.m_object == object) return i - size;
    }
    return 0;
}

CStackEntry* CStack::FindAbilityEntry(const CObject* object, const IStackAbility* ability, const CPlayer* player)
{
    // Searches from the top down, so of several equal entries the newest is found. A null player
    // matches any source.
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        if (it->m_kind != STACK_ENTRY_ABILITY || it->m_object != object || it->m_ability != ability) continue;
        // The entry's own player stands for the player its chest names until chests carry one.
        if (player && it->GetSourcePlayer() != player) continue;
        return &*it;
    }
    return nullptr;
}

CStackEntry* CStack::FindEntryById(int32_t id)
{
    for (CStackEntry& entry : m_entries) {
        if (entry.m_id == id) return &entry;
    }
    return nullptr;
}

bool CStack::ContainsEntryId(int32_t id) const
{
    return std::any_of(m_entries.begin(), m_entries.end(), [id](const CStackEntry& e) { return e.m_id == id; });
}

CStackEntry* CStack::GetEntryBeingResolved()
{
    // Without a resolving id no entry counts as resolving, whatever marks are left. With one, the
    // search goes by the mark and not by the id.
    if (m_resolvingId == -1) return nullptr;
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        if (it->m_beingResolved) return &*it;
    }
    return nullptr;
}

int32_t CStack::GetTopRepeatCount() const
{
    if (m_entries.empty()) return 0;
    const CStackEntry* top = &m_entries.back();
    int32_t count = 0;
    // Starts just below the top and stops at the first different entry. With three equal triggers
    // on top of another spell the result is 2, since the top itself is not counted.
    for (size_t i = m_entries.size() - 1; i-- > 0;) {
        if (!CStackEntry::IsSameRepeat(top, &m_entries[i])) break;
        ++count;
    }
    return count;
}

// True between the update in which the window ran out and the one that starts the resolution.
bool CStack::IsTopWaiting() const
{
    const CStackEntry* top = GetTop();
    return top && top->m_windowRanOut && !top->m_beingResolved;
}

std::unique_ptr<CStackIterator> CStack::CreateIterator() const
{
    auto it = std::make_unique<CStackIterator>();
    it->duel = m_duel;
    it->position = 0;
    return it;
}

CStackEntry* CStack::CancelTopResolution()
{
    CStackEntry* top = GetTop();
    if (top) {
        top->restartWindow();
        top->m_beingResolved = false;
    }
    // Cleared even when the resolving entry is not the top one, or the stack is empty. The top
    // entry's stage is kept.
    m_resolvingId = -1;
    return top;
}

void CStack::SetResolvingId(int32_t id, ResolvingAbilityList* list)
{
    // Moves the mark to the entry with this id and takes it from the others; an id that no entry
    // has leaves none marked.
    for (CStackEntry& entry : m_entries) {
        if (entry.m_beingResolved && entry.m_id != id) entry.m_beingResolved = false;
        if (entry.m_id == id) entry.m_beingResolved = true;
    }
    m_resolvingId = id;
    // The list is an output: it receives a copy of the current resolving abilities. Passing null
    // empties the stack's own list instead.
    if (list) *list = m_resolvingAbilities;
    else m_resolvingAbilities.clear();
}

void CStack::FinaliseSpellEntry(CObject* object)
{
    // An object without an entry still fires the event, which then names neither object nor
    // player.
    fire(EVENT_FINALISE_STACK_OBJECT, FindSpellEntry(object));
}

// ---- events ----------------------------------------------------------------------------------------

bool CStack::consider(int32_t kind, const CStackEntry* entry) const
{
    IDuelEvents& events = m_duel->Events();
    // True means that a handler vetoes the step. The event is built only for a kind that Reaches
    // accepts.
    return events.Reaches(kind) && events.Consider(*m_duel, entryEvent(kind, entry));
}

void CStack::fire(int32_t kind, const CStackEntry* entry) const
{
    IDuelEvents& events = m_duel->Events();
    if (events.Reaches(kind)) events.Fire(*m_duel, entryEvent(kind, entry));
}

// ---- pushing ---------------------------------------------------------------------------------------

int32_t CStack::MakeEntryId(int32_t requestedId) const
{
    // A requested id is kept if it is positive and free. With ids 3 and 7 on the stack, a request
    // for 3 gives 8; an empty stack with no request gives 1.
    if (requestedId > 0 && !ContainsEntryId(requestedId)) return requestedId;
    uint32_t largest = 0;
    for (const CStackEntry& entry : m_entries) largest = std::max(largest, static_cast<uint32_t>(entry.m_id));
    // Ids are positive 32-bit numbers: past the largest one the lowest free id is taken.
    if (largest >= 0x7FFFFFFFu) {
        // Ends because the stack is finite: among n entries at least one id from 1 to n + 1 is
        // free.
        for (int32_t id = 1;; ++id) {
            if (!ContainsEntryId(id)) return id;
        }
    }
    return static_cast<int32_t>(largest + 1);
}

bool CStack::Push(const CStackEntry& entry, int32_t position)
{
    return pushEntry(entry, position);
}

bool CStack::pushEntry(CStackEntry entry, int32_t position)
{
    // Asked before anything changes, so a veto leaves the stack as it was. The event names no
    // entry because the new one is not on the stack yet.
    if (consider(EVENT_STACK_PUSHED, nullptr)) return false;
    // The old top loses the time it has waited and gets a full window once it is on top again.
    if (CStackEntry* top = GetTop()) top->restartWindow();
    entry.m_duel = m_duel;
    if (entry.m_id <= 0 || ContainsEntryId(entry.m_id)) entry.m_id = MakeEntryId(entry.m_id);
    // A replay keeps the timer and marks that the entry came with; a live push starts it fresh.
    if (!m_duel->GetUndoBuffer().IsReplaying()) {
        CPlayer* source = entry.GetSourcePlayer();
        m_duel->GetTurnStructure().ClearMainPhasePasses(source ? source->GetTeam() : nullptr);
        entry.restartWindow();
        entry.m_beingResolved = false;
        // Ids of removed entries can be given out again, so a stale resolving id must not make the
        // new entry look as if it were already resolving.
        if (m_resolvingId == entry.m_id) m_resolvingId = -1;
    }
    if (position >= 0) position = POSITION_TOP;
    // The number of entries to stay above the new one. On a stack of three, -1 inserts at index 3,
    // the top; -2 at index 2, under the top; -9 is cut to index 0, the bottom. The 64-bit step
    // keeps the negation of the lowest 32-bit value from overflowing.
    const size_t above = static_cast<size_t>(-static_cast<int64_t>(position) - 1);
    const size_t at = m_entries.size() - std::min(above, m_entries.size());
    m_entries.insert(m_entries.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
    fire(EVENT_STACK_PUSHED, GetTop());
    return true;
}

// The entry stores no player, so its source is the object's controller. The undo records are
// written only after a successful push.
bool CStack::PushSpell(int32_t requestedId, CObject* object, int32_t position)
{
    if (!object) return false;
    CStackEntry entry(m_duel, STACK_ENTRY_SPELL, object, nullptr, nullptr, DataChestRef());
    entry.m_id = MakeEntryId(requestedId);
    const int32_t id = entry.m_id;
    if (!pushEntry(std::move(entry), position)) return false;
    CUndoBuffer& undo = m_duel->GetUndoBuffer();
    // Found by id because the entry was moved into the vector and event handlers may have changed
    // the stack since. If it is gone, the records carry no caster.
    CStackEntry* pushed = FindEntryById(id);
    CPlayer* caster = pushed ? pushed->GetSourcePlayer() : nullptr;
    undo.RecordStackPush(object, nullptr, -1, caster, id);
    undo.RecordSpellCast(caster, object, object->GetCardTypeMask(),
                         object->GetCharacteristics().GetColour().GetMask());
    return true;
}

bool CStack::PushAbility(int32_t requestedId, CPlayer* player, IStackAbility* ability, CObject* object,
                         DataChestRef chest)
{
    if (!ability) return false;
    // The chest is copied in, not moved, because its index is still needed for the undo record
    // below.
    CStackEntry entry(m_duel, STACK_ENTRY_ABILITY, object, player, ability, chest);
    entry.m_id = MakeEntryId(requestedId);
    // Only triggered and activated abilities raise this event; a veto ends the push before the
    // stack or the log is touched.
    if (isTriggeredOrActivated(ability) && consider(EVENT_ABILITY_PLAYED, &entry)) return false;
    if (ability->MergesRepeats()) {
        CStackEntry* top = GetTop();
        if (top && top->m_kind == STACK_ENTRY_ABILITY && top->m_ability == ability && top->m_object == object)
            top->m_skipWindow = true;
    }
    const int32_t id = entry.m_id;
    if (!pushEntry(std::move(entry), POSITION_TOP)) return false;
    m_duel->GetUndoBuffer().RecordStackPush(object, ability, chestIndex(chest.get()), player, id);
    restartTurnWindow();
    return true;
}

void CStack::restartTurnWindow()
{
    // The turn structure's window starts again at its full length (a copy's windows never wait).
    m_duel->GetTurnStructure().RestartWindowTimer();
}

// ---- taking entries off ----------------------------------------------------------------------------

void CStack::eraseAt(size_t index, bool count)
{
    if (index >= m_entries.size()) return;
    CStackEntry& entry = m_entries[index];
    // Removing the resolving entry must also clear the id, or the next ResolveTop would look for
    // an entry that is gone. Only an entry that carries the mark adds to the resolved count, and
    // only if the caller asks for it.
    if (entry.m_beingResolved || (m_resolvingId != -1 && entry.m_id == m_resolvingId)) {
        if (count && entry.m_beingResolved) ++m_resolvedCount;
        m_resolvingId = -1;
    }
    // Done while the reference is still good, before the erase. An open question left behind would
    // stay pending in the query pool and hold up Update.
    if (m_question.entryId == entry.m_id) closeQuestion();
    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(index));
}

int32_t CStack::RemoveEntry(const CStackEntry* entry)
{
    const int32_t index = indexOf(entry);
    if (index < 0) return -1;
    eraseAt(static_cast<size_t>(index), true);
    // The index that the entry had before it was removed, counted from the bottom.
    return index;
}

void CStack::writeRemoveRecord(const CStackEntry& entry)
{
    // Must run while the entry still has its chest. The stored player is written as it is, null
    // included, just as PushAbility records the player it was given.
    m_duel->GetUndoBuffer().RecordStackRemove(entry.m_object, entry.m_ability, chestIndex(entry.GetDataChest()),
                                              entry.m_player, entry.m_id);
}

void CStack::CounterEntry(CStackEntry* entry, int32_t reason, bool targetsFailed)
{
    (void)reason;
    // An entry that is not on this stack is ignored.
    if (indexOf(entry) < 0) return;
    if (entry->m_kind == STACK_ENTRY_SPELL) {
        CObject* spell = entry->m_object;
        // The spell leaves through its zone change; the entry goes with it. A spell without a
        // legal target left is not stopped by can't-be-countered: it simply does nothing.
        const bool countered = !spell || spell->CounterSpell(targetsFailed, ZONE_GRAVEYARD);
        // The zone change may already have taken the entry off; OnSpellLeftStack then finds
        // nothing and returns. A refused counter keeps the entry and only ends its resolving
        // state.
        if (countered) OnSpellLeftStack(spell);
        else if (CStackEntry* still = FindSpellEntry(spell)) still->ClearResolvingMark();
        return;
    }
    const int32_t id = entry->m_id;
    writeRemoveRecord(*entry);
    entry->m_chest.reset();
    if (consider(EVENT_STACK_POPPED, entry)) return;
    if (CStackEntry* still = FindEntryById(id)) RemoveEntry(still);
}

void CStack::RestoreEntry(int32_t kind, int32_t id, CObject* object, CPlayer* player, IStackAbility* ability,
                          DataChestRef chest)
{
    // An id already present is left alone, so restoring twice gives one entry. The push goes on
    // top without events, undo records or a window restart.
    if (FindEntryById(id)) return;
    CStackEntry entry(m_duel, kind, object, player, ability, std::move(chest));
    entry.m_id = id;
    m_entries.push_back(std::move(entry));
}

bool CStack::DropEntry(int32_t id)
{
    CStackEntry* entry = FindEntryById(id);
    if (!entry) return false;
    // Leaves without events or an undo record and is not counted as resolved.
    eraseAt(static_cast<size_t>(indexOf(entry)), false);
    return true;
}

void CStack::OnSpellLeftStack(CObject* object)
{
    CStackEntry* entry = FindSpellEntry(object);
    if (!entry) return;
    // Fired without asking for a veto, since the spell is already on its way out. A handler may
    // remove the entry itself, hence the second lookup.
    fire(EVENT_STACK_POPPED, entry);
    if (CStackEntry* still = FindSpellEntry(object)) RemoveEntry(still);
    if (m_entries.empty()) restartTurnWindow();
}

int32_t CStack::PopAbilityEntry(CObject* object, IStackAbility* ability, CPlayer* player)
{
    // With a null object the other two arguments are not looked at: the top goes, whatever its
    // kind. PopSpellEntry does the same.
    return popEntry(object ? FindAbilityEntry(object, ability, player) : GetTop(), object != nullptr);
}

int32_t CStack::PopSpellEntry(CObject* object)
{
    return popEntry(object ? FindSpellEntry(object) : GetTop(), object != nullptr);
}

// Takes an entry off unless STACK_POPPED is vetoed. A found entry is erased and counted; the top
// taken without an object is just dropped.
int32_t CStack::popEntry(CStackEntry* entry, bool counted)
{
    if (!entry) return -1;
    const int32_t id = entry->m_id;
    // The result is -1 for a veto just as for a missing entry. The id is saved first because
    // handlers can move or remove entries.
    if (consider(EVENT_STACK_POPPED, entry)) return -1;
    entry = FindEntryById(id);
    if (!entry) return -1;
    const int32_t index = indexOf(entry);
    eraseAt(static_cast<size_t>(index), counted);
    if (m_entries.empty()) restartTurnWindow();
    return index;
}

void CStack::FinishAbilityEntry(int32_t id)
{
    CStackEntry* entry = FindEntryById(id);
    if (!entry || entry->m_kind != STACK_ENTRY_ABILITY) return;
    // Fired while the entry is still on the stack, so handlers can find it there. The lookup
    // afterwards covers a handler that takes it off.
    fire(EVENT_ABILITY_RESOLVED, entry);
    entry = FindEntryById(id);
    if (!entry) return;
    writeRemoveRecord(*entry);
    if (consider(EVENT_STACK_POPPED, entry)) {
        // An ability that has resolved cannot stay in front: it would resolve again.
        entry = FindEntryById(id);
        if (entry) entry->ClearResolvingMark();
        return;
    }
    if (CStackEntry* still = FindEntryById(id)) RemoveEntry(still);
    if (m_entries.empty()) restartTurnWindow();
}

// ---- the response window ---------------------------------------------------------------------------

bool CStack::isNetworkClient() const
{
    const INetworkServices& network = *m_duel->GetServices().network;
    // A computer opponent's private copy does not count as a client, even during a network game.
    return m_duel->IsMainDuel() && network.IsNetworkGame() && network.FollowsHost();
}

float CStack::GetResponseProgress(const CStackEntry& entry) const
{
    const DuelServices& services = m_duel->GetServices();
    const IShellServices& shell = *services.shell;
    const bool network = services.network->IsNetworkGame();
    // The result is 0 while the entry must wait, 1 when it may resolve, and in between while a
    // main duel's window runs. The order of the tests matters: these holds come first, so they
    // stop even an entry that is already resolving.
    if (!shell.IsDuelInProgress()) return 0.0f;
    if (m_duel->IsHeldByShell()) return 0.0f;
    if (services.tutorial->IsRunning() && (services.tutorial->IsHolding() || services.tutorial->IsStackTimerPaused()))
        return 0.0f;
    if (m_duel->IsBusy(false, !entry.m_beingResolved)) return 0.0f;
    if (entry.m_beingResolved) return 1.0f;
    // A script holding the turn plays on without waiting in the response windows.
    if (services.automation->HoldsTurn()) return 1.0f;
    // Outside a network game nothing has to wait for a peer, so a skipped window resolves now.
    if (entry.m_kind == STACK_ENTRY_ABILITY && entry.IsWindowSkipped() && (!m_duel->IsMainDuel() || !network))
        return 1.0f;
    const CTurnStructure& turn = m_duel->GetTurnStructure();
    // Somebody holding the interrupt keeps the progress at 0, whatever the timer says.
    if (turn.GetInterruptHolder()) return 0.0f;
    if (m_duel->IsMainDuel()) return entry.GetTimerFraction();
    // A private copy does not count time. It goes on at the end of combat when no query is
    // pending, or else as soon as the passes hold.
    if (!m_duel->GetQueryPool().HasPendingQueries() && turn.GetStep() == STEP_END_OF_COMBAT) return 1.0f;
    return m_duel->GetTurnStructure().IsPassHolding() ? 1.0f : 0.0f;
}

void CStack::Update()
{
    const DuelServices& services = m_duel->GetServices();
    const bool main = m_duel->IsMainDuel();
    const bool network = services.network->IsNetworkGame();
    if (main && !network && m_duel->IsLocalPresentationBusy()) return;
    // The stack's own question stays pending until the stack reads it: an answered one resumes
    // the resolution instead of holding it.
    if (m_question.query && m_question.query->IsAnswered() && !m_duel->GetUndoBuffer().IsReplaying()) {
        ResolveTop();
        return;
    }
    if (m_duel->GetQueryPool().HasPendingQueries() || m_duel->GetUndoBuffer().IsReplaying()) return;
    if (main && (m_duel->GetTurnStructure().IsGameOver() || services.presentation->IsInGameMenuOpen())) return;
    CStackEntry* entry = GetEntryBeingResolved();
    if (!entry) entry = GetTop();
    if (!entry) return;
    // Tested before this frame's time is added, while a new window still reads exactly 0. The flag
    // keeps the sound from starting again until the window is over.
    if (main && !m_countdownSound && GetResponseProgress(*entry) == 0.0f &&
        !services.shell->IsLoadingThreadRunning()) {
        m_countdownSound = true;
        services.shell->PlaySound(COUNTDOWN_SOUND, 1.0f);
    }
    // A negative frame time counts as 0, so a window cannot run backwards.
    entry->m_timer += std::max(0.0f, services.shell->FrameSeconds());
    // A client resolves the entry where the host did, and only then, whatever its own window says.
    if (isNetworkClient()) {
        if (m_duel->IsBusy(false, !entry->m_beingResolved) || !services.network->MayLeavePoint(*m_duel)) return;
        entry->SetTimerFraction(1.0f);
        m_countdownSound = false;
        ResolveTop();
        return;
    }
    if (GetResponseProgress(*entry) < 1.0f) return;
    // A skipped window or a script holding the turn gives progress 1 before the timer is full;
    // this makes the displayed fraction agree.
    entry->SetTimerFraction(1.0f);
    if (main) m_countdownSound = false;
    if (main && !entry->m_windowRanOut) {
        // The window ran out on this update; the entry resolves on the next one, so every seat
        // sees the full window before anything changes.
        entry->m_windowRanOut = true;
        return;
    }
    // A client that follows the host has returned above, so the leaving point is noted by the side
    // that decides, and before anything resolves.
    if (main && network) services.network->NoteLeavingPoint(*m_duel);
    ResolveTop();
}

// ---- resolution ------------------------------------------------------------------------------------

void CStack::beginResolution(CStackEntry& entry)
{
    if (!entry.m_beingResolved) {
        m_resolvingId = entry.m_id;
        entry.m_beingResolved = true;
    }
    // The list belongs to the one resolution under way, so what an earlier entry left in it must
    // go first.
    m_resolvingAbilities.clear();
    if (entry.m_kind == STACK_ENTRY_ABILITY) {
        ResolvingAbility record;
        record.ability = entry.m_ability;
        m_resolvingAbilities.push_back(record);
        return;
    }
    if (!entry.m_object) return;
    const CAbilityList* abilities = entry.m_object->GetCharacteristics().GetAbilities();
    if (!abilities) return;
    for (const CAbilityEntry& granted : *abilities) {
        const auto* card = dynamic_cast<const CCardAbility*>(granted.ability);
        // Takes only abilities that are still set, are card abilities and are of the spell kind.
        // One valid spell ability, one no longer set and one triggered ability give a single
        // record; a creature without spell abilities gives an empty list.
        if (!granted.set || !card || card->kind != ABILITY_SPELL) continue;
        ResolvingAbility record;
        record.cardAbility = card;
        m_resolvingAbilities.push_back(record);
    }
}

// Called again until the entry has left. The stage on the entry says where to go on: targets are
// checked once, then the optional question is settled, then the effects run. A step that waits
// returns without moving the stage, so the next call repeats just that step.
void CStack::ResolveTop()
{
    // The resolving entry goes before the top, because its effects may have put new entries above
    // it.
    CStackEntry* entry = m_resolvingId == -1 ? GetTop() : FindEntryById(m_resolvingId);
    if (!entry) {
        // The entry named as resolving is gone: nothing is resolving any more.
        m_resolvingId = -1;
        return;
    }
    const int32_t id = entry->m_id;
    if (entry->m_stage == STACK_STAGE_NOT_STARTED) {
        beginResolution(*entry);
        if (m_duel->IsMainDuel() && entry->m_object) {
            m_duel->GetServices().tutorial->OnItemResolved(*entry->m_object);
            // The tutorial callback may change the stack, so the entry is looked up again before
            // it is used.
            entry = FindEntryById(id);
            if (!entry) return;
        }
        CPlayer* source = entry->GetSourcePlayer();
        // Stays true when there are no spell rules, no object or no ability to ask.
        bool legal = true;
        if (entry->m_kind == STACK_ENTRY_SPELL) {
            if (m_spellRules && entry->m_object)
                legal = m_spellRules->CheckTargets(*entry->m_object, entry->GetDataChest(), source);
        } else if (entry->m_ability) {
            legal = entry->m_ability->CheckTargets(entry->m_object, source, entry->GetDataChest());
        }
        if (!legal) {
            CounterEntry(entry, 0, true);
            m_duel->ProcessIdle();
            return;
        }
        fire(entry->m_kind == STACK_ENTRY_SPELL ? EVENT_SPELL_ABOUT_TO_RESOLVE : EVENT_ABILITY_ABOUT_TO_RESOLVE, entry);
        entry = FindEntryById(id);
        if (!entry) return;
        // Moved on only after the event, and on the entry found again, since a handler may have
        // removed it.
        entry->m_stage = STACK_STAGE_TARGETS_CHECKED;
        entry->m_questionAsked = false;
    }
    bool declined = false;
    if (entry->m_stage == STACK_STAGE_TARGETS_CHECKED) {
        if (!decideOptional(*entry, declined)) return; // waits for the answer
        entry->m_stage = STACK_STAGE_QUESTION_SETTLED;
        entry->m_questionAsked = false;
        // Kept on the entry because an ability can wait during its effects; the next call skips
        // the question and would otherwise have lost the answer.
        entry->m_declined = declined;
    }
    declined = entry->m_declined;
    if (entry->m_kind == STACK_ENTRY_SPELL) runSpell(*entry);
    else runAbility(*entry, declined);
}

// True once the choice is settled (declined set); false while the question waits for an answer.
bool CStack::decideOptional(CStackEntry& entry, bool& declined)
{
    declined = false;
    IStackAbility* ability = entry.m_ability;
    if (entry.m_kind != STACK_ENTRY_ABILITY || !ability || !ability->IsOptional() || ability->AnswersOptionalItself())
        return true;
    CPlayer* source = entry.GetSourcePlayer();
    // Nobody to ask (no source player), a computer, or a computer-opponent copy: no question.
    const bool computer = !source || isComputerDriven(source) || !m_duel->IsMainDuel();
    bool ask = false;
    // A decision script answers, unless the ability always asks and a human is there to answer.
    if (ability->HasDecisionScript()) {
        if (ability->AlwaysAsks() && !computer) ask = true;
        else declined = !ability->RunDecisionScript(entry.m_object, source, entry.GetDataChest());
    } else {
        // Without a script a human is asked. A computer is asked only if the ability always asks;
        // otherwise it accepts, as declined is still false.
        ask = ability->AlwaysAsks() || !computer;
    }
    if (!ask) return true;
    // The first call opens the question and waits. Update calls ResolveTop again once it is
    // answered, and this mark sends that call on to read the answer.
    if (!entry.m_questionAsked) {
        qv_Stack_AskOptionalQuestion(*this, entry, true);
        entry.m_questionAsked = true;
        return false;
    }
    const StackQuestionState state = qv_Stack_AskOptionalQuestion(*this, entry, false);
    if (state == STACK_QUESTION_OPEN) return false;
    // Anything but a clear acceptance declines, including a question that was closed meanwhile.
    declined = state != STACK_QUESTION_ACCEPTED;
    return true;
}

// Returns true while the spell waits. The entry then stays with its stage and the ability list, so
// the next ResolveTop resumes the same resolution.
bool CStack::runSpell(CStackEntry& entry)
{
    const CStackEntry copy = entry; // the entry may leave the stack while it resolves
    CObject* spell = copy.m_object;
    CPlayer* source = copy.GetSourcePlayer();
    if (spell) {
        bool waits = false;
        if (m_spellRules) {
            waits = m_spellRules->Resolve(*spell, copy.GetDataChest(), source, m_resolvingAbilities);
        } else {
            // A spell without effects: a permanent card enters the battlefield under its
            // controller (tapped when it comes into play tapped), anything else goes to its
            // owner's graveyard.
            fire(EVENT_SPELL_RESOLVED, &copy);
            if (isPermanentCard(*spell)) spell->EnterBattlefield(source);
            else spell->PutInGraveyard();
        }
        if (waits) return true;
    }
    // The spell has left (or is leaving) the stack zone: its entry goes with it.
    if (CStackEntry* still = FindEntryById(copy.m_id)) {
        fire(EVENT_STACK_POPPED, still);
        // Looked up again after the event, because a handler may already have removed the entry.
        if ((still = FindEntryById(copy.m_id))) RemoveEntry(still);
    }
    if (m_entries.empty()) restartTurnWindow();
    // The usual idle processing runs only if no pending damage was processed.
    if (!m_duel->GetStateBasedActions().ProcessPendingDamage()) m_duel->ProcessIdle();
    if (m_duel->IsMainDuel() && spell && isPermanentCard(*spell))
        m_duel->GetServices().presentation->HighlightCard(spell);
    return false;
}

bool CStack::runAbility(CStackEntry& entry, bool declined)
{
    const CStackEntry copy = entry; // the entry may leave the stack while it resolves
    // The ability gets the live entry, which may be gone when the call returns; from here on only
    // the copy is used.
    if (copy.m_ability && copy.m_ability->Resolve(*this, entry, m_resolvingAbilities, declined)) return true;
    FinishAbilityEntry(copy.m_id);
    m_duel->ProcessIdle();
    afterAbilityResolved(copy);
    return false;
}

void CStack::afterAbilityResolved(const CStackEntry& resolved)
{
    if (!m_duel->IsMainDuel()) return;
    if (m_duel->IsBusy(true, true)) return;
    CStackEntry* top = GetTop();
    // The next equal trigger skips its wait. Of three equal ones outside a network game, the first
    // waits its window; the second is marked when the first is done, and the third after that,
    // unless the duel is busy.
    if (top && !top->m_beingResolved && CStackEntry::IsSameRepeat(&resolved, top)) top->m_skipWindow = true;
}

// ---- the optional question -------------------------------------------------------------------------

void CStack::closeQuestion()
{
    // The query goes back to the pool before the record is cleared, as the record holds the
    // pointer to it. Closing with no question open only resets the record.
    if (m_question.query) m_duel->GetQueryPool().Release(m_question.query);
    m_question = StackQuestion{};
}

bool CStack::AnswerQuestion(int32_t choice)
{
    CQueryMessageBox* query = m_question.query;
    if (!query || query->IsAnswered() || choice < 0 || choice >= query->GetChoiceCount()) return false;
    // The answer is a bit mask: choice 0 sends 1 and choice 1 sends 2. The range check above also
    // keeps the shift from taking a negative count.
    return query->AnswerMask(1u << choice);
}

StackQuestionState qv_Stack_AskOptionalQuestion(CStack& stack, CStackEntry& entry, bool open)
{
    StackQuestion& question = stack.m_question;
    CDuel& duel = *stack.m_duel;
    if (open) {
        // The stack has room for one question, so one still open is released before its record is
        // filled again.
        stack.closeQuestion();
        IStackAbility* ability = entry.GetAbility();
        const std::string key = ability ? ability->GetQuestionKey() : std::string();
        question.entryId = entry.GetId();
        question.player = entry.GetSourcePlayer();
        question.textKey = key.empty() ? "OPTIONAL_ABILITY_QUESTION" : key;
        CQueryMessageBox* query = duel.GetQueryPool().AcquireMessageBoxQuery();
        question.query = query;
        query->Fill(duel, entry.GetObject(), question.player, ability ? ability->GetCardAbility() : nullptr, nullptr,
                    CQueryMessageBox::KIND_OPTIONAL, 0);
        MessageBoxChoice yes;
        yes.key = "UI_CONDITIONAL_QUESTION_YES";
        MessageBoxChoice no;
        no.key = "UI_CONDITIONAL_QUESTION_NO";
        // The order fixes the meaning of the answers: yes becomes index 0, which the reading
        // branch below takes as acceptance.
        query->CopyAnswer(yes);
        query->CopyAnswer(no);
        query->Build();
        return STACK_QUESTION_OPEN;
    }
    // A question that was closed or now belongs to another entry counts as declined, so the
    // resolution can go on.
    if (question.entryId != entry.GetId() || !question.query) return STACK_QUESTION_DECLINED;
    if (!question.query->IsAnswered()) return STACK_QUESTION_OPEN;
    const std::vector<int32_t>& answers = question.query->GetAnswers();
    // An empty answer list declines, as does a first answer other than index 0.
    const StackQuestionState state =
        (!answers.empty() && answers.front() == 0) ? STACK_QUESTION_ACCEPTED : STACK_QUESTION_DECLINED;
    // Closed only after the answers are read, since the list belongs to the query being released.
    stack.closeQuestion();
    return state;
}

} // namespace VOR
