// The player's queries: the target step for a card's target record, message boxes (layouts,
// stored answers and their keys, the script methods), numbers, colours and mana through the
// answerer, who may open a query, what the game's end and CancelQueries drop, the choose-item
// query, and the computer's answers after its time-out or from a recorded choice.
#include "rules/duel/Player.h"

#include "engine/data/TextTable.h"
#include "engine/script/LuaStack.h"
#include "engine/script/LuaTestUtil.h"
#include "rules/duel/Ability.h"
#include "rules/duel/BoardBuilder.h"
#include "rules/duel/DataChest.h"
#include "rules/duel/DuelFixture.h"
#include "rules/duel/FakeQueryNetwork.h"
#include "rules/duel/QueryAnswerer.h"
#include "rules/duel/QueryPool.h"
#include "rules/duel/TargetQuery.h"
#include "rules/duel/Team.h"
#include "rules/duel/TurnStructure.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace VOR;

// The tests count on exactly two creatures here, bear and drake: a creature filter finds 2
// candidates, or 4 when it also admits the two players. The cards in ash's hand serve as sources,
// as choices handed over in a list and as cards hidden from brine.
const char* const BOARD = R"(
    battlefield ash   bear   types=creature power=2 toughness=2
    battlefield brine drake  types=creature power=3 toughness=1
    hand        ash   bolt   card=FLICKER_OF_CINDERS
    hand        ash   spare  types=sorcery
    hand        ash   extra  types=sorcery
)";

// A presentation that keeps the layout of each box it opens and the choices it is told to remove.
class LayoutRecorder : public CHeadlessQueryPresentation {
public:
    // The handle is the number of layouts kept so far, so it starts at 1. Clearing the list starts
    // the numbering again: the first box after a clear gets handle 1, which the cancel-choice test
    // relies on.
    QueryBoxHandle OpenMessageBox(CQueryMessageBox&, const MessageBoxLayout& layout) override
    {
        layouts.push_back(layout);
        return layouts.size();
    }
    // Nothing is removed here. The pair of box handle and key is kept, so a test can check both
    // which choice was dropped and from which box.
    void RemoveMessageBoxItemsWithKey(QueryBoxHandle box, int32_t key) override { removed.emplace_back(box, key); }
    std::vector<MessageBoxLayout> layouts;
    std::vector<std::pair<QueryBoxHandle, int32_t>> removed;
};

class PlayerQueriesTest : public duel_test::DuelFixture, public qvtest::ScriptFixture {
protected:
    void SetUp() override
    {
        DuelFixture::SetUp();
        shell.SetFrameSeconds(1.0f / 60.0f);
        duel = Build(duel_test::TwoPlayerConfig());
        ASSERT_NE(duel, nullptr);
        board = std::make_unique<duel_test::BoardBuilder>(*duel);
        ASSERT_TRUE(board->Build(BOARD));
        ash = board->Seat("ash");
        brine = board->Seat("brine");
        QueryServices neighbours;
        neighbours.presentation = &recorder;
        // The pool is handed the recorder's address, so every box opened by these tests lands in
        // the recorder unless a test sets other services.
        duel->GetQueryPool().SetServices(neighbours);
    }
    void TearDown() override
    {
        // The builder was made from *duel, so it goes before the duel. The duel in turn goes
        // before the base fixture is torn down, and while the recorder whose address its pool was
        // given still exists.
        board.reset();
        duel.reset();
        DuelFixture::TearDown();
    }

    // A box of ash's about the bolt with count enabled choices.
    void OpenBox(CObject* source, int32_t choices, int32_t maxAnswers = 1)
    {
        // Starting, appending and asking must come in this order, and a start is refused while the
        // player already has a box open. A failed assertion in this helper leaves the helper but
        // not the test that called it.
        ASSERT_TRUE(ash->StartMessageBoxQuery(false, source, nullptr, nullptr, CPlayer::MESSAGE_KIND_CHOICE));
        for (int32_t i = 0; i < choices; ++i) ASSERT_TRUE(ash->AppendChoiceAnswer("", true));
        // The layout can be settled no earlier than here, because it depends on how many answers
        // may be given: a choice box with one answer is laid out differently from one with two.
        ash->AskMessageBoxQuestion(nullptr, nullptr, source, "TITLE", CPlayer::MESSAGE_KIND_CHOICE, 1, maxAnswers);
    }

    std::unique_ptr<CDuel> duel;
    std::unique_ptr<duel_test::BoardBuilder> board;
    LayoutRecorder recorder;
    CPlayer* ash = nullptr;
    CPlayer* brine = nullptr;
};

