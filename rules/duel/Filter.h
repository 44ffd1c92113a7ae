// VOR::CFilter: a description of a set of objects and/or players of a duel ("the creatures a
// player controls with power 3 or less", "each opponent"), used to test one candidate, to walk or
// count the matching candidates of a zone, of the stack or of the players, and to collect them.
// A filter is a head of fixed restrictions (candidate kinds, zone, zone player, marks, targeting,
// an allied/enemy hint) and a tree of elements under a root VOR::CSubFilter. Script classes
// "__Filter" and "__SubFilter" (FilterScript.cpp); element kinds in FilterElements.cpp.
//
// What a caller must know:
// - Reason masks are 64-bit values the caller owns; Test clears the mask first, and elements OR
//   in a bit only when they fail (FILTER_REASON_* below).
// - Without a mask an and-mode sub-filter stops at its first failing element and an or-mode one
//   at its first passing element; with a mask every element of an and-mode sub-filter is asked.
// - The walks read the duel's zone containers in place and allocate nothing; the result lists of
//   the evaluations hold plain pointers, valid while the duel's objects and players are.
// - A filter must not outlive the duel it is bound to.
#pragma once

#include "engine/script/LuaClass.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class IStack;

namespace VOR {

class CDuel;
class CObject;
class CPlayer;
class CStackEntry;
class CTeam;

// Bits of the 64-bit reason mask.
enum FilterReason : int32_t {
    FILTER_REASON_HINT = 17,
    FILTER_REASON_TARGETING = 23,
    FILTER_REASON_ZONE = 24,
    FILTER_REASON_CONTROLLER = 25,
    FILTER_REASON_OWNER = 26,
    FILTER_REASON_IDENTITY = 27,
    FILTER_REASON_SUPERTYPE = 28,
    FILTER_REASON_TYPE = 29,
    FILTER_REASON_SUBTYPE = 30,
    FILTER_REASON_COLOUR = 31,
    FILTER_REASON_POWER = 32,
    FILTER_REASON_TOUGHNESS = 33,
    FILTER_REASON_CMC = 34,
    FILTER_REASON_PROTECTION = 35,
    FILTER_REASON_CHARACTERISTIC = 40,
};
constexpr uint64_t FilterReasonBit(int32_t bit) { return uint64_t(1) << bit; }

// Filter type bits.
constexpr int32_t FILTER_TYPE_OBJECTS = 1;
constexpr int32_t FILTER_TYPE_PLAYERS = 16;

// Hints.
enum FilterHint : int32_t {
    HINT_ALLIED_ONLY = 0,
    HINT_ALLIED = 1,
    HINT_NONE = 2,
    HINT_ENEMY = 3,
    HINT_ENEMY_ONLY = 4,
};

// Sub-filter modes.
enum SubFilterMode : int32_t {
    SUBFILTER_AND = 0,
    SUBFILTER_OR = 1,
    SUBFILTER_NOT_ALL = 2,
    SUBFILTER_NONE = 3,
    SUBFILTER_SOME_NOT_ALL = 4,
};

// Element kinds (the numbers scripts pass to "Add").
enum FilterElementKind : int32_t {
    FILTER_SUBFILTER = 0,
    FILTER_ZONE = 1,
    FILTER_CHARACTERISTIC = 2,
    FILTER_TYPE = 3,
    FILTER_SUBTYPE = 4,
    FILTER_SUPERTYPE = 5,
    FILTER_COLOUR = 6,
    FILTER_POWER = 7,
    FILTER_TOUGHNESS = 8,
    FILTER_CMC = 9,
    FILTER_NUM_COLOURS = 10,
    FILTER_NUM_TARGETS = 11,
    FILTER_IS_TAPPED = 12,
    FILTER_IS_TOKEN = 13,
    FILTER_IS_ATTACKING = 14,
    FILTER_IS_BLOCKING = 15,
    FILTER_IS_BLOCKED = 16,
    FILTER_IS_ENCHANTED = 17,
    FILTER_IS_PERMANENT = 18,
    FILTER_CARD_NAME = 19,
    FILTER_CARD_INSTANCE = 20,
    FILTER_PARENT_CARD = 21,
    FILTER_CONTROLLER = 22,
    FILTER_OWNER = 23,
    FILTER_PARENT_PLAYER = 24,
    FILTER_PLAYER_ATTACKED = 25,
    FILTER_PLAYER_INSTANCE = 26,
    FILTER_TEAM = 27,
    FILTER_LUA_CONDITION = 28,
    FILTER_KIND_COUNT = 29,
};

// Element operators.
enum FilterOperator : int32_t {
    OP_EQUALS = 0,
    OP_NOT = 1,
    OP_SHARES = 2,
    OP_SHARES_NONE = 3,
    OP_LESS_THAN = 4,
    OP_GREATER_THAN = 5,
    OP_LESS_THAN_OR_EQUAL_TO = 6,
    OP_GREATER_THAN_OR_EQUAL_TO = 7,
};

// The parameters of an element made by native code; each kind reads the fields it has.
struct FilterElementParams {
    int32_t op = 0;
    int32_t value = 0;
    CObject* object = nullptr;
    CPlayer* player = nullptr;
    CTeam* team = nullptr;
    bool wanted = false;
    const char* name = nullptr;
};

class CFilterElement {
public:
    virtual ~CFilterElement() = default;
    virtual int32_t KindId() const = 0;
    virtual bool TestPlayer(CPlayer& player, uint64_t* reasons) const;
    virtual bool TestObject(CObject& object, uint64_t* reasons) const;
    // Reads the parameters that follow the kind number on the script stack.
    virtual void ReadParams(IStack& stack) = 0;
    // Fills the parameters from a native record.
    virtual void SetParams(const FilterElementParams& params) = 0;
    // Parameter equality with an element of the same kind id.
    virtual bool Equals(const CFilterElement& other) const = 0;
    // A copy of the element that shares nothing with it (a sub-filter copies its whole tree).
    virtual std::shared_ptr<CFilterElement> Clone() const = 0;
};
using FilterElementPtr = std::shared_ptr<CFilterElement>;

class CSubFilter : public CFilterElement, public CLuaClass<CSubFilter> {
public:
    explicit CSubFilter(int32_t mode = SUBFILTER_AND) : m_mode(mode) {}
    // Copies clone the elements: changing the copy's tree never changes the original's.
    CSubFilter(const CSubFilter& other);
    CSubFilter& operator=(const CSubFilter& other);
    FilterElementPtr Clone() const override { return std::make_shared<CSubFilter>(*this); }

