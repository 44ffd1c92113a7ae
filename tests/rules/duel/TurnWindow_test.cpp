// The timed windows: progress by step, the frozen timer of an interrupt, the reason bits of the
// action window, the pass mark, sorcery timing and the game-over time-out.
#include "rules/duel/TurnStructure.h"

#include "rules/duel/Combat.h"
#include "tests/rules/duel/DuelFixture.h"

#include <cstring>
#include <string>

namespace {

using namespace VOR;

// The timer entries go in just before the closing tag, so a key that is not passed in is really
// absent from the configuration. The XML declaration has to be the first thing in the text, which
// is why it follows the opening of the raw string directly.
std::string ConfigText(const std::string& timers)
{
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<CONFIG>
  <ENTRY KEY="STARTING_LIFE_FREE_FOR_ALL" TYPE="INTEGER" VALUE="20"/>
  <ENTRY KEY="OPENING_HAND_SIZE"          TYPE="INTEGER" VALUE="7"/>
)" + timers +
           "</CONFIG>\n";
}

class TurnWindowTest : public duel_test::DuelFixture {
protected:
    void SetUp() override
    {
        DuelFixture::SetUp();
        // Starts without any timer key, which gives windows of length 0 unless a test sets its
        // own. A quarter of a second is exact in binary floating point, so one second is exactly
        // four frames.
        UseTimers("");
        shell.SetFrameSeconds(0.25f);
    }

    // Call it before Start to set window lengths. The game-over time-out is looked up when its
    // timer is armed, so for that one the configuration can also be changed in a running duel.
    void UseTimers(const std::string& timers)
    {
        text = ConfigText(timers);
        // The assignment destroys the previous configuration, which the shell still points to
        // until the next line gives it the new one. No frame may run between the two.
        timed = std::make_unique<QV::CConfigFile>(text.c_str(), text.size(), "timers");
        shell.SetGeneralConfig(timed.get());
    }

    std::unique_ptr<CDuel> Start()
    {
        std::unique_ptr<CDuel> duel = Build(duel_test::TwoPlayerConfig());
        if (!duel) return nullptr;
        duel->StartGame(false, true, 1);
        duel->SetRunning(true);
        return duel;
    }

    void Frame(CDuel& duel)
    {
        CTurnStructure& turn = duel.GetTurnStructure();
        if (turn.GetStep() == STEP_MAIN_1 || turn.GetStep() == STEP_MAIN_2) {
            for (CPlayer* player : turn.GetActiveTeam()->GetPlayers()) player->SetPassed(true);
        }
        duel.Update();
    }

    bool RunUntilStep(CDuel& duel, int32_t step, int32_t maxFrames = 2000)
    {
        // Checks before running a frame, so it stops with the step freshly entered and its timer
        // still full.
        for (int32_t i = 0; i < maxFrames; ++i) {
            if (duel.GetTurnStructure().GetStep() == step) return true;
            Frame(duel);
        }
        return false;
    }

    // Declared before the configuration that was built from its buffer, so it is destroyed after
    // it.
    std::string text;
    std::unique_ptr<QV::CConfigFile> timed;
};

TEST_F(TurnWindowTest, DurationsComeFromTheConfigurationByStep)
{
    UseTimers(R"(<ENTRY KEY="INTERRUPT_WINDOW_TIMER" TYPE="FLOAT" VALUE="1.0"/>
<ENTRY KEY="COMBAT_DAMAGE_TIMER" TYPE="FLOAT" VALUE="2.0"/>
<ENTRY KEY="DRAW_TIMER" TYPE="FLOAT" VALUE="0.5"/>
)");
    std::unique_ptr<CDuel> duel = Start();
    ASSERT_TRUE(duel);
    CTurnStructure& turn = duel->GetTurnStructure();
    struct Case {
        TurnStep step;
        float duration;
    };
    const Case cases[] = {{STEP_UPKEEP, 1.0f}, {STEP_DRAW, 0.5f}, {STEP_COMBAT_DAMAGE, 2.0f}, {STEP_END_OF_TURN, 1.0f}};
    for (const Case& c : cases) {
        // Entering a step picks the length: UPKEEP and END_OF_TURN use the interrupt window, DRAW
        // and COMBAT_DAMAGE have keys of their own.
        turn.EnterStep(c.step);
        EXPECT_EQ(turn.GetWindowDuration(), c.duration) << CTurnStructure::GetStepName(c.step);
    }
    turn.SetInterruptWindowDuration(4.0f);
    // The new length applies from the next step entered. The timer starts at the full 4 seconds
    // and counts down.
    turn.EnterStep(STEP_END_OF_TURN);
    EXPECT_EQ(turn.GetWindowTimer(), 4.0f);
}

