#include "rules/duel/UndoBuffer.h"

#include "rules/duel/DataChest.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/Stack.h"
#include "rules/duel/Team.h"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace VOR {

// ---- CUndoRecord ----------------------------------------------------------------------------------

UndoWord* CUndoRecord::At(int32_t offset)
{
    if (offset == 12) return &subject;
    if (offset < FIRST_DATA_OFFSET || offset > LAST_DATA_OFFSET || (offset & 3) != 0) return nullptr;
    return &data[static_cast<size_t>((offset - FIRST_DATA_OFFSET) / 4)];
}

const UndoWord* CUndoRecord::At(int32_t offset) const
{
    return const_cast<CUndoRecord*>(this)->At(offset);
}

int32_t CUndoRecord::Int(int32_t offset) const
{
    const UndoWord* word = At(offset);
    return word ? word->i : 0;
}

void CUndoRecord::SetHalves(int32_t offset, int16_t low, int16_t high)
{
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
    return static_cast<int16_t>(static_cast<uint32_t>(Int(offset)) >> 16);
}

int32_t CUndoRecord::SerialisedSize() const
{
    return STORED_SIZE + ExtraSize();
}

int32_t CUndoRecord::ExtraSize() const
{
    return (kind == UNDO_LIBRARY_ORDER || kind == UNDO_PLANE_DECK_ORDER) ? UndoExtraBlock::STORED_SIZE : 0;
}

// ---- CUndoBuffer ----------------------------------------------------------------------------------

CUndoBuffer::~CUndoBuffer()
{
    TruncateAt(0);
}

bool CUndoBuffer::CanWrite() const
{
    if (m_replaying) return false;
    if (m_suppression != 0) return false;
    if (m_restoring && m_restoring()) return false;
    if (m_busy) return false;
    return true;
}

CUndoRecord* CUndoBuffer::AddRecord(int32_t kind)
{
    if (!CanWrite()) return nullptr;
    m_busy = true;
    CUndoRecord& record = m_records.emplace_back();
    record.owner = m_duel;
    record.kind = kind;
    record.actionNumber = m_actionCount ? *m_actionCount : 0;
    record.index = static_cast<int32_t>(m_records.size()) - 1;
    m_position = static_cast<int32_t>(m_records.size());
    m_busy = false;
    return &record;
}

CUndoRecord* CUndoBuffer::writeRecord(int32_t kind, const void* subject)
{
    CUndoRecord* record = AddRecord(kind);
    if (record) record->subject.ref = subject;
    return record;
}

CUndoRecord* CUndoBuffer::RecordStartOfPlay()
{
    CUndoRecord* record = AddRecord(UNDO_DUEL_START);
    if (record) m_startOfPlay = GetRecordCount();
    return record;
}

CUndoRecord* CUndoBuffer::RecordActionsSettled()
{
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

CUndoRecord* CUndoBuffer::RecordZoneChange(bool begin, const UndoZoneChange& change)
{
    CUndoRecord* record = writeRecord(begin ? UNDO_ZONE_CHANGE_BEGIN : UNDO_ZONE_CHANGE_END, nullptr);
    if (!record) return nullptr;
    record->subject.object = change.object;
    record->At(16)->i = change.fromZone;
    record->At(20)->player = change.fromPlayer;
    record->At(24)->i = change.toZone;
    record->At(28)->player = change.toPlayer;
    record->At(32)->i = change.positionA;
    record->At(36)->i = change.positionB;
    record->At(40)->i = change.flags;
    record->At(44)->i = change.oldTimestamp;
    record->At(48)->i = change.timestamp;
    record->SetHalves(52, change.cardTypeMask, change.characteristicFlags);
    record->SetHalves(56, change.oldRevealMask, change.revealMask);
    return record;
}

CUndoRecord* CUndoBuffer::RecordObjectFlag(CObject* object, int32_t flag, bool value)
{
    CUndoRecord* record = writeRecord(UNDO_OBJECT_FLAG, nullptr);
    if (record) {
        record->subject.object = object;
        record->At(16)->i = flag;
        record->At(20)->i = value ? 1 : 0;
    }
    return record;
}

CUndoRecord* CUndoBuffer::RecordLibraryOrder(CPlayer* player, const std::vector<CObject*>& oldOrder,
                                             const std::vector<CObject*>& newOrder)
{
    // The block holds 256 cards per order; an empty library has no order worth recording and a
    // larger one cannot be held, so neither writes a record.
    const size_t count = oldOrder.size();
    if (count == 0 || count > static_cast<size_t>(UndoExtraBlock::MAX_CARDS) || newOrder.size() != count) return nullptr;
    if (!CanWrite()) return nullptr;
    UndoExtraBlock* block = AllocateExtraBlock();
    CUndoRecord* record = writeRecord(UNDO_LIBRARY_ORDER, nullptr);
    if (!record) {
        FreeExtraBlock(block);
        return nullptr;
    }
    record->subject.player = player;
    block->count = static_cast<int32_t>(count);
    std::copy(oldOrder.begin(), oldOrder.end(), block->oldOrder.begin());
    std::copy(newOrder.begin(), newOrder.end(), block->newOrder.begin());
    record->extra = block;
    return record;
}

namespace {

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
        record->At(16)->player = oldPlayer;
        record->At(20)->player = newPlayer;
    }
    return record;
}

} // namespace

