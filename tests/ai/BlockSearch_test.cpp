// The block search on combat puzzles: the best legal block with lure, two-or-more, cannot block
// alone, deathtouch, first strike, lifelink and trample; the estimate's numbers for single
// fights; the requirement count; minimal blocks; the same results on every run; and the same
// search run in slices.
#include "ai/BlockSearch.h"

#include "rules/duel/AIDecision.h"
#include "rules/duel/Combat.h"
#include "tests/ai/CombatSearchFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>

namespace {

using namespace VOR;

using combat_test::PuzzleScoring;
using combat_test::Untimed;

// Shared ground for the block tests. Make puts the fight at the moment blocks are chosen, Search
// prepares a search for the defending team without running it, and BestBlocks and label turn the
// winning combination into short text that a table of cases can hold. A search reads the duel it
// was prepared on, so each test calls Make first, then Search, then Run or Begin.
class BlockSearchTest : public combat_test::CombatSearchFixture {
protected:
    // Ash's creatures labelled a..., attack Brine; Brine's creatures are the blockers.
    void Make(const std::string& text)
    {
        // The fixture builds the players and creatures from the text. The attacks and the step are
        // added by hand below, because the text only says which creatures exist and not that they
        // are attacking.
        MakeBoard(text, 1);
        for (const char* label : {"a", "b", "c"})
            if (board->Has(label)) board->Get(label)->DeclareAttackOnPlayer(brine, false);
        // The attacks are declared before this step is entered, so the duel already has its
        // attackers when a search is prepared. Only creatures labelled a, b or c attack; anything
        // else on Ash's side, such as the land l in the pump test, stays out of the fight.
        duel->GetTurnStructure().EnterStep(STEP_DECLARE_BLOCKERS);
    }
    // The blocks of the best result as "blocker>attacker" words in blocker order.
    std::string BestBlocks(AI::BlockSearch& search) const
    {
        // BlocksOf turns the digits of a combination back into blocker and attacker pairs. The
        // words are sorted so that the expected text does not depend on the order in which the
        // search lists its blockers. No block at all gives an empty string, which the tables write
        // as "".
        std::vector<std::string> words;
        for (const auto& [blocker, attacker] : search.BlocksOf(search.GetBest().counter)) words.push_back(label(blocker) + ">" + label(attacker));
        std::sort(words.begin(), words.end());
        std::string text;
        for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
        return text;
    }
    // Finds the name by comparing pointers with the board's labelled objects. Only these six
    // labels are known: a creature with another label, such as u, v or blocker0, comes back as
    // "?", so boards that use those compare counters or result counts instead of this text.
    std::string label(const CObject* object) const
    {
        for (const char* name : {"a", "b", "c", "x", "y", "z"})
            if (board->Has(name) && board->Get(name) == object) return name;
        return "?";
    }
    // Prepares the search from the defenders' side, on Brine's team. The result carries its
    // attackers, entries and rules but no scores yet, which is enough for tests that only look at
    // the entries. The defaults keep up to RESULT_CAP results and leave the fear of tricks off.
    AI::BlockSearch Search(int32_t cap = AI::RESULT_CAP, bool fearTricks = false)
    {
        AI::BlockSearch search;
        AI::BlockSearch::Options options;
        options.resultCap = cap;
        options.fearTricks = fearTricks;
        search.Prepare(*duel, *brine->GetTeam(), nullptr, options);
        return search;
    }
};

// Most puzzles come in pairs that differ by one keyword, so a wrong answer points at the rule
// behind that keyword and not at the scoring in general.
TEST_F(BlockSearchTest, PicksTheBestLegalBlockOnCombatPuzzles)
{
    // The answers follow from life at 1 a point and a 1/1 at 4. A 5/5 unblocked costs 5 and a
    // chump block by the 1/1 costs 4, so the block wins; with trample 4 more damage goes through,
    // the block costs 4 + 4 = 8, and no block wins. For the first striker, a 1/3, the pair of
    // blockers loses the 1/1 before it strikes and the remaining 2 damage does not kill, while the
    // 2/2 alone survives and saves the life point.
    struct Puzzle {
        const char* name;
        const char* board;
        const char* blocks; // the best block, "blocker>attacker" sorted
    } puzzles[] = {
        {"deathtouch kills the big attacker",
         "battlefield ash a types=creature power=4 toughness=4 ready\n"
         "battlefield brine x types=creature power=1 toughness=1 keywords=deathtouch\n"
         "battlefield brine y types=creature power=3 toughness=3",
         "x>a"},
        {"without deathtouch both block and trade",
         "battlefield ash a types=creature power=4 toughness=4 ready\n"
         "battlefield brine x types=creature power=1 toughness=1\n"
         "battlefield brine y types=creature power=3 toughness=3",
         "x>a y>a"},
        {"first strike kills the blocker before it strikes", "battlefield ash a types=creature power=3 toughness=3 ready keywords=first_strike\n"
                                                             "battlefield brine x types=creature power=3 toughness=2",
         ""},
        {"without first strike the block trades", "battlefield ash a types=creature power=3 toughness=3 ready\n"
                                                  "battlefield brine x types=creature power=3 toughness=2",
         "x>a"},
        {"lifelink makes the trade worth it", "battlefield ash a types=creature power=2 toughness=1 ready\n"
                                              "battlefield brine x types=creature power=2 toughness=2 keywords=lifelink",
         "x>a"},
        {"without lifelink the even trade is left", "battlefield ash a types=creature power=2 toughness=1 ready\n"
                                                    "battlefield brine x types=creature power=2 toughness=2",
         ""},
        {"trample runs over a chump blocker", "battlefield ash a types=creature power=5 toughness=5 ready keywords=trample\n"
                                              "battlefield brine x types=creature power=1 toughness=1",
         ""},
        {"without trample the chump block saves life", "battlefield ash a types=creature power=5 toughness=5 ready\n"
                                                       "battlefield brine x types=creature power=1 toughness=1",
         "x>a"},
        {"a lure must be blocked by every able creature", "battlefield ash a types=creature power=4 toughness=4 ready keywords=41\n"
                                                          "battlefield ash b types=creature power=1 toughness=1 ready\n"
                                                          "battlefield brine x types=creature power=2 toughness=2",
         "x>a"},
        {"two or more: one blocker alone is not a block", "battlefield ash a types=creature power=3 toughness=3 ready keywords=42\n"
                                                          "battlefield brine x types=creature power=3 toughness=3\n"
                                                          "battlefield brine y types=creature power=1 toughness=1",
         "x>a y>a"},
        {"without two or more the lone trade is enough", "battlefield ash a types=creature power=3 toughness=3 ready\n"
                                                         "battlefield brine x types=creature power=3 toughness=3\n"
                                                         "battlefield brine y types=creature power=1 toughness=1",
         "x>a"},
        {"cannot block alone takes a companion", "battlefield ash a types=creature power=2 toughness=2 ready\n"
                                                 "battlefield brine x types=creature power=1 toughness=1\n"
                                                 "battlefield brine y types=creature power=3 toughness=3 keywords=39",
         "x>a y>a"},
        // The attacker's controller orders the gang's blockers: its first strike kills the small
        // one, and the one left cannot finish it (in the blockers' own order the strike landed on
        // the tough one and the gang looked like a kill).
        {"a first striker picks off a gang's small blocker", "battlefield ash a types=creature power=1 toughness=3 ready keywords=first_strike\n"
                                                             "battlefield brine x types=creature power=2 toughness=2\n"
                                                             "battlefield brine y types=creature power=1 toughness=1",
         "x>a"},
        {"without the rule it blocks alone", "battlefield ash a types=creature power=2 toughness=2 ready\n"
                                             "battlefield brine x types=creature power=1 toughness=1\n"
                                             "battlefield brine y types=creature power=3 toughness=3",
         "y>a"},
    };
    // One scoring serves every puzzle, so the cases differ only in their boards.
    const AI::CombatScoring scoring = PuzzleScoring();
    for (const Puzzle& puzzle : puzzles) {
        SCOPED_TRACE(puzzle.name);
        Make(puzzle.board);
        AI::BlockSearch search = Search();
        EXPECT_TRUE(search.Run(scoring, Untimed()));
        // The best result is checked first, then every kept one: an illegal combination must not
        // survive even at the bottom of the list, since any kept result can be turned into a
        // decision.
        EXPECT_EQ(BestBlocks(search), puzzle.blocks);
        // No kept result breaks a rule the duel would refuse.
        for (const AI::SearchResult& result : search.GetResults())
            EXPECT_NE(search.GetRules().Count(result.counter), AI::BlockRules::ILLEGAL);
    }
}

// The estimate of single fights, by hand: dead creatures, life changes, lifelink and trample.
TEST_F(BlockSearchTest, EstimatesFightsAsTheDamageRulesDealThem)
{
    // Estimates are seen from the defender, so its losses are negative. A dead 1/1 counts 4 and a
    // dead 1/3 counts 8. Trample with 3 power into a 1/1 needs 1 point to kill and sends 2
    // through: -4 - 2 = -6. Deathtouch also needs only 1 point against the 1/3, so again 2 go
    // through: -8 - 2 = -10. Lifelink for 2 damage on a 0/4 kills nothing but lifts the attacker
    // by 2, giving -2.
    struct Fight {
        const char* name;
        const char* board;
        bool block;
        float estimate;
    } fights[] = {
        {"unblocked: the life lost", "battlefield ash a types=creature power=3 toughness=3 ready\nbattlefield brine x types=creature power=1 toughness=1", false, -3.0f},
        {"a chump block", "battlefield ash a types=creature power=3 toughness=3 ready\nbattlefield brine x types=creature power=1 toughness=1", true, -4.0f},
        {"trample: the rest goes through", "battlefield ash a types=creature power=3 toughness=3 ready keywords=trample\nbattlefield brine x types=creature power=1 toughness=1", true, -4.0f - 2.0f},
        {"deathtouch needs one point", "battlefield ash a types=creature power=3 toughness=3 ready keywords=deathtouch,trample\nbattlefield brine x types=creature power=1 toughness=3", true, -8.0f - 2.0f},
        {"the attacker's lifelink raises its side", "battlefield ash a types=creature power=2 toughness=2 ready keywords=lifelink\nbattlefield brine x types=creature power=0 toughness=4", true, -2.0f},
        {"double strike hits twice", "battlefield ash a types=creature power=2 toughness=2 ready keywords=double_strike\nbattlefield brine x types=creature power=1 toughness=1", false, -4.0f},
        {"a trade", "battlefield ash a types=creature power=2 toughness=2 ready\nbattlefield brine x types=creature power=2 toughness=2", true, 0.0f},
    };
    const AI::CombatScoring scoring = PuzzleScoring();
    for (const Fight& fight : fights) {
        SCOPED_TRACE(fight.name);
        Make(fight.board);
        AI::BlockSearch search = Search();
        // Estimate takes nothing but a combination, and Prepare is given no scoring, so the
        // weights reach the search through Run. It has to come before the estimate even though its
        // results are not looked at here.
        search.Run(scoring, Untimed());
        // Every board has one blocker, the unblocked fights included, so that there is exactly one
        // entry and the counter built below with one position fits the search.
        ASSERT_EQ(search.GetEntries().size(), 1u);
        AI::CombinationCounter counter;
        counter.Build(1);
        // A digit of 0 leaves the blocker at home and a digit from 1 up names one of its options.
        // With one attacker there is one option, so the limit is 1.
        counter.SetLimit(0, 1);
        counter.SetDigit(0, fight.block ? 1 : 0);
        EXPECT_FLOAT_EQ(search.Estimate(counter), fight.estimate);
    }
}

// Low life left within reach of the attackers that live through combat weighs more than the
// table: at 6 life a blocker that kills the small attacker but lets the 5/5 through leaves 1 life
// under the 5/5; throwing it in front of the 5/5 leaves 5.
TEST_F(BlockSearchTest, LowLifeLeftInReachOfTheSurvivorsOutweighsKillingASmallAttacker)
{
    // The same board is judged at two life totals, so only the life can change the answer. At 20
    // life, blocking the 1/2 leaves 20 - 5 = 15, well out of reach of the 5/5, and the 2/2 kills
    // its attacker and survives the 1 damage.
    struct Case {
        const char* name;
        int32_t life;
        const char* blocks;
    } cases[] = {
        {"at 6 life it stops the 5/5", 6, "x>a"},
        {"at 20 life it kills the 1/2", 20, "x>b"},
    };
    const AI::CombatScoring scoring = PuzzleScoring();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make("battlefield ash a types=creature power=5 toughness=5 ready\n"
             "battlefield ash b types=creature power=1 toughness=2 ready\n"
             "battlefield brine x types=creature power=2 toughness=2");
        // Set before the search runs, because the life left after combat is part of the score.
        // Make builds the board afresh for each case, so the total has to be set again each time.
        brine->SetLifeTotalDirect(c.life);
        AI::BlockSearch search = Search();
        EXPECT_TRUE(search.Run(scoring, Untimed()));
        EXPECT_EQ(BestBlocks(search), c.blocks);
    }
}

