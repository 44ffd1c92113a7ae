/*
 * Keeps the duel's changes as a list of records, with typed words at fixed byte offsets, and finds
 * them again by index, kind or subject. The Record methods pass through AddRecord, which refuses
 * while CanWrite says no, so null is an ordinary result and the change itself goes on unrecorded.
 * Objects, players, teams and abilities are stored as ids and looked up through the owning duel
 * when read, so a record does not depend on their addresses. Card orders are too large for a
 * record and live in extra blocks, which the buffer owns and releases. m_position is the place in
 * the list where reading stands, and each new record moves it to the end.
 */
#include "rules/duel/UndoBuffer.h"

#include "rules/duel/DataChest.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/Stack.h"
#include "rules/duel/Team.h"
#include "rules/duel/TurnStructure.h"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace VOR {

// ---- CUndoRecord ----------------------------------------------------------------------------------

void CUndoRecord::SetHalves(int32_t offset, int16_t low, int16_t high)
{
    // Each half goes through uint16_t first, or a negative low half would spread its sign over the
    // high one. Low -1 and high 2 give 0x0002FFFF, which LowHalf and HighHalf turn back into -1
    // and 2.
    if (UndoWord* word = At(offset)) {
        word->i = static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16) |
                                       static_cast<uint16_t>(low));
    }
}

int16_t CUndoRecord::LowHalf(int32_t offset) const
{
    return static_cast<int16_t>(static_cast<uint32_t>(Int(offset)) & 0xFFFFu);
}

int16_t CUndoRecord::HighHalf(int32_t offset) const
{
    // The shift is done on an unsigned value so that no sign bits come in from the left; the cast
    // then restores the sign of the half itself.
    return static_cast<int16_t>(static_cast<uint32_t>(Int(offset)) >> 16);
}

float CUndoRecord::Float(int32_t offset) const
{
    const UndoWord* word = At(offset);
    return word ? word->f : 0.0f;
}

void CUndoRecord::SetObject(int32_t offset, const CObject* object)
{
    // When At gives null for the offset, the write is dropped without a word. The other setters of
    // this kind do the same.
    if (UndoWord* word = At(offset)) word->i = UndoIdOf(object);
}

void CUndoRecord::SetPlayer(int32_t offset, const CPlayer* player)
{
    if (UndoWord* word = At(offset)) word->i = UndoIdOf(player);
}

void CUndoRecord::SetTeam(int32_t offset, const CTeam* team)
{
    if (UndoWord* word = At(offset)) word->i = UndoIdOf(team);
}

void CUndoRecord::SetAbility(int32_t offset, const IStackAbility* ability)
{
    // The duel's own numbering is preferred, since AbilityAt asks the same duel to turn the id
    // back. Without an owner the ability's own id is stored.
    if (UndoWord* word = At(offset)) word->i = owner ? owner->GetRecordedStackAbilityId(ability) : UndoIdOf(ability);
}

// Gives null for a record without an owner and for a stored UNDO_NONE, and passes on what the duel
// finds otherwise. Callers must allow for null, because the object may have gone since the record
// was written.
CObject* CUndoRecord::ObjectAt(int32_t offset) const
{
    const int32_t id = Int(offset);
    return owner && id != UNDO_NONE ? owner->FindObjectByKey(id) : nullptr;
}

CPlayer* CUndoRecord::PlayerAt(int32_t offset) const
{
    const int32_t id = Int(offset);
    return owner && id != UNDO_NONE ? owner->FindPlayerByUniqueId(id) : nullptr;
}

CTeam* CUndoRecord::TeamAt(int32_t offset) const
{
    const int32_t id = Int(offset);
    return owner && id != UNDO_NONE ? owner->FindTeamById(id) : nullptr;
}

IStackAbility* CUndoRecord::AbilityAt(int32_t offset) const
{
    const int32_t id = Int(offset);
    // The ability is looked up together with the object at offset 12, so a record read this way
    // needs its object there, as fillStackRecord writes it.
    return owner && id != UNDO_NONE ? owner->FindStackAbility(id, ObjectAt(12)) : nullptr;
}

int32_t CUndoRecord::SerialisedSize() const
{
    return STORED_SIZE + ExtraSize();
}

int32_t CUndoRecord::ExtraSize() const
{
    // The size follows the record's kind and not its extra pointer, so a record of such a kind
    // counts a block even when none is attached.
    return HasExtraBlockKind() ? UndoExtraBlock::STORED_SIZE : 0;
}

// Null becomes UNDO_NONE here and in the overloads below, which lets the Record methods take null
// arguments without checks of their own.
int32_t UndoIdOf(const CObject* object)
{
    return object ? static_cast<int32_t>(object->GetId()) : UNDO_NONE;
}

int32_t UndoIdOf(const CPlayer* player)
{
    return player ? player->GetUniqueId() : UNDO_NONE;
}

int32_t UndoIdOf(const CTeam* team)
{
    return team ? team->GetUniqueId() : UNDO_NONE;
}

