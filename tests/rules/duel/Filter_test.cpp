// Filters built by a card script against a prepared battlefield: a table of cases per element
// kind (what each kind matches under its operators), the sub-filter modes, the head (zone, zone
// player, candidate kinds, marks, portion, unique, hints), counting with a limit, evaluation
// lists, reason masks, equality and the script errors of bad arguments.
#include "rules/duel/BoardBuilder.h"
#include "rules/duel/DataChest.h"
#include "rules/duel/Filter.h"
#include "rules/duel/ScriptedDuelFixture.h"

#include "engine/script/LuaStack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>

namespace {

using namespace VOR;

// The rows read zone, owner, label, then attributes, and the expected lists and counts below rest
// on them. Ash controls bear, giant, relic and stolen, since stolen belongs to brine but has
// controller=ash, and brine controls drake. That gives five battlefield objects, split four to one
// by controller but three to two by owner, so controller and owner filters cannot be confused. A
// changed or added row shifts many expected values in this file.
const char* const BOARD = R"(
    battlefield ash   bear   types=creature subtypes=1001 power=2 toughness=2 colours=green
    battlefield ash   giant  types=creature subtypes=1002 power=5 toughness=5 colours=green,red tapped attacking
    battlefield ash   relic  types=artifact subtypes=none power=0 toughness=0 colours=none supertypes=legendary
    battlefield brine drake  types=creature subtypes=1003 power=3 toughness=1 colours=blue blocking
    battlefield brine stolen types=creature subtypes=none power=1 toughness=4 colours=black controller=ash
    graveyard   brine bolt   types=instant colours=red
    hand        ash   spell  types=sorcery colours=blue
)";
// Must name the labels used in BOARD: SetUp publishes each one to scripts, and evaluated() can
// report an object only through this list.
const char* const LABELS[] = {"bear", "giant", "relic", "drake", "stolen", "bolt", "spell"};

// Holds one prepared duel per test and the one filter that both the C++ checks and the scripts
// work on, so a test can build a query in Lua and inspect the same object from C++.
class FilterTest : public duel_test::ScriptBindingFixture {
protected:
    void SetUp() override
    {
        DuelFixture::SetUp();
        duel = Build(duel_test::TwoPlayerConfig());
        // A fatal failure here ends SetUp and gtest then skips the test body, so the tests use
        // duel, board and filter without null checks. TearDown still runs and copes with pointers
        // that were never set.
        ASSERT_NE(duel, nullptr);
        board = std::make_unique<duel_test::BoardBuilder>(*duel);
        ASSERT_TRUE(board->Build(BOARD));
        ash = board->Seat("ash");
        brine = board->Seat("brine");
        // Makes drake the match for characteristic 16 in the element table and the object that the
        // targeting check refuses.
        board->Get("drake")->GetCharacteristics().SetCharacteristic(CHARACTERISTIC_SHROUD, true);
        // The row says subtypes=none, yet from here stolen matches creature sub-types that no row
        // mentions, such as 1999. This is why it turns up beside bear for 1001 and beside drake in
        // the sharing cases.
        board->Get("stolen")->GetCharacteristics().GetWritableSubType()->SetAllCreatureTypes(true);
        filter = std::make_unique<CFilter>(duel.get());

        Fill<CObject>("__Object");
        Fill<CPlayer>("__Player");
        Fill<CTeam>("__Team");
        Fill<CFilter>("__Filter");
        Fill<CSubFilter>("__SubFilter");
        // With the labels as script variables a case can pass an object where an element takes a
        // value, as in Add(6, OP_SHARES, giant), which compares against the colours of giant.
        for (const char* label : LABELS) Publish(label, board->Get(label));
        Publish("ash", ash);
        Publish("brine", brine);
        Publish("ashTeam", ash->GetTeam());
        Publish("filter", filter.get());
        // A Lua multiple assignment, so names and numbers pair up by position: OP_SHARES is 2 and
        // OP_GREATER_THAN is 5. The values must agree with the operator numbers the filter code
        // uses. The case that passes operator 8 lies just past this range and expects no match.
        RunScript("OP_EQUALS, OP_NOT, OP_SHARES, OP_SHARES_NONE = 0, 1, 2, 3\n"
                  "OP_LESS_THAN, OP_GREATER_THAN, OP_LESS_THAN_OR_EQUAL_TO, OP_GREATER_THAN_OR_EQUAL_TO = 4, 5, 6, 7");
    }
    // Filter and board were built on the duel, so they go first and the duel after them. The
    // members are reset here and not left to the destructor, because that would run only after the
    // base fixture has been torn down.
    void TearDown() override
    {
        filter.reset();
        board.reset();
        duel.reset();
        DuelFixture::TearDown();
    }
    // The labels of the evaluated objects, in walk order, space separated.
    std::string evaluated()
    {
        // An object without a label adds nothing to the text, so unlabelled cards, such as those
        // in the libraries, do not show up here. Checks that must notice them compare counts or
        // the object list itself.
        std::string out;
        for (CObject* object : filter->GetEvaluatedObjects())
            for (const char* label : LABELS)
                if (board->Get(label) == object) out += (out.empty() ? "" : " ") + std::string(label);
        return out;
    }
    // Lets a case list its labels in any order: "stolen bear giant" becomes "bear giant stolen".
    // Splitting on whitespace also means that an empty text stays empty, which is how a case says
    // that nothing matches.
    static std::string sorted(const std::string& labels)
    {
        std::istringstream in(labels);
        std::vector<std::string> words;
        for (std::string w; in >> w;) words.push_back(w);
        std::sort(words.begin(), words.end());
        std::string out;
        for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
        return out;
    }

