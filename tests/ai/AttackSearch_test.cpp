// The attack search: groups of alike creatures and the counts it tries of them, the bands with
// many attackers, must-attack and cannot-attack-alone, the defenders' predicted blocks in its
// ranking, its decisions carried out in the main duel, the work clock that bounds it on a
// crowded board, and the same search run in slices.
#include "ai/AttackSearch.h"

#include "ai/CombatWalk.h"
#include "rules/duel/AIDecision.h"
#include "rules/duel/Combat.h"
#include "tests/ai/CombatSearchFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace VOR;

using combat_test::PuzzleScoring;
using combat_test::Untimed;

class AttackSearchTest : public combat_test::CombatSearchFixture {
protected:
    // Ash, computer-controlled, attacks; Brine defends.
    void Make(const std::string& text) { MakeBoard(text, 0); }
    AI::AttackSearch Prepared(const AI::AttackSearch::Options& options = {})
    {
        AI::AttackSearch search;
        search.Prepare(*duel, *ash->GetTeam(), options);
        return search;
    }
};

// Lines of alike creatures: the same card made a creature, n times.
std::string alike(const char* card, const char* stats, int count, const char* prefix)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += std::string("battlefield ash ") + prefix + std::to_string(i) + " card=" + card + " types=creature " + stats + " ready\n";
    return text;
}

TEST_F(AttackSearchTest, GroupsAlikeCreaturesAndTriesTheirCounts)
{
    struct Case {
        const char* name;
        std::string board;
        size_t groups;
        std::set<int32_t> totals; // attacking creatures over the results
        size_t results;
    } cases[] = {
        {"four alike creatures: 4, 3, 2, 1 and 0 attack", alike("MOUNTAIN", "power=2 toughness=2", 4, "m"), 1, {0, 1, 2, 3, 4}, 5},
        {"two groups, every count of each", alike("MOUNTAIN", "power=2 toughness=2", 2, "m") + alike("FOREST", "power=3 toughness=3", 2, "f"), 2, {0, 1, 2, 3, 4}, 9},
        {"nine attackers: only 9, 8, 7 and 2, 1, 0", alike("MOUNTAIN", "power=2 toughness=2", 5, "m") + alike("FOREST", "power=3 toughness=3", 4, "f"), 2, {0, 1, 2, 7, 8, 9}, 12},
        {"a creature that cannot attack yet is no attacker", "battlefield ash sick types=creature power=2 toughness=2\n", 0, {0}, 1},
    };
    const AI::CombatScoring scoring = PuzzleScoring();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make(c.board);
        AI::AttackSearch search = Prepared();
        EXPECT_EQ(search.GetGroups().size(), c.groups);
        ASSERT_TRUE(search.Run(scoring, Untimed()));
        EXPECT_EQ(search.GetResults().size(), c.results);
        std::set<int32_t> totals;
        for (const AI::SearchResult& result : search.GetResults()) {
            AI::CombinationCounter counter = result.counter;
            totals.insert(counter.SumOfDigits());
        }
        EXPECT_EQ(totals, c.totals);
    }
}

TEST_F(AttackSearchTest, RanksAttacksByThePredictedBlocks)
{
    const AI::CombatScoring scoring = PuzzleScoring();
    // Nothing to block them: everyone attacks.
    Make(alike("MOUNTAIN", "power=2 toughness=2", 3, "m"));
    AI::AttackSearch open = Prepared();
    ASSERT_TRUE(open.Run(scoring, Untimed()));
    AI::CombinationCounter best = open.GetResults().front().counter;
    EXPECT_EQ(best.SumOfDigits(), 3);
    EXPECT_FLOAT_EQ(open.GetResults().front().score, 6.0f) << "six life off the defender";

    // A 1/1 attacking into a 3/3 would die for nothing: it stays home; the 4/4 attacks.
    Make("battlefield ash small types=creature power=1 toughness=1 ready\n"
         "battlefield ash big types=creature power=4 toughness=4 ready\n"
         "battlefield brine wall types=creature power=3 toughness=3\n");
    AI::AttackSearch guarded = Prepared();
    ASSERT_TRUE(guarded.Run(scoring, Untimed()));
    CAIDecision decision;
    ASSERT_TRUE(guarded.MakeDecision(0, decision));
    ASSERT_EQ(decision.pairings.size(), 1u);
    EXPECT_EQ(decision.pairings[0].object, board->Get("big"));
    EXPECT_EQ(decision.pairings[0].player, brine);
    EXPECT_EQ(decision.kind, CAIDecision::DECLARE_ATTACKS);
    EXPECT_EQ(decision.decidingPlayer, ash);
    EXPECT_FALSE(guarded.MakeDecision(static_cast<int32_t>(guarded.GetResults().size()), decision));
}

