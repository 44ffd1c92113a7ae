// The per-team search scheduler on a two-player duel that stands in for worker 0's copy, with
// hand-made workers: the step machine (the wait for worker 0 and its time-out), the per-team sets
// and the turn of the current team, a lone candidate settled without a search, a set's walk from
// unexplored to settled through first-level and deeper searches, the combat sets, the fetch and
// the statistics.
#include "ai/SharedWork.h"

#include "ai/SearchContext.h"
#include "ai/SharedWorkResults.h"
#include "ai/Workers.h"
#include "rules/duel/Combat.h"
#include "rules/duel/DuelFixture.h"
#include "rules/duel/HeadlessGame.h"
#include "rules/duel/LoadedGameFixture.h"
#include "rules/duel/PersonaWeights.h"
#include "rules/duel/ScriptSystem.h"
#include "rules/duel/ScriptedDuelFixture.h"
#include "rules/duel/Stack.h"
#include "rules/duel/TurnStructure.h"
#include "tests/ai/CombatSearchFixture.h"
#include "tests/ai/ComputerMainStepFixture.h"
#include "tests/rules/duel/BoardBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace VOR;
using AI::CAISharedWork;
using AI::CLevelContent;
using AI::CSearchContext;

// Workers the test drives by hand: idle ones take work, a finished one reports what the test
// gives it, and one asked to drop its search goes idle again at its next look (as a worker's
// loop does once its copy is idle).
class HandWorkers : public AI::ISchedulerWorkers {
public:
    struct Assigned {
        CSearchContext* worker;
        int32_t teamId;
        CAIDecision given;
        bool deep;
        int32_t targetStep;
        int32_t targetTeamId;
        int32_t depthCap = 0;
    };

    explicit HandWorkers(CDuel* main, int32_t count = 1) : m_main(main)
    {
        for (int32_t i = 0; i < count; ++i) {
            workers.push_back(std::make_unique<CSearchContext>());
            workers.back()->index = i;
            workers.back()->state = CSearchContext::STATE_IDLE;
        }
    }
    CDuel* GetMainDuel() override { return m_main; }
    double Now() const override { return now; }
    void RequestWorkersRestart() override { ++restarts; }
    CSearchContext* FindIdleWorker() override
    {
        for (auto it = workers.rbegin(); it != workers.rend(); ++it) {
            CSearchContext& worker = **it;
            if (worker.endOfDecision.exchange(false)) worker.state = CSearchContext::STATE_IDLE;
            if (worker.state.load() == CSearchContext::STATE_IDLE) return &worker;
        }
        return nullptr;
    }
    void AssignWork(CSearchContext& worker, CTeam& team, const CAIDecision& given, bool deep, int32_t targetStep,
                    CTeam* targetTeam, int32_t depthCap) override
    {
        worker.state = deep ? CSearchContext::STATE_DEEP_RUN : CSearchContext::STATE_ROOT_RUN;
        worker.progress.collected = false;
        assigned.push_back({&worker, team.GetUniqueId(), given, deep, targetStep, targetTeam ? targetTeam->GetUniqueId() : -1});
        assigned.back().depthCap = depthCap;
    }
    void WithdrawWork(const CTeam& team) override { withdrawn.push_back(team.GetUniqueId()); }
    bool GetCombatScoring(CDuel&, AI::CombatScoring& scoring, AI::SearchClock& clock) override
    {
        scoring = combat_test::PuzzleScoring();
        clock = combat_test::Untimed();
        if (workWindow > 0.0f) {
            clock.window = workWindow;
            clock.UseWorkClock(AI::WORK_CLOCK_STEP);
        }
        return true;
    }
    int64_t CombatSlice() override { return slice; }
    // The worker's search ends with its given decision scored.
    void Finish(CSearchContext& worker, float score, float second = 0.0f)
    {
        for (auto it = assigned.rbegin(); it != assigned.rend(); ++it) {
            if (it->worker != &worker) continue;
            CAIDecision result = it->given;
            result.score = score;
            result.secondScore = second;
            result.assignedWorker = nullptr;
            worker.results.Clear();
            worker.results.Append(result);
            worker.state = CSearchContext::STATE_FINISHED;
            return;
        }
        ADD_FAILURE() << "the worker was given nothing";
    }

    std::vector<std::unique_ptr<CSearchContext>> workers;
    std::vector<Assigned> assigned;
    std::vector<int32_t> withdrawn;
    double now = 0.0;
    int32_t restarts = 0;
    // With a window, the combat searches run on the work clock; the slice of a set's attack
    // search a pass (0: whole).
    float workWindow = 0.0f;
    int64_t slice = 0;

private:
    CDuel* m_main;
};

// A two-player duel of Ash (computer) against Brine (human) in Ash's first main step; its
// duel is the one the scheduler builds its sets on.
// A harness whose challenge solver works on one team.
class SolverAutomation : public CHeadlessAutomation {
public:
    int32_t ChallengeSolverTeam() const override { return team.load(); }
    std::atomic<int32_t> team{-1};
};

class SharedWorkTest : public ai_test::ComputerMainStepFixture {
protected:
    void SetUp() override
    {
        services.automation = &automation;
        services.computer = &computer;
        ComputerMainStepFixture::SetUp();
        if (HasFatalFailure()) return;
        workers = std::make_unique<HandWorkers>(duel.get());
    }
    void TearDown() override
    {
        workers.reset();
        ComputerMainStepFixture::TearDown();
    }
    void Reveal()
    {
        for (CObject* card : ash->GetHand()) card->SetRevealedTo(ash->GetTeam(), true, true);
    }
    // Collects and distributes once; the status of Ash's set the update cycle reads.
    int32_t Pass()
    {
        shared.CollectResults();
        shared.Distribute(*duel, *workers);
        return shared.resultState[0].load();
    }
    CAIDecision Decision(CPlayer* player, int32_t kind, float score, int32_t state, CObject* object = nullptr)
    {
        CAIDecision decision;
        decision.Reset(player, duel.get(), kind, state);
        decision.score = score;
        decision.object = object;
        return decision;
    }

    // Every difficulty row's judgement spread (points).
    void SetSpread(float spread)
    {
        for (int32_t row = 0; row < 4; ++row) computer.SetCell(row, 7, spread);
    }

    SolverAutomation automation;
    duel_test::FakeComputerOpponent computer;
    CAISharedWork shared;
    std::unique_ptr<HandWorkers> workers;
};