    // Declared before board and filter, so that even plain destruction, which runs in reverse
    // order, drops the duel last.
    std::unique_ptr<CDuel> duel;
    std::unique_ptr<duel_test::BoardBuilder> board;
    std::unique_ptr<CFilter> filter;
    // Borrowed from the board's seats and not owned here. Neither may be used once TearDown has
    // reset the duel.
    CPlayer* ash = nullptr;
    CPlayer* brine = nullptr;
};

// One query and its expected result, shared by the tests that compare evaluated objects by label.
struct ObjectCase {
    const char* script; // runs after filter:Clear()
    // Labels separated by spaces, in any order because both sides are sorted before the
    // comparison. An empty text expects no match.
    const char* matches;
};

// Each script is answered in four ways that must agree: the labels found, the number
// EvaluateObjects returns, the number Count returns and a single Test per labelled object. A
// change to one of these paths alone therefore fails here.
TEST_F(FilterTest, EachElementKindMatchesItsObjects)
{
    // Unless a script sets a zone, the walk covers the five battlefield objects. With an object as
    // value, OP_EQUALS wants the same set while OP_SHARES wants one common entry: against giant
    // (green, red) bear fails the first and passes the second. With nil as value, OP_EQUALS
    // matches nothing and OP_SHARES_NONE matches everything. In the or-tree case power 5 or 3
    // finds giant and drake, and the controller element beside it leaves giant.
    const ObjectCase cases[] = {
        // an empty and-filter matches the whole zone
        {"", "bear giant relic drake stolen"},
        // 1 zone
        {"filter:SetZone(0) filter:Add(1, OP_EQUALS, 4)", "bolt"},
        {"filter:Add(1, OP_LESS_THAN, 4)", "bear giant relic drake stolen"},
        // 2 characteristic
        {"filter:Add(2, OP_EQUALS, 16)", "drake"},
        {"filter:Add(2, OP_NOT, 16)", "bear giant relic stolen"},
        // 3 card type
        {"filter:Add(3, OP_EQUALS, 1)", "bear giant drake stolen"},
        {"filter:Add(3, OP_NOT, 1)", "relic"},
        {"filter:Add(3, OP_NOT, 10)", ""},
        {"filter:Add(3, OP_SHARES_NONE, bear)", "relic"},
        {"filter:Add(3, OP_EQUALS, relic)", "relic"},
        {"filter:Add(3, OP_EQUALS, nil)", ""},
        {"filter:Add(3, OP_SHARES_NONE, nil)", "bear giant relic drake stolen"},
        {"filter:Add(3, OP_SHARES, relic)", "relic"},
        // 4 sub-type (stolen has every creature type)
        {"filter:Add(4, OP_EQUALS, 1001)", "bear stolen"},
        {"filter:Add(4, OP_EQUALS, 1999)", "stolen"},
        {"filter:Add(4, OP_NOT, 1001)", "giant relic drake"},
        {"filter:Add(4, OP_SHARES, drake)", "drake stolen"},
        {"filter:Add(4, OP_SHARES_NONE, drake)", "bear giant relic"},
        // 5 supertype
        {"filter:Add(5, OP_EQUALS, 1)", "relic"},
        {"filter:Add(5, OP_SHARES, relic)", "relic"},
        // 6 colour (5 green, 4 red)
        {"filter:Add(6, OP_EQUALS, 5)", "bear giant"},
        {"filter:Add(6, OP_EQUALS, giant)", "giant"},
        {"filter:Add(6, OP_SHARES, giant)", "bear giant"},
        {"filter:Add(6, OP_SHARES_NONE, giant)", "relic drake stolen"},
        {"filter:SetZone(4) filter:Add(6, OP_SHARES, giant)", "bolt"},
        // 7 power, 8 toughness
        {"filter:Add(7, OP_LESS_THAN_OR_EQUAL_TO, 2)", "bear relic stolen"},
        {"filter:Add(7, OP_GREATER_THAN, 2)", "giant drake"},
        {"filter:Add(7, OP_EQUALS, 3)", "drake"},
        {"filter:Add(7, OP_NOT, 3)", "bear giant relic stolen"},
        {"filter:Add(7, OP_SHARES, 3)", ""},
        {"filter:Add(7, 8, 3)", ""},
        {"filter:Add(8, OP_GREATER_THAN_OR_EQUAL_TO, 4)", "giant stolen"},
        {"filter:Add(8, OP_LESS_THAN, 2)", "relic drake"},
        // 10 number of colours, 11 number of targets
        {"filter:Add(10, OP_EQUALS, 2)", "giant"},
        {"filter:Add(10, OP_EQUALS, 0)", "relic"},
        {"filter:Add(11, OP_EQUALS, 0)", "bear giant relic drake stolen"},
        // 12-18 flags
        {"filter:Add(12)", "giant"},
        {"filter:Add(12, false)", "bear relic drake stolen"},
        {"filter:Add(13)", ""},
        {"filter:Add(13, false)", "bear giant relic drake stolen"},
        {"filter:Add(14, true)", "giant"},
        {"filter:Add(15)", "drake"},
        {"filter:Add(16, true)", ""},
        {"filter:Add(16, false)", ""},
        {"filter:Add(17, false)", "bear giant relic drake stolen"},
        {"filter:SetZone(0) filter:Add(18, false)", "bolt spell"},
        // 20 instance, 21 parent card
        {"filter:Add(20, OP_EQUALS, bear)", "bear"},
        {"filter:Add(20, OP_NOT, bear)", "giant relic drake stolen"},
        {"filter:Add(21, OP_EQUALS, bear)", ""},
        {"filter:Add(21, OP_EQUALS, nil)", "bear giant relic drake stolen"},
        // 22 controller, 23 owner, 24 parent player, 25 player attacked
        {"filter:Add(22, OP_EQUALS, ash)", "bear giant relic stolen"},
        {"filter:Add(22, OP_NOT, ash)", "drake"},
        {"filter:Add(23, OP_EQUALS, ash)", "bear giant relic"},
        {"filter:Add(23, OP_NOT, ash)", "drake stolen"},
        {"filter:Add(24, OP_EQUALS, ash)", ""},
        {"filter:Add(25, OP_EQUALS, brine)", ""},
        {"filter:Add(25, OP_NOT, brine)", "bear giant relic drake stolen"},
        // 26 player instance lets every object pass; 27 team; 28 a condition without context
        {"filter:Add(26, OP_EQUALS, brine)", "bear giant relic drake stolen"},
        {"filter:Add(27, OP_EQUALS, ashTeam)", "bear giant relic stolen"},
        {"filter:Add(27, OP_NOT, ashTeam)", "drake"},
        {"filter:Add(28, 1, nil)", ""},
        // kinds outside 0..28 add nothing
        {"filter:Add(29, 1, 2) filter:Add(-1)", "bear giant relic drake stolen"},
        // trees and modes
        {"filter:Add(3, OP_EQUALS, 1) filter:Add(6, OP_EQUALS, 5)", "bear giant"},
        {"filter:Set_Or() filter:Add(6, OP_EQUALS, 2) filter:Add(6, OP_EQUALS, 3)", "drake stolen"},
        {"filter:Set_Or()", ""},
        {"local s = filter:AddSubFilter_Or() s:Add(7, OP_EQUALS, 5) s:Add(7, OP_EQUALS, 3)"
         " filter:Add(22, OP_EQUALS, ash)",
         "giant"},
        {"local s = filter:AddSubFilter(3) filter:Add(3, OP_EQUALS, 1)", "bear giant drake stolen"},
        {"local s = filter:AddSubFilter_And() s:Add(12) s:Add(22, OP_EQUALS, ash) filter:Set_Or() filter:Add(15)",
         "giant drake"},
        {"local s = filter:AddSubFilter_And() s:Add(12) s:Set_Or() s:Add(15) s:Clear() s:Add(13)", ""},
        // zone player, zone any
        {"filter:SetZone(5, ash)", "spell"},
        {"filter:SetZone(5, brine)", ""},
        {"filter:SetZone(1, brine)", "drake"},
        {"filter:SetZone(4, nil)", ""},
        {"filter:Invalidate()", ""},
    };
    for (const ObjectCase& c : cases) {
        filter->Clear();
        filter->GetRoot().SetMode(SUBFILTER_AND); // a clear keeps the root's mode
        // The return is appended to the case's own statements because Lua allows it only at the
        // end of a chunk. Its two results are then read from stack slots 1 and 2 in that order.
        ASSERT_EQ(RunScript(std::string(c.script) + " return filter:EvaluateObjects(), filter:Count()", 2), 0)
            << c.script << ": " << lastError;
        const int evaluatedCount = static_cast<int>(lua_tonumber(L, 1));
        const int counted = static_cast<int>(lua_tonumber(L, 2));
        EXPECT_EQ(sorted(evaluated()), sorted(c.matches)) << c.script;
        // Building the list and merely counting must give the same number, which would break if
        // one of them skipped a check that the other makes.
        EXPECT_EQ(evaluatedCount, counted) << c.script;
        EXPECT_EQ(counted, static_cast<int>(filter->GetEvaluatedObjects().size())) << c.script;
        // Goes through all seven labels and not just the matches, so Test must also refuse objects
        // outside the filter's zone, such as bolt and spell in a battlefield query.
        for (const char* label : LABELS) {
            CObject* object = board->Get(label);
            const bool listed = std::count(filter->GetEvaluatedObjects().begin(), filter->GetEvaluatedObjects().end(),
                                           object) > 0;
            // The arguments are object, player, source, acting player and reason mask. The table's
            // queries are tested with the object alone.
            EXPECT_EQ(filter->Test(object, nullptr, nullptr, nullptr, nullptr), listed) << c.script << " " << label;
        }
    }
}