// With a worth for taking part in the fight, every blocker earned it: two chump blockers on an
// attacker they cannot kill scored above one, though the second only gives the attacker a choice
// of which to kill. Blockers that kill the attacker, and blockers soaking up trample, still earn it.
TEST_F(BlockSearchTest, ExtraBlockersOnASurvivorEarnNothingForTakingPart)
{
    // The life totals force at least one block. At 1 life an unblocked 1/4 is lethal. The two
    // blockers of the first case deal 1 + 2 = 3 against toughness 4, so the second adds nothing
    // and the cheaper one should stand alone. The trampler deals 3 against 2 life: one 1/1 soaks
    // up 1 and the other 2 are lethal, while two soak up 2 and leave 1 life.
    struct Case {
        const char* name;
        const char* board;
        int32_t life;
        const char* blocks;
    } cases[] = {
        {"the cheaper chump blocker alone on 1 life", "battlefield ash a types=creature power=1 toughness=4 ready\n"
                                                      "battlefield brine x types=creature power=1 toughness=1\n"
                                                      "battlefield brine y types=creature power=2 toughness=1",
         1, "x>a"},
        {"the tougher blocker alone lives through it", "battlefield ash a types=creature power=1 toughness=4 ready\n"
                                                       "battlefield brine x types=creature power=1 toughness=1\n"
                                                       "battlefield brine y types=creature power=1 toughness=2",
         1, "y>a"},
        {"a gang that kills the attacker is kept", "battlefield ash a types=creature power=1 toughness=2 ready\n"
                                                   "battlefield brine x types=creature power=1 toughness=1\n"
                                                   "battlefield brine y types=creature power=1 toughness=1",
         1, "x>a y>a"},
        {"both soak up a trampler's damage", "battlefield ash a types=creature power=3 toughness=4 ready keywords=trample\n"
                                             "battlefield brine x types=creature power=1 toughness=1\n"
                                             "battlefield brine y types=creature power=1 toughness=1",
         2, "x>a y>a"},
    };
    AI::CombatScoring scoring = PuzzleScoring();
    // Makes taking part worth half a creature's score. Without a sizeable worth here an extra
    // blocker would have nothing to gain, and the cases would not show whether the reward is
    // withheld from it.
    scoring.combatInvolved = 0.5f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make(c.board);
        brine->SetLifeTotalDirect(c.life);
        AI::BlockSearch search = Search();
        EXPECT_TRUE(search.Run(scoring, Untimed()));
        EXPECT_EQ(BestBlocks(search), c.blocks);
    }
}