TEST_F(SharedWorkTest, TwoTeamsUseTheFirstTwoBlocksAndTheCurrentTeamWrapsOverThem)
{
    CSearchContext worker0;
    worker0.state = CSearchContext::STATE_WAIT_TO_START;
    worker0.duelCopy = std::move(duel);
    CDuel& copy = *worker0.duelCopy;
    shared.newWorkRequest = true;
    shared.Service(worker0, *workers);
    EXPECT_EQ(shared.step.load(), CAISharedWork::STEP_WAIT_FOR_WORKER0);
    EXPECT_EQ(workers->restarts, 1) << "a new search restarts every worker";
    shared.Service(worker0, *workers);
    EXPECT_EQ(shared.step.load(), CAISharedWork::STEP_WAIT_FOR_WORKER0) << "worker 0 has not claimed yet";
    worker0.state = CSearchContext::STATE_IDLE;
    shared.Service(worker0, *workers);
    shared.Service(worker0, *workers);
    ASSERT_EQ(shared.step.load(), CAISharedWork::STEP_DISTRIBUTE);
    EXPECT_EQ(shared.blocks[0].duel, &copy);
    EXPECT_EQ(shared.blocks[1].duel, &copy);
    EXPECT_EQ(shared.blocks[0].team, copy.GetTeamAt(0));
    EXPECT_EQ(shared.blocks[1].team, copy.GetTeamAt(1));
    for (size_t i : {2u, 3u}) {
        EXPECT_EQ(shared.blocks[i].duel, nullptr) << "block " << i << " has no team";
        EXPECT_EQ(shared.blocks[i].kind, CLevelContent::NOTHING);
    }
    std::vector<int32_t> seen;
    for (int i = 0; i < 6; ++i) {
        seen.push_back(shared.currentTeam.load());
        shared.AdvanceCurrentTeam(copy);
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 1, 0, 1, 0, 1}));
    // Both sets of a quiet start are settled passes: the pass completes at once.
    shared.Service(worker0, *workers);
    EXPECT_EQ(shared.step.load(), CAISharedWork::STEP_DONE);
    EXPECT_EQ(shared.resultState[0].load(), CAIDecision::STATE_SETTLED);
    EXPECT_EQ(shared.resultState[2].load(), 0);
    EXPECT_EQ(shared.CurrentResultState(0), CAIDecision::STATE_SETTLED);

    // A new request makes the settled states old at once: until worker 0 has taken it up and
    // settled the new sets, the main thread reads 0 and decides nothing on the old position.
    shared.RequestNewWork(0);
    EXPECT_EQ(shared.resultState[0].load(), CAIDecision::STATE_SETTLED);
    EXPECT_EQ(shared.CurrentResultState(0), 0);
    shared.Service(worker0, *workers);
    EXPECT_EQ(shared.resultState[0].load(), 0) << "taken up: the old states are gone";
    EXPECT_EQ(shared.CurrentResultState(0), 0);
    for (int i = 0; i < 4 && shared.step.load() != CAISharedWork::STEP_DONE; ++i) shared.Service(worker0, *workers);
    ASSERT_EQ(shared.step.load(), CAISharedWork::STEP_DONE);
    EXPECT_EQ(shared.CurrentResultState(0), CAIDecision::STATE_SETTLED);
    duel = std::move(worker0.duelCopy);

    std::unique_ptr<CDuel> three = Build(duel_test::ThreeTeamConfig());
    ASSERT_NE(three, nullptr);
    CAISharedWork other;
    seen.clear();
    for (int i = 0; i < 4; ++i) {
        other.AdvanceCurrentTeam(*three);
        seen.push_back(other.currentTeam.load());
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 1, 2, 0})) << "from -1 over three teams, the fourth slot skipped";
}

TEST_F(SharedWorkTest, Worker0NotReadyInFiveSecondsRaisesAStopAndTheMachineStartsAgain)
{
    CSearchContext worker0;
    worker0.state = CSearchContext::STATE_CLAIM;
    shared.newWorkRequest = true;
    shared.Service(worker0, *workers);
    ASSERT_EQ(shared.step.load(), CAISharedWork::STEP_WAIT_FOR_WORKER0);
    struct Case {
        double at;
        bool stop;
    };
    for (const Case c : {Case{4.9, false}, Case{5.0, false}, Case{5.1, true}}) {
        SCOPED_TRACE(c.at);
        workers->now = c.at;
        shared.Service(worker0, *workers);
        EXPECT_EQ(shared.stopRequest.load(), c.stop);
        EXPECT_EQ(shared.step.load(), CAISharedWork::STEP_WAIT_FOR_WORKER0);
    }
    EXPECT_EQ(workers->restarts, 1);
    workers->now = 5.2;
    shared.Service(worker0, *workers);
    EXPECT_FALSE(shared.stopRequest.load()) << "the stop is taken up";
    EXPECT_EQ(workers->restarts, 2) << "step 2 again: every worker restarts";
    EXPECT_EQ(shared.waitStart, 5.2) << "and the wait starts anew";
    EXPECT_EQ(shared.step.load(), CAISharedWork::STEP_WAIT_FOR_WORKER0);

    // A hint search is not stopped this way: the requests wait.
    shared.decisionMode = 1;
    shared.step = CAISharedWork::STEP_DISTRIBUTE;
    shared.stopRequest = true;
    shared.Service(worker0, *workers);
    EXPECT_TRUE(shared.stopRequest.load());
    EXPECT_EQ(workers->restarts, 2);
}

