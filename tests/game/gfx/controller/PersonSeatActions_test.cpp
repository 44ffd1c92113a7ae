// The person's seat and the controller's actions over a rules duel of our data: the opening-hand
// decision by hand size (a mulligan needs two cards; a hand of one left decides it), the player an
// attack goes to by board layout kind in duels of two and three sides, and the choices of a
// target question made on table entities (a card, a player's library for the player): choose,
// take back, finish at the count, submit what an optional question allows; the number and colour
// questions left open for their boxes when the duel's query presenter shows them.
#include "game/gfx/board/Card.h"
#include "game/gfx/board/TableEntity.h"
#include "game/gfx/controller/ControllerActions.h"
#include "game/gfx/controller/PersonSeat.h"

#include "rules/duel/BoardBuilder.h"
#include "rules/duel/DataChest.h"
#include "rules/duel/DuelFixture.h"
#include "rules/duel/PlayerQuerySlots.h"
#include "rules/duel/Query.h"
#include "rules/duel/QueryPool.h"
#include "rules/duel/TargetQuery.h"
#include "rules/duel/TurnStructure.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Holds one duel and the board built on it. Tests that walk a table build a new pair for each row
// through Make and drop both at the row's end.
class PersonSeatActions : public duel_test::DuelFixture {
protected:
    void TearDown() override
    {
        // The board was built on the duel, so it goes first; the base fixture is torn down once
        // both are gone.
        board.reset();
        duel.reset();
        DuelFixture::TearDown();
    }
    void Make(const VOR::CDuelConfig& setup, const std::string& text)
    {
        // The loops reset the board and the duel before they come here again, since this
        // assignment destroys a duel still held while its board would remain.
        duel = Build(setup);
        ASSERT_NE(duel, nullptr);
        board = std::make_unique<duel_test::BoardBuilder>(*duel);
        ASSERT_TRUE(board->Build(text));
        ash = board->Seat("ash");
        ASSERT_NE(ash, nullptr);
    }
    std::unique_ptr<VOR::CDuel> duel;
    std::unique_ptr<duel_test::BoardBuilder> board;
    // Owned by the duel and looked up anew by each Make; after duel.reset() it must not be used
    // until the next Make.
    VOR::CPlayer* ash = nullptr;
};

// Each row asks for one mulligan, then presses confirm, then tries once more. A mulligan costs one
// card: seven become six and the decision stays open, two become one and it closes, while a single
// card is refused and stays as it is.
TEST_F(PersonSeatActions, TheOpeningHandByItsSize)
{
    struct Case {
        int32_t hand;
        bool openAtStart;
        bool mulliganTaken;
        int32_t handAfter;
        bool openAfter;
    };
    const Case cases[] = {
        {0, false, false, 0, false}, // nothing to decide
        {1, true, false, 1, true},   // one card: no mulligan
        {2, true, true, 1, false},   // down to one: decided
        {7, true, true, 6, true},    // six cards: asked again
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hand);
        // One line per card: a hand of two gives card0 and card1, and a hand of zero gives an
        // empty text and so an empty board.
        std::string text;
        for (int32_t i = 0; i < c.hand; ++i)
            text += "hand ash card" + std::to_string(i) + "\n";
        Make(duel_test::TwoPlayerConfig(), text);
        const int32_t seatIndex = ash->GetSeatIndex();
        GFX::PersonSeatHooks hooks(*duel, nullptr, seatIndex, 0);
        const GFX::ControllerSeat seat{seatIndex, ash, 0, 0};
        EXPECT_EQ(hooks.MulliganOpen(), c.openAtStart);
        // An undecided opening hand counts as an open box for the seat, so both answers have to
        // agree.
        EXPECT_EQ(hooks.HasOpenBoxFor(seat), c.openAtStart);
        // The checks below read the state this call leaves. A refusal must change neither the hand
        // nor the count of mulligans taken.
        EXPECT_EQ(hooks.TakeMulligan(seat), c.mulliganTaken);
        EXPECT_EQ(int32_t(ash->GetHand().size()), c.handAfter);
        EXPECT_EQ(hooks.MulligansTaken(), c.mulliganTaken ? 1 : 0);
        EXPECT_EQ(hooks.MulliganOpen(), c.openAfter);
        // The confirm key keeps what is open; afterwards the seat's keys go past the box.
        EXPECT_EQ(hooks.MessageBoxInput(GFX::Control::MB_CONFIRM, seat), c.openAfter);
        EXPECT_FALSE(hooks.MulliganOpen());
        // Once the hand is kept no mulligan is given, even to the row that still holds six cards.
        EXPECT_FALSE(hooks.TakeMulligan(seat));
        board.reset();
        duel.reset();
    }
}