// The team's own block choice fears a pump: a gang that kills its attacker only just, while the
// attacking side holds a card and an untapped land, would lose a blocker and kill nothing.
TEST_F(BlockSearchTest, AGangThatAPumpWouldUndoIsLeftWhileTheAttackerCanAnswer)
{
    // The two 2/2s deal 2 + 2 = 4, exactly the attacker's toughness, so any growth in toughness
    // saves it. In the kept-gang case two 4/6s deal 8 against toughness 5, which leaves 3 to
    // spare, and the attacker's 2 damage is far from killing a 6 toughness blocker.
    const std::string attack = "battlefield ash a types=creature power=2 toughness=4 ready\n";
    const std::string gang = "battlefield brine x types=creature power=2 toughness=2\n"
                             "battlefield brine y types=creature power=2 toughness=2\n";
    // The card in hand and the untapped land are the two signs that the attacker can answer. The
    // cases take away one at a time, and losing either is enough for the gang to be chosen again.
    const std::string card = "hand ash h types=instant\n";
    const std::string land = "battlefield ash l types=land\n";
    const struct {
        const char* name;
        std::string board;
        bool fearTricks;
        const char* blocks;
    } cases[] = {
        {"a card and an untapped land: the gang is left", attack + gang + card + land, true, ""},
        {"no card in the attacker's hand", attack + gang + land, true, "x>a y>a"},
        {"its only land tapped", attack + gang + card + "battlefield ash l types=land tapped\n", true, "x>a y>a"},
        {"a gang that kills it through the pump is kept",
         "battlefield ash a types=creature power=2 toughness=5 ready\n"
         "battlefield brine x types=creature power=4 toughness=6\nbattlefield brine y types=creature power=4 toughness=6\n" +
             card + land,
         true, "x>a y>a"},
        {"a search that does not fear tricks (a prediction, the rules' own) keeps the gang", attack + gang + card + land,
         false, "x>a y>a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Make(c.board);
        // The fear of tricks is an option of the search and not of the board: the first and the
        // last case use the same board and differ only in this flag.
        AI::BlockSearch search = Search(AI::RESULT_CAP, c.fearTricks);
        EXPECT_TRUE(search.Run(PuzzleScoring(), Untimed()));
        EXPECT_EQ(BestBlocks(search), c.blocks);
        // The kept gang of the first case carries what the pump would cost it.
        const bool first = &c == &cases[0];
        // The feared gang is not thrown out of the results. It stays in the list with a risk
        // attached and is merely ranked below a safer choice, so its cost can still be read here.
        for (const AI::SearchResult& result : search.GetResults()) {
            const bool isGang = search.BlocksOf(result.counter).size() == 2;
            if (first && isGang) {
                EXPECT_GT(result.trickRisk, 0.0f);
            }
            // With the option off the risk must be exactly 0, not just small, so that predictions
            // and rule checks are scored as if the attacker had no answer.
            if (!c.fearTricks) {
                EXPECT_EQ(result.trickRisk, 0.0f);
            }
        }
    }
}

// Entries are the positions of the combination counter: one blocker with the attackers it may
// take. These checks read them straight after Search, as preparing the search is enough to build
// them.
TEST_F(BlockSearchTest, EntriesFollowTheirBlockersRules)
{
    Make("battlefield ash a types=creature power=2 toughness=2 ready keywords=41\n"
         "battlefield ash b types=creature power=2 toughness=2 ready keywords=flying\n"
         "battlefield brine x types=creature power=1 toughness=1\n"
         "battlefield brine y types=creature power=1 toughness=1 keywords=60,reach\n"
         "battlefield brine z types=creature power=1 toughness=1 tapped");
    AI::BlockSearch lured = Search();
    // The lure leaves every able blocker only the lure: x, and y although it could block the
    // flier; z is tapped and gets no entry.
    ASSERT_EQ(lured.GetEntries().size(), 2u);
    // Options are indexes into the search's own attacker list, not object pointers, so each one is
    // looked up there before it is compared with the creature on the board. The flag has to be on
    // both entries, since both creatures are able to block the lure.
    for (const AI::BlockerEntry& entry : lured.GetEntries()) {
        EXPECT_TRUE(entry.flags & AI::BlockerEntry::MUST_BLOCK);
        ASSERT_EQ(entry.options.size(), 1u);
        EXPECT_EQ(lured.GetAttackers()[static_cast<size_t>(entry.options[0])].object, board->Get("a"));
    }

    Make("battlefield ash a types=creature power=2 toughness=2 ready\n"
         "battlefield ash b types=creature power=2 toughness=2 ready keywords=flying\n"
         "battlefield brine x types=creature power=1 toughness=1\n"
         "battlefield brine y types=creature power=1 toughness=1 keywords=60,reach");
    // Without the lure y may take a and the flier b at once. One digit can name only one attacker,
    // so y is spread over two entries with one option each, and both digits can be set in the same
    // combination.
    AI::BlockSearch split = Search();
    int32_t entriesOfY = 0;
    int32_t copies = 0;
    // The loop finds x and y by pointer and assumes nothing about the order of the entries. Of y's
    // two entries only one carries SPLIT_COPY, so code that counts blockers can tell the extra
    // entry from a second creature.
    for (const AI::BlockerEntry& entry : split.GetEntries()) {
        if (entry.blocker == board->Get("x")) {
            EXPECT_EQ(entry.options.size(), 1u) << "x cannot block the flier";
        }
        if (entry.blocker != board->Get("y")) continue;
        ++entriesOfY;
        copies += (entry.flags & AI::BlockerEntry::SPLIT_COPY) ? 1 : 0;
        EXPECT_EQ(entry.options.size(), 1u);
    }
    EXPECT_EQ(entriesOfY, 2) << "one entry per attacker y could block";
    EXPECT_EQ(copies, 1);
    // Nothing on this board demands or forbids a combination, and splitting a blocker into two
    // entries does not by itself create a rule that has to be counted.
    EXPECT_TRUE(split.GetRules().IsTrivial());
}

TEST_F(BlockSearchTest, MinimalBlocksAndRepeatableResults)
{
    // The expected blocks are the fewest that satisfy the rules, whatever they cost. A lure takes
    // both 1/1s although they die, and a board that requires nothing gives an empty declaration.
    struct Case {
        const char* name;
        const char* board;
        const char* minimal;
    } cases[] = {
        {"nothing required: no blocks", "battlefield ash a types=creature power=2 toughness=2 ready\nbattlefield brine x types=creature power=1 toughness=1", ""},
        {"a lure takes its blocker", "battlefield ash a types=creature power=2 toughness=2 ready keywords=41\n"
                                     "battlefield brine x types=creature power=1 toughness=1\nbattlefield brine y types=creature power=1 toughness=1",
         "x>a y>a"},
        {"a creature that must block blocks", "battlefield ash a types=creature power=2 toughness=2 ready\n"
                                              "battlefield brine x types=creature power=1 toughness=1 keywords=34",
         "x>a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make(c.board);
        AI::BlockSearch search = Search();
        CAIDecision decision;
        // Takes no scoring and needs no Run before it: the choice rests on the rules and not on
        // what a fight is worth. An empty set of blocks is still a decision, so the call must
        // succeed in the first case too.
        ASSERT_TRUE(search.MinimalBlocks(Untimed(), decision));
        EXPECT_EQ(decision.kind, CAIDecision::DECLARE_BLOCKS);
        EXPECT_EQ(decision.decidingPlayer, brine);
        std::vector<std::string> words;
        for (const AIPairing& pairing : decision.pairings) words.push_back(label(pairing.object) + ">" + label(pairing.attacker));
        std::sort(words.begin(), words.end());
        std::string text;
        for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
        EXPECT_EQ(text, c.minimal);
        // Brine has to be in the declaring state before the decision is carried out. The checks
        // below then ask the duel itself, so a decision that only looks right in its pairings does
        // not pass.
        brine->SetDeclarationMode(COMBAT_STATE_DECLARING_BLOCKERS);
        EXPECT_TRUE(decision.Execute());
        for (const AIPairing& pairing : decision.pairings) EXPECT_TRUE(pairing.object->IsBlockingAttacker(pairing.attacker));
    }

    // The same board searched twice keeps the same results in the same order.
    Make("battlefield ash a types=creature power=2 toughness=2 ready\n"
         "battlefield ash b types=creature power=3 toughness=1 ready\n"
         "battlefield brine x types=creature power=1 toughness=1\n"
         "battlefield brine y types=creature power=1 toughness=1\n"
         "battlefield brine z types=creature power=2 toughness=3");
    const AI::CombatScoring scoring = PuzzleScoring();
    AI::BlockSearch first = Search();
    AI::BlockSearch second = Search();
    first.Run(scoring, Untimed());
    second.Run(scoring, Untimed());
    // Each blocker can take a, take b or stay home, so there are 3 * 3 * 3 = 27 combinations. No
    // rule forbids one and the cap is large enough, so all of them are kept.
    ASSERT_EQ(first.GetResults().size(), 27u) << "three blockers with two options each";
    ASSERT_EQ(first.GetResults().size(), second.GetResults().size());
    for (size_t i = 0; i < first.GetResults().size(); ++i) {
        // Combination and score are compared exactly and position by position. Results with equal
        // scores must therefore come out in the same order too, which a ranking without a fixed
        // order for ties would not give.
        EXPECT_EQ(first.GetResults()[i].counter, second.GetResults()[i].counter);
        EXPECT_EQ(first.GetResults()[i].score, second.GetResults()[i].score);
        if (i > 0) {
            EXPECT_GE(first.GetResults()[i - 1].score, first.GetResults()[i].score) << "best first";
        }
    }
}

// The duel's simple block mode tries each blocker alone with each attacker it could block, and
// no block: a lone blocker that breaks a rule is then no block at all.
TEST_F(BlockSearchTest, SimpleModeTriesEachBlockerAlone)
{
    const std::string three = "battlefield ash a types=creature power=2 toughness=2 ready\n"
                              "battlefield ash b types=creature power=3 toughness=1 ready\n"
                              "battlefield brine x types=creature power=1 toughness=1\n"
                              "battlefield brine y types=creature power=1 toughness=1\n"
                              "battlefield brine z types=creature power=2 toughness=3";
    const std::string twoOrMore = "battlefield ash a types=creature power=3 toughness=3 ready keywords=42\n"
                                  "battlefield brine x types=creature power=3 toughness=3\n"
                                  "battlefield brine y types=creature power=1 toughness=1";
    // Alone, each of three blockers has two attackers to try, which makes six, and no block makes
    // seven. With two or more required, two blockers on one attacker give 2 * 2 = 4 combinations,
    // of which the two lone blocks are illegal, so 2 remain. The simple mode only ever tries the
    // lone ones, so no block is all it has left.
    struct Case {
        const char* name;
        std::string board;
        bool simple;
        size_t results;
        const char* blocks;
    } cases[] = {
        {"every combination", three, false, 27, "y>b z>a"}, // x and y tie; the counter order picks y
        {"each blocker alone", three, true, 2 + 2 + 2 + 1, "z>a"},
        {"two or more: both block", twoOrMore, false, 2, "x>a y>a"},
        {"two or more alone is no block", twoOrMore, true, 1, ""},
    };
    const AI::CombatScoring scoring = PuzzleScoring();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make(c.board);
        // The mode is switched on the duel here and not through the search's options, and set for
        // both values, so that no case relies on the state another left behind. It is set before
        // the search is prepared.
        duel->SetSimpleBlockSearch(c.simple);
        AI::BlockSearch search = Search();
        search.Run(scoring, Untimed());
        EXPECT_EQ(search.GetResults().size(), c.results);
        EXPECT_EQ(BestBlocks(search), c.blocks);
        for (const AI::SearchResult& result : search.GetResults()) {
            // Counting the chosen digits shows that the simple mode never combines blockers. That
            // is also why it settles for z on a, where z kills the 2/2 and lives, and cannot add y
            // on b.
            if (c.simple) {
                EXPECT_LE(result.counter.CountChosen(), 1);
            }
            EXPECT_NE(search.GetRules().Count(result.counter), AI::BlockRules::ILLEGAL);
        }
    }
}

// Blocks predicted for the attacking team are the defenders' declaration: the decision names the
// defending player, so carrying it out declares them.
TEST_F(BlockSearchTest, PredictedBlocksAreDecidedByTheDefender)
{
    // The second case checks the empty prediction: with nothing able to block, the decision must
    // still exist, still belong to Brine and still be carried out successfully.
    struct Case {
        const char* name;
        const char* board;
        const char* blocks;
    } cases[] = {
        {"deathtouch blocks the attacker", "battlefield ash a types=creature power=4 toughness=4 ready\n"
                                           "battlefield brine x types=creature power=1 toughness=1 keywords=deathtouch",
         "x>a"},
        {"nothing can block the flier", "battlefield ash a types=creature power=2 toughness=2 ready keywords=flying\n"
                                        "battlefield brine x types=creature power=1 toughness=1",
         ""},
    };
    const AI::CombatScoring scoring = PuzzleScoring();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make(c.board);
        // Search() would prepare for Brine's own team, so this one is set up by hand with Ash's
        // team and the option to choose for the others. The deciding player must come out as Brine
        // all the same.
        AI::BlockSearch search;
        AI::BlockSearch::Options options;
        options.others = true;
        options.prediction = true;
        search.Prepare(*duel, *ash->GetTeam(), nullptr, options);
        search.Run(scoring, Untimed());
        CAIDecision decision;
        ASSERT_TRUE(search.MakeDecision(0, decision));
        EXPECT_EQ(decision.decidingPlayer, brine);
        std::string declared;
        // No sorting is needed here, as each board has a single blocker and so at most one
        // pairing.
        for (const AIPairing& pairing : decision.pairings) declared += label(pairing.object) + ">" + label(pairing.attacker);
        EXPECT_EQ(declared, c.blocks);
        brine->SetDeclarationMode(COMBAT_STATE_DECLARING_BLOCKERS);
        EXPECT_TRUE(decision.Execute());
        for (const AIPairing& pairing : decision.pairings) EXPECT_TRUE(pairing.object->IsBlockingAttacker(pairing.attacker));
    }
}