CUndoRecord* CUndoBuffer::RecordLifeTotal(CPlayer* player, int32_t oldLife, int32_t newLife)
{
    CUndoRecord* record = fillOldNew(writeRecord(UNDO_LIFE_TOTAL, player), oldLife, newLife);
    if (record) record->At(24)->i = 0;
    return record;
}

CUndoRecord* CUndoBuffer::RecordPlayerOut(CPlayer* player)
{
    return writeRecord(UNDO_PLAYER_OUT, player);
}

CUndoRecord* CUndoBuffer::RecordTeamLifeTotal(CTeam* team, int32_t oldLife, int32_t newLife, CPlayer* source)
{
    CUndoRecord* record = fillOldNew(writeRecord(UNDO_TEAM_LIFE_TOTAL, team), oldLife, newLife);
    if (record) record->At(24)->player = source;
    return record;
}

CUndoRecord* CUndoBuffer::RecordTeamWon(CTeam* team)
{
    return writeRecord(UNDO_TEAM_WON, team);
}

CUndoRecord* CUndoBuffer::RecordTeamEliminated(CTeam* team)
{
    return writeRecord(UNDO_TEAM_ELIMINATED, team);
}

CUndoRecord* CUndoBuffer::RecordObjectDamage(CObject* object, int32_t oldDamage, int32_t newDamage)
{
    return fillOldNew(writeRecord(UNDO_OBJECT_DAMAGE, object), oldDamage, newDamage);
}

CUndoRecord* CUndoBuffer::RecordCounters(CObject* object, int32_t counterType, int32_t amount)
{
    return fillOldNew(writeRecord(UNDO_COUNTERS, object), counterType, amount);
}

CUndoRecord* CUndoBuffer::RecordTokenCreated(int32_t objectKey, int32_t cardNameKey)
{
    return fillOldNew(writeRecord(UNDO_TOKEN_CREATED, nullptr), objectKey, cardNameKey);
}

CUndoRecord* CUndoBuffer::RecordSummoningSickness(CObject* object, bool oldFlag, bool newFlag)
{
    return fillOldNew(writeRecord(UNDO_SUMMONING_SICKNESS, object), oldFlag ? 1 : 0, newFlag ? 1 : 0);
}

CUndoRecord* CUndoBuffer::RecordBaseController(CObject* object, CPlayer* oldController, CPlayer* newController)
{
    return fillOldNewPlayers(writeRecord(UNDO_BASE_CONTROLLER, object), oldController, newController);
}

CUndoRecord* CUndoBuffer::RecordController(CObject* object, CPlayer* oldController, CPlayer* newController)
{
    return fillOldNewPlayers(writeRecord(UNDO_CONTROLLER, object), oldController, newController);
}

CUndoRecord* CUndoBuffer::RecordPoisonCounters(CPlayer* player, int32_t oldCount, int32_t newCount)
{
    return fillOldNew(writeRecord(UNDO_POISON_COUNTERS, player), oldCount, newCount);
}

CUndoRecord* CUndoBuffer::RecordTeamPoisonCounters(CTeam* team, int32_t oldCount, int32_t newCount)
{
    return fillOldNew(writeRecord(UNDO_TEAM_POISON_COUNTERS, team), oldCount, newCount);
}

CUndoRecord* CUndoBuffer::RecordSlotUsed(CObject* object, int32_t slot)
{
    CUndoRecord* record = writeRecord(UNDO_DUEL_SLOT_USED, object);
    if (record) record->At(16)->i = slot;
    return record;
}

CUndoRecord* CUndoBuffer::RecordRevealMask(CObject* object, uint16_t oldMask, uint16_t newMask)
{
    if (oldMask == newMask) return nullptr;
    CUndoRecord* record = writeRecord(UNDO_REVEAL_MASK, object);
    if (record) record->SetHalves(16, static_cast<int16_t>(oldMask), static_cast<int16_t>(newMask));
    return record;
}