TEST_F(AttackSearchTest, RespectsMustAttackAndCannotAttackAlone)
{
    const AI::CombatScoring scoring = PuzzleScoring();
    // The 1/1 must attack although the wall kills it.
    Make("battlefield ash small types=creature power=1 toughness=1 ready keywords=must_attack\n"
         "battlefield ash other types=creature power=1 toughness=1 ready keywords=flying\n"
         "battlefield brine wall types=creature power=3 toughness=3\n");
    AI::AttackSearch must = Prepared();
    EXPECT_EQ(must.GetMustAttackCount(), 1);
    ASSERT_TRUE(must.Run(scoring, Untimed()));
    for (const AI::SearchResult& result : must.GetResults()) {
        bool small = false;
        for (const AI::CombatAttacker& attacker : must.AttackersOf(result.counter, nullptr)) small |= attacker.object == board->Get("small");
        EXPECT_TRUE(small) << "every kept result has the creature that must attack";
    }
    CAIDecision minimal;
    ASSERT_TRUE(must.MinimalAttacks(Untimed(), minimal));
    ASSERT_EQ(minimal.pairings.size(), 1u);
    EXPECT_EQ(minimal.pairings[0].object, board->Get("small"));
    ash->SetDeclarationMode(COMBAT_STATE_DECLARING_ATTACKERS);
    EXPECT_TRUE(minimal.Execute());
    EXPECT_TRUE(board->Get("small")->IsAttacking());
    EXPECT_FALSE(board->Get("other")->IsAttacking());

    // The only possible attacker cannot attack alone: the only legal attack is none.
    Make("battlefield ash lonely types=creature power=3 toughness=3 ready keywords=cannot_attack_alone\n");
    AI::AttackSearch alone = Prepared();
    ASSERT_TRUE(alone.Run(scoring, Untimed()));
    ASSERT_EQ(alone.GetResults().size(), 1u);
    AI::CombinationCounter only = alone.GetResults().front().counter;
    EXPECT_EQ(only.SumOfDigits(), 0);
}

TEST_F(AttackSearchTest, SimpleStepsTryEachGroupAlone)
{
    Make(alike("MOUNTAIN", "power=2 toughness=2", 3, "m") + "battlefield ash big types=creature power=4 toughness=4 ready\n");
    AI::AttackSearch::Options options;
    options.simpleAttack = true;
    AI::AttackSearch search = Prepared(options);
    ASSERT_TRUE(search.Run(PuzzleScoring(), Untimed()));
    ASSERT_EQ(search.GetResults().size(), 3u) << "no attack, one of the group, the big one";
    for (const AI::SearchResult& result : search.GetResults()) {
        AI::CombinationCounter counter = result.counter;
        EXPECT_LE(counter.SumOfDigits(), 1);
    }

    // Two alike creatures that must attack: one at a time is as legal as the simple walk gets,
    // so the search (set by the duel this time) still ranks its attacks.
    Make(alike("MOUNTAIN", "power=2 toughness=2 keywords=must_attack", 2, "m"));
    duel->SetSimpleAttackSearch(true);
    AI::AttackSearch forced = Prepared();
    ASSERT_TRUE(forced.Run(PuzzleScoring(), Untimed()));
    ASSERT_EQ(forced.GetResults().size(), 1u) << "one of the group attacks; no attack leaves both home";
    AI::CombinationCounter one = forced.GetResults().front().counter;
    EXPECT_EQ(one.SumOfDigits(), 1);
}