// NumTargets counts what an object's own chest records in target lists that carry a target
// definition; a list without one, or an object without a chest, counts 0.
TEST_F(FilterTest, NumTargetsCountsTheTargetsAnObjectsChestRecords)
{
    // Builds a chest with one target list, number 0, that stores the given objects under the keys
    // 0, 1, 2 and so on. The definition attached last decides whether these targets count, and -1
    // stands for a list without one.
    auto chestWith = [&](int32_t definition, std::initializer_list<const char*> targets) {
        CDataChestRef chest = CDataChestRef::Adopt(duel->GetScratchChests().Acquire(CHEST_TAG_OBJECT));
        CDataChest* list = chest->MakeTargets(0);
        int32_t key = 0;
        for (const char* label : targets) list->SetCardPtr(key++, board->Get(label), true);
        list->AttachTargetDefinition(nullptr, definition, true);
        return chest;
    };
    // Two targets under definition 0 count as 2 for giant, one target under -1 counts as 0 for
    // bear, and one target under definition 2 counts as 1 for drake. Definition 0 is thus a real
    // definition and not a sign for none.
    board->Get("giant")->SetDataChest(chestWith(0, {"bear", "drake"}));
    board->Get("bear")->SetDataChest(chestWith(-1, {"giant"}));
    board->Get("drake")->SetDataChest(chestWith(2, {"relic"}));
    EXPECT_EQ(board->Get("giant")->CountTargets(), 2);
    EXPECT_EQ(board->Get("bear")->CountTargets(), 0) << "a list with no target definition";
    EXPECT_EQ(board->Get("relic")->CountTargets(), 0) << "no chest";
    // The filter must see the same numbers as CountTargets: giant 2, drake 1 and the rest 0. Bear
    // falls in the last group although its chest does hold a target.
    const ObjectCase cases[] = {
        {"filter:Add(11, OP_EQUALS, 2)", "giant"},
        {"filter:Add(11, OP_GREATER_THAN, 0)", "giant drake"},
        {"filter:Add(11, OP_EQUALS, 0)", "bear relic stolen"},
    };
    for (const ObjectCase& c : cases) {
        filter->Clear();
        ASSERT_EQ(RunScript(std::string(c.script) + " return filter:EvaluateObjects()", 1), 0) << c.script << ": " << lastError;
        EXPECT_EQ(sorted(evaluated()), sorted(c.matches)) << c.script;
    }
    // Detaches the chests, which came from the duel's scratch pool, before TearDown destroys the
    // duel.
    for (const char* label : {"giant", "bear", "drake"}) board->Get(label)->SetDataChest(nullptr);
}

