// VOR::CDataChest and VOR::CDataChestPool: the rules' variable store. A chest is a set of typed
// compartments addressed by int32 keys; players, objects, the duel, stack entries and queries keep
// their values in chests, and target lists are chests nested in a compartment. Script class
// "__DataChest" (DataChestScript.cpp).
//
// What a caller must know:
// - Chests come only from one of the duel's two pools and are counted: Acquire or GetAt gives one
//   reference, AddRef/Release share it, and the last Release returns the chest (emptied) to its
//   pool. CDataChestRef holds one reference for a C++ holder.
// - Chests of the logged pool write every change to the duel's undo buffer (records 33 to 36,
//   which name the chest by its pool index and the compartment by its key); the scratch pool is
//   never recorded. Calls with silent set write nothing.
// - Key -1 in a store asks for a new key: one above the highest key stored since the last clear
//   (0 in an empty chest). Keys below -1 are the engine's own and never move that key.
// - Getters never create compartments: a missing compartment or one of another kind gives 0, 0.0
//   or null.
// - Whole-chest walks (copy, forget, random removal) go through the compartments in ascending
//   key order, which is the same on every machine of a network game.
// - A card pointer compartment counts a chest reference on its object; a damage compartment owns
//   a copy of its record; nested chest compartments own (or share, kind 14) one reference.
// - An index read from a stream or a message never grows a pool past MAX_POOL_SIZE.
// - One duel's chests are used only by the thread that runs that duel.
#pragma once

#include "engine/script/LuaClass.h"
#include "engine/system/Memory.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace VOR {

class CAbility;
class CDamage;
class CDuel;
class CObject;
class CPlayer;
class CTeam;
class CDataChestPool;
struct CUndoRecord;

enum DataChestKind : int32_t {
    CHEST_EMPTY = 0,
    CHEST_INT = 1,
    CHEST_FLOAT = 2,
    CHEST_PLAYER = 3,
    CHEST_TEAM = 4,
    CHEST_CARD = 5,
    CHEST_CARD_TYPE = 6,
    CHEST_SUB_TYPE = 7,
    CHEST_SUPERTYPE = 8,
    CHEST_COLOUR = 9,
    CHEST_UNUSED_10 = 10, // never stored; skipped by copies from another duel
    CHEST_DAMAGE = 11,
    CHEST_TARGETS = 12,
    CHEST_CHEST = 13,
    CHEST_SHARED_CHEST = 14,
};

// Flag bits of a compartment.
enum : int32_t {
    CHEST_FLAG_NOT_COPIED = 1,
    CHEST_FLAG_PROTECTED = 2,
    CHEST_FLAG_LKI_SHIELD = 4,
    CHEST_FLAG_QUERY_UNSELECTED = 8,
};

// Purpose tags acquirers pass; the chest never reads them.
enum : int32_t {
    CHEST_TAG_PLAYER = 3,
    CHEST_TAG_DUEL = 4,
    CHEST_TAG_HAND_LOOK = 6,
    CHEST_TAG_TARGETS = 9,
    CHEST_TAG_NESTED = 10,
    CHEST_TAG_COPIED_TARGETS = 11,
    CHEST_TAG_OBJECT = 20,
    CHEST_TAG_SCRATCH = 22,
    CHEST_TAG_OBJECT_KEYED = 27,
};

// Keys the engine itself writes.
enum : int32_t {
    CHEST_KEY_NEW = -1,
    CHEST_KEY_ITERATED_OBJECT = -1008,
    CHEST_KEY_ITERATED_PLAYER = -1009,
    CHEST_KEY_COLOUR_ANSWER = -1101,
    CHEST_KEY_PAID_X = -1102,
    CHEST_KEY_CHOSEN_MODES = -1103,
    CHEST_KEY_FLIP_RESULT = -1104,
};

class CDataChest;

struct DataChestCompartment {
    union Value {
        int32_t i;
        float f;
        CPlayer* player;
        CTeam* team;
        CObject* object;
        CDamage* damage;
        CDataChest* chest;
    };
    Value value = {};
    int32_t flags = 0;
    int32_t assignment = 0;
    int32_t key = 0;
    int32_t kind = CHEST_EMPTY;
};

class CDataChest : public QV::ClearMemory, public CLuaClass<CDataChest> {
public:
    CDataChest(CDuel* duel, CDataChestPool* pool, int32_t index, bool logged);
    ~CDataChest() override;
    CDataChest(const CDataChest&) = delete;
    CDataChest& operator=(const CDataChest&) = delete;

