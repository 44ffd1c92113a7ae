// The nested loading meter: its fractions, its depth limit and its hooks.
#include "engine/dynamics/Progress.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The hook lambdas capture nothing and report through these globals. Recording() resets them, so a
// test reads only its own calls as long as it calls Recording() before its first Begin.
std::vector<float> g_updates;
int g_begins = 0, g_ends = 0;
const void* g_message = nullptr;

qvProgressHooks Recording()
{
    g_updates.clear();
    g_begins = g_ends = 0;
    g_message = nullptr;
    qvProgressHooks h;
    h.begin = [] { ++g_begins; };
    h.update = [](float f) { g_updates.push_back(f); };
    h.message = [](const void* text) { g_message = text; };
    h.end = [] { ++g_ends; };
    return h;
}

TEST(Progress, NestedRangesCoverOneStepOfTheirParent)
{
    // Three steps, the second split into four.
    qvProgressMeter m;
    m.SetHooks(Recording());
    m.Begin(3);
    EXPECT_EQ(m.Current(), 0);
    m.Step();
    m.Begin(4);
    for (int i = 0; i < 4; ++i) m.Step();
    m.End();
    m.Step();
    m.Step();
    m.End();
    // An outer step is worth 1/3, and the inner range splits the second one into quarters of 1/12.
    // The seven Steps give seven updates, since Begin and End send none. 2/3 appears twice: the
    // fourth inner step reaches it, then the outer Step lands on the same point.
    const float third = 1.0f / 3, twelfth = 1.0f / 12;
    const float expected[] = {third, third + twelfth, third + 2 * twelfth, third + 3 * twelfth, 2 * third, 2 * third, 1};
    // This has to be an ASSERT, because the loop below indexes expected by the size of g_updates.
    ASSERT_EQ(g_updates.size(), std::size(expected));
    for (size_t i = 0; i < g_updates.size(); ++i) EXPECT_NEAR(g_updates[i], expected[i], 1e-6f) << i;
    EXPECT_EQ(g_begins, 1) << "only the outermost range calls the begin hook";
    EXPECT_EQ(g_ends, 1);
    EXPECT_EQ(m.Level(), 0);
}

TEST(Progress, StepsClampAndCounts)
{
    struct Case {
        uint32_t outer; // 0: no outer range
        uint32_t steps;
        int stepsTaken;
        float expected;
    };
    const Case cases[] = {
        {0, 4, 3, 0.75f}, {0, 4, 4, 1.0f}, {0, 4, 5, 1.0f}, // clamped at the end
        {0, 0, 1, 1.0f},                                    // 0 steps count as 1
        {2, 4, 1, 0.625f},                                  // one outer step taken first
        {2, 4, 9, 1.0f},                                    // the inner range ends at its outer step's end
    };
    for (const Case& c : cases) {
        // A fresh meter for each case, because the ranges are left open at the end of the loop
        // body.
        qvProgressMeter m;
        if (c.outer) {
            m.Begin(c.outer);
            m.Step();
        }
        m.Begin(c.steps);
        for (int i = 0; i < c.stepsTaken; ++i) m.Step();
        EXPECT_FLOAT_EQ(m.Current(), c.expected) << c.outer << "/" << c.steps << " after " << c.stepsTaken;
    }
}

TEST(Progress, SixteenLevelsDeepAndNoFurther)
{
    qvProgressMeter m;
    m.SetHooks(Recording());
    // The deepest of these ranges is 1/32768 wide, so one of its two steps is 1/65536.
    for (int i = 0; i < qvProgressMeter::kLevels; ++i) m.Begin(2);
    m.Step();
    const float deepest = m.Current();
    EXPECT_FLOAT_EQ(deepest, 1.0f / 65536) << "each level halves one step";
    const size_t updates = g_updates.size();
    m.Begin(2); // level 16: no record written
    m.Step();
    m.Step();
    EXPECT_EQ(m.Level(), 17);
    EXPECT_FLOAT_EQ(m.Current(), deepest) << "nothing changes below the last record";
    EXPECT_EQ(g_updates.size(), updates);
    m.End();
    // With the extra level closed, steps count again: this is the second one of the deepest range.
    m.Step();
    EXPECT_FLOAT_EQ(m.Current(), 2.0f / 65536);
    for (int i = 0; i < qvProgressMeter::kLevels; ++i) m.End();
    EXPECT_EQ(m.Level(), 0);
    EXPECT_EQ(g_ends, 1);
    m.End(); // unpaired: ignored
    m.Step();
    EXPECT_EQ(m.Level(), 0);
}

TEST(Progress, HooksAreOptional)
{
    // The free functions drive this same meter, so m sees their step: 1 of 2 is 0.5.
    qvProgressMeter& m = qv_Progress();
    qv_Progress_Begin(2);
    qv_Progress_Step();
    qv_Progress_Message("loading");
    EXPECT_FLOAT_EQ(m.Current(), 0.5f);
    qv_Progress_End();
    qvProgressMeter own;
    own.SetHooks(Recording());
    static const char kText[] = "scene";
    own.Message(kText);
    // Compares addresses, not characters.
    EXPECT_EQ(g_message, kText) << "passed through";
}

} // namespace