TEST_F(PlayerQueriesTest, TheTargetStepAsksForTheRecordAndFillsItsCompartment)
{
    CObject* bolt = board->Get("bolt");
    CAbility* spell = nullptr;
    // Finds the ability that carries the card's target records. The loop does not stop at the
    // first match, so with several such abilities the last one would be taken.
    for (const auto& ability : bolt->GetAbilitySet().GetOwn())
        if (!ability->GetTargetRecords().empty()) spell = ability.get();
    ASSERT_NE(spell, nullptr);
    const AbilityTargetRecord& record = spell->GetTargetRecords().front();
    CDataChestRef decision = CDataChestRef::Adopt(duel->GetLoggedChests().Acquire(CHEST_TAG_OBJECT));
    CFilter filter(duel.get());
    // Both kinds are let in, and the creature element below then narrows the objects without
    // excluding the players. Without the player bit, brine could not be chosen as the target
    // further down.
    filter.SetFilterType(FILTER_TYPE_OBJECTS | FILTER_TYPE_PLAYERS);
    FilterElementParams creature;
    creature.op = OP_EQUALS;
    creature.value = CARD_TYPE_CREATURE;
    filter.GetRoot().AddElementWithParams(FILTER_TYPE, creature);

    // A count of 0 for a first choice of targets opens nothing, which leaves the slot free for the
    // real question on the next line. With the new-targets argument set, the same 0 does lead to a
    // question, as shown below.
    EXPECT_EQ(ash->AskForTargets(*spell, record, bolt, *decision.get(), filter, 0, false, true), TARGETS_NOTHING_TO_ASK);
    ASSERT_EQ(ash->AskForTargets(*spell, record, bolt, *decision.get(), filter, record.count, false, true), TARGETS_ASKED);
    CQueryTarget* query = ash->GetQuerySlots().GetTargetQuery();
    ASSERT_NE(query, nullptr);
    EXPECT_STREQ(query->GetPrompt(0), "CARD_QUERY_CHOOSE_DEAL_2_DAMAGE");
    EXPECT_TRUE(query->IsCancellable());
    EXPECT_EQ(query->GetCandidates().size(), 4u) << "two creatures and two players";
    EXPECT_TRUE(query->GetFilter().GetCheckTargeting()) << "a targeted record checks targeting";

    CQueryAnswerer answerer;
    // A target item is a pair of object and player with one half filled. Here the object is null,
    // so the answer names the player brine.
    answerer.ChooseTargets(ash, {{nullptr, brine}});
    // Answer returns how many queries it answered. The answer stays in the query at this point; it
    // is the following UpdateQueries that writes it to the decision's chest and frees the slot.
    ASSERT_EQ(answerer.Answer(*duel), 1);
    ash->UpdateQueries();
    EXPECT_EQ(ash->GetQuerySlots().GetTargetQuery(), nullptr);
    CDataChest* targets = decision.get()->GetTargets(record.compartment);
    ASSERT_NE(targets, nullptr);
    EXPECT_EQ(targets->GetPlayerPtr(0), brine);
    // Besides the target itself, the compartment keeps which ability and which of its target
    // definitions asked for it, so the choice can be traced back to its record.
    EXPECT_EQ(targets->GetTargetDefinitionAbility(), spell);
    EXPECT_EQ(targets->GetTargetDefinitionIndex(), record.definition);
    EXPECT_NE(answerer.GetLog().back().text.find("Brine"), std::string::npos) << answerer.GetLog().back().text;

    // New targets: as many as the compartment holds, and refused when fewer are legal.
    ASSERT_EQ(ash->AskForTargets(*spell, record, bolt, *decision.get(), filter, 0, true, true), TARGETS_ASKED);
    query = ash->GetQuerySlots().GetTargetQuery();
    ASSERT_NE(query, nullptr);
    EXPECT_FALSE(query->IsCancellable()) << "choosing new targets cannot be backed out of";
    EXPECT_TRUE(query->HasFlag(TARGET_KEEP_EXISTING));
    // The open query is dropped without an answer, so the slot is free for the next request and
    // the compartment still holds brine at index 0.
    ash->ReleaseTargetQuery();
    // Four cards at indices 1 to 4 join brine at index 0, making five targets held. The filter
    // finds four legal candidates, so five new ones cannot be chosen and the request below is
    // refused instead of opening a query that cannot be completed.
    targets->SetCardPtr(1, board->Get("bear"));
    targets->SetCardPtr(2, board->Get("drake"));
    targets->SetCardPtr(3, board->Get("spare"));
    targets->SetCardPtr(4, board->Get("extra"));
    EXPECT_EQ(ash->AskForTargets(*spell, record, bolt, *decision.get(), filter, 0, true, true), TARGETS_UNAVAILABLE);
}

TEST_F(PlayerQueriesTest, MessageBoxesAreLaidOutByKind)
{
    struct Case {
        int32_t kind;
        int32_t maxAnswers;
        bool subject;
        int32_t layout;
    };
    // The last two rows share a kind and differ in the answer limit and the subject: one answer
    // about a subject gives layout 20, up to two answers without a subject give 29. The kind alone
    // therefore does not decide the layout.
    const Case cases[] = {
        {CPlayer::MESSAGE_KIND_OPTIONAL_COST, 1, true, 24},
        {CPlayer::MESSAGE_KIND_HOW_MANY, 1, true, 25},
        {CPlayer::MESSAGE_KIND_NUMBER, 1, false, 19},
        {CPlayer::MESSAGE_KIND_COPY, 1, true, 26},
        {CPlayer::MESSAGE_KIND_CHOICE, 1, true, 20},
        {CPlayer::MESSAGE_KIND_CHOICE, 2, false, 29},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Layouts of earlier rows are dropped, so that the size check counts this row's box and
        // index 0 is its layout.
        recorder.layouts.clear();
        ASSERT_TRUE(ash->StartMessageBoxQuery(false, board->Get("bolt"), nullptr, nullptr, c.kind));
        // The refused second start must leave the first box usable, since the answers appended
        // next go to that box.
        EXPECT_FALSE(ash->StartMessageBoxQuery(false, nullptr, nullptr, nullptr, c.kind)) << "one box at a time";
        ash->AppendChoiceAnswer("", true);
        ash->AppendChoiceAnswer("", true);
        ash->AskMessageBoxQuestion(nullptr, c.subject ? board->Get("drake") : nullptr, board->Get("bolt"), "title",
                                   c.kind, 1, c.maxAnswers);
        ASSERT_EQ(recorder.layouts.size(), 1u);
        const MessageBoxLayout& shown = recorder.layouts[0];
        EXPECT_EQ(shown.layout, c.layout);
        // The flag is the opposite of the row's subject: it has to be set when a null subject was
        // passed and clear when the drake was.
        EXPECT_EQ((shown.layoutFlags & MessageBoxLayout::LAYOUT_NO_SUBJECT) != 0, !c.subject);
        EXPECT_FLOAT_EQ(shown.y, 0.45f);
        EXPECT_EQ(ash->GetQuerySlots().GetMessageBoxQuery()->GetMaxAnswers(), c.maxAnswers);
        // The slot has to be freed here because no answer is given; otherwise the next row's start
        // would be refused as a second box.
        ash->ReleaseMessageBoxQuery();
    }
    // Releasing the player's slot must also give the query back to the pool. A box left pending
    // there would show up here, after the last row.
    EXPECT_FALSE(duel->GetQueryPool().HasPendingQueries());
}

