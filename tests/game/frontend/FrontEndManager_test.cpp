// The front-end manager without a window: its viewport, backdrop and camera, the script objects
// it publishes, the properties and constant tables, our front end's boot and start screen, the
// game flow's routines (main menu kinds, loading screen, error message), controller changes,
// the control groupings and credits, the shipped personas and their portraits, and the
// remaining-planes loader.
#include "tests/game/frontend/FrontEndTestHost.h"

#include "game/content/AssetManager.h"
#include "game/frontend/FrontEndCallBack.h"
#include "game/frontend/PlatformEmu.h"
#include "game/player/Player.h"
#include "game/player/PlayerSlots.h"
#include "game/player/UserOptions.h"

#include "engine/scene/Camera.h"
#include "engine/scene/Lump.h"
#include "menu/motion/AnimationDataManager.h"
#include "menu/system/LubeInput.h"
#include "menu/system/LubeMenuStack.h"
#include "menu/system/PropertyManager.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>

using namespace frontendtest;

namespace {

TEST_F(FrontEnd, TheViewportBackdropAndCameraAreMadeAsTheFrontEndNeedsThem)
{
    Start();
    qvViewport* viewport = manager->Viewport();
    ASSERT_NE(viewport, nullptr);
    EXPECT_EQ(viewport->index, 1010);
    EXPECT_EQ(viewport->active, 0); // until the menus are shown
    EXPECT_FLOAT_EQ(viewport->nearPlane, 0.5f);
    EXPECT_FLOAT_EQ(viewport->farPlane, 5000.0f); // "vid_far_clip"
    EXPECT_EQ(viewport->clearColour, 0xff000000u);
    ASSERT_NE(viewport->scene, nullptr);
    EXPECT_STREQ(viewport->scene->name, "Background Root");
    EXPECT_GE(viewport->scene->randomValue, 0.0f);
    EXPECT_LE(viewport->scene->randomValue, 1.0f);
    ASSERT_NE(viewport->camera, nullptr);
    EXPECT_NEAR(manager->CameraFieldOfView(), 35.0f, 1e-4); // 0 means 35 degrees at 16:9
    manager->ShowMainMenu(1);
    EXPECT_EQ(viewport->active, 1);
}

// A far clip of 0 (the variable's floor) would clip the whole backdrop away: the default takes over.
TEST_F(FrontEnd, AFarClipOfZeroFallsBackToTenThousand)
{
    qv_Console_FindVariable("vid_far_clip")->SetFloat(0.0f);
    Start();
    EXPECT_FLOAT_EQ(manager->Viewport()->farPlane, 10000.0f);
}

TEST_F(FrontEnd, TheFieldOfViewFollowsTheAspect)
{
    host.DisplaySettings().width = 1024;
    host.DisplaySettings().height = 768;
    Start();
    EXPECT_NEAR(manager->CameraFieldOfView(), 27.7f, 0.1f); // 4:3 narrows 35 degrees
    manager->SetCameraFieldOfView(50.0f);
    EXPECT_LT(manager->CameraFieldOfView(), 50.0f);
}

TEST_F(FrontEnd, ThirteenScriptObjectsArePublishedUnderTheirNames)
{
    Start();
    for (const char* global : {"asset_manager", "player_asset_type", "frontend", "customDuel", "HUD", "ChallengeAuto", "LB", "game", "player", "cheats",
                               "metrics", "DeckManager", "NetSlot", "social", "platform_emu"})
        EXPECT_EQ(Eval(std::string("return type(") + global + ")"), "table") << global;
    EXPECT_EQ(Eval("return getmetatable(frontend) ~= nil and type(frontend.quit)"), "function");
    ASSERT_NE(QV::LubeAnimationDataManager::Get(), nullptr);
    EXPECT_EQ(QV::LubeAnimationDataManager::Get()->TextureFolder(), "animationTextures");
    EXPECT_EQ(QV::LubeAnimationDataManager::Get()->BinaryFolder(), "Art_Assets\\animationBinaries");
    // The menu system's handle reaches the same menus.
    ASSERT_NE(qv_FrontEnd_MenuHandle(), nullptr);
    EXPECT_EQ(qv_FrontEnd_MenuHandle()->menus, manager->Menus());
    manager->Destroy();
    EXPECT_EQ(qv_FrontEnd_MenuHandle(), nullptr);
}

TEST_F(FrontEnd, ThePropertiesHoldTheirInitialValues)
{
    host.processors = 1;
    host.DisplaySettings().refresh = 75;
    Start();
    struct Case {
        const char* expression;
        const char* value;
    } cases[] = {
        {"properties.Hints", "true"},
        {"properties.show_movies", "false"},
        {"properties.windowed", "true"},
        {"properties.storage_device_selection_visible", "false"},
        {"properties.music_volume", "0.75"},
        {"properties.SFX_volume", "0.5"},
        {"properties.Count", "1"},
        {"properties.BigCount", "One"},
        {"properties.persona_id", "7"},
        {"properties.shadows", "3"},
        {"properties.screen_refresh", "75"},
        {"properties.One_core_wonder", "true"},
        {"properties.build_string", "4711 (2026-12-29)"},
        {"lua_define.MAX_SEALED_POOLS", "40"},
        {"screen_id.SCREEN_TAVIKA_OUTRO", "17"},
        {"screen_id.SCREEN_EXPANSION_STARWARDEN", "15"},
        {"languageDefines.QV_LANGUAGE_PT_BR", "12"},
        {"promo_id.CAMPAIGN_PIECE_7", "17"},
        {"vkb_screen.VKB_PROFILE_ENTERING", "3"},
        {"social_network_name.ESOCIAL_NETWORK_NAME_TWITTER", "1"},
        {"social_capability.ESC_DETERMINATION_FAILED", "4"},
        {"properties.default_brand_screen", "art_assets\\frontend\\BrandScreen\\English\\brand_background"},
    };
    for (const Case& c : cases) EXPECT_EQ(Eval(std::string("return ") + c.expression), c.value) << c.expression;
    EXPECT_TRUE(manager->PropertiesCreated());
    host.processors = 4;
    manager->CreateProperties();
    EXPECT_EQ(Eval("return properties.One_core_wonder"), "false");
}

TEST_F(FrontEnd, BrandScreensFollowTheLanguage)
{
    Start();
    struct Case {
        int32_t language;
        const char* pack;
        const char* background;
    } cases[] = {
        {6, "art_assets\\frontend\\BrandScreen\\English\\riftwalk_packs", "art_assets\\frontend\\BrandScreen\\Riftwalk2"},
        {2, "art_assets\\frontend\\BrandScreen\\French\\riftwalk_packs", "art_assets\\frontend\\BrandScreen\\Riftwalk2"},
        {12, "art_assets\\frontend\\BrandScreen\\Portuguese\\riftwalk_packs", "art_assets\\frontend\\BrandScreen\\Riftwalk2"},
        {8, "art_assets\\frontend\\BrandScreen\\Japanese\\riftwalk_packs",
         "art_assets\\frontend\\BrandScreen\\Japanese\\Riftwalk2"},
    };
    for (const Case& c : cases) {
        host.language = c.language;
        manager->SetBrandScreenProperties();
        EXPECT_EQ(Eval("return properties.riftwalk_pack"), c.pack) << c.language;
        EXPECT_EQ(Eval("return properties.riftwalk_background"), c.background) << c.language;
    }
}

TEST_F(FrontEnd, BootShowsTheStartScreenWhichIsReachedAfterTwoSeconds)
{
    Start();
    EXPECT_EQ(Focus(), "menus.frontend.start_screen");
    EXPECT_FALSE(manager->StartScreenReached());
    Frames(60); // one second
    EXPECT_FALSE(manager->StartScreenReached());
    Frames(70);
    EXPECT_TRUE(manager->StartScreenReached());
}

TEST_F(FrontEnd, AKeyReachesTheStartScreenAtOnce)
{
    Start();
    Frames(3);
    Press(SDL_SCANCODE_RETURN);
    EXPECT_TRUE(manager->StartScreenReached());
}

TEST_F(FrontEnd, ReducedModeRunsNoMenusAndShowsNoLoadingScreen)
{
    Start(true);
    EXPECT_EQ(Focus(), "");
    manager->ShowLoadingScreen(false);
    EXPECT_TRUE(Shown().empty());
    EXPECT_EQ(Eval("return type(user)"), "nil"); // "boot" never ran
}

TEST_F(FrontEnd, MainMenuKindsRunBootMainAndPushTheirMenus)
{
    Start();
    struct Case {
        int32_t kind;
        std::vector<std::string> shown;
        int bootMainRuns;
    } cases[] = {
        {0, {}, 1},
        {1, {"menus.frontend.main_menu"}, 1},
        {2, {"menus.frontend.main_menu", "menus.frontend.multiplayer_custom_menu"}, 1},
        {3, {"menus.frontend.main_menu", "menus.frontend.multiplayer_menu"}, 1},
        {21, {"menus.frontend.main_menu", "menus.frontend.single_player"}, 1},
        {5, {}, 0},
    };
    for (const Case& c : cases) {
        Eval("boot_main_runs = 0");
        manager->ShowMainMenu(c.kind);
        Frames(2);
        EXPECT_EQ(Shown(), c.shown) << "kind " << c.kind;
        EXPECT_EQ(Eval("return boot_main_runs"), std::to_string(c.bootMainRuns)) << "kind " << c.kind;
    }
    manager->ShowMainMenu(21);
    EXPECT_EQ(Eval("return user.events[#user.events]"), "show_foreground_with_bbar_hidden");
}

TEST_F(FrontEnd, TheLoadingScreenRaisesItsEventsAndShowsAHint)
{
    Start();
    manager->ShowMainMenu(1);
    manager->ShowLoadingScreen(false);
    Frames(2);
    EXPECT_EQ(Shown(), std::vector<std::string>{"menus.startup.loading_screen"});
    EXPECT_EQ(Eval("return table.concat(user.events, ' ')"), "load_loading_screen release_fe");
    EXPECT_TRUE(manager->MenusHidden());
    EXPECT_EQ(Eval("return properties.in_loading_screen"), "true");
    EXPECT_EQ(Eval("return loading_hint ~= nil and tostring(loading_hint) ~= ''"), "true");
    // Keeping the front end raises no "release_fe".
    Eval("user.events = {}");
    manager->ShowLoadingScreen(true);
    EXPECT_EQ(Eval("return table.concat(user.events, ' ')"), "load_loading_screen");
}

// The picture the online content chose shows behind the loading screen's texts, and follows the
// property while the screen is up; an empty name shows our own screen without one.
TEST_F(FrontEnd, TheLoadingScreenShowsTheChosenPicture)
{
    Start();
    manager->ShowMainMenu(1);
    manager->SetMenuText("loading_screen_image", "Images\\button");
    manager->ShowLoadingScreen(false);
    Frames(2);
    ASSERT_EQ(Shown(), std::vector<std::string>{"menus.startup.loading_screen"});
    EXPECT_EQ(Eval("return tostring(loading_screen_picture)"), "Images\\button");
    manager->SetMenuText("loading_screen_image", "Images\\button_lit");
    Frames(1);
    EXPECT_EQ(Eval("return tostring(loading_screen_picture)"), "Images\\button_lit");
    manager->SetMenuText("loading_screen_image", "");
    Frames(1);
    EXPECT_EQ(Eval("return tostring(loading_screen_picture)"), "nil");
    EXPECT_EQ(Eval("return loading_hint ~= nil and tostring(loading_hint) ~= ''"), "true");
}

// While the game holds a campaign match's loaded duel ("loading_paused") the loading screen shows
// the intro's picture and, once loading is done, lets the duel go at the accept or start key; a
// screen that holds nothing, or still loads, lets the keys pass.
TEST_F(FrontEnd, TheLoadingScreenHoldsACampaignIntroUntilTheContinueKey)
{
    Start();
    manager->ShowMainMenu(1);
    Eval("unpauses, loading = 0, false "
         "game.UnpauseLoading = function() unpauses = unpauses + 1 end "
         "game.LoadingThreadActive = function() return loading end "
         "game.GetActiveCampaignPausedDetails = function() return 'Images\\\\button', 'The Ford', 'Hold the ford.' end");
    manager->ShowLoadingScreen(false);
    Frames(2);
    ASSERT_EQ(Shown(), std::vector<std::string>{"menus.startup.loading_screen"});
    Press(SDL_SCANCODE_RETURN);
    EXPECT_EQ(Eval("return unpauses .. ',' .. tostring(loading_screen_picture) .. ',' .. tostring(loading_screen_waits)"), "0,nil,false") << "nothing held";

    manager->SetMenuFlag("loading_paused", true);
    Eval("loading = true");
    Frames(1);
    EXPECT_EQ(Eval("return tostring(loading_screen_picture) .. ',' .. tostring(loading_screen_waits)"), "Images\\button,false");
    Press(SDL_SCANCODE_SPACE);
    EXPECT_EQ(Eval("return unpauses"), "0") << "still loading";
    Eval("loading = false");
    Frames(1);
    EXPECT_EQ(Eval("return loading_screen_waits"), "true");
    const struct {
        SDL_Scancode key;
        const char* unpauses;
    } keys[] = {{SDL_SCANCODE_DOWN, "0"}, {SDL_SCANCODE_RETURN, "1"}, {SDL_SCANCODE_SPACE, "2"}};
    for (const auto& k : keys) {
        Press(k.key);
        EXPECT_EQ(Eval("return unpauses"), k.unpauses) << k.key;
    }
    // Let go: our own screen again.
    manager->SetMenuFlag("loading_paused", false);
    Frames(1);
    EXPECT_EQ(Eval("return tostring(loading_screen_picture) .. ',' .. tostring(loading_screen_waits)"), "nil,false");
    Press(SDL_SCANCODE_RETURN);
    EXPECT_EQ(Eval("return unpauses"), "2");
}

// The end-of-duel screens show the picture the game chose ("end_game_image") and follow it while
// they are up; an empty name shows none. Popped, a screen lets its picture go. (Whether the
// picture loads and is drawn is the windowed game's test: this host has no device for it.)
TEST_F(FrontEnd, TheEndOfDuelScreensShowTheChosenPicture)
{
    Start();
    manager->ShowMainMenu(1);
    Frames(2);
    Eval("game.GetEndGameMessage = function() return 'Ash loses the duel.' end");
    for (const char* screen : {"menus.end_game.main", "menus.end_game.dismissable_gameover"}) {
        SCOPED_TRACE(screen);
        const std::string shown = std::string("return tostring(end_game_picture['") + screen + "'])";
        manager->SetMenuText("end_game_image", "Images\\button");
        ASSERT_EQ(Eval(std::string("ui:pop_all() ui:push(require('") + screen + "')) return 'ok'"), "ok");
        Frames(2);
        ASSERT_EQ(Shown(), std::vector<std::string>{screen});
        EXPECT_EQ(Eval(shown), "Images\\button");
        const struct {
            const char* name;
            const char* picture;
        } cases[] = {{"Images\\button_lit", "Images\\button_lit"}, {"", "nil"}, {"Images\\button", "Images\\button"}};
        for (const auto& c : cases) {
            manager->SetMenuText("end_game_image", c.name);
            Frames(1);
            EXPECT_EQ(Eval(shown), c.picture) << c.name;
        }
        manager->ShowMainMenu(1);
        Frames(2);
        EXPECT_EQ(Eval(shown), "nil") << "popped, the screen holds no picture";
    }
}

// The loss of a local team in a duel that goes on shows over the duel's screen until dismissed:
// by the accept, back or start key, or a click; other keys leave it up. The game's event pushes it.
TEST_F(FrontEnd, TheDismissableGameOverGoesAtItsKeysAndLeavesTheScreenUnder)
{
    Start();
    manager->ShowMainMenu(1);
    Frames(2);
    const std::vector<std::string> under = Shown();
    ASSERT_FALSE(under.empty());
    std::vector<std::string> over = under;
    over.push_back("menus.end_game.dismissable_gameover");
    Eval("game.GetEndGameMessage = function() return 'Ash loses the duel.' end");
    const struct {
        const char* name;
        std::function<void()> act;
        bool dismisses;
    } cases[] = {
        {"down", [this] { Press(SDL_SCANCODE_DOWN); }, false},
        {"return", [this] { Press(SDL_SCANCODE_RETURN); }, true},
        {"escape", [this] { Press(SDL_SCANCODE_ESCAPE); }, true},
        {"space", [this] { Press(SDL_SCANCODE_SPACE); }, true},
        {"click",
         [this] {
             for (const bool down : {true, false}) {
                 SDL_Event ev{};
                 ev.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
                 ev.button.button = SDL_BUTTON_LEFT;
                 ev.button.x = 100, ev.button.y = 650; // on no item
                 qv_Window_HandleEvent(ev);
                 Frame();
             }
         },
         true},
    };
    int dismissed = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        manager->RaiseMenuEvent("dismissable_gameover");
        Frames(2);
        ASSERT_EQ(Shown(), over);
        EXPECT_EQ(Eval("return user.events[#user.events]"), "dismissable_gameover");
        c.act();
        Frames(1);
        if (c.dismisses) ++dismissed;
        EXPECT_EQ(Shown(), c.dismisses ? under : over);
        EXPECT_EQ(Eval("return dismissable_gameover_dismissed"), std::to_string(dismissed));
        if (!c.dismisses) Eval("ui:pop()");
        Frames(1);
    }
}

