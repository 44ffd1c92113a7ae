// A planar duel over the shipped plane deck, with the card scripts running: the plane deck's
// opening order, the planar die (faces, cost, refusals, the blank override), moving on to the
// next plane through the Riftwalk ability and a phenomenon, undo and redo of all of it, and the
// hand-off of the plane cards when the active player loses.
#include "rules/duel/BoardBuilder.h"
#include "rules/duel/ScriptedDuelFixture.h"

#include "rules/duel/Stack.h"
#include "rules/duel/StateBasedActions.h"
#include "rules/duel/TriggerStore.h"
#include "rules/duel/TurnStructure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace {

using namespace VOR;

// A presentation that keeps the die faces shown, the planes turned up and who sits in its avatar
// seats.
class PlanarPresentation : public CHeadlessPresentation {
public:
    void ShowPlanarDie(const CPlayer* player, int32_t face) override { faces.push_back({player, face}); }
    void ShowNewPlane(CObject* plane) override { planes.push_back(plane); }
    void TakeAvatarSeat(CPlayer& player) override
    {
        for (const CPlayer*& seat : seats) {
            if (seat) continue;
            seat = &player;
            return;
        }
    }
    void ReleaseAvatarSeat(const CPlayer& player) override
    {
        for (const CPlayer*& seat : seats)
            if (seat == &player) seat = nullptr;
    }
    std::vector<std::pair<const CPlayer*, int32_t>> faces;
    std::vector<CObject*> planes;
    std::array<const CPlayer*, 4> seats = {};
};

// A network whose game can be switched on after the set-up, keeping the rolls it was told of.
class PlanarNetwork : public CHeadlessNetwork {
public:
    int32_t RunLevel() const override { return runLevel; }
    void SendPlanarRoll(const CPlayer& player, int32_t outcome) override
    {
        sent.push_back({&player, outcome});
        duringSpecialAction.push_back(player.GetDuel() && player.GetDuel()->IsSpecialActionUnderway());
    }
    int32_t runLevel = 0;
    std::vector<std::pair<const CPlayer*, int32_t>> sent;
    std::vector<bool> duringSpecialAction;
};

class PlanarDuelTest : public duel_test::ScriptedDuelFixture {
protected:
    void SetUp() override
    {
        DuelFixture::SetUp();
        services.presentation = &presentation;
        services.network = &network;
        shell.SetFrameSeconds(1.0f / 60.0f);
        LoadCoreScripts();
        CDuelConfig setup = duel_test::TwoPlayerConfig();
        setup.gameType = GAME_TYPE_PLANAR;
        StartDuel(setup);
        ASSERT_EQ(ash->GetName(), L"Ash");
        duel->StartGame(true, false, 11);
        EnterStep(STEP_MAIN_1);
        ASSERT_NE(duel->GetActivePlane(), nullptr);
    }
    // Puts the waiting triggers on the stack (each through its controller's activation decision)
    // and resolves the stack.
    void Settle()
    {
        for (int32_t i = 0; i < 10; ++i) {
            duel->GetTriggerStore().PutPendingTriggersOnStack(*duel);
            for (CPlayer* player : duel->GetPlayers()) player->ProcessDecisions();
        }
        for (int32_t i = 0; i < 10 && !duel->GetStack().IsEmpty(); ++i) duel->GetStack().ResolveTop();
        PerformQueuedZoneMoves(*duel);
    }
    void EnterStep(TurnStep step)
    {
        duel->GetTurnStructure().EnterStep(step);
        Settle();
    }
    // The random state whose next die roll shows the face.
    uint32_t StateForFace(int32_t face)
    {
        const uint32_t saved = duel->GetRandomState();
        for (uint32_t state = 1;; ++state) {
            duel->SetRandomState(state);
            if (duel->RandomBetween(1, 6) == face) {
                duel->SetRandomState(saved);
                return state;
            }
        }
    }
    // Rolls the face, lets the die's pause run out and resolves what the roll triggered.
    int32_t Roll(CPlayer* player, int32_t face)
    {
        duel->SetRandomState(StateForFace(face));
        const int32_t outcome = player->RollPlanarDie();
        shell.AdvanceGameClock(3.5f);
        duel->UpdatePresentationPause();
        Settle();
        return outcome;
    }
    // Makes the card the active plane (its current one goes to the bottom of the plane deck).
    void MakeActive(const wchar_t* name)
    {
        for (int32_t turns = 0; turns < 4; ++turns) {
            if (duel->GetActivePlane()->GetSpec()->GetFileName() == name) return;
            ash->MoveToNextPlane();
            Settle();
        }
        FAIL() << "no such plane in the plane deck";
    }
    int32_t UntappedLands(const CPlayer* player) const
    {
        int32_t n = 0;
        for (CObject* object : *duel->GetDuelZone(ZONE_BATTLEFIELD))
            n += object->GetOwner() == player && object->HasCardType(CARD_TYPE_LAND) && !object->IsTapped();
        return n;
    }
    // Who holds the plane deck: the duel's planar controller, bound to the deck and sitting in the
    // first avatar seat, and nobody else.
    void ExpectPlanarController(const CPlayer* holder)
    {
        EXPECT_EQ(duel->GetPlanarController(), holder);
        EXPECT_EQ(presentation.seats[0], holder);
        for (CPlayer* player : duel->GetPlayers()) {
            EXPECT_EQ(player->GetSharedPlaneDeck(), player == holder ? duel->GetDuelZone(ZONE_PLANE_DECK) : nullptr)
                << "seat " << player->GetUniqueId();
            const auto seated = std::count(presentation.seats.begin(), presentation.seats.end(), player);
            EXPECT_EQ(seated, player == holder ? 1 : 0) << "seat " << player->GetUniqueId();
        }
    }