TEST_F(PlayerQueriesTest, StoredAnswersReplaceTheLastOnesAndFreeTheirKeys)
{
    CQueryAnswerer answerer;
    OpenBox(board->Get("bolt"), 4, 3);
    // Bit n of the mask stands for choice n, so 0b1011 picks choices 0, 1 and 3. They are stored
    // in rising order, as the three reads below show: 0, then 1, then 3.
    answerer.ChooseAnswers(ash, 0b1011);
    ASSERT_EQ(answerer.Answer(*duel), 1);
    ash->UpdateQueries();
    EXPECT_EQ(ash->GetQuerySlots().GetMessageBoxQuery(), nullptr);
    ASSERT_EQ(ash->GetChoiceAnswerCount(), 3);
    EXPECT_EQ(ash->GetChoiceAnswer(0), 0);
    EXPECT_EQ(ash->GetChoiceAnswer(1), 1);
    EXPECT_EQ(ash->GetChoiceAnswer(2), 3);

    OpenBox(board->Get("bolt"), 4, 3);
    // 0b0100 is choice 2 alone. One answer now replaces three, so the count must drop to 1 and the
    // second and third stored answers must go.
    answerer.ChooseAnswers(ash, 0b0100);
    ASSERT_EQ(answerer.Answer(*duel), 1);
    ash->UpdateQueries();
    EXPECT_EQ(ash->GetChoiceAnswerCount(), 1);
    EXPECT_EQ(ash->GetChoiceAnswer(0), 2);
    const CDataChest* chest = ash->FindDataChest();
    // Answer n lies under the key CHEST_KEY_FIRST_ANSWER - n, counting downwards. The first box
    // used offsets 0, 1 and 2; after the second box, with its single answer, the compartments at
    // offsets 1 and 2 must be gone and not merely ignored by the count.
    EXPECT_EQ(chest->FindCompartment(CPlayer::CHEST_KEY_FIRST_ANSWER - 1), nullptr);
    EXPECT_EQ(chest->FindCompartment(CPlayer::CHEST_KEY_FIRST_ANSWER - 2), nullptr);

    // Without a source object nothing is stored: the last answers stand.
    OpenBox(nullptr, 2);
    // 0b10 would be stored as answer 1. The box had no source, so the value read afterwards is
    // still the 2 from the box before, although this query too is answered and worked off.
    answerer.ChooseAnswers(ash, 0b10);
    ASSERT_EQ(answerer.Answer(*duel), 1);
    ash->UpdateQueries();
    EXPECT_EQ(ash->GetChoiceAnswerCount(), 1);
    EXPECT_EQ(ash->GetChoiceAnswer(0), 2);

    // This writes the stored answer directly, without a box. It replaces what was there, so the
    // count stays 1 and does not grow to 2.
    ash->SetSingleChoiceAnswer(5);
    EXPECT_EQ(ash->GetChoiceAnswerCount(), 1);
    EXPECT_EQ(ash->GetChoiceAnswer(0), 5);
}

TEST_F(PlayerQueriesTest, ScriptsAskAndReadTheirQuestions)
{
    // The metatable is created and filled before ash is pushed as a script object, so that the
    // methods called by name in the scripts below can be found. The stack is then emptied so the
    // globals are set from a known state.
    qv_Lua_NewClassMetatable(L, "__Player");
    CLuaClass<CPlayer>::FillMetatable(L);
    lua_settop(L, 0);
    CLuaClass<CPlayer>::Push(L, ash);
    lua_setglobal(L, "ash");
    CLuaClass<CObject>::Push(L, board->Get("drake"));
    lua_setglobal(L, "drake");

    // The box is started and filled by script but no question is put, so it can be inspected
    // through the player's slot while its choices are still open.
    ASSERT_EQ(RunScript("ash:BeginNewMultipleChoice() ash:AddMultipleChoiceAnswer('A') "
                        "ash:AddMultipleChoiceAnswer('B', false) ash:AddMultipleChoiceAnswer('C', true)"),
              0)
        << lastError;
    CQueryMessageBox* box = ash->GetQuerySlots().GetMessageBoxQuery();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetMessageKind(), CPlayer::MESSAGE_KIND_CHOICE);
    ASSERT_EQ(box->GetChoiceCount(), 3);
    EXPECT_FALSE(box->GetChoices()[1].enabled);
    // The mask 0b010 picks choice 1, the one added with false. The refusal leaves the box
    // unanswered, so it is released by hand on the next line.
    EXPECT_FALSE(box->AnswerMask(0b010)) << "a disabled answer";
    ash->ReleaseMessageBoxQuery();

    // The script reads the same stored answer that a worked-off box would leave. The number
    // reaches Lua unchanged: 2 stays 2, with no shift to counting from one.
    ash->SetSingleChoiceAnswer(2);
    ASSERT_EQ(RunScript("result = ash:GetMultipleChoiceResult()"), 0) << lastError;
    lua_getglobal(L, "result");
    EXPECT_EQ(lua_tointeger(L, -1), 2);
    lua_settop(L, 0);

    // A numerical choice made by script is a message box of the number kind, not the pump query
    // used for amounts elsewhere. Its argument becomes the box's right to be cancelled.
    ASSERT_EQ(RunScript("ash:BeginNewNumericalChoice(true)"), 0) << lastError;
    ASSERT_NE(ash->GetQuerySlots().GetMessageBoxQuery(), nullptr);
    EXPECT_EQ(ash->GetQuerySlots().GetMessageBoxQuery()->GetMessageKind(), CPlayer::MESSAGE_KIND_NUMBER);
    EXPECT_TRUE(ash->GetQuerySlots().GetMessageBoxQuery()->IsCancellable());
    ash->ReleaseMessageBoxQuery();

    ASSERT_EQ(RunScript("ash:SetItemCount(3) ash:SetCustomQueryInstructionValue(7) "
                        "ash:SetCustomQueryInstructionCardPtr(drake)"),
              0)
        << lastError;
    EXPECT_EQ(ash->GetItemCount(), 3);
    EXPECT_EQ(ash->GetCustomQueryInstructionValue(), 7);
    EXPECT_EQ(ash->GetCustomQueryInstructionCard(), board->Get("drake"));
    // Passing nil clears the remembered card. The object set just before makes this check mean
    // something, because a null pointer could otherwise be the starting state.
    ASSERT_EQ(RunScript("ash:SetCustomQueryInstructionCardPtr(nil)"), 0) << lastError;
    EXPECT_EQ(ash->GetCustomQueryInstructionCard(), nullptr);

    ASSERT_EQ(RunScript("ash:ChooseColour('CHOOSE_A_COLOUR', false)"), 0) << lastError;
    ASSERT_NE(ash->GetQuerySlots().GetColourQuery(), nullptr);
    EXPECT_EQ(ash->GetQuerySlots().GetColourQuery()->GetPrompt(), "CHOOSE_A_COLOUR");
}

