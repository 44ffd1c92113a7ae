// Moving through a duel's history: every scripted scenario, undone step by step to each earlier
// position and redone to the end, gives back the digest and the action count it had there;
// rewinding, stepping back into combat, the start-of-play stop, truncation and resuming.
#include "tests/rules/duel/BoardBuilder.h"
#include "tests/rules/duel/DuelDigest.h"
#include "tests/rules/duel/DuelFixture.h"

#include "engine/data/ConfigFile.h"
#include "rules/cards/DataLoader.h"
#include "rules/duel/Combat.h"
#include "rules/duel/Stack.h"
#include "rules/duel/StateBasedActions.h"
#include "rules/duel/Team.h"
#include "rules/duel/TemporaryEffect.h"
#include "rules/duel/TurnStructure.h"

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

using namespace VOR;
using duel_test::BoardBuilder;
using duel_test::DigestDiff;
using duel_test::DuelDigest;

namespace {

// Takes duels back and forward along their own records and checks that no state drifts on the way.
// Scenarios supplies lists of small changes; the first test plays each list, keeps a Mark after
// every step, then walks back through the marks and on to the end, comparing digests. The
// UndoMoveTest cases begin with one running two-player duel and try the buffer's other walks and
// the duel's own UndoToPosition. Some walks leave the buffer replaying, and a replaying buffer
// writes nothing, so those tests call Resume before play goes on.
constexpr const char* FAST_CONFIG = R"(<?xml version="1.0" encoding="UTF-8"?>
<CONFIG>
  <ENTRY KEY="STARTING_LIFE_FREE_FOR_ALL" TYPE="INTEGER" VALUE="20"/>
  <ENTRY KEY="STARTING_LIFE_THG"          TYPE="INTEGER" VALUE="30"/>
  <ENTRY KEY="OPENING_HAND_SIZE"          TYPE="INTEGER" VALUE="7"/>
</CONFIG>
)";

// The least an ability needs to stand on the stack: a fixed kind and an id chosen by the test,
// where -1 means it has no id of its own.
class ReplayAbility : public IStackAbility {
public:
    explicit ReplayAbility(int32_t id) : m_id(id) {}
    int32_t GetAbilityKind() const override { return 1; }
    int32_t GetAbilityId() const override { return m_id; }
    // Does nothing, since the tests take entries off the stack themselves through the stack's own
    // calls.
    bool Resolve(CStack&, CStackEntry&, ResolvingAbilityList&, bool) override { return false; }

private:
    int32_t m_id;
};

// What a scenario may use: the duel, its board and an ability the duel knows by id.
struct Play {
    // References only: the test that builds a Play owns the duel, board and ability and keeps them
    // alive while the steps run.
    CDuel& duel;
    BoardBuilder& board;
    ReplayAbility& ability;
    CPlayer* ash() const { return board.Seat("ash"); }
    CPlayer* brine() const { return board.Seat("brine"); }
    // Runs n updates of the duel. The step is read again before each one, so players are marked as
    // passed as soon as a main phase is reached, even in the middle of a run.
    void Frames(int n, bool pass = true)
    {
        CTurnStructure& turn = duel.GetTurnStructure();
        for (int i = 0; i < n; ++i) {
            // Marks the active team as passed in its main phases, so that the turn moves on
            // without a player to act.
            if (pass && (turn.GetStep() == STEP_MAIN_1 || turn.GetStep() == STEP_MAIN_2))
                for (CPlayer* player : turn.GetActiveTeam()->GetPlayers()) player->SetPassed(true);
            duel.Update();
        }
    }
    // Runs single frames until the turn stands in the step. Already being there runs none, and a
    // step that lies behind is reached in a later turn. The cap of 2000 keeps a duel that does not
    // get there from looping for good.
    void UntilStep(int32_t step)
    {
        for (int i = 0; i < 2000 && duel.GetTurnStructure().GetStep() != step; ++i) Frames(1);
    }
};

// A named list of changes to one starting board. The steps run in order on the same duel, so a
// later one may rely on what an earlier one left.
struct Scenario {
    const char* name;
    const char* board;
    // Picks the configuration of the duel: the two-headed one when set, otherwise the two-player
    // one.
    bool twoHeaded;
    // Each step is one change (or a run of them); the test checks the position after each.
    std::vector<std::function<void(Play&)>> steps;
};

// The first names are the seats and the second the handles by which steps fetch objects: a
// creature on each side, an instant for the stack, and two lands for the land plays.
const char* const BOARD = R"(
battlefield ash   bear    types=creature power=2 toughness=2
battlefield brine eel     types=creature power=1 toughness=3
hand        ash   spark   types=instant
hand        ash   heath   types=land
hand        ash   moor    types=land
)";

// The token scenario makes its tokens from this card, which is looked up by name in the shared
// loader.
CardSpecPtr Sapling() { return CDataLoader::Instance()->GetCardByName(L"SAPLING_TOKEN", CARD_LOAD_FULL); }

// Creatures of their own cards (the state-based pass resets each object to its card) fight: the
// blocked attacker and its blocker die together, from places other creatures sit between, and
// undone they are back where they were.
Scenario CombatDeaths(const char* name, const char* board)
{
    return {name,
            board,
            false,
            {[](Play& p) {
                 // Two attackers and one block: att meets b2, att2 goes unblocked, and b1 and b3
                 // stay out of the fight.
                 p.board.Get("att")->DeclareAttackOnPlayer(p.brine(), false);
                 p.board.Get("att2")->DeclareAttackOnPlayer(p.brine(), false);
                 p.board.Get("b2")->DeclareBlocker(p.board.Get("att"), false);
                 CCombat& combat = p.duel.GetCombat();
                 combat.FinishBlockDeclaration(nullptr, true);
                 // Updates combat until its state is back to none, four times at most, so a combat
                 // that does not settle cannot hang the test.
                 for (int32_t i = 0; i < 4 && combat.GetState() != COMBAT_STATE_NONE; ++i) combat.Update();
             },
             [](Play& p) {
                 // Sets the damage substep directly, because this scenario drives combat by hand
                 // and not through the turn's frames.
                 p.duel.GetTurnStructure().SetCombatDamageState(COMBAT_SUBSTEP_REGULAR, DAMAGE_PROGRESS_ENTERED);
                 CCombat& combat = p.duel.GetCombat();
                 combat.PrepareDamage();
                 combat.DealDamage();
                 EXPECT_TRUE(combat.PresentAndApplyDamage());
                 // The damage is marked while att still stands on the battlefield; its death is
                 // left to the next step, which gives the undo a position between the two.
                 EXPECT_EQ(p.board.Get("att")->GetDamage(), 2);
             },
             [](Play& p) {
                 // The state-based loop destroys both and moves them as one batch.
                 p.duel.GetStateBasedActions().Process();
                 EXPECT_EQ(p.board.Get("att")->GetZone(), ZONE_GRAVEYARD);
                 EXPECT_EQ(p.board.Get("b2")->GetZone(), ZONE_GRAVEYARD);
                 // A creature that took no part must stay, which shows that the batch took only
                 // the two that fought.
                 EXPECT_EQ(p.board.Get("b1")->GetZone(), ZONE_BATTLEFIELD);
             }}};
}