CUndoRecord* CUndoBuffer::RecordHandRevealed(CPlayer* viewer, CPlayer* owner)
{
    CUndoRecord* record = writeRecord(UNDO_HAND_REVEALED, viewer);
    if (record) record->At(16)->player = owner;
    return record;
}

CUndoRecord* CUndoBuffer::RecordHandHidden(CPlayer* viewer, CPlayer* owner)
{
    CUndoRecord* record = writeRecord(UNDO_HAND_HIDDEN, viewer);
    if (record) record->At(16)->player = owner;
    return record;
}

// ---- stack -----------------------------------------------------------------------------------------

namespace {

CUndoRecord* fillStackRecord(CUndoRecord* record, CObject* object, const void* ability, int32_t chestId,
                             CPlayer* player, int32_t entryId)
{
    if (record) {
        record->subject.object = object;
        record->At(16)->ref = ability;
        record->At(20)->i = chestId;
        record->At(24)->player = player;
        record->At(28)->i = entryId;
    }
    return record;
}

} // namespace

CUndoRecord* CUndoBuffer::RecordStackPush(CObject* object, const void* ability, int32_t chestId, CPlayer* player,
                                          int32_t entryId)
{
    return fillStackRecord(writeRecord(UNDO_STACK_PUSH, nullptr), object, ability, chestId, player, entryId);
}

CUndoRecord* CUndoBuffer::RecordStackRemove(CObject* object, const void* ability, int32_t chestId,
                                            CPlayer* player, int32_t entryId)
{
    return fillStackRecord(writeRecord(UNDO_STACK_REMOVE, nullptr), object, ability, chestId, player, entryId);
}

CUndoRecord* CUndoBuffer::RecordSpellCast(CPlayer* caster, CObject* object, uint32_t cardTypeMask,
                                          uint32_t colourMask)
{
    CUndoRecord* record = writeRecord(UNDO_SPELL_CAST, caster);
    if (record) {
        record->At(16)->object = object;
        record->At(20)->i = static_cast<int32_t>(cardTypeMask & 0x3FFu);
        record->At(24)->i = static_cast<int32_t>(colourMask & 0x3Eu);
    }
    return record;
}

CUndoRecord* CUndoBuffer::RecordPlayerDamage(CObject* source, CPlayer* player, int32_t amount, bool combat)
{
    CUndoRecord* record = writeRecord(UNDO_DAMAGE_DEALT, source);
    if (!record) return nullptr;
    record->At(16)->i = 0; // the receiver is a player
    record->At(20)->player = player;
    record->At(24)->i = amount;
    record->SetHalves(28, combat ? 1 : 0, 0);
    return record;
}

// ---- positions -------------------------------------------------------------------------------------

CUndoRecord* CUndoBuffer::RecordAt(int32_t index)
{
    if (index < 0 || index >= GetRecordCount()) return nullptr;
    return &m_records[static_cast<size_t>(index)];
}

const CUndoRecord* CUndoBuffer::RecordAt(int32_t index) const
{
    return const_cast<CUndoBuffer*>(this)->RecordAt(index);
}

CUndoRecord* CUndoBuffer::LastRecord()
{
    return m_records.empty() ? nullptr : &m_records.back();
}

CUndoRecord* CUndoBuffer::CurrentRecord()
{
    return RecordAt(m_position);
}

