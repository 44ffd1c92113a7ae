// The HUD scripts' "HUD" object in a live menu duel that the person plays at a seat of its own
// presentation, with a HUD of the duel's own: every method called from a script state without a
// duel (its default), then at the person's first main phase (the duel's, the seat's and the HUD's
// answers), the continue button ending the main phase, the badges, the panel positions, the
// camera, and the person's request for the computer's advice shown and taken back.
#include "game/campaign/ChallengeManager.h"
#include "game/duelscreen/DuelHudWiring.h"
#include "game/frontend/GameCallBack.h"
#include "game/frontend/HudItemCallBack.h"
#include "game/gfx/DuelPresentation.h"
#include "game/gfx/board/TableView.h"
#include "game/gfx/controller/CameraService.h"
#include "game/gfx/controller/PersonSeat.h"
#include "game/gfx/hud/DuelHud.h"
#include "game/player/Player.h"
#include "game/player/PlayerSlots.h"
#include "game/player/UserOptions.h"
#include "game/shell/Game.h"
#include "game/shell/GameDuel.h"
#include "game/shell/GameFlow.h"
#include "tests/game/shell/MenuDuelGame.h"

#include "engine/data/ConfigFile.h"
#include "engine/data/TextTable.h"
#include "engine/script/LuaState.h"
#include "engine/script/LuaWideString.h"
#include "engine/system/Utf.h"
#include "rules/duel/Combat.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/Stack.h"
#include "rules/duel/Team.h"
#include "rules/duel/TurnStructure.h"
#include "rules/duel/ZoneContainers.h"

#include "BrannocSourceDir.h"
#include "tests/engine/script/LuaRunChunk.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A script state with the "HUD" object published; Eval gives a chunk's results joined by ",".
class HudScripts {
public:
    HudScripts()
    {
        luaL_openlibs(state.GetLuaThread());
        qv_Lua_RegisterWideString(state.GetLuaThread());
        hud.Publish(state);
        state.Clear();
    }
    std::string Eval(const std::string& code) { return qvtest::EvalOnThread(state.GetLuaThread(), code); }
    // "return HUD:<call>" (with "select('#', ...)" for the calls that push nothing).
    std::string Call(const std::string& call) { return Eval("return HUD:" + call); }
    std::string Count(const std::string& call) { return Eval("return select('#', HUD:" + call + ")"); }
    QV::CLuaState state;
    CHudItemCallBack hud;
};

std::string text(bool b) { return b ? "true" : "false"; }

// The seat's HUD hooks finding every image (no window here), so that our HUD file loads.
class ImageFindingSeatHudHooks : public GAME::SeatHudHooks {
public:
    using SeatHudHooks::SeatHudHooks;
    bool FindImage(const std::string&, GFX::HudImage& out) override
    {
        out.loaded = true;
        out.width = out.height = 32.0f;
        return true;
    }
};
// A number as the HUD pushes it: unsigned.
template <class N>
requires(!std::is_same_v<N, bool>)
    std::string text(N n)
{
    return std::to_string(uint32_t(int64_t(n)));
}

// A camera over the duel's players: the side it shows steps through them in seat order, the view
// from above toggles.
class SeatOrderCamera : public GFX::ICameraService {
public:
    explicit SeatOrderCamera(const VOR::CDuel& duel) : m_duel(duel) {}
    bool HasAerialView() const override { return true; }
    bool AerialView() const override { return m_aerial; }
    bool ToggleAerialView() override
    {
        m_aerial = !m_aerial;
        return true;
    }
    bool MoveToPlayer(bool next) override
    {
        const size_t count = m_duel.GetPlayers().size();
        if (count < 2) return false;
        m_viewed = (m_viewed + (next ? 1 : count - 1)) % count;
        return true;
    }
    const VOR::CPlayer* ViewedPlayer() const override { return m_duel.GetPlayers()[m_viewed]; }
    void View(size_t index) { m_viewed = index; }

private:
    const VOR::CDuel& m_duel;
    size_t m_viewed = 0;
    bool m_aerial = false;
};