// A clock past the time-out stops the enumeration after its first stride, and the stop comes
// from the clock it was given.
TEST_F(BlockSearchTest, StopsOnTheInjectedClock)
{
    std::string text = "battlefield ash a types=creature power=2 toughness=2 ready\nbattlefield ash b types=creature power=2 toughness=2 ready\n";
    // Eight blockers with two attackers give 3 to the power of 8, or 6561 combinations, enough to
    // fill the result cap in the full run and to leave much undone when the clock stops the other.
    for (int i = 0; i < 8; ++i) text += "battlefield brine blocker" + std::to_string(i) + " types=creature power=1 toughness=1\n";
    Make(text);
    AI::CombatScoring scoring = PuzzleScoring();
    scoring.timeoutFactor = 1.0f;
    float now = 0.0f;
    AI::SearchClock clock;
    // Every reading moves the time on by 1, twice the window of 0.5, so any two readings lie
    // further apart than the window allows. The time depends only on how often the clock is read,
    // never on the speed of the machine. The lambda holds now by reference, so now has to outlive
    // the search's run.
    clock.now = [&now]() { return now += 1.0f; };
    clock.window = 0.5f;
    AI::BlockSearch timed = Search();
    timed.Run(scoring, clock);
    AI::BlockSearch full = Search();
    full.Run(scoring, Untimed());
    EXPECT_EQ(full.GetResults().size(), static_cast<size_t>(AI::RESULT_CAP));
    EXPECT_LT(timed.GetResults().size(), full.GetResults().size());
    // A stop by the clock still leaves what was tried up to then, so a caller that runs out of
    // time has a block to declare.
    EXPECT_GT(timed.GetResults().size(), 0u);
}

