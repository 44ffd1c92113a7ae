#include "rules/cards/ManaCost.h"

#include <gtest/gtest.h>

namespace {

using VOR::CManaCost;
using Hybrid = CManaCost::HybridSymbol;

const Hybrid W_U(VOR::MANA_WHITE, 1, VOR::MANA_BLUE, 1);
const Hybrid B_P(VOR::MANA_BLACK, 1, VOR::MANA_ZHORRITE, 1);

// The whole observable value: amounts, hybrids and both totals.
void ExpectCost(const CManaCost& cost, const wchar_t* text)
{
    const CManaCost expected(text);
    EXPECT_TRUE(cost.Equals(expected)) << "got " << testing::PrintToString(cost.ToText());
    EXPECT_EQ(cost.GetConvertedTotal(), expected.GetConvertedTotal());
    EXPECT_EQ(cost.GetLeastTotal(), expected.GetLeastTotal());
}

TEST(ManaCostArithmetic, AddAndSubtractKeepTheOtherOperandAndTheTotals)
{
    CManaCost cost(L"{2}{R}{W/U}");
    const CManaCost other(L"{1}{R}{W/U}{B/P}{X}");
    cost.Add(other);
    ExpectCost(cost, L"{3}{R}{R}{W/U}{W/U}{B/P}{X}");
    EXPECT_EQ(cost.GetConvertedTotal(), 8);
    EXPECT_EQ(cost.GetLeastTotal(), 7);
    ExpectCost(other, L"{1}{R}{W/U}{B/P}{X}");

    cost.Subtract(CManaCost(L"{R}{R}{R}{5}{W/U}{W/U}{W/U}{G/W}"));
    ExpectCost(cost, L"{B/P}{X}"); // amounts stop at 0, hybrid removals beyond the count erase

    CManaCost empty;
    empty.Subtract(CManaCost(L"{G}"));
    EXPECT_TRUE(empty.HasCost()); // touched, though nothing was there
    EXPECT_TRUE(empty.IsEmpty());
}

TEST(ManaCostArithmetic, SetSlotsCopiesAmountsAndHybrids)
{
    CManaCost cost(L"{G}{G}{X}{2/W}");
    const CManaCost other(L"{2}{W/U}");
    cost.SetSlots(other);
    ExpectCost(cost, L"{2}{W/U}");
    EXPECT_EQ(cost.GetFirstSymbolKind(), VOR::MANA_GENERIC);
    EXPECT_TRUE(cost.HasCost());

    CManaCost self(L"{R}{B/P}");
    self.SetSlots(self);
    ExpectCost(self, L"{R}{B/P}");

    CManaCost fromNothing(L"{R}");
    fromNothing.SetSlots(CManaCost());
    EXPECT_TRUE(fromNothing.IsEmpty());
    EXPECT_TRUE(fromNothing.HasCost());
}

TEST(ManaCostArithmetic, AddOptionCountsAndShortfalls)
{
    CManaCost cost;
    EXPECT_EQ(cost.AddOption(W_U, 0), 0);
    EXPECT_EQ(cost.AddOption(W_U, -2), 2); // nothing to remove: the whole removal is short
    EXPECT_FALSE(cost.HasHybrid());
    EXPECT_FALSE(cost.HasCost());

    EXPECT_EQ(cost.AddOption(B_P, 2), 0);
    EXPECT_EQ(cost.GetHybridCount(B_P), 2);
    EXPECT_EQ(cost.GetConvertedTotal(), 2);
    EXPECT_EQ(cost.GetLeastTotal(), 0);
    EXPECT_EQ(cost.AddOption(B_P, -1), 0);
    EXPECT_EQ(cost.GetHybridCount(B_P), 1);
    EXPECT_EQ(cost.AddOption(B_P, 3), 0);
    EXPECT_EQ(cost.AddOption(B_P, -6), 2); // 4 held: erased, 2 short
    EXPECT_FALSE(cost.HasHybrid());
    EXPECT_EQ(cost.GetConvertedTotal(), 0);

    cost.AddOption(W_U, 2);
    EXPECT_EQ(cost.AddOption(W_U, -2), 0); // exactly the count: erased, nothing short
    EXPECT_FALSE(cost.HasHybrid());
    EXPECT_EQ(cost.AddOption(W_U, INT32_MIN), INT32_MAX);

    // Counts handed in by scripts cannot overflow the count or the totals.
    EXPECT_EQ(cost.AddOption(W_U, INT32_MAX), 0);
    EXPECT_EQ(cost.AddOption(W_U, INT32_MAX), 0);
    cost.AddToSlot(VOR::MANA_RED, 200);
    EXPECT_EQ(cost.GetHybridCount(W_U), INT32_MAX);
    EXPECT_EQ(cost.GetConvertedTotal(), INT32_MAX);
    EXPECT_EQ(cost.AddOption(W_U, -INT32_MAX), 0);
    EXPECT_FALSE(cost.HasHybrid());
}

TEST(ManaCostArithmetic, CoversTakesAllOrNothing)
{
    CManaCost cost(L"{3}{R}{R}{W/U}{W/U}");
    EXPECT_TRUE(cost.Covers(CManaCost(L"{1}{R}{W/U}")));
    ExpectCost(cost, L"{2}{R}{W/U}");

    struct Case {
        const wchar_t* target;
        const wchar_t* other;
    };
    const Case failures[] = {
        {L"{3}{R}", L"{1}{R}{R}"},       // short in a slot after an earlier slot was reduced
        {L"{3}{R}", L"{1}{W/U}"},        // the hybrid is missing after every slot was reduced
        {L"{3}{W/U}", L"{2}{W/U}{W/U}"}, // too few of the hybrid
        {L"{X}", L"{X}{X}"},
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.target) + L" covers " + c.other));
        CManaCost target(c.target);
        EXPECT_FALSE(target.Covers(CManaCost(c.other)));
        ExpectCost(target, c.target);
    }
}

