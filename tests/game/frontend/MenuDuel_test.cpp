// The game flow and the menu duel headless: the flow's states as a table (the pending end state,
// the metrics notice, leaving a duel), the starter's draw, the "game" object's 92 names and its
// fixed methods, "UnpauseLoading" without a hold and a campaign match's intro holding its loaded
// duel, the HUD's layout answers, and a real duel against the
// computer opponent started through "game:startDuel" - its set-up, the HUD's answers against the
// rules', a concession through the game-over timer to the end-of-duel result, a second duel
// played to its end, and no rules object left behind.
#include "game/frontend/BackgroundPlaneManager.h"
#include "game/frontend/CheatsCallBack.h"
#include "game/frontend/CustomDuelCallBack.h"
#include "game/shell/Game.h"

#include "game/automation/ChallengeAutomation.h"
#include "game/campaign/Campaign2.h"
#include "game/campaign/CampaignManager2.h"
#include "game/campaign/ChallengeManager.h"
#include "game/content/AssetManager.h"
#include "game/content/ContentManager.h"
#include "game/frontend/GameCallBack.h"
#include "game/frontend/HudItemCallBack.h"
#include "game/frontend/PlayerCallBack.h"
#include "game/gfx/DuelPresentation.h"
#include "game/gfx/board/TableView.h"
#include "game/gfx/controller/ControlPrompts.h"
#include "game/gfx/controller/PersonSeat.h"
#include "game/gfx/hud/DuelHud.h"
#include "game/gfx/hud/HudTimers.h"
#include "game/gfx/settings/GfxSettings.h"
#include "game/player/Awards.h"
#include "game/player/Player.h"
#include "game/player/PlayerSlots.h"
#include "game/player/UserOptions.h"
#include "game/shell/GameDuel.h"
#include "game/shell/GameFlow.h"
#include "game/shell/InGameMenu.h"
#include "tests/game/shell/MenuDuelGame.h"

#include "ai/AIPersonality.h"
#include "ai/AIPersonalityManager.h"
#include "ai/ComputerOpponent.h"
#include "engine/data/TextTable.h"
#include "engine/script/LuaState.h"
#include "engine/script/LuaWideString.h"
#include "engine/system/Console.h"
#include "engine/system/Language.h"
#include "engine/system/Strings.h"
#include "engine/system/Utf.h"
#include "rules/cards/CardSpec.h"
#include "rules/cards/DataLoader.h"
#include "rules/cards/Deck.h"
#include "rules/duel/Duel.h"
#include "rules/duel/DuelConfig.h"
#include "rules/duel/DuelServices.h"
#include "rules/duel/HeadlessGame.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/Stack.h"
#include "rules/duel/Team.h"
#include "rules/duel/TurnStructure.h"

#include "BrannocSourceDir.h"
// Our pad bindings (after the source folder it reads them from).
#include "tests/engine/script/LuaRunChunk.h"
#include "tests/game/gfx/controller/OurBindings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <lua.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A script state of its own with the three objects published; Eval runs a chunk and gives its
// results as text joined by ",".
class Scripts {
public:
    Scripts()
    {
        luaL_openlibs(state.GetLuaThread());
        qv_Lua_RegisterWideString(state.GetLuaThread());
        game.Publish(state);
        hud.Publish(state);
        custom.Publish(state);
        state.Clear();
    }
    std::string Eval(const std::string& code) { return qvtest::EvalOnThread(state.GetLuaThread(), code); }
    QV::CLuaState state;
    CGameCallBack game;
    CHudItemCallBack hud;
    CCustomDuelCallBack custom;
};

// The console says the game method of that name answered without being built.
bool LoggedAsUnbuilt(const std::string& name)
{
    return qv_Console_GetText().find("game:" + name + " is not built yet") != std::string::npos;
}

TEST(GameFlowStates, PendingEndStatesMetricsAndLeavingTheDuel)
{
    GameFlow flow;
    int32_t pending = 0;
    std::vector<int32_t> metered;
    int leaves = 0;
    flow.SetPendingEndStateSource([&] { return pending; });
    flow.SetMetricsHook([&](int32_t state) { metered.push_back(state); });
    flow.SetLeaveDuelHook([&] { ++leaves; });
    struct Case {
        int32_t pending, requested, value;
        int32_t state; // entered
        bool metered;  // told to the metrics
        bool leaves;   // the duel torn down
    };
    const Case cases[] = {
        {0, 1, 0, 1, true, false},
        {0, 5, 0, 5, false, false},
        {0, 4, 0, 4, true, false},
        {0, 4, 1, 4, true, true},
        {6, 2, 0, 6, true, false},
        {6, 7, 0, 7, true, false},
        {6, 20, 0, 20, true, false},
        {6, 4, 1, 6, true, false},
        {5, 3, 0, 5, false, false},
        {24, 20, 1, 20, true, false},
    };
    for (const Case& c : cases) {
        pending = c.pending;
        metered.clear();
        leaves = 0;
        flow.inDuel = flow.duelStarted = true;
        flow.SetState(c.requested, c.value);
        SCOPED_TRACE(testing::Message() << "pending " << c.pending << " requested " << c.requested << "," << c.value);
        EXPECT_EQ(flow.state, c.state);
        EXPECT_EQ(metered, c.metered ? std::vector<int32_t>{c.state} : std::vector<int32_t>{});
        EXPECT_EQ(leaves, c.leaves ? 1 : 0);
        EXPECT_EQ(flow.inDuel, !c.leaves);
    }
}

TEST(GameFlowStates, TheHumanStartsWhenTheDrawTimesAHundredIsBelowTheBound)
{
    const std::pair<int32_t, bool> cases[] = {{0, true}, {16383, true}, {16384, false}, {32767, false}, {-5, true}};
    for (const auto& [draw, human] : cases) EXPECT_EQ(MenuDuelHumanStarts(draw), human) << draw;
}

TEST(GameCallBacks, TheTableHoldsTheNinetyTwoNamesInOrder)
{
    static const char* const expected[] = {
        "RestartDuel",
        "RefreshDecks",
        "ClearRefreshDecks",
        "EmptyDecks",
        "ClearEmptyDecks",
        "CheckContent",
        "PressStartLogic",
        "in_game",
        "RefreshControlDisplay",
        "ResetRefreshControlDisplay",
        "ControlToDisplay",
        "IsActiveMatchTutorial",
        "IsTutHintActive",
        "IsActiveMatchChallenge",
        "IsActiveGameMultiplayer",
        "IsActiveGameEncounter",
        "IsActiveGameDovrin",
        "GetActiveCampaignIntroDescription",
        "GetActiveCampaignIntroPausedImage",
        "GetActiveCampaignIntroTitle",
        "GetActiveCampaignPausedDetails",
        "GetLoadingImageCount",
        "GetLoadingImagePath",
        "GetCardZoomingAmount",
        "LoadingThreadActive",
        "UnpauseLoading",
        "DisplayAchievements",
        "GetGameType",
        "IsMatchTypeCampaign",
        "IsMatchTypeRiftwalk",
        "GetCampaignPlane",
        "GetGameState",
        "IsMyTurn",
        "SetupHUD",
        "GetPlayerTitle",
        "GetHumanPlayerLargeAvatarId",
        "GetAIPlayerLargeAvatarPath",
        "GetAIPlayerSlimAvatarPath",
        "GetHudIndexFromSlotIndex",
        "GetPlayerIdTeamArrangement",
        "GetNumberOfPlayers",
        "HasPlayerWon",
        "GetEndGameMessage",
        "GetEndGameButtonLabels",
        "ToggleInDuelMenu",
        "ToggleInDuelCheatMenu",
        "EndDuel",
        "QuitDuel",
        "ViewEndGameBattlefield",
        "IsEndGameMenuActive",
        "SetQuitDestinationMenu",
        "SetMainCampaignPlane",
        "ResumeLostGame",
        "IsGameOver",
        "IsInDuel",
        "SetChallengeAutoID",
        "startDuel",
        "startCampaignMatch",
        "GetDeckNameByNumber",
        "GetDeckNameByUID",
        "GetDeckUIDByNumber",
        "CheckForContentPacks",
        "IsCountryUSAorUK",
        "DoesGameModeNeedMoreInfoScreen",
        "GetLocalPlayersLastRoll",
        "GetOfferById",
        "GetOfferMenuById",
        "GetCurrentPlaneArtData",
        "TurnOrderIsReversed",
        "HighlightDie",
        "DieSelect",
        "ReturnDieResult",
        "TestContent",
        "IsPracticeMatch",
        "CanShowUrls",
        "CanSwapImages",
        "ClearSealedData",
        "AddBooster",
        "GenerateSealedSeed",
        "StartVsTrans",
        "LoadVsTrans",
        "StopVsTrans",
        "StartDuelNow",
        "EndDuelNow",
        "GetDeckUID",
        "IsTavikaMatch",
        "IsDovrinMatch",
        "PelwinCallback",
        "InitPelwinMinigame",
        "DbgWhere",
        "IsSealedMatch",
        "GetPendingSave",
    };
    ASSERT_EQ(CGameCallBack::MethodCount(), 92u);
    const LuaMethodEntry<CGameCallBack>* m = CGameCallBack::LuaMethods();
    for (size_t i = 0; i < 92; ++i) EXPECT_STREQ(m[i].name, expected[i]) << i;
    EXPECT_EQ(m[92].name, nullptr);
}

TEST(GameCallBacks, TheFixedMethodsAnswerAsTheirRowsSay)
{
    Scripts s;
    for (int32_t mode = -3; mode <= 16; ++mode) {
        const bool needs = mode == 1 || mode == 2 || mode == 4 || (mode >= 11 && mode <= 14);
        EXPECT_EQ(s.Eval("return game:DoesGameModeNeedMoreInfoScreen(" + std::to_string(mode) + ")"), needs ? "true" : "false")
            << mode;
    }
    EXPECT_NE(s.Eval("return game:DoesGameModeNeedMoreInfoScreen()").find("error"), std::string::npos);
    const int before = qv_CurrentLocaleKind();
    for (int kind = 0; kind <= 14; ++kind) {
        qv_SetLocaleKind(kind);
        EXPECT_EQ(s.Eval("return game:IsCountryUSAorUK()"), kind == 1 || kind == 3 ? "true" : "false") << kind;
    }
    qv_SetLocaleKind(before);
    EXPECT_EQ(s.Eval("return game:CanShowUrls()"), "true");
    // The empty ones push nothing; "DbgWhere" takes its one argument, or nothing without one.
    for (const char* name : {"InitPelwinMinigame", "PelwinCallback", "GenerateSealedSeed", "ClearSealedData", "DisplayAchievements"})
        EXPECT_EQ(s.Eval(std::string("return select('#', game:") + name + "())"), "0") << name;
    EXPECT_EQ(s.Eval("return select('#', game:DbgWhere('here'))"), "0");
    EXPECT_EQ(s.Eval("return select('#', game:DbgWhere(12))"), "0");
    EXPECT_EQ(s.Eval("return select('#', game:DbgWhere())"), "0");
}

TEST(GameCallBacks, UnpauseLoadingWithoutAHoldAnswersNilAndLogsNothing)
{
    Scripts s;
    for (const char* call : {"UnpauseLoading()", "UnpauseLoading(1, 'x')"}) {
        EXPECT_EQ(s.Eval(std::string("return game:") + call), "nil") << call;
        EXPECT_EQ(s.Eval(std::string("return select('#', game:") + call + ")"), "1") << call;
    }
    EXPECT_EQ(qv_Console_GetText().find("UnpauseLoading"), std::string::npos);
    s.Eval("return game:IsGameOver(), game:IsDovrinMatch(), game:GetCardZoomingAmount(), game:GetOfferById(1), game:LoadVsTrans()");
    for (const char* built : {"IsGameOver", "IsDovrinMatch", "GetCardZoomingAmount", "GetOfferById", "LoadVsTrans"})
        EXPECT_FALSE(LoggedAsUnbuilt(built)) << built;
    // Without a duel the flow's questions answer as a game without one.
    EXPECT_EQ(s.Eval("return game:IsInDuel(), game:GetNumberOfPlayers(), game:GetEndGameMessage()"), "false,0,nil");
    EXPECT_EQ(s.Eval("return HUD:GetQuadrant(0), HUD:GetNetPlayerID(1)"), "4294967295,4294967295");
    EXPECT_EQ(s.Eval("return HUD:GetLifeTotal(0)"), "0,0");
    EXPECT_EQ(s.Eval("return HUD:GetCardSizes(1, 0)"), "0,0,0");
    EXPECT_EQ(s.Eval("return HUD:DeclaringAttackers()"), "false");
}

TEST(HudLayout, ControlButtonPositionsByQuadrantAspectAndLayout)
{
    struct Case {
        int32_t quadrant;
        bool alternate;
        float aspect;
        float x;
        int32_t y;
    };
    const Case cases[] = {
        {1, false, 16.0f / 9.0f, -755.0f, 175},
        {1, true, 16.0f / 9.0f, -20.0f, -45},
        {0, false, 1.6f, -680.0f, 370},
        {0, true, 1.6f, -20.0f, 200},
        {3, true, 16.0f / 9.0f, -220.0f, -45},
        {2, false, 4.0f / 3.0f, -555.0f, 165},
        {2, true, 4.0f / 3.0f, -20.0f, -45},
        {7, false, 16.0f / 9.0f, -200.0f, -30},
        {7, true, 1.6f, -140.0f, 0},
    };
    for (const Case& c : cases) {
        float x = 0.0f;
        int32_t y = 0;
        CHudItemCallBack::ControlButtonPosition(c.quadrant, c.alternate, c.aspect, x, y);
        EXPECT_FLOAT_EQ(x, c.x) << c.quadrant << " " << c.alternate << " " << c.aspect;
        EXPECT_EQ(y, c.y) << c.quadrant << " " << c.alternate << " " << c.aspect;
    }
    // Pushed unsigned: -45 reads back as 2^32 - 45.
    Scripts s;
    CHudItemCallBack::SetScreenAspect(16.0f / 9.0f);
    EXPECT_EQ(s.Eval("local x, y = HUD:GetControlButtonPositions(1, true) return x, y"), "-20,4294967251");
    EXPECT_EQ(s.Eval("local x, y = HUD:GetStackTimerPosition(1) return x, y"), "-755,175");
}

