// The three type sets a card's characteristics carry: card types (a 32-bit mask, one bit per card
// type number), sub-types (an ordered set of sub-type ids plus the order they were added in) and
// supertypes (a set of supertype ids). Card scripts see them as "__CardType", "__SubType" and
// "__Supertype".
//
// What a caller must know:
// - The numbers are the type registry's ids (TypeRegistry.h). A card type number outside 0..31 is
//   no bit of the mask: adding it changes nothing and testing it answers false.
// - A set may have an owner, the object whose current characteristics hold it. The native
//   operations never notify the owner; every script method that changes a set marks the owner's
//   characteristics changed (and asks for a presentation refresh in the main duel).
// - The fast flags mirror membership of the ids the rules test most (equipment, aura, the basic
//   land types), so the presentation can read them without a search.
// - A set is changed only by the thread that owns its duel (or duel copy).
#pragma once

#include "engine/script/LuaClass.h"

#include <cstdint>
#include <set>
#include <vector>

class IStack;

namespace VOR {

class ICharacteristicsOwner;

// Card type numbers with a fixed meaning to the rules (the line order of Card_Types.txt).
enum CardTypeNumber : int32_t {
    CARD_TYPE_ARTIFACT = 0,
    CARD_TYPE_CREATURE = 1,
    CARD_TYPE_ENCHANTMENT = 2,
    CARD_TYPE_INSTANT = 3,
    CARD_TYPE_LAND = 4,
    CARD_TYPE_STARWARDEN = 5,
    CARD_TYPE_SORCERY = 6,
    CARD_TYPE_TRIBAL = 7,
    CARD_TYPE_PLANE = 8,
    CARD_TYPE_PHENOMENON = 9,
    CARD_TYPE_MAX_COUNT = 32, // the width of the card type mask
};

// Supertype numbers with a fixed meaning (the line order of SuperTypes.txt).
enum SupertypeNumber : int32_t {
    SUPERTYPE_BASIC = 0,
    SUPERTYPE_LEGENDARY = 1,
};

// Sub-type ids that have fast flags, in flag order.
enum FastSubtypeId : int32_t {
    SUBTYPE_EQUIPMENT = 1,
    SUBTYPE_FORTIFICATION = 2,
    SUBTYPE_AURA = 2000,
    SUBTYPE_FOREST = 4001,
    SUBTYPE_ISLAND = 4002,
    SUBTYPE_MOUNTAIN = 4006,
    SUBTYPE_PLAINS = 4007,
    SUBTYPE_SWAMP = 4009,
};

constexpr int32_t SUBTYPE_BLOCK_SIZE = 1000;     // sub-type ids per card type block
constexpr int32_t CREATURE_SUBTYPE_FIRST = 1000; // the creature block, which changeling covers
constexpr int32_t CREATURE_SUBTYPE_END = 2000;

// ---- card types -------------------------------------------------------------------------------
class CCardType : public CLuaClass<CCardType> {
public:
    static constexpr int FLAG_COUNT = 8; // mask bits with a flag byte

    // A copy is a new script object: the binding base never copies a proxy.
    explicit CCardType(ICharacteristicsOwner* owner = nullptr) : m_owner(owner) {}
    CCardType(const CCardType& other) = default;
    CCardType& operator=(const CCardType& other) = default;

    // In the header: every object's types are asked on every pass and check.
    bool HasType(int32_t type) const { return type >= 0 && type < CARD_TYPE_MAX_COUNT && (m_mask & (1u << type)) != 0; }
    void AddType(int32_t type);
    void RemoveType(int32_t type);
    void Clear();
    bool Equals(const CCardType& other) const { return m_mask == other.m_mask; }
    // True when this mask is empty; otherwise whether the masks share a bit.
    bool Intersects(const CCardType& other) const;
    // Artifact, creature, enchantment, land or Starwarden (not instant, sorcery or tribal).
    bool IsPermanent() const;
    uint32_t GetMask() const { return m_mask; }
    uint8_t GetFlag(int index) const { return (index >= 0 && index < FLAG_COUNT) ? m_flags[index] : 0; }

    ICharacteristicsOwner* GetOwner() const { return m_owner; }
    void SetOwner(ICharacteristicsOwner* owner) { m_owner = owner; }

    // Script methods.
    int LuaTest(IStack& stack);
    int LuaClear(IStack& stack);
    int LuaAdd(IStack& stack);
    int LuaIsPermanent(IStack& stack);