TEST_F(FrontEnd, AnErrorMessageReachesTheScriptsAsWideText)
{
    Start();
    Eval("function user.DisplayErrorMessage(text) error_seen = tostring(text) end");
    manager->DisplayErrorMessage("FE_QUIT");
    EXPECT_EQ(Eval("return error_seen"), "Quit");
    manager->DisplayErrorMessage("NO_SUCH_ERROR_KEY");
    EXPECT_EQ(Eval("return error_seen"), "[NO_SUCH_ERROR_KEY]");
}

// Our main menu's Quit (below Credits) asks first; Yes quits the game.
TEST_F(FrontEnd, QuitAsksForConfirmationThenQuits)
{
    Start();
    manager->ShowMainMenu(1);
    Frames(2);
    // Past Single Player, Multiplayer, Options, Profile and Credits to Quit.
    for (int i = 0; i < 6; ++i) Press(SDL_SCANCODE_DOWN);
    Press(SDL_SCANCODE_RETURN);
    ASSERT_EQ(Menus().DialogStack().shown.size(), 1u);
    EXPECT_STREQ(Menus().DialogStack().shown[0]->DisplayName(), "menus.dialog.dlg_confirm_exit");
    EXPECT_EQ(host.quits, 0);
    Press(SDL_SCANCODE_RETURN);
    EXPECT_EQ(host.quits, 1);
    EXPECT_EQ(Eval("return properties.exit_selected"), "true");
}

