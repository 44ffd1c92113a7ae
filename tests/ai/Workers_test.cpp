// The search workers: how many there are, a worker's duel copy kept in step with a whole headless
// duel through the undo stream and the snapshot (threaded, single-threaded, and in slices a claim),
// the claim handshake against a publishing main thread, the stream read afresh after the history
// is cut back, restarts of a busy copy, the cap of dispatches a pass, and every worker joined at
// the end.
#include "tests/rules/duel/DuelDigest.h"

#include "ai/AIContext.h"
#include "ai/SearchContext.h"
#include "ai/Workers.h"
#include "engine/system/Thread.h"
#include "rules/duel/Ability.h"
#include "rules/duel/Duel.h"
#include "rules/duel/HeadlessGame.h"
#include "rules/duel/LoadedGameFixture.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/ScriptSystem.h"
#include "rules/duel/TurnStructure.h"
#include "rules/duel/UndoBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

using duel_test::DigestDiff;
using duel_test::DuelDigest;

namespace {

// The application's processor count and the workers it gives, for machines of 1 to 16
// logical processors.
TEST(WorkerCountTest, FollowsTheProcessorCount)
{
    struct Case {
        int32_t logical;
        int32_t application;
        int32_t workers;
    };
    const Case cases[] = {{1, 1, 1}, {2, 2, 1}, {3, 2, 1}, {4, 3, 2}, {9, 8, 7}, {16, 8, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logical);
        EXPECT_EQ(AI::ApplicationProcessorCount(c.logical), c.application);
        EXPECT_EQ(AI::WorkerCountFor(c.logical), c.workers);
    }
    AI::CAIWorkerTable table;
    table.registeredCount = 5;
    EXPECT_EQ(AI::GetWorkerCount(table), 5);
    AI::SetSingleThreaded(true);
    EXPECT_EQ(AI::GetWorkerCount(table), 1) << "single-threaded, whatever the table holds";
    AI::SetSingleThreaded(false);
}

// A clock the test moves; the workers read it from their threads.
struct TestClock {
    std::atomic<double> seconds{0.0};
    std::function<double()> Function()
    {
        return [this] { return seconds.load(); };
    }
};

class WorkersTest : public duel_test::LoadedGameFixture {
protected:
    static void SetUpTestSuite() { LoadGame(VOR::CScriptSystem::MAX_STATES); }
    static void TearDownTestSuite() { DropGame(); }
    void TearDown() override
    {
        onDispatch = nullptr;
        AI::SetSingleThreaded(false);
    }

    // The workers of the game's duel, made once it is ready.
public:
    void Start(VOR::CDuel& duel, int32_t logical, bool singleThreaded,
               const std::function<void(AI::WorkerOptions&)>& adjust = nullptr)
    {
        AI::SetSingleThreaded(singleThreaded);
        AI::WorkerOptions options;
        options.logicalProcessors = logical;
        options.gameClock = clock.Function();
        options.schedule = false;
        // Alone, the loop runs on this thread: the test may look into each dispatch.
        if (singleThreaded) options.afterDispatch = [this](AI::CSearchContext& worker) {
            if (onDispatch) onDispatch(worker);
        };
        if (adjust) adjust(options);
        workers.reset();
        ai = std::make_unique<AI::CAIContext>();
        workers = std::make_unique<AI::CSearchWorkers>(duel, *ai, options);
        std::string error;
        ASSERT_TRUE(workers->Start(error)) << error;
        // A higher index may register before a lower one: every slot is waited for.
        ASSERT_TRUE(WaitFor([&] {
            for (int32_t n = 0; n < workers->GetPlannedCount(); ++n)
                if (!workers->GetTable().workers[size_t(n)].load()) return false;
            return true;
        })) << workers->GetBuildError();
        EXPECT_EQ(workers->GetBuildError(), "");
    }

    // Polls cond (running the single-threaded pass meanwhile) for at most 10 s of real time.
    template <typename Cond>
    bool WaitFor(Cond cond)
    {
        for (int32_t i = 0; i < 10000; ++i) {
            if (cond()) return true;
            if (workers && workers->IsSingleThreadedRun()) workers->RunPass();
            else Sleep(1);
        }
        return cond();
    }