class HudCallBacks : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = game_test::MakeGameFolder("brannoc_hud_callbacks");
        game = new CGame(game_test::LifeAndDrawOptions(folder));
        ranOk = game->Run() == 0;
        qv_XML_LoadTable((std::string(BRANNOC_SOURCE_DIR) + "/data/Menus/Text/FRONTEND_TEXT.xml").c_str());
    }
    static void TearDownTestSuite()
    {
        delete game;
        game = nullptr;
        fs::remove_all(folder);
    }
    void SetUp() override { ASSERT_TRUE(ranOk); }
    void TearDown() override
    {
        EndTheDuel();
        game->SetMenuHumanSeat(GameOptions::HUMAN_SEAT_DEFAULT);
    }
    void EndTheDuel()
    {
        CHudItemCallBack::SetHudSource(nullptr);
        if (game->MenuDuel()) game->EndMenuDuel();
        shownPresentation = nullptr;
        game->SetMenuPersonPresentation(nullptr);
    }
    // Declared after a test's presentation: the duel ends (its seat letting go of the
    // presentation) before the presentation goes.
    struct EndsBeforeThePresentation {
        HudCallBacks* test;
        ~EndsBeforeThePresentation() { test->EndTheDuel(); }
    };
    // A duel of the first playable deck, the person starting at a seat on the presentation, its
    // opening hand kept (unless keep is false: then the duel waits on it), run to the person's
    // first main phase with nothing to resolve; the HUD made over the seat.
    ::testing::AssertionResult StartAtTheFirstMainPhase(GFX::CDuelPresentation& presentation, bool keep = true)
    {
        MenuDuelSetup setup;
        setup.humanDeck = CGameCallBack::PlayableDeckName(1);
        setup.starter = 0;
        game->SetMenuPersonPresentation(&presentation);
        shownPresentation = &presentation;
        game->SetMenuHumanSeat(GameOptions::HUMAN_SEAT_PERSON);
        std::string error;
        if (!game->StartMenuDuel(setup, error)) return ::testing::AssertionFailure() << "not started: " << error;
        if (!game_test::RunUntilMenuDuelLoaded(*game)) return ::testing::AssertionFailure() << "not loaded";
        GFX::PersonSeat* seat = game->MenuPersonSeat();
        if (!seat) return ::testing::AssertionFailure() << "no person seat";
        hooks = std::make_unique<ImageFindingSeatHudHooks>(*seat, nullptr, nullptr);
        hud = std::make_unique<GFX::DuelHud>(*game->MenuDuel(), *hooks, nullptr, 1280.0f, 720.0f);
        hud->ChoosePlayer();
        CHudItemCallBack::SetHudSource([this] { return hud.get(); });
        if (!keep) return ::testing::AssertionSuccess();
        if (!seat->Hooks().KeepHand(seat->Hooks().OwnSeat())) return ::testing::AssertionFailure() << "hand not kept";
        if (!RunUntil([&] { return InMainPhase(); })) return ::testing::AssertionFailure() << "no main phase";
        return ::testing::AssertionSuccess();
    }
    // Frames (the HUD updated after each) until done, within the bound.
    template <class Done>
    bool RunUntil(Done done, int limit = 2000)
    {
        for (int frame = 0; frame < limit && !done(); ++frame) Frame();
        return done();
    }
    void Frame()
    {
        game->RunHeadlessFrame();
        now += CGame::FRAME_SECONDS;
        // The window's frame steps the presentation and the HUD after the rules.
        if (shownPresentation) shownPresentation->Update(now);
        if (hud) hud->Update(now);
    }
    bool InMainPhase() const
    {
        const VOR::CDuel* duel = game->MenuDuel();
        const GFX::PersonSeat* seat = game->MenuPersonSeat();
        if (!duel || !seat || !game->MenuHuman()) return false;
        const VOR::CTurnStructure& turn = duel->GetTurnStructure();
        return !const_cast<GFX::PersonSeat*>(seat)->HoldsDuel() && turn.GetActiveTeam() == game->MenuHuman()->GetTeam() &&
               turn.GetStep() == VOR::STEP_MAIN_1 && duel->GetStack().IsEmpty();
    }
    GFX::CDuelPresentation* shownPresentation = nullptr;
    std::unique_ptr<GAME::SeatHudHooks> hooks;
    std::unique_ptr<GFX::DuelHud> hud;
    float now = 0.0f;
    static inline CGame* game = nullptr;
    static inline bool ranOk = false;
    static inline fs::path folder;
};

// Without a duel: every method answers its default and raises no script error; the HUD-live
// methods push nothing.
TEST_F(HudCallBacks, WithoutADuelEveryMethodAnswersItsDefault)
{
    HudScripts s;
    const struct {
        const char* call;
        const char* expected;
    } cases[] = {
        {"DeclaringAttackers()", "false"},
        {"ContinueButtonStateChanged()", "false"},
        {"IsHintActive()", "false"},
        {"IsBossMatch()", "false"},
        {"GetTurnNumber()", "0"},
        {"ShowTurnCounter()", "false"},
        {"GetTurnCounterText()", ""},
        {"IsClashManagerActive()", "false"},
        {"IsGraveyardOpen()", "false"},
        {"IsCameraOverhead()", "false"},
        {"CanWeShowLastPlayedCard()", "false"},
        {"CanWeUseHints()", "false"},
        {"SkipAttackAllDiaglogue()", "false"},
        {"BrowserActive()", "false"},
        {"IsCameraAlreadyInPosition()", "false"},
        {"EndGameControlsActive()", "false,false"},
        {"SoloLocalPlayer()", "false"},
        {"GetQuadrant(0)", "4294967295"},
        {"GetMulligansActive()", ""},
        {"IsLocalHuman(0)", "nil"},
        {"TeamOutOfTheGame(0)", "false"},
        {"PlayerOutOfTheGame(0)", "true"},
        {"GetLifeTotal(0)", "0,0"},
        {"ZhorriteLifeTotalReduction(0)", "0"},
        {"GetNetPlayerID(0)", "4294967295"},
        {"IsTeamUnderAttack(0)", "nil"},
        {"IsUnderAttack(0)", "nil"},
        {"CanIBlock(0)", "false"},
        {"GetBadgeIcon(0, 1)", "nil"},
        {"GetBadgeDescs(0)", "0"},
        {"GetBadgeDesc(0, 1)", "nil"},
        {"SwapBadges(0, 1)", "nil"},
        {"GetCardSizes(0)", "0,0,0"},
        {"GetTurnTimer(0)", "nil"},
        {"GetMulliganTimer(0)", "nil"},
        {"GetAssignDamageTimer(0)", "nil"},
        {"GetTimer(0)", "nil"},
        {"GetInterruptTimer(0, true)", "nil"},
        {"GetAIThinkingTimer(0)", "nil"},
        {"AIShouldBeThinking(0)", "false"},
        {"GetHudTimers(0)", "4294967295"},
        {"ZC_AbilityWidth(0)", ""},
        {"ZC_AbilityHeight(0)", ""},
        {"ZC_AbilityPosition(0)", ""},
        {"ZC_DefaultArrowPosition()", ""},
        {"ZC_MoreInfoActive()", ""},
        {"ZC_ZoomOutActive()", ""},
        {"ZC_PlayCardActive()", ""},
        {"ZC_ActivateAbilityActive(0)", ""},
        {"ZC_AbilityHasFocus(0)", ""},
        {"ZC_ShouldHide()", "true"},
        {"ZC_ButtonLabel(1)", "nil"},
        {"ZC_ButtonLabel(3, 0)", "nil"},
        {"GetHudScreenSize()", "nil"},
        {"ZC_ButtonHighlighted(1)", "false"},
        {"ZC_ButtonHighlighted(3, 0)", "false"},
        {"LastPlayedArrow(0)", "nil"},
        {"LastPlayedArrow(1)", "nil"},
        {"ContinueButtonGetState()", ""},
        {"TimerButtonIsStopped()", ""},
        {"PlanarDiceRollButtonGetState()", ""},
        {"RollPlanarDice()", ""},
        {"AttackAllState()", ""},
    };
    // ("" is nothing pushed.)
    for (const auto& c : cases) EXPECT_EQ(s.Call(c.call), c.expected) << c.call;
    // The methods that act answer nothing and change nothing without a duel.
    for (const char* call : {"AttackAllDialogueToggle(true)", "AddBadge(0, 3, 'BADGE')", "ForceHideSFX()", "ZC_MoreInfoClicked()",
                             "ZC_ZoomOutClicked()", "ZC_PlayCardClicked()", "ZC_ActivateAbilityClicked(0)", "ContinueButtonClicked()",
                             "TimerButtonClicked()", "AttackAll()", "AttackAll(1)", "WithdrawAll()", "HintMe()",
                             "MoveCameraToOverlayPosition()", "MoveCameraToAerial()", "MoveCameraToPlayer(1, true)",
                             "ShowLastPlayedCard()", "ReportPlayerHudPosition(7, 10, 20)", "LastPlayedArrowClicked(0)",
                             "LastPlayedArrowClicked(1)"})
        EXPECT_EQ(s.Count(call), "0") << call;
    EXPECT_EQ(s.Eval("return HUD:EndGameControlsActive()"), "false,false");
    EXPECT_TRUE(CHudItemCallBack::Shell().attackAllDialogue);
    EXPECT_EQ(s.Count("AttackAllDialogueToggle(false)"), "0");
    EXPECT_FALSE(CHudItemCallBack::Shell().attackAllDialogue);
    // A mistyped argument is the binding's error, not a crash.
    EXPECT_NE(s.Call("GetBadgeDescs({})").find("error"), std::string::npos);
    // Seats beyond 0-3 leave the positions as they were.
    EXPECT_FALSE(CHudItemCallBack::Shell().hudPositionsReported);
}

