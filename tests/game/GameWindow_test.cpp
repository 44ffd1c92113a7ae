// The windowed game in this process on a virtual X display: its start-up (config.cfg, the
// display, the front-end viewport and camera, the content on the front-end loading thread), its
// frames, a display mode change, the loading thread's wrapper and a shut-down whose loader hangs.
#include "engine/data/DataLayer.h"
#include "engine/dynamics/Startup.h"
#include "engine/input/Window.h"
#include "engine/render/DeviceResources.h"
#include "engine/render/Display.h"
#include "engine/render/GLTestWindow.h"
#include "engine/render/PostProcess.h"
#include "engine/render/Viewport.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Frame.h"
#include "engine/scene/Lump.h"
#include "engine/script/Lua.h"
#include "engine/sound/SoundSystem.h"
#include "engine/system/Engine.h"
#include "engine/system/Thread.h"
#include "engine/system/Utf.h"
#include "game/content/ContentManager.h"
#include "game/decks/DeckManager.h"
#include "game/frontend/FrontEndManager.h"
#include "game/frontend/GameCallBack.h"
#include "game/gfx/board/BoardMarkers.h"
#include "game/gfx/board/CombatPresenter.h"
#include "game/gfx/hud/HintManager.h"
#include "game/gfx/settings/GfxSettings.h"
#include "game/player/Player.h"
#include "game/player/PlayerSlots.h"
#include "game/player/UserOptions.h"
#include "game/shell/FrontEndFrame.h"
#include "game/shell/Game.h"
#include "game/shell/GameCamera.h"
#include "game/shell/GameFlow.h"
#include "game/shell/GameFrame.h"
#include "game/shell/Viewports.h"
#include "game/tutorial/MessageBoxTutorialPresentation.h"
#include "game/tutorial/TutorialHooks.h"
#include "game/tutorial/TutorialManager.h"
#include "menu/draw/LubeImageRegistry.h"
#include "menu/system/Lube.h"
#include "menu/system/LubeMenu.h"
#include "rules/duel/Duel.h"
#include "rules/duel/DuelServices.h"
#include "rules/duel/Player.h"
#include "rules/duel/ScriptSystem.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class GameWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        setenv("ALSOFT_DRIVERS", "null", 1);
        qv_Data_RegisterEngineHooks();
        qv_Dyn_RegisterEngineHooks();
        qv_Frame_RegisterEngineHooks();
        qv_SoundSystem_Register();
        VOR::CScriptSystem::InstallScriptHooks();
        // The engine starts once a process.
        qvStartupSettings settings;
        settings.requiredPixelShaderLevel = 1;
        s_started = qv_Startup(settings) == 0;
    }
    static void TearDownTestSuite() { qv_Shutdown(); }
    void SetUp() override
    {
        ASSERT_TRUE(qvtest::VirtualDisplay::Get().ok()) << "no X display and Xvfb could not be started";
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        folder = fs::temp_directory_path() / ("brannoc_window_" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        ASSERT_TRUE(s_started);
        CGame::SetFrontEndFactory(CreateFrontEndManager);
        options.windowed = true;
        options.mode = GameOptions::WINDOWED;
        options.configFolder = folder.string();
        options.dataRoot = std::string(BRANNOC_SOURCE_DIR) + "/data";
    }
    void TearDown() override { fs::remove_all(folder); }
    // Frames until the content is made (at most 60 s).
    static bool RunUntilReady(CGame& game)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!game.IsContentReady() && std::chrono::steady_clock::now() < end) {
            if (!game.GetFrame()->Run(1.0f / 60.0f)) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return game.IsContentReady();
    }

    // A small window, not full-screen, with the board's art built beside the program.
    void UseSmallWindowWithBoardArt()
    {
        std::ofstream(folder / "config.cfg") << "[width] 640\n[height] 360\n[fullscreen] 0\n";
        options.artRoot = std::string(BRANNOC_BINARY_DIR) + "/data_gfx";
    }
    // One frame of the windowed game, focused.
    static bool FocusedFrame(CGame& game)
    {
        qv_WindowState().appActive = qv_WindowState().hasFocus = true;
        return game.GetFrame()->Run(1.0f / 30.0f);
    }
    // Focused frames until done holds, at most the seconds given (the loading thread, the
    // computer's search and the fights run at the machine's pace, not the frames'): whether it
    // holds, a failure added when a frame ends the game.
    template <class Done>
    static bool FramesUntil(CGame& game, double seconds, Done done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            if (!FocusedFrame(game)) {
                ADD_FAILURE() << "a frame ended the game";
                return false;
            }
        }
        return true;
    }

    static inline bool s_started = false;
    fs::path folder;
    GameOptions options;
};

} // namespace

