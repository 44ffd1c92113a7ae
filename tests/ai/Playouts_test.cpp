// The top row's sampled playouts: the re-deal of what the searching team cannot see, a playout
// search run to its end on a copy of our decks, and whole games with the playouts switched on.
#include "ai/Playouts.h"

#include "ai/SearchContext.h"
#include "ai/SearchLevel.h"
#include "ai/WorkerTable.h"
#include "rules/duel/AIDecision.h"
#include "rules/duel/DuelFixture.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/Team.h"
#include "rules/duel/TurnStructure.h"
#include "rules/duel/UndoBuffer.h"
#include "tests/ai/ComputerGameFixture.h"
#include "tests/ai/SearchCopyFixture.h"
#include "tests/ai/SearchCopySetup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using VOR::CAIDecision;
using VOR::CDuel;
using VOR::CObject;
using VOR::CPlayer;

std::vector<uint32_t> idsOf(const std::vector<CObject*>& objects)
{
    std::vector<uint32_t> ids;
    for (const CObject* object : objects) ids.push_back(object->GetId());
    return ids;
}

std::vector<uint32_t> sorted(std::vector<uint32_t> ids)
{
    std::sort(ids.begin(), ids.end());
    return ids;
}

// What the re-deal may touch, as ids in zone order.
struct Deal {
    std::vector<uint32_t> ashHand, ashLibrary, brineHand, brineLibrary;
    bool operator==(const Deal&) const = default;
};

// A copy of a two-player duel of our decks with seven cards dealt to each, Ash's team in its
// first main step, searched for Ash's team.
class PlayoutCopyTest : public ai_test::SearchCopyFixture {
protected:
    void SetUp() override
    {
        SearchCopyFixture::SetUp();
        if (HasFatalFailure()) return;
        ash->DrawCards(7);
        brine->DrawCards(7);
        ASSERT_EQ(brine->GetHand().size(), 7u);
        ASSERT_GT(brine->GetLibrary().size(), 7u);
        context->searchingTeam = ash->GetTeam();
        // The searched position is the one with the cards dealt.
        host.start = copy->GetUndoBuffer().GetRecordCount();
    }
    Deal Now() const
    {
        return {idsOf(ash->GetHand()), idsOf(ash->GetLibrary()), idsOf(brine->GetHand()), idsOf(brine->GetLibrary())};
    }
    // A finished playout search of the decision: its one result's deeper worth.
    float PlayoutWorth(const CAIDecision& given, int32_t count)
    {
        AI::AssignSearch(*context, *ash->GetTeam(), &given, true, -1, nullptr, false, -count);
        EXPECT_EQ(context->playout.wanted, count);
        for (int32_t i = 0; i < 100000 && context->state.load() != AI::CSearchContext::STATE_FINISHED; ++i)
            AI::DispatchSearch(*context, host);
        EXPECT_EQ(context->state.load(), AI::CSearchContext::STATE_FINISHED);
        EXPECT_EQ(context->results.Size(), 1u);
        if (context->results.Empty()) return NAN;
        EXPECT_EQ(context->results[0].searchState, CAIDecision::STATE_SETTLED);
        return context->results[0].secondScore;
    }
};

// The other team's unseen hand cards are dealt again from its hand and library, a card it showed
// stays in its hand, the searching team's own hand stays, every library keeps its cards in
// another order; the same seed deals the same, and the copy's history takes it all back.
TEST_F(PlayoutCopyTest, TheRedealKeepsWhatTheTeamMayKnowAndIsTakenBack)
{
    CObject* shown = brine->GetHand().front();
    shown->RevealTo(CObject::VISIBLE_TO_ALL);
    ASSERT_TRUE(shown->IsRevealedTo(ash->GetTeam()));
    const int32_t start = copy->GetUndoBuffer().GetRecordCount();
    const Deal before = Now();

    AI::RedealHiddenCards(*copy, *ash->GetTeam(), 17);
    const Deal first = Now();
    EXPECT_EQ(first.ashHand, before.ashHand);
    EXPECT_EQ(sorted(first.ashLibrary), sorted(before.ashLibrary));
    EXPECT_NE(first.ashLibrary, before.ashLibrary);
    EXPECT_EQ(first.brineHand.size(), before.brineHand.size());
    EXPECT_NE(sorted(first.brineHand), sorted(before.brineHand));
    EXPECT_NE(std::find(first.brineHand.begin(), first.brineHand.end(), shown->GetId()), first.brineHand.end());
    std::vector<uint32_t> cardsBefore = before.brineHand, cardsAfter = first.brineHand;
    cardsBefore.insert(cardsBefore.end(), before.brineLibrary.begin(), before.brineLibrary.end());
    cardsAfter.insert(cardsAfter.end(), first.brineLibrary.begin(), first.brineLibrary.end());
    EXPECT_EQ(sorted(cardsAfter), sorted(cardsBefore));

    ASSERT_TRUE(copy->UndoToPosition(start));
    EXPECT_EQ(Now(), before) << "the copy's history takes the re-deal back, orders and all";

    AI::RedealHiddenCards(*copy, *ash->GetTeam(), 17);
    EXPECT_EQ(Now(), first) << "the same seed deals the same cards";
    ASSERT_TRUE(copy->UndoToPosition(start));
    AI::RedealHiddenCards(*copy, *ash->GetTeam(), 18);
    EXPECT_NE(Now(), first);
}