// The questions about the running match: without one each answers as no match does; with a
// playing campaign match they read it, and a campaign match starts through the campaign.
TEST(GameCallBacks, TheMatchQuestionsReadThePlayingCampaignMatch)
{
    Scripts s;
    const std::pair<const char*, const char*> none[] = {
        {"IsActiveMatchTutorial()", "false"},
        {"IsActiveMatchChallenge()", "false"},
        {"IsActiveGameEncounter()", "false"},
        {"IsActiveGameMultiplayer()", "false"},
        {"GetActiveCampaignIntroTitle()", "nil"},
        {"GetActiveCampaignIntroDescription()", "nil"},
        {"GetActiveCampaignIntroPausedImage()", "nil"},
        {"GetActiveCampaignPausedDetails()", "nil,nil,nil"},
        {"IsMatchTypeCampaign()", "false"},
        {"IsMatchTypeRiftwalk()", "false"},
        {"IsSealedMatch()", "false"},
        {"GetCampaignPlane()", "0"},
        {"startCampaignMatch()", "false"},
        {"GetLocalPlayersLastRoll()", "0"},
        {"GetHumanPlayerLargeAvatarId()", "0"},
        {"select('#', game:ToggleInDuelMenu())", "0"},
        {"IsTutHintActive()", "false"},
        {"TurnOrderIsReversed()", "false"},
        {"GetCurrentPlaneArtData()", "nil"},
        {"RefreshControlDisplay()", "false"},
        {"select('#', game:ResetRefreshControlDisplay())", "0"},
        {"IsTavikaMatch()", "false"},
        {"CheckContent()", "false"},
        {"GetAIPlayerLargeAvatarPath()", "nil"},
        {"GetAIPlayerSlimAvatarPath(1)", "nil"},
        {"select('#', game:CheckForContentPacks())", "0"},
    };
    for (const auto& [call, answer] : none) {
        const std::string code = std::string(call).rfind("select", 0) == 0 ? std::string("return ") + call : std::string("return game:") + call;
        EXPECT_EQ(s.Eval(code), answer) << call;
    }
    GameFlow flow;
    flow.gameType = GameFlow::TYPE_NETWORK;
    EXPECT_EQ(s.Eval("return game:IsActiveGameMultiplayer()"), "true");

    qv_TextTable_AddText(qv_TextTable_Create(), L"MATCH_NAME_T", L"The Ford");
    qv_TextTable_AddText(qv_TextTable_Create(), L"MATCH_INTRO_T", L"Hold the ford.");
    CampaignManager2 campaigns;
    Campaign2 campaign;
    campaign.id = 3;
    const struct {
        int32_t type;
        const char* campaignMatch;
        const char* riftwalk;
        const char* sealed;
    } types[] = {
        {MATCH_TWO_PLAYER_DUEL, "true", "false", "false"},
        {MATCH_RIFTWALK, "true", "true", "false"},
        {MATCH_SEALED_DUEL, "true", "false", "true"},
        {MATCH_SEALED_MINI_DUEL, "true", "false", "true"},
        {MATCH_TUTORIAL, "false", "false", "false"},
    };
    for (const auto& t : types) {
        CampaignMatch2 match;
        match.campaign_id = 3;
        match.id = int32_t(campaign.matches.size()) + 1;
        match.type = t.type;
        match.plane = 4;
        match.paused_image = L"ford.png";
        match.name_tag = L"MATCH_NAME_T";
        match.intro_description_tag = L"MATCH_INTRO_T";
        match.intro_title = L"MATCH_NAME_T";
        campaign.matches.push_back(match);
    }
    campaigns.AddCampaign(campaign);
    Campaign2& added = *campaigns.FindCampaign(3);
    for (size_t i = 0; i < added.matches.size(); ++i) {
        campaigns.SelectMatch(&added.matches[i]);
        EXPECT_EQ(s.Eval("return game:IsMatchTypeCampaign(), game:IsMatchTypeRiftwalk(), game:IsSealedMatch()"),
                  std::string(types[i].campaignMatch) + "," + types[i].riftwalk + "," + types[i].sealed)
            << i;
    }
    EXPECT_EQ(s.Eval("return game:GetCampaignPlane(), game:GetActiveCampaignIntroTitle(), game:GetActiveCampaignIntroDescription()"),
              "4,The Ford,Hold the ford.");
    EXPECT_EQ(s.Eval("return game:GetActiveCampaignIntroPausedImage()"), "Content\\Art_Assets\\Frontend\\paused_images\\ford.png");
    EXPECT_EQ(s.Eval("return game:GetActiveCampaignPausedDetails()"),
              "Content\\Art_Assets\\Frontend\\paused_images\\ford.png,The Ford,Hold the ford.");
    added.matches.back().intro_description_tag.clear();
    EXPECT_EQ(s.Eval("local i, n, d = game:GetActiveCampaignPausedDetails() return d"), "");
    // A match that is not there, or not available to nobody's options, does not start.
    EXPECT_EQ(s.Eval("return game:startCampaignMatch(3, 99), game:startCampaignMatch(8, 1)"), "false,false");

    // Tavika's match is the tutorial campaign's last lesson, and no other.
    EXPECT_EQ(s.Eval("return game:IsTavikaMatch()"), "false");
    Campaign2 tutorial;
    tutorial.id = GameFlow::TUTORIAL_CAMPAIGN;
    for (int32_t id = 1; id <= 7; ++id) {
        CampaignMatch2 match;
        match.campaign_id = tutorial.id;
        match.id = id * 10;
        match.type = MATCH_TUTORIAL;
        tutorial.matches.push_back(match);
    }
    campaigns.AddCampaign(tutorial);
    Campaign2& lessons = *campaigns.FindCampaign(GameFlow::TUTORIAL_CAMPAIGN);
    for (size_t i = 0; i < lessons.matches.size(); ++i) {
        campaigns.SelectMatch(&lessons.matches[i]);
        EXPECT_EQ(s.Eval("return game:IsTavikaMatch()"), i == GameFlow::TUTORIAL_BOSS_MATCH ? "true" : "false") << i;
    }
    // The same id in another campaign is not the lesson.
    Campaign2& other = *campaigns.FindCampaign(3);
    other.matches[0].id = lessons.matches[GameFlow::TUTORIAL_BOSS_MATCH].id;
    campaigns.SelectMatch(&other.matches[0]);
    EXPECT_EQ(s.Eval("return game:IsTavikaMatch()"), "false");
}

// One game for the duels: the content loads once per process.
class MenuDuel : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = game_test::MakeGameFolder("brannoc_menu_duel");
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
    // Frames until the menu duel is on (true) or the bound passes.
    bool RunUntilLoaded(int limit = 600) { return game_test::RunUntilMenuDuelLoaded(*game, limit); }
    // A profile of its own on the first player slot, signed in at the keyboard's controller.
    static void SignInAtTheKeyboard(CPlayerSlots& slots, Player& player)
    {
        player.options = std::make_unique<UserOptions>(&player);
        player.loaded = true;
        slots.AssignPlayerSeat(0, MENU_PERSON_CONTROLLER, true);
    }
    // The keyboard's profile signed out again.
    static void SignOutAtTheKeyboard(CPlayerSlots& slots, Player& player)
    {
        slots.ReleasePlayerSeat(MENU_PERSON_CONTROLLER, true, false);
        player.options.reset();
        player.loaded = false;
    }
    // The menu duel started and on.
    ::testing::AssertionResult StartAndLoad(const MenuDuelSetup& setup)
    {
        std::string error;
        if (!game->StartMenuDuel(setup, error)) return ::testing::AssertionFailure() << "not started: " << error;
        if (!RunUntilLoaded()) return ::testing::AssertionFailure() << "not loaded";
        return ::testing::AssertionSuccess();
    }
    // A duel of the first playable deck, the human starting, that the person plays through their
    // seat on the presentation given.
    MenuDuelSetup PersonDuelSetup(GFX::CDuelPresentation& presentation)
    {
        MenuDuelSetup setup;
        setup.humanDeck = CGameCallBack::PlayableDeckName(1);
        setup.starter = 0;
        game->SetMenuPersonPresentation(&presentation);
        game->SetMenuHumanSeat(GameOptions::HUMAN_SEAT_PERSON);
        return setup;
    }
    // The menus' duels back to the interim seat, without the person's presentation.
    void ForgetThePerson()
    {
        game->SetMenuHumanSeat(GameOptions::HUMAN_SEAT_DEFAULT);
        game->SetMenuPersonPresentation(nullptr);
    }
    bool RunUntilGone(int limit)
    {
        for (int i = 0; i < limit && game->MenuDuel(); ++i) game->RunHeadlessFrame();
        return game->MenuDuel() == nullptr;
    }
    static inline CGame* game = nullptr;
    static inline bool ranOk = false;
    static inline fs::path folder;
};

TEST_F(MenuDuel, StartedFromTheGameObjectItSeatsTheHumanAgainstThePersonasDeck)
{
    Scripts s;
    const int64_t duels = VOR::LiveCount<VOR::CDuel>::Live();
    const int64_t objects = VOR::LiveCount<VOR::CObject>::Live();
    ASSERT_GE(CGameCallBack::PlayableDeckCount(), 2);
    ASSERT_GE(s.Eval("return customDuel:GetNumPersonas()"), "1");
    EXPECT_EQ(s.Eval("return customDuel:GetNumComputerPlayers(), customDuel:GetNumLocalHumans()"), "1,1");
    // Deck 1 and persona 1, difficulty 2, the human first.
    const std::wstring humanDeck = CGameCallBack::PlayableDeckName(1);
    const std::string persona = CustomDuelPersonaId(1);
    ASSERT_FALSE(persona.empty());
    EXPECT_EQ(s.Eval("return game:startDuel(1, 1, 2, 0)"), "true");
    EXPECT_EQ(s.Eval("return game:startDuel(1, 1, 2, 0)"), "false"); // one at a time
    EXPECT_EQ(s.Eval("return game:GetGameType()"), "3");
    ASSERT_TRUE(RunUntilLoaded());
    VOR::CDuel& duel = *game->MenuDuel();
    EXPECT_EQ(s.Eval("return game:IsInDuel(), game:GetNumberOfPlayers(), game:IsGameOver()"), "true,2,false");
    ASSERT_EQ(duel.GetPlayers().size(), 2u);
    VOR::CPlayer* human = game->MenuHuman();
    ASSERT_NE(human, nullptr);
    VOR::CPlayer* computer = duel.GetPlayers()[0] == human ? duel.GetPlayers()[1] : duel.GetPlayers()[0];
    EXPECT_EQ(computer->GetKind(), VOR::PLAYER_KIND_COMPUTER);
    EXPECT_EQ(duel.GetDifficulty(), 2);
    EXPECT_EQ(game->LastSetup().humanDeck, humanDeck);
    EXPECT_EQ(CCustomDuelCallBack::SameDeck(1, 1), game->LastSetup().computerDeck == humanDeck);
    EXPECT_EQ(duel.GetTurnStructure().GetActiveTeam(), human->GetTeam());
    EXPECT_EQ(s.Eval("return game:IsMyTurn()"), "true");

    // The HUD answers what the rules answer, frame after frame.
    for (int frame = 0; frame < 400; ++frame) {
        game->RunHeadlessFrame();
        for (VOR::CPlayer* p : duel.GetPlayers()) {
            const std::string index = std::to_string(p->GetPlayerIndex());
            ASSERT_EQ(s.Eval("return HUD:GetLifeTotal(" + index + ")"),
                      std::to_string(uint32_t(p->GetLifeTotal())) + "," + std::to_string(uint32_t(p->GetPoisonCounters())));
            ASSERT_EQ(s.Eval("return HUD:GetCardSizes(" + index + ")"),
                      std::to_string(p->GetHand().size()) + "," + std::to_string(p->GetLibraryCount()) + "," +
                          std::to_string(p->GetGraveyardCount()));
        }
        const VOR::CTurnStructure& turn = duel.GetTurnStructure();
        ASSERT_EQ(s.Eval("return HUD:GetDuelTurnAndStep()"),
                  std::to_string(turn.GetTurnNumber() + 1) + "," + std::to_string(int(turn.GetStep())));
    }
    EXPECT_GT(duel.GetTurnStructure().GetTurnNumber(), 0) << "the interim seat and the computer play on";

    // Concede: the game-over timer takes GAME_OVER_TIMEOUT, then the duel goes to the end path.
    EXPECT_EQ(s.Eval("return select('#', game:QuitDuel())"), "0");
    EXPECT_TRUE(duel.GetTurnStructure().IsGameOverTimerArmed());
    EXPECT_FLOAT_EQ(duel.GetTurnStructure().GetGameOverTimer(), 8.0f);
    for (int frame = 0; frame < 30 && s.Eval("return game:IsGameOver()") != "true"; ++frame) game->RunHeadlessFrame();
    EXPECT_EQ(s.Eval("return game:IsGameOver()"), "true");
    ASSERT_TRUE(RunUntilGone(int(9.0f / CGame::FRAME_SECONDS)));
    EXPECT_EQ(GameFlow::Get()->state, GameFlow::STATE_LEAVE_DUEL);
    EXPECT_FALSE(GameFlow::Get()->inDuel);
    const MenuDuelResult& result = game->LastResult();
    EXPECT_TRUE(result.ended);
    EXPECT_TRUE(result.conceded);
    EXPECT_FALSE(result.humanWon);
    EXPECT_EQ(result.winner, L"Opponent");
    EXPECT_EQ(s.Eval("return game:IsInDuel(), game:IsGameOver(), game:HasPlayerWon(), game:IsEndGameMenuActive()"),
              "false,true,false,true");
    EXPECT_EQ(s.Eval("return game:GetEndGameMessage()"), "You lost. Winner: Opponent");
    EXPECT_EQ(s.Eval("return game:GetEndGameButtonLabels()"), "Main Menu");
    EXPECT_EQ(s.Eval("return HUD:GetLifeTotal(0)"), "0,0");
    EXPECT_EQ(VOR::LiveCount<VOR::CDuel>::Live(), duels);
    EXPECT_EQ(VOR::LiveCount<VOR::CObject>::Live(), objects);

    // Another duel, the starter drawn, played to its end by itself.
    EXPECT_EQ(s.Eval("return game:startDuel(2, 1, 0, -1)"), "true");
    ASSERT_TRUE(RunUntilLoaded());
    EXPECT_EQ(game->LastSetup().humanDeck, CGameCallBack::PlayableDeckName(2));
    ASSERT_TRUE(RunUntilGone(200000)) << "turn " << game->MenuDuel()->GetTurnStructure().GetTurnNumber();
    EXPECT_TRUE(game->LastResult().ended);
    EXPECT_FALSE(game->LastResult().conceded);
    EXPECT_FALSE(game->LastResult().winner.empty());
    EXPECT_GT(game->LastResult().turns, 1);
    EXPECT_EQ(VOR::LiveCount<VOR::CDuel>::Live(), duels);
    EXPECT_EQ(VOR::LiveCount<VOR::CPlayer>::Live(), 0);
    EXPECT_EQ(VOR::LiveCount<VOR::CObject>::Live(), objects);
}

// A two-headed duel of two teams of two, Ash (local people, its turn first) against Brine (of
// `otherKind`), each team's seats on the first two playable decks.
VOR::CDuelConfig TwoTeamsOfTwo(int32_t otherKind)
{
    VOR::CDuelConfig setup;
    setup.gameType = VOR::GAME_TYPE_TWO_HEADED;
    setup.teamCount = 2;
    setup.teamSizes = {2, 2, 0, 0};
    for (int32_t t = 0; t < 2; ++t) {
        setup.teams[size_t(t)].name = t == 0 ? L"Ash" : L"Brine";
        setup.teams[size_t(t)].turnFlag = t == 0 ? 1 : 0;
        for (int32_t k = 0; k < 2; ++k) {
            VOR::CDuelPlayerSlot& slot = setup.teams[size_t(t)].slots[size_t(k)];
            slot.kind = t == 0 ? VOR::PLAYER_KIND_LOCAL_HUMAN : otherKind;
            slot.name = L"Seat " + std::to_wstring(2 * t + k);
            slot.deckName = CGameCallBack::PlayableDeckName(1 + k);
            slot.playerFlag = 1;
            slot.openingHandSize = 7;
        }
    }
    return setup;
}

// That duel made on a headless shell: `valid` when its config validates, `duel` null (and
// `error` why) when it does not or the duel is not made.
struct TwoHeadedDuel {
    VOR::CHeadlessShell shell;
    VOR::DuelServices services;
    std::string error;
    bool valid = false;
    std::unique_ptr<VOR::CDuel> duel;

    explicit TwoHeadedDuel(int32_t otherKind)
    {
        const VOR::CDuelConfig setup = TwoTeamsOfTwo(otherKind);
        valid = setup.Validate(error);
        if (!valid) return;
        services.shell = &shell;
        duel = VOR::CDuel::Create(setup, services, error);
    }
    TwoHeadedDuel(const TwoHeadedDuel&) = delete;
    TwoHeadedDuel& operator=(const TwoHeadedDuel&) = delete;
};