TEST_F(PlayerQueriesTest, NumbersColoursAndManaAreAnsweredAndWorkedOff)
{
    CQueryAnswerer answerer;
    // The 6 is the upper limit of the number that may be answered. The amounts 9 and 4 given below
    // lie on either side of it.
    ASSERT_TRUE(ash->StartPumpQuery(board->Get("bolt"), nullptr, 6, 0));
    ASSERT_TRUE(ash->StartColourQuery("PROMPT", nullptr, board->Get("bolt"), nullptr, false));
    const CManaCost expensive(L"{20}");
    ASSERT_TRUE(ash->StartManaQuery(board->Get("bolt"), nullptr, expensive));
    // The mana query is answered as soon as it is started, without the answerer, but it keeps its
    // slot until UpdateQueries works it off. WasLastManaPaid then reports that nothing was paid.
    EXPECT_TRUE(ash->GetQuerySlots().GetManaQuery()->IsAnswered()) << "nothing can pay it: answered at once";
    EXPECT_FALSE(ash->StartPumpQuery(nullptr, nullptr, 3, 0)) << "one number at a time";

    // 9 exceeds the limit of 6, so the pump query stays open while the colour is accepted. The
    // answerer counts accepted answers, hence 1 rather than 2; the second round, with 4, adds the
    // one still missing.
    answerer.ChooseAmount(ash, 9);
    answerer.ChooseColour(ash, COLOUR_BLUE);
    EXPECT_EQ(answerer.Answer(*duel), 1) << "9 is above the limit";
    answerer.ChooseAmount(ash, 4);
    EXPECT_EQ(answerer.Answer(*duel), 1);
    // One update works off the number, the colour and the mana query together, so no slot may be
    // left in use after it.
    ash->UpdateQueries();
    EXPECT_EQ(ash->GetPumpRecord().answer, 4);
    EXPECT_FALSE(ash->GetQuerySlots().HasOpenQuery());
    EXPECT_FALSE(ash->WasLastManaPaid());
    // The colour is stored as a bit set and not as the enumerator itself: a choice of COLOUR_BLUE
    // is read back as 1 shifted left by COLOUR_BLUE.
    EXPECT_EQ(ash->FindDataChest()->GetColour(CHEST_KEY_COLOUR_ANSWER), 1 << COLOUR_BLUE);
    EXPECT_FALSE(duel->GetQueryPool().HasPendingQueries());
}

TEST_F(PlayerQueriesTest, NoQueryOpensForAPlayerOutOfTheGame)
{
    brine->SetOutOfTheGame(true);
    CManaCost cost;
    EXPECT_FALSE(brine->StartPumpQuery(nullptr, nullptr, 3, 0));
    EXPECT_FALSE(brine->StartColourQuery("", nullptr, nullptr, nullptr, false));
    EXPECT_FALSE(brine->StartManaQuery(nullptr, nullptr, cost));
    TargetQueryRequest request;
    EXPECT_FALSE(brine->StartTargetQuery(request, true));
    // This method returns the query it opens, so its refusal is a null pointer where the others
    // return false. A caller has to test for it before using the result.
    EXPECT_EQ(brine->StartChooseItemQuery({board->Get("drake")}, nullptr), nullptr);
    EXPECT_FALSE(brine->GetQuerySlots().HasOpenQuery());
    // A refusal must come without a query left behind in the pool, which would otherwise stay
    // pending with no player slot pointing to it.
    EXPECT_FALSE(duel->GetQueryPool().HasPendingQueries());
}

TEST_F(PlayerQueriesTest, TheGameEndingCancelsOpenQueriesAndTheirDecision)
{
    DecisionRecord record;
    record.source = board->Get("bolt");
    // A decision has to be queued beforehand, since the update at the game's end marks the front
    // one as cancelled.
    ash->QueueDecisionRecord(record);
    CFilter filter(duel.get());
    TargetQueryRequest request;
    request.source = board->Get("bolt");
    CDataChestRef answer = CDataChestRef::Adopt(duel->GetScratchChests().Acquire(CHEST_TAG_SCRATCH));
    request.answer = answer.get();
    request.filter = &filter;
    ASSERT_TRUE(ash->StartTargetQuery(request, true));
    // The target query and the message box sit in separate slots, so both can be open at once and
    // the update has to clear both.
    OpenBox(board->Get("bolt"), 2);
    duel->GetTurnStructure().SetGameOver(true);
    ash->UpdateQueries();
    EXPECT_FALSE(ash->GetQuerySlots().HasOpenQuery());
    ASSERT_NE(ash->GetFrontDecision(), nullptr);
    // The decision stays in the queue with its cancelled mark, so whoever works through the queue
    // can still see it. CancelQueries differs: it empties the queue.
    EXPECT_TRUE(ash->GetFrontDecision()->cancelled);
    EXPECT_FALSE(ash->StartTargetQuery(request, true)) << "nothing opens once the game is over";
    duel->GetTurnStructure().SetGameOver(false);
}

