// The seat's roll of the planar die over a planar duel of the shipped plane deck: only on the
// active plane; the first roll of a turn is free and rolls at once; a roll whose mana the
// player must choose goes to the payment first when something takes it, else the rules pay
// it; a roll the mana cannot pay is refused before anything is asked or paid; a plane already
// shown for the payment skips the check and the rules decide.
#include "rules/duel/BoardBuilder.h"
#include "rules/duel/ScriptedDuelFixture.h"

#include "game/gfx/controller/ControllerActions.h"

#include "rules/duel/Stack.h"
#include "rules/duel/TriggerStore.h"
#include "rules/duel/TurnStructure.h"

#include <gtest/gtest.h>

namespace {

using namespace VOR;

class PlanarRoll : public duel_test::ScriptedDuelFixture {
protected:
    void SetUp() override
    {
        DuelFixture::SetUp();
        shell.SetFrameSeconds(1.0f / 60.0f);
        LoadCoreScripts();
        CDuelConfig setup = duel_test::TwoPlayerConfig();
        setup.gameType = GAME_TYPE_PLANAR;
        StartDuel(setup);
        duel->StartGame(true, false, 11);
        duel->GetTurnStructure().EnterStep(STEP_MAIN_1);
        Settle();
        ASSERT_NE(duel->GetActivePlane(), nullptr);
    }
    void Settle()
    {
        for (int32_t i = 0; i < 10; ++i) {
            duel->GetTriggerStore().PutPendingTriggersOnStack(*duel);
            for (CPlayer* player : duel->GetPlayers()) player->ProcessDecisions();
        }
        for (int32_t i = 0; i < 10 && !duel->GetStack().IsEmpty(); ++i) duel->GetStack().ResolveTop();
        PerformQueuedZoneMoves(*duel);
    }
    // The die's pause run out and what the roll triggered resolved.
    void AfterRoll()
    {
        shell.AdvanceGameClock(3.5f);
        duel->UpdatePresentationPause();
        Settle();
    }
    int32_t UntappedLands() const
    {
        int32_t n = 0;
        for (CObject* object : *duel->GetDuelZone(ZONE_BATTLEFIELD))
            n += object->GetOwner() == ash && object->HasCardType(CARD_TYPE_LAND) && !object->IsTapped();
        return n;
    }
};

} // namespace

TEST_F(PlanarRoll, TheCostIsCheckedBeforeTheDieRolls)
{
    duel_test::BoardBuilder board(*duel);
    ASSERT_TRUE(board.Build("battlefield ash f1 card=FOREST\nbattlefield ash f2 card=MOUNTAIN\n"));
    CObject* plane = duel->GetActivePlane();
    CObject* forest = nullptr;
    for (CObject* object : *duel->GetDuelZone(ZONE_BATTLEFIELD))
        if (object->GetOwner() == ash && object->HasCardType(CARD_TYPE_LAND)) forest = object;
    ASSERT_NE(forest, nullptr);
    int32_t asked = 0;
    bool takePayment = true;
    const auto payFirst = [&] {
        ++asked;
        return takePayment;
    };

    // Not the active plane: nothing asked, nothing rolled.
    EXPECT_EQ(GFX::RollPlanarDieOn(*ash, forest, false, payFirst), GFX::PLANAR_ROLL_REFUSED);
    EXPECT_EQ(GFX::RollPlanarDieOn(*ash, nullptr, false, payFirst), GFX::PLANAR_ROLL_REFUSED);
    EXPECT_EQ(ash->GetPlanarDieRollCount(), 0);

    // The first roll of the turn is free: rolled at once.
    EXPECT_EQ(GFX::PlanarRollStillToPay(*ash), 0);
    EXPECT_EQ(GFX::RollPlanarDieOn(*ash, plane, false, payFirst), GFX::PLANAR_ROLL_ROLLED);
    AfterRoll();
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(ash->GetPlanarDieRollCount(), 1);
    EXPECT_EQ(UntappedLands(), 2);

    // The second costs one: whatever the player must choose goes to the payment first; what the
    // payment takes by itself the rules pay.
    plane = duel->GetActivePlane();
    const int32_t toPay = GFX::PlanarRollStillToPay(*ash);
    ASSERT_GE(toPay, 0);
    RecordProperty("manaToChoose", toPay);
    const GFX::PlanarRollOutcome second = GFX::RollPlanarDieOn(*ash, plane, false, payFirst);
    if (toPay > 0) {
        EXPECT_EQ(second, GFX::PLANAR_ROLL_PAY_FIRST);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(ash->GetPlanarDieRollCount(), 1) << "nothing rolled before the payment";
        // Without anything to show the payment the rules pay it themselves.
        takePayment = false;
        EXPECT_EQ(GFX::RollPlanarDieOn(*ash, plane, false, payFirst), GFX::PLANAR_ROLL_ROLLED);
    } else {
        EXPECT_EQ(second, GFX::PLANAR_ROLL_ROLLED);
        EXPECT_EQ(asked, 0);
    }
    AfterRoll();
    EXPECT_EQ(ash->GetPlanarDieRollCount(), 2);
    EXPECT_EQ(UntappedLands(), 1);

    // The third costs two, more than one land makes: refused before anything is asked or paid.
    const int32_t askedBefore = asked;
    plane = duel->GetActivePlane();
    EXPECT_EQ(GFX::PlanarRollStillToPay(*ash), -1);
    EXPECT_EQ(GFX::RollPlanarDieOn(*ash, plane, false, payFirst), GFX::PLANAR_ROLL_REFUSED);
    EXPECT_EQ(asked, askedBefore);
    EXPECT_EQ(ash->GetPlanarDieRollCount(), 2);
    EXPECT_EQ(UntappedLands(), 1);
    // A plane shown for the payment skips the check: the rules refuse it themselves.
    EXPECT_EQ(GFX::RollPlanarDieOn(*ash, plane, true, payFirst), GFX::PLANAR_ROLL_REFUSED);
    EXPECT_EQ(ash->GetPlanarDieRollCount(), 2);
}