    int32_t KindId() const override { return FILTER_SUBFILTER; }
    bool TestPlayer(CPlayer& player, uint64_t* reasons) const override { return TestElements(nullptr, &player, reasons); }
    bool TestObject(CObject& object, uint64_t* reasons) const override { return TestElements(&object, nullptr, reasons); }
    void ReadParams(IStack& stack) override;
    void SetParams(const FilterElementParams&) override {}
    bool Equals(const CFilterElement& other) const override;

    // The element tree alone, without the filter head.
    bool TestElements(CObject* object, CPlayer* player, uint64_t* reasons) const;

    int32_t GetMode() const { return m_mode; }
    void SetMode(int32_t mode) { m_mode = mode; }
    bool IsEmpty() const { return m_elements.empty(); }
    const std::vector<FilterElementPtr>& GetElements() const { return m_elements; }
    void Clear() { m_elements.clear(); }
    // The mode and the elements of the other (elements never change once made: they are shared).
    void CopyFrom(const CSubFilter& other)
    {
        m_mode = other.m_mode;
        m_elements = other.m_elements;
    }
    // Exchanges the mode and the elements; each sub-filter stays the script object it was.
    void SwapContents(CSubFilter& other) noexcept
    {
        std::swap(m_mode, other.m_mode);
        m_elements.swap(other.m_elements);
    }
    // A new element of a kind 0 to 28 at the end of the list; null for any other kind.
    FilterElementPtr AddElement(int32_t kind);
    FilterElementPtr AddElementWithParams(int32_t kind, const FilterElementParams& params);

    // ---- script class "__SubFilter" ------------------------------------------------------------
    static const char* LuaClassName() { return "__SubFilter"; }
    static const LuaMethodEntry<CSubFilter>* LuaMethods();
    int LuaClear(IStack& stack);
    int LuaAdd(IStack& stack);
    int LuaAddSubFilter(IStack& stack);
    int LuaAddSubFilterAnd(IStack& stack);
    int LuaAddSubFilterOr(IStack& stack);
    int LuaSetAnd(IStack& stack);
    int LuaSetOr(IStack& stack);

private:
    int32_t m_mode = SUBFILTER_AND;
    std::vector<FilterElementPtr> m_elements;
};

class CFilter : public CLuaClass<CFilter> {
public:
    explicit CFilter(CDuel* duel);
    // A copy has the same head and its own clone of the element tree (a query keeps the filter it
    // was asked with while the asker's own filter is rebuilt); the evaluated lists are not copied.
    CFilter(const CFilter& other);
    CFilter& operator=(const CFilter& other);

