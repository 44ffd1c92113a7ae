// Target queries on a small board: a table of asks (candidates from a filter or a given list,
// counts, optional, choose all, distribution, random, nothing to choose, hints) with the state
// each leaves and the answers it takes or refuses; the commit of a distribution; the orders; the
// re-check of chosen targets; cancelling; the network default; copying a filter; and the player's
// target step working an answer off through the answerer.
#include "rules/duel/TargetQuery.h"

#include "rules/duel/BoardBuilder.h"
#include "rules/duel/DataChest.h"
#include "rules/duel/DuelFixture.h"
#include "rules/duel/FakeQueryNetwork.h"
#include "rules/duel/QueryAnswerer.h"
#include "rules/duel/QueryPool.h"
#include "rules/duel/TargetSorter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace VOR;

// Five objects lie on the battlefield and one in hand. Four are creatures, two for each player,
// which is where the candidate counts of 4 and 2 below come from. The relic shares their zone but
// is no creature, so it serves as the answer a creature filter must refuse. Adding a permanent
// here changes the counts in several tests.
const char* const BOARD = R"(
    battlefield ash   bear  types=creature power=2 toughness=2
    battlefield ash   giant types=creature power=5 toughness=5
    battlefield brine drake types=creature power=3 toughness=1
    battlefield brine newt  types=creature power=1 toughness=1
    battlefield brine relic types=artifact power=0 toughness=0
    hand        ash   spell types=sorcery
)";

// Which candidates a case's filter looks at.
enum FilterShape {
    CREATURES,                // every creature on the battlefield
    ARTIFACT_CREATURE,        // creatures that are artifacts: none
    ASH_CREATURES_ENEMY_ONLY, // Ash's creatures, under a restricting enemy-only hint
    PLAYERS,                  // both players
    // The list names an object in hand next to one on the battlefield, so an answer of the spell
    // shows that a given list is not bound to one zone.
    GIVEN,                    // no filter: the list bear, spell
};

// What asking left behind.
enum Outcome { OPEN,
               ANSWERED,
               // Submitted excludes answered: the table test compares IsAnswered and IsSubmitted
               // with one outcome each, so a submitted query must still report itself unanswered,
               // and an open one must report neither.
               SUBMITTED };

// One row of the table: the ask, the state right after it, and then optionally one answer with its
// effect. The expectations on the counts and candidates hold before any answer is given.
struct AskCase {
    const char* name;
    FilterShape shape;
    int32_t count;
    uint32_t flags;
    // Matters when nothing is legal: the required ask then ends submitted instead of answered.
    // With TARGET_OPTIONAL as well, the query ends answered all the same.
    bool submittable;
    Outcome outcome;
    // The minimum drops to the number of candidates while the maximum keeps what was asked: 6
    // asked of 4 creatures gives 4 and 6. TARGET_ALL moves both, so 1 asked of 4 gives 4 and 4.
    // TARGET_OPTIONAL leaves the minimum at 1 even though an empty answer is then accepted.
    int32_t minCount;
    int32_t maxCount;
    size_t candidates;
    const char* answer; // labels, comma separated ("" answers nothing); null: no answer tried
    bool accepted;
    const char* stored; // what the answer chest holds afterwards, in key order
};

// The rows run in order against one duel and one answer chest, so a row must not count on a chest
// left empty by the row before it. A refused answer stores nothing at all, not even the part of it
// that was legal.
const AskCase ASKS[] = {
    {"one of four", CREATURES, 1, 0, false, OPEN, 1, 1, 4, "drake", true, "drake"},
    {"too few chosen", CREATURES, 2, 0, false, OPEN, 2, 2, 4, "drake", false, ""},
    {"the same twice", CREATURES, 2, 0, false, OPEN, 2, 2, 4, "drake,drake", false, ""},
    {"too many chosen", CREATURES, 1, 0, false, OPEN, 1, 1, 4, "drake,newt", false, ""},
    {"not a candidate", CREATURES, 1, 0, false, OPEN, 1, 1, 4, "relic", false, ""},
    {"optional takes none", CREATURES, 1, TARGET_OPTIONAL, false, OPEN, 1, 1, 4, "", true, ""},
    {"submittable takes none", CREATURES, 1, TARGET_SUBMITTABLE, false, OPEN, 1, 1, 4, "", true, ""},
    {"more asked than there are", CREATURES, 6, 0, false, OPEN, 4, 6, 4, "bear,giant,drake,newt", true,
     "bear,giant,drake,newt"},
    {"choose all", CREATURES, 1, TARGET_ALL, false, OPEN, 4, 4, 4, "newt,drake,giant,bear", true,
     "newt,drake,giant,bear"},
    {"players", PLAYERS, 1, 0, false, OPEN, 1, 1, 2, "brine", true, "brine"},
    {"nothing legal", ARTIFACT_CREATURE, 1, 0, false, ANSWERED, 0, 1, 0, nullptr, false, ""},
    {"nothing legal, submittable", ARTIFACT_CREATURE, 1, 0, true, SUBMITTED, 0, 1, 0, nullptr, false, ""},
    {"nothing legal, optional", ARTIFACT_CREATURE, 1, TARGET_OPTIONAL, true, ANSWERED, 0, 1, 0, nullptr, false, ""},
    {"count 0", CREATURES, 0, 0, false, ANSWERED, 0, 0, 0, nullptr, false, ""},
    {"choose all of nothing", ARTIFACT_CREATURE, 1, TARGET_ALL, false, ANSWERED, 0, 0, 0, nullptr, false, ""},
    {"enemy-only hint relaxed", ASH_CREATURES_ENEMY_ONLY, 1, 0, false, OPEN, 1, 1, 2, "bear", true, "bear"},
    {"enemy-only hint kept when optional", ASH_CREATURES_ENEMY_ONLY, 1, TARGET_OPTIONAL, false, ANSWERED, 0, 1, 0,
     nullptr, false, ""},
    {"given list", GIVEN, 1, 0, false, OPEN, 1, 1, 2, "spell", true, "spell"},
    {"given list refuses others", GIVEN, 1, 0, false, OPEN, 1, 1, 2, "drake", false, ""},
};