TEST_F(PlayerQueriesTest, CancelQueriesDropsEverythingButTheNumber)
{
    ASSERT_TRUE(ash->StartPumpQuery(nullptr, nullptr, 5, 0));
    ASSERT_TRUE(ash->StartColourQuery("", nullptr, nullptr, nullptr, false));
    OpenBox(board->Get("bolt"), 2);
    ASSERT_NE(ash->StartChooseItemQuery({board->Get("spare"), board->Get("extra")}, nullptr), nullptr);
    DecisionRecord record;
    // Two records are queued to show that the whole queue is emptied; with a single one, dropping
    // just the front would pass as well.
    ash->QueueDecisionRecord(record);
    ash->QueueDecisionRecord(record);
    ash->CancelQueries();
    EXPECT_NE(ash->GetQuerySlots().GetPumpQuery(), nullptr);
    EXPECT_EQ(ash->GetQuerySlots().GetColourQuery(), nullptr);
    EXPECT_EQ(ash->GetQuerySlots().GetMessageBoxQuery(), nullptr);
    EXPECT_EQ(ash->GetQuerySlots().GetChooseItemQuery(), nullptr);
    EXPECT_FALSE(ash->HasDecisions());
    // The number query outlives CancelQueries, so it needs its own release. Only then is the pool
    // free of pending queries.
    ash->ReleasePumpQuery();
    EXPECT_FALSE(duel->GetQueryPool().HasPendingQueries());
}

TEST_F(PlayerQueriesTest, ChooseItemQueryCommitsToThePlayersChest)
{
    // The item count set here becomes the query's minimum, so two of the three cards offered must
    // be chosen.
    ash->ResetItemPrompts(2);
    ash->SetItemPrompt(0, "CARD_QUERY_CHOOSE_CARDS_TO_DISCARD");
    CQueryTarget* query = ash->StartChooseItemQuery({board->Get("spare"), board->Get("extra"), board->Get("bolt")}, nullptr);
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(query->GetMinCount(), 2);
    // Only prompt 0 was set, yet prompt 1 reads the same text: an item without a prompt of its own
    // falls back to the one that was given.
    EXPECT_STREQ(query->GetPrompt(1), "CARD_QUERY_CHOOSE_CARDS_TO_DISCARD");
    CQueryAnswerer answerer;
    answerer.ChooseObjects(ash, {board->Get("extra"), board->Get("spare")});
    ASSERT_EQ(answerer.Answer(*duel), 1);
    ash->UpdateQueries();
    EXPECT_EQ(ash->GetQuerySlots().GetChooseItemQuery(), nullptr);
    // The items are kept in the order in which they were chosen, not in the order offered: spare
    // was offered first, but extra was chosen first and so comes first.
    EXPECT_EQ(ash->GetChosenItems(), (std::vector<CObject*>{board->Get("extra"), board->Get("spare")}));
}

// Title and body keys are looked up in upper case; a box the player may not back out of loses the
// presentation's cancel choice, one it may keeps it.
TEST_F(PlayerQueriesTest, ABoxTakesItsTextsByKeyAndLosesItsCancelChoiceWhenItCannotBeBackedOutOf)
{
    // The table holds the keys in upper case while the box below is given them in lower case. The
    // texts are found only if the keys are raised before the lookup.
    qv_TextTable_AddText(table, L"TEST_BOX_TITLE", L"Which way?");
    qv_TextTable_AddText(table, L"TEST_BOX_BODY", L"Pick one road.");
    for (const bool cancellable : {false, true}) {
        SCOPED_TRACE(cancellable);
        recorder.layouts.clear();
        recorder.removed.clear();
        ASSERT_TRUE(ash->StartMessageBoxQuery(cancellable, board->Get("bolt"), nullptr, nullptr,
                                              CPlayer::MESSAGE_KIND_CHOICE));
        ash->AppendChoiceAnswer("", true);
        const std::string body = "test_box_body";
        ash->AskMessageBoxQuestion(&body, nullptr, board->Get("bolt"), "test_box_title", CPlayer::MESSAGE_KIND_CHOICE, 1, 1);
        ASSERT_EQ(recorder.layouts.size(), 1u);
        EXPECT_EQ(recorder.layouts[0].title, L"Which way?");
        EXPECT_EQ(recorder.layouts[0].body, L"Pick one road.");
        if (cancellable) {
            EXPECT_TRUE(recorder.removed.empty());
        } else {
            ASSERT_EQ(recorder.removed.size(), 1u);
            // The recorder was cleared at the start of this pass, so the box got handle 1. The
            // removal must name that handle, the one the presentation returned on opening.
            EXPECT_EQ(recorder.removed[0].first, 1u);
            EXPECT_EQ(recorder.removed[0].second, IQueryPresentation::CANCEL_CHOICE_KEY);
        }
        ash->ReleaseMessageBoxQuery();
    }
}

// An answer is worked off only once the network gate lets it; then the chosen cards of a query
// that reveals them are revealed, and nothing else is.
TEST_F(PlayerQueriesTest, AnAnswerWaitsForTheNetworkGateAndRevealsWhatItChose)
{
    duel_test::FakeQueryNetwork gate; // no timers, its gate shut until the test opens it
    gate.timers = false;
    gate.open = false;
    QueryServices neighbours;
    neighbours.presentation = &recorder;
    neighbours.network = &gate;
    duel->GetQueryPool().SetServices(neighbours);
    CObject* spare = board->Get("spare");
    CObject* extra = board->Get("extra");
    const CTeam* other = brine->GetTeam();
    // The card must start out hidden from the other team. If it were visible already, the check
    // after the gate opens would prove nothing.
    ASSERT_FALSE(spare->IsRevealedTo(other));
    const std::vector<CObject*> cards{spare, extra};
    CDataChestRef answer = CDataChestRef::Adopt(duel->GetScratchChests().Acquire(CHEST_TAG_SCRATCH));
    TargetQueryRequest request;
    request.source = board->Get("bolt");
    // The candidates come from this list instead of a filter. The request holds its address, so
    // the list is kept alive for the whole test.
    request.given = &cards;
    request.answer = answer.get();
    request.count = 1;
    request.flags = TARGET_REVEAL;
    ASSERT_TRUE(ash->StartTargetQuery(request, true));
    CQueryAnswerer answerer;
    answerer.ChooseObjects(ash, {spare});
    ASSERT_EQ(answerer.Answer(*duel), 1);

    ash->UpdateQueries();
    // Shows that the gate was really consulted, so that the query still being open is due to the
    // shut gate and not to an update that did nothing.
    EXPECT_GT(gate.asked, 0);
    EXPECT_NE(ash->GetQuerySlots().GetTargetQuery(), nullptr) << "the gate is shut: the answer waits";
    EXPECT_FALSE(spare->IsRevealedTo(other));
    gate.open = true;
    ash->UpdateQueries();
    EXPECT_EQ(ash->GetQuerySlots().GetTargetQuery(), nullptr);
    EXPECT_TRUE(spare->IsRevealedTo(other));
    // The other card was a candidate too. It must stay hidden, since being offered is no reason to
    // be revealed.
    EXPECT_FALSE(extra->IsRevealedTo(other));
    // The gate is a local of this test, while the pool lives on until TearDown. Empty services
    // take its address out of the pool before it goes out of scope.
    duel->GetQueryPool().SetServices(QueryServices());
}