CUndoRecord* CUndoBuffer::FindLastRecord(int32_t kind, const void* subject, int32_t fromIndex, int32_t* actionNumber)
{
    int32_t start = fromIndex;
    if (start < 0 || start >= GetRecordCount()) start = GetRecordCount();
    for (int32_t i = start - 1; i >= 0; --i) {
        CUndoRecord& record = m_records[static_cast<size_t>(i)];
        if (record.kind != kind) continue;
        if (subject && record.subject.ref != subject) continue;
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
    return 0;
}

bool CUndoBuffer::FindLastZoneChangeBegin(const CObject* object, int32_t& actionNumber, int32_t& fromZone,
                                          CPlayer*& fromPlayer) const
{
    for (int32_t i = GetRecordCount() - 1; i >= 0; --i) {
        const CUndoRecord& record = m_records[static_cast<size_t>(i)];
        if (record.kind != UNDO_ZONE_CHANGE_BEGIN) continue;
        if (object && record.subject.ref != object) continue;
        actionNumber = record.actionNumber;
        fromZone = record.Int(16);
        fromPlayer = record.At(20)->player;
        return true;
    }
    return false;
}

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

void CUndoBuffer::TruncateAt(int32_t position)
{
    if (position < 0) position = 0;
    if (position >= GetRecordCount()) return;
    for (size_t i = static_cast<size_t>(position); i < m_records.size(); ++i) {
        FreeExtraBlock(m_records[i].extra);
        m_records[i].extra = nullptr;
    }
    m_records.erase(m_records.begin() + position, m_records.end());
    if (m_position > position) m_position = position;
    if (m_startOfPlay > position) m_startOfPlay = position;
}

// ---- extra blocks ----------------------------------------------------------------------------------

UndoExtraBlock* CUndoBuffer::AllocateExtraBlock()
{
    for (int32_t i = 0; i < EMBEDDED_BLOCKS; ++i) {
        if (!m_blockInUse[static_cast<size_t>(i)]) {
            m_blockInUse[static_cast<size_t>(i)] = true;
            m_blocks[static_cast<size_t>(i)] = UndoExtraBlock{};
            return &m_blocks[static_cast<size_t>(i)];
        }
    }
    return new UndoExtraBlock{};
}

void CUndoBuffer::FreeExtraBlock(UndoExtraBlock* block)
{
    if (!block) return;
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

// ---- turn structure ------------------------------------------------------------------------------

CUndoRecord* CUndoBuffer::RecordPhaseBegin(int32_t oldPhase, int32_t newPhase)
{
    // Undo steps back to the start of a main or combat phase; the other phases are not points
    // anyone returns to.
    if (newPhase < 1 || newPhase > 3) return nullptr;
    return fillOldNew(writeRecord(UNDO_PHASE_BEGIN, nullptr), oldPhase, newPhase);
}

CUndoRecord* CUndoBuffer::RecordTurnBegin(int32_t oldTurnNumber, CTeam* oldTeam, CTeam* newTeam,
                                          int32_t oldExtraTurnId, int32_t newExtraTurnId)
{
    CUndoRecord* record = writeRecord(UNDO_TURN_BEGIN, newTeam);
    if (record) {
        record->At(16)->i = oldTurnNumber;
        record->At(20)->team = oldTeam;
        record->At(24)->team = newTeam;
        record->At(28)->i = oldExtraTurnId;
        record->At(32)->i = newExtraTurnId;
    }
    return record;
}

CUndoRecord* CUndoBuffer::RecordExtraPhaseAdded(int32_t phase)
{
    CUndoRecord* record = writeRecord(UNDO_EXTRA_PHASE_ADDED, nullptr);
    if (record) record->At(16)->i = phase;
    return record;
}

CUndoRecord* CUndoBuffer::RecordExtraPhaseTaken(int32_t phase)
{
    CUndoRecord* record = writeRecord(UNDO_EXTRA_PHASE_TAKEN, nullptr);
    if (record) record->At(16)->i = phase;
    return record;
}

CUndoRecord* CUndoBuffer::RecordExtraTurnAdded(CTeam* team, int32_t id)
{
    CUndoRecord* record = writeRecord(UNDO_EXTRA_TURN_ADDED, team);
    if (record) record->At(16)->i = id;
    return record;
}

CUndoRecord* CUndoBuffer::RecordExtraTurnTaken(CTeam* team, int32_t id)
{
    CUndoRecord* record = writeRecord(UNDO_EXTRA_TURN_TAKEN, team);
    if (record) record->At(16)->i = id;
    return record;
}

CUndoRecord* CUndoBuffer::RecordExtraTurnReturn(CTeam* oldTeam, CTeam* newTeam)
{
    CUndoRecord* record = writeRecord(UNDO_EXTRA_TURN_RETURN, nullptr);
    if (record) {
        record->At(16)->team = oldTeam;
        record->At(20)->team = newTeam;
    }
    return record;
}

CUndoRecord* CUndoBuffer::RecordCombatSubstep(int32_t oldSubstep, int32_t newSubstep, int32_t oldProgress,
                                              int32_t newProgress)
{
    CUndoRecord* record = fillOldNew(writeRecord(UNDO_COMBAT_SUBSTEP, nullptr), oldSubstep, newSubstep);
    if (record) {
        record->At(24)->i = oldProgress;
        record->At(28)->i = newProgress;
    }
    return record;
}

CUndoRecord* CUndoBuffer::RecordCombatState(int32_t oldState, int32_t newState)
{
    return fillOldNew(writeRecord(UNDO_COMBAT_STATE, nullptr), oldState, newState);
}

CUndoRecord* CUndoBuffer::RecordActivationTallyCleared(CObject* object, int32_t key, int32_t oldCount)
{
    return fillOldNew(writeRecord(UNDO_ACTIVATION_TALLY_CLEARED, object), key, oldCount);
}

CUndoRecord* CUndoBuffer::RecordPlanarDieRolls(CPlayer* player, int32_t oldCount, int32_t oldLastRoll)
{
    return fillOldNew(writeRecord(UNDO_PLANAR_DIE_ROLLS, player), oldCount, oldLastRoll);
}

CUndoRecord* CUndoBuffer::RecordPlayScore(CPlayer* player, float oldScore, float newScore)
{
    CUndoRecord* record = writeRecord(UNDO_PLAY_SCORE, player);
    if (record) {
        record->At(16)->f = oldScore;
        record->At(20)->f = newScore;
    }
    return record;
}

CUndoRecord* CUndoBuffer::RecordTurnOrderReversed(bool reversed)
{
    CUndoRecord* record = writeRecord(UNDO_TURN_ORDER_REVERSED, nullptr);
    if (record) record->At(16)->i = reversed ? 1 : 0;
    return record;
}

CUndoRecord* CUndoBuffer::RecordRegenerationShields(CObject* object, int32_t oldCount, int32_t newCount)
{
    return fillOldNew(writeRecord(UNDO_REGENERATION_SHIELDS, object), oldCount, newCount);
}

// Undoes the records after position, newest first, for the kinds that can be undone so far
// (zone changes, object flags, damage and summoning sickness, life and poison of players and
// teams, logged data chests), then drops them: what was abandoned is not redone.
void CUndoBuffer::RollBackTo(int32_t position)
{
    const int32_t count = GetRecordCount();
    if (position < 0 || position >= count) return;
    SetReplaying(true);
    SetBackwards(true);
    for (int32_t index = count - 1; index >= position; --index) {
        CUndoRecord* record = RecordAt(index);
        if (!record) continue;
        switch (record->kind) {
        case UNDO_ZONE_CHANGE_END:
            if (CObject* object = record->subject.object) {
                const int32_t fromZone = record->Int(16);
                CPlayer* fromPlayer = record->At(20)->player;
                const int32_t toZone = record->Int(24);
                const int32_t formerIndex = record->Int(32);
                const int32_t newIndex = record->Int(36);
                object->MoveToZoneForReplay(static_cast<ZoneNumber>(toZone), static_cast<ZoneNumber>(fromZone), fromPlayer, formerIndex, newIndex);
                object->ReplayZoneChangeRecord(static_cast<ZoneNumber>(toZone), static_cast<ZoneNumber>(fromZone), fromPlayer, formerIndex, newIndex);
                if (toZone == ZONE_STACK && object->GetZone() != ZONE_STACK) {
                    if (m_duel) m_duel->GetStack().OnSpellLeftStack(object);
                }
            }
            break;
        case UNDO_OBJECT_FLAG:
            if (CObject* object = record->subject.object) object->SetStatus(record->Int(16), record->Int(20) == 0);
            break;
        case UNDO_LIFE_TOTAL:
            if (CPlayer* player = record->subject.player) player->SetLifeTotalDirect(record->Int(16));
            break;
        case UNDO_POISON_COUNTERS:
            if (CPlayer* player = record->subject.player) player->SetPoisonCountersDirect(record->Int(16));
            break;
        case UNDO_TEAM_LIFE_TOTAL:
            if (CTeam* team = record->subject.team) team->RestoreSharedLife(record->Int(16));
            break;
        case UNDO_TEAM_POISON_COUNTERS:
            if (CTeam* team = record->subject.team) team->RestoreSharedPoison(record->Int(16));
            break;
        case UNDO_OBJECT_DAMAGE:
            if (CObject* object = record->subject.object) object->SetDamage(record->Int(16));
            break;
        case UNDO_SUMMONING_SICKNESS:
            if (CObject* object = record->subject.object) object->SetSummoningSick(record->Int(16) != 0);
            break;
        case UNDO_ACTIVATION_TALLY_CLEARED:
            if (CObject* object = record->subject.object) object->SetActivationCount(record->Int(16), record->Int(20));
            break;
        case UNDO_COUNTERS:
            if (CObject* object = record->subject.object) object->ReplayCounters(record->Int(16), -record->Int(20));
            break;
        case UNDO_CHEST_VALUE:
        case UNDO_CHEST_ATTACHMENT:
        case UNDO_CHEST_COMPARTMENT_FLAGS:
        case UNDO_CHEST_COMPARTMENT_ASSIGNMENT:
            if (m_duel) CDataChest::ApplyRecord(*m_duel, *record, true);
            break;
        default:
            break;
        }
    }
    SetBackwards(false);
    SetReplaying(false);
    TruncateAt(position);
    SetPositionToEnd();
}

} // namespace VOR
