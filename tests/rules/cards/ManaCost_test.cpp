/*
 * Checks how CManaCost reads and writes cost text, keeps its amounts and totals, answers queries
 * and steps through mana distributions. Expected results come from tables run through a shared
 * check, or from a brute-force search that the stepping code must match. Most cases follow one
 * pattern: build a cost from text, change it, then compare its slots, hybrids and two totals. The
 * totals are checked beside the amounts because Equals looks only at amounts and hybrid counts.
 * Each test builds its own costs, so no state passes between tests.
 */
#include "rules/cards/ManaCost.h"

#include "engine/system/Strings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace {

using VOR::CManaCost;
using Hybrid = CManaCost::HybridSymbol;

// One distinct hybrid and how many copies of it the cost holds.
struct ExpectedHybrid {
    Hybrid symbol;
    int32_t count;
};

// Amounts in kind order: generic W U B R G P X S.
using Amounts = std::array<int, VOR::MANA_KIND_COUNT>;

// Rows fill these fields by position, so a changed field order means changing each row of the
// table. An amounts entry of {} leaves all nine slots at 0.
struct ParseCase {
    const char* text;
    Amounts amounts;
    std::vector<ExpectedHybrid> hybrids;
    bool hasCost;
    // Slots count in both totals except P and X. A hybrid adds its larger half here and its
    // smaller half to least, with a P half worth 0: {2/W} gives 2 and 1, {B/P} gives 1 and 0.
    int32_t converted;
    int32_t least;
    // Kind of the first letter that names one, where X and S do not count: {X}{X}{G} gives 5. The
    // value 0 also stands for a text without such a letter, as in {S}{S}.
    int32_t firstKind;
};

// The arguments are first kind, first amount, second kind, second amount. The order of the halves
// is part of the symbol's identity.
const Hybrid W_U(VOR::MANA_WHITE, 1, VOR::MANA_BLUE, 1);
const Hybrid TWO_W(VOR::MANA_GENERIC, 2, VOR::MANA_WHITE, 1);
const Hybrid B_P(VOR::MANA_BLACK, 1, VOR::MANA_ZHORRITE, 1);

// A letter with no number before it sets the amount to 1, and later digits extend that: {W2} is 1
// * 10 + 2 = 12, while {2W} stays 2. Unknown letters count as generic, so {{2} is 12 generic.
// Slots hold 8 bits, so {300} leaves 300 - 256 = 44. A symbol without its closing brace adds
// nothing, and {R/G/W} keeps only the outer two halves.
const ParseCase PARSE_CASES[] = {
    // text                amounts (0 W U B R G P X S)      hybrids          has   conv least first
    {"", {}, {}, false, 0, 0, 0},
    {"2W and no braces", {}, {}, false, 0, 0, 0},
    {"{0}", {}, {}, true, 0, 0, 0},
    {"{2}{R}{W/U}", {2, 0, 0, 0, 1, 0, 0, 0, 0}, {{W_U, 1}}, true, 4, 4, 4},
    {"{X}{X}{G}", {0, 0, 0, 0, 0, 1, 0, 2, 0}, {}, true, 1, 1, 5},
    {"{2/W}", {}, {{TWO_W, 1}}, true, 2, 1, 1},
    {"{B/P}", {}, {{B_P, 1}}, true, 1, 0, 3},
    {"{w}{u}", {0, 1, 1, 0, 0, 0, 0, 0, 0}, {}, true, 2, 2, 1},
    {"{C}", {1, 0, 0, 0, 0, 0, 0, 0, 0}, {}, true, 1, 1, 0},
    {"{ }", {1, 0, 0, 0, 0, 0, 0, 0, 0}, {}, true, 1, 1, 0},
    {"{ R }", {1, 0, 0, 0, 0, 0, 0, 0, 0}, {}, true, 1, 1, 0}, // the trailing blank is the last letter
    {"{W2}", {0, 12, 0, 0, 0, 0, 0, 0, 0}, {}, true, 12, 12, 1},
    {"{2W}", {0, 2, 0, 0, 0, 0, 0, 0, 0}, {}, true, 2, 2, 1},
    {"{2", {}, {}, false, 0, 0, 0},
    {"{2}{", {2, 0, 0, 0, 0, 0, 0, 0, 0}, {}, true, 2, 2, 0},
    {"{W/U}{W/U}", {}, {{W_U, 2}}, true, 2, 2, 1},
    {"{P}", {0, 0, 0, 0, 0, 0, 1, 0, 0}, {}, true, 0, 0, 6},
    {"{X}{R}", {0, 0, 0, 0, 1, 0, 0, 1, 0}, {}, true, 1, 1, 4},
    {"{S}{S}", {0, 0, 0, 0, 0, 0, 0, 0, 2}, {}, true, 2, 2, 0}, // snow counts, is never the first kind
    {"{300}", {44, 0, 0, 0, 0, 0, 0, 0, 0}, {}, true, 44, 44, 0},
    {"{99999999999}", {255, 0, 0, 0, 0, 0, 0, 0, 0}, {}, true, 255, 255, 0}, // no overflow on the way
    {"{256W}", {}, {}, true, 0, 0, 1},                                       // a number that wraps to 0 is not turned into 1 by the letter
    {"{3}{3}", {6, 0, 0, 0, 0, 0, 0, 0, 0}, {}, true, 6, 6, 0},
    {"{{2}", {12, 0, 0, 0, 0, 0, 0, 0, 0}, {}, true, 12, 12, 0}, // an inner brace is a letter
    {"{}", {}, {}, true, 0, 0, 0},
    {"x{1}y{U}z", {1, 0, 1, 0, 0, 0, 0, 0, 0}, {}, true, 2, 2, 2},
    {"{R/G/W}", {}, {{Hybrid(VOR::MANA_RED, 1, VOR::MANA_WHITE, 1), 1}}, true, 1, 1, 4},
};

