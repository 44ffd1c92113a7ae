// The "__Player" and "__PlayerCharacteristics" methods called from chunks run in the duel's own
// script state: the zone and turn queries, what the actions change, the choose-items questions
// and looking at a hand, copying a spell, and paying or casting through a resource-cost ability.
#include "rules/duel/AbilityFixture.h"

#include "engine/script/Lua.h"
#include "engine/script/LuaObjectRef.h"
#include "engine/script/LuaStack.h"
#include "rules/duel/DataChest.h"
#include "rules/duel/Filter.h"
#include "rules/duel/Stack.h"
#include "rules/duel/TargetQuery.h"
#include "rules/duel/Team.h"
#include "rules/duel/TriggerStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace VOR;

// An artifact with two abilities that other cards are cast or paid through: resource id 4 costs
// more mana than anyone has, resource id 5 only taps the artifact.
const char* const TALLY = R"(<?xml version="1.0" encoding="utf-8"?>
<Card_V2>
  <FILENAME text="TEST_TALLY"/><TITLE/><ORRERYID value="9130"/><TYPE metaname="Artifact"/>
  <ACTIVATED_ABILITY resource_id="4"><COST type="Mana" mana_cost="{9}"/></ACTIVATED_ABILITY>
  <ACTIVATED_ABILITY resource_id="5"><COST type="TapSelf"/></ACTIVATED_ABILITY>
</Card_V2>
)";

// A presentation that keeps the cards a question revealed.
class RevealPresentation : public duel_test::MenuPresentation {
public:
    // Appends instead of replacing, so several reveals made by one script add up in call order.
    // The player argument is ignored; the tests check who may see a card through IsRevealedTo.
    void ShowRevealedCards(const std::vector<CObject*>& cards, const CPlayer*) override
    {
        revealed.insert(revealed.end(), cards.begin(), cards.end());
    }
    // Compared as a whole vector, so both the order and the number of cards matter. Tests that run
    // several scripts clear it in between.
    std::vector<CObject*> revealed;
};

// Runs Lua text against a live duel. Board objects are published as globals of the duel's script
// state, a chunk runs through RunScriptAction, and the outcome is read either from the C++ objects
// or from a global the chunk set.
class PlayerScriptTest : public duel_test::AbilityFixture {
public: // the case tables' checks reach the board
    PlayerScriptTest() : AbilityFixture(TALLY, "TEST_TALLY") {}

    void SetUp() override
    {
        AbilityFixture::SetUp();
        services.presentation = &shown;
        // The replacement shell takes the fixture shell's general config before it is put in its
        // place, so the duel started below sees the same settings.
        sounds.SetGeneralConfig(shell.GetGeneralConfig());
        services.shell = &sounds;
        // The fixture's duel holds the plain presentation and shell; these keep what is
        // revealed and the sounds played.
        duel.reset();
        // The script state belongs to the duel, so everything published to the chunks has to come
        // after this call.
        StartDuel();
        // A fatal assertion inside StartDuel returns only from StartDuel. Without this check the
        // lines below would go on to use a duel that may not exist.
        if (HasFatalFailure()) return;
        duel->SetRunning(true);
        // Two cards in the hand and one in the graveyard are the baseline of the tests:
        // Graveyard_Count() starts at 1, and milling three cards makes it 4.
        first = Make(*ash, ZONE_HAND);
        second = Make(*ash, ZONE_HAND);
        gone = Make(*ash, ZONE_GRAVEYARD);
        publish("ash", ash);
        publish("brine", brine);
        publish("relic", relic);
        publish("first", first);
        publish("second", second);
        publish("gone", gone);
    }

    void TearDown() override
    {
        chests.clear(); // the chests go back to the duel's pool before the duel goes
        AbilityFixture::TearDown();
    }

    // Fetched from the duel at each use and not kept, because SetUp replaces the duel and with it
    // the script state.
    lua_State* L() const { return duel->GetScriptState()->Thread(); }
    template <class T>
    void publish(const char* name, T* object)
    {
        // Push leaves the object on the Lua stack and lua_setglobal takes it off again, so
        // publishing leaves the stack as it was. Publishing a name a second time rebinds it.
        CLuaClass<T>::Push(L(), object);
        lua_setglobal(L(), name);
    }
    // Runs the chunk as an action of the object (none: no running action); true without an error.
    bool run(const std::string& text, CObject* object = nullptr, CDataChest* chest = nullptr)
    {
        // Each char is widened on its own, which is right for plain ASCII text only; keep the
        // chunks in these tests to ASCII.
        QV::CLuaScriptSource source(std::wstring(text.begin(), text.end()), "test");
        // The acting player is ash whenever an object is given, even if the chunk calls brine's
        // methods. Without an object there is no acting player either, and the "no running action"
        // cases rest on that.
        duel->RunScriptAction(chest, nullptr, &source, object, object ? ash : nullptr);
        return duel->GetScriptState()->LastStatus() == 0;
    }
    // The inner parentheses cut the expression to exactly one value, so a call that returns
    // nothing reads as "nil" where a bare tostring would raise an error. A failed chunk gives
    // "error", which keeps it apart from an expected "false" or "nil".
    std::string eval(const std::string& expression, CObject* object = nullptr, CDataChest* chest = nullptr)
    {
        if (!run("RESULT = tostring((" + expression + "))", object, chest)) return "error";
        return result("RESULT");
    }
    // The text a global of the latest run's own environment holds ("" when it is no string).
    std::string result(const char* name)
    {
        // When nothing was pushed, the early return skips the pop; popping there would take a
        // value that belongs to someone else.
        if (!duel->PushScriptResult(name)) return "";
        // lua_tostring also turns numbers into text, so a numeric RESULT can be read this way,
        // while nil and booleans give a null pointer. The characters belong to Lua, so they are
        // copied before the pop.
        const char* value = lua_tostring(L(), -1);
        std::string text = value ? value : "";
        lua_pop(L(), 1);
        return text;
    }
    // A chest of the duel's scratch pool, published to the chunks under the name.
    CDataChest* scratch(const char* name)
    {
        // Adopt takes over the reference that Acquire hands out, and the vector keeps it until
        // TearDown. The raw pointer returned stays good when the vector grows, since only the
        // references move and not the chests.
        chests.push_back(CDataChestRef::Adopt(duel->GetScratchChests().Acquire(CHEST_TAG_SCRATCH)));
        publish(name, chests.back().get());
        return chests.back().get();
    }
    double number(const std::string& expression) { return std::stod(eval(expression)); }
    // Empties the queue, so that the next check of its size counts only the decisions its own
    // script added.
    static void dropDecisions(CPlayer* player)
    {
        while (player->HasDecisions()) player->PopFrontDecision();
    }
    // Null when the player has no target query open, which is how the tests tell that nothing was
    // asked.
    CQueryTarget* openTargetQuery(CPlayer* player) const { return player->GetQuerySlots().GetTargetQuery(); }