    PlanarPresentation presentation;
    PlanarNetwork network;
};

TEST_F(PlanarDuelTest, TheGameOpensOnAPlaneForEverySeed)
{
    for (uint32_t seed : {1u, 2u, 3u, 5u, 8u, 13u, 21u, 34u}) {
        duel->SetRandomState(seed);
        duel->ShufflePlaneDeck();
        ASSERT_NE(duel->GetPlaneDeckCard(0), nullptr);
        EXPECT_TRUE(duel->GetPlaneDeckCard(0)->HasCardType(CARD_TYPE_PLANE)) << "seed " << seed;
    }
    EXPECT_TRUE(duel->GetActivePlane()->HasCardType(CARD_TYPE_PLANE));
    EXPECT_EQ(duel->GetPlanarController(), ash);
    EXPECT_EQ(ash->GetSharedPlaneDeck(), duel->GetDuelZone(ZONE_PLANE_DECK));
    EXPECT_EQ(brine->GetSharedPlaneDeck(), nullptr);
}

TEST_F(PlanarDuelTest, TheDieShowsChaosRiftwalkOrABlankAndTheOverrideReadsTheBlank)
{
    MakeActive(L"VELLMOOR_SPIRES");
    struct Case {
        int32_t face;
        int32_t override; // -1 none
        int32_t outcome;
    } cases[] = {
        {1, -1, CPlayer::PLANAR_CHAOS},
        {3, -1, CPlayer::PLANAR_BLANK},
        {5, -1, CPlayer::PLANAR_BLANK},
        {3, 2, CPlayer::PLANAR_RIFTWALK},
        {1, 2, CPlayer::PLANAR_CHAOS},
        {6, -1, CPlayer::PLANAR_RIFTWALK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "face " << c.face << " override " << c.override);
        MakeActive(L"VELLMOOR_SPIRES");
        ash->SetPlanarDieRollCount(0); // every roll free
        duel->ClearPlanarDieOverride();
        if (c.override >= 0) duel->SetPlanarDieOverride(c.override);
        const int32_t life = ash->GetLifeTotal();
        CObject* plane = duel->GetActivePlane();
        EXPECT_EQ(Roll(ash, c.face), c.outcome);
        EXPECT_EQ(ash->GetLastPlanarDieRoll(), c.outcome);
        EXPECT_EQ(duel->GetLastPlanarRoll(), c.outcome);
        const bool moved = c.outcome == CPlayer::PLANAR_RIFTWALK;
        // (Moving on may meet a phenomenon that changes life totals too.)
        if (!moved) {
            EXPECT_EQ(ash->GetLifeTotal(), life + (c.outcome == CPlayer::PLANAR_CHAOS ? 3 : 0)) << "the chaos ability";
        }
        EXPECT_EQ(duel->GetActivePlane() != plane, moved) << "the Riftwalk ability travels on";
        // A Riftwalk outcome uses the override up; a chaos outcome leaves it.
        if (c.override >= 0) {
            EXPECT_EQ(duel->HasPlanarDieOverride(), !moved);
        }
    }
}