// Gives each test its own two-player duel with BOARD on it, one scratch chest for answers, and
// helpers that translate between labels and target items. Tests ask through Ask, answer, compare
// Stored with a string, and then hand the query back to the pool themselves.
class TargetQueryTest : public duel_test::DuelFixture {
protected:
    void SetUp() override
    {
        DuelFixture::SetUp();
        duel = Build(duel_test::TwoPlayerConfig());
        // A fatal failure here ends SetUp, and googletest then skips the test body but still runs
        // TearDown, so TearDown has to cope with members that were never filled.
        ASSERT_NE(duel, nullptr);
        board = std::make_unique<duel_test::BoardBuilder>(*duel);
        ASSERT_TRUE(board->Build(BOARD));
        ash = board->Seat("ash");
        brine = board->Seat("brine");
        pool = &duel->GetQueryPool();
        // The chest comes from the duel's own scratch chests and is held for the whole test, so
        // successive asks write into the same one.
        answer = CDataChestRef::Adopt(duel->GetScratchChests().Acquire(CHEST_TAG_SCRATCH));
    }
    void TearDown() override
    {
        // The chest belongs to the duel's scratch chests and the builder was made on the duel, so
        // both are let go before the duel itself is destroyed. Keep this order when adding members
        // that refer to the duel.
        answer = nullptr;
        board.reset();
        duel.reset();
        DuelFixture::TearDown();
    }

    // Builds the filter for a shape and returns it by value, so each caller has its own to change,
    // for example by setting another hint. It reads ash, so it can be used only once SetUp has
    // found the seats.
    CFilter MakeFilter(FilterShape shape)
    {
        CFilter filter(duel.get());
        filter.Clear();
        FilterElementParams creature;
        creature.op = OP_EQUALS;
        creature.value = CARD_TYPE_CREATURE;
        switch (shape) {
        case CREATURES: filter.GetRoot().AddElementWithParams(FILTER_TYPE, creature); break;
        case ARTIFACT_CREATURE: {
            FilterElementParams artifact = creature;
            artifact.value = CARD_TYPE_ARTIFACT;
            // Elements side by side under the root must all match. No creature on the board is an
            // artifact, so the pair finds nothing; if either one were enough, it would find the
            // four creatures and the relic.
            filter.GetRoot().AddElementWithParams(FILTER_TYPE, creature);
            filter.GetRoot().AddElementWithParams(FILTER_TYPE, artifact);
            break;
        }
        case ASH_CREATURES_ENEMY_ONLY: {
            filter.GetRoot().AddElementWithParams(FILTER_TYPE, creature);
            FilterElementParams controller;
            controller.op = OP_EQUALS;
            controller.player = ash;
            filter.GetRoot().AddElementWithParams(FILTER_CONTROLLER, controller);
            // The hint contradicts the controller element, since Ash is asked and the creatures
            // are Ash's own. Taken strictly nothing is left: a required ask drops the restriction
            // and offers both creatures, while an optional ask keeps it and ends answered with no
            // candidates.
            filter.SetHint(HINT_ENEMY_ONLY);
            filter.SetHintRestricts(true);
            break;
        }
        // Switches the filter from objects to players; with no further element, both players
        // match.
        case PLAYERS: filter.SetFilterType(FILTER_TYPE_PLAYERS); break;
        // Nothing is added, because the table test passes a null filter and the list instead of
        // this one.
        case GIVEN: break;
        }
        return filter;
    }

    // Fills exactly one half of the item, the player or the object. The labels ash and brine are
    // therefore taken by the seats and cannot name an object in these tests.
    TargetItem Item(const std::string& label)
    {
        if (label == "ash") return {nullptr, ash};
        if (label == "brine") return {nullptr, brine};
        return {board->Get(label), nullptr};
    }
    // Splits a comma-separated list in order, keeping duplicates, so that "drake,drake" really
    // offers the same item twice. An empty string gives no items, which is how a row answers with
    // nothing.
    std::vector<TargetItem> Items(const std::string& labels)
    {
        std::vector<TargetItem> items;
        size_t start = 0;
        while (start < labels.size()) {
            // For "drake,newt" the comma is found at 5, and the second search finds none. Capping
            // that result at the length 10 yields "newt" and moves start to 11, which ends the
            // loop; uncapped, npos plus one would wrap to 0 and the loop would start over forever.
            const size_t comma = std::min(labels.find(',', start), labels.size());
            items.push_back(Item(labels.substr(start, comma - start)));
            start = comma + 1;
        }
        return items;
    }
    // The reverse of Item for the labels listed here. Has is asked before Get because skirmisher,
    // lurker and golem exist only in the test that builds them. An object under another label
    // comes out as "?", so a new label used in an expectation must be added to the list.
    std::string Label(const TargetItem& item)
    {
        if (item.player) return item.player == ash ? "ash" : "brine";
        for (const char* label : {"bear", "giant", "drake", "newt", "relic", "spell", "skirmisher", "lurker", "golem"})
            if (board->Has(label) && board->Get(label) == item.object) return label;
        return "?";
    }
    // The answer chest in key order, with the amount after a colon where one is stored.
    std::string Stored(bool amounts = false)
    {
        std::string text;
        // Has no bound of its own: it walks the keys by position and stops at the first position
        // for which the chest reports no key.
        for (int32_t n = 0;; ++n) {
            int32_t key = 0;
            if (!answer.get()->GetNthKey(n, key)) break;
            // A key holds either a card or a player, so both are read and the one that is null
            // tells Label which kind it is.
            TargetItem item{answer.get()->GetCardPtr(key), answer.get()->GetPlayerPtr(key)};
            if (!text.empty()) text += ",";
            text += Label(item);
            if (amounts) text += ":" + std::to_string(answer.get()->GetAssignment(key));
        }
        return text;
    }

    // Always asks Ash. Callers pass either a filter or a given list and null for the other. The
    // request dies when this returns, but the filter, the list and the chest it points to stay
    // with the caller, who should keep them alive while the query is used and must release the
    // query.
    CQueryTarget* Ask(const CFilter* filter, int32_t count, uint32_t flags, bool submittable = false,
                      const std::vector<CObject*>* given = nullptr, CObject* source = nullptr)
    {
        CQueryTarget* query = pool->AcquireTargetQuery();
        TargetQueryRequest request;
        request.player = ash;
        request.source = source;
        request.filter = filter;
        request.given = given;
        request.answer = answer.get();
        request.count = count;
        request.flags = flags;
        request.submittable = submittable;
        query->ChooseTarget(*duel, request);
        return query;
    }

