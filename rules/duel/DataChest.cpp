/*
 * Stores typed values under integer keys and keeps an undo history of the changes, with chests
 * that can hold other chests. Setters funnel into one store routine, which creates or reuses the
 * compartment, writes an undo record if the chest is logged, and only then changes the value.
 * Stepping through history goes the other way: a record is matched to its chest by pool index and
 * written straight into the compartment, so no new records arise. Chests are owned by a pool and
 * handed out by reference count; when the count reaches zero the chest goes back to the pool,
 * normally emptied, for the next taker. Order matters throughout, because a nested chest's own
 * clears are recorded too and must replay consistently with the record of the compartment that
 * held it.
 */
#include "rules/duel/DataChest.h"

#include "rules/duel/Damage.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/Team.h"
#include "rules/duel/UndoBuffer.h"

#include <algorithm>
#include <cstring>

namespace VOR {

namespace {

// Record layouts of the chest kinds (byte offsets of the stored record):
// value (33):      16 pool index, 20 key, 24..43 old value, 44..63 new value, 64 old value type,
//                  68 new value type. A value is five words: one for the plain kinds, the id for a
//                  player, team or object (for a last-known-information slot, the snapshot's
//                  generation next; 0 in older records), the pool index (-1 none) for a nested
//                  chest; a damage
//                  record is two 16-bit values (flags, unpreventable amount), the 16-bit amount,
//                  then source, receiving object and receiving player. Type 0 with a first word
//                  of 1 means the compartment itself was missing, so an undo takes it away again.
// definition (34): 16 pool index, 20 old index, 24 new index, 28 old ability, 32 new ability.
// flags (35), assignment (36): 16 pool index, 20 key, 24 old, 28 new, 32 1 when the change
//                  made the compartment.
constexpr int32_t ABSENT = -1;
// Old and new value each take five words: 24 + 5 * 4 = 44 and 44 + 5 * 4 = 64, which is where the
// two type words start. Widening a value means moving the offsets after it.
constexpr int32_t OLD_VALUE = 24;
constexpr int32_t NEW_VALUE = 44;
constexpr int32_t OLD_TYPE = 64;
constexpr int32_t NEW_TYPE = 68;
constexpr int32_t MISSING_MARK = 1;

// A compartment of one of these kinds owns one counted reference to the chest it points at, so
// dropping the value means releasing that chest.
bool isNested(int32_t kind) { return kind == CHEST_TARGETS || kind == CHEST_CHEST || kind == CHEST_SHARED_CHEST; }

// A damage amount kept in the 16 bits the record gives it.
int16_t amountHalf(int32_t amount) { return static_cast<int16_t>(std::clamp(amount, 0, 0x7FFF)); }

// Counterpart of restoreValue: both must agree on every offset used here. The kind decides how
// many of the five words are filled.
void writeValue(CUndoRecord& record, int32_t offset, int32_t typeOffset, int32_t kind,
                const DataChestCompartment::Value& value)
{
    // ABSENT has no type number of its own. It is stored as CHEST_EMPTY plus a first word of 1,
    // while a compartment that exists but is empty gets the same type without the mark, and
    // restoreValue tells the two apart by that word.
    record.At(typeOffset)->i = kind == ABSENT ? CHEST_EMPTY : kind;
    switch (kind) {
    case ABSENT: record.At(offset)->i = MISSING_MARK; break;
    case CHEST_EMPTY: break;
    case CHEST_PLAYER: record.SetPlayer(offset, value.player); break;
    case CHEST_TEAM: record.SetTeam(offset, value.team); break;
    case CHEST_CARD:
        record.SetObject(offset, value.object);
        // The generation is kept beside the id so that restoreValue can later tell whether the
        // slot still holds the same snapshot. Without an owning duel, or for an object that sits
        // in no slot, the word is not written.
        if (CDuel* duel = record.owner) {
            const CObjectSlotPool& slots = duel->GetObjectSlots();
            if (const int32_t slot = slots.SlotOf(value.object); slot >= 0)
                record.At(offset + 4)->i = static_cast<int32_t>(slots.GetGeneration(slot));
        }
        break;
    case CHEST_TARGETS:
    case CHEST_CHEST:
    case CHEST_SHARED_CHEST: record.At(offset)->i = value.chest ? value.chest->GetPoolIndex() : -1; break;
    case CHEST_DAMAGE: {
        const CDamage* damage = value.damage;
        if (!damage) break;
        // Flags go into the low half and the unpreventable amount into the high half. The amounts
        // are clamped, so 40000 is recorded as 32767 and a negative amount as 0; an undo brings
        // back the clamped number.
        record.SetHalves(offset, static_cast<int16_t>(damage->GetFlags() & 0xFFFFu),
                         amountHalf(damage->GetUnpreventableAmount()));
        record.SetHalves(offset + 4, amountHalf(damage->GetPreventableAmount()), 0);
        record.SetObject(offset + 8, damage->GetSource());
        record.SetObject(offset + 12, damage->GetReceivingObject());
        record.SetPlayer(offset + 16, damage->GetReceivingPlayer());
        break;
    }
    default: record.At(offset)->i = value.i; break;
    }
}

} // namespace

// ---- chest ---------------------------------------------------------------------------------------

CDataChest::CDataChest(CDuel* duel, CDataChestPool* pool, int32_t index, bool logged)
    : m_duel(duel), m_index(index), m_pool(pool), m_logged(logged)
{
}

CDataChest::~CDataChest()
{
    // The duel clears its pools while its objects still exist; what is left here is only owned
    // records (nested chests belong to the pools, which are going too).
    for (auto& [key, compartment] : m_compartments) {
        (void)key;
        if (compartment.kind == CHEST_DAMAGE) delete compartment.value.damage;
    }
}

// Taking a reference also withdraws the chest as the pool's preferred one, since GetAt can take a
// chest by index without going through Acquire, and the pool must not go on offering it as free.
void CDataChest::AddRef()
{
    if (m_references < 0) m_references = 0;
    ++m_references;
    if (m_pool && m_pool->m_preferred == this) m_pool->m_preferred = nullptr;
}

// The last reference sends the chest back to its pool, which still owns the memory, so the pointer
// stays valid but the contents may be gone. A count that would fall below zero is set back to
// zero.
void CDataChest::Release()
{
    --m_references;
    if (m_references > 0) return;
    m_references = 0;
    if (m_pool) m_pool->Return(*this);
}

// Tells whether a change has to be recorded. The record functions below use m_duel unchecked, so
// callers ask here first.
bool CDataChest::recording(bool silent) const
{
    if (silent || !m_logged || !m_duel) return false;
    return m_duel->GetUndoBuffer().CanWrite();
}

// Both values must still be alive here, because a damage record is read field by field and a
// nested chest is asked for its pool index. If the buffer hands out no record, the change simply
// goes unrecorded.
void CDataChest::recordValue(int32_t key, int32_t oldKind, Compartment::Value oldValue, int32_t newKind,
                             Compartment::Value newValue)
{
    CUndoRecord* record = m_duel->GetUndoBuffer().AddRecord(UNDO_CHEST_VALUE);
    if (!record) return;
    record->At(16)->i = m_index;
    record->At(20)->i = key;
    writeValue(*record, OLD_VALUE, OLD_TYPE, oldKind, oldValue);
    writeValue(*record, NEW_VALUE, NEW_TYPE, newKind, newValue);
}

// Word 32, the mark that the change made the compartment, is not written here; changeFlags adds it
// afterwards when it applies.
void CDataChest::recordFlags(int32_t key, int32_t oldFlags, int32_t newFlags)
{
    CUndoRecord* record = m_duel->GetUndoBuffer().AddRecord(UNDO_CHEST_COMPARTMENT_FLAGS);
    if (!record) return;
    record->At(16)->i = m_index;
    record->At(20)->i = key;
    record->At(24)->i = oldFlags;
    record->At(28)->i = newFlags;
}

void CDataChest::recordAssignment(int32_t key, int32_t oldValue, int32_t newValue)
{
    CUndoRecord* record = m_duel->GetUndoBuffer().AddRecord(UNDO_CHEST_COMPARTMENT_ASSIGNMENT);
    if (!record) return;
    record->At(16)->i = m_index;
    record->At(20)->i = key;
    record->At(24)->i = oldValue;
    record->At(28)->i = newValue;
}

// Nested chests come from the same sort of pool as their parent, so the contents of a logged
// chest's children are recorded as well. A chest without a duel falls back on the pool it came
// from.
CDataChestPool* CDataChest::nestedPool() const
{
    if (!m_duel) return m_pool;
    return m_logged ? &m_duel->GetLoggedChests() : &m_duel->GetScratchChests();
}

// ---- finding -------------------------------------------------------------------------------------

const DataChestCompartment* CDataChest::FindCompartment(int32_t key) const
{
    auto it = m_compartments.find(key);
    return it == m_compartments.end() ? nullptr : &it->second;
}

DataChestCompartment* CDataChest::find(int32_t key)
{
    auto it = m_compartments.find(key);
    return it == m_compartments.end() ? nullptr : &it->second;
}

// A compartment of another kind counts as not found. The typed getters rest on this: reading a
// colour with the int kind gives 0, not the colour's number, and a pointer getter gives null.
const DataChestCompartment* CDataChest::findKind(int32_t key, int32_t kind) const
{
    const Compartment* compartment = FindCompartment(key);
    return compartment && compartment->kind == kind ? compartment : nullptr;
}

int32_t CDataChest::readInt(int32_t key, int32_t kind) const
{
    const Compartment* compartment = findKind(key, kind);
    return compartment ? compartment->value.i : 0;
}

CDataChest* CDataChest::readChest(int32_t key, int32_t kind) const
{
    const Compartment* compartment = findKind(key, kind);
    return compartment ? compartment->value.chest : nullptr;
}

float CDataChest::GetFloat(int32_t key) const
{
    const Compartment* compartment = findKind(key, CHEST_FLOAT);
    return compartment ? compartment->value.f : 0.0f;
}

CPlayer* CDataChest::GetPlayerPtr(int32_t key) const
{
    const Compartment* compartment = findKind(key, CHEST_PLAYER);
    return compartment ? compartment->value.player : nullptr;
}

CTeam* CDataChest::GetTeamPtr(int32_t key) const
{
    const Compartment* compartment = findKind(key, CHEST_TEAM);
    return compartment ? compartment->value.team : nullptr;
}

CObject* CDataChest::GetCardPtr(int32_t key) const
{
    const Compartment* compartment = findKind(key, CHEST_CARD);
    return compartment ? compartment->value.object : nullptr;
}

const CDamage* CDataChest::GetDamage(int32_t key) const
{
    const Compartment* compartment = findKind(key, CHEST_DAMAGE);
    return compartment ? compartment->value.damage : nullptr;
}

// A missing compartment and one that exists only for its flags or assignment both report
// CHEST_EMPTY; FindCompartment is the way to tell them apart.
int32_t CDataChest::GetCompartmentKind(int32_t key) const
{
    const Compartment* compartment = FindCompartment(key);
    return compartment ? compartment->kind : CHEST_EMPTY;
}

int32_t CDataChest::GetAssignment(int32_t key) const
{
    const Compartment* compartment = FindCompartment(key);
    return compartment ? compartment->assignment : 0;
}

int32_t CDataChest::GetFlags(int32_t key) const
{
    const Compartment* compartment = FindCompartment(key);
    return compartment ? compartment->flags : 0;
}

// ---- storing -------------------------------------------------------------------------------------

void CDataChest::raiseHighestKey(int32_t key) { m_highestKey = std::max(m_highestKey, key); }

// Finds or makes the compartment for a key. The key is passed by reference because CHEST_KEY_NEW
// is replaced by the real one, which the setters then return: with keys 0 and 7 stored, the next
// new key is 8. Even a lookup for an explicit key leaves a compartment behind, so callers use
// created to know whether the chest changed.
DataChestCompartment& CDataChest::obtain(int32_t& key, bool& created)
{
    // The highest key only grows, and a store to INT32_MAX is the last one key -1 can follow.
    if (key == CHEST_KEY_NEW) key = m_highestKey == INT32_MAX ? INT32_MAX : m_highestKey + 1;
    raiseHighestKey(key);
    auto [it, inserted] = m_compartments.try_emplace(key);
    created = inserted;
    if (inserted) it->second.key = key;
    return it->second;
}

// Gives back whatever the value owns: the chest reference counted on an object, the damage copy,
// or the reference to a nested chest. The value is zeroed afterwards, so a second call on the same
// compartment releases nothing. The kind, flags and assignment are left to the caller.
void CDataChest::releaseValue(Compartment& compartment)
{
    switch (compartment.kind) {
    case CHEST_CARD:
        if (compartment.value.object) compartment.value.object->DropChestReference();
        break;
    case CHEST_DAMAGE: delete compartment.value.damage; break;
    case CHEST_TARGETS:
        if (compartment.value.chest) {
            // Cut the link to the parent before the release, because the chest may live on through
            // other references.
            compartment.value.chest->m_keyInParent = -1;
            compartment.value.chest->Release();
        }
        break;
    case CHEST_CHEST:
    case CHEST_SHARED_CHEST:
        if (compartment.value.chest) compartment.value.chest->Release();
        break;
    default: break;
    }
    compartment.value = {};
}

// Empties a compartment and records it, but neither erases it nor resets its kind; the caller does
// one or the other next.
void CDataChest::freeCompartment(Compartment& compartment, bool silent)
{
    const bool record = recording(silent);
    // Releasing sets the stored pointer to null, and the record still needs the chest's pool
    // index, so the value is copied first.
    const Compartment before = compartment;
    // A nested chest is released before the compartment's own record is written, so that the
    // clears this sets off come earlier in the history. Stepping back then puts the chest into the
    // compartment first and refills it afterwards.
    if (isNested(compartment.kind)) releaseValue(compartment);
    if (record) {
        // Flags and assignment are recorded ahead of the value. Replayed forwards, both are
        // already 0 when the value record arrives, which lets restoreValue erase the compartment;
        // backwards, the value returns first and they are put on top.
        if (compartment.flags != 0) recordFlags(compartment.key, compartment.flags, 0);
        if (compartment.assignment != 0) recordAssignment(compartment.key, compartment.assignment, 0);
        recordValue(compartment.key, before.kind, before.value, ABSENT, {});
    }
    compartment.flags = 0;
    compartment.assignment = 0;
    // The other kinds release last, since recordValue has to read a damage record before it is
    // deleted.
    if (!isNested(compartment.kind)) releaseValue(compartment);
}

// The one way in for the typed setters. When the kind stays the same, it overwrites an old damage
// or nested chest pointer without releasing it; SetDamage and storeNested remember that pointer
// and dispose of it afterwards. The record is written while the compartment still shows its old
// state.
DataChestCompartment& CDataChest::storeValue(int32_t& key, int32_t kind, Compartment::Value value, bool silent)
{
    bool created = false;
    Compartment& compartment = obtain(key, created);
    // A change of kind is handled as a removal followed by a fresh store. Replacing int 5 by a
    // player records int 5 to absent, then absent to the player, and the old flags and assignment
    // are lost on the way.
    if (compartment.kind != CHEST_EMPTY && compartment.kind != kind) {
        freeCompartment(compartment, silent);
        compartment.kind = CHEST_EMPTY;
        compartment.value = {};
        created = true; // the old value went: the new one is a change from nothing
    }
    // The whole value is compared byte by byte, which is why setters zero it before filling one
    // member. For floats this means 0.0 and -0.0 count as a change, while storing the identical
    // NaN again does not.
    const bool differs = compartment.kind != kind || std::memcmp(&compartment.value, &value, sizeof value) != 0;
    // A damage record is a new copy each time, so storing one over another is always a change.
    if (recording(silent) && (created || differs)) {
        // Only a compartment made by this store is recorded as absent before. One that already
        // existed for its flags is recorded as empty, so an undo takes back the value and leaves
        // the compartment with its flags.
        recordValue(key, compartment.kind == CHEST_EMPTY && created ? ABSENT : compartment.kind, compartment.value,
                    kind, value);
    }
    // Objects count the compartments that name them. If the old value was of another kind, or was
    // already freed above, there is nothing to drop here and only the new object is counted.
    if (kind == CHEST_CARD) {
        if (compartment.kind == CHEST_CARD && compartment.value.object) compartment.value.object->DropChestReference();
        if (value.object) value.object->AddChestReference();
    }
    compartment.kind = kind;
    compartment.value = value;
    return compartment;
}

// Returns the key after storeValue has filled it in, so a caller that passed CHEST_KEY_NEW learns
// where the value went. The setters for the other kinds do the same.
int32_t CDataChest::storeInt(int32_t key, int32_t kind, int32_t value, bool silent)
{
    Compartment::Value v = {};
    v.i = value;
    storeValue(key, kind, v, silent);
    return key;
}

int32_t CDataChest::SetInt(int32_t key, int32_t value, bool silent)
{
    return storeInt(key, CHEST_INT, value, silent);
}

int32_t CDataChest::SetFloat(int32_t key, float value, bool silent)
{
    Compartment::Value v = {};
    v.f = value;
    storeValue(key, CHEST_FLOAT, v, silent);
    return key;
}

int32_t CDataChest::SetPlayerPtr(int32_t key, CPlayer* player, bool silent)
{
    Compartment::Value v = {};
    v.player = player;
    storeValue(key, CHEST_PLAYER, v, silent);
    return key;
}

int32_t CDataChest::SetTeamPtr(int32_t key, CTeam* team, bool silent)
{
    Compartment::Value v = {};
    v.team = team;
    storeValue(key, CHEST_TEAM, v, silent);
    return key;
}

int32_t CDataChest::SetCardPtr(int32_t key, CObject* object, bool silent)
{
    Compartment::Value v = {};
    v.object = object;
    storeValue(key, CHEST_CARD, v, silent);
    return key;
}

int32_t CDataChest::SetCardType(int32_t key, int32_t value, bool silent)
{
    return storeInt(key, CHEST_CARD_TYPE, value, silent);
}

int32_t CDataChest::SetSubType(int32_t key, int32_t value, bool silent)
{
    return storeInt(key, CHEST_SUB_TYPE, value, silent);
}

int32_t CDataChest::SetSupertype(int32_t key, int32_t value, bool silent)
{
    return storeInt(key, CHEST_SUPERTYPE, value, silent);
}

int32_t CDataChest::SetColour(int32_t key, int32_t value, bool silent)
{
    return storeInt(key, CHEST_COLOUR, value, silent);
}

// The chest keeps its own copy, so the caller's damage may go away. The old copy is deleted only
// after the store, because storeValue still reads it for the undo record. If the key held another
// kind, previous stays null and storeValue does the freeing.
int32_t CDataChest::SetDamage(int32_t key, const CDamage& damage, bool silent)
{
    Compartment::Value v = {};
    v.damage = new CDamage(damage);
    CDamage* previous = nullptr;
    if (const Compartment* old = findKind(key, CHEST_DAMAGE)) previous = old->value.damage;
    storeValue(key, CHEST_DAMAGE, v, silent);
    delete previous;
    return key;
}

// ---- nested chests -------------------------------------------------------------------------------

CDataChest* CDataChest::MakeTargets(int32_t key, int32_t tag)
{
    // A targets chest already held under this key is emptied and used again; it keeps its
    // reference and its old tag, and pointers to it stay good. A new key cannot hold one yet, so
    // it goes straight to the pool.
    if (key != CHEST_KEY_NEW) {
        if (Compartment* held = find(key); held && held->kind == CHEST_TARGETS && held->value.chest) {
            held->value.chest->Clear();
            held->value.chest->m_keyInParent = key;
            return held->value.chest;
        }
    }
    CDataChestPool* pool = nestedPool();
    if (!pool) return nullptr;
    CDataChest* chest = pool->Acquire(tag);
    SetTargets(key, chest);
    return chest;
}

// Takes over one reference that the caller already holds on the chest; it adds none itself.
// Callers therefore pass a freshly acquired chest or call AddRef first.
void CDataChest::storeNested(int32_t key, int32_t kind, CDataChest* chest, bool silent)
{
    Compartment::Value v = {};
    v.chest = chest;
    CDataChest* previous = nullptr;
    // Only a chest of the same kind is remembered. One held under a different nested kind is
    // released by storeValue when the kind changes, and releasing it here as well would count it
    // twice.
    if (const Compartment* held = key == CHEST_KEY_NEW ? nullptr : find(key); held && held->kind == kind)
        previous = held->value.chest;
    storeValue(key, kind, v, silent);
    // By now storeValue has replaced CHEST_KEY_NEW by the real key, so the chest learns its true
    // place in the parent.
    if (kind == CHEST_TARGETS && chest) chest->m_keyInParent = key;
    // A chest replaced under the same kind gives its reference back, or it would never return
    // to its pool.
    if (previous && previous != chest) {
        if (kind == CHEST_TARGETS) previous->m_keyInParent = -1;
        previous->Release();
    }
}

void CDataChest::SetTargets(int32_t key, CDataChest* chest) { storeNested(key, CHEST_TARGETS, chest, false); }

// Unlike MakeTargets, this takes a new chest each time; a chest already stored under the key is
// released once the new one is in place.
CDataChest* CDataChest::MakeChest(int32_t key)
{
    CDataChestPool* pool = nestedPool();
    if (!pool) return nullptr;
    CDataChest* chest = pool->Acquire(CHEST_TAG_NESTED);
    SetChest(key, chest, false);
    return chest;
}

void CDataChest::SetChest(int32_t key, CDataChest* chest, bool silent) { storeNested(key, CHEST_CHEST, chest, silent); }

void CDataChest::SetSharedChest(int32_t key, CDataChest* chest, bool silent)
{
    storeNested(key, CHEST_SHARED_CHEST, chest, silent);
}

// ---- flags and assignment ------------------------------------------------------------------------

void CDataChest::changeFlags(int32_t key, int32_t flags, bool silent)
{
    bool created = false;
    Compartment& compartment = obtain(key, created);
    if (compartment.flags == flags && !created) return;
    if (recording(silent)) {
        recordFlags(key, compartment.flags, flags);
        // The mark is added to the record just written. The kind is checked because AddRecord may
        // have given none, and the last record would then belong to some other change.
        if (CUndoRecord* last = m_duel->GetUndoBuffer().LastRecord();
            created && last && last->kind == UNDO_CHEST_COMPARTMENT_FLAGS)
            last->At(32)->i = 1;
    }
    compartment.flags = flags;
}

void CDataChest::SetFlags(int32_t key, int32_t bits, bool silent) { changeFlags(key, bits, silent); }

void CDataChest::OrFlags(int32_t key, int32_t bits, bool silent) { changeFlags(key, GetFlags(key) | bits, silent); }

void CDataChest::ClearFlags(int32_t key, int32_t bits, bool silent)
{
    changeFlags(key, GetFlags(key) & ~bits, silent);
}

// Works like changeFlags, down to the created mark. The assignment is independent of the value and
// can exist in a compartment that is otherwise empty.
void CDataChest::SetAssignment(int32_t key, int32_t value, bool silent)
{
    bool created = false;
    Compartment& compartment = obtain(key, created);
    if (compartment.assignment == value && !created) return;
    if (recording(silent)) {
        recordAssignment(key, compartment.assignment, value);
        if (CUndoRecord* last = m_duel->GetUndoBuffer().LastRecord();
            created && last && last->kind == UNDO_CHEST_COMPARTMENT_ASSIGNMENT)
            last->At(32)->i = 1;
    }
    compartment.assignment = value;
}

// ---- removal -------------------------------------------------------------------------------------

void CDataChest::RemoveCompartment(int32_t key, bool silent)
{
    auto it = m_compartments.find(key);
    if (it == m_compartments.end()) return;
    freeCompartment(it->second, silent);
    m_compartments.erase(key);
}

// Each turn starts again from the first compartment, so no iterator is held while the next one is
// freed and nested chests are released. Key numbering restarts at 0, but the target definition
// stays; whoever retires the chest resets it separately.
void CDataChest::Clear()
{
    while (!m_compartments.empty()) {
        auto it = m_compartments.begin();
        freeCompartment(it->second, false);
        m_compartments.erase(it);
    }
    m_highestKey = -1;
}

// ---- key order -----------------------------------------------------------------------------------

template <class Visit>
void CDataChest::forEachInKeyOrder(int32_t kind, Visit visit) const
{
    for (const auto& [key, compartment] : m_compartments) {
        (void)key;
        if (compartment.kind != kind) continue;
        if (!visit(compartment)) return;
    }
}

// Compartments whose pointer is null are passed over without counting, as in the two functions
// below. With chests A, null, B, index 1 gives B; an index that is negative or too high gives
// null.
CDataChest* CDataChest::GetNthTargets(int32_t n) const
{
    CDataChest* found = nullptr;
    forEachInKeyOrder(CHEST_TARGETS, [&](const Compartment& c) {
        if (!c.value.chest) return true;
        if (n-- == 0) found = c.value.chest;
        return found == nullptr;
    });
    return found;
}

CPlayer* CDataChest::GetNthPlayerPtr(int32_t n) const
{
    CPlayer* found = nullptr;
    forEachInKeyOrder(CHEST_PLAYER, [&](const Compartment& c) {
        if (!c.value.player) return true;
        if (n-- == 0) found = c.value.player;
        return found == nullptr;
    });
    return found;
}

CObject* CDataChest::GetNthCardPtr(int32_t n) const
{
    CObject* found = nullptr;
    forEachInKeyOrder(CHEST_CARD, [&](const Compartment& c) {
        if (!c.value.object) return true;
        if (n-- == 0) found = c.value.object;
        return found == nullptr;
    });
    return found;
}

// Counts compartments of every kind, including those that hold only flags or an assignment. The
// key argument is left alone when the index is out of range.
bool CDataChest::GetNthKey(int32_t n, int32_t& key) const
{
    if (n < 0 || n >= Count()) return false;
    auto it = m_compartments.begin();
    std::advance(it, n);
    key = it->first;
    return true;
}

// ---- searches ------------------------------------------------------------------------------------

bool CDataChest::ContainsCardPtr(const CObject* object, int32_t count) const
{
    if (count <= 0 || !object) return false;
    int32_t found = 0;
    for (int32_t key = 0; key < Count(); ++key) {
        if (GetCardPtr(key) == object && ++found >= count) return true;
    }
    return false;
}

// With ownCards false, cards lying directly in this chest are ignored, but its targets chests are
// still searched in full, their own cards included. Chests of the two other nested kinds are not
// followed.
bool CDataChest::HoldsObject(const CObject* object, bool ownCards) const
{
    for (const auto& [key, compartment] : m_compartments) {
        (void)key;
        if (ownCards && compartment.kind == CHEST_CARD && compartment.value.object == object) return true;
        if (compartment.kind == CHEST_TARGETS && compartment.value.chest &&
            compartment.value.chest->HoldsObject(object, true))
            return true;
    }
    return false;
}

bool CDataChest::RefersToObject(const CObject* object) const
{
    // Shared chests may hold each other: the walk goes only a few chests deep.
    constexpr int32_t MAX_DEPTH = 8;
    // The lambda is handed to itself because it cannot name itself. Depth 0 is this chest and a
    // step down is allowed while depth is below 8, so at most nine levels are looked at. Negative
    // keys are skipped at each level.
    const auto refers = [object](const CDataChest& chest, int32_t depth, const auto& self) -> bool {
        for (const auto& [key, compartment] : chest.m_compartments) {
            if (key < 0) continue;
            if (compartment.kind == CHEST_CARD && compartment.value.object == object) return true;
            const bool nested = compartment.kind == CHEST_TARGETS || compartment.kind == CHEST_CHEST ||
                                compartment.kind == CHEST_SHARED_CHEST;
            if (nested && compartment.value.chest && depth < MAX_DEPTH && self(*compartment.value.chest, depth + 1, self))
                return true;
        }
        return false;
    };
    return object && refers(*this, 0, refers);
}

// Counts the non-null cards, draws a position among them, then walks again to find it: for cards
// at keys 2, 5 and 9 a draw of 1 removes key 5. With no cards it returns null without drawing, and
// without a duel it takes the first.
CObject* CDataChest::RemoveRandomCardPtr()
{
    int32_t count = 0;
    forEachInKeyOrder(CHEST_CARD, [&](const Compartment& c) {
        if (c.value.object) ++count;
        return true;
    });
    if (count == 0) return nullptr;
    int32_t n = m_duel ? m_duel->RandomBetween(0, count - 1) : 0;
    n = std::clamp(n, 0, count - 1);
    int32_t key = 0;
    CObject* object = nullptr;
    forEachInKeyOrder(CHEST_CARD, [&](const Compartment& c) {
        if (!c.value.object) return true;
        if (n-- == 0) {
            key = c.key;
            object = c.value.object;
            return false;
        }
        return true;
    });
    // Removal waits until the walk is over, since erasing inside the visitor would invalidate the
    // loop's iterator.
    RemoveCompartment(key);
    return object;
}

// ---- target definition ---------------------------------------------------------------------------

void CDataChest::AttachTargetDefinition(CAbility* ability, int32_t index, bool silent)
{
    // Any negative index means no definition and is brought to the single form -1 with a null
    // ability, so detaching twice is seen as no change and not recorded again.
    if (index < 0) {
        index = -1;
        ability = nullptr;
    }
    if (index == m_targetIndex && ability == m_targetAbility) return;
    if (recording(silent)) {
        if (CUndoRecord* record = m_duel->GetUndoBuffer().AddRecord(UNDO_CHEST_ATTACHMENT)) {
            record->At(16)->i = m_index;
            record->At(20)->i = m_targetIndex;
            record->At(24)->i = index;
            // Abilities are recorded by id and looked up again in applyRecord. Word 20, the key in
            // the other chest records, holds the old index here.
            record->At(28)->i = m_duel->FindAbilityId(m_targetAbility);
            record->At(32)->i = m_duel->FindAbilityId(ability);
        }
    }
    m_targetIndex = index;
    m_targetAbility = ability;
}

// ---- copies --------------------------------------------------------------------------------------

void CDataChest::CopyCompartment(int32_t key, const DataChestCompartment& source, bool silent)
{
    const Compartment::Value& v = source.value;
    switch (source.kind) {
    case CHEST_INT: SetInt(key, v.i, silent); break;
    case CHEST_FLOAT: SetFloat(key, v.f, silent); break;
    case CHEST_PLAYER: SetPlayerPtr(key, v.player, silent); break;
    case CHEST_TEAM: SetTeamPtr(key, v.team, silent); break;
    case CHEST_CARD: SetCardPtr(key, v.object, silent); break;
    case CHEST_CARD_TYPE: SetCardType(key, v.i, silent); break;
    case CHEST_SUB_TYPE: SetSubType(key, v.i, silent); break;
    case CHEST_SUPERTYPE: SetSupertype(key, v.i, silent); break;
    case CHEST_COLOUR: SetColour(key, v.i, silent); break;
    case CHEST_DAMAGE:
        if (v.damage) SetDamage(key, *v.damage, silent);
        break;
    case CHEST_TARGETS:
        if (CDataChest* nested = MakeTargets(key, CHEST_TAG_COPIED_TARGETS); nested && v.chest && nested != v.chest) {
            if (silent) nested->CopyFromSilently(v.chest);
            else nested->CopyFrom(v.chest, true);
        }
        break;
    case CHEST_CHEST:
        if (CDataChest* nested = MakeChest(key); nested && v.chest) {
            if (silent) nested->CopyFromSilently(v.chest);
            else nested->CopyFrom(v.chest, true);
        }
        break;
    case CHEST_SHARED_CHEST:
        // The new compartment needs a reference of its own, because storeNested takes one over and
        // adds none.
        if (v.chest) v.chest->AddRef();
        SetSharedChest(key, v.chest, silent);
        break;
    default: break;
    }
    // Flags and assignment come after the value, since a store that changes the kind wipes both.
    // The flag CHEST_FLAG_NOT_COPIED stays behind with the source.
    changeFlags(key, source.flags & ~CHEST_FLAG_NOT_COPIED, silent);
    SetAssignment(key, source.assignment, silent);
}

void CDataChest::CopyFrom(const CDataChest* source, bool withTargetDefinition)
{
    Clear();
    if (!source || source == this) return;
    for (const auto& [key, compartment] : source->m_compartments) CopyCompartment(key, compartment, false);
    if (withTargetDefinition) AttachTargetDefinition(source->m_targetAbility, source->m_targetIndex);
}

void CDataChest::CopyFromSilently(const CDataChest* source)
{
    Clear();
    if (!source || source == this) return;
    for (const auto& [key, compartment] : source->m_compartments) CopyCompartment(key, compartment, true);
    AttachTargetDefinition(source->m_targetAbility, source->m_targetIndex, true);
}

void CDataChest::CopyFromOtherDuel(const CDataChest& source, bool silentDefinition)
{
    if (&source == this || !m_duel) return;
    Clear();
    if (source.m_duel) copyFromOther(source, *source.m_duel);
    // Abilities belong to their card specs, which every duel shares, so the definition carries
    // over as it is.
    AttachTargetDefinition(source.m_targetAbility, source.m_targetIndex, silentDefinition);
}

// Pointers of the other duel mean nothing here, so players, teams and objects are looked up again
// by their ids in this duel. What cannot be found is stored as null.
void CDataChest::copyFromOther(const CDataChest& source, CDuel& sourceDuel)
{
    (void)sourceDuel;
    for (const auto& [key, compartment] : source.m_compartments) {
        const Compartment::Value& v = compartment.value;
        switch (compartment.kind) {
        case CHEST_PLAYER: SetPlayerPtr(key, v.player ? m_duel->FindPlayerByUniqueId(v.player->GetUniqueId()) : nullptr); break;
        case CHEST_TEAM: SetTeamPtr(key, v.team ? m_duel->FindTeamById(v.team->GetUniqueId()) : nullptr); break;
        case CHEST_CARD:
            SetCardPtr(key, v.object ? m_duel->FindObjectByKey(static_cast<int32_t>(v.object->GetId())) : nullptr);
            break;
        case CHEST_TARGETS:
        case CHEST_CHEST:
        case CHEST_SHARED_CHEST: {
            CDataChest* mine = nullptr;
            // A nested chest is matched by position: the chest with the same index in this duel's
            // corresponding pool stands for it. GetAt takes the reference the compartment will
            // own.
            if (v.chest && v.chest->m_pool) {
                CDataChestPool& pool = v.chest->m_logged ? m_duel->GetLoggedChests() : m_duel->GetScratchChests();
                mine = pool.GetAt(v.chest->m_index, v.chest->m_tag);
            }
            if (mine == this) { // a chest never holds itself
                mine->Release();
                mine = nullptr;
            }
            if (compartment.kind == CHEST_TARGETS) SetTargets(key, mine);
            else if (compartment.kind == CHEST_CHEST) SetChest(key, mine);
            else SetSharedChest(key, mine);
            // The chest is emptied and filled only after it is stored. Its contents go through
            // this same translation, so deeper levels are matched by index as well.
            if (mine) {
                mine->Clear();
                mine->copyFromOther(*v.chest, sourceDuel);
            }
            break;
        }
        case CHEST_UNUSED_10: continue;
        case CHEST_EMPTY: break;
        // CopyCompartment already copies flags and assignment, so this branch skips the shared
        // ending below.
        default: CopyCompartment(key, compartment, false); continue;
        }
        changeFlags(key, compartment.flags & ~CHEST_FLAG_NOT_COPIED, false);
        SetAssignment(key, compartment.assignment, false);
    }
}

// ---- forgetting ----------------------------------------------------------------------------------

void CDataChest::ForgetPlayer(const CPlayer* player, bool deep)
{
    if (!player) return;
    std::vector<int32_t> keys;
    for (const auto& [key, compartment] : m_compartments) {
        if (compartment.kind == CHEST_PLAYER && compartment.value.player == player && key != CHEST_KEY_ITERATED_PLAYER)
            keys.push_back(key);
        if (deep && isNested(compartment.kind) && compartment.value.chest && compartment.value.chest != this)
            compartment.value.chest->ForgetPlayer(player, deep);
    }
    for (int32_t key : keys) SetPlayerPtr(key, nullptr);
}

void CDataChest::ForgetObject(const CObject* object, CObject* replacement, bool deep)
{
    if (!object) return;
    std::vector<int32_t> keys;
    for (const auto& [key, compartment] : m_compartments) {
        if (compartment.kind == CHEST_CARD && compartment.value.object == object && key != CHEST_KEY_ITERATED_OBJECT)
            keys.push_back(key);
        if (deep && isNested(compartment.kind) && compartment.value.chest && compartment.value.chest != this)
            compartment.value.chest->ForgetObject(object, replacement, deep);
    }
    for (int32_t key : keys) {
        const int32_t flags = GetFlags(key);
        // A protected compartment survives one call: the flag is used up and the pointer stays, so
        // the next call for the same object does reach it. Protection is tested first and wins
        // when both flags are set. A shielded compartment switches to the replacement, or keeps
        // its object if none is given; others become null.
        if (flags & CHEST_FLAG_PROTECTED) ClearFlags(key, CHEST_FLAG_PROTECTED);
        else if (flags & CHEST_FLAG_LKI_SHIELD) {
            if (replacement) SetCardPtr(key, replacement);
        } else
            SetCardPtr(key, nullptr);
    }
}

// ---- undo ----------------------------------------------------------------------------------------

void CDataChest::restoreValue(int32_t key, const CUndoRecord& record, int32_t valueOffset, int32_t typeOffset,
                              bool backwards)
{
    const int32_t kind = record.Int(typeOffset);
    if (kind < CHEST_EMPTY || kind > CHEST_SHARED_CHEST || kind == CHEST_UNUSED_10) return;
    if (kind == CHEST_EMPTY && record.Int(valueOffset) == MISSING_MARK) {
        // Flags and assignment have their own records, replayed around this one.
        if (Compartment* compartment = find(key)) {
            const int32_t flags = compartment->flags;
            const int32_t assignment = compartment->assignment;
            releaseValue(*compartment);
            // Erase only a bare compartment. If flags or an assignment are still set, their own
            // records have yet to be replayed, so the compartment stays behind as an empty one.
            if (flags == 0 && assignment == 0) m_compartments.erase(key);
            else compartment->kind = CHEST_EMPTY;
        }
        return;
    }
    bool created = false;
    Compartment& compartment = obtain(key, created);
    releaseValue(compartment);
    compartment.kind = kind;
    switch (kind) {
    case CHEST_EMPTY: break;
    case CHEST_PLAYER: compartment.value.player = record.PlayerAt(valueOffset); break;
    case CHEST_TEAM: compartment.value.team = record.TeamAt(valueOffset); break;
    case CHEST_CARD:
        compartment.value.object = record.ObjectAt(valueOffset);
        // Stepping back, a compartment may come back naming a slot that a later departure took
        // again: the snapshot there is another object's, so it names none. (Forwards the slot's
        // own record, which follows, takes the snapshot again.)
        if (backwards && compartment.value.object && m_duel) {
            const CObjectSlotPool& slots = m_duel->GetObjectSlots();
            const int32_t slot = slots.SlotOf(compartment.value.object);
            const uint32_t named = static_cast<uint32_t>(record.Int(valueOffset + 4));
            // The check is skipped for a recorded generation of 0 and for objects outside the
            // slots. If the slot was recorded at generation 3 and is now at 4, the pointer is
            // dropped before a reference is counted.
            if (slot >= 0 && named != 0 && slots.GetGeneration(slot) != named) compartment.value.object = nullptr;
        }
        if (compartment.value.object) compartment.value.object->AddChestReference();
        break;
    case CHEST_DAMAGE:
        // Reads the halves back as writeValue laid them out. The cast to unsigned restores the
        // high flag bit: flags of 0x8000 sit in the record as -32768 and come back as 32768.
        compartment.value.damage =
            new CDamage(record.LowHalf(valueOffset + 4), record.HighHalf(valueOffset), record.ObjectAt(valueOffset + 8),
                        record.ObjectAt(valueOffset + 12), record.PlayerAt(valueOffset + 16),
                        static_cast<uint16_t>(record.LowHalf(valueOffset)));
        break;
    case CHEST_TARGETS:
    case CHEST_CHEST:
    case CHEST_SHARED_CHEST: {
        const int32_t index = record.Int(valueOffset);
        // GetAt takes the compartment's reference and, if need be, grows the pool to reach the
        // recorded index.
        CDataChest* nested = index >= 0 ? nestedPool()->GetAt(index, CHEST_TAG_NESTED) : nullptr;
        compartment.value.chest = nested;
        if (nested && kind == CHEST_TARGETS) nested->m_keyInParent = key;
        break;
    }
    default: compartment.value.i = record.Int(valueOffset); break;
    }
}

// Entry point for replaying one chest record in either direction. Recorded indices refer to the
// logged pool, as scratch chests write no records; an index outside the pool is ignored.
void CDataChest::ApplyRecord(CDuel& duel, const CUndoRecord& record, bool backwards)
{
    CDataChest* chest = duel.GetLoggedChests().PeekAt(record.Int(16));
    if (!chest) return;
    chest->applyRecord(duel, record, backwards);
    // Play empties a free chest only as it returns, which makes it the next one handed out; the
    // history may empty it after its release was replayed, and must leave the pool as play did.
    if (!chest->IsInUse() && chest->m_compartments.empty() && chest->m_pool) chest->m_pool->m_preferred = chest;
}

void CDataChest::applyRecord(CDuel& duel, const CUndoRecord& record, bool backwards)
{
    int32_t key = record.Int(20);
    switch (record.kind) {
    case UNDO_CHEST_VALUE:
        if (backwards) restoreValue(key, record, OLD_VALUE, OLD_TYPE, true);
        else restoreValue(key, record, NEW_VALUE, NEW_TYPE, false);
        break;
    case UNDO_CHEST_ATTACHMENT:
        // For this kind words 20 and 24 are the old and new index, so the key read above has no
        // meaning here.
        m_targetIndex = backwards ? record.Int(20) : record.Int(24);
        m_targetAbility = duel.FindAbilityById(backwards ? record.Int(28) : record.Int(32));
        break;
    case UNDO_CHEST_COMPARTMENT_FLAGS:
    case UNDO_CHEST_COMPARTMENT_ASSIGNMENT: {
        const bool flags = record.kind == UNDO_CHEST_COMPARTMENT_FLAGS;
        const int32_t value = backwards ? record.Int(24) : record.Int(28);
        bool created = false;
        Compartment& compartment = obtain(key, created);
        if (flags) compartment.flags = value;
        else compartment.assignment = value;
        // Undoing the change that made a bare compartment takes the compartment away again.
        if (backwards && record.Int(32) == 1 && compartment.kind == CHEST_EMPTY && compartment.flags == 0 &&
            compartment.assignment == 0)
            m_compartments.erase(key);
        break;
    }
    default: break;
    }
}

// ---- pool ----------------------------------------------------------------------------------------

CDataChestPool::CDataChestPool(CDuel* duel, int32_t size, bool logged) : m_duel(duel), m_logged(logged)
{
    Grow(size);
}

CDataChestPool::~CDataChestPool() = default;

// Only ever adds chests, and not beyond MAX_POOL_SIZE. The vector holds owning pointers, so chests
// keep their addresses when it reallocates, and each keeps its index for life.
void CDataChestPool::Grow(int32_t size)
{
    size = std::min(size, MAX_POOL_SIZE);
    m_chests.reserve(static_cast<size_t>(std::max(size, 0)));
    for (int32_t i = Size(); i < size; ++i)
        m_chests.push_back(std::make_unique<CDataChest>(m_duel, this, i, m_logged));
}

// Hands out the most recently returned chest if it is still free, otherwise the free one with the
// lowest index. The caller receives one reference. If ownerSlot is given, it must stay valid until
// the chest returns, as Return may set it to null.
CDataChest* CDataChestPool::Acquire(int32_t tag, CDataChest** ownerSlot)
{
    CDataChest* chest = m_preferred;
    m_preferred = nullptr;
    if (!chest || chest->IsInUse()) {
        chest = nullptr;
        for (const auto& candidate : m_chests) {
            if (!candidate->IsInUse()) {
                chest = candidate.get();
                break;
            }
        }
    }
    if (!chest) {
        // Acquiring never fails: the pool grows by half as many again (beyond the bound that
        // names from streams respect, since these chests are really in use).
        const int32_t first = Size();
        // For example, 10 chests become 10 * 3 / 2 + 1 = 16; the added 1 lets even an empty pool
        // grow. The first new chest, at the old size, is the one given out.
        const int32_t size = first * 3 / 2 + 1;
        m_chests.reserve(static_cast<size_t>(size));
        for (int32_t i = first; i < size; ++i)
            m_chests.push_back(std::make_unique<CDataChest>(m_duel, this, i, m_logged));
        chest = m_chests[static_cast<size_t>(first)].get();
    }
    chest->AddRef();
    chest->m_tag = tag;
    chest->m_ownerSlot = ownerSlot;
    return chest;
}

// Takes a reference on one particular chest, whether or not it is already in use, growing the pool
// to reach it. An index outside 0 to MAX_POOL_SIZE - 1 gives null. The tag is overwritten and any
// owner slot forgotten.
CDataChest* CDataChestPool::GetAt(int32_t index, int32_t tag)
{
    if (index < 0 || index >= MAX_POOL_SIZE) return nullptr;
    if (index >= Size()) Grow(index + 1);
    CDataChest* chest = m_chests[static_cast<size_t>(index)].get();
    chest->AddRef();
    chest->m_tag = tag;
    chest->m_ownerSlot = nullptr;
    return chest;
}

// Looks without touching: no reference is taken and the pool does not grow, so the result may be a
// free chest.
CDataChest* CDataChestPool::PeekAt(int32_t index) const
{
    if (index < 0 || index >= Size()) return nullptr;
    return m_chests[static_cast<size_t>(index)].get();
}

void CDataChestPool::Return(CDataChest& chest)
{
    const bool rewinding = m_duel && m_duel->GetUndoBuffer().IsRewinding();
    // While history is rewinding, a logged chest keeps its contents and target definition, because
    // the records of those clears are replayed on their own and must find them as they were.
    if (!(chest.m_logged && rewinding)) {
        chest.Clear();
        chest.ResetTargetDefinition();
    }
    chest.m_references = 0;
    // Set after the clear on purpose: nested chests returned during it have named themselves
    // preferred, and the parent, finishing last, takes the place. A chest that kept its contents
    // is not offered here; ApplyRecord does that once it has been emptied.
    if (chest.m_compartments.empty()) m_preferred = &chest;
    // The owner's pointer is nulled only if it still names this chest, so an owner that has moved
    // on to another keeps it. While the duel is being destroyed the slot is not even read.
    if (!(m_duel && m_duel->IsDestroying()) && chest.m_ownerSlot && *chest.m_ownerSlot == &chest)
        *chest.m_ownerSlot = nullptr;
    chest.m_ownerSlot = nullptr;
}

// ---- recorded references ---------------------------------------------------------------------------

namespace {

// The undo buffer of a logged chest's duel while it may be written to; null otherwise (scratch
// chests, a duel being destroyed).
CUndoBuffer* recordingBuffer(const CDataChest& chest)
{
    CDuel* duel = chest.GetDuel();
    if (!chest.IsLogged() || !duel || duel->IsDestroying()) return nullptr;
    return &duel->GetUndoBuffer();
}

} // namespace

// Like Acquire, but the taking itself is written to the history. The ref is marked as recorded, so
// that its release can be matched with a record too.
CDataChestRef CDataChestRef::AcquireRecorded(CDataChestPool& pool, int32_t tag)
{
    CDataChestRef ref = Adopt(pool.Acquire(tag));
    if (!ref) return ref;
    ref.m_recorded = true;
    if (CUndoBuffer* undo = recordingBuffer(*ref.m_chest)) undo->RecordFreeChest(true, ref.m_chest->GetPoolIndex());
    return ref;
}

void CDataChestRef::releaseRecorded(CDataChest* chest)
{
    if (chest) chest->ReleaseRecorded();
}

void CDataChest::AddRecordedRef()
{
    AddRef();
    if (CUndoBuffer* undo = recordingBuffer(*this)) undo->RecordFreeChest(true, m_index);
}

void CDataChest::ReleaseRecorded()
{
    // Buffer and index are fetched before the release, and the record is written whenever a buffer
    // was found, even if other references keep the chest in use.
    CUndoBuffer* undo = recordingBuffer(*this);
    const int32_t index = m_index;
    // Written after the release: its return empties the chest through recorded clears, which
    // stepping back must undo while the chest is taken again.
    Release();
    if (undo) undo->RecordFreeChest(false, index);
}

// Takes a reference by index and writes no free-chest record itself; DropRecordedReference is its
// counterpart.
void CDataChestPool::TakeRecordedReference(int32_t index)
{
    (void)GetAt(index, CHEST_TAG_SCRATCH);
}

// A chest that is already free is left alone, so it is not returned to the pool a second time.
void CDataChestPool::DropRecordedReference(int32_t index)
{
    if (CDataChest* chest = PeekAt(index); chest && chest->IsInUse()) chest->Release();
}

// Empties chests that are in use as well, without resetting their counts, so outside holders keep
// valid references to empty chests. Clear leaves the target definition alone, hence the two
// assignments.
void CDataChestPool::ClearAll()
{
    // Nested chests are released as their parents clear; a chest cleared first comes back free.
    for (const auto& chest : m_chests) {
        chest->Clear();
        chest->m_targetIndex = -1;
        chest->m_targetAbility = nullptr;
    }
}

// The search need not go deep, because nested chests of this pool are in use themselves and get
// their own turn in the loop.
void CDataChestPool::ForgetPlayer(const CPlayer* player)
{
    for (const auto& chest : m_chests)
        if (chest->IsInUse()) chest->ForgetPlayer(player, false);
}

void CDataChestPool::ForgetObject(const CObject* object, CObject* replacement)
{
    for (const auto& chest : m_chests)
        if (chest->IsInUse()) chest->ForgetObject(object, replacement, false);
}

bool CDataChestPool::AnyHoldsObject(const CObject* object, bool ownCards) const
{
    for (const auto& chest : m_chests)
        if (chest->IsInUse() && chest->HoldsObject(object, ownCards)) return true;
    return false;
}

int32_t CDataChestPool::CountInUse() const
{
    return static_cast<int32_t>(
        std::count_if(m_chests.begin(), m_chests.end(), [](const auto& chest) { return chest->IsInUse(); }));
}

} // namespace VOR