TEST_F(FilterTest, PlayerAttackedFollowsTheCombat)
{
    // The attacking word in giant's row does not name a player, and the element table expects no
    // match for kind 25 on the untouched board. The attacked player has to be declared here before
    // the element can find it.
    board->Get("giant")->DeclareAttackOnPlayer(brine, false);
    // OP_NOT also takes the objects that attack nobody, so it yields the other four and not an
    // empty list.
    const ObjectCase cases[] = {
        {"filter:Add(25, OP_EQUALS, brine)", "giant"},
        {"filter:Add(25, OP_NOT, brine)", "bear relic drake stolen"},
        {"filter:Add(25, OP_EQUALS, ash)", ""},
    };
    for (const ObjectCase& c : cases) {
        filter->Clear();
        ASSERT_EQ(RunScript(std::string(c.script) + " return filter:EvaluateObjects()", 1), 0) << lastError;
        EXPECT_EQ(sorted(evaluated()), sorted(c.matches)) << c.script;
    }
    // Repeats the query that found giant above, to show that the filter reads the current combat
    // state and not an earlier answer.
    board->Get("giant")->WithdrawFromCombat(nullptr, false);
    filter->Clear();
    ASSERT_EQ(RunScript("filter:Add(25, OP_EQUALS, brine) return filter:EvaluateObjects()", 1), 0) << lastError;
    EXPECT_EQ(evaluated(), "") << "a withdrawn attacker attacks no one";
}

// The scenario fixes types, colours and sizes but neither names nor costs, so the expected results
// are worked out from the cards the board really used.
TEST_F(FilterTest, CardNameAndCostCompareWithTheCards)
{
    CObject* bear = board->Get("bear");
    const std::string name = bear->GetSpec()->GetCardName();
    // Collects the labels whose card has bear's name. Bear itself is in it, and any other label
    // that happens to use the same card joins it.
    std::string same;
    // Number of battlefield objects with a converted cost of at most 2, to compare with the count
    // of the cost element at the end.
    int32_t cheap = 0;
    for (const char* label : {"bear", "giant", "relic", "drake", "stolen"}) {
        CObject* object = board->Get(label);
        if (object->GetSpec()->GetCardName() == name) same += std::string(same.empty() ? "" : " ") + label;
        if (object->GetCharacteristics().GetManaCost().GetConvertedTotal() <= 2) ++cheap;
    }
    // The name element accepts either an object, whose card name it takes, or the name as text,
    // and both forms must find the same objects.
    const std::pair<std::string, std::string> cases[] = {
        {"filter:Add(19, OP_EQUALS, bear)", same},
        {"filter:Add(19, OP_EQUALS, '" + name + "')", same},
        {"filter:Add(19, OP_EQUALS, 'NO SUCH CARD')", ""},
    };
    for (const auto& [script, matches] : cases) {
        filter->Clear();
        ASSERT_EQ(RunScript(script + " filter:EvaluateObjects()"), 0) << lastError;
        EXPECT_EQ(sorted(evaluated()), sorted(matches)) << script;
    }
    filter->Clear();
    // Number takes an expression, so the statements are wrapped in a function that is called on
    // the spot. This lets the element be added before the count is returned.
    EXPECT_EQ(Number("(function() filter:Add(9, OP_LESS_THAN_OR_EQUAL_TO, 2) return filter:Count() end)()"), cheap);
}