int32_t UndoIdOf(const IStackAbility* ability)
{
    return ability ? ability->GetAbilityId() : UNDO_NONE;
}

// ---- CUndoBuffer ----------------------------------------------------------------------------------

CUndoBuffer::~CUndoBuffer()
{
    // Blocks from the heap are deleted; embedded ones are only marked free and go with the buffer.
    for (CUndoRecord& record : m_records) FreeExtraBlock(record.extra);
}

// Recording is off during a replay, while suppression is counted above 0, while the restoring
// callback answers true, and while AddRecord is in the middle of an append. The callback is
// optional and is asked only when set.
bool CUndoBuffer::CanWrite() const
{
    if (m_replaying) return false;
    if (m_suppression != 0) return false;
    if (m_restoring && m_restoring()) return false;
    if (m_busy) return false;
    return true;
}

// Appends a record and stamps it with its owner, kind, action number and index. The returned
// pointer is good only until the list grows again, so callers fill the record in at once.
// Afterwards m_position equals the record count, so CurrentRecord gives null until something moves
// the position back.
CUndoRecord* CUndoBuffer::AddRecord(int32_t kind)
{
    if (!CanWrite()) return nullptr;
    // Closes CanWrite for the length of the append, so a nested attempt to record is refused.
    m_busy = true;
    CUndoRecord& record = m_records.emplace_back();
    record.owner = m_duel;
    record.kind = kind;
    // Without a shared action counter the records carry action 0.
    record.actionNumber = m_actionCount ? *m_actionCount : 0;
    record.index = static_cast<int32_t>(m_records.size()) - 1;
    m_position = static_cast<int32_t>(m_records.size());
    m_busy = false;
    return &record;
}

CUndoRecord* CUndoBuffer::writeRecord(int32_t kind, int32_t subjectId)
{
    CUndoRecord* record = AddRecord(kind);
    if (record) record->subject.i = subjectId;
    return record;
}

CUndoRecord* CUndoBuffer::RecordStartOfPlay()
{
    CUndoRecord* record = AddRecord(UNDO_DUEL_START);
    // The mark is the index just after this record, where play begins; GetReplayProgress measures
    // from it. A refused record leaves the old mark standing.
    if (record) m_startOfPlay = GetRecordCount();
    return record;
}

CUndoRecord* CUndoBuffer::RecordActionsSettled()
{
    // Two of these in a row would say nothing new, so a second one directly after the first is not
    // written.
    if (!m_records.empty() && m_records.back().kind == UNDO_ACTIONS_SETTLED) return nullptr;
    return AddRecord(UNDO_ACTIONS_SETTLED);
}

CUndoRecord* CUndoBuffer::RecordStepChange(int32_t oldStep, int32_t newStep)
{
    CUndoRecord* record = AddRecord(UNDO_STEP_CHANGE);
    if (record) {
        record->At(16)->i = oldStep;
        record->At(20)->i = newStep;
    }
    return record;
}

// The begin and end records share one layout, so a reader needs only the kind to tell them apart.
// FindLastZoneChangeBegin relies on the zone at 16 and the player at 20.
CUndoRecord* CUndoBuffer::RecordZoneChange(bool begin, const UndoZoneChange& change)
{
    CUndoRecord* record = writeRecord(begin ? UNDO_ZONE_CHANGE_BEGIN : UNDO_ZONE_CHANGE_END, UNDO_NONE);
    if (!record) return nullptr;
    record->SetObject(12, change.object);
    record->At(16)->i = change.fromZone;
    record->SetPlayer(20, change.fromPlayer);
    record->At(24)->i = change.toZone;
    record->SetPlayer(28, change.toPlayer);
    record->At(32)->i = change.positionA;
    record->At(36)->i = change.positionB;
    record->At(40)->i = change.flags;
    record->At(44)->i = change.oldTimestamp;
    record->At(48)->i = change.timestamp;
    // Two 16-bit values share each of the words at 52 and 56, the first one in the low half.
    record->SetHalves(52, change.cardTypeMask, change.characteristicFlags);
    record->SetHalves(56, change.oldRevealMask, change.revealMask);
    return record;
}

CUndoRecord* CUndoBuffer::RecordObjectFlag(CObject* object, int32_t flag, bool value)
{
    CUndoRecord* record = writeRecord(UNDO_OBJECT_FLAG, UNDO_NONE);
    if (record) {
        record->SetObject(12, object);
        record->At(16)->i = flag;
        record->At(20)->i = value ? 1 : 0;
    }
    return record;
}

CUndoRecord* CUndoBuffer::RecordLibraryOrder(CPlayer* player, const std::vector<CObject*>& oldOrder,
                                             const std::vector<CObject*>& newOrder)
{
    return recordOrder(UNDO_LIBRARY_ORDER, player, oldOrder, newOrder);
}

CUndoRecord* CUndoBuffer::RecordPlaneDeckOrder(CPlayer* player, const std::vector<CObject*>& oldOrder,
                                               const std::vector<CObject*>& newOrder)
{
    return recordOrder(UNDO_PLANE_DECK_ORDER, player, oldOrder, newOrder);
}