TEST(ManaCostArithmetic, AssignPlansHybridAndGenericParts)
{
    struct Case {
        const wchar_t* available;
        const wchar_t* cost;
        bool result;
        const wchar_t* plan; // checked when result is true
    };
    const Case cases[] = {
        {L"{R}{R}{G}", L"{2}", true, L"{R}{R}"}, // richest first, ties to the lower slot
        {L"{R}{G}", L"{2}", true, L"{R}{G}"},
        {L"{1}{G}", L"{2}", true, L"{1}{G}"}, // colourless counts as slot 0
        {L"{W}{U}{U}", L"{W/U}{W/U}{1}", true, L"{W}{U}{U}"},
        {L"{U}", L"{W/U}{W/U}", false, nullptr},
        {L"{G}", L"{3}", false, nullptr},
        {L"{R}", L"{R}", true, L""}, // fixed colours are not planned
        {L"{W}{W}{W}", L"{2/W}", true, L"{W}"},
        {L"{2}{W}", L"{2/W}", true, L"{2}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.cost) + L" from " + c.available));
        CManaCost plan(L"{G}{B/P}"); // cleared first
        EXPECT_EQ(plan.Assign(CManaCost(c.available), CManaCost(c.cost)), c.result);
        if (c.result) ExpectCost(plan, c.plan);
    }
}

struct PayCase {
    const wchar_t* available;
    const wchar_t* cost;
    bool result;
    const wchar_t* used;      // checked when result is true
    const wchar_t* remaining; // checked when result is true
};

TEST(ManaCostArithmetic, CanPayWithAutomaticPayment)
{
    const PayCase cases[] = {
        {L"{R}", L"{R}{R}", false, nullptr, nullptr},    // totals alone refuse it
        {L"{W}{W}", L"{B}", false, nullptr, nullptr},    // fixed colour short
        {L"{U}", L"{W/U}", true, L"{U}", L""},           // moved to the colour there is
        {L"{R}{U}{G}", L"{1}{G}", true, L"{G}", L"{1}"}, // the generic is the player's choice
        {L"{R}{R}{G}", L"{1}{G}", true, L"{G}{R}", L""}, // red beyond the spare must pay it
        {L"{R}{R}{R}", L"{2}{R}", true, L"{R}{R}{R}", L""},
        {L"{W}", L"{2/W}", true, L"{W}", L""},
        {L"{G}{G}{G}", L"{2/W}", true, L"{G}{G}", L""}, // generic half, then forced green
        {L"{B}", L"{B/P}", true, L"{B}", L""},
        {L"{P}{P}", L"{B/P}", true, L"{P}", L""},   // paid with life
        {L"{B}{P}", L"{B/P}", true, L"", L"{B/P}"}, // either way: left to the player
        {L"{W}{U}", L"{W/U}{W/U}", true, L"{W}{U}", L""},
        {L"{W}{G}", L"{W/U}{W/U}", false, nullptr, nullptr},
        {L"{W}{G}{G}", L"{2/W}{2}", true, L"{W}{G}{G}", L""}, // the total too high: cheaper half
        {L"{W}{W}{W}{U}{U}", L"{W/U}{W/U}{1}", true, L"{W}", L"{1}{W/U}"},
        {L"{R}", L"{P}{R}", false, nullptr, nullptr},
        {L"{R}{P}", L"{P}{R}", true, L"{R}{P}", L""},
        {L"", L"", true, L"", L""},
        {L"{5}", L"{0}", true, L"", L""},
        {L"{R}{R}", L"{X}{R}", true, L"{R}", L"{X}"}, // X is chosen later
    };
    for (const PayCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.cost) + L" from " + c.available));
        const CManaCost available(c.available);
        const CManaCost cost(c.cost);
        CManaCost remaining(L"{9}");
        CManaCost used(L"{9}");
        EXPECT_EQ(CManaCost::CanPay(&remaining, cost, available, &used), c.result);
        EXPECT_EQ(CManaCost::CanPay(nullptr, cost, available, nullptr), c.result);
        if (!c.result) continue;
        ExpectCost(used, c.used);
        ExpectCost(remaining, c.remaining);
        ExpectCost(available, c.available); // operands are never changed
        ExpectCost(cost, c.cost);
    }
}