void ExpectParsed(const CManaCost& cost, const ParseCase& c)
{
    for (int kind = 0; kind < VOR::MANA_KIND_COUNT; ++kind) EXPECT_EQ(cost.GetSlot(kind), c.amounts[kind]) << "kind " << kind;
    // This counts distinct symbols, not copies: {W/U}{W/U} is one entry with count 2. Together
    // with the loop below it rules out an entry the row does not list.
    EXPECT_EQ(cost.GetHybridEntries().size(), c.hybrids.size());
    for (const ExpectedHybrid& h : c.hybrids) EXPECT_EQ(cost.GetHybridCount(h.symbol), h.count);
    EXPECT_EQ(cost.HasCost(), c.hasCost);
    EXPECT_EQ(cost.GetConvertedTotal(), c.converted);
    EXPECT_EQ(cost.GetLeastTotal(), c.least);
    EXPECT_EQ(cost.GetFirstSymbolKind(), c.firstKind);
}

TEST(ManaCostParse, TableOfCostTexts)
{
    for (const ParseCase& c : PARSE_CASES) {
        SCOPED_TRACE(c.text);
        CManaCost wide;
        const std::string narrow = c.text;
        // Widening character by character is enough because the table holds plain ASCII; high
        // bytes have their own test.
        wide.Parse(std::wstring(narrow.begin(), narrow.end()));
        ExpectParsed(wide, c);
        CManaCost ansi;
        ansi.ParseAnsi(c.text);
        ExpectParsed(ansi, c);
    }
}

TEST(ManaCostParse, AddsToWhatTheCostHoldsAndKeepsTheFirstKindWithoutALetter)
{
    CManaCost cost;
    cost.Parse(L"{R}");
    cost.Parse(L"{X}");
    // X does not count as a first kind, so red from the earlier text stays.
    EXPECT_EQ(cost.GetFirstSymbolKind(), VOR::MANA_RED);
    cost.Parse(L"{U}{1}");
    EXPECT_EQ(cost.GetSlot(VOR::MANA_RED), 1);
    EXPECT_EQ(cost.GetSlot(VOR::MANA_BLUE), 1);
    EXPECT_EQ(cost.GetSlot(VOR::MANA_X), 1);
    // Red, blue and the generic 1 make 3; the X adds nothing.
    EXPECT_EQ(cost.GetConvertedTotal(), 3);
    EXPECT_EQ(cost.GetFirstSymbolKind(), VOR::MANA_BLUE);
}

