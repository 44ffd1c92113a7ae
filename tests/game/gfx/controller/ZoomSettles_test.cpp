// The person's seat over a presented table: a zoom comes to rest and lets the keys go on. A hand
// card held half up for a box comes to rest half zoomed (its zoom-out key then takes it back), and
// a table card zoomed in by its key whose card leaves the table while it is up gives the table
// back to the keys (the arrows move the reticule again).
#include "tests/game/gfx/PresentedBoard.h"

#include "game/gfx/board/Card.h"
#include "game/gfx/board/CardRow.h"
#include "game/gfx/board/FocusHandOver.h"
#include "game/gfx/board/Reticule.h"
#include "game/gfx/board/TableEntity.h"
#include "game/gfx/board/TableView.h"
#include "game/gfx/controller/PersonSeat.h"
#include "game/gfx/controller/PlayerController.h"

#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/ZoneContainers.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

namespace Control = GFX::Control;

class ZoomSettles : public gfx_test::PersonSeatBoardFixture {
protected:
    void SetUp() override
    {
        StartPresentedDuel();
        if (HasFatalFailure()) return;
        duel->GetTurnStructure().EnterStep(VOR::STEP_MAIN_1);
        ASSERT_TRUE(Board("battlefield ash   swamp   card=SWAMP\n"
                          "battlefield ash   island1 card=ISLAND\n"
                          "battlefield ash   drake   card=DEEPCURRENT_DRAKE ready\n"
                          "battlefield brine brute  card=RIDGE_BRUTE ready\n"
                          "battlefield brine golem  card=RUSTPLATE_GOLEM ready\n"
                          "battlefield brine mount1 card=MOUNTAIN\n"
                          "hand        ash   tide   card=BANISHING_TIDE\n"
                          "hand        ash   island card=ISLAND\n"
                          "library     ash   top    card=ISLAND\n"
                          "library     brine theirs card=MOUNTAIN\n"));
        SeatThePerson(*ash);
    }
    // A key's press as the keyboard sends it, then a second of frames; whether the seat took it.
    bool Press(int32_t control) { return PersonSeatBoardFixture::Press(control, 30); }
    int32_t Code() { return Table().GetSeatView(seat).code; }
};

TEST_F(ZoomSettles, AHandCardHeldHalfUpComesToRestHalfZoomedAndItsKeyTakesItBack)
{
    ASSERT_TRUE(GFX::FocusHand(Table(), *ash));
    GFX::CardRow& hand = Table().GetHandRow(seat);
    ASSERT_GE(hand.selected, 0);
    // As a box's opening holds the selected card up: zoomed, then on its way to half up.
    hand.SetState(GFX::CardRow::STATE_HAND_ZOOMED, nullptr);
    hand.SetState(GFX::CardRow::STATE_HAND_HALF_ZOOM, nullptr);
    for (int i = 0; i < 30; ++i) Frame();
    EXPECT_EQ(hand.state, GFX::CardRow::STATE_HAND_HALF_ZOOMED) << "the half zoom never came to rest";
    bool zoomingIn = true;
    EXPECT_EQ(person->Hooks().ZoomedCard(&zoomingIn), hand.GetSelectedCard()) << "the card held up is the seat's zoomed card";
    EXPECT_FALSE(zoomingIn);
    EXPECT_TRUE(Press(Control::FLOW_ZOOM_OUT)) << "the zoom-out key takes the half-zoomed card back";
    EXPECT_EQ(hand.state, GFX::CardRow::STATE_HAND_UNZOOM);
    EXPECT_EQ(person->Hooks().ZoomedCard(nullptr), nullptr);
}

TEST_F(ZoomSettles, ATableCardThatLeavesTheTableWhileZoomedGivesTheTableBackToTheKeys)
{
    VOR::CObject* brute = Get("brute");
    ASSERT_NE(brute, nullptr);
    ASSERT_TRUE(GFX::FocusCardOnTable(Table(), *ash, *brute));
    for (int i = 0; i < 30; ++i) Frame();
    ASSERT_TRUE(Press(Control::FLOW_ZOOM_IN));
    ASSERT_EQ(Code(), GFX::TableView::STATE_TABLE_ZOOMED);
    ASSERT_NE(person->Hooks().ZoomedCard(nullptr), nullptr);
    // The zoomed creature goes to its owner's graveyard while it is up (the rules' doing).
    brute->MoveToZone(VOR::ZONE_GRAVEYARD, brine, 0, 0, false);
    VOR::PerformQueuedZoneMoves(*duel);
    ASSERT_EQ(brute->GetZone(), VOR::ZONE_GRAVEYARD);
    for (int i = 0; i < 30; ++i) Frame();
    EXPECT_EQ(person->Hooks().ZoomedCard(nullptr), nullptr);
    EXPECT_EQ(Code(), GFX::TableView::STATE_TABLE_HIGHLIGHTED) << "the zoom of a card gone held the table";
    const GFX::TableEntity* before = Table().GetReticule(seat).Current();
    bool moved = false;
    for (int32_t control : {Control::GAME_KBD_LEFT, Control::GAME_KBD_RIGHT, Control::GAME_KBD_UP, Control::GAME_KBD_DOWN})
        if (!moved && Press(control)) moved = Table().GetReticule(seat).Current() != before || GFX::AREA_HAND == Table().GetSeatFocus(seat).area;
    EXPECT_TRUE(moved) << "no arrow moved the reticule after the zoomed card left";
}

} // namespace
