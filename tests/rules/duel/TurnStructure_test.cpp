// The turn loop driven through the duel's update with a scripted frame clock: the steps of the
// first turns, extra turns and phases, skips during the consider pass, the next turn with one team
// left, cleanup discards and the attack declaration wait.
#include "rules/duel/TurnStructure.h"

#include "rules/cards/CardTypeSets.h"
#include "rules/duel/Combat.h"
#include "rules/duel/Stack.h"
#include "tests/rules/duel/DuelFixture.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace VOR;

// Records the real step and turn events; a hook runs on every consider event.
class RecordingEvents : public IDuelEvents {
public:
    // Turn number and step are copied from the turn structure at the moment of firing, because the
    // event carries neither and the duel has moved on by the time a test reads the list.
    struct Fired {
        int32_t kind;
        int32_t turn;
        int32_t step;
        CPlayer* player;
    };
    // Answers false whatever the hook did, so an effect seen in a test comes from the hook's own
    // calls on the turn structure, such as SkipStep. The hook is checked first because calling an
    // empty std::function throws.
    bool Consider(CDuel& duel, const DuelEvent& event) override
    {
        if (onConsider) onConsider(duel, event);
        return false;
    }
    void Fire(CDuel& duel, const DuelEvent& event) override
    {
        // Relies on the numeric order of the event kinds: those up to the turn event are kept and
        // higher ones are dropped. A kind inserted below it would start to show up in the recorded
        // list.
        if (event.kind > EVENT_BEGINNING_OF_PLAYERS_TURN) return;
        const CTurnStructure& turn = duel.GetTurnStructure();
        fired.push_back({event.kind, turn.GetTurnNumber(), turn.GetStep(), event.player});
    }
    // The steps entered (BEGINNING_OF_STEP) in a turn.
    std::vector<int32_t> StepsOfTurn(int32_t turn) const
    {
        std::vector<int32_t> steps;
        for (const Fired& f : fired) {
            // The untap of turn 0 never appears here, since the start of the game enters it
            // without an event. A step skipped in its consider pass is missing too, because its
            // real event does not fire.
            if (f.kind == EVENT_BEGINNING_OF_STEP && f.turn == turn) steps.push_back(f.step);
        }
        return steps;
    }
    // Empty by default. A test may replace it in the middle of a duel, and the lambdas capture
    // test locals by reference, so those locals must live as long as frames are still being run.
    std::function<void(CDuel&, const DuelEvent&)> onConsider;
    std::vector<Fired> fired;
};

// Drives a duel frame by frame at 60 frames a second, using a configuration without window
// lengths, so timed windows run out at once and a whole turn takes few frames.
class TurnStructureTest : public duel_test::DuelFixture {
protected:
    void SetUp() override
    {
        // The base fixture comes first, since the lines after it change the shell and the services
        // it provides. Start builds the duel later, so the recorder is already in place by then.
        DuelFixture::SetUp();
        fast = duel_test::FastGeneralConfig();
        shell.SetGeneralConfig(fast.get());
        shell.SetFrameSeconds(1.0f / 60.0f);
        services.events = &events;
    }

    // Gives null when the duel could not be built, which is why each test asserts on the result
    // before using it. A duel returned from here is started and marked as running, still in the
    // untap step of turn 0.
    std::unique_ptr<CDuel> Start(const CDuelConfig& setup)
    {
        std::unique_ptr<CDuel> duel = Build(setup);
        if (!duel) return nullptr;
        duel->StartGame(false, true, 1);
        duel->SetRunning(true);
        return duel;
    }

    // One frame: the active players pass in a main phase (as a player that always passes does),
    // then the duel updates.
    void Frame(CDuel& duel, bool pass = true)
    {
        CTurnStructure& turn = duel.GetTurnStructure();
        // The passes are set before the update so that the same update can act on them. With pass
        // false the test decides who passes, and a main phase stays open for as long as nobody on
        // the active team does.
        if (pass && (turn.GetStep() == STEP_MAIN_1 || turn.GetStep() == STEP_MAIN_2)) {
            for (CPlayer* player : turn.GetActiveTeam()->GetPlayers()) player->SetPassed(true);
        }
        duel.Update();
    }

    // Frames until the turn number reaches the target (bounded).
    bool RunUntilTurn(CDuel& duel, int32_t turn, int32_t maxFrames = 2000)
    {
        // The turn is checked before each frame, so a target already reached costs no frame at
        // all. The bound turns a stuck duel into a failed assertion instead of an endless loop;
        // the result of the very last frame is not looked at.
        for (int32_t i = 0; i < maxFrames; ++i) {
            if (duel.GetTurnStructure().GetTurnNumber() >= turn) return true;
            Frame(duel);
        }
        return false;
    }