// Builds the whole table afresh on each call. Together the entries must write every kind listed at
// the end of the scenario test, so a newly written kind needs a step here as well as a place in
// that list.
std::vector<Scenario> Scenarios()
{
    return {
        {"life, poison and damage",
         BOARD,
         false,
         {[](Play& p) { p.ash()->LoseLife(3); }, [](Play& p) { p.brine()->GainLife(4); },
          [](Play& p) { p.brine()->AddPoisonCounters(2); }, [](Play& p) { p.board.Get("bear")->SetDamage(1); },
          [](Play& p) { p.board.Get("eel")->SetDamage(2); }}},
        {"counters, flags and summoning sickness",
         BOARD,
         false,
         {[](Play& p) { p.board.Get("bear")->AddCounters(7, 2); },
          [](Play& p) { p.board.Get("bear")->RemoveCounters(7, 1); },
          [](Play& p) { p.board.Get("eel")->SetTapped(true); },
          [](Play& p) { p.board.Get("eel")->SetStatus(STATUS_FACE_DOWN, true); },
          [](Play& p) { p.board.Get("bear")->SetTapped(true); }}},
        {"zone moves: draw, discard, destroy, exile",
         BOARD,
         false,
         {[](Play& p) { p.ash()->DrawCard(true); }, [](Play& p) { p.brine()->DrawCards(2); },
          [](Play& p) {
              // Damaged and tapped before it dies, so undoing the move has to bring back more than
              // the zone.
              p.board.Get("bear")->SetDamage(1);
              p.board.Get("bear")->SetTapped(true);
              p.board.Get("bear")->PutInGraveyard();
              PerformQueuedZoneMoves(p.duel);
          },
          [](Play& p) {
              p.board.Get("eel")->Exile();
              PerformQueuedZoneMoves(p.duel);
          },
          [](Play& p) {
              // The bear died in an earlier step, so ash's graveyard has a card at its front to
              // take back.
              p.board.Get("spark")->PutInGraveyard();
              p.ash()->GetGraveyard().front()->ReturnToOwnersHand();
              PerformQueuedZoneMoves(p.duel);
          }}},
        {"library order",
         BOARD,
         false,
         {[](Play& p) { p.ash()->ShuffleLibrary(true, false); }, [](Play& p) { p.ash()->DrawCard(true); },
          [](Play& p) { p.brine()->ShuffleLibrary(true, false); }}},
        {"the stack: a spell and an ability",
         BOARD,
         false,
         {[](Play& p) {
              // The card is put in the stack zone first and its entry pushed after, so the undo
              // has a zone move and a stack push to take back.
              CObject* spark = p.board.Get("spark");
              spark->MoveToZone(ZONE_STACK, nullptr, 0, 0, false);
              p.duel.GetStack().PushSpell(0, spark, CStack::POSITION_TOP);
          },
          [](Play& p) { p.duel.GetStack().PushAbility(0, p.brine(), &p.ability, p.board.Get("eel"), nullptr); },
          [](Play& p) { p.duel.GetStack().FinishAbilityEntry(p.duel.GetStack().GetTop()->GetId()); },
          [](Play& p) { p.duel.GetStack().CounterEntry(p.duel.GetStack().GetTop(), 0, false); }}},
        {"land plays and the turn's reset",
         BOARD,
         false,
         {[](Play& p) { p.UntilStep(STEP_MAIN_1); },
          [](Play& p) {
              // Relies on the step before having reached the first main phase; the play has to be
              // accepted for the land count to become 1.
              EXPECT_TRUE(p.board.Get("heath")->Play(p.ash(), false, false, false, nullptr));
              PerformQueuedZoneMoves(p.duel);
              EXPECT_EQ(p.ash()->GetLandsPlayed(), 1);
          },
          [](Play& p) { p.ash()->ResetForTurn(); },
          [](Play& p) {
              // The reset in the step before lets a second land be played although the turn has
              // not changed.
              EXPECT_TRUE(p.board.Get("moor")->Play(p.ash(), false, false, false, nullptr));
              PerformQueuedZoneMoves(p.duel);
          }}},
        {"turns and steps",
         BOARD,
         false,
         {[](Play& p) { p.Frames(3); }, [](Play& p) { p.UntilStep(STEP_MAIN_2); },
          [](Play& p) { p.UntilStep(STEP_UPKEEP); }, [](Play& p) { p.duel.GetTurnStructure().ToggleTurnOrder(); },
          [](Play& p) { p.UntilStep(STEP_DRAW); }}},
        {"extra turns and phases",
         BOARD,
         false,
         {[](Play& p) { p.duel.GetTurnStructure().AddExtraTurn(p.duel.GetTeamAt(1), 0); },
          [](Play& p) { p.duel.GetTurnStructure().AddExtraPhase(PHASE_COMBAT); },
          [](Play& p) { p.duel.GetTurnStructure().PopExtraPhase(); },
          [](Play& p) {
              // What was popped is not looked at here; the pop is made for the record it writes.
              CTeam* team = nullptr;
              int32_t id = 0;
              p.duel.GetTurnStructure().PopExtraTurn(team, id);
          }}},
        {"attachments, reveals and temporary effects",
         BOARD,
         false,
         {[](Play& p) { p.board.Get("bear")->AttachTo(p.board.Get("eel")); },
          [](Play& p) { p.ash()->GetLibrary()[0]->RevealTo(2); },
          [](Play& p) {
              // Gives the bear +2/+1 through the second and third values. Detaching in the next
              // step leaves the effect in place, so the last step still has one to remove.
              TemporaryEffectValues values;
              values.kind = TEMPORARY_EFFECT_ADD_PT;
              values.source = p.board.Get("eel");
              values.player = p.brine();
              values.affectedObject = p.board.Get("bear");
              values.value2 = 2;
              values.value3 = 1;
              p.duel.GetTemporaryEffects().Add(values, nullptr, false);
          },
          [](Play& p) { p.board.Get("bear")->Detach(); },
          [](Play& p) { p.duel.GetTemporaryEffects().RemoveForObject(*p.board.Get("bear")); }}},
        {"tokens made, ceasing to exist and reused",
         BOARD,
         false,
         {[](Play& p) {
              p.duel.PutTokens(2, Sapling(), p.ash(), nullptr, CDuel::TokenAttackTarget{}, false);
              PerformQueuedZoneMoves(p.duel);
          },
          [](Play& p) {
              p.duel.PutPTTokens(nullptr, Sapling(), p.brine(), 1, 3, 4);
              PerformQueuedZoneMoves(p.duel);
          },
          [](Play& p) {
              // A token outside the battlefield ceases to exist in the state-based check, so the
              // queued move has to be carried out before that check runs. The step after makes
              // another token, which may then reuse the object.
              p.duel.GetDuelZone(ZONE_BATTLEFIELD)->back()->PutInGraveyard();
              PerformQueuedZoneMoves(p.duel);
              p.duel.GetStateBasedActions().CheckStateBasedActions();
          },
          [](Play& p) {
              p.duel.PutTokens(1, Sapling(), p.ash(), nullptr, CDuel::TokenAttackTarget{}, true);
              PerformQueuedZoneMoves(p.duel);
          }}},
        CombatDeaths("combat deaths, the blocked attacker first",
                     "battlefield brine b3   card=SALTMARSH_SCOUT\n"
                     "battlefield ash   att  card=ASHGROVE_SKIRMISHER ready\n"
                     "battlefield brine b1   card=SALTMARSH_SCOUT\n"
                     "battlefield brine b2   card=GATEWATCH_SENTRY\n"
                     "battlefield ash   att2 card=RUSTPLATE_GOLEM ready\n"),
        // The same deaths with the blocker first (a line is put on top of the ones before it, so
        // the survivor b3 sits last): whichever of the two the rules destroy first, one of the
        // boards has it before the other.
        CombatDeaths("combat deaths, the blocker first",
                     "battlefield brine b3   card=SALTMARSH_SCOUT\n"
                     "battlefield brine b2   card=GATEWATCH_SENTRY\n"
                     "battlefield ash   att2 card=RUSTPLATE_GOLEM ready\n"
                     "battlefield brine b1   card=SALTMARSH_SCOUT\n"
                     "battlefield ash   att  card=ASHGROVE_SKIRMISHER ready\n"),
        {"two-headed team life, poison, winning and losing",
         "battlefield ash bear types=creature power=2 toughness=2\n",
         true,
         {[](Play& p) { p.duel.GetTeamAt(0)->LoseLife(5); }, [](Play& p) { p.duel.GetTeamAt(1)->AddPoisonCounters(3); },
          [](Play& p) { p.duel.GetTeamAt(1)->LoseGame(); }, [](Play& p) { p.duel.GetTeamAt(0)->WinGame(); }}},
    };
}