CUndoRecord* CUndoBuffer::recordOrder(int32_t kind, CPlayer* player, const std::vector<CObject*>& oldOrder,
                                      const std::vector<CObject*>& newOrder)
{
    // The block holds 256 cards per order; an empty deck has no order worth recording and a
    // larger one cannot be held, so neither writes a record.
    const size_t count = oldOrder.size();
    if (count == 0 || count > static_cast<size_t>(UndoExtraBlock::MAX_CARDS) || newOrder.size() != count) return nullptr;
    // Asked before a block is taken, so a refused record costs no allocation.
    if (!CanWrite()) return nullptr;
    UndoExtraBlock* block = AllocateExtraBlock();
    CUndoRecord* record = writeRecord(kind, UNDO_NONE);
    if (!record) {
        // The block belongs to no record yet, so it has to be given back here or it would stay in
        // use.
        FreeExtraBlock(block);
        return nullptr;
    }
    record->SetPlayer(12, player);
    block->count = static_cast<int32_t>(count);
    for (size_t i = 0; i < count; ++i) {
        block->oldOrder[i] = UndoIdOf(oldOrder[i]);
        block->newOrder[i] = UndoIdOf(newOrder[i]);
    }
    // From here the record carries the block, and the destructor releases it.
    record->extra = block;
    return record;
}

namespace {

// Writes the pair of words at 16 and 20 that many kinds share. A null record passes straight
// through, so a refused write needs no check in the callers.
CUndoRecord* fillOldNew(CUndoRecord* record, int32_t oldValue, int32_t newValue)
{
    if (record) {
        record->At(16)->i = oldValue;
        record->At(20)->i = newValue;
    }
    return record;
}

CUndoRecord* fillOldNewPlayers(CUndoRecord* record, CPlayer* oldPlayer, CPlayer* newPlayer)
{
    if (record) {
        record->SetPlayer(16, oldPlayer);
        record->SetPlayer(20, newPlayer);
    }
    return record;
}

} // namespace

CUndoRecord* CUndoBuffer::RecordLifeTotal(CPlayer* player, int32_t oldLife, int32_t newLife)
{
    CUndoRecord* record = fillOldNew(writeRecord(UNDO_LIFE_TOTAL, UndoIdOf(player)), oldLife, newLife);
    // The team version keeps the source player's id in this word; a player's own life total has
    // none and stores 0.
    if (record) record->At(24)->i = 0;
    return record;
}

CUndoRecord* CUndoBuffer::RecordPlayerOut(CPlayer* player)
{
    return writeRecord(UNDO_PLAYER_OUT, UndoIdOf(player));
}

CUndoRecord* CUndoBuffer::RecordTeamLifeTotal(CTeam* team, int32_t oldLife, int32_t newLife, CPlayer* source)
{
    CUndoRecord* record = fillOldNew(writeRecord(UNDO_TEAM_LIFE_TOTAL, UndoIdOf(team)), oldLife, newLife);
    if (record) record->SetPlayer(24, source);
    return record;
}

CUndoRecord* CUndoBuffer::RecordTeamWon(CTeam* team)
{
    return writeRecord(UNDO_TEAM_WON, UndoIdOf(team));
}

CUndoRecord* CUndoBuffer::RecordTeamEliminated(CTeam* team)
{
    return writeRecord(UNDO_TEAM_ELIMINATED, UndoIdOf(team));
}

CUndoRecord* CUndoBuffer::RecordObjectDamage(CObject* object, int32_t oldDamage, int32_t newDamage)
{
    return fillOldNew(writeRecord(UNDO_OBJECT_DAMAGE, UndoIdOf(object)), oldDamage, newDamage);
}

CUndoRecord* CUndoBuffer::RecordCounters(CObject* object, int32_t counterType, int32_t amount)
{
    // The words at 16 and 20 hold the counter type and the amount here, not an old and a new
    // value. Readers must go by the record's kind.
    return fillOldNew(writeRecord(UNDO_COUNTERS, UndoIdOf(object)), counterType, amount);
}

CUndoRecord* CUndoBuffer::RecordTokenCreated(int32_t objectKey, int32_t cardNameKey)
{
    // Both words are keys, the object's and the card name's, and the record has no subject.
    return fillOldNew(writeRecord(UNDO_TOKEN_CREATED, UNDO_NONE), objectKey, cardNameKey);
}

CUndoRecord* CUndoBuffer::RecordSummoningSickness(CObject* object, bool oldFlag, bool newFlag)
{
    return fillOldNew(writeRecord(UNDO_SUMMONING_SICKNESS, UndoIdOf(object)), oldFlag ? 1 : 0, newFlag ? 1 : 0);
}

CUndoRecord* CUndoBuffer::RecordBaseController(CObject* object, CPlayer* oldController, CPlayer* newController)
{
    return fillOldNewPlayers(writeRecord(UNDO_BASE_CONTROLLER, UndoIdOf(object)), oldController, newController);
}

