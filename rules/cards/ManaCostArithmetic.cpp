// Arithmetic between whole mana costs: adding and subtracting, covering, the hybrid entry
// bookkeeping, payment planning, the payability test with its automatic part, and the bounded
// search for a payable distribution. The record itself is rules/cards/ManaCost.h.
#include "rules/cards/ManaCost.h"

#include <algorithm>
#include <climits>

namespace VOR {

namespace {

// Mana held in one kind of an available-mana record; a kind outside the record holds none.
int32_t Held(const CManaCost& mana, int32_t kind) { return mana.GetSlot(kind); }

// How many units of an alternative (kind, amount) the mana pays. Generic is paid from any mana.
// An alternative that asks nothing pays every unit.
int32_t UnitsPayable(const CManaCost& mana, int32_t kind, uint8_t amount, int32_t units)
{
    if (amount == 0) return units;
    const int32_t held = kind == MANA_GENERIC ? mana.GetConvertedTotal() : Held(mana, kind);
    return held / amount;
}

// Moves n units of a hybrid entry of the cost to one of its halves, as a plain amount.
void MoveHybridUnits(CManaCost& cost, const CManaCost::HybridSymbol& symbol, int32_t units, bool toFirst)
{
    cost.AddOption(symbol, -units);
    const int32_t kind = toFirst ? symbol.GetFirstKind() : symbol.GetSecondKind();
    const int32_t amount = toFirst ? symbol.GetFirstAmount() : symbol.GetSecondAmount();
    cost.AddToSlot(kind, units * amount);
}

// Step 3 of the payability test: the fixed colours (and Zhorrite) of the cost are taken from the
// mana; false when one of them is short.
bool TakeFixedColours(CManaCost& cost, CManaCost& mana, CManaCost* used)
{
    if (!cost.HasCost()) return true;
    for (int32_t kind = MANA_WHITE; kind <= MANA_ZHORRITE; ++kind) {
        const int32_t asked = cost.GetSlot(kind);
        if (Held(mana, kind) < asked) return false;
        if (asked == 0) continue;
        mana.TakeFromSlot(kind, asked);
        cost.TakeFromSlot(kind, asked);
        if (used) used->AddToSlot(kind, asked);
    }
    return true;
}

enum class HybridStep { Fail,
                        Moved,
                        Settled };

// Step 4: settles the hybrid entries one at a time. Moves units of the first entry that cannot
// stay hybrid to a plain amount (the caller then takes fixed colours again).
HybridStep SettleHybrids(CManaCost& cost, const CManaCost& mana)
{
    for (const auto& [symbol, count] : cost.GetHybridEntries()) {
        const int32_t units = count;
        const CManaCost::HybridSymbol key = symbol; // the entry may be erased below
        const int32_t n1 = UnitsPayable(mana, key.GetFirstKind(), key.GetFirstAmount(), units);
        const int32_t n2 = UnitsPayable(mana, key.GetSecondKind(), key.GetSecondAmount(), units);
        const bool bothColoured = key.GetFirstKind() != MANA_GENERIC && key.GetSecondKind() != MANA_GENERIC;
        if (bothColoured && static_cast<int64_t>(n1) + n2 < units) return HybridStep::Fail;
        if (n1 < units) {
            MoveHybridUnits(cost, key, units - n1, false);
            return HybridStep::Moved;
        }
        if (n2 < units) {
            MoveHybridUnits(cost, key, units - n2, true);
            return HybridStep::Moved;
        }
        const bool secondIsZhorrite = static_cast<uint8_t>(key.GetSecondKind()) == MANA_ZHORRITE;
        const bool firstIsZhorrite = static_cast<uint8_t>(key.GetFirstKind()) == MANA_ZHORRITE;
        const int32_t first = firstIsZhorrite ? 0 : key.GetFirstAmount();
        const int32_t second = secondIsZhorrite ? 0 : key.GetSecondAmount();
        const int32_t excess = cost.GetConvertedTotal() - mana.GetConvertedTotal();
        if (first != second && excess > 0) {
            const bool toSecond = second <= first && !firstIsZhorrite;
            MoveHybridUnits(cost, key, std::min(excess, units), !toSecond);
            return HybridStep::Moved;
        }
    }
    return HybridStep::Settled;
}

// Step 6: mana of one colour beyond what the rest of the payment could spare must be spent, so
// the first such colour takes over hybrid units or generic mana. True when something moved.
bool ForceColour(CManaCost& cost, const CManaCost& mana, bool& fail)
{
    const int32_t spare = mana.GetConvertedTotal() - cost.GetLeastTotal();
    if (spare < 0) {
        fail = true;
        return false;
    }
    for (int32_t colour = MANA_WHITE; colour <= MANA_GREEN; ++colour) {
        if (Held(mana, colour) <= spare) continue;
        const int32_t surplus = Held(mana, colour) - spare;
        for (const auto& [symbol, count] : cost.GetHybridEntries()) {
            if (symbol.HasKind(MANA_ZHORRITE) || !symbol.HasKind(colour)) continue;
            const bool first = static_cast<uint8_t>(symbol.GetFirstKind()) == colour;
            const int32_t amount = first ? symbol.GetFirstAmount() : symbol.GetSecondAmount();
            if (amount == 0) continue;
            const int32_t units = std::min(surplus / amount, count);
            if (units < 1) break; // too little surplus for this symbol: fall back to generic
            const CManaCost::HybridSymbol key = symbol;
            MoveHybridUnits(cost, key, units, first);
            return true;
        }
        const int32_t generic = std::min<int32_t>(surplus, cost.GetSlot(MANA_GENERIC));
        if (generic < 1) return false;
        cost.TakeFromSlot(MANA_GENERIC, generic);
        cost.AddToSlot(colour, generic);
        return true;
    }
    return false;
}

} // namespace

// ---- Adding and removing ------------------------------------------------------------------------

void CManaCost::Add(const CManaCost& other)
{
    for (int32_t kind = 0; kind < MANA_KIND_COUNT; ++kind)
        if (other.Slots[kind]) AddToSlot(kind, other.Slots[kind]);
    for (const auto& [symbol, count] : other.Hybrids)
        if (count > 0) AddOption(symbol, count);
}

void CManaCost::Subtract(const CManaCost& other)
{
    for (int32_t kind = 0; kind < MANA_KIND_COUNT; ++kind)
        if (other.Slots[kind]) AddToSlot(kind, -static_cast<int32_t>(other.Slots[kind]));
    for (const auto& [symbol, count] : other.Hybrids)
        if (count >= 1) AddOption(symbol, -count);
}

void CManaCost::SetSlots(const CManaCost& other)
{
    if (this == &other) {
        HasCostFlag = true;
        return;
    }
    Clear();
    Add(other);
    HasCostFlag = true;
}

int32_t CManaCost::AddOption(const HybridSymbol& symbol, int32_t delta)
{
    auto entry = Hybrids.find(symbol);
    if (entry == Hybrids.end()) {
        if (delta < 1) return delta == INT32_MIN ? INT32_MAX : -delta;
        entry = Hybrids.emplace(symbol, 0).first;
    }
    HasCostFlag = true;
    const int32_t count = entry->second;
    if (delta < 0 && -static_cast<int64_t>(delta) >= count) {
        ChangeHybridTotals(symbol, -count);
        Hybrids.erase(entry);
        return static_cast<int32_t>(std::min<int64_t>(-static_cast<int64_t>(delta) - count, INT32_MAX));
    }
    // Counts stay well inside 32 bits: a real cost holds a handful of hybrid symbols.
    const int32_t added = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(count) + delta, INT32_MAX)) - count;
    entry->second += added;
    ChangeHybridTotals(symbol, added);
    return 0;
}