TEST_F(FrontEnd, TheShippedErrorDialogShowsTheText)
{
    Start();
    manager->ShowMainMenu(1);
    manager->DisplayErrorMessage("FE_SAVE_FAILED");
    Frames(2);
    ASSERT_EQ(Menus().DialogStack().shown.size(), 1u);
    EXPECT_STREQ(Menus().DialogStack().shown[0]->DisplayName(), "menus.dialog.dlg_error");
    EXPECT_TRUE(Menus().IsDialogActive());
    EXPECT_EQ(Eval("return tostring(user.error_text)"), "Your progress could not be saved.");
}

TEST_F(FrontEnd, ControllerChangesLeaveTheControllersNamed)
{
    Start();
    OnControllersChanged(5, -3, -3, -3);
    EXPECT_EQ(Menus().Input()->controllers, std::vector<int>{5});
    OnControllersChanged(-3, 2, -3, 7);
    EXPECT_EQ(Menus().Input()->controllers, (std::vector<int>{-3, 2, 7}));
}

TEST_F(FrontEnd, TheShippedControlGroupingsAndCreditsLoad)
{
    Start();
    const auto& groups = manager->ControlGroups();
    ASSERT_EQ(groups.size(), 4u);
    EXPECT_EQ(groups[0].name, "MOVE_UP");
    EXPECT_EQ(groups[0].controls, std::vector<int32_t>{qv_Control_FindControl("FRONTEND_UP")});
    EXPECT_EQ(groups[3].name, "BACK");
    EXPECT_EQ(Eval("return string.sub(properties.Credits, 1, 7)"), "Brannoc");
}