// Five different attackers against five different defenders: 32 attack combinations, each with
// thousands of predicted blocks. On the work clock the search ends within its window, counted in
// combinations, the prediction included, and repeats exactly; run to the end it does many times
// the work.
TEST_F(AttackSearchTest, TheWorkClockBoundsACrowdedBoard)
{
    std::string text;
    for (int i = 0; i < 5; ++i) {
        const std::string stats = " types=creature power=" + std::to_string(1 + i) + " toughness=" + std::to_string(5 - i);
        text += "battlefield ash a" + std::to_string(i) + stats + " ready\n";
        text += "battlefield brine b" + std::to_string(i) + stats + "\n";
    }
    Make(text);
    const AI::CombatScoring scoring = PuzzleScoring();
    const float window = 0.05f;
    const int64_t budget = static_cast<int64_t>(window / AI::WORK_CLOCK_STEP);

    const auto runOnWorkClock = [&](int64_t& work) {
        AI::SearchClock clock;
        clock.window = window;
        clock.UseWorkClock(AI::WORK_CLOCK_STEP);
        AI::AttackSearch search = Prepared();
        EXPECT_TRUE(search.Run(scoring, clock));
        work = *clock.work;
        return search.GetResults().empty() ? AI::SearchResult{} : search.GetResults().front();
    };
    int64_t first = 0;
    int64_t second = 0;
    const AI::SearchResult a = runOnWorkClock(first);
    const AI::SearchResult b = runOnWorkClock(second);
    EXPECT_GE(first, budget);
    EXPECT_LE(first, budget + 4 * AI::CLOCK_STRIDE) << "the window and one prediction past it";
    EXPECT_EQ(first, second);
    EXPECT_FLOAT_EQ(a.score, b.score);
    AI::CombinationCounter ca = a.counter;
    AI::CombinationCounter cb = b.counter;
    for (int32_t p = 0; p < ca.GetPositionCount(); ++p) EXPECT_EQ(ca.GetDigit(p), cb.GetDigit(p));

    // The same search counted but never stopped.
    AI::SearchClock counted = Untimed();
    counted.work = std::make_shared<int64_t>(0);
    AI::AttackSearch whole = Prepared();
    ASSERT_TRUE(whole.Run(scoring, counted));
    EXPECT_GT(*counted.work, 10 * budget) << *counted.work;
}

// A board made from the seed: two to seven creatures of Ash's (some alike, some flying) against
// up to five of Brine's, powers and toughnesses from 1 to 5.
std::string seededBoard(uint32_t seed)
{
    std::mt19937 random(seed);
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    std::string text;
    const int attackers = pick(2, 7);
    const int defenders = pick(0, 5);
    for (int side = 0; side < 2; ++side) {
        const int count = side == 0 ? attackers : defenders;
        std::string last;
        for (int i = 0; i < count; ++i) {
            std::string stats = " types=creature power=" + std::to_string(pick(1, 5)) + " toughness=" + std::to_string(pick(1, 5));
            if (pick(0, 3) == 0) stats += " keywords=flying";
            if (!last.empty() && pick(0, 2) == 0) stats = last; // alike the one before
            last = stats;
            const std::string card = side == 0 ? "MOUNTAIN" : "FOREST";
            text += std::string("battlefield ") + (side == 0 ? "ash a" : "brine b") + std::to_string(i) + " card=" + card + stats +
                    (side == 0 ? " ready\n" : "\n");
        }
    }
    return text;
}

// What a search found: each result's combination, defenders and score, in order.
std::vector<std::string> resultLines(const AI::AttackSearch& search)
{
    std::vector<std::string> lines;
    for (const AI::SearchResult& result : search.GetResults()) {
        AI::CombinationCounter counter = result.counter;
        std::string line = std::to_string(result.score) + ":";
        for (int32_t p = 0; p < counter.GetPositionCount(); ++p) line += " " + std::to_string(counter.GetDigit(p));
        AI::CombinationCounter defenders = result.defenders;
        line += " /";
        for (int32_t p = 0; p < defenders.GetPositionCount(); ++p) line += " " + std::to_string(defenders.GetDigit(p));
        lines.push_back(line);
    }
    return lines;
}