    // Compares the step only, not the turn: it returns at once if the duel is already in that
    // step. It looks between frames, so a step entered and left within one update is missed, as
    // DECLARE_ATTACKERS is when nobody can attack.
    bool RunUntilStep(CDuel& duel, int32_t step, int32_t maxFrames = 2000)
    {
        for (int32_t i = 0; i < maxFrames; ++i) {
            if (duel.GetTurnStructure().GetStep() == step) return true;
            Frame(duel);
        }
        return false;
    }

    std::unique_ptr<QV::CConfigFile> fast;
    RecordingEvents events;
};

// UNTAP is absent because the game starts in it without an event, and DRAW because the starting
// team of a two-player duel does not draw. With no attackers, DECLARE_ATTACKERS leads directly to
// MAIN_2, so the blocking, damage and end of combat steps are absent as well.
const std::vector<int32_t> FIRST_TURN_TWO_PLAYERS = {STEP_UPKEEP, STEP_MAIN_1, STEP_BEGIN_COMBAT,
                                                     STEP_DECLARE_ATTACKERS, STEP_MAIN_2, STEP_END_OF_TURN,
                                                     STEP_CLEANUP};
// A turn reached through the normal turn change does announce UNTAP, and DRAW is entered, which
// makes nine steps against seven in the first turn.
const std::vector<int32_t> FULL_TURN_WITHOUT_COMBAT = {STEP_UNTAP, STEP_UPKEEP, STEP_DRAW,
                                                       STEP_MAIN_1, STEP_BEGIN_COMBAT, STEP_DECLARE_ATTACKERS,
                                                       STEP_MAIN_2, STEP_END_OF_TURN, STEP_CLEANUP};

TEST_F(TurnStructureTest, ResetPutsTheDuelInUntapOfTheStartingTeamWithoutEvents)
{
    std::unique_ptr<CDuel> duel = Start(duel_test::TwoPlayerConfig());
    ASSERT_TRUE(duel);
    const CTurnStructure& turn = duel->GetTurnStructure();
    // Turns are numbered from 0, so StepsOfTurn(0) is the starting team's first turn and
    // RunUntilTurn(duel, 1) stops when the second team's turn begins.
    EXPECT_EQ(turn.GetTurnNumber(), 0);
    EXPECT_EQ(turn.GetStep(), STEP_UNTAP);
    EXPECT_EQ(turn.GetPhase(), PHASE_BEGINNING);
    EXPECT_EQ(turn.GetActiveTeam(), duel->GetTeamAt(0));
    EXPECT_TRUE(events.fired.empty());
    // Missing window keys give 0 seconds.
    EXPECT_EQ(turn.GetInterruptWindowDuration(), 0.0f);
    EXPECT_EQ(turn.GetCombatDamageDuration(), 0.0f);
    EXPECT_EQ(turn.GetDrawDuration(), 0.0f);
}

TEST_F(TurnStructureTest, FirstTurnSkipsTheDrawAndTheOtherTeamDraws)
{
    std::unique_ptr<CDuel> duel = Start(duel_test::TwoPlayerConfig());
    ASSERT_TRUE(duel);
    CPlayer* first = duel->GetTeamAt(0)->GetFirstPlayer();
    CPlayer* second = duel->GetTeamAt(1)->GetFirstPlayer();
    // Both hands are pinned at seven first, so the later counts of 7 and 8 show exactly one
    // missing and one made draw.
    ASSERT_EQ(first->GetHandCount(), 7);
    ASSERT_EQ(second->GetHandCount(), 7);

    ASSERT_TRUE(RunUntilTurn(*duel, 1));
    EXPECT_EQ(events.StepsOfTurn(0), FIRST_TURN_TWO_PLAYERS);
    EXPECT_EQ(first->GetHandCount(), 7);
    EXPECT_EQ(duel->GetTurnStructure().GetActiveTeam(), duel->GetTeamAt(1));

    // Turn 1 has only just begun here, with its draw still to come. Stopping at MAIN_1 catches the
    // hand after the draw and before the cleanup discard takes it back to seven.
    ASSERT_TRUE(RunUntilStep(*duel, STEP_MAIN_1));
    EXPECT_EQ(second->GetHandCount(), 8);

    ASSERT_TRUE(RunUntilTurn(*duel, 2));
    EXPECT_EQ(events.StepsOfTurn(1), FULL_TURN_WITHOUT_COMBAT);
    // Eight cards at cleanup: the newest goes to the graveyard.
    EXPECT_EQ(second->GetHandCount(), 7);
    EXPECT_EQ(second->GetGraveyardCount(), 1);
    EXPECT_EQ(duel->GetTurnStructure().GetActiveTeam(), duel->GetTeamAt(0));

    // The turn events fire once per turn, after the untap step, for the new active team.
    int32_t turnEvents = 0;
    for (const RecordingEvents::Fired& f : events.fired) {
        if (f.kind == EVENT_BEGINNING_OF_PLAYERS_TURN && f.turn == 1) {
            ++turnEvents;
            EXPECT_EQ(f.player, second);
            EXPECT_EQ(f.step, STEP_UNTAP);
        }
    }
    EXPECT_EQ(turnEvents, 1);
}