TEST_F(FilterTest, PlayersAreFilteredBesideObjects)
{
    // EvaluatePlayers reports players alone, while Count adds up players and objects, so each case
    // needs both numbers.
    struct Case {
        const char* script;
        int players;
        int count; // players and objects
    };
    // Type 16 walks players, 1 walks objects and 17 walks both. For 17 with ash's team this gives
    // one player plus bear, giant, relic and stolen, so 1 and 5. An element that concerns objects
    // lets players pass, but the condition without context refuses them as well.
    const Case cases[] = {
        {"filter:SetFilterType(16)", 2, 2},
        {"filter:SetFilterType(16) filter:Add(26, OP_EQUALS, ash)", 1, 1},
        {"filter:SetFilterType(16) filter:Add(26, OP_NOT, ash)", 1, 1},
        {"filter:SetFilterType(16) filter:Add(27, OP_EQUALS, ashTeam)", 1, 1},
        {"filter:SetFilterType(16) filter:Add(23, OP_EQUALS, ash)", 2, 2}, // owner speaks of objects only
        {"filter:SetFilterType(17) filter:Add(27, OP_EQUALS, ashTeam)", 1, 5},
        {"filter:SetFilterType(1)", 0, 5},
        {"filter:SetFilterType(16) filter:Add(28, 1, nil)", 0, 0},
    };
    for (const Case& c : cases) {
        filter->Clear();
        ASSERT_EQ(RunScript(std::string(c.script) + " return filter:EvaluatePlayers(), filter:Count()", 2), 0)
            << lastError;
        EXPECT_EQ(lua_tonumber(L, 1), c.players) << c.script;
        EXPECT_EQ(lua_tonumber(L, 2), c.count) << c.script;
    }
    filter->Clear();
    // One player matches, so index 0 is brine, and both the index just past the end and a negative
    // one give nil.
    RunScript("filter:SetFilterType(16) filter:Add(26, OP_EQUALS, brine) filter:EvaluatePlayers()"
              " return filter:GetNthEvaluatedPlayer(0) == brine, filter:GetNthEvaluatedPlayer(1) == nil,"
              " filter:GetNthEvaluatedPlayer(-1) == nil",
              3);
    EXPECT_TRUE(lua_toboolean(L, 1) && lua_toboolean(L, 2) && lua_toboolean(L, 3)) << lastError;
    // Kept to the end because it changes the duel itself: the cases above expect two players in
    // the game.
    ash->MarkOutOfGame();
    filter->Clear();
    filter->SetFilterType(FILTER_TYPE_PLAYERS);
    EXPECT_EQ(filter->Count(nullptr, nullptr), 1) << "a player out of the game never matches";
    EXPECT_FALSE(filter->Test(nullptr, ash, nullptr, nullptr, nullptr));
}

TEST_F(FilterTest, CountStopsAtItsLimit)
{
    struct Case {
        int32_t type;
        int32_t limit;
        int32_t count;
    };
    // A negative limit means no limit, and a limit above the number of matches gives that number,
    // so 9 still yields 5. A limit of 0 yields no object but does count one player. With both
    // kinds the total is 2 players and 5 objects, or 7, and a limit of 3 stops at 3.
    const Case cases[] = {
        {FILTER_TYPE_OBJECTS, 0, 0},
        {FILTER_TYPE_OBJECTS, 2, 2},
        {FILTER_TYPE_OBJECTS, -1, 5},
        {FILTER_TYPE_OBJECTS, 9, 5},
        {FILTER_TYPE_PLAYERS, 0, 1},
        {FILTER_TYPE_PLAYERS, -1, 2},
        {17, 3, 3},
        {17, -1, 7},
    };
    for (const Case& c : cases) {
        filter->Clear();
        filter->SetFilterType(c.type);
        EXPECT_EQ(filter->CountUpTo(c.limit, nullptr, nullptr), c.count) << c.type << " " << c.limit;
    }
    filter->Clear();
    // Checks that the script call passes the negative limit through with the same meaning.
    EXPECT_EQ(Number("filter:CountStopAt(-1)"), Number("filter:Count()"));
}

TEST_F(FilterTest, HeadRestrictions)
{
    // Marks: only the objects the scenario marks carry the duel's current mark.
    board->Get("giant")->SetFilterMark(duel->GetFilterMark());
    filter->Clear();
    RunScript("filter:SetMarkedObjectsOnly() filter:EvaluateObjects()");
    EXPECT_EQ(evaluated(), "giant");
    filter->Clear();
    // The first call asks for unmarked objects, and the second must not turn that round. Giant
    // alone carries the mark, so the other four remain.
    RunScript("filter:SetUnmarkedObjectsOnly() filter:SetMarkedObjectsOnly() filter:EvaluateObjects()");
    EXPECT_EQ(sorted(evaluated()), sorted("bear relic drake stolen")) << "the wanted mark stays";
    filter->Clear();
    // Both parts of the mark restriction have to be gone after a clear, or the next query would
    // silently drop objects.
    EXPECT_FALSE(filter->IsMarkedOnly());
    EXPECT_FALSE(filter->GetWantedMark());

    // Portion: a library walk looks at the first cards of each library only.
    filter->Clear();
    // No zone player is given, so the libraries of both players are walked and the portion applies
    // to each: 3 cards from 2 libraries make 6, and 2 from each make 4.
    filter->SetZone(ZONE_LIBRARY);
    const int32_t libraries = filter->Count(nullptr, nullptr);
    RunScript("filter:SetPortion(3)");
    EXPECT_EQ(filter->Count(nullptr, nullptr), 6);
    EXPECT_FALSE(filter->GetReversePortion());
    // Replaces the portion of 3 without a clear in between, so the new call must set both the size
    // and the direction.
    RunScript("filter:SetReversePortion(2)");
    EXPECT_EQ(filter->Count(nullptr, nullptr), 4);
    EXPECT_TRUE(filter->GetReversePortion());
    // Gives the counts above their meaning: had the libraries held just six cards, a portion that
    // did nothing would also have counted 6.
    EXPECT_GT(libraries, 6);

    // Unique: the first object of each card keeps its place.
    filter->Clear();
    filter->SetZone(ZONE_LIBRARY, ash);
    const int32_t all = filter->EvaluateObjects(nullptr, nullptr, nullptr);
    // A copy and not a reference, so the evaluation with unique set cannot alter the order that
    // the expected list is built from.
    const std::vector<CObject*> before = filter->GetEvaluatedObjects();
    RunScript("filter:SetUnique()");
    std::vector<CObject*> unique;
    const int32_t kept = filter->EvaluateObjects(nullptr, nullptr, &unique);
    EXPECT_LT(kept, all) << "a deck holds several copies of a card";
    // Rebuilds the expected result independently by keeping an object when no earlier one has the
    // same card. Cards A B A C B would leave A B C. The comparison that follows includes the
    // order.
    std::vector<CObject*> expected;
    for (CObject* object : before)
        if (std::none_of(expected.begin(), expected.end(),
                         [&](CObject* e) { return e->GetSpec() == object->GetSpec(); }))
            expected.push_back(object);
    EXPECT_EQ(unique, expected);
    // Set before the clear so that the check can tell a kept mode from one put back to its
    // default.
    filter->GetRoot().SetMode(SUBFILTER_OR);
    filter->Clear();
    EXPECT_TRUE(filter->GetUnique()) << "a clear keeps unique";
    EXPECT_EQ(filter->GetRoot().GetMode(), SUBFILTER_OR) << "and the root's mode";
    // Needed for the rest of this test: an empty or-filter matches nothing, so the counts of 5
    // below would become 0. Unique is not switched off and stays set in the sections that follow.
    filter->GetRoot().SetMode(SUBFILTER_AND);

    // Hints restrict only when told to, and only with an acting player.
    filter->Clear();
    filter->SetHint(HINT_ENEMY_ONLY);
    EXPECT_EQ(filter->Count(nullptr, brine), 5);
    // The same hint now filters by controller. Acting for brine it leaves the four objects ash
    // controls, acting for ash it leaves drake, and without an acting player nobody is an enemy
    // and all five stay.
    filter->SetHintRestricts(true);
    EXPECT_EQ(filter->Count(nullptr, brine), 4);
    EXPECT_EQ(filter->Count(nullptr, ash), 1);
    EXPECT_EQ(filter->Count(nullptr, nullptr), 5);
    uint64_t reasons = 0;
    EXPECT_FALSE(filter->Test(board->Get("drake"), nullptr, nullptr, brine, &reasons));
    EXPECT_EQ(reasons, FilterReasonBit(FILTER_REASON_HINT));
    // Returns the hint it replaces. The softer hint that remains is a preference and no
    // restriction, so brine's count goes from 4 back to 5.
    EXPECT_EQ(filter->SoftenHint(), HINT_ENEMY_ONLY);
    EXPECT_EQ(filter->GetHint(), HINT_ENEMY);
    EXPECT_EQ(filter->Count(nullptr, brine), 5);

    // Targeting: shroud refuses every source.
    filter->Clear();
    filter->SetCheckTargeting(true);
    // Bear is the source and drake has shroud, so 5 objects become 4. Ash as the acting player
    // plays no part in this, since shroud refuses whoever asks.
    EXPECT_EQ(filter->Count(board->Get("bear"), ash), 4);
    EXPECT_FALSE(filter->Test(board->Get("drake"), nullptr, board->Get("bear"), ash, &reasons));
    EXPECT_EQ(reasons, FilterReasonBit(FILTER_REASON_TARGETING));
    EXPECT_EQ(filter->Count(nullptr, nullptr), 5) << "without a source nothing is checked";
}

