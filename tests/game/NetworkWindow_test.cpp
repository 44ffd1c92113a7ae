// A network duel drawn in the window: this process's windowed game (on a virtual X display) joins
// the lobby of a headless netduel peer over 127.0.0.1 through the local storefront (one store
// folder, an identity file each), the host starts the match, both load the duel from the host's
// set-up, and the windowed peer draws its table seen from its own seat. Every wait is bounded; the
// child is killed when the case ends before it does. The game's own start of the network game
// brings the storefront's transport, the waits' frame and the player data read from its slots.
#include "ai/AIPersonalityManager.h"
#include "engine/data/DataLayer.h"
#include "engine/data/TextTable.h"
#include "engine/dynamics/Startup.h"
#include "engine/input/Window.h"
#include "engine/net/SteamProvider.h"
#include "engine/render/GLTestWindow.h"
#include "engine/render/Viewport.h"
#include "engine/scene/Frame.h"
#include "engine/script/Lua.h"
#include "engine/script/LuaState.h"
#include "engine/sound/SoundSystem.h"
#include "engine/storefront/LocalLobbies.h"
#include "engine/storefront/LocalStorefront.h"
#include "engine/storefront/SteamLobby.h"
#include "engine/storefront/SteamUtility.h"
#include "engine/system/Clock.h"
#include "engine/system/Engine.h"
#include "engine/system/Utf.h"
#include "game/frontend/FrontEndManager.h"
#include "game/frontend/GameCallBack.h"
#include "game/gfx/board/CombatPresenter.h"
#include "game/gfx/controller/PersonSeat.h"
#include "game/gfx/hud/HintManager.h"
#include "game/gfx/settings/GfxSettings.h"
#include "game/network/NetDepartures.h"
#include "game/network/NetDuelSetup.h"
#include "game/network/NetGame.h"
#include "game/network/NetHosting.h"
#include "game/network/NetLobbyData.h"
#include "game/network/NetLobbyScript.h"
#include "game/network/NetMulligans.h"
#include "game/network/NetPlayers.h"
#include "game/network/NetVoice.h"
#include "game/online/GameMetrics.h"
#include "game/player/Player.h"
#include "game/player/PlayerSlots.h"
#include "game/player/UserOptions.h"
#include "game/shell/FrontEndFrame.h"
#include "game/shell/Game.h"
#include "game/shell/GameFlow.h"
#include "game/shell/GameFrame.h"
#include "game/shell/HudShellState.h"
#include "game/shell/InGameMenu.h"
#include "game/shell/Viewports.h"
#include "menu/system/Lube.h"
#include "rules/cards/Deck.h"
#include "rules/duel/Duel.h"
#include "rules/duel/DuelServices.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/ScriptSystem.h"
#include "rules/duel/TurnStructure.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The headless peer: netduel with its lines in a file of the store folder, its identity the
// user's file there ("host.conf" unless named).
class NetduelPeer {
public:
    NetduelPeer(const fs::path& folder, std::vector<std::string> args, const std::string& user = "host")
        : m_log(folder / (user == "host" ? std::string("peer.log") : user + ".log"))
    {
        args.insert(args.begin(), {BRANNOC_NETDUEL, "--storefront", folder.string(), "--user", user + ".conf"});
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, m_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawn(&m_pid, BRANNOC_NETDUEL, &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~NetduelPeer()
    {
        if (m_pid > 0 && !m_done) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    bool Started() const { return m_pid > 0; }
    // Gone at once, as a machine that crashes or loses its power: it says nothing to its peers.
    void Kill()
    {
        if (m_pid <= 0 || m_done) return;
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_done = true;
        m_code = 128;
    }
    std::string Output() const
    {
        std::ifstream in(m_log);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The first line that starts with the prefix, empty while none has come.
    std::string Line(const std::string& prefix) const
    {
        std::istringstream lines(Output());
        for (std::string line; std::getline(lines, line);)
            if (line.rfind(prefix, 0) == 0) return line;
        return {};
    }
    // The exit code once it has ended, -1 while it runs.
    int Poll()
    {
        if (m_done) return m_code;
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) != m_pid) return -1;
        m_done = true;
        m_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        return m_code;
    }

private:
    fs::path m_log;
    pid_t m_pid = -1;
    bool m_done = false;
    int m_code = -1;
};

// The windowed game's own menu script state, where the front end published the network game's
// "net", "netLobby" and "NetSlot" objects at its start; Eval answers a chunk's results comma
// separated (nil and false told apart), or "ERR:" and the error.
class MenuScript {
public:
    // screens: the thread the menus' screens run on (their modules, "types" and our screens'
    // tables are its globals), else the script state's own.
    explicit MenuScript(bool screens = false) : L(screens ? ScreensThread() : MenusThread())
    {
        Eval("function show(...) local out = {} for i = 1, select('#', ...) do out[#out + 1] = tostring((select(i, ...))) end "
             "return table.concat(out, ',') end");
        // The focus menu's item activated as the person's accept does; the focus menu's name after.
        Eval("function press(id) ui:get_focus_menu():activate_item_by_id(id) return ui:get_focus_menu():get_name() end");
    }
    bool Ready() const { return L != nullptr; }
    std::string Eval(const std::string& code)
    {
        if (!L) return "ERR:no menus";
        const int top = lua_gettop(L);
        int status = luaL_loadbuffer(L, code.data(), code.size(), "=menu");
        if (status == 0) status = qv_Lua_PCall(L, 0, 1, 0);
        std::string out;
        if (status != 0) {
            out = std::string("ERR:") + (lua_isstring(L, -1) ? lua_tostring(L, -1) : "?");
        } else {
            lua_getglobal(L, "tostring");
            lua_insert(L, -2);
            lua_call(L, 1, 1);
            out = lua_isstring(L, -1) ? lua_tostring(L, -1) : "?";
        }
        lua_settop(L, top);
        return out;
    }

private:
    static lua_State* ScreensThread()
    {
        FrontEndManager* frontEnd = FrontEndManager::Instance();
        return frontEnd && frontEnd->Menus() ? frontEnd->Menus()->PassThread() : nullptr;
    }
    static lua_State* MenusThread()
    {
        FrontEndManager* frontEnd = FrontEndManager::Instance();
        return frontEnd && frontEnd->Menus() ? frontEnd->Menus()->ScriptState().Thread() : nullptr;
    }
    lua_State* L;
};

class NetworkWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        setenv("ALSOFT_DRIVERS", "null", 1);
        char pattern[] = "/tmp/brannoc-netwindow-XXXXXX";
        s_store = mkdtemp(pattern) ? pattern : "";
        // The storefront before the engine, as the program starts them; this peer's identity.
        setenv("BRANNOC_STOREFRONT_DIR", s_store.c_str(), 1);
        setenv("BRANNOC_STOREFRONT_USER", "window.conf", 1);
        s_storefront = qv_Steam_Initialise("") == 0;
        qv_Data_RegisterEngineHooks();
        qv_Dyn_RegisterEngineHooks();
        qv_Frame_RegisterEngineHooks();
        qv_SoundSystem_Register();
        VOR::CScriptSystem::InstallScriptHooks();
        qvStartupSettings settings;
        settings.requiredPixelShaderLevel = 1;
        s_started = qv_Startup(settings) == 0;
    }
    static void TearDownTestSuite()
    {
        qv_Shutdown();
        if (s_storefront) qv_Steam_Shutdown();
        if (!s_store.empty()) fs::remove_all(s_store);
    }
    void SetUp() override
    {
        ASSERT_TRUE(qvtest::VirtualDisplay::Get().ok()) << "no X display and Xvfb could not be started";
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        ASSERT_TRUE(s_started);
        ASSERT_TRUE(s_storefront) << "the local storefront did not start";
        // The cases of one process share the store: a lobby an earlier case's host left behind
        // (killed, or killed at the case's end) is listed until its heartbeat is stale, and a
        // search would find it. Each case starts with none listed.
        if (s_cases++ > 0) {
            ASSERT_TRUE(NoLobbyListed()) << "an earlier case's lobby is still listed";
        }
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        folder = fs::path(s_store) / ("profile_" + name);
        fs::create_directories(folder);
        // Every case's window: small, not full-screen.
        std::ofstream(folder / "config.cfg") << "[width] 640\n[height] 360\n[fullscreen] 0\n";
        // The profiles this peer makes live in the store folder, never in the user's own data.
        setenv("XDG_DATA_HOME", (fs::path(s_store) / ("data_" + name)).c_str(), 1);
        CGame::SetFrontEndFactory(CreateFrontEndManager);
        options.windowed = true;
        options.mode = GameOptions::WINDOWED;
        options.configFolder = folder.string();
        options.dataRoot = std::string(BRANNOC_SOURCE_DIR) + "/data";
        options.artRoot = std::string(BRANNOC_BINARY_DIR) + "/data_gfx";
    }