    // The update cycle's publish: work withdrawn, published only with no worker claiming, then
    // offered again and every worker asked to start over from it.
    bool Publish()
    {
        ai->workAvailable.store(false);
        if (ai->claimMask.load() != 0) return false;
        workers->PrepareSnapshot();
        ai->workAvailable.store(true);
        workers->RequestWorkersRestart();
        return true;
    }

    // Publishes and waits until worker 0 has claimed it and gone idle.
    bool PublishAndClaim()
    {
        AI::CSearchContext* worker = workers->GetTable().workers[0].load();
        const int64_t before = worker->claims.load();
        if (!WaitFor([&] { return Publish(); })) return false;
        return WaitFor([&] {
            return worker->claims.load() > before && worker->state.load() == AI::CSearchContext::STATE_IDLE &&
                   !worker->restart.load();
        });
    }

    // Every registered worker goes idle with no restart pending, its copy where the main duel is.
    void ExpectEveryCopyMatches(VOR::CDuel& duel)
    {
        for (int32_t n = 0; n < workers->GetTable().registeredCount.load(); ++n) {
            AI::CSearchContext& worker = *workers->GetTable().workers[size_t(n)].load();
            ASSERT_TRUE(WaitFor([&] { return worker.state.load() == AI::CSearchContext::STATE_IDLE && !worker.restart; }))
                << "worker " << n << " in state " << worker.state.load() << (worker.restart ? ", restarting" : "");
            EXPECT_EQ(DigestDiff(DuelDigest(*worker.duelCopy), DuelDigest(duel)), "") << "worker " << n;
        }
    }

    TestClock clock;
    std::function<void(AI::CSearchContext&)> onDispatch;
    std::unique_ptr<AI::CAIContext> ai;
    std::unique_ptr<AI::CSearchWorkers> workers;
};

// Whenever the main duel has settled after a change, the copy claims its position and then
// holds the same zones, life, counters, turn and stack, to the end of the game.
TEST_F(WorkersTest, ACopyStaysInStepThroughAWholeDuel)
{
    struct Mode {
        const char* name;
        bool singleThreaded;
        int32_t streamSlice; // records a claim reads at most (-1: all)
    };
    // With small slices every claim but the last of each sync stops short and the next one goes
    // on from there: the copy must end the same as with whole reads.
    const Mode modes[] = {{"threaded", false, -1}, {"single-threaded", true, -1}, {"threaded, 7 records a claim", false, 7}};
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.name);
        int32_t syncs = 0;
        int32_t lastCount = -1;
        std::string firstDifference;
        VOR::HeadlessGameOptions options;
        options.seed = 3;
        options.onStarted = [&](VOR::CDuel& duel) {
            Start(duel, 2, mode.singleThreaded, [&](AI::WorkerOptions& o) { o.streamSlice = mode.streamSlice; });
        };
        options.onFrame = [&](VOR::CDuel& duel) {
            if (!firstDifference.empty() || HasFatalFailure()) return;
            const int32_t count = duel.GetUndoBuffer().GetRecordCount();
            if (count == lastCount || duel.IsBusy(true, true)) return;
            lastCount = count;
            ASSERT_TRUE(PublishAndClaim());
            ++syncs;
            VOR::CDuel& copy = *workers->GetTable().workers[0].load()->duelCopy;
            firstDifference = DigestDiff(DuelDigest(copy), DuelDigest(duel));
            if (!firstDifference.empty()) firstDifference = "after sync " + std::to_string(syncs) + ": " + firstDifference;
        };
        const VOR::HeadlessGameResult result = game->Run(options);
        ASSERT_TRUE(result.error.empty()) << result.error;
        EXPECT_TRUE(result.finished);
        EXPECT_EQ(firstDifference, "");
        EXPECT_GT(syncs, 20);
        if (mode.streamSlice > 0) {
            EXPECT_GT(workers->GetTable().workers[0].load()->stoppedReads.load(), syncs) << "claims went on from stopped reads";
        }
        ASSERT_TRUE(workers->StopAllWorkers());
        workers->DestroyWorkers();
        workers.reset();
    }
}