TEST_F(FilterTest, ReasonMasksCollectEveryFailingElement)
{
    filter->Clear();
    // Bear fails all four elements: its power is 2, it is green, ash controls it and the flag of
    // kind 12 belongs to giant. The expected mask holds three bits, because a failed flag element
    // adds none.
    RunScript("filter:Add(7, OP_GREATER_THAN, 4) filter:Add(6, OP_EQUALS, 2) filter:Add(22, OP_EQUALS, brine)"
              " filter:Add(12)");
    // Filled with stray bits beforehand, so the comparison also proves that Test clears the mask
    // before it collects reasons.
    uint64_t reasons = 0xFFFF;
    EXPECT_FALSE(filter->Test(board->Get("bear"), nullptr, nullptr, nullptr, &reasons));
    EXPECT_EQ(reasons, FilterReasonBit(FILTER_REASON_POWER) | FilterReasonBit(FILTER_REASON_COLOUR) |
                           FilterReasonBit(FILTER_REASON_CONTROLLER));
    filter->Clear();
    RunScript("filter:Add(3, OP_EQUALS, 1)");
    reasons = 0xFFFF;
    EXPECT_TRUE(filter->Test(board->Get("bear"), nullptr, nullptr, nullptr, &reasons));
    EXPECT_EQ(reasons, 0u) << "a pass leaves the mask cleared";
    // Bolt is an instant in the graveyard and would fail the card type too, yet the zone alone is
    // reported: an object in the wrong zone is refused before its elements are looked at.
    EXPECT_FALSE(filter->Test(board->Get("bolt"), nullptr, nullptr, nullptr, &reasons));
    EXPECT_EQ(reasons, FilterReasonBit(FILTER_REASON_ZONE));
    // An or-tree that fails reports what failed inside it; one that passes reports nothing.
    filter->Clear();
    // Bear fails both branches, so both reasons are given. Relic fails the sub-type but passes by
    // its supertype, and the reason gathered from the failed branch must not remain in the mask.
    RunScript("local s = filter:AddSubFilter_Or() s:Add(4, OP_EQUALS, 1003) s:Add(5, OP_EQUALS, 1)");
    EXPECT_FALSE(filter->Test(board->Get("bear"), nullptr, nullptr, nullptr, &reasons));
    EXPECT_EQ(reasons, FilterReasonBit(FILTER_REASON_SUBTYPE) | FilterReasonBit(FILTER_REASON_SUPERTYPE));
    EXPECT_TRUE(filter->Test(board->Get("relic"), nullptr, nullptr, nullptr, &reasons));
    EXPECT_EQ(reasons, 0u);
    // With neither an object nor a player there is nothing to match, and the answer is false.
    EXPECT_FALSE(filter->Test(nullptr, nullptr, nullptr, nullptr, &reasons));
}