CUndoRecord* CUndoBuffer::RecordController(CObject* object, CPlayer* oldController, CPlayer* newController)
{
    return fillOldNewPlayers(writeRecord(UNDO_CONTROLLER, UndoIdOf(object)), oldController, newController);
}

CUndoRecord* CUndoBuffer::RecordPoisonCounters(CPlayer* player, int32_t oldCount, int32_t newCount)
{
    return fillOldNew(writeRecord(UNDO_POISON_COUNTERS, UndoIdOf(player)), oldCount, newCount);
}

CUndoRecord* CUndoBuffer::RecordLandsPlayed(CPlayer* player, int32_t oldCount, int32_t newCount)
{
    return fillOldNew(writeRecord(UNDO_LANDS_PLAYED, UndoIdOf(player)), oldCount, newCount);
}

CUndoRecord* CUndoBuffer::RecordTeamPoisonCounters(CTeam* team, int32_t oldCount, int32_t newCount)
{
    return fillOldNew(writeRecord(UNDO_TEAM_POISON_COUNTERS, UndoIdOf(team)), oldCount, newCount);
}

CUndoRecord* CUndoBuffer::RecordSlotUsed(CObject* object, int32_t slot, const CObject* source, int32_t sourceZone,
                                         uint32_t generation)
{
    CUndoRecord* record = writeRecord(UNDO_DUEL_SLOT_USED, UndoIdOf(object));
    if (!record) return nullptr;
    record->At(16)->i = slot;
    record->SetObject(20, source);
    // Without a source the zone is meaningless and is stored as 0, so equal events give equal
    // records.
    record->At(24)->i = source ? sourceZone : 0;
    record->At(28)->i = static_cast<int32_t>(generation);
    return record;
}

CUndoRecord* CUndoBuffer::RecordRevealMask(CObject* object, uint16_t oldMask, uint16_t newMask)
{
    // An unchanged mask writes nothing, so null can mean no change as well as a refused record.
    if (oldMask == newMask) return nullptr;
    CUndoRecord* record = writeRecord(UNDO_REVEAL_MASK, UndoIdOf(object));
    // The casts to int16_t keep the bits as they are; a mask of 0x8000 comes back the same once it
    // is cast to uint16_t.
    if (record) record->SetHalves(16, static_cast<int16_t>(oldMask), static_cast<int16_t>(newMask));
    return record;
}

CUndoRecord* CUndoBuffer::RecordHandRevealed(CPlayer* viewer, CPlayer* owner)
{
    CUndoRecord* record = writeRecord(UNDO_HAND_REVEALED, UndoIdOf(viewer));
    if (record) record->SetPlayer(16, owner);
    return record;
}

CUndoRecord* CUndoBuffer::RecordHandHidden(CPlayer* viewer, CPlayer* owner)
{
    CUndoRecord* record = writeRecord(UNDO_HAND_HIDDEN, UndoIdOf(viewer));
    if (record) record->SetPlayer(16, owner);
    return record;
}

// ---- stack -----------------------------------------------------------------------------------------

namespace {

// Push and remove records share this layout, so one can be undone with what the other holds. The
// ability at 16 is read back with the help of the object at 12, so both must be filled.
CUndoRecord* fillStackRecord(CUndoRecord* record, CObject* object, const IStackAbility* ability, int32_t chestId,
                             CPlayer* player, int32_t entryId)
{
    if (record) {
        record->SetObject(12, object);
        record->SetAbility(16, ability);
        record->At(20)->i = chestId;
        record->SetPlayer(24, player);
        record->At(28)->i = entryId;
    }
    return record;
}

} // namespace

CUndoRecord* CUndoBuffer::RecordStackPush(CObject* object, const IStackAbility* ability, int32_t chestId, CPlayer* player,
                                          int32_t entryId)
{
    return fillStackRecord(writeRecord(UNDO_STACK_PUSH, UNDO_NONE), object, ability, chestId, player, entryId);
}

CUndoRecord* CUndoBuffer::RecordStackRemove(CObject* object, const IStackAbility* ability, int32_t chestId,
                                            CPlayer* player, int32_t entryId)
{
    return fillStackRecord(writeRecord(UNDO_STACK_REMOVE, UNDO_NONE), object, ability, chestId, player, entryId);
}

CUndoRecord* CUndoBuffer::RecordSpellCast(CPlayer* caster, CObject* object, uint32_t cardTypeMask,
                                          uint32_t colourMask)
{
    CUndoRecord* record = writeRecord(UNDO_SPELL_CAST, UndoIdOf(caster));
    if (record) {
        record->SetObject(16, object);
        // Only the low ten bits of the type mask and bits 1 to 5 of the colour mask are kept; a
        // colour mask of 0x43 is stored as 0x02.
        record->At(20)->i = static_cast<int32_t>(cardTypeMask & 0x3FFu);
        record->At(24)->i = static_cast<int32_t>(colourMask & 0x3Eu);
    }
    return record;
}