// Moves the maximum hand size of a player holding eight cards through the bonus characteristic,
// then lets a real cleanup apply one of the values.
TEST_F(TurnStructureTest, HandSizeBonusesDecideTheCleanupDiscard)
{
    std::unique_ptr<CDuel> duel = Start(duel_test::TwoPlayerConfig());
    ASSERT_TRUE(duel);
    CPlayer* second = duel->GetTeamAt(1)->GetFirstPlayer();
    ASSERT_TRUE(RunUntilTurn(*duel, 1));
    ASSERT_TRUE(RunUntilStep(*duel, STEP_MAIN_1));
    ASSERT_EQ(second->GetHandCount(), 8);

    // The count the card row asks and the cleanup discard read the maximum the same way: 0 is no
    // maximum, and a maximum pushed below zero allows no card at all.
    struct Case {
        // The maximum is 7 plus the bonus. With eight cards, -1 gives a maximum of 6 and 2 over,
        // while 2 gives 9 and -1 over. -7 gives exactly 0, which means unlimited, so 0 over; -8
        // gives -1, which allows nothing, so all 8 are over, and -30 ends the same way.
        int32_t bonus;
        int32_t over;
        // Turns true only from two cards over: one card over, as with bonus 0, is still false.
        bool moreThanOne;
    } cases[] = {{0, 1, false}, {-1, 2, true}, {2, -1, false}, {-7, 0, false}, {-8, 8, true}, {-30, 8, true}};
    for (const Case& c : cases) {
        // SetInt replaces the bonus rather than adding to it, so the cases do not build on each
        // other.
        second->GetCharacteristics().SetInt(PLAYER_HAND_SIZE_BONUS, c.bonus);
        EXPECT_EQ(second->CountCardsOverMaximum(), c.over) << c.bonus;
        EXPECT_EQ(second->HasMoreThanOneCardOverMaximum(), c.moreThanOne) << c.bonus;
    }

    // The loop leaves -30 behind, so the value for the cleanup is set again. At -8 the maximum is
    // -1 and the whole hand of eight goes to the graveyard.
    second->GetCharacteristics().SetInt(PLAYER_HAND_SIZE_BONUS, -8);
    ASSERT_TRUE(RunUntilTurn(*duel, 2));
    EXPECT_EQ(second->GetHandCount(), 0);
    EXPECT_EQ(second->GetGraveyardCount(), 8);
}

// The skipped first draw belongs to the two-player duel; with three teams the starting player
// draws in turn 0 and therefore has a card to discard at cleanup.
TEST_F(TurnStructureTest, ThreePlayersDrawOnTheFirstTurn)
{
    std::unique_ptr<CDuel> duel = Start(duel_test::ThreeTeamConfig());
    ASSERT_TRUE(duel);
    ASSERT_TRUE(RunUntilTurn(*duel, 1));
    const std::vector<int32_t> steps = events.StepsOfTurn(0);
    // Stops the test before the two index reads below if the list came out too short.
    ASSERT_GE(steps.size(), 2u);
    EXPECT_EQ(steps[0], STEP_UPKEEP);
    EXPECT_EQ(steps[1], STEP_DRAW);
    EXPECT_EQ(duel->GetTeamAt(0)->GetFirstPlayer()->GetHandCount(), 7); // drew 8, discarded 1
    EXPECT_EQ(duel->GetTeamAt(0)->GetFirstPlayer()->GetGraveyardCount(), 1);
}

TEST_F(TurnStructureTest, MainPhaseWaitsForEveryActivePlayerToPass)
{
    std::unique_ptr<CDuel> duel = Start(duel_test::TwoPlayerConfig());
    ASSERT_TRUE(duel);
    CTurnStructure& turn = duel->GetTurnStructure();
    ASSERT_TRUE(RunUntilStep(*duel, STEP_MAIN_1));
    // Fifty updates with no pass at all: an open main phase has no timer that could end it, and
    // its window progress stays at 0.
    for (int32_t i = 0; i < 50; ++i) Frame(*duel, false);
    EXPECT_EQ(turn.GetStep(), STEP_MAIN_1);
    EXPECT_TRUE(turn.IsMainPhaseOpen());
    EXPECT_EQ(turn.GetInterruptWindowProgress(), 0.0f);

    // The other team's pass does not end the active team's main phase.
    duel->GetTeamAt(1)->GetFirstPlayer()->SetPassed(true);
    Frame(*duel, false);
    EXPECT_EQ(turn.GetStep(), STEP_MAIN_1);

    duel->GetTeamAt(0)->GetFirstPlayer()->SetPassed(true);
    // The pass is already set when this frame begins, so this one update is enough to leave
    // MAIN_1.
    Frame(*duel, false);
    EXPECT_NE(turn.GetStep(), STEP_MAIN_1);
}