TEST_F(FilterTest, ModesOverEmptyAndFullLists)
{
    struct Case {
        int32_t mode;
        const char* elements;
        int32_t count;
    };
    // The two elements split the board: giant passes both, bear, drake and stolen pass the card
    // type alone, and relic passes neither. So not-all gives 4, none gives 1 and some-but-not-all
    // gives 3. Over an empty list the and mode and the none mode pass everything, while the other
    // three named modes pass nothing. The unknown mode 7 passes everything, even with an element
    // that matches no object.
    const Case cases[] = {
        {SUBFILTER_AND, "", 5},
        {SUBFILTER_OR, "", 0},
        {SUBFILTER_NOT_ALL, "", 0},
        {SUBFILTER_NONE, "", 5},
        {SUBFILTER_SOME_NOT_ALL, "", 0},
        {7, "", 5},
        {SUBFILTER_NOT_ALL, "s:Add(12) s:Add(3, OP_EQUALS, 1)", 4},
        {SUBFILTER_NONE, "s:Add(12) s:Add(3, OP_EQUALS, 1)", 1},
        {SUBFILTER_SOME_NOT_ALL, "s:Add(12) s:Add(3, OP_EQUALS, 1)", 3},
        {7, "s:Add(13)", 5},
    };
    for (const Case& c : cases) {
        filter->Clear();
        const std::string script = "local s = filter:AddSubFilter_And() " + std::string(c.elements);
        ASSERT_EQ(RunScript(script), 0) << lastError;
        // The nested sub-filter is the root's sole element, which makes index 0 and the cast
        // valid. Its mode is set from here so that one script serves all cases, including a mode
        // number that has no name.
        static_cast<CSubFilter&>(*filter->GetRoot().GetElements()[0]).SetMode(c.mode);
        EXPECT_EQ(filter->Count(nullptr, nullptr), c.count) << c.mode << " " << c.elements;
    }
    // The light handle of AddSubFilter carries no methods but names the nested sub-filter.
    filter->Clear();
    ASSERT_EQ(RunScript("return type(filter:AddSubFilter(1))", 1), 0);
    EXPECT_STREQ(lua_tostring(L, 1), "userdata");
    EXPECT_EQ(static_cast<CSubFilter&>(*filter->GetRoot().GetElements()[0]).GetMode(), SUBFILTER_OR);
}

TEST_F(FilterTest, EqualityIgnoresOrderAndMode)
{
    // Lives on the test's stack and so ends before TearDown drops the duel it was built on.
    // Scripts reach it through the published name until then.
    CFilter other(duel.get());
    filter->Clear();
    RunScript("filter:Add(7, OP_EQUALS, 2) filter:Add(22, OP_EQUALS, ash) filter:Add(12)");
    Publish("other", &other);
    // The same three elements in reverse order and under the or mode, so equality here has to
    // ignore both differences.
    RunScript("other:Add(12) other:Add(22, OP_EQUALS, ash) other:Add(7, OP_EQUALS, 2) other:Set_Or()");
    EXPECT_TRUE(filter->Equals(other));
    struct Case {
        const char* change;
    };
    // The first change adds a fourth element and the others alter one head field each, and any of
    // them has to be enough to make the filters unequal.
    const Case cases[] = {
        {"other:Add(13)"},
        {"other:SetZone(4)"},
        {"other:SetFilterType(17)"},
        {"other:SetPortion(2)"},
        {"other:SetStackObjectType(2)"},
    };
    for (const Case& c : cases) {
        other.Clear();
        RunScript("other:Add(12) other:Add(22, OP_EQUALS, ash) other:Add(7, OP_EQUALS, 2) " + std::string(c.change));
        EXPECT_FALSE(filter->Equals(other)) << c.change;
    }
    other.Clear();
    // Same kinds in the same number, but kind 12 now wants the flag to be absent. Comparing kinds
    // alone would miss this, and likewise the different player in the next check.
    RunScript("other:Add(12, false) other:Add(22, OP_EQUALS, ash) other:Add(7, OP_EQUALS, 2)");
    EXPECT_FALSE(filter->Equals(other)) << "wanted differs";
    other.Clear();
    RunScript("other:Add(12) other:Add(22, OP_EQUALS, brine) other:Add(7, OP_EQUALS, 2)");
    EXPECT_FALSE(filter->Equals(other)) << "player differs";
}

