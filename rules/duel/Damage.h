// VOR::CDamage: the script face of damage. Damage waits in the duel's state-based actions as a
// list of entries (DamageEntry) until the damage round deals it; a CDamage names a source, a
// receiving object or player, amounts and flags, and serves as a selector over that list: its
// operations prevent, multiply and redirect every entry it matches. Replacement and prevention
// scripts use it ("__Damage") on the entries of the round being resolved. The state-based
// actions also use CDamage values as the per-source, per-receiver and per-pair totals of a round.
//
// What a caller must know:
// - Matching: every non-null field of the record (source, receiving object, receiving player)
//   must equal the entry's, and a non-zero flag mask must share a bit with the entry's flags. A
//   record with no fields set matches every entry.
// - Damage to a player has no receiving object; damage to an object has no receiving player.
// - Entries flagged DAMAGE_UNPREVENTABLE are never reduced by prevention; multiplying and
//   redirecting act on them too.
// - Amounts stay between 0 and INT32_MAX: a multiplication that would leave that range is held
//   at its end (a negative factor gives 0).
// - A record without source, receiving object and receiving player belongs to no duel: its
//   script operations find nothing and change nothing.
// - Copies carry the six values, never the script proxy.
#pragma once

#include "engine/script/LuaClass.h"

#include <cstdint>
#include <vector>

class IStack;

namespace VOR {

class CDuel;
class CObject;
class CPlayer;

enum DamageFlags : uint32_t {
    DAMAGE_COMBAT = 0x1,
    DAMAGE_UNPREVENTABLE = 0x2,
};

// One piece of damage waiting to be dealt.
struct DamageEntry {
    int32_t amount = 0;
    CObject* source = nullptr;
    CObject* receivingObject = nullptr; // null for damage to a player
    CPlayer* receivingPlayer = nullptr; // null for damage to an object
    uint32_t flags = 0;
    // The receiver whose shields the entry has been through: a round settles its damage twice,
    // and shields act on each piece of damage once (a redirected entry meets its new receiver's).
    const void* shieldedFor = nullptr;

    bool IsCombat() const { return (flags & DAMAGE_COMBAT) != 0; }
    bool IsPreventable() const { return (flags & DAMAGE_UNPREVENTABLE) == 0; }
};
using DamageList = std::vector<DamageEntry>;

class CDamage : public CLuaClass<CDamage> {
public:
    CDamage() = default;
    CDamage(int32_t preventable, int32_t unpreventable, CObject* source, CObject* receivingObject,
            CPlayer* receivingPlayer, uint32_t flags);
    CDamage(const CDamage& other);
    CDamage& operator=(const CDamage& other);
    ~CDamage() override = default;

    // A selector for entries of one source and/or receiver (any of them null), with a flag mask.
    static CDamage Selector(CObject* source, CObject* receivingObject, CPlayer* receivingPlayer,
                            uint32_t flags = 0);

    int32_t GetPreventableAmount() const { return m_preventable; }
    int32_t GetUnpreventableAmount() const { return m_unpreventable; }
    // Both amounts together (held at INT32_MAX).
    int32_t GetAmount() const;
    CObject* GetSource() const { return m_source; }
    CObject* GetReceivingObject() const { return m_receivingObject; }
    CPlayer* GetReceivingPlayer() const { return m_receivingPlayer; }
    uint32_t GetFlags() const { return m_flags; }
    bool IsCombat() const { return (m_flags & DAMAGE_COMBAT) != 0; }
    // The duel of the source, else of the receiving object, else of the receiving player.
    CDuel* GetDuel() const;

    // Adds the entry's amount to the amount of its kind and ORs its flags in.
    void Add(const DamageEntry& entry);
    bool Matches(const DamageEntry& entry) const;

    // One entry: up to n prevented (nothing from an unpreventable entry); the amount prevented.
    static int32_t PreventFromEntry(DamageEntry& entry, int32_t n);
    static int32_t PreventAllOfEntry(DamageEntry& entry);

    // The operations over a list, in list order. The redirections append the new entries after
    // removing the old, so one call never matches an entry it made.
    int32_t PreventAll(DamageList& list) const;
    int32_t PreventAmount(DamageList& list, int32_t n) const;
    void Multiply(DamageList& list, int32_t factor) const;
    // The new receiver is an object or a player; with neither nothing changes.
    void RedirectAll(DamageList& list, CObject* toObject, CPlayer* toPlayer) const;
    void RedirectAmount(DamageList& list, int32_t n, CObject* toObject, CPlayer* toPlayer) const;

    // ---- script class "__Damage" ---------------------------------------------------------------
    static const char* LuaClassName() { return "__Damage"; }
    static const LuaMethodEntry<CDamage>* LuaMethods();
    int LuaGetAmount(IStack& stack);
    int LuaGetSource(IStack& stack);
    int LuaGetReceivingObject(IStack& stack);
    int LuaGetReceivingPlayer(IStack& stack);
    int LuaIsCombat(IStack& stack);
    int LuaPreventAll(IStack& stack);
    int LuaPreventAmount(IStack& stack);
    int LuaMultiply(IStack& stack);
    int LuaRedirectAllTo(IStack& stack);
    int LuaRedirectAmountTo(IStack& stack);

private:
    // The list of the round being resolved in the record's duel; null without a duel.
    DamageList* workingList() const;

    int32_t m_preventable = 0;
    int32_t m_unpreventable = 0;
    CObject* m_source = nullptr;
    CPlayer* m_receivingPlayer = nullptr;
    CObject* m_receivingObject = nullptr;
    uint32_t m_flags = 0;
};

} // namespace VOR