    // Declared ahead of the builder and the chest reference, so that it would also be destroyed
    // after them if members were left to their destructors.
    std::unique_ptr<CDuel> duel;
    std::unique_ptr<duel_test::BoardBuilder> board;
    // The seats and the pool are plain pointers into the duel, not owned here and of no use once
    // TearDown has destroyed it.
    CPlayer* ash = nullptr;
    CPlayer* brine = nullptr;
    CQueryPool* pool = nullptr;
    CDataChestRef answer;
};

// Runs each row through ask, check, answer and release. A row shows the effect of asking alone
// when its answer is null, since the answering part is then skipped.
TEST_F(TargetQueryTest, AsksCountAndAnswerAsEachCaseGives)
{
    for (const AskCase& c : ASKS) {
        SCOPED_TRACE(c.name);
        const CFilter filter = MakeFilter(c.shape);
        const std::vector<CObject*> given = {board->Get("bear"), board->Get("spell")};
        // A source object puts the candidates in display order, as a spell's targets are.
        CQueryTarget* query = Ask(c.shape == GIVEN ? nullptr : &filter, c.count, c.flags, c.submittable,
                                  c.shape == GIVEN ? &given : nullptr, board->Get("spell"));
        EXPECT_EQ(query->IsAnswered(), c.outcome == ANSWERED);
        EXPECT_EQ(query->IsSubmitted(), c.outcome == SUBMITTED);
        EXPECT_EQ(query->GetMinCount(), c.minCount);
        EXPECT_EQ(query->GetMaxCount(), c.maxCount);
        EXPECT_EQ(query->GetCandidates().size(), c.candidates);
        if (c.answer) {
            EXPECT_EQ(query->AnswerChoices(Items(c.answer)), c.accepted);
            // A refusal leaves the query open instead of ending it, so the answered state must
            // match the acceptance exactly.
            EXPECT_EQ(query->IsAnswered(), c.accepted);
        }
        // Also shows that asking empties the chest: "one of four" leaves drake in it, and the
        // refused answer of the next row must find it empty.
        EXPECT_EQ(Stored(), c.stored);
        pool->Release(query);
        // Each row gives its query back before the next one asks, so a query left pending here
        // would point to the row just run.
        EXPECT_FALSE(pool->HasPendingQueries());
    }
}

// Keys are stored in upper case and the last one given is repeated for further items: one key with
// three items fills three buffers. More keys than items still get a buffer each, as two keys with
// one item show. Without keys a default text is used, and a count of 0 gets a text of its own in
// the first buffer.
TEST_F(TargetQueryTest, PromptsFollowTheKeysAndTheCount)
{
    struct Case {
        const char* name;
        std::vector<std::string> keys;
        int32_t count;
        // Each row must list an entry for every prompt index, because the loop below reads the
        // vector without a bounds check; unused buffers are expected to be empty strings.
        std::vector<std::string> expected; // the ten buffers
    };
    const std::string T = "CHOOSETARGET";
    const Case cases[] = {
        {"no keys, twelve items", {}, 12, {T, T, T, T, T, T, T, T, T, T}},
        {"one key, three items", {"pick_a_foe"}, 3, {"PICK_A_FOE", "PICK_A_FOE", "PICK_A_FOE", "", "", "", "", "", "", ""}},
        {"two keys, one item", {"first", "second"}, 1, {"FIRST", "SECOND", "", "", "", "", "", "", "", ""}},
        {"count 0", {}, 0, {"CARD_QUERY_NOTHING_CAN_BE_CHOSEN", "", "", "", "", "", "", "", "", ""}},
        {"a long key is cut", {std::string(200, 'k')}, 1, {std::string(127, 'K'), "", "", "", "", "", "", "", "", ""}},
    };
    const CFilter filter = MakeFilter(CREATURES);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CQueryTarget* query = pool->AcquireTargetQuery();
        TargetQueryRequest request;
        request.player = ash;
        request.filter = &filter;
        request.answer = answer.get();
        request.count = c.count;
        request.prompts = c.keys;
        query->ChooseTarget(*duel, request);
        for (int32_t i = 0; i < CQueryTarget::PROMPT_COUNT; ++i) EXPECT_EQ(query->GetPrompt(i), c.expected[size_t(i)]) << i;
        // An index out of range is clamped to the nearest end, so -3 reads the first prompt and 40
        // the last.
        EXPECT_STREQ(query->GetPrompt(-3), query->GetPrompt(0));
        EXPECT_STREQ(query->GetPrompt(40), query->GetPrompt(9));
        pool->Release(query);
    }
}