// A length outside 0..600 seconds is refused like a missing key: a window of years would hold
// the game for good.
TEST_F(TurnWindowTest, WindowLengthsOutsideTheirRangeAreRefused)
{
    UseTimers(R"(<ENTRY KEY="INTERRUPT_WINDOW_TIMER" TYPE="FLOAT" VALUE="1e30"/>
<ENTRY KEY="COMBAT_DAMAGE_TIMER" TYPE="FLOAT" VALUE="-2.0"/>
<ENTRY KEY="DRAW_TIMER" TYPE="FLOAT" VALUE="600"/>
)");
    std::unique_ptr<CDuel> duel = Start();
    ASSERT_TRUE(duel);
    const CTurnStructure& turn = duel->GetTurnStructure();
    // 1e30 is too long and -2 is negative, so both become 0. 600 is the upper limit itself and is
    // still accepted.
    EXPECT_EQ(turn.GetInterruptWindowDuration(), 0.0f);
    EXPECT_EQ(turn.GetCombatDamageDuration(), 0.0f);
    EXPECT_EQ(turn.GetDrawDuration(), 600.0f);
}

TEST_F(TurnWindowTest, WindowWithoutLengthHasRunOutAtOnce)
{
    std::unique_ptr<CDuel> duel = Start();
    ASSERT_TRUE(duel);
    CTurnStructure& turn = duel->GetTurnStructure();
    turn.EnterStep(STEP_END_OF_TURN);
    // A window of length 0 is opened all the same; it is reported as open and fully run out until
    // an update deals with it.
    ASSERT_TRUE(turn.IsWindowOpen());
    EXPECT_EQ(turn.GetWindowDuration(), 0.0f);
    EXPECT_EQ(turn.GetWindowFraction(), 1.0f); // not 0/0
    EXPECT_EQ(turn.GetInterruptWindowProgress(), 1.0f);
}

TEST_F(TurnWindowTest, TimedStepRunsDownAndAnInterruptFreezesIt)
{
    UseTimers(R"(<ENTRY KEY="INTERRUPT_WINDOW_TIMER" TYPE="FLOAT" VALUE="1.0"/>
)");
    std::unique_ptr<CDuel> duel = Start();
    ASSERT_TRUE(duel);
    CTurnStructure& turn = duel->GetTurnStructure();
    ASSERT_TRUE(RunUntilStep(*duel, STEP_BEGIN_COMBAT));
    ASSERT_TRUE(turn.IsWindowOpen());
    EXPECT_EQ(turn.GetWindowTimer(), 1.0f);
    EXPECT_EQ(turn.GetInterruptWindowProgress(), 0.0f);
    Frame(*duel);
    // One frame takes 0.25 from the 1 second timer, and progress is the part already used: 0.25 of
    // 1.
    EXPECT_FLOAT_EQ(turn.GetWindowTimer(), 0.75f);
    EXPECT_FLOAT_EQ(turn.GetInterruptWindowProgress(), 0.25f);

    CPlayer* active = duel->GetTeamAt(0)->GetFirstPlayer();
    CPlayer* other = duel->GetTeamAt(1)->GetFirstPlayer();
    // An interrupt has one holder at a time, so the second request is refused. Beginning it also
    // puts the timer back from 0.75 to the full second.
    ASSERT_TRUE(turn.BeginInterrupt(other));
    EXPECT_FALSE(turn.BeginInterrupt(active));
    EXPECT_EQ(turn.GetInterruptHolder(), other);
    EXPECT_EQ(turn.GetWindowTimer(), 1.0f);
    EXPECT_FALSE(turn.IsInterruptWindowOpen(true));
    // Ten frames are 2.5 seconds, well past the length of the window, so an unchanged timer shows
    // that it stands still while a holder is set.
    for (int32_t i = 0; i < 10; ++i) Frame(*duel);
    EXPECT_EQ(turn.GetStep(), STEP_BEGIN_COMBAT);
    EXPECT_EQ(turn.GetWindowTimer(), 1.0f);
    EXPECT_EQ(turn.GetInterruptWindowProgress(), 0.0f);
    EXPECT_TRUE(turn.MayPlayerAct(other));
    EXPECT_FALSE(turn.MayPlayerAct(active));

    // Only the holder's action ends the interrupt. It clears the holder and lets the timer run
    // again from its full length.
    EXPECT_FALSE(turn.NotePlayerAction(active));
    EXPECT_TRUE(turn.NotePlayerAction(other));
    EXPECT_EQ(turn.GetInterruptHolder(), nullptr);
    EXPECT_EQ(turn.GetWindowTimer(), 1.0f);
    EXPECT_TRUE(turn.IsInterruptWindowOpen(false));
    // 1 s at 0.25 s a frame: four frames run it out, the fifth advances.
    for (int32_t i = 0; i < 3; ++i) Frame(*duel);
    // Three frames leave 0.25 seconds, so the step holds. The fourth brings the timer to 0 and
    // moves on in the same update.
    EXPECT_EQ(turn.GetStep(), STEP_BEGIN_COMBAT);
    Frame(*duel);
    EXPECT_NE(turn.GetStep(), STEP_BEGIN_COMBAT);
}