    RevealPresentation shown;
    duel_test::SoundShell sounds;
    CObject* first = nullptr;
    CObject* second = nullptr;
    CObject* gone = nullptr;
    std::vector<CDataChestRef> chests;
};

// Compares the script's view of the zones with the raw vectors. The tokens are put at the front on
// purpose: a query that read the vector directly would return a token, or count one too many, and
// fail.
TEST_F(PlayerScriptTest, QueriesAnswerFromThePlayer)
{
    // A token in the hand and on top of the library is no card of either.
    CObject* handToken = duel->AcquireToken(spec, ash);
    ASSERT_NE(handToken, nullptr);
    handToken->MoveToZone(ZONE_HAND, ash, 0, 0, false);
    CObject* topToken = duel->AcquireToken(spec, ash);
    ASSERT_NE(topToken, nullptr);
    topToken->MoveToZone(ZONE_LIBRARY, ash, 0, 0, false);
    // Carries out moves that are still queued before the vectors are read. The two assertions
    // after it make sure the tokens really lie at the front; otherwise the cases about skipping
    // them would prove nothing.
    PerformQueuedZoneMoves(*duel);
    ASSERT_EQ(ash->GetHand().front(), handToken);
    ASSERT_EQ(ash->GetLibrary().front(), topToken);
    publish("handToken", handToken);
    publish("topToken", topToken);
    // The raw size includes the token and the script's count must not: a vector of 10 entries has
    // to answer "9".
    const std::string handCards = std::to_string(ash->GetHand().size() - 1);
    const std::string libraryCards = std::to_string(ash->GetLibrary().size() - 1);

    struct Case {
        const char* expression;
        std::string expected;
    };
    // Indices start at 0, and an index equal to the count gives nil. A negative index differs by
    // zone: Hand_GetNth(-1) is nil, but Library_GetNth(-1) is the bottom card. The table runs
    // without a running object, which is why CanPayResourceCost(5) is false here and true in the
    // resource-cost test.
    const Case cases[] = {
        {"ash:Hand_Count()", handCards},
        {"ash:Hand_GetNth(0) ~= handToken and ash:Hand_GetNth(0) ~= nil", "true"},
        {"ash:Hand_GetNth(ash:Hand_Count() - 1) ~= nil", "true"},
        {"ash:Hand_GetNth(ash:Hand_Count())", "nil"},
        {"ash:Hand_GetNth(-1)", "nil"},
        {"brine:Hand_Count() > 0", "true"},
        {"ash:Library_Count()", libraryCards},
        {"ash:Library_GetTop() ~= topToken", "true"},
        {"ash:Library_GetNth(0) == ash:Library_GetTop()", "true"},
        {"ash:Library_GetNth(-1) == ash:Library_GetBottom()", "true"},
        {"ash:Library_GetTop() ~= ash:Library_GetBottom()", "true"},
        {"ash:Library_GetNth(ash:Library_Count())", "nil"},
        {"ash:Graveyard_Count()", "1"},
        {"ash:Graveyard_GetNth(0) == gone", "true"},
        {"ash:Graveyard_GetNth(1)", "nil"},
        {"ash:PlaneDeck_Count()", "0"},
        {"ash:PlaneDeck_GetTop()", "nil"},
        {"ash:PlaneDeck_GetNth(0)", "nil"},
        {"ash:PlaneDeck_GetBottom()", "nil"},
        {"ash:MyTurn()", "true"},
        {"brine:MyTurn()", "false"},
        {"ash:IsSorceryTime()", "true"},
        {"brine:IsSorceryTime()", "false"},
        {"ash:GetOpponent() == brine", "true"},
        {"ash:GetNextPlayer() == brine and brine:GetNextPlayer() == ash", "true"},
        {"ash:GetNextPlayerInTeam()", "nil"},
        {"ash:GetTeam():GetNthPlayer(0) == ash", "true"},
        {"ash:GetGlobalIndex() ~= brine:GetGlobalIndex()", "true"},
        {"ash:GetUniqueID() % 256", "1"},
        {"ash:OutOfTheGame()", "false"},
        {"ash:IsHuman() and not ash:IsAI()", "true"},
        {"ash:GetCurrentCharacteristics() == ash:GetCurrentCharacteristics()", "true"},
        {"ash:PlayerDataChest() == ash:PlayerDataChest()", "true"},
        {"ash:GetMultipleChoiceResult()", "0"},
        {"ash:GetNumericalChoiceResult(3)", "0"},
        {"ash:GetFlipResult()", "0"},
        {"ash:GetTotalMana()", "0"}, // no land yet, and life pays no generic mana
        {"ash:CanPayManaCost('')", "true"},
        {"ash:CanPayManaCost('{1}')", "false"},
        {"ash:CanCastSpellForFree(nil)", "false"},
        {"ash:CanCastSpellForFree(first)", "true"},
        {"brine:CanCastSpellForFree(first)", "false"}, // not brine's card
        {"ash:Sacrifice(nil)", "false"},
        {"ash:CopySpell(nil)", "nil"},
        {"ash:CanPayResourceCost(5)", "false"}, // no running action
    };
    // EXPECT and not ASSERT, so one wrong answer does not hide the rest; the expression is printed
    // because the line number is the same for every case.
    for (const Case& c : cases) EXPECT_EQ(eval(c.expression), c.expected) << c.expression;
}

