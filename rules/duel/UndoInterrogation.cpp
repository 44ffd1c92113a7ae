/*
 * Answers script questions about what has happened in a duel by walking its undo buffer backwards
 * from the newest record. Scripts first set filters, which stay in the object until they are
 * cleared or set again, and then ask for a test kind within a window. CountRecords drives the walk
 * and decides where it ends, while TestRecord says how much one record adds under the current
 * filters. The Lua methods at the end pop arguments, pass them on and push results.
 */
#include "rules/duel/UndoInterrogation.h"

#include "engine/script/IStack.h"
#include "engine/script/LuaObjectRef.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/StateBasedActions.h"
#include "rules/duel/Team.h"
#include "rules/duel/UndoBuffer.h"

namespace VOR {

namespace {

// The record that starts each window.
int32_t windowStopKind(int32_t window)
{
    switch (window) {
    case CUndoInterrogation::WINDOW_TURN: return UNDO_TURN_BEGIN;
    case CUndoInterrogation::WINDOW_PHASE: return UNDO_PHASE_BEGIN;
    case CUndoInterrogation::WINDOW_STEP: return UNDO_STEP_CHANGE;
    // An unknown window gives -1, which CountRecords takes as no stop record, so the walk may
    // reach the start of the buffer.
    default: return -1;
    }
}

// The spare objects of the duel (its pre-built slots) have no history of their own.
bool isSpare(const CObject* object)
{
    // Null is not spare, so an unset object filter does not block a query. Tokens are exempt even
    // when their id carries the slot bit.
    return object && (object->GetId() & CObject::SLOT_ID_BIT) != 0 && !object->IsToken();
}

// The range check keeps the shift defined, and the unsigned types make bit 31 usable. With mask 6,
// bits 1 and 2 are set and bit 0 is not.
bool hasBit(int32_t mask, int32_t bit)
{
    return bit >= 0 && bit < 32 && (static_cast<uint32_t>(mask) & (1u << bit)) != 0;
}

} // namespace

void CUndoInterrogation::Link(CDuel* duel)
{
    m_duel = duel;
    // Filters hold pointers to players and objects, so none may carry over from the duel linked
    // before.
    Clear();
}

void CUndoInterrogation::Clear()
{
    m_player = nullptr;
    m_object = nullptr;
    m_secondaryPlayer = nullptr;
    m_secondaryObject = nullptr;
    // With both "any" flags false and no secondary set, damageMatches rejects every damage record.
    // A script must call a secondary setter, if only with nil, before damage can match.
    m_anySecondaryPlayer = false;
    m_anySecondaryObject = false;
    m_cardType = ANY_CARD_TYPE;
    m_phase = ANY_PHASE;
    m_nonTokenOnly = false;
    m_combatOnly = false;
    m_fromZone = 0;
    m_toZone = 0;
    m_colour = 0;
    m_zoneChangeFlags = 0;
}

// Null here is a real choice, "any player", and differs from never having called the setter.
void CUndoInterrogation::SetSecondaryPlayer(CPlayer* player)
{
    m_secondaryPlayer = player;
    m_anySecondaryPlayer = player == nullptr;
}

void CUndoInterrogation::SetSecondaryObject(CObject* object)
{
    m_secondaryObject = object;
    m_anySecondaryObject = object == nullptr;
}

// The offset is passed in because each record kind keeps its player id in a different place. With
// no player set, every record passes.
bool CUndoInterrogation::isPlayer(const CUndoRecord& record, int32_t offset) const
{
    return !m_player || record.Int(offset) == UndoIdOf(m_player);
}

// The subject is the source of the damage and the id at 20 is its target; the value at 16 tells
// whether that target is an object or a player. The two target filters are independent: naming
// only a secondary player rules out all damage to objects.
bool CUndoInterrogation::damageMatches(const CUndoRecord& record) const
{
    if (m_object && record.SubjectId() != UndoIdOf(m_object)) return false;
    if (m_combatOnly && record.LowHalf(28) == 0) return false;
    const bool toObject = record.Int(16) == 1;
    const int32_t target = record.Int(20);
    if (toObject) {
        if (m_secondaryObject) return target == UndoIdOf(m_secondaryObject);
        return m_anySecondaryObject;
    }
    if (m_secondaryPlayer) return target == UndoIdOf(m_secondaryPlayer);
    return m_anySecondaryPlayer;
}

// Returns an amount for life lost and damage, and 0 or 1 for the other kinds, so the totals of
// CountRecords are sums rather than always numbers of records.
int32_t CUndoInterrogation::TestRecord(const CUndoRecord& record, int32_t testKind) const
{
    switch (testKind) {
    case TEST_LIFE_LOST: {
        const int32_t oldLife = record.Int(16);
        const int32_t newLife = record.Int(20);
        // Going from 20 to 17 adds 3, while a gain adds nothing and does not offset earlier
        // losses. For unrelated kinds these two values mean something else, but the kind checks
        // below still return 0.
        if (newLife >= oldLife) return 0;
        if (record.kind == UNDO_LIFE_TOTAL) return isPlayer(record, 12) ? oldLife - newLife : 0;
        if (record.kind != UNDO_TEAM_LIFE_TOTAL) return 0;
        if (!m_player) return oldLife - newLife;
        const bool team = m_player->GetTeam() && record.SubjectId() == UndoIdOf(m_player->GetTeam());
        // A team record that names no player counts for each member of the team; one that names a
        // player counts only for that player.
        const bool who = record.Int(24) == UNDO_NONE || record.Int(24) == UndoIdOf(m_player);
        return team && who ? oldLife - newLife : 0;
    }
    case TEST_CARDS_DRAWN:
        if (record.kind != UNDO_ZONE_CHANGE_BEGIN || record.Int(16) != ZONE_LIBRARY || record.Int(24) != ZONE_HAND ||
            (record.Int(40) & MOVE_DRAWN) == 0)
            return 0;
        return isPlayer(record, 28) ? 1 : 0;
    case TEST_HAND_REVEALED:
        if (record.kind != UNDO_HAND_REVEALED) return 0;
        return (!m_player || record.SubjectId() == UndoIdOf(m_player) || !m_secondaryPlayer ||
                record.Int(16) == UndoIdOf(m_secondaryPlayer))
                   ? 1
                   : 0;
    case TEST_DAMAGE_DEALT:
        if (record.kind != UNDO_DAMAGE_DEALT || !damageMatches(record)) return 0;
        return record.Int(24);
    case TEST_ZONE_ARRIVALS: {
        if (record.kind != UNDO_ZONE_CHANGE_END) return 0;
        if (m_fromZone != 0 && record.Int(16) != m_fromZone) return 0;
        if (m_toZone != 0 && record.Int(24) != m_toZone) return 0;
        // The cast keeps 16 bits, so a card type of 16 or above never matches here, whereas spells
        // cast are tested against a full 32-bit mask.
        if (m_cardType != ANY_CARD_TYPE && !hasBit(static_cast<uint16_t>(record.LowHalf(52)), m_cardType)) return 0;
        if (!isPlayer(record, 28)) return 0;
        if (m_object && record.SubjectId() != UndoIdOf(m_object)) return 0;
        const int32_t flags = record.Int(40);
        if (m_nonTokenOnly && (flags & MOVE_TOKEN_DEFINITION) != 0) return 0;
        // All requested flags must be present: asking for 6 rejects a record whose flags are 4.
        if (m_zoneChangeFlags != 0 && (flags & m_zoneChangeFlags) != m_zoneChangeFlags) return 0;
        return 1;
    }
    case TEST_SPELLS_CAST:
        if (record.kind != UNDO_SPELL_CAST || !isPlayer(record, 12)) return 0;
        if (m_cardType != ANY_CARD_TYPE && !hasBit(record.Int(20), m_cardType)) return 0;
        if (m_colour != 0 && !hasBit(record.Int(24), m_colour)) return 0;
        return 1;
    case TEST_ATTACKS:
        if (record.kind != UNDO_ATTACK_COUNT || !isPlayer(record, 24)) return 0;
        if (m_object && record.SubjectId() != UndoIdOf(m_object)) return 0;
        // One record adds 1 at most, however large its stored value is.
        return record.Int(20) > 0 ? 1 : 0;
    case TEST_PHASES_BEGUN:
        if (record.kind != UNDO_PHASE_BEGIN) return 0;
        return m_phase == ANY_PHASE || record.Int(20) == m_phase ? 1 : 0;
    default: return 0;
    }
}

// A limit of 0 or less means no cap. A missing duel or a spare object in either filter gives 0.
int32_t CUndoInterrogation::CountRecords(int32_t testKind, int32_t limit, int32_t window) const
{
    if (!m_duel || isSpare(m_object) || isSpare(m_secondaryObject)) return 0;
    m_duel->GetStateBasedActions().NoteReadBeyondPosition();
    const CUndoBuffer& undo = m_duel->GetUndoBuffer();
    const int32_t stop = windowStopKind(window);
    // UNDO_NONE stands for an unset filter, which is why the check at the end of the loop first
    // excludes records whose own subject is UNDO_NONE.
    const int32_t object = m_object ? UndoIdOf(m_object) : UNDO_NONE;
    const int32_t secondary = m_secondaryObject ? UndoIdOf(m_secondaryObject) : UNDO_NONE;
    int32_t count = 0;
    // The whole vector, records after the position of a replay included.
    for (int32_t i = undo.GetRecordCount() - 1; i >= 0; --i) {
        const CUndoRecord& record = *undo.RecordAt(i);
        // Checked before the record is tested, so the record that opens the window is never
        // counted itself. Counting phases begun within the phase window therefore gives 0.
        if (stop >= 0 && record.kind == stop) return count;
        count += TestRecord(record, testKind);
        // Amounts can jump past the limit, so the limit itself is returned: a count of 2 plus 5
        // damage with limit 3 gives 3.
        if (limit > 0 && count >= limit) return limit;
        // A zone change of a filtered object ends the walk, so what it did before that move is
        // left out. The test comes after counting, so the move's own record, such as a draw, still
        // contributes.
        if (record.kind == UNDO_ZONE_CHANGE_BEGIN && record.SubjectId() != UNDO_NONE &&
            (record.SubjectId() == object || record.SubjectId() == secondary))
            return count;
    }
    return count;
}

// ---- script methods --------------------------------------------------------------------------------

namespace {

int32_t popInt(IStack& stack)
{
    // Starts at 0 so that the result is defined even if the pop does not write a value.
    int32_t value = 0;
    stack.PopS32(value);
    return value;
}

} // namespace

int CUndoInterrogation::LuaSetPlayer(IStack& stack)
{
    SetPlayer(qv_Lua_PopTableObjectOrNil<CPlayer>(stack));
    return 0;
}

int CUndoInterrogation::LuaSetObject(IStack& stack)
{
    SetObject(qv_Lua_PopTableObjectOrNil<CObject>(stack));
    return 0;
}

int CUndoInterrogation::LuaSetSecondaryPlayer(IStack& stack)
{
    SetSecondaryPlayer(qv_Lua_PopTableObjectOrNil<CPlayer>(stack));
    return 0;
}

int CUndoInterrogation::LuaSetSecondaryObject(IStack& stack)
{
    SetSecondaryObject(qv_Lua_PopTableObjectOrNil<CObject>(stack));
    return 0;
}

int CUndoInterrogation::LuaSetFromZone(IStack& stack)
{
    SetFromZone(popInt(stack));
    return 0;
}

int CUndoInterrogation::LuaSetToZone(IStack& stack)
{
    SetToZone(popInt(stack));
    return 0;
}

int CUndoInterrogation::LuaSetType(IStack& stack)
{
    SetCardType(popInt(stack));
    return 0;
}

int CUndoInterrogation::LuaSetPhase(IStack& stack)
{
    SetPhase(popInt(stack));
    return 0;
}

int CUndoInterrogation::LuaSetColour(IStack& stack)
{
    SetColour(popInt(stack));
    return 0;
}

int CUndoInterrogation::LuaSetZoneChangeFlags(IStack& stack)
{
    SetZoneChangeFlags(popInt(stack));
    return 0;
}

// Takes no argument from the script; Clear sets the flag back to false.
int CUndoInterrogation::LuaSetNonTokenOnly(IStack&)
{
    SetNonTokenOnly();
    return 0;
}

int CUndoInterrogation::LuaSetCombatOnly(IStack&)
{
    SetCombatOnly();
    return 0;
}

int CUndoInterrogation::LuaClear(IStack&)
{
    Clear();
    return 0;
}

int CUndoInterrogation::LuaTest(IStack& stack)
{
    // Popped in separate statements because C++ does not fix the order in which call arguments are
    // evaluated, and the kind must come off before the window.
    const int32_t kind = popInt(stack);
    const int32_t window = popInt(stack);
    stack.PushBool(Test(kind, window));
    return 1;
}

int CUndoInterrogation::LuaCount(IStack& stack)
{
    const int32_t kind = popInt(stack);
    const int32_t window = popInt(stack);
    int32_t limit = 0;
    // The limit is optional. Once kind and window are popped, a number still at index 1 is taken
    // as the limit; otherwise it stays 0 and the count is uncapped.
    if (stack.Size() >= 1 && stack.IsNumber(1)) limit = popInt(stack);
    stack.PushS32(CountRecords(kind, limit, window));
    return 1;
}

const LuaMethodEntry<CUndoInterrogation>* CUndoInterrogation::LuaMethods()
{
    // Static, so the returned pointer stays valid after the call. No length is returned with it,
    // so the null name must remain the last entry to mark the end.
    static const LuaMethodEntry<CUndoInterrogation> methods[] = {
        {"SetPlayer", &CUndoInterrogation::LuaSetPlayer},
        {"SetObject", &CUndoInterrogation::LuaSetObject},
        {"SetSecondaryPlayer", &CUndoInterrogation::LuaSetSecondaryPlayer},
        {"SetSecondaryObject", &CUndoInterrogation::LuaSetSecondaryObject},
        {"SetFromZone", &CUndoInterrogation::LuaSetFromZone},
        {"SetToZone", &CUndoInterrogation::LuaSetToZone},
        {"SetType", &CUndoInterrogation::LuaSetType},
        {"SetPhase", &CUndoInterrogation::LuaSetPhase},
        {"SetColour", &CUndoInterrogation::LuaSetColour},
        {"SetZoneChangeFlags", &CUndoInterrogation::LuaSetZoneChangeFlags},
        {"SetNonTokenOnly", &CUndoInterrogation::LuaSetNonTokenOnly},
        {"SetCombatOnly", &CUndoInterrogation::LuaSetCombatOnly},
        {"Clear", &CUndoInterrogation::LuaClear},
        {"Test", &CUndoInterrogation::LuaTest},
        {"Count", &CUndoInterrogation::LuaCount},
        {nullptr},
    };
    return methods;
}

} // namespace VOR
