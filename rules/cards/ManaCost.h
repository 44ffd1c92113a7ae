// VOR::CManaCost: the value type for every amount of mana in the rules: a card's cost, a cost
// increase or reduction, the mana a player has available, the mana used to pay. It holds nine
// 8-bit amounts (generic, W, U, B, R, G, Zhorrite P, X, snow S), the hybrid symbols with their
// counts, a has-cost flag and two running totals, and it reads the cost text of card files and
// scripts ("{2}{R}{W/U}").
//
// What a caller must know:
// - Amounts are 8-bit and wrap on addition ({300} is 44 generic); removals stop at 0. Callers keep
//   sums below 256 per kind.
// - The converted (larger) and least (smaller) totals are kept up to date by every operation, so
//   reading them costs nothing; Zhorrite and X amounts never count, a Zhorrite hybrid half counts 0.
//   A total that has gone negative reads as 0 and is reset to 0 by the read.
// - The has-cost flag tells "{0}" (a cost of nothing) from no cost at all; every operation that
//   touches an amount or a hybrid entry sets it, and the payment test looks at fixed colours only
//   in a cost whose flag is set.
// - Hybrid entries are kept in key order (first kind, first amount, second kind, second amount):
//   payment planning walks them in that order, so every peer and duel copy plans alike.
// - The text parser never fails: characters outside braces are skipped, unknown letters are
//   generic mana, an unterminated symbol is dropped.
// - A value without locking: it belongs to the duel or duel copy that holds it.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace VOR {

enum ManaKind : int32_t {
    MANA_GENERIC = 0,  // digits, and every letter not listed here
    MANA_WHITE = 1,    // W
    MANA_BLUE = 2,     // U
    MANA_BLACK = 3,    // B
    MANA_RED = 4,      // R
    MANA_GREEN = 5,    // G
    MANA_ZHORRITE = 6, // P: paid with 2 life each; not in the totals
    MANA_X = 7,        // X: not in the totals
    MANA_SNOW = 8,     // S
    MANA_KIND_COUNT = 9,
};

class CManaCost {
public:
    // One hybrid symbol: a unit is paid with FirstAmount of FirstKind or SecondAmount of
    // SecondKind ({2/W}: generic 2 or white 1). Only the low 8 bits of each kind are compared.
    class HybridSymbol {
    public:
        HybridSymbol() = default; // generic 1 over generic 1
        HybridSymbol(int32_t firstKind, uint8_t firstAmount, int32_t secondKind, uint8_t secondAmount)
            : FirstKind(firstKind), FirstAmount(firstAmount), SecondKind(secondKind), SecondAmount(secondAmount)
        {
        }

        int32_t GetFirstKind() const { return FirstKind; }
        uint8_t GetFirstAmount() const { return FirstAmount; }
        int32_t GetSecondKind() const { return SecondKind; }
        uint8_t GetSecondAmount() const { return SecondAmount; }

        // The smaller and the larger amount, a Zhorrite half counting 0.
        uint8_t Least() const;
        uint8_t Most() const;
        // Whether either half is of the kind (low 8 bits compared).
        bool HasKind(int32_t kind) const;

        std::strong_ordering operator<=>(const HybridSymbol& other) const;
        bool operator==(const HybridSymbol& other) const { return (*this <=> other) == 0; }

    private:
        int32_t FirstKind = MANA_GENERIC;
        uint8_t FirstAmount = 1;
        int32_t SecondKind = MANA_GENERIC;
        uint8_t SecondAmount = 1;
    };

    using HybridMap = std::map<HybridSymbol, int32_t>;

    CManaCost() = default;
    explicit CManaCost(std::wstring_view text) { Parse(text); }

    // ---- Text ---------------------------------------------------------------------------------
    // Adds the symbols of a cost text to what the cost already holds (the cost is not cleared).
    // Reading stops at the end of the view or at a zero character.
    void Parse(std::wstring_view text);
    void Parse(const wchar_t* text); // null reads as empty
    // The same over narrow script strings; bytes above 127 are unknown letters (generic).
    void ParseAnsi(std::string_view text);
    void ParseAnsi(const char* text); // null reads as empty
    // Whether a cost text from data is written as costs are: one or more brace symbols ("{2}",
    // "{W}", "{R/G}", "{2/W}"), blanks allowed between them, each half a number or one of the
    // letters W U B R G P X S (any case), generic mana at most 255 in all. Parse reads anything,
    // so a data reader checks first: "{3" or "{-3}" would otherwise read as a free or another
    // cost. False with the reason when not.
    static bool IsWellFormedText(std::wstring_view text, std::wstring* reason = nullptr);
    // A cost text that parses back to an equal cost: X first, then generic, the colours in
    // W U B R G order, hybrid symbols in key order, Zhorrite, snow ("{X}{2}{W}{W/U}").
    // "{0}" for a has-cost cost with nothing in it; empty for no cost at all.
    std::wstring ToText() const;
    // Kind of the first letter (neither X nor snow) of the text parsed most recently.
    int32_t GetFirstSymbolKind() const { return FirstSymbolKind; }