TEST_F(PlayerScriptTest, HandGetRandomOfOneCardAndOfNone)
{
    // An empty hand gives nil; one card is always the one.
    EXPECT_EQ(eval("ash:Hand_GetRandom() ~= nil"), "true");
    // Iterates over a copy, because each move takes a card out of the very vector that GetHand
    // returns.
    for (CObject* card : std::vector<CObject*>(brine->GetHand())) card->MoveToZone(ZONE_GRAVEYARD, brine, -1, 0, false);
    EXPECT_EQ(eval("brine:Hand_GetRandom()"), "nil");
    Make(*brine, ZONE_HAND);
    publish("only", brine->GetHand().front());
    // Asked five times because a wrong random index might hit the single card by luck. It also
    // shows that picking a card leaves it in the hand.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(eval("brine:Hand_GetRandom() == only"), "true");
}

// Each case starts from the same board: the loop marks the undo history, runs the script, checks,
// and rolls back. The expected values can therefore be written against the starting state, for
// example 20 - 3 = 17 life and 20 + 2 = 22, whatever the order of the cases.
TEST_F(PlayerScriptTest, ActionsChangeThePlayer)
{
    // Both sizes are taken once, before any script runs. The checks capture them by reference,
    // which is fine because the table is used only inside this test.
    const size_t hand = ash->GetHand().size();
    const size_t library = ash->GetLibrary().size();
    struct Case {
        const char* script;
        std::function<void(PlayerScriptTest&)> check;
    };
    const Case cases[] = {
        // A card's draws are the rules' draws: each plays its sound and fires DREW_CARD.
        {"ash:DrawCards(2)",
         [&](PlayerScriptTest& t) {
             EXPECT_EQ(t.ash->GetHand().size(), hand + 2);
             EXPECT_EQ(duel_test::RecordingEvents::Count(t.events.fired, EVENT_DREW_CARD), 2);
             EXPECT_EQ(std::count(t.sounds.sounds.begin(), t.sounds.sounds.end(), 45), 2);
         }},
        {"ash:DrawCard()", [&](PlayerScriptTest& t) { EXPECT_EQ(t.ash->GetHand().size(), hand + 1); }},
        {"ash:MillCards(3)",
         [&](PlayerScriptTest& t) {
             EXPECT_EQ(t.ash->GetLibrary().size(), library - 3);
             // The three milled cards and the one that SetUp put there.
             EXPECT_EQ(t.ash->GetGraveyard().size(), 4u);
         }},
        {"RESULT = ash:DiscardHand()",
         [&](PlayerScriptTest& t) {
             EXPECT_TRUE(t.ash->GetHand().empty());
             // DiscardHand returns how many cards it discarded. The text is compared as a number,
             // so it does not matter how Lua prints it.
             EXPECT_EQ(std::stod(t.result("RESULT")), static_cast<double>(hand));
         }},
        {"ash:DiscardRandomCard()", [&](PlayerScriptTest& t) { EXPECT_EQ(t.ash->GetHand().size(), hand - 1); }},
        {"RESULT = ash:LoseLife(3)",
         [](PlayerScriptTest& t) {
             EXPECT_EQ(t.ash->GetLifeTotal(), 17);
             EXPECT_EQ(std::stod(t.result("RESULT")), 3);
         }},
        {"RESULT = ash:GainLife(2)", [](PlayerScriptTest& t) { EXPECT_EQ(t.ash->GetLifeTotal(), 22); }},
        {"ash:SetLifeTotal(5)", [](PlayerScriptTest& t) { EXPECT_EQ(t.ash->GetLifeTotal(), 5); }},
        {"ash:AddPoisonCounters(0) ash:AddPoisonCounters(-2)",
         [](PlayerScriptTest& t) { EXPECT_EQ(t.ash->GetPoisonCounters(), 0); }},
        {"ash:AddPoisonCounters(2)", [](PlayerScriptTest& t) { EXPECT_EQ(t.ash->GetPoisonCounters(), 2); }},
        {"ash:MoveLocalZone(5, 4)",
         [&](PlayerScriptTest& t) {
             EXPECT_TRUE(t.ash->GetHand().empty());
             EXPECT_EQ(t.ash->GetGraveyard().size(), hand + 1);
         }},
        {"ash:MarkForFilter()", [](PlayerScriptTest& t) { EXPECT_EQ(t.ash->GetFilterMark(), t.duel->GetFilterMark()); }},
        {"ash:AddPlayScore(0) ash:AddPlayScore(5)",
         [](PlayerScriptTest& t) { EXPECT_FLOAT_EQ(t.ash->GetPlayScore(), 5.0f); }},
        {"ash:AddBadge(7, 'BADGE_SEVEN') ash:AddBadge(7, 'BADGE_OTHER')",
         [](PlayerScriptTest& t) {
             // Both calls use id 7, and the second adds no badge even though its name differs: the
             // id alone decides whether a badge is new.
             EXPECT_EQ(t.ash->GetBadgeCount(), 1);
             EXPECT_TRUE(t.ash->HasBadge(7));
         }},
        {"ash:PayManaCost('{2}{R}')",
         [](PlayerScriptTest& t) {
             // An ASSERT in a lambda leaves only the lambda. It guards the indexing below, and the
             // loop still rolls back and goes on to the next case.
             ASSERT_EQ(t.ash->GetDecisions().size(), 1u);
             EXPECT_EQ(t.ash->GetDecisions()[0].kind, CPlayer::DECISION_MANA_COST);
             // Paying from a script only queues a decision, so the cost is still there to read:
             // {2} counts two and {R} one, which makes 3.
             EXPECT_EQ(t.ash->GetDecisions()[0].manaCost.GetConvertedTotal(), 3);
         }},
        {"ash:ChooseNewTargets(first) ash:ChooseNewTargets(nil)",
         [](PlayerScriptTest& t) { EXPECT_FALSE(t.ash->HasDecisions()); }}, // nothing on the stack
        {"ash:CastSpellForFree(first)",
         [](PlayerScriptTest& t) {
             ASSERT_EQ(t.ash->GetDecisions().size(), 1u);
             // Casting for free queues a play decision with the card as its source; the card is
             // not cast while the script runs. For brine, who may not cast this card, the matching
             // case expects an empty queue and no script error.
             EXPECT_EQ(t.ash->GetDecisions()[0].kind, CPlayer::DECISION_PLAY);
             EXPECT_EQ(t.ash->GetDecisions()[0].source, t.first);
         }},
        {"brine:CastSpellForFree(first)", [](PlayerScriptTest& t) { EXPECT_FALSE(t.brine->HasDecisions()); }},
        {"ash:RevealHand()",
         [](PlayerScriptTest& t) { EXPECT_EQ(t.first->GetVisibility(), CObject::VISIBLE_TO_ALL); }},
    };
    for (const Case& c : cases) {
        // The number of undo records serves as a bookmark; rolling back to it undoes what the case
        // recorded after this point.
        const int32_t start = duel->GetUndoBuffer().GetRecordCount();
        SCOPED_TRACE(c.script);
        // The event and sound lists are the test's own recordings, so they are cleared by hand;
        // otherwise a case would also count the draws of earlier ones.
        events.Clear();
        sounds.sounds.clear();
        ASSERT_TRUE(run(c.script, relic)) << c.script;
        // Has to come before the rollback, which takes away the changes being checked. The queues
        // are emptied only afterwards for the same reason.
        c.check(*this);
        duel->GetUndoBuffer().RollBackTo(start);
        dropDecisions(ash);
        dropDecisions(brine);
    }
    // The play score went back with the history.
    EXPECT_FLOAT_EQ(ash->GetPlayScore(), 0.0f);
    EXPECT_EQ(ash->GetLifeTotal(), 20);
    EXPECT_EQ(ash->GetHand().size(), hand);
}