    CDuel* GetDuel() const { return m_duel; }
    CDataChestPool* GetPool() const { return m_pool; }
    int32_t GetPoolIndex() const { return m_index; }
    bool IsLogged() const { return m_logged; }
    int32_t GetReferences() const { return m_references; }
    bool IsInUse() const { return m_references > 0; }
    int32_t GetPurposeTag() const { return m_tag; }
    int32_t GetKeyInParent() const { return m_keyInParent; }

    // ---- references ----------------------------------------------------------------------------
    void AddRef();
    // At 0 the chest returns to its pool.
    void Release();
    // The same for a holder that no other record covers (a query's answer chest): on a logged
    // chest the history records the reference taken and given up as a free chest's.
    void AddRecordedRef();
    void ReleaseRecorded();

    // ---- typed stores (each returns the key used) -----------------------------------------------
    int32_t SetInt(int32_t key, int32_t value, bool silent = false);
    int32_t SetFloat(int32_t key, float value, bool silent = false);
    int32_t SetPlayerPtr(int32_t key, CPlayer* player, bool silent = false);
    int32_t SetTeamPtr(int32_t key, CTeam* team, bool silent = false);
    int32_t SetCardPtr(int32_t key, CObject* object, bool silent = false);
    int32_t SetCardType(int32_t key, int32_t value, bool silent = false);
    int32_t SetSubType(int32_t key, int32_t value, bool silent = false);
    int32_t SetSupertype(int32_t key, int32_t value, bool silent = false);
    int32_t SetColour(int32_t key, int32_t value, bool silent = false);
    // Stores a copy of the record.
    int32_t SetDamage(int32_t key, const CDamage& damage, bool silent = false);

    // ---- nested chests -------------------------------------------------------------------------
    // The target list of the compartment: the one it holds, emptied, or a new one.
    CDataChest* MakeTargets(int32_t key, int32_t tag = CHEST_TAG_TARGETS);
    CDataChest* MakeChest(int32_t key);
    // These store a chest whose reference the caller hands over (Shared: has taken for it).
    void SetTargets(int32_t key, CDataChest* chest);
    void SetChest(int32_t key, CDataChest* chest, bool silent = false);
    void SetSharedChest(int32_t key, CDataChest* chest, bool silent = false);

    // ---- typed reads ---------------------------------------------------------------------------
    int32_t GetInt(int32_t key) const { return readInt(key, CHEST_INT); }
    float GetFloat(int32_t key) const;
    CPlayer* GetPlayerPtr(int32_t key) const;
    CTeam* GetTeamPtr(int32_t key) const;
    CObject* GetCardPtr(int32_t key) const;
    int32_t GetCardType(int32_t key) const { return readInt(key, CHEST_CARD_TYPE); }
    int32_t GetSubType(int32_t key) const { return readInt(key, CHEST_SUB_TYPE); }
    int32_t GetSupertype(int32_t key) const { return readInt(key, CHEST_SUPERTYPE); }
    int32_t GetColour(int32_t key) const { return readInt(key, CHEST_COLOUR); }
    const CDamage* GetDamage(int32_t key) const;
    CDataChest* GetTargets(int32_t key) const { return readChest(key, CHEST_TARGETS); }
    CDataChest* GetChest(int32_t key) const { return readChest(key, CHEST_CHEST); }
    CDataChest* GetSharedChest(int32_t key) const { return readChest(key, CHEST_SHARED_CHEST); }
    int32_t GetCompartmentKind(int32_t key) const;
    const DataChestCompartment* FindCompartment(int32_t key) const;
    int32_t Count() const { return static_cast<int32_t>(m_compartments.size()); }
    int32_t GetHighestKey() const { return m_highestKey; }

    // ---- assignment and flags ------------------------------------------------------------------
    int32_t GetAssignment(int32_t key) const;
    void SetAssignment(int32_t key, int32_t value, bool silent = false);
    int32_t GetFlags(int32_t key) const;
    void SetFlags(int32_t key, int32_t bits, bool silent = false);
    void OrFlags(int32_t key, int32_t bits, bool silent = false);
    void ClearFlags(int32_t key, int32_t bits, bool silent = false);
    bool IsQueryUnselected(int32_t key) const { return (GetFlags(key) & CHEST_FLAG_QUERY_UNSELECTED) != 0; }

    // ---- removal -------------------------------------------------------------------------------
    void RemoveCompartment(int32_t key, bool silent = false);
    void Clear();

    // ---- key order -----------------------------------------------------------------------------
    // The n-th (from 0) non-null value of the kind in ascending key order; null past the end.
    CDataChest* GetNthTargets(int32_t n) const;
    CPlayer* GetNthPlayerPtr(int32_t n) const;
    CObject* GetNthCardPtr(int32_t n) const;
    // The key of the n-th compartment in key order; false past the end.
    bool GetNthKey(int32_t n, int32_t& key) const;