// A failed test leaves this cost as it was: no caller wants a half-reduced cost, and reducing a
// copy first keeps success and failure easy to tell apart.
bool CManaCost::Covers(const CManaCost& other)
{
    CManaCost reduced = *this;
    for (int32_t kind = 0; kind < MANA_KIND_COUNT; ++kind) {
        if (reduced.Slots[kind] < other.Slots[kind]) return false;
        if (other.Slots[kind]) reduced.AddToSlot(kind, -static_cast<int32_t>(other.Slots[kind]));
    }
    for (const auto& [symbol, count] : other.Hybrids) {
        if (reduced.GetHybridCount(symbol) < count) return false;
        reduced.AddOption(symbol, -count);
    }
    *this = reduced;
    return true;
}

// ---- Payment ------------------------------------------------------------------------------------

bool CManaCost::Assign(const CManaCost& available, const CManaCost& cost)
{
    Clear();
    CManaCost work = available;
    for (const auto& [symbol, count] : cost.Hybrids) {
        const int32_t firstKind = symbol.GetFirstKind(), secondKind = symbol.GetSecondKind();
        const int32_t firstAmount = symbol.GetFirstAmount(), secondAmount = symbol.GetSecondAmount();
        const int32_t n1 = firstAmount == 0 ? count : std::min(Held(work, firstKind) / firstAmount, count);
        const int64_t need = static_cast<int64_t>(count - n1) * secondAmount;
        if (Held(work, secondKind) < need) return false;
        const int32_t fromFirst = n1 * firstAmount;
        const int32_t fromSecond = static_cast<int32_t>(need);
        if (fromFirst) {
            work.TakeFromSlot(firstKind, fromFirst);
            AddToSlot(firstKind, fromFirst);
        }
        if (fromSecond) {
            work.TakeFromSlot(secondKind, fromSecond);
            AddToSlot(secondKind, fromSecond);
        }
    }
    for (int32_t unit = 0; unit < cost.Slots[MANA_GENERIC]; ++unit) {
        int32_t richest = MANA_GENERIC;
        for (int32_t kind = MANA_WHITE; kind <= MANA_GREEN; ++kind)
            if (work.Slots[kind] > work.Slots[richest]) richest = kind;
        if (work.Slots[richest] == 0) return false;
        work.TakeFromSlot(richest, 1);
        AddToSlot(richest, 1);
    }
    return true;
}