// Shares its kind with RecordSourceDealsDamage. The word at 16 tells a reader whether the id at 20
// belongs to a player (0) or an object (1), and it must be checked before that id is looked up.
CUndoRecord* CUndoBuffer::RecordPlayerDamage(CObject* source, CPlayer* player, int32_t amount, bool combat)
{
    CUndoRecord* record = writeRecord(UNDO_DAMAGE_DEALT, UndoIdOf(source));
    if (!record) return nullptr;
    record->At(16)->i = 0; // the receiver is a player
    record->SetPlayer(20, player);
    record->At(24)->i = amount;
    // The combat flag sits in the low half of the word, with the high half at 0.
    record->SetHalves(28, combat ? 1 : 0, 0);
    return record;
}

CUndoRecord* CUndoBuffer::RecordSourceDealsDamage(CObject* source, CObject* object, int32_t amount, bool combat)
{
    CUndoRecord* record = writeRecord(UNDO_DAMAGE_DEALT, UndoIdOf(source));
    if (!record) return nullptr;
    record->At(16)->i = 1; // the receiver is an object
    record->SetObject(20, object);
    record->At(24)->i = amount;
    record->SetHalves(28, combat ? 1 : 0, 0);
    return record;
}

// ---- positions -------------------------------------------------------------------------------------

CUndoRecord* CUndoBuffer::RecordAt(int32_t index)
{
    // Any index outside the list gives null, which is what makes the position helpers below usable
    // at both ends of the list.
    if (index < 0 || index >= GetRecordCount()) return nullptr;
    return &m_records[static_cast<size_t>(index)];
}

const CUndoRecord* CUndoBuffer::RecordAt(int32_t index) const
{
    // The cast only lets both versions share the range check; nothing is changed, and the result
    // is const again.
    return const_cast<CUndoBuffer*>(this)->RecordAt(index);
}

CUndoRecord* CUndoBuffer::LastRecord()
{
    return m_records.empty() ? nullptr : &m_records.back();
}

CUndoRecord* CUndoBuffer::CurrentRecord()
{
    // Null when the position stands at the end, as it does right after a record is added.
    return RecordAt(m_position);
}

CUndoRecord* CUndoBuffer::RecordAtOffset(int32_t n)
{
    return RecordAt(m_position + n);
}

// Looks at the last record but one and not at the last: with records 0 to 9 it reads record 8. The
// result is null unless that record is a stack removal whose object can still be found.
IStackAbility* CUndoBuffer::GetLastRemovedStackAbility() const
{
    if (GetRecordCount() < 2) return nullptr;
    const CUndoRecord& record = m_records[m_records.size() - 2];
    if (record.kind != UNDO_STACK_REMOVE || !record.ObjectAt(12)) return nullptr;
    return record.AbilityAt(16);
}

// The share of the play after the start mark that lies behind the position. With the mark at 10,
// 50 records and the position at 30 it is 20/40 = 0.5. With nothing recorded after the mark it is
// 0, which also avoids a division by zero.
float CUndoBuffer::GetReplayProgress() const
{
    const int32_t span = GetRecordCount() - m_startOfPlay;
    if (span <= 0) return 0.0f;
    return static_cast<float>(m_position - m_startOfPlay) / static_cast<float>(span);
}

// Searches backwards from just before fromIndex, so passing the index of one hit finds the one
// before it. A negative index, or one past the end, searches the whole list, while 0 leaves
// nothing to search. A subject of UNDO_NONE matches any record of the kind, and actionNumber is
// written only on a hit.
CUndoRecord* CUndoBuffer::FindLastRecord(int32_t kind, int32_t subjectId, int32_t fromIndex, int32_t* actionNumber)
{
    int32_t start = fromIndex;
    if (start < 0 || start >= GetRecordCount()) start = GetRecordCount();
    for (int32_t i = start - 1; i >= 0; --i) {
        CUndoRecord& record = m_records[static_cast<size_t>(i)];
        if (record.kind != kind) continue;
        if (subjectId != UNDO_NONE && record.subject.i != subjectId) continue;
        if (actionNumber) *actionNumber = record.actionNumber;
        return &record;
    }
    return nullptr;
}

int32_t CUndoBuffer::GetLastStepChangePosition() const
{
    for (int32_t i = GetRecordCount() - 1; i >= 0; --i) {
        if (m_records[static_cast<size_t>(i)].kind == UNDO_STEP_CHANGE) return i;
    }
    // With no step change recorded the answer is the start of the list, the same as for a step
    // change at index 0.
    return 0;
}