// A duel of two teams of two that share their life: the HUD answers each player with its team's.
TEST_F(MenuDuel, APlayerOfATeamThatSharesLifeAnswersTheTeamsLife)
{
    const TwoHeadedDuel made(VOR::PLAYER_KIND_LOCAL_HUMAN);
    ASSERT_TRUE(made.valid) << made.error;
    const std::unique_ptr<VOR::CDuel>& duel = made.duel;
    ASSERT_NE(duel, nullptr) << made.error;
    CHudItemCallBack::SetDuelSource([&] { return duel.get(); });
    Scripts s;
    VOR::CPlayer* first = duel->GetPlayers()[0];
    VOR::CTeam* team = first->GetTeam();
    ASSERT_TRUE(team && team->SharesLife());
    team->LoseLife(3);
    const std::string teams = std::to_string(team->GetLifeTotal()) + "," + std::to_string(team->GetPoisonCounters());
    EXPECT_EQ(s.Eval("return HUD:GetLifeTotal(" + std::to_string(first->GetPlayerIndex()) + ")"), teams);
    // By team index: the team's own; a player index beyond the duel with no team index: zeros.
    EXPECT_EQ(s.Eval("return HUD:GetLifeTotal(7, " + std::to_string(team->GetIndex()) + ")"), teams);
    EXPECT_EQ(s.Eval("return HUD:GetLifeTotal(7)"), "0,0");
    CHudItemCallBack::SetDuelSource(nullptr);
}

// The HUD's quadrants of a drawn duel of two teams of two, the first team the local one: each
// player's seat position as the local team sees the table, for table layouts 0 and 3; no quadrant
// while the duel is not drawn or for a player it does not have.
TEST_F(MenuDuel, TheQuadrantsAreTheSeatPositionsAsTheLocalTeamSeesThem)
{
    const TwoHeadedDuel made(VOR::PLAYER_KIND_REMOTE_HUMAN);
    ASSERT_TRUE(made.valid) << made.error;
    const std::unique_ptr<VOR::CDuel>& duel = made.duel;
    ASSERT_NE(duel, nullptr) << made.error;
    int32_t layout = -1;
    CHudItemCallBack::SetDuelSource([&] { return duel.get(); });
    CHudItemCallBack::SetLayoutSource([&] { return layout; });
    Scripts s;
    const auto quadrant = [&](int32_t p) { return s.Eval("return HUD:GetQuadrant(" + std::to_string(p) + ")"); };
    ASSERT_NE(GameFlow::Get(), nullptr);
    GameFlow& flow = *GameFlow::Get();
    const int32_t state = flow.state;
    flow.state = GameFlow::STATE_PLAYING;
    EXPECT_EQ(quadrant(0), "4294967295") << "not drawn";
    // Layout 0: the local players below (1), the others across (3). Layout 3 (two teams of two):
    // the local team's players 0 and 1 by index (1 for the odd ones), the others 2 and 3 (2 for
    // the even ones).
    for (const int32_t kind : {0, 3}) {
        layout = kind;
        for (VOR::CPlayer* player : duel->GetPlayers()) {
            const int32_t index = player->GetPlayerIndex();
            const bool local = player->IsLocalHuman();
            const int32_t want = kind == 0 ? (local ? 1 : 3) : local ? (index % 2 ? 1 : 0)
                                                                     : (index % 2 ? 3 : 2);
            EXPECT_EQ(quadrant(index), std::to_string(want)) << "layout " << kind << ", player " << index;
        }
        EXPECT_EQ(quadrant(-1), "4294967295");
        EXPECT_EQ(quadrant(7), "4294967295");
    }
    // Drawn, but the flow is leaving the duel.
    flow.state = GameFlow::STATE_LEAVE_DUEL;
    EXPECT_EQ(quadrant(0), "4294967295") << "leaving the duel";
    flow.state = state;
    CHudItemCallBack::SetLayoutSource(nullptr);
    CHudItemCallBack::SetDuelSource(nullptr);
}

// HUD hooks that take no input and draw nothing: the timer methods read only the HUD's update.
struct IdleHudHooks : GFX::IHudManagerHooks {
    bool Released(int32_t) const override { return false; }
    bool Triggered(int32_t) const override { return false; }
    bool HandleControl(int32_t) override { return false; }
};

// The HUD scripts' timer methods on a duel of two teams of two, local people against remote ones,
// with its HUD updated from a feed whose mulligan timer (20 s, 5 s gone) runs while the remote
// team's first seat decides: the mulligan alpha, each player's timer kind (by player, and by team for its
// first player) and whether it shows the thinking indicator, as the HUD says. Without the duel's
// HUD, or with the flow leaving the duel, the defaults.
TEST_F(MenuDuel, TheTimerMethodsAnswerFromTheShownDuelsHud)
{
    const TwoHeadedDuel made(VOR::PLAYER_KIND_REMOTE_HUMAN);
    ASSERT_TRUE(made.valid) << made.error;
    const std::unique_ptr<VOR::CDuel>& duel = made.duel;
    ASSERT_NE(duel, nullptr) << made.error;
    IdleHudHooks hooks;
    GFX::DuelHud hud(*duel, hooks, nullptr, 1280.0f, 720.0f);
    VOR::CPlayer* decider = duel->GetTeamAt(1)->GetFirstPlayer();
    ASSERT_NE(decider, nullptr);
    GFX::HudTimerFeed feed;
    feed.timer = [](int32_t index, GFX::DuelTimerRecord& out) {
        if (index != GFX::HudTimer::TIMER_MULLIGAN) return false;
        out.stopped = false;
        out.duration = 20.0f;
        out.elapsed = 5.0f;
        return true;
    };
    feed.seatReady = [decider](const VOR::CPlayer& p) { return &p != decider; };
    hud.SetTimerFeed(feed);
    hud.Update(1.0f);

    GFX::DuelHud* shown = nullptr;
    CHudItemCallBack::SetDuelSource([&] { return duel.get(); });
    CHudItemCallBack::SetHudSource([&] { return shown; });
    ASSERT_NE(GameFlow::Get(), nullptr);
    GameFlow& flow = *GameFlow::Get();
    const int32_t state = flow.state;
    flow.state = GameFlow::STATE_PLAYING;
    Scripts s;
    const auto call = [&](const std::string& method, const std::string& args) {
        return s.Eval("return HUD:" + method + "(" + args + ")");
    };
    const auto asText = [](int32_t kind) { return std::to_string(uint32_t(kind)); };

    // No HUD for the duel: nil, -1 and false.
    EXPECT_EQ(call("GetMulliganTimer", "0"), "nil");
    EXPECT_EQ(call("GetHudTimers", "0"), "4294967295");
    EXPECT_EQ(call("AIShouldBeThinking", "0"), "false");

    shown = &hud;
    EXPECT_EQ(call("GetMulliganTimer", "0"), "63") << "255 x 5 / 20, truncated";
    for (const VOR::CPlayer* player : duel->GetPlayers()) {
        const std::string p = std::to_string(player->GetPlayerIndex());
        SCOPED_TRACE("player " + p);
        EXPECT_EQ(call("GetHudTimers", p), asText(hud.TimerKindOf(player)));
        EXPECT_EQ(call("AIShouldBeThinking", p), hud.ThinkingOf(player) ? "true" : "false");
        if (player->IsLocalHuman()) {
            EXPECT_EQ(call("AIShouldBeThinking", p), "false") << "the computer is not working";
        }
    }
    // Without the network no timer shows for a remote seat outside the interrupt window.
    EXPECT_EQ(call("GetHudTimers", std::to_string(decider->GetPlayerIndex())), "4294967295");
    // By team: the team's first player.
    const std::string team = "7, " + std::to_string(decider->GetTeam()->GetIndex());
    EXPECT_EQ(call("GetHudTimers", team), asText(hud.TimerKindOf(decider)));
    EXPECT_EQ(call("AIShouldBeThinking", team), hud.ThinkingOf(decider) ? "true" : "false");
    EXPECT_EQ(call("GetHudTimers", "7"), "4294967295") << "no such player";
    EXPECT_EQ(call("AIShouldBeThinking", "7"), "false");

    // The flow leaving the duel: no timer kinds, though the alpha is still read.
    flow.state = GameFlow::STATE_LEAVE_DUEL;
    EXPECT_EQ(call("GetHudTimers", "0"), "4294967295");
    flow.state = state;
    // Another duel's HUD is not the shown duel's.
    const TwoHeadedDuel other(VOR::PLAYER_KIND_REMOTE_HUMAN);
    ASSERT_NE(other.duel, nullptr) << other.error;
    CHudItemCallBack::SetDuelSource([&] { return other.duel.get(); });
    EXPECT_EQ(call("GetMulliganTimer", "0"), "nil");
    EXPECT_EQ(call("GetHudTimers", "0"), "4294967295");
    CHudItemCallBack::SetHudSource(nullptr);
    CHudItemCallBack::SetDuelSource(nullptr);
}

TEST_F(MenuDuel, TheTurnCounterCountsRoundsOfTheLimit)
{
    const std::tuple<int32_t, int32_t, int32_t, std::wstring> cases[] = {
        {10, 1, 4, L"Round 2 of 5"},
        {10, 1, 1, L"Round 1 of 5"},
        {10, 1, 10, L"Round 5 of 5"},
        {10, 1, 11, L""},
        {9, 3, 4, L"Round 1 of 5"},
        {0, 1, 4, L""},
    };
    for (const auto& [limit, start, turn, text] : cases)
        EXPECT_EQ(CHudItemCallBack::TurnCounterText(limit, start, turn), text) << limit << " " << start << " " << turn;
}