TEST(ManaCostParse, StopsAtZeroAndReadsHighBytesAsLetters)
{
    CManaCost cost;
    // The explicit length carries the view past the embedded zero: 3 characters, the zero, then 3
    // more. Without it the view would end at the zero and the parser's own stop would go untested.
    cost.Parse(std::wstring_view(L"{R}\0{G}", 7));
    EXPECT_EQ(cost.GetSlot(VOR::MANA_GREEN), 0);
    EXPECT_EQ(cost.GetSlot(VOR::MANA_RED), 1);

    CManaCost ansi;
    // The literal is split because a hex escape takes every hex digit that follows, so the 2 would
    // become part of \x80.
    ansi.ParseAnsi("{\xE9}{\x80"
                   "2}"); // sign-extended bytes: never digits or braces
    // The first symbol is a lone unknown letter, worth 1. In the second the letter gives 1 and the
    // digit makes it 12, so 1 + 12 = 13.
    EXPECT_EQ(ansi.GetSlot(VOR::MANA_GENERIC), 13);

    CManaCost none;
    none.Parse(static_cast<const wchar_t*>(nullptr));
    none.ParseAnsi(static_cast<const char*>(nullptr));
    EXPECT_FALSE(none.HasCost());
}

TEST(ManaCostParse, ZeroCostIsACostOfNothing)
{
    CManaCost zero(L"{0}");
    EXPECT_TRUE(zero.HasCost());
    EXPECT_TRUE(zero.IsEmpty());
    CManaCost none;
    EXPECT_FALSE(none.HasCost());
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_TRUE(zero.Equals(none)); // has-cost is not compared
}

// Data is checked before it is parsed: the parser reads anything, "{3" as nothing at all.
TEST(ManaCostText, WellFormedTextsFromData)
{
    struct Case {
        const wchar_t* text;
        bool wellFormed;
        // A fragment to search for in the message, not the whole message.
        const wchar_t* reason;
    };
    // The check is stricter than the parser: {C}, {WU} and {} all parse but are refused here. The
    // limit of 255 also holds for the sum, so {200}{56} fails at 256 though each symbol alone
    // would fit. Blanks may stand between symbols but do not make a cost by themselves.
    const Case cases[] = {
        {L"{2}", true, L""},
        {L"{1}{R/G}", true, L""},
        {L"{X}{r}", true, L""},
        {L"{2/W} {W/P}", true, L""},
        {L"{0}", true, L""},
        {L"{255}", true, L""},
        {L"{3", false, L"not closed"},
        {L"{-3}", false, L"{-3} is not a cost symbol"},
        {L"{}", false, L"{} is not a cost symbol"},
        {L"{C}", false, L"{C}"},
        {L"{WU}", false, L"{WU}"},
        {L"{R/}", false, L"{R/}"},
        {L"{1000}", false, L"{1000}"},
        {L"{200}{56}", false, L"255"},
        {L"2{R}", false, L"outside"},
        {L"{R}x", false, L"outside"},
        {L"", false, L"no cost symbol"},
        {L"   ", false, L"no cost symbol"},
    };
    for (const Case& c : cases) {
        std::wstring reason;
        EXPECT_EQ(CManaCost::IsWellFormedText(c.text, &reason), c.wellFormed) << qv_WStrToStr(c.text);
        EXPECT_NE(reason.find(c.reason), std::wstring::npos) << qv_WStrToStr(c.text) << ": " << qv_WStrToStr(reason);
    }
}