// Prepares the shell but builds no duel, because the scenarios differ in the number of seats;
// Start does that on request.
class UndoReplayTest : public duel_test::DuelFixture {
protected:
    void SetUp() override
    {
        DuelFixture::SetUp();
        fast = std::make_unique<QV::CConfigFile>(FAST_CONFIG, std::strlen(FAST_CONFIG), "fast");
        shell.SetGeneralConfig(fast.get());
        // A fixed frame length makes a frame advance the duel's time by the same amount however
        // fast the test runs.
        shell.SetFrameSeconds(1.0f / 60.0f);
        services.events = &events;
    }
    // Builds, starts and sets running a duel that the caller owns. Null means the build failed, so
    // callers assert on the result before using it.
    std::unique_ptr<CDuel> Start(bool twoHeaded)
    {
        std::unique_ptr<CDuel> duel = Build(twoHeaded ? duel_test::TwoHeadedConfig() : duel_test::TwoPlayerConfig());
        if (!duel) return nullptr;
        duel->StartGame(false, true, 1);
        duel->SetRunning(true);
        return duel;
    }
    std::unique_ptr<QV::CConfigFile> fast;
    // Held by the fixture, so it outlives the duels that the tests keep in local variables.
    duel_test::RecordingEvents events;
};

// What the duel looked like at one point of play: the record count then, which is also the
// position to walk back to, with the action count and the digest.
struct Mark {
    int32_t position;
    int32_t actions;
    std::string digest;
};

TEST_F(UndoReplayTest, EveryScenarioUndoneToEachStepAndRedoneGivesBackItsDigest)
{
    // Gathered over all scenarios, since no single one has to write every kind.
    std::set<int32_t> kindsSeen;
    for (const Scenario& scenario : Scenarios()) {
        SCOPED_TRACE(scenario.name);
        std::unique_ptr<CDuel> duel = Start(scenario.twoHeaded);
        ASSERT_NE(duel, nullptr);
        ReplayAbility ability(501);
        // Entries name their ability by id in the records, so the duel must know this one before a
        // redo can put it back on the stack.
        duel->RegisterStackAbility(&ability);
        BoardBuilder board(*duel);
        ASSERT_TRUE(board.Build(scenario.board));
        Play play{*duel, board, ability};
        CUndoBuffer& undo = duel->GetUndoBuffer();

        // The first mark is taken before any step, so mark m describes the duel after m steps and
        // there is one mark more than there are steps.
        std::vector<Mark> marks{{undo.GetRecordCount(), duel->GetActionCount(), DuelDigest(*duel)}};
        for (const auto& step : scenario.steps) {
            step(play);
            marks.push_back({undo.GetRecordCount(), duel->GetActionCount(), DuelDigest(*duel)});
        }
        // Stops here on an empty history, because the walk below would then compare nothing and
        // still pass.
        ASSERT_GT(undo.GetRecordCount(), marks.front().position) << "the scenario wrote no record";
        // Starts at the first mark, so kinds written by starting the game or building the board do
        // not count as covered.
        for (int32_t i = marks.front().position; i < undo.GetRecordCount(); ++i) kindsSeen.insert(undo.RecordAt(i)->kind);

        const Mark& end = marks.back();
        // With replaying on, the changes made by undoing are not themselves recorded; the
        // direction is set before the first step back.
        undo.SetReplaying(true);
        undo.SetBackwards(true);
        // The decrement happens in the test, so the body starts at the mark before the last and
        // ends at 0: with four marks it runs for 2, 1 and 0.
        for (size_t m = marks.size() - 1; m-- > 0;) {
            while (undo.GetPosition() > marks[m].position) undo.StepBack();
            // An empty difference means the digests agree; otherwise the failure message shows
            // where they part.
            EXPECT_EQ(DigestDiff(DuelDigest(*duel), marks[m].digest), "") << "undone to step " << m;
            // Undo sets the counter to the action before the record's; the next step's first
            // record was written at this step's count.
            if (marks[m].position < undo.GetRecordCount()) {
                EXPECT_EQ(duel->GetActionCount(), undo.RecordAt(marks[m].position)->actionNumber - 1);
            }
        }
        // From the first mark, one call redoes all the steps, after which replaying is switched
        // off by hand.
        undo.ReplayToEnd();
        undo.SetReplaying(false);
        EXPECT_EQ(DigestDiff(DuelDigest(*duel), end.digest), "") << "redone to the end";
        // Redoing leaves the counter at the record's own number, where undoing left it one lower.
        EXPECT_EQ(duel->GetActionCount(), undo.LastRecord()->actionNumber);
        EXPECT_EQ(undo.GetPosition(), end.position);
    }
    // The kinds the rules write today are all covered.
    for (int32_t kind : {UNDO_STEP_CHANGE, UNDO_PHASE_BEGIN, UNDO_TURN_BEGIN, UNDO_ZONE_CHANGE_BEGIN,
                         UNDO_ZONE_CHANGE_END, UNDO_OBJECT_FLAG, UNDO_STACK_PUSH, UNDO_STACK_REMOVE,
                         UNDO_LIBRARY_ORDER, UNDO_LIFE_TOTAL, UNDO_TEAM_LIFE_TOTAL, UNDO_TEAM_WON,
                         UNDO_TEAM_ELIMINATED, UNDO_OBJECT_DAMAGE, UNDO_COUNTERS, UNDO_TEAM_POISON_COUNTERS,
                         UNDO_POISON_COUNTERS, UNDO_SPELL_CAST, UNDO_EXTRA_PHASE_ADDED, UNDO_EXTRA_PHASE_TAKEN,
                         UNDO_EXTRA_TURN_ADDED, UNDO_EXTRA_TURN_TAKEN, UNDO_TURN_ORDER_REVERSED,
                         UNDO_OBJECT_PARENT, UNDO_REVEAL_MASK, UNDO_TEMPORARY_EFFECT_ADD, UNDO_TEMPORARY_EFFECT_REMOVE,
                         UNDO_TOKEN_CREATED, UNDO_LANDS_PLAYED})
        EXPECT_TRUE(kindsSeen.count(kind)) << "no scenario writes kind " << kind;
}