    void Clear();
    void Reset(CDuel* duel);
    // The head and the element tree of the other filter; its evaluated lists are not copied.
    void CopyFrom(const CFilter& other);
    // Exchanges everything with the other filter, the evaluated lists included, without
    // allocating; both stay the script objects they were. Code that borrows an object's working
    // filter swaps it out and back, so the filter a cast is building there survives.
    void Swap(CFilter& other) noexcept;
    CDuel* GetDuel() const { return m_duel; }

    // ---- head ----------------------------------------------------------------------------------
    int32_t GetFilterType() const { return m_filterType; }
    void SetFilterType(int32_t type) { m_filterType = type; }
    int32_t GetZone() const { return m_zone; }
    void SetZone(int32_t zone) { m_zone = zone; }
    void SetZone(int32_t zone, CPlayer* player)
    {
        m_zone = zone;
        m_zonePlayer = player;
    }
    CPlayer* GetZonePlayer() const { return m_zonePlayer; }
    void SetZonePlayer(CPlayer* player) { m_zonePlayer = player; }
    bool IsInvalid() const { return m_invalid; }
    void SetInvalid(bool invalid) { m_invalid = invalid; }
    bool IsMarkedOnly() const { return m_markedOnly; }
    bool GetWantedMark() const { return m_wantedMark; }
    void SetMarkedOnly(bool on) { m_markedOnly = on; }
    void SetUnmarkedOnly()
    {
        m_markedOnly = true;
        m_wantedMark = true;
    }
    void SetExcludeMoving(bool on) { m_excludeMoving = on; }
    bool GetExcludeMoving() const { return m_excludeMoving; }
    bool GetCheckTargeting() const { return m_checkTargeting; }
    void SetCheckTargeting(bool on) { m_checkTargeting = on; }
    int32_t GetHint() const { return m_hint; }
    void SetHint(int32_t hint) { m_hint = hint; }
    bool IsHintRestrictive() const { return m_hint == HINT_ALLIED_ONLY || m_hint == HINT_ENEMY_ONLY; }
    // 0 becomes 1 and 4 becomes 3; returns the hint before.
    int32_t SoftenHint();
    bool GetHintRestricts() const { return m_hintRestricts; }
    void SetHintRestricts(bool on) { m_hintRestricts = on; }
    bool GetUnique() const { return m_unique; }
    void SetUnique(bool on) { m_unique = on; }
    bool GetMay() const { return m_may; }
    void SetMay(bool on) { m_may = on; }
    // The chooser lets the rules pick when the choice is forced (simple targeting, a computer).
    bool GetAutomaticChoice() const { return m_automaticChoice; }
    void SetAutomaticChoice(bool on) { m_automaticChoice = on; }
    int32_t GetPortion() const { return m_portion; }
    bool GetReversePortion() const { return m_reversePortion; }
    void SetPortion(int32_t portion, bool reverse)
    {
        m_portion = portion;
        m_reversePortion = reverse;
    }
    int32_t GetStackObjectType() const { return m_stackObjectType; }
    void SetStackObjectType(int32_t type) { m_stackObjectType = type; }
    CSubFilter& GetRoot() { return m_root; }
    const CSubFilter& GetRoot() const { return m_root; }
    bool IsRootEmpty() const { return m_root.IsEmpty(); }