// Busy: a query open, holding the interrupt, the player's own main phase with nothing on the
// stack, or declaring.
TEST_F(PlayerQueriesTest, APlayerIsBusyWithAQueryTheInterruptItsMainPhaseOrADeclaration)
{
    CTurnStructure& turn = duel->GetTurnStructure();
    // Makes ash's team the active one, which is what the rows mean by the active player. Brine's
    // main-phase row is not busy for that reason.
    turn.Reset(ash->GetTeam());
    struct Case {
        const char* name;
        CPlayer* player;
        TurnStep step;
        bool box;
        // 0 stands for not declaring. The blockers row sets a value other than 0, and that alone
        // makes its player busy.
        int32_t declaring;
        CPlayer* interrupting;
        bool busy;
    };
    const Case cases[] = {
        {"the active player's main phase", ash, STEP_MAIN_1, false, 0, nullptr, true},
        {"the active player's second main phase", ash, STEP_MAIN_2, false, 0, nullptr, true},
        {"the active player in combat", ash, STEP_BEGIN_COMBAT, false, 0, nullptr, false},
        {"the other player in the main phase", brine, STEP_MAIN_1, false, 0, nullptr, false},
        {"the other player with a box open", brine, STEP_MAIN_1, true, 0, nullptr, true},
        {"the other player declaring blockers", brine, STEP_DECLARE_BLOCKERS, false, 2, nullptr, true},
        {"the other player holding the interrupt", brine, STEP_END_OF_TURN, false, 0, brine, true},
        {"the active player while the other holds it", ash, STEP_END_OF_TURN, false, 0, brine, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        turn.EnterStep(c.step);
        if (c.box) {
            ASSERT_TRUE(c.player->StartMessageBoxQuery(false, nullptr, nullptr, nullptr, CPlayer::MESSAGE_KIND_CHOICE));
        }
        if (c.interrupting) {
            ASSERT_TRUE(turn.BeginInterrupt(c.interrupting));
        }
        c.player->SetDeclarationMode(c.declaring);
        EXPECT_EQ(c.player->IsBusy(), c.busy);
        // The row's state is undone so that it cannot make the next row busy. The release also
        // runs for rows that opened no box, so it has to accept an empty slot.
        c.player->SetDeclarationMode(0);
        c.player->ReleaseMessageBoxQuery();
        // Takes the interrupt away from its holder. The check on the next line makes sure of it,
        // because a holder left over would count as busy in the following row.
        turn.RestartInterruptWindow();
        ASSERT_EQ(turn.GetInterruptHolder(), nullptr);
    }
}

// A search's chooser whose step finds every card it is asked about (or none): it records what it
// was asked about and how often it was told that a target query chose what it looks for.
class SeekingChooser : public IQueryChooser {
public:
    int32_t SearchState(const CDuel&) const override { return 0; }
    int32_t ReplayDepth(const CDuel&) const override { return 0; }
    bool IsCarryingOutDecision(const CDuel&) const override { return false; }
    // Returning null means the search offers no decision, so the query falls back on its own
    // default. That is how a query in the copy gets answered in this test.
    QueryDecision* Choose(CDuel&, const QuestionReference&, CQueryBase&) override { return nullptr; }
    void HandBack(CDuel&, QueryDecision*) override {}
    void Restart(CDuel&) override {}
    bool SearchStepComparesTargets(const CDuel&) const override { return compares; }
    bool IsSearchedItem(const CDuel&, const CObject* object, const CPlayer*) const override
    {
        // The call is noted before the null check, so the count covers each item asked about, even
        // one without an object. The list is mutable because the interface makes this method
        // const.
        asked.push_back(object);
        return object && findsAll;
    }
    void MarkSearchedItemChosen(CDuel&) override { ++marks; }

    bool compares = false;
    bool findsAll = false;
    mutable std::vector<const CObject*> asked;
    int marks = 0;
};

// An answered target query in a search's copy of the duel holds its chosen cards against what the
// search's current step looks for, and marks the step when one is it; the main duel never asks.
// In the copy the search gives no answer, so the query takes both creatures.
TEST_F(PlayerQueriesTest, AnAnsweredTargetInACopyIsHeldAgainstWhatTheSearchLooksFor)
{
    // Passing this address is what makes the duel below a search's copy; the fixture's own duel is
    // built without it. It is declared before the copy, so it outlives it.
    int32_t searchContext = 1;
    std::string error;
    std::unique_ptr<CDuel> copy = CDuel::Create(duel_test::TwoPlayerConfig(), services, error, &searchContext);
    ASSERT_NE(copy, nullptr) << error;
    copy->SetRunning(true);
    duel_test::BoardBuilder copyBoard(*copy);
    ASSERT_TRUE(copyBoard.Build(BOARD));
    struct Case {
        const char* name;
        bool inCopy;
        bool compares; // the search's step compares targets
        bool findsAll; // what was chosen is what the step looks for
        size_t asked;  // chosen items it is asked about
        int marks;
    };
    // The asked counts show where the comparison stops. When the first card matches, the second is
    // not looked at (1 asked, 1 mark); when neither matches, both are (2 asked, 0 marks). A step
    // that compares nothing, or the main duel, asks about none.
    const Case cases[] = {
        {"the first chosen card is the one sought", true, true, true, 1, 1},
        {"neither chosen card is sought", true, true, false, 2, 0},
        {"the step compares nothing", true, false, true, 0, 0},
        {"the main duel", false, true, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDuel& where = c.inCopy ? *copy : *duel;
        duel_test::BoardBuilder& named = c.inCopy ? copyBoard : *board;
        // Each row has its own chooser, so its counters start at zero. It lives only as long as
        // the loop pass, which is why the pool gets empty services again at the end of the pass.
        SeekingChooser chooser;
        chooser.compares = c.compares;
        chooser.findsAll = c.findsAll;
        QueryServices neighbours;
        neighbours.presentation = &recorder;
        neighbours.chooser = &chooser;
        where.GetQueryPool().SetServices(neighbours);
        CPlayer* player = named.Seat("ash");
        CFilter filter(&where);
        FilterElementParams creature;
        creature.op = OP_EQUALS;
        creature.value = CARD_TYPE_CREATURE;
        filter.GetRoot().AddElementWithParams(FILTER_TYPE, creature);
        CDataChestRef answer = CDataChestRef::Adopt(where.GetScratchChests().Acquire(CHEST_TAG_SCRATCH));
        TargetQueryRequest request;
        request.source = named.Get("bolt");
        request.filter = &filter;
        request.answer = answer.get();
        request.count = 1;
        ASSERT_TRUE(player->StartTargetQuery(request, false));
        // In the copy the query has been answered and worked off by the time StartTargetQuery
        // returns, so the slot is empty. In the main duel it is still open and has to be answered
        // by hand and updated.
        if (CQueryTarget* query = player->GetQuerySlots().GetTargetQuery()) {
            EXPECT_FALSE(c.inCopy) << "a copy's query answers itself";
            ASSERT_TRUE(query->AnswerChoices({TargetItem{named.Get("drake"), nullptr}}));
            player->UpdateQueries();
        }
        EXPECT_EQ(player->GetQuerySlots().GetTargetQuery(), nullptr);
        // A card was committed on either path, so a count of zero in the lower rows means the
        // search was not consulted, not that nothing was chosen.
        EXPECT_NE(answer.get()->GetCardPtr(0), nullptr);
        EXPECT_EQ(chooser.asked.size(), c.asked);
        EXPECT_EQ(chooser.marks, c.marks);
        where.GetQueryPool().SetServices(QueryServices{});
    }
}

class ComputerAnswersTest : public duel_test::DuelFixture {
protected:
    void SetUp() override
    {
        DuelFixture::SetUp();
        shell.SetFrameSeconds(1.0f / 60.0f);
        // The computer has to be entered in the services before Build, which makes the duel from
        // them. It is declared ahead of the duel, so it is destroyed after it.
        services.computer = &computer;
        duel = Build(duel_test::TwoPlayerConfig(PLAYER_KIND_COMPUTER, PLAYER_KIND_LOCAL_HUMAN));
        ASSERT_NE(duel, nullptr);
        board = std::make_unique<duel_test::BoardBuilder>(*duel);
        ASSERT_TRUE(board->Build(BOARD));
        bot = board->Seat("ash");
        ASSERT_TRUE(bot->IsComputer());
    }
    void TearDown() override
    {
        board.reset();
        duel.reset();
        DuelFixture::TearDown();
    }
    duel_test::FakeComputerOpponent computer;
    std::unique_ptr<CDuel> duel;
    std::unique_ptr<duel_test::BoardBuilder> board;
    CPlayer* bot = nullptr;
};

TEST_F(ComputerAnswersTest, AQueuedTargetTakesARecordedChoiceOrAtOnceItsDefault)
{
    CFilter filter(duel.get());
    FilterElementParams creature;
    creature.op = OP_EQUALS;
    creature.value = CARD_TYPE_CREATURE;
    filter.GetRoot().AddElementWithParams(FILTER_TYPE, creature);
    CDataChestRef answer = CDataChestRef::Adopt(duel->GetScratchChests().Acquire(CHEST_TAG_SCRATCH));
    TargetQueryRequest request;
    request.source = board->Get("bolt");
    request.filter = &filter;
    request.answer = answer.get();
    request.count = 1;

    for (const bool recorded : {false, true}) {
        SCOPED_TRACE(recorded);
        ASSERT_TRUE(bot->StartTargetQuery(request, false));
        CQueryTarget* query = bot->GetQuerySlots().GetTargetQuery();
        ASSERT_NE(query, nullptr);
        ASSERT_EQ(bot->GetQuerySlots().GetQueuedQuestions().size(), 1u);
        ASSERT_EQ(query->GetCandidates().size(), 2u);
        // The card is noted before the update, because the query leaves its slot once it is worked
        // off and its candidates can no longer be read from there.
        CObject* second = query->GetCandidates()[1].item.object;
        // A recorded choice pairs the question's reference with candidate indices, so {1} means
        // the second candidate. The reference ties the choice to this question and has to be the
        // one the query was queued under.
        if (recorded) duel->GetChoices().push_back({query->GetQueuedReference(), {1}});
        // An opponent that does not search for answers has nothing to wait for.
        bot->UpdateQueries();
        EXPECT_EQ(bot->GetQuerySlots().GetTargetQuery(), nullptr);
        EXPECT_TRUE(bot->GetQuerySlots().GetQueuedQuestions().empty());
        if (recorded) {
            EXPECT_EQ(answer.get()->GetCardPtr(0), second) << "the recorded candidate index";
            EXPECT_TRUE(duel->GetChoices().empty()) << "a used choice leaves the list";
        } else {
            EXPECT_NE(answer.get()->GetCardPtr(0), nullptr) << "the preselected candidate";
        }
    }
}

// An opponent that searches for answers is waited for until the row's time-out: restarted once
// for the question while it waits (never while it thinks), a recorded choice that comes in the
// meantime is taken at once, and after the time-out the query's default applies.
TEST_F(ComputerAnswersTest, ASearchingOpponentIsWaitedForUntilTheRowsTimeOut)
{
    // Both values are exact in binary, so adding frames gives exact times: four steps make 1.0 and
    // sixteen make 4.0. The rows that test the time-out itself depend on that.
    constexpr float FRAME = 0.25f;
    constexpr float TIME_OUT = 4.0f;
    struct Case {
        const char* name;
        bool waiting;        // the opponent waits for the duel to change
        float choiceAt;      // seconds after asking that a recorded choice comes in (< 0: never)
        float answeredAt;    // seconds after asking that the question is answered
        bool recordedAnswer; // answered by the recorded choice, not the default
        int restarts;
    };
    // The time-out must be exceeded, not just reached. At 4.0 the opponent is still waited for, so
    // a choice arriving then is taken; at 4.25 the default applies. In the last row the choice is
    // due at 4.5, when the question is already gone, so it is not added to the list.
    const Case cases[] = {
        {"waiting, nothing comes: the default past the time-out", true, -1.0f, TIME_OUT + FRAME, false, 1},
        {"thinking: never restarted", false, -1.0f, TIME_OUT + FRAME, false, 0},
        {"a choice in time is taken at once", true, 1.0f, 1.0f, true, 1},
        {"a choice at the time-out itself is still taken", true, TIME_OUT, TIME_OUT, true, 1},
        {"a choice after the time-out is too late", true, TIME_OUT + 2 * FRAME, TIME_OUT + FRAME, false, 1},
    };
    CFilter filter(duel.get());
    FilterElementParams creature;
    creature.op = OP_EQUALS;
    creature.value = CARD_TYPE_CREATURE;
    filter.GetRoot().AddElementWithParams(FILTER_TYPE, creature);
    duel->SetDifficultyRow(0);
    // The waiting time is read from the answer-time cell of the duel's difficulty row. Row 0 is
    // chosen just above, so the value must go into row 0.
    computer.SetCell(0, CDuel::DIFFICULTY_ANSWER_TIME, TIME_OUT);
    computer.searches = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        computer.waiting = c.waiting;
        computer.restarts = computer.timers = 0;
        // A fresh chest for each row keeps a card chosen in an earlier row from passing as this
        // row's answer.
        CDataChestRef answer = CDataChestRef::Adopt(duel->GetScratchChests().Acquire(CHEST_TAG_SCRATCH));
        TargetQueryRequest request;
        request.source = board->Get("bolt");
        request.filter = &filter;
        request.answer = answer.get();
        request.count = 1;
        ASSERT_TRUE(bot->StartTargetQuery(request, false));
        CQueryTarget* query = bot->GetQuerySlots().GetTargetQuery();
        ASSERT_NE(query, nullptr);
        ASSERT_EQ(query->GetCandidates().size(), 2u);
        CObject* second = query->GetCandidates()[1].item.object;
        // The reference is copied now, since the choice may be pushed many frames later.
        const QuestionReference reference = query->GetQueuedReference();
        float answeredAt = -1.0f;
        bool pushed = false;
        // The loop ends after three time-outs, 12 seconds of game time, so a question that is
        // never answered fails the checks below with -1 instead of hanging the test.
        for (float t = 0.0f; t < 3 * TIME_OUT; t += FRAME) {
            // The choice is added before the update of the same frame, so one due at 1.0 can be
            // taken at 1.0. The flag keeps it from being added again in later frames.
            if (c.choiceAt >= 0.0f && t >= c.choiceAt && !pushed) {
                duel->GetChoices().push_back({reference, {1}});
                pushed = true;
            }
            bot->UpdateQueries();
            if (!bot->GetQuerySlots().GetTargetQuery()) {
                answeredAt = t;
                break;
            }
            // Reached only while the question is still open. From the first update on, the flag
            // must be set if the opponent waits and must stay clear if it thinks; the restart
            // count after the loop shows that it happens once, not once a frame.
            EXPECT_EQ(bot->HasRestartedQuestion(), c.waiting) << "at " << t;
            // The clock moves after the update, so at each update t equals the game time passed
            // since the question was asked.
            shell.AdvanceGameClock(FRAME);
        }
        EXPECT_FLOAT_EQ(answeredAt, c.answeredAt);
        EXPECT_EQ(computer.restarts, c.restarts) << "once a question, and only while it waits";
        EXPECT_EQ(computer.timers, c.restarts) << "a restart starts the decision timer";
        // The mark belongs to the question and must be cleared with it; otherwise the next
        // question would count as restarted already.
        EXPECT_FALSE(bot->HasRestartedQuestion());
        // The recorded choice is index 1, the second candidate. The default is the other of the
        // two, so comparing with the second tells the two ways of answering apart.
        EXPECT_EQ(answer.get()->GetCardPtr(0) == second, c.recordedAnswer);
        EXPECT_NE(answer.get()->GetCardPtr(0), nullptr);
        duel->GetChoices().clear();
    }
}

// A team with a local human answers in the fixed row's time (the computer plays for a teammate
// there); another team in the duel's own row's; nothing without a table.
TEST_F(ComputerAnswersTest, TheAnswerTimeOutComesFromTheDifficultyRowOfTheTeam)
{
    const CTeam* botTeam = bot->GetTeam();
    const CTeam* humanTeam = board->Seat("brine")->GetTeam();
    ASSERT_TRUE(humanTeam->HasLocalHuman());
    ASSERT_FALSE(botTeam->HasLocalHuman());
    // Neither a row nor a cell has been set yet, and the time-out is 0. This has to be checked
    // before the values below are filled in.
    EXPECT_EQ(duel->GetAnswerTimeout(botTeam), 0.0f);
    duel->SetDifficultyRow(0);
    computer.SetCell(0, CDuel::DIFFICULTY_ANSWER_TIME, 4.0f);
    // The duel's own row is 0 while the fixed row for a team with a local human is 2. Different
    // values, 4 and 8, show which of the two was read.
    computer.SetCell(2, CDuel::DIFFICULTY_ANSWER_TIME, 8.0f);
    EXPECT_EQ(duel->GetAnswerTimeout(botTeam), 4.0f);
    EXPECT_EQ(duel->GetAnswerTimeout(humanTeam), 8.0f);
    // No team at all is treated like one without a local human: the duel's own row applies, giving
    // 4.
    EXPECT_EQ(duel->GetAnswerTimeout(nullptr), 4.0f);
}

} // namespace