TEST_F(PlanarDuelTest, EachRollCostsOneMoreAndRefusalsPayNothing)
{
    duel_test::BoardBuilder board(*duel);
    ASSERT_TRUE(board.Build("battlefield ash f1 card=FOREST\nbattlefield ash f2 card=FOREST\n"));
    MakeActive(L"CINDERGLASS_WASTES");
    EXPECT_TRUE(ash->CanAffordPlanarRoll(false));
    EXPECT_EQ(Roll(ash, 3), CPlayer::PLANAR_BLANK);
    EXPECT_EQ(UntappedLands(ash), 2) << "the first roll of a turn is free";
    EXPECT_EQ(Roll(ash, 4), CPlayer::PLANAR_BLANK);
    EXPECT_EQ(UntappedLands(ash), 1) << "the second costs one";
    EXPECT_EQ(ash->GetPlanarDieRollCount(), 2);
    EXPECT_FALSE(ash->CanAffordPlanarRoll(false));
    EXPECT_EQ(Roll(ash, 4), CPlayer::PLANAR_CANNOT_PAY) << "the third costs two";
    EXPECT_EQ(UntappedLands(ash), 1);
    EXPECT_EQ(ash->GetPlanarDieRollCount(), 2);
    EXPECT_EQ(Roll(brine, 3), CPlayer::PLANAR_NOT_NOW) << "not on the other team's turn";

    // A chaos result of the wastes deals damage to each player; then the die's pause holds the
    // duel, and no roll is at sorcery speed until it has run out.
    ash->SetPlanarDieRollCount(0);
    const int32_t life = brine->GetLifeTotal();
    const int32_t ashLife = ash->GetLifeTotal();
    EXPECT_EQ(Roll(ash, 1), CPlayer::PLANAR_CHAOS);
    EXPECT_EQ(brine->GetLifeTotal(), life - 2);
    EXPECT_EQ(ash->GetLifeTotal(), ashLife - 2);
    ash->SetPlanarDieRollCount(0);
    duel->SetRandomState(StateForFace(3));
    EXPECT_EQ(ash->RollPlanarDie(), CPlayer::PLANAR_BLANK);
    EXPECT_FALSE(ash->IsSorcerySpeedNow()) << "the die is being shown";
    EXPECT_EQ(ash->RollPlanarDie(), CPlayer::PLANAR_NOT_NOW);
    shell.AdvanceGameClock(3.5f);
    duel->UpdatePresentationPause();
    EXPECT_TRUE(ash->IsSorcerySpeedNow());

    // Outside a main phase nothing is rolled; the next turn starts the tally again.
    EnterStep(STEP_END_OF_TURN);
    EXPECT_EQ(Roll(ash, 3), CPlayer::PLANAR_NOT_NOW);
    ash->BeginPlanarTurn();
    EXPECT_EQ(ash->GetPlanarDieRollCount(), 0);
    EXPECT_EQ(ash->GetLastPlanarDieRoll(), -1);
}