bool CManaCost::CanPay(CManaCost* remaining, const CManaCost& cost, const CManaCost& available, CManaCost* used)
{
    CManaCost work = cost;
    CManaCost mana = available;
    if (work.GetLeastTotal() > mana.GetConvertedTotal()) return false;
    if (used) *used = CManaCost();

    // Every pass below either fails, finishes, or turns at least one hybrid unit or generic unit
    // into a fixed amount, so the loop ends.
    for (;;) {
        if (!TakeFixedColours(work, mana, used)) return false;
        const HybridStep hybrids = SettleHybrids(work, mana);
        if (hybrids == HybridStep::Fail) return false;
        if (hybrids == HybridStep::Moved) continue;
        if (!remaining) return true;
        if (used) {
            bool fail = false;
            if (ForceColour(work, mana, fail)) continue;
            if (fail) return false;
        }
        *remaining = work;
        return true;
    }
}

int32_t CManaCost::AdjustUntilPayable(CManaCost& available, const CManaCost& cost, const CManaCost& bound,
                                      bool ascending, bool includeZhorrite)
{
    if (!CanPay(nullptr, cost, available, nullptr)) return 0;
    int32_t steps = 0;
    do {
        available.NextDistribution(bound, ascending, includeZhorrite);
        ++steps;
    } while (steps < MAX_ADJUST_STEPS && !CanPay(nullptr, cost, available, nullptr));
    return steps;
}

} // namespace VOR