TEST_F(SharedWorkTest, ALoneCandidateIsSettledWithoutAWorkerSearch)
{
    struct Case {
        const char* name;
        TurnStep step;
        bool settledByTheGenerator;
    };
    const Case cases[] = {
        {"a quiet main step", STEP_MAIN_1, true},
        {"the untap step, not quiet", STEP_UNTAP, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        duel->GetTurnStructure().EnterStep(c.step);
        HandWorkers none(duel.get(), 0);
        shared.settledAtOnce = 0;
        shared.BuildSets(*duel, none);
        ASSERT_EQ(shared.blocks[0].list.Size(), 1u);
        EXPECT_EQ(shared.blocks[0].list[0].kind, CAIDecision::PASS);
        EXPECT_EQ(shared.blocks[0].list[0].searchState == CAIDecision::STATE_SETTLED, c.settledByTheGenerator);
        EXPECT_TRUE(shared.Distribute(*duel, none)) << "complete without any worker";
        EXPECT_EQ(shared.resultState[0].load(), CAIDecision::STATE_SETTLED);
        EXPECT_EQ(shared.settledAtOnce.load(), c.settledByTheGenerator ? 0 : 1);
        EXPECT_EQ(shared.firstLevelHandOuts.load() + shared.deepHandOuts.load(), 0);
        CAIDecision fetched;
        ASSERT_TRUE(shared.Fetch(0, *duel, fetched));
        EXPECT_EQ(fetched.kind, CAIDecision::PASS);
        EXPECT_EQ(fetched.decidingPlayer, ash);
    }
}

// While the challenge solver works on a team, that team's candidates are the solver's: none is
// handed to a worker and its set stays unexplored.
TEST_F(SharedWorkTest, TheChallengeSolversTeamIsLeftToTheSolver)
{
    ASSERT_TRUE(board->Build("hand ash land card=MOUNTAIN"));
    Reveal();
    struct Case {
        const char* name;
        int32_t solverTeam;
        bool ashSearched;
    };
    const Case cases[] = {
        {"no solver", -1, true},
        {"the solver on Ash's team", 0, false},
        {"the solver on Brine's team", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        automation.team = c.solverTeam;
        CAISharedWork fresh;
        HandWorkers hand(duel.get());
        fresh.BuildSets(*duel, hand);
        ASSERT_EQ(fresh.blocks[0].list.Size(), 2u);
        ASSERT_EQ(fresh.currentTeam.load(), 0);
        fresh.CollectResults();
        fresh.Distribute(*duel, hand);
        ASSERT_EQ(hand.assigned.size(), c.ashSearched ? 1u : 0u);
        if (c.ashSearched) {
            EXPECT_EQ(hand.assigned[0].teamId, ash->GetTeam()->GetUniqueId());
        }
        EXPECT_EQ(fresh.resultState[0].load(), 1) << "unexplored either way";
    }
}

// Ash may pass or play a land: each is searched one level first, then deeper to the horizon,
// until both are settled; the set's status goes 1, 2, 3, 4, 5 on the way.
TEST_F(SharedWorkTest, ASetWalksFromUnexploredToSettled)
{
    ASSERT_TRUE(board->Build("hand ash land card=MOUNTAIN"));
    Reveal();
    shared.BuildSets(*duel, *workers);
    ASSERT_EQ(shared.blocks[0].list.Size(), 2u);
    EXPECT_EQ(shared.blocks[0].list[0].kind, CAIDecision::PLAY_CARD) << "an unsearched land play goes first";
    EXPECT_EQ(shared.currentTeam.load(), 0);
    CSearchContext& worker = *workers->workers[0];

    std::vector<int32_t> walk;
    walk.push_back(Pass()); // the land to a first-level search
    walk.push_back(Pass()); // the worker is busy
    workers->Finish(worker, 3.0f);
    walk.push_back(Pass()); // the land evaluated, the pass to a first-level search
    workers->Finish(worker, 1.0f);
    walk.push_back(Pass()); // both evaluated: passes first, the pass to a deeper search
    workers->Finish(worker, 1.0f, 0.5f);
    walk.push_back(Pass()); // the pass settled, the land to a deeper search
    EXPECT_FALSE(shared.IsComplete(*duel));
    workers->Finish(worker, 3.0f, 2.0f);
    walk.push_back(Pass());
    EXPECT_EQ(walk, (std::vector<int32_t>{1, 1, 2, 3, 4, 5}));
    EXPECT_TRUE(shared.IsComplete(*duel));

    ASSERT_EQ(workers->assigned.size(), 4u);
    const int32_t brineTeam = brine->GetTeam()->GetUniqueId();
    struct Expected {
        int32_t kind;
        bool deep;
        int32_t targetStep;
        int32_t targetTeamId;
    };
    const Expected expected[] = {
        {CAIDecision::PLAY_CARD, false, -1, -1},
        {CAIDecision::PASS, false, -1, -1},
        {CAIDecision::PASS, true, 10, brineTeam}, // the first main step: a full round ahead
        {CAIDecision::PLAY_CARD, true, 10, brineTeam},
    };
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const HandWorkers::Assigned& a = workers->assigned[i];
        EXPECT_EQ(a.given.kind, expected[i].kind);
        EXPECT_EQ(a.deep, expected[i].deep);
        EXPECT_EQ(a.targetStep, expected[i].targetStep);
        EXPECT_EQ(a.targetTeamId, expected[i].targetTeamId);
        EXPECT_EQ(a.teamId, ash->GetTeam()->GetUniqueId());
    }
    const AI::CDecisionList& list = shared.blocks[0].list;
    for (const CAIDecision& decision : list.GetDecisions()) {
        EXPECT_EQ(decision.searchState, CAIDecision::STATE_SETTLED);
        EXPECT_EQ(decision.assignedWorker, nullptr);
    }
    CAIDecision best;
    ASSERT_TRUE(shared.Fetch(0, *duel, best));
    EXPECT_EQ(best.kind, CAIDecision::PLAY_CARD) << "the land's line is worth more";
    EXPECT_EQ(best.object, board->Get("land"));
    EXPECT_EQ(best.secondScore, 2.0f);

    // A search the worker drops goes back to be handed out again; one that reports nothing
    // leaves its decision searched as it was.
    struct Drop {
        const char* name;
        int32_t workerState;
        int32_t after;
    };
    for (const Drop d : {Drop{"restarted", CSearchContext::STATE_WAIT_TO_START, CAIDecision::STATE_NEW},
                         Drop{"finished with no result", CSearchContext::STATE_FINISHED, CAIDecision::STATE_EVALUATED}}) {
        SCOPED_TRACE(d.name);
        shared.BuildSets(*duel, *workers);
        shared.currentTeam = 0;
        worker.state = CSearchContext::STATE_IDLE;
        Pass();
        ASSERT_EQ(shared.blocks[0].list[0].searchState, 2);
        worker.results.Clear();
        worker.state = d.workerState;
        shared.CollectResults();
        EXPECT_EQ(shared.blocks[0].list[0].searchState, d.after);
        EXPECT_EQ(shared.blocks[0].list[0].assignedWorker, nullptr);
    }
}

// From an evaluated set the decisions already tried are taken out, passes go first, and the
// horizon follows the moment: a full round from an interrupt window, else the active team's
// next first main step.
TEST_F(SharedWorkTest, EvaluatedSetsLoseTriedDecisionsAndSearchToTheirHorizon)
{
    ASSERT_TRUE(board->Build("hand ash land card=MOUNTAIN\nhand ash bolt card=FLICKER_OF_CINDERS\nbattlefield ash m card=MOUNTAIN"));
    Reveal();
    duel->GetTurnStructure().EnterStep(STEP_MAIN_2);
    shared.BuildSets(*duel, *workers);
    AI::CDecisionList& list = shared.blocks[0].list;
    ASSERT_EQ(list.Size(), 3u);
    for (CAIDecision& decision : list.GetDecisions()) decision.searchState = CAIDecision::STATE_EVALUATED;
    shared.triedObjects.push_back(static_cast<int32_t>(board->Get("bolt")->GetId()));
    Pass();
    ASSERT_EQ(list.Size(), 2u) << "the bolt's object was already tried";
    EXPECT_EQ(list[0].kind, CAIDecision::PASS);
    EXPECT_EQ(list[0].searchState, 4) << "the pass goes to the deeper search first";
    ASSERT_EQ(workers->assigned.size(), 1u);
    EXPECT_TRUE(workers->assigned[0].deep);
    EXPECT_EQ(workers->assigned[0].targetStep, 3);
    EXPECT_EQ(workers->assigned[0].targetTeamId, ash->GetTeam()->GetUniqueId());
}

TEST_F(SharedWorkTest, TheFetchTakesTheFirstDecisionItsFlagsAllow)
{
    ASSERT_TRUE(board->Build("hand ash land card=MOUNTAIN\nhand brine theirs card=MOUNTAIN"));
    shared.BuildSets(*duel, *workers);
    CLevelContent& block = shared.blocks[0];
    block.list.Clear();
    block.list.Append(Decision(ash, CAIDecision::PASS, 9.0f, 3));
    block.list.Append(Decision(brine, CAIDecision::PLAY_CARD, 8.0f, 3, board->Get("theirs")));
    block.list.Append(Decision(ash, CAIDecision::PLAY_CARD, 7.0f, 3, board->Get("land")));
    shared.TakeBestDecisions();
    struct Case {
        bool skipPasses;
        bool computerOnly;
        int32_t kind;
        CPlayer* player;
    };
    const Case cases[] = {
        {false, false, CAIDecision::PASS, ash},
        {true, false, CAIDecision::PLAY_CARD, brine},
        {false, true, CAIDecision::PASS, ash},
        {true, true, CAIDecision::PLAY_CARD, ash},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.skipPasses) + std::to_string(c.computerOnly));
        CAIDecision out;
        ASSERT_TRUE(shared.Fetch(0, *duel, out, {c.skipPasses, c.computerOnly}));
        EXPECT_EQ(out.kind, c.kind);
        EXPECT_EQ(out.decidingPlayer, c.player);
        EXPECT_EQ(out.duel, duel.get());
    }
    EXPECT_TRUE(block.list.IsSorted()) << "taking the best sorts the list first";
    // The fetch reads only what worker 0 took: a list changed since gives the same decision until
    // the next take (worker 0's copy may be in the middle of a search meanwhile).
    block.list.Clear();
    CAIDecision out;
    ASSERT_TRUE(shared.Fetch(0, *duel, out, {true, true}));
    EXPECT_EQ(out.kind, CAIDecision::PLAY_CARD);
    EXPECT_EQ(out.object, board->Get("land"));
    // Nothing left to take: the flags fall back on the best decision.
    block.list.Append(Decision(ash, CAIDecision::PASS, 0.0f, 3));
    shared.TakeBestDecisions();
    ASSERT_TRUE(shared.Fetch(0, *duel, out, {true, true}));
    EXPECT_EQ(out.kind, CAIDecision::PASS);
    // A list the scheduler left sorted passes first still gives the better play.
    block.list.Clear();
    block.list.Append(Decision(ash, CAIDecision::PASS, 5.0f, 5));
    block.list.Append(Decision(ash, CAIDecision::PLAY_CARD, 7.0f, 5, board->Get("land")));
    block.list.Sort(true, 0.0f);
    ASSERT_EQ(block.list[0].kind, CAIDecision::PASS);
    shared.TakeBestDecisions();
    ASSERT_TRUE(shared.Fetch(0, *duel, out));
    EXPECT_EQ(out.kind, CAIDecision::PLAY_CARD);
    EXPECT_EQ(block.list[0].kind, CAIDecision::PASS) << "the hand-out order stays";

    struct Empty {
        int32_t combat;
        int32_t kind;
    };
    block.list.Clear();
    shared.TakeBestDecisions();
    for (const Empty e : {Empty{COMBAT_STATE_NONE, CAIDecision::PASS}, Empty{COMBAT_STATE_DECLARING_ATTACKERS, CAIDecision::DECLARE_ATTACKS},
                          Empty{COMBAT_STATE_DECLARING_BLOCKERS, CAIDecision::DECLARE_BLOCKS}}) {
        SCOPED_TRACE(e.combat);
        duel->GetCombat().SetState(static_cast<CombatState>(e.combat));
        ASSERT_TRUE(shared.Fetch(0, *duel, out));
        EXPECT_EQ(out.kind, e.kind);
        EXPECT_EQ(out.searchState, CAIDecision::STATE_SETTLED);
        EXPECT_EQ(out.decidingPlayer, ash);
    }
    duel->GetCombat().SetState(COMBAT_STATE_NONE);
    EXPECT_FALSE(shared.Fetch(2, *duel, out)) << "no team, no set";
    EXPECT_FALSE(shared.Fetch(7, *duel, out));

    // The update cycle's adapter fetches through the same path once worker 0 is there.
    AI::CSharedWorkResults results(shared);
    EXPECT_FALSE(results.FetchBest(0, out)) << "no worker 0 yet";
}