// Finds the newest record of a move being started; a null object accepts any. The three outputs
// are written only when the result is true, and the player may still be null if the duel no longer
// finds it.
bool CUndoBuffer::FindLastZoneChangeBegin(const CObject* object, int32_t& actionNumber, int32_t& fromZone,
                                          CPlayer*& fromPlayer) const
{
    for (int32_t i = GetRecordCount() - 1; i >= 0; --i) {
        const CUndoRecord& record = m_records[static_cast<size_t>(i)];
        if (record.kind != UNDO_ZONE_CHANGE_BEGIN) continue;
        if (object && record.subject.i != UndoIdOf(object)) continue;
        actionNumber = record.actionNumber;
        fromZone = record.Int(16);
        fromPlayer = record.PlayerAt(20);
        return true;
    }
    return false;
}

// Makes room for the given number of records and then sets the indexes and the position to match
// the list. If the memory cannot be had it returns false before touching either. A capacity of 0
// or less skips the reservation and only renumbers.
bool CUndoBuffer::ReserveAndRenumber(int32_t capacity)
{
    if (capacity > 0) {
        try {
            m_records.reserve(static_cast<size_t>(capacity));
        } catch (const std::bad_alloc&) {
            return false;
        } catch (const std::length_error&) {
            return false;
        }
    }
    for (size_t i = 0; i < m_records.size(); ++i) m_records[i].index = static_cast<int32_t>(i);
    m_position = GetRecordCount();
    return true;
}

// ---- extra blocks ----------------------------------------------------------------------------------

UndoExtraBlock* CUndoBuffer::AllocateExtraBlock()
{
    // Embedded blocks are used first, which spares the heap for the few orders usually held at
    // once. A reused block is cleared, so nothing of its former card order remains.
    for (int32_t i = 0; i < EMBEDDED_BLOCKS; ++i) {
        if (!m_blockInUse[static_cast<size_t>(i)]) {
            m_blockInUse[static_cast<size_t>(i)] = true;
            m_blocks[static_cast<size_t>(i)] = UndoExtraBlock{};
            return &m_blocks[static_cast<size_t>(i)];
        }
    }
    // With every embedded block taken the block comes from the heap; FreeExtraBlock tells the two
    // apart by address.
    return new UndoExtraBlock{};
}

void CUndoBuffer::FreeExtraBlock(UndoExtraBlock* block)
{
    if (!block) return;
    // An embedded block must never reach delete, so its address is compared with each slot first.
    // The caller must drop its own pointer, because the slot may be handed out again.
    for (int32_t i = 0; i < EMBEDDED_BLOCKS; ++i) {
        if (block == &m_blocks[static_cast<size_t>(i)]) {
            m_blockInUse[static_cast<size_t>(i)] = false;
            return;
        }
    }
    delete block;
}

int32_t CUndoBuffer::CountEmbeddedBlocksInUse() const
{
    return static_cast<int32_t>(std::count(m_blockInUse.begin(), m_blockInUse.end(), true));
}

// Copies a record into this buffer without asking CanWrite and without moving m_position;
// ReserveAndRenumber can set the position afterwards. The action number stays that of the source.
// The source must not lie in this buffer's own list, since the append may move it before its block
// is read.
CUndoRecord& CUndoBuffer::AppendCopy(const CUndoRecord& source)
{
    CUndoRecord& record = m_records.emplace_back(source);
    record.owner = m_duel;
    record.index = static_cast<int32_t>(m_records.size()) - 1;
    // The copied pointer still names the source's block. It is cleared and replaced with a block
    // of this buffer, or both buffers would release the same one.
    record.extra = nullptr;
    if (source.extra && source.HasExtraBlockKind()) {
        record.extra = AllocateExtraBlock();
        *record.extra = *source.extra;
    }
    return record;
}

// ---- turn structure ------------------------------------------------------------------------------

CUndoRecord* CUndoBuffer::RecordPhaseBegin(int32_t oldPhase, int32_t newPhase)
{
    // Undo steps back to the start of a main or combat phase; the other phases are not points
    // anyone returns to.
    if (newPhase < 1 || newPhase > 3) return nullptr;
    return fillOldNew(writeRecord(UNDO_PHASE_BEGIN, UNDO_NONE), oldPhase, newPhase);
}

// The subject is the new team, so FindLastRecord can find the last turn a given team began. Both
// extra-turn ids are kept, since undoing the turn has to bring the former one back.
CUndoRecord* CUndoBuffer::RecordTurnBegin(int32_t oldTurnNumber, CTeam* oldTeam, CTeam* newTeam,
                                          int32_t oldExtraTurnId, int32_t newExtraTurnId)
{
    CUndoRecord* record = writeRecord(UNDO_TURN_BEGIN, UndoIdOf(newTeam));
    if (record) {
        record->At(16)->i = oldTurnNumber;
        record->SetTeam(20, oldTeam);
        record->SetTeam(24, newTeam);
        record->At(28)->i = oldExtraTurnId;
        record->At(32)->i = newExtraTurnId;
        // The plane deck's holder before and after the turn's hand-over; BeginTurn fills them in
        // once the new team has taken it.
        record->SetPlayer(36, nullptr);
        record->SetPlayer(40, nullptr);
    }
    return record;
}