TEST_F(PlanarDuelTest, ARiftwalkAndAPhenomenonMoveOnAndUndoAndRedoPutEverythingBack)
{
    MakeActive(L"VELLMOOR_SPIRES");
    CUndoBuffer& undo = duel->GetUndoBuffer();
    const int32_t start = undo.GetRecordCount();
    const std::vector<CObject*> deckBefore = *duel->GetDuelZone(ZONE_PLANE_DECK);
    CObject* spires = duel->GetActivePlane();

    // Riftwalk: the spires go under and the deck's top card is turned up. The deck holds the
    // second plane and the two phenomena; whichever comes up, a phenomenon is encountered and
    // moved on from by the state-based actions, so a plane is active when the duel is at rest.
    EXPECT_EQ(Roll(ash, 6), CPlayer::PLANAR_RIFTWALK);
    for (int32_t pass = 0; pass < 4; ++pass) {
        duel->GetStateBasedActions().CheckStateBasedActions();
        Settle();
    }
    CObject* now = duel->GetActivePlane();
    ASSERT_NE(now, nullptr);
    EXPECT_NE(now, spires);
    EXPECT_TRUE(now->HasCardType(CARD_TYPE_PLANE));
    EXPECT_EQ(duel->GetDuelZone(ZONE_ACTIVE_PLANES)->size(), 1u);
    EXPECT_EQ(spires->GetZone(), ZONE_PLANE_DECK);
    EXPECT_EQ(duel->GetPlaneDeckBottom()->GetZone(), ZONE_PLANE_DECK);
    EXPECT_EQ(ash->GetPlanarDieRollCount(), 1);
    const std::vector<CObject*> deckAfter = *duel->GetDuelZone(ZONE_PLANE_DECK);
    const int32_t end = undo.GetRecordCount();

    undo.MoveToIndex(start);
    EXPECT_EQ(duel->GetActivePlane(), spires);
    EXPECT_EQ(*duel->GetDuelZone(ZONE_PLANE_DECK), deckBefore);
    EXPECT_EQ(ash->GetPlanarDieRollCount(), 0);
    EXPECT_EQ(ash->GetLastPlanarDieRoll(), -1);
    undo.MoveToIndex(end);
    EXPECT_EQ(duel->GetActivePlane(), now);
    EXPECT_EQ(*duel->GetDuelZone(ZONE_PLANE_DECK), deckAfter);
    EXPECT_EQ(ash->GetPlanarDieRollCount(), 1);
    EXPECT_EQ(ash->GetLastPlanarDieRoll(), CPlayer::PLANAR_RIFTWALK);
    undo.Resume(false);
}

TEST_F(PlanarDuelTest, WhenTheActivePlayerLosesThePlanesPassToTheNextTeamAndUndoGivesThemBack)
{
    CUndoBuffer& undo = duel->GetUndoBuffer();
    const int32_t start = undo.GetRecordCount();
    std::vector<CObject*> planes = *duel->GetDuelZone(ZONE_PLANE_DECK);
    planes.push_back(duel->GetActivePlane());
    for (CObject* plane : planes) ASSERT_EQ(plane->GetOwner(), ash);
    ash->LoseGame();
    for (CObject* plane : planes) {
        EXPECT_EQ(plane->GetOwner(), brine);
        EXPECT_EQ(plane->GetBaseControllerPlayer(), brine);
        EXPECT_EQ(plane->GetController(), brine);
    }
    EXPECT_EQ(duel->GetPlanarController(), ash) << "the plane deck itself moves at the next turn";
    undo.MoveToIndex(start);
    for (CObject* plane : planes) {
        EXPECT_EQ(plane->GetOwner(), ash);
        EXPECT_EQ(plane->GetBaseControllerPlayer(), ash);
    }
    undo.Resume(false);

    // The next turn's player takes the plane deck over.
    brine->BeginPlanarTurn();
    EXPECT_EQ(duel->GetPlanarController(), brine);
    EXPECT_EQ(brine->GetSharedPlaneDeck(), duel->GetDuelZone(ZONE_PLANE_DECK));
    EXPECT_EQ(ash->GetSharedPlaneDeck(), nullptr);
}