// An accepted action opens a window and thereby takes the right to act away from the player who
// acted; a refused one must leave the window closed.
TEST_F(TurnStructureTest, NotePlayerActionOpensAnEmptyWindowOnlyForTheActiveTeam)
{
    std::unique_ptr<CDuel> duel = Start(duel_test::TwoPlayerConfig());
    ASSERT_TRUE(duel);
    CTurnStructure& turn = duel->GetTurnStructure();
    ASSERT_TRUE(RunUntilStep(*duel, STEP_MAIN_1));
    CPlayer* active = duel->GetTeamAt(0)->GetFirstPlayer();
    CPlayer* other = duel->GetTeamAt(1)->GetFirstPlayer();
    EXPECT_TRUE(turn.MayPlayerAct(active));
    EXPECT_FALSE(turn.MayPlayerAct(other));
    // The refused call comes first on purpose: the window check after it would prove nothing once
    // the active player had opened one.
    EXPECT_FALSE(turn.NotePlayerAction(other));
    EXPECT_FALSE(turn.IsWindowOpen());
    EXPECT_TRUE(turn.NotePlayerAction(active));
    EXPECT_TRUE(turn.IsWindowOpen());
    // The configured length is 0, so the window opens with an empty timer and reports full
    // progress, yet it counts as open because no update has run since.
    EXPECT_EQ(turn.GetWindowTimer(), 0.0f);
    EXPECT_EQ(turn.GetInterruptWindowProgress(), 1.0f);
    EXPECT_FALSE(turn.MayPlayerAct(active));
}

TEST_F(TurnStructureTest, SkipStepDuringTheConsiderPassOfDrawEntersMainOne)
{
    std::unique_ptr<CDuel> duel = Start(duel_test::TwoPlayerConfig());
    ASSERT_TRUE(duel);
    int32_t skips = 0;
    events.onConsider = [&](CDuel& d, const DuelEvent& event) {
        CTurnStructure& turn = d.GetTurnStructure();
        // The step has already changed when its consider event arrives, so GetStep names the step
        // being entered, not the one being left.
        if (event.kind == EVENT_BEGINNING_OF_STEP && turn.GetStep() == STEP_DRAW) {
            turn.SkipStep();
            ++skips;
        }
    };
    CPlayer* second = duel->GetTeamAt(1)->GetFirstPlayer();
    ASSERT_TRUE(RunUntilTurn(*duel, 1));
    ASSERT_TRUE(RunUntilStep(*duel, STEP_MAIN_1));
    // One skip in two turns: turn 0 of a two-player duel never enters DRAW, and turn 1 considers
    // it a single time.
    EXPECT_EQ(skips, 1);
    const std::vector<int32_t> steps = events.StepsOfTurn(1);
    // DRAW is missing because skipping in the consider pass keeps its real event from firing;
    // MAIN_1 follows UPKEEP directly.
    EXPECT_EQ(steps, (std::vector<int32_t>{STEP_UNTAP, STEP_UPKEEP, STEP_MAIN_1}));
    EXPECT_EQ(second->GetHandCount(), 7); // the draw step never happened
}

TEST_F(TurnStructureTest, SkipsOutsideStepEntryAndInTheEndPhaseChangeNothing)
{
    std::unique_ptr<CDuel> duel = Start(duel_test::TwoPlayerConfig());
    ASSERT_TRUE(duel);
    CTurnStructure& turn = duel->GetTurnStructure();
    // No step is being entered at this point, so both calls are ignored and nothing is saved up
    // for a later entry.
    turn.SkipStep();
    turn.SkipPhase();
    EXPECT_EQ(turn.GetStep(), STEP_UNTAP);

    bool skipped = false;
    events.onConsider = [&](CDuel& d, const DuelEvent& event) {
        CTurnStructure& t = d.GetTurnStructure();
        if (event.kind == EVENT_BEGINNING_OF_STEP && t.GetStep() == STEP_CLEANUP) {
            t.SkipStep();
            t.SkipPhase();
            // Shows that the hook was reached. Without it the test would also pass if the consider
            // event never came and no skip had been tried.
            skipped = true;
        }
    };
    turn.EnterStep(STEP_CLEANUP);
    EXPECT_TRUE(skipped);
    EXPECT_EQ(turn.GetStep(), STEP_CLEANUP);
    EXPECT_EQ(turn.GetPhase(), PHASE_END);

    // SkipPhase during the beginning phase goes to MAIN_1.
    events.onConsider = [&](CDuel& d, const DuelEvent& event) {
        CTurnStructure& t = d.GetTurnStructure();
        // From UPKEEP a phase skip jumps over the rest of the beginning phase, DRAW included,
        // where a step skip would only drop UPKEEP.
        if (event.kind == EVENT_BEGINNING_OF_STEP && t.GetStep() == STEP_UPKEEP) t.SkipPhase();
    };
    // EnterStep takes any step regardless of order, which lets the test go from CLEANUP back to
    // UPKEEP without a new turn.
    turn.EnterStep(STEP_UPKEEP);
    EXPECT_EQ(turn.GetStep(), STEP_MAIN_1);
    EXPECT_EQ(turn.GetPhase(), PHASE_MAIN_1);
}