// When the think time runs out with only some candidates settled by their deeper search, the
// settled ones are ranked by their deeper worth and a candidate with only its first-level worth is
// taken over them only when that worth tops every settled one's, whatever order the list is in.
TEST_F(SharedWorkTest, CandidatesSearchedToDifferentDepthsAreRankedAgainstTheirOwnDepth)
{
    ASSERT_TRUE(board->Build("hand ash land card=MOUNTAIN\nhand ash a card=FLICKER_OF_CINDERS\nhand ash b card=FLICKER_OF_CINDERS\n"
                             "hand ash c card=FLICKER_OF_CINDERS"));
    // A won game is worth this much: far above every worth below but the won lines'.
    VOR::CPersonaWeights weights;
    weights.winScore = 100000.0f;
    duel->SetScoreWeights(&weights);
    shared.BuildSets(*duel, *workers);
    CLevelContent& block = shared.blocks[0];
    struct Entry {
        const char* label; // nullptr: a pass
        float first;
        float deeper;
        int32_t state;
    };
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        const char* taken; // nullptr: the pass
    };
    // First-level worths above and deeper worths below zero: no line counts as won or lost, but
    // where a deeper worth says so.
    const int32_t S = CAIDecision::STATE_SETTLED, E = CAIDecision::STATE_EVALUATED;
    const Case cases[] = {
        // b beat a at depth; c, searched less, is no better than a at the first level.
        {"deeper worth over a shallower candidate", {{"a", 10, -5, S}, {"b", 8, -1, S}, {"c", 9, 0, E}}, "b"},
        {"the same in another order", {{"c", 9, 0, E}, {"b", 8, -1, S}, {"a", 10, -5, S}}, "b"},
        {"and another", {{"a", 10, -5, S}, {"c", 9, 0, E}, {"b", 8, -1, S}}, "b"},
        // Only the pass had its deeper search: the better play is not dropped for it.
        {"a settled pass against a better unsettled play", {{nullptr, 5, -5, S}, {"a", 7, 0, E}, {"b", 6, 0, E}}, "a"},
        {"a candidate still in its deeper search counts by its first level", {{nullptr, 5, -5, S}, {"a", 4, 0, 4}, {"b", 6, 0, E}}, "b"},
        // But a pass whose deeper search found a won game keeps it (the first-level worths alone
        // gave the play, and the win was thrown away).
        {"a settled pass that wins against a better unsettled play", {{nullptr, 5, 1e9f, S}, {"a", 7, 0, E}}, nullptr},
        {"a settled play that wins against a better unsettled pass", {{"a", 5, 1e9f, S}, {nullptr, 7, 0, E}}, "a"},
        {"every candidate at the first level", {{"a", 3, 0, E}, {"b", 8, 0, E}, {"c", 6, 0, E}}, "b"},
        {"every candidate settled", {{"a", 9, -9, S}, {"b", 8, -8, S}, {"c", 1, -3, S}}, "c"},
        {"an unsearched candidate is never taken over a settled one", {{"a", 1, -1, S}, {"b", 50, 0, 1}}, "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        block.list.Clear();
        for (const Entry& e : c.entries) {
            CAIDecision d = e.label ? Decision(ash, CAIDecision::PLAY_CARD, e.first, e.state, board->Get(e.label))
                                    : Decision(ash, CAIDecision::PASS, e.first, e.state);
            d.secondScore = e.deeper;
            block.list.Append(d);
        }
        shared.TakeBestDecisions();
        CAIDecision out;
        ASSERT_TRUE(shared.Fetch(0, *duel, out));
        if (!c.taken) {
            EXPECT_EQ(out.kind, CAIDecision::PASS);
        } else {
            EXPECT_EQ(out.kind, CAIDecision::PLAY_CARD);
            EXPECT_EQ(out.object, board->Get(c.taken));
        }
    }
}

// The top row's rounds as the switch sets them, put back as they were when the test ends.
struct TopRowRoundsScope {
    explicit TopRowRoundsScope(AI::TopRowRounds kind) : before(AI::GetTopRowRounds()) { AI::SetTopRowRounds(kind); }
    ~TopRowRoundsScope() { AI::SetTopRowRounds(before); }
    AI::TopRowRounds before;
};

