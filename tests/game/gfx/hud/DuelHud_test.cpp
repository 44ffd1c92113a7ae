// The duel's HUD over a real duel: the continue button follows the declaration steps as the
// rules see them (the team's suggestion run only when the count changes), pressing it hands 39
// to the controller and the timer 38, the legend follows the prompts, the life totals are the
// players' own, and every frame of a run of the duel updates and renders without a fault.
#include "tests/game/gfx/PresentedBoard.h"

#include "game/gfx/hud/DuelHud.h"

#include "BrannocSourceDir.h"
#include "engine/data/ConfigFile.h"
#include "rules/duel/AIDecision.h"
#include "rules/duel/Combat.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/TurnStructure.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Hooks : gfx_test::RecordingHudHooks<> {
    std::wstring Text(const std::string& key) const override { return std::wstring(key.begin(), key.end()); }
};

struct Prompts : GFX::IHudPrompts {
    bool changed = true;
    std::vector<std::wstring> lines = {L"A: Select"};
    int32_t taken = 0;
    bool Changed() const override { return changed; }
    void Take(std::vector<std::wstring>& out) override
    {
        out = lines;
        changed = false;
        ++taken;
    }
};

class DuelHudTest : public duel_test::CastingFixture {
protected:
    void SetUp() override
    {
        CastingFixture::SetUp();
        if (HasFatalFailure())
            return;
        hud = std::make_unique<GFX::DuelHud>(*duel, hooks, &prompts, 1280.0f, 720.0f);
        const std::string config = gfx_test::HudManagerConfigText();
        ASSERT_TRUE(hud->Load(QV::CConfigFile(config.data(), config.size(), "GFX_Config_HUDManager.xml")));
    }
    void TearDown() override
    {
        hud.reset();
        CastingFixture::TearDown();
    }
    void HudFrame()
    {
        now += 1.0f / 30.0f;
        hud->Update(now);
        hud->Render();
    }

    Hooks hooks;
    Prompts prompts;
    std::unique_ptr<GFX::DuelHud> hud;
    float now = 0.0f;
};

TEST_F(DuelHudTest, ContinueButtonThroughTheDeclarationSteps)
{
    ASSERT_TRUE(Board("battlefield ash a types=creature power=2 toughness=2 ready\n"
                      "battlefield ash b types=creature power=2 toughness=2 ready\n"
                      "battlefield brine x types=creature power=1 toughness=1 ready\n"));
    ASSERT_EQ(hud->Source().Player(), ash) << "the first local human";
    HudFrame();
    EXPECT_EQ(hud->StandIn().GameControlState(), 0) << "the main step";
    EXPECT_EQ(hud->StandIn().ContinueLabel(), L"HUD_MANAGER_CONTIUNE");

    duel->GetTurnStructure().EnterStep(VOR::STEP_DECLARE_ATTACKERS);
    ASSERT_EQ(duel->GetTurnStructure().GetActiveTeam(), ash->GetTeam());
    HudFrame();
    // Nothing declared, and the team's check lets that stand: "no attack".
    EXPECT_EQ(hud->StandIn().GameControlState(), 5);
    EXPECT_EQ(hud->StandIn().ContinueLabel(), L"SKIP_PHASE_ATTACK");
    EXPECT_EQ(hud->Manager().CachedAttackerCount(), 0);
    // The timers read the same step from the rules.
    EXPECT_EQ(hud->TimerInputs().step, int32_t(VOR::STEP_DECLARE_ATTACKERS));
    EXPECT_EQ(hud->TimerInputs().combatState, duel->GetCombat().GetState());
    EXPECT_FALSE(hud->TimerInputs().stackHasEntry);
    EXPECT_FALSE(hud->TimerInputs().clockStopped);
    const GFX::HudTimerPlayer seat = GFX::HudTimerPlayerOf(*duel, ash);
    EXPECT_TRUE(seat.present && seat.activeTeam && !seat.outOfGame);
    EXPECT_EQ(seat.kind, 0);
    EXPECT_EQ(hud->TimerKind(), GFX::HudTimer::GetTimerKind(hud->TimerInputs(), seat));
    Get("a")->DeclareAttackOnPlayer(brine, false);
    Get("b")->DeclareAttackOnPlayer(brine, false);
    HudFrame();
    // Two attackers on the defenceless side: "attack", the count re-checked.
    EXPECT_EQ(hud->StandIn().GameControlState(), 4);
    EXPECT_EQ(hud->Manager().CachedAttackerCount(), 2);
    EXPECT_EQ(hud->StandIn().ContinueLabel(), L"DO_PHASE_ATTACK");

    // Pressing the continue button (pointer or pad) runs action 39; the timer runs 38.
    const GFX::HudRect c = hud->StandIn().ContinueRect();
    EXPECT_TRUE(hud->Press(c.x + 4.0f, c.y + 4.0f));
    if (hud->StandIn().TimerState() >= 0) {
        const GFX::HudRect t = hud->StandIn().TimerRect();
        EXPECT_TRUE(hud->Press(t.x + 4.0f, t.y + 4.0f));
        EXPECT_EQ(hooks.handled, (std::vector<int32_t>{39, 38}));
    } else {
        EXPECT_EQ(hooks.handled, (std::vector<int32_t>{39}));
    }
    EXPECT_FALSE(hud->Press(5.0f, 5.0f));

    // The defending side: brine's buttons in declare blockers.
    duel->GetTurnStructure().EnterStep(VOR::STEP_DECLARE_BLOCKERS);
    hud->Source().SetPlayer(brine);
    HudFrame();
    EXPECT_EQ(hud->StandIn().GameControlState(), 2) << "no blocks";
    EXPECT_EQ(hud->StandIn().ContinueLabel(), L"SKIP_PHASE_BLOCK");
    // Out of the declaration steps the caches are reset.
    duel->GetTurnStructure().EnterStep(VOR::STEP_MAIN_2);
    HudFrame();
    EXPECT_EQ(hud->StandIn().GameControlState(), 0);
    EXPECT_EQ(hud->Manager().CachedAttackerCount(), -1);
}