// Covers both ways to share out an amount: choosing items one point at a time and finishing, or
// handing over complete shares. Both end with the full 5 stored, because whatever is left over
// goes to the item chosen last.
TEST_F(TargetQueryTest, DistributionGivesTheLastChosenWhatIsLeft)
{
    const CFilter filter = MakeFilter(CREATURES);
    CQueryTarget* query = Ask(&filter, 5, TARGET_DISTRIBUTE, false, nullptr, board->Get("spell"));
    ASSERT_FALSE(query->IsAnswered());
    // In a distribution the count is the amount to share out, so it is not lowered to the number
    // of candidates: 5 stays 5 although only four creatures are offered.
    EXPECT_EQ(query->GetMinCount(), 5);
    ASSERT_EQ(query->GetPreselection().size(), 1u);
    EXPECT_EQ(query->GetPreselection()[0].second, 5) << "the first candidate is shown with the whole amount";
    EXPECT_FALSE(query->CanSubmit()) << "nothing chosen yet";
    query->AddChoice(board->Get("drake"));
    query->AddChoice(board->Get("newt"));
    // IsChosen answers whether an item is used up, not whether it was picked. In a distribution it
    // stays false, which is what lets drake be added a second time.
    EXPECT_FALSE(query->IsChosen(board->Get("drake"))) << "an item may be chosen again";
    query->AddChoice(board->Get("drake"));
    // Three of the five points are given out, and that is enough to submit because the commit
    // places the rest.
    EXPECT_TRUE(query->CanSubmit());
    EXPECT_EQ(board->Get("drake")->GetHighlight(), 2);
    ASSERT_TRUE(query->Finish());
    // The choices drake, newt, drake give drake 2 and newt 1. The 2 points left go to the last
    // chosen, so drake ends with 4. The chest lists each item once, in the order it was first
    // chosen.
    EXPECT_EQ(Stored(true), "drake:4,newt:1");
    EXPECT_EQ(board->Get("drake")->GetHighlight(), 0) << "the commit drops the highlights";
    pool->Release(query);

    struct Case {
        const char* name;
        std::vector<std::pair<const char*, int32_t>> shares;
        bool accepted;
        const char* stored;
    };
    // Shares are judged before anything is stored. 1 and 1 leave 3 over, which makes newt 4, while
    // 4 and 2 exceed 5 and are refused. A share of 0 is refused even when the sum is right, and an
    // item may appear only once here, unlike with AddChoice.
    const Case cases[] = {
        {"shares add up", {{"drake", 3}, {"newt", 2}}, true, "drake:3,newt:2"},
        {"the last takes the rest", {{"drake", 1}, {"newt", 1}}, true, "drake:1,newt:4"},
        {"more than the amount", {{"drake", 4}, {"newt", 2}}, false, ""},
        {"a share of 0", {{"drake", 5}, {"newt", 0}}, false, ""},
        {"the same item twice", {{"drake", 2}, {"drake", 2}}, false, ""},
        {"not a candidate", {{"relic", 5}}, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CQueryTarget* again = Ask(&filter, 5, TARGET_DISTRIBUTE, false, nullptr, board->Get("spell"));
        std::vector<std::pair<TargetItem, int32_t>> shares;
        for (const auto& [label, amount] : c.shares) shares.emplace_back(Item(label), amount);
        EXPECT_EQ(again->AnswerDistribution(shares), c.accepted);
        EXPECT_EQ(Stored(true), c.stored);
        pool->Release(again);
    }
}

// Follows one query through several refused finishes. Each refusal keeps the choices and leaves
// the query open, so the test can go on removing and adding until the last Finish succeeds.
TEST_F(TargetQueryTest, ChoicesAddAndRemoveWithTheirHighlights)
{
    const CFilter filter = MakeFilter(CREATURES);
    CQueryTarget* query = Ask(&filter, 2, 0, false, nullptr, board->Get("spell"));
    CObject* bear = board->Get("bear");
    query->AddChoice(nullptr);
    query->AddPlayerChoice(nullptr);
    EXPECT_TRUE(query->GetChoices().empty()) << "null items are ignored";
    query->AddChoice(bear);
    query->AddPlayerChoice(brine);
    EXPECT_TRUE(query->IsChosen(bear));
    EXPECT_TRUE(query->IsPlayerChosen(brine));
    // The highlight is 2 while an object is chosen, 1 while it is only on offer, and 0 once the
    // choice has been committed.
    EXPECT_EQ(bear->GetHighlight(), 2);
    EXPECT_FALSE(query->Finish()) << "the count is met, but a player is no candidate of a filter over objects";
    query->RemoveChoice(bear);
    EXPECT_EQ(bear->GetHighlight(), 1);
    EXPECT_FALSE(query->IsChosen(bear));
    EXPECT_FALSE(query->Finish()) << "one item of two, and not optional";
    // Takes off Brine, the one choice still standing, so that drake and newt below make up the
    // count of two by themselves.
    query->RemoveLastChoice(true);
    EXPECT_TRUE(query->GetChoices().empty());
    query->AddChoice(board->Get("drake"));
    query->AddChoice(board->Get("newt"));
    EXPECT_TRUE(query->Finish());
    EXPECT_EQ(Stored(), "drake,newt");
    pool->Release(query);
}

// Going back into the choice: the first set go-back flag is cleared with the chosen items (the
// first flag also with its value); nothing happens without a flag; a pooled query starts clean.
TEST_F(TargetQueryTest, GoingBackDropsTheChoiceAndTheFirstSetFlag)
{
    const CFilter filter = MakeFilter(CREATURES);
    // Both go-back steps below run on this one open query, with no answer given in between, so
    // what the first step leaves behind is the starting point of the second.
    CQueryTarget* query = Ask(&filter, 2, 0, false, nullptr, board->Get("spell"));
    CObject* bear = board->Get("bear");
    query->AddChoice(bear);
    EXPECT_FALSE(query->HasAnyGoBackFlag());
    EXPECT_FALSE(query->GoBack()) << "no flag: the choice stays";
    EXPECT_TRUE(query->IsChosen(bear));

    query->SetGoBackFlag(0, true);
    query->SetGoBackFlag(1, true);
    query->SetGoBackFlag(2, true); // ignored
    EXPECT_FALSE(query->HasGoBackFlag(2));
    query->SetGoBackValue(7);
    // Both flags are set, yet one call consumes just the lower one. That resets the value from 7
    // to 0 and leaves flag 1 for the next call.
    EXPECT_TRUE(query->GoBack());
    EXPECT_TRUE(query->GetChoices().empty());
    EXPECT_NE(bear->GetHighlight(), 2) << "the dropped item is no longer shown chosen";
    EXPECT_FALSE(query->HasGoBackFlag(0));
    EXPECT_TRUE(query->HasGoBackFlag(1));
    EXPECT_EQ(query->GetGoBackValue(), 0) << "the first flag takes its value with it";

    query->SetGoBackValue(5);
    query->AddChoice(bear);
    // Flag 1 is now the first one set. Clearing it empties the choice as before but does not touch
    // the value, which stays 5.
    EXPECT_TRUE(query->GoBack());
    EXPECT_FALSE(query->HasAnyGoBackFlag());
    EXPECT_EQ(query->GetGoBackValue(), 5) << "the second flag has no value";
    EXPECT_TRUE(query->GetChoices().empty());

    // The query is released with a flag still set and a value of 5, so the next one acquired shows
    // whether such state carries over.
    query->SetGoBackFlag(1, true);
    pool->Release(query);
    CQueryTarget* again = Ask(&filter, 1, 0, false, nullptr, board->Get("spell"));
    EXPECT_FALSE(again->HasAnyGoBackFlag());
    EXPECT_EQ(again->GetGoBackValue(), 0);
    pool->Release(again);
}

// Checks the order a hint gives to the same four creatures. The restricting switch is left off, so
// even the enemy-only hint just sorts and all four stay candidates.
TEST_F(TargetQueryTest, CandidatesAreOrderedForTheHint)
{
    CFilter filter = MakeFilter(CREATURES);
    // The display order compares cached scores, so they are brought up to date before the first
    // ask.
    for (const char* label : {"bear", "giant", "drake", "newt"}) board->Get(label)->UpdateScore();
    struct Case {
        int32_t hint;
        const char* firstTwoSide; // whose creatures come first
    };
    for (const Case c : {Case{HINT_ENEMY, "brine"}, Case{HINT_ALLIED, "ash"}, Case{HINT_ENEMY_ONLY, "brine"}}) {
        SCOPED_TRACE(c.hint);
        filter.SetHint(c.hint);
        CQueryTarget* query = Ask(&filter, 1, 0, false, nullptr, board->Get("spell"));
        ASSERT_EQ(query->GetCandidates().size(), 4u);
        const CPlayer* side = std::string(c.firstTwoSide) == "ash" ? ash : brine;
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(query->GetCandidates()[i].item.object->GetController() == side, i < 2) << i;
        // Among the preferred, the higher score first.
        EXPECT_GE(query->GetCandidates()[0].item.object->GetCachedScore(),
                  query->GetCandidates()[1].item.object->GetCachedScore());
        // The preferred mark serves the ordering only; the finished candidate list no longer
        // carries it.
        for (const TargetCandidate& candidate : query->GetCandidates()) EXPECT_FALSE(candidate.preferred);
        pool->Release(query);
    }
}

// Calls the comparison functions directly on hand-made candidates, with scores set to 4 and 10, so
// each rule can be seen without a query. The second member of a candidate marks it preferred, the
// third affordable.
TEST_F(TargetQueryTest, CompareOrdersAsTheirRulesSay)
{
    CObject* bear = board->Get("bear");
    CObject* giant = board->Get("giant");
    bear->SetCachedScore(4.0f);
    giant->SetCachedScore(10.0f);
    const TargetCandidate bearPlain{{bear, nullptr}, false, false};
    const TargetCandidate giantPlain{{giant, nullptr}, false, false};
    const TargetCandidate bearPreferred{{bear, nullptr}, true, false};
    const TargetCandidate giantPreferred{{giant, nullptr}, true, false};
    const TargetCandidate ashItem{{nullptr, ash}, false, false};
    // Ids depend on how the board was built, so the expected identity order is worked out from
    // them and not written down as a constant.
    const bool higherIdFirst = bear->GetId() > giant->GetId();
    struct Case {
        const char* name;
        const TargetCandidate& a;
        const TargetCandidate& b;
        bool before;
    };
    // The preferred mark outweighs being a player, which in turn outweighs the score. The score
    // counts downwards among preferred items and upwards among the others: giant with 10 leads
    // when both are preferred, bear with 4 when neither is. The last row compares a candidate with
    // itself, which may never come before itself.
    const Case display[] = {
        {"preferred first", bearPreferred, giantPlain, true},
        {"player before object", ashItem, giantPreferred, false},
        {"player before object, both plain", ashItem, giantPlain, true},
        {"both preferred: higher score", giantPreferred, bearPreferred, true},
        {"neither preferred: lower score", bearPlain, giantPlain, true},
        {"neither preferred: not the higher", giantPlain, bearPlain, false},
        {"same score: higher id", bearPlain, bearPlain, false},
    };
    for (const Case& c : display) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CQueryTarget::CompareForDisplay(c.a, c.b, false), c.before);
    }
    EXPECT_EQ(CQueryTarget::CompareByIdentity(bearPlain, giantPlain), higherIdFirst);
    // Affordability: what the computer cannot pay first, then the dearest of those.
    const TargetCandidate bearAffordable{{bear, nullptr}, false, true};
    EXPECT_TRUE(CQueryTarget::CompareByAffordability(giantPlain, bearAffordable));
    EXPECT_FALSE(CQueryTarget::CompareByAffordability(bearAffordable, giantPlain));
    // An object goes ahead of a player here even when the object is affordable, the reverse of the
    // display order for plain items.
    EXPECT_TRUE(CQueryTarget::CompareByAffordability(bearAffordable, ashItem));
}