// Masterful searches its candidates in rounds; with depth cuts (the earlier builds') each round's deeper
// searches are cut one level deeper than the last, up to the row's depth limit, and while a round
// is under way the decision is the last completed round's, not a mix of deeper and first-level
// worths. The other rows hand out their deeper searches uncut, once.
TEST_F(SharedWorkTest, MasterfulDeepensRoundByRoundAndDecidesByTheLastCompletedRound)
{
    const TopRowRoundsScope depthCuts(AI::TopRowRounds::DEPTH_CUTS);
    ASSERT_TRUE(board->Build("hand ash land card=MOUNTAIN"));
    Reveal();
    for (int32_t row = 0; row < 4; ++row) computer.table[size_t(row)].words[5] = 3; // depth limit 3
    computer.hasTable = true;
    struct Case {
        int32_t row;
        std::vector<int32_t> caps; // the depth cut of each search handed out (0: none)
    };
    for (const Case& c : {Case{2, {0, 0, 1, 1, 2, 2, 3, 3}}, Case{1, {0, 0, 0, 0}}}) {
        SCOPED_TRACE(c.row);
        duel->SetAIDifficulty(c.row);
        ASSERT_EQ(duel->GetDifficultyRowOf(ash->GetTeam()), c.row);
        workers->assigned.clear();
        shared.BuildSets(*duel, *workers);
        shared.currentTeam = 0;
        ASSERT_EQ(shared.blocks[0].list.Size(), 2u);
        CSearchContext& worker = *workers->workers[0];
        const auto handedOut = [&](int32_t kind) {
            Pass();
            ASSERT_FALSE(workers->assigned.empty());
            EXPECT_EQ(workers->assigned.back().given.kind, kind);
        };
        const auto fetched = [&] {
            shared.TakeBestDecisions();
            CAIDecision out;
            EXPECT_TRUE(shared.Fetch(0, *duel, out));
            return out.kind;
        };
        handedOut(CAIDecision::PLAY_CARD);
        workers->Finish(worker, 3.0f);
        handedOut(CAIDecision::PASS);
        workers->Finish(worker, 1.0f);
        // The first deeper round: the pass is worth more than the land once the line goes on.
        handedOut(CAIDecision::PASS);
        workers->Finish(worker, 1.0f, 2.0f);
        handedOut(CAIDecision::PLAY_CARD);
        workers->Finish(worker, 3.0f, 0.5f);
        if (c.row != 2) {
            EXPECT_EQ(Pass(), CAIDecision::STATE_SETTLED);
            EXPECT_TRUE(shared.IsComplete(*duel));
        } else {
            // The next round, one level deeper: the pass first again. Its deeper worth falls, and
            // the land has not had its search of this round: the first round still decides, where
            // the set as it stands would take the land for its first-level worth.
            handedOut(CAIDecision::PASS);
            EXPECT_EQ(shared.resultState[0].load(), CAIDecision::STATE_EVALUATED) << "a round under way is not settled";
            EXPECT_FALSE(shared.IsComplete(*duel));
            workers->Finish(worker, 1.0f, -4.0f);
            handedOut(CAIDecision::PLAY_CARD);
            EXPECT_EQ(fetched(), CAIDecision::PASS);
            workers->Finish(worker, 3.0f, -1.0f);
            // The second round complete: the land now; the last round at the row's limit.
            handedOut(CAIDecision::PASS);
            EXPECT_EQ(fetched(), CAIDecision::PLAY_CARD);
            workers->Finish(worker, 1.0f, -2.0f);
            handedOut(CAIDecision::PLAY_CARD);
            workers->Finish(worker, 3.0f, -3.0f);
            EXPECT_EQ(Pass(), CAIDecision::STATE_SETTLED);
            EXPECT_TRUE(shared.IsComplete(*duel));
            EXPECT_EQ(fetched(), CAIDecision::PASS) << "the last round decides once it is complete";
        }
        std::vector<int32_t> caps;
        for (const HandWorkers::Assigned& a : workers->assigned) caps.push_back(a.depthCap);
        EXPECT_EQ(caps, c.caps);
    }
}

// With further horizons the top row's second round looks further instead: its deeper searches
// run uncut to a horizon a round of the table past the first round's (the first round is the
// lower rows' own deeper search), and the first round decides until the second is complete. The
// lower rows hand out one uncut deeper search a candidate whatever the switch says.
TEST_F(SharedWorkTest, MasterfulLooksAFurtherRoundAheadAndDecidesByTheLastCompletedRound)
{
    const TopRowRoundsScope furtherHorizon(AI::TopRowRounds::FURTHER_HORIZON);
    ASSERT_TRUE(board->Build("hand ash land card=MOUNTAIN"));
    Reveal();
    for (int32_t row = 0; row < 4; ++row) computer.table[size_t(row)].words[5] = 3; // depth limit 3
    computer.hasTable = true;
    const int32_t further = AI::FURTHER_HORIZON_CAP + AI::TOP_ROW_FURTHER_ROUNDS;
    struct Case {
        int32_t row;
        std::vector<int32_t> caps; // the cap of each search handed out (0: none)
    };
    for (const Case& c : {Case{2, {0, 0, 0, 0, further, further}}, Case{1, {0, 0, 0, 0}}}) {
        SCOPED_TRACE(c.row);
        duel->SetAIDifficulty(c.row);
        workers->assigned.clear();
        shared.BuildSets(*duel, *workers);
        shared.currentTeam = 0;
        ASSERT_EQ(shared.blocks[0].list.Size(), 2u);
        CSearchContext& worker = *workers->workers[0];
        const auto handedOut = [&](int32_t kind) {
            Pass();
            ASSERT_FALSE(workers->assigned.empty());
            EXPECT_EQ(workers->assigned.back().given.kind, kind);
        };
        const auto fetched = [&] {
            shared.TakeBestDecisions();
            CAIDecision out;
            EXPECT_TRUE(shared.Fetch(0, *duel, out));
            return out.kind;
        };
        handedOut(CAIDecision::PLAY_CARD);
        workers->Finish(worker, 3.0f);
        handedOut(CAIDecision::PASS);
        workers->Finish(worker, 1.0f);
        // The first round: the pass is worth more than the land at the usual horizon.
        handedOut(CAIDecision::PASS);
        workers->Finish(worker, 1.0f, 2.0f);
        handedOut(CAIDecision::PLAY_CARD);
        workers->Finish(worker, 3.0f, 0.5f);
        if (c.row == 2) {
            // A round further the land is worth more; until both have their further search, the
            // first round's pass stands.
            handedOut(CAIDecision::PASS);
            EXPECT_EQ(shared.resultState[0].load(), CAIDecision::STATE_EVALUATED) << "a round under way is not settled";
            workers->Finish(worker, 1.0f, -4.0f);
            handedOut(CAIDecision::PLAY_CARD);
            EXPECT_EQ(fetched(), CAIDecision::PASS);
            workers->Finish(worker, 3.0f, -1.0f);
        }
        EXPECT_EQ(Pass(), CAIDecision::STATE_SETTLED);
        EXPECT_TRUE(shared.IsComplete(*duel));
        EXPECT_EQ(fetched(), c.row == 2 ? CAIDecision::PLAY_CARD : CAIDecision::PASS);
        std::vector<int32_t> caps;
        for (const HandWorkers::Assigned& a : workers->assigned) caps.push_back(a.depthCap);
        EXPECT_EQ(caps, c.caps);
    }
}

