// Damage records: matching and the list operations.
#include "rules/duel/Damage.h"

#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/StateBasedActions.h"
#include "rules/duel/Team.h"

#include <algorithm>
#include <limits>

namespace VOR {

namespace {

// Held as 64-bit so that std::clamp compares in 64 bits, before the value is narrowed.
constexpr int64_t kMaxAmount = std::numeric_limits<int32_t>::max();

// Callers do their arithmetic in int64_t and narrow only here, so an overflow cannot wrap:
// 3000000000 becomes 2147483647 and -5 becomes 0.
int32_t clampAmount(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, 0, kMaxAmount));
}

// Starts from a full copy, so the source, the flags and shieldedFor carry over. shieldedFor still
// names the old receiver, which is how the entry can be told apart as not yet shielded for the new
// one.
DamageEntry redirected(const DamageEntry& from, int32_t amount, CObject* toObject, CPlayer* toPlayer)
{
    DamageEntry entry = from;
    entry.amount = amount;
    entry.receivingObject = toObject;
    // An object wins when both receivers are given, which keeps the rule that damage to an object
    // names no player.
    entry.receivingPlayer = toObject ? nullptr : toPlayer;
    return entry;
}

} // namespace

CDamage::CDamage(int32_t preventable, int32_t unpreventable, CObject* source, CObject* receivingObject,
                 CPlayer* receivingPlayer, uint32_t flags)
    : m_preventable(preventable), m_unpreventable(unpreventable), m_source(source), m_receivingPlayer(receivingPlayer), m_receivingObject(receivingObject), m_flags(flags)
{
}

CDamage::CDamage(const CDamage& other)
    : CLuaClass<CDamage>(other), m_preventable(other.m_preventable), m_unpreventable(other.m_unpreventable), m_source(other.m_source), m_receivingPlayer(other.m_receivingPlayer), m_receivingObject(other.m_receivingObject), m_flags(other.m_flags)
{
}

// Assigns the six values only and leaves the CLuaClass base alone, so the target keeps its own
// script state.
CDamage& CDamage::operator=(const CDamage& other)
{
    if (this == &other) return *this;
    m_preventable = other.m_preventable;
    m_unpreventable = other.m_unpreventable;
    m_source = other.m_source;
    m_receivingPlayer = other.m_receivingPlayer;
    m_receivingObject = other.m_receivingObject;
    m_flags = other.m_flags;
    return *this;
}

// The amounts can be 0 because Matches never looks at them.
CDamage CDamage::Selector(CObject* source, CObject* receivingObject, CPlayer* receivingPlayer, uint32_t flags)
{
    return CDamage(0, 0, source, receivingObject, receivingPlayer, flags);
}

int32_t CDamage::GetAmount() const
{
    // One operand is widened first, since two totals near INT32_MAX would overflow a 32-bit sum.
    return clampAmount(static_cast<int64_t>(m_preventable) + m_unpreventable);
}

CDuel* CDamage::GetDuel() const
{
    if (m_source) return m_source->GetDuel();
    if (m_receivingObject) return m_receivingObject->GetDuel();
    if (m_receivingPlayer) return m_receivingPlayer->GetDuel();
    return nullptr;
}

// The two kinds are totalled apart while the flags merge. Adding 3 combat damage and then 2
// unpreventable damage to an empty record gives 3 and 2 with flags 0x3.
void CDamage::Add(const DamageEntry& entry)
{
    int32_t& total = entry.IsPreventable() ? m_preventable : m_unpreventable;
    total = clampAmount(static_cast<int64_t>(total) + entry.amount);
    m_flags |= entry.flags;
}

bool CDamage::Matches(const DamageEntry& entry) const
{
    if (m_source && m_source != entry.source) return false;
    if (m_receivingObject && m_receivingObject != entry.receivingObject) return false;
    if (m_receivingPlayer && m_receivingPlayer != entry.receivingPlayer) return false;
    // One shared bit is enough: a mask of 0x3 accepts an entry that is only combat damage (0x1).
    return m_flags == 0 || (m_flags & entry.flags) != 0;
}