// Adds a running two-player duel to the replay fixture, for tests that need no scenario table.
class UndoMoveTest : public UndoReplayTest {
protected:
    void SetUp() override
    {
        // Must come first: Start builds with the config, frame length and events that the base
        // puts in place.
        UndoReplayTest::SetUp();
        duel = Start(false);
        ASSERT_NE(duel, nullptr);
        ash = duel->GetPlayers()[0];
    }
    // A member of the derived fixture, so it is destroyed before the config and events held by the
    // base.
    std::unique_ptr<CDuel> duel;
    CPlayer* ash = nullptr;
};

TEST_F(UndoMoveTest, UndoAndRedoSetTheActionCounter)
{
    // The record takes its action number from this counter: 40 is stamped, undoing gives 39 and
    // redoing gives 40 again.
    duel->SetActionCount(40);
    CUndoRecord* record = duel->GetUndoBuffer().RecordLifeTotal(ash, 20, 17);
    ASSERT_NE(record, nullptr);
    // Writing a record does not change the duel, so the life total it describes is set separately.
    ash->SetLifeTotalDirect(17);
    duel->GetUndoBuffer().Undo(*record);
    EXPECT_EQ(duel->GetActionCount(), 39);
    EXPECT_EQ(ash->GetLifeTotal(), 20);
    duel->GetUndoBuffer().Redo(*record);
    EXPECT_EQ(duel->GetActionCount(), 40);
    EXPECT_EQ(ash->GetLifeTotal(), 17);
}

TEST_F(UndoMoveTest, RewindToUndoesAndDropsOnlyBackwards)
{
    CUndoBuffer& undo = duel->GetUndoBuffer();
    const int32_t start = undo.GetRecordCount();
    const std::string before = DuelDigest(*duel);
    ash->LoseLife(2);
    ash->DrawCard(true);
    const int32_t count = undo.GetRecordCount();
    // The position equals the count here, so this target is not behind it. The call is refused and
    // no record is lost.
    EXPECT_FALSE(undo.RewindTo(count)) << "not behind the position";
    EXPECT_FALSE(undo.RewindTo(count + 3));
    EXPECT_EQ(undo.GetRecordCount(), count);
    // Undoes the draw and the life loss and cuts their records, unlike MoveToIndex, which keeps
    // them for a redo.
    ASSERT_TRUE(undo.RewindTo(start));
    EXPECT_TRUE(undo.IsReplaying()) << "the caller resumes";
    EXPECT_EQ(undo.GetRecordCount(), start);
    EXPECT_EQ(undo.RecordAt(start), nullptr);
    EXPECT_EQ(DigestDiff(DuelDigest(*duel), before), "");
    // Without this the buffer would still be replaying, and the next life loss would write no
    // record.
    undo.Resume(false);
    EXPECT_FALSE(undo.IsReplaying());
    // Recording goes on after the resume.
    ash->LoseLife(1);
    EXPECT_EQ(undo.GetRecordCount(), start + 1);
}

TEST_F(UndoMoveTest, MoveToIndexStopsAtTheStartOfPlay)
{
    CUndoBuffer& undo = duel->GetUndoBuffer();
    const int32_t startOfPlay = undo.GetStartOfPlayPosition();
    ASSERT_GT(startOfPlay, 0) << "StartGame writes the start of play";
    ash->LoseLife(2);
    // Asked for 0, the walk stops just after the duel-start record; what lies before that is not
    // undone.
    undo.MoveToIndex(0);
    EXPECT_EQ(undo.GetPosition(), startOfPlay);
    EXPECT_EQ(ash->GetLifeTotal(), 20);
    EXPECT_EQ(undo.RecordAt(undo.GetPosition() - 1)->kind, UNDO_DUEL_START);
    // An index past the end is taken as the end: the loss of 2 is redone and life is 18 again.
    undo.MoveToIndex(undo.GetRecordCount() + 5);
    EXPECT_TRUE(undo.IsAtEnd());
    EXPECT_EQ(ash->GetLifeTotal(), 18);
    undo.Resume(false);
}

TEST_F(UndoMoveTest, SteppingBackIntoCombatReplaysFromTheStartOfCombat)
{
    CUndoBuffer& undo = duel->GetUndoBuffer();
    CTurnStructure& turn = duel->GetTurnStructure();
    turn.EnterStep(STEP_MAIN_1);
    turn.EnterStep(STEP_BEGIN_COMBAT);
    ASSERT_EQ(turn.GetPhase(), PHASE_COMBAT);
    // Taken right after entering the beginning of combat, so the newest step change is the one
    // that began it.
    const int32_t combatStart = undo.FindLastRecord(UNDO_STEP_CHANGE, UNDO_NONE, -1)->index;
    turn.EnterStep(STEP_DECLARE_ATTACKERS);
    ash->LoseLife(1); // a change inside combat
    // The position after the first loss, with life at 19; the second loss and the later steps are
    // what the walk must take back.
    const int32_t inCombat = undo.GetRecordCount();
    const std::string digest = DuelDigest(*duel);
    ash->LoseLife(1);
    turn.EnterStep(STEP_END_OF_COMBAT);
    turn.EnterStep(STEP_MAIN_2);
    ASSERT_GT(undo.GetRecordCount(), inCombat);

    // With the recheck on, the walk still ends exactly where asked, inside combat, and the digest
    // must be the one taken in play.
    undo.StepBackTo(inCombat, true);
    EXPECT_EQ(undo.GetPosition(), inCombat);
    EXPECT_EQ(DigestDiff(DuelDigest(*duel), digest), "");
    EXPECT_TRUE(undo.IsReplayingBackwards());
    // Without the recheck the walk stops where asked, and with the combat stop at the step change
    // into the beginning of combat.
    undo.StepBackTo(0, false, true);
    // One past the step change itself, so that record still counts as done and combat has just
    // begun.
    EXPECT_EQ(undo.GetPosition(), combatStart + 1);
    EXPECT_EQ(undo.RecordAt(undo.GetPosition() - 1)->Int(20), STEP_BEGIN_COMBAT);
    // Passing true takes the duel forward to the end of the history before play goes on, so both
    // losses count again: 20 - 1 - 1 = 18.
    undo.Resume(true);
    EXPECT_TRUE(undo.IsAtEnd());
    EXPECT_EQ(turn.GetStep(), STEP_MAIN_2);
    EXPECT_EQ(ash->GetLifeTotal(), 18);
}