// A row's judgement spread misjudges close calls only: candidates within the spread of the best
// are taken now and then (the same one every time in the same position), one far below never; a
// land play, a candidate without a result and a human team's choice are left to the plain ranking.
TEST_F(SharedWorkTest, AJudgementSpreadMisjudgesCloseCallsOnly)
{
    ASSERT_TRUE(board->Build("hand ash land card=MOUNTAIN\nhand ash s0 card=FLICKER_OF_CINDERS\nhand ash s1 card=FLICKER_OF_CINDERS\n"
                             "hand ash s2 card=FLICKER_OF_CINDERS\nhand ash s3 card=FLICKER_OF_CINDERS\nhand ash far card=FLICKER_OF_CINDERS\n"
                             "hand brine theirs card=FLICKER_OF_CINDERS\nhand brine mine card=FLICKER_OF_CINDERS"));
    shared.BuildSets(*duel, *workers);
    CLevelContent& block = shared.blocks[0];
    struct Candidate {
        const char* label;
        float score;
        int32_t state;
    };
    const auto fill = [&](CLevelContent& target, CPlayer* player, std::initializer_list<Candidate> candidates) {
        target.list.Clear();
        for (const Candidate& c : candidates) target.list.Append(Decision(player, CAIDecision::PLAY_CARD, c.score, c.state, board->Get(c.label)));
    };
    const auto taken = [&](int32_t team) {
        shared.TakeBestDecisions();
        CAIDecision out;
        EXPECT_TRUE(shared.Fetch(team, *duel, out));
        return out.object;
    };
    const std::initializer_list<Candidate> close = {
        {"s0", 10.0f, 3}, {"s1", 9.5f, 3}, {"s2", 9.0f, 3}, {"s3", 8.5f, 3}, {"far", -40.0f, 3}};
    struct Case {
        float spread;
        bool misjudges; // over the positions, some other than the best is taken
    };
    for (const Case c : {Case{0.0f, false}, Case{0.2f, false}, Case{8.0f, true}}) {
        SCOPED_TRACE(c.spread);
        SetSpread(c.spread);
        fill(block, ash, close);
        int32_t others = 0;
        for (int32_t step = 0; step < 40; ++step) {
            brine->SetLifeTotalDirect(20 + step); // another position
            const CObject* first = taken(0);
            EXPECT_EQ(taken(0), first) << "the same position gives the same choice";
            EXPECT_NE(first, board->Get("far")) << "a candidate far below the best is never taken";
            if (first != board->Get("s0")) ++others;
        }
        if (c.misjudges) {
            EXPECT_GT(others, 0);
            EXPECT_LT(others, 40) << "the best is still taken most often";
        } else {
            EXPECT_EQ(others, 0);
        }
    }

    SetSpread(1000.0f);
    for (int32_t step = 0; step < 20; ++step) {
        brine->SetLifeTotalDirect(20 + step);
        fill(block, ash, {{"land", 5.0f, 3}, {"s0", 4.9f, 3}, {"s1", 4.8f, 3}});
        EXPECT_EQ(taken(0), board->Get("land")) << "the best land play stays, whatever the spread";
        fill(block, ash, {{"s0", 5.0f, 3}, {"land", 4.9f, 3}});
        EXPECT_EQ(taken(0), board->Get("s0")) << "nor is a land play taken for the best";
        fill(block, ash, {{"s0", 1.0f, 3}, {"s1", 900.0f, 1}});
        EXPECT_EQ(taken(0), board->Get("s0")) << "a candidate without a result is not taken for one with";
    }
    // A human's team (a hint) is ranked plainly.
    CLevelContent& theirs = shared.blocks[1];
    int32_t plain = 0;
    for (int32_t step = 0; step < 20; ++step) {
        brine->SetLifeTotalDirect(20 + step);
        fill(theirs, brine, {{"theirs", 10.0f, 3}, {"mine", 9.9f, 3}});
        if (taken(1) == board->Get("theirs")) ++plain;
    }
    EXPECT_EQ(plain, 20);
}

TEST_F(SharedWorkTest, StatisticsCountTheSetsOfMoreThanOneCandidate)
{
    shared.BuildSets(*duel, *workers);
    AI::CDecisionList& many = shared.blocks[0].list;
    many.Clear();
    for (int32_t state : {1, 2, 3, 4, 5}) many.Append(Decision(ash, CAIDecision::PASS, 0.0f, state));
    AI::CDecisionList& one = shared.blocks[1].list;
    one.Clear();
    one.Append(Decision(brine, CAIDecision::PASS, 0.0f, 5));
    struct Expected {
        int64_t candidates, evaluated, settled;
    };
    for (const Expected e : {Expected{5, 3, 1}, Expected{10, 6, 2}}) {
        shared.StatisticsPass();
        EXPECT_EQ(shared.statCandidates.load(), e.candidates);
        EXPECT_EQ(shared.statEvaluated.load(), e.evaluated) << "states above 2";
        EXPECT_EQ(shared.statSettled.load(), e.settled) << "states above 4; the lone decision is not counted";
    }
}

// In a combat declaration a team's set is its combat search: in a block declaration the blocking
// team's block search, kept to 200 results and ranked, while the attacking team can block with
// nothing and has only the empty declaration; in an attack declaration the active team's attack
// search with every option.
class SharedWorkCombatTest : public combat_test::CombatSearchFixture {
protected:
    void SetUp() override
    {
        CombatSearchFixture::SetUp();
        services.computer = &computer;
        MakeBoard("battlefield ash a types=creature power=2 toughness=2 ready\n"
                  "battlefield ash b types=creature power=3 toughness=1 ready\n"
                  "battlefield brine x types=creature power=2 toughness=3\n"
                  "battlefield brine y types=creature power=1 toughness=1",
                  1);
        duel->GetTurnStructure().Reset(ash->GetTeam());
        duel->GetTurnStructure().EnterStep(STEP_DECLARE_ATTACKERS);
        workers = std::make_unique<HandWorkers>(duel.get());
    }
    void Blocking()
    {
        for (const char* label : {"a", "b"}) board->Get(label)->DeclareAttackOnPlayer(brine, false);
        duel->GetTurnStructure().EnterStep(STEP_DECLARE_BLOCKERS);
        duel->GetCombat().SetState(COMBAT_STATE_DECLARING_BLOCKERS);
    }
    duel_test::FakeComputerOpponent computer;
    CAISharedWork shared;
    std::unique_ptr<HandWorkers> workers;
};

// The spread reaches combat declarations too: a result close to the best is declared now and
// then, one far below never, and without a spread always the best.
TEST_F(SharedWorkCombatTest, AJudgementSpreadReachesTheCombatResults)
{
    Blocking();
    shared.BuildSets(*duel, *workers);
    ASSERT_EQ(shared.blocks[1].kind, CLevelContent::BLOCK_SEARCH);
    std::vector<AI::SearchResult>& results = shared.blocks[1].block->GetResults();
    ASSERT_GT(results.size(), 3u);
    for (size_t i = 0; i < results.size(); ++i) {
        results[i].searchState = CAIDecision::STATE_EVALUATED;
        results[i].score = i < 3 ? -0.5f * static_cast<float>(i) : -1000.0f - static_cast<float>(i);
    }
    for (const float spread : {0.0f, 6.0f}) {
        SCOPED_TRACE(spread);
        for (int32_t row = 0; row < 4; ++row) computer.SetCell(row, 7, spread);
        int32_t others = 0;
        for (int32_t step = 0; step < 40; ++step) {
            brine->SetLifeTotalDirect(20 + step);
            shared.TakeBestDecisions();
            CAIDecision taken;
            ASSERT_TRUE(shared.Fetch(1, *duel, taken));
            EXPECT_GT(taken.score, -1000.0f) << "a result far below the best is never declared";
            if (taken.score != results[0].score) ++others;
        }
        if (spread == 0.0f) {
            EXPECT_EQ(others, 0);
        } else {
            EXPECT_GT(others, 0);
            EXPECT_LT(others, 40);
        }
    }
}

