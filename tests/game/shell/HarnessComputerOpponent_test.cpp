// The computer opponent a scripted duel sees: while the harness drives every seat it neither
// holds the turn with its thinking nor runs its per-frame search; handed control back, it does
// both again, and the calls the rules make between frames reach it all the while.
#include "game/shell/HarnessComputerOpponent.h"

#include "rules/duel/DuelFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace VOR;

class CountingOpponent : public CHeadlessComputerOpponent {
public:
    void Update(CDuel&) override { ++updates; }
    bool IsThinking(const CDuel&) const override { return true; }
    void Restart(CDuel&, int32_t seen) override { restarts.push_back(seen); }
    int updates = 0;
    std::vector<int32_t> restarts;
};

class HarnessComputerOpponentTest : public duel_test::DuelFixture {};

TEST_F(HarnessComputerOpponentTest, ItsFrameWaitsWhileTheHarnessDrivesEverySeat)
{
    std::unique_ptr<CDuel> duel = Build(duel_test::TwoPlayerConfig());
    ASSERT_NE(duel, nullptr);
    CountingOpponent real;
    bool driven = true;
    CHarnessComputerOpponent harness(real, [&] { return driven; });

    harness.Update(*duel);
    harness.Update(*duel);
    EXPECT_EQ(real.updates, 0) << "no search for seats the script plays";
    EXPECT_FALSE(harness.IsThinking(*duel));
    harness.Restart(*duel, 4);
    EXPECT_EQ(real.restarts, std::vector<int32_t>{4}) << "changes of the duel still restart its decisions";

    driven = false; // the script relinquished control
    harness.Update(*duel);
    EXPECT_EQ(real.updates, 1);
    EXPECT_TRUE(harness.IsThinking(*duel));
}

} // namespace