// Run in slices of any size, on the work clock with a window that ends it early or one that lets
// it finish, and untimed, with the plain, the full (options 1) and the simple steps' options (2),
// the search finds what it finds run whole, in the same order, for the same work; small slices
// take many calls.
TEST_F(AttackSearchTest, ASearchInSlicesFindsWhatTheWholeSearchFinds)
{
    const AI::CombatScoring scoring = PuzzleScoring();
    struct Clock {
        const char* name;
        float window; // 0: untimed, counted
    };
    const Clock clocks[] = {{"a window that ends it early", 0.004f}, {"a window it ends within", 2.0f}, {"untimed", 0.0f}};
    const int64_t slices[] = {1, 5, 40, 400};
    int32_t sliced = 0;
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        const std::string text = seededBoard(seed);
        Make(text);
        for (const Clock& c : clocks) {
            for (const int variant : {0, 1, 2}) {
                SCOPED_TRACE(std::to_string(seed) + ", " + c.name + ", options " + std::to_string(variant) + "\n" + text);
                AI::AttackSearch::Options options;
                options.fullOptions = variant == 1;
                options.simpleAttack = variant == 2;
                const auto clock = [&] {
                    AI::SearchClock made = c.window > 0.0f ? AI::SearchClock{} : Untimed();
                    made.window = c.window;
                    if (c.window > 0.0f) made.UseWorkClock(AI::WORK_CLOCK_STEP);
                    else made.work = std::make_shared<int64_t>(0);
                    return made;
                };
                const AI::SearchClock wholeClock = clock();
                AI::AttackSearch whole = Prepared(options);
                const bool found = whole.Run(scoring, wholeClock);
                for (const int64_t slice : slices) {
                    SCOPED_TRACE(slice);
                    const AI::SearchClock slicedClock = clock();
                    AI::AttackSearch search = Prepared(options);
                    int32_t calls = 0;
                    if (search.Begin(scoring, slicedClock)) {
                        EXPECT_FALSE(search.Continue(-1)) << "a slice below 0 scores nothing";
                        EXPECT_EQ(search.GetWorkDone(), *slicedClock.work);
                        while (!search.Continue(slice) && calls < 100000) ++calls;
                    }
                    EXPECT_FALSE(search.IsRunning());
                    EXPECT_EQ(!search.GetResults().empty(), found);
                    EXPECT_EQ(resultLines(search), resultLines(whole));
                    EXPECT_EQ(*slicedClock.work, *wholeClock.work);
                    if (slice == 1 && calls > 2) ++sliced;
                }
            }
        }
    }
    EXPECT_GT(sliced, 20) << "most boards take several slices";
}

} // namespace

// With the shipped persona's weights (taking part worth a twentieth of a creature's score,
// tapping a point), a creature without power gains nothing by attacking: it stays home, while
// one that deals damage still attacks.
TEST_F(AttackSearchTest, ACreatureWithoutPowerStaysHome)
{
    AI::CombatScoring scoring = PuzzleScoring();
    scoring.combatInvolved = 0.05f;
    scoring.tapping = -1.0f;
    scoring.creatureScore = [](const VOR::CObject&) { return 40.0f; }; // involvement 2 beats tapping
    struct Case {
        const char* name;
        const char* board;
        std::set<std::string> attackers;
    } cases[] = {
        {"a wall alone", "battlefield ash wall types=creature power=0 toughness=4 ready\n", {}},
        {"a wall beside a bear", "battlefield ash wall types=creature power=0 toughness=4 ready\n"
                                 "battlefield ash bear types=creature power=2 toughness=2 ready\n",
         {"bear"}},
        {"a wall the defender could block", "battlefield ash wall types=creature power=0 toughness=4 ready\n"
                                            "battlefield brine guard types=creature power=1 toughness=1\n",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make(c.board);
        AI::AttackSearch search = Prepared();
        ASSERT_TRUE(search.Run(scoring, Untimed()));
        CAIDecision decision;
        ASSERT_TRUE(search.MakeDecision(0, decision));
        std::set<std::string> attackers;
        for (const auto& pairing : decision.pairings)
            for (const char* label : {"wall", "bear"})
                if (board->Get(label) == pairing.object) attackers.insert(label);
        EXPECT_EQ(attackers, c.attackers);
    }
}