// Worker 0 builds a crowded attack declaration's sets over several passes when its passes are
// bounded: the same results in the same order as a building at once, the combinations counted
// into its work, and a new request in the middle starts the building over to the same sets.
TEST_F(SharedWorkCombatTest, SetsBuiltOverSeveralPassesAreTheSetsBuiltAtOnce)
{
    std::string text;
    for (int i = 0; i < 6; ++i)
        text += "battlefield ash a" + std::to_string(i) + " types=creature power=" + std::to_string(1 + i % 4) +
                " toughness=" + std::to_string(4 - i % 3) + " ready\n";
    for (int i = 0; i < 4; ++i)
        text += "battlefield brine b" + std::to_string(i) + " types=creature power=" + std::to_string(2 + i % 2) +
                " toughness=" + std::to_string(1 + i) + "\n";
    MakeBoard(text, 0);
    duel->GetTurnStructure().Reset(ash->GetTeam());
    duel->GetTurnStructure().EnterStep(STEP_DECLARE_ATTACKERS);
    duel->GetCombat().SetState(COMBAT_STATE_DECLARING_ATTACKERS);
    CDuel* main = duel.get();
    CSearchContext worker0;
    worker0.duelCopy = std::move(duel);
    struct Built {
        std::vector<std::string> results;
        int64_t work = 0;
        int32_t passes = 0;
    };
    auto build = [&](int64_t slice, int32_t restartAfter) {
        HandWorkers hand(main);
        hand.workWindow = 1.0f;
        hand.slice = slice;
        CAISharedWork shared;
        Built built;
        worker0.progress.work = 0;
        for (int32_t round = 0; round < 2; ++round) {
            // The position the sets are built for: a building dropped in the middle was for
            // another (more life), which a building that went on would mix in.
            brine->SetLifeTotalDirect(round == 0 && restartAfter > 0 ? 20 : 7);
            worker0.state = CSearchContext::STATE_WAIT_TO_START;
            shared.newWorkRequest = true;
            shared.Service(worker0, hand);
            worker0.state = CSearchContext::STATE_IDLE;
            shared.Service(worker0, hand);
            EXPECT_EQ(shared.step.load(), CAISharedWork::STEP_BUILD_SETS);
            built.passes = 0;
            while (shared.step.load() == CAISharedWork::STEP_BUILD_SETS && built.passes < 10000) {
                shared.Service(worker0, hand);
                ++built.passes;
                if (round == 0 && built.passes == restartAfter) break;
            }
            if (shared.step.load() != CAISharedWork::STEP_BUILD_SETS) break;
            worker0.progress.work = 0; // the dropped building's work is not the one compared
        }
        EXPECT_EQ(shared.step.load(), CAISharedWork::STEP_DISTRIBUTE);
        EXPECT_EQ(shared.blocks[0].kind, CLevelContent::ATTACK_SEARCH);
        if (shared.blocks[0].attack) {
            for (const AI::SearchResult& r : shared.blocks[0].attack->GetResults()) {
                AI::CombinationCounter counter = r.counter;
                std::string line = std::to_string(r.score) + ":";
                for (int32_t p = 0; p < counter.GetPositionCount(); ++p) line += " " + std::to_string(counter.GetDigit(p));
                built.results.push_back(line);
            }
            const std::shared_ptr<int64_t> ticks = shared.blocks[0].attack->GetClock().work;
            if (slice > 0 && ticks) {
                EXPECT_EQ(worker0.progress.work, *ticks / AI::COMBINATIONS_PER_WORK_UNIT);
            }
        }
        built.work = worker0.progress.work;
        return built;
    };
    const Built whole = build(0, 0);
    ASSERT_GT(whole.results.size(), 5u);
    EXPECT_EQ(whole.passes, 1);
    EXPECT_EQ(whole.work, 0) << "unbounded passes count no combat work, as before";
    struct Case {
        const char* name;
        int64_t slice;
        int32_t restartAfter;
    } cases[] = {
        {"slices of 1", 1, 0},
        {"slices of 30", 30, 0},
        {"slices of 30, a new request after 3 passes", 30, 3},
        {"a slice larger than the search", 1000000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Built sliced = build(c.slice, c.restartAfter);
        EXPECT_EQ(sliced.results, whole.results);
        EXPECT_GT(sliced.work, 0);
        if (c.slice < 1000) {
            EXPECT_GT(sliced.passes, 3);
        } else {
            EXPECT_EQ(sliced.passes, 1);
        }
    }
}

// A block declaration's set is built over passes the same way: the blocking team's block search
// goes on pass by pass to the results a building at once gives.
TEST_F(SharedWorkCombatTest, ABlockSetBuiltOverSeveralPassesIsTheSetBuiltAtOnce)
{
    Blocking();
    CDuel* main = duel.get();
    CSearchContext worker0;
    worker0.duelCopy = std::move(duel);
    auto build = [&](int64_t slice, int32_t& passes) {
        HandWorkers hand(main);
        hand.workWindow = 1.0f;
        hand.slice = slice;
        CAISharedWork shared;
        worker0.state = CSearchContext::STATE_WAIT_TO_START;
        shared.newWorkRequest = true;
        shared.Service(worker0, hand);
        worker0.state = CSearchContext::STATE_IDLE;
        shared.Service(worker0, hand);
        passes = 0;
        while (shared.step.load() == CAISharedWork::STEP_BUILD_SETS && passes < 10000) {
            shared.Service(worker0, hand);
            ++passes;
        }
        EXPECT_EQ(shared.step.load(), CAISharedWork::STEP_DISTRIBUTE);
        std::vector<std::string> lines;
        EXPECT_EQ(shared.blocks[1].kind, CLevelContent::BLOCK_SEARCH);
        if (shared.blocks[1].block) {
            for (const AI::SearchResult& r : shared.blocks[1].block->GetResults()) {
                AI::CombinationCounter counter = r.counter;
                std::string line = std::to_string(r.score) + ":";
                for (int32_t p = 0; p < counter.GetPositionCount(); ++p) line += " " + std::to_string(counter.GetDigit(p));
                lines.push_back(line);
            }
        }
        return lines;
    };
    int32_t wholePasses = 0;
    int32_t slicedPasses = 0;
    const std::vector<std::string> whole = build(0, wholePasses);
    const std::vector<std::string> sliced = build(1, slicedPasses);
    ASSERT_GT(whole.size(), 3u);
    EXPECT_EQ(sliced, whole);
    EXPECT_EQ(wholePasses, 1);
    EXPECT_GT(slicedPasses, 3);
}

TEST_F(SharedWorkCombatTest, AttackersGetTheAttackSearchAndSearchAFullRoundAhead)
{
    ash->SetKind(PLAYER_KIND_COMPUTER);
    ash->GetTeam()->RecomputePlayerKinds();
    duel->GetCombat().SetState(COMBAT_STATE_DECLARING_ATTACKERS);
    shared.BuildSets(*duel, *workers);
    ASSERT_EQ(shared.blocks[0].kind, CLevelContent::ATTACK_SEARCH);
    const std::vector<AI::SearchResult>& results = shared.blocks[0].attack->GetResults();
    ASSERT_GT(results.size(), 1u);
    EXPECT_EQ(shared.blocks[1].kind, CLevelContent::DECISION_LIST) << "the other team has nothing to attack with";
    ASSERT_EQ(shared.blocks[1].list.Size(), 1u);
    EXPECT_EQ(shared.blocks[1].list[0].kind, CAIDecision::DECLARE_ATTACKS);
    EXPECT_EQ(shared.blocks[1].list[0].searchState, CAIDecision::STATE_SETTLED);

    CAIDecision best;
    ASSERT_TRUE(shared.Fetch(0, *duel, best));
    EXPECT_EQ(best.kind, CAIDecision::DECLARE_ATTACKS);
    EXPECT_EQ(best.decidingPlayer, ash);
    EXPECT_EQ(best.score, results[0].score);

    shared.currentTeam = 0;
    shared.Distribute(*duel, *workers);
    ASSERT_EQ(workers->assigned.size(), 1u);
    EXPECT_TRUE(workers->assigned[0].deep);
    EXPECT_EQ(workers->assigned[0].given.kind, CAIDecision::DECLARE_ATTACKS);
    EXPECT_EQ(workers->assigned[0].given.pairings.size(), best.pairings.size());
    EXPECT_EQ(workers->assigned[0].targetStep, 10) << "attackers are searched to the neighbour's end of turn";
    EXPECT_EQ(workers->assigned[0].targetTeamId, brine->GetTeam()->GetUniqueId());
}

TEST_F(SharedWorkCombatTest, BlockersGetTheBlockSearchAndItsBestResultIsFetched)
{
    Blocking();
    shared.BuildSets(*duel, *workers);
    EXPECT_EQ(shared.blocks[0].kind, CLevelContent::DECISION_LIST);
    ASSERT_EQ(shared.blocks[0].list.Size(), 1u);
    EXPECT_EQ(shared.blocks[0].list[0].kind, CAIDecision::DECLARE_BLOCKS);
    EXPECT_EQ(shared.blocks[0].list[0].searchState, CAIDecision::STATE_SETTLED);
    ASSERT_EQ(shared.blocks[1].kind, CLevelContent::BLOCK_SEARCH);
    const std::vector<AI::SearchResult>& results = shared.blocks[1].block->GetResults();
    ASSERT_GT(results.size(), 1u) << "every scored assignment is kept, not only the best";
    for (size_t i = 1; i < results.size(); ++i) EXPECT_GE(results[i - 1].score, results[i].score);

    CAIDecision best;
    ASSERT_TRUE(shared.Fetch(1, *duel, best));
    EXPECT_EQ(best.kind, CAIDecision::DECLARE_BLOCKS);
    EXPECT_EQ(best.score, results[0].score);
    EXPECT_EQ(best.duel, duel.get());

    // Evaluated results go to deeper searches, best first; a finished one is settled with the
    // worker's scores and the results are ranked again.
    shared.currentTeam = 1;
    shared.Distribute(*duel, *workers);
    ASSERT_EQ(workers->assigned.size(), 1u);
    const HandWorkers::Assigned& a = workers->assigned[0];
    EXPECT_TRUE(a.deep);
    EXPECT_EQ(a.given.kind, CAIDecision::DECLARE_BLOCKS);
    EXPECT_EQ(a.given.pairings.size(), best.pairings.size());
    EXPECT_EQ(a.targetStep, 3) << "no window, no attack: the active team's next first main step";
    EXPECT_EQ(a.targetTeamId, ash->GetTeam()->GetUniqueId());
    EXPECT_EQ(shared.blocks[1].block->GetResults()[0].searchState, 4);
    workers->Finish(*workers->workers[0], -500.0f, -500.0f);
    shared.CollectResults();
    const std::vector<AI::SearchResult>& after = shared.blocks[1].block->GetResults();
    EXPECT_EQ(after.back().searchState, CAIDecision::STATE_SETTLED) << "its line lost: ranked last";
    EXPECT_EQ(after.back().score, -500.0f);
    EXPECT_EQ(after[0].searchState, CAIDecision::STATE_EVALUATED);
    shared.StatisticsPass();
    EXPECT_EQ(shared.statCandidates.load(), static_cast<int64_t>(after.size()));
    EXPECT_EQ(shared.statEvaluated.load(), 1) << "combat results count above 3";
    EXPECT_EQ(shared.statSettled.load(), 0) << "and as settled above 5";
}

// The scheduler over real workers, single-threaded: worker 0 builds the sets on its own copy
// of a headless game's duel, and the update cycle's adapter fetches decisions made for the main
// duel.
class SchedulerOnWorkersTest : public duel_test::LoadedGameFixture {
protected:
    static void SetUpTestSuite() { LoadGame(VOR::CScriptSystem::MAX_STATES); }
    static void TearDownTestSuite() { DropGame(); }
    void TearDown() override { AI::SetSingleThreaded(false); }
};

TEST_F(SchedulerOnWorkersTest, WorkerZeroBuildsTheSetsOnItsCopyAndTheFetchMakesMainDuelDecisions)
{
    std::unique_ptr<AI::CAIContext> ai;
    std::unique_ptr<AI::CSearchWorkers> workers;
    std::atomic<double> seconds{0.0};
    bool done = false;
    int64_t frame = 0;
    VOR::HeadlessGameOptions options;
    options.seed = 5;
    options.maxFrames = 2000;
    options.onStarted = [&](CDuel& duel) {
        AI::SetSingleThreaded(true);
        AI::WorkerOptions settings;
        settings.logicalProcessors = 2;
        settings.gameClock = [&] { return seconds.load(); };
        ai = std::make_unique<AI::CAIContext>();
        workers = std::make_unique<AI::CSearchWorkers>(duel, *ai, settings);
        std::string error;
        ASSERT_TRUE(workers->Start(error)) << error;
    };
    options.onFrame = [&](CDuel& duel) {
        if (done || ++frame < 40 || duel.IsBusy(true, true) || HasFatalFailure()) return;
        done = true;
        CAISharedWork& shared = *workers->GetSharedWork();
        AI::CSharedWorkResults results(shared);
        // The update cycle's publish.
        ai->workAvailable = false;
        ASSERT_EQ(ai->claimMask.load(), 0u);
        workers->PrepareSnapshot();
        results.RequestNewWork(0);
        ai->workAvailable = true;
        for (int i = 0; i < 200 && shared.step.load() < CAISharedWork::STEP_DISTRIBUTE; ++i) workers->RunPass();
        ASSERT_GE(shared.step.load(), CAISharedWork::STEP_DISTRIBUTE);
        CDuel* copy = workers->GetTable().workers[0].load()->duelCopy.get();
        ASSERT_NE(copy, nullptr);
        for (int32_t team = 0; team < CAISharedWork::TEAM_SLOTS; ++team) {
            SCOPED_TRACE(team);
            CAIDecision fetched;
            if (team >= duel.GetTeamCount()) {
                EXPECT_EQ(shared.blocks[size_t(team)].duel, nullptr);
                EXPECT_FALSE(results.FetchBest(team, fetched));
                continue;
            }
            EXPECT_EQ(shared.blocks[size_t(team)].duel, copy) << "the sets stand on worker 0's copy";
            ASSERT_TRUE(results.FetchBest(team, fetched));
            EXPECT_EQ(fetched.duel, &duel) << "the fetched decision is for the main duel";
            if (fetched.decidingPlayer) {
                EXPECT_EQ(fetched.decidingPlayer->GetDuel(), &duel);
            }
            if (fetched.object) {
                EXPECT_EQ(fetched.object->GetDuel(), &duel);
            }
        }
    };
    const VOR::HeadlessGameResult result = game->Run(options);
    ASSERT_TRUE(result.error.empty()) << result.error;
    EXPECT_TRUE(done);
    ASSERT_NE(workers, nullptr);
    EXPECT_TRUE(workers->StopAllWorkers());
}

} // namespace