TEST_F(TurnWindowTest, UpkeepReportsNoInterruptWindowWithAnEmptyStack)
{
    UseTimers(R"(<ENTRY KEY="INTERRUPT_WINDOW_TIMER" TYPE="FLOAT" VALUE="1.0"/>
)");
    std::unique_ptr<CDuel> duel = Start();
    ASSERT_TRUE(duel);
    CTurnStructure& turn = duel->GetTurnStructure();
    turn.EnterStep(STEP_UPKEEP);
    // The window really is open afterwards, but UPKEEP with an empty stack does not report it as
    // an interrupt window. END_OF_TURN does so without an explicit call.
    turn.OpenInterruptWindow();
    EXPECT_TRUE(turn.IsWindowOpen());
    EXPECT_FALSE(turn.IsInterruptWindowOpen(true));
    turn.EnterStep(STEP_END_OF_TURN);
    EXPECT_TRUE(turn.IsInterruptWindowOpen(true));
}

TEST_F(TurnWindowTest, ActionWindowAndItsReasonsByStep)
{
    std::unique_ptr<CDuel> duel = Start();
    ASSERT_TRUE(duel);
    CTurnStructure& turn = duel->GetTurnStructure();
    struct Case {
        TurnStep step;
        bool open;
        // UPKEEP is closed with no reason bit set, so a caller must use the return value and not
        // take 0 reasons to mean open.
        uint32_t reasons;
    };
    // Empty stack, nobody declaring.
    const Case cases[] = {
        {STEP_UNTAP, false, ACTION_NO_WINDOW_STEP},
        {STEP_UPKEEP, false, 0},
        {STEP_DRAW, false, ACTION_NO_WINDOW_STEP},
        {STEP_MAIN_1, true, 0},
        {STEP_BEGIN_COMBAT, true, 0},
        {STEP_COMBAT_DAMAGE, false, ACTION_NO_WINDOW_STEP},
        {STEP_END_OF_COMBAT, true, 0},
        {STEP_MAIN_2, true, 0},
        {STEP_END_OF_TURN, true, 0},
        {STEP_CLEANUP, false, ACTION_NO_WINDOW_STEP},
    };
    for (const Case& c : cases) {
        turn.EnterStep(c.step);
        // The second word is a guard: the function gets a pointer to the first and must write to
        // that one alone.
        uint32_t reasons[2] = {0, 0x1234};
        EXPECT_EQ(turn.IsActionWindowOpen(reasons), c.open) << CTurnStructure::GetStepName(c.step);
        EXPECT_EQ(reasons[0], c.reasons) << CTurnStructure::GetStepName(c.step);
        EXPECT_EQ(reasons[1], 0x1234u);
        EXPECT_EQ(turn.IsActionWindowOpen(nullptr), c.open);
    }
    // Existing bits are kept.
    turn.EnterStep(STEP_UNTAP);
    uint32_t word = 0x1;
    turn.IsActionWindowOpen(&word);
    // The reason for UNTAP is added with a bitwise or: 0x1 from the caller and 0x10 for the step
    // give 0x11.
    EXPECT_EQ(word, 0x11u);
}

TEST_F(TurnWindowTest, SorceryTimingOnlyInMainPhases)
{
    std::unique_ptr<CDuel> duel = Start();
    ASSERT_TRUE(duel);
    CTurnStructure& turn = duel->GetTurnStructure();
    turn.EnterStep(STEP_MAIN_2);
    uint32_t reasons = 0;
    // A successful check leaves the word untouched, so the same variable still holds 0 when the
    // failing check adds its bit.
    EXPECT_TRUE(turn.IsSorceryTiming(&reasons));
    EXPECT_EQ(reasons, 0u);
    turn.EnterStep(STEP_END_OF_TURN);
    EXPECT_FALSE(turn.IsSorceryTiming(&reasons));
    EXPECT_EQ(reasons, 4u);
}

TEST_F(TurnWindowTest, PassMarkHoldsUntilTheStepChanges)
{
    std::unique_ptr<CDuel> duel = Start();
    ASSERT_TRUE(duel);
    CTurnStructure& turn = duel->GetTurnStructure();
    turn.EnterStep(STEP_UPKEEP);
    EXPECT_FALSE(turn.IsPassHolding());
    turn.PassPriority();
    EXPECT_TRUE(turn.HasPassMark());
    EXPECT_TRUE(turn.IsPassHolding());
    turn.EnterStep(STEP_DRAW);
    // The mark outlives the step change although it no longer holds. HasReachedSkipTarget answers
    // false and removes the stale mark, so the order of these checks matters.
    EXPECT_TRUE(turn.HasPassMark());
    EXPECT_FALSE(turn.HasReachedSkipTarget());
    EXPECT_FALSE(turn.HasPassMark());
}