// Runs the first frames of a game with workers; at the first settled frame after frame `at`
// (the main duel has changed since the workers' first claim) the scenario runs.
template <typename Scenario>
void RunScenario(WorkersTest& test, VOR::CHeadlessGame& game, int32_t logical, bool singleThreaded, int64_t at,
                 Scenario scenario)
{
    bool done = false;
    int64_t frame = 0;
    VOR::HeadlessGameOptions options;
    options.seed = 5;
    options.maxFrames = at + 2000;
    options.onStarted = [&](VOR::CDuel& duel) { test.Start(duel, logical, singleThreaded); };
    options.onFrame = [&](VOR::CDuel& duel) {
        if (done || ++frame < at || duel.IsBusy(true, true) || ::testing::Test::HasFatalFailure()) return;
        done = true;
        scenario(duel);
    };
    const VOR::HeadlessGameResult result = game.Run(options);
    ASSERT_TRUE(result.error.empty()) << result.error;
    EXPECT_TRUE(done) << "the game never settled after frame " << at << " (it ran " << result.frames << ")";
}

// A worker that finds the work withdrawn takes its claim bit back and claims nothing; it claims
// once the work is offered again. Against a main thread publishing without pause, every publish
// happens with the mask at 0 and every copy ends where the main duel is.
TEST_F(WorkersTest, AClaimThatMeetsAPublishDropsItsBit)
{
    RunScenario(*this, *game, 2, true, 40, [&](VOR::CDuel& duel) {
        ASSERT_TRUE(PublishAndClaim());
        AI::CSearchContext& worker = *workers->GetTable().workers[0].load();
        const int64_t claims = worker.claims.load();
        ai->workAvailable = false;
        workers->RequestWorkersRestart();
        for (int32_t i = 0; i < 5; ++i) workers->RunPass();
        EXPECT_EQ(worker.state.load(), AI::CSearchContext::STATE_CLAIM);
        EXPECT_EQ(ai->claimMask.load(), 0u);
        EXPECT_EQ(worker.claims.load(), claims);
        ai->workAvailable = true;
        workers->RunPass();
        EXPECT_EQ(worker.claims.load(), claims + 1);
        EXPECT_EQ(worker.state.load(), AI::CSearchContext::STATE_IDLE);
        ExpectEveryCopyMatches(duel);
    });
    workers.reset();

    RunScenario(*this, *game, 4, false, 40, [&](VOR::CDuel& duel) {
        int32_t published = 0;
        int32_t refused = 0;
        for (int32_t i = 0; i < 300; ++i) (Publish() ? published : refused)++;
        EXPECT_GT(published, 0);
        ASSERT_TRUE(PublishAndClaim());
        ExpectEveryCopyMatches(duel);
        EXPECT_EQ(ai->claimMask.load(), 0u);
    });
    ASSERT_TRUE(workers->StopAllWorkers());
    workers.reset();
}

// A copy the published snapshot took back below what it had read (a question open in the main
// duel leaves the published position behind the stream) and that a search then went on from
// reads on from that position at its next claim, not from the stream's start, and is where the
// main duel is.
TEST_F(WorkersTest, AClaimGoesOnFromWhereTheSnapshotTookTheCopyBack)
{
    RunScenario(*this, *game, 2, true, 60, [&](VOR::CDuel& duel) {
        ASSERT_TRUE(PublishAndClaim());
        AI::CSearchContext& worker = *workers->GetTable().workers[0].load();
        const int64_t fullReads = worker.fullReads.load();
        VOR::CUndoBuffer& own = worker.duelCopy->GetUndoBuffer();
        const int32_t read = own.GetRecordCount();
        ASSERT_GT(read, 10);
        AI::CAIWorkSnapshot behind = worker.snapshot;
        behind.undoPosition = read / 2;
        AI::ApplySnapshot(behind, *worker.duelCopy);
        worker.snapshot.lowestApplied = behind.lowestApplied;
        ASSERT_EQ(worker.snapshot.lowestApplied, read / 2);
        // The search's own records from there.
        worker.duelCopy->GetPlayers()[0]->LoseLife(3);
        ASSERT_GT(own.GetRecordCount(), read / 2);
        workers->RequestWorkersRestart();
        ASSERT_TRUE(PublishAndClaim());
        EXPECT_EQ(worker.fullReads.load(), fullReads) << "no read from the start";
        EXPECT_EQ(own.GetRecordCount(), duel.GetUndoBuffer().GetRecordCount());
        ExpectEveryCopyMatches(duel);
    });
    workers.reset();
}