// A fully prevented entry stays in its list with amount 0; nothing here erases it.
int32_t CDamage::PreventFromEntry(DamageEntry& entry, int32_t n)
{
    if (!entry.IsPreventable() || n <= 0 || entry.amount <= 0) return 0;
    const int32_t prevented = std::min(n, entry.amount);
    entry.amount -= prevented;
    return prevented;
}

int32_t CDamage::PreventAllOfEntry(DamageEntry& entry)
{
    if (!entry.IsPreventable() || entry.amount <= 0) return 0;
    const int32_t prevented = entry.amount;
    entry.amount = 0;
    return prevented;
}

int32_t CDamage::PreventAll(DamageList& list) const
{
    int64_t prevented = 0;
    for (DamageEntry& entry : list)
        if (Matches(entry)) prevented += PreventAllOfEntry(entry);
    return clampAmount(prevented);
}

// Spends n across the matching entries in list order. With n = 5 and preventable entries of 3 and
// 4, the first drops to 0, the second to 2, and 5 is returned; with the 3 alone, 3 is returned.
int32_t CDamage::PreventAmount(DamageList& list, int32_t n) const
{
    if (n <= 0) return 0;
    int32_t remaining = n;
    for (DamageEntry& entry : list) {
        if (remaining == 0) break;
        if (Matches(entry)) remaining -= PreventFromEntry(entry, remaining);
    }
    return n - remaining;
}

void CDamage::Multiply(DamageList& list, int32_t factor) const
{
    // The product of two 32-bit values fits in 64 bits, so the clamp sees the true result.
    for (DamageEntry& entry : list)
        if (Matches(entry)) entry.amount = clampAmount(static_cast<int64_t>(entry.amount) * factor);
}

void CDamage::RedirectAll(DamageList& list, CObject* toObject, CPlayer* toPlayer) const
{
    if (!toObject && !toPlayer) return;
    // New entries are collected apart because appending to the list during the pass would
    // invalidate its iterators.
    DamageList moved;
    auto kept = std::remove_if(list.begin(), list.end(), [&](const DamageEntry& entry) {
        if (!Matches(entry)) return false;
        moved.push_back(redirected(entry, entry.amount, toObject, toPlayer));
        return true;
    });
    list.erase(kept, list.end());
    list.insert(list.end(), moved.begin(), moved.end());
}

// Moves up to n damage, splitting the entry where n runs out. With n = 5 and matching entries of 3
// and 4, the 3 moves whole and the 4 splits into 2 kept and 2 moved, so the list ends as 2, 3, 2.
void CDamage::RedirectAmount(DamageList& list, int32_t n, CObject* toObject, CPlayer* toPlayer) const
{
    if ((!toObject && !toPlayer) || n <= 0) return;
    int32_t remaining = n;
    DamageList moved;
    DamageList kept;
    kept.reserve(list.size());
    for (DamageEntry& entry : list) {
        // Entries of amount 0 stay with their old receiver here, whereas RedirectAll moves them
        // too.
        if (remaining == 0 || !Matches(entry) || entry.amount <= 0) {
            kept.push_back(entry);
            continue;
        }
        if (entry.amount > remaining) {
            moved.push_back(redirected(entry, remaining, toObject, toPlayer));
            // The entry must be reduced before remaining is cleared, or it would keep its full
            // amount and the moved part would count twice.
            entry.amount -= remaining;
            remaining = 0;
            kept.push_back(entry);
        } else {
            moved.push_back(redirected(entry, entry.amount, toObject, toPlayer));
            remaining -= entry.amount;
        }
    }
    kept.insert(kept.end(), moved.begin(), moved.end());
    list.swap(kept);
}

// The list belongs to the duel's state-based actions; the script methods ask for it on each call
// and do not store the pointer.
DamageList* CDamage::workingList() const
{
    CDuel* duel = GetDuel();
    return duel ? &duel->GetStateBasedActions().GetWorkingDamage() : nullptr;
}

} // namespace VOR