// Every way of copying a filter carries each field of the head and a clone of the tree; a copy
// that dropped one (the automatic choice did once) changes what the copied query lets the rules
// choose.
TEST_F(FilterTest, CopiesCarryTheWholeHead)
{
    // Pairs a setter with the check that recognises its effect, so one loop can test all fields. A
    // new head field needs a row here, or a copy that drops it goes unnoticed.
    struct Case {
        const char* field;
        std::function<void(CFilter&)> set;
        std::function<bool(const CFilter&)> carried;
    };
    // The first row uses the fixture's brine and therefore captures by reference, which is fine
    // because the table does not outlive the test.
    const Case cases[] = {
        {"zone and zone player", [&](CFilter& f) { f.SetZone(ZONE_GRAVEYARD, brine); },
         [&](const CFilter& f) { return f.GetZone() == ZONE_GRAVEYARD && f.GetZonePlayer() == brine; }},
        {"filter type", [](CFilter& f) { f.SetFilterType(FILTER_TYPE_PLAYERS); },
         [](const CFilter& f) { return f.GetFilterType() == FILTER_TYPE_PLAYERS; }},
        {"invalid", [](CFilter& f) { f.SetInvalid(true); }, [](const CFilter& f) { return f.IsInvalid(); }},
        {"targeting check", [](CFilter& f) { f.SetCheckTargeting(true); },
         [](const CFilter& f) { return f.GetCheckTargeting(); }},
        {"hint and its restriction",
         [](CFilter& f) {
             f.SetHint(HINT_ENEMY_ONLY);
             f.SetHintRestricts(true);
         },
         [](const CFilter& f) { return f.GetHint() == HINT_ENEMY_ONLY && f.GetHintRestricts(); }},
        {"unmarked only", [](CFilter& f) { f.SetUnmarkedOnly(); },
         [](const CFilter& f) { return f.IsMarkedOnly() && f.GetWantedMark(); }},
        {"excluding moving objects", [](CFilter& f) { f.SetExcludeMoving(true); },
         [](const CFilter& f) { return f.GetExcludeMoving(); }},
        {"reverse portion", [](CFilter& f) { f.SetPortion(3, true); },
         [](const CFilter& f) { return f.GetPortion() == 3 && f.GetReversePortion(); }},
        {"unique", [](CFilter& f) { f.SetUnique(true); }, [](const CFilter& f) { return f.GetUnique(); }},
        {"may", [](CFilter& f) { f.SetMay(true); }, [](const CFilter& f) { return f.GetMay(); }},
        {"automatic choice", [](CFilter& f) { f.SetAutomaticChoice(true); },
         [](const CFilter& f) { return f.GetAutomaticChoice(); }},
        {"stack object type", [](CFilter& f) { f.SetStackObjectType(2); },
         [](const CFilter& f) { return f.GetStackObjectType() == 2; }},
    };
    for (const Case& c : cases) {
        // Adds the field's name to any failure below, as the checks themselves look the same for
        // each case.
        SCOPED_TRACE(c.field);
        CFilter source(duel.get());
        // Published anew in each round, because the previous source was destroyed at the end of
        // its round and the script name would otherwise still refer to it.
        Publish("source", &source);
        // Gives the tree two elements, so that a copy which carried the head but left the tree
        // empty would fail the equality check.
        ASSERT_EQ(RunScript("source:Add(7, OP_GREATER_THAN, 1) source:Add(12)"), 0) << lastError;
        c.set(source);
        ASSERT_TRUE(c.carried(source));
        // Guards the table itself: if a new filter already satisfied the check, a copy that lost
        // the field would pass unnoticed.
        ASSERT_FALSE(c.carried(CFilter(duel.get()))) << "a fresh filter differs";

        // CopyFrom, the copy constructor and the assignment operator are separate ways in, and
        // each could forget a field by itself, so all three results go through the same checks.
        CFilter copied(duel.get());
        copied.CopyFrom(source);
        CFilter constructed(source);
        CFilter assigned(duel.get());
        assigned = source;
        for (const CFilter* copy : {&copied, &constructed, &assigned}) {
            EXPECT_TRUE(c.carried(*copy));
            EXPECT_TRUE(copy->Equals(source)) << "the element tree comes along";
            // The copy needs a root of its own, or elements added to one filter would appear in
            // the other.
            EXPECT_NE(&copy->GetRoot(), &source.GetRoot());
        }
    }
}

TEST_F(FilterTest, EvaluatedObjectsFromScript)
{
    filter->Clear();
    // Four creatures match, so the valid indexes run from 0 to 3. Index n, here 4, is the first
    // one past the end and gives nil, as does -1.
    ASSERT_EQ(RunScript("filter:Add(3, OP_EQUALS, 1) local n = filter:EvaluateObjects()"
                        " return n, filter:GetNthEvaluatedObject(n) == nil, filter:GetNthEvaluatedObject(-1) == nil,"
                        " filter:GetNthEvaluatedObject(0) ~= nil, filter:GetRandomEvaluatedObject() ~= nil",
                        5),
              0)
        << lastError;
    EXPECT_EQ(lua_tonumber(L, 1), 4);
    for (int i = 2; i <= 5; ++i) EXPECT_TRUE(lua_toboolean(L, i)) << i;
    filter->Clear();
    // Kind 13 matches no object on this board, so the random pick has an empty list to draw from
    // and must give nil.
    ASSERT_EQ(RunScript("filter:Add(13) filter:EvaluateObjects() return filter:GetRandomEvaluatedObject() == nil", 1), 0);
    EXPECT_TRUE(lua_toboolean(L, 1));
    filter->Clear();
    // The returned 0 merely gives Number a value to read. What matters is the mask checked next:
    // green from the colour number joined with green and red from giant.
    EXPECT_EQ(Number("(function() filter:Add(6, OP_EQUALS, 5) filter:Add(6, OP_EQUALS, giant) return 0 end)()"), 0);
    EXPECT_EQ(filter->GetColourMask(), (1u << COLOUR_GREEN) | (1u << COLOUR_RED));
}

TEST_F(FilterTest, BadArgumentsRaiseScriptErrors)
{
    // Each script is wrong in one argument, either missing or of a kind the call cannot use, and
    // must end with a non-zero status instead of adding an element with a made-up value.
    const char* const scripts[] = {
        "filter:Add(7, OP_EQUALS)", // a numeric element pops its value
        "filter:Add(22)",           // every element but the bool ones pops its operator
        "filter:Add('x')",          // the kind is a number
        "filter:CountStopAt()",     // the limit is a number
        "filter:SetZone(1, bear)",  // an object is no player
        "filter:GetNthEvaluatedObject('first')",
    };
    for (const char* script : scripts) {
        // Drops whatever an earlier script left in the filter before it failed.
        filter->Clear();
        EXPECT_NE(RunScript(script), 0) << script;
    }
    filter->Clear();
    EXPECT_EQ(RunScript("filter:Add(12, 'yes') filter:Add(6, OP_EQUALS, 'red')"), 0) << lastError
                                                                                     << "look-ahead arguments of another kind are left, not errors";
}

} // namespace