// Undone back into the declaration of attackers, the turn is in that step again, whichever steps
// the undone line went on to: the replay of the step's start does not skip it because its
// attackers, not yet undone, stand declared.
TEST_F(UndoMoveTest, RollingBackIntoTheAttackDeclarationRestoresTheStep)
{
    CUndoBuffer& undo = duel->GetUndoBuffer();
    CTurnStructure& turn = duel->GetTurnStructure();
    BoardBuilder board(*duel);
    ASSERT_TRUE(board.Build("battlefield ash bear types=creature power=2 toughness=2 ready\n"
                            "battlefield brine eel types=creature power=1 toughness=3\n"));
    CCombat& combat = duel->GetCombat();
    turn.EnterStep(STEP_MAIN_1);
    turn.EnterStep(STEP_BEGIN_COMBAT);
    turn.EnterStep(STEP_DECLARE_ATTACKERS);
    ASSERT_EQ(turn.GetStep(), STEP_DECLARE_ATTACKERS);
    ASSERT_EQ(combat.GetState(), COMBAT_STATE_DECLARING_ATTACKERS);
    // The step has been entered but no attacker declared yet; each line of play below is rolled
    // back to this point.
    const int32_t declaring = undo.GetRecordCount();
    const std::string digest = DuelDigest(*duel);

    // Three ways to go on from the declaration: staying in the step, on to blockers, and right
    // through to the second main phase.
    const std::vector<TurnStep> lines[] = {
        {},
        {STEP_DECLARE_BLOCKERS},
        {STEP_DECLARE_BLOCKERS, STEP_COMBAT_DAMAGE, STEP_END_OF_COMBAT, STEP_MAIN_2},
    };
    for (const std::vector<TurnStep>& steps : lines) {
        SCOPED_TRACE(steps.size());
        // Possible again in each round because the roll-back before it undid the attack and cut
        // its records.
        board.Get("bear")->DeclareAttackOnPlayer(board.Seat("brine"), false);
        combat.FinishAttackDeclaration();
        for (TurnStep step : steps) turn.EnterStep(step);
        ASSERT_GT(undo.GetRecordCount(), declaring);
        // The records after the position are dropped and the duel can record at once, so the next
        // round needs no Resume.
        ASSERT_TRUE(duel->UndoToPosition(declaring, false));
        EXPECT_EQ(undo.GetRecordCount(), declaring);
        EXPECT_EQ(turn.GetStep(), STEP_DECLARE_ATTACKERS);
        EXPECT_EQ(turn.GetPhase(), PHASE_COMBAT);
        // Combat must be waiting for attackers again, with the bear no longer one of them, and not
        // in the state the undone line had reached.
        EXPECT_EQ(combat.GetState(), COMBAT_STATE_DECLARING_ATTACKERS);
        EXPECT_FALSE(board.Get("bear")->IsAttacking());
        EXPECT_EQ(DigestDiff(DuelDigest(*duel), digest), "");
    }
}