TEST_F(PersonSeatActions, ASeatTakingOverAStartedDuelHasNoOpeningHandToDecide)
{
    Make(duel_test::TwoPlayerConfig(), "hand ash one\nhand ash two\n");
    // Two cards in a duel that has not started would open the decision, as the table above shows.
    // Entering a step before the hooks are made is what closes it here.
    duel->GetTurnStructure().EnterStep(VOR::STEP_MAIN_1);
    GFX::PersonSeatHooks hooks(*duel, nullptr, ash->GetSeatIndex(), 0);
    EXPECT_FALSE(hooks.MulliganOpen());
    EXPECT_FALSE(hooks.TakeMulligan(GFX::ControllerSeat{ash->GetSeatIndex(), ash, 0, 0}));
    EXPECT_EQ(ash->GetHand().size(), 2u);
}

TEST_F(PersonSeatActions, TheAttackTargetByLayoutKind)
{
    const std::string text = "battlefield ash bear types=creature power=2 toughness=2 ready\n";
    struct Case {
        const char* name;
        bool threeTeams;
        // The kind matters only with three sides. Two sides leave a single opponent, so kinds 0, 3
        // and 1 all give Brine; with three, kind 1 goes to the seat before ash, which is Moss.
        int32_t layoutKind;
        const char* target; // the target's name
    };
    const Case cases[] = {
        {"two sides, layout 0", false, 0, "Brine"},
        {"two sides, layout 3", false, 3, "Brine"},
        {"two sides, layout 1", false, 1, "Brine"},
        {"three sides, layout 0: the first defender", true, 0, "Brine"},
        {"three sides, layout 1: the previous seat", true, 1, "Moss"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make(c.threeTeams ? duel_test::ThreeTeamConfig() : duel_test::TwoPlayerConfig(), text);
        VOR::CPlayer* target = GFX::AttackTargetFor(*board->Get("bear"), *ash, c.layoutKind);
        ASSERT_NE(target, nullptr);
        // Widens the name one character at a time, which is enough for the plain ASCII names in
        // the table.
        EXPECT_EQ(target->GetName(), std::wstring(c.target, c.target + std::char_traits<char>::length(c.target)));
        board.reset();
        duel.reset();
    }
}

// Three questions are asked in turn: one that needs two creatures, an optional one answered with
// fewer, and one for a player. The first covers each outcome of a press: refused, added, taken
// back, and finishing the question.
TEST_F(PersonSeatActions, TargetChoicesOnTableEntities)
{
    Make(duel_test::TwoPlayerConfig(), "battlefield ash bear types=creature power=2 toughness=2\n"
                                       "battlefield brine giant types=creature power=4 toughness=4\n"
                                       "battlefield brine relic types=artifact\n");
    VOR::CObject* bear = board->Get("bear");
    VOR::CObject* giant = board->Get("giant");
    VOR::CPlayer* brine = board->Seat("brine");
    // The cards are declared before the entities that are given their addresses, so they outlive
    // them.
    GFX::CCard bearCard(*bear, nullptr), giantCard(*giant, nullptr), relicCard(*board->Get("relic"), nullptr);
    GFX::TableEntity bearEntity, giantEntity, relicEntity, brineLibrary;
    bearEntity.Set(&bearCard, GFX::TableEntity::KIND_CARD);
    giantEntity.Set(&giantCard, GFX::TableEntity::KIND_CARD);
    relicEntity.Set(&relicCard, GFX::TableEntity::KIND_CARD);
    // A pile entity carries a player and a pile instead of a card, which is what lets it answer a
    // question about players.
    brineLibrary.SetPile(brine, GFX::TableEntity::PILE_LIBRARY, GFX::TableEntity::KIND_LIBRARY);
    // One chest takes the answers of all three questions, and the last check reads its first key.
    // Each answer must therefore stand on its own, not behind what an earlier question left.
    VOR::CDataChestRef answer = VOR::CDataChestRef::Adopt(duel->GetScratchChests().Acquire(VOR::CHEST_TAG_SCRATCH));

    // The candidates come either from the given list or from the filter, never both; the players
    // switch has an effect only when no list is given. The query belongs to the duel's pool, so
    // the test does not delete it.
    auto ask = [&](const std::vector<VOR::CObject*>* given, bool players, int32_t count, uint32_t flags) {
        VOR::CQueryTarget* query = duel->GetQueryPool().AcquireTargetQuery();
        VOR::CFilter filter(duel.get());
        filter.Clear();
        if (players) filter.SetFilterType(VOR::FILTER_TYPE_PLAYERS);
        VOR::TargetQueryRequest request;
        request.player = ash;
        request.filter = given ? nullptr : &filter;
        request.given = given;
        request.answer = answer.get();
        request.count = count;
        request.flags = flags;
        query->ChooseTarget(*duel, request);
        return query;
    };

    // The relic is on the battlefield but not in this list, which makes it the refused choice
    // below.
    const std::vector<VOR::CObject*> creatures = {bear, giant};
    VOR::CQueryTarget* two = ask(&creatures, false, 2, 0);
    EXPECT_FALSE(GFX::ChooseFocusedTarget(*two, &relicEntity)) << "not a candidate";
    EXPECT_TRUE(GFX::ChooseFocusedTarget(*two, &bearEntity));
    EXPECT_EQ(two->GetChoices().size(), 1u);
    EXPECT_FALSE(GFX::SubmitTargets(*two)) << "two are needed";
    // True means that the press was used, not that a target was added: the bear was already
    // chosen, so the count falls from one to zero.
    EXPECT_TRUE(GFX::ChooseFocusedTarget(*two, &bearEntity)) << "taken back";
    EXPECT_TRUE(two->GetChoices().empty());
    EXPECT_TRUE(GFX::ChooseFocusedTarget(*two, &giantEntity));
    EXPECT_FALSE(two->IsAnswered());
    // With the giant chosen this is the second of two, and the question finishes itself without a
    // call to SubmitTargets.
    EXPECT_TRUE(GFX::ChooseFocusedTarget(*two, &bearEntity));
    EXPECT_TRUE(two->IsAnswered()) << "finished at its count";
    EXPECT_FALSE(GFX::ChooseFocusedTarget(*two, &bearEntity)) << "an answered question takes nothing";

    VOR::CQueryTarget* optional = ask(&creatures, false, 2, VOR::TARGET_OPTIONAL);
    EXPECT_TRUE(GFX::ChooseFocusedTarget(*optional, &giantEntity));
    // One of two is chosen, the same state in which the first question refused to be submitted;
    // only the optional flag differs.
    EXPECT_TRUE(GFX::SubmitTargets(*optional)) << "an optional question takes fewer";

    VOR::CQueryTarget* player = ask(nullptr, true, 1, 0);
    EXPECT_TRUE(GFX::ChooseFocusedTarget(*player, &brineLibrary)) << "the library stands for its player";
    ASSERT_TRUE(player->IsAnswered());
    int32_t key = -1;
    // The question has to be answered before the chest is read. The key comes back through the
    // second argument, and the player is then looked up under it.
    ASSERT_TRUE(answer.get()->GetNthKey(0, key));
    EXPECT_EQ(answer.get()->GetPlayerPtr(key), brine);
}

// Each row opens one question for ash and then calls AnswerUnpresented, which must answer it with
// a default only when no panel shows it.
TEST_F(PersonSeatActions, TheNumberAndColourQuestionsWaitForTheirBoxesWhereTheyAreShown)
{
    struct Case {
        const char* name;
        bool pump;     // else a colour
        bool panels;   // the duel's query presenter shows them
        bool answered; // by AnswerUnpresented
    };
    const Case cases[] = {
        {"a number without its box: the default", true, false, true},
        {"a number in its box: the person's", true, true, false},
        {"a colour without its box: the default", false, false, true},
        {"a colour in its box: the person's", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make(duel_test::TwoPlayerConfig(), "battlefield ash bear types=creature power=2 toughness=2\n");
        GFX::PersonSeatHooks hooks(*duel, nullptr, ash->GetSeatIndex(), 0);
        // Stays on in all four rows, so the panel setting below is the only one that changes the
        // outcome.
        hooks.SetBoxesPresented(true);
        hooks.SetPanelsPresented(c.panels);
        ASSERT_TRUE(c.pump ? ash->StartPumpQuery(board->Get("bear"), nullptr, 3, 0)
                           : ash->StartColourQuery("CHOOSE_COLOUR", nullptr, board->Get("bear"), nullptr, false));
        // The two queries have different types, and both sides of the conditional are cast to the
        // shared base so that one pointer can serve the checks below.
        VOR::CQueryBase* query = c.pump ? static_cast<VOR::CQueryBase*>(ash->GetQuerySlots().GetPumpQuery())
                                        : static_cast<VOR::CQueryBase*>(ash->GetQuerySlots().GetColourQuery());
        ASSERT_NE(query, nullptr);
        // Had starting the question already answered it, the count below would say nothing about
        // AnswerUnpresented.
        ASSERT_FALSE(query->IsAnswered()) << "open for the person";
        // The result is the number of questions answered: the one opened above, or none when its
        // panel is shown.
        EXPECT_EQ(hooks.AnswerUnpresented(), c.answered ? 1 : 0);
        EXPECT_EQ(query->IsAnswered(), c.answered);
        // A number left to the default takes the most (the box starts at nothing).
        if (c.pump && c.answered) {
            // The 3 is the amount passed to StartPumpQuery above.
            EXPECT_EQ(ash->GetQuerySlots().GetPumpQuery()->GetRecord()->answer, 3);
        }
        board.reset();
        duel.reset();
    }
}

} // namespace
