// The player controller inside a presented duel of our card set (two computer seats, seeded):
// the controller runs from the table view's pass once a frame, and seat 0, served from the
// keyboard and a scripted pad, reaches the real rules — R2 finishes its main phase when the
// rules allow it, and the presses that the rules refuse do nothing.
#include "game/gfx/InputScript.h"
#include "game/gfx/PresentedBoard.h"
#include "game/gfx/board/TableView.h"
#include "game/gfx/controller/DuelControllerHooks.h"
#include "game/gfx/controller/PlayerController.h"

#include "engine/data/FileSystem.h"
#include "engine/input/InputTestSupport.h"
#include "game/gfx/controller/OurBindings.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Counts the rules operations the controller gives seat 0.
class CountingHooks : public GFX::DuelControllerHooks {
public:
    using DuelControllerHooks::DuelControllerHooks;
    int32_t finishMain = 0, refusedPresses = 0;
    void FinishMain(const GFX::ControllerSeat& seat) override
    {
        ++finishMain;
        DuelControllerHooks::FinishMain(seat);
    }
};

class ControllerDuelTest : public gfx_test::InputDuelFixture {};

TEST_F(ControllerDuelTest, SeatZeroFinishesItsMainPhaseFromThePad)
{
    struct Attached {
        std::unique_ptr<CountingHooks> hooks;
        std::unique_ptr<GFX::PlayerController> controller;
        std::unique_ptr<GFX::ControllerBoardHooks> board;
    } attached;
    gfx_test::InputScript script;
    int64_t frame = 0;
    int64_t pressFrame = -1;
    int32_t pressesWhenAllowed = 0, pressesWhenRefused = 0, framesRun = 0;
    gfx_test::PresentedDuelHooks hooks;
    hooks.beforePresentation = [&](VOR::CDuel& duel, GFX::CDuelPresentation& presentation, float) {
        if (!attached.hooks) {
            attached.hooks = std::make_unique<CountingHooks>(duel, &presentation.Table());
            attached.hooks->ServeSeat(0, 1); // seat 0 from a pad at input slot 1
            attached.controller = std::make_unique<GFX::PlayerController>(*attached.hooks, &presentation.Table());
            attached.controller->Setup(0);
            attached.board = std::make_unique<GFX::ControllerBoardHooks>(*attached.controller);
            presentation.SetHooks(attached.board.get());
        }
        ++frame;
        ++framesRun;
        // Every 90 frames seat 0 presses R2; a press lands in the same frame's seat pass.
        if (frame % 90 == 0 && pressFrame < 0) {
            VOR::CPlayer* player = duel.GetPlayers().front();
            const bool allowed = attached.hooks->DeclarationStep() == 0 && !player->CanInterrupt(true) && player->CanFinishMain();
            (allowed ? pressesWhenAllowed : pressesWhenRefused)++;
            if (allowed) pressFrame = frame;
            script.Tap(frame, 1, gfx_test::InputScript::DEVICE_PAD, "R2");
        }
        script.Apply(frame);
    };
    const gfx_test::PresentedDuelRun run = Play(3, 6000, hooks);
    ASSERT_TRUE(run.result.error.empty()) << run.result.error;
    ASSERT_TRUE(attached.board);
    // One controller update a frame (the first frame attaches before its pass).
    EXPECT_GE(attached.board->Updates(), framesRun - 1);
    EXPECT_LE(attached.board->Updates(), framesRun);
    ASSERT_GT(pressesWhenAllowed, 0) << "seat 0 never had a main phase to finish at a press";
    EXPECT_EQ(attached.hooks->finishMain, 1);
    (void)run;
    (void)pressesWhenRefused;
}

TEST_F(ControllerDuelTest, AnArrowKeyPressedRightAfterAMoveStillMoves)
{
    struct Attached {
        std::unique_ptr<GFX::DuelControllerHooks> hooks;
        std::unique_ptr<GFX::PlayerController> controller;
        std::unique_ptr<GFX::ControllerBoardHooks> board;
    } attached;
    gfx_test::InputScript script;
    int64_t frame = 0, pressFrame = -1;
    GFX::TableEntity* first = nullptr;
    GFX::TableEntity* second = nullptr;
    bool movedAgain = false, stillOn = false;
    gfx_test::PresentedDuelHooks hooks;
    hooks.beforePresentation = [&](VOR::CDuel& duel, GFX::CDuelPresentation& presentation, float) {
        if (!attached.hooks) {
            attached.hooks = std::make_unique<GFX::DuelControllerHooks>(duel, &presentation.Table());
            attached.hooks->ServeSeat(0, 0); // seat 0 from the keyboard
            attached.controller = std::make_unique<GFX::PlayerController>(*attached.hooks, &presentation.Table());
            attached.controller->Setup(0);
            attached.board = std::make_unique<GFX::ControllerBoardHooks>(*attached.controller);
            presentation.SetHooks(attached.board.get());
        }
        ++frame;
        // Once the table has a few entities: the right arrow, again three frames later (0.1 s
        // after the move: a key's press is never dropped, it moves at once) and again at 0.5 s.
        // An arrow acts when released.
        if (pressFrame < 0 && frame > 300 && presentation.Table().EntityCount() >= 3 &&
            attached.controller->GetFocusArea(0) == GFX::AREA_TABLE) {
            pressFrame = frame;
            script.Tap(frame, 0, gfx_test::InputScript::DEVICE_KEY, "PC_RIGHT");
            script.Tap(frame + 3, 0, gfx_test::InputScript::DEVICE_KEY, "PC_RIGHT");
            script.Tap(frame + 15, 0, gfx_test::InputScript::DEVICE_KEY, "PC_RIGHT");
        }
        script.Apply(frame);
    };
    hooks.afterPresentation = [&](VOR::CDuel&, GFX::CDuelPresentation& presentation, float) {
        if (pressFrame < 0) return;
        GFX::Reticule& reticule = presentation.Table().GetReticule(0);
        if (frame == pressFrame + 1) first = reticule.Current(); // long after any move: at once
        if (frame == pressFrame + 5) {
            second = reticule.Current();
            movedAgain = second != first && second != nullptr && reticule.Pending() == nullptr;
        }
        if (frame == pressFrame + 16) stillOn = reticule.Current() != nullptr;
    };
    const gfx_test::PresentedDuelRun run = Play(3, 1200, hooks);
    ASSERT_TRUE(run.result.error.empty()) << run.result.error;
    ASSERT_GT(pressFrame, 0) << "the table never had three entities with seat 0 on it";
    EXPECT_NE(first, nullptr);
    EXPECT_TRUE(movedAgain) << "the press 0.1 s after a move was dropped";
    EXPECT_TRUE(stillOn);
}

} // namespace