// Who declares in a declaration step: those with a creature that may attack (block), and nobody
// else, whether the step is entered in play or by a walk back into it. The walk's entry asks each
// player once and its step work reads those answers; a wrong answer kept would show here.
TEST_F(UndoMoveTest, TheDeclaringPlayersOfAStepEnteredByAWalkAreThoseWhoMayDeclare)
{
    // One board and the step to enter on it, with the declaration mode expected of each seat; both
    // modes are checked twice, in play and after the walk.
    struct Case {
        const char* name;
        const char* board;
        TurnStep step;
        int32_t ashMode;
        int32_t brineMode;
    };
    const Case cases[] = {
        {"ash may attack", "battlefield ash bear types=creature power=2 toughness=2 ready\n", STEP_DECLARE_ATTACKERS,
         COMBAT_STATE_DECLARING_ATTACKERS, COMBAT_STATE_NONE},
        {"ash may attack, brine's creature may not",
         "battlefield ash bear types=creature power=2 toughness=2 ready\n"
         "battlefield brine eel types=creature power=1 toughness=3 ready\n",
         STEP_DECLARE_ATTACKERS, COMBAT_STATE_DECLARING_ATTACKERS, COMBAT_STATE_NONE},
        {"brine may block",
         "battlefield ash bear types=creature power=2 toughness=2 ready\n"
         "battlefield brine eel types=creature power=1 toughness=3\n",
         STEP_DECLARE_BLOCKERS, COMBAT_STATE_NONE, COMBAT_STATE_DECLARING_BLOCKERS},
        {"brine's creature is tapped",
         "battlefield ash bear types=creature power=2 toughness=2 ready\n"
         "battlefield brine eel types=creature power=1 toughness=3 tapped\n",
         STEP_DECLARE_BLOCKERS, COMBAT_STATE_NONE, COMBAT_STATE_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A duel for each case, apart from the fixture's own, so the creatures of one board do not
        // stand on the next.
        std::unique_ptr<CDuel> fresh = Start(false);
        ASSERT_NE(fresh, nullptr);
        CUndoBuffer& undo = fresh->GetUndoBuffer();
        CTurnStructure& turn = fresh->GetTurnStructure();
        BoardBuilder board(*fresh);
        ASSERT_TRUE(board.Build(c.board));
        CPlayer* ashSeat = fresh->GetPlayers()[0];
        CPlayer* brineSeat = fresh->GetPlayers()[1];
        turn.EnterStep(STEP_MAIN_1);
        turn.EnterStep(STEP_BEGIN_COMBAT);
        turn.EnterStep(STEP_DECLARE_ATTACKERS);
        // Blocks need an attacker, so the bear attacks first; the two attack cases stop at the
        // step already entered.
        if (c.step == STEP_DECLARE_BLOCKERS) {
            board.Get("bear")->DeclareAttackOnPlayer(brineSeat, false);
            fresh->GetCombat().FinishAttackDeclaration();
            turn.EnterStep(STEP_DECLARE_BLOCKERS);
        }
        ASSERT_EQ(turn.GetStep(), c.step);
        const int32_t entered = undo.GetRecordCount();
        // Checked in play first, which shows that the expected modes hold there before the walk is
        // measured against them.
        EXPECT_EQ(ashSeat->GetDeclarationMode(), c.ashMode) << "in play";
        EXPECT_EQ(brineSeat->GetDeclarationMode(), c.brineMode) << "in play";

        // On to the end of the turn's combat and back by a walk, which enters the step again
        // from the start of combat.
        ashSeat->LoseLife(1);
        // Both modes are cleared by hand, so what is found after the walk was set by the walk and
        // not left over from play.
        ashSeat->SetDeclarationMode(COMBAT_STATE_NONE);
        brineSeat->SetDeclarationMode(COMBAT_STATE_NONE);
        turn.EnterStep(STEP_END_OF_COMBAT);
        turn.EnterStep(STEP_MAIN_2);
        // Going back from the second main phase crosses the end of combat and enters the
        // declaration step again.
        ASSERT_TRUE(fresh->UndoToPosition(entered, false));
        EXPECT_EQ(turn.GetStep(), c.step);
        EXPECT_EQ(ashSeat->GetDeclarationMode(), c.ashMode) << "walked back";
        EXPECT_EQ(brineSeat->GetDeclarationMode(), c.brineMode) << "walked back";
    }
}

// A walk that goes on past a declaration step leaves who may declare there unasked: every position
// of a turn's combat that a long walk reaches (back from the end of the turn, forward from its
// start) has the digest and the declaring players it had in play.
TEST_F(UndoMoveTest, AWalkPastTheDeclarationStepsLeavesEachPositionAsPlayHadIt)
{
    std::unique_ptr<CDuel> fresh = Start(false);
    ASSERT_NE(fresh, nullptr);
    CUndoBuffer& undo = fresh->GetUndoBuffer();
    CTurnStructure& turn = fresh->GetTurnStructure();
    BoardBuilder board(*fresh);
    ASSERT_TRUE(board.Build("battlefield ash bear types=creature power=2 toughness=2 ready\n"
                            "battlefield ash wolf types=creature power=3 toughness=1 ready\n"
                            "battlefield brine eel types=creature power=1 toughness=3\n"));
    CPlayer* ashSeat = fresh->GetPlayers()[0];
    CPlayer* brineSeat = fresh->GetPlayers()[1];
    // The declaration modes are written after the digest, so a wrong declaring player shows even
    // where the digests agree.
    const auto state = [&] {
        return DuelDigest(*fresh) + " modes " + std::to_string(ashSeat->GetDeclarationMode()) + "," +
               std::to_string(brineSeat->GetDeclarationMode());
    };
    struct Mark {
        int32_t position;
        std::string state;
    };
    std::vector<Mark> marks;
    const auto mark = [&] { marks.push_back({undo.GetRecordCount(), state()}); };
    turn.EnterStep(STEP_MAIN_1);
    // Just before combat begins, so a walk forward from here crosses the step changes of the whole
    // combat.
    const int32_t start = undo.GetRecordCount();
    turn.EnterStep(STEP_BEGIN_COMBAT);
    turn.EnterStep(STEP_DECLARE_ATTACKERS);
    // Three positions are marked: attackers being declared, blockers being declared, and a life
    // loss within the block step.
    mark();
    board.Get("bear")->DeclareAttackOnPlayer(brineSeat, false);
    fresh->GetCombat().FinishAttackDeclaration();
    turn.EnterStep(STEP_DECLARE_BLOCKERS);
    mark();
    brineSeat->LoseLife(2);
    mark();
    turn.EnterStep(STEP_END_OF_COMBAT);
    turn.EnterStep(STEP_MAIN_2);
    const int32_t end = undo.GetRecordCount();
    for (const Mark& m : marks) {
        SCOPED_TRACE("position " + std::to_string(m.position));
        // Going to the end first makes the walk back start from the same place for each mark,
        // beyond the end of combat.
        undo.MoveToIndex(end);
        undo.MoveToIndex(m.position); // one walk back across the steps after it
        EXPECT_EQ(DigestDiff(state(), m.state), "") << "walked back";
        // The same mark is then approached from the other side, where the steps before it are
        // redone instead of undone.
        undo.MoveToIndex(start);
        undo.MoveToIndex(m.position); // one walk forward across the steps before it
        EXPECT_EQ(DigestDiff(state(), m.state), "") << "walked forward";
    }
}

// A walk over the history re-evaluates the continuous effects once, for the position it reaches,
// not at each step change it passes: the characteristics are those of that position either way.
TEST_F(UndoMoveTest, AWalkOverStepChangesLeavesTheCharacteristicsOfThePositionItReaches)
{
    CUndoBuffer& undo = duel->GetUndoBuffer();
    CTurnStructure& turn = duel->GetTurnStructure();
    BoardBuilder board(*duel);
    ASSERT_TRUE(board.Build("battlefield ash att card=ASHGROVE_SKIRMISHER ready\n"));
    CObject* att = board.Get("att");
    CStateBasedActions& effects = duel->GetStateBasedActions();
    turn.EnterStep(STEP_MAIN_1);
    // The power and toughness read next come out of this pass, which makes them the values without
    // the pump.
    effects.ReevaluateContinuousEffects();
    const int32_t power = att->GetCharacteristics().GetPower();
    const int32_t toughness = att->GetCharacteristics().GetToughness();

    TemporaryEffectValues values;
    values.kind = TEMPORARY_EFFECT_ADD_PT;
    values.source = att;
    values.player = ash;
    values.affectedObject = att;
    values.value2 = 2;
    values.value3 = 1;
    duel->GetTemporaryEffects().Add(values, nullptr, false);
    // An added effect shows in the characteristics after a pass; the two differences to expect are
    // +2 power and +1 toughness.
    effects.ReevaluateContinuousEffects();
    ASSERT_EQ(att->GetCharacteristics().GetPower(), power + 2);
    const int32_t pumped = undo.GetRecordCount();
    const std::string pumpedDigest = DuelDigest(*duel);

    // On through combat (steps whose entry re-evaluates the effects) into the second main
    // phase, where the pump ends.
    for (TurnStep step : {STEP_BEGIN_COMBAT, STEP_DECLARE_ATTACKERS, STEP_END_OF_COMBAT, STEP_MAIN_2}) turn.EnterStep(step);
    // Nothing in the steps is relied on to end the pump: it is removed here, and the pass after it
    // brings the power back down.
    duel->GetTemporaryEffects().RemoveForObject(*att);
    effects.ReevaluateContinuousEffects();
    ASSERT_EQ(att->GetCharacteristics().GetPower(), power);
    const int32_t end = undo.GetRecordCount();
    const std::string endDigest = DuelDigest(*duel);

    // Back, forward and back again, so each position is reached over the same step changes and the
    // pumped one is tested twice. The digests are held by pointer, as both strings outlive the
    // table.
    const struct {
        int32_t position;
        int32_t power;
        int32_t toughness;
        const std::string* digest;
    } walks[] = {{pumped, power + 2, toughness + 1, &pumpedDigest}, {end, power, toughness, &endDigest}, {pumped, power + 2, toughness + 1, &pumpedDigest}};
    for (const auto& walk : walks) {
        SCOPED_TRACE(walk.position);
        undo.MoveToIndex(walk.position);
        EXPECT_EQ(undo.GetPosition(), walk.position);
        EXPECT_EQ(att->GetCharacteristics().GetPower(), walk.power);
        EXPECT_EQ(att->GetCharacteristics().GetToughness(), walk.toughness);
        EXPECT_EQ(DigestDiff(DuelDigest(*duel), *walk.digest), "");
        EXPECT_FALSE(undo.DefersEffects()) << "the walk's deferral ends with it";
    }
    // What the walk left is what a fresh pass makes of the position.
    effects.ReevaluateContinuousEffects();
    EXPECT_EQ(att->GetCharacteristics().GetPower(), power + 2);

    // The other walks put their passes off to their ends as well: a move on, a rewind, and a
    // roll-back over a history played again after the rewind cut it.
    const auto expectReached = [&](const char* walk, int32_t expectedPower, const std::string& digest) {
        SCOPED_TRACE(walk);
        EXPECT_EQ(att->GetCharacteristics().GetPower(), expectedPower);
        EXPECT_EQ(DigestDiff(DuelDigest(*duel), digest), "");
        EXPECT_FALSE(undo.DefersEffects());
    };
    undo.MoveTo(end);
    EXPECT_EQ(undo.GetPosition(), end);
    expectReached("MoveTo", power, endDigest);
    // Cuts the records after the pump, so the position saved as end no longer exists and the steps
    // are played again below.
    ASSERT_TRUE(undo.RewindTo(pumped));
    expectReached("RewindTo", power + 2, pumpedDigest);
    undo.Resume(false);
    for (TurnStep step : {STEP_BEGIN_COMBAT, STEP_DECLARE_ATTACKERS, STEP_END_OF_COMBAT, STEP_MAIN_2}) turn.EnterStep(step);
    duel->GetTemporaryEffects().RemoveForObject(*att);
    effects.ReevaluateContinuousEffects();
    ASSERT_EQ(att->GetCharacteristics().GetPower(), power);
    ASSERT_GT(undo.GetRecordCount(), pumped);
    // Cuts the history as the rewind did, and like it is followed by a Resume before play goes on.
    undo.RollBackTo(pumped);
    EXPECT_EQ(undo.GetRecordCount(), pumped);
    expectReached("RollBackTo", power + 2, pumpedDigest);
    undo.Resume(false);

    // Walks one after another as one (a search popping its levels back): only the last walk's
    // end passes, whatever step changes the earlier ones passed.
    for (TurnStep step : {STEP_BEGIN_COMBAT, STEP_DECLARE_ATTACKERS, STEP_END_OF_COMBAT, STEP_MAIN_2}) turn.EnterStep(step);
    // A halfway goal after combat; the pump is still in force here, as it is removed only after
    // the cleanup step.
    const int32_t secondMain = undo.GetRecordCount();
    for (TurnStep step : {STEP_END_OF_TURN, STEP_CLEANUP}) turn.EnterStep(step);
    duel->GetTemporaryEffects().RemoveForObject(*att);
    effects.ReevaluateContinuousEffects();
    ASSERT_EQ(att->GetCharacteristics().GetPower(), power);
    // Read after the last pass asked for by hand, so what is added from here on comes from the
    // walks.
    const uint64_t passes = effects.GetPassCount();
    // From here to EndWalks the two roll-backs count as one, so reaching the halfway goal costs no
    // evaluation.
    undo.BeginWalks();
    EXPECT_TRUE(duel->UndoToPosition(secondMain));
    EXPECT_TRUE(duel->UndoToPosition(pumped));
    EXPECT_EQ(effects.GetPassCount(), passes) << "no pass before the last walk's end";
    undo.EndWalks();
    // One pass for both walks together, made when the group is closed; the buffer remembers its
    // number as the last walk's.
    EXPECT_EQ(effects.GetPassCount(), passes + 1);
    EXPECT_EQ(undo.GetLastWalkPass(), effects.GetPassCount());
    expectReached("two walks as one", power + 2, pumpedDigest);
}

TEST_F(UndoMoveTest, UndoToPositionCoversEveryKindAndDropsTheRest)
{
    CUndoBuffer& undo = duel->GetUndoBuffer();
    BoardBuilder board(*duel);
    ASSERT_TRUE(board.Build(BOARD));
    const int32_t start = undo.GetRecordCount();
    const std::string before = DuelDigest(*duel);
    // Four unlike changes in a row (counters, an extra turn, a library order and a zone move), so
    // one call has to undo several kinds of record.
    board.Get("bear")->AddCounters(7, 3);
    duel->GetTurnStructure().AddExtraTurn(duel->GetTeamAt(1), 0);
    ash->ShuffleLibrary(true, false);
    board.Get("eel")->PutInGraveyard();
    PerformQueuedZoneMoves(*duel);
    EXPECT_TRUE(duel->UndoToPosition(start));
    EXPECT_EQ(DigestDiff(DuelDigest(*duel), before), "");
    EXPECT_EQ(undo.GetRecordCount(), start);
    // Recording is on again without a Resume, where RewindTo leaves that to its caller.
    EXPECT_FALSE(undo.IsReplaying());
    EXPECT_FALSE(duel->UndoToPosition(start)) << "already there";
}

TEST_F(UndoMoveTest, NothingMovesWhileTheDuelIsBusy)
{
    CUndoBuffer& undo = duel->GetUndoBuffer();
    const int32_t start = undo.GetRecordCount();
    ash->LoseLife(4);
    // Holds the history still until the matching decrement, as if the duel were in the middle of
    // something.
    duel->IncrementBusy();
    EXPECT_FALSE(undo.IsDuelIdle());
    EXPECT_FALSE(undo.RewindTo(start));
    // Gives no result to test, so the refusal is read from the duel: the position stays one past
    // start and life stays at 16.
    undo.MoveToIndex(start);
    EXPECT_EQ(undo.GetPosition(), start + 1);
    EXPECT_EQ(ash->GetLifeTotal(), 16);
    // A refused walk must not leave replaying on, or the play that follows would go unrecorded.
    EXPECT_FALSE(undo.IsReplaying());
    duel->DecrementBusy();
    EXPECT_TRUE(undo.RewindTo(start));
    undo.Resume(false);
    EXPECT_EQ(ash->GetLifeTotal(), 20);
}

TEST_F(UndoMoveTest, AQueuedDecisionHoldsTheHistoryOnlyWhileItHasItsSource)
{
    CUndoBuffer& undo = duel->GetUndoBuffer();
    // Has no source, so it stands for an entry whose decision is gone; it sits at the front of the
    // queue without making the duel busy.
    DecisionRecord emptied;
    ash->GetDecisionQueue().Push(emptied);
    EXPECT_TRUE(undo.IsDuelIdle()) << "a first entry without a decision holds nothing";
    undo.SetReplaying(false);
    ash->GetDecisionQueue().PopFront();

    DecisionRecord play;
    // Setting the source is all that makes this entry differ from the empty one, and it is enough
    // to hold the history.
    play.source = ash->GetLibrary().front();
    ash->GetDecisionQueue().Push(play);
    EXPECT_FALSE(undo.IsDuelIdle());
    EXPECT_FALSE(undo.IsReplaying());
    ash->GetDecisionQueue().PopFront();
}

// An activated ability whose activations count on its source's per-turn tally.
class TalliedAbility : public ReplayAbility {
public:
    TalliedAbility(int32_t id, int32_t key) : ReplayAbility(id), m_key(key) {}
    // The key under which the source object counts activations; the same number is later used to
    // read the tally.
    int32_t GetActivationTallyKey() const override { return m_key; }

private:
    int32_t m_key;
};

TEST_F(UndoMoveTest, UndoingAnActivationTakesItOffTheTallyAndRedoingPutsItBack)
{
    BoardBuilder board(*duel);
    ASSERT_TRUE(board.Build(BOARD));
    CObject* bear = board.Get("bear");
    TalliedAbility tallied(601, 77);
    ReplayAbility plain(602);
    duel->RegisterStackAbility(&tallied);
    duel->RegisterStackAbility(&plain);
    CUndoBuffer& undo = duel->GetUndoBuffer();
    CStack& stack = duel->GetStack();
    // Three pushes follow, one record each: the plain ability's ends at start + 1, the tallied
    // ones' at start + 2 and start + 3.
    const int32_t start = undo.GetRecordCount();
    ASSERT_TRUE(stack.PushAbility(0, ash, &plain, bear, nullptr));
    // Activated twice, as the activation does it: the push, then the count.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(stack.PushAbility(0, ash, &tallied, bear, nullptr));
        // Counting is a call of its own beside the push. Undoing and redoing the push have to keep
        // the tally in step with it.
        bear->NoteActivation(tallied.GetActivationTallyKey());
    }
    const int32_t pushed = undo.GetRecordCount();
    stack.FinishAbilityEntry(stack.GetTop()->GetId());
    const int32_t end = undo.GetRecordCount();
    ASSERT_GT(end, pushed);
    ASSERT_EQ(undo.LastRecord()->kind, UNDO_STACK_REMOVE);
    ASSERT_EQ(bear->CountActivations(77), 2);

    // Puts the finished entry back on the stack. Nothing was activated by finishing it, so nothing
    // is taken off the tally.
    undo.MoveToIndex(pushed);
    EXPECT_EQ(bear->CountActivations(77), 2) << "a removal leaves the tally alone";
    // Undoes both tallied pushes and leaves the plain one on the stack; the empty tally shows that
    // the plain ability added no entry.
    undo.MoveToIndex(start + 1);
    EXPECT_EQ(bear->CountActivations(77), 0);
    EXPECT_TRUE(bear->GetActivationTally().empty()) << "the ability without a key counted nothing";
    // Redoes the first of the two tallied pushes, so one of the two activations is back.
    undo.MoveToIndex(start + 2);
    EXPECT_EQ(bear->CountActivations(77), 1);
    undo.MoveToIndex(end);
    EXPECT_EQ(bear->CountActivations(77), 2);
    undo.Resume(false);
}