TEST_F(GameWindow, StartsWithTheFrontEndViewportAndAppliesADisplayMode)
{
    {
        std::ofstream out(folder / "config.cfg");
        out << "[width] 640\n[height] 360\n[fullscreen] 0\n[extra_key] 7\n";
    }
    CGame game(options);
    std::string error;
    ASSERT_TRUE(game.Initialise(error)) << error;
    EXPECT_FALSE(game.IsHeadless());
    EXPECT_EQ(game.BuildDescription().find("(unknown)"), std::string::npos) << game.BuildDescription();
    EXPECT_EQ(qv_Display_Width(), 640);
    EXPECT_EQ(qv_Display_Height(), 360);
    int w = 0, h = 0;
    SDL_GetWindowSize(qv_WindowState().window, &w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 360);
    // The front end's viewport: id 1010, cleared black, far clip from "vid_far_clip".
    qvViewport* viewport = game.GetViewports().Find(1010);
    ASSERT_NE(viewport, nullptr);
    EXPECT_EQ(viewport->clearColour, 0xFF000000u);
    EXPECT_FLOAT_EQ(viewport->nearPlane, 0.5f);
    EXPECT_FLOAT_EQ(viewport->farPlane, 10000.0f);
    EXPECT_EQ(viewport->width, 640);
    ASSERT_NE(viewport->camera, nullptr);
    // 640 x 360 is 16:9: the front-end camera's 0 is 35 degrees.
    EXPECT_NEAR(static_cast<const QV::Camera*>(viewport->camera->object)->fov, 35.0f, 0.01f);
    ASSERT_TRUE(RunUntilReady(game));
    EXPECT_FALSE(game.IsLoading());
    EXPECT_NE(game.GetDeckManager(), nullptr);
    // The deck editor's card view: hidden until a deck is loaded, its own camera at 16:9.
    DeckCardView* cards = game.GetDeckCardView();
    ASSERT_NE(cards, nullptr);
    ASSERT_NE(cards->Viewport(), nullptr);
    EXPECT_EQ(cards->Viewport()->active, 0);
    EXPECT_EQ(cards->Viewport()->width, 640);
    EXPECT_NEAR(cards->FieldOfView(), 90.0f, 0.01f);

    // The fade moves a step each frame and the display covers the screen at its level.
    game.FadeTo(1.0f, 0.5f);
    for (int n = 0; n < 15; ++n) {
        qv_WindowState().appActive = qv_WindowState().hasFocus = true;
        ASSERT_TRUE(game.GetFrame()->Run(1.0f / 60.0f));
    }
    EXPECT_NEAR(game.FadeLevel(), 0.5f, 1e-4f);
    EXPECT_EQ(qv_Display_Fade().state, 4);
    EXPECT_NEAR(qv_Display_Fade().level, 0.5f, 1e-4f);
    game.FadeTo(std::nanf(""), 0.0f); // not a level: none, at once
    EXPECT_EQ(game.FadeLevel(), 0.0f);
    EXPECT_EQ(qv_Display_Fade().state, 0);

    // A new mode: the device, the viewports, the camera's field of view and config.cfg follow.
    DisplaySettings mode = game.GetDisplaySettings();
    mode.width = 480;
    mode.height = 360;
    ASSERT_TRUE(game.ApplyDisplayMode(mode, error)) << error;
    EXPECT_EQ(qv_Display_Width(), 480);
    EXPECT_EQ(viewport->width, 480);
    EXPECT_EQ(viewport->height, 360);
    EXPECT_FALSE(game.GetDisplaySettings().widescreen);
    const auto* camera = static_cast<const QV::Camera*>(viewport->camera->object);
    ASSERT_NE(camera, nullptr);
    EXPECT_NEAR(camera->fov, 27.71f, 0.01f); // 35 degrees at 16:9 becomes this at 4:3
    EXPECT_EQ(cards->Viewport()->width, 480);
    EXPECT_NEAR(cards->FieldOfView(), 73.74f, 0.01f); // the card view's too
    const std::string config = ReadAll(folder / "config.cfg");
    EXPECT_NE(config.find("[width] 480\n"), std::string::npos) << config;
    EXPECT_NE(config.find("[extra_key] 7\n"), std::string::npos) << config;
    for (int n = 0; n < 3; ++n) EXPECT_TRUE(game.GetFrame()->Run(1.0f / 60.0f));

    // In the background each frame sleeps 30 ms; back in front it runs at once again.
    auto focus = [](uint8_t event) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = event;
        e.window.windowID = SDL_GetWindowID(qv_WindowState().window);
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    };
    auto timedFrame = [&game] {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(game.GetFrame()->Run(1.0f / 60.0f));
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    // Other windows on a shared display may move the real focus meanwhile: each state is asked
    // for until it holds (a few frames at most).
    auto until = [&](uint8_t event, bool focused) {
        for (int n = 0; n < 10 && qv_WindowState().hasFocus != focused; ++n) {
            focus(event);
            timedFrame(); // its present pumps the event
        }
        return qv_WindowState().hasFocus == focused;
    };
    ASSERT_TRUE(until(SDL_WINDOWEVENT_FOCUS_LOST, false));
    EXPECT_GE(timedFrame(), 0.029);
    EXPECT_TRUE(until(SDL_WINDOWEVENT_FOCUS_GAINED, true));

    // The window is closed: the frame ends with the exit request and the code 0.
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    bool ended = false;
    for (int n = 0; n < 5 && !ended; ++n) ended = !game.GetFrame()->Run(1.0f / 60.0f);
    EXPECT_TRUE(ended);
    EXPECT_EQ(game.ExitCode(), 0);
    EXPECT_TRUE(game.Shutdown());
}