// What the continue button can do: the active player's main step has an action; the other side
// without a player has none; a ready computer pass counts only while it is a pass and the duel
// goes on; a duel that is over always has one.
TEST_F(DuelHudTest, ActionsAvailableAndTheComputersPass)
{
    GFX::RulesHudSource& source = hud->Source();
    ASSERT_EQ(source.Player(), ash);
    ASSERT_EQ(duel->GetTurnStructure().GetActiveTeam(), ash->GetTeam());
    EXPECT_TRUE(source.IsAnyActionAvailable()) << "the active player may finish its main step";
    source.SetPlayer(nullptr);
    EXPECT_FALSE(source.IsAnyActionAvailable()) << "no player";
    source.SetPlayer(ash);
    source.SetPresentedCard([](const VOR::CPlayer&) { return true; });
    EXPECT_TRUE(source.IsAnyActionAvailable());

    EXPECT_FALSE(source.IsComputerPassReady()) << "nothing offered";
    const struct {
        int32_t kind;
        bool ready;
    } cases[] = {
        {VOR::CAIDecision::PASS, true},
        {VOR::CAIDecision::PLAY_CARD, false},
        {VOR::CAIDecision::DECLARE_ATTACKS, false},
        {VOR::CAIDecision::FINISH_COMBAT_DECLARATION, false},
    };
    for (const auto& c : cases) {
        VOR::CAIDecision decision;
        decision.Reset(brine, duel.get(), c.kind, VOR::CAIDecision::STATE_SETTLED);
        duel->SetAIDecision(&decision);
        EXPECT_EQ(source.IsComputerPassReady(), c.ready) << c.kind;
    }
    VOR::CAIDecision pass;
    pass.Reset(brine, duel.get(), VOR::CAIDecision::PASS, VOR::CAIDecision::STATE_SETTLED);
    duel->SetAIDecision(&pass);
    duel->GetTurnStructure().SetGameOver(true);
    EXPECT_FALSE(source.IsComputerPassReady()) << "the duel is over";
    source.SetPlayer(nullptr);
    EXPECT_TRUE(source.IsAnyActionAvailable()) << "a duel that is over";
    duel->GetTurnStructure().SetGameOver(false);
    duel->SetAIDecision(nullptr);
}