// At the person's first main phase, each method answers what the duel, the seat and the HUD
// hold: the table of calls against those answers; then the continue button ends the main phase.
TEST_F(HudCallBacks, AtThePersonsMainPhaseEachMethodAnswersTheDuelsState)
{
    GFX::GfxSettings settings;
    GFX::CDuelPresentation presentation(settings);
    const EndsBeforeThePresentation ends{this};
    ASSERT_TRUE(StartAtTheFirstMainPhase(presentation));
    VOR::CDuel& duel = *game->MenuDuel();
    VOR::CPlayer& human = *game->MenuHuman();
    GFX::PersonSeat& seat = *game->MenuPersonSeat();
    VOR::CPlayer* computer = duel.GetPlayers()[0] == &human ? duel.GetPlayers()[1] : duel.GetPlayers()[0];
    const std::string me = std::to_string(human.GetPlayerIndex());
    const std::string them = std::to_string(computer->GetPlayerIndex());
    HudScripts s;

    GFX::RulesHudSource& source = hud->Source();
    GFX::GameControlQuery query;
    ASSERT_TRUE(source.GameControl(query));
    const int32_t control = hud->Manager().GetGameControlState(query, [&] { return source.SuggestDeclaration(); });
    const GFX::HudTimerInputs& in = hud->TimerInputs();
    const struct {
        std::string call;
        std::string expected;
    } cases[] = {
        {"IsHintActive()", "false"},
        {"IsClashManagerActive()", "false"},
        {"IsGraveyardOpen()", "false"},
        {"BrowserActive()", "false"},
        {"SoloLocalPlayer()", "true"},
        {"SkipAttackAllDiaglogue()", text(seat.Hooks().BoardLayoutKind() == 0 || seat.Hooks().BoardLayoutKind() == 3)},
        {"GetMulligansActive()", "false"},
        {"EndGameControlsActive()", "false,true"},
        {"IsLocalHuman(" + me + ")", "true"},
        {"IsLocalHuman(" + them + ")", "false"},
        {"PlayerOutOfTheGame(" + me + ")", "false"},
        {"GetLifeTotal(" + them + ")", text(computer->GetLifeTotal()) + "," + text(computer->GetPoisonCounters())},
        {"ZhorriteLifeTotalReduction(" + me + ")", "0"},
        {"GetNetPlayerID(" + me + ")", "4294967295"},
        {"IsTeamUnderAttack(" + me + ")", "false"},
        {"IsUnderAttack(" + me + ")", "false"},
        {"CanIBlock(" + me + ")", "false"},
        {"GetBadgeDescs(" + me + ")", text(human.GetBadgeCount())},
        {"GetCardSizes(" + me + ")",
         text(int64_t(human.GetHand().size())) + "," + text(human.GetLibraryCount()) + "," + text(human.GetGraveyardCount())},
        {"GetTurnTimer(0)", text(int64_t(GFX::HudTimer::GetAlpha(in, GFX::HudTimer::TIMER_TURN)))},
        {"GetAssignDamageTimer(0)", text(int64_t(GFX::HudTimer::GetAlpha(in, GFX::HudTimer::TIMER_DAMAGE)))},
        {"GetTimer(" + me + ")", text(int64_t(GFX::HudTimer::GetCurrentAlpha(in)))},
        {"GetInterruptTimer(" + them + ", false)", "0"},
        {"GetHudTimers(" + me + ")", text(hud->TimerKindOf(&human))},
        {"ZC_ShouldHide()", "false"},
        {"ZC_ActivateAbilityActive(0)", "false"},
        {"ZC_AbilityHasFocus(0)", "false"},
        {"ZC_AbilityWidth(15)", ""},
        {"ContinueButtonGetState()", text(control) + "," + text(source.IsAnyActionAvailable()) + "," + text(in.stackHasEntry)},
        {"TimerButtonIsStopped()", text(GFX::HudManager::GetTimerButtonState(source.CanInterrupt(), source.ClockStopped()))},
        {"PlanarDiceRollButtonGetState()", "false"},
        {"RollPlanarDice()", "0"},
        {"AttackAllState()", "4294967295"},
        {"CanWeShowLastPlayedCard()", "false"},
        {"DeclaringAttackers()", "false"},
    };
    for (const auto& c : cases) EXPECT_EQ(s.Call(c.call), c.expected) << c.call;
    EXPECT_TRUE(source.IsAnyActionAvailable()) << "the person may finish the main phase";
    // The button's state is new to this duel, then unchanged.
    EXPECT_EQ(s.Call("ContinueButtonStateChanged()"), "true");
    EXPECT_EQ(s.Call("ContinueButtonStateChanged()"), "false");
    // The script's attack-all dialogue holds the seat's input while it is open.
    EXPECT_FALSE(seat.Hooks().Gate().attackAllDialogOpen);
    EXPECT_EQ(s.Count("AttackAllDialogueToggle(true)"), "0");
    EXPECT_TRUE(seat.Hooks().Gate().attackAllDialogOpen);
    EXPECT_EQ(s.Count("AttackAllDialogueToggle(false)"), "0");
    EXPECT_FALSE(seat.Hooks().Gate().attackAllDialogOpen);

    // The continue button ends the person's main phase.
    ASSERT_EQ(s.Count("ContinueButtonClicked()"), "0");
    EXPECT_TRUE(RunUntil([&] { return duel.GetTurnStructure().GetStep() != VOR::STEP_MAIN_1; }, 300))
        << "step " << duel.GetTurnStructure().GetStep();
}