    static const char* LuaClassName() { return "__CardType"; }
    static const LuaMethodEntry<CCardType>* LuaMethods();
    static const char* LuaGlobalName() { return "__CardType"; }

private:
    ICharacteristicsOwner* m_owner = nullptr;
    uint32_t m_mask = 0;
    uint8_t m_flags[FLAG_COUNT] = {}; // mask bits 0..7, kept equal to them
};

// ---- sub-types --------------------------------------------------------------------------------
class CSubType : public CLuaClass<CSubType> {
public:
    static constexpr int FAST_FLAG_COUNT = 8;

    explicit CSubType(ICharacteristicsOwner* owner = nullptr) : m_owner(owner) {}
    CSubType(const CSubType& other) = default;
    CSubType& operator=(const CSubType& other) = default; // the owner too, unlike Assign

    // With the every-creature-subtype flag, every creature sub-type id counts as present.
    bool HasType(int32_t id) const
    {
        if (m_allCreatureTypes && id >= CREATURE_SUBTYPE_FIRST && id < CREATURE_SUBTYPE_END) return true;
        return m_ids.count(id) != 0;
    }
    // Nothing when the id is present, or when the owner's current card types lack the card type
    // that owns the id's block.
    void AddSubtype(int32_t id);
    void RemoveSubtype(int32_t id);
    void RemoveAllOfType(int32_t cardType);
    void Clear();
    // A copy of the other set's ids, list, every-creature flag and fast flags; the owner stays.
    void Assign(const CSubType& other);
    bool Equals(const CSubType& other) const { return m_ids == other.m_ids; }
    bool SharesAny(const CSubType& other) const;

    bool IsEmpty() const { return m_ids.empty(); }
    const std::set<int32_t>& GetIds() const { return m_ids; }
    const std::vector<int32_t>& GetList() const { return m_list; } // in the order added
    bool HasAllCreatureTypes() const { return m_allCreatureTypes != 0; }
    void SetAllCreatureTypes(bool on) { m_allCreatureTypes = on ? 1 : 0; }
    uint8_t GetFastFlag(int index) const;

    ICharacteristicsOwner* GetOwner() const { return m_owner; }
    void SetOwner(ICharacteristicsOwner* owner) { m_owner = owner; }

    // Script methods.
    int LuaTest(IStack& stack);
    int LuaAdd(IStack& stack);
    int LuaSet(IStack& stack);
    int LuaClear(IStack& stack);
    int LuaClearAllOfType(IStack& stack);

    static const char* LuaClassName() { return "__SubType"; }
    static const LuaMethodEntry<CSubType>* LuaMethods();
    static const char* LuaGlobalName() { return "__SubType"; }

private:
    void SetFastFlag(int32_t id, uint8_t value);

    ICharacteristicsOwner* m_owner = nullptr;
    std::set<int32_t> m_ids;
    std::vector<int32_t> m_list;
    uint8_t m_allCreatureTypes = 0;
    uint8_t m_fastFlags[FAST_FLAG_COUNT] = {};
};

// ---- supertypes -------------------------------------------------------------------------------
class CSupertype : public CLuaClass<CSupertype> {
public:
    static constexpr int FLAG_COUNT = 3; // supertype ids with a flag byte

    explicit CSupertype(ICharacteristicsOwner* owner = nullptr) : m_owner(owner) {}
    CSupertype(const CSupertype& other) = default;
    CSupertype& operator=(const CSupertype& other) = default;

    bool HasSupertype(int32_t id) const { return m_ids.count(id) != 0; }
    void AddSupertype(int32_t id);
    void RemoveSupertype(int32_t id);
    void Clear();
    bool Equals(const CSupertype& other) const { return m_ids == other.m_ids; }
    bool SharesAny(const CSupertype& other) const;

    const std::set<int32_t>& GetIds() const { return m_ids; }
    uint8_t GetFlag(int index) const { return (index >= 0 && index < FLAG_COUNT) ? m_flags[index] : 0; }

    ICharacteristicsOwner* GetOwner() const { return m_owner; }
    void SetOwner(ICharacteristicsOwner* owner) { m_owner = owner; }

    // Script methods.
    int LuaTest(IStack& stack);
    int LuaAdd(IStack& stack);

    static const char* LuaClassName() { return "__Supertype"; }
    static const LuaMethodEntry<CSupertype>* LuaMethods();
    static const char* LuaGlobalName() { return "__Supertype"; }

private:
    ICharacteristicsOwner* m_owner = nullptr;
    std::set<int32_t> m_ids;
    uint8_t m_flags[FLAG_COUNT] = {}; // ids 0, 1, 2
};

// Marks an owner after a script changed one of its sets: characteristics changed, and a
// presentation refresh when the owner lives in the main duel. Nothing for a null owner.
void MarkTypeSetOwner(ICharacteristicsOwner* owner);

} // namespace VOR