// Run in slices of any size, with a window that ends it early, one it ends within and untimed,
// keeping every result, only the best or in the simple mode, the search finds what it finds run
// whole, in the same order, for the same work, over boards made from a seed.
TEST_F(BlockSearchTest, ASearchInSlicesFindsWhatTheWholeSearchFinds)
{
    const AI::CombatScoring scoring = PuzzleScoring();
    int32_t sliced = 0;
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        std::mt19937 random(seed);
        // All draws of a board come from this one generator, so an added or moved draw changes
        // everything after it for that seed. The distribution may also draw differently under
        // another standard library, which is why the board's text goes into the trace of a
        // failure.
        const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
        const auto stats = [&] {
            std::string text = " types=creature power=" + std::to_string(pick(1, 5)) + " toughness=" + std::to_string(pick(1, 5));
            // Of the six values only 0 and 1 give a keyword, so about a third of the creatures fly
            // or strike first.
            const int keyword = pick(0, 5);
            if (keyword == 0) text += " keywords=flying";
            if (keyword == 1) text += " keywords=first_strike";
            return text;
        };
        std::string text;
        const char* attackers[] = {"a", "b", "c"};
        const char* blockers[] = {"x", "y", "z", "u", "v"};
        for (int i = 0, n = pick(1, 3); i < n; ++i) text += std::string("battlefield ash ") + attackers[i] + stats() + " ready\n";
        for (int i = 0, n = pick(1, 5); i < n; ++i) text += std::string("battlefield brine ") + blockers[i] + stats() + "\n";
        Make(text);
        for (const float window : {0.002f, 2.0f, 0.0f}) {
            for (const int variant : {0, 1, 2}) {
                SCOPED_TRACE(std::to_string(seed) + ", window " + std::to_string(window) + ", options " + std::to_string(variant) + "\n" + text);
                // A search is spent once it has run, so the whole run and each slice size get a
                // newly prepared one on the same board, with the same options. A cap of 0 keeps
                // just the best result.
                const auto prepared = [&] {
                    AI::BlockSearch search;
                    AI::BlockSearch::Options options;
                    options.resultCap = variant == 1 ? 0 : AI::RESULT_CAP;
                    options.simpleBlock = variant == 2;
                    search.Prepare(*duel, *brine->GetTeam(), nullptr, options);
                    return search;
                };
                // A clock counts work through a shared pointer, so copies of one clock add to the
                // same total. Each search needs its own, or the sums compared below would run
                // together. A window of 0 picks the untimed clock, which is given a counter by
                // hand so that its work can be compared as well.
                const auto clock = [&] {
                    AI::SearchClock made = window > 0.0f ? AI::SearchClock{} : Untimed();
                    made.window = window;
                    if (window > 0.0f) made.UseWorkClock(AI::WORK_CLOCK_STEP);
                    else made.work = std::make_shared<int64_t>(0);
                    return made;
                };
                // Score and digits are written out as one line per result, so a single comparison
                // covers the number of results, their content and their order, and a failure
                // prints readable lines.
                const auto lines = [](const AI::BlockSearch& search) {
                    std::vector<std::string> out;
                    for (const AI::SearchResult& r : search.GetResults()) {
                        AI::CombinationCounter counter = r.counter;
                        std::string line = std::to_string(r.score) + ":";
                        for (int32_t p = 0; p < counter.GetPositionCount(); ++p) line += " " + std::to_string(counter.GetDigit(p));
                        out.push_back(line);
                    }
                    return out;
                };
                const AI::SearchClock wholeClock = clock();
                AI::BlockSearch whole = prepared();
                whole.Run(scoring, wholeClock);
                for (const int64_t slice : {1, 7, 100}) {
                    SCOPED_TRACE(slice);
                    const AI::SearchClock slicedClock = clock();
                    AI::BlockSearch search = prepared();
                    search.Begin(scoring, slicedClock);
                    // Continue returns true once the search has finished. A negative slice must
                    // report unfinished and leave the search as it was; if it tried even one
                    // combination, the work compared below would still have to agree with the
                    // whole run.
                    EXPECT_FALSE(search.Continue(-1)) << "a slice below 0 tries nothing";
                    // Counts the slices that left work over. The limit of 100000 keeps a search
                    // that never finishes from hanging the test; the IsRunning check after the
                    // loop then reports it.
                    int32_t calls = 0;
                    while (!search.Continue(slice) && calls < 100000) ++calls;
                    EXPECT_FALSE(search.IsRunning());
                    EXPECT_EQ(lines(search), lines(whole));
                    // Equal work shows that slicing neither repeats a combination nor skips one at
                    // a boundary. It also means that a window ends the search at the same point
                    // however it was cut up.
                    EXPECT_EQ(*slicedClock.work, *wholeClock.work);
                    EXPECT_EQ(search.GetWorkDone(), *slicedClock.work);
                    if (slice == 1 && calls > 2) ++sliced;
                }
            }
        }
    }
    // Slices of 1 are run 12 * 3 * 3 = 108 times, over the seeds, windows and option sets. More
    // than 20 of these must leave work over at least three times, otherwise the comparisons above
    // would hardly have tested a resumed search.
    EXPECT_GT(sliced, 20) << "most boards take several slices";
}