// The attack step: a creature of each side on the battlefield, the person's ready to attack. The
// continue button ends the main phase; attack-all declares the person's creature against the one
// opponent (then its team is under attack and the state says all attack), withdraw-all takes it
// back, a named player is attacked as named and the person's own side never; the block step asks
// whether the defender may block.
TEST_F(HudCallBacks, AttackAllWithdrawAllAndTheAttackStepsQuestions)
{
    GFX::GfxSettings settings;
    GFX::CDuelPresentation presentation(settings);
    const EndsBeforeThePresentation ends{this};
    ASSERT_TRUE(StartAtTheFirstMainPhase(presentation));
    VOR::CDuel& duel = *game->MenuDuel();
    VOR::CPlayer& human = *game->MenuHuman();
    VOR::CPlayer* computer = duel.GetPlayers()[0] == &human ? duel.GetPlayers()[1] : duel.GetPlayers()[0];
    // The first turn has no combat: the person's continue presses (and the computer's turn) up to
    // the person's next main phase; the creatures come in on the computer's turn.
    HudScripts s;
    const VOR::CTurnStructure& turn = duel.GetTurnStructure();
    const auto passUntil = [&](auto done) {
        return RunUntil(
            [&] {
                if (done()) return true;
                if (hud->Source().IsAnyActionAvailable()) s.Call("ContinueButtonClicked()");
                return false;
            },
            6000);
    };
    ASSERT_TRUE(passUntil([&] { return turn.GetTurnNumber() >= 1; })) << "step " << turn.GetStep();
    // A creature of the library free to attack (no defender).
    const auto creatureOf = [](VOR::CPlayer& player) -> VOR::CObject* {
        for (VOR::CObject* card : player.GetLibrary())
            if (card && card->HasCardType(VOR::CARD_TYPE_CREATURE) && card->IsFreeToAttack()) return card;
        return nullptr;
    };
    VOR::CObject* mine = creatureOf(human);
    VOR::CObject* theirs = creatureOf(*computer);
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(theirs, nullptr);
    mine->MoveToZone(VOR::ZONE_BATTLEFIELD, &human, -1, 0, false);
    theirs->MoveToZone(VOR::ZONE_BATTLEFIELD, computer, -1, 0, false);
    VOR::PerformQueuedZoneMoves(duel);
    ASSERT_EQ(mine->GetZone(), VOR::ZONE_BATTLEFIELD);
    ASSERT_EQ(theirs->GetZone(), VOR::ZONE_BATTLEFIELD);
    ASSERT_TRUE(passUntil([&] { return turn.GetTurnNumber() >= 2 && InMainPhase(); }))
        << "turn " << turn.GetTurnNumber() << ", step " << turn.GetStep();
    ASSERT_EQ(mine->GetZone(), VOR::ZONE_BATTLEFIELD);
    ASSERT_TRUE(mine->CanAttack(false));
    const std::string me = std::to_string(human.GetPlayerIndex());
    const std::string them = std::to_string(computer->GetPlayerIndex());
    EXPECT_EQ(s.Call("AttackAllState()"), "4294967295") << "not the attack step";
    EXPECT_EQ(s.Call("CanIBlock(" + them + ")"), "false");

    s.Call("ContinueButtonClicked()");
    ASSERT_TRUE(RunUntil([&] { return turn.GetStep() == VOR::STEP_DECLARE_ATTACKERS; }, 600)) << "step " << turn.GetStep();
    for (int frame = 0; frame < 5; ++frame) Frame();
    ASSERT_EQ(turn.GetStep(), VOR::STEP_DECLARE_ATTACKERS) << "the declaration waits on the person";
    EXPECT_EQ(s.Call("AttackAllState()"), "0") << "the person may finish the declaration";
    EXPECT_EQ(s.Call("IsTeamUnderAttack(" + them + ")"), "false");
    EXPECT_EQ(s.Call("DeclaringAttackers()"), "true");
    s.Call("ContinueButtonStateChanged()");
    EXPECT_EQ(s.Call("ContinueButtonStateChanged()"), "false") << "nothing declared since";

    const struct {
        const char* name;
        std::string call;
        bool attacking;
        std::string state;
    } steps[] = {
        {"attack all", "AttackAll()", true, "1"},
        {"withdraw all", "WithdrawAll()", false, "0"},
        {"the own side named", "AttackAll(" + me + ")", false, "0"},
        {"no such player", "AttackAll(7)", false, "0"},
        {"the opponent named", "AttackAll(" + them + ")", true, "1"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(s.Count(step.call), "0");
        EXPECT_EQ(mine->IsAttacking(), step.attacking);
        EXPECT_EQ(s.Call("AttackAllState()"), step.state);
        EXPECT_EQ(s.Call("IsTeamUnderAttack(" + them + ")"), text(step.attacking));
        EXPECT_EQ(s.Call("IsUnderAttack(" + them + ")"), text(step.attacking));
        EXPECT_EQ(s.Call("IsUnderAttack(7, " + std::to_string(computer->GetTeam()->GetIndex()) + ")"), text(step.attacking))
            << "by team: its first player";
        EXPECT_EQ(s.Call("IsTeamUnderAttack(" + me + ")"), "false");
        // The button's label goes from "No attack" to "Attack" and back.
        EXPECT_EQ(s.Call("ContinueButtonGetState()").substr(0, 1), step.attacking ? "4" : "5");
    }
    // Each change of the button's state is told once.
    EXPECT_EQ(s.Call("ContinueButtonStateChanged()"), "true") << "one attacks now";
    EXPECT_EQ(s.Call("ContinueButtonStateChanged()"), "false");
    EXPECT_EQ(s.Count("WithdrawAll()"), "0");
    EXPECT_EQ(s.Call("ContinueButtonStateChanged()"), "true") << "all withdrawn: no attack";
    EXPECT_EQ(s.Count("AttackAll()"), "0");
    EXPECT_EQ(s.Call("ContinueButtonStateChanged()"), "true") << "attacking again";

    // The declaration finished: the defender's block declaration asks whether it may block.
    s.Call("ContinueButtonClicked()");
    bool asked = false;
    ASSERT_TRUE(RunUntil(
        [&] {
            if (turn.GetStep() == VOR::STEP_DECLARE_BLOCKERS && duel.GetCombat().GetState() == VOR::COMBAT_STATE_DECLARING_BLOCKERS) {
                asked = true;
                EXPECT_EQ(s.Call("CanIBlock(" + them + ")"), "true") << "its creature is ready to block";
                EXPECT_EQ(s.Call("CanIBlock(" + me + ")"), "false") << "the attacker has nothing to block";
            }
            return asked || turn.GetStep() > VOR::STEP_DECLARE_BLOCKERS;
        },
        600));
    EXPECT_TRUE(asked) << "the block declaration was not seen";
    EXPECT_EQ(s.Call("AttackAllState()"), "4294967295") << "past the attack step";
    EXPECT_EQ(s.Call("DeclaringAttackers()"), "false") << "past the attack step";
}

// The opening hand: the mulligans are on until the person keeps. A running challenge with a
// turn limit shows its turn counter, counted from the turn it started. A land the person plays
// goes to the last-played cards: one can be shown.
TEST_F(HudCallBacks, TheMulligansTheTurnCounterAndTheLastPlayedCard)
{
    GFX::GfxSettings settings;
    GFX::CDuelPresentation presentation(settings);
    const EndsBeforeThePresentation ends{this};
    ASSERT_TRUE(StartAtTheFirstMainPhase(presentation, false));
    VOR::CDuel& duel = *game->MenuDuel();
    VOR::CPlayer& human = *game->MenuHuman();
    GFX::PersonSeat& seat = *game->MenuPersonSeat();
    HudScripts s;
    ASSERT_TRUE(seat.HoldsDuel());
    EXPECT_EQ(s.Call("GetMulligansActive()"), "true");
    ASSERT_TRUE(seat.Hooks().KeepHand(seat.Hooks().OwnSeat()));
    EXPECT_EQ(s.Call("GetMulligansActive()"), "false");
    ASSERT_TRUE(RunUntil([&] { return InMainPhase(); }));

    // A challenge of 10 turns (5 rounds) started at this turn.
    campaign::ChallengeManager& challenges = game->GetChallenges();
    campaign::ChallengeRecord record;
    record.id = 9417;
    record.goal = campaign::GOAL_SURVIVE_N_TURNS;
    record.turns = 10;
    challenges.InsertRecord(record, false);
    EXPECT_EQ(s.Eval("return HUD:ShowTurnCounter(), HUD:GetTurnNumber(), HUD:GetTurnCounterText()"), "false,0,");
    ASSERT_TRUE(challenges.Select(record.id, false, 0));
    challenges.Update(duel);
    EXPECT_EQ(s.Eval("return HUD:ShowTurnCounter(), HUD:GetTurnNumber(), HUD:GetTurnCounterText()"), "true,1,Round 1 of 5");
    challenges.Stop();
    EXPECT_EQ(s.Eval("return HUD:ShowTurnCounter(), HUD:GetTurnNumber()"), "false,0");

    // A land of the hand played: the last-played ring holds it; the display opens on it.
    EXPECT_EQ(s.Call("CanWeShowLastPlayedCard()"), "false");
    VOR::CObject* land = nullptr;
    for (VOR::CObject* card : human.GetHand())
        if (card && card->HasCardType(VOR::CARD_TYPE_LAND)) land = card;
    ASSERT_NE(land, nullptr);
    seat.Hooks().NotePlays(); // what is there already
    land->MoveToZone(VOR::ZONE_BATTLEFIELD, &human, -1, 0, false);
    VOR::PerformQueuedZoneMoves(duel);
    // (The seat keeps the plays once a frame from the table's pass, which draws no card here.)
    ASSERT_TRUE(RunUntil(
        [&] {
            seat.Hooks().NotePlays();
            return s.Call("CanWeShowLastPlayedCard()") == "true";
        },
        120));
    EXPECT_EQ(seat.Hooks().ShownPlayedEntry().card, nullptr);
    EXPECT_EQ(s.Count("ShowLastPlayedCard()"), "0");
    // The display is not open (no card model here to hold up): no arrows, and a click on one
    // steps nothing.
    EXPECT_EQ(s.Eval("return HUD:LastPlayedArrow(0), HUD:LastPlayedArrow(1), HUD:LastPlayedArrow(7)"), "nil,nil,nil");
    EXPECT_EQ(s.Count("LastPlayedArrowClicked(0)"), "0");
    EXPECT_EQ(seat.Hooks().ShownPlayedEntry().card, nullptr);
}

// The zoom-card panel as the board's frame describes it to the HUD: no card zoomed, no button; a
// zoomed hand card offers more info and zoom-out; the ability buttons follow the zoomed card's
// abilities that are available with their badge shown, none while abilities are blocked.
TEST_F(HudCallBacks, TheZoomCardPanelsButtonsFollowTheZoomedCard)
{
    GFX::GfxSettings settings;
    GFX::CDuelPresentation presentation(settings);
    const EndsBeforeThePresentation ends{this};
    ASSERT_TRUE(StartAtTheFirstMainPhase(presentation));
    HudScripts s;
    GFX::HudFrame& frame = hud->Frame();
    const auto buttons = [&] {
        return s.Eval("return HUD:ZC_PlayCardActive(), HUD:ZC_ZoomOutActive(), HUD:ZC_MoreInfoActive()");
    };
    frame.zoomedCard = false;
    frame.panel = GFX::PanelQuery{};
    frame.panel.tableViewCode = GFX::TableView::STATE_TABLE_ZOOMED;
    EXPECT_EQ(buttons(), "false,false,false") << "no card zoomed";
    frame.zoomedCard = true;
    EXPECT_EQ(buttons(), text(GFX::HudManager::GetPlayCardControl(frame.panel) != -1) + ",true,true") << "a table card zoomed";
    frame.panel.tableViewCode = GFX::TableView::STATE_TABLE_NORMAL;
    EXPECT_EQ(buttons(), "false,false,false") << "the focus off the table";
    frame.panel.handRowNormal = false;
    frame.panel.handHasSelected = true;
    EXPECT_EQ(s.Eval("return HUD:ZC_ZoomOutActive(), HUD:ZC_MoreInfoActive()"), "true,true") << "a hand card zoomed";

    frame.hudPlayer = true;
    frame.hasZoomRecord = true;
    frame.abilityCount = 2;
    // Two activated abilities (kind 2), the first available now.
    frame.abilities[0] = GFX::HudAbilityFrame{};
    frame.abilities[0].kind = 2;
    frame.abilities[0].available = true;
    frame.abilities[1] = GFX::HudAbilityFrame{};
    frame.abilities[1].kind = 2;
    frame.abilities[1].available = false;
    const auto abilities = [&] {
        return s.Eval("return HUD:ZC_ActivateAbilityActive(0), HUD:ZC_ActivateAbilityActive(1), HUD:ZC_ActivateAbilityActive(15)");
    };
    EXPECT_EQ(abilities(), "true,false,false");
    // The labels our script's panel shows, as the program's panel gives them (its labels from our
    // HUD file): the available ability's, none for the other; the column left of the card while
    // the hand row is open.
    std::stringstream config;
    config << std::ifstream(std::string(BRANNOC_SOURCE_DIR) + "/data/Data_Core/CONFIGS/GFX_Config_HUDManager.xml").rdbuf();
    const std::string configText = config.str();
    ASSERT_TRUE(hud->Manager().LoadConfig(QV::CConfigFile(configText.data(), configText.size(), "hud.xml"), 720.0f / 1080.0f, 1.0f));
    const std::string label = s.Eval("return tostring(HUD:ZC_ButtonLabel(3, 0))");
    EXPECT_TRUE(label != "nil" && !label.empty()) << label;
    EXPECT_EQ(s.Eval("return HUD:ZC_ButtonLabel(3, 1)"), "nil") << "not available now";
    EXPECT_EQ(s.Eval("return HUD:ZC_ButtonLabel(3, 15)"), "nil");
    frame.handOpen = true;
    EXPECT_EQ(s.Eval("local l, left = HUD:ZC_ButtonLabel(1) return l ~= nil, left"), "true,true") << "zoom out, left of the card";
    frame.panelBlocked = true;
    EXPECT_EQ(s.Eval("return HUD:ZC_ButtonLabel(1), HUD:ZC_ButtonLabel(3, 0)"), "nil,nil") << "a box over the panel";
    frame.panelBlocked = false;
    frame.handOpen = false;
    EXPECT_EQ(s.Eval("return HUD:GetHudScreenSize()"), text(int(frame.screenWidth)) + "," + text(int(frame.screenHeight)));
    // The walk of the panel's items on its zoom-out button (as the keys' Down leaves it): that
    // button is lit for the script, no other; nothing while no card is zoomed.
    GFX::HudManager& manager = hud->Manager();
    manager.SetPanelDrawn(false);
    manager.Update(false, frame);
    const auto highlighted = [&] {
        return s.Eval("return HUD:ZC_ButtonHighlighted(0), HUD:ZC_ButtonHighlighted(1), HUD:ZC_ButtonHighlighted(2), "
                      "HUD:ZC_ButtonHighlighted(3, 0), HUD:ZC_ButtonHighlighted(3, 15)");
    };
    EXPECT_EQ(highlighted(), "false,false,false,false,false");
    *manager.GetButtonState(GFX::HudManager::GetZoomOutControl(frame.panel)) = GFX::HudManager::BUTTON_HIGHLIGHTED;
    EXPECT_EQ(highlighted(), "false,true,false,false,false");
    frame.zoomedCard = false;
    EXPECT_EQ(highlighted(), "false,false,false,false,false") << "no card zoomed";
    frame.zoomedCard = true;
    *manager.GetButtonState(GFX::HudManager::GetZoomOutControl(frame.panel)) = GFX::HudManager::BUTTON_NORMAL;
    frame.abilities[0].badgeShown = false;
    EXPECT_EQ(abilities(), "false,false,false") << "its badge not shown";
    frame.abilities[0].badgeShown = true;
    frame.abilitiesBlocked = true;
    EXPECT_EQ(abilities(), "false,false,false") << "a question is pending";
    frame.abilitiesBlocked = false;
    // Not zoomed in by the person's own cards' move: no ability has the focus.
    EXPECT_EQ(s.Call("ZC_AbilityHasFocus(0)"), "false");
    for (const char* call : {"ZC_PlayCardClicked()", "ZC_ZoomOutClicked()", "ZC_MoreInfoClicked()", "ZC_ActivateAbilityClicked(0)",
                             "ZC_ActivateAbilityClicked(99)"})
        EXPECT_EQ(s.Count(call), "0") << call;
    EXPECT_EQ(s.Eval("return select('#', HUD:ZC_AbilityPosition(0)), select('#', HUD:ZC_DefaultArrowPosition())"), "2,2");
    EXPECT_EQ(s.Count("ZC_AbilityPosition(15)"), "0");
}

// Badges: added by key, updated by key, read by number from 1, removed by number; the panel
// positions of seats 0-3; the life the person lost this turn.
TEST_F(HudCallBacks, BadgesPanelPositionsAndTheLifeLostThisTurn)
{
    GFX::GfxSettings settings;
    GFX::CDuelPresentation presentation(settings);
    const EndsBeforeThePresentation ends{this};
    ASSERT_TRUE(StartAtTheFirstMainPhase(presentation));
    VOR::CPlayer& human = *game->MenuHuman();
    const std::string me = std::to_string(human.GetPlayerIndex());
    HudScripts s;
    const int32_t before = human.GetBadgeCount();
    EXPECT_EQ(s.Count("AddBadge(" + me + ", 7, 'HUD_TEST_BADGE_A')"), "0");
    EXPECT_EQ(s.Count("AddBadge(" + me + ", 9, 'HUD_TEST_BADGE_B')"), "0");
    EXPECT_EQ(s.Call("GetBadgeDescs(" + me + ")"), text(before + 2));
    // Newest first: B then A.
    EXPECT_EQ(s.Call("GetBadgeIcon(" + me + ", 1)"), "9");
    EXPECT_EQ(s.Call("GetBadgeIcon(" + me + ", 2)"), "7");
    EXPECT_EQ(s.Call("GetBadgeDesc(" + me + ", 1)"), qv_WStrToUtf8(human.GetBadgeName(0)));
    // The same key again updates its value.
    s.Call("AddBadge(" + me + ", 11, 'HUD_TEST_BADGE_A')");
    EXPECT_EQ(s.Call("GetBadgeDescs(" + me + ")"), text(before + 2));
    EXPECT_EQ(s.Call("GetBadgeIcon(" + me + ", 2)"), "11");
    const struct {
        std::string call, expected;
    } refused[] = {{"GetBadgeIcon(" + me + ", 0)", "nil"},
                   {"GetBadgeIcon(" + me + ", " + std::to_string(before + 3) + ")", "nil"},
                   {"GetBadgeDesc(" + me + ", -1)", "nil"},
                   {"SwapBadges(" + me + ", 99)", "nil"},
                   {"GetBadgeIcon(9, 1)", "nil"}};
    for (const auto& c : refused) EXPECT_EQ(s.Call(c.call), c.expected) << c.call;
    EXPECT_EQ(s.Call("SwapBadges(" + me + ", 1)"), "9");
    EXPECT_EQ(s.Call("GetBadgeDescs(" + me + ")"), text(before + 1));
    EXPECT_EQ(s.Call("GetBadgeIcon(" + me + ", 1)"), "11");

    HudShellState& shell = CHudItemCallBack::Shell();
    shell = HudShellState{};
    s.Call("ReportPlayerHudPosition(4, 10, 20)");
    s.Call("ReportPlayerHudPosition(-1, 10, 20)");
    EXPECT_FALSE(shell.hudPositionsReported) << "seats 0-3 only";
    s.Call("ReportPlayerHudPosition(2, 0, 0)");
    EXPECT_FALSE(shell.hudPositionsReported) << "a place at the origin is not reported";
    s.Call("ReportPlayerHudPosition(2, 640, -12)");
    EXPECT_TRUE(shell.hudPositionsReported);
    EXPECT_FLOAT_EQ(shell.hudX[2], 640.0f);
    EXPECT_FLOAT_EQ(shell.hudY[2], -12.0f);

    EXPECT_EQ(s.Call("ZhorriteLifeTotalReduction(" + me + ")"), "0");
    human.LoseLife(3);
    EXPECT_EQ(s.Call("ZhorriteLifeTotalReduction(" + me + ")"), "3");
    EXPECT_EQ(s.Call("GetLifeTotal(" + me + ")"), text(human.GetLifeTotal()) + ",0");
}

// The camera methods on the person's camera: the view from above, the camera on a player's side,
// and on the first player's unless it shows the local human's; refused while a fight is shown.
TEST_F(HudCallBacks, TheCameraMethodsMoveThePersonsCamera)
{
    GFX::GfxSettings settings;
    GFX::CDuelPresentation presentation(settings);
    const EndsBeforeThePresentation ends{this};
    ASSERT_TRUE(StartAtTheFirstMainPhase(presentation));
    VOR::CDuel& duel = *game->MenuDuel();
    VOR::CPlayer& human = *game->MenuHuman();
    GFX::PersonSeat& seat = *game->MenuPersonSeat();
    SeatOrderCamera camera(duel);
    seat.Hooks().SetCameraService(&camera);
    HudScripts s;
    const size_t mine = duel.GetPlayers()[0] == &human ? 0 : 1;
    camera.View(1 - mine);
    EXPECT_EQ(s.Call("IsCameraAlreadyInPosition()"), "false");
    EXPECT_EQ(s.Call("IsCameraOverhead()"), "false");
    s.Call("MoveCameraToAerial()");
    EXPECT_EQ(s.Call("IsCameraOverhead()"), "true");
    s.Call("MoveCameraToAerial()");
    EXPECT_EQ(s.Call("IsCameraOverhead()"), "true") << "already above";
    s.Call("MoveCameraToPlayer(" + std::to_string(human.GetPlayerIndex()) + ", true)");
    EXPECT_EQ(s.Call("IsCameraOverhead()"), "false");
    EXPECT_EQ(s.Call("IsCameraAlreadyInPosition()"), "true");
    // Showing the local human's side, the overlay position leaves it there.
    s.Call("MoveCameraToOverlayPosition()");
    EXPECT_EQ(camera.ViewedPlayer(), &human);
    camera.View(1 - mine);
    s.Call("MoveCameraToOverlayPosition()");
    EXPECT_EQ(camera.ViewedPlayer()->GetPlayerIndex(), 0);
    s.Call("MoveCameraToPlayer(9, false)");
    EXPECT_EQ(camera.ViewedPlayer()->GetPlayerIndex(), 0) << "no such player";
    seat.Hooks().SetCameraService(nullptr);
}

// The advice: without the hints option nothing is asked; with it the request makes the computer
// think of a hint for the person, the advice is shown once it has one (its cards marked on the
// table), and asking again takes it back.
TEST_F(HudCallBacks, TheHintIsAskedForShownAndTakenBack)
{
    CPlayerSlots* slots = game->GetPlayerSlots();
    ASSERT_NE(slots, nullptr);
    Player* player = slots->GetPlayer(0);
    ASSERT_NE(player, nullptr);
    player->options = std::make_unique<UserOptions>(player);
    player->loaded = true;
    slots->AssignPlayerSeat(0, MENU_PERSON_CONTROLLER, true);

    GFX::GfxSettings settings;
    GFX::CDuelPresentation presentation(settings);
    const EndsBeforeThePresentation ends{this};
    ASSERT_TRUE(StartAtTheFirstMainPhase(presentation));
    VOR::CDuel& duel = *game->MenuDuel();
    GFX::PersonSeat& seat = *game->MenuPersonSeat();
    HudScripts s;

    player->options->SetOptionFlag(12, false);
    EXPECT_EQ(s.Call("CanWeUseHints()"), "false");
    s.Call("HintMe()");
    for (int frame = 0; frame < 60; ++frame) Frame();
    EXPECT_EQ(s.Call("IsHintActive()"), "false") << "hints are off";
    EXPECT_FALSE(duel.IsAIDecisionForced());

    player->options->SetOptionFlag(12, true);
    EXPECT_EQ(s.Call("CanWeUseHints()"), "true");
    s.Call("HintMe()");
    EXPECT_TRUE(seat.Hooks().HintAsked());
    ASSERT_TRUE(RunUntil([&] { return s.Call("IsHintActive()") == "true"; }, 3000)) << "no advice shown";
    EXPECT_FALSE(seat.Hooks().HintAsked());
    const VOR::CAIDecision& advice = duel.GetTakenAIDecision();
    EXPECT_EQ(advice.decidingPlayer, seat.Hooks().Player());
    if (advice.object) {
        EXPECT_TRUE(presentation.IsAdvised(*advice.object)) << "the advised card is marked";
    }
    // Asked again, the advice goes and what it did is taken back.
    s.Call("HintMe()");
    EXPECT_EQ(s.Call("IsHintActive()"), "false");
    EXPECT_TRUE(presentation.AdvisedObjects().empty());
    player->options->SetOptionFlag(12, false);
    slots->ReleasePlayerSeat(MENU_PERSON_CONTROLLER, true, false);
    player->options.reset();
    player->loaded = false;
}

} // namespace