TEST(ManaCostText, WritesCanonicalTextThatReadsBackEqual)
{
    struct Case {
        const wchar_t* text;
        const wchar_t* canonical;
    };
    // The order written is X, generic, colours, hybrids in key order, P, then S. Generic is one
    // number, while colours repeat their symbol, so {W2} comes back as twelve {W}.
    const Case cases[] = {
        {L"", L""},
        {L"{0}", L"{0}"},
        {L"{2}{R}{W/U}", L"{2}{R}{W/U}"},
        {L"{G}{X}{1}{X}", L"{X}{X}{1}{G}"},
        {L"{B/P}{2/W}{B/P}", L"{2/W}{B/P}{B/P}"},
        {L"{W2}", L"{W}{W}{W}{W}{W}{W}{W}{W}{W}{W}{W}{W}"},
        {L"{3R/2G}{S}{P}", L"{3R/2G}{P}{S}"},
        {L"{0/W}", L"{0/W}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
        const CManaCost cost(c.text);
        EXPECT_EQ(cost.ToText(), c.canonical);
        const CManaCost again(cost.ToText());
        EXPECT_TRUE(again.Equals(cost));
        EXPECT_EQ(again.GetConvertedTotal(), cost.GetConvertedTotal());
        EXPECT_EQ(again.GetLeastTotal(), cost.GetLeastTotal());
    }
}

TEST(ManaCostSlots, AddAndRemoveKeepTheTotals)
{
    CManaCost cost(L"{2}{R}{R}{P}{X}");
    EXPECT_EQ(cost.GetConvertedTotal(), 4);
    // The return value is what could not be removed: 3 asked, 2 held, 1 short. The totals drop by
    // the 2 really taken, from 4 to 2.
    EXPECT_EQ(cost.AddToSlot(VOR::MANA_RED, -3), 1); // shortfall: only 2 red to give
    EXPECT_EQ(cost.GetSlot(VOR::MANA_RED), 0);
    EXPECT_EQ(cost.GetConvertedTotal(), 2);
    EXPECT_EQ(cost.GetLeastTotal(), 2);

    // Unlike AddToSlot, this takes the full amount or leaves the slot alone. A negative amount is
    // refused too, so it cannot be used to add.
    EXPECT_FALSE(cost.TakeFromSlot(VOR::MANA_GENERIC, 3));
    EXPECT_EQ(cost.GetSlot(VOR::MANA_GENERIC), 2);
    EXPECT_FALSE(cost.TakeFromSlot(VOR::MANA_GENERIC, -1));
    EXPECT_TRUE(cost.TakeFromSlot(VOR::MANA_GENERIC, 2));
    EXPECT_EQ(cost.GetConvertedTotal(), 0);

    // Zhorrite and X never reach the totals, whichever way they change.
    cost.AddToSlot(VOR::MANA_ZHORRITE, 5);
    cost.AddToSlot(VOR::MANA_X, 3);
    cost.RemoveFromSlot(VOR::MANA_X, 1);
    EXPECT_EQ(cost.GetConvertedTotal(), 0);
    cost.ClearSlot(VOR::MANA_ZHORRITE);
    cost.ClearSlot(VOR::MANA_X);
    EXPECT_EQ(cost.GetSlot(VOR::MANA_ZHORRITE), 0);
    EXPECT_EQ(cost.GetSlot(VOR::MANA_X), 0);
    EXPECT_EQ(cost.GetLeastTotal(), 0);
    EXPECT_TRUE(cost.IsEmpty());

    // Snow does count in the totals, so clearing its slot has to lower them as well.
    cost.AddToSlot(VOR::MANA_SNOW, 2);
    cost.ClearSlot(VOR::MANA_SNOW);
    EXPECT_EQ(cost.GetConvertedTotal(), 0);
}

TEST(ManaCostSlots, WrapKeepsTheTotalsInStepWithTheAmount)
{
    // The hybrid adds 1 to both totals throughout, which shows that slot changes adjust the totals
    // without losing the hybrid's share: 4 + 1 = 5 after the wrap, then 1 once green is gone.
    CManaCost cost(L"{W/U}");
    cost.AddToSlot(VOR::MANA_GREEN, 250);
    cost.AddToSlot(VOR::MANA_GREEN, 10); // 260 wraps to 4: the totals fall by 246 with it
    EXPECT_EQ(cost.GetSlot(VOR::MANA_GREEN), 4);
    EXPECT_EQ(cost.GetConvertedTotal(), 5);
    EXPECT_EQ(cost.GetLeastTotal(), 5);
    cost.AddToSlot(VOR::MANA_GREEN, -300);
    EXPECT_EQ(cost.GetConvertedTotal(), 1);
}

TEST(ManaCostSlots, KindsOutsideTheRecordChangeNothing)
{
    CManaCost cost;
    EXPECT_EQ(cost.AddToSlot(9, 4), 0);
    // With no slot to take from, the whole removal is reported as short.
    EXPECT_EQ(cost.AddToSlot(-1, -4), 4);
    // The shortfall would be 2147483648, one more than int32_t can hold, so it is capped.
    EXPECT_EQ(cost.AddToSlot(100, INT32_MIN), INT32_MAX);
    EXPECT_FALSE(cost.TakeFromSlot(12, 0));
    cost.ClearSlot(40);
    cost.RemoveFromSlot(-7, 2);
    EXPECT_EQ(cost.GetSlot(9), 0);
    EXPECT_EQ(cost.GetSlot(-1), 0);
    EXPECT_FALSE(cost.HasCost());
    EXPECT_EQ(cost.CountForKind(77), 0);
    // Starts at 9 to show that the failing call writes 0. Kind 3 is a valid kind here, so false
    // also means an empty slot.
    uint8_t amount = 9;
    EXPECT_FALSE(cost.GetSlot(3, amount));
    EXPECT_EQ(amount, 0);
}

TEST(ManaCostQueries, ColoursHybridsAndZhorrite)
{
    const CManaCost cost(L"{W}{W/U}{2/W}{B/P}{X}");
    EXPECT_EQ(cost.FirstColour(), VOR::MANA_WHITE);
    // A hybrid counts once for each kind it offers, whatever the amount: {W}, {W/U} and {2/W} make
    // 3 white, and {2/W} is 1 generic, not 2.
    EXPECT_EQ(cost.CountForKind(VOR::MANA_WHITE), 3);
    EXPECT_EQ(cost.CountForKind(VOR::MANA_BLACK), 1);
    EXPECT_EQ(cost.CountForKind(VOR::MANA_GENERIC), 1);
    EXPECT_TRUE(cost.HasHybrid());
    EXPECT_TRUE(cost.HasX());
    EXPECT_TRUE(cost.HasZhorrite()); // only through the hybrid
    EXPECT_FALSE(CManaCost(L"{B}{2}").HasZhorrite());
    EXPECT_EQ(CManaCost(L"{3}{X}").FirstColour(), 0);
    // The lowest colour slot wins, not the first in the text. With no colour at all the answer is
    // 0.
    EXPECT_EQ(CManaCost(L"{G}{R}").FirstColour(), VOR::MANA_RED);

    // Entries come in key order: first kind, first amount, second kind, second amount.
    Hybrid symbol;
    int32_t count = 0;
    ASSERT_TRUE(cost.GetHybridEntry(0, symbol, count));
    EXPECT_EQ(symbol, TWO_W);
    ASSERT_TRUE(cost.GetHybridEntry(2, symbol, count));
    EXPECT_EQ(symbol, B_P);
    EXPECT_FALSE(cost.GetHybridEntry(3, symbol, count));
    EXPECT_FALSE(cost.GetHybridEntry(-1, symbol, count));

    CManaCost copy = cost;
    copy.ClearHybridEntries();
    EXPECT_FALSE(copy.HasHybrid());
    // Dropping the hybrids takes their shares out of both totals: 5 falls to 1 and the least total
    // 3 falls to 1, leaving the plain {W}.
    EXPECT_EQ(copy.GetConvertedTotal(), 1);
    EXPECT_EQ(copy.GetLeastTotal(), 1);
}

TEST(ManaCostQueries, HybridSymbolAmountsAndEquality)
{
    EXPECT_EQ(B_P.Most(), 1);
    EXPECT_EQ(B_P.Least(), 0);
    EXPECT_EQ(TWO_W.Most(), 2);
    EXPECT_EQ(TWO_W.Least(), 1);
    const Hybrid defaults;
    EXPECT_EQ(defaults, Hybrid(VOR::MANA_GENERIC, 1, VOR::MANA_GENERIC, 1));
    // Only the low 8 bits of a kind take part.
    EXPECT_EQ(Hybrid(0x104, 1, 2, 1), Hybrid(4, 1, 2, 1));
    EXPECT_NE(Hybrid(4, 1, 2, 1), Hybrid(2, 1, 4, 1));
}

TEST(ManaCostQueries, EqualsComparesAmountsAndHybridCountsOnly)
{
    CManaCost a(L"{R}{W/U}");
    CManaCost b(L"{W/U}{R}");
    EXPECT_TRUE(a.Equals(b));
    // Parse adds, so b now holds {W/U} twice and differs from a by count alone. The comparison is
    // made both ways round to show it is symmetric.
    b.Parse(L"{W/U}");
    EXPECT_FALSE(a.Equals(b));
    EXPECT_FALSE(b.Equals(a));
    CManaCost c(L"{R}{W/B}");
    EXPECT_FALSE(a.Equals(c));

    CManaCost reset(L"{2}{G/W}");
    reset.Reset();
    EXPECT_TRUE(reset.HasCost()); // Reset keeps the flag
    EXPECT_TRUE(reset.IsEmpty());
    EXPECT_EQ(reset.GetConvertedTotal(), 0);
}

// Every distribution of the same coloured quantity within the bound, found by brute force.
std::vector<Amounts> AllDistributions(const Amounts& bound, int total, int last)
{
    std::vector<Amounts> out;
    Amounts a{};
    // A lambda cannot call itself by name, so it is handed itself as the first argument.
    auto walk = [&](auto&& self, int kind, int left) -> void {
        if (kind > last) {
            // Kept only when the whole total has been placed; a branch that runs out of kinds with
            // mana left is dropped.
            if (left == 0) out.push_back(a);
            return;
        }
        for (int n = 0; n <= bound[kind] && n <= left; ++n) {
            a[kind] = n;
            self(self, kind + 1, left - n);
        }
        a[kind] = 0;
    };
    // Starts at kind 1, so the generic slot stays 0 in each result.
    walk(walk, 1, total);
    return out;
}

// Hybrids are not carried over, so this describes only costs made of plain slots.
Amounts AmountsOf(const CManaCost& cost)
{
    Amounts a{};
    for (int kind = 0; kind < VOR::MANA_KIND_COUNT; ++kind) a[kind] = cost.GetSlot(kind);
    return a;
}

CManaCost CostOf(const Amounts& a)
{
    CManaCost cost;
    for (int kind = 0; kind < VOR::MANA_KIND_COUNT; ++kind)
        if (a[kind]) cost.AddToSlot(kind, a[kind]);
    return cost;
}

TEST(ManaCostDistribution, StepsThroughTheWaysOfSpreadingTwoMana)
{
    const CManaCost bound(L"{W}{W}{U}{U}");
    CManaCost a(L"{W}{W}");
    // Ordered with white as the leading digit, the three spreads are UU (0,2), WU (1,1) and WW
    // (2,0). WW is the last of them, so an ascending step wraps round to UU.
    a.NextDistribution(bound, true, false);
    EXPECT_TRUE(a.Equals(CManaCost(L"{U}{U}")));
    a.NextDistribution(bound, true, false);
    EXPECT_TRUE(a.Equals(CManaCost(L"{W}{U}")));
    a.NextDistribution(bound, true, false);
    EXPECT_TRUE(a.Equals(CManaCost(L"{W}{W}")));
    EXPECT_EQ(a.GetConvertedTotal(), 2);
}

TEST(ManaCostDistribution, CyclesThroughEveryDistributionInBothDirections)
{
    struct Case {
        Amounts bound;
        int total;
        bool includeZhorrite;
    };
    // The rows have 10, 65, 8 and 1 distributions. The third lets P take part, and in the last a
    // step must come back to the same spread.
    const Case cases[] = {
        {{0, 1, 2, 1, 0, 2, 0, 0, 0}, 3, false},
        {{0, 3, 3, 3, 3, 3, 0, 0, 0}, 4, false},
        {{0, 1, 0, 2, 1, 0, 2, 0, 0}, 2, true},
        {{0, 0, 0, 0, 0, 4, 0, 0, 0}, 4, false},
    };
    for (const Case& c : cases) {
        for (bool ascending : {true, false}) {
            SCOPED_TRACE(testing::Message() << "total " << c.total << " ascending " << ascending);
            const int last = c.includeZhorrite ? VOR::MANA_ZHORRITE : VOR::MANA_GREEN;
            const std::vector<Amounts> all = AllDistributions(c.bound, c.total, last);
            ASSERT_FALSE(all.empty());
            const CManaCost bound = CostOf(c.bound);
            CManaCost a = CostOf(all.front());
            std::vector<Amounts> seen;
            // One step for each distribution, so a correct walk visits each once and ends where it
            // began.
            for (size_t i = 0; i < all.size(); ++i) {
                a.NextDistribution(bound, ascending, c.includeZhorrite);
                const Amounts now = AmountsOf(a);
                int sum = 0;
                for (int kind = 1; kind <= last; ++kind) {
                    EXPECT_LE(now[kind], c.bound[kind]);
                    sum += now[kind];
                }
                EXPECT_EQ(sum, c.total);
                // P is part of the spread but not of the converted total: 2 mana with one P gives
                // 1.
                EXPECT_EQ(a.GetConvertedTotal(), c.total - now[VOR::MANA_ZHORRITE]);
                seen.push_back(now);
            }
            EXPECT_EQ(seen.back(), all.front()); // back to the start after one full cycle
            std::sort(seen.begin(), seen.end());
            // Sorting puts equal spreads side by side. With no repeats, and each one within the
            // bound and of the right sum, this many results can only be the full set.
            EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
            EXPECT_EQ(seen.size(), all.size());
        }
    }
}

} // namespace