// A search in slices reads the creatures afresh in each slice: the duel may move between slices,
// and every combination tried after it moved is scored on the creatures as they are then (each
// result's score less a fresh estimate of its combination is the one base score).
TEST_F(BlockSearchTest, ASliceScoresTheCreaturesAsTheyAreWhenItRuns)
{
    // Two blockers with two attackers to choose from give 3 * 3 = 9 combinations, so a cap of 64
    // drops none and there is plenty left to try after the first slice.
    Make("battlefield ash a types=creature power=2 toughness=2 ready\n"
         "battlefield ash b types=creature power=1 toughness=1 ready\n"
         "battlefield brine x types=creature power=1 toughness=2\n"
         "battlefield brine y types=creature power=2 toughness=3\n");
    AI::SearchClock clock = Untimed();
    clock.work = std::make_shared<int64_t>(0);
    AI::BlockSearch search = Search(64); // every combination's result kept
    search.Begin(PuzzleScoring(), clock);
    ASSERT_FALSE(search.Continue(1)) << "the walk goes on after one combination";
    // Between slices the attackers grow: a kills what it meets, b survives a 1/2.
    board->Get("a")->GetCharacteristics().SetPower(5);
    board->Get("b")->GetCharacteristics().SetToughness(4);
    int32_t calls = 0;
    while (!search.Continue(1) && calls < 1000) ++calls;
    ASSERT_FALSE(search.IsRunning());
    std::map<std::string, int32_t> bases;
    for (const AI::SearchResult& result : search.GetResults()) {
        char text[32];
        // Estimate reads the creatures as they are now. A score made after the change differs from
        // it by the same base for every combination, while one made on the old creatures can leave
        // another remainder. Rounding to three decimals keeps float noise from splitting one base
        // into several keys.
        std::snprintf(text, sizeof text, "%.3f", result.score - search.Estimate(result.counter));
        ++bases[text];
    }
    ASSERT_GE(search.GetResults().size(), 4u);
    // At most the combination tried before the change differs.
    ASSERT_FALSE(bases.empty());
    // Picks the remainder shared by the most results. With nine results at least eight must share
    // it, which leaves room only for the one combination scored before the creatures changed.
    const auto most = std::max_element(bases.begin(), bases.end(), [](const auto& l, const auto& r) { return l.second < r.second; });
    EXPECT_GE(most->second, static_cast<int32_t>(search.GetResults().size()) - 1);
}

} // namespace
