// The "frontend" object's methods, a table of cases per group: the 111 names in order, the
// steering methods, the display and graphics methods (over SDL's mode list and a mode list of
// ours), key reassignment, the virtual keyboard, sound and voice-over, the lighting effects,
// the loading hints and the platform emulator.
#include "tests/game/frontend/FrontEndTestHost.h"

#include "game/frontend/FrontEndCallBack.h"
#include "game/frontend/LoadingHints.h"
#include "game/frontend/PlatformEmu.h"
#include "game/player/Awards.h"
#include "game/player/Player.h"
#include "game/player/PlayerSlots.h"
#include "game/player/UserOptions.h"

#include "engine/data/Wad.h"
#include "engine/maths/Random.h"
#include "engine/render/FakeModeList.h"
#include "engine/scene/MovieDecoder.h"
#include "engine/sound/SoundSystem.h"
#include "menu/system/LubeInput.h"
#include "menu/system/PropertyManager.h"
#include "platform/movie/MovieWriter.h"
#include "rules/cards/Deck.h"
#include "tests/engine/data/WadTestKit.h"

#include <cmath>
#include <filesystem>

using namespace frontendtest;

namespace {

// Adds to FrontEnd the process-wide values these tests change: the logo flag, two volumes, the
// mode list and the input method. SetUp does not call Start; a test calls it itself, after
// installing whatever the front end must find when it is built, such as a mode list or a starting
// screen size. Scripts then run through Eval, which gives the result as text, and a script error
// as text beginning "ERR:".
class FrontEndCallBacks : public FrontEnd {
protected:
    void SetUp() override
    {
        FrontEnd::SetUp();
        // PlayedLogo gives a reference to a flag that outlives the front end. SteeringTheFrontEnd
        // turns it on and expects "false" at its first question, so it has to be put back before
        // each test.
        CFrontEndCallBack::PlayedLogo() = false;
        qv_MusicVolume = 0.5f;
        qv_EffectsVolume = 1.0f;
        // A fatal failure here makes gtest skip the test body but still run TearDown. The lighting
        // test counts queued effects, so the backend must be running before a script asks for one.
        ASSERT_TRUE(host.lights.StartBackend());
    }
    void TearDown() override
    {
        // Two tests install a FakeModeList that is a local of their body. It no longer exists when
        // TearDown runs, so the pointer is dropped before the base class takes the front end down.
        qv_Display_SetModeList(nullptr);
        // The hint chooser test leaves the controller as the input method, and hint texts are
        // looked up by input method, so later tests need the keyboard and mouse back.
        qv_SetCurrentInputMethod(QV_INPUT_KEYBOARD_MOUSE);
        FrontEnd::TearDown();
    }
    CFrontEndCallBack& Callbacks() { return *manager->FrontEnd(); }
};

TEST_F(FrontEndCallBacks, TheMethodTableHoldsTheNamesInOrder)
{
    // Compared by position as well as by name: a method added, removed or moved in the table must
    // be changed at the same place here, together with the two uses of 111 and the end entry's
    // index below.
    static const char* const expected[] = {
        "quit",
        "show_ui",
        "hide_ui",
        "playMovie",
        "isMoviePlaying",
        "stopMovie",
        "reset_forced_controllers",
        "activateFrontendViewport",
        "deactivateFrontendViewport",
        "loadSFXViewer",
        "loadGraphicalTestScene",
        "GetGameAspectRatio",
        "GetFrameRate",
        "get_num_resolutions",
        "get_resolution",
        "get_recomended_graphics_settings",
        "get_refresh_rates_for_resolution",
        "get_aa_mode_name",
        "get_num_aa_modes",
        "apply_screen_resolution",
        "get_current_resolution",
        "get_current_refresh",
        "set_music_volume",
        "set_sfx_volume",
        "set_tutorial_voiceover_volume",
        "play_sfx_volume_indicator",
        "StopVoiceover",
        "PlayVoiceover",
        "IsPlayingVoiceover",
        "PlayMusic",
        "SwitchMusic",
        "ReachedStartScreen",
        "TestBrandWad",
        "FlipLoadingHint",
        "AcquireLoadingHint",
        "AcquireBannerMsg",
        "GetLocalisedQ75LogoScreenName",
        "GetLocalisedQ75CarouselLogo",
        "GetNonFadingAnimationName",
        "GetFadingAnimationName",
        "ToggleGuides",
        "EnableMusic",
        "EnableEndGameMusic",
        "PlayedLogoThisBoot",
        "LaunchBrowser",
        "LockPlayers",
        "UnlockPlayers",
        "AlienFX_PulseAllLights",
        "AlienFX_WaveAllLights",
        "AlienFX_ColourAllLights",
        "AlienFX_PopEffect",
        "AlienFX_PopAllEffects",
        "StartRemapProcess",
        "GetKeyAssignedToThisGroup",
        "ResetToDefaults",
        "isProcessingKeyReassignment",
        "SetProcessingKeyReassignment",
        "IsReassignmentError",
        "SetReassignmentError",
        "IsRebindingInProgress",
        "SetRebindingInProgress",
        "GetTextFromVirtualKeyboard",
        "CloseVirtualKeyboard",
        "HasVirtualKeyboardFinished",
        "GetCardDisplayName",
        "GetDeckDisplayName",
        "ShowVirtualKeyboard",
        "GetGlobalAchievementDisplayName",
        "GetGlobalAchievementDisplayDesc",
        "GetGlobalAchievementDisplayHowTo",
        "GetAchievementDisplayName",
        "GetAchievementDisplayDesc",
        "GetAchievementDisplayHowTo",
        "GetIsAchievementUnlocked",
        "GetNumAchievements",
        "GetNumAchievementsUnlocked",
        "GetDoesAchievementExistByIndex",
        "AssignInputMethods",
        "GetNumInputDevicesAttached",
        "GetDoWeHaveALovelyAdvertToSee",
        "SetDoWeHaveALovelyAdvertToSee",
        "GetDoWeHavePromoCardScreensToSee",
        "SetSeenAllCurrentPromoScreens",
        "IsMouseActive",
        "ResetLoadingScreenStartTime",
        "GetMarketStoolLocale",
        "GetInfographicLocale",
        "GetStarwardenCardsLocale",
        "NumUnavailablePromoCards",
        "LoadRemaningPlanes",
        "IsLoadingThreadActive",
        "IsDeckCardsUnlocked",
        "ContentPackTesting",
        "WeOnline",
        "AreWePaused",
        "GetNumPageResults",
        "AreWeInVsTransition",
        "PopulateAutomationScriptList",
        "GetAutomationScriptByIndex",
        "GetAutomationScriptCount",
        "StartAutomationScriptByIndex",
        "SetAppleKeyboardText",
        "isPlayerProfilerCreated",
        "GetBoosterGraphicLocale",
        "RateGame",
        "GetFacebookStatus",
        "SetFacebookStatus",
        "SetUserMusicAllowed",
        "ImageExists",
        "GetLocaleAsciiString",
        "OpenBrowserAtPage",
    };
    // Fatal, because the loop below indexes both arrays up to 110 and would read past the end of a
    // shorter method table.
    ASSERT_EQ(CFrontEndCallBack::MethodCount(), 111u);
    const LuaMethodEntry<CFrontEndCallBack>* methods = CFrontEndCallBack::LuaMethods();
    for (size_t i = 0; i < 111; ++i) EXPECT_STREQ(methods[i].name, expected[i]) << i;
    // The table holds one entry more than MethodCount says: index 111 has a null name and marks
    // the end.
    EXPECT_EQ(methods[111].name, nullptr);
    Start();
    // The last name in the table is the one asked for, so seeing a function here shows that
    // registration got as far as the final entry.
    EXPECT_EQ(Eval("return type(frontend.OpenBrowserAtPage)"), "function");
    // Every method answers: an unknown movie is no movie.
    EXPECT_EQ(Eval("return frontend:playMovie('intro')"), "false");
    // With arguments, the methods that take none end in the count error.
    EXPECT_NE(Eval("frontend:RateGame(1)").find("call parameter mismatch"), std::string::npos);
}

// The rows run in order in one script state, so each row's expected values are those left by all
// the rows before it. Moving or adding a row can change what later rows should expect.
TEST_F(FrontEndCallBacks, SteeringTheFrontEnd)
{
    Start();
    qvViewport* viewport = manager->Viewport();
    struct Case {
        const char* code;
        const char* result;
        // The viewport's state after the row. Row three leaves it at 0 and row four hides the
        // menus, yet the show in row five gives 1: showing after a hide turns the viewport on,
        // whatever it was before the hide.
        int viewportActive;
        bool hidden;
    } cases[] = {
        {"frontend:show_ui() return 0", "0", 0, false}, // without a hide: nothing changes
        {"frontend:activateFrontendViewport() return 0", "0", 1, false},
        {"frontend:deactivateFrontendViewport() return 0", "0", 0, false},
        {"frontend:hide_ui() frontend:hide_ui() return 0", "0", 0, true},
        {"frontend:show_ui() return 0", "0", 1, false}, // one show restores two hides
        {"return frontend:WeOnline()", "true", 1, false},
        {"return frontend:AreWePaused()", "false", 1, false},
        {"return frontend:AreWeInVsTransition()", "false", 1, false},
        {"return frontend:IsLoadingThreadActive()", "false", 1, false},
        {"return frontend:PlayedLogoThisBoot()", "false", 1, false},
        {"return frontend:PlayedLogoThisBoot(true)", "true", 1, false},
        {"return frontend:PlayedLogoThisBoot()", "true", 1, false},
        {"return frontend:ContentPackTesting(3)", "false", 1, false},
        {"return frontend:isPlayerProfilerCreated()", "0", 1, false},
        {"return frontend:GetAutomationScriptCount()", "0", 1, false},
        {"return frontend:GetAutomationScriptByIndex(1)", "nil", 1, false},
        {"frontend:OpenBrowserAtPage() frontend:RateGame() frontend:SetAppleKeyboardText('x') return 0", "0", 1, false},
    };
    for (const Case& c : cases) {
        // The script must run before the two checks below, which read the state it leaves. Methods
        // without a result are followed by "return 0", so "0" means the chunk reached its end
        // without an error.
        EXPECT_EQ(Eval(c.code), c.result) << c.code;
        EXPECT_EQ(viewport->active, c.viewportActive) << c.code;
        EXPECT_EQ(manager->MenusHidden(), c.hidden) << c.code;
    }
    EXPECT_EQ(Eval("frontend:quit() return 0"), "0");
    // Quitting only asks the host, which counts the request here; the script carries on
    // afterwards, which is why its "return 0" still arrives.
    EXPECT_EQ(host.quits, 1);
    EXPECT_EQ(Eval("frontend:ReachedStartScreen() return 0"), "0");
    EXPECT_TRUE(manager->StartScreenReached());
    // A missing argument ends the method before any effect.
    EXPECT_NE(Eval("frontend:ContentPackTesting()").find("parameter mismatch"), std::string::npos);
}

TEST_F(FrontEndCallBacks, LockingAndUnlockingPlayers)
{
    Start();
    EXPECT_EQ(Eval("frontend:UnlockPlayers() return 0"), "0"); // no argument: as with false
    // Players 1 to 3 are the ones locking touches: -1 when unlocked, -3 when locked. Player 0 is
    // left out of both loops and is checked on its own at the end.
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(qv_Control_GetController(n), -1) << n;
    EXPECT_EQ(Eval("frontend:LockPlayers() return 0"), "0");
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(qv_Control_GetController(n), -3) << n;
    EXPECT_EQ(Eval("frontend:UnlockPlayers(true) return 0"), "0");
    EXPECT_EQ(qv_Control_GetController(0), -1);
    // Each change reached the menus' controller list: local player 0 and the three others (-1).
    EXPECT_EQ(Menus().Input()->controllers, (std::vector<int>{-1, -1, -1, -1}));
}

TEST_F(FrontEndCallBacks, OnlyHttpAndHttpsAddressesOpenAndNeverThroughAShell)
{
    Start();
    struct Case {
        const char* url;
        bool opens;
    } cases[] = {
        {"http://example.com/brannoc", true},
        {"https://example.com/a?b=c&d=e", true},
        {"HTTPS://EXAMPLE.COM", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.com", false},
        {"http://", false},
        {"http:///etc/passwd", false},
        {"https://example.com/a b", false},
        {"https://example.com/$(reboot)\n", false},
        {"-https://example.com", false},
        {"", false},
    };
    for (const Case& c : cases) {
        // The host adds to this list at each start, so without the clearing a refused address
        // would be judged by the entry of an accepted one before it.
        host.spawned.clear();
        // The address goes in as a Lua global instead of being joined into the script text. A line
        // break or quote in it then reaches LaunchBrowser unchanged and cannot alter the chunk
        // itself.
        lua_State* L = Menus().ScriptContext().Thread();
        lua_pushstring(L, c.url);
        lua_setglobal(L, "probe_url");
        EXPECT_EQ(Eval("frontend:LaunchBrowser(probe_url) return 0"), "0") << c.url;
        if (c.opens) {
            // Exactly one start with two arguments, the address passed on as it was given: the
            // upper-case row must arrive still in upper case.
            EXPECT_EQ(host.spawned, (std::vector<std::vector<std::string>>{{"xdg-open", c.url}})) << c.url;
        } else {
            EXPECT_TRUE(host.spawned.empty()) << c.url;
        }
    }
}

TEST_F(FrontEndCallBacks, ResolutionsComeFromSdlsModeList)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError(); // the dummy driver's modes
    Start();
    // SDL may list the same size several times, for instance once per refresh rate. Keeping the
    // first of each, in SDL's order, gives the numbering that get_resolution is expected to
    // follow.
    std::vector<std::pair<int, int>> sizes;
    for (int i = 0; i < SDL_GetNumDisplayModes(0); ++i) {
        SDL_DisplayMode mode{};
        ASSERT_EQ(SDL_GetDisplayMode(0, i, &mode), 0);
        const std::pair<int, int> size{mode.w, mode.h};
        if (std::find(sizes.begin(), sizes.end(), size) == sizes.end()) sizes.push_back(size);
    }
    ASSERT_FALSE(sizes.empty());
    // The front end's count is of distinct sizes, not of modes: three modes of which two share a
    // size would count as 2.
    EXPECT_EQ(Eval("return frontend:get_num_resolutions()"), std::to_string(sizes.size()));
    for (size_t i = 0; i < sizes.size(); ++i)
        EXPECT_EQ(Eval("local w, h = frontend:get_resolution(" + std::to_string(i + 1) + ") return w .. 'x' .. h"),
                  std::to_string(sizes[i].first) + "x" + std::to_string(sizes[i].second));
    // Resolutions are numbered from 1. For 0, and for one past the last, the method returns no
    // values at all; select('#') is used because it tells that apart from a returned nil.
    EXPECT_EQ(Eval("return select('#', frontend:get_resolution(0))"), "0");
    EXPECT_EQ(Eval("return select('#', frontend:get_resolution(" + std::to_string(sizes.size() + 1) + "))"), "0");
    // Balances the SDL_InitSubSystem at the top; SDL counts these calls, so the video system stays
    // up for other users until each has quit.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST_F(FrontEndCallBacks, RefreshRatesAndAntiAliasingModesOfAModeListOfOurs)
{
    qvtest::FakeModeList list;
    // Two modes share 1280 x 720, so that size must answer with both rates, 60 and 75 in list
    // order, while the 60 of 1920 x 1080 must not be mixed in.
    list.modes = {{1280, 720, 60}, {1280, 720, 75}, {1920, 1080, 60}};
    qv_Display_SetModeList(&list);
    Start();
    // Each rate comes back as a separate return value, so the script packs them into a table to
    // join them. A size the list lacks gives no values, as the next check shows.
    EXPECT_EQ(Eval("return table.concat({frontend:get_refresh_rates_for_resolution(1280, 720)}, ' ')"), "60 75");
    EXPECT_EQ(Eval("return select('#', frontend:get_refresh_rates_for_resolution(640, 480))"), "0");
    EXPECT_EQ(Eval("return frontend:get_num_aa_modes()"), "1");
    EXPECT_EQ(Eval("return frontend:get_aa_mode_name(1)"), "QV_AA_MODE_NONE");
    EXPECT_EQ(Eval("return frontend:get_aa_mode_name(2)"), "nil");
    EXPECT_EQ(Eval("local w, h = frontend:get_current_resolution() return w .. 'x' .. h"), "1280x720");
    EXPECT_EQ(Eval("return frontend:get_current_refresh()"), "60");
    // 1280 / 720 is 1.77777..., which reads 1.7778 at four decimals.
    EXPECT_EQ(Eval("return string.format('%.4f', frontend:GetGameAspectRatio())"), "1.7778");
}

TEST_F(FrontEndCallBacks, RecommendedSettingsFollowTheDesktopAndTheGraphicsScore)
{
    qvtest::FakeModeList list;
    // One size each for 4:3, 16:10 and 16:9, the last two with two refresh rates, so that a row
    // can tell the choice of size from the choice of rate.
    list.modes = {{1024, 768, 60}, {1280, 800, 60}, {1280, 800, 75}, {1280, 720, 50}, {1280, 720, 60}};
    qv_Display_SetModeList(&list);
    Start();
    // The third number expected is a position, counted from 1, among the chosen size's rates and
    // not a rate in hertz. A 1920 x 1200 desktop at 75 leads to 1280 x 800, whose rates are 60 and
    // 75, hence 2. A desktop rate of 85 is in no mode, and the row still gets 2 out of 50 and 60.
    struct Case {
        int desktopWidth, desktopHeight, desktopRefresh;
        // The rows fix the edges of the score's steps. 5 gives shadows 3, while 3.5 and exactly 4
        // give 2, so 4 belongs to the lower step. Exactly 3 gives 1 and lowers the other two
        // settings as well. 0 counts as having no score and not as the lowest one.
        float score;
        const char* expected; // width height refresh shadows anti_aliasing level_of_detail
    } cases[] = {
        {1024, 768, 60, 5.0f, "1024 768 1 3 2 2"},
        {1920, 1200, 75, 4.0f, "1280 800 2 2 2 2"}, // exactly 4: shadows 2, the rest kept
        {1920, 1080, 60, 3.0f, "1280 720 2 1 1 1"}, // exactly 3: shadows 1 and both lowered
        {1920, 1080, 85, 0.0f, "1280 720 2 3 1 2"}, // no score: shadows 3, smoothing off; a refresh no mode has
        {2560, 1080, 60, 3.5f, "1024 768 1 2 2 2"}, // another aspect: 1024 x 768
    };
    for (const Case& c : cases) {
        // Set after Start, so the recommendation has to read the desktop mode and the score at
        // each call; values kept from the start would fail from the second differing row on.
        list.desktop = {c.desktopWidth, c.desktopHeight, c.desktopRefresh};
        qv_WinSATScores().scores[0] = c.score;
        // The four varying settings and the screen size make up the row's text. The windowed and
        // sound detail values are the same for all rows and are added once, in the comparison.
        EXPECT_EQ(Eval("local t = frontend:get_recomended_graphics_settings() return table.concat({t.screen_width, "
                       "t.screen_height, t.screen_refresh, t.shadows, t.anti_aliasing, t.level_of_detail}, ' ') .. "
                       "' ' .. tostring(t.windowed) .. ' ' .. tostring(t.sfx_detail)"),
                  std::string(c.expected) + " false true")
            << c.desktopWidth << "x" << c.desktopHeight << " score " << c.score;
    }
    // The scores are shared by the whole process; 0 is the "no score" value, so later tests are
    // not steered by the last row.
    qv_WinSATScores().scores[0] = 0.0f;
}

TEST_F(FrontEndCallBacks, ApplyingTheScreenResolutionResizesAndRelaysOut)
{
    // Set before Start so that the first layout is made for 1024 x 768. The anchor check below
    // then proves the starting width, and the last check that it has really changed.
    host.DisplaySettings().width = 1024;
    host.DisplaySettings().height = 768;
    Start();
    ASSERT_NE(Menus().Layout(0), nullptr);
    EXPECT_FLOAT_EQ(Menus().Layout(0)->anchors[2].tx, 1024.0f); // the top-right anchor
    // The scripts hand over their choice through the properties object; apply_screen_resolution
    // takes no arguments, so the properties must be set before the call.
    EXPECT_EQ(Eval("properties.screen_width = 1280 properties.screen_height = 720 properties.windowed = true "
                   "properties.anti_aliasing = 2 frontend:apply_screen_resolution() return 0"),
              "0");
    ASSERT_EQ(host.applied.size(), 1u);
    EXPECT_EQ(host.applied[0].width, 1280);
    EXPECT_EQ(host.applied[0].height, 720);
    EXPECT_TRUE(host.applied[0].windowed);
    // The script's anti_aliasing counts from 1 and the display setting from 0, so 2 arrives as 1.
    EXPECT_EQ(host.applied[0].antiAliasing, 1);
    EXPECT_TRUE(host.applied[0].widescreen);
    EXPECT_EQ(manager->Viewport()->width, 1280);
    // The camera's field of view is checked along with the viewport, as both have to fit the new
    // 1280 x 720 screen.
    EXPECT_NEAR(manager->CameraFieldOfView(), 35.0f, 1e-4);
    Frame(); // the next housekeeping lays the screen out again
    EXPECT_FLOAT_EQ(Menus().Layout(0)->anchors[2].tx, 1280.0f);
}

TEST_F(FrontEndCallBacks, TheFrameRateIsTenThousandOverTheSmoothedFrameTime)
{
    Start();
    // The smoothed frame time is a process-wide value that other code reads, so it is saved here
    // and put back at the end.
    const int32_t saved = qv_Time_FrameTime.load();
    struct Case {
        int32_t smoothed;
        const char* fps;
    } cases[] = {{200, "50.0"}, {167, "59.9"}, {10000, "1.0"}, {0, "1.0"}};
    for (const Case& c : cases) {
        // No frame is run between this store and the question, so the frame timing does not get
        // the chance to replace the value.
        qv_Time_FrameTime.store(c.smoothed);
        EXPECT_EQ(Eval("return string.format('%.1f', frontend:GetFrameRate())"), c.fps) << c.smoothed;
    }
    qv_Time_FrameTime.store(saved);
}

TEST_F(FrontEndCallBacks, AStartedRemapBindsTheNextKeyToTheGroup)
{
    Start();
    // Group 0 is tied to this control: after remapping group 0, the control's own combination text
    // is what has to change.
    const int up = qv_Control_FindControl("FRONTEND_UP");
    // A group number outside the range, here -1 and 4, starts nothing and raises no script error;
    // the flag simply stays false.
    EXPECT_EQ(Eval("frontend:StartRemapProcess(-1) return frontend:isProcessingKeyReassignment()"), "false");
    EXPECT_EQ(Eval("frontend:StartRemapProcess(4) return frontend:isProcessingKeyReassignment()"), "false");
    EXPECT_EQ(Eval("frontend:StartRemapProcess(0) return frontend:isProcessingKeyReassignment()"), "true");
    Frame(); // no key yet
    EXPECT_EQ(Eval("return frontend:isProcessingKeyReassignment()"), "true");
    // The key has to be down while the frame runs, since that is when the waiting remap looks for
    // one. It is let go straight after, so that W is not still held when the second remap starts.
    Key(SDL_SCANCODE_W, true);
    Frame();
    Key(SDL_SCANCODE_W, false);
    EXPECT_EQ(Eval("return frontend:isProcessingKeyReassignment()"), "false");
    EXPECT_EQ(Eval("return frontend:IsReassignmentError()"), "false");
    // The same binding is read in two ways, from the control system here and through the script
    // method below, so the two cannot drift apart unnoticed.
    EXPECT_EQ(qv_Control_CombinationText(up, 0, 0), "PC_W");
    EXPECT_EQ(Eval("return tostring(frontend:GetKeyAssignedToThisGroup(0))"), "PC_W");
    EXPECT_NE(Eval("return frontend:GetKeyAssignedToThisGroup(9)").find("no control group 9"), std::string::npos);
    // Escape leaves the binding as it was.
    Eval("frontend:StartRemapProcess(0)");
    // Escape ends the wait without being bound itself. The text is still PC_W afterwards, the key
    // bound above, and not the control's earlier default.
    Key(SDL_SCANCODE_ESCAPE, true);
    Frame();
    Key(SDL_SCANCODE_ESCAPE, false);
    EXPECT_EQ(qv_Control_CombinationText(up, 0, 0), "PC_W");
    // The flags are the scripts' to set as well.
    EXPECT_EQ(Eval("frontend:SetReassignmentError(true) frontend:SetRebindingInProgress(true) "
                   "return tostring(frontend:IsReassignmentError()) .. tostring(frontend:IsRebindingInProgress())"),
              "truetrue");
}

TEST_F(FrontEndCallBacks, TheVirtualKeyboardKeepsTheRequestsAndHasFinished)
{
    Start();
    // The screen and length columns hold what the manager keeps after the row, and the rows build
    // on each other. The first gives a screen only and gets length 256; the second sets both to 3
    // and 40; the last three must leave those as they are, the final one also ending in an error.
    struct Case {
        const char* code;
        int32_t screen, length;
        bool error;
    } cases[] = {
        {"frontend:ShowVirtualKeyboard(2)", 2, 256, false},
        {"frontend:ShowVirtualKeyboard(3, 40)", 3, 40, false},
        {"frontend:ShowVirtualKeyboard(-2, 12)", 3, 40, false}, // -2 keeps both
        {"frontend:ShowVirtualKeyboard()", 3, 40, false},
        {"frontend:ShowVirtualKeyboard(1, 2, 3)", 3, 40, true}, // the count error
    };
    for (const Case& c : cases) {
        const std::string result = Eval(std::string(c.code) + " return 0");
        // rfind with start position 0 can match only at the very beginning, so this asks whether
        // the result starts with "ERR:".
        EXPECT_EQ(result.rfind("ERR:", 0) == 0, c.error) << c.code << ": " << result;
        EXPECT_EQ(manager->virtualKeyboardScreen, c.screen) << c.code;
        EXPECT_EQ(manager->virtualKeyboardLength, c.length) << c.code;
    }
    // No keyboard to wait for: the scripts hear that it has finished.
    EXPECT_EQ(Eval("return frontend:HasVirtualKeyboardFinished()"), "true");
    EXPECT_EQ(Eval("frontend:CloseVirtualKeyboard() return select('#', frontend:GetTextFromVirtualKeyboard())"), "0");
}

TEST_F(FrontEndCallBacks, VolumesMusicAndVoiceOvers)
{
    Start();
    // The setting keeps the number the script gave, while the global one is held between 0 and 1:
    // 1.5 is stored as 1.5 but plays as 1.0, and -0.2 plays as 0.
    struct Case {
        const char* code;
        float setting, global;
    } cases[] = {
        {"frontend:set_music_volume(1.5)", 1.5f, 1.0f},
        {"frontend:set_music_volume(-0.2)", -0.2f, 0.0f},
        {"frontend:set_music_volume(0.25)", 0.25f, 0.25f},
    };
    for (const Case& c : cases) {
        Eval(c.code);
        EXPECT_FLOAT_EQ(host.sound.musicSetting, c.setting) << c.code;
        EXPECT_FLOAT_EQ(qv_MusicVolume, c.global) << c.code;
    }
    Eval("frontend:set_sfx_volume(1.5)");
    EXPECT_FLOAT_EQ(host.sound.effectsSetting, 1.5f);
    EXPECT_FLOAT_EQ(qv_EffectsVolume, 1.0f);
    Eval("frontend:set_tutorial_voiceover_volume(0.3)");
    EXPECT_FLOAT_EQ(host.sound.voiceSetting, 0.3f);
    // The volume calls above have left entries of their own; clearing makes the list below hold
    // just what the next script causes.
    host.sound.calls.clear();
    Eval("frontend:set_sfx_volume(0.4) frontend:play_sfx_volume_indicator() frontend:PlayMusic('menu_theme') "
         "frontend:PlayMusic('credits', false) frontend:SwitchMusic() frontend:PlayVoiceover('tutorial_01.ogg')");
    // The order matters as well as the entries. The sound effects volume is applied first;
    // PlayMusic loops unless its second argument is false; and a voice-over's file name gets the
    // folder of its language put in front.
    EXPECT_EQ(host.sound.calls, (std::vector<std::string>{"apply", "event 1", "music menu_theme loop", "music credits once",
                                                          "switch", "voice VOICEOVER/EN/tutorial_01.ogg"}));
    EXPECT_TRUE(host.sound.musicRequested);
    EXPECT_EQ(Eval("return frontend:IsPlayingVoiceover()"), "true");
    Eval("frontend:StopVoiceover()");
    EXPECT_EQ(Eval("return frontend:IsPlayingVoiceover()"), "false");
    Eval("frontend:EnableMusic(false) frontend:EnableEndGameMusic(true) frontend:SetUserMusicAllowed(false)");
    // The script says enable and the host stores disabled, so the sense turns round:
    // EnableMusic(false) sets the first flag and EnableEndGameMusic(true) clears the second.
    EXPECT_TRUE(host.sound.musicDisabled);
    EXPECT_FALSE(host.sound.endGameMusicDisabled);
}

TEST_F(FrontEndCallBacks, LightingEffectsByArgumentCount)
{
    Start();
    // The colour is given as red, green, blue, alpha, but is packed with alpha on top: 0x80 as the
    // fourth argument becomes the leading byte of 0x80112233.
    EXPECT_EQ(Eval("frontend:AlienFX_ColourAllLights(0x11, 0x22, 0x33, 0x80, 0) return 0"), "0");
    // The call only queues the effect. Nothing reaches the lights until StepOnce runs, so the
    // colour can be checked only after that step.
    ASSERT_EQ(host.lights.Queued(), 1u);
    host.lights.StepOnce();
    EXPECT_EQ(host.lights.CurrentColour(), 0x80112233u); // a << 24 | r << 16 | g << 8 | b
    ASSERT_FALSE(host.lightsSent->Colours().empty());
    EXPECT_EQ(host.lightsSent->Colours().back().colour, 0x80112233u);
    host.lights.PopAll();
    // The pulse has two forms, told apart by the number of arguments: 7 is one colour and three
    // numbers, 11 is two colours and three numbers. Counts that fit neither, 9 and 3 here, end in
    // an error and must queue nothing.
    struct Case {
        const char* code;
        size_t queued;
        bool error;
    } cases[] = {
        {"frontend:AlienFX_WaveAllLights(1, 2, 3, 255, 4, 5, 6, 255, 0.5, 3)", 1, false},
        {"frontend:AlienFX_PulseAllLights(1, 2, 3, 255, 0.2, 0.5, 2)", 1, false},               // from the current colour
        {"frontend:AlienFX_PulseAllLights(1, 2, 3, 255, 9, 8, 7, 255, 0.2, 0.5, 2)", 1, false}, // from one colour to another
        {"frontend:AlienFX_PulseAllLights(1, 2, 3, 255, 9, 8, 7, 255, 0.2)", 0, true},          // 9: seven taken, the count error
        {"frontend:AlienFX_PulseAllLights(1, 2, 3)", 0, true},
    };
    for (const Case& c : cases) {
        // Emptied before each row so that the count is that row's own effect and not a running
        // total.
        host.lights.PopAll();
        const std::string result = Eval(std::string(c.code) + " return 0");
        EXPECT_EQ(result.rfind("ERR:", 0) == 0, c.error) << c.code << ": " << result;
        EXPECT_EQ(host.lights.Queued(), c.queued) << c.code;
    }
    Eval("frontend:AlienFX_WaveAllLights(1, 2, 3, 255, 4, 5, 6, 255, 0.5, 3) "
         "frontend:AlienFX_WaveAllLights(1, 2, 3, 255, 4, 5, 6, 255, 0.5, 3) frontend:AlienFX_PopEffect()");
    // Two waves were queued and one was popped, so one is left; PopEffect takes off a single
    // effect where PopAllEffects below empties the queue.
    EXPECT_EQ(host.lights.Queued(), 1u);
    Eval("frontend:AlienFX_PopAllEffects()");
    EXPECT_EQ(host.lights.Queued(), 0u);
}

TEST_F(FrontEndCallBacks, TheLoadingScreenShowsAHintAndFlipsAfterFourteenAndAHalfSeconds)
{
    Start();
    qv_Rng_Seed(1234, qv_Random_Shared());
    // Drawing from a copy foretells the next shared draw without using it up. The copy has to be
    // taken after the seeding and before the script asks for its hint.
    qvRandomGenerator copy = qv_Random_Shared();
    // Whole-number scaling of the draw to 1 to 5: a draw of 20000 gives 100000 / 32768 = 3, so
    // hint 4. The multiplication comes first; dividing first would give 0 for draws below 32768.
    const int k = 1 + 5 * qv_Rng_Draw(copy) / 32768; // five shipped hints, every one drawn
    const std::wstring text = qv_TextTable_Find(L"LOADING_SCREEN_HINT_" + std::to_wstring(k));
    // The wide text is narrowed character by character, which is right for plain ASCII only; a
    // shipped hint with other letters would need a proper conversion here.
    EXPECT_EQ(Eval("return tostring(frontend:AcquireLoadingHint())"), std::string(text.begin(), text.end()));
    EXPECT_EQ(manager->Hints().Count(), 5);
    EXPECT_EQ(Eval("local h, chosen, image, a, b = frontend:AcquireBannerMsg() "
                   "return table.concat({tostring(h ~= nil), tostring(chosen), '[' .. image .. ']', a, b}, ' ')"),
              "true false [] 0 0");
    // The flip: false until more than 14.5 s have passed since the first ask.
    host.seconds = 100.0;
    // The first question starts the timer, at 100. At 114.5 exactly 14.5 s have passed, which is
    // not yet more than the limit; at 114.51 it is.
    EXPECT_EQ(Eval("return frontend:FlipLoadingHint()"), "false");
    host.seconds = 114.5;
    EXPECT_EQ(Eval("return frontend:FlipLoadingHint()"), "false");
    host.seconds = 114.51;
    EXPECT_EQ(Eval("return frontend:FlipLoadingHint()"), "true");
    EXPECT_EQ(Eval("return frontend:FlipLoadingHint()"), "false"); // the timer starts again
    Eval("frontend:ResetLoadingScreenStartTime()");
    // A start time of -1 means the timer is not running, so the next flip question would be a
    // first one again.
    EXPECT_EQ(manager->Hints().TimerStart(), -1.0);
}

// The chooser ends even when the counted hints exist only under another input method's suffix.
TEST_F(FrontEndCallBacks, TheHintChooserEndsWithoutAHintToShow)
{
    qvTextTable* table = qv_TextTable_Instance();
    double now = 0;
    {
        // Start is not called in this test, so the text table holds no hints yet and the chooser
        // has a count of 0 to draw from. It must answer with the fixed text.
        LoadingHints hints([&] { return now; });
        EXPECT_EQ(hints.Count(), 0);
        EXPECT_EQ(hints.Choose(), L"NO HINTS AVAILABLE");
    }
    qv_TextTable_AddText(table, L"LOADING_SCREEN_HINT_1_KEYBMOUSE", L"Click a card to play it.");
    qv_TextTable_AddText(table, L"LOADING_SCREEN_HINT_2_KEYBMOUSE", L"Right-click a card to look at it.");
    LoadingHints hints([&] { return now; });
    // Both added texts carry the keyboard and mouse suffix, the input method in force, so both are
    // counted by this newly built chooser.
    EXPECT_EQ(hints.Count(), 2);
    const std::wstring shown = hints.Choose();
    // The generator is not seeded here, so either text is a right answer.
    EXPECT_TRUE(shown == L"Click a card to play it." || shown == L"Right-click a card to look at it.");
    qv_SetCurrentInputMethod(QV_INPUT_CONTROLLER);
    // The chooser counted two hints under the other input method, but neither number has a
    // controller text. Drawing again until one fits would go on for ever; the search has to give
    // up.
    EXPECT_EQ(hints.Choose(), L"NO HINTS AVAILABLE");
    // One hint of the controller's: the scan finds it when the draws do not.
    qv_TextTable_AddText(table, L"LOADING_SCREEN_HINT_2_CONTROLLER", L"Press A to play a card.");
    // Only number 2 has a controller text now, and a draw may well land on 1. Finding it with
    // certainty takes the pass through all the numbers after the random tries.
    EXPECT_EQ(hints.Choose(), L"Press A to play a card.");
}

TEST_F(FrontEndCallBacks, ThePlatformEmulatorStoresNoDevice)
{
    Start();
    EXPECT_EQ(Eval("platform_emu:add_device('PC', 'Windows', 1280, 720, 1) platform_emu:remove_all() return 0"), "0");
    EXPECT_EQ(manager->PlatformEmu()->DeviceCount(), 0u);
    EXPECT_EQ(manager->PlatformEmu()->Count(), 0);
    EXPECT_NE(Eval("platform_emu:add_device('PC', 'Windows')").find("parameter mismatch"), std::string::npos);
    manager->PlatformEmu()->SelectItem(3); // no device: nothing selected
    EXPECT_EQ(manager->PlatformEmu()->SelectedDevice(), -1);
    EXPECT_EQ(manager->PlatformEmu()->MenuSystem(), manager->Menus());
}

TEST_F(FrontEndCallBacks, LocalisedArtFoldersAndTexts)
{
    Start();
    // The columns do not fall back alike. Spanish has its own art but the folder is SP instead of
    // ES in the third column, and the booster column stays at EN for Spanish and Brazilian
    // Portuguese. Each method therefore needs its own language table.
    struct Case {
        int32_t language;
        const char* expected; // market stool | infographic | starwarden | booster | logo
    } cases[] = {
        {1, "EN\\|infographics\\EN\\|BiosScreen\\sw_bio_cards\\EN\\|EN\\|LOGO_Q75"},
        {4, "ES\\|infographics\\ES\\|BiosScreen\\sw_bio_cards\\SP\\|EN\\|LOGO_Q75"},
        {6, "EN\\|infographics\\EN\\|BiosScreen\\sw_bio_cards\\EN\\|EN\\|LOGO_Q75"}, // Dutch: English art
        {8, "JA\\|infographics\\JA\\|BiosScreen\\sw_bio_cards\\JA\\|JA\\|LOGO_Q75_JP"},
        {10, "KO\\|infographics\\KO\\|BiosScreen\\sw_bio_cards\\KO\\|KO\\|LOGO_QELM_KR"},
        {12, "PT_BR\\|infographics\\PT_BR\\|BiosScreen\\sw_bio_cards\\PT_BR\\|EN\\|LOGO_Q75"},
    };
    for (const Case& c : cases) {
        // Changed while the front end is running, so the methods must ask the host for the
        // language at each call.
        host.language = c.language;
        EXPECT_EQ(Eval("return table.concat({frontend:GetMarketStoolLocale(), frontend:GetInfographicLocale(), "
                       "frontend:GetStarwardenCardsLocale(), frontend:GetBoosterGraphicLocale(), "
                       "frontend:GetLocalisedQ75LogoScreenName()}, '|')"),
                  c.expected)
            << c.language;
    }
    EXPECT_EQ(Eval("return tostring(frontend:GetGlobalAchievementDisplayName(7))"), "ACHIEVEMENT_NAME_7");
    EXPECT_EQ(Eval("return tostring(frontend:GetGlobalAchievementDisplayHowTo(12))"), "ACHIEVEMENT_HOWTO_12");
    EXPECT_EQ(Eval("return frontend:GetLocaleAsciiString('FE_QUIT')"), "Quit");
    EXPECT_EQ(Eval("return frontend:GetLocaleAsciiString('NO_SUCH_KEY')"), "nil");
    // Our shipped images are ".tdx" files under the menus' data.
    EXPECT_EQ(Eval("return frontend:ImageExists('Images\\\\button')"), "true");
    // The four backslashes become two in the Lua source and one in the path. The name is given
    // without its file ending.
    EXPECT_EQ(Eval("return frontend:ImageExists('Images\\\\no_such_image')"), "false");
}

// The default browser start runs the program itself with the address as one argument: no shell
// ever reads it.
TEST_F(FrontEndCallBacks, TheBrowserStartsWithoutAShell)
{
    // A plain host is used because the fixture's host only records what it is asked to start,
    // while this test needs the default that really starts a program.
    IFrontEndHost plain;
    // The process number in the name keeps test runs going on at the same time from seeing each
    // other's files.
    const std::string marker = ::testing::TempDir() + "frontend_spawn_" + std::to_string(getpid());
    std::remove(marker.c_str());
    // A shell would split the argument at the semicolon and create a file called by the marker
    // alone. Passed whole, it creates one file whose name includes ";reboot", and the checks below
    // look for both.
    EXPECT_EQ(plain.SpawnBrowser({"touch", marker + ";reboot"}), 0);
    // The started program runs beside the test, so its file may appear a little after the call
    // returns. The wait is at most 200 times 10 ms, two seconds.
    for (int i = 0; i < 200 && !std::ifstream(marker + ";reboot"); ++i) SDL_Delay(10);
    EXPECT_TRUE(std::ifstream(marker + ";reboot").good()); // the whole argument was one file name
    EXPECT_FALSE(std::ifstream(marker).good());
    std::remove((marker + ";reboot").c_str());
    // A program that does not exist and an empty argument list must both be reported to the caller
    // with a value other than 0.
    EXPECT_NE(plain.SpawnBrowser({"brannoc-no-such-program"}), 0);
    EXPECT_NE(plain.SpawnBrowser({}), 0);
}

} // namespace

// The profile's questions answer from the primary profile slot: the first slot, in slot order,
// holding profile position 0 (slot 2 here, after a slot 0 that holds none).
TEST_F(FrontEndCallBacks, TheProfilesQuestionsAnswerFromThePrimaryProfileSlot)
{
    Start();
    // All five answers in one text, asked again at each stage: without slots, then with a primary
    // slot that has no options. Both stages must give the same defaults.
    const char* questions = "return table.concat({tostring(frontend:GetDoWeHaveALovelyAdvertToSee()), "
                            "tostring(frontend:GetDoWeHavePromoCardScreensToSee()), tostring(frontend:GetFacebookStatus()), "
                            "frontend:NumUnavailablePromoCards(), tostring(frontend:IsDeckCardsUnlocked(5))}, '|')";
    // Without player slots nothing is to see, and a setter changes nothing.
    EXPECT_EQ(Eval("frontend:SetDoWeHaveALovelyAdvertToSee(true) frontend:SetFacebookStatus(true) "
                   "frontend:SetSeenAllCurrentPromoScreens(true)"),
              "nil");
    EXPECT_EQ(Eval(questions), "false|false|false|10|false");

    CPlayerSlots slots;
    slots.InitPlayerSlots(ProfileConfig{});
    host.slots = &slots;
    Player* primary = slots.GetPlayer(2);
    // Profile position 0 is what makes a slot the primary one, not its place among the slots.
    primary->userNumber = 0;
    EXPECT_EQ(Eval(questions), "false|false|false|10|false") << "a slot without an options record";
    primary->options = std::make_unique<UserOptions>(primary);
    // A reference into the record the slot owns. It shows directly what the script's setters have
    // stored, and holds as long as the slot's options are not replaced.
    UserOptions& options = *primary->options;

    EXPECT_EQ(Eval("frontend:SetDoWeHaveALovelyAdvertToSee(true) frontend:SetFacebookStatus(true)"), "nil");
    // The two setters store in different places, one in a byte of the record and one in an option
    // flag, so each is checked where it lands.
    EXPECT_EQ(options.Byte(1039), 1);
    EXPECT_TRUE(options.IsOptionFlag(38));
    EXPECT_EQ(Eval("return frontend:GetDoWeHaveALovelyAdvertToSee()"), "true");
    EXPECT_EQ(Eval("return frontend:GetFacebookStatus()"), "true");
    EXPECT_EQ(Eval("frontend:SetFacebookStatus(false) return frontend:GetFacebookStatus()"), "false");

    // Promo records 2 and 5: the last listed screen decides, so 2 unseen and 5 seen is nothing to see.
    host.promos = {2, 5};
    options.SetMask1024(5, true);
    EXPECT_EQ(Eval("return frontend:GetDoWeHavePromoCardScreensToSee()"), "false");
    // With neither 2 nor 5 marked as seen, the last listed one is unseen and there is something to
    // show.
    options.SetMask1024(5, false);
    EXPECT_EQ(Eval("return frontend:GetDoWeHavePromoCardScreensToSee()"), "true");
    EXPECT_EQ(Eval("frontend:SetSeenAllCurrentPromoScreens(true) return frontend:GetDoWeHavePromoCardScreensToSee()"),
              "false");
    EXPECT_TRUE(options.IsMask1024(2) && options.IsMask1024(5));
    EXPECT_FALSE(options.IsMask1024(3)) << "only the listed screens";

    // Unavailable promo cards: 10 less the 2 records less the earned cards 1 and 7 that have none.
    for (int32_t n : {1, 2, 7}) options.SetMask1026(n, true);
    EXPECT_EQ(Eval("return frontend:NumUnavailablePromoCards()"), "6");
    // Twelve records are more than the ten cards counted from, so the plain sum would be 10 - 12 =
    // -2.
    host.promos = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    EXPECT_EQ(Eval("return frontend:NumUnavailablePromoCards()"), "0") << "never wraps below 0";

    // A deck's cards count as unlocked while its three lists hold at most 10 cards together.
    DeckRecord small(primary);
    small.uid = 5;
    // 6 and 4 make exactly 10, which still counts as unlocked; with the main list at 7 the sum is
    // 11 and the answer turns.
    small.main.resize(6);
    small.sideboard.resize(4);
    options.ImportDeck(small);
    EXPECT_EQ(Eval("return frontend:IsDeckCardsUnlocked(5)"), "true");
    small.main.resize(7);
    // Importing again under the same uid replaces the stored record; the options do not follow
    // later changes to this local one.
    options.ImportDeck(small);
    EXPECT_EQ(Eval("return frontend:IsDeckCardsUnlocked(5)"), "false");
    EXPECT_EQ(Eval("return frontend:IsDeckCardsUnlocked(6)"), "false") << "no record";

    // Achievements without a storefront: the stored count, the primary player's entries.
    Awards::SetServices({nullptr, nullptr, nullptr, [primary] { return primary; }, nullptr, nullptr});
    // Each achievement takes three entries and the second of them marks it unlocked: number 4 uses
    // entry 13 and number 9 entry 28. Two are therefore unlocked, even though the stored total is
    // 0.
    primary->achievements[3 * 4 + 1] = 1;
    primary->achievements[3 * 9 + 1] = 1;
    EXPECT_EQ(Eval("return table.concat({frontend:GetNumAchievements(), frontend:GetNumAchievementsUnlocked(), "
                   "tostring(frontend:GetIsAchievementUnlocked(4)), tostring(frontend:GetIsAchievementUnlocked(5))}, '|')"),
              "0|2|true|false");
    Awards::SetServices({});
    // The slots are a local object, so the host must let go of them before they are destroyed at
    // the end of this body.
    host.slots = nullptr;
}

TEST_F(FrontEndCallBacks, AchievementRowsStoreResultsAndNames)
{
    Start();
    // Rows 31 to 38 need a content pack; 0 and 39 are no rows.
    struct Case {
        // The row is asked at both edges of each range: 1 and 30 exist whatever the packs, 31 and
        // 38 follow them, and 0 and 39 never exist.
        int32_t packs;
        const char* expected; // rows 0, 1, 30, 31, 38, 39
    } cases[] = {{0, "false|true|true|false|false|false"}, {1, "false|true|true|true|true|false"}};
    for (const Case& c : cases) {
        host.packs = c.packs;
        EXPECT_EQ(Eval("local t = {} for _, i in ipairs({0, 1, 30, 31, 38, 39}) do "
                       "t[#t + 1] = tostring(frontend:GetDoesAchievementExistByIndex(i)) end return table.concat(t, '|')"),
                  c.expected)
            << c.packs;
    }
    // Three results to a page, each end capped at the count.
    host.storeResults = 7;
    EXPECT_EQ(Eval("return tostring(frontend:GetNumPageResults(0))"), "7 shops found. Showing 1 to 3.");
    // Pages count from 0, so page 2 would run from 7 to 9 and its end is cut to the 7 results
    // there are.
    EXPECT_EQ(Eval("return tostring(frontend:GetNumPageResults(2))"), "7 shops found. Showing 7 to 7.");
    host.storeResults = 0;
    // Page 1 would run from 4 to 6; with no results both ends are cut to 0.
    EXPECT_EQ(Eval("return tostring(frontend:GetNumPageResults(1))"), "0 shops found. Showing 0 to 0.");
    // Without a duel there is no card to name; an unknown deck has no name.
    EXPECT_EQ(Eval("return tostring(frontend:GetCardDisplayName(3))"), "");
    // With one, the seat-0 player's deck names its cards by deck-entry number, markers cut.
    VOR::CDeckDefinition deck(L"Test Deck", false, 1, L"Ours");
    // The "@2" here and the "#" on the next card are the markers that must not show in the names.
    // Entry 5 is not in the deck and gives an empty text, not an error.
    deck.AddCardName(3, L"Ember Wisp@2");
    deck.AddCardName(4, L"Tidal Scout#");
    host.seatDeck = &deck;
    EXPECT_EQ(Eval("return tostring(frontend:GetCardDisplayName(3)) .. '|' .. tostring(frontend:GetCardDisplayName(4)) "
                   ".. '|' .. tostring(frontend:GetCardDisplayName(5))"),
              "Ember Wisp|Tidal Scout|");
    // The deck is a local object, and the host holds only its address.
    host.seatDeck = nullptr;
    EXPECT_EQ(Eval("return tostring(frontend:GetDeckDisplayName(123456))"), "");
    EXPECT_NE(Eval("return frontend:GetCardDisplayName()").find("ERR:"), std::string::npos);
    // Unknown achievements read "ERROR".
    EXPECT_EQ(Eval("return tostring(frontend:GetAchievementDisplayName(99))"), "ERROR");
}

TEST_F(FrontEndCallBacks, MoviesPlayThroughTheMovieLayer)
{
    struct Case {
        const char* name;
        bool subtitles;
        int32_t language;
        const char* expected;
    } paths[] = {
        {"INTRO_MOVIE", false, 2, "MOVIES\\INTRO_EN.bik"},
        {"INTRO_MOVIE", true, 2, "MOVIES\\SUBTITLES\\INTRO_EN_FR.xml"},
        {"TAVIKA_BIOS", true, 6, "MOVIES\\SUBTITLES\\TAVIKA_BIOS_EN_EN.xml"}, // an unlisted language
        {"CORVANE_LOGO_MOVIE", true, 8, "MOVIES\\SUBTITLES\\CORVANE_MOVIE_JP.xml"},
        {"NO_SUCH_MOVIE", false, 1, ""},
    };
    // The path is worked out without a running front end, so it is checked before Start. Language
    // 2 changes only the subtitle path: the film itself stays INTRO_EN. The CORVANE row shows that
    // the file name is looked up and not built from the movie's name.
    for (const Case& c : paths) EXPECT_EQ(FrontEndMoviePath(c.name, c.subtitles, c.language), c.expected) << c.name;

    Start();
    // Without a movie player the open fails: true, as the scripts expect of a failure.
    EXPECT_EQ(Eval("return frontend:playMovie('INTRO_MOVIE')"), "true");
    qv_MovieDecoder_CreateFactory();
    // (The intro ships; the biographies' clip does not.)
    EXPECT_EQ(Eval("return frontend:playMovie('TAVIKA_BIOS', true)"), "true") << "no such file";
    // False does not by itself mean that a movie plays: an unknown name gives it too, while true
    // is a failed open. That is why isMoviePlaying is asked next.
    EXPECT_EQ(Eval("return frontend:playMovie('NOT_A_MOVIE')"), "false");
    EXPECT_EQ(Eval("return frontend:isMoviePlaying()"), "false");

    // Our own clip under the movie's name.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("brannoc-fe-movie-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "MOVIES");
    qvMovieSpec spec;
    spec.width = 64, spec.height = 48, spec.seconds = 0.5, spec.tracks = 0;
    std::string error;
    ASSERT_TRUE(qv_Movie_Write((folder / "MOVIES" / "INTRO_EN.bik").string(), spec, error)) << error;
    // From here on the script's path MOVIES\\INTRO_EN.bik is found in our temporary folder, so the
    // same call that failed before now opens the clip.
    ASSERT_EQ(qv_FileSystem_MountFolder(folder.string(), "#DATA", 90), 0);
    EXPECT_EQ(Eval("return frontend:playMovie('INTRO_MOVIE')"), "false");
    EXPECT_TRUE(qv_Movie_Current() != nullptr);
    EXPECT_EQ(Eval("return frontend:isMoviePlaying()"), "true");
    EXPECT_EQ(Eval("frontend:stopMovie() return frontend:isMoviePlaying()"), "false");
    EXPECT_TRUE(qv_Movie_Current() == nullptr);
    // A movie that has ended is let go by the poll.
    EXPECT_EQ(Eval("return frontend:playMovie('INTRO_MOVIE')"), "false");
    // A plain pointer beside the one the movie layer holds. Once the poll below has let the movie
    // go it must not be used, so it is fetched again for the second part.
    auto* movie = dynamic_cast<QV::MovieDecoder::IMovie*>(qv_Movie_Current().get());
    ASSERT_NE(movie, nullptr);
    // The test moves the clock itself: 20 ms a step, so a clip of half a second ends after about
    // 25 steps. The limit of 200 only keeps a clip that never finishes from hanging the test.
    for (int i = 0; i < 200 && movie->State() != QV::MovieDecoder::MOVIE_FINISHED; ++i) {
        clock.ms += 20;
        qv_Time_FrameUpdate();
        movie->Update();
    }
    EXPECT_EQ(Eval("return frontend:isMoviePlaying()"), "false");
    EXPECT_TRUE(qv_Movie_Current() == nullptr);
    // So is one by the front end's update, unasked.
    EXPECT_EQ(Eval("return frontend:playMovie('INTRO_MOVIE')"), "false");
    movie = dynamic_cast<QV::MovieDecoder::IMovie*>(qv_Movie_Current().get());
    ASSERT_NE(movie, nullptr);
    // An update in the middle of the clip must leave it alone; only a finished movie may be let
    // go.
    manager->Update();
    EXPECT_TRUE(qv_Movie_Current() != nullptr) << "still playing";
    for (int i = 0; i < 200 && movie->State() != QV::MovieDecoder::MOVIE_FINISHED; ++i) {
        clock.ms += 20;
        qv_Time_FrameUpdate();
        movie->Update();
    }
    manager->Update();
    EXPECT_TRUE(qv_Movie_Current() == nullptr);
    // The order of the clean-up matters: the movie is stopped first, then its folder unmounted,
    // the factory destroyed and the files removed, so nothing is taken away while still in use.
    qv_Movie_Stop();
    qv_FileSystem_UnmountFolder(folder.string());
    qv_MovieDecoder_DestroyFactory();
    std::filesystem::remove_all(folder);
}

// The intro we ship (tools/moviepack/make_movies.sh) plays under the script's name: five seconds
// at 30 frames a second, in a container the movie layer probes whatever the name says.
TEST_F(FrontEndCallBacks, OurIntroPlaysItsFiveSecondsUnderTheScriptsName)
{
    const std::string data = std::string(BRANNOC_SOURCE_DIR) + "/data";
    std::ifstream file(data + "/MOVIES/INTRO_EN.bik", std::ios::binary);
    char magic[4] = {};
    ASSERT_TRUE(file.read(magic, 4)) << "no intro under data/MOVIES";
    // Ogg files begin with these four letters, so the clip is an Ogg file in spite of its ".bik"
    // ending.
    EXPECT_EQ(std::string(magic, 4), "OggS");

    Start();
    qv_MovieDecoder_CreateFactory();
    ASSERT_EQ(qv_FileSystem_MountFolder(data, "#DATA", 90), 0);
    EXPECT_EQ(Eval("return frontend:playMovie('INTRO_MOVIE')"), "false") << "it plays";
    auto* movie = dynamic_cast<QV::MovieDecoder::IMovie*>(qv_Movie_Current().get());
    ASSERT_NE(movie, nullptr);
    // Five seconds at 30 frames a second are 150 frames, numbered 0 to 149, which is why the last
    // frame below is 149.
    EXPECT_EQ(movie->Frames(), 150);
    EXPECT_EQ(movie->Rate(), 30.0);
    int steps = 0;
    for (; steps < 400 && movie->State() != QV::MovieDecoder::MOVIE_FINISHED; ++steps) {
        clock.ms += 33;
        qv_Time_FrameUpdate();
        movie->Update();
    }
    EXPECT_EQ(movie->Frame(), 149);
    // About five seconds of 33 ms frames (the last due frame, then the end).
    EXPECT_GE(steps, 145);
    EXPECT_LE(steps, 160);
    EXPECT_EQ(Eval("return frontend:isMoviePlaying()"), "false");
    // Asked without the language's sound track (the first track then) it plays as well.
    EXPECT_EQ(Eval("return frontend:playMovie('INTRO_MOVIE', true)"), "false");
    qv_Movie_Stop();
    qv_FileSystem_UnmountFolder(data);
    qv_MovieDecoder_DestroyFactory();
}

// The brand archive's stated header length is checked against the file before it is read; an
// image that fails the archive checks is not mounted; the brand texts load either way.
TEST_F(FrontEndCallBacks, TheBrandArchiveTestChecksItsLengthsFirst)
{
    Start();
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("brannoc-fe-brand-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    auto write = [&](const char* name, const std::vector<uint8_t>& bytes) {
        std::ofstream out(folder / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return (folder / name).string();
    };
    // The header names the archive BRAND_TEST, the name under which the checks below ask whether
    // it is mounted.
    const std::string header = "<WAD_HEADER><ENTRY SOURCE=\"BRAND_TEST\" ALIAS=\"#DATA\" ORDER=\"5\"/></WAD_HEADER>";
    auto image = [&](uint32_t statedLength) {
        // Twelve bytes come before the header text: the two opening bytes, the version, four zero
        // bytes and the stated header length, with the low byte first. The length is a parameter
        // so that it can disagree with the text that follows.
        std::vector<uint8_t> bytes = {0x34, 0x12, uint8_t(QV_WAD_VERSION & 0xff), uint8_t(QV_WAD_VERSION >> 8), 0, 0, 0, 0,
                                      uint8_t(statedLength), uint8_t(statedLength >> 8), uint8_t(statedLength >> 16),
                                      uint8_t(statedLength >> 24)};
        bytes.insert(bytes.end(), header.begin(), header.end());
        return bytes;
    };
    // The files fail at different points: nothing to read, only 4 of the first 12 bytes, a stated
    // length far beyond the file's end, and a right length on an image that fails the later
    // archive checks.
    struct Case {
        const char* file;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty.wad", {}},
        {"short.wad", {0x34, 0x12, 2, 2}},
        {"huge_header.wad", image(0xfffffff0u)},
        {"unsigned.wad", image(uint32_t(header.size()))},
    };
    for (const Case& c : cases) {
        const std::string path = write(c.file, c.bytes);
        // The method returns nothing whether or not it mounts the archive, so this shows only that
        // no error was raised; the mount check after it tells the result.
        EXPECT_EQ(Eval("frontend:TestBrandWad('" + path + "')"), "nil") << c.file;
        EXPECT_FALSE(qv_FileSystem_IsWadMounted("BRAND_TEST")) << c.file;
    }
    EXPECT_EQ(Eval("frontend:TestBrandWad('" + (folder / "missing.wad").string() + "')"), "nil");
    EXPECT_NE(Eval("frontend:TestBrandWad()").find("ERR:"), std::string::npos);

    // A signed archive naming itself mounts, and its brand texts load.
    {
        // The test key is in force for as long as this object lives, which is why the signed case
        // has a block of its own.
        WadTestKit::UseTestKey key;
        const std::string text = "<TextTable language=\"en\"><Text key=\"BRAND_TEST_KEY\">Brand of ours</Text></TextTable>";
        const std::string path = write("brand.wad", WadTestKit::Pack({{"Content\\text_permanent\\brand_text.xml", WadTestKit::Bytes(text)}},
                                                                     QV_WAD_VERSION, header));
        EXPECT_EQ(Eval("frontend:TestBrandWad('" + path + "')"), "nil");
        EXPECT_TRUE(qv_FileSystem_IsWadMounted("BRAND_TEST"));
        EXPECT_EQ(Eval("return frontend:GetLocaleAsciiString('BRAND_TEST_KEY')"), "Brand of ours");
        // Unmounted before the folder is removed below, and so that the name is free for later
        // tests.
        qv_FileSystem_UnmountWad("BRAND_TEST");
    }
    std::filesystem::remove_all(folder);
}

// The developers' graphical test scene is the game's to load: when it starts, the front end leaves
// the menus to it; when it cannot, the front end shows its main menu again.
TEST_F(FrontEndCallBacks, TheGraphicalTestSceneLoadsInTheGameOrTheMainMenuShowsAgain)
{
    Start();
    manager->ShowMainMenu(21);
    Frames(2);
    const std::vector<std::string> before = Shown();
    // Fatal, because the checks below tell the two results apart by the second screen: it stays
    // when the scene starts and is gone when it does not.
    ASSERT_EQ(before, (std::vector<std::string>{"menus.frontend.main_menu", "menus.frontend.single_player"}));
    host.testSceneStarts = true;
    // The script gets no value in either case, so success and failure can be told apart only by
    // the screens shown afterwards.
    EXPECT_EQ(Eval("return select('#', frontend:loadGraphicalTestScene())"), "0");
    EXPECT_EQ(host.testScenesAsked, 1);
    Frames(2);
    EXPECT_EQ(Shown(), before) << "the game shows its loading screen itself";
    host.testSceneStarts = false;
    EXPECT_EQ(Eval("return select('#', frontend:loadGraphicalTestScene())"), "0");
    EXPECT_EQ(host.testScenesAsked, 2);
    Frames(2);
    EXPECT_EQ(Shown(), std::vector<std::string>{"menus.frontend.main_menu"});
}