// The shipped personas as the front end's asset store reads them at the start: the eight of our
// persona file in id order (a new profile's persona, 7, held from the start), each named and described in the menus' text; once the board's art is
// mounted each picture name resolves, as the picture loader resolves it, to a portrait there of
// its own.
TEST_F(FrontEnd, TheShippedPersonasAreReadAtTheStartAndFindTheirPortraits)
{
    Start();
    const auto& personas = *manager->Assets()->List(1);
    ASSERT_EQ(personas.size(), 8u);
    const std::string art = std::string(BRANNOC_BINARY_DIR) + "/data_gfx";
    ASSERT_EQ(qv_FileSystem_MountFolder(art, "#TEXTURE", 0), 0);
    std::set<std::string> pictures;
    for (size_t n = 0; n < personas.size(); ++n) {
        const PlayerAsset& persona = *personas[n];
        SCOPED_TRACE(persona.imagePath);
        EXPECT_EQ(persona.id, int32_t(n));
        EXPECT_EQ(persona.locked, n != 0 && n != 7) << "the first persona is every profile's, the last a new profile's";
        EXPECT_TRUE(qv_TextTable_Contains(persona.name));
        EXPECT_TRUE(qv_TextTable_Contains(persona.desc));
        std::string file;
        ASSERT_TRUE(qv_FileSystem_ResolvePath(persona.imagePath, "#TEXTURE", qvExtensionList{"IMG", "TDX"}, file)) << "not in " << art;
        EXPECT_EQ(file.rfind(art, 0), 0u) << file;
        std::ifstream in(file, std::ios::binary);
        pictures.insert(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    }
    EXPECT_EQ(pictures.size(), personas.size()) << "each persona's portrait is its own";
    EXPECT_EQ(pictures.count(""), 0u);
    qv_FileSystem_UnmountFolder(art);
}

// A data root of our own: an empty section is dropped, an unknown control is -1 in its group;
// without a credits file the property is empty.
TEST_F(FrontEnd, ControlGroupingEdgeCases)
{
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("frontendgroups" + std::to_string(getpid()));
    fs::create_directories(root / "Menus" / "Configs");
    std::ofstream(root / "Menus" / "Configs" / "Controls_groupings.txt")
        << "[EMPTY]\n[PAIR]\nFRONTEND_LEFT\nNO_SUCH_CONTROL\n[LAST]\nFRONTEND_RIGHT\n";
    host.dataRoot = root.string();
    Start(true);
    const auto& groups = manager->ControlGroups();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].name, "PAIR");
    EXPECT_EQ(groups[0].controls, (std::vector<int32_t>{qv_Control_FindControl("FRONTEND_LEFT"), -1}));
    EXPECT_EQ(groups[1].name, "LAST");
    EXPECT_EQ(Eval("return properties.Credits"), "");
    manager.reset();
    fs::remove_all(root);
}