    // ---- matching ------------------------------------------------------------------------------
    // One object or one player (the other null). The mask, when given, is cleared first.
    bool Test(CObject* object, CPlayer* player, CObject* source, CPlayer* actingPlayer, uint64_t* reasons) const;
    // Callbacks return non-zero to stop a walk; that value is the walk's result.
    using ObjectCallback = int32_t (*)(CObject& object, void* data, int32_t limit);
    using StackCallback = int32_t (*)(CStackEntry& entry, void* data, int32_t limit);
    using PlayerCallback = int32_t (*)(CPlayer& player, void* data, int32_t limit);
    int32_t ForEachMatchingObject(ObjectCallback callback, void* data, int32_t limit, CObject* source,
                                  CPlayer* actingPlayer);
    int32_t ForEachMatchingStackObject(StackCallback callback, void* data, int32_t limit, CObject* source,
                                       CPlayer* actingPlayer);
    int32_t ForEachMatchingPlayer(PlayerCallback callback, void* data, int32_t limit, CObject* source,
                                  CPlayer* actingPlayer);
    int32_t Count(CObject* source, CPlayer* actingPlayer);
    // Stops as soon as the count reaches the limit; a negative limit never stops.
    int32_t CountUpTo(int32_t limit, CObject* source, CPlayer* actingPlayer);
    int32_t EvaluateObjects(CObject* source, CPlayer* actingPlayer, std::vector<CObject*>* out);
    int32_t EvaluatePlayers(CObject* source, CPlayer* actingPlayer, std::vector<CPlayer*>* out);
    const std::vector<CObject*>& GetEvaluatedObjects() const { return m_evaluatedObjects; }
    const std::vector<CPlayer*>& GetEvaluatedPlayers() const { return m_evaluatedPlayers; }
    CPlayer* GetNthEvaluatedPlayer(int32_t n) const;
    CObject* GetNthEvaluatedObject(int32_t n) const;
    // The printed mana of the colour (mana slot 1 to 5) over the matching objects, hybrid
    // symbols of that colour included.
    int32_t ChromaCount(int32_t colour);
    // The colours named by the Colour elements with OP_EQUALS directly in the root.
    uint32_t GetColourMask() const;
    bool Equals(const CFilter& other) const;

    // ---- script class "__Filter" ---------------------------------------------------------------
    static const char* LuaClassName() { return "__Filter"; }
    static const LuaMethodEntry<CFilter>* LuaMethods();
    int LuaClear(IStack& stack);
    int LuaAdd(IStack& stack);
    int LuaAddSubFilter(IStack& stack);
    int LuaAddSubFilterAnd(IStack& stack);
    int LuaAddSubFilterOr(IStack& stack);
    int LuaSetAnd(IStack& stack);
    int LuaSetOr(IStack& stack);
    int LuaSetFilterType(IStack& stack);
    int LuaSetZone(IStack& stack);
    int LuaMay(IStack& stack);
    int LuaCount(IStack& stack);
    int LuaCountStopAt(IStack& stack);
    int LuaSetHint(IStack& stack);
    int LuaSetPortion(IStack& stack);
    int LuaSetReversePortion(IStack& stack);
    int LuaSetStackObjectType(IStack& stack);
    int LuaSetUnique(IStack& stack);
    int LuaSetMarkedObjectsOnly(IStack& stack);
    int LuaSetUnmarkedObjectsOnly(IStack& stack);
    int LuaEvaluateObjects(IStack& stack);
    int LuaEvaluatePlayers(IStack& stack);
    int LuaGetNthEvaluatedObject(IStack& stack);
    int LuaGetNthEvaluatedPlayer(IStack& stack);
    int LuaGetRandomEvaluatedObject(IStack& stack);
    int LuaChromaCount(IStack& stack);
    int LuaInvalidate(IStack& stack);

private:
    // The head's object checks (invalid, kind, zone, zone player, moving, token zone, marks,
    // targeting, hint); the mask gets the failing check's bit.
    bool passesObjectHead(CObject& object, CObject* source, CPlayer* actingPlayer, uint64_t* reasons) const;
    bool passesPlayerHead(CPlayer& player, CObject* source, CPlayer* actingPlayer) const;
    int32_t walkZone(ObjectCallback callback, void* data, int32_t limit, CObject* source, CPlayer* actingPlayer);

    void copyHead(const CFilter& other);

    CDuel* m_duel = nullptr;
    int32_t m_zone = 1;
    CPlayer* m_zonePlayer = nullptr;
    bool m_invalid = false;
    int32_t m_filterType = FILTER_TYPE_OBJECTS;
    std::vector<CObject*> m_evaluatedObjects;
    std::vector<CPlayer*> m_evaluatedPlayers;
    bool m_checkTargeting = false;
    int32_t m_hint = HINT_NONE;
    bool m_markedOnly = false;
    bool m_wantedMark = false;
    bool m_excludeMoving = false;
    CSubFilter m_root;
    int32_t m_portion = 0;
    bool m_reversePortion = false;
    bool m_hintRestricts = false;
    bool m_unique = false;
    bool m_may = false;
    bool m_automaticChoice = false;
    int32_t m_stackObjectType = 1;
};

// Whether the target (an object or a player) may be targeted by the source for the acting
// player; the mask gets the refusal's bit (a refused player sets none).
bool CanBeTargetedBy(const CFilter& filter, CObject* target, CPlayer* targetPlayer, CObject* source,
                     CPlayer* actingPlayer, uint64_t* reasons);

} // namespace VOR
