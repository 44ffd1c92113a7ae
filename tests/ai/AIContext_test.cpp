// The computer opponent's update cycle on a real duel with an injected clock: the time-up rules,
// the minimum think times, state 0 until the first counted action, one restart for many actions
// in a frame, a claim in progress holding the publish back, the fallback for a refused decision,
// a play found for a human going to the hand-over (and being played when taken), the watchdog,
// the progress value, the undo cut-back and a computer's waiting question answered by the search.
#include "ai/AIContext.h"
#include "ai/ComputerOpponent.h"
#include "ai/SearchContext.h"
#include "ai/SharedWork.h"
#include "ai/SharedWorkResults.h"

#include "rules/duel/Ability.h"
#include "rules/duel/Combat.h"
#include "rules/duel/DuelFixture.h"
#include "rules/duel/Query.h"
#include "rules/duel/QueryPool.h"
#include "rules/duel/Stack.h"
#include "rules/duel/TurnStructure.h"

#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <utility>
#include <vector>

namespace {

using namespace VOR;

// Results the test sets by hand: each team's search state and best decision.
class FakeResults : public AI::ITeamResults {
public:
    int32_t GetResultState(int32_t team) override { return states[static_cast<size_t>(team)]; }
    bool IsCompleteEnough() override { return completeEnough; }
    bool IsIdleSearch() override { return idleSearch; }
    bool FetchBest(int32_t team, CAIDecision& out) override
    {
        out = best[static_cast<size_t>(team)];
        return true;
    }
    void RequestNewWork(int32_t) override
    {
        ++requests;
        newWork = holdNewWork;
    }
    bool IsNewWorkRequested() override { return newWork; }
    void RequestStop() override { ++stops; }

    std::array<int32_t, 4> states = {5, 5, 5, 5};
    std::array<CAIDecision, 4> best;
    bool completeEnough = false;
    bool idleSearch = false;
    bool holdNewWork = false;
    bool newWork = false;
    int32_t requests = 0;
    int32_t stops = 0;
};

DifficultyRow Row(float window, float queryLimit, float factor, float windowFactor)
{
    DifficultyRow row;
    row.words[1] = std::bit_cast<int32_t>(window);
    row.words[2] = std::bit_cast<int32_t>(queryLimit);
    row.words[3] = std::bit_cast<int32_t>(factor);
    row.words[4] = std::bit_cast<int32_t>(windowFactor);
    return row;
}

class AIContextTest : public duel_test::DuelFixture {
protected:
    static constexpr double FRAME = 0.25;

    void SetUp() override
    {
        DuelFixture::SetUp();
        fastConfig = duel_test::FastGeneralConfig();
        shell.SetGeneralConfig(fastConfig.get());
        shell.SetFrameSeconds(static_cast<float>(FRAME));
        MakeOpponent(Row(1.5f, 4.0f, 0.5f, 0.25f));
    }
    void TearDown() override
    {
        duel.reset();
        DuelFixture::TearDown();
    }
    void MakeOpponent(const DifficultyRow& row)
    {
        AI::ComputerOpponentOptions options;
        options.clock = [this] { return now; };
        options.hasOwnTable = true;
        options.table[0] = row;
        opponent = std::make_unique<AI::CComputerOpponent>(options);
        services.computer = opponent.get();
    }
    void Start(int32_t kind0, int32_t kind1, bool draw = false)
    {
        duel = Build(duel_test::TwoPlayerConfig(kind0, kind1));
        ASSERT_NE(duel, nullptr);
        duel->SetAIDifficulty(0);
        duel->StartGame(draw, draw, 1);
        ASSERT_TRUE(duel->WaitUntilReady());
        context = opponent->GetContext(*duel);
        ASSERT_NE(context, nullptr);
    }
    void Frame()
    {
        now += FRAME;
        shell.AdvanceGameClock(static_cast<float>(FRAME));
        duel->Update();
    }
    // Frames until the step is reached (the fake results pass for every team meanwhile).
    bool RunUntilStep(TurnStep step, int limit = 2000)
    {
        for (int i = 0; i < limit; ++i) {
            if (duel->GetTurnStructure().GetStep() == step) return true;
            for (int team = 0; team < 2; ++team) {
                CTeam* each = duel->GetTeamAt(team);
                results.best[static_cast<size_t>(team)].Reset(each->GetActivePlayer(), duel.get(), CAIDecision::PASS, 5);
            }
            Frame();
        }
        return false;
    }
    CPlayer& Player(int seat) { return *duel->GetSeat(seat); }

