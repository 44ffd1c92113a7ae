// The level search: the query alternatives (caps, reuse, every combination once, the best value
// per answering team), minimax backing up scores (a line a one-ply choice would miss, a level's
// last line counted with the lines before it), and the phase driver run on a duel copy to its
// end, the same on every run and with a deeper level's attack search run in slices.
#include "ai/SearchLevel.h"

#include "ai/AIPersonality.h"
#include "ai/AIPersonalityManager.h"
#include "ai/SearchContext.h"
#include "ai/SharedWork.h"
#include "ai/WorkSnapshot.h"
#include "ai/WorkerTable.h"
#include "ai/Workers.h"

#include "rules/cards/CardSpec.h"
#include "rules/cards/DataLoader.h"
#include "rules/duel/Ability.h"
#include "rules/duel/DataChest.h"
#include "rules/duel/DuelFixture.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/QueryPool.h"
#include "rules/duel/ScriptSystem.h"
#include "rules/duel/StateBasedActions.h"
#include "rules/duel/Team.h"
#include "rules/duel/TurnStructure.h"
#include "rules/duel/ZoneContainers.h"
#include "tests/ai/SearchCopyFixture.h"
#include "tests/ai/SearchCopySetup.h"
#include "tests/rules/duel/BoardBuilder.h"
#include "tests/rules/duel/TestCard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>