// Every object of one card shares its abilities' ids: entries of two objects with abilities of the
// same id, taken off by undo and put back by redo, each come back with its own object's ability.
TEST_F(UndoMoveTest, TwoObjectsAbilitiesOfOneIdComeBackToTheirOwnEntries)
{
    BoardBuilder board(*duel);
    ASSERT_TRUE(board.Build(BOARD));
    CObject* bear = board.Get("bear");
    CObject* eel = board.Get("eel");
    // Two abilities share the id 710 on purpose, so the id alone cannot tell their entries apart.
    ReplayAbility bears(710);
    ReplayAbility eels(710);
    ReplayAbility shared(711);
    // Registering with an object ties the ability to it; the third is registered without one and
    // is found for whichever object asks.
    duel->RegisterStackAbility(&bears, bear);
    duel->RegisterStackAbility(&eels, eel);
    duel->RegisterStackAbility(&shared);
    EXPECT_EQ(duel->FindStackAbility(710, bear), &bears);
    EXPECT_EQ(duel->FindStackAbility(710, eel), &eels);
    EXPECT_EQ(duel->FindStackAbility(710, board.Get("spark")), nullptr) << "another object's is never borrowed";
    EXPECT_EQ(duel->FindStackAbility(711, bear), &shared) << "one registered for no object serves any";

    CUndoBuffer& undo = duel->GetUndoBuffer();
    CStack& stack = duel->GetStack();
    const int32_t start = undo.GetRecordCount();
    ASSERT_TRUE(stack.PushAbility(0, ash, &bears, bear, nullptr));
    ASSERT_TRUE(stack.PushAbility(0, ash, &eels, eel, nullptr));
    const int32_t end = undo.GetRecordCount();
    // Going back takes both entries off, so the ones compared later were rebuilt from their
    // records.
    undo.MoveToIndex(start);
    EXPECT_TRUE(stack.IsEmpty());
    undo.MoveToIndex(end);
    ASSERT_EQ(stack.GetEntries().size(), 2u);
    // The abilities are compared by address, since their ids are equal and would not show a
    // mix-up.
    for (const CStackEntry& entry : stack.GetEntries())
        EXPECT_EQ(entry.GetAbility(), entry.GetObject() == bear ? &bears : &eels);
    undo.Resume(false);
}