TEST_F(TurnStructureTest, ExtraTurnsAreTakenLastQueuedFirstThenOrderResumes)
{
    std::unique_ptr<CDuel> duel = Start(duel_test::ThreeTeamConfig());
    ASSERT_TRUE(duel);
    CTurnStructure& turn = duel->GetTurnStructure();
    CTeam* a = duel->GetTeamAt(0);
    CTeam* b = duel->GetTeamAt(1);
    CTeam* c = duel->GetTeamAt(2);
    // An id of 0 asks for the next free number, so the first two calls get 1 and 2, while a
    // nonzero id such as 7 is kept as given. The returned id is what GetCurrentExtraTurnId reports
    // once that turn is taken.
    EXPECT_EQ(turn.AddExtraTurn(b, 0), 1);
    EXPECT_EQ(turn.AddExtraTurn(c, 0), 2);
    EXPECT_EQ(turn.AddExtraTurn(c, 7), 7);
    CTeam* popped = nullptr;
    int32_t id = -1;
    // Takes the entry queued last, so 7 comes off and ids 1 and 2 stay for the loop below. The
    // starting values null and -1 match neither expected result.
    turn.PopExtraTurn(popped, id);
    EXPECT_EQ(popped, c);
    EXPECT_EQ(id, 7);

    struct Expected {
        CTeam* team;
        int32_t extraId;
    };
    // Team a is active at the start. The queue is emptied from its end, c with 2 and then b with
    // 1; after that the order goes on from a, not from the last extra turn, giving b, c, a. An id
    // of 0 marks an ordinary turn.
    const Expected order[] = {{c, 2}, {b, 1}, {b, 0}, {c, 0}, {a, 0}};
    int32_t number = 0;
    for (const Expected& expected : order) {
        ASSERT_TRUE(turn.NextTurn());
        ++number;
        EXPECT_EQ(turn.GetActiveTeam(), expected.team) << "turn " << number;
        EXPECT_EQ(turn.GetCurrentExtraTurnId(), expected.extraId) << "turn " << number;
        EXPECT_EQ(turn.GetTurnNumber(), number);
        EXPECT_EQ(turn.GetStep(), STEP_UNTAP);
        EXPECT_EQ(turn.GetTeamLastTurnNumber(expected.team), number);
    }
    // The team to resume from is remembered only while extra turns are being taken; it is null
    // again once the normal order is back.
    EXPECT_EQ(turn.GetExtraTurnReturnTeam(), nullptr);
}

// Eliminated teams are passed over, and the search for the next team may come back to the team
// that is already active instead of failing. The turn number still rises by one each time.
TEST_F(TurnStructureTest, WithOneTeamLeftItTakesConsecutiveTurns)
{
    std::unique_ptr<CDuel> duel = Start(duel_test::ThreeTeamConfig());
    ASSERT_TRUE(duel);
    CTurnStructure& turn = duel->GetTurnStructure();
    duel->GetTeamAt(1)->Eliminate();
    duel->GetTeamAt(2)->Eliminate();
    for (int32_t i = 1; i <= 3; ++i) {
        ASSERT_TRUE(turn.NextTurn());
        EXPECT_EQ(turn.GetActiveTeam(), duel->GetTeamAt(0));
        EXPECT_EQ(turn.GetTurnNumber(), i);
    }
}

TEST_F(TurnStructureTest, ReversedOrderPassesToThePreviousTeam)
{
    std::unique_ptr<CDuel> duel = Start(duel_test::ThreeTeamConfig());
    ASSERT_TRUE(duel);
    CTurnStructure& turn = duel->GetTurnStructure();
    // Returns the new state, true meaning reversed. Going backwards from team 0 wraps round to
    // team 2; after the second toggle, going forwards from team 2 wraps round to team 0.
    EXPECT_TRUE(turn.ToggleTurnOrder());
    ASSERT_TRUE(turn.NextTurn());
    EXPECT_EQ(turn.GetActiveTeam(), duel->GetTeamAt(2));
    EXPECT_FALSE(turn.ToggleTurnOrder());
    ASSERT_TRUE(turn.NextTurn());
    EXPECT_EQ(turn.GetActiveTeam(), duel->GetTeamAt(0));
}