namespace {

using namespace VOR;

QuestionReference question(int32_t object, int32_t data = 0)
{
    QuestionReference q = {};
    q[1] = object;
    q[4] = data;
    return q;
}

TEST(QueryAlternativesTest, CapsQueriesAndCombinationsAndReusesAnEqualQuery)
{
    AI::CQueryAlternatives list;
    AI::QueryAlternative* first = list.Add(question(1), 0, 3, 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(list.Add(question(1), 0, 3, 1), first) << "the same query met again reuses its entry";
    EXPECT_EQ(list.Add(question(2), 0, 200, 1), nullptr) << "3 x 200 answer combinations are more than 510";
    EXPECT_NE(list.Add(question(2), 0, 170, 1), nullptr) << "3 x 170 = 510 is allowed";
    EXPECT_NE(list.Add(question(3), 2, 1, 1), nullptr) << "a message box of the same player is another query";
    EXPECT_EQ(list.Add(question(4), 0, 1, 1), nullptr) << "a fourth query gets no alternatives";
    EXPECT_EQ(list.Size(), 3u);
}

TEST(QueryAlternativesTest, EveryCombinationOfTwoQueriesIsTriedOnce)
{
    AI::CQueryAlternatives list;
    std::set<std::pair<int32_t, int32_t>> seen;
    int runs = 0;
    for (bool more = true; more && runs < 50; ++runs) {
        AI::QueryAlternative* a = list.Add(question(1), 0, 2, 1);
        list.Answered(*a);
        const int32_t first = a->choiceIndex;
        AI::QueryAlternative* b = list.Add(question(2), 0, 3, 1);
        list.Answered(*b);
        EXPECT_TRUE(seen.insert({first, b->choiceIndex}).second) << "combination " << first << "," << b->choiceIndex;
        more = list.EndRun();
        list.DropDone();
    }
    EXPECT_EQ(runs, 6);
    EXPECT_EQ(seen.size(), 6u);
}

TEST(QueryAlternativesTest, TheBestValueIsTheAnsweringTeamsBest)
{
    struct Case {
        const char* name;
        int32_t answeringTeam;
        float firstValue, secondValue, best;
    };
    // The searching team is team 1 and the values are its scores: its own answers keep the
    // best for it, another team's answers the worst for it.
    const Case cases[] = {
        {"own query: a larger value is taken after the first", 1, 5.0f, 8.0f, 8.0f},
        {"own query: a smaller one is not", 1, 5.0f, 3.0f, 5.0f},
        {"another team's query: the smaller value is taken", 2, 5.0f, 3.0f, 3.0f},
        {"another team's query: a larger one is not", 2, 5.0f, 8.0f, 5.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AI::CQueryAlternatives list;
        AI::QueryAlternative* entry = list.Add(question(9), 0, 2, c.answeringTeam);
        list.Answered(*entry);
        EXPECT_FALSE(list.PropagateBest(1, c.firstValue, -1)) << "an entry with answers left stops the walk";
        EXPECT_TRUE(list.EndRun()) << "the second answer is still to be tried";
        list.Answered(*entry);
        list.PropagateBest(1, c.secondValue, -1);
        EXPECT_EQ(entry->bestValue, c.best);
        ASSERT_EQ(entry->bestLine.size(), 1u);
        EXPECT_EQ(entry->bestLine[0].question, question(9));
    }
}

TEST(QueryAlternativesTest, AnswersGoIntoTheDecisionsChoiceEntries)
{
    AI::CQueryAlternatives list;
    AI::QueryAlternative* entry = list.Add(question(5), 0, 4, 1);
    list.Answered(*entry);
    entry->decision.chosen = {2};
    CAIDecision decision;
    decision.choices.push_back({question(5), {0}});
    decision.choices.push_back({question(6), {1}});
    AI::TakeQueryAnswers(decision, list);
    ASSERT_EQ(decision.choices.size(), 2u) << "the entry for the same query is replaced";
    EXPECT_EQ(decision.choices[0].answer, std::vector<int32_t>{2});
    AI::MergeChoiceEntries(decision, {{question(7), {3}}});
    EXPECT_EQ(decision.choices.size(), 3u) << "an entry for a new query is appended";
}

using ai_test::StartAsComputers;

class SearchDriverTest : public ai_test::SearchCopyFixture {
protected:
    CAIDecision Pass(CPlayer* player)
    {
        CAIDecision decision;
        decision.Reset(player, copy, CAIDecision::PASS, CAIDecision::STATE_NEW);
        return decision;
    }
    // A level whose current candidate is a play of the player (a decision that backs up by team).
    void Decides(AI::CSearchLevel& level, CPlayer* player)
    {
        level.content.SetDefault(*copy, player);
        level.content.list[0].kind = CAIDecision::PLAY_CARD;
        level.scoreSet = false;
    }
};

TEST_F(SearchDriverTest, MinimaxKeepsTheBestForTheDecidingTeam)
{
    AI::AssignSearch(*context, *ash->GetTeam(), nullptr, false);
    AI::CSearchLevel& level = context->levels[1];
    struct Case {
        const char* name;
        bool ours;
        float values[3];
        float kept;
    };
    const Case cases[] = {
        {"the searching team keeps the largest", true, {2.0f, 7.0f, 4.0f}, 7.0f},
        {"another team keeps the smallest", false, {2.0f, -7.0f, 4.0f}, -7.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Decides(level, c.ours ? ash : brine);
        AI::BackUpScore(*context, level, c.values[0]);
        EXPECT_EQ(level.score, c.values[0]) << "the first value always sets the score";
        AI::BackUpScore(*context, level, c.values[1]);
        AI::BackUpScore(*context, level, c.values[2]);
        EXPECT_EQ(level.score, c.kept);
    }
    level.content.SetDefault(*copy, brine); // a pass without an acting player
    level.scoreSet = false;
    AI::BackUpScore(*context, level, 5.0f);
    AI::BackUpScore(*context, level, 1.0f);
    EXPECT_EQ(level.score, 1.0f) << "a pass level simply takes the latest value";
}

// Two moves of ours, each answered by two replies of the opponent. A one-ply choice takes the
// move with the best immediate score; minimax takes the one whose worst reply is best.
TEST_F(SearchDriverTest, MinimaxPrefersTheLineAOnePlyChoiceWouldMiss)
{
    struct Move {
        float immediate;
        float replies[2];
    };
    const Move moves[] = {{9.0f, {10.0f, -20.0f}}, {3.0f, {4.0f, 2.0f}}};
    AI::AssignSearch(*context, *ash->GetTeam(), nullptr, false);
    AI::CSearchLevel& ours = context->levels[0];
    AI::CSearchLevel& theirs = context->levels[1];
    Decides(ours, ash);
    int bestOnePly = -1, bestMinimax = -1;
    float onePly = -1e9f, kept = -1e9f;
    for (int m = 0; m < 2; ++m) {
        Decides(theirs, brine);
        for (float reply : moves[m].replies) AI::BackUpScore(*context, theirs, reply);
        AI::BackUpScore(*context, ours, theirs.score);
        if (ours.score > kept) {
            kept = ours.score;
            bestMinimax = m;
        }
        if (moves[m].immediate > onePly) {
            onePly = moves[m].immediate;
            bestOnePly = m;
        }
    }
    EXPECT_EQ(bestOnePly, 0);
    EXPECT_EQ(bestMinimax, 1) << "the first move loses 20 to the opponent's best reply";
    EXPECT_EQ(ours.score, 2.0f);
}

TEST_F(SearchDriverTest, APassIsSearchedToTheEndOfThePhaseTheSameWayOnEveryRun)
{
    const CAIDecision pass = Pass(ash);
    std::vector<std::pair<size_t, float>> runs;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        AI::AssignSearch(*context, *ash->GetTeam(), &pass, false);
        ASSERT_TRUE(AI::RunSearchToEnd(*context, host, 20000)) << "state " << context->state.load();
        ASSERT_FALSE(context->results.Empty());
        const CAIDecision& result = context->results[0];
        EXPECT_EQ(result.kind, CAIDecision::PASS);
        EXPECT_GE(result.searchState, CAIDecision::STATE_EVALUATED);
        EXPECT_EQ(result.duel, copy);
        runs.emplace_back(context->results.Size(), result.score);
    }
    EXPECT_EQ(runs[0], runs[1]) << "the same position and clock give the same result";
    EXPECT_GT(context->progress.nodes, 0);
    EXPECT_EQ(context->targetStep, STEP_DECLARE_ATTACKERS) << "a search from the first main step ends at the attack";
}

// A host whose levels in a combat declaration run the combat searches on the work clock, an
// attack search in slices of the given size (0: whole).
class CombatSearchHost : public ai_test::SearchHost {
public:
    bool GetCombatScoring(CDuel&, AI::CombatScoring& scoring, AI::SearchClock& clock) const override
    {
        scoring.winGame = 100.0f;
        scoring.loseGame = -100.0f;
        scoring.lifeScore = [](int32_t life, bool) { return static_cast<float>(life); };
        scoring.creatureScore = [](const CObject& creature) {
            return 2.0f * static_cast<float>(creature.GetCharacteristics().GetPower() + creature.GetCharacteristics().GetToughness());
        };
        clock = AI::SearchClock{};
        clock.window = window;
        clock.UseWorkClock(AI::WORK_CLOCK_STEP);
        return true;
    }
    int64_t CombatSlice() const override { return slice; }
    float window = 1.0f;
    int64_t slice = 0;
};

// A deeper search from the first main step opens a level in the attack declaration whose attack
// search runs in slices over several dispatches when the host bounds it: the search ends with
// the same results, nodes and work as with the attack search run whole, with a window the attack
// search ends within and one that ends it early.
TEST_F(SearchDriverTest, ADeeperLevelsAttackSearchInSlicesEndsAsTheWholeOne)
{
    duel_test::BoardBuilder board(*copy);
    std::string text;
    for (int i = 0; i < 5; ++i)
        text += "battlefield ash a" + std::to_string(i) + " types=creature power=" + std::to_string(1 + (i * 3) % 4) +
                " toughness=" + std::to_string(1 + (i * 2) % 5) + " ready\n";
    for (int i = 0; i < 3; ++i)
        text += "battlefield brine b" + std::to_string(i) + " types=creature power=" + std::to_string(1 + i) + " toughness=" +
                std::to_string(3 - i) + "\n";
    ASSERT_TRUE(board.Build(text));
    for (CObject* object : *copy->GetDuelZone(ZONE_BATTLEFIELD))
        for (CPlayer* player : {ash, brine}) object->SetRevealedTo(player->GetTeam(), true, true);
    struct Run {
        std::vector<std::string> results;
        int64_t nodes = 0;
        int64_t work = 0;
        int32_t pendingDispatches = 0;
    };
    CombatSearchHost combat;
    combat.start = copy->GetUndoBuffer().GetRecordCount();
    auto search = [&](float window, int64_t slice) {
        combat.window = window;
        combat.slice = slice;
        table.horizonSet = false;
        context->progress.nodes = 0;
        context->progress.work = 0;
        const CAIDecision pass = Pass(ash);
        // To the neighbour's end of turn, as the scheduler searches an attacking team.
        AI::AssignSearch(*context, *ash->GetTeam(), &pass, true, STEP_END_OF_TURN, brine->GetTeam());
        Run run;
        for (int32_t i = 0; i < 200000 && context->state.load() < AI::CSearchContext::STATE_FINISHED; ++i) {
            AI::DispatchSearch(*context, combat);
            run.pendingDispatches += context->progress.combatPending ? 1 : 0;
        }
        EXPECT_EQ(context->state.load(), AI::CSearchContext::STATE_FINISHED);
        for (const CAIDecision& result : context->results.GetDecisions())
            run.results.push_back(std::to_string(result.kind) + " " + std::to_string(result.score) + " " + std::to_string(result.searchState));
        run.nodes = context->progress.nodes;
        run.work = context->progress.work;
        return run;
    };
    for (const float window : {1.0f, 0.002f}) {
        SCOPED_TRACE(window);
        const Run whole = search(window, 0);
        ASSERT_FALSE(whole.results.empty());
        EXPECT_EQ(whole.pendingDispatches, 0);
        for (const int64_t slice : {1, 25}) {
            SCOPED_TRACE(slice);
            const Run sliced = search(window, slice);
            EXPECT_EQ(sliced.results, whole.results);
            EXPECT_EQ(sliced.nodes, whole.nodes);
            EXPECT_EQ(sliced.work, whole.work);
            EXPECT_GE(sliced.pendingDispatches, 2) << "the attack search went on over dispatches";
        }
    }
}

// A line that ends the game is scored when it ends: the copy of a finished game stays busy with
// its ending, and a line waiting for it to go idle spent thousands of copy updates - more than a
// decision's think time, so the team was left without a result.
TEST_F(SearchDriverTest, ALineThatDecidesTheGameIsScoredAtOnce)
{
    // The lethal blow's other casualties are still queued to leave when the game ends.
    ASSERT_TRUE(brine->GetTeam()->LoseGame());
    ASSERT_NE(ash->GetLibraryNth(0), nullptr);
    copy->GetStateBasedActions().QueueZoneChange(ash->GetLibraryNth(0), ZONE_GRAVEYARD, ash, 0, 0);
    host.start = copy->GetUndoBuffer().GetRecordCount();
    const CAIDecision pass = Pass(ash);
    AI::AssignSearch(*context, *ash->GetTeam(), &pass, false);
    ASSERT_TRUE(AI::RunSearchToEnd(*context, host, 50)) << "state " << context->state.load() << ", "
                                                        << context->progress.steps << " copy updates";
    ASSERT_FALSE(context->results.Empty());
    EXPECT_GE(context->results[0].searchState, CAIDecision::STATE_EVALUATED);
}

// A level's candidates are tried one after another while their lines end the game (or go
// deeper and are popped back into it); a line that ends undecided at the level itself is the
// level's last. Its worth counts with the lines before it: an opponent's level whose first
// candidate (say, no blocks) lost the game for the opponent takes the smaller worth of the line
// that saves it, and a level of ours whose first candidate lost keeps the larger worth of the
// line that holds. Backed up without it, the level kept the earlier lines' worth alone, so a
// chump block or a saving block counted as the lost game.
TEST_F(SearchDriverTest, ALevelsLastLineCountsWithTheLinesBeforeIt)
{
    const float decidedWorth = 1000.0f;
    struct Case {
        const char* name;
        bool ours;
        float decided;
        bool lineKept;
    };
    const Case cases[] = {
        {"the other team's level: its decided line won the game for us", false, decidedWorth, true},
        {"our level: its decided line lost the game", true, -decidedWorth, true},
        {"our level: its decided line won the game", true, decidedWorth, false},
        {"the other team's level: its decided line lost the game for us", false, -decidedWorth, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The searched phase ends here, so the line's position is settled when the step looks.
        const CAIDecision pass = Pass(ash);
        AI::AssignSearch(*context, *ash->GetTeam(), &pass, true, copy->GetTurnStructure().GetStep(), ash->GetTeam());
        host.start = copy->GetUndoBuffer().GetRecordCount();
        context->currentLevel = 0;
        AI::StartLevel(*context, host, context->levels[0], &pass, false, true);
        context->currentLevel = 1;
        AI::CSearchLevel& level = context->levels[1];
        AI::StartLevel(*context, host, level, nullptr, true, true);
        Decides(level, c.ours ? ash : brine);
        level.content.list.Append(level.content.list[0]);
        ASSERT_TRUE(level.content.Advance()) << "the second candidate is the one being scored";
        level.score = c.decided;
        level.scoreSet = true;
        context->state = AI::CSearchContext::STATE_DEEP_STEP;
        AI::StepPhase(*context, host, 1);
        ASSERT_EQ(context->state.load(), AI::CSearchContext::STATE_FINISHED);
        ASSERT_EQ(context->results.Size(), 1u);
        const float line = copy->EvaluatePosition(ash, host.GetWeights());
        EXPECT_LT(std::fabs(line), 100.0f) << "the line's own worth is far from the decided one";
        EXPECT_EQ(context->results[0].secondScore, c.lineKept ? line : c.decided) << "the deciding team's best of both lines";
        EXPECT_EQ(context->results[0].searchState, CAIDecision::STATE_SETTLED);
    }
}

// A free-for-all goes on when one of its players is out: a position is decided only once a team
// has won, the searching team is out or one team is left. Scoring every line of the players left
// at once, halfway through a cast, left the copy with its question open and the search with no
// result for the rest of the game.
class FreeForAllSearchTest : public duel_test::DuelFixture {};

TEST_F(FreeForAllSearchTest, APositionWithOnePlayerOutIsNotDecided)
{
    CDuelConfig setup;
    setup.Clear();
    setup.gameType = GAME_TYPE_FREE_FOR_ALL;
    setup.teamCount = 4;
    const wchar_t* const names[] = {L"Ash", L"Brine", L"Cinder", L"Tide"};
    const wchar_t* const decks[] = {L"BRANNOC_EMBERGROVE", L"BRANNOC_DUSKTIDE", L"BRANNOC_EMBERGROVE", L"BRANNOC_DUSKTIDE"};
    for (size_t team = 0; team < 4; ++team) {
        setup.teamSizes[team] = 1;
        setup.teams[team].slots[0].name = names[team];
        setup.teams[team].slots[0].kind = PLAYER_KIND_LOCAL_HUMAN;
        setup.teams[team].slots[0].deckName = decks[team];
    }
    setup.teams[0].turnFlag = 1;
    AI::CSearchContext context;
    AI::CAIWorkerTable table;
    context.table = &table;
    std::string error;
    context.duelCopy = CDuel::Create(setup, services, error, &context);
    ASSERT_NE(context.duelCopy, nullptr) << error;
    CDuel& copy = *context.duelCopy;
    copy.SetRunning(true);
    for (CPlayer* player : copy.GetPlayers()) {
        player->SetKind(PLAYER_KIND_COMPUTER);
        player->GetTeam()->RecomputePlayerKinds();
    }
    CPlayer* ash = copy.GetSeat(0);
    ASSERT_NE(ash, nullptr);
    copy.GetTurnStructure().Reset(ash->GetTeam());
    copy.GetTurnStructure().EnterStep(STEP_MAIN_1);
    ai_test::SearchHost host;
    CAIDecision pass;
    pass.Reset(ash, &copy, CAIDecision::PASS, CAIDecision::STATE_NEW);
    AI::AssignSearch(context, *ash->GetTeam(), &pass, false);
    ASSERT_NE(AI::ClassifyPosition(context, host, 0), 0) << "four players in the game: it goes on";
    ASSERT_TRUE(copy.GetSeat(2)->GetTeam()->LoseGame());
    EXPECT_NE(AI::ClassifyPosition(context, host, 0), 0) << "three players left: it goes on";
    // The playouts end where the level search does.
    EXPECT_FALSE(AI::IsGameDecided(copy, ash->GetTeam())) << "three players left";
    EXPECT_TRUE(AI::IsGameDecided(copy, copy.GetSeat(2)->GetTeam())) << "the searching team is out";
    ASSERT_TRUE(copy.GetSeat(1)->GetTeam()->LoseGame());
    ASSERT_TRUE(copy.GetSeat(3)->GetTeam()->LoseGame());
    EXPECT_EQ(AI::ClassifyPosition(context, host, 0), 0) << "Ash alone is left: the game is decided";
    EXPECT_TRUE(AI::IsGameDecided(copy, ash->GetTeam()));
}

TEST_F(SearchDriverTest, AFinishedSearchHandsItsResultsToTheSchedulerOnce)
{
    const CAIDecision pass = Pass(ash);
    AI::AssignSearch(*context, *ash->GetTeam(), &pass, false);
    AI::CFinishedWorkers workers;
    EXPECT_EQ(workers.FinishedResults(context.get()), nullptr) << "a search still running has nothing to hand over";
    ASSERT_TRUE(AI::RunSearchToEnd(*context, host, 20000));
    AI::CDecisionList list;
    CAIDecision handed = pass;
    handed.searchState = 2;
    handed.assignedWorker = context.get();
    list.Append(handed);
    EXPECT_TRUE(list.CollectWorkerResults(workers, *copy));
    ASSERT_EQ(list.Size(), 1u);
    EXPECT_EQ(list[0].searchState, CAIDecision::STATE_EVALUATED);
    EXPECT_EQ(list[0].assignedWorker, nullptr);
    EXPECT_EQ(workers.FinishedResults(context.get()), nullptr) << "collected once";
}

TEST_F(SearchDriverTest, DeepSearchStopsInTheBeginningPhaseAndRecordsTheHorizon)
{
    AI::AssignSearch(*context, *ash->GetTeam(), nullptr, true);
    copy->GetTurnStructure().EnterStep(STEP_UPKEEP);
    int32_t code = 0;
    EXPECT_TRUE(AI::DecideDeeperSearch(*context, host, code));
    EXPECT_EQ(code, 8);
    EXPECT_FALSE(table.horizonSet);
    AI::RecordHorizon(table, *copy);
    EXPECT_TRUE(table.horizonSet);
    EXPECT_EQ(table.horizonStep, STEP_UPKEEP);
    EXPECT_TRUE(AI::IsPastHorizon(*copy, table, host)) << "a line at the horizon's own step outside combat has reached it";
    copy->GetTurnStructure().EnterStep(STEP_DRAW);
    EXPECT_TRUE(AI::IsPastHorizon(*copy, table, host));
}

} // namespace

namespace {

// A duel copy whose card scripts run (its own script state), on a crafted board.
class ScriptedSearchTest : public duel_test::DuelFixture {
protected:
    void SetUp() override
    {
        DuelFixture::SetUp();
        services.computer = &opponent;
        CScriptSystem::InstallScriptHooks();
        scripts = std::make_unique<CScriptSystem>(2);
        scripts->RegisterRulesClasses();
        ASSERT_EQ(scripts->RunFileInAllStates("#DATA:Functions\\BRANNOC_CORE.LUA"), 0);
        context = std::make_unique<AI::CSearchContext>();
        context->table = &table;
        opponent.context = context.get();
        std::string error;
        context->duelCopy = CDuel::Create(duel_test::TwoPlayerConfig(), services, error, context.get());
        ASSERT_NE(context->duelCopy, nullptr) << error;
        copy = context->duelCopy.get();
        ASSERT_TRUE(ai_test::GiveScriptState(*copy, *scripts));
        StartAsComputers(*copy, ash, brine);
        ai_test::AnswerBySearch(*copy, *context);
        board = std::make_unique<duel_test::BoardBuilder>(*copy);
    }
    void TearDown() override
    {
        board.reset();
        context.reset();
        scripts.reset();
        DuelFixture::TearDown();
    }
    // The board is seen by both teams; the search starts from here.
    void Ready()
    {
        for (CObject* object : *copy->GetDuelZone(ZONE_BATTLEFIELD))
            for (CPlayer* player : {ash, brine}) object->SetRevealedTo(player->GetTeam(), true, true);
        for (CObject* card : ash->GetHand()) card->SetRevealedTo(ash->GetTeam(), true, true);
        host.start = copy->GetUndoBuffer().GetRecordCount();
    }
    CAIDecision Play(CObject* card)
    {
        CAIDecision decision;
        decision.Reset(ash, copy, CAIDecision::PLAY_CARD, CAIDecision::STATE_NEW);
        decision.object = card;
        return decision;
    }

    ai_test::SearchRowOpponent opponent;
    std::unique_ptr<CScriptSystem> scripts;
    ai_test::SearchHost host{true};
    AI::CAIWorkerTable table;
    std::unique_ptr<AI::CSearchContext> context;
    std::unique_ptr<duel_test::BoardBuilder> board;
    CDuel* copy = nullptr;
    CPlayer* ash = nullptr;
    CPlayer* brine = nullptr;
};

TEST_F(ScriptedSearchTest, QueryAlternativesChooseTheBestTargetOfABurnSpell)
{
    ASSERT_TRUE(board->Build(R"(
        battlefield ash   m1    card=MOUNTAIN
        battlefield ash   ours  card=THORNBACK_BOAR
        battlefield brine theirs card=GATEWATCH_SENTRY
        hand        ash   bolt  card=FLICKER_OF_CINDERS
    )"));
    Ready();
    const CAIDecision play = Play(board->Get("bolt"));
    AI::AssignSearch(*context, *ash->GetTeam(), &play, false);
    ASSERT_TRUE(AI::RunSearchToEnd(*context, host, 200000)) << "state " << context->state.load();
    AI::CDecisionList& results = context->results;
    ASSERT_GE(results.Size(), 2u) << "every target was tried";
    results.Sort(false, 0.0f);
    const CAIDecision& best = results[0];
    ASSERT_EQ(best.kind, CAIDecision::PLAY_CARD);
    ASSERT_FALSE(best.choices.empty()) << "the best result carries the target it was scored with";
    // Carry the best decision out from the start as the main duel would: its choice entries
    // answer the target queries.
    copy->UndoToPosition(host.start);
    copy->GetQueryPool().SetServices(QueryServices());
    CAIDecision again = best;
    again.duel = copy;
    EXPECT_TRUE(again.Execute());
    for (int i = 0; i < 400 && board->Get("theirs")->GetZone() == ZONE_BATTLEFIELD; ++i) {
        copy->Update();
        copy->GetTurnStructure().PassPriority();
    }
    EXPECT_NE(board->Get("theirs")->GetZone(), ZONE_BATTLEFIELD) << "the bolt went to the opponent's creature";
    EXPECT_EQ(board->Get("ours")->GetZone(), ZONE_BATTLEFIELD);
}

// Four mountains pay X up to 3 for the X burn spell. The number box is tried from the largest
// amount down, each answer carried in the result's choice entry; the best line pays the most and
// kills the creature whose toughness only X = 3 reaches.
TEST_F(ScriptedSearchTest, AnXSpellIsSearchedWithItsLargestAmountsAndPaysTheMostWorthPaying)
{
    ASSERT_TRUE(board->Build(R"(
        battlefield ash   m1     card=MOUNTAIN
        battlefield ash   m2     card=MOUNTAIN
        battlefield ash   m3     card=MOUNTAIN
        battlefield ash   m4     card=MOUNTAIN
        battlefield brine boar   card=THORNBACK_BOAR
        hand        ash   pyre   card=KINDLE_THE_PYRE
    )"));
    Ready();
    const CAIDecision play = Play(board->Get("pyre"));
    AI::AssignSearch(*context, *ash->GetTeam(), &play, false);
    ASSERT_TRUE(AI::RunSearchToEnd(*context, host, 400000)) << "state " << context->state.load();
    AI::CDecisionList& results = context->results;
    auto amountOf = [](const CAIDecision& decision) {
        for (const VOR::ChoiceEntry& entry : decision.choices)
            if (entry.question[VOR::QUESTION_KIND] == 2 && entry.answer.size() == 1) return entry.answer.front();
        return -1;
    };
    std::vector<int32_t> amounts;
    for (const CAIDecision& result : results.GetDecisions()) amounts.push_back(amountOf(result));
    EXPECT_NE(std::find(amounts.begin(), amounts.end(), 3), amounts.end());
    EXPECT_NE(std::find(amounts.begin(), amounts.end(), 1), amounts.end());
    EXPECT_EQ(std::find(amounts.begin(), amounts.end(), 0), amounts.end()) << "paying nothing is the pass's line";
    results.Sort(false, 0.0f);
    EXPECT_EQ(amountOf(results[0]), 3);
}

TEST(AmountAlternativesTest, LargestAmountsFirstAndNeverNothing)
{
    const struct {
        int32_t most;
        int32_t alternative;
        int32_t count;
        int32_t amount;
    } cases[] = {
        {0, 1, 1, 0},
        {1, 1, 1, 1},
        {3, 1, 3, 3},
        {3, 3, 3, 1},
        {3, 9, 3, 1},
        {9, 1, AI::MAX_AMOUNT_ALTERNATIVES, 9},
        {9, 4, AI::MAX_AMOUNT_ALTERNATIVES, 6},
        {9, 0, AI::MAX_AMOUNT_ALTERNATIVES, 9},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AI::CountAmountAlternatives(c.most), c.count) << c.most;
        EXPECT_EQ(AI::AmountOfAlternative(c.most, c.alternative), c.amount) << c.most << " " << c.alternative;
    }
}

// Ash can cast a creature with its two lands and holds two dearer creature cards; Brine has a
// creature out. Searched from the first main step to the attack with the shipped persona and the
// lowest difficulty row's multipliers, the cast line ends with the creature on the battlefield and
// ranks before passing.
TEST_F(ScriptedSearchTest, CastingACreatureWithTheLandsOutranksPassing)
{
    AIPersonality persona;
    ASSERT_TRUE(persona.Read(AIPersonalityManager::DEFAULT_FILE));
    host.weights = persona;
    opponent.lifeMultiplier = 0.8f;
    opponent.handMultiplier = 0.6f;
    ASSERT_TRUE(board->Build(R"(
        battlefield ash   m1     card=MOUNTAIN
        battlefield ash   m2     card=MOUNTAIN
        hand        ash   raider card=CINDERFOOT_RAIDER
        hand        ash   brute  card=RIDGE_BRUTE
        hand        ash   drake  card=SMOKEWING_DRAKE
        battlefield brine sentry card=GATEWATCH_SENTRY
    )"));
    Ready();
    CAIDecision pass;
    pass.Reset(ash, copy, CAIDecision::PASS, CAIDecision::STATE_NEW);
    CAIDecision cast = Play(board->Get("raider"));
    AI::CDecisionList ranked;
    for (const CAIDecision* given : {&pass, &cast}) {
        AI::AssignSearch(*context, *ash->GetTeam(), given, false);
        ASSERT_TRUE(AI::RunSearchToEnd(*context, host, 200000)) << "state " << context->state.load();
        ASSERT_EQ(context->results.Size(), 1u);
        EXPECT_EQ(copy->GetTurnStructure().GetStep(), STEP_DECLARE_ATTACKERS) << "both lines end at the attack";
        EXPECT_TRUE(copy->GetStack().IsEmpty());
        ranked.Append(context->results[0]);
    }
    EXPECT_EQ(board->Get("raider")->GetZone(), ZONE_BATTLEFIELD) << "the cast line's spell resolved before it was scored";
    EXPECT_GT(ranked[1].score, ranked[0].score) << "cast " << ranked[1].score << ", pass " << ranked[0].score;
    ranked.Sort(false, 0.9f * persona.winScore);
    EXPECT_EQ(ranked[0].kind, CAIDecision::PLAY_CARD);
}

// A deeper search cut at a depth below the row's limit (a round of the scheduler's deeper
// searches) finishes on less work than the uncut one from the same position, and every cut is a
// settled result of the same candidate; the horizon is recorded anew for each search.
TEST_F(ScriptedSearchTest, ADeeperSearchCutAtADepthFinishesOnLessWork)
{
    AIPersonality persona;
    ASSERT_TRUE(persona.Read(AIPersonalityManager::DEFAULT_FILE));
    host.weights = persona;
    host.depthLimit = 3;
    ASSERT_TRUE(board->Build(R"(
        battlefield ash   m1     card=MOUNTAIN
        battlefield ash   m2     card=MOUNTAIN
        battlefield ash   m3     card=MOUNTAIN
        hand        ash   raider card=CINDERFOOT_RAIDER
        hand        ash   brute  card=RIDGE_BRUTE
        hand        ash   drake  card=SMOKEWING_DRAKE
        battlefield brine sentry card=GATEWATCH_SENTRY
    )"));
    Ready();
    CAIDecision pass;
    pass.Reset(ash, copy, CAIDecision::PASS, CAIDecision::STATE_NEW);
    std::vector<int64_t> work;
    for (int32_t cap : {3, 2, 1}) {
        SCOPED_TRACE(cap);
        table.horizonSet = false;
        table.horizonTurn = 0;
        table.horizonStep = 0;
        table.horizonCombatKind = 1;
        const int64_t before = context->progress.work;
        AI::AssignSearch(*context, *ash->GetTeam(), &pass, true, STEP_END_OF_TURN, brine->GetTeam(), false, cap);
        EXPECT_EQ(context->depthCap, cap);
        ASSERT_TRUE(AI::RunSearchToEnd(*context, host, 2000000)) << "state " << context->state.load();
        ASSERT_EQ(context->results.Size(), 1u);
        EXPECT_EQ(context->results[0].kind, CAIDecision::PASS);
        EXPECT_EQ(context->results[0].searchState, CAIDecision::STATE_SETTLED);
        work.push_back(context->progress.work - before);
    }
    EXPECT_GT(work[0], work[1]) << "depth 3 against 2";
    EXPECT_GT(work[1], work[2]) << "depth 2 against 1";
    AI::AssignSearch(*context, *ash->GetTeam(), &pass, false, -1, nullptr, false, 2);
    EXPECT_EQ(context->depthCap, 0) << "a first-level search has no depth to cut";
}

// A deeper search given a further horizon runs its lines uncut past the target's first reach to
// the same step a round of the table later (both players' next turns), on more work, where the
// lower rows' search of a pass ends by Brine's turn; it is neither cut at a depth nor stopped by
// the horizon the nearer searches recorded, and a first-level search takes no further horizon.
TEST_F(ScriptedSearchTest, AFurtherHorizonIsReachedARoundOfTheTableLater)
{
    AIPersonality persona;
    ASSERT_TRUE(persona.Read(AIPersonalityManager::DEFAULT_FILE));
    host.weights = persona;
    host.depthLimit = 3;
    ASSERT_TRUE(board->Build(R"(
        battlefield ash   m1     card=MOUNTAIN
        battlefield ash   m2     card=MOUNTAIN
        battlefield ash   m3     card=MOUNTAIN
        hand        ash   raider card=CINDERFOOT_RAIDER
        library     ash   d1     card=MOUNTAIN
        library     ash   d2     card=MOUNTAIN
        library     ash   d3     card=MOUNTAIN
        battlefield brine sentry card=GATEWATCH_SENTRY
        library     brine e1     card=MOUNTAIN
        library     brine e2     card=MOUNTAIN
        library     brine e3     card=MOUNTAIN
    )"));
    Ready();
    CAIDecision pass;
    pass.Reset(ash, copy, CAIDecision::PASS, CAIDecision::STATE_NEW);
    const int32_t startTurn = copy->GetTurnStructure().GetTurnNumber();
    const int32_t further = AI::FURTHER_HORIZON_CAP + 1;
    struct Case {
        int32_t cap;
        bool nearerRecorded; // a nearer horizon already recorded, as the first round leaves it
        int32_t turnsOn;     // the turn the first scored line records, from the search's (-1: not asked)
    };
    std::vector<int64_t> work;
    std::vector<std::pair<int32_t, int32_t>> recorded; // the horizon each search left: turn, step
    for (const Case& c : {Case{0, false, -1}, Case{further, false, 3}, Case{further, true, -1}}) {
        SCOPED_TRACE(testing::Message() << c.cap << (c.nearerRecorded ? ", nearer horizon recorded" : ""));
        table.horizonSet = c.nearerRecorded;
        table.horizonTurn = c.nearerRecorded ? startTurn + 1 : 0;
        table.horizonStep = c.nearerRecorded ? STEP_END_OF_TURN : 0;
        table.horizonCombatKind = c.nearerRecorded ? 0 : 1;
        const int64_t before = context->progress.work;
        AI::AssignSearch(*context, *ash->GetTeam(), &pass, true, STEP_END_OF_TURN, brine->GetTeam(), false, c.cap);
        EXPECT_EQ(context->depthCap, 0) << "no depth cut";
        ASSERT_TRUE(AI::RunSearchToEnd(*context, host, 20000000)) << "state " << context->state.load();
        ASSERT_EQ(context->results.Size(), 1u);
        EXPECT_EQ(context->results[0].searchState, CAIDecision::STATE_SETTLED);
        if (c.turnsOn >= 0) {
            EXPECT_EQ(table.horizonTurn, startTurn + c.turnsOn);
            EXPECT_EQ(table.horizonStep, STEP_END_OF_TURN);
        }
        work.push_back(context->progress.work - before);
        recorded.emplace_back(table.horizonTurn, table.horizonStep);
        EXPECT_EQ(copy->GetTurnStructure().GetTurnNumber(), startTurn) << "the copy is back at the searched position";
    }
    EXPECT_LT(recorded[0], recorded[1]) << "the lower rows' line ends before the further one";
    EXPECT_LE(recorded[0].first, startTurn + 1);
    EXPECT_EQ(work[2], work[1]) << "the recorded nearer horizon cuts nothing";
    EXPECT_GT(work[1], work[0]) << "the further line plays two more turns";
    AI::AssignSearch(*context, *ash->GetTeam(), &pass, false, -1, nullptr, false, AI::FURTHER_HORIZON_CAP + 1);
    EXPECT_EQ(context->furtherRounds, 0) << "a first-level search has no horizon to move";
}

// The top row scores a line with what the next two attacks threaten: Ash's pass in its first main
// step runs to its attack, where its ready 3/3 meets no blocker (Brine's 2/2 is tapped from its
// own attack), worth a share of Brine's life more than the rows below give the same line (the
// rules' board threat sees the 2/2 block and adds nothing). The earlier top row (depth cuts)
// scores a first-level line as the rows below do.
TEST_F(ScriptedSearchTest, TheTopRowScoresItsLinesWithTheNextAttacks)
{
    AIPersonality persona;
    ASSERT_TRUE(persona.Read(AIPersonalityManager::DEFAULT_FILE));
    host.weights = persona;
    ASSERT_TRUE(board->Build(R"(
        battlefield ash   bear types=creature power=3 toughness=3 ready
        battlefield brine cub  types=creature power=2 toughness=2 ready tapped
    )"));
    Ready();
    CAIDecision pass;
    pass.Reset(ash, copy, CAIDecision::PASS, CAIDecision::STATE_NEW);
    const AI::TopRowRounds before = AI::GetTopRowRounds();
    const auto scoreOf = [&](int32_t row, AI::TopRowRounds rounds) {
        AI::SetTopRowRounds(rounds);
        copy->SetDifficultyRow(row);
        AI::AssignSearch(*context, *ash->GetTeam(), &pass, false);
        EXPECT_TRUE(AI::RunSearchToEnd(*context, host, 200000)) << "state " << context->state.load();
        EXPECT_EQ(context->results.Size(), 1u);
        return context->results.Size() == 1u ? context->results[0].score : 0.0f;
    };
    const float lower = scoreOf(1, AI::TopRowRounds::FURTHER_HORIZON);
    const float share = CDuel::THREAT_SHARE_WEIGHT * 3.0f / 20.0f;
    struct Case {
        int32_t row;
        AI::TopRowRounds rounds;
        float more; // than the row below's score
    };
    for (const Case& c : {Case{2, AI::TopRowRounds::FURTHER_HORIZON, share}, Case{2, AI::TopRowRounds::DEPTH_CUTS, 0.0f},
                          Case{0, AI::TopRowRounds::FURTHER_HORIZON, 0.0f}}) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << (c.rounds == AI::TopRowRounds::DEPTH_CUTS ? ", depth cuts" : ""));
        EXPECT_NEAR(scoreOf(c.row, c.rounds) - lower, c.more, 0.01f);
    }
    AI::SetTopRowRounds(before);
}

// Ash can cast its drain sorcery, which has no other use, with both players at 6 life (Brine has a
// land: an opponent with nothing at all is left out of the evaluation); searched
// as above, the best cast line (Brine to 4, Ash to 8) ranks before holding the card: the
// sorcery's worth in the hand stays below what casting it does, or the search holds it until it
// ends the game.
TEST_F(ScriptedSearchTest, CastingTheDrainSorceryOutranksHoldingIt)
{
    AIPersonality persona;
    ASSERT_TRUE(persona.Read(AIPersonalityManager::DEFAULT_FILE));
    host.weights = persona;
    opponent.lifeMultiplier = 0.8f;
    opponent.handMultiplier = 0.6f;
    ASSERT_TRUE(board->Build(R"(
        battlefield ash   s1      card=SWAMP
        battlefield ash   s2      card=SWAMP
        hand        ash   whisper card=WITHERING_WHISPER
        battlefield brine i1      card=ISLAND
    )"));
    ash->SetLifeTotalDirect(6);
    brine->SetLifeTotalDirect(6);
    Ready();
    CAIDecision pass;
    pass.Reset(ash, copy, CAIDecision::PASS, CAIDecision::STATE_NEW);
    CAIDecision cast = Play(board->Get("whisper"));
    float best[2] = {};
    for (int32_t line = 0; line < 2; ++line) {
        AI::AssignSearch(*context, *ash->GetTeam(), line == 0 ? &pass : &cast, false);
        ASSERT_TRUE(AI::RunSearchToEnd(*context, host, 200000)) << "state " << context->state.load();
        ASSERT_GE(context->results.Size(), 1u);
        EXPECT_TRUE(copy->GetStack().IsEmpty());
        best[line] = context->results[0].score;
        // The cast line keeps one result for each player the drain may target.
        for (size_t n = 1; n < context->results.Size(); ++n) best[line] = std::max(best[line], context->results[n].score);
    }
    EXPECT_EQ(board->Get("whisper")->GetZone(), ZONE_GRAVEYARD) << "the cast line's spell resolved before it was scored";
    EXPECT_GT(best[1], best[0]) << "cast " << best[1] << ", hold " << best[0];
}

// No undo record carries the lands a player played this turn: a copy that searched a land play
// and was put back at the searched position must have its land play again.
TEST_F(ScriptedSearchTest, AFinishedLandSearchLeavesTheLandPlayForTheNextSearch)
{
    ASSERT_TRUE(board->Build("hand ash land card=MOUNTAIN\n"));
    Ready();
    AI::CAIWorkSnapshot snapshot;
    AI::FillSnapshot(snapshot, *copy);
    CObject* land = board->Get("land");
    const auto playable = [&] { return land->CheckPlayable(ash, nullptr, false, false, false, nullptr, false); };
    ASSERT_EQ(playable(), AVAILABILITY_AVAILABLE);
    const CAIDecision play = Play(land);
    AI::AssignSearch(*context, *ash->GetTeam(), &play, false);
    ASSERT_TRUE(AI::RunSearchToEnd(*context, host, 200000)) << "state " << context->state.load();
    EXPECT_EQ(land->GetZone(), ZONE_BATTLEFIELD);
    EXPECT_EQ(ash->GetLandsPlayed(), 1);
    AI::ApplySnapshot(snapshot, *copy);
    EXPECT_EQ(land->GetZone(), ZONE_HAND);
    EXPECT_EQ(ash->GetLandsPlayed(), 0);
    EXPECT_EQ(playable(), AVAILABILITY_AVAILABLE);
}

} // namespace

namespace {

// A burn spell of our own whose target sort definition narrows the computer's search to one
// candidate.
const char* const NARROW_BURN = R"(<?xml version="1.0" encoding="utf-8"?>
<Card_V2>
  <FILENAME text="TEST_NARROW_BURN"/><CARDNAME text="TEST_NARROW_BURN"/><TITLE/><ORRERYID value="9141"/>
  <CASTING_COST cost="{R}"/><TYPE metaname="Instant"/>
  <SPELL_ABILITY>
    <TARGET_DEFINITION id="0"><![CDATA[
      local f = EffectSource():GetFilter()
      f:Clear()
      f:SetFilterType(FILTER_TYPE_OBJECTS)
      f:SetZone(ZONE_BATTLEFIELD)
      f:Add(FE_TYPE, OP_EQUALS, CARD_TYPE_CREATURE)
    ]]></TARGET_DEFINITION>
    <TARGET definition="0" compartment="0" count="1"/>
    <TARGET_SORT_DEFINITION id="0"><![CDATA[
      Duel():GetTargetSorter():SetAIWidth(1)
    ]]></TARGET_SORT_DEFINITION>
    <RESOLUTION_TIME_ACTION><![CDATA[
      DealDamageToFirstTarget(0, 2)
    ]]></RESOLUTION_TIME_ACTION>
  </SPELL_ABILITY>
</Card_V2>)";

class NarrowSearchTest : public ScriptedSearchTest {
protected:
    void SetUp() override
    {
        ScriptedSearchTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NE(duel_test::LoadTestCard("TEST_NARROW_BURN", NARROW_BURN), nullptr);
    }
};

// The width a sort definition gives the sorter bounds how many of the target's candidates the
// query alternatives try: the same board tries both creatures with the plain burn spell.
TEST_F(NarrowSearchTest, TheSortersWidthBoundsTheTargetsASearchTries)
{
    struct Case {
        const char* name;
        const char* card;
        bool atMostOne;
    };
    const Case cases[] = {
        {"no width: every candidate", "FLICKER_OF_CINDERS", false},
        {"width 1: one candidate", "TEST_NARROW_BURN", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        ASSERT_TRUE(board->Build(std::string("battlefield ash   m1     card=MOUNTAIN\n"
                                             "battlefield ash   ours   card=THORNBACK_BOAR\n"
                                             "battlefield brine theirs card=GATEWATCH_SENTRY\n"
                                             "hand        ash   bolt   card=") +
                                 c.card));
        Ready();
        const CAIDecision play = Play(board->Get("bolt"));
        AI::AssignSearch(*context, *ash->GetTeam(), &play, false);
        ASSERT_TRUE(AI::RunSearchToEnd(*context, host, 200000)) << "state " << context->state.load();
        if (c.atMostOne) {
            EXPECT_EQ(context->results.Size(), 1u);
        } else {
            EXPECT_GE(context->results.Size(), 2u);
        }
    }
}

} // namespace

namespace {

// A creature of our own whose ability pumps it once for each red mana paid.
const char* const PUMPER = R"(<?xml version="1.0" encoding="utf-8"?>
<Card_V2>
  <FILENAME text="TEST_CINDERPUMP"/><CARDNAME text="TEST_CINDERPUMP"/><TITLE/><ORRERYID value="9140"/>
  <CASTING_COST cost="{R}"/><TYPE metaname="Creature"/><POWER value="1"/><TOUGHNESS value="1"/>
  <ACTIVATED_ABILITY firebreathing="1">
    <COST type="Mana" mana_cost="{R}"/>
    <CONTINUOUS_ACTION layer="7c"><![CDATA[
      AddPowerToughness(EffectSource(), 1, 0)
    ]]></CONTINUOUS_ACTION>
    <DURATION simple_duration="UntilEOT"/>
  </ACTIVATED_ABILITY>
</Card_V2>)";

class PumpSearchTest : public ScriptedSearchTest {
protected:
    void SetUp() override
    {
        ScriptedSearchTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NE(duel_test::LoadTestCard("TEST_CINDERPUMP", PUMPER), nullptr);
    }
};

TEST_F(PumpSearchTest, ThePumpRepeatCountGrowsWhileTheManaLasts)
{
    ASSERT_TRUE(board->Build(R"(
        battlefield ash m1     card=MOUNTAIN
        battlefield ash m2     card=MOUNTAIN
        battlefield ash m3     card=MOUNTAIN
        battlefield ash pumper card=TEST_CINDERPUMP ready
    )"));
    Ready();
    CObject* pumper = board->Get("pumper");
    ASSERT_FALSE(pumper->GetAbilitySet().GetOwn().empty());
    VOR::CAbility* pump = pumper->GetAbilitySet().GetOwn().front().get();
    ASSERT_TRUE(pump->GetDeclared().firebreathing);
    ASSERT_EQ(pump->CountAffordableActivations(), 3);
    CAIDecision activate;
    activate.Reset(ash, copy, CAIDecision::ACTIVATE_ABILITY, CAIDecision::STATE_NEW);
    activate.object = pumper;
    activate.ability = pump;
    AI::AssignSearch(*context, *ash->GetTeam(), &activate, false);
    ASSERT_TRUE(AI::RunSearchToEnd(*context, host, 200000)) << "state " << context->state.load();
    std::set<int32_t> counts;
    for (const CAIDecision& result : context->results.GetDecisions()) {
        EXPECT_EQ(result.kind, CAIDecision::ACTIVATE_ABILITY);
        counts.insert(result.repeatCount);
    }
    EXPECT_EQ(counts, (std::set<int32_t>{1, 2, 3})) << "one result for each number of activations the mana pays";
    EXPECT_EQ(context->levels[0].content.list.GetOffered(), 2) << "the first run scores the decision itself";
}

} // namespace

namespace {

// Below the root, what a level's pass changed decides which candidates that may answer the stack
// are tried: a table over the two stack-target flags and what the level noted.
TEST_F(SearchDriverTest, CandidatesAnsweringTheStackAreTriedByWhatTheLevelsPassChanged)
{
    CObject* card = ash->GetLibrary().front();
    const size_t seat = static_cast<size_t>(ash->GetSeatIndex());
    struct Case {
        const char* name;
        bool first, second;
        bool objectChanged;
        int32_t player; // the deciding player's note: 0, 1 life changed, 2 out of the game
        bool run, secondAfter;
    };
    const Case cases[] = {
        {"no flag", false, false, false, 0, true, false},
        {"stack only, untouched", true, false, false, 0, false, false},
        {"stack only, its object changed", true, false, true, 0, true, false},
        {"stack only, its player out", true, false, false, 2, true, false},
        {"stack only, its player hurt", true, false, false, 1, false, false},
        {"permanents only, untouched", false, true, false, 0, true, true},
        {"both, untouched", true, true, false, 0, true, true},
        {"both, its object changed", true, true, true, 0, true, false},
        {"both, its player out", true, true, false, 2, true, false},
    };
    AI::CSearchLevel& level = context->levels[1];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        level.changedObjects.clear();
        if (c.objectChanged) level.changedObjects.push_back(card);
        level.affectedPlayers = {};
        level.affectedPlayers[seat] = c.player;
        CAIDecision candidate;
        candidate.Reset(ash, copy, CAIDecision::PLAY_CARD, CAIDecision::STATE_NEW);
        candidate.object = card;
        candidate.stackTarget = {c.first, c.second};
        EXPECT_EQ(AI::IsWorthARun(level, candidate), c.run);
        EXPECT_EQ(candidate.stackTarget[1], c.secondAfter);
    }
}

// Below the root, the pass of a level holding a candidate that may answer the stack turns the
// level's notes on (the push of a deeper level turns them off), and a candidate aimed at
// permanents starts its run with fresh tried marks and the level's changed objects as a new
// generation.
TEST_F(SearchDriverTest, ALevelsPassNotesWhatItChangesForTheCandidatesThatMayAnswerIt)
{
    CObject* card = ash->GetLibrary().front();
    AI::AssignSearch(*context, *ash->GetTeam(), nullptr, true);
    context->currentLevel = 1;
    AI::CSearchLevel& level = context->levels[1];
    level.content.SetDefault(*copy, ash);
    level.undoPosition = copy->GetUndoBuffer().GetRecordCount();
    CAIDecision aimed;
    aimed.Reset(ash, copy, CAIDecision::PLAY_CARD, CAIDecision::STATE_NEW);
    aimed.object = card;
    aimed.stackTarget = {false, true};
    aimed.tried = {true, true};
    level.content.list.Append(aimed);
    ASSERT_EQ(level.content.Current()->kind, CAIDecision::PASS);

    AI::RunPhase(*context, host, 1, 1);
    EXPECT_TRUE(context->levelNotes) << "the pass notes what it changes";
    EXPECT_EQ(context->noteLevel, 1);
    EXPECT_FALSE(context->sharedNotes);
    AI::PushLevel(*context, host);
    EXPECT_FALSE(context->levelNotes) << "a deeper level does not note into this one";

    context->currentLevel = 1;
    level.changedObjects = {card};
    ASSERT_TRUE(level.content.Advance());
    const int32_t generation = context->generation;
    AI::RunPhase(*context, host, 1, 1);
    const CAIDecision& ran = level.content.list[1];
    EXPECT_FALSE(ran.tried[0] || ran.tried[1]) << "fresh marks for the run";
    EXPECT_EQ(context->generation, generation + 1);
    EXPECT_EQ(card->GetSearchStamp(), context->generation) << "what the pass changed is this generation's";
    EXPECT_FALSE(context->levelNotes) << "only a pass notes";

    // Without a candidate that may answer the stack a pass notes nothing.
    level.content.SetDefault(*copy, ash);
    AI::RunPhase(*context, host, 1, 1);
    EXPECT_FALSE(context->levelNotes);
}

// A new generation stamps the objects the level noted; while a candidate aimed at them runs below
// the root, the rules' target queries compare what they chose with those objects (and with the
// players the pass touched) and mark the candidate's line when it hits one.
TEST_F(SearchDriverTest, TheGenerationTellsTargetQueriesWhatTheLevelsPassChanged)
{
    CObject* changed = ash->GetLibrary()[0];
    CObject* untouched = ash->GetLibrary()[1];
    AI::CSearchLevel& level = context->levels[1];
    level.content.SetDefault(*copy, ash);
    CAIDecision& candidate = level.content.list[0];
    candidate.kind = CAIDecision::PLAY_CARD;
    candidate.stackTarget[1] = true;
    level.changedObjects = {changed};
    level.affectedPlayers = {};
    context->currentLevel = 1;
    context->state = AI::CSearchContext::STATE_DEEP_STEP;
    const int32_t before = context->generation;
    AI::BumpGeneration(*context, level);
    EXPECT_EQ(context->generation, before + 1);
    EXPECT_EQ(changed->GetSearchStamp(), context->generation);

    AI::CSearchChooser& chooser = context->chooser;
    EXPECT_TRUE(chooser.SearchStepComparesTargets(*copy));
    EXPECT_TRUE(chooser.IsSearchedItem(*copy, changed, nullptr));
    EXPECT_FALSE(chooser.IsSearchedItem(*copy, untouched, nullptr));
    EXPECT_FALSE(chooser.IsSearchedItem(*copy, nullptr, brine)) << "a player the pass left alone";
    level.affectedPlayers[size_t(brine->GetSeatIndex())] = 1;
    EXPECT_TRUE(chooser.IsSearchedItem(*copy, nullptr, brine));
    EXPECT_FALSE(candidate.tried[0]);
    chooser.MarkSearchedItemChosen(*copy);
    EXPECT_TRUE(candidate.tried[0]) << "the line aimed at what changed";

    level.changedObjects.clear();
    AI::BumpGeneration(*context, level);
    EXPECT_FALSE(chooser.IsSearchedItem(*copy, changed, nullptr)) << "a later generation that did not note it";

    struct Case {
        const char* name;
        int32_t depth;
        int32_t state;
        bool second;
    };
    const Case off[] = {
        {"at the root", 0, AI::CSearchContext::STATE_DEEP_STEP, true},
        {"outside a search", 1, AI::CSearchContext::STATE_IDLE, true},
        {"a candidate not aimed at permanents", 1, AI::CSearchContext::STATE_DEEP_STEP, false},
    };
    for (const Case& c : off) {
        SCOPED_TRACE(c.name);
        context->currentLevel = c.depth;
        context->state = c.state;
        candidate.stackTarget[1] = c.second;
        EXPECT_FALSE(chooser.SearchStepComparesTargets(*copy));
    }
}

// The pump's +1/+0 lasts the turn, and the creature keeps scoring as the 1/1 it is without it
// however often the continuous effects are worked out again.
TEST_F(PumpSearchTest, APumpedCreatureScoresUnpumpedThroughEveryEffectsPass)
{
    ASSERT_TRUE(board->Build(R"(
        battlefield ash m1     card=MOUNTAIN
        battlefield ash pumper card=TEST_CINDERPUMP ready
    )"));
    Ready();
    CObject* pumper = board->Get("pumper");
    host.weights.triples[SCORE_POWER] = {5.0f, 5.0f, 5.0f};
    const float unpumped = pumper->CalculateScore(&host.weights, ash, 0, false);
    CAIDecision activate;
    activate.Reset(ash, copy, CAIDecision::ACTIVATE_ABILITY, CAIDecision::STATE_NEW);
    activate.object = pumper;
    activate.ability = pumper->GetAbilitySet().GetOwn().front().get();
    ASSERT_TRUE(activate.Execute());
    for (int i = 0; i < 400 && pumper->GetCharacteristics().GetPower() == 1; ++i) {
        copy->Update();
        copy->GetTurnStructure().PassPriority();
    }
    ASSERT_EQ(pumper->GetCharacteristics().GetPower(), 2) << "the pump resolved";
    for (int pass = 0; pass < 3; ++pass) {
        copy->GetStateBasedActions().ReevaluateContinuousEffects();
        EXPECT_EQ(pumper->GetCharacteristics().GetPower(), 2);
        EXPECT_FLOAT_EQ(pumper->CalculateScore(&host.weights, ash, 0, false), unpumped) << "pass " << pass;
    }
}

} // namespace