// A presentation whose identity-order option is on.
class IdentityOrderPresentation : public CHeadlessQueryPresentation {
public:
    bool OrdersTargetsByIdentity() const override { return true; }
};

// The sorter's weights put a machine's candidates in their order (the rest keep theirs behind
// them) and leave a human's alone; the identity option orders a human's by object id. A card is
// named by the reference its script reads (GetRef), a player by its unique id.
TEST_F(TargetQueryTest, TheSorterOrdersAMachinesCandidatesAndTheIdentityOptionAHumans)
{
    struct Weight {
        const char* label;
        int32_t weight;
    };
    struct Case {
        const char* name;
        bool computer;
        bool identity;
        FilterShape shape;
        std::vector<Weight> weights;
        // Null, unlike the empty string, asks for a different check altogether: strictly falling
        // object ids, with no comparison against the unweighted order.
        const char* first; // the leading candidates, in order; empty: as without weights
    };
    const Case cases[] = {
        {"a computer takes the heaviest first", true, false, CREATURES, {{"skirmisher", 3}, {"lurker", 9}}, "lurker,skirmisher"},
        {"a player is weighed by its unique id", true, false, PLAYERS, {{"ash", 1}}, "ash"},
        {"entries naming no candidate change nothing", true, false, CREATURES, {{"golem", 5}}, ""},
        {"a human's order is its own", false, false, CREATURES, {{"lurker", 9}}, ""},
        {"identity order for a human", false, true, CREATURES, {}, nullptr},
    };
    // Three objects of cards no other object here comes from, so a reference names one of them.
    ASSERT_TRUE(board->Build("battlefield ash   skirmisher card=ASHGROVE_SKIRMISHER\n"
                             "battlefield brine lurker     card=MARSH_LURKER\n"
                             "battlefield brine golem      card=RUSTPLATE_GOLEM types=artifact"));
    std::set<uint32_t> refs;
    for (const char* label : {"bear", "giant", "drake", "newt", "relic"}) refs.insert(board->Get(label)->GetRef());
    // The insertion must succeed for each of the three, which proves that its reference is shared
    // neither with an earlier object nor with another of the three. Otherwise a weight meant for
    // one object would also move others.
    for (const char* label : {"skirmisher", "lurker", "golem"})
        ASSERT_TRUE(refs.insert(board->Get(label)->GetRef()).second) << label;
    IdentityOrderPresentation identity;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ash->SetKind(c.computer ? PLAYER_KIND_COMPUTER : PLAYER_KIND_LOCAL_HUMAN);
        QueryServices neighbours;
        if (c.identity) neighbours.presentation = &identity;
        // The services and the player kind are both set before the two asks, so the baseline and
        // the weighted order differ in nothing but the weights.
        pool->SetServices(neighbours);
        const CFilter filter = MakeFilter(c.shape);
        CTargetSorter& sorter = duel->GetTargetSorter();
        // Weights from elsewhere must not reach the first ask, whose order is the baseline for
        // this case.
        sorter.Clear();
        CQueryTarget* plain = Ask(&filter, 1, 0, false, nullptr, board->Get("spell"));
        std::vector<std::string> unweighed;
        for (const TargetCandidate& candidate : plain->GetCandidates()) unweighed.push_back(Label(candidate.item));
        pool->Release(plain);
        for (const Weight& w : c.weights) {
            const TargetItem item = Item(w.label);
            // Object references and player ids are separate numberings, so the flag tells the
            // sorter which of the two an entry's number belongs to.
            if (item.player) sorter.Add(item.player->GetUniqueId(), TargetSorterEntry::ENTRY_NAMES_PLAYER, w.weight);
            else sorter.Add(static_cast<int32_t>(item.object->GetRef()), 0, w.weight);
        }
        CQueryTarget* query = Ask(&filter, 1, 0, false, nullptr, board->Get("spell"));
        std::vector<std::string> order;
        for (const TargetCandidate& candidate : query->GetCandidates()) order.push_back(Label(candidate.item));
        ASSERT_EQ(order.size(), unweighed.size());
        if (!c.first) {
            // Compares neighbours only; as each id must be greater than the next, the whole list
            // is proven to fall and to hold no object twice.
            for (size_t i = 1; i < order.size(); ++i)
                EXPECT_GT(Item(order[i - 1]).object->GetId(), Item(order[i]).object->GetId()) << i;
        } else {
            // Builds the expected list from the named leaders, followed by the remaining
            // candidates in their unweighted order. Weights of 3 for skirmisher and 9 for lurker
            // put lurker first, skirmisher second and the rest behind them unchanged.
            std::vector<std::string> expected;
            for (const TargetItem& item : Items(c.first)) expected.push_back(Label(item));
            for (const std::string& label : unweighed)
                if (std::find(expected.begin(), expected.end(), label) == expected.end()) expected.push_back(label);
            EXPECT_EQ(order, expected);
        }
        pool->Release(query);
        sorter.Clear();
    }
    // Takes the local presentation out of the pool's services, because it is destroyed at the end
    // of this body while the duel lives on until TearDown.
    pool->SetServices(QueryServices());
}

