// VOR::CUndoInterrogation: the questions card scripts ask about what has happened - how much life
// a player lost, how many cards were drawn, how much damage an object dealt, how many spells were
// cast - answered by walking the duel's undo history backwards from the newest record. Script
// class "__UndoInterrogation"; the duel keeps one, which scripts clear before use.
//
// What a caller must know:
// - The query only reads the history; it never changes the duel.
// - A walk stops at the window's start (the newest turn, phase or step record), at the limit, and
//   where the object asked about last began to change zones (its history as this object).
// - Criteria stay set between questions until Clear.
#pragma once

#include "engine/script/LuaClass.h"

#include <cstdint>

class IStack;

namespace VOR {

class CDuel;
class CObject;
class CPlayer;
struct CUndoRecord;

class CUndoInterrogation : public CLuaClass<CUndoInterrogation> {
public:
    // What Test and Count look for.
    enum TestKind : int32_t {
        TEST_LIFE_LOST = 0,
        TEST_CARDS_DRAWN = 1,
        TEST_HAND_REVEALED = 2,
        TEST_DAMAGE_DEALT = 3,
        TEST_ZONE_ARRIVALS = 4,
        TEST_SPELLS_CAST = 5,
        TEST_ATTACKS = 6,
        TEST_PHASES_BEGUN = 7,
    };
    // How far back: the whole history, this turn, this phase, this step.
    enum Window : int32_t {
        WINDOW_HISTORY = 0,
        WINDOW_TURN = 1,
        WINDOW_PHASE = 2,
        WINDOW_STEP = 3,
    };
    static constexpr int32_t ANY_CARD_TYPE = 10;
    static constexpr int32_t ANY_PHASE = 5;

    CUndoInterrogation() = default;
    ~CUndoInterrogation() override = default;
    CUndoInterrogation(const CUndoInterrogation&) = delete;
    CUndoInterrogation& operator=(const CUndoInterrogation&) = delete;

    // Links the query to the duel whose history it reads, and clears it.
    void Link(CDuel* duel);
    void Clear();

    void SetPlayer(CPlayer* player) { m_player = player; }
    void SetObject(CObject* object) { m_object = object; }
    // With null the secondary criterion is none and "any" is set; with a player (object) it is
    // that one and "any" is clear.
    void SetSecondaryPlayer(CPlayer* player);
    void SetSecondaryObject(CObject* object);
    void SetFromZone(int32_t zone) { m_fromZone = zone; }
    void SetToZone(int32_t zone) { m_toZone = zone; }
    void SetCardType(int32_t type) { m_cardType = type; }
    void SetPhase(int32_t phase) { m_phase = phase; }
    void SetColour(int32_t colour) { m_colour = colour; }
    void SetZoneChangeFlags(int32_t flags) { m_zoneChangeFlags = flags; }
    void SetNonTokenOnly() { m_nonTokenOnly = true; }
    void SetCombatOnly() { m_combatOnly = true; }

    // The count over the window (limit above 0 stops there). Test kinds outside 0-7 count
    // nothing; windows outside 1-3 read the whole history.
    int32_t CountRecords(int32_t testKind, int32_t limit, int32_t window) const;
    bool Test(int32_t testKind, int32_t window) const { return CountRecords(testKind, 1, window) != 0; }
    // What one record adds to the count of a test kind.
    int32_t TestRecord(const CUndoRecord& record, int32_t testKind) const;

    // ---- script class "__UndoInterrogation" ----------------------------------------------------
    static const char* LuaClassName() { return "__UndoInterrogation"; }
    static const LuaMethodEntry<CUndoInterrogation>* LuaMethods();
    int LuaSetPlayer(IStack& stack);
    int LuaSetObject(IStack& stack);
    int LuaSetSecondaryPlayer(IStack& stack);
    int LuaSetSecondaryObject(IStack& stack);
    int LuaSetFromZone(IStack& stack);
    int LuaSetToZone(IStack& stack);
    int LuaSetType(IStack& stack);
    int LuaSetPhase(IStack& stack);
    int LuaSetColour(IStack& stack);
    int LuaSetZoneChangeFlags(IStack& stack);
    int LuaSetNonTokenOnly(IStack& stack);
    int LuaSetCombatOnly(IStack& stack);
    int LuaClear(IStack& stack);
    int LuaTest(IStack& stack);
    int LuaCount(IStack& stack);

private:
    bool isPlayer(const CUndoRecord& record, int32_t offset) const;
    bool damageMatches(const CUndoRecord& record) const;

    CDuel* m_duel = nullptr;
    CPlayer* m_player = nullptr;
    CObject* m_object = nullptr;
    CPlayer* m_secondaryPlayer = nullptr;
    CObject* m_secondaryObject = nullptr;
    bool m_anySecondaryPlayer = false;
    bool m_anySecondaryObject = false;
    int32_t m_cardType = ANY_CARD_TYPE;
    int32_t m_phase = ANY_PHASE;
    bool m_nonTokenOnly = false;
    bool m_combatOnly = false;
    int32_t m_fromZone = 0;
    int32_t m_toZone = 0;
    int32_t m_colour = 0;
    int32_t m_zoneChangeFlags = 0;
};

} // namespace VOR
