// The zoom-card panel's roll button over a presented planar duel played as a network duel's
// client: a press sends the roll to the host and marks the plane's no-roll flag, so the button
// goes away and a second press asks nothing until the host's roll arrives (or a turn begins).
#include "tests/game/gfx/controller/DrawnSeatZoomHud.h"

#include "game/gfx/DuelPresentation.h"
#include "game/gfx/board/Card.h"
#include "game/gfx/board/Reticule.h"
#include "game/gfx/board/TableEntity.h"
#include "game/gfx/board/TableView.h"
#include "game/gfx/controller/PersonSeat.h"
#include "game/gfx/controller/PlayerController.h"
#include "game/gfx/hud/DuelHud.h"
#include "game/gfx/hud/HudManager.h"

#include "rules/duel/Duel.h"
#include "rules/duel/DuelServices.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The zoom-card panel's roll-the-planar-die button.
constexpr int32_t ROLL_BUTTON = 59;

// A network duel's client: its rules send a roll to the host and roll nothing themselves.
struct ClientNetwork final : VOR::CHeadlessNetwork {
    int32_t RunLevel() const override { return RUN_LEVEL_IN_GAME; }
    bool HoldsBackMoves() const override { return holdsBack; }
    void NoteDieRoll(const VOR::CPlayer&, int32_t) override { ++rollsSent; }
    bool holdsBack = true;
    int32_t rollsSent = 0;
};

class HudRollButton : public gfx_test::DrawnSeatZoomHudFixture {
protected:
    void SetUp() override
    {
        StartSeatedDuel("battlefield ash m1 card=MOUNTAIN\n"
                        "battlefield ash m2 card=MOUNTAIN\n",
                        VOR::GAME_TYPE_PLANAR, &network);
        if (HasFatalFailure()) return;
        for (int i = 0; i < 30 && duel->GetActivePlane() == nullptr; ++i) Frame();
        ASSERT_NE(duel->GetActivePlane(), nullptr);
        MakeSeatZoomHud(hudHooks);
        if (HasFatalFailure()) return;
        Frame();
    }
    void TearDown() override
    {
        gfx_test::DrawnSeatZoomHudFixture::TearDown();
        services.network = nullptr;
    }
    bool RollButtonShown() const
    {
        for (int32_t i = 0; i < hud->Manager().ItemCount(); ++i)
            if (hud->Manager().Item(i).id == ROLL_BUTTON) return true;
        return false;
    }
    // The seat's reticule on the plane's card (the table keeps no entity for the active plane).
    void AimAt(GFX::CCard& card)
    {
        planeEntity.Set(&card, GFX::TableEntity::KIND_CARD);
        Table().GetReticule(seat()).MoveTo(&planeEntity, now);
    }
    // The die's pause run out.
    void AfterRoll()
    {
        shell.AdvanceGameClock(3.5f);
        duel->UpdatePresentationPause();
        for (int i = 0; i < 5; ++i) Frame();
    }

    ClientNetwork network;
    GFX::TableEntity planeEntity;
};

} // namespace

TEST_F(HudRollButton, ARollAskedOfTheHostHidesTheButtonUntilTheHostsRollArrives)
{
    VOR::CObject* plane = duel->GetActivePlane();
    GFX::CCard* card = presentation.FindCard(*plane);
    ASSERT_NE(card, nullptr);
    ZoomOnTable(plane);
    for (int i = 0; i < 20 && card->IsAnimating(); ++i) Frame();
    Frame();
    ASSERT_TRUE(RollButtonShown()) << "the first roll of the turn is free";
    ASSERT_TRUE(ash->CanAffordPlanarRoll(false));
    ASSERT_FALSE(card->IsAnimating());
    AimAt(*card);

    // The press goes to the host: nothing rolled here, the plane marked.
    EXPECT_TRUE(person->Controller().HandleControl(Controlled(), ROLL_BUTTON));
    EXPECT_EQ(network.rollsSent, 1);
    EXPECT_EQ(ash->GetPlanarDieRollCount(), 0);
    EXPECT_TRUE(card->NoRollMarked());
    ZoomOnTable(plane);
    Frame();
    EXPECT_FALSE(RollButtonShown()) << "no button while the roll is on its way";
    // A second press (the button's id, the primary button's roll or the die's key) asks nothing.
    AimAt(*card);
    person->Controller().HandleControl(Controlled(), ROLL_BUTTON);
    person->Controller().HandleControl(Controlled(), 60);
    EXPECT_EQ(network.rollsSent, 1);

    // The host's roll arrives and rolls here: the flag clears, the next (paid) roll is offered.
    ASSERT_GE(ash->RollPlanarDie(true), VOR::CPlayer::PLANAR_BLANK);
    AfterRoll();
    plane = duel->GetActivePlane();
    ASSERT_NE(plane, nullptr);
    card = presentation.FindCard(*plane);
    ASSERT_NE(card, nullptr);
    ZoomOnTable(plane);
    for (int i = 0; i < 20 && card->IsAnimating(); ++i) Frame();
    Frame();
    EXPECT_TRUE(RollButtonShown()) << "the host's roll came back";
    EXPECT_FALSE(card->NoRollMarked());
    AimAt(*card);
    EXPECT_TRUE(person->Controller().HandleControl(Controlled(), ROLL_BUTTON));
    EXPECT_EQ(network.rollsSent, 2) << "the next roll goes to the host";
    EXPECT_TRUE(card->NoRollMarked());
}

// The flag holds for the rolls and the turn it was marked at; either moving on clears it for good.
TEST_F(HudRollButton, TheNoRollFlagClearsOnceTheRollsOrTheTurnMoveOn)
{
    GFX::CCard* card = presentation.FindCard(*duel->GetActivePlane());
    ASSERT_NE(card, nullptr);
    EXPECT_FALSE(card->NoRoll(0, 1)) << "never marked";
    const struct {
        const char* what;
        int32_t rolls, turn;
        bool holds;
    } cases[] = {
        {"the same rolls and turn", 1, 4, true},
        {"the host's roll arrived", 2, 4, false},
        {"a new turn began", 1, 5, false},
        {"a new turn reset the rolls", 0, 5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        card->MarkRollAsked(1, 4);
        EXPECT_EQ(card->NoRoll(c.rolls, c.turn), c.holds);
        EXPECT_EQ(card->NoRoll(1, 4), c.holds) << "once cleared it stays clear";
        EXPECT_EQ(card->NoRollMarked(), c.holds);
    }
}