    std::unique_ptr<QV::CConfigFile> fastConfig;
    std::unique_ptr<AI::CComputerOpponent> opponent;
    std::unique_ptr<CDuel> duel;
    AI::CAIContext* context = nullptr;
    FakeResults results;
    double now = 100.0;
};

TEST_F(AIContextTest, TimeUpRulesFollowTheBudgetQueryLimitAndStep)
{
    struct Case {
        const char* name;
        float window, queryLimit, factor; // the difficulty row
        bool main;                        // main step (else the untap step)
        bool idleSearch, query, planar;
        double elapsed;
        bool up;
    } cases[] = {
        {"a main step: not yet the budget", 1.5f, 4.0f, 0.5f, true, false, false, false, 0.7, false},
        {"a main step: past the budget", 1.5f, 4.0f, 0.5f, true, false, false, false, 0.8, true},
        {"a main step: past the window without an idle search", 1.0f, 4.0f, 2.0f, true, false, false, false, 1.1, true},
        {"a main step: the window does not end an idle search", 1.0f, 4.0f, 2.0f, true, true, false, false, 1.1, false},
        {"a main step: the budget ends an idle search", 1.0f, 4.0f, 2.0f, true, true, false, false, 2.1, true},
        {"planar presentation: not yet 2.5 s", 5.0f, 4.0f, 10.0f, true, true, false, true, 2.4, false},
        {"planar presentation: past 2.5 s", 5.0f, 4.0f, 10.0f, true, true, false, true, 2.6, true},
        {"a query: below 0.9 of its limit", 5.0f, 4.0f, 10.0f, true, false, true, false, 3.5, false},
        {"a query: past 0.9 of its limit", 5.0f, 4.0f, 10.0f, true, false, true, false, 3.7, true},
        {"a query: 1.1 budgets end it first", 1.0f, 40.0f, 1.0f, true, false, true, false, 1.2, true},
        {"a query: below 1.1 budgets", 1.0f, 40.0f, 1.0f, true, false, true, false, 1.05, false},
        {"untap: quick without an idle search", 5.0f, 4.0f, 10.0f, false, false, false, false, 0.11, true},
        {"untap: an idle search below 0.5 s", 5.0f, 4.0f, 10.0f, false, true, false, false, 0.4, false},
        {"untap: an idle search past 0.5 s", 5.0f, 4.0f, 10.0f, false, true, false, false, 0.6, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeOpponent(Row(c.window, c.queryLimit, c.factor, 0.25f));
        Start(PLAYER_KIND_COMPUTER, PLAYER_KIND_COMPUTER);
        context->results = &results;
        results.idleSearch = false;
        if (c.main) {
            ASSERT_TRUE(RunUntilStep(STEP_MAIN_1));
        }
        ASSERT_FALSE(duel->GetTurnStructure().IsInterruptWindowOpen(true));
        results.idleSearch = c.idleSearch;
        CQueryMessageBox* box = nullptr;
        if (c.query) {
            box = duel->GetQueryPool().AcquireMessageBoxQuery();
            duel->GetQueryPool().AddPending(QUERY_MESSAGE_BOX, box);
        }
        if (c.planar) duel->StartPresentationPause(CDuel::PAUSE_PLAIN);
        AI::StartDecisionTimer(*context);
        now += c.elapsed;
        EXPECT_EQ(AI::IsTimeUp(*context), c.up);
        duel->GetQueryPool().ClearPendingQueries();
        duel.reset();
    }
}

TEST_F(AIContextTest, MinimumThinkTimesHoldPlaysButNeverAPass)
{
    struct Case {
        const char* name;
        int team; // 0 is active in the first turn
        int32_t kind;
        double elapsed;
        bool ready;
    } cases[] = {
        {"a pass at once", 1, CAIDecision::PASS, 0.0, true},
        {"the active team's play before 2 s", 0, CAIDecision::PLAY_CARD, 1.9, false},
        {"the active team's play at 2 s", 0, CAIDecision::PLAY_CARD, 2.0, true},
        {"the other team's play in a quiet main phase before 10 s", 1, CAIDecision::PLAY_CARD, 9.9, false},
        {"the other team's play in a quiet main phase at 10 s", 1, CAIDecision::PLAY_CARD, 10.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(PLAYER_KIND_COMPUTER, PLAYER_KIND_COMPUTER);
        context->results = &results;
        ASSERT_TRUE(RunUntilStep(STEP_MAIN_1));
        CPlayer& player = Player(c.team);
        results.best[static_cast<size_t>(c.team)].Reset(&player, duel.get(), c.kind, 5);
        AI::StartDecisionTimer(*context);
        now += c.elapsed;
        EXPECT_EQ(AI::IsDecisionReady(*context, c.team), c.ready);
        duel.reset();
    }
}

TEST_F(AIContextTest, NothingHappensBeforeTheFirstCountedAction)
{
    Start(PLAYER_KIND_LOCAL_HUMAN, PLAYER_KIND_COMPUTER);
    // A context built on a duel that counts nothing stays in state 0.
    AI::CAIContext fresh(*duel, [this] { return now; });
    fresh.results = &results;
    for (int i = 0; i < 20; ++i) {
        now += FRAME;
        AI::Update(fresh);
    }
    EXPECT_EQ(fresh.state, AI::CAIContext::STATE_NEW);
    EXPECT_EQ(results.requests, 0);
    duel->CountAction();
    AI::Update(fresh);
    EXPECT_EQ(fresh.state, AI::CAIContext::STATE_COLLECTING);
    EXPECT_EQ(results.requests, 1);
}

TEST_F(AIContextTest, TwoActionsInAFrameRestartOnce)
{
    Start(PLAYER_KIND_LOCAL_HUMAN, PLAYER_KIND_COMPUTER);
    AI::CAIContext fresh(*duel, [this] { return now; });
    fresh.results = &results;
    int snapshots = 0;
    fresh.prepareSnapshot = [&](AI::CAIContext&) { ++snapshots; };
    results.holdNewWork = true; // the workers have not taken the request up yet
    duel->CountAction();
    duel->CountAction();
    AI::Update(fresh);
    EXPECT_EQ(snapshots, 1);
    EXPECT_EQ(results.requests, 1);
    EXPECT_EQ(fresh.state, AI::CAIContext::STATE_COLLECTING);
    AI::Update(fresh);
    EXPECT_EQ(snapshots, 1) << "no new action, no new snapshot";
}

TEST_F(AIContextTest, AClaimInProgressHoldsThePublishBack)
{
    Start(PLAYER_KIND_LOCAL_HUMAN, PLAYER_KIND_COMPUTER);
    AI::CAIContext fresh(*duel, [this] { return now; });
    fresh.results = &results;
    int snapshots = 0;
    fresh.prepareSnapshot = [&](AI::CAIContext&) { ++snapshots; };
    fresh.claimMask = 0x4;
    duel->CountAction();
    for (int i = 0; i < 3; ++i) {
        AI::Update(fresh);
        EXPECT_EQ(fresh.state, AI::CAIContext::STATE_START);
        EXPECT_FALSE(fresh.workAvailable.load());
    }
    EXPECT_EQ(snapshots, 0);
    fresh.claimMask = 0;
    AI::Update(fresh);
    EXPECT_EQ(snapshots, 1);
    EXPECT_TRUE(fresh.workAvailable.load());
    EXPECT_EQ(fresh.state, AI::CAIContext::STATE_COLLECTING);
}

TEST_F(AIContextTest, ARefusedDecisionFallsBackToAPass)
{
    Start(PLAYER_KIND_COMPUTER, PLAYER_KIND_COMPUTER);
    context->results = &results;
    ASSERT_TRUE(RunUntilStep(STEP_MAIN_1));
    // A play without a card is refused by the rules.
    CAIDecision& slot = context->slots[0];
    slot.Reset(&Player(0), duel.get(), CAIDecision::PLAY_CARD, 5);
    EXPECT_EQ(AI::ExecuteTeamDecision(*context, 0), CAIDecision::PASS);
    EXPECT_EQ(context->fallbacks, 1);
    EXPECT_TRUE(Player(0).HasPassed()) << "the pass was carried out for the computer player";
}

// While the active team is still thinking, the other team's settled pass of the main phase is
// carried out once: its players have passed, and the same pass is neither carried out nor
// counted again on the frames that follow (before, it was counted once a frame). A refused
// decision still falls back once, and the team's counts follow the context's.
TEST_F(AIContextTest, AnOffTurnPassIsCarriedOutOnceWhileTheActiveTeamThinks)
{
    Start(PLAYER_KIND_COMPUTER, PLAYER_KIND_COMPUTER);
    context->results = &results;
    ASSERT_TRUE(RunUntilStep(STEP_MAIN_1));
    ASSERT_TRUE(duel->GetTurnStructure().IsActiveTeam(duel->GetTeamAt(0)));
    ASSERT_FALSE(Player(1).HasPassed());
    int32_t passesSeen = 0;
    context->onExecuted = [&](const CAIDecision& d) { passesSeen += d.kind == CAIDecision::PASS; };
    // Team 0's search has no result yet (its time is not up); team 1 settled on a pass.
    results.states = {1, 5, 5, 5};
    results.best[1].Reset(&Player(1), duel.get(), CAIDecision::PASS, 5);
    const int32_t before = context->decisionsOfTeam[1];
    const int32_t executed = context->decisionsExecuted;
    for (int i = 0; i < 2; ++i) Frame(); // half a second, within team 0's budget
    EXPECT_TRUE(Player(1).HasPassed());
    EXPECT_EQ(duel->GetTurnStructure().GetStep(), STEP_MAIN_1) << "team 0 is still thinking";
    EXPECT_EQ(context->decisionsOfTeam[1] - before, 1);
    EXPECT_EQ(context->decisionsExecuted - executed, 1);
    EXPECT_EQ(passesSeen, 1);
    EXPECT_EQ(context->decisionsOfTeam[0], 0);
    EXPECT_EQ(context->fallbacksOfTeam[1], 0);
}

// A spell cast waits in its player's queue for the duel's next update, counting no action yet,
// and until then the duel refuses any other play: the other teams' decisions, found for the
// position before it, are not carried out in the same round of the teams but searched again
// (before, the next team's play was carried out over it and refused).
TEST_F(AIContextTest, ACastEndsTheRoundOfTheTeams)
{
    Start(PLAYER_KIND_COMPUTER, PLAYER_KIND_COMPUTER, true);
    context->results = &results;
    const auto playable = [](CPlayer& player, bool land) -> CObject* {
        for (CObject* card : player.GetHand())
            if (card->HasCardType(CARD_TYPE_LAND) == land &&
                card->CheckPlayable(&player, nullptr, false, false, false, nullptr, false) == AVAILABILITY_AVAILABLE)
                return card;
        return nullptr;
    };
    // Team 0 plays a land in each of its first main steps until it can cast a spell there.
    CObject* spell = nullptr;
    for (int i = 0; i < 4000 && !spell; ++i) {
        const VOR::CTurnStructure& turn = duel->GetTurnStructure();
        const bool ours = turn.IsActiveTeam(duel->GetTeamAt(0)) && turn.GetStep() == STEP_MAIN_1 &&
                          duel->GetStack().IsEmpty() && !duel->IsBusyAny();
        spell = ours ? playable(Player(0), false) : nullptr;
        if (spell) break;
        CObject* land = ours ? playable(Player(0), true) : nullptr;
        results.best[0].Reset(&Player(0), duel.get(), land ? CAIDecision::PLAY_CARD : CAIDecision::PASS, 5);
        results.best[0].object = land;
        results.best[1].Reset(&Player(1), duel.get(), CAIDecision::PASS, 5);
        Frame();
    }
    ASSERT_NE(spell, nullptr);
    ASSERT_FALSE(Player(1).GetHand().empty());
    results.best[0].Reset(&Player(0), duel.get(), CAIDecision::PLAY_CARD, 5);
    results.best[0].object = spell;
    // Team 1's decision, whatever it is, was found before the cast, and is due in the same frame.
    results.best[1].Reset(&Player(1), duel.get(), CAIDecision::PLAY_CARD, 5);
    results.best[1].object = Player(1).GetHand().front();
    std::vector<std::pair<int32_t, int32_t>> executed; // (frame, seat)
    int32_t frame = 0;
    context->onExecuted = [&](const CAIDecision& d) { executed.emplace_back(frame, d.GetSeat()); };
    const int32_t fallbacks = context->fallbacks;
    AI::PublishWork(*context);
    // Each frame long enough for a play and for an off-turn decision alike.
    for (frame = 1; frame < 40 && executed.empty(); ++frame) {
        now += AI::MIN_THINK_SECONDS_OFF_TURN;
        Frame();
    }
    ASSERT_EQ(executed.size(), 1u) << "team 0 cast its spell, and team 1 was not served after it";
    EXPECT_EQ(executed[0].second, 0);
    EXPECT_TRUE(Player(0).HasDecisions() || !duel->GetStack().IsEmpty()) << "the cast is under way";
    EXPECT_EQ(context->fallbacks, fallbacks) << "nothing was refused";
}

// When the time runs out before the search has any result for the team, its decision is not an
// empty one: the simple decisions give it (here the active team's land of its first main phase)
// and it counts as a fallback when carried out; the search is started again once, not on every
// frame. A search result, a pass included, is taken as it is.
TEST_F(AIContextTest, NoSearchResultWhenTheTimeIsUpFallsBackOnTheSimpleDecision)
{
    struct Case {
        const char* name;
        int32_t state; // of team 0's search
        int32_t kind;  // of the decision taken
        int32_t fallbacks;
    } cases[] = {
        {"no result: the simple decision plays a land", 0, CAIDecision::PLAY_CARD, 1},
        {"a settled pass is the search's own", 5, CAIDecision::PASS, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(PLAYER_KIND_COMPUTER, PLAYER_KIND_COMPUTER, true);
        context->results = &results;
        ASSERT_TRUE(RunUntilStep(STEP_MAIN_1));
        ASSERT_TRUE(duel->GetTurnStructure().IsActiveTeam(duel->GetTeamAt(0)));
        results.states[0] = c.state;
        results.best[0].Reset(&Player(0), duel.get(), CAIDecision::PASS, 5);
        AI::PublishWork(*context);
        results.requests = 0;
        results.newWork = false;
        AI::StartDecisionTimer(*context);
        now += 60.0; // far past every budget
        // Asked on every frame, it counts once: when carried out.
        ASSERT_TRUE(AI::IsDecisionReady(*context, 0));
        ASSERT_TRUE(AI::IsDecisionReady(*context, 0));
        EXPECT_EQ(results.requests, c.state < 3 ? 1 : 0) << "the search is started again once, not every frame";
        EXPECT_EQ(context->slots[0].kind, c.kind);
        if (c.kind == CAIDecision::PLAY_CARD) {
            ASSERT_NE(context->slots[0].object, nullptr);
            EXPECT_TRUE(context->slots[0].object->HasCardType(CARD_TYPE_LAND));
        }
        EXPECT_EQ(context->fallbacks, 0);
        EXPECT_EQ(AI::ExecuteTeamDecision(*context, 0), c.kind);
        EXPECT_EQ(context->fallbacks, c.fallbacks);
        EXPECT_EQ(context->noResultFallbacks, c.fallbacks);
        results.states[0] = 5;
        duel.reset();
    }
}

TEST_F(AIContextTest, APlayFoundForAHumanIsOfferedAndTakingItPlaysIt)
{
    Start(PLAYER_KIND_LOCAL_HUMAN, PLAYER_KIND_COMPUTER);
    context->results = &results;
    ASSERT_TRUE(RunUntilStep(STEP_MAIN_1));
    CPlayer& human = Player(0);
    duel_test::BoardBuilder board(*duel);
    ASSERT_TRUE(board.Build("battlefield ash land1 types=land card=MOUNTAIN\n"
                            "battlefield ash land2 types=land card=MOUNTAIN\n"
                            "hand ash bolt card=FLICKER_OF_CINDERS\n"));
    CObject* bolt = board.Get("bolt");
    ASSERT_NE(bolt, nullptr);
    CAIDecision& offer = results.best[0];
    offer.Reset(&human, duel.get(), CAIDecision::PLAY_CARD, 5);
    offer.object = bolt;
    results.best[1].Reset(&Player(1), duel.get(), CAIDecision::PASS, 5);
    duel->CountAction();
    AI::Update(*context);
    EXPECT_EQ(context->state, AI::CAIContext::STATE_COLLECTING);
    now += 3.0; // past the minimum think time
    AI::Update(*context);
    ASSERT_TRUE(duel->IsAIDecisionReady());
    EXPECT_TRUE(duel->IsAIDecisionAsked());
    EXPECT_EQ(duel->GetOfferedAIDecision().object, bolt);
    EXPECT_TRUE(duel->GetOfferedAIDecision().onBehalf);
    EXPECT_EQ(bolt->GetZone(), ZONE_HAND) << "never carried out for the human by the update";
    EXPECT_TRUE(opponent->IsThinking(*duel)) << "the turn waits while the computer team is served";
    duel->SetAIDecisionForced(true);
    ASSERT_TRUE(duel->IsAIDecisionDue());
    duel->TakeAIDecision();
    EXPECT_TRUE(duel->IsAIDecisionTaken());
    EXPECT_FALSE(opponent->IsThinking(*duel)) << "a taken decision does not hold the turn until the hint closes";
    EXPECT_TRUE(human.IsHandedOver());
    // The handed-over player answers the spell's questions on its own updates.
    for (int i = 0; i < 20 && bolt->GetZone() == ZONE_HAND; ++i) Frame();
    EXPECT_NE(bolt->GetZone(), ZONE_HAND) << "taking the hint plays the card";
}

// A profile that asks for hints (or not); signedIn false: no profile at the seat.
class HintProfile : public CHeadlessPlayerData {
public:
    bool GetProfileOptions(int32_t, ProfileOptions& options) const override
    {
        options.word = wantsHints ? AI::HINT_OPTION_BIT : 0;
        return signedIn;
    }
    bool HasProfile(int32_t) const override { return signedIn; }
    bool wantsHints = true;
    bool signedIn = true;
};

// Who gets hints: offered unasked only to a profile with the hints option; asked for, also to a
// person without a profile (who has no option to turn them on), never to a profile that turned
// them off.
TEST_F(AIContextTest, AHintAskedForIsServedUnlessTheProfileTurnedHintsOff)
{
    HintProfile profile;
    services.playerData = &profile;
    Start(PLAYER_KIND_LOCAL_HUMAN, PLAYER_KIND_COMPUTER);
    const struct {
        const char* name;
        bool signedIn, option;
        bool wanted, allowed;
    } cases[] = {{"hints on", true, true, true, true},
                 {"hints off", true, false, false, false},
                 {"no profile", false, false, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        profile.signedIn = c.signedIn;
        profile.wantsHints = c.option;
        EXPECT_EQ(AI::IsHintWanted(*context), c.wanted);
        EXPECT_EQ(AI::IsHintAllowed(*context), c.allowed);
        context->hintRequested = false;
        duel->SetAIDecisionForced(false);
        duel->IsAnyPlayerChoosing();
        EXPECT_EQ(context->hintRequested, c.allowed) << "the request starts the hint search";
    }
}

TEST_F(AIContextTest, AHintRequestCollectsTheHumanTeamsBestDecision)
{
    HintProfile profile;
    services.playerData = &profile;
    Start(PLAYER_KIND_LOCAL_HUMAN, PLAYER_KIND_COMPUTER);
    context->results = &results;
    ASSERT_TRUE(RunUntilStep(STEP_MAIN_1));
    for (int i = 0; i < 4; ++i) Frame(); // the computer team has passed; the human holds the turn
    profile.wantsHints = false;
    AI::BeginThinking(*context);
    EXPECT_FALSE(context->hintRequested) << "no hint without the profile's option";
    profile.wantsHints = true;

    CObject* card = Player(0).GetLibrary().empty() ? nullptr : Player(0).GetLibrary().front();
    ASSERT_NE(card, nullptr);
    results.best[0].Reset(&Player(0), duel.get(), CAIDecision::PLAY_CARD, 5);
    results.best[0].object = card;
    results.states[0] = 2; // still searching
    AI::BeginThinking(*context);
    EXPECT_TRUE(context->hintRequested);
    EXPECT_EQ(context->decisionMode, AI::DECISION_MODE_HINT);
    EXPECT_EQ(context->state, AI::CAIContext::STATE_START);
    EXPECT_TRUE(duel->IsAIDecisionForced());
    EXPECT_FALSE(opponent->IsThinking(*duel)) << "a hint search does not hold the turn";
    const int32_t requests = results.requests;
    AI::Update(*context);
    EXPECT_EQ(results.requests, requests + 1) << "the hint search is published";
    EXPECT_EQ(context->state, AI::CAIContext::STATE_COLLECTING);
    AI::Update(*context);
    EXPECT_FALSE(duel->IsAIDecisionReady()) << "nothing settled and time is not up";
    results.states[0] = 5;
    AI::Update(*context);
    ASSERT_TRUE(duel->IsAIDecisionReady());
    EXPECT_TRUE(duel->IsAIDecisionAsked());
    EXPECT_EQ(duel->GetOfferedAIDecision().object, card);
    EXPECT_FALSE(context->hintRequested);
    EXPECT_EQ(context->decisionMode, AI::DECISION_MODE_COMPUTER);
    EXPECT_EQ(context->state, AI::CAIContext::STATE_START);
}

// A human who passes every main phase against a computer team on the simple decisions: the turns
// go round (the offers made to the human never hold the turn for good).
TEST_F(AIContextTest, TurnsGoRoundAgainstAHumanWhoPasses)
{
    Start(PLAYER_KIND_LOCAL_HUMAN, PLAYER_KIND_COMPUTER, true);
    CPlayer& human = Player(0);
    ASSERT_FALSE(human.GetHand().empty());
    for (int i = 0; i < 3000 && duel->GetTurnStructure().GetTurnNumber() < 4; ++i) {
        const TurnStep step = duel->GetTurnStructure().GetStep();
        if ((step == STEP_MAIN_1 || step == STEP_MAIN_2) && duel->GetTurnStructure().IsOnActiveTeam(&human) &&
            !human.HasPassed() && !human.HasDecisions())
            human.SetPassed(true);
        Frame();
    }
    EXPECT_GE(duel->GetTurnStructure().GetTurnNumber(), 4);
    EXPECT_EQ(context->watchdogPasses, 0);
}

TEST_F(AIContextTest, TheWatchdogPassesAStuckComputerMainPhaseAfter20Seconds)
{
    Start(PLAYER_KIND_COMPUTER, PLAYER_KIND_COMPUTER);
    context->results = &results;
    ASSERT_TRUE(RunUntilStep(STEP_MAIN_1));
    AI::StartDecisionTimer(*context);
    AI::EnterWaiting(*context);
    now += 19.9;
    AI::Update(*context);
    EXPECT_FALSE(Player(0).HasPassed());
    now += 0.2;
    AI::Update(*context);
    EXPECT_TRUE(Player(0).HasPassed());
    EXPECT_EQ(context->watchdogPasses, 1);
    EXPECT_EQ(context->state, AI::CAIContext::STATE_WAITING);
}

// The watchdog answers for a computer team that holds the game at any step where it must answer,
// not only in its main phase: a combat declaration it owes is finished as it stands, and an open
// question of its player takes its default; 20 s after the think timer started, never before.
TEST_F(AIContextTest, TheWatchdogAnswersForAStuckComputerTeamAtEveryStep)
{
    struct Case {
        const char* name;
        TurnStep step;
        bool question; // a question of Ash's is open there
    } cases[] = {
        {"Ash owes its attack declaration", STEP_DECLARE_ATTACKERS, false},
        {"Brine owes its block declaration", STEP_DECLARE_BLOCKERS, false},
        {"Ash's question waits for an answer", STEP_MAIN_1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(PLAYER_KIND_COMPUTER, PLAYER_KIND_COMPUTER);
        context->results = &results;
        ASSERT_TRUE(RunUntilStep(STEP_MAIN_1));
        duel_test::BoardBuilder board(*duel);
        ASSERT_TRUE(board.Build("battlefield ash bear types=creature power=2 toughness=2 ready\n"
                                "battlefield brine wall types=creature power=0 toughness=4\n"
                                "hand ash bolt card=FLICKER_OF_CINDERS\n"));
        CPlayer& waiting = Player(c.step == STEP_DECLARE_BLOCKERS ? 1 : 0);
        if (c.step == STEP_DECLARE_BLOCKERS) {
            ASSERT_TRUE(RunUntilStep(STEP_DECLARE_ATTACKERS));
            board.Get("bear")->DeclareAttackOnPlayer(&Player(1), false);
            Player(0).FinishDeclaringAttackers(false);
        }
        ASSERT_TRUE(RunUntilStep(c.step));
        if (c.question) {
            CObject* bolt = board.Get("bolt");
            ASSERT_TRUE(Player(0).StartMessageBoxQuery(false, bolt, nullptr, nullptr, CPlayer::MESSAGE_KIND_CHOICE));
            for (int i = 0; i < 3; ++i) ASSERT_TRUE(Player(0).AppendChoiceAnswer("", true));
            Player(0).AskMessageBoxQuestion(nullptr, nullptr, bolt, "TITLE", CPlayer::MESSAGE_KIND_CHOICE, 1, 1);
        } else {
            ASSERT_EQ(waiting.GetDeclarationMode(), duel->GetCombat().GetState()) << "its declaration is open";
        }
        const int32_t passes = context->watchdogPasses;
        AI::StartDecisionTimer(*context);
        AI::EnterWaiting(*context);
        now += 19.9;
        AI::Update(*context);
        EXPECT_EQ(context->watchdogPasses, passes) << "not before 20 s";
        now += 0.2;
        AI::Update(*context);
        EXPECT_EQ(context->watchdogPasses, passes + 1);
        if (c.question) {
            Frame(); // the player works the answer off on its update
            EXPECT_FALSE(Player(0).GetQuerySlots().GetMessageBoxQuery()) << "answered with its default";
            EXPECT_EQ(Player(0).GetChoiceAnswer(0), 0);
        } else EXPECT_EQ(waiting.GetDeclarationMode(), COMBAT_STATE_NONE) << "its declaration is finished";
        duel.reset();
    }
}

// The developers' switches: without a time-out the budget never ends a decision and the
// watchdog never passes; they reach a context made before and after they are set.
TEST_F(AIContextTest, WithoutATimeOutNeitherTheBudgetNorTheWatchdogEndsAThought)
{
    opponent->SetNoTimeOut(true);
    Start(PLAYER_KIND_COMPUTER, PLAYER_KIND_COMPUTER);
    EXPECT_TRUE(context->debug.noTimeOut) << "a context made later takes the switch";
    context->results = &results;
    ASSERT_TRUE(RunUntilStep(STEP_MAIN_1));
    AI::StartDecisionTimer(*context);
    now += 1000.0;
    EXPECT_FALSE(AI::IsTimeUp(*context));
    AI::EnterWaiting(*context);
    AI::Update(*context);
    EXPECT_FALSE(Player(0).HasPassed()) << "the watchdog is off";
    opponent->SetNoTimeOut(false);
    EXPECT_TRUE(AI::IsTimeUp(*context));
    AI::Update(*context);
    EXPECT_TRUE(Player(0).HasPassed());
}

// Step mode 1 holds each ready decision until a step, mode 2 every update; leaving step mode
// drops the steps not used, and a step outside step mode or a fourth mode is refused.
TEST_F(AIContextTest, StepModesHoldDecisionsOrUpdatesUntilAStep)
{
    Start(PLAYER_KIND_COMPUTER, PLAYER_KIND_COMPUTER);
    EXPECT_FALSE(opponent->Step());
    EXPECT_FALSE(opponent->SetStepMode(3));
    ASSERT_TRUE(opponent->SetStepMode(AI::ComputerDebugSwitches::STEP_WAIT_AT_END));
    auto framesUntilADecision = [&](int limit) {
        const int32_t before = context->decisionsExecuted;
        for (int i = 0; i < limit; ++i) {
            Frame();
            if (context->decisionsExecuted != before) return i + 1;
        }
        return 0;
    };
    EXPECT_EQ(framesUntilADecision(60), 0) << "no step, no decision";
    ASSERT_TRUE(opponent->Step());
    const int32_t before = context->decisionsExecuted;
    EXPECT_GT(framesUntilADecision(60), 0);
    EXPECT_EQ(context->decisionsExecuted, before + 1);
    EXPECT_EQ(framesUntilADecision(60), 0) << "one step, one decision";

    ASSERT_TRUE(opponent->SetStepMode(AI::ComputerDebugSwitches::STEP_SINGLE));
    const int32_t state = context->state;
    for (int i = 0; i < 20; ++i) Frame();
    EXPECT_EQ(context->state, state);
    EXPECT_EQ(context->decisionsExecuted, before + 1);
    ASSERT_TRUE(opponent->Step());
    Frame();
    EXPECT_EQ(context->stepsGranted, 0) << "one update took the step";
    for (int i = 0; i < 200; ++i) {
        opponent->Step();
        Frame();
    }
    EXPECT_GT(context->decisionsExecuted, before + 1) << "an update a step plays on";

    opponent->Step();
    ASSERT_TRUE(opponent->SetStepMode(AI::ComputerDebugSwitches::STEP_OFF));
    EXPECT_EQ(context->stepsGranted, 0);
    EXPECT_GT(framesUntilADecision(60), 0);
}

// Benchmarking records each decision's think time from the moment it is switched on, across a
// context's end; switching it on again starts the figures afresh.
TEST_F(AIContextTest, BenchmarkingRecordsTheThinkTimeOfEachDecision)
{
    Start(PLAYER_KIND_COMPUTER, PLAYER_KIND_COMPUTER);
    for (int i = 0; i < 10; ++i) Frame();
    opponent->SetBenchmarking(true);
    const int32_t before = context->decisionsExecuted;
    for (int i = 0; i < 400 && context->decisionsExecuted < before + 5; ++i) Frame();
    const AI::ComputerBenchmark figures = opponent->GetBenchmark();
    EXPECT_EQ(figures.decisions, context->decisionsExecuted - before);
    EXPECT_GE(figures.decisions, 5);
    EXPECT_GE(figures.totalSeconds, figures.longestSeconds);
    EXPECT_GT(figures.longestSeconds, 0.0) << "the plays wait their minimum think time";
    duel.reset();
    EXPECT_EQ(opponent->GetBenchmark().decisions, figures.decisions) << "kept after the context goes";
    opponent->SetBenchmarking(true);
    EXPECT_EQ(opponent->GetBenchmark().decisions, 0);
    opponent->SetBenchmarking(false);
    EXPECT_FALSE(opponent->IsBenchmarking());
}

TEST_F(AIContextTest, ProgressIsZeroUntilCollectingThenElapsedOverWindowThenOne)
{
    Start(PLAYER_KIND_COMPUTER, PLAYER_KIND_COMPUTER);
    ASSERT_TRUE(RunUntilStep(STEP_MAIN_1));
    AI::StartDecisionTimer(*context);
    now += 0.75;
    struct Case {
        int32_t state;
        float progress;
    } cases[] = {{0, 0.0f}, {1, 0.0f}, {2, 0.0f}, {3, 0.5f}, {4, 1.0f}};
    for (const Case& c : cases) {
        context->state = c.state;
        float window = 0.0f;
        EXPECT_FLOAT_EQ(AI::GetProgress(*context, window), c.progress) << c.state;
        EXPECT_FLOAT_EQ(window, 1.5f);
    }
}

TEST_F(AIContextTest, AnUndoCutBackRestartsAndResetsTheWorkersStream)
{
    Start(PLAYER_KIND_COMPUTER, PLAYER_KIND_COMPUTER);
    int resets = 0;
    context->resetWorkerSync = [&](AI::CAIContext&) { ++resets; };
    context->state = AI::CAIContext::STATE_WAITING;
    context->decisionMode = AI::DECISION_MODE_HINT;
    duel->NoteHistoryTruncated();
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(context->state, AI::CAIContext::STATE_START);
    EXPECT_EQ(context->decisionMode, AI::DECISION_MODE_COMPUTER);
    EXPECT_EQ(context->actionCountSeen, duel->GetActionCount());
}

// The rules ask for a fresh view before a decision's later steps and before a resolution: the
// working snapshot takes the duel's side state and position then, and the published one (the
// workers') is left alone until the next publish.
TEST_F(AIContextTest, AFreshDuelViewRefillsTheWorkingSnapshotOnly)
{
    Start(PLAYER_KIND_COMPUTER, PLAYER_KIND_COMPUTER, true);
    CPlayer& player = Player(0);
    ASSERT_FALSE(player.GetHand().empty());
    DecisionRecord record;
    record.source = player.GetHand().front();
    player.QueueDecisionRecord(record);
    player.LoseLife(1);
    const int32_t position = duel->GetUndoBuffer().GetRecordCount();
    context->publishedSnapshot.undoPosition = -7;
    duel->RefreshComputerView();
    const AI::CAIWorkSnapshot& working = context->workingSnapshot;
    EXPECT_EQ(working.duel, duel.get());
    EXPECT_EQ(working.undoPosition, position);
    ASSERT_EQ(working.decisionQueues[0].size(), 1u);
    EXPECT_TRUE(working.decisionQueues[1].empty());
    EXPECT_EQ(context->publishedSnapshot.undoPosition, -7) << "the workers' snapshot is not touched";
    EXPECT_TRUE(context->publishedSnapshot.decisionQueues[0].empty());
    player.CopyDecisionQueue({});
    duel->RefreshComputerView();
    EXPECT_TRUE(context->workingSnapshot.decisionQueues[0].empty());
}

// The shared work area's adapter: requests set the mode before the request, a stop clears nothing
// else, and a team's decision comes only from the installed fetch, under the blocks' lock.
TEST(SharedWorkResultsTest, RequestsStatesAndTheFetch)
{
    AI::CAISharedWork shared;
    AI::CSharedWorkResults plain(shared);
    shared.resultState[1] = 3;
    shared.completeEnough = true;
    EXPECT_EQ(plain.GetResultState(1), 3);
    EXPECT_EQ(plain.GetResultState(7), 0);
    EXPECT_TRUE(plain.IsCompleteEnough());
    shared.stopRequest = true;
    plain.RequestNewWork(AI::DECISION_MODE_HINT);
    EXPECT_TRUE(plain.IsNewWorkRequested());
    EXPECT_FALSE(shared.stopRequest.load());
    EXPECT_EQ(shared.decisionMode.load(), AI::DECISION_MODE_HINT);
    plain.RequestStop();
    EXPECT_TRUE(shared.stopRequest.load());
    CAIDecision out;
    EXPECT_FALSE(plain.FetchBest(1, out)) << "no fetch installed";

    int fetched = -1;
    AI::CSharedWorkResults withFetch(shared, [&](AI::CAISharedWork&, int32_t team, CAIDecision& decision) {
        fetched = team;
        decision.kind = CAIDecision::DECLARE_BLOCKS;
        return true;
    });
    EXPECT_TRUE(withFetch.FetchBest(2, out));
    EXPECT_EQ(fetched, 2);
    EXPECT_EQ(out.kind, CAIDecision::DECLARE_BLOCKS);
    EXPECT_FALSE(withFetch.FetchBest(4, out));
}

// Waiting for the workers: every registered slot filled answers at once; a missing worker 0 is
// replaced by the first registered worker above it once the limit has passed; a gap elsewhere,
// or no worker at all, answers false after the limit.
TEST(WaitForWorkersTest, FilledSlotsMissingWorkerZeroAndNoWorkers)
{
    struct Case {
        const char* name;
        std::vector<int> filled; // slots holding a worker
        int32_t registered;
        bool answer;
        int movedFrom; // the slot whose worker becomes worker 0 (-1: none)
    } cases[] = {
        {"all registered", {0, 1, 2}, 3, true, -1},
        {"worker 0 missing", {1, 2}, 3, true, 1},
        {"worker 0 missing, only the last", {2}, 3, true, 2},
        {"a gap above worker 0", {0, 2}, 3, false, -1},
        {"nothing registered", {}, 0, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AI::CAIWorkerTable table;
        AI::CAISharedWork shared;
        std::vector<std::unique_ptr<AI::CSearchContext>> workers;
        for (int slot : c.filled) {
            workers.push_back(std::make_unique<AI::CSearchContext>());
            workers.back()->index = slot;
            table.workers[static_cast<size_t>(slot)] = workers.back().get();
        }
        table.registeredCount = c.registered;
        AI::CSearchContext* moved = c.movedFrom >= 0 ? table.workers[static_cast<size_t>(c.movedFrom)].load() : nullptr;
        EXPECT_EQ(AI::WaitForWorkers(&table, &shared, 0.05), c.answer);
        if (moved) {
            EXPECT_EQ(table.workers[0].load(), moved);
            EXPECT_EQ(moved->index.load(), 0);
            EXPECT_EQ(shared.worker0.load(), moved);
            EXPECT_EQ(table.workers[static_cast<size_t>(c.movedFrom)].load(), nullptr);
        }
    }
    AI::CAIContext none;
    EXPECT_TRUE(AI::WaitForWorkers(none, 0.05)) << "no workers started, nothing to wait for";
}

} // namespace

namespace {

// A computer player's question that no decision answered: the opponent, restarted for it, takes
// the answers its search found (never carrying the found decision out over the open question)
// once the search has settled, or when the time is up short of the row's answer time-out; with no
// search the question takes its default at once.
TEST_F(AIContextTest, AWaitingQuestionTakesTheSearchsAnswersWithinTheTimeOut)
{
    struct Case {
        const char* name;
        bool search;        // the workers' results are there
        int32_t state;      // the team's search state throughout
        bool searchAnswers; // answered with the search's answer, not the default
        double latest;      // seconds after asking by which it is answered
    };
    const Case cases[] = {
        {"a settled search answers at once", true, CAIDecision::STATE_SETTLED, true, 4 * FRAME},
        {"a search still running answers when the time is up", true, 1, true, 4.0},
        {"no search: the default at once", false, 0, false, FRAME},
    };
    Start(PLAYER_KIND_COMPUTER, PLAYER_KIND_COMPUTER);
    ASSERT_TRUE(RunUntilStep(STEP_MAIN_1));
    duel_test::BoardBuilder board(*duel);
    ASSERT_TRUE(board.Build("hand ash bolt card=FLICKER_OF_CINDERS\n"));
    CObject* bolt = board.Get("bolt");
    CPlayer& bot = Player(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        context->results = c.search ? &results : nullptr;
        results.states = {c.state, c.state, c.state, c.state};
        ASSERT_TRUE(bot.StartMessageBoxQuery(false, bolt, nullptr, nullptr, CPlayer::MESSAGE_KIND_CHOICE));
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(bot.AppendChoiceAnswer("", true));
        bot.AskMessageBoxQuestion(nullptr, nullptr, bolt, "TITLE", CPlayer::MESSAGE_KIND_CHOICE, 1, 1);
        ASSERT_EQ(bot.GetQuerySlots().GetQueuedQuestions().size(), 1u);
        const QuestionReference question = bot.GetQuerySlots().GetQueuedQuestions().front()->GetQueuedReference();
        // The search's best decision is a play carrying the answer 2 for the question.
        for (size_t team = 0; team < 2; ++team) {
            CAIDecision& best = results.best[team];
            best.Reset(&Player(0), duel.get(), CAIDecision::PLAY_CARD, c.state);
            best.object = bolt;
            best.choices = {{question, {2}}};
        }
        const int64_t executed = context->decisionsExecuted;
        const double asked = now;
        while (bot.GetQuerySlots().GetMessageBoxQuery() && now - asked < 10.0) Frame();
        EXPECT_FALSE(bot.GetQuerySlots().GetMessageBoxQuery());
        EXPECT_LE(now - asked, c.latest);
        EXPECT_EQ(bot.GetChoiceAnswer(0), c.searchAnswers ? 2 : 0);
        EXPECT_EQ(bolt->GetZone(), ZONE_HAND) << "nothing is carried out over an open question";
        EXPECT_EQ(context->decisionsExecuted, executed);
        EXPECT_TRUE(duel->GetChoices().empty()) << "the answer was used";
        duel->GetChoices().clear();
    }
}

} // namespace