TEST_F(TurnWindowTest, PassesClearedByAStackPushSpareStickyComputerPasses)
{
    duel_test::FakeComputerOpponent computerOpponent;
    services.computer = &computerOpponent;
    std::unique_ptr<CDuel> duel = Build(duel_test::TwoPlayerConfig(PLAYER_KIND_LOCAL_HUMAN, PLAYER_KIND_COMPUTER));
    ASSERT_TRUE(duel);
    CTurnStructure& turn = duel->GetTurnStructure();
    CPlayer* human = duel->GetTeamAt(0)->GetFirstPlayer();
    CPlayer* computer = duel->GetTeamAt(1)->GetFirstPlayer();
    human->SetPassed(true);
    // The computer's pass is made sticky, while the pass the human had already given stays an
    // ordinary one.
    turn.PassInMainPhase(nullptr);
    EXPECT_TRUE(computer->HasPassed());
    EXPECT_TRUE(computer->HasStickyPass());
    EXPECT_FALSE(human->HasStickyPass());
    EXPECT_TRUE(turn.AllHumansPassed(nullptr));

    turn.ClearMainPhasePasses(duel->GetTeamAt(0));
    EXPECT_FALSE(human->HasPassed());
    // Clearing for team 0 spares the sticky pass of the computer on team 1; clearing for its own
    // team removes it as well.
    EXPECT_TRUE(computer->HasPassed());
    EXPECT_FALSE(turn.AllHumansPassed(nullptr));
    // With a team given, only that team's humans count. Team 1 has none, so the answer is true
    // even though the human on team 0 has not passed.
    EXPECT_TRUE(turn.AllHumansPassed(duel->GetTeamAt(1)));

    turn.ClearMainPhasePasses(duel->GetTeamAt(1));
    EXPECT_FALSE(computer->HasPassed());
}

TEST_F(TurnWindowTest, GameOverTimeoutCountsDownByFrameThenEndsTheDuel)
{
    UseTimers(R"(<ENTRY KEY="GAME_OVER_TIMEOUT" TYPE="FLOAT" VALUE="1.0"/>
)");
    std::unique_ptr<CDuel> duel = Start();
    ASSERT_TRUE(duel);
    CTurnStructure& turn = duel->GetTurnStructure();
    EXPECT_FALSE(turn.HasGameOverTimeoutElapsed()); // not over
    turn.SetGameOver(true);
    // Setting the game over does not start the countdown; until the timer is armed, the time-out
    // does not count as elapsed.
    EXPECT_FALSE(turn.HasGameOverTimeoutElapsed()); // not armed
    turn.ArmGameOverTimer();
    EXPECT_EQ(turn.GetGameOverTimer(), 1.0f);
    const int32_t step = turn.GetStep();
    // At 0.25 seconds a frame, three updates leave 0.25 of the second and the duel still running.
    // The fourth uses it up and stops the duel, with the timer then below zero.
    for (int32_t i = 0; i < 3; ++i) {
        duel->Update();
        EXPECT_TRUE(duel->IsRunning());
    }
    EXPECT_EQ(turn.GetStep(), step); // nothing but the time-out runs
    duel->Update();
    EXPECT_FALSE(duel->IsRunning());
    EXPECT_LT(turn.GetGameOverTimer(), 0.0f);

    turn.ClearGameOver();
    EXPECT_FALSE(turn.IsGameOver());
    EXPECT_EQ(turn.GetGameOverTimer(), 0.0f);
}

TEST_F(TurnWindowTest, GameOverTimeoutResetRequestAndMissingKey)
{
    std::unique_ptr<CDuel> duel = Start();
    ASSERT_TRUE(duel);
    CTurnStructure& turn = duel->GetTurnStructure();
    turn.SetGameOver(true);
    turn.ArmGameOverTimer();
    EXPECT_EQ(turn.GetGameOverTimer(), 0.0f);
    // Without the key the timer is armed with 0, so the time-out has elapsed at once, unlike a
    // timer that was never armed.
    EXPECT_TRUE(turn.HasGameOverTimeoutElapsed());

    UseTimers(R"(<ENTRY KEY="GAME_OVER_TIMEOUT" TYPE="FLOAT" VALUE="100.0"/>
)");
    turn.ArmGameOverTimer();
    EXPECT_FALSE(turn.HasGameOverTimeoutElapsed());
    // After the request the next check reports the time-out as elapsed, although no update has run
    // and the 100 seconds were just armed.
    turn.RequestGameOverTimerReset();
    EXPECT_TRUE(turn.HasGameOverTimeoutElapsed());
}

} // namespace