// Abilities without an id of their own (a test's or a tool's) are named by the number the duel
// gives each when it is first recorded: their entries come back to them, and not as spells.
TEST_F(UndoMoveTest, AbilitiesWithoutAnIdComeBackToTheirEntries)
{
    BoardBuilder board(*duel);
    ASSERT_TRUE(board.Build(BOARD));
    CObject* bear = board.Get("bear");
    // Both return -1 as their id, which would leave their records alike if nothing else named
    // them.
    ReplayAbility first(-1);
    ReplayAbility second(-1);
    CUndoBuffer& undo = duel->GetUndoBuffer();
    CStack& stack = duel->GetStack();
    const int32_t start = undo.GetRecordCount();
    ASSERT_TRUE(stack.PushAbility(0, ash, &first, bear, nullptr));
    ASSERT_TRUE(stack.PushAbility(0, ash, &second, bear, nullptr));
    const int32_t end = undo.GetRecordCount();
    EXPECT_NE(duel->GetRecordedStackAbilityId(&first), duel->GetRecordedStackAbilityId(&second));
    // The numbers given lie below -1, so they cannot be taken for the mark of a missing id.
    EXPECT_LT(duel->GetRecordedStackAbilityId(&first), -1);
    undo.MoveToIndex(start);
    EXPECT_TRUE(stack.IsEmpty());
    undo.MoveToIndex(end);
    ASSERT_EQ(stack.GetEntries().size(), 2u);
    // A set holds each ability once and forgets the order, so the comparison fails if one of them
    // came back for both entries.
    std::set<const IStackAbility*> back;
    for (const CStackEntry& entry : stack.GetEntries()) back.insert(entry.GetAbility());
    EXPECT_EQ(back, (std::set<const IStackAbility*>{&first, &second}));
    undo.Resume(false);
}

TEST_F(UndoMoveTest, RecordsNameThingsByIdSoACopyResolvesInItsOwnDuel)
{
    // Started with the same configuration as the fixture's duel, so the same id names the matching
    // player in both.
    std::unique_ptr<CDuel> other = Start(false);
    ASSERT_NE(other, nullptr);
    CUndoRecord* record = duel->GetUndoBuffer().RecordLifeTotal(ash, 20, 11);
    ASSERT_NE(record, nullptr);
    CUndoRecord copy = *record;
    // The owner decides in which duel the ids are looked up; the words of the copied record stay
    // as they were.
    copy.owner = other.get();
    EXPECT_EQ(copy.PlayerAt(12), other->GetPlayers()[0]);
    EXPECT_NE(copy.PlayerAt(12), ash);
    other->GetUndoBuffer().Redo(copy);
    // The redo reaches the other duel's player alone. In the first duel the change was written but
    // not made, so ash keeps 20.
    EXPECT_EQ(other->GetPlayers()[0]->GetLifeTotal(), 11);
    EXPECT_EQ(ash->GetLifeTotal(), 20);
}

} // namespace