    // True once a search of the store lists no lobby (bounded by the store's staleness, plus a
    // second), asked as another user of the store, so this peer's own events stay its own.
    static bool NoLobbyListed()
    {
        setenv("BRANNOC_STOREFRONT_USER", "sweeper.conf", 1);
        QV::LocalStorefront sweeper;
        const bool started = sweeper.Start();
        setenv("BRANNOC_STOREFRONT_USER", "window.conf", 1);
        if (!started) return false;
        const auto end = Clock::now() + std::chrono::milliseconds(QV::STOREFRONT_LOBBY_STALE_MS + 1000);
        bool none = false;
        while (!none && Clock::now() < end) {
            std::vector<QV::StorefrontEvent> events;
            if (!sweeper.RequestLobbyList({})) break;
            sweeper.PumpNetwork(events);
            for (const QV::StorefrontEvent& e : events)
                if (e.kind == QV::STOREFRONT_LOBBY_MATCH_LIST) none = e.count == 0;
            if (!none) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        sweeper.Stop();
        return none;
    }

    // One frame of the windowed game, focused.
    static bool Frame(CGame& game)
    {
        qv_WindowState().appActive = qv_WindowState().hasFocus = true;
        return game.GetFrame()->Run(1.0f / 30.0f);
    }
    // Frames until the question holds (at most the seconds given); false on a time-out.
    static bool Until(CGame& game, int seconds, const std::function<bool()>& done)
    {
        const auto end = Clock::now() + std::chrono::seconds(seconds);
        while (Clock::now() < end) {
            if (!Frame(game)) return false;
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    // The game initialised, and its content loaded within a minute.
    static ::testing::AssertionResult InitialiseWithContent(CGame& game)
    {
        std::string error;
        if (!game.Initialise(error)) return ::testing::AssertionFailure() << "the game did not start: " << error;
        if (!Until(game, 60, [&game] { return game.IsContentReady(); })) return ::testing::AssertionFailure() << "no content within a minute";
        return ::testing::AssertionSuccess();
    }
    // The screens' thread has the main menu in focus within five seconds.
    static ::testing::AssertionResult AtTheMainMenu(CGame& game, MenuScript& menus)
    {
        if (!menus.Ready()) return ::testing::AssertionFailure() << "the menus have no screens thread";
        const char* const focus = "return ui:get_focus_menu():get_name()";
        if (!Until(game, 5, [&menus, focus] { return menus.Eval(focus) == "menus.frontend.main_menu"; }))
            return ::testing::AssertionFailure() << "the focus is " << menus.Eval(focus);
        return ::testing::AssertionSuccess();
    }
    // The game started (InitialiseWithContent) with this machine's main profile made on our
    // Dusktide deck.
    ::testing::AssertionResult StartWithMainProfile(CGame& game)
    {
        ::testing::AssertionResult started = InitialiseWithContent(game);
        if (!started) return started;
        MakeMainProfile(game, L"BRANNOC_DUSKTIDE");
        if (HasFatalFailure()) return ::testing::AssertionFailure() << "the main profile was not made";
        return ::testing::AssertionSuccess();
    }
    // This peer searches for a two-seat free-for-all, unranked, as the host made, through the
    // menus' "net" object every quarter second until the host's lobby turns up, and joins it
    // automatically (the first five results tried).
    static ::testing::AssertionResult SearchAndJoin(CGame& game, MenuScript& menus)
    {
        const std::string type = menus.Eval("net:SetGameType(2) net:SetNetworkMatchType(0) return net:GetGameType()");
        if (type != "2") return ::testing::AssertionFailure() << "the game type is " << type << ", not 2";
        std::string found, joined;
        auto searched = Clock::now() - std::chrono::seconds(1);
        const bool ok = Until(game, 20, [&] {
            if (Clock::now() - searched < std::chrono::milliseconds(250)) return false;
            searched = Clock::now();
            found = menus.Eval("return net:FindMatch(16, 0)");
            if (found == "2") joined = menus.Eval("return show(net:JoinSession(1, true))");
            return joined.rfind("7,", 0) == 0;
        });
        if (!ok) return ::testing::AssertionFailure() << "found " << found << ", joined " << joined << "\n";
        return ::testing::AssertionSuccess();
    }
    // The find screen's status line.
    static constexpr const char* FIND_SCREEN_STATUS = "return types.items['menus.frontend.multiplayer_custom_menu'][6].value()";
    // From the main menu to the find screen, which searches for a free-for-all of three (as a
    // netduel host of three seats makes) until a lobby is listed, and joins its first row: the
    // lobby screen shows.
    static ::testing::AssertionResult JoinAFreeForAllOfThreeOnTheFindScreen(CGame& game, MenuScript& menus)
    {
        const char* const focus = "return ui:get_focus_menu():get_name()";
        if (menus.Eval("return press(3)") != "menus.frontend.multiplayer_menu" || menus.Eval("return press(2)") != "menus.frontend.multiplayer_custom_menu")
            return ::testing::AssertionFailure() << "the find screen did not open; the focus is " << menus.Eval(focus);
        menus.Eval("types.items['menus.frontend.multiplayer_custom_menu'][1].index = 2");
        const bool listed = Until(game, 10, [&menus] {
            menus.Eval("press(2)");
            return menus.Eval(FIND_SCREEN_STATUS) == "Choose a match to join.";
        });
        if (!listed) return ::testing::AssertionFailure() << "the search says " << menus.Eval(FIND_SCREEN_STATUS);
        // The listed row shows from the screen's next frame on.
        std::string joined;
        Until(game, 5, [&menus, &joined] {
            joined = menus.Eval("return press(201)");
            return joined == "menus.multiplayer.multiplayer_lobby";
        });
        if (joined != "menus.multiplayer.multiplayer_lobby") return ::testing::AssertionFailure() << "the join showed " << joined;
        return ::testing::AssertionSuccess();
    }
    // A joiner's content packs as this machine's, so the lobby fits it: netduel's --packs argument.
    static std::string PackMaskArgument()
    {
        const std::array<uint32_t, 4> packs = NET::NetPlayerData() ? NET::NetPlayerData()->PackMask() : std::array<uint32_t, 4>{1, 0, 0, 0};
        return std::to_string(packs[0]) + "," + std::to_string(packs[1]) + "," + std::to_string(packs[2]) + "," + std::to_string(packs[3]);
    }
    // This peer leaves the network game and its duel, waiting at most half a minute for the duel's end.
    static void LeaveNetworkDuel(CGame& game)
    {
        NET::NetLeaveGame(true);
        game.LeaveDuel();
        Until(game, 30, [&game] { return game.GetDuel() == nullptr; });
    }
    // This machine's player as the start screen makes it: a profile created in slot 0, the main
    // player on seat 0, its current deck the shipped one named.
    static void MakeMainProfile(CGame& game, const wchar_t* deckName)
    {
        CPlayerSlots* slots = game.GetPlayerSlots();
        ASSERT_NE(slots, nullptr);
        slots->SetActiveSlot(0);
        Player* main = slots->CreatePlayerProfileInSlot(0, u"Window");
        ASSERT_NE(main, nullptr);
        ASSERT_TRUE(slots->LoadPlayerSlotProfile(0));
        main->loaded = main->signedIn = true;
        main->userNumber = 0;
        slots->AssignPlayerSeat(0, 0, true);
        ASSERT_NE(main->options, nullptr);
        const auto deck = VOR::CDeckTable::Instance().FindDeck(deckName);
        ASSERT_NE(deck, nullptr);
        main->options->SetU32(OptionsAt::CURRENT_DECK, uint32_t(deck->GetUid()));
    }
    // The duel drawn from this machine's local seat, for a second of frames.
    static void ExpectDrawnFromTheLocalSeat(CGame& game)
    {
        ASSERT_NE(game.GetDuel(), nullptr);
        EXPECT_EQ(game.GetDuel()->GetPlayers().size(), 2u);
        int32_t local = -1;
        for (const VOR::CPlayer* player : game.GetDuel()->GetPlayers())
            if (player->IsLocalHuman()) local = player->GetGlobalIndex();
        ASSERT_GE(local, 0) << "this peer's seat is a local human's";
        EXPECT_EQ(game.DuelViewSeat(), local) << "the table is seen from this peer's seat";
        qvViewport* viewport = game.GetViewports().Find(1000);
        ASSERT_NE(viewport, nullptr);
        EXPECT_NE(viewport->scene, nullptr);
        EXPECT_NE(game.DuelSettings(), nullptr);
        for (int n = 0; n < 30; ++n) ASSERT_TRUE(Frame(game));
        EXPECT_TRUE(game.IsDuelViewLoaded());
    }

    static inline int s_cases = 0;
    static inline bool s_started = false;
    static inline bool s_storefront = false;
    static inline std::string s_store;
    fs::path folder;
    GameOptions options;
};

TEST_F(NetworkWindow, AJoinedNetworkDuelIsDrawnOnTheTable)
{
    NetduelPeer host(s_store, {"--host", "--seed", "7", "--until-loaded", "--deadline", "120"});
    ASSERT_TRUE(host.Started());
    CGame game(options);
    ASSERT_TRUE(StartWithMainProfile(game));
    auto until = [&game](int seconds, const std::function<bool()>& done) { return Until(game, seconds, done); };
    ASSERT_TRUE(until(20, [&host] { return !host.Line("LOBBY ").empty(); })) << host.Output();
    // This peer searches for the host's lobby through the menus' "net" object and joins it.
    MenuScript menus;
    ASSERT_TRUE(menus.Ready()) << "the windowed game's menus have a script state";
    ASSERT_TRUE(SearchAndJoin(game, menus)) << host.Output();
    EXPECT_EQ(menus.Eval("return show(net:IsHost(), net:IsClient(), net:IsMultiplayerGame())"), "false,true,true");
    // The lobby as its menu reads it: the host's seat first, this peer's second and local.
    EXPECT_TRUE(until(10, [&menus] { return menus.Eval("return netLobby:CurrentSlotOccupied(2)") == "true"; }));
    EXPECT_EQ(menus.Eval("return show(netLobby:IsPlayerLocal(1), netLobby:IsPlayerLocal(2))"), "false,true");
    const char* const names = "return show(netLobby:GetPlayerName(1), net:GetPlayerNameByNetID(2))";
    EXPECT_TRUE(until(10, [&menus, names] { return menus.Eval(names) == "Host,Window"; })) << menus.Eval(names);
    // The host starts the match; both load the duel; this one draws it.
    const bool drawn = until(90, [&game] { return game.IsDuelViewLoaded(); });
    ASSERT_TRUE(drawn) << host.Output();
    ExpectDrawnFromTheLocalSeat(game);
    if (HasFatalFailure()) return;
    EXPECT_FALSE(host.Line("CONFIG").empty()) << "the host loaded the same duel\n"
                                              << host.Output();

    // This peer leaves; the host, told, ends on its own.
    LeaveNetworkDuel(game);
    EXPECT_EQ(game.GetDuel(), nullptr);
    EXPECT_FALSE(game.IsDuelViewLoaded());
    int code = -1;
    until(30, [&host, &code] { return (code = host.Poll()) >= 0; });
    EXPECT_EQ(code, 0) << host.Output();
    EXPECT_TRUE(game.Shutdown());
}

// The person plays the network duel's local seat as in a menu duel: the seat is attached with its
// boxes, the mulligan box asks for the opening hand, and its mulligan and keep go to the network's
// opening-hand step — the host (an autoplayed netduel peer, keeping its own hand) deals the new
// hand, and both machines end the step with the same hands.
TEST_F(NetworkWindow, ThePersonDecidesTheOpeningHandOfANetworkDuelInTheMulliganBox)
{
    NetduelPeer host(s_store, {"--host", "--seed", "11", "--autoplay", "--mulligans", "0", "--deadline", "120"});
    ASSERT_TRUE(host.Started());
    CGame game(options);
    ASSERT_TRUE(StartWithMainProfile(game));
    auto until = [&game](int seconds, const std::function<bool()>& done) { return Until(game, seconds, done); };
    ASSERT_TRUE(until(20, [&host] { return !host.Line("LOBBY ").empty(); })) << host.Output();
    MenuScript menus;
    ASSERT_TRUE(menus.Ready());
    ASSERT_TRUE(SearchAndJoin(game, menus)) << host.Output();
    ASSERT_TRUE(until(90, [&game] { return game.IsDuelViewLoaded(); })) << host.Output();

    // The person's seat is this machine's human, with the duel's boxes.
    GFX::PersonSeat* seat = game.MenuPersonSeat();
    ASSERT_NE(seat, nullptr) << "a person seat attached to the network duel";
    ASSERT_TRUE(seat->Attached());
    VOR::CPlayer* person = seat->Hooks().Player();
    ASSERT_NE(person, nullptr);
    EXPECT_TRUE(person->IsLocalHuman());
    EXPECT_EQ(person, game.NetworkPerson());
    GFX::HintManager* hints = GFX::HintManager::Get();
    ASSERT_NE(hints, nullptr) << "the duel's boxes are attached";
    // The duel waits on the box: the step has the seat deciding, the box shows.
    const NET::CNetMulliganStep& step = NET::NetMulligans();
    ASSERT_TRUE(until(20, [&] { return step.Active() && step.Deciding(*person) && hints->SeatBoxOf(person) != nullptr; }));
    EXPECT_TRUE(seat->Hooks().MulliganOpen());
    // The duel screen's HUD script reads the network duel as a menu duel's: a panel for each
    // player at its quadrant (the person's side 1, the other's 3), placed before the box showed.
    EXPECT_TRUE(TheHudShell().hudPositionsReported) << "the box waited for the HUD's panels";
    const std::string quadrants =
        menus.Eval("local q = {} for p = 0, 1 do q[#q + 1] = HUD:GetQuadrant(p) end table.sort(q) return show(unpack(q))");
    EXPECT_EQ(quadrants, "1,3");
    EXPECT_EQ(menus.Eval("return show(HUD:IsLocalHuman(" + std::to_string(person->GetPlayerIndex()) + "))"), "true");
    EXPECT_EQ(game.GetDuel()->GetTurnStructure().GetTurnNumber(), 0);
    auto handIds = [person] {
        std::string ids;
        for (const VOR::CObject* object : person->GetHand()) ids += std::to_string(object->GetId()) + ",";
        return ids;
    };
    const std::string first = handIds();
    GFX::ControllerSeat controller;
    controller.seat = seat->Hooks().Seat();
    controller.player = person;
    // The box's mulligan: handed to the host, which deals the new hand; meanwhile a second press
    // is refused and the box stays.
    ASSERT_TRUE(seat->Hooks().MessageBoxInput(GFX::Control::MB_MULLIGAN, controller));
    EXPECT_FALSE(seat->Hooks().MessageBoxInput(GFX::Control::MB_MULLIGAN, controller));
    ASSERT_TRUE(until(20, [&] { return step.MulligansTaken(*person) == 1 && step.Deciding(*person); })) << host.Output();
    EXPECT_TRUE(seat->Hooks().MulliganOpen());
    EXPECT_NE(hints->SeatBoxOf(person), nullptr);
    const std::string second = handIds();
    EXPECT_NE(second, first) << "the mulligan dealt a new hand";
    EXPECT_EQ(person->GetHand().size(), 7u) << "the first mulligan keeps the hand's size";
    // The box's keep ends the seat's decisions; the step ends on both machines with the same hands.
    ASSERT_TRUE(seat->Hooks().MessageBoxInput(GFX::Control::MB_CONFIRM, controller));
    ASSERT_TRUE(until(20, [&] { return step.Over(); })) << host.Output();
    EXPECT_FALSE(seat->Hooks().MulliganOpen());
    EXPECT_TRUE(until(5, [&] { return hints->SeatBoxOf(person) == nullptr; })) << "the box closed";
    ASSERT_TRUE(until(20, [&host] { return !host.Line("MULLIGANS").empty(); })) << host.Output();
    const std::string expected = " " + std::to_string(person->GetUniqueId()) + ":1/" + handIds() + " ";
    EXPECT_NE(host.Line("MULLIGANS").find(expected), std::string::npos) << host.Line("MULLIGANS") << " vs" << expected;
    EXPECT_EQ(handIds(), second);

    // A network duel is never paused: neither the person's start key (the seat's pause route)
    // nor the duel menus' pause opens the in-game menu, which would hold this machine's rules
    // while the peers play on; the seat's controller does not wait.
    seat->Hooks().TogglePause();
    EXPECT_FALSE(seat->Hooks().Gate().paused);
    EXPECT_FALSE(InGameMenu::Get() && InGameMenu::Get()->IsOpen());
    EXPECT_EQ(menus.Eval("game:ToggleInDuelMenu() return show(InGameMenu:IsOpen())"), "false");
    for (int n = 0; n < 5; ++n) ASSERT_TRUE(Frame(game));
    EXPECT_FALSE(seat->Hooks().Gate().paused);
    EXPECT_FALSE(InGameMenu::Get() && InGameMenu::Get()->IsOpen());

    LeaveNetworkDuel(game);
    EXPECT_EQ(game.GetDuel(), nullptr);
    EXPECT_EQ(game.MenuPersonSeat(), nullptr);
    EXPECT_TRUE(game.Shutdown());
}

// A network duel over in the window goes back to the lobby once its game-over time has run, as
// the game flow's return after a duel: the menus show the multiplayer menu and the lobby again,
// the host (a netduel peer asking for the rematch) prepares it with a new seed, and both are back
// in the lobby's mode.
TEST_F(NetworkWindow, AnEndedNetworkDuelReturnsToTheLobbyForTheRematch)
{
    NetduelPeer host(s_store, {"--host", "--seed", "3", "--rematch", "--deadline", "180"});
    ASSERT_TRUE(host.Started());
    CGame game(options);
    ASSERT_TRUE(StartWithMainProfile(game));
    auto until = [&game](int seconds, const std::function<bool()>& done) { return Until(game, seconds, done); };
    ASSERT_TRUE(until(20, [&host] { return !host.Line("LOBBY ").empty(); })) << host.Output();
    MenuScript menus;
    ASSERT_TRUE(menus.Ready());
    ASSERT_TRUE(SearchAndJoin(game, menus)) << host.Output();
    ASSERT_TRUE(until(90, [&game] { return game.IsDuelViewLoaded(); })) << host.Output();
    const uint32_t seed = NET::NetMatch().seed;
    // The duel is decided here (as the rules decide one), with the opening hands still open.
    game.GetDuel()->GetTurnStructure().SetGameOver(true);
    // The game-over time runs a thirtieth of a second a frame: a slow machine takes long.
    ASSERT_TRUE(until(90, [&game] { return game.GetDuel() == nullptr; })) << host.Output();
    MenuScript screens(true);
    EXPECT_TRUE(until(5, [&screens] {
        return screens.Eval("return ui:get_focus_menu():get_name()") == "menus.multiplayer.multiplayer_lobby";
    })) << screens.Eval("return ui:get_focus_menu():get_name()");
    ASSERT_TRUE(until(20, [&host] { return !host.Line("REMATCH").empty(); })) << host.Output();
    EXPECT_EQ(host.Line("REMATCH").rfind("REMATCH ready", 0), 0u) << host.Output();
    EXPECT_TRUE(until(10, [seed] { return NET::NetMatch().seed != seed && NET::NetGetGameMode() == NET::NET_MODE_LOBBY; }))
        << NET::NetMatch().seed << " mode " << NET::NetGetGameMode();
    EXPECT_EQ(host.Line("REMATCH"), "REMATCH ready seed=" + std::to_string(NET::NetMatch().seed) + " mode=1");

    NET::NetLeaveGame(true);
    for (int n = 0; n < 10; ++n) ASSERT_TRUE(Frame(game));
    EXPECT_TRUE(game.Shutdown());
}

// The other way round, through the lobby menus' objects alone: this windowed game hosts with
// "net" (HostMatch), a netduel peer finds and joins the lobby and says it is ready, the lobby
// menu's "netLobby" sees both seats full and ready and starts the match, and both load the same
// duel, which this one draws.
TEST_F(NetworkWindow, AHostedNetworkDuelIsStartedFromTheLobbyObjects)
{
    CGame game(options);
    ASSERT_TRUE(StartWithMainProfile(game));
    auto until = [&game](int seconds, const std::function<bool()>& done) { return Until(game, seconds, done); };
    MenuScript menus;
    ASSERT_TRUE(menus.Ready()) << "the windowed game's menus have a script state";
    EXPECT_EQ(menus.Eval("net:SetGameType(2) net:SetNetworkMatchType(0) return net:HostMatch(0)"), "1");
    EXPECT_EQ(menus.Eval("return show(net:IsHost(), netLobby:GetHostSlot(), netLobby:IsPlayerLocal(1))"), "true,0,true");
    EXPECT_EQ(menus.Eval("return show(netLobby:AreAllSlotsFull())"), "false,1");

    // The joiner's content packs are this machine's, so the lobby fits it.
    NetduelPeer joiner(s_store, {"--join-first", "--ready", "--packs", PackMaskArgument(), "--search", "20", "--until-loaded", "--deadline", "120"});
    ASSERT_TRUE(joiner.Started());
    const char* const lobby = "local full, count = netLobby:AreAllSlotsFull() return show(full, count, netLobby:AreAllPlayerReady())";
    ASSERT_TRUE(until(40, [&menus, lobby] { return menus.Eval(lobby) == "true,2,true"; })) << menus.Eval(lobby) << " ready " << menus.Eval("return show(NetSlot:IsPlayerReady(1), NetSlot:IsPlayerReady(2))") << "\n"
                                                                                           << joiner.Output();
    EXPECT_EQ(menus.Eval("return show(netLobby:CurrentSlotOccupied(2), netLobby:IsPlayerLocal(2))"), "true,false");
    EXPECT_FALSE(joiner.Line("READY").empty());
    menus.Eval("netLobby:StartGame()");
    ASSERT_TRUE(until(90, [&game] { return game.IsDuelViewLoaded(); })) << joiner.Output();
    ExpectDrawnFromTheLocalSeat(game);
    if (HasFatalFailure()) return;
    // The joiner ends once the duel is loaded on both machines, with the same set-up.
    int code = -1;
    until(30, [&joiner, &code] { return (code = joiner.Poll()) >= 0; });
    EXPECT_EQ(code, 0) << joiner.Output();
    EXPECT_FALSE(joiner.Line("CONFIG").empty()) << joiner.Output();

    LeaveNetworkDuel(game);
    EXPECT_EQ(game.GetDuel(), nullptr);
    EXPECT_TRUE(game.Shutdown());
}

// Our lobby screens, as the person uses them: the main menu's Multiplayer, Host a match, the host
// menu's Host makes the lobby and opens the lobby screen; a netduel peer finds and joins it and
// says it is ready; the lobby screen's seat lines show both players, its status line says the
// match may start, and its Start starts it: both load the same duel.
TEST_F(NetworkWindow, TheLobbyScreensHostAMatchAndStartItWhenEveryoneIsReady)
{
    CGame game(options);
    ASSERT_TRUE(StartWithMainProfile(game));
    auto until = [&game](int seconds, const std::function<bool()>& done) { return Until(game, seconds, done); };
    FrontEndManager::Instance()->ShowMainMenu(1);
    MenuScript menus(true);
    ASSERT_TRUE(AtTheMainMenu(game, menus));
    EXPECT_EQ(menus.Eval("return press(3)"), "menus.frontend.multiplayer_menu");
    EXPECT_EQ(menus.Eval("return press(1)"), "menus.frontend.multiplayer_host_menu");
    // The host menu's first game type (a two-player free-for-all), then Host.
    EXPECT_EQ(menus.Eval("return press(2)"), "menus.multiplayer.multiplayer_lobby");
    EXPECT_EQ(menus.Eval("return show(net:IsHost(), net:GetGameType(), net:GetNetMatchType())"), "true,2,0");
    const char* const lines = "return net_menus.slot_line(1)() .. '|' .. net_menus.slot_line(2)()";
    EXPECT_EQ(menus.Eval(lines), "Seat 1: Window (you) - not ready|Seat 2: open");
    const char* const status = "return types.items['menus.multiplayer.multiplayer_lobby'][8].value()";
    EXPECT_EQ(menus.Eval(status), "Waiting for every seat to be taken and every player to be ready.");
    // Start does nothing while a seat is open.
    menus.Eval("press(6)");
    for (int n = 0; n < 10; ++n) ASSERT_TRUE(Frame(game));
    EXPECT_EQ(game.GetDuel(), nullptr);
    EXPECT_EQ(menus.Eval("return ui:get_focus_menu():get_name()"), "menus.multiplayer.multiplayer_lobby");

    NetduelPeer joiner(s_store, {"--join-first", "--ready", "--packs", PackMaskArgument(), "--search", "20", "--until-loaded", "--deadline", "120"});
    ASSERT_TRUE(joiner.Started());
    ASSERT_TRUE(until(40, [&menus, status] { return menus.Eval(status) == "Everyone is ready: Start the match."; }))
        << menus.Eval(status) << "\n"
        << joiner.Output();
    EXPECT_EQ(menus.Eval("return net_menus.slot_line(2)()"), "Seat 2: Guest - ready");
    EXPECT_EQ(menus.Eval("return net_menus.slot_line(1)()").rfind("Seat 1: Window (you) - ", 0), 0u);
    EXPECT_EQ(menus.Eval("return press(6)"), "menus.multiplayer.multiplayer_lobby");
    ASSERT_TRUE(until(90, [&game] { return game.IsDuelViewLoaded(); })) << joiner.Output();
    ExpectDrawnFromTheLocalSeat(game);
    if (HasFatalFailure()) return;
    int code = -1;
    until(30, [&joiner, &code] { return (code = joiner.Poll()) >= 0; });
    EXPECT_EQ(code, 0) << joiner.Output();
    EXPECT_FALSE(joiner.Line("CONFIG").empty()) << joiner.Output();

    // The duel's screen replaced the lobby: only its Menu button shows over the table. A network
    // duel is never paused: the Menu button shows the status panel instead, which has no Pause;
    // its Concede asks first and Yes leaves the game (the duel of one machine cannot end alone),
    // and the menus are back at the screen the match was hosted from (the way in the multiplayer
    // menu marked, "create_match"), over the multiplayer menu, with no lobby.
    EXPECT_EQ(menus.Eval("return ui:get_focus_menu():get_name()"), "menus.duel.status");
    EXPECT_EQ(menus.Eval("local m = ui:get_focus_menu() return show(m:get_item_by_id(5):is_visible(), m:get_selected_item():get_item_id())"),
              "false,7");
    EXPECT_EQ(menus.Eval("return press(7)"), "menus.duel.status");
    EXPECT_EQ(menus.Eval("local m = ui:get_focus_menu() return show(m:get_item_by_id(5):is_visible(), m:get_item_by_id(6):is_visible())"),
              "true,false");
    EXPECT_EQ(menus.Eval("return press(5)"), "menus.dialog.dlg_confirm_exit");
    for (int n = 0; n < 10; ++n) ASSERT_TRUE(Frame(game));
    EXPECT_NE(game.GetDuel(), nullptr) << "Concede left before the answer";
    menus.Eval("press(2)"); // Yes
    ASSERT_TRUE(until(30, [&game] { return game.GetDuel() == nullptr; }));
    EXPECT_FALSE(game.IsDuelViewLoaded());
    EXPECT_TRUE(
        until(5, [&menus] { return menus.Eval("return ui:get_focus_menu():get_name()") == "menus.frontend.multiplayer_host_menu"; }))
        << menus.Eval("return ui:get_focus_menu():get_name()");
    EXPECT_EQ(menus.Eval("return show(net:IsMultiplayerGame())"), "false");
    EXPECT_EQ(menus.Eval("ui:pop() return ui:get_focus_menu():get_name()"), "menus.frontend.multiplayer_menu");
    EXPECT_TRUE(game.Shutdown());
}

// The other side: the find screen's Search lists a netduel host's lobby, activating it joins, and
// the lobby screen shows the host's seat and this machine's; its Ready marks this player ready
// and Leave leaves the lobby and goes back to the find screen. A search with no host says so.
TEST_F(NetworkWindow, TheFindScreenListsAndJoinsALobbyAndTheLobbyScreenLeavesIt)
{
    CGame game(options);
    ASSERT_TRUE(StartWithMainProfile(game));
    auto until = [&game](int seconds, const std::function<bool()>& done) { return Until(game, seconds, done); };
    FrontEndManager::Instance()->ShowMainMenu(1);
    MenuScript menus(true);
    ASSERT_TRUE(AtTheMainMenu(game, menus));
    EXPECT_EQ(menus.Eval("return press(3)"), "menus.frontend.multiplayer_menu");
    EXPECT_EQ(menus.Eval("return press(2)"), "menus.frontend.multiplayer_custom_menu");
    const char* const status = "return types.items['menus.frontend.multiplayer_custom_menu'][6].value()";
    const char* const first = "return types.items['menus.frontend.multiplayer_custom_menu'][201].label()";
    // Nobody hosts yet: the search says so and lists nothing.
    EXPECT_EQ(menus.Eval("return press(2)"), "menus.frontend.multiplayer_custom_menu");
    EXPECT_EQ(menus.Eval(status), "No match was found.");
    EXPECT_EQ(menus.Eval(first), "");

    NetduelPeer host(s_store, {"--host", "--seed", "5", "--deadline", "120"});
    ASSERT_TRUE(host.Started());
    ASSERT_TRUE(until(20, [&host] { return !host.Line("LOBBY ").empty(); })) << host.Output();
    ASSERT_TRUE(until(20, [&] {
        menus.Eval("press(2)");
        return menus.Eval(status) == "Choose a match to join.";
    })) << menus.Eval(status);
    EXPECT_NE(menus.Eval(first), "");
    EXPECT_EQ(menus.Eval("return types.items['menus.frontend.multiplayer_custom_menu'][202].label()"), "");
    // An empty row joins nothing.
    EXPECT_EQ(menus.Eval("return press(202)"), "menus.frontend.multiplayer_custom_menu");
    // The listed row shows from the screen's next frame on.
    EXPECT_TRUE(until(5, [&menus] { return menus.Eval("return press(201)") == "menus.multiplayer.multiplayer_lobby"; }))
        << menus.Eval("return ui:get_focus_menu():get_name()");
    EXPECT_EQ(menus.Eval("return show(net:IsHost(), net:IsClient())"), "false,true");
    const char* const lines = "return net_menus.slot_line(1)() .. '|' .. net_menus.slot_line(2)()";
    EXPECT_TRUE(until(10, [&menus, lines] { return menus.Eval(lines) == "Seat 1: Host - not ready|Seat 2: Window (you) - not ready"; }))
        << menus.Eval(lines);
    EXPECT_EQ(menus.Eval("return types.items['menus.multiplayer.multiplayer_lobby'][8].value()"), "Waiting for the host to start the match.");
    // Ready, as the host sees it too; then Leave.
    menus.Eval("press(5)");
    EXPECT_TRUE(until(10, [&menus, lines] { return menus.Eval(lines) == "Seat 1: Host - not ready|Seat 2: Window (you) - ready"; }))
        << menus.Eval(lines);
    EXPECT_EQ(menus.Eval("return press(7)"), "menus.frontend.multiplayer_custom_menu");
    EXPECT_TRUE(until(10, [&menus] { return menus.Eval("return show(net:IsMultiplayerGame())") == "false"; }));
    EXPECT_TRUE(game.Shutdown());
}

// The quick-play screen: Play with no lobby waiting hosts one of the chosen type (this machine's
// lobby), and with a netduel host's lobby waiting joins it; the way in is marked for the return
// after a match. When that host kicks this player, the lobby screen leaves by itself: the menus
// are back at the multiplayer menu, whose status line says why, and the session is left.
// "+connect <lobby>" on the command line (as the storefront starts the game for a player who took
// up an invitation): the lobby is taken up when the network game starts, and once the main menu
// is there with this machine's player it is joined and the lobby screen opens over the
// multiplayer menu, with no search and no press.
TEST_F(NetworkWindow, ALobbyNamedByConnectIsJoinedOnceTheMainMenuIsThereAndItsScreenOpens)
{
    NetduelPeer host(s_store, {"--host", "--hold", "--seed", "3", "--deadline", "120"});
    ASSERT_TRUE(host.Started());
    const auto end = Clock::now() + std::chrono::seconds(30);
    while (host.Line("LOBBY ").empty() && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::string lobby = host.Line("LOBBY ");
    ASSERT_FALSE(lobby.empty()) << host.Output();
    // The program's command line, as the storefront's parser reads it.
    qv_Steam_ParseConnectLobby(("Brannoc +connect_lobby " + lobby.substr(6)).c_str());
    CGame game(options);
    const bool started = InitialiseWithContent(game);
    qv_Steam_ParseConnectLobby(""); // the next cases start without one
    ASSERT_TRUE(started);
    auto until = [&game](int seconds, const std::function<bool()>& done) { return Until(game, seconds, done); };
    MenuScript menus(true);
    ASSERT_TRUE(menus.Ready());
    const char* const focus = "return ui:get_focus_menu():get_name()";
    // No player yet: the lobby waits for one (the main menu may already show).
    for (int n = 0; n < 20; ++n) ASSERT_TRUE(Frame(game));
    EXPECT_NE(menus.Eval(focus), "menus.multiplayer.multiplayer_lobby");
    EXPECT_EQ(menus.Eval("return show(net:IsMultiplayerGame())"), "false");
    MakeMainProfile(game, L"BRANNOC_DUSKTIDE");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(until(40, [&] { return menus.Eval(focus) == "menus.multiplayer.multiplayer_lobby"; }))
        << "the focus is " << menus.Eval(focus) << "\n"
        << host.Output();
    EXPECT_EQ(menus.Eval("return show(net:IsHost(), net:IsClient())"), "false,true");
    const char* const lines = "return net_menus.slot_line(1)() .. '|' .. net_menus.slot_line(2)()";
    // Both seats as the host told them: its own first, this machine's second.
    auto seated = [&menus] {
        return menus.Eval("return net_menus.slot_line(2)()") == "Seat 2: Window (you) - not ready" &&
               menus.Eval("return net_menus.slot_line(1)()").rfind("Seat 1: Host - ", 0) == 0;
    };
    EXPECT_TRUE(until(15, seated)) << menus.Eval(lines) << "\n"
                                   << host.Output();
    EXPECT_TRUE(until(10, [&host] { return !host.Line("SLOT Window 1").empty(); })) << "the host seated this machine's player\n"
                                                                                    << host.Output();
    // Leave: the multiplayer menu is underneath, and the session is left.
    EXPECT_EQ(menus.Eval("return press(7)"), "menus.frontend.multiplayer_menu");
    EXPECT_TRUE(until(10, [&menus] { return menus.Eval("return show(net:IsMultiplayerGame())") == "false"; }));
    // Taken up once: the lobby is not joined again.
    for (int n = 0; n < 20; ++n) ASSERT_TRUE(Frame(game));
    EXPECT_EQ(menus.Eval(focus), "menus.frontend.multiplayer_menu");
    EXPECT_TRUE(game.Shutdown());
}

// An invitation through the storefront: the host, a storefront friend of this machine's user,
// invites its friends into its lobby from the lobby (NetInviteFriend); this machine's storefront
// reports the join request, and the game joins that lobby and opens its screen as for "+connect".
TEST_F(NetworkWindow, AFriendsInvitationThroughTheStorefrontIsJoinedAndTheLobbyScreenOpens)
{
    NetduelPeer host(s_store, {"--host", "--hold", "--invite", "--seed", "4", "--deadline", "120"});
    ASSERT_TRUE(host.Started());
    const auto end = Clock::now() + std::chrono::seconds(30);
    while (host.Line("LOBBY ").empty() && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::string line = host.Line("LOBBY ");
    ASSERT_FALSE(line.empty()) << host.Output();
    const uint64_t lobby = std::stoull(line.substr(6));
    // The lobby's owner as the shared directory names it: the host's user, made this user's friend.
    auto* store = dynamic_cast<QV::LocalStorefront*>(QV::Storefront::Instance().Backend());
    ASSERT_NE(store, nullptr);
    const uint64_t owner = qv_Steam_GetLobbyOwner(lobby);
    ASSERT_TRUE(QV::qv_Storefront_IdValid(owner));
    ASSERT_TRUE(store->AddFriend(qv_Steam_GetSteamID(), owner));
    CGame game(options);
    ASSERT_TRUE(StartWithMainProfile(game));
    auto until = [&game](int seconds, const std::function<bool()>& done) { return Until(game, seconds, done); };
    MenuScript menus(true);
    ASSERT_TRUE(menus.Ready());
    const char* const focus = "return ui:get_focus_menu():get_name()";
    ASSERT_TRUE(until(40, [&] { return menus.Eval(focus) == "menus.multiplayer.multiplayer_lobby"; }))
        << "the focus is " << menus.Eval(focus) << "\n"
        << host.Output();
    EXPECT_FALSE(host.Line("INVITE ").empty()) << "the host invited its friends\n"
                                               << host.Output();
    EXPECT_EQ(menus.Eval("return show(net:IsHost(), net:IsClient())"), "false,true");
    EXPECT_TRUE(until(15, [&menus] { return menus.Eval("return net_menus.slot_line(2)()") == "Seat 2: Window (you) - not ready"; }))
        << menus.Eval("return net_menus.slot_line(2)()") << "\n"
        << host.Output();
    // Seated: the host asks no more, and the lobby stays this machine's only one.
    for (int n = 0; n < 60; ++n) ASSERT_TRUE(Frame(game));
    EXPECT_EQ(menus.Eval(focus), "menus.multiplayer.multiplayer_lobby");
    EXPECT_EQ(menus.Eval("return press(7)"), "menus.frontend.multiplayer_menu");
    EXPECT_TRUE(until(10, [&menus] { return menus.Eval("return show(net:IsMultiplayerGame())") == "false"; }));
    EXPECT_TRUE(game.Shutdown());
}

// The lobby screen's Invite friends: the storefront's invitation into this machine's lobby goes to
// its user's friends, and a friend's storefront (another user of the same store, listening as a
// running game does) reports the join request for that lobby, from this user.
TEST_F(NetworkWindow, TheLobbyScreensInviteReachesAFriendsStorefrontAsAJoinRequest)
{
    CGame game(options);
    ASSERT_TRUE(StartWithMainProfile(game));
    FrontEndManager::Instance()->ShowMainMenu(1);
    MenuScript menus(true);
    ASSERT_TRUE(AtTheMainMenu(game, menus));
    EXPECT_EQ(menus.Eval("return press(3)"), "menus.frontend.multiplayer_menu");
    EXPECT_EQ(menus.Eval("return press(1)"), "menus.frontend.multiplayer_host_menu");
    ASSERT_EQ(menus.Eval("return press(2)"), "menus.multiplayer.multiplayer_lobby");
    const uint64_t lobby = qv_Steam_CurrentLobby();
    ASSERT_TRUE(QV::qv_Storefront_IsLobbyId(lobby));
    // The friend: another user of the same store folder.
    setenv("BRANNOC_STOREFRONT_USER", "friend.conf", 1);
    QV::LocalStorefront other;
    const bool otherStarted = other.Start();
    setenv("BRANNOC_STOREFRONT_USER", "window.conf", 1);
    ASSERT_TRUE(otherStarted);
    ASSERT_TRUE(other.ListenForLobbyEvents());
    auto* store = dynamic_cast<QV::LocalStorefront*>(QV::Storefront::Instance().Backend());
    ASSERT_NE(store, nullptr);
    ASSERT_TRUE(store->AddFriend(qv_Steam_GetSteamID(), other.UserId()));
    EXPECT_EQ(menus.Eval("return ui:get_localised_string(types.items['menus.multiplayer.multiplayer_lobby'][9].text)"), "Invite friends");
    EXPECT_EQ(menus.Eval("return press(9)"), "menus.multiplayer.multiplayer_lobby");
    std::vector<QV::StorefrontEvent> events;
    QV::StorefrontEvent request;
    const bool asked = Until(game, 20, [&] {
        other.PumpNetwork(events);
        for (const QV::StorefrontEvent& e : events)
            if (e.kind == QV::STOREFRONT_LOBBY_JOIN_REQUESTED) request = e;
        return request.kind == QV::STOREFRONT_LOBBY_JOIN_REQUESTED;
    });
    ASSERT_TRUE(asked) << "the friend's storefront reported no join request";
    EXPECT_EQ(request.lobby, lobby);
    EXPECT_EQ(request.user, qv_Steam_GetSteamID());
    other.Stop();
    EXPECT_EQ(menus.Eval("return press(7)"), "menus.frontend.multiplayer_host_menu");
    EXPECT_TRUE(game.Shutdown());
}

TEST_F(NetworkWindow, TheQuickPlayScreenHostsOrJoinsAndAKickedPlayerIsBackAtTheMultiplayerMenu)
{
    CGame game(options);
    ASSERT_TRUE(StartWithMainProfile(game));
    auto until = [&game](int seconds, const std::function<bool()>& done) { return Until(game, seconds, done); };
    FrontEndManager::Instance()->ShowMainMenu(1);
    MenuScript menus(true);
    ASSERT_TRUE(AtTheMainMenu(game, menus));
    const char* const focus = "return ui:get_focus_menu():get_name()";
    EXPECT_EQ(menus.Eval("return press(3)"), "menus.frontend.multiplayer_menu");
    EXPECT_EQ(menus.Eval("return press(3)"), "menus.frontend.multiplayer_quick_play_menu");
    EXPECT_EQ(menus.Eval("return show(properties.quick_match, properties.create_match, properties.find_match)"), "true,false,false");

    // Nobody waits: Play hosts this machine's own lobby of the first type; Leave goes back.
    EXPECT_EQ(menus.Eval("return press(2)"), "menus.multiplayer.multiplayer_lobby");
    EXPECT_EQ(menus.Eval("return show(net:IsHost(), net:GetGameType(), net:GetNetMatchType())"), "true,2,0");
    EXPECT_EQ(menus.Eval("return net_menus.slot_line(1)()"), "Seat 1: Window (you) - not ready");
    EXPECT_EQ(menus.Eval("return press(7)"), "menus.frontend.multiplayer_quick_play_menu");
    ASSERT_TRUE(until(10, [&menus] { return menus.Eval("return show(net:IsMultiplayerGame())") == "false"; }));
    // A session the network game left under the lobby screen (not its Leave): the screen goes
    // back to the multiplayer menu by itself, saying the session ended.
    EXPECT_EQ(menus.Eval("return press(2)"), "menus.multiplayer.multiplayer_lobby");
    NET::NetLeaveGame(true);
    EXPECT_TRUE(until(5, [&menus, focus] { return menus.Eval(focus) == "menus.frontend.multiplayer_menu"; })) << menus.Eval(focus);
    EXPECT_EQ(menus.Eval("return types.items['menus.frontend.multiplayer_menu'][5].value()"), "The match's session has ended.");
    EXPECT_EQ(menus.Eval("return press(3)"), "menus.frontend.multiplayer_quick_play_menu");

    // A host waits (and kicks whoever takes its seat, once seated): Play joins its lobby. A
    // search that came before the host's lobby was listed hosts instead; that lobby is left and
    // Play tried again.
    NetduelPeer host(s_store, {"--host", "--kick", "--seed", "5", "--deadline", "120"});
    ASSERT_TRUE(host.Started());
    ASSERT_TRUE(until(20, [&host] { return !host.Line("LOBBY ").empty(); })) << host.Output();
    auto tried = Clock::now() - std::chrono::seconds(1);
    bool joined = false;
    ASSERT_TRUE(until(30, [&] {
        const std::string at = menus.Eval(focus);
        if (at == "menus.multiplayer.multiplayer_lobby" && menus.Eval("return show(net:IsClient())") == "true") joined = true;
        if (!host.Line("KICK ").empty()) return true;
        if (Clock::now() - tried < std::chrono::milliseconds(500)) return false;
        tried = Clock::now();
        if (at == "menus.multiplayer.multiplayer_lobby" && !joined) menus.Eval("press(7)");
        else if (at == "menus.frontend.multiplayer_quick_play_menu" && menus.Eval("return show(net:IsMultiplayerGame())") == "false")
            menus.Eval("press(2)");
        return false;
    })) << menus.Eval("return types.items['menus.frontend.multiplayer_quick_play_menu'][4].value()")
        << "\n"
        << host.Output();
    EXPECT_TRUE(joined) << "the quick match took this player into the host's lobby";
    EXPECT_FALSE(host.Line("SLOT Window 1").empty()) << host.Output();

    // The host's kick: the lobby screen goes by itself.
    ASSERT_TRUE(until(30, [&menus, focus] { return menus.Eval(focus) == "menus.frontend.multiplayer_menu"; }))
        << menus.Eval(focus) << "\n"
        << host.Output();
    EXPECT_FALSE(host.Line("KICK ").empty()) << host.Output();
    const char* const status = "return types.items['menus.frontend.multiplayer_menu'][5].value()";
    EXPECT_TRUE(until(2, [&menus, status] { return menus.Eval(status) == "You were removed from the match by the host."; }))
        << menus.Eval(status);
    EXPECT_EQ(menus.Eval("return show(net:IsMultiplayerGame(), properties.net_end_message)"), "false,");
    EXPECT_EQ(NET::NetPendingEndState(), 0);
    // The reason goes with the next way in; the multiplayer screens work on.
    EXPECT_EQ(menus.Eval("return press(1)"), "menus.frontend.multiplayer_host_menu");
    EXPECT_EQ(menus.Eval("ui:pop() return " + std::string(status + 7)), "");
    int code = -1;
    until(20, [&host, &code] { return (code = host.Poll()) >= 0; });
    EXPECT_EQ(code, 0) << host.Output();

    // The return after a quick match's duel (no session left): the multiplayer menu, and over
    // it the quick-play screen.
    menus.Eval("properties.create_match = false properties.quick_match = true");
    FrontEndManager::Instance()->ShowMainMenu(1);
    NET::NetReturnToMultiplayerMenus();
    EXPECT_TRUE(until(5, [&menus, focus] { return menus.Eval(focus) == "menus.frontend.multiplayer_quick_play_menu"; }))
        << menus.Eval(focus);
    EXPECT_EQ(menus.Eval("ui:pop() return ui:get_focus_menu():get_name()"), "menus.frontend.multiplayer_menu");
    EXPECT_TRUE(game.Shutdown());
}

// The host's end: a netduel host of three seats that stops at its deadline (its lobby never full) ends the
// session under this machine's lobby screen, which goes back to the multiplayer menu by itself
// and says the host is gone; the session is left, and a new search works.
TEST_F(NetworkWindow, TheLobbyScreenGoesBackToTheMultiplayerMenuWhenTheHostIsGone)
{
    CGame game(options);
    ASSERT_TRUE(StartWithMainProfile(game));
    auto until = [&game](int seconds, const std::function<bool()>& done) { return Until(game, seconds, done); };
    FrontEndManager::Instance()->ShowMainMenu(1);
    MenuScript menus(true);
    ASSERT_TRUE(AtTheMainMenu(game, menus));
    const char* const focus = "return ui:get_focus_menu():get_name()";
    NetduelPeer host(s_store, {"--host", "--players", "3", "--seed", "5", "--deadline", "8"});
    ASSERT_TRUE(host.Started());
    ASSERT_TRUE(until(20, [&host] { return !host.Line("LOBBY ").empty(); })) << host.Output();
    ASSERT_TRUE(JoinAFreeForAllOfThreeOnTheFindScreen(game, menus));
    int code = -1;
    ASSERT_TRUE(until(30, [&host, &code] { return (code = host.Poll()) >= 0; })) << host.Output();
    ASSERT_TRUE(until(40, [&menus, focus] { return menus.Eval(focus) == "menus.frontend.multiplayer_menu"; }))
        << menus.Eval(focus) << "\n"
        << host.Output();
    const char* const status = "return types.items['menus.frontend.multiplayer_menu'][5].value()";
    EXPECT_TRUE(until(2, [&menus, status] { return menus.Eval(status) == "The host has left the match."; })) << menus.Eval(status);
    EXPECT_EQ(menus.Eval("return show(net:IsMultiplayerGame())"), "false");
    EXPECT_EQ(NET::NetPendingEndState(), 0);
    // Nobody hosts now: a new search says so.
    EXPECT_EQ(menus.Eval("return press(2)"), "menus.frontend.multiplayer_custom_menu");
    // The search answers in a later frame: the line may still show the last search's result.
    EXPECT_TRUE(until(10, [&] {
        menus.Eval("press(2)");
        return menus.Eval(FIND_SCREEN_STATUS) == "No match was found.";
    })) << menus.Eval(FIND_SCREEN_STATUS);
    EXPECT_TRUE(game.Shutdown());
}

// A host that falls silent (killed) in a duel of two: this machine, left alone, finds the host
// lost after the member time-out, the duel ends (no one is left to migrate to), and the game
// leaves it for the multiplayer menu, which says why; the end is left behind with the duel.
TEST_F(NetworkWindow, AHostThatFallsSilentInADuelOfTwoEndsItAndTheMenusSayWhy)
{
    NetduelPeer host(s_store, {"--host", "--seed", "7", "--deadline", "150"});
    ASSERT_TRUE(host.Started());
    CGame game(options);
    ASSERT_TRUE(StartWithMainProfile(game));
    auto until = [&game](int seconds, const std::function<bool()>& done) { return Until(game, seconds, done); };
    ASSERT_TRUE(until(20, [&host] { return !host.Line("LOBBY ").empty(); })) << host.Output();
    MenuScript menus;
    ASSERT_TRUE(menus.Ready());
    ASSERT_TRUE(SearchAndJoin(game, menus)) << host.Output();
    ASSERT_TRUE(until(90, [&game] { return game.IsDuelViewLoaded(); })) << host.Output();
    ASSERT_TRUE(until(30, [] { return NET::NetGetGameMode() == NET::NET_MODE_PLAYING; })) << host.Output();

    host.Kill();
    // The member time-out (20 s), then the decided duel's game-over time in frames.
    ASSERT_TRUE(until(120, [&game] { return game.GetDuel() == nullptr; })) << "mode " << NET::NetGetGameMode() << ", end "
                                                                           << NET::NetPendingEndState();
    MenuScript screens(true);
    const char* const focus = "return ui:get_focus_menu():get_name()";
    EXPECT_TRUE(until(10, [&screens, focus] { return screens.Eval(focus) == "menus.frontend.multiplayer_menu"; })) << screens.Eval(focus);
    const char* const status = "return types.items['menus.frontend.multiplayer_menu'][5].value()";
    EXPECT_TRUE(until(2, [&screens, status] { return screens.Eval(status) == "The connection to the host was lost."; }))
        << screens.Eval(status);
    EXPECT_EQ(screens.Eval("return show(net:IsMultiplayerGame())"), "false");
    EXPECT_EQ(NET::NetPendingEndState(), 0);
    ASSERT_NE(GameFlow::Get(), nullptr);
    EXPECT_EQ(GameFlow::Get()->endState, 0) << "the next session's ends are its own";
    EXPECT_TRUE(game.Shutdown());
}

// This windowed game hosts with the AI take-over on (the lobby object's setting); its joiner (a
// netduel peer) is killed mid-duel. The host finds it gone, the computer plays its seat on under
// the seat's persona's name, the menus' "ai_takeover_happened" is raised, the notice names the
// player who left, and the duel goes on.
TEST_F(NetworkWindow, AJoinerKilledMidDuelIsPlayedOnByTheComputerUnderItsPersonasName)
{
    CGame game(options);
    ASSERT_TRUE(StartWithMainProfile(game));
    auto until = [&game](int seconds, const std::function<bool()>& done) { return Until(game, seconds, done); };
    MenuScript menus(true);
    ASSERT_TRUE(menus.Ready());
    ASSERT_EQ(menus.Eval("net:SetGameType(2) net:SetNetworkMatchType(0) return net:HostMatch(0)"), "1");
    EXPECT_EQ(menus.Eval("netLobby:SetAITakeover(true) return show(netLobby:GetAITakeover(), properties.ai_takeover_happened)"), "true,false");
    NetduelPeer joiner(s_store, {"--join-first", "--ready", "--packs", PackMaskArgument(), "--search", "20", "--deadline", "150", "--name", "Leaver"});
    ASSERT_TRUE(joiner.Started());
    const char* const lobby = "local full, count = netLobby:AreAllSlotsFull() return show(full, count, netLobby:AreAllPlayerReady())";
    ASSERT_TRUE(until(40, [&menus, lobby] { return menus.Eval(lobby) == "true,2,true"; })) << menus.Eval(lobby) << "\n"
                                                                                           << joiner.Output();
    menus.Eval("netLobby:StartGame()");
    ASSERT_TRUE(until(90, [&game] { return game.IsDuelViewLoaded(); })) << joiner.Output();
    ASSERT_TRUE(until(30, [] { return NET::NetGetGameMode() == NET::NET_MODE_PLAYING; })) << joiner.Output();
    VOR::CPlayer* leaver = nullptr;
    for (VOR::CPlayer* player : game.GetDuel()->GetPlayers())
        if (!player->IsLocalHuman()) leaver = player;
    ASSERT_NE(leaver, nullptr);
    EXPECT_EQ(leaver->GetName(), L"Leaver");
    EXPECT_FALSE(leaver->IsComputer());

    joiner.Kill();
    ASSERT_TRUE(until(90, [leaver] { return leaver->IsComputer(); })) << "mode " << NET::NetGetGameMode();
    ASSERT_NE(AIPersonalityManager::Get(), nullptr);
    const std::wstring persona = AIPersonalityManager::Get()->TakeOverName(leaver->GetPersona());
    EXPECT_FALSE(persona.empty());
    EXPECT_EQ(leaver->GetName(), persona) << "the seat plays under its persona's name";
    EXPECT_EQ(menus.Eval("return show(properties.ai_takeover_happened)"), "true");
    // The duel's notice (shown for three seconds) names the player who left, in the menus' own
    // text, which the game's frames and this check both read from the text table.
    const NET::NetDuelNotice* notice = nullptr;
    const auto textOf = [](const char* key) { return qv_TextTable_GetNarrow(key); };
    EXPECT_TRUE(until(3, [&notice, &textOf] {
        return (notice = NET::NetUpdateDuelNotice(uint32_t(qv_Time_Milliseconds()), textOf)) != nullptr;
    }));
    if (notice) {
        EXPECT_STREQ(notice->key, "NETWORK_PLAYER_TAKEN_OVER");
        EXPECT_EQ(qv_WStrToUtf8(notice->text), "Leaver has left the duel: the computer plays on in their seat.");
    }
    EXPECT_EQ(qv_WStrToUtf8(qv_TextTable_GetNarrow("NETWORK_PLAYER_LEFT_DUEL")), "%s has left the duel.");
    // The waiting screen's messages have their texts too.
    for (const char* key : {NET::NET_WAIT_CREATING, NET::NET_WAIT_SEARCHING, NET::NET_WAIT_JOINING})
        EXPECT_TRUE(qv_TextTable_ContainsNarrow(key)) << key;
    // The duel goes on with the computer in the seat: not ended, not left.
    for (int n = 0; n < 30; ++n) ASSERT_TRUE(Frame(game));
    ASSERT_NE(game.GetDuel(), nullptr);
    EXPECT_FALSE(game.GetDuel()->GetTurnStructure().IsGameOver());
    EXPECT_EQ(NET::NetPendingEndState(), 0);
    menus.Eval("properties.ai_takeover_happened = false netLobby:SetAITakeover(false)");
    LeaveNetworkDuel(game);
    EXPECT_EQ(game.GetDuel(), nullptr);
    EXPECT_TRUE(game.Shutdown());
}

// The network game's script objects read the menus' own properties and raise theirs there: "net"
// passes "camera_enable" on as it stands, and "netLobby"'s team-mate join reads the way the player
// came ("in_multiplayer_area", "game_type_two_headed_giant", and "custom_match" for a profile
// that is not online) and raises "friend_team_mate_joined" when a friend joins as the team-mate.
TEST_F(NetworkWindow, TheNetworkObjectsReadAndRaiseTheMenusProperties)
{
    CGame game(options);
    ASSERT_TRUE(StartWithMainProfile(game));
    MenuScript menus(true);
    ASSERT_TRUE(menus.Ready());
    // The menus hold every network object and table, the chat's included (once the front end's
    // screens have published them).
    ASSERT_TRUE(Until(game, 10, [&menus] { return menus.Eval("return type(player_type)") == "table"; })) << menus.Eval("return type(player_type)");
    EXPECT_EQ(menus.Eval("return show(netText:GetNumMessages(), type(slot_type), type(lobby_type), type(server_type), type(player_type))"),
              "0,table,table,table,table");
    for (const bool on : {false, true, false}) {
        menus.Eval(std::string("properties.camera_enable = ") + (on ? "true" : "false") + " net:CameraEnableChange()");
        EXPECT_EQ(NET::NetVoiceCameraEnabled(), on);
    }

    struct Case {
        bool area, twoHeaded, customMatch, online;
        const char* raised;
    };
    const Case cases[] = {
        {true, true, false, true, "true"},   // an online friend joins the team
        {false, true, false, true, "false"}, // outside the multiplayer screens
        {true, false, false, true, "false"}, // not a two-headed game
        {true, true, true, false, "true"},   // offline, in a custom match
        {true, true, false, false, "false"}, // offline elsewhere: no join
    };
    NET::NetCustomMatch = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "area " << c.area << ", two-headed " << c.twoHeaded << ", custom " << c.customMatch
                                        << ", online " << c.online);
        // The acting controller's profile: signed in, not yet a local player (the frames' fill
        // puts the table back from the slots).
        NET::NetLobbyProfiles& table = NET::NetLobbyProfileTable();
        table.lastPlayer = 5;
        table.slots[5] = NET::NetLobbyProfile{};
        table.slots[5].signedIn = true;
        table.slots[5].online = c.online;
        auto flag = [](bool on) { return on ? std::string("true") : std::string("false"); };
        menus.Eval("properties.in_multiplayer_area = " + flag(c.area) + " properties.game_type_two_headed_giant = " + flag(c.twoHeaded) +
                   " properties.custom_match = " + flag(c.customMatch) + " properties.friend_team_mate_joined = false");
        EXPECT_EQ(menus.Eval("local status, mate = netLobby:JoinLocalPlayerAsTeamMate() return show(status, mate, properties.friend_team_mate_joined)"),
                  std::string("0,0,") + c.raised);
        ASSERT_TRUE(Frame(game));
    }
    menus.Eval("properties.in_multiplayer_area = false properties.game_type_two_headed_giant = false properties.custom_match = false");
    EXPECT_TRUE(game.Shutdown());
}

// A lobby of three whose host falls silent (killed): no host migration runs in a lobby (the
// session is still open to joiners), so neither this machine nor the other joiner takes over;
// both find the host lost after the member time-out and leave. The lobby screen goes back to the
// multiplayer menu by itself, saying the connection to the host was lost, and a new search works.
TEST_F(NetworkWindow, ALobbyOfThreeWhoseHostFallsSilentEndsForEveryJoinerWithoutAMigration)
{
    CGame game(options);
    ASSERT_TRUE(StartWithMainProfile(game));
    auto until = [&game](int seconds, const std::function<bool()>& done) { return Until(game, seconds, done); };
    FrontEndManager::Instance()->ShowMainMenu(1);
    MenuScript menus(true);
    ASSERT_TRUE(AtTheMainMenu(game, menus));
    const char* const focus = "return ui:get_focus_menu():get_name()";
    NetduelPeer host(s_store, {"--host", "--hold", "--players", "3", "--seed", "5", "--deadline", "150"});
    ASSERT_TRUE(host.Started());
    ASSERT_TRUE(until(20, [&host] { return !host.Line("LOBBY ").empty(); })) << host.Output();
    ASSERT_TRUE(JoinAFreeForAllOfThreeOnTheFindScreen(game, menus));
    NetduelPeer third(s_store, {"--join-first", "--players", "3", "--search", "30", "--deadline", "150", "--name", "Third"}, "third");
    ASSERT_TRUE(third.Started());
    const char* const seats = "return net_menus.slot_line(1)() .. '|' .. net_menus.slot_line(3)()";
    ASSERT_TRUE(until(40, [&menus, seats] { return menus.Eval(seats) == "Seat 1: Host - ready|Seat 3: Third - not ready"; }))
        << menus.Eval(seats) << "\n"
        << third.Output();
    EXPECT_EQ(menus.Eval("return show(net:IsHost(), net:IsClient())"), "false,true");
    EXPECT_TRUE(host.Line("START").empty()) << "the host holds its lobby\n"
                                            << host.Output();

    menus.Eval("properties.previously_in_multiplayer_session = false properties.received_slot_types = true");
    host.Kill();
    std::set<int32_t> modes;
    ASSERT_TRUE(until(60, [&] {
        modes.insert(NET::NetGetGameMode());
        return menus.Eval(focus) == "menus.frontend.multiplayer_menu";
    })) << menus.Eval(focus)
        << "\n"
        << third.Output();
    EXPECT_EQ(modes.count(NET::NET_MODE_MIGRATING), 0u) << "no migration in the lobby";
    EXPECT_EQ(modes.count(NET::NET_MODE_NEW_HOST_WAITING), 0u);
    const char* const status = "return types.items['menus.frontend.multiplayer_menu'][5].value()";
    EXPECT_TRUE(until(2, [&menus, status] { return menus.Eval(status) == "The connection to the host was lost."; })) << menus.Eval(status);
    EXPECT_EQ(menus.Eval("return show(net:IsHost(), net:IsMultiplayerGame())"), "false,false");
    EXPECT_EQ(NET::NetPendingEndState(), 0);
    // The lobby's flags the leave resets are the menus' own.
    EXPECT_EQ(menus.Eval("return show(properties.previously_in_multiplayer_session, properties.received_slot_types)"), "true,false");
    // The other joiner took no lobby over either: it ended the same way.
    int code = -1;
    ASSERT_TRUE(until(60, [&third, &code] { return (code = third.Poll()) >= 0; })) << third.Output();
    EXPECT_EQ(code, 5) << third.Output();
    EXPECT_EQ(third.Line("END "), "END 6 CONNECTION_TO_HOST_LOST") << third.Output();
    EXPECT_EQ(third.Line("MODE 7"), "") << third.Output();
    EXPECT_EQ(third.Line("HOST "), "") << third.Output();
    // Nobody hosts now: a new search says so.
    EXPECT_EQ(menus.Eval("return press(2)"), "menus.frontend.multiplayer_custom_menu");
    // The search answers in a later frame: the line may still show the last search's result.
    EXPECT_TRUE(until(10, [&] {
        menus.Eval("press(2)");
        return menus.Eval(FIND_SCREEN_STATUS) == "No match was found.";
    })) << menus.Eval(FIND_SCREEN_STATUS);
    EXPECT_TRUE(game.Shutdown());
}

// The window closed while a lobby is being made: the hosting's wait sees it in the frame it
// presents, shuts the metrics down, makes no lobby and ends at once, and the game then ends as a
// closed window ends it.
TEST_F(NetworkWindow, AWindowClosedWhileALobbyIsBeingMadeEndsTheWaitAndTheGame)
{
    CGame game(options);
    ASSERT_TRUE(StartWithMainProfile(game));
    MenuScript menus;
    ASSERT_TRUE(menus.Ready());
    ASSERT_TRUE(AtTheMainMenu(game, menus));
    ASSERT_EQ(NET::NetGetGameMode(), NET::NET_MODE_NONE);
    ASSERT_TRUE(VOR::Metrics::IsCreated());
    // The close waits in the window's queue: the waiting screen's present is the first to pump it.
    SDL_Event close{};
    close.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&close), 1) << SDL_GetError();
    const std::string hosted = menus.Eval("net:SetGameType(2) net:SetNetworkMatchType(0) return net:HostMatch(0)");
    EXPECT_EQ(hosted, std::to_string(NET::NET_ERROR_SERVER_FAILED));
    EXPECT_TRUE(qv_Window_IsClosing());
    EXPECT_FALSE(VOR::Metrics::IsCreated()) << "the waiting screen ends the metrics first";
    EXPECT_EQ(NET::NetGetGameMode(), NET::NET_MODE_NONE);
    EXPECT_EQ(qv_Steam_CurrentLobby(), 0u) << "no lobby is left behind";
    // The next frame ends the game, with code 0.
    EXPECT_FALSE(Frame(game));
    EXPECT_EQ(game.ExitCode(), 0);
    EXPECT_TRUE(game.Shutdown());
}

// The network game's start-up hands a player's departure to the drawn duel: a player who leaves
// while their creature's fight is shown ends the fight's presentation without their cards, through
// the departure hook the game installs (the same path a departed network seat takes). The game's
// shut-down takes the hook back.
TEST_F(NetworkWindow, APlayerWhoLeavesDuringTheirFightEndsItsPresentation)
{
    CGame game(options);
    ASSERT_TRUE(StartWithMainProfile(game));
    ASSERT_TRUE(NET::NetDepartureHooksTable().playerLeft) << "the network game's start-up installs the hook";
    // The person's profile shows the fights; the simple policy plays the person's seat, so the
    // duel comes to its fights by itself.
    UserOptions* profile = game.GetPlayerSlots()->GetPlayer(0)->options.get();
    profile->SetU32(OptionsAt::FLAGS_A, profile->OptionFlagsA() | VOR::ProfileOptions::COMBAT_ANIM);
    game.SetMenuHumanSeat(GameOptions::HUMAN_SEAT_AUTOPLAY);
    MenuDuelSetup setup;
    setup.humanDeck = CGameCallBack::PlayableDeckName(1);
    setup.starter = 0;
    std::string error;
    ASSERT_TRUE(game.StartMenuDuel(setup, error)) << error;
    ASSERT_TRUE(Until(game, 60, [&game] { return game.IsDuelViewLoaded() && game.MenuHuman() != nullptr; }));
    const GFX::CombatPresenter* combat = game.DuelCombat();
    ASSERT_NE(combat, nullptr);
    // A shown fight whose creature is on the table.
    const bool shown = Until(game, 240, [&game, combat] {
        return game.GetDuel() && !game.GetDuel()->IsGameOver() && combat->IsRunning() && combat->Attacker() != nullptr &&
               combat->GetState() < GFX::CombatPresenter::STATE_DONE;
    });
    ASSERT_TRUE(shown) << "no fight was shown (" << combat->FightsShown() << " taken)";
    VOR::CPlayer* leaver = combat->Attacker()->GetController();
    ASSERT_NE(leaver, nullptr);
    ASSERT_TRUE(NET::NetRemoveDepartedPlayer(*game.GetDuel(), *leaver, true));
    EXPECT_EQ(combat->GetState(), GFX::CombatPresenter::STATE_DONE);
    EXPECT_EQ(combat->Attacker(), nullptr) << "the fight goes on without the leaver's creature";
    for (const GFX::CombatPresenter::DamageEntry& entry : combat->DamageEntries())
        EXPECT_NE(entry.object->GetController(), leaver);

    game.LeaveDuel();
    EXPECT_TRUE(Until(game, 30, [&game] { return game.GetDuel() == nullptr; }));
    EXPECT_TRUE(game.Shutdown());
    EXPECT_FALSE(NET::NetDepartureHooksTable().playerLeft) << "the shut-down takes the hook back";
}

} // namespace