CUndoRecord* CUndoBuffer::RecordExtraPhaseAdded(int32_t phase)
{
    // The queue changes by a single phase, so there is no old and new value; the phase fills both
    // words.
    return fillOldNew(writeRecord(UNDO_EXTRA_PHASE_ADDED, UNDO_NONE), phase, phase);
}

CUndoRecord* CUndoBuffer::RecordExtraPhaseTaken(int32_t phase)
{
    return fillOldNew(writeRecord(UNDO_EXTRA_PHASE_TAKEN, UNDO_NONE), phase, phase);
}

CUndoRecord* CUndoBuffer::RecordExtraTurnAdded(CTeam* team, int32_t id)
{
    CUndoRecord* record = writeRecord(UNDO_EXTRA_TURN_ADDED, UndoIdOf(team));
    if (record) record->At(16)->i = id;
    return record;
}

// Keeps both parts of the queued pair, the team as subject and the id at 16, so that the entry can
// be put back as it was.
CUndoRecord* CUndoBuffer::RecordExtraTurnTaken(CTeam* team, int32_t id)
{
    CUndoRecord* record = writeRecord(UNDO_EXTRA_TURN_TAKEN, UndoIdOf(team));
    if (record) record->At(16)->i = id;
    return record;
}

CUndoRecord* CUndoBuffer::RecordExtraTurnReturn(CTeam* oldTeam, CTeam* newTeam)
{
    CUndoRecord* record = writeRecord(UNDO_EXTRA_TURN_RETURN, UNDO_NONE);
    if (record) {
        record->SetTeam(16, oldTeam);
        record->SetTeam(20, newTeam);
    }
    return record;
}

CUndoRecord* CUndoBuffer::RecordCombatSubstep(int32_t oldSubstep, int32_t newSubstep, int32_t oldProgress,
                                              int32_t newProgress)
{
    // The sub-step fills 16 and 20 and the damage progress 24 and 28, each as an old and new pair,
    // so one record restores both together.
    CUndoRecord* record = fillOldNew(writeRecord(UNDO_COMBAT_SUBSTEP, UNDO_NONE), oldSubstep, newSubstep);
    if (record) {
        record->At(24)->i = oldProgress;
        record->At(28)->i = newProgress;
    }
    return record;
}

CUndoRecord* CUndoBuffer::RecordCombatState(int32_t oldState, int32_t newState)
{
    return fillOldNew(writeRecord(UNDO_COMBAT_STATE, UNDO_NONE), oldState, newState);
}

CUndoRecord* CUndoBuffer::RecordAttack(bool declared, CObject* attacker, CPlayer* player, CObject* starwarden)
{
    CUndoRecord* record = writeRecord(declared ? UNDO_ATTACK_DECLARED : UNDO_ATTACK_WITHDRAWN, UndoIdOf(attacker));
    if (record) {
        // Says which kind of id the next word holds: 1 for an object, 0 for a player. When a
        // starwarden is given the player argument is not stored.
        record->At(16)->i = starwarden ? 1 : 0;
        if (starwarden) record->SetObject(20, starwarden);
        else record->SetPlayer(20, player);
    }
    return record;
}

CUndoRecord* CUndoBuffer::RecordBlock(bool declared, CObject* blocker, CObject* attacker)
{
    CUndoRecord* record = writeRecord(declared ? UNDO_BLOCK_DECLARED : UNDO_BLOCK_WITHDRAWN, UndoIdOf(blocker));
    if (record) {
        // A blocked attacker is an object, so this is always 1, in the same sense as in
        // RecordAttack.
        record->At(16)->i = 1;
        record->SetObject(20, attacker);
    }
    return record;
}

CUndoRecord* CUndoBuffer::RecordFirstStrikeFlag(CObject* object, bool oldFlag, bool newFlag)
{
    return fillOldNew(writeRecord(UNDO_FIRST_STRIKE_FLAG, UndoIdOf(object)), oldFlag ? 1 : 0, newFlag ? 1 : 0);
}

CUndoRecord* CUndoBuffer::RecordAttackCount(CObject* object, int32_t oldCount, int32_t newCount, CPlayer* controller)
{
    CUndoRecord* record = fillOldNew(writeRecord(UNDO_ATTACK_COUNT, UndoIdOf(object)), oldCount, newCount);
    // The controller is stored as it was at the time, since it may have changed when the record is
    // read.
    if (record) record->SetPlayer(24, controller);
    return record;
}

CUndoRecord* CUndoBuffer::RecordBlockedFlag(CObject* object, bool oldFlag, bool newFlag)
{
    return fillOldNew(writeRecord(UNDO_BLOCKED_FLAG, UndoIdOf(object)), oldFlag ? 1 : 0, newFlag ? 1 : 0);
}

CUndoRecord* CUndoBuffer::RecordCombatOrder(CObject* object, int32_t i, int32_t j)
{
    return fillOldNew(writeRecord(UNDO_COMBAT_ORDER, UndoIdOf(object)), i, j);
}