// After the main duel's history is cut back, and after an explicit reset, the next claim reads
// the stream from its start and the copy is where the main duel is.
TEST_F(WorkersTest, TheStreamIsReadAfreshAfterTheHistoryIsCutBack)
{
    enum Cut { MAIN_CUT_BACK,
               EXPLICIT_RESET,
               COPY_BELOW_CURSOR };
    struct Case {
        const char* name;
        Cut cut;
    };
    const Case cases[] = {{"history cut back", MAIN_CUT_BACK},
                          {"explicit reset", EXPLICIT_RESET},
                          {"the copy's own history fell below what it had read", COPY_BELOW_CURSOR}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunScenario(*this, *game, 2, true, 60, [&](VOR::CDuel& duel) {
            ASSERT_TRUE(PublishAndClaim());
            AI::CSearchContext& worker = *workers->GetTable().workers[0].load();
            const int64_t fullReads = worker.fullReads.load();
            VOR::CUndoBuffer& undo = duel.GetUndoBuffer();
            if (c.cut == MAIN_CUT_BACK) {
                ASSERT_TRUE(undo.RewindTo(undo.GetRecordCount() / 2));
                undo.Resume(false);
            } else if (c.cut == EXPLICIT_RESET) {
                workers->ResetWorkerSync();
            } else {
                // A search rolled the copy back and went on from there.
                VOR::CUndoBuffer& own = worker.duelCopy->GetUndoBuffer();
                worker.duelCopy->UndoToPosition(own.GetRecordCount() / 2);
                own.DropRedoTail();
                workers->RequestWorkersRestart();
            }
            ASSERT_TRUE(PublishAndClaim());
            EXPECT_EQ(worker.fullReads.load(), fullReads + 1);
            EXPECT_EQ(worker.duelCopy->GetUndoBuffer().GetRecordCount(), undo.GetRecordCount());
            ExpectEveryCopyMatches(duel);
            ASSERT_TRUE(PublishAndClaim());
            EXPECT_EQ(worker.fullReads.load(), fullReads + 1) << "then only what is new";
        });
        workers.reset();
    }
}