TEST_F(TurnStructureTest, ExtraPhasesAreInsertedAtPhaseBoundaries)
{
    struct Case {
        const char* name;
        int32_t addedIn;
        // A phase number, or PHASE_END_TURN, which drops what is left of the turn: END_OF_TURN and
        // CLEANUP are not entered either, hence the empty list in that case.
        int32_t phase;
        std::vector<int32_t> stepsAfter; // steps entered from the one the phase was added in
    };
    const Case cases[] = {
        {"main 2 again", STEP_MAIN_2, PHASE_MAIN_2, {STEP_MAIN_2, STEP_END_OF_TURN, STEP_CLEANUP}},
        // Without attackers the duel leaves combat straight for MAIN_2; the queued combat
        // follows it.
        {"combat after main 1", STEP_MAIN_1, PHASE_COMBAT, {STEP_BEGIN_COMBAT, STEP_DECLARE_ATTACKERS, STEP_MAIN_2, STEP_BEGIN_COMBAT, STEP_DECLARE_ATTACKERS, STEP_MAIN_2, STEP_END_OF_TURN, STEP_CLEANUP}},
        {"end the turn", STEP_MAIN_1, PHASE_END_TURN, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts a new duel with the same recorder, and its turns count from 0 again.
        // Without clearing, the steps of the previous case would mix into turn 0.
        events.fired.clear();
        std::unique_ptr<CDuel> duel = Start(duel_test::TwoPlayerConfig());
        ASSERT_TRUE(duel);
        CTurnStructure& turn = duel->GetTurnStructure();
        ASSERT_TRUE(RunUntilStep(*duel, c.addedIn));
        // Taken after the step was entered, so that step itself is not part of the comparison. For
        // the MAIN_2 case five steps are already recorded, and the MAIN_2 that leads the expected
        // list is the extra one.
        const size_t mark = events.StepsOfTurn(0).size();
        turn.AddExtraPhase(c.phase);
        // The single call leaves two entries in the list, in each of the three cases.
        EXPECT_EQ(turn.GetExtraPhases().size(), 2u);
        ASSERT_TRUE(RunUntilTurn(*duel, 1));
        const std::vector<int32_t> all = events.StepsOfTurn(0);
        const std::vector<int32_t> after(all.begin() + static_cast<std::ptrdiff_t>(mark), all.end());
        EXPECT_EQ(after, c.stepsAfter);
    }
}

TEST_F(TurnStructureTest, StepAndTurnChangesAreRecorded)
{
    std::unique_ptr<CDuel> duel = Start(duel_test::TwoPlayerConfig());
    ASSERT_TRUE(duel);
    CUndoBuffer& undo = duel->GetUndoBuffer();
    ASSERT_TRUE(RunUntilTurn(*duel, 1));
    // The search gives the latest turn record, the change from turn 0 to turn 1. Offset 20 holds
    // the team whose turn ended and offset 24 the team that is now active.
    const CUndoRecord* turnBegin = undo.FindLastRecord(UNDO_TURN_BEGIN, UNDO_NONE, -1);
    ASSERT_NE(turnBegin, nullptr);
    EXPECT_EQ(turnBegin->Int(16), 0);
    EXPECT_EQ(turnBegin->TeamAt(20), duel->GetTeamAt(0));
    EXPECT_EQ(turnBegin->TeamAt(24), duel->GetTeamAt(1));
    // The new turn enters UNTAP from the previous turn's CLEANUP.
    const CUndoRecord* step = undo.RecordAt(turnBegin->index + 1);
    ASSERT_NE(step, nullptr);
    // The step record must directly follow the turn record; offset 16 is the step left and offset
    // 20 the step entered.
    EXPECT_EQ(step->kind, UNDO_STEP_CHANGE);
    EXPECT_EQ(step->Int(16), STEP_CLEANUP);
    EXPECT_EQ(step->Int(20), STEP_UNTAP);
    // Phase records are kept only for MAIN_1, combat and MAIN_2.
    int32_t phases = 0;
    // Stops at the turn record, so only phases begun before the second turn are counted: MAIN_1,
    // combat and MAIN_2, once each. The beginning and end phases leave no such record.
    for (int32_t i = 0; i < turnBegin->index; ++i) {
        const CUndoRecord* record = undo.RecordAt(i);
        if (record->kind != UNDO_PHASE_BEGIN) continue;
        ++phases;
        EXPECT_GE(record->Int(20), PHASE_MAIN_1);
        EXPECT_LE(record->Int(20), PHASE_MAIN_2);
    }
    EXPECT_EQ(phases, 3);

    // While replaying nothing fires and nothing is recorded.
    const int32_t records = undo.GetRecordCount();
    const size_t fired = events.fired.size();
    // The step still changes during a replay; just the events and the records are held back. The
    // flag is switched off again before the checks so the duel is left in its normal state.
    undo.SetReplaying(true);
    duel->GetTurnStructure().EnterStep(STEP_UPKEEP);
    undo.SetReplaying(false);
    EXPECT_EQ(undo.GetRecordCount(), records);
    EXPECT_EQ(events.fired.size(), fired);
    EXPECT_EQ(duel->GetTurnStructure().GetStep(), STEP_UPKEEP);
}

// A new turn empties the activation tallies of the objects in play, in the graveyards, the hands
// and on the stack, one record per ability, and taking the turn back restores them; a library
// keeps its objects' tallies.
TEST_F(TurnStructureTest, ABeginningTurnClearsTheActivationTallies)
{
    std::unique_ptr<CDuel> duel = Start(duel_test::TwoPlayerConfig());
    ASSERT_TRUE(duel);
    CPlayer* ash = duel->GetTeamAt(0)->GetPlayers().front();
    ASSERT_FALSE(ash->GetHand().empty());
    ASSERT_FALSE(ash->GetLibrary().empty());
    CObject* inHand = ash->GetHand().front();
    CObject* inLibrary = ash->GetLibrary().front();
    // Two different ability numbers with different counts, 5 twice and 9 once, so that a mixed-up
    // number or count would show in the records.
    for (CObject* object : {inHand, inLibrary}) {
        object->NoteActivation(5);
        object->NoteActivation(5);
        object->NoteActivation(9);
    }
    CUndoBuffer& undo = duel->GetUndoBuffer();
    // Taken after the activations were noted, so the scan below covers just what the turn itself
    // wrote.
    const int32_t before = undo.GetRecordCount();
    // The starting team draws nothing in turn 0 and discards nothing with seven cards, so both
    // objects are still in their zones when turn 1 begins and clears the tallies.
    ASSERT_TRUE(RunUntilTurn(*duel, 1));
    EXPECT_TRUE(inHand->GetActivationTally().empty());
    EXPECT_EQ(inLibrary->CountActivations(5), 2);
    EXPECT_EQ(inLibrary->CountActivations(9), 1);

    std::vector<const CUndoRecord*> cleared;
    for (int32_t i = before; i < undo.GetRecordCount(); ++i) {
        const CUndoRecord* record = undo.RecordAt(i);
        if (record->kind == UNDO_ACTIVATION_TALLY_CLEARED) cleared.push_back(record);
    }
    // Two records for the one card in hand, one per ability: offset 12 is the object, 16 the
    // ability number and 20 the count that was cleared. The library card adds none.
    ASSERT_EQ(cleared.size(), 2u);
    EXPECT_EQ(cleared[0]->ObjectAt(12), inHand);
    EXPECT_EQ(cleared[0]->Int(16), 5);
    EXPECT_EQ(cleared[0]->Int(20), 2);
    EXPECT_EQ(cleared[1]->Int(16), 9);
    EXPECT_EQ(cleared[1]->Int(20), 1);

    // Going back to the first of the two records also undoes the second, which was written later,
    // so both counts return.
    ASSERT_TRUE(duel->UndoToPosition(cleared[0]->index, false));
    EXPECT_EQ(inHand->CountActivations(5), 2);
    EXPECT_EQ(inHand->CountActivations(9), 1);
}

TEST_F(TurnStructureTest, AttackDeclarationWaitsForTheDeclaringPlayer)
{
    std::unique_ptr<CDuel> duel = Start(duel_test::TwoPlayerConfig());
    ASSERT_TRUE(duel);
    CTurnStructure& turn = duel->GetTurnStructure();
    CPlayer* active = duel->GetTeamAt(0)->GetFirstPlayer();
    CObject* creature = nullptr;
    // The hand is searched before the library and the first creature found is kept, so the test
    // does not depend on the opening hand holding one.
    for (const ObjectVector* zone : {&active->GetHand(), &active->GetLibrary()}) {
        for (CObject* card : *zone) {
            if (!creature && card->HasCardType(CARD_TYPE_CREATURE)) creature = card;
        }
    }
    ASSERT_NE(creature, nullptr);
    creature->PutOntoBattlefield(active);
    PerformQueuedZoneMoves(*duel); // moves onto the battlefield go through the state-based queue
    ASSERT_EQ(creature->GetZone(), ZONE_BATTLEFIELD);
    // A creature that is summoning sick cannot attack. With no possible attacker,
    // DECLARE_ATTACKERS would move on to MAIN_2 during its own entry and there would be no
    // declaration to wait for.
    creature->SetSummoningSick(false);

    ASSERT_TRUE(RunUntilStep(*duel, STEP_DECLARE_ATTACKERS));
    EXPECT_EQ(duel->GetCombat().GetState(), COMBAT_STATE_DECLARING_ATTACKERS);
    EXPECT_EQ(active->GetDeclarationMode(), COMBAT_STATE_DECLARING_ATTACKERS);
    uint32_t reasons = 0;
    EXPECT_FALSE(turn.IsActionWindowOpen(&reasons));
    EXPECT_EQ(reasons, ACTION_DECLARING);
    // Frame passes only in main phases, so nothing here ends the declaration, and twenty updates
    // must leave the step as it is.
    for (int32_t i = 0; i < 20; ++i) Frame(*duel);
    EXPECT_EQ(turn.GetStep(), STEP_DECLARE_ATTACKERS);

    // Declaring nothing: no attackers, straight to MAIN_2.
    turn.FinishDeclaringAttackers(nullptr, false);
    // Passing is switched off so that this frame cannot end MAIN_2 if the duel is already there.
    Frame(*duel, false);
    EXPECT_EQ(turn.GetStep(), STEP_MAIN_2);
    EXPECT_EQ(duel->GetCombat().GetState(), COMBAT_STATE_NONE);
}

// Keeps the named sounds the turn structure asks for.
class NamedSoundShell : public CHeadlessShell {
public:
    // Stores a copy of the name, so the list does not depend on how long the caller's text lives.
    void PlayNamedSound(const char* event, float) override { sounds.emplace_back(event); }
    std::vector<std::string> sounds;
};

TEST_F(TurnStructureTest, LeavingCombatWithoutAttackersAnnouncesMainTwoOnce)
{
    NamedSoundShell sounding;
    // This shell replaces the one prepared in SetUp, so it needs the same configuration and frame
    // time, and it has to be in the services before Start builds the duel.
    sounding.SetGeneralConfig(fast.get());
    sounding.SetFrameSeconds(1.0f / 60.0f);
    services.shell = &sounding;
    std::unique_ptr<CDuel> duel = Start(duel_test::TwoPlayerConfig());
    ASSERT_TRUE(duel);
    ASSERT_TRUE(RunUntilStep(*duel, STEP_MAIN_1));
    // Drops the sounds made up to MAIN_1, leaving those between the two main phases.
    sounding.sounds.clear();
    ASSERT_TRUE(RunUntilStep(*duel, STEP_MAIN_2));
    std::vector<std::string> phases;
    for (const std::string& sound : sounding.sounds) {
        // The countdown sound belongs to the timer and not to a change of phase, so it is left out
        // of the comparison.
        if (sound != "TIMER_COUNTDOWN") phases.push_back(sound);
    }
    // The entry into MAIN_2 made while DECLARE_ATTACKERS is being entered announces itself.
    EXPECT_EQ(phases, (std::vector<std::string>{"ENTER_COMBAT_PHASE", "PHASE_CHANGE"}));
}

TEST_F(TurnStructureTest, NamesByNumber)
{
    EXPECT_STREQ(CTurnStructure::GetStepName(STEP_DECLARE_BLOCKERS), "DECLARE_BLOCKERS");
    EXPECT_STREQ(CTurnStructure::GetStepNameWide(STEP_CLEANUP), L"CLEANUP");
    EXPECT_STREQ(CTurnStructure::GetPhaseName(PHASE_COMBAT), "PHASE_COMBAT");
    EXPECT_STREQ(CTurnStructure::GetPhaseNameWide(PHASE_END), L"PHASE_END");
    EXPECT_STREQ(CTurnStructure::GetCombatStateName(COMBAT_STATE_ORDERING_BLOCKERS), "COMBAT_STATE_ORDERING_BLOCKERS");
    // The counts and -1 lie just outside the valid numbers; the lookups answer null there instead
    // of reading past their tables.
    EXPECT_EQ(CTurnStructure::GetStepName(STEP_COUNT), nullptr);
    EXPECT_EQ(CTurnStructure::GetPhaseName(-1), nullptr);
    EXPECT_EQ(CTurnStructure::GetCombatStateName(COMBAT_STATE_COUNT), nullptr);
    // Indexed by phase: the beginning phase covers steps 0 to 2, MAIN_1 is step 3, combat 4 to 8,
    // MAIN_2 step 9, and the end phase starts at 10. The loop checks the mapping in both
    // directions for these first steps.
    const int32_t firstSteps[] = {0, 3, 4, 9, 10};
    for (int32_t phase = 0; phase < PHASE_COUNT; ++phase) {
        EXPECT_EQ(CTurnStructure::FirstStepOfPhase(phase), firstSteps[phase]);
        EXPECT_EQ(CTurnStructure::PhaseOfStep(static_cast<TurnStep>(firstSteps[phase])), phase);
    }
}

} // namespace