TEST_F(PlanarDuelTest, TheTurnsHandOverOfThePlaneDeckIsUndoneAndRedone)
{
    ExpectPlanarController(ash);
    CUndoBuffer& undo = duel->GetUndoBuffer();
    const int32_t start = undo.GetRecordCount();
    CTurnStructure& turn = duel->GetTurnStructure();
    ASSERT_TRUE(turn.BeginTurn(brine->GetTeam(), turn.GetTurnNumber() + 1, false, 0));
    ExpectPlanarController(brine);
    const int32_t end = undo.GetRecordCount();

    undo.MoveToIndex(start);
    EXPECT_EQ(turn.GetActiveTeam(), ash->GetTeam());
    ExpectPlanarController(ash);
    undo.MoveToIndex(end);
    EXPECT_EQ(turn.GetActiveTeam(), brine->GetTeam());
    ExpectPlanarController(brine);
    undo.Resume(false);

    // The records go to another machine as bytes: the holder's words name the player by id.
    const CUndoRecord* record = undo.FindLastRecord(UNDO_TURN_BEGIN, UNDO_NONE, -1);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->Int(36), ash->GetUniqueId());
    EXPECT_EQ(record->Int(40), brine->GetUniqueId());
}

TEST_F(PlanarDuelTest, ThePresentationShowsTheFaceAndThePlaneTurnedUp)
{
    MakeActive(L"VELLMOOR_SPIRES");
    CObject* spires = duel->GetActivePlane();
    presentation.faces.clear();
    presentation.planes.clear();
    duel->SetPlanarDieOverride(CPlayer::PLANAR_RIFTWALK);
    EXPECT_EQ(Roll(ash, 4), CPlayer::PLANAR_RIFTWALK);
    ASSERT_EQ(presentation.faces.size(), 1u);
    EXPECT_EQ(presentation.faces[0].first, ash);
    EXPECT_EQ(presentation.faces[0].second, CPlayer::PLANAR_BLANK) << "the override leaves the die showing a blank";
    ASSERT_FALSE(presentation.planes.empty()) << "the Riftwalk ability turned the next card up";
    EXPECT_NE(presentation.planes.front(), spires);
    EXPECT_EQ(presentation.planes.back(), duel->GetActivePlane()) << "the last card turned up is the one in play";
}

TEST_F(PlanarDuelTest, ARollGoesToThePeersOnlyFromThisMachineWhileTheNetworkDuelIsPlayed)
{
    struct Case {
        const char* what;
        int32_t runLevel;
        int32_t flowState;
        bool fromNetwork;
        int32_t kind;
        bool sent;
    };
    const Case cases[] = {
        {"a local roll in a network duel", INetworkServices::RUN_LEVEL_IN_GAME,
         IShellServices::GAME_FLOW_NETWORK_PLAYING, false, PLAYER_KIND_LOCAL_HUMAN, true},
        {"a computer player's roll", INetworkServices::RUN_LEVEL_IN_GAME, IShellServices::GAME_FLOW_NETWORK_PLAYING,
         false, PLAYER_KIND_COMPUTER, true},
        {"no network game", 0, IShellServices::GAME_FLOW_NETWORK_PLAYING, false, PLAYER_KIND_LOCAL_HUMAN, false},
        {"the game flow is not playing", INetworkServices::RUN_LEVEL_IN_GAME, 0, false, PLAYER_KIND_LOCAL_HUMAN, false},
        {"a peer's roll carried out here", INetworkServices::RUN_LEVEL_IN_GAME,
         IShellServices::GAME_FLOW_NETWORK_PLAYING, true, PLAYER_KIND_LOCAL_HUMAN, false},
        {"a remote player's roll", INetworkServices::RUN_LEVEL_IN_GAME, IShellServices::GAME_FLOW_NETWORK_PLAYING,
         false, PLAYER_KIND_REMOTE_HUMAN, false},
    };
    const int32_t kind = ash->GetKind();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        network.sent.clear();
        network.duringSpecialAction.clear();
        network.runLevel = c.runLevel;
        shell.SetGameFlowState(c.flowState);
        ash->SetKind(c.kind);
        ash->SetPlanarDieRollCount(0);
        duel->SetRandomState(StateForFace(3));
        EXPECT_EQ(ash->RollPlanarDie(c.fromNetwork), CPlayer::PLANAR_BLANK);
        network.runLevel = 0;
        shell.SetGameFlowState(0);
        shell.AdvanceGameClock(3.5f);
        duel->UpdatePresentationPause();
        ASSERT_EQ(network.sent.size(), c.sent ? 1u : 0u);
        if (c.sent) {
            EXPECT_EQ(network.sent[0].first, ash);
            EXPECT_EQ(network.sent[0].second, CPlayer::PLANAR_BLANK);
            EXPECT_TRUE(network.duringSpecialAction[0]) << "the roll is a special action while it is carried out";
        }
        EXPECT_FALSE(duel->IsSpecialActionUnderway());
    }
    ash->SetKind(kind);
}