// A restart asked for while the copy is busy waits until the copy is idle, or until 3 s of the
// game clock have passed.
TEST_F(WorkersTest, ARestartOfABusyCopyWaitsForIdleOrThreeSeconds)
{
    struct Case {
        const char* name;
        bool becomesIdle;
        double waited; // game-clock seconds before the last pass
        bool restarted;
    };
    const Case cases[] = {
        {"still busy", false, 2.9, false},
        {"busy past the limit", false, 3.1, true},
        {"idle again", true, 0.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunScenario(*this, *game, 2, true, 40, [&](VOR::CDuel&) {
            ASSERT_TRUE(PublishAndClaim());
            AI::CSearchContext& worker = *workers->GetTable().workers[0].load();
            VOR::CDuel& copy = *worker.duelCopy;
            VOR::CPlayer* player = copy.GetSeat(0);
            ASSERT_FALSE(player->GetHand().empty());
            VOR::DecisionRecord record;
            record.source = player->GetHand().front();
            player->QueueDecisionRecord(record);
            worker.state = AI::CSearchContext::STATE_FINISHED;
            clock.seconds = 10.0;
            workers->RequestWorkersRestart();
            workers->RunPass();
            EXPECT_TRUE(worker.restart.load()) << "busy: nothing yet";
            if (c.becomesIdle) player->CopyDecisionQueue({});
            clock.seconds = 10.0 + c.waited;
            workers->RunPass();
            EXPECT_EQ(!worker.restart.load(), c.restarted);
            EXPECT_EQ(worker.state.load() != AI::CSearchContext::STATE_FINISHED, c.restarted);
        });
        workers.reset();
    }
}

// Worker 0 collects a finished search's results under the blocks' lock, reading the copy they
// name: a restart of that worker leaves the finished state only once the lock is free, so the
// copy never moves on under a collection.
TEST_F(WorkersTest, AFinishedSearchIsNotRestartedUnderACollection)
{
    RunScenario(*this, *game, 2, true, 40, [&](VOR::CDuel&) {
        ASSERT_TRUE(PublishAndClaim());
        AI::CSearchContext& worker = *workers->GetTable().workers[0].load();
        QV::CriticalSection& blocksLock = workers->GetSharedWork()->blocksLock;
        worker.state = AI::CSearchContext::STATE_FINISHED;
        std::atomic<bool> passDone{false};
        std::thread pass;
        {
            QV::CriticalSectionGuard collecting(blocksLock);
            workers->RequestWorkersRestart();
            pass = std::thread([&] {
                workers->RunPass();
                passDone = true;
            });
            // The pass must wait for the lock; give it the time to get there.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_FALSE(passDone.load());
            EXPECT_EQ(worker.state.load(), AI::CSearchContext::STATE_FINISHED) << "still finished under the lock";
        }
        pass.join();
        EXPECT_FALSE(worker.restart.load());
        EXPECT_NE(worker.state.load(), AI::CSearchContext::STATE_FINISHED) << "restarted once the lock was free";
    });
    workers.reset();
}

// A pass of the loop dispatches again while the state changes, but never more than 7 times: a
// search that moves its state at every dispatch still lets the pass end (the stop, the restart
// and the scheduler come round). A state that holds ends the pass after one dispatch.
TEST_F(WorkersTest, APassDispatchesAtMostSevenTimes)
{
    RunScenario(*this, *game, 2, true, 40, [&](VOR::CDuel&) {
        ASSERT_TRUE(PublishAndClaim());
        AI::CSearchContext& worker = *workers->GetTable().workers[0].load();
        struct Case {
            const char* name;
            bool moves;
            int32_t dispatches;
        };
        const Case cases[] = {{"the state moves at every dispatch", true, AI::CSearchWorkers::MAX_DISPATCHES},
                              {"the state holds", false, 1}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            int32_t dispatches = 0;
            onDispatch = [&](AI::CSearchContext& each) {
                ++dispatches;
                if (c.moves)
                    each.state = each.state.load() == AI::CSearchContext::STATE_FINISHED ? AI::CSearchContext::STATE_IDLE
                                                                                         : AI::CSearchContext::STATE_FINISHED;
            };
            for (int32_t pass = 1; pass <= 3; ++pass) {
                workers->RunPass();
                EXPECT_EQ(dispatches, pass * c.dispatches) << "after pass " << pass;
            }
            onDispatch = nullptr;
            worker.state = AI::CSearchContext::STATE_IDLE;
        }
        EXPECT_EQ(AI::CSearchWorkers::MAX_DISPATCHES, 7);
    });
    workers.reset();
}

// Stopping joins every worker; destroying them leaves none behind.
TEST_F(WorkersTest, StopAllWorkersJoinsEveryWorker)
{
    RunScenario(*this, *game, 9, false, 20, [&](VOR::CDuel&) {
        EXPECT_EQ(workers->GetPlannedCount(), 7);
        ASSERT_TRUE(PublishAndClaim());
        ASSERT_TRUE(workers->StopAllWorkers());
        for (int32_t n = 0; n < 7; ++n) EXPECT_FALSE(workers->GetTable().workers[size_t(n)].load()->running.load());
        workers->DestroyWorkers();
        EXPECT_EQ(workers->GetLateCount(), 0);
        EXPECT_EQ(workers->GetTable().registeredCount.load(), 0);
        EXPECT_EQ(ai->sharedWork.load(), nullptr);
    });
    workers.reset();
}

// A worker still running when the stop limit runs out is waited for and destroyed with the
// others: none is left running over the freed workers (the sanitizer run would catch it).
TEST_F(WorkersTest, AWorkerPastTheStopLimitIsWaitedForNotLeftRunning)
{
    RunScenario(*this, *game, 5, false, 20, [&](VOR::CDuel&) {
        ASSERT_TRUE(PublishAndClaim());
        const bool inTime = workers->StopAllWorkers(0);
        workers->DestroyWorkers();
        // A worker still running at the limit may end before the destruction looks at it, so
        // only a stop in time says how many were late.
        if (inTime) {
            EXPECT_EQ(workers->GetLateCount(), 0);
        }
        for (int32_t n = 0; n < AI::CAIWorkerTable::SLOTS; ++n)
            EXPECT_EQ(workers->GetTable().workers[size_t(n)].load(), nullptr) << "worker " << n;
        EXPECT_EQ(workers->GetTable().registeredCount.load(), 0);
    });
    workers.reset();
}

// While a copy's search notes changes, a life change marks its player (1, or 2 once out of the
// game) in the noted level and in the shared work area, and an event's object is noted in both.
TEST_F(WorkersTest, ACopysRulesNoteChangedObjectsAndAffectedPlayers)
{
    RunScenario(*this, *game, 2, true, 40, [&](VOR::CDuel&) {
        ASSERT_TRUE(PublishAndClaim());
        AI::CSearchContext& worker = *workers->GetTable().workers[0].load();
        VOR::CDuel& copy = *worker.duelCopy;
        VOR::CPlayer* player = copy.GetSeat(1);
        const size_t seat = static_cast<size_t>(player->GetSeatIndex());
        AI::CAISharedWork& shared = *workers->GetSharedWork();
        player->LoseLife(1);
        EXPECT_EQ(worker.levels[2].affectedPlayers[seat], 0) << "notes off: nothing noted";
        worker.levelNotes = true;
        worker.noteLevel = 2;
        worker.sharedNotes = true;
        player->LoseLife(1);
        EXPECT_EQ(worker.levels[2].affectedPlayers[seat], 1);
        EXPECT_EQ(shared.affectedPlayers[seat], 1);
        ASSERT_FALSE(player->GetLibrary().empty());
        const size_t hand = player->GetHand().size();
        player->DrawCard(true);
        copy.ProcessIdle();
        ASSERT_EQ(player->GetHand().size(), hand + 1);
        const VOR::CObject* drawn = player->GetHand().back();
        const std::vector<VOR::CObject*>& changed = worker.levels[2].changedObjects;
        EXPECT_NE(std::find(changed.begin(), changed.end(), drawn), changed.end());
        EXPECT_NE(std::find(shared.triedObjects.begin(), shared.triedObjects.end(), static_cast<int32_t>(drawn->GetId())),
                  shared.triedObjects.end());
        // A change no event tells of (an effect's): the copy's fingerprints tell the search.
        copy.RefreshObjectChecksums(false);
        VOR::CObject* held = player->GetHand().front();
        ASSERT_NE(held, drawn);
        held->GetCharacteristics().SetPower(held->GetCharacteristics().GetPower() + 3);
        EXPECT_EQ(copy.RefreshObjectChecksums(true), 1);
        EXPECT_NE(std::find(changed.begin(), changed.end(), held), changed.end());
        player->LoseGame();
        EXPECT_EQ(worker.levels[2].affectedPlayers[seat], 2);
        EXPECT_EQ(shared.affectedPlayers[seat], 2);
        player->GainLife(3);
        EXPECT_EQ(worker.levels[2].affectedPlayers[seat], 2) << "out of the game stays";
    });
    workers.reset();
}

// Three workers replay what the main duel publishes while it plays on without waiting for them
// (the rules of four duels at work on four threads at once); at the 40th settled frame (games
// of this seed have more) each copy is brought to where the main duel is and compared.
TEST_F(WorkersTest, CopiesReplayWhileTheMainDuelPlaysOn)
{
    int32_t published = 0;
    int64_t frames = 0;
    bool checked = false;
    VOR::HeadlessGameOptions options;
    options.seed = 7;
    options.onStarted = [&](VOR::CDuel& duel) { Start(duel, 5, false); };
    options.onFrame = [&](VOR::CDuel& duel) {
        if (checked || duel.IsBusy(true, true)) return;
        if (Publish()) ++published;
        if (++frames < 40) return;
        checked = true;
        ASSERT_TRUE(PublishAndClaim());
        ExpectEveryCopyMatches(duel);
    };
    const VOR::HeadlessGameResult result = game->Run(options);
    ASSERT_TRUE(result.error.empty()) << result.error;
    EXPECT_TRUE(checked) << "the game settled " << frames << " times";
    // A publication waits until every worker has taken the last: how many of the 40 frames
    // publish depends on how fast the workers' threads run, but the main duel never waits.
    EXPECT_GT(published, 1);
    EXPECT_EQ(workers->GetPlannedCount(), 3);
    ASSERT_TRUE(workers->StopAllWorkers());
    workers.reset();
}

// A search handed to an idle worker runs from the worker's own loop, state by state, to its end:
// the decision it was given comes back evaluated in the worker's result list, made in its copy.
// While the main thread wants new work, or the scheduler starts over, it holds where it is.
TEST_F(WorkersTest, ASearchHandedToAWorkerRunsToItsEndFromTheLoop)
{
    struct Mode {
        const char* name;
        int32_t logical;
        bool singleThreaded;
    };
    const Mode modes[] = {{"single-threaded", 2, true}, {"two threads", 4, false}};
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.name);
        RunScenario(*this, *game, mode.logical, mode.singleThreaded, 40, [&](VOR::CDuel& duel) {
            ASSERT_TRUE(PublishAndClaim());
            for (int32_t n = 0; n < workers->GetTable().registeredCount.load(); ++n) {
                AI::CSearchContext& each = *workers->GetTable().workers[size_t(n)].load();
                ASSERT_TRUE(WaitFor([&] { return each.state.load() == AI::CSearchContext::STATE_IDLE && !each.restart; }));
            }
            AI::CSearchContext* worker = workers->FindIdleWorker();
            ASSERT_NE(worker, nullptr);
            VOR::CTeam& team = *duel.GetActiveTeam();
            VOR::CAIDecision pass;
            pass.Reset(team.GetActivePlayer(), &duel, VOR::CAIDecision::PASS, VOR::CAIDecision::STATE_NEW);
            AI::CAISharedWork& shared = *workers->GetSharedWork();

            shared.newWorkRequest = true;
            // Posted by ids: the worker takes the search up on its own thread, in its own copy.
            workers->PostHandOut(*worker, team, pass, false, -1, nullptr);
            EXPECT_EQ(workers->FindIdleWorker() == worker, false) << "a worker with a hand-out waiting is not idle";
            ASSERT_TRUE(WaitFor([&] { return !worker->handOutPending.load(); }));
            EXPECT_EQ(worker->searchingTeam.load()->GetDuel(), worker->duelCopy.get());
            for (int32_t i = 0; i < 20; ++i) workers->IsSingleThreadedRun() ? workers->RunPass() : Sleep(1);
            EXPECT_EQ(worker->state.load(), AI::CSearchContext::STATE_ROOT_RUN) << "held by the new-work request";
            EXPECT_EQ(worker->progress.nodes, 0);
            shared.newWorkRequest = false;

            ASSERT_TRUE(WaitFor([&] { return worker->state.load() == AI::CSearchContext::STATE_FINISHED; }));
            EXPECT_GT(worker->progress.nodes, 0);
            const int64_t nodes = worker->progress.nodes;
            ASSERT_EQ(worker->results.Size(), 1u);
            const VOR::CAIDecision& result = worker->results[0];
            EXPECT_EQ(result.kind, VOR::CAIDecision::PASS);
            EXPECT_EQ(result.duel, worker->duelCopy.get());
            EXPECT_GE(result.searchState, VOR::CAIDecision::STATE_EVALUATED);
            EXPECT_EQ(ai->claimMask.load(), 0u);

            // Dropping the finished search sends the worker back to idle for the next one; on its
            // own thread it raises the wake signal as it goes idle, for the scheduler waits on it
            // to hand the next search out (without, it saw the idle worker only at its time-out).
            worker->endOfDecision = true;
            if (!workers->IsSingleThreadedRun()) {
                AI::CAIWorkerTable& table = workers->GetTable();
                const uint64_t asked = table.WakeGeneration() + 1;
                table.Wake();
                const uint64_t next = table.WaitForWake(asked, std::chrono::seconds(2));
                EXPECT_NE(next, asked) << "the worker went idle without a wake";
            }
            EXPECT_TRUE(WaitFor([&] { return worker->state.load() == AI::CSearchContext::STATE_IDLE; }));

            // A hand-out that finds the worker restarting is dropped: the worker searches nothing
            // and the scheduler takes the decision back. (Alone, the worker's pass comes only
            // when the test runs it, so the restart is still pending at the pick-up.)
            if (!workers->IsSingleThreadedRun()) return;
            shared.newWorkRequest = true;
            workers->RequestWorkersRestart();
            workers->PostHandOut(*worker, team, pass, false, -1, nullptr);
            ASSERT_TRUE(WaitFor([&] { return !worker->handOutPending.load(); }));
            ASSERT_TRUE(WaitFor([&] { return worker->state.load() == AI::CSearchContext::STATE_IDLE && !worker->restart; }));
            EXPECT_EQ(worker->progress.nodes, nodes) << "nothing searched";
            shared.newWorkRequest = false;
        });
        ASSERT_TRUE(workers->StopAllWorkers());
        workers.reset();
    }
}

} // namespace