TEST_F(GameWindow, TheLoadingThreadIsOneAtATimeItsWrapperEndsItAndAHungLoaderHoldsTheShutDown)
{
    CGame game(options);
    std::atomic<bool> release{false}, onThread{false};
    int completions = 0;
    ASSERT_TRUE(game.StartLoadingThread(
        [&] {
            onThread = CGame::OnLoadingThread();
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        },
        [&] { ++completions; }, 7));
    EXPECT_TRUE(game.IsLoading());
    EXPECT_EQ(game.LoadingState(), 7);
    EXPECT_FALSE(CGame::OnLoadingThread());
    EXPECT_FALSE(game.StartLoadingThread([] {}, nullptr, 8));
    EXPECT_FALSE(game.RunLoaderCompletion()); // not before the loader has ended

    // The shut-down waits 3 s for it, then says the game must not be freed.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(game.Shutdown());
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(waited, 2.9);
    EXPECT_LT(waited, 6.0);

    release = true;
    for (int n = 0; n < 500 && game.IsLoading(); ++n) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(game.IsLoading());
    EXPECT_TRUE(onThread);
    EXPECT_TRUE(game.RunLoaderCompletion());
    EXPECT_FALSE(game.RunLoaderCompletion());
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(game.LoadingState(), 0);

    // A body that returns at once still ends the loading.
    ASSERT_TRUE(game.StartLoadingThread([] {}, nullptr, 2));
    for (int n = 0; n < 500 && game.IsLoading(); ++n) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(game.IsLoading());
    EXPECT_TRUE(game.Shutdown());
}