// Inside a search the roll is worth what the persona says unless the plane names its own worth;
// the default opponent reads the persona bound to the player.
TEST_F(PlanarDuelTest, ThePersonasRollWorthIsThePlayersOwn)
{
    CHeadlessComputerOpponent opponent;
    float worth = -1.0f;
    EXPECT_FALSE(opponent.GetPersonaPlanarRollValue(*duel, *ash, worth)) << "no persona";
    CPersonaWeights weights;
    weights.planarDie = 7.5f;
    ash->SetPersona(&weights);
    EXPECT_TRUE(opponent.GetPersonaPlanarRollValue(*duel, *ash, worth));
    EXPECT_FLOAT_EQ(worth, 7.5f);
    EXPECT_FALSE(opponent.GetPersonaPlanarRollValue(*duel, *brine, worth)) << "another player's persona is not his";
    ash->SetPersona(nullptr);
}

// A roll on the main duel sets the computer opponent thinking again. While a decision it handed
// over is being carried out the roll counts as that decision's action; otherwise the decision it
// offered before the roll no longer waits.
TEST_F(PlanarDuelTest, ARollRestartsTheComputerAndSettlesItsHandOver)
{
    std::array<int32_t, 2> counted = {}; // the actions the roll counted, by whether one was taken
    for (const bool taken : {false, true}) {
        SCOPED_TRACE(taken ? "a handed-over decision being carried out" : "an offered decision waiting");
        duel_test::FakeComputerOpponent computer;
        services.computer = &computer;
        duel.reset();
        CDuelConfig setup = duel_test::TwoPlayerConfig(PLAYER_KIND_LOCAL_HUMAN, PLAYER_KIND_COMPUTER);
        setup.gameType = GAME_TYPE_PLANAR;
        StartDuel(setup);
        ASSERT_TRUE(duel->HasAIContext());
        duel->StartGame(true, false, 11);
        EnterStep(STEP_MAIN_1);
        CAIDecision pass;
        pass.Reset(brine, duel.get(), CAIDecision::PASS, CAIDecision::STATE_NEW);
        duel->SetAIDecision(&pass);
        duel->SetAIDecisionAsked(true);
        duel->SetAIDecisionForced(true);
        if (taken) {
            duel->TakeAIDecision();
            ASSERT_TRUE(duel->IsAIDecisionTaken());
        }
        computer.restarts = computer.timers = 0;
        const int32_t actions = duel->GetActionCount();
        EXPECT_EQ(Roll(ash, 3), CPlayer::PLANAR_BLANK);
        EXPECT_EQ(computer.restarts, 1);
        EXPECT_GE(computer.timers, 1);
        counted[taken] = duel->GetActionCount() - actions;
        EXPECT_EQ(duel->IsAIDecisionReady(), taken) << "an offer made before the roll is stale";
        EXPECT_EQ(duel->IsAIDecisionTaken(), taken);
        duel.reset();
        services.computer = nullptr;
    }
    EXPECT_EQ(counted[1], counted[0] + 1) << "the roll is one more action of the decision being carried out";
}

} // namespace