// The loader body never clears the loading flag itself: the wrapper does, and the loading state
// becomes 4 after the planes.
TEST_F(FrontEnd, TheRemainingPlanesLoaderEndsItsLoad)
{
    Start();
    manager->remainingPlanesPauseMs = 20;
    EXPECT_EQ(Eval("frontend:LoadRemaningPlanes() return frontend:IsLoadingThreadActive()"), "true");
    ASSERT_TRUE(host.Loading().Wait(2000));
    EXPECT_EQ(Eval("return frontend:IsLoadingThreadActive()"), "false");
    EXPECT_EQ(host.Loading().State().load(), 4);
    EXPECT_EQ(host.planesLoaded, 1);
    EXPECT_EQ(FrontEndLoadingThread::CurrentLoadingThread(), 0u);
    Frame();
    EXPECT_FALSE(host.Loading().Poll()); // the completion ran in the frame
}

// Down and Return on the main menu open the options; right on the music volume raises it a
// tenth through frontend:set_music_volume; Escape goes back.
TEST_F(FrontEnd, TheOptionsOpenFromTheMainMenuAndChangeTheMusicVolume)
{
    Start();
    manager->ShowMainMenu(1);
    Frames(2);
    Press(SDL_SCANCODE_DOWN); // past Single Player
    Press(SDL_SCANCODE_DOWN); // past Multiplayer
    Press(SDL_SCANCODE_DOWN);
    Press(SDL_SCANCODE_RETURN);
    EXPECT_EQ(Focus(), "menus.frontend.options");
    Press(SDL_SCANCODE_DOWN);
    Press(SDL_SCANCODE_DOWN); // the music volume
    Press(SDL_SCANCODE_RIGHT);
    EXPECT_EQ(Eval("return string.format('%.2f', properties.music_volume)"), "0.80");
    EXPECT_FLOAT_EQ(host.sound.musicSetting, 0.8f);
    Press(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(Focus(), "menus.frontend.main_menu");
}

// Without a storefront to host or search on, the multiplayer menu opens from the main menu (going
// on without a profile when asked), the host menu's Host stays there and says the connection failed, the find menu's Search says the
// same and lists nothing, and Back goes back each time.
TEST_F(FrontEnd, TheMultiplayerScreensSayWhenThereIsNoNetworkToPlayOn)
{
    Start();
    manager->ShowMainMenu(1);
    Frames(2);
    Press(SDL_SCANCODE_DOWN); // past Single Player
    Press(SDL_SCANCODE_DOWN);
    Press(SDL_SCANCODE_RETURN);
    ASSERT_EQ(Focus(), "menus.frontend.multiplayer_menu");
    Press(SDL_SCANCODE_RETURN); // Host a match
    // Without a profile a match's record would be lost: asked first, once a run.
    ASSERT_EQ(Eval("return ui:get_dialog_stack():get_focus_menu():get_name()"), "menus.dialog.dlg_profile_ui_profile_needed_to_keep");
    Press(SDL_SCANCODE_DOWN);
    Press(SDL_SCANCODE_RETURN); // Go on without saving
    ASSERT_EQ(Focus(), "menus.frontend.multiplayer_host_menu");
    const char* const hostStatus = "return types.items['menus.frontend.multiplayer_host_menu'][4].value()";
    EXPECT_EQ(Eval(hostStatus), "");
    Press(SDL_SCANCODE_DOWN);
    Press(SDL_SCANCODE_RETURN); // Host
    EXPECT_EQ(Focus(), "menus.frontend.multiplayer_host_menu");
    EXPECT_EQ(Eval(hostStatus), "Could not connect.");
    Press(SDL_SCANCODE_ESCAPE);
    ASSERT_EQ(Focus(), "menus.frontend.multiplayer_menu");
    Press(SDL_SCANCODE_DOWN);
    Press(SDL_SCANCODE_RETURN); // Find a match
    ASSERT_EQ(Focus(), "menus.frontend.multiplayer_custom_menu");
    Press(SDL_SCANCODE_DOWN);
    Press(SDL_SCANCODE_RETURN); // Search
    EXPECT_EQ(Eval("return types.items['menus.frontend.multiplayer_custom_menu'][6].value()"), "Could not connect.");
    EXPECT_EQ(Eval("return types.items['menus.frontend.multiplayer_custom_menu'][201].label()"), "");
    Press(SDL_SCANCODE_ESCAPE);
    Press(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(Focus(), "menus.frontend.main_menu");
}

// What the shell asks of the menus for the harness and the debug menu: the options the harness
// gives a run's player reach the menus' properties (the current slot's, none without slots or a
// current slot), and the menus' guide area is shown and hidden.
TEST_F(FrontEnd, TheCurrentSlotsOptionsArePushedAndTheGuideToggles)
{
    Start();
    EXPECT_TRUE(manager->ToggleMenuGuide());
    EXPECT_TRUE(Menus().GuideShown());
    EXPECT_TRUE(manager->ToggleMenuGuide());
    EXPECT_FALSE(Menus().GuideShown());
    EXPECT_FALSE(manager->PushUserOptions()) << "no player slots";
    CPlayerSlots slots;
    slots.InitPlayerSlots(ProfileConfig{});
    host.slots = &slots;
    Player* player = slots.GetPlayer(3);
    player->options = std::make_unique<UserOptions>(player);
    player->options->SetFloat(OptionsAt::MUSIC_VOLUME, 0.25f);
    EXPECT_FALSE(manager->PushUserOptions()) << "no current slot";
    slots.SetActiveSlot(3);
    EXPECT_TRUE(manager->PushUserOptions());
    EXPECT_EQ(Eval("return string.format('%.2f', properties.music_volume)"), "0.25");
    host.slots = nullptr;
}

// The main menu draws headless into the recording draw seam: the five button plates and the
// title and labels from our text table.
TEST_F(FrontEnd, TheMainMenuDrawsItsPlatesAndLabels)
{
    Start();
    manager->ShowMainMenu(1);
    Frames(2);
    draw.items.clear();
    manager->UpdateMenus(0.0f);
    std::vector<std::string> plates;
    std::vector<std::wstring> texts;
    for (const auto& item : draw.items) {
        if (item.kind == QV::RecordingMenuDraw::Kind::ImageQuad) plates.push_back(item.image);
        if (item.kind == QV::RecordingMenuDraw::Kind::Text || item.kind == QV::RecordingMenuDraw::Kind::TextRun)
            texts.push_back(item.text);
    }
    ASSERT_EQ(plates.size(), 7u);
    for (const std::wstring label : {L"Main Menu", L"Play", L"Single Player", L"Multiplayer", L"Options", L"Profile", L"Credits", L"Quit"})
        EXPECT_NE(std::find(texts.begin(), texts.end(), label), texts.end()) << std::string(label.begin(), label.end());
}

} // namespace