TEST(ManaCostArithmetic, ForcedColourNeedsBothOutputs)
{
    const CManaCost available(L"{R}{R}{R}");
    const CManaCost cost(L"{2}{R}");
    CManaCost remaining;
    ASSERT_TRUE(CManaCost::CanPay(&remaining, cost, available, nullptr));
    ExpectCost(remaining, L"{2}"); // without a used record the generic stays the player's choice
    CManaCost used;
    ASSERT_TRUE(CManaCost::CanPay(nullptr, cost, available, &used));
    ExpectCost(used, L"{R}");
}

TEST(ManaCostArithmetic, AdjustUntilPayableFindsTheNextPayableDistribution)
{
    // Nothing to do when the cost cannot be paid at the start.
    CManaCost unpayable(L"{U}");
    EXPECT_EQ(CManaCost::AdjustUntilPayable(unpayable, CManaCost(L"{W}"), CManaCost(L"{W}{U}"), true, false), 0);
    ExpectCost(unpayable, L"{U}");

    CManaCost payment(L"{W}{U}");
    EXPECT_EQ(CManaCost::AdjustUntilPayable(payment, CManaCost(L"{W}"), CManaCost(L"{W}{W}{U}{U}"), true, false), 1);
    ExpectCost(payment, L"{W}{W}");

    // One mana over five colours: only white pays, so the walk goes round the whole cycle.
    CManaCost single(L"{W}");
    EXPECT_EQ(CManaCost::AdjustUntilPayable(single, CManaCost(L"{W}"), CManaCost(L"{W}{U}{B}{R}{G}"), true, false), 5);
    ExpectCost(single, L"{W}");
}

TEST(ManaCostArithmetic, AdjustUntilPayableStopsAfterItsLimit)
{
    // Six mana over five colours of six each has 210 distributions; only all-white pays.
    CManaCost bound;
    for (int kind = VOR::MANA_WHITE; kind <= VOR::MANA_GREEN; ++kind) bound.AddToSlot(kind, 6);
    CManaCost payment;
    payment.AddToSlot(VOR::MANA_WHITE, 6);
    CManaCost cost;
    cost.AddToSlot(VOR::MANA_WHITE, 6);
    EXPECT_EQ(CManaCost::AdjustUntilPayable(payment, cost, bound, false, false), CManaCost::MAX_ADJUST_STEPS);
    EXPECT_FALSE(CManaCost::CanPay(nullptr, cost, payment, nullptr));
    EXPECT_EQ(payment.GetConvertedTotal(), 6);
}

} // namespace