    // ---- searches ------------------------------------------------------------------------------
    // At least count card compartments among keys 0 .. Count()-1 hold the object.
    bool ContainsCardPtr(const CObject* object, int32_t count) const;
    // Whether a target list (nested lists too) holds the object; card compartments of this chest
    // itself count only with ownCards.
    bool HoldsObject(const CObject* object, bool ownCards) const;
    // Whether a compartment with a key of 0 or more holds the object, here or in a nested chest
    // (targets, chests, shared chests) under such a key. The reserved negative keys (the effect
    // source, the trigger's objects) do not count.
    bool RefersToObject(const CObject* object) const;
    // Removes a card compartment holding an object, drawn with the duel's random numbers.
    CObject* RemoveRandomCardPtr();

    // ---- target definition ---------------------------------------------------------------------
    void AttachTargetDefinition(CAbility* ability, int32_t index, bool silent = false);
    void ResetTargetDefinition(bool silent = false) { AttachTargetDefinition(nullptr, -1, silent); }
    int32_t GetTargetDefinitionIndex() const { return m_targetIndex; }
    CAbility* GetTargetDefinitionAbility() const { return m_targetAbility; }

    // ---- copies --------------------------------------------------------------------------------
    void CopyCompartment(int32_t key, const DataChestCompartment& source, bool silent);
    // A null source only clears.
    void CopyFrom(const CDataChest* source, bool withTargetDefinition = true);
    void CopyFromSilently(const CDataChest* source);
    // From a chest of another duel (the computer opponent's copies): players, teams and objects
    // by identity, nested chests by this duel's chest at the same pool index.
    void CopyFromOtherDuel(const CDataChest& source, bool silentDefinition = false);

    // ---- forgetting ----------------------------------------------------------------------------
    void ForgetPlayer(const CPlayer* player, bool deep);
    void ForgetObject(const CObject* object, CObject* replacement, bool deep);

    // ---- undo ----------------------------------------------------------------------------------
    // Restores the state before (backwards) or after the change a chest record describes.
    static void ApplyRecord(CDuel& duel, const CUndoRecord& record, bool backwards);

    // ---- script class "__DataChest" ------------------------------------------------------------
    static const char* LuaClassName() { return "__DataChest"; }
    static const LuaMethodEntry<CDataChest>* LuaMethods();

private:
    friend class CDataChestPool;
    using Compartment = DataChestCompartment;

    int32_t readInt(int32_t key, int32_t kind) const;
    CDataChest* readChest(int32_t key, int32_t kind) const;
    const Compartment* findKind(int32_t key, int32_t kind) const;
    Compartment* find(int32_t key);
    // The compartment under key (new and empty when missing); key -1 allocates.
    Compartment& obtain(int32_t& key, bool& created);
    void raiseHighestKey(int32_t key);
    // The common store: frees a value of another kind, records, stores.
    Compartment& storeValue(int32_t& key, int32_t kind, Compartment::Value value, bool silent);
    // storeValue for the kinds held as one integer (int, card type, subtype, supertype, colour).
    int32_t storeInt(int32_t key, int32_t kind, int32_t value, bool silent);
    void freeCompartment(Compartment& compartment, bool silent);
    static void releaseValue(Compartment& compartment);
    bool recording(bool silent) const;
    void recordValue(int32_t key, int32_t oldKind, Compartment::Value oldValue, int32_t newKind,
                     Compartment::Value newValue);
    void recordFlags(int32_t key, int32_t oldFlags, int32_t newFlags);
    void recordAssignment(int32_t key, int32_t oldValue, int32_t newValue);
    void changeFlags(int32_t key, int32_t flags, bool silent);
    void storeNested(int32_t key, int32_t kind, CDataChest* chest, bool silent);
    template <class Visit>
    void forEachInKeyOrder(int32_t kind, Visit visit) const;
    void copyFromOther(const CDataChest& source, CDuel& sourceDuel);
    // Restores one compartment to the value and value type at those offsets of a record.
    void restoreValue(int32_t key, const CUndoRecord& record, int32_t valueOffset, int32_t typeOffset, bool backwards);
    void applyRecord(CDuel& duel, const CUndoRecord& record, bool backwards);
    CDataChestPool* nestedPool() const;