TEST_F(DuelHudTest, LifeLegendAndEveryFrameOfADuel)
{
    HudFrame();
    ASSERT_EQ(hud->StandIn().Legend(), prompts.lines);
    EXPECT_EQ(prompts.taken, 1);
    // Frames of the duel as it runs: the rules' idle passes, the HUD each frame.
    for (int32_t i = 0; i < 120; ++i) {
        if (i == 40)
            ash->LoseLife(3);
        Settle(1);
        HudFrame();
        ASSERT_GE(hud->StandIn().GameControlState(), 0);
        ASSERT_LE(hud->StandIn().GameControlState(), 7);
    }
    EXPECT_EQ(prompts.taken, 1) << "unchanged prompts are not taken again";
    prompts.changed = true;
    prompts.lines = {L"B: Back"};
    HudFrame();
    EXPECT_EQ(hud->StandIn().Legend(), prompts.lines);
    GFX::HudStandInPlayer first = hud->Source().Player(0);
    EXPECT_EQ(first.name, ash->GetName());
    EXPECT_EQ(first.life, ash->GetLifeTotal());
    EXPECT_EQ(hud->Source().PlayerCount(), 2);
}

} // namespace

// The opening hands' mulligan timer (index 6) from the feed: while a seat has not kept its hand
// (its seat flag clear) the timer is the current one, and that seat's panel alone shows it with
// the timer's alpha; once every seat is ready neither shows. A timer the feed does not give
// stands stopped.
TEST_F(DuelHudTest, TheMulliganTimerRunsWhileASeatDecidesAndShowsInItsPanel)
{
    GFX::DuelTimerRecord mulligan;
    mulligan.stopped = false;
    mulligan.duration = 30.0f;
    mulligan.elapsed = 5.0f;
    std::set<const VOR::CPlayer*> deciding = {brine};
    GFX::HudTimerFeed feed;
    feed.timer = [&](int32_t index, GFX::DuelTimerRecord& out) {
        if (index != GFX::HudTimer::TIMER_MULLIGAN) return false;
        out = mulligan;
        return true;
    };
    feed.seatReady = [&](const VOR::CPlayer& p) { return deciding.count(&p) == 0; };
    hud->SetTimerFeed(feed);
    HudFrame();

    const GFX::HudTimerInputs& in = hud->TimerInputs();
    EXPECT_EQ(in.seatFlagsSet, 3);
    EXPECT_FLOAT_EQ(in.timers[6].elapsed, 5.0f);
    EXPECT_TRUE(in.timers[5].stopped) << "not given: stopped";
    EXPECT_FLOAT_EQ(in.timers[5].duration, 0.0f);
    EXPECT_FLOAT_EQ(GFX::HudTimer::GetCurrentAlpha(in), 42.5f) << "255 x 5 / 30";
    EXPECT_TRUE(GFX::HudTimerPlayerOf(*duel, ash, feed).seatFlagSet);
    EXPECT_FALSE(GFX::HudTimerPlayerOf(*duel, brine, feed).seatFlagSet);

    const auto& panels = hud->StandIn().Players();
    ASSERT_EQ(panels.size(), 2u);
    for (size_t i = 0; i < panels.size(); ++i) {
        const bool isBrine = duel->GetPlayers()[i] == brine;
        SCOPED_TRACE(isBrine ? "brine" : "ash");
        EXPECT_EQ(panels[i].deciding, isBrine);
        EXPECT_FLOAT_EQ(panels[i].mulliganAlpha, isBrine ? 42.5f : 0.0f);
        EXPECT_EQ(hud->StandIn().MulliganBar(i).w > 0.0f, isBrine);
    }

    // The time runs on: the panel follows the timer.
    mulligan.elapsed = 15.0f;
    HudFrame();
    for (size_t i = 0; i < panels.size(); ++i) {
        if (duel->GetPlayers()[i] == brine) {
            EXPECT_FLOAT_EQ(panels[i].mulliganAlpha, 127.5f);
        }
    }

    // Every hand kept: the mulligan timer is no longer the current one and no panel shows it.
    deciding.clear();
    HudFrame();
    EXPECT_EQ(hud->TimerInputs().seatFlagsSet, 4);
    EXPECT_FLOAT_EQ(GFX::HudTimer::GetCurrentAlpha(hud->TimerInputs()), 0.0f);
    for (size_t i = 0; i < panels.size(); ++i) {
        EXPECT_FALSE(panels[i].deciding);
        EXPECT_EQ(hud->StandIn().MulliganBar(i).w, 0.0f);
    }
}