// The front end loads on the shell's one loading thread: nothing of its own starts while the
// content loads, and its loader is the shell's (the game sees it run and keeps its state).
TEST_F(GameWindow, TheFrontEndLoadsOnTheShellsOneLoadingThread)
{
    CGame game(options);
    std::string error;
    ASSERT_TRUE(game.Initialise(error)) << error;
    FrontEndManager* frontEnd = FrontEndManager::Instance();
    ASSERT_NE(frontEnd, nullptr);
    ASSERT_TRUE(game.IsLoading()); // the content
    EXPECT_FALSE(frontEnd->LoadRemainingPlanes());
    // Past the start screen, the main menu still waits for the content it lists.
    frontEnd->SetStartScreenReached(true);
    auto focus = [&] {
        const char* name = frontEnd->Menus()->GetFocusMenuName();
        return std::string(name ? name : "");
    };
    // The flow runs in the focused window's frame (other tests' windows may hold the focus).
    auto focusedFrame = [&] {
        qv_WindowState().appActive = qv_WindowState().hasFocus = true;
        return game.GetFrame()->Run(1.0f / 60.0f);
    };
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!game.IsContentReady() && std::chrono::steady_clock::now() < end) {
        ASSERT_TRUE(focusedFrame());
        if (!game.IsContentReady()) {
            ASSERT_NE(focus(), "menus.frontend.main_menu");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(RunUntilReady(game));
    FramesUntil(game, 10, [&] { return focus() == "menus.frontend.main_menu"; });
    EXPECT_EQ(focus(), "menus.frontend.main_menu");
    // The main menu came with the deck list built from the content.
    ASSERT_NE(game.GetDeckManager(), nullptr);
    EXPECT_FALSE(game.GetDeckManager()->CurrentDeckList().empty());

    frontEnd->remainingPlanesPauseMs = 300;
    ASSERT_TRUE(frontEnd->LoadRemainingPlanes());
    EXPECT_TRUE(game.IsLoading());
    EXPECT_EQ(game.LoadingState(), 3);
    EXPECT_FALSE(game.StartLoadingThread([] {}, nullptr, 9));
    ASSERT_TRUE(game.WaitForLoader(3000));
    EXPECT_EQ(game.LoadingState(), 4);
    // Its shut-down waits for nothing more.
    for (int n = 0; n < 3; ++n) EXPECT_TRUE(game.GetFrame()->Run(1.0f / 60.0f));
    EXPECT_TRUE(game.Shutdown());
}

namespace {

// A statement run in the menus' script state; its result as text ("ERR:..." when it fails).
std::string MenuEval(const std::string& code)
{
    FrontEndManager* frontEnd = FrontEndManager::Instance();
    if (!frontEnd || !frontEnd->Menus()) return "ERR:no menus";
    lua_State* L = frontEnd->Menus()->ScriptContext().Thread();
    lua_settop(L, 0);
    int status = luaL_loadbuffer(L, code.data(), code.size(), "=probe");
    QV::CLubeMenu::DispatchScope dispatch;
    if (status == 0) status = qv_Lua_PCall(L, 0, 1, 0);
    std::string out;
    if (status != 0) {
        out = std::string("ERR:") + (lua_isstring(L, -1) ? lua_tostring(L, -1) : "?");
    } else {
        lua_getglobal(L, "tostring");
        lua_insert(L, 1);
        lua_call(L, 1, 1);
        out = lua_isstring(L, -1) ? lua_tostring(L, -1) : "?";
    }
    lua_settop(L, 0);
    return out;
}

void WritePack(const fs::path& root, const std::string& name, int uid)
{
    fs::create_directories(root / name);
    std::ofstream(root / name / "Header.xml") << "<CONTENTPACK UID=\"" << uid << "\"><LOCALISEDNAME><ENGLISH STRING=\"" << name
                                              << "\"/></LOCALISEDNAME><CONTENTFLAGS><DECK_CONTENT/></CONTENTFLAGS></CONTENTPACK>";
}

} // namespace

// The frame's pointer step hides the system pointer while the menus draw their own and shows it
// again after; the start-up scans the packs beside the data once (no change pending), the menus
// see them as "contentmanager", and a scan asked for starts only with nothing loading, runs on
// its own thread and is taken over by a later frame.
TEST_F(GameWindow, ThePointerStepAndTheContentPackScans)
{
    // A copy of our data (small) with a pack folder beside it.
    const fs::path data = folder / "data";
    fs::copy(options.dataRoot, data, fs::copy_options::recursive);
    WritePack(data, "Data_DLC_First", 7);
    options.dataRoot = data.string();

    CGame game(options);
    std::string error;
    ASSERT_TRUE(game.Initialise(error)) << error;
    ContentManager* packs = game.GetContentManager();
    ASSERT_NE(packs, nullptr);
    EXPECT_EQ(ContentManager::Instance(), packs);
    ASSERT_NE(packs->FindPack(7), nullptr);
    EXPECT_EQ(packs->FindPack(7)->state, 1);
    EXPECT_EQ(packs->PendingFlags(), (std::array<uint32_t, 2>{0u, 0u}));
    FrontEndManager* frontEnd = FrontEndManager::Instance();
    ASSERT_NE(frontEnd, nullptr);
    auto focusedFrame = [&] {
        qv_WindowState().appActive = qv_WindowState().hasFocus = true;
        return game.GetFrame()->Run(1.0f / 60.0f);
    };
    ASSERT_TRUE(RunUntilReady(game));
    frontEnd->SetStartScreenReached(true);
    FramesUntil(game, 10, [frontEnd] {
        const char* name = frontEnd->Menus()->GetFocusMenuName();
        return name && std::string(name) == "menus.frontend.main_menu";
    });
    ASSERT_STREQ(frontEnd->Menus()->GetFocusMenuName(), "menus.frontend.main_menu");
    EXPECT_EQ(MenuEval("local list = contentmanager.contentpacks return getmetatable(list).__len(list) .. ' ' .. list[7].id"), "1 7");

    // The pointer.
    EXPECT_TRUE(game.SystemCursorShown());
    EXPECT_TRUE(qv_Window_CursorShown());
    ASSERT_EQ(MenuEval("ui:create_pointer('types.label', {w = 2, h = 2}) return 0"), "0");
    ASSERT_TRUE(focusedFrame());
    EXPECT_FALSE(game.SystemCursorShown());
    EXPECT_FALSE(qv_Window_CursorShown());
    ASSERT_EQ(MenuEval("ui:hide_pointer() return 0"), "0");
    ASSERT_TRUE(focusedFrame());
    EXPECT_TRUE(game.SystemCursorShown());
    EXPECT_TRUE(qv_Window_CursorShown());

    // A scan waits while a loader runs.
    WritePack(data, "Data_DLC_Second", 8);
    std::atomic<bool> release{false};
    ASSERT_TRUE(game.StartLoadingThread([&release] {
        while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    },
                                        nullptr, 9));
    game.RequestContentScan();
    for (int n = 0; n < 3; ++n) ASSERT_TRUE(focusedFrame());
    EXPECT_FALSE(packs->IsBusy());
    EXPECT_EQ(packs->FindPack(8), nullptr);
    release = true;
    ASSERT_TRUE(game.WaitForLoader(3000));
    // Then it starts, and a later frame takes it over: the new pack is listed and mounted, the
    // deck list is made again, and nothing is left pending or enumerating.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool enumerating = false;
    while (!packs->FindPack(8) && std::chrono::steady_clock::now() < end) {
        ASSERT_TRUE(focusedFrame());
        enumerating = enumerating || frontEnd->MenuFlag("currently_enumerating");
    }
    ASSERT_NE(packs->FindPack(8), nullptr);
    EXPECT_TRUE(enumerating);
    EXPECT_FALSE(frontEnd->MenuFlag("currently_enumerating"));
    EXPECT_EQ(packs->PendingFlags(), (std::array<uint32_t, 2>{0u, 0u}));
    EXPECT_EQ(MenuEval("local list = contentmanager.contentpacks return getmetatable(list).__len(list)"), "2");
    EXPECT_FALSE(game.GetDeckManager()->CurrentDeckList().empty());
    EXPECT_TRUE(game.Shutdown());
    EXPECT_EQ(ContentManager::Instance(), nullptr);
}

// A lesson's duel in the window is drawn as the menus' duels are: the table loads with it, seen
// through the lesson's human seat, the glow mode on while it stands, its boxes' hot spots pruned
// every frame, its library requests pulsing and hiding the table's piles; leaving the duel takes
// the table and the glow mode with it.
TEST_F(GameWindow, ALessonsDuelIsDrawnOnTheTable)
{
    UseSmallWindowWithBoardArt();
    CGame game(options);
    std::string error;
    ASSERT_TRUE(game.Initialise(error)) << error;
    ASSERT_TRUE(RunUntilReady(game));
    ASSERT_TRUE(game.StartTutorialDuel(1, 7u)) << game.TutorialLoadError();
    auto frame = [&game] { return FocusedFrame(game); };
    ASSERT_TRUE(FramesUntil(game, 120, [&game] { return game.IsDuelViewLoaded(); }))
        << "the lesson's table never loaded: " << game.TutorialLoadError();
    ASSERT_NE(game.GetDuel(), nullptr);
    int32_t human = -1;
    for (const VOR::CPlayer* player : game.GetDuel()->GetPlayers())
        if (player->IsLocalHuman()) human = player->GetGlobalIndex();
    ASSERT_GE(human, 0);
    EXPECT_EQ(game.DuelViewSeat(), human);
    // The table's boxes hear the lesson from the game: 1 while it forces its hint, else 2.
    ASSERT_NE(game.DrawnDuelHints(), nullptr);
    tutorial::TutorialManager* lessonManager = game.GetTutorial();
    ASSERT_NE(lessonManager, nullptr);
    const bool forcing = lessonManager->forcingHint;
    for (const bool force : {true, false}) {
        lessonManager->forcingHint = force;
        EXPECT_EQ(game.DrawnDuelHints()->TutorialState(), force ? 1 : 2) << force;
    }
    lessonManager->forcingHint = forcing;
    EXPECT_TRUE(qv_Render_IsGlowOn());
    qvViewport* viewport = game.GetViewports().Find(1000);
    ASSERT_NE(viewport, nullptr);
    EXPECT_NE(viewport->scene, nullptr);
    // The hot spots the lesson's boxes register each frame are pruned after the controller's late
    // pass: the registry holds this frame's spots and at most the last frame's, never a record a
    // frame.
    const GFX::GfxSettings* settings = game.DuelSettings();
    ASSERT_NE(settings, nullptr);
    size_t lastFrame = 0, mostRegistered = 0;
    for (int n = 0; n < 90; ++n) {
        ASSERT_TRUE(frame());
        const size_t registered = settings->hotspots.FrameCount();
        EXPECT_LE(settings->hotspots.Count(), registered + lastFrame) << "frame " << n;
        mostRegistered = std::max(mostRegistered, registered);
        lastFrame = registered;
    }
    EXPECT_GT(mostRegistered, 0u) << "the lesson showed no box";
    // A few boxes' spots a frame; unpruned, 90 frames would have piled up one a frame at least.
    EXPECT_LT(mostRegistered, 60u);
    EXPECT_TRUE(game.IsDuelViewLoaded());

    // The lesson's library requests: its player's pile pulses (the others not), every pile stops;
    // hidden piles are not drawn until shown again.
    auto* boxes = dynamic_cast<tutorial::MessageBoxTutorialPresentation*>(&game.GetTutorialHooks()->Presentation());
    ASSERT_NE(boxes, nullptr) << "the lesson's boxes are the table's";
    const GFX::BoardMarkers* markers = game.DuelMarkers();
    ASSERT_NE(markers, nullptr);
    const VOR::CPlayer* person = nullptr;
    for (const VOR::CPlayer* player : game.GetDuel()->GetPlayers())
        if (player->IsLocalHuman()) person = player;
    ASSERT_NE(person, nullptr);
    const int32_t pile = person->GetGlobalIndex() & 3;
    boxes->PulseLibrary(person, true);
    for (int32_t seat = 0; seat < 4; ++seat) EXPECT_EQ(markers->Library(seat).Pulsing(), seat == pile) << seat;
    boxes->PulseLibrary(nullptr, true);
    for (int32_t seat = 0; seat < 4; ++seat) EXPECT_TRUE(markers->Library(seat).Pulsing()) << seat;
    boxes->PulseLibrary(nullptr, false);
    for (int32_t seat = 0; seat < 4; ++seat) EXPECT_FALSE(markers->Library(seat).Pulsing()) << seat;
    ASSERT_TRUE(markers->Library(pile).Visible()) << "the person's library holds cards";
    boxes->ShowLibraries(false);
    ASSERT_TRUE(frame());
    for (int32_t seat = 0; seat < 4; ++seat) EXPECT_FALSE(markers->Library(seat).Visible()) << seat;
    boxes->ShowLibraries(true);
    ASSERT_TRUE(frame());
    EXPECT_TRUE(markers->Library(pile).Visible());

    game.LeaveDuel();
    EXPECT_TRUE(FramesUntil(game, 60, [&game] { return game.GetDuel() == nullptr; }));
    EXPECT_FALSE(game.IsDuelViewLoaded());
    EXPECT_EQ(game.GetViewports().Find(1000), nullptr);
    EXPECT_FALSE(qv_Render_IsGlowOn());
    EXPECT_TRUE(game.Shutdown());
}

// The drawn menu duel's fights: the combat presentation runs as the person's "combat_anim" says,
// read from their profile frame by frame (its default, on, without one), and with it on a fight
// of the duel is shown to its end.
TEST_F(GameWindow, AMenuDuelShowsItsFightsAsThePersonsOptionSays)
{
    UseSmallWindowWithBoardArt();
    CGame game(options);
    std::string error;
    ASSERT_TRUE(game.Initialise(error)) << error;
    ASSERT_TRUE(RunUntilReady(game));
    // The simple policy plays the person's seat, so the duel comes to its fights by itself.
    game.SetMenuHumanSeat(GameOptions::HUMAN_SEAT_AUTOPLAY);
    MenuDuelSetup setup;
    setup.humanDeck = CGameCallBack::PlayableDeckName(1);
    setup.starter = 0;
    ASSERT_TRUE(game.StartMenuDuel(setup, error)) << error;
    auto frame = [&game] { return FocusedFrame(game); };
    ASSERT_TRUE(FramesUntil(game, 120, [&game] { return game.IsDuelViewLoaded() && game.MenuHuman() != nullptr; }))
        << "the menu duel's table never loaded";
    const GFX::CombatPresenter* combat = game.DuelCombat();
    ASSERT_NE(combat, nullptr);
    // Without a profile signed in the option has its default, on, as a fresh profile's options
    // and the front end's option screen have it; the auto-played human deals out no damage.
    ASSERT_TRUE(frame());
    EXPECT_TRUE(combat->CombatAnimations());
    EXPECT_FALSE(combat->HumanAssigns());
    // The person's profile signs in at the keyboard's controller (as the start screen does).
    CPlayerSlots* slots = game.GetPlayerSlots();
    ASSERT_NE(slots, nullptr);
    Player* player = slots->GetPlayer(0);
    ASSERT_NE(player, nullptr);
    slots->AssignPlayerSeat(0, 0, true);
    player->options = std::make_unique<UserOptions>(player);
    player->loaded = true;
    UserOptions* profile = player->options.get();
    const uint32_t flags = profile->OptionFlagsA() | VOR::ProfileOptions::COMBAT_ANIM;
    for (const bool on : {true, false, true}) {
        profile->SetU32(OptionsAt::FLAGS_A, on ? flags : flags & ~VOR::ProfileOptions::COMBAT_ANIM);
        ASSERT_TRUE(frame());
        EXPECT_EQ(combat->CombatAnimations(), on) << "the option switched " << (on ? "on" : "off");
    }

    // A fight of the duel is taken, runs through its states and is done, the damage landing.
    int states = 0, shownAt = -1;
    bool wasRunning = false, ended = false;
    // The computer's search on both seats runs at the machine's pace: the wait is bounded by time.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(180);
    for (int n = 0; !ended && game.GetDuel() && !game.GetDuel()->IsGameOver() && std::chrono::steady_clock::now() < end; ++n) {
        ASSERT_TRUE(frame());
        if (combat->IsRunning()) {
            if (!wasRunning) shownAt = n;
            states |= 1 << combat->GetState();
        } else if (wasRunning) {
            ended = true;
        }
        wasRunning = combat->IsRunning();
    }
    ASSERT_TRUE(ended) << "no fight was shown (" << combat->FightsShown() << " taken)";
    EXPECT_GE(combat->FightsShown(), 1);
    for (const int state : {GFX::CombatPresenter::STATE_ZOOM, GFX::CombatPresenter::STATE_STRIKE, GFX::CombatPresenter::STATE_SFX})
        EXPECT_NE(states & (1 << state), 0) << "state " << state << " (fight from frame " << shownAt << ")";

    game.LeaveDuel();
    EXPECT_TRUE(FramesUntil(game, 60, [&game] { return game.GetDuel() == nullptr; }));
    EXPECT_TRUE(game.Shutdown());
}

// The person's drawn menu duel: each game check of its boxes answers from the game (no harness,
// no lesson, no network game, the first signed-in slot's name, the end-of-duel screen once the
// duel is left); a local team's loss the duel goes on after shows its picture and text on the
// dismissable screen over the duel; and the conceded duel's result names the defeat's picture,
// which the end-of-duel screen still shows once the table (and the art it was read from) has
// gone, until the screen is left.
TEST_F(GameWindow, ThePersonsDuelBoxesAskTheGameAndTheResultsPictureReachesTheEndScreen)
{
    UseSmallWindowWithBoardArt();
    CGame game(options);
    std::string error;
    ASSERT_TRUE(game.Initialise(error)) << error;
    ASSERT_TRUE(RunUntilReady(game));
    MenuDuelSetup setup;
    setup.humanDeck = CGameCallBack::PlayableDeckName(1);
    setup.starter = 0;
    ASSERT_TRUE(game.StartMenuDuel(setup, error)) << error;
    auto frame = [&game] { return FocusedFrame(game); };
    FramesUntil(game, 120, [&game] { return game.DrawnDuelHints() && game.IsDuelViewLoaded(); });
    ASSERT_NE(game.DrawnDuelHints(), nullptr) << "the person's boxes never attached";
    GFX::DuelHints& hints = *game.DrawnDuelHints();
    const std::string defeat = "\\Art_Assets\\Frontend\\GameOver\\EN\\message_defeat";
    EXPECT_EQ(game.GameOverImage(), "") << "a new duel has no result";
    EXPECT_EQ(MenuEval("return properties.end_game_image"), "");

    ASSERT_NE(game.GetAutomation(), nullptr);
    EXPECT_EQ(hints.AutomationRunning(), game.GetAutomation()->IsRunning());
    EXPECT_FALSE(hints.AutomationRunning());
    EXPECT_EQ(hints.TutorialState(), 0) << "no lesson";
    EXPECT_FALSE(hints.NetworkGame());
    EXPECT_FALSE(hints.EndOfDuelScreen());
    // The name is the first loaded slot's, read when asked.
    CPlayerSlots* slots = game.GetPlayerSlots();
    ASSERT_NE(slots, nullptr);
    Player* player = slots->GetPlayer(0);
    ASSERT_NE(player, nullptr);
    const bool wasLoaded = player->loaded;
    const std::u16string wasName = player->DisplayName();
    player->loaded = true;
    player->SetDisplayName(u"Rowan");
    EXPECT_EQ(hints.LocalName(), L"Rowan");
    player->SetDisplayName(u"Ash");
    EXPECT_EQ(hints.LocalName(), L"Ash");
    player->SetDisplayName(wasName);
    player->loaded = wasLoaded;

    // A local team's loss the others play on after: the dismissable screen over the duel shows
    // its picture (read from the table's art) and its text.
    hints.GameOver(2, L"Ash is out of the duel.", CGame::DISMISSABLE_GAME_OVER_MENU);
    EXPECT_EQ(game.GameOverCode(), 2);
    EXPECT_EQ(game.GameOverImage(), defeat);
    EXPECT_TRUE(game.GameOverImageHeld());
    EXPECT_EQ(game.EndGameMenuPath(), CGame::DISMISSABLE_GAME_OVER_MENU);
    FrontEndManager* frontEnd = FrontEndManager::Instance();
    ASSERT_NE(frontEnd, nullptr);
    FramesUntil(game, 20, [frontEnd] { return frontEnd->IsMenuOnTop(CGame::DISMISSABLE_GAME_OVER_MENU); });
    ASSERT_TRUE(frontEnd->IsMenuOnTop(CGame::DISMISSABLE_GAME_OVER_MENU));
    EXPECT_EQ(MenuEval("return properties.end_game_image"), defeat);
    EXPECT_EQ(MenuEval("return end_game_picture['menus.end_game.dismissable_gameover']"), defeat);
    // The menus' one picture of that name: the game's hold and the screen's.
    QV::LubeImageRegistry* images = QV::LubeImageRegistry::Get();
    ASSERT_NE(images, nullptr);
    ASSERT_NE(images->FindImage(defeat), nullptr);
    EXPECT_EQ(images->CountOf(images->FindImage(defeat)), 2);
    EXPECT_EQ(MenuEval("return game:GetEndGameMessage()"), "Ash is out of the duel.");
    EXPECT_EQ(MenuEval("ui:pop() return dismissable_gameover_dismissed"), "0");
    ASSERT_TRUE(frame());
    EXPECT_FALSE(frontEnd->IsMenuOnTop(CGame::DISMISSABLE_GAME_OVER_MENU));
    EXPECT_NE(game.GetDuel(), nullptr) << "the duel goes on";

    // The person concedes: the rules decide the duel, and its result reaches the game through
    // the boxes; leaving the duel, the end-of-duel screen flag is the game's.
    // The duel is left in the frame that decides to leave: the boxes are asked as the flow
    // changes to its leaving state, before the table goes (the network's own hook still runs).
    GameFlow* flow = GameFlow::Get();
    ASSERT_NE(flow, nullptr);
    const auto networkHook = flow->StateChangedHook();
    int32_t screenWhenLeft = -1; // -1 not asked; else whether the boxes heard of the screen
    flow->SetStateChangedHook([&](int32_t state, int32_t value) {
        if (networkHook) networkHook(state, value);
        if (state == GameFlow::STATE_LEAVE_DUEL && screenWhenLeft < 0)
            if (GFX::DuelHints* shown = game.DrawnDuelHints()) screenWhenLeft = shown->EndOfDuelScreen() ? 1 : 0;
    });
    game.QuitMenuDuel();
    FramesUntil(game, 120, [&game] { return game.GetDuel() == nullptr; });
    flow->SetStateChangedHook(networkHook);
    ASSERT_EQ(game.GetDuel(), nullptr) << "the conceded duel was never left";
    EXPECT_EQ(screenWhenLeft, 1) << "the boxes did not hear that the duel is left for the end-of-duel screen";
    EXPECT_EQ(game.GameOverCode(), 2);
    EXPECT_EQ(game.GameOverImage(), defeat);
    EXPECT_EQ(game.EndGameMenuPath(), "menus.end_game.main");
    EXPECT_FALSE(game.GameOverText().empty());
    FramesUntil(game, 20, [frontEnd] { return frontEnd->IsMenuOnTop("menus.end_game.main"); });
    ASSERT_TRUE(frontEnd->IsMenuOnTop("menus.end_game.main"));
    // The table's art is gone; the picture the menus keep is shown all the same.
    EXPECT_FALSE(game.IsDuelViewLoaded());
    EXPECT_EQ(MenuEval("return end_game_picture['menus.end_game.main']"), defeat);
    ASSERT_NE(images->FindImage(defeat), nullptr) << "the picture did not outlive the table's art";
    EXPECT_GT(images->FindImage(defeat)->width, 0);
    EXPECT_EQ(images->CountOf(images->FindImage(defeat)), 2) << "the screen does not show the picture";
    EXPECT_EQ(MenuEval("return game:GetEndGameMessage()"), qv_WStrToUtf8(game.GameOverText()));
    MenuEval("game:EndDuel()");
    FramesUntil(game, 20, [frontEnd] { return !frontEnd->IsMenuOnTop("menus.end_game.main"); });
    EXPECT_EQ(MenuEval("return tostring(end_game_picture['menus.end_game.main'])"), "nil") << "the left screen lets it go";
    ASSERT_NE(images->FindImage(defeat), nullptr);
    EXPECT_EQ(images->CountOf(images->FindImage(defeat)), 1) << "only the game's hold, until the next duel is drawn";
    EXPECT_TRUE(game.Shutdown());
}

// A save asked for in the frame that quits is written by the shut-down: the window's frames end
// there, and with them their save step.
TEST_F(GameWindow, ASaveAskedForInTheLastFrameIsWrittenAtTheShutDown)
{
    struct DataHomeHere {
        explicit DataHomeHere(const fs::path& root)
        {
            if (const char* was = std::getenv("XDG_DATA_HOME")) old = was, had = true;
            fs::create_directories(root);
            ::setenv("XDG_DATA_HOME", root.c_str(), 1);
        }
        ~DataHomeHere() { had ? ::setenv("XDG_DATA_HOME", old.c_str(), 1) : ::unsetenv("XDG_DATA_HOME"); }
        std::string old;
        bool had = false;
    } home(folder / "xdg");
    {
        CGame game(options);
        std::string error;
        ASSERT_TRUE(game.Initialise(error)) << error;
        ASSERT_TRUE(RunUntilReady(game));
        CPlayerSlots* slots = game.GetPlayerSlots();
        ASSERT_NE(slots, nullptr);
        Player* player = slots->CreatePlayerProfileInSlot(0, u"Closer");
        ASSERT_NE(player, nullptr);
        slots->LoadPlayerSlotProfile(0);
        ASSERT_NE(player->options, nullptr);
        ASSERT_TRUE(FocusedFrame(game)); // the new profile written as it starts
        player->options->SetByte(OptionsAt::PERSONA, 12);
        slots->RequestProfileSave();
        EXPECT_TRUE(game.Shutdown());
    }
    CPlayerSlots next;
    next.InitPlayerSlots(ProfileConfig{});
    next.RefreshProfileList();
    ASSERT_EQ(next.Files().GetProfileCount(), 1);
    ASSERT_TRUE(next.LoadPlayerSlotListedProfile(0, 0));
    ASSERT_NE(next.GetPlayer(0)->options, nullptr);
    EXPECT_EQ(next.GetPlayer(0)->options->Byte(OptionsAt::PERSONA), 12) << "the last frame's save reached the file";
}