    CDuel* m_duel = nullptr;
    int32_t m_index = 0;
    int32_t m_references = 0;
    CDataChest** m_ownerSlot = nullptr;
    CDataChestPool* m_pool = nullptr;
    std::map<int32_t, Compartment> m_compartments;
    int32_t m_highestKey = -1;
    int32_t m_targetIndex = -1;
    CAbility* m_targetAbility = nullptr;
    bool m_logged = false;
    int32_t m_tag = 0;
    int32_t m_keyInParent = -1;
};

class CDataChestPool {
public:
    static constexpr int32_t SCRATCH_SIZE = 256;
    static constexpr int32_t LOGGED_SIZE = 128;
    // No pool grows past this many chests on an index it is given.
    static constexpr int32_t MAX_POOL_SIZE = 16384;

    CDataChestPool(CDuel* duel, int32_t size, bool logged);
    ~CDataChestPool();
    CDataChestPool(const CDataChestPool&) = delete;
    CDataChestPool& operator=(const CDataChestPool&) = delete;

    // A free chest with one reference; ownerSlot (may be null) is set to null when the chest
    // returns while it still points there.
    CDataChest* Acquire(int32_t tag, CDataChest** ownerSlot = nullptr);
    // The chest at index with one more reference, the pool grown to hold it; null for -1 and for
    // an index outside 0 .. MAX_POOL_SIZE-1.
    CDataChest* GetAt(int32_t index, int32_t tag);
    // The chest at index without a reference (null outside the pool).
    CDataChest* PeekAt(int32_t index) const;
    void Grow(int32_t size);
    void Return(CDataChest& chest);
    // The replay of a free chest's acquired and released records: one reference more on the
    // chest at index (the pool grown to hold it), or one less on a chest in use.
    void TakeRecordedReference(int32_t index);
    void DropRecordedReference(int32_t index);
    void ClearAll();

    void ForgetPlayer(const CPlayer* player);
    void ForgetObject(const CObject* object, CObject* replacement);
    // A chest in use holds the object in its targets (ownCards: or as a card value of its own).
    bool AnyHoldsObject(const CObject* object, bool ownCards = false) const;

    int32_t Size() const { return static_cast<int32_t>(m_chests.size()); }
    int32_t CountInUse() const;
    bool IsLogged() const { return m_logged; }
    CDataChest* GetPreferredFree() const { return m_preferred; }
    CDuel* GetDuel() const { return m_duel; }

private:
    friend class CDataChest;
    CDuel* m_duel = nullptr;
    std::vector<std::unique_ptr<CDataChest>> m_chests;
    CDataChest* m_preferred = nullptr;
    bool m_logged = false;
};

// One counted reference to a chest for a C++ holder; copying takes another.
class CDataChestRef {
public:
    CDataChestRef() = default;
    CDataChestRef(std::nullptr_t) {}
    // Adopts a reference the caller already holds (Acquire, GetAt).
    static CDataChestRef Adopt(CDataChest* chest)
    {
        CDataChestRef ref;
        ref.m_chest = chest;
        return ref;
    }
    // Takes one more reference on the chest.
    static CDataChestRef Share(CDataChest* chest)
    {
        if (chest) chest->AddRef();
        return Adopt(chest);
    }
    // A chest for a holder that no other record covers (a decision's work chest, one operation's
    // values): taking it and giving it up write the free chest's acquired and released records,
    // so stepping through the history keeps the chest's count (and so whether the pool may hand
    // it out) as it was. Copies of the reference are plain ones; a move carries the recording.
    static CDataChestRef AcquireRecorded(CDataChestPool& pool, int32_t tag);
    CDataChestRef(const CDataChestRef& other) : m_chest(other.m_chest)
    {
        if (m_chest) m_chest->AddRef();
    }
    CDataChestRef(CDataChestRef&& other) noexcept : m_chest(other.m_chest), m_recorded(other.m_recorded)
    {
        other.m_chest = nullptr;
        other.m_recorded = false;
    }
    CDataChestRef& operator=(CDataChestRef other) noexcept
    {
        std::swap(m_chest, other.m_chest);
        std::swap(m_recorded, other.m_recorded);
        return *this;
    }
    ~CDataChestRef() { reset(); }
    void reset()
    {
        CDataChest* chest = m_chest;
        const bool recorded = m_recorded;
        m_chest = nullptr;
        m_recorded = false;
        if (recorded) releaseRecorded(chest);
        else if (chest) chest->Release();
    }
    CDataChest* get() const { return m_chest; }
    CDataChest* operator->() const { return m_chest; }
    explicit operator bool() const { return m_chest != nullptr; }
    bool operator==(const CDataChestRef& other) const { return m_chest == other.m_chest; }

private:
    static void releaseRecorded(CDataChest* chest);

    CDataChest* m_chest = nullptr;
    bool m_recorded = false;
};

} // namespace VOR