CUndoRecord* CUndoBuffer::RecordCombatSetup() { return writeRecord(UNDO_COMBAT_SETUP, UNDO_NONE); }

CUndoRecord* CUndoBuffer::RecordActivationTallyCleared(CObject* object, int32_t key, int32_t oldCount)
{
    // The words hold the tally's key and the count it had; the count after clearing needs no word.
    return fillOldNew(writeRecord(UNDO_ACTIVATION_TALLY_CLEARED, UndoIdOf(object)), key, oldCount);
}

// Records the count going back to 0. The last roll is kept beside the old count, because both are
// needed to restore the player's state.
CUndoRecord* CUndoBuffer::RecordPlanarDieRolls(CPlayer* player, int32_t oldCount, int32_t oldLastRoll)
{
    CUndoRecord* record = fillOldNew(writeRecord(UNDO_PLANAR_DIE_ROLLS, UndoIdOf(player)), oldCount, 0);
    if (record) record->At(24)->i = oldLastRoll;
    return record;
}

CUndoRecord* CUndoBuffer::RecordPlanarDieRoll(CPlayer* player, int32_t oldCount, int32_t oldLastRoll, int32_t outcome)
{
    // The new count follows from the old one: a third roll is stored as 2 and 3. The roll's
    // outcome goes to 28, a word that RecordPlanarDieRolls does not fill.
    CUndoRecord* record = fillOldNew(writeRecord(UNDO_PLANAR_DIE_ROLLS, UndoIdOf(player)), oldCount, oldCount + 1);
    if (record) {
        record->At(24)->i = oldLastRoll;
        record->At(28)->i = outcome;
    }
    return record;
}

CUndoRecord* CUndoBuffer::RecordPlayScore(CPlayer* player, float oldScore, float newScore)
{
    CUndoRecord* record = writeRecord(UNDO_PLAY_SCORE, UndoIdOf(player));
    if (record) {
        // Scores are written through the float member of the word and must be read with Float; Int
        // would give their bit pattern.
        record->At(16)->f = oldScore;
        record->At(20)->f = newScore;
    }
    return record;
}

CUndoRecord* CUndoBuffer::RecordTurnOrderReversed(bool reversed)
{
    CUndoRecord* record = writeRecord(UNDO_TURN_ORDER_REVERSED, UNDO_NONE);
    // Only the given direction is stored. The setting has two states, so a toggle can be undone
    // without an old value.
    if (record) record->At(16)->i = reversed ? 1 : 0;
    return record;
}

CUndoRecord* CUndoBuffer::RecordRegenerationShields(CObject* object, int32_t oldCount, int32_t newCount)
{
    return fillOldNew(writeRecord(UNDO_REGENERATION_SHIELDS, UndoIdOf(object)), oldCount, newCount);
}

// The key at 20 is needed besides the chest id, because the object reaches this chest by its key.
CUndoRecord* CUndoBuffer::RecordKeyedChest(bool added, CObject* object, int32_t chestId, int32_t key)
{
    CUndoRecord* record = writeRecord(added ? UNDO_KEYED_CHEST_ADDED : UNDO_KEYED_CHEST_REMOVED, UndoIdOf(object));
    if (!record) return nullptr;
    record->At(16)->i = chestId;
    record->At(20)->i = key;
    return record;
}

CUndoRecord* CUndoBuffer::RecordObjectChest(bool acquired, CObject* object, int32_t chestId)
{
    CUndoRecord* record = writeRecord(acquired ? UNDO_CHEST_ACQUIRED : UNDO_CHEST_RELEASED, UndoIdOf(object));
    if (!record) return nullptr;
    record->SetObject(12, object);
    record->At(16)->i = chestId;
    return record;
}

CUndoRecord* CUndoBuffer::RecordFreeChest(bool acquired, int32_t chestId)
{
    // The subject is 0 where RecordObjectChest stores the object's id, and the kinds and the chest
    // id at 16 are the same for both.
    CUndoRecord* record = writeRecord(acquired ? UNDO_CHEST_ACQUIRED : UNDO_CHEST_RELEASED, 0);
    if (record) record->At(16)->i = chestId;
    return record;
}

// The two links are not stored in one run each: the former one fills 16 to 24 and 40 to 44, the
// later one 28 to 36 and 48 to 52. A reader has to collect each link from both ranges.
CUndoRecord* CUndoBuffer::RecordParenthoodChanged(CObject* object, const ParentLink& before, const ParentLink& after)
{
    CUndoRecord* record = writeRecord(UNDO_OBJECT_PARENT, UndoIdOf(object));
    if (!record) return nullptr;
    record->SetObject(16, before.object);
    record->SetPlayer(20, before.player);
    record->At(24)->i = before.kind;
    record->At(40)->i = before.step;
    record->At(44)->i = before.turn;
    record->SetObject(28, after.object);
    record->SetPlayer(32, after.player);
    record->At(36)->i = after.kind;
    record->At(48)->i = after.step;
    record->At(52)->i = after.turn;
    return record;
}

} // namespace VOR