    // ---- Whole-cost state ---------------------------------------------------------------------
    // Amounts, first symbol kind and totals to 0, hybrid entries emptied; the has-cost flag stays.
    void Reset();
    void Clear(); // everything to the state of a new cost, the has-cost flag included
    bool HasCost() const { return HasCostFlag; }
    int32_t GetConvertedTotal() const; // never below 0 (a negative stored value is reset)
    int32_t GetLeastTotal() const;     // never below 0 (likewise)
    // All nine amounts 0 and no hybrid entry with a positive count (has-cost not looked at).
    bool IsEmpty() const;
    // Amounts equal and every hybrid symbol equally often (absent counts 0); first symbol kind,
    // has-cost flag and totals are not compared.
    bool Equals(const CManaCost& other) const;

    // ---- Queries ------------------------------------------------------------------------------
    uint8_t GetSlot(int32_t kind) const;               // 0 for a kind outside 0..8
    bool GetSlot(int32_t kind, uint8_t& amount) const; // the amount out, the has-cost flag back
    int32_t FirstColour() const;                       // first of W U B R G held, 0 when none
    bool HasHybrid() const { return !Hybrids.empty(); }
    bool HasX() const { return Slots[MANA_X] != 0; }
    bool HasZhorrite() const;
    int32_t CountForKind(int32_t kind) const; // amount plus counts of hybrids with the kind
    int32_t GetHybridCount(const HybridSymbol& symbol) const;
    bool GetHybridEntry(int32_t index, HybridSymbol& symbol, int32_t& count) const;
    const HybridMap& GetHybridEntries() const { return Hybrids; }

    // ---- Slot operations ----------------------------------------------------------------------
    // Adds delta to one kind (wrapping) or removes -delta (stopping at 0); returns the part of a
    // removal the kind could not supply. A kind outside 0..8 changes nothing (the whole removal
    // is the shortfall).
    int32_t AddToSlot(int32_t kind, int32_t delta);
    bool TakeFromSlot(int32_t kind, int32_t amount); // false and no change when too little
    void RemoveFromSlot(int32_t kind, int32_t amount);
    void ClearSlot(int32_t kind);
    void ClearHybridEntries();

    // Steps this cost to the next way of spreading the same quantity of coloured mana over
    // W U B R G (and Zhorrite when asked) within the per-kind amounts of bound; repeated steps
    // cycle through every such distribution.
    void NextDistribution(const CManaCost& bound, bool ascending, bool includeZhorrite);

    // ---- Arithmetic between costs (ManaCostArithmetic.cpp) -------------------------------------
    void Add(const CManaCost& other);
    void Subtract(const CManaCost& other); // amounts stop at 0; missing hybrids are ignored
    void SetSlots(const CManaCost& other); // this becomes a copy of other's amounts and hybrids
    // Adds delta units of a hybrid symbol; returns the part of a removal that could not be made.
    int32_t AddOption(const HybridSymbol& symbol, int32_t delta);
    // When this cost holds at least every amount and hybrid count of other, takes them off and
    // returns true. Otherwise returns false and leaves this cost unchanged.
    bool Covers(const CManaCost& other);
    // Plans how the hybrid and generic parts of cost are paid from available and writes the plan
    // into this cost (cleared first). False when they cannot be paid.
    bool Assign(const CManaCost& available, const CManaCost& cost);
    // Whether cost can be paid from available. used (optional) receives the mana the payment
    // takes automatically; remaining (optional) what the player still has to choose. The forced
    // colour step (mana that must go into the payment) runs only when both are given.
    static bool CanPay(CManaCost* remaining, const CManaCost& cost, const CManaCost& available, CManaCost* used);
    // When cost is payable from available, steps available (NextDistribution within bound) until
    // cost is payable again, at most MAX_ADJUST_STEPS steps. Returns the steps made (0: none).
    static int32_t AdjustUntilPayable(CManaCost& available, const CManaCost& cost, const CManaCost& bound,
                                      bool ascending, bool includeZhorrite);
    static constexpr int32_t MAX_ADJUST_STEPS = 101;

private:
    static bool IsKind(int32_t kind) { return kind >= 0 && kind < MANA_KIND_COUNT; }
    static bool CountsInTotals(int32_t kind) { return kind != MANA_ZHORRITE && kind != MANA_X; }
    void ChangeTotals(int32_t delta);
    void ChangeHybridTotals(const HybridSymbol& symbol, int32_t countDelta);
    template <class Char>
    void ParseChars(const Char* text, size_t length); // both parsers; defined in ManaCost.cpp

    int32_t FirstSymbolKind = MANA_GENERIC;
    uint8_t Slots[MANA_KIND_COUNT] = {};
    HybridMap Hybrids;
    bool HasCostFlag = false;
    // Read through the getters, which reset a negative value to 0 (hence mutable).
    mutable int32_t ConvertedTotal = 0;
    mutable int32_t LeastTotal = 0;
};

} // namespace VOR