// A copy plays at its main duel's difficulty, not its set-up's: at the lowest one a computer
// player of the copy looks at casting only in its own main phase, so every card in the hand of
// the team not on turn is passed over, while a higher difficulty leaves such cards to the cards'
// own timing windows (a permanent's include the other team's first main phase).
TEST_F(WorkersTest, ACopyTakesTheMainDuelsDifficultyAndItsTimingRule)
{
    // Computer seats that decide nothing: the game holds in the first main phase.
    struct IdleComputers : VOR::CHeadlessComputerOpponent {
        bool Available() const override { return true; }
        bool CreateContext(VOR::CDuel&) override { return true; }
    } idle;
    bool done = false;
    int64_t frame = 0;
    VOR::HeadlessGameOptions options;
    options.seed = 5;
    options.maxFrames = 200;
    options.computer = &idle;
    options.onStarted = [&](VOR::CDuel& duel) { Start(duel, 2, true); };
    options.onFrame = [&](VOR::CDuel& duel) {
        if (done || ++frame < 20 || duel.IsBusy(true, true) || HasFatalFailure()) return;
        ASSERT_EQ(duel.GetTurnStructure().GetStep(), VOR::STEP_MAIN_1);
        done = true;
        // The team not on turn may have a difficulty of its own (a tournament's): the copy takes
        // it too, and the timing rule follows the team's difficulty rather than the duel's.
        int32_t offTurn = -1;
        for (int32_t team = 0; team < duel.GetTeamCount(); ++team)
            if (duel.GetTeamAt(team) != duel.GetActiveTeam()) offTurn = team;
        ASSERT_GE(offTurn, 0);
        struct Case {
            int32_t difficulty;
            int32_t offTurnTeams; // -1: the duel's
            bool everyOffTurnCardPruned;
        } cases[] = {{0, -1, true}, {2, -1, false}, {0, -1, true}, {2, 0, true}, {0, 2, false}, {0, -1, true}};
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.difficulty) + " " + std::to_string(c.offTurnTeams));
            duel.SetAIDifficulty(c.difficulty);
            duel.SetTeamDifficulty(offTurn, c.offTurnTeams);
            ASSERT_TRUE(PublishAndClaim());
            VOR::CDuel& copy = *workers->GetTable().workers[0].load()->duelCopy;
            EXPECT_EQ(copy.GetDifficulty(), c.difficulty);
            EXPECT_EQ(copy.GetDifficultyRow(), duel.GetDifficultyRow());
            EXPECT_EQ(copy.GetTeamDifficulty(offTurn), c.offTurnTeams);
            int32_t looked = 0;
            int32_t pruned = 0;
            for (VOR::CPlayer* player : copy.GetPlayers()) {
                if (player->GetTeam() == copy.GetActiveTeam()) continue;
                for (VOR::CObject* object : player->GetHand()) {
                    ++looked;
                    if (object->CheckPlayable(player, nullptr, false, false, false, nullptr, false) ==
                        VOR::AVAILABILITY_COMPUTER_PRUNED)
                        ++pruned;
                }
            }
            ASSERT_GT(looked, 0);
            EXPECT_EQ(pruned == looked, c.everyOffTurnCardPruned) << pruned << " of " << looked;
        }
    };
    const VOR::HeadlessGameResult result = game->Run(options);
    ASSERT_TRUE(result.error.empty()) << result.error;
    EXPECT_TRUE(done);
    ASSERT_TRUE(workers->StopAllWorkers());
    workers.reset();
}