// Deeper lines that end alike (the same second score) leave the declaration's own worth to
// decide: blocking that saves life ranks above the empty declaration, which only the count of
// blockers would otherwise put first.
TEST_F(SharedWorkCombatTest, SettledBlocksWithEqualDeeperLinesRankByTheirOwnScore)
{
    Blocking();
    shared.BuildSets(*duel, *workers);
    ASSERT_EQ(shared.blocks[1].kind, CLevelContent::BLOCK_SEARCH);
    shared.currentTeam = 1;
    shared.Distribute(*duel, *workers);
    ASSERT_EQ(workers->assigned.size(), 1u);
    std::vector<AI::SearchResult>& results = shared.blocks[1].block->GetResults();
    ASSERT_GT(results.size(), 2u);
    const auto blockers = [](const AI::SearchResult& result) {
        AI::CombinationCounter counter = result.counter;
        return counter.CountChosen();
    };
    // Every other result settled with the same deeper line; the more blockers, the higher its score.
    const float second = -630.0f;
    int32_t most = 0;
    for (size_t i = 1; i < results.size(); ++i) {
        results[i].searchState = CAIDecision::STATE_SETTLED;
        results[i].secondScore = second;
        results[i].score = -700.0f + 10.0f * static_cast<float>(blockers(results[i]));
        most = std::max(most, blockers(results[i]));
    }
    ASSERT_GT(most, 0);
    workers->Finish(*workers->workers[0], -700.0f + 10.0f * static_cast<float>(blockers(results[0])), second);
    shared.CollectResults();
    const std::vector<AI::SearchResult>& after = shared.blocks[1].block->GetResults();
    EXPECT_EQ(blockers(after.front()), most);
    for (size_t i = 1; i < after.size(); ++i) EXPECT_GE(after[i - 1].score, after[i].score) << i;
    shared.TakeBestDecisions();
    CAIDecision best;
    ASSERT_TRUE(shared.Fetch(1, *duel, best));
    EXPECT_EQ(best.pairings.size(), static_cast<size_t>(most));
}
