// The duel's frame and idle pass: what runs while the duel is held, the busy reasons, the
// presentation pauses, and the hand-over of the computer opponent's decisions.
#include "tests/rules/duel/DuelFixture.h"

#include "rules/duel/Query.h"
#include "rules/duel/QueryPool.h"
#include "rules/duel/TurnStructure.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace VOR;
using duel_test::DuelFixture;
using duel_test::TwoPlayerConfig;

namespace {

// The answers are plain fields read at each call, so a test can start or end a hold, or switch the
// flow type, between two frames of the same duel.
class HoldingShell : public CHeadlessShell {
public:
    bool IsHoldingDuel() const override { return holding; }
    int32_t GameFlowType() const override { return flowType; }
    bool holding = false;
    int32_t flowType = 0;
};

// Names are kept in the order they were played, so a test can compare positions as well as counts.
// Stops are only counted, so their place among the sounds is not known.
class SoundingShell : public HoldingShell {
public:
    void PlayNamedSound(const char* event, float) override { sounds.emplace_back(event); }
    void StopGameSounds() override { ++stops; }
    std::vector<std::string> sounds;
    int32_t stops = 0;
};

// Keeps the arguments of each presentation call, so a test can tell a plain pause (no toss, flag
// false) from a coin toss (start, end, and an effect with flag true).
class PausePresentation : public CHeadlessPresentation {
public:
    void StartCoinToss(int32_t result) override { tosses.push_back(result); }
    void EndCoinToss() override { ++ended; }
    void TriggerDuelEffect(bool coinToss, int32_t result) override { effects.push_back({coinToss, result}); }
    void ShowAIHint(const CAIDecision& decision) override { hints.push_back(decision.kind); }
    std::vector<int32_t> tosses;
    int32_t ended = 0;
    std::vector<std::pair<bool, int32_t>> effects;
    std::vector<int32_t> hints;
};

// A computer opponent that thinks for as long as the test says.
class ThinkingOpponent : public duel_test::FakeComputerOpponent {
public:
    // Think time comes from the field and not from the shell's clock, so advancing the game clock
    // does not make a decision due here.
    float ElapsedThinkSeconds(const CDuel&) const override { return elapsed; }
    // Keeps the number the duel passes along, which the restart test compares with the duel's
    // action count.
    void Restart(CDuel&, int32_t seen) override { restarts.push_back(seen); }
    // Gives each decision a visible and undoable cost, so that a roll-back can be checked by the
    // life total alone. It reports success even when the seat is empty.
    bool ExecuteDecision(CDuel& duel, const CAIDecision& decision) override
    {
        executed.push_back(decision.kind);
        // What a decision changes: the deciding seat pays 3 life.
        if (CPlayer* player = duel.GetSeat(decision.GetSeat())) player->LoseLife(3);
        return true;
    }
    float elapsed = 0.0f;
    std::vector<int32_t> restarts, executed;
};

// Puts a shell that can hold the duel and a recording presentation in place of the base fixture's
// services. Tests that need an opponent or another shell set it in services themselves, before
// they build the duel.
class DuelUpdateTest : public DuelFixture {
protected:
    void SetUp() override
    {
        // The base set-up has to run first: the lines below read its config and overwrite entries
        // in its services.
        DuelFixture::SetUp();
        holdingShell.SetGeneralConfig(config.get());
        // One frame counts as a sixtieth of a second. The game clock is separate and moves only
        // when a test advances it.
        holdingShell.SetFrameSeconds(1.0f / 60.0f);
        services.shell = &holdingShell;
        services.presentation = &presentation;
    }
    // A built duel is not running until WaitUntilReady has succeeded, so tests that expect frames
    // to do something start here. A failed build is handed back as null.
    std::unique_ptr<CDuel> Running(const CDuelConfig& setup)
    {
        std::unique_ptr<CDuel> duel = Build(setup);
        if (duel) duel->WaitUntilReady();
        return duel;
    }
    HoldingShell holdingShell;
    PausePresentation presentation;
};

TEST_F(DuelUpdateTest, ADuelThatIsNotRunningDoesNothing)
{
    std::unique_ptr<CDuel> duel = Build(TwoPlayerConfig());
    // Build already leaves the duel stopped, but saying so here keeps the test valid whatever the
    // fixture does. Neither the frame nor the idle pass may then do any work.
    duel->SetRunning(false);
    EXPECT_FALSE(duel->Update());
    EXPECT_EQ(duel->GetTurnStructure().GetStep(), STEP_UNTAP);
    EXPECT_FALSE(duel->ProcessIdle());
}

TEST_F(DuelUpdateTest, AHeldDuelDoesNotAdvanceUnlessItsGameFlowRunsUnheld)
{
    holdingShell.holding = true;
    std::unique_ptr<CDuel> duel = Running(TwoPlayerConfig());
    // Update returns true for a held duel although nothing moves, so its result means the duel is
    // alive, not that it advanced. Step and turn are what prove the hold.
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(duel->Update());
    EXPECT_EQ(duel->GetTurnStructure().GetStep(), STEP_UNTAP);
    EXPECT_EQ(duel->GetTurnStructure().GetTurnNumber(), 0);

    // The hold stays on; only the flow type changes. That shows the exception comes from the flow
    // type and not from the hold ending.
    holdingShell.flowType = 7;
    // Leaving the untap step may take more than one frame, so up to five are allowed, and the loop
    // stops at the first change so the duel runs no further than needed.
    for (int i = 0; i < 5 && duel->GetTurnStructure().GetStep() == STEP_UNTAP; ++i) duel->Update();
    EXPECT_NE(duel->GetTurnStructure().GetStep(), STEP_UNTAP);
}

TEST_F(DuelUpdateTest, BusyReasonsAreCollectedOrAnsweredByTheFirst)
{
    std::unique_ptr<CDuel> duel = Running(TwoPlayerConfig());
    // IsBusy reports its reasons as bits in this mask; a duel with nothing outstanding must leave
    // it at 0 as well as return false.
    uint64_t mask = 0;
    EXPECT_FALSE(duel->IsBusy(true, true, &mask));
    EXPECT_EQ(mask, 0u);

    // Three unrelated causes are set up at once: a pending query, a running pause and a queued
    // decision. A version that stopped at the first cause would miss bits in the mask.
    CQueryPool& pool = duel->GetQueryPool();
    CQueryMessageBox* box = pool.AcquireMessageBoxQuery();
    pool.AddPending(QUERY_MESSAGE_BOX, box);
    duel->StartPresentationPause(CDuel::PAUSE_PLAIN);
    CPlayer* player = duel->GetPlayers()[1];
    player->QueueDecision(CPlayer::DECISION_LEGEND_RULE, nullptr, -1, nullptr, nullptr, 1, nullptr);

    EXPECT_TRUE(duel->IsBusyAny());
    EXPECT_TRUE(duel->IsBusy(true, true, &mask));
    // The comparison is for equality, so an extra reason fails the test just as a missing one
    // does.
    EXPECT_EQ(mask, CDuel::BUSY_QUERY | CDuel::BUSY_PAUSE | CDuel::BUSY_DECISION);
    EXPECT_FALSE(duel->ProcessIdle()); // not idle while any of them holds
    // The box is taken off the pending list before it goes back to the pool; the other way round,
    // the list would briefly hold a query the pool could hand out again.
    pool.RemovePending(QUERY_MESSAGE_BOX, box);
    pool.Release(box);
}

// A player out of the game decides nothing more: a decision it left queued holds nobody up (a
// free-for-all's copy waited on one for the rest of the game).
TEST_F(DuelUpdateTest, ADecisionLeftQueuedByAPlayerOutOfTheGameHoldsNothing)
{
    std::unique_ptr<CDuel> duel = Running(TwoPlayerConfig());
    CPlayer* player = duel->GetPlayers()[1];
    player->QueueDecision(CPlayer::DECISION_LEGEND_RULE, nullptr, -1, nullptr, nullptr, 1, nullptr);
    uint64_t mask = 0;
    EXPECT_TRUE(duel->IsBusy(true, true, &mask));
    EXPECT_EQ(mask, CDuel::BUSY_DECISION);
    // The queued decision is not removed here. Only the player's standing changes, so the busy
    // check itself has to pass over players who are out.
    player->MarkOutOfGame();
    // The mask still holds BUSY_DECISION from the call above. Clearing it keeps the last check
    // from depending on whether IsBusy resets its output.
    mask = 0;
    EXPECT_FALSE(duel->IsBusy(true, true, &mask));
    EXPECT_EQ(mask, 0u);
}

TEST_F(DuelUpdateTest, APlainPauseEndsAfterThreeSecondsOfGameClock)
{
    std::unique_ptr<CDuel> duel = Running(TwoPlayerConfig());
    duel->StartPresentationPause(CDuel::PAUSE_PLAIN);
    // The two steps bracket the limit: at 2.9 seconds the pause still runs, at 2.9 + 0.2 = 3.1 it
    // is over. UpdatePresentationPause returns true while the pause lasts.
    holdingShell.AdvanceGameClock(2.9f);
    EXPECT_TRUE(duel->UpdatePresentationPause());
    holdingShell.AdvanceGameClock(0.2f);
    EXPECT_FALSE(duel->UpdatePresentationPause());
    EXPECT_FALSE(duel->IsPresentationPauseRunning());
    // Without the effect switch a plain pause ends silently, which is why the second half of the
    // test may expect exactly one effect.
    EXPECT_TRUE(presentation.effects.empty());

    // With the effect switch on, the duel-event effect follows the pause.
    duel->SetPresentationPauseEffect(true);
    // The clock already stands at 3.1 here and is not set back, so the second pause only passes if
    // its time is measured from its own start.
    duel->StartPresentationPause(CDuel::PAUSE_PLAIN);
    holdingShell.AdvanceGameClock(3.1f);
    EXPECT_FALSE(duel->UpdatePresentationPause());
    ASSERT_EQ(presentation.effects.size(), 1u);
    // The first member is the coin toss flag; false marks this as the duel-event effect.
    EXPECT_FALSE(presentation.effects[0].first);
}

TEST_F(DuelUpdateTest, ACoinTossEndsAfterFourAndAHalfSecondsWithItsEffect)
{
    std::unique_ptr<CDuel> duel = Running(TwoPlayerConfig());
    // Both results are run on one duel, so the second round also shows that a finished toss leaves
    // nothing behind that would stop the next.
    for (int32_t result : {0, 1}) {
        // Only the effects are cleared, so each round can expect exactly one. Tosses and endings
        // pile up and are checked over both rounds after the loop.
        presentation.effects.clear();
        duel->SetCoinTossResult(result);
        duel->StartPresentationPause(CDuel::PAUSE_COIN_TOSS);
        // 4.4 seconds is still inside the toss and 4.4 + 0.2 = 4.6 is past it. A plain pause would
        // have ended at 3, so this also proves the kind of pause sets the length.
        holdingShell.AdvanceGameClock(4.4f);
        EXPECT_TRUE(duel->UpdatePresentationPause());
        holdingShell.AdvanceGameClock(0.2f);
        EXPECT_FALSE(duel->UpdatePresentationPause());
        ASSERT_EQ(presentation.effects.size(), 1u);
        EXPECT_TRUE(presentation.effects[0].first);
        EXPECT_EQ(presentation.effects[0].second, result);
    }
    EXPECT_EQ(presentation.tosses, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(presentation.ended, 2);
}

TEST_F(DuelUpdateTest, AnOfferedDecisionIsDueAfterTenSecondsOrWhenForced)
{
    // Declared before the duel, so it is destroyed after it: the duel reaches the opponent through
    // a plain pointer in services.
    ThinkingOpponent opponent;
    services.computer = &opponent;
    std::unique_ptr<CDuel> duel = Running(TwoPlayerConfig(PLAYER_KIND_LOCAL_HUMAN, PLAYER_KIND_COMPUTER));
    CAIDecision decision;
    decision.kind = CAIDecision::DECLARE_BLOCKS; // with nothing chosen: only the hint
    decision.Reset(duel->GetSeat(1), duel.get(), CAIDecision::DECLARE_BLOCKS, 0);
    duel->SetAIDecision(&decision);
    // Due needs an offer that was also asked for. Having a decision set is not enough, however
    // long the opponent has thought.
    EXPECT_FALSE(duel->IsAIDecisionDue()); // not asked
    duel->SetAIDecisionAsked(true);
    // 9.9 and 10.1 seconds bracket the ten-second limit.
    opponent.elapsed = 9.9f;
    EXPECT_FALSE(duel->IsAIDecisionDue());
    opponent.elapsed = 10.1f;
    EXPECT_TRUE(duel->IsAIDecisionDue());
    // Putting the think time back to 0 rules out the time limit, so the forced flag alone makes
    // the decision due.
    opponent.elapsed = 0.0f;
    duel->SetAIDecisionForced(true);
    EXPECT_TRUE(duel->IsAIDecisionDue());

    // The window is opened before the decision is taken, because the open state at that moment is
    // what the rewind below has to bring back.
    duel->GetTurnStructure().OpenInterruptWindow();
    duel->TakeAIDecision();
    EXPECT_TRUE(duel->IsAIDecisionTaken());
    // The duel has no history yet, so the remembered position is 0. The rewind then has no records
    // to roll back and works on the window alone.
    EXPECT_EQ(duel->GetTakenUndoPosition(), 0);
    // A block declaration with nothing chosen is shown as a hint but never reaches
    // ExecuteDecision, yet it still counts as taken.
    EXPECT_TRUE(opponent.executed.empty());
    EXPECT_EQ(presentation.hints, (std::vector<int32_t>{CAIDecision::DECLARE_BLOCKS}));

    // Taking it back only restores the window it was taken in.
    duel->GetTurnStructure().CloseWindow();
    EXPECT_TRUE(duel->ApplyNetworkRewind());
    EXPECT_FALSE(duel->IsAIDecisionTaken());
    EXPECT_TRUE(duel->GetTurnStructure().IsWindowOpen());
}

// After a roll-back to position the history holds at most the idle pass's settled marker.
bool NothingButTheIdleMarkerAfter(const CDuel& duel, int32_t position)
{
    const CUndoBuffer& undo = duel.GetUndoBuffer();
    for (int32_t i = position; i < undo.GetRecordCount(); ++i) {
        if (undo.RecordAt(i)->kind != UNDO_ACTIONS_SETTLED) return false;
    }
    return undo.GetRecordCount() <= position + 1;
}

// A decision the opponent played for a human is taken back: the duel returns to where it was.
TEST_F(DuelUpdateTest, RevertingADecisionPlayedForAHumanRollsTheDuelBack)
{
    ThinkingOpponent opponent;
    services.computer = &opponent;
    std::unique_ptr<CDuel> duel = Running(TwoPlayerConfig(PLAYER_KIND_LOCAL_HUMAN, PLAYER_KIND_COMPUTER));
    // The human is found by kind, so the test does not depend on which team the duel seats first.
    CPlayer* human = nullptr;
    for (CPlayer* player : duel->GetPlayers()) {
        if (player->GetKind() == PLAYER_KIND_LOCAL_HUMAN) human = player;
    }
    ASSERT_NE(human, nullptr);
    CAIDecision decision;
    decision.kind = CAIDecision::ACTIVATE_ABILITY;
    decision.Reset(human, duel.get(), CAIDecision::ACTIVATE_ABILITY, 0);
    duel->SetAIDecision(&decision);
    duel->SetAIDecisionAsked(true);
    duel->SetAIDecisionForced(true);
    // With 20 starting life this leaves 19. The decision then costs 3, giving 16, and the rewind
    // must return to 19 and not to 20, since this loss came before the decision.
    human->LoseLife(1); // some history before the decision (position 0 means nothing was done)
    const int32_t life = human->GetLifeTotal();
    // The record count is read just before the decision; it is the position the duel must remember
    // and later roll back to.
    const int32_t records = duel->GetUndoBuffer().GetRecordCount();
    ASSERT_GT(records, 0);
    duel->TakeAIDecision();
    EXPECT_EQ(opponent.executed, (std::vector<int32_t>{CAIDecision::ACTIVATE_ABILITY}));
    EXPECT_EQ(duel->GetTakenUndoPosition(), records);
    // Playing a decision for a human puts that player in the computer's hands. The rewind has to
    // undo this too, as well as the life loss.
    EXPECT_TRUE(human->IsHandedOver());
    EXPECT_EQ(human->GetLifeTotal(), life - 3);

    EXPECT_TRUE(duel->ApplyNetworkRewind());
    EXPECT_FALSE(duel->IsAIDecisionTaken());
    EXPECT_FALSE(human->IsHandedOver());
    EXPECT_EQ(human->GetLifeTotal(), life);
    EXPECT_TRUE(NothingButTheIdleMarkerAfter(*duel, records));
    EXPECT_FALSE(duel->ApplyNetworkRewind()) << "nothing taken: nothing to revert";

    // A history that cannot move (a question pending) is not rewound, and that is reported: the
    // player is given back, the decision's effects stay.
    duel->TakeAIDecision();
    ASSERT_TRUE(duel->IsAIDecisionTaken());
    VOR::CQueryTarget* pending = duel->GetQueryPool().AcquireTargetQuery();
    duel->GetQueryPool().AddPending(VOR::QUERY_TARGET, pending);
    // The result only tells whether the history was rolled back. The taken mark and the hand-over
    // are cleared even on false, so a caller must not read false as nothing having changed.
    EXPECT_FALSE(duel->ApplyNetworkRewind());
    EXPECT_FALSE(duel->IsAIDecisionTaken());
    EXPECT_FALSE(human->IsHandedOver());
    EXPECT_EQ(human->GetLifeTotal(), life - 3);
    duel->GetQueryPool().RemovePending(VOR::QUERY_TARGET, pending);
    duel->GetQueryPool().Release(pending);
}

TEST_F(DuelUpdateTest, UndoToPositionRollsBackAndDropsTheLaterRecords)
{
    std::unique_ptr<CDuel> duel = Running(TwoPlayerConfig());
    CPlayer* ash = duel->GetPlayers()[0];
    const int32_t position = duel->GetUndoBuffer().GetRecordCount();
    // False means there was nothing to roll back, not that an error occurred.
    EXPECT_FALSE(duel->UndoToPosition(position)); // already there
    CObject* card = ash->GetLibrary().front();
    // A zone move and a life change are made together, so the roll-back has to undo more than one
    // kind of record.
    card->PutInHand();
    ash->LoseLife(4);
    ASSERT_GT(duel->GetUndoBuffer().GetRecordCount(), position);
    EXPECT_TRUE(duel->UndoToPosition(position));
    EXPECT_EQ(card->GetZone(), ZONE_LIBRARY);
    // The card must return to the top of the library. Being somewhere in the right zone would not
    // be enough, as order matters there.
    EXPECT_EQ(ash->GetLibrary().front(), card);
    EXPECT_EQ(ash->GetLifeTotal(), 20);
    EXPECT_TRUE(NothingButTheIdleMarkerAfter(*duel, position));
    // After the roll-back the history holds at most position + 1 records, so position + 5 lies
    // past its end and is refused.
    EXPECT_FALSE(duel->UndoToPosition(position + 5)); // beyond the history
}

TEST_F(DuelUpdateTest, ARestartReoffersATakenDecision)
{
    ThinkingOpponent opponent;
    services.computer = &opponent;
    std::unique_ptr<CDuel> duel = Running(TwoPlayerConfig(PLAYER_KIND_LOCAL_HUMAN, PLAYER_KIND_COMPUTER));
    CAIDecision decision;
    decision.Reset(duel->GetSeat(1), duel.get(), CAIDecision::PASS, 0);
    duel->SetAIDecision(&decision);
    duel->SetAIDecisionAsked(true);
    duel->SetAIDecisionForced(true);
    duel->TakeAIDecision();
    // Withdrawing the offer first means the pass found after the restart can only come from the
    // decision that was taken.
    duel->SetAIDecision(nullptr);
    // Counting an action before the restart checks that the opponent receives the duel's current
    // count.
    duel->CountAction();
    duel->RestartAI();
    EXPECT_EQ(opponent.restarts, (std::vector<int32_t>{duel->GetActionCount()}));
    EXPECT_TRUE(duel->IsAIDecisionReady());
    EXPECT_EQ(duel->GetOfferedAIDecision().kind, CAIDecision::PASS);
}

// Rows whose integer fields read row * 100 + field; the decision-time budget is overridden.
class TableOpponent : public duel_test::FakeComputerOpponent {
public:
    bool GetDifficultyRow(int32_t row, DifficultyRow& out, float& overrideTime) const override
    {
        // Refusing rows outside 0 to 3 lets a test ask for a row that does not exist.
        if (row < 0 || row > 3) return false;
        for (int32_t f = 0; f < 9; ++f) out.words[static_cast<size_t>(f)] = row * 100 + f;
        overrideTime = 7.5f;
        return true;
    }
};

TEST_F(DuelUpdateTest, DifficultyFieldsReadTheDuelsRowOrRowTwoForAHandedOverHuman)
{
    TableOpponent opponent;
    services.computer = &opponent;
    std::unique_ptr<CDuel> duel = Running(TwoPlayerConfig(PLAYER_KIND_LOCAL_HUMAN, PLAYER_KIND_COMPUTER));
    duel->SetAIDifficulty(1);
    CPlayer* human = duel->GetPlayers()[1]->IsHuman() ? duel->GetPlayers()[1] : duel->GetPlayers()[0];
    EXPECT_EQ(duel->GetDifficultyRowInt(0), 100);
    EXPECT_EQ(duel->GetDifficultyRowInt(5, human), 105);
    // The time comes from the separate override value, not from the row's integer fields.
    EXPECT_FLOAT_EQ(duel->GetDifficultyRowFloat(CDuel::DIFFICULTY_DECISION_TIME), 7.5f);
    // After the hand-over, fields 0 and 5 move to row 2 for this player while field 3 still reads
    // the duel's row 1. Whether a field follows the player is decided field by field.
    ASSERT_TRUE(human->HandOverToAI(true));
    EXPECT_EQ(duel->GetDifficultyRowInt(0, human), 200); // follows the player
    EXPECT_EQ(duel->GetDifficultyRowInt(5, human), 205);
    EXPECT_EQ(duel->GetDifficultyRowInt(3, human), 103); // does not
    duel->SetAIDifficulty(7);
    EXPECT_EQ(duel->GetDifficultyRowInt(0), 0); // no such row
}

// The main duel's sounds over a turn: windows count down, phases change, the turn passes.
TEST_F(DuelUpdateTest, TheMainDuelSoundsItsWindowsPhasesAndTurns)
{
    // This shell replaces the fixture's, so it needs the config and frame length over again, and
    // it has to be in services before the duel is built.
    SoundingShell sounding;
    sounding.SetGeneralConfig(config.get());
    sounding.SetFrameSeconds(1.0f / 60.0f);
    services.shell = &sounding;
    std::unique_ptr<CDuel> duel = Running(TwoPlayerConfig());
    CTurnStructure& turn = duel->GetTurnStructure();
    // The frame limit turns a stuck duel into a failed check instead of an endless loop: 20000
    // frames at 1/60 second are about 333 seconds of game time.
    for (int frame = 0; frame < 20000 && turn.GetTurnNumber() == 0; ++frame) {
        // Passing is set again on each frame for both players, so no window has to wait for a
        // player's answer and the turn runs on by countdown.
        for (CPlayer* player : duel->GetPlayers()) player->SetPassed(true);
        sounding.AdvanceGameClock(1.0f / 60.0f);
        duel->Update();
    }
    ASSERT_EQ(turn.GetTurnNumber(), 1);
    const std::vector<std::string>& heard = sounding.sounds;
    auto count = [&](const char* name) { return std::count(heard.begin(), heard.end(), std::string(name)); };
    EXPECT_GE(count("TIMER_COUNTDOWN"), 3); // upkeep, beginning of combat, end of turn
    EXPECT_EQ(count("ENTER_COMBAT_PHASE"), 1);
    EXPECT_GE(count("PHASE_CHANGE"), 3);
    // The count can be exact because the loop stops as soon as the turn number leaves 0, so only
    // one turn change is heard.
    EXPECT_EQ(count("TURN_CHANGE"), 1); // the next team holds a local player
    EXPECT_EQ(count("TURN_CHANGE2"), 0);
    const auto combat = std::find(heard.begin(), heard.end(), std::string("ENTER_COMBAT_PHASE"));
    // Both sides are turned into positions in the list of sounds, which checks that combat was
    // heard before the turn passed.
    EXPECT_LT(combat - heard.begin(), std::find(heard.begin(), heard.end(), std::string("TURN_CHANGE")) - heard.begin());
    EXPECT_GT(sounding.stops, 0);
}

// Keeps the two kinds of notice apart, with repeats, so that both their number and the player
// named can be compared.
class NotingOpponent : public CHeadlessComputerOpponent {
public:
    void NotePlayerChanged(CDuel&, CPlayer& player) override { changed.push_back(&player); }
    void NotePlayerAffected(CDuel&, CPlayer& player) override { affected.push_back(&player); }
    std::vector<CPlayer*> changed, affected;
};

// Only the computer opponent's copies of a duel tell its search about players.
TEST_F(DuelUpdateTest, ASearchCopyTellsTheOpponentOfAffectedAndChangedPlayers)
{
    NotingOpponent opponent;
    services.computer = &opponent;
    std::unique_ptr<CDuel> main = Running(TwoPlayerConfig());
    // The main duel serves as the control: the same life loss on it must not reach the opponent.
    main->GetPlayers()[0]->LoseLife(2);
    EXPECT_TRUE(opponent.affected.empty());

    // Passing a key to Create is what makes the result a search copy; the duels built without one
    // have no search context.
    int32_t searchKey = 7;
    std::string error;
    std::unique_ptr<CDuel> copy = CDuel::Create(TwoPlayerConfig(), services, error, &searchKey);
    ASSERT_NE(copy, nullptr) << error;
    EXPECT_EQ(copy->GetSearchContextKey(), 7);
    CPlayer* player = copy->GetPlayers()[0];
    player->LoseLife(2);
    player->GainLife(1);
    // Losing and gaining life are reported one by one, so the same player appears twice.
    EXPECT_EQ(opponent.affected, (std::vector<CPlayer*>{player, player}));
    player->LoseGame();
    EXPECT_EQ(opponent.changed, (std::vector<CPlayer*>{player}));
}

// Names one busy player at most. With the field at null no real player counts as busy.
class AnimatingPresentation : public CHeadlessPresentation {
public:
    bool IsPlayerPresentationBusy(const CPlayer* player) const override { return player == busy; }
    const CPlayer* busy = nullptr;
};

// The local human's own animations hold the duel; in a team of two, anyone's do.
TEST_F(DuelUpdateTest, TheLocalPresentationIsBusyForItsOwnPlayerOrAnyoneInATeamGame)
{
    AnimatingPresentation animating;
    services.presentation = &animating;
    std::unique_ptr<CDuel> duel = Running(TwoPlayerConfig(PLAYER_KIND_LOCAL_HUMAN, PLAYER_KIND_REMOTE_HUMAN));
    CPlayer* local = duel->GetPlayers()[0]->IsLocalHuman() ? duel->GetPlayers()[0] : duel->GetPlayers()[1];
    CPlayer* remote = local == duel->GetPlayers()[0] ? duel->GetPlayers()[1] : duel->GetPlayers()[0];
    EXPECT_FALSE(duel->IsLocalPresentationBusy());
    // In a game of one against one, an opponent's animation must not hold up the local player.
    animating.busy = remote;
    EXPECT_FALSE(duel->IsLocalPresentationBusy());
    animating.busy = local;
    EXPECT_TRUE(duel->IsLocalPresentationBusy());
    // Drops the first duel before the next is built, because a duel built while another is alive
    // does not become the main one.
    duel.reset();

    CDuelConfig twoHeaded = duel_test::TwoHeadedConfig();
    // All four seats are made remote first and one is then made local, so exactly one local human
    // is left whatever the stock set-up contains.
    for (int32_t t = 0; t < 2; ++t) {
        for (int32_t k = 0; k < 2; ++k) twoHeaded.teams[t].slots[k].kind = PLAYER_KIND_REMOTE_HUMAN;
    }
    twoHeaded.teams[0].slots[0].kind = PLAYER_KIND_LOCAL_HUMAN;
    duel = Running(twoHeaded);
    // The busy player sits on the opposing team and is remote, so a true answer here cannot come
    // from the local player or a teammate.
    animating.busy = duel->GetTeamAt(1)->GetFirstPlayer();
    EXPECT_TRUE(duel->IsLocalPresentationBusy());
}

TEST_F(DuelUpdateTest, TheDifficultyRowFollowsTheGame)
{
    std::unique_ptr<CDuel> duel = Running(TwoPlayerConfig());
    duel->SetAIDifficulty(1);
    EXPECT_EQ(duel->GetDifficulty(), 1);
    EXPECT_EQ(duel->GetDifficultyRow(), 1);
    holdingShell.flowType = 12;
    // The row is not simply the difficulty: with this flow type a difficulty of 0 still reads row
    // 2, where the first half of the test read the row matching its value.
    duel->SetAIDifficulty(0);
    EXPECT_EQ(duel->GetDifficultyRow(), 2);
}

} // namespace
