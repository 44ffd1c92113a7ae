// The records the main thread and the search workers share start in the states both sides
// assume before either has touched them.
#include "ai/AIContext.h"
#include "ai/SearchContext.h"
#include "ai/SharedWork.h"
#include "ai/WorkSnapshot.h"
#include "ai/WorkerTable.h"

#include <gtest/gtest.h>

namespace {

TEST(SharedRecordsTest, StartInTheirInitialStates)
{
    AI::CAIWorkerTable table;
    EXPECT_EQ(table.registeredCount.load(), 0);
    EXPECT_EQ(table.horizonStep.load(), 0);
    EXPECT_EQ(table.horizonCombatKind.load(), 1);
    EXPECT_FALSE(table.horizonSet.load());
    for (const auto& slot : table.workers) EXPECT_EQ(slot.load(), nullptr);

    auto context = std::make_unique<AI::CSearchContext>();
    EXPECT_EQ(context->state.load(), AI::CSearchContext::STATE_WAIT_TO_START);
    EXPECT_EQ(context->targetStep, -1);
    // A level's depth is its zero-based index, so index 47 must hold 47; one high index stands in
    // for the whole array.
    EXPECT_EQ(context->levels[47].depth, 47);
    // The back pointer is the address of the context itself, so it holds only while the context
    // stays where it was built.
    EXPECT_EQ(context->levels[3].owner, context.get());
    // Compares capacity, not size, and with at least, because a reserve may allocate more than
    // asked.
    EXPECT_GE(context->results.decisions.capacity(), AI::CSearchContext::RESULTS_RESERVED);

    AI::CAISharedWork shared;
    // Starting at -1 makes the first advance land on team 0.
    EXPECT_EQ(shared.currentTeam.load(), -1);
    EXPECT_EQ(shared.step.load(), AI::CAISharedWork::STEP_IDLE);
    for (const auto& block : shared.blocks) EXPECT_EQ(block.kind, AI::CLevelContent::NOTHING);

    AI::CAIContext ai;
    EXPECT_EQ(ai.state, AI::CAIContext::STATE_NEW);
    EXPECT_EQ(ai.claimMask.load(), 0u);
    ASSERT_NE(ai.workerTable, nullptr);
}

TEST(SharedRecordsTest, SnapshotCopiesEveryField)
{
    AI::CAIWorkSnapshot a;
    a.undoPosition = 12;
    a.streamReset = true;
    a.resolvingEntryId = 7;
    a.resolvingListIds = {1, 2};
    // The fourth value, 2, is the amount read back below.
    a.pendingDamage.push_back({3, -1, 1, 2, 1u});
    a.handedOver[2] = true;
    a.combatState = 2;
    a.pendingPrompt = true;
    a.promptWords[7] = 9;
    // An atomic member such as streamReset rules out an implicit copy constructor, so the copy is
    // written by hand and a newly added field must be added there too.
    AI::CAIWorkSnapshot b(a);
    EXPECT_EQ(b.undoPosition, 12);
    EXPECT_TRUE(b.streamReset.load());
    EXPECT_EQ(b.resolvingEntryId, 7);
    EXPECT_EQ(b.resolvingListIds, a.resolvingListIds);
    // Stops the test on a wrong size, since the next check indexes element 0.
    ASSERT_EQ(b.pendingDamage.size(), 1u);
    EXPECT_EQ(b.pendingDamage[0].amount, 2);
    EXPECT_TRUE(b.handedOver[2]);
    EXPECT_EQ(b.combatState, 2);
    EXPECT_TRUE(b.pendingPrompt);
    EXPECT_EQ(b.promptWords[7], 9);
}

} // namespace