// Moving an Equipment onto the creature it already sits on pays for nothing: a machine is not
// offered that creature while another of its side may take it; a person still is.
TEST_F(TargetQueryTest, AnEquipmentsHolderIsNoMachineCandidateWhileAnotherCreatureMayTakeIt)
{
    ASSERT_TRUE(board->Build("battlefield ash maul card=IRONBOUND_MAUL"));
    CObject* maul = board->Get("maul");
    ASSERT_TRUE(maul->IsEquipment());
    maul->AttachTo(board->Get("bear"));
    ASSERT_EQ(maul->GetParentObject(), board->Get("bear"));
    struct Case {
        const char* name;
        bool computer;
        // The holder is left out only when the source is the Equipment attached to it; the same
        // computer player asking for the spell is still offered bear.
        const char* source;
        const char* candidates; // labels in any order
    };
    const Case cases[] = {
        {"a computer moves it elsewhere", true, "maul", "giant"},
        {"a person may name the holder", false, "maul", "bear,giant"},
        {"a spell's target keeps the holder", true, "spell", "bear,giant"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ash->SetKind(c.computer ? PLAYER_KIND_COMPUTER : PLAYER_KIND_LOCAL_HUMAN);
        CFilter filter = MakeFilter(CREATURES);
        filter.SetHint(HINT_ALLIED_ONLY);
        // The hint restricts the four creatures to Ash's bear and giant, so the cases differ only
        // in whether the holder bear is among them.
        filter.SetHintRestricts(true);
        CQueryTarget* query = Ask(&filter, 1, 0, false, nullptr, board->Get(c.source));
        std::set<std::string> found, expected;
        for (const TargetCandidate& candidate : query->GetCandidates()) found.insert(Label(candidate.item));
        for (const TargetItem& item : Items(c.candidates)) expected.insert(Label(item));
        EXPECT_EQ(found, expected);
        pool->Release(query);
    }
    ash->SetKind(PLAYER_KIND_LOCAL_HUMAN);
}

// The pick is made while asking, with no answer from outside. The test accepts whichever of the
// four creatures was drawn, so it does not depend on the random sequence.
TEST_F(TargetQueryTest, RandomPicksOneCandidateAtOnce)
{
    const CFilter filter = MakeFilter(CREATURES);
    CQueryTarget* query = Ask(&filter, 1, TARGET_RANDOM, false, nullptr, board->Get("spell"));
    EXPECT_TRUE(query->IsAnswered());
    const std::string stored = Stored();
    EXPECT_TRUE(stored == "bear" || stored == "giant" || stored == "drake" || stored == "newt") << stored;
    pool->Release(query);
}

// AreChoicesLegal judges the chest it is handed, not the query's own answer, so the query can stay
// open and unanswered throughout.
TEST_F(TargetQueryTest, ChosenTargetsAreCheckedAgain)
{
    const CFilter filter = MakeFilter(CREATURES);
    CQueryTarget* query = Ask(&filter, 1, 0, false, nullptr, board->Get("spell"));
    CDataChestRef chest = CDataChestRef::Adopt(duel->GetScratchChests().Acquire(CHEST_TAG_SCRATCH));
    EXPECT_FALSE(query->AreChoicesLegal(nullptr));
    chest.get()->SetCardPtr(0, board->Get("drake"));
    // A key that holds a null player counts as no target and does not make the other entries
    // illegal; a null chest, by contrast, is never legal.
    chest.get()->SetPlayerPtr(1, nullptr);
    EXPECT_TRUE(query->AreChoicesLegal(chest.get()));
    chest.get()->SetCardPtr(2, board->Get("relic"));
    EXPECT_FALSE(query->AreChoicesLegal(chest.get())) << "an artifact is no creature";
    pool->Release(query);

    const std::vector<CObject*> given = {board->Get("bear")};
    CQueryTarget* listed = Ask(nullptr, 1, 0, false, &given, board->Get("spell"));
    CDataChestRef picked = CDataChestRef::Adopt(duel->GetScratchChests().Acquire(CHEST_TAG_SCRATCH));
    picked.get()->SetCardPtr(0, board->Get("bear"));
    EXPECT_TRUE(listed->AreChoicesLegal(picked.get()));
    // Giant would pass the creature filter, but this query was asked with a list that holds only
    // bear. A separate chest is used because the first one still contains the relic.
    picked.get()->SetCardPtr(1, board->Get("giant"));
    EXPECT_FALSE(listed->AreChoicesLegal(picked.get())) << "only the given list counts";
    pool->Release(listed);
}

TEST_F(TargetQueryTest, CancelOnlyWhereTheAskerAllowsIt)
{
    const CFilter filter = MakeFilter(CREATURES);
    for (const bool cancellable : {false, true}) {
        SCOPED_TRACE(cancellable);
        CQueryTarget* query = pool->AcquireTargetQuery();
        TargetQueryRequest request;
        request.player = ash;
        request.source = board->Get("spell");
        request.filter = &filter;
        request.answer = answer.get();
        request.cancellable = cancellable;
        query->ChooseTarget(*duel, request);
        // A refused cancel must change nothing: that query stays open and still accepts drake
        // afterwards.
        EXPECT_EQ(query->Cancel(), cancellable);
        EXPECT_EQ(query->IsCancelled(), cancellable);
        EXPECT_EQ(query->AnswerChoices(Items("drake")), !cancellable) << "a cancelled query takes no answer";
        pool->Release(query);
    }
}

TEST_F(TargetQueryTest, KeepExistingOverwritesInOrderOnlyWhenEnoughAreChosen)
{
    answer.get()->SetCardPtr(0, board->Get("bear"));
    // Only key 0 gets an amount, so the result shows which parts of an entry are replaced.
    answer.get()->SetAssignment(0, 3);
    answer.get()->SetCardPtr(1, board->Get("giant"));
    const CFilter filter = MakeFilter(CREATURES);
    // TARGET_OPTIONAL is needed for the first half: without it, finishing with one item of two
    // would be refused and the effect on the chest could not be seen.
    CQueryTarget* query = Ask(&filter, 2, TARGET_KEEP_EXISTING | TARGET_OPTIONAL, false, nullptr, board->Get("spell"));
    EXPECT_EQ(Stored(), "bear,giant") << "asking keeps the entries";
    query->AddChoice(board->Get("drake"));
    ASSERT_TRUE(query->Finish());
    // Finish succeeds, yet the chest is untouched. Replacing only key 0 would have left a mix of
    // drake and giant.
    EXPECT_EQ(Stored(), "bear,giant") << "one item cannot replace two";
    pool->Release(query);

    CQueryTarget* again = Ask(&filter, 2, TARGET_KEEP_EXISTING | TARGET_OPTIONAL, false, nullptr, board->Get("spell"));
    ASSERT_TRUE(again->AnswerChoices(Items("drake,newt")));
    // The new items take keys 0 and 1 in order of choice and replace the objects alone, so drake
    // inherits bear's 3 and newt giant's 0.
    EXPECT_EQ(Stored(true), "drake:3,newt:0") << "the amounts of the keys stay";
    pool->Release(again);
}

TEST_F(TargetQueryTest, CopiedFilterIsIndependentOfTheOriginal)
{
    CFilter original = MakeFilter(CREATURES);
    // A plain reference to an element that the original's tree holds. It is cleared before the
    // root below, since it must not be used once the root has let go of its elements.
    CSubFilter& nested = *std::static_pointer_cast<CSubFilter>(original.GetRoot().AddElement(FILTER_SUBFILTER));
    FilterElementParams power;
    power.op = OP_GREATER_THAN;
    power.value = 2;
    nested.AddElementWithParams(FILTER_POWER, power);
    original.SetHint(HINT_ENEMY);
    CFilter copy = original;
    EXPECT_TRUE(copy.Equals(original));
    EXPECT_EQ(copy.GetHint(), HINT_ENEMY);
    // Power must be above 2, which giant with 5 and drake with 3 meet; bear with exactly 2 does
    // not.
    EXPECT_EQ(copy.Count(nullptr, nullptr), 2) << "giant and drake";

    nested.Clear();
    original.GetRoot().Clear();
    // Without any element the filter takes everything on the battlefield, the four creatures and
    // the relic. The spell in hand is not counted.
    EXPECT_EQ(original.Count(nullptr, nullptr), 5);
    EXPECT_EQ(copy.Count(nullptr, nullptr), 2) << "the copy's tree is its own";
    CFilter assigned(duel.get());
    assigned = copy;
    EXPECT_EQ(assigned.Count(nullptr, nullptr), 2);
}

// ---- the network default ------------------------------------------------------------------------

class TargetQueryNetworkTest : public duel_test::DuelFixture {
protected:
    // A fixture member, so that it outlives the duel, which is local to the test body and is built
    // with services that point to it.
    duel_test::RunningNetwork running;
};

TEST_F(TargetQueryNetworkTest, TheTimerAnswersWithThePreselection)
{
    // Set before the duel is built, because Build works from the fixture's services.
    services.network = &running;
    shell.SetFrameSeconds(1.0f / 60.0f);
    std::unique_ptr<CDuel> duel = Build(duel_test::TwoPlayerConfig());
    ASSERT_NE(duel, nullptr);
    duel_test::BoardBuilder board(*duel);
    ASSERT_TRUE(board.Build(BOARD));
    duel_test::FakeQueryNetwork network;
    QueryServices neighbours;
    neighbours.network = &network;
    duel->GetQueryPool().SetServices(neighbours);
    CDataChestRef chest = CDataChestRef::Adopt(duel->GetScratchChests().Acquire(CHEST_TAG_SCRATCH));
    CFilter filter(duel.get());
    FilterElementParams creature;
    creature.op = OP_EQUALS;
    creature.value = CARD_TYPE_CREATURE;
    filter.GetRoot().AddElementWithParams(FILTER_TYPE, creature);

    for (const uint32_t flags : {0u, uint32_t(TARGET_OPTIONAL)}) {
        SCOPED_TRACE(flags);
        chest.get()->Clear();
        CQueryTarget* query = duel->GetQueryPool().AcquireTargetQuery();
        TargetQueryRequest request;
        request.player = board.Seat("ash");
        request.source = board.Get("spell");
        request.filter = &filter;
        request.answer = chest.get();
        request.count = 2;
        request.flags = flags;
        query->ChooseTarget(*duel, request);
        ASSERT_FALSE(query->IsAnswered());
        // The answer is due somewhere between 10 and 35 seconds after asking. The clock is not set
        // back for the second pass, so its 10 seconds without a timeout show that the time runs
        // from each ask and not from the start of the duel.
        shell.AdvanceGameClock(10.0f);
        EXPECT_EQ(duel->GetQueryPool().AnswerTimedOutQueries(), 0);
        shell.AdvanceGameClock(25.0f);
        EXPECT_EQ(duel->GetQueryPool().AnswerTimedOutQueries(), 1);
        EXPECT_TRUE(query->IsAnswered());
        // A required choice takes what was shown chosen; an optional one stays empty.
        EXPECT_EQ(chest.get()->Count(), flags ? 0 : 2);
        duel->GetQueryPool().Release(query);
    }
    // Hands the chest back while the duel it was acquired from still exists.
    chest = nullptr;
}

// ---- the player's target step and the answerer --------------------------------------------------

TEST_F(TargetQueryTest, StartTargetQueryIsWorkedOffOnceTheAnswererAnswers)
{
    const CFilter filter = MakeFilter(CREATURES);
    // The request names no player; the query becomes Ash's because it is started through ash, as
    // the two answerer scripts below confirm.
    TargetQueryRequest request;
    request.source = board->Get("spell");
    request.filter = &filter;
    request.answer = answer.get();
    request.cancellable = true;
    ASSERT_TRUE(ash->StartTargetQuery(request, true));
    CQueryTarget* open = ash->GetQuerySlots().GetTargetQuery();
    ASSERT_NE(open, nullptr);
    EXPECT_FALSE(ash->StartTargetQuery(request, true)) << "one target query at a time";
    EXPECT_TRUE(pool->HasPendingQueries());

    CQueryAnswerer answerer;
    answerer.ChooseObjects(brine, {board->Get("newt")});
    EXPECT_EQ(answerer.Answer(*duel), 0) << "the script is Brine's, the query Ash's";
    answerer.ChooseObjects(ash, {board->Get("relic")});
    // The refused script is used up: once drake is accepted, only Brine's script remains. Brine's
    // script, which found no query of its own, left no entry in the log.
    EXPECT_EQ(answerer.Answer(*duel), 0);
    ASSERT_EQ(answerer.GetLog().size(), 1u);
    EXPECT_TRUE(answerer.GetLog()[0].refused) << "a relic is no creature";
    answerer.ChooseObjects(ash, {board->Get("drake")});
    EXPECT_EQ(answerer.Answer(*duel), 1);
    EXPECT_EQ(answerer.GetRemaining(), 1u) << "Brine's script still waits";
    // The player's update finishes the exchange by emptying the slot and giving the query back, so
    // this test never calls Release itself.
    ash->UpdateTargetQuery();
    EXPECT_EQ(ash->GetQuerySlots().GetTargetQuery(), nullptr);
    EXPECT_FALSE(pool->HasPendingQueries());
    EXPECT_EQ(Stored(), "drake");

    // A cancelled query is released and cancels the decision of its object.
    DecisionRecord record;
    record.source = board->Get("spell");
    ash->QueueDecisionRecord(record);
    // Can start only because the update above freed the slot. The request has the same source
    // object as the queued decision, which is the link the cancellation follows.
    ASSERT_TRUE(ash->StartTargetQuery(request, true));
    CQueryAnswerer canceller;
    canceller.Cancel(ash);
    EXPECT_EQ(canceller.Answer(*duel), 1);
    ash->UpdateTargetQuery();
    EXPECT_EQ(ash->GetQuerySlots().GetTargetQuery(), nullptr);
    // Cancelling only marks the decision; it stays at the front of the queue.
    ASSERT_NE(ash->GetFrontDecision(), nullptr);
    EXPECT_TRUE(ash->GetFrontDecision()->cancelled);
}

TEST_F(TargetQueryTest, DefaultsAnswerEveryKindSensibly)
{
    // In this mode the answerer needs no scripts and answers for both seats: the queries below
    // belong to Ash and Brine, and a single call is expected to settle all four.
    CQueryAnswerer seats(CQueryAnswerer::DEFAULTS);
    CFilter filter = MakeFilter(CREATURES);
    filter.SetHint(HINT_ENEMY);
    CQueryTarget* query = Ask(&filter, 1, 0, false, nullptr, board->Get("spell"));
    CQueryTarget* spread = nullptr;
    // Two target queries are open at once, so each needs a chest of its own; the 3 points and the
    // single choice would otherwise meet in the same keys.
    CDataChestRef second = CDataChestRef::Adopt(duel->GetScratchChests().Acquire(CHEST_TAG_SCRATCH));
    {
        spread = pool->AcquireTargetQuery();
        TargetQueryRequest request;
        request.player = brine;
        request.source = board->Get("drake");
        request.filter = &filter;
        request.answer = second.get();
        request.count = 3;
        request.flags = TARGET_DISTRIBUTE;
        spread->ChooseTarget(*duel, request);
    }
    QueryValueRecord record;
    record.maximum = 4;
    CQueryPump* pump = pool->AcquirePumpQuery();
    // The pump query writes its answer into this record, so the record has to stay alive until the
    // query has been answered.
    pump->Ask(record, 0, ash, *duel, nullptr, nullptr);
    CQueryMessageBox* box = pool->AcquireMessageBoxQuery();
    box->Fill(*duel, nullptr, ash, nullptr, nullptr, CQueryMessageBox::KIND_OPTIONAL, 0);
    // The choices at index 0, 1 and 2 are disabled, enabled and enabled, so the lowest usable
    // answer is 1 and not 0.
    for (const bool enabled : {false, true, true}) {
        MessageBoxChoice choice;
        choice.enabled = enabled;
        box->CopyAnswer(choice);
    }
    EXPECT_EQ(seats.Answer(*duel), 4);
    EXPECT_EQ(answer.get()->GetCardPtr(0), query->GetCandidates().front().item.object)
        << "the first candidate in the query's order";
    EXPECT_EQ(answer.get()->GetCardPtr(0)->GetController(), brine) << "Ash's spell prefers Brine's creatures";
    EXPECT_EQ(second.get()->GetAssignment(0), 3) << "the whole amount to the first candidate";
    EXPECT_EQ(record.answer, 4) << "the largest number";
    EXPECT_EQ(box->GetAnswers(), std::vector<int32_t>({1})) << "the lowest enabled choice";
    // Released only now, since the checks above still read the candidates and answers from the
    // queries. The list names the base type because the four pointers have different types.
    for (CQueryBase* open : std::initializer_list<CQueryBase*>{query, spread, pump, box}) pool->Release(open);
}

} // namespace