// Life, poison and counter amounts from scripts never wrap: a number beyond 32 bits (or none at
// all) stops the script with an error naming the method and changes nothing, and the largest
// amounts saturate at the totals' limits.
TEST_F(PlayerScriptTest, LifeAndCounterAmountsNeverWrap)
{
    // An amount that is refused must leave life at 20 and both counters at 0. A null error means
    // the script has to run through and no message is looked at.
    struct Case {
        const char* script;
        bool runs;
        int32_t life;
        int32_t poison;
        int32_t counters;
        const char* error;
    };
    // The refused amounts show up a plain cast to 32 bits. 2^31 is one more than the largest
    // value, 2147483647; 2^32 + 3 would wrap to 3 poison counters and 2^32 + 1 to a single
    // counter. The accepted amounts are given twice to go past the limit, where the total must
    // stay. A fraction is cut off, so GainLife(2.9) gives 20 + 2 = 22.
    const Case cases[] = {
        {"ash:SetLifeTotal(2^31)", false, 20, 0, 0, "SetLifeTotal: the amount 2147483648"},
        {"ash:SetLifeTotal(-2^31 - 1)", false, 20, 0, 0, "SetLifeTotal"},
        {"ash:GainLife(0/0)", false, 20, 0, 0, "GainLife: the amount is not a number"},
        {"ash:LoseLife(2^40)", false, 20, 0, 0, "LoseLife"},
        {"ash:AddPoisonCounters(2^32 + 3)", false, 20, 0, 0, "AddPoisonCounters"},
        {"relic:AddCounters(1, 2^32 + 1)", false, 20, 0, 0, "AddCounters"},
        {"relic:RemoveCounters(1, -2^33)", false, 20, 0, 0, "RemoveCounters"},
        {"ash:SetLifeTotal(2^31 - 1)", true, CPlayer::MAX_LIFE, 0, 0, nullptr},
        {"ash:SetLifeTotal(-2^31)", true, CPlayer::MIN_LIFE, 0, 0, nullptr},
        {"ash:GainLife(2147483647) ash:GainLife(2147483647)", true, CPlayer::MAX_LIFE, 0, 0, nullptr},
        {"ash:LoseLife(2147483647) ash:LoseLife(2147483647)", true, CPlayer::MIN_LIFE, 0, 0, nullptr},
        {"ash:AddPoisonCounters(2147483647) ash:AddPoisonCounters(2147483647)", true, 20, MAX_POISON_COUNTERS, 0, nullptr},
        {"relic:AddCounters(1, 2147483647) relic:AddCounters(1, 2147483647)", true, 20, 0, CObject::MAX_COUNTERS, nullptr},
        {"ash:GainLife(2.9)", true, 22, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const int32_t start = duel->GetUndoBuffer().GetRecordCount();
        EXPECT_EQ(run(c.script, relic), c.runs);
        if (c.error) {
            // Looks for a part of the message only, so text around the method name and amount may
            // change without breaking the test.
            EXPECT_NE(duel->GetScriptState()->LastErrorText().find(c.error), std::string::npos)
                << duel->GetScriptState()->LastErrorText();
        }
        EXPECT_EQ(ash->GetLifeTotal(), c.life);
        EXPECT_EQ(ash->GetPoisonCounters(), c.poison);
        EXPECT_EQ(relic->GetCounterCount(1), c.counters);
        duel->GetUndoBuffer().RollBackTo(start);
    }
}

// A script's draw of more cards than the library holds draws the library and tries the empty
// library once: the player has drawn from an empty library, and the script ends at once.
TEST_F(PlayerScriptTest, AHugeDrawIsBoundedByTheLibrary)
{
    // Every card of the library must end up in the hand, and the one attempt on the empty library
    // adds nothing, so the sum of both sizes is exact.
    const size_t cards = ash->GetHand().size() + ash->GetLibrary().size();
    // A loop that kept trying after the library ran out would go round some two thousand million
    // times, so this test would hang and not merely fail.
    ASSERT_TRUE(run("ash:DrawCards(2147483647)", relic));
    EXPECT_TRUE(ash->GetLibrary().empty());
    EXPECT_EQ(ash->GetHand().size(), cards);
    EXPECT_TRUE(ash->DrewFromEmptyLibrary());
}

TEST_F(PlayerScriptTest, CharacteristicsSlotsAndControllers)
{
    // Publishes the player's own characteristics object, not a copy, so what a chunk sets through
    // c can be read back from ash in C++.
    publish("c", &ash->GetCharacteristics());
    struct Case {
        const char* script;
        const char* expression;
        const char* expected;
    };
    // There is no rollback here, and the cases build on each other. Slot 1 is set to 4, goes up to
    // 5, and two decrements leave 3; slot 0 goes from 0 up by 7 and down by 2 to 5. Changing the
    // order changes the expected values.
    const Case cases[] = {
        {"c:Bool_Set(5, true)", "c:Bool_Get(5)", "true"},
        {"c:Bool_Set(5, false)", "c:Bool_Get(5)", "false"},
        {"c:Bool_Set(23, true)", "c:Bool_Get(23)", "true"},
        {"c:Int_Set(1, 4) c:Int_Increment(1)", "c:Int_Get(1)", "5"},
        {"c:Int_Decrement(1) c:Int_Decrement(1)", "c:Int_Get(1)", "3"},
        {"c:Int_Increase(0, 7) c:Int_Decrease(0, 2)", "c:Int_Get(0)", "5"},
        {"c:SetAttackController(brine)", "ash:GetCurrentCharacteristics() == c", "true"},
    };
    for (const Case& c : cases) {
        // The change and the reading are two separate chunks, so the value has to live in the
        // player and not in the environment of one run.
        ASSERT_TRUE(run(c.script)) << c.script;
        EXPECT_EQ(eval(c.expression), c.expected) << c.script;
    }
    // A slot outside the set stops the script with an error; no slot changes.
    for (const char* script : {"c:Bool_Set(24, true)", "c:Bool_Get(-1)", "c:Int_Set(2, 9)", "c:Int_Get(2)",
                               "c:Int_Increment(-1)", "c:Int_Decrement(2)", "c:Int_Increase(5, 1)",
                               "c:Int_Decrease(-3, 1)"}) {
        EXPECT_FALSE(run(script)) << script;
    }
    // These are still the values the table left behind, so none of the refused calls touched a
    // neighbouring slot. The hand size bonus read below is slot 1 with its 3.
    EXPECT_EQ(ash->GetCharacteristics().GetInt(0), 5);
    EXPECT_EQ(ash->GetAttackController(), brine);
    EXPECT_EQ(ash->GetCharacteristics().GetInt(PLAYER_HAND_SIZE_BONUS), 3);
    ASSERT_TRUE(run("c:SetAttackController(nil) c:SetBlockController(brine)"));
    // Passing nil does not leave the controller empty: the player controls his own attacks again.
    EXPECT_EQ(ash->GetAttackController(), ash);
    EXPECT_EQ(ash->GetBlockController(), brine);
    EXPECT_FALSE(run("c:SetBlockController(relic)")); // an object is no player
}

// The choose-items questions: which cards become visible to the chooser's team, what the query
// offers, and when nothing is asked.
TEST_F(PlayerScriptTest, ChooseItemsRevealsWhatMayBeChosen)
{
    CDataChest* answer = scratch("answer");
    CDataChest* list = scratch("list");
    // A copy, so the expected cards stay the same whatever happens to the library while the cases
    // run.
    const std::vector<CObject*> library = brine->GetLibrary();
    // The cards at 3 and 5 are neither on top nor next to each other, and the filters of the list
    // cases name the battlefield. If exactly these two are revealed, they can only have come from
    // the list.
    list->SetCardPtr(0, library[3]);
    list->SetCardPtr(1, library[5]);
    const CTeam* team = ash->GetTeam();
    // The filter is set on relic, because a question takes its candidates from the running
    // object's filter. The expected cards are given as a function, so they are worked out after
    // the script has run.
    struct Case {
        const char* what;
        std::function<void(CFilter&)> filter;
        const char* script;
        bool asked;
        std::function<std::vector<CObject*>(PlayerScriptTest&)> revealed;
    };
    auto none = [](PlayerScriptTest&) { return std::vector<CObject*>(); };
    const Case cases[] = {
        {"the other player's hand", [&](CFilter& f) { f.SetZone(ZONE_HAND, brine); }, "ash:ChooseItems(answer)", true,
         [](PlayerScriptTest& t) { return t.brine->GetHand(); }},
        {"one item with its prompt", [&](CFilter& f) { f.SetZone(ZONE_HAND, brine); },
         "ash:ChooseItem('CARD_QUERY_CHOOSE', answer, 0)", true, [](PlayerScriptTest& t) { return t.brine->GetHand(); }},
        {"the top two of a library", [&](CFilter& f) {
             f.SetZone(ZONE_LIBRARY, brine);
             f.SetPortion(2, false); },
         "ash:ChooseItems(answer)", true,
         [](PlayerScriptTest& t) {
             // The front of the vector is the top of the library, so the first two entries are the
             // top two cards.
             return std::vector<CObject*>(t.brine->GetLibrary().begin(), t.brine->GetLibrary().begin() + 2);
         }},
        {"the bottom of a library", [&](CFilter& f) {
             f.SetZone(ZONE_LIBRARY, brine);
             // A portion of 0 taken from the bottom still means one card, so only the back of the
             // library is expected and not an empty list.
             f.SetPortion(0, true); },
         "ash:ChooseItems(answer)", true,
         [](PlayerScriptTest& t) { return std::vector<CObject*>{t.brine->GetLibrary().back()}; }},
        {"the cards of a list", [&](CFilter& f) { f.SetZone(ZONE_BATTLEFIELD); }, "ash:ChooseItemsFromDC(list, answer)",
         true, [&](PlayerScriptTest&) { return std::vector<CObject*>{library[3], library[5]}; }},
        {"one of a list", [&](CFilter& f) { f.SetZone(ZONE_BATTLEFIELD); },
         "ash:ChooseItemFromDC('CARD_QUERY_CHOOSE', list, answer)", true,
         [&](PlayerScriptTest&) { return std::vector<CObject*>{library[3], library[5]}; }},
        {"the battlefield shows nothing", [&](CFilter& f) { f.SetZone(ZONE_BATTLEFIELD); }, "ash:ChooseItems(answer)",
         true, none},
        {"no answer chest", [&](CFilter& f) { f.SetZone(ZONE_HAND, brine); }, "ash:ChooseItems(nil)", false, none},
        {"no list: the filter's cards", [&](CFilter& f) { f.SetZone(ZONE_HAND, brine); },
         "ash:ChooseItemsFromDC(nil, answer)", true, [](PlayerScriptTest& t) { return t.brine->GetHand(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t start = duel->GetUndoBuffer().GetRecordCount();
        shown.revealed.clear();
        // Reset first, so that a zone or portion set by the case before does not carry over; a
        // leftover portion would narrow the next question.
        relic->GetFilter().Reset(duel.get());
        c.filter(relic->GetFilter());
        ASSERT_TRUE(run(c.script, relic));
        CQueryTarget* query = openTargetQuery(ash);
        EXPECT_EQ(query != nullptr, c.asked);
        const std::vector<CObject*> expected = c.revealed(*this);
        EXPECT_EQ(shown.revealed, expected);
        for (CObject* card : expected) EXPECT_TRUE(card->IsRevealedTo(team));
        if (query) {
            // The very chest the script passed, not a copy: the script that asked finds the answer
            // in it.
            EXPECT_EQ(query->GetAnswerChest(), answer);
            // An open target query holds back the next question, so without this release the
            // following case would ask nothing.
            ash->ReleaseTargetQuery();
        }
        // Revealing is history: going back hides the cards again.
        duel->GetUndoBuffer().RollBackTo(start);
        for (CObject* card : expected) EXPECT_FALSE(card->IsRevealedTo(team));
    }

    // Without a running object nothing is asked; with a target query open, a second question
    // waits.
    relic->GetFilter().Reset(duel.get());
    relic->GetFilter().SetZone(ZONE_HAND, brine);
    // The filter above would offer brine's hand, so the missing running object is the only reason
    // that no query opens. The chunk still ends without an error.
    ASSERT_TRUE(run("ash:ChooseItems(answer)"));
    EXPECT_EQ(openTargetQuery(ash), nullptr);
    // The count and prompts are set on the player first and taken up when ChooseItems opens the
    // query, so these calls have to come before it.
    ASSERT_TRUE(run("ash:SetItemCount(2) ash:SetItemPrompt(1, 'SECOND') ash:ChooseItems(answer)", relic));
    CQueryTarget* open = openTargetQuery(ash);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->GetMaxCount(), 2);
    EXPECT_STREQ(open->GetPrompt(1), "SECOND");
    CDataChest* other = scratch("other");
    // The second question is no script error. The checks below show that the first query stays
    // open with its own answer chest and does not take over the new one.
    ASSERT_TRUE(run("ash:ChooseItems(other)", relic));
    EXPECT_EQ(openTargetQuery(ash), open);
    EXPECT_EQ(open->GetAnswerChest(), answer);
    // Makes sure the pool gave out two different chests; if they were the same, the check of the
    // answer chest above would prove nothing.
    EXPECT_NE(other, answer);
}

TEST_F(PlayerScriptTest, ALibraryWithoutPortionIsRevealedWhole)
{
    CDataChest* answer = scratch("answer");
    relic->GetFilter().Reset(duel.get());
    relic->GetFilter().SetZone(ZONE_LIBRARY, brine);
    ASSERT_TRUE(run("ash:ChooseItems(answer)", relic));
    // With no portion set, the library itself records ash as the player it is revealed to. The
    // loop then checks that each card also counts as revealed to ash's team.
    EXPECT_EQ(brine->GetLibraryRevealedTo(), ash);
    for (CObject* card : brine->GetLibrary()) EXPECT_TRUE(card->IsRevealedTo(ash->GetTeam()));
    ASSERT_NE(openTargetQuery(ash), nullptr);
    EXPECT_EQ(openTargetQuery(ash)->GetAnswerChest(), answer);
}

TEST_F(PlayerScriptTest, LookingAtAHandShowsItAndChoosesNothing)
{
    const int32_t scratchInUse = duel->GetScratchChests().CountInUse();
    // Set to a different zone on purpose, so the checks below prove that the look itself points
    // the running object's filter at brine's hand.
    relic->GetFilter().SetZone(ZONE_BATTLEFIELD);
    ASSERT_TRUE(run("ash:LookAtPlayersHand(brine)", relic));
    EXPECT_EQ(relic->GetFilter().GetZone(), ZONE_HAND);
    EXPECT_EQ(relic->GetFilter().GetZonePlayer(), brine);
    EXPECT_EQ(shown.revealed, brine->GetHand());
    for (CObject* card : brine->GetHand()) EXPECT_TRUE(card->IsRevealedTo(ash->GetTeam()));
    EXPECT_EQ(ash->GetItemCount(), 0);
    // The question holds the look's chest until it is answered; then the chest goes back.
    CQueryTarget* query = openTargetQuery(ash);
    ASSERT_NE(query, nullptr);
    EXPECT_TRUE(query->HasFlag(TARGET_LOOK_ONLY));
    // A maximum of 0 together with the look-only flag lets the player see the cards but pick none.
    EXPECT_EQ(query->GetMaxCount(), 0);
    // Allows at most one more chest than before the look. After the release the count must be back
    // at the start exactly, or each look would use up a chest of the pool.
    EXPECT_LT(duel->GetScratchChests().CountInUse(), scratchInUse + 2);
    ash->ReleaseTargetQuery();
    EXPECT_EQ(duel->GetScratchChests().CountInUse(), scratchInUse);
    // Without a running object, or for nil, nothing is shown.
    shown.revealed.clear();
    ASSERT_TRUE(run("ash:LookAtPlayersHand(brine) ash:LookAtPlayersHand(nil)"));
    ASSERT_TRUE(run("ash:LookAtPlayersHand(nil)", relic));
    EXPECT_TRUE(shown.revealed.empty());
}

TEST_F(PlayerScriptTest, CopySpellMakesACopyOnTheStack)
{
    CObject* spell = Make(*ash, ZONE_HAND);
    // The spell gets a chest with a plain value and two references to itself. A copy must keep the
    // first, here the 7, but turn the references round to the copy, or its effects would act on
    // the original spell.
    spell->SetDataChest(CDataChestRef::Adopt(duel->GetLoggedChests().Acquire(CHEST_TAG_OBJECT)));
    spell->GetDataChest()->SetInt(0, 7);
    spell->GetDataChest()->SetCardPtr(TRIGGER_KEY_SELF, spell);
    spell->GetDataChest()->SetCardPtr(TRIGGER_KEY_SELF_LKI, spell);
    PaymentRecord paid;
    paid.paidX = 3;
    paid.redPaid = 1;
    spell->ResetPaymentRecord(paid);
    spell->MoveToZone(ZONE_STACK, ash, -1, 0, false);
    // Pushes an entry only if the move did not already make one, so the spell is on the stack once
    // and the size taken below is a firm baseline.
    if (!duel->GetStack().FindSpellEntry(spell)) duel->GetStack().PushSpell(-1, spell, CStack::POSITION_TOP);
    publish("spell", spell);
    const size_t entries = duel->GetStack().GetSize();

    sounds.sounds.clear();
    // Ash's spell is copied by brine, so the controller check can tell the player who copies from
    // the one who cast.
    ASSERT_TRUE(run("COPY = brine:CopySpell(spell)"));
    EXPECT_EQ(std::count(sounds.sounds.begin(), sounds.sounds.end(), CDuel::SOUND_TOKEN_CREATED), 0)
        << "a copy of a spell is no new token";
    CObject* copy = nullptr;
    {
        // COPY lives in the environment of that run and not among the published globals, so it has
        // to be fetched through the duel and before another chunk runs.
        ASSERT_TRUE(duel->PushScriptResult("COPY"));
        QV::CLuaStack stack(L());
        copy = qv_Lua_PopTableObjectOrNil<CObject>(stack);
    }
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, spell);
    EXPECT_TRUE(copy->IsCopy());
    EXPECT_EQ(copy->GetZone(), ZONE_STACK);
    EXPECT_EQ(copy->GetController(), brine);
    EXPECT_EQ(copy->GetPaymentRecord().paidX, 3);
    EXPECT_EQ(copy->GetPaymentRecord().redPaid, 1);
    ASSERT_NE(copy->GetDataChest(), nullptr);
    // The copy has a chest of its own; with a shared one, pointing the self references at the copy
    // would change the original as well.
    EXPECT_NE(copy->GetDataChest(), spell->GetDataChest());
    EXPECT_EQ(copy->GetDataChest()->GetInt(0), 7);
    EXPECT_EQ(copy->GetDataChest()->GetCardPtr(TRIGGER_KEY_SELF), copy);
    EXPECT_EQ(copy->GetDataChest()->GetCardPtr(TRIGGER_KEY_SELF_LKI), copy);
    EXPECT_TRUE(copy->GetDataChest()->GetFlags(TRIGGER_KEY_SELF_LKI) & CHEST_FLAG_LKI_SHIELD);
    EXPECT_EQ(duel->GetStack().GetSize(), entries + 1);
    EXPECT_NE(duel->GetStack().FindSpellEntry(copy), nullptr);

    // A chest given to the copy stands in for the spell's.
    CDataChest* given = scratch("given");
    given->SetInt(0, 11);
    // Wrapping the statements in a function that is called at once makes them a single expression,
    // which is what eval needs. The answer must be the 11 from the given chest; a 7 would mean the
    // spell's chest was used.
    EXPECT_EQ(eval("(function() local COPY = ash:CopySpell(spell, given) return COPY:GetDataChest() ~= nil and COPY:GetDataChest():Get_Int(0) end)()"), "11");
}

// Paying and casting through the running object's abilities by resource id.
TEST_F(PlayerScriptTest, ResourceCostsOfTheRunningObject)
{
    struct Case {
        const char* expression;
        const char* expected;
    };
    // The running object is relic, a card of the TALLY definition, so ids 5 and 4 pick its two
    // abilities and 99 matches none. An unknown id, a nil card and a player who may not cast the
    // card all answer false without a script error.
    const Case cases[] = {
        {"ash:CanPayResourceCost(5)", "true"},  // taps the relic
        {"ash:CanPayResourceCost(4)", "false"}, // nine mana
        {"ash:CanPayResourceCost(99)", "false"},
        {"ash:CanCastSpellUsingResourceCost(first, 5)", "true"},
        {"ash:CanCastSpellUsingResourceCost(first, 99)", "false"},
        {"ash:CanCastSpellUsingResourceCost(nil, 5)", "false"},
        {"brine:CanCastSpellUsingResourceCost(first, 5)", "false"},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.expression, relic), c.expected) << c.expression;

    ASSERT_TRUE(run("ash:PayResourceCost(99)", relic));
    EXPECT_FALSE(ash->HasDecisions());
    ASSERT_TRUE(run("ash:PayResourceCost(5)", relic));
    ASSERT_EQ(ash->GetDecisions().size(), 1u);
    EXPECT_EQ(ash->GetDecisions()[0].kind, CPlayer::DECISION_RESOURCE_COST);
    EXPECT_EQ(ash->GetDecisions()[0].source, relic);
    // Abilities are numbered from 0 in the order of the definition, so index 1 is the second one,
    // with resource id 5. The id and the index are different numbers.
    EXPECT_EQ(ash->GetDecisions()[0].ability, spec->GetAbility(1));
    // Removes the payment decision, so that the single decision expected after the next script can
    // only be the cast.
    dropDecisions(ash);

    ASSERT_TRUE(run("ash:CastSpellUsingResourceCost(first, 5)", relic));
    ASSERT_EQ(ash->GetDecisions().size(), 1u);
    EXPECT_EQ(ash->GetDecisions()[0].kind, CPlayer::DECISION_PLAY);
    EXPECT_EQ(ash->GetDecisions()[0].source, first);
    // The ability that pays is kept apart from the card being cast: source is the card from the
    // hand, and castingAbility is relic's.
    EXPECT_EQ(ash->GetDecisions()[0].castingAbility, spec->GetAbility(1));
}

TEST_F(PlayerScriptTest, NumericalAndMultipleChoiceQuestions)
{
    // Held through a raw pointer, so nothing gives this reference back on its own; the Release at
    // the end of the test matches this Acquire.
    CDataChest* chest = duel->GetLoggedChests().Acquire(CHEST_TAG_OBJECT);
    chest->SetInt(0, 1); // a running chest that holds something keeps the answers
    ASSERT_TRUE(run("ash:BeginNewNumericalChoice() ash:AddNumericalChoiceAnswer(3) ash:AddNumericalChoiceAnswer(8) "
                    "ash:AskNumericalChoiceQuestion('TITLE')",
                    relic, chest));
    CQueryMessageBox* box = ash->GetQuerySlots().GetMessageBoxQuery();
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->GetChoices().size(), 2u);
    EXPECT_EQ(box->GetChoices()[1].value, 8);
    EXPECT_EQ(box->GetObject(), relic);
    // Closes the first box, so that the null check after the next script shows that no new one was
    // opened. That script adds an answer and asks without beginning a choice.
    ash->ReleaseMessageBoxQuery();
    ASSERT_TRUE(run("ash:AddNumericalChoiceAnswer(3) ash:AskNumericalChoiceQuestion('TITLE')", relic, chest));
    EXPECT_EQ(ash->GetQuerySlots().GetMessageBoxQuery(), nullptr); // nothing was open
    ASSERT_TRUE(run("ash:BeginNewMultipleChoice(true) ash:AddMultipleChoiceAnswer('YES') "
                    "ash:AskMultipleChoiceQuestion('TITLE', nil, first)",
                    relic, chest));
    box = ash->GetQuerySlots().GetMessageBoxQuery();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetSubject(), first);
    ash->ReleaseMessageBoxQuery();
    // The answers are read from the running chest when it holds anything, else the player's.
    chest->SetInt(CPlayer::CHEST_KEY_FIRST_ANSWER - 1, 4);
    EXPECT_EQ(eval("ash:GetNumericalChoiceResult(1)", relic, chest), "4");
    EXPECT_EQ(eval("ash:GetMultipleChoiceResult(1)", relic, chest), "4");
    EXPECT_EQ(eval("ash:GetMultipleChoiceResult(1)", relic), "0");
    chest->Release();
}

} // namespace