// A playout search plays its playouts to the end, reports their mean as the decision's deeper
// worth, leaves the copy where the search began, and a second search of the same decision at the
// same position gives the same worth.
TEST_F(PlayoutCopyTest, APlayoutSearchReportsTheMeanAndPutsTheCopyBack)
{
    const Deal before = Now();
    const int32_t records = copy->GetUndoBuffer().GetRecordCount();
    CAIDecision pass;
    pass.Reset(ash, copy, CAIDecision::PASS, CAIDecision::STATE_EVALUATED);
    const int64_t finishedBefore = AI::PlayoutsFinished();
    const float worth = PlayoutWorth(pass, 3);
    EXPECT_TRUE(std::isfinite(worth));
    EXPECT_EQ(AI::PlayoutsFinished() - finishedBefore, 3);
    EXPECT_GT(context->playout.updatesRun, 0);
    EXPECT_EQ(copy->GetUndoBuffer().GetRecordCount(), records);
    EXPECT_EQ(Now(), before);
    EXPECT_EQ(copy->GetTurnStructure().GetStep(), VOR::STEP_MAIN_1);
    EXPECT_EQ(PlayoutWorth(pass, 3), worth);
}

// Whole single-threaded games at the top row with the playouts switched on: they run, end with a
// winner, and the same seed gives the same game.
class PlayoutGameTest : public ai_test::ComputerGameFixture {
protected:
    // Single-threaded at the main job's settings, or on two worker threads, each frame of the
    // scripted clock waiting a little real time for the search.
    static ai_test::ComputerGame PlayTopRow(uint32_t seed, bool threaded = false)
    {
        AI::ComputerOpponentOptions options;
        options.workers = true;
        options.schedule = true;
        if (threaded) {
            options.logicalProcessors = 4;
            options.paceSeconds = 0.005;
        } else {
            options.singleThreaded = true;
            options.searchPassesPerFrame = AI::MAIN_JOB_PASSES_PER_FRAME;
            options.searchWorkPerFrame = AI::MAIN_JOB_WORK_PER_FRAME;
        }
        ai_test::ComputerGame played;
        options.onExecuted = [&](const CAIDecision& d) { played.decisions.push_back(ai_test::DecisionLine(d)); };
        AI::CComputerOpponent opponent(options);
        VOR::HeadlessGameOptions run;
        run.seed = seed;
        run.frameSeconds = 0.25f;
        run.maxFrames = 20000;
        run.computer = &opponent;
        run.difficulty = 2;
        played.result = game->Run(run);
        played.totals = opponent.GetTotals();
        return played;
    }
};

TEST_F(PlayoutGameTest, TheTopRowsPlayoutsPlayTheSameGameForTheSameSeed)
{
    if (!loaded) GTEST_SKIP() << "the shipped data did not load";
    AI::SetTopRowPlayouts(true);
    const int64_t before = AI::PlayoutsFinished();
    const ai_test::ComputerGame first = PlayTopRow(5);
    const int64_t playouts = AI::PlayoutsFinished() - before;
    const ai_test::ComputerGame second = PlayTopRow(5);
    AI::SetTopRowPlayouts(false);
    ASSERT_TRUE(first.result.finished);
    EXPECT_FALSE(first.result.winner.empty());
    EXPECT_GT(playouts, 100) << "the top row's rounds ran as playouts";
    EXPECT_EQ(AI::PlayoutsFinished() - before, 2 * playouts);
    EXPECT_EQ(first.decisions, second.decisions);
    EXPECT_EQ(first.result.trace, second.result.trace);
}

// On worker threads the playouts are handed to the other workers by ids and run on their own
// copies: the game plays to a winner and the workers report playouts.
TEST_F(PlayoutGameTest, TheTopRowsPlayoutsRunOnWorkerThreads)
{
    if (!loaded) GTEST_SKIP() << "the shipped data did not load";
    AI::SetTopRowPlayouts(true);
    const int64_t before = AI::PlayoutsFinished();
    const ai_test::ComputerGame played = PlayTopRow(6, true);
    AI::SetTopRowPlayouts(false);
    ASSERT_TRUE(played.result.finished);
    EXPECT_FALSE(played.result.winner.empty());
    EXPECT_GE(played.totals.workersStarted, 2);
    EXPECT_GT(AI::PlayoutsFinished() - before, 0);
    EXPECT_EQ(played.Refused(), 0);
}

} // namespace