// Left while its thread builds it, or after the thread is done and before a frame has handed it
// over (a quick load ends between the person's start and leave): either way it never plays.
TEST_F(MenuDuel, ADuelLeftWhileItLoadsGoesOnceLoaded)
{
    MenuDuelSetup setup;
    setup.humanDeck = CGameCallBack::PlayableDeckName(1);
    std::string error;
    for (const bool loadEndsFirst : {false, true}) {
        SCOPED_TRACE(loadEndsFirst ? "the load ended before the duel was left" : "left while loading");
        ASSERT_TRUE(game->StartMenuDuel(setup, error)) << error;
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        if (loadEndsFirst)
            while (game->IsLoading() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        game->EndMenuDuel();
        while (game->IsLoading() && std::chrono::steady_clock::now() < until) {
            game->RunHeadlessFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        for (int i = 0; i < 3; ++i) game->RunHeadlessFrame(); // the loaded duel handed over, and dropped
        EXPECT_FALSE(game->IsLoading());
        EXPECT_EQ(game->GetDuel(), nullptr);
        EXPECT_FALSE(GameFlow::Get()->inDuel);
        EXPECT_EQ(VOR::LiveCount<VOR::CDuel>::Live(), 0);
    }
    // And the next one starts as usual.
    ASSERT_TRUE(game->StartMenuDuel(setup, error)) << error;
    ASSERT_TRUE(RunUntilLoaded());
    game->EndMenuDuel();
    EXPECT_EQ(game->MenuDuel(), nullptr);
}

TEST_F(MenuDuel, AnUnknownDeckOrPersonaStartsNothing)
{
    std::string error;
    MenuDuelSetup setup;
    setup.humanDeck = L"NO_SUCH_DECK";
    EXPECT_FALSE(game->StartMenuDuel(setup, error));
    EXPECT_NE(error.find("NO_SUCH_DECK"), std::string::npos);
    setup.humanDeck = CGameCallBack::PlayableDeckName(1);
    setup.persona = "NOBODY";
    EXPECT_FALSE(game->StartMenuDuel(setup, error));
    setup.persona.clear();
    setup.difficulty = 4;
    EXPECT_FALSE(game->StartMenuDuel(setup, error));
    EXPECT_FALSE(game->IsLoading());
    Scripts s;
    EXPECT_EQ(s.Eval("return game:startDuel(99, 1, 0, 0)"), "false");
}

// The flow's own starts: the front end's duel on a playfield (the menus' last set-up, or the
// first deck against the first persona), the challenge automation's start, and a challenge duel
// from its saved duel.
TEST_F(MenuDuel, TheFlowStartsTheFrontEndDuelOnAPlayfieldAndAChallengeFromItsSavedDuel)
{
    GameFlow& flow = *GameFlow::Get();
    std::string error;
    EXPECT_FALSE(flow.StartDuelLoading(-2, &error));
    EXPECT_NE(error.find("playfield"), std::string::npos);
    const struct {
        int32_t asked;
        int32_t played;
    } playfields[] = {{-1, GameFlow::DEFAULT_PLAYFIELD}, {3, 3}};
    for (const auto& c : playfields) {
        const auto before = flow.StartTime();
        ASSERT_TRUE(flow.StartDuelLoading(c.asked, &error)) << error;
        EXPECT_FALSE(flow.StartDuelLoading(c.asked)) << "one duel at a time";
        EXPECT_GT(flow.StartTime(), before);
        ASSERT_TRUE(RunUntilLoaded());
        EXPECT_EQ(game->LastSetup().playfield, c.played);
        EXPECT_EQ(game->MenuDuel()->GetPlayers().size(), 2u);
        game->EndMenuDuel();
    }
    // The menus' last set-up is kept, but for the playfield.
    Scripts s;
    ASSERT_EQ(s.Eval("return game:startDuel(2, 1, 1, 1)"), "true");
    ASSERT_TRUE(RunUntilLoaded());
    game->EndMenuDuel();
    ASSERT_TRUE(flow.StartDuelLoading(5, &error)) << error;
    ASSERT_TRUE(RunUntilLoaded());
    EXPECT_EQ(game->LastSetup().humanDeck, CGameCallBack::PlayableDeckName(2));
    EXPECT_EQ(game->LastSetup().difficulty, 1);
    EXPECT_EQ(game->LastSetup().playfield, 5);

    // The running duel's image becomes the saved duel of a challenge.
    std::vector<uint8_t> image;
    ASSERT_EQ(game->MenuDuel()->BuildSaveBuffer(image), 0);
    ASSERT_FALSE(image.empty());
    const fs::path saved = folder / "challenge_one.vkt";
    {
        FILE* out = std::fopen(saved.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(std::fwrite(image.data(), 1, image.size(), out), image.size());
        std::fclose(out);
    }
    game->EndMenuDuel();

    // "ChallengeAuto:Start" is the front end's duel on the default playfield.
    ASSERT_NE(game->GetChallengeAutomation(), nullptr);
    EXPECT_TRUE(game->GetChallengeAutomation()->Start());
    ASSERT_TRUE(RunUntilLoaded());
    EXPECT_EQ(game->LastSetup().playfield, GameFlow::DEFAULT_PLAYFIELD);
    game->EndMenuDuel();

    campaign::ChallengeManager& challenges = game->GetChallenges();
    const size_t count = challenges.Challenges().size();
    campaign::ChallengeRecord record;
    record.id = 9001;
    record.save_file = saved.wstring();
    challenges.InsertRecord(record, false);
    campaign::ChallengeRecord unsaved;
    unsaved.id = 9002;
    challenges.InsertRecord(unsaved, false);
    challenges.SortLists();
    int32_t position = -1, unsavedPosition = -1;
    for (size_t i = 0; i < challenges.Challenges().size(); ++i) {
        if (challenges.Challenges()[i].id == 9001) position = int32_t(i);
        if (challenges.Challenges()[i].id == 9002) unsavedPosition = int32_t(i);
    }
    ASSERT_GE(position, 0);
    // Positions outside the list and a challenge without a saved duel start nothing.
    for (int32_t bad : {-1, int32_t(count + 2), unsavedPosition}) {
        EXPECT_FALSE(flow.StartChallengeLoading(bad, &error)) << bad;
        EXPECT_FALSE(game->IsLoading());
        EXPECT_NE(flow.gameType, GameFlow::TYPE_CHALLENGE);
    }
    ASSERT_TRUE(flow.StartChallengeLoading(position, &error)) << error;
    EXPECT_EQ(flow.gameType, GameFlow::TYPE_CHALLENGE);
    for (int i = 0; i < 600 && !game->GetDuel(); ++i) {
        game->RunHeadlessFrame();
        if (game->IsLoading()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_NE(game->GetDuel(), nullptr);
    EXPECT_EQ(game->GetDuel()->GetPlayers().size(), 2u);
    ASSERT_NE(challenges.Current(), nullptr);
    EXPECT_EQ(challenges.Current()->id, 9001);
    EXPECT_EQ(game->MenuDuel(), nullptr) << "a challenge is not the menu duel";
    EXPECT_EQ(game->GetDuel()->GetServices().presentation, &InGameMenu::HeadlessPresentation()) << "the in-game menu holds it too";
    game->LeaveDuel();
    for (int i = 0; i < 5; ++i) game->RunHeadlessFrame();
    EXPECT_EQ(game->GetDuel(), nullptr);
    challenges.Stop();
    // A saved duel that is not one: the load fails on the loader and the flow is free again.
    const fs::path broken = folder / "broken.vkt";
    {
        FILE* out = std::fopen(broken.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fputs("not a duel", out);
        std::fclose(out);
    }
    campaign::ChallengeRecord bad;
    bad.id = 9003;
    bad.save_file = broken.wstring();
    challenges.InsertRecord(bad, false);
    challenges.SortLists();
    int32_t badPosition = -1;
    for (size_t i = 0; i < challenges.Challenges().size(); ++i)
        if (challenges.Challenges()[i].id == 9003) badPosition = int32_t(i);
    ASSERT_TRUE(flow.StartChallengeLoading(badPosition, &error)) << error;
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
         game->IsLoading() && std::chrono::steady_clock::now() < until;) {
        game->RunHeadlessFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    game->RunHeadlessFrame();
    EXPECT_EQ(game->GetDuel(), nullptr);
    EXPECT_FALSE(challenges.IsActive());
    EXPECT_EQ(VOR::LiveCount<VOR::CDuel>::Live(), 0);
}

// A campaign match whose intro has a paused picture holds its loaded duel - loading done, the
// duel not entered - until "UnpauseLoading"; a match without the picture, a run with nobody at
// the loading screen and a practice duel after the match enter their duel as soon as it loads.
TEST_F(MenuDuel, ACampaignMatchsIntroHoldsItsLoadedDuelUntilUnpaused)
{
    CPlayerSlots& slots = *game->GetPlayerSlots();
    Player& player = *slots.GetPlayer(0);
    SignInAtTheKeyboard(slots, player);
    // A saved duel for the matches: the front end's duel, saved.
    MenuDuelSetup practice;
    practice.humanDeck = CGameCallBack::PlayableDeckName(1);
    practice.starter = 0;
    ASSERT_TRUE(StartAndLoad(practice));
    std::vector<uint8_t> image;
    ASSERT_EQ(game->MenuDuel()->BuildSaveBuffer(image), 0);
    const fs::path saved = folder / "intro_match.vkt";
    {
        FILE* out = std::fopen(saved.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(std::fwrite(image.data(), 1, image.size(), out), image.size());
        std::fclose(out);
    }
    game->EndMenuDuel();
    campaign::ChallengeManager& challenges = game->GetChallenges();
    campaign::ChallengeRecord encounter;
    encounter.id = 8801;
    encounter.is_encounter = true;
    encounter.save_file = saved.wstring();
    challenges.InsertRecord(encounter, true);
    campaign::ChallengeRecord challenge;
    challenge.id = 8802;
    challenge.save_file = saved.wstring();
    challenges.InsertRecord(challenge, false);
    challenges.SortLists();
    int32_t position = -1;
    for (size_t i = 0; i < challenges.Challenges().size(); ++i)
        if (challenges.Challenges()[i].id == 8802) position = int32_t(i);
    ASSERT_GE(position, 0);

    CampaignManager2& campaigns = game->GetCampaigns();
    Campaign2 campaign;
    campaign.id = 61;
    const struct {
        int32_t type;
        const wchar_t* picture;
    } kinds[] = {{MATCH_MINI_DUEL, L"ford.png"}, {MATCH_MINI_DUEL, L""}, {MATCH_CHALLENGE, L"ford.png"}};
    for (const auto& k : kinds) {
        CampaignMatch2 match;
        match.campaign_id = campaign.id;
        match.id = int32_t(campaign.matches.size()) + 1;
        match.type = k.type;
        match.always_available = true;
        match.mini_duel_id = 8801;
        match.data = position;
        match.paused_image = k.picture;
        campaign.matches.push_back(match);
    }
    campaigns.AddCampaign(campaign);

    Scripts s;
    auto settle = [&] {
        for (int i = 0; i < 600 && (game->IsLoading() || (!game->GetDuel() && !game->IsLoadingPaused())); ++i) {
            game->RunHeadlessFrame();
            if (game->IsLoading()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        for (int i = 0; i < 5; ++i) game->RunHeadlessFrame();
    };
    const struct {
        int32_t match;
        bool person;
        bool holds;
    } cases[] = {
        {1, true, true},   // a mini duel with an intro, a person at the screen
        {2, true, false},  // no paused picture
        {1, false, false}, // headless automation: nobody waits
        {3, true, true},   // a challenge with an intro
    };
    for (const auto& c : cases) {
        const std::string label = "match " + std::to_string(c.match) + (c.person ? " with a person" : " without");
        game->SetPersonAtLoadingScreen(c.person);
        ASSERT_TRUE(campaigns.StartMatch(61, c.match, true)) << label;
        settle();
        EXPECT_FALSE(game->IsLoading()) << label;
        EXPECT_EQ(s.Eval("return game:LoadingThreadActive()"), "false") << label;
        EXPECT_EQ(game->IsLoadingPaused(), c.holds) << label;
        EXPECT_EQ(game->GetDuel() == nullptr, c.holds) << label;
        if (c.holds) {
            EXPECT_EQ(s.Eval("return game:GetActiveCampaignIntroPausedImage()"), "Content\\Art_Assets\\Frontend\\paused_images\\ford.png");
            EXPECT_EQ(s.Eval("return game:UnpauseLoading()"), "nil") << label;
            EXPECT_FALSE(game->IsLoadingPaused()) << label;
            game->RunHeadlessFrame();
            EXPECT_NE(game->GetDuel(), nullptr) << label << ": entered once let go";
            EXPECT_EQ(s.Eval("return game:UnpauseLoading()"), "nil") << label << ": a second call does nothing";
        }
        ASSERT_NE(game->GetDuel(), nullptr) << label;
        game->LeaveDuel();
        for (int i = 0; i < 30 && game->GetDuel(); ++i) game->RunHeadlessFrame();
        EXPECT_EQ(game->GetDuel(), nullptr) << label;
        challenges.Stop();
    }
    // The match with the intro still playing, a practice duel is no campaign match's.
    ASSERT_TRUE(campaigns.StartMatch(61, 1, false));
    ASSERT_TRUE(StartAndLoad(practice));
    EXPECT_FALSE(game->IsLoadingPaused());
    game->EndMenuDuel();
    challenges.Stop();

    game->SetPersonAtLoadingScreen(false);
    campaigns.LoadCampaigns();
    SignOutAtTheKeyboard(slots, player);
    EXPECT_EQ(VOR::LiveCount<VOR::CDuel>::Live(), 0);
}

// The in-game menu holds the input only while it is open for a player of a running duel with
// nothing pending; flags by name; "enterGame" closes it for the game view. The cheats' switches
// are the debug menu's.
TEST_F(MenuDuel, TheInGameMenuAndTheCheatsSwitches)
{
    InGameMenu menu;
    Scripts s;
    menu.Publish(s.state);
    s.state.Clear();
    EXPECT_FALSE(menu.RefreshAvailability(nullptr));
    EXPECT_EQ(s.Eval("return InGameMenu:IsOpen(), InGameMenu:GetPlayerIndex()"), "false,nil");
    std::string error;
    MenuDuelSetup setup;
    setup.humanDeck = CGameCallBack::PlayableDeckName(1);
    ASSERT_TRUE(game->StartMenuDuel(setup, error)) << error;
    ASSERT_TRUE(RunUntilLoaded());
    VOR::CPlayer* human = game->MenuHuman();
    ASSERT_NE(human, nullptr);
    EXPECT_EQ(s.Eval("game:ToggleInDuelMenu() return InGameMenu:IsOpen(), InGameMenu:GetPlayerIndex()"),
              "true," + std::to_string(human->GetPlayerIndex()));
    EXPECT_EQ(menu.GetPlayer(), human);
    // Open for a player with nothing pending in a running duel: it holds the input.
    for (int i = 0; i < 400 && (human->HasDecisions() || !game->MenuDuel()->IsRunning()); ++i) game->RunHeadlessFrame();
    EXPECT_EQ(menu.RefreshAvailability(human), !human->HasDecisions() && game->MenuDuel()->IsRunning());
    EXPECT_EQ(s.Eval("InGameMenu:SetPlayerFlag(1, 'reveal', true) return InGameMenu:IsPlayerFlagged(1, 'reveal')"), "true");
    EXPECT_TRUE(menu.AnyPlayerFlagged("reveal"));
    EXPECT_FALSE(menu.AnyPlayerFlagged("other"));
    menu.SetPlayerFlag(7, "reveal", true); // outside 0-3: ignored
    EXPECT_FALSE(menu.IsPlayerFlagged(7, "reveal"));
    GameFlow::Get()->duelStarted = false;
    EXPECT_EQ(s.Eval("InGameMenu:enterGame() return InGameMenu:IsOpen()"), "false");
    EXPECT_TRUE(GameFlow::Get()->duelStarted);
    EXPECT_FALSE(menu.RefreshAvailability(human));
    s.Eval("game:ToggleInDuelMenu()");
    EXPECT_TRUE(menu.IsOpen());
    // The duel goes: the menu lets go of its player and its flags.
    game->EndMenuDuel();
    EXPECT_FALSE(menu.IsOpen());
    EXPECT_FALSE(menu.AnyPlayerFlagged("reveal"));

    CCheatsCallBack cheats;
    cheats.Publish(s.state);
    s.state.Clear();
    const DebugSwitches before = game->GetDebugSwitches();
    EXPECT_EQ(s.Eval("cheats:SetNoHandLimit(true) return cheats:GetNoHandLimit(), cheats:GetGameNeverEnds()"), "true,false");
    EXPECT_TRUE(game->GetDebugSwitches().noHandLimit);
    EXPECT_EQ(s.Eval("cheats:SetNoHandLimit(false) cheats:SetGameNeverEnds(true) return cheats:GetNoHandLimit(), cheats:GetGameNeverEnds()"),
              "false,true");
    game->DebugSwitchesOfCheats() = before;
    CCheatsCallBack without{CheatsServices{}};
    without.Publish(s.state);
    s.state.Clear();
    EXPECT_EQ(s.Eval("cheats:SetNoHandLimit(true) return cheats:GetNoHandLimit(), select('#', cheats:Cheat_ClearPlayersProgress())"), "false,0");
}

// What the duel has done so far, as far as the players can see it.
std::string duelProgress(VOR::CDuel& duel)
{
    std::string text = std::to_string(duel.GetTurnStructure().GetTurnNumber()) + "/" + std::to_string(duel.GetTurnStructure().GetPhase());
    for (const VOR::CPlayer* player : duel.GetPlayers())
        text += " " + std::to_string(player->GetLifeTotal()) + "," + std::to_string(player->GetHand().size()) + "," +
                std::to_string(player->GetLibraryCount()) + "," + std::to_string(player->GetGraveyardCount());
    return text;
}

// The in-game menu open in a menu duel: the players, the stack and the computer wait, the seat
// that plays the human too; closed, the duel goes on. A drawn duel's presentation asks the menu
// the same way.
TEST_F(MenuDuel, TheInGameMenuHoldsTheDuelWhileItIsOpen)
{
    InGameMenu menu;
    Scripts s;
    menu.Publish(s.state);
    s.state.Clear();
    MenuDuelSetup setup;
    setup.humanDeck = CGameCallBack::PlayableDeckName(1);
    setup.starter = 1;
    std::string error;
    ASSERT_TRUE(game->StartMenuDuel(setup, error)) << error;
    ASSERT_TRUE(RunUntilLoaded());
    VOR::CDuel& duel = *game->MenuDuel();
    GFX::GfxSettings settings;
    GFX::CDuelPresentation drawn(settings);
    EXPECT_FALSE(drawn.IsInGameMenuOpen()) << "no hold set";
    drawn.SetInGameMenuHold(&InGameMenu::HoldsInput);

    s.Eval("game:ToggleInDuelMenu()");
    ASSERT_TRUE(menu.IsOpen());
    // It holds once the human has nothing pending and nothing resolves.
    int frames = 0;
    for (; frames < 600 && !InGameMenu::HoldsInput(); ++frames) game->RunHeadlessFrame();
    ASSERT_TRUE(InGameMenu::HoldsInput()) << duelProgress(duel);
    EXPECT_TRUE(drawn.IsInGameMenuOpen());
    const std::string held = duelProgress(duel);
    for (int i = 0; i < 300; ++i) game->RunHeadlessFrame();
    EXPECT_EQ(duelProgress(duel), held) << "the duel went on under the menu";
    EXPECT_TRUE(InGameMenu::HoldsInput());
    EXPECT_FALSE(duel.GetTurnStructure().IsGameOver());

    s.Eval("InGameMenu:Close()");
    EXPECT_FALSE(InGameMenu::HoldsInput());
    EXPECT_FALSE(drawn.IsInGameMenuOpen());
    for (int i = 0; i < 2000 && duelProgress(duel) == held; ++i) game->RunHeadlessFrame();
    EXPECT_NE(duelProgress(duel), held) << "the duel did not go on once the menu closed";
    // Toggled open and shut again from the menus.
    s.Eval("game:ToggleInDuelMenu() game:ToggleInDuelMenu()");
    EXPECT_FALSE(menu.IsOpen());
    game->EndMenuDuel();
    EXPECT_FALSE(InGameMenu::HoldsInput());
}

// The duel's questions in a running menu duel: the turn order as the rules turn it, no plane in a
// duel without planes, the person's control prompts as their controller changes them (false
// without the person's seat), and the menu leaving the duel returns to.
TEST_F(MenuDuel, TheDuelQuestionsReadTheRunningDuel)
{
    Scripts s;
    MenuDuelSetup setup;
    setup.humanDeck = CGameCallBack::PlayableDeckName(1);
    GFX::GfxSettings settings;
    GFX::CDuelPresentation presentation(settings);
    game->SetMenuPersonPresentation(&presentation);
    game->SetMenuHumanSeat(GameOptions::HUMAN_SEAT_PERSON);
    std::string error;
    ASSERT_TRUE(game->StartMenuDuel(setup, error)) << error;
    ASSERT_TRUE(RunUntilLoaded());
    VOR::CDuel& duel = *game->MenuDuel();
    // A scan for content packs is asked for (it waits for the main menu); none runs meanwhile.
    EXPECT_EQ(s.Eval("return select('#', game:CheckForContentPacks()), game:CheckContent()"), "0,false");
    EXPECT_TRUE(game->ContentScanWanted());
    EXPECT_EQ(s.Eval("return game:TurnOrderIsReversed(), game:GetCurrentPlaneArtData()"), "false,nil");
    // The computer's pictures from its persona, by player index or the first computer player.
    const VOR::CPlayer* computer = nullptr;
    for (const VOR::CPlayer* player : duel.GetPlayers())
        if (player->IsComputer()) computer = player;
    ASSERT_NE(computer, nullptr);
    const AIPersonality* persona = nullptr;
    for (const auto& entry : AIPersonalityManager::Get()->GetPersonas())
        if (static_cast<const VOR::CPersonaWeights*>(entry.second.get()) == computer->GetPersona()) persona = entry.second.get();
    ASSERT_NE(persona, nullptr);
    ASSERT_FALSE(persona->GetLargeAvatarPath().empty());
    const std::string index = std::to_string(computer->GetPlayerIndex());
    const std::string human = std::to_string(game->MenuHuman()->GetPlayerIndex());
    EXPECT_EQ(s.Eval("return game:GetAIPlayerLargeAvatarPath(), game:GetAIPlayerLargeAvatarPath(" + index + ")"),
              persona->GetLargeAvatarPath() + "," + persona->GetLargeAvatarPath());
    EXPECT_EQ(s.Eval("return game:GetAIPlayerSlimAvatarPath()"), persona->GetSmallAvatarPath().empty() ? "nil" : persona->GetSmallAvatarPath());
    EXPECT_EQ(s.Eval("return game:GetAIPlayerLargeAvatarPath(" + human + "), game:GetAIPlayerSlimAvatarPath(9)"), "nil,nil");
    duel.GetTurnStructure().ToggleTurnOrder();
    EXPECT_EQ(s.Eval("return game:TurnOrderIsReversed()"), "true");
    duel.GetTurnStructure().ToggleTurnOrder();
    EXPECT_EQ(s.Eval("return game:TurnOrderIsReversed()"), "false");

    ASSERT_NE(game->MenuPersonSeat(), nullptr);
    GFX::ControlPrompts& prompts = game->MenuPersonSeat()->Controller().Prompts();
    prompts.SetChanged();
    EXPECT_EQ(s.Eval("return game:RefreshControlDisplay()"), "true");
    EXPECT_EQ(s.Eval("return select('#', game:ResetRefreshControlDisplay()), game:RefreshControlDisplay()"), "0,false");
    EXPECT_FALSE(prompts.Changed());
    prompts.SetChanged();
    // Where leaving the duel goes: the front end's menu kinds only; the choice serves one duel.
    GameFlow& flow = *GameFlow::Get();
    const std::pair<int32_t, bool> kinds[] = {{2, true}, {3, true}, {0, false}, {7, false}, {-1, false}, {1, true}, {21, true}};
    for (const auto& [kind, taken] : kinds) {
        const int32_t before = flow.quitDestination;
        EXPECT_EQ(s.Eval("return game:SetQuitDestinationMenu(" + std::to_string(kind) + ")"), taken ? "true" : "false") << kind;
        EXPECT_EQ(flow.quitDestination, taken ? kind : before) << kind;
    }
    EXPECT_NE(s.Eval("return game:SetQuitDestinationMenu()").find("error"), std::string::npos);
    EXPECT_EQ(flow.quitDestination, 21);
    game->EndMenuDuel();
    EXPECT_EQ(flow.quitDestination, GameFlow::QUIT_TO_MAIN_MENU);
    EXPECT_EQ(s.Eval("return game:RefreshControlDisplay(), game:TurnOrderIsReversed()"), "false,false");
    ForgetThePerson();
}

// The person's seat on the presentation the menu duels play to: with -seed (this game's options)
// the interim seat stays unless the person is asked for; then the duel is handed over with the
// person's seat, the rules wait on the opening hand and on the person's main phase, which the
// interim seat no longer plays; detached, the interim seat plays on.
TEST_F(MenuDuel, APersonsSeatIsWaitedOnAndTheInterimSeatRests)
{
    MenuDuelSetup setup;
    setup.humanDeck = CGameCallBack::PlayableDeckName(1);
    setup.starter = 0;
    GFX::GfxSettings settings;
    GFX::CDuelPresentation presentation(settings);
    game->SetMenuPersonPresentation(&presentation);
    std::string error;
    ASSERT_TRUE(game->StartMenuDuel(setup, error)) << error;
    ASSERT_TRUE(RunUntilLoaded());
    EXPECT_EQ(game->MenuPersonSeat(), nullptr) << "-seed keeps the interim seat";
    EXPECT_TRUE(game->AutoPlaysHuman());
    EXPECT_FALSE(game->AttachMenuPersonSeat(presentation));
    game->EndMenuDuel();

    game->SetMenuHumanSeat(GameOptions::HUMAN_SEAT_PERSON);
    ASSERT_TRUE(game->StartMenuDuel(setup, error)) << error;
    ASSERT_TRUE(RunUntilLoaded());
    VOR::CDuel& duel = *game->MenuDuel();
    VOR::CPlayer* human = game->MenuHuman();
    ASSERT_NE(human, nullptr);
    ASSERT_NE(game->MenuPersonSeat(), nullptr);
    EXPECT_FALSE(game->AttachMenuPersonSeat(presentation)) << "one seat at a time";
    EXPECT_FALSE(game->AutoPlaysHuman());
    GFX::PersonSeat& seat = *game->MenuPersonSeat();

    const VOR::CTurnStructure& turn = duel.GetTurnStructure();
    const size_t hand = human->GetHand().size();
    for (int frame = 0; frame < 200; ++frame) game->RunHeadlessFrame();
    EXPECT_TRUE(seat.HoldsDuel());
    EXPECT_EQ(turn.GetTurnNumber(), 0);
    EXPECT_EQ(GameFlow::Get()->mulliganDecided[size_t(human->GetSeatIndex())], 0);

    const GFX::ControllerSeat controllerSeat{human->GetSeatIndex(), human, 0, 0};
    ASSERT_TRUE(seat.Hooks().KeepHand(controllerSeat));
    for (int frame = 0; frame < 400; ++frame) game->RunHeadlessFrame();
    EXPECT_FALSE(seat.HoldsDuel());
    EXPECT_EQ(GameFlow::Get()->mulliganDecided[size_t(human->GetSeatIndex())], 1);
    // The person starts and has not finished the main phase: nothing was played for them.
    EXPECT_EQ(turn.GetTurnNumber(), 0);
    EXPECT_EQ(turn.GetActiveTeam(), human->GetTeam());
    EXPECT_EQ(human->GetHand().size(), hand);

    // The person's start button pauses: the in-game menu opens for the human and the seat's
    // controller waits while it is open; pressed again (or the menu closed) it goes on.
    {
        InGameMenu menu;
        EXPECT_FALSE(seat.Hooks().Gate().paused);
        seat.Hooks().TogglePause();
        EXPECT_TRUE(menu.IsOpen());
        EXPECT_EQ(menu.GetPlayer(), human);
        EXPECT_TRUE(seat.Hooks().Gate().paused);
        seat.Hooks().TogglePause();
        EXPECT_FALSE(menu.IsOpen());
        EXPECT_FALSE(seat.Hooks().Gate().paused);
        seat.Hooks().TogglePause();
        menu.SetPlayer(nullptr);
        EXPECT_FALSE(seat.Hooks().Gate().paused);
    }

    game->DetachMenuPersonSeat();
    EXPECT_TRUE(game->AutoPlaysHuman());
    for (int frame = 0; frame < 400; ++frame) game->RunHeadlessFrame();
    EXPECT_GT(turn.GetTurnNumber(), 0) << "the interim seat plays on";
    ForgetThePerson();
    game->EndMenuDuel();
    EXPECT_EQ(game->MenuDuel(), nullptr);
}

// Concede always ends the duel: one the rules hold on the person's opening hand (no rules update
// runs, so nothing else would decide the game), and one whose rules refuse the loss (the cheat
// that never ends a game), which is left all the same. The person's own end-duel control (Ctrl+Q)
// concedes as the menus' Concede does: the result says so.
TEST_F(MenuDuel, ConcedingAlwaysEndsTheDuel)
{
    struct Case {
        const char* name;
        bool neverEnds;
        bool gameOver;  // the rules decided the game
        bool byControl; // the seat's end-duel control, not the menus' Concede
    };
    const Case cases[] = {{"held on the opening hand", false, true, false},
                          {"the game never ends", true, false, false},
                          {"the end-duel control", false, true, true},
                          {"the end-duel control, the game never ends", true, false, true}};
    GFX::GfxSettings settings;
    GFX::CDuelPresentation presentation(settings);
    MenuDuelSetup setup = PersonDuelSetup(presentation);
    const DebugSwitches before = game->GetDebugSwitches();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        game->DebugSwitchesOfCheats().neverEnds = c.neverEnds;
        ASSERT_TRUE(StartAndLoad(setup));
        ASSERT_NE(game->MenuPersonSeat(), nullptr);
        // Every duel plays in the flow's running state, not only the first (the one before it
        // left through the leaving state).
        ASSERT_NE(GameFlow::Get(), nullptr);
        EXPECT_EQ(GameFlow::Get()->state, GameFlow::STATE_PLAYING);
        for (int frame = 0; frame < 60; ++frame) game->RunHeadlessFrame();
        ASSERT_TRUE(game->MenuPersonSeat()->HoldsDuel());
        if (c.byControl) {
            GFX::PersonSeat& seat = *game->MenuPersonSeat();
            const GFX::ControllerSeat person{seat.Hooks().Seat(), seat.Hooks().Player(), 0, 0};
            EXPECT_TRUE(seat.Controller().OnControl(person, GFX::Control::FLOW_END_DUEL, 0.0f));
            EXPECT_FALSE(seat.Controller().OnControl(person, GFX::Control::FLOW_END_DUEL, 0.0f) && c.gameOver)
                << "a decided duel is past conceding";
        } else {
            game->QuitMenuDuel();
        }
        EXPECT_EQ(game->MenuDuel()->GetTurnStructure().IsGameOver(), c.gameOver);
        ASSERT_TRUE(RunUntilGone(int(9.0f / CGame::FRAME_SECONDS))) << "the conceded duel is still on";
        EXPECT_EQ(GameFlow::Get()->state, GameFlow::STATE_LEAVE_DUEL);
        EXPECT_TRUE(game->LastResult().ended);
        EXPECT_TRUE(game->LastResult().conceded);
        EXPECT_FALSE(game->LastResult().humanWon);
    }
    game->DebugSwitchesOfCheats() = before;
    ForgetThePerson();
}

// The result a presented duel's hint manager hands the game: the code picks the end-of-duel
// picture from the English game-over art (none for a code outside 1-4), and the end-of-duel
// screen's message is the kept text; without a kept text the message is the duel's own result.
TEST_F(MenuDuel, TheEndOfDuelScreenAnswersTheKeptResult)
{
    Scripts s;
    MenuDuelSetup setup;
    setup.humanDeck = CGameCallBack::PlayableDeckName(1);
    setup.starter = 0;
    ASSERT_TRUE(StartAndLoad(setup));
    game->QuitMenuDuel();
    ASSERT_TRUE(RunUntilGone(int(9.0f / CGame::FRAME_SECONDS)));
    ASSERT_TRUE(game->LastResult().ended);
    EXPECT_EQ(game->GameOverCode(), 0);
    EXPECT_EQ(s.Eval("return game:GetEndGameMessage()"), "You lost. Winner: Opponent");

    const struct {
        int32_t code;
        const char* picture;
    } cases[] = {{1, "message_victory"}, {2, "message_defeat"}, {3, "message_failure"}, {4, "message_draw"}, {0, ""}, {5, ""}, {-1, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        game->SetGameOverImage(c.code, L"Ash wins the duel.");
        EXPECT_EQ(game->GameOverCode(), c.code);
        EXPECT_EQ(game->GameOverImage(), *c.picture ? std::string("\\Art_Assets\\Frontend\\GameOver\\EN\\") + c.picture : "");
        EXPECT_EQ(s.Eval("return game:GetEndGameMessage()"), "Ash wins the duel.");
    }
    game->SetGameOverImage(0, L"");
    EXPECT_EQ(game->GameOverImage(), "");
    EXPECT_EQ(s.Eval("return game:GetEndGameMessage()"), "You lost. Winner: Opponent");
}

} // namespace

// The card an unlock notice names, for the unlock screen: the record of the entry of the primary
// slot's player's deck in the running duel (its file name, title, art and where it came from);
// nil for an entry the deck does not have and without a duel, whose text names no card.
TEST_F(MenuDuel, TheJustUnlockedCardIsTheRecordOfTheEntryOfThePlayersDeck)
{
    MenuDuelSetup setup;
    setup.humanDeck = CGameCallBack::PlayableDeckName(1);
    std::string error;
    ASSERT_TRUE(game->StartMenuDuel(setup, error)) << error;
    ASSERT_TRUE(RunUntilLoaded());
    VOR::CPlayer* human = game->MenuHuman();
    ASSERT_NE(human, nullptr);
    ASSERT_NE(human->GetDeck(), nullptr);

    CPlayerSlots slots;
    slots.InitPlayerSlots(ProfileConfig{});
    Player* slot = slots.GetPlayer(human->GetPlayerIndex());
    ASSERT_NE(slot, nullptr);
    slot->userNumber = 0;
    slot->controllerSeat = 0;
    slot->options = std::make_unique<UserOptions>(slot);
    CPlayerCallBack object{[&] { return &slots; }};
    PlayerCallBackServices services;
    VOR::CDuel* duel = game->MenuDuel();
    services.mainDuel = [&] { return duel; };
    object.SetServices(services);
    Scripts s;
    object.Publish(s.state);
    s.state.Clear();

    // A deck entry by its number (our decks number none of their cards: the first card of the
    // list, in the duel's own copy of the deck, is given number 17 here).
    ASSERT_FALSE(human->GetDeck()->GetMainCards().empty());
    const int32_t number = 17;
    human->GetDeck()->AddCardName(number, human->GetDeck()->GetMainCards().begin()->second.name);
    std::wstring card;
    ASSERT_TRUE(human->GetDeck()->GetCardName(number, card));
    const auto spec = VOR::CDataLoader::Instance()->GetCard(card, VOR::CARD_LOAD_SUMMARY);
    ASSERT_NE(spec, nullptr);
    std::wstring title = qv_TextTable_Get(spec->GetTitleKey());
    qv_WStrStripBrackets(title);
    const std::string art = qv_WStrToUtf8(spec->HasArtId() ? spec->GetArtId() : spec->GetFileName());
    EXPECT_EQ(s.Eval("player:SetJustUnlockedCardInfo(0, " + std::to_string(number) +
                     ", 1) local c = player:GetJustUnlockedCard() return c.name, c.title, c.art, c.player, c.entry"),
              qv_WStrToUtf8(spec->GetFileName()) + "," + qv_WStrToUtf8(title) + "," + art + "," +
                  std::to_string(human->GetPlayerIndex()) + "," + std::to_string(number));
    EXPECT_EQ(s.Eval("local h, n = player:GetJustUnlockedCardText() return n"), qv_WStrToUtf8(title));
    // An entry past the deck's end.
    EXPECT_EQ(s.Eval("player:SetJustUnlockedCardInfo(0, 250, 1) return player:GetJustUnlockedCard()"), "nil");
    EXPECT_EQ(s.Eval("local h, n = player:GetJustUnlockedCardText() return n"), "Unknown card");
    // A slot whose index no player of the duel has.
    slot->controllerSeat = -1;
    Player* other = slots.GetPlayer(7);
    ASSERT_NE(other, nullptr);
    other->userNumber = 0;
    other->controllerSeat = 0;
    other->options = std::make_unique<UserOptions>(other);
    EXPECT_EQ(s.Eval("player:SetJustUnlockedCardInfo(0, " + std::to_string(number) + ", 1) return player:GetJustUnlockedCard()"),
              "nil");
    duel = nullptr;
    EXPECT_EQ(s.Eval("return player:GetJustUnlockedCard()"), "nil");
    game->EndMenuDuel();
}

// The human's avatar is the one its profile chose.
TEST_F(MenuDuel, TheHumansAvatarIsItsProfiles)
{
    Scripts s;
    EXPECT_EQ(s.Eval("return game:GetHumanPlayerLargeAvatarId()"), "0") << "no profile";
    // Slot 0 made the first profile for the test, and put back.
    ASSERT_EQ(ChoosePlayerSlot(game->GetPlayerSlots(), PlayerSlotChoice::PRIMARY_PROFILE), nullptr);
    Player* slot = game->GetPlayerSlots()->GetPlayer(0);
    ASSERT_NE(slot, nullptr);
    const int32_t user = slot->userNumber;
    slot->userNumber = 0;
    slot->options = std::make_unique<UserOptions>(slot);
    slot->options->SetU32(OptionsAt::PERSONA, 42);
    EXPECT_EQ(ChoosePlayerSlot(game->GetPlayerSlots(), PlayerSlotChoice::PRIMARY_PROFILE), slot);
    EXPECT_EQ(s.Eval("return game:GetHumanPlayerLargeAvatarId()"), "42");
    slot->options.reset();
    slot->userNumber = user;
    EXPECT_FALSE(LoggedAsUnbuilt("GetHumanPlayerLargeAvatarId"));
}

// The front end's two refresh requests: an award that changes what the primary profile owns raises
// both, the menus clear each on its own, and an award that changes nothing (a title held already, a
// transient player's) raises none.
TEST_F(MenuDuel, AnAwardAsksTheDeckScreensToRefreshUntilTheMenusClearIt)
{
    Scripts s;
    const std::string ask = "return game:RefreshDecks(), game:EmptyDecks()";
    EXPECT_EQ(s.Eval("return select('#', game:ClearRefreshDecks()), select('#', game:ClearEmptyDecks())"), "0,0");
    EXPECT_EQ(s.Eval(ask), "false,false");
    Player* slot = game->GetPlayerSlots()->GetPlayer(0);
    ASSERT_NE(slot, nullptr);
    slot->options = std::make_unique<UserOptions>(slot);
    slot->transient = true;
    Awards::AwardTitle(slot, 2);
    EXPECT_EQ(s.Eval(ask), "false,false") << "a transient player is awarded nothing";
    slot->transient = false;
    Awards::AwardTitle(slot, 2);
    EXPECT_EQ(s.Eval(ask), "true,true");
    s.Eval("game:ClearRefreshDecks()");
    EXPECT_EQ(s.Eval(ask), "false,true") << "each request is cleared on its own";
    s.Eval("game:ClearEmptyDecks()");
    EXPECT_EQ(s.Eval(ask), "false,false");
    Awards::AwardTitle(slot, 2);
    EXPECT_EQ(s.Eval(ask), "false,false") << "the title was held already";
    Awards::AwardTitle(slot, 3);
    EXPECT_EQ(s.Eval(ask), "true,true");
    s.Eval("game:ClearRefreshDecks() game:ClearEmptyDecks()");
    slot->options.reset();
    for (const char* name : {"RefreshDecks", "ClearRefreshDecks", "EmptyDecks", "ClearEmptyDecks"})
        EXPECT_FALSE(LoggedAsUnbuilt(name)) << name;
}

// The versus transition's flag as the front end reads it, the loading screen's one picture (none
// chosen here: our own screen), and the table's die as the person's presentation last showed it.
TEST_F(MenuDuel, TheTransitionTheLoadingPictureAndTheDiesLastFace)
{
    Scripts s;
    EXPECT_FALSE(game->InVersusTransition());
    EXPECT_EQ(s.Eval("return select('#', game:StartVsTrans())"), "0");
    EXPECT_TRUE(game->InVersusTransition());
    EXPECT_EQ(s.Eval("return select('#', game:StopVsTrans())"), "0");
    EXPECT_FALSE(game->InVersusTransition());

    ASSERT_EQ(game->LoadingScreenPicture(), "");
    EXPECT_EQ(s.Eval("return game:GetLoadingImageCount(), game:GetLoadingImagePath(1), game:GetLoadingImagePath(0)"), "0,nil,nil");

    EXPECT_EQ(s.Eval("return game:ReturnDieResult()"), "-1") << "nothing drawn";
    GFX::GfxSettings settings;
    GFX::CDuelPresentation presentation(settings);
    game->SetMenuPersonPresentation(&presentation);
    EXPECT_EQ(s.Eval("return game:ReturnDieResult()"), "-1") << "no roll yet";
    for (int32_t face : {VOR::CPlayer::PLANAR_RIFTWALK, VOR::CPlayer::PLANAR_BLANK, VOR::CPlayer::PLANAR_CHAOS}) {
        presentation.ShowPlanarDie(nullptr, face);
        EXPECT_EQ(s.Eval("return game:ReturnDieResult()"), std::to_string(face));
    }
    game->SetMenuPersonPresentation(nullptr);
    EXPECT_EQ(s.Eval("return game:ReturnDieResult()"), "-1");
}

// The developers' graphical test scene: a saved duel of two computer players shown as a menu duel.
// Not there, it starts nothing; there, it loads on the loading thread and plays in the flow's
// running state with both seats the computer's, and the menus' Concede leaves it with nobody the
// winner; a scene that does not restore leaves no duel and the flow inactive.
TEST_F(MenuDuel, TheGraphicalTestSceneIsASavedDuelShownAsAMenuDuel)
{
    const fs::path scenes = folder / "scenes";
    fs::create_directories(scenes);
    std::string error;
    EXPECT_FALSE(game->LoadGraphicalTestScene(error, scenes.string()));
    EXPECT_NE(error.find("no graphical test scene"), std::string::npos) << error;
    EXPECT_FALSE(game->IsLoading());
    EXPECT_FALSE(game->InGraphicalTestScene());

    // Our scene: two computer players of our decks, saved as the duel is ready.
    std::vector<uint8_t> image;
    {
        VOR::CHeadlessShell shell;
        AI::CComputerOpponent computer;
        VOR::DuelServices services;
        services.shell = &shell;
        services.computer = &computer;
        const VOR::CDuelConfig setup = VOR::TwoSeatConfig(CGameCallBack::PlayableDeckName(1), CGameCallBack::PlayableDeckName(2),
                                                          VOR::PLAYER_KIND_COMPUTER, VOR::PLAYER_KIND_COMPUTER);
        std::unique_ptr<VOR::CDuel> duel = VOR::CDuel::Create(setup, services, error);
        ASSERT_NE(duel, nullptr) << error;
        const VOR::MulliganAnswerer keep = [](VOR::CPlayer&, int32_t) { return false; };
        duel->StartGame(true, true, 5, &keep);
        ASSERT_TRUE(duel->WaitUntilReady());
        ASSERT_EQ(duel->BuildSaveBuffer(image), 0);
    }
    const fs::path scene = scenes / "Graphical_test_scene.VKT";
    const auto write = [&](const std::vector<uint8_t>& bytes) {
        FILE* out = std::fopen(scene.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), out), bytes.size());
        std::fclose(out);
    };
    write(image);
    ASSERT_TRUE(game->LoadGraphicalTestScene(error, scenes.string())) << error;
    // The loading thread may be done already and its duel not yet taken up by a frame, so neither
    // "loading" nor "a duel" need hold here: the refused second start and the load below show it.
    EXPECT_FALSE(game->LoadGraphicalTestScene(error, scenes.string())) << "one duel at a time";
    ASSERT_TRUE(RunUntilLoaded());
    EXPECT_TRUE(game->InGraphicalTestScene());
    ASSERT_EQ(game->MenuDuel()->GetPlayers().size(), 2u);
    for (const VOR::CPlayer* player : game->MenuDuel()->GetPlayers()) EXPECT_TRUE(player->IsComputer());
    EXPECT_EQ(game->MenuHuman(), nullptr);
    Scripts s;
    EXPECT_EQ(s.Eval("return game:IsInDuel(), game:GetGameType(), game:GetGameState(), game:GetNumberOfPlayers()"),
              "true,3,0,2");
    for (int frame = 0; frame < 30; ++frame) game->RunHeadlessFrame();
    s.Eval("game:QuitDuel()");
    ASSERT_TRUE(RunUntilGone(int(9.0f / CGame::FRAME_SECONDS))) << "the scene is still on after Concede";
    EXPECT_FALSE(game->InGraphicalTestScene());
    EXPECT_TRUE(game->LastResult().ended);
    EXPECT_TRUE(game->LastResult().conceded);
    EXPECT_FALSE(game->LastResult().humanWon);
    EXPECT_EQ(s.Eval("return game:IsInDuel(), game:GetGameState()"), "false,4");
    EXPECT_EQ(s.Eval("return tostring(game:GetEndGameMessage())"), "The duel ended without a winner.");

    // A scene whose game ends names its winner, and nobody won or lost.
    ASSERT_TRUE(game->LoadGraphicalTestScene(error, scenes.string())) << error;
    ASSERT_TRUE(RunUntilLoaded());
    VOR::CTeam* loser = game->MenuDuel()->GetPlayers()[0]->GetTeam();
    ASSERT_NE(loser, nullptr);
    loser->LoseGame();
    game->MenuDuel()->CheckForGameOver();
    ASSERT_TRUE(RunUntilGone(int(9.0f / CGame::FRAME_SECONDS))) << "the decided scene is still on";
    ASSERT_TRUE(game->LastResult().ended);
    ASSERT_FALSE(game->LastResult().winner.empty());
    EXPECT_FALSE(game->LastResult().humanPlayed);
    EXPECT_EQ(s.Eval("return tostring(game:GetEndGameMessage())"), "Winner: " + qv_WStrToUtf8(game->LastResult().winner));

    // A scene cut short does not restore: no duel, the flow not active.
    write(std::vector<uint8_t>(image.begin(), image.begin() + std::ptrdiff_t(image.size() / 3)));
    ASSERT_TRUE(game->LoadGraphicalTestScene(error, scenes.string())) << error;
    for (int i = 0; i < 600 && (game->IsLoading() || game->InGraphicalTestScene()); ++i) {
        game->RunHeadlessFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(game->InGraphicalTestScene());
    EXPECT_EQ(game->MenuDuel(), nullptr);
    ASSERT_NE(GameFlow::Get(), nullptr);
    EXPECT_FALSE(GameFlow::Get()->active);
    fs::remove_all(scenes);
}

// The menu duel's human is this machine's player at the keyboard's controller: the rules read the
// profile signed in there (none: each option's neutral value), its avatar and title go on the
// human's record, and the deck is played with the lands the profile chose for it.
TEST_F(MenuDuel, TheHumanPlaysWithTheProfileSignedInAtTheKeyboard)
{
    MenuDuelSetup setup;
    setup.humanDeck = CGameCallBack::PlayableDeckName(1);
    setup.starter = 0;
    // Each option the rules read of the person's profile: its bit and the answer without one.
    struct Option {
        const char* name;
        uint32_t bit;
        bool withoutProfile;
        bool (VOR::CPlayer::*read)() const;
    };
    const Option rows[] = {
        {"hold_priority", VOR::ProfileOptions::HOLD_PRIORITY, false, &VOR::CPlayer::HoldsPriority},
        {"auto_assign_damage", VOR::ProfileOptions::AUTO_ASSIGN_DAMAGE, true, &VOR::CPlayer::AutoAssignsDamage},
        {"simple_targeting", VOR::ProfileOptions::SIMPLE_TARGETING, false, &VOR::CPlayer::UsesSimpleTargeting},
        {"zoom_played_cards", VOR::ProfileOptions::ZOOM_PLAYED_CARDS, true, &VOR::CPlayer::LocalOption400},
        {"browse_entire_library", VOR::ProfileOptions::BROWSE_ENTIRE_LIBRARY, true, &VOR::CPlayer::LocalOption40},
        {"combat_anim", VOR::ProfileOptions::COMBAT_ANIM, false, &VOR::CPlayer::LocalOption80},
    };
    std::string error;

    // Nobody signed in: the human has the keyboard's controller and the neutral options.
    ASSERT_TRUE(game->StartMenuDuel(setup, error)) << error;
    ASSERT_TRUE(RunUntilLoaded());
    {
        const VOR::CPlayer* human = game->MenuHuman();
        ASSERT_NE(human, nullptr);
        ASSERT_TRUE(human->HasLocalInput());
        EXPECT_EQ(human->GetInputIndex(), MENU_PERSON_CONTROLLER);
        EXPECT_FALSE(human->HasLocalProfile());
        EXPECT_EQ(human->GetLocalInfo()->GetAvatarId(), 0);
        EXPECT_EQ(human->GetLocalInfo()->GetTitleId(), 0);
        for (const Option& row : rows) EXPECT_EQ((human->*row.read)(), row.withoutProfile) << row.name;
        for (const VOR::CPlayer* p : game->MenuDuel()->GetPlayers())
            if (p != human) {
                EXPECT_FALSE(p->HasLocalInput()) << "the computer is nobody's at this machine";
            }
    }
    game->EndMenuDuel();

    // A profile signs in at the keyboard's controller, with its avatar, title and lands.
    CPlayerSlots* slots = game->GetPlayerSlots();
    ASSERT_NE(slots, nullptr);
    ASSERT_EQ(slots->Seats()[size_t(MENU_PERSON_CONTROLLER)], SEAT_NONE);
    Player* player = slots->GetPlayer(0);
    ASSERT_NE(player, nullptr);
    SignInAtTheKeyboard(*slots, *player);
    UserOptions& profile = *player->options;
    profile.SetU32(OptionsAt::PERSONA, 42);
    profile.SetU32(OptionsAt::TITLE, 5);
    const std::shared_ptr<VOR::CDeckDefinition> deck = VOR::CDeckTable::Instance().FindDeck(setup.humanDeck);
    ASSERT_NE(deck, nullptr);
    ASSERT_TRUE(profile.UnlockDeck(deck.get(), false));
    DeckRecord* record = profile.FindDeckExtra(uint32_t(deck->GetUid()));
    ASSERT_NE(record, nullptr);
    record->SetLandCounts({3, 4, 5, 6, 7}, true);
    const bool started = game->StartMenuDuel(setup, error);
    EXPECT_TRUE(started) << error;
    VOR::CPlayer* human = started && RunUntilLoaded() ? game->MenuHuman() : nullptr;
    EXPECT_NE(human, nullptr);
    if (human) {
        EXPECT_TRUE(human->HasLocalProfile());
        EXPECT_EQ(human->GetLocalInfo()->GetAvatarId(), 42);
        EXPECT_EQ(human->GetLocalInfo()->GetTitleId(), 5);
        EXPECT_EQ(human->GetDeck()->GetBasicLandCounts(), (std::array<int32_t, 5>{3, 4, 5, 6, 7}));
        // Each option as the profile says, read as it changes.
        for (const Option& row : rows)
            for (const bool on : {true, false}) {
                const uint32_t flags = profile.OptionFlagsA();
                profile.SetU32(OptionsAt::FLAGS_A, on ? flags | row.bit : flags & ~row.bit);
                EXPECT_EQ((human->*row.read)(), on) << row.name << (on ? " on" : " off");
            }
    }
    game->EndMenuDuel();
    SignOutAtTheKeyboard(*slots, *player);
}

// The planar die from the menus, in a planar menu duel whose human the person plays through
// their seat on a presentation drawn nowhere: "HighlightDie" switches the die the person's
// pointer rests on, "DieSelect" rolls it on the active plane (the first roll of a turn is free)
// and the human's last roll answers the face. Both are refused without the person's seat or
// planes; the roll also while the duel is paused and when the second roll's mana is not there.
TEST_F(MenuDuel, ThePersonsSeatHighlightsAndRollsThePlanarDie)
{
    Scripts s;
    const std::string ask = "return game:HighlightDie(true), game:DieSelect()";
    EXPECT_EQ(s.Eval(ask), "false,false") << "no duel";

    GFX::GfxSettings settings;
    GFX::CDuelPresentation presentation(settings);
    MenuDuelSetup setup = PersonDuelSetup(presentation);

    // A duel without planes has no die to show or roll.
    ASSERT_TRUE(StartAndLoad(setup));
    ASSERT_NE(game->MenuPersonSeat(), nullptr);
    EXPECT_EQ(s.Eval(ask), "false,false") << "no planes";
    game->EndMenuDuel();

    setup.planar = true;
    ASSERT_TRUE(StartAndLoad(setup));
    VOR::CDuel& duel = *game->MenuDuel();
    VOR::CPlayer* human = game->MenuHuman();
    GFX::PersonSeat* seat = game->MenuPersonSeat();
    ASSERT_NE(human, nullptr);
    ASSERT_NE(seat, nullptr);
    ASSERT_TRUE(duel.HasPlanes());
    const GFX::ControllerSeat own = seat->Hooks().OwnSeat();
    ASSERT_TRUE(seat->Hooks().KeepHand(own));
    // The person starts: frames until their first main phase waits on them with nothing to resolve.
    const VOR::CTurnStructure& turn = duel.GetTurnStructure();
    const auto waitsInMain = [&] {
        return !seat->HoldsDuel() && turn.GetActiveTeam() == human->GetTeam() && turn.GetStep() == VOR::STEP_MAIN_1 &&
               duel.GetStack().IsEmpty() && duel.GetActivePlane() != nullptr;
    };
    for (int frame = 0; frame < 2000 && !waitsInMain(); ++frame) game->RunHeadlessFrame();
    ASSERT_TRUE(waitsInMain()) << "step " << turn.GetStep();

    // The highlight is the pointer's, as when it rests on the die.
    GFX::MousePointer& pointer = seat->Controller().Pointer();
    EXPECT_EQ(s.Eval("return game:HighlightDie(true)"), "true");
    EXPECT_TRUE(pointer.dieHighlighted);
    EXPECT_EQ(s.Eval("return game:HighlightDie(false)"), "true");
    EXPECT_FALSE(pointer.dieHighlighted);
    EXPECT_NE(s.Eval("return game:HighlightDie()").find("error"), std::string::npos) << "on or off must be said";

    // Paused, the seat waits: nothing is rolled.
    EXPECT_EQ(s.Eval("return game:GetLocalPlayersLastRoll()"), "-1") << "no roll yet";
    {
        InGameMenu menu;
        seat->Hooks().TogglePause();
        ASSERT_TRUE(seat->Hooks().Gate().paused);
        EXPECT_EQ(s.Eval("return game:DieSelect()"), "false");
        seat->Hooks().TogglePause();
    }
    EXPECT_EQ(s.Eval("return game:GetLocalPlayersLastRoll()"), "-1") << "not rolled while paused";

    // The first roll of the turn is free: it rolls at once on the active plane under the reticule.
    const VOR::CObject* plane = duel.GetActivePlane();
    EXPECT_EQ(s.Eval("return game:DieSelect()"), "true");
    ASSERT_EQ(presentation.Table().FindEntityForCard(*plane), nullptr) << "a presentation drawn nowhere refreshes no table";
    // Rolled at once (the duel here is presented nowhere: the seat's table shows no face).
    const int32_t face = human->GetLastPlanarDieRoll();
    EXPECT_GE(face, VOR::CPlayer::PLANAR_BLANK);
    EXPECT_LE(face, VOR::CPlayer::PLANAR_RIFTWALK);
    EXPECT_EQ(s.Eval("return game:GetLocalPlayersLastRoll()"), std::to_string(face));

    // The second roll costs one mana, and the person has no land out on the first turn.
    for (int frame = 0; frame < 2000 && !waitsInMain(); ++frame) game->RunHeadlessFrame();
    ASSERT_TRUE(waitsInMain());
    ASSERT_EQ(turn.GetTurnNumber(), 0);
    EXPECT_EQ(s.Eval("return game:DieSelect()"), "false");
    EXPECT_EQ(human->GetLastPlanarDieRoll(), face) << "no second roll";

    game->EndMenuDuel();
    EXPECT_EQ(s.Eval(ask), "false,false") << "the duel gone";
    ForgetThePerson();
}

// What the menus read of the profile signed in at the keyboard and of the person's seat: the
// title each player of the duel shows (the profile's chosen title, named by the player-asset
// store's titles), the control the person's legend shows on a pad button, the boosters added to
// the profile's current sealed deck, and whether a content pack is installed.
TEST_F(MenuDuel, TitlesTheControlLegendSealedBoostersAndContentPacksComeFromTheirRecords)
{
    Scripts s;
    EXPECT_EQ(s.Eval("return game:GetPlayerTitle(0), game:ControlToDisplay(0), game:AddBooster()"), "nil,-1,false")
        << "no duel, seat or profile";
    EXPECT_EQ(s.Eval("return game:TestContent(0), game:TestContent(3)"), "true,false") << "our own content, no pack 3";

    // The titles the store lists, from a title file as the data folders hold them.
    const fs::path titleFile = folder / "titles.xml";
    {
        std::FILE* f = std::fopen(titleFile.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("<TITLES><TITLE ID=\"3\" UID=\"warden.png\"/><TITLE ID=\"12\" UID=\"rider.png\"/></TITLES>", f);
        std::fclose(f);
    }
    PlayerAssetStore store;
    ASSERT_TRUE(store.LoadAssetFile(6, titleFile.string()));
    qv_TextTable_AddText(qv_TextTable_Instance(), L"PLAYER_TITLE_NAME_03", L"The Warden");
    qv_TextTable_AddText(qv_TextTable_Instance(), L"PLAYER_TITLE_NAME_12", L"Rider of the Ford");
    CGameCallBack::SetTitleStore([&store] { return &store; });

    // A profile signs in at the keyboard with its title; the person plays the human.
    CPlayerSlots* slots = game->GetPlayerSlots();
    ASSERT_NE(slots, nullptr);
    Player* player = slots->GetPlayer(0);
    ASSERT_NE(player, nullptr);
    SignInAtTheKeyboard(*slots, *player);
    UserOptions& profile = *player->options;
    profile.SetU32(OptionsAt::TITLE, 3);
    GFX::GfxSettings settings;
    GFX::CDuelPresentation presentation(settings);
    MenuDuelSetup setup = PersonDuelSetup(presentation);
    ASSERT_TRUE(StartAndLoad(setup));
    VOR::CPlayer* human = game->MenuHuman();
    ASSERT_NE(human, nullptr);
    ASSERT_NE(game->MenuPersonSeat(), nullptr);
    int32_t computer = -1;
    for (const VOR::CPlayer* p : game->MenuDuel()->GetPlayers())
        if (p != human) computer = p->GetPlayerIndex();
    const std::string me = std::to_string(human->GetPlayerIndex());
    struct TitleCase {
        int32_t title; // the human's
        std::string call;
        const char* answer;
    };
    const TitleCase titles[] = {
        {3, "GetPlayerTitle(" + me + ")", "The Warden"},
        {12, "GetPlayerTitle(" + me + ")", "Rider of the Ford"},
        {4, "GetPlayerTitle(" + me + ")", "nil"}, // a title the store does not list
        {3, "GetPlayerTitle(" + std::to_string(computer) + ")", "nil"},
        {3, "GetPlayerTitle(9)", "nil"},
    };
    for (const TitleCase& t : titles) {
        human->GetLocalInfo()->SetTitleId(t.title);
        EXPECT_EQ(s.Eval("return game:" + t.call), t.answer) << t.call << " title " << t.title;
    }
    human->GetLocalInfo()->SetTitleId(3);
    CGameCallBack::SetTitleStore([] { return nullptr; });
    EXPECT_EQ(s.Eval("return game:GetPlayerTitle(" + me + ")"), "nil") << "no store";
    CGameCallBack::SetTitleStore({});
    EXPECT_NE(s.Eval("return game:GetPlayerTitle()").find("error"), std::string::npos);

    // The legend: the control shown on a pad button's slot, -1 for an empty slot or another glyph.
    GFX::ControlPrompts& prompts = game->MenuPersonSeat()->Controller().Prompts();
    ASSERT_TRUE(gfx_test::LoadOurBindings());
    prompts.BuildButtonGlyphs(MENU_PERSON_CONTROLLER);
    int32_t control = -1;
    for (int32_t c = 0; c < GFX::ControlPrompts::CONTROL_COUNT && control < 0; ++c)
        if (prompts.Record(c).glyph == GFX::GLYPH_Y) control = c;
    ASSERT_GE(control, 0) << "a control on the Y button";
    prompts.Clear(GFX::GLYPH_Y, 1);
    prompts.Show(1, control);
    EXPECT_EQ(s.Eval("return game:ControlToDisplay(3, 1), game:ControlToDisplay(7, 1), game:ControlToDisplay(-1)"),
              std::to_string(control) + ",-1,-1");
    prompts.Clear(GFX::GLYPH_Y, 1);
    EXPECT_EQ(s.Eval("return game:ControlToDisplay(3, 1)"), "-1");
    game->EndMenuDuel();
    ForgetThePerson();
    EXPECT_EQ(s.Eval("return game:ControlToDisplay(3, 1)"), "-1") << "the seat gone";

    // Boosters go to the sealed deck of the profile's current sealed slot, as many as its count
    // holds; each addition asks for the profiles' save.
    profile.SetByte(OptionsAt::SEALED_SLOT, 2);
    EXPECT_EQ(s.Eval("return game:AddBooster()"), "false") << "no sealed deck in slot 2";
    DeckRecord sealed;
    sealed.InitSealed(2);
    profile.ImportDeck(sealed);
    struct BoosterCase {
        const char* call;
        const char* answer;
        int32_t count; // the deck's boosters after
    };
    const BoosterCase boosters[] = {
        {"AddBooster()", "true", 1},
        {"AddBooster(3)", "true", 4},
        {"AddBooster(0)", "false", 4},
        {"AddBooster(-2)", "false", 4},
        {"AddBooster(252)", "false", 4},
        {"AddBooster(251)", "true", 255},
        {"AddBooster()", "false", 255},
    };
    for (const BoosterCase& b : boosters) {
        EXPECT_EQ(s.Eval(std::string("return game:") + b.call), b.answer) << b.call;
        EXPECT_EQ(int32_t(profile.FindDeck(2)->boosterCount), b.count) << b.call;
    }
    EXPECT_EQ(s.Eval("return game:GetPendingSave()"), "true");
    profile.SetByte(OptionsAt::SEALED_SLOT, 5);
    EXPECT_EQ(s.Eval("return game:AddBooster()"), "false") << "slot 5 holds no deck";

    SignOutAtTheKeyboard(*slots, *player);
    for (const char* name : {"GetPlayerTitle", "ControlToDisplay", "AddBooster", "TestContent", "HighlightDie", "DieSelect"})
        EXPECT_FALSE(LoggedAsUnbuilt(name)) << name;
}

// The seats', the match's and the storefront's questions of "game" through the script binding,
// each against the record it reads: the start screen's press seats a controller's slot, Dovrin's
// match is the playing match with his persona, the person's zoom, the HUD's quadrant of a
// profile's slot, the team arrangement, the ended duel's battlefield held on the table, the
// campaign's lost match started again, the practice duel, the challenge automation's choice and
// the versus transition's pictures.
TEST_F(MenuDuel, TheSeatsTheMatchAndTheVersusQuestionsReadTheirRecords)
{
    Scripts s;
    const std::pair<const char*, const char*> nothing[] = {
        {"PressStartLogic(4)", "-1"},
        {"PressStartLogic(-1)", "-1"},
        {"IsDovrinMatch()", "false"},
        {"IsActiveGameDovrin()", "false"},
        {"GetCardZoomingAmount()", "0"},
        {"SetupHUD()", "false"},
        {"GetHudIndexFromSlotIndex(0)", "4294967295"},
        {"GetPlayerIdTeamArrangement(0)", "nil,nil,nil"},
        {"ViewEndGameBattlefield()", "false"},
        {"ResumeLostGame()", "false"},
        {"IsPracticeMatch()", "false"},
        {"SetChallengeAutoID(9999)", "false"},
        {"SetChallengeAutoID(-2)", "false"},
        {"SetChallengeAutoID(-1)", "true"},
        {"LoadVsTrans()", "nil,nil"},
    };
    for (const auto& [call, answer] : nothing) EXPECT_EQ(s.Eval(std::string("return game:") + call), answer) << call;
    EXPECT_NE(s.Eval("return game:PressStartLogic()").find("error"), std::string::npos);

    // The start screen's press: the controller's own slot, else the first free local slot takes it.
    CPlayerSlots* slots = game->GetPlayerSlots();
    ASSERT_NE(slots, nullptr);
    const int32_t activeBefore = slots->ActiveSlot();
    for (int32_t c = 0; c < 4; ++c) slots->ReleasePlayerSeat(c, true, false);
    slots->AssignPlayerSeat(0, 0, true);
    struct PressCase {
        int32_t controller;
        const char* slot;
        int32_t seatOfSlot1; // after the press
    };
    const PressCase presses[] = {{0, "0", -1}, {2, "1", 2}, {2, "1", 2}, {3, "2", 2}, {0, "0", 2}};
    for (const PressCase& p : presses) {
        EXPECT_EQ(s.Eval("return game:PressStartLogic(" + std::to_string(p.controller) + ")"), p.slot) << p.controller;
        EXPECT_EQ(std::to_string(slots->ActiveSlot()), p.slot) << p.controller;
        EXPECT_EQ(slots->GetPlayer(1)->controllerSeat, p.seatOfSlot1) << p.controller;
    }
    for (int32_t c = 1; c < 4; ++c) slots->ReleasePlayerSeat(c, true, false);
    slots->SetActiveSlot(activeBefore);

    // A profile at the keyboard: its persona picture for the versus transition from the store.
    Player* player = slots->GetPlayer(0);
    ASSERT_NE(player, nullptr);
    SignInAtTheKeyboard(*slots, *player);
    UserOptions& profile = *player->options;
    const fs::path personaFile = folder / "large_personas.xml";
    {
        std::FILE* f = std::fopen(personaFile.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("<ASSETS><IMAGE DIRECTORY=\"Personas\\Large\\\"/><ASSET ID=\"2\" UID=\"fox.png\"/></ASSETS>", f);
        std::fclose(f);
    }
    PlayerAssetStore store;
    ASSERT_TRUE(store.LoadAssetFile(4, personaFile.string()));
    CGameCallBack::SetTitleStore([&store] { return &store; });
    profile.SetU32(OptionsAt::PERSONA, 2);

    // Dovrin's match, played and lost, started again; beaten, not.
    CampaignManager2& campaigns = game->GetCampaigns();
    Campaign2 campaign;
    campaign.id = 9;
    for (const wchar_t* opponent : {L"ASHA", L"DOVRIN"}) {
        CampaignMatch2 match;
        match.campaign_id = 9;
        match.id = int32_t(campaign.matches.size()) + 1;
        match.always_available = true;
        match.plane = 0;
        match.opponents.push_back(CampaignMatch2AI{});
        match.opponents.back().name = opponent;
        campaign.matches.push_back(match);
    }
    campaigns.AddCampaign(campaign);
    Campaign2& added = *campaigns.FindCampaign(9);
    const int32_t typeBefore = GameFlow::Get()->gameType;
    uint8_t* progress = campaigns.Progress(profile, added);
    ASSERT_NE(progress, nullptr);
    for (const CampaignMatch2& match : added.matches) progress[4 + match.id] = 0xff; // lost
    campaigns.SelectMatch(&added.matches[0]);
    EXPECT_EQ(s.Eval("return game:IsDovrinMatch(), game:ResumeLostGame()"), "false,true") << "Asha's, lost";
    campaigns.SelectMatch(&added.matches[1]);
    EXPECT_EQ(s.Eval("return game:IsDovrinMatch(), game:IsActiveGameDovrin()"), "true,false") << "no duel runs";
    EXPECT_EQ(s.Eval("return game:ResumeLostGame()"), "true");
    EXPECT_EQ(campaigns.PlayingMatch(), &added.matches[1]);
    progress[4 + added.matches[1].id] = 1; // beaten
    EXPECT_EQ(s.Eval("return game:ResumeLostGame()"), "false") << "beaten";
    GameFlow::Get()->gameType = typeBefore;

    // A practice duel the person plays, its persona chosen.
    GFX::GfxSettings settings;
    GFX::CDuelPresentation presentation(settings);
    MenuDuelSetup setup = PersonDuelSetup(presentation);
    setup.persona = CustomDuelPersonaId(1);
    ASSERT_FALSE(setup.persona.empty());
    ASSERT_TRUE(StartAndLoad(setup));
    EXPECT_EQ(s.Eval("return game:IsPracticeMatch(), game:IsActiveGameDovrin()"), "true,true");
    const AIPersonality* persona = nullptr;
    for (const auto& entry : AIPersonalityManager::Get()->GetPersonas())
        if (entry.first == std::wstring(setup.persona.begin(), setup.persona.end())) persona = entry.second.get();
    ASSERT_NE(persona, nullptr);
    const std::string computerPicture = persona->GetLargeAvatarPath().empty() ? "nil" : persona->GetLargeAvatarPath();
    EXPECT_EQ(s.Eval("return game:LoadVsTrans()"), "Personas\\Large\\fox.png," + computerPicture);
    profile.SetU32(OptionsAt::PERSONA, 5);
    EXPECT_EQ(s.Eval("return game:LoadVsTrans()"), "nil," + computerPicture) << "a persona the store does not list";

    VOR::CPlayer* human = game->MenuHuman();
    ASSERT_NE(human, nullptr);
    const VOR::CTeam& team = *human->GetTeam();
    const std::string me = std::to_string(human->GetPlayerIndex());
    EXPECT_EQ(s.Eval("return game:GetPlayerIdTeamArrangement(" + me + ")"),
              std::to_string(team.GetIndex()) + "," + std::to_string(human->GetIndexInTeam()) + "," + std::to_string(team.GetPlayerCount()));
    EXPECT_EQ(s.Eval("return game:GetPlayerIdTeamArrangement(7)"), "nil,nil,nil");

    // The person's zoom as the table's view code of their seat says.
    ASSERT_NE(game->MenuPersonSeat(), nullptr);
    const std::pair<int32_t, const char*> zooms[] = {
        {GFX::TableView::STATE_TABLE_ZOOM, "1"},
        {GFX::TableView::STATE_TABLE_ZOOMED, "2"},
        {GFX::TableView::STATE_TABLE_UNZOOM, "1"},
        {GFX::TableView::STATE_TABLE_HIGHLIGHTED, "0"},
    };
    for (const auto& [code, amount] : zooms) {
        presentation.Table().SetViewCode(*human, code);
        EXPECT_EQ(s.Eval("return game:GetCardZoomingAmount()"), amount) << code;
    }

    // The HUD's quadrant of the profile's slot, once the table is drawn.
    CHudItemCallBack::SetLayoutSource([] { return 0; });
    const std::string quadrant = s.Eval("return HUD:GetQuadrant(" + me + ")");
    EXPECT_NE(quadrant, "4294967295");
    EXPECT_EQ(s.Eval("return game:GetHudIndexFromSlotIndex(0), game:GetHudIndexFromSlotIndex(1)"), quadrant + ",4294967295");
    CHudItemCallBack::SetLayoutSource(nullptr);
    EXPECT_EQ(s.Eval("return game:GetHudIndexFromSlotIndex(0)"), "4294967295") << "not drawn";

    // The ended duel's battlefield stays on the table while it is viewed.
    EXPECT_EQ(s.Eval("return game:ViewEndGameBattlefield(true)"), "false") << "not over";
    s.Eval("game:QuitDuel()");
    for (int frame = 0; frame < 30 && s.Eval("return game:IsGameOver()") != "true"; ++frame) game->RunHeadlessFrame();
    ASSERT_EQ(s.Eval("return game:IsGameOver()"), "true");
    ASSERT_NE(game->MenuPersonSeat(), nullptr);
    EXPECT_FALSE(game->MenuPersonSeat()->Hooks().Gate().endGameViewed);
    // The HUD's end-game controls show over the result and hide while the table is looked at.
    EXPECT_EQ(s.Eval("return select(2, HUD:EndGameControlsActive())"), "true");
    EXPECT_EQ(s.Eval("return game:ViewEndGameBattlefield()"), "true");
    EXPECT_EQ(s.Eval("return select(2, HUD:EndGameControlsActive())"), "false");
    // While the person looks at it the table's controller stands still: its gate says so.
    ASSERT_NE(game->MenuPersonSeat(), nullptr);
    EXPECT_TRUE(game->MenuPersonSeat()->Hooks().Gate().endGameViewed);
    for (int frame = 0; frame < int(10.0f / CGame::FRAME_SECONDS); ++frame) game->RunHeadlessFrame();
    EXPECT_NE(game->MenuDuel(), nullptr) << "held past the game-over time";
    s.Eval("game:QuitDuel()");
    EXPECT_FALSE(game->EndGameBattlefieldViewed()) << "quitting lets it go";
    if (game->MenuPersonSeat()) {
        EXPECT_FALSE(game->MenuPersonSeat()->Hooks().Gate().endGameViewed);
    }
    EXPECT_EQ(s.Eval("return game:ViewEndGameBattlefield(true)"), "true");
    game->RunHeadlessFrame();
    EXPECT_NE(game->MenuDuel(), nullptr);
    // The end-game menu control asks for the result: the viewing ends and the duel is left.
    ASSERT_NE(game->MenuPersonSeat(), nullptr);
    EXPECT_TRUE(game->MenuPersonSeat()->Hooks().ShowEndGameResult());
    EXPECT_FALSE(game->EndGameBattlefieldViewed());
    EXPECT_EQ(s.Eval("return select(2, HUD:EndGameControlsActive())"), "true");
    if (game->MenuPersonSeat()) {
        EXPECT_FALSE(game->MenuPersonSeat()->Hooks().ShowEndGameResult()) << "asked once";
    }
    ASSERT_TRUE(RunUntilGone(30));
    EXPECT_TRUE(game->LastResult().ended);
    EXPECT_EQ(s.Eval("return game:IsPracticeMatch(), game:ViewEndGameBattlefield(true)"), "false,false") << "no duel";
    ForgetThePerson();

    campaigns.ClearPlayingMatch();
    campaigns.ClearCurrentMatch();
    auto& lists = campaigns.MutableCampaigns();
    lists.erase(std::remove_if(lists.begin(), lists.end(), [](const Campaign2& c) { return c.id == 9; }), lists.end());
    CGameCallBack::SetTitleStore({});
    SignOutAtTheKeyboard(*slots, *player);
}

// The challenge automation's start loads the challenge "game:SetChallengeAutoID" chose, by its
// place in the challenge list, and the front end's duel again after -1.
TEST(GameCallBacks, TheChallengeAutomationStartsTheChosenChallenge)
{
    Scripts s;
    GameFlow flow;
    std::vector<int32_t> loaded;
    GameFlow::ChallengeLoading loading;
    loading.count = [] { return 3; };
    loading.load = [&](int32_t position, std::string&) {
        loaded.push_back(position);
        return true;
    };
    flow.SetChallengeLoading(loading);
    const std::pair<const char*, const char*> choices[] = {
        {"SetChallengeAutoID(2)", "true"}, {"SetChallengeAutoID(3)", "false"}, {"SetChallengeAutoID(-5)", "false"}};
    for (const auto& [call, answer] : choices) EXPECT_EQ(s.Eval(std::string("return game:") + call), answer) << call;
    EXPECT_EQ(flow.ChallengeAutoPosition(), 2) << "the refused choices keep it";
    EXPECT_TRUE(flow.StartChallengeAutoDuel());
    EXPECT_EQ(loaded, std::vector<int32_t>{2});
    EXPECT_EQ(flow.gameType, GameFlow::TYPE_CHALLENGE);
    EXPECT_EQ(s.Eval("return game:SetChallengeAutoID(-1)"), "true");
    std::string error;
    EXPECT_FALSE(flow.StartChallengeAutoDuel(&error)) << "no game for the front end's duel";
    EXPECT_EQ(loaded, std::vector<int32_t>{2});
}

// The storefront's offers are the content packs the content manager lists: the name and state
// of each, and the screen that shows what it brings.
TEST(GameCallBacks, TheOffersAreTheListedContentPacks)
{
    Scripts s;
    char pattern[] = "/tmp/brannoc-offers-XXXXXX";
    const std::string root = ::mkdtemp(pattern);
    const std::pair<const char*, const char*> packs[] = {
        {"Data_DLC_A", "UID=\"5\"><LOCALISEDNAME><ENGLISH STRING=\"Pack A\"/></LOCALISEDNAME><CONTENTFLAGS><DECK_CONTENT/></CONTENTFLAGS>"},
        {"Data_DLC_B", "UID=\"6\"><LOCALISEDNAME><ENGLISH STRING=\"Pack B\"/></LOCALISEDNAME><CONTENTFLAGS><CAMPAIGN_CONTENT/><DECK_CONTENT/></CONTENTFLAGS>"},
        {"Data_DLC_C", "UID=\"7\"><LOCALISEDNAME><ENGLISH STRING=\"Pack C\"/></LOCALISEDNAME>"},
    };
    for (const auto& [name, header] : packs) {
        fs::create_directories(root + "/" + name);
        std::FILE* f = std::fopen((root + "/" + name + "/Header.xml").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fprintf(f, "<CONTENTPACK %s</CONTENTPACK>", header);
        std::fclose(f);
    }
    {
        ContentManager manager(root);
        manager.Enumerate(false);
        ASSERT_EQ(manager.Packs().size(), 3u);
        const std::pair<const char*, const char*> offers[] = {
            {"GetOfferById(5)", "Pack A,1"},
            {"GetOfferById(6)", "Pack B,1"},
            {"GetOfferById(8)", "nil"},
            {"GetOfferMenuById(5)", "5"},
            {"GetOfferMenuById(6)", "10"},
            {"GetOfferMenuById(7)", "1"},
            {"GetOfferMenuById(8)", "nil"},
        };
        for (const auto& [call, answer] : offers) EXPECT_EQ(s.Eval(std::string("return game:") + call), answer) << call;
        EXPECT_NE(s.Eval("return game:GetOfferById()").find("error"), std::string::npos);
    }
    EXPECT_EQ(s.Eval("return game:GetOfferById(5), game:GetOfferMenuById(5)"), "nil,nil") << "no content manager";
    fs::remove_all(root);
}

// The campaign's main plane is a backdrop plane shown behind its map (the current match's
// without a number), and the backdrop swaps pictures only with another plane to show and none
// loading.
TEST(GameCallBacks, TheCampaignsPlaneIsTheBackdropsAndItsPicturesSwapWhenLoaded)
{
    Scripts s;
    EXPECT_EQ(s.Eval("return game:SetMainCampaignPlane(1), game:CanSwapImages()"), "false,false") << "no backdrop";
    CBackgroundPlaneManager planes;
    const char* one = "<BACKDROP><PLANE id=\"3\"><name_key>A</name_key></PLANE></BACKDROP>";
    ASSERT_TRUE(planes.Parse(one, std::strlen(one), "one plane"));
    EXPECT_EQ(s.Eval("return game:CanSwapImages()"), "false") << "nothing to swap to";
    const char* two = "<BACKDROP><PLANE id=\"3\"><name_key>A</name_key></PLANE><PLANE id=\"8\"><name_key>B</name_key></PLANE></BACKDROP>";
    ASSERT_TRUE(planes.Parse(two, std::strlen(two), "two planes"));
    EXPECT_EQ(s.Eval("return game:CanSwapImages()"), "true");
    planes.SetLoading(true);
    EXPECT_EQ(s.Eval("return game:CanSwapImages()"), "false") << "the other planes load";
    planes.SetLoading(false);

    const std::pair<const char*, int32_t> choices[] = {
        {"SetMainCampaignPlane(8)", 8}, {"SetMainCampaignPlane(5)", 8}, {"SetMainCampaignPlane(3)", 3}, {"SetMainCampaignPlane()", 3}};
    const char* answers[] = {"true", "false", "true", "false"};
    for (size_t i = 0; i < std::size(choices); ++i) {
        EXPECT_EQ(s.Eval(std::string("return game:") + choices[i].first), answers[i]) << choices[i].first;
        EXPECT_EQ(planes.SelectedPlane(), choices[i].second) << choices[i].first;
    }
    // Without a number: the current campaign match's plane.
    CampaignManager2 campaigns;
    Campaign2 campaign;
    campaign.id = 2;
    CampaignMatch2 match;
    match.campaign_id = 2;
    match.id = 1;
    match.plane = 8;
    campaign.matches.push_back(match);
    campaigns.AddCampaign(campaign);
    campaigns.SelectMatch(&campaigns.FindCampaign(2)->matches[0]);
    EXPECT_EQ(s.Eval("return game:SetMainCampaignPlane()"), "true");
    EXPECT_EQ(planes.SelectedPlane(), 8);
}

// The title file we ship lists the base game's titles 0 to 20 (21 to 25 are content packs'), each
// named and described in the front end's text table.
TEST_F(MenuDuel, TheShippedTitleFileNamesEveryTitleOfTheGame)
{
    PlayerAssetStore store;
    ASSERT_TRUE(store.LoadAssetFile(6, std::string(BRANNOC_SOURCE_DIR) + "/data/Menus/Configs/PlayerAssets/Titles/Titles.xml"));
    const auto& titles = *store.List(6);
    ASSERT_EQ(titles.size(), 21u);
    std::set<std::wstring> names;
    for (size_t i = 0; i < titles.size(); ++i) {
        const PlayerAsset& title = *titles[i];
        EXPECT_EQ(title.id, int32_t(i));
        EXPECT_EQ(title.contentPack, ASSET_NO_PACK);
        EXPECT_TRUE(qv_TextTable_Contains(title.titleKey)) << i;
        EXPECT_EQ(title.name, title.titleKey) << i;
        EXPECT_TRUE(qv_TextTable_Contains(title.desc)) << i;
        names.insert(qv_TextTable_Get(title.titleKey));
    }
    EXPECT_EQ(names.size(), titles.size()) << "each title has a name of its own";
}
